/*
 * Exercises the generic runtime from outside: debug and trace levels, the trace file, fatal
 * errors, exceptions raised with genericThrow and handled by genericTry, registered memory blocks
 * and the G_MemLog chain. Much of that state is process-wide, so the fixture saves it before a
 * test, points the trace at a private folder and puts everything back afterwards. Outcomes that
 * end the process run in death-test children, where scriptedBox writes the message box to standard
 * error for matching. Outcomes that can be caught go through fatalOf or genericTry, and traced()
 * turns a run into the text it left in the trace file.
 */
#include "foundation/generic.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/bcd.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, because nothing is inserted from its buffer.
// traced() relies on this when f wrote no trace and so no file exists.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Closes the generic trace file (the first null call flushes, the second
// closes).
void closeTraceFile()
{
    genericTrace(nullptr);
    genericTrace(nullptr);
}

// Message boxes answered by script; each box is also written to standard
// error as "box <title> icon <icon> buttons <buttons>: <text>", so that death
// tests can match it.
int scriptedBox(const qyx::platform::MessageBoxRequest& request)
{
    std::fprintf(stderr, "box %s icon %d buttons %d: %s\n", request.title.c_str(), static_cast<int>(request.icon),
                 static_cast<int>(request.buttons), request.text.c_str());
    return qyx::platform::IdOk;
}

// Kept at namespace scope because countingFree receives nothing but the block. SetUp sets it back
// to 0, so counts in a test start from there.
int freedBlocks = 0;
void countingFree(void* block)
{
    ++freedBlocks;
    std::free(block);
}

