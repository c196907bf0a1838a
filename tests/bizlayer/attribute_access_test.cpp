// Attribute access of a business-object base on the example's tables: the
// current-object check, locate mode of setBmAttribute, the container's
// grids and columns, the statuses and values for forms, the fallbacks of a
// class with derived classes, and dictionary properties.
#include "orders_layer_support.h"

#include <algorithm>
#include <functional>

#include "automation/safearray.h"

namespace {

using namespace qyx::test;

using AttributeAccess = OrdersLayer;

// The id closes each assertion text, so the first test needs it to build the exact message it
// expects.
std::string objectIdOf(BmBaseClass& base)
{
    return readText([&](BSTR* t) { return base.get_objectId(t); });
}

// Hands back a reference of its own, or an empty one when the node holds no object. The getter's
// result is not checked here, so callers test the reference where an object matters.
ObjectRef<IDispatch> heldObject(BmBaseClass& base)
{
    ObjectRef<IDispatch> object;
    base.get_myBdDataObject(object.out());
    return object;
}

// Copies one element out of an array whose elements are VARIANTs, with one index per dimension in
// `at`. Callers check the array's type first, because an array of another element type would write
// raw element bytes into the VARIANT. The indices come by value since SafeArrayGetElement wants a
// pointer to non-const.
VariantValue element(const VARIANT& array, std::vector<std::int32_t> at)
{
    VariantValue value;
    EXPECT_EQ(SafeArrayGetElement(array.parray, at.data(), value.out()), S_OK);
    return value;
}

// Each row of the table is one reader called on a node to which nothing was attached. Three places
// must agree on the refusal: the returned number, a stack holding just 11004, and a single message
// box.
TEST_P(AttributeAccess, WithoutACurrentObjectTheReadersRaise11004OnceAfterTheirAssertion)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    const std::string id = objectIdOf(base);
    // Asserting is on while the table runs, as each row expects its box, and off again before
    // getBmAttribute is called.
    layerState().asserting = true;
    Bstr name("name");
    const VariantValue value = VariantValue::text("x");
    // The calls capture the name, the value and both outputs by reference, so those locals have to
    // be declared before the table and outlive it.
    struct Case {
        const char* assertion;
        std::function<HRESULT()> call;
    };
    VariantValue out;
    VARIANT_BOOL flag = VARIANT_FALSE;
    // The last two readers assert with another text, about the kind of object they accept, yet
    // raise the same 11004 as the others.
    const std::vector<Case> cases = {
        {"BmBase::getAttribute needs a current object", [&] { return base.getAttribute(name.address(), out.out()); }},
        {"BmBase::getNormalizedValue needs a current object",
         [&] { return base.getNormalizedValue(name.address(), value.get(), out.out()); }},
        {"BmBase::willAttributeChange needs a current object",
         [&] { return base.willAttributeChange(name.address(), value.get(), &flag); }},
        {"BmBase::isAttributeChanged needs a current object",
         [&] { return base.isAttributeChanged(name.address(), &flag); }},
        {"BmBase::isAttributeNull needs a current object", [&] { return base.isAttributeNull(name.address(), &flag); }},
        {"BmBase::isAttributePreviousNull needs a current object",
         [&] { return base.isAttributePreviousNull(name.address(), &flag); }},
        {"BmBase::isAttributeBeforeImageNull needs a current object",
         [&] { return base.isAttributeBeforeImageNull(name.address(), &flag); }},
        {"BmBase::getAttributeArray needs a current object",
         [&] { return base.getAttributeArray(variantArray({VariantValue::text("name")}).get(), out.out()); }},
        {"BmBase::getAttributePrevious: Only allowed with VxDataObject",
         [&] { return base.getAttributePrevious(name.address(), out.out()); }},
        {"BmBase::getAttributeBeforeImage: Only allowed with VxDataObject",
         [&] { return base.getAttributeBeforeImage(name.address(), out.out()); }},
    };
    for (const Case& c : cases) {
        // Stack and boxes both collect over calls. Without clearing, the second row would already
        // find {11004, 11004} and two boxes.
        app->errorStack()->clearAllErrors();
        boxes->shown.clear();
        EXPECT_EQ(numberOf(c.call()), 11004) << c.assertion;
        EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{11004}) << c.assertion;
        // This has to stop the test on failure, because the next line reads the first box.
        ASSERT_EQ(boxes->texts().size(), 1u) << c.assertion;
        EXPECT_EQ(boxes->texts()[0], "Assertion failed: " + std::string(c.assertion) + " " + id);
    }
    layerState().asserting = false;
    // The variant starts as a text so that the Null must have been written by the call. Unlike the
    // readers in the table, getBmAttribute answers Null without an object instead of raising.
    VariantValue answer = VariantValue::text("not read");
    ASSERT_EQ(base.getBmAttribute(name.address(), answer.out()), S_OK);
    EXPECT_TRUE(isNull(answer.get()));
}

