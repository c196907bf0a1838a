#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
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

// A purge below trace level 20 examines only the objects that may go; the
// ones it found held come back when the test lets go of them, in orders
// other than the one they were entered in, across the buckets of the table.
// Each purge removes, in the order of the pool's walk, the objects only the
// pool holds: up to the low-water mark, then with the purge-all switch all
// of them.
TEST_F(ObjectPoolTest, ObjectsLetGoOfInAnyOrderArePurgedInTheOrderOfThePoolsWalk)
{
    constexpr int count = 40;
    struct Case {
        const char* name;
        // The place in the order of letting go of the object entered n-th.
        std::function<int(int)> rank;
        int letGoFirst;
    };
    const std::vector<Case> cases{
        {"as entered", [](int n) { return n; }, 30},
        {"newest first", [](int n) { return count - n; }, 30},
        {"by a stride of 7", [](int n) { return n * 7 % count; }, 25},
        {"odd ones first", [](int n) { return n % 2 == 0 ? count + n : n; }, 20},
    };
    // The pool keys only the pool holds, in the order of its walk.
    const auto purgeable = [this] {
        std::vector<std::string> keys;
        NBwOPoolIterator walk(*objects);
        walk.first();
        for (SPtr<NBwClass> object = walk.next(); object; object = walk.next()) {
            if (object->refCount() == 2) keys.push_back(NBwOPool::poolKey(*object->getClassData()));
        }
        return keys;
    };
    const auto purgedKeys = [](const qyx::test::TraceCapture& trace) {
        const std::string purging = "NBwOPool::purge(): Purging key: ";
        std::vector<std::string> keys;
        for (const std::string& line : trace.lines()) {
            const auto at = line.find(purging);
            if (at != std::string::npos) keys.push_back(line.substr(at + purging.size()));
        }
        return keys;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objects = std::make_unique<NBwOPool>(&core);
        objects->setHighWaterMark(50);
        NComClass::setClock(startTime);
        std::vector<SPtr<NBwClass>> held;
        for (int n = 0; n < count; ++n) {
            held.push_back(make("k" + std::to_string(n)));
            objects->enter(held.back());
        }
        std::vector<int> order(count);
        for (int n = 0; n < count; ++n) order[static_cast<std::size_t>(n)] = n;
        std::sort(order.begin(), order.end(), [&c](int a, int b) { return c.rank(a) < c.rank(b); });

        // Every object is old enough and held: the purge keeps them all.
        NBwOPool::setPurgeAlways(true);
        NComClass::setClock(startTime + 1000);
        objects->purge(0);
        EXPECT_EQ(objects->getObjectCount(), count);
        for (int k = 0; k < c.letGoFirst; ++k) held[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = nullptr;
        std::vector<std::string> expected = purgeable();
        expected.resize(count - objects->getLowWaterMark());
        {
            qyx::test::TraceCapture trace(2);
            objects->purge(0);
            EXPECT_EQ(purgedKeys(trace), expected);
        }
        EXPECT_EQ(objects->getObjectCount(), objects->getLowWaterMark());

        for (int k = c.letGoFirst; k < count; ++k) held[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])] = nullptr;
        expected = purgeable();
        NBwOPool::setPurgeAll(true);
        {
            qyx::test::TraceCapture trace(2);
            objects->purge(0);
            EXPECT_EQ(purgedKeys(trace), expected);
        }
        NBwOPool::setPurgeAll(false);
        NBwOPool::setPurgeAlways(false);
        EXPECT_EQ(objects->getObjectCount(), 0);
    }
}

