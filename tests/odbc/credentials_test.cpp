// Data source, login and password never change what a connection string
// says, and none of them, nor a connection string, reaches the trace or a
// status text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
    EXPECT_EQ(calls.liveConnectionHandles, 1);
    EXPECT_EQ(calls.openLinks, 1);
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
    // SQLite's presetting connects again, with the driver's busy timeout
    // beside the data source and no password either.
    ASSERT_EQ(calls.connects.size(), 2u);
    EXPECT_EQ(calls.connects[0].user, "");
    EXPECT_EQ(calls.connects[0].password, "");
    EXPECT_EQ(calls.connects[1].connectString,
              "DSN=" + dsn + ";Timeout=" + std::to_string(NDbClass::sqliteBusyTimeoutMs));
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

TEST_F(CredentialsTest, AKeywordThatWouldChangeABuiltConnectionStringOrAValueWithANulIsRefused)
{
    const std::string password = "nul_secret_8";
    struct Case {
        std::vector<std::pair<std::string, std::string>> attributes;
        std::string status;
    };
    const std::vector<Case> cases = {
        {{{"DRIVER", "SQLite3"}, {"Database=" + other.string() + ";X", "1"}}, "The keyword of attribute 2 is empty"},
        {{{"DRIVER", "SQLite3"}, {"PWD;Database", password}}, "The keyword of attribute 2"},
        {{{"{PWD}", password}}, "The keyword of attribute 1"},
        {{{"P}WD", password}}, "The keyword of attribute 1"},
        {{{"PWD ", password}}, "The keyword of attribute 1"},
        {{{"", password}}, "The keyword of attribute 1"},
        {{{std::string("PW\0D", 4), password}}, "The keyword of attribute 1"},
        {{{"DRIVER", "SQLite3"}, {"PWD", std::string("x\0", 2) + password}}, "The value of PWD holds a NUL character"},
    };
    for (const Case& c : cases) {
        std::string built = "untouched";
        EXPECT_EQ(NDbClass::makeConnectString(c.attributes, built), 0) << c.status;
        EXPECT_EQ(built, "");
        ASSERT_FALSE(statuses(session).empty());
        EXPECT_EQ(statuses(session).front().key, "Db Error");
        EXPECT_NE(statuses(session).front().text.find(c.status), std::string::npos) << statuses(session).front().text;
    }
    EXPECT_FALSE(anyStatusHolds(session, password));
    EXPECT_FALSE(anyStatusHolds(session, other.string()));
}

// Driver messages that echo what the driver was given keep none of the
// secrets, whatever form the connection string gives them.
TEST_F(CredentialsTest, DriverMessagesEchoingTheConnectionStringShowNoSecret)
{
    const std::string base = "DRIVER=SQLite3;Database=" + dsnDatabase.string();
    struct Case {
        std::string attributes;             // after the base
        std::string echo;                   // what the driver says
        std::string masked;                 // what the status shows of it
        std::vector<std::string> secrets;   // found nowhere
    };
    const std::vector<Case> cases = {
        // A secret inside a longer one.
        {";UID=bob;PWD=bob2024x", "login bob, password bob2024x", "login ***, password ********", {"bob", "2024x"}},
        // "}}" inside braces; the driver may echo it as read or as written.
        {";PWD={sekr}}etq9}", "password sekr}etq9 (sekr}}etq9)", "password ********* (**********)",
         {"sekr", "etq9"}},
        // An attribute without "=" before the password.
        {";Trusted;PWD=topsecret", "password topsecret", "password *********", {"topsecret"}},
        // The driver manager reads up to the NUL.
        {";PWD=nulsecret" + std::string(1, '\0') + "tail", "password nulsecret", "password *********",
         {"nulsecret"}},
        // Blanks around the value or inside its braces, which a driver may
        // trim before it echoes the value.
        {";PWD={ abcdef}", "password 'abcdef'", "password '******'", {"abcdef"}},
        {";PWD=  plainpw9  ;APP=x", "password plainpw9", "password ********", {"plainpw9"}},
        {";PWD={ in side }", "password in side", "password *******", {"in side"}},
        // A blank before the brace, and a brace that is never closed: as
        // written without the blank, inside the brace as written and as read.
        {";PWD= {sec}}DcrV7q", "password {sec}}DcrV7q", "password*************", {"DcrV7q"}},
        {";PWD= {sec}}DcrV7q", "password sec}}DcrV7q or sec}DcrV7q", "password *********** or **********",
         {"DcrV7q"}},
        // A driver that does not honour braces reads the value up to the
        // first ";" and takes the rest for another attribute.
        {";PWD={pw4u;Database=elsewhere.db}", "password {pw4u, cannot open elsewhere.db}",
         "password *****, cannot open *************", {"pw4u", "elsewhere"}},
    };
    for (const Case& c : cases) {
        FaultyCalls echoing;
        NDbClass target(echoing);
        TestSession targetSession;
        ScopedCurrentSession scoped(&targetSession);
        echoing.fail("driverConnect", 1, 1, {{"28000", 0, c.echo}});
        EXPECT_EQ(target.connect(&targetSession, "", "", "", base + c.attributes), 0) << c.echo;
        ASSERT_FALSE(statuses(targetSession).empty());
        EXPECT_NE(statuses(targetSession).front().text.find(c.masked), std::string::npos)
            << statuses(targetSession).front().text;
        for (const std::string& secret : c.secrets) {
            EXPECT_FALSE(anyStatusHolds(targetSession, secret)) << secret;
            EXPECT_EQ(settings.trace().find(secret), std::string::npos) << secret;
        }
    }

    // A password given as an argument of its own is masked as far as the
    // driver manager reads it.
    const std::string password = std::string("argsecret") + '\0' + "tail";
    calls.fail("connect", 1, 1, {{"28000", 0, "password argsecret for qyxuser"}});
    EXPECT_EQ(connection.connect(&session, dsn, "qyxuser", password, ""), 0);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_NE(statuses(session).front().text.find("password ********* for *******"), std::string::npos)
        << statuses(session).front().text;
    EXPECT_EQ(settings.trace().find("argsecret"), std::string::npos);

    // So is one with blanks that the driver trims.
    calls.fail("connect", 1, 1, {{"28000", 0, "password 'trimmedpw' for 'qyxuser'"}});
    EXPECT_EQ(connection.connect(&session, dsn, " qyxuser", " trimmedpw ", ""), 0);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_NE(statuses(session).front().text.find("password '*********' for '*******'"), std::string::npos)
        << statuses(session).front().text;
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
    // SQLite's presetting connects again with the driver's busy timeout in
    // front of the string, which stays as it was given.
    ASSERT_EQ(calls.connects.size(), 2u);
    EXPECT_EQ(calls.connects[0].connectString, connectString);
    EXPECT_EQ(calls.connects[1].connectString,
              "Timeout=" + std::to_string(NDbClass::sqliteBusyTimeoutMs) + ";" + connectString);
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
