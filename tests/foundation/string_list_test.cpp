/*
 * Checks how a text is cut into a list of items and how a wildcard pattern is matched, mostly with
 * tables whose rows run through the same checks. A list is cut either at one separator character,
 * which disappears, or at each character of a set, where the separators become items of their own
 * unless a flag drops them. Flags for trimming, quotes and operators work with both ways. Rows
 * with two-byte letters demand that a UTF-8 character is not cut in its middle.
 */
#include "foundation/string_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/wildcard.h"

namespace {

using Items = std::vector<std::string>;

constexpr std::int32_t trim = NBaStringList::trim;
constexpr std::int32_t quotes = NBaStringList::quotes;
constexpr std::int32_t operators = NBaStringList::operators;
constexpr std::int32_t dropSeparators = NBaStringList::dropSeparators;
constexpr std::int32_t oneBlank = NBaStringList::oneBlank;

// The separator sets of the query layer.
const std::string whereSet = std::string(",.()<>=:*+-?/") + " \t\n";
// There is no '.' in this set, so a name with a dot stays in one piece. It does hold the quote
// characters, yet with the quotes flag a quoted part must still come out whole: x='a b' gives x, =
// and 'a b'.
const std::string storedQuerySet = std::string(",()<>=:*+-?/") + " \t\n'\"`";

}  // namespace

