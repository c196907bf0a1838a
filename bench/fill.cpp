// Reading through containers and the object pool, beside plain ODBC, on
// SQLite and, when QYX_TEST_PG names a server, on PostgreSQL:
// - fill: a container of 100,000 rows walked with firstObject and
//   nextObject to its end (every row a pooled business object, the default
//   limits of window and pools), beside one plain SELECT of the same
//   columns bound over rowsets of 32 and read to its end;
// - key: getByKey answered from the object pool, beside the same key read
//   with a plain prepared SELECT (execute, fetch, close).
// At the end the ratio of each pair is printed for each database.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database_bench.h"
#include "foundation/session_link.h"
#include "metadata/cl_desc.h"
#include "metadata/data.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

using namespace qyx::bench;

constexpr int probedKey = 4242;

// A connected session core, current while it lives.
class Core {
public:
    explicit Core(const Database& database)
    {
        currentSession = &core;
        core.setLanguages({frameworkSeedLanguage});
        core.connect("000", "", "", "", "", "", database.connectString);
        desc = core.getPool().getClassDescriptor("BenchItem");
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core()
    {
        desc = nullptr;
        currentSession = nullptr;
    }
    NBaSession core;
    SPtr<NBwClDesc> desc;
};

void fillContainer(benchmark::State& state, const Database& database)
{
    Core session(database);
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        session.core.getContainerPool().purge(NBwCPool::All);
        session.core.getObjectPool().purge(1);
        state.ResumeTiming();
        watch.start();
        SPtr<NBaSelInfo> selection(new NBaSelInfo(session.desc, VxSelectAll, 1, 0));
        SPtr<NBwCont> container;
        NBwCont::select(selection, container, 0, "", "", 0, -1);
        int rows = 0;
        SPtr<NBwClass> object;
        std::int32_t result = container->firstObject(object);
        for (; result == 0; result = container->nextObject(object)) ++rows;
        watch.stop();
        if (result != 1 || rows != benchItemCount) {
            state.SkipWithError("the container did not deliver every row");
            break;
        }
    }
    record(state, "fill/" + database.name, watch);
}

void keyFromPool(benchmark::State& state, const Database& database)
{
    Core session(database);
    SPtr<NBwKey> key(new NBwKey(session.desc));
    key->getValue(0)->setText(std::to_string(probedKey));
    SPtr<NBwClass> object;
    if (NBwClass::getByKey(session.core, key, 1, object) != 1) {
        state.SkipWithError("the key was not found");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        SPtr<NBwClass> found;
        if (NBwClass::getByKey(session.core, key, 1, found) != 1) {
            state.SkipWithError("the key was not found");
            break;
        }
        benchmark::DoNotOptimize(found.get());
    }
    watch.stop();
    record(state, "key/" + database.name, watch);
}

void rawKey(benchmark::State& state, const Database& database)
{
    RawLink link(database.connectString);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(link.dbc, &stmt);
    const std::string sql = "SELECT id, name, amount FROM benchitem WHERE id = ?";
    SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLINTEGER wanted = probedKey;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &wanted, 0, nullptr);
    SQLINTEGER id = 0;
    SQLINTEGER amount = 0;
    char name[21] = {};
    SQLLEN lengths[3] = {};
    SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &lengths[0]);
    SQLBindCol(stmt, 2, SQL_C_CHAR, name, sizeof name, &lengths[1]);
    SQLBindCol(stmt, 3, SQL_C_SLONG, &amount, 0, &lengths[2]);
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        const bool ok = SQL_SUCCEEDED(SQLExecute(stmt)) && SQL_SUCCEEDED(SQLFetch(stmt));
        SQLFreeStmt(stmt, SQL_CLOSE);
        if (!ok || id != probedKey) {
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
    DatabaseRun run("fill", benchItemDictionary);
    run.prepare(benchItemStatements);
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();

    for (const Database& database : databases) {
        benchmark::RegisterBenchmark(("fill/" + database.name).c_str(),
                                     [&database](benchmark::State& state) { fillContainer(state, database); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("rawfill/" + database.name).c_str(),
                                     [&database](benchmark::State& state) {
                                         plainBenchItemSelect(state, database, "rawfill/" + database.name);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("key/" + database.name).c_str(),
                                     [&database](benchmark::State& state) { keyFromPool(state, database); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("rawkey/" + database.name).c_str(),
                                     [&database](benchmark::State& state) { rawKey(state, database); })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const Database& database : databases) {
        const double filled = secondsPerIteration()["fill/" + database.name];
        const double rawFilled = secondsPerIteration()["rawfill/" + database.name];
        if (filled > 0 && rawFilled > 0)
            std::printf("%s: filling a container of %d rows takes %.1f times the plain SELECT\n",
                        database.name.c_str(), benchItemCount, filled / rawFilled);
        const double key = secondsPerIteration()["key/" + database.name];
        const double rawKeyed = secondsPerIteration()["rawkey/" + database.name];
        if (key > 0 && rawKeyed > 0)
            std::printf("%s: getByKey from the object pool takes %.3f times the plain key SELECT\n",
                        database.name.c_str(), key / rawKeyed);
    }

    return 0;
}
