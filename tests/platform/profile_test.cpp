/*
 * Checks the INI functions modelled on the Win32 profile calls, for reading, listing, writing and
 * deleting. The fixture gives each test its own directory and names it in QYX_WINDOWS_DIR, so
 * plain file names such as "sample.ini" resolve there. Read tests write a file directly and
 * compare what the calls return, many of them from a table of cases. Write tests go through the
 * calls and then compare the whole file byte by byte, which also catches damage to lines that were
 * not addressed.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qyx::platform;

namespace {

// Binary mode keeps CR and byte order mark bytes as they are, which the exact comparisons rely on.
// A file that cannot be opened gives an empty string.
std::string readText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. The stream closes on return, so the text is in the file before the
// call under test opens it.
void writeText(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Sets or clears an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name)
    {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid afterwards.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh Windows directory for each test.
class Profile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qyx-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        windowsDir_ = root_ / "windows";
        // From here on relative file names resolve below root_, so the tests do not touch the
        // user's own settings.
        env_.emplace("QYX_WINDOWS_DIR", windowsDir_.string());
        fs::create_directories(windowsDir_);
    }
    void TearDown() override
    {
        // The variable is restored before the tree it points to is deleted.
        env_.reset();
        fs::remove_all(root_);
    }

    fs::path root_;
    fs::path windowsDir_;
    std::optional<EnvVar> env_;
};

// One file for the read and list tests. It holds the same section name twice in different case, a
// key before the first section, a line without an equals sign, matched and unmatched quotes, and
// numbers too large for an int.
const char* const kSample =
    "; settings of the sample\n"
    "top=before any section\n"
    "[Monitor]\n"
    "Level = 3\n"
    "Types=\t0x10  \n"
    "Quoted = \" padded \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "Neg=-42\n"
    "Plus=+8\n"
    "Digits=12abc\n"
    "Text=abc\n"
    "Big=99999999999\n"
    "Small=-99999999999\n"
    "Word=äöü €\n"
    "Spaced=' 12 '\n"
    "no equals sign here\n"
    "\n"
    "[ Other ]\n"
    "level=9\n"
    "\n"
    "[monitor]\n"
    "Level=77\n";

}  // namespace

TEST_F(Profile, WindowsDirectoryComesFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> windowsDir, xdg, home;
        std::string expected;
    };
    // QYX_WINDOWS_DIR wins and loses its trailing slash. An empty value counts as unset, and a
    // relative XDG_CONFIG_HOME is passed over, so the last row ends at .config/qyx below HOME.
    const Case cases[] = {
        {"/w/dir/", "/xdg", "/home/u", "/w/dir"},
        {std::nullopt, "/xdg", "/home/u", "/xdg/qyx"},
        {"", "/xdg", "/home/u", "/xdg/qyx"},
        {std::nullopt, std::nullopt, "/home/u", "/home/u/.config/qyx"},
        {std::nullopt, "relative", "/home/u", "/home/u/.config/qyx"},
    };
    for (const Case& c : cases) {
        // These objects live for one pass of the loop, so each row starts from the fixture's
        // environment and not from the row before.
        EnvVar w("QYX_WINDOWS_DIR", c.windowsDir), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(windowsDirectory(), c.expected) << c.expected;
        EXPECT_EQ(profilePath("vx_base.ini"), c.expected + "/vx_base.ini");
        // An absolute name bypasses the directory.
        EXPECT_EQ(profilePath("/etc/app.ini"), "/etc/app.ini");
    }
}

TEST_F(Profile, ReadsTrimmedValuesWithoutRegardToCase)
{
    writeText(windowsDir_ / "sample.ini", kSample);
    struct Case {
        const char *section, *key, *def, *expected;
    };
    // A key that is present but empty gives "" and not the default, while a missing key or section
    // gives the default with its trailing blanks removed. Quotes are dropped only as a matching
    // pair, so the single opening quote of Half stays in the value.
    const Case cases[] = {
        {"Monitor", "Level", "d", "3"},
        {"MONITOR", "level", "d", "3"},  // first of the two [monitor] sections
        {"Monitor", "Types", "d", "0x10"},
        {"Monitor", "Quoted", "d", " padded "},  // quotes dropped, inside kept
        {"Monitor", "Single", "d", "x"},
        {"Monitor", "Half", "d", "\"open"},
        {"Monitor", "Empty", "d", ""},
        {"Monitor", "Word", "d", "äöü €"},
        {"Other", "LEVEL", "d", "9"},
        {" Other ", " level ", "d", "9"},
        {"Monitor", "Missing", "fallback", "fallback"},
        {"Monitor", "Missing", "trailing  \t", "trailing"},
        {"Monitor", "no equals sign here", "d", "d"},
        {"Nowhere", "Level", "d", "d"},
        {"", "Level", "d", "d"},
        {"Monitor", "", "d", "d"},
        {"", "top", "d", "d"},  // lines before the first section belong to none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getPrivateProfileString(c.section, c.key, c.def, "sample.ini"), c.expected)
            << "[" << c.section << "] " << c.key;
    }
    EXPECT_EQ(getPrivateProfileString("Monitor", "Level", "gone", "missing.ini"), "gone");
    // An absolute name is taken as it is.
    EXPECT_EQ(getPrivateProfileString("Other", "level", "", (windowsDir_ / "sample.ini").string()), "9");
}

TEST_F(Profile, ReadsIntegersFromTheLeadingDigits)
{
    writeText(windowsDir_ / "sample.ini", kSample);
    struct Case {
        const char* key;
        int def, expected;
    };
    // Parsing stops at the first character that is no digit: "12abc" gives 12 and "0x10" gives 0.
    // Text without leading digits gives 0, whereas an empty or missing value gives the default.
    // Values out of range clamp to the int limits. Quotes go first and then leading blanks, so '
    // 12 ' gives 12.
    const Case cases[] = {
        {"Level", -1, 3},     {"Neg", -1, -42},         {"Plus", -1, 8},          {"Digits", -1, 12},
        {"Text", -1, 0},      {"Types", -1, 0},         {"Empty", -3756, -3756},  {"Missing", -3756, -3756},
        {"Big", 0, INT_MAX},  {"Small", 0, INT_MIN},    {"Quoted", 5, 0},         {"Spaced", 5, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getPrivateProfileInt("monitor", c.key, c.def, "sample.ini"), c.expected) << c.key;
    }
    EXPECT_EQ(getPrivateProfileInt("Monitor", "Level", 7, "missing.ini"), 7);
}

TEST_F(Profile, BufferFormCutsValuesAndCountsLikeWin32)
{
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the escape.
    writeText(windowsDir_ / "cut.ini", "[S]\nv=abcdef\nu=\xC3\xA4" "b\n");
    struct Case {
        const char *key, *def;
        std::uint32_t size;
        std::string expected;
        std::uint32_t count;
    };
    // The size includes the terminating NUL and the returned count leaves it out. "abcdef"
    // therefore needs size 7, and size 4 keeps "abc" with count 3. A default is cut in the same
    // way, and a null default acts as an empty one.
    const Case cases[] = {
        {"v", "", 7, "abcdef", 6},          {"v", "", 100, "abcdef", 6},
        {"v", "", 6, "abcde", 5},           {"v", "", 4, "abc", 3},
        {"v", "", 1, "", 0},                {"missing", "defaultvalue", 4, "def", 3},
        {"missing", nullptr, 10, "", 0},    {"u", "", 3, "\xC3\xA4", 2},
        {"u", "", 2, "", 0},  // the two-byte character is dropped whole
    };
    for (const Case& c : cases) {
        char buffer[128];
        // The filler makes a write beyond the given size visible. The largest size in the table is
        // 100, so the byte checked at that index is still inside the array.
        std::memset(buffer, 'X', sizeof buffer);
        std::uint32_t n = getPrivateProfileString("S", c.key, c.def, buffer, c.size, "cut.ini");
        EXPECT_EQ(n, c.count) << c.key << " size " << c.size;
        EXPECT_EQ(std::string(buffer), c.expected) << c.key << " size " << c.size;
        EXPECT_EQ(buffer[c.size], 'X') << "wrote past the buffer";
    }
    // With size 0 there is no room even for a terminator, so the byte must stay as it was.
    char untouched = 'X';
    EXPECT_EQ(getPrivateProfileString("S", "v", "", &untouched, 0, "cut.ini"), 0u);
    EXPECT_EQ(untouched, 'X');

    // The string form counts characters, not bytes.
    EXPECT_EQ(getPrivateProfileString("S", "u", "", "cut.ini", 2), "\xC3\xA4");
    // The limit still reserves one place for a terminator, as in the buffer form: 4 gives three
    // characters. For "u" a limit of 2 leaves one character, which here is two bytes long.
    EXPECT_EQ(getPrivateProfileString("S", "v", "", "cut.ini", 4), "abc");
    EXPECT_EQ(getPrivateProfileString("S", "v", "", "cut.ini", 0), "");
}

TEST_F(Profile, ListsSectionsAndKeysAsDoubleNulEndedLists)
{
    writeText(windowsDir_ / "sample.ini", kSample);
    struct Case {
        const char *section, *def;
        std::uint32_t size;
        std::string expected;  // the buffer up to and including the final NUL
        std::uint32_t count;
    };
    using namespace std::string_literals;
    // The full list is 7 + 1 + 5 + 1 = 14 bytes, and one more NUL ends it, so size 15 just fits.
    // When the list is cut, two NULs must still fit: size 14 keeps 12 bytes, "Monitor", a NUL and
    // "Othe". The s suffix keeps the embedded NULs in the expected strings.
    const Case cases[] = {
        {nullptr, "ignored", 64, "Monitor\0Other\0\0"s, 14},  // [monitor] again is not listed twice
        {nullptr, "", 15, "Monitor\0Other\0\0"s, 14},
        {nullptr, "", 14, "Monitor\0Othe\0\0"s, 12},       // last name cut, size - 2
        {nullptr, "", 10, "Monitor\0\0\0"s, 8},
        {nullptr, "", 2, "\0\0"s, 0},
        {nullptr, "", 1, "\0"s, 0},
        {"Other", "", 64, "level\0\0"s, 6},
        {"Other", "", 5, "lev\0\0"s, 3},
        {"Nowhere", "dflt  ", 64, "dflt\0\0"s, 4},
        {"Nowhere", "", 64, "\0\0"s, 0},
    };
    for (const Case& c : cases) {
        char buffer[128];
        std::memset(buffer, 'X', sizeof buffer);
        std::uint32_t n = getPrivateProfileString(c.section, nullptr, c.def, buffer, c.size, "sample.ini");
        // A null section asks for the section list. It needs its own label, since a std::string
        // cannot be built from a null pointer.
        std::string label = std::string(c.section ? c.section : "(sections)") + " size " + std::to_string(c.size);
        EXPECT_EQ(n, c.count) << label;
        // The length is given explicitly because a string built from the pointer alone would end
        // at the first NUL.
        EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected) << label;
        EXPECT_EQ(buffer[c.size], 'X') << label << ": wrote past the buffer";
    }

    std::vector<std::string> keys = getPrivateProfileKeyNames("monitor", "sample.ini");
    // Keys come in file order and with the file's spelling. Those of the second [monitor] block
    // are not added, and the line without an equals sign is no key.
    EXPECT_EQ(keys, (std::vector<std::string>{"Level", "Types", "Quoted", "Single", "Half", "Empty", "Neg", "Plus",
                                             "Digits", "Text", "Big", "Small", "Word", "Spaced"}));
    EXPECT_EQ(getPrivateProfileSectionNames("sample.ini"), (std::vector<std::string>{"Monitor", "Other"}));
    EXPECT_TRUE(getPrivateProfileSectionNames("missing.ini").empty());

    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // A missing file lists as empty, yet both terminators are written, so a caller walking the
    // list stops at once.
    EXPECT_EQ(getPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "missing.ini"), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
}

TEST_F(Profile, WritesKeepEveryOtherLineUntouched)
{
    const fs::path file = windowsDir_ / "keep.ini";
    // The comments, the blank line and the line without an equals sign are there to show that
    // edits leave them in place. [Gone] appears twice in different case so that one delete has to
    // find both blocks.
    writeText(file,
              "; header comment\n"
              "[First]\n"
              "a = 1\n"
              "; about b\n"
              "b=2\n"
              "not a key\n"
              "\n"
              "; notes of Second\n"
              "[Second]\n"
              "x=old\n"
              "[Gone]\n"
              "g=1\n"
              "; inside Gone\n"
              "[gone]\n"
              "g=2\n");
    EXPECT_TRUE(writePrivateProfileString("first", "A", "one", "keep.ini"));      // replace, keeps spelling "a"
    // The new key goes below "not a key" but above the blank line, so the comment that introduces
    // [Second] stays next to its section.
    EXPECT_TRUE(writePrivateProfileString("First", "c", "3", "keep.ini"));        // new key after the last line
    // Deleting the last key leaves the [Second] header standing.
    EXPECT_TRUE(writePrivateProfileString("Second", "x", nullptr, "keep.ini"));   // delete a key
    // A null key deletes the section, whatever the value argument is. The comment inside the first
    // block goes with it.
    EXPECT_TRUE(writePrivateProfileString("GONE", nullptr, "ignored", "keep.ini"));  // every [gone] block
    EXPECT_TRUE(writePrivateProfileString("Third", "t", "new value", "keep.ini"));
    // Deleting something that is not there counts as success and changes nothing.
    EXPECT_TRUE(writePrivateProfileString("Nowhere", "k", nullptr, "keep.ini"));
    EXPECT_TRUE(writePrivateProfileString("Nowhere", nullptr, nullptr, "keep.ini"));
    EXPECT_EQ(readText(file),
              "; header comment\n"
              "[First]\n"
              "a=one\n"
              "; about b\n"
              "b=2\n"
              "not a key\n"
              "c=3\n"
              "\n"
              "; notes of Second\n"
              "[Second]\n"
              "\n"
              "[Third]\n"
              "t=new value\n");
    EXPECT_EQ(getPrivateProfileString("First", "a", "", "keep.ini"), "one");
    EXPECT_EQ(getPrivateProfileString("Gone", "g", "none", "keep.ini"), "none");
    EXPECT_EQ(getPrivateProfileString("Third", "T", "", "keep.ini"), "new value");
}

TEST_F(Profile, WritesKeepLineEndsAndTheByteOrderMark)
{
    const fs::path file = windowsDir_ / "crlf.ini";
    // The mark stands directly before [S], so the section is found only if the reader skips it.
    // The last line has no line end, so the first write has to add one before its own entry.
    writeText(file, "\xEF\xBB\xBF[S]\r\nk=v\r\n; note\r\nlast=x");
    EXPECT_EQ(getPrivateProfileString("S", "k", "", "crlf.ini"), "v");
    EXPECT_TRUE(writePrivateProfileString("S", "n", "1", "crlf.ini"));
    EXPECT_TRUE(writePrivateProfileString("T", "m", "2", "crlf.ini"));
    // Added lines take the CRLF of the existing ones, and a new section is set off by an empty
    // line.
    EXPECT_EQ(readText(file), "\xEF\xBB\xBF[S]\r\nk=v\r\n; note\r\nlast=x\r\nn=1\r\n\r\n[T]\r\nm=2\r\n");
}

// A bare CR at the end of the file ends its last line; a line written after
// it needs a real line end in between, or both entries would be lost.
TEST_F(Profile, WriteAfterALastLineEndingInABareCrKeepsEveryEntryReadable)
{
    struct Case {
        const char* before;
        const char* after;
        const char* section;  // of the entry that was there
        const char* key;
        const char* value;
    };
    // The bare CR is replaced by the line end used elsewhere in the file, or by LF when there is
    // no other, as in the last row. That row holds only a header, so its null section means there
    // is no earlier entry to look up.
    const Case cases[] = {
        {"[s]\nx=1\r", "[s]\nx=1\nk=v\n", "s", "x", "1"},
        {"[s]\r\nx=1\r", "[s]\r\nx=1\r\nk=v\r\n", "s", "x", "1"},
        {"[t]\ny=2\r", "[t]\ny=2\n\n[s]\nk=v\n", "t", "y", "2"},
        {"[s]\r", "[s]\nk=v\n", nullptr, nullptr, nullptr},
    };
    const fs::path file = windowsDir_ / "cr.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeText(file, c.before);
        EXPECT_TRUE(writePrivateProfileString("s", "k", "v", "cr.ini"));
        EXPECT_EQ(readText(file), c.after);
        EXPECT_EQ(getPrivateProfileString("s", "k", "", "cr.ini"), "v");
        if (c.section != nullptr) {
            EXPECT_EQ(getPrivateProfileString(c.section, c.key, "", "cr.ini"), c.value);
        }
    }
}

TEST_F(Profile, WriteCreatesTheWindowsDirectoryAndTheFile)
{
    const fs::path dir = root_ / "not" / "yet";
    // Two directory levels are missing here, so creating just the last one would not be enough.
    // This object overrides the fixture's setting until the test ends.
    EnvVar w("QYX_WINDOWS_DIR", dir.string());
    EXPECT_TRUE(writePrivateProfileString("Explorer", "User", "anna", "vx_base.ini"));
    EXPECT_EQ(readText(dir / "vx_base.ini"), "[Explorer]\nUser=anna\n");
    EXPECT_TRUE(writePrivateProfileString(std::string("Explorer"), "Company", "7", "vx_base.ini"));
    EXPECT_EQ(getPrivateProfileInt("explorer", "company", 0, "vx_base.ini"), 7);

    // An absolute name in a missing directory is not created.
    EXPECT_FALSE(writePrivateProfileString("S", "k", "v", (root_ / "absent" / "x.ini").string()));
    EXPECT_FALSE(fs::exists(root_ / "absent"));
}

TEST_F(Profile, DeletingFromAMissingFileSucceedsWithoutCreatingIt)
{
    EXPECT_TRUE(writePrivateProfileString("S", "k", nullptr, "none.ini"));
    EXPECT_TRUE(writePrivateProfileString("S", nullptr, nullptr, "none.ini"));
    EXPECT_FALSE(fs::exists(windowsDir_ / "none.ini"));
    // With section, key and value all null the call succeeds, unlike a null section combined with
    // a value, which is refused.
    EXPECT_TRUE(writePrivateProfileString(nullptr, nullptr, nullptr, "none.ini"));  // flush: nothing cached
}

TEST_F(Profile, WriteRefusesTextsThatWouldBreakTheFile)
{
    const fs::path file = windowsDir_ / "safe.ini";
    const std::string original = "[S]\nk=v\n";
    writeText(file, original);
    struct Case {
        const char *section, *key, *value;
    };
    // The rows cover missing or blank names, a "]" that would end the section name early, an "="
    // that would move the end of the key, line breaks that would start a new line, and keys whose
    // first character would turn the line into a comment or a header. A blank key is refused for a
    // delete as well.
    const Case cases[] = {
        {nullptr, "k", "v"},      {nullptr, nullptr, "v"}, {"", "k", "v"},        {"  ", "k", "v"},
        {"S", "", "v"},           {"S", " ", nullptr},     {"a]b", "k", "v"},     {"S", "a=b", "v"},
        {"S\n[X", "k", "v"},      {"S", "k\r", "v"},       {"S", "k", "v\n[Evil]"}, {"S", ";k", "v"},
        {"S", "[k", "v"},         {"S", "#k", "v"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(writePrivateProfileString(c.section, c.key, c.value, "safe.ini"))
            << (c.section ? c.section : "(null)") << " / " << (c.key ? c.key : "(null)");
    }
    EXPECT_FALSE(writePrivateProfileString("S", "k", "v", nullptr));
    EXPECT_FALSE(writePrivateProfileString("S", "k", "v", ""));
    // One comparison after the loop is enough, since a change by any of the refused calls would
    // show here.
    EXPECT_EQ(readText(file), original);
}

TEST_F(Profile, WriteReplacesTheFileAtomically)
{
    const fs::path file = windowsDir_ / "atomic.ini";
    writeText(file, "[S]\nk=v\n");
    ::chmod(file.c_str(), 0600);
    // The inode and mode are recorded first. Replacing the file by renaming a new one over it
    // changes the inode, while the mode has to be carried over to the new file explicitly.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_TRUE(writePrivateProfileString("S", "k", "w", "atomic.ini"));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place";
    // The mask drops the file type bits and keeps the permission bits.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(windowsDir_)) names.push_back(e.path().filename().string());
    // The directory was empty at the start, so a leftover of any name would show. This check has
    // to come before the links below are created.
    EXPECT_EQ(names, std::vector<std::string>{"atomic.ini"}) << "a temporary file was left behind";

    // Through a symbolic link the target changes and the link stays.
    const fs::path real = root_ / "real.ini";
    writeText(real, "[S]\nk=v\n");
    // Renaming onto the link's own path would replace the link, so the write has to resolve it
    // first and replace real.ini.
    fs::create_symlink(real, windowsDir_ / "link.ini");
    EXPECT_TRUE(writePrivateProfileString("S", "k", "linked", "link.ini"));
    EXPECT_TRUE(fs::is_symlink(windowsDir_ / "link.ini"));
    EXPECT_EQ(readText(real), "[S]\nk=linked\n");

    // A dangling link is refused rather than replaced.
    fs::create_symlink(root_ / "nowhere.ini", windowsDir_ / "dangling.ini");
    EXPECT_FALSE(writePrivateProfileString("S", "k", "v", "dangling.ini"));
    EXPECT_TRUE(fs::is_symlink(windowsDir_ / "dangling.ini"));
}

TEST_F(Profile, ConcurrentWritersLoseNoEntry)
{
    // Four processes add 40 keys each to one section, so 160 must remain. If two writers read the
    // same state, the later replacement would drop the other's key. Separate processes are used
    // because a lock inside one process would not prevent that.
    constexpr int kWriters = 4;
    constexpr int kKeys = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit, so it runs neither TearDown, which would delete the
        // shared directory under the other writers, nor the rest of the test.
        if (pid == 0) {
            bool ok = true;
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
                // The write stands before && so that it still runs after an earlier failure, and
                // ok remembers that failure.
                ok = writePrivateProfileString("Shared", key, std::to_string(k), "shared.ini") && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status is meaningful only for a child that ended normally, so that is tested
        // first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The count shows that no key is lost or listed twice. The loop below then checks that each
    // key has its own value.
    EXPECT_EQ(getPrivateProfileKeyNames("Shared", "shared.ini").size(), static_cast<std::size_t>(kWriters * kKeys));
    for (int w = 0; w < kWriters; ++w) {
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
            EXPECT_EQ(getPrivateProfileInt("Shared", key, -1, "shared.ini"), k) << key;
        }
    }
}

TEST_F(Profile, ProfileCallsUseWinIniInTheWindowsDirectory)
{
    // win.ini does not exist yet, so the default comes back.
    EXPECT_EQ(getProfileInt("Monitor", "Level", 0), 0);
    EXPECT_TRUE(writeProfileString("Monitor", "Level", "2"));
    EXPECT_TRUE(writeProfileString(std::string("MSAPPS"), std::string("MSINFO"), std::string("")));
    EXPECT_EQ(readText(windowsDir_ / "win.ini"), "[Monitor]\nLevel=2\n\n[MSAPPS]\nMSINFO=\n");
    EXPECT_EQ(getProfileInt("monitor", "level", 0), 2);
    // The stored empty value counts as found and hides the default. The next line asks for a key
    // that is not there and gets it.
    EXPECT_EQ(getProfileString("MSAPPS", "MSINFO", "%@#"), "");
    EXPECT_EQ(getProfileString("MSAPPS", "Other", "%@#"), "%@#");
    char buffer[16];
    // The two names with their NULs take 8 + 7 = 15 bytes, and the final NUL fills the buffer
    // exactly. Nothing is cut, and the count leaves out the final NUL.
    EXPECT_EQ(getProfileString(nullptr, nullptr, "", buffer, sizeof buffer), 15u);
    EXPECT_EQ(std::string(buffer, 16), std::string("Monitor\0MSAPPS\0\0", 16));
    // Null key and value remove the whole section, so the next read falls back to its default.
    EXPECT_TRUE(writeProfileString("Monitor", nullptr, nullptr));
    EXPECT_EQ(getProfileInt("Monitor", "Level", -5), -5);
}