// Restores every process-wide setting the tests change and gives each test
// a temporary folder with a trace file named by GTRACEFILE.
class Generic : public ::testing::Test {
protected:
    // The order matters little here except that the saved values must be read before a test
    // changes them. A null fatal callback lets a fatal error go on to the message box, which
    // scriptedBox then answers.
    void SetUp() override
    {
        savedDebug = genericDebugLevel;
        savedTrace = genericTraceLevel;
        savedCallback = setFatalCallback(nullptr);
        previousAnswerer = qyx::platform::setMessageBoxAnswerer(scriptedBox);
        // Named after the test only, so that a death test's child process
        // (which runs SetUp again) shares the folder with its parent.
        dir = fs::temp_directory_path() /
              (std::string("qyx_generic_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes leftovers of an aborted run. A threadsafe death-test child comes through here
        // too and empties the folder it shares with its parent, so a parent must not count on
        // files it wrote before the EXPECT_EXIT.
        fs::remove_all(dir);
        fs::create_directories(dir);
        traceFile = dir / "generic.trc";
        ::setenv("GTRACEFILE", traceFile.c_str(), 1);
        freedBlocks = 0;
    }
    // The trace file is closed first, while its folder still exists and before the levels change.
    // A child that aborts does not get here; its parent removes the shared folder.
    void TearDown() override
    {
        closeTraceFile();
        genericDebugLevel = savedDebug;
        genericTraceLevel = savedTrace;
        setFatalCallback(savedCallback);
        qyx::platform::setMessageBoxAnswerer(previousAnswerer);
        ::unsetenv("GTRACEFILE");
        fs::remove_all(dir);
    }

    // Runs f with tracing at `level` and returns what it wrote to the file.
    std::string traced(std::uint32_t level, const std::function<void()>& f)
    {
        // A trace file that was closed before is reopened for appending, so without this removal a
        // second traced() in the same test would also return the first one's text.
        fs::remove(traceFile);
        genericTraceLevel = level;
        f();
        // Set to zero rather than to the earlier level, which also undoes a raise made by f
        // itself, as G_MemLog::reset does. The file must then be closed before it is read, or
        // buffered text could be absent.
        genericTraceLevel = 0;
        closeTraceFile();
        return readFile(traceFile);
    }

    std::uint32_t savedDebug = 0, savedTrace = 0;
    G_FatalCallback savedCallback = nullptr;
    qyx::platform::MessageBoxAnswerer previousAnswerer;
    fs::path dir, traceFile;
};

// The text and kind of the fatal error that f causes, caught through the
// ready-made callback that turns it into a G_Fatal.
struct Fatal {
    // Stays -1 when f caused no fatal error or the handler met another exception class, so a kind
    // of 0 is a real result.
    int kind = -1;
    std::string text;
};
// Installs the throwing callback, runs f under genericTry and copies kind and text inside the
// handler, while the exception still exists. The previous callback is put back afterwards, so
// calls can follow one another in a test.
Fatal fatalOf(const std::function<void()>& f)
{
    Fatal caught;
    const G_FatalCallback previous = setFatalCallback(genericFatalThrowCallback);
    genericTry(f, [&](G_Exception& e) {
        // Guards the static_cast below. In a lambda a failed ASSERT leaves just the lambda, so
        // fatalOf still restores the callback and returns the kind -1.
        ASSERT_TRUE(e.isKindOf(G_Fatal::descriptor()));
        caught.kind = static_cast<G_Fatal&>(e).kind();
        caught.text = e.message() != nullptr ? e.message() : "";
    });
    setFatalCallback(previous);
    return caught;
}

}  // namespace

// Looks at the copies SetUp took, not at the live variables. They equal the load-time values as
// long as tests that ran earlier in the process restored theirs.
TEST_F(Generic, LevelsAreDebugOneAndTraceZeroFromLoad)
{
    EXPECT_EQ(savedDebug, 1u);
    EXPECT_EQ(savedTrace, 0u);
}

TEST_F(Generic, WithTheLevelsAsLoadedNoTraceFileIsCreated)
{
    // With GTRACEFILE unset the test looks for generic.trc in the working directory, so it moves
    // into the empty temporary folder first.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    ::unsetenv("GTRACEFILE");
    // Everything that would trace at a higher level.
    genericTry([] { genericThrow(new G_Overflow("too big")); }, [](G_Exception&) {});
    // The log's own address serves as a block label; no memory is allocated for it. One allocation
    // and one free keep the counts equal, which finalCheck demands.
    G_MemLog log;
    log.noteAllocation(&log, 8);
    log.noteFree(&log, 8);
    log.finalCheck();
    const G_ExceptionClass custom("G_Custom", &G_Exception::descriptor());
    EXPECT_EQ(G_Bcd("1e-19").toString(), "1E-19");
    closeTraceFile();
    EXPECT_FALSE(fs::exists(dir / "generic.trc"));
    // Leaves the folder before TearDown deletes it, and gives later tests their working directory
    // back.
    fs::current_path(before);
}

TEST_F(Generic, InitLevelsFromEnvironmentSetsOnlyTheLevelsThatAreGiven)
{
    ::setenv("GDEBUG", "7", 1);
    ::unsetenv("GTRACE");
    // A value other than the load-time 0, so that an unset GTRACE can be seen to leave the level
    // alone. The second call shows the reverse: GDEBUG is gone and 7 stays, while GTRACE "0"
    // counts as given and sets the level to 0.
    genericTraceLevel = 2;
    initLevelsFromEnvironment();
    EXPECT_EQ(genericDebugLevel, 7u);
    EXPECT_EQ(genericTraceLevel, 2u);
    ::unsetenv("GDEBUG");
    ::setenv("GTRACE", "0", 1);
    initLevelsFromEnvironment();
    EXPECT_EQ(genericDebugLevel, 7u);
    EXPECT_EQ(genericTraceLevel, 0u);
    ::unsetenv("GTRACE");
}

// The trace level is still 0 in the child, yet the texts are written: genericTrace does not test
// the level itself, its callers do. The exit codes 1, 2 and 3 tell which step went wrong.
TEST_F(Generic, TraceFileIsWrittenFirstThenAppendedOnceItWasClosed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process, so that the file has never been closed before.
    EXPECT_EXIT(
        {
            std::FILE* old = std::fopen(traceFile.c_str(), "w");
            std::fputs("old contents\n", old);
            std::fclose(old);
            genericTrace("first %d\n", 1);  // opened for writing: replaces the old contents
            genericTrace(nullptr);          // flushes
            if (readFile(traceFile) != "first 1\n") std::_Exit(1);
            genericTrace(nullptr);  // closes
            genericTrace("second\n");  // opened for appending, closed again
            if (readFile(traceFile) != "first 1\nsecond\n") std::_Exit(2);
            fs::remove(traceFile);
            genericTrace("third\n");
            if (readFile(traceFile) != "third\n") std::_Exit(3);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Generic, TraceFileThatCannotBeOpenedTurnsTracingOff)
{
    ::setenv("GTRACEFILE", (dir / "missing" / "x.trc").c_str(), 1);
    // At debug level 0 the check on the opened file is skipped, so the call drops its text and
    // sets the trace level from 5 to 0. At level 1 the same failure ends in the assertion that the
    // child below expects.
    genericDebugLevel = 0;
    genericTraceLevel = 5;
    genericTrace("lost\n");
    EXPECT_EQ(genericTraceLevel, 0u);

    // In threadsafe style the child runs this test again from its start, so GTRACEFILE names the
    // missing folder there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            genericDebugLevel = 1;
            genericTraceLevel = 5;
            qyx::platform::setMessageBoxAnswerer(scriptedBox);
            genericTrace("lost\n");
        },
        ::testing::KilledBySignal(SIGABRT), "box Fatal Error icon 16 buttons 0: .*generic\\.cpp, [0-9]+: assertion 'htrace != 0' failed");
}

// The message quotes the condition as it is spelled in the source. Renaming len or MaxLength here
// therefore changes the text the pattern must match.
TEST_F(Generic, FailedAssertionShowsTheFatalErrorBoxAndEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qyx::platform::setMessageBoxAnswerer(scriptedBox);
            const std::size_t len = 151;
            constexpr std::size_t MaxLength = G_Bcd::MaxLength;
            G_ASSERT(len <= MaxLength);
        },
        ::testing::KilledBySignal(SIGABRT),
        "box Fatal Error icon 16 buttons 0: .*generic_test\\.cpp, [0-9]+: assertion 'len <= MaxLength' failed");
}

