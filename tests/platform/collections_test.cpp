/*
 * Pins down the observable behaviour of two growable arrays, a pointer list and a
 * string-to-pointer map. Elements are small integers, carried as pointers where the container
 * stores pointers, so that whole contents can be compared as plain vectors of numbers. The array
 * checks are typed tests run once per array class, while the list and map use free helpers that
 * walk positions until they become null. Misuse such as a bad index, a stale position or an empty
 * list is checked in death tests, which expect the process to end with a collection check message.
 */
#include "platform/collections.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using qyx::platform::beforeStartPosition;
using qyx::platform::POSITION;
using qyx::platform::RtMapStringToPtr;
using qyx::platform::RtObject;
using qyx::platform::RtPtrArray;
using qyx::platform::RtPtrList;
using qyx::platform::RtUInt32Array;

namespace {

// ---------------------------------------------------------------------------
// Both arrays behave alike; the tests run over each with its own element kind.

template <class Array>
struct ArrayTraits;

// The primary template is only declared, so adding another array class to the typed tests fails to
// compile until it gets its own specialization here.
template <>
struct ArrayTraits<RtUInt32Array> {
    static std::uint32_t value(int i) { return static_cast<std::uint32_t>(i); }
};

// Pointer elements are numbers in disguise and must never be dereferenced. Going through uintptr_t
// matches the integer to the pointer's width before the cast, and value(0) compares as a null
// slot.
template <>
struct ArrayTraits<RtPtrArray> {
    static void* value(int i) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)); }
};

// Fixture shared by the typed tests. In a typed test the fixture is a dependent base class, which
// is why the tests reach these helpers through this->.
template <class Array>
class ArrayTest : public ::testing::Test {
protected:
    static auto v(int i) { return ArrayTraits<Array>::value(i); }

    // Reads indexes 0 to GetSize() - 1 only, so spare capacity never shows up in a comparison.
    static std::vector<int> contents(const Array& a)
    {
        std::vector<int> out;
        for (int i = 0; i < a.GetSize(); ++i) out.push_back(asInt(a.GetAt(i)));
        return out;
    }
    // Overload resolution on the element type picks this version or the pointer one below, which
    // lets the same test body serve both arrays.
    static int asInt(std::uint32_t x) { return static_cast<int>(x); }
    static int asInt(void* p) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(p)); }
};

using ArrayTypes = ::testing::Types<RtUInt32Array, RtPtrArray>;
// Each TYPED_TEST below is instantiated once for every type in this list.
TYPED_TEST_SUITE(ArrayTest, ArrayTypes);

// Capacity after each growth when no step is set: the first storage is exact,
// later growths add an eighth of the size, at least 4 and at most 1024.
TYPED_TEST(ArrayTest, GrowsByAnEighthOfItsSizeBetweenFourAnd1024WithoutStep)
{
    TypeParam a;
    std::vector<int> capacities;
    // The count has to pass 8192, because an eighth of the size reaches the 1024 limit only there;
    // 12000 leaves room for several growths at the limit.
    for (int i = 0; i < 12000; ++i) {
        const int before = a.GetCapacity();
        EXPECT_EQ(a.Add(this->v(i)), i);
        if (a.GetCapacity() != before) capacities.push_back(a.GetCapacity());
    }
    // The step stays at 4 up to 41, where 41 / 8 = 5 first exceeds the minimum and gives 46.
    // Later, 64 grows by 8 to 72, and 72 by 9 to 81.
    const std::vector<int> prefix{1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 46, 51, 57, 64, 72, 81};
    // Must be an ASSERT: with fewer recorded capacities, the iterator range on the next line would
    // run past the end of the vector.
    ASSERT_GE(capacities.size(), prefix.size());
    EXPECT_EQ(std::vector<int>(capacities.begin(), capacities.begin() + prefix.size()), prefix);

    std::vector<int> expected{1};
    while (expected.back() < 12000) {
        const int size = expected.back();  // the array is full when it grows
        // For example, size 57 gives 57 / 8 = 7 and a new capacity of 64, while size 5 gives 0 and
        // is raised to 4, for 9.
        expected.push_back(size + std::min(1024, std::max(4, size / 8)));
    }
    EXPECT_EQ(capacities, expected);
    // Confirms that the run really got as far as the upper limit, so the comparison above covers
    // it.
    EXPECT_EQ(capacities.back() - capacities[capacities.size() - 2], 1024);
    EXPECT_EQ(this->asInt(a.GetAt(11999)), 11999);
}

