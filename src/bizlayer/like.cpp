/*
 * Matches a text against a wildcard pattern in two steps. Both strings become code points first,
 * so that "?" takes one whole character and not one byte; compile() then turns the pattern into a
 * flat list of elements, and likeMatch() walks text and elements side by side. A malformed pattern
 * raises while compiling, before any character is compared.
 */
#include "bizlayer/like.h"

#include <string>
#include <vector>

#include "bizlayer/runtime_error.h"
#include "platform/utf8.h"

namespace qyx::bizlayer {

namespace {

// The text as code points; a byte that starts no character stands for itself.
std::u32string codePoints(std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        // decodeUtf8 moves i itself when it succeeds; on failure the byte is taken and i stepped
        // here, so the loop moves on for malformed input too.
        if (!qyx::platform::decodeUtf8(text, i, cp)) cp = static_cast<unsigned char>(text[i++]);
        out.push_back(cp);
    }
    return out;
}

// One element of a compiled pattern.
struct Element {
    enum Kind { literal, anyOne, anyRun, digit, set };

    explicit Element(Kind k, char32_t c = 0) : kind(k), character(c) {}

    Kind kind;
    char32_t character;
    bool negated = false;
    // Pairs of first and last character.
    std::vector<std::pair<char32_t, char32_t>> ranges;

    // Tests one character. anyRun answers false here because likeMatch() handles it before it asks
    // for a match.
    bool matches(char32_t c) const
    {
        switch (kind) {
        case literal: return c == character;
        case anyOne: return true;
        case digit: return c >= U'0' && c <= U'9';
        case set: {
            bool listed = false;
            for (const auto& [first, last] : ranges) listed = listed || (c >= first && c <= last);
            return listed != negated;
        }
        case anyRun: break;
        }
        return false;
    }
};

std::vector<Element> compile(const std::u32string& pattern)
{
    std::vector<Element> elements;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern[i];
        if (c == U'?') elements.emplace_back(Element::anyOne);
        else if (c == U'*') elements.emplace_back(Element::anyRun);
        else if (c == U'#') elements.emplace_back(Element::digit);
        else if (c != U'[') elements.emplace_back(Element::literal, c);
        else {
            const std::size_t close = pattern.find(U']', i + 1);
            if (close == std::u32string::npos) raiseError(errInvalidCall);
            Element choice(Element::set);
            std::size_t at = i + 1;
            if (at < close && pattern[at] == U'!') {
                choice.negated = true;
                ++at;
            }
            while (at < close) {
                const char32_t first = pattern[at];
                // A range needs a character on both sides of "-" before the "]". In "[a-]" the
                // test at + 2 < close fails, so "a" and "-" are each listed as themselves.
                if (at + 2 < close && pattern[at + 1] == U'-') {
                    const char32_t last = pattern[at + 2];
                    if (last < first) raiseError(errInvalidCall);
                    choice.ranges.emplace_back(first, last);
                    at += 3;
                } else {
                    choice.ranges.emplace_back(first, first);
                    ++at;
                }
            }
            elements.push_back(std::move(choice));
            i = close;
        }
    }
    return elements;
}

}  // namespace

bool likeMatch(std::string_view textUtf8, std::string_view patternUtf8)
{
    const std::u32string text = codePoints(textUtf8);
    const std::vector<Element> pattern = compile(codePoints(patternUtf8));
    // The classic walk with one back-tracking point: the latest "*".
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starAt = std::string::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].kind == Element::anyRun) {
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && pattern[p].matches(text[t])) {
            ++p;
            ++t;
        } else if (starAt != std::string::npos) {
            p = starAt + 1;
            // The latest "*" swallows one more character and the rest is tried again. With "abbd"
            // and "a*bd", "d" fails on the second "b"; the walk resumes at that "b" and then
            // matches to the end.
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].kind == Element::anyRun) ++p;
    // The text is used up; elements left over after trailing "*" mean it was too short.
    return p == pattern.size();
}

}  // namespace qyx::bizlayer
