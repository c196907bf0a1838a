// Run-time trace of the object server: process-wide settings read from the
// registry, trace points that cache their decision per settings generation,
// an enter/leave guard for scopes, the assertion report, a millisecond timer,
// and line delivery to a rotating trace file or the monitor window.
//
// Settings are the registry values of readLayerSetting (layer_setting.h)
// under the current product key:
//   "Trace Level"          0 off; a point of level n writes when this is >= n;
//                          9 and above restart the timer after each line
//   "Trace Memory Usage"   memory figures in the automation entry lines
//   "Trace Functions", "Trace Constructors", "Trace Destructors",
//   "Trace Methods"        guards of each kind
//   "Trace Output Type"    3 trace file, 1 monitor, other values discard
//   "Trace On Enter", "Trace On Leave"  enter and leave lines of guards
//   "Trace Show File"      lines end with the source file and line
//   "Trace Messages"       master switch of points and guards
//   "Trace Full Signature" guard lines show the whole signature
//   "Trace Info Mask"      handed to NBaObject::traceInfo in guard lines
//   "Trace Classes", "Trace Files"  comma lists of wildcard patterns; a
//                          pattern "~p" excludes what matches p; the first
//                          matching pattern decides
//   "Trace Pop Up"         assertions show a message box, else raise 10025
//   "Trace Output File"    comma list of trace files used in turn
//   "Trace Error"          after a failed write: 0 level to 0, 1 reopen the
//                          same file, 2 (or missing) open the next file
//
// Secrets never reach a trace line in the clear: callers that trace a
// password or a connection string hand it through maskSecret or
// maskConnectionString.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

class NBaObject;

class NBaTrace {
public:
    // "Trace Level"; public so that a trace point above it costs one compare.
    static inline std::int32_t levelSetting = 0;
    // Raised by every reset; points compare their cached generation with it.
    static inline std::int16_t generation = 0;

    // Reason 1 with flag set (library load): reads the settings under the
    // product key "KMX BD Layer", then empties the product key. Reason 0 with
    // flag set (library unload): stop. Other combinations do nothing.
    // Returns 1.
    static int processAttach(int reason, int flag);
    // Reads the settings when they are not read yet, makes the line stream
    // and, with output type 3, opens the first trace file.
    static void readSettings();
    // New generation, file rotation back to the first name, stop, read.
    static void reset();
    // Closes every output and forgets the settings: until they are read
    // again no point and no guard writes.
    static void stop();
    // Opens the next trace file of "Trace Output File" (sameFile: the one
    // used last); no file named, or none that opens, switches the output to
    // the monitor.
    static void traceCreate(int sameFile);

    // The stream trace statements write to; end 1 delivers the current line.
    // With output type 3 a failed trace file is recovered after each call.
    static std::ostream& stream(int end = 0);
    // One tab per nesting depth; returns the stream.
    static std::ostream& indent();
    // Ends the line (with file and line when "Trace Show File" is on) and
    // delivers it.
    static void endLine(const char* file, int line);
    static int isFileTraced(const char* file);
    static int isClassTraced(const char* className);
    // Applies "Trace Error" after a failed write to the trace file.
    static void recoverWriteError();
    // Sends the line to the monitor window; without a window, and with the
    // WIN.INI section "Monitor" giving 0 for "Level" and "Types", no window
    // is looked for again in this process.
    static void sendToMonitor(const std::string& line);

    static void restartTimer();
    // Milliseconds since the timer started (it starts at load).
    static std::uint32_t elapsedMs();
    // The same as at least six digits, in one buffer that the next call
    // overwrites.
    static const char* elapsedText();

    // The assertion report: with "Trace Pop Up" 0 raises 10025 at once; else
    // a box "Assertion Failed" with Abort (raises 10025), Retry (breaks into
    // an attached debugger, then asks again) and Ignore (returns).
    static void assertFailed(const char* file, int line, const char* expression);

