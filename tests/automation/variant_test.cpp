/*
 * Checks the BSTR functions, the UTF-8 conversions and the VARIANT functions against fixed bytes,
 * lengths and result codes. The tests share no state and can run in any order, since each makes
 * its own values. Text is allocated from UTF-16 units, raw bytes or UTF-8, read back through the
 * length functions and utf8FromBstr, and then freed. SysFreeString frees a bare BSTR; once a
 * VARIANT holds the text, VariantClear does it instead.
 */
#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "automation/test_objects.h"

namespace {

using qyx::test::textVariant;

TEST(Bstr, KeepsTheByteLengthBeforeTheTextAndEndsWithAZeroUnit)
{
    const char16_t text[] = u"a\0b";
    // The length is passed because the literal holds a zero unit, where a search for the end would
    // stop after "a". Three units of two bytes give the prefix 6.
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    std::uint32_t prefix = 0;
    // The BSTR points at its first unit, so the four-byte length lies directly before it. memcpy
    // reads it without casting the text pointer to an integer pointer.
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - sizeof prefix, sizeof prefix);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[1], u'\0');
    EXPECT_EQ(s[2], u'b');
    // Index 3 lies past the counted text: this is the terminator, which the length of 6 bytes
    // leaves out.
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);
}

TEST(Bstr, NullIsTheEmptyText)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(utf8FromBstr(nullptr), "");
    SysFreeString(nullptr);
    // A null source with a length still allocates, unlike SysAllocString(nullptr) above, which
    // gives null.
    BSTR zeroed = SysAllocStringLen(nullptr, 2);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed[0], u'\0');
    EXPECT_EQ(SysStringLen(zeroed), 2u);
    SysFreeString(zeroed);
}

TEST(Bstr, ConvertsUtf8BothWaysWithSurrogatePairs)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"SQLite", u"SQLite"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         u"Gr\u00FC\u00DFe"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        BSTR s = bstrFromUtf8(c.utf8);
        // Holds for the empty case too: empty UTF-8 must give an allocated BSTR of length 0, not
        // null.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::u16string(s, SysStringLen(s)), c.utf16) << c.utf8;
        EXPECT_EQ(utf8FromBstr(s), c.utf8);
        SysFreeString(s);
    }
}

TEST(Bstr, MalformedInputBecomesTheReplacementCharacter)
{
    BSTR s = bstrFromUtf8("a\xC3(\xED\xA0\x80");  // cut sequence, then an encoded surrogate
    ASSERT_NE(s, nullptr);
    // C3 announces a second byte but "(" follows, so C3 gives one U+FFFD and "(" is kept. The
    // encoded surrogate ED A0 80 gives one U+FFFD for each of its three bytes.
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"a\uFFFD(\uFFFD\uFFFD\uFFFD");
    SysFreeString(s);

    const char16_t lone[] = {u'x', 0xD800, u'y'};
    BSTR t = SysAllocStringLen(lone, 3);
    EXPECT_EQ(utf8FromBstr(t), "x\xEF\xBF\xBDy");
    SysFreeString(t);
}