// On a node outside a transaction and outside filter mode, setting an attribute is a search:
// "C1002" for `number` makes the customer with that number current, and the name read from it is
// Adler.
TEST_P(AttributeAccess, WithoutAMasterSetBmAttributeLocatesTheObjectOfTheValue)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    Bstr number("number");
    ASSERT_EQ(base.setBmAttribute(number.address(), VariantValue::text("C1002").get(), VariantValue::missing().get()),
              S_OK);
    ASSERT_TRUE(heldObject(base));
    EXPECT_EQ(attributeText(heldObject(base).get(), "name"), "Adler");
    EXPECT_TRUE(customer->calls.empty()) << "locating writes nothing through the business object";

    // The value already held changes nothing.
    const ObjectRef<IDispatch> before = heldObject(base);
    ASSERT_EQ(base.setBmAttribute(number.address(), VariantValue::text("C1002").get(), VariantValue::missing().get()),
              S_OK);
    // Comparing pointers is meaningful because `before` still holds a reference, so the address
    // cannot have been reused for a newly fetched object.
    EXPECT_EQ(heldObject(base).get(), before.get());

    // A number nobody has drops the object without an error.
    ASSERT_EQ(base.setBmAttribute(number.address(), VariantValue::text("C9999").get(), VariantValue::missing().get()),
              S_OK);
    EXPECT_FALSE(heldObject(base));
    EXPECT_EQ(stackCount(), 0);
}

// A leading operator is cut from the text and the remainder becomes the value, which the recorded
// addToFilter call shows as attribute, value and operator between colons.
TEST_P(AttributeAccess, InFilterModeTheTextGivesTheOperatorAndTheValue)
{
    const ObjectRef<OrdersTestBusiness> line = top("OrderLine");
    BmBaseClass& base = *line->base();
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(base.setFilterMode(&on, VariantValue::missing().get(), VariantValue::missing().get()), S_OK);
    // Two-character operators must be matched before one-character ones: "<>5" read as "<" would
    // leave the value ">5". "!=" is passed on as "<>", and a text without an operator means "=".
    // ">=" alone leaves an empty text as value, while a wholly empty text arrives as Empty.
    const struct {
        const char* text;
        const char* call;
    } cases[] = {
        {"<>5", "addToFilter:price:5:<>"}, {"<5", "addToFilter:price:5:<"}, {">=", "addToFilter:price::>="},
        {"!=x", "addToFilter:price:x:<>"}, {"=x", "addToFilter:price:x:="}, {"", "addToFilter:price:Empty:="},
        {"7", "addToFilter:price:7:="},
    };
    Bstr price("price");
    for (const auto& c : cases) {
        // The comparison below covers the entire list, so a row that called twice, or a call left
        // over from the row before, would fail.
        line->calls.clear();
        ASSERT_EQ(base.setBmAttribute(price.address(), VariantValue::text(c.text).get(), VariantValue::missing().get()),
                  S_OK)
            << c.text;
        EXPECT_EQ(line->calls, std::vector<std::string>{c.call}) << c.text;
    }
    // A number goes to the base's own addToFilter.
    line->calls.clear();
    // With no text to parse, the call does not pass through the business object. Its list stays
    // empty and the effect is read back from the filter itself.
    ASSERT_EQ(base.setBmAttribute(price.address(), VariantValue::number(5).get(), VariantValue::missing().get()), S_OK);
    EXPECT_TRUE(line->calls.empty());
    EXPECT_EQ(readText([&](BSTR* t) { return base.getFilterAttribute(price.address(), t); }), "5");
}

