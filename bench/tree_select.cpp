// A tree select over three levels, beside plain ODBC, on SQLite and, when
// QYX_TEST_PG names a server, on PostgreSQL: 2,000 parents with 10 children
// each and one grandchild per child; the tree parent filter, children,
// child filter, grandchildren, grandchild filter, restricted on the
// grandchild's tag (1,000 parents have a grandchild with the tag 0).
// - treeselect: getTreeSelect, its container walked to its end through the
//   early-bound interfaces reading the name of every object (with empty
//   object and container pools at the start);
// - rawtreeselect: the same SELECT DISTINCT with the two joins, every row
//   fetched with its name.
// At the end the ratio is printed for each database.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "database_bench.h"
#include "server_bench.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/module.h"
#include "server/session_object.h"

namespace {

using namespace qyx::bench;
using namespace qyx::server;

// Measures what fetching a filtered three-level tree through the object server costs against one
// hand-written SQL join. The dictionary and the table statements describe the same three tables,
// and main prepares them before it registers the two benchmark functions for the databases. TreeOn
// connects a session and packs filters and reference descriptors into the array that treeSelect
// passes to getTreeSelect, while plainTreeSelect runs the join over its own ODBC link. Both check
// the row count after stopping their watch and record their time under a name that main later uses
// to compute the ratio.
constexpr int parentCount = 2000;
// Follows from the tag rule: c % 20 is 0 for c = 20, 40 and so on up to 20000, which is 1000
// children. Child 20 belongs to parent (20 - 1) / 10 + 1 = 2 and child 40 to parent 4, so no
// parent matches twice. It must change together with parentCount, the children per parent or the
// modulus.
constexpr int matchingParents = 1000;

// The class, attribute and reference names are looked up as literals in TreeOn and treeSelect, and
// the table and column names must agree with the CREATE TABLE statements below.
const char* const dictionary = R"(
QYX BenchParent {
    TABLE benchparent;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 20; }
    REF children { QYX BenchChild; CONTAINER; REFNOCHECK; FROM id TO parent; }
}
QYX BenchChild {
    TABLE benchchild;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR parent { DOMAIN PDomInt32; }
    REF grandchildren { QYX BenchGrandchild; CONTAINER; REFNOCHECK; FROM id TO child; }
}
QYX BenchGrandchild {
    TABLE benchgrandchild;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR child { DOMAIN PDomInt32; }
    ATTR tag { DOMAIN PDomInt32; }
}
)";

// Child c belongs to parent (c - 1) / 10 + 1; its grandchild has the tag
// c % 20, so every second parent has a grandchild with the tag 0.
std::vector<std::string> statements(NFwScriptDialect dialect)
{
    const bool sqlite = dialect == NFwScriptDialect::SQLite;
    // Opens a SELECT over the numbers 1 to count. SQLite gets a recursive table n that adds 1
    // while i < count, so its last row is count itself; PostgreSQL needs only the SELECT, because
    // its numbers come from the FROM clause.
    const auto numbers = [sqlite](int count) {
        const std::string n = std::to_string(count);
        return sqlite ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ") SELECT "
                      : "SELECT ";
    };
    // Closes what numbers opened, so both must get the same count: SQLite uses it only there,
    // PostgreSQL only here. For 2000 parents PostgreSQL reads "SELECT i, 'parent ' || i FROM
    // generate_series(1, 2000) AS i".
    const auto from = [sqlite](int count) {
        return sqlite ? std::string(" FROM n") : " FROM generate_series(1, " + std::to_string(count) + ") AS i";
    };
    const int children = parentCount * 10;
    // The order matters: the tables come first, then the indexes on the two columns the joins use,
    // then the rows.
    return {
        "CREATE TABLE benchparent (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))",
        "CREATE TABLE benchchild (id INTEGER NOT NULL PRIMARY KEY, parent INTEGER)",
        "CREATE TABLE benchgrandchild (id INTEGER NOT NULL PRIMARY KEY, child INTEGER, tag INTEGER)",
        "CREATE INDEX benchchild_parent ON benchchild (parent)",
        "CREATE INDEX benchgrandchild_child ON benchgrandchild (child)",
        "INSERT INTO benchparent (id, name) " + numbers(parentCount) + "i, 'parent ' || i" + from(parentCount),
        "INSERT INTO benchchild (id, parent) " + numbers(children) + "i, (i - 1) / 10 + 1" + from(children),
        "INSERT INTO benchgrandchild (id, child, tag) " + numbers(children) + "i, i, i % 20" + from(children),
    };
}

