// Orders confirmed at the same time by several processes on one database:
// each process confirms orders of three lines, the order's key taken from
// fillWithNextFreeKey, one confirm per order, on SQLite and, when
// QYX_TEST_PG names a server, on PostgreSQL. Beside it the same orders
// written by plain ODBC: the greatest key read and one added, the order and
// its lines inserted in one transaction, repeated after a conflict (on
// SQLite in an immediate transaction, autocommit otherwise on). It prints
// orders per second for 1 and 8 processes and checks that every order was
// stored once with its three lines.
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "database_bench.h"
#include "foundation/current_session.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

using namespace qyx::bench;

// Must stay at or below 1000, or the notes of neighbouring processes would overlap (see noteOf).
constexpr int ordersPerProcess = 100;
constexpr int linesPerOrder = 3;
// Given to the framework session as its retry count and used as the limit of the plain loop, which
// makes one first attempt and up to 1000 repeats.
constexpr std::int16_t retryCount = 1000;

const char* const loadDictionary = R"(
QYX LoadOrder {
    TABLE loadorder;
    NOCLASSID;
    ATTR orderno { KEY; DOMAIN PDomInt32; }
    ATTR note { DOMAIN PDomChar; len = 20; }
}
QYX LoadLine {
    TABLE loadline;
    NOCLASSID;
    ATTR orderno { KEY; DOMAIN PDomInt32; }
    ATTR lineno { KEY; DOMAIN PDomInt32; }
    ATTR qty { DOMAIN PDomInt32; }
    REF order { QYX LoadOrder; SIMPLE; REFMUST; FROM orderno TO orderno; }
}
)";
// The primary key is what makes two writers with the same new number collide, so that one of them
// has to try again.
const char* const orderTable = "CREATE TABLE loadorder (orderno INTEGER NOT NULL PRIMARY KEY, note VARCHAR(20))";
// The key over both columns refuses a second line with the same number in one order.
const char* const lineTable = "CREATE TABLE loadline (orderno INTEGER NOT NULL, lineno INTEGER NOT NULL, "
                              "qty INTEGER, PRIMARY KEY (orderno, lineno))";

// A text unique to each order of a run, by which storedOnce recognises it whatever key it was
// given: order 5 of process 7 is 7005, and process 1 starts at 1000.
std::string noteOf(int process, int order) { return std::to_string(process * 1000 + order); }

bool setValue(NBwClass& object, const char* name, const std::string& value)
{
    return object.setAttribute(object.getClassDesc()->getAttrIndex(name), value) == 0;
}

// One process of the framework: 0 when every order was confirmed.
int frameworkWriter(const Database& database, int process, int startFd)
{
    // The session is created in the forked child, so no connection is shared between processes.
    // The value returned becomes the exit status: 2 for a failed connect, 3 for a refused
    // attribute, 4 for no free key and 5 for a refused confirm.
    NBaSession core;
    currentSession = &core;
    core.setLanguages({frameworkSeedLanguage});
    try {
        core.connect("000", "", "", "", "", "", database.connectString);
    } catch (const NBaException& e) {
        std::fprintf(stderr, "process %d: connect raised %u\n", process, e.statusCode);
        return 2;
    }
    core.startBwSession(1, 1);
    core.serializationRetryCount = retryCount;
    char c;
    // Waits for the common start. Nothing is ever written to the pipe: read blocks until the
    // parent closes the last writing end and then answers 0.
    while (::read(startFd, &c, 1) > 0) {
    }
    for (int order = 0; order < ordersPerProcess; ++order) {
        SPtr<NBwClass> head;
        NBwClass::create(core, "LoadOrder", head, 0);
        if (!setValue(*head, "note", noteOf(process, order))) return 3;
        head->setData(head->getClassData());
        if (head->fillWithNextFreeKey() != 1) return 4;
        NBwClass::insertInPool(core, head, nullptr);
        // Read after fillWithNextFreeKey, because the lines must carry the key the order has just
        // received.
        const std::string orderno = head->getClassData()->getValue(0)->textValue();
        for (int line = 1; line <= linesPerOrder; ++line) {
            SPtr<NBwClass> item;
            NBwClass::create(core, "LoadLine", item, 0);
            if (!setValue(*item, "orderno", orderno) || !setValue(*item, "lineno", std::to_string(line)) ||
                !setValue(*item, "qty", std::to_string(line)))
                return 3;
            item->setData(item->getClassData());
            NBwClass::insertInPool(core, item, nullptr);
        }
        // confirm is handed the session and no objects, so the order and its three lines must have
        // been put in the pool before this call.
        const std::uint32_t code = confirm(core, 1);
        if (code != 0) {
            // The highest bit is masked out for the message, so 0x80000005 is shown as 5.
            std::fprintf(stderr, "process %d: order %d refused with %u\n", process, order, code & 0x7FFFFFFFu);
            return 5;
        }
        // The confirmed objects leave the pool, as an application drops them.
        core.getObjectPool().purge(1);
    }
    return 0;
}

