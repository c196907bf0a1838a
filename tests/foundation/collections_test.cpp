/*
 * Checks counted pointer arrays, a string-keyed map of counted pointers and typed collection
 * wrappers against exact sizes, walk orders, reference counts and class records. The fixture makes
 * counted objects that a container or smart pointer then takes over, and a shared tally logs their
 * destruction, so a test sees both when and in what order references were dropped. The map tests
 * work out a key's bucket with arithmetic of their own, sort the keys by it and compare that with
 * the order the map walks. Misuse cases run in a child process and must end with the check's
 * message. The tally has to outlive the counted objects, because their destructors write to it.
 */
#include "foundation/sptr_array.h"
#include "foundation/string_map.h"
#include "foundation/typed_collections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using qyx::platform::POSITION;
using qyx::platform::RuntimeClass;

namespace {

// A counted object that records when it is destroyed.
struct Tally {
    // Raised in the constructor and lowered in the destructor of Tracked, so zero at the end of a
    // test means that no reference was left behind.
    int live = 0;
    std::vector<int> destroyed;  // ids, in order of destruction
};

// Holds the tally by reference, so the tally must be declared where it outlives every container
// and smart pointer that may drop the last reference.
class Tracked : public NBaRefCount {
public:
    // A new object carries no reference of its own: the tests expect refCount() to be 1 once a
    // single container slot holds it.
    Tracked(Tally& t, int n) : tally(t), id(n) { ++tally.live; }
    // The tally is updated before the hook runs, so a hook already sees this object counted as
    // gone. The hook runs inside the destructor body, while the members still exist.
    ~Tracked() override
    {
        --tally.live;
        tally.destroyed.push_back(id);
        if (onDestroy) onDestroy();
    }

    Tally& tally;
    const int id;
    std::function<void()> onDestroy;
};

}  // namespace

using TrackedSPtrArray = SPtrArray<Tracked>;
using NCoStringToTrackedSPtrMap = NCoStringToSPtrMap<Tracked>;
// Each of these two instances gets a record of its own with NBaObject as base. The record test
// further down finds them by the quoted names, so alias and string have to stay in step.
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(TrackedSPtrArray, "TrackedSPtrArray", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NCoStringToTrackedSPtrMap, "NCoStringToTrackedSPtrMap", NBaObject, 0xFFFF)

namespace {

// GoogleTest builds a new fixture for each test, so counts and destruction logs start from zero
// and don't carry over from one test to the next.
class CountedCollections : public ::testing::Test {
protected:
    // The returned pointer is raw and uncounted. Hand it to a container or an SPtr, which then
    // decides its lifetime; a pointer kept in a local, such as x or first below, is usable only
    // while some holder remains.
    Tracked* make(int id) { return new Tracked(tally, id); }

    // Ids of the slots below the size; -1 for a null slot.
    template <class Array>
    static std::vector<int> ids(const Array& a)
    {
        std::vector<int> out;
        for (int i = 0; i < a.getSize(); ++i) {
            // p is a counted copy that raises the element's count during one round and gives it
            // back at the end, so calling ids() doesn't disturb later refCount() checks.
            auto p = a.getAt(i);
            out.push_back(p ? static_cast<Tracked*>(p.get())->id : -1);
        }
        return out;
    }

