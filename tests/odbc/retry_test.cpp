// The retry rule of the wrapped calls, the reconnect after a lost link, the
// statement text sent to the trace sink and the trace, and the counting and
// purging of prepared statements. Failures are injected into a real
// connection by the test double of the ODBC calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "faulty_calls.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "odbc/connection.h"
#include "odbc/trace_sink.h"
#include "odbc_support.h"

using namespace odbctest;

namespace {

// A statement set holding one statement that the test prepares.
class OneStatementSet : public NDbStatmSet {
public:
    // The session, the environment and connection handles and the connection all go to the base
    // set, and the statement is given this set as its owner. The handle is allocated directly
    // through the table of ODBC calls and written into the statement by reference; only then does
    // the statement become the current one of the set.
    OneStatementSet(NDbClass& connection, NDbSessionLink* session)
        : NDbStatmSet(session, connection.getHenv(), connection.getHdbc(), &connection),
          statm(session, connection.getHdbc(), this)
    {
        connection.odbc().allocStmt(connection.getHdbc(), &statm.getHstmt());
        setCurrentStatm(&statm);
    }
    // Dropping goes through the connection, so a set must be destroyed while its connection still
    // exists. A statement whose handle is already null is left alone, since there is nothing to
    // drop.
    ~OneStatementSet() override
    {
        if (statm.getHstmt() != SQL_NULL_HSTMT) getConnection()->dropStatm(statm);
    }
    // Goes through prepareStmt of the connection and not straight to doSQLPrepare, because the
    // tests depend on the counting and purging of prepared statements that come with it. The
    // return code is passed on unchanged, so a test sees SQL_ERROR itself.
    SQLRETURN prepare(const std::string& sql) { return getConnection()->prepareStmt(statm.getHstmt(), sql); }

    NDbStatm statm;
};

// Counts matches that do not overlap: the search goes on behind the whole match, so "aa" is found
// twice in "aaaa". The part must not be empty, because the position would then never advance and
// the loop would not end.
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Runs each test against a live connection. Most tests follow one pattern: note a counter, inject
// a failure by name of the ODBC call, make a call on the connection, and then compare the
// counters, the statuses and the trace.
class RetryTest : public ConnectedTest {
protected:
    void TearDown() override
    {
        // Some tests end with the transaction flag still set, and a failed ASSERT can leave a test
        // early at such a point. The flag is cleared before the base class takes the connection
        // down, so that this happens outside a transaction.
        NDbClassTestAccess::setInTransaction(connection, 0);
        ConnectedTest::TearDown();
    }
    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }
    // The newest status stands at the front of the list. Without a status the result is an empty
    // text, so the function can also be used in failure messages of tests that expect no status.
    std::string newestStatusText() { return statuses(session).empty() ? "" : statuses(session).front().text; }

};

TEST_P(RetryTest, ATimeOutIsRepeatedThreeTimesAndThenReported)
{
    // The connection may have executed statements before this point, so only the difference to
    // this count is checked.
    const int before = calls.count("execDirect");
    // The count of -1 lets the failure go on without end, so that only the limit of the retry rule
    // stops the calls: one first execution and three repeats make 4. Each repeat writes one trace
    // line, which gives 3 lines.
    calls.fail("execDirect", 1, -1, {{"S1T00", 0, "timeout expired"}}, SQL_ERROR, "fwdummy");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_EQ(calls.count("execDirect") - before, 4);
    // The fourth failure is not read by the retry rule but by the report.
    EXPECT_EQ(occurrences(settings.trace(), "NDbClass::evalRetry(): SQL_ERROR: (S1T00) timeout expired"), 3);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    EXPECT_NE(newestStatusText().find("(S1T00) timeout expired"), std::string::npos) << newestStatusText();
}

TEST_P(RetryTest, ATimeOutThatClearsIsRepeatedUntilItSucceeds)
{
    const int before = calls.count("execDirect");
    // Two failures and then the real call: 1 + 2 = 3 executions. This stays within the three
    // repeats allowed, so the caller gets the normal result and no status is left behind.
    calls.fail("execDirect", 1, 2, {{"S1T00"}}, SQL_ERROR, "fwdummy");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    EXPECT_EQ(calls.count("execDirect") - before, 3);
    EXPECT_TRUE(statuses(session).empty());
}

