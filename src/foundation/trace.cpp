/*
 * Composes trace lines in one shared stream and delivers them to a file or a monitor, subject to
 * level, class and file filters; it also reports failed assertions. readSettings loads the
 * settings and sets up the stream and file, stop takes them down, and reset does both. A line is
 * inserted into what stream(0) or indent returns, and stream(1) then flushes, delivers and clears
 * it. After a failed file write, stream calls recoverWriteError, which may open a file through
 * traceCreate. NBaTraceScope writes paired enter and leave lines and keeps the nesting depth that
 * indent turns into tabs.
 */
#include "foundation/trace.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include <dlfcn.h>

#include "foundation/base_object.h"
#include "foundation/exception.h"
#include "foundation/layer_setting.h"
#include "foundation/message_ids.h"
#include "foundation/string_buf.h"
#include "foundation/string_list.h"
#include "foundation/wildcard.h"
#include "platform/message_box.h"
#include "platform/monitor.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/ticks.h"

namespace {

// With an output type other than these two, deliverLine discards the line.
constexpr std::int32_t outputToMonitor = 1;
constexpr std::int32_t outputToFile = 3;

// The settings other than "Trace Level" (NBaTrace::levelSetting), with the
// values they have when missing.
struct Settings {
    std::int32_t memoryUsage = 1;
    std::int32_t functions = 1;
    std::int32_t outputType = outputToFile;
    std::int32_t onEnter = 1;
    std::int32_t onLeave = 1;
    std::int32_t showFile = 0;
    std::int32_t messages = 1;
    std::int32_t constructors = 1;
    std::int32_t destructors = 1;
    std::int32_t methods = 1;
    std::int32_t fullSignature = 1;
    std::int32_t infoMask = 7;
    std::int32_t popUp = 1;
};

// A one-entry cache of a filter.
struct FilterCache {
    // Tells an unused cache from one that holds the answer for an empty name.
    bool valid = false;
    std::string name;
    int answer = 0;
};

// All state of the facility.
struct TraceState {
    Settings settings;
    std::string productKey;
    // Makes repeated calls of readSettings keep the loaded values; stop clears it so that the next
    // call reads them again.
    bool settingsRead = false;
    bool anyTracing = false;
    bool scopeTracing = false;
    std::int32_t depth = 0;
    // The target of lineStream: it must exist before the stream is made and outlive it, because
    // the stream writes its buffered text here even while it is being destroyed.
    std::unique_ptr<std::string> lineText;
    std::unique_ptr<NBaOStringStream> lineStream;
    std::unique_ptr<std::ofstream> traceFile;
    std::string traceFileName;
    std::unique_ptr<NBaStringList> outputFiles;
    // Index of the file that the next traceCreate(0) opens, thus one past the file opened last.
    std::int32_t fileIndex = 0;
    std::unique_ptr<NBaStringList> classPatterns;
    std::unique_ptr<NBaStringList> filePatterns;
    FilterCache lastFile;
    FilterCache lastClass;
    // 0 while undecided, 1 to keep trying after failed sends, -1 to send no more.
    std::int32_t monitorState = 0;
    std::uint32_t timerStart = qyx::platform::tickCount();
    char elapsedBuffer[16] = {};
    // Set while a write failure is being handled: the trace line that the
    // new file's opening writes must not start another recovery, or files
    // that all fail would recurse without end.
    bool recovering = false;
    // Counts the trace files opened.
    std::uint32_t openings = 0;
    qyx::platform::MonitorSender monitor;
};

// Never destroyed, so that trace points in destructors of other static
// objects still find it at exit; every line is flushed as it is written.
TraceState& state()
{
    static TraceState* s = new TraceState;
    return *s;
}

// The timer starts when the library loads.
[[maybe_unused]] const TraceState& loadedState = state();

// Where lines go while there is no line stream (after stop): nowhere.
std::ostream& discardStream()
{
    // A stream without a buffer is in a failed state, so insertions do nothing.
    static std::ostream s(nullptr);
    return s;
}

// Gives no value when readLayerSetting returns nonzero, so callers can tell a missing setting from
// a stored 0. The lookup uses the product key held at the time of the call.
std::optional<std::int32_t> readNumber(const char* name)
{
    std::int32_t value = 0;
    std::uint32_t size = sizeof value;
    if (readLayerSetting(state().productKey, name, &value, size) != 0) return std::nullopt;
    return value;
}

std::int32_t numberSetting(const char* name, std::int32_t fallback) { return readNumber(name).value_or(fallback); }

// Turns any nonzero value into 1, because the code that uses these flags often tests for exactly
// 1.
std::int32_t flagSetting(const char* name, std::int32_t fallback)
{
    std::optional<std::int32_t> value = readNumber(name);
    return value ? (*value != 0 ? 1 : 0) : fallback;
}

std::optional<std::string> textSetting(const char* name, std::uint32_t room)
{
    std::string buffer(room, '\0');
    std::uint32_t size = room;
    if (readLayerSetting(state().productKey, name, buffer.data(), size) != 0) return std::nullopt;
    // Cuts the text at its first zero byte; the bound keeps the search inside the buffer when
    // there is none.
    buffer.resize(::strnlen(buffer.c_str(), room));
    return buffer;
}

// The pattern list of a setting; missing or empty is "*".
std::unique_ptr<NBaStringList> patternSetting(const char* name)
{
    std::string text = textSetting(name, 261).value_or("");
    if (text.empty()) text = "*";
    return std::make_unique<NBaStringList>(text, ',', NBaStringList::trim);
}

// The first pattern that matches decides, so order matters: with "~Ab*,*" the name Abc is refused
// and Xyz accepted, while "*,~Ab*" accepts both. A name that matches nothing is refused, so a list
// of "~" patterns alone accepts no name.
int matchPatterns(const NBaStringList& patterns, const std::string& name)
{
    for (const std::string& pattern : patterns.getArray()) {
        if (!pattern.empty() && pattern[0] == '~') {
            if (wildcardMatch(name, pattern.substr(1))) return 0;
        } else if (wildcardMatch(name, pattern)) {
            return 1;
        }
    }
    return 0;
}

// Remembers the answer for the last name, which spares the pattern search when the same name comes
// again. The cache doesn't know which patterns it was filled from, so it must be cleared whenever
// the lists change, as readSettings and stop do. A null name is matched as an empty one.
int filter(const NBaStringList* patterns, FilterCache& cache, const char* name)
{
    std::string text = name ? name : "";
    if (cache.valid && cache.name == text) return cache.answer;
    int answer = patterns ? matchPatterns(*patterns, text) : 0;
    cache.valid = true;
    cache.name = std::move(text);
    cache.answer = answer;
    return answer;
}

// The signature up to and including its first "(", then from the ")" that
// closes it on: ‹confirm(int a) const› gives ‹confirm() const›.
std::string shortSignature(const std::string& signature)
{
    std::size_t open = signature.find('(');
    if (open == std::string::npos) return signature;
    std::size_t close = signature.find(')', open);
    if (close == std::string::npos) return signature;
    return signature.substr(0, open + 1) + signature.substr(close);
}

// Whether a debugger is attached to this process.
bool debuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The offset 10 is the length of "TracerPid:"; atoi skips the white space after it. A
        // tracer id of 0 means that no process is tracing this one.
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

// Reads the version resource of the module that holds the trace: the module
// file, then the resource "VERSION" 1, a text of one to four numbers
// separated by "." (major, minor, revision, build).
void readModuleVersion()
{
    Dl_info info{};
    // The address of a function in this file makes dladdr report the module this code was linked
    // into, which need not be the main program.
    if (::dladdr(reinterpret_cast<void*>(&NBaTrace::traceCreate), &info) == 0 || info.dli_fname == nullptr ||
        *info.dli_fname == '\0') {
        QYX_TRACE(2, "Could not get module file name");
        return;
    }
    std::optional<std::string_view> resource = qyx::platform::findResource("VERSION", 1);
    if (!resource) {
        QYX_TRACE(2, "Cannot get version information size");
        return;
    }
    if (resource->empty()) {
        QYX_TRACE(2, "Cannot get version information");
        return;
    }
    std::string_view text = *resource;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    // Counts the dots that follow a number, not the numbers themselves: "1.2.3" ends with 2 and
    // digits set. Up to three dots pass, while "1..2" fails at its second dot and "1." fails
    // because no digit follows the last dot. Only the form is checked; the values aren't kept.
    int numbers = 0;
    bool digits = false;
    bool valid = !text.empty();
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && digits) {
            ++numbers;
            digits = false;
        } else {
            valid = false;
        }
    }
    if (!valid || !digits || numbers > 3) QYX_TRACE(1, "Cannot get fixed file info");
}

