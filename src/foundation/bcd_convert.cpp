// Conversions of the decimal core: integers, floating-point numbers and text.
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/bcd_core.h"
#include "foundation/bcd_internal.h"

using namespace bcd_internal;

namespace {

// Start of the conversions that can fail. A pending error makes them do nothing, so the first
// error survives a chain of calls until it is taken; otherwise the 1 of an earlier inexact
// operation is cleared.
bool enter() noexcept
{
    if (bcdState < 0) return false;
    bcdState = BcdOk;
    return true;
}

// Conversions that cannot fail build their value even while an error is
// pending (a constructed number never holds an indeterminate value) and
// leave a pending error in place.
void enterInfallible() noexcept
{
    if (bcdState >= 0) bcdState = BcdOk;
}

// Builds a bound in the form that unpack yields: a magnitude of 20 digits, read as 0.d1d2... times
// 10^exp. The 18 digits of int16High are multiplied by 10^2, and exp 5 puts the point after 32767.
// The text may have at most 20 digits.
constexpr Num numFromDigits(bool neg, const char* digits, std::int64_t exp)
{
    Num x;
    int n = 0;
    for (; digits[n] != '\0'; ++n) x.mag = x.mag * 10 + static_cast<unsigned>(digits[n] - '0');
    x.mag *= pow10(20 - n);
    x.neg = neg;
    x.exp = exp;
    return x;
}

// Bounds of the integer conversions (bounds included).
constexpr Num int16High = numFromDigits(false, "327679999999999999", 5);   // 32767.9999999999999
constexpr Num int16Low = numFromDigits(true, "327689999999999999", 5);     // -32768.9999999999999
constexpr Num int32High = numFromDigits(false, "214748364799999999", 10);  // 2147483647.99999999
constexpr Num int32Low = numFromDigits(true, "214748364899999999", 10);    // -2147483648.99999999
// All 19 digits are integer places, so a fraction on the last value overflows:
// 9223372036854775807.5 fails, while 32767.5 still converts to 32767.
constexpr Num int64High = numFromDigits(false, "9223372036854775807", 19);
constexpr Num int64Low = numFromDigits(true, "9223372036854775808", 19);

BcdRecord* fromInteger(BcdRecord& r, std::int64_t v) noexcept
{
    enterInfallible();
    // The magnitude as unsigned, so the most negative value needs no
    // positive counterpart.
    const u64 magnitude = v < 0 ? u64{0} - static_cast<u64>(v) : static_cast<u64>(v);
    if (magnitude == 0) {
        setZero(r);
        return &r;
    }
    const int n = digitCount(magnitude);
    // The digit count is also the exponent: -1234 has n = 4 and is stored as 1234 * 10^16 with
    // exponent 4, that is 0.1234 * 10^4.
    store(r, v < 0, n, static_cast<u128>(magnitude) * pow10(20 - n));
    return &r;
}

// Cuts towards zero after checking the bounds. 123.45 has exponent 3, so unit is 10^17, whole is
// 123 and the rest, 45 * 10^15, sets BcdInexact if flagFraction asks for it. While an error is
// pending the result is 0 and the error stays.
std::int64_t toInteger(const BcdRecord& a, const Num& low, const Num& high, bool flagFraction) noexcept
{
    if (!enter()) return 0;
    const Num x = unpack(a);
    if (x.mag == 0) return 0;
    if (x.exp <= 0) {
        bcdState = BcdInexact;
        return 0;
    }
    if (compareNums(x, low) < 0 || compareNums(x, high) > 0) {
        bcdState = BcdOverflow;
        return 0;
    }
    const u128 unit = pow10(20 - static_cast<int>(x.exp));  // exp <= 19 within the bounds
    const auto whole = static_cast<u64>(x.mag / unit);
    if (flagFraction && x.mag % unit != 0) bcdState = BcdInexact;
    // Negated as unsigned, because 9223372036854775808 has no positive signed 64-bit form.
    return x.neg ? static_cast<std::int64_t>(u64{0} - whole) : static_cast<std::int64_t>(whole);
}

// Digits and decimal-point position of v rendered with `digits` significant
// digits (rounded): v = 0.d1 d2 ... x 10^point.
template <class Float>
int render(Float v, int digits, char* out)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, digits - 1);
    const char* p = buffer;
    if (*p == '-') ++p;
    int n = 0;
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.') out[n++] = *p;
    }
    int exponent = 0;
    // from_chars takes a '-' but no '+', so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
    // Scientific form has one digit before the point, the core none: 1.0e-01 gives point 0.
    return exponent + 1;
}

