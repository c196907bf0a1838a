// Character steps over UTF-8 text held in std::string. Where the text
// helpers count, compare or cut by characters they step with these, so that
// no result ever ends inside a multi-byte character. A byte that does not
// start a well-formed sequence counts as one character of its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace qyx::utf8 {

// Bytes of the character that starts at pos (0 at or past the end).
constexpr std::size_t charLength(std::string_view text, std::size_t pos) noexcept
{
    if (pos >= text.size()) return 0;
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    if (pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi) return 1;
    }
    return length;
}

// The character that starts at pos, as a view (empty at or past the end).
constexpr std::string_view charAt(std::string_view text, std::size_t pos) noexcept
{
    return text.substr(pos < text.size() ? pos : text.size(), charLength(text, pos));
}

// Number of characters in the text.
constexpr std::size_t length(std::string_view text) noexcept
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += charLength(text, pos)) ++count;
    return count;
}

// Byte offset of the character with the given 0-based index; the text's size
// when it has no such character.
constexpr std::size_t offsetOf(std::string_view text, std::size_t index) noexcept
{
    std::size_t pos = 0;
    while (index > 0 && pos < text.size()) {
        pos += charLength(text, pos);
        --index;
    }
    return pos;
}

// The largest character boundary not above limit.
constexpr std::size_t boundaryAtOrBefore(std::string_view text, std::size_t limit) noexcept
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t next = pos + charLength(text, pos);
        if (next > limit) break;
        pos = next;
    }
    return pos;
}

// True when the character is one byte and equals c.
constexpr bool isByte(std::string_view character, char c) noexcept
{
    return character.size() == 1 && character[0] == c;
}

// True when the character occurs among the characters of set (whole
// characters compared, never bytes inside them).
constexpr bool inSet(std::string_view character, std::string_view set) noexcept
{
    for (std::size_t pos = 0; pos < set.size();) {
        const std::size_t n = charLength(set, pos);
        if (set.substr(pos, n) == character) return true;
        pos += n;
    }
    return false;
}

}  // namespace qyx::utf8
