// VARIANT: the self-describing automation value. Its type tag carries the
// standard VARTYPE numbers, which clients see (messages report them). This
// layer holds the empty and null values, 16- and 32-bit integers and texts;
// every other kind keeps its standard number when it is added.
#pragma once

#include <cstdint>

#include "automation/bstr.h"
#include "automation/hresult.h"

using VARTYPE = std::uint16_t;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
};

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int16_t iVal;  // VT_I2
        std::int32_t lVal;  // VT_I4
        BSTR bstrVal;       // VT_BSTR, owned by the VARIANT
    };
};

// Makes the value VT_EMPTY without looking at what it held.
void VariantInit(VARIANT* value) noexcept;
// Frees what the value owns and makes it VT_EMPTY. A type this layer does
// not hold answers DISP_E_BADVARTYPE and leaves the value as it is.
HRESULT VariantClear(VARIANT* value) noexcept;
// Clears `dest`, then makes it an independent copy of `source` (a text is
// copied). DISP_E_BADVARTYPE for a type not held, E_OUTOFMEMORY when the
// copy cannot be made; `dest` is then VT_EMPTY.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) noexcept;
