/*
 * Drives the trace from its settings to its output. A typical test writes registry values into a
 * temporary directory, calls NBaTrace::reset so that they are read, passes trace points or scope
 * guards, and then looks at the trace file or at a monitor receiver. The trace keeps its state for
 * the whole process, so the fixture gives each test fresh directories and ends with a reset under
 * an empty registry. Tests about a decision made once per process run in child processes. The rest
 * covers failing writes, the assertion box and the masking of secrets.
 */
#include "foundation/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/base_object.h"
#include "foundation/exception.h"
#include "foundation/layer_setting.h"
#include "platform/message_box.h"
#include "platform/monitor.h"
#include "platform/profile.h"
#include "platform/registry.h"

namespace fs = std::filesystem;
namespace reg = qyx::platform;

namespace {

// --- Helpers ----------------------------------------------------------------

class EnvVar {
public:
    // The old value is copied before the variable is set, because the pointer from getenv may no
    // longer be valid after setenv.
    EnvVar(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist before is removed again, not left empty; an old_ without a
    // value tells the two cases apart.
    ~EnvVar()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, perhaps after someone else has set it.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the fixture passes literals.
    const char* name_;
    std::optional<std::string> old_;
};

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty text, so a search in it just finds nothing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The complete lines of a text (a line cut off by a failed write is left out).
std::vector<std::string> completeLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // pos is the start of the current line. Text behind the last newline is not added: "a\nb"
    // gives only "a".
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', pos)) {
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A traced object of its own class.
class TracedThing : public NBaObject {
    // Gives the class the run-time name that the class filter sees: a guard on such an object
    // without a class name is judged as "TracedThing".
    QYX_DECLARE_RUNTIME_CLASS(TracedThing)
};
QYX_IMPLEMENT_RUNTIME_CLASS(TracedThing, NBaObject, 0xFFFF)

// One trace point of this file, so that a test can call the same point in
// several settings generations.
void tracePointUnderTest(int n) { QYX_TRACE(1, "point " << n); }

// The trace reads its settings from the registry store and WIN.INI in fresh
// directories; the trace files go there too.
class Trace : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qyx-trace-XXXXXX").string();
        // mkdtemp puts the real name in place of the six X, so pattern holds the directory's path
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ + "/registry");
        fs::create_directories(dir_ + "/windows");
        // Gets no values; TearDown points the registry here to take all settings away.
        fs::create_directories(dir_ + "/empty");
        registryDir_.emplace("QYX_REGISTRY_DIR", dir_ + "/registry");
        windowsDir_.emplace("QYX_WINDOWS_DIR", dir_ + "/windows");
        runtimeDir_.emplace("XDG_RUNTIME_DIR", dir_);
        // Keeps this process looking for the monitor window (a test that
        // needs WIN.INI to say otherwise runs in a process of its own).
        ASSERT_TRUE(reg::writeProfileString("Monitor", "Level", "1"));
        // With an empty product key the settings come from layerEnvironmentKey, which is where
        // setNumber and setText write by default.
        NBaTrace::setProductKey("");
    }

    void TearDown() override
    {
        // The answerer set in TraceAssertion holds a pointer to the fixture, so it has to go
        // before the fixture does.
        reg::setMessageBoxAnswerer({});
        // Back to no settings at all: level 0, nothing open.
        registryDir_.emplace("QYX_REGISTRY_DIR", dir_ + "/empty");
        NBaTrace::setProductKey("");
        NBaTrace::reset();
        // Each of these puts back the value from before SetUp. That holds for registryDir_ too:
        // emplace destroyed the first EnvVar, which restored the variable, before it made the
        // second one.
        runtimeDir_.reset();
        windowsDir_.reset();
        registryDir_.reset();
        fs::remove_all(dir_);
    }

    static void setValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                         const std::string& data)
    {
        reg::RegKey key;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, keyPath, key), reg::ERROR_SUCCESS);
        ASSERT_EQ(reg::RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
                  reg::ERROR_SUCCESS);
        reg::RegCloseKey(key);
    }
    static void setNumber(const std::string& name, std::uint32_t value, const std::string& keyPath = layerEnvironmentKey)
    {
        // The number is stored as its four bytes in memory, not as digits.
        std::string data(reinterpret_cast<const char*>(&value), sizeof value);
        setValue(keyPath, name, reg::REG_DWORD, data);
    }
    static void setText(const std::string& name, const std::string& value, const std::string& keyPath = layerEnvironmentKey)
    {
        // The terminating NUL is part of the stored data, so "abc" is written with a size of 4.
        setValue(keyPath, name, reg::REG_SZ, value + '\0');
    }
    static void removeValue(const std::string& name)
    {
        reg::RegKey key;
        // If the key is missing, so is the value, and there is nothing to remove.
        if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, layerEnvironmentKey, key) != reg::ERROR_SUCCESS) return;
        reg::RegDeleteValue(key, name);
        reg::RegCloseKey(key);
    }

    // Level and one trace file; returns the file's path.
    std::string traceToFile(std::uint32_t level, const std::string& name = "a.trc")
    {
        std::string path = dir_ + "/" + name;
        setNumber("Trace Level", level);
        setText("Trace Output File", path);
        // Values written to the registry have no effect until the reset reads them. Callers
        // therefore set their other values before they call this helper.
        NBaTrace::reset();
        return path;
    }

    std::string dir_;
    std::optional<EnvVar> registryDir_, windowsDir_, runtimeDir_;
};