void deliverLine()
{
    TraceState& s = state();
    // Moves the text still buffered in the stream into lineText, which is what gets delivered. The
    // caller must have made sure that the stream exists.
    s.lineStream->flush();
    switch (s.settings.outputType) {
    case outputToFile:
        if (s.traceFile) {
            s.traceFile->write(s.lineText->data(), static_cast<std::streamsize>(s.lineText->size()));
            // Flushing at once makes a write error show in the file's state now, where the check
            // in stream finds it right after this delivery.
            s.traceFile->flush();
        }
        break;
    case outputToMonitor: NBaTrace::sendToMonitor(*s.lineText); break;
    default: break;
    }
    s.lineText->clear();
    // A bad insertion into one line must not silence the lines after it.
    s.lineStream->clear();
}

void traceMessageBox(const std::string& text) { QYX_TRACE(1, text); }

}  // namespace

// --- Settings and lifecycle -------------------------------------------------

int NBaTrace::processAttach(int reason, int flag)
{
    // The key is set only for the duration of this read. Later reads, such as those in reset or
    // recoverWriteError, use whatever key is held by then.
    if (reason == 1 && flag) {
        state().productKey = "KMX BD Layer";
        readSettings();
        state().productKey.clear();
    } else if (reason == 0 && flag) {
        stop();
    }
    return 1;
}

