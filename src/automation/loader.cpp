/*
 * Finds the library of a class through the registry, loads it and gets the class object or a new
 * object from it. A ProgID is first turned into a CLSID; the CLSID's InprocServer32 key names the
 * library path, under which the loaded library is kept for later calls until CoFreeUnusedLibraries
 * drops it. callMember and callByName make late-bound calls on an object with the fault guard
 * suspended.
 */
#include "automation/loader.h"

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

#include "automation/fault_guard.h"
#include "platform/registry.h"

namespace reg = qyx::platform;

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT (*)();

// `canUnloadNow` is null when the library does not export it; both functions are valid only until
// `handle` is closed.
struct LoadedLibrary {
    void* handle;
    GetClassObjectFunction getClassObject;
    CanUnloadNowFunction canUnloadNow;
};

// By path; one thread.
std::map<std::string, LoadedLibrary>& loadedLibraries()
{
    static std::map<std::string, LoadedLibrary> libraries;
    return libraries;
}

// Asks twice: the first query gives type and size, the second fills a buffer of that size. A value
// of another type than REG_SZ is refused.
bool readDefaultText(std::string_view keyPath, std::string& text)
{
    reg::RegKey key;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, keyPath, key) != reg::ERROR_SUCCESS) return false;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    bool read = reg::RegQueryValueEx(key, "", &type, nullptr, &size) == reg::ERROR_SUCCESS && type == reg::REG_SZ;
    if (read) {
        std::string data(size, '\0');
        read = reg::RegQueryValueEx(key, "", &type, data.data(), &size) == reg::ERROR_SUCCESS;
        // NULs left at the end would become part of the text, and guidFromText demands exactly 38
        // characters.
        data.resize(size);
        while (!data.empty() && data.back() == '\0') data.pop_back();
        text = std::move(data);
    }
    reg::RegCloseKey(key);
    return read;
}

// Braced CLSID text is taken as it is; the registry is asked only for other text.
HRESULT classOf(std::string_view progIdOrClsid, CLSID* clsid)
{
    if (const auto id = guidFromText(progIdOrClsid)) {
        *clsid = *id;
        return S_OK;
    }
    return CLSIDFromProgID(progIdOrClsid, clsid);
}

}  // namespace

// A missing key and a text that is no CLSID both answer CO_E_CLASSSTRING, with `*clsid` untouched.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid)
{
    if (clsid == nullptr) return E_POINTER;
    std::string text;
    if (progId.empty() || !readDefaultText(std::string(progId) + "\\CLSID", text)) return CO_E_CLASSSTRING;
    const auto id = guidFromText(text);
    if (!id) return CO_E_CLASSSTRING;
    *clsid = *id;
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    std::string path;
    if (!readDefaultText("CLSID\\" + guidToText(clsid) + "\\InprocServer32", path) || path.empty())
        return REGDB_E_CLASSNOTREG;
    auto& libraries = loadedLibraries();
    auto found = libraries.find(path);
    if (found == libraries.end()) {
        // RTLD_NOW makes an unresolved symbol fail here instead of during a later call; RTLD_LOCAL
        // keeps one server's symbols from resolving another's.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return CO_E_DLLNOTFOUND;
        auto getClassObject = reinterpret_cast<GetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
        // Without the entry point nothing is cached, so a later call tries the library again.
        if (getClassObject == nullptr) {
            dlclose(handle);
            return CO_E_ERRORINDLL;
        }
        auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
        // Classes registered with the same path share this entry.
        found = libraries.emplace(path, LoadedLibrary{handle, getClassObject, canUnloadNow}).first;
    }
    return found->second.getClassObject(clsid, iid, object);
}

HRESULT CoGetClassObject(std::string_view progIdOrClsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    CLSID clsid{};
    const HRESULT hr = classOf(progIdOrClsid, &clsid);
    if (FAILED(hr)) return hr;
    return CoGetClassObject(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    void* factory = nullptr;
    const HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, &factory);
    if (FAILED(hr)) return hr;
    auto* classFactory = static_cast<IClassFactory*>(factory);
    const HRESULT created = classFactory->CreateInstance(outer, iid, object);
    // The factory was needed for this one call and is released whether or not creation succeeded.
    classFactory->Release();
    return created;
}

HRESULT CoCreateInstance(std::string_view progIdOrClsid, IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    CLSID clsid{};
    const HRESULT hr = classOf(progIdOrClsid, &clsid);
    if (FAILED(hr)) return hr;
    return CoCreateInstance(clsid, outer, iid, object);
}

void CoFreeUnusedLibraries()
{
    auto& libraries = loadedLibraries();
    for (auto it = libraries.begin(); it != libraries.end();) {
        // Only S_OK unloads; a library without DllCanUnloadNow stays loaded. A later request loads
        // a dropped library anew.
        if (it->second.canUnloadNow != nullptr && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            it = libraries.erase(it);
        } else {
            ++it;
        }
    }
}

namespace qyx::automation {

HRESULT callMember(IDispatch* object, DISPID member, std::uint16_t flags, std::span<const VARIANT> arguments,
                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError)
{
    if (object == nullptr) return E_POINTER;
    // Callers pass arguments in declared order, but rgvarg wants the last first: (a, b) becomes
    // {b, a}. For a put the value must therefore be last in `arguments`, which brings it to
    // rgvarg[0], the one that DISPID_PROPERTYPUT names.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<std::uint32_t>(reversed.size()),
                      put ? 1u : 0u};
    FaultGuardSuspension suspended;
    return object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception, argumentError);
}

HRESULT callByName(IDispatch* object, std::string_view name, std::uint16_t flags,
                   std::span<const VARIANT> arguments, VARIANT* result, EXCEPINFO* exception,
                   std::uint32_t* argumentError)
{
    if (object == nullptr) return E_POINTER;
    BSTR wide = bstrFromUtf8(name);
    if (wide == nullptr) return E_OUTOFMEMORY;
    DISPID member = DISPID_UNKNOWN;
    HRESULT hr;
    {
        // The block ends the suspension once the lookup returns; callMember starts its own.
        FaultGuardSuspension suspended;
        hr = object->GetIDsOfNames(IID_NULL, &wide, 1, LOCALE_USER_DEFAULT, &member);
    }
    SysFreeString(wide);
    // A failed lookup answers its own code and leaves `result` and `exception` untouched.
    if (FAILED(hr)) return hr;
    return callMember(object, member, flags, arguments, result, exception, argumentError);
}

}  // namespace qyx::automation
