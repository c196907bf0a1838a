// The computations of the decimal number object on its value: in-place
// arithmetic with an operand, parts, rounding and comparisons. Each works on
// a copy and stores it only when the decimal library raised nothing, so a
// failed operation leaves the value as it was.
#pragma once

#include <cstdint>

#include "automation/variant.h"
#include "foundation/bcd.h"

enum class VxBcdArithmetic { add, subtract, multiply, divide, remainder, assign };
enum class VxBcdPart { negated, absolute, integer, fraction };
enum class VxBcdComparison { equal, notEqual, less, lessEqual, greater, greaterEqual };

// value op= operand. Division by 0, and the remainder by a magnitude below 1,
// raise 10115; overflow 10116, underflow 10117.
void VxBcdApply(G_Bcd& value, VxBcdArithmetic operation, const G_Bcd& operand);
// The value replaced by its negation, magnitude, integer or fractional part.
void VxBcdTake(G_Bcd& value, VxBcdPart part);
// n is the power of ten of the smallest unit kept (-2 keeps two decimals):
// half away from zero (10116 when that leaves the range), or toward zero.
void VxBcdRound(G_Bcd& value, std::int32_t n);
void VxBcdTrunc(G_Bcd& value, std::int32_t n);
// VARIANT_TRUE or VARIANT_FALSE: value (left) against operand (right).
VARIANT_BOOL VxBcdCompare(const G_Bcd& value, VxBcdComparison comparison, const G_Bcd& operand) noexcept;
// VARIANT_TRUE or VARIANT_FALSE.
inline VARIANT_BOOL VxBcdTruth(bool condition) noexcept { return condition ? VARIANT_TRUE : VARIANT_FALSE; }