// Reads the lines of order 1 as a grid, as a column, as one value and as one row, then goes
// through the answers for indices and nodes that have no such row.
TEST_P(AttributeAccess, TheContainersGridColumnAndValuesComeFromItsRows)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
    // Attaching order 1 to the parent gives the follower its rows. The container is checked right
    // afterwards, since the reads below depend on it.
    ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(1).get()).get()), S_OK);
    BmBaseClass& base = *lines->base();
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(base.hasContainer(&has), S_OK);
    ASSERT_TRUE(truth(has));

    std::int32_t start = 0;
    // Ten rows are asked for although the order has two; the answer holds only the rows that
    // exist.
    std::int32_t rows = 10;
    VariantValue real;
    VariantValue grid;
    const VariantValue names = variantArray({VariantValue::text("position"), VariantValue::text("quantity")});
    ASSERT_EQ(base.getAttributeGrid(&start, &rows, names.get(), real.out(), VariantValue::missing().get(), grid.out()),
              S_OK);
    ASSERT_EQ(grid.type(), VT_ARRAY | VT_VARIANT);
    // Both dimensions end at 1: two names in one, two rows in the other.
    std::int32_t upper = -1;
    SafeArrayGetUBound(grid.get().parray, 1, &upper);
    EXPECT_EQ(upper, 1);
    SafeArrayGetUBound(grid.get().parray, 2, &upper);
    EXPECT_EQ(upper, 1);
    // The two lines hold position 1 with quantity 2 and position 2 with quantity 10. One of the
    // mixed elements is thus a position and the other a quantity, both 2, and {1, 1} is the second
    // line's quantity.
    EXPECT_EQ(longOf(element(grid.get(), {0, 1}).get()), 2);
    EXPECT_EQ(longOf(element(grid.get(), {1, 0}).get()), 2);
    EXPECT_EQ(longOf(element(grid.get(), {1, 1}).get()), 10);

    // Not one row read, and no container: Null.
    start = 5;
    ASSERT_EQ(base.getAttributeGrid(&start, &rows, names.get(), real.out(), VariantValue::missing().get(), grid.out()),
              S_OK);
    EXPECT_TRUE(isNull(grid.get()));
    // The start goes back to 0 so that the Null of the next call comes from the order having no
    // container, not from a start behind the last row.
    start = 0;
    ASSERT_EQ(order->base()->getAttributeGrid(&start, &rows, names.get(), real.out(), VariantValue::missing().get(),
                                             grid.out()),
              S_OK);
    EXPECT_TRUE(isNull(grid.get()));

    Bstr quantity("quantity");
    VariantValue column;
    ASSERT_EQ(base.getColumn(quantity.address(), &start, &rows, &real.get(), column.out()), S_OK);
    ASSERT_EQ(column.type(), VT_ARRAY | VT_VARIANT);
    // A column has a single dimension, indexed by row, so index 1 is the second line's quantity.
    EXPECT_EQ(longOf(element(column.get(), {1}).get()), 10);

    // Indices count from 0, so 1 is the second line: quantity 10 from getAttributeAt, with the
    // real index reported as 1, and position 2 as the first element from getAttributeArrayAt.
    std::int32_t second = 1;
    VariantValue value;
    ASSERT_EQ(base.getAttributeAt(quantity.address(), &second, &real.get(), value.out()), S_OK);
    EXPECT_EQ(longOf(value.get()), 10);
    EXPECT_EQ(longOf(real.get()), 1);

    VariantValue values;
    ASSERT_EQ(base.getAttributeArrayAt(&second, names.get(), real.out(), values.out()), S_OK);
    EXPECT_EQ(longOf(element(values.get(), {0}).get()), 2);

    // An improper index is raised without an entry; no object at the
    // index is filed as the object server's 10051.
    std::int32_t negative = -1;
    EXPECT_EQ(numberOf(base.getAttributeAt(quantity.address(), &negative, &real.get(), value.out())), 10051);
    EXPECT_EQ(stackCount(), 0);
    // Index 7 lies behind the two rows. The stack was empty just before, so the one entry found
    // below belongs to this call.
    std::int32_t beyond = 7;
    EXPECT_EQ(numberOf(base.getAttributeArrayAt(&beyond, names.get(), real.out(), values.out())), 10051);
    const std::vector<StackEntry> entries = stackEntries(*app->errorStack());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].errorId, "FW:10051");
    // Without a container: 11010.
    EXPECT_EQ(numberOf(order->base()->getAttributeArrayAt(&second, names.get(), real.out(), values.out())), 11010);
}

