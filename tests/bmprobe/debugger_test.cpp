// The debugger behind Connect: trace lines before and after startForm,
// early- and late-bound, the two modes, the trace file's path and states,
// the trace list's bound, and the lines of init and of the end.
#include <sys/stat.h>

#include <regex>

#include <gtest/gtest.h>

#include "automation/loader.h"
#include "browser_support.h"
#include "platform/message_box.h"
#include "platform/profile.h"

namespace {

using namespace qyx::test;

// The group captures what follows the stamp, so a test can compare the text without knowing the
// time. It is used with regex_match, which must fit the whole line: anything ahead of the stamp
// makes the match fail.
const std::regex stamped("[0-2][0-9]:[0-5][0-9]:[0-5][0-9] : (.*)");
const std::regex dated("(Begin|Stop) tracing at : [0-9]{4}-[0-9]{2}-[0-9]{2} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");

// Both routes hand over the address of the same local BSTR, which the callee may replace, so the
// text is read back and freed only after the call. The checks are EXPECT because the fatal ASSERT
// macros work only in functions returning void.
std::string traced(ConnectFace& connect, const std::string& text, bool lateBound)
{
    BSTR line = bstrFromUtf8(text);
    if (lateBound) {
        VARIANT arg;
        VariantInit(&arg);
        // The variant merely points at line and owns nothing. A replaced string comes back through
        // pbstrVal, and the one SysFreeString below covers both routes, so the variant must not be
        // cleared as well.
        arg.vt = VT_BYREF | VT_BSTR;
        arg.pbstrVal = &line;
        EXPECT_EQ(callByName(&connect, "trace", DISPATCH_METHOD, std::span<const VARIANT>(&arg, 1), nullptr), S_OK);
    } else {
        EXPECT_EQ(connect.vxtrace(&line), S_OK);
    }
    std::string out = utf8FromBstr(line);
    SysFreeString(line);
    return out;
}

// Before startForm a line is dropped and the caller's text stays; after it
// the caller holds the stamped line and the list shows it first, selected.
TEST(Debugger, TraceLinesWaitForStartFormAndComeBackStamped)
{
    BrowserFolders folders;
    for (bool lateBound : {false, true}) {
        auto app = Ref<TestBmApp>::adopt(new TestBmApp());
        auto connect = Ref<ConnectClass>::adopt(new ConnectClass());
        EXPECT_EQ(traced(*connect.get(), "x", lateBound), "x");
        VARIANT_BOOL on = VARIANT_TRUE;
        // Switched on before the application is put, so the VARIANT_FALSE read further down proves
        // that startForm reset the mode and not merely that it started out off.
        ASSERT_EQ(connect->put_DebugMode(&on), S_OK);
        quietStderr([&] { ASSERT_EQ(connect->putref_theApp(app.get()), S_OK); });
        // init read debugTrace again (default off): the list stays empty
        // until the mode is put.
        VARIANT_BOOL mode = VARIANT_TRUE;
        // mode goes in holding the opposite of the expected value, here and in the later reads, so
        // a getter that returned S_OK without writing would be caught.
        ASSERT_EQ(connect->get_DebugMode(&mode), S_OK);
        EXPECT_EQ(mode, VARIANT_FALSE);
        ASSERT_EQ(connect->put_DebugMode(&on), S_OK);
        ASSERT_EQ(connect->get_DebugMode(&mode), S_OK);
        EXPECT_EQ(mode, VARIANT_TRUE);
        VARIANT_BOOL off = VARIANT_FALSE;
        // With TraceMode off and DebugMode on, the line below still comes back stamped and reaches
        // the list, so TraceMode does not govern the list.
        ASSERT_EQ(connect->put_TraceMode(&off), S_OK);
        ASSERT_EQ(connect->get_TraceMode(&mode), S_OK);
        EXPECT_EQ(mode, VARIANT_FALSE);

        const std::string line = traced(*connect.get(), "x", lateBound);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, stamped)) << line;
        EXPECT_EQ(m[1], "x");
        auto& list = BrowserState::instance().window->get<qyx::forms::ListBox>("lstDebug");
        ASSERT_GE(list.listCount(), 1);
        // The list entry must equal the returned line including its stamp: the caller and the list
        // get the same text, not two stamps taken at different moments.
        EXPECT_EQ(list.list(0), line);
        EXPECT_EQ(list.listIndex(), 0);
        // Both references go before settle() and the check that nothing runs any more. The
        // late-bound round starts its own browser and must not find the one of the early-bound
        // round.
        connect.reset();
        app.reset();
        settle();
        EXPECT_FALSE(browserRunning());
    }
}