// A second call without stop in between keeps the settings, but still creates a missing line
// stream or trace file.
void NBaTrace::readSettings()
{
    TraceState& s = state();
    if (!s.settingsRead) {
        s.settingsRead = true;
        Settings& t = s.settings;
        levelSetting = numberSetting("Trace Level", 0);
        t.memoryUsage = numberSetting("Trace Memory Usage", 1);
        t.functions = flagSetting("Trace Functions", 1);
        t.outputType = numberSetting("Trace Output Type", outputToFile);
        t.onEnter = flagSetting("Trace On Enter", 1);
        t.onLeave = flagSetting("Trace On Leave", 1);
        t.showFile = flagSetting("Trace Show File", 0);
        t.messages = flagSetting("Trace Messages", 1);
        t.constructors = flagSetting("Trace Constructors", 1);
        t.destructors = flagSetting("Trace Destructors", 1);
        t.methods = flagSetting("Trace Methods", 1);
        t.fullSignature = flagSetting("Trace Full Signature", 1);
        t.infoMask = numberSetting("Trace Info Mask", 7);
        s.classPatterns = patternSetting("Trace Classes");
        s.filePatterns = patternSetting("Trace Files");
        t.popUp = flagSetting("Trace Pop Up", 1);

        s.scopeTracing = t.methods || t.constructors || t.destructors || t.functions;
        s.anyTracing = s.scopeTracing || t.messages;
        // The pattern lists are new, so answers from the old ones no longer count.
        s.lastFile = {};
        s.lastClass = {};
        qyx::platform::setMessageBoxTraceHook(traceMessageBox);
    }
    if (!s.lineStream) {
        s.lineText = std::make_unique<std::string>();
        s.lineStream = std::make_unique<NBaOStringStream>(*s.lineText);
    }
    // Comes last because traceCreate writes a trace line itself, which needs the line stream, the
    // level and the file patterns in place.
    if (s.settings.outputType == outputToFile && !s.traceFile) traceCreate(0);
}

