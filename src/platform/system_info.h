// System information: the platform version number, the effective user's
// login name, the host name, the process id, exclusive temporary files and
// a millisecond sleep that tests may replace.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qyx::platform {

// The version number in the Win32 layout: the major version in the lowest
// byte, the minor in the next, the build in the high word, whose highest
// bit is set on the 95 family. Linux is the NT family (major and minor of
// the kernel's release); the 95 family (4.0) when QYX_PLATFORM_FAMILY is
// "95".
std::uint32_t platformVersion();

// The login name of the effective user from the password database; nothing
// when it has no entry.
std::optional<std::string> loginName();
// The host name; nothing when it cannot be read.
std::optional<std::string> hostName();
std::uint32_t processId() noexcept;

// A new file made exclusively (mode 0600) in `directory`, its name
// beginning with `prefix`, open for reading and writing.
struct TemporaryFile {
    int descriptor = -1;
    std::string path;
};
std::optional<TemporaryFile> createTemporaryFile(std::string_view directory, std::string_view prefix);

// Waits the milliseconds through the sleep function in force.
void sleepMilliseconds(std::uint32_t milliseconds);
using SleepFunction = std::function<void(std::uint32_t)>;
// Replaces the sleep function and returns the previous one; an empty one:
// the real sleep again.
SleepFunction setSleepFunction(SleepFunction sleep);

}  // namespace qyx::platform
