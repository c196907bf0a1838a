// Attribute values to VARIANTs by their domain and back to the value texts
// of the object model, with a user locale of its own; blob contents; the
// client defaults asked of a notify object.
#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/locale.h"
#include "automation/safearray.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "objects/objects_support.h"
#include "objects/session.h"
#include "server/bcd_object.h"
#include "server/call_back.h"
#include "server/value_conversion.h"
#include "support/trace_capture.h"
#include "value_support.h"

namespace {

using namespace qyx::server;
using servertest::kindsDictionary;
using servertest::textVariant;
using servertest::Value;

class ValueConversionTest : public objtest::ObjectsTest {
protected:
    // The dictionary has to be parsed before the descriptor of Kinds can be fetched from the pool.
    // The German locale makes the comma the decimal sign and the point the thousands separator, so
    // a conversion that ignores the user locale, or applies it where it should not, gives a
    // different text.
    void SetUp() override
    {
        ObjectsTest::SetUp();
        parseDictionary(kindsDictionary);
        descriptor = pool().getClassDescriptor("Kinds");
        ASSERT_TRUE(descriptor);
        german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        // newlocale returns null when de_DE.UTF-8 is not installed on the machine, and the fixture
        // then stops here.
        ASSERT_NE(german, nullptr);
        ASSERT_EQ(setUserLocale(german), S_OK);
    }
    void TearDown() override
    {
        // The user locale is reset before the handle behind it is freed, and the smart pointers
        // are emptied before the base class takes down its own state. The null check is needed
        // because googletest also runs TearDown when SetUp stopped at an ASSERT, before the locale
        // was made.
        setUserLocale(nullptr);
        if (german != nullptr) freelocale(german);
        object = SPtr<NBwClass>();
        descriptor = SPtr<NBwClDesc>();
        ObjectsTest::TearDown();
    }

    std::int32_t index(const std::string& name) { return descriptor->getAttrIndex(name); }
    SPtr<NBwAttrInfo> attr(const std::string& name) { return descriptor->getAttrInfo(index(name)); }
    std::int32_t typeOf(const std::string& name) { return attr(name)->getDomainType(); }
    // A new object with the texts set.
    SPtr<NBwClass> objectWith(const std::vector<std::pair<std::string, std::string>>& texts)
    {
        SPtr<NBwClass> made;
        descriptor->createInstance(made);
        // Texts go in by attribute index and in their stored form, such as 2.50 or 2023-03-15,
        // whatever the user locale. Attributes that are not named stay null, which the test for
        // null values relies on.
        for (const auto& [name, text] : texts) made->getClassData()->setText(index(name), text);
        return made;
    }
    // The text of a decimal object (early-bound), "" for none.
    static std::string decimalText(const VARIANT& v)
    {
        if (v.vt != VT_DISPATCH || v.pdispVal == nullptr) return "";
        void* asked = nullptr;
        if (FAILED(v.pdispVal->QueryInterface(IID_IVxBcd, &asked))) return "";
        auto* bcd = static_cast<IVxBcd*>(asked);
        BSTR text = nullptr;
        bcd->toString(&text);
        bcd->Release();
        std::string out = utf8FromBstr(text);
        SysFreeString(text);
        return out;
    }

