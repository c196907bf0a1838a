#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "objects/bw_class.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "objects_support.h"
#include "support/trace_capture.h"

namespace objtest {
namespace {

constexpr std::int64_t startTime = 2'000'000'000;

class ObjectPoolTest : public ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        NComClass::setClock(startTime);
        desc = pool().getClassDescriptor("NFwStatusInfo");
    }
    void TearDown() override
    {
        objects.reset();
        desc = nullptr;
        NComClass::setClock(0);
        ObjectsTest::TearDown();
    }

    // A message object of the key, its last use at the clock's time.
    SPtr<NBwClass> make(const std::string& id)
    {
        SPtr<NBwClass> object;
        desc->createInstance(object);
        object->getClassData()->setText(desc->getAttrIndex("msgid"), id);
        return object;
    }
    // Enters objects of new keys up to the count, none held by the test.
    void fill(std::int32_t count)
    {
        while (objects->getObjectCount() < count) objects->enter(make("k" + std::to_string(serial++)));
    }

    SPtr<NBwClDesc> desc;
    std::int32_t serial = 0;
    std::unique_ptr<NBwOPool> objects = std::make_unique<NBwOPool>(&core);
};

TEST_F(ObjectPoolTest, OneKeyIsOneObjectAndLookupsCountHits)
{
    const SPtr<NBwClass> object = make("FW:1");
    objects->enter(object);
    objects->enter(object);
    EXPECT_EQ(objects->getObjectCount(), 1);
    EXPECT_EQ(object->isPooled(), 1);

    const std::string key = NBwOPool::poolKey(*object->getClassData());
    EXPECT_NE(key.find('\x01'), std::string::npos);
    SPtr<NBwClass> found;
    EXPECT_EQ(objects->hasObject(desc, found, key), 0);
    EXPECT_EQ(found.get(), object.get());
    EXPECT_EQ(core.statistics[VxTotalObjectPoolHits], 1u);
    EXPECT_EQ(objects->findById(key, found), 1);
    EXPECT_EQ(found.get(), object.get());
    SPtr<NBwKey> byKey;
    object->getClassData()->makeKey(byKey);
    EXPECT_EQ(objects->findByKey(byKey, found), 0);
    EXPECT_EQ(found.get(), object.get());
    EXPECT_EQ(core.statistics[VxTotalObjectPoolHits], 2u);

    EXPECT_EQ(objects->hasObject(desc, found, NBwOPool::poolKey(*make("FW:2")->getClassData())), 1);
    EXPECT_FALSE(found);
    EXPECT_EQ(objects->findById(NBwOPool::poolKey(*make("FW:2")->getClassData()), found), 0);
    const SPtr<NBwClass> absent = make("FW:2");
    absent->getClassData()->makeKey(byKey);
    EXPECT_EQ(objects->findByKey(byKey, found), 1);
    EXPECT_FALSE(found);
    EXPECT_EQ(core.statistics[VxTotalObjectPoolHits], 2u);

    EXPECT_EQ(objects->remove(*object), 1);
    EXPECT_EQ(objects->remove(*object), 0);
    EXPECT_EQ(objects->getObjectCount(), 0);
    EXPECT_EQ(object->isPooled(), 0);
}

TEST_F(ObjectPoolTest, AReplacingInstanceTakesTheBeforeImageAndKeepsTheCount)
{
    const SPtr<NBwClass> old = make("FW:1");
    old->setPersistent();
    old->setMasterId(4);
    const std::string key = NBwOPool::poolKey(*old->getClassData());
    objects->enterReplacing(key, old, SPtr<NBwClass>());
    old->saveBeforeImage(desc->getAttrIndex("helpid"));
    old->getClassData()->setText(desc->getAttrIndex("helpid"), "changed");
    EXPECT_EQ(objects->getObjectCount(), 1);

    const SPtr<NBwClass> fresh = make("FW:1");
    fresh->setDeleted();
    objects->enterReplacing(key, fresh, old);
    EXPECT_EQ(objects->getObjectCount(), 1);
    EXPECT_EQ(old->isPooled(), 0);
    EXPECT_EQ(fresh->getStateFlags(), NComClass::flagPooled | NComClass::flagReplacement);
    EXPECT_EQ(fresh->getBeforeImageData()->getText(desc->getAttrIndex("helpid")), "");
    SPtr<NBwClass> found;
    EXPECT_EQ(objects->hasObject(desc, found, key), 0);
    EXPECT_EQ(found.get(), fresh.get());
}

