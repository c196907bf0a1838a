// Per-user settings of the tools by application, section and key, kept
// below HKEY_CURRENT_USER "Software\VB and VBA Program Settings".
#pragma once

#include <string>

namespace qyx::dataaccess {

// The stored text, or `fallback` when the key holds none.
std::string getSetting(const std::string& application, const std::string& section, const std::string& key,
                       const std::string& fallback);
// Stores the text; false when the store refused it.
bool saveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& value);

}  // namespace qyx::dataaccess
