// Connecting to the real databases: recognition, what the probe finds, the
// presettings of the two drivers, autocommit, the information query and
// disconnecting.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "metadata/sel_info.h"
#include "odbc/connection.h"
#include "odbc_support.h"

using namespace odbctest;

namespace {

// Each test gets its own database object and connects through the real driver. SetUp prepares the
// tables but does not connect, so that a test can still change the database first.
class ConnectTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        // Must come after the check for availability. The tests that ask whether a connection
        // still works count on the one row of fwdummy.
        database->runScript("sql/fwdummy.sql");
        session.connection = &connection;
    }
    void TearDown() override
    {
        // gtest calls TearDown after a skipped SetUp too, and some tests disconnect themselves or
        // never get connected; in these cases there is no environment handle and nothing to close.
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
    }
    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }
    std::int32_t connect() { return connection.connect(&session, "", "", "", database->getConnectString()); }

    TestSettings settings;
    std::optional<TestDatabase> database;
    TestSession session;
    ScopedCurrentSession current{&session};
    // Declared last and so destroyed first, while the session that points to it and the database
    // it talks to still exist.
    NDbClass connection;
};

TEST_P(ConnectTest, RecognisesTheDriverAndKeepsDatabaseKindZero)
{
    ASSERT_EQ(connect(), 1) << (statuses(session).empty() ? "" : statuses(session).front().text);
    // Both databases stay at kind zero. What is set differently for them goes by the driver preset
    // checked below.
    EXPECT_EQ(connection.getDbmsKind(), NDbClass::DbmsNotRecognised);
    EXPECT_EQ(connection.getDbmsName(), isSqlite() ? "SQLite" : "PostgreSQL");
    EXPECT_EQ(connection.getDriverPreset(), isSqlite() ? NDbClass::PresetSQLite : NDbClass::PresetPostgreSQL);
    EXPECT_EQ(connection.getIdentifierQuote(), '"');
    EXPECT_EQ(connection.getLiteralQuote(), "'");
    EXPECT_EQ(connection.getOdbcVersion(), 3);
    EXPECT_EQ(connection.getDriverName(), isSqlite() ? "sqlite3odbc.so" : "psqlodbcw.so");
    EXPECT_EQ(connection.getOuterJoinType(), 0);
    EXPECT_EQ(connection.getMaxPreparedStmts(), 80);
    // SQLite binds by domain: bound as described, its stored timestamps
    // would change their text.
    EXPECT_EQ(connection.getDescribedBind(), isSqlite() ? 0 : 1);
    EXPECT_EQ(connection.getCursorLibUsage(), 2u);
    EXPECT_EQ(connection.getCursorCommitBehavior(), 2);
    // Connecting runs its own probes; they must leave no statement counted and no transaction
    // open.
    EXPECT_EQ(connection.getStmtCount(), 0);
    EXPECT_EQ(connection.isInTransaction(), 0);
}

TEST_P(ConnectTest, ChoosesConfirmAndDefaultIsolation)
{
    ASSERT_EQ(connect(), 1);
    EXPECT_EQ(connection.getConfirmIsolation(), SQL_TXN_SERIALIZABLE);
    // SQLite knows serializable only; PostgreSQL offers read uncommitted.
    EXPECT_EQ(connection.getDefaultIsolation(), isSqlite() ? SQL_TXN_SERIALIZABLE : SQL_TXN_READ_UNCOMMITTED);
}

TEST_P(ConnectTest, QualifiersAreNeverUsed)
{
    ASSERT_EQ(connect(), 1);
    // The separator is still filled in, but usage 0 means that no qualifier is put before a name.
    // Table owners are a separate setting, on for PostgreSQL only.
    EXPECT_EQ(connection.getQualifierUsage(), 0u);
    EXPECT_EQ(connection.getQualifierSeparator(), ".");
    EXPECT_EQ(connection.getTableOwnerUsage(), isSqlite() ? 0 : 1);
}

TEST_P(ConnectTest, ProbesTheTypesOfTheDriver)
{
    ASSERT_EQ(connect(), 1);
    for (std::int32_t code :
         {NDbClass::TypeDate, NDbClass::TypeTime, NDbClass::TypeTimestamp, NDbClass::TypeLongVarBinary,
          NDbClass::TypeDouble, NDbClass::TypeFloat, NDbClass::TypeInteger}) {
        EXPECT_EQ(connection.isTypeSupported(code), 1) << code;
    }
    // SQLite describes no decimal type: decimals are bound as text there.
    EXPECT_EQ(connection.isTypeSupported(NDbClass::TypeDecimal), isSqlite() ? 0 : 1);
    EXPECT_EQ(connection.isTypeSupported(NDbClass::TypeNumeric), isSqlite() ? 0 : 1);
    for (std::int32_t code : {0, 1, 11}) EXPECT_EQ(connection.isTypeSupported(code), 1) << code;
    // ODBC's answer to whether the driver must know the length of a long value before its data is
    // sent.
    EXPECT_EQ(connection.getNeedLongDataLen(), isSqlite() ? 'Y' : 'N');
}

