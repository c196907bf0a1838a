// Attribute values of data objects on SQLite and PostgreSQL, early-bound and
// late-bound: setting with every check, reading each kind of value, the
// previous value, the change test, NULL tests, before images, normalising
// and property evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "objects/framework_script.h"
#include "server/data_object_support.h"

namespace dataobjecttest {
namespace {

// These tests drive one stored-class object, mostly a Product, through setAttribute, getAttribute
// and members called by name, and compare the HRESULT, the VARIANT type and its content. The
// fixture creates the product and gives it key 1 before each test, so a test body starts with an
// object that is not yet inserted. Tests of stored values insert the object, confirm the session
// and then call setMaster before they change it again. Side effects are read from the server
// trace, the object's modified mark, the last error and direct SQL queries.
constexpr HRESULT noTranslation = answerOf(10039);
constexpr HRESULT illegalNull = answerOf(10069);
constexpr HRESULT modifyKey = answerOf(10095);
constexpr HRESULT badVariantType = answerOf(10096);
constexpr HRESULT onBlob = answerOf(10102);
constexpr HRESULT blobNotFromDb = answerOf(10103);
constexpr HRESULT noNullRepresentation = answerOf(10107);
constexpr HRESULT modifyReadonly = answerOf(10145);

// The trace keeps growing through a test, so the tests count this mark before and after a call and
// compare the two numbers, not merely look for its presence.
const std::string exceptionalEnd = "<<< END (exceptional) >>>";

// Counts occurrences that do not overlap, because the search resumes behind each match: "aa" is
// found twice in "aaaa". The part must not be empty, since the search would then resume at the
// same place and never end.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

// The text of a VxBcd result, read late-bound.
std::string decimalText(const VARIANT& v)
{
    // Failures come back as bracketed texts, not as assertions, so the caller's comparison fails
    // and its message shows whether the object or its text was missing.
    if (v.vt != VT_DISPATCH || v.pdispVal == nullptr) return "(no decimal)";
    Value text;
    if (FAILED(qyx::automation::callByName(v.pdispVal, "toString", DISPATCH_METHOD, {}, &text.v)) ||
        text.v.vt != VT_BSTR)
        return "(no text)";
    return utf8FromBstr(text.v.bstrVal);
}

// An object whose value (DISPID 0) is 1 and whose count the test reads.
class CountedNumber final : public qyx::automation::Object<CountedNumber, IDispatch> {
public:
    // Announces no type information, which leaves Invoke as the way to reach the value.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Answers 1 for DISPID 0 whatever the call flags are, and refuses every other member. The
    // result may be null; otherwise it is initialised without being cleared, so it must not own
    // anything on entry.
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        if (member != 0) return DISP_E_MEMBERNOTFOUND;
        if (result != nullptr) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = 1;
        }
        return S_OK;
    }
    // Reads the count through the pair AddRef and Release, whose return value is the count left
    // afterwards. The caller must hold a reference of its own, or the Release would be the last
    // one.
    ULONG references()
    {
        AddRef();
        return Release();
    }
};

// Holds the product that each test works on and shortens the calls to it. The helpers use the
// product without a check, so they rely on SetUp having got as far as creating it.
class DataObjectValues : public DataObjectTest {
protected:
    void SetUp() override
    {
        server.setTrace(6);
        DataObjectTest::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it is
        // tested here before an object is requested.
        if (IsSkipped() || HasFatalFailure()) return;
        product = getObject("Product");
        ASSERT_TRUE(product);
        // The key is set for every test; the SQL statements further down find the row by this
        // prodno = 1.
        ASSERT_EQ(product->setAttribute("prodno", number(1)), S_OK);
    }
    // GoogleTest also runs this after a skipped or failed set-up, when product may still be null;
    // reset accepts that. The object is given up before the base class takes down what it was
    // created from.
    void TearDown() override
    {
        product.reset();
        DataObjectTest::TearDown();
    }
    HRESULT set(const std::string& name, VARIANT value, VARIANT_BOOL* changed = nullptr)
    {
        return product->setAttribute(name, value, changed);
    }
    // The named member with a name argument, answering a VARIANT.
    HRESULT ask(const std::string& member, const std::string& name, VARIANT* result)
    {
        return product->call(member, {text(name)}, result);
    }
    // Turns any nonzero answer into VARIANT_TRUE, which is -1, so that the result can be compared
    // directly with the VARIANT_BOOL constants.
    VARIANT_BOOL isModified() { return product->business().isModified() != 0 ? VARIANT_TRUE : VARIANT_FALSE; }

