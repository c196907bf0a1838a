// Shared helpers of the decimal core (bcd_core.cpp, bcd_convert.cpp): a
// number taken apart into sign, exponent and its 20 digits as one integer.
// Not for use outside the decimal core.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/bcd_core.h"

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

// ---- Packed digits, several at a time ----
//
// The eight bytes after the exponent hold the words of d1..d4, d5..d8,
// d9..d12 and d13..d16; read as one little-endian 64-bit integer, word i
// sits in bits 16i..16i+15 with its first digit in the top nibble. The last
// word (d17..d20) is read on its own.
static_assert(std::endian::native == std::endian::little, "the digit words are loaded as little-endian integers");

inline u64 firstWords(const BcdRecord& a) noexcept
{
    u64 v;
    std::memcpy(&v, a.digitBytes, sizeof v);
    return v;
}

inline unsigned lastWord(const BcdRecord& a) noexcept
{
    return static_cast<unsigned>(a.digitBytes[8]) | static_cast<unsigned>(a.digitBytes[9]) << 8;
}

// The 16 digits of the first four words as an integer (d1 most significant).
constexpr u64 wordsToBinary(u64 w) noexcept
{
    w = (w & 0x0F0F0F0F0F0F0F0FULL) + ((w >> 4) & 0x0F0F0F0F0F0F0F0FULL) * 10;      // bytes 0..99
    w = (w & 0x00FF00FF00FF00FFULL) + ((w >> 8) & 0x00FF00FF00FF00FFULL) * 100;     // words 0..9999
    w = (w & 0x0000FFFF0000FFFFULL) * 10000 + ((w >> 16) & 0x0000FFFF0000FFFFULL);  // word 0 leads
    return (w & 0xFFFFFFFFULL) * 100000000 + (w >> 32);
}

// The four digits of one word as an integer.
constexpr unsigned wordToBinary(unsigned w) noexcept
{
    w = (w & 0x0F0F) + ((w >> 4) & 0x0F0F) * 10;
    return (w >> 8) * 100 + (w & 0xFF);  // the high byte holds the first two digits
}

// 0..9999 -> its packed word.
struct PackedWords {
    std::uint16_t value[10000];
    constexpr PackedWords() : value()
    {
        for (unsigned v = 0; v < 10000; ++v) {
            value[v] = static_cast<std::uint16_t>((v / 1000) << 12 | (v / 100 % 10) << 8 | (v / 10 % 10) << 4 | v % 10);
        }
    }
};
inline constexpr PackedWords packedWords;

// A value below 10^16 as the first four packed words (inverse of
// wordsToBinary): four 4-digit parts, a table lookup each.
constexpr u64 binaryToWords(u64 v) noexcept
{
    const u64 high = v / 100000000, low = v % 100000000;
    return static_cast<u64>(packedWords.value[high / 10000]) | static_cast<u64>(packedWords.value[high % 10000]) << 16 |
           static_cast<u64>(packedWords.value[low / 10000]) << 32 | static_cast<u64>(packedWords.value[low % 10000]) << 48;
}

static_assert(binaryToWords(1234567890123456) == 0x3456901256781234ULL);
static_assert(wordsToBinary(0x3456901256781234ULL) == 1234567890123456);
static_assert(wordsToBinary(binaryToWords(9999999999999999)) == 9999999999999999);

// d1 is not 0: the record is normalised and not zero, the form every
// result has; other records take the general paths.
inline bool isNormal(const BcdRecord& a) noexcept { return a.digitBytes[1] >= 0x10; }

// d1..d18 of a record as an integer.
inline u64 digits18(const BcdRecord& a) noexcept
{
    return wordsToBinary(firstWords(a)) * 100 + (a.digitBytes[9] >> 4) * 10 + (a.digitBytes[9] & 0x0F);
}

// d19 of a record.
inline unsigned digit19(const BcdRecord& a) noexcept { return a.digitBytes[8] >> 4; }

