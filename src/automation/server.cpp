/*
 * Answers the four entry points of a server module from its ServerModule description. Class
 * requests and unload queries walk the class table and call the functions stored there.
 * Registration finds the library's own path, checks and registers the type library, then writes
 * the class entries; unregistration deletes the class entries again. The two registration entry
 * points turn exceptions into E_FAIL, as they must not throw.
 */
#include "automation/server.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "automation/typelib_text.h"
#include "platform/registry.h"
#include "platform/resources.h"

namespace qyx::automation {

namespace reg = qyx::platform;

namespace {

// Creates the key if needed and writes one string value; an empty value name addresses the key's
// default value.
bool setText(std::string_view keyPath, std::string_view valueName, std::string_view text)
{
    reg::RegKey key;
    if (reg::RegCreateKeyEx(reg::HKEY_CLASSES_ROOT, keyPath, key) != reg::ERROR_SUCCESS) return false;
    std::string data(text);
    // The stored size of a REG_SZ value includes its terminating null.
    data.push_back('\0');
    const bool written = reg::RegSetValueEx(key, valueName, reg::REG_SZ, data.data(),
                                            static_cast<std::uint32_t>(data.size())) == reg::ERROR_SUCCESS;
    reg::RegCloseKey(key);
    return written;
}

bool deleteTree(std::string_view keyPath)
{
    const std::int32_t rc = reg::RegDeleteTree(reg::HKEY_CLASSES_ROOT, keyPath);
    // A key that is already absent counts as deleted, so unregistering twice succeeds.
    return rc == reg::ERROR_SUCCESS || rc == reg::ERROR_FILE_NOT_FOUND;
}

}  // namespace

std::string ownModulePath()
{
    Dl_info info{};
    // The address of this very function leads to the library it is linked into, not to the host
    // program.
    if (dladdr(reinterpret_cast<void*>(&ownModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return {};
    return resolved;
}

bool registerClass(const CLSID& clsid, std::string_view name, std::string_view progId, std::string_view path)
{
    const std::string key = "CLSID\\" + guidToText(clsid);
    // Stops at the first failed write; entries written before it stay.
    return setText(key, "", name) && setText(key + "\\InprocServer32", "", path) &&
           setText(key + "\\ProgID", "", progId) && setText(progId, "", name) &&
           setText(std::string(progId) + "\\CLSID", "", guidToText(clsid));
}

bool unregisterClass(const CLSID& clsid, std::string_view progId)
{
    const bool classGone = deleteTree("CLSID\\" + guidToText(clsid));
    // The first result is kept in a variable so that the second tree is deleted even when the
    // first deletion failed.
    return deleteTree(progId) && classGone;
}

bool registerTypeLibrary(const TypeLibraryInfo& library, std::string_view path)
{
    // Version 1 and 0 give a key ending in \1.0.
    const std::string key = "TypeLib\\" + guidToText(*library.libid) + '\\' + std::to_string(library.major) + '.' +
                            std::to_string(library.minor);
    return setText(key, "", library.name) && setText(key + "\\0\\native", "", path) &&
           setText(key + "\\FLAGS", "", "0");
}

HRESULT serverGetClassObject(const ServerModule& module, REFCLSID clsid, REFIID iid, void** object) noexcept
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (const CreatableClass& c : module.classes) {
        if (*c.clsid != clsid) continue;
        // Checked before a factory is made. A known class with another interface answers
        // E_NOINTERFACE, an unknown class CLASS_E_CLASSNOTAVAILABLE.
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        return c.getClassObject(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT serverCanUnloadNow(const ServerModule& module) noexcept
{
    // S_FALSE is a success code, so callers must compare with S_OK rather than use SUCCEEDED.
    for (const CreatableClass& c : module.classes)
        if (c.inUse()) return S_FALSE;
    if (module.othersInUse != nullptr && module.othersInUse()) return S_FALSE;
    return S_OK;
}

HRESULT serverRegister(const ServerModule& module) noexcept
{
    try {
        const std::string path = ownModulePath();
        if (path.empty()) return E_FAIL;
        if (module.typeLibrary != nullptr) {
            const auto text = qyx::platform::findResource("TYPELIB", 1);
            // Compared before the first registry write, so a mismatch leaves the registry
            // untouched.
            if (!text || !matchesCompiledTables(*text, *module.typeLibrary)) return SELFREG_E_TYPELIB;
            if (!registerTypeLibrary(*module.typeLibrary, path)) return SELFREG_E_TYPELIB;
        }
        // One failed class does not stop the others or the settings; it only turns the final
        // answer into E_FAIL, and nothing is rolled back.
        bool all = true;
        for (const CreatableClass& c : module.classes)
            if (!registerClass(*c.clsid, c.name, c.progId, path)) all = false;
        if (module.registerSettings != nullptr && !module.registerSettings()) all = false;
        return all ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT serverUnregister(const ServerModule& module) noexcept
{
    try {
        // Goes through the whole table despite failures, to remove as much as possible.
        bool all = true;
        for (const CreatableClass& c : module.classes)
            if (!unregisterClass(*c.clsid, c.progId)) all = false;
        return all ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace qyx::automation