    std::unique_ptr<DataObject> product;
};

// Two bindings times two databases: each TEST_P below runs four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectValues,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         testName);

// The cases share one product and build on each other, so their order matters. "Widget" counts as
// unchanged only because the case before stored it, and "Gadget" counts as a change because NULL
// was set just before.
TEST_P(DataObjectValues, SettingAnswersWhetherTheValueChangedAndChecksInOrder)
{
    // The value is a function so that each VARIANT is made when its case runs. The changed field
    // is compared only for S_OK and the error only for a failure; a failing case therefore leaves
    // changed at 0 as a filler.
    struct Case {
        const char* what;
        const char* attribute;
        std::function<VARIANT()> value;
        HRESULT answer;
        VARIANT_BOOL changed;
        Error error;
    };
    const Case cases[] = {
        {"a new text", "descr", [] { return text("Widget"); }, S_OK, VARIANT_TRUE, {}},
        {"the same text", "descr", [] { return text("Widget"); }, S_OK, VARIANT_FALSE, {}},
        {"trailing blanks are trimmed", "descr", [] { return text("Widget  "); }, S_OK, VARIANT_FALSE, {}},
        {"an unknown name", "nosuch", [] { return text("x"); }, noTranslation, 0, {"FW:10039", {"nosuch"}}},
        {"a read-only attribute", "label", [] { return text("x"); }, modifyReadonly, 0,
         {"FW:10145", {"label", "Product"}}},
        {"NULL without NULL representation", "code", [] { return nullValue(); }, illegalNull, 0,
         {"FW:10069", {"Product", "code"}}},
        {"NULL on a text", "descr", [] { return nullValue(); }, S_OK, VARIANT_TRUE, {}},
        {"NULL again", "descr", [] { return nullValue(); }, S_OK, VARIANT_FALSE, {}},
        {"a value after NULL", "descr", [] { return text("Gadget"); }, S_OK, VARIANT_TRUE, {}},
        {"the nil text as text", "descr", [] { return text("~"); }, S_OK, VARIANT_TRUE, {}},
        {"a date on a text", "descr", [] { return dateValue(45000); }, badVariantType, 0,
         {"FW:10096", {"descr", "Product"}}},
        {"a value on a BLOB", "picture", [] { return text("bytes"); }, onBlob, 0, {"FW:10102", {"picture", "Product"}}},
        {"an integer in range", "qty", [] { return number(5); }, S_OK, VARIANT_TRUE, {}},
        {"an integer out of range", "qty", [] { return number(500); }, answerOf(10001), 0,
         {"FW:10001", {"1", "99", "500", "Product", "qty"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the mark left by the previous case would hide that a refused value does not
        // mark the object.
        product->business().clearModified();
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a successful call that leaves the output
        // unwritten fails the comparison.
        VARIANT_BOOL changed = 7;
        const std::string before = server.trace();
        EXPECT_EQ(set(c.attribute, c.value(), &changed), c.answer);
        if (c.answer == S_OK) {
            EXPECT_EQ(changed, c.changed);
            // Setting the value the attribute holds marks the object too.
            EXPECT_EQ(isModified(), VARIANT_TRUE);
        } else {
            EXPECT_EQ(isModified(), VARIANT_FALSE);
            EXPECT_EQ(lastError(), c.error);
        }
        // An unknown name is reported, without the exceptional end.
        if (c.answer == noTranslation) {
            EXPECT_EQ(count(server.trace(), exceptionalEnd), count(before, exceptionalEnd));
        }
    }
    // The last accepted value for descr was "~", which is held as NULL and not as a text; the
    // refused date after it has left that in place.
    Value held;
    ASSERT_EQ(product->getAttribute("descr", &held.v), S_OK);
    EXPECT_EQ(held.v.vt, VT_NULL);
    Value qty;
    ASSERT_EQ(product->getAttribute("qty", &qty.v), S_OK);
    // The refused 500 lies outside the range 1 to 99 and has not replaced the 5 set before it.
    EXPECT_EQ(qty.v.lVal, 5);
}

// Before the insert the key moves freely from 1 to 2. Afterwards both another number and NULL are
// refused with the same key error, while an attribute outside the key can still be set.
TEST_P(DataObjectValues, KeysChangeOnlyBeforeTheObjectIsInserted)
{
    EXPECT_EQ(set("prodno", number(2)), S_OK);
    ASSERT_EQ(product->call("insert", {}, nullptr), S_OK);
    EXPECT_EQ(set("prodno", number(3)), modifyKey);
    EXPECT_EQ(lastError(), (Error{"FW:10095", {"prodno", "Product"}}));
    EXPECT_EQ(set("prodno", nullValue()), modifyKey);
    EXPECT_EQ(set("descr", text("after the insert")), S_OK);
}

TEST_P(DataObjectValues, EachKindReadsAsTheVariantOfItsDomain)
{
    ASSERT_EQ(set("descr", text("Widget")), S_OK);
    ASSERT_EQ(set("qty", number(12)), S_OK);
    ASSERT_EQ(set("price", text("12.5")), S_OK);
    ASSERT_EQ(set("weight", text("0.25")), S_OK);
    ASSERT_EQ(set("since", dateValue(45000)), S_OK);
    ASSERT_EQ(set("active", boolValue(true)), S_OK);
    ASSERT_EQ(set("cost", text("12.3456")), S_OK);
    // The expected content is in number for the numeric, date and Boolean types and in text for
    // strings and decimal objects; the field that does not apply holds 0 or an empty text.
    struct Case {
        const char* attribute;
        VARTYPE vt;
        double number;
        const char* text;
    };
    // Two numbers follow from the VARIANT formats: VARIANT_TRUE is -1, and VT_CY is an integer
    // scaled by 10000, so 12.3456 is held as 123456. The attribute code was never set and reads as
    // VT_NULL. Price comes as a decimal object, weight as a plain double.
    const Case cases[] = {
        {"descr", VT_BSTR, 0, "Widget"}, {"qty", VT_I4, 12, ""},     {"price", VT_DISPATCH, 0, "12.5"},
        {"weight", VT_R8, 0.25, ""},     {"since", VT_DATE, 45000, ""}, {"active", VT_BOOL, -1, ""},
        {"cost", VT_CY, 123456, ""},     {"code", VT_NULL, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        Value v;
        ASSERT_EQ(product->getAttribute(c.attribute, &v.v), S_OK);
        // The type must be asserted before the switch, because each branch reads the union member
        // that belongs to the expected type.
        ASSERT_EQ(v.v.vt, c.vt);
        switch (c.vt) {
        case VT_BSTR: EXPECT_EQ(utf8FromBstr(v.v.bstrVal), c.text); break;
        case VT_I4: EXPECT_EQ(v.v.lVal, c.number); break;
        case VT_R8: EXPECT_DOUBLE_EQ(v.v.dblVal, c.number); break;
        case VT_DATE: EXPECT_DOUBLE_EQ(v.v.date, c.number); break;
        case VT_BOOL: EXPECT_EQ(v.v.boolVal, c.number); break;
        case VT_CY: EXPECT_EQ(v.v.cyVal.int64, static_cast<std::int64_t>(c.number)); break;
        case VT_DISPATCH: EXPECT_EQ(decimalText(v.v), c.text); break;
        default: break;
        }
    }
    Value failed;
    EXPECT_EQ(product->getAttribute("nosuch", &failed.v), noTranslation);
    EXPECT_EQ(product->getAttribute("picture", &failed.v), onBlob);
}

// Neither descr nor code has been set, so both are NULL. Only descr has a text that stands for
// NULL; code fails until it holds a real value, and then the same call succeeds.
TEST_P(DataObjectValues, NullReadsAsTheNilTextOrFailsWithoutNullRepresentation)
{
    Value shown;
    ASSERT_EQ(ask("getAttributeByString", "descr", &shown.v), S_OK);
    ASSERT_EQ(shown.v.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(shown.v.bstrVal), "~");
    Value refused;
    EXPECT_EQ(ask("getAttributeByString", "code", &refused.v), noNullRepresentation);
    EXPECT_EQ(ask("getAttributeByString", "picture", &refused.v), onBlob);
    ASSERT_EQ(set("code", text("A-1")), S_OK);
    Value code;
    ASSERT_EQ(ask("getAttributeByString", "code", &code.v), S_OK);
    EXPECT_EQ(utf8FromBstr(code.v.bstrVal), "A-1");
}

// After one set there is no previous value, which is answered as VT_EMPTY and so stays distinct
// from a previous NULL. The second set moves "first" into that place.
TEST_P(DataObjectValues, ThePreviousValueIsKeptFromTheSecondSetOn)
{
    Value none;
    ASSERT_EQ(set("descr", text("first")), S_OK);
    ASSERT_EQ(ask("getAttributePrevious", "descr", &none.v), S_OK);
    EXPECT_EQ(none.v.vt, VT_EMPTY);
    ASSERT_EQ(set("descr", text("second")), S_OK);
    Value previous;
    ASSERT_EQ(ask("getAttributePrevious", "descr", &previous.v), S_OK);
    ASSERT_EQ(previous.v.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(previous.v.bstrVal), "first");
    Value wasNull;
    ASSERT_EQ(ask("isAttributePreviousNull", "descr", &wasNull.v), S_OK);
    EXPECT_EQ(wasNull.v.boolVal, VARIANT_FALSE);

    // An unknown name is raised: the exceptional end is traced.
    const std::string before = server.trace();
    Value failed;
    EXPECT_EQ(ask("getAttributePrevious", "nosuch", &failed.v), noTranslation);
    // Here exactly one more end mark is expected, unlike setAttribute, where an unknown name
    // leaves the number as it was.
    EXPECT_EQ(count(server.trace(), exceptionalEnd), count(before, exceptionalEnd) + 1);
}

TEST_P(DataObjectValues, TheChangeTestSetsNothingAndSeesAnotherWrittenForm)
{
    ASSERT_EQ(set("qty", number(5)), S_OK);
    struct Case {
        const char* what;
        std::function<VARIANT()> value;
        VARIANT_BOOL changes;
        VARIANT_BOOL representation;
        const char* traced;
    };
    // Against the held 5, the text "5 " is the same number written differently: the first answer
    // is false and the second true. A different number or NULL makes both true.
    const Case cases[] = {
        {"another written form", [] { return text("5 "); }, VARIANT_FALSE, VARIANT_TRUE,
         "Attribute qty will representation change"},
        {"the same number", [] { return number(5); }, VARIANT_FALSE, VARIANT_FALSE, "Attribute qty will not change"},
        {"another number", [] { return number(6); }, VARIANT_TRUE, VARIANT_TRUE, "Attribute qty will change"},
        {"NULL", [] { return nullValue(); }, VARIANT_TRUE, VARIANT_TRUE, "Attribute qty will change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        product->business().clearModified();
        Value changes;
        Value representation;
        // The call has two outputs: the first says whether the value would change, the second
        // whether its written form would.
        ASSERT_EQ(product->call("willAttributeChange", {text("qty"), c.value()}, &changes.v, &representation.v),
                  S_OK);
        EXPECT_EQ(changes.v.boolVal, c.changes);
        EXPECT_EQ(representation.v.boolVal, c.representation);
        EXPECT_NE(server.trace().find(c.traced), std::string::npos);
        // The test must leave no trace on the object: the mark stays cleared and qty still holds 5
        // after every case, which also gives each case the same starting value.
        EXPECT_EQ(isModified(), VARIANT_FALSE);
        Value held;
        ASSERT_EQ(product->getAttribute("qty", &held.v), S_OK);
        EXPECT_EQ(held.v.lVal, 5);
    }
    Value failed;
    EXPECT_EQ(product->call("willAttributeChange", {text("nosuch"), number(1)}, &failed.v, &failed.v),
              noTranslation);
}

TEST_P(DataObjectValues, NullTestsAndBeforeImages)
{
    Value isNull;
    ASSERT_EQ(ask("isAttributeNull", "descr", &isNull.v), S_OK);
    EXPECT_EQ(isNull.v.boolVal, VARIANT_TRUE);
    // A BLOB's NULL state can be asked only of an object that comes from the database, and this
    // one has not been inserted.
    EXPECT_EQ(ask("isAttributeNull", "picture", &isNull.v), blobNotFromDb);
    ASSERT_EQ(set("descr", text("Widget")), S_OK);
    ASSERT_EQ(set("weight", text("0.5")), S_OK);
    ASSERT_EQ(ask("isAttributeNull", "descr", &isNull.v), S_OK);
    EXPECT_EQ(isNull.v.boolVal, VARIANT_FALSE);

    // Without a before image the current value; a floating decimal too is a
    // decimal object here.
    Value descr;
    ASSERT_EQ(ask("getAttributeBeforeImage", "descr", &descr.v), S_OK);
    ASSERT_EQ(descr.v.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(descr.v.bstrVal), "Widget");
    Value weight;
    ASSERT_EQ(ask("getAttributeBeforeImage", "weight", &weight.v), S_OK);
    EXPECT_EQ(decimalText(weight.v), "0.5");
    Value code;
    // The attribute code was never set, so the current value that stands in for the image is NULL,
    // and the NULL test below must agree with it.
    ASSERT_EQ(ask("getAttributeBeforeImage", "code", &code.v), S_OK);
    EXPECT_EQ(code.v.vt, VT_NULL);
    Value codeNull;
    ASSERT_EQ(ask("isAttributeBeforeImageNull", "code", &codeNull.v), S_OK);
    EXPECT_EQ(codeNull.v.boolVal, VARIANT_TRUE);
    Value failed;
    EXPECT_EQ(ask("getAttributeBeforeImage", "picture", &failed.v), onBlob);
    EXPECT_EQ(ask("isAttributeBeforeImageNull", "picture", &failed.v), onBlob);
    EXPECT_EQ(ask("isAttributeBeforeImageNull", "nosuch", &failed.v), noTranslation);
}

TEST_P(DataObjectValues, NormalisingChangesNeitherTheObjectNorTheClientsArgument)
{
    // SetUp has set the key, which marks the object, so the mark is cleared before the check that
    // normalising does not set it.
    product->business().clearModified();
    Value seven;
    // The text "007" is converted to the attribute's own type and comes back as the integer 7,
    // while qty itself remains NULL.
    ASSERT_EQ(product->call("getNormalizedValue", {text("qty"), text("007")}, &seven.v), S_OK);
    ASSERT_EQ(seven.v.vt, VT_I4);
    EXPECT_EQ(seven.v.lVal, 7);
    Value qty;
    ASSERT_EQ(product->getAttribute("qty", &qty.v), S_OK);
    EXPECT_EQ(qty.v.vt, VT_NULL);
    EXPECT_EQ(isModified(), VARIANT_FALSE);

    // A number names the attribute by its index: 1 is descr.
    Value byIndex;
    ASSERT_EQ(product->call("getNormalizedValue", {realValue(1.0), text("Widget")}, &byIndex.v), S_OK);
    ASSERT_EQ(byIndex.v.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(byIndex.v.bstrVal), "Widget");
    Value nil;
    // The nil text is normalised to a real NULL, just as setting it would store one.
    ASSERT_EQ(product->call("getNormalizedValue", {text("descr"), text("~")}, &nil.v), S_OK);
    EXPECT_EQ(nil.v.vt, VT_NULL);

    // An object as the attribute keeps its count: it is converted apart.
    auto* counted = new CountedNumber;
    const ULONG references = counted->references();
    {
        VARIANT attr;
        VariantInit(&attr);
        attr.vt = VT_DISPATCH;
        attr.pdispVal = counted;
        // The VARIANT owns a reference of its own, which VariantClear below gives back; without
        // this AddRef that call would take away the one the test still uses. The object's value 1
        // selects descr by index, so "Widget" comes back as text.
        counted->AddRef();
        Value result;
        ASSERT_EQ(product->call("getNormalizedValue", {attr, text("Widget")}, &result.v), S_OK);
        EXPECT_EQ(utf8FromBstr(result.v.bstrVal), "Widget");
        VariantClear(&attr);
    }
    // Equal counts show that the call neither kept a reference to the client's object nor released
    // one too many.
    EXPECT_EQ(counted->references(), references);
    counted->Release();

    Value failed;
    EXPECT_EQ(product->call("getNormalizedValue", {text("nosuch"), text("1")}, &failed.v), noTranslation);
    // An index beyond the attributes has its own error, different from the one for an unknown
    // name.
    EXPECT_EQ(product->call("getNormalizedValue", {number(99), text("1")}, &failed.v), answerOf(10051));
    EXPECT_EQ(product->call("getNormalizedValue", {text("picture"), text("1")}, &failed.v), onBlob);
    EXPECT_EQ(product->call("getNormalizedValue", {text("descr"), dateValue(1)}, &failed.v), badVariantType);
}

TEST_P(DataObjectValues, PropertiesAreEvaluatedUnderTheirNameOrAfterUI)
{
    struct Case {
        const char* property;
        VARTYPE vt;
        const char* text;
    };
    // The prefix UI is optional: caption and UIcaption give the same text. An unknown property is
    // no failure but answers NULL with S_OK, with or without the prefix; only an unknown attribute
    // makes the call fail.
    const Case cases[] = {
        {"caption", VT_BSTR, "Description"},
        {"UIcaption", VT_BSTR, "Description"},
        {"nosuch", VT_NULL, ""},
        // A client token with no notify object on the stack: nothing to ask.
        {"hint", VT_EMPTY, ""},
        {"UInosuch", VT_NULL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        Value result;
        ASSERT_EQ(product->call("evalProperty", {text("descr"), text(c.property), text("")}, &result.v), S_OK);
        ASSERT_EQ(result.v.vt, c.vt);
        if (c.vt == VT_BSTR) {
            EXPECT_EQ(utf8FromBstr(result.v.bstrVal), c.text);
        }
    }
    Value failed;
    EXPECT_EQ(product->call("evalProperty", {text("nosuch"), text("caption"), text("")}, &failed.v), noTranslation);
}

TEST_P(DataObjectValues, TheNullOfAStoredBlobIsTheDatabasesAndIsWrittenAtOnce)
{
    ASSERT_EQ(set("descr", text("with picture")), S_OK);
    ASSERT_EQ(product->call("insert", {}, nullptr), S_OK);
    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(sessionObject()->confirm(7, &changed), S_OK);
    // The bytes are written past the object, directly into its row, so the NULL test that follows
    // can answer false only by looking in the database. The two databases need different literals
    // for the same two bytes.
    exec(onSqlite() ? "UPDATE product SET picture = X'0102' WHERE prodno = 1"
                    : "UPDATE product SET picture = '\\x0102' WHERE prodno = 1");
    Value isNull;
    ASSERT_EQ(ask("isAttributeNull", "picture", &isNull.v), S_OK);
    EXPECT_EQ(isNull.v.boolVal, VARIANT_FALSE);
    // A stored object changes under the current master.
    product->business().setMaster();
    // NULL is accepted for a BLOB although any other value is refused. The query after it finds
    // the column empty with no confirm in between.
    EXPECT_EQ(set("picture", nullValue()), S_OK);
    EXPECT_EQ(query("SELECT COUNT(*) FROM product WHERE prodno = 1 AND picture IS NULL"), "1");
    ASSERT_EQ(ask("isAttributeNull", "picture", &isNull.v), S_OK);
    EXPECT_EQ(isNull.v.boolVal, VARIANT_TRUE);
}

TEST_P(DataObjectValues, AMultiLanguageTextGoesToTheEntryOfTheCurrentLanguageUnderTheMaster)
{
    auto article = getObject("Article");
    ASSERT_TRUE(article);
    ASSERT_EQ(article->setAttribute("artno", number(5)), S_OK);
    ASSERT_EQ(article->setAttribute("label", text("Bolt")), S_OK);
    ASSERT_EQ(article->call("insert", {}, nullptr), S_OK);
    VARIANT_BOOL changed = 0;
    // The text is set after the insert and before the confirm. It must be readable from the object
    // at once, and the confirm then brings it into the row for artno 5 and the seed language in
    // the separate text table.
    ASSERT_EQ(article->setAttribute("descr", text("Schraube"), &changed), S_OK);
    EXPECT_EQ(changed, VARIANT_TRUE);
    Value descr;
    ASSERT_EQ(article->getAttribute("descr", &descr.v), S_OK);
    EXPECT_EQ(utf8FromBstr(descr.v.bstrVal), "Schraube");
    EXPECT_NE(article->business().isModified(), 0);
    ASSERT_EQ(sessionObject()->confirm(7, &changed), S_OK);
    EXPECT_EQ(query("SELECT descr FROM articlemltf WHERE artno = 5 AND lang_id = '" + frameworkSeedLanguage + "'"),
              "Schraube");

    // Without a language there is no entry to set.
    ASSERT_EQ(sessionObject()->startBwSession(7, 1), S_OK);
    // The stored article gets the current master first, so that the missing language is what makes
    // the set below fail.
    article->business().setMaster();
    Value none;
    none.v.vt = VT_NULL;
    ASSERT_EQ(putLanguages(none.v), S_OK);
    EXPECT_EQ(article->setAttribute("descr", text("Bolzen")), answerOf(10061));
}

// The insert and confirm make the first three values the stored ones; the sets under the new
// master must then change only the current values.
TEST_P(DataObjectValues, TheBeforeImageOfAStoredObjectKeepsItsStoredValues)
{
    ASSERT_EQ(set("descr", text("old")), S_OK);
    ASSERT_EQ(set("cost", text("12.3456")), S_OK);
    ASSERT_EQ(set("weight", text("0.5")), S_OK);
    ASSERT_EQ(product->call("insert", {}, nullptr), S_OK);
    VARIANT_BOOL changed = 0;
    ASSERT_EQ(sessionObject()->confirm(7, &changed), S_OK);
    product->business().setMaster();
    ASSERT_EQ(set("descr", text("new")), S_OK);
    ASSERT_EQ(set("cost", text("1")), S_OK);
    ASSERT_EQ(set("weight", text("2")), S_OK);
    Value descr;
    ASSERT_EQ(ask("getAttributeBeforeImage", "descr", &descr.v), S_OK);
    ASSERT_EQ(descr.v.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(descr.v.bstrVal), "old");
    Value cost;
    ASSERT_EQ(ask("getAttributeBeforeImage", "cost", &cost.v), S_OK);
    ASSERT_EQ(cost.v.vt, VT_CY);
    // The image still holds 12.3456, scaled to 123456; the new cost of 1 would read as 10000.
    EXPECT_EQ(cost.v.cyVal.int64, 123456);
    Value weight;
    ASSERT_EQ(ask("getAttributeBeforeImage", "weight", &weight.v), S_OK);
    // The image of a floating decimal is a decimal object, although getAttribute answers the same
    // attribute as VT_R8, so it is compared through its text.
    EXPECT_EQ(decimalText(weight.v), "0.5");
    Value current;
    ASSERT_EQ(product->getAttribute("descr", &current.v), S_OK);
    EXPECT_EQ(utf8FromBstr(current.v.bstrVal), "new");
}

}  // namespace
}  // namespace dataobjecttest
