/*
 * Exercises the local datagram channel over which a sender passes text lines to a monitor. The
 * fixture points XDG_RUNTIME_DIR at a fresh directory, so the channel path resolves there and a
 * monitor already running on the machine is not disturbed. A send succeeds once a receiver has
 * opened the path, and fails again after the receiver is gone. Further tests put something else at
 * the path first: a dead socket, a second live receiver or a plain file.
 */
#include "platform/monitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qyx::platform;
namespace fs = std::filesystem;

namespace {

// Sets or clears a variable and puts the earlier state back on destruction. Objects for the same
// variable may nest, because scope exit undoes them in reverse order. The name is kept as a
// pointer and must outlive the object.
class EnvVar {
public:
    EnvVar(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~EnvVar() { set(old_); }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value) ::setenv(name_, value->c_str(), 1);
        else ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

class MonitorChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qyx-monitor-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // pattern afterwards holds the real directory name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        runtimeDir_.emplace("XDG_RUNTIME_DIR", dir_);
    }
    void TearDown() override
    {
        runtimeDir_.reset();
        fs::remove_all(dir_);
    }

    // A socket bound at the monitor path and closed without removing it, as
    // a monitor that crashed leaves it.
    void leaveStaleSocket()
    {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = monitorChannelPath();
        // copy() adds no terminator. The zeroed address and the limit of one byte less than the
        // array supply it.
        path.copy(addr.sun_path, sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
    }

    std::string dir_;
    std::optional<EnvVar> runtimeDir_;
};

TEST_F(MonitorChannel, PathIsInTheRuntimeDirectoryElseTheTemporaryDirectoryWithTheUserId)
{
    EXPECT_EQ(monitorChannelPath(), dir_ + "/mntframe");

    // XDG_RUNTIME_DIR names a directory that does not exist, so the path falls back to TMPDIR,
    // whose trailing slash must not be doubled.
    EnvVar noRuntime("XDG_RUNTIME_DIR", dir_ + "/missing");
    EnvVar tmp("TMPDIR", dir_ + "/");
    EXPECT_EQ(monitorChannelPath(), dir_ + "/mntframe-" + std::to_string(::geteuid()));

    EnvVar noTmp("TMPDIR", std::nullopt);
    EXPECT_EQ(monitorChannelPath(), "/tmp/mntframe-" + std::to_string(::geteuid()));
}

TEST_F(MonitorChannel, WindowIsFoundOnlyWhileAMonitorListens)
{
    MonitorSender sender;
    // The same sender object fails here and succeeds below, so an early failure must not be
    // remembered.
    EXPECT_FALSE(sender.send("before"));

    {
        MonitorReceiver monitor;
        std::string error;
        ASSERT_TRUE(monitor.open(&error)) << error;
        EXPECT_EQ(monitor.path(), monitorChannelPath());

        EXPECT_TRUE(sender.send("first line\n"));
        // An empty line is still a message: it arrives as an empty string, while nullopt means
        // that nothing came in time.
        EXPECT_TRUE(sender.send(""));
        EXPECT_TRUE(sender.send("Grüße\n"));
        EXPECT_EQ(monitor.receive(1000), std::optional<std::string>("first line\n"));
        EXPECT_EQ(monitor.receive(1000), std::optional<std::string>(""));
        EXPECT_EQ(monitor.receive(1000), std::optional<std::string>("Grüße\n"));
        EXPECT_EQ(monitor.receive(0), std::nullopt);
    }

    // The closed monitor removed its socket.
    EXPECT_FALSE(fs::exists(fs::symlink_status(monitorChannelPath())));
    EXPECT_FALSE(sender.send("after"));
}

TEST_F(MonitorChannel, SocketLeftByAnEndedMonitorIsNoWindowAndIsReplaced)
{
    leaveStaleSocket();
    MonitorSender sender;
    EXPECT_FALSE(sender.send("nobody listens"));

    MonitorReceiver monitor;
    std::string error;
    ASSERT_TRUE(monitor.open(&error)) << error;
    EXPECT_TRUE(sender.send("new monitor"));
    EXPECT_EQ(monitor.receive(1000), std::optional<std::string>("new monitor"));
}

TEST_F(MonitorChannel, LiveMonitorKeepsItsSocketAgainstASecondOne)
{
    MonitorReceiver first;
    ASSERT_TRUE(first.open());
    MonitorReceiver second;
    std::string error;
    EXPECT_FALSE(second.open(&error));
    EXPECT_NE(error.find("another monitor"), std::string::npos) << error;
    second.close();  // must not remove the first monitor's socket

    MonitorSender sender;
    EXPECT_TRUE(sender.send("still there"));
    EXPECT_EQ(first.receive(1000), std::optional<std::string>("still there"));
}

TEST_F(MonitorChannel, OtherFileAtThePathIsNoWindowAndIsLeftAlone)
{
    std::string path = monitorChannelPath();
    { std::ofstream(path) << "not a socket"; }

    MonitorSender sender;
    EXPECT_FALSE(sender.send("line"));
    MonitorReceiver monitor;
    EXPECT_FALSE(monitor.open());
    monitor.close();

    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a socket");
}

TEST_F(MonitorChannel, OverlongLineIsCutAtACharacterBoundary)
{
    MonitorReceiver monitor;
    ASSERT_TRUE(monitor.open());
    // After the one-byte "a" every "ä" (two bytes) starts at an odd offset,
    // so the even limit falls inside one.
    static_assert(kMonitorMaxLine % 2 == 0);
    // With a limit of 8, for example, "a" fills byte 0 and the fourth "ä" fills bytes 7 and 8. A
    // cut at 8 would split it, so 7 bytes remain, one less than the limit.
    std::string line = "a";
    while (line.size() < kMonitorMaxLine + 10) line += "ä";
    MonitorSender sender;
    ASSERT_TRUE(sender.send(line));
    std::optional<std::string> got = monitor.receive(1000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), kMonitorMaxLine - 1);
    EXPECT_EQ(*got, line.substr(0, got->size()));
}

}  // namespace
