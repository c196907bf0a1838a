// The monitor window "mntframe": an outside program that shows trace lines.
//
// The window is a Unix-domain datagram socket. It lives in $XDG_RUNTIME_DIR
// as "mntframe" when that names a directory, else in the temporary directory
// ($TMPDIR, else /tmp) as "mntframe-<uid>". One datagram carries one line.
//
// The window counts as found when the socket is there, is a socket owned by
// this user, and accepts the datagram. Sending waits while the monitor's
// queue is full, as a synchronous window message waits for the window, but
// never longer than kMonitorSendTimeoutMs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qyx::platform {

// The longest line one datagram carries; a longer line is cut at a character
// boundary.
inline constexpr std::size_t kMonitorMaxLine = 65000;
inline constexpr int kMonitorSendTimeoutMs = 2000;

// The socket path of the monitor window for the current environment.
std::string monitorChannelPath();

// The traced side: looks the window up and sends it lines.
class MonitorSender {
public:
    MonitorSender() = default;
    ~MonitorSender();
    MonitorSender(const MonitorSender&) = delete;
    MonitorSender& operator=(const MonitorSender&) = delete;

    // Looks the window up and sends it the line. True when the window was
    // found (the line was delivered, or dropped because the monitor did not
    // take it in time); false when there is no window.
    bool send(std::string_view line);

private:
    int fd_ = -1;
};

// The monitor's side: owns the socket while it is open and removes it again.
class MonitorReceiver {
public:
    MonitorReceiver() = default;
    ~MonitorReceiver();
    MonitorReceiver(const MonitorReceiver&) = delete;
    MonitorReceiver& operator=(const MonitorReceiver&) = delete;

    // Creates the window's socket (readable and writable by this user only).
    // A socket left behind by a monitor that ended is replaced; a live
    // monitor's socket, or any other file at the path, is not touched. False
    // with the reason in *error when the window cannot be made.
    bool open(std::string* error = nullptr);
    bool isOpen() const noexcept { return fd_ >= 0; }
    // The socket path while open.
    const std::string& path() const noexcept { return path_; }

    // The next line; waits up to timeoutMs milliseconds (a negative value
    // waits without limit). Nothing on timeout or when not open.
    std::optional<std::string> receive(int timeoutMs);

    // Removes the socket and closes it.
    void close();

private:
    int fd_ = -1;
    std::string path_;
    // Identity of the socket file made by open, so that close removes only it.
    unsigned long long device_ = 0, inode_ = 0;
};

}  // namespace qyx::platform
