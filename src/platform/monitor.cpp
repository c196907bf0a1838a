#include "platform/monitor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/utf8.h"

namespace qyx::platform {

namespace {

bool isDirectory(const char* path)
{
    struct stat st {};
    return path && *path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Fills addr for the path; false when the path does not fit.
bool makeAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// A socket of this user at the path: the only kind of file taken for the
// window, so that no other user's socket receives our lines.
bool isOwnSocket(const std::string& path, struct stat* out = nullptr)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if (out) *out = st;
    return true;
}

}  // namespace

std::string monitorChannelPath()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (isDirectory(runtimeDir)) return std::string(runtimeDir) + "/mntframe";
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/mntframe-" + std::to_string(::geteuid());
}

// --- MonitorSender ----------------------------------------------------------

MonitorSender::~MonitorSender()
{
    if (fd_ >= 0) ::close(fd_);
}

bool MonitorSender::send(std::string_view line)
{
    std::string path = monitorChannelPath();
    sockaddr_un addr{};
    if (!makeAddress(path, addr) || !isOwnSocket(path)) return false;

    if (fd_ < 0) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        timeval timeout{};
        timeout.tv_sec = kMonitorSendTimeoutMs / 1000;
        timeout.tv_usec = (kMonitorSendTimeoutMs % 1000) * 1000;
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }

    std::size_t n = utf8PrefixBytes(line, kMonitorMaxLine);
    for (;;) {
        ssize_t sent = ::sendto(fd_, line.data(), n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr),
                                sizeof addr);
        if (sent >= 0) return true;
        switch (errno) {
        case EINTR: continue;
        // The window is there but did not take the line in time.
        case EAGAIN:
        case ENOBUFS:
        case EMSGSIZE: return true;
        // Nobody listens, or the path is not a datagram window.
        default: return false;
        }
    }
}

// --- MonitorReceiver --------------------------------------------------------

MonitorReceiver::~MonitorReceiver() { close(); }

bool MonitorReceiver::open(std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        path_.clear();
        return false;
    };
    if (fd_ >= 0) return true;

    std::string path = monitorChannelPath();
    sockaddr_un addr{};
    if (!makeAddress(path, addr)) return fail("monitor path too long: " + path);

    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return fail(std::string("socket: ") + std::strerror(errno));

    auto bindOnce = [&]() {
        // Only this user may send: the socket is made with mode 0600.
        mode_t old = ::umask(0177);
        int rc = ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        int savedErrno = errno;
        ::umask(old);
        errno = savedErrno;
        return rc == 0;
    };

    if (!bindOnce()) {
        if (errno != EADDRINUSE) return fail(path + ": " + std::strerror(errno));
        if (!isOwnSocket(path)) return fail(path + " exists and is not a monitor socket of this user");
        // A socket that refuses a connection was left by a monitor that ended.
        int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) return fail(std::string("socket: ") + std::strerror(errno));
        int rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        int probeErrno = errno;
        ::close(probe);
        if (rc == 0 || probeErrno != ECONNREFUSED) return fail("another monitor is listening on " + path);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(path + ": " + std::strerror(errno));
        if (!bindOnce()) return fail(path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (!isOwnSocket(path, &st)) return fail(path + " vanished after it was made");
    device_ = st.st_dev;
    inode_ = st.st_ino;
    path_ = path;
    return true;
}

std::optional<std::string> MonitorReceiver::receive(int timeoutMs)
{
    if (fd_ < 0) return std::nullopt;
    pollfd pfd{fd_, POLLIN, 0};
    for (;;) {
        int rc = ::poll(&pfd, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return std::nullopt;
        break;
    }
    // MSG_TRUNC with MSG_PEEK answers the datagram's whole length.
    ssize_t length;
    do {
        length = ::recv(fd_, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    } while (length < 0 && errno == EINTR);
    if (length < 0) return std::nullopt;
    std::string line(static_cast<std::size_t>(length), '\0');
    ssize_t got;
    do {
        got = ::recv(fd_, line.data(), line.size(), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::nullopt;
    line.resize(static_cast<std::size_t>(got));
    return line;
}

void MonitorReceiver::close()
{
    if (fd_ < 0) return;
    // Remove the path only while it is still the socket that open made.
    struct stat st {};
    if (isOwnSocket(path_, &st) && st.st_dev == device_ && st.st_ino == inode_) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace qyx::platform
