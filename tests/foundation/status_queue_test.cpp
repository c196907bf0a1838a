/*
 * Checks the status queue of a session, the resolving of a status into readable text, and the
 * linked list underneath. The queue tests make a session current and call createStatus, which
 * finds the queue through that session; they then read the first parameters back from head to
 * tail, newest first. Call numbers decide what may be trimmed and what a take or a removal may
 * reach, so a test sets the call number before it queues. The list tests need no session and watch
 * order, links in both directions and reference counts.
 */
#include "foundation/status_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "current_session.h"
#include "foundation/message_ids.h"
#include "foundation/session_link.h"
#include "foundation/status.h"
#include "foundation/status_list.h"

namespace {

// The statuses of a queue, newest first, as their first parameters.
std::vector<std::string> firstParameters(const NBaStatusQ& queue)
{
    std::vector<std::string> out;
    // getNext returns the status at pos and moves pos on, so the loop ends when pos turns null
    // behind the tail. An empty queue starts with a null position and gives an empty vector.
    NBaStatusPtrList::Position pos = queue.getStatuses().getHeadPosition();
    while (pos) out.push_back(queue.getStatuses().getNext(pos)->getParameter(0));
    return out;
}

// Gives each test a fresh session that is current from start to end, so createStatus queues on it.
class StatusQueueTest : public ::testing::Test {
protected:
    // Advances the session's queue to the given call number.
    void startCall(std::uint32_t number)
    {
        while (queue().getCallNumber() < number) queue().incrementCallNumber();
        // The counter only goes up here, so a number below the present one leaves the loop at once
        // and is caught by this check. A failed ASSERT ends startCall but not the test that called
        // it.
        ASSERT_EQ(queue().getCallNumber(), number);
    }
    // Queues count statuses with the first parameters prefix0, prefix1, ...
    void queueStatuses(int count, const std::string& prefix)
    {
        // Id and severity are the same for the whole batch, so only the parameter tells the
        // statuses apart; prefix0 is the oldest.
        for (int i = 0; i < count; ++i) createStatus(1, VxMsgBadObject, prefix + std::to_string(i));
    }
    NBaStatusQ& queue() { return session.statusQueue(); }

    // Must stay declared before current: members are built in this order and destroyed in reverse,
    // so the session exists for as long as the object that was given its address.
    NBaSessionLink session;
    ScopedCurrentSession current{&session};
};

// A session with a message table of its own.
class SessionWithTexts : public NBaSessionLink {
public:
    // Knows a single key and returns 1 for it. The key is recorded before it is compared, so a
    // test can also prove that no lookup took place.
    std::int32_t getStatusInfo(const std::string& key, std::int32_t& severity, std::string& title, std::string& text,
                               std::string& helpId) override
    {
        lookedUp.push_back(key);
        // severity is not handed on, so for an unknown key the caller keeps the value it came
        // with.
        if (key != "FW:10107") return statusInfoWithoutConnection(key, title, text, helpId);
        severity = 1;
        title = "Nil for $1";
        text = "Attribute $0 of class $1 has no NULL representation.";
        helpId = "H7";
        return 1;
    }
    std::vector<std::string> lookedUp;
};

}  // namespace

TEST_F(StatusQueueTest, StartsEmptyAtCallTwo)
{
    EXPECT_EQ(queue().getCallNumber(), 2u);
    // The trimming tests below count on this capacity.
    EXPECT_EQ(queue().getCapacity(), 30);
    EXPECT_EQ(queue().getLastId(), 0);
    // 0 stands for an empty queue; a queued status gives its code, with bit 31 set if its severity
    // was not 0.
    EXPECT_EQ(queue().newestCode(), 0u);
    EXPECT_EQ(queue().getSession(), &session);
    EXPECT_STREQ(queue().GetRuntimeClass()->className, "NBaStatusQ");
}

TEST(StatusQueueCallNumber, WrapsFromAllBitsSetToTwo)
{
    EXPECT_EQ(NBaStatusQ::followingCallNumber(2), 3u);
    EXPECT_EQ(NBaStatusQ::followingCallNumber(0x7FFFFFFFu), 0x80000000u);
    EXPECT_EQ(NBaStatusQ::followingCallNumber(0xFFFFFFFEu), 0xFFFFFFFFu);
    // Adding 1 would give 0, which popMessage and takeOldest return for "nothing taken" and accept
    // as the selector for whichever call is there. The count therefore goes on at 2, the number a
    // new queue starts with.
    EXPECT_EQ(NBaStatusQ::followingCallNumber(0xFFFFFFFFu), 2u);
}

