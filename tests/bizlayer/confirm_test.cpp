// Confirm and cancel of a transaction of business objects: who is asked
// and told in which order when a member refuses or raises, what a confirm
// without changes and a cancel leave behind.
#include "orders_layer_support.h"

#include <algorithm>

namespace {

using namespace qyx::test;

class ConfirmAndCancel : public OrdersLayer {
protected:
    // Three customers' business objects: the first a master, the other two
    // its members; whether they all joined.
    bool openTransaction()
    {
        for (int i = 0; i < 3; ++i) members.push_back(top("Customer"));
        if (members[0]->base()->beginTransaction() != S_OK) return false;
        for (int i = 1; i < 3; ++i) {
            IDispatch* joining = members[static_cast<std::size_t>(i)]->self();
            if (members[0]->base()->addToTransaction(&joining) != S_OK) return false;
        }
        return true;
    }
    std::string id(int i) { return readText([&](BSTR* t) { return members[static_cast<std::size_t>(i)]->base()->get_objectId(t); }); }
    bool inTransaction(int i)
    {
        VARIANT_BOOL in = VARIANT_FALSE;
        EXPECT_EQ(members[static_cast<std::size_t>(i)]->base()->inTransaction(&in), S_OK);
        return truth(in);
    }

    std::vector<ObjectRef<OrdersTestBusiness>> members;
};

TEST_P(ConfirmAndCancel, TheRefusingMemberAndThoseBeforeItAreToldLastFirst)
{
    ASSERT_TRUE(openTransaction());
    members[1]->refuses = true;
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    ASSERT_EQ(members[0]->base()->confirm(&confirmed), S_OK);
    EXPECT_FALSE(truth(confirmed));
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm",
                                             id(1) + ":noConfirm(Customer)", id(0) + ":noConfirm(Customer)"}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(inTransaction(i)) << i;
    EXPECT_EQ(stackCount(), 0);
}

TEST_P(ConfirmAndCancel, AnErrorOfAPreConfirmIsARefusalAndReachesTheCaller)
{
    ASSERT_TRUE(openTransaction());
    members[1]->raises = 11011;
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    EXPECT_EQ(numberOf(members[0]->base()->confirm(&confirmed)), 11011);
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm",
                                             id(1) + ":noConfirm(Customer)", id(0) + ":noConfirm(Customer)"}));
    const std::vector<std::int32_t> numbers = stackedNumbers();
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 11011), numbers.end());
    EXPECT_TRUE(inTransaction(2));
}

TEST_P(ConfirmAndCancel, AConfirmWithoutChangesEndsTheTransactionOfEveryMember)
{
    ASSERT_TRUE(openTransaction());
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_FALSE;
    ASSERT_EQ(members[0]->base()->confirm(&confirmed), S_OK);
    EXPECT_TRUE(truth(confirmed));
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm", id(2) + ":preConfirm",
                                             id(0) + ":postConfirm", id(1) + ":postConfirm", id(2) + ":postConfirm"}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(inTransaction(i)) << i;
    ObjectRef<Collection> list;
    members[0]->base()->get_myTransactionList(list.out());
    EXPECT_FALSE(list);
    EXPECT_EQ(stackCount(), 0);
}

TEST_P(ConfirmAndCancel, CancelOnAMemberIsTheMastersAndTellsEveryMember)
{
    ASSERT_TRUE(openTransaction());
    log.clear();
    VARIANT_BOOL answer = VARIANT_TRUE;
    ASSERT_EQ(members[2]->base()->cancel(&answer), S_OK);
    EXPECT_FALSE(truth(answer)) << "the master's cancel answers False";
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":postCancel", id(1) + ":postCancel", id(2) + ":postCancel"}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(inTransaction(i)) << i;
}

TEST_P(ConfirmAndCancel, AnOrderWithTwoLinesIsStoredByTheMastersConfirm)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
    BmBaseClass& o = *order->base();
    BmBaseClass& l = *lines->base();
    ASSERT_EQ(o.beginTransaction(), S_OK);
    IDispatch* joining = lines->self();
    ASSERT_EQ(o.addToTransaction(&joining), S_OK);
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(o.newObject(VariantValue::missing().get(), &made), S_OK);
    std::int32_t mode = 0;
    ASSERT_EQ(o.getmode(&mode), S_OK);
    EXPECT_EQ(mode, newMode);
    Bstr customer("customer");
    ASSERT_EQ(o.setAttribute(customer.address(), VariantValue::number(2).get(), VariantValue::missing().get()), S_OK);
    // The order's number comes first: its lines take it as their key.
    ASSERT_EQ(o.fillWithNextFreeKey(), S_OK);
    ASSERT_EQ(o.insert(), S_OK) << server->trace();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(l.newObject(VariantValue::missing().get(), &made), S_OK);
        // The next free key is read from the table, which has neither line
        // yet: the positions are given.
        Bstr position("position");
        ASSERT_EQ(l.setAttribute(position.address(), VariantValue::number(i + 1).get(), VariantValue::missing().get()), S_OK);
        ASSERT_EQ(l.insert(), S_OK) << server->trace();
    }
    const std::string orders = sqlValue("SELECT count(*) FROM orders");
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_FALSE;
    ASSERT_EQ(o.confirm(&confirmed), S_OK) << server->trace();
    EXPECT_TRUE(truth(confirmed));
    EXPECT_EQ(std::stoi(sqlValue("SELECT count(*) FROM orders")), std::stoi(orders) + 1);
    EXPECT_EQ(sqlValue("SELECT count(*) FROM orderline WHERE order_id = (SELECT max(id) FROM orders)"), "2");
    const std::string oid = readText([&](BSTR* t) { return o.get_objectId(t); });
    const std::string lid = readText([&](BSTR* t) { return l.get_objectId(t); });
    EXPECT_EQ(log, (std::vector<std::string>{oid + ":preConfirm", lid + ":preConfirm", oid + ":postConfirm",
                                             lid + ":postConfirm"}));
    VARIANT_BOOL in = VARIANT_TRUE;
    ASSERT_EQ(o.inTransaction(&in), S_OK);
    EXPECT_FALSE(truth(in));
    ASSERT_EQ(l.inTransaction(&in), S_OK);
    EXPECT_FALSE(truth(in));
}

TEST_P(ConfirmAndCancel, AttributesInErrorRefuseTheConfirmBeforeAnyoneIsAsked)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    BmBaseClass& o = *order->base();
    ASSERT_EQ(o.beginTransaction(), S_OK);
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(o.newObject(VariantValue::missing().get(), &made), S_OK);
    std::int32_t errors = 0;
    ASSERT_EQ(o.get_errorCount(&errors), S_OK);
    ASSERT_EQ(o.checkMandatoryFields(), S_OK);
    Bstr customer("customer");
    std::int32_t status = 0;
    ASSERT_EQ(o.getAttributeStatus(customer.address(), &status), S_OK);
    EXPECT_EQ(status & 0x100000, 0x100000);
    // The new order's key is still null too: the object server lists it.
    Bstr key("id");
    ASSERT_EQ(o.getAttributeStatus(key.address(), &status), S_OK);
    EXPECT_EQ(status & 0x100000, 0x100000);
    ASSERT_EQ(o.get_errorCount(&errors), S_OK);
    EXPECT_EQ(errors, 2);
    log.clear();
    app->errorStack()->clearAllErrors();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    EXPECT_EQ(numberOf(o.confirm(&confirmed)), 11013);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{11013});
}

INSTANTIATE_TEST_SUITE_P(Databases, ConfirmAndCancel, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