TEST_P(RetryTest, ASerializationFailureIsRepeatedOnlyOutsideATransaction)
{
    std::vector<Diagnostic> failures;
    // The two databases report a conflict differently. For SQLite the general state S1000 says too
    // little, and the native code decides: 5 is a busy database and 6 a locked table. PostgreSQL
    // has a state of its own for a deadlock, 40P01.
    if (isSqlite()) {
        failures = {{"40001"}, {"S1000", 5, "database is locked"}, {"S1000", 6, "database table is locked"}};
    } else {
        failures = {{"40001"}, {"40P01", 0, "deadlock detected"}};
    }
    for (const Diagnostic& failure : failures) {
        // Outside a transaction the statement stands alone and can simply run again: one failure
        // and one repeat make 2 executions.
        int before = calls.count("execDirect");
        calls.fail("execDirect", 1, 1, {failure}, SQL_ERROR, "fwdummy");
        EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1) << failure.state << failure.native;
        EXPECT_EQ(calls.count("execDirect") - before, 2) << failure.state << failure.native;

        // Inside a transaction the same failure must come back after a single execution. Repeating
        // only the last statement would not bring back the work of the earlier ones, so the whole
        // transaction is the caller's to repeat.
        NDbClassTestAccess::setInTransaction(connection, 1);
        before = calls.count("execDirect");
        calls.fail("execDirect", 1, 1, {failure}, SQL_ERROR, "fwdummy");
        EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
        EXPECT_EQ(calls.count("execDirect") - before, 1);
        EXPECT_NE(newestStatusText().find("(" + failure.state + ")"), std::string::npos) << newestStatusText();
        // The caller can still read the failure to classify it.
        std::string state, message;
        std::int32_t native = 0;
        // Reporting the failure must not use up its record: state and native code are still
        // readable afterwards, and together they are what isSerializationFailure needs to
        // recognise the conflict.
        EXPECT_EQ(connection.getSqlError(state, message, 0, &native), 1);
        EXPECT_EQ(state, failure.state);
        EXPECT_EQ(native, failure.native);
        EXPECT_TRUE(connection.isSerializationFailure(state, native));
        // The next failure of the list starts outside a transaction again.
        NDbClassTestAccess::setInTransaction(connection, 0);
    }
}

TEST_P(RetryTest, OtherErrorsAreNotRepeated)
{
    // A duplicate key cannot be cured by running the statement again, so one execution is
    // expected. PostgreSQL names it by the state 23505, while SQLite needs state, native code and
    // message together.
    const Diagnostic duplicate = isSqlite() ? Diagnostic{"S1000", 19, "UNIQUE constraint failed: fwdummy.fwdummy"}
                                            : Diagnostic{"23505", 0, "duplicate key value"};
    const int before = calls.count("execDirect");
    calls.fail("execDirect", 1, 1, {duplicate}, SQL_ERROR, "fwdummy");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_EQ(calls.count("execDirect") - before, 1);
    EXPECT_TRUE(connection.isDuplicateKeyError(duplicate.state, duplicate.native, duplicate.message));
    EXPECT_FALSE(connection.isSerializationFailure(duplicate.state, duplicate.native));
    // SQLite uses the native code 19 for constraint failures of different kinds. State and code
    // are the same here as for the duplicate key above, so only the message text can tell the two
    // apart.
    if (isSqlite()) {
        EXPECT_FALSE(connection.isDuplicateKeyError("S1000", 19, "NOT NULL constraint failed: t.a"));
    }
}

TEST_P(RetryTest, AGeneralWarningReportedAsAnErrorIsRepeated)
{
    const int before = calls.count("execDirect");
    // Two records are injected to show that all of them are read: the state of the first one
    // stands in the trace line of the retry rule, and the message of the second follows on a line
    // of its own. The error itself is dropped and the statement runs a second time.
    calls.fail("execDirect", 1, 1, {{"01000", 0, "general warning"}, {"01000", 0, "second record"}}, SQL_ERROR,
               "fwdummy");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    EXPECT_EQ(calls.count("execDirect") - before, 2);
    const std::string trace = settings.trace();
    EXPECT_NE(trace.find("NDbClass::evalRetry(): Ignoring SQL_ERROR: (01000) \n"), std::string::npos);
    EXPECT_NE(trace.find("\nsecond record\n"), std::string::npos);
}

