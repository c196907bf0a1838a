/*
 * Clearing and copying pass the type tag through isHeldVarType first and then act on the union
 * member the tag selects, so a value with an unknown tag is refused before its payload is used.
 * VariantCopy empties its target with VariantClear, and VariantCopyInd turns a reference into a
 * borrowed view with referencedValue before it copies that view. Such a view owns nothing and must
 * not be cleared. VariantInit frees nothing, so it suits fresh storage or a value whose content
 * was already released.
 */
#include "automation/variant.h"

#include "automation/interfaces.h"
#include "automation/safearray.h"

namespace {

// VT_VARIANT is left out, so a plain value tagged 12 is refused; isArrayElementType adds it back
// for arrays and references.
bool isScalarType(VARTYPE vt) noexcept
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1: return true;
    default: return false;
    }
}

}  // namespace

bool isArrayElementType(VARTYPE vt) noexcept
{
    return vt == VT_VARIANT || (vt != VT_EMPTY && vt != VT_NULL && isScalarType(vt));
}

bool isHeldVarType(VARTYPE vt) noexcept
{
    // Splits the tag into kind and flags: 0x2008 gives VT_BSTR with VT_ARRAY and is held, while
    // 0x1008 leaves the flag 0x1000, matches no case and is refused.
    const VARTYPE base = vt & VT_TYPEMASK;
    switch (vt & ~VT_TYPEMASK) {
    case 0: return isScalarType(base);
    case VT_ARRAY:
    case VT_BYREF:
    case VT_BYREF | VT_ARRAY: return isArrayElementType(base);
    default: return false;
    }
}

void VariantInit(VARIANT* value) noexcept
{
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) noexcept
{
    if (value == nullptr) return E_INVALIDARG;
    if (!isHeldVarType(value->vt)) return DISP_E_BADVARTYPE;
    if ((value->vt & VT_ARRAY) != 0 && (value->vt & VT_BYREF) == 0) {
        const HRESULT destroyed = SafeArrayDestroy(value->parray);
        // The reset below must not run after a failure, because it would drop the pointer to an
        // array that still exists.
        if (FAILED(destroyed)) return destroyed;
    } else if (value->vt == VT_BSTR) {
        // The whole tag is compared, so VT_BYREF|VT_BSTR matches none of these branches and
        // reaches the reset with nothing freed.
        SysFreeString(value->bstrVal);
    } else if (value->vt == VT_DISPATCH) {
        if (value->pdispVal != nullptr) value->pdispVal->Release();
    } else if (value->vt == VT_UNKNOWN) {
        if (value->punkVal != nullptr) value->punkVal->Release();
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) noexcept
{
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    // Without this, clearing the target would free the payload that is about to be copied.
    if (dest == source) return S_OK;
    if (!isHeldVarType(source->vt)) return DISP_E_BADVARTYPE;
    const HRESULT cleared = VariantClear(dest);
    if (FAILED(cleared)) return cleared;
    // A bitwise copy still shares its pointers with the source; the branches below give it a
    // payload or reference of its own before it is stored.
    VARIANT copy = *source;
    if ((source->vt & VT_BYREF) != 0) {
        // a reference is copied as it is
    } else if ((source->vt & VT_ARRAY) != 0) {
        copy.parray = nullptr;
        if (source->parray != nullptr) {
            const HRESULT copied = SafeArrayCopy(source->parray, &copy.parray);
            if (FAILED(copied)) return copied;
        }
    } else if (source->vt == VT_BSTR) {
        if (source->bstrVal != nullptr) {
            // Copying by byte length keeps embedded zeros and odd lengths; a null text stays null.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                                 SysStringByteLen(source->bstrVal));
            if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
        }
    } else if (source->vt == VT_DISPATCH) {
        if (source->pdispVal != nullptr) source->pdispVal->AddRef();
    } else if (source->vt == VT_UNKNOWN) {
        if (source->punkVal != nullptr) source->punkVal->AddRef();
    }
    *dest = copy;
    return S_OK;
}

bool referencedValue(const VARIANT& value, VARIANT* view) noexcept
{
    if ((value.vt & VT_BYREF) == 0) {
        *view = value;
        return true;
    }
    if (value.byref == nullptr) return false;
    const VARTYPE vt = value.vt & ~VT_BYREF;
    // The target is handed over with its own tag, which may again carry VT_BYREF; VariantCopyInd
    // tests for that afterwards.
    if (vt == VT_VARIANT) {
        *view = *value.pvarVal;
        return true;
    }
    VariantInit(view);
    view->vt = vt;
    // Tested before the switch, since a combined tag such as 0x2003 equals none of the scalar
    // cases.
    if ((vt & VT_ARRAY) != 0) {
        view->parray = *value.pparray;
        return true;
    }
    switch (vt) {
    case VT_UI1: view->bVal = *value.pbVal; break;
    case VT_I2: view->iVal = *value.piVal; break;
    case VT_I4: view->lVal = *value.plVal; break;
    case VT_R4: view->fltVal = *value.pfltVal; break;
    case VT_R8: view->dblVal = *value.pdblVal; break;
    case VT_CY: view->cyVal = *value.pcyVal; break;
    case VT_DATE: view->date = *value.pdate; break;
    case VT_BSTR: view->bstrVal = *value.pbstrVal; break;
    case VT_DISPATCH: view->pdispVal = *value.ppdispVal; break;
    case VT_ERROR: view->scode = *value.pscode; break;
    case VT_BOOL: view->boolVal = *value.pboolVal; break;
    case VT_UNKNOWN: view->punkVal = *value.ppunkVal; break;
    default: break;
    }
    return true;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source) noexcept
{
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    if (!isHeldVarType(source->vt)) return DISP_E_BADVARTYPE;
    if ((source->vt & VT_BYREF) == 0) return VariantCopy(dest, source);
    VARIANT view;
    if (!referencedValue(*source, &view)) return E_INVALIDARG;
    if ((view.vt & VT_BYREF) != 0) return E_INVALIDARG;
    VARIANT copy;
    // The copy is built aside because `dest` may own the very value that `source` refers to. It
    // needs a valid tag first, as VariantCopy clears its target.
    VariantInit(&copy);
    const HRESULT copied = VariantCopy(&copy, &view);
    if (FAILED(copied)) return copied;
    // A reference owns nothing, so clearing `dest` leaves the value copied.
    const HRESULT cleared = VariantClear(dest);
    if (FAILED(cleared)) {
        VariantClear(&copy);
        return cleared;
    }
    *dest = copy;
    return S_OK;
}

const VARIANT* followVariantReferences(const VARIANT* value) noexcept
{
    // The limit is tested before each step, so 16 links are followed and a 17th gives null, which
    // also ends a cycle.
    for (int links = 0; value != nullptr && value->vt == (VT_BYREF | VT_VARIANT); ++links) {
        if (links == maxReferenceChain) return nullptr;
        value = value->pvarVal;
    }
    return value;
}

void setMissingArgument(VARIANT* value) noexcept
{
    VariantInit(value);
    value->vt = VT_ERROR;
    value->scode = DISP_E_PARAMNOTFOUND;
}

bool isMissingArgument(const VARIANT& value) noexcept
{
    return value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND;
}
