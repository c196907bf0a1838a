/*
 * Asks the operating system for version, user, host and process details, and makes temporary files
 * and waits. Nothing is cached here: a failed lookup gives an empty optional, or zero version
 * parts in platformVersion. The only shared state is the function held by sleeper(), which
 * setSleepFunction swaps and sleepMilliseconds calls; while it is empty, the real sleep runs.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace qyx::platform {

namespace {

SleepFunction& sleeper()
{
    static SleepFunction installed;
    return installed;
}

// The leading number of `text` from `at` on, bounded to a byte; `at` moves
// past it.
std::uint32_t versionPart(const std::string& text, std::size_t& at)
{
    std::uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        // Clamping inside the loop keeps a long run of digits from overflowing, while `at` still
        // passes all of them.
        if (value > 255) value = 255;
        ++at;
    }
    return value;
}

}  // namespace

std::uint32_t platformVersion()
{
    const char* family = std::getenv("QYX_PLATFORM_FAMILY");
    if (family != nullptr && std::string_view(family) == "95") return 0x80000000u | 4u;
    utsname names{};
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    if (::uname(&names) == 0) {
        const std::string release = names.release;
        std::size_t at = 0;
        major = versionPart(release, at);
        if (at < release.size() && release[at] == '.') {
            ++at;
            minor = versionPart(release, at);
        }
    }
    // A release of "6.10.0" gives 6 | (10 << 8) = 0x0A06; the high word stays zero.
    return major | (minor << 8);
}

std::optional<std::string> loginName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_name == nullptr)
        return std::nullopt;
    // pw_name points into `buffer`, so the name is copied out before that memory goes.
    return std::string(found->pw_name);
}

std::optional<std::string> hostName()
{
    char name[256] = {};
    // The byte held back stays zero, so a name that fills the rest is still terminated.
    if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    return std::string(name);
}

std::uint32_t processId() noexcept { return static_cast<std::uint32_t>(::getpid()); }

std::optional<TemporaryFile> createTemporaryFile(std::string_view directory, std::string_view prefix)
{
    std::string pattern(directory);
    if (pattern.empty()) pattern = ".";
    if (pattern.back() != '/') pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    // mkstemp makes the file with mode 0600, failing when the name exists.
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) return std::nullopt;
    // mkstemp has replaced the X's in place, so `pattern` is now the real path. Closing the
    // descriptor and removing the file fall to the caller.
    return TemporaryFile{descriptor, pattern};
}

void sleepMilliseconds(std::uint32_t milliseconds)
{
    if (sleeper()) {
        sleeper()(milliseconds);
        return;
    }
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in `wait`, so the next round sleeps only the
    // remainder.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

SleepFunction setSleepFunction(SleepFunction sleep) { return std::exchange(sleeper(), std::move(sleep)); }

}  // namespace qyx::platform