// The form passes a list of ids and gets back one status and one value per id, at the same index.
// The three calls differ in whether an object is attached and whether values are wanted.
TEST_P(AttributeAccess, StatusesAndValuesForAFormHaveTheirDefaults)
{
    const ObjectRef<OrdersTestBusiness> line = top("OrderLine");
    BmBaseClass& base = *line->base();
    // One list mixes an attribute with a name that has no value in the order line, which is why
    // the two elements are answered differently further down.
    VariantValue ids = variantArray({VariantValue::text("quantity"), VariantValue::text("Print")});

    // Without an object: valid and enabled, and Null values.
    VariantValue stati;
    // An output that comes in Empty is filled, while one that comes in Null is left alone; the
    // second call uses that to ask for statuses only.
    VariantValue values;
    ASSERT_EQ(base.getInfoAttributeArray(&ids.get(), &stati.get(), &values.get()), S_OK);
    ASSERT_EQ(stati.type(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(longOf(element(stati.get(), {0}).get()), 0x30000);
    EXPECT_EQ(longOf(element(stati.get(), {1}).get()), 0x30000);
    EXPECT_TRUE(isNull(element(values.get(), {0}).get()));

    ASSERT_EQ(attach(*line, stored("OrderLine", "quantity", VariantValue::number(10).get()).get()), S_OK);
    VariantValue stati2;
    VariantValue values2 = VariantValue::null();
    ASSERT_EQ(base.getInfoAttributeArray(&ids.get(), &stati2.get(), &values2.get()), S_OK);
    EXPECT_TRUE(isNull(values2.get())) << "a Null part is not wanted";
    // With an object attached the attribute's status may carry further bits, so only these two are
    // compared. The status of "Print" is still compared whole.
    EXPECT_EQ(longOf(element(stati2.get(), {0}).get()) & 0x30000, 0x30000);
    EXPECT_EQ(longOf(element(stati2.get(), {1}).get()), 0x30000);
    VariantValue values3;
    ASSERT_EQ(base.getInfoAttributeArray(&ids.get(), &stati2.get(), &values3.get()), S_OK);
    EXPECT_EQ(longOf(element(values3.get(), {0}).get()), 10);
    // A name without an attribute gets Empty once an object is attached, where the first call
    // without an object gave Null for the attribute.
    EXPECT_EQ(element(values3.get(), {1}).type(), VT_EMPTY);

    // No ids: the assertion shows whatever asserting says.
    VariantValue none;
    // An Empty variant is no array, yet the call succeeds and only shows the box. This test does
    // not switch asserting on, and the text carries no object id at its end.
    ASSERT_EQ(base.getInfoAttributeArray(&none.get(), &stati.get(), &values.get()), S_OK);
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: BmBase::getInfoAttributeArray: need array of attribute ids!"});
}

// The same unknown name is asked for before and after the inheritance switch: first it is an
// error, then it counts as an attribute that is Null.
TEST_P(AttributeAccess, AClassWithDerivedClassesReadsAnUnknownNameAsNull)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    ASSERT_EQ(attach(*customer, stored("Customer", "id", VariantValue::number(1).get()).get()), S_OK);
    Bstr unknown("discount");
    VariantValue value;
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(numberOf(base.getAttribute(unknown.address(), value.out())), 10039);
    EXPECT_EQ(numberOf(base.isAttributeNull(unknown.address(), &flag)), 10039);
    // Removes the entries of the two refused calls, so that the final count of 0 speaks for the
    // calls made with inheritance on.
    app->errorStack()->clearAllErrors();

    // From here both readers answer Null and both null checks answer true, with success and no
    // entry on the stack.
    ASSERT_EQ(base.put_hasInheritance(VARIANT_TRUE), S_OK);
    ASSERT_EQ(base.getAttribute(unknown.address(), value.out()), S_OK);
    EXPECT_TRUE(isNull(value.get()));
    ASSERT_EQ(base.getBmAttribute(unknown.address(), value.out()), S_OK);
    EXPECT_TRUE(isNull(value.get()));
    ASSERT_EQ(base.isAttributeNull(unknown.address(), &flag), S_OK);
    EXPECT_TRUE(truth(flag));
    ASSERT_EQ(base.isAttributePreviousNull(unknown.address(), &flag), S_OK);
    EXPECT_TRUE(truth(flag));
    EXPECT_EQ(stackCount(), 0);
}

// Neither the properties nor the validation need a current object: nothing is attached to this
// node.
TEST_P(AttributeAccess, DictionaryPropertiesAndValidation)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    Bstr name("name");
    Bstr label("label");
    VariantValue value;
    ASSERT_EQ(base.getProperty(name.address(), label.address(), value.out()), S_OK);
    EXPECT_EQ(textOf(value.get()), "Name");
    Bstr unknown("discount");
    // An unknown attribute is no error here, in contrast to getAttribute and its 10039. The
    // property simply comes back Empty.
    ASSERT_EQ(base.getProperty(unknown.address(), label.address(), value.out()), S_OK);
    EXPECT_EQ(value.type(), VT_EMPTY);
    EXPECT_EQ(stackCount(), 0);

    Bstr number("number");
    VARIANT_BOOL valid = VARIANT_FALSE;
    // The verdict comes only through the flag. "C7" passes and "X7" does not, but both calls
    // succeed and neither leaves an entry.
    ASSERT_EQ(base.checkAttribute(number.address(), VariantValue::text("C7").get(), &valid), S_OK);
    EXPECT_TRUE(truth(valid));
    ASSERT_EQ(base.checkAttribute(number.address(), VariantValue::text("X7").get(), &valid), S_OK);
    EXPECT_FALSE(truth(valid));
    EXPECT_EQ(stackCount(), 0);
}

