/*
 * Drives NBwCursor directly and through containers, on SQLite and PostgreSQL, and checks the rows
 * delivered, the statuses queued, the statistics and the trace lines. Database errors are injected
 * through the fixture's ODBC double, armed with calls.fail just before the step meant to hit them.
 * The status queue and the trace outlive a single step, so later checks depend on what earlier
 * steps left there. The same holds for positions and pooled objects, which makes the order of
 * steps within a test significant.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "container_support.h"
#include "foundation/message_ids.h"

namespace objtest {
namespace {

class CursorTest : public ContainerTest {
protected:
    // Whether a status of the id was queued since the last newCall().
    bool queued(std::uint32_t id) const
    {
        const NBaStatusPtrList& list = core->statusQueue().getStatuses();
        for (auto pos = list.getHeadPosition(); pos != nullptr;) {
            const SPtr<NBaStatus>& status = list.getNext(pos);
            // The top bit of a code is masked off before comparing, so 0x80000005 matches the id
            // 5.
            if (status->getCallNumber() == core->statusQueue().getCallNumber() &&
                (status->getCode() & 0x7FFFFFFFu) == id)
                return true;
        }
        return false;
    }
    // Statuses queued under an earlier call number no longer match in queued() after this.
    void newCall() { core->statusQueue().incrementCallNumber(); }
};

INSTANTIATE_TEST_SUITE_P(Databases, CursorTest,
                         ::testing::Values(odbctest::TestDatabase::SQLite, odbctest::TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(CursorTest, ACursorCountsWhatItReadsAndServesOnlyRowsAhead)
{
    const SPtr<NBaSelInfo> selection = query();
    NBwCursor cursor(0, item, selection, 32, 0, 0, "", "");
    EXPECT_EQ(cursor.open(), 1);
    EXPECT_EQ(cursor.getState(), NBwCursor::stateOpen);
    EXPECT_EQ(statistic(VxTotalCursors), 1u);
    EXPECT_EQ(cursor.open(), 0);  // open already: nothing done
    SPtr<NBwClass> object;
    for (int n = 1; n <= 5; ++n) {
        // With 0 as second argument the object stays out of the pool; the later fetch with 1
        // enters it.
        ASSERT_EQ(cursor.fetch(object, 0), 1);
        EXPECT_EQ(idOf(object), n);
        EXPECT_EQ(object->isPersistent(), 1);
        EXPECT_EQ(object->isPooled(), 0);
    }
    EXPECT_EQ(cursor.getPosition(), 5u);
    // At position 5 the target 9 is 4 rows ahead. Targets at or behind the position give 0, as
    // does another first argument, even with 9 ahead.
    EXPECT_EQ(cursor.distanceTo(0, 9), 4u);
    EXPECT_EQ(cursor.distanceTo(0, 5), 0u);
    EXPECT_EQ(cursor.distanceTo(0, 3), 0u);
    EXPECT_EQ(cursor.distanceTo(1, 9), 0u);
    EXPECT_TRUE(cursor.canServe(0, selection.get()));
    EXPECT_FALSE(cursor.canServe(1, selection.get()));
    // Another selection from the same query() call is refused: an equal request is not enough.
    EXPECT_FALSE(cursor.canServe(0, query().get()));

    EXPECT_EQ(cursor.skip(90), 1);
    EXPECT_EQ(cursor.getPosition(), 95u);
    EXPECT_EQ(statistic(VxTotalObjectSkips), 90u);
    // Only 5 of the 10 rows remain after 95, so the skip stops at 100, returns 2 and ends the
    // cursor, which also leaves the count of open cursors.
    EXPECT_EQ(cursor.skip(10), 2);
    EXPECT_EQ(cursor.getPosition(), 100u);
    EXPECT_EQ(cursor.getState(), NBwCursor::stateAtEnd);
    EXPECT_EQ(statistic(VxTotalCursors), 0u);

    // At the end the list is only opened again.
    EXPECT_EQ(cursor.open(), 1);
    EXPECT_EQ(cursor.getPosition(), 0u);
    ASSERT_EQ(cursor.fetch(object, 1), 1);
    EXPECT_EQ(object->isPooled(), 1);
    EXPECT_NE(trace().find("Creating of a cursor."), std::string::npos);
}

TEST_P(CursorTest, DatabaseFailuresQueueTheirStatus)
{
    struct Case {
        const char* call;
        std::uint32_t status;
        std::int32_t state;
        bool created;
    };
    // A failed prepare leaves the cursor closed, while a failed execute leaves it failed but still
    // created. The fetch error also marks it failed, yet no longer created.
    for (const Case& c : {Case{"prepare", VxMsgCreateCursorFailed, NBwCursor::stateClosed, false},
                          Case{"execute", VxMsgOpenCursorFailed, NBwCursor::stateFailed, true},
                          Case{"extendedFetch", VxMsgDatabaseError, NBwCursor::stateFailed, false}}) {
        NBwCursor cursor(0, item, query(), 32, 0, 0, "", "");
        calls.fail(c.call, 1, 1, {{"S1000", 0, "injected failure"}});
        std::int32_t result = cursor.open();
        // Here open() succeeds and the error appears only with the first fetch, whose result is
        // the one to check.
        if (std::string(c.call) == "extendedFetch") {
            ASSERT_EQ(result, 1);
            SPtr<NBwClass> object;
            result = cursor.fetch(object, 1);
        }
        EXPECT_EQ(result, 0) << c.call;
        EXPECT_TRUE(queued(c.status)) << c.call;
        EXPECT_EQ(cursor.getState(), c.state) << c.call;
        EXPECT_EQ(cursor.isCreated(), c.created) << c.call;
        EXPECT_EQ(statistic(VxTotalCursors), 0u) << c.call;
        newCall();
    }
}

TEST_P(CursorTest, AFailedCreateTriesAgainOnlyAfterAPurgeFreedAContainer)
{
    // Nothing to purge: one try.
    const SPtr<NBwCont> own = select(6, 1);
    // Taken before the failure is armed, so the difference counts only the tries made by
    // nextObject.
    const int prepares = calls.count("prepare");
    calls.fail("prepare", 1, 1, {{"S1000", 0, "injected failure"}});
    SPtr<NBwClass> object;
    EXPECT_EQ(own->nextObject(object), 2);
    EXPECT_EQ(calls.count("prepare") - prepares, 1);
    EXPECT_TRUE(queued(VxMsgCreateCursorFailed));
    EXPECT_EQ(trace().find("Success after contPool cleanup."), std::string::npos);

    // An unused pooled container is purged and the second try succeeds.
    select(6, 0, query("Item", false));
    EXPECT_EQ(core->getContainerPool().getContainerCount(), 1);
    // Without a new call number the status queued by the first part would still be found by the
    // last check.
    newCall();
    // One failure is armed, so the first prepare fails and the one after the purge goes through.
    calls.fail("prepare", 1, 1, {{"S1000", 0, "injected failure"}});
    const SPtr<NBwCont> second = select(6, 1, query("Chunked"));
    ASSERT_EQ(second->nextObject(object), 0);
    EXPECT_EQ(idOf(object), 1);
    EXPECT_EQ(core->getContainerPool().getContainerCount(), 0);
    EXPECT_NE(trace().find("Success after contPool cleanup."), std::string::npos);
    EXPECT_FALSE(queued(VxMsgCreateCursorFailed));
}

TEST_P(CursorTest, APooledObjectIsRenewedOnlyWhereNobodyElseHoldsIt)
{
    const SPtr<NBwCont> container = select(-1, 0, query());
    std::int32_t last = 0;
    ASSERT_EQ(walk(*container, last).size(), 100u);
    // These handles count as holders too, so the vector must be cleared and the window released
    // before the second walk.
    std::vector<SPtr<NBwClass>> window = container->getWindowObjects();
    const SPtr<NBwClass> held = window[2];    // row 3, as a wrapper holds it
    NBwClass* alone = window[3].get();        // row 4, held by the pool alone
    window.clear();
    container->releaseWindow();
    // 77 serves as a marker: it survives if the object is left as it is and gives way to the
    // stored value if the row is read into it again.
    held->getClassData()->setInt32(1, 77);
    alone->getClassData()->setInt32(1, 77);
    EXPECT_EQ(walk(*container, last).size(), 100u);
    EXPECT_EQ(held->getClassData()->getInt32(1), 77);
    // Row 4 was renewed and shows its stored 4 again, while row 3 kept the marker because of the
    // extra handle.
    EXPECT_EQ(alone->getClassData()->getInt32(1), 4);
    EXPECT_NE(trace().find("Renewed, due to refCount."), std::string::npos);

    // An object whose data is not loaded is renewed whoever holds it.
    held->markNotLoaded();
    container->releaseWindow();
    EXPECT_EQ(walk(*container, last).size(), 100u);
    EXPECT_EQ(held->getClassData()->getInt32(1), 3);
    EXPECT_NE(trace().find("Renewed, due to inValidData."), std::string::npos);
}

}  // namespace
}  // namespace objtest
