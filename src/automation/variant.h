// VARIANT: the self-describing automation value. Its type tag carries the
// standard VARTYPE numbers, which clients see (messages report them).
//
// Held are the scalar kinds below, VT_ARRAY with any kind from VT_I2 on as
// element type, and VT_BYREF with any of those, with VT_VARIANT and with the
// array forms. Every other number is refused by clearing, copying and type
// changes with DISP_E_BADVARTYPE.
#pragma once

#include <cstdint>

#include "automation/bstr.h"
#include "automation/hresult.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

using VARTYPE = std::uint16_t;

// -1 is true, 0 is false.
using VARIANT_BOOL = std::int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a 64-bit count of ten-thousandths.
struct CY {
    std::int64_t int64;
};
// Days since 1899-12-30 00:00:00; the fraction is the time of day.
using DATE = double;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,  // only inside arrays and references
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::uint8_t bVal;     // VT_UI1
        std::int16_t iVal;     // VT_I2
        std::int32_t lVal;     // VT_I4
        float fltVal;          // VT_R4
        double dblVal;         // VT_R8
        CY cyVal;              // VT_CY
        DATE date;             // VT_DATE
        BSTR bstrVal;          // VT_BSTR, owned by the VARIANT
        IDispatch* pdispVal;   // VT_DISPATCH, one reference held
        SCODE scode;           // VT_ERROR
        VARIANT_BOOL boolVal;  // VT_BOOL
        IUnknown* punkVal;     // VT_UNKNOWN, one reference held
        SAFEARRAY* parray;     // VT_ARRAY|type, owned by the VARIANT
        // By-reference values own nothing.
        std::uint8_t* pbVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        float* pfltVal;
        double* pdblVal;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IDispatch** ppdispVal;
        SCODE* pscode;
        VARIANT_BOOL* pboolVal;
        IUnknown** ppunkVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        std::int64_t llVal;  // the whole value field, for zeroing (no 64-bit integer kind is held)
    };
};

// Whether this layer holds values of the type: a scalar kind, an array of
// one, or a reference to either or to a VARIANT.
bool isHeldVarType(VARTYPE vt) noexcept;
// Whether an array may have elements of the type (VT_I2 on, VT_VARIANT too).
bool isArrayElementType(VARTYPE vt) noexcept;

// Makes the value VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* value) noexcept;
// Frees a text, releases an object, destroys an array (a reference owns
// nothing) and makes the value VT_EMPTY. A type this layer does not hold
// answers DISP_E_BADVARTYPE, a locked array DISP_E_ARRAYISLOCKED; the value
// is then left as it is.
HRESULT VariantClear(VARIANT* value) noexcept;
// Clears `dest`, then makes it a copy of `source`: texts and arrays are
// copied, objects get one more reference, references are copied as they
// are. DISP_E_BADVARTYPE for a type not held, E_OUTOFMEMORY when the copy
// cannot be made; `dest` is then VT_EMPTY.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) noexcept;
// As VariantCopy, but a reference is replaced by a copy of what it points
// at. A reference to a VARIANT that is itself a reference, and a null
// reference, answer E_INVALIDARG. `dest` may be `source`.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source) noexcept;

// A by-reference value as the by-value VARIANT it points at, a view that
// owns nothing (a reference to a VARIANT gives that VARIANT as it is).
// False for a null reference; a value that is no reference is given as it is.
bool referencedValue(const VARIANT& value, VARIANT* view) noexcept;

// Follows VT_BYREF|VT_VARIANT links to the VARIANT that holds the value.
// Null ("no value") for a null link, a cycle or a chain of more than
// `maxReferenceChain` links.
inline constexpr int maxReferenceChain = 16;
const VARIANT* followVariantReferences(const VARIANT* value) noexcept;

// A missing optional argument: VT_ERROR holding DISP_E_PARAMNOTFOUND. The
// value is overwritten without being cleared.
void setMissingArgument(VARIANT* value) noexcept;
bool isMissingArgument(const VARIANT& value) noexcept;