// The candidates of a table against an ordered set of the same entries:
// entries come and go, candidates are added (new entries at the head of
// their bucket, older ones again in their place) and dropped, also while a
// walk is under way, where the next candidate must be the first one after
// the candidate handed out last, whatever came and went meanwhile.
TEST(ObjectPoolCandidatesTest, TheWalkMeetsTheCandidatesInTheMapsOrderWhileTheyComeAndGo)
{
    using Map = NBwOPoolCandidates::Map;
    using POSITION = NBwOPoolCandidates::POSITION;
    struct Case {
        std::uint32_t buckets;
        int entries;
        unsigned seed;
    };
    // Buckets of hundreds of candidates place those that come back by their
    // ordered index.
    for (const Case c : {Case{31, 200, 1}, Case{127, 300, 2}, Case{17, 60, 3}, Case{1, 40, 4}, Case{1, 400, 5},
                         Case{3, 1000, 6}}) {
        SCOPED_TRACE(c.seed);
        Map map(10);
        map.initHashTable(c.buckets);
        NBwOPoolCandidates candidates(c.buckets);
        const auto order = [](POSITION a, POSITION b) {
            return Map::WalkOrder::before(Map::walkKeyAt(a), Map::walkKeyAt(b));
        };
        std::set<POSITION, decltype(order)> expected(order);
        std::vector<POSITION> entries;
        std::mt19937 random(c.seed);
        int keys = 0;
        const auto newEntry = [&] {
            const POSITION position = map.positionOf("k" + std::to_string(keys++));
            candidates.reserve(static_cast<std::size_t>(map.getCount()));
            entries.push_back(position);
            return position;
        };
        const auto anyEntry = [&] { return entries[random() % entries.size()]; };
        const auto add = [&](POSITION position) {
            candidates.add(position);
            expected.insert(position);
        };
        const auto drop = [&](POSITION position) {
            candidates.drop(position);
            expected.erase(position);
        };
        // A change of the kind a purge or a release makes.
        const auto change = [&] {
            switch (random() % 4) {
            case 0:
                add(newEntry());
                break;
            case 1:
                add(anyEntry());
                break;
            case 2:
                drop(anyEntry());
                break;
            default: {
                const std::size_t at = random() % entries.size();
                drop(entries[at]);
                map.removeAt(entries[at]);
                entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
            }
            }
            if (entries.empty()) add(newEntry());
        };
        while (map.getCount() < c.entries) add(newEntry());
        for (int round = 0; round < 30; ++round) {
            for (int k = 0; k < c.entries / 2; ++k) change();
            // A walk with changes after every candidate.
            POSITION position = candidates.firstInWalk();
            ASSERT_EQ(position, expected.empty() ? nullptr : *expected.begin());
            while (position != nullptr) {
                const Map::WalkKey place = Map::walkKeyAt(position);
                const int changes = static_cast<int>(random() % 4);
                for (int k = 0; k < changes; ++k) change();
                if (random() % 3 == 0) drop(position);
                position = candidates.nextInWalk();
                const auto next = std::upper_bound(expected.begin(), expected.end(), place,
                                                   [](const Map::WalkKey& a, POSITION b) {
                                                       return Map::WalkOrder::before(a, Map::walkKeyAt(b));
                                                   });
                ASSERT_EQ(position, next == expected.end() ? nullptr : *next) << "round " << round;
            }
            candidates.endWalk();
            // Without changes the walk meets every candidate in order.
            std::vector<POSITION> walked;
            for (POSITION p = candidates.firstInWalk(); p != nullptr; p = candidates.nextInWalk()) walked.push_back(p);
            candidates.endWalk();
            ASSERT_EQ(walked, std::vector<POSITION>(expected.begin(), expected.end())) << "round " << round;
        }
        for (POSITION position : entries) candidates.drop(position);
        EXPECT_EQ(candidates.firstInWalk(), nullptr);
    }
}

// Candidates that come back oldest last, newest last and by a stride, in a
// bucket that holds many of them, then few again, and many again: the walk
// meets them in the map's order every time.
TEST(ObjectPoolCandidatesTest, CandidatesComingBackInAnyOrderToALongBucketKeepTheMapsOrder)
{
    using Map = NBwOPoolCandidates::Map;
    using POSITION = NBwOPoolCandidates::POSITION;
    Map map(10);
    map.initHashTable(1);
    NBwOPoolCandidates candidates(1);
    constexpr int count = 300;
    std::vector<POSITION> entries;
    for (int n = 0; n < count; ++n) {
        entries.push_back(map.positionOf("k" + std::to_string(n)));
        candidates.reserve(static_cast<std::size_t>(map.getCount()));
        candidates.add(entries.back());
    }
    // The map's own order: within its one bucket the newest entry first.
    const std::vector<POSITION> newestFirst(entries.rbegin(), entries.rend());
    const auto walked = [&candidates] {
        std::vector<POSITION> seen;
        for (POSITION p = candidates.firstInWalk(); p != nullptr; p = candidates.nextInWalk()) seen.push_back(p);
        candidates.endWalk();
        return seen;
    };
    const std::vector<std::pair<const char*, std::function<int(int)>>> orders{
        {"as entered", [](int k) { return k; }},
        {"newest first", [](int k) { return count - 1 - k; }},
        {"by a stride of 7", [](int k) { return k * 7 % count; }},
    };
    for (const auto& [name, entryAt] : orders) {
        SCOPED_TRACE(name);
        // All but the first two go, and come back in the order.
        for (int n = 2; n < count; ++n) candidates.drop(entries[static_cast<std::size_t>(n)]);
        ASSERT_EQ(walked(), std::vector<POSITION>({entries[1], entries[0]}));
        for (int k = 0; k < count; ++k) {
            const int n = entryAt(k);
            if (n >= 2) candidates.add(entries[static_cast<std::size_t>(n)]);
        }
        ASSERT_EQ(walked(), newestFirst);
    }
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
