// INI profiles: the private-profile read and write calls on plain text files.
//
// A file holds sections ("[name]") of entries ("key=value"). Section and key
// names compare without regard to case (ASCII); names and values are trimmed
// of blanks and tabs, and a value enclosed in matching single or double
// quotes loses the quotes when read. Lines starting with ";" or "#", blank
// lines and any other line are kept as they are by every write.
//
// A file name without a directory part, or any relative name, resolves in the
// Windows directory: QYX_WINDOWS_DIR, else $XDG_CONFIG_HOME/qyx, else
// $HOME/.config/qyx. That is where "win.ini" and "vx_base.ini" live.
//
// Writes replace the whole file atomically (temporary file in the same
// directory, then rename) while holding an advisory lock on the file, so
// readers see the old or the new file and concurrent writers do not lose
// each other's changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qyx::platform {

// The Windows directory (see above); never ends with "/".
std::string windowsDirectory();

// The path a profile file name refers to: absolute names stay, relative
// names are taken inside the Windows directory.
std::string profilePath(const std::string& fileName);

// No limit on the length of a text read with the std::string forms.
inline constexpr std::size_t kProfileNoLimit = static_cast<std::size_t>(-1);

// --- Buffer forms, with the Win32 results ---------------------------------
//
// getPrivateProfileString (section, key, default, buffer, size, file):
// - section and key given: the entry's value, or the default (null counts as
//   empty; trailing blanks of the default are dropped) when the file, the
//   section or the key is missing. A value too long for the buffer is cut and
//   terminated; the result is then size - 1.
// - section null: the names of all sections; key null: the names of the keys
//   of that section. Lists are NUL-separated and end with a second NUL; the
//   result counts the NULs between names and after the last one, not the
//   final one. A list too long for the buffer has its last name cut and ends
//   with two NULs; the result is then size - 2. A missing section or one
//   without keys gives the default instead, counted like a single value (but
//   followed by a second NUL when there is room), or the empty list when the
//   default is empty.
// The result is the number of bytes placed in the buffer before the final
// terminator. A cut never splits a UTF-8 character: the character is dropped
// whole, so the count can then be one to three bytes below the figures above.
// A size of 0 writes nothing and gives 0.
std::uint32_t getPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                      char* buffer, std::uint32_t size, const char* fileName);

// writePrivateProfileString (section, key, value, file):
// - all three given: creates the file, the section and the key as needed, or
//   replaces the key's value; true on success.
// - value null: deletes the key (true also when it was not there).
// - key null: deletes the section with all its lines (true also when it was
//   not there).
// - section, key and value null: nothing is cached, so nothing to flush; true.
// False (errno set) when the file cannot be read or replaced, when the file
// name, section or key is empty, when the section is null while key or value
// is not, and for texts that could not be read back or would change the
// file's structure: a line break in any of the three, "]" in a section name,
// "=" in a key, a key starting with ";", "#" or "[".
// A relative name whose directory is missing has the directory created; an
// absolute one does not.
bool writePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// --- std::string forms ------------------------------------------------------

// The value of one entry, or the default when it is missing. bufferSize has
// the meaning of the buffer form's size but counts characters: at most
// bufferSize - 1 characters are returned.
std::string getPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& fileName,
                                    std::size_t bufferSize = kProfileNoLimit);

// Names of all sections, in file order.
std::vector<std::string> getPrivateProfileSectionNames(const std::string& fileName);

// Names of the keys of a section, in file order (empty when it is missing).
std::vector<std::string> getPrivateProfileKeyNames(const std::string& section, const std::string& fileName);

// The entry's value as an integer: optional sign and the leading decimal
// digits ("12abc" gives 12, "-7" gives -7, "abc" gives 0); the default when
// the file, section or key is missing or the value is empty. Values beyond
// the 32-bit range give the nearest bound.
int getPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& fileName);

// Writes or replaces one entry (see the buffer form).
bool writePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName);

// --- The same on "win.ini" in the Windows directory ------------------------

std::uint32_t getProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                               std::uint32_t size);
std::string getProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                             std::size_t bufferSize = kProfileNoLimit);
int getProfileInt(const std::string& section, const std::string& key, int defaultValue);
bool writeProfileString(const char* section, const char* key, const char* value);
bool writeProfileString(const std::string& section, const std::string& key, const std::string& value);

}  // namespace qyx::platform