TYPED_TEST(ArrayTest, GrowsByItsStepWhenOneIsSetAndExactlyWhenTheJumpIsLarger)
{
    TypeParam a;
    // The step is 3, but the first storage is still exact. The next Add then needs 2 slots and
    // gets 1 + 3 = 4.
    a.SetSize(1, 3);
    EXPECT_EQ(a.GetCapacity(), 1);
    a.Add(this->v(7));
    EXPECT_EQ(a.GetCapacity(), 4);
    a.SetSize(20);  // beyond capacity + step: exactly the size
    EXPECT_EQ(a.GetCapacity(), 20);
    EXPECT_EQ(a.GetGrowBy(), 3);
    // A step of -1 leaves the stored step at 3, so the capacity goes from 20 to 20 + 3 = 23
    // although only 21 slots are needed.
    a.SetSize(21, -1);
    EXPECT_EQ(a.GetCapacity(), 23);
    // Size 0 gives the storage back, unlike a shrink to a non-zero size.
    a.SetSize(0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TYPED_TEST(ArrayTest, SlotsGainedBySetSizeAreZeroEvenAfterShrinking)
{
    TypeParam a;
    for (int i = 1; i <= 4; ++i) a.Add(this->v(i));
    // After the shrink the old values 2, 3 and 4 may still lie in the storage, and the capacity of
    // 5 means that growing back to 4 needs no new allocation. The slots must therefore be cleared
    // on regrowth.
    a.SetSize(1);
    a.SetSize(4);
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 0, 0, 0}));
    // Index 6 lies beyond the size of 4, so the array becomes 7 long and the skipped slots 4 and 5
    // must read as zero.
    a.SetAtGrow(6, this->v(9));
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 0, 0, 0, 0, 0, 9}));
    EXPECT_EQ(a.GetUpperBound(), 6);
}

TYPED_TEST(ArrayTest, InsertAndRemoveKeepTheOrderOfTheRest)
{
    TypeParam a;
    for (int i = 1; i <= 5; ++i) a.Add(this->v(i));
    a.InsertAt(1, this->v(8), 2);
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 8, 8, 2, 3, 4, 5}));
    a.RemoveAt(2, 3);
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 8, 4, 5}));
    a.InsertAt(6, this->v(6));  // past the end: grows to index + count
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 8, 4, 5, 0, 0, 6}));
    a.RemoveAt(0, a.GetSize());
    EXPECT_EQ(a.GetSize(), 0);

    TypeParam other;
    other.Add(this->v(3));
    other.Add(this->v(4));
    a.Add(this->v(1));
    a.Add(this->v(2));
    a.InsertAt(1, &other);
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 3, 4, 2}));
    // The source is {1, 3, 4, 2} and the gap opens at index 2. Copying while the elements shift
    // would pick up moved or overwritten values, so the expected result holds the complete old
    // contents between {1, 3} and {4, 2}.
    a.InsertAt(2, &a);  // an array inserted into itself is taken as it was
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 3, 1, 3, 4, 2, 4, 2}));
    TypeParam empty;
    // Inserting nothing must not grow the array, even though index 50 is far past the end; compare
    // the single insert at 6 above, which did grow it.
    a.InsertAt(50, &empty);
    EXPECT_EQ(a.GetSize(), 8);
}

TYPED_TEST(ArrayTest, FreeExtraShrinksTheStorageToTheSize)
{
    TypeParam a;
    for (int i = 1; i <= 6; ++i) a.Add(this->v(i));
    // Six adds take the capacity through 1, 5 and 9, leaving three spare slots for FreeExtra to
    // release.
    ASSERT_EQ(a.GetCapacity(), 9);
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 6);
    EXPECT_EQ(this->contents(a), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    a.RemoveAll();
    a.FreeExtra();
    EXPECT_EQ(a.GetCapacity(), 0);
}

TYPED_TEST(ArrayTest, ElementAtNamesTheSlot)
{
    TypeParam a;
    a.SetSize(3);
    a.ElementAt(1) = this->v(5);
    a.SetAt(2, this->v(6));
    EXPECT_EQ(this->contents(a), (std::vector<int>{0, 5, 6}));
}