TEST_P(RetryTest, InformationRecordsBecomeStatusesExceptOptionValueChanged)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(connection.odbc().allocStmt(connection.getHdbc(), &stmt), SQL_SUCCESS);

    // When the changed option value is the only record, nothing is left to tell the caller: the
    // result is turned into plain SQL_SUCCESS, no status is made and no error stays pending.
    calls.fail("execDirect", 1, 1, {{"01S02", 0, "option value changed"}}, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(connection.doSQLExecDirect(stmt, "SELECT 1 FROM fwdummy"), SQL_SUCCESS);
    EXPECT_TRUE(statuses(session).empty());
    EXPECT_EQ(connection.isBufErrorPending(), 0);
    // The cursor of the first SELECT has to be closed before the same statement handle can execute
    // again.
    connection.doSQLFreeStmt(stmt, SQL_CLOSE);

    // With a second record next to it, the changed option value is still left out, but the result
    // stays SQL_SUCCESS_WITH_INFO. Of the two records only the truncation becomes a status, its
    // text built from the message and the state in brackets.
    calls.fail("execDirect", 1, 1, {{"01004", 0, "Data truncated"}, {"01S02", 0, "option value changed"}},
               SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(connection.doSQLExecDirect(stmt, "SELECT 1 FROM fwdummy"), SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(statuses(session).size(), 1u);
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    EXPECT_EQ(statuses(session).front().text, "Data truncated (01004).");
    EXPECT_EQ(statuses(session).front().code, static_cast<std::uint32_t>(VxMsgAlien));
    // The handle is passed by reference, and dropping it sets the caller's variable to null, so it
    // cannot be used again by mistake.
    connection.doSQLFreeStmt(stmt, SQL_DROP);
    EXPECT_TRUE(stmt == SQL_NULL_HSTMT);
}

TEST_P(RetryTest, NeedDataAndNoDataAreReturnedAtOnce)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(connection.odbc().allocStmt(connection.getHdbc(), &stmt), SQL_SUCCESS);
    // SQL_NEED_DATA is forced without any diagnostic record. It is a normal step of sending
    // parameter data and not a failure, so the call must be made exactly once.
    calls.fail("paramData", 1, 1, {}, SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    EXPECT_EQ(connection.doSQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(calls.count("paramData"), 1);

    ASSERT_EQ(connection.doSQLExecDirect(stmt, "SELECT 1 FROM fwdummy"), SQL_SUCCESS);
    ASSERT_EQ(connection.doSQLFetch(stmt), SQL_SUCCESS);
    // The table holds a single row, so the second fetch meets the real end of the data without an
    // injected failure. The fetch handles this itself and writes its own trace line.
    EXPECT_EQ(connection.doSQLFetch(stmt), SQL_NO_DATA_FOUND);
    EXPECT_NE(settings.trace().find("NDbClass::doSQLFetch(): SQL_NO_DATA_FOUND\n"), std::string::npos);

    const int getDataBefore = calls.count("getData");
    // For getData the same return code, 100, is not handled by the call itself. It reaches the
    // retry rule, which traces it as unforeseen but still returns it without a repeat.
    calls.fail("getData", 1, 1, {}, SQL_NO_DATA_FOUND);
    char buffer[8];
    SQLLEN length = 0;
    EXPECT_EQ(connection.doSQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length), SQL_NO_DATA_FOUND);
    EXPECT_EQ(calls.count("getData") - getDataBefore, 1);
    EXPECT_NE(settings.trace().find("NDbClass::evalRetry(): Unforeseen retcode: (100) \n"), std::string::npos);
    connection.doSQLFreeStmt(stmt, SQL_DROP);
}

TEST_P(RetryTest, ALostLinkOutsideATransactionReconnectsAndRepeatsADirectExecution)
{
    database->exec("CREATE TABLE item (id INTEGER NOT NULL)");
    database->exec("INSERT INTO item (id) VALUES (1)");
    SPtr<OneStatementSet> cached = new OneStatementSet(connection, &session);
    ASSERT_EQ(cached->prepare("SELECT id FROM item"), SQL_SUCCESS);
    connection.getStatmSets().setAt("Item", cached);
    // After this only the map of the connection holds the set, so the reconnect can really destroy
    // it together with its handle.
    cached.reset();
    ASSERT_EQ(connection.getStmtCount(), 1);

    // These numbers are taken after the set has been prepared and before the failure is injected,
    // so whatever is recorded beyond them belongs to the failing call and its reconnect.
    const std::size_t connectsBefore = calls.connects.size();
    const std::size_t optionsBefore = calls.options.size();
    const std::size_t execsBefore = calls.directExecutions.size();
    const std::uint32_t linkBefore = connection.getLinkNumber();
    calls.fail("execDirect", 1, 1, {{"08S01", 0, "communication link failure"}}, SQL_ERROR, "fwdummy");

    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1) << newestStatusText();
    EXPECT_TRUE(statuses(session).empty());

    // The connect of the lost link once more, on a connection of its own;
    // the lost one is disconnected and freed.
    ASSERT_GE(connectsBefore, 1u);
    ASSERT_EQ(calls.connects.size(), connectsBefore + 1);
    const ConnectCall& again = calls.connects.back();
    EXPECT_EQ(again.connectString, calls.connects[connectsBefore - 1].connectString);
    EXPECT_NE(again.connectString.find(database->getConnectString()), std::string::npos);
    EXPECT_EQ(connection.getLinkNumber(), linkBefore + 1);
    EXPECT_EQ(calls.liveConnectionHandles, 1);
    EXPECT_EQ(calls.openLinks, 1);
    EXPECT_EQ(NDbClassTestAccess::retiredConnections(connection), 0u);
    // The connection options of the first connect, set on the new connection.
    std::vector<std::pair<SQLUSMALLINT, SQLULEN>> set;
    for (std::size_t i = optionsBefore; i < calls.options.size(); ++i) {
        set.emplace_back(calls.options[i].option, calls.options[i].value);
    }
    // The first three entries are read by index below, so a shorter list has to end the test here.
    ASSERT_GE(set.size(), 3u);
    EXPECT_EQ(set[0], std::make_pair(SQLUSMALLINT{SQL_AUTOCOMMIT}, SQLULEN{SQL_AUTOCOMMIT_OFF}));
    EXPECT_EQ(set[1], std::make_pair(SQLUSMALLINT{SQL_ODBC_CURSORS}, SQLULEN{SQL_CUR_USE_DRIVER}));
    EXPECT_EQ(set[2],
              std::make_pair(SQLUSMALLINT{SQL_TXN_ISOLATION}, static_cast<SQLULEN>(connection.getDefaultIsolation())));
    // Later options could switch autocommit on again, so the last value counts and not only the
    // first. Starting from ON makes the check fail unless an OFF is really found.
    SQLULEN lastAutocommit = SQL_AUTOCOMMIT_ON;
    for (const auto& [option, value] : set) {
        if (option == SQL_AUTOCOMMIT) lastAutocommit = value;
    }
    EXPECT_EQ(lastAutocommit, SQLULEN{SQL_AUTOCOMMIT_OFF});
    // The statement ran once before the reconnect and once after it.
    std::vector<std::size_t> execs;
    // Each recorded execution carries the number of connects made before it. With one connect at
    // the start the expected list is {1, 2}: the failed run on the lost link and the repeat on the
    // new one.
    for (std::size_t i = execsBefore; i < calls.directExecutions.size(); ++i) {
        if (calls.directExecutions[i].text.find("fwdummy") != std::string::npos) {
            execs.push_back(calls.directExecutions[i].connectsBefore);
        }
    }
    EXPECT_EQ(execs, (std::vector<std::size_t>{connectsBefore, connectsBefore + 1}));
    EXPECT_NE(settings.trace().find("NDbClass::evalRetry(): Trying to reconnect\n"), std::string::npos);

    // The cached statement sets are gone with their handles.
    EXPECT_EQ(connection.getStatmSets().getCount(), 0);
    EXPECT_EQ(connection.getStmtCount(), 0);

    // Statements prepared on the new connection work and see the data.
    SPtr<OneStatementSet> fresh = new OneStatementSet(connection, &session);
    connection.getStatmSets().setAt("Item", fresh);
    ASSERT_EQ(fresh->prepare("SELECT COUNT(*) FROM item"), SQL_SUCCESS);
    ASSERT_EQ(connection.doSQLExecute(fresh->statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.doSQLFetch(fresh->statm.getHstmt()), SQL_SUCCESS);
    SQLINTEGER count = 0;
    SQLLEN indicator = 0;
    ASSERT_EQ(connection.doSQLGetData(fresh->statm.getHstmt(), 1, SQL_C_SLONG, &count, 0, &indicator), SQL_SUCCESS);
    EXPECT_EQ(count, 1);
    connection.doSQLFreeStmt(fresh->statm.getHstmt(), SQL_CLOSE);
    // Autocommit is still off on the new connection.
    ASSERT_EQ(execOn(connection.getHdbc(), "INSERT INTO item (id) VALUES (2)"), SQL_SUCCESS);
    // The database object asks over a session of its own, which cannot see uncommitted rows. The
    // count stays at 1 although the connection has just inserted a second row; with autocommit on
    // it would be 2.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM item"), "1");
    fresh.reset();
}

// A prepare belongs to a statement handle, and that handle is gone with the lost connection. So
// the link is replaced but the call is not repeated: the caller gets SQL_ERROR with the state
// 08S01 still pending.
TEST_P(RetryTest, ALostLinkOfACallThatCannotRunAgainIsReportedAfterReconnecting)
{
    SPtr<OneStatementSet> set = new OneStatementSet(connection, &session);
    connection.getStatmSets().setAt("Item", set);
    calls.fail("prepare", 1, 1, {{"08S01", 0, "communication link failure"}});
    EXPECT_EQ(set->prepare("SELECT 1 FROM fwdummy"), SQL_ERROR);
    EXPECT_EQ(connection.getBufSqlState(), "08S01");
    EXPECT_EQ(connection.isBufErrorPending(), 1);
    EXPECT_EQ(calls.liveConnectionHandles, 1);
    EXPECT_EQ(calls.openLinks, 1);
    // The reconnect empties the map although the test still holds a reference to the set, and the
    // set's statement no longer counts as prepared.
    EXPECT_EQ(connection.getStatmSets().getCount(), 0);
    EXPECT_EQ(connection.getStmtCount(), 0);
    // The next statement goes to the new connection.
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    set.reset();

    // A fetch of the connection's own statement: reported, and the
    // statement that died with the lost connection is not used again.
    calls.fail("fetch", 1, 1, {{"08S01", 0, "communication link failure"}});
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_NE(newestStatusText().find("(08S01) communication link failure"), std::string::npos) << newestStatusText();
    // Two links were lost in this test, one by the prepare and one by the fetch, and each was
    // replaced once.
    EXPECT_EQ(connection.getLinkNumber(), 2u);
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    EXPECT_EQ(calls.liveConnectionHandles, 1);
    EXPECT_EQ(calls.openLinks, 1);
}

// The earlier work of the transaction was lost with the link, so a silent reconnect would let the
// caller go on as if it were still there. The number of connects must therefore not change.
TEST_P(RetryTest, ALostLinkInsideATransactionIsLeftToTheCaller)
{
    NDbClassTestAccess::setInTransaction(connection, 1);
    const std::size_t connectsBefore = calls.connects.size();
    calls.fail("execDirect", 1, 1, {{"08S01", 0, "communication link failure"}}, SQL_ERROR, "fwdummy");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_EQ(calls.connects.size(), connectsBefore);
    EXPECT_NE(newestStatusText().find("(08S01) communication link failure"), std::string::npos);
}

TEST_P(RetryTest, AFailedReconnectReportsTheLostLink)
{
    const std::uint32_t linkBefore = connection.getLinkNumber();
    calls.fail("execDirect", 1, 1, {{"08S01", 0, "communication link failure"}}, SQL_ERROR, "fwdummy");
    // Every attempt to connect again fails. The caller must nevertheless read the cause, 08S01,
    // and not the 08001 of the failed reconnect that followed it.
    calls.fail("driverConnect", 1, -1, {{"08001", 0, "server not reachable"}});
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_NE(newestStatusText().find("(08S01) communication link failure"), std::string::npos) << newestStatusText();
    // The old connection is kept: nothing better is there.
    EXPECT_EQ(connection.getLinkNumber(), linkBefore);
    EXPECT_EQ(calls.liveConnectionHandles, 1);
    EXPECT_EQ(calls.openLinks, 1);
    EXPECT_EQ(NDbClassTestAccess::retiredConnections(connection), 0u);
    EXPECT_NE(settings.trace().find("NDbClass::evalRetry(): Reconnect failed\n"), std::string::npos);
}

TEST_P(RetryTest, RepeatedLostLinksLeaveOneConnection)
{
    // With the first connect this makes four connections in all. If a round left its lost
    // connection behind, the counts of handles and links below would be above 1.
    for (int i = 0; i < 3; ++i) {
        calls.fail("execDirect", 1, 1, {{"08S01", 0, "communication link failure"}}, SQL_ERROR, "fwdummy");
        EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1) << newestStatusText();
    }
    EXPECT_EQ(calls.liveConnectionHandles, 1);
    EXPECT_EQ(calls.openLinks, 1);
    if (!isSqlite()) {
        // The server holds one session of this connection, not four.
        EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '" +
                                      database->serverDatabaseName() + "' AND pid <> pg_backend_pid()"),
                  "1");
    }
}

