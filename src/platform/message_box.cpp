/*
 * Answers a message box by asking several sources in a fixed order, after reporting its text.
 * messageBox copies the answerer, the display and the hook under policyMutex, then works on the
 * copies without the lock. The setters replace the same three cells under that mutex. One button
 * table serves the terminal prompt, the matching of replies and the names in the echoed answers.
 */
#include "platform/message_box.h"

#include <cerrno>
#include <mutex>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qyx::platform {

namespace {

using Button = MessageBoxButton;

std::vector<Button> buttonsOf(MbButtons buttons)
{
    constexpr Button ok{IdOk, "OK"}, cancel{IdCancel, "Cancel"}, abort{IdAbort, "Abort"}, retry{IdRetry, "Retry"},
        ignore{IdIgnore, "Ignore"}, yes{IdYes, "Yes"}, no{IdNo, "No"};
    switch (buttons) {
    case MbOk: return {ok};
    case MbOkCancel: return {ok, cancel};
    case MbAbortRetryIgnore: return {abort, retry, ignore};
    case MbYesNoCancel: return {yes, no, cancel};
    case MbYesNo: return {yes, no};
    case MbRetryCancel: return {retry, cancel};
    }
    // Reached only for a value outside the enumerators, such as a cast integer; messageBox turns
    // the empty set into 0.
    return {};
}

// Guards the three cells below, which do not lock by themselves: callers hold it while they use
// the returned reference.
std::mutex policyMutex;
MessageBoxAnswerer& answererCell()
{
    static MessageBoxAnswerer answerer;
    return answerer;
}
MessageBoxDisplay& displayCell()
{
    static MessageBoxDisplay display;
    return display;
}
std::function<void(const std::string&)>& traceHookCell()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

void writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take only part of the text: if 4 of 10 bytes went out, the next round sends
        // the other 6.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

std::string answerName(int answer, const std::vector<Button>& set)
{
    for (const Button& b : set) {
        if (b.id == answer) return std::string(b.name);
    }
    // An answerer or a display may return a number outside the set; 9 is then echoed as "9".
    return std::to_string(answer);
}

// Every button set has distinct first letters, so "[A]bort, [R]etry,
// [I]gnore" lets the user type one letter or the whole name.
int askTerminal(const std::string& line, const std::vector<Button>& set, int defaultAnswer)
{
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Without a terminal to open, the default goes back as given, even when it is not in the set.
    if (fd < 0) return defaultAnswer;
    // Enter must choose a button that exists: IdYes as the default of an OK/Cancel box becomes
    // IdOk here.
    int fallback = set.front().id;
    for (const Button& b : set) {
        if (b.id == defaultAnswer) fallback = defaultAnswer;
    }
    // The text already went to standard error; repeat it when that is not
    // where the user looks.
    if (!::isatty(STDERR_FILENO)) writeAll(fd, line + "\n");
    std::string prompt;
    for (const Button& b : set) {
        if (!prompt.empty()) prompt += ", ";
        prompt += "[" + std::string(b.name.substr(0, 1)) + "]" + std::string(b.name.substr(1));
    }
    prompt += " (Enter: " + answerName(fallback, set) + ")? ";

    // No button has the id 0, so it stands for "not answered yet" and an unknown reply brings the
    // prompt again.
    int answer = 0;
    while (answer == 0) {
        writeAll(fd, prompt);
        std::string reply;
        bool ended = false;
        for (;;) {
            char c = 0;
            // Reading single bytes stops exactly at the newline and leaves later input for the
            // next reader.
            ssize_t n = ::read(fd, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended = true;
                break;
            }
            if (c == '\n') break;
            reply += c;
        }
        std::string_view r = reply;
        while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.remove_prefix(1);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.remove_suffix(1);
        if (r.empty()) {
            // An empty line, or the end of input, takes the default.
            if (ended) writeAll(fd, "\n");
            answer = fallback;
            break;
        }
        for (const Button& b : set) {
            if (sameWord(r, b.name) || sameWord(r, b.name.substr(0, 1))) answer = b.id;
        }
        // Input that ends after an unknown word would otherwise prompt for ever.
        if (answer == 0 && ended) answer = fallback;
    }
    ::close(fd);
    return answer;
}

}  // namespace

int messageBox(const std::string& text, const std::string& title, MbButtons buttons, MbIcon icon,
               int defaultAnswer)
{
    MessageBoxAnswerer answerer;
    MessageBoxDisplay display;
    std::function<void(const std::string&)> hook;
    {
        // The lock ends with this block, before any call-back runs. A call-back may thus open a
        // box or call a setter, which would deadlock on this non-recursive mutex if it were still
        // held.
        std::lock_guard<std::mutex> guard(policyMutex);
        answerer = answererCell();
        display = displayCell();
        hook = traceHookCell();
    }

    std::string line = title.empty() ? text : title + ": " + text;
    writeAll(STDERR_FILENO, line + "\n");
    if (hook) {
        try {
            hook(line);
        } catch (...) {
            // The trace must not keep the box from being answered.
        }
    }

    std::vector<Button> set = buttonsOf(buttons);
    // Comes after the report, so a box with an unknown set is still written and traced.
    if (set.empty()) return 0;

    if (answerer) {
        int answer = answerer(MessageBoxRequest{text, title, buttons, icon, defaultAnswer});
        writeAll(STDERR_FILENO, "-> " + answerName(answer, set) + " (scripted answer)\n");
        return answer;
    }
    if (display) {
        // The test is on the optional, not on the number, so a returned 0 counts as an answer.
        if (const std::optional<int> answer = display(MessageBoxRequest{text, title, buttons, icon, defaultAnswer})) {
            writeAll(STDERR_FILENO, "-> " + answerName(*answer, set) + "\n");
            return *answer;
        }
    }
    // Standard input decides, although the reply is read from /dev/tty: with piped input nobody is
    // asked.
    if (::isatty(STDIN_FILENO)) return askTerminal(line, set, defaultAnswer);
    writeAll(STDERR_FILENO, "-> " + answerName(defaultAnswer, set) + " (default answer, no terminal)\n");
    return defaultAnswer;
}

std::vector<MessageBoxButton> messageBoxButtons(MbButtons buttons) { return buttonsOf(buttons); }

MessageBoxDisplay setMessageBoxDisplay(MessageBoxDisplay display)
{
    std::lock_guard<std::mutex> guard(policyMutex);
    MessageBoxDisplay previous = std::move(displayCell());
    // The move above leaves the cell in an unspecified state, so it must be assigned before the
    // lock ends.
    displayCell() = std::move(display);
    return previous;
}

MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    std::lock_guard<std::mutex> guard(policyMutex);
    MessageBoxAnswerer previous = std::move(answererCell());
    answererCell() = std::move(answerer);
    return previous;
}

void setMessageBoxTraceHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard<std::mutex> guard(policyMutex);
    // The former hook is not handed back, so a caller cannot restore it later.
    traceHookCell() = std::move(hook);
}

}  // namespace qyx::platform
