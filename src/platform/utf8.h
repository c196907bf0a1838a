// UTF-8 steps shared by the platform stand-ins: decoding one character,
// encoding one, and cutting a text without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qyx::platform {

// Decodes the character at `i` and moves `i` past it; false (`i` unchanged)
// for a malformed, overlong, truncated or surrogate sequence.
bool decodeUtf8(std::string_view s, std::size_t& i, char32_t& cp) noexcept;

// Appends the UTF-8 form of a code point.
void encodeUtf8(char32_t cp, std::string& out);

// True when the whole text is well-formed UTF-8.
bool validUtf8(std::string_view s) noexcept;

// Bytes of the character at `i`: a byte that starts no well-formed sequence
// counts as a character of its own; 0 at or past the end.
std::size_t utf8CharLength(std::string_view s, std::size_t i) noexcept;

// The number of characters, counted as utf8CharLength steps.
std::size_t utf8CharCount(std::string_view s) noexcept;

// The length of the longest prefix of at most `maxBytes` bytes that does not
// end inside a character.
std::size_t utf8PrefixBytes(std::string_view s, std::size_t maxBytes) noexcept;

// The length in bytes of the prefix of at most `maxChars` characters.
std::size_t utf8PrefixChars(std::string_view s, std::size_t maxChars) noexcept;

}  // namespace qyx::platform
