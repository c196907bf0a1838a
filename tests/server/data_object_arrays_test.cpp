// Attribute arrays of data objects on SQLite and PostgreSQL, early- and
// late-bound: many values read in one call, and many set in one call with
// the earlier sets undone when a later one fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/data_object.h"
#include "server/members_support.h"

namespace clienttest {
namespace {

// Reads and writes several attributes of one data object per call and checks the values, the
// failures and what is left behind. The fixture inserts its rows, opens a session and fetches
// customer C1, which the tests then use through getAttributeArray and setAttributeArray. Results
// are turned into Elements, so that texts and lower bound are compared together. Failures are
// checked twice, by the HRESULT of the call and by the error the session holds afterwards.
constexpr HRESULT badObject = answerOf(10088);
// Answer to setting a key attribute such as custno or artno. The tests use it to make a set fail
// after earlier ones have succeeded.
constexpr HRESULT modifyKey = answerOf(10095);
constexpr HRESULT invalidValue = answerOf(10070);

// A VARIANT of the type VT_I2.
Value shortValue(std::int16_t number)
{
    // Filled in by hand to fix the type at VT_I2. As an index in a name array it is refused, while
    // a plain int 1 in the same place is accepted.
    Value value;
    value.get().vt = VT_I2;
    value.get().iVal = number;
    return value;
}

// A reference to the value (VT_BYREF|VT_VARIANT).
Value referenceTo(Value& target)
{
    // Holds just the address of target, which therefore has to outlive the reference.
    Value reference;
    reference.get().vt = VT_BYREF | VT_VARIANT;
    reference.get().pvarVal = &target.get();
    return reference;
}

// The elements of an array of VARIANTs as texts ("(empty)" for VT_EMPTY),
// and its lower bound.
struct Elements {
    // A bound that no test expects, so a value that is not an array of VARIANTs cannot compare
    // equal by accident.
    std::int32_t lower = -99;
    std::vector<std::string> texts;
    bool operator==(const Elements&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a mismatch, so it has to
// stay in the namespace of Elements.
void PrintTo(const Elements& elements, std::ostream* out)
{
    *out << "from " << elements.lower << " " << testing::PrintToString(elements.texts);
}

Elements elementsOf(const Value& value)
{
    Elements elements;
    // Without this check the data of another type would be read as VARIANTs below.
    if (value.type() != (VT_ARRAY | VT_VARIANT)) return elements;
    SAFEARRAY* array = value.get().parray;
    elements.lower = array->rgsabound[0].lLbound;
    for (std::uint32_t k = 0; k < array->rgsabound[0].cElements; ++k) {
        // Elements are read in place from the array's memory, not copied, and just the first
        // dimension is considered.
        const VARIANT& element = static_cast<const VARIANT*>(array->pvData)[k];
        switch (element.vt) {
        case VT_EMPTY: elements.texts.push_back("(empty)"); break;
        case VT_NULL: elements.texts.push_back("(null)"); break;
        case VT_BSTR: elements.texts.push_back(utf8FromBstr(element.bstrVal)); break;
        case VT_I4: elements.texts.push_back(std::to_string(element.lVal)); break;
        default: elements.texts.push_back("(type " + std::to_string(element.vt) + ")"); break;
        }
    }
    return elements;
}

class DataObjectArrays : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that method alone, so it has to
        // be checked before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // No region is given, which is why it reads as "(null)" later and not as "(empty)".
        database->exec("INSERT INTO customer (custno, name, city) VALUES ('C1', 'Smith', 'Berlin')");
        database->exec("INSERT INTO article (artno, label) VALUES (1, 'lamp')");
        database->exec("INSERT INTO articlemltf (artno, lang_id, descr) VALUES (1, 'en', 'Desk lamp')");
        session = openSession();
        ASSERT_TRUE(session);
        customer = byKey(session.get(), "Customer", "C1", "custno");
        ASSERT_TRUE(customer);
        // Called on the object before a test sets attributes, as is done for the article further
        // down.
        ASSERT_EQ(client.call(customer.get(), "setMaster"), S_OK);
    }
    void TearDown() override
    {
        // The objects are released before the base class tears down what they came from, the
        // customer ahead of its session.
        customer.reset();
        session.reset();
        MemberTest::TearDown();
    }
    std::string text(IDispatch* object, const char* attribute)
    {
        return client.value(object, "getAttribute", {attribute}).text();
    }
    // A failing call adds the server trace to the message, and the test goes on with whatever the
    // result then holds.
    Elements read(const Value& names)
    {
        Value result;
        EXPECT_EQ(client.call(customer.get(), "getAttributeArray", {names}, &result), S_OK) << server.trace();
        return elementsOf(result);
    }

