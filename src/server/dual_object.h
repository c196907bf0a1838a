// The base of the server's dual classes: identity and reference count of
// the automation layer's objects, the live-object count of the class, and
// IDispatch over the member list once the type library has been found (see
// loadTypeInfo). Early-bound calls do not need the type library.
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
class VxDualObject : public Object<Derived, Interface> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** info) override
    {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        const HRESULT hr = fillCache();
        if (FAILED(hr)) return hr;
        return interfaceTypeInfo(Interface::interfaceInfo(), info);
    }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) override
    {
        const HRESULT hr = fillCache();
        if (FAILED(hr)) return hr;
        return dispatchGetIDsOfNames(Interface::interfaceInfo(), names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        const HRESULT hr = fillCache();
        if (FAILED(hr)) return hr;
        return dispatchInvoke(Interface::interfaceInfo(), static_cast<Interface*>(static_cast<Derived*>(this)),
                              member, flags, params, result, exception, argumentError);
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
