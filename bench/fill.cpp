// Reading through containers and the object pool, beside plain ODBC, on
// SQLite and, when QYX_TEST_PG names a server, on PostgreSQL:
// - fill: a container of 10,000 and of 100,000 rows walked with firstObject
//   and nextObject to its end (every row a pooled business object, the
//   default limits of window and pools), beside one plain SELECT of the
//   same columns bound over rowsets of 32 rows (the cursor's block) and read
//   to its end;
// - key: getByKey of 10,000 and of 100,000 different keys, each answered
//   from the object pool (the objects are held, so that the pool keeps
//   them), beside the same keys read with a plain prepared SELECT (execute,
//   fetch, close);
// - walk: a read-only walk of 100,000 and of 1,000,000 rows through a
//   container, each in a process of its own, which reports its peak
//   resident size and the most objects its pool held.
// At the end every ratio is printed (from the fastest iteration of each),
// the growth of the time per row from 10,000 to 100,000, and the walks.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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
#include "objects/object_pool.h"
#include "objects/session.h"

namespace {

using namespace qyx::bench;

// Both counts need an entry in rowTables, because rowsOf ends the process for an unknown count.
// The report takes the first as the small size and the second as the large one.
constexpr int fillCounts[] = {10000, 100000};
// The report compares the peak sizes of exactly two walks, the smaller one first, so the number
// and the order of these counts matter.
constexpr int walkCounts[] = {100000, 1000000};
// runWalk builds the child's argument from this prefix and main recognises it by the same prefix;
// the number of rows follows directly, as in --walk=100000.
const char* const walkOption = "--walk=";
// The connect string reaches the child through the environment, so it needs no quoting in the
// shell command.
const char* const walkDatabase = "QYX_BENCH_WALK_DATABASE";

// One class and table per count of rows.
struct Rows {
    // Serves both as the lookup key of rowsOf and as the last id that the INSERT generates, so the
    // counts must differ from one another.
    int count;
    const char* className;
    const char* table;
};
constexpr Rows rowTables[] = {{10000, "BenchSmall", "benchsmall"},
                              {100000, "BenchItem", "benchitem"},
                              {1000000, "BenchWalk", "benchwalk"}};

// Finds the class and table made for a count. A count without an entry is a mistake in the
// constants above, so it aborts instead of returning a reference to nothing.
const Rows& rowsOf(int count)
{
    for (const Rows& rows : rowTables) {
        if (rows.count == count) return rows;
    }
    std::abort();
}

// The classes of the tables, alike but for their names.
std::string benchDictionary()
{
    // The parent and each walk process build this same text, so a class name taken from rowTables
    // is known in both.
    std::string text;
    for (const Rows& rows : rowTables) {
        text += std::string("QYX ") + rows.className + " {\n    TABLE " + rows.table +
                ";\n    NOCLASSID;\n    ATTR id { KEY; DOMAIN PDomInt32; }\n"
                "    ATTR name { DOMAIN PDomChar; len = 20; }\n    ATTR amount { DOMAIN PDomInt32; }\n}\n";
    }
    return text;
}

// Creates and fills one table per entry of rowTables. The ids run from 1 to count without a gap,
// which both key benchmarks rely on when they ask for each number in turn. The amounts repeat from
// 0 to 999: row 999 holds 999, row 1000 holds 0 and row 1001 holds 1.
std::vector<std::string> tableStatements(NFwScriptDialect dialect)
{
    std::vector<std::string> statements;
    for (const Rows& rows : rowTables) {
        const std::string table = rows.table;
        const std::string count = std::to_string(rows.count);
        statements.push_back("CREATE TABLE " + table +
                             " (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount INTEGER)");
        if (dialect == NFwScriptDialect::SQLite) {
            // The recursion starts at 1 and adds a row while i is below the count. With 10,000
            // rows, 9,999 still yields 10,000, and 10,000 yields nothing more, so the last id
            // equals the count, as with generate_series.
            statements.push_back("INSERT INTO " + table +
                                 " (id, name, amount) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < " + count + ") SELECT i, 'row ' || i, i % 1000 FROM n");
        } else {
            statements.push_back("INSERT INTO " + table + " (id, name, amount) SELECT i, 'row ' || i, i % 1000 FROM " +
                                 "generate_series(1, " + count + ") AS i");
        }
    }
    return statements;
}

// Makes the name under which a benchmark is registered and its best lap recorded, such as
// fill/SQLite/10000. The report looks the times up by the same name, so both sides must build it
// here.
std::string benchName(const char* what, const Database& database, int count)
{
    return std::string(what) + "/" + database.name + "/" + std::to_string(count);
}

// A connected session core, current while it lives.
class Core {
public:
    explicit Core(const std::string& connectString)
    {
        currentSession = &core;
        core.setLanguages({frameworkSeedLanguage});
        core.connect("000", "", "", "", "", "", connectString);
    }
    // currentSession points at the member core, and the destructor clears it. A copy that ended
    // first would clear it while the original was still in use.
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core()
    {
        // The containers are purged while the session is still alive and current; the member core
        // is destroyed after this body. The pointer is then cleared without a look at its value,
        // so two Core objects must not overlap in one process.
        core.getContainerPool().purge(NBwCPool::All);
        currentSession = nullptr;
    }
    // A container over every row of the class, in key order.
    SPtr<NBwCont> select(const char* className)
    {
        const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor(className);
        SPtr<NBaSelInfo> selection(new NBaSelInfo(desc, VxSelectAll, 1, 0));
        // The order makes the n-th object delivered the one with id n. keysFromPool depends on
        // this when it pairs objects with keys by position.
        selection->addOrderByText(std::string(className) + ".id ASC");
        SPtr<NBwCont> container;
        NBwCont::select(selection, container, 0, "", "", 0, -1);
        return container;
    }
    NBaSession core;
};

// Times the building of a container and the walk to its end. The Stopwatch lap, which the final
// report uses, covers select and the walk; the release of the container at the end of the loop
// body falls outside the lap but inside the time the benchmark library shows.
void fillContainer(benchmark::State& state, const Database& database, int count)
{
    Core session(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        // Both pools are emptied outside the timing, so that a lap cannot reuse what the one
        // before it left behind. The container and the object of that lap have already gone out of
        // scope, so this loop holds no reference to them here.
        session.core.getContainerPool().purge(NBwCPool::All);
        session.core.getObjectPool().purge(1);
        state.ResumeTiming();
        watch.start();
        const SPtr<NBwCont> container = session.select(rowsOf(count).className);
        int rows = 0;
        SPtr<NBwClass> object;
        // The loop takes 0 as an object delivered and 1 as the regular end; another value counts
        // as a failure. For 10,000 rows that is one firstObject and 10,000 nextObject calls, the
        // last of which answers 1.
        std::int32_t result = container->firstObject(object);
        for (; result == 0; result = container->nextObject(object)) ++rows;
        watch.stop();
        if (result != 1 || rows != count) {
            state.SkipWithError("the container did not deliver every row");
            break;
        }
    }
    recordBestLap(benchName("fill", database, count), watch);
}

// The counterpart of fillContainer: the same columns in the same order, without objects. The
// connection is opened before the loop and so is not part of a lap.
void plainFill(benchmark::State& state, const Database& database, int count)
{
    RawLink link(database.connectString);
    const std::string sql = std::string("SELECT id, name, amount FROM ") + rowsOf(count).table + " ORDER BY id";
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        long long sum = 0;
        const int rows = readBoundRowsets(link, sql, true, sum);
        watch.stop();
        // Using the sum keeps the compiler from dropping the work on the values that were read.
        benchmark::DoNotOptimize(sum);
        if (rows != count) {
            state.SkipWithError("the plain select did not read every row");
            break;
        }
    }
    recordBestLap(benchName("plain-fill", database, count), watch);
}

