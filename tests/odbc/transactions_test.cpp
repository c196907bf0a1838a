// Numbered transactions on SQLite and PostgreSQL: one at a time, their
// trace lines, the isolation level of a confirm inside them, the ends that
// warn or fail, and the clean-up before the connection goes.
#include <gtest/gtest.h>

#include <string>

#include "odbc_support.h"

using namespace odbctest;

namespace {

class TransactionTest : public ConnectedTest {
protected:
    // The number of statuses whose key is the text.
    int statusesWithKey(const std::string& key)
    {
        int n = 0;
        for (const StatusText& s : statuses(session)) n += s.key == key ? 1 : 0;
        return n;
    }
    // The connection's isolation option as the driver reports it.
    SQLULEN isolation()
    {
        SQLULEN level = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(calls.getConnectOption(connection.getHdbc(), SQL_TXN_ISOLATION, &level)));
        return level;
    }
    int isolationOptionsSet() const
    {
        int n = 0;
        for (const ConnectOption& o : calls.options) n += o.option == SQL_TXN_ISOLATION ? 1 : 0;
        return n;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, TransactionTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

// What one driver does of its own.
class PostgreSqlTransactionTest : public TransactionTest {};
class SqliteTransactionTest : public TransactionTest {};
INSTANTIATE_TEST_SUITE_P(Databases, PostgreSqlTransactionTest, ::testing::Values(TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Databases, SqliteTransactionTest, ::testing::Values(TestDatabase::SQLite),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST_P(TransactionTest, OneTransactionAtATimeNumberedByItsEnd)
{
    ASSERT_EQ(connection.startTrans(), 1);
    try {
        connection.startTrans();
        ADD_FAILURE() << "a second start was accepted";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.statusCode, 10000u);
    }
    EXPECT_EQ(statusesWithKey("Db Error"), 1);
    EXPECT_EQ(connection.isInTransaction(), 1);
    EXPECT_EQ(connection.commitTrans(), 1);
    EXPECT_EQ(connection.isInTransaction(), 0);
    EXPECT_EQ(connection.getTransNumber(), 1);

    // An end without a transaction is refused the same way.
    for (auto end : {&NDbClass::commitTrans, &NDbClass::rollbackTrans}) {
        EXPECT_THROW((connection.*end)(), NBaException);
        EXPECT_EQ(connection.isInTransaction(), 0);
    }
    EXPECT_EQ(statusesWithKey("Db Error"), 3);
    EXPECT_EQ(connection.startTrans(), 1);
    EXPECT_EQ(connection.rollbackTrans(), 1);
    EXPECT_EQ(connection.getTransNumber(), 2);

    const std::string trace = settings.trace();
    const auto start0 = trace.find("NDbClass::doStartTrans(): Starting transaction #0#");
    const auto commit0 = trace.find("NDbClass::doCommitTrans(): Committing transaction #0#");
    const auto start1 = trace.find("NDbClass::doStartTrans(): Starting transaction #1#");
    const auto rollback1 = trace.find("NDbClass::doRollbackTrans(): Rolling back transaction #1#", start1);
    ASSERT_NE(start0, std::string::npos);
    ASSERT_NE(commit0, std::string::npos);
    ASSERT_NE(start1, std::string::npos);
    ASSERT_NE(rollback1, std::string::npos);
    EXPECT_LT(start0, commit0);
    EXPECT_LT(commit0, start1);
    EXPECT_LT(start1, rollback1);
}

TEST_P(PostgreSqlTransactionTest, TheConfirmLevelHoldsInsideATransaction)
{
    EXPECT_EQ(connection.getDefaultIsolation(), SQL_TXN_READ_UNCOMMITTED);
    EXPECT_EQ(connection.getConfirmIsolation(), SQL_TXN_SERIALIZABLE);
    // A read outside a transaction opens the driver's implicit one, in which
    // psqlODBC refuses to switch the level.
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT COUNT(*) FROM fwdummy"), "1");
    ASSERT_EQ(connection.startTrans(), 1);
    EXPECT_NE(settings.trace().find("NDbClass::doStartTrans(): Did a ROLLBACK to set isolation level!"),
              std::string::npos);
    EXPECT_EQ(isolation(), static_cast<SQLULEN>(SQL_TXN_SERIALIZABLE));
    ASSERT_EQ(connection.commitTrans(), 1);
    EXPECT_EQ(isolation(), static_cast<SQLULEN>(SQL_TXN_READ_UNCOMMITTED));
    EXPECT_TRUE(statuses(session).empty());
}

TEST_P(SqliteTransactionTest, AStartEndsTheSnapshotOfEarlierReads)
{
    database->exec("CREATE TABLE k (v INTEGER)");
    database->exec("INSERT INTO k (v) VALUES (1)");
    const std::size_t optionsBefore = static_cast<std::size_t>(isolationOptionsSet());
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT v FROM k"), "1");
    database->exec("UPDATE k SET v = 2");
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT v FROM k"), "1");  // the reader's snapshot
    ASSERT_EQ(connection.startTrans(), 1);
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT v FROM k"), "2");
    ASSERT_EQ(connection.commitTrans(), 1);
    EXPECT_EQ(static_cast<std::size_t>(isolationOptionsSet()), optionsBefore);
}

// Every read outside a numbered transaction ends the implicit transaction
// the driver opened for it: the next read sees what others committed.
TEST_P(SqliteTransactionTest, AReadOutsideATransactionKeepsNoSnapshot)
{
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    database->exec("INSERT INTO fwdummy (fwdummy) VALUES ('Y')");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_TRUE(statuses(session).empty());
}

// When that end fails, the failure is reported, the read's answer stands,
// and the next read ends the snapshot left open before it reads.
TEST_P(SqliteTransactionTest, AReadAfterAFailedEndOfItsSnapshotEndsItFirst)
{
    calls.fail("transact", 1, 1, {{"S1000", 0, "injected end failure"}});
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    EXPECT_TRUE(connection.keepsReadSnapshot());
    EXPECT_TRUE(anyStatusHolds(session, "injected end failure"));
    database->exec("INSERT INTO fwdummy (fwdummy) VALUES ('Y')");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
    EXPECT_FALSE(connection.keepsReadSnapshot());
}

// A transaction takes SQLite's write lock at its start, so that none of its
// reads sees a snapshot that another connection's commit could make stale
// before it writes (waiting cannot renew such a snapshot). Another writer
// waits for the lock; one with a busy timeout of 1 ms gives up at once.
TEST_P(SqliteTransactionTest, ATransactionHoldsTheWriteLockFromItsStart)
{
    TestSession otherSession;
    NDbClass other;
    otherSession.connection = &other;
    {
        ScopedCurrentSession otherCurrent(&otherSession);
        ASSERT_EQ(other.connect(&otherSession, "", "", "", database->getConnectString() + ";Timeout=1"), 1);
    }
    ASSERT_EQ(connection.startTrans(), 1);
    {
        ScopedCurrentSession otherCurrent(&otherSession);
        EXPECT_EQ(other.startTrans(), 0);
        EXPECT_EQ(other.isInTransaction(), 0);
        EXPECT_TRUE(anyStatusHolds(otherSession, "database is locked"));
    }
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT COUNT(*) FROM fwdummy"), "1");
    ASSERT_EQ(connection.commitTrans(), 1);
    ScopedCurrentSession otherCurrent(&otherSession);
    ASSERT_EQ(other.startTrans(), 1);
    EXPECT_EQ(execOn(other.getHdbc(), "INSERT INTO fwdummy (fwdummy) VALUES ('Z')"), SQL_SUCCESS);
    EXPECT_EQ(other.commitTrans(), 1);
    EXPECT_EQ(other.disconnect(), 1);
}

TEST_P(TransactionTest, AnEndWithInfoHasEndedTheTransaction)
{
    ASSERT_EQ(connection.startTrans(), 1);
    calls.fail("transact", 1, 1, {{"01004", 0, "String data, right truncation"}}, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(connection.commitTrans(), 1);
    EXPECT_EQ(connection.isInTransaction(), 0);
    EXPECT_EQ(statusesWithKey("Sql Error"), 1);
    EXPECT_TRUE(anyStatusHolds(session, "String data, right truncation (01004)."));

    // An option-changed warning is only traced.
    ASSERT_EQ(connection.startTrans(), 1);
    calls.fail("transact", 1, 1, {{"01S02", 0, "Option value changed"}}, SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(connection.rollbackTrans(), 1);
    EXPECT_EQ(statusesWithKey("Sql Error"), 1);
}

TEST_P(TransactionTest, AFailedEndIsQueuedForTheCaller)
{
    ASSERT_EQ(connection.startTrans(), 1);
    calls.fail("transact", 1, 1, {{"40001", 7, "could not serialize access"}});
    EXPECT_EQ(connection.commitTrans(), 0);
    EXPECT_EQ(connection.isInTransaction(), 0);
    EXPECT_EQ(connection.getTransNumber(), 1);
    EXPECT_EQ(statusesWithKey("Sql Error"), 1);
    EXPECT_TRUE(anyStatusHolds(session, "(40001) could not serialize access"));
    // The caller classifies the same record.
    std::string state;
    std::string message;
    std::int32_t native = 0;
    EXPECT_EQ(connection.getSqlError(state, message, 0, &native), 1);
    EXPECT_EQ(state, "40001");
    EXPECT_EQ(native, 7);
    // The transaction the driver still holds is ended by the next start.
    EXPECT_EQ(connection.startTrans(), 1);
    EXPECT_EQ(connection.rollbackTrans(), 1);
}

TEST_P(TransactionTest, AbortPendingRollsBackAnOpenTransaction)
{
    const int transacts = calls.count("transact");
    EXPECT_EQ(connection.abortPending(), 1);
    EXPECT_EQ(calls.count("transact"), transacts);  // nothing to do
    ASSERT_EQ(connection.startTrans(), 1);
    EXPECT_EQ(connection.abortPending(), 1);
    EXPECT_EQ(connection.isInTransaction(), 0);
    EXPECT_NE(settings.trace().find("NDbClass::doRollbackTrans(): Rolling back transaction #0#"), std::string::npos);
}

}  // namespace
