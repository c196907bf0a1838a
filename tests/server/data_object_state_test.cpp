// A data object's state, master, confirm, cancel and lock, on SQLite and
// PostgreSQL, early- and late-bound.
#include <gtest/gtest.h>

#include "server/connected_client.h"

namespace clienttest {
namespace {

constexpr HRESULT badSessionValues = answerOf(10093);
constexpr HRESULT clearWhileModified = answerOf(10086);
constexpr HRESULT objectHasNoMaster = answerOf(10113);
constexpr HRESULT dependsOnOther = answerOf(10042);
// The cast keeps the bit pattern, so the value is -2147483648. It is compared with the number
// lockObject returns, not with an HRESULT, because a refused lock is still a successful call.
constexpr std::int32_t notPerformed = static_cast<std::int32_t>(0x80000000u);

// Each test runs against a fresh fixture and reads the object under test through client, while
// database queries the tables directly. That lets a test tell a value held in the object from one
// that has reached the table.
class DataObjectStateTest : public ConnectedClientTest {
protected:
    DataObjectStateTest() : ConnectedClientTest("order_entry") {}

    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the database is used. The rows C1 and A1 are the keys the tests below
    // look up.
    void SetUp() override
    {
        ConnectedClientTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
        database->exec("INSERT INTO account (accno, holder, balance) VALUES ('A1', 'Smith', 0)");
    }

    // The code of the newest status of the session's last call, read as
    // its first error object.
    HRESULT newestReason(IDispatch* session)
    {
        IDispatch* error = nullptr;
        std::int32_t set = 0;
        // A failed call and a missing error object both give S_OK, so a test expecting a
        // particular reason fails instead of reading through null.
        if (interfaceOf<IVxSession>(session)->getErrorObject(1, &error, &set) != S_OK || error == nullptr) return S_OK;
        const Ref<IDispatch> held(error);
        return static_cast<HRESULT>(client.value(error, "errorResult").number());
    }
    // Flags come back as automation booleans, so the tests compare true with -1 and false with 0.
    std::int32_t number(IDispatch* object, const char* member, std::initializer_list<Value> arguments = {})
    {
        return client.value(object, member, arguments).number();
    }
};

// Two bindings times two databases give four runs of each test in the suite.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectStateTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(DataObjectStateTest, MastershipFollowsTheSessionsCurrentMaster)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> stored = byKey(session.get(), "Customer", "C1", "custno");
    ASSERT_TRUE(stored);
    EXPECT_EQ(number(stored.get(), "isNew"), 0);
    // No startBwSession has run yet, so there is no current master to take. Delete needs a master
    // on the object, and its refusal must leave the object undeleted.
    EXPECT_EQ(client.call(stored.get(), "setMaster"), badSessionValues);
    EXPECT_EQ(client.call(stored.get(), "Delete"), objectHasNoMaster);
    EXPECT_EQ(number(stored.get(), "isDeleted"), 0);

    // The first argument is the number that getMaster answers once setMaster has succeeded, here
    // 7.
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    // A scratch object is left without master.
    Ref<IDispatch> scratch = objectOf(client.value(session.get(), "getObject", {"Customer"}));
    ASSERT_EQ(client.call(scratch.get(), "setMaster"), S_OK);
    // The two -1 values differ in meaning: for getMaster it says the object has no master, for
    // isNew it is true. setMaster succeeds on a scratch object yet assigns nothing.
    EXPECT_EQ(number(scratch.get(), "getMaster"), -1);
    EXPECT_EQ(number(scratch.get(), "isNew"), -1);

