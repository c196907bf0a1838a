/*
 * Sends application events to an event source, a rotating text file or a database table, chosen by
 * platform version and hasDbConnection_. Until a connection is set, events also go to a temporary
 * buffer file, which is replayed into the table and deleted once the connection is there. The
 * reporting members build their text and meet in writeLogEntry, which runs each destination as a
 * separate step so that one failure does not stop the next. Construction opens the buffer before
 * it enables the log, and destruction reports the application end before it releases the
 * destinations.
 */
#include "bizlayer/app_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/application_info.h"
#include "bizlayer/collection.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_module.h"
#include "bizlayer/utilities.h"
#include "platform/datetime.h"
#include "platform/system_info.h"
#include "platform/utf8.h"

namespace qyx::bizlayer {

namespace fs = std::filesystem;
namespace platform = qyx::platform;

namespace {

bool isDirectory(const std::string& path)
{
    // The error_code overload returns a failed test as a value instead of throwing: a missing path
    // gives false, one that may not be examined gives true.
    std::error_code error;
    const bool found = fs::is_directory(path, error);
    // A candidate whose test fails is taken as well.
    return found || (error && error != std::errc::no_such_file_or_directory);
}

// Environment references (%NAME%) replaced by their values; a name that is
// not set stays as it is.
std::string expandEnvironment(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('%', at);
        if (open == std::string::npos) {
            out += text.substr(at);
            break;
        }
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::string name = text.substr(open + 1, close - open - 1);
        // An empty name is not looked up, so "%%" comes out unchanged.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value != nullptr) {
            out += value;
            at = close + 1;
        } else {
            // The closing "%" is not consumed, because it may open the next name. With A unset and
            // B set to x, "%A%B%" first yields "%A", goes on at the second "%" and ends as "%Ax".
            out += text.substr(open, close - open);
            at = close;
        }
    }
    return out;
}

// The text of the first `count` characters.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    return text.substr(0, platform::utf8PrefixChars(text, count));
}

// Makes a text fit one field of one buffer line. Tabs separate fields and line feeds end records,
// so neither may occur raw, and the backslash is escaped too so that unescapeRecordText can tell
// an escape from a literal one.
std::string escapeRecordText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string unescapeRecordText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to combine with and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        // A doubled backslash becomes a single one here.
        default: out += text[i];
        }
    }
    return out;
}

// Keeps empty fields, so there is one more part than there are separators: "a", tab, tab, "b"
// gives "a", "" and "b". bufferRecords needs this to count five fields even when the message is
// empty.
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The one place that lays out a buffer record, used for new records and for those kept after a
// failed replay. Field order and count must match what bufferRecords reads; only the message can
// hold separators, so it alone is escaped.
std::string recordLine(std::int16_t eventType, std::int32_t eventId, const std::string& date, const std::string& time,
                       const std::string& text)
{
    return std::to_string(eventType) + "\t" + std::to_string(eventId) + "\t" + date + "\t" + time + "\t" +
           escapeRecordText(text) + "\n";
}

// The buffer files of the live log objects. A log object that is never
// released (the application object keeps it for the life of the process)
// leaves no buffer file behind: what remains is deleted when the process
// ends.
std::atomic<bool> bufferFilesGone{false};
struct BufferFiles {
    ~BufferFiles()
    {
        for (const std::string& path : paths) ::unlink(path.c_str());
        // Tells dropBufferFile that the set is going away, so a log object destroyed later during
        // process end does not touch it.
        bufferFilesGone = true;
    }
    std::set<std::string> paths;
};
// A local static is built on first use and destroyed at normal process end, which is what triggers
// the deletion.
BufferFiles& bufferFiles()
{
    static BufferFiles files;
    return files;
}
void keepBufferFile(const std::string& path) { bufferFiles().paths.insert(path); }
void dropBufferFile(const std::string& path)
{
    if (!bufferFilesGone) bufferFiles().paths.erase(path);
}

IDispatch* applicationObject() noexcept
{
    BmAppClass* app = currentBmApp();
    return app == nullptr ? nullptr : static_cast<BmApp*>(app);
}

// A late-bound member of an object of the layer or the application.
VariantValue call(IDispatch* object, std::string_view member, std::initializer_list<CallArgument> arguments = {},
                  std::uint16_t kind = DISPATCH_METHOD | DISPATCH_PROPERTYGET)
{
    return callApplication(object, member, arguments, kind);
}

void putProperty(IDispatch* object, std::string_view member, const VariantValue& value)
{
    callApplication(object, member, {CallArgument::byValue(value.get())}, DISPATCH_PROPERTYPUT);
}

}  // namespace