TEST_F(StatusQueueTest, TrimmingDropsOldestOfEarlierCallsOnly)
{
    startCall(3);
    queueStatuses(29, "a");
    startCall(4);
    // 29 + 5 = 34 is four over the capacity of 30, and the four must come from call 3.
    queueStatuses(5, "b");

    // The four oldest of call 3 (a0 .. a3) are gone, the rest in order.
    std::vector<std::string> expected;
    for (int i = 4; i >= 0; --i) expected.push_back("b" + std::to_string(i));
    // a28 down to a4 are 25 statuses, which with the 5 of call 4 make the 30 expected below.
    for (int i = 28; i >= 4; --i) expected.push_back("a" + std::to_string(i));
    EXPECT_EQ(firstParameters(queue()), expected);
    EXPECT_EQ(queue().getCount(), 30);
}

TEST_F(StatusQueueTest, StatusesOfTheCurrentCallAreNeverDropped)
{
    startCall(5);
    // One more than the capacity, but all of the current call: the capacity gives way rather than
    // lose a status of the running call.
    queueStatuses(31, "a");
    EXPECT_EQ(queue().getCount(), 31);

    startCall(6);
    // The statuses of call 5 now belong to an earlier call and may be trimmed: 31 + 1 = 32, so two
    // go.
    queueStatuses(1, "b");
    EXPECT_EQ(queue().getCount(), 30);
    std::vector<std::string> params = firstParameters(queue());
    EXPECT_EQ(params.front(), "b0");
    EXPECT_EQ(params.back(), "a2");  // a0 and a1 were the oldest

    // A call that alone exceeds the capacity drops every earlier status.
    startCall(7);
    // The 30 statuses left from calls 5 and 6 all go, and the 35 of call 7 stay although they are
    // 5 too many.
    queueStatuses(35, "c");
    EXPECT_EQ(queue().getCount(), 35);
    EXPECT_EQ(firstParameters(queue()).back(), "c0");
}

TEST_F(StatusQueueTest, PopTakesNewestFirstAndKeepsLastId)
{
    startCall(3);
    createStatus(1, VxMsgBadObject, "1");
    startCall(4);
    // Severity 0 leaves bit 31 of the code clear, so newestCode gives the bare 10046, while the
    // status of call 3 shows the bit further down.
    createStatus(0, VxMsgNotLockable, "Order", "nr");
    EXPECT_EQ(queue().getLastId(), VxMsgNotLockable);
    EXPECT_EQ(queue().newestCode(), 10046u);

    // The starting values differ from what a pop writes, so the checks can tell written, cleared
    // and untouched outputs apart.
    std::string key, title = "t", text, helpId = "h";
    std::int32_t severity = 7;
    std::uint32_t code = 0;
    std::vector<std::string> params;

    // Selector 0 accepts the newest status of whatever call; the return value is the call number
    // of the status taken.
    EXPECT_EQ(queue().popMessage(0, key, severity, title, text, helpId, code, params), 4u);
    EXPECT_EQ(key, "FW:10046");
    EXPECT_EQ(code, 10046u);
    EXPECT_EQ(params, (std::vector<std::string>{"Order", "nr"}));
    EXPECT_EQ(text, "Message 'FW:10046': not available. No database connection.");
    EXPECT_EQ(title, "");
    EXPECT_EQ(helpId, "");
    EXPECT_EQ(severity, 7);  // the no-connection answer leaves it
    EXPECT_EQ(queue().newestCode(), 0x80000000u + 10088);

    // A selector other than 0 must equal the call of the newest status, and after the first pop
    // that is call 3.
    EXPECT_EQ(queue().popMessage(3, key, severity, title, text, helpId, code, params), 3u);
    EXPECT_EQ(code, 0x80000000u + 10088);
    EXPECT_EQ(params, std::vector<std::string>{"1"});

    // Empty: 0, the outputs untouched, the last id kept.
    key = "unchanged";
    EXPECT_EQ(queue().popMessage(0, key, severity, title, text, helpId, code, params), 0u);
    EXPECT_EQ(key, "unchanged");
    EXPECT_EQ(queue().newestCode(), 0u);
    EXPECT_EQ(queue().getLastId(), VxMsgNotLockable);
}

