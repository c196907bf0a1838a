// The script host: one /usr/bin/perl child for the life of the object, which
// runs the tool's compiled-in driver and, through it, the subs the program
// defines. The child is started without a shell, its standard input is
// /dev/null, and PERL5OPT, PERL5LIB, PERLLIB and PERL5DB are taken out of its
// environment, so only the program's own script runs in it.
//
// Everything a sub writes to STDOUT and STDERR (warnings included) reaches
// the bound sinks in the order written, one item a line without its line
// end, before callSub returns; a partial last line comes as an item of its
// own. Output while nothing is bound goes to the program's standard error.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qyx::forms {
class ListBox;
}

namespace qyx::classmover {

// A failure of the host or of a sub, with the source and the description a
// message box shows.
class ScriptError : public std::runtime_error {
public:
    ScriptError(std::string source, const std::string& description)
        : std::runtime_error(description), source_(std::move(source))
    {
    }
    const std::string& source() const noexcept { return source_; }
    std::string description() const { return what(); }

private:
    std::string source_;
};

class PerlHost {
public:
    using LineSink = std::function<void(const std::string& line)>;

    // Starts the interpreter; ScriptError when it cannot.
    PerlHost();
    ~PerlHost();
    PerlHost(const PerlHost&) = delete;
    PerlHost& operator=(const PerlHost&) = delete;

    // Every line of the script's standard output from now on becomes a new
    // last item of the list (or goes to the sink); null or empty: unbound.
    void setStdout(forms::ListBox* list);
    void setStdout(LineSink sink);
    // The same for its error output.
    void setStderr(forms::ListBox* list);
    void setStderr(LineSink sink);
    // The name Perl's own error texts give the script's subs.
    void setScriptName(const std::string& name);
    // Defines (or redefines) a sub of the identifier form; its variables of
    // the package keep their values from call to call. The body's CR LF line
    // ends are read as line ends.
    void defineSub(const std::string& name, const std::string& body);
    // Runs the sub with the arguments as data and returns its result as
    // text. A sub that dies fails with its text; once the interpreter has
    // ended, every call fails with "script host ended".
    std::string callSub(const std::string& name, const std::vector<std::string>& arguments);

    // The interpreter's process, -1 once it has ended.
    pid_t pid() const noexcept { return pid_; }
    const std::string& scriptName() const noexcept { return scriptName_; }

private:
    struct Answer {
        bool ok = false;
        std::string text;
    };
    Answer request(char type, const std::vector<std::string>& fields);
    void send(const std::string& bytes);
    bool readExactly(char* into, std::size_t n);
    void deliver(int stream, std::string_view text);
    void flushPartial(int stream);
    void ended();
    [[noreturn]] void fail(const std::string& description) const;

    pid_t pid_ = -1;
    int commands_ = -1, answers_ = -1;
    LineSink sinks_[2];
    std::string partial_[2];
    std::string scriptName_;
};

// Whether a text is a sub name the host accepts: a letter or "_", then
// letters, digits and "_".
bool isSubName(std::string_view name) noexcept;

}  // namespace qyx::classmover