// --- Settings ---------------------------------------------------------------

TEST_F(Trace, WithoutRegistryValuesNothingIsTracedAndTheOutputSwitchesToTheMonitor)
{
    NBaTrace::reset();
    EXPECT_EQ(NBaTrace::levelSetting, 0);
    EXPECT_EQ(NBaTrace::memoryUsage(), 1);
    // Output type 3 by default; the missing "Trace Output File" switched it.
    EXPECT_EQ(NBaTrace::outputType(), 1);
    // At level 0 no file counts as traced, while the class filter lets classes through when no
    // patterns are set, whatever the level.
    EXPECT_EQ(NBaTrace::isFileTraced(__FILE__), 0);
    EXPECT_EQ(NBaTrace::isClassTraced("NBwClass"), 1);

    reg::MonitorReceiver monitor;
    ASSERT_TRUE(monitor.open());
    tracePointUnderTest(0);
    // That no line was sent can only be shown by waiting for one; nullopt means that none came.
    EXPECT_EQ(monitor.receive(100), std::nullopt);
}

TEST_F(Trace, TraceFileStartsWithItsNameAndHoldsThePointsUpToTheLevel)
{
    setNumber("Trace Memory Usage", 0);
    std::string path = traceToFile(3);
    EXPECT_EQ(NBaTrace::memoryUsage(), 0);
    QYX_TRACE(3, "level three " << 42);
    QYX_TRACE(4, "level four");
    QYX_TRACE(1, "level one");

    std::vector<std::string> lines = completeLines(readFile(path));
    // Two of the four lines come from opening the file, one each from the points at levels 3 and
    // 1. A wrong count stops the test here, before the lines are indexed.
    ASSERT_EQ(lines.size(), 4u) << readFile(path);
    EXPECT_EQ(lines[0], "NBaTrace::traceCreate(): Tracing to: " + path);
    // The module carries no version resource here.
    EXPECT_EQ(lines[1], "Cannot get version information size");
    EXPECT_EQ(lines[2], "level three 42");
    EXPECT_EQ(lines[3], "level one");

    setNumber("Trace Show File", 1);
    NBaTrace::reset();
    // This names the line of the trace point just below, so the two statements have to stay on
    // neighbouring lines.
    int line = __LINE__ + 1;
    QYX_TRACE(1, "with file");
    EXPECT_TRUE(contains(readFile(path), "with file " + std::string(__FILE__) + " at " + std::to_string(line)))
        << readFile(path);
}

TEST_F(Trace, OutputTypeSelectsFileMonitorOrNothing)
{
    struct Case {
        std::uint32_t type;
        bool toFile, toMonitor;
    };
    for (Case c : {Case{3, true, false}, Case{1, false, true}, Case{5, false, false}}) {
        SCOPED_TRACE(c.type);
        // Each type gets a file name of its own, so a file left by one case cannot pass for the
        // output of the next.
        std::string path = dir_ + "/out" + std::to_string(c.type) + ".trc";
        reg::MonitorReceiver monitor;
        ASSERT_TRUE(monitor.open());
        setNumber("Trace Output Type", c.type);
        setNumber("Trace Level", 1);
        setText("Trace Output File", path);
        NBaTrace::reset();
        QYX_TRACE(1, "routed line");

        EXPECT_EQ(fs::exists(path), c.toFile);
        if (c.toFile) {
            EXPECT_TRUE(contains(readFile(path), "routed line\n"));
        }
        // The wait is long where a line must come and short where none may.
        std::optional<std::string> got = monitor.receive(c.toMonitor ? 2000 : 50);
        EXPECT_EQ(got, c.toMonitor ? std::optional<std::string>("routed line\n") : std::nullopt);
    }
}

