// Small helpers over texts: trimming, padding, removing and replacing
// characters, quoting, 32-bit number texts and the unique id text.
//
// Texts are UTF-8. The helpers step over whole characters: a character
// argument matches only a one-byte character, and a set is a text whose
// characters (one byte or more each) are matched whole, so no result is ever
// cut inside a character.
#pragma once

#include <cstdint>
#include <string>

// Removes the copies of c at the end of the text; returns the text.
std::string& trimTrailing(std::string& text, char c);
// Removes the copies of c at the start of the text; returns the text.
std::string& trimLeading(std::string& text, char c);
// Removes from the end every character that occurs in set.
std::string& trimRightSet(std::string& text, const std::string& set);
// Removes from the start every character that occurs in set.
std::string& trimLeftSet(std::string& text, const std::string& set);
// Puts (width - length) copies of c in front of the text (length in
// characters); nothing when the text is at least width long.
std::string& padLeft(std::int32_t width, std::string& text, char c);
// Removes every c.
std::string& removeChar(std::string& text, char c);
// Removes every character that occurs in set.
std::string& removeChars(std::string& text, const std::string& set);
// Replaces every character from by to.
std::string& replaceChar(std::string& text, char from, char to);
// c, the text and c.
std::string quoteWith(const std::string& text, char c);

// The run-time library's text-to-integer conversion for 32 bits: leading
// white space, an optional sign, then decimal digits; 0 when there are no
// digits. A number beyond the 32-bit range gives the nearest bound.
std::int32_t toLong(const std::string& text);
// Decimal text, with "-" when negative.
std::string fromLong(std::int32_t n);
// Lower-case hexadecimal text of the 32-bit value without leading zeros; a
// negative value gives its eight-digit two's complement.
std::string toHexText(std::int32_t n);

// 24 lower-case hexadecimal digits, three fields of "%.8x": the current time
// in seconds since 1970, a process-wide counter (0 at load, raised by each
// call) and a pseudo-random number from a generator seeded from the system's
// entropy source.
std::string makeUniqueId();
// Where the counter of makeUniqueId goes on from.
void setUniqueIdCounter(std::uint32_t value) noexcept;