// The callback reads the trace file while fatalError is still running, so the bracketed text
// proves that the line was written and the file closed beforehand. As this callback returns
// instead of throwing, fatalError carries on to the box and the abort.
TEST_F(Generic, FatalErrorTracesClosesTheFileCallsTheCallbackThenShowsTheBox)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qyx::platform::setMessageBoxAnswerer(scriptedBox);
            genericTraceLevel = 1;
            setFatalCallback([](int kind, const char* text) {
                // The trace file is complete by now.
                std::fprintf(stderr, "callback %d %s [%s]\n", kind, text, readFile(std::getenv("GTRACEFILE")).c_str());
            });
            fatalError(2, "value %d is %s", 42, "bad");
        },
        ::testing::KilledBySignal(SIGABRT),
        "callback 2 value 42 is bad \\[fatal error: value 42 is bad\n\\]\n.*box Fatal Error icon 16 buttons 0: value 42 is bad");
}

// The kind decides how the text is built: kinds 0 and 1 format their arguments, 3 wraps the text
// in a sentence, 4 has a fixed one, 6 names its number when the text is null, and 9 keeps "%d"
// unformatted.
TEST_F(Generic, FatalErrorTextsByKind)
{
    EXPECT_EQ(fatalOf([] { fatalError(3, "f"); }).text, "'f' should not be called");
    EXPECT_EQ(fatalOf([] { fatalError(4, nullptr); }).text, "bad cursor-collection attachment");
    EXPECT_EQ(fatalOf([] { fatalError(6, nullptr); }).text, "user error 6");
    EXPECT_EQ(fatalOf([] { fatalError(9, "%d literally"); }).text, "%d literally");
    EXPECT_EQ(fatalOf([] { fatalError(1, "%s-%d", "x", 5); }).text, "x-5");
    const Fatal f = fatalOf([] { fatalError(0, "%s", std::string(400, 'a').c_str()); });
    EXPECT_EQ(f.kind, 0);
    EXPECT_EQ(f.text, std::string(255, 'a'));  // at most 255 characters

    const std::string at = std::string(__FILE__) + ", ";
    // The macro must stay on the line directly below this one, since the expected text contains
    // its line number. Even a comment put between the two breaks the comparison; the same goes for
    // postLine and assertLine.
    const int preLine = __LINE__ + 1;
    const Fatal pre = fatalOf([] { G_PRECONDITION("G_Bcd::check", 1 + 1 == 3); });
    // The three macros report different kinds: precondition 0, postcondition 1, assertion 2. Only
    // the precondition text carries a caller-supplied name, followed by a line break.
    EXPECT_EQ(pre.kind, 0);
    EXPECT_EQ(pre.text, at + std::to_string(preLine) + ": G_Bcd::check :\n precondition '1 + 1 == 3' failed");
    const int postLine = __LINE__ + 1;
    const Fatal post = fatalOf([] { G_POSTCONDITION(2 < 1); });
    EXPECT_EQ(post.kind, 1);
    EXPECT_EQ(post.text, at + std::to_string(postLine) + ": postcondition '2 < 1' failed");
    const int assertLine = __LINE__ + 1;
    const Fatal assertion = fatalOf([] { G_ASSERT(false); });
    EXPECT_EQ(assertion.kind, 2);
    EXPECT_EQ(assertion.text, at + std::to_string(assertLine) + ": assertion 'false' failed");
}