    // As a fixture member it is destroyed after the test body has ended, and therefore after the
    // containers declared there have released their objects.
    Tally tally;
};

// ---------------------------------------------------------------------------
// SPtrArray

using SPtrArrayTest = CountedCollections;

// Writing index 5 into an empty array needs size 5 + 1 = 6, and with no growth step the capacity
// becomes exactly 6 as well. Slots 0 to 4 have to read as null and not as leftover memory, since a
// later overwrite would try to release whatever they hold.
TEST_F(SPtrArrayTest, SetAtGrowPastTheEndOfAnEmptyArrayLeavesNullSlotsBefore)
{
    TrackedSPtrArray a;
    EXPECT_EQ(a.getCapacity(), 0);
    Tracked* x = make(5);
    a.setAtGrow(5, x);
    EXPECT_EQ(a.getSize(), 6);
    EXPECT_EQ(a.getCapacity(), 6);
    EXPECT_EQ(ids(a), (std::vector<int>{-1, -1, -1, -1, -1, 5}));
    EXPECT_EQ(x->refCount(), 1);
    // The array held the only reference to object 5, so x dangles from here on and must not be
    // read again.
    a.setAtGrow(5, make(6));  // overwriting releases the previous element
    EXPECT_EQ(tally.destroyed, (std::vector<int>{5}));
}

TEST_F(SPtrArrayTest, RemoveAtReleasesOneReferencePerRemovedElement)
{
    TrackedSPtrArray a;
    for (int i = 0; i < 4; ++i) a.add(make(i));
    // This second holder separates releasing a reference from destroying the object: when the
    // array drops object 2 below, the count goes from 2 to 1 and the object lives on.
    SPtr<Tracked> alsoHeld = a.getAt(2);
    EXPECT_EQ(alsoHeld->refCount(), 2);

    a.removeAt(0);  // the array was the only holder
    EXPECT_EQ(tally.destroyed, (std::vector<int>{0}));
    EXPECT_EQ(ids(a), (std::vector<int>{1, 2, 3}));

    a.removeAt(1);  // another pointer holds it as well
    // Object 0 is gone, while 1 and 3 are in the array and 2 is kept by alsoHeld, which makes
    // three.
    EXPECT_EQ(tally.live, 3);
    EXPECT_EQ(alsoHeld->refCount(), 1);
    EXPECT_EQ(ids(a), (std::vector<int>{1, 3}));

    // Removes both remaining elements in one call. They are released in index order, so 1 comes
    // before 3 in the log, and object 2 is still missing from it because alsoHeld has it.
    a.removeAt(0, 2);
    EXPECT_EQ(tally.destroyed, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(a.getSize(), 0);
    a.AssertValid();
}

TEST_F(SPtrArrayTest, SetSizeReleasesExactlyTheDroppedElementsAndZeroFreesStorage)
{
    TrackedSPtrArray a;
    for (int i = 0; i < 5; ++i) a.add(make(i));
    // Kept to show that shrinking to a size above zero leaves the storage alone, while a size of
    // zero gives it back.
    const int capacity = a.getCapacity();

    a.setSize(2);
    EXPECT_EQ(tally.destroyed, (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(tally.live, 2);
    EXPECT_EQ(a.getCapacity(), capacity);
    // Slots 2 and 3 lie in storage that once held objects 2 and 3. They must come back null: stale
    // pointers there would lead to objects already destroyed and be released a second time.
    a.setSize(4);  // the regained slots are empty
    EXPECT_EQ(ids(a), (std::vector<int>{0, 1, -1, -1}));
    a.AssertValid();

    a.setSize(0);
    EXPECT_EQ(tally.live, 0);
    EXPECT_EQ(a.getSize(), 0);
    EXPECT_EQ(a.getCapacity(), 0);
    a.add(make(9));  // storage comes back exactly sized
    EXPECT_EQ(a.getCapacity(), 1);
}

// With no step each add() reallocates to exactly the new size, so the 40 adds move the elements
// again and again. With a step, a full array grows to the larger of capacity + step and the
// requested size.
TEST_F(SPtrArrayTest, GrowsExactlyWithoutStepAndByTheStepWhenSet)
{
    TrackedSPtrArray a;
    Tracked* first = make(0);
    for (int i = 0; i < 40; ++i) {
        a.add(i == 0 ? first : make(i));
        EXPECT_EQ(a.getCapacity(), i + 1);
    }
    EXPECT_EQ(first->refCount(), 1);  // moving to new storage keeps the counts

    TrackedSPtrArray b;
    // The second argument sets the step to 4, but the first allocation is still exactly the size,
    // 1. The add() that follows finds the array full and grows it to 1 + 4 = 5.
    b.setSize(1, 4);
    EXPECT_EQ(b.getCapacity(), 1);
    b.add(make(1));
    EXPECT_EQ(b.getCapacity(), 5);
    // The capacity is 5 and the step 4, so a step would reach only 9; 30 is more than that and is
    // taken as it is.
    b.setSize(30);  // beyond capacity + step: exactly the size
    EXPECT_EQ(b.getCapacity(), 30);
    // A step of -1 means keep the current one. Size 31 exceeds the capacity of 30 by one, so the
    // array grows by the kept step of 4 to 34, and freeExtra() then trims it to 31.
    b.setSize(31, -1);
    EXPECT_EQ(b.getCapacity(), 34);
    EXPECT_EQ(b.getGrowBy(), 4);
    b.freeExtra();
    EXPECT_EQ(b.getCapacity(), 31);
    EXPECT_EQ(ids(b)[1], 1);
    // The 40 objects in a plus the one in b; the other slots of b are null. Growing and trimming
    // must neither destroy an object nor lose one.
    EXPECT_EQ(tally.live, 41);
}

TEST_F(SPtrArrayTest, InsertAtAddsOneReferencePerCopyAndMovesTheTailUp)
{
    TrackedSPtrArray a;
    for (int i = 0; i < 3; ++i) a.add(make(i));
    Tracked* x = make(7);
    // One object fills three slots, and each slot counts as a holder, so the count is 3. The old
    // elements 1 and 2 move from slots 1 and 2 to 4 and 5, and moving them doesn't change their
    // counts.
    a.insertAt(1, x, 3);
    EXPECT_EQ(ids(a), (std::vector<int>{0, 7, 7, 7, 1, 2}));
    EXPECT_EQ(x->refCount(), 3);
    EXPECT_EQ(a.getAt(4)->refCount(), 2);  // the array and the copy getAt gave

    // The size is 6, so inserting at 8 makes it 8 + 1 = 9 and leaves slots 6 and 7 null.
    a.insertAt(8, x);  // past the end: the array grows to index + count
    EXPECT_EQ(ids(a), (std::vector<int>{0, 7, 7, 7, 1, 2, -1, -1, 7}));
    EXPECT_EQ(x->refCount(), 4);
    a.AssertValid();

    // Takes out the three copies in slots 1 to 3. What remains is 0, 1, 2, null, null, 7, so the
    // last slot is the single holder of x and the cut to size 3 destroys it.
    a.removeAt(1, 3);
    EXPECT_EQ(x->refCount(), 1);
    a.setSize(3);  // drops two null slots and the last holder of x
    EXPECT_EQ(tally.destroyed, (std::vector<int>{7}));
    EXPECT_EQ(ids(a), (std::vector<int>{0, 1, 2}));
}

TEST_F(SPtrArrayTest, InsertArrayAtInsertsInOrderAlsoFromItself)
{
    TrackedSPtrArray a;
    TrackedSPtrArray other;
    a.add(make(0));
    a.add(make(1));
    other.add(make(2));
    other.add(make(3));
    // The elements are shared and not duplicated: both arrays hold objects 2 and 3 afterwards, and
    // the source array keeps its contents.
    a.insertArrayAt(1, other);
    EXPECT_EQ(ids(a), (std::vector<int>{0, 2, 3, 1}));
    EXPECT_EQ(a.getAt(1)->refCount(), 3);  // a, other and the copy getAt gave

    // Source and target are the same array, whose size and storage change during the insertion.
    // The result must be the four original elements appended once, which takes the size from 4 to
    // 8.
    a.insertArrayAt(4, a);
    EXPECT_EQ(ids(a), (std::vector<int>{0, 2, 3, 1, 0, 2, 3, 1}));
    TrackedSPtrArray empty;
    // An empty source inserts nothing, so the index of 20, far past the end, must not make the
    // array grow either.
    a.insertArrayAt(20, empty);
    EXPECT_EQ(a.getSize(), 8);
    a.AssertValid();
}

TEST_F(SPtrArrayTest, SetAtReleasesTheOverwrittenElementAndDestructorReleasesAll)
{
    {
        TrackedSPtrArray a;
        a.add(make(0));
        a.add(make(1));
        SPtr<Tracked> held = a.getAt(0);
        // Storing the pointer a slot already has must leave the count at 2, one for the array and
        // one for held.
        a.setAt(0, held);  // the element already there: nothing changes
        EXPECT_EQ(held->refCount(), 2);
        // Object 0 leaves the array but survives through held, so the first entry in the log is
        // object 1, released by the null store below. Object 0 follows at held.reset(), and object
        // 2 when the array goes out of scope.
        a.setAt(0, make(2));
        EXPECT_EQ(held->refCount(), 1);
        a.setAt(1, nullptr);
        EXPECT_EQ(tally.destroyed, (std::vector<int>{1}));
        EXPECT_EQ(ids(a), (std::vector<int>{2, -1}));
        held.reset();
        EXPECT_EQ(tally.destroyed, (std::vector<int>{1, 0}));
    }
    EXPECT_EQ(tally.destroyed, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(tally.live, 0);
}

TEST(SPtrArrayDeathTest, IndexOutsideTheArrayEndsTheProcess)
{
    // The threadsafe style starts the test program afresh for the child process instead of
    // continuing from a fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lambdas capture nothing, so they convert to plain function pointers and can sit in one
    // table. Each builds its own array. The cases touch the edges: index 2 of size 2, index 0 of
    // an empty array, and a removal of slots 1 and 2 where only slot 1 exists.
    const std::vector<std::pair<const char*, void (*)()>> cases{
        {"getAt(size)", [] { NBaRefCountSPtrArray a; a.setSize(2); (void)a.getAt(2); }},
        {"getAt(-1)", [] { NBaRefCountSPtrArray a; a.setSize(2); (void)a.getAt(-1); }},
        {"setAt(size)", [] { NBaRefCountSPtrArray a; a.setAt(0, nullptr); }},
        {"removeAt past end", [] { NBaRefCountSPtrArray a; a.setSize(2); a.removeAt(1, 2); }},
        {"insertAt(-1)", [] { NBaRefCountSPtrArray a; a.insertAt(-1, nullptr); }},
        {"setSize(-1)", [] { NBaRefCountSPtrArray a; a.setSize(-1); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        // The process has to die and its error output has to match this text, so a crash for some
        // other reason doesn't pass as a working check.
        EXPECT_DEATH(run(), "collection check failed");
    }
}

// ---------------------------------------------------------------------------
// NBaRefCountSPtrArray

using RefCountSPtrArrayTest = CountedCollections;

// Adds 12000 objects one at a time and notes each change of capacity. The steps must follow size /
// 8, held between 4 and 1024, except for the first allocation, which is exactly 1. The notes are
// kept outside the inner block so they can be compared after the array has released everything.
TEST_F(RefCountSPtrArrayTest, GrowsByAnEighthOfItsSizeBetweenFourAnd1024)
{
    std::vector<int> capacities;
    {
        NBaRefCountSPtrArray a;
        Tracked* first = make(0);
        a.add(first);
        capacities.push_back(a.getCapacity());
        for (int i = 1; i < 12000; ++i) {
            const int before = a.getCapacity();
            EXPECT_EQ(a.add(make(i)), i);
            if (a.getCapacity() != before) capacities.push_back(a.getCapacity());
        }
        EXPECT_EQ(first->refCount(), 1);
        EXPECT_EQ(tally.live, 12000);
    }
    EXPECT_EQ(tally.live, 0);

    // Written out by hand so that the formula below isn't the only witness. The step stays at 4 up
    // to 41, because 33 / 8 and 37 / 8 both give 4; then 41 / 8 = 5 leads to 46, and 72 / 8 = 9 to
    // 81.
    const std::vector<int> prefix{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64, 72, 81};
    // Must stop the test on failure, because the next line reads prefix.size() elements from the
    // start of capacities.
    ASSERT_GE(capacities.size(), prefix.size());
    EXPECT_EQ(std::vector<int>(capacities.begin(), capacities.begin() + prefix.size()), prefix);

    // Each growth happens when the array is full, so the step is capacity / 8.
    std::vector<int> expected{1};
    while (expected.back() < 12000) {
        const int size = expected.back();
        expected.push_back(size + std::min(1024, std::max(4, size / 8)));
    }
    EXPECT_EQ(capacities, expected);
    // Proves that the run was long enough to reach the upper limit. The limit applies from size
    // 8192 on, where size / 8 is 1024, so 12000 elements are enough; a much smaller count would
    // fail here.
    EXPECT_EQ(capacities[capacities.size() - 1] - capacities[capacities.size() - 2], 1024);
}

TEST_F(RefCountSPtrArrayTest, SetStepOverridesTheAutomaticGrowth)
{
    NBaRefCountSPtrArray a;
    // The first allocation is exactly 1 although the step is 2. The add() then finds the array
    // full and goes to 1 + 2 = 3, not to the 5 that the automatic step would give.
    a.setSize(1, 2);
    a.add(make(1));
    EXPECT_EQ(a.getCapacity(), 3);
    a.setSize(3, 0);  // back to automatic: at size 3 the step is 4
    a.add(make(2));
    EXPECT_EQ(a.getCapacity(), 7);
    // This array hands out base class pointers, hence the cast. Index 3 is right because
    // setSize(3, 0) made the size 3 before the second add().
    EXPECT_EQ(static_cast<Tracked*>(a.getAt(3).get())->id, 2);
}

// ---------------------------------------------------------------------------
// NCoStringToSPtrMap

// The bucket of a key, computed from the bytes as signed 8-bit values.
std::uint32_t expectedBucket(const std::string& key, std::uint32_t buckets)
{
    // 64 bits leave room for h * 33 + c before it is reduced modulo 2^32. A remainder in C++ takes
    // the sign of the dividend, so a negative one is lifted by 2^32. For the bytes C3 A9 the first
    // step gives -61, which becomes 4294967235, and the second ends at 4294965196.
    std::int64_t h = 0;
    for (unsigned char byte : key) {
        const int c = byte >= 128 ? static_cast<int>(byte) - 256 : static_cast<int>(byte);
        h = (h * 33 + c) % 4294967296LL;
        if (h < 0) h += 4294967296LL;
    }
    return static_cast<std::uint32_t>(h % buckets);
}

// The same hash with the bytes taken as 0 to 255. It agrees with expectedBucket() for pure ASCII
// keys and serves only to prove that the key table contains keys for which the sign matters.
std::uint32_t unsignedBucket(const std::string& key, std::uint32_t buckets)
{
    std::uint64_t h = 0;
    for (unsigned char byte : key) h = (h * 33 + byte) % 4294967296ULL;
    return static_cast<std::uint32_t>(h % buckets);
}

const std::vector<std::string>& keyTable()
{
    // A key's position serves as its value's id, and the keys must be distinct, since the map's
    // count is compared with the table's size. Some literals are split because a hex escape takes
    // in every hex digit after it: without the gap, the e after 9F would become part of the
    // escape.
    static const std::vector<std::string> keys{
        "a", "b", "r", "NBwClass", "NFwCompany", "NFwLock", "fwsession", "Customer", "customer",
        "\xC3\xA9", "K\xC3\xB6ln", "Stra\xC3\x9F" "e", "\xFF", "\x80\x81", "Z\xE4hler", "ab", "ba",
        "Order/4711", std::string("with\x01" "one"), "x", "y", "z", "NDbStatmSet", "fwlock",
        "\xE2\x82\xAC" "100", "", "key 27", "key 28", "key 29", "key 30", "key 31", "key 32"};
    return keys;
}

// Walks the map once and returns the keys in walk order. If values is given, the ids are appended
// to it in step with the keys, with -1 for a null value; it isn't cleared first.
std::vector<std::string> iteratedKeys(const NCoStringToTrackedSPtrMap& map, std::vector<int>* values = nullptr)
{
    std::vector<std::string> out;
    POSITION pos = map.getStartPosition();
    while (pos != nullptr) {
        std::string key;
        SPtr<Tracked> value;
        // Fills key and value and moves pos on, setting it to null after the last entry, which
        // ends the loop. The counted copy in value lasts for one round, so the walk leaves no
        // references behind.
        map.getNextAssoc(pos, key, value);
        out.push_back(key);
        if (values) values->push_back(value ? value->id : -1);
    }
    return out;
}

using StringToSPtrMapTest = CountedCollections;

// Builds the expected walk from expectedBucket() and the insertion order alone, then compares it
// with the map at three table sizes. Chains grow at the head, so within a bucket the key entered
// last comes first.
TEST_F(StringToSPtrMapTest, IteratesBucketByBucketNewestFirstForEveryTableSize)
{
    const auto& keys = keyTable();
    bool signednessMatters = false;
    for (const auto& key : keys) signednessMatters |= expectedBucket(key, 17) != unsignedBucket(key, 17);
    // Without such a key, a map that hashed bytes as unsigned would pass the rest of this test
    // unnoticed.
    ASSERT_TRUE(signednessMatters) << "the key table must tell signed from unsigned bytes";

    for (std::uint32_t buckets : {17u, 31u, 127u}) {
        SCOPED_TRACE(buckets);
        NCoStringToTrackedSPtrMap map(10);
        // Skipped for 17 so that the next check also proves 17 to be the default. The table size
        // must be set while the map is empty; the misuse test shows that a later call ends the
        // process.
        if (buckets != 17) map.initHashTable(buckets);
        EXPECT_EQ(map.getHashTableSize(), buckets);
        // at() enters the key with a null value and returns its slot, which the assignment then
        // fills.
        for (std::size_t i = 0; i < keys.size(); ++i) map.at(keys[i]) = make(static_cast<int>(i));
        EXPECT_EQ(map.getCount(), static_cast<int>(keys.size()));

        // Expected: ascending bucket, later insertions first within a bucket.
        std::vector<std::size_t> order(keys.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            const auto bx = expectedBucket(keys[x], buckets);
            const auto by = expectedBucket(keys[y], buckets);
            // For example \"a\" at position 0 and \"r\" at position 2 both fall into bucket 12 of
            // 17, since 97 and 114 leave 12. The higher position was entered later, so \"r\" comes
            // first.
            return bx != by ? bx < by : x > y;
        });
        std::vector<std::string> expectedKeys;
        std::vector<int> expectedValues;
        for (std::size_t i : order) {
            expectedKeys.push_back(keys[i]);
            expectedValues.push_back(static_cast<int>(i));
        }
        // Makes sure that at least one bucket holds several keys; otherwise the newest-first rule
        // would go untested.
        if (buckets == 17) {
            std::map<std::uint32_t, int> perBucket;
            for (const auto& key : keys) ++perBucket[expectedBucket(key, 17)];
            ASSERT_TRUE(std::any_of(perBucket.begin(), perBucket.end(), [](auto& e) { return e.second > 1; }));
        }

        std::vector<int> values;
        EXPECT_EQ(iteratedKeys(map, &values), expectedKeys);
        EXPECT_EQ(values, expectedValues);
        map.AssertValid();
    }
    EXPECT_EQ(tally.live, 0);
}

// Large maps find their keys through an index of their own; the keys of
// each shape are found, removed and found again, and the walk stays in
// bucket order, newest first.
TEST_F(StringToSPtrMapTest, LargeMapsOfEveryKeyShapeFindRemoveAndWalkTheirKeys)
{
    // Each function must give a different key for each n below count, as the map's size is checked
    // against it. Padding to six places works because n has at most five digits, and the leading
    // character of the last shape runs from 1 to 251, so it is never a null byte.
    const std::vector<std::pair<const char*, std::function<std::string(int)>>> shapes{
        {"running numbers after a class part", [](int n) { return "BenchItem\x01" + std::to_string(n + 1); }},
        {"zero-padded numbers", [](int n) { return "K" + std::string(6 - std::to_string(n).size(), '0') + std::to_string(n); }},
        {"numbers before a common tail", [](int n) { return std::to_string(n) + "\x01Order\x01" + "000"; }},
        {"one character apart at the front", [](int n) { return std::string(1, static_cast<char>(n % 251 + 1)) + std::to_string(n / 251) + "-suffix"; }},
    };
    // Over 127 buckets this makes chains of about 157 entries on average.
    constexpr int count = 20000;
    for (const auto& [name, keyOf] : shapes) {
        SCOPED_TRACE(name);
        NCoStringToTrackedSPtrMap map(10);
        map.initHashTable(127);
        for (int n = 0; n < count; ++n) map.at(keyOf(n)) = make(n);
        ASSERT_EQ(map.getCount(), count);
        // Removes every third key, which leaves gaps throughout the map for the mixed pass that
        // follows.
        for (int n = 0; n < count; n += 3) ASSERT_TRUE(map.removeKey(keyOf(n)));
        for (int n = 0; n < count; ++n) {
            SPtr<Tracked> value;
            if (n % 3 == 0) {
                ASSERT_FALSE(map.lookup(keyOf(n), value)) << keyOf(n);
                // Re-entering happens during the checking pass, so lookups run against a map in
                // which some removed keys are back and others are still missing.
                map.at(keyOf(n)) = make(n);
            } else {
                ASSERT_TRUE(map.lookup(keyOf(n), value)) << keyOf(n);
                ASSERT_EQ(value->id, n);
            }
        }
        EXPECT_EQ(map.getCount(), count);
        // Re-entered keys head their chains.
        std::vector<std::tuple<std::uint32_t, int, int>> expected;
        // Each tuple holds the bucket, 1 for a key that was removed and re-entered, and n.
        for (int n = 0; n < count; ++n)
            expected.emplace_back(expectedBucket(keyOf(n), 127), n % 3 == 0 ? 1 : 0, n);
        // Bucket ascending, then re-entered keys before the untouched ones, then higher n first.
        // If n = 3 and n = 4 shared a bucket, 3 would come first, because it was entered again
        // after 4.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            if (std::get<0>(a) != std::get<0>(b)) return std::get<0>(a) < std::get<0>(b);
            if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) > std::get<1>(b);
            return std::get<2>(a) > std::get<2>(b);
        });
        std::vector<std::string> expectedKeys;
        for (const auto& entry : expected) expectedKeys.push_back(keyOf(std::get<2>(entry)));
        EXPECT_EQ(iteratedKeys(map), expectedKeys);
        map.AssertValid();
    }
    EXPECT_EQ(tally.live, 0);
}

// Keeps a moving window of 300 keys, removing the oldest and entering a new one 11700 times for
// each key shape. After each move a key from the middle must be found and the one just removed
// must not.
TEST_F(StringToSPtrMapTest, KeysRemovedAndEnteredAgainForLongAndKeysOfOneHashAreAllFound)
{
    // "aB" and "b!" have the same hash; strings of k such pairs give 2^k keys
    // of one hash, which meet in every probe of the index.
    std::vector<std::string> sameHash{""};
    // Each round doubles the list, so nine rounds give 512 keys of 18 characters. The pairs are
    // interchangeable because 97 * 33 + 66 and 98 * 33 + 33 are both 3267.
    for (int k = 0; k < 9; ++k) {
        std::vector<std::string> longer;
        for (const std::string& key : sameHash) {
            longer.push_back(key + "aB");
            longer.push_back(key + "b!");
        }
        sameHash = std::move(longer);
    }
    ASSERT_EQ(NCoStringToTrackedSPtrMap::hashKey(sameHash.front()), NCoStringToTrackedSPtrMap::hashKey(sameHash.back()));
    const std::vector<std::pair<const char*, std::function<std::string(int)>>> shapes{
        {"running numbers", [](int n) { return "Order\x01" + std::to_string(n); }},
        {"one hash", [&sameHash](int n) { return sameHash[static_cast<std::size_t>(n) % sameHash.size()]; }},
    };
    for (const auto& [name, keyOf] : shapes) {
        SCOPED_TRACE(name);
        constexpr int live = 300;
        NCoStringToTrackedSPtrMap map;
        for (int n = 0; n < live; ++n) map.at(keyOf(n)) = make(n);
        // A window of keys moves along: the oldest goes, a new one comes, many
        // times over the index's size, so that removed slots pile up and the
        // index is rebuilt again and again at the same size.
        for (int n = live; n < 40 * live; ++n) {
            ASSERT_TRUE(map.removeKey(keyOf(n - live))) << n;
            map.at(keyOf(n)) = make(n);
            SPtr<Tracked> value;
            // Looks 150 behind the newest key, so the entry has outlived many removals and
            // insertions around it.
            ASSERT_TRUE(map.lookup(keyOf(n - live / 2), value)) << n;
            ASSERT_EQ(value->id, n - live / 2);
            ASSERT_FALSE(map.lookup(keyOf(n - live), value)) << n;
        }
        EXPECT_EQ(map.getCount(), live);
        map.AssertValid();
    }
    EXPECT_EQ(tally.live, 0);
}

// The hash is hash * 33 + c over the signed characters, whatever the
// length: the bucket of every key, and so the walk order, depends on it.
TEST_F(StringToSPtrMapTest, TheHashIsTheRunningTimes33OfTheSignedCharactersAtEveryLength)
{
    // A plain reference version, one character at a time. The cast to signed char is needed
    // because the sign of plain char depends on the platform; widening through a signed type then
    // carries the sign into the 32-bit sum, which wraps by itself.
    const auto byCharacter = [](const std::string& key) {
        std::uint32_t hash = 0;
        for (char c : key)
            hash = hash * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        return hash;
    };
    std::string key;
    for (int length = 0; length <= 41; ++length) {
        // The comparison comes before the key is lengthened, so lengths 0 to 41 are each checked
        // once, with growing prefixes of one key.
        EXPECT_EQ(NCoStringToTrackedSPtrMap::hashKey(key), byCharacter(key)) << "length " << length;
        // Every third character is 233 - length, which stays at 194 or above in this loop and is
        // therefore negative as a signed byte. The others are lower-case letters, so both signs
        // occur at many offsets.
        key += static_cast<char>(length % 3 == 0 ? 0xE9 - length : 'a' + length % 26);
    }
    EXPECT_EQ(NCoStringToTrackedSPtrMap::hashKey("BenchItem\x01" "12345"), byCharacter("BenchItem\x01" "12345"));
}

TEST_F(StringToSPtrMapTest, OneLetterKeysAComeBeforeB)
{
    EXPECT_EQ(NCoStringToTrackedSPtrMap::hashKey("a") % 17, 12u);
    EXPECT_EQ(NCoStringToTrackedSPtrMap::hashKey("b") % 17, 13u);
    EXPECT_EQ(NCoStringToTrackedSPtrMap::hashKey("\xC3\xA9"), 4294965196u);  // -61 * 33 - 87
    NCoStringToTrackedSPtrMap map;
    // \"b\" goes in first on purpose: the walk must follow the buckets, 12 before 13, and not the
    // order of entry.
    map.at("b") = make(2);
    map.at("a") = make(1);
    EXPECT_EQ(iteratedKeys(map), (std::vector<std::string>{"a", "b"}));
}

// Pins down where entries live, not just what the map returns. Slot addresses must stay valid
// while other keys are entered, freed entries are reused last in, first out, and a reused entry
// goes to the head of its new chain.
TEST_F(StringToSPtrMapTest, RemovedEntryIsReusedAndReinsertedKeyHeadsItsChain)
{
    // "a" and "r" share bucket 12; "b" is in 13.
    NCoStringToTrackedSPtrMap map(4);
    SPtr<Tracked>* slotA = &map.at("a");
    SPtr<Tracked>* slotR = &map.at("r");
    SPtr<Tracked>* slotB = &map.at("b");
    *slotA = make(1);
    *slotR = make(2);
    *slotB = make(3);
    // A new block's entries are handed out in address order.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(slotA), reinterpret_cast<std::uintptr_t>(slotR));
    // The addresses are compared as integers because ordering unrelated pointers with < has no
    // specified result in C++.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(slotR), reinterpret_cast<std::uintptr_t>(slotB));
    EXPECT_EQ(iteratedKeys(map), (std::vector<std::string>{"r", "a", "b"}));

    EXPECT_TRUE(map.removeKey("r"));
    EXPECT_EQ(tally.destroyed, (std::vector<int>{2}));
    // \"a\" is removed after \"r\", so its entry lies on top of the free list and goes to the next
    // new key, whichever that is. That is why \"r\" and \"a\" come back with their slots swapped.
    EXPECT_TRUE(map.removeKey("a"));
    EXPECT_FALSE(map.removeKey("a"));
    EXPECT_EQ(map.getCount(), 1);
    EXPECT_EQ(iteratedKeys(map), (std::vector<std::string>{"b"}));

    // The free list gives back the entry removed last first.
    EXPECT_EQ(&map.at("r"), slotA);
    EXPECT_EQ(&map.at("a"), slotR);
    EXPECT_EQ(iteratedKeys(map), (std::vector<std::string>{"a", "r", "b"}));
    // The fourth entry of the block is the next one; the fifth opens a new block.
    SPtr<Tracked>* slotX = &map.at("x");
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(slotX), reinterpret_cast<std::uintptr_t>(slotB));
    map.at("y");
    EXPECT_EQ(map.getCount(), 5);
    map.AssertValid();
}

TEST_F(StringToSPtrMapTest, AtOnANewKeyLeavesAPresentEntryWithANullValue)
{
    NCoStringToTrackedSPtrMap map;
    map.at("fresh");
    SPtr<Tracked> value(make(9));
    // A present key with a null value counts as found, and the null overwrites the caller's
    // pointer, which here destroys object 9. Presence must therefore be read from the returned
    // bool and not from the pointer.
    EXPECT_TRUE(map.lookup("fresh", value));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(tally.destroyed, (std::vector<int>{9}));
    EXPECT_EQ(map.getCount(), 1);
    std::vector<int> values;
    EXPECT_EQ(iteratedKeys(map, &values), (std::vector<std::string>{"fresh"}));
    EXPECT_EQ(values, (std::vector<int>{-1}));
}

TEST_F(StringToSPtrMapTest, KeysDifferingOnlyInCaseAreDistinct)
{
    NCoStringToTrackedSPtrMap map;
    const std::vector<std::string> keys{"Key", "key", "KEY", "kEy"};
    for (std::size_t i = 0; i < keys.size(); ++i) map.at(keys[i]) = make(static_cast<int>(i));
    EXPECT_EQ(map.getCount(), 4);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SPtr<Tracked> value;
        ASSERT_TRUE(map.lookup(keys[i], value));
        EXPECT_EQ(value->id, static_cast<int>(i));
    }
    SPtr<Tracked> untouched(make(7));
    // A failed lookup leaves the output pointer as it was, unlike a successful one that finds a
    // null value.
    EXPECT_FALSE(map.lookup("kEY", untouched));
    EXPECT_EQ(untouched->id, 7);
}

TEST_F(StringToSPtrMapTest, HoldsOneReferencePerEntryAndReleasesOnRemoval)
{
    {
        NCoStringToTrackedSPtrMap map;
        Tracked* x = make(1);
        map.setAt("x", x);
        EXPECT_EQ(x->refCount(), 1);
        SPtr<Tracked> copy;
        ASSERT_TRUE(map.lookup("x", copy));
        EXPECT_EQ(x->refCount(), 2);
        // The map's reference to the first object goes, while copy still holds it, so x may be
        // read on the next line. copy.reset() then destroys it.
        map.at("x") = make(2);  // overwriting releases the old value
        EXPECT_EQ(x->refCount(), 1);
        copy.reset();
        EXPECT_EQ(tally.destroyed, (std::vector<int>{1}));

        for (int i = 3; i < 8; ++i) map.at("k" + std::to_string(i)) = make(i);
        std::vector<int> order;
        // Records the walk before removeAll() so that the release order can be compared with it.
        // The copies made on the way are dropped again, which leaves the map as the only holder.
        iteratedKeys(map, &order);
        tally.destroyed.clear();
        map.removeAll();  // releases in iteration order
        EXPECT_EQ(tally.destroyed, order);
        EXPECT_EQ(map.getCount(), 0);
        EXPECT_EQ(map.getStartPosition(), nullptr);

        map.at("again") = make(10);  // usable after removeAll, default table
        EXPECT_EQ(map.getHashTableSize(), 17u);
        EXPECT_EQ(iteratedKeys(map), (std::vector<std::string>{"again"}));
    }
    EXPECT_EQ(tally.live, 0);  // the destructor released the rest
}

// Each object's hook asks the map for its count and for \"b\" while the object is being destroyed.
// The map must therefore unlink an entry before it releases the value, or the hook would meet a
// half-removed entry.
TEST_F(StringToSPtrMapTest, ValueDestructorSeesAConsistentMap)
{
    NCoStringToTrackedSPtrMap map;
    std::vector<std::pair<int, bool>> seen;  // count and whether "b" was found
    auto watch = [&](const char* key, int id) {
        Tracked* t = make(id);
        t->onDestroy = [&] {
            SPtr<Tracked> found;
            seen.emplace_back(map.getCount(), map.lookup("b", found));
        };
        map.at(key) = t;
    };
    watch("a", 1);
    watch("b", 2);
    watch("c", 3);
    // The hook sees a count of 2 and no \"b\", so the entry was already out of the map when its
    // value died.
    map.removeKey("b");
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{2, false}}));
    // Both remaining hooks must see a count of 0, which means the map is emptied before the first
    // value is released. The call also has to stay ahead of the end of the test: seen is declared
    // after map and is destroyed first, so a hook running in the map's destructor would write to a
    // dead vector.
    map.removeAll();
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{2, false}, {0, false}, {0, false}}));
}

