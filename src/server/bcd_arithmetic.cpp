/*
 * Maps operation codes to G_Bcd operators, so that a caller can hand over the wanted operation as
 * plain data. Arithmetic and parts write their outcome back into the value passed in, while
 * comparisons leave both sides alone and answer an Automation boolean. Errors of the number type
 * pass through the arithmetic and rounding functions as exceptions.
 */
#include "server/bcd_arithmetic.h"

void VxBcdApply(G_Bcd& value, VxBcdArithmetic operation, const G_Bcd& operand)
{
    // Working on a copy also keeps operand intact when it is the same object as value.
    G_Bcd result = value;
    switch (operation) {
    case VxBcdArithmetic::add: result += operand; break;
    case VxBcdArithmetic::subtract: result -= operand; break;
    case VxBcdArithmetic::multiply: result *= operand; break;
    case VxBcdArithmetic::divide: result /= operand; break;
    case VxBcdArithmetic::remainder: result %= operand; break;
    case VxBcdArithmetic::assign: result = operand; break;
    }
    value = result;
}

void VxBcdTake(G_Bcd& value, VxBcdPart part)
{
    switch (part) {
    case VxBcdPart::negated: value = -value; break;
    case VxBcdPart::absolute: value = value.abs(); break;
    case VxBcdPart::integer: value = value.intPart(); break;
    case VxBcdPart::fraction: value = value.fractPart(); break;
    }
}

void VxBcdRound(G_Bcd& value, std::int32_t n) { value = value.round(n); }

void VxBcdTrunc(G_Bcd& value, std::int32_t n) { value = value.trunc(n); }

VARIANT_BOOL VxBcdCompare(const G_Bcd& value, VxBcdComparison comparison, const G_Bcd& operand) noexcept
{
    switch (comparison) {
    case VxBcdComparison::equal: return VxBcdTruth(value == operand);
    case VxBcdComparison::notEqual: return VxBcdTruth(value != operand);
    case VxBcdComparison::less: return VxBcdTruth(value < operand);
    case VxBcdComparison::lessEqual: return VxBcdTruth(value <= operand);
    case VxBcdComparison::greater: return VxBcdTruth(value > operand);
    case VxBcdComparison::greaterEqual: return VxBcdTruth(value >= operand);
    }
    // Reached only for a comparison outside the enumerators.
    return VARIANT_FALSE;
}
