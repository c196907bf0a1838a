// The level-20 trace of two scenarios, compared line for line with a copy
// recorded in tests/fixtures/traces, the same on every database: a confirm of a
// master of twenty objects (updates, deletes with cascades and a nullify
// rule, a dependency check, an object left alone, inserts, a delete and a
// new object of the same key, a new object dropped again), and a run of
// object pool purges (triggered, above the mark, with the purge-all switch,
// one that purges nothing and so releases a window, and a forced one).
// Besides the trace the copy holds what the scenarios show of the session:
// the order of the master's objects and of its confirm list, the write
// statements in the order they ran, and the pool's walk order with the
// objects' flags and counts. Times come from the fixed clock; addresses
// and the numbers of private containers are written as placeholders, and
// the trace of the connection layer is left out (its statements are in
// the copy).
//
// QYX_RECORD_TRACES=1 writes the copies instead of comparing them (the
// tests are then reported as skipped); the run on the last database wins.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/trace.h"
#include "metadata/sel_info.h"
#include "objects/confirm.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/object_pool.h"
#include "core_support.h"

namespace objtest {
namespace {

constexpr std::int64_t startTime = 2'000'000'000;

class RecordedTracesTest : public CoreTest {
protected:
    RecordedTracesTest() : CoreTest("confirm_rules") {}

    void SetUp() override
    {
        CoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        NComClass::setClock(startTime);
        NBwCPool::setOldPurgeCount(0);
    }
    void TearDown() override
    {
        NBwOPool::setPurgeAll(false);
        NComClass::setClock(0);
        CoreTest::TearDown();
    }

    // The level from now on, without the lines of the connection layer.
    void startTrace()
    {
        settings.setNumber("Trace Level", static_cast<std::uint32_t>(level));
        settings.setText("Trace Files", "~*/src/odbc/*,*");
        NBaTrace::reset();
        traceStart = settings.trace().size();
    }
    // The write statements in the order the connection runs them.
    void watchStatements(odbctest::FaultyCalls& calls)
    {
        calls.beforeCall = [this](const std::string& call, const std::string& text) {
            if (call != "execute" && call != "execDirect") return;
            const std::string verb = text.substr(0, text.find(' '));
            if (verb == "INSERT" || verb == "UPDATE" || verb == "DELETE") note("statement: " + text);
        };
    }
    void note(const std::string& line) { notes += line + "\n"; }
    void advanceClock(std::int64_t seconds)
    {
        clock += seconds;
        NComClass::setClock(clock);
        note("clock: +" + std::to_string(clock - startTime));
    }

    static std::string describe(NBwClass& object)
    {
        std::ostringstream out;
        out << object.getClassDesc()->getName() << " " << object.getKeyString() << " flags 0x" << std::hex
            << object.getStateFlags() << std::dec << " master " << object.getMaster();
        return out.str();
    }
    void noteMaster(NBaSession& core, std::int32_t master)
    {
        NBwClassSPtrArray objects;
        getMasterObjects(core, master, objects);
        note("master " + std::to_string(master) + ": " + std::to_string(countMasterObjects(core, master)) +
             " objects");
        for (int i = 0; i < objects.getSize(); ++i) note("  " + describe(*objects.getAt(i)));
        NBwConfirmList list;
        buildConfirmList(core, master, list);
        note("confirm list: " + std::to_string(list.getSize()) + " entries");
        for (std::int32_t i = 0; i < list.getSize(); ++i)
            note("  " + std::to_string(list.getAt(i).action) + " " + describe(*list.getAt(i).object));
    }
    // The pool as its iterator walks it; counts without the walk's own.
    void notePool(NBaSession& core, const std::string& when)
    {
        NBwOPool& pool = core.getObjectPool();
        note("pool " + when + ": " + std::to_string(pool.getObjectCount()) + " objects");
        NBwOPoolIterator walk(pool);
        walk.first();
        for (SPtr<NBwClass> object = walk.next(); object; object = walk.next())
            note("  " + describe(*object) + " refs " + std::to_string(object->refCount() - 1));
    }

