// SAFEARRAY: an array of one or two dimensions, each with its own signed
// 32-bit lower bound, of one element type (VT_I2 on, VT_VARIANT included).
// The first dimension varies fastest in storage. Texts, VARIANTs and object
// references held as elements are owned by the array.
//
// Indexes are given first dimension first. A total element count above the
// signed 32-bit range, a byte size that overflows, or a last index of a
// dimension above the 32-bit range makes creation and redimensioning fail
// before anything is allocated.
#pragma once

#include <cstdint>

#include "automation/hresult.h"
#include "automation/variant.h"

struct SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

struct SAFEARRAY {
    std::uint16_t cDims;
    VARTYPE vt;
    std::uint32_t cbElements;
    std::uint32_t cLocks;
    void* pvData;
    // First dimension first.
    SAFEARRAYBOUND rgsabound[2];
};

// A new array with zeroed (empty) elements, or null: a type that is no
// element type, a dimension count other than 1 or 2, counts out of range or
// no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count);
// Clears every element and frees the array; DISP_E_ARRAYISLOCKED while its
// data is accessed. Null is accepted.
HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept;

std::uint32_t SafeArrayGetDim(const SAFEARRAY* array) noexcept;
std::uint32_t SafeArrayGetElemsize(const SAFEARRAY* array) noexcept;
// `dim` counts from 1; DISP_E_BADINDEX for another dimension.
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) noexcept;
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) noexcept;
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt) noexcept;

// A copy of the element at `indexes` into `value`: a new text for a BSTR, a
// VariantCopy for a VARIANT, an added reference for an object.
// DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indexes, void* value) noexcept;
// Replaces the element by a copy of `value`: for BSTR, IUnknown and
// IDispatch elements `value` is the text or object itself, for the other
// types it points at the value (a VARIANT* for VARIANT elements).
HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indexes, const void* value) noexcept;
// The address of the element at `indexes`.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const std::int32_t* indexes, void** element) noexcept;

// Lock counting: while the count is above 0 the array can be neither
// destroyed nor redimensioned. Access locks and hands out the data.
HRESULT SafeArrayLock(SAFEARRAY* array) noexcept;
HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept;
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept;
HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept;

// A new array of the same shape whose elements are copies.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) noexcept;
// New count and lower bound of the last dimension: elements dropped are
// cleared, new ones are empty.
HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* lastBound) noexcept;