// Reverses the order of the four 16-bit words of w (its own inverse).
constexpr u64 reverseWords(u64 w) noexcept
{
    const u64 bytes = __builtin_bswap64(w);
    return (bytes >> 8 & 0x00FF00FF00FF00FFULL) | (bytes & 0x00FF00FF00FF00FFULL) << 8;
}
static_assert(reverseWords(0x1111222233334444ULL) == 0x4444333322221111ULL);

// d1..d16 of a record in the order of their values, d1 in the top nibble.
inline u64 orderedWords(const BcdRecord& a) noexcept { return reverseWords(firstWords(a)); }

// ---- 18 digits as one packed string ----
//
// d1..d18 in the order of their values, four bits a digit, d1 in bits
// 68..71: packed strings of one length compare as their numbers, shift by
// whole digits and add and subtract with a decimal correction.

inline u128 packed18(const BcdRecord& a) noexcept { return static_cast<u128>(orderedWords(a)) << 8 | a.digitBytes[9]; }

inline constexpr u128 packedOne = u128{1} << 68;  // d1 = 1, the rest 0
inline constexpr u128 packedCarry = u128{1} << 72;  // a carry out of d1
inline constexpr u128 packedSixes = static_cast<u128>(0x66ULL) << 64 | 0x6666666666666666ULL;
inline constexpr u128 nibbleCarries = static_cast<u128>(0x111ULL) << 64 | 0x1111111111111110ULL;  // bits 4..72

// a + b digit by digit; a carry out of d1 sets packedCarry.
constexpr u128 addPacked(u128 a, u128 b) noexcept
{
    const u128 biased = a + packedSixes;  // a carry out of a digit now carries out of its nibble
    const u128 sum = biased + b;
    const u128 carries = sum ^ biased ^ b;                    // the carry into every bit
    const u128 noCarry = ~carries & nibbleCarries;            // digits that kept their six
    return sum - ((noCarry >> 2) | (noCarry >> 3));
}

// a - b digit by digit, for a >= b.
constexpr u128 subtractPacked(u128 a, u128 b) noexcept
{
    const u128 difference = a - b;
    const u128 borrows = (a ^ b ^ difference) & nibbleCarries;  // digits that borrowed from the next
    return difference - ((borrows >> 2) | (borrows >> 3));      // borrowed 16 where 10 was due
}

static_assert(addPacked(0x1999, 0x0001) == 0x2000 && subtractPacked(0x2000, 0x0001) == 0x1999);
static_assert(addPacked(0x4711, 0x0289) == 0x5000 && subtractPacked(0x5000, 0x4711) == 0x0289);

// Leading zero digits of a non-zero packed string.
inline int leadingZeroDigits(u128 p) noexcept
{
    const auto high = static_cast<u64>(p >> 64);
    const int bits = high != 0 ? __builtin_clzll(high) - 56 : 8 + __builtin_clzll(static_cast<u64>(p));
    return bits / 4;
}

// Writes a whole record from its sign, its exponent (in range), the first
// four packed words as they are stored and the last one, in one store so
// that later whole-record loads are not held up.
inline void writeWords(BcdRecord& r, bool neg, std::int64_t exp, u64 words, unsigned last) noexcept
{
    const u64 head = static_cast<u64>(neg ? bcdNegativeSign : 0) |
                     static_cast<u64>(static_cast<std::uint8_t>(static_cast<std::int8_t>(exp))) << 8 | words << 16;
    const auto tail = static_cast<std::uint32_t>(words >> 48 | static_cast<u64>(last) << 16);
    std::uint8_t bytes[12];
    std::memcpy(bytes, &head, 8);
    std::memcpy(bytes + 8, &tail, 4);
    std::memcpy(&r, bytes, sizeof bytes);
}

// Writes a whole record whose digits are the packed string p (d19 and d20
// 0) with a sign and an exponent in range.
inline void writeDigits18(BcdRecord& r, bool neg, std::int64_t exp, u128 p) noexcept
{
    writeWords(r, neg, exp, reverseWords(static_cast<u64>(p >> 8)), static_cast<unsigned>(p & 0xFF) << 8);
}