TEST_P(ConnectTest, AutocommitIsOff)
{
    database->exec("CREATE TABLE item (id INTEGER NOT NULL)");
    ASSERT_EQ(connect(), 1);
    ASSERT_EQ(execOn(connection.getHdbc(), "INSERT INTO item (id) VALUES (7)"), SQL_SUCCESS);
    // The database object looks from a connection of its own and sees only committed rows: 0
    // before the commit, 1 after it.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM item"), "0");
    ASSERT_EQ(connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM item"), "1");
}

TEST(SqliteConnect, UsesWriteAheadLogABusyTimeoutAndCaseSensitiveLike)
{
    TestSettings settings;
    TestDatabase database(TestDatabase::SQLite);
    TestSession session;
    ScopedCurrentSession current(&session);
    NDbClass connection;
    session.connection = &connection;
    ASSERT_EQ(connection.connect(&session, "", "", "", database.getConnectString()), 1);
    // The semicolons on both sides make the number match as a whole, so a longer number with the
    // same beginning is not accepted.
    EXPECT_NE(NDbClassTestAccess::completedConnectString(connection).find(
                  ";Timeout=" + std::to_string(NDbClass::sqliteBusyTimeoutMs) + ";"),
              std::string::npos);
    // SQLite's LIKE ignores the case of ASCII letters unless told otherwise, so "0" shows that the
    // connection changed this.
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT 'a' LIKE 'A'"), "0");
    // With autocommit off, the SELECT above may have opened a transaction; it is ended before
    // another connection looks at the file.
    connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_COMMIT);
    // Write-ahead logging is stored in the database file, so another connection can see it.
    EXPECT_EQ(database.queryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(connection.disconnect(), 1);
}

// The driver repeats a statement that meets a lock for as long as its
// connect attribute Timeout says (100 s when none is given), after SQLite's
// own busy handler has waited: the busy timeout is the driver's Timeout,
// the presetting's unless the connection gave the driver one, and SQLite's
// own wait is off.
TEST(SqliteConnect, TheBusyTimeoutIsTheDriversTimeout)
{
    const std::string presetting = std::to_string(NDbClass::sqliteBusyTimeoutMs);
    const struct {
        const char* attribute;  // appended to the test database's string
        std::size_t connects;
        std::string timeout;  // what the driver took
    } cases[] = {
        {"", 2, presetting},
        {";Timeout=200", 1, "200"},
        {";timeout=300", 1, "300"},
        // Blanks around the keyword leave the driver at its default, and 0
        // is no short wait to it: the presetting's timeout goes in front.
        {"; Timeout = 300", 2, presetting},
        {";Timeout=0", 2, presetting},
    };
    // Everything is made anew for each case, so the recorded connects and the handle counts start
    // from zero.
    for (const auto& c : cases) {
        TestSettings settings;
        TestDatabase database(TestDatabase::SQLite);
        TestSession session;
        ScopedCurrentSession current(&session);
        FaultyCalls calls;
        NDbClass connection(calls);
        session.connection = &connection;
        const std::string given = database.getConnectString() + c.attribute;
        ASSERT_EQ(connection.connect(&session, "", "", "", given), 1) << c.attribute;
        ASSERT_EQ(calls.connects.size(), c.connects) << c.attribute;
        // The first attempt always passes the given string unchanged; only its outcome decides
        // whether a second one is needed.
        EXPECT_EQ(calls.connects.front().connectString, given);
        // In an ODBC connect string the first of two equal keywords counts. Put in front, the
        // presetting's Timeout therefore beats a later Timeout=0; appended, it would have no
        // effect.
        if (c.connects == 2) {
            EXPECT_EQ(calls.connects.back().connectString, "Timeout=" + presetting + ";" + given);
        }
        EXPECT_NE(NDbClassTestAccess::completedConnectString(connection).find(";Timeout=" + c.timeout + ";"),
                  std::string::npos)
            << c.attribute;
        EXPECT_EQ(queryOn(connection.getHdbc(), "PRAGMA busy_timeout"), "0") << c.attribute;
        // After two connects only the second may remain: the first link is closed and its handle
        // freed.
        EXPECT_EQ(calls.liveConnectionHandles, 1);
        EXPECT_EQ(calls.openLinks, 1);
        EXPECT_EQ(connection.disconnect(), 1);
    }
}

// The literal writer only doubles quotes; a backslash must stay a plain
// character whatever the server's default says.
TEST_P(ConnectTest, AValueEndingInABackslashRoundTripsThroughALiteral)
{
    if (!isSqlite()) {
        // This setting of a database applies to sessions that start later, so it must be made
        // before connect.
        database->exec("ALTER DATABASE " + database->serverDatabaseName() + " SET standard_conforming_strings = off");
        ASSERT_EQ(database->queryText("SHOW standard_conforming_strings"), "off");
    }
    database->exec("CREATE TABLE item (code VARCHAR(10) NOT NULL, other VARCHAR(10) NOT NULL)");
    ASSERT_EQ(connect(), 1);
    if (!isSqlite()) {
        // The server's default is off, so "on" can only come from the connection setting it for
        // its own session.
        EXPECT_EQ(queryOn(connection.getHdbc(), "SHOW standard_conforming_strings"), "on");
    }
    auto literal = [](const std::string& value) {
        std::string text;
        NBaSelInfo::writeLiteral(text, value, NBwConnectionLink::TypeText, "'");
        return text;
    };
    // The C++ text "x\\" is x and one backslash. Were the backslash an escape, it would take the
    // closing quote of 'x\' into the text, and the literal would run on to the next quote. The
    // second row, a plain x, is there to be told apart from the first.
    ASSERT_EQ(execOn(connection.getHdbc(), "INSERT INTO item (code, other) VALUES (" + literal("x\\") + ", " +
                                               literal("a") + "), (" + literal("x") + ", " + literal("b") + ")"),
              SQL_SUCCESS);
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT COUNT(*) FROM item WHERE code = " + literal("x\\") +
                                                " AND other = " + literal("a")),
              "1");
    // The answer "b" would mean that the backslash was lost and the row with the plain x was
    // found.
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT other FROM item WHERE code = " + literal("x\\")), "a");
}