// Indents the first line and each line after a line feed, so a text that ends in a line feed also
// ends in two tabs.
std::string indentMessage(const std::string& text)
{
    std::string out = "\t\t";
    for (char c : text) {
        out += c;
        if (c == '\n') out += "\t\t";
    }
    return out;
}

// Replaces "$0" to "$4" by the parameters, counted from zero: "Open $1 of $0" with "a" and "b"
// becomes "Open b of a".
std::string formatLogMessage(const std::string& msg, const std::vector<std::string>& parameters)
{
    std::string text = msg;
    // Inserted text is searched again and may bring its own "$", so the passes are limited; a
    // parameter "$0" put in for "$0" would otherwise never finish.
    for (int pass = 0; pass < 5; ++pass) {
        const std::size_t dollar = text.find('$');
        if (dollar == std::string::npos) break;
        // Nothing can be read after a "$" at the very end.
        if (dollar + 1 >= text.size()) break;
        const char c = text[dollar + 1];
        // Anything but a digit after the "$" selects parameter 0, so "cost $!" with "x" as the
        // first parameter becomes "cost x".
        const int n = c >= '0' && c <= '9' ? c - '0' : 0;
        if (n <= 4 && static_cast<std::size_t>(n) < parameters.size() && !parameters[static_cast<std::size_t>(n)].empty())
            text.replace(dollar, 2, parameters[static_cast<std::size_t>(n)]);
    }
    return text;
}

// TEMP wins untested and exactly as written, while the other results are directories ending in a
// slash, with the root as last resort. Callers therefore cannot count on a trailing slash.
std::string defaultLogDirectory()
{
    const char* temp = std::getenv("TEMP");
    if (temp != nullptr && *temp != '\0') return temp;
    std::string tmp = P_tmpdir;
    if (tmp.empty() || tmp.back() != '/') tmp += '/';
    if (isDirectory(tmp)) return tmp;
    const std::string windows = windowsDirectoryPath();
    if (!windows.empty()) {
        const std::string candidate = windows + "/temp/";
        if (isDirectory(candidate)) return candidate;
    }
    return "/";
}

// ---- Construction and end ----

ObjectRef<BmLogObjectClass> BmLogObjectClass::construct()
{
    auto log = ObjectRef<BmLogObjectClass>::adopt(new BmLogObjectClass());
    try {
        log->constructSteps();
    } catch (...) {
        // The object keeps what was set so far and stays disabled.
    }
    return log;
}

void BmLogObjectClass::constructSteps()
{
    IDispatch* app = applicationObject();
    if (app == nullptr) raiseError(errObjectNotSet);
    const ObjectRef<IDispatch> info = objectOf(call(app, "appInfo", {}, DISPATCH_PROPERTYGET).get());
    exeName_ = textOf(call(info.get(), "realExeName", {}, DISPATCH_PROPERTYGET).get());
    userName_ = userName();
    // The names are read once and reused in event texts, file headers and table rows, so a later
    // change of user or host does not show in the entries.
    computerName_ = computerName();
    processId_ = platform::processId();

    // The buffer is made exclusively, so that nobody can take its name in a
    // shared directory, and kept open until it is replayed or dropped.
    const std::optional<platform::TemporaryFile> made = platform::createTemporaryFile(defaultLogDirectory(), "log");
    if (!made) raiseError(errInvalidCall);
    buffer_ = ::fdopen(made->descriptor, "w+");
    // A failed fdopen does not take over the descriptor, and bufferPath_ is not set yet, so
    // closeBuffer could clean up neither; both are undone by hand here.
    if (buffer_ == nullptr) {
        ::close(made->descriptor);
        ::unlink(made->path.c_str());
        raiseError(errInvalidCall);
    }
    bufferPath_ = made->path;
    keepBufferFile(bufferPath_);

    // Set as soon as the buffer is usable. If a later step throws, construct swallows it and the
    // log stays enabled with its buffer.
    enabled_ = true;

    if (isWindowsNT()) {
        eventSource_ = platform::RegisterEventSource(computerName_, exeName_);
        if (eventSource_ != nullptr) {
            RegKey key;
            std::string file;
            std::int32_t size = 0;
            // In this branch the path, file name and size only describe the event log.
            // writeLogEntry writes and rotates no file here, and the setters ignore new values.
            if (regOpenKey(platform::HKEY_LOCAL_MACHINE, eventLogKey, key)) {
                if (regQueryString(key, "File", file)) file = expandEnvironment(file);
                if (!regQueryDword(key, "MaxSize", size)) size = 0;
                regCloseKey(key);
            }
            // Accepts both kinds of slash: "/var/log/app.evt" gives the path "/var/log/" and the
            // name "app.evt". A name without a slash leaves the path empty.
            const std::size_t last = file.find_last_of("/\\");
            path_ = last == std::string::npos ? std::string() : file.substr(0, last + 1);
            filename_ = last == std::string::npos ? file : file.substr(last + 1);
            maxGenerations_ = 1;
            maxSize_ = size;
        }
    } else if (isWindows95()) {
        // Two generations mean the current file and one older one; 524288 bytes is 512 KiB.
        path_ = defaultLogDirectory();
        filename_ = exeName_;
        maxGenerations_ = 2;
        maxSize_ = 524288;
    }
}

