// Data source, login and password never change what a connection string
// says, and none of them, nor a connection string, reaches the trace or a
// status text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define QYX_HAVE_LSAN 1
#endif

#include "faulty_calls.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "odbc/connection.h"
#include "odbc_support.h"

using namespace odbctest;

namespace {

const std::string dsn = "qyxdsn";
const std::string login = "qyx_login_5e1f";

// The folder of the odbc.ini and odbcinst.ini files of the tests, which
// ODBCINI and ODBCSYSINI point to. The driver manager keeps the folder it
// found first for the rest of the process, so there is one per process; its
// odbcinst.ini names the drivers of the system.
const std::filesystem::path& iniFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qyx-odbcini-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return std::filesystem::path();
        std::filesystem::path path = pattern;
        std::ifstream system("/etc/odbcinst.ini");
        std::ofstream drivers(path / "odbcinst.ini");
        if (system) {
            drivers << system.rdbuf();
        } else {
            drivers << "[SQLite3]\nDriver=libsqlite3odbc.so\n";
        }
        ::setenv("ODBCINI", (path / "odbc.ini").c_str(), 1);
        ::setenv("ODBCSYSINI", path.c_str(), 1);
        return path;
    }();
    static const struct Removal {
        ~Removal()
        {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removal;
    return folder;
}

// Connecting through a data source name leaks inside the driver manager and
// the SQLite driver while they read odbc.ini (some 1.6 kB per connect, the
// same in a plain C program); what is allocated while a guard lives is kept
// out of the leak report.
class DriverLeaksIgnored {
public:
#ifdef QYX_HAVE_LSAN
    DriverLeaksIgnored() { __lsan_disable(); }
    ~DriverLeaksIgnored() { __lsan_enable(); }
#else
    // Nothing to switch without the leak checker.
    DriverLeaksIgnored() {}
    ~DriverLeaksIgnored() {}
#endif
    DriverLeaksIgnored(const DriverLeaksIgnored&) = delete;
    DriverLeaksIgnored& operator=(const DriverLeaksIgnored&) = delete;
};

// A data source of the test's own on an SQLite file of its own.
class CredentialsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.traceToFile();
        dsnDatabase = dir.path() / "dsn.db";
        other = dir.path() / "other.db";
        ASSERT_FALSE(iniFolder().empty());
        std::ofstream ini(iniFolder() / "odbc.ini");
        ini << "[" << dsn << "]\nDriver=SQLite3\nDatabase=" << dsnDatabase.string() << "\n";
        ini.close();

        session.connection = &connection;
        // The data source's database holds the one-row table.
        NDbClass setup;
        TestSession setupSession;
        setupSession.connection = &setup;
        {
            DriverLeaksIgnored ignored;
            ASSERT_EQ(setup.connect(&setupSession, dsn, "", "", ""), 1);
        }
        ASSERT_EQ(execOn(setup.getHdbc(), "CREATE TABLE fwdummy (fwdummy CHAR(1) NOT NULL PRIMARY KEY)"), SQL_SUCCESS);
        ASSERT_EQ(execOn(setup.getHdbc(), "INSERT INTO fwdummy (fwdummy) VALUES ('X')"), SQL_SUCCESS);
        ASSERT_EQ(setup.disconnect(), 1);
    }
    void TearDown() override
    {
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
    }

    // Nothing of the secrets in the trace or in a status.
    void expectNowhere(const std::string& secret)
    {
        ASSERT_NE(settings.trace().find("NDbClass::checkInfo(): SQL_ODBC_VER: "), std::string::npos)
            << "the connect was not traced";
        EXPECT_EQ(settings.trace().find(secret), std::string::npos) << "the trace holds " << secret;
        EXPECT_FALSE(anyStatusHolds(session, secret)) << "a status holds " << secret;
    }

    TestSettings settings;
    TempDir dir;
    std::filesystem::path dsnDatabase;
    std::filesystem::path other;
    TestSession session;
    ScopedCurrentSession current{&session};
    FaultyCalls calls;
    NDbClass connection{calls};
};

TEST_F(CredentialsTest, ADataSourceNameGetsLoginAndPasswordAsArgumentsOfTheirOwn)
{
    const std::string password = "pw;Database=" + other.string();
    {
        DriverLeaksIgnored ignored;
        ASSERT_EQ(connection.connect(&session, dsn, login, password, ""), 1);
    }
    ASSERT_EQ(calls.connects.size(), 1u);
    EXPECT_EQ(calls.connects[0].dataSource, dsn);
    EXPECT_EQ(calls.connects[0].user, login);
    EXPECT_EQ(calls.connects[0].password, password);
    EXPECT_EQ(calls.count("driverConnect"), 0);
    // The data source's own database is open: its one-row table is there.
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    EXPECT_EQ(connection.getDataSource(), dsn);
    EXPECT_FALSE(std::filesystem::exists(other));
    expectNowhere(password);
    expectNowhere("pw;Database");
    expectNowhere(login);
}

