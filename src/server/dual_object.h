// The base of the server's dual classes: identity, reference count and
// live-object count of the automation layer's dual objects, with IDispatch
// answered only once the type library has been found (see loadTypeInfo).
// Early-bound calls do not need the type library.
#pragma once

#include "automation/object.h"
#include "server/interfaces.h"

namespace qyx::server {

inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4Au);

// Finds the type library QYX: the registered one first, then "qyx.tlb" in
// the folder of the server library; either only when it equals the
// compiled-in tables. TYPE_E_CANTLOADLIBRARY when neither does.
HRESULT loadTypeInfo() noexcept;

template <class Derived, class Interface>
class VxDualObject : public DualObject<Derived, Interface> {
    using Base = DualObject<Derived, Interface>;

public:
    HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) override
    {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        const HRESULT hr = fillCache();
        return FAILED(hr) ? hr : Base::GetTypeInfo(index, locale, info);
    }
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, std::uint32_t count, LCID locale, DISPID* ids) override
    {
        const HRESULT hr = fillCache();
        return FAILED(hr) ? hr : Base::GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        const HRESULT hr = fillCache();
        return FAILED(hr) ? hr : Base::Invoke(member, iid, locale, flags, params, result, exception, argumentError);
    }

protected:
    VxDualObject() = default;

private:
    // Kept once found, for the life of the process.
    static HRESULT fillCache() noexcept
    {
        if (typeInfoFound_) return S_OK;
        const HRESULT hr = loadTypeInfo();
        if (SUCCEEDED(hr)) typeInfoFound_ = true;
        return hr;
    }
    static inline bool typeInfoFound_ = false;
};

}  // namespace qyx::server
