// Following references through the object server, beside plain ODBC, on
// SQLite and, when QYX_TEST_PG names a server, on PostgreSQL, with 1,000
// orders of 10 lines each:
// - lines: for every order, the container of its reference "lines"
//   (getContainerByReference with the index getReferenceIdFromName gives)
//   walked with getAttributeGrid, the pools emptied before each pass;
//   beside one prepared SELECT of an order's lines executed for every order
//   and read to its end;
// - key: getObjectByKey of a pooled order from a scratch object with its key
//   set, beside the same key read with a plain prepared SELECT (execute,
//   fetch, close).
// At the end the ratio of each pair is printed for each database.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "database_bench.h"
#include "server_bench.h"
#include "objects/container_pool.h"
#include "objects/framework_classes.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/module.h"
#include "server/session_object.h"

namespace {

using namespace qyx::bench;
using namespace qyx::server;

// The SQL texts below repeat these counts as literals (1000, and 9999 for the last of 10,000
// lines), so a change here must be made there too. Both row checks expect orderCount *
// linesPerOrder = 10,000.
constexpr int orderCount = 1000;
constexpr int linesPerOrder = 10;
// Any stored order number from 1 to orderCount will do, as both key benchmarks probe this same
// one.
constexpr int probedOrder = 421;

// The table and column names must match the CREATE TABLE statements and the plain SELECTs below.
// The reference joins on orderno alone, the first half of the line's key, so one order leads to
// several lines.
const char* const benchDictionary = R"(
QYX BenchOrder {
    TABLE benchorder;
    NOCLASSID;
    ATTR orderno { KEY; DOMAIN PDomInt32; }
    ATTR note { DOMAIN PDomChar; len = 20; }
    REF lines { QYX BenchLine; CONTAINER; FROM orderno TO orderno; }
}
QYX BenchLine {
    TABLE benchline;
    NOCLASSID;
    ATTR orderno { KEY; DOMAIN PDomInt32; }
    ATTR lineno { KEY; DOMAIN PDomInt32; }
    ATTR artno { DOMAIN PDomInt32; }
    ATTR qty { DOMAIN PDomInt32; }
}
)";
const char* const orderTable = "CREATE TABLE benchorder (orderno INTEGER NOT NULL PRIMARY KEY, note VARCHAR(20))";
const char* const lineTable =
    "CREATE TABLE benchline (orderno INTEGER NOT NULL, lineno INTEGER NOT NULL, artno INTEGER, qty INTEGER, "
    "PRIMARY KEY (orderno, lineno))";
// The recursion stops producing at i = 1000 because only i < 1000 yields a successor. The longest
// note, "order 1000", has 10 characters and fits the 20 of the column.
const char* const sqliteOrders =
    "INSERT INTO benchorder (orderno, note) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
    "WHERE i < 1000) SELECT i, 'order ' || i FROM n";
const char* const sqliteLines =
    "INSERT INTO benchline (orderno, lineno, artno, qty) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 "
    "FROM n WHERE i < 9999) SELECT i / 10 + 1, i % 10 + 1, i % 97, i % 7 + 1 FROM n";
// generate_series includes both bounds, so these two statements store the same rows as the SQLite
// pair and the databases stay comparable.
const char* const postgresOrders =
    "INSERT INTO benchorder (orderno, note) SELECT i, 'order ' || i FROM generate_series(1, 1000) AS i";
const char* const postgresLines =
    "INSERT INTO benchline (orderno, lineno, artno, qty) SELECT i / 10 + 1, i % 10 + 1, i % 97, i % 7 + 1 "
    "FROM generate_series(0, 9999) AS i";

// A text argument for the time of a call.
class Text {
public:
    explicit Text(const std::string& value) : text(bstrFromUtf8(value)) {}
    // The BSTR is freed by the destructor, so a copy would free it twice.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { SysFreeString(text); }
    BSTR text;
};

// Owns one reference to an interface pointer and releases it when the scope ends, on early returns
// and breaks as well.
template <class I>
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }
    void reset()
    {
        if (pointer != nullptr) pointer->Release();
        // Nulling the pointer keeps the destructor, or a second reset, from releasing the same
        // reference again.
        pointer = nullptr;
    }
    // For the out parameter of a call. A pointer already held is released first, since the callee
    // overwrites it and its reference would be lost.
    I** out()
    {
        reset();
        return &pointer;
    }
    // There is no null check here, so use it only after the call that filled the pointer has
    // succeeded.
    I* operator->() const { return pointer; }
    I* get() const { return pointer; }