void NBaTrace::reset()
{
    // stop leaves the index alone, so without this line tracing would go on with the next file of
    // the list instead of the first.
    state().fileIndex = 0;
    ++generation;
    stop();
    readSettings();
}

void NBaTrace::stop()
{
    TraceState& s = state();
    s.traceFile.reset();
    s.traceFileName.clear();
    s.lineStream.reset();  // delivers what waits in its buffer into lineText first
    s.lineText.reset();
    s.classPatterns.reset();
    s.filePatterns.reset();
    s.outputFiles.reset();
    s.anyTracing = false;
    s.settingsRead = false;
    // With these flags at 0, the filters and assertFailed see tracing as off until the settings
    // are read again.
    s.settings.functions = 0;
    s.settings.constructors = 0;
    s.settings.destructors = 0;
    s.settings.methods = 0;
    s.settings.messages = 0;
    s.scopeTracing = false;
    s.lastFile = {};
    s.lastClass = {};
    restartTimer();
}

// Opens the next file of the list, or with sameFile the one opened last. Without any file name, or
// when opening fails, the output type changes to the monitor, so that later lines still have a
// destination.
void NBaTrace::traceCreate(int sameFile)
{
    TraceState& s = state();
    if (!s.outputFiles) {
        std::optional<std::string> names = textSetting("Trace Output File", 783);
        if (!names || names->empty()) {
            s.settings.outputType = outputToMonitor;
            return;
        }
        s.outputFiles = std::make_unique<NBaStringList>(*names, ',', NBaStringList::trim);
    }
    const std::int32_t count = s.outputFiles->getCount();

    s.traceFile.reset();
    s.traceFileName.clear();
    s.traceFile = std::make_unique<std::ofstream>();

    if (s.fileIndex >= count) s.fileIndex = 0;
    // With three files and the first one open, the index is 1 and goes back to 0. With the last
    // one open, it was 3, has just been wrapped to 0, and becomes 2, the last file again.
    if (sameFile) s.fileIndex = (s.fileIndex ? s.fileIndex : count) - 1;

    const std::string name = count > 0 ? s.outputFiles->getAt(s.fileIndex) : std::string();
    // Truncation means that reopening a file discards its earlier lines. An empty name opens
    // nothing and takes the failure branch below.
    if (!name.empty()) s.traceFile->open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    // Moved on before the line below is written: when writing it fails, the
    // recovery opens the file after this one.
    s.fileIndex += 1;
    const std::uint32_t opening = ++s.openings;
    if (!s.traceFile->is_open()) {
        s.traceFile.reset();
        // Changed before the message is traced, so that the message itself goes to the monitor.
        s.settings.outputType = outputToMonitor;
        QYX_TRACE(1, "Open trace file (" << name << ") failed.");
    } else {
        s.traceFileName = name;
        QYX_TRACE(1, "NBaTrace::traceCreate(): Tracing to: " << name);
    }
    // When writing that line failed and the recovery opened another file,
    // the recovery has read the version already.
    if (s.openings != opening) return;
    readModuleVersion();
}

// --- Lines ------------------------------------------------------------------

std::ostream& NBaTrace::stream(int end)
{
    // With end at 0 this only hands out the stream for more text; any other value first delivers
    // the line collected so far.
    TraceState& s = state();
    if (!s.lineStream) return discardStream();
    if (end) deliverLine();
    // Done after the delivery, when the line has left the stream, so the line that traceCreate
    // writes doesn't mix with it. The line whose write failed isn't written again.
    if (s.settings.outputType == outputToFile && s.traceFile && s.traceFile->fail()) recoverWriteError();
    return *s.lineStream;
}

std::ostream& NBaTrace::indent()
{
    std::ostream& out = stream(0);
    for (std::int32_t i = 0; i < state().depth; ++i) out << '\t';
    return out;
}