TEST_F(Trace, ProcessAttachReadsTheKmxBdLayerProductAndThenEmptiesTheProductKey)
{
    const std::string productKey = layerProductsKey + "\\KMX BD Layer\\" + layerProductSubKey;
    std::string path = dir_ + "/product.trc";
    setNumber("Trace Level", 4, productKey);
    setText("Trace Output File", path, productKey);
    setNumber("Trace Level", 1);  // the family key, not read at load

    // Stops the trace first, so that what follows comes from the attach alone.
    NBaTrace::stop();
    // The first argument is the reason, numbered as for a Windows DllMain: 1 for attach, 0 for
    // detach. Level 4 shows that the product's key was read and not the family key with its level
    // 1.
    EXPECT_EQ(NBaTrace::processAttach(1, 1), 1);
    EXPECT_EQ(NBaTrace::levelSetting, 4);
    EXPECT_EQ(NBaTrace::productKey(), "");
    QYX_TRACE(4, "from the product's settings");
    EXPECT_TRUE(contains(readFile(path), "from the product's settings\n"));

    // Detach closes everything; a point decided before writes nowhere.
    EXPECT_EQ(NBaTrace::processAttach(0, 1), 1);
    tracePointUnderTest(1);
    EXPECT_FALSE(contains(readFile(path), "point 1"));

    // Without the flag, or with another reason, nothing happens.
    for (auto [reason, flag] : {std::pair{1, 0}, std::pair{0, 0}, std::pair{2, 1}}) {
        EXPECT_EQ(NBaTrace::processAttach(reason, flag), 1);
    }
    // Had one of these calls read the settings, the level would be above 0 and the answer 1.
    EXPECT_EQ(NBaTrace::isFileTraced(__FILE__), 0);

    // A product name selects that product's key at the next reset.
    const std::string otherKey = layerProductsKey + "\\Orders\\" + layerProductSubKey;
    setNumber("Trace Level", 7, otherKey);
    NBaTrace::setProductKey("Orders");
    NBaTrace::reset();
    EXPECT_EQ(NBaTrace::levelSetting, 7);
}

// --- Filters and cached decisions -------------------------------------------

TEST_F(Trace, FilePatternsIncludeAndExcludeInListOrder)
{
    struct Case {
        const char* patterns;
        const char* file;
        int traced;
    };
    // The patterns are tried from left to right and the first one that fits decides; a leading ~
    // makes it an exclusion. "*,~*BATRACE*" therefore still traces BATRACE.CPP, because the star
    // has already said yes. If no pattern fits, the file is not traced, even when the list holds
    // nothing but exclusions; an empty list traces the file. Blanks and tabs around a pattern do
    // not count, but upper and lower case do.
    const Case cases[] = {
        {"~*BATRACE*,*", "LIBBA/src/BATRACE.CPP", 0},
        {"~*BATRACE*,*", "LIBBA/src/STRLIST.CPP", 1},
        {"*,~*BATRACE*", "LIBBA/src/BATRACE.CPP", 1},
        {"*,~*BATRACE*", "LIBBA/src/STRLIST.CPP", 1},
        {"", "any/file.cpp", 1},
        {" LIBDB/* ,\t~*x*", "LIBDB/src/DBCLASS.CPP", 1},
        {"LIBDB/*", "LIBBA/src/STRLIST.CPP", 0},
        {"~*BATRACE*", "LIBBA/src/STRLIST.CPP", 0},
        {"*batrace*", "LIBBA/src/BATRACE.CPP", 0},
        {"LIBBA/src/?ATRACE.CPP", "LIBBA/src/BATRACE.CPP", 1},
    };
    // The level has to be above 0, or the answer would be 0 whatever the patterns say.
    setNumber("Trace Level", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.patterns) + " / " + c.file);
        setText("Trace Files", c.patterns);
        NBaTrace::reset();
        EXPECT_EQ(NBaTrace::isFileTraced(c.file), c.traced);
        // The answer is remembered, and the same on asking again.
        EXPECT_EQ(NBaTrace::isFileTraced(c.file), c.traced);
    }
}

TEST_F(Trace, PointsInAnExcludedSourceFileWriteNothing)
{
    setText("Trace Files", "~*BATRACE*,*");
    std::string path = traceToFile(1);
    // This macro takes the source file's name as an argument, so the patterns can be tried on
    // files other than this one.
    QYX_TRACE_IN(1, "LIBBA/src/BATRACE.CPP", "excluded point");
    QYX_TRACE_IN(1, "LIBBA/src/STRLIST.CPP", "included point");
    std::string text = readFile(path);
    EXPECT_FALSE(contains(text, "excluded point"));
    EXPECT_TRUE(contains(text, "included point\n"));

    setText("Trace Files", "*,~*BATRACE*");
    NBaTrace::reset();
    QYX_TRACE_IN(1, "LIBBA/src/BATRACE.CPP", "now included");
    EXPECT_TRUE(contains(readFile(path), "now included\n"));
}

TEST_F(Trace, DecidedPointIsJudgedAfreshOnlyAfterAReset)
{
    std::string path = traceToFile(1);
    // The first pass judges the point by the current settings, and the answer is kept for later
    // passes.
    tracePointUnderTest(1);
    EXPECT_TRUE(contains(readFile(path), "point 1\n"));

    // A settings change alone leaves the decision in place...
    setText("Trace Files", "~*trace_test.cpp,*");
    tracePointUnderTest(2);
    EXPECT_TRUE(contains(readFile(path), "point 2\n"));

    // ...the reset makes the point decide by the new patterns, although its
    // source file is the one the file filter judged last.
    NBaTrace::reset();
    tracePointUnderTest(3);
    EXPECT_FALSE(contains(readFile(path), "point 3"));

    // The other direction: a kept "no" has to be dropped by a reset just like a kept "yes".
    setText("Trace Files", "*trace_test.cpp");
    NBaTrace::reset();
    tracePointUnderTest(4);
    EXPECT_TRUE(contains(readFile(path), "point 4\n"));
}

