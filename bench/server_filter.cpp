// A data filter over 100,000 rows of one class, with the value "row 1*" on
// its text column (11,112 rows match), beside plain ODBC, on SQLite and,
// when QYX_TEST_PG names a server, on PostgreSQL:
// - count: getCount, beside a plain SELECT COUNT(*) ... WHERE name LIKE
//   'row 1%';
// - exists: exists, beside the same query limited to one row;
// - container: getContainer, its container walked to its end reading the
//   two columns of every object (with empty object and container pools at
//   the start), beside the plain SELECT of those rows bound over rowsets of
//   32 and read to its end.
// The filter is called early-bound on a session of the server's static
// library. At the end the ratio of each pair is printed for each database.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/variant.h"
#include "database_bench.h"
#include "server_bench.h"
#include "metadata/class_data.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/module.h"
#include "server/session_object.h"

namespace {

using namespace qyx::bench;
using namespace qyx::server;

constexpr int rowCount = benchItemCount;
constexpr int matchingRows = 11112;  // row 1, row 10 to 19, ... row 10000 to 19999, row 100000
const char* const pattern = "row 1*";
const char* const plainCondition = " WHERE name LIKE 'row 1%'";


void putText(VxSession& session, HRESULT (VxSession::*put)(BSTR), const std::string& text)
{
    BSTR value = bstrFromUtf8(text);
    (session.*put)(value);
    SysFreeString(value);
}

// A session connected to the database and its filter of BenchItem with the
// name pattern, released at the end.
class FilterOn {
public:
    explicit FilterOn(const Database& database) : session(new VxSession)
    {
        putText(*session, &VxSession::put_DataSource, "");
        putText(*session, &VxSession::put_DatabaseConnectionString, database.connectString);
        putText(*session, &VxSession::put_CompanyId, "000");
        if (session->connectToDatabase() != S_OK) return;
        BSTR className = bstrFromUtf8("BenchItem");
        session->getFilter(className, &filter);
        SysFreeString(className);
        if (filter == nullptr) return;
        BSTR name = bstrFromUtf8("name");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = bstrFromUtf8(pattern);
        ok = filter->setAttribute(name, value) == S_OK;
        VariantClear(&value);
        SysFreeString(name);
    }
    FilterOn(const FilterOn&) = delete;
    FilterOn& operator=(const FilterOn&) = delete;
    ~FilterOn()
    {
        if (filter != nullptr) filter->Release();
        session->Release();
    }

    VxSession* session;
    IVxDataFilter* filter = nullptr;
    bool ok = false;
};

// The plain side: a statement on a link of its own; SQLite compares LIKE
// case-sensitively, as the server's connection does.
class PlainOn {
public:
    explicit PlainOn(const Database& database) : link(database.connectString)
    {
        if (database.name == "SQLite") link.exec("PRAGMA case_sensitive_like = ON");
    }
    RawLink link;
};

// Times one member of a filter of the database; `call` answers whether
// it answered as the matching rows say.
template <class Call>
void onFilter(benchmark::State& state, const Database& database, const std::string& name, Call call)
{
    FilterOn on(database);
    if (!on.ok) {
        state.SkipWithError("no filter");
        return;
    }
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        const bool ok = call(*on.filter);
        watch.stop();
        if (!ok) {
            state.SkipWithError((name + " did not answer the matching rows").c_str());
            break;
        }
    }
    record(state, name + "/" + database.name, watch);
}

void filterCount(benchmark::State& state, const Database& database)
{
    onFilter(state, database, "count", [](IVxDataFilter& filter) {
        std::int32_t count = 0;
        return filter.getCount(&count) == S_OK && count == matchingRows;
    });
}

void filterExists(benchmark::State& state, const Database& database)
{
    onFilter(state, database, "exists", [](IVxDataFilter& filter) {
        VARIANT_BOOL found = VARIANT_FALSE;
        return filter.exists(&found) == S_OK && found == VARIANT_TRUE;
    });
}

