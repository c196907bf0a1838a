// The statement-set cache of a connection: keys with and without
// subsidiary ids, the purge and its trigger, result-list slots and handles,
// the current statement, the blob transfer state.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "statement_support.h"

using namespace odbctest;

namespace {

// Classes S0 to S16, one table each.
std::string manyClasses()
{
    // Builds the class definitions as text for the parser, the first being S0 with table s0.
    // Seventeen is also the number of buckets that the visiting-order test below assumes.
    std::string text;
    for (int i = 0; i < 17; ++i) {
        const std::string n = std::to_string(i);
        text += "QYX S" + n + " { TABLE s" + n + "; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }\n";
    }
    return text;
}

// A statement that writes what happens to it into a shared log.
class RecordingStatm : public OwnedStatm {
public:
    // The log is held by reference and written to even in the destructor, so it has to outlive
    // every statement that uses it.
    RecordingStatm(NDbStatmSet& set, std::string name_, std::vector<std::string>& log_)
        : OwnedStatm(set.getSession(), set.getHdbc(), set.getClassDesc(), &set), name(std::move(name_)), log(log_)
    {
    }
    ~RecordingStatm() override { log.push_back(name); }
    // Replaces the inherited reset and only records the call, so the log shows when it happens
    // relative to the destructions.
    void resetBytesSent() override { log.push_back(name + " reset"); }

    std::string name;
    std::vector<std::string>& log;
};

class StatementSetTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it uses a connection that may not be there.
        if (IsSkipped()) return;
        // Cleared first so that the text shown if parsing fails belongs to this parse alone.
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(manyClasses()), 1) << NDdManager::instance().getMessages();
        connection.setListFactory([this](NDbStatmSet& set, const SPtr<NBwClDesc>& descriptor, std::int32_t,
                                         const std::string&, const std::string&) {
            auto list = std::make_unique<StandInList>(set, descriptor);
            // Read when a list is created, not when the factory is installed, so a test can set
            // the flag at any time before createList.
            list->prepareHandle = preparedLists;
            return std::unique_ptr<NDbObjList>(std::move(list));
        });
    }

    // A statement in the GetObjById place of the class's set, prepared.
    void prepareOneStatement(const std::string& className)
    {
        // This reference ends with the function. Afterwards only the cache holds the set, which
        // makes it free for a purge, while during the prepare below it is held and cannot be
        // removed.
        SPtr<NDbStatmSet> set = connection.getStatmSet(desc(className));
        auto statm = std::make_unique<OwnedStatm>(&session, connection.getHdbc(), desc(className), set.get());
        ASSERT_EQ(connection.allocStmt(statm->getHstmt()), SQL_SUCCESS);
        ASSERT_EQ(connection.prepareStmt(statm->getHstmt(), "SELECT fwdummy FROM fwdummy"), SQL_SUCCESS);
        // The set takes ownership, so removing the set also ends the statement and lowers the
        // connection's count.
        set->setStatm(NDbStatmSet::GetObjById, std::move(statm));
    }

    std::vector<std::string> cachedKeys()
    {
        std::vector<std::string> keys;
        qyx::platform::POSITION position = connection.getStatmSets().getStartPosition();
        while (position != nullptr) {
            std::string key;
            SPtr<NDbStatmSet> set;
            // Gives the current entry and moves the position on; it becomes null after the last
            // entry. The keys come out in the order a purge would visit them.
            connection.getStatmSets().getNextAssoc(position, key, set);
            keys.push_back(key);
        }
        return keys;
    }

    bool preparedLists = false;
};

