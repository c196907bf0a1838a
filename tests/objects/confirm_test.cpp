/*
 * Drives confirm, cancel, refill, the key lookup and the counts against real tables, and checks
 * afterwards both what the database holds and what the objects hold. A test typically seeds rows
 * over its own connection, makes a session, files changes under master 1 by loading, inserting,
 * setting and deleting objects, confirms, and compares tables, object flags and queued status
 * keys. Where a failure or the timing matters, the session gets a FaultyCalls whose hooks run
 * around its ODBC calls, to look at the tables, fail a call or let a second session act in the
 * middle of a confirm. With two sessions, use() has to select one before work on it goes on. A
 * successful confirm or a cancel takes the objects off their master, so a test that goes on with
 * one puts it back with setMaster.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "objects/confirm.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/masters.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "core_support.h"
#include "objects_support.h"
#include "odbc/odbc_support.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

// Works on the "confirm" dictionary. The tests share no rows through it: each seeds what it needs,
// and those that loop over cases empty the table themselves at the start of a round.
class ConfirmTest : public CoreTest {
protected:
    ConfirmTest() : CoreTest("confirm") {}

    // The item table in id order, one row as id, label, amount and optimistic count, rows joined
    // by '|'. A null shows as empty text, so "10,ten,,3" is row 10 with no amount and count 3. The
    // columns name, note and extra are left out and need a query of their own.
    std::string items()
    {
        // A null operand makes the whole || expression null, so each column that may be null is
        // wrapped. PostgreSQL also needs the numbers cast to text first, as coalesce wants one
        // type for both arguments.
        const std::string c = isSqlite() ? "id || ',' || ifnull(label,'') || ',' || ifnull(amount,'') || ',' || "
                                           "ifnull(optimisticcount,'')"
                                         : "id || ',' || coalesce(label,'') || ',' || coalesce(amount::text,'') || "
                                           "',' || coalesce(optimisticcount::text,'')";
        return rows("item", c, "id");
    }

};

INSTANTIATE_TEST_SUITE_P(Databases, ConfirmTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

// With the no-adjustment argument at 1 the count comes from the stored rows. The object inserted
// here has the key of the stored row and is still pending: the answer is 1 and not 2.
TEST_P(ConfirmTest, KeyCountSeesTheDatabaseAloneAndQuotesTheKey)
{
    // The doubled quote is SQL's escape; the stored code is O'Brien.
    database->exec("INSERT INTO person (code, nick, city) VALUES ('O''Brien', 'ob', 'Cork')");
    NBaSession& core = newCore();
    SPtr<NBwClass> object = insert(core, "Person", {{"code", "O'Brien"}, {"city", "Cork"}});
    // Starts at a value no count can have, so a call that never fills it is noticed.
    std::int32_t count = -1;
    EXPECT_EQ(countByKey(core, object->getKey(), count, 1), 1);
    EXPECT_EQ(count, 1);
    // This code carries quotes and an OR of its own. It has to reach the database as one value,
    // which equals no stored code, so the call succeeds and counts 0.
    SPtr<NBwClass> other = insert(core, "Person", {{"code", "O'Brien' OR 'x'='x"}, {"city", "Cork"}});
    EXPECT_EQ(countByKey(core, other->getKey(), count, 1), 1);
    EXPECT_EQ(count, 0);
}

// The database holds a and d; the master adds b and c and deletes d. Adjusted, the count over all
// is 2 + 2 - 1 = 3, unadjusted it is 2.
TEST_P(ConfirmTest, CountsTakeTheMastersPendingChangesUnlessToldNot)
{
    database->exec("INSERT INTO person (code, nick, city) VALUES ('a', 'a', 'Cork')");
    database->exec("INSERT INTO person (code, nick, city) VALUES ('d', 'd', 'Cork')");
    NBaSession& core = newCore();
    const SPtr<NBwClass> added = insert(core, "Person", {{"code", "b"}, {"city", "Cork"}});
    insert(core, "Person", {{"code", "c"}, {"city", "Cork"}});
    const SPtr<NBwClass> gone = load(core, "Person", "d");
    gone->deleteObject();
    SPtr<NBaSelInfo> all(new NBaSelInfo(core.getPool().getClassDescriptor("Person"), VxNonStandardSelect, 1, 0));

    // (selection or key, no-adjustment flag, count)
    struct Case {
        // "all" counts through the selection; "b" and "d" count by the key of the pending insert
        // and of the pending delete.
        const char* what;
        std::int32_t noAdjustment;
        std::int32_t count;
    };
    // By key the adjustment works on a single row: b is 0 stored plus 1 inserted, d is 1 stored
    // minus 1 deleted.
    for (const Case c : {Case{"all", 0, 3}, Case{"all", 1, 2}, Case{"b", 0, 1}, Case{"b", 1, 0}, Case{"d", 0, 0},
                         Case{"d", 1, 1}}) {
        const std::string what = c.what;
        std::int32_t count = -1;
        const std::int32_t result =
            what == "all" ? countForSelection(core, *all, count, 0, "", "", c.noAdjustment)
                          : countByKey(core, (what == "b" ? added : gone)->getKey(), count, c.noAdjustment);
        EXPECT_EQ(result, 1) << what << " " << c.noAdjustment;
        EXPECT_EQ(count, c.count) << what << " " << c.noAdjustment;
    }
    // The new object's own key does not count against its insert.
    EXPECT_EQ(confirm(core, core.getMasterId()), 0u);
    // The stored rows now match the adjusted count from before the confirm: a, b and c.
    EXPECT_EQ(query("SELECT COUNT(*) FROM person"), "3");
}

// One confirm carries three inserts, an update and a delete. The test looks at the tables just
// before the COMMIT and again after it, to show that nothing becomes visible early and that a
// single transaction was used.
TEST_P(ConfirmTest, AMasterConfirmsInOneTransaction)
{
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (10, 'ten', 3)");
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (11, 'eleven', 5)");
    odbctest::FaultyCalls& calls = newCalls();
    NBaSession& core = newCore(&calls);
    SPtr<NBwClass> changed = load(core, "Item", "10");
    SPtr<NBwClass> deleted = load(core, "Item", "11");
    std::vector<SPtr<NBwClass>> created;
    for (const char* id : {"1", "2", "3"}) created.push_back(insert(core, "Item", {{"id", id}, {"label", "new"}}));
    set(*changed, "label", "changed");
    deleted->deleteObject();

    std::string seenBefore;
    // Runs inside the confirm, right before the COMMIT goes out. items() reads over the test's own
    // connection, so it sees what is committed so far and not the session's open changes.
    calls.beforeCall = [&](const std::string& call, const std::string& statement) {
        if (call == "transact" && statement == "COMMIT") seenBefore = items();
    };
    // Taken after the loads, so the difference checked below covers the confirm alone.
    const std::int32_t transaction = core.getDbConnection()->getTransNumber();
    EXPECT_EQ(confirm(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
    // The hook holds references to locals of this test and must not outlive them.
    calls.beforeCall = nullptr;

    // All writes were sent by now, yet the other connection still sees both old rows with their
    // old counts.
    EXPECT_EQ(seenBefore, "10,ten,,3|11,eleven,,5");
    // An insert stores count 0, the update raises 3 to 4, and row 11 is gone.
    EXPECT_EQ(items(), "1,new,,0|2,new,,0|3,new,,0|10,changed,,4");
    EXPECT_EQ(core.getDbConnection()->getTransNumber(), transaction + 1);
    // A confirmed insert turns into an ordinary stored object: persistent, no longer marked as
    // inserted, and with -1 for no master.
    for (const SPtr<NBwClass>& object : created) {
        EXPECT_EQ(object->isPersistent(), 1);
        EXPECT_EQ(object->isInserted(), 0);
        EXPECT_EQ(object->getMaster(), -1);
    }
    // The object's own count follows the row; otherwise its next update would fail the optimistic
    // check.
    EXPECT_EQ(text(*changed, "optimisticCount"), "4");
    EXPECT_EQ(changed->isModified(), 0);
    EXPECT_EQ(changed->getMaster(), -1);
    // The deleted object also leaves the pool, so a lookup cannot hand it out again.
    EXPECT_EQ(deleted->isPooled(), 0);
    EXPECT_EQ(deleted->isPersistent(), 0);
    EXPECT_EQ(deleted->getMaster(), -1);
    EXPECT_EQ(countMasterObjects(core, 1), 0);
    EXPECT_TRUE(core.getUndoList().empty());
}

// The failing confirm object is its session's own: another session's
// cancel and successful confirm leave it where it is.
TEST_P(ConfirmTest, FailingConfirmObjectStaysWithItsSession)
{
    NBaSession& failing = newCore();
    // The city is mandatory and missing, which makes this confirm fail and leaves the person as
    // the failing object.
    const SPtr<NBwClass> person = insert(failing, "Person", {{"code", "P1"}});
    EXPECT_EQ(idOf(confirm(failing, 1)), static_cast<std::uint32_t>(VxMsgMandatoryCheckFailed));

    NBaSession& other = newCore();
    insert(other, "Person", {{"code", "P2"}, {"city", "Cork"}});
    EXPECT_EQ(cancel(other, 1), 0u);
    insert(other, "Person", {{"code", "P3"}, {"city", "Cork"}});
    EXPECT_EQ(confirm(other, 1), 0u) << ::testing::PrintToString(statusKeys(other));
    // P3 alone is stored: P1 was refused and P2 cancelled.
    EXPECT_EQ(query("SELECT COUNT(*) FROM person"), "1");
    EXPECT_FALSE(NBwClass::takeFailingConfirmObject(other));

    use(failing);
    // Taking the object also clears it, so the second call finds none.
    EXPECT_EQ(NBwClass::takeFailingConfirmObject(failing).get(), person.get());
    EXPECT_FALSE(NBwClass::takeFailingConfirmObject(failing));
}

// The mandatory check comes before the transaction starts, so the count of transact calls does not
// move. The refused person stays inserted under its master and can be completed and confirmed
// later.
TEST_P(ConfirmTest, ANullMandatoryValueFailsBeforeAnyTransaction)
{
    odbctest::FaultyCalls& calls = newCalls();
    NBaSession& core = newCore(&calls);
    SPtr<NBwClass> person = insert(core, "Person", {{"code", "P1"}});
    // Counted after the insert, so earlier calls of the session do not disturb the comparison.
    const int transacts = calls.count("transact");
    const std::uint32_t code = confirm(core, 1);
    EXPECT_EQ(idOf(code), static_cast<std::uint32_t>(VxMsgMandatoryCheckFailed));
    EXPECT_EQ(parametersOf(core, "FW:10077"), (std::vector<std::string>{"city", "Person"}));
    EXPECT_EQ(calls.count("transact"), transacts);
    EXPECT_EQ(NBwClass::takeFailingConfirmObject(core).get(), person.get());
    EXPECT_EQ(person->isInserted(), 1);
    EXPECT_EQ(person->getMaster(), 1);

    // Without master or without objects there is nothing to do.
    EXPECT_EQ(confirm(core, -1), 0u);
    // Master 7 has no objects; the confirm succeeds without starting a transaction.
    EXPECT_EQ(confirm(core, 7), 0u);
    EXPECT_EQ(calls.count("transact"), transacts);

    // The check over a master reports every null mandatory value.
    SPtr<NBwClass> other = insert(core, "Person", {{"code", "P2"}});
    // Drops the message left by the confirm above. The 2 expected below then stands for P1 and P2,
    // one message each from this check.
    core.statusQueue().removeByKey("FW:10077", false);
    EXPECT_EQ(idOf(checkMandatoryFields(core, 1)), static_cast<std::uint32_t>(VxMsgMandatoryCheckFailed));
    const std::vector<std::string> keys = statusKeys(core);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), std::string("FW:10077")), 2);
    EXPECT_EQ(checkMandatoryFields(core, -1), 0u);

    // An object of another master than the current one is refused.
    core.startBwSession(2, 1);
    // Raising is expected here, not a result code; 0 would mean that nothing was raised.
    std::int32_t raised = 0;
    try {
        confirmObject(*person);
    } catch (const NBaException& e) {
        raised = e.statusCode;
    }
    EXPECT_EQ(raised, VxMsgObjectDependsOnOther);
    EXPECT_EQ(NBwClass::takeFailingConfirmObject(core).get(), person.get());
    // Back to master 1, to which both persons belong, before they are changed and confirmed.
    core.startBwSession(1, 1);
    set(*person, "city", "Cork");
    set(*other, "city", "Cork");
    // confirmObject is given one person, but the two stored rows show that it confirms the other
    // one of the same master with it.
    EXPECT_EQ(confirmObject(*person), 0u) << ::testing::PrintToString(statusKeys(core));
    EXPECT_EQ(query("SELECT COUNT(*) FROM person"), "2");
}

// A confirm of one insert, one update and one delete of a logged class,
// with the k-th of its ODBC calls failing, for every k.
TEST_P(ConfirmTest, AFailingCallLeavesTablesAndObjectsAsTheyWere)
{
    // Every round starts from the same two rows and an empty log, whatever the round before has
    // committed.
    const auto seed = [&] {
        database->exec("DELETE FROM item");
        database->exec("DELETE FROM itemlog");
        database->exec("INSERT INTO item (id, label, amount, optimisticcount) VALUES (10, 'ten', 1, 3)");
        database->exec("INSERT INTO item (id, label, amount, optimisticcount) VALUES (11, 'eleven', 2, 5)");
    };
    const std::string logRows = "SELECT COUNT(*) FROM itemlog";
    std::vector<std::string> recovered;
    int calls = 0;
    // Round 0 runs without a fault and counts the ODBC calls of a clean confirm. The rounds after
    // it fail call 1, call 2 and so on up to that number; with 12 calls, k runs from 0 to 12.
    for (int k = 0;; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        seed();
        odbctest::FaultyCalls& faults = newCalls();
        NBaSession& core = newCore(&faults);
        // With logging on, the statements that write the log are among the calls that get their
        // turn to fail.
        core.loggingOn = 1;
        SPtr<NBwClass> changed = load(core, "Item", "10");
        SPtr<NBwClass> deleted = load(core, "Item", "11");
        SPtr<NBwClass> created = insert(core, "Item", {{"id", "1"}, {"label", "one"}});
        set(*changed, "label", "changed");
        deleted->deleteObject();
        // Taken after the changes are filed: a failed confirm has to bring back the pending
        // changes, not the objects as they were loaded.
        const std::vector<ObjectState> before{stateOf(*changed), stateOf(*deleted), stateOf(*created)};
        const std::string table = items();

        // Calls made by the connect and the loads are not the confirm's and are taken off the
        // total.
        const int start = faults.total();
        // Set after the loads, so that k counts from the confirm's first call.
        if (k > 0) faults.failAny(k, {{"HY000", 1, "injected failure"}});
        const std::uint32_t code = confirm(core, 1);
        if (k == 0) {
            ASSERT_EQ(code, 0u) << ::testing::PrintToString(statusKeys(core));
            calls = faults.total() - start;
            ASSERT_GT(calls, 5);
        } else if (code == 0) {
            // The confirm recovered from the failed call: all of it is committed.
            recovered.push_back(std::to_string(k) + ": " + faults.failedCall);
            // A success must be complete: row 1 inserted with count 0, row 10 raised from 3 to 4,
            // row 11 deleted, and three log rows for the three changes.
            EXPECT_EQ(items(), "1,one,,0|10,changed,1,4");
            EXPECT_EQ(query(logRows), "3");
        } else {
            // A failure must leave nothing behind: no table change, no log row, objects still
            // pending as before, empty undo and delayed lists and no open transaction.
            EXPECT_EQ(items(), table) << faults.failedCall;
            EXPECT_EQ(query(logRows), "0") << faults.failedCall;
            EXPECT_EQ(stateOf(*changed), before[0]) << faults.failedCall;
            EXPECT_EQ(stateOf(*deleted), before[1]) << faults.failedCall;
            EXPECT_EQ(stateOf(*created), before[2]) << faults.failedCall;
            EXPECT_EQ(created->isPooled(), 1);
            EXPECT_EQ(deleted->isPooled(), 1);
            EXPECT_TRUE(core.getUndoList().empty());
            EXPECT_TRUE(core.getDelayedList().empty());
            EXPECT_FALSE(core.getDbConnection()->isInTransaction());
        }
        destroy(core);
        if (k > 0 && k >= calls) break;
    }
    // The calls whose failure the confirm overcomes.
    for (const std::string& line : recovered) std::cout << "[ recovered ] k = " << line << "\n";
}

// A transaction that cannot start or commit ends the confirm with 10052;
// a COMMIT refused for a serialization failure runs the pass again.
TEST_P(ConfirmTest, AFailedStartOrCommitEndsOrRepeatsThePass)
{
    struct Case {
        const char* name;
        const char* call;  // the call that fails
        bool commit;       // the COMMIT of the first pass, else the start
        const char* state;
        std::int16_t retries;
        std::uint32_t result;  // 0 success, else the message id
    };
    // SQLSTATE 40001 is a serialization failure, HY000 a general error. The "commit" case also has
    // a retry left, yet it fails at its first refusal, because HY000 is not a reason to repeat the
    // pass. How a transaction starts differs by database, hence the two call names in the first
    // case.
    const std::vector<Case> cases{
        {"start", isSqlite() ? "transact" : "setConnectOption", false, "HY000", 1, VxMsgDatabaseError},
        {"commit", "transact", true, "HY000", 1, VxMsgDatabaseError},
        {"serialization at commit", "transact", true, "40001", 0, VxMsgSerializationFailure},
        {"serialization at commit, retried", "transact", true, "40001", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database->exec("DELETE FROM item");
        database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (10, 'ten', 3)");
        odbctest::FaultyCalls& calls = newCalls();
        NBaSession& core = newCore(&calls);
        core.serializationRetryCount = c.retries;
        SPtr<NBwClass> changed = load(core, "Item", "10");
        set(*changed, "label", "changed");
        SPtr<NBwClass> created = insert(core, "Item", {{"id", "1"}, {"label", "one"}});
        // The state with the changes pending, which a confirm that gives up has to restore.
        const ObjectState changedBefore = stateOf(*changed);
        const ObjectState createdBefore = stateOf(*created);
        // The first call of its kind that the confirm makes fails.
        bool armed = false;
        // The hook runs before the call it is told about, so failAny(1) hits that very call. The
        // flag lets one call fail and no more: in the last case the COMMIT of the repeated pass
        // goes through.
        calls.beforeCall = [&](const std::string& call, const std::string& statement) {
            if (armed || call != c.call || (c.commit && statement != "COMMIT")) return;
            armed = true;
            calls.failAny(1, {{c.state, 0, "refused"}});
        };
        const std::uint32_t code = confirm(core, 1);
        calls.beforeCall = nullptr;
        // Without this a renamed or skipped call would let the case pass with no fault injected.
        EXPECT_TRUE(armed);
        const std::vector<std::string> keys = statusKeys(core);
        EXPECT_EQ(idOf(code), c.result) << ::testing::PrintToString(keys);
        // The message stays in the queue even when the repetition succeeds.
        EXPECT_TRUE(hasKey(keys, "FW:10052")) << ::testing::PrintToString(keys);
        if (c.result == 0) {
            EXPECT_TRUE(inOrder(keys, {"FW:10052", "FW:10121"})) << ::testing::PrintToString(keys);
            // Count 4 and not 5: the pass that was rolled back left no trace in the row or in the
            // object's count.
            EXPECT_EQ(items(), "1,one,,0|10,changed,,4");
        } else {
            EXPECT_EQ(items(), "10,ten,,3");
            EXPECT_EQ(stateOf(*changed), changedBefore);
            EXPECT_EQ(stateOf(*created), createdBefore);
            EXPECT_FALSE(hasKey(keys, "Db Error")) << ::testing::PrintToString(keys);
        }
        EXPECT_FALSE(core.getDbConnection()->isInTransaction());
        // No transaction of the driver holds the rows either.
        database->exec("UPDATE item SET amount = 1 WHERE id = 10");
        destroy(core);
    }
}

// Both sessions read count 1. B confirms first and raises the row to 2, so A's update no longer
// finds the count it read and is refused.
TEST_P(ConfirmTest, ALostUpdateFailsTheOptimisticCheck)
{
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (20, 'x', 1)");
    NBaSession& a = newCore();
    SPtr<NBwClass> mine = load(a, "Item", "20");
    NBaSession& b = newCore();
    SPtr<NBwClass> theirs = load(b, "Item", "20");
    set(*theirs, "label", "b");
    EXPECT_EQ(confirm(b, 1), 0u);

    use(a);
    set(*mine, "label", "a");
    const std::uint32_t code = confirm(a, 1);
    EXPECT_EQ(idOf(code), static_cast<std::uint32_t>(VxMsgUpdateObjectFailed));
    EXPECT_TRUE(inOrder(statusKeys(a), {"FW:10054", "FW:10108", "FW:10033"}))
        << ::testing::PrintToString(statusKeys(a));
    // The message gives the class, the attribute, the value as read and the value now stored. A's
    // own "a" is not among them.
    EXPECT_EQ(parametersOf(a, "FW:10108"), (std::vector<std::string>{"Item", "label", "x", "b"}));
    EXPECT_EQ(items(), "20,b,,2");
    // The refused session keeps its change, its master and its old count 1, so the user's input is
    // not lost.
    EXPECT_EQ(text(*mine, "label"), "a");
    EXPECT_EQ(mine->isModified(), 1);
    EXPECT_EQ(mine->getMaster(), 1);
    EXPECT_EQ(text(*mine, "optimisticCount"), "1");
}

// A changes the labels of rows 30 and 31; B changes another attribute of row 30 while A's
// transaction is open. Row 31 has no conflict and shows that A's two updates are stored or dropped
// together.
TEST_P(ConfirmTest, ASerializationFailureRunsAgainInANewTransaction)
{
    struct Case {
        const char* attribute;  // the one B changes
        const char* value;
        std::int16_t retries;
        bool aWins;  // A's change goes in beside B's
    };
    // A repeated pass meets B's committed row. A change of extra or amount does not stand in the
    // way of A's label, a change of name does, even with a retry left. Without a retry the first
    // serialization failure is final.
    const std::vector<Case> cases{
        {"extra", "theirs", 0, false},   {"extra", "theirs", 1, true}, {"amount", "7", 1, true},
        {"name", "theirs", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " retries " + std::to_string(c.retries));
        database->exec("DELETE FROM item");
        database->exec("INSERT INTO item (id, label, name, amount, extra, optimisticcount) "
                       "VALUES (30, 'x', 'n', 5, 'e', 1)");
        database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (31, 'y', 1)");
        odbctest::FaultyCalls& calls = newCalls();
        NBaSession& a = newCore(&calls);
        a.serializationRetryCount = c.retries;
        SPtr<NBwClass> x = load(a, "Item", "30");
        SPtr<NBwClass> y = load(a, "Item", "31");
        set(*x, "label", "ax");
        set(*y, "label", "ay");
        NBaSession& b = newCore();
        SPtr<NBwClass> theirs = load(b, "Item", "30");
        set(*theirs, c.attribute, c.value);
        // B was worked on last; A has to be current again before its confirm.
        use(a);

        // B commits right after A's transaction read the count of X. On
        // SQLite it cannot: A's transaction holds the write lock from its
        // start, B waits for it and gives up after its busy timeout.
        bool done = false;
        // Waits for the first execute within A's transaction whose statement names the optimistic
        // count. The flag is set before B confirms, so B acts once, also when A repeats its pass
        // and the same statement comes by again.
        calls.afterCall = [&](const std::string& call, const std::string& statement) {
            if (done || call != "execute" || statement.find("optimisticcount") == std::string::npos ||
                !a.getDbConnection()->isInTransaction())
                return;
            done = true;
            use(b);
            const std::uint32_t theirs = confirm(b, 1);
            if (isSqlite()) {
                EXPECT_EQ(idOf(theirs), static_cast<std::uint32_t>(VxMsgSerializationFailure));
                EXPECT_TRUE(odbctest::anyStatusHolds(b, "database is locked"));
            } else {
                EXPECT_EQ(theirs, 0u);
            }
            // The hook returns into A's running confirm, which needs its own session current.
            use(a);
        };
        const std::uint32_t code = confirm(a, 1);
        calls.afterCall = nullptr;
        // If the statement was never seen, B did not interfere and the checks below would prove
        // nothing.
        ASSERT_TRUE(done);
        // Here B lost, so A succeeds in its first pass and the trace must show no repetition.
        if (isSqlite()) {
            EXPECT_EQ(code, 0u) << ::testing::PrintToString(statusKeys(a));
            EXPECT_EQ(query("SELECT label FROM item WHERE id = 30"), "ax");
            EXPECT_EQ(query("SELECT label FROM item WHERE id = 31"), "ay");
            EXPECT_EQ(settings.trace().find("NBwClass::confirm(): Retrying database transaction"), std::string::npos);
            destroy(b);
            destroy(a);
            continue;
        }
        const std::vector<std::string> keys = statusKeys(a);
        // On PostgreSQL B's commit went through, and A's update of the same row then fails with
        // 40001. That failure stays in the queue whether or not a later pass succeeds.
        EXPECT_TRUE(inOrder(keys, {"Sql Error", "FW:10033", "FW:10121"})) << ::testing::PrintToString(keys);
        EXPECT_TRUE(hasKey(keys, "40001")) << ::testing::PrintToString(keys);

        const std::string theirsColumn = std::string(c.attribute);
        const std::string stored = query("SELECT " + theirsColumn + " FROM item WHERE id = 30");
        EXPECT_EQ(stored, c.value) << "B's change is never lost";
        if (c.aWins) {
            EXPECT_EQ(code, 0u) << ::testing::PrintToString(keys);
            EXPECT_EQ(query("SELECT label FROM item WHERE id = 30"), "ax");
            EXPECT_EQ(query("SELECT label FROM item WHERE id = 31"), "ay");
            // The case allows one retry, and this pass uses it up.
            EXPECT_NE(settings.trace().find("NBwClass::confirm(): Retrying database transaction, retries left: 0"),
                      std::string::npos);
        } else {
            EXPECT_NE(code, 0u);
            // With no retry the result names the serialization failure itself. For the name case
            // the test asks only that the confirm fails, not with which code.
            if (c.retries == 0) {
                EXPECT_EQ(idOf(code), static_cast<std::uint32_t>(VxMsgSerializationFailure));
            }
            // Both labels are the old ones: the update of row 31 is not kept when row 30 fails.
            EXPECT_EQ(query("SELECT label FROM item WHERE id = 30"), "x");
            EXPECT_EQ(query("SELECT label FROM item WHERE id = 31"), "y");
        }
        destroy(b);
        destroy(a);
    }
}

// The new person has a code of its own and shares the nick "dup" with the stored row. The insert
// is refused by the database, and the object stays pending under its master.
TEST_P(ConfirmTest, DuplicateKeysAreRefused)
{
    database->exec("INSERT INTO person (code, nick, city) VALUES ('P1', 'dup', 'Cork')");
    NBaSession& core = newCore();
    SPtr<NBwClass> person = insert(core, "Person", {{"code", "P2"}, {"nick", "dup"}, {"city", "Cork"}});
    const std::uint32_t code = confirm(core, 1);
    EXPECT_EQ(idOf(code), static_cast<std::uint32_t>(VxMsgInsertObjectFailed));
    const std::vector<std::string> keys = statusKeys(core);
    // The driver's error comes first and the framework's messages follow. The SQLSTATE differs:
    // 23505 is PostgreSQL's unique violation, while SQLite's driver reports the general S1000.
    EXPECT_TRUE(inOrder(keys, {"Sql Error", isSqlite() ? "S1000" : "23505", "FW:10142", "FW:10040", "FW:10034"}))
        << ::testing::PrintToString(keys);
    EXPECT_EQ(query("SELECT COUNT(*) FROM person"), "1");
    EXPECT_EQ(person->isInserted(), 1);
    EXPECT_EQ(person->getMaster(), 1);

    // A key stored by another session: the primary key refuses it.
    EXPECT_EQ(cancel(core, 1), 0u);
    SPtr<NBwClass> first = insert(core, "Person", {{"code", "O'Brien"}, {"city", "Cork"}});
    EXPECT_EQ(confirm(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
    NBaSession& other = newCore();
    SPtr<NBwClass> second = insert(other, "Person", {{"code", "O'Brien"}, {"city", "Kerry"}});
    EXPECT_EQ(idOf(confirm(other, 1)), static_cast<std::uint32_t>(VxMsgInsertObjectFailed));
    const std::vector<std::string> otherKeys = statusKeys(other);
    EXPECT_TRUE(inOrder(otherKeys, {"Sql Error", "FW:10142", "FW:10040", "FW:10034"}))
        << ::testing::PrintToString(otherKeys);
    // The city tells the two rows apart: the first session's Cork was not overwritten by Kerry.
    EXPECT_EQ(query("SELECT city FROM person WHERE code = 'O''Brien'"), "Cork");
}

// For Tag the word is checked by counting, so a clash ends with the uniqueness message and not
// with the failed insert of the duplicate keys above.
TEST_P(ConfirmTest, UniqueValuesAreCountedUnlessUnchanged)
{
    database->exec("INSERT INTO tag (id, word) VALUES (1, 'a')");
    database->exec("INSERT INTO tag (id, word) VALUES (2, 'b')");
    NBaSession& core = newCore();
    insert(core, "Tag", {{"id", "3"}, {"word", "a"}});
    EXPECT_EQ(idOf(confirm(core, 1)), static_cast<std::uint32_t>(VxMsgUniquenessFailed));
    EXPECT_EQ(cancel(core, 1), 0u);

    // An update is compared with the other rows only.
    SPtr<NBwClass> tag = load(core, "Tag", "1");
    set(*tag, "remark", "same word");
    // The row's own word "a" is already stored once, by this very object. An update that leaves
    // the word alone must not count it as a clash.
    EXPECT_EQ(confirm(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
    // The confirm took the tag off its master; it has to be put back for the next change to be
    // confirmed.
    tag->setMaster();
    set(*tag, "word", "b");
    EXPECT_EQ(idOf(confirm(core, 1)), static_cast<std::uint32_t>(VxMsgUniquenessFailed));
    EXPECT_EQ(query("SELECT word FROM tag WHERE id = 1"), "a");
}

// Attributes of one class may react differently to a change by another session: the amount adds up
// both differences, the note takes the stored value if this session left it alone and refuses if
// both changed it.
TEST_P(ConfirmTest, OptimisticTokensMergeOrRefuseTheDatabasesChange)
{
    database->exec("INSERT INTO item (id, label, amount, note, optimisticcount) VALUES (40, 'l', 100, 'n', 1)");
    NBaSession& a = newCore();
    SPtr<NBwClass> mine = load(a, "Item", "40");
    NBaSession& b = newCore();
    SPtr<NBwClass> theirs = load(b, "Item", "40");
    set(*theirs, "amount", "130");
    set(*theirs, "note", "theirs");
    EXPECT_EQ(confirm(b, 1), 0u);

    // Before 100, latest 130, current 90: the difference is added. The note
    // that A kept takes the database's value.
    use(a);
    set(*mine, "amount", "90");
    // 130 + (90 - 100) = 120: A's decrease of 10 is applied to the amount that B stored.
    EXPECT_EQ(confirm(a, 1), 0u) << ::testing::PrintToString(statusKeys(a));
    // Tells the caller that the confirm stored or took over values other than those the object
    // held.
    EXPECT_EQ(a.valueChanged, 1);
    EXPECT_EQ(query("SELECT amount FROM item WHERE id = 40"), "120");
    EXPECT_EQ(query("SELECT note FROM item WHERE id = 40"), "theirs");
    EXPECT_EQ(text(*mine, "note"), "theirs");

    // A note changed on both sides is refused.
    use(b);
    // A's confirm has changed the row since B last read it, so B's object must be read again
    // before its next change.
    theirs->markNotLoaded();
    theirs->setMaster();
    set(*theirs, "note", "again");
    EXPECT_EQ(confirm(b, 1), 0u);
    use(a);
    mine->setMaster();
    set(*mine, "note", "mine");
    // A started from "theirs", the row now holds "again" and A wants "mine". No value can serve
    // both sides, so the update is refused and B's note stays.
    EXPECT_EQ(idOf(confirm(a, 1)), static_cast<std::uint32_t>(VxMsgUpdateObjectFailed));
    EXPECT_TRUE(inOrder(statusKeys(a), {"FW:10055", "FW:10108", "FW:10033"}))
        << ::testing::PrintToString(statusKeys(a));
    EXPECT_EQ(query("SELECT note FROM item WHERE id = 40"), "again");
}

// A dependency check passes while the row is as read, and fails once
// another connection changed it.
TEST_P(ConfirmTest, ADependencyCheckNeedsTheRowAsRead)
{
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (90, 'read', 1)");
    NBaSession& core = newCore();
    SPtr<NBwClass> item = load(core, "Item", "90");
    item->setDependent();
    // The item itself is unchanged, so the confirm has just the dependency to check. Passing
    // clears the mark and takes the object off its master.
    EXPECT_EQ(confirm(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
    EXPECT_EQ(item->isDependent(), 0);
    EXPECT_EQ(item->getMaster(), -1);

    item->setMaster();
    item->setDependent();
    // Goes past the session on the test's connection and raises the count, as another session's
    // update would.
    database->exec("UPDATE item SET label = 'changed', optimisticcount = 2 WHERE id = 90");
    EXPECT_EQ(idOf(confirm(core, 1)), static_cast<std::uint32_t>(VxMsgDependencyCheckFailed));
    // The failed check keeps the mark and the master, so a further confirm checks again.
    EXPECT_EQ(item->isDependent(), 1);
    EXPECT_EQ(item->getMaster(), 1);
    EXPECT_EQ(items(), "90,changed,,2");
}

TEST_P(ConfirmTest, AnUpdateOfALoggedClassWritesOneLogRow)
{
    database->exec("INSERT INTO item (id, label, name, amount, optimisticcount) VALUES (50, 'old', 'n', 3, 1)");
    NBaSession& core = newCore();
    core.loggingOn = 1;
    core.userName = "tester";
    SPtr<NBwClass> item = load(core, "Item", "50");
    set(*item, "label", "new");
    // The counter holds the id that the next log row will get; after one logged update it stands
    // one higher.
    const std::uint32_t first = getChangeLogCounter();
    EXPECT_EQ(confirm(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
    EXPECT_EQ(getChangeLogCounter(), first + 1);
    const std::string columns = isSqlite() ? "log__id || ',' || log__user || ',' || log__class || ',' || log__reason "
                                             "|| ',' || id || ',' || ifnull(label,'-') || ',' || ifnull(name,'-') "
                                             "|| ',' || ifnull(amount,'-')"
                                           : "log__id || ',' || log__user || ',' || log__class || ',' || log__reason "
                                             "|| ',' || id || ',' || coalesce(label,'-') || ',' || "
                                             "coalesce(name,'-') || ',' || coalesce(amount::text,'-')";
    // The log row carries the label before the change, "old" and not "new", with U as reason. The
    // name shows as '-', so it is null in the log although the item has one, while the amount 3 is
    // written.
    EXPECT_EQ(rows("itemlog", columns, "log__id"), std::to_string(first) + ",tester,Item,U,50,old,-,3");

    // The next logging confirm writes the next log id.
    item->setMaster();
    set(*item, "label", "newer");
    EXPECT_EQ(confirm(core, 1), 0u);
    // Two rows whose ids differ by 1: the second confirm went on from the counter without a gap.
    EXPECT_EQ(query("SELECT MAX(log__id) - MIN(log__id) FROM itemlog"), "1");
    EXPECT_EQ(query("SELECT COUNT(*) FROM itemlog"), "2");
}

// One master holds a change, a deletion and a new object, and cancel treats each in its own way
// without touching the table.
TEST_P(ConfirmTest, CancelPutsTheObjectsBack)
{
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (60, 'stored', 1)");
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (61, 'kept', 1)");
    NBaSession& core = newCore();
    // As with confirm, -1 stands for no master and there is nothing to do.
    EXPECT_EQ(cancel(core, -1), 0u);

    SPtr<NBwClass> changed = load(core, "Item", "60");
    const std::int32_t label = index(*changed, "label");
    const std::uint32_t status = changed->getClassData()->getValue(label)->getStatus(nullptr);
    set(*changed, "label", "changed");
    // Besides the value, its state is disturbed too, so that the comparison with the saved status
    // below has something to show.
    changed->getClassData()->setInvalid(label);
    SPtr<NBwClass> deleted = load(core, "Item", "61");
    deleted->deleteObject();
    SPtr<NBwClass> created = insert(core, "Item", {{"id", "62"}, {"label", "new"}});

    EXPECT_EQ(cancel(core, 1), 0u);
    EXPECT_EQ(countMasterObjects(core, 1), 0);
    // The change reads the row again, with the value states of before.
    EXPECT_FALSE(changed->isDataLoaded());
    // Reading the text loads the row again, which is why the check for unloaded data has to come
    // before it.
    EXPECT_EQ(text(*changed, "label"), "stored");
    EXPECT_EQ(changed->getClassData()->getValue(label)->getStatus(nullptr), status);
    EXPECT_EQ(changed->isModified(), 0);
    // The deletion is undone without a reload.
    EXPECT_EQ(deleted->isDeleted(), 0);
    EXPECT_EQ(deleted->getMaster(), -1);
    EXPECT_TRUE(deleted->isDataLoaded());
    // The new object leaves the pool and keeps its values.
    EXPECT_EQ(created->isPooled(), 0);
    EXPECT_EQ(created->isInserted(), 0);
    EXPECT_EQ(text(*created, "label"), "new");
    // Still the two seeded rows: 61 was not deleted and 62 never stored.
    EXPECT_EQ(query("SELECT COUNT(*) FROM item"), "2");
}

// The check flag of a lookup compares the pooled object with the stored
// row, as the row stands now.
TEST_P(ConfirmTest, ALookupWithCheckFindsAChangedRow)
{
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (80, 'first', 1)");
    NBaSession& core = newCore();
    SPtr<NBwKey> key;
    core.getPool().getClassDescriptor("Item")->newKey(key);
    key->getValue(0)->setInt32(80);
    SPtr<NBwClass> item;
    // The last argument is the check flag. This first lookup, without it, brings the row into the
    // pool.
    ASSERT_EQ(NBwClass::getByKey(core, key, 0, item, 0), 1);
    EXPECT_EQ(NBwClass::getByKey(core, key, 0, item, 1), 1);
    database->exec("UPDATE item SET label = 'second', optimisticcount = 2 WHERE id = 80");
    // The result changes from 1 to 0 and a message is queued once the row differs from the pooled
    // object.
    EXPECT_EQ(NBwClass::getByKey(core, key, 0, item, 1), 0);
    EXPECT_TRUE(hasKey(statusKeys(core), "FW:10073")) << ::testing::PrintToString(statusKeys(core));
    // The check reports the difference but does not refresh the object.
    EXPECT_EQ(text(*item, "label"), "first");
}

TEST_P(ConfirmTest, RefillOfAVanishedRowRaises)
{
    database->exec("INSERT INTO item (id, label, optimisticcount) VALUES (70, 'here', 1)");
    NBaSession& core = newCore();
    SPtr<NBwClass> item = load(core, "Item", "70");
    EXPECT_EQ(refill(*item), 0u);
    EXPECT_EQ(text(*item, "label"), "here");
    database->exec("UPDATE item SET label = 'there' WHERE id = 70");
    // The update above left the optimistic count alone; refill still brings the new label, so it
    // does not rely on the count to notice a change.
    EXPECT_EQ(refill(*item), 0u);
    EXPECT_EQ(text(*item, "label"), "there");
    database->exec("DELETE FROM item WHERE id = 70");
    std::int32_t raised = 0;
    try {
        // A vanished row is raised as an exception and not returned as a code, so a caller that
        // looks only at the result would miss it.
        refill(*item);
    } catch (const NBaException& e) {
        raised = e.statusCode;
    }
    EXPECT_EQ(raised, VxMsgObjectRemoved);
}

}  // namespace
}  // namespace objtest