// The order starts on order 1 with Mayer as its buyer. Giving the buyer another customer moves the
// order node to an order of that customer.
TEST_P(AttributeAccess, AChildThatTakesAnotherObjectExchangesTheParentsObjectInNormalMode)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    const ObjectRef<OrdersTestBusiness> buyer = follower(*order, "buyer", "Customer");
    ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(1).get()).get()), S_OK);
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(buyer->base()->hasCurrentObject(&has), S_OK);
    ASSERT_EQ(attributeText(heldObject(*buyer->base()).get(), "name"), "Mayer");

    // The buyer takes Adler: the order follows to Adler's order.
    IDispatch* adler = stored("Customer", "id", VariantValue::number(2).get()).detach();
    VARIANT_BOOL updateParent = VARIANT_TRUE;
    ASSERT_EQ(buyer->base()->attachDataObject(&adler, &updateParent), S_OK);
    // detach gave up the wrapper's ownership of this reference, so the test has to release it by
    // hand.
    adler->Release();
    // Both values are needed to tell an exchange from a write: order 1 with its customer changed
    // to 2 would still show id 1.
    EXPECT_EQ(attributeText(heldObject(*order->base()).get(), "id"), "2");
    EXPECT_EQ(attributeText(heldObject(*order->base()).get(), "customer"), "2");
}

