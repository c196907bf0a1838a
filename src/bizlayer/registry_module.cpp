/*
 * Wraps the platform's registry calls in small functions that report success as a bool or an
 * optional, dropping the error code. The typed queries share one raw read and then check the
 * stored type, so a missing value and one of the wrong type look alike to the caller. On failure
 * they leave the output argument unchanged.
 */
#include "bizlayer/registry_module.h"

#include <cstring>

namespace qyx::bizlayer {

namespace reg = qyx::platform;

std::optional<StoredValue> queryStoredValue(const RegKey& key, std::string_view valueName)
{
    StoredValue value;
    std::uint32_t size = 0;
    // The first call, without a buffer, only asks for the size. Should the value grow before the
    // second call, that one fails and the result is empty.
    if (reg::RegQueryValueEx(key, valueName, &value.type, nullptr, &size) != reg::ERROR_SUCCESS) return std::nullopt;
    value.data.assign(size, '\0');
    if (reg::RegQueryValueEx(key, valueName, &value.type, value.data.data(), &size) != reg::ERROR_SUCCESS)
        return std::nullopt;
    // The second call sets `size` to the bytes it delivered, which may be fewer than were asked
    // for.
    value.data.resize(size);
    return value;
}

std::optional<std::string> storedText(const StoredValue& value)
{
    if (value.type != reg::REG_SZ && value.type != reg::REG_EXPAND_SZ) return std::nullopt;
    // Registry text usually carries its terminator in the data: the five bytes of "test" and a NUL
    // give "test". Without a NUL, `find` returns npos and the whole data is kept. Variables in a
    // REG_EXPAND_SZ text are not expanded.
    return value.data.substr(0, value.data.find('\0'));
}

bool regOpenKey(const RegKey& parent, std::string_view path, RegKey& key)
{
    return reg::RegOpenKeyEx(parent, path, key) == reg::ERROR_SUCCESS;
}

bool regQueryDword(const RegKey& key, std::string_view valueName, std::int32_t& value)
{
    const std::optional<StoredValue> stored = queryStoredValue(key, valueName);
    // The size test guards the four-byte copy below, since the stored type alone does not ensure
    // the length. The bits are taken as signed, so 0xFFFFFFFF reads as -1.
    if (!stored || stored->type != reg::REG_DWORD || stored->data.size() != 4) return false;
    std::memcpy(&value, stored->data.data(), 4);
    return true;
}

bool regQueryString(const RegKey& key, std::string_view valueName, std::string& text)
{
    const std::optional<StoredValue> stored = queryStoredValue(key, valueName);
    const std::optional<std::string> read = stored ? storedText(*stored) : std::nullopt;
    if (!read) return false;
    text = *read;
    return true;
}

bool regCloseKey(RegKey& key) { return reg::RegCloseKey(key) == reg::ERROR_SUCCESS; }

}  // namespace qyx::bizlayer
