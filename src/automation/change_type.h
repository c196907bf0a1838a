// Type changes of VARIANTs under an explicit locale.
//
// The pairs held: to VT_I2, VT_I4 and VT_BOOL from VT_EMPTY, the numbers,
// VT_DATE, VT_BOOL, VT_BSTR and VT_DISPATCH (its default member read as a
// property); to VT_R8, VT_CY and VT_DATE from VT_BSTR and the numbers
// (VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY); to VT_BSTR from the numbers,
// VT_DATE and VT_BOOL; and every type to itself. Rounding to integers and to
// the four decimals of VT_CY goes half to even.
//
// A by-reference source converts the value it points at (through
// VT_BYREF|VT_VARIANT chains), and the result is no reference. `dest` may be
// `source`; on failure it is left untouched.
//
// Failures: DISP_E_BADVARTYPE for a type not held, DISP_E_UNKNOWNLCID,
// DISP_E_OVERFLOW for a value outside the target's range,
// DISP_E_TYPEMISMATCH for VT_NULL, VT_ERROR, an unreadable text, a
// reference without a value and a pair without a rule; a failing default
// member answers its own code.
#pragma once

#include <cstdint>

#include "automation/locale.h"
#include "automation/variant.h"

// Under the user's locale (LOCALE_USER_DEFAULT).
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, std::uint16_t flags, VARTYPE vt);
// `flags` are accepted for the call's form; none is defined.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID lcid, std::uint16_t flags, VARTYPE vt);
