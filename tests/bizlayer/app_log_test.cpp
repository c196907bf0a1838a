// The application log through the static library: the event log (its sink),
// the rotated ".lg" files of the 95 family, the message format, the
// properties' family rules, the error-stack text and the buffer file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "application_support.h"
#include "bizlayer/app_log.h"
#include "bizlayer/application_call.h"
#include "platform/event_log.h"
#include "platform/system_info.h"

namespace {

using namespace qyx::test;
namespace fs = std::filesystem;
namespace platform = qyx::platform;

// One family, TEMP in a folder of its own, the event sink and the sleep
// recorded, and an application object named "orders".
class AppLog : public ::testing::Test {
protected:
    // Left empty because the family must be set before the log is constructed: each test calls
    // start with the family it needs.
    void SetUp() override {}

    // Builds the fixture in dependency order: environment and hooks first, then the application
    // object and its name, and the log last. The log's file names and event source carry the name
    // "orders", so the naming has to come before the log is constructed.
    void start(const char* family)
    {
        // On a second start in the same test, emplace destroys the earlier ScopedEnv before it
        // constructs the new one, so the two never overlap.
        familyEnv.emplace("QYX_PLATFORM_FAMILY", family);
        temp = folders.root() / "temp";
        fs::create_directories(temp);
        tempEnv.emplace("TEMP", temp.string());
        // Both hooks capture this fixture, so TearDown has to take them out again before events
        // and slept are destroyed.
        platform::setEventSink([this](const platform::EventRecord& r) { events.push_back(r); });
        platform::setSleepFunction([this](std::uint32_t ms) { slept.push_back(ms); });
        app = newApplication();
        ObjectRef<IDispatch> info;
        ASSERT_EQ(app->get_appInfo(info.out()), S_OK);
        // The first argument is the one that shows up in the log: it gives "orders.lg0" on the 95
        // family and the source "orders" on the NT family.
        callApplication(info.get(), "setApplicationName",
                        {CallArgument::byValue(textArg("orders").get()), CallArgument::byValue(textArg("Orders").get()),
                         CallArgument::byValue(textArg("Sales").get()), CallArgument::byValue(textArg("Entry").get())});
        log = BmLogObjectClass::construct();
    }
    // The log goes first, while the event sink is still installed, because releasing a log that
    // has not reported its end sends one more event. The hooks are emptied last. It may also run
    // before any start, when both references are still empty; the first test relies on that.
    void TearDown() override
    {
        log.reset();
        app.reset();
        platform::setEventSink({});
        platform::setSleepFunction({});
    }

    // Calls one of the three report members, which share this signature, and returns its Boolean
    // answer. The call itself must give S_OK even when the answer is False, so a report that could
    // not be written shows up only in the returned value.
    bool report(HRESULT (BmLogObjectClass::*member)(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*),
                const std::string& msg, const std::vector<std::string>& parameters = {})
    {
        TextArgument text(msg);
        // The member takes exactly five parameters. The given texts fill the first places and the
        // rest are passed as missing: {"bolts", "low"} gives two texts and three missing values.
        // More than five texts would leave the surplus unused.
        std::vector<VariantValue> p;
        for (const std::string& s : parameters) p.push_back(VariantValue::text(s));
        while (p.size() < 5) p.push_back(VariantValue::missing());
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(((*log).*member)(text.address(), p[0].get(), p[1].get(), p[2].get(), p[3].get(), p[4].get(), &result),
                  S_OK);
        return result != VARIANT_FALSE;
    }
    // Reads generation 0, the file that new entries are appended to.
    std::string current() const { return fileText(log->generationFile(0)); }
    // Collects the names in TEMP that contain ".lg". A directory iterator gives no fixed order, so
    // the names are sorted before a test compares them with a list.
    std::vector<std::string> lgFiles() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(temp))
            if (e.path().filename().string().find(".lg") != std::string::npos) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    FreshFolders folders;
    FreshLayer layer;
    ScriptedBoxes boxes;
    // Optional because the value is known only in start, and because one test may start several
    // times with different families.
    std::optional<ScopedEnv> familyEnv;
    std::optional<ScopedEnv> tempEnv;
    fs::path temp;
    // Grows with each event and is not cleared by start or TearDown; a test that wants to count
    // afresh clears it itself.
    std::vector<platform::EventRecord> events;
    // The waits asked for, in milliseconds. They are only recorded, so a test of retries takes no
    // real time.
    std::vector<std::uint32_t> slept;
    ObjectRef<BmAppClass> app;
    ObjectRef<BmLogObjectClass> log;
};

