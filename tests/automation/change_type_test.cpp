/*
 * Tests the VARIANT type conversions and the user locale they depend on. A table of source values,
 * target types and locale numbers is run row by row, each row checking the result code, the
 * converted value, the object reference counts and the unchanged process locale. Further tests
 * cover references, in-place conversion and what a failure leaves behind. The fixture installs a
 * German user locale, whose separators are the reverse of the English ones, so that a conversion
 * under the wrong locale shows in the result. The user locale is shared state, and each test
 * resets it at its end.
 */
#include "automation/change_type.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "automation/test_objects.h"

namespace {

using qyx::test::CountingObject;
using qyx::test::reference;
using qyx::test::textVariant;

// A value of the table: its type and, by type, its number, currency count
// or text.
struct Value {
    VARTYPE vt = VT_EMPTY;
    // Holds the integers, floats, dates and booleans alike; a double represents every 32-bit
    // integer exactly, so INT32_MIN survives the trip.
    double number = 0;
    // Currency counts need a field of their own, because a double cannot hold INT64_MAX exactly
    // and the limit rows would be rounded.
    std::int64_t cy = 0;
    std::string text;
};

// The shorthand makers below all go through here, so a field that does not belong to the type
// stays at zero or empty.
Value of(VARTYPE vt, double number = 0, std::int64_t cy = 0, std::string text = {})
{
    return {vt, number, cy, std::move(text)};
}

Value text(std::string t) { return of(VT_BSTR, 0, 0, std::move(t)); }
Value r8(double d) { return of(VT_R8, d); }
Value r4(float f) { return of(VT_R4, f); }
Value i4(std::int32_t i) { return of(VT_I4, static_cast<double>(i)); }
Value i2(std::int16_t i) { return of(VT_I2, static_cast<double>(i)); }
Value ui1(std::uint8_t i) { return of(VT_UI1, static_cast<double>(i)); }
Value boolean(VARIANT_BOOL b) { return of(VT_BOOL, static_cast<double>(b)); }
// Takes the raw count of ten-thousandths, not the amount: 15000 stands for 1.5.
Value cy(std::int64_t c) { return of(VT_CY, 0, c); }
Value date(double d) { return of(VT_DATE, d); }
Value empty() { return of(VT_EMPTY); }
Value null() { return of(VT_NULL); }
// A left-out optional argument, which automation passes as VT_ERROR; `make` has setMissingArgument
// fill in its code.
Value missing() { return of(VT_ERROR); }
// A dispatch object whose default member answers the I4 `i`.
Value object(std::int32_t i) { return of(VT_DISPATCH, static_cast<double>(i)); }

// Makes the VARIANT of a value; dispatch objects live in `objects`.
VARIANT make(const Value& value, std::deque<CountingObject>& objects)
{
    // Texts return early because textVariant allocates the string; the caller has to clear the
    // VARIANT.
    if (value.vt == VT_BSTR) return textVariant(value.text);
    VARIANT v;
    VariantInit(&v);
    v.vt = value.vt;
    switch (value.vt) {
    case VT_R8: v.dblVal = value.number; break;
    case VT_R4: v.fltVal = static_cast<float>(value.number); break;
    case VT_I4: v.lVal = static_cast<std::int32_t>(value.number); break;
    case VT_I2: v.iVal = static_cast<std::int16_t>(value.number); break;
    case VT_UI1: v.bVal = static_cast<std::uint8_t>(value.number); break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(value.number); break;
    case VT_CY: v.cyVal.int64 = value.cy; break;
    case VT_DATE: v.date = value.number; break;
    case VT_ERROR: setMissingArgument(&v); break;
    // A deque keeps its elements in place when it grows, so the stored pointer stays good; a
    // vector could move them. No reference is added here, and the test later expects the count to
    // be 0 once the VARIANT is cleared.
    case VT_DISPATCH: v.pdispVal = &objects.emplace_back(qyx::test::i4(static_cast<std::int32_t>(value.number))); break;
    default: break;
    }
    return v;
}

void expectValue(const VARIANT& got, const Value& want, const std::string& row)
{
    // The type is asserted first, as reading another union member than the one set would compare
    // meaningless bits. The assertion leaves only this helper, so the remaining rows still run.
    ASSERT_EQ(got.vt, want.vt) << row;
    switch (want.vt) {
    case VT_BSTR: EXPECT_EQ(utf8FromBstr(got.bstrVal), want.text) << row; break;
    case VT_R8: EXPECT_DOUBLE_EQ(got.dblVal, want.number) << row; break;
    case VT_DATE: EXPECT_DOUBLE_EQ(got.date, want.number) << row; break;
    case VT_I4: EXPECT_EQ(got.lVal, want.number) << row; break;
    case VT_I2: EXPECT_EQ(got.iVal, want.number) << row; break;
    case VT_BOOL: EXPECT_EQ(got.boolVal, want.number) << row; break;
    case VT_CY: EXPECT_EQ(got.cyVal.int64, want.cy) << row; break;
    // The table has no successful row for a target such as VT_R4 or VT_UI1; adding one needs a
    // case here, or it fails at this point.
    default: FAIL() << row;
    }
}

// The English conventions: "." for decimals and "," for thousands, independent of the user locale
// set by the fixture.
constexpr LCID neutral = LANG_ENGLISH;
constexpr LCID user = LOCALE_USER_DEFAULT;  // de_DE in the table

// One conversion and its outcome. The expected value is looked at only when the code is S_OK, so
// failing rows leave it as {}.
struct Row {
    Value source;
    VARTYPE to;
    LCID lcid;
    HRESULT hr;
    Value expected;
};

class TypeChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates a locale object without switching the process to it, so plain C library calls go
        // on under the "C" locale. The system must have de_DE.UTF-8 installed.
        german_ = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        ASSERT_NE(german_, nullptr) << "the locale de_DE.UTF-8 is missing (package locales-all)";
        ASSERT_EQ(setUserLocale(german_), S_OK);
    }
    void TearDown() override
    {
        // Takes the German locale away again, so that later tests fall back to the environment.
        setUserLocale(nullptr);
        // TearDown also runs when SetUp has failed, and then there may be no locale to free.
        if (german_ != nullptr) freelocale(german_);
    }

    locale_t german_ = nullptr;
};

