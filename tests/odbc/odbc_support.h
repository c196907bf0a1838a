// What the connection tests share: temporary folders and settings, a trace
// captured in a file, the session double, the test databases (a fresh
// SQLite file, a fresh PostgreSQL database) and plain ODBC access to them.
#pragma once

#include <sql.h>
#include <sqlext.h>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define QYX_HAVE_LSAN 1
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/session_link.h"
#include "foundation/status.h"
#include "odbc/connection.h"
#include "odbc/session_link.h"

namespace odbctest {

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
};

// Sets an environment variable for the lifetime of the guard.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

private:
    const char* name;
    std::optional<std::string> previous;
};

// A registry of the test's own with the layer settings of the object
// server, and the trace written at level 9 into a file.
class TestSettings {
public:
    TestSettings();
    TestSettings(const TestSettings&) = delete;
    TestSettings& operator=(const TestSettings&) = delete;
    // Switches the trace off again.
    ~TestSettings();

    void setNumber(const std::string& name, std::uint32_t value);
    void setText(const std::string& name, const std::string& value);
    // Trace level 9 into the file; trace() gives what was written since.
    void traceToFile();
    std::string trace() const;

private:
    TempDir dir;
    ScopedEnv registryDir;
    std::filesystem::path traceFile;
};

// The session core as far as the connection uses it.
class TestSession : public NBaSessionLink, public NDbSessionLink {
public:
    // Table names are quoted with the connection's quote character; the
    // owner is put before them unless the connection has no table owners.
    std::string getTableName(const std::string& logicalName, std::int32_t mode) override;
    std::string getOneRowTableName() override { return "fwdummy"; }
    [[noreturn]] void raiseLastStatus() override;

    NDbClass* connection = nullptr;
    std::string tableOwner;
};

// The statuses of the session's queue, newest first.
struct StatusText {
    std::string key;
    std::string text;
    std::uint32_t code;
};
std::vector<StatusText> statuses(NBaSessionLink& session);
// Whether any status key or text holds the text.
bool anyStatusHolds(NBaSessionLink& session, const std::string& text);

// A database of the test's own.
class TestDatabase {
public:
    enum Kind { SQLite, PostgreSQL };
    // A fresh SQLite file, or a fresh PostgreSQL database on the server of
    // QYX_TEST_PG; available() is false when that is not set.
    explicit TestDatabase(Kind kind);
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase();

    bool available() const { return !connectString.empty(); }
    Kind kind() const { return databaseKind; }
    const std::string& getConnectString() const { return connectString; }
    const std::filesystem::path& folder() const { return dir.path(); }
    const std::filesystem::path& sqliteFile() const { return file; }
    // The name of the PostgreSQL database.
    const std::string& serverDatabaseName() const { return databaseName; }

    // Runs the statements of a fixture script (split at ";"), committed.
    void runScript(const std::string& fixture);
    // Runs one statement on a connection of its own and commits.
    void exec(const std::string& sql);
    // The same on a connection whose string has the attributes appended;
    // the return code of the statement, a failure is no test failure.
    SQLRETURN tryExec(const std::string& sql, const std::string& attributes);
    // The first column of the first row as text, on a connection of its own.
    std::string queryText(const std::string& sql);
    // The first column of every row, in the order read.
    std::vector<std::string> queryColumn(const std::string& sql);

private:
    Kind databaseKind;
    TempDir dir;
    std::filesystem::path file;
    std::string connectString;
    std::string databaseName;  // PostgreSQL
};

// Plain ODBC: runs a statement on the given connection handle and gives the
// first column of the first row ("" when none); fails the test on an error.
std::string queryOn(SQLHDBC hdbc, const std::string& sql);
// The first column of every row; a NULL reads as "".
std::vector<std::string> queryColumnOn(SQLHDBC hdbc, const std::string& sql);
// Runs a statement on the given connection handle; the ODBC return code.
SQLRETURN execOn(SQLHDBC hdbc, const std::string& sql);

// Leaks of the drivers themselves, which a plain C program shows as well:
// what is allocated while a guard lives is kept out of the leak report.
// Connecting through a data source name leaks inside the driver manager and
// the SQLite driver while they read odbc.ini (some 1.6 kB per connect);
// psqlODBC leaks 336 bytes of a prepared execution on a session that the
// server ended.
class DriverLeaksIgnored {
public:
#ifdef QYX_HAVE_LSAN
    DriverLeaksIgnored() { __lsan_disable(); }
    ~DriverLeaksIgnored() { __lsan_enable(); }
#else
    DriverLeaksIgnored() {}
    ~DriverLeaksIgnored() {}
#endif
    DriverLeaksIgnored(const DriverLeaksIgnored&) = delete;
    DriverLeaksIgnored& operator=(const DriverLeaksIgnored&) = delete;
};

// "SQLite" or "PostgreSQL", for test names.
const char* kindName(TestDatabase::Kind kind);

}  // namespace odbctest

// Reads and sets what the tests may see of a connection.
struct NDbClassTestAccess {
    static void setInTransaction(NDbClass& c, std::int32_t value) { c.inTransaction = value; }
    static void setBlobAttrName(NDbClass& c, const std::string& name) { c.blobAttrName = name; }
    static void setMaxPreparedStmts(NDbClass& c, std::int32_t value) { c.maxPreparedStmts = value; }
    static std::size_t retiredConnections(const NDbClass& c) { return c.retiredConnections.size(); }
    // The connection string as the driver completed it.
    static const std::string& completedConnectString(const NDbClass& c) { return c.connectString; }
    // What a connection would have learned at connect.
    static void setIdentifierQuote(NDbClass& c, char quote) { c.identifierQuote = quote; }
    static void setOuterJoinType(NDbClass& c, std::int32_t type) { c.outerJoinType = type; }
    static void setLiteralQuote(NDbClass& c, const std::string& quote) { c.literalQuote = quote; }
    // The support flag of a column type code: decimal, numeric or date.
    static void setTypeSupport(NDbClass& c, std::int32_t typeCode, std::int32_t flag)
    {
        if (typeCode == NDbClass::TypeDecimal) c.supportsDecimal = flag;
        if (typeCode == NDbClass::TypeNumeric) c.supportsNumeric = flag;
        if (typeCode == NDbClass::TypeDate) c.supportsDate = flag;
    }
};

#include <gtest/gtest.h>

#include "faulty_calls.h"
#include "foundation/current_session.h"

namespace odbctest {

// A connection over the fault-injecting call layer to a fresh database of
// the test's kind holding fwdummy, with the trace in a file. PostgreSQL
// skips visibly without QYX_TEST_PG.
class ConnectedTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript("sql/fwdummy.sql");
        settings.traceToFile();
        session.connection = &connection;
        ASSERT_EQ(connection.connect(&session, "", "", "", database->getConnectString()), 1);
    }
    void TearDown() override
    {
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
    }

    TestSettings settings;
    std::optional<TestDatabase> database;
    TestSession session;
    ScopedCurrentSession current{&session};
    FaultyCalls calls;
    NDbClass connection{calls};
};

}  // namespace odbctest