TEST_F(Trace, MessagesSwitchOffSilencesPointsAndFilters)
{
    // The level below is 5, so it is this switch alone that silences the points and both filters.
    setNumber("Trace Messages", 0);
    std::string path = traceToFile(5);
    tracePointUnderTest(1);
    EXPECT_FALSE(contains(readFile(path), "point 1"));
    EXPECT_EQ(NBaTrace::isFileTraced(__FILE__), 0);
    EXPECT_EQ(NBaTrace::isClassTraced("NBwClass"), 0);
}

TEST_F(Trace, PointAboveTheLevelWritesNothing)
{
    std::string path = traceToFile(2);
    QYX_TRACE(3, "too detailed");
    QYX_TRACE(2, "just right");
    std::string text = readFile(path);
    EXPECT_FALSE(contains(text, "too detailed"));
    EXPECT_TRUE(contains(text, "just right\n"));
}

// --- Trace files and write failures -----------------------------------------

// Writes numbered lines while the process may not make files larger than
// `limit` bytes, so that every trace file fails once it is full. Stops after
// `stop` tells so or after `most` lines; the limit is lifted again before it
// returns.
template <typename Stop>
int writeUnderFileSizeLimit(rlim_t limit, int most, Stop stop)
{
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, and that error is what the trace has to deal
    // with.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges could not raise it again.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    int n = 1;
    for (; n <= most; ++n) {
        // The dots lengthen the lines, so the files fill up well before the highest line count is
        // reached.
        QYX_TRACE(1, "rotation line " << n << " ..............................");
        if (stop()) break;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The handler comes back only after the limit is lifted; the other way round, a write in
    // between could end the process.
    std::signal(SIGXFSZ, previousHandler);
    return n;
}

std::vector<int> lineNumbers(const std::string& text)
{
    std::vector<int> numbers;
    for (const std::string& line : completeLines(text)) {
        // rfind with position 0 tests whether the line starts with the words. Those are 14
        // characters, so atoi reads the number right behind them and stops at the blank.
        if (line.rfind("rotation line ", 0) == 0) numbers.push_back(std::atoi(line.c_str() + 14));
    }
    return numbers;
}

TEST_F(Trace, WriteFailuresMoveFromTheFirstFileToTheSecondAndBack)
{
    std::string a = dir_ + "/a.trc", b = dir_ + "/b.trc";
    setNumber("Trace Level", 1);
    // The blank after the comma is not part of the second name: b.trc is looked for and checked
    // under its plain path.
    setText("Trace Output File", a + ", " + b);
    NBaTrace::reset();
    ASSERT_TRUE(contains(readFile(a), "Tracing to: " + a + "\n"));

    // Stop a few lines after a.trc has been opened afresh behind b.trc.
    std::uintmax_t lastSizeOfA = 0;
    bool reopened = false;
    int linesAfter = 0;
    int written = writeUnderFileSizeLimit(1024, 500, [&] {
        std::uintmax_t size = fs::file_size(a);
        // A trace file only grows while it is written to, so a smaller size means that it was
        // opened afresh. b.trc has to exist as well, which shows that the trace went through it on
        // the way.
        if (fs::exists(b) && size < lastSizeOfA) reopened = true;
        lastSizeOfA = size;
        // Counting starts only once a.trc has been reopened. The line that brought the reopening
        // is the first of the three, so two more follow it.
        return reopened && ++linesAfter == 3;
    });
    ASSERT_TRUE(reopened) << written << " lines written";

    std::string textA = readFile(a), textB = readFile(b);
    EXPECT_EQ(textB.rfind("NBaTrace::traceCreate(): Tracing to: " + b + "\n", 0), 0u) << textB;
    EXPECT_EQ(textA.rfind("NBaTrace::traceCreate(): Tracing to: " + a + "\n", 0), 0u) << textA;
    std::vector<int> inA = lineNumbers(textA), inB = lineNumbers(textB);
    // front and back below need at least one element, so an empty list stops the test here.
    ASSERT_FALSE(inA.empty());
    ASSERT_FALSE(inB.empty());
    // b.trc took the lines after the first a.trc, the new a.trc those after b.trc.
    EXPECT_GT(inB.front(), 1);
    EXPECT_GT(inA.front(), inB.back());
    EXPECT_TRUE(std::is_sorted(inB.begin(), inB.end()));

    // Every reset starts again at the first name.
    NBaTrace::reset();
    QYX_TRACE(1, "after reset");
    EXPECT_TRUE(contains(readFile(a), "after reset\n"));
}

TEST_F(Trace, TraceErrorDecidesWhatAFailedWriteDoes)
{
    // full.trc is the device that fails every write.
    std::string full = dir_ + "/full.trc", next = dir_ + "/next.trc";
    // A link keeps the path inside the test directory, and removing the directory takes away the
    // link, not the device.
    fs::create_symlink("/dev/full", full);
    struct Case {
        // No value stands for a missing registry entry, which has to act like 2.
        std::optional<std::uint32_t> traceError;
        bool nextFileUsed;
        std::int32_t levelAfter;
    };
    // With 2 a failed write moves on to the next file. With 1 the trace keeps its file and its
    // level, and the unknown value 7 acts the same way. With 0 tracing ends, which shows as level
    // 0.
    const Case cases[] = {
        {std::nullopt, true, 2}, {2, true, 2}, {1, false, 2}, {0, false, 0}, {7, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traceError ? std::to_string(*c.traceError) : "missing");
        // A file left by an earlier row would look as if this row had used it.
        fs::remove(next);
        if (c.traceError) setNumber("Trace Error", *c.traceError);
        else removeValue("Trace Error");
        setNumber("Trace Level", 2);
        setText("Trace Output File", full + "," + next);
        NBaTrace::reset();
        QYX_TRACE(1, "after the failure");
        QYX_TRACE(1, "one more");

        EXPECT_EQ(fs::exists(next), c.nextFileUsed);
        if (c.nextFileUsed) {
            std::string text = readFile(next);
            EXPECT_EQ(text.rfind("NBaTrace::traceCreate(): Tracing to: " + next + "\n", 0), 0u) << text;
            EXPECT_TRUE(contains(text, "one more\n")) << text;
        }
        EXPECT_EQ(NBaTrace::levelSetting, c.levelAfter);
        // A failed write leaves the output type alone in each row, unlike a file that cannot be
        // opened at all, which switches to the monitor.
        EXPECT_EQ(NBaTrace::outputType(), 3);
    }
}

TEST_F(Trace, TraceFileThatCannotBeOpenedSwitchesToTheMonitorAndSaysSo)
{
    reg::MonitorReceiver monitor;
    // The receiver has to be open before the reset, because the message about the failed file is
    // sent during the reset.
    ASSERT_TRUE(monitor.open());
    std::string missing = dir_ + "/no/such/dir/x.trc";
    setNumber("Trace Level", 1);
    setText("Trace Output File", missing);
    NBaTrace::reset();
    EXPECT_EQ(NBaTrace::outputType(), 1);
    EXPECT_EQ(monitor.receive(2000), std::optional<std::string>("Open trace file (" + missing + ") failed.\n"));
    QYX_TRACE(1, "to the monitor");
    EXPECT_EQ(monitor.receive(2000), std::optional<std::string>("to the monitor\n"));
}

// --- Monitor window ---------------------------------------------------------

TEST_F(Trace, MonitorInAnotherProcessReceivesTheLines)
{
    // Two pipes lead from the child to the parent: ready tells that the monitor is open, results
    // carries the text it received.
    int ready[2], results[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(results), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The monitor: passes every line it receives on until "END".
        reg::MonitorReceiver monitor;
        char ok = monitor.open() ? '1' : '0';
        // _exit ends the child without running the test framework's cleanup or any destructors,
        // which belong to the parent.
        if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
        std::string all;
        for (;;) {
            // The wait has a limit, so the child ends by itself if the parent stops sending.
            std::optional<std::string> line = monitor.receive(10000);
            if (!line || *line == "END\n") break;
            all += *line;
        }
        ssize_t n = ::write(results[1], all.data(), all.size());
        ::_exit(n == static_cast<ssize_t>(all.size()) ? 0 : 3);
    }
    ::close(ready[1]);
    ::close(results[1]);
    // The read below blocks until the child has its monitor open; a line traced earlier would find
    // no window. The parent has closed its own write ends, so a child that dies causes an end of
    // file here instead of an endless wait.
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');

    setNumber("Trace Output Type", 1);
    setNumber("Trace Level", 2);
    NBaTrace::reset();
    QYX_TRACE(2, "first line to the monitor");
    {
        QYX_TRACE_SCOPE(nullptr, "watched()", 2, nullptr, NBaTraceScope::Function);
        QYX_TRACE(1, "inside");
    }
    // Sent after the block, so that the guard's leave line arrives before the child stops
    // listening.
    QYX_TRACE(1, "END");

    std::string received;
    char buffer[512];
    // Reads until the child's exit closes the pipe. Waiting for the child first could block both
    // sides if the text did not fit into the pipe.
    for (ssize_t n; (n = ::read(results[0], buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit codes 2 and 3 mean that the child could not write to one of its pipes.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(received, "first line to the monitor\nF : { watched()\n\tinside\nF : } watched()\n");
    ::close(ready[0]);
    ::close(results[0]);
}

// WIN.INI decides once per process whether the monitor is looked for again,
// so these run in processes of their own.
class TraceMonitorState : public Trace {
protected:
    // Traces one line without a monitor under the given WIN.INI values, then
    // opens a monitor and traces another; exits 0 when the outcome is the
    // expected one.
    void run(const char* level, const char* types, std::int32_t expectedState, bool secondLineArrives)
    {
        // Replaces the level 1 from SetUp, before the first line is traced and the decision falls.
        ASSERT_TRUE(reg::writeProfileString("Monitor", "Level", level));
        ASSERT_TRUE(reg::writeProfileString("Monitor", "Types", types));
        setNumber("Trace Output Type", 1);
        setNumber("Trace Level", 1);
        NBaTrace::reset();
        // Failures are counted and handed over as the exit code, since that code is what the
        // parent process checks.
        int failures = 0;
        // State 0 means that the question is still open. The first line finds no window and
        // settles it: -1 drops monitor lines from then on, 1 goes on looking for the window.
        if (NBaTrace::monitorState() != 0) ++failures;
        QYX_TRACE(1, "nobody listens");
        if (NBaTrace::monitorState() != expectedState) ++failures;

        reg::MonitorReceiver monitor;
        if (!monitor.open()) ++failures;
        QYX_TRACE(1, "second line");
        std::optional<std::string> got = monitor.receive(secondLineArrives ? 2000 : 100);
        if (got != (secondLineArrives ? std::optional<std::string>("second line\n") : std::nullopt)) ++failures;
        if (NBaTrace::monitorState() != expectedState) ++failures;
        // std::exit neither returns to the framework nor destroys local objects, so the receiver
        // is closed and TearDown is called by hand.
        monitor.close();
        TearDown();
        std::exit(failures);
    }
};

TEST_F(TraceMonitorState, NoWindowWithLevelAndTypesZeroDropsMonitorLinesForTheRestOfTheProcess)
{
    // This style starts the program anew for the child. A plain fork would inherit a decision that
    // earlier tests have already brought about in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run("0", "0", -1, false), ::testing::ExitedWithCode(0), "");
}

TEST_F(TraceMonitorState, NoWindowWithTypesSetKeepsLookingForTheWindow)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One of the two values is enough: Level is still 0, yet Types keeps the search going.
    EXPECT_EXIT(run("0", "4", 1, true), ::testing::ExitedWithCode(0), "");
}

// --- Enter/leave guard ------------------------------------------------------

class TraceScope : public Trace {
protected:
    // The trace file's lines without those of its opening.
    std::vector<std::string> linesOf(const std::string& path)
    {
        std::vector<std::string> lines;
        // The temporary vector lives as long as the loop, so its lines can be moved out instead of
        // copied.
        for (std::string& line : completeLines(readFile(path))) {
            if (line.rfind("NBaTrace::traceCreate()", 0) != 0 && line.rfind("Cannot get version", 0) != 0)
                lines.push_back(std::move(line));
        }
        return lines;
    }
};

TEST_F(TraceScope, GuardWritesIndentedEnterAndLeaveLinesWithTheObjectsInfo)
{
    std::string path = traceToFile(5);
    TracedThing thing;
    {
        QYX_TRACE_SCOPE(&thing, "confirm(int a) const", 3, nullptr, NBaTraceScope::Method);
        {
            QYX_TRACE_SCOPE(nullptr, "helper()", 3, nullptr, NBaTraceScope::Function);
            QYX_TRACE(1, "deep");
        }
    }
    // A guard writes its enter and leave lines at the same depth, and what runs between them is
    // one tab deeper: the outer guard has none, helper() one and the point two. The "(ok)" comes
    // from the object, so the guard without one does not show it.
    std::vector<std::string> expected = {"M : { (ok) confirm(int a) const", "\tF : { helper()", "\t\tdeep",
                                         "\tF : } helper()", "M : } (ok) confirm(int a) const"};
    EXPECT_EQ(linesOf(path), expected);
}

TEST_F(TraceScope, ShortenedSignatureLosesTheArgumentList)
{
    struct Case {
        const char* signature;
        const char* shortened;
    };
    // What stands behind the closing parenthesis is kept, so "const" survives. A signature without
    // parentheses, or without the closing one, stays as it is.
    const Case cases[] = {
        {"confirm(int a) const", "confirm() const"},
        {"setAttribute(long index, const CString& text)", "setAttribute()"},
        {"confirm()", "confirm()"},
        {"name", "name"},
        {"broken(int a", "broken(int a"},
    };
    setNumber("Trace Full Signature", 0);
    std::string path = traceToFile(1);
    for (const Case& c : cases) {
        // The guard is made and destroyed within one pass, so case i leaves two lines, its enter
        // line at 2 * i and its leave line right behind.
        NBaTraceScope scope(nullptr, c.signature, 1, nullptr, "x.cpp", 1, NBaTraceScope::Function);
    }
    std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[2 * i], std::string("F : { ") + cases[i].shortened);
        EXPECT_EQ(lines[2 * i + 1], std::string("F : } ") + cases[i].shortened);
    }
}

TEST_F(TraceScope, KindsClassesLevelAndSwitchesDecideWhetherTheGuardArms)
{
    struct Case {
        const char* setting;  // a flag set to 0, or null
        const char* classes;  // "Trace Classes", or null
        int level;
        const char* className;
        int kind;
        bool armed;
    };
    TracedThing thing;
    // Each kind has its own switch: turning methods off leaves destructors armed. Kind 7 is none
    // of the four and does not arm, and neither does level 4 when the setting is 3. A class name
    // that is passed in goes before the object's own class, so "NBw*" arms for "NBwClass" although
    // the object is a TracedThing. Without a name the object's class is judged, and "~Traced*,*"
    // keeps it out.
    const Case cases[] = {
        {nullptr, nullptr, 3, nullptr, NBaTraceScope::Constructor, true},
        {"Trace Constructors", nullptr, 3, nullptr, NBaTraceScope::Constructor, false},
        {"Trace Methods", nullptr, 3, nullptr, NBaTraceScope::Method, false},
        {"Trace Methods", nullptr, 3, nullptr, NBaTraceScope::Destructor, true},
        {"Trace Destructors", nullptr, 3, nullptr, NBaTraceScope::Destructor, false},
        {"Trace Functions", nullptr, 3, nullptr, NBaTraceScope::Method, true},
        {nullptr, nullptr, 3, nullptr, 7, false},
        {nullptr, nullptr, 4, nullptr, NBaTraceScope::Method, false},
        {nullptr, "NBw*", 3, "NBwClass", NBaTraceScope::Method, true},
        {nullptr, "NBw*", 3, "NBaTrace", NBaTraceScope::Method, false},
        {nullptr, "TracedThing", 3, nullptr, NBaTraceScope::Method, true},
        {nullptr, "~Traced*,*", 3, nullptr, NBaTraceScope::Method, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.setting ? c.setting : "-") << " " << (c.classes ? c.classes : "*")
                                        << " level " << c.level << " kind " << c.kind);
        // The registry keeps its values from row to row, so every switch is turned on again, and
        // the class patterns are rewritten, before the row's own switch is cleared.
        setNumber("Trace Methods", 1);
        setNumber("Trace Constructors", 1);
        setNumber("Trace Destructors", 1);
        setNumber("Trace Functions", 1);
        if (c.setting) setNumber(c.setting, 0);
        setText("Trace Classes", c.classes ? c.classes : "");
        traceToFile(3);
        NBaTraceScope scope(&thing, "f()", c.level, c.className, "x.cpp", 1, c.kind);
        EXPECT_EQ(scope.isArmed(), c.armed);
    }

    // A function guard without object is of the class "Function".
    setText("Trace Classes", "~Function,*");
    traceToFile(3);
    NBaTraceScope function(nullptr, "f()", 1, nullptr, "x.cpp", 1, NBaTraceScope::Function);
    EXPECT_FALSE(function.isArmed());
}

