/*
 * Keeps single texts in the current user's registry under a path made from application and
 * section. Each function opens its own handle and closes it once the work is done, so no state is
 * shared between calls. Reading answers a failure with the fallback, while writing reports it as
 * false.
 */
#include "dataaccess/settings.h"

#include <vector>

#include "platform/registry.h"

namespace qyx::dataaccess {

namespace {

std::string keyPath(const std::string& application, const std::string& section)
{
    return "Software\\VB and VBA Program Settings\\" + application + "\\" + section;
}

}  // namespace

std::string getSetting(const std::string& application, const std::string& section, const std::string& key,
                       const std::string& fallback)
{
    using namespace platform;
    RegKey handle;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath(application, section), handle) != ERROR_SUCCESS) return fallback;
    std::uint32_t type = 0, size = 0;
    std::string out = fallback;
    // With a null buffer the query yields only type and size; the size then sets the buffer's
    // length, and a value that isn't text leaves the fallback.
    if (RegQueryValueEx(handle, key, &type, nullptr, &size) == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<char> data(size);
        if (RegQueryValueEx(handle, key, &type, data.data(), &size) == ERROR_SUCCESS) {
            out.assign(data.data(), size);
            while (!out.empty() && out.back() == '\0') out.pop_back();
        }
    }
    RegCloseKey(handle);
    return out;
}

bool saveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& value)
{
    using namespace platform;
    RegKey handle;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, keyPath(application, section), handle) != ERROR_SUCCESS) return false;
    // The size counts the closing NUL, so "abc" is written as 4 bytes and getSetting strips the
    // NUL again.
    const std::int32_t rc =
        RegSetValueEx(handle, key, REG_SZ, value.c_str(), static_cast<std::uint32_t>(value.size() + 1));
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

}  // namespace qyx::dataaccess
