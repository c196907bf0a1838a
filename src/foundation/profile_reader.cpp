/*
 * Reads INI entries through the platform's profile calls and picks the file: a name given with the
 * call wins, then the one set for the process, then the default.
 */
#include "foundation/profile_reader.h"

#include "platform/profile.h"

namespace {

// Room for 255 characters and the terminator.
constexpr std::size_t profileTextRoom = 256;

// Empty means that no file is set. profileFile returns it by reference, so a later setProfileFile
// changes what a held reference reads.
std::string currentProfileFile;

const std::string& fileOrDefault(const std::string& fileName)
{
    return fileName.empty() ? profileFile() : fileName;
}

}  // namespace

void setProfileFile(const std::string& name) { currentProfileFile = name; }

const std::string& profileFile() { return currentProfileFile.empty() ? defaultProfileFile : currentProfileFile; }

std::string readProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                              const std::string& fileName)
{
    return qyx::platform::getPrivateProfileString(section, key, defaultValue, fileOrDefault(fileName),
                                                  profileTextRoom);
}

std::int32_t readProfileInt(const std::string& section, const std::string& key, std::int32_t defaultValue,
                            const std::string& fileName)
{
    return qyx::platform::getPrivateProfileInt(section, key, defaultValue, fileOrDefault(fileName));
}
