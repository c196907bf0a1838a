// A confirm of one master that updates, deletes with cascades and nullify
// rules and inserts, with one ODBC call failing or the database session
// ending under it: the confirm either fails with every table as before or
// reports success with exactly the rows of a clean confirm, and the same
// objects then confirm to those rows.
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "odbc/connection.h"
#include "odbc/faulty_calls.h"
#include "core_support.h"

namespace objtest {
namespace {

// Every row of a table, in key order, as one text of its columns.
struct Table {
    const char* name;
    std::vector<const char*> columns;
    const char* order;
};

const std::vector<Table> tables{
    {"customer", {"custno", "name", "agentcode", "optimisticcount"}, "custno"},
    {"address", {"custno", "seq", "street", "optimisticcount"}, "custno, seq"},
    {"orders", {"orderno", "custno", "note", "optimisticcount"}, "orderno"},
    {"orderline", {"orderno", "lineno", "qty", "optimisticcount"}, "orderno, lineno"},
    {"agent", {"agentno", "code", "optimisticcount"}, "agentno"},
};

using Rows = std::map<std::string, std::string>;

class ConfirmFaultsTest : public CoreTest {
protected:
    ConfirmFaultsTest() : CoreTest("confirm_rules") {}

    void seed() { database->runScript("sql/confirm_rules_rows.sql"); }

    // Every table's rows, read in one query.
    Rows tableRows()
    {
        std::string sql = "SELECT ";
        for (const Table& table : tables) {
            std::string columns;
            for (const char* column : table.columns) {
                if (!columns.empty()) columns += " || ',' || ";
                columns += isSqlite() ? std::string("ifnull(") + column + ",'-')"
                                      : std::string("coalesce(") + column + "::text,'-')";
            }
            const std::string all =
                isSqlite() ? std::string("(SELECT ifnull(group_concat(r, '|'), '') FROM (SELECT ") + columns +
                                 " AS r FROM " + table.name + " ORDER BY " + table.order + "))"
                           : std::string("(SELECT coalesce(string_agg(") + columns + ", '|' ORDER BY " +
                                 table.order + "), '') FROM " + table.name + ")";
            if (&table != &tables.front()) sql += " || '#' || ";
            sql += all;
        }
        std::stringstream answer(query(sql));
        Rows result;
        std::string part;
        for (const Table& table : tables) {
            std::getline(answer, part, '#');
            result[table.name] = part;
        }
        return result;
    }

