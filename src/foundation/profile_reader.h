// Readers of profile (INI) entries for the foundation, over one file that
// can be set for the process.
#pragma once

#include <cstdint>
#include <string>

// The file the readers use when they are given no file name, until
// setProfileFile names another.
inline const std::string defaultProfileFile = "vx_base.ini";

// Sets the file the readers use when they are given no file name; an empty
// name returns to defaultProfileFile.
void setProfileFile(const std::string& name);
// The file set by setProfileFile, else defaultProfileFile. A relative name is
// taken inside the Windows directory (platform/profile.h).
const std::string& profileFile();

// The text of the entry, at most 255 characters, or the default when the
// file, the section or the key is missing. An empty file name reads
// profileFile().
std::string readProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                              const std::string& fileName = {});
// The integer of the entry, or the default.
std::int32_t readProfileInt(const std::string& section, const std::string& key, std::int32_t defaultValue,
                            const std::string& fileName = {});
