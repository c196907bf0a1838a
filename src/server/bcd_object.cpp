/*
 * Exposes one decimal number to Automation clients. A member names itself and passes a body to
 * framed, which runs it in the common call frame; the body converts the VARIANT argument to G_Bcd,
 * works on value_ and fills the result. Members that change the number hand back the same object
 * with one more reference, so calls can be chained. Comparisons, tests and the text and currency
 * reads leave value_ unchanged.
 */
#include "server/bcd_object.h"

#include "automation/bstr.h"
#include "server/frame.h"
#include "server/value_conversion.h"

namespace qyx::server {

VxBcd::VxBcd() noexcept = default;

VxBcd::VxBcd(const G_Bcd& value) noexcept : value_(value) {}

template <class Body>
HRESULT VxBcd::framed(IVxBcdMember member, Body&& body) noexcept
{
    // As this function is noexcept, an exception that got out of vxFrame would end the process;
    // errors raised in a body must become an HRESULT inside the frame.
    return vxFrame(memberUse<IVxBcd>(member), this, nullptr, std::forward<Body>(body));
}

HRESULT VxBcd::itself(IVxBcd** result)
{
    if (result == nullptr) return E_POINTER;
    // The client releases the pointer it receives, so it needs a reference of its own. No new
    // number is made: starting from 1, add(2) followed by mul(3) on the result leaves 9 in this
    // very object.
    AddRef();
    *result = this;
    return S_OK;
}

HRESULT VxBcd::arithmetic(IVxBcdMember member, VxBcdArithmetic operation, const VARIANT& argument, IVxBcd** result)
{
    return framed(member, [&] {
        // A fresh 0 first: it clears the inexact state of earlier operations.
        G_Bcd operand;
        // The conversion finishes before value_ is touched, so an exception from it leaves the
        // number unchanged.
        VxVariantToBcd(argument, operand);
        VxBcdApply(value_, operation, operand);
        return itself(result);
    });
}

HRESULT VxBcd::part(IVxBcdMember member, VxBcdPart which, IVxBcd** result)
{
    return framed(member, [&] {
        VxBcdTake(value_, which);
        return itself(result);
    });
}

HRESULT VxBcd::comparison(IVxBcdMember member, VxBcdComparison which, const VARIANT& argument, VARIANT_BOOL* result)
{
    return framed(member, [&] {
        // Checked before the conversion, so a null result answers E_POINTER whatever the argument
        // holds.
        if (result == nullptr) return E_POINTER;
        G_Bcd operand;
        VxVariantToBcd(argument, operand);
        *result = VxBcdCompare(value_, which, operand);
        return S_OK;
    });
}

HRESULT VxBcd::predicate(IVxBcdMember member, bool (G_Bcd::*test)() const noexcept, VARIANT_BOOL* result)
{
    return framed(member, [&] {
        if (result == nullptr) return E_POINTER;
        *result = VxBcdTruth((value_.*test)());
        return S_OK;
    });
}

HRESULT VxBcd::get_Id(VARIANT* result)
{
    return framed(IVxBcdMember::get_Id, [&] {
        if (result == nullptr) return E_POINTER;
        // The result is empty until the conversion has succeeded; the type is set after it, so an
        // exception cannot leave a VT_CY without a value.
        VariantInit(result);
        // A CY is a 64-bit integer scaled by 10,000 and so carries four decimals: 12.5 is held as
        // 125000.
        const CY currency = VxBcdToCurrency(value_);
        result->vt = VT_CY;
        result->cyVal = currency;
        return S_OK;
    });
}

HRESULT VxBcd::put_Id(VARIANT value)
{
    return framed(IVxBcdMember::put_Id, [&] {
        G_Bcd operand;
        VxVariantToBcd(value, operand);
        value_ = operand;
        return S_OK;
    });
}

HRESULT VxBcd::add(VARIANT value, IVxBcd** result)
{
    return arithmetic(IVxBcdMember::add, VxBcdArithmetic::add, value, result);
}
// This is "minus", not the smaller of two numbers: 10 with the argument 3 becomes 7.
HRESULT VxBcd::min(VARIANT value, IVxBcd** result)
{
    return arithmetic(IVxBcdMember::min, VxBcdArithmetic::subtract, value, result);
}
HRESULT VxBcd::mul(VARIANT value, IVxBcd** result)
{
    return arithmetic(IVxBcdMember::mul, VxBcdArithmetic::multiply, value, result);
}
HRESULT VxBcd::div(VARIANT value, IVxBcd** result)
{
    return arithmetic(IVxBcdMember::div, VxBcdArithmetic::divide, value, result);
}
HRESULT VxBcd::mod(VARIANT value, IVxBcd** result)
{
    return arithmetic(IVxBcdMember::mod, VxBcdArithmetic::remainder, value, result);
}
HRESULT VxBcd::set(VARIANT value, IVxBcd** result)
{
    return arithmetic(IVxBcdMember::set, VxBcdArithmetic::assign, value, result);
}

HRESULT VxBcd::neg(IVxBcd** result) { return part(IVxBcdMember::neg, VxBcdPart::negated, result); }
HRESULT VxBcd::abs(IVxBcd** result) { return part(IVxBcdMember::abs, VxBcdPart::absolute, result); }
HRESULT VxBcd::getIntPart(IVxBcd** result) { return part(IVxBcdMember::getIntPart, VxBcdPart::integer, result); }
HRESULT VxBcd::getFractPart(IVxBcd** result)
{
    return part(IVxBcdMember::getFractPart, VxBcdPart::fraction, result);
}

HRESULT VxBcd::toString(BSTR* result)
{
    return framed(IVxBcdMember::toString, [&] {
        if (result == nullptr) return E_POINTER;
        *result = bstrFromUtf8(value_.toString());
        // A null string here means the allocation failed.
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT VxBcd::eq(VARIANT value, VARIANT_BOOL* result)
{
    return comparison(IVxBcdMember::eq, VxBcdComparison::equal, value, result);
}
HRESULT VxBcd::ne(VARIANT value, VARIANT_BOOL* result)
{
    return comparison(IVxBcdMember::ne, VxBcdComparison::notEqual, value, result);
}
HRESULT VxBcd::lt(VARIANT value, VARIANT_BOOL* result)
{
    return comparison(IVxBcdMember::lt, VxBcdComparison::less, value, result);
}
HRESULT VxBcd::le(VARIANT value, VARIANT_BOOL* result)
{
    return comparison(IVxBcdMember::le, VxBcdComparison::lessEqual, value, result);
}
HRESULT VxBcd::gt(VARIANT value, VARIANT_BOOL* result)
{
    return comparison(IVxBcdMember::gt, VxBcdComparison::greater, value, result);
}
HRESULT VxBcd::ge(VARIANT value, VARIANT_BOOL* result)
{
    return comparison(IVxBcdMember::ge, VxBcdComparison::greaterEqual, value, result);
}

HRESULT VxBcd::round(std::int32_t n, IVxBcd** result)
{
    return framed(IVxBcdMember::round, [&] {
        // With n = -2, the value -2.345 becomes -2.35 here, while trunc makes it -2.34.
        VxBcdRound(value_, n);
        return itself(result);
    });
}

HRESULT VxBcd::trunc(std::int32_t n, IVxBcd** result)
{
    return framed(IVxBcdMember::trunc, [&] {
        VxBcdTrunc(value_, n);
        return itself(result);
    });
}

// The four tests differ only in the G_Bcd method whose address they pass; predicate calls it on
// value_.
HRESULT VxBcd::isNatural(VARIANT_BOOL* result) { return predicate(IVxBcdMember::isNatural, &G_Bcd::isNatural, result); }
HRESULT VxBcd::isInteger(VARIANT_BOOL* result) { return predicate(IVxBcdMember::isInteger, &G_Bcd::isInteger, result); }
HRESULT VxBcd::isOdd(VARIANT_BOOL* result) { return predicate(IVxBcdMember::isOdd, &G_Bcd::isOdd, result); }
HRESULT VxBcd::isEven(VARIANT_BOOL* result) { return predicate(IVxBcdMember::isEven, &G_Bcd::isEven, result); }

}  // namespace qyx::server