// Runs both families in one test. The list of events is kept across the rounds, so the check in
// the second round also covers the release of the first round's disabled log.
TEST_F(AppLog, DisabledEveryReportAnswersTrueAndWritesNothing)
{
    for (const char* family : {"95", "NT"}) {
        // In the first round nothing has been started yet and this only resets empty references;
        // in the second it releases the log of the 95 family before the environment changes.
        TearDown();
        start(family);
        ASSERT_EQ(log->put_enabled(VARIANT_FALSE), S_OK);
        EXPECT_TRUE(report(&BmLogObjectClass::reportInformation, "info"));
        EXPECT_TRUE(report(&BmLogObjectClass::reportWarning, "warning"));
        EXPECT_TRUE(report(&BmLogObjectClass::reportError, "error"));
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ(log->reportApplicationStart(&result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_EQ(log->reportErrorStack(&result), S_OK);
        EXPECT_EQ(result, VARIANT_TRUE);
        EXPECT_TRUE(events.empty()) << family;
        EXPECT_EQ(lgFiles(), std::vector<std::string>{}) << family;
        EXPECT_EQ(fileText(log->bufferFileName()), "") << family;
    }
}

TEST_F(AppLog, NinetyFiveFamilyWithoutTheDatabaseAppendsAnEntryToTheCurrentFile)
{
    start("95");
    // Each flag starts with the opposite of the expected answer, so a call that left its result
    // untouched would fail the checks.
    VARIANT_BOOL is95 = VARIANT_FALSE, isNT = VARIANT_TRUE;
    ASSERT_EQ(log->IsWindows95(&is95), S_OK);
    ASSERT_EQ(log->IsWindowsNT(&isNT), S_OK);
    EXPECT_EQ(is95, VARIANT_TRUE);
    EXPECT_EQ(isNT, VARIANT_FALSE);
    EXPECT_EQ(log->generationFile(0), temp.string() + "/orders.lg0");
    EXPECT_TRUE(report(&BmLogObjectClass::reportError, "Cannot open $0", {"x"}));
    const std::string text = current();
    // The header is the first line alone; what follows it is compared as a whole further down.
    const std::string header = text.substr(0, text.find('\n'));
    EXPECT_EQ(header.rfind("<E> ", 0), 0u) << header;
    const std::string user = platform::loginName().value_or("Unknown");
    // The name is followed by a tab, the process id, the event id and the user. The 5 is the id of
    // an error, the same one the NT family gives its error event.
    EXPECT_NE(header.find(" orders\t" + std::to_string(platform::processId()) + " 5 " + user + " "), std::string::npos)
        << header;
    // After the header come an empty line, the message indented by two tabs with $0 replaced by
    // "x", and a rule of 80 dashes that closes the entry.
    EXPECT_EQ(text.substr(header.size()), "\n\n\t\tCannot open x\n" + std::string(80, '-') + "\n");
    EXPECT_TRUE(events.empty());
    // A second entry follows the first.
    EXPECT_TRUE(report(&BmLogObjectClass::reportWarning, "two\nlines"));
    // The newline in front of "<W>" is the one that ends the first entry's rule of dashes, so a
    // match proves the second entry was appended and did not replace the first.
    EXPECT_NE(current().find("\n<W> "), std::string::npos);
    EXPECT_NE(current().find("\n\n\t\ttwo\n\t\tlines\n"), std::string::npos);
}

// Without a database an NT report goes two ways: at once to the event log, and as a tab-separated
// record into the buffer file. No ".lg" file is written.
TEST_F(AppLog, NtFamilyWithoutTheDatabaseReportsOneEventAndBuffersTheEntry)
{
    start("NT");
    EXPECT_TRUE(report(&BmLogObjectClass::reportInformation, "Stock of $0 is $1", {"bolts", "low"}));
    ASSERT_EQ(events.size(), 1u);
    const platform::EventRecord& e = events[0];
    EXPECT_EQ(e.source, "orders");
    EXPECT_EQ(e.type, 4);
    EXPECT_EQ(e.eventId, 3u);
    // The category has 16 bits, so only the low half of the process id fits: process 70000 would
    // give 70000 - 65536 = 4464.
    EXPECT_EQ(e.category, platform::processId() & 0xFFFFu);
    const std::string user = platform::loginName().value_or("Unknown");
    EXPECT_EQ(e.strings, std::vector<std::string>{"\r\n\r\nUser: " + user + "\r\nMessage: Stock of bolts is low"});
    const std::string buffered = fileText(log->bufferFileName());
    // A record begins with the event type and the event id, each followed by a tab, here 4 and 3
    // for an information.
    EXPECT_EQ(buffered.rfind("4\t3\t", 0), 0u) << buffered;
    // The last 23 characters are the tab, the 21 characters of the formatted message and the
    // closing newline. The buffer keeps the message with its parameters already filled in.
    EXPECT_EQ(buffered.substr(buffered.size() - 23), "\tStock of bolts is low\n");
    EXPECT_EQ(lgFiles(), std::vector<std::string>{});
    // An error and a warning go with their types and ids.
    EXPECT_TRUE(report(&BmLogObjectClass::reportWarning, "w"));
    EXPECT_TRUE(report(&BmLogObjectClass::reportError, "e"));
    ASSERT_EQ(events.size(), 3u);
    // Type and id are compared as a pair, so a mix-up between the two events cannot pass: a
    // warning is type 2 with id 4, an error type 1 with id 5.
    EXPECT_EQ(std::make_pair(events[1].type, events[1].eventId), std::make_pair(std::uint16_t{2}, 4u));
    EXPECT_EQ(std::make_pair(events[2].type, events[2].eventId), std::make_pair(std::uint16_t{1}, 5u));
}

// One placeholder is replaced in a pass, and the work ends after five passes or at the first
// placeholder that cannot be filled.
TEST(LogMessage, PlaceholdersTakeTheirParametersInAtMostFivePasses)
{
    struct Case {
        std::string msg;
        std::vector<std::string> parameters;
        std::string formatted;
    };
    // Six times "$0" with "x" leaves the sixth standing, as five passes are used up. In "$5 and
    // $0" the $5 has no parameter and stops the work, so the $0 behind it stays too. An empty
    // parameter also leaves its placeholder, as "$0" with "" shows. A character that is no digit
    // counts as 0, which turns "$x" into "a", and a "$" at the very end is kept.
    for (const Case& c : {Case{"$1 of $0", {"a", "b"}, "b of a"}, Case{"$0", {""}, "$0"},
                          Case{"$0 $0 $0 $0 $0 $0", {"x"}, "x x x x x $0"}, Case{"$5 and $0", {"a"}, "$5 and $0"},
                          Case{"ends in $", {"a"}, "ends in $"}, Case{"$x", {"a"}, "a"},
                          Case{"$2$3$4", {"", "", "c", "d", "e"}, "cde"}, Case{"none", {}, "none"}})
        EXPECT_EQ(formatLogMessage(c.msg, c.parameters), c.formatted) << c.msg;
    // The two tabs go in front of the text and after every newline, including the last one, so a
    // text that ends in a newline ends in two tabs.
    EXPECT_EQ(indentMessage("one\ntwo\n"), "\t\tone\n\t\ttwo\n\t\t");
}

// On the NT family the puts still answer S_OK but change nothing, so a caller can learn the values
// in force only by reading them back.
TEST_F(AppLog, ThePutsTakeEffectOnTheNinetyFiveFamilyOnly)
{
    struct Case {
        std::int16_t put;
        std::int16_t on95;
    };
    start("95");
    // The number of generations is held between 2 and 9: 1 is raised to 2, 12 is lowered to 9, and
    // 5 stays.
    for (const Case c : {Case{1, 2}, Case{12, 9}, Case{5, 5}}) {
        ASSERT_EQ(log->put_maxGenerations(c.put), S_OK);
        std::int16_t got = 0;
        ASSERT_EQ(log->get_maxGenerations(&got), S_OK);
        EXPECT_EQ(got, c.on95) << c.put;
    }
    ASSERT_EQ(log->put_filename(Bstr("app.log.txt")), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(log->get_filename(&name), S_OK);
    // The name is cut at its first dot, not the last, so "app.log.txt" becomes "app" and not
    // "app.log".
    EXPECT_EQ(taken(name), "app");
    std::int32_t size = 0;
    ASSERT_EQ(log->get_maxSize(&size), S_OK);
    // Nothing has put a size in this test, so this is the default of 512 * 1024 bytes.
    EXPECT_EQ(size, 524288);

    TearDown();
    start("NT");
    std::int16_t generations = 0;
    ASSERT_EQ(log->get_maxGenerations(&generations), S_OK);
    EXPECT_EQ(generations, 1);
    ASSERT_EQ(log->put_maxGenerations(12), S_OK);
    ASSERT_EQ(log->put_filename(Bstr("app.log.txt")), S_OK);
    ASSERT_EQ(log->put_path(Bstr("/elsewhere")), S_OK);
    ASSERT_EQ(log->get_maxGenerations(&generations), S_OK);
    EXPECT_EQ(generations, 1);
    BSTR path = nullptr;
    ASSERT_EQ(log->get_path(&path), S_OK);
    EXPECT_NE(taken(path), "/elsewhere");
}

// With three generations the numbers run from 0 to 2. Before the new entry is written, generation
// 1 moves to 2 and generation 0 to 1, and the old generation 2 is lost.
TEST_F(AppLog, AFileLargerThanMaxSizeShiftsTheGenerations)
{
    start("95");
    ASSERT_EQ(log->put_maxGenerations(3), S_OK);
    ASSERT_EQ(log->put_maxSize(100000), S_OK);
    // One byte above the limit of 100000. The temporary stream closes at the end of the statement,
    // so the whole content is on disk before the report looks at the size.
    std::ofstream(log->generationFile(0)) << std::string(100001, 'z');
    std::ofstream(log->generationFile(1)) << "generation one";
    std::ofstream(log->generationFile(2)) << "generation two";
    EXPECT_TRUE(report(&BmLogObjectClass::reportInformation, "fresh"));
    EXPECT_EQ(fileText(log->generationFile(2)), "generation one");
    EXPECT_EQ(fileText(log->generationFile(1)), std::string(100001, 'z'));
    EXPECT_EQ(current().rfind("<I> ", 0), 0u);
    EXPECT_NE(current().find("\t\tfresh\n"), std::string::npos);
    // At the size itself nothing moves.
    std::ofstream(log->generationFile(0), std::ios::trunc) << std::string(100000, 'y');
    // The size is compared before the entry is written, and 100000 is not larger than 100000. The
    // entry is therefore appended to the current file, and generation 1 keeps the content it got
    // from the first shift.
    EXPECT_TRUE(report(&BmLogObjectClass::reportInformation, "more"));
    EXPECT_EQ(fileText(log->generationFile(1)), std::string(100001, 'z'));
    // No "orders.lg3" may appear, as three generations end at number 2.
    EXPECT_EQ(lgFiles(), (std::vector<std::string>{"orders.lg0", "orders.lg1", "orders.lg2"}));
}

TEST_F(AppLog, ACurrentFileThatCannotBeOpenedIsTriedEightTimesWithGrowingWaits)
{
    start("95");
    // A directory under the file's name makes every attempt to open it for writing fail, even for
    // a user whom file permissions would not stop.
    fs::create_directories(log->generationFile(0));
    EXPECT_FALSE(report(&BmLogObjectClass::reportInformation, "lost"));
    // The wait grows by 200 ms with each failed attempt, from 200 to 1600, which adds up to 7200
    // ms for a caller in real use before the answer False comes.
    EXPECT_EQ(slept, (std::vector<std::uint32_t>{200, 400, 600, 800, 1000, 1200, 1400, 1600}));
}

TEST_F(AppLog, TheErrorStackTextListsTheEntriesNewestFirst)
{
    start("NT");
    VARIANT_BOOL result = VARIANT_FALSE;
    // An empty stack is still reported: the event goes out with a fixed text in place of the
    // entries.
    ASSERT_EQ(log->reportErrorStack(&result), S_OK);
    EXPECT_EQ(result, VARIANT_TRUE);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, 6u);
    EXPECT_EQ(events[0].type, 1);
    const std::string prefix = "\r\n\r\nUser: " + platform::loginName().value_or("Unknown") + "\r\nMessage: ";
    EXPECT_EQ(events[0].strings[0], prefix + "Error stack:<Error stack is empty>");

    // Without a session an entry's text is "Error: " and its number, and an
    // entry without a severity of its own reads as a warning.
    ErrorStack* stack = app->errorStack();
    // The 0 beside 11014 is only this loop's mark for an entry that is left as addError made it;
    // it is not passed to the stack.
    for (const auto& [number, severity] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {11011, 4}, {11013, 3}, {11014, 0}}) {
        TextArgument bm("BM:");
        std::int32_t n = number;
        std::int32_t raised = 0;
        const VariantValue missing = VariantValue::missing();
        ASSERT_EQ(stack->addError(bm.address(), &n, missing.get(), missing.get(), missing.get(), missing.get(),
                                  missing.get(), &raised),
                  S_OK);
        if (severity == 0) continue;
        // Only the middle entry is marked as a cause, so the True in the expected text can come
        // from that entry alone.
        VARIANT_BOOL cause = number == 11013 ? VARIANT_TRUE : VARIANT_FALSE;
        std::int32_t level = severity;
        TextArgument source("orders");
        TextArgument context("entry");
        std::int32_t changed = 0;
        // This changes the entry added last, so it has to run in the same round as its addError,
        // before the next entry is put on top.
        ASSERT_EQ(stack->changeLastError(&cause, &level, source.address(), context.address(), &changed), S_OK);
    }
    ASSERT_EQ(log->reportErrorStack(&result), S_OK);
    ASSERT_EQ(events.size(), 2u);
    // The entries were added as 11011, 11013, 11014 and are read back in reverse. Severity 3 reads
    // ERROR and 4 reads FATAL; the untouched 11014 has empty fields where the others show "orders"
    // and "entry".
    EXPECT_EQ(events[1].strings[0], prefix + "Error stack:"
                                             "\r\n\r\nSEVERITY WARNING      | 11014 | False |  | Error: 11014 |  |  | "
                                             "\r\n\r\nSEVERITY ERROR        | 11013 | True |  | Error: 11013 | orders | entry | "
                                             "\r\n\r\nSEVERITY FATAL        | 11011 | False |  | Error: 11011 | orders | entry | ");
}

// Follows one buffer file from the construction of its log to the release, and compares inode
// numbers to show that the file is kept open and not replaced on the way.
TEST_F(AppLog, TheBufferIsOnlyTheOwnersKeepsItsFileAndGoesWithTheObject)
{
    start("NT");
    const std::string buffer = log->bufferFileName();
    ASSERT_FALSE(buffer.empty());
    EXPECT_EQ(fs::path(buffer).parent_path(), temp);
    struct stat before{};
    ASSERT_EQ(::stat(buffer.c_str(), &before), 0);
    // The file holds log messages in a shared temporary folder, so no permission bit is set for
    // group or others.
    EXPECT_EQ(before.st_mode & 0777, 0600u);
    // The tab inside the message is also the separator of the buffer's records, so these entries
    // put it where it could be mistaken for one.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(report(&BmLogObjectClass::reportInformation, "entry\t" + std::to_string(i)));
    struct stat after{};
    ASSERT_EQ(::stat(buffer.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size > 0, true);

    // The table route cannot write yet: the replay fails and keeps every
    // record in the open buffer.
    const std::string kept = fileText(buffer);
    EXPECT_NE(log->put_hasDbConnection(VARIANT_TRUE), S_OK);
    EXPECT_EQ(fileText(buffer), kept);
    ASSERT_EQ(::stat(buffer.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Switching the connection off again sends the later reports to the event log, where the end
    // of the application is counted below.
    ASSERT_EQ(log->put_hasDbConnection(VARIANT_FALSE), S_OK);

    // Drops the three events of the loop, so that the count after the release covers the reported
    // end only.
    events.clear();
    VARIANT_BOOL ended = VARIANT_FALSE;
    ASSERT_EQ(log->reportApplicationEnd(&ended), S_OK);
    EXPECT_EQ(ended, VARIANT_TRUE);
    log.reset();
    EXPECT_FALSE(fs::exists(buffer));
    // One event for the explicit end and the release together: an end that has been reported is
    // not reported again by the object's release.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, 2u);
    EXPECT_EQ(events[0].strings[0].substr(events[0].strings[0].size() - 22), "Application terminated");

    // Without an explicit end, the object's end reports it once.
    log = BmLogObjectClass::construct();
    // Cleared after the construction, so only what the release sends is counted.
    events.clear();
    log.reset();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].eventId, 2u);
}

// The log lives in a child process that ends without releasing it. The child sends the file's name
// through a pipe, and the parent checks the file after the child is gone.
TEST_F(AppLog, ABufferOfALogThatIsNeverReleasedGoesWhenTheProcessEnds)
{
    start("NT");
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        // A log object that nobody releases, as the application object
        // keeps it.
        BmLogObjectClass* kept = BmLogObjectClass::construct().detach();
        // The newline marks the end of the name for the parent's reading loop.
        const std::string name = kept->bufferFileName() + "\n";
        const bool sent = ::write(channel[1], name.data(), name.size()) == static_cast<ssize_t>(name.size());
        ::close(channel[1]);
        // std::exit runs the handlers and static destructors registered for the end of the
        // process, which _exit would skip; the removal of the buffer depends on such a step. The
        // fixture itself is not destroyed in the child.
        std::exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent has closed its own writing end by now, so the loop also ends if the child dies
    // without sending a newline.
    std::string name;
    char c = 0;
    while (::read(channel[0], &c, 1) == 1 && c != '\n') name += c;
    ::close(channel[0]);
    // The file is removed while the child exits, so the parent has to wait for that end before it
    // may look for the file.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(fs::path(name).parent_path(), temp);
    EXPECT_FALSE(fs::exists(name));
}

TEST_F(AppLog, TheNamesComeFromThePlatformAndEvalPropertyIsEmpty)
{
    start("NT");
    BSTR text = nullptr;
    ASSERT_EQ(log->GetUserName(&text), S_OK);
    EXPECT_EQ(taken(text), platform::loginName().value_or("Unknown"));
    ASSERT_EQ(log->GetComputerName(&text), S_OK);
    EXPECT_EQ(taken(text), platform::hostName().value_or("unknown"));
    ASSERT_EQ(log->GetWindowsDir(&text), S_OK);
    EXPECT_EQ(taken(text), folders.windows().string() + "/");
    ASSERT_EQ(log->Id(&text), S_OK);
    EXPECT_EQ(taken(text), "BmLogObject");
    // Holds a text beforehand, so VT_EMPTY afterwards proves that the call has set the result.
    VariantValue answer = VariantValue::text("x");
    EXPECT_EQ(log->evalProperty(nullptr, nullptr, nullptr, answer.out()), S_OK);
    EXPECT_EQ(answer.type(), VT_EMPTY);
}

}  // namespace
