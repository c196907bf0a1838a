#include "foundation/layer_setting.h"

#include <cstring>
#include <string_view>

#include "foundation/utf8_chars.h"
#include "platform/registry.h"

namespace reg = qyx::platform;

namespace {

// The chain of keys opened from HKEY_LOCAL_MACHINE down to the settings key;
// every key opened is closed again when the chain goes out of scope.
class KeyChain {
public:
    KeyChain() = default;
    KeyChain(const KeyChain&) = delete;
    KeyChain& operator=(const KeyChain&) = delete;
    ~KeyChain()
    {
        for (int i = count - 1; i >= 0; --i) {
            if (keys[i].isOpen()) reg::RegCloseKey(keys[i]);
        }
    }

    // Opens subKey below the key opened last (below the hive at first).
    std::int32_t open(std::string_view subKey)
    {
        const reg::RegKey parent = count == 0 ? reg::RegKey(reg::HKEY_LOCAL_MACHINE) : keys[count - 1];
        reg::RegKey& child = keys[count++];
        return reg::RegOpenKeyEx(parent, subKey, child);
    }
    const reg::RegKey& last() const { return keys[count - 1]; }

private:
    reg::RegKey keys[3];
    int count = 0;
};

void terminateText(char* buffer, std::uint32_t capacity, std::uint32_t length)
{
    if (buffer == nullptr || capacity == 0) return;
    const std::size_t textLength = ::strnlen(buffer, length);
    if (textLength < capacity) {
        buffer[textLength] = '\0';
        return;
    }
    // The text fills the buffer: its last whole character makes room.
    const std::string_view text(buffer, textLength);
    buffer[qyx::utf8::boundaryAtOrBefore(text, capacity - 1)] = '\0';
}

}  // namespace

std::int32_t readLayerSetting(const std::string& productKey, const std::string& valueName, void* buffer,
                              std::uint32_t& size)
{
    KeyChain keys;
    std::int32_t result = reg::ERROR_SUCCESS;
    if (productKey.empty()) {
        result = keys.open(layerEnvironmentKeyText);
    } else {
        result = keys.open(layerProductsKeyText);
        if (result == reg::ERROR_SUCCESS) result = keys.open(productKey);
        if (result == reg::ERROR_SUCCESS) result = keys.open(layerProductSubKeyText);
    }
    if (result != reg::ERROR_SUCCESS) return result;

    const std::uint32_t capacity = size;
    std::uint32_t type = 0;
    result = reg::RegQueryValueEx(keys.last(), valueName, &type, buffer, &size);
    if (result == reg::ERROR_SUCCESS && (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ)) {
        terminateText(static_cast<char*>(buffer), capacity, size);
    }
    return result;
}
