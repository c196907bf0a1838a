// Positioning in the container of a base: stepping forwards and backwards,
// by index and by an attribute's value, and the default position.
#include "container_support.h"

namespace {

using namespace qyx::test;

// Each test starts with a customer as top node, the stored customer Mayer attached to it, and an
// address base that follows the customer's "addresses" reference. Its container holds Berlin at
// index 0 and Munich at index 1, and the tests count on that order.
class Positions : public OrdersBases {
protected:
    void SetUp() override
    {
        OrdersBases::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        customer = top<orders::Customer>();
        // The follower needs the customer's business object as its parent, and attaching Mayer
        // needs both, so these three steps keep their order.
        addresses = follower<orders::Address>(*customer, "Customer", "addresses");
        attachMayer(*customer, *addresses);
    }
    void TearDown() override
    {
        // The child goes before its parent, and both before the layer beneath them is torn down.
        addresses.reset();
        customer.reset();
        OrdersBases::TearDown();
    }
    BmBaseClass& base() { return baseOf(*addresses); }
    std::int32_t index()
    {
        // Starts at a value that is no index, so an answer that was never written shows up in the
        // comparison.
        std::int32_t at = -2;
        EXPECT_EQ(base().getIndex(VariantValue::missing().get(), &at), S_OK);
        return at;
    }
    // Takes away the current object but leaves the container filled, which gives the state "no
    // position". A failed ASSERT leaves this helper alone, and the calling test goes on.
    void drop()
    {
        VARIANT_BOOL dropped = VARIANT_FALSE;
        ASSERT_EQ(base().dropObject(VariantValue::boolean(false).get(), &dropped), S_OK);
    }