// Where the trace file goes: the Windows directory's tmp folder wins, then
// the argument in the current directory, then the settings file's entry.
TEST(Debugger, TheTraceFilePathFollowsTheTmpFolderTheArgumentAndTheSettings)
{
    struct Case {
        const char* what;
        bool tmpFolder;
        const char* argument;  // null: missing
        const char* iniEntry;  // null: none
        std::string expected;  // relative to the Windows directory when it starts with "@"
    };
    // Each row takes away the source that won in the row before, so the next in rank shows: the
    // first row has all three, the last has none and expects an empty path.
    const Case cases[] = {
        {"tmp wins over both", true, "given.txt", "from-ini.txt", "@/tmp/Vx_Trace.TXT"},
        {"the argument in the current directory", false, "given.txt", "from-ini.txt", "./given.txt"},
        {"the settings file's entry", false, nullptr, "from-ini.txt", "from-ini.txt"},
        {"neither: no file", false, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Made anew for each row: if the tmp folder of the first row were still there, it would
        // win in the others too.
        BrowserFolders folders;
        if (c.tmpFolder) std::filesystem::create_directories(folders.windows() / "tmp");
        const std::string ini = (folders.windows() / "vx_base.ini").string();
        if (c.iniEntry != nullptr) qyx::platform::writePrivateProfileString("debug", "tracefile", c.iniEntry, ini);
        auto connect = Ref<ConnectClass>::adopt(new ConnectClass());
        // argument points at one of these locals, so they must live until init returns. Only file
        // can hold a text, and it is cleared at the end of the round.
        VARIANT file = c.argument != nullptr ? textCell(c.argument) : emptyCell();
        VARIANT missing;
        setMissingArgument(&missing);
        VARIANT* argument = c.argument != nullptr ? &file : &missing;
        // No settings file is named to init, yet the third row finds the entry written to
        // vx_base.ini in the Windows directory, so that name is the default.
        VARIANT missingIni;
        setMissingArgument(&missingIni);
        quietStderr([&] { ASSERT_EQ(connect->init(&missingIni, argument), S_OK); });
        BSTR path = nullptr;
        ASSERT_EQ(connect->debugger().get_tracefile(&path), S_OK);
        // rfind with position 0 can match only at the start, so it is a test for the prefix.
        // "@/tmp/Vx_Trace.TXT" loses its "@" and gets the Windows directory in front, which is
        // known only at run time.
        const std::string expected =
            c.expected.rfind("@", 0) == 0 ? folders.windows().string() + c.expected.substr(1) : c.expected;
        EXPECT_EQ(utf8FromBstr(path), expected) << c.what;
        SysFreeString(path);
        VariantClear(&file);
        connect.reset();
        settle();
        runBrowserEnd();
    }
}

// The file's life: the first line empties an old file after "Begin
// tracing at : "; a second startForm writes the three init lines; the end
// writes "Stop tracing at : ". A symbolic link at the path, and fileTrace
// set to the text yes, keep the file untouched.
TEST(Debugger, TheTraceFileBeginsEmptiedEndsWithItsLineAndRefusesLinksAndYes)
{
    struct Case {
        const char* what;
        bool link;
        const char* fileTrace;  // null: no entry
    };
    const Case cases[] = {{"plain", false, nullptr}, {"a symbolic link", true, nullptr}, {"fileTrace=yes", false, "yes"}};
    for (const Case& c : cases) {
        BrowserFolders folders;
        std::filesystem::create_directories(folders.windows() / "tmp");
        const auto path = folders.windows() / "tmp" / "Vx_Trace.TXT";
        const auto target = folders.work() / "elsewhere.txt";
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // browser can open anything.
        std::ofstream(target) << "keep\n";
        if (c.link) std::filesystem::create_symlink(target, path);
        else std::ofstream(path) << "old line\n";
        if (c.fileTrace != nullptr)
            qyx::platform::writePrivateProfileString("debug", "fileTrace", c.fileTrace,
                                                     (folders.windows() / "vx_base.ini").string());
        auto app = Ref<TestBmApp>::adopt(new TestBmApp());
        auto connect = Ref<ConnectClass>::adopt(new ConnectClass());
        quietStderr([&] { ASSERT_EQ(connect->putref_theApp(app.get()), S_OK); });
        // Sent between the two startForm calls, so it becomes the first line after "Begin tracing
        // at : " and stands ahead of the init lines.
        traced(*connect.get(), "first", false);
        quietStderr([&] { ASSERT_EQ(connect->startForm(), S_OK); });
        // The Stop line is written by the end, so the file may be read only after both references
        // are gone and runBrowserEnd() has run.
        connect.reset();
        app.reset();
        settle();
        runBrowserEnd();
        settle();
        EXPECT_EQ(wholeFile(target), "keep\n") << c.what;
        if (c.link) {
            // An unchanged target is not enough: deleting the link and creating a plain file in
            // its place would leave the target alone too.
            EXPECT_TRUE(std::filesystem::is_symlink(path));
            continue;
        }
        const std::vector<std::string> lines = fileLines(path);
        if (c.fileTrace != nullptr) {
            // Just the old line means the file was neither emptied nor appended to, and got no
            // Begin or Stop line either.
            EXPECT_EQ(lines, std::vector<std::string>{"old line"}) << c.what;
            continue;
        }
        // One Begin line, "first", three init lines and one Stop line make six; had "old line"
        // survived, there would be seven.
        ASSERT_EQ(lines.size(), 6u) << wholeFile(path);
        EXPECT_TRUE(std::regex_match(lines[0], dated)) << lines[0];
        EXPECT_EQ(lines[0].rfind("Begin", 0), 0u);
        std::vector<std::string> texts;
        for (std::size_t i = 1; i < 5; ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[i], m, stamped)) << lines[i];
            texts.push_back(m[1]);
        }
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces. The first init text ends in a space with nothing after it.
        EXPECT_EQ(texts, (std::vector<std::string>{"first", "Vx-Debug::init ", "Vx-Debug::init vx_base.ini",
                                                   "Vx-Debug::init " + path.string()}));
        EXPECT_TRUE(std::regex_match(lines[5], dated)) << lines[5];
        EXPECT_EQ(lines[5].rfind("Stop", 0), 0u);
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also carries. The file existed before,
        // made by an ordinary ofstream, so the narrow rights must hold for an old file as well as
        // for a new one.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "for its owner only";
    }
}