TEST_F(CredentialsTest, AReconnectUsesTheSameDataSourceLoginAndPassword)
{
    const std::string password = "pw;Database=" + other.string();
    {
        DriverLeaksIgnored ignored;
        ASSERT_EQ(connection.connect(&session, dsn, login, password, ""), 1);
        calls.fail("execDirect", 1, 1, {{"08S01", 0, "communication link failure"}}, SQL_ERROR, "fwdummy");
        EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    }
    ASSERT_EQ(calls.connects.size(), 2u);
    EXPECT_EQ(calls.connects[1].dataSource, dsn);
    EXPECT_EQ(calls.connects[1].user, login);
    EXPECT_EQ(calls.connects[1].password, password);
    EXPECT_NE(calls.connects[1].dbc, calls.connects[0].dbc);
    EXPECT_FALSE(std::filesystem::exists(other));
    expectNowhere(password);
    expectNowhere(login);
}

TEST_F(CredentialsTest, APasswordWithoutLoginIsNotSent)
{
    {
        DriverLeaksIgnored ignored;
        ASSERT_EQ(connection.connect(&session, dsn, "", "unused-secret", ""), 1);
    }
    ASSERT_EQ(calls.connects.size(), 1u);
    EXPECT_EQ(calls.connects[0].user, "");
    EXPECT_EQ(calls.connects[0].password, "");
}

TEST_F(CredentialsTest, AValueThatWouldChangeABuiltConnectionStringIsRefused)
{
    const std::string password = "pw;Database=" + other.string();
    std::string built = "untouched";
    EXPECT_EQ(
        NDbClass::makeConnectString(
            {{"DRIVER", "SQLite3"}, {"Database", dsnDatabase.string()}, {"UID", login}, {"PWD", password}}, built),
        0);
    EXPECT_EQ(built, "");
    ASSERT_FALSE(statuses(session).empty());
    const StatusText status = statuses(session).front();
    EXPECT_EQ(status.key, "Db Error");
    EXPECT_NE(status.text.find("The value of PWD holds one of the characters ';', '{' and '}'"), std::string::npos)
        << status.text;
    EXPECT_FALSE(std::filesystem::exists(other));
    expectNowhere(password);
    expectNowhere(login);

    for (const std::string& bad : {std::string("a{b"), std::string("a}b"), std::string("x;UID=y")}) {
        EXPECT_EQ(NDbClass::makeConnectString({{"DRIVER", "SQLite3"}, {"Database", bad}}, built), 0) << bad;
        EXPECT_NE(statuses(session).front().text.find("The value of Database holds"), std::string::npos);
    }
}

TEST_F(CredentialsTest, ABuiltConnectionStringWithPlainValuesConnects)
{
    const std::string password = "plain_secret_71";
    std::string built;
    ASSERT_EQ(
        NDbClass::makeConnectString(
            {{"DRIVER", "SQLite3"}, {"Database", dsnDatabase.string()}, {"UID", login}, {"PWD", password}}, built),
        1);
    EXPECT_EQ(built, "DRIVER=SQLite3;Database=" + dsnDatabase.string() + ";UID=" + login + ";PWD=" + password);
    ASSERT_EQ(connection.connect(&session, "", "", "", built), 1);
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    expectNowhere(password);
    expectNowhere(login);
}

TEST_F(CredentialsTest, AGivenConnectionStringIsUsedUnchangedAndNeverTraced)
{
    const std::string connectString = "DRIVER=SQLite3;Database=" + dsnDatabase.string() + ";PWD=cs_secret_3";
    ASSERT_EQ(connection.connect(&session, dsn, login, "ignored_pw_4", connectString), 1);
    ASSERT_EQ(calls.connects.size(), 1u);
    EXPECT_EQ(calls.connects[0].connectString, connectString);
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    expectNowhere(connectString);
    expectNowhere("cs_secret_3");
    expectNowhere("ignored_pw_4");
    expectNowhere(login);
}

TEST(CredentialsMasking, ALoginEchoedByTheServerIsMaskedInStatusAndTrace)
{
    const char* server = std::getenv("QYX_TEST_PG");
    if (server == nullptr || *server == '\0') GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test";
    TestSettings settings;
    settings.traceToFile();
    TestSession session;
    ScopedCurrentSession current(&session);
    NDbClass connection;
    const std::string user = "qyx_nosuch_user_77";
    std::string connectString = server;
    connectString = connectString.substr(0, connectString.find(";UID=")) + ";UID=" + user;
    EXPECT_EQ(connection.connect(&session, "", "", "", connectString), 0);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    EXPECT_NE(statuses(session).front().text.find("******************"), std::string::npos)
        << statuses(session).front().text;
    EXPECT_FALSE(anyStatusHolds(session, user));
    EXPECT_EQ(settings.trace().find(user), std::string::npos);
}

}  // namespace