TEST_P(RetryTest, AReconnectedConnectionHasThePresettingsOfTheFirstConnect)
{
    // The new default holds only for sessions started after the change. The session of the
    // reconnect therefore starts with the setting off, and the "on" checked at the end can only
    // come from the presettings made on the new link.
    if (!isSqlite()) {
        // New sessions of the database start with the setting off.
        database->exec("ALTER DATABASE " + database->serverDatabaseName() + " SET standard_conforming_strings = off");
        ASSERT_EQ(database->queryText("SHOW standard_conforming_strings"), "off");
    }
    calls.fail("execDirect", 1, 1, {{"08S01", 0, "communication link failure"}}, SQL_ERROR, "fwdummy");
    ASSERT_EQ(connection.checkSingleRowTable("fwdummy"), 1) << newestStatusText();
    ASSERT_EQ(connection.getLinkNumber(), 1u);
    if (isSqlite()) {
        // The driver's busy timeout, SQLite's own wait off.
        EXPECT_NE(calls.connects.back().connectString.find("Timeout=" + std::to_string(NDbClass::sqliteBusyTimeoutMs)),
                  std::string::npos);
        EXPECT_EQ(queryOn(connection.getHdbc(), "PRAGMA busy_timeout"), "0");
        EXPECT_EQ(queryOn(connection.getHdbc(), "PRAGMA journal_mode"), "wal");
        // By default SQLite ignores case in LIKE and would answer 1. The 0 shows that the new link
        // has been switched to tell capitals from small letters.
        EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT 'a' LIKE 'A'"), "0");
    } else {
        // The keys are the isolation values of ODBC, and the texts are the names the server gives
        // the same levels. The ASSERT on the count comes first because at() throws for a missing
        // key.
        const std::map<std::int32_t, std::string> levels = {
            {1, "read uncommitted"}, {2, "read committed"}, {4, "repeatable read"}, {8, "serializable"}};
        ASSERT_EQ(levels.count(connection.getDefaultIsolation()), 1u);
        EXPECT_EQ(queryOn(connection.getHdbc(), "SHOW transaction_isolation"),
                  levels.at(connection.getDefaultIsolation()));
        EXPECT_EQ(queryOn(connection.getHdbc(), "SHOW standard_conforming_strings"), "on");
    }
    // Autocommit is off.
    ASSERT_EQ(execOn(connection.getHdbc(), "INSERT INTO fwdummy (fwdummy) VALUES ('Y')"), SQL_SUCCESS);
    // Read over another session, the count shows only the committed row. A 2 would mean that the
    // insert had been committed by itself.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwdummy"), "1");
}

