// The confirm of one master of 1,000, 10,000 and 100,000 objects, beside the
// same rows written with one prepared statement and bound parameters in one
// transaction, on SQLite and, when QYX_TEST_PG names a server, on
// PostgreSQL:
// - new objects, on a table whose primary key guarantees the key (the
//   confirm leaves the key check to the database: one INSERT per object),
//   and on a table without a unique index (each key counted before its
//   INSERT), both beside plain INSERTs;
// - the same count of stored objects changed (the confirm reads each row
//   again for the optimistic check before its UPDATE), beside plain
//   UPDATEs by key;
// - the same count of stored objects deleted (the latest row read again,
//   the delete rules asked), beside plain DELETEs by key.
// Only the confirm and the plain statements with their commit are timed;
// storing the rows and making, reading and changing the objects is not.
// At the end every ratio is printed (from the fastest iteration of each),
// and the growth of each: the time per object at 100,000 divided by the
// time per object at the smaller count.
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
#include "metadata/sel_info.h"
#include "objects/confirm.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

using namespace qyx::bench;

constexpr int counts[] = {1000, 10000, 100000};
constexpr int largest = 100000;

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

// What is confirmed: new objects (on the indexed or the counted table),
// changed stored objects, deleted stored objects.
enum class Work { insert, insertCounted, update, remove };

const char* nameOf(Work work)
{
    switch (work) {
    case Work::insert: return "insert";
    case Work::insertCounted: return "insert-counted";
    case Work::update: return "update";
    case Work::remove: return "delete";
    }
    return "?";
}

bool isInsert(Work work) { return work == Work::insert || work == Work::insertCounted; }

const char* tableOf(Work work) { return work == Work::insertCounted ? "benchcounted" : "benchrow"; }

std::string benchName(const std::string& what, const Database& database, int count)
{
    return what + "/" + database.name + "/" + std::to_string(count);
}

// The plain statements a work is compared with: the counted inserts with
// the same plain inserts as the others.
std::string plainName(Work work)
{
    return std::string("plain-") + nameOf(work == Work::insertCounted ? Work::insert : work);
}

// The values of row i as the plain statements and the objects write them.
struct RowValues {
    explicit RowValues(int i, bool changed = false)
        : id(i + 1), amount(i % 1000 + (changed ? 1 : 0)), name((changed ? "changed " : "row ") + std::to_string(i))
    {
    }
    SQLINTEGER id;
    SQLINTEGER amount;
    std::string name;
};

// Empties the table and stores rows 0 to count - 1 in it with plain
// inserts; false on failure.
bool storeRows(RawLink& link, const char* table, int count)
{
    if (!link.exec(std::string("DELETE FROM ") + table)) return false;
    RawStatement insert(link, std::string("INSERT INTO ") + table + " (id, name, amount) VALUES (?, ?, ?)");
    SQLINTEGER id = 0;
    SQLINTEGER amount = 0;
    char name[21] = {};
    insert.bindInteger(1, id);
    insert.bindText(2, name, sizeof name);
    insert.bindInteger(3, amount);
    for (int i = 0; i < count; ++i) {
        const RowValues row(i);
        id = row.id;
        amount = row.amount;
        std::snprintf(name, sizeof name, "%s", row.name.c_str());
        if (!insert.execute()) return false;
    }
    return SQL_SUCCEEDED(SQLTransact(link.env, link.dbc, SQL_COMMIT));
}

// The stored objects of the table in key order, read through a container,
// each filed under the current master and changed or deleted.
bool fileStoredObjects(const SPtr<NBwClDesc>& desc, Work work, int count, std::vector<SPtr<NBwClass>>& objects)
{
    SPtr<NBaSelInfo> selection(new NBaSelInfo(desc, VxSelectAll, 1, 0));
    selection->addOrderByText(desc->getName() + ".id ASC");
    SPtr<NBwCont> container;
    NBwCont::select(selection, container, 0, "", "", 0, -1);
    SPtr<NBwClass> object;
    std::int32_t result = container->firstObject(object);
    for (int i = 0; result == 0; result = container->nextObject(object), ++i) {
        object->setMaster();
        if (work == Work::update) {
            const RowValues row(i, true);
            object->setAttribute(1, row.name);
            object->setAttribute(2, std::to_string(row.amount));
        } else {
            object->deleteObject();
        }
        objects.push_back(object);
    }
    return result == 1 && static_cast<int>(objects.size()) == count;
}

void fileNewObjects(NBaSession& core, const char* className, int count, std::vector<SPtr<NBwClass>>& objects)
{
    for (int i = 0; i < count; ++i) {
        const RowValues row(i);
        SPtr<NBwClass> object;
        NBwClass::create(core, className, object, 0);
        object->setAttribute(0, std::to_string(row.id));
        object->setAttribute(1, row.name);
        object->setAttribute(2, std::to_string(row.amount));
        object->setData(object->getClassData());
        NBwClass::insertInPool(core, object, nullptr);
        objects.push_back(object);
    }
}