// The ready-made callback returns for kind 5, so nothing is thrown and the error goes on to the
// box. The text also shows that this kind is not formatted.
TEST_F(Generic, KindFiveIsNotTurnedIntoAnExceptionByTheReadyMadeCallback)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qyx::platform::setMessageBoxAnswerer(scriptedBox);
            setFatalCallback(genericFatalThrowCallback);
            fatalError(5, "%d stays as written");
        },
        ::testing::KilledBySignal(SIGABRT), "box Fatal Error icon 16 buttons 0: %d stays as written");
}

// The conditions are not even evaluated at level 0, as the untouched counter shows. Work that the
// program needs must therefore not be placed inside these macros.
TEST_F(Generic, ChecksAreSkippedAtDebugLevelZero)
{
    genericDebugLevel = 0;
    int evaluated = 0;
    G_ASSERT(++evaluated == 0);
    G_PRECONDITION("x", ++evaluated == 0);
    G_POSTCONDITION(++evaluated == 0);
    EXPECT_EQ(evaluated, 0);
}

// A descriptor's name() leaves out a leading "G_", so "G_Custom" reads "Custom" and "Plain" stays
// as it is, while the trace line keeps the full name. isKindOf accepts the class itself and its
// ancestors, but not a descendant or a sibling.
TEST_F(Generic, ExceptionClassDescriptorsFormAHierarchy)
{
    EXPECT_STREQ(G_Exception::descriptor().name(), "Exception");
    EXPECT_EQ(G_Exception::descriptor().parent(), nullptr);
    const G_ExceptionClass* derived[] = {&G_OutOfMemory::descriptor(), &G_Overflow::descriptor(),
                                         &G_Underflow::descriptor(), &G_Fatal::descriptor()};
    const char* names[] = {"OutOfMemory", "Overflow", "Underflow", "Fatal"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(derived[i]->name(), names[i]);
        EXPECT_EQ(derived[i]->parent(), &G_Exception::descriptor());
        EXPECT_TRUE(derived[i]->isKindOf(G_Exception::descriptor()));
        EXPECT_TRUE(derived[i]->isKindOf(*derived[i]));
        EXPECT_FALSE(G_Exception::descriptor().isKindOf(*derived[i]));
    }
    EXPECT_FALSE(G_Overflow::descriptor().isKindOf(G_Underflow::descriptor()));
    G_Underflow e;
    EXPECT_EQ(&e.exceptionClass(), &G_Underflow::descriptor());
    EXPECT_EQ(e.message(), nullptr);
    EXPECT_NE(dynamic_cast<qyx::platform::Exception*>(&e), nullptr);

    const std::string trace = traced(2, [] {
        const G_ExceptionClass custom("G_Custom", &G_Overflow::descriptor());
        EXPECT_STREQ(custom.name(), "Custom");
        EXPECT_TRUE(custom.isKindOf(G_Exception::descriptor()));
        const G_ExceptionClass plain("Plain", nullptr);
        EXPECT_STREQ(plain.name(), "Plain");
    });
    EXPECT_EQ(trace, "initializing exception class 'G_Custom'\ninitializing exception class 'Plain'\n");
    // The line about a new exception class needs trace level 2, so at level 1 the result is empty.
    EXPECT_EQ(traced(1, [] { const G_ExceptionClass quiet("G_Quiet", nullptr); }), "");
}

