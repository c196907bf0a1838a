// The confirm of 10,000 new objects filed under one master, beside the same
// rows inserted with one prepared statement and bound parameters in one
// transaction, on SQLite and, when QYX_TEST_PG names a server, on
// PostgreSQL. At the end the ratio of confirm to plain inserts is printed
// for each database. The confirm counts every key in the database before
// it inserts the row, which the plain inserts do not.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/manager.h"
#include "foundation/session_link.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/domain.h"
#include "objects/confirm.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"

namespace {

constexpr int rowCount = 10000;

const char* const benchDictionary = R"(
QYX BenchRow {
    TABLE benchrow;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 20; }
    ATTR amount { DOMAIN PDomInt32; }
}
)";
const char* const benchTable =
    "CREATE TABLE benchrow (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount INTEGER)";

// A plain ODBC connection with autocommit off.
class RawLink {
public:
    explicit RawLink(const std::string& connectString, bool autocommit = false)
    {
        SQLAllocEnv(&env);
        SQLAllocConnect(env, &dbc);
        ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr,
                                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                                            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
        if (ok && !autocommit) SQLSetConnectOption(dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
    }
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;
    ~RawLink()
    {
        if (ok) {
            SQLTransact(env, dbc, SQL_ROLLBACK);
            SQLDisconnect(dbc);
        }
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }
    // Runs the statement and commits; false on failure.
    bool exec(const std::string& sql)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocStmt(dbc, &stmt);
        const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        SQLFreeStmt(stmt, SQL_DROP);
        SQLTransact(env, dbc, SQL_COMMIT);
        return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;
};

// One database of the run: a fresh SQLite file or PostgreSQL database with
// the framework tables and the bench table.
struct Database {
    std::string name;
    std::string connectString;
    std::string serverDatabase;  // PostgreSQL: dropped at the end
    std::string server;
};

std::filesystem::path workFolder()
{
    static const std::filesystem::path folder = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "qyx-bench-confirm-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr) std::abort();
        ::setenv("QYX_REGISTRY_DIR", dir.c_str(), 1);
        return std::filesystem::path(dir);
    }();
    return folder;
}

std::string withDatabase(const std::string& connectString, const std::string& database)
{
    std::string out;
    bool replaced = false;
    std::stringstream parts(connectString);
    std::string part;
    while (std::getline(parts, part, ';')) {
        if (part.empty()) continue;
        std::string key = part.substr(0, part.find('='));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "database") {
            part = "Database=" + database;
            replaced = true;
        }
        if (!out.empty()) out += ';';
        out += part;
    }
    if (!replaced) out += ";Database=" + database;
    return out;
}

bool runScript(RawLink& link, const std::string& script)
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

bool prepareDatabase(Database& database, NFwScriptDialect dialect)
{
    RawLink link(database.connectString);
    return link.ok && runScript(link, makeFrameworkScript(dialect)) && link.exec(benchTable);
}

// The time of the measured parts of a benchmark, per iteration, by name.
std::map<std::string, double> secondsPerIteration;

class Stopwatch {
public:
    void start() { begun = std::chrono::steady_clock::now(); }
    void stop() { total += std::chrono::steady_clock::now() - begun; }
    double seconds() const { return std::chrono::duration<double>(total).count(); }

private:
    std::chrono::steady_clock::time_point begun;
    std::chrono::steady_clock::duration total{};
};

void confirmRows(benchmark::State& state, const Database& database)
{
    NBaSession core;
    currentSession = &core;
    core.setLanguages({frameworkSeedLanguage});
    core.connect("000", "", "", "", "", "", database.connectString);
    core.startBwSession(1, 1);
    const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("BenchRow");
    RawLink link(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        link.exec("DELETE FROM benchrow");
        core.getObjectPool().purge(1);
        std::vector<SPtr<NBwClass>> objects;
        objects.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            SPtr<NBwClass> object;
            NBwClass::create(core, "BenchRow", object, 0);
            object->setAttribute(0, std::to_string(i + 1));
            object->setAttribute(1, "row " + std::to_string(i));
            object->setAttribute(2, std::to_string(i % 1000));
            object->setData(object->getClassData());
            NBwClass::insertInPool(core, object, nullptr);
            objects.push_back(object);
        }
        state.ResumeTiming();
        watch.start();
        const std::uint32_t code = confirm(core, 1);
        watch.stop();
        if (code != 0) {
            state.SkipWithError("the confirm failed");
            break;
        }
    }
    if (state.iterations() > 0)
        secondsPerIteration["confirm/" + database.name] = watch.seconds() / static_cast<double>(state.iterations());
    currentSession = nullptr;
}