TEST_F(TraceScope, SuppressedEnterLineStillRaisesTheDepth)
{
    setNumber("Trace On Enter", 0);
    setNumber("Trace Show File", 1);
    std::string path = traceToFile(3);
    TracedThing thing;
    // Two lines further down stands the guard, and the trace point follows right behind it. A line
    // added in between would make the expected numbers wrong.
    int line = __LINE__ + 2;
    {
        QYX_TRACE_SCOPE(&thing, "~TracedThing()", 1, nullptr, NBaTraceScope::Destructor);
        QYX_TRACE(1, "inside");
    }
    std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2u);
    // The tab shows that the depth rose although no enter line was written. The leave line names
    // the line where the guard stands, not the end of the block.
    EXPECT_EQ(lines[0], "\tinside " + std::string(__FILE__) + " at " + std::to_string(line + 1));
    EXPECT_EQ(lines[1], "D : } (ok) ~TracedThing() FILE = " + std::string(__FILE__) + " at " + std::to_string(line));

    setNumber("Trace On Enter", 1);
    setNumber("Trace On Leave", 0);
    setNumber("Trace Show File", 0);
    // The reset opens the file afresh, so the lines of the first half are gone and only two are
    // expected.
    NBaTrace::reset();
    {
        QYX_TRACE_SCOPE(nullptr, "g()", 1, nullptr, NBaTraceScope::Function);
    }
    // No tab may stand before this line: the guard has to lower the depth even though its leave
    // line is switched off.
    QYX_TRACE(1, "after");
    EXPECT_EQ(linesOf(path), (std::vector<std::string>{"F : { g()", "after"}));
}

