/*
 * Edits UTF-8 texts in place, converts 32-bit numbers to and from text, and builds unique id
 * texts. The trimming and removing functions only choose a predicate, isByte for a single char or
 * inSet for a set, and hand it to one of the templates, which walk the text character by character
 * through charAt. The functions that edit a text return the reference they were given, so calls
 * can be chained. Ids draw on two pieces of process-wide state, a counter and a random generator,
 * which persist between calls.
 */
#include "foundation/text_helpers.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <random>
#include <string_view>
#include <utility>

#include "foundation/utf8_chars.h"

namespace {

// Keeps the characters for which keep holds. The result is built apart because view points into
// text, which must stay unchanged until the loop has ended.
template <class Keep>
std::string& keepOnly(std::string& text, Keep keep)
{
    std::string result;
    result.reserve(text.size());
    const std::string_view view(text);
    for (std::size_t pos = 0; pos < view.size();) {
        const std::string_view c = qyx::utf8::charAt(view, pos);
        if (keep(c)) result.append(c);
        pos += c.size();
    }
    text = std::move(result);
    return text;
}

// Cuts the characters at the end of the text for which drop holds.
template <class Drop>
std::string& trimEnd(std::string& text, Drop drop)
{
    const std::string_view view(text);
    // The walk goes forward, as character borders are found from the start of the text. Trimming
    // '-' from "a--b--" sets end to 1 at "a" and to 4 at "b", so "a--b" stays; if every character
    // is dropped, end stays 0 and the text becomes empty.
    std::size_t end = 0;  // end of the last character that stays
    for (std::size_t pos = 0; pos < view.size();) {
        const std::string_view c = qyx::utf8::charAt(view, pos);
        pos += c.size();
        if (!drop(c)) end = pos;
    }
    text.erase(end);
    return text;
}

// Stops at the first character that stays, so later matches survive: trimming '-' from "--a-"
// gives "a-".
template <class Drop>
std::string& trimStart(std::string& text, Drop drop)
{
    const std::string_view view(text);
    std::size_t pos = 0;
    while (pos < view.size()) {
        const std::string_view c = qyx::utf8::charAt(view, pos);
        if (!drop(c)) break;
        pos += c.size();
    }
    text.erase(0, pos);
    return text;
}

}  // namespace

std::string& trimTrailing(std::string& text, char c)
{
    return trimEnd(text, [c](std::string_view ch) { return qyx::utf8::isByte(ch, c); });
}

std::string& trimLeading(std::string& text, char c)
{
    return trimStart(text, [c](std::string_view ch) { return qyx::utf8::isByte(ch, c); });
}

std::string& trimRightSet(std::string& text, const std::string& set)
{
    return trimEnd(text, [&set](std::string_view ch) { return qyx::utf8::inSet(ch, set); });
}

std::string& trimLeftSet(std::string& text, const std::string& set)
{
    return trimStart(text, [&set](std::string_view ch) { return qyx::utf8::inSet(ch, set); });
}

std::string& padLeft(std::int32_t width, std::string& text, char c)
{
    const std::size_t length = qyx::utf8::length(text);
    // A width of zero or less must be ruled out before the cast, which would turn a negative one
    // into a huge count.
    if (width > 0 && length < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - length, c);
    }
    return text;
}

std::string& removeChar(std::string& text, char c)
{
    return keepOnly(text, [c](std::string_view ch) { return !qyx::utf8::isByte(ch, c); });
}

std::string& removeChars(std::string& text, const std::string& set)
{
    return keepOnly(text, [&set](std::string_view ch) { return !qyx::utf8::inSet(ch, set); });
}

std::string& replaceChar(std::string& text, char from, char to)
{
    const std::string_view view(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < view.size();) {
        const std::string_view ch = qyx::utf8::charAt(view, pos);
        if (qyx::utf8::isByte(ch, from)) {
            result.push_back(to);
        } else {
            result.append(ch);
        }
        pos += ch.size();
    }
    text = std::move(result);
    return text;
}

std::string quoteWith(const std::string& text, char c)
{
    std::string result;
    result.reserve(text.size() + 2);
    result.push_back(c);
    result.append(text);
    result.push_back(c);
    return result;
}

std::int32_t toLong(const std::string& text)
{
    std::size_t pos = 0;
    // The C locale's white space.
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Accumulated as a magnitude that stops growing at the first value beyond
    // the range, so that no overflow can happen.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        // The largest value reachable here is 2147483648 * 10 + 9, which fits easily in 64 bits.
        // Later digits are still stepped over but no longer change the result.
        if (magnitude <= limit) magnitude = magnitude * 10 + (text[pos] - '0');
    }
    if (negative) {
        // The limit, 2147483648, is the magnitude of the lowest 32-bit value, so that value and
        // everything below it give the minimum; smaller magnitudes can be negated without
        // overflow.
        return magnitude >= limit ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(magnitude);
}

std::string fromLong(std::int32_t n) { return std::to_string(n); }

std::string toHexText(std::int32_t n)
{
    // Eight digits and the terminating zero: -1 gives "ffffffff", 255 gives "ff".
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(n)));
    return buffer;
}

namespace {

std::uint32_t uniqueIdCounter = 0;

std::uint32_t randomNumber()
{
    // Seeded once, at the first call; later calls continue the same sequence.
    static std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    return static_cast<std::uint32_t>(generator());
}

}  // namespace

void setUniqueIdCounter(std::uint32_t value) noexcept { uniqueIdCounter = value; }

std::string makeUniqueId()
{
    const auto seconds = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
    // The id gets the value before the increment: after setUniqueIdCounter(5) the next middle
    // field is "00000005". The counter wraps to 0 after its largest value.
    const std::uint32_t counter = uniqueIdCounter++;
    // Three fields of eight digits and the terminating zero.
    char buffer[25];
    std::snprintf(buffer, sizeof buffer, "%.8x%.8x%.8x", static_cast<unsigned>(seconds),
                  static_cast<unsigned>(counter), static_cast<unsigned>(randomNumber()));
    return buffer;
}