// The server ends the session of the connection, as an administrator or a
// restart of the server does.
class ServerEndsSessionTest : public RetryTest {
protected:
    void SetUp() override
    {
        RetryTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends only that function, not this one.
        // Without this check the steps below would run on a connection that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        connectsBefore = calls.connects.size();
        const std::string pid = backendPid();
        ASSERT_FALSE(pid.empty());
        // The transaction the query opened is ended, as the entry points do.
        ASSERT_EQ(connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_COMMIT), SQL_SUCCESS);
        ASSERT_EQ(database->queryText("SELECT pg_terminate_backend(" + pid + ")"), "1");
        // The backend ends soon after the signal.
        const std::string alive = "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + pid;
        // Waits at most 200 times 10 ms, about 2 seconds, and stops as soon as the server no
        // longer lists the process. A test that started earlier could still find the old session
        // alive.
        for (int i = 0; i < 200 && database->queryText(alive) != "0"; ++i) ::usleep(10000);
        endedPid = pid;
    }
    // Asks over the connection's own link, so a different number afterwards proves a new session.
    // With autocommit off even this SELECT opens a transaction, which is ended here so that none
    // stays open behind the caller's back.
    std::string backendPid()
    {
        std::string pid = queryOn(connection.getHdbc(), "SELECT pg_backend_pid()");
        connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_COMMIT);
        return pid;
    }
    std::size_t connectsBefore = 0;
    std::string endedPid;
};