// --- Assertion report -------------------------------------------------------

class TraceAssertion : public Trace {
protected:
    // Answers the boxes with the given answers in turn (then Ignore) and
    // records them.
    void answerWith(std::vector<int> answersInTurn)
    {
        answers = std::move(answersInTurn);
        next = 0;
        reg::setMessageBoxAnswerer([this](const reg::MessageBoxRequest& box) {
            boxes.push_back(box);
            // Once the given answers are used up, Ignore ends the report, so a Retry cannot ask
            // forever.
            return next < answers.size() ? answers[next++] : static_cast<int>(reg::IdIgnore);
        });
    }
    // answerWith does not clear this list; a test that counts boxes anew has to do so itself.
    std::vector<reg::MessageBoxRequest> boxes;
    std::vector<int> answers;
    std::size_t next = 0;
};

TEST_F(TraceAssertion, IgnoreReturnsAfterTheBoxAndTheTraceLines)
{
    std::string path = traceToFile(1);
    answerWith({reg::IdIgnore});
    // Without a line end this text is still waiting in the trace stream when the assertion fails.
    // The report shows it at the end of the box's text, and the trace completes it as a line of
    // its own before the assertion line.
    NBaTrace::stream() << "half a line";
    NBaTrace::assertFailed("LIBBA/src/X.CPP", 12, "count > 0");

    ASSERT_EQ(boxes.size(), 1u);
    const std::string message = "\tASSERTION FAILED!\nFile \"LIBBA/src/X.CPP\", Line 12\n\n(count > 0)\n\nhalf a line";
    EXPECT_EQ(boxes[0].text, message);
    EXPECT_EQ(boxes[0].title, "Assertion Failed");
    EXPECT_EQ(boxes[0].buttons, reg::MbAbortRetryIgnore);
    EXPECT_EQ(boxes[0].icon, reg::MbIconError);

    std::string text = readFile(path);
    EXPECT_TRUE(contains(text, "half a line\nAssertion Failed! LIBBA/src/X.CPP at 12\n")) << text;
    // The box's text goes to the trace as well.
    EXPECT_TRUE(contains(text, "Assertion Failed: " + message + "\n")) << text;
}