private:
    I* pointer = nullptr;
};

// A session of the object server connected to the database, with the
// stored orders as data objects and the index of their reference "lines".
class ServerSession {
public:
    explicit ServerSession(const Database& database) : session(new VxSession)
    {
        Text connect(database.connectString);
        Text company("000");
        // The && chain stops at the first failure, so the session connects only once the
        // connection string and the company are set.
        ok = session->put_DatabaseConnectionString(connect.text) == S_OK &&
             session->put_CompanyId(company.text) == S_OK && session->connectToDatabase() == S_OK;
        if (!ok) return;
        Held<IVxDataDescriptor> descriptor;
        Text className("BenchOrder");
        Text lines("lines");
        // The index is looked up once here, which keeps the name lookup out of the timed loop. The
        // descriptor is dereferenced only when getDescriptor succeeded.
        ok = session->getDescriptor(className.text, descriptor.out()) == S_OK &&
             descriptor->getReferenceIdFromName(lines.text, &linesIndex) == S_OK;
    }
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    ~ServerSession()
    {
        // The orders are released before the session they were read through.
        for (IVxDataObject* order : orders) order->Release();
        session->Release();
    }

    // The stored order of the key, as a data object; null when not found.
    IVxDataObject* order(std::int32_t orderNo)
    {
        Text className("BenchOrder");
        IVxDataObject* scratch = nullptr;
        if (session->getObject(className.text, &scratch) != S_OK) return nullptr;
        Text attribute("orderno");
        VARIANT key = variantOf<Long>(orderNo);
        VARIANT_BOOL changed = VARIANT_FALSE;
        IVxDataObject* found = nullptr;
        // The result code is not kept: found starts as null, and that is what the callers test.
        // The scratch object is released whether or not the key was set, and the reference in
        // found passes to the caller.
        if (scratch->setAttribute(attribute.text, key, &changed) == S_OK) scratch->getObjectByKey(&found);
        scratch->Release();
        return found;
    }
    bool readOrders()
    {
        for (std::int32_t orderNo = 1; orderNo <= orderCount; ++orderNo) {
            IVxDataObject* found = order(orderNo);
            if (found == nullptr) return false;
            // Each order is stored as soon as it is found, so when a later one is missing the
            // destructor still releases those already read.
            orders.push_back(found);
        }
        return true;
    }
    // Lets the pools go of the containers and of what no wrapper holds.
    void purgePools()
    {
        session->core()->getContainerPool().purge(NBwCPool::All);
        session->core()->getObjectPool().purge(1);
    }

    VxSession* session;
    bool ok = false;
    // Stays -1 until the descriptor lookup succeeds, so check ok before using it.
    std::int32_t linesIndex = -1;
    // Each entry is a reference owned by this object; the destructor releases it.
    std::vector<IVxDataObject*> orders;
};

// The rows of a two-dimensional grid.
std::int32_t gridRows(const VARIANT& grid)
{
    // The -1 for anything that is not a VARIANT array spoils the caller's row total, so the check
    // after the pass reports it.
    if (grid.vt != (VT_ARRAY | VT_VARIANT) || grid.parray == nullptr) return -1;
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    SafeArrayGetLBound(grid.parray, 2, &lower);
    SafeArrayGetUBound(grid.parray, 2, &upper);
    // The rows are in dimension 2 and both bounds are inclusive: 0 and 9 give 10 rows. The
    // starting values 0 and -1 would give 0.
    return upper - lower + 1;
}