void NBaTrace::endLine(const char* file, int line)
{
    std::ostream& out = stream(0);
    if (state().settings.showFile == 1) out << ' ' << (file ? file : "") << " at " << line;
    out << '\n';
    stream(1);
}

int NBaTrace::isFileTraced(const char* file)
{
    TraceState& s = state();
    // After stop there are no patterns and messages is 0, so no file is traced.
    if (!(levelSetting > 0 && s.settings.messages == 1 && s.filePatterns)) return 0;
    return filter(s.filePatterns.get(), s.lastFile, file);
}

int NBaTrace::isClassTraced(const char* className)
{
    TraceState& s = state();
    // Unlike isFileTraced, this doesn't look at the level; NBaTraceScope compares the level
    // itself.
    if (!(s.settings.messages == 1 && s.classPatterns)) return 0;
    return filter(s.classPatterns.get(), s.lastClass, className);
}

void NBaTrace::recoverWriteError()
{
    TraceState& s = state();
    if (s.recovering) return;
    s.recovering = true;
    // A missing setting or 2 moves on to the next file, 1 starts the same file afresh, and 0 sets
    // the level to 0, after which isFileTraced refuses every file. Other values change nothing.
    std::optional<std::int32_t> action = readNumber("Trace Error");
    if (!action || *action == 2) traceCreate(0);
    else if (*action == 1) traceCreate(1);
    else if (*action == 0) levelSetting = 0;
    s.recovering = false;
}

void NBaTrace::sendToMonitor(const std::string& line)
{
    TraceState& s = state();
    if (s.monitorState == -1) return;
    if (s.monitor.send(line)) return;
    // The profile is read only after the first failed send. If both values are 0, sending ends for
    // good, as neither stop nor reset sets the state back; otherwise every later line is tried
    // again.
    if (s.monitorState == 0) {
        int level = qyx::platform::getProfileInt("Monitor", "Level", 0);
        int types = qyx::platform::getProfileInt("Monitor", "Types", 0);
        s.monitorState = (level == 0 && types == 0) ? -1 : 1;
    }
}

// --- Timer ------------------------------------------------------------------

void NBaTrace::restartTimer() { state().timerStart = qyx::platform::tickCount(); }

// Unsigned subtraction stays right when the tick count wraps between start and now: from
// 0xFFFFFFF0 to 0x10 gives 32.
std::uint32_t NBaTrace::elapsedMs() { return qyx::platform::tickCount() - state().timerStart; }

const char* NBaTrace::elapsedText()
{
    TraceState& s = state();
    // Pads to at least six digits, so 42 gives "000042"; the largest value has ten digits and
    // fits. The buffer is shared, so the next call overwrites the text returned here.
    std::snprintf(s.elapsedBuffer, sizeof s.elapsedBuffer, "%.6u", static_cast<unsigned>(elapsedMs()));
    return s.elapsedBuffer;
}

// --- Assertion report -------------------------------------------------------

void NBaTrace::assertFailed(const char* file, int line, const char* expression)
{
    TraceState& s = state();
    // With pop-ups off, the failure goes straight to raiseError, ahead of the message box and the
    // trace line.
    if (s.settings.popUp == 0) raiseError(VxMsgErrTypeUndefined);

    const char* fileText = file ? file : "";
    std::string message = "\tASSERTION FAILED!\nFile \"" + std::string(fileText) + "\", Line " + std::to_string(line) +
                          "\n\n(" + (expression ? expression : "") + ")";
    if (s.settings.messages == 1 && s.lineText) {
        // Brings a half-written trace line into lineText so that the box can show it. This must
        // come before the block below, whose stream(1) delivers and clears that text.
        if (s.lineStream) s.lineStream->flush();
        message += "\n\n" + *s.lineText;
    }
    if (s.settings.messages == 1 && levelSetting > 0) {
        // The leading line break ends any half-written line, which is delivered together with this
        // report.
        stream() << "\nAssertion Failed! " << fileText << " at " << line << "\n";
        stream(1);
    }

    for (;;) {
        int answer = qyx::platform::messageBox(message, "Assertion Failed", qyx::platform::MbAbortRetryIgnore,
                                               qyx::platform::MbIconError, qyx::platform::IdAbort);
        if (answer == qyx::platform::IdIgnore) return;
        if (answer != qyx::platform::IdRetry) raiseError(VxMsgErrTypeUndefined);
        // Retry stops in the debugger and then asks again. The signal is raised only under a
        // debugger, since by default it would end the process.
        if (debuggerAttached()) std::raise(SIGTRAP);
    }
}