TEST_P(AttributeAccess, TheCurrentObjectAnswersForItsValuesWithoutChangingThem)
{
    const ObjectRef<OrdersTestBusiness> line = top("OrderLine");
    BmBaseClass& base = *line->base();
    ASSERT_EQ(attach(*line, stored("OrderLine", "quantity", VariantValue::number(2).get()).get()), S_OK);
    Bstr price("price");
    Bstr quantity("quantity");
    // The value held is no change.
    VARIANT_BOOL flag = VARIANT_TRUE;
    // The flag starts as true, so the false read afterwards must have come from the call. The line
    // was found by its quantity of 2, hence 2 is no change.
    ASSERT_EQ(base.willAttributeChange(quantity.address(), VariantValue::number(2).get(), &flag), S_OK);
    EXPECT_FALSE(truth(flag));
    // The new value may be a text as well: "3" against the held 2 counts as a change. This and the
    // next call only ask and store nothing.
    ASSERT_EQ(base.willAttributeChange(quantity.address(), VariantValue::text("3").get(), &flag), S_OK);
    EXPECT_TRUE(truth(flag));
    VariantValue value;
    ASSERT_EQ(base.getNormalizedValue(quantity.address(), VariantValue::text("7").get(), value.out()), S_OK);
    EXPECT_EQ(longOf(value.get()), 7);
    ASSERT_EQ(base.isAttributeChanged(price.address(), &flag), S_OK);
    EXPECT_FALSE(truth(flag));
    ASSERT_EQ(base.isAttributeNull(price.address(), &flag), S_OK);
    EXPECT_FALSE(truth(flag));
    ASSERT_EQ(base.getAttributeBeforeImage(price.address(), value.out()), S_OK);
    // Only the first four characters are compared, because the price may be written as 39.9 or
    // 39.90 depending on the decimals that come along.
    EXPECT_EQ(variantToString(value.get()).substr(0, 4), "39.9");
    // One unknown name in the list does not fail the whole call. The position is still delivered
    // at index 0, and the stack is still empty at the end of the test.
    const VariantValue names = variantArray({VariantValue::text("position"), VariantValue::text("nosuch")});
    ASSERT_EQ(base.getAttributeArray(names.get(), value.out()), S_OK);
    VariantValue first;
    std::int32_t at = 0;
    ASSERT_EQ(SafeArrayGetElement(value.get().parray, &at, first.out()), S_OK);
    EXPECT_EQ(longOf(first.get()), 1);

    // setBmObjectAttribute: setBmAttribute of another business object.
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    IDispatch* other = customer->self();
    Bstr number("number");
    ASSERT_EQ(base.setBmObjectAttribute(&other, number.address(), VariantValue::text("C1003").get(),
                                        VariantValue::missing().get()),
              S_OK);
    EXPECT_EQ(attributeText(heldObject(*customer->base()).get(), "name"), "O'Brien");
    EXPECT_EQ(stackCount(), 0);
}