// Takes `digits` significant digits: the rendering with one digit more when
// its last-but-one digit is 0 (so 0.1, rendered 0.10000000000000001, stays
// 0.1), otherwise the rendering rounded to `digits`.
template <class Float>
BcdRecord* fromFloating(BcdRecord& r, Float v, int digits) noexcept
{
    if (!enter()) return nullptr;
    if (std::isnan(v)) {
        setZero(r);
        bcdState = BcdBadNumericString;
        return &r;
    }
    if (std::isinf(v)) {
        setLargest(r, v < 0);
        bcdState = BcdOverflow;
        return &r;
    }
    if (v == 0) {
        setZero(r);
        return &r;
    }
    char text[24];
    int point = render(v, digits + 1, text);
    // The second rendering may carry, as 9.99...9 becomes 10.0, so it must replace point as well
    // as text.
    if (text[digits - 1] != '0') point = render(v, digits, text);
    // Too small a number becomes zero without an error, unlike in bcdFromText, which reports
    // BcdUnderflow.
    if (point < bcdMinExponent) {
        setZero(r);
        return &r;
    }
    if (point > bcdMaxExponent) {
        setLargest(r, v < 0);
        bcdState = BcdOverflow;
        return &r;
    }
    u128 mag = 0;
    for (int i = 0; i < digits; ++i) mag = mag * 10 + static_cast<unsigned>(text[i] - '0');
    store(r, v < 0, point, mag * pow10(20 - digits));
    return &r;
}

// Sums the first `digits` digits in extended precision: integer places
// first, then each fractional digit divided by its power of ten; integer
// places beyond the digits are multiplied in at the end.
template <class Float>
Float toFloatingResult(const BcdRecord& a, int digits) noexcept
{
    const Num x = unpack(a);
    if (x.mag == 0) return 0;
    char d[20];
    toDigits(x.mag, d);
    long double sum = 0;
    // For 0.05 the exponent is -1, so the first digit is divided by 10^2; with exponent 0 or more
    // the first decimal place has divisor 10.
    long double divisor = x.exp < 0 ? std::pow(10.0L, static_cast<long double>(1 - x.exp)) : 10.0L;
    std::int64_t integerPlaces = x.exp;
    for (int i = 0; i < digits; ++i) {
        if (integerPlaces > 0) {
            sum = sum * 10 + d[i];
            --integerPlaces;
        } else {
            sum += d[i] / divisor;
            divisor *= 10;
        }
    }
    auto result = static_cast<Float>(sum);
    // 1E+20 has exponent 21: sixteen digits give 10^15 and five places remain to be multiplied in.
    for (; integerPlaces > 0; --integerPlaces) result *= 10;
    return x.neg ? -result : result;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Four packed bytes, the first two digits in the lowest byte -> their eight
// digit characters.
constexpr u64 digitCharacters(std::uint32_t pairs) noexcept
{
    // Spreads the four bytes to 16-bit lanes, then splits them into nibbles. 0x12 becomes 0x3231,
    // which a little-endian machine stores as the characters 12.
    u64 x = pairs;
    x = (x | x << 16) & 0x0000FFFF0000FFFFULL;
    x = (x | x << 8) & 0x00FF00FF00FF00FFULL;  // a byte per 16-bit lane
    return ((x >> 4) & 0x000F000F000F000FULL) | ((x & 0x000F000F000F000FULL) << 8) | 0x3030303030303030ULL;
}

// A non-zero number's 20 digits as characters, its exponent, its sign and
// the position of its last non-zero digit among the first `count`.
struct DigitText {
    char text[20];
    std::int64_t exp;
    int last;
    bool neg;
};

// The number must not be zero: a word of zeros has no defined trailing-zero count. Both branches
// fill all 20 characters; count limits only last.
DigitText digitText(const BcdRecord& x, int count) noexcept
{
    DigitText g;
    if (isNormal(x)) [[likely]] {
        // Straight from the packed words: within a word the high byte
        // holds the first two digits.
        const u64 w = firstWords(x);
        const u64 pairs = ((w >> 8) & 0x00FF00FF00FF00FFULL) | ((w & 0x00FF00FF00FF00FFULL) << 8);
        const unsigned tail = lastWord(x);
        const u64 chars[3] = {digitCharacters(static_cast<std::uint32_t>(pairs)),
                              digitCharacters(static_cast<std::uint32_t>(pairs >> 32)),
                              digitCharacters((tail >> 8) | (tail & 0xFF) << 8)};
        std::memcpy(g.text, chars, sizeof g.text);
        const unsigned counted = count == 20 ? tail : tail & 0xFF00;
        // Four bits are one digit. A tail of 0x1200 has nine trailing zero bits and 9 / 4 = 2, so
        // the 18th digit is the last one. With count 18 the low byte of the tail is already masked
        // off, and an empty tail moves the search to the first 16 digits.
        g.last = counted != 0 ? 20 - __builtin_ctz(counted) / 4 : 16 - __builtin_ctzll(orderedWords(x)) / 4;
        g.exp = x.exponent;
        g.neg = (x.sign & bcdNegativeSign) != 0;
        return g;
    }
    const Num v = unpack(x);
    char d[20];
    toDigits(v.mag, d);
    for (int i = 0; i < 20; ++i) g.text[i] = static_cast<char>('0' + d[i]);
    g.last = lastNonZeroPosition(v.mag, count);
    g.exp = v.exp;
    g.neg = v.neg;
    return g;
}

// Positional text of the digit characters d[0..k-1] with exponent e.
char* writePositional(char* p, const char* d, int k, std::int64_t e)
{
    // Digits 125 with e = -1 give 0.0125, with e = 2 give 12.5 and with e = 5 give 12500. No
    // terminator is written; the callers add it at the returned end.
    if (e <= 0) {
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', static_cast<std::size_t>(-e));
        p += -e;
        std::memcpy(p, d, static_cast<std::size_t>(k));
        return p + k;
    }
    const int integerDigits = static_cast<int>(e < k ? e : k);
    std::memcpy(p, d, static_cast<std::size_t>(integerDigits));
    p += integerDigits;
    if (k > e) {
        *p++ = '.';
        std::memcpy(p, d + integerDigits, static_cast<std::size_t>(k - integerDigits));
        p += k - integerDigits;
    } else {
        std::memset(p, '0', static_cast<std::size_t>(e - k));
        p += e - k;
    }
    return p;
}

}  // namespace

