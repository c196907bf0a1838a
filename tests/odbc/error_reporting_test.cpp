// Database failures turned into statuses, the buffered ODBC error, the
// evaluation of a WHERE text and the one-row table check, on both databases.
#include <gtest/gtest.h>

#include <string>

#include "faulty_calls.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "odbc/connection.h"
#include "odbc/sql_error.h"
#include "odbc_support.h"

using namespace odbctest;

namespace {

// Fixture whose tests run once per database of the instantiation below. Its helpers deal with two
// things that outlast a single statement: the transaction this connection may have open and the
// match cache shared by the whole process.
class ErrorReportingTest : public ConnectedTest {
protected:
    // Changes made by another connection, seen by this one from its next
    // transaction on.
    void changeElsewhere(const std::string& sql)
    {
        database->exec(sql);
        // Ends the transaction this connection may have open, because a view of the data taken
        // before the other connection's change could go on hiding it.
        connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_COMMIT);
    }
    // The added newline ties the match to the end of a traced line, so a line that goes on after
    // the text does not count. What stands before the text is not checked.
    bool traced(const std::string& line) const { return settings.trace().find(line + "\n") != std::string::npos; }
    // A text of this test run, so that the process-wide match cache of an
    // earlier test cannot answer.
    std::string where(const std::string& condition) const
    {
        // Adds a comparison of the test's name with itself, which is true and leaves the result to
        // the condition. The name includes the parameter's suffix, so the runs on the two
        // databases differ as well. AND binds tighter than OR, so a condition with an outer OR
        // needs its own parentheses.
        return condition + " AND '" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "' = '" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "'";
    }

};

TEST_P(ErrorReportingTest, TheOneRowTableCheck)
{
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    EXPECT_TRUE(statuses(session).empty());

    // With two rows the check answers 0 and traces the reason, but queues no status. The empty
    // table further down does queue one.
    changeElsewhere("INSERT INTO fwdummy (fwdummy) VALUES ('Y')");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_TRUE(traced("The table fwdummy has more than one record - bad size"));
    EXPECT_TRUE(statuses(session).empty());

    changeElsewhere("DELETE FROM fwdummy");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_TRUE(traced("The table fwdummy has no records or is inaccessable"));
    ASSERT_EQ(statuses(session).size(), 1u);
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    // Searching backwards from position 0 tests for a prefix, which leaves the line number after
    // it open.
    EXPECT_EQ(statuses(session).front().text.rfind("Db-Exception in src/odbc/error_reporting.cpp at line: ", 0), 0u);
}

TEST_P(ErrorReportingTest, AMissingTableIsReportedWithTheDriversError)
{
    EXPECT_EQ(connection.checkSingleRowTable("fwmissing"), 0);
    ASSERT_FALSE(statuses(session).empty());
    const StatusText status = statuses(session).front();
    EXPECT_EQ(status.key, "Sql Error");
    // Compared with what the connection itself reports, so the test does not depend on the wording
    // of either driver.
    EXPECT_NE(status.text.find(" (" + connection.getReportedSqlState() + ") " + connection.getReportedSqlMessage()),
              std::string::npos);
    EXPECT_NE(status.text.find("fwmissing"), std::string::npos) << status.text;
    EXPECT_FALSE(connection.getReportedSqlState().empty());
}

TEST_P(ErrorReportingTest, ThePendingErrorStaysBufferedUntilConsumed)
{
    EXPECT_EQ(connection.checkSingleRowTable("fwmissing"), 0);
    std::string state1, state2, state3, message;
    std::int32_t native = 7;
    // The third argument decides whether the error stays: 1 keeps it buffered and 0 consumes it.
    // Both calls therefore answer 1 with the same state, and the third call answers 2.
    EXPECT_EQ(connection.getSqlError(state1, message, 1, &native), 1);
    EXPECT_EQ(connection.getSqlError(state2, message, 0), 1);
    EXPECT_EQ(state1, state2);
    EXPECT_EQ(state1, connection.getReportedSqlState());
    EXPECT_EQ(native, connection.getBufNativeError());
    // Consumed: the driver is asked, and the connection holds nothing.
    EXPECT_EQ(connection.getSqlError(state3, message, 0), 2);
    EXPECT_NE(state3, state1);
}

TEST_P(ErrorReportingTest, DoesMatchAsksTheOneRowTableNotTheClassTable)
{
    // A SELECT on this empty table would find no row even for 1 = 1, so the answer 1 below shows
    // that the condition ran against fwdummy.
    changeElsewhere("CREATE TABLE item (id INTEGER)");  // empty
    const int before = calls.count("execDirect");
    EXPECT_EQ(connection.doesMatch("Item", where("1 = 1")), 1);
    EXPECT_EQ(connection.doesMatch("Item", where("1 = 0")), 0);
    EXPECT_EQ(calls.count("execDirect") - before, 2);
    EXPECT_EQ(calls.executed.back(), "SELECT 1 FROM \"fwdummy\" WHERE " + where("1 = 0"));
    EXPECT_TRUE(traced("\tNDbClass::doesMatch(): Match!"));
    EXPECT_TRUE(traced("\tNDbClass::doesMatch(): No Match!"));
}