// The exact conversion tells a text that lost an unpaired surrogate from
// one that only holds the replacement character itself.
TEST(Bstr, ExactConversionFailsOnlyForAnUnpairedSurrogate)
{
    struct Case {
        std::u16string units;
        bool exact;
        std::string utf8;
    };
    const Case cases[] = {
        {u"ab", true, "ab"},
        {u"a\uFFFDb", true, "a\xEF\xBF\xBD" "b"},
        {u"\U0001F600", true, "\xF0\x9F\x98\x80"},
        {std::u16string(u"a\0b", 3), true, std::string("a\0b", 3)},
        {std::u16string(1, char16_t{0xD800}) + u"b", false, "\xEF\xBF\xBD" "b"},
        {u"a" + std::u16string(1, char16_t{0xDBFF}), false, "a\xEF\xBF\xBD"},
        {std::u16string(1, char16_t{0xDC00}) + u"\U0001F600", false, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        BSTR s = SysAllocStringLen(c.units.data(), static_cast<std::uint32_t>(c.units.size()));
        // Starts with old content so that the comparison shows it being replaced, also in the
        // cases where the function returns false.
        std::string out = "old";
        EXPECT_EQ(utf8FromBstrExact(s, out), c.exact) << c.utf8;
        EXPECT_EQ(out, c.utf8);
        SysFreeString(s);
    }
}

TEST(Variant, ClearFreesTheTextAndLeavesItEmpty)
{
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_BSTR;
    v.bstrVal = bstrFromUtf8("PostgreSQL");
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Clearing an empty variant succeeds, so a second clear does not free the text again.
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, CopyMakesAnIndependentText)
{
    VARIANT source = textVariant("abc");
    VARIANT copy = textVariant("old");  // released by the copy
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    // Clearing the source before reading the copy would expose a text shared between the two.
    VariantClear(&source);
    EXPECT_EQ(utf8FromBstr(copy.bstrVal), "abc");
    VariantClear(&copy);

    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I2;
    number.iVal = -2;
    ASSERT_EQ(VariantCopy(&copy, &number), S_OK);
    EXPECT_EQ(copy.vt, VT_I2);
    EXPECT_EQ(copy.iVal, -2);
}

TEST(Variant, TypeNumbersAreTheStandardOnes)
{
    const std::pair<VARTYPE, int> numbers[] = {
        {VT_EMPTY, 0}, {VT_NULL, 1},      {VT_I2, 2},      {VT_I4, 3},       {VT_R4, 4},      {VT_R8, 5},
        {VT_CY, 6},    {VT_DATE, 7},      {VT_BSTR, 8},    {VT_DISPATCH, 9}, {VT_ERROR, 10},  {VT_BOOL, 11},
        {VT_VARIANT, 12}, {VT_UNKNOWN, 13}, {VT_UI1, 17}, {VT_ARRAY, 0x2000}, {VT_BYREF, 0x4000},
    };
    for (const auto& [vt, number] : numbers) EXPECT_EQ(vt, number);
    EXPECT_EQ(VT_ARRAY | VT_VARIANT, 0x200C);
    EXPECT_EQ(VT_BYREF | VT_VARIANT, 0x400C);
    // Eight bytes come before the value, which takes the room of one pointer: 16 bytes in all
    // where a pointer takes eight.
    EXPECT_EQ(sizeof(VARIANT), 8 + sizeof(void*));
}

TEST(Variant, HoldsTheStandardKindsTheirArraysAndReferencesOnly)
{
    const VARTYPE held[] = {VT_EMPTY, VT_NULL, VT_I2, VT_UI1, VT_BSTR, VT_UNKNOWN, VT_ARRAY | VT_I2,
                            VT_ARRAY | VT_VARIANT, VT_BYREF | VT_VARIANT, VT_BYREF | VT_BSTR,
                            VT_BYREF | VT_ARRAY | VT_UI1};
    // VT_VARIANT is refused by itself but held under VT_ARRAY or VT_BYREF, while VT_EMPTY and
    // VT_NULL are held only by themselves. Repeating VT_ARRAY in the last entry changes nothing in
    // an OR: the value is 0x7000.
    const VARTYPE refused[] = {VT_VARIANT, 14, 16, 18, 20, 0x1003, VT_ARRAY | VT_EMPTY, VT_ARRAY | VT_NULL,
                               VT_BYREF | VT_NULL, VT_ARRAY | 20, 0x8003, VT_BYREF | VT_ARRAY | VT_ARRAY | 0x1000};
    for (VARTYPE vt : held) EXPECT_TRUE(isHeldVarType(vt)) << vt;
    for (VARTYPE vt : refused) EXPECT_FALSE(isHeldVarType(vt)) << vt;
}

TEST(Variant, ATypeNotHeldIsRefusedAndLeftAlone)
{
    for (VARTYPE vt : {VARTYPE{20}, VARTYPE{VT_VARIANT}, VARTYPE{0x1003}}) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        v.lVal = 7;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
        // A refused clear must leave the type as it was and not reset it to VT_EMPTY.
        EXPECT_EQ(v.vt, vt);
        VARIANT copy;
        VariantInit(&copy);
        EXPECT_EQ(VariantCopy(&copy, &v), DISP_E_BADVARTYPE);
        EXPECT_EQ(VariantCopyInd(&copy, &v), DISP_E_BADVARTYPE);
        EXPECT_EQ(copy.vt, VT_EMPTY);
    }
}