// DISTINCT removes no row with this data, since ten consecutive child numbers hold at most one
// multiple of 20, but the database still has to do the work for it.
const char* const plainJoin =
    "SELECT DISTINCT p.id, p.name FROM benchparent p, benchchild c, benchgrandchild g WHERE c.parent = p.id AND "
    "g.child = c.id AND g.tag = 0 ORDER BY p.id";

// The caller owns the returned string and frees it with SysFreeString.
BSTR text(const std::string& value) { return bstrFromUtf8(value); }

// Takes the setter as a member pointer so that the temporary string is made and freed in one place
// for all three properties.
void putText(VxSession& session, HRESULT (VxSession::*put)(BSTR), const std::string& value)
{
    BSTR made = text(value);
    (session.*put)(made);
    SysFreeString(made);
}

// A session connected to the database, its three filters (the grandchild
// filter restricted on the tag) and the tree array, released at the end.
class TreeOn {
public:
    explicit TreeOn(const Database& database) : session(new VxSession)
    {
        // Done before the first early return, so that the destructor can clear the variant even
        // when no array was ever stored in it.
        VariantInit(&tree);
        putText(*session, &VxSession::put_DataSource, "");
        putText(*session, &VxSession::put_DatabaseConnectionString, database.connectString);
        putText(*session, &VxSession::put_CompanyId, "000");
        if (session->connectToDatabase() != S_OK) return;
        IVxDataFilter* const parents = filter("BenchParent");
        IVxDataFilter* const children = filter("BenchChild");
        IVxDataFilter* const grandchildren = filter("BenchGrandchild");
        IVxReferenceDescriptor* const toChildren = reference("BenchParent", "children");
        IVxReferenceDescriptor* const toGrandchildren = reference("BenchChild", "grandchildren");
        if (grandchildren == nullptr || toChildren == nullptr || toGrandchildren == nullptr) return;
        BSTR tag = text("tag");
        VARIANT zero;
        VariantInit(&zero);
        zero.vt = VT_I4;
        zero.lVal = 0;
        // Without this restriction the select would not be limited to the tag 0 and the row check
        // in treeSelect would fail, so the result decides ok.
        const bool restricted = grandchildren->setAttribute(tag, zero) == S_OK;
        SysFreeString(tag);
        IDispatch* const path[] = {parents, toChildren, children, toGrandchildren, grandchildren};
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 5);
        for (std::int32_t at = 0; at < 5; ++at) {
            VARIANT element;
            VariantInit(&element);
            element.vt = VT_DISPATCH;
            // The element only borrows the pointer, whose reference held_ keeps. It is therefore
            // not cleared after the put; clearing it would give up a reference that the destructor
            // releases again.
            element.pdispVal = path[at];
            SafeArrayPutElement(array, &at, &element);
        }
        tree.vt = VT_ARRAY | VT_VARIANT;
        tree.parray = array;
        // Borrowed from held_, so users of root must not release it.
        root = parents;
        // Set last: after any early return above it stays false and treeSelect skips the run.
        ok = restricted;
    }
    // A copy would release the session and the held interfaces a second time.
    TreeOn(const TreeOn&) = delete;
    TreeOn& operator=(const TreeOn&) = delete;
    ~TreeOn()
    {
        // The array lets go of its elements first, then the filters and descriptors go, and the
        // session they were obtained from goes last.
        VariantClear(&tree);
        for (IUnknown* held : held_) held->Release();
        session->Release();
    }

    VxSession* session;
    IVxDataFilter* root = nullptr;
    VARIANT tree;
    bool ok = false;

private:
    // Returns a borrowed pointer, or null when the session made no filter; the reference itself
    // goes into held_.
    IVxDataFilter* filter(const char* className)
    {
        BSTR name = text(className);
        IVxDataFilter* made = nullptr;
        session->getFilter(name, &made);
        SysFreeString(name);
        if (made != nullptr) held_.push_back(made);
        return made;
    }
    // Works in two steps, from the class name to its descriptor and from the reference name to an
    // index in that descriptor. Both interfaces are kept in held_, and the result is borrowed as
    // in filter.
    IVxReferenceDescriptor* reference(const char* className, const char* referenceName)
    {
        BSTR name = text(className);
        IVxDataDescriptor* descriptor = nullptr;
        session->getDescriptor(name, &descriptor);
        SysFreeString(name);
        if (descriptor == nullptr) return nullptr;
        held_.push_back(descriptor);
        name = text(referenceName);
        std::int32_t index = -1;
        descriptor->getReferenceIdFromName(name, &index);
        SysFreeString(name);
        IVxReferenceDescriptor* made = nullptr;
        descriptor->getReferenceDescriptor(index, &made);
        if (made != nullptr) held_.push_back(made);
        return made;
    }

    std::vector<IUnknown*> held_;
};

