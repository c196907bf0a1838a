// A mass update of 10,000 stored objects with an optimistic count, "+="
// "1.50" on a decimal attribute over a selection of all of them, beside
// plain ODBC, on SQLite and, when QYX_TEST_PG names a server, on
// PostgreSQL. Every iteration starts from the same stored values (and
// empty object and container pools), reset outside the timing.
// - massupdate: massUpdate through the early-bound interfaces;
// - rawsetupdate: the one set-based UPDATE that makes the same change, in
//   one transaction;
// - rawrowupdate: the SELECT of the rows, then one prepared UPDATE per row
//   with bound parameters and the optimistic-count condition, in one
//   transaction.
// At the end both ratios are printed for each database.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/variant.h"
#include "database_bench.h"
#include "server_bench.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/module.h"
#include "server/selection_object.h"
#include "server/session_object.h"

namespace {

using namespace qyx::bench;
using namespace qyx::server;

// The SQL texts spell 10000 out and the checks compare with this constant, so a new size must be
// changed in both INSERT statements as well.
constexpr int rowCount = 10000;

const char* const dictionary = R"(
DOMAIN BenchMoney { PARENT PDomBCD; precision = 12; scale = 2; }
QYX BenchAccount {
    TABLE benchaccount;
    NOCLASSID;
    OPTIMISTICCOUNT;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR balance { DOMAIN BenchMoney; }
}
)";

// Builds table and rows in SQL for the dialect: ids 1 to 10000, each with a balance of 100.00 and
// a count of 1. SQLite keeps the balance as text, the other branch as NUMERIC(12, 2). The
// recursive SELECT adds i + 1 while i < 10000, so the last id is 10000 itself.
std::vector<std::string> statements(NFwScriptDialect dialect)
{
    if (dialect == NFwScriptDialect::SQLite) {
        return {
            "CREATE TABLE benchaccount (id INTEGER NOT NULL PRIMARY KEY, balance VARCHAR(14), optimisticcount "
            "INTEGER)",
            "INSERT INTO benchaccount (id, balance, optimisticcount) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < 10000) SELECT i, '100.00', 1 FROM n"};
    }
    return {
        "CREATE TABLE benchaccount (id INTEGER NOT NULL PRIMARY KEY, balance NUMERIC(12, 2), optimisticcount "
        "INTEGER)",
        "INSERT INTO benchaccount (id, balance, optimisticcount) SELECT i, 100.00, 1 FROM generate_series(1, "
        "10000) AS i"};
}

// The quoted amount suits both column types: SQLite stores it as text, PostgreSQL reads the
// literal as NUMERIC. Without a WHERE it also restores rows that a failed run left half changed.
const char* const resetRows = "UPDATE benchaccount SET balance = '100.00', optimisticcount = 1";
// Every balance raised once: 101.50, however the column keeps its text.
const char* const countRaised = "SELECT COUNT(*) FROM benchaccount WHERE CAST(balance AS REAL) = 101.5";

// The caller owns the result and frees it with SysFreeString, or puts it in a VARIANT and leaves
// that to VariantClear.
BSTR text(const std::string& value) { return bstrFromUtf8(value); }

// The setter's HRESULT is dropped; massUpdate judges the setup by what connectToDatabase returns.
void putText(VxSession& session, HRESULT (VxSession::*put)(BSTR), const std::string& value)
{
    BSTR made = text(value);
    (session.*put)(made);
    SysFreeString(made);
}

// The first column of the first row of the statement as a number, -1 when
// it fails.
long long numberOf(RawLink& link, const std::string& sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(link.dbc, &stmt);
    SQLBIGINT value = -1;
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLBindCol(stmt, 1, SQL_C_SBIGINT, &value, 0, &length)) || !SQL_SUCCEEDED(SQLFetch(stmt)))
        value = -1;
    // The statement goes first, so that no cursor is open when the transaction ends.
    SQLFreeStmt(stmt, SQL_DROP);
    // Ends the transaction a SELECT opens when autocommit is off; left open, it could hold a lock
    // against the session's own connection in massUpdate.
    SQLTransact(link.env, link.dbc, SQL_COMMIT);
    return value;
}

// The stored rows back to their first values, outside the timing.
void reset(benchmark::State& state, RawLink& link)
{
    state.PauseTiming();
    link.exec(resetRows);
    state.ResumeTiming();
}

