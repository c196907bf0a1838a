// Finding and loading automation servers through the HKEY_CLASSES_ROOT hive,
// and late-bound calls by name or DISPID.
//
// A server library is loaded once per process with dlopen(RTLD_NOW |
// RTLD_LOCAL) and stays loaded until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow answers S_OK.
#pragma once

#include <span>
#include <string_view>

#include "automation/interfaces.h"

// The class identity registered for a ProgID; CO_E_CLASSSTRING when none is.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);

// The class object of a registered class: REGDB_E_CLASSNOTREG without an
// entry, CO_E_DLLNOTFOUND when its library cannot be loaded,
// CO_E_ERRORINDLL when it has no DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// A class named by a ProgID or by its braced class identity text.
HRESULT CoGetClassObject(std::string_view progIdOrClsid, REFIID iid, void** object);

// A new object of a registered class, through its class factory.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);
HRESULT CoCreateInstance(std::string_view progIdOrClsid, IUnknown* outer, REFIID iid, void** object);

// Unloads every loaded server library whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

namespace qyx::automation {

// Calls a member of `object` by DISPID with the arguments in natural order
// (reversed into rgvarg), under the user default locale, without named
// arguments except DISPID_PROPERTYPUT for a put. `result` and `exception`
// may be null. The fault guard is suspended for the call: it runs in the
// client's object.
HRESULT callMember(IDispatch* object, DISPID member, std::uint16_t flags, std::span<const VARIANT> arguments,
                   VARIANT* result, EXCEPINFO* exception = nullptr, std::uint32_t* argumentError = nullptr);
// As callMember, with the member's DISPID found by name (its failure
// answered as it is, DISP_E_UNKNOWNNAME for an unknown name).
HRESULT callByName(IDispatch* object, std::string_view name, std::uint16_t flags,
                   std::span<const VARIANT> arguments, VARIANT* result, EXCEPINFO* exception = nullptr,
                   std::uint32_t* argumentError = nullptr);

}  // namespace qyx::automation
