// The decimal core as it stood before its fast paths, kept only as the
// reference of the randomised comparison test (bcd_reference_test.cpp).
// Same operations on the same record, in namespace bcd_reference, with an
// error state of its own.
#pragma once

#include "foundation/bcd_core.h"

namespace bcd_reference {

// Declares a second set of the decimal operations under the core's own function names, kept apart
// by the namespace so that one program can run both on the same operands. Operands come in as
// constant records, results go out through a reference or as a plain value, and as every function
// is noexcept, errors are reported through bcdState. This variable is separate from the core's
// bcdState: an error in one set is not seen by the other, and a caller comparing them has to give
// both the same start value before each pair of calls.
extern std::int32_t bcdState;

// The comparison test also calls this with r as the first operand, so an implementation must have
// read its operands before it writes r.
BcdRecord* bcdAdd(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdSub(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdMul(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdDiv(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdIntDiv(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdIntRem(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdNeg(BcdRecord& r, const BcdRecord& a) noexcept;
BcdRecord* bcdAbs(BcdRecord& r, const BcdRecord& a) noexcept;
BcdRecord* bcdNegAbs(BcdRecord& r, const BcdRecord& a) noexcept;
BcdRecord* bcdIntPart(BcdRecord& r, const BcdRecord& a) noexcept;
BcdRecord* bcdFractPart(BcdRecord& r, const BcdRecord& a) noexcept;
// The test passes p between -130 and 130, far outside the exponent range of a record, so extreme
// positions must be handled as well. The same holds for the next three functions.
BcdRecord* bcdRound(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;
BcdRecord* bcdTrunc(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;
BcdRecord* bcdFloor(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;
BcdRecord* bcdCeil(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept;
std::int32_t bcdCompare(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdNotEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdLess(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdLessEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdGreater(const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdGreaterEqual(const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdMax(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
BcdRecord* bcdMin(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept;
std::int32_t bcdSign(const BcdRecord& a) noexcept;
std::int32_t bcdIsZero(const BcdRecord& a) noexcept;
std::int32_t bcdIsInteger(const BcdRecord& a) noexcept;
std::int32_t bcdIsFraction(const BcdRecord& a) noexcept;
std::int32_t bcdIsNatural(const BcdRecord& a) noexcept;
std::int32_t bcdIsEven(const BcdRecord& a) noexcept;
std::int32_t bcdIsOdd(const BcdRecord& a) noexcept;
std::int32_t bcdScale(const BcdRecord& a) noexcept;
std::int32_t bcdPrecision(const BcdRecord& a) noexcept;
// The argument is operand and result at once, so a caller who still needs the old value copies it
// first.
BcdRecord* bcdIncrement(BcdRecord& a) noexcept;
BcdRecord* bcdDecrement(BcdRecord& a) noexcept;
BcdRecord* bcdShift(BcdRecord& r, const BcdRecord& a, std::int32_t n) noexcept;
std::uint8_t* bcdToSortKey(std::uint8_t* key, const BcdRecord& a, std::int32_t n) noexcept;
BcdRecord* bcdFromSortKey(BcdRecord& r, const std::uint8_t* key, std::int32_t n) noexcept;
std::uint32_t bcdHash(const BcdRecord& a) noexcept;
BcdRecord* bcdZero(BcdRecord& r) noexcept;
BcdRecord* bcdFromInt16(BcdRecord& r, std::int16_t v) noexcept;
BcdRecord* bcdFromInt32(BcdRecord& r, int v) noexcept;
BcdRecord* bcdFromLong(BcdRecord& r, std::int32_t v) noexcept;
BcdRecord* bcdFromInt64(BcdRecord& r, std::int64_t v) noexcept;
std::int16_t bcdToInt16(const BcdRecord& a) noexcept;
int bcdToInt32(const BcdRecord& a) noexcept;
std::int32_t bcdToLong(const BcdRecord& a) noexcept;
std::int64_t bcdToInt64(const BcdRecord& a) noexcept;
BcdRecord* bcdFromDouble(BcdRecord& r, double v) noexcept;
BcdRecord* bcdFromFloat(BcdRecord& r, float v) noexcept;
double bcdToDouble(const BcdRecord& a) noexcept;
float bcdToFloat(const BcdRecord& a) noexcept;
BcdRecord* bcdFromText(BcdRecord& r, std::string_view text) noexcept;
// The caller provides the buffer. The comparison test gives bcdMaxTextLength + 1 characters and
// reads the text as a zero-terminated string; the returned length is compared too.
std::size_t bcdToPlainText(char* text, const BcdRecord& x) noexcept;
std::size_t bcdToText(char* text, const BcdRecord& x) noexcept;

}  // namespace bcd_reference