// --- Accessors --------------------------------------------------------------

const std::string& NBaTrace::productKey() { return state().productKey; }
void NBaTrace::setProductKey(const std::string& key) { state().productKey = key; }
std::int32_t NBaTrace::memoryUsage() { return state().settings.memoryUsage; }
std::int32_t NBaTrace::outputType() { return state().settings.outputType; }
const std::string& NBaTrace::outputFileName() { return state().traceFileName; }
std::int32_t NBaTrace::monitorState() { return state().monitorState; }

// --- Enter/leave guard ------------------------------------------------------

NBaTraceScope::NBaTraceScope(const NBaObject* object_, const char* signature_, int level_, const char* className_,
                             const char* file_, int line_, int kind_)
{
    TraceState& s = state();
    if (!s.scopeTracing) return;
    // An explicit class name wins over the object's runtime class; "Function" serves when there is
    // neither.
    std::string name = className_ ? className_ : object_ ? object_->GetRuntimeClass()->className : "Function";

    int kindFlag = 0;
    switch (kind_) {
    case Method: kindFlag = s.settings.methods; break;
    case Constructor: kindFlag = s.settings.constructors; break;
    case Destructor: kindFlag = s.settings.destructors; break;
    case Function: kindFlag = s.settings.functions; break;
    default: break;
    }
    // An unknown kind leaves the flag at 0 and ends here, so writeLine only ever sees the four
    // kinds above.
    if (kindFlag != 1 || NBaTrace::levelSetting < level_ || !s.anyTracing) return;
    if (!NBaTrace::isClassTraced(name.c_str()) || !NBaTrace::isFileTraced(file_)) return;

    // Reached only when every test has passed. The destructor relies on this flag and doesn't
    // repeat the class, file and level tests. The object is kept as a pointer and used again for
    // the leave line, so it must still be usable then.
    armed = true;
    object = object_;
    level = level_;
    signature = signature_ ? signature_ : "";
    className = std::move(name);
    file = file_;
    line = line_;
    kind = kind_;
    writeLine(true);
}

NBaTraceScope::~NBaTraceScope()
{
    if (armed && state().anyTracing) writeLine(false);
}

void NBaTraceScope::writeLine(bool enter)
{
    TraceState& s = state();
    // Lowered before the leave line and raised after the enter line, so both get the same
    // indentation: entered at depth 2, both have two tabs and lines in between have three. The
    // depth changes even when the line itself is switched off, which keeps the count balanced.
    if (!enter) --s.depth;
    if ((enter ? s.settings.onEnter : s.settings.onLeave) == 1) {
        // Indexed by kind, so the order must follow the values of Method, Constructor, Destructor
        // and Function.
        static const char letters[] = {'M', 'C', 'D', 'F'};
        std::ostream& out = NBaTrace::indent();
        out << letters[kind] << (enter ? " : { " : " : } ");
        if (object) {
            // A destructor asks for the lowest bit only: the default mask 7 becomes 1.
            int mask = kind == Destructor ? (s.settings.infoMask & 1) : s.settings.infoMask;
            out << '(' << object->traceInfo(mask) << ") ";
        }
        out << (s.settings.fullSignature == 1 ? signature : shortSignature(signature));
        if (s.settings.showFile == 1) out << " FILE = " << (file ? file : "") << " at " << line;
        out << '\n';
        NBaTrace::stream(1);
    }
    if (enter) ++s.depth;
}