void rawInserts(benchmark::State& state, const Database& database)
{
    RawLink link(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        link.exec("DELETE FROM benchrow");
        state.ResumeTiming();
        watch.start();
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocStmt(link.dbc, &stmt);
        const std::string sql = "INSERT INTO benchrow (id, name, amount) VALUES (?, ?, ?)";
        SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        SQLINTEGER id = 0;
        SQLINTEGER amount = 0;
        char name[21] = {};
        SQLLEN nameLength = SQL_NTS;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, sizeof name, &nameLength);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &amount, 0, nullptr);
        bool failed = false;
        for (int i = 0; i < rowCount && !failed; ++i) {
            id = i + 1;
            amount = i % 1000;
            std::snprintf(name, sizeof name, "row %d", i);
            failed = !SQL_SUCCEEDED(SQLExecute(stmt));
        }
        SQLFreeStmt(stmt, SQL_DROP);
        failed = !SQL_SUCCEEDED(SQLTransact(link.env, link.dbc, SQL_COMMIT)) || failed;
        watch.stop();
        if (failed) {
            state.SkipWithError("a plain insert failed");
            break;
        }
    }
    if (state.iterations() > 0)
        secondsPerIteration["raw/" + database.name] = watch.seconds() / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::filesystem::path folder = workFolder();

    NBwDomain::clearDomainMap();
    ddLibMain(0);
    ddLibMain(1);
    std::string messages;
    if (!loadBuiltInDictionaries(messages) || NDdManager::instance().parseBuffer(benchDictionary) != 1) {
        std::fprintf(stderr, "dictionaries: %s\n", messages.c_str());
        return 1;
    }
    libfwInitialize(1);

    std::vector<Database> databases;
    Database sqlite{"SQLite", "DRIVER=SQLite3;Database=" + (folder / "bench.db").string(), "", ""};
    if (prepareDatabase(sqlite, NFwScriptDialect::SQLite)) databases.push_back(sqlite);
    if (const char* server = std::getenv("QYX_TEST_PG"); server != nullptr && *server != '\0') {
        Database pg{"PostgreSQL", "", "qyx_bench_confirm_" + std::to_string(::getpid()), server};
        RawLink admin(server, true);
        if (admin.ok && admin.exec("CREATE DATABASE " + pg.serverDatabase)) {
            pg.connectString = withDatabase(server, pg.serverDatabase);
            if (prepareDatabase(pg, NFwScriptDialect::PostgreSQL)) databases.push_back(pg);
        }
    } else {
        std::fprintf(stderr, "QYX_TEST_PG is not set: PostgreSQL is left out\n");
    }

    for (const Database& database : databases) {
        benchmark::RegisterBenchmark(("confirm/" + database.name).c_str(),
                                     [&database](benchmark::State& state) { confirmRows(state, database); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("raw/" + database.name).c_str(),
                                     [&database](benchmark::State& state) { rawInserts(state, database); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const Database& database : databases) {
        const double confirmed = secondsPerIteration["confirm/" + database.name];
        const double raw = secondsPerIteration["raw/" + database.name];
        if (raw > 0 && confirmed > 0)
            std::printf("%s: confirm of %d new objects takes %.1f times the plain inserts\n", database.name.c_str(),
                        rowCount, confirmed / raw);
    }

    libfwInitialize(0);
    NBwClDesc::releaseStatics();
    NBwDomain::clearDomainMap();
    ddLibMain(0);
    ddLibMain(1);
    for (const Database& database : databases) {
        if (database.serverDatabase.empty()) continue;
        RawLink admin(database.server, true);
        if (admin.ok) admin.exec("DROP DATABASE IF EXISTS " + database.serverDatabase + " WITH (FORCE)");
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