BmLogObjectClass::~BmLogObjectClass()
{
    try {
        // Must come first, because the entry still needs the event source, buffer or table
        // released below. It is skipped once an end report has succeeded; exceptions are stopped
        // here, as none may leave a destructor.
        if (!endReported_) applicationEnd();
    } catch (...) {
    }
    platform::DeregisterEventSource(eventSource_);
    eventSource_ = nullptr;
    closeBuffer();
    letGoOfTable();
}

void BmLogObjectClass::letGoOfTable() noexcept
{
    if (!logTable_) return;
    // The table object and its base hold each other once it is
    // initialised; its base lets go of it first.
    try {
        const ObjectRef<IDispatch> base = objectOf(call(logTable_.get(), "myBmBase", {}, DISPATCH_PROPERTYGET).get());
        if (base) callApplication(base.get(), "myBmObject", {CallArgument::byValue(VariantValue::object(nullptr).get())},
                                  DISPATCH_PROPERTYPUTREF);
    } catch (...) {
    }
    // Dropped even when the call above failed, so that the next writeLogRow builds a new table
    // object instead of reusing this one.
    logTable_.reset();
}

// Closes and deletes the buffer together with any records still in it; a second call finds buffer_
// null and returns. Since only constructSteps opens a buffer, entries written later without a
// connection are no longer buffered.
void BmLogObjectClass::closeBuffer()
{
    if (buffer_ == nullptr) return;
    std::fclose(buffer_);
    buffer_ = nullptr;
    ::unlink(bufferPath_.c_str());
    dropBufferFile(bufferPath_);
    bufferPath_.clear();
}

// ---- Platform tests and names ----

std::uint32_t BmLogObjectClass::versionNumber()
{
    if (!version_) version_ = platform::platformVersion();
    return *version_;
}

bool BmLogObjectClass::isWindowsNT()
{
    // Bit 31 of the version number is clear on the NT family: 0x00000005 gives true, 0x80000004
    // false. The answer is kept, so the platform is asked once.
    if (!windowsNT_) windowsNT_ = ((versionNumber() >> 24) & 0x80u) == 0;
    return *windowsNT_;
}

bool BmLogObjectClass::isWindows95()
{
    if (!windows95_) {
        const std::uint32_t v = versionNumber();
        // Needs bit 31 set and a low byte of 4, as in 0x80000004. A number such as 0x80000003
        // passes neither test, and writeLogEntry then has no destination for new entries.
        windows95_ = (v & 0xFFu) == 4 && ((v >> 24) & 0x80u) != 0;
    }
    return *windows95_;
}

std::string BmLogObjectClass::userName() const
{
    const std::optional<std::string> name = platform::loginName();
    return name ? firstCharacters(*name, 255) : std::string("Unknown");
}

std::string BmLogObjectClass::computerName() const
{
    // The registry name is preferred and the host name is the fallback. The key is closed before
    // the result is looked at, so neither outcome leaves it open.
    RegKey key;
    std::string name;
    if (regOpenKey(platform::HKEY_LOCAL_MACHINE, computerNameKey, key)) {
        const bool read = regQueryString(key, "ComputerName", name);
        regCloseKey(key);
        if (read) return name;
    }
    const std::optional<std::string> host = platform::hostName();
    return host ? *host : std::string("unknown");
}

std::string BmLogObjectClass::windowsDir() const
{
    std::string dir = windowsDirectoryPath();
    while (!dir.empty() && (dir.back() == ' ' || dir.back() == '/')) dir.pop_back();
    // All trailing slashes are gone by now, so the result has exactly one; a directory that was
    // only "/" comes out empty.
    if (dir.empty()) return {};
    return dir + "/";
}

// Generation 0 is the file being written, and higher numbers are older. path_ may already end in a
// slash, which does no harm: POSIX treats "/tmp//app.lg0" as "/tmp/app.lg0".
std::string BmLogObjectClass::generationFile(int generation) const
{
    return path_ + "/" + filename_ + ".lg" + std::to_string(generation);
}

// ---- The entry ----

