/*
 * Builds one- and two-dimensional arrays as a heap descriptor plus one separately allocated
 * element block, and copies, resizes and frees them. Creation and resizing pass the bounds check
 * in countOf before they touch memory; element access goes through positionOf, which turns indexes
 * into a storage position. The two helpers copyElement and clearElements carry the ownership rules
 * for texts, VARIANTs and object references. A block is absent exactly when the element count is
 * zero, and the lock count in the descriptor holds off destroying and resizing, but not reading or
 * writing elements.
 */
#include "automation/safearray.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "automation/interfaces.h"

namespace {

// Bytes per element, or 0 for a type not listed. countOf divides by this size, so a type admitted
// by isArrayElementType needs a case here too.
std::uint32_t elementSize(VARTYPE vt) noexcept
{
    switch (vt) {
    case VT_UI1: return 1;
    case VT_I2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_R8:
    case VT_CY:
    case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_DISPATCH: return sizeof(IDispatch*);
    case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
    }
}

// The element count of the bounds, or nothing when the count, the byte size
// or a last index leaves its range.
bool countOf(const SAFEARRAYBOUND* bounds, std::uint32_t dims, std::uint32_t size, std::size_t& count) noexcept
{
    // The product cannot wrap in 64 bits: before each step it is below 2^31, and a count is below
    // 2^32. A zero count makes the total 0, which is accepted as an empty array.
    std::uint64_t total = 1;
    for (std::uint32_t d = 0; d < dims; ++d) {
        // Computed in 64 bits because the sum can leave the 32-bit range. With lower bound
        // 2147483647, one element ends at 2147483647 and passes; two end at 2147483648 and are
        // refused.
        const std::int64_t last = std::int64_t{bounds[d].lLbound} + bounds[d].cElements - 1;
        if (last > std::numeric_limits<std::int32_t>::max()) return false;
        total *= bounds[d].cElements;
        if (total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    }
    if (total > std::numeric_limits<std::size_t>::max() / size) return false;
    count = static_cast<std::size_t>(total);
    return true;
}

// Multiplies without checks, relying on countOf having accepted these bounds before they were
// stored.
std::size_t totalCount(const SAFEARRAY* array) noexcept
{
    std::size_t count = 1;
    for (std::uint16_t d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
    return count;
}

void* elementAt(const SAFEARRAY* array, std::size_t position) noexcept
{
    return static_cast<char*>(array->pvData) + position * array->cbElements;
}

// Releases what the elements in [from, to) own, then zeroes them, so that they read as empty and
// clearing them again releases nothing.
void clearElements(SAFEARRAY* array, std::size_t from, std::size_t to) noexcept
{
    // An empty range must leave here, since the array may have no block to compute an address in.
    if (from >= to) return;
    for (std::size_t i = from; i < to; ++i) {
        void* element = elementAt(array, i);
        switch (array->vt) {
        case VT_BSTR: SysFreeString(*static_cast<BSTR*>(element)); break;
        case VT_VARIANT: VariantClear(static_cast<VARIANT*>(element)); break;
        case VT_DISPATCH:
            if (auto* object = *static_cast<IDispatch**>(element)) object->Release();
            break;
        case VT_UNKNOWN:
            if (auto* object = *static_cast<IUnknown**>(element)) object->Release();
            break;
        default: break;
        }
    }
    std::memset(elementAt(array, from), 0, (to - from) * array->cbElements);
}

// Copies one element into zeroed storage.
HRESULT copyElement(VARTYPE vt, void* to, const void* from, std::uint32_t size) noexcept
{
    switch (vt) {
    case VT_BSTR: {
        const BSTR text = *static_cast<const BSTR*>(from);
        BSTR copy = nullptr;
        if (text != nullptr) {
            // Copied by byte length, so embedded null characters and an odd trailing byte survive.
            // A null text stays null instead of becoming an empty one.
            copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
            if (copy == nullptr) return E_OUTOFMEMORY;
        }
        *static_cast<BSTR*>(to) = copy;
        return S_OK;
    }
    // VariantCopy clears its destination first, so the destination must be a valid VARIANT.
    // SafeArrayGetElement passes the caller's storage, whose former content is overwritten here
    // without being released.
    case VT_VARIANT: VariantInit(static_cast<VARIANT*>(to)); return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown* object = vt == VT_DISPATCH ? *static_cast<IDispatch* const*>(from) : *static_cast<IUnknown* const*>(from);
        // The copied pointer is a second owner and needs its own reference, which clearElements or
        // the caller later releases.
        if (object != nullptr) object->AddRef();
        std::memcpy(to, from, size);
        return S_OK;
    }
    default: std::memcpy(to, from, size); return S_OK;
    }
}

// The storage position of the indexes, first dimension fastest.
HRESULT positionOf(const SAFEARRAY* array, const std::int32_t* indexes, std::size_t& position) noexcept
{
    // Callers leave the null check of the array to this function and dereference it only after
    // success.
    if (array == nullptr || indexes == nullptr) return E_INVALIDARG;
    position = 0;
    std::size_t stride = 1;
    for (std::uint16_t d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = array->rgsabound[d];
        const std::int64_t offset = std::int64_t{indexes[d]} - bound.lLbound;
        // A dimension with no elements refuses every index, so an array without a block never gets
        // as far as an element address.
        if (offset < 0 || offset >= std::int64_t{bound.cElements}) return DISP_E_BADINDEX;
        // With 3 elements from 1 and 4 elements from 0, indexes {2, 3} give offsets 1 and 3. The
        // strides are 1 and 3, so the position is 1 + 3 * 3 = 10.
        position += static_cast<std::size_t>(offset) * stride;
        stride *= bound.cElements;
    }
    return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, std::uint32_t dims, const SAFEARRAYBOUND* bounds)
{
    if (!isArrayElementType(vt) || dims < 1 || dims > 2 || bounds == nullptr) return nullptr;
    const std::uint32_t size = elementSize(vt);
    std::size_t count = 0;
    if (!countOf(bounds, dims, size, count)) return nullptr;
    // The braces zero the descriptor: the array starts unlocked, without a block, and with a
    // defined second bound, which SafeArrayRedim reads even for one dimension.
    auto* array = new (std::nothrow) SAFEARRAY{};
    if (array == nullptr) return nullptr;
    array->cDims = static_cast<std::uint16_t>(dims);
    array->vt = vt;
    array->cbElements = size;
    for (std::uint32_t d = 0; d < dims; ++d) array->rgsabound[d] = bounds[d];
    if (count > 0) {
        // Zero bytes are the empty value of the element types: a null text or object, a VT_EMPTY
        // VARIANT, a numeric 0. Zero elements skip the call, as calloc may answer null for them
        // and look like a failure.
        array->pvData = std::calloc(count, size);
        if (array->pvData == nullptr) {
            delete array;
            return nullptr;
        }
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lowerBound, std::uint32_t count)
{
    const SAFEARRAYBOUND bound{count, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) noexcept
{
    if (array == nullptr) return S_OK;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    // Elements go before the block, because the texts and references are reachable only through
    // it.
    if (array->pvData != nullptr) clearElements(array, 0, totalCount(array));
    std::free(array->pvData);
    delete array;
    return S_OK;
}

std::uint32_t SafeArrayGetDim(const SAFEARRAY* array) noexcept { return array == nullptr ? 0 : array->cDims; }

std::uint32_t SafeArrayGetElemsize(const SAFEARRAY* array) noexcept { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) noexcept
{
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *bound = array->rgsabound[dim - 1].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, std::uint32_t dim, std::int32_t* bound) noexcept
{
    if (array == nullptr || bound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    // The upper bound is derived, not stored: 4 elements from 5 end at 8, and an empty dimension
    // from 0 answers -1.
    const SAFEARRAYBOUND& b = array->rgsabound[dim - 1];
    *bound = static_cast<std::int32_t>(std::int64_t{b.lLbound} + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt) noexcept
{
    if (array == nullptr || vt == nullptr) return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const std::int32_t* indexes, void** element) noexcept
{
    if (element == nullptr) return E_INVALIDARG;
    std::size_t position = 0;
    const HRESULT found = positionOf(array, indexes, position);
    if (FAILED(found)) return found;
    *element = elementAt(array, position);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const std::int32_t* indexes, void* value) noexcept
{
    // The result belongs to the caller, who must free the text, clear the VARIANT or release the
    // object.
    if (value == nullptr) return E_INVALIDARG;
    void* element = nullptr;
    const HRESULT found = SafeArrayPtrOfIndex(array, indexes, &element);
    if (FAILED(found)) return found;
    return copyElement(array->vt, value, element, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const std::int32_t* indexes, const void* value) noexcept
{
    std::size_t position = 0;
    const HRESULT found = positionOf(array, indexes, position);
    if (FAILED(found)) return found;
    // Texts and objects come as themselves, the other types by address.
    void* const given = const_cast<void*>(value);
    BSTR text = nullptr;
    IDispatch* dispatch = nullptr;
    IUnknown* unknown = nullptr;
    const void* from = value;
    // copyElement expects the address of an element. A text or object arrives as the pointer
    // itself, so it is put in a local whose address is passed on. Null is a valid text or object,
    // but not a valid address of any other value.
    switch (array->vt) {
    case VT_BSTR: from = &(text = static_cast<BSTR>(given)); break;
    case VT_DISPATCH: from = &(dispatch = static_cast<IDispatch*>(given)); break;
    case VT_UNKNOWN: from = &(unknown = static_cast<IUnknown*>(given)); break;
    default:
        if (value == nullptr) return E_INVALIDARG;
    }
    // The new value is copied before the old one is cleared. A failed copy thus leaves the element
    // as it was, and a value that is the element itself is still intact when it is read.
    alignas(VARIANT) unsigned char copy[sizeof(VARIANT)] = {};
    const HRESULT copied = copyElement(array->vt, copy, from, array->cbElements);
    if (FAILED(copied)) return copied;
    clearElements(array, position, position + 1);
    // Moves the copy bytewise: ownership passes to the array, so the local buffer must not be
    // cleared.
    std::memcpy(elementAt(array, position), copy, array->cbElements);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) noexcept
{
    if (array == nullptr) return E_INVALIDARG;
    // Wrapping to 0 would make a locked array look unlocked.
    if (array->cLocks == std::numeric_limits<std::uint32_t>::max()) return E_UNEXPECTED;
    ++array->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) noexcept
{
    if (array == nullptr) return E_INVALIDARG;
    if (array->cLocks == 0) return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) noexcept
{
    if (data == nullptr) return E_INVALIDARG;
    // The lock also rejects a null array. Each success needs a matching SafeArrayUnaccessData,
    // even for an empty array, whose data pointer is null.
    const HRESULT locked = SafeArrayLock(array);
    if (FAILED(locked)) return locked;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) noexcept { return SafeArrayUnlock(array); }

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) noexcept
{
    if (array == nullptr || copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    SAFEARRAY* made = SafeArrayCreate(array->vt, array->cDims, array->rgsabound);
    if (made == nullptr) return E_OUTOFMEMORY;
    const std::size_t count = totalCount(array);
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT copied = copyElement(array->vt, elementAt(made, i), elementAt(array, i), array->cbElements);
        if (FAILED(copied)) {
            // The new array is unlocked, so this destroys it. Elements not yet reached are still
            // zero and release nothing.
            SafeArrayDestroy(made);
            return copied;
        }
    }
    *copy = made;
    return S_OK;
}

HRESULT SafeArrayRedim(SAFEARRAY* array, const SAFEARRAYBOUND* lastBound) noexcept
{
    if (array == nullptr || lastBound == nullptr) return E_INVALIDARG;
    if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
    SAFEARRAYBOUND bounds[2] = {array->rgsabound[0], array->rgsabound[1]};
    // Only the last dimension changes. It varies slowest, so surviving elements keep their
    // positions: going from 3 x 4 to 3 x 2 keeps positions 0 to 5 and drops 6 to 11.
    bounds[array->cDims - 1] = *lastBound;
    std::size_t newCount = 0;
    if (!countOf(bounds, array->cDims, array->cbElements, newCount)) return E_OUTOFMEMORY;
    const std::size_t oldCount = totalCount(array);
    const std::size_t size = array->cbElements;
    if (newCount > oldCount) {
        // Acts as malloc when the array had no block. On failure the old block and the bounds are
        // untouched.
        void* data = std::realloc(array->pvData, newCount * size);
        if (data == nullptr) return E_OUTOFMEMORY;
        std::memset(static_cast<char*>(data) + oldCount * size, 0, (newCount - oldCount) * size);
        array->pvData = data;
    } else if (newCount < oldCount) {
        // Must come before the block shrinks, while the dropped elements can still be reached and
        // released.
        clearElements(array, newCount, oldCount);
        // Freed explicitly because realloc to size 0 does not behave alike everywhere.
        if (newCount == 0) {
            std::free(array->pvData);
            array->pvData = nullptr;
        } else if (void* data = std::realloc(array->pvData, newCount * size)) {
            array->pvData = data;  // a failed shrink keeps the larger block
        }
    }
    // Stored last, since the old count is taken from the old bounds and the failure returns above
    // must leave the shape unchanged. With equal counts this is the whole change, such as a new
    // lower bound.
    array->rgsabound[array->cDims - 1] = *lastBound;
    return S_OK;
}