    ObjectRef<orders::Customer> customer;
    ObjectRef<orders::Address> addresses;
};

TEST_P(Positions, StepsForwardsAndBackwardsThroughTheAddresses)
{
    VARIANT_BOOL moved = VARIANT_FALSE;
    ASSERT_EQ(base().firstObject(&moved), S_OK) << server->trace();
    EXPECT_TRUE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Berlin");
    ASSERT_EQ(base().nextObject(&moved), S_OK);
    EXPECT_TRUE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Munich");
    // The end answers False and keeps the object.
    ASSERT_EQ(base().nextObject(&moved), S_OK);
    EXPECT_FALSE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Munich");
    // Indexes count from 0, so the second of two addresses is 1.
    EXPECT_EQ(index(), 1);
    ASSERT_EQ(base().previousObject(&moved), S_OK);
    EXPECT_TRUE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Berlin");
    // The front behaves as the end does: False, and Berlin stays current.
    ASSERT_EQ(base().previousObject(&moved), S_OK);
    EXPECT_FALSE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Berlin");
    // Running into either end is an ordinary answer, not an error to file.
    EXPECT_TRUE(stackedNumbers().empty());
}

TEST_P(Positions, WithoutAPositionPreviousTakesTheLastAndNextTheFirst)
{
    VARIANT_BOOL moved = VARIANT_FALSE;
    ASSERT_EQ(base().firstObject(&moved), S_OK);
    drop();
    // With no current object, stepping back enters the container from its end, so Munich comes
    // first.
    ASSERT_EQ(base().previousObject(&moved), S_OK) << server->trace();
    EXPECT_TRUE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Munich");
    // Needed again: from Munich, the last address, the next step would answer False instead of
    // starting over at Berlin.
    drop();
    ASSERT_EQ(base().nextObject(&moved), S_OK);
    EXPECT_TRUE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Berlin");
}

TEST_P(Positions, SetPositionAnswersTheRealIndexAndRefusesANegativeOne)
{
    std::int32_t at = 1;
    // The preset -5 differs from the expected 1, so the check below proves that the real index was
    // written through the reference.
    VariantValue real = VariantValue::number(-5);
    VARIANT byRef{};
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &real.get();
    VARIANT_BOOL moved = VARIANT_FALSE;
    ASSERT_EQ(base().setPosition(&at, &byRef, VariantValue::missing().get(), &moved), S_OK);
    EXPECT_TRUE(truth(moved));
    EXPECT_EQ(longOf(real.get()), 1);
    EXPECT_EQ(current(base(), "city"), "Munich");
    // The same object again changes nothing.
    ObjectRef<IDispatch> before;
    // Both references are held until the comparison, so equal pointers mean the same object and
    // not a reused address.
    base().get_myBdDataObject(before.out());
    ASSERT_EQ(base().setPosition(&at, &byRef, VariantValue::missing().get(), &moved), S_OK);
    ObjectRef<IDispatch> after;
    base().get_myBdDataObject(after.out());
    EXPECT_EQ(before.get(), after.get());
    // Beyond the end: False, the object stays.
    at = 7;
    ASSERT_EQ(base().setPosition(&at, &byRef, VariantValue::missing().get(), &moved), S_OK);
    EXPECT_FALSE(truth(moved));
    EXPECT_EQ(current(base(), "city"), "Munich");
    // A negative index: 10051 at once, nothing on the stack, early and late.
    at = -1;
    EXPECT_EQ(numberOf(base().setPosition(&at, &byRef, VariantValue::missing().get(), &moved)), 10051);
    VariantValue answer;
    std::int32_t minusOne = -1;
    VARIANT indexRef{};
    indexRef.vt = VT_BYREF | VT_I4;
    indexRef.plVal = &minusOne;
    // The same refusal has to come through IDispatch, where the index arrives as a referenced
    // 32-bit number inside a VARIANT.
    EXPECT_EQ(numberOf(lateBound(base().self(), "setPosition", DISPATCH_METHOD, {byRef, indexRef}, answer.out())),
              10051);
    // Unlike getIndex without an object, which files its number, this refusal leaves the error
    // stack empty.
    EXPECT_TRUE(stackedNumbers().empty());
}

TEST_P(Positions, SetPositionByAttributeComparesInTheColumnsType)
{
    // Each case names the attribute, the value sought, the expected answer and the city that is
    // current afterwards. For the three misses the city is Berlin, because the position must not
    // move.
    struct Case {
        const char* attribute;
        VariantValue value;
        bool found;
        const char* city;
    };
    const Case cases[] = {
        {"city", textArg("Munich"), true, "Munich"},
        // A number against the text column zip compares its text.
        {"zip", VariantValue::number(10115), true, "Berlin"},
        {"city", textArg("Paris"), false, "Berlin"},
        {"street", VariantValue::null(), false, "Berlin"},
        {"nosuchattribute", textArg("x"), false, "Berlin"},
    };
    for (const Case& c : cases) {
        VARIANT_BOOL moved = VARIANT_FALSE;
        // Every case begins at Berlin, so a hit left by the case before cannot pass for this one's
        // result. The zip case finds the object that is already current, so its city alone would
        // show nothing and the answer counts.
        ASSERT_EQ(base().firstObject(&moved), S_OK);
        Bstr name(c.attribute);
        // Preset to True, so a miss has to write False.
        VARIANT_BOOL found = VARIANT_TRUE;
        ASSERT_EQ(base().setPositionByAttribute(name.address(), c.value.get(), &found), S_OK) << c.attribute;
        EXPECT_EQ(truth(found), c.found) << c.attribute;
        EXPECT_EQ(current(base(), "city"), c.city) << c.attribute;
    }
    Bstr city("city");
    VARIANT_BOOL found = VARIANT_FALSE;
    // The last case left Berlin at index 0, so index 1 below comes from this call.
    ASSERT_EQ(base().setPositionByAttribute(city.address(), textArg("Munich").get(), &found), S_OK);
    EXPECT_EQ(index(), 1);
    // It never raises, and files nothing.
    EXPECT_TRUE(stackedNumbers().empty());
}

TEST_P(Positions, OnAnEmptyContainerTheStoredObjectIsFoundAndTheContainerStays)
{
    VARIANT_BOOL moved = VARIANT_FALSE;
    ASSERT_EQ(base().firstObject(&moved), S_OK);
    for (int i = 0; i < 2; ++i) {
        // Index 0 both times: removing Berlin moves Munich down from 1 to 0, and the second pass
        // removes it there.
        std::int32_t first = 0;
        ASSERT_EQ(base().removeAt(&first), S_OK) << server->trace();
    }
    // The object has to go as well as the container's entries, so that Munich below can come from
    // the search alone.
    drop();
    ObjectRef<IDispatch> container;
    base().get_myBdDataContainer(container.out());
    Bstr city("city");
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(base().setPositionByAttribute(city.address(), textArg("Munich").get(), &found), S_OK);
    EXPECT_TRUE(truth(found)) << server->trace();
    EXPECT_EQ(current(base(), "city"), "Munich");
    ObjectRef<IDispatch> after;
    base().get_myBdDataContainer(after.out());
    // The object was found in the store, yet the base keeps the same container and the container
    // stays at zero entries; a current object need not be a member of it.
    EXPECT_EQ(after.get(), container.get());
    EXPECT_EQ(containerCount(base()), 0);

    // The default position on the empty container drops the object.
    VARIANT_BOOL positioned = VARIANT_TRUE;
    // Preset to True, so the False below was written by the call.
    ASSERT_EQ(base().setDefaultPosition(&positioned), S_OK);
    EXPECT_FALSE(truth(positioned));
    EXPECT_EQ(current(base(), "city"), "Nothing");
}

TEST_P(Positions, GetIndexNeedsAContainerAndAnObject)
{
    VARIANT_BOOL moved = VARIANT_FALSE;
    ASSERT_EQ(base().firstObject(&moved), S_OK);
    drop();
    std::int32_t at = 0;
    // The container is still there after the drop, so the missing object gives 11004.
    EXPECT_EQ(numberOf(base().getIndex(VariantValue::missing().get(), &at)), 11004);
    // A customer that had nothing attached has no container either, and that gives 11010.
    const auto bare = top<orders::Customer>();
    EXPECT_EQ(numberOf(baseOf(*bare).getIndex(VariantValue::missing().get(), &at)), 11010);
    // Both errors are filed, the older one first.
    EXPECT_EQ(stackedNumbers(), (std::vector<std::int32_t>{11004, 11010}));
}

TEST_P(Positions, AnInsertedNewObjectIsTheCurrentPosition)
{
    VARIANT_BOOL made = VARIANT_FALSE;
    // The new address is made under the attached customer Mayer, whose key 1 it takes as its
    // reference value.
    const HRESULT hr = base().newObject(VariantValue::missing().get(), &made);
    ASSERT_EQ(hr, S_OK) << server->trace();
    // The new address keeps Mayer's reference values after the default
    // position.
    VARIANT_BOOL positioned = VARIANT_FALSE;
    ASSERT_EQ(base().setDefaultPosition(&positioned), S_OK);
    // Had the default position dropped the new object or gone elsewhere without one, this would
    // not read 1.
    EXPECT_EQ(current(base(), "customer"), "1");
}

// Value-parameterised tests run only once instantiated; here each test runs against both
// databases, named by databaseName.
INSTANTIATE_TEST_SUITE_P(Databases, Positions, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