TEST_F(StatusQueueTest, PopWithASelectorOfAnotherCallThanTheNewestTakesNothing)
{
    startCall(7);
    createStatus(1, VxMsgBadObject, "old");
    startCall(8);
    createStatus(1, VxMsgBadObject, "new");

    std::string key = "k", title, text, helpId;
    std::int32_t severity = 0;
    std::uint32_t code = 0;
    std::vector<std::string> params;
    // Call 7 does have a status, but it lies beneath one of call 8. The selector is compared with
    // the newest status only, so the pop does not reach down for it.
    EXPECT_EQ(queue().popMessage(7, key, severity, title, text, helpId, code, params), 0u);
    EXPECT_EQ(key, "k");
    EXPECT_EQ(queue().getCount(), 2);
    EXPECT_EQ(firstParameters(queue()), (std::vector<std::string>{"new", "old"}));

    EXPECT_EQ(queue().popMessage(8, key, severity, title, text, helpId, code, params), 8u);
    EXPECT_EQ(params, std::vector<std::string>{"new"});
}

// Calls 3, 5, 5 queued "a", "b", "c": what successive takes of one selector
// give, up to the first 0.
TEST_F(StatusQueueTest, TakeOldestGivesTheOldestOfTheNewestCallOrOfTheWholeQueue)
{
    struct Case {
        std::uint32_t selector;
        std::vector<std::string> taken;
        std::vector<std::string> left;
    };
    // Selector 0 drains the queue from the oldest, across calls. Selector 5 starts at "b", the
    // oldest of the newest call, and stops short of "a". Call 3 is queued but not the newest, and
    // call 4 has no status, so both take nothing.
    const Case cases[] = {
        {0, {"a", "b", "c"}, {}},
        {5, {"b", "c"}, {"a"}},
        {3, {}, {"c", "b", "a"}},
        {4, {}, {"c", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        // Set directly, not through startCall, because a later round has to go back from 5 to 3.
        queue().setCallNumber(3);
        createStatus(1, VxMsgBadObject, "a");
        queue().setCallNumber(5);
        createStatus(1, VxMsgBadObject, "b");
        createStatus(0, VxMsgBadObject, "c");
        std::string key, title, text, helpId;
        std::int32_t severity = 0;
        std::uint32_t code = 0;
        std::vector<std::string> params;
        std::vector<std::string> taken;
        // params may be read only after a result other than 0; on 0 it still holds the status
        // taken before.
        for (std::uint32_t got; (got = queue().takeOldest(c.selector, key, severity, title, text, helpId, code,
                                                          params)) != 0;) {
            EXPECT_EQ(got, params[0] == "a" ? 3u : 5u);
            taken.push_back(params[0]);
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(firstParameters(queue()), c.left);
        EXPECT_EQ(queue().getLastId(), VxMsgBadObject);
        // Empties the queue for the next case. The three statuses share this key, and false also
        // reaches those of earlier calls.
        queue().removeByKey("FW:10088", false);
    }
}

TEST_F(StatusQueueTest, PopResolvesThroughTheCurrentSessionsLookup)
{
    SessionWithTexts texts;
    // From here texts is current in place of the fixture's session, so the statuses go to its
    // queue and the pops ask its lookup.
    ScopedCurrentSession reading(&texts);
    createStatus(1, VxMsgNoNullRepresentation, "nr", "Order");
    // VxMsgAlien with exactly one parameter makes a free text: the parameter becomes the text and
    // the parameter list stays empty.
    createStatus(1, VxMsgAlien, "a free text");

    std::string key, title = "kept", text, helpId = "kept";
    std::int32_t severity = 9;
    std::uint32_t code = 0;
    std::vector<std::string> params;

    NBaStatusQ& q = texts.statusQueue();
    EXPECT_EQ(q.popMessage(0, key, severity, title, text, helpId, code, params), 2u);
    EXPECT_EQ(text, "a free text");
    EXPECT_EQ(key, "FW:10000");
    EXPECT_EQ(code, 10000u);
    EXPECT_EQ(title, "kept");
    EXPECT_EQ(helpId, "kept");
    EXPECT_EQ(severity, 9);
    EXPECT_TRUE(params.empty());
    EXPECT_TRUE(texts.lookedUp.empty());  // free text needs no lookup

    // The parameters go into the title as well as the text: $0 is "nr" and $1 is "Order".
    q.popMessage(0, key, severity, title, text, helpId, code, params);
    EXPECT_EQ(text, "Attribute nr of class Order has no NULL representation.");
    EXPECT_EQ(title, "Nil for Order");
    EXPECT_EQ(helpId, "H7");
    EXPECT_EQ(severity, 1);
    EXPECT_EQ(texts.lookedUp, std::vector<std::string>{"FW:10107"});
}

TEST(ResolveStatusText, ReportsWhetherTheMessageWasFound)
{
    // A session left current by another test would answer the lookup and change the results below.
    ASSERT_EQ(currentSession, nullptr);
    std::string key, title = "x", text, helpId = "y";
    std::int32_t severity = 5;
    std::uint32_t code = 0;

    SPtr<NBaStatus> byId(new NBaStatus("FW:", 1, VxMsgBadOperator, "<>"));
    // 0 means that no message was found, yet key, code and a substitute text are filled in all the
    // same.
    EXPECT_EQ(resolveStatusText(byId, key, severity, title, text, helpId, code), 0);
    EXPECT_EQ(key, "FW:10087");
    EXPECT_EQ(code, 0x80000000u + 10087);
    EXPECT_EQ(text, "Message 'FW:10087': not available. No database connection.");
    EXPECT_EQ(title, "");
    EXPECT_EQ(helpId, "");
    EXPECT_EQ(severity, 5);

    SPtr<NBaStatus> free(new NBaStatus("Sql Error", "42000 syntax"));
    // A free text brings its own wording, so it counts as found without a session; its code is
    // 10000 whatever its key says.
    EXPECT_EQ(resolveStatusText(free, key, severity, title, text, helpId, code), 1);
    EXPECT_EQ(key, "Sql Error");
    EXPECT_EQ(code, 10000u);
    EXPECT_EQ(text, "42000 syntax");

    SessionWithTexts texts;
    ScopedCurrentSession current(&texts);
    SPtr<NBaStatus> known(new NBaStatus("FW:", 1, VxMsgNoNullRepresentation, "nr", "Order"));
    EXPECT_EQ(resolveStatusText(known, key, severity, title, text, helpId, code), 1);
}

TEST(SubstituteParameters, ReplacesDollarDigitAndDoubledDollar)
{
    SPtr<NBaStatus> three(new NBaStatus("FW:", 1, VxMsgBadIndex, "nr", "Order", "x"));
    // Markers are read from left to right, and a doubled dollar is used up first: "$$$0" gives "$"
    // for the first two characters and then "nr" for $0. With three parameters, $3 is already
    // outside. A dollar before anything but a digit or a dollar, or at the end, stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"Attribute $0 of class $1 has no NULL representation.",
         "Attribute nr of class Order has no NULL representation."},
        {"$$1", "$1"},
        {"$9", "'parameter not found'"},
        {"$3", "'parameter not found'"},
        {"cost $", "cost $"},
        {"$", "$"},
        {"$a$", "$a$"},
        {"$$$0", "$nr"},
        {"$$$$", "$$"},
        {"$2$1$0", "xOrdernr"},
        {"no markers", "no markers"},
        {"", ""},
    };
    for (const auto& [templ, expected] : cases) {
        EXPECT_EQ(substituteParameters(templ, *three), expected) << templ;
    }

    std::string longTemplate(1500, 'a');
    // The marker stands behind 1500 plain characters, so a result cut at some shorter fixed length
    // would lose it.
    longTemplate += "$0";
    EXPECT_EQ(substituteParameters(longTemplate, *three), std::string(1500, 'a') + "nr");
}

TEST_F(StatusQueueTest, RemoveByKeyRemovesMatchingStatusesAndKeepsOrder)
{
    startCall(3);
    createStatus(1, VxMsgBadObject, "old-bad");
    createStatus(1, VxMsgNoSession, "old-nosession");
    startCall(4);
    createStatus(1, VxMsgBadObject, "new-bad1");
    createStatus(1, VxMsgNoSession, "new-nosession");
    createStatus(1, VxMsgBadObject, "new-bad2");

    // true limits the removal to the current call 4, so "old-bad" of call 3 stays although its key
    // matches.
    queue().removeByKey("FW:10088", true);
    EXPECT_EQ(firstParameters(queue()),
              (std::vector<std::string>{"new-nosession", "old-nosession", "old-bad"}));

    // false removes from both calls, and the remaining status keeps its place.
    queue().removeByKey("FW:10091", false);
    EXPECT_EQ(firstParameters(queue()), std::vector<std::string>{"old-bad"});

    queue().removeByKey("fw:10088", false);  // keys compare exactly
    EXPECT_EQ(queue().getCount(), 1);
    EXPECT_EQ(queue().getLastId(), VxMsgBadObject);
}

TEST_F(StatusQueueTest, RemoveByKeyTakesAKeyHeldOnlyByAStatusThatGoes)
{
    queueStatuses(3, "s");
    const NBaStatusPtrList& list = queue().getStatuses();
    // The queue holds the only reference, so removing this status also destroys it.
    ASSERT_EQ(list.getHeadPosition()->getStatus()->refCount(), 1);
    // The key is taken from a status that is itself released on the way; the other two must still
    // be matched and removed.
    queue().removeByKey(list.getHeadPosition()->getStatus()->getKey(), false);
    EXPECT_EQ(queue().getCount(), 0);
}

TEST_F(StatusQueueTest, RemoveByKeyForTheCurrentCallStopsAtAnEarlierCall)
{
    startCall(3);
    createStatus(1, VxMsgBadObject, "old");
    startCall(4);
    createStatus(1, VxMsgNoSession, "new");
    // The only status with this key belongs to call 3, and the newest one has another key, so
    // nothing goes.
    queue().removeByKey("FW:10088", true);
    EXPECT_EQ(firstParameters(queue()), (std::vector<std::string>{"new", "old"}));
}

TEST(StatusQueueLifetime, DestroyingTheQueueReleasesItsStatuses)
{
    SPtr<NBaStatus> kept(new NBaStatus("FW:", 1, VxMsgBadObject));
    {
        NBaSessionLink session;
        // The push takes a reference of its own and stamps the status with the queue's call
        // number, still the starting 2.
        session.statusQueue().push(kept);
        EXPECT_EQ(kept->refCount(), 2);
        EXPECT_EQ(kept->getCallNumber(), 2u);
    }
    EXPECT_EQ(kept->refCount(), 1);
}

// ---- NBaStatusPtrList ----

namespace {

// Built directly rather than by createStatus, so no queue takes a reference and refCount shows
// just the test's pointers and the lists.
SPtr<NBaStatus> named(const std::string& name) { return SPtr<NBaStatus>(new NBaStatus("FW:", 1, VxMsgBadObject, name)); }

std::vector<std::string> names(const NBaStatusPtrList& list)
{
    std::vector<std::string> out;
    NBaStatusPtrList::Position pos = list.getHeadPosition();
    while (pos) out.push_back(list.getNext(pos)->getParameter(0));
    return out;
}

// Follows the backward links from the tail. A broken one would not show in names, which uses the
// forward links.
std::vector<std::string> namesBackwards(const NBaStatusPtrList& list)
{
    std::vector<std::string> out;
    NBaStatusPtrList::Position pos = list.getTailPosition();
    while (pos) out.push_back(list.getPrev(pos)->getParameter(0));
    return out;
}

}  // namespace

TEST(StatusPtrList, KeepsOrderAndLinksBothWaysThroughEveryOperation)
{
    NBaStatusPtrList list(3);
    SPtr<NBaStatus> a = named("a"), b = named("b"), c = named("c"), d = named("d"), e = named("e");
    list.addTail(b);
    list.addHead(a);
    // The position stays usable while neighbours are inserted on both sides of it.
    NBaStatusPtrList::Position cNode = list.addTail(c);
    list.insertBefore(cNode, d);        // a b d c
    list.insertAfter(cNode, e);         // a b d c e
    // A null position means the end of the list on the side named: before null adds at the head,
    // after null at the tail.
    list.insertBefore(nullptr, named("front"));
    list.insertAfter(nullptr, named("back"));
    EXPECT_EQ(names(list), (std::vector<std::string>{"front", "a", "b", "d", "c", "e", "back"}));
    EXPECT_EQ(list.getCount(), 7);

    list.removeAt(list.find(d.get()));
    EXPECT_EQ(list.removeHead()->getParameter(0), "front");
    EXPECT_EQ(list.removeTail()->getParameter(0), "back");
    EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "c", "e"}));
    std::vector<std::string> reversed{"e", "c", "b", "a"};
    EXPECT_EQ(namesBackwards(list), reversed);

    EXPECT_EQ(list.findIndex(0)->getStatus(), a);
    EXPECT_EQ(list.findIndex(3)->getStatus(), e);
    // Four entries are left, so 4 is the first index past the end; it gives null, as does a
    // negative one.
    EXPECT_EQ(list.findIndex(4), nullptr);
    EXPECT_EQ(list.findIndex(-1), nullptr);
    EXPECT_EQ(list.find(d.get()), nullptr);
    EXPECT_EQ(d->refCount(), 1);  // the list let go of it
}

