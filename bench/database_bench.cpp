/*
 * Builds databases for one benchmark run, runs plain ODBC statements against them and keeps the
 * measured times. A DatabaseRun loads the dictionaries first, then prepare makes the databases,
 * and the ones that succeed are offered to the benchmarks. Times go from a Stopwatch through
 * record or recordBestLap into one map for the whole process; recorded and ratioOf read it by
 * name, so writer and reader must spell a name alike. The DatabaseRun must outlive the registered
 * benchmarks, which hold references to its databases.
 */
#include "database_bench.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dictionary/manager.h"
#include "metadata/cl_desc.h"
#include "metadata/domain.h"
#include "objects/framework_classes.h"
#include "support/connect_string.h"

namespace qyx::bench {

RawLink::RawLink(const std::string& connectString, bool autocommit)
{
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    // Set only on a live connection; from here on, work stays pending until SQLTransact ends it.
    if (ok && !autocommit) SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
}

RawLink::~RawLink()
{
    if (ok) {
        // ODBC refuses to disconnect while a transaction is open, so pending work is rolled back
        // first.
        SQLTransact(env, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
    }
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
}

bool RawLink::exec(const std::string& sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(dbc, &stmt);
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    // Commits after a failure too, which ends the transaction: PostgreSQL rejects further
    // statements in a failed one. Earlier uncommitted work on the link is ended with it.
    SQLTransact(env, dbc, SQL_COMMIT);
    // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that met no row, such as emptying an
    // already empty table, so it counts as success.
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

// The length 20 agrees with VARCHAR(20) in benchItemStatements and with the 21-byte name buffers,
// terminator included, in readBoundRowsets.
const char* const benchItemDictionary = R"(
QYX BenchItem {
    TABLE benchitem;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 20; }
    ATTR amount { DOMAIN PDomInt32; }
}
)";

std::vector<std::string> benchItemStatements(NFwScriptDialect dialect)
{
    const char* const table =
        "CREATE TABLE benchitem (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount INTEGER)";
    // The recursion adds i + 1 while i < 100000, so the last row comes from 99999 and has id
    // 100000. The count must equal benchItemCount, or plainBenchItemSelect reports an error. Row
    // 1234 gets the amount 234.
    const char* const sqliteRows =
        "INSERT INTO benchitem (id, name, amount) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 100000) SELECT i, 'row ' || i, i % 1000 FROM n";
    const char* const postgresRows =
        "INSERT INTO benchitem (id, name, amount) SELECT i, 'row ' || i, i % 1000 FROM generate_series(1, 100000) AS "
        "i";
    return {table, dialect == NFwScriptDialect::SQLite ? sqliteRows : postgresRows};
}

int readBoundRowsets(RawLink& link, const std::string& sql, bool withAmount, long long& checksum)
{
    constexpr std::size_t rowsetSize = 32;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(link.dbc, &stmt);
    SQLSetStmtOption(stmt, SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
    SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // SQLExtendedFetch takes its row count from SQL_ROWSET_SIZE; the arrays below need at least
    // this many elements, as the driver fills them column by column.
    SQLSetStmtOption(stmt, SQL_ROWSET_SIZE, rowsetSize);
    std::array<SQLINTEGER, rowsetSize> ids{};
    std::array<SQLINTEGER, rowsetSize> amounts{};
    std::array<std::array<char, 21>, rowsetSize> names{};
    std::array<SQLLEN, rowsetSize> idLengths{};
    std::array<SQLLEN, rowsetSize> nameLengths{};
    std::array<SQLLEN, rowsetSize> amountLengths{};
    std::array<SQLUSMALLINT, rowsetSize> rowStatus{};
    SQLBindCol(stmt, 1, SQL_C_SLONG, ids.data(), 0, idLengths.data());
    SQLBindCol(stmt, 2, SQL_C_CHAR, names.data(), 21, nameLengths.data());
    if (withAmount) SQLBindCol(stmt, 3, SQL_C_SLONG, amounts.data(), 0, amountLengths.data());
    int rows = 0;
    SQLRETURN rc = SQLExecute(stmt);
    while (SQL_SUCCEEDED(rc)) {
        SQLULEN fetched = 0;
        rc = SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, rowStatus.data());
        if (!SQL_SUCCEEDED(rc)) break;
        // Only the first fetched elements belong to this rowset; a short last one leaves older
        // values behind them. Without the amount column amounts stays zero and adds nothing. The
        // sum is added to what the caller passed in.
        for (SQLULEN k = 0; k < fetched; ++k) checksum += ids[k] + amounts[k] + names[k][0];
        rows += static_cast<int>(fetched);
    }
    SQLFreeStmt(stmt, SQL_DROP);
    SQLTransact(link.env, link.dbc, SQL_COMMIT);
    // SQL_NO_DATA is the regular end, also for an empty result, which gives 0. A failed execute
    // skips the loop and keeps its error code, giving -1.
    return rc == SQL_NO_DATA ? rows : -1;
}

std::map<std::string, double>& secondsPerIteration()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

void record(benchmark::State& state, const std::string& name, const Stopwatch& watch)
{
    // Divides the total of all laps by the iterations: three laps of 0.2 s in three iterations
    // give 0.2. A later call under the same name replaces the value, so when the library repeats a
    // benchmark with more iterations, the last run counts.
    if (state.iterations() > 0) secondsPerIteration()[name] = watch.seconds() / static_cast<double>(state.iterations());
}

void recordBestLap(const std::string& name, const Stopwatch& watch)
{
    if (watch.getLaps() > 0) secondsPerIteration()[name] = watch.bestLap();
}

double recorded(const std::string& name)
{
    // Looks up with find because operator[] would add an entry for a name that never ran.
    const auto found = secondsPerIteration().find(name);
    return found != secondsPerIteration().end() ? found->second : 0.0;
}

void registerPerDatabase(const std::vector<Database>& databases, const std::vector<Measured>& measured)
{
    for (const Database& database : databases) {
        for (const Measured& m : measured) {
            auto* registered = benchmark::RegisterBenchmark((m.name + "/" + database.name).c_str(),
                                                            [&database, m](benchmark::State& state) {
                                                                m.measure(state, database);
                                                            })
                                   ->Unit(m.unit);
            if (m.iterations > 0) registered->Iterations(m.iterations);
        }
    }
}

void runRegistered()
{
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

double ratioOf(const std::string& ours, const std::string& peer, const Database& database)
{
    const double measured = recorded(ours + "/" + database.name);
    const double compared = recorded(peer + "/" + database.name);
    // Above 1 means ours took longer: 0.3 s against 0.1 s gives 3.
    return measured > 0 && compared > 0 ? measured / compared : 0.0;
}

RawStatement::RawStatement(RawLink& link, const std::string& sql)
{
    SQLAllocStmt(link.dbc, &stmt);
    SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
}

RawStatement::~RawStatement() { SQLFreeStmt(stmt, SQL_DROP); }

void RawStatement::bindInteger(SQLUSMALLINT n, SQLINTEGER& value)
{
    // ODBC keeps the address and reads the value at each execute, so the caller assigns the
    // variable between executions and must keep it alive.
    SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, nullptr);
}

void RawStatement::bindText(SQLUSMALLINT n, char* buffer, SQLLEN size)
{
    // The size counts the terminator, so 21 declares a column of 20 characters. The length entry
    // holds SQL_NTS, which makes the driver measure the text anew at each execute. With 8 entries
    // n may go up to 7; at throws beyond that.
    SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, static_cast<SQLULEN>(size - 1), 0, buffer,
                     size, &lengths.at(n));
}