// No failure is injected here: the loss is the one the driver itself reports for the ended
// session, and the retry rule has to recognise it. The new process number shows that the repeat
// ran in another session.
TEST_P(ServerEndsSessionTest, TheNextDirectExecutionReconnectsOnceAndSucceeds)
{
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1) << newestStatusText();
    EXPECT_TRUE(statuses(session).empty());
    EXPECT_EQ(calls.connects.size(), connectsBefore + 1);
    EXPECT_EQ(calls.liveConnectionHandles, 1);
    EXPECT_EQ(calls.openLinks, 1);
    EXPECT_NE(settings.trace().find("NDbClass::evalRetry(): Trying to reconnect\n"), std::string::npos);
    const std::string pid = backendPid();
    EXPECT_FALSE(pid.empty());
    EXPECT_NE(pid, endedPid);
}

TEST_P(ServerEndsSessionTest, APreparedExecutionReportsTheLossAndTheNextCallSucceeds)
{
    // Only the cache holds the set, so that the reconnect drops its
    // statement while the lost connection is still there.
    SPtr<OneStatementSet> set = new OneStatementSet(connection, &session);
    connection.getStatmSets().setAt("Item", set);
    // A plain pointer does not keep the set alive. It is valid only until the reconnect empties
    // the map, so it must not be used after the failing call.
    OneStatementSet* cached = set.get();
    set.reset();
    SQLRETURN rc = SQL_SUCCESS;
    {
        DriverLeaksIgnored ignored;
        rc = cached->prepare("SELECT 1 FROM fwdummy");
        // The loss may show up in the prepare or only in the execution. If the prepare has failed,
        // the set is already destroyed, so its handle may be read only after a success.
        if (rc == SQL_SUCCESS) rc = connection.doSQLExecute(cached->statm.getHstmt());
    }
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(connection.getStatmSets().getCount(), 0);
    EXPECT_TRUE(connection.isLostLink(connection.getBufSqlState(), connection.getBufSqlMessage()))
        << connection.getBufSqlState() << " " << connection.getBufSqlMessage();
    EXPECT_EQ(calls.connects.size(), connectsBefore + 1);
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1) << newestStatusText();
    // The same number as before the last call: it used the link that the failed statement had
    // already re-established.
    EXPECT_EQ(calls.connects.size(), connectsBefore + 1);
    EXPECT_EQ(calls.liveConnectionHandles, 1);
}