TEST_P(ConnectTest, GetInfoAnswersByTheKindOfTheAnswer)
{
    ASSERT_EQ(connect(), 1);
    VARIANT value;
    VariantInit(&value);
    // Starts as "x" to show that a successful call empties the state.
    std::string state = "x";

    EXPECT_EQ(connection.getInfo(SQL_DBMS_NAME, value, state), SQL_SUCCESS);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(value.bstrVal), isSqlite() ? "SQLite" : "PostgreSQL");
    EXPECT_EQ(state, "");

    EXPECT_EQ(connection.getInfo(SQL_TXN_CAPABLE, value, state), SQL_SUCCESS);
    // Transaction capability is a 16-bit number in ODBC and the isolation below a 32-bit one,
    // hence VT_I2 here and VT_I4 there.
    ASSERT_EQ(value.vt, VT_I2);
    EXPECT_EQ(value.iVal, 2);

    EXPECT_EQ(connection.getInfo(SQL_DEFAULT_TXN_ISOLATION, value, state), SQL_SUCCESS);
    ASSERT_EQ(value.vt, VT_I4);
    // This is the driver's own default, not the level the connection chose: PostgreSQL answers 2,
    // read committed, while getDefaultIsolation gives read uncommitted. SQLite's 8 is
    // serializable.
    EXPECT_EQ(value.lVal, isSqlite() ? 8 : 2);

    // A one-character text answer is a text, not a number.
    EXPECT_EQ(connection.getInfo(SQL_IDENTIFIER_QUOTE_CHAR, value, state), SQL_SUCCESS);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(value.bstrVal), "\"");

    // For an information type that is not known, the text of the call before must not stay in the
    // variant: it becomes empty and the state tells why.
    EXPECT_EQ(connection.getInfo(9999, value, state), SQL_ERROR);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(state, "S1C00");
    VariantClear(&value);
}

TEST_P(ConnectTest, DisconnectCommitsAndFreesTheHandles)
{
    database->exec("CREATE TABLE item (id INTEGER NOT NULL)");
    ASSERT_EQ(connect(), 1);
    ASSERT_EQ(execOn(connection.getHdbc(), "INSERT INTO item (id) VALUES (1)"), SQL_SUCCESS);
    // The test itself never commits the insert, so the row counted below can be there only because
    // disconnect committed it.
    EXPECT_EQ(connection.disconnect(), 1);
    EXPECT_TRUE(connection.getHenv() == SQL_NULL_HENV);
    EXPECT_TRUE(connection.getHdbc() == SQL_NULL_HDBC);
    EXPECT_EQ(connection.getDataSource(), "");
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM item"), "1");
}