// Checks what has happened by the time the handler runs: local objects destroyed, blocks of the
// frame freed and the log chain cut back to its head from before genericTry.
TEST_F(Generic, ThrownExceptionReachesTheHandlerAfterCleanupAndUnwinding)
{
    struct Guard {
        bool* flag;
        ~Guard() { *flag = true; }
    };
    bool destroyed = false;
    void* kept = std::malloc(4);
    // Created before genericTry, so it is the chain head that the throw must bring back. The inner
    // log is held by a pointer declared outside, because the throw takes it off the chain but the
    // test still has to delete it.
    G_MemLog* outerLog = new G_MemLog;
    G_MemLog* innerLog = nullptr;
    std::string message;
    const char* handledClass = nullptr;
    genericTry(
        [&] {
            genericRegisterBlock(std::malloc(16), countingFree);
            genericRegisterBlock(kept, countingFree);
            genericRegisterBlock(std::malloc(16), countingFree);
            // Popped from between two other blocks, so removal is not limited to the newest one.
            // Ownership is back with the test, which frees the block at the end.
            genericPopBlock(kept);  // its work ended normally: not freed
            (void)genericAllocateBlock(32);
            innerLog = new G_MemLog;
            EXPECT_EQ(G_MemLog::chainHead(), innerLog);
            Guard guard{&destroyed};
            genericThrow(new G_Overflow("too big"));
        },
        [&](G_Exception& e) {
            message = e.message();
            handledClass = e.exceptionClass().name();
            EXPECT_TRUE(destroyed);
            EXPECT_EQ(genericCurrentException(), &e);
            // Three blocks were registered with countingFree and one was popped, which leaves 3 -
            // 1 = 2. The block from genericAllocateBlock is not counted, as it was not given
            // countingFree.
            EXPECT_EQ(freedBlocks, 2);
            EXPECT_EQ(G_MemLog::chainHead(), outerLog);
        });
    EXPECT_EQ(message, "too big");
    EXPECT_STREQ(handledClass, "Overflow");
    EXPECT_EQ(genericCurrentException(), nullptr);
    EXPECT_EQ(freedBlocks, 2);
    std::free(kept);
    // The log left the chain during the throw, and deleting it now must not disturb the head,
    // which stays at outerLog.
    delete innerLog;
    EXPECT_EQ(G_MemLog::chainHead(), outerLog);
    delete outerLog;
    EXPECT_EQ(G_MemLog::chainHead(), nullptr);
}