// Times lookups that the object pool can answer. The untimed part first loads the whole table and
// builds one key per row; the two vectors run in step, so that held[0] and keys[0] both belong to
// id 1. The laps then ask for the keys in that order.
void keysFromPool(benchmark::State& state, const Database& database, int count)
{
    Core session(database.connectString);
    const char* className = rowsOf(count).className;
    // Every object of the table, held so that the pool keeps it.
    std::vector<SPtr<NBwClass>> held;
    held.reserve(static_cast<std::size_t>(count));
    const SPtr<NBwCont> container = session.select(className);
    SPtr<NBwClass> object;
    for (std::int32_t result = container->firstObject(object); result == 0; result = container->nextObject(object))
        held.push_back(object);
    const SPtr<NBwClDesc> desc = session.core.getPool().getClassDescriptor(className);
    std::vector<SPtr<NBwKey>> keys;
    keys.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        keys.emplace_back(new NBwKey(desc));
        keys.back()->getValue(0)->setText(std::to_string(i));
    }
    // The timed loop indexes held up to count, so a short read must end here, before an element
    // past its end is touched.
    if (static_cast<int>(held.size()) != count) {
        state.SkipWithError("the objects could not be read");
        return;
    }
    // Taken after the objects are loaded, so that the difference at the end covers the lookups of
    // the laps alone.
    const std::uint32_t hits = session.core.getStatistic(VxTotalObjectPoolHits);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        bool found = true;
        for (int i = 0; i < count && found; ++i) {
            SPtr<NBwClass> result;
            // Comparing the pointers proves that the very object held above came back; a second
            // object with equal values would fail the test. The first miss ends the lap through
            // found.
            found = NBwClass::getByKey(session.core, keys[static_cast<std::size_t>(i)], 1, result) == 1 &&
                    result.get() == held[static_cast<std::size_t>(i)].get();
        }
        watch.stop();
        if (!found) {
            state.SkipWithError("a key was not answered from the pool");
            break;
        }
    }
    // Each lookup must have counted as one hit: three iterations over 10,000 keys have to raise
    // the statistic by exactly 30,000.
    if (session.core.getStatistic(VxTotalObjectPoolHits) - hits !=
        static_cast<std::uint32_t>(count) * static_cast<std::uint32_t>(state.iterations()))
        state.SkipWithError("not every key was a pool hit");
    recordBestLap(benchName("key", database, count), watch);
}

