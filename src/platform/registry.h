// The registry store: keys and typed values kept in text files in the .reg
// export style, one file per hive, in the folder named by QYX_REGISTRY_DIR
// (default $XDG_CONFIG_HOME/qyx/registry). The calls follow the Win32
// registry calls and answer their result codes.
//
// Key and value names compare without regard to case and keep the spelling
// they were created with. Narrow text is UTF-8; text data (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) is stored exactly as given, terminating zero
// bytes included, and must be valid UTF-8.
//
// Every read looks at the hive file again and re-parses it when another
// process changed it. Every write takes an exclusive lock on a lock file
// beside the hive, re-reads the file under the lock, applies the change and
// renames a new file over the old one. A hive file that cannot be parsed is
// refused and never rewritten: reads and writes of that hive answer
// ERROR_BADDB, and RegGetLastFault names the file and its first bad line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qyx::platform {

// Result codes.
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;    // key or value missing
inline constexpr std::int32_t ERROR_ACCESS_DENIED = 5;     // RegDeleteKey of a key with subkeys
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;    // closed or never opened key
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::int32_t ERROR_MORE_DATA = 234;       // buffer too small
inline constexpr std::int32_t ERROR_NO_MORE_ITEMS = 259;   // enumeration index past the end
inline constexpr std::int32_t ERROR_BADDB = 1009;          // hive file malformed, refused
inline constexpr std::int32_t ERROR_CANTREAD = 1012;       // hive file could not be read
inline constexpr std::int32_t ERROR_CANTWRITE = 1013;      // hive file could not be written
inline constexpr std::int32_t ERROR_KEY_DELETED = 1018;    // the open key was deleted meanwhile

// Keys nest at most this many levels below their hive. A path that would
// reach deeper is refused with ERROR_INVALID_PARAMETER, and a hive file that
// holds a deeper key is refused (ERROR_BADDB).
inline constexpr std::size_t kRegistryMaxDepth = 512;

// Value types.
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

enum class Hive { ClassesRoot, CurrentUser, LocalMachine, Users };

inline constexpr Hive HKEY_CLASSES_ROOT = Hive::ClassesRoot;
inline constexpr Hive HKEY_CURRENT_USER = Hive::CurrentUser;
inline constexpr Hive HKEY_LOCAL_MACHINE = Hive::LocalMachine;
inline constexpr Hive HKEY_USERS = Hive::Users;

// "HKEY_LOCAL_MACHINE" and so on.
const char* hiveName(Hive hive) noexcept;

// The file that holds a hive, for the current QYX_REGISTRY_DIR.
std::string registryHiveFile(Hive hive);

// A key handle: a hive and a key path below it. A predefined root key
// (converted from a Hive) is always open; other handles are open from a
// successful RegOpenKeyEx or RegCreateKeyEx until RegCloseKey. A handle holds
// no file or lock; when its key is deleted, calls on it answer
// ERROR_KEY_DELETED.
class RegKey {
public:
    RegKey() = default;
    // Implicit, so that a Hive stands where a key handle is expected.
    RegKey(Hive root) noexcept : hive_(root), open_(true), predefined_(true) {}

    bool isOpen() const noexcept { return open_; }
    Hive hive() const noexcept { return hive_; }
    // Path below the hive with the stored spelling ("" for the root).
    const std::string& path() const noexcept { return path_; }

private:
    friend struct RegistryAccess;
    Hive hive_ = Hive::LocalMachine;
    std::string path_;
    bool open_ = false;
    bool predefined_ = false;
};

// Opens an existing key below `parent`; `subKey` is a backslash-separated
// path ("" opens `parent` again). ERROR_FILE_NOT_FOUND when it is missing.
std::int32_t RegOpenKeyEx(const RegKey& parent, std::string_view subKey, RegKey& result);

// Opens the key, creating it and every missing parent.
std::int32_t RegCreateKeyEx(const RegKey& parent, std::string_view subKey, RegKey& result);

// Reads a value ("" names the default value). `type` may be null. With `data`
// null only the size is answered. When *dataSize is smaller than the data:
// ERROR_MORE_DATA, *dataSize set to the size needed, the buffer untouched.
// Otherwise the data is copied and *dataSize set to its length.
std::int32_t RegQueryValueEx(const RegKey& key, std::string_view valueName, std::uint32_t* type,
                             void* data, std::uint32_t* dataSize);

// Writes a value, replacing one of the same name (whose spelling stays).
// Text types take their terminating zero bytes in `data` as the caller gives
// them.
std::int32_t RegSetValueEx(const RegKey& key, std::string_view valueName, std::uint32_t type,
                           const void* data, std::uint32_t dataSize);

std::int32_t RegDeleteValue(const RegKey& key, std::string_view valueName);

// Deletes the key `subKey` below `parent`; a key that still has subkeys is
// not deleted (ERROR_ACCESS_DENIED).
std::int32_t RegDeleteKey(const RegKey& parent, std::string_view subKey);

// Deletes `subKey` with its whole subtree; with "" the values and subkeys of
// `parent` itself are deleted.
std::int32_t RegDeleteTree(const RegKey& parent, std::string_view subKey);

// The name of the subkey at `index` (subkeys in order of their names without
// regard to case). *nameSize is the buffer size in bytes with the terminator;
// on success it becomes the name's length, on ERROR_MORE_DATA the size
// needed. ERROR_NO_MORE_ITEMS past the last subkey.
std::int32_t RegEnumKeyEx(const RegKey& key, std::uint32_t index, char* name, std::uint32_t* nameSize);

// Name, type and data of the value at `index` (values in the order they were
// created). Sizes as for RegEnumKeyEx and RegQueryValueEx; when either buffer
// is too small the answer is ERROR_MORE_DATA and the sizes tell what is
// needed. `type`, `data` and `dataSize` may be null.
std::int32_t RegEnumValue(const RegKey& key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                          std::uint32_t* type, void* data, std::uint32_t* dataSize);

// Closes the handle; a predefined root key stays usable.
std::int32_t RegCloseKey(RegKey& key);

// A failure of the store itself: a refused or unreadable hive file, or a
// write that did not reach the disk.
struct RegistryFault {
    std::int32_t code = ERROR_SUCCESS;  // ERROR_BADDB, ERROR_CANTREAD or ERROR_CANTWRITE
    std::string file;                   // the hive file
    int line = 0;                       // first bad line of a refused file, else 0
    std::string text;                   // the message, as written to standard error
};

// The store fault of this thread's last registry call; code ERROR_SUCCESS
// when that call met none.
const RegistryFault& RegGetLastFault() noexcept;

}  // namespace qyx::platform