// Whether every balance was raised once, read outside the timing.
bool allRaised(benchmark::State& state, RawLink& link)
{
    state.PauseTiming();
    // A row left out stays at 100.00 and one raised twice reaches 103.00; either brings the count
    // below 10000. Comparing REAL values for equality works here because 101.5 has an exact binary
    // form.
    const bool raised = numberOf(link, countRaised) == rowCount;
    state.ResumeTiming();
    return raised;
}

// Session, filter and selection are made once and serve every iteration; only the stored rows and
// the pools are put back in between. The setup stays outside both the benchmark loop and the
// stopwatch.
void massUpdate(benchmark::State& state, const Database& database)
{
    VxSession* session = new VxSession;
    putText(*session, &VxSession::put_DataSource, "");
    putText(*session, &VxSession::put_DatabaseConnectionString, database.connectString);
    putText(*session, &VxSession::put_CompanyId, "000");
    // Stays null when the connection fails, so the one null test below covers both the connection
    // and getFilter.
    IVxDataFilter* filter = nullptr;
    if (session->connectToDatabase() == S_OK) {
        BSTR className = text("BenchAccount");
        session->getFilter(className, &filter);
        SysFreeString(className);
    }
    bool ok = filter != nullptr;
    if (ok) {
        BSTR name = text("balance");
        BSTR oper = text("+=");
        VARIANT value;
        VariantInit(&value);
        // From here the VARIANT owns the string, and VariantClear frees it whether or not the
        // filter took the value.
        value.vt = VT_BSTR;
        value.bstrVal = text("1.50");
        ok = filter->setAttribute(name, value) == S_OK && filter->setOperator(name, oper) == S_OK;
        VariantClear(&value);
        SysFreeString(oper);
        SysFreeString(name);
    }
    // The filter can exist here and still have refused the value or the operator, hence its own
    // null test before the release.
    if (!ok) {
        if (filter != nullptr) filter->Release();
        session->Release();
        state.SkipWithError("no filter");
        return;
    }
    VxSelection* all = new VxSelection;
    // A second connection, apart from the session's, does the resets and the checks.
    RawLink link(database.connectString);
    NBaSession& core = *session->core();
    Stopwatch watch;
    for (auto _ : state) {
        reset(state, link);
        state.PauseTiming();
        // The reset went past the session, over the other connection. An object still pooled from
        // the last iteration could carry count 2 while its row is back at 1.
        core.getContainerPool().purge(NBwCPool::All);
        core.getObjectPool().purge(1);
        state.ResumeTiming();
        watch.start();
        const HRESULT hr = filter->massUpdate(all);
        watch.stop();
        // SkipWithError does not leave the loop by itself, so the break is needed; the releases
        // below still run after it.
        if (hr != S_OK || !allRaised(state, link)) {
            state.SkipWithError("the mass update did not raise every balance");
            break;
        }
    }
    all->Release();
    filter->Release();
    session->Release();
    record(state, "massupdate/" + database.name, watch);
}

void plainSetUpdate(benchmark::State& state, const Database& database)
{
    RawLink link(database.connectString);
    // In SQLite the sum is a number stored back as text, '101.5' and not '101.50', which is why
    // the check casts the column and does not compare text.
    const std::string sql = "UPDATE benchaccount SET balance = balance + 1.50, optimisticcount = optimisticcount + 1";
    Stopwatch watch;
    for (auto _ : state) {
        reset(state, link);
        watch.start();
        const bool ok = link.exec(sql);
        watch.stop();
        if (!ok || !allRaised(state, link)) {
            state.SkipWithError("the set-based update did not raise every balance");
            break;
        }
    }
    record(state, "rawsetupdate/" + database.name, watch);
}