// The counterpart of keysFromPool: one statement, prepared once and executed for each id.
// Parameter and columns are bound to local variables before the loop, so those variables must
// outlive the last fetch.
void plainKeys(benchmark::State& state, const Database& database, int count)
{
    RawLink link(database.connectString);
    RawStatement select(link, std::string("SELECT id, name, amount FROM ") + rowsOf(count).table + " WHERE id = ?");
    SQLINTEGER wanted = 0;
    select.bindInteger(1, wanted);
    SQLINTEGER id = 0;
    SQLINTEGER amount = 0;
    // Room for the 20 characters of the column and the terminating zero.
    char name[21] = {};
    SQLLEN lengths[3] = {};
    SQLBindCol(select.stmt, 1, SQL_C_SLONG, &id, 0, &lengths[0]);
    SQLBindCol(select.stmt, 2, SQL_C_CHAR, name, sizeof name, &lengths[1]);
    SQLBindCol(select.stmt, 3, SQL_C_SLONG, &amount, 0, &lengths[2]);
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        bool ok = true;
        for (int i = 1; i <= count && ok; ++i) {
            // The bound parameter is read at execution, so assigning the variable is enough to ask
            // for the next key.
            wanted = i;
            ok = select.execute() && SQL_SUCCEEDED(SQLFetch(select.stmt)) && id == i;
            // The cursor must be closed before the statement can be executed again. SQL_CLOSE
            // leaves the column and parameter bindings in place, so they need not be repeated.
            SQLFreeStmt(select.stmt, SQL_CLOSE);
        }
        // One commit per lap, within the measured time, ends a transaction that the reads may have
        // left open.
        SQLTransact(link.env, link.dbc, SQL_COMMIT);
        watch.stop();
        if (!ok) {
            state.SkipWithError("a plain key read failed");
            break;
        }
    }
    recordBestLap(benchName("plain-key", database, count), watch);
}

