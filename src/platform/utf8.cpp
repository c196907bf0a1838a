/*
 * Decodes and encodes single UTF-8 characters and measures text in whole characters. decodeUtf8
 * alone judges what is well formed; validUtf8 and utf8CharLength rely on it, and the counting and
 * prefix functions step through text by utf8CharLength. Malformed bytes therefore count the same
 * way in each of them.
 */
#include "platform/utf8.h"

namespace qyx::platform {

bool decodeUtf8(std::string_view s, std::size_t& i, char32_t& cp) noexcept
{
    if (i >= s.size()) return false;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    std::size_t len;
    char32_t min;
    char32_t c;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return false;
    }
    // Since `i` is below the size here, the subtraction cannot wrap, and the loop below stays
    // inside the text.
    if (len > s.size() - i) return false;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // `min` catches overlong forms: C0 80 decodes to 0, below 0x80. `cp` and `i` are written only
    // after this test, so a failure leaves both unchanged.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    cp = c;
    i += len;
    return true;
}

void encodeUtf8(char32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool validUtf8(std::string_view s) noexcept
{
    std::size_t i = 0;
    char32_t cp;
    while (i < s.size())
        if (!decodeUtf8(s, i, cp)) return false;
    return true;
}

std::size_t utf8CharLength(std::string_view s, std::size_t i) noexcept
{
    if (i >= s.size()) return 0;
    std::size_t next = i;
    char32_t cp;
    // Answering 1 for a malformed byte keeps the loops below moving forward; a 0 here would make
    // utf8CharCount run forever.
    return decodeUtf8(s, next, cp) ? next - i : 1;
}

std::size_t utf8CharCount(std::string_view s) noexcept
{
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < s.size(); pos += utf8CharLength(s, pos)) ++chars;
    return chars;
}

std::size_t utf8PrefixBytes(std::string_view s, std::size_t maxBytes) noexcept
{
    if (maxBytes >= s.size()) return s.size();
    std::size_t pos = 0;
    while (pos < maxBytes) {
        const std::size_t next = pos + utf8CharLength(s, pos);
        // With "a" followed by C3 A9 and a limit of 2, `next` would be 3, so the result is 1.
        if (next > maxBytes) break;
        pos = next;
    }
    return pos;
}

std::size_t utf8PrefixChars(std::string_view s, std::size_t maxChars) noexcept
{
    std::size_t pos = 0;
    for (std::size_t chars = 0; chars < maxChars && pos < s.size(); ++chars) pos += utf8CharLength(s, pos);
    return pos;
}

}  // namespace qyx::platform
