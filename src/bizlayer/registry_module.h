// The layer's small set of registry routines (the application log's): open
// a key, read a DWORD, read a text, close the key, over the platform's
// registry store; and the one read of a stored value they and
// RegistrySettings share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace qyx::bizlayer {

using qyx::platform::RegKey;

// A value as stored: its type and its data bytes.
struct StoredValue {
    std::uint32_t type = 0;
    std::string data;
};

// The value of an open key; nothing when it is missing or cannot be read.
std::optional<StoredValue> queryStoredValue(const RegKey& key, std::string_view valueName);
// The text of REG_SZ or REG_EXPAND_SZ data, cut at the first zero
// character (no environment reference is expanded); nothing for another
// type.
std::optional<std::string> storedText(const StoredValue& value);

// Opens `path` below the root or open key `parent`.
bool regOpenKey(const RegKey& parent, std::string_view path, RegKey& key);
// The value when it exists as REG_DWORD of 4 bytes.
bool regQueryDword(const RegKey& key, std::string_view valueName, std::int32_t& value);
// The value when it exists as REG_SZ or REG_EXPAND_SZ, cut at the first
// zero character.
bool regQueryString(const RegKey& key, std::string_view valueName, std::string& text);
bool regCloseKey(RegKey& key);

}  // namespace qyx::bizlayer
