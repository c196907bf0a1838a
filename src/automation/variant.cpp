#include "automation/variant.h"

namespace {

bool isHeldType(VARTYPE vt) noexcept
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_BSTR: return true;
    default: return false;
    }
}

}  // namespace

void VariantInit(VARIANT* value) noexcept
{
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->lVal = 0;
}

HRESULT VariantClear(VARIANT* value) noexcept
{
    if (value == nullptr) return E_INVALIDARG;
    if (!isHeldType(value->vt)) return DISP_E_BADVARTYPE;
    if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) noexcept
{
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    if (dest == source) return S_OK;
    if (!isHeldType(source->vt)) return DISP_E_BADVARTYPE;
    const HRESULT cleared = VariantClear(dest);
    if (FAILED(cleared)) return cleared;
    if (source->vt == VT_BSTR) {
        BSTR copy = nullptr;
        if (source->bstrVal != nullptr) {
            copy = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (copy == nullptr) return E_OUTOFMEMORY;
        }
        *dest = *source;
        dest->bstrVal = copy;
        return S_OK;
    }
    *dest = *source;
    return S_OK;
}