// Does not commit, so many executions can share one transaction that the caller ends. Unlike exec,
// it counts SQL_NO_DATA as a failure.
bool RawStatement::execute() { return SQL_SUCCEEDED(SQLExecute(stmt)); }

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

DatabaseRun::DatabaseRun(const std::string& program_, const char* dictionary) : program(program_)
{
    std::string dir = (std::filesystem::temp_directory_path() / ("qyx-bench-" + program + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so folder is assigned only afterwards.
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    // The benchmarks read no registry of the user's.
    ::setenv("QYX_REGISTRY_DIR", dir.c_str(), 1);
    folder = dir;

    NBwDomain::clearDomainMap();
    ddLibMain(0);
    ddLibMain(1);
    std::string messages;
    if (!loadBuiltInDictionaries(messages) || NDdManager::instance().parseBuffer(dictionary) != 1) {
        std::fprintf(stderr, "dictionaries: %s\n", messages.c_str());
        // Leaves ready false: prepare then does nothing, and the destructor skips
        // libfwInitialize(0).
        return;
    }
    libfwInitialize(1);
    ready = true;
}

DatabaseRun::~DatabaseRun()
{
    if (ready) libfwInitialize(0);
    NBwClDesc::releaseStatics();
    NBwDomain::clearDomainMap();
    ddLibMain(0);
    ddLibMain(1);
    for (const Database& database : databases) {
        // An empty name marks the SQLite database, whose file goes with the work folder.
        if (database.serverDatabase.empty()) continue;
        // PostgreSQL does not run DROP DATABASE inside a transaction, hence autocommit, and a
        // database cannot be dropped from a connection to itself, hence the server's own connect
        // string. FORCE ends sessions still connected to it.
        RawLink admin(database.server, true);
        if (admin.ok) admin.exec("DROP DATABASE IF EXISTS " + database.serverDatabase + " WITH (FORCE)");
    }
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which would end the program in a
    // destructor.
    std::filesystem::remove_all(folder, ec);
}

// Gathers lines until one holds a semicolon, cuts the text at its last semicolon and runs it:
// "CREATE TABLE t (" and "a INTEGER);" become one statement. The script must therefore end at most
// one statement per line and keep semicolons out of literals and trailing remarks. Lines that
// begin with "--" are dropped.
bool DatabaseRun::runScript(RawLink& link, const std::string& script)
{
    std::string statement;
    std::stringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        if (line.find(';') != std::string::npos) {
            statement.erase(statement.rfind(';'));
            if (!link.exec(statement)) return false;
            statement.clear();
        }
    }
    return true;
}

bool DatabaseRun::prepareOne(Database& database, NFwScriptDialect dialect,
                             const std::function<std::vector<std::string>(NFwScriptDialect)>& statementsOf)
{
    RawLink link(database.connectString);
    if (!link.ok || !runScript(link, makeFrameworkScript(dialect))) return false;
    for (const std::string& statement : statementsOf(dialect)) {
        if (!link.exec(statement)) return false;
    }
    return true;
}

void DatabaseRun::prepare(const std::function<std::vector<std::string>(NFwScriptDialect)>& statementsOf)
{
    if (!ready) return;
    Database sqlite{"SQLite", "DRIVER=SQLite3;Database=" + (folder / "bench.db").string(), "", ""};
    if (prepareOne(sqlite, NFwScriptDialect::SQLite, statementsOf)) databases.push_back(sqlite);
    const char* server = std::getenv("QYX_TEST_PG");
    if (server == nullptr || *server == '\0') {
        std::fprintf(stderr, "QYX_TEST_PG is not set: PostgreSQL is left out\n");
        return;
    }
    // The process id keeps programs running at the same time on one server apart.
    Database pg{"PostgreSQL", "", "qyx_bench_" + program + "_" + std::to_string(::getpid()), server};
    RawLink admin(server, true);
    if (!admin.ok || !admin.exec("CREATE DATABASE " + pg.serverDatabase)) return;
    pg.connectString = qyxtest::withDatabase(server, pg.serverDatabase);
    if (prepareOne(pg, NFwScriptDialect::PostgreSQL, statementsOf)) {
        databases.push_back(pg);
    } else {
        // The destructor drops only the databases in the list, so one that failed halfway is
        // dropped here.
        admin.exec("DROP DATABASE IF EXISTS " + pg.serverDatabase + " WITH (FORCE)");
    }
}

void plainBenchItemSelect(benchmark::State& state, const Database& database, const std::string& name)
{
    RawLink link(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        long long sum = 0;
        // The lap covers prepare, binding, fetching and commit; connecting is left out.
        const int rows = readBoundRowsets(link, "SELECT id, name, amount FROM benchitem", true, sum);
        watch.stop();
        benchmark::DoNotOptimize(sum);
        if (rows != benchItemCount) {
            state.SkipWithError("the plain select did not read every row");
            break;
        }
    }
    record(state, name, watch);
}

Measured plainBenchItemSide()
{
    return {"raw",
            [](benchmark::State& state, const Database& database) {
                // Must equal the name registerPerDatabase and ratioOf build from "raw" and the
                // database, or the ratio comes out as 0.
                plainBenchItemSelect(state, database, "raw/" + database.name);
            },
            benchmark::kMillisecond, 3};
}

}  // namespace qyx::bench
