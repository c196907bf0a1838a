// The layer's pattern match of texts.
#include <gtest/gtest.h>

#include "bizlayer/like.h"
#include "bizlayer/runtime_error.h"

namespace {

using namespace qyx::bizlayer;

struct LikeCase {
    const char* text;
    const char* pattern;
    bool matches;
};

TEST(Like, MatchesThePatternsOfTheLayer)
{
    const LikeCase cases[] = {
        // The access server's version check.
        {"1.0.7", "1.0.#*", true},
        {"1.0.7 beta", "1.0.#*", true},
        {"1.0.", "1.0.#*", false},
        {"1.0.x", "1.0.#*", false},
        {"1.1.0", "1.0.#*", false},
        {"11.0.7", "1.0.#*", false},
        // A compiled dictionary's extension, in any case.
        {"dat", "[Dd][Aa][Tt]", true},
        {"DaT", "[Dd][Aa][Tt]", true},
        {"dic", "[Dd][Aa][Tt]", false},
        {"data", "[Dd][Aa][Tt]", false},
        // A file name with an extension of three characters.
        {"base.dat", "*.???", true},
        {"rep/extra.dic", "*.???", true},
        {".abc", "*.???", true},
        {"base.dd", "*.???", false},
        {"base", "*.???", false},
        {"a.b.cd", "*.???", false},
        // The layer's class names.
        {"BmBase", "Bm*", true},
        {"Bm", "Bm*", true},
        {"bmBase", "Bm*", false},
        {"VxSession", "Bm*", false},
        // Sets, ranges and negation; characters outside ASCII.
        {"k", "[a-z]", true},
        {"K", "[a-z]", false},
        {"K", "[!a-z]", true},
        {"-", "[a-]", true},
        {"*", "[*]", true},
        {"x", "[*]", false},
        {"ü", "?", true},
        {"über", "[ü]ber", true},
        {"", "*", true},
        {"", "?", false},
        {"abc", "a*c*", true},
        {"abcabd", "*abd", true},
    };
    for (const LikeCase& c : cases)
        EXPECT_EQ(likeMatch(c.text, c.pattern), c.matches) << '"' << c.text << "\" Like \"" << c.pattern << '"';
}

TEST(Like, AnUnclosedBracketOrAReversedRangeIsAnInvalidArgument)
{
    for (const char* pattern : {"[abc", "a[", "[z-a]"}) {
        try {
            likeMatch("a", pattern);
            ADD_FAILURE() << pattern << " was accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), errInvalidCall) << pattern;
        }
    }
}

}  // namespace