TEST(StringToSPtrMapDeathTest, MisuseEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The table size may not change once an entry exists, since entries are already chained by the
    // old size.
    EXPECT_DEATH(
        {
            NCoStringToSPtrMap<Tracked> map;
            map.at("a");
            map.initHashTable(31);
        },
        "collection check failed");
    // A null position marks the end of a walk, so asking for the next entry from it is a caller
    // error and not an empty result.
    EXPECT_DEATH(
        {
            NCoStringToSPtrMap<Tracked> map;
            POSITION pos = nullptr;
            std::string key;
            SPtr<Tracked> value;
            map.getNextAssoc(pos, key, value);
        },
        "collection check failed");
}

// ---------------------------------------------------------------------------
// Run-time class records of the named instances

TEST(CollectionInstanceRecords, EachInstanceHasItsOwnRecordOverItsWrappedClass)
{
    using namespace qyx::platform;
    const RuntimeClass* nbaObject = &NBaObject::classRecord;
    // Lists record, registered name and base record. The counted arrays and maps sit directly on
    // NBaObject, while the typed wrappers name the untyped collection they wrap. A new instance
    // needs a row here with the matching base.
    const std::vector<std::tuple<const RuntimeClass*, const char*, const RuntimeClass*>> records{
        {&NBwAttrInfoSPtrArray::classRecord, "NBwAttrInfoSPtrArray", nbaObject},
        {&NBwRefDescSPtrArray::classRecord, "NBwRefDescSPtrArray", nbaObject},
        {&NBwClassDataSPtrArray::classRecord, "NBwClassDataSPtrArray", nbaObject},
        {&NBaPropertySPtrArray::classRecord, "NBaPropertySPtrArray", nbaObject},
        {&NBwDataSPtrArray::classRecord, "NBwDataSPtrArray", nbaObject},
        {&NCoStringToBwDomainSPtrMap::classRecord, "NCoStringToBwDomainSPtrMap", nbaObject},
        {&NCoStringToPropSPtrMap::classRecord, "NCoStringToPropSPtrMap", nbaObject},
        {&NCoStringToBwClassSPtrMap::classRecord, "NCoStringToBwClassSPtrMap", nbaObject},
        {&NCoStringToBwContSPtrMap::classRecord, "NCoStringToBwContSPtrMap", nbaObject},
        {&NCoStringToStatmSetMap::classRecord, "NCoStringToStatmSetMap", nbaObject},
        {&NCoUBit32ArrayAttrIdxType::classRecord, "NCoUBit32ArrayAttrIdxType", &RtUInt32Array::classRecord},
        {&NCoUBit32ArrayNCoBool::classRecord, "NCoUBit32ArrayNCoBool", &RtUInt32Array::classRecord},
        {&NCoPtrArrayNBaSelectRestrict::classRecord, "NCoPtrArrayNBaSelectRestrict", &RtPtrArray::classRecord},
        {&NCoPtrArrayNBwClPoolElt::classRecord, "NCoPtrArrayNBwClPoolElt", &RtPtrArray::classRecord},
        {&NCoPtrArrayNBwClass::classRecord, "NCoPtrArrayNBwClass", &RtPtrArray::classRecord},
        {&NCoPtrArrayNBwRefAttr::classRecord, "NCoPtrArrayNBwRefAttr", &RtPtrArray::classRecord},
        {&NCoPtrArrayNBwConfirm::classRecord, "NCoPtrArrayNBwConfirm", &RtPtrArray::classRecord},
        {&NCoPtrArrayNBwRef::classRecord, "NCoPtrArrayNBwRef", &RtPtrArray::classRecord},
        {&NCoPtrArrayNDbObjList::classRecord, "NCoPtrArrayNDbObjList", &RtPtrArray::classRecord},
        {&NCoPtrArrayNDbSqlCommandInfo::classRecord, "NCoPtrArrayNDbSqlCommandInfo", &RtPtrArray::classRecord},
        {&NCoPtrArrayvoid::classRecord, "NCoPtrArrayvoid", &RtPtrArray::classRecord},
        {&NCoPtrListNBaIosMethod::classRecord, "NCoPtrListNBaIosMethod", &RtPtrList::classRecord},
        {&NCoPtrListpNBaIosMethod::classRecord, "NCoPtrListpNBaIosMethod", &RtPtrList::classRecord},
        {&NCoMapStringToPtrNBwAttrInfoSPtrArray::classRecord, "NCoMapStringToPtrNBwAttrInfoSPtrArray",
         &RtMapStringToPtr::classRecord},
        {&NCoMapStringToPtrNCoString::classRecord, "NCoMapStringToPtrNCoString", &RtMapStringToPtr::classRecord},
    };
    for (const auto& [record, name, base] : records) {
        SCOPED_TRACE(name);
        EXPECT_STREQ(record->className, name);
        // Bases are compared by address, so each class must have exactly one record; find() must
        // likewise return that same object and not an equal copy.
        EXPECT_EQ(record->base, base);
        EXPECT_EQ(record->schema, 0xFFFFu);
        EXPECT_EQ(RuntimeClass::find(name), record);
    }

    TrackedSPtrArray array;
    EXPECT_EQ(array.GetRuntimeClass(), &TrackedSPtrArray::classRecord);
    EXPECT_TRUE(array.IsKindOf(nbaObject));
    NCoStringToTrackedSPtrMap map(10);
    EXPECT_STREQ(map.GetRuntimeClass()->className, "NCoStringToTrackedSPtrMap");
    EXPECT_EQ(RuntimeClass::find("TrackedSPtrArray"), &TrackedSPtrArray::classRecord);
    NCoPtrArrayNBwClass dependents;
    EXPECT_TRUE(dependents.IsKindOf(&RtPtrArray::classRecord));
    // The typed wrappers descend from the Rt collections and not from NBaObject, unlike the
    // counted arrays above.
    EXPECT_FALSE(dependents.IsKindOf(nbaObject));
    NBaRefCountSPtrArray list;  // the class library's array: no record of its own
    EXPECT_EQ(list.GetRuntimeClass(), &RtObject::classRecord);
}