    // The trace since startTrace, then the notes, with placeholders.
    std::string recording() const
    {
        std::string text = settings.trace().substr(traceStart) + "==== notes\n" + notes;
        text = std::regex_replace(text, std::regex("0x[0-9a-fA-F]{6,}"), "0x?");
        // Private containers end their pool key with a process-wide number.
        text = std::regex_replace(text, std::regex("\x01\x01([0-9]+)(['\\. ]|$)"), "\x01\x01#$2");
        return text;
    }
    // Below level 20 the copy is compared without its level-20 lines: the
    // pool purges skip objects without a word then.
    static bool writtenAtLevel20(const std::string& line)
    {
        for (const char* start : {"NBwOPool::purge(): ", "NBwCPool::purge(): "}) {
            if (line.rfind(start, 0) == 0 && line.rfind("NBwOPool::purge(): Purging key: ", 0) != 0) return true;
        }
        return false;
    }
    void compareWithCopy(const std::string& name)
    {
        const std::string file = "traces/" + name + ".txt";
        const std::filesystem::path path = std::filesystem::path(QYX_FIXTURES_DIR) / file;
        const std::string actual = recording();
        if (const char* record = std::getenv("QYX_RECORD_TRACES"); record != nullptr && std::string(record) == "1") {
            if (level < 20) GTEST_SKIP() << "recording at level 20 only";
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << actual;
            GTEST_SKIP() << "recorded " << file;
        }
        const std::string expected = fixtureText(file);
        ASSERT_FALSE(expected.empty()) << "no recorded copy " << file;
        std::istringstream a(actual);
        std::istringstream e(expected);
        std::string actualLine;
        std::string expectedLine;
        int line = 0;
        for (;;) {
            const bool moreActual = static_cast<bool>(std::getline(a, actualLine));
            bool moreExpected = false;
            while ((moreExpected = static_cast<bool>(std::getline(e, expectedLine)))) {
                ++line;
                if (level >= 20 || !writtenAtLevel20(expectedLine)) break;
            }
            if (!moreActual && !moreExpected) break;
            ASSERT_EQ(moreActual ? actualLine : "<end>", moreExpected ? expectedLine : "<end>")
                << file << " line " << line << " (trace level " << level << ")";
        }
    }

    SPtr<NBwClass> loadKeyed(NBaSession& core, const std::string& className, const std::vector<std::string>& key)
    {
        SPtr<NBwClass> object;
        NBwClass::create(core, className, object, 0);
        for (std::size_t i = 0; i < key.size(); ++i)
            object->getClassData()->setText(static_cast<std::int32_t>(i), key[i]);
        object->setData(object->getClassData());
        EXPECT_EQ(object->loadData(), 1) << className << " " << key.front();
        core.getObjectPool().enter(object);
        object->setMaster();
        return object;
    }
    SPtr<NBwCont> walkContainer(NBaSession& core, const std::string& className, const std::string& order,
                                std::int32_t scrollSize, int stepsPerTick = 0)
    {
        SPtr<NBaSelInfo> selection(new NBaSelInfo(core.getPool().getClassDescriptor(className), VxSelectAll, 1, 0));
        selection->addOrderByText(order);
        SPtr<NBwCont> container;
        NBwCont::select(selection, container, 0, "", "", 0, scrollSize);
        std::string keys;
        SPtr<NBwClass> object;
        int steps = 0;
        std::int32_t result = container->firstObject(object);
        for (; result == 0; result = container->nextObject(object)) {
            keys += " " + object->getKeyString();
            if (stepsPerTick != 0 && ++steps % stepsPerTick == 0) advanceClock(7);
        }
        note("walk " + className + ":" + keys + " (" + std::to_string(result) + ")");
        return container;
    }

    std::int64_t clock = startTime;
    int level = 20;
    std::size_t traceStart = 0;
    std::string notes;

