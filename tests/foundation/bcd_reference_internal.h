// Helpers of the reference decimal core (see bcd_reference.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "bcd_reference.h"

namespace bcd_reference {
namespace bcd_internal {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

struct Pow10Table {
    u128 value[39];
    constexpr Pow10Table() : value()
    {
        u128 p = 1;
        for (auto& v : value) {
            v = p;
            p *= 10;
        }
    }
};
inline constexpr Pow10Table pow10Table;

constexpr u128 pow10(int n) noexcept { return pow10Table.value[n]; }

inline constexpr u128 digits19 = pow10(19);  // 1 in d1, all else 0
inline constexpr u128 digits20 = pow10(20);  // one past 20 nines

// Sign, exponent and the digits d1..d20 as the integer d1 d2 ... d20. A
// taken-apart number is normalised (mag >= 10^19) unless it is zero (mag 0,
// exponent 0, positive). The exponent is wide so that intermediate results
// may leave the record's range before they are checked.
struct Num {
    bool neg = false;
    std::int64_t exp = 0;
    u128 mag = 0;
};

// Number of decimal digits of v (0 for 0).
constexpr int digitCount(u128 v) noexcept
{
    if (v == 0) return 0;
    const auto high = static_cast<u64>(v >> 64);
    const int bits = high ? 128 - __builtin_clzll(high) : 64 - __builtin_clzll(static_cast<u64>(v));
    const int guess = (bits * 1233) >> 12;  // floor(bits x log10(2)), or one less
    return v >= pow10(guess) ? guess + 1 : guess;
}

constexpr int digitCount(u64 v) noexcept
{
    if (v == 0) return 0;
    const int guess = ((64 - __builtin_clzll(v)) * 1233) >> 12;
    return v >= static_cast<u64>(pow10(guess)) ? guess + 1 : guess;
}

// Splits a 20-digit magnitude into d1..d10 and d11..d20 with 64-bit
// arithmetic only: mag is below 10^20 < 2^67, so its high half is at most 5.
constexpr void splitHalves(u128 mag, u64& top, u64& bottom) noexcept
{
    const auto high = static_cast<u64>(mag >> 64);
    const auto low = static_cast<u64>(mag);
    constexpr u64 tenTo10 = 10000000000ULL;
    // 2^64 = 1844674407 x 10^10 + 3709551616
    top = low / tenTo10 + high * 1844674407ULL;
    bottom = low % tenTo10 + high * 3709551616ULL;
    top += bottom / tenTo10;
    bottom %= tenTo10;
}

// 1-based position of the last non-zero digit among the first `count`
// (1..20) digits of a 20-digit magnitude, 0 when they are all 0.
constexpr int lastNonZeroPosition(u128 mag, int count) noexcept
{
    u64 top = 0, bottom = 0;
    splitHalves(mag, top, bottom);
    if (count <= 10) {
        bottom = 0;
        top -= top % static_cast<u64>(pow10(10 - count));
    } else {
        bottom -= bottom % static_cast<u64>(pow10(20 - count));
    }
    u64 v = bottom != 0 ? bottom : top;
    if (v == 0) return 0;
    int position = bottom != 0 ? 20 : 10;
    while (v % 10 == 0) {
        v /= 10;
        --position;
    }
    return position;
}

// A number is zero when its first digit word is 0.
inline bool isZeroRecord(const BcdRecord& a) noexcept { return a.digitBytes[0] == 0 && a.digitBytes[1] == 0; }

inline void setZero(BcdRecord& r) noexcept { std::memset(&r, 0, sizeof r); }

// A digit byte holds two digits, the first in the high nibble. Within a word
// the high byte (the second one, the words being little-endian) holds the
// word's first two digits: the pairs d1d2, d3d4, d5d6, ... sit in the bytes
// 1, 0, 3, 2, 5, 4, 7, 6, 9, 8.
inline constexpr int pairByte[10] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8};

struct PairTables {
    std::uint8_t value[256];   // packed byte -> 0..99
    std::uint8_t packed[100];  // 0..99 -> packed byte
    constexpr PairTables() : value(), packed()
    {
        for (int b = 0; b < 256; ++b) value[b] = static_cast<std::uint8_t>((b >> 4) * 10 + (b & 0x0F));
        for (int v = 0; v < 100; ++v) packed[v] = static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
    }
};
inline constexpr PairTables pairTables;

inline u64 pairValue(const BcdRecord& a, int pair) noexcept { return pairTables.value[a.digitBytes[pairByte[pair]]]; }

// Digits d1..d10 and d11..d20 of a record as two integers.
inline void readHalves(const BcdRecord& a, u64& top, u64& bottom) noexcept
{
    top = (pairValue(a, 0) * 100 + pairValue(a, 1)) * 1000000 + (pairValue(a, 2) * 100 + pairValue(a, 3)) * 100 +
          pairValue(a, 4);
    bottom = (pairValue(a, 5) * 100 + pairValue(a, 6)) * 1000000 + (pairValue(a, 7) * 100 + pairValue(a, 8)) * 100 +
             pairValue(a, 9);
}

// Writes a whole record: sign, exponent and the digits d1..d10 (top) and
// d11..d20 (bottom), each half below 10^10.
inline void writeRecord(BcdRecord& r, bool neg, std::int64_t exp, u64 top, u64 bottom) noexcept
{
    std::uint8_t bytes[12];
    bytes[0] = neg ? bcdNegativeSign : 0;
    bytes[1] = static_cast<std::uint8_t>(static_cast<std::int8_t>(exp));
    const u64 halves[2] = {top, bottom};
    for (int h = 0; h < 2; ++h) {
        const u64 v = halves[h];
        const u64 rest = v % 100000000;  // the last eight digits
        const u64 upper = rest / 10000, lower = rest % 10000;
        std::uint8_t* digits = bytes + 2;
        digits[pairByte[5 * h]] = pairTables.packed[v / 100000000];
        digits[pairByte[5 * h + 1]] = pairTables.packed[upper / 100];
        digits[pairByte[5 * h + 2]] = pairTables.packed[upper % 100];
        digits[pairByte[5 * h + 3]] = pairTables.packed[lower / 100];
        digits[pairByte[5 * h + 4]] = pairTables.packed[lower % 100];
    }
    std::memcpy(&r, bytes, sizeof bytes);  // one store, so that later whole-record loads are not held up
}

inline Num unpack(const BcdRecord& a) noexcept
{
    Num x;
    if (isZeroRecord(a)) return x;
    u64 top, bottom;
    readHalves(a, top, bottom);
    x.mag = static_cast<u128>(top) * 10000000000ULL + bottom;
    x.neg = (a.sign & bcdNegativeSign) != 0;
    x.exp = a.exponent;
    if (x.mag < digits19) {  // a record whose d1 is 0
        const int shift = 20 - digitCount(x.mag);
        x.mag *= pow10(shift);
        x.exp -= shift;
    }
    return x;
}

// Writes a normalised magnitude as it is (no cut); zero and an exponent
// below the range give the canonical zero. The exponent must not be above
// the range.
void store(BcdRecord& r, bool neg, std::int64_t exp, u128 mag) noexcept;

// Finishing of every arithmetic result: normalise, clear d19 and d20, then
// an exponent above 63 gives the largest magnitude with state -1 and one
// below -64 the canonical zero (silently). mag is below 10^20.
void finish(BcdRecord& r, bool neg, std::int64_t exp, u128 mag) noexcept;
// The same for a result given as its 18 significant digits (below 10^18;
// d19 and d20 are 0).
void finish18(BcdRecord& r, bool neg, std::int64_t exp, u64 digits) noexcept;

inline void setLargest(BcdRecord& r, bool neg) noexcept
{
    store(r, neg, bcdMaxExponent, (pow10(18) - 1) * 100);
}

// -1, 0 or 1 by value.
int compareNums(const Num& x, const Num& y) noexcept;

// The 20 digits d1..d20 as values 0..9.
void toDigits(u128 mag, char (&digits)[20]) noexcept;

}  // namespace bcd_internal

}  // namespace bcd_reference