// ---------------------------------------------------------------------------
// Typed wrappers

struct Item {
    int id;
};

TEST(TypedCollections, WordArrayKeepsSigned32BitValues)
{
    NCoUBit32ArrayAttrIdxType indexes;
    EXPECT_EQ(indexes.Add(3), 0);
    EXPECT_EQ(indexes.Add(-1), 1);
    // Two copies of 7 go in front of 3 and -1, which gives 7, 7, 3, -1 and moves -1 to index 3.
    indexes.InsertAt(0, 7, 2);
    EXPECT_EQ(indexes.GetSize(), 4);
    EXPECT_EQ(indexes.GetUpperBound(), 3);
    EXPECT_EQ(indexes.GetAt(3), -1);
    indexes.ElementAt(0) = -5;
    EXPECT_EQ(indexes.GetAt(0), -5);
    // The storage underneath is unsigned 32-bit words, so -1 shows up there as all bits set and
    // turns back into -1 when read through the typed accessors.
    EXPECT_EQ(indexes.GetData()[3], 0xFFFFFFFFu);

    NCoUBit32ArrayAttrIdxType more;
    more.Add(8);
    // Inserts the contents of another array, here the single 8, between -5 and 7. RemoveAt(1, 2)
    // below then takes out 8 and 7, which brings 3 to index 1.
    indexes.InsertAt(1, &more);
    std::vector<AttrIdxType> all;
    for (int i = 0; i < indexes.GetSize(); ++i) all.push_back(indexes.GetAt(i));
    EXPECT_EQ(all, (std::vector<AttrIdxType>{-5, 8, 7, 3, -1}));
    indexes.RemoveAt(1, 2);
    EXPECT_EQ(indexes.GetAt(1), 3);
    indexes.RemoveAll();
    EXPECT_EQ(indexes.GetSize(), 0);
}