void treeSelect(benchmark::State& state, const Database& database)
{
    TreeOn on(database);
    if (!on.ok) {
        state.SkipWithError("no tree");
        return;
    }
    NBaSession& core = *on.session->core();
    BSTR name = text("name");
    VARIANT noText;
    VariantInit(&noText);
    // The automation convention for an optional argument that is left out.
    noText.vt = VT_ERROR;
    noText.scode = DISP_E_PARAMNOTFOUND;
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        // Purged in every iteration, outside both clocks; otherwise later iterations could find
        // the objects of the one before and measure the pools instead of the database.
        core.getContainerPool().purge(NBwCPool::All);
        core.getObjectPool().purge(1);
        state.ResumeTiming();
        watch.start();
        IVxDataContainer* container = nullptr;
        const HRESULT hr = on.root->getTreeSelect(on.tree, noText, &container);
        int rows = 0;
        std::size_t characters = 0;
        if (container != nullptr) {
            IVxDataObject* object = nullptr;
            container->firstObject(&object);
            while (object != nullptr) {
                VARIANT value;
                VariantInit(&value);
                object->getAttribute(name, &value);
                if (value.vt == VT_BSTR) characters += SysStringLen(value.bstrVal);
                VariantClear(&value);
                object->Release();
                // Reset before nextObject, so that a call that stores nothing at the end stops the
                // loop instead of leaving a released pointer in use.
                object = nullptr;
                ++rows;
                container->nextObject(&object);
            }
            container->Release();
        }
        watch.stop();
        benchmark::DoNotOptimize(characters);
        // A missing container leaves rows at 0 and so fails here too.
        if (hr != S_OK || rows != matchingParents) {
            state.SkipWithError("the tree select did not deliver the matching parents");
            // SkipWithError does not leave the loop by itself. A break rather than a return still
            // reaches the freeing of name below.
            break;
        }
    }
    SysFreeString(name);
    record(state, "treeselect/" + database.name, watch);
}

void plainTreeSelect(benchmark::State& state, const Database& database)
{
    // Connected before the loop, as the session is in treeSelect, so neither side's time includes
    // connecting.
    RawLink link(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocStmt(link.dbc, &stmt);
        bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(plainJoin)), SQL_NTS));
        // Large enough for the longest name, "parent 2000" with 11 characters, and for the full 20
        // of the column plus the terminator.
        char value[32] = {};
        SQLLEN length = 0;
        // Only the name is bound; each fetch overwrites value and length, so the length is added
        // up inside the loop.
        ok = ok && SQL_SUCCEEDED(SQLBindCol(stmt, 2, SQL_C_CHAR, value, sizeof value, &length));
        int rows = 0;
        std::size_t characters = 0;
        // Ends on SQL_NO_DATA and equally on an error; the row count below tells a broken read
        // from a complete one.
        while (ok && SQL_SUCCEEDED(SQLFetch(stmt))) {
            characters += static_cast<std::size_t>(length);
            ++rows;
        }
        // Dropping the statement closes its cursor before the transaction ends, and both steps
        // count towards the measured time.
        SQLFreeStmt(stmt, SQL_DROP);
        SQLTransact(link.env, link.dbc, SQL_COMMIT);
        watch.stop();
        benchmark::DoNotOptimize(characters);
        if (!ok || rows != matchingParents) {
            state.SkipWithError("the plain select did not read the matching parents");
            break;
        }
    }
    record(state, "rawtreeselect/" + database.name, watch);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    startServerLayers();
    DatabaseRun run("tree_select", dictionary);
    run.prepare(statements);
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();
    // These names must match the prefixes given to record and the names passed to ratioOf.
    registerPerDatabase(databases, {{"treeselect", treeSelect}, {"rawtreeselect", plainTreeSelect}});
    runRegistered();
    for (const Database& database : databases) {
        // A ratio that is not above 0 prints no line for that database.
        if (const double ratio = ratioOf("treeselect", "rawtreeselect", database); ratio > 0)
            std::printf("%s: the tree select of %d of %d parents, walked to its end, takes %.2f times the plain SQL\n",
                        database.name.c_str(), matchingParents, parentCount, ratio);
    }
    return 0;
}