void plainRowUpdates(benchmark::State& state, const Database& database)
{
    RawLink link(database.connectString);
    const char* const select = "SELECT id, balance, optimisticcount FROM benchaccount ORDER BY id";
    // For a row read as 100.00 with count 1 this sets 101.50 and 2 where the count is still 1. Had
    // the count moved on, no row would match.
    const char* const update =
        "UPDATE benchaccount SET balance = ?, optimisticcount = ? WHERE id = ? AND optimisticcount = ?";
    struct Row {
        SQLINTEGER id;
        std::string balance;
        SQLINTEGER count;
    };
    Stopwatch watch;
    for (auto _ : state) {
        reset(state, link);
        watch.start();
        // All rows are read into memory first, so the SELECT's cursor is closed before the first
        // UPDATE.
        std::vector<Row> rows;
        rows.reserve(rowCount);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocStmt(link.dbc, &stmt);
        // After the first failure `ok` skips the remaining ODBC calls, while the handles are still
        // dropped and the transaction still ended.
        bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select)), SQL_NTS));
        SQLINTEGER id = 0;
        SQLINTEGER count = 0;
        char balance[32] = {};
        SQLLEN lengths[3] = {};
        ok = ok && SQL_SUCCEEDED(SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &lengths[0]));
        ok = ok && SQL_SUCCEEDED(SQLBindCol(stmt, 2, SQL_C_CHAR, balance, sizeof balance, &lengths[1]));
        ok = ok && SQL_SUCCEEDED(SQLBindCol(stmt, 3, SQL_C_SLONG, &count, 0, &lengths[2]));
        while (ok && SQL_SUCCEEDED(SQLFetch(stmt))) rows.push_back(Row{id, balance, count});
        SQLFreeStmt(stmt, SQL_DROP);

        SQLAllocStmt(link.dbc, &stmt);
        ok = ok && SQL_SUCCEEDED(SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(update)), SQL_NTS));
        // The parameters are bound once by address. The loop only changes these variables before
        // each SQLExecute, so they must outlive the statement.
        char newBalance[32] = {};
        SQLINTEGER newCount = 0;
        SQLINTEGER key = 0;
        SQLINTEGER oldCount = 0;
        // SQL_NTS has the driver find the text's length by its terminator, so it holds for every
        // new balance.
        SQLLEN balanceLength = SQL_NTS;
        SQLLEN zero = 0;
        ok = ok && SQL_SUCCEEDED(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 14, 0, newBalance,
                                                  sizeof newBalance, &balanceLength));
        ok = ok && SQL_SUCCEEDED(
                       SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &newCount, 0, &zero));
        ok = ok &&
             SQL_SUCCEEDED(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, &zero));
        ok = ok && SQL_SUCCEEDED(
                       SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &oldCount, 0, &zero));
        for (const Row& row : rows) {
            if (!ok) break;
            // "100.00" becomes 101.5 and is written as "101.50", with the two decimals of the
            // column's scale.
            std::snprintf(newBalance, sizeof newBalance, "%.2f", std::strtod(row.balance.c_str(), nullptr) + 1.5);
            newCount = row.count + 1;
            key = row.id;
            oldCount = row.count;
            SQLLEN changed = 0;
            // Exactly one row must change; none means that the id or the expected count no longer
            // matched.
            ok = SQL_SUCCEEDED(SQLExecute(stmt)) && SQL_SUCCEEDED(SQLRowCount(stmt, &changed)) && changed == 1;
        }
        SQLFreeStmt(stmt, SQL_DROP);
        // The commit is inside the measured time, as part of the cost of the change; one failed
        // row rolls all of them back.
        SQLTransact(link.env, link.dbc, ok ? SQL_COMMIT : SQL_ROLLBACK);
        watch.stop();
        // A fetch that fails midway ends the read loop like the end of the rows and leaves `ok`
        // true; the row count catches it.
        if (!ok || rows.size() != static_cast<std::size_t>(rowCount) || !allRaised(state, link)) {
            state.SkipWithError("the row updates did not raise every balance");
            break;
        }
    }
    record(state, "rawrowupdate/" + database.name, watch);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Comes before the DatabaseRun, which replaces the dictionary that the first session loads.
    startServerLayers();
    DatabaseRun run("mass_update", dictionary);
    run.prepare(statements);
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();
    // The names must equal those given to record and ratioOf, or the ratios find no times.
    registerPerDatabase(databases, {{"massupdate", massUpdate, benchmark::kMillisecond, 3},
                                    {"rawsetupdate", plainSetUpdate, benchmark::kMillisecond, 3},
                                    {"rawrowupdate", plainRowUpdates, benchmark::kMillisecond, 3}});
    runRegistered();
    for (const Database& database : databases) {
        // A ratio that is not positive prints nothing; 2.00 would mean that massUpdate took twice
        // as long as the plain SQL.
        if (const double ratio = ratioOf("massupdate", "rawsetupdate", database); ratio > 0)
            std::printf("%s: massUpdate of %d objects takes %.2f times the one set-based UPDATE\n",
                        database.name.c_str(), rowCount, ratio);
        if (const double ratio = ratioOf("massupdate", "rawrowupdate", database); ratio > 0)
            std::printf("%s: massUpdate of %d objects takes %.2f times the SELECT and one prepared UPDATE per row\n",
                        database.name.c_str(), rowCount, ratio);
    }
    return 0;
}
