// Objects for the automation tests: a dispatch object that counts its
// references and answers a fixed value for its default member.
#pragma once

#include <string_view>

#include "automation/interfaces.h"

namespace qyx::test {

class CountingObject final : public IDispatch {
public:
    explicit CountingObject(VARIANT defaultValue = {}) : defaultValue_(defaultValue) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        ++added;
        return ++references;
    }
    ULONG Release() override
    {
        ++released;
        return --references;
    }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        ++invoked;
        if (member != DISPID_VALUE || (flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr || params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (defaultValue_.vt == VT_EMPTY) return DISP_E_MEMBERNOTFOUND;
        return VariantCopy(result, &defaultValue_);
    }

    // Starts at one, the creator's; the object lives on the test's stack.
    ULONG references = 1;
    int added = 0;
    int released = 0;
    int invoked = 0;

private:
    VARIANT defaultValue_;
};

inline VARIANT i4(std::int32_t value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// A VT_BSTR holding the text; the caller clears it.
inline VARIANT textVariant(std::string_view text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstrFromUtf8(text);
    return v;
}

// A VT_BYREF value of the type pointing at `target`.
inline VARIANT reference(VARTYPE vt, void* target)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BYREF | vt;
    v.byref = target;
    return v;
}

}  // namespace qyx::test