TEST(ArrayDeathTest, IndexOutsideTheArrayEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lambdas capture nothing, so they convert to plain function pointers and each builds its
    // own array. RemoveAt(2, 2) on three elements fails on its count, since 2 + 2 exceeds 3,
    // although index 2 itself is valid.
    const std::vector<std::pair<const char*, void (*)()>> cases{
        {"GetAt(-1)", [] { RtPtrArray a; a.Add(nullptr); (void)a.GetAt(-1); }},
        {"GetAt(size)", [] { RtPtrArray a; a.Add(nullptr); (void)a.GetAt(1); }},
        {"SetAt(size)", [] { RtUInt32Array a; a.SetSize(2); a.SetAt(2, 1); }},
        {"ElementAt(size)", [] { RtUInt32Array a; a.ElementAt(0) = 1; }},
        {"RemoveAt past end", [] { RtPtrArray a; a.SetSize(3); a.RemoveAt(2, 2); }},
        {"RemoveAt(-1)", [] { RtPtrArray a; a.SetSize(3); a.RemoveAt(-1); }},
        {"InsertAt(-1)", [] { RtUInt32Array a; a.InsertAt(-1, 5u); }},
        {"SetSize(-1)", [] { RtUInt32Array a; a.SetSize(-1); }},
        {"SetAtGrow(-1)", [] { RtPtrArray a; a.SetAtGrow(-1, nullptr); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        // The call runs in a child process, so the parent survives and goes on to the next case.
        // The text is matched against the child's error output.
        EXPECT_DEATH(run(), "collection check failed");
    }
}

TEST(CollectionRecords, EachCollectionHasItsRecordUnderTheRoot)
{
    const std::vector<std::pair<const char*, const qyx::platform::RuntimeClass*>> records{
        {"RtUInt32Array", &RtUInt32Array::classRecord},
        {"RtPtrArray", &RtPtrArray::classRecord},
        {"RtPtrList", &RtPtrList::classRecord},
        {"RtMapStringToPtr", &RtMapStringToPtr::classRecord},
    };
    for (const auto& [name, record] : records) {
        EXPECT_STREQ(record->className, name);
        EXPECT_EQ(record->base, &RtObject::classRecord);
        // Compares addresses: the lookup by name must return the very record of the class, not an
        // equal copy.
        EXPECT_EQ(qyx::platform::RuntimeClass::find(name), record);
    }
    RtPtrList list;
    list.AddTail(nullptr);
    std::ostringstream out;
    list.Dump(out);
    EXPECT_EQ(out.str(), "a RtPtrList with 1 elements");
}

// ---------------------------------------------------------------------------
// Pointer list

void* item(int i) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)); }
// Narrowing back to int also recovers negative numbers: item(-1) becomes the highest address value
// and comes back as -1, which the insertion test relies on.
int itemNo(void* p) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(p)); }

std::vector<int> forward(const RtPtrList& list)
{
    std::vector<int> out;
    // GetNext returns the current element and moves pos on through its reference parameter, so the
    // for statement has no step of its own. An empty list starts at null and yields an empty
    // vector.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(itemNo(list.GetNext(pos)));
    return out;
}

// Follows the backward links, so comparing it with forward() exposes a node that was relinked in
// one direction only.
std::vector<int> backward(const RtPtrList& list)
{
    std::vector<int> out;
    for (POSITION pos = list.GetTailPosition(); pos != nullptr;) out.push_back(itemNo(list.GetPrev(pos)));
    return out;
}

