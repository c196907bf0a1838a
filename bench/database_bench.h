// What the database benchmarks share: a plain ODBC link for the peer side,
// the databases of a run (a fresh SQLite file, and a fresh PostgreSQL
// database when QYX_TEST_PG names a server), each with the framework tables
// and the benchmark's own, the dictionaries, and the measured seconds per
// iteration by benchmark name.
#pragma once

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "objects/framework_script.h"

namespace qyx::bench {

// A plain ODBC connection, autocommit off unless asked for.
class RawLink {
public:
    explicit RawLink(const std::string& connectString, bool autocommit = false);
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;
    ~RawLink();
    // Runs the statement and commits; false on failure.
    bool exec(const std::string& sql);

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = false;
};

// One database of the run.
struct Database {
    std::string name;
    std::string connectString;
    std::string serverDatabase;  // PostgreSQL: dropped at the end
    std::string server;
};

// The measured parts of a benchmark: each start/stop pair is a lap.
class Stopwatch {
public:
    void start() { begun = std::chrono::steady_clock::now(); }
    void stop()
    {
        const auto lap = std::chrono::steady_clock::now() - begun;
        total += lap;
        if (laps++ == 0 || lap < best) best = lap;
    }
    double seconds() const { return std::chrono::duration<double>(total).count(); }
    // The fastest lap: the machine's other work only ever adds time.
    double bestLap() const { return std::chrono::duration<double>(best).count(); }
    int getLaps() const noexcept { return laps; }

private:
    std::chrono::steady_clock::time_point begun;
    std::chrono::steady_clock::duration total{};
    std::chrono::steady_clock::duration best{};
    int laps = 0;
};

// The class of 100,000 rows the reading benchmarks share: BenchItem with
// the key id 1 to 100,000, the name "row <id>" and the amount id % 1000.
extern const char* const benchItemDictionary;
inline constexpr int benchItemCount = 100000;
// Its table and rows, for the dialect.
std::vector<std::string> benchItemStatements(NFwScriptDialect dialect);

// Reads a SELECT of BenchItem's id and name (and its amount with the
// flag) to its end through a forward-only cursor, the columns bound over
// rowsets of 32, and commits: the rows read, or -1 when a step failed. The
// checksum sums what was read, so that no read is left out.
int readBoundRowsets(RawLink& link, const std::string& sql, bool withAmount, long long& checksum);

// The seconds of the measured parts, by benchmark name: per iteration, or
// the fastest lap.
std::map<std::string, double>& secondsPerIteration();
void record(benchmark::State& state, const std::string& name, const Stopwatch& watch);
void recordBestLap(const std::string& name, const Stopwatch& watch);
// The recorded seconds of the name; 0 when it did not run.
double recorded(const std::string& name);

// A statement prepared on a plain link, its parameters bound to the
// integers and the text of the object (ids, amounts and names of the
// benchmark tables).
class RawStatement {
public:
    RawStatement(RawLink& link, const std::string& sql);
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;
    ~RawStatement();
    // Binds parameter n (1-based) to the integer or the text buffer.
    void bindInteger(SQLUSMALLINT n, SQLINTEGER& value);
    void bindText(SQLUSMALLINT n, char* buffer, SQLLEN size);
    bool execute();

    SQLHSTMT stmt = SQL_NULL_HSTMT;

private:
    std::vector<SQLLEN> lengths = std::vector<SQLLEN>(8, SQL_NTS);
};

// One measured side of a benchmark program, registered for every database
// under its name, "/" and the database's name.
struct Measured {
    std::string name;
    std::function<void(benchmark::State&, const Database&)> measure;
    benchmark::TimeUnit unit = benchmark::kMillisecond;
    int iterations = 0;  // 0: as many as the library chooses
};
void registerPerDatabase(const std::vector<Database>& databases, const std::vector<Measured>& measured);
// Runs the registered benchmarks and ends the library's run.
void runRegistered();
// The recorded seconds of "ours/<database>" over those of "peer/<database>";
// 0 when either did not run.
double ratioOf(const std::string& ours, const std::string& peer, const Database& database);

// The peak resident size of this process, in kilobytes.
long peakResidentKilobytes();

// The dictionaries and databases of one benchmark program, released in its
// destructor (server databases dropped, the work folder removed).
class DatabaseRun {
public:
    // Loads the built-in dictionaries and the benchmark's own; the work
    // folder (also the registry folder) is named after the program.
    DatabaseRun(const std::string& program, const char* dictionary);
    DatabaseRun(const DatabaseRun&) = delete;
    DatabaseRun& operator=(const DatabaseRun&) = delete;
    ~DatabaseRun();

    // Makes the databases: the framework tables, then the statements the
    // function gives for the dialect. Databases that fail are left out.
    void prepare(const std::function<std::vector<std::string>(NFwScriptDialect)>& statementsOf);

    bool isReady() const noexcept { return ready; }
    // The work folder, removed at the end.
    const std::filesystem::path& getFolder() const noexcept { return folder; }
    const std::vector<Database>& getDatabases() const noexcept { return databases; }

private:
    static bool runScript(RawLink& link, const std::string& script);
    bool prepareOne(Database& database, NFwScriptDialect dialect,
                    const std::function<std::vector<std::string>(NFwScriptDialect)>& statementsOf);

    std::string program;
    std::filesystem::path folder;
    std::vector<Database> databases;
    bool ready = false;
};

// The peer of the reading benchmarks: one plain SELECT of the table's
// columns, forward-only, bound over rowsets of 32 and read to its end; the
// seconds per iteration recorded under the name.
void plainBenchItemSelect(benchmark::State& state, const Database& database, const std::string& name);
// That peer as the measured side "raw", three iterations.
Measured plainBenchItemSide();

}  // namespace qyx::bench
