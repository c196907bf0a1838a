// Finding the type library: its registration in HKEY_CLASSES_ROOT names the
// file that holds it (this library, whose TYPELIB resource 1 is its text, or
// a text file); else "qyx.tlb" beside this library.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "automation/guid.h"
#include "automation/server.h"
#include "automation/typelib_text.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "server/dual_object.h"
#include "server/typelib.h"

namespace qyx::server {

namespace {

namespace reg = qyx::platform;

// Gives nullopt when the file cannot be opened, but an empty string for an empty file. Binary mode
// keeps the bytes as stored for the comparison.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds the key from the compiled library's id and version; version 1.0 gives a key ending in
// \1.0\0\native, whose default value is the path.
std::optional<std::string> registeredPath()
{
    const TypeLibraryInfo& library = qyxTypeLibrary();
    const std::string key = "TypeLib\\" + guidToText(*library.libid) + '\\' + std::to_string(library.major) + '.' +
                            std::to_string(library.minor) + "\\0\\native";
    reg::RegKey handle;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, key, handle) != reg::ERROR_SUCCESS) return std::nullopt;
    char buffer[4096];
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    const std::int32_t rc = reg::RegQueryValueEx(handle, "", &type, buffer, &size);
    reg::RegCloseKey(handle);
    if (rc != reg::ERROR_SUCCESS || type != reg::REG_SZ || size == 0) return std::nullopt;
    // The size includes the terminating zero: a four-character path has size 5. Size 0 is refused
    // above because size - 1 would wrap around.
    return std::string(buffer, size - 1);
}

// A path equal to this module's own is answered from its resource, since the module itself is not
// a text file.
bool registeredLibraryMatches()
{
    const auto path = registeredPath();
    if (!path) return false;
    const TypeLibraryInfo& library = qyxTypeLibrary();
    if (*path == ownModulePath()) {
        const auto text = reg::findResource("TYPELIB", 1);
        return text && matchesCompiledTables(*text, library);
    }
    const auto text = readFile(*path);
    return text && matchesCompiledTables(*text, library);
}

bool fileBesideMatches()
{
    const std::string module = ownModulePath();
    const auto slash = module.rfind('/');
    if (slash == std::string::npos) return false;
    // Keeps the slash: /opt/lib/x.so leads to /opt/lib/qyx.tlb.
    const auto text = readFile(module.substr(0, slash + 1) + "qyx.tlb");
    return text && matchesCompiledTables(*text, qyxTypeLibrary());
}

}  // namespace

// Succeeds when a text found agrees with the compiled tables; the text itself is not kept. An
// exception becomes the same failure code as a missing library.
HRESULT loadTypeInfo() noexcept
{
    try {
        // The file beside the module is read only if the registration gives no match.
        if (registeredLibraryMatches() || fileBesideMatches()) return S_OK;
    } catch (...) {
    }
    return TYPE_E_CANTLOADLIBRARY;
}

}  // namespace qyx::server