TEST_P(ConnectTest, DisconnectInATransactionIsRefusedAndStaysConnected)
{
    ASSERT_EQ(connect(), 1);
    // A statement set is entered so that the test can see what the refused disconnect does to it.
    connection.getStatmSets().setAt("NFwDummy",
                                    new NDbStatmSet(&session, connection.getHenv(), connection.getHdbc(), &connection));
    // Only the flag is set; no transaction is begun on the database.
    NDbClassTestAccess::setInTransaction(connection, 1);
    try {
        connection.disconnect();
        FAIL() << "disconnect in a transaction was accepted";
    } catch (const NDbException& e) {
        EXPECT_EQ(e.getCode(), NDbException::DatabaseFailure);
    }
    // The refusal comes after the statement sets have been dropped, so a caller who carries on has
    // to get them anew, though the connection itself still answers.
    EXPECT_EQ(connection.getStatmSets().getCount(), 0);
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT COUNT(*) FROM fwdummy"), "1");
    // Left set, the flag would make the disconnect in TearDown throw as well.
    NDbClassTestAccess::setInTransaction(connection, 0);
}

TEST_P(ConnectTest, AFailedConnectIsReportedAndFreesItsHandles)
{
    // Both strings fail without a network. SQLite cannot create a file in a folder that does not
    // exist, and the PostgreSQL client takes a server name that begins with a slash as the folder
    // of a local socket.
    const std::string bad = isSqlite()
                                ? "DRIVER=SQLite3;Database=" + (database->folder() / "no/such/dir/x.db").string()
                                : "DRIVER={PostgreSQL Unicode};Servername=" + (database->folder() / "none").string() +
                                      ";Port=5432;Database=none;UID=nobody";
    // A connect that the driver refuses gives 0 and queues a status; it does not throw.
    EXPECT_EQ(connection.connect(&session, "", "", "", bad), 0);
    EXPECT_TRUE(connection.getHenv() == SQL_NULL_HENV);
    EXPECT_TRUE(connection.getHdbc() == SQL_NULL_HDBC);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    // The text names the source file and then the line. The number is left out here, so code may
    // move within the file, but renaming the file changes the message.
    EXPECT_NE(statuses(session).front().text.find("Db-Exception in src/odbc/connection.cpp at line: "),
              std::string::npos);
}

TEST_P(ConnectTest, ASecondConnectIsRefusedAndKeepsTheFirst)
{
    ASSERT_EQ(connect(), 1);
    const SQLHDBC first = connection.getHdbc();
    // Unlike a failed connect, a connect on an open connection throws, and it does so before the
    // handles of the first are touched.
    EXPECT_THROW(connect(), NBaException);
    EXPECT_EQ(statuses(session).front().key, "Db Error");
    EXPECT_EQ(connection.getHdbc(), first);
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT COUNT(*) FROM fwdummy"), "1");
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST(DbmsRecognition, FollowsTheTableExactlyAndCaseSensitively)
{
    struct Case {
        const char* name;
        std::int32_t kind;
    };
    // Oracle is recognised by its beginning, so Oracle8 gives 3 as well, while Orac is too short.
    // Microsoft SQL Server must match as a whole: with 2000 after it the kind is 0. Case counts
    // throughout, and Informix is listed in two spellings.
    const Case cases[] = {
        {"Informix", 1},
        {"INFORMIX", 1},
        {"informix", 0},
        {"Microsoft SQL Server", 2},
        {"Microsoft SQL Server 2000", 0},
        {"Oracle", 3},
        {"Oracle8", 3},
        {"oracle8", 0},
        {"Orac", 0},
        {"ACCESS", 4},
        {"Access", 0},
        {"Sybase SQL Anywhere", 5},
        {"SQLite", 0},
        {"PostgreSQL", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NDbClass::dbmsKindOf(c.name), c.kind) << c.name;
}

}  // namespace

namespace {

TEST(LibraryHook, StartUpRaisesTheOpenFileLimitAndTracesIt)
{
    TestSettings settings;
    // Must come before dbLibMain, whose trace line is looked for below.
    settings.traceToFile();
    EXPECT_EQ(dbLibMain(1), 1);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit must reach 255 unless the hard limit is lower: with a hard limit of 200 it
    // has to be 200.
    EXPECT_TRUE(limit.rlim_cur >= 255 || limit.rlim_cur == limit.rlim_max);
    // The trace must give the limit in force after the call, the same number getrlimit reports.
    EXPECT_NE(settings.trace().find("Available file handles: " + std::to_string(limit.rlim_cur) + "\n"),
              std::string::npos);
    EXPECT_EQ(dbLibMain(0), 1);
}

}  // namespace
