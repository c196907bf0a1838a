// Exact decimal numbers: the 12-byte record and the core library that
// computes with it. The core never throws and never allocates; failures are
// reported through one process-wide error state, bcdState. G_Bcd (bcd.h)
// wraps the core and turns error states into raised errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The number record, 12 bytes and nothing else:
//
//   byte 0      sign: 0x00 for positive numbers and zero, 0x80 for negative
//   byte 1      exponent: signed 8 bits, -64..63
//   bytes 2-11  the 20 digits d1..d20 as five 16-bit words, four digits a
//               word, each word stored little-endian (low byte first). d1 is
//               the top nibble of the first word, so it sits in the high
//               nibble of byte 3; d2 is the low nibble of byte 3, d3 the high
//               nibble of byte 2, d4 the low nibble of byte 2; d5..d8 follow
//               in bytes 5 and 4, and so on.
//
// Value: 0.d1 d2 ... d20 x 10^exponent, negated for sign 0x80. A number is
// normalised when d1 is not 0; it is zero when its first digit word is 0,
// and the canonical zero is twelve zero bytes. Arithmetic results keep 18
// significant digits: d19 and d20 are guard positions that every result
// clears. Only raw conversions fill them (a 64-bit integer keeps its 19).
struct BcdRecord {
    std::uint8_t sign;
    std::int8_t exponent;
    std::uint8_t digitBytes[10];
};
static_assert(sizeof(BcdRecord) == 12);

inline constexpr std::uint8_t bcdNegativeSign = 0x80;
inline constexpr int bcdMinExponent = -64;
inline constexpr int bcdMaxExponent = 63;

// The error state of the last operation, one for the whole process.
enum BcdStateValue : std::int32_t {
    BcdOk = 0,
    BcdInexact = 1,             // non-zero digits were dropped
    BcdOverflow = -1,
    BcdUnderflow = -2,
    BcdBadNumericString = -3,
    BcdDivisionByZero = -4,
    BcdLeadingDigitError = -5,
};

// State protocol: while bcdState is negative an operation does nothing (it
// returns null, 0 for a predicate, and leaves its result record alone); the
// negative state stays until someone clears it. Otherwise the operation sets
// bcdState to 0 and computes. bcdNeg and bcdNegAbs test the state but leave
// a non-negative one as it is; bcdScale, bcdPrecision, bcdHash, bcdToDouble,
// bcdToFloat and the text writers neither test nor change it.
extern std::int32_t bcdState;

// Results go into a record that the caller provides, which may be one of the
// operands. Operations return the result record, or null when a pending
// error made them do nothing.