// ---- The walks, each in a process of its own --------------------------------------------

// The walk of the child process: every row of the table through one
// container; prints what the parent reads.
int walkRows(int count)
{
    // The variable is set by runWalk; a process started by hand with the walk option but without
    // it stops here with status 1.
    const char* connectString = std::getenv(walkDatabase);
    if (connectString == nullptr) return 1;
    const std::string dictionary = benchDictionary();
    // The tables are not prepared here: the child reads those the parent has already filled.
    DatabaseRun run("fill-walk", dictionary.c_str());
    if (!run.isReady()) return 1;
    Stopwatch watch;
    int rows = 0;
    std::int32_t mostPooled = 0;
    std::int32_t highWaterMark = 0;
    {
        Core session(connectString);
        NBwOPool& pool = session.core.getObjectPool();
        highWaterMark = pool.getHighWaterMark();
        watch.start();
        const SPtr<NBwCont> container = session.select(rowsOf(count).className);
        SPtr<NBwClass> object;
        std::int32_t result = container->firstObject(object);
        for (; result == 0; result = container->nextObject(object)) {
            ++rows;
            // The pool is sampled after each delivered object, so a higher count reached and left
            // within one nextObject call does not show.
            mostPooled = std::max(mostPooled, pool.getObjectCount());
        }
        watch.stop();
        // A walk that did not end regularly reports its rows as a negative number. One that broke
        // off after 500 rows prints -500, which runWalk rejects because it differs from the count
        // asked for.
        if (result != 1) rows = -rows;
    }
    // runWalk reads these five values by position, so the order and the types must change in both
    // places together.
    std::printf("%d %d %d %ld %.6f\n", rows, mostPooled, highWaterMark, peakResidentKilobytes(), watch.seconds());
    return 0;
}

// What one walk process printed, field by field in the order of its output line.
struct WalkReport {
    int rows = 0;
    int mostPooled = 0;
    int highWaterMark = 0;
    // The peak of the whole child process, which includes loading the dictionary and connecting as
    // well as the walk.
    long peakKilobytes = 0;
    double seconds = 0;
};

// Starts this same program again with the walk option and reads its one line of results. A process
// of its own is needed because a peak resident size does not fall again: here the benchmarks run
// before would hide the cost of the walk.
bool runWalk(const Database& database, int count, WalkReport& report)
{
    ::setenv(walkDatabase, database.connectString.c_str(), 1);
    // The shell of popen would take /proc/self/exe for its own program.
    std::string program(4096, '\0');
    // readlink writes no terminating zero and answers the length, so the string is cut to that
    // length afterwards.
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size() - 1);
    if (length <= 0) return false;
    program.resize(static_cast<std::size_t>(length));
    const std::string command = "'" + program + "' " + walkOption + std::to_string(count);
    FILE* child = ::popen(command.c_str(), "r");
    if (child == nullptr) return false;
    const int read = std::fscanf(child, "%d %d %d %ld %lf", &report.rows, &report.mostPooled, &report.highWaterMark,
                                 &report.peakKilobytes, &report.seconds);
    // pclose waits for the child and answers its status. The report counts if all five values were
    // read, the child ended with 0 and the rows match.
    const int status = ::pclose(child);
    return read == 5 && status == 0 && report.rows == count;
}

}  // namespace