TEST_P(ErrorReportingTest, DoesMatchCachesTheLastTextForEveryClass)
{
    // Counts are compared as differences, so that statements executed before this point do not
    // matter.
    const int before = calls.count("execDirect");
    EXPECT_EQ(connection.doesMatch("Item", where("2 > 1")), 1);
    // Another class with the same text causes no second execution: the cache goes by the text
    // alone.
    EXPECT_EQ(connection.doesMatch("Order", where("2 > 1")), 1);
    EXPECT_EQ(calls.count("execDirect") - before, 1);
    EXPECT_TRUE(traced("NDbClass::doesMatch(): Cache match!"));

    EXPECT_EQ(connection.doesMatch("Item", ""), 1);
    EXPECT_TRUE(traced("NDbClass::doesMatch(): Empty where -> MATCH!"));
    EXPECT_EQ(calls.count("execDirect") - before, 1);
    // The empty text did not replace the cached one.
    EXPECT_EQ(connection.doesMatch("Item", where("2 > 1")), 1);
    EXPECT_EQ(calls.count("execDirect") - before, 1);
}

TEST_P(ErrorReportingTest, AFailedEvaluationIsReportedAndNotCached)
{
    const std::string bad = where("no_such_column = 1");
    EXPECT_EQ(connection.doesMatch("Item", bad), 0);
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    // Taken after the first failure, so the difference of 1 belongs to the repetition: the text
    // went to the database again and was not answered from the cache.
    const int before = calls.count("execDirect");
    EXPECT_EQ(connection.doesMatch("Item", bad), 0);
    EXPECT_EQ(calls.count("execDirect") - before, 1);
}

TEST_P(ErrorReportingTest, ReportsByTheCodeOfTheException)
{
    // Code 1: a "Db Error" status with file and line, raised.
    try {
        connection.reportDbException(NDbException(NDbException::DatabaseFailure, "src/odbc/x.cpp", 12));
        ADD_FAILURE() << "code 1 was not raised";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.statusCode, VxMsgAlien);
    }
    ASSERT_FALSE(statuses(session).empty());
    EXPECT_EQ(statuses(session).front().key, "Db Error");
    EXPECT_EQ(statuses(session).front().text, "Db-Exception in src/odbc/x.cpp at line: 12");

    // Code 2: the newest status is raised again, nothing is added.
    createStatus(VxError, VxMsgBadObject, "3");
    // Counted after createStatus, so equality below shows that reporting adds no status of its
    // own.
    const std::size_t count = statuses(session).size();
    try {
        connection.reportDbException(NDbException(NDbException::StatusQueued, "src/odbc/x.cpp", 13));
        ADD_FAILURE() << "code 2 was not raised";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.statusCode, VxMsgBadObject);
    }
    EXPECT_EQ(statuses(session).size(), count);
}

TEST_P(ErrorReportingTest, AnOdbcFailureClosesTheCursorOfTheCurrentStatement)
{
    // Builds by hand what makes statm the connection's current statement: the set names it as
    // current, and the connection holds the set under the key it treats as current.
    SPtr<NDbStatmSet> set = new NDbStatmSet(&session, connection.getHenv(), connection.getHdbc(), &connection);
    NDbStatm statm(&session, connection.getHdbc(), set.get());
    set->setCurrentStatm(&statm);
    connection.getStatmSets().setAt("NFwDummy", set);
    connection.setCurrentStatmSetKey("NFwDummy");
    ASSERT_EQ(connection.odbc().allocStmt(connection.getHdbc(), &statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), "SELECT fwdummy FROM fwdummy"), SQL_SUCCESS);
    // Executed but not fetched, so a cursor is open when the failure is reported.
    ASSERT_EQ(connection.doSQLExecute(statm.getHstmt()), SQL_SUCCESS);

    // Unlike codes 1 and 2 this one returns normally; an exception would fail the test, since
    // nothing here catches it.
    connection.reportDbException(NDbException(NDbException::OdbcFailure, "src/odbc/x.cpp", 14));
    EXPECT_EQ(statuses(session).front().key, "Sql Error");
    // The cursor is closed and the statement still prepared: it runs again.
    EXPECT_EQ(connection.doSQLExecute(statm.getHstmt()), SQL_SUCCESS);
    EXPECT_EQ(connection.doSQLFetch(statm.getHstmt()), SQL_SUCCESS);
    // The connection gives up the set here, because the set points to statm, which ends with this
    // function while the connection lives on.
    connection.getStatmSets().removeAll();
    connection.dropStmt(statm.getHstmt());
}

TEST_P(ErrorReportingTest, TheErrorReaderFindsNothingOnAHandleWithoutDiagnostics)
{
    // The presets differ from the expected result, so the empty message below must have been
    // written by the reader.
    std::string state = "x";
    std::string message = "y";
    std::int32_t native = 5;
    EXPECT_EQ(NDbSqlError::processReader().read(connection.odbc(), connection.getHenv(), connection.getHdbc(),
                                                SQL_NULL_HSTMT, state, message, &native),
              2);
    EXPECT_EQ(message, "");
}

// The runs are named by kindName instead of by index, so a failure tells which database it
// happened on.
INSTANTIATE_TEST_SUITE_P(Databases, ErrorReportingTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST(SecretMasking, EveryOccurrenceIsWrittenAsOneStarPerCharacter)
{
    // The last character of the first secret takes two bytes in UTF-8, so its four bytes become
    // three stars. The empty secret must add none, although an empty text is found at every
    // position.
    const std::string secrets[] = {"pw\xC3\xA4", "", "qyx"};
    EXPECT_EQ(maskSecretsIn("login qyx with pw\xC3\xA4, qyxqyx", secrets), "login *** with ***, ******");
    EXPECT_EQ(maskSecretsIn("nothing here", secrets), "nothing here");
}

}  // namespace
