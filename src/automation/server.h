// Server modules: a shared library whose only exported symbols are
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer (qyx_server_module in cmake/QyxHelpers.cmake builds it
// with hidden visibility and a version script). The module describes its
// creatable classes and type library once; QYX_SERVER_MODULE defines the
// four entry points and the start-up and shut-down that run when the
// library is loaded and unloaded.
//
// Each module links its own copy of this layer, so its process-wide state
// (error record, locale, loaded libraries, fault guard) is its own: modules
// share nothing but interfaces.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "automation/object.h"
#include "automation/typeinfo.h"

namespace qyx::automation {

struct CreatableClass {
    const CLSID* clsid;
    std::string_view name;
    std::string_view progId;
    // A new class factory asked for the interface.
    HRESULT (*getClassObject)(REFIID iid, void** object);
    // Live objects or factory locks.
    bool (*inUse)();
};

template <class Class>
constexpr CreatableClass creatableClass(const CLSID& clsid, std::string_view name, std::string_view progId)
{
    return {&clsid, name, progId, &ClassFactory<Class>::get,
            [] { return Class::liveObjects() != 0 || ClassFactory<Class>::locks() != 0; }};
}

struct ServerModule {
    std::span<const CreatableClass> classes;
    // Registered from the module's TYPELIB resource 1, which must hold the
    // text of these tables; may be null.
    const TypeLibraryInfo* typeLibrary = nullptr;
    // Objects of the module that are not created by class identity.
    bool (*othersInUse)() = nullptr;
    void (*startUp)() = nullptr;
    void (*shutDown)() = nullptr;
    // Settings the module writes into the registry when it registers;
    // false when they cannot be written. May be null.
    bool (*registerSettings)() = nullptr;
};

HRESULT serverGetClassObject(const ServerModule& module, REFCLSID clsid, REFIID iid, void** object) noexcept;
// S_OK when no object lives and no factory is locked, else S_FALSE.
HRESULT serverCanUnloadNow(const ServerModule& module) noexcept;
// Registers the type library (SELFREG_E_TYPELIB when the resource is
// missing or differs from the tables; no class is registered then), then
// every class with this library's path; E_FAIL when the hive cannot be
// written.
HRESULT serverRegister(const ServerModule& module) noexcept;
// Removes each class's two subtrees; the type library's registration stays.
HRESULT serverUnregister(const ServerModule& module) noexcept;

// The absolute real path of the file this code was loaded from.
std::string ownModulePath();

// Registry entries in HKEY_CLASSES_ROOT; false when the hive cannot be
// written.
bool registerClass(const CLSID& clsid, std::string_view name, std::string_view progId, std::string_view path);
bool unregisterClass(const CLSID& clsid, std::string_view progId);
bool registerTypeLibrary(const TypeLibraryInfo& library, std::string_view path);

}  // namespace qyx::automation

#define QYX_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

// In one source file of a server module; `moduleFunction` answers the
// module's description (a const ServerModule&).
#define QYX_SERVER_MODULE(moduleFunction)                                                             \
    QYX_SERVER_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)            \
    {                                                                                                 \
        return ::qyx::automation::serverGetClassObject(moduleFunction(), clsid, iid, object);         \
    }                                                                                                 \
    QYX_SERVER_EXPORT HRESULT DllCanUnloadNow() { return ::qyx::automation::serverCanUnloadNow(moduleFunction()); } \
    QYX_SERVER_EXPORT HRESULT DllRegisterServer() { return ::qyx::automation::serverRegister(moduleFunction()); } \
    QYX_SERVER_EXPORT HRESULT DllUnregisterServer()                                                   \
    {                                                                                                 \
        return ::qyx::automation::serverUnregister(moduleFunction());                                 \
    }                                                                                                 \
    __attribute__((constructor)) static void qyxServerStartUp()                                       \
    {                                                                                                 \
        if (moduleFunction().startUp != nullptr) moduleFunction().startUp();                          \
    }                                                                                                 \
    __attribute__((destructor)) static void qyxServerShutDown()                                       \
    {                                                                                                 \
        if (moduleFunction().shutDown != nullptr) moduleFunction().shutDown();                        \
    }