TEST_F(TraceAssertion, RetryAsksAgainAndAbortOrAFailedBoxRaises10025)
{
    traceToFile(1);
    answerWith({reg::IdRetry, reg::IdIgnore});
    NBaTrace::assertFailed("f.cpp", 1, "x");
    EXPECT_EQ(boxes.size(), 2u);

    // An answer of 0 stands for a box that could not be shown and has to act like Abort.
    for (int answer : {static_cast<int>(reg::IdAbort), 0}) {
        SCOPED_TRACE(answer);
        boxes.clear();
        answerWith({answer});
        try {
            NBaTrace::assertFailed("f.cpp", 2, "y");
            // Reached only if assertFailed returned instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const NBaException& e) {
            EXPECT_EQ(e.errorCode, 10025);
        }
        EXPECT_EQ(boxes.size(), 1u);
    }
}

TEST_F(TraceAssertion, WithoutPopUpRaises10025AtOnce)
{
    setNumber("Trace Pop Up", 0);
    traceToFile(1);
    // If a box did appear, this answer would let the call return, and the failure below would
    // report it.
    answerWith({reg::IdIgnore});
    try {
        NBaTrace::assertFailed("f.cpp", 3, "z");
        ADD_FAILURE() << "no exception";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.errorCode, 10025);
    }
    EXPECT_TRUE(boxes.empty());
}