TEST(PtrList, AddsAtBothEndsAndIteratesBothWays)
{
    RtPtrList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(item(2));
    list.AddHead(item(1));
    list.AddTail(item(3));
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(backward(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(itemNo(list.GetHead()), 1);
    EXPECT_EQ(itemNo(list.GetTail()), 3);
    list.AssertValid();
}

TEST(PtrList, RemovingAnyNodeKeepsTheLinks)
{
    RtPtrList list(2);  // small blocks: nodes come from several blocks
    std::vector<POSITION> pos;
    // Positions are kept across later adds and removals of other nodes, so they must stay valid
    // until their own node is removed.
    for (int i = 1; i <= 5; ++i) pos.push_back(list.AddTail(item(i)));
    list.RemoveAt(pos[2]);
    EXPECT_EQ(forward(list), (std::vector<int>{1, 2, 4, 5}));
    // Removing the first and last nodes moves the list's ends, whereas the removal of pos[2] only
    // joined two neighbours.
    list.RemoveAt(pos[0]);
    list.RemoveAt(pos[4]);
    EXPECT_EQ(forward(list), (std::vector<int>{2, 4}));
    EXPECT_EQ(backward(list), (std::vector<int>{4, 2}));
    EXPECT_EQ(itemNo(list.RemoveHead()), 2);
    EXPECT_EQ(itemNo(list.RemoveTail()), 4);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    list.AddHead(item(7));  // usable again after it ran empty
    EXPECT_EQ(forward(list), (std::vector<int>{7}));
    list.AssertValid();
}

TEST(PtrList, InsertsBeforeAndAfterAPosition)
{
    RtPtrList list;
    POSITION two = list.AddTail(item(2));
    list.InsertBefore(two, item(1));
    list.InsertAfter(two, item(3));
    list.InsertAfter(list.GetTailPosition(), item(4));
    list.InsertBefore(list.GetHeadPosition(), item(0));
    // A null position means the end of the list on the side of the insertion: InsertBefore adds at
    // the head and InsertAfter at the tail.
    list.InsertBefore(nullptr, item(-1));
    list.InsertAfter(nullptr, item(5));
    EXPECT_EQ(forward(list), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(backward(list), (std::vector<int>{5, 4, 3, 2, 1, 0, -1}));
    list.SetAt(two, item(9));
    EXPECT_EQ(itemNo(list.GetAt(two)), 9);
    list.AssertValid();
}

TEST(PtrList, FindsElementsByValueAndByIndex)
{
    RtPtrList list;
    POSITION first = list.AddTail(item(1));
    list.AddTail(item(2));
    POSITION second = list.AddTail(item(1));
    EXPECT_EQ(list.Find(item(1)), first);
    // The search begins after the given position, not at it; otherwise it would find first again
    // and a loop over duplicates would never advance.
    EXPECT_EQ(list.Find(item(1), first), second);
    EXPECT_EQ(list.Find(item(1), second), nullptr);
    EXPECT_EQ(list.Find(item(3)), nullptr);
    EXPECT_EQ(list.FindIndex(0), first);
    EXPECT_EQ(list.FindIndex(2), second);
    EXPECT_EQ(list.FindIndex(3), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
}

TEST(PtrListDeathTest, BadPositionsAndEmptyListsEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH({ RtPtrList list; list.RemoveHead(); }, "collection check failed");
    EXPECT_DEATH({ RtPtrList list; (void)list.GetTail(); }, "collection check failed");
    EXPECT_DEATH({ RtPtrList list; POSITION p = nullptr; list.GetNext(p); }, "collection check failed");
    // One element stays in the list, so the failure comes from the stale position and not from the
    // list being empty.
    EXPECT_DEATH(
        {
            RtPtrList list;
            list.AddTail(item(1));
            POSITION gone = list.AddTail(item(2));
            list.RemoveAt(gone);
            list.GetAt(gone);
        },
        "collection check failed");
}

// ---------------------------------------------------------------------------
// Text-to-pointer map

std::vector<std::pair<std::string, int>> entries(const RtMapStringToPtr& map)
{
    // For a map with entries the start position is a marker, not an entry; the first GetNextAssoc
    // call turns it into the first pair and moves pos on. An empty map starts at null, so the loop
    // is skipped.
    std::vector<std::pair<std::string, int>> out;
    POSITION pos = map.GetStartPosition();
    while (pos != nullptr) {
        std::string key;
        void* value = nullptr;
        map.GetNextAssoc(pos, key, value);
        out.emplace_back(key, itemNo(value));
    }
    return out;
}

TEST(MapStringToPtr, HashesBytesAsSignedCharacters)
{
    EXPECT_EQ(RtMapStringToPtr::HashKey(""), 0u);
    EXPECT_EQ(RtMapStringToPtr::HashKey("a"), 97u);
    EXPECT_EQ(RtMapStringToPtr::HashKey("ab"), 97u * 33 + 98);
    // The hash multiplies by 33 and adds the next byte. The bytes count as -61 and -87, giving
    // -2100, which wraps to 2^32 - 2100. Unsigned bytes would give 195 * 33 + 169 = 6604.
    EXPECT_EQ(RtMapStringToPtr::HashKey("\xC3\xA9"), 4294965196u);  // -61 * 33 - 87
    EXPECT_EQ(RtMapStringToPtr::HashKey("\xFF"), 0xFFFFFFFFu);
}

TEST(MapStringToPtr, IteratesByBucketNewestFirstWithinABucket)
{
    RtMapStringToPtr map;
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map.SetAt("b", item(2));           // bucket 13
    map.SetAt("a", item(1));           // bucket 12
    map.SetAt("r", item(3));           // bucket 12, after "a"
    map.SetAt("\xC3\xA9", item(4));    // bucket 9 (8 if bytes were unsigned)
    map.SetAt("ab", item(5));          // bucket 1
    EXPECT_EQ(map.GetStartPosition(), beforeStartPosition());
    // Buckets are visited in ascending order: 1, 9, 12, 13. In bucket 12, "r" comes before "a"
    // because it was added later.
    EXPECT_EQ(entries(map), (std::vector<std::pair<std::string, int>>{
                                {"ab", 5}, {"\xC3\xA9", 4}, {"r", 3}, {"a", 1}, {"b", 2}}));
    map.AssertValid();

    RtMapStringToPtr wide;
    // The table size decides the iteration order: with 17 buckets these three keys would come out
    // as "ab", "r", "a". It has to be set before the first entry is stored.
    wide.InitHashTable(31);
    wide.SetAt("a", item(1));   // 97 % 31 = 4
    wide.SetAt("r", item(3));   // 114 % 31 = 21
    wide.SetAt("ab", item(5));  // 3299 % 31 = 13
    EXPECT_EQ(entries(wide), (std::vector<std::pair<std::string, int>>{{"a", 1}, {"ab", 5}, {"r", 3}}));
}

TEST(MapStringToPtr, KeepsOneEntryPerExactKey)
{
    RtMapStringToPtr map;
    map.SetAt("Key", item(1));
    map.SetAt("key", item(2));
    map.SetAt("KEY", item(3));
    // The subscript finds the existing entry and overwrites its value 2, so the count stays at 3.
    map["key"] = item(4);
    EXPECT_EQ(map.GetCount(), 3);
    void* value = nullptr;
    ASSERT_TRUE(map.Lookup("key", value));
    EXPECT_EQ(itemNo(value), 4);
    ASSERT_TRUE(map.Lookup("Key", value));
    EXPECT_EQ(itemNo(value), 1);
    EXPECT_FALSE(map.Lookup("kEY", value));
    EXPECT_EQ(itemNo(value), 1);  // untouched when absent
}

TEST(MapStringToPtr, ValueSlotOfANewKeyHoldsNull)
{
    RtMapStringToPtr map;
    void*& slot = map["fresh"];
    EXPECT_EQ(slot, nullptr);
    // Starts out non-null so that the null seen afterwards must have been written by Lookup.
    void* value = item(9);
    EXPECT_TRUE(map.Lookup("fresh", value));
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(MapStringToPtr, RemovesKeysAndEntriesAndStaysUsable)
{
    RtMapStringToPtr map(3);
    for (int i = 0; i < 8; ++i) map.SetAt(std::string("k").append(std::to_string(i)), item(i));
    EXPECT_TRUE(map.RemoveKey("k3"));
    EXPECT_FALSE(map.RemoveKey("k3"));
    EXPECT_FALSE(map.RemoveKey("nothing"));
    EXPECT_EQ(map.GetCount(), 7);
    void* value = nullptr;
    EXPECT_FALSE(map.Lookup("k3", value));
    EXPECT_TRUE(map.Lookup("k4", value));
    map.AssertValid();

    // Removing the entry just returned by the iteration is allowed.
    POSITION pos = map.GetStartPosition();
    // By the time RemoveKey runs, pos has already moved past the returned entry, and key is a
    // local string that does not depend on the entry being removed.
    while (pos != nullptr) {
        std::string key;
        map.GetNextAssoc(pos, key, value);
        map.RemoveKey(key);
    }
    EXPECT_TRUE(map.IsEmpty());

    map.SetAt("x", item(1));
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map.SetAt("y", item(2));
    EXPECT_EQ(entries(map), (std::vector<std::pair<std::string, int>>{{"y", 2}}));
}

TEST(MapStringToPtrDeathTest, MisuseEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stored entry is what makes this fail, even though its value is null; the iteration test
    // resizes an empty map without trouble.
    EXPECT_DEATH(
        {
            RtMapStringToPtr map;
            map.SetAt("a", nullptr);
            map.InitHashTable(31);
        },
        "collection check failed");
    // Null marks the end of an iteration, so asking for another entry from there is an error, not
    // a restart.
    EXPECT_DEATH(
        {
            RtMapStringToPtr map;
            POSITION p = nullptr;
            std::string k;
            void* v;
            map.GetNextAssoc(p, k, v);
        },
        "collection check failed");
    EXPECT_DEATH({ RtMapStringToPtr map(0); }, "collection check failed");
}

}  // namespace
