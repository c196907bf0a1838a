/*
 * Checks UTF-8 cutting, validation and conversion on one sample whose characters take 1, 2, 3 and
 * 4 bytes. Cutting and validation work on whole strings, while decoding moves a caller's index
 * forward one character at a time.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace qyx::platform;

namespace {

TEST(Utf8, CutsNeverEndInsideACharacter)
{
    // "aä€🙂": characters of 1, 2, 3 and 4 bytes.
    const std::string_view text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x99\x82";
    struct Case {
        std::size_t limit;
        std::size_t bytes;  // prefix of at most `limit` bytes
        std::size_t chars;  // prefix of at most `limit` characters
    };
    // Both results are byte lengths. Limit 2 gives 1 by bytes, because the second character would
    // end at byte 3, and 3 by characters.
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 1, 3}, {3, 3, 6}, {5, 3, 10}, {6, 6, 10}, {9, 6, 10}, {10, 10, 10}, {99, 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8PrefixBytes(text, c.limit), c.bytes) << c.limit;
        EXPECT_EQ(utf8PrefixChars(text, c.limit), c.chars) << c.limit;
    }
    // A byte that starts no character counts as one of its own.
    EXPECT_EQ(utf8PrefixChars("\xC3(x", 2), 2u);
    EXPECT_EQ(utf8PrefixBytes("\xE2\x82", 1), 1u);
}

TEST(Utf8, RefusesMalformedOverlongAndSurrogateSequences)
{
    // Besides broken sequences, the list holds the surrogate U+D800 and a value just past
    // U+10FFFF.
    for (std::string_view bad : {"\xC3", "\xC3(", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                 "\x80", "\xFF"}) {
        EXPECT_FALSE(validUtf8(bad)) << testing::PrintToString(std::string(bad));
    }
    EXPECT_TRUE(validUtf8(""));
    EXPECT_TRUE(validUtf8("a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x99\x82"));

    std::string out;
    for (char32_t cp : {U'a', U'\u00E4', U'\u20AC', U'\U0001F642'}) encodeUtf8(cp, out);
    std::size_t i = 0;
    char32_t cp = 0;
    ASSERT_TRUE(decodeUtf8(out, i, cp));
    ASSERT_TRUE(decodeUtf8(out, i, cp));
    EXPECT_EQ(cp, U'\u00E4');
    ASSERT_TRUE(decodeUtf8(out, i, cp));
    ASSERT_TRUE(decodeUtf8(out, i, cp));
    EXPECT_EQ(cp, U'\U0001F642');
    // Four decodes advance the index by 1 + 2 + 3 + 4 = 10 bytes, and decoding at the end fails.
    EXPECT_EQ(i, out.size());
    EXPECT_FALSE(decodeUtf8(out, i, cp));
}

}  // namespace