TEST(TypedCollections, PointerArrayForwardsAndNeverDeletesItsElements)
{
    // These elements live on the stack, so an array that tried to delete them would be freeing
    // memory that never came from new.
    Item one{1};
    Item two{2};
    NCoPtrArray<Item> items;
    EXPECT_EQ(items.Add(&one), 0);
    items.SetAtGrow(2, &two);
    EXPECT_EQ(items.GetAt(1), nullptr);
    items.ElementAt(1) = &two;
    Item* read = items.ElementAt(1);
    EXPECT_EQ(read->id, 2);
    EXPECT_EQ(items.ElementAt(0)->id, 1);
    items.ElementAt(2) = items.ElementAt(0);  // slot to slot copies the element
    EXPECT_EQ(items.GetAt(2), &one);
    // The array goes from one, two, one to two, one, two, one. SetAt() replaces the new first
    // element and RemoveAt() takes it out again, which leaves three.
    items.InsertAt(0, &two);
    EXPECT_EQ(items.GetAt(0), &two);
    items.SetAt(0, &one);
    items.RemoveAt(0);
    EXPECT_EQ(items.GetSize(), 3);

    // Heap elements stay the holder's: the array only forgets them.
    auto* owned = new Item{3};
    items.Add(owned);
    items.RemoveAll();
    EXPECT_EQ(owned->id, 3);
    delete owned;
}