TEST_F(ObjectPoolTest, AMarkBelowOneCountsAsOne)
{
    struct Case {
        std::int32_t mark;
        std::int32_t high;
        std::int32_t low;
    };
    for (const Case c : {Case{7, 7, 3}, Case{200, 200, 100}, Case{1, 1, 0}, Case{0, 1, 0}, Case{-5, 1, 0}}) {
        SCOPED_TRACE(c.mark);
        objects->setHighWaterMark(c.mark);
        EXPECT_EQ(objects->getHighWaterMark(), c.high);
        EXPECT_EQ(objects->getLowWaterMark(), c.low);
    }
    objects->setHighWaterMark(0);
    fill(3);
    EXPECT_LE(objects->getObjectCount(), 3);
}

TEST_F(ObjectPoolTest, AnEntryPurgesOnlyAtTheMarkOrAboveItEveryHalfMark)
{
    struct Case {
        std::int32_t pooled;
        bool purges;
    };
    for (const Case c : {Case{199, false}, Case{200, true}, Case{202, false}, Case{301, true}, Case{400, true}}) {
        SCOPED_TRACE(c.pooled);
        objects = std::make_unique<NBwOPool>(&core);
        NComClass::setClock(startTime);
        fill(c.pooled);
        // Old enough for any age limit.
        NComClass::setClock(startTime + 10'000);
        qyx::test::TraceCapture trace(20);
        objects->enter(make("new"));
        EXPECT_EQ(trace.contains("NBwOPool::purge(): Purge skipped. PoolObjectCount = " + std::to_string(c.pooled) +
                                 ". HighWaterMark = 200"),
                  !c.purges);
        if (c.purges) {
            EXPECT_EQ(objects->getObjectCount(), 101);
            EXPECT_TRUE(trace.contains("NBwOPool::purge(): Stopping purge. PoolObjectCount = 100. LowWaterMark = 100"));
        } else {
            EXPECT_EQ(objects->getObjectCount(), c.pooled + 1);
        }
    }
}

TEST_F(ObjectPoolTest, TheAgeLimitShrinksWithTheCountAndHeldObjectsStay)
{
    fill(199);
    // Kept by the test as a container would.
    const SPtr<NBwClass> held = make("held");
    objects->enter(held);
    NComClass::setClock(startTime + 666);
    {
        qyx::test::TraceCapture trace(20);
        objects->enter(make("young"));
        EXPECT_TRUE(trace.contains("NBwOPool::purge(): compareDate = " + std::to_string(startTime - 1) + ". Seconds = 667"));
        EXPECT_EQ(objects->getObjectCount(), 201);
        EXPECT_TRUE(trace.contains("NBwOPool::purge(): Skipping key: "));
    }
    objects->purge(1);
    EXPECT_EQ(objects->getObjectCount(), 0);
    EXPECT_EQ(held->isPooled(), 0);
    // Below 1200 objects the age limit lies before the objects' last use.
    NComClass::setClock(startTime);
    fill(1199);
    objects->enter(held);
    EXPECT_EQ(objects->getObjectCount(), 1200);
    NComClass::setClock(startTime + 666);
    {
        qyx::test::TraceCapture trace(20);
        objects->enter(make("now"));
        EXPECT_TRUE(trace.contains("NBwOPool::purge(): compareDate = " + std::to_string(startTime + 666) + ". Seconds = 0"));
    }
    // Down to the low-water mark, the held object kept, then the new entry.
    EXPECT_EQ(objects->getObjectCount(), 101);
    EXPECT_EQ(held->isPooled(), 1);
    objects->purge(1);
    EXPECT_EQ(objects->getObjectCount(), 0);
    EXPECT_EQ(held->isPooled(), 0);
}

TEST_F(ObjectPoolTest, TheDebugSwitchesPurgeAtEveryEntryAndPastTheLowWaterMark)
{
    fill(150);
    NComClass::setClock(startTime + 10'000);
    NBwOPool::setPurgeAlways(true);
    objects->enter(make("always"));
    NBwOPool::setPurgeAlways(false);
    EXPECT_EQ(objects->getObjectCount(), 101);

    NComClass::setClock(startTime);
    fill(200);
    NComClass::setClock(startTime + 10'000);
    NBwOPool::setPurgeAll(true);
    objects->enter(make("all"));
    NBwOPool::setPurgeAll(false);
    // Every old object goes; "always" is young and stays beside "all".
    EXPECT_EQ(objects->getObjectCount(), 2);
}

TEST_F(ObjectPoolTest, RefreshMarksObjectsWithoutMasterAndTheIteratorVisitsEveryObject)
{
    const SPtr<NBwClass> free = make("free");
    const SPtr<NBwClass> filed = make("filed");
    filed->setMasterId(2);
    objects->enter(free);
    objects->enter(filed);
    const SPtr<NBwClDesc> other = pool().getClassDescriptor("NFwSession");
    SPtr<NBwClass> session;
    other->createInstance(session);
    objects->enter(session);

    objects->refreshClass(*other);
    EXPECT_FALSE(session->isDataLoaded());
    EXPECT_TRUE(free->isDataLoaded());
    objects->refreshAll();
    EXPECT_FALSE(free->isDataLoaded());
    EXPECT_TRUE(filed->isDataLoaded());

    NBwOPoolIterator walk(*objects);
    walk.first();
    std::vector<NBwClass*> seen;
    for (SPtr<NBwClass> object = walk.next(); object; object = walk.next()) seen.push_back(object.get());
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ObjectPoolTest, AKeyPooledUnderAnUnrelatedClassIsHandedOutWithTwo)
{
    const SPtr<NBwClass> object = make("FW:1");
    objects->enter(object);
    const std::string key = NBwOPool::poolKey(*object->getClassData());
    // A new class pool (a session reset) numbers its classes afresh: the
    // table of the message class now answers for another class.
    core.renewPool();
    SPtr<NBwClDesc> other;
    for (const char* name : {"NFwSession", "NFwCompany", "NFwLock", "NFwDummy", "NFwStatusInfo"}) {
        const SPtr<NBwClDesc> candidate = pool().getClassDescriptor(name);
        if (candidate->getClassId() == desc->getClassId() && candidate->getName() != desc->getName()) other = candidate;
    }
    ASSERT_TRUE(other);
    SPtr<NBwClass> found;
    const std::uint32_t hits = core.statistics[VxTotalObjectPoolHits];
    EXPECT_EQ(objects->hasObject(other, found, key), 2);
    EXPECT_EQ(found.get(), object.get());
    EXPECT_EQ(core.statistics[VxTotalObjectPoolHits], hits);
}

// The container pool and the references of a session core as the object
// pool reaches them.
class CountingContainerPool : public NBwContainerPoolLink {
public:
    void releaseWindows() override { ++windowsReleased; }
    std::int32_t purge(std::int32_t strategy) override
    {
        purgedWith = strategy;
        return 1;
    }
    int windowsReleased = 0;
    std::int32_t purgedWith = -1;
};

class RecordingReferences : public NBwReferenceLink {
public:
    void releaseReferencedObjects(NBwClass& object, std::int32_t all) override
    {
        released.push_back({&object, all});
    }
    std::vector<std::pair<NBwClass*, std::int32_t>> released;
};

TEST_F(ObjectPoolTest, ThePoolOfASessionReleasesReferencesAndScrollWindows)
{
    NBaSession session;
    CountingContainerPool containers;
    RecordingReferences references;
    session.setContainerPool(&containers);
    session.setReferences(&references);
    NBwOPool& sessionPool = session.getObjectPool();
    const SPtr<NBwClDesc> messages = session.getPool().getClassDescriptor("NFwStatusInfo");
    ASSERT_GT(messages->getRefCount(), 0);
    const auto message = [&](const std::string& id) {
        SPtr<NBwClass> object;
        messages->createInstance(object);
        object->getClassData()->setText(messages->getAttrIndex("msgid"), id);
        return object;
    };

    // Removed without a wrapper: all referenced objects go; with one, the
    // multilingual texts stay.
    const SPtr<NBwClass> plain = message("plain");
    const SPtr<NBwClass> wrapped = message("wrapped");
    wrapped->takeExternalRef();
    sessionPool.enter(plain);
    sessionPool.enter(wrapped);
    EXPECT_EQ(sessionPool.remove(*plain), 1);
    EXPECT_EQ(sessionPool.remove(*wrapped), 1);
    ASSERT_EQ(references.released.size(), 2u);
    EXPECT_EQ(references.released[0], std::make_pair(plain.get(), 1));
    EXPECT_EQ(references.released[1], std::make_pair(wrapped.get(), 0));

    // A purge that purges nothing releases one scroll window; a forced one
    // releases every object's references first.
    references.released.clear();
    sessionPool.enter(plain);
    sessionPool.purge(0);
    EXPECT_EQ(containers.windowsReleased, 0);
    sessionPool.setHighWaterMark(1);
    sessionPool.purge(0);
    EXPECT_EQ(containers.windowsReleased, 1);
    EXPECT_EQ(sessionPool.getObjectCount(), 1);
    EXPECT_EQ(references.released.size(), 1u);
    sessionPool.purge(1);
    EXPECT_EQ(sessionPool.getObjectCount(), 0);
    EXPECT_EQ(containers.windowsReleased, 1);
    ASSERT_EQ(references.released.size(), 2u);
    EXPECT_EQ(references.released[1], std::make_pair(plain.get(), 1));

    // The session's purge of its pools empties both.
    sessionPool.enter(plain);
    EXPECT_EQ(NBaSessionObjects::standard().purgePools(session), 1);
    EXPECT_EQ(containers.purgedWith, 0);
    EXPECT_EQ(sessionPool.getObjectCount(), 0);
    session.setContainerPool(nullptr);
    session.setReferences(nullptr);
}

}  // namespace
}  // namespace objtest