// The number in a recorded text is freedBlocks at that moment. The first throw frees the inner
// frame's block, giving 1; the rethrow then frees the outer frame's block, giving 2.
TEST_F(Generic, RethrowAndThrowInsideAHandlerReachTheEnclosingHandler)
{
    std::vector<std::string> seen;
    genericTry(
        [&] {
            genericRegisterBlock(std::malloc(8), countingFree);  // outer frame
            genericTry(
                [&] {
                    genericRegisterBlock(std::malloc(8), countingFree);  // inner frame
                    genericThrow(new G_Underflow("first"));
                },
                [&](G_Exception& e) {
                    seen.push_back(std::string("inner ") + e.message() + " " + std::to_string(freedBlocks));
                    genericRethrow();
                });
            // Reached only if the inner genericTry returns, which a rethrow from its handler must
            // prevent.
            ADD_FAILURE() << "rethrow returned";
        },
        [&](G_Exception& e) {
            seen.push_back(std::string("outer ") + e.message() + " " + std::to_string(freedBlocks));
        });
    genericTry(
        [&] {
            // An exception thrown inside a handler takes the place of the one being handled: the
            // outer handler sees "new" with kind 7, and "old" does not appear.
            genericTry([] { genericThrow(new G_Overflow("old")); },
                       [](G_Exception&) { genericThrow(new G_Fatal(7, "new")); });
        },
        [&](G_Exception& e) {
            seen.push_back(std::string(e.exceptionClass().name()) + " " + e.message() + " " +
                           std::to_string(static_cast<G_Fatal&>(e).kind()));
        });
    const std::vector<std::string> expected = {"inner first 1", "outer first 2", "Fatal new 7"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(genericCurrentException(), nullptr);
}

// The nested genericTry makes its own exception current for a while. When it returns, the outer
// one must be current again and its message still readable.
TEST_F(Generic, AProtectedBlockInsideAHandlerLeavesTheHandlersExceptionCurrent)
{
    genericTry([] { genericThrow(new G_Overflow("outer")); },
               [](G_Exception& outer) {
                   genericTry([] { genericThrow(new G_Underflow("inner")); },
                              [](G_Exception& inner) { EXPECT_STREQ(inner.message(), "inner"); });
                   EXPECT_EQ(genericCurrentException(), &outer);
                   EXPECT_STREQ(outer.message(), "outer");
               });
    EXPECT_EQ(genericCurrentException(), nullptr);
}

TEST_F(Generic, UnhandledExceptionFreesTheGlobalBlocksAndBecomesAPlainClassLibraryException)
{
    // Registered without an enclosing genericTry, so the block belongs to no frame. The throw
    // still frees it, through the global list that the trace further down names.
    genericRegisterBlock(std::malloc(8), countingFree);
    bool plain = false;
    try {
        genericThrow(new G_Overflow("lost"));
    } catch (const G_Exception&) {
        // This handler has to stand before the one for the base class, which would otherwise catch
        // a G_Exception too and hide the failure.
        ADD_FAILURE() << "a generic exception escaped";
    } catch (const qyx::platform::DispatchException&) {
        ADD_FAILURE() << "an exception with a message id";
    } catch (const qyx::platform::Exception& e) {
        // Compares the runtime class for identity, so an exception of a derived class would not
        // count as plain.
        plain = e.GetRuntimeClass() == &qyx::platform::Exception::classRecord;
    }
    EXPECT_TRUE(plain);
    EXPECT_EQ(freedBlocks, 1);
    EXPECT_EQ(genericCurrentException(), nullptr);

    // Without a message the text names the class; the trace shows the path.
    const std::string trace = traced(1, [] {
        genericRegisterBlock(std::malloc(8), countingFree);
        EXPECT_THROW(genericThrow(new G_Underflow()), qyx::platform::Exception);
    });
    EXPECT_EQ(trace, "throwing exception 'Underflow'\nnow freeing globalLostBlocks\nhandled exception 'Underflow'\n");
    EXPECT_EQ(freedBlocks, 2);
}

TEST_F(Generic, TraceOfAHandledAndARethrownException)
{
    // Pads to at least eight lowercase hex digits: 0xabcdef becomes 00abcdef, and a longer address
    // is printed whole.
    auto hexOf = [](const void* p) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%08lx", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)));
        return std::string(buffer);
    };
    void* block = std::malloc(8);
    void* popped = std::malloc(4);
    // Built before the run, while both addresses are valid. Although two handlers run, "handled"
    // is expected once, since the inner handler leaves by rethrowing.
    const std::string expected = "popping mem block " + hexOf(popped) +
                                 "\nthrowing exception 'Fatal'\ncleaning up memory block " + hexOf(block) +
                                 "\nrethrowing exception 'Fatal'\nhandled exception 'Fatal'\n";
    const std::string trace = traced(4, [&] {
        genericTry(
            [&] {
                genericTry(
                    [&] {
                        genericRegisterBlock(block, countingFree);
                        genericRegisterBlock(popped, countingFree);
                        genericPopBlock(popped);
                        genericThrow(new G_Fatal(1, "x"));
                    },
                    [](G_Exception&) { genericRethrow(); });
            },
            [](G_Exception&) {});
    });
    std::free(popped);
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(freedBlocks, 1);
}