TEST(Bstr, KeepsAnyByteCountOddOnesToo)
{
    BSTR odd = SysAllocStringByteLen("abc", 3);
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    // The length in units rounds down: 3 bytes are one whole unit, and 5 bytes further down are
    // two.
    EXPECT_EQ(SysStringLen(odd), 1u);
    EXPECT_EQ(std::memcmp(odd, "abc", 3), 0);
    // Two zero bytes follow the third byte, so the end is marked after an odd count as well.
    EXPECT_EQ(reinterpret_cast<const char*>(odd)[3], 0);
    EXPECT_EQ(reinterpret_cast<const char*>(odd)[4], 0);

    // Bytes sent as a text keep their length through a copy.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The variant owns the text from here on; VariantClear(&v) below frees it, so there is no
    // SysFreeString for it.
    v.bstrVal = odd;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 3u);
    EXPECT_EQ(std::memcmp(copy.bstrVal, "abc", 3), 0);
    VariantClear(&copy);
    VariantClear(&v);

    BSTR zeroed = SysAllocStringByteLen(nullptr, 5);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringByteLen(zeroed), 5u);
    EXPECT_EQ(SysStringLen(zeroed), 2u);
    EXPECT_EQ(zeroed[0], u'\0');
    SysFreeString(zeroed);
}

TEST(Bstr, ReallocationReplacesTheTextEvenFromItself)
{
    BSTR s = SysAllocString(u"hello world");
    // The new text has to be copied before the old block is freed, or "world" would be read from
    // freed memory.
    ASSERT_TRUE(SysReAllocString(&s, s + 6));  // the source lies inside the old text
    EXPECT_EQ(bstrView(s), u"world");
    ASSERT_TRUE(SysReAllocStringLen(&s, s, 3));
    EXPECT_EQ(bstrView(s), u"wor");
    ASSERT_TRUE(SysReAllocStringLen(&s, nullptr, 2));
    EXPECT_EQ(SysStringLen(s), 2u);
    EXPECT_EQ(s[0], u'\0');
    ASSERT_TRUE(SysReAllocString(&s, nullptr));
    EXPECT_EQ(SysStringLen(s), 0u);
    SysFreeString(s);

    BSTR empty = nullptr;
    // A null BSTR counts as a valid old text, so the first allocation can go through the same
    // call.
    ASSERT_TRUE(SysReAllocString(&empty, u"x"));
    EXPECT_EQ(bstrView(empty), u"x");
    SysFreeString(empty);
}

TEST(Bstr, ComparesIgnoringTheCaseOfAsciiLettersOnly)
{
    struct Case {
        std::u16string_view a;
        std::u16string_view b;
        int sign;
    };
    const Case cases[] = {
        {u"getContainer", u"GETCONTAINER", 0},
        {u"Id", u"iD", 0},
        {u"", u"", 0},
        {u"a", u"B", -1},
        {u"abc", u"ab", 1},
        {u"ab", u"ABC", -1},
        {u"\u00E4", u"\u00C4", 1},  // only ASCII letters fold
        {u"[", u"a", 1},            // "a" folds to "A", which lies below "["
    };
    for (const Case& c : cases) {
        const int got = compareIgnoringAsciiCase(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because just its sign is compared. The message prints
        // the index of the case.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << &c - cases;
    }
}

}  // namespace