void referenceLines(benchmark::State& state, const Database& database)
{
    ServerSession server(database);
    if (!server.ok || !server.readOrders()) {
        state.SkipWithError("the session could not read the orders");
        return;
    }
    VARIANT names;
    VariantInit(&names);
    names.vt = VT_ARRAY | VT_VARIANT;
    names.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    const char* const columns[] = {"lineno", "artno", "qty"};
    for (std::int32_t at = 0; at < 3; ++at) {
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = bstrFromUtf8(columns[at]);
        // SafeArrayPutElement stores a copy of the VARIANT with its own string, so the local one
        // has to be cleared on each round.
        SafeArrayPutElement(names.parray, &at, &name);
        VariantClear(&name);
    }
    VARIANT fromStart;
    VariantInit(&fromStart);
    setMissingArgument(&fromStart);
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        // The purge is kept out of both clocks: the benchmark's timing is paused and the stopwatch
        // starts only afterwards. Without it, later passes could find the containers of earlier
        // ones in the pool.
        server.purgePools();
        state.ResumeTiming();
        watch.start();
        std::int64_t rows = 0;
        HRESULT failed = S_OK;
        for (IVxDataObject* order : server.orders) {
            // Declared inside the loop so that each container is released before the next order is
            // followed, and its release counts in the measured time.
            Held<IVxDataContainer> lines;
            HRESULT hr = order->getContainerByReference(server.linesIndex, lines.out());
            VARIANT realIndex;
            VariantInit(&realIndex);
            VARIANT grid;
            VariantInit(&grid);
            // One window of linesPerOrder rows from index 0 covers a whole order, so a single call
            // reads it. The count check catches an order with fewer lines, but a longer one would
            // be cut at 10.
            if (hr == S_OK) hr = lines->getAttributeGrid(0, linesPerOrder, names, &realIndex, fromStart, &grid);
            if (hr == S_OK) rows += gridRows(grid);
            // Both VARIANTs were initialised, so clearing them is valid after a failed call too,
            // and it must happen before the break below.
            VariantClear(&grid);
            VariantClear(&realIndex);
            if (hr != S_OK) {
                // The error is carried out of the inner loop so that the stopwatch is stopped
                // before the failure is reported.
                failed = hr;
                break;
            }
        }
        watch.stop();
        // A pass counts only if it read all 10,000 rows; otherwise the function returns before
        // record and this run leaves no figure of its own.
        if (failed != S_OK || rows != static_cast<std::int64_t>(orderCount) * linesPerOrder) {
            char text[96];
            std::snprintf(text, sizeof text, "the lines were not read: 0x%08X, %lld rows",
                          static_cast<unsigned>(failed), static_cast<long long>(rows));
            state.SkipWithError(text);
            VariantClear(&names);
            return;
        }
    }
    VariantClear(&names);
    record(state, "lines/" + database.name, watch);
}

void rawLines(benchmark::State& state, const Database& database)
{
    RawLink link(database.connectString);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(link.dbc, &stmt);
    const std::string sql = "SELECT orderno, lineno, artno, qty FROM benchline WHERE orderno = ?";
    // Prepared once, outside the timed loop, so the passes measure execution and fetching only.
    // The cast is there because SQLPrepare takes a non-const pointer.
    SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLINTEGER wanted = 0;
    // The parameter is bound by address: SQLExecute reads the current value of wanted, which is
    // why the loop below can use it as its counter without binding again.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &wanted, 0, nullptr);
    std::array<SQLINTEGER, 4> values{};
    std::array<SQLLEN, 4> lengths{};
    for (SQLUSMALLINT column = 0; column < 4; ++column)
        SQLBindCol(stmt, column + 1, SQL_C_SLONG, &values[column], 0, &lengths[column]);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        std::int64_t rows = 0;
        long long sum = 0;
        bool ok = true;
        for (wanted = 1; ok && wanted <= orderCount; ++wanted) {
            SQLRETURN rc = SQLExecute(stmt);
            ok = SQL_SUCCEEDED(rc);
            // The fetch loop ends on any code that is not a success. Only SQL_NO_DATA is the
            // regular end, so the line after the loop turns every other code into a failure.
            while (ok && SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
                sum += values[1] + values[2] + values[3];
                ++rows;
            }
            ok = ok && rc == SQL_NO_DATA;
            // SQL_CLOSE ends the cursor but keeps the prepared statement and its bindings. The
            // next SQLExecute would fail on a cursor still open.
            SQLFreeStmt(stmt, SQL_CLOSE);
        }
        // The commit lies inside the timed span, so ending the transaction is part of the plain
        // side's cost.
        SQLTransact(link.env, link.dbc, SQL_COMMIT);
        watch.stop();
        // Using the sum keeps the compiler from dropping the reads of the fetched values.
        benchmark::DoNotOptimize(sum);
        if (!ok || rows != static_cast<std::int64_t>(orderCount) * linesPerOrder) {
            state.SkipWithError("the plain selects did not read every line");
            break;
        }
    }
    SQLFreeStmt(stmt, SQL_DROP);
    record(state, "rawlines/" + database.name, watch);
}

