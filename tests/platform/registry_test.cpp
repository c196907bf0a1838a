/*
 * Runs the registry calls against real hive files in a throwaway folder and checks return codes,
 * returned sizes, file text and what survives a second process. The fixture points
 * QYX_REGISTRY_DIR at a new temporary folder before a test and restores the old setting
 * afterwards, so tests share no hive. Small helpers build value data as bytes and turn the query
 * and enumeration calls into strings and lists that can be compared whole. Two tests need other
 * processes: they start a helper binary with a role in its environment, and a static initializer
 * carries out that role and exits. Such a child inherits QYX_REGISTRY_DIR, which is how it reaches
 * the same hive files as its parent.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program; startHelper walks it to build the
// child's environment.
extern char** environ;

using namespace qyx::platform;
namespace fs = std::filesystem;

namespace {

// Keeps the bytes as given, with no terminator added. A literal that holds NUL bytes must come in
// as a string_view with an explicit length, because the conversion from a plain literal stops at
// the first NUL.
std::string bytesOf(std::string_view text) { return std::string(text); }

// Text values are stored with their terminating NUL counted in the size, so "hello" becomes 6
// bytes. The size checks further down rely on that extra byte.
std::string textData(std::string_view text)
{
    std::string d(text);
    d += '\0';
    return d;
}

// Builds the four bytes by shifting, lowest byte first, so the result does not depend on the byte
// order of the machine: 42 gives 2a 00 00 00.
std::string dwordData(std::uint32_t n)
{
    std::string d(4, '\0');
    for (int b = 0; b < 4; ++b) d[static_cast<std::size_t>(b)] = static_cast<char>((n >> (8 * b)) & 0xFF);
    return d;
}

// The size passed on is the string's full length, embedded NULs included. Nothing is appended
// here, so text has to come through textData to carry its terminator.
std::int32_t setValue(const RegKey& key, std::string_view name, std::uint32_t type, const std::string& data)
{
    return RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size()));
}

// The value's data and type, or nothing when the query fails.
std::optional<std::string> queryValue(const RegKey& key, std::string_view name, std::uint32_t* type = nullptr)
{
    // A null buffer asks for the size alone; the second call then fetches the data into a buffer
    // of exactly that size. Any error from either call ends as nullopt, so a test that cares about
    // the code has to call RegQueryValueEx itself.
    std::uint32_t size = 0;
    if (RegQueryValueEx(key, name, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::string data(size, '\0');
    if (RegQueryValueEx(key, name, type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
    // The second call writes the size again, so the string is cut to what was really delivered.
    data.resize(size);
    return data;
}

// Binary mode keeps every byte, which the exact comparisons of hive text need. A file that cannot
// be opened reads as an empty string.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream is closed when the function returns, so the content has left
// its buffer before the next registry call opens the file.
void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Asks for index 0, 1, 2 and so on until a call fails. The end of the list is the one failure
// accepted; another code is recorded as a test failure, and the names gathered so far are still
// returned, so the loop cannot hang.
std::vector<std::string> valueNames(const RegKey& key)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
        char name[256];
        // Goes in as the buffer's capacity and comes back as the name's length, so it has to be
        // set anew on each pass. Otherwise a short name would shrink the room for the next one.
        std::uint32_t size = sizeof name;
        const std::int32_t rc = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        // On success the size leaves out the terminator, so it is the length of the string to
        // build.
        names.emplace_back(name, size);
    }
    return names;
}

// Works like valueNames, for the direct subkeys of the key. The names come back in the order of
// the enumeration, unsorted by this helper, so tests can check that order.
std::vector<std::string> subkeyNames(const RegKey& key)
{
    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
        char name[300];
        std::uint32_t size = sizeof name;
        const std::int32_t rc = RegEnumKeyEx(key, i, name, &size);
        if (rc != ERROR_SUCCESS) {
            EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
            break;
        }
        names.emplace_back(name, size);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Helper processes. A test starts this test binary again with
// QYX_REGISTRY_HELPER set; the binary then does the helper's work and exits
// before any test runs.

constexpr const char* kSharedKey = "Software\\A\\B";

// Child side of the test that passes a value between processes. Each step that can fail has its
// own exit code: 2 for setup, 3 for a missing value, 4 for a wrong type or text, 5 for the write
// and 6 for the close. The code in the parent's failure message therefore names the step.
int helperReadThenWrite()
{
    const char* expect = std::getenv("QYX_REGISTRY_HELPER_EXPECT");
    RegKey key;
    if (expect == nullptr || RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSharedKey, key) != ERROR_SUCCESS) return 2;
    std::uint32_t type = 0;
    const auto got = queryValue(key, "FromParent", &type);
    if (!got) return 3;
    if (type != REG_SZ || *got != textData(expect)) return 4;
    if (setValue(key, "FromChild", REG_SZ, textData(std::string(expect) + " (child)")) != ERROR_SUCCESS) return 5;
    return RegCloseKey(key) == ERROR_SUCCESS ? 0 : 6;
}

// Child side of the concurrent writers test. It writes count values named prefix0, prefix1 and so
// on, each holding its own index, so the parent can check every name against its number.
int helperWriteMany()
{
    const char* prefix = std::getenv("QYX_REGISTRY_HELPER_PREFIX");
    const char* count = std::getenv("QYX_REGISTRY_HELPER_COUNT");
    const char* fd = std::getenv("QYX_REGISTRY_HELPER_FD");
    if (prefix == nullptr || count == nullptr || fd == nullptr) return 2;
    // Start line: the parent closes the pipe's write end once every writer runs.
    char c;
    // Nothing is ever written to the pipe, so read blocks until end of file and then returns 0.
    // End of file needs every copy of the write end closed, including the one this process
    // inherited, which startHelper closes before the exec.
    while (::read(std::atoi(fd), &c, 1) > 0) {
    }
    const int n = std::atoi(count);
    for (int i = 0; i < n; ++i) {
        // The key is created or opened again in each round, so that call also competes with the
        // other writer and not just the value write.
        RegKey key;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSharedKey, key) != ERROR_SUCCESS) return 10;
        const std::string name = prefix + std::to_string(i);
        if (setValue(key, name, REG_DWORD, dwordData(static_cast<std::uint32_t>(i))) != ERROR_SUCCESS) return 11;
        RegCloseKey(key);
    }
    return 0;
}

// The initializer runs while static objects are set up, before gtest's main gets control. Without
// a role in the environment it returns false and the tests run as usual. An unknown role exits
// with 100, so a misspelt one fails the parent's check instead of running the whole test suite in
// the child.
[[maybe_unused]] const bool helperDispatched = [] {
    const char* role = std::getenv("QYX_REGISTRY_HELPER");
    if (role == nullptr) return false;
    if (std::strcmp(role, "read-then-write") == 0) std::exit(helperReadThenWrite());
    if (std::strcmp(role, "write-many") == 0) std::exit(helperWriteMany());
    std::exit(100);
}();

// Starts the helper with the environment of this process plus `extra`;
// `closeInChild` is a descriptor the child must not keep.
pid_t startHelper(const std::vector<std::string>& extra, int closeInChild = -1)
{
    // QYX_TEST_HELPER can name another binary to start. Unset or empty, the choice falls on
    // /proc/self/exe, the Linux link to the running program, which still leads to this binary
    // after the fork.
    const char* helper = std::getenv("QYX_TEST_HELPER");
    const std::string exe = helper != nullptr && *helper != '\0' ? helper : "/proc/self/exe";
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "QYX_REGISTRY_HELPER", 19) != 0) env.emplace_back(*e);
    // The loop above dropped inherited entries that begin with the 19 characters of
    // QYX_REGISTRY_HELPER, which covers the _EXPECT, _PREFIX, _COUNT and _FD variants too. The
    // role settings in `extra` are therefore the only ones the child sees.
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not change from here on. Both
    // arrays are complete before the fork, which leaves the child nothing to allocate between fork
    // and exec.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), nullptr};
    const pid_t pid = ::fork();
    // execve returns only when it fails; the child then ends with 127. _exit skips exit handlers
    // and the flushing of stdio buffers copied from the parent, which would otherwise print
    // pending output twice.
    if (pid == 0) {
        if (closeInChild >= 0) ::close(closeInChild);
        ::execve(exe.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Gives the exit code of a normal end and -1 for a failed wait or a child ended by a signal, so a
// comparison with 0 also catches a crash.
int waitForExit(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---------------------------------------------------------------------------

// Each test works in a fresh QYX_REGISTRY_DIR.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // string holds the real folder name afterwards.
        std::string tmpl = (fs::temp_directory_path() / "qyx-registry-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        // Stays empty when the variable was not set. TearDown can then tell unset from set to an
        // empty text and restore either state.
        if (const char* old = std::getenv("QYX_REGISTRY_DIR")) saved_ = old;
        ::setenv("QYX_REGISTRY_DIR", dir_.c_str(), 1);
    }

    void TearDown() override
    {
        if (saved_)
            ::setenv("QYX_REGISTRY_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("QYX_REGISTRY_DIR");
        // The overload with an error code does not throw, so a failed clean-up does not turn into
        // a test failure.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Each hive has one file, named after its root key: dir_/HKEY_LOCAL_MACHINE.reg, for example.
    std::string hiveFile(const char* name) const { return dir_ + "/" + name + ".reg"; }

    std::string dir_;
    std::optional<std::string> saved_;
};

// Checks both directions between two processes. The parent keeps its key open all the while, so
// the last queries also show that an open handle sees what another process wrote after this one
// had read the hive.
TEST_F(Registry, ValueWrittenByOneProcessIsReadByAnother)
{
    // Holds quotes, backslashes, a backslash at the end of a word and characters of two, three and
    // four UTF-8 bytes, so escaping and encoding both have to survive the way through the file.
    const std::string text = "say \"hi\" to C:\\dir\\ and Größe € 🙂";
    RegKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key, "FromParent", REG_SZ, textData(text)), ERROR_SUCCESS);
    EXPECT_FALSE(queryValue(key, "FromChild"));  // this process has read the hive now

    const pid_t pid = startHelper({"QYX_REGISTRY_HELPER=read-then-write", "QYX_REGISTRY_HELPER_EXPECT=" + text});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitForExit(pid), 0) << "the helper did not read the value written here";

    std::uint32_t type = 0;
    // An empty optional compares unequal to a string, so a missing value fails here with no
    // separate check.
    EXPECT_EQ(queryValue(key, "FromChild", &type), textData(text + " (child)"));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(queryValue(key, "FromParent"), textData(text));
}

// Two processes write 120 values each into one key at the same time. If one of them saved the hive
// from a state read before the other's write, that write would vanish and the count would fall
// below 240.
TEST_F(Registry, ConcurrentWritersLoseNoValue)
{
    constexpr int kCount = 120;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> pids;
    for (const char* prefix : {"first", "second"}) {
        // The descriptor number can travel as text because a descriptor keeps its number through
        // fork and exec. Each child gets the write end as the descriptor to close.
        pids.push_back(startHelper({"QYX_REGISTRY_HELPER=write-many", std::string("QYX_REGISTRY_HELPER_PREFIX=") + prefix,
                                    "QYX_REGISTRY_HELPER_COUNT=" + std::to_string(kCount),
                                    "QYX_REGISTRY_HELPER_FD=" + std::to_string(start[0])},
                                   start[1]));
        ASSERT_GT(pids.back(), 0);
    }
    ::close(start[0]);
    ::close(start[1]);  // both writers start now
    for (pid_t pid : pids) EXPECT_EQ(waitForExit(pid), 0);

    RegKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
    // The total catches lost or additional names; the loop after it then checks that each name
    // still carries its own index as data.
    EXPECT_EQ(valueNames(key).size(), 2u * kCount);
    for (const char* prefix : {"first", "second"})
        for (int i = 0; i < kCount; ++i) {
            const std::string name = prefix + std::to_string(i);
            EXPECT_EQ(queryValue(key, name), dwordData(static_cast<std::uint32_t>(i))) << name;
        }
}

// Covers a missing hive file, a missing last part of a path, a missing part in the middle and the
// same path in another hive. Each gives the same answer as a missing value.
TEST_F(Registry, MissingKeyOrValueAnswersNotFound)
{
    RegKey key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\A", key), ERROR_FILE_NOT_FOUND);  // no file yet
    EXPECT_FALSE(key.isOpen());
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\A\\B", key), ERROR_SUCCESS);

    RegKey other;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\A\\C", other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\X\\B", other), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A\\B", other), ERROR_FILE_NOT_FOUND);  // other hive

    std::uint32_t size = 16;
    char buf[16];
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, buf, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, "", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);  // no default value
    EXPECT_EQ(RegDeleteValue(key, "Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\A\\C"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\X"), ERROR_FILE_NOT_FOUND);
    // Not found is an ordinary answer and leaves no fault behind. The last fault is for hive files
    // that cannot be read, as the test with bad lines shows.
    EXPECT_EQ(RegGetLastFault().code, ERROR_SUCCESS);
}

// A buffer that is too small must yield the needed size and stay untouched, so that a caller can
// allocate and ask again. The value types differ because their stored forms differ, while the
// sizes reported are those of the data handed in.
TEST_F(Registry, TooSmallBufferAnswersMoreDataWithTheNeededSize)
{
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
    };
    const std::vector<Case> cases = {
        {"Text", REG_SZ, textData("hello")},
        {"Number", REG_DWORD, dwordData(42)},
        {"Expand", REG_EXPAND_SZ, textData("%TEMP%\\x")},
        {"Multi", REG_MULTI_SZ, bytesOf(std::string_view("a\0bc\0\0", 6))},
    };
    RegKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Sizes", key), ERROR_SUCCESS);
    for (const auto& c : cases) ASSERT_EQ(setValue(key, c.name, c.type, c.data), ERROR_SUCCESS);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto len = static_cast<std::uint32_t>(c.data.size());
        std::uint32_t type = 0, size = 0;
        EXPECT_EQ(RegQueryValueEx(key, c.name, &type, nullptr, &size), ERROR_SUCCESS);  // size only
        EXPECT_EQ(size, len);
        EXPECT_EQ(type, c.type);

        // The filler makes a partial copy visible: after the refused call every byte must still be
        // Z.
        std::string buf(len, 'Z');
        // One byte short is the tightest failing case. For "hello" that is 5 of 6 bytes, and the
        // call has to answer 6.
        size = len - 1;
        EXPECT_EQ(RegQueryValueEx(key, c.name, &type, buf.data(), &size), ERROR_MORE_DATA);
        EXPECT_EQ(size, len);
        EXPECT_EQ(buf, std::string(len, 'Z'));

        size = len;
        EXPECT_EQ(RegQueryValueEx(key, c.name, &type, buf.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, len);
        EXPECT_EQ(buf, c.data);
    }

    // Enumeration: the name and the data buffers each answer the size needed.
    char name[8];
    std::uint32_t nameSize = 4;  // "Text" needs 5 with its terminator
    std::uint32_t dataSize = 64;
    char data[64];
    // The two meanings of the name size meet here: a refused call answers the room needed with
    // terminator, 5 for "Text", while a successful one answers the length without it, 4.
    EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 5u);
    nameSize = sizeof name;
    // Now the name fits and the data does not: "hello" needs 6 bytes with its terminator. Each
    // size is set again before a call because the previous one has overwritten it.
    dataSize = 5;
    EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 6u);
    nameSize = sizeof name;
    dataSize = 6;
    EXPECT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, data, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, nameSize), "Text");
    EXPECT_EQ(std::string(data, dataSize), textData("hello"));

    RegKey software(HKEY_LOCAL_MACHINE);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", software), ERROR_SUCCESS);
    nameSize = 5;  // "Sizes" needs 6
    EXPECT_EQ(RegEnumKeyEx(software, 0, name, &nameSize), ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 6u);
}

// Lookup ignores case beyond ASCII as well, so Ä has to match ä. The spelling given at creation is
// the one that is kept, reported and written to the file.
TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirSpelling)
{
    RegKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\MixedCase\\Äpfel", key), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key, "ValueName", REG_SZ, textData("one")), ERROR_SUCCESS);

    RegKey again;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\mixedcase\\äPFEL", again), ERROR_SUCCESS);
    // path() answers the stored spelling, not the one used to open the key.
    EXPECT_EQ(again.path(), "Software\\MixedCase\\Äpfel");
    EXPECT_EQ(queryValue(again, "VALUENAME"), textData("one"));

    // Writing under another spelling replaces the value and keeps its name.
    ASSERT_EQ(setValue(again, "valuename", REG_SZ, textData("two")), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key), std::vector<std::string>{"ValueName"});
    EXPECT_EQ(queryValue(key, "ValueName"), textData("two"));

    // Creating under another spelling opens the existing key.
    RegKey created;
    // The three existing parts are matched without case and keep their names; just the new last
    // part takes its spelling from this call.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\MIXEDCASE\\ÄPFEL\\Neu", created), ERROR_SUCCESS);
    EXPECT_EQ(created.path(), "Software\\MixedCase\\Äpfel\\Neu");
    RegKey software;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software", software), ERROR_SUCCESS);
    EXPECT_EQ(subkeyNames(software), std::vector<std::string>{"MixedCase"});

    const std::string file = readFile(hiveFile("HKEY_LOCAL_MACHINE"));
    // Searching for the key line and the value line as one piece also proves that the value stands
    // directly under its key.
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\MixedCase\\Äpfel]\n\"ValueName\"=\"two\"\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\MixedCase\\Äpfel\\Neu]\n"), std::string::npos) << file;
}

// Pins the exact file text, then reads that text back through another folder, so writer and reader
// are checked against the same fixed string and not merely against each other.
TEST_F(Registry, ValuesAreWrittenInTheExportStyleAndReadBack)
{
    struct Case {
        const char* name;
        std::uint32_t type;
        std::string data;
    };
    // Each entry takes its own way into the file. Plain text is quoted and escaped, but "a\nb"
    // becomes hex(1) because a quoted value has to stay on one line. The expandable and multiple
    // strings go out as UTF-16 with the low byte first, so é, two bytes in UTF-8, turns into
    // e9,00. Binary data is listed byte by byte.
    const std::vector<Case> cases = {
        {"", REG_SZ, textData("default")},
        {"Quote \"q\" \\", REG_SZ, textData("say \"hi\" C:\\dir\\ Größe €")},
        {"Number", REG_DWORD, dwordData(42)},
        {"Path", REG_EXPAND_SZ, textData("%T\\x")},
        {"List", REG_MULTI_SZ, bytesOf(std::string_view("a\0é\0\0", 6))},
        {"Lines", REG_SZ, textData("a\nb")},
        {"Blob", REG_BINARY, bytesOf(std::string_view("\x00\x01\xff", 3))},
        {"Long", REG_BINARY, std::string(30, '\x11')},
        {"Empty", REG_SZ, textData("")},
    };
    RegKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, "CLSID\\{0A1B}\\InprocServer32", key), ERROR_SUCCESS);
    for (const auto& c : cases) ASSERT_EQ(setValue(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;

    // Parent keys get a line of their own even without values. The long value shows the wrapping:
    // 22 of its 30 bytes stand on the first line, which ends in a backslash at 78 characters, and
    // the other 8 follow after two spaces.
    const std::string expected =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_CLASSES_ROOT]\n"
        "\n"
        "[HKEY_CLASSES_ROOT\\CLSID]\n"
        "\n"
        "[HKEY_CLASSES_ROOT\\CLSID\\{0A1B}]\n"
        "\n"
        "[HKEY_CLASSES_ROOT\\CLSID\\{0A1B}\\InprocServer32]\n"
        "@=\"default\"\n"
        "\"Quote \\\"q\\\" \\\\\"=\"say \\\"hi\\\" C:\\\\dir\\\\ Größe €\"\n"
        "\"Number\"=dword:0000002a\n"
        "\"Path\"=hex(2):25,00,54,00,5c,00,78,00,00,00\n"
        "\"List\"=hex(7):61,00,00,00,e9,00,00,00,00,00\n"
        "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
        "\"Blob\"=hex:00,01,ff\n"
        "\"Long\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n"
        "  11,11,11,11,11,11,11,11\n"
        "\"Empty\"=\"\"\n"
        "\n";
    const std::string file = hiveFile("HKEY_CLASSES_ROOT");
    EXPECT_EQ(readFile(file), expected);

    // The same text, read from a hive file this process has not written.
    const std::string other = dir_ + "/other";
    ASSERT_TRUE(fs::create_directory(other));
    writeFile(other + "/HKEY_CLASSES_ROOT.reg", expected);
    ::setenv("QYX_REGISTRY_DIR", other.c_str(), 1);
    RegKey read;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "clsid\\{0a1b}\\inprocserver32", read), ERROR_SUCCESS);
    std::vector<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t type = 0;
        EXPECT_EQ(queryValue(read, c.name, &type), c.data);
        EXPECT_EQ(type, c.type);
        names.emplace_back(c.name);
    }
    // The order of the values has to survive as well, which the single lookups above cannot show.
    EXPECT_EQ(valueNames(read), names);
}

TEST_F(Registry, ReadsTheExportStyleOfOtherWriters)
{
    // CRLF line ends, upper-case hex digits, dword with fewer digits, a key
    // given twice, a parent key not listed.
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\A\\B]\r\n"
        "\"N\"=dword:2A\r\n"
        "\"H\"=hex(2):41,00,\\\r\n"
        "    42,00,00,00\r\n"
        "\r\n"
        "[hkey_local_machine\\software\\a\\b]\r\n"
        "\"X\"=hex:0A,0B\r\n";
    writeFile(hiveFile("HKEY_LOCAL_MACHINE"), text);
    RegKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSharedKey, key), ERROR_SUCCESS);
    // Fewer than eight digits are accepted, in either case: 2A is 42.
    EXPECT_EQ(queryValue(key, "N"), dwordData(42));
    // The joined list 41,00,42,00,00,00 is UTF-16 for A, B and a terminator, which comes back as
    // the three bytes of textData("AB").
    EXPECT_EQ(queryValue(key, "H"), textData("AB"));
    // X stands under the second, lower-case heading and is still found through the handle that
    // gave N, so both sections were merged into one key.
    EXPECT_EQ(queryValue(key, "X"), bytesOf("\x0a\x0b"));
    RegKey a;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\A", a), ERROR_SUCCESS);
    // The file names just A\B, so its parent A has to come into being while reading.
    EXPECT_EQ(subkeyNames(a), std::vector<std::string>{"B"});
}

// A path of `levels` keys named k.
std::string deepPath(std::size_t levels)
{
    std::string path = "k";
    // Three levels give k\k\k. The loop starts at 1 because the first key is already in place.
    for (std::size_t i = 1; i < levels; ++i) path += "\\k";
    return path;
}

// A hive that cannot be read completely is refused as a whole. Reading calls and changing calls
// must both answer ERROR_BADDB, and the file must keep its bytes, because saving a partly read
// hive would drop whatever came after the bad line.
TEST_F(Registry, HiveFileWithABadLineIsRefusedAndLeftUnchanged)
{
    const std::string head = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    const std::vector<Case> cases = {
        {"wrong header", "Windows Registry Editor Version 4.00\n\n[HKEY_LOCAL_MACHINE]\n", 1},
        {"value before any key", "Windows Registry Editor Version 5.00\n\n\"x\"=\"y\"\n", 3},
        {"unknown escape", head + "\"a\"=\"b\"\n\"c\"=\"C:\\temp\"\n", 5},
        {"missing closing quote", head + "\"a\"=\"b\n", 4},
        {"text after the quote", head + "\"a\"=\"b\" x\n", 4},
        {"dword too long", head + "\"a\"=dword:000000001\n", 4},
        {"dword not hex", head + "\"a\"=dword:0000002g\n", 4},
        {"odd UTF-16 length", head + "\"a\"=hex(2):41,00,42\n", 4},
        {"bad byte on a continuation line", head + "\"a\"=hex:01,02,\\\n  03,zz\n\n", 5},
        {"continued past the end", head + "\"a\"=hex:01,\\\n", 4},
        {"key of another hive", head + "\n[HKEY_CURRENT_USER\\Software]\n", 5},
        {"empty key name", head + "\n[HKEY_LOCAL_MACHINE\\Software\\\\X]\n", 5},
        {"same value twice", head + "\"Name\"=\"1\"\n\"NAME\"=\"2\"\n", 5},
        {"text not UTF-8", head + "\"a\"=\"\xC3\x28\"\n", 4},
        {"stray line", head + "\"a\"=\"b\"\ngarbage\n", 5},
        {"deletion line", head + "\"a\"=-\n", 4},
        {"key too deep", head + "\n[HKEY_LOCAL_MACHINE\\" + deepPath(50000) + "]\n", 5},
        // Files cut short inside their last line, some of which would read
        // as a shorter value.
        {"cut in the digits of a dword", head + "\"a\"=dword:0000002", 4},
        {"hex list cut after a continued line", head + "\"a\"=hex:01,02,\\\n  03", 5},
        {"cut between CR and LF", head + "\"a\"=\"b\"\r", 4},
        {"key line cut after its bracket", head + "\n[HKEY_LOCAL_MACHINE\\Software\\X]", 5},
        {"header cut before its line end", "Windows Registry Editor Version 5.00", 1},
    };
    const std::string file = hiveFile("HKEY_LOCAL_MACHINE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path gets new content in each round, so the registry also has to notice that
        // the file changed since its last read.
        writeFile(file, c.text);

        RegKey key;
        // The fault is also printed to stderr. Capturing it allows a check that the message names
        // the file and the line.
        testing::internal::CaptureStderr();
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", key), ERROR_BADDB);
        const std::string err = testing::internal::GetCapturedStderr();
        const RegistryFault fault = RegGetLastFault();
        EXPECT_EQ(fault.code, ERROR_BADDB);
        EXPECT_EQ(fault.file, file);
        EXPECT_EQ(fault.line, c.line);
        EXPECT_NE(err.find(file + ", line " + std::to_string(c.line) + ":"), std::string::npos) << err;

        // From here on come the calls that would save the hive. One of them going through would
        // replace the broken file, which the byte comparison at the end of the round would show.
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\New", key), ERROR_BADDB);
        EXPECT_EQ(setValue(HKEY_LOCAL_MACHINE, "v", REG_SZ, textData("x")), ERROR_BADDB);
        EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, ""), ERROR_BADDB);
        EXPECT_EQ(RegDeleteValue(HKEY_LOCAL_MACHINE, "v"), ERROR_BADDB);
        EXPECT_EQ(RegGetLastFault().line, c.line);
        EXPECT_EQ(readFile(file), c.text);
    }
    // Nothing but the hive and its lock file was made; no temporary file is left.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(dir_)) entries.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"}));

    // Other hives stay usable, and the hive is taken again once repaired.
    EXPECT_EQ(setValue(HKEY_CURRENT_USER, "v", REG_SZ, textData("x")), ERROR_SUCCESS);
    // The shared head alone is a valid hive with the key Software, so it can serve as the repaired
    // file.
    writeFile(file, head);
    RegKey key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", key), ERROR_SUCCESS);
    // A successful call after the repair also clears the fault left by the earlier rounds.
    EXPECT_EQ(RegGetLastFault().code, ERROR_SUCCESS);
}

// Deleting a single key and deleting a tree differ in what they accept: the first refuses a key
// that still has subkeys, the second takes everything below. Handles opened earlier must notice
// that their key is gone.
TEST_F(Registry, DeleteKeyKeepsAKeyWithSubkeysAndDeleteTreeRemovesIt)
{
    RegKey leaf, sub;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\T\\Sub1\\Leaf", leaf), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\T\\Sub0", sub), ERROR_SUCCESS);
    ASSERT_EQ(setValue(leaf, "v", REG_DWORD, dwordData(1)), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\T"), ERROR_ACCESS_DENIED);
    // An empty path on a predefined key would mean the root of the hive itself, which cannot be
    // deleted this way.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "software\\t\\sub0"), ERROR_SUCCESS);
    // Writing through a handle whose key was deleted fails and does not bring the key back.
    EXPECT_EQ(setValue(sub, "v", REG_DWORD, dwordData(1)), ERROR_KEY_DELETED);

    RegKey t;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\T", t), ERROR_SUCCESS);
    EXPECT_EQ(subkeyNames(t), std::vector<std::string>{"Sub1"});
    ASSERT_EQ(setValue(t, "tv", REG_DWORD, dwordData(1)), ERROR_SUCCESS);

    // With an empty subkey the tree below the key goes and the key stays.
    EXPECT_EQ(RegDeleteTree(t, ""), ERROR_SUCCESS);
    EXPECT_TRUE(subkeyNames(t).empty());
    EXPECT_TRUE(valueNames(t).empty());
    EXPECT_EQ(queryValue(leaf, "v"), std::nullopt);
    std::uint32_t size = 0;
    // queryValue turns every error into nullopt, so the direct call is needed to tell a deleted
    // key from a missing value.
    EXPECT_EQ(RegQueryValueEx(leaf, "v", nullptr, nullptr, &size), ERROR_KEY_DELETED);

    // The key t itself outlived the tree deletion, so new subkeys can still be created through its
    // handle.
    ASSERT_EQ(RegCreateKeyEx(t, "Again\\Deeper", leaf), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\T"), ERROR_SUCCESS);
    RegKey gone;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\T", gone), ERROR_FILE_NOT_FOUND);
    // The two answers differ on purpose of the lookup: a path that no longer exists is not found,
    // while an open handle to the removed key reports the deletion.
    EXPECT_EQ(RegOpenKeyEx(t, "", gone), ERROR_KEY_DELETED);
    EXPECT_EQ(readFile(hiveFile("HKEY_LOCAL_MACHINE")).find("\\T"), std::string::npos);
}

// Subkeys are created as beta, Alpha, gamma and listed by name; values are created as z, a, m and
// listed in just that order.
TEST_F(Registry, EnumerationListsSubkeysByNameAndValuesInCreationOrder)
{
    RegKey key, sub;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Control Panel\\International", key), ERROR_SUCCESS);
    for (const char* name : {"beta", "Alpha", "gamma"}) ASSERT_EQ(RegCreateKeyEx(key, name, sub), ERROR_SUCCESS);
    for (const char* name : {"z", "a", "m"}) ASSERT_EQ(setValue(key, name, REG_SZ, textData(name)), ERROR_SUCCESS);

    EXPECT_EQ(subkeyNames(key), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"z", "a", "m"}));
    // Removes the value "a", since deletion ignores case like the other lookups.
    ASSERT_EQ(RegDeleteValue(key, "A"), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key, "z", REG_SZ, textData("changed")), ERROR_SUCCESS);  // keeps its place
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"z", "m"}));

    char name[16];
    std::uint32_t size = sizeof name;
    // An index equal to the number of entries is the first one past the end: two values are left,
    // so 2, and there are three subkeys, so 3 below.
    EXPECT_EQ(RegEnumValue(key, 2, name, &size, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(key, 3, name, &size), ERROR_NO_MORE_ITEMS);
}

// Covers handles that are not open and input that a line-based UTF-8 file cannot hold. The file is
// compared before and after, so a refusal has to come without a change on disk.
TEST_F(Registry, ClosedHandlesAndUnstorableNamesOrTextsAreRefused)
{
    // A RegKey made without arguments is not open, and calls on it answer like calls on a closed
    // one.
    RegKey never;
    std::uint32_t size = 0;
    EXPECT_EQ(RegQueryValueEx(never, "v", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(never), ERROR_INVALID_HANDLE);

    RegKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software", key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(setValue(key, "v", REG_SZ, textData("x")), ERROR_INVALID_HANDLE);
    // The first close ends the handle, so a second close is an error and not a silent success.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    RegKey root(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
    EXPECT_TRUE(root.isOpen());  // predefined keys stay usable

    const std::string before = readFile(hiveFile("HKEY_LOCAL_MACHINE"));
    RegKey created;
    // These bytes are not valid UTF-8, which the text types need because their data is converted
    // when written. The next case is a two-byte lead followed by a plain character.
    EXPECT_EQ(setValue(root, "bad", REG_SZ, bytesOf("\xff\xfe")), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setValue(root, "bad", REG_MULTI_SZ, bytesOf("\xC3\x28")), ERROR_INVALID_PARAMETER);
    // A name with a line break would split its line in the hive file.
    EXPECT_EQ(setValue(root, "two\nlines", REG_SZ, textData("x")), ERROR_INVALID_PARAMETER);
    // A null pointer together with a size of 4 leaves nothing to copy from.
    EXPECT_EQ(RegSetValueEx(root, "v", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    // A leading backslash and a doubled one both produce an empty key name, and the third path has
    // a line break inside a name.
    EXPECT_EQ(RegCreateKeyEx(root, "\\Software\\X", created), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyEx(root, "Software\\\\X", created), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyEx(root, "Software\\Line\nBreak", created), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(readFile(hiveFile("HKEY_LOCAL_MACHINE")), before);

    // Binary data is stored as given, text-like bytes included.
    EXPECT_EQ(setValue(root, "raw", REG_BINARY, bytesOf("\xff\xfe")), ERROR_SUCCESS);
    EXPECT_EQ(queryValue(root, "raw"), bytesOf("\xff\xfe"));
}

// The limit itself has to work fully, with create, write, open and read; one level more is
// refused.
TEST_F(Registry, KeysNestUpToTheStatedDepthAndDeeperPathsAreRefused)
{
    RegKey deepest, sub;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, deepPath(kRegistryMaxDepth), deepest), ERROR_SUCCESS);
    ASSERT_EQ(setValue(deepest, "v", REG_DWORD, dwordData(7)), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, deepPath(kRegistryMaxDepth), sub), ERROR_SUCCESS);
    EXPECT_EQ(queryValue(sub, "v"), dwordData(7));

    const std::string before = readFile(hiveFile("HKEY_LOCAL_MACHINE"));
    RegKey k;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "k", k), ERROR_SUCCESS);
    // Depth counts from the root of the hive, not from the handle: a single short name below the
    // deepest key is already too much.
    EXPECT_EQ(RegCreateKeyEx(deepest, "x", sub), ERROR_INVALID_PARAMETER);
    // k lies on level 1, so a path of the full allowed length below it ends one level too deep.
    EXPECT_EQ(RegCreateKeyEx(k, deepPath(kRegistryMaxDepth), sub), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, deepPath(50000), sub), ERROR_INVALID_PARAMETER);
    // Opening a path that is too deep answers an invalid parameter and not a missing key, although
    // no such key exists.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, deepPath(50000), sub), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, deepPath(50000)), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(readFile(hiveFile("HKEY_LOCAL_MACHINE")), before);
    // The refused creation in this hive happened before its file was made.
    EXPECT_FALSE(fs::exists(hiveFile("HKEY_CURRENT_USER")));
}

// Builds a hive with 100000 values in one key and as many subkeys in another, then samples it by
// index and by name. Entries at the start, in the middle and at the end have to sit at their
// expected places.
TEST_F(Registry, HivesWithManySubkeysAndValuesReadBackCompletely)
{
    constexpr int kCount = 100000;
    auto keyName = [](int i) {
        char buf[16];
        // Zeros fill the number up to six digits, so the order by name equals the order by number
        // and index i must give the key with number i.
        std::snprintf(buf, sizeof buf, "Key%06d", i);
        return std::string(buf);
    };
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Many]\n";
    // The data is the last digit of the index, so v99999 holds 9 and v0 holds 0, which the queries
    // below expect.
    for (int i = 0; i < kCount; ++i) text += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    text += "\n";
    // The subkeys stand in the file from the highest number down, so a reader that kept the file's
    // order would fail the checks by index.
    for (int i = kCount; i-- > 0;) text += "[HKEY_LOCAL_MACHINE\\Wide\\" + keyName(i) + "]\n\n";
    writeFile(hiveFile("HKEY_LOCAL_MACHINE"), text);

    RegKey wide, many, sub;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Wide", wide), ERROR_SUCCESS);
    for (int i : {0, 1, 54321, kCount - 1}) {
        char name[32];
        std::uint32_t size = sizeof name;
        ASSERT_EQ(RegEnumKeyEx(wide, static_cast<std::uint32_t>(i), name, &size), ERROR_SUCCESS);
        EXPECT_EQ(std::string(name, size), keyName(i));
    }
    char name[32];
    std::uint32_t size = sizeof name;
    EXPECT_EQ(RegEnumKeyEx(wide, kCount, name, &size), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegOpenKeyEx(wide, "KEY077777", sub), ERROR_SUCCESS);
    EXPECT_EQ(sub.path(), "Wide\\Key077777");

    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Many", many), ERROR_SUCCESS);
    EXPECT_EQ(queryValue(many, "V99999"), dwordData(9));
    EXPECT_EQ(queryValue(many, "v0"), dwordData(0));
    for (std::uint32_t i : {0u, 54321u, 99999u}) {
        size = sizeof name;
        ASSERT_EQ(RegEnumValue(many, i, name, &size, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        EXPECT_EQ(std::string(name, size), "v" + std::to_string(i));
    }
}

// Starts with v0 to v5. Removing v2 and v0 leaves v1, v3, v4, v5; writing v4 again keeps its
// place, while v2 is new once more and goes to the end.
TEST_F(Registry, DeletedValuesLeaveTheOthersFoundByNameAndInCreationOrder)
{
    RegKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Values", key), ERROR_SUCCESS);
    for (std::uint32_t i = 0; i < 6; ++i) {
        std::string name = "v";
        name += std::to_string(i);
        ASSERT_EQ(setValue(key, name, REG_DWORD, dwordData(i)), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegDeleteValue(key, "V2"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValue(key, "v0"), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key, "v4", REG_DWORD, dwordData(40)), ERROR_SUCCESS);
    ASSERT_EQ(setValue(key, "v2", REG_DWORD, dwordData(20)), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key), (std::vector<std::string>{"v1", "v3", "v4", "v5", "v2"}));
    // The values behind a deleted one have moved up. Each name has to lead to its own data all the
    // same, also when spelled in another case.
    const std::pair<const char*, std::uint32_t> expected[] = {{"V1", 1}, {"v3", 3}, {"v4", 40}, {"v5", 5}, {"v2", 20}};
    for (const auto& [valueName, data] : expected) EXPECT_EQ(queryValue(key, valueName), dwordData(data)) << valueName;
    EXPECT_FALSE(queryValue(key, "v0"));
}

// Stands outside the fixture because that sets QYX_REGISTRY_DIR, and the point here is the folder
// chosen without it: qyx/registry below XDG_CONFIG_HOME.
TEST(RegistryFolder, DefaultsToTheConfigHomeWithPrivateModes)
{
    std::string tmpl = (fs::temp_directory_path() / "qyx-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    std::optional<std::string> savedDir, savedXdg;
    if (const char* v = std::getenv("QYX_REGISTRY_DIR")) savedDir = v;
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) savedXdg = v;
    ::unsetenv("QYX_REGISTRY_DIR");
    ::setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);

    RegKey key;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software", key), ERROR_SUCCESS);
    const std::string file = tmpl + "/qyx/registry/HKEY_CURRENT_USER.reg";
    EXPECT_EQ(registryHiveFile(HKEY_CURRENT_USER), file);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask leaves the permission bits without the file type. The hive must be readable and
    // writable by its owner alone, and the folder below adds just the owner's right to enter it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((tmpl + "/qyx/registry").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // No else branch is needed: the variable was removed above, so an originally unset one is
    // already back in its old state.
    if (savedDir) ::setenv("QYX_REGISTRY_DIR", savedDir->c_str(), 1);
    if (savedXdg)
        ::setenv("XDG_CONFIG_HOME", savedXdg->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    fs::remove_all(tmpl, ec);
}

}  // namespace