TEST(Debugger, TheTraceListKeepsTheNewestThousandLines)
{
    BrowserFolders folders;
    auto app = Ref<TestBmApp>::adopt(new TestBmApp());
    auto connect = Ref<ConnectClass>::adopt(new ConnectClass());
    quietStderr([&] { ASSERT_EQ(connect->putref_theApp(app.get()), S_OK); });
    VARIANT_BOOL on = VARIANT_TRUE;
    // Put after the application, because startForm sets the mode back to its default and the list
    // would stay empty.
    connect->put_DebugMode(&on);
    for (int i = 1; i <= 1001; ++i) traced(*connect.get(), "line " + std::to_string(i), false);
    auto& list = BrowserState::instance().window->get<qyx::forms::ListBox>("lstDebug");
    ASSERT_EQ(list.listCount(), 1000);
    EXPECT_NE(list.list(0).find(" : line 1001"), std::string::npos);
    EXPECT_NE(list.list(999).find(" : line 2"), std::string::npos);
    connect.reset();
    app.reset();
    settle();
}

// showTraceFile opens a read-only viewer captioned with the path; without
// a file it says it could not start the viewer.
TEST(Debugger, ShowTraceFileOpensAViewerOrSaysItCouldNotStartIt)
{
    BrowserFolders folders;
    std::vector<qyx::platform::MessageBoxRequest> shown;
    // The answerer keeps a reference to shown, so it is replaced by an empty one before the test
    // returns.
    qyx::platform::setMessageBoxAnswerer([&](const qyx::platform::MessageBoxRequest& r) {
        shown.push_back(r);
        return qyx::platform::IdOk;
    });
    auto app = Ref<TestBmApp>::adopt(new TestBmApp());
    auto connect = Ref<ConnectClass>::adopt(new ConnectClass());
    quietStderr([&] { ASSERT_EQ(connect->putref_theApp(app.get()), S_OK); });
    ASSERT_EQ(connect->debugger().showTraceFile(), S_OK);
    ASSERT_EQ(shown.size(), 1u) << "no trace file";
    EXPECT_EQ(shown[0].text, "Could not start 'notepad.exe'");
    EXPECT_EQ(shown[0].title, "debug");
    EXPECT_EQ(shown[0].icon, qyx::platform::MbIconWarning);

    // The folder is made only now and startForm called again, since init is what picks the path;
    // until then there was no trace file to show.
    std::filesystem::create_directories(folders.windows() / "tmp");
    quietStderr([&] { ASSERT_EQ(connect->startForm(), S_OK); });
    traced(*connect.get(), "<b>shown</b>", false);
    ASSERT_EQ(connect->debugger().showTraceFile(), S_OK);
    // Still the one box from the first call: this time no warning came up.
    EXPECT_EQ(shown.size(), 1u);
    const std::string path = (folders.windows() / "tmp" / "Vx_Trace.TXT").string();
    qyx::forms::Form* viewer = nullptr;
    for (const auto& f : qyx::forms::Desktop::instance().forms())
        if (f->caption() == path) viewer = f.get();
    ASSERT_NE(viewer, nullptr);
    const auto& text = viewer->get<qyx::forms::TextBox>("Text1");
    EXPECT_TRUE(text.locked());
    // The angle brackets must arrive unchanged, since the viewer shows the line as plain text.
    EXPECT_NE(text.text().find(" : <b>shown</b>"), std::string::npos);
    traced(*connect.get(), "after", false);
    qyx::platform::setMessageBoxAnswerer({});
    connect.reset();
    app.reset();
    settle();
    // The Stop line must follow "after" directly, which shows that the line written while the
    // viewer was open went to the end of the same file.
    EXPECT_NE(wholeFile(path).find(" : after\nStop tracing at : "), std::string::npos) << "appended after reopening";
}

}  // namespace
