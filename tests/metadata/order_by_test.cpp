/*
 * Checks NBaOrderBy, which holds an ordering as a type, a list of attribute entries and an order
 * text with a validity flag. The tests add, replace, insert and drop entries, then read them back
 * through entryAt and compare whole entries. They also pin how the three parts depend on each
 * other: changing the type empties the list and resets the text, and a copy takes over the text
 * only when it is valid. Index errors are caught through a current session that collects the
 * statuses.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/session_link.h"
#include "foundation/status_queue.h"
#include "metadata/order_by.h"

namespace {

// One ordering entry as read back. An entry added by name has index -1; one added by index has an
// empty alias and name. The defaulted comparison covers all four members, so each check on a whole
// entry also covers the direction.
struct Entry {
    std::int32_t index;
    std::string alias;
    std::string name;
    bool ascending;
    bool operator==(const Entry&) const = default;
};

Entry entryAt(const NBaOrderBy& orderBy, std::int32_t i)
{
    // The index starts at 0, not -1, so an index left unwritten could not pass for an entry added
    // by name.
    Entry e{0, "", "", false};
    orderBy.getOrderingAttr(i, e.index, e.alias, e.name, e.ascending);
    return e;
}

class OrderByTest : public ::testing::Test {
protected:
    // The parameters of the newest status after a call that must raise 10067.
    std::vector<std::string> badIndex(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const NBaException& e) {
            // A non-fatal check, since the fatal ASSERT forms need a function that returns void.
            EXPECT_EQ(e.errorCode, VxMsgBadIndex);
            return session.statusQueue().getStatuses().getHead()->getParameters();
        }
        // Reached only when the call returned normally; the empty list then makes the caller's
        // comparison fail as well.
        ADD_FAILURE() << "no error raised";
        return {};
    }

    // Declared before current, which takes its address: members are built in this order and
    // destroyed in reverse, so the session outlives its registration.
    NBaSessionLink session;
    ScopedCurrentSession current{&session};
};

}  // namespace

TEST_F(OrderByTest, NamesSplitAtTheFirstDotIntoAliasAndName)
{
    NBaOrderBy orderBy(VxOrderByAttributes);
    orderBy.addOrderingAttr("c.amount", true, false);
    // Only the first dot splits, so the rest, "b.c", stays whole as the name.
    orderBy.addOrderingAttr("a.b.c", false, false);
    orderBy.addOrderingAttr("amount", true, false);
    orderBy.addOrderingAttrByIndex(4, false);
    orderBy.addOrderingAttrByName("x", "y", true);
    ASSERT_EQ(orderBy.getCount(), 5);
    EXPECT_EQ(entryAt(orderBy, 0), (Entry{-1, "c", "amount", true}));
    EXPECT_EQ(entryAt(orderBy, 1), (Entry{-1, "a", "b.c", false}));
    EXPECT_EQ(entryAt(orderBy, 2), (Entry{-1, "", "amount", true}));
    EXPECT_EQ(entryAt(orderBy, 3), (Entry{4, "", "", false}));
    EXPECT_EQ(entryAt(orderBy, 4), (Entry{-1, "x", "y", true}));
    EXPECT_EQ(orderBy.findOrderingAttr("a", "b.c"), 1);
    EXPECT_EQ(orderBy.findOrderingAttr("", "amount"), 2);
    // The alias is compared case-sensitively, and -1 reports that nothing matched.
    EXPECT_EQ(orderBy.findOrderingAttr("C", "amount"), -1);
}

TEST_F(OrderByTest, ReplaceUpdatesTheFirstEqualEntryInPlace)
{
    NBaOrderBy orderBy(VxOrderByAttributes);
    orderBy.addOrderingAttr("amount", true, false);
    // With the last argument false an equal entry is appended, not merged.
    orderBy.addOrderingAttr("amount", true, false);
    EXPECT_EQ(orderBy.getCount(), 2);

    NBaOrderBy replaced(VxOrderByAttributes);
    replaced.addOrderingAttr("c.amount", true, true);
    // Alias and name decide the match, not the direction: the entry stays single and turns from
    // ascending to descending.
    replaced.addOrderingAttr("c.amount", false, true);
    ASSERT_EQ(replaced.getCount(), 1);
    EXPECT_EQ(entryAt(replaced, 0), (Entry{-1, "c", "amount", false}));
    // Another alias is another entry.
    replaced.addOrderingAttr("amount", true, true);
    EXPECT_EQ(replaced.getCount(), 2);
}

TEST_F(OrderByTest, InsertAndDropCheckTheirIndex)
{
    NBaOrderBy orderBy(VxOrderByAttributes);
    orderBy.addOrderingAttr("b", true, false);
    orderBy.insertOrderingAttr(0, "a", false);
    orderBy.insertOrderingAttr(2, "t.c", true);  // at the count: appends
    ASSERT_EQ(orderBy.getCount(), 3);
    EXPECT_EQ(entryAt(orderBy, 0), (Entry{-1, "", "a", false}));
    EXPECT_EQ(entryAt(orderBy, 1), (Entry{-1, "", "b", true}));
    EXPECT_EQ(entryAt(orderBy, 2), (Entry{-1, "t", "c", true}));

    // With three entries an insert accepts 0 to 3, so 4 is the first index refused; a drop needs
    // an existing entry and already refuses 3.
    EXPECT_EQ(badIndex([&] { orderBy.insertOrderingAttr(4, "d", true); }),
              (std::vector<std::string>{"insertOrderingAttr", "4", "VxOrderBy"}));
    EXPECT_EQ(badIndex([&] { orderBy.insertOrderingAttr(-1, "d", true); }),
              (std::vector<std::string>{"insertOrderingAttr", "-1", "VxOrderBy"}));
    EXPECT_EQ(badIndex([&] { orderBy.dropOrderingAttr(3); }),
              (std::vector<std::string>{"dropOrderingAttr", "3", "VxOrderBy"}));
    EXPECT_EQ(orderBy.getCount(), 3);  // unchanged by the errors

    // Removes "b", and "c" moves up from index 2 to 1.
    orderBy.dropOrderingAttr(1);
    ASSERT_EQ(orderBy.getCount(), 2);
    EXPECT_EQ(entryAt(orderBy, 0).name, "a");
    EXPECT_EQ(entryAt(orderBy, 1).name, "c");
}

TEST_F(OrderByTest, TypeDecidesTheOrderTextAndEmptiesTheList)
{
    NBaOrderBy unordered(VxUnOrdered);
    EXPECT_TRUE(unordered.isOrderTextValid());
    EXPECT_EQ(unordered.getOrderText(), "");
    EXPECT_FALSE(NBaOrderBy(VxOrderByKeyAscending).isOrderTextValid());

    // Constructing from a text chooses the non-standard type and marks the text valid at once.
    NBaOrderBy text(std::string("amount DESC"));
    EXPECT_EQ(text.getOrderByType(), VxNonStandardOrderBy);
    EXPECT_TRUE(text.isOrderTextValid());
    EXPECT_EQ(text.getOrderText(), "amount DESC");

    text.addOrderingAttr("amount", true, false);
    text.setOrderByType(VxOrderByAttributes);
    EXPECT_EQ(text.getCount(), 0);
    EXPECT_FALSE(text.isOrderTextValid());
    // Puts in a valid text and an entry, so that the switch to unordered has something to clear;
    // the text ends up empty but still valid.
    text.setOrderText("x", true);
    text.addOrderingAttr("amount", true, false);
    text.setOrderByType(VxUnOrdered);
    EXPECT_EQ(text.getCount(), 0);
    EXPECT_TRUE(text.isOrderTextValid());
    EXPECT_EQ(text.getOrderText(), "");
}

TEST_F(OrderByTest, ACopyKeepsEachEntryInItsForm)
{
    NBaOrderBy source(VxOrderByAttributes);
    source.addOrderingAttrByIndex(3, true);
    source.addOrderingAttr("c.amount", false, false);
    // Stored as not valid, so the copy below comes out with an empty text.
    source.setOrderText("kept only when valid", false);
    const SPtr<NBaOrderBy> copy(new NBaOrderBy(source));
    EXPECT_EQ(copy->getOrderByType(), VxOrderByAttributes);
    // The copy starts its own reference count, held by this one pointer.
    EXPECT_EQ(copy->refCount(), 1);
    EXPECT_FALSE(copy->isOrderTextValid());
    EXPECT_EQ(copy->getOrderText(), "");
    ASSERT_EQ(copy->getCount(), 2);
    EXPECT_EQ(entryAt(*copy, 0), (Entry{3, "", "", true}));
    EXPECT_EQ(entryAt(*copy, 1), (Entry{-1, "c", "amount", false}));

    NBaOrderBy text(std::string("a, b"));
    // A valid text, by contrast, is carried over.
    EXPECT_EQ(NBaOrderBy(text).getOrderText(), "a, b");
}