    // The key that selects the registry settings (empty: the product
    // family's environment key; else that product's key). The session's
    // product name sets it; the ODBC options are read under it too.
    static const std::string& productKey();
    static void setProductKey(const std::string& key);

    // Settings that other layers read.
    static std::int32_t memoryUsage();  // "Trace Memory Usage"
    static std::int32_t outputType();   // "Trace Output Type", as changed by traceCreate
    // The trace file open now; empty when none is.
    static const std::string& outputFileName();
    // 0 not yet decided, 1 keep looking for the monitor window, -1 never again.
    static std::int32_t monitorState();
};

// The two static cells of one trace point.
struct NBaTracePoint {
    std::int16_t cachedGeneration = -1;
    std::int8_t decision = -1;  // -1 undecided, 0 no, 1 yes

    bool decide(const char* file)
    {
        // A different generation, not only a lower one: the counter wraps.
        if (cachedGeneration != NBaTrace::generation) {
            decision = -1;
            cachedGeneration = NBaTrace::generation;
        }
        if (decision < 0) decision = static_cast<std::int8_t>(NBaTrace::isFileTraced(file) ? 1 : 0);
        return decision == 1;
    }
};

// QYX_TRACE_IN(level, file, a << b): a trace point judged by the source file
// name given (a text that lives as long as the program).
#define QYX_TRACE_IN(level, file, text)                                    \
    do {                                                                   \
        if (NBaTrace::levelSetting >= (level)) {                           \
            static NBaTracePoint qyxTracePoint_;                           \
            if (qyxTracePoint_.decide(file)) {                             \
                NBaTrace::indent() << text;                                \
                NBaTrace::endLine(file, __LINE__);                         \
                if (NBaTrace::levelSetting >= 9) NBaTrace::restartTimer(); \
            }                                                              \
        }                                                                  \
    } while (0)

// QYX_TRACE(level, a << b << c): one trace point of this source file.
#define QYX_TRACE(level, text) QYX_TRACE_IN(level, __FILE__, text)

// The enter/leave guard of a scope: writes "<kind> : { " and the signature
// when it is made and "<kind> : } " when it ends, indented by depth.
class NBaTraceScope {
public:
    enum Kind : int { Method = 0, Constructor = 1, Destructor = 2, Function = 3 };

    // object may be null; className null takes the object's run-time class
    // name, or "Function" without object. The texts are copied when armed.
    NBaTraceScope(const NBaObject* object, const char* signature, int level, const char* className,
                  const char* file, int line, int kind);
    ~NBaTraceScope();
    NBaTraceScope(const NBaTraceScope&) = delete;
    NBaTraceScope& operator=(const NBaTraceScope&) = delete;

    bool isArmed() const noexcept { return armed; }

private:
    void writeLine(bool enter);

    bool armed = false;
    const NBaObject* object = nullptr;
    int level = 0;
    std::string signature;
    std::string className;
    const char* file = nullptr;
    int line = 0;
    int kind = Method;
};

#define QYX_TRACE_SCOPE_NAME2_(n) qyxTraceScope_##n
#define QYX_TRACE_SCOPE_NAME_(n) QYX_TRACE_SCOPE_NAME2_(n)
// QYX_TRACE_SCOPE(object, "confirm(int a) const", level, className,
// NBaTraceScope::Method): a guard for the rest of the enclosing scope.
#define QYX_TRACE_SCOPE(object, signature, level, className, kind) \
    NBaTraceScope QYX_TRACE_SCOPE_NAME_(__LINE__)(object, signature, level, className, __FILE__, __LINE__, kind)

// One "*" per character of the secret.
std::string maskSecret(std::string_view secret);
// The connection string, read as the driver manager reads it (up to a NUL),
// with the value of every PWD or PASSWORD attribute (keyword without regard
// to case, a braced value included) written as one "*" per character;
// everything else unchanged.
std::string maskConnectionString(std::string_view connectString);
