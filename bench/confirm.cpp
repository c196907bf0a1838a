// The confirm of 10,000 new objects filed under one master, beside the same
// rows inserted with one prepared statement and bound parameters in one
// transaction, on SQLite and, when QYX_TEST_PG names a server, on
// PostgreSQL. At the end the ratio of confirm to plain inserts is printed
// for each database. Two tables take the objects: one whose primary key
// guarantees the key, where the confirm leaves the key check to the
// database and runs one INSERT per object, and one without a unique index,
// where it counts every key in the database before it inserts the row.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "database_bench.h"
#include "foundation/session_link.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "objects/confirm.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

using namespace qyx::bench;

constexpr int rowCount = 10000;

const char* const benchDictionary = R"(
QYX BenchRow {
    TABLE benchrow;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 20; }
    ATTR amount { DOMAIN PDomInt32; }
}
QYX BenchCounted {
    TABLE benchcounted;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 20; }
    ATTR amount { DOMAIN PDomInt32; }
}
)";
const char* const benchTable =
    "CREATE TABLE benchrow (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount INTEGER)";
// No unique index: the confirm counts each key.
const char* const countedTable = "CREATE TABLE benchcounted (id INTEGER NOT NULL, name VARCHAR(20), amount INTEGER)";
const char* const countedIndex = "CREATE INDEX benchcounted_id ON benchcounted (id)";

// The benchmarks' names: the key check left to the primary key, and
// counted.
struct Variant {
    const char* name;
    const char* className;
    const char* table;
};
const Variant indexed{"confirm", "BenchRow", "benchrow"};
const Variant counted{"confirm-counted", "BenchCounted", "benchcounted"};

void confirmRows(benchmark::State& state, const Database& database, const Variant& variant)
{
    NBaSession core;
    currentSession = &core;
    core.setLanguages({frameworkSeedLanguage});
    core.connect("000", "", "", "", "", "", database.connectString);
    core.startBwSession(1, 1);
    const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor(variant.className);
    RawLink link(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        link.exec(std::string("DELETE FROM ") + variant.table);
        core.getObjectPool().purge(1);
        std::vector<SPtr<NBwClass>> objects;
        objects.reserve(rowCount);
        for (int i = 0; i < rowCount; ++i) {
            SPtr<NBwClass> object;
            NBwClass::create(core, variant.className, object, 0);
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
    record(state, std::string(variant.name) + "/" + database.name, watch);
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
    record(state, "raw/" + database.name, watch);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    DatabaseRun run("confirm", benchDictionary);
    run.prepare([](NFwScriptDialect) { return std::vector<std::string>{benchTable, countedTable, countedIndex}; });
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();

    for (const Database& database : databases) {
        for (const Variant* variant : {&indexed, &counted}) {
            benchmark::RegisterBenchmark(
                (std::string(variant->name) + "/" + database.name).c_str(),
                [&database, variant](benchmark::State& state) { confirmRows(state, database, *variant); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
        benchmark::RegisterBenchmark(("raw/" + database.name).c_str(),
                                     [&database](benchmark::State& state) { rawInserts(state, database); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const Database& database : databases) {
        const double raw = secondsPerIteration()["raw/" + database.name];
        for (const Variant* variant : {&indexed, &counted}) {
            const double confirmed = secondsPerIteration()[std::string(variant->name) + "/" + database.name];
            if (raw > 0 && confirmed > 0)
                std::printf("%s: confirm of %d new objects %s takes %.1f times the plain inserts\n",
                            database.name.c_str(), rowCount,
                            variant == &indexed ? "(key check left to the primary key)" : "(each key counted)",
                            confirmed / raw);
        }
    }

    return 0;
}