bool BmLogObjectClass::writeLogEntry(std::int16_t eventType, std::int32_t eventId, const std::string& text)
{
    // A disabled log counts as success, so callers do not take it for a failed write, and
    // applicationEnd then marks the end as reported.
    if (!enabled_) return true;
    bool result = false;
    auto step = [](auto&& body) {
        try {
            body();
        } catch (...) {
            // The step counts as failed; the next one runs.
        }
    };
    // Application start, application end and the error stack. With a connection, these alone still
    // go to the event source or file; other events go to the table only.
    const bool startEndOrStack = eventId == 1 || eventId == 2 || eventId == 6;
    // Retries a replay that failed when the connection was set, and does so before the new entry
    // so that older events reach the table first.
    step([&] {
        if (hasDbConnection_ && buffer_ != nullptr) flushLogBuffer();
    });
    if (isWindowsNT()) {
        if (hasDbConnection_) {
            // The result speaks for the event source or the file; table writes do not change it.
            step([&] { result = startEndOrStack && reportEvent(eventType, eventId, text); });
            step([&] { writeLogTable(eventType, eventId, 0, text); });
        } else {
            step([&] {
                if (buffer_ != nullptr) appendBufferRecord(eventType, eventId, text);
            });
            step([&] { result = reportEvent(eventType, eventId, text); });
        }
    } else if (isWindows95()) {
        if (!hasDbConnection_) {
            step([&] {
                if (buffer_ != nullptr) appendBufferRecord(eventType, eventId, text);
            });
            // Rotation comes first so that the entry lands in the fresh file. As a step of its
            // own, it cannot prevent the append by failing.
            step([&] { rotateLogFiles(); });
            step([&] { result = appendToLogFile(logLineHeader(eventType, eventId), indentMessage(text)); });
        } else {
            bool appended = false;
            step([&] {
                if (!startEndOrStack) return;
                rotateLogFiles();
                result = appendToLogFile(logLineHeader(eventType, eventId), indentMessage(text));
                // Reached once the append was tried, whatever it returned. The table then gets the
                // same indented text as the file, otherwise the plain one.
                appended = true;
            });
            step([&] { writeLogTable(eventType, eventId, 0, appended ? indentMessage(text) : text); });
        }
    }
    return result;
}

bool BmLogObjectClass::reportEvent(std::int16_t eventType, std::int32_t eventId, const std::string& text)
{
    const std::string strings[1] = {"\r\n\r\nUser: " + userName_ + "\r\nMessage: " + text};
    // Only the low 16 bits of the process id are passed: 70000 becomes 4464.
    return platform::ReportEvent(eventSource_, static_cast<std::uint16_t>(eventType),
                                 static_cast<std::uint16_t>(processId_ & 0xFFFFu),
                                 static_cast<std::uint32_t>(eventId), strings);
}

void BmLogObjectClass::appendBufferRecord(std::int16_t eventType, std::int32_t eventId, const std::string& text)
{
    const platform::DateTime now = platform::DateTime::GetCurrentTime();
    const std::string line = recordLine(eventType, eventId, now.Format("%Y-%m-%d"), now.Format("%H:%M:%S"), text);
    // bufferRecords moves the position, and a stream open for both needs a reposition between
    // reading and writing, hence the seek. The flush makes a full disk show up here and not at a
    // later record.
    if (std::fseek(buffer_, 0, SEEK_END) != 0 || std::fputs(line.c_str(), buffer_) < 0 || std::fflush(buffer_) != 0)
        raiseError(errInvalidCall);
}

std::string BmLogObjectClass::logLineHeader(std::int16_t eventType, std::int32_t eventId) const
{
    // Type 1 marks an error and 2 a warning; everything else, such as the 4 of start, end and
    // information entries, is marked as information.
    const char* mark = eventType == 1 ? "<E> " : eventType == 2 ? "<W> " : "<I> ";
    const platform::DateTime now = platform::DateTime::GetCurrentTime();
    return std::string(mark) + now.Format("%Y-%m-%d") + " " + now.Format("%H:%M:%S") + " " + exeName_ + "\t" +
           std::to_string(processId_) + " " + std::to_string(eventId) + " " + userName_ + " " + computerName_;
}