TEST(StatusPtrList, FindStartsAfterTheGivenNode)
{
    NBaStatusPtrList list;
    SPtr<NBaStatus> a = named("a"), b = named("b");
    NBaStatusPtrList::Position first = list.addTail(a);
    list.addTail(b);
    // The same status may stand in the list twice, each time in a node of its own.
    NBaStatusPtrList::Position second = list.addTail(a);
    EXPECT_EQ(list.find(a.get()), first);
    // The search begins behind the given node, so passing on the last hit walks through the
    // duplicates without finding it again.
    EXPECT_EQ(list.find(a.get(), first), second);
    EXPECT_EQ(list.find(a.get(), second), nullptr);
}

TEST(StatusPtrList, AddingAListCopiesInOrderEvenIntoItself)
{
    NBaStatusPtrList list(2), other(2);
    list.addTail(named("x"));
    other.addTail(named("1"));
    other.addTail(named("2"));

    // The added entries keep their own order at the head, "1" before "2"; adding them one by one
    // with addHead would turn them round.
    list.addHead(other);
    list.addTail(other);
    EXPECT_EQ(names(list), (std::vector<std::string>{"1", "2", "x", "1", "2"}));
    EXPECT_EQ(other.getCount(), 2);
    // The status is shared, not copied: one reference from other and two from list.
    EXPECT_EQ(other.getHeadPosition()->getStatus()->refCount(), 3);

    NBaStatusPtrList self(4);
    self.addTail(named("p"));
    self.addTail(named("q"));
    // Only the entries present at the start may be copied. A walk that ran on to the growing tail
    // would never end.
    self.addTail(self);
    EXPECT_EQ(names(self), (std::vector<std::string>{"p", "q", "p", "q"}));
    self.addHead(self);
    EXPECT_EQ(names(self), (std::vector<std::string>{"p", "q", "p", "q", "p", "q", "p", "q"}));
}

TEST(StatusPtrList, RemovingFromAnEmptyListGivesNothing)
{
    NBaStatusPtrList list;
    EXPECT_FALSE(list.removeHead());
    EXPECT_FALSE(list.removeTail());
    EXPECT_FALSE(list.getHead());
    EXPECT_EQ(list.getCount(), 0);
}

TEST(StatusPtrList, ReusesFreedNodesAndReleasesEverythingOnRemoveAll)
{
    NBaStatusPtrList list(10);
    SPtr<NBaStatus> s = named("s");
    // Each round leaves 25 - 20 = 5 entries more, 500 after 100 rounds; s itself is the 501st
    // reference.
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 25; ++i) list.addHead(s);
        for (int i = 0; i < 20; ++i) list.removeTail();
    }
    EXPECT_EQ(list.getCount(), 500);
    EXPECT_EQ(s->refCount(), 501);
    list.removeAll();
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(s->refCount(), 1);
    EXPECT_EQ(list.getHeadPosition(), nullptr);
    list.addTail(s);  // usable again after removeAll
    EXPECT_EQ(names(list), std::vector<std::string>{"s"});
}