TEST(StringListAtChar, CutsAtTheSeparatorWithTheFlagsApplied)
{
    struct Case {
        const char* name;
        // The mode decides what an empty text gives: no item in mode 0, one empty item in mode 1.
        // A text with content is cut alike in both.
        std::int32_t mode;
        const char* text;
        char separator;
        std::int32_t flags;
        // Quotes stay in the items and a doubled quote stays doubled, since the list cuts the text
        // but does not unquote it.
        Items items;
    };
    // The end of the text adds an item only if characters are left: "a," gives one item, while
    // ",a" starts with an empty one. An operator or a closing quote ends its item at once and
    // takes the separator behind it along, so "<=,5" gives "<=" and "5" with no empty item between
    // them.
    const Case cases[] = {
        {"empty text", 0, "", ',', 0, {}},
        {"empty text in mode 1", 1, "", ',', 0, {""}},
        {"one item", 0, "abc", ',', 0, {"abc"}},
        {"empty item between", 0, "a,,b", ',', 0, {"a", "", "b"}},
        {"empty item in front", 0, ",a", ',', 0, {"", "a"}},
        {"no item after a final separator", 0, "a,", ',', 0, {"a"}},
        {"only a separator", 0, ",", ',', 0, {""}},
        {"mode 1 with text", 1, "a;b", ';', 0, {"a", "b"}},
        {"trim blanks and tabs", 0, " a , b ,c", ',', trim, {"a", "b", "c"}},
        {"trim leaves an empty item", 0, "a, \t,b", ',', trim, {"a", "", "b"}},
        {"no trim keeps blanks", 0, " a , b", ',', 0, {" a ", " b"}},
        {"trace patterns", 0, "~*BATRACE*, *", ',', trim, {"~*BATRACE*", "*"}},
        {"quoted item holds the separator", 0, "'a,b',y", ',', quotes, {"'a,b'", "y"}},
        {"quote only counts at the start", 0, "x='a,b',y", ',', quotes, {"x='a", "b'", "y"}},
        {"doubled quote inside", 0, "'O''Brien',x", ',', quotes, {"'O''Brien'", "x"}},
        {"double quotes and backquotes", 0, "\"a,b\",`c,d`", ',', quotes, {"\"a,b\"", "`c,d`"}},
        {"quote without its end", 0, "'a,b", ',', quotes, {"'a,b"}},
        {"quotes are ordinary without the flag", 0, "'a,b'", ',', 0, {"'a", "b'"}},
        {"operators", 0, "<=,5,<>,x", ',', operators, {"<=", "5", "<>", "x"}},
        {"single operator", 0, "<,>", ',', operators, {"<", ">"}},
        // Only a separator after an operator or a closing quote is skipped; any
        // other character starts the next item instead of being lost.
        {"text right after an operator", 0, "<5,x", ',', operators, {"<", "5", "x"}},
        {"text right after a closing quote", 0, "'a'b,c", ',', quotes, {"'a'", "b", "c"}},
        {"operator then separator", 0, ">=,", ',', operators, {">="}},
        {"operator at the very end is text", 0, "a,<", ',', operators, {"a", "<"}},
        {"two-byte characters stay whole", 0, "\xC3\xA4,\xC3\xBC", ',', 0, {"\xC3\xA4", "\xC3\xBC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NBaStringList list(c.mode, c.text, c.separator, c.flags);
        EXPECT_EQ(list.getArray(), c.items);
        EXPECT_EQ(list.getCount(), static_cast<std::int32_t>(c.items.size()));
    }
    // The form without mode is mode 0.
    EXPECT_EQ(NBaStringList("", ',').getArray(), Items{});
    // The parentheses around the list are needed: the preprocessor would take the comma inside the
    // braces as the start of another macro argument.
    EXPECT_EQ(NBaStringList("a,b", ',', trim).getArray(), (Items{"a", "b"}));
}

TEST(StringListTokens, CutsAtEveryCharacterOfTheSet)
{
    struct Case {
        const char* name;
        const char* text;
        std::string set;
        std::int32_t flags;
        Items items;
    };
    // With trim, blanks from the set still cut but leave no item, so "a <= 5" gives three items;
    // "<=" stays together although both its characters are in the set. Without trim each blank is
    // an item, unless oneBlank folds a run into a single one. Literals such as "a\xC3\xA4" "b" are
    // split because a hex escape takes up the hex digits that follow, and b is one.
    const Case cases[] = {
        {"empty text", "", whereSet, trim | quotes | operators, {}},
        {"where text", "a <= 5", whereSet, trim | quotes | operators, {"a", "<=", "5"}},
        {"where text with quotes", "Cust.name='O''Br, x' AND a<>2", whereSet, trim | quotes | operators,
         {"Cust", ".", "name", "=", "'O''Br, x'", "AND", "a", "<>", "2"}},
        {"operator at the end is a separator token", "a<", whereSet, trim | operators, {"a", "<"}},
        {"greater than", "a > b", whereSet, trim | operators, {"a", ">", "b"}},
        {"separators are tokens", "a,b", ",", 0, {"a", ",", "b"}},
        {"drop separators", "Cust:addr;zip", ":;", trim | dropSeparators, {"Cust", "addr", "zip"}},
        {"drop separators and trim", " a ; b ", ":;", trim | dropSeparators, {"a", "b"}},
        {"no separator in the text", "abc", ",", 0, {"abc"}},
        {"stored list", "name, city", ", ", trim | quotes | operators, {"name", ",", "city"}},
        {"one blank folds runs of blanks", "a  \t b", storedQuerySet, quotes | oneBlank, {"a", " ", "b"}},
        {"one blank turns a tab into a blank", "a\tb", storedQuerySet, quotes | oneBlank, {"a", " ", "b"}},
        {"quote runs to its closing quote", "x='a b'", storedQuerySet, quotes | oneBlank, {"x", "=", "'a b'"}},
        {"quote without its end", "x 'a b", storedQuerySet, quotes | oneBlank, {"x", " ", "'a b"}},
        {"without one blank every blank is a token", "a  b", " ", 0, {"a", " ", " ", "b"}},
        {"two-byte separator", "a\xC3\xA4" "b", "\xC3\xA4", 0, {"a", "\xC3\xA4", "b"}},
        // A set holding ä must not cut ü, which starts with the same byte.
        {"other two-byte characters stay whole", "a\xC3\xBC" "b", "\xC3\xA4", 0, {"a\xC3\xBC" "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NBaStringList(c.text, c.set, c.flags).getArray(), c.items);
    }
}

TEST(StringList, GetAtChecksTheIndex)
{
    const NBaStringList list("a,b", ',');
    EXPECT_EQ(list.getAt(0), "a");
    EXPECT_EQ(list.getAt(1), "b");
    // Valid indexes run from 0 to the count less 1, so 2 is the first one too high. The index is
    // signed, which makes the lower bound a case of its own.
    EXPECT_THROW(list.getAt(2), std::out_of_range);
    EXPECT_THROW(list.getAt(-1), std::out_of_range);
}

TEST(WildcardMatch, MatchesStarAndQuestionMarkCaseSensitively)
{
    struct Case {
        const char* text;
        const char* pattern;
        int result;
    };
    // The pattern has to cover the whole text, so "ab" does not match "abc". A star also takes an
    // empty run, while a question mark needs exactly one character. For "abcbd" and "a*bd" the
    // star first takes nothing; b fits, but c is not d, so the star must grow to "bc" before "bd"
    // fits the rest.
    const Case cases[] = {
        {"NBwClass", "NBw*", 1},
        {"NBwClass", "*Class", 1},
        {"NBwClass", "nbw*", 0},
        {"abc", "a?c", 1},
        {"ab", "a?c", 0},
        {"", "*", 1},
        {"", "", 1},
        {"abc", "", 0},
        {"", "?", 0},
        {"abc", "abc", 1},
        {"abc", "ab", 0},
        {"ab", "abc", 0},
        {"src/foundation/batrace.cpp", "*BATRACE*", 0},
        {"src/BATRACE/x.cpp", "*BATRACE*", 1},
        {"aXbXc", "a*b*c", 1},
        {"abcbd", "a*bd", 1},     // the star takes more after a false start
        {"abcbx", "a*bd", 0},
        {"a*c", "a*c", 1},        // a star in the text meets the star in the pattern
        {"ab", "*?", 1},
        {"a", "**", 1},
        {"\xC3\xBC", "?", 1},     // "?" takes a whole two-byte character
        {"x\xC3\xBCz", "x?z", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
        EXPECT_EQ(wildcardMatch(c.text, c.pattern), c.result);
    }
}