    SPtr<NBwClDesc> descriptor;
    SPtr<NBwClass> object;
    locale_t german = nullptr;
};

// What a VARIANT should hold: its type and one of the values.
struct Expected {
    // Selects which of the other two fields expectHolds compares. VT_EMPTY and VT_NULL use
    // neither, VT_BOOL expects -1 for true, and VT_CY expects the scaled integer, so a price of
    // 12.3456 is written as 123456.
    VARTYPE vt;
    std::string text;   // VT_BSTR, or the decimal object's text
    double number = 0;  // VT_I4, VT_R8, VT_DATE, VT_BOOL, VT_CY (as an integer)
};

void expectHolds(const VARIANT& v, const Expected& e)
{
    // The type is asserted first because the union member read afterwards is meaningful only for
    // that type. ASSERT leaves this helper alone; the calling test goes on with its next case.
    ASSERT_EQ(v.vt, e.vt);
    switch (v.vt) {
    case VT_BSTR: EXPECT_EQ(utf8FromBstr(v.bstrVal), e.text); break;
    case VT_I4: EXPECT_EQ(v.lVal, e.number); break;
    case VT_R8: EXPECT_DOUBLE_EQ(v.dblVal, e.number); break;
    case VT_DATE: EXPECT_DOUBLE_EQ(v.date, e.number); break;
    case VT_BOOL: EXPECT_EQ(v.boolVal, e.number); break;
    case VT_CY: EXPECT_EQ(static_cast<double>(v.cyVal.int64), e.number); break;
    case VT_DISPATCH: {
        void* asked = nullptr;
        // QueryInterface adds a reference for the caller, which the Release at the end of this
        // case gives back. The VARIANT keeps its own reference throughout.
        ASSERT_EQ(v.pdispVal->QueryInterface(IID_IVxBcd, &asked), S_OK);
        auto* bcd = static_cast<IVxBcd*>(asked);
        BSTR text = nullptr;
        EXPECT_EQ(bcd->toString(&text), S_OK);
        EXPECT_EQ(utf8FromBstr(text), e.text);
        SysFreeString(text);
        bcd->Release();
        break;
    }
    default: break;
    }
}

// ---- Value to VARIANT ----

TEST_F(ValueConversionTest, EachDomainGivesItsVariantAndEveryReadIsCounted)
{
    object = objectWith({{"id", "1"},
                         {"name", "abc"},
                         {"qty", "42"},
                         {"amount", "2.50"},
                         {"ratio", "0.25"},
                         {"day", "2023-03-15"},
                         {"noon", "12:00:00"},
                         {"moment", "2023-03-15 06:00:00"},
                         {"flag", "J"},
                         {"price", "12.3456"}});
    // A blob's value carries no data.
    object->getClassData()->getValue(index("picture"))->setNullFlag(false);
    // An Automation date counts days from 1899-12-30, with the time as a fraction: 2023-03-15 is
    // 45000, 06:00 adds 0.25, and noon without a day is 0.5. The decimal loses its trailing zero,
    // 2.50 becoming 2.5, and the currency is scaled by 10000. The picture is not null, so it gives
    // VT_EMPTY and not VT_NULL.
    const std::pair<const char*, Expected> cases[] = {
        {"name", {VT_BSTR, "abc"}},       {"qty", {VT_I4, "", 42}},
        {"amount", {VT_DISPATCH, "2.5"}}, {"ratio", {VT_R8, "", 0.25}},
        {"day", {VT_DATE, "", 45000}},    {"noon", {VT_DATE, "", 0.5}},
        {"moment", {VT_DATE, "", 45000.25}}, {"flag", {VT_BOOL, "", -1}},
        {"price", {VT_CY, "", 123456}},   {"picture", {VT_EMPTY, ""}},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        // Taken anew for each attribute, so the check after the conversion shows that one read
        // adds exactly one to the counter, whatever the domain.
        const std::uint32_t reads = core.statistics[VxTotalGetAttributes];
        Value v;
        VxVariantFromAttribute(v.v, object, typeOf(name), index(name), false);
        expectHolds(v.v, expected);
        EXPECT_EQ(core.statistics[VxTotalGetAttributes], reads + 1);
    }
}

TEST_F(ValueConversionTest, NullIsVtNullForEveryDomainAndAnActionCannotBeRead)
{
    object = objectWith({});
    for (const char* name : {"name", "qty", "amount", "ratio", "day", "noon", "moment", "flag", "price", "picture"}) {
        Value v;
        VxVariantFromAttribute(v.v, object, typeOf(name), index(name), false);
        EXPECT_EQ(v.v.vt, VT_NULL) << name;
    }
    // The lenient flag makes no difference to an action: both rounds raise the same message, with
    // the class name and then the attribute name as parameters.
    for (bool lenient : {false, true}) {
        Value v;
        const mdtest::Raised failure =
            raised([&] { VxVariantFromAttribute(v.v, object, typeOf("doIt"), index("doIt"), lenient); });
        EXPECT_EQ(failure.id, VxMsgInvalidGetSetNotAllowed);
        EXPECT_EQ(failure.parameters, (std::vector<std::string>{"Kinds", "doIt"}));
    }
}

TEST_F(ValueConversionTest, AnInvalidValueRaisesWhenStrictAndIsEmptyWhenLenient)
{
    object = objectWith({{"qty", "5"}});
    object->getClassData()->getValue(index("qty"))->setValid(false);
    Value strict;
    const mdtest::Raised failure =
        raised([&] { VxVariantFromAttribute(strict.v, object, typeOf("qty"), index("qty"), false); });
    EXPECT_EQ(failure.id, VxMsgInvalidGetSetNotAllowed);
    EXPECT_EQ(failure.parameters, (std::vector<std::string>{"Kinds", "qty"}));
    Value lenient;
    // Set to another type beforehand, so that VT_EMPTY afterwards proves the lenient call wrote
    // the VARIANT and did not merely leave it alone.
    lenient.v.vt = VT_I4;
    VxVariantFromAttribute(lenient.v, object, typeOf("qty"), index("qty"), true);
    EXPECT_EQ(lenient.v.vt, VT_EMPTY);

    // VxVariantFromValue takes no lenient flag and raises for an invalid value. Once the value is
    // marked valid again the same call gives 5, so the mark did not destroy the content.
    Value single;
    EXPECT_EQ(raised([&] { VxVariantFromValue(single.v, *object->getClassData()->getValue(index("qty"))); }).id,
              VxMsgInvalidGetSetNotAllowed);
    object->getClassData()->getValue(index("qty"))->setValid(true);
    VxVariantFromValue(single.v, *object->getClassData()->getValue(index("qty")));
    expectHolds(single.v, {VT_I4, "", 5});
}

TEST_F(ValueConversionTest, TextsBecomeTheVariantOfTheirDomain)
{
    struct Case {
        const char* attribute;
        const char* text;
        bool isNull;
        Expected expected;
    };
    // A text that does not fit its domain is passed on as a string for qty, ratio and price, so x
    // stays x. The null flag outranks the text: 12 with isNull set gives VT_NULL.
    const Case cases[] = {
        {"qty", "12", false, {VT_I4, "", 12}},
        {"qty", "x", false, {VT_BSTR, "x"}},
        {"amount", "2.50", false, {VT_DISPATCH, "2.5"}},
        {"ratio", "0.5", false, {VT_R8, "", 0.5}},
        {"ratio", "half", false, {VT_BSTR, "half"}},
        {"flag", "J", false, {VT_BOOL, "", -1}},
        {"flag", "N", false, {VT_BOOL, "", 0}},
        {"price", "12.3456", false, {VT_CY, "", 123456}},
        {"price", "cheap", false, {VT_BSTR, "cheap"}},
        {"day", "2023-03-15", false, {VT_DATE, "", 45000}},
        {"moment", "2023-03-15 06:00:00", false, {VT_DATE, "", 45000.25}},
        {"name", "abc", false, {VT_BSTR, "abc"}},
        {"qty", "12", true, {VT_NULL, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.text);
        Value v;
        VxVariantFromText(v.v, attr(c.attribute), c.text, c.isNull);
        expectHolds(v.v, c.expected);
    }
    Value bad;
    // A decimal has no such fallback to a string: text left over after the number, as in 2.5x,
    // raises an error.
    EXPECT_EQ(raised([&] { VxVariantFromText(bad.v, attr("amount"), "2.5x", false); }).id, VxMsgBadNumericString);
}

// ---- VARIANT to text ----

TEST_F(ValueConversionTest, VariantsBecomeValueTextsUnderTheUserLocale)
{
    // Static, so that the lambda without captures in the table below can take its address.
    static std::int32_t number = 5;
    VARIANT nested;
    nested.vt = VT_I4;
    nested.lVal = 9;
    VARIANT nullLink;
    nullLink.vt = VT_BYREF | VT_VARIANT;
    nullLink.pvarVal = nullptr;
    // Refers to itself, so a conversion that followed references without a limit would never
    // return. The table expects the answer 0 for it, as for the null reference, while the link to
    // nested is followed and gives 9.
    VARIANT cycle;
    cycle.vt = VT_BYREF | VT_VARIANT;
    cycle.pvarVal = &cycle;
    VARIANT link;
    link.vt = VT_BYREF | VT_VARIANT;
    link.pvarVal = &nested;

    // An answer of 1 means converted and 0 means refused. The expected text and null flag are
    // compared only for 1, so the values in the refused rows are mere fillers.
    struct Case {
        const char* attribute;
        std::function<void(VARIANT&)> make;
        bool trim;
        std::int32_t answer;
        const char* text;
        bool isNull;
    };
    auto text = [](const char* t) { return [t](VARIANT& v) { v = textVariant(t); }; };
    // One double carries the number for each type and is cast to the member that belongs to vt.
    // VT_ERROR and VT_UNKNOWN ignore it, and VT_EMPTY and VT_NULL set nothing but the type.
    auto typed = [](VARTYPE vt, double d) {
        return [vt, d](VARIANT& v) {
            v.vt = vt;
            if (vt == VT_DATE) v.date = d;
            if (vt == VT_R8) v.dblVal = d;
            if (vt == VT_I4) v.lVal = static_cast<std::int32_t>(d);
            if (vt == VT_I2) v.iVal = static_cast<std::int16_t>(d);
            if (vt == VT_BOOL) v.boolVal = static_cast<VARIANT_BOOL>(d);
            if (vt == VT_CY) v.cyVal.int64 = static_cast<std::int64_t>(d);
            if (vt == VT_ERROR) v.scode = DISP_E_PARAMNOTFOUND;
            if (vt == VT_UNKNOWN) v.punkVal = nullptr;
        };
    };
    auto copy = [](const VARIANT& given) { return [&given](VARIANT& v) { v = given; }; };
    // Numeric domains turn 1.234,5 into 1234.5, while a name keeps it. A German date becomes
    // 2023-03-15, but kein Datum passes through unchanged with the answer 1. A VT_DATE needs a
    // date domain and a day in range: 3000000 lies beyond 2958465, the last day of the year 9999.
    // For a flag, VT_BOOL counts as true only at -1, so 1 gives N, whereas VT_I4 with 1 gives J.
    // Empty and null succeed with the null flag set.
    const std::vector<Case> cases = {
        {"amount", text("1.234,5"), false, 1, "1234.5", false},
        {"price", text("1.234,5"), false, 1, "1234.5", false},
        {"name", text("1.234,5"), false, 1, "1.234,5", false},
        {"amount", text("1234.5"), false, 1, "1234.5", false},
        {"day", text("15.03.2023"), false, 1, "2023-03-15", false},
        {"day", text("kein Datum"), false, 1, "kein Datum", false},
        {"day", typed(VT_DATE, 45000), false, 1, "2023-03-15", false},
        {"moment", typed(VT_DATE, 45000.25), false, 1, "2023-03-15 06:00:00", false},
        {"name", typed(VT_DATE, 45000), false, 0, "", false},
        {"day", typed(VT_DATE, std::nan("")), false, 0, "", false},
        {"day", typed(VT_DATE, 3000000), false, 0, "", false},
        {"name", typed(VT_UNKNOWN, 0), false, 0, "", false},
        {"name", typed(VT_ERROR, 0), false, 0, "", false},
        {"name", copy(nullLink), false, 0, "", false},
        {"name", copy(cycle), false, 0, "", false},
        {"qty", copy(link), false, 1, "9", false},
        {"flag", typed(VT_BOOL, -1), false, 1, "J", false},
        {"flag", typed(VT_I4, 1), false, 1, "J", false},
        {"flag", text("True"), false, 1, "J", false},
        {"flag", typed(VT_BOOL, 1), false, 1, "N", false},
        {"name", typed(VT_BOOL, -1), false, 1, "1", false},
        {"name", text("ab  "), true, 1, "ab", false},
        {"name", text("ab  "), false, 1, "ab  ", false},
        {"qty", typed(VT_I2, -3), false, 1, "-3", false},
        {"ratio", typed(VT_R8, 2.5), false, 1, "2.5", false},
        {"price", typed(VT_CY, 123456), false, 1, "12.3456", false},
        {"qty", typed(VT_EMPTY, 0), false, 1, "", true},
        {"qty", typed(VT_NULL, 0), false, 1, "", true},
        {"name", [](VARIANT& v) { v.vt = VT_BYREF | VT_I4, v.plVal = &number; }, false, 0, "", false},
    };
    // Has to exist before the loop, because the checks after it look for lines traced while the
    // cases run.
    qyx::test::TraceCapture trace(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " case " + std::to_string(&c - cases.data()));
        VARIANT v;
        VariantInit(&v);
        c.make(v);
        // The text and the inverted null flag are start values that a successful conversion must
        // replace, so an output that was never written fails the checks.
        std::string result = "unchanged";
        bool isNull = !c.isNull;
        EXPECT_EQ(VxVariantToDataString(v, result, typeOf(c.attribute), isNull, attr(c.attribute), c.trim), c.answer);
        if (c.answer == 1) {
            EXPECT_EQ(result, c.text);
            EXPECT_EQ(isNull, c.isNull);
        }
        // Only the strings from textVariant belong to v. The reference cases point at locals of
        // this test, which must not be released through it.
        if (v.vt == VT_BSTR) VariantClear(&v);
    }
    EXPECT_TRUE(trace.contains("Failed to convert to a variant date: kein Datum"));
    EXPECT_TRUE(trace.contains("... value: 1234.5"));
    EXPECT_TRUE(trace.contains("... value: NULL"));
}

TEST_F(ValueConversionTest, DecimalObjectsGiveTheirTextAndForeignObjectsAreRefused)
{
    Value decimal;
    decimal.v.vt = VT_DISPATCH;
    // The new object's first reference passes to the VARIANT. The cast to IVxBcd picks the
    // interface whose IDispatch part is stored in pdispVal.
    decimal.v.pdispVal = static_cast<IVxBcd*>(new VxBcd(G_Bcd("1.5")));
    std::string result;
    bool isNull = true;
    EXPECT_EQ(VxVariantToDataString(decimal.v, result, typeOf("amount"), isNull, attr("amount"), false), 1);
    EXPECT_EQ(result, "1.5");
    EXPECT_FALSE(isNull);
    EXPECT_EQ(VxVariantToString(decimal.v, result), 1);
    EXPECT_EQ(result, "1.5");

    // The call-back object of the server answers IDispatch, not IVxBcd.
    Value foreign;
    SPtr<NBwClass> unused;
    // A minimal object that offers IDispatch and no IVxBcd. Its methods all answer E_NOTIMPL,
    // since the conversion is expected to turn it away by its interfaces and not by calling it.
    struct Plain final : qyx::automation::Object<Plain, IDispatch> {
        HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
        HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
        {
            return E_NOTIMPL;
        }
    };
    foreign.v.vt = VT_DISPATCH;
    foreign.v.pdispVal = new Plain;
    // A foreign object raises an error with the parameter 1, unlike VT_UNKNOWN or VT_ERROR in the
    // table above, which merely give the answer 0.
    const mdtest::Raised failure = raised([&] {
        VxVariantToDataString(foreign.v, result, typeOf("amount"), isNull, attr("amount"), false);
    });
    EXPECT_EQ(failure.id, VxMsgBadObject);
    EXPECT_EQ(failure.parameters, std::vector<std::string>{"1"});
}

TEST_F(ValueConversionTest, SelectionValuesAreNeutralTexts)
{
    struct Case {
        std::function<void(VARIANT&)> make;
        std::int32_t answer;
        const char* text;
    };
    // No attribute is passed here, so nothing depends on a domain: a boolean is True or False and
    // not J or N, and a date keeps its time, 45000.5 giving 12:00:00. The number has a decimal
    // point although the user locale is German. Null and empty both become an empty text with the
    // answer 1, as there is no null flag to report them.
    const Case cases[] = {
        {[](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_TRUE; }, 1, "True"},
        {[](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_FALSE; }, 1, "False"},
        {[](VARIANT& v) { v.vt = VT_EMPTY; }, 1, ""},
        {[](VARIANT& v) { v.vt = VT_NULL; }, 1, ""},
        {[](VARIANT& v) { v.vt = VT_R8, v.dblVal = 1234.5; }, 1, "1234.5"},
        {[](VARIANT& v) { v.vt = VT_UI1, v.bVal = 200; }, 1, "200"},
        {[](VARIANT& v) { v.vt = VT_DATE, v.date = 45000.5; }, 1, "2023-03-15 12:00:00"},
        {[](VARIANT& v) { v = textVariant("a,b"); }, 1, "a,b"},
        {[](VARIANT& v) { v.vt = VT_ERROR, v.scode = 0; }, 0, ""},
        {[](VARIANT& v) { v.vt = VT_DATE, v.date = std::nan(""); }, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value v;
        c.make(v.v);
        std::string result = "unchanged";
        EXPECT_EQ(VxVariantToString(v.v, result), c.answer);
        if (c.answer == 1) {
            EXPECT_EQ(result, c.text);
        }
    }
}

TEST_F(ValueConversionTest, NumericTextsLoseThousandsSeparatorsAndGetAPoint)
{
    // With a decimal comma present the points are dropped and the comma becomes a point. Without
    // one the text is kept, so 1.5 is not read as 15. Only the first comma is replaced: 1,2,3
    // becomes 1.2,3 and still answers S_OK, so this step does not check that the result is a
    // number.
    const std::pair<const char*, const char*> cases[] = {
        {"1.234.567,89", "1234567.89"}, {"-1,5", "-1.5"}, {"1.5", "1.5"}, {"1,2,3", "1.2,3"}, {"", ""},
    };
    for (const auto& [given, normalised] : cases) {
        std::string text = given;
        EXPECT_EQ(VxNormalizeNumericText(text), S_OK) << given;
        EXPECT_EQ(text, normalised) << given;
    }
    // Under English conventions "," is the thousands separator.
    locale_t english = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
    ASSERT_NE(english, nullptr);
    ASSERT_EQ(setUserLocale(english), S_OK);
    // The handle is freed before the conversion below runs, so setUserLocale must not depend on it
    // after returning.
    freelocale(english);
    std::string text = "1,234.5";
    EXPECT_EQ(VxNormalizeNumericText(text), S_OK);
    EXPECT_EQ(text, "1234.5");
}

// ---- Numbers and blobs ----

TEST_F(ValueConversionTest, ArgumentsBecomeDecimalsOrAreRefused)
{
    static std::int32_t number = -12;
    static double fraction = 0.125;
    static CY money{-50000};
    struct Case {
        std::function<void(VARIANT&)> make;
        int raised;
        const char* text;
    };
    // References to numbers are followed here, whereas VxVariantToDataString refuses a reference
    // to a VT_I4. Null counts as 0, and blanks around a text and an exponent are accepted, so
    // -1.5e2 gives -150. Texts are read without the user locale: 1,5 is a bad number even under
    // German settings. Numbers too large or too small raise their own messages, and values that
    // are no number at all raise VxMsgBadObject.
    const Case cases[] = {
        {[](VARIANT& v) { v.vt = VT_BYREF | VT_I4, v.plVal = &number; }, 0, "-12"},
        {[](VARIANT& v) { v.vt = VT_BYREF | VT_R8, v.pdblVal = &fraction; }, 0, "0.125"},
        {[](VARIANT& v) { v.vt = VT_BYREF | VT_CY, v.pcyVal = &money; }, 0, "-5"},
        {[](VARIANT& v) { v.vt = VT_R4, v.fltVal = 0.5f; }, 0, "0.5"},
        {[](VARIANT& v) { v.vt = VT_UI1, v.bVal = 255; }, 0, "255"},
        {[](VARIANT& v) { v.vt = VT_NULL; }, 0, "0"},
        {[](VARIANT& v) { v = textVariant(" -1.5e2 "); }, 0, "-150"},
        {[](VARIANT& v) { v = textVariant("1,5"); }, VxMsgBadNumericString, ""},
        {[](VARIANT& v) { v = textVariant("1E64"); }, VxMsgOverflow, ""},
        {[](VARIANT& v) { v = textVariant("1E-70"); }, VxMsgUnderflow, ""},
        {[](VARIANT& v) { v.vt = VT_R8, v.dblVal = 1e63; }, VxMsgOverflow, ""},
        {[](VARIANT& v) { v.vt = VT_ERROR, v.scode = DISP_E_PARAMNOTFOUND; }, VxMsgBadObject, ""},
        {[](VARIANT& v) { v.vt = VT_BYREF | VT_VARIANT, v.pvarVal = nullptr; }, VxMsgBadObject, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value v;
        c.make(v.v);
        G_Bcd result;
        const mdtest::Raised failure = raised([&] { VxVariantToBcd(v.v, result); });
        // raised answers the id 0 when nothing was thrown, so this one comparison covers the
        // successful cases as well.
        EXPECT_EQ(failure.id, c.raised);
        if (c.raised == 0) {
            EXPECT_EQ(result.toString(), c.text);
        }
        if (c.raised == VxMsgBadObject) {
            EXPECT_EQ(failure.parameters, std::vector<std::string>{"1"});
        }
    }
}

TEST_F(ValueConversionTest, OnlyDigitsDroppedByTheConversionItselfQueueAWarning)
{
    Value decimal;
    decimal.v.vt = VT_DISPATCH;
    decimal.v.pdispVal = static_cast<IVxBcd*>(new VxBcd(G_Bcd("1.5")));
    // The decimal to fill is there before an earlier conversion drops digits.
    G_Bcd result;
    // Its 21 decimal places are more than a G_Bcd keeps, which sets the shared inexact mark. The
    // exact conversion of 1.5 that follows must not mistake this old mark for its own and queue a
    // warning.
    const G_Bcd earlier("0.123456789012345678901");
    ASSERT_TRUE(G_Bcd::wasInexact()) << earlier;
    const std::int32_t queued = session.statusQueue().getCount();
    VxVariantToBcd(decimal.v, result);
    EXPECT_EQ(result.toString(), "1.5");
    EXPECT_EQ(session.statusQueue().getCount(), queued);

    Value text;
    // Now the conversion itself drops digits, so exactly one entry is added. The loss is a warning
    // in the status queue and not an exception.
    text.v = textVariant("0.123456789012345678901");
    VxVariantToBcd(text.v, result);
    EXPECT_EQ(session.statusQueue().getCount(), queued + 1);
    EXPECT_EQ(newestStatusId(), VxMsgPrecisionLoss);
}

TEST_F(ValueConversionTest, CurrencyIsTheValueInTenThousandths)
{
    EXPECT_EQ(VxBcdFromCurrency(CY{123456}).toString(), "12.3456");
    EXPECT_EQ(VxBcdFromCurrency(CY{-1}).toString(), "-0.0001");
    // Digits beyond the fourth decimal are cut off, not rounded: 12.34567 is 123456.7
    // ten-thousandths and gives 123456. The next value lies just 8 above the smallest 64-bit
    // integer and still fits, while 1E15 would need 10^19 and overflows.
    EXPECT_EQ(VxBcdToCurrency(G_Bcd("12.34567")).int64, 123456);
    EXPECT_EQ(VxBcdToCurrency(G_Bcd("-922337203685477.58")).int64, -9223372036854775800);
    EXPECT_EQ(raised([] { VxBcdToCurrency(G_Bcd("1E15")); }).id, VxMsgOverflow);
}

TEST_F(ValueConversionTest, BlobContentsCountTheirBytes)
{
    Value odd;
    odd.v.vt = VT_BSTR;
    // Three bytes are no whole number of UTF-16 units, so this shows that the length is taken in
    // bytes. The two characters of xy below count as 4.
    odd.v.bstrVal = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(VxBlobVariantLength(odd.v), 3u);
    EXPECT_EQ(std::memcmp(VxBlobVariantData(odd.v), "abc", 3), 0);

    Value even;
    even.v = textVariant("xy");
    EXPECT_EQ(VxBlobVariantLength(even.v), 4u);

    Value bytes;
    bytes.v.vt = VT_ARRAY | VT_UI1;
    bytes.v.parray = SafeArrayCreateVector(VT_UI1, 0, 5);
    ASSERT_NE(bytes.v.parray, nullptr);
    // Index 4 is the last of the five bytes, so reading it back through VxBlobVariantData shows
    // that the pointer leads to the start of the array's own data.
    static_cast<std::uint8_t*>(bytes.v.parray->pvData)[4] = 7;
    EXPECT_EQ(VxBlobVariantLength(bytes.v), 5u);
    EXPECT_EQ(VxBlobVariantData(bytes.v)[4], 7);

    Value number;
    number.v.vt = VT_I4;
    // The unary plus turns both lambdas into plain function pointers of one type, which the braced
    // list needs. The parameter 3 is the number of VT_I4, the type that was refused.
    for (auto* read : {+[](const VARIANT& v) { VxBlobVariantLength(v); }, +[](const VARIANT& v) { VxBlobVariantData(v); }}) {
        const mdtest::Raised failure = raised([&] { read(number.v); });
        EXPECT_EQ(failure.id, VxMsgBlobInvalidType);
        EXPECT_EQ(failure.parameters, std::vector<std::string>{"3"});
    }
}

// ---- Client defaults ----

// A client's notify object: "evalProperty" answers what the test set and
// records its arguments.
class Notify final : public qyx::automation::Object<Notify, IDispatch> {
public:
    // The value itself does not matter, but GetIDsOfNames, Invoke and the call-back entry made in
    // the test must agree on it.
    static constexpr DISPID evalProperty = 17;

    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) override
    {
        if (count != 1 || utf8FromBstr(names[0]) != "evalProperty") return DISP_E_UNKNOWNNAME;
        *ids = evalProperty;
        return S_OK;
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, std::uint32_t*) override
    {
        // Counted before the arguments are checked, so a call that is then refused or told to fail
        // still shows in the total.
        ++calls;
        if (member != evalProperty || flags != DISPATCH_METHOD || params->cArgs != 3) return DISP_E_MEMBERNOTFOUND;
        arguments.clear();
        // Automation passes arguments in reverse order, the last one in rgvarg[0]. Counting down
        // from cArgs restores the order in which the caller gave them.
        for (std::uint32_t i = params->cArgs; i-- > 0;) arguments.push_back(utf8FromBstr(params->rgvarg[i].bstrVal));
        // Comes after the recording, so the test can check the arguments of a failing call too. On
        // success the caller receives a copy, and answer stays with this object.
        if (FAILED(failure)) return failure;
        return result != nullptr ? VariantCopy(result, &answer.v) : S_OK;
    }

    int calls = 0;
    std::vector<std::string> arguments;
    Value answer;
    HRESULT failure = S_OK;
};

TEST_F(ValueConversionTest, ClientDefaultsAreAskedOfTheNewestNotifyObject)
{
    NBaSession sessionCore;
    auto* notify = new Notify;
    notify->AddRef();  // the call-back entry takes one reference
    // The entry takes over one of the two references. The other keeps notify alive after the entry
    // is popped, because its call counter is still read then.
    sessionCore.pushCallBackObject(SPtr<NBaCallBackObject>(new VxCallBackObject(notify, Notify::evalProperty)));

    struct Case {
        std::function<void(VARIANT&)> answer;
        HRESULT failure;
        int raised;
        bool setAfter;
        const char* text;
    };
    // An empty answer means there is no default, so the attribute stays null without an error.
    // Trailing blanks are removed, 7 with two blanks becoming 7. An answer of an unusable type and
    // a failed call raise different messages.
    const Case cases[] = {
        {[](VARIANT& v) { v.vt = VT_I4, v.lVal = 5; }, S_OK, 0, true, "5"},
        {[](VARIANT& v) { v.vt = VT_EMPTY; }, S_OK, 0, false, ""},
        {[](VARIANT& v) { v = textVariant("7  "); }, S_OK, 0, true, "7"},
        {[](VARIANT& v) { v.vt = VT_UNKNOWN, v.punkVal = nullptr; }, S_OK, VxMsgBadVariantType, false, ""},
        {[](VARIANT& v) { v.vt = VT_EMPTY; }, E_FAIL, VxMsgBadObject, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Frees what the previous case left, such as its string, before the new answer overwrites
        // it.
        VariantClear(&notify->answer.v);
        c.answer(notify->answer.v);
        notify->failure = c.failure;
        // A fresh object for each case starts with fromClient null, so a default set by an earlier
        // round cannot hide a missing one.
        SPtr<NBwClassData> data = objectWith({})->getClassData();
        const mdtest::Raised failure = raised([&] { data->applyDefault(&sessionCore, index("fromClient")); });
        EXPECT_EQ(failure.id, c.raised);
        EXPECT_EQ(notify->arguments, (std::vector<std::string>{"fromClient", "default", "tok"}));
        EXPECT_EQ(data->getValue(index("fromClient"))->isNull(), !c.setAfter);
        if (c.setAfter) {
            EXPECT_EQ(data->getText(index("fromClient")), c.text);
        }
        if (c.raised == VxMsgBadVariantType) {
            EXPECT_EQ(failure.parameters, (std::vector<std::string>{"fromClient", "Kinds"}));
        }
        if (c.raised == VxMsgBadObject) {
            EXPECT_EQ(failure.parameters, std::vector<std::string>{"2"});
        }
    }
    // One call for each of the five cases, including the two that end in an error, so a failure is
    // not tried again.
    EXPECT_EQ(notify->calls, 5);

    // With nothing pushed no call is made.
    sessionCore.popCallBackObject();
    SPtr<NBwClassData> data = objectWith({})->getClassData();
    data->applyDefault(&sessionCore, index("fromClient"));
    EXPECT_TRUE(data->getValue(index("fromClient"))->isNull());
    EXPECT_EQ(notify->calls, 5);
    std::string token = "tok";
    bool isNull = false;
    // Without an object to ask, the answer is 0 and the token keeps its text, so the caller can
    // tell that no default was obtained.
    EXPECT_EQ(VxEvalDefault(nullptr, Notify::evalProperty, "fromClient", "Kinds", token, domTypeInteger, isNull), 0);
    EXPECT_EQ(token, "tok");
    // Gives back the reference the test kept, after the last look at the call counter.
    notify->Release();
}

}  // namespace