// A null block counts as a failed allocation, so a malloc result can be passed straight to
// genericRegisterBlock without a test of its own.
TEST_F(Generic, RegisteringANullBlockThrowsOutOfMemory)
{
    const char* name = nullptr;
    genericTry([] { genericRegisterBlock(nullptr, std::free); },
               [&](G_Exception& e) { name = e.exceptionClass().name(); });
    EXPECT_STREQ(name, "OutOfMemory");
}

// The address of a local variable was not registered, so the search finds no entry and the check
// on 'prev' fails.
TEST_F(Generic, PoppingABlockThatIsNotRegisteredFailsTheCheck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qyx::platform::setMessageBoxAnswerer(scriptedBox);
            int x = 0;
            genericPopBlock(&x);
        },
        ::testing::KilledBySignal(SIGABRT), "assertion 'prev' failed");
}

TEST_F(Generic, ExceptionArenaHoldsMessagesUntilTheExceptionIsGone)
{
    // 255 characters and the terminator fill the 256 bytes exactly; the
    // arena is empty again once each exception has been handled.
    const std::string longest(255, 'm');
    // One message of 255 + 1 bytes takes up the whole arena, so the second round would already
    // fail if the first had left its message behind.
    for (int round = 0; round < 3; ++round) {
        std::string got;
        genericTry([&] { genericThrow(new G_Overflow(longest.c_str())); },
                   [&](G_Exception& e) { got = e.message(); });
        EXPECT_EQ(got, longest);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One more character makes 256 + 1 = 257 bytes. The constructor itself then ends the process,
    // with a box title that differs from the one for fatal errors.
    EXPECT_EXIT(
        {
            qyx::platform::setMessageBoxAnswerer(scriptedBox);
            G_Overflow tooLong(std::string(256, 'm').c_str());  // 257 bytes
        },
        ::testing::KilledBySignal(SIGABRT), "box Unrecoverable Error icon 16 buttons 0: Out of Exception Handling memory");
}

TEST_F(Generic, ReadyMadeCallbackTurnsAFailedCheckIntoACatchableFatal)
{
    const Fatal f = fatalOf([] {
        const std::size_t len = 200;
        const std::size_t MaxLength = 150;
        G_ASSERT(len <= MaxLength);
    });
    EXPECT_EQ(f.kind, 2);
    // The text starts with file and line, so just the part after them is searched.
    EXPECT_NE(f.text.find(": assertion 'len <= MaxLength' failed"), std::string::npos);
}

// A new log goes to the front of the chain, so second is the head and points to first. finalCheck
// takes a log off again, which is why the head moves to first and then to null.
TEST_F(Generic, MemLogCountsAllocationsAndFreesOnItsChain)
{
    G_MemLog first(0);
    G_MemLog second(0);
    EXPECT_EQ(G_MemLog::chainHead(), &second);
    EXPECT_EQ(second.next(), &first);
    first.noteAllocation(&first, 10);
    first.noteAllocation(&first, 20);
    first.noteFree(&first, 10);
    first.noteFree(&first, 20);
    EXPECT_EQ(first.allocations(), 2);
    EXPECT_EQ(first.frees(), 2);
    second.finalCheck();
    EXPECT_EQ(G_MemLog::chainHead(), &first);
    first.finalCheck();
    EXPECT_EQ(G_MemLog::chainHead(), nullptr);
}

// One allocation against no free makes the counts 1 and 0, and finalCheck reports that as a failed
// assertion.
TEST_F(Generic, MemLogFinalCheckFailsWhenAnAllocationWasNotFreed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qyx::platform::setMessageBoxAnswerer(scriptedBox);
            G_MemLog log;
            log.noteAllocation(&log, 1);
            log.finalCheck();
        },
        ::testing::KilledBySignal(SIGABRT), "assertion 'n_alloc == n_free' failed");
}

