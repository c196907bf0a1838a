/*
 * Gives the ODBC tests their surroundings: temporary folders, environment variables, registry
 * settings with a trace file, a session double, and a database to work on. TestDatabase prepares
 * an SQLite file or creates a PostgreSQL database of its own, and the later statements each run
 * over a short-lived RawConnection. Those connections commit by themselves, so their work is
 * visible to the connection under test and independent of its transactions. What the constructors
 * set up, the destructors undo, so the order in which a test declares these objects matters.
 */
#include "odbc_support.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "foundation/exception.h"
#include "foundation/layer_setting.h"
#include "foundation/status_list.h"
#include "foundation/trace.h"
#include "platform/registry.h"
#include "support/connect_string.h"

namespace reg = qyx::platform;

namespace odbctest {

namespace {

// Collects the records as "state: message" lines. SQLError removes each record it returns, so the
// loop comes to an end and a second call for the same failure finds nothing.
std::string diagnostics(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt)
{
    std::string out;
    // Five characters of SQLSTATE and the terminating null.
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT len = 0;
    while (SQLError(env, dbc, stmt, state, &native, text, sizeof text, &len) == SQL_SUCCESS) {
        out += reinterpret_cast<char*>(state);
        out += ": ";
        out += reinterpret_cast<char*>(text);
        out += "\n";
    }
    return out;
}

// A plain connection in autocommit mode.
class RawConnection {
public:
    // Does not throw when the connection fails: it reports a test failure, and the caller has to
    // ask ok() before using the handle.
    explicit RawConnection(const std::string& connectString)
    {
        SQLAllocEnv(&env);
        SQLAllocConnect(env, &dbc);
        SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                             SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        connected = SQL_SUCCEEDED(rc);
        if (!connected) ADD_FAILURE() << "test connection failed: " << diagnostics(env, dbc, SQL_NULL_HSTMT);
    }
    // A copy would free the same handles a second time.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    ~RawConnection()
    {
        // ODBC wants this order: a connected handle cannot be freed, nor an environment that still
        // has connections.
        if (connected) SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }
    SQLHDBC handle() const { return dbc; }
    bool ok() const { return connected; }

private:
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
};

// Gives an empty string for a file that cannot be opened, which runScript uses to notice a missing
// fixture.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using qyxtest::withDatabase;

int databaseCounter = 0;

}  // namespace

// --- Folders and environment ------------------------------------------------

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qyx-odbc-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable string, and the pattern holds
    // the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    dir = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not throw on file errors, which a destructor must not
    // let out.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

ScopedEnv::ScopedEnv(const char* name_, const std::string& value) : name(name_)
{
    // The old value is copied, because the pointer from getenv may become invalid with the setenv
    // that follows.
    if (const char* old = std::getenv(name)) previous = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    // A variable that was not set before is removed again, since unset and empty are different to
    // getenv.
    if (previous) {
        ::setenv(name, previous->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// --- Settings and trace -----------------------------------------------------

TestSettings::TestSettings() : registryDir("QYX_REGISTRY_DIR", dir.path().string())
{
    NBaTrace::setProductKey("");
    NBaTrace::reset();
}

TestSettings::~TestSettings()
{
    // This body runs before the members are destroyed, so QYX_REGISTRY_DIR still names the
    // temporary folder and the keys are deleted there.
    reg::RegKey key;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, layerEnvironmentKey, key) == reg::ERROR_SUCCESS) {
        reg::RegDeleteTree(key, "");
        reg::RegCloseKey(key);
    }
    NBaTrace::reset();
}

void TestSettings::setNumber(const std::string& name, std::uint32_t value)
{
    reg::RegKey key;
    // A failing ASSERT leaves only this function; the test that called it goes on with the failure
    // recorded.
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, layerEnvironmentKey, key), reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::RegSetValueEx(key, name, reg::REG_DWORD, &value, sizeof value), reg::ERROR_SUCCESS);
    reg::RegCloseKey(key);
}

void TestSettings::setText(const std::string& name, const std::string& value)
{
    reg::RegKey key;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, layerEnvironmentKey, key), reg::ERROR_SUCCESS);
    // The size of a REG_SZ value includes the terminating null, so "abc" is stored with 4 bytes.
    ASSERT_EQ(reg::RegSetValueEx(key, name, reg::REG_SZ, value.c_str(), static_cast<std::uint32_t>(value.size() + 1)),
              reg::ERROR_SUCCESS);
    reg::RegCloseKey(key);
}

