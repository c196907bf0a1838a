/*
 * Checks how a message box finds its answer when nobody can click on it. A scripted answerer is
 * asked first, then a display, then the terminal, and without a terminal the default answer is
 * given. Two helpers set the scene: NoTerminal takes the terminal away and captures standard
 * error, and runAtTerminal runs a box in a child process on a pseudo terminal. The answerer, the
 * display and the trace hook are global to the process, so the fixture clears them after a test.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qyx::platform;

namespace {

// Points one file descriptor at another file for the life of the object.
class Redirect {
public:
    // The copy of the old descriptor must exist before dup2 replaces fd. fd_ and saved_ are
    // declared in this order, and both are set before the body runs.
    Redirect(int fd, int target) : fd_(fd), saved_(::dup(fd)) { ::dup2(target, fd); }
    ~Redirect()
    {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int fd_, saved_;
};

// Standard input from /dev/null (not a terminal) and standard error into a
// file the test can read.
class NoTerminal {
public:
    // The redirects are declared after null_ and err_ and so are built last, when both files are
    // open. In the other order they would redirect to unset descriptors.
    NoTerminal()
        : null_(::open("/dev/null", O_RDONLY)), err_(std::tmpfile()), in_(STDIN_FILENO, null_),
          errRedirect_(STDERR_FILENO, ::fileno(err_))
    {
    }
    // This body runs before the redirects are undone. Closing the files first does no harm,
    // because dup2 gave descriptors 0 and 2 their own hold on them.
    ~NoTerminal()
    {
        ::close(null_);
        std::fclose(err_);
    }
    NoTerminal(const NoTerminal&) = delete;
    NoTerminal& operator=(const NoTerminal&) = delete;

    std::string errorOutput() const
    {
        std::string out;
        char buf[512];
        for (off_t at = 0;;) {
            // pread leaves the file position alone. Standard error shares that position, so an
            // ordinary read from the start would move the place where the next message is written.
            ssize_t n = ::pread(::fileno(err_), buf, sizeof buf, at);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
        return out;
    }

private:
    int null_;
    std::FILE* err_;
    Redirect in_, errRedirect_;
};

// Restores the default policy and removes the trace hook after each test.
class MessageBox : public ::testing::Test {
protected:
    // The tests install lambdas that refer to their local variables, so none of them may stay
    // installed once the test body has ended.
    void TearDown() override
    {
        setMessageBoxAnswerer({});
        setMessageBoxDisplay({});
        setMessageBoxTraceHook({});
    }
};

}  // namespace

TEST_F(MessageBox, ScriptedAnswererDecidesAndSeesTheRequest)
{
    std::vector<MessageBoxRequest> seen;
    std::vector<std::string> traced;
    setMessageBoxTraceHook([&](const std::string& line) { traced.push_back(line); });
    // The setter returns the answerer it replaces; an empty one here shows that nothing was
    // installed before.
    EXPECT_FALSE(setMessageBoxAnswerer([&](const MessageBoxRequest& r) {
        seen.push_back(r);
        return IdRetry;
    }));

    NoTerminal quiet;
    int answer = messageBox("Assertion failed: x > 0", "Assertion Failed", MbAbortRetryIgnore, MbIconError, IdIgnore);
    EXPECT_EQ(answer, IdRetry);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Assertion failed: x > 0");
    EXPECT_EQ(seen[0].title, "Assertion Failed");
    EXPECT_EQ(seen[0].buttons, MbAbortRetryIgnore);
    EXPECT_EQ(seen[0].icon, MbIconError);
    EXPECT_EQ(seen[0].defaultAnswer, IdIgnore);
    EXPECT_EQ(traced, std::vector<std::string>{"Assertion Failed: Assertion failed: x > 0"});
    EXPECT_NE(quiet.errorOutput().find("Assertion Failed: Assertion failed: x > 0\n"), std::string::npos);

    // Setting another answerer hands back this one; an empty one restores
    // the default policy.
    MessageBoxAnswerer previous = setMessageBoxAnswerer([](const MessageBoxRequest&) { return IdNo; });
    ASSERT_TRUE(previous);
    // Calls the returned function directly, without a box. It still refers to seen, which must
    // therefore be alive here.
    EXPECT_EQ(previous(MessageBoxRequest{"t", "", MbOk, MbIconNone, IdOk}), IdRetry);
    EXPECT_EQ(messageBox("Stop?", "Debug", MbYesNo, MbIconWarning, IdYes), IdNo);
    EXPECT_TRUE(setMessageBoxAnswerer({}));
    EXPECT_EQ(messageBox("Stop?", "Debug", MbYesNo, MbIconWarning, IdYes), IdYes);
}

TEST_F(MessageBox, ADisplayAnswersAfterTheAnswererAndMayPassTheBoxOn)
{
    NoTerminal quiet;
    std::vector<std::string> shown;
    // Captured by reference, so the test can change the display's reply later without installing
    // it again.
    std::optional<int> displayAnswer = IdNo;
    EXPECT_FALSE(setMessageBoxDisplay([&](const MessageBoxRequest& r) {
        shown.push_back(r.title + ": " + r.text);
        return displayAnswer;
    }));
    EXPECT_EQ(messageBox("Do you really want to stop tracing?", "Debug", MbYesNo, MbIconWarning, IdYes), IdNo);
    EXPECT_EQ(shown, std::vector<std::string>{"Debug: Do you really want to stop tracing?"});

    // A display that cannot show the box leaves it to the rest of the policy.
    displayAnswer.reset();
    EXPECT_EQ(messageBox("Stop?", "Debug", MbYesNo, MbIconWarning, IdYes), IdYes);
    EXPECT_EQ(shown.size(), 2u);

    setMessageBoxAnswerer([](const MessageBoxRequest&) { return IdRetry; });
    EXPECT_EQ(messageBox("Retry?", "Debug", MbRetryCancel, MbIconWarning, IdCancel), IdRetry);
    EXPECT_EQ(shown.size(), 2u) << "the scripted answerer comes first";

    // Indexing comes next, so a wrong size has to end the test here.
    ASSERT_EQ(messageBoxButtons(MbYesNoCancel).size(), 3u);
    EXPECT_EQ(messageBoxButtons(MbYesNoCancel)[2].name, "Cancel");
    EXPECT_EQ(messageBoxButtons(MbYesNoCancel)[2].id, IdCancel);
    // 9 is no known button set; the list is then empty, and messageBox relies on no such set being
    // answered.
    EXPECT_TRUE(messageBoxButtons(static_cast<MbButtons>(9)).empty());
}

TEST_F(MessageBox, WithoutTerminalTheDefaultAnswerIsGiven)
{
    struct Case {
        MbButtons buttons;
        int defaultAnswer;
    };
    // Some defaults are not the first button, such as IdCancel for MbOkCancel and IdNo for
    // MbYesNoCancel, so always answering with the first button would fail.
    const Case cases[] = {
        {MbOk, IdOk}, {MbOkCancel, IdCancel}, {MbAbortRetryIgnore, IdAbort}, {MbYesNoCancel, IdNo},
        {MbYesNo, IdYes}, {MbRetryCancel, IdRetry},
    };
    std::vector<std::string> traced;
    setMessageBoxTraceHook([&](const std::string& line) { traced.push_back(line); });
    NoTerminal quiet;
    for (const Case& c : cases) {
        EXPECT_EQ(messageBox("Could not start 'notepad.exe'", "debug", c.buttons, MbIconWarning, c.defaultAnswer),
                  c.defaultAnswer)
            << c.buttons;
    }
    EXPECT_EQ(traced.size(), std::size(cases));
    // Without a title the text stands alone.
    EXPECT_EQ(messageBox("Error during initialisation: x", "", MbOk, MbIconNone, IdOk), IdOk);
    EXPECT_EQ(traced.back(), "Error during initialisation: x");
    std::string err = quiet.errorOutput();
    EXPECT_NE(err.find("debug: Could not start 'notepad.exe'\n"), std::string::npos) << err;
    // The leading line break shows that the text begins its own line, with no empty title or colon
    // before it.
    EXPECT_NE(err.find("\nError during initialisation: x\n"), std::string::npos) << err;
}

// An unknown set gives 0 without asking the answerer, even though one is installed, but the text
// is still written to standard error so the message is not lost.
TEST_F(MessageBox, UnknownButtonSetFailsTheBox)
{
    bool asked = false;
    setMessageBoxAnswerer([&](const MessageBoxRequest&) {
        asked = true;
        return IdOk;
    });
    NoTerminal quiet;
    EXPECT_EQ(messageBox("text", "title", static_cast<MbButtons>(9), MbIconNone, IdOk), 0);
    EXPECT_FALSE(asked);
    EXPECT_NE(quiet.errorOutput().find("title: text"), std::string::npos);
}

namespace {

struct TerminalRun {
    // Stays -1 when the terminal cannot be set up or the child does not exit normally, so such a
    // run does not pass for an answered box.
    int answer = -1;
    std::string screen;  // everything the terminal showed
};

// Runs one box in a child whose standard input, output and error are a new
// pseudo terminal (its controlling terminal, so /dev/tty is that terminal),
// and types `input` on it.
TerminalRun runAtTerminal(const std::string& input, MbButtons buttons, int defaultAnswer)
{
    TerminalRun run;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    // Copied at once, because ptsname returns a buffer of its own that a later call may overwrite.
    std::string slaveName = ::ptsname(master);
    pid_t pid = ::fork();
    if (pid < 0) return run;
    // The child leaves through _exit on both paths. A plain return would carry on with the
    // remaining tests in a second process.
    if (pid == 0) {
        ::setsid();
        // The setsid call before this has to come first: only a session leader without a terminal
        // can gain one by opening it.
        int slave = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0) ::_exit(100);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        // The answer travels as the exit status, which keeps just the low eight bits, so it has to
        // be below 256.
        int answer = messageBox("Stop tracing?", "Debug", buttons, MbIconQuestion, defaultAnswer);
        ::_exit(answer);
    }
    // The input may be typed before the child asks; the terminal holds it until the box reads.
    if (!input.empty()) {
        ssize_t written = ::write(master, input.data(), input.size());
        (void)written;
    }
    // Read until the child closes the terminal; a guard ends a child that
    // hangs so that the test fails instead of blocking.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Waits at most 200 ms, so the time limit below is checked even when the child prints
        // nothing.
        int ready = ::poll(&p, 1, 200);
        if (ready > 0) {
            char buf[256];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;  // EIO once the child's side is closed
            run.screen.append(buf, static_cast<std::size_t>(n));
        } else if (ready < 0 && errno != EINTR) {
            break;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    // A child ended by SIGKILL has no exit status, so answer keeps its -1.
    if (WIFEXITED(status)) run.answer = WEXITSTATUS(status);
    return run;
}

}  // namespace

TEST_F(MessageBox, TerminalPromptListsTheButtonsAndReadsTheAnswer)
{
    struct Case {
        std::string input;
        MbButtons buttons;
        int defaultAnswer;
        int expected;
    };
    // The first letter or the whole name is accepted, in either case and with spaces around it. A
    // rejected line leads to a new question: "maybe" is refused and the following "n" gives IdNo.
    // The byte 0x04 is Ctrl-D, which the terminal turns into end of input when the line is empty.
    const Case cases[] = {
        {"r\n", MbAbortRetryIgnore, IdIgnore, IdRetry},
        {"  IGNORE \n", MbAbortRetryIgnore, IdAbort, IdIgnore},
        {"\n", MbAbortRetryIgnore, IdIgnore, IdIgnore},
        {"\n", MbYesNo, IdOk, IdYes},          // a default outside the set: first button
        {"maybe\nn\n", MbYesNo, IdYes, IdNo},  // asked again after a wrong answer
        {"c\n", MbYesNoCancel, IdYes, IdCancel},
        {"o\n", MbOkCancel, IdCancel, IdOk},
        {"\x04", MbRetryCancel, IdCancel, IdCancel},  // end of input: the default
    };
    for (const Case& c : cases) {
        TerminalRun run = runAtTerminal(c.input, c.buttons, c.defaultAnswer);
        EXPECT_EQ(run.answer, c.expected) << "input '" << c.input << "'\n" << run.screen;
        // The screen also holds the echo of the typed input, so the prompt is searched for and not
        // compared as a whole.
        EXPECT_NE(run.screen.find("Debug: Stop tracing?"), std::string::npos) << run.screen;
    }
    TerminalRun run = runAtTerminal("a\n", MbAbortRetryIgnore, IdIgnore);
    // The bracketed letter is the key to type, and the text after "Enter:" follows the default
    // answer passed in, here IdIgnore.
    EXPECT_NE(run.screen.find("[A]bort, [R]etry, [I]gnore (Enter: Ignore)? "), std::string::npos) << run.screen;
}