bool BmLogObjectClass::appendToLogFile(const std::string& header, const std::string& text)
{
    // With no directory the name would start at the root, so nothing is written.
    if (path_.empty()) return false;
    const std::string file = generationFile(0);
    // The waits grow from 200 ms to 1600 ms, so a file that cannot be opened holds the caller for
    // 7.2 seconds in all before false is returned. A failed write after a successful open is not
    // tried again.
    for (std::uint32_t i = 1; i <= 8; ++i) {
        std::FILE* out = std::fopen(file.c_str(), "ab");
        if (out == nullptr) {
            // Another process may hold the file.
            platform::sleepMilliseconds(i * 200);
            continue;
        }
        const std::string entry = header + "\n\n" + text + "\n" + std::string(80, '-') + "\n";
        const bool written = std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
        // The close is checked too, because buffered data may only fail when it is flushed there.
        const bool closed = std::fclose(out) == 0;
        return written && closed;
    }
    return false;
}

void BmLogObjectClass::rotateLogFiles()
{
    std::error_code error;
    const std::string current = generationFile(0);
    if (!fs::exists(current, error)) return;
    const std::uintmax_t size = fs::file_size(current, error);
    // A negative limit counts as 0, so any file with content is rotated; converted directly, -1
    // would become an enormous limit.
    if (error || size <= static_cast<std::uintmax_t>(maxSize_ < 0 ? 0 : maxSize_)) return;
    // Works from the oldest file down so that no rename hits a file still needed. With three
    // generations, .lg2 is removed, .lg1 becomes .lg2 and .lg0 becomes .lg1; with one, the loop
    // does not run.
    for (int i = maxGenerations_ - 2; i >= 0; --i) {
        if (i + 2 == maxGenerations_) fs::remove(generationFile(i + 1), error);
        if (fs::exists(generationFile(i), error)) fs::rename(generationFile(i), generationFile(i + 1), error);
    }
}

// ---- The table ----

void BmLogObjectClass::writeLogTable(std::int16_t eventType, std::int32_t eventId, double time,
                                     const std::string& text)
{
    if (eventId != 6) {
        writeLogRow(eventType, eventId, time, text);
        return;
    }
    // An error-stack dump: one row per block between double line breaks.
    std::string rest = text;
    // Numbers the rows of one dump from zero, so their order can be restored from the message
    // text.
    int number = 0;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string block;
        if (lf == std::string::npos) {
            block = rest;
            rest.clear();
        } else {
            // Expects CR LF pairs: the CR before the line feed is cut off, and three characters
            // are skipped from the line feed on. "A", two line breaks and "B" give the rows "0: A"
            // and "1: B". A line feed at the very start is handled apart, since lf - 1 would wrap.
            block = rest.substr(0, lf == 0 ? 0 : lf - 1);
            rest = lf + 3 < rest.size() ? rest.substr(lf + 3) : std::string();
        }
        // Empty blocks take no number. In a text from indentMessage, the blank line between two
        // blocks arrives as such an empty block.
        if (!block.empty()) writeLogRow(eventType, eventId, time, std::to_string(number++) + ": " + block);
    }
}

void BmLogObjectClass::writeLogRow(std::int16_t eventType, std::int32_t eventId, double time, const std::string& text)
{
    BmAppClass* app = currentBmApp();
    if (app == nullptr) return;
    try {
        // The table object is built for the first row and reused until a row fails.
        if (!logTable_) {
            // A default business object over NFwSystemLog, from the
            // application's default class factory.
            ObjectRef<Collection> clusters;
            raiseOnFailure(app->get_theClusters(clusters.out()));
            if (!clusters) raiseError(errObjectNotSet);
            const VariantValue factory = getItem(*clusters, "clDefault");
            VariantValue className = VariantValue::text("NFwSystemLog");
            const ObjectRef<IDispatch> made =
                objectOf(call(objectOf(factory.get()).get(), "newBmObject", {CallArgument::byReference(className.get())})
                             .get());
            if (!made) raiseError(errObjectNotSet);
            // Stored before it is set up, so that the handler below can release it through
            // letGoOfTable if a later call throws.
            logTable_ = made;
            const ObjectRef<IDispatch> base = objectOf(call(made.get(), "myBmBase", {}, DISPATCH_PROPERTYGET).get());
            putProperty(base.get(), "myName", VariantValue::text("LogObject"));
            putProperty(base.get(), "myClassName", VariantValue::text("NFwSystemLog"));
            VariantValue parent = VariantValue::object(static_cast<BmApp*>(app));
            const VariantValue tableClass = VariantValue::text("NFwSystemLog");
            call(made.get(), "init",
                 {CallArgument::byReference(parent.get()), CallArgument::missing(), CallArgument::byValue(tableClass.get())});
        }
        IDispatch* table = logTable_.get();
        call(table, "beginTransaction");
        call(table, "newObject");
        auto set = [&](const char* attribute, const VariantValue& value) {
            VariantValue name = VariantValue::text(attribute);
            // The argument goes by reference, so the call gets a local copy and the caller's const
            // value stays out of reach.
            VariantValue v = value;
            call(table, "setAttribute", {CallArgument::byReference(name.get()), CallArgument::byReference(v.get())});
        };
        set("EventType", VariantValue::shortNumber(eventType));
        // Zero means that no time was given: direct entries leave the attribute unset, while
        // replayed ones carry the moment they were recorded.
        if (time != 0) {
            VARIANT date;
            VariantInit(&date);
            date.vt = VT_DATE;
            date.date = time;
            set("Time", VariantValue(date));
        }
        set("ApplicationName", VariantValue::text(firstCharacters(exeName_, 32)));
        set("Category", VariantValue::number(static_cast<std::int32_t>(processId_)));
        set("Event", VariantValue::number(eventId));
        set("UserName", VariantValue::text(firstCharacters(userName_, 32)));
        set("ComputerName", VariantValue::text(firstCharacters(computerName_, 32)));
        set("Message", VariantValue::text(firstCharacters(text, 254)));
        call(table, "confirm");
    } catch (...) {
        // The next row makes a new one.
        letGoOfTable();
        // Passed on so that flushLogBuffer can keep the unwritten records; for a direct entry, the
        // step in writeLogEntry absorbs it.
        throw;
    }
}