BcdRecord* bcdAdd(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdSub(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdMul(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
// Quotient truncated to 18 significant digits. Division by zero gives the
// largest magnitude (positive when the signs agree) and state -4.
BcdRecord* bcdDiv(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
// Integer quotient and remainder of the integer parts (the remainder takes
// the sign of a); a divisor whose magnitude is below 1 is a division by zero.
BcdRecord* bcdIntDiv(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdIntRem(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;

BcdRecord* bcdNeg(BcdRecord& r, const BcdRecord& a) noexcept;
BcdRecord* bcdAbs(BcdRecord& r, const BcdRecord& a) noexcept;
BcdRecord* bcdNegAbs(BcdRecord& r, const BcdRecord& a) noexcept;
// Integer part (towards zero) and fractional part (with the sign of a).
BcdRecord* bcdIntPart(BcdRecord& r, const BcdRecord& a) noexcept;
BcdRecord* bcdFractPart(BcdRecord& r, const BcdRecord& a) noexcept;

// a brought to a multiple of 10^p (p = -2 keeps two decimals): half away
// from zero, towards zero, towards minus and towards plus infinity.
BcdRecord* bcdRound(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;
BcdRecord* bcdTrunc(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;
BcdRecord* bcdFloor(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;
BcdRecord* bcdCeil(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;

// -1, 0 or 1; 0 while an error is pending.
std::int32_t bcdCompare(const BcdRecord& a, const BcdRecord& b) noexcept;
// 1 or 0; always 0 while an error is pending.
std::int32_t bcdEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdNotEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdLess(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdLessEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdGreater(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdGreaterEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
// bcdMax gives b unless a is above b; bcdMin gives a when a is below b.
BcdRecord* bcdMax(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdMin(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;

std::int32_t bcdSign(const BcdRecord& a) noexcept;
std::int32_t bcdIsZero(const BcdRecord& a) noexcept;
std::int32_t bcdIsInteger(const BcdRecord& a) noexcept;
std::int32_t bcdIsFraction(const BcdRecord& a) noexcept;
std::int32_t bcdIsNatural(const BcdRecord& a) noexcept;
std::int32_t bcdIsEven(const BcdRecord& a) noexcept;
std::int32_t bcdIsOdd(const BcdRecord& a) noexcept;
// Digits after the decimal point; digits in all.
std::int32_t bcdScale(const BcdRecord& a) noexcept;
std::int32_t bcdPrecision(const BcdRecord& a) noexcept;

// In place, integers only: -5 for an exponent of 19 or more, -3 for a
// number with a fraction.
BcdRecord* bcdIncrement(BcdRecord& a) noexcept;
BcdRecord* bcdDecrement(BcdRecord& a) noexcept;
// a x 10^n: -2 below the range, -1 above it.
BcdRecord* bcdShift(BcdRecord& r, const BcdRecord& a, std::int32_t n) noexcept;

// Order-preserving byte form: 1 + (n + 1) / 2 bytes that compare with memcmp
// in the order of the numbers; n (1..20) digits are kept.
inline constexpr std::size_t bcdSortKeyLength(std::int32_t n) noexcept
{
    return 1 + static_cast<std::size_t>(n + 1) / 2;
}
std::uint8_t* bcdToSortKey(std::uint8_t* key, const BcdRecord& a, std::int32_t n) noexcept;
BcdRecord* bcdFromSortKey(BcdRecord& r, const std::uint8_t* key, std::int32_t n) noexcept;

// h = h x 65599 + byte over the 12 bytes taken as signed bytes.
std::uint32_t bcdHash(const BcdRecord& a) noexcept;

// ---- Conversions ----

// The canonical zero. Like the integer conversions below it cannot fail: it
// always writes its value, and resets the state to 0 unless an error is
// pending (a pending error stays pending).
BcdRecord* bcdZero(BcdRecord& r) noexcept;
// Exact integers, all of their digits (a 64-bit integer keeps 19).
BcdRecord* bcdFromInt16(BcdRecord& r, std::int16_t v) noexcept;
BcdRecord* bcdFromInt32(BcdRecord& r, int v) noexcept;
BcdRecord* bcdFromLong(BcdRecord& r, std::int32_t v) noexcept;
BcdRecord* bcdFromInt64(BcdRecord& r, std::int64_t v) noexcept;

// The integer part; state 1 for a non-zero number below 1 and (16 and 32
// bits) for a dropped fraction; -1 when it does not fit (the result is 0).
std::int16_t bcdToInt16(const BcdRecord& a) noexcept;
int bcdToInt32(const BcdRecord& a) noexcept;
std::int32_t bcdToLong(const BcdRecord& a) noexcept;
std::int64_t bcdToInt64(const BcdRecord& a) noexcept;

// 16 significant digits of a double (7 of a float), chosen so that a value
// such as 0.1 converts exactly; -1 beyond the range, zero below it.
BcdRecord* bcdFromDouble(BcdRecord& r, double v) noexcept;
BcdRecord* bcdFromFloat(BcdRecord& r, float v) noexcept;
double bcdToDouble(const BcdRecord& a) noexcept;
float bcdToFloat(const BcdRecord& a) noexcept;

// Reads blanks, an optional sign, blanks, digits with an optional '.', an
// optional exponent and trailing blanks; 18 significant digits are kept
// (state 1 when a dropped one is not 0). Anything else: zero and state -3;
// an exponent beyond the range: zero and state -1 or -2.
BcdRecord* bcdFromText(BcdRecord& r, std::string_view text) noexcept;

// Text writers: the buffer holds at least bcdMaxTextLength + 1 characters;
// the text is terminated and its length returned. A normalised number needs
// at most 85 characters; a record whose leading digits are 0 can need up to
// 104 (its value is written, 0.000...).
inline constexpr std::size_t bcdMaxTextLength = 104;
// Positional digits, at most 18 significant ones.
std::size_t bcdToPlainText(char* text, const BcdRecord& x) noexcept;
// Positional where that stays short, scientific ("1.5E+19") otherwise; up to
// 20 digits.
std::size_t bcdToText(char* text, const BcdRecord& x) noexcept;