// Times a plain statement whose first row's first column is a number:
// `expected`, or any for -1.
void onPlain(benchmark::State& state, const Database& database, const std::string& name, const std::string& sql,
             SQLINTEGER expected)
{
    PlainOn on(database);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocStmt(on.link.dbc, &stmt);
        SQLINTEGER value = 0;
        SQLLEN length = 0;
        bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
        ok = ok && SQL_SUCCEEDED(SQLBindCol(stmt, 1, SQL_C_SLONG, &value, 0, &length));
        ok = ok && SQL_SUCCEEDED(SQLFetch(stmt));
        SQLFreeStmt(stmt, SQL_DROP);
        SQLTransact(on.link.env, on.link.dbc, SQL_COMMIT);
        watch.stop();
        if (!ok || (expected != -1 && value != expected)) {
            state.SkipWithError(("the plain " + name + " failed").c_str());
            break;
        }
    }
    record(state, "raw" + name + "/" + database.name, watch);
}

void plainCount(benchmark::State& state, const Database& database)
{
    onPlain(state, database, "count", std::string("SELECT COUNT(*) FROM benchitem") + plainCondition, matchingRows);
}

void plainExists(benchmark::State& state, const Database& database)
{
    onPlain(state, database, "exists", std::string("SELECT id FROM benchitem") + plainCondition + " LIMIT 1", -1);
}

void filterContainer(benchmark::State& state, const Database& database)
{
    FilterOn on(database);
    if (!on.ok) {
        state.SkipWithError("no filter");
        return;
    }
    NBaSession& core = *on.session->core();
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        core.getContainerPool().purge(NBwCPool::All);
        core.getObjectPool().purge(1);
        state.ResumeTiming();
        watch.start();
        IVxDataContainer* made = nullptr;
        const HRESULT hr = on.filter->getContainer(&made);
        int rows = 0;
        std::size_t characters = 0;
        std::int32_t result = 1;
        if (VxDataContainer* own = made != nullptr ? ownObject<VxDataContainer>(made) : nullptr) {
            NBwCont& container = *own->container();
            SPtr<NBwClass> object;
            for (result = container.firstObject(object); result == 0; result = container.nextObject(object)) {
                NBwClassData& data = *object->getClassData();
                characters += data.getText(0).size() + data.getText(1).size();
                ++rows;
            }
            own->Release();
        }
        if (made != nullptr) made->Release();
        watch.stop();
        benchmark::DoNotOptimize(characters);
        if (hr != S_OK || result != 1 || rows != matchingRows) {
            state.SkipWithError("the container did not deliver the matching rows");
            break;
        }
    }
    record(state, "container/" + database.name, watch);
}

void plainSelect(benchmark::State& state, const Database& database)
{
    PlainOn on(database);
    const std::string sql = std::string("SELECT id, name FROM benchitem") + plainCondition + " ORDER BY id";
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        long long sum = 0;
        const int rows = readBoundRowsets(on.link, sql, false, sum);
        watch.stop();
        benchmark::DoNotOptimize(sum);
        if (rows != matchingRows) {
            state.SkipWithError("the plain select did not read the matching rows");
            break;
        }
    }
    record(state, "rawcontainer/" + database.name, watch);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    startServerLayers();
    DatabaseRun run("server_filter", benchItemDictionary);
    run.prepare(benchItemStatements);
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();

    registerPerDatabase(databases, {
                                       {"count", filterCount, benchmark::kMillisecond, 0},
                                       {"rawcount", plainCount, benchmark::kMillisecond, 0},
                                       {"exists", filterExists, benchmark::kMicrosecond, 0},
                                       {"rawexists", plainExists, benchmark::kMicrosecond, 0},
                                       {"container", filterContainer, benchmark::kMillisecond, 3},
                                       {"rawcontainer", plainSelect, benchmark::kMillisecond, 3},
                                   });
    runRegistered();

    const std::pair<const char*, const char*> pairs[] = {
        {"count", "getCount"}, {"exists", "exists"}, {"container", "getContainer walked to its end"}};
    for (const Database& database : databases) {
        for (const auto& [name, what] : pairs) {
            if (const double ratio = ratioOf(name, std::string("raw") + name, database); ratio > 0)
                std::printf("%s: %s of the filter (%d of %d rows) takes %.2f times the plain SQL\n",
                            database.name.c_str(), what, matchingRows, rowCount, ratio);
        }
    }
    return 0;
}
