/*
 * Checks how a container delivers the rows of a selection: through ODBC cursors, by position, and
 * from a bounded window of objects, with inserted objects in front of the rows. A test makes a
 * container with select, moves it with nextObject, getAt and their kin, then compares what was
 * delivered with the window, the core's counters and the calls the ODBC double counted. The window
 * counter belongs to the core, so the containers of a session add up in it. Tests that change or
 * delete stored objects start a numbered session with startBwSession first.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "container_support.h"
#include "foundation/message_ids.h"

namespace objtest {
namespace {

// Each test runs once per kind of database, with the kind's name in the test's name; a kind that
// is not available is skipped in SetUp.
INSTANTIATE_TEST_SUITE_P(Databases, ContainerTest,
                         ::testing::Values(odbctest::TestDatabase::SQLite, odbctest::TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

// Narrows the given selection in place and hands the same one back. A bound of 0 gives an empty
// result, as ids start at 1, and two different bounds give two different selections, which keeps
// their pooled containers apart.
SPtr<NBaSelInfo> upTo(SPtr<NBaSelInfo> selection, NBwClDesc& desc, int last)
{
    EXPECT_EQ(selection->addWhereText(desc, "WHERE id <= " + std::to_string(last)), 0);
    return selection;
}

// --- Reading through cursors into the window ---------------------------------------------------

TEST_P(ContainerTest, AWalkReadsTheRowsInBlocksAndKeepsTheLastSixInTheWindow)
{
    const SPtr<NBwCont> container = select(6);
    // Taken after select, so that fetches made while connecting and setting up the container do
    // not count.
    const int fetchesBefore = calls.count("extendedFetch");
    std::vector<std::int32_t> delivered;
    SPtr<NBwClass> object;
    for (int n = 0; n < 100; ++n) {
        ASSERT_EQ(container->nextObject(object), 0) << n;
        delivered.push_back(idOf(object));
        EXPECT_EQ(object->isInContainer(), 1);
    }
    EXPECT_EQ(delivered, range(1, 100));
    // Blocks of 32 rows: 32 + 32 + 32 + 4 make 100, hence four fetches for a hundred steps.
    EXPECT_EQ(calls.count("extendedFetch") - fetchesBefore, 4);
    EXPECT_EQ(container->getCursorBlockSize(), 32);
    EXPECT_EQ(ids(container->getWindowObjects()), range(95, 100));
    EXPECT_EQ(container->getWindowStart(), 95);
    EXPECT_EQ(container->getWindowEnd(), 100);
    EXPECT_EQ(core->usedScrollWindowSize, 6);
    // A row is made into an object once, when it is delivered; sliding the window makes none
    // again.
    EXPECT_EQ(statistic(VxTotalContainerObjectFetches), 100u);

    // The step past row 100 is the one that reports the end; the number of rows is then known
    // without a count, and a further step gives 1 again.
    EXPECT_EQ(container->nextObject(object), 1);
    EXPECT_EQ(container->getDbCount(), 100);
    EXPECT_EQ(container->nextObject(object), 1);
}

TEST_P(ContainerTest, AnUnlimitedWindowHoldsTheWholeResultAndDropsItsCursors)
{
    const SPtr<NBwCont> container = select(-1, 0, upTo(query(), *item, 20));
    EXPECT_EQ(container->getScrollSize(), -1);
    std::int32_t last = 0;
    EXPECT_EQ(walk(*container, last), range(1, 20));
    EXPECT_EQ(last, 1);
    // With the end reached and the 20 rows in the window, nothing is left for a cursor to read, so
    // the container lets them go.
    EXPECT_EQ(container->getCursorCount(), 0);
    EXPECT_EQ(core->usedScrollWindowSize, 20);

    // A second walk up to the last row reads the window alone.
    const std::size_t executed = calls.executed.size();
    const int executes = calls.count("execute");
    const int fetches = calls.count("extendedFetch");
    std::vector<std::int32_t> again;
    SPtr<NBwClass> object;
    ASSERT_EQ(container->firstObject(object), 0);
    again.push_back(idOf(object));
    // Starting at 1, the loop stops on row 20 and makes no step past it; the counts compared below
    // cover the rows themselves.
    for (int n = 1; n < 20; ++n) {
        ASSERT_EQ(container->nextObject(object), 0);
        again.push_back(idOf(object));
    }
    EXPECT_EQ(again, range(1, 20));
    EXPECT_EQ(calls.executed.size(), executed);
    EXPECT_EQ(calls.count("execute"), executes);
    EXPECT_EQ(calls.count("extendedFetch"), fetches);
}

TEST_P(ContainerTest, WithoutWindowNothingIsKept)
{
    const SPtr<NBwCont> container = select(0, 0, upTo(query(), *item, 20));
    EXPECT_EQ(container->getScrollSize(), 0);
    std::int32_t last = 0;
    EXPECT_EQ(walk(*container, last), range(1, 20));
    // The rows were delivered one by one, yet neither the container nor the core's counter holds
    // any of them afterwards.
    EXPECT_EQ(container->getWindowCount(), 0);
    EXPECT_EQ(core->usedScrollWindowSize, 0);
}

TEST_P(ContainerTest, AMaximumResultSizeLimitsBlocksAndRows)
{
    const SPtr<NBwCont> container = select(6);
    // Set after select but before the first read. The table has 100 rows, so the walk ends at 10
    // because of this limit and reports it as an ordinary end.
    container->maxResultSize = 10;
    std::int32_t last = 0;
    EXPECT_EQ(walk(*container, last), range(1, 10));
    EXPECT_EQ(last, 1);
    // The block is the smaller of the wanted 32 rows and the maximum result of 10, so that no rows
    // are fetched that could not be delivered.
    NBwCursor cursor(0, item, container->getSelection(), 32, 10, 0, "", "");
    EXPECT_EQ(cursor.getBlockSize(), 10u);
    // A maximum of 0 means no limit, not an empty result: the block keeps its 32 rows.
    NBwCursor unlimited(0, item, container->getSelection(), 32, 0, 0, "", "");
    EXPECT_EQ(unlimited.getBlockSize(), 32u);
}

TEST_P(ContainerTest, TheScrollSizeOfSelect)
{
    struct Case {
        const char* className;
        std::int32_t requested;
        std::int32_t expected;
    };
    // A small positive request is raised to 6, while 0 (no window), -1 (unlimited) and 9 stay as
    // asked. A class with a chunk size takes that instead, so all three requests for Chunked end
    // at 10.
    for (const Case& c : {Case{"Item", 4, 6}, Case{"Item", 0, 0}, Case{"Item", -1, -1}, Case{"Item", 9, 9},
                          Case{"Chunked", 4, 10}, Case{"Chunked", 0, 10}, Case{"Chunked", -1, 10}}) {
        const SPtr<NBwCont> container = select(c.requested, 1, query(c.className));
        EXPECT_EQ(container->getScrollSize(), c.expected) << c.className << " " << c.requested;
    }
}

TEST_P(ContainerTest, GetAtSkipsRowsWithoutMakingObjects)
{
    const SPtr<NBwCont> container = select(6);
    // Cleared so that the options collected below are those getAt sets, not those of earlier
    // statements.
    calls.statementOptions.clear();
    SPtr<NBwClass> object;
    // Position 90 is row 91. The container keeps the six rows that end there, 86 to 91, and passes
    // over the 85 before them: 85 skips and 6 fetches make 91.
    ASSERT_EQ(container->getAt(90, object), 0);
    EXPECT_EQ(idOf(object), 91);
    EXPECT_EQ(statistic(VxTotalObjectSkips), 85u);
    EXPECT_EQ(statistic(VxTotalContainerObjectFetches), 6u);
    EXPECT_EQ(ids(container->getWindowObjects()), range(86, 91));
    std::vector<SQLULEN> retrieval;
    for (const auto& [option, value] : calls.statementOptions)
        if (option == SQL_RETRIEVE_DATA) retrieval.push_back(value);
    // Data retrieval is turned off once for the skipped rows and on again before the rows wanted.
    // Left off, the cursor would move on without filling the column buffers.
    EXPECT_EQ(retrieval, (std::vector<SQLULEN>{SQL_RD_OFF, SQL_RD_ON}));

    // Row 90 lies directly before the window: one step back reads nothing.
    ASSERT_EQ(container->prevObject(object), 0);
    EXPECT_EQ(idOf(object), 90);
}

TEST_P(ContainerTest, GetAtPastTheKnownSizeReadsNothing)
{
    const SPtr<NBwCont> container = select(6);
    container->insertAt(0, newItem(500));
    // One inserted object and 100 rows make 101, so the valid positions are 0 to 100.
    EXPECT_EQ(container->getSize(0), 101);
    const int executes = calls.count("execute");
    SPtr<NBwClass> object;
    // With the size known, positions from 101 on give 1 without a statement being executed. A
    // negative position gives 2, so a caller can tell it from the end.
    EXPECT_EQ(container->getAt(101, object), 1);
    EXPECT_EQ(container->getAt(150, object), 1);
    EXPECT_EQ(container->getAt(-1, object), 2);
    EXPECT_EQ(calls.count("execute"), executes);
    // The inserted object takes position 0 and shifts the rows by one: position 100 is row 100,
    // not 101.
    ASSERT_EQ(container->getAt(100, object), 0);
    EXPECT_EQ(idOf(object), 100);
}

// A read of rows that end directly before the window puts them in front of
// it: the window grows backwards, up to 8 beyond its size.
TEST_P(ContainerTest, RowsDirectlyBeforeTheWindowArePutInFrontOfIt)
{
    const SPtr<NBwCont> container = select(6);
    SPtr<NBwClass> object;
    ASSERT_EQ(container->getAt(29, object), 0);  // row 30: window 25..30
    EXPECT_EQ(ids(container->getWindowObjects()), range(25, 30));
    ASSERT_EQ(container->getAt(23, object), 0);  // row 24: rows 19..24 before the window
    EXPECT_EQ(idOf(object), 24);
    EXPECT_EQ(container->getWindowStart(), 19);
    EXPECT_EQ(container->getWindowEnd(), 30);
    EXPECT_EQ(ids(container->getWindowObjects()), range(19, 30));
    // The six rows 19 to 24 join the six rows 25 to 30. Twelve entries stay within the limit of 6
    // + 8 = 14, so nothing is trimmed yet.
    EXPECT_EQ(core->usedScrollWindowSize, 12);
    EXPECT_NE(trace().find("Inserting 6 object(s) in window."), std::string::npos);

    // A second backward fill trims the window to its size + 8 at the end.
    ASSERT_EQ(container->getAt(17, object), 0);  // row 18: rows 13..18
    // Six more rows would make 18 entries, four over the limit of 14. The four at the far end, 27
    // to 30, go, and the rows just asked for stay.
    EXPECT_EQ(ids(container->getWindowObjects()), range(13, 26));
    EXPECT_EQ(core->usedScrollWindowSize, 14);
}

TEST_P(ContainerTest, AnUnlimitedWindowKeepsABackwardFillWhole)
{
    const SPtr<NBwCont> container = select(-1, 1);
    SPtr<NBwClass> object;
    ASSERT_EQ(container->getAt(1, object), 0);  // cursor A: rows 1 and 2
    // Taking row 1 out while cursor A already stands behind it forces the next read of position 0
    // onto a second cursor. That is how the container comes to have two cursors at different rows,
    // which the backward fill below needs.
    container->dropObject(*container->getWindowObjects().front(), 1, 0);
    ASSERT_EQ(container->getAt(0, object), 0);  // cursor B: row 1, a new window
    ASSERT_EQ(container->getAt(20, object), 0);  // cursor A: rows 3 to 21, a new window
    EXPECT_EQ(container->getWindowStart(), 3);
    ASSERT_EQ(container->getAt(1, object), 0);  // cursor B: row 2, directly before the window
    EXPECT_EQ(idOf(object), 2);
    // Row 2 was read alone and joins the window that starts at 3. The 20 entries from 2 to 21 all
    // stay, since the limit of size + 8 has no meaning for a size of -1.
    EXPECT_EQ(container->getWindowStart(), 2);
    EXPECT_EQ(container->getWindowEnd(), 21);
    EXPECT_EQ(ids(container->getWindowObjects()), range(2, 21));
    EXPECT_EQ(core->usedScrollWindowSize, 20);
}

// --- Inserts, prevObject and skipping ------------------------------------------------------------

TEST_P(ContainerTest, InsertedObjectsComeBeforeTheRows)
{
    const SPtr<NBwCont> container = select(6);
    const SPtr<NBwClass> a = newItem(501);
    const SPtr<NBwClass> b = newItem(502);
    // The insert set becomes a, b, so position 0 is a, position 1 is b and row 1 of the table
    // moves to position 2.
    container->insertAt(0, a);
    container->insertAt(1, b);
    SPtr<NBwClass> object;
    ASSERT_EQ(container->nextObject(object), 0);
    EXPECT_EQ(object.get(), a.get());
    ASSERT_EQ(container->nextObject(object), 0);
    EXPECT_EQ(object.get(), b.get());
    ASSERT_EQ(container->nextObject(object), 0);
    EXPECT_EQ(idOf(object), 1);
    ASSERT_EQ(container->prevObject(object), 0);
    EXPECT_EQ(object.get(), b.get());
    // One step back inside the insert set moves one object back.
    ASSERT_EQ(container->prevObject(object), 0);
    EXPECT_EQ(object.get(), a.get());
    // The step back from the first object fails but leaves the container on it, so the nextObject
    // below goes on to b and does not deliver a again.
    EXPECT_EQ(container->prevObject(object), 1);
    ASSERT_EQ(container->nextObject(object), 0);
    EXPECT_EQ(object.get(), b.get());
}

TEST_P(ContainerTest, PrevObjectOfAContainerNeverPositionedGivesOne)
{
    const SPtr<NBwCont> container = select(6);
    SPtr<NBwClass> object;
    EXPECT_EQ(container->prevObject(object), 1);
}

TEST_P(ContainerTest, InsertAtPlacesAndRefuses)
{
    const SPtr<NBwCont> container = select(6);
    const SPtr<NBwClass> a = newItem(501);
    const SPtr<NBwClass> b = newItem(502);
    const SPtr<NBwClass> c = newItem(503);
    // Traced through: a alone, then b asked for position 5 of a set of one and put first, then c
    // asked for position 2 of a set of two and put last, which gives 502, 501, 503.
    EXPECT_EQ(container->insertAt(0, a), 0u);
    EXPECT_EQ(container->insertAt(5, b), 0u);  // beyond the set: first
    EXPECT_EQ(container->insertAt(2, c), 0u);  // the set's size: last
    EXPECT_EQ(ids(container->getInsertSet()), (std::vector<std::int32_t>{502, 501, 503}));
    EXPECT_EQ(a->isInContainer(), 1);

    // The condition differs from that of the first container, so this is another container with an
    // insert set of its own.
    const SPtr<NBwCont> other = select(6, 0, upTo(query(), *item, 50));
    EXPECT_EQ(other->isModified(), 0);
    const std::uint32_t code = other->insertAt(-1, a);
    // The code carries the message id in its lower 31 bits and the mark of a refusal in the top
    // bit, hence the two separate checks.
    EXPECT_EQ(code & 0x7FFFFFFFu, static_cast<std::uint32_t>(VxMsgImproperIndex));
    EXPECT_NE(code & 0x80000000u, 0u);
    EXPECT_TRUE(other->getInsertSet().empty());
    EXPECT_EQ(other->isModified(), 1);
    const NBaStatusPtrList& list = core->statusQueue().getStatuses();
    // The head of the list is the newest status, the one the refused insert raised; its parameters
    // name the class and the refused position.
    auto pos = list.getHeadPosition();
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(list.getNext(pos)->getParameters(), (std::vector<std::string>{"Item", "-1"}));
}

TEST_P(ContainerTest, ASharedContainerPassesOverDeletedObjectsAPrivateOneDeliversThem)
{
    const SPtr<NBwCont> shared = select(-1, 0, upTo(query(), *item, 10));
    const SPtr<NBwCont> own = select(-1, 1, upTo(query(), *item, 10));
    std::int32_t last = 0;
    EXPECT_EQ(walk(*shared, last), range(1, 10));
    EXPECT_EQ(walk(*own, last), range(1, 10));
    // The numbered session has to be running before setMaster, which puts the object under it; the
    // delete then stays pending and the row remains in the table.
    core->startBwSession(1, 1);
    for (const auto* container : {&shared, &own}) {
        for (const auto& o : (*container)->getWindowObjects()) {
            if (idOf(o) != 7) continue;
            o->setMaster();
            o->deleteObject();
        }
    }
    // The expected ids are 1 to 6 and 8 to 10. The private container still delivers all ten, the
    // deleted object among them.
    std::vector<std::int32_t> withoutSeven = range(1, 6);
    for (int id : {8, 9, 10}) withoutSeven.push_back(id);
    EXPECT_EQ(walk(*shared, last), withoutSeven);
    EXPECT_EQ(walk(*own, last), range(1, 10));
}

// --- Sizes ----------------------------------------------------------------------------------------

TEST_P(ContainerTest, SizesCountInsertsRemovesAndPendingChanges)
{
    const SPtr<NBwCont> container = select(6, 0, upTo(query(), *item, 10));
    // Each goes to position 0, so the set reads 503, 502, 501 and the ten rows follow at positions
    // 3 to 12.
    for (int id : {501, 502, 503}) container->insertAt(0, newItem(id));
    // Position 3 is row 1 and position 4 is row 2: a removed row keeps its place, so the second
    // removal counts on from the first. The size is 3 + 10 - 2 = 11, while the database size stays
    // 10.
    ASSERT_EQ(container->removeAt(3, 0, 0), 0u);
    ASSERT_EQ(container->removeAt(4, 0, 0), 0u);
    EXPECT_EQ(container->getSize(0), 11);
    EXPECT_EQ(container->getDbSize(0), 10);

    // A new object under the current master that fits and is not in the
    // insert set counts; one that does not fit does not.
    core->startBwSession(1, 1);
    // Id 0 meets the condition id <= 10 and the 600 below does not, so only this object can add to
    // the size.
    SPtr<NBwClass> fresh = newItem(0);
    fresh->setMasterId(1);
    core->getObjectPool().enter(fresh);
    SPtr<NBwClass> outside = newItem(600);
    outside->getClassData()->setInt32(0, 600);
    outside->setMasterId(1);
    core->getObjectPool().enter(outside);
    // With 0 the known numbers answer and the new object is not seen; with 1 the container counts
    // again, the pending objects included: 11 + 1 = 12.
    EXPECT_EQ(container->getSize(0), 11);
    EXPECT_EQ(container->getSize(1), 12);

    // A stored object under the master that fits and is deleted counts one
    // less.
    SPtr<NBwClass> stored;
    // Three inserts and rows 1 and 2, removed but still in their places, lie before position 5,
    // which makes it row 3.
    container->getAt(5, stored);
    ASSERT_TRUE(stored);
    EXPECT_EQ(idOf(stored), 3);
    stored->setMaster();
    stored->deleteObject();
    EXPECT_EQ(container->getSize(1), 11);
    // The delete is pending, not written, so the table still has its ten rows and only the
    // container's size went down.
    EXPECT_EQ(container->getDbSize(1), 10);
    EXPECT_EQ(core->getObjectPool().hasPendingChanges(*item, 0), 1);
    core->stopBwSession();
}

// A recount sees the rows another connection committed since the session
// last read: outside a numbered transaction the count first ends the
// implicit read transaction (whose snapshot hides them on SQLite), and the
// rows already read go on from where they were.
TEST_P(ContainerTest, ARecountSeesRowsCommittedElsewhere)
{
    struct Case {
        const char* what;
        std::int32_t (NBwCont::*count)(std::int32_t);
    };
    for (const Case& c : {Case{"getSize", &NBwCont::getSize}, Case{"getDbSize", &NBwCont::getDbSize}}) {
        // Takes away row 101 that the previous case added, so that both cases start from 100 rows.
        database->exec("DELETE FROM \"items\" WHERE \"id\" > 100");
        // Without the purge the second case could get the first one's container, with its count
        // and position.
        core->getContainerPool().purge(NBwCPool::All);
        const SPtr<NBwCont> container = select(6);
        SPtr<NBwClass> object;
        // Ten rows read leave a cursor open in the middle of the result, the state the recount
        // must not disturb.
        for (int n = 0; n < 10; ++n) ASSERT_EQ(container->nextObject(object), 0) << c.what;
        const std::int32_t before = ((*container).*c.count)(1);
        EXPECT_EQ(before, 100) << c.what;
        addRows(101, 101);
        // With 0 the number counted before is given again, although row 101 is in the table by
        // now; the recount with 1 finds it.
        EXPECT_EQ(((*container).*c.count)(0), before) << c.what;
        EXPECT_EQ(((*container).*c.count)(1), before + 1) << c.what;
        // Row 11 shows that the open read kept its place: a container started anew would deliver
        // row 1 here.
        ASSERT_EQ(container->nextObject(object), 0) << c.what;
        EXPECT_EQ(idOf(object), 11) << c.what;
    }
}

// Every new image of a container's contents takes the next number of its
// session core's image counter, which business objects share: its making, a
// reset, a refill, and the pool's pass after a transaction for a container
// that follows it.
TEST_P(ContainerTest, NewContentsTakeTheNextImageNumber)
{
    const SPtr<NBwCont> first = select(6);
    const SPtr<NBwCont> second = select(6, 0, upTo(query(), *item, 10));
    EXPECT_EQ(second->getImageNumber(), first->getImageNumber() + 1);
    const std::int32_t made = first->getImageNumber();
    SPtr<NBwClass> object;
    ASSERT_EQ(first->nextObject(object), 0);
    EXPECT_EQ(first->getImageNumber(), made) << "a read";
    // The business object the read made took its number from the same
    // counter.
    EXPECT_GT(object->getImageNumber(), second->getImageNumber()) << "the object read";
    first->resetContents();
    // The object read was the last to take a number, so the reset takes the one right after it. A
    // read alone leaves the container's own number as it was.
    EXPECT_EQ(first->getImageNumber(), object->getImageNumber() + 1) << "resetContents";
    const std::int32_t reset = first->getImageNumber();
    first->refill();
    EXPECT_EQ(first->getImageNumber(), reset + 1) << "refill";
    // Only this container is set to follow transactions. The pass therefore gives it the next
    // number, reset + 2, while the first one keeps reset + 1.
    second->transactionBehavior = NBwCont::VxTransactionVolatile;
    core->getContainerPool().afterTransaction();
    EXPECT_EQ(second->getImageNumber(), reset + 2) << "the pass after a transaction";
    EXPECT_EQ(first->getImageNumber(), reset + 1) << "a container that keeps its contents";
}

TEST_P(ContainerTest, RemoveAtRefusesPositionsOutsideTheContainer)
{
    const SPtr<NBwCont> container = select(6, 0, upTo(query(), *item, 10));
    EXPECT_EQ(container->getSize(0), 10);
    // Ten rows have positions 0 to 9, so 10, the size itself, is the first one outside.
    for (std::int32_t position : {-1, 10, 11}) {
        const std::uint32_t code = container->removeAt(position, 0, 0);
        EXPECT_EQ(code & 0x7FFFFFFFu, static_cast<std::uint32_t>(VxMsgImproperIndex)) << position;
    }
    EXPECT_TRUE(container->getRemoveSet().empty());
    // A last argument of 1 accepts the position but records nothing: the remove set stays empty,
    // unlike after the calls with 0 in the other tests.
    EXPECT_EQ(container->removeAt(9, 0, 1), 0u);
    EXPECT_TRUE(container->getRemoveSet().empty());
}

TEST_P(ContainerTest, CleanInsertsTakesStoredObjectsOutAndCountsThem)
{
    const SPtr<NBwCont> container = select(6, 0, upTo(query(), *item, 10));
    const SPtr<NBwClass> a = newItem(501);
    const SPtr<NBwClass> b = newItem(502);
    container->insertAt(0, a);
    container->insertAt(0, b);
    EXPECT_EQ(container->getDbSize(0), 10);
    a->setPersistent();
    // The result is 0 as long as b is still new, and 1 once b is stored as well. In the end both
    // objects count as rows: 10 + 2 = 12.
    EXPECT_EQ(container->cleanInserts(), 0);
    b->setPersistent();
    EXPECT_EQ(container->cleanInserts(), 1);
    EXPECT_EQ(container->getDbCount(), 12);
}

// --- Position lookup ---------------------------------------------------------------------------

TEST_P(ContainerTest, GetIndexOfFindsInsertsWindowEntriesAndCountsTheRest)
{
    const SPtr<NBwCont> container = select(6);
    const SPtr<NBwClass> a = newItem(501);
    container->insertAt(0, a);
    SPtr<NBwClass> object;
    // One insert in front makes position and row number the same here: row n is at position n.
    ASSERT_EQ(container->getAt(20, object), 0);  // row 20: window 15..20
    std::int32_t index = 0;
    container->getIndexOf(*a, 0, -1, index);
    EXPECT_EQ(index, 0);
    container->getIndexOf(*object, 0, -1, index);
    EXPECT_EQ(index, 20);
    // The third entry of the window 15 to 20 is row 17.
    const SPtr<NBwClass> row17 = container->getWindowObjects()[2];
    container->getIndexOf(*row17, 0, -1, index);
    EXPECT_EQ(index, 17);

    // Outside the window: counted with the condition "before it".
    SPtr<NBwClass> far = newItem(60);
    // Marked stored, this object stands for row 60, which the container has not read.
    far->setPersistent();
    // With 0 the lookup stays within the insert set and the window and gives -1. With 1 the
    // database counts the 59 rows before row 60, and the inserted object makes it 60.
    container->getIndexOf(*far, 0, -1, index);
    EXPECT_EQ(index, -1);
    container->getIndexOf(*far, 1, -1, index);
    EXPECT_EQ(index, 60);
    SPtr<NBwClass> first = newItem(1);
    container->getIndexOf(*first, 1, -1, index);
    EXPECT_EQ(index, 1);

    // An object of another class has no place in the container, even when counting is allowed and
    // its id 3 would match a row.
    SPtr<NBwClass> foreign = newItem(3, 0, "Other");
    container->getIndexOf(*foreign, 1, -1, index);
    EXPECT_EQ(index, -1);

    // From a base position the window is walked forwards.
    container->getIndexOf(*row17, 0, 15, index);
    EXPECT_EQ(index, 17);
}

// The object of a key text is the one whose first ordering attribute holds
// the value: the rows before the value in the order, after the inserted
// objects, give its position. Any other object there is a miss.
TEST_P(ContainerTest, GetItemDeliversTheObjectOfTheValueOnly)
{
    // In descending order 59 rows, 100 down to 42, lie before 41, so the condition for the rows
    // before the value has to turn with the order.
    const auto descending = [this] {
        SPtr<NBaSelInfo> selection = query("Item", false);
        selection->addOrderByText("Item.id DESC");
        return selection;
    };
    // Leaves the ten rows 10, 20 and so on to 100, with gaps between the ids for keys that no row
    // has.
    const auto tens = [this] {
        SPtr<NBaSelInfo> selection = query();
        EXPECT_EQ(selection->addWhereText(*item, "WHERE v = 0"), 0);
        return selection;
    };
    // The selection is given as a function, so that each case builds a new one when its turn
    // comes.
    struct Case {
        const char* what;
        std::function<SPtr<NBaSelInfo>()> selection;
        bool insertFirst;
        bool removeIt;
        const char* key;
        std::int32_t result;
        std::int32_t id;
    };
    // For 41, 40 rows lie before it: position 40, or 41 after an insert. For 101 the 100 rows
    // before it lead past the end. For 15 among the tens one row lies before it, and position 1
    // holds row 20, whose id differs from the key: a miss.
    const Case cases[] = {
        {"ascending", [this] { return query(); }, false, false, "41", 0, 41},
        {"the first row", [this] { return query(); }, false, false, "1", 0, 1},
        {"the last row", [this] { return query(); }, false, false, "100", 0, 100},
        {"descending", descending, false, false, "41", 0, 41},
        {"after an insert", [this] { return query(); }, true, false, "41", 0, 41},
        {"beyond the rows", [this] { return query(); }, false, false, "101", 1, 0},
        {"no integer", [this] { return query(); }, false, false, "41.5", 1, 0},
        {"no number", [this] { return query(); }, false, false, "x", 1, 0},
        {"removed", [this] { return query(); }, false, true, "41", 1, 0},
        {"between rows", tens, false, false, "15", 1, 0},
        {"a row of the selection", tens, false, false, "20", 0, 20},
    };
    for (const Case& c : cases) {
        // Each case has a pooled container of its own.
        core->getContainerPool().purge(NBwCPool::All);
        const SPtr<NBwCont> container = select(6, 0, c.selection());
        if (c.insertFirst) {
            ASSERT_EQ(container->insertAt(0, newItem(500)), 0u);
        }
        if (c.removeIt) {
            SPtr<NBwClass> row;
            // Confirms that position 40 is row 41 before taking it out; otherwise the miss
            // expected below could come from a wrong position.
            ASSERT_EQ(container->getValidAt(40, row), 0);
            ASSERT_EQ(idOf(row), 41);
            ASSERT_EQ(container->removeAt(40, 0, 0), 0u);
        }
        SPtr<NBwClass> object;
        EXPECT_EQ(container->getItem(c.key, object), c.result) << c.what;
        if (c.result == 0) {
            ASSERT_TRUE(object) << c.what;
            EXPECT_EQ(idOf(object), c.id) << c.what;
        } else {
            // A miss leaves the object empty, so a caller cannot take the row found at the
            // computed position for the one it asked for.
            EXPECT_FALSE(object) << c.what;
        }
    }

    // A value with a quote is a literal of the condition.
    SPtr<NBaSelInfo> byName = query("Item", false);
    byName->addOrderByText("Item.name ASC");
    const SPtr<NBwCont> names = select(6, 0, byName);
    SPtr<NBwClass> object;
    EXPECT_EQ(names->getItem("O'Brien", object), 1);
    ASSERT_EQ(names->getItem("n7", object), 0);
    EXPECT_EQ(idOf(object), 7);
    // Without an ordering there is no first ordering attribute to compare the key with, so the
    // lookup throws rather than reporting a miss.
    const SPtr<NBwCont> unordered = select(6, 0, query("Item", false));
    EXPECT_THROW(unordered->getItem("41", object), NBaException);
}

// --- Resets -----------------------------------------------------------------------------------

TEST_P(ContainerTest, AResetKeepsAStableWindowOnly)
{
    struct Case {
        std::int32_t behavior;
        std::int32_t windowAfter;
    };
    for (const Case& c : {Case{NBwCont::VxDatabaseDefault, 0}, Case{NBwCont::VxStableScrollWindow, 6},
                          Case{NBwCont::VxTransactionVolatile, 0}}) {
        // Private containers: the three rounds use the same selection but must not share window or
        // behavior.
        const SPtr<NBwCont> container = select(6, 1);
        container->transactionBehavior = c.behavior;
        SPtr<NBwClass> object;
        // Eight steps fill the window of six and move it to rows 3 to 8, so a window that survives
        // the reset has six entries.
        for (int n = 0; n < 8; ++n) ASSERT_EQ(container->nextObject(object), 0);
        container->resetContents();
        EXPECT_EQ(container->getWindowCount(), c.windowAfter) << c.behavior;
        EXPECT_EQ(container->getNeedsFill(), 1);
        // The number of rows is forgotten too; -1 stands for not known, as 0 would be a valid
        // count.
        EXPECT_EQ(container->getDbCount(), -1);
        std::int32_t last = 0;
        EXPECT_EQ(walk(*container, last), range(1, 100)) << c.behavior;
        // refill empties the window in all three behaviors, the stable one included, which a reset
        // would keep.
        container->refill();
        EXPECT_EQ(container->getWindowCount(), 0);
    }
    EXPECT_EQ(core->usedScrollWindowSize, 0);
}

// A container reopens its cursors rather than making new ones, also after
// resets that closed them.
TEST_P(ContainerTest, ResetsReuseTheCursors)
{
    const SPtr<NBwCont> container = select(6);
    SPtr<NBwClass> object;
    for (int round = 0; round < 4; ++round) {
        // Row 51 leaves the window at 46 to 51, so position 10 lies well before it and a cursor
        // that only goes forward cannot reach it: each round needs a second or a reopened cursor.
        ASSERT_EQ(container->getAt(50, object), 0);
        ASSERT_EQ(container->getAt(10, object), 0);
        container->resetContents();
    }
    EXPECT_LE(container->getCursorCount(), core->nrOfCursorsOnContainer);
    // The last round ended with a reset, so none of the container's cursors counts as open.
    EXPECT_EQ(statistic(VxTotalCursors), 0u);
}

TEST_P(ContainerTest, AContainerWithoutSelectionRefusesToRead)
{
    // Made directly and not by select, which would have given it a selection.
    SPtr<NBwCont> container(new NBwCont(item, 0, "", ""));
    SPtr<NBwClass> object;
    try {
        // Caught by hand rather than with EXPECT_THROW, because the message id inside the
        // exception is checked as well.
        container->nextObject(object);
        ADD_FAILURE() << "no error";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.statusCode & 0x7FFFFFFFu, static_cast<std::uint32_t>(VxMsgBadOperationNoSelection));
    }
    EXPECT_NE(trace().find("Check data (no selection): "), std::string::npos);
}

// --- Taking objects out of the window ------------------------------------------------------------

TEST_P(ContainerTest, DroppingWindowEntriesKeepsTheWindowConsistent)
{
    const SPtr<NBwCont> container = select(6, 1);
    SPtr<NBwClass> object;
    for (int n = 0; n < 10; ++n) ASSERT_EQ(container->nextObject(object), 0);  // window 5..10
    // A copy that keeps the objects alive and their indexes fixed while the container's window
    // changes: index 0 is row 5, index 2 row 7, index 3 row 8.
    std::vector<SPtr<NBwClass>> window = container->getWindowObjects();
    // A last argument of 1 empties the entry but leaves its place, so the count stays 6. With 0,
    // as below, the place goes too.
    container->dropObject(*window[2], 1, 1);  // row 7 keeps its place
    EXPECT_EQ(container->getWindowCount(), 6);
    container->dropObject(*window[0], 1, 0);  // the first: the start moves
    EXPECT_EQ(container->getWindowStart(), 6);
    EXPECT_EQ(container->getWindowEnd(), 10);
    container->dropObject(*window[3], 1, 0);  // row 8: the rows behind close up
    EXPECT_EQ(container->getWindowStart(), 6);
    EXPECT_EQ(container->getWindowEnd(), 9);
    // Of 5 to 10, row 5 and row 8 are gone with their places and row 7 left an empty one, shown as
    // 0. The end moved from 10 to 9 because the entries behind row 8 moved up.
    EXPECT_EQ(ids(container->getWindowObjects()), (std::vector<std::int32_t>{6, 0, 9, 10}));
    // The empty place counts like an object, here and in the window count of 1 below.
    EXPECT_EQ(core->usedScrollWindowSize, 4);
    for (const auto& o : container->getWindowObjects())
        if (o) container->dropObject(*o, 1, 0);
    // Row 7 left the window at the first drop, so this call finds nothing, writes the trace
    // message and changes no count.
    container->dropObject(*window[2], 1, 0);
    EXPECT_EQ(container->getWindowCount(), 1);
    EXPECT_NE(trace().find("Out of sroll window for."), std::string::npos);
    container->releaseWindow();
    EXPECT_EQ(core->usedScrollWindowSize, 0);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

TEST_P(ContainerTest, LastObjectAndRelativeSteps)
{
    const SPtr<NBwCont> container = select(6, 0, upTo(query(), *item, 30));
    SPtr<NBwClass> object;
    ASSERT_EQ(container->lastObject(object), 0);
    EXPECT_EQ(idOf(object), 30);
    ASSERT_EQ(container->prevObject(object), 0);
    EXPECT_EQ(idOf(object), 29);
    // Base and offset add up: 10 + 3 is position 13, row 14, and 10 - 2 is position 8, row 9.
    ASSERT_EQ(container->getAtRelative(10, 3, object), 0);
    EXPECT_EQ(idOf(object), 14);
    ASSERT_EQ(container->getAtRelative(10, -2, object), 0);
    EXPECT_EQ(idOf(object), 9);
    // Position 33 lies past the 30 rows. The failed move does not go back to position 8 but leaves
    // the container on the last row, position 29.
    EXPECT_EQ(container->getAtRelative(28, 5, object), 1);
    EXPECT_EQ(container->getCurrentIndex(), 29);

    // A deleted last row is passed over backwards.
    core->startBwSession(1, 1);
    ASSERT_EQ(container->getValidAt(29, object), 0);
    object->setMaster();
    object->deleteObject();
    // The deleted row 30 keeps position 29, so lastObject steps back from there to row 29.
    ASSERT_EQ(container->lastObject(object), 0);
    EXPECT_EQ(idOf(object), 29);
}

// Removed rows keep their places: the last object is the last row's even
// when rows before it were removed, and an empty container has none.
TEST_P(ContainerTest, TheLastObjectIsTheLastRowWhateverWasRemovedBeforeIt)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> removed;
        std::int32_t result;
        std::int32_t id;
    };
    // Positions, not ids: {1} takes out row 2, and the last object is still row 30 at position 29.
    // Reckoned from the size, 29 after that removal, the last position would be 28 and give row 29
    // instead.
    for (const Case& c : {Case{"nothing removed", {}, 0, 30}, Case{"an earlier row removed", {1}, 0, 30},
                          Case{"the last row removed", {29}, 0, 29}, Case{"two removed", {0, 29}, 0, 29}}) {
        // The four cases have equal selections, so without the purge the removals of one would
        // still hold in the next.
        core->getContainerPool().purge(NBwCPool::All);
        const SPtr<NBwCont> container = select(6, 0, upTo(query(), *item, 30));
        for (std::int32_t position : c.removed) ASSERT_EQ(container->removeAt(position, 0, 0), 0u) << c.what;
        SPtr<NBwClass> object;
        ASSERT_EQ(container->lastObject(object), c.result) << c.what;
        EXPECT_EQ(idOf(object), c.id) << c.what;
    }
    const SPtr<NBwCont> empty = select(6, 0, upTo(query(), *item, 0));
    SPtr<NBwClass> object;
    EXPECT_EQ(empty->lastObject(object), 1);
    EXPECT_FALSE(object);
}

TEST_P(ContainerTest, ExpandReadsEveryRowIntoALargeEnoughWindow)
{
    const SPtr<NBwCont> container = select(-1, 0, upTo(query(), *item, 25));
    container->expand();
    EXPECT_EQ(ids(container->getWindowObjects()), range(1, 25));
    EXPECT_EQ(container->getCursorCount(), 0);
    // The bound of 26 makes this another container than the first. Its window of 6 cannot hold the
    // 26 rows, so expand leaves it empty instead of reading rows that would be pushed out again.
    const SPtr<NBwCont> small = select(6, 0, upTo(query(), *item, 26));
    small->expand();
    EXPECT_EQ(small->getWindowCount(), 0);
}

TEST_P(ContainerTest, PoolChangesUnderAMasterMoveObjectsInAndOut)
{
    SPtr<NBaSelInfo> selection = query();
    // v is the last digit of the id, so rows 6 to 9 drop out and row 10, with v 0, stays.
    ASSERT_EQ(selection->addWhereText(*item, "WHERE id <= 10 AND v <= 5"), 0);
    const SPtr<NBwCont> container = select(-1, 0, selection);
    std::int32_t last = 0;
    ASSERT_EQ(walk(*container, last), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 10}));
    core->startBwSession(1, 1);
    const SPtr<NBwClass> leaving = container->getWindowObjects()[2];  // row 3 no longer fits
    leaving->setMaster();
    // Attribute 1 is v: with 7 the object no longer meets v <= 5, though its row in the table is
    // unchanged.
    ASSERT_EQ(leaving->setAttribute(1, "7"), 0);
    SPtr<NBwClass> fresh = newItem(0, 0, "Item", false);
    NBwClass::insertInPool(*core, fresh, nullptr);
    // The changes take effect on the container with this call: row 3 goes to the remove set, and
    // the new object, whose id 0 and v 0 meet the condition, to the insert set.
    container->reflectPoolChanges();
    EXPECT_EQ(ids(container->getRemoveSet()), (std::vector<std::int32_t>{3}));
    EXPECT_EQ(ids(container->getInsertSet()), (std::vector<std::int32_t>{0}));
    // The inserted object comes first and row 3 is passed over.
    EXPECT_EQ(walk(*container, last), (std::vector<std::int32_t>{0, 1, 2, 4, 5, 10}));

    // It fits again: back out of the remove set.
    ASSERT_EQ(leaving->setAttribute(1, "3"), 0);
    container->reflectPoolChanges();
    EXPECT_TRUE(container->getRemoveSet().empty());

    // Container-wide: the inserted object leaves pool and master.
    container->dropInsertedObjects(1);
    EXPECT_EQ(fresh->isPooled(), 0);
    EXPECT_EQ(fresh->getMaster(), -1);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// A driver that closes cursors at a commit: the next access resets the
// containers, a stable window survives the reset.
TEST_P(ContainerTest, AfterACommitThatClosesCursorsTheNextAccessResets)
{
    // The descriptor belongs to the first core's pool and is released before that core goes, in
    // the same order as in TearDown.
    item = nullptr;
    core.reset();
    // The answer is set before the new core connects, so the connection made below takes it as the
    // driver's own.
    calls.answerInfo(SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CB_CLOSE, 2);
    core = std::make_unique<NBaSession>();
    currentSession = core.get();
    core->setLanguages({frameworkSeedLanguage});
    core->setOdbcCalls(calls);
    core->connect("000", "", "", "", "", "", database->getConnectString());
    item = core->getPool().getClassDescriptor("Item");
    ASSERT_EQ(core->getDbConnection()->getCursorCommitBehavior(), SQL_CB_CLOSE);

    // The different bounds, 50 and 60, keep the two shared containers apart, so that the stable
    // behavior set on one does not reach the other.
    const SPtr<NBwCont> plain = select(6, 0, upTo(query(), *item, 50));
    const SPtr<NBwCont> stable = select(6, 0, upTo(query(), *item, 60));
    stable->transactionBehavior = NBwCont::VxStableScrollWindow;
    SPtr<NBwClass> object;
    for (int n = 0; n < 8; ++n) {
        ASSERT_EQ(plain->nextObject(object), 0);
        ASSERT_EQ(stable->nextObject(object), 0);
    }
    ASSERT_EQ(core->getDbConnection()->startTrans(), 1);
    ASSERT_EQ(core->getDbConnection()->commitTrans(), 1);
    // The commit itself leaves the containers alone; these getSize calls are the next access and
    // carry out the reset, so the windows are checked after them.
    EXPECT_EQ(plain->getSize(0), 50);
    EXPECT_EQ(stable->getSize(0), 60);
    EXPECT_EQ(plain->getWindowCount(), 0);
    EXPECT_EQ(ids(stable->getWindowObjects()), range(3, 8));
    // getSize counts without reading rows, so the container still waits to be filled although its
    // window kept rows 3 to 8.
    EXPECT_EQ(stable->getNeedsFill(), 1);
    EXPECT_NE(trace().find("NBwCont::checkData(): commit/rollback equals close.."), std::string::npos);
    // The reset also gave up the position: the next step delivers row 1, not row 9.
    ASSERT_EQ(plain->nextObject(object), 0);
    EXPECT_EQ(idOf(object), 1);
}

TEST_P(ContainerTest, AFixedWindowCountsApart)
{
    {
        // The inner block ends the container's life while its window is fixed, so that the checks
        // behind it see what the container gives back.
        const SPtr<NBwCont> container = select(6, 1);
        SPtr<NBwClass> object;
        for (int n = 0; n < 4; ++n) ASSERT_EQ(container->nextObject(object), 0);
        EXPECT_EQ(core->usedScrollWindowSize, 4);
        // Fixing moves the four objects from the core's window counter to a statistic of their
        // own, and releasing moves them back; they are never in both.
        container->setFixedScrollWindow(1);
        EXPECT_EQ(core->usedScrollWindowSize, 0);
        EXPECT_EQ(statistic(VxTotalFixedScrollObjects), 4u);
        container->setFixedScrollWindow(0);
        EXPECT_EQ(core->usedScrollWindowSize, 4);
        EXPECT_EQ(statistic(VxTotalFixedScrollObjects), 0u);
        container->setFixedScrollWindow(1);
    }
    // The container went while fixed, so its four objects have to leave the fixed statistic. Taken
    // from the window counter instead, they would upset both numbers.
    EXPECT_EQ(core->usedScrollWindowSize, 0);
    EXPECT_EQ(statistic(VxTotalFixedScrollObjects), 0u);
}

}  // namespace
}  // namespace objtest