// The cache key is the class name, with the byte 1 appended when subsidiary ids are in use. The
// two sets have to be separate because their SQL differs.
TEST_P(StatementSetTest, AClassWithAndWithoutSubsidiaryIdsGetsTwoSets)
{
    SPtr<NDbStatmSet> plain = connection.getStatmSet(desc("Leaf"));
    EXPECT_EQ(connection.getCurrentStatmSetKey(), "Leaf");
    session.subsidiaryClasses.insert("Leaf");
    SPtr<NDbStatmSet> withIds = connection.getStatmSet(desc("Leaf"));
    EXPECT_EQ(connection.getCurrentStatmSetKey(), std::string("Leaf") + '\x01');
    EXPECT_NE(plain.get(), withIds.get());
    // For a list the number passed decides, not the session: 0 finds the plain set although Leaf
    // is now a subsidiary class, and 7 finds the other one.
    EXPECT_EQ(connection.getListStatmSet(desc("Leaf"), 0).get(), plain.get());
    EXPECT_EQ(connection.getListStatmSet(desc("Leaf"), 7).get(), withIds.get());
    EXPECT_EQ(withIds->getClassDesc().get(), desc("Leaf").get());
    // Still two, so the list lookups found existing sets and added none.
    EXPECT_EQ(connection.getStatmSets().getCount(), 2);
    // Empties the cache although both sets are still held here; the sets themselves live on until
    // these references go.
    connection.clearCaches();
    EXPECT_EQ(connection.getStatmSets().getCount(), 0);
}

TEST_P(StatementSetTest, TheCacheIsVisitedInBucketOrderNewestFirst)
{
    // Repeats the map's hash to predict the order: h = 33 * h + c, modulo 17. For "S1" that is 33
    // * 83 + 49 = 2788, which is 17 * 164, so bucket 0. "S2" gives 2789 and bucket 1, and "S0"
    // gives 2787 and bucket 16.
    auto bucketOf = [](const std::string& key) {
        std::uint32_t h = 0;
        // The cast through signed char fixes the sign of bytes above 127, which plain char leaves
        // to the platform. The unsigned sum wraps without undefined behaviour.
        for (char c : key) h = 33 * h + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        return h % 17;
    };
    std::vector<std::string> made;
    for (int i = 0; i < 17; ++i) {
        made.push_back("S" + std::to_string(i));
        connection.getStatmSet(desc(made.back()));
    }
    session.subsidiaryClasses.insert("S1");
    connection.getStatmSet(desc("S1"));
    made.push_back(std::string("S1") + '\x01');
    std::vector<std::string> expected;
    for (std::uint32_t bucket = 0; bucket < 17; ++bucket) {
        // Goes backwards because a new entry is put at the front of its bucket. Bucket 0 holds S1
        // and S13, and S13 was made later, so it is visited first.
        for (auto key = made.rbegin(); key != made.rend(); ++key) {
            if (bucketOf(*key) == bucket) expected.push_back(*key);
        }
    }
    EXPECT_EQ(cachedKeys(), expected);
}

TEST_P(StatementSetTest, APurgeRemovesTheOneFreeSetAndTracesTheRest)
{
    std::vector<SPtr<NDbStatmSet>> held;
    for (int i = 0; i < 17; ++i) {
        SPtr<NDbStatmSet> set = connection.getStatmSet(desc("S" + std::to_string(i)));
        // The set of S5 loses its only outside reference at the end of its round, while the other
        // 16 stay held.
        if (i != 5) held.push_back(set);
    }
    // Asks for 8 but can only go from 17 to 16, since sets in use are passed over. The purge must
    // end after one visit and trace what is left.
    connection.purgeStatmSetMap(8);
    EXPECT_EQ(connection.getStatmSets().getCount(), 16);
    SPtr<NDbStatmSet> found;
    EXPECT_FALSE(connection.getStatmSets().lookup("S5", found));
    const std::string trace = settings.trace();
    EXPECT_NE(trace.find("NDbClass::purgeStatmSetMap(): purging key: S5"), std::string::npos);
    EXPECT_NE(trace.find("NDbClass::purgeStatmSetMap(): couldn't purge down to: 8. Map size remains: 16"),
              std::string::npos);
}

class PurgeTriggerTest : public StatementSetTest {
protected:
    void configure() override { settings.setNumber("Max Prepared Statements", 10); }
};