BcdRecord* bcdZero(BcdRecord& r) noexcept
{
    enterInfallible();
    setZero(r);
    return &r;
}

BcdRecord* bcdFromInt16(BcdRecord& r, std::int16_t v) noexcept { return fromInteger(r, v); }
BcdRecord* bcdFromInt32(BcdRecord& r, int v) noexcept { return fromInteger(r, v); }
BcdRecord* bcdFromLong(BcdRecord& r, std::int32_t v) noexcept { return fromInteger(r, v); }
BcdRecord* bcdFromInt64(BcdRecord& r, std::int64_t v) noexcept { return fromInteger(r, v); }

std::int16_t bcdToInt16(const BcdRecord& a) noexcept
{
    return static_cast<std::int16_t>(toInteger(a, int16Low, int16High, true));
}

int bcdToInt32(const BcdRecord& a) noexcept { return static_cast<int>(toInteger(a, int32Low, int32High, true)); }

std::int32_t bcdToLong(const BcdRecord& a) noexcept
{
    return static_cast<std::int32_t>(toInteger(a, int32Low, int32High, true));
}

std::int64_t bcdToInt64(const BcdRecord& a) noexcept { return toInteger(a, int64Low, int64High, false); }

BcdRecord* bcdFromDouble(BcdRecord& r, double v) noexcept { return fromFloating(r, v, 16); }
BcdRecord* bcdFromFloat(BcdRecord& r, float v) noexcept { return fromFloating(r, v, 7); }
double bcdToDouble(const BcdRecord& a) noexcept { return toFloatingResult<double>(a, 16); }
float bcdToFloat(const BcdRecord& a) noexcept { return toFloatingResult<float>(a, 7); }

