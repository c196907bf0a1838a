/*
 * Runs a pool of query containers through its whole life against SQLite and PostgreSQL: sharing by
 * key, purging, releasing scroll windows, and following transactions, drops, inserts, confirms and
 * cancels. A typical test builds a selection from a WHERE text, turns it into a container with
 * select, pulls rows to fill the window, and then checks the container count, statistics, window
 * contents or trace text. The clock, the old-purge counter and the count of used window objects
 * are shared by the steps of a test, so those steps depend on their order.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "container_support.h"
#include "objects/confirm.h"

namespace objtest {
namespace {

class ContainerPoolTest : public ContainerTest {
protected:
    NBwCPool& pool() { return core->getContainerPool(); }
    // A rejected text is reported without ending the test, and the selection is still returned.
    // Pass ordered as false when the caller adds its own ORDER BY.
    SPtr<NBaSelInfo> where(const std::string& text, bool ordered = true)
    {
        SPtr<NBaSelInfo> selection = query("Item", ordered);
        EXPECT_EQ(selection->addWhereText(*item, text), 0) << text;
        return selection;
    }
    // A hit on the key is not enough. The pointers must match too, so another container stored
    // under the same key counts as not pooled.
    bool pooled(const SPtr<NBwCont>& container)
    {
        SPtr<NBwCont> found;
        return pool().findById(container->getPoolKey(), found) == 1 && found.get() == container.get();
    }
    // Reads n rows of the container.
    static void read(NBwCont& container, int n)
    {
        SPtr<NBwClass> object;
        // ASSERT_EQ needs a function returning void, and a failure leaves only this helper, so the
        // calling test carries on. Repeated calls continue from the current row: reading 199 and
        // then 1 reaches row 200.
        for (int k = 0; k < n; ++k) ASSERT_EQ(container.nextObject(object), 0) << k;
    }
};

// Every TEST_P below runs once per listed database, and the lambda makes the database name part of
// the test name.
INSTANTIATE_TEST_SUITE_P(Databases, ContainerPoolTest,
                         ::testing::Values(odbctest::TestDatabase::SQLite, odbctest::TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(ContainerPoolTest, SelectionsOfOneQueryShareAContainer)
{
    const SPtr<NBwCont> first = select(6, 0, where("WHERE id <= 50"));
    // The baseline is taken after the first select, so exactly one hit must come from the second.
    const std::uint32_t hits = statistic(VxTotalContainerPoolHits);
    const SPtr<NBwCont> same = select(6, 0, where("WHERE id <= 50"));
    EXPECT_EQ(same.get(), first.get());
    EXPECT_EQ(statistic(VxTotalContainerPoolHits), hits + 1);
    EXPECT_EQ(pool().getContainerCount(), 1);

    // Each of the next three selections differs from the first in one respect: distinct mode, sort
    // order or subsidiary. Each therefore gets its own entry, giving 1 + 3 = 4 containers and no
    // further hit.
    SPtr<NBaSelInfo> sliced = query();
    ASSERT_EQ(sliced->addWhereText(*item, "SLICED WHERE id <= 50"), 0);
    ASSERT_EQ(sliced->getDistinctMode(), NBaSelInfo::distinctSliced);
    SPtr<NBaSelInfo> byValue = where("WHERE id <= 50", false);
    byValue->addOrderByText("Item.v ASC");
    SPtr<NBwCont> otherSubsidiary;
    NBwCont::select(where("WHERE id <= 50"), otherSubsidiary, 0, "", "S1", 0, 6);
    for (const SPtr<NBwCont>& other : {select(6, 0, sliced), select(6, 0, byValue), otherSubsidiary}) {
        EXPECT_NE(other.get(), first.get());
        EXPECT_TRUE(pooled(other));
    }
    EXPECT_EQ(pool().getContainerCount(), 4);
    EXPECT_EQ(statistic(VxTotalContainerPoolHits), hits + 1);

    // With 1 as the second argument the equal pooled container is not reused, and the new one is
    // not added to the pool, so the count stays at 4.
    const SPtr<NBwCont> own = select(6, 1, where("WHERE id <= 50"));
    EXPECT_NE(own.get(), first.get());
    EXPECT_EQ(pool().getContainerCount(), 4);
    EXPECT_EQ(own->getSkipping(), 0);
    EXPECT_EQ(first->getSkipping(), 1);
}

TEST_P(ContainerPoolTest, TheKeyOfAQuery)
{
    const SPtr<NBaSelInfo> selection = where("WHERE id <= 50");
    SPtr<NBwCont> container;
    NBwCont::select(selection, container, 0, "", "S1", 0, 6);
    std::string whereText;
    selection->writeWhere(whereText, 0, 0);
    std::string orderText;
    selection->writeOrderBy(orderText, 0, 0);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The leading blank is part of the key.
    ASSERT_EQ(whereText.rfind(" WHERE ", 0), 0u);
    EXPECT_NE(orderText.find("ASC"), std::string::npos);
    // The std::string around the first literal matters: adding a char to a plain literal would
    // move a pointer instead of appending. The order is class name, WHERE text, ORDER BY text and
    // subsidiary, with a control character closing each part and a second one after the class
    // name.
    const std::string expected = std::string("Item") + '\x01' + '\x02' + whereText + '\x01' + orderText + '\x01' +
                                 "S1" + '\x01';
    EXPECT_EQ(container->getPoolKey(), expected);
    SPtr<NBwCont> found;
    EXPECT_EQ(core->getContainerById(expected, found), 1);
    EXPECT_EQ(found.get(), container.get());
    // The lookup needs the exact key; one extra character at the end is a miss.
    EXPECT_EQ(core->getContainerById(expected + "x", found), 0);

    SPtr<NBwCont> numbered;
    NBwCont::createUnique(selection, numbered, 0, "", "S1");
    ASSERT_GT(numbered->getContainerNumber(), 0);
    // The shared key already ends in a separator, so two stand before the number: number 7 would
    // give S1, \x01, \x01, 7. The number keeps the key apart from that of the shared container for
    // the same selection.
    EXPECT_EQ(numbered->getPoolKey(), expected + '\x01' + std::to_string(numbered->getContainerNumber()));
    EXPECT_TRUE(pooled(numbered));
    EXPECT_EQ(numbered->getNeedsFill(), 0);
    EXPECT_EQ(statistic(VxTotalScratchContainers), 1u);

    const std::int32_t before = pool().getContainerCount();
    // This extra reference makes the first removal below do nothing. The reference in numbered
    // itself does not block removal, as the second attempt shows once holder is cleared.
    SPtr<NBwCont> holder = numbered;
    pool().removeContainer(*numbered, 0);  // somebody else holds it
    EXPECT_EQ(pool().getContainerCount(), before);
    holder = nullptr;
    pool().removeContainer(*numbered, 0);
    EXPECT_EQ(pool().getContainerCount(), before - 1);
    EXPECT_FALSE(pooled(numbered));
    pool().removeContainer(*container, 1);
    EXPECT_EQ(pool().getContainerCount(), before - 2);
}

TEST_P(ContainerPoolTest, PurgesByStrategy)
{
    const SPtr<NBwCont> wrapped = select(6, 0, where("WHERE id <= 10"));
    wrapped->takeExternalRef();
    // The results of this select and the next are discarded at once, so neither container has an
    // SPtr here or an external reference.
    select(6, 0, where("WHERE id <= 20"));
    select(6, 0, where("WHERE id <= 30"));
    EXPECT_EQ(pool().getContainerCount(), 3);
    // The result tells whether anything went, not how many: two containers leave (3 to 1) and it
    // is still 1.
    EXPECT_EQ(pool().purge(NBwCPool::NonUsed), 1);
    EXPECT_EQ(pool().getContainerCount(), 1);
    EXPECT_TRUE(pooled(wrapped));
    EXPECT_EQ(pool().purge(NBwCPool::NonUsed), 0);
    // This strategy takes even an externally referenced container. The local SPtr keeps the object
    // alive, so its external reference can still be dropped afterwards.
    EXPECT_EQ(pool().purge(NBwCPool::All), 1);
    EXPECT_EQ(pool().getContainerCount(), 0);
    wrapped->dropExternalRef();
}

TEST_P(ContainerPoolTest, AnOldPurgeRunsEveryHighWaterMarkthCallAndTakesOldContainers)
{
    // Pairs a pool size with the age limit in seconds expected for it: the fuller pool gets the
    // shorter limit.
    struct Case {
        int containers;
        int seconds;
    };
    for (const Case& c : {Case{70, 1}, Case{10, 170}}) {
        // Without this the second round would find its ten queries among the 70 already pooled,
        // and the count would stay at 70.
        pool().purge(NBwCPool::All);
        for (int k = 1; k <= c.containers; ++k) select(6, 0, where("WHERE id <= " + std::to_string(k)));
        ASSERT_EQ(pool().getContainerCount(), c.containers);
        // The first call raises the counter to 19, below the mark of 20, and is skipped; the
        // second reaches 20 and runs.
        NBwCPool::setOldPurgeCount(18);
        EXPECT_EQ(pool().purge(NBwCPool::Old), 0);
        EXPECT_NE(trace().find("NBwCPool::purge(): Skipping purge. Calls = 19. HighWaterMark = 20"), std::string::npos);
        // Searching from here on keeps trace lines of earlier purges from satisfying the checks.
        const std::size_t mark = trace().size();
        EXPECT_EQ(pool().purge(NBwCPool::Old), 0);  // call 20 runs; every container was used now
        const std::string line = "NBwCPool::purge(): compareDate = " + std::to_string(startTime - c.seconds) +
                                 ". Seconds = " + std::to_string(c.seconds);
        EXPECT_NE(trace().find(line, mark), std::string::npos) << line;
        EXPECT_NE(trace().find("NBwCPool::purge(): purgeStrategy = Old", mark), std::string::npos);
        EXPECT_EQ(pool().getContainerCount(), c.containers);
    }
    // 171 seconds later the ten containers are old.
    NComClass::setClock(startTime + 171);
    // This reuses the third of the ten containers and so marks it as used now. The other nine were
    // last used at startTime, while the limit is startTime + 171 - 170 = startTime + 1, so they
    // are too old.
    const SPtr<NBwCont> wrapped = select(6, 0, where("WHERE id <= 3"));
    wrapped->takeExternalRef();
    NBwCPool::setOldPurgeCount(19);
    EXPECT_EQ(pool().purge(NBwCPool::Old), 1);
    EXPECT_EQ(pool().getContainerCount(), 1);
    EXPECT_TRUE(pooled(wrapped));
    wrapped->dropExternalRef();
}

TEST_P(ContainerPoolTest, AtTheWindowLimitTheOldestUnwrappedWindowGoes)
{
    addRows(101, 200);
    core->refresh();  // SQLite: the connection's read transaction ends
    // The earlier clock makes the fixed container the oldest of the three, so its survival below
    // cannot be put down to recent use.
    NComClass::setClock(startTime - 10);
    const SPtr<NBwCont> fixed = select(-1, 0, where("WHERE id <= 150"));
    read(*fixed, 50);
    fixed->setFixedScrollWindow(1);
    // Fixing the window moves its 50 objects out of the used size and into a statistic of their
    // own, so they do not count towards the limit.
    EXPECT_EQ(core->usedScrollWindowSize, 0);
    EXPECT_EQ(statistic(VxTotalFixedScrollObjects), 50u);

    NComClass::setClock(startTime);
    const SPtr<NBwCont> wrapped = select(-1, 0, where("WHERE id <= 200"));
    wrapped->takeExternalRef();
    read(*wrapped, 200);
    EXPECT_EQ(core->usedScrollWindowSize, 200);
    // This selects the same rows as id <= 200, but the different text gives a different key and so
    // a second container with its own window.
    const SPtr<NBwCont> unwrapped = select(-1, 0, where("WHERE id < 201"));
    read(*unwrapped, 199);
    EXPECT_EQ(core->usedScrollWindowSize, 399);
    EXPECT_EQ(trace().find("non referenced objects."), std::string::npos);
    // The used size would go from 399 to 400, which triggers the release. The unwrapped window is
    // cleared even though it is the one being read, leaving the 200 objects of the wrapped one.
    read(*unwrapped, 1);
    EXPECT_NE(trace().find("Clearing 200 non referenced objects."), std::string::npos);
    EXPECT_EQ(unwrapped->getWindowCount(), 0);
    EXPECT_EQ(wrapped->getWindowCount(), 200);
    EXPECT_EQ(fixed->getWindowCount(), 50);
    EXPECT_EQ(core->usedScrollWindowSize, 200);

    // Without an unwrapped window the wrapped one goes; the fixed never.
    pool().releaseWindows();
    EXPECT_NE(trace().find("Clearing 200 REFERENCED objects."), std::string::npos);
    EXPECT_EQ(wrapped->getWindowCount(), 0);
    pool().releaseWindows();
    EXPECT_EQ(fixed->getWindowCount(), 50);
    EXPECT_EQ(core->usedScrollWindowSize, 0);
    wrapped->dropExternalRef();
}

TEST_P(ContainerPoolTest, AfterATransactionModifiedContainersCleanUpAndVolatileOnesReset)
{
    const SPtr<NBwCont> stable = select(6, 0, where("WHERE id <= 10"));
    stable->transactionBehavior = NBwCont::VxStableScrollWindow;
    const SPtr<NBwCont> volatileOne = select(6, 0, where("WHERE id <= 20"));
    volatileOne->transactionBehavior = NBwCont::VxTransactionVolatile;
    read(*stable, 8);
    read(*volatileOne, 8);
    const SPtr<NBwClass> stored = newItem(300);
    stable->insertAt(0, stored);
    ASSERT_EQ(stable->removeAt(3, 0, 0), 0u);
    EXPECT_EQ(stable->isModified(), 1);
    stored->setPersistent();

    pool().afterTransaction();
    EXPECT_TRUE(stable->getInsertSet().empty());
    EXPECT_TRUE(stable->getRemoveSet().empty());
    EXPECT_EQ(stable->isModified(), 0);
    // The clean-up empties both change sets but keeps the window usable without a refill. The
    // volatile container, which had no changes, loses its window and must read again.
    EXPECT_EQ(stable->getWindowCount(), 6);
    EXPECT_EQ(stable->getNeedsFill(), 0);
    EXPECT_EQ(volatileOne->getWindowCount(), 0);
    EXPECT_EQ(volatileOne->getNeedsFill(), 1);

    // Unlike the step after a transaction, this ignores the behaviour setting, so the stable
    // container loses its window too.
    pool().resetAll();
    EXPECT_EQ(stable->getWindowCount(), 0);
    EXPECT_EQ(stable->getNeedsFill(), 1);
}

TEST_P(ContainerPoolTest, RefreshForObjectKeepsAContainerOfExactlyThatObject)
{
    const SPtr<NBwCont> single = select(6, 0, where("WHERE id = 5"));
    const SPtr<NBwCont> many = select(6, 0, where("WHERE id <= 10"));
    SPtr<NBwClass> five;
    // Loading the row first matters: the refresh is skipped because the window holds this one
    // object and nothing else.
    ASSERT_EQ(single->firstObject(five), 0);
    read(*many, 3);
    EXPECT_EQ(pool().refreshForObject(item->getClassId(), *five), 1);
    EXPECT_EQ(single->getNeedsFill(), 0);
    // This container is marked for a refill although it has read only rows 1 to 3 and not object
    // 5.
    EXPECT_EQ(many->getNeedsFill(), 1);
    EXPECT_NE(trace().find("Refresh skipped due to size/contents ..."), std::string::npos);
}

TEST_P(ContainerPoolTest, DroppingAnObjectSearchesOnlyStableWindows)
{
    const SPtr<NBwCont> stable = select(6, 0, where("WHERE id <= 10"));
    stable->transactionBehavior = NBwCont::VxStableScrollWindow;
    const SPtr<NBwCont> plain = select(6, 0, where("WHERE id <= 20"));
    read(*stable, 3);
    read(*plain, 3);
    const SPtr<NBwClass> two = stable->getWindowObjects()[1];
    ASSERT_EQ(plain->getWindowObjects()[1].get(), two.get());  // one pooled object
    // With 0 as the last argument only the stable window is searched, and the object's slot is
    // closed up: 1, 2, 3 becomes 1, 3.
    pool().dropObject(*two, 1, 0);
    EXPECT_EQ(ids(stable->getWindowObjects()), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(ids(plain->getWindowObjects()), range(1, 3));
    // With 1 the other windows are searched as well, but there the slot is emptied and kept, so
    // object 3 stays at index 2.
    pool().dropObject(*two, 1, 1);
    EXPECT_EQ(ids(plain->getWindowObjects()), (std::vector<std::int32_t>{1, 0, 3}));
}

TEST_P(ContainerPoolTest, AContainerThatReflectsInsertsTakesNewObjectsThatFit)
{
    const SPtr<NBwCont> container = select(6, 0, where("WHERE id <= 1000"));
    const SPtr<NBwCont> other = select(6, 0, where("WHERE id <= 20"));
    core->startBwSession(1, 1);
    SPtr<NBwClass> early = newItem(900, 0, "Item", false);
    NBwClass::insertInPool(*core, early, nullptr);
    // Switching this on also collects fitting objects that are already in the pool, which is why
    // 900 appears although it was inserted earlier.
    container->setReflectInserts(1);
    EXPECT_EQ(ids(container->getInsertSet()), (std::vector<std::int32_t>{900}));
    SPtr<NBwClass> late = newItem(901, 0, "Item", false);
    NBwClass::insertInPool(*core, late, nullptr);
    SPtr<NBwClass> outside = newItem(5000, 0, "Item", false);
    NBwClass::insertInPool(*core, outside, nullptr);
    // Later inserts go in front, so 901 precedes 900. Object 5000 fails id <= 1000 and is left
    // out.
    EXPECT_EQ(ids(container->getInsertSet()), (std::vector<std::int32_t>{901, 900}));
    EXPECT_TRUE(other->getInsertSet().empty());
    SPtr<NBwClass> object;
    // Positions count the insert set first, so 0 is the newest insert and the database rows follow
    // after 900.
    ASSERT_EQ(container->getAt(0, object), 0);
    EXPECT_EQ(object.get(), late.get());
    std::int32_t last = 0;
    std::vector<std::int32_t> expected{901, 900};
    for (int id : range(1, 100)) expected.push_back(id);
    EXPECT_EQ(walk(*container, last), expected);

    // The confirm stores the objects of the master: the container is reset
    // and reads them once, among its rows.
    ASSERT_EQ(confirm(*core, core->getMasterId()), 0u);
    EXPECT_TRUE(container->getInsertSet().empty());
    EXPECT_EQ(container->getNeedsFill(), 1);
    expected = range(1, 100);
    expected.push_back(900);
    expected.push_back(901);
    EXPECT_EQ(walk(*container, last), expected);
}

TEST_P(ContainerPoolTest, AConfirmAndACancelBringTheContainersInLine)
{
    const SPtr<NBwCont> stable = select(6, 0, where("WHERE id <= 10"));
    stable->transactionBehavior = NBwCont::VxStableScrollWindow;
    const SPtr<NBwCont> volatileOne = select(6, 0, where("WHERE id <= 20"));
    volatileOne->transactionBehavior = NBwCont::VxTransactionVolatile;
    read(*stable, 3);
    read(*volatileOne, 3);
    core->startBwSession(1, 1);

    // A deleted object leaves the window of the stable container.
    const SPtr<NBwClass> two = stable->getWindowObjects()[1];
    // The confirm below is given the master's id, so the object must become master first for its
    // deletion to be covered.
    two->setMaster();
    two->deleteObject();
    ASSERT_EQ(confirm(*core, core->getMasterId()), 0u);
    for (const SPtr<NBwClass>& object : stable->getWindowObjects()) EXPECT_NE(object.get(), two.get());
    EXPECT_EQ(stable->getNeedsFill(), 0);
    EXPECT_EQ(volatileOne->getNeedsFill(), 1);
    EXPECT_EQ(volatileOne->getWindowCount(), 0);

    // A cancelled new object leaves the containers that reflected it.
    read(*volatileOne, 3);
    stable->setReflectInserts(1);
    // Id 2 is free again after the confirmed delete and fits id <= 10, so the reflecting container
    // takes the new object.
    SPtr<NBwClass> added = newItem(2, 0, "Item", false);
    NBwClass::insertInPool(*core, added, nullptr);
    EXPECT_EQ(ids(stable->getInsertSet()), (std::vector<std::int32_t>{2}));
    ASSERT_EQ(cancel(*core, core->getMasterId()), 0u);
    EXPECT_TRUE(stable->getInsertSet().empty());
    // Reading three rows before the insert refilled this container, so the flag here comes from
    // the cancel and not from the earlier confirm.
    EXPECT_EQ(volatileOne->getNeedsFill(), 1);
    std::int32_t last = 0;
    // Id 2 is missing for two reasons: its row was deleted by the confirm, and the new object with
    // that id was cancelled.
    EXPECT_EQ(walk(*stable, last), (std::vector<std::int32_t>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_P(ContainerPoolTest, TheIteratorWalksEveryContainer)
{
    std::vector<NBwCont*> made;
    // Raw pointers are enough here because the pool keeps the containers alive after the temporary
    // SPtr is gone.
    for (int k = 1; k <= 3; ++k) made.push_back(select(6, 0, where("WHERE id <= " + std::to_string(k))).get());
    made.push_back(select(6, 0, query("Chunked")).get());
    NBwCPoolIterator walkAll(pool());
    walkAll.first();
    std::vector<NBwCont*> seen;
    for (SPtr<NBwCont> c = walkAll.next(); c; c = walkAll.next()) seen.push_back(c.get());
    // Sorting both lists by address leaves the visiting order open, while the comparison still
    // catches a container that is skipped or visited twice.
    std::sort(made.begin(), made.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, made);
}

}  // namespace
}  // namespace objtest