// Plain ODBC.
bool run(SQLHDBC dbc, const std::string& sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(dbc, &stmt);
    // The result is kept before the handle is dropped, so the answer tells of the SQL statement
    // and not of the clean-up.
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    return SQL_SUCCEEDED(rc);
}

// Answers the greatest order number plus one; the key has a meaning only when the result is true.
// Nothing is reserved by this, so the caller has to cope with another process that reads the same
// number.
bool nextKey(SQLHDBC dbc, long& key)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(dbc, &stmt);
    const char* sql = "SELECT MAX(orderno) FROM loadorder";
    bool ok = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS)) &&
              SQL_SUCCEEDED(SQLFetch(stmt));
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    ok = ok && SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator));
    SQLFreeStmt(stmt, SQL_DROP);
    // MAX over an empty table yields one row holding NULL, which counts as 0, so the first key is
    // 1; after 41 it is 42.
    key = (indicator == SQL_NULL_DATA ? 0 : value) + 1;
    return ok;
}

int plainWriter(const Database& database, int process, int startFd)
{
    const bool sqlite = database.name == "SQLite";
    // On SQLite the transaction is opened and closed by SQL text, so the link is opened in the
    // mode that leaves autocommit on. Elsewhere SQLTransact ends it.
    RawLink link(sqlite ? database.connectString + ";Timeout=5000" : database.connectString, sqlite);
    if (!link.ok) return 2;
    char c;
    while (::read(startFd, &c, 1) > 0) {
    }
    for (int order = 0; order < ordersPerProcess; ++order) {
        bool stored = false;
        for (int attempt = 0; attempt <= retryCount && !stored; ++attempt) {
            long key = 0;
            // BEGIN IMMEDIATE takes SQLite's write lock before the key is read, so no other
            // process can insert between the read and the commit. On PostgreSQL two processes may
            // both read 41 and try 42; the primary key refuses one of them, which rolls back,
            // reads again and takes 43.
            bool ok = (!sqlite || run(link.dbc, "BEGIN IMMEDIATE")) && nextKey(link.dbc, key) &&
                      run(link.dbc, "INSERT INTO loadorder (orderno, note) VALUES (" + std::to_string(key) + ", '" +
                                        noteOf(process, order) + "')");
            for (int line = 1; ok && line <= linesPerOrder; ++line)
                ok = run(link.dbc, "INSERT INTO loadline (orderno, lineno, qty) VALUES (" + std::to_string(key) +
                                       ", " + std::to_string(line) + ", " + std::to_string(line) + ")");
            if (sqlite) {
                stored = ok && run(link.dbc, "COMMIT");
                // The result is ignored, since a failed BEGIN leaves no transaction to roll back.
                if (!stored) run(link.dbc, "ROLLBACK");
            } else {
                stored = ok && SQL_SUCCEEDED(SQLTransact(link.env, link.dbc, SQL_COMMIT));
                if (!stored) SQLTransact(link.env, link.dbc, SQL_ROLLBACK);
            }
        }
        if (!stored) return 5;
    }
    return 0;
}