// Most rows differ from a neighbour in one respect, to pin down one rule. The text "1.234,5" is
// 1234.5 for the German user but a mismatch under the neutral locale, and 999999999999999 is
// written in full while 1e15, one digit longer, turns into "1E+15".
TEST_F(TypeChange, ConvertsThePairsItHoldsUnderTheGivenLocale)
{
    const HRESULT ok = S_OK;
    // Expected where the source has no reading as the target, as with "1 2" or "1e", and for pairs
    // that are not converted at all, such as a boolean to VT_R8 or VT_EMPTY to VT_BSTR.
    const HRESULT mismatch = DISP_E_TYPEMISMATCH;
    // Expected where the source is readable but out of range: 2147483648 is one more than VT_I4
    // holds. A number too small for a double is no overflow, so "1e-400" gives 0.
    const HRESULT overflow = DISP_E_OVERFLOW;
    // Halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14, while 2.5000001 lies
    // above the half and gives 3. Currency sources follow the same rule, the count -35000 being
    // -3.5 and giving -4. So do texts made into currency: 12.34565 is 123456.5 ten-thousandths and
    // becomes 123456, 12.34575 is 123457.5 and becomes 123458. Dates are day numbers with the time
    // as fraction, so 45000.25 is six in the morning of 2023-03-15, and 0.5 has no day and is
    // written as a time alone.
    const std::vector<Row> rows = {
        // to integers: texts, half to even, ranges
        {text("12"), VT_I4, neutral, ok, i4(12)},
        {text("12.5"), VT_I4, neutral, ok, i4(12)},
        {text("13.5"), VT_I4, neutral, ok, i4(14)},
        {text("2.5000001"), VT_I4, neutral, ok, i4(3)},
        {text("0.5"), VT_I4, neutral, ok, i4(0)},
        {text(" -1,234 "), VT_I4, neutral, ok, i4(-1234)},
        {text("1.5e3"), VT_I4, neutral, ok, i4(1500)},
        {text("-2147483648"), VT_I4, neutral, ok, i4(INT32_MIN)},
        {text("2147483648"), VT_I4, neutral, overflow, {}},
        {text("32768"), VT_I2, neutral, overflow, {}},
        {text("-32768"), VT_I2, neutral, ok, i2(-32768)},
        {text("1.234"), VT_I4, user, ok, i4(1234)},
        {text("x"), VT_I4, neutral, mismatch, {}},
        {text(""), VT_I4, neutral, mismatch, {}},
        {text("1 2"), VT_I4, neutral, mismatch, {}},
        {text("1e"), VT_I4, neutral, mismatch, {}},
        {r8(2.5), VT_I4, neutral, ok, i4(2)},
        {r8(-2.5), VT_I4, neutral, ok, i4(-2)},
        {r8(3.5), VT_I4, neutral, ok, i4(4)},
        {r8(3e9), VT_I4, neutral, overflow, {}},
        {r4(1.5f), VT_I2, neutral, ok, i2(2)},
        {cy(25000), VT_I4, neutral, ok, i4(2)},
        {cy(-35000), VT_I4, neutral, ok, i4(-4)},
        {cy(25001), VT_I2, neutral, ok, i2(3)},
        {date(45000.5), VT_I4, neutral, ok, i4(45000)},
        {boolean(-1), VT_I4, neutral, ok, i4(-1)},
        {ui1(200), VT_I2, neutral, ok, i2(200)},
        {i4(40000), VT_I2, neutral, overflow, {}},
        {empty(), VT_I4, neutral, ok, i4(0)},
        {null(), VT_I4, neutral, mismatch, {}},
        {missing(), VT_I4, neutral, mismatch, {}},
        {object(7), VT_I4, neutral, ok, i4(7)},
        {object(7), VT_I2, user, ok, i2(7)},
        // to VT_BOOL
        {text("True"), VT_BOOL, neutral, ok, boolean(-1)},
        {text("false"), VT_BOOL, neutral, ok, boolean(0)},
        {text(" TRUE "), VT_BOOL, user, ok, boolean(-1)},
        {text("2"), VT_BOOL, neutral, ok, boolean(-1)},
        {text("0,0"), VT_BOOL, user, ok, boolean(0)},
        {text("yes"), VT_BOOL, neutral, mismatch, {}},
        {r8(0.25), VT_BOOL, neutral, ok, boolean(-1)},
        {i4(0), VT_BOOL, neutral, ok, boolean(0)},
        {cy(1), VT_BOOL, neutral, ok, boolean(-1)},
        {empty(), VT_BOOL, neutral, ok, boolean(0)},
        {null(), VT_BOOL, neutral, mismatch, {}},
        {object(7), VT_BOOL, neutral, ok, boolean(-1)},
        // to VT_R8
        {text("1,234.5"), VT_R8, neutral, ok, r8(1234.5)},
        {text("1.234,5"), VT_R8, user, ok, r8(1234.5)},
        {text("1.234,5"), VT_R8, neutral, mismatch, {}},
        {text("-1.5E-3"), VT_R8, neutral, ok, r8(-0.0015)},
        {text("1e400"), VT_R8, neutral, overflow, {}},
        {text("1e-400"), VT_R8, neutral, ok, r8(0)},
        {i4(7), VT_R8, neutral, ok, r8(7)},
        {cy(123456), VT_R8, neutral, ok, r8(12.3456)},
        {boolean(-1), VT_R8, neutral, mismatch, {}},
        {object(7), VT_R8, neutral, mismatch, {}},
        // to VT_CY
        {text("12.3456"), VT_CY, neutral, ok, cy(123456)},
        {text("12.34565"), VT_CY, neutral, ok, cy(123456)},
        {text("12.34575"), VT_CY, neutral, ok, cy(123458)},
        {text("12,5"), VT_CY, user, ok, cy(125000)},
        {text("922337203685477.5807"), VT_CY, neutral, ok, cy(INT64_MAX)},
        {text("922337203685477.5808"), VT_CY, neutral, overflow, {}},
        {text("-922337203685477.5808"), VT_CY, neutral, ok, cy(INT64_MIN)},
        {r8(1.5), VT_CY, neutral, ok, cy(15000)},
        {r8(1e15), VT_CY, neutral, overflow, {}},
        {i2(-3), VT_CY, neutral, ok, cy(-30000)},
        {empty(), VT_CY, neutral, mismatch, {}},
        // to VT_BSTR
        {cy(123456), VT_BSTR, neutral, ok, text("12.3456")},
        {cy(10000), VT_BSTR, neutral, ok, text("1")},
        {cy(-5), VT_BSTR, neutral, ok, text("-0.0005")},
        {cy(INT64_MIN), VT_BSTR, neutral, ok, text("-922337203685477.5808")},
        {cy(15000), VT_BSTR, user, ok, text("1,5")},
        {r8(0.1), VT_BSTR, neutral, ok, text("0.1")},
        {r8(1e20), VT_BSTR, neutral, ok, text("1E+20")},
        {r8(1.5e-7), VT_BSTR, neutral, ok, text("1.5E-07")},
        {r8(0.0001), VT_BSTR, neutral, ok, text("0.0001")},
        {r8(0.00001), VT_BSTR, neutral, ok, text("1E-05")},
        {r8(999999999999999), VT_BSTR, neutral, ok, text("999999999999999")},
        {r8(1e15), VT_BSTR, neutral, ok, text("1E+15")},
        {r8(123456789012345678.0), VT_BSTR, neutral, ok, text("1.23456789012346E+17")},
        {r8(-2.5), VT_BSTR, neutral, ok, text("-2.5")},
        {r8(1234.5), VT_BSTR, user, ok, text("1234,5")},
        {r8(0), VT_BSTR, neutral, ok, text("0")},
        {r4(0.1f), VT_BSTR, neutral, ok, text("0.1")},
        {r4(1.0f / 3), VT_BSTR, neutral, ok, text("0.3333333")},
        {i2(-7), VT_BSTR, neutral, ok, text("-7")},
        {ui1(255), VT_BSTR, neutral, ok, text("255")},
        {boolean(-1), VT_BSTR, neutral, ok, text("True")},
        {boolean(0), VT_BSTR, user, ok, text("False")},
        {date(45000), VT_BSTR, neutral, ok, text("2023-03-15")},
        {date(45000.25), VT_BSTR, neutral, ok, text("2023-03-15 06:00:00")},
        {date(0.5), VT_BSTR, neutral, ok, text("12:00:00")},
        {date(1e7), VT_BSTR, neutral, overflow, {}},
        {empty(), VT_BSTR, neutral, mismatch, {}},
        {null(), VT_BSTR, neutral, mismatch, {}},
        // to VT_DATE
        {text("2023-03-15"), VT_DATE, neutral, ok, date(45000)},
        {text("2023-03-15 06:00:00"), VT_DATE, neutral, ok, date(45000.25)},
        {text("12:00:00"), VT_DATE, neutral, ok, date(0.5)},
        {text("15.03.2023"), VT_DATE, user, ok, date(45000)},
        {text("2023-03-15"), VT_DATE, user, ok, date(45000)},
        {text("15.03.2023"), VT_DATE, neutral, mismatch, {}},
        {text("2023-02-30"), VT_DATE, neutral, mismatch, {}},
        {text("2023-03-15 x"), VT_DATE, neutral, mismatch, {}},
        {i4(45000), VT_DATE, neutral, ok, date(45000)},
        {cy(5000), VT_DATE, neutral, ok, date(0.5)},
        {r8(1e7), VT_DATE, neutral, overflow, {}},
        {boolean(-1), VT_DATE, neutral, mismatch, {}},
        // the locale number
        {text("12"), VT_I4, 0x0407, DISP_E_UNKNOWNLCID, {}},
        {text("12"), VT_I4, LOCALE_ENGLISH_US, ok, i4(12)},
        {text("1.234,5"), VT_R8, LOCALE_SYSTEM_DEFAULT, ok, r8(1234.5)},
        {text("1.234,5"), VT_R8, LOCALE_NEUTRAL, ok, r8(1234.5)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Rows are named by their position, counted from 0, so a row inserted in the middle
        // renames those after it.
        const std::string name = "row " + std::to_string(i);
        // Fresh for each row and declared before the source, since the objects must still exist
        // when the source is cleared.
        std::deque<CountingObject> objects;
        VARIANT source = make(row.source, objects);
        VARIANT dest;
        VariantInit(&dest);
        // A mere expectation, so one wrong row does not hide the results of the others.
        EXPECT_EQ(VariantChangeTypeEx(&dest, &source, row.lcid, 0, row.to), row.hr) << name;
        if (row.hr == S_OK) {
            expectValue(dest, row.expected, name);
        } else {
            // The destination started as VT_EMPTY, so this shows that a failed conversion wrote
            // nothing to it.
            EXPECT_EQ(dest.vt, VT_EMPTY) << name;
        }
        EXPECT_EQ(VariantClear(&dest), S_OK);
        EXPECT_EQ(VariantClear(&source), S_OK);
        // Checked after both VARIANTs are cleared: a reference taken during the conversion and not
        // given back would leave the count above 0.
        for (const CountingObject& o : objects) EXPECT_EQ(o.references, 0u) << name;
        // With a null second argument setlocale only asks. The answer must still be "C", because a
        // conversion that switched the process locale would affect all other code in the program.
        EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C") << name;
    }
}

TEST_F(TypeChange, AReferenceConvertsWhatItPointsAtAndLeavesItAlone)
{
    VARIANT held = textVariant("2");
    VARIANT ref = reference(VT_BSTR, &held.bstrVal);
    // Source and destination are the same VARIANT. As a reference it does not own the string, so
    // it is overwritten with the number and the string must not be freed.
    ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_I4), S_OK);
    EXPECT_EQ(ref.vt, VT_I4);
    EXPECT_EQ(ref.lVal, 2);
    // If the conversion had freed the referenced text, this read and the VariantClear at the end
    // would touch released memory.
    EXPECT_EQ(utf8FromBstr(held.bstrVal), "2");

    // through a chain of VARIANT references to a reference to a number
    std::int32_t number = 41;
    VARIANT inner = reference(VT_I4, &number);
    // Two steps lead to the number: `outer` points to the VARIANT `inner`, which in turn points to
    // the integer 41.
    VARIANT outer = reference(VT_VARIANT, &inner);
    VARIANT dest;
    VariantInit(&dest);
    ASSERT_EQ(VariantChangeTypeEx(&dest, &outer, LANG_ENGLISH, 0, VT_BSTR), S_OK);
    EXPECT_EQ(utf8FromBstr(dest.bstrVal), "41");
    // The text itself may be the destination: it is replaced, not leaked.
    ASSERT_EQ(VariantChangeTypeEx(&dest, &dest, LANG_ENGLISH, 0, VT_R8), S_OK);
    EXPECT_EQ(dest.dblVal, 41.0);
    // Only `held` still owns a string; `ref` and `dest` have become plain numbers.
    VariantClear(&held);
}

