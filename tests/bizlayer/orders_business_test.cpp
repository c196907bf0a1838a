// The example's business classes on its own tables: a customer's base
// attaches the customer a number finds, a child follows its addresses, and
// cleanup waits until the application lets go of the business objects.
#include "application_support.h"
#include "base_support.h"
#include "business_objects.h"
#include "orders_layer.h"

namespace {

using namespace qyx::test;

// Adds nothing to the fixture, but gives these tests a suite name of their own for the
// instantiation below.
class OrdersBusinessObjects : public OrdersLayer {};

TEST_P(OrdersBusinessObjects, ACustomersAddressesFollowItAndCleanupWaitsForTheApplication)
{
    ObjectRef<orders::Customer> customer = orders::Customer::make(*app);
    IDispatch* application = static_cast<BmApp*>(app.get());
    VARIANT_BOOL done = VARIANT_FALSE;
    // The customer is a top object, so its parent is the application and no reference is passed.
    ASSERT_EQ(customer->init(&application, VariantValue::missing().get(), &done), S_OK);

    VariantValue descriptor;
    ASSERT_EQ(sessionCall("getDescriptor", {textArg("Customer").release()}, descriptor.out()), S_OK);
    VariantValue referenced = VariantValue::text("");
    // The method has a second, by-reference argument, so the VARIANT points to referenced, which
    // must live through the call. The returned reference is what ties the addresses to the
    // customer in their init.
    VARIANT byRef{};
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &referenced.get();
    VariantValue reference;
    ASSERT_EQ(lateBound(descriptor.get().pdispVal, "getRefDescrRefClass", DISPATCH_METHOD,
                        {textArg("addresses").get(), byRef}, reference.out()),
              S_OK);
    ObjectRef<orders::Address> addresses = orders::Address::make(*app);
    IDispatch* parent = static_cast<orders::OrdersBusiness*>(customer.get());
    ASSERT_EQ(addresses->init(&parent, reference.get(), &done), S_OK);
    IDispatch* child = addresses->base();
    Bstr name("addresses");
    // The child is entered under the reference's name before the customer gets its data, because
    // it is the attach that makes the addresses follow.
    ASSERT_EQ(customer->base()->addChild(&child, name.address(), &done), S_OK);

    VariantValue probe;
    ASSERT_EQ(sessionCall("getObject", {textArg("Customer").release()}, probe.out()), S_OK);
    ASSERT_EQ(lateBound(probe.get().pdispVal, "setAttribute", DISPATCH_METHOD,
                        {textArg("number").get(), textArg("C1001").get()}),
              S_OK);
    VariantValue found;
    ASSERT_EQ(lateBound(probe.get().pdispVal, "getObject", DISPATCH_METHOD, {}, found.out()), S_OK);
    IDispatch* object = found.get().pdispVal;
    // found keeps a reference of its own. The raw pointer passed by address gets a second one,
    // given back after the call.
    object->AddRef();
    VARIANT_BOOL updateParent = VARIANT_FALSE;
    ASSERT_EQ(customer->attachDataObject(&object, &updateParent), S_OK);
    object->Release();
    std::int32_t mode = 0;
    ASSERT_EQ(customer->getmode(&mode), S_OK);
    EXPECT_EQ(orders::modeName(mode), "normalMode");
    Bstr attribute("name");
    VariantValue customerName;
    ASSERT_EQ(customer->getAttribute(attribute.address(), customerName.out()), S_OK);
    EXPECT_EQ(textOf(customerName.get()), "Mayer");

    VARIANT_BOOL has = VARIANT_FALSE;
    // Nothing was attached to the addresses directly: their container, with two entries for C1001,
    // must come from the customer's attach.
    ASSERT_EQ(addresses->hasContainer(&has), S_OK);
    EXPECT_TRUE(truth(has));
    ObjectRef<IDispatch> container;
    addresses->base()->get_myBdDataContainer(container.out());
    VariantValue count;
    ASSERT_EQ(lateBound(container.get(), "Count", DISPATCH_PROPERTYGET, {}, count.out()), S_OK);
    EXPECT_EQ(longOf(count.get()), 2);
    // Released before the cleanup, so that the test holds no part of the data any longer.
    container.reset();

    VARIANT_BOOL removed = VARIANT_TRUE;
    // Answers false while customer and addresses still hold the business objects.
    ASSERT_EQ(customer->cleanup(&removed), S_OK);
    EXPECT_FALSE(truth(removed));
    // share adds a reference, so the base outlives customer.reset() and can be cleaned up a second
    // time. With both business objects let go, the answer turns to true and the registry is empty.
    const ObjectRef<BmBase> base = ObjectRef<BmBase>::share(customer->base());
    customer.reset();
    addresses.reset();
    ASSERT_EQ(base->cleanup(&removed), S_OK);
    EXPECT_TRUE(truth(removed));
    std::int32_t live = -1;
    layerState().allBmObjects->get_count(&live);
    EXPECT_EQ(live, 0);
}

TEST(OrdersModes, ModeNamesJoinTheirBits)
{
    EXPECT_EQ(orders::modeName(emptyMode), "emptyMode");
    // Set bits are joined with "+". With no bit set there is no name to give, and the number "0"
    // is returned.
    EXPECT_EQ(orders::modeName(editMode | errorMode), "editMode+errorMode");
    EXPECT_EQ(orders::modeName(0), "0");
}

INSTANTIATE_TEST_SUITE_P(Databases, OrdersBusinessObjects,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

}  // namespace
