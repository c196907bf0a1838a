/*
 * Checks two ways of reading settings, registry values through readLayerSetting and ini entries
 * through readProfileInt and readProfileString. Each fixture makes a temporary directory, points
 * an environment variable at it and undoes both at the end, so a test finds only the entries it
 * wrote itself. The registry reader reports misses by error code, while the profile readers return
 * the caller's default.
 */
#include "foundation/layer_setting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/profile_reader.h"
#include "platform/registry.h"

namespace reg = qyx::platform;

namespace {

// Sets an environment variable for the lifetime of the guard.
class ScopedEnv {
public:
    // Copies the old value before setting the new one, because setenv may invalidate the pointer
    // that getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name(name)
    {
        if (const char* old = std::getenv(name)) previous = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A copy would restore the variable a second time, possibly after someone else had set it
    // again.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        // A variable that was set but empty is restored as empty; only one that did not exist
        // before is removed.
        if (previous) {
            ::setenv(name, previous->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the fixtures pass string
    // literals.
    const char* name;
    std::optional<std::string> previous;
};

// Returns an empty path on failure, which the SetUp methods check before they use the directory.
std::filesystem::path makeTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qyx-settings-XXXXXX").string();
    // mkdtemp writes the unique name over the six X characters, so it needs the string's own
    // writable buffer.
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// The keys as the settings are documented, spelled out here on purpose.
const char* const environmentKey = "Software\\Torvenik Quellmar\\Brevanta 1.0\\KMX Environment\\BD Layer";
const char* const bdProductKey = "Software\\Torvenik Quellmar\\KMX Products\\KMX BD Layer\\Product Environment\\BD Layer";

class LayerSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempDir();
        // A fatal failure in SetUp keeps the test body from running, so nothing is written outside
        // the temporary directory.
        ASSERT_FALSE(dir.empty());
        // The guard can be neither copied nor built without a name, so it is constructed in place
        // once the directory exists.
        env.emplace("QYX_REGISTRY_DIR", dir.string());
    }
    void TearDown() override
    {
        // The variable goes back first, so it never names a directory that has been removed.
        env.reset();
        std::filesystem::remove_all(dir);
    }

    // Creating a key that exists opens it, so several values can be written to one key. A failed
    // ASSERT leaves only this helper, not the calling test.
    static void write(const char* keyPath, const char* name, std::uint32_t type, const void* data, std::uint32_t size)
    {
        reg::RegKey key;
        ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, keyPath, key), reg::ERROR_SUCCESS);
        ASSERT_EQ(reg::RegSetValueEx(key, name, type, data, size), reg::ERROR_SUCCESS);
        reg::RegCloseKey(key);
    }
    static void writeNumber(const char* keyPath, const char* name, std::int32_t value)
    {
        write(keyPath, name, reg::REG_DWORD, &value, sizeof value);
    }
    // The size decides whether the terminator is stored: "abcd" takes 5 bytes with it and 4
    // without. The extra byte is there to read because c_str ends with a zero.
    static void writeText(const char* keyPath, const char* name, const std::string& text, bool terminated = true,
                          std::uint32_t type = reg::REG_SZ)
    {
        write(keyPath, name, type, text.c_str(), static_cast<std::uint32_t>(text.size() + (terminated ? 1 : 0)));
    }

    std::filesystem::path dir;
    std::optional<ScopedEnv> env;
};

}  // namespace

TEST_F(LayerSettingTest, TheKeysAreThoseOfTheSettings)
{
    EXPECT_EQ(layerEnvironmentKey, environmentKey);
    // A product's key is the products key, the product name and the fixed subkey, joined by
    // backslashes.
    EXPECT_EQ(layerProductsKey + "\\KMX BD Layer\\" + layerProductSubKey, bdProductKey);
}