void keyOfPooledOrder(benchmark::State& state, const Database& database)
{
    ServerSession server(database);
    IVxDataObject* pooled = server.ok ? server.order(probedOrder) : nullptr;
    if (pooled == nullptr) {
        state.SkipWithError("the order was not found");
        return;
    }
    // Hands the reference to the server object, which releases it at the end. Until then the order
    // stays referenced while its key is looked up again and again.
    server.orders.push_back(pooled);
    Text className("BenchOrder");
    // Declared after server, so it is destroyed first and the scratch object is released before
    // its session.
    Held<IVxDataObject> scratch;
    Text attribute("orderno");
    VARIANT key = variantOf<Long>(probedOrder);
    VARIANT_BOOL changed = VARIANT_FALSE;
    if (server.session->getObject(className.text, scratch.out()) != S_OK ||
        scratch->setAttribute(attribute.text, key, &changed) != S_OK) {
        state.SkipWithError("the scratch order could not be made");
        return;
    }
    Stopwatch watch;
    // One span covers the whole loop, so the watch is not started and stopped around every short
    // call.
    watch.start();
    for (auto _ : state) {
        IVxDataObject* found = nullptr;
        if (scratch->getObjectByKey(&found) != S_OK || found == nullptr) {
            state.SkipWithError("the key was not found");
            return;
        }
        // Each successful lookup hands out a reference; without this release they would pile up
        // with the iterations.
        found->Release();
    }
    watch.stop();
    record(state, "key/" + database.name, watch);
}

void rawKey(benchmark::State& state, const Database& database)
{
    RawLink link(database.connectString);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(link.dbc, &stmt);
    const std::string sql = "SELECT orderno, note FROM benchorder WHERE orderno = ?";
    SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLINTEGER wanted = probedOrder;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &wanted, 0, nullptr);
    SQLINTEGER orderNo = 0;
    // 20 characters of the column plus the terminating null that SQL_C_CHAR adds.
    char note[21] = {};
    SQLLEN lengths[2] = {};
    SQLBindCol(stmt, 1, SQL_C_SLONG, &orderNo, 0, &lengths[0]);
    SQLBindCol(stmt, 2, SQL_C_CHAR, note, sizeof note, &lengths[1]);
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        const bool ok = SQL_SUCCEEDED(SQLExecute(stmt)) && SQL_SUCCEEDED(SQLFetch(stmt));
        // The cursor is closed after success and failure alike, once the outcome is in ok, so that
        // the statement can be executed again.
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (!ok || orderNo != probedOrder) {
            state.SkipWithError("the plain key read failed");
            break;
        }
    }
    watch.stop();
    SQLFreeStmt(stmt, SQL_DROP);
    record(state, "rawkey/" + database.name, watch);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    startServerLayers();
    DatabaseRun run("server_references", benchDictionary);
    // The tables are created before they are filled. Every dialect other than SQLite gets the
    // PostgreSQL inserts.
    run.prepare([](NFwScriptDialect dialect) {
        const bool sqlite = dialect == NFwScriptDialect::SQLite;
        return std::vector<std::string>{orderTable, lineTable, sqlite ? sqliteOrders : postgresOrders,
                                        sqlite ? sqliteLines : postgresLines};
    });
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();

    // These names must equal the prefixes passed to record and the names given to ratioOf below,
    // or the pairs will not be found. Passes over all orders are shown in milliseconds, single key
    // reads in microseconds.
    registerPerDatabase(databases, {{"lines", referenceLines, benchmark::kMillisecond, 3},
                                    {"rawlines", rawLines, benchmark::kMillisecond, 3},
                                    {"key", keyOfPooledOrder, benchmark::kMicrosecond, 0},
                                    {"rawkey", rawKey, benchmark::kMicrosecond, 0}});
    runRegistered();

    for (const Database& database : databases) {
        // A pair without a positive ratio prints nothing. A ratio of 2.0 means that the object
        // server took twice as long as plain ODBC.
        if (const double ratio = ratioOf("lines", "rawlines", database); ratio > 0)
            std::printf("%s: the lines of %d orders through getContainerByReference and getAttributeGrid take %.1f "
                        "times the plain prepared SELECTs\n",
                        database.name.c_str(), orderCount, ratio);
        if (const double ratio = ratioOf("key", "rawkey", database); ratio > 0)
            std::printf("%s: getObjectByKey of a pooled order takes %.2f times the plain key SELECT\n",
                        database.name.c_str(), ratio);
    }
    return 0;
}