// Reads blanks, sign, blanks, digits with an optional point, an optional exponent and blanks; a
// leftover character is an error. The number is kept as stored digits and exp, read as 0.d1d2...
// times 10^exp: 123.45 gives 12345 and 3, 0.0012 gives 12 and -2.
BcdRecord* bcdFromText(BcdRecord& r, std::string_view t) noexcept
{
    if (!enter()) return nullptr;
    setZero(r);
    const std::size_t n = t.size();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < n && t[i] == ' ') ++i;
    };
    auto fail = [&](std::int32_t state) {
        setZero(r);
        bcdState = state;
        return &r;
    };

    skipBlanks();
    bool neg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
        skipBlanks();
    }
    // A '.' followed by nothing but '0' characters is a zero.
    bool pointAndZeros = false;
    if (i < n && t[i] == '.') {
        std::size_t j = i + 1;
        while (j < n && t[j] == '0') ++j;
        pointAndZeros = j == n;
    }
    bool leadingZero = false;
    // Leading zeros are passed over so that the first stored digit is not 0, but they are
    // remembered: that tells 0 from a text without digits.
    while (i < n && t[i] == '0') {
        leadingZero = true;
        ++i;
    }

    char digits[18];
    int stored = 0;
    bool dropped = false;
    std::int64_t exp = 0;
    // Digits past the 18th are cut, not rounded, and only a non-zero one counts as a loss. In the
    // integer part exp still counts them, so the size of the number stays right.
    auto take = [&](char c) {
        if (stored < 18) {
            digits[stored++] = static_cast<char>(c - '0');
        } else if (c != '0') {
            dropped = true;
        }
    };
    for (; i < n && isDigit(t[i]); ++i) {
        take(t[i]);
        ++exp;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (stored == 0) {
            for (; i < n && t[i] == '0'; ++i) --exp;
        }
        for (; i < n && isDigit(t[i]); ++i) take(t[i]);
    }
    if (stored == 0) {
        neg = false;
        if (!leadingZero && !pointAndZeros) return fail(BcdBadNumericString);
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool expNeg = false;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            expNeg = t[i] == '-';
            ++i;
        }
        std::int64_t value = 0;
        for (; i < n && isDigit(t[i]); ++i) {
            value = value * 10 + (t[i] - '0');
            const std::int64_t total = exp + (expNeg ? -value : value);
            // Tested at each digit, so a very long exponent is given up before value could
            // overflow 64 bits.
            if (total >= 64) return fail(BcdOverflow);
            if (total < bcdMinExponent) return fail(BcdUnderflow);
        }
        exp += expNeg ? -value : value;
    }
    skipBlanks();
    if (i < n) return fail(BcdBadNumericString);
    // A zero leaves before the range checks below, so many zeros after the point are no underflow.
    if (stored == 0) return &r;
    // Needed again for texts without an exponent part: 64 integer digits reach exp 64 by
    // themselves.
    if (exp >= 64) return fail(BcdOverflow);
    if (exp < bcdMinExponent) return fail(BcdUnderflow);

    u64 value = 0;  // the stored digits, the first of them not 0
    for (int k = 0; k < stored; ++k) value = value * 10 + static_cast<unsigned>(digits[k]);
    // Filled up to 18 digits, which fit 64 bits: 12.5 is stored as 125 * 10^15 with exp 2.
    writeDigits18(r, neg, exp, value * static_cast<u64>(pow10(18 - stored)));
    if (dropped) bcdState = BcdInexact;
    return &r;
}

std::size_t bcdToPlainText(char* text, const BcdRecord& x) noexcept
{
    char* p = text;
    if (isZeroRecord(x)) {
        *p++ = '0';
    } else {
        // Digits 19 and 20 are left out, not rounded in.
        const DigitText g = digitText(x, 18);
        if (g.neg) *p++ = '-';
        p = writePositional(p, g.text, g.last, g.exp);
    }
    *p = '\0';
    return static_cast<std::size_t>(p - text);
}

std::size_t bcdToText(char* text, const BcdRecord& x) noexcept
{
    char* p = text;
    if (isZeroRecord(x)) {
        *p++ = '0';
        *p = '\0';
        return 1;
    }
    const DigitText g = digitText(x, 20);
    if (g.neg) *p++ = '-';
    const int k = g.last;
    const std::int64_t e = g.exp;
    // The first range is positional whatever the digit count, the second only while the places
    // after the point stay within 18. 0.0012 has e = -2 and k = 2 and stays positional; 10^-19 has
    // e = -18 and k = 1, which makes 19, and becomes 1E-19.
    if ((e >= -1 && e <= 18) || (e >= -18 && e <= -2 && -e + k <= 18)) {
        p = writePositional(p, g.text, k, e);
    } else {
        *p++ = g.text[0];
        if (k > 1) {
            *p++ = '.';
            std::memcpy(p, g.text + 1, static_cast<std::size_t>(k - 1));
            p += k - 1;
        }
        *p++ = 'E';
        // One digit stands before the point, so the exponent shown is one less than e. It takes a
        // sign and two digits, as in 1E+18, which suffices for sizes below 100.
        const std::int64_t shown = e - 1;
        *p++ = shown < 0 ? '-' : '+';
        const std::int64_t magnitude = shown < 0 ? -shown : shown;
        *p++ = static_cast<char>('0' + magnitude / 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    }
    *p = '\0';
    return static_cast<std::size_t>(p - text);
}