TEST_F(TypeChange, AFailureLeavesTheDestinationUntouched)
{
    // A destination with content of its own shows more than an empty one: it must be neither freed
    // nor overwritten when the conversion fails.
    VARIANT dest = textVariant("keep");
    VARIANT source = textVariant("x");
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, LANG_ENGLISH, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // In place, the failing text has to survive as its own destination; the check below expects
    // "x" still.
    EXPECT_EQ(VariantChangeTypeEx(&source, &source, LANG_ENGLISH, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, LANG_ENGLISH, 0, 20), DISP_E_BADVARTYPE);
    // VT_I4 itself is a possible target, but with VT_BYREF it is a mismatch: a conversion makes
    // values, not references. The type number 20 in the line before gets a different code.
    EXPECT_EQ(VariantChangeTypeEx(&dest, &source, LANG_ENGLISH, 0, VT_BYREF | VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(utf8FromBstr(dest.bstrVal), "keep");
    EXPECT_EQ(utf8FromBstr(source.bstrVal), "x");

    // A reference without a value is a mismatch, never a hang.
    VARIANT self;
    // The VARIANT refers to itself, so following the references without a check for cycles would
    // never end.
    self = reference(VT_VARIANT, &self);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &self, LANG_ENGLISH, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // Here the link itself is null, which must be noticed before the number is read.
    VARIANT nullRef = reference(VT_I4, nullptr);
    EXPECT_EQ(VariantChangeTypeEx(&dest, &nullRef, LANG_ENGLISH, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(utf8FromBstr(dest.bstrVal), "keep");

    // A default member that fails answers its own code.
    CountingObject silent;
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_DISPATCH;
    // The object lives on the stack and the VARIANT only borrows it; it is not cleared at the end
    // of the test.
    object.pdispVal = &silent;
    // The object was given no value to answer with. Its own error code must come through and not
    // be replaced by a type mismatch.
    EXPECT_EQ(VariantChangeTypeEx(&dest, &object, LANG_ENGLISH, 0, VT_I4), DISP_E_MEMBERNOTFOUND);
    // Exactly one call proves that the default member was asked, and that it was not asked again
    // after failing.
    EXPECT_EQ(silent.invoked, 1);
    EXPECT_EQ(utf8FromBstr(dest.bstrVal), "keep");
    VariantClear(&dest);
    VariantClear(&source);
}

// Sets an environment variable for the life of the guard.
class EnvironmentVariable {
public:
    // The name is kept as a pointer and must outlive the guard, as a string literal does.
    EnvironmentVariable(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv runs, because that call may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~EnvironmentVariable()
    {
        // The optional tells a variable that was not set from one set to an empty text; the first
        // is removed again, the second restored as empty.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Does not use the fixture, since it sets the user locale itself, first through the environment
// and then explicitly.
TEST(UserLocale, ComesFromTheEnvironmentUntilTheHostSetsOne)
{
    {
        // LC_ALL takes precedence over LANG and the single LC_ variables, so the outcome does not
        // depend on how the test machine is set up. It must be in place before the next line has
        // the environment read.
        EnvironmentVariable german("LC_ALL", "de_DE.UTF-8");
        setUserLocale(nullptr);  // read again from the environment
        LocaleConventions conventions;
        // Asked inside the block, while the variable is still set.
        ASSERT_EQ(localeConventions(LOCALE_USER_DEFAULT, conventions), S_OK);
        EXPECT_EQ(conventions.decimalSeparator, ",");
        EXPECT_EQ(conventions.thousandsSeparator, ".");
        EXPECT_EQ(conventions.dateFormat, "%d.%m.%Y");
    }
    locale_t english = newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
    ASSERT_NE(english, nullptr);
    ASSERT_EQ(setUserLocale(english), S_OK);
    // Freed before the first use on purpose: the checks below would read released memory if the
    // layer had kept only the handle.
    freelocale(english);  // the layer keeps its own copy
    LocaleConventions conventions;
    // Asks for the system default where the block above asked for the user default; both answer
    // with the locale the host has set.
    ASSERT_EQ(localeConventions(LOCALE_SYSTEM_DEFAULT, conventions), S_OK);
    EXPECT_EQ(conventions.decimalSeparator, ".");
    EXPECT_EQ(conventions.thousandsSeparator, ",");
    EXPECT_EQ(conventions.dateFormat, "%m/%d/%Y");
    VARIANT source = textVariant("03/15/2023");
    VARIANT dest;
    VariantInit(&dest);
    // "03/15/2023" is a date only when the month comes first, as there is no fifteenth month. The
    // result 45000 is the same day the table writes as 2023-03-15.
    ASSERT_EQ(VariantChangeType(&dest, &source, 0, VT_DATE), S_OK);
    EXPECT_EQ(dest.date, 45000.0);
    VariantClear(&source);
    // Drops the English locale, so that tests run later do not inherit it.
    setUserLocale(nullptr);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
