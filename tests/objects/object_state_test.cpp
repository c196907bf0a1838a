/*
 * Takes business objects through their life cycle on a real database and pins the state each step
 * leaves: entry into the pool, change under a master, deletion, reread, classified errors and the
 * optimistic check. Each test runs once per database kind. A test creates objects through the
 * fixture or stores rows by plain SQL, runs an operation, then reads the state flags, the pool,
 * the master's object count, the trace or the status queue. A stored object needs setMaster before
 * it is changed, and rows altered by SQL show in pooled objects only after a refresh and a new
 * load.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/metadata_support.h"
#include "objects/bw_class.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/masters.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "odbc/odbc_support.h"
#include "objects_support.h"
#include "database_session.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

// A connected session core on a fresh database of the test's kind with the
// framework tables and those of the state classes (object_state.dd).
class ObjectStateTest : public DatabaseSessionTest {
protected:
    ObjectStateTest() : DatabaseSessionTest("object_state") {}

    void TearDown() override
    {
        // The clock is static and one test pins it to 4'000'000'000; setting it back here keeps
        // that time out of the tests that follow in the same process.
        DatabaseSessionTest::TearDown();
        NComClass::setClock(0);
    }

    // A new item of the id.
    SPtr<NBwClass> newItem(std::int32_t id)
    {
        // The id goes straight into the class data and not through setAttribute, so the item still
        // has no state flag set. Its name and qty stay null, which the NOT NULL case of the error
        // test relies on.
        SPtr<NBwClass> item = create("Item");
        item->getClassData()->setInt32(index("Item", "id"), id);
        return item;
    }
    // The stored item of the id, read as a lookup by key reads it: a
    // persistent object in the pool, without master.
    SPtr<NBwClass> readItem(std::int32_t id) { return read("Item", std::to_string(id)); }
    void storeItem(std::int32_t id, const std::string& name)
    {
        // Writes past the session, so the core learns of the row only by reading it. The name is
        // put between the quotes as it stands and must not contain one itself; qty is 1 in every
        // stored row.
        database->exec("INSERT INTO item (id, name, qty) VALUES (" + std::to_string(id) + ", '" + name + "', 1)");
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, ObjectStateTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(ObjectStateTest, InsertInPoolFillsAGeneratedKeyAndFilesTheNewObject)
{
    // Doc's key is left empty on purpose: insertInPool has to generate it before it files the
    // object, because the pool key is made from the class data.
    SPtr<NBwClass> doc = create("Doc");
    EXPECT_EQ(core->getStatistic(VxTotalNewObjects), 1u);
    EXPECT_EQ(doc->getStateFlags(), 0u);
    NBwClass::insertInPool(*core, doc, nullptr);

    const std::string id = doc->getClassData()->getText(index("Doc", "id"));
    ASSERT_EQ(id.size(), 24u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(doc->isInserted(), 1);
    EXPECT_EQ(doc->isPooled(), 1);
    // Inserted and pooled but not persistent: no row exists until the insert is confirmed.
    EXPECT_EQ(doc->isPersistent(), 0);
    EXPECT_EQ(doc->isDeleted(), 0);
    EXPECT_EQ(doc->getMaster(), 1);
    EXPECT_EQ(countMasterObjects(*core, 1), 1);
    SPtr<NBwClass> found;
    // The lookup must give back this very instance and not an equal copy.
    EXPECT_EQ(core->getObjectById(NBwOPool::poolKey(*doc->getClassData()), found), 1);
    EXPECT_EQ(found.get(), doc.get());
    EXPECT_NE(settings.trace().find("Entering object: " + doc->getKeyString() + " in cache."), std::string::npos);

    // Entered again while pooled and live: only traced.
    const SPtr<NBwClass> same = doc;
    // insertInPool takes the pointer by reference and may put another object into it, as it does
    // for a deleted pooled object. The second pointer shows that this does not happen here.
    NBwClass::insertInPool(*core, doc, nullptr);
    EXPECT_EQ(doc.get(), same.get());
    EXPECT_EQ(core->getObjectPool().getObjectCount(), 1);
    EXPECT_NE(settings.trace().find("To be inserted object (" + doc->getKeyString() + ") ignored."),
              std::string::npos);
}

// The container pool's notices, recorded.
class RecordingContainerPool : public NBwContainerPoolLink {
public:
    // Keeps bare pointers without a reference, so the entries can be compared only while the
    // caller holds the object and the insert set.
    void reflectInsert(NBwClass& object, NBaRefCount* insertSet) override { inserts.push_back({&object, insertSet}); }
    std::vector<std::pair<NBwClass*, NBaRefCount*>> inserts;
};

TEST_P(ObjectStateTest, TheContainersReflectAnInsertAndAScratchCopyKeepsNothingButValues)
{
    RecordingContainerPool containers;
    // The core is given the address of a local object, so it has to be unhooked again below,
    // before the test's scope ends.
    core->setContainerPool(&containers);
    SPtr<NBwClass> item = newItem(40);
    const SPtr<NBaRefCount> insertSet(new NBaRefCount());
    NBwClass::insertInPool(*core, item, insertSet.get());
    ASSERT_EQ(containers.inserts.size(), 1u);
    // The insert set is handed on as the same pointer the caller passed to insertInPool.
    EXPECT_EQ(containers.inserts[0], std::make_pair(item.get(), insertSet.get()));
    core->setContainerPool(nullptr);

    const SPtr<NBwClass> clone = item->cloneObject();
    // The source is inserted, pooled and under a master; the copy takes over none of this, and its
    // master reads -1 for none.
    EXPECT_EQ(clone->getStateFlags(), 0u);
    EXPECT_EQ(clone->getMaster(), -1);
    EXPECT_EQ(clone->getClassDesc().get(), item->getClassDesc().get());
    const std::int32_t id = index("Item", "id");
    EXPECT_EQ(clone->getClassData()->getInt32(id), 40);
    // Equal values in separate objects: 40 is copied, but neither the value object nor the data
    // behind it is shared, so a change to the copy cannot reach the pooled item.
    EXPECT_NE(clone->getClassData()->getValue(id).get(), item->getClassData()->getValue(id).get());
    EXPECT_NE(clone->getClassData()->getObject(), item->getClassData()->getObject());
    EXPECT_NE(clone->getUseStamp(), item->getUseStamp());

    // With defaults filled the result is the defaults' one.
    SPtr<NBwClass> filled;
    EXPECT_EQ(NBwClass::create(*core, "Item", filled, 1), 0);
    // Asking for defaults does not by itself mark the object: Item ends with no flags, while the
    // classes of the next test end as modified.
    EXPECT_EQ(filled->getStateFlags(), 0u);
}

TEST_P(ObjectStateTest, DefaultsGiveTheSubsidiaryPairByTheDefaultToSetting)
{
    // The session finds no group ids yet: the group's part is empty.
    core->setSubsidiaryId("001");
    struct Case {
        std::string className;
        std::string subsidiary;
        std::string group;
    };
    // With subsidiary 001 set, Branch gets 001 and the empty group, GroupBranch gets "~" for the
    // subsidiary but still the empty group, and CompanyBranch gets "~" in both. Empty and "~" are
    // therefore different results and must not be treated alike.
    for (const Case& c : {Case{"Branch", "001", ""}, Case{"GroupBranch", "~", ""}, Case{"CompanyBranch", "~", "~"}}) {
        SCOPED_TRACE(c.className);
        SPtr<NBwClass> object;
        ASSERT_EQ(NBwClass::create(*core, c.className, object, 1), 0);
        EXPECT_EQ(object->getClassData()->getText(index(c.className, "subsidiaryid")), c.subsidiary);
        EXPECT_EQ(object->getClassData()->getText(index(c.className, "subsidiarygroupid")), c.group);
        // Compared for equality, so the defaults count as a change but set no other flag, such as
        // inserted or pooled.
        EXPECT_EQ(object->getStateFlags(), NComClass::flagModified);
    }
}

TEST_P(ObjectStateTest, InsertInPoolRefusesMissingKeysAndALivePooledInstance)
{
    SPtr<NBwClass> item = create("Item");
    // Item's key is not generated as Doc's is, so a null id is refused, and the message names the
    // class and the attribute.
    EXPECT_EQ(raisedBy([&] { NBwClass::insertInPool(*core, item, nullptr); }), VxMsgIllegalNullValue);
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"Item", "id"}));
    // The refusal must come before any flag is set, so that the caller can fill in the key and try
    // again with the same object.
    EXPECT_EQ(item->getStateFlags(), 0u);

    SPtr<NBwClass> note = create("Note");
    EXPECT_EQ(raisedBy([&] { NBwClass::insertInPool(*core, note, nullptr); }), VxMsgNonPersistentClass);
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"Note"}));

    SPtr<NBwClass> first = newItem(7);
    NBwClass::insertInPool(*core, first, nullptr);
    // Both instances carry id 7 and so share one pool key. The live first one keeps its place; the
    // second is turned away with its flags untouched and the pool count stays at 1.
    SPtr<NBwClass> second = newItem(7);
    EXPECT_EQ(raisedBy([&] { NBwClass::insertInPool(*core, second, nullptr); }), VxMsgObjAlreadyAvailable);
    EXPECT_NE(settings.trace().find("To be inserted object (" + second->getKeyString() + ") is already available."),
              std::string::npos);
    EXPECT_EQ(second->getStateFlags(), 0u);
    EXPECT_EQ(core->getObjectPool().getObjectCount(), 1);
}

TEST_P(ObjectStateTest, InsertInPoolOfADeletedPooledObjectEntersACopyWithTheWrapper)
{
    storeItem(5, "old");
    const SPtr<NBwClass> stored = readItem(5);
    // The deletion is only a mark under the master: the object stays pooled and its row stays in
    // the table, which is the state the insert below has to deal with.
    stored->setMaster();
    stored->deleteObject();
    EXPECT_EQ(stored->isDeleted(), 1);
    EXPECT_EQ(stored->isPooled(), 1);
    // Gives the old instance one external reference, so that its move to the copy can be seen in
    // the counts: 1 to 0 here, 0 to 1 there.
    stored->takeExternalRef();

    // This time lies above 2'147'483'647, so it also shows that the last use time is not cut to a
    // signed 32-bit value.
    NComClass::setClock(4'000'000'000);
    // A second pointer is passed because insertInPool replaces it with the copy; the constant one
    // keeps the deleted instance at hand for the comparison.
    SPtr<NBwClass> object = stored;
    NBwClass::insertInPool(*core, object, nullptr);
    ASSERT_NE(object.get(), stored.get());
    EXPECT_NE(settings.trace().find("To be inserted object (" + stored->getKeyString() + ") made copy."),
              std::string::npos);
    EXPECT_EQ(stored->getExternalRefCount(), 0);
    EXPECT_EQ(object->getExternalRefCount(), 1);
    EXPECT_EQ(object->getLastUseTime(), 4'000'000'000);
    EXPECT_EQ(stored->isPooled(), 0);
    EXPECT_EQ(object->isPooled(), 1);
    EXPECT_EQ(object->isInserted(), 1);
    // Marks an insert whose key still has a row in the table, here id 5, as opposed to an insert
    // under a new key.
    EXPECT_EQ(object->isReplacement(), 1);
    EXPECT_EQ(object->isDeleted(), 0);
    EXPECT_EQ(object->getMaster(), 1);
    EXPECT_EQ(object->getClassData()->getText(index("Item", "name")), "old");
    SPtr<NBwClass> found;
    EXPECT_EQ(core->getObjectPool().findById(NBwOPool::poolKey(*object->getClassData()), found), 1);
    EXPECT_EQ(found.get(), object.get());
    // The copy takes over the pool entry of the deleted object: one key, one entry.
    EXPECT_EQ(core->getObjectPool().getObjectCount(), 1);
}

TEST_P(ObjectStateTest, DeletingANeverStoredObjectTakesItOutOfPoolAndMaster)
{
    SPtr<NBwClass> item = newItem(3);
    NBwClass::insertInPool(*core, item, nullptr);
    ASSERT_EQ(countMasterObjects(*core, 1), 1);
    // Insert and delete cancel each other out, since the object never had a row. It loses its
    // flags, pool entry and master, and the confirm list below has nothing to write.
    item->deleteObject();

    EXPECT_EQ(item->getStateFlags(), 0u);
    EXPECT_EQ(item->getMaster(), -1);
    EXPECT_EQ(core->getObjectPool().getObjectCount(), 0);
    EXPECT_EQ(countMasterObjects(*core, 1), 0);
    NBwConfirmList list;
    buildConfirmList(*core, 1, list);
    EXPECT_EQ(list.getSize(), 0);
    // The deletion is still counted, although nothing of it reaches the database.
    EXPECT_EQ(core->getStatistic(VxTotalDeletedObjects), 1u);
}

TEST_P(ObjectStateTest, TheFirstChangeUnderAMasterMakesABeforeImageSharingTheOtherValues)
{
    storeItem(4, "first");
    const SPtr<NBwClass> item = readItem(4);
    const std::int32_t name = index("Item", "name");
    // Without master a change is refused.
    EXPECT_EQ(raisedBy([&] { item->setAttribute(name, "x"); }), VxMsgObjectHasNoMaster);
    // Until the first change the before image is the current data itself, not a copy; the split
    // happens only when a value is set.
    EXPECT_EQ(item->getBeforeImageData().get(), item->getClassData().get());

    item->setMaster();
    EXPECT_EQ(item->setAttribute(name, "second"), 0);
    EXPECT_EQ(item->isModified(), 1);
    EXPECT_EQ(core->getStatistic(VxTotalSetAttributes), 1u);
    EXPECT_EQ(core->getStatistic(VxTotalChangedObjects), 1u);
    const SPtr<NBwClassData> before = item->getBeforeImageData();
    const SPtr<NBwClassData> current = item->getClassData();
    ASSERT_NE(before.get(), current.get());
    EXPECT_EQ(before->getText(name), "first");
    EXPECT_EQ(current->getText(name), "second");
    // The before image copies the list of values but not the values: each attribute except the
    // name still points to the same value object in both. A setter therefore has to replace a
    // value and not write into it, or the before image would change too.
    for (std::int32_t i = 0; i < current->getValueCount(); ++i) {
        if (i != name) {
            EXPECT_EQ(before->getValue(i).get(), current->getValue(i).get()) << i;
        }
    }
    EXPECT_NE(before->getValue(name).get(), current->getValue(name).get());

    // A text too long for the domain fails its validation: nothing changes.
    const std::int32_t qty = index("Item", "qty");
    // Clears the mark left by the first change; otherwise the failing call below could not be seen
    // to leave the object unmodified.
    item->clearModified();
    EXPECT_NE(item->setAttribute(name, std::string(21, 'x')), 0);
    EXPECT_EQ(item->isModified(), 0);
    EXPECT_EQ(current->getText(name), "second");
    EXPECT_EQ(item->setAttributeData(qty, "12"), 0);
    EXPECT_EQ(item->getAttributeBcd(qty).toPlainString(), "12");
    EXPECT_EQ(item->setAttributeNull(name), 0);
    EXPECT_TRUE(current->getValue(name)->isNull());
    // Later changes keep the first before image: after "second" and then null, it still reads
    // "first".
    EXPECT_EQ(before->getText(name), "first");
    EXPECT_EQ(item->isModified(), 1);

    const std::uint32_t gets = core->getStatistic(VxTotalGetAttributes);
    // The caller gets a copy, so writing to it cannot change the attribute behind the object's
    // back.
    const SPtr<NBwData> copy = item->getAttrValue(qty);
    EXPECT_NE(copy.get(), current->getValue(qty).get());
    EXPECT_EQ(copy->getText(0), "12");
    EXPECT_GT(core->getStatistic(VxTotalGetAttributes), gets);
}

TEST_P(ObjectStateTest, UndeleteUnderAnotherMasterIsRefusedAndKeepsTheMark)
{
    storeItem(6, "six");
    const SPtr<NBwClass> item = readItem(6);
    item->setMaster();
    item->deleteObject();
    // Makes master 2 current while the item still belongs to master 1.
    core->startBwSession(2, 1);
    // With 0 the call insists on the object's own master; the message parameter is that master's
    // number, 1.
    EXPECT_EQ(raisedBy([&] { item->undelete(0); }), VxMsgObjectDependsOnOther);
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(item->isDeleted(), 1);
    // With 1 the same call goes through under the other master. It answers 1 when it took a mark
    // away and 0, as in the last call, when there was none.
    EXPECT_EQ(item->undelete(1), 1);
    EXPECT_EQ(item->isDeleted(), 0);
    EXPECT_EQ(item->undelete(1), 0);
}

TEST_P(ObjectStateTest, RefreshRereadsCommittedRowsAndAVanishedRowLeavesAScratchObject)
{
    storeItem(8, "eight");
    storeItem(9, "nine");
    const SPtr<NBwClass> changed = readItem(8);
    const SPtr<NBwClass> vanished = readItem(9);
    const std::int32_t name = index("Item", "name");
    database->exec("UPDATE item SET name = 'renamed' WHERE id = 8");
    database->exec("DELETE FROM item WHERE id = 9");

    // Refresh reads nothing itself: it marks the objects without a master as not loaded, and
    // ensureLoaded then fetches the row on demand.
    core->refresh();
    EXPECT_FALSE(changed->isDataLoaded());
    EXPECT_FALSE(vanished->isDataLoaded());
    EXPECT_EQ(changed->ensureLoaded(name), 1);
    EXPECT_EQ(changed->getClassData()->getText(name), "renamed");
    EXPECT_EQ(changed->isPersistent(), 1);

    EXPECT_EQ(vanished->ensureLoaded(name), 0);
    EXPECT_EQ(vanished->isPersistent(), 0);
    EXPECT_EQ(vanished->isPooled(), 0);
    EXPECT_EQ(vanished->isDeleted(), 0);
    EXPECT_EQ(vanished->isModified(), 0);
    EXPECT_EQ(vanished->getMaster(), -1);
    // The object counts as loaded although its row is gone, so that later accesses use the old
    // values, here "nine", and do not ask the database again.
    EXPECT_TRUE(vanished->isDataLoaded());
    EXPECT_EQ(vanished->getClassData()->getText(name), "nine");
    // Only object 8 is left, as the vanished one was taken out during its failed load.
    EXPECT_EQ(core->getObjectPool().getObjectCount(), 1);

    // An object under a master is not reread.
    changed->setMaster();
    core->refresh();
    EXPECT_TRUE(changed->isDataLoaded());
}

TEST_P(ObjectStateTest, AFailedReadIsClassifiedAndLeavesAScratchObject)
{
    storeItem(50, "fifty");
    const SPtr<NBwClass> item = readItem(50);
    item->markNotLoaded();
    // Makes the statement of the next load fail with this record. The row itself is still there,
    // so the outcome comes from the error alone.
    calls.fail("execute", 1, 1, {{"42000", 0, "access violation"}});
    EXPECT_EQ(item->ensureLoaded(-2), 0);
    EXPECT_EQ(item->isPersistent(), 0);
    EXPECT_EQ(item->isPooled(), 0);
    EXPECT_TRUE(item->isDataLoaded());
    EXPECT_EQ(item->getClassData()->getText(index("Item", "name")), "fifty");
    // The connection's report, then the classified record under its SQLSTATE.
    const NBaStatusPtrList& list = core->statusQueue().getStatuses();
    // The newest status stands at the head; getNext returns the element at the position and then
    // moves on.
    NBaStatusPtrList::Position pos = list.getHeadPosition();
    ASSERT_NE(pos, nullptr);
    const SPtr<NBaStatus> newest = list.getNext(pos);
    EXPECT_EQ(newest->getKey(), "42000");
    EXPECT_NE(newest->getText().find("access violation"), std::string::npos);
}

TEST_P(ObjectStateTest, DatabaseErrorsAreQueuedAndClassified)
{
    NDbClass& connection = *core->getDbConnection();
    SPtr<NBwClass> item = newItem(11);
    item->getClassData()->setInt32(index("Item", "qty"), 1);
    ASSERT_EQ(connection.startTrans(), 1);
    ASSERT_EQ(connection.insertObject(*item), 1);
    // The same key twice within one transaction gives a real duplicate-key error on either
    // database.
    ASSERT_EQ(connection.insertObject(*item), 0);
    const std::int32_t queued = core->statusQueue().getCount();
    // Classifying also queues the connection's errors, hence the count taken just before. Kind 5
    // stands for a duplicate key.
    EXPECT_EQ(NBwClass::classifyDbError(connection), 5);
    ASSERT_GT(core->statusQueue().getCount(), queued);
    const std::string state = core->statusQueue().getStatuses().getHead()->getKey();
    // SQLite's driver reports only the general S1000, so the class cannot be told from the
    // SQLSTATE alone.
    EXPECT_EQ(state, GetParam() == TestDatabase::SQLite ? "S1000" : "23505");
    // PostgreSQL accepts no further statement in a transaction after an error, so it has to end
    // before the next insert.
    connection.rollbackTrans();

    // A NULL in a NOT NULL column is no duplicate key.
    SPtr<NBwClass> empty = newItem(12);
    ASSERT_EQ(connection.startTrans(), 1);
    ASSERT_EQ(connection.insertObject(*empty), 0);
    EXPECT_EQ(NBwClass::classifyDbError(connection), 1);
    connection.rollbackTrans();

    EXPECT_EQ(NBwClass::describeCheck(*core, "Item"), 1);
}

TEST_P(ObjectStateTest, TheLastMatchingErrorDecidesTheClass)
{
    const bool sqlite = GetParam() == TestDatabase::SQLite;
    using Records = std::vector<odbctest::Diagnostic>;
    // The kinds as the table uses them: 4 for serialization failures, deadlocks and locks, 5 for
    // duplicate keys, 1 for everything else.
    struct Case {
        Records records;
        std::int32_t kind;
    };
    // SQLite's native code 19 covers every constraint, so the text decides: UNIQUE gives 5, NOT
    // NULL gives 1. On SQLite 23505 means nothing, so 40001 followed by 23505 stays 4: a later
    // record that does not match leaves the class as it was.
    const Case cases[] = {
        {{{"40001"}}, 4},
        {{{"40P01", 0, "deadlock detected"}}, sqlite ? 1 : 4},
        {{{"S1000", 5, "database is locked"}}, sqlite ? 4 : 1},
        {{{"S1000", 6, "database table is locked"}}, sqlite ? 4 : 1},
        {{{"S1000", 19, "UNIQUE constraint failed: item.id"}}, sqlite ? 5 : 1},
        {{{"S1000", 19, "NOT NULL constraint failed: item.qty"}}, 1},
        {{{"23505", 7, "duplicate key value violates unique constraint"}}, sqlite ? 1 : 5},
        // The native codes of other products mean nothing here.
        {{{"23000", 2627, "Violation of PRIMARY KEY constraint"}}, 1},
        {{{"40001"}, {"23505"}}, sqlite ? 4 : 5},
        {{{"23505"}, {"01000", 0, "a note"}, {"40001"}}, 4},
    };
    NDbClass& connection = *core->getDbConnection();
    for (const Case& c : cases) {
        // On PostgreSQL the calls that end a failed commit (the isolation
        // level is set back) leave only the first record readable.
        if (!sqlite && c.records.size() > 1) continue;
        SCOPED_TRACE(c.records.front().state + " " + std::to_string(c.records.size()));
        ASSERT_EQ(connection.startTrans(), 1);
        calls.fail("transact", 1, 1, c.records);
        EXPECT_EQ(connection.commitTrans(), 0);
        // Taken after the failed commit, so that only the statuses added by the classification are
        // counted.
        const std::int32_t queued = core->statusQueue().getCount();
        EXPECT_EQ(NBwClass::classifyDbError(connection), c.kind);
        // One status per record, keyed by its SQLSTATE.
        EXPECT_EQ(core->statusQueue().getCount(), queued + static_cast<std::int32_t>(c.records.size()));
        EXPECT_EQ(core->statusQueue().getStatuses().getHead()->getKey(), c.records.back().state);
        // An empty transaction between the cases shows that the connection is usable again and
        // that no failure is carried over.
        ASSERT_EQ(connection.startTrans(), 1);
        ASSERT_EQ(connection.rollbackTrans(), 1);
    }
}

TEST_P(ObjectStateTest, TheOptimisticCheckComparesTheBeforeImageWithTheLatestRow)
{
    storeItem(20, "read");
    storeItem(21, "kept");
    const SPtr<NBwClass> item = readItem(20);
    const SPtr<NBwClass> other = readItem(21);
    const std::int32_t name = index("Item", "name");
    item->setMaster();
    other->setMaster();
    ASSERT_EQ(item->setAttribute(name, "local"), 0);
    ASSERT_EQ(other->setAttribute(name, "mine"), 0);
    // Only row 20 is changed from outside. Item 21 differs from its row just by its own local
    // change, which must not count as a conflict.
    database->exec("UPDATE item SET name = 'theirs' WHERE id = 20");
    core->refresh();

    // Adopting fetches the current row beside the object's own data, and the check then compares
    // before images: "kept" equals "kept" and passes, "read" against "theirs" fails. The local
    // values "mine" and "local" play no part.
    ASSERT_EQ(other->adoptLatestDbVersion(), 1);
    EXPECT_EQ(other->optimisticCheck(), 1);
    ASSERT_EQ(item->adoptLatestDbVersion(), 1);
    EXPECT_EQ(item->getLatestDbVersion()->getText(name), "theirs");
    EXPECT_EQ(item->optimisticCheck(), 0);
    // The mask drops the top bit of the status code, which leaves the bare message id to compare.
    EXPECT_EQ(core->statusQueue().getStatuses().getHead()->getCode() & 0x7FFFFFFFu,
              static_cast<std::uint32_t>(VxMsgOptimisticFailure));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"Item", "name", "read", "theirs"}));
    item->dropLatestDbVersion();
    EXPECT_FALSE(item->getLatestDbVersion());

    // A row that has gone answers 2.
    database->exec("DELETE FROM item WHERE id = 21");
    core->refresh();
    EXPECT_EQ(other->adoptLatestDbVersion(), 2);
}

TEST_P(ObjectStateTest, ANewObjectTakesTheNextFreeKey)
{
    storeItem(30, "thirty");
    core->refresh();
    SPtr<NBwClass> item = create("Item");
    // The largest stored id is 30, so the next free key is 31.
    ASSERT_EQ(item->fillWithNextFreeKey(), 1);
    EXPECT_EQ(item->getClassData()->getInt32(index("Item", "id")), 31);
    // A persistent object already has its key in the table, so asking for a new one raises an
    // error.
    item->setPersistent();
    EXPECT_EQ(raisedBy([&] { item->fillWithNextFreeKey(); }), VxMsgNextFreeKeyFailed);
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"Item", "\"NN\""}));
}

}  // namespace
}  // namespace objtest