// --- Timer and secrets ------------------------------------------------------

TEST(TraceTimer, ElapsedTextHasAtLeastSixDigits)
{
    NBaTrace::restartTimer();
    std::string text = NBaTrace::elapsedText();
    // A short time has to be filled up to six digits, while a longer one may take more.
    EXPECT_GE(text.size(), 6u);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) << text;
}

TEST(TraceSecrets, SecretsBecomeOneStarPerCharacter)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The stars count characters, not bytes: "Grüße" takes 7 bytes in UTF-8 but gives 5 stars.
    const Case secrets[] = {{"geheim", "******"}, {"Grüße", "*****"}, {"", ""}};
    for (const Case& c : secrets) EXPECT_EQ(maskSecret(c.in), c.out) << c.in;

    // Only the value behind PWD or Password is masked, in capitals or not, and a blank after the
    // equals sign belongs to that value. Inside braces a semicolon does not end the value and a
    // doubled closing brace does not close it, so {a;b}}c} is one value and becomes 8 stars. A
    // part without an equals sign, such as "Trusted", is passed through.
    const Case connectStrings[] = {
        {"DSN=orders;UID=app;PWD=secret;APP=x", "DSN=orders;UID=app;PWD=******;APP=x"},
        {"DSN=orders;PWD=abc", "DSN=orders;PWD=***"},
        {"DSN=orders;UID=app", "DSN=orders;UID=app"},
        {"DSN=orders;pwd=abc;", "DSN=orders;pwd=***;"},
        {"Driver=x;Password = ä1;Port=5", "Driver=x;Password =***;Port=5"},
        {"PWD={a;b}}c};UID=u", "PWD=********;UID=u"},
        {"DSN=x;PWD=;UID=u", "DSN=x;PWD=;UID=u"},
        {"Trusted;PWD=topsecret", "Trusted;PWD=*********"},
        {"PWD={sec}}ret};UID=u", "PWD=**********;UID=u"},
        {"", ""},
    };
    for (const Case& c : connectStrings) EXPECT_EQ(maskConnectionString(c.in), c.out) << c.in;
    // The driver manager reads up to a NUL: what follows is not passed on.
    EXPECT_EQ(maskConnectionString(std::string("DSN=x;PWD=ab\0cd;UID=u", 21)), "DSN=x;PWD=**");
}

}  // namespace