TEST_P(PurgeTriggerTest, TooManyPreparedStatementsPurgeFreeSetsInBucketOrder)
{
    ASSERT_EQ(connection.getMaxPreparedStmts(), 10);
    // Ten sets with one prepared statement each reach the maximum without going over it, so
    // nothing is purged yet.
    for (int i = 0; i < 10; ++i) prepareOneStatement("S" + std::to_string(i));
    // An open result list holds the set of S3.
    NDbListHandle handle(desc("S3"));
    // The list is not prepared, as preparedLists is false, so the count stays at 10; the handle
    // only keeps the set of S3 in use.
    ASSERT_EQ(connection.createList(handle, *query("S3"), 0, 0, 0, "", ""), 1);
    ASSERT_EQ(connection.getStatmSets().getCount(), 10);
    EXPECT_EQ(connection.getStmtCount(), 10);

    // The set of S10 joins; the free sets are visited in bucket order.
    connection.getStatmSet(desc("S10"));
    std::vector<std::string> expectedGone;
    for (const std::string& key : cachedKeys()) {
        // Takes the first two removable keys in visiting order. Buckets 0 and 1 hold S1 and S2
        // here, so these two are expected to go. S3 is held by the list and S10 by the prepare
        // that triggers the purge.
        if (key != "S3" && key != "S10" && expectedGone.size() < 2) expectedGone.push_back(key);
    }
    // The eleventh prepared statement goes over the maximum of 10 and starts the purge.
    prepareOneStatement("S10");

    EXPECT_EQ(connection.getStatmSets().getCount(), 9);
    // Eleven statements less those of the two removed sets: the count must follow the statements
    // that are destroyed with their set.
    EXPECT_EQ(connection.getStmtCount(), 9);
    const std::vector<std::string> left = cachedKeys();
    const std::set<std::string> remaining(left.begin(), left.end());
    for (const std::string& gone : expectedGone) EXPECT_EQ(remaining.count(gone), 0u) << gone;
    EXPECT_EQ(remaining.count("S3"), 1u);
    EXPECT_EQ(remaining.count("S10"), 1u);
    EXPECT_EQ(connection.destroyList(handle), 1);
}

// A handle finds its list by index, so an index must keep its meaning for as long as the set
// lives. A destroyed list leaves an empty place, and new lists are added behind it.
TEST_P(StatementSetTest, ListSlotsAreNeverReused)
{
    NDbListHandle first(desc("N"));
    NDbListHandle second(desc("N"));
    NDbListHandle third(desc("N"));
    ASSERT_EQ(connection.createList(first, *query("N"), 0, 0, 0, "", ""), 1);
    ASSERT_EQ(connection.createList(second, *query("N"), 0, 0, 0, "", ""), 1);
    EXPECT_EQ(first.listIndex, 0);
    EXPECT_EQ(second.listIndex, 1);
    EXPECT_EQ(first.statmSet.get(), second.statmSet.get());
    // Held separately because destroying the list clears the reference in the handle.
    SPtr<NDbStatmSet> set = first.statmSet;
    EXPECT_EQ(set->getCurrentStatm(), set->getList(1));

    EXPECT_EQ(connection.destroyList(first), 1);
    EXPECT_EQ(first.listIndex, -1);
    EXPECT_FALSE(first.statmSet);
    EXPECT_EQ(set->getList(0), nullptr);
    EXPECT_EQ(second.listIndex, 1);
    ASSERT_EQ(connection.createList(third, *query("N"), 0, 0, 0, "", ""), 1);
    EXPECT_EQ(third.listIndex, 2);
    // Counts places, not open lists: the emptied place 0 is included.
    EXPECT_EQ(set->getListCount(), 3);
    // A handle without a list is refused.
    EXPECT_EQ(connection.destroyList(first), 0);
    connection.destroyList(second);
    connection.destroyList(third);
}