std::vector<BmLogObjectClass::BufferRecord> BmLogObjectClass::bufferRecords()
{
    std::vector<BufferRecord> records;
    // Needs an open buffer. Pending output is written first, then reading starts from the
    // beginning, which leaves the position at the end of what was read.
    if (std::fflush(buffer_) != 0 || std::fseek(buffer_, 0, SEEK_SET) != 0) raiseError(errInvalidCall);
    std::string line;
    // Reading by character allows lines of any length. A tail without a line feed, such as a
    // record cut short by a failed write, is not returned.
    for (int c = std::fgetc(buffer_); c != EOF; c = std::fgetc(buffer_)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        const std::vector<std::string> fields = splitAt(line, '\t');
        line.clear();
        // Tabs inside a message are escaped, so a complete record always has five fields and a
        // damaged line is passed over.
        if (fields.size() != 5) continue;
        BufferRecord r;
        r.eventType = static_cast<std::int16_t>(std::atoi(fields[0].c_str()));
        r.eventId = std::atoi(fields[1].c_str());
        r.date = fields[2];
        r.time = fields[3];
        r.text = unescapeRecordText(fields[4]);
        records.push_back(std::move(r));
    }
    return records;
}

void BmLogObjectClass::flushLogBuffer()
{
    if (!hasDbConnection_ || buffer_ == nullptr) return;
    const std::vector<BufferRecord> records = bufferRecords();
    // Declared outside the try block because the handler needs it: it is the index of the first
    // record not completely written.
    std::size_t done = 0;
    try {
        for (; done < records.size(); ++done) {
            const BufferRecord& r = records[done];
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            std::sscanf(r.date.c_str(), "%d-%d-%d", &y, &mo, &d);
            std::sscanf(r.time.c_str(), "%d:%d:%d", &h, &mi, &s);
            const platform::DateTime when(y, mo, d, h, mi, s);
            // Hands over the recorded time, so the row shows when the event happened and not when
            // it was replayed.
            writeLogTable(r.eventType, r.eventId, when.GetValue(), r.text);
        }
    } catch (...) {
        // What was written leaves the buffer; the rest stays in it, open.
        std::string kept;
        for (std::size_t i = done; i < records.size(); ++i)
            kept += recordLine(records[i].eventType, records[i].eventId, records[i].date, records[i].time,
                               records[i].text);
        // Empties the stream before the file is cut, so no pending output can land in it
        // afterwards. The seek is needed as well: writing at the old offset would leave a gap of
        // zero bytes before the kept records.
        std::fflush(buffer_);
        if (::ftruncate(::fileno(buffer_), 0) == 0 && std::fseek(buffer_, 0, SEEK_SET) == 0) {
            std::fputs(kept.c_str(), buffer_);
            std::fflush(buffer_);
        }
        // Skips closeBuffer, so the remaining records wait for the next entry or the next time the
        // connection is set.
        throw;
    }
    closeBuffer();
}

void BmLogObjectClass::setHasDbConnection(bool value)
{
    // Set before the replay, because flushLogBuffer returns at once without it. If the replay
    // throws, the flag stays set and the next entry tries again.
    hasDbConnection_ = value;
    if (value && buffer_ != nullptr) flushLogBuffer();
}

bool BmLogObjectClass::applicationEnd()
{
    // A failed report leaves endReported_ false, so the destructor makes another attempt.
    endReported_ = writeLogEntry(4, 2, "Application terminated");
    return endReported_;
}