TEST_P(ServerEndsSessionTest, InsideATransactionTheLossIsReported)
{
    NDbClassTestAccess::setInTransaction(connection, 1);
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_EQ(calls.connects.size(), connectsBefore);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    EXPECT_TRUE(connection.isLostLink(connection.getReportedSqlState(), connection.getReportedSqlMessage()))
        << newestStatusText();
}

// During the transaction the loss is only reported. The rollback ends the transaction and is the
// point where the link is replaced, so the statement after it finds a working connection and
// causes no further connect.
TEST_P(ServerEndsSessionTest, ALossInsideATransactionIsReestablishedOnceWhenItEnds)
{
    NDbClassTestAccess::setInTransaction(connection, 1);
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_EQ(calls.connects.size(), connectsBefore);
    connection.rollbackTrans();
    EXPECT_FALSE(connection.isInTransaction());
    EXPECT_EQ(calls.connects.size(), connectsBefore + 1);
    EXPECT_EQ(calls.openLinks, 1);
    EXPECT_NE(settings.trace().find("NDbClass::reconnectAfterLoss(): Trying to reconnect\n"), std::string::npos);
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1) << newestStatusText();
    EXPECT_EQ(calls.connects.size(), connectsBefore + 1);
    EXPECT_NE(backendPid(), endedPid);
}

// Only PostgreSQL is listed, since SQLite runs inside the process and has no server session that
// could be ended.
INSTANTIATE_TEST_SUITE_P(Databases, ServerEndsSessionTest, ::testing::Values(TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST_P(RetryTest, StatementTextsGoToTheTraceSinkAndTheTraceInPieces)
{
    // Keeps each text before it answers, so a refused text is recorded as well. The return value
    // tells the connection whether the sink took the text.
    struct Sink : NDbTraceSink {
        bool callTrace(const std::string& text) override
        {
            texts.push_back(text);
            return !failing;
        }
        std::vector<std::string> texts;
        bool failing = false;
    } sink;
    setTraceSink(&sink);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(connection.odbc().allocStmt(connection.getHdbc(), &stmt), SQL_SUCCESS);

    // 76 characters: one piece of 75 and one of 1.
    std::string text = "SELECT 1 FROM fwdummy";
    // The text has 21 characters, so 55 blanks are inserted behind the "1". The last letter, "y",
    // is then the 76th character and forms the second piece in the trace. The sink gets the text
    // undivided.
    text.insert(8, 76 - text.size(), ' ');
    ASSERT_EQ(text.size(), 76u);
    EXPECT_EQ(connection.doSQLExecDirect(stmt, text), SQL_SUCCESS);
    connection.doSQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"executing statement: ", text}));
    EXPECT_NE(
        settings.trace().find("NDbClass::doSQLExecDirect(): Executing statement: \n" + text.substr(0, 75) + "\ny\n"),
        std::string::npos);

    // 75 characters: one piece.
    const std::string exact = "SELECT 1 FROM fwdummy" + std::string(54, ' ');
    sink.texts.clear();
    EXPECT_EQ(connection.doSQLPrepare(stmt, exact), SQL_SUCCESS);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"preparing statement: ", exact}));
    EXPECT_NE(settings.trace().find("NDbClass::doSQLPrepare(): Prepared statement: \n" + exact +
                                    "\nNDbClass::doSQLPrepare(): Preparing cursor: "),
              std::string::npos);

    // A failing sink raises its error and the statement is not run.
    sink.failing = true;
    // The sink is asked before the statement goes to the driver, so its refusal must leave the
    // number of executions as it is.
    const int before = calls.count("execDirect");
    try {
        connection.doSQLExecDirect(stmt, "SELECT 1 FROM fwdummy");
        ADD_FAILURE() << "a failing trace sink was ignored";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.statusCode, VxMsgBadObject);
    }
    EXPECT_EQ(calls.count("execDirect"), before);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "FW:10088");
    // The sink is a local object of this test, so the connection code must let go of its address
    // before the test returns.
    setTraceSink(nullptr);
    connection.doSQLFreeStmt(stmt, SQL_DROP);
}