// Forks the processes, lets them go at once and answers the seconds until
// the last one ended (negative when one failed).
template <class Writer>
double runProcesses(int processes, Writer&& writer)
{
    // The pipe is the starting gate. Each child closes its copy of the writing end; otherwise its
    // own read would never see the end of the pipe.
    int start[2];
    if (::pipe(start) != 0) return -1;
    std::vector<pid_t> children;
    for (int process = 0; process < processes; ++process) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(start[1]);
            // _Exit skips the parent's destructors and exit handlers, which the child inherited
            // with its memory, and does not print buffered output a second time.
            std::_Exit(writer(process, start[0]));
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    // Every process connects before the start.
    ::usleep(500 * 1000);
    // The clock starts just before the gate opens, so forking and the wait for the connections are
    // not counted.
    const auto begun = std::chrono::steady_clock::now();
    ::close(start[1]);
    bool failed = false;
    for (const pid_t pid : children) {
        int status = 0;
        // failed stands last so that waitpid is called for each child even after one has failed.
        // Put first, it would cut the evaluation short and leave the others running into the next
        // measurement.
        failed = ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || failed;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    return failed ? -1 : seconds;
}

// Answers the first column as text. A failed query gives an empty string, which equals no expected
// number and so counts as a failed check.
std::string countOf(RawLink& link, const std::string& sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocStmt(link.dbc, &stmt);
    char value[64] = {};
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(stmt)))
        SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
    SQLFreeStmt(stmt, SQL_DROP);
    SQLTransact(link.env, link.dbc, SQL_ROLLBACK);
    return value;
}

// Whether every order of the run is stored once, each with its lines.
bool storedOnce(const Database& database, int processes)
{
    RawLink link(database.connectString);
    const int orders = processes * ordersPerProcess;
    // With 8 processes, 800 different notes among 800 orders mean that each order is there exactly
    // once. The last query counts the orders whose number of lines is not three and must find
    // none.
    return countOf(link, "SELECT COUNT(DISTINCT note) FROM loadorder") == std::to_string(orders) &&
           countOf(link, "SELECT COUNT(*) FROM loadorder") == std::to_string(orders) &&
           countOf(link, "SELECT COUNT(*) FROM loadorder o WHERE (SELECT COUNT(*) FROM loadline l "
                         "WHERE l.orderno = o.orderno) <> " +
                             std::to_string(linesPerOrder)) == "0";
}

// Empties the tables before each measurement, so that both sides start without orders and
// storedOnce counts one run alone.
void clear(const Database& database)
{
    RawLink link(database.connectString);
    link.exec("DELETE FROM loadline");
    link.exec("DELETE FROM loadorder");
    link.exec("DELETE FROM \"fwsession\"");
}

}  // namespace

int main()
{
    DatabaseRun run("load", loadDictionary);
    run.prepare([](NFwScriptDialect) { return std::vector<std::string>{orderTable, lineTable}; });
    if (!run.isReady()) return 1;

    std::printf("%d orders of %d lines per process, one confirm (transaction) per order\n", ordersPerProcess,
                linesPerOrder);
    std::printf("%-11s %9s %16s %16s\n", "database", "processes", "qyx orders/s", "plain orders/s");
    int result = 0;
    for (const Database& database : run.getDatabases()) {
        for (const int processes : {1, 8}) {
            double rates[2] = {0, 0};
            for (int side = 0; side < 2; ++side) {
                clear(database);
                // The lambda runs in the forked child, which has its own copy of the variables
                // captured by reference.
                const double seconds = runProcesses(processes, [&](int process, int startFd) {
                    return side == 0 ? frameworkWriter(database, process, startFd)
                                     : plainWriter(database, process, startFd);
                });
                if (seconds <= 0 || !storedOnce(database, processes)) {
                    std::fprintf(stderr, "%s, %d processes, %s: not every order was stored once\n",
                                 database.name.c_str(), processes, side == 0 ? "qyx" : "plain ODBC");
                    result = 1;
                    // The rate stays 0 and the row is still printed with 0.0 for this side; the
                    // program goes on and ends with status 1.
                    continue;
                }
                // Orders count, not lines: 8 processes that need 4 s for their 800 orders give
                // 200.0.
                rates[side] = processes * ordersPerProcess / seconds;
            }
            std::printf("%-11s %9d %16.1f %16.1f\n", database.name.c_str(), processes, rates[0], rates[1]);
        }
    }
    return result;
}