    // The stored object of the key values, pooled, under the core's master.
    SPtr<NBwClass> loadKeyed(NBaSession& core, const std::string& className, const std::vector<std::string>& key)
    {
        use(core);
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

    // The changes of the master: an update of a customer and of an order
    // line, the delete of a customer (its addresses, its orders and their
    // lines go with it) and of an agent (its customer loses the agent), a
    // new customer with an address and an order with a line, and a new
    // line of a stored order.
    void fileChanges(NBaSession& core)
    {
        kept.clear();
        SPtr<NBwClass> customer = loadKeyed(core, "Customer", {"C1"});
        set(*customer, "name", "Alder & Son");
        SPtr<NBwClass> line = loadKeyed(core, "OrderLine", {"10", "1"});
        set(*line, "qty", "6");
        SPtr<NBwClass> gone = loadKeyed(core, "Customer", {"C2"});
        gone->deleteObject();
        SPtr<NBwClass> agent = loadKeyed(core, "Agent", {"1"});
        agent->deleteObject();
        kept = {customer, line, gone, agent};
        kept.push_back(insert(core, "Customer", {{"custno", "C4"}, {"name", "Dogwood"}, {"agentcode", "A2"}}));
        kept.push_back(insert(core, "Address", {{"custno", "C4"}, {"seq", "1"}, {"street", "Yard"}}));
        kept.push_back(insert(core, "Order", {{"orderno", "40"}, {"custno", "C4"}, {"note", "new"}}));
        kept.push_back(insert(core, "OrderLine", {{"orderno", "40"}, {"lineno", "1"}, {"qty", "7"}}));
        kept.push_back(insert(core, "OrderLine", {{"orderno", "10"}, {"lineno", "2"}, {"qty", "8"}}));
    }

    // The confirm's result; a raised error counts as a failure.
    std::uint32_t confirmMaster(NBaSession& core)
    {
        use(core);
        try {
            return confirm(core, 1);
        } catch (const NBaException& e) {
            return 0x80000000u | static_cast<std::uint32_t>(e.statusCode);
        }
    }

    // A core on freshly seeded tables with the master's changes filed.
    NBaSession& coreWithChanges(odbctest::FaultyCalls& calls)
    {
        seed();
        NBaSession& core = newCore(&calls);
        fileChanges(core);
        return core;
    }

    // A clean confirm: the rows before it and after it, and the number of
    // its ODBC calls that `counted` names. The nullified customer is checked
    // without its optimistic count, which is the nullify update's to set.
    struct Clean {
        Rows before;
        Rows after;
        int calls = 0;
    };
    Clean cleanConfirm(const std::function<bool(const std::string&)>& counted)
    {
        Clean clean;
        odbctest::FaultyCalls& counting = newCalls();
        NBaSession& core = coreWithChanges(counting);
        clean.before = tableRows();
        counting.beforeCall = [&](const std::string& call, const std::string&) { clean.calls += counted(call); };
        EXPECT_EQ(confirmMaster(core), 0u) << ::testing::PrintToString(statusKeys(core));
        counting.beforeCall = nullptr;
        destroy(core);
        clean.after = tableRows();
        Rows& rows = clean.after;
        EXPECT_EQ(rows["address"], "C1,1,Mill Lane,0|C3,1,Hill,0|C4,1,Yard,0");
        EXPECT_EQ(rows["orders"], "10,C1,first,0|30,C3,fourth,0|40,C4,new,0");
        EXPECT_EQ(rows["orderline"], "10,1,6,2|10,2,8,0|30,1,4,0|40,1,7,0");
        EXPECT_EQ(rows["agent"], "2,A2,0");
        const std::string& customers = rows["customer"];
        EXPECT_EQ(customers.substr(0, customers.find('|')), "C1,Alder & Son,A2,4");
        EXPECT_NE(customers.find("|C3,Cedar,-,"), std::string::npos) << customers;
        EXPECT_EQ(customers.substr(customers.rfind('|') + 1), "C4,Dogwood,A2,0");
        return clean;
    }

    // After a confirm that did not report success: the tables are as
    // before, and the same objects confirm to the clean rows. A success is
    // only right with exactly the clean rows.
    void expectFailedOrClean(NBaSession& core, std::uint32_t code, const Rows& before, const Rows& clean,
                             const std::string& what)
    {
        if (code == 0) {
            EXPECT_EQ(tableRows(), clean) << what << " reported success";
            return;
        }
        EXPECT_EQ(tableRows(), before) << what;
        EXPECT_FALSE(core.getDbConnection()->isInTransaction()) << what;
        const std::uint32_t again = confirmMaster(core);
        EXPECT_EQ(again, 0u) << what << ": " << ::testing::PrintToString(statusKeys(core));
        EXPECT_EQ(tableRows(), clean) << what << ", confirmed again";
    }

    std::vector<SPtr<NBwClass>> kept;
};

INSTANTIATE_TEST_SUITE_P(Databases, ConfirmFaultsTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(ConfirmFaultsTest, AFailingCallAnywhereFailsTheConfirmOrStoresTheCleanRows)
{
    const Clean clean = cleanConfirm([](const std::string&) { return true; });
    ASSERT_GT(clean.calls, 20);
    for (int k = 1; k <= clean.calls; ++k) {
        odbctest::FaultyCalls& faults = newCalls();
        NBaSession& core = coreWithChanges(faults);
        faults.failAny(k, {{"HY000", 1, "injected failure"}});
        const std::uint32_t code = confirmMaster(core);
        const std::string what = "k = " + std::to_string(k) + " (" + faults.failedCall + ")";
        expectFailedOrClean(core, code, clean.before, clean.after, what);
        destroy(core);
        if (HasFailure()) break;
    }
}

// A second connection ends the database session of the core's connection
// before the k-th call of the confirm that may reach the server.
class ConfirmLostSessionTest : public ConfirmFaultsTest {};

INSTANTIATE_TEST_SUITE_P(Databases, ConfirmLostSessionTest, ::testing::Values(TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(ConfirmLostSessionTest, ALostSessionFailsTheConfirmAndTheNextOneStoresTheRows)
{
    const std::vector<std::string> serverCalls{"prepare", "execute", "execDirect", "fetch", "extendedFetch",
                                               "describeCol", "transact", "setConnectOption", "getData"};
    const auto reachesServer = [&](const std::string& call) {
        return std::find(serverCalls.begin(), serverCalls.end(), call) != serverCalls.end();
    };
    const Clean clean = cleanConfirm(reachesServer);
    ASSERT_GT(clean.calls, 10);
    for (int k = 1; k <= clean.calls; ++k) {
        odbctest::FaultyCalls& watched = newCalls();
        NBaSession& core = coreWithChanges(watched);
        NDbClass& connection = *core.getDbConnection();
        // Read in the implicit transaction of the loads, as the clean
        // confirm found it.
        const std::string pid = odbctest::queryOn(connection.getHdbc(), "SELECT pg_backend_pid()");
        const std::size_t connects = watched.connects.size();
        int seen = 0;
        int commits = 0;
        bool afterCommit = false;
        std::string endedBefore;
        watched.beforeCall = [&](const std::string& call, const std::string& text) {
            const bool commit = call == "transact" && text == "COMMIT";
            if (!reachesServer(call) || ++seen != k) {
                commits += commit;
                return;
            }
            afterCommit = commits > 0;
            endedBefore = call + " " + text;
            ASSERT_EQ(database->queryText("SELECT pg_terminate_backend(" + pid + ")"), "1");
            // The backend ends soon after the signal.
            const std::string alive = "SELECT COUNT(*) FROM pg_stat_activity WHERE pid = " + pid;
            for (int i = 0; i < 500 && database->queryText(alive) != "0"; ++i) ::usleep(10000);
        };
        const std::uint32_t code = confirmMaster(core);
        watched.beforeCall = nullptr;
        const std::string what = "k = " + std::to_string(k) + " (" + endedBefore + ")";
        ASSERT_FALSE(endedBefore.empty()) << what << ": the session was not ended";
        // Before the COMMIT the loss fails the confirm; after it the data
        // is stored and the confirm succeeds.
        EXPECT_EQ(code == 0, afterCommit) << what;
        expectFailedOrClean(core, code, clean.before, clean.after, what);
        // The link was re-established once.
        EXPECT_EQ(watched.connects.size(), connects + 1) << what;
        EXPECT_NE(odbctest::queryOn(connection.getHdbc(), "SELECT pg_backend_pid()"), pid) << what;
        destroy(core);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace objtest