int main(int argc, char** argv)
{
    // The walk option is handled before anything else, so that the child neither runs the
    // benchmarks nor creates the tables anew.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], walkOption, std::strlen(walkOption)) == 0)
            return walkRows(std::atoi(argv[i] + std::strlen(walkOption)));
    }
    benchmark::Initialize(&argc, argv);
    const std::string dictionary = benchDictionary();
    DatabaseRun run("fill", dictionary.c_str());
    run.prepare(tableStatements);
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();

    for (const Database& database : databases) {
        for (int count : fillCounts) {
            // A fixed number instead of the library's own choice: the report takes the fastest of
            // these three laps.
            const int iterations = 3;
            const auto add = [&](const char* what, void (*function)(benchmark::State&, const Database&, int)) {
                // The benchmark runs after these loops have ended, so count and function are
                // captured by value. The reference to database stays valid because it names an
                // element of the vector that run holds until main returns.
                benchmark::RegisterBenchmark(benchName(what, database, count).c_str(),
                                             [&database, count, function](benchmark::State& state) {
                                                 function(state, database, count);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations);
            };
            add("fill", fillContainer);
            add("plain-fill", plainFill);
            add("key", keysFromPool);
            add("plain-key", plainKeys);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("Times are the fastest iteration of each.\n");
    const int small = fillCounts[0];
    const int large = fillCounts[1];
    for (const Database& database : databases) {
        const char* name = database.name.c_str();
        for (int count : fillCounts) {
            const double filled = recorded(benchName("fill", database, count));
            const double plainFilled = recorded(benchName("plain-fill", database, count));
            // The line is left out unless both times are positive, so the ratio does not divide by
            // zero. With 0.050 s against 0.020 s it prints 50.0 ms, 20.0 ms and a ratio of 2.50.
            if (filled > 0 && plainFilled > 0)
                std::printf("%s: filling and walking a container of %d rows: %.1f ms, plain block fetch %.1f ms, "
                            "ratio %.2f\n",
                            name, count, filled * 1e3, plainFilled * 1e3, filled / plainFilled);
            const double keys = recorded(benchName("key", database, count));
            const double plainKeyed = recorded(benchName("plain-key", database, count));
            // The ratio is turned round here, plain time over pool time: 0.400 s against 0.002 s
            // reads as 200 times faster.
            if (keys > 0 && plainKeyed > 0)
                std::printf("%s: getByKey of %d pooled keys: %.2f ms, plain key SELECT %.1f ms: the pool is %.0f times "
                            "faster\n",
                            name, count, keys * 1e3, plainKeyed * 1e3, plainKeyed / keys);
        }
        // Compares the time per row at the two sizes; 1.00 means that the cost grows linearly.
        // 10,000 rows in 0.02 s are 2 µs each and 100,000 rows in 0.3 s are 3 µs each, which gives
        // 1.50. Without a time for the small size it answers 0.
        const auto growth = [&](const char* what) {
            const double atSmall = recorded(benchName(what, database, small)) / small;
            const double atLarge = recorded(benchName(what, database, large)) / large;
            return atSmall > 0 ? atLarge / atSmall : 0.0;
        };
        std::printf("%s: growth of the time per row from %d to %d: fill %.2f (plain %.2f), getByKey %.2f (plain %.2f)\n",
                    name, small, large, growth("fill"), growth("plain-fill"), growth("key"), growth("plain-key"));
        std::vector<WalkReport> walks;
        for (int count : walkCounts) {
            WalkReport report;
            if (!runWalk(database, count, report)) {
                std::printf("%s: the walk of %d rows failed\n", name, count);
                continue;
            }
            std::printf("%s: read-only walk of %d rows: %.0f ms, peak resident size %ld kB, at most %d pooled objects "
                        "(high-water mark %d)\n",
                        name, count, report.seconds * 1e3, report.peakKilobytes, report.mostPooled,
                        report.highWaterMark);
            walks.push_back(report);
        }
        // A failed walk adds no entry, so two entries mean that both succeeded and stand in the
        // order of walkCounts. A ratio near 1 shows that ten times the rows need hardly more
        // memory.
        if (walks.size() == 2 && walks[0].peakKilobytes > 0)
            std::printf("%s: peak resident size of the walk of %d rows / of %d rows: %.2f\n", name, walkCounts[1],
                        walkCounts[0], static_cast<double>(walks[1].peakKilobytes) / walks[0].peakKilobytes);
    }
    return 0;
}
