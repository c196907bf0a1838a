/*
 * Converts GUIDs to and from braced text, makes random ones and hashes them. All of this passes
 * through one array of 16 bytes in text order, filled and read by shifts, so the results do not
 * depend on the machine's byte order.
 */
#include "automation/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// The 16 bytes in text order: Data1..Data3 most significant byte first.
std::array<std::uint8_t, 16> bytesOf(const GUID& guid) noexcept
{
    // Data1 0x3CDE60F0 gives the bytes 3C DE 60 F0.
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(guid.Data1 >> (24 - 8 * i));
    b[4] = static_cast<std::uint8_t>(guid.Data2 >> 8);
    b[5] = static_cast<std::uint8_t>(guid.Data2);
    b[6] = static_cast<std::uint8_t>(guid.Data3 >> 8);
    b[7] = static_cast<std::uint8_t>(guid.Data3);
    for (int i = 0; i < 8; ++i) b[8 + i] = guid.Data4[i];
    return b;
}

GUID fromBytes(const std::array<std::uint8_t, 16>& b) noexcept
{
    GUID guid{};
    for (int i = 0; i < 4; ++i) guid.Data1 = (guid.Data1 << 8) | b[i];
    guid.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    guid.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = b[8 + i];
    return guid;
}

int hexValue(char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Byte positions of the text after the opening brace: 8-4-4-4-12 digits.
constexpr std::size_t textLength = 38;
// Digits fill positions 1-8, 10-13, 15-18, 20-23 and 25-36; position 37 holds the closing brace.
constexpr bool isDash(std::size_t pos) noexcept { return pos == 9 || pos == 14 || pos == 19 || pos == 24; }

}  // namespace

std::string guidToText(const GUID& guid)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto b = bytesOf(guid);
    std::string text;
    text.reserve(textLength);
    text += '{';
    std::size_t next = 0;
    for (std::size_t pos = 1; pos < textLength - 1; ++pos) {
        if (isDash(pos)) {
            text += '-';
        } else {
            // `next` counts digits, two a byte, high half first: digits 0 and 1 come from b[0].
            const std::uint8_t byte = b[next / 2];
            text += digits[next % 2 == 0 ? byte >> 4 : byte & 0x0F];
            ++next;
        }
    }
    text += '}';
    return text;
}

std::optional<GUID> guidFromText(std::string_view text)
{
    if (text.size() != textLength || text.front() != '{' || text.back() != '}') return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    std::size_t next = 0;
    for (std::size_t pos = 1; pos < textLength - 1; ++pos) {
        if (isDash(pos)) {
            if (text[pos] != '-') return std::nullopt;
            continue;
        }
        const int v = hexValue(text[pos]);
        if (v < 0) return std::nullopt;
        // The first digit of a pair overwrites the byte and the second is merged in: '3' gives
        // 0x30, then 'C' gives 0x3C.
        b[next / 2] = static_cast<std::uint8_t>(next % 2 == 0 ? v << 4 : b[next / 2] | v);
        ++next;
    }
    return fromBytes(b);
}

GUID newGuid()
{
    std::array<std::uint8_t, 16> b{};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is called
    // until the array is full.
    while (filled < b.size()) {
        const ssize_t got = getrandom(b.data() + filled, b.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    // Byte 6 is the high byte of Data3, so the third group of the text starts with 4.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10, so the fourth group starts with 8, 9, A or B.
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // variant 1
    return fromBytes(b);
}

std::size_t std::hash<GUID>::operator()(const GUID& guid) const noexcept
{
    // The bytes are random for generated identities; FNV-1a spreads the rest.
    std::size_t h = 1469598103934665603ull;
    for (std::uint8_t byte : bytesOf(guid)) {
        h ^= byte;
        h *= 1099511628211ull;
    }
    return h;
}