// Refused input must leave the line, its modified state and the open transaction as they were.
// After three refusals a proper value is set and confirmed in the same transaction to show that it
// still works.
TEST_P(AttributeAccess, BadInputRaisesWithItsEntryAndLosesNothingOfTheTransaction)
{
    // Without a master nothing is deleted.
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    ASSERT_EQ(attach(*customer, stored("Customer", "id", VariantValue::number(2).get()).get()), S_OK);
    EXPECT_EQ(numberOf(customer->base()->Delete()), 11002);
    ASSERT_FALSE(stackedNumbers().empty());
    EXPECT_EQ(stackedNumbers().back(), 11002);
    EXPECT_EQ(sqlValue("SELECT count(*) FROM customer WHERE id = 2"), "1");

    // The second round runs on the data the first one stored, and both go through the same
    // refusals, once by direct call and once by member name.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late-bound" : "early-bound");
        const ObjectRef<OrdersTestBusiness> order = top("Order");
        const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
        BmBaseClass& l = *lines->base();
        ASSERT_EQ(order->base()->beginTransaction(), S_OK);
        // The lines join the order's transaction before any value is set, so that the one confirm
        // on the order stores the line too.
        IDispatch* joining = lines->self();
        ASSERT_EQ(order->base()->addToTransaction(&joining), S_OK);
        // Order 3's one line: one desk lamp.
        ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(3).get()).get()), S_OK);
        std::int32_t first = 0;
        VariantValue realIndex;
        VARIANT_BOOL done = VARIANT_FALSE;
        // Moving to index 0 makes the order's only line current; setAttribute then works on that
        // object.
        ASSERT_EQ(l.setPosition(&first, realIndex.out(), VariantValue::missing().get(), &done), S_OK);
        ASSERT_TRUE(heldObject(l));
        const std::string held = attributeText(heldObject(l).get(), "quantity");
        const struct {
            const char* name;
            VariantValue value;
            std::int32_t number;
        } cases[] = {
            {"quantty", VariantValue::number(5), 10039},
            // A text is read by the domain's validation: "many" reads as 0.
            {"quantity", VariantValue::text("many"), 10001},
            // A value of a type the domain cannot take.
            {"quantity", variantArray({VariantValue::number(5)}), 10096},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.number);
            // Leaves only this row's entries, of which the last is expected to carry the returned
            // number.
            app->errorStack()->clearAllErrors();
            HRESULT hr = S_OK;
            if (late) {
                // The late-bound call leaves the optional refresh argument out, where the direct
                // call has to pass a missing value for it.
                hr = lateBound(l.self(), "setAttribute", DISPATCH_METHOD, {textArg(c.name).get(), c.value.get()});
            } else {
                Bstr name(c.name);
                hr = l.setAttribute(name.address(), c.value.get(), VariantValue::missing().get());
            }
            EXPECT_EQ(numberOf(hr), c.number);
            const std::vector<StackEntry> stack = stackEntries(*app->errorStack());
            ASSERT_FALSE(stack.empty());
            EXPECT_EQ(stack.back().number, c.number) << ::testing::PrintToString(stack);
            EXPECT_EQ(stack.back().errorId, "FW:" + std::to_string(c.number)) << "the object server's error object";
            // The last entry's parameters must contain the name as the caller wrote it, so the
            // first row looks for "quantty".
            const std::vector<std::string> parameters =
                entryParameters(*app->errorStack(), static_cast<std::int16_t>(stack.size() - 1));
            EXPECT_NE(std::find(parameters.begin(), parameters.end(), c.name), parameters.end())
                << "it names the attribute: " << ::testing::PrintToString(parameters);
            // Starts as true so that false must be an answer: a refused value does not mark the
            // line as modified.
            VARIANT_BOOL modified = VARIANT_TRUE;
            ASSERT_EQ(l.isModified(&modified), S_OK);
            EXPECT_FALSE(truth(modified));
            EXPECT_EQ(attributeText(heldObject(l).get(), "quantity"), held);
        }
        Bstr quantity("quantity");
        // The rounds store different values, 3 and then 4. With equal ones the late-bound round
        // would change nothing, and its query would be satisfied by what the first round left.
        ASSERT_EQ(l.setAttribute(quantity.address(), VariantValue::number(late ? 4 : 3).get(),
                                 VariantValue::missing().get()),
                  S_OK);
        VARIANT_BOOL confirmed = VARIANT_FALSE;
        ASSERT_EQ(order->base()->confirm(&confirmed), S_OK) << server->trace();
        EXPECT_TRUE(truth(confirmed));
        EXPECT_EQ(sqlValue("SELECT quantity FROM orderline WHERE order_id = 3 AND position = 1"), late ? "4" : "3");
        // The article and the number of lines stay the same, so the confirm updated the one row
        // and neither rewrote its other column nor added a line.
        EXPECT_EQ(sqlValue("SELECT article FROM orderline WHERE order_id = 3 AND position = 1"), "1");
        EXPECT_EQ(sqlValue("SELECT count(*) FROM orderline WHERE order_id = 3"), "1");
    }
}

// Each test above runs once per database, and databaseName supplies the suffix that tells the runs
// apart.
INSTANTIATE_TEST_SUITE_P(Databases, AttributeAccess, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