// An empty product name selects the environment key, any other name the key of that product. The
// same value name holds 5 in one and 7 in the other, so a read from the wrong key is noticed.
TEST_F(LayerSettingTest, ReadsANumberFromTheEnvironmentKeyOrTheProductKey)
{
    writeNumber(environmentKey, "Trace Level", 5);
    writeNumber(bdProductKey, "Trace Level", 7);

    std::int32_t value = -1;
    // The size goes in as the room in the buffer and comes back as the length of the data, so it
    // is set again before each call.
    std::uint32_t size = sizeof value;
    EXPECT_EQ(readLayerSetting("", "Trace Level", &value, size), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(size, 4u);

    size = sizeof value;
    EXPECT_EQ(readLayerSetting("KMX BD Layer", "Trace Level", &value, size), 0);
    EXPECT_EQ(value, 7);

    // Key and value names compare without regard to case.
    size = sizeof value;
    EXPECT_EQ(readLayerSetting("kmx bd layer", "TRACE LEVEL", &value, size), 0);
    EXPECT_EQ(value, 7);
}

TEST_F(LayerSettingTest, AnswersNotFoundForAMissingKeyOrValueAndLeavesTheDefault)
{
    // Both keys exist, so the first two rows miss only the value and the third misses the key; the
    // answer is the same for all.
    writeNumber(environmentKey, "Trace Level", 5);
    writeNumber(bdProductKey, "Trace Level", 7);
    struct Case {
        const char* product;
        const char* value;
    };
    const Case cases[] = {
        {"", "Trace Output Type"},             // value missing in the environment key
        {"KMX BD Layer", "Trace Output Type"}, // value missing in the product key
        {"Other Product", "Trace Level"},      // no such product
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " / " + c.value);
        std::int32_t outputType = 3;  // the caller's default
        std::uint32_t size = sizeof outputType;
        EXPECT_EQ(readLayerSetting(c.product, c.value, &outputType, size), reg::ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(outputType, 3);
    }
}

// Here the keys themselves are absent, which must give the same code as a missing value.
TEST_F(LayerSettingTest, AnEmptyStoreHasNoSettings)
{
    std::int32_t value = 0;
    std::uint32_t size = sizeof value;
    EXPECT_EQ(readLayerSetting("", "Trace Level", &value, size), reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readLayerSetting("KMX BD Layer", "Trace Level", &value, size), reg::ERROR_FILE_NOT_FOUND);
}

TEST_F(LayerSettingTest, ReadsTextsTerminatedInsideTheBuffer)
{
    writeText(environmentKey, "Trace Output File", "a.trc,b.trc");
    writeText(environmentKey, "Trace Files", "~*BATRACE*,*", true, reg::REG_EXPAND_SZ);
    writeText(environmentKey, "Raw", "abcd", false);
    // The last two bytes form one UTF-8 character, so this text has 4 bytes but 3 characters.
    writeText(environmentKey, "Wide", "ab\xC3\xBC", false);

    char buffer[783];
    // Filling with 'x' leaves no stray zero behind the data that could pass for a terminator.
    std::memset(buffer, 'x', sizeof buffer);
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(readLayerSetting("", "Trace Output File", buffer, size), 0);
    EXPECT_STREQ(buffer, "a.trc,b.trc");
    // The text has 11 characters, and the stored terminator makes 12.
    EXPECT_EQ(size, 12u);  // the data, terminator included

    size = 261;
    EXPECT_EQ(readLayerSetting("", "Trace Files", buffer, size), 0);
    EXPECT_STREQ(buffer, "~*BATRACE*,*");

    // A text stored without terminator is terminated behind it.
    std::memset(buffer, 'x', sizeof buffer);
    size = 10;
    EXPECT_EQ(readLayerSetting("", "Raw", buffer, size), 0);
    EXPECT_STREQ(buffer, "abcd");
    // The terminator added by the reader is not counted; the size is that of the stored data.
    EXPECT_EQ(size, 4u);

    // When it fills the buffer its last character makes room, whole.
    size = 4;
    EXPECT_EQ(readLayerSetting("", "Raw", buffer, size), 0);
    // Four bytes of data in a room of four leave no place for the terminator, so 'd' is dropped.
    EXPECT_STREQ(buffer, "abc");
    size = 4;
    EXPECT_EQ(readLayerSetting("", "Wide", buffer, size), 0);
    // Dropping one byte would leave half a character, so both bytes of the last one go.
    EXPECT_STREQ(buffer, "ab");
}

// The text needs 20 bytes with its terminator and the room is 8. Shortening is only for data that
// just fits; longer data is refused, and the caller's default stays usable.
TEST_F(LayerSettingTest, ABufferTooSmallAnswersMoreDataAndStaysUntouched)
{
    writeText(environmentKey, "Trace Classes", "NBwClass,NBaSession");
    char buffer[8];
    std::memcpy(buffer, "default", 8);
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(readLayerSetting("", "Trace Classes", buffer, size), reg::ERROR_MORE_DATA);
    EXPECT_STREQ(buffer, "default");
}

namespace {

// The name of the current profile file outlives a single test, so it is reset on both sides along
// with the directory.
class ProfileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        env.emplace("QYX_WINDOWS_DIR", dir.string());
        // An empty name brings back the default file, "vx_base.ini".
        setProfileFile("");
    }
    void TearDown() override
    {
        setProfileFile("");
        env.reset();
        std::filesystem::remove_all(dir);
    }
    // Opening with "w" replaces a file of the same name, so each call gives the whole content.
    void writeFile(const std::string& name, const std::string& content)
    {
        std::FILE* f = std::fopen((dir / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(content.c_str(), f);
        std::fclose(f);
    }

    std::filesystem::path dir;
    std::optional<ScopedEnv> env;
};

}  // namespace

// A file passed to the call wins over the one set by setProfileFile, and without either the
// default file is read. The fallback 9 occurs in neither file, so a missed lookup cannot look like
// a hit.
TEST_F(ProfileReaderTest, ReadsEntriesOfTheGivenOrTheSetFile)
{
    writeFile("vx_base.ini", "[Trace]\nLevel=4\nFile=base.trc\n");
    writeFile("app.ini", "[Trace]\nLevel=2\nFile=app.trc\n");

    EXPECT_EQ(profileFile(), "vx_base.ini");
    EXPECT_EQ(readProfileInt("Trace", "Level", 9), 4);
    EXPECT_EQ(readProfileString("Trace", "File", "none"), "base.trc");

    EXPECT_EQ(readProfileInt("Trace", "Level", 9, "app.ini"), 2);
    // A full path works as well as the bare name, which is looked up in the directory of the
    // fixture.
    EXPECT_EQ(readProfileString("Trace", "File", "none", (dir / "app.ini").string()), "app.trc");

    setProfileFile("app.ini");
    EXPECT_EQ(profileFile(), "app.ini");
    EXPECT_EQ(readProfileInt("Trace", "Level", 9), 2);
    setProfileFile("");
    EXPECT_EQ(profileFile(), "vx_base.ini");
}

// The cases miss, in turn, the entry, the section, the entry as text and the whole file; none of
// them is reported as an error.
TEST_F(ProfileReaderTest, MissingEntriesGiveTheDefault)
{
    writeFile("vx_base.ini", "[Trace]\nLevel=4\n");
    EXPECT_EQ(readProfileInt("Trace", "Types", 0), 0);
    EXPECT_EQ(readProfileInt("Monitor", "Level", 3), 3);
    EXPECT_EQ(readProfileString("Trace", "File", "none"), "none");
    EXPECT_EQ(readProfileString("Trace", "Level", "x", "missing.ini"), "x");
}

TEST_F(ProfileReaderTest, ReadsAtMost255Characters)
{
    const std::string longValue(300, 'v');
    // The value of U has 254 one-byte characters and 2 two-byte ones, 256 characters in 258 bytes.
    // The limit keeps 255 characters, which is 256 bytes; a limit in bytes would split the first
    // two-byte character.
    writeFile("vx_base.ini", "[S]\nK=" + longValue + "\nU=" + std::string(254, 'u') + "\xC3\xBC\xC3\xBC\n");
    EXPECT_EQ(readProfileString("S", "K", ""), std::string(255, 'v'));
    // Counted in characters, and never cut inside one.
    EXPECT_EQ(readProfileString("S", "U", ""), std::string(254, 'u') + "\xC3\xBC");
}