TEST_P(StatementSetTest, AListWhosePreparationFailsIsDeletedAndReported)
{
    // Makes the factory's list prepare its handle, so that the refused prepare below happens
    // inside createList.
    preparedLists = true;
    NDbListHandle handle(desc("N"));
    calls.fail("prepare", 1, 1, {{"S1000", 0, "no such thing"}});
    EXPECT_EQ(connection.createList(handle, *query("N"), 0, 0, 0, "", ""), 0);
    EXPECT_EQ(handle.listIndex, -1);
    EXPECT_FALSE(handle.statmSet);
    EXPECT_TRUE(anyStatusHolds(session, "no such thing"));
    SPtr<NDbStatmSet> set = connection.getListStatmSet(desc("N"), 0);
    // The failed list was removed again without using up a place, and it is no longer the current
    // statement either.
    EXPECT_EQ(set->getListCount(), 0);
    EXPECT_EQ(set->getCurrentStatm(), nullptr);
    // While a blob is written, lists are refused.
    NDbClassTestAccess::setBlobAttrName(connection, "doc");
    EXPECT_THROW(connection.createList(handle, *query("N"), 0, 0, 0, "", ""), NBaException);
    // Reset so that the connection is not left in the state of an open blob write.
    NDbClassTestAccess::setBlobAttrName(connection, "");
}

TEST_P(StatementSetTest, TheErrorReaderReadsTheCurrentStatementOfTheCurrentSet)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("N"));
    {
        OwnedStatm statm(&session, connection.getHdbc(), desc("N"), set.get());
        // Constructing a statement on a set is enough to make it the set's current one.
        EXPECT_EQ(set->getCurrentStatm(), &statm);
        ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
        // Goes directly to the driver layer, so the connection does not see the failure and the
        // diagnostic stays on the statement handle.
        EXPECT_NE(connection.odbc().execDirect(statm.getHstmt(), "SELECT x FROM nowhere"), SQL_SUCCESS);
        // The exception carries only a code and a source position. The table name in the status
        // can therefore only have been read from the handle of the current statement.
        connection.reportDbException(NDbException(NDbException::OdbcFailure, "src/odbc/x.cpp", 1));
        EXPECT_TRUE(anyStatusHolds(session, "nowhere"));
    }
    // Destroyed while current, the statement clears its place.
    EXPECT_EQ(set->getCurrentStatm(), nullptr);
}

TEST_P(StatementSetTest, StatementsGoInTheReverseOrderOfTheirPlaces)
{
    // Declared outside the block, because the statements write to it while the block is being
    // left.
    std::vector<std::string> log;
    {
        SPtr<NDbStatmSet> set = connection.getStatmSet(desc("N"));
        const char* names[] = {"getById", "nextKey", "updateBlob", "getBlob", "transCount", "update", "insert", "delete"};
        for (int slot = 0; slot < NDbStatmSet::StatmSlotCount; ++slot) {
            set->setStatm(static_cast<NDbStatmSet::StatmSlot>(slot),
                          std::make_unique<RecordingStatm>(*set, names[slot], log));
        }
        // A blob write holds the set; its end resets the blob statement.
        connection.beginBlobOperation("doc", desc("N"));
        EXPECT_EQ(connection.getBlobAttrName(), "doc");
        EXPECT_EQ(connection.getBlobStatmSet().get(), set.get());
        EXPECT_TRUE(connection.isBlobTransferOpen());
        connection.endBlobOperation();
        EXPECT_EQ(connection.getBlobAttrName(), "");
        EXPECT_FALSE(connection.getBlobStatmSet());
        // A second end without a begin does nothing: the log expected below holds a single reset.
        connection.endBlobOperation();
        // Removes the set from the cache, but the local reference still holds it. The statements
        // are destroyed when the block ends.
        connection.clearCaches();
    }
    const std::vector<std::string> expected = {"updateBlob reset", "delete", "insert", "update", "transCount",
                                               "getBlob", "updateBlob", "nextKey", "getById"};
    EXPECT_EQ(log, expected);
}

// The derived purge fixture is instantiated separately, because its tests are not part of this
// suite.
INSTANTIATE_TEST_SUITE_P(Databases, StatementSetTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Databases, PurgeTriggerTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

}  // namespace