    void confirmTwentyObjects();
    void purgeTheObjectPool();
};

INSTANTIATE_TEST_SUITE_P(Databases, RecordedTracesTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(RecordedTracesTest, AConfirmOfTwentyObjectsTracesAsRecorded)
{
    confirmTwentyObjects();
}

TEST_P(RecordedTracesTest, AConfirmOfTwentyObjectsBelowLevel20TracesAsRecordedWithoutTheSkippedObjects)
{
    level = 19;
    confirmTwentyObjects();
}

TEST_P(RecordedTracesTest, PurgesOfTheObjectPoolTraceAsRecorded)
{
    purgeTheObjectPool();
}

// Without the level-20 lines the purges remove the same objects in the same
// order, and leave the pool as at level 20.
TEST_P(RecordedTracesTest, PurgesOfTheObjectPoolBelowLevel20TraceAsRecordedWithoutTheSkippedObjects)
{
    level = 19;
    purgeTheObjectPool();
}

void RecordedTracesTest::confirmTwentyObjects()
{
    database->runScript("sql/confirm_rules_rows.sql");
    database->exec("INSERT INTO customer VALUES ('C5', 'Elm', 'A2', 0), ('C6', 'Fir', NULL, 0), "
                   "('C7', 'Gum', 'A1', 5), ('C8', 'Hazel', NULL, 0)");
    database->exec("INSERT INTO orders VALUES (50, 'C5', 'fifth', 1), (51, 'C7', 'sixth', 0)");
    odbctest::FaultyCalls& calls = newCalls();
    NBaSession& core = newCore(&calls);
    core.getObjectPool().setHighWaterMark(12);
    startTrace();
    watchStatements(calls);

    // Customers seen through a container with a window of 6.
    const SPtr<NBwCont> customers = walkContainer(core, "Customer", "Customer.custno ASC", 6);
    std::vector<SPtr<NBwClass>> kept;
    const auto keep = [&kept](SPtr<NBwClass> object) { kept.push_back(object); return object; };
    set(*keep(loadKeyed(core, "Customer", {"C1"})), "name", "Alder & Son");
    set(*keep(loadKeyed(core, "OrderLine", {"10", "1"})), "qty", "6");
    keep(loadKeyed(core, "Customer", {"C2"}))->deleteObject();
    keep(loadKeyed(core, "Agent", {"1"}))->deleteObject();
    const SPtr<NBwClass> dependent = keep(loadKeyed(core, "Customer", {"C5"}));
    dependent->setDependent();
    keep(loadKeyed(core, "Order", {"30"}));
    set(*keep(loadKeyed(core, "Order", {"50"})), "note", "changed");
    set(*keep(loadKeyed(core, "Customer", {"C7"})), "name", "Gum Tree");
    set(*keep(loadKeyed(core, "Address", {"C3", "1"})), "street", "Hill Top");
    advanceClock(30);
    keep(insert(core, "Customer", {{"custno", "C4"}, {"name", "Dogwood"}, {"agentcode", "A2"}}));
    keep(insert(core, "Address", {{"custno", "C4"}, {"seq", "1"}, {"street", "Yard"}}));
    keep(insert(core, "Order", {{"orderno", "40"}, {"custno", "C4"}, {"note", "new"}}));
    keep(insert(core, "OrderLine", {{"orderno", "40"}, {"lineno", "1"}, {"qty", "7"}}));
    keep(insert(core, "OrderLine", {{"orderno", "10"}, {"lineno", "2"}, {"qty", "8"}}));
    keep(insert(core, "Customer", {{"custno", "C10"}, {"name", "Juniper"}}));
    keep(insert(core, "Agent", {{"agentno", "3"}, {"code", "A3"}}));
    // A new object dropped again leaves the pool and the master.
    insert(core, "Customer", {{"custno", "C11"}, {"name", "Larch"}})->deleteObject();
    // A stored object deleted, and a new one of its key.
    keep(loadKeyed(core, "Customer", {"C6"}))->deleteObject();
    keep(insert(core, "Customer", {{"custno", "C6"}, {"name", "Fir Again"}}));
    keep(insert(core, "Order", {{"orderno", "60"}, {"custno", "C6"}, {"note", "again"}}));
    keep(insert(core, "Address", {{"custno", "C6"}, {"seq", "1"}, {"street", "Glen"}}));
    noteMaster(core, 1);
    notePool(core, "before the confirm");

    advanceClock(600);
    EXPECT_EQ(confirm(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
    noteMaster(core, 1);
    notePool(core, "after the confirm");
    walkContainer(core, "Customer", "Customer.custno ASC", 6);
    kept.clear();
    notePool(core, "after letting go");
    compareWithCopy("confirm");
}

void RecordedTracesTest::purgeTheObjectPool()
{
    database->runScript("sql/confirm_rules_rows.sql");
    // Every container below is ordered by a column of unique values.
    database->exec("DELETE FROM address WHERE seq = 2");
    database->exec("DELETE FROM orderline WHERE lineno = 2");
    std::string customers;
    std::string orders;
    std::string addresses;
    for (int n = 11; n <= 40; ++n) {
        const std::string c = "'K" + std::to_string(n) + "'";
        customers += std::string(customers.empty() ? "" : ",") + "(" + c + ", 'name" + std::to_string(n) + "', " +
                     (n % 3 == 0 ? "'A1'" : "NULL") + ", 0)";
        orders += std::string(orders.empty() ? "" : ",") + "(" + std::to_string(100 + n) + ", " + c + ", 'o', 0)";
        addresses += std::string(addresses.empty() ? "" : ",") + "(" + c + ", 1, 'street', 0)";
    }
    database->exec("INSERT INTO customer VALUES " + customers);
    database->exec("INSERT INTO orders VALUES " + orders);
    database->exec("INSERT INTO address VALUES " + addresses);
    NBaSession& core = newCore();
    NBwOPool& pool = core.getObjectPool();
    pool.setHighWaterMark(10);
    startTrace();

    // Addresses (a class without references) read through a window of 6,
    // the clock moving on as they come: old and young objects.
    SPtr<NBwCont> addressList = walkContainer(core, "Address", "Address.custno ASC", 6, 5);
    notePool(core, "after the addresses");

    // Orders hold their customer once it was looked up: on a triggered
    // purge they let go of it, and the customer can go in the same walk.
    std::vector<SPtr<NBwClass>> held;
    SPtr<NBwCont> orderList = walkContainer(core, "Order", "Order.orderno DESC", 8, 4);
    SPtr<NBwClass> order;
    for (std::int32_t result = orderList->firstObject(order); result == 0; result = orderList->nextObject(order)) {
        SPtr<NBwClass> customer;
        if (order->getClassData()->getInt32(0) % 4 == 0) {
            order->derefObj(0, customer, 0, -1, "", 0, "");
            if (customer) note("deref " + order->getKeyString() + " -> " + customer->getKeyString());
        }
        if (order->getClassData()->getInt32(0) % 7 == 0) held.push_back(order);
    }
    notePool(core, "after the orders");

    // Objects under a master and objects the test holds cannot go.
    held.push_back(loadKeyed(core, "Customer", {"K12"}));
    set(*held.back(), "name", "changed");
    held.push_back(loadKeyed(core, "Agent", {"1"}));
    advanceClock(900);
    walkContainer(core, "Customer", "Customer.custno ASC", 6, 6);
    notePool(core, "after the customers");

    // Nothing can go: the purge releases a window instead.
    advanceClock(900);
    orderList->releaseWindow();
    addressList->releaseWindow();
    walkContainer(core, "OrderLine", "OrderLine.orderno ASC", 6);
    notePool(core, "after the lines");

    NBwOPool::setPurgeAll(true);
    advanceClock(900);
    held.resize(held.size() / 2);
    walkContainer(core, "Address", "Address.custno DESC", 6);
    NBwOPool::setPurgeAll(false);
    notePool(core, "after the purge-all");

    pool.purge(1);
    notePool(core, "after the forced purge");
    compareWithCopy("purge");
}

}  // namespace
}  // namespace objtest