std::string BmLogObjectClass::errorStackText() const
{
    BmAppClass* app = currentBmApp();
    ErrorStack* stack = app == nullptr ? nullptr : app->errorStack();
    if (stack == nullptr) raiseError(errObjectNotSet);
    std::int16_t count = 0;
    raiseOnFailure(stack->get_count(&count));
    std::string text = "Error stack:";
    if (count == 0) return text + "<Error stack is empty>";
    auto property = [](ErrorInfo* entry, const char* name) {
        return textOf(callApplication(entry, name, {}, DISPATCH_PROPERTYGET).get());
    };
    // Runs from the highest index down to 0; the index is signed so that the loop can end below
    // zero.
    for (std::int16_t i = static_cast<std::int16_t>(count - 1); i >= 0; --i) {
        ObjectRef<ErrorInfo> entry;
        raiseOnFailure(stack->getError(i, entry.out()));
        if (!entry) continue;
        std::int32_t severity = 0;
        raiseOnFailure(entry->get_Severity(&severity));
        // The double line break put before a severity is where writeLogTable later starts a new
        // row. One error entry thus gives "0: Error stack:" and a second row for the entry; an
        // entry of another severity continues the block before it.
        switch (severity) {
        case 2: text += "\r\n\r\nSEVERITY WARNING     "; break;
        case 3: text += "\r\n\r\nSEVERITY ERROR       "; break;
        case 4: text += "\r\n\r\nSEVERITY FATAL       "; break;
        default: break;
        }
        std::int32_t number = 0;
        raiseOnFailure(entry->get_Number(&number));
        VARIANT_BOOL cause = VARIANT_FALSE;
        raiseOnFailure(entry->get_Cause(&cause));
        text += " | " + std::to_string(number) + " | " + (cause != VARIANT_FALSE ? "True" : "False") + " | " +
                property(entry.get(), "title") + " | " + property(entry.get(), "Text") + " | " +
                property(entry.get(), "Source") + " | " + property(entry.get(), "Usercontext") + " | " +
                property(entry.get(), "helpid");
    }
    return text;
}

// ---- Members ----

bool BmLogObjectClass::report(std::int16_t eventType, std::int32_t eventId, BSTR* msg, const VARIANT* parameters[5])
{
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) {
        std::string text;
        try {
            // A missing, null or unconvertible argument becomes an empty text, and
            // formatLogMessage leaves its placeholder standing. It still takes its slot, so the
            // numbers of the later parameters do not shift.
            if (!isMissing(*parameters[i]) && !isNull(*parameters[i])) text = textOf(*parameters[i]);
        } catch (...) {
            text.clear();
        }
        texts.push_back(text);
    }
    std::string formatted;
    try {
        formatted = formatLogMessage(msg == nullptr ? std::string() : textOf(*msg), texts);
    } catch (...) {
        // A message that cannot be read or formatted is answered with false and no entry is
        // written.
        return false;
    }
    return writeLogEntry(eventType, eventId, formatted);
}

namespace {
VARIANT_BOOL vb(bool truth) { return truth ? VARIANT_TRUE : VARIANT_FALSE; }
}  // namespace

HRESULT BmLogObjectClass::Id(BSTR* result)
{
    return runMember(BmLogObjectMember::Id, [&] { *result = newText("BmLogObject"); });
}

HRESULT BmLogObjectClass::get_maxSize(std::int32_t* value)
{
    *value = maxSize_;
    return S_OK;
}

HRESULT BmLogObjectClass::put_maxSize(std::int32_t value)
{
    // Elsewhere the value is ignored without an error, because there the field only describes the
    // event log.
    if (isWindows95()) maxSize_ = value;
    return S_OK;
}

HRESULT BmLogObjectClass::get_path(BSTR* value)
{
    return runMember(BmLogObjectMember::get_path, [&] { *value = newText(path_); });
}

HRESULT BmLogObjectClass::put_path(BSTR value)
{
    return runMember(BmLogObjectMember::put_path, [&] {
        if (isWindows95()) path_ = textOf(value);
    });
}

HRESULT BmLogObjectClass::get_filename(BSTR* value)
{
    return runMember(BmLogObjectMember::get_filename, [&] { *value = newText(filename_); });
}

HRESULT BmLogObjectClass::put_filename(BSTR value)
{
    return runMember(BmLogObjectMember::put_filename, [&] {
        if (!isWindows95()) return;
        const std::string name = textOf(value);
        // Cut at the first dot, since generationFile adds its own ending: "app.old.log" becomes
        // "app". Without a dot the whole name is kept.
        filename_ = name.substr(0, name.find('.'));
    });
}

