// The example's business classes before a confirm: an order refuses while
// it has no lines, and agrees as its base does once its lines child holds
// one.
#include "business_objects.h"
#include "orders_layer_support.h"

namespace {

using namespace qyx::test;

using OrdersPreConfirm = OrdersLayer;

TEST_P(OrdersPreConfirm, AnOrderRefusesWhileItHasNoLines)
{
    const ObjectRef<orders::Order> order = orders::Order::make(*app);
    IDispatch* application = static_cast<BmApp*>(app.get());
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(order->init(&application, VariantValue::missing().get(), VariantValue::missing().get(), &done), S_OK);
    VARIANT_BOOL agreed = VARIANT_TRUE;
    ASSERT_EQ(order->preConfirm(&agreed), S_OK);
    EXPECT_FALSE(truth(agreed)) << "no lines child";

    // Its lines child with order 1's two lines.
    const VariantValue lineReference = reference("Order", "lines");
    const ObjectRef<orders::OrderLine> lines = orders::OrderLine::make(*app);
    IDispatch* parent = static_cast<orders::OrdersBusiness*>(order.get());
    ASSERT_EQ(lines->init(&parent, lineReference.get(), VariantValue::missing().get(), &done), S_OK);
    IDispatch* child = lines->base();
    Bstr name("lines");
    ASSERT_EQ(order->base()->addChild(&child, name.address(), &done), S_OK);
    agreed = VARIANT_TRUE;
    ASSERT_EQ(order->preConfirm(&agreed), S_OK);
    EXPECT_FALSE(truth(agreed)) << "the order has no object, so no lines";

    IDispatch* stored = this->stored("Order", "id", VariantValue::number(1).get()).detach();
    VARIANT_BOOL updateParent = VARIANT_FALSE;
    ASSERT_EQ(order->attachDataObject(&stored, &updateParent), S_OK);
    stored->Release();
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(lines->hasContainer(&has), S_OK);
    agreed = VARIANT_FALSE;
    ASSERT_EQ(order->preConfirm(&agreed), S_OK);
    EXPECT_TRUE(truth(agreed));

    // A customer agrees as its base does.
    const ObjectRef<orders::Customer> customer = orders::Customer::make(*app);
    ASSERT_EQ(customer->init(&application, VariantValue::missing().get(), VariantValue::missing().get(), &done), S_OK);
    agreed = VARIANT_FALSE;
    ASSERT_EQ(customer->preConfirm(&agreed), S_OK);
    EXPECT_TRUE(truth(agreed));
}

INSTANTIATE_TEST_SUITE_P(Databases, OrdersPreConfirm, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
