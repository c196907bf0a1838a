/*
 * Pins the rules of the named element list, used through NDdElemIter, and of the references it
 * stores. A list has two orders: getAt follows gapless insertion numbers, while first and next
 * step through the hash buckets, and getIndex links the two. Most list tests build their input
 * with listOf and compare it by number with namesByIndex or a plain vector of names. The
 * DictRefTest cases cover what belongs to a reference rather than its element: flags, ownership
 * and the test for sameness.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/element_factory.h"

namespace {

std::vector<std::string> namesByIndex(const NDdElemIter& it)
{
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < it.getCount(); ++i) out.push_back(it.getAt(i)->getName());
    return out;
}

NDdElemIter listOf(const std::vector<std::string>& names)
{
    NDdElemIter it;
    // With 0 as the second argument a repeated name is refused, so the names given here should be
    // distinct for counts to match.
    for (const std::string& n : names) it.add(NDdAttr::make(n, -1), 0);
    return it;
}

TEST(ElemListTest, IndexFollowsInsertionOrderAcrossRemovals)
{
    NDdElemIter it = listOf({"b", "a", "c"});
    EXPECT_EQ(namesByIndex(it), (std::vector<std::string>{"b", "a", "c"}));
    // Removing the entry numbered 1 closes the gap: "c" moves from 2 to 1.
    it.remove("a");
    EXPECT_EQ(it.getCount(), 2);
    EXPECT_EQ(it.getAt(1)->getName(), "c");

    // Many names: every third removed, the rest keep their relative order
    // and dense insertion numbers.
    std::vector<std::string> names;
    // 7 and 40 have no common factor, so each number from 0 to 39 occurs once, in mixed order:
    // attr0, attr7, attr14 and so on.
    for (int i = 0; i < 40; ++i) names.push_back("attr" + std::to_string(i * 7 % 40));
    NDdElemIter many = listOf(names);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i % 3 == 0) {
            many.remove(names[i]);
        } else {
            kept.push_back(names[i]);
        }
    }
    EXPECT_EQ(namesByIndex(many), kept);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // -2 is no valid number and also differs from the -1 that getIndex gives without a current
        // entry, so an output left unset would be noticed.
        std::int32_t index = -2;
        EXPECT_TRUE(many.findWithIndex(kept[i], index));
        EXPECT_EQ(index, static_cast<std::int32_t>(i)) << kept[i];
    }
}

// Lists far longer than the first bucket table: insertion numbers stay
// dense and in order through growth, removals, appends after removals,
// replacements in place and indexed reads between the changes.
TEST(ElemListTest, LongListsKeepTheirInsertionOrder)
{
    std::vector<std::string> model;
    NDdElemIter it;
    // Keeps the list and the model in step. The expected 1 means that the name was new, so callers
    // must not repeat one.
    auto append = [&](const std::string& name) {
        EXPECT_EQ(it.add(NDdAttr::make(name, -1), 0), 1) << name;
        model.push_back(name);
    };
    // 7919 and 3000 have no common factor, so all names n0 to n2999 occur once, starting n0,
    // n1919, n838.
    for (int i = 0; i < 3000; ++i) append("n" + std::to_string(i * 7919 % 3000));
    EXPECT_EQ(it.getAt(2999)->getName(), model[2999]);  // the index is built, then kept up to date
    for (int i = 3000; i < 5000; ++i) append("n" + std::to_string(i));
    EXPECT_EQ(namesByIndex(it), model);

    // Removal goes by name and the model is left alone meanwhile, so its positions stay valid
    // while the list shrinks. 1667 of the 5000 names go and 3333 stay.
    for (std::size_t i = 0; i < model.size(); i += 3) it.remove(model[i]);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < model.size(); ++i) {
        if (i % 3 != 0) kept.push_back(model[i]);
    }
    model = kept;
    for (int i = 0; i < 500; ++i) append("late" + std::to_string(i));
    it.remove(model.back());  // the last one
    model.pop_back();
    // It has the name of entry 10, and the 1 passed to add allows replacing. The new element must
    // take over number 10 without changing the count, which is 3333 + 500 - 1 = 3832.
    const NDdDictRef replacement = NDdAttr::make(model[10], -1);
    EXPECT_EQ(it.add(replacement, 1), 1);

    ASSERT_EQ(it.getCount(), static_cast<std::int32_t>(model.size()));
    EXPECT_EQ(namesByIndex(it), model);
    EXPECT_EQ(it.getAt(10).get(), replacement.get());
    for (std::size_t i = 0; i < model.size(); ++i) {
        std::int32_t index = -2;
        ASSERT_TRUE(it.findWithIndex(model[i], index)) << model[i];
        EXPECT_EQ(index, static_cast<std::int32_t>(i)) << model[i];
    }
    // n0 was appended first, at position 0, and so was among the removed names.
    EXPECT_FALSE(it.find("n0"));
    // Stepping visits each entry once, with its insertion number.
    std::set<std::int32_t> indexes;
    for (NDdDictRef r = it.first(); r; r = it.next()) {
        ASSERT_EQ(it.getAt(it.getIndex()).get(), r.get());
        indexes.insert(it.getIndex());
    }
    // As many different numbers as entries, the highest being the count minus one, shows that
    // stepping leaves out no entry.
    EXPECT_EQ(indexes.size(), model.size());
    EXPECT_EQ(*indexes.rbegin(), static_cast<std::int32_t>(model.size()) - 1);
    // A copy holds the same order.
    NDdElemList copy(*it.getList());
    for (std::int32_t i = 0; i < copy.getCount(); i += 97) {
        EXPECT_EQ(copy.getAt(i)->getName(), model[static_cast<std::size_t>(i)]);
    }
}

TEST(ElemListTest, StepsVisitEveryEntryOnceInBucketOrder)
{
    NDdElemIter it = listOf({"b", "a", "c", "zz", "q"});
    std::set<std::string> seen;
    std::set<std::int32_t> indexes;
    for (NDdDictRef r = it.first(); r; r = it.next()) {
        seen.insert(r->getName());
        indexes.insert(it.getIndex());
        EXPECT_EQ(it.getCurrent().get(), r.get());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c", "q", "zz"}));
    EXPECT_EQ(indexes, (std::set<std::int32_t>{0, 1, 2, 3, 4}));
    // Running off the end leaves the iterator without a current entry, and its number becomes -1.
    EXPECT_FALSE(it.hasCurrent());
    EXPECT_EQ(it.getIndex(), -1);
    // "a" (97) and "b" (98) fall in buckets 4 and 5 of 31: "a" comes first.
    it.first();
    std::vector<std::string> order;
    for (NDdDictRef r = it.first(); r; r = it.next()) order.push_back(r->getName());
    EXPECT_LT(std::find(order.begin(), order.end(), "a"), std::find(order.begin(), order.end(), "b"));
}

TEST(ElemListTest, AddWithAndWithoutReplace)
{
    NDdElemIter it = listOf({"x", "y"});
    const NDdDictRef first = it.find("x");
    const NDdDictRef second = NDdAttr::make("x", -1);
    // add returns 1 when it stored the element and 0 when it did not. A name already present is
    // refused without the replace argument, and the old element stays.
    EXPECT_EQ(it.add(second, 0), 0);
    EXPECT_EQ(it.find("x").get(), first.get());
    EXPECT_EQ(it.add(second, 1), 1);
    EXPECT_EQ(it.find("x").get(), second.get());
    std::int32_t index = -1;
    it.findWithIndex("x", index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(it.getCount(), 2);
    // An empty reference is refused even when replacing is allowed.
    EXPECT_EQ(it.add(NDdDictRef(), 1), 0);
}

TEST(ElemListTest, EmptyingAListByRemoveDropsItByRemoveCurrentKeepsIt)
{
    NDdElemIter it = listOf({"only"});
    // Afterwards the iterator has no list at all, yet counting and stepping still work and behave
    // as for an empty one.
    it.remove("only");
    EXPECT_FALSE(it.hasList());
    EXPECT_EQ(it.getCount(), 0);
    EXPECT_TRUE(it.first().isEmpty());

    NDdElemIter other = listOf({"only"});
    // removeCurrent acts on the entry the iterator stands on, so the iterator is first moved to
    // one.
    other.first();
    other.removeCurrent();
    EXPECT_TRUE(other.hasList());
    EXPECT_EQ(other.getCount(), 0);
    EXPECT_TRUE(other.first().isEmpty());
}

TEST(ElemListTest, NamesCompareExactly)
{
    // The same accented letter is written once as the two UTF-8 bytes C3 A9 and once as the single
    // Latin-1 byte E9. Lookup compares bytes, with no case folding, conversion or prefix match.
    NDdElemIter it = listOf({"abc", "caf\xC3\xA9", "\xE9t\xE9"});
    EXPECT_TRUE(it.find("abc"));
    EXPECT_FALSE(it.find("ABC"));
    EXPECT_TRUE(it.find("caf\xC3\xA9"));
    EXPECT_TRUE(it.find("\xE9t\xE9"));
    EXPECT_FALSE(it.find("caf"));
    // Bytes above 127 count with their signed value.
    EXPECT_EQ(NDdDictPtrMap::hashName("\xE9"), static_cast<std::uint32_t>(-23));
    // The hash starts at 0 and, for each byte, multiplies by 33 and adds it: 97 * 33 + 98 = 3299.
    // The lone byte E9 above counts as 233 - 256 = -23, wrapped to unsigned.
    EXPECT_EQ(NDdDictPtrMap::hashName("ab"), 97u * 33u + 98u);
    EXPECT_EQ(NDdDictPtrMap::hashName(""), 0u);
}

TEST(ElemListTest, SharedCopiesAndListCopies)
{
    NDdElemIter it = listOf({"m", "k", "p", "a"});
    // Copying the iterator shares its list, so the element added through one handle is counted
    // through the other.
    NDdElemIter shared = it;
    shared.add(NDdAttr::make("n", -1), 0);
    EXPECT_EQ(it.getCount(), 5);  // one list

    NDdElemList copy(*it.getList());
    EXPECT_EQ(copy.getCount(), 5);
    for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(copy.getAt(i)->getName(), it.getAt(i)->getName());

    NDdElemIter merged = listOf({"k", "z"});
    // "k" is already there and keeps number 0; the others follow in their insertion order from the
    // source.
    merged.addAll(it, 0);
    EXPECT_EQ(namesByIndex(merged), (std::vector<std::string>{"k", "z", "m", "p", "a", "n"}));
    merged.addAll(merged, 1);  // onto itself: nothing changes
    EXPECT_EQ(merged.getCount(), 6);

    const std::vector<NDdDictRef> array = it.toArray();
    // The array has one more place than the list has entries, and the last one is an empty
    // reference that marks the end.
    ASSERT_EQ(array.size(), 6u);
    EXPECT_EQ(array[0]->getName(), "m");
    EXPECT_TRUE(array[5].isEmpty());

    it.clear();
    EXPECT_FALSE(it.hasList());
    EXPECT_EQ(shared.getCount(), 0);  // the shared list was emptied
}

TEST(ElemListTest, ReplaceCurrentStoresUnderTheCurrentName)
{
    NDdElemIter it = listOf({"a", "b"});
    it.first();
    // The name is read from the current entry because first follows the buckets, not the insertion
    // order.
    const std::string name = it.getCurrent()->getName();
    const NDdDictRef replacement = NDdAttr::make(name, -1);
    it.replaceCurrent(replacement);
    EXPECT_EQ(it.find(name).get(), replacement.get());
    EXPECT_EQ(it.getCount(), 2);
}

TEST(DictRefTest, FlagBits)
{
    NDdDictRef r = NDdAttr::make("a", -1);
    EXPECT_EQ(r.getFlags(), 0);
    r.setDefinedHere(true);
    r.setHoisted(true);
    // Defined here is bit 1 and hoisted is bit 2, so both give 3; clearing one leaves the other.
    EXPECT_EQ(r.getFlags(), 3);
    r.setHoisted(false);
    EXPECT_TRUE(r.isDefinedHere());
    EXPECT_FALSE(r.isHoisted());

    NDdDictRef copy;
    // Assigning from another reference takes over its flags as well as its element.
    copy = r;
    EXPECT_TRUE(copy.isDefinedHere());
    EXPECT_EQ(copy.get(), r.get());
    copy.setDefinedHere(false);
    copy.setHoisted(true);
    EXPECT_EQ(copy.getFlags(), NDdDictRef::hoistedBit);

    copy = r.get();  // from a raw handle: flags 0
    EXPECT_EQ(copy.getFlags(), 0);
    copy.release();
    EXPECT_TRUE(copy.isEmpty());
    // Releasing the copy gave back its hold, and the raw handle never added one, so only r still
    // counts.
    EXPECT_EQ(r->refCount(), 1);
}

TEST(DictRefTest, AssigningAReferenceHeldOnlyByTheOldElementIsSafe)
{
    // The domain is kept alive only by the element that the reference holds.
    NDdDictRef r = NDdDom::make("D", -1);
    {
        // The inner scope ends this reference, which leaves the body of "D" as the only holder of
        // "P".
        NDdDictRef parent = NDdDom::make("P", -1);
        parent.setHoisted(true);
        r->getBody()->setDomain(parent);
    }
    NDdDictI* body = r->getBody();
    r = body->getDomain();  // the old element dies while the new one is taken
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getName(), "P");
    EXPECT_TRUE(r.isHoisted());
    // "D" gave up its hold on "P" when it died, so r is the single holder. The hoisted flag set on
    // parent came along through setDomain and getDomain.
    EXPECT_EQ(r->refCount(), 1);

    NDdDictRef moved = NDdDom::make("E", -1);
    moved->getBody()->setDomain(NDdDom::make("F", -1));
    NDdDictRef taken = moved->getBody()->getDomain();
    // The same hazard by move: "E" dies as moved drops it, and "F" must live on through the
    // reference taken from its body.
    moved = std::move(taken);
    EXPECT_EQ(moved->getName(), "F");
}

TEST(DictRefTest, SameElement)
{
    // With numbers such as 500 and 600 only the number decides: "C" and "D" with 500 are the same,
    // while two elements named "C" with 500 and 600 differ.
    NDdDictRef a = NDdQyx::make("C", 500);
    NDdDictRef b = NDdQyx::make("D", 500);
    NDdDictRef c = NDdQyx::make("C", 600);
    EXPECT_TRUE(a.isSame(b));
    EXPECT_TRUE(a.differs(c));
    // With -1 there is no number to compare, so only references to one and the same object are the
    // same; an equal name is not enough.
    NDdDictRef full = NDdQyx::make("E", -1);
    NDdDictRef alias = full;
    EXPECT_TRUE(full.isSame(alias));
    EXPECT_TRUE(full.differs(NDdQyx::make("E", -1)));
}

}  // namespace