TEST_P(RetryTest, StatementOptionsAreRefusedDuringABlobTransfer)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(connection.odbc().allocStmt(connection.getHdbc(), &stmt), SQL_SUCCESS);
    // While the connection carries the name of a blob attribute, both setting and reading a
    // statement option are refused by an exception. After the name has been taken back, the very
    // same call succeeds.
    NDbClassTestAccess::setBlobAttrName(connection, "picture");
    try {
        connection.doSQLSetStmtOption(stmt, SQL_MAX_ROWS, 15);
        ADD_FAILURE() << "accepted during a blob transfer";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.statusCode, VxMsgBlobOperationInProgress);
    }
    SQLULEN value = 0;
    EXPECT_THROW(connection.doSQLGetStmtOption(stmt, SQL_MAX_ROWS, &value), NBaException);
    EXPECT_EQ(statuses(session).front().key, "FW:10101");
    NDbClassTestAccess::setBlobAttrName(connection, "");
    EXPECT_EQ(connection.doSQLSetStmtOption(stmt, SQL_MAX_ROWS, 15), SQL_SUCCESS);
    connection.doSQLFreeStmt(stmt, SQL_DROP);
}

TEST_P(RetryTest, PreparedStatementsAreCountedAndPurgedAboveTheLimit)
{
    NDbClassTestAccess::setMaxPreparedStmts(connection, 4);
    for (int i = 0; i < 4; ++i) {
        // The pointer ends with each pass, which leaves the map as the only holder. These four
        // sets are therefore free to be purged later.
        SPtr<OneStatementSet> set = new OneStatementSet(connection, &session);
        connection.getStatmSets().setAt("Set" + std::to_string(i), set);
        ASSERT_EQ(set->prepare("SELECT 1 FROM fwdummy"), SQL_SUCCESS);
    }
    // At the limit nothing is purged.
    EXPECT_EQ(connection.getStmtCount(), 4);
    EXPECT_EQ(connection.getStatmSets().getCount(), 4);
    EXPECT_EQ(settings.trace().find("purging key"), std::string::npos);

    // A failed prepare counts as well and purges nothing.
    SPtr<OneStatementSet> busy = new OneStatementSet(connection, &session);
    connection.getStatmSets().setAt("Set4", busy);
    calls.fail("prepare", 1, 1, {{"42000", 0, "syntax error"}});
    EXPECT_EQ(busy->prepare("SELECT 1 FROM fwdummy"), SQL_ERROR);
    EXPECT_EQ(connection.getStmtCount(), 5);
    EXPECT_EQ(settings.trace().find("purging key"), std::string::npos);

    // The next successful prepare purges while more than 4 handles are
    // prepared: to 5 - 5/5 = 4 sets, then (4 - 4/5 = 4) one set more, never
    // the set in use.
    SPtr<OneStatementSet> other = new OneStatementSet(connection, &session);
    // This is the sixth prepared handle. Dropping one set leaves 5, still above the limit of 4, so
    // a second one goes and leaves 4: two idle sets, the busy one and this one. It was never put
    // in the map, which therefore counts only 3.
    ASSERT_EQ(other->prepare("SELECT 1 FROM fwdummy"), SQL_SUCCESS);
    EXPECT_EQ(connection.getStatmSets().getCount(), 3);
    EXPECT_EQ(connection.getStmtCount(), 4);
    EXPECT_EQ(occurrences(settings.trace(), "NDbClass::purgeStatmSetMap(): purging key: Set"), 2);
    SPtr<NDbStatmSet> found;
    EXPECT_TRUE(connection.getStatmSets().lookup("Set4", found));
    found.reset();
    busy.reset();
    other.reset();
}

TEST_P(RetryTest, APurgeSkipsTheSetsHeldElsewhere)
{
    std::vector<SPtr<NDbStatmSet>> held;
    for (int i = 0; i < 17; ++i) {
        SPtr<NDbStatmSet> set = new NDbStatmSet(&session, connection.getHenv(), connection.getHdbc(), &connection);
        connection.getStatmSets().setAt("Class" + std::to_string(i), set);
        // Of the 17 sets only number 5 is left to the map alone. The purge is asked to go down to
        // 8 but can remove just this one, so it stops at 16 and says so in the trace.
        if (i != 5) held.push_back(set);
    }
    connection.purgeStatmSetMap(8);
    EXPECT_EQ(connection.getStatmSets().getCount(), 16);
    const std::string trace = settings.trace();
    EXPECT_NE(trace.find("NDbClass::purgeStatmSetMap(): purging key: Class5\n"), std::string::npos);
    EXPECT_NE(trace.find("NDbClass::purgeStatmSetMap(): couldn't purge down to: 8. Map size remains: 16\n"),
              std::string::npos);
    SPtr<NDbStatmSet> gone;
    EXPECT_FALSE(connection.getStatmSets().lookup("Class5", gone));
}

// Runs each test of the suite once per database. The last argument turns the parameter into the
// end of the test's name, so a failure shows at once which database it happened on.
INSTANTIATE_TEST_SUITE_P(Databases, RetryTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

}  // namespace
