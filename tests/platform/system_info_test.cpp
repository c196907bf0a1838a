/*
 * Compares the process and host queries with what the operating system itself reports, overriding
 * environment variables only for the length of a scope. Temporary files are inspected through
 * their open descriptor, then closed and removed by the test. A sleep replacement stays set after
 * the call that installs it, so the test that sets one also clears it.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace {

using namespace qyx::platform;
using qyx::test::ScopedEnv;

TEST(SystemInfo, TheVersionNumberIsOfTheNtFamilyUnlessThePlatformSaysNinetyFive)
{
    {
        ScopedEnv family("QYX_PLATFORM_FAMILY", "95");
        const std::uint32_t version = platformVersion();
        EXPECT_EQ(version & 0xFFu, 4u);
        // Bit 31 is set for the 95 family and clear for NT.
        EXPECT_NE(version & 0x80000000u, 0u);
    }
    ScopedEnv family("QYX_PLATFORM_FAMILY", "NT");
    EXPECT_EQ(platformVersion() & 0x80000000u, 0u);
}

TEST(SystemInfo, TheLoginNameIsTheEffectiveUsersFromThePasswordDatabaseNotUser)
{
    ScopedEnv user("USER", "somebody-else");
    const passwd* own = ::getpwuid(::geteuid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(loginName(), std::optional<std::string>(own->pw_name));
    EXPECT_EQ(processId(), static_cast<std::uint32_t>(::getpid()));
    EXPECT_TRUE(hostName().has_value());
}

TEST(SystemInfo, TemporaryFilesAreNewExclusiveAndOnlyTheOwnersToRead)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    auto first = createTemporaryFile(dir.string(), "log");
    auto second = createTemporaryFile(dir.string(), "log");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path, second->path);
    EXPECT_EQ(std::filesystem::path(first->path).filename().string().rfind("log", 0), 0u);
    struct stat info{};
    ASSERT_EQ(::fstat(first->descriptor, &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
    for (auto* f : {&*first, &*second}) {
        ::close(f->descriptor);
        std::filesystem::remove(f->path);
    }
    EXPECT_FALSE(createTemporaryFile("/no/such/folder", "log"));
}

TEST(SystemInfo, SleepGoesThroughTheReplacementWhileOneIsSet)
{
    std::vector<std::uint32_t> slept;
    setSleepFunction([&](std::uint32_t ms) { slept.push_back(ms); });
    sleepMilliseconds(200);
    sleepMilliseconds(1600);
    // The replacement refers to the local vector, so it must be gone before that vector is.
    setSleepFunction({});
    EXPECT_EQ(slept, (std::vector<std::uint32_t>{200, 1600}));
    sleepMilliseconds(1);
    EXPECT_EQ(slept.size(), 2u);
}

}  // namespace