// A connected session core with master 1 current, current while it lives.
class Core {
public:
    explicit Core(const Database& database)
    {
        currentSession = &core;
        core.setLanguages({frameworkSeedLanguage});
        core.connect("000", "", "", "", "", "", database.connectString);
        core.startBwSession(1, 1);
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core()
    {
        core.getContainerPool().purge(NBwCPool::All);
        currentSession = nullptr;
    }
    NBaSession core;
};

void confirmObjects(benchmark::State& state, const Database& database, Work work, int count)
{
    const char* className = work == Work::insertCounted ? "BenchCounted" : "BenchRow";
    RawLink link(database.connectString);
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        // The rows are stored before the session connects, so that its
        // first read sees them.
        bool ready = isInsert(work) ? link.exec(std::string("DELETE FROM ") + tableOf(work))
                                    : storeRows(link, tableOf(work), count);
        auto session = std::make_unique<Core>(database);
        NBaSession& core = session->core;
        std::vector<SPtr<NBwClass>> objects;
        objects.reserve(static_cast<std::size_t>(count));
        if (isInsert(work))
            fileNewObjects(core, className, count, objects);
        else
            ready = ready && fileStoredObjects(core.getPool().getClassDescriptor(className), work, count, objects);
        if (!ready) {
            state.SkipWithError("the objects could not be made");
            break;
        }
        state.ResumeTiming();
        watch.start();
        const std::uint32_t code = confirm(core, 1);
        watch.stop();
        state.PauseTiming();
        objects.clear();
        session.reset();
        state.ResumeTiming();
        if (code != 0) {
            state.SkipWithError("the confirm failed");
            break;
        }
    }
    recordBestLap(benchName(nameOf(work), database, count), watch);
}

void plainStatements(benchmark::State& state, const Database& database, Work work, int count)
{
    RawLink link(database.connectString);
    const std::string sql = work == Work::update   ? "UPDATE benchrow SET name = ?, amount = ? WHERE id = ?"
                            : work == Work::remove ? "DELETE FROM benchrow WHERE id = ?"
                                                   : "INSERT INTO benchrow (id, name, amount) VALUES (?, ?, ?)";
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = isInsert(work) ? link.exec("DELETE FROM benchrow") : storeRows(link, "benchrow", count);
        if (!ready) {
            state.SkipWithError("the rows could not be stored");
            break;
        }
        state.ResumeTiming();
        watch.start();
        RawStatement statement(link, sql);
        SQLINTEGER id = 0;
        SQLINTEGER amount = 0;
        char name[21] = {};
        if (work == Work::update) {
            statement.bindText(1, name, sizeof name);
            statement.bindInteger(2, amount);
            statement.bindInteger(3, id);
        } else if (work == Work::remove) {
            statement.bindInteger(1, id);
        } else {
            statement.bindInteger(1, id);
            statement.bindText(2, name, sizeof name);
            statement.bindInteger(3, amount);
        }
        bool failed = false;
        for (int i = 0; i < count && !failed; ++i) {
            const RowValues row(i, work == Work::update);
            id = row.id;
            amount = row.amount;
            std::snprintf(name, sizeof name, "%s", row.name.c_str());
            failed = !statement.execute();
        }
        failed = !SQL_SUCCEEDED(SQLTransact(link.env, link.dbc, SQL_COMMIT)) || failed;
        watch.stop();
        if (failed) {
            state.SkipWithError("a plain statement failed");
            break;
        }
    }
    recordBestLap(benchName(plainName(work), database, count), watch);
}

void report(const Database& database, Work work)
{
    const std::string what = nameOf(work);
    const std::string plain = plainName(work);
    for (int count : counts) {
        const double confirmed = recorded(benchName(what, database, count));
        const double raw = recorded(benchName(plain, database, count));
        if (confirmed > 0 && raw > 0)
            std::printf("%s: %s of %d objects: confirm %.1f ms, plain %.1f ms, ratio %.2f\n", database.name.c_str(),
                        what.c_str(), count, confirmed * 1e3, raw * 1e3, confirmed / raw);
    }
    const double atLargest = recorded(benchName(what, database, largest)) / largest;
    const double plainAtLargest = recorded(benchName(plain, database, largest)) / largest;
    for (int count : counts) {
        if (count == largest) continue;
        const double perObject = recorded(benchName(what, database, count)) / count;
        const double plainPerObject = recorded(benchName(plain, database, count)) / count;
        if (atLargest > 0 && perObject > 0 && plainPerObject > 0)
            std::printf("%s: %s growth of the time per object from %d to %d: confirm %.2f, plain %.2f\n",
                        database.name.c_str(), what.c_str(), count, largest, atLargest / perObject,
                        plainAtLargest / plainPerObject);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    DatabaseRun run("confirm", benchDictionary);
    run.prepare([](NFwScriptDialect) { return std::vector<std::string>{benchTable, countedTable, countedIndex}; });
    if (!run.isReady()) return 1;
    const std::vector<Database>& databases = run.getDatabases();

    const Work works[] = {Work::insert, Work::insertCounted, Work::update, Work::remove};
    for (const Database& database : databases) {
        for (int count : counts) {
            const int iterations = count == largest ? 2 : 3;
            for (Work work : works) {
                benchmark::RegisterBenchmark(benchName(nameOf(work), database, count).c_str(),
                                             [&database, work, count](benchmark::State& state) {
                                                 confirmObjects(state, database, work, count);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations);
                if (work == Work::insertCounted) continue;
                benchmark::RegisterBenchmark(benchName(plainName(work), database, count).c_str(),
                                             [&database, work, count](benchmark::State& state) {
                                                 plainStatements(state, database, work, count);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("Times are the fastest iteration of each.\n");
    for (const Database& database : databases) {
        for (Work work : works) report(database, work);
    }
    return 0;
}