HRESULT BmLogObjectClass::get_maxGenerations(std::int16_t* value)
{
    *value = maxGenerations_;
    return S_OK;
}

HRESULT BmLogObjectClass::put_maxGenerations(std::int16_t value)
{
    // Kept within 2 to 9, so 0 becomes 2 and 12 becomes 9. With fewer than two generations
    // rotateLogFiles would move nothing, and the file would grow past its limit.
    if (isWindows95()) maxGenerations_ = value < 2 ? std::int16_t{2} : value > 9 ? std::int16_t{9} : value;
    return S_OK;
}

HRESULT BmLogObjectClass::get_enabled(VARIANT_BOOL* value)
{
    *value = vb(enabled_);
    return S_OK;
}

HRESULT BmLogObjectClass::put_enabled(VARIANT_BOOL value)
{
    // Any value but zero enables. This also works on an object whose construction failed before a
    // buffer was opened, which is one reason writeLogEntry tests buffer_ before using it.
    enabled_ = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT BmLogObjectClass::get_hasDbConnection(VARIANT_BOOL* value)
{
    *value = vb(hasDbConnection_);
    return S_OK;
}

HRESULT BmLogObjectClass::put_hasDbConnection(VARIANT_BOOL value)
{
    // Setting it to true replays the whole buffer before returning; setting it to false opens no
    // new one.
    return runMember(BmLogObjectMember::put_hasDbConnection, [&] { setHasDbConnection(value != VARIANT_FALSE); });
}

HRESULT BmLogObjectClass::reportApplicationStart(VARIANT_BOOL* result)
{
    *result = vb(writeLogEntry(4, 1, "Application started"));
    return S_OK;
}

// A successful call keeps the destructor from writing a second end entry.
HRESULT BmLogObjectClass::reportApplicationEnd(VARIANT_BOOL* result)
{
    *result = vb(applicationEnd());
    return S_OK;
}

// Body shared by three members that differ only in event type and id. The array points at the
// by-value arguments, so it is valid only during the call to report; the outcome goes into the
// result and the HRESULT is S_OK.
#define QYX_LOG_REPORT_BODY(name, type, id)                                                                   \
    HRESULT BmLogObjectClass::name(BSTR* msg, VARIANT p1, VARIANT p2, VARIANT p3, VARIANT p4, VARIANT p5,     \
                                   VARIANT_BOOL* result)                                                      \
    {                                                                                                         \
        const VARIANT* parameters[5] = {&p1, &p2, &p3, &p4, &p5};                                             \
        *result = vb(report(type, id, msg, parameters));                                                      \
        return S_OK;                                                                                          \
    }

// Types 4, 2 and 1 give the marks <I>, <W> and <E> in the file. The ids 3 to 5 are not among those
// that writeLogEntry still sends to the event source or file once a connection is set.
QYX_LOG_REPORT_BODY(reportInformation, 4, 3)
QYX_LOG_REPORT_BODY(reportWarning, 2, 4)
QYX_LOG_REPORT_BODY(reportError, 1, 5)

HRESULT BmLogObjectClass::reportErrorStack(VARIANT_BOOL* result)
{
    bool written = false;
    try {
        // The text is built before writeLogEntry looks at enabled_, so without an application or
        // error stack even a disabled log answers false.
        written = writeLogEntry(1, 6, errorStackText());
    } catch (...) {
        written = false;
    }
    *result = vb(written);
    return S_OK;
}

HRESULT BmLogObjectClass::IsWindowsNT(VARIANT_BOOL* result)
{
    *result = vb(isWindowsNT());
    return S_OK;
}

HRESULT BmLogObjectClass::IsWindows95(VARIANT_BOOL* result)
{
    *result = vb(isWindows95());
    return S_OK;
}

HRESULT BmLogObjectClass::GetUserName(BSTR* result)
{
    // Asks the platform again instead of returning the name kept at construction, so the answer
    // can differ from the name in the entries.
    return runMember(BmLogObjectMember::GetUserName, [&] { *result = newText(userName()); });
}

HRESULT BmLogObjectClass::GetComputerName(BSTR* result)
{
    return runMember(BmLogObjectMember::GetComputerName, [&] { *result = newText(computerName()); });
}

HRESULT BmLogObjectClass::GetWindowsDir(BSTR* result)
{
    return runMember(BmLogObjectMember::GetWindowsDir, [&] { *result = newText(windowsDir()); });
}

HRESULT BmLogObjectClass::evalProperty(BSTR*, BSTR*, BSTR*, VARIANT* result)
{
    // The three names are ignored and the answer is VT_EMPTY; what the result held before is
    // overwritten, not freed.
    VariantInit(result);
    return S_OK;
}

}  // namespace qyx::bizlayer