void TestSettings::traceToFile()
{
    traceFile = dir.path() / "trace.txt";
    setNumber("Trace Level", 9);
    setNumber("Trace Output Type", 3);
    setText("Trace Output File", traceFile.string());
    // The reset has to follow the three values, so that tracing starts over with them in place.
    NBaTrace::reset();
}

// Empty until traceToFile was called; after that the file is read anew each time, so later output
// is included.
std::string TestSettings::trace() const { return traceFile.empty() ? std::string() : readFile(traceFile); }

// --- Session double ---------------------------------------------------------

std::string TestSession::getTableName(const std::string& logicalName, std::int32_t mode)
{
    // Mode 0 gives the bare name and mode 1 the name for SQL text, quoted and with its owner;
    // other modes give an empty name. With owner o, table n and a double quote, mode 1 gives
    // "o"."n".
    if (mode == 0) return logicalName;
    if (mode != 1) return "";
    // 0 stands for no quoting and is also used while the session has no connection.
    const char quote = connection != nullptr ? connection->getIdentifierQuote() : 0;
    auto quoted = [&](const std::string& name) {
        return quote != 0 ? std::string(1, quote) + name + std::string(1, quote) : name;
    };
    std::string name;
    // The owner is left out when the connection reports no use of owners; without a connection it
    // is kept.
    if (!tableOwner.empty() && (connection == nullptr || connection->getTableOwnerUsage() != 0)) {
        name = quoted(tableOwner) + ".";
    }
    return name + quoted(logicalName);
}

// The mask clears the top bit, so the code fits a non-negative int.
void TestSession::raiseLastStatus() { throwException(static_cast<int>(statusQueue().newestCode() & 0x7FFFFFFFu)); }

std::vector<StatusText> statuses(NBaSessionLink& session)
{
    std::vector<StatusText> out;
    const NBaStatusPtrList& list = session.statusQueue().getStatuses();
    NBaStatusPtrList::Position pos = list.getHeadPosition();
    while (pos != nullptr) {
        // getNext returns the current element and moves the position on, which is what ends the
        // loop.
        const SPtr<NBaStatus>& status = list.getNext(pos);
        out.push_back({status->getKey(), status->getText(), status->getCode()});
    }
    return out;
}

bool anyStatusHolds(NBaSessionLink& session, const std::string& text)
{
    for (const StatusText& s : statuses(session)) {
        if (s.key.find(text) != std::string::npos || s.text.find(text) != std::string::npos) return true;
    }
    return false;
}

// --- Databases --------------------------------------------------------------

TestDatabase::TestDatabase(Kind kind_) : databaseKind(kind_)
{
    if (databaseKind == SQLite) {
        // Only the path is chosen here; the SQLite driver creates the file when something first
        // connects.
        file = dir.path() / "test.db";
        connectString = "DRIVER=SQLite3;Database=" + file.string();
        return;
    }
    const char* server = std::getenv("QYX_TEST_PG");
    // Without a server the database name stays empty, which tells the destructor that there is
    // nothing to drop.
    if (server == nullptr || *server == '\0') return;
    // The process id keeps parallel test runs apart and the counter the databases within one run,
    // as in qyx_odbc_4711_2.
    databaseName = "qyx_odbc_" + std::to_string(::getpid()) + "_" + std::to_string(++databaseCounter);
    {
        RawConnection admin(server);
        if (!admin.ok()) return;
        EXPECT_TRUE(SQL_SUCCEEDED(execOn(admin.handle(), "CREATE DATABASE " + databaseName)));
    }
    connectString = withDatabase(server, databaseName);
}

TestDatabase::~TestDatabase()
{
    if (databaseKind != PostgreSQL || databaseName.empty()) return;
    if (const char* server = std::getenv("QYX_TEST_PG")) {
        RawConnection admin(server);
        // FORCE ends sessions that are still connected, which would otherwise make the drop fail.
        // IF EXISTS covers a database whose creation failed.
        if (admin.ok()) execOn(admin.handle(), "DROP DATABASE IF EXISTS " + databaseName + " WITH (FORCE)");
    }
}

