#include "automation/variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Bstr, KeepsTheByteLengthBeforeTheTextAndEndsWithAZeroUnit)
{
    const char16_t text[] = u"a\0b";
    BSTR s = SysAllocStringLen(text, 3);
    ASSERT_NE(s, nullptr);
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<const char*>(s) - sizeof prefix, sizeof prefix);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(s[1], u'\0');
    EXPECT_EQ(s[2], u'b');
    EXPECT_EQ(s[3], u'\0');
    SysFreeString(s);
}

TEST(Bstr, NullIsTheEmptyText)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(utf8FromBstr(nullptr), "");
    SysFreeString(nullptr);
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
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"a\uFFFD(\uFFFD\uFFFD\uFFFD");
    SysFreeString(s);

    const char16_t lone[] = {u'x', 0xD800, u'y'};
    BSTR t = SysAllocStringLen(lone, 3);
    EXPECT_EQ(utf8FromBstr(t), "x\xEF\xBF\xBDy");
    SysFreeString(t);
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
    EXPECT_EQ(VariantClear(&v), S_OK);
}

TEST(Variant, CopyMakesAnIndependentText)
{
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = bstrFromUtf8("abc");
    VARIANT copy;
    VariantInit(&copy);
    copy.vt = VT_BSTR;
    copy.bstrVal = bstrFromUtf8("old");  // released by the copy
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, source.bstrVal);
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
    EXPECT_EQ(VT_EMPTY, 0);
    EXPECT_EQ(VT_NULL, 1);
    EXPECT_EQ(VT_I2, 2);
    EXPECT_EQ(VT_I4, 3);
    EXPECT_EQ(VT_BSTR, 8);
}

TEST(Variant, ATypeNotHeldIsRefusedAndLeftAlone)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = 5;  // a double, which this layer does not hold yet
    v.lVal = 7;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 5);
    VARIANT copy;
    VariantInit(&copy);
    EXPECT_EQ(VariantCopy(&copy, &v), DISP_E_BADVARTYPE);
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

}  // namespace
