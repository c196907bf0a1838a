// A container's scroll-window settings and state as clients set and read
// them, late-bound and early-bound on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "objects/framework_script.h"
#include "server/connected_client.h"
#include "server/query_object_client.h"

namespace clienttest {
namespace {

using querytest::createByProgId;

// Puts and reads window settings on a container and checks how each value changes once rows have
// been fetched. SetUp inserts eight customers, then connects a session, sets its languages and
// starts the business session, in that order. customers() fills a container with a default
// selection and order-by, and number() reads a member as an integer, so a true boolean shows as
// -1. Settings behave differently before and after the first object is read, so the order of puts
// and reads within a test matters.
class ContainerWindowsTest : public ConnectedClientTest {
protected:
    ContainerWindowsTest() : ConnectedClientTest("order_entry") {}

    void SetUp() override
    {
        ConnectedClientTest::SetUp();
        // The base SetUp may skip or fail, and its return ends only that function, so the state is
        // checked here before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec(
            "INSERT INTO customer (custno, name) VALUES ('C1', 'Smith'), ('C2', 'Stone'), ('C3', 'Miller'), "
            "('C4', 'Sands'), ('C5', 'Young'), ('C6', 'Moss'), ('C7', 'Hart'), ('C8', 'Lane')");
        session = connectedSession();
        ASSERT_TRUE(session);
        ASSERT_EQ(client.put(session.get(), "languageArray", Value(frameworkSeedLanguage)), S_OK);
        ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    }

    std::int32_t number(IDispatch* target, const std::string& member)
    {
        return client.value(target, member).number();
    }
    // Every customer, by number.
    Ref<IDispatch> customers()
    {
        Ref<IDispatch> made = objectOf(client.value(session.get(), "getContainer", {"Customer"}));
        Ref<IDispatch> sel = createByProgId("VxSelection");
        Ref<IDispatch> order = createByProgId("VxOrderBy");
        EXPECT_EQ(client.call(made.get(), "fill", {Value(sel.get()), Value(order.get())}), S_OK) << server.trace();
        return made;
    }

    Ref<IDispatch> session;
};

// Two bindings times two databases: each test body runs four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ContainerWindowsTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(ContainerWindowsTest, ScrollSizeIsAtLeastSixAsAnUnsignedNumberAndZeroDropsTheCache)
{
    Ref<IDispatch> target = customers();
    ASSERT_TRUE(target);
    // Customers have no chunk size: the size was never set.
    EXPECT_EQ(number(target.get(), "scrollSize"), -1);
    struct Case {
        std::int32_t put;
        std::int32_t read;
    };
    // The put value is compared with six as unsigned: 3 and 1 are raised to 6 and 7 stays, while
    // -5 counts as a very large number and reads back unchanged. Zero is the exception to the
    // minimum and comes last, because the checks below need the size left at 0.
    for (const Case& c : {Case{3, 6}, Case{6, 6}, Case{7, 7}, Case{-5, -5}, Case{1, 6}, Case{0, 0}}) {
        ASSERT_EQ(client.put(target.get(), "scrollSize", Value(c.put)), S_OK) << c.put;
        EXPECT_EQ(number(target.get(), "scrollSize"), c.read) << c.put;
    }
    // A second container object on the same container sees the setting.
    Ref<IDispatch> other = objectOf(client.value(session.get(), "getContainerById",
                                                 {client.value(target.get(), "Id").text()}));
    ASSERT_TRUE(other);
    EXPECT_EQ(number(other.get(), "scrollSize"), 0);
    // Without a window the objects are still delivered.
    Ref<IDispatch> firstOne = objectOf(client.value(target.get(), "firstObject"));
    ASSERT_TRUE(firstOne);
    EXPECT_EQ(client.value(firstOne.get(), "getAttribute", {"custno"}).text(), "C1");
}

TEST_P(ContainerWindowsTest, FromCacheAndMaxResultSizeFollowWhatTheContainerHolds)
{
    Ref<IDispatch> made = objectOf(client.value(session.get(), "getContainer", {"Customer"}));
    ASSERT_TRUE(made);
    EXPECT_EQ(number(made.get(), "fromCache"), 0);
    EXPECT_EQ(number(made.get(), "maxResultSize"), 0);
    Ref<IDispatch> customer = objectOf(client.value(session.get(), "getObject", {"Customer"}));
    ASSERT_EQ(client.call(customer.get(), "setAttribute", {"custno", "N1"}), S_OK);
    ASSERT_EQ(client.call(made.get(), "insertAt", {0, Value(customer.get())}), S_OK) << server.trace();
    // The insert alone sets this to true (-1); nothing has been read from the database through
    // this container.
    EXPECT_EQ(number(made.get(), "fromCache"), -1);

    // Before the first read the value is taken; while a cursor is open it
    // stays, and the put still succeeds.
    Ref<IDispatch> target = customers();
    EXPECT_EQ(number(target.get(), "fromCache"), 0);
    ASSERT_EQ(client.put(target.get(), "maxResultSize", Value(50)), S_OK);
    EXPECT_EQ(number(target.get(), "maxResultSize"), 50);
    // The smallest window the container accepts is set before the first read, so firstObject below
    // opens its cursor with it.
    ASSERT_EQ(client.put(target.get(), "scrollSize", Value(6)), S_OK);
    Ref<IDispatch> firstOne = objectOf(client.value(target.get(), "firstObject"));
    ASSERT_TRUE(firstOne);
    EXPECT_EQ(number(target.get(), "fromCache"), -1);
    // The read above opened the cursor, so this 3 is accepted with S_OK but the value read back is
    // still 50.
    ASSERT_EQ(client.put(target.get(), "maxResultSize", Value(3)), S_OK);
    EXPECT_EQ(number(target.get(), "maxResultSize"), 50);
}

}  // namespace
}  // namespace clienttest