// Writes a whole record whose digits are the 18-digit integer `digits`
// (below 10^18; d19 and d20 0) with a sign and an exponent in range.
inline void writeDigits18(BcdRecord& r, bool neg, std::int64_t exp, u64 digits) noexcept
{
    writeWords(r, neg, exp, binaryToWords(digits / 100), static_cast<unsigned>(packedWords.value[digits % 100]) << 8);
}

// Writes a whole record: sign, exponent and the digits d1..d10 (top) and
// d11..d20 (bottom), each half below 10^10.
inline void writeRecord(BcdRecord& r, bool neg, std::int64_t exp, u64 top, u64 bottom) noexcept
{
    writeWords(r, neg, exp, binaryToWords(top * 1000000 + bottom / 10000), packedWords.value[bottom % 10000]);
}

// All 20 digits as a packed string, d1 in bits 76..79, and back.
inline u128 packed20(const BcdRecord& a) noexcept { return static_cast<u128>(orderedWords(a)) << 16 | lastWord(a); }

inline void writePacked20(BcdRecord& r, bool neg, std::int64_t exp, u128 p) noexcept
{
    writeWords(r, neg, exp, reverseWords(static_cast<u64>(p >> 16)), static_cast<unsigned>(p & 0xFFFF));
}

inline constexpr u128 packed20Digits = (u128{1} << 80) - 1;

// floor(v / 10^n) for v below 2^60 (every 18-digit value) and 1 <= n <= 17,
// by multiplying with a rounded-up reciprocal 2^k / 10^n, k = 60 +
// ceil(log2 10^n), which is exact over that range.
struct Reciprocals {
    u64 factor[18];
    int shift[18];
    constexpr Reciprocals() : factor(), shift()
    {
        for (int n = 1; n < 18; ++n) {
            const u128 d = pow10(n);
            int log = 0;
            while ((u128{1} << log) < d) ++log;
            const int k = 60 + log;
            factor[n] = static_cast<u64>(((u128{1} << k) + d - 1) / d);
            shift[n] = k - 64;
        }
    }
};
inline constexpr Reciprocals reciprocals;

inline u64 dividePow10(u64 v, int n) noexcept
{
    const auto high = static_cast<u64>(static_cast<u128>(v) * reciprocals.factor[n] >> 64);
    return high >> reciprocals.shift[n];
}

// floor(n / d) where the quotient is below 2^64: one hardware division.
inline u64 divideWide(u128 n, u64 d) noexcept
{
#if defined(__x86_64__)
    u64 quotient, remainder;
    __asm__("divq %[d]"
            : "=a"(quotient), "=d"(remainder)
            : [d] "r"(d), "a"(static_cast<u64>(n)), "d"(static_cast<u64>(n >> 64))
            : "cc");
    return quotient;
#else
    return static_cast<u64>(n / d);
#endif
}

// Finishing of a result of exactly 18 significant digits, given as the
// integer d1..d18 (10^17 <= digits < 10^18) or as a packed string whose d1
// is not 0: an exponent above the range gives the largest magnitude with
// state -1, one below it the canonical zero (arithmetic underflow is silent).
void finishOverflow(BcdRecord& r, bool neg) noexcept;
template <class Digits>
inline void finishNormal18(BcdRecord& r, bool neg, std::int64_t exp, Digits digits) noexcept
{
    if (exp > bcdMaxExponent) [[unlikely]] {
        finishOverflow(r, neg);
    } else if (exp < bcdMinExponent) [[unlikely]] {
        setZero(r);
    } else {
        writeDigits18(r, neg, exp, digits);
    }
}

inline Num unpack(const BcdRecord& a) noexcept
{
    Num x;
    if (isZeroRecord(a)) return x;
    x.mag = static_cast<u128>(wordsToBinary(firstWords(a))) * 10000 + wordToBinary(lastWord(a));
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
// The same for two records (bcdCompare without the state protocol).
int compareRecords(const BcdRecord& a, const BcdRecord& b) noexcept;

// The 20 digits d1..d20 as values 0..9.
void toDigits(u128 mag, char (&digits)[20]) noexcept;

}  // namespace bcd_internal