// With break number 3 the first two allocations are counted and the third throws OutOfMemory. Its
// count is taken back to 2, so the following attempt is number 3 again and fails too.
TEST_F(Generic, MemLogBreakNumberSimulatesAnAllocationFailure)
{
    G_MemLog log(3);
    log.noteAllocation(&log, 1);
    log.noteAllocation(&log, 1);
    const char* name = nullptr;
    genericTry([&] { log.noteAllocation(&log, 1); }, [&](G_Exception& e) { name = e.exceptionClass().name(); });
    EXPECT_STREQ(name, "OutOfMemory");
    EXPECT_EQ(log.allocations(), 2);
    // The count went back, so the next allocation fails again.
    name = nullptr;
    genericTry([&] { log.noteAllocation(&log, 1); }, [&](G_Exception& e) { name = e.exceptionClass().name(); });
    EXPECT_STREQ(name, "OutOfMemory");
    EXPECT_EQ(log.allocations(), 2);
}

// reset(1) lifts both levels to 3, which turns on the MEM lines: address, size, then A with the
// running number or F for a free. No BREAKID is set here, so the constructor's 7 stays.
TEST_F(Generic, MemLogResetRaisesTheLevelsAndTracesEachAllocation)
{
    G_MemLog log(7);
    const std::string trace = traced(1, [&] {
        log.reset(1);
        EXPECT_EQ(genericTraceLevel, 3u);
        EXPECT_EQ(genericDebugLevel, 3u);
        // The address is merely printed, so a made-up value works and gives the fixed text
        // 00ABCDEF.
        log.noteAllocation(reinterpret_cast<void*>(0xABCDEF), 24);
        log.noteFree(reinterpret_cast<void*>(0xABCDEF), 24);
    });
    EXPECT_EQ(trace,
              "called G_MemLog::reset (n_break=7)\nbreak id is 7\n"
              "MEM: 00ABCDEF     24 A 1\nMEM: 00ABCDEF     24 F\n");
    EXPECT_EQ(log.active(), 1);
    log.finalCheck();

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A log that is already active must not be reset to active again; the second call aborts.
    EXPECT_EXIT(
        {
            G_MemLog active;
            active.reset(1);
            active.reset(1);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

// BREAKID replaces the constructor's 9 with 2. As the log is active, the second allocation stops
// the process instead of throwing; exit code 1 would mean the number was not taken over and 2 that
// the break was passed.
TEST_F(Generic, MemLogBreakIdFromTheEnvironmentStopsAtThatAllocation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("BREAKID", "2", 1);
            G_MemLog log(9);
            log.reset(1);
            if (log.breakNumber() != 2) std::_Exit(1);
            log.noteAllocation(&log, 1);
            log.noteAllocation(&log, 1);  // the break
            std::_Exit(2);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}