TEST(TypedCollections, PointerListForwardsAddFindRemoveAndIteration)
{
    Item a{1};
    Item b{2};
    Item c{3};
    NCoPtrList<Item> list(10);
    list.AddTail(&b);
    list.AddHead(&a);
    // The position is kept to check that Find() returns the very node that AddTail() made.
    POSITION pc = list.AddTail(&c);
    std::vector<int> seen;
    // GetNext() returns the current element and moves pos to the next, so the loop has no step of
    // its own.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) seen.push_back(list.GetNext(pos)->id);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.Find(&c), pc);
    // A search that is given a position begins after it, so c isn't found from its own node.
    EXPECT_EQ(list.Find(&c, pc), nullptr);
    POSITION pb = list.Find(&b);
    // pb belongs to a removed node afterwards and must not be used again; AddHead() makes a new
    // one. The list is then b, a, c.
    list.RemoveAt(pb);
    list.AddHead(&b);  // move to front, as the command-function registry does
    EXPECT_EQ(list.GetHead(), &b);
    EXPECT_EQ(list.GetTail(), &c);
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.GetCount(), 2);

    NCoPtrListNBaIosMethod methods;  // instances default to blocks of 10
    EXPECT_TRUE(methods.IsEmpty());
}

TEST(TypedCollections, TextMapForwardsWithTheElementType)
{
    NCoString first = "first";
    NCoString second = "second";
    NCoMapStringToPtrNCoString map(10);
    map.SetAt("b", &second);
    map["a"] = &first;
    NCoString* found = nullptr;
    ASSERT_TRUE(map.Lookup("a", found));
    EXPECT_EQ(*found, "first");
    // Keys are compared with their case, so \"A\" doesn't match the entry \"a\".
    EXPECT_FALSE(map.Lookup("A", found));
    EXPECT_EQ(map.GetCount(), 2);

    std::vector<std::pair<std::string, std::string>> seen;
    POSITION pos = map.GetStartPosition();
    // On a map with entries the start is a marker value and not a real entry, and the first
    // GetNextAssoc() call turns it into one. An empty map returns null instead, so the same loop
    // does nothing there.
    EXPECT_EQ(pos, qyx::platform::beforeStartPosition());
    while (pos != nullptr) {
        std::string key;
        NCoString* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        seen.emplace_back(key, *value);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"a", "first"}, {"b", "second"}}));
    EXPECT_TRUE(map.RemoveKey("a"));
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    EXPECT_EQ(first, "first");  // the map never owned its values
}

}  // namespace