    ASSERT_EQ(client.call(stored.get(), "setMaster"), S_OK);
    EXPECT_EQ(number(stored.get(), "getMaster"), 7);
    ASSERT_EQ(client.call(stored.get(), "setAttribute", {"name", "Jones"}), S_OK);
    EXPECT_EQ(number(stored.get(), "isModified"), -1);
    // An unconfirmed change pins the master: clearMaster is refused and 7 stays in place.
    EXPECT_EQ(client.call(stored.get(), "clearMaster"), clearWhileModified);
    EXPECT_EQ(number(stored.get(), "getMaster"), 7);
    // Cancel drops the change and the master together, so setMaster is needed again before
    // clearMaster can be tried on an unmodified object.
    ASSERT_EQ(client.call(stored.get(), "cancel"), S_OK);
    EXPECT_EQ(number(stored.get(), "isModified"), 0);
    EXPECT_EQ(number(stored.get(), "getMaster"), -1);
    ASSERT_EQ(client.call(stored.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(stored.get(), "clearMaster"), S_OK);
    EXPECT_EQ(number(stored.get(), "getMaster"), -1);
}

// Without a master the confirm writes nothing; under a master other than
// the current one it fails and the object is the failing confirm object.
TEST_P(DataObjectStateTest, ConfirmWritesOnlyTheCurrentMastersChanges)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> stored = byKey(session.get(), "Customer", "C1", "custno");
    ASSERT_TRUE(stored);
    ASSERT_EQ(client.call(stored.get(), "confirm"), S_OK);
    EXPECT_EQ(database->queryText("SELECT name FROM customer"), "Smith");

    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    ASSERT_EQ(client.call(stored.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(stored.get(), "setAttribute", {"name", "Jones"}), S_OK);
    // The object keeps master 7 with its pending change while the session moves on to 8. Both
    // confirm and setMaster must then be refused, and the table must still hold Smith.
    ASSERT_EQ(client.call(session.get(), "startBwSession", {8, 1}), S_OK);
    EXPECT_EQ(client.call(stored.get(), "confirm"), dependsOnOther);
    EXPECT_EQ(client.call(stored.get(), "setMaster"), dependsOnOther);
    EXPECT_EQ(database->queryText("SELECT name FROM customer"), "Smith");
    Value failing;
    ASSERT_EQ(client.call(session.get(), "getFailingConfirmObject", {}, &failing), S_OK);
    ASSERT_NE(failing.object(), nullptr);
    // Jones exists only in the unconfirmed object at this point, so reading it shows that the
    // failing object is the one held in stored. The count of 2 fits one reference in stored and
    // one in failing.
    EXPECT_EQ(client.value(failing.object(), "getAttribute", {"name"}).text(), "Jones");
    EXPECT_EQ(number(failing.object(), "extRefCount"), 2);

    // Returning to master 7 makes the same pending change confirmable, so the earlier refusal did
    // not discard it. A successful confirm also releases the master.
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    ASSERT_EQ(client.call(stored.get(), "confirm"), S_OK) << server.trace();
    EXPECT_EQ(database->queryText("SELECT name FROM customer"), "Jones");
    EXPECT_EQ(number(stored.get(), "getMaster"), -1);
}

// A refused lock answers S_OK with Vx_NotPerformed: the class is not
// lockable, or another session holds the lock.
TEST_P(DataObjectStateTest, LocksAreTakenByOneSessionAndRefusedToOthers)
{
    Ref<IDispatch> first = connectedSession();
    Ref<IDispatch> second = connectedSession();
    ASSERT_TRUE(first && second);
    // A lock is written under the object's master.
    ASSERT_EQ(client.call(first.get(), "startBwSession", {7, 1}), S_OK);
    ASSERT_EQ(client.call(second.get(), "startBwSession", {8, 2}), S_OK);
    struct Case {
        const char* className;
        const char* key;
        const char* keyName;
        std::int32_t firstAnswer;
        std::int32_t secondAnswer;
        HRESULT secondReason;
    };
    // Customer refuses both sessions for the same reason, 10046. Account gives the first session
    // the lock, answer 0, and refuses the second with 10048.
    const Case cases[] = {
        {"Customer", "C1", "custno", notPerformed, notPerformed, answerOf(10046)},
        {"Account", "A1", "accno", 0, notPerformed, answerOf(10048)},
    };
    for (const Case& c : cases) {
        Ref<IDispatch> mine = byKey(first.get(), c.className, c.key, c.keyName);
        Ref<IDispatch> theirs = byKey(second.get(), c.className, c.key, c.keyName);
        ASSERT_TRUE(mine && theirs) << c.className;
        ASSERT_EQ(client.call(mine.get(), "setMaster"), S_OK);
        ASSERT_EQ(client.call(theirs.get(), "setMaster"), S_OK);
        EXPECT_EQ(number(mine.get(), "lockObject", {"editing"}), c.firstAnswer) << c.className << server.trace();
        EXPECT_EQ(number(theirs.get(), "lockObject", {"editing"}), c.secondAnswer) << c.className;
        // This has to follow the second session's lockObject directly, since the reason is read
        // from that session's last call and another call in between would replace it.
        EXPECT_EQ(newestReason(second.get()), c.secondReason) << c.className;
        const bool locked = c.firstAnswer == 0;
        EXPECT_EQ(number(mine.get(), "isLocked"), locked ? -1 : 0) << c.className;
        EXPECT_EQ(number(theirs.get(), "isLockedByOther"), locked ? -1 : 0) << c.className;
        // A class that refused the lock has nothing to unlock, so the rest applies to Account
        // only.
        if (!locked) continue;
        // One row, not two: the second session's refused attempt left nothing in the lock table.
        EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwlock"), "1");
        EXPECT_EQ(number(mine.get(), "unlockObject"), 0) << c.className;
        EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwlock"), "0");
        // The second session sees the release through the object it already holds, without
        // fetching it again.
        EXPECT_EQ(number(theirs.get(), "isLockedByOther"), 0) << c.className;
    }
}

}  // namespace
}  // namespace clienttest
