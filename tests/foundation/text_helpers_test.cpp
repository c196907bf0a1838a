/*
 * Checks small helpers that edit a text in place, quote it, turn numbers into text and back, and
 * make unique ids. The editing helpers change the string they are given and return a reference to
 * that same string, and one table checks both for each of them. The set trims and the padding work
 * on whole UTF-8 characters, not on bytes. Number conversion keeps to 32 bits and stops at the
 * limits of that range.
 */
#include "foundation/text_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

TEST(TextTrims, RemoveCharactersAtTheEndsOnlyAndWholeCharacters)
{
    struct Case {
        const char* name;
        // Wraps one call with its fixed arguments, so helpers with different parameters fit one
        // table. The lambdas spell out the reference return type because a deduced one would
        // return a copy.
        std::function<std::string&(std::string&)> apply;
        const char* text;
        const char* result;
    };
    // A trim stops at the first character outside its set: "a;b ;\t" loses its last three
    // characters but keeps the inner semicolon. Padding counts characters: the two letters of the
    // last row take four bytes, and width 3 still adds one blank. A width that is not above the
    // length, negative ones included, changes nothing.
    const Case cases[] = {
        {"trailing", [](std::string& t) -> std::string& { return trimTrailing(t, ' '); }, "  a b  ", "  a b"},
        {"trailing none", [](std::string& t) -> std::string& { return trimTrailing(t, 'x'); }, "abc", "abc"},
        {"trailing all", [](std::string& t) -> std::string& { return trimTrailing(t, '0'); }, "000", ""},
        {"leading", [](std::string& t) -> std::string& { return trimLeading(t, '0'); }, "00120", "120"},
        {"right set", [](std::string& t) -> std::string& { return trimRightSet(t, " \t;"); }, "a;b ;\t", "a;b"},
        {"left set", [](std::string& t) -> std::string& { return trimLeftSet(t, " \t"); }, "\t a ", "a "},
        {"right set of two-byte characters",
         [](std::string& t) -> std::string& { return trimRightSet(t, "\xC3\xBC"); }, "a\xC3\xBC\xC3\xBC",
         "a"},
        // A set holding ü must not strip the first byte of ä (both start with C3).
        {"right set keeps other characters",
         [](std::string& t) -> std::string& { return trimRightSet(t, "\xC3\xBC"); }, "a\xC3\xA4", "a\xC3\xA4"},
        {"left set keeps other characters",
         [](std::string& t) -> std::string& { return trimLeftSet(t, "\xC3\xBC"); }, "\xC3\xA4" "a",
         "\xC3\xA4" "a"},
        {"remove char", [](std::string& t) -> std::string& { return removeChar(t, '-'); }, "1-2--3-", "123"},
        {"remove chars", [](std::string& t) -> std::string& { return removeChars(t, "()- "); }, "(01) 23-4",
         "01234"},
        {"replace char", [](std::string& t) -> std::string& { return replaceChar(t, '/', '\x01'); }, "a/b/c",
         "a\x01" "b\x01" "c"},
        {"pad", [](std::string& t) -> std::string& { return padLeft(5, t, '0'); }, "42", "00042"},
        {"pad narrower", [](std::string& t) -> std::string& { return padLeft(1, t, '0'); }, "42", "42"},
        {"pad equal", [](std::string& t) -> std::string& { return padLeft(2, t, '0'); }, "42", "42"},
        {"pad negative width", [](std::string& t) -> std::string& { return padLeft(-3, t, '0'); }, "42", "42"},
        {"pad counts characters",
         [](std::string& t) -> std::string& { return padLeft(3, t, ' '); }, "\xC3\xBC\xC3\xBC", " \xC3\xBC\xC3\xBC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        std::string& result = c.apply(text);
        // Comparing addresses shows that the argument itself came back, not another string with
        // equal content.
        EXPECT_EQ(&result, &text);
        EXPECT_EQ(text, c.result);
    }
}

TEST(QuoteWith, PutsTheCharacterOnBothSides)
{
    EXPECT_EQ(quoteWith("abc", '\''), "'abc'");
    EXPECT_EQ(quoteWith("", '"'), "\"\"");
}

TEST(NumberTexts, ConvertLike32BitRunTimeFunctions)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // White space and one sign may lead, and digits count up to the first other character. In "-
    // 5" a blank parts the sign from the digit, so the result is 0. Values beyond the range take
    // the nearest limit: 2147483648 gives INT32_MAX.
    const Case cases[] = {
        {"42", 42},           {"  -17xyz", -17},        {"+8", 8},
        {"\t\n 7", 7},        {"abc", 0},               {"", 0},
        {"- 5", 0},           {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX}, {"-99999999999999999999", INT32_MIN}, {"0012", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toLong(c.text), c.value);
    }
    EXPECT_EQ(fromLong(0), "0");
    EXPECT_EQ(fromLong(-42), "-42");
    EXPECT_EQ(fromLong(INT32_MIN), "-2147483648");
    EXPECT_EQ(fromLong(INT32_MAX), "2147483647");
    EXPECT_EQ(toHexText(0), "0");
    EXPECT_EQ(toHexText(255), "ff");
    EXPECT_EQ(toHexText(0x1234abcd), "1234abcd");
    // A negative number is written as its unsigned 32-bit pattern, without a minus sign.
    EXPECT_EQ(toHexText(-1), "ffffffff");
    EXPECT_EQ(toHexText(INT32_MIN), "80000000");
}

TEST(MakeUniqueId, GivesTimeCounterAndRandomFieldsOfEightHexDigits)
{
    const std::string a = makeUniqueId();
    const std::string b = makeUniqueId();
    for (const std::string& id : {a, b}) {
        // This stops the test on a wrong length, because the substr calls below count on 24
        // characters.
        ASSERT_EQ(id.size(), 24u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
    // The middle field is the counter before the call raised it.
    const unsigned long counterA = std::stoul(a.substr(8, 8), nullptr, 16);
    const unsigned long counterB = std::stoul(b.substr(8, 8), nullptr, 16);
    // This holds only while nothing else makes an id between the two calls.
    EXPECT_EQ(counterB, counterA + 1);
    // The first field is the time in seconds since 1970: after 2020-01-01.
    EXPECT_GT(std::stoul(a.substr(0, 8), nullptr, 16), 1577836800ul);
    // The random field varies from call to call.
    std::set<std::string> randoms;
    for (int i = 0; i < 16; ++i) randoms.insert(makeUniqueId().substr(16));
    // Repeats among the 16 draws are allowed; only a field that stays constant fails.
    EXPECT_GT(randoms.size(), 1u);
}