    Ref<IDispatch> session;
    Ref<IDispatch> customer;
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectArrays,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// Index 1 stands for name, so it answers Smith. An unknown name, 9999 and -1 give an empty element
// and leave the call at S_OK.
TEST_P(DataObjectArrays, AnArrayOfNamesReadsEachValueInItsPlace)
{
    // Names and indexes; what names no attribute stays empty.
    EXPECT_EQ(read(Value::array({"custno", "nosuch", 9999, -1, 1})),
              (Elements{0, {"C1", "(empty)", "(empty)", "(empty)", "Smith"}}));
    // The result takes the lower bound of the names.
    EXPECT_EQ(read(Value::array({"name", "city", "region"}, 1)), (Elements{1, {"Smith", "Berlin", "(null)"}}));
    // A name array passed by reference.
    Value names = Value::array({"city"});
    Value reference = referenceTo(names);
    EXPECT_EQ(read(reference), (Elements{0, {"Berlin"}}));
}

TEST_P(DataObjectArrays, AnAttributeMarkedInvalidReadsEmpty)
{
    const Ref<IVxDataObject> typed = interfaceOf<IVxDataObject>(customer.get());
    // Reaches past the interface into the server's own object. The cast is unchecked and holds
    // because customer was made by the server in this process.
    NBwClass& object = *static_cast<VxDataObject*>(typed.get())->businessObject();
    object.getClassData()->getValue(object.getClassDesc()->getAttrIndex("city"))->setValid(false);
    // The same invalid city is skipped as empty here, whereas reading it alone below is a failure.
    EXPECT_EQ(read(Value::array({"name", "city"})), (Elements{0, {"Smith", "(empty)"}}));
    EXPECT_EQ(client.call(customer.get(), "getAttribute", {"city"}), invalidValue);
}

// The error parameter is a position. For a wrong element it follows the array's bounds, so the
// second name in an array from 1 gives 2. For a wrong argument it is the argument's number; with
// two plain values the second is reported, and unequal lengths count against the first.
TEST_P(DataObjectArrays, ArgumentsThatAreNoArraysOrNamesOfAnotherTypeAreRefused)
{
    struct Case {
        const char* what;
        const char* member;
        std::vector<Value> arguments;
        ErrorSeen error;
    };
    const Case cases[] = {
        {"two short indexes", "getAttributeArray", {Value::array({shortValue(0), shortValue(1)})}, {"FW:10088", {"0"}}},
        {"a short index at 2 from 1", "getAttributeArray", {Value::array({"name", shortValue(1)}, 1)},
         {"FW:10088", {"2"}}},
        {"a plain text as names", "getAttributeArray", {Value("name")}, {"FW:10088", {"1"}}},
        {"3 names and 2 values", "setAttributeArray",
         {Value::array({"name", "city", "region"}), Value::array({"Jones", "Paris"})}, {"FW:10088", {"1"}}},
        {"a plain text as values", "setAttributeArray", {Value(5), Value("Jones")}, {"FW:10088", {"2"}}},
        {"names that are no array", "setAttributeArray", {Value("name"), Value::array({"Jones"})}, {"FW:10088", {"1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value result;
        const HRESULT hr = c.arguments.size() == 1
                               ? client.call(customer.get(), c.member, {c.arguments[0]}, &result)
                               : client.call(customer.get(), c.member, {c.arguments[0], c.arguments[1]}, &result);
        EXPECT_EQ(hr, badObject);
        EXPECT_EQ(errorOf(session.get()), c.error);
    }
    // None of the refused calls may have set anything, not even those whose first name was valid.
    EXPECT_EQ(text(customer.get(), "name"), "Smith");
    EXPECT_EQ(text(customer.get(), "city"), "Berlin");
    EXPECT_EQ(client.value(customer.get(), "isModified").number(), 0);
}

// Index 2 stands for city. The values paired with nosuch and 99 are dropped without failing the
// call.
TEST_P(DataObjectArrays, AnArrayOfValuesSetsEachNamedAttribute)
{
    ASSERT_EQ(client.call(customer.get(), "setAttributeArray",
                          {Value::array({"name", 2, "nosuch", 99}), Value::array({"Jones", "Paris", "x", "y"})}),
              S_OK);
    EXPECT_EQ(text(customer.get(), "name"), "Jones");
    EXPECT_EQ(text(customer.get(), "city"), "Paris");
}

TEST_P(DataObjectArrays, AFailingSetGivesTheAttributesSetBeforeItTheirPreviousValues)
{
    ASSERT_EQ(client.call(customer.get(), "setAttribute", {"region", Value::null()}), S_OK);
    EXPECT_EQ(client.call(customer.get(), "setAttributeArray",
                          {Value::array({"name", "region", "custno", "city"}),
                           Value::array({"Jones", "EU", "C9", "Paris"})}),
              modifyKey);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10095", {"custno", "Customer"}}));
    EXPECT_EQ(text(customer.get(), "name"), "Smith");
    // The type is checked because region held NULL before the call, and the undo has to bring back
    // NULL, not an empty text.
    EXPECT_EQ(client.value(customer.get(), "getAttribute", {"region"}).type(), VT_NULL);
    EXPECT_EQ(text(customer.get(), "custno"), "C1");
    EXPECT_EQ(text(customer.get(), "city"), "Berlin");
    // An attribute named twice gets back what it held before the call.
    EXPECT_EQ(client.call(customer.get(), "setAttributeArray",
                          {Value::array({"name", "name", "custno"}), Value::array({"Jones", "Brown", "C9"})}),
              modifyKey);
    // Name went from Smith to Jones to Brown before custno failed. Restoring Jones would mean
    // undoing just the last set.
    EXPECT_EQ(text(customer.get(), "name"), "Smith");

    // A name of another type stops the sets without undoing them.
    EXPECT_EQ(client.call(customer.get(), "setAttributeArray",
                          {Value::array({"name", shortValue(1)}), Value::array({"Jones", "x"}, 5)}),
              badObject);
    // The names start at 0 and the values at 5. The wrong name is the second one, reported as 5 +
    // 1 = 6, so the position follows the values array.
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10088", {"6"}}));
    EXPECT_EQ(text(customer.get(), "name"), "Jones");
}

TEST_P(DataObjectArrays, AMultilingualTextSetBeforeTheFailureGetsItsPreviousTextBack)
{
    Ref<IDispatch> article = byKey(session.get(), "Article", 1, "artno");
    ASSERT_TRUE(article);
    ASSERT_EQ(client.call(article.get(), "setMaster"), S_OK);
    // Both descr, whose text lives in articlemltf, and the plain label are set before artno is
    // refused.
    EXPECT_EQ(client.call(article.get(), "setAttributeArray",
                          {Value::array({"descr", "label", "artno"}), Value::array({"Lantern", "lantern", 2})}),
              modifyKey);
    EXPECT_EQ(text(article.get(), "descr"), "Desk lamp");
    EXPECT_EQ(text(article.get(), "label"), "lamp");
    // The text entry holds the previous text as well.
    Value changed;
    ASSERT_EQ(client.call(session.get(), "confirm", {7}, &changed), S_OK) << server.trace();
    // Read from the table itself after confirm, since a leftover Lantern in the text entry could
    // go unnoticed when just the article is asked.
    EXPECT_EQ(database->queryText("SELECT descr FROM articlemltf WHERE artno = 1 AND lang_id = 'en'"), "Desk lamp");
}

}  // namespace
}  // namespace clienttest
