// The object interfaces of the automation layer, declared abstract: IUnknown
// (identity and reference count), IDispatch (late-bound calls by DISPID) and
// IEnumVARIANT (for-each over a collection). Implementations come with the
// objects that have them.
#pragma once

#include <cstdint>

#include "automation/guid.h"
#include "automation/locale.h"
#include "automation/variant.h"

// The ODBC headers' type of the same name, so that both can be included.
using ULONG = unsigned long;
using DISPID = std::int32_t;

// The default member.
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
// The member that hands out a collection's enumerator.
inline constexpr DISPID DISPID_NEWENUM = -4;

// Kinds of Invoke, combinable.
inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

// The arguments of Invoke, the last argument first.
struct DISPPARAMS {
    VARIANT* rgvarg;
    DISPID* rgdispidNamedArgs;
    std::uint32_t cArgs;
    std::uint32_t cNamedArgs;
};

// What a failing Invoke tells about the failure (DISP_E_EXCEPTION); the
// texts belong to the caller.
struct EXCEPINFO {
    std::uint16_t wCode;
    std::uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct ITypeInfo;

// Made once for this layer with newGuid; never taken from elsewhere.
// {3CDE60F0-00F7-4425-B1AE-543C987A32AC}
inline constexpr IID IID_IUnknown{0x3CDE60F0, 0x00F7, 0x4425, {0xB1, 0xAE, 0x54, 0x3C, 0x98, 0x7A, 0x32, 0xAC}};
// {67200B19-B5C5-468F-BFD0-EE76E559EF64}
inline constexpr IID IID_IDispatch{0x67200B19, 0xB5C5, 0x468F, {0xBF, 0xD0, 0xEE, 0x76, 0xE5, 0x59, 0xEF, 0x64}};
// {F6739FE4-4FD3-4843-AB7B-812C8DD86004}
inline constexpr IID IID_IEnumVARIANT{0xF6739FE4, 0x4FD3, 0x4843, {0xAB, 0x7B, 0x81, 0x2C, 0x8D, 0xD8, 0x60, 0x04}};

struct IUnknown {
    // S_OK with *object holding one added reference, or E_NOINTERFACE with
    // *object null.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, std::uint32_t count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID locale, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

struct IEnumVARIANT : IUnknown {
    static constexpr const IID& iid = IID_IEnumVARIANT;
    // Fills up to `count` VARIANTs (each first made empty) from the current
    // position. E_INVALIDARG without `fetched` when more than one is asked
    // for; S_OK when all came, else S_FALSE.
    virtual HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) = 0;
    // S_FALSE, at the end, when fewer than `count` remained.
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    // A new enumerator at the same position that moves on its own.
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};

// {38778CF5-D123-46D8-B49F-2457624EA41C}
inline constexpr IID IID_IClassFactory{0x38778CF5, 0xD123, 0x46D8, {0xB4, 0x9F, 0x24, 0x57, 0x62, 0x4E, 0xA4, 0x1C}};

// Makes the objects of one class.
struct IClassFactory : IUnknown {
    static constexpr const IID& iid = IID_IClassFactory;
    // A new object asked for `iid`; the caller holds its one reference.
    // CLASS_E_NOAGGREGATION with an outer object and another interface than
    // IUnknown (an outer object is not used otherwise).
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // A non-zero flag keeps the server loaded until as many calls with zero.
    virtual HRESULT LockServer(std::int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};
