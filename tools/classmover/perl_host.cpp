/*
 * Runs a Perl interpreter as a child process and exchanges length-prefixed frames with it over two
 * pipes. setScriptName, defineSub and callSub each send one frame through request, which then
 * reads frames until a K or F answers it; output frames arriving in between are cut into lines and
 * passed to the sink of their stream. A closed pipe or a malformed frame leads to ended, which
 * collects the child, sets pid_ to -1 and throws. After that every request fails at once, and a
 * new PerlHost is needed.
 */
#include "classmover/perl_host.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forms/form.h"
#include "platform/resources.h"

extern char** environ;

namespace qyx::classmover {

namespace {

constexpr const char* perlPath = "/usr/bin/perl";
constexpr const char* hostSource = "PerlHost";
// The driver: resource CLASSMOVER 1.
constexpr int driverResource = 1;
// Variables that would make the interpreter load or run more than the driver.
constexpr std::string_view droppedVariables[] = {"PERL5OPT", "PERL5LIB", "PERLLIB", "PERL5DB"};

// The equals sign must follow the name directly: PERL5LIB=/x is dropped, PERL5LIBRARY=/x is kept.
bool dropped(const char* entry)
{
    const std::string_view e(entry);
    for (std::string_view name : droppedVariables) {
        if (e.size() > name.size() && e.substr(0, name.size()) == name && e[name.size()] == '=') return true;
    }
    return false;
}

// A descriptor above the ones the child's driver uses, close-on-exec.
int highDescriptor(int fd)
{
    // Takes the lowest free number from 10 up. A pipe end left at 3 or 4 could be overwritten by
    // one of the child's dup2 steps before it was itself copied.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

// Ten zero-padded digits and then the bytes: abc becomes 0000000003abc. With the length known in
// advance, the bytes may hold anything, line breaks included.
std::string lengthField(std::string_view bytes)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010zu", bytes.size());
    std::string out(digits);
    out += bytes;
    return out;
}

void writeStandardError(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

bool isSubName(std::string_view name) noexcept
{
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

PerlHost::PerlHost()
{
    const std::optional<std::string_view> driver = platform::findResource("CLASSMOVER", driverResource);
    if (!driver) fail("the script host's driver is missing");

    // The destructor does not run for an object whose constructor throws, so each failure below
    // closes the descriptors opened so far.
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(toChild[0]);
        ::close(toChild[1]);
        fail(std::string("cannot make a pipe: ") + std::strerror(error));
    }
    int fds[4] = {highDescriptor(toChild[0]), highDescriptor(toChild[1]), highDescriptor(fromChild[0]),
                  highDescriptor(fromChild[1])};
    auto closeAll = [&] {
        for (int& fd : fds) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    };
    for (int fd : fds) {
        if (fd < 0) {
            closeAll();
            fail("cannot make a pipe");
        }
    }

    std::vector<char*> environment;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (!dropped(*e)) environment.push_back(*e);
    }
    environment.push_back(nullptr);
    std::string source(*driver);
    char arg0[] = "perl", arg1[] = "-e";
    char* argv[] = {arg0, arg1, source.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out the actions in this order and ends up reading commands on 3 and
    // writing answers on 4. The copies made by dup2 lack close-on-exec, unlike their sources, and
    // so stay open in the interpreter.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // What the interpreter itself writes outside the script goes where the
    // program's errors go.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 3);
    posix_spawn_file_actions_adddup2(&actions, fds[3], 4);
    // Closes the rest, including descriptors opened elsewhere in the program without
    // close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 5);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, perlPath, &actions, nullptr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    ::close(fds[3]);
    // The child's pipe ends are closed on this side by now: a kept write end would stop answers_
    // from reaching end of file when the interpreter ends. posix_spawn returns its error instead
    // of setting errno.
    if (spawned != 0) {
        ::close(fds[1]);
        ::close(fds[2]);
        fail(std::string("cannot start ") + perlPath + ": " + std::strerror(spawned));
    }
    pid_ = child;
    commands_ = fds[1];
    answers_ = fds[2];
}

PerlHost::~PerlHost()
{
    if (pid_ < 0) return;
    // The driver ends at the end of its commands.
    ::close(commands_);
    ::close(answers_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

void PerlHost::fail(const std::string& description) const { throw ScriptError(hostSource, description); }

// The sink keeps the bare pointer, so the list must live until another sink is set or the last
// request is done. A null list sends the stream to the program's standard error.
void PerlHost::setStdout(forms::ListBox* list)
{
    if (list == nullptr) setStdout(LineSink());
    else setStdout([list](const std::string& line) { list->addItem(line); });
}

void PerlHost::setStdout(LineSink sink) { sinks_[0] = std::move(sink); }

void PerlHost::setStderr(forms::ListBox* list)
{
    if (list == nullptr) setStderr(LineSink());
    else setStderr([list](const std::string& line) { list->addItem(line); });
}

void PerlHost::setStderr(LineSink sink) { sinks_[1] = std::move(sink); }

void PerlHost::setScriptName(const std::string& name)
{
    const Answer answer = request('N', {name});
    if (!answer.ok) throw ScriptError(hostSource, answer.text);
    scriptName_ = name;
}

void PerlHost::defineSub(const std::string& name, const std::string& body)
{
    if (!isSubName(name)) fail("not a sub name: " + name);
    const Answer answer = request('D', {name, body});
    if (!answer.ok) throw ScriptError(scriptName_.empty() ? hostSource : scriptName_, answer.text);
}

std::string PerlHost::callSub(const std::string& name, const std::vector<std::string>& arguments)
{
    if (!isSubName(name)) fail("not a sub name: " + name);
    // The count goes before the arguments, whose number varies. Calling f with ab sends C, then
    // the fields f, 1 and ab, each with its length.
    std::vector<std::string> fields{name, std::to_string(arguments.size())};
    fields.insert(fields.end(), arguments.begin(), arguments.end());
    Answer answer = request('C', fields);
    if (!answer.ok) throw ScriptError(scriptName_.empty() ? hostSource : scriptName_, answer.text);
    return std::move(answer.text);
}

PerlHost::Answer PerlHost::request(char type, const std::vector<std::string>& fields)
{
    if (pid_ < 0) fail("script host ended");
    std::string frame(1, type);
    for (const std::string& f : fields) frame += lengthField(f);
    send(frame);
    for (;;) {
        // One type character and ten digits, so K0000000002 announces a successful answer of two
        // bytes.
        char head[11];
        if (!readExactly(head, sizeof head)) ended();
        std::size_t length = 0;
        for (int i = 1; i < 11; ++i) {
            if (head[i] < '0' || head[i] > '9') ended();
            length = length * 10 + static_cast<std::size_t>(head[i] - '0');
        }
        std::string text(length, '\0');
        if (length > 0 && !readExactly(text.data(), length)) ended();
        switch (head[0]) {
        case '1': deliver(0, text); break;
        case '2': deliver(1, text); break;
        case 'K':
        case 'F':
            // Unfinished last lines go out before the return, while the sinks set for this call
            // are still in place.
            flushPartial(0);
            flushPartial(1);
            return Answer{head[0] == 'K', std::move(text)};
        default: ended();
        }
    }
}

void PerlHost::send(const std::string& bytes)
{
    // A write to an interpreter that has ended must not end the program: the
    // SIGPIPE it raises is taken back while it is blocked.
    sigset_t pipeSignal, previous, pendingBefore;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    // A SIGPIPE that was already pending does not stem from this write and is left alone; only a
    // new one is taken back below.
    sigpending(&pendingBefore);
    std::string_view rest(bytes);
    bool broken = false;
    while (!rest.empty()) {
        const ssize_t n = ::write(commands_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            broken = true;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (broken && !sigismember(&pendingBefore, SIGPIPE)) {
        // The zero timeout makes the call return at once when the write failed without raising the
        // signal.
        const timespec none{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // ended throws, so it is called only after the signal mask is restored.
    if (broken) ended();
}

bool PerlHost::readExactly(char* into, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::read(answers_, into, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

void PerlHost::deliver(int stream, std::string_view text)
{
    // Frames need not end at line ends: ab followed by c, LF and d delivers abc and keeps d for
    // the next frame.
    std::string& partial = partial_[stream];
    for (;;) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            partial += text;
            return;
        }
        partial += text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!partial.empty() && partial.back() == '\r') partial.pop_back();
        // The buffer is emptied before the sink runs, so a sink that throws leaves no delivered
        // text behind.
        std::string line = std::move(partial);
        partial.clear();
        if (sinks_[stream]) sinks_[stream](line);
        else writeStandardError(line + "\n");
    }
}

void PerlHost::flushPartial(int stream)
{
    if (partial_[stream].empty()) return;
    deliver(stream, "\n");
}

void PerlHost::ended()
{
    // Both pipes are closed before the wait, as an interpreter still reading commands would
    // otherwise not see their end and the wait would not return.
    if (pid_ >= 0) {
        ::close(commands_);
        ::close(answers_);
        commands_ = answers_ = -1;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    partial_[0].clear();
    partial_[1].clear();
    fail("script host ended");
}

}  // namespace qyx::classmover