void TestDatabase::runScript(const std::string& fixture)
{
    const std::string script = readFile(std::filesystem::path(QYX_FIXTURES_DIR) / fixture);
    ASSERT_FALSE(script.empty()) << fixture;
    RawConnection connection(connectString);
    ASSERT_TRUE(connection.ok());
    std::string statement;
    std::stringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        // Only lines that begin with the two dashes are skipped; an indented comment stays in the
        // statement text.
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        // The script is split by lines and not parsed: a line with a semicolon ends the statement,
        // and what follows its last semicolon is dropped. Fixtures therefore need each statement
        // to end on a line of its own, with no semicolon inside texts or comments on earlier
        // lines.
        if (line.find(';') != std::string::npos) {
            statement.erase(statement.rfind(';'));
            ASSERT_TRUE(SQL_SUCCEEDED(execOn(connection.handle(), statement))) << statement;
            statement.clear();
        }
    }
}

void TestDatabase::exec(const std::string& sql)
{
    RawConnection connection(connectString);
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE(SQL_SUCCEEDED(execOn(connection.handle(), sql))) << sql;
}

// For statements that may fail: unlike execOn it reports no test failure for the statement and
// just returns the code. The attributes are appended to the connect string as they are.
SQLRETURN TestDatabase::tryExec(const std::string& sql, const std::string& attributes)
{
    RawConnection connection(connectString + attributes);
    if (!connection.ok()) return SQL_ERROR;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocStmt(connection.handle(), &stmt))) return SQL_ERROR;
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
}

std::string TestDatabase::queryText(const std::string& sql)
{
    RawConnection connection(connectString);
    if (!connection.ok()) return "";
    return queryOn(connection.handle(), sql);
}

SQLRETURN execOn(SQLHDBC hdbc, const std::string& sql)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocStmt(hdbc, &stmt))) return SQL_ERROR;
    const SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // The records belong to the statement handle, so they are read before SQL_DROP frees it.
    if (!SQL_SUCCEEDED(rc)) ADD_FAILURE() << sql << ": " << diagnostics(SQL_NULL_HENV, SQL_NULL_HDBC, stmt);
    SQLFreeStmt(stmt, SQL_DROP);
    return rc;
}

namespace {

// The first column of the rows, up to the limit.
std::vector<std::string> firstColumn(SQLHDBC hdbc, const std::string& sql, std::size_t limit)
{
    std::vector<std::string> values;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocStmt(hdbc, &stmt))) return values;
    SQLRETURN rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        ADD_FAILURE() << sql << ": " << diagnostics(SQL_NULL_HENV, SQL_NULL_HDBC, stmt);
    } else {
        // The limit is tested first, so no row beyond it is fetched.
        while (values.size() < limit && SQL_SUCCEEDED(SQLFetch(stmt))) {
            char buffer[256] = {};
            SQLLEN indicator = 0;
            const bool read = SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator));
            // A NULL or unreadable value becomes an empty string, so the result keeps one element
            // per row. Values longer than 255 characters arrive cut, since a truncation still
            // counts as success.
            values.emplace_back(read && indicator != SQL_NULL_DATA ? buffer : "");
        }
    }
    SQLFreeStmt(stmt, SQL_DROP);
    return values;
}

}  // namespace

std::string queryOn(SQLHDBC hdbc, const std::string& sql)
{
    const std::vector<std::string> values = firstColumn(hdbc, sql, 1);
    // An empty string can mean no row, a NULL or an empty value; a test that must tell them apart
    // has to ask with a different select.
    return values.empty() ? std::string() : values.front();
}

std::vector<std::string> queryColumnOn(SQLHDBC hdbc, const std::string& sql)
{
    return firstColumn(hdbc, sql, SIZE_MAX);
}

std::vector<std::string> TestDatabase::queryColumn(const std::string& sql)
{
    RawConnection connection(connectString);
    if (!connection.ok()) return {};
    return queryColumnOn(connection.handle(), sql);
}

const char* kindName(TestDatabase::Kind kind) { return kind == TestDatabase::SQLite ? "SQLite" : "PostgreSQL"; }

}  // namespace odbctest
