// BmLogObject: the application log. Entries (start and end of the
// application, information, warnings, errors, dumps of the error stack) go
// to the event log on the NT family (syslog here), to rotated ".lg" files on
// the 95 family, and once the database is connected to the table fwsyslog
// through a default business object. Entries made before the connection
// are kept in a buffer file, made exclusively (mode 0600) and kept open,
// and replayed into the table when hasDbConnection becomes True.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "automation/object.h"
#include "bizlayer/login_log_interfaces.h"
#include "bizlayer/values.h"
#include "platform/event_log.h"

namespace qyx::bizlayer {

// The text with two tabs before its first line and after every line feed.
std::string indentMessage(const std::string& text);
// msg with "$0" .. "$4" replaced by the texts of the parameters (at most
// five passes, each from the start).
std::string formatLogMessage(const std::string& msg, const std::vector<std::string>& parameters);
// The candidates of the log directory on this platform: TEMP when not
// empty; P_tmpdir with "/" when it exists; the Windows directory's "temp/"
// when it exists; else "/".
std::string defaultLogDirectory();

class BmLogObjectClass final : public DualObject<BmLogObjectClass, BmLogObject> {
public:
    // Constructed as the application object's init makes it; a failing
    // step leaves it disabled with what was set so far.
    static ObjectRef<BmLogObjectClass> construct();
    ~BmLogObjectClass() override;

    HRESULT Id(BSTR* result) override;
    HRESULT get_maxSize(std::int32_t* value) override;
    HRESULT put_maxSize(std::int32_t value) override;
    HRESULT get_path(BSTR* value) override;
    HRESULT put_path(BSTR value) override;
    HRESULT get_filename(BSTR* value) override;
    HRESULT put_filename(BSTR value) override;
    HRESULT get_maxGenerations(std::int16_t* value) override;
    HRESULT put_maxGenerations(std::int16_t value) override;
    HRESULT get_enabled(VARIANT_BOOL* value) override;
    HRESULT put_enabled(VARIANT_BOOL value) override;
    HRESULT get_hasDbConnection(VARIANT_BOOL* value) override;
    HRESULT put_hasDbConnection(VARIANT_BOOL value) override;
    HRESULT reportApplicationStart(VARIANT_BOOL* result) override;
    HRESULT reportApplicationEnd(VARIANT_BOOL* result) override;
    HRESULT reportInformation(BSTR* msg, VARIANT p1, VARIANT p2, VARIANT p3, VARIANT p4, VARIANT p5,
                              VARIANT_BOOL* result) override;
    HRESULT reportWarning(BSTR* msg, VARIANT p1, VARIANT p2, VARIANT p3, VARIANT p4, VARIANT p5,
                          VARIANT_BOOL* result) override;
    HRESULT reportError(BSTR* msg, VARIANT p1, VARIANT p2, VARIANT p3, VARIANT p4, VARIANT p5,
                        VARIANT_BOOL* result) override;
    HRESULT reportErrorStack(VARIANT_BOOL* result) override;
    HRESULT IsWindowsNT(VARIANT_BOOL* result) override;
    HRESULT IsWindows95(VARIANT_BOOL* result) override;
    HRESULT GetUserName(BSTR* result) override;
    HRESULT GetComputerName(BSTR* result) override;
    HRESULT GetWindowsDir(BSTR* result) override;
    HRESULT evalProperty(BSTR* attributeName, BSTR* propName, BSTR* value, VARIANT* result) override;

    // The common path of every report; never raises.
    bool writeLogEntry(std::int16_t eventType, std::int32_t eventId, const std::string& text);
    bool isWindowsNT();
    bool isWindows95();
    std::string userName() const;
    std::string computerName() const;
    std::string windowsDir() const;
    void setHasDbConnection(bool value);
    bool applicationEnd();
    std::string errorStackText() const;
    // The buffer file's name, empty when there is none.
    const std::string& bufferFileName() const noexcept { return bufferPath_; }
    // The file of a generation: path, "/", filename, ".lg" and the digit.
    std::string generationFile(int generation) const;

private:
    BmLogObjectClass() = default;

    struct BufferRecord {
        std::int16_t eventType = 0;
        std::int32_t eventId = 0;
        std::string date, time, text;
    };

    void constructSteps();
    bool reportEvent(std::int16_t eventType, std::int32_t eventId, const std::string& text);
    void appendBufferRecord(std::int16_t eventType, std::int32_t eventId, const std::string& text);
    std::string logLineHeader(std::int16_t eventType, std::int32_t eventId) const;
    bool appendToLogFile(const std::string& header, const std::string& text);
    void rotateLogFiles();
    void writeLogTable(std::int16_t eventType, std::int32_t eventId, double time, const std::string& text);
    void writeLogRow(std::int16_t eventType, std::int32_t eventId, double time, const std::string& text);
    void flushLogBuffer();
    std::vector<BufferRecord> bufferRecords();
    void closeBuffer();
    bool report(std::int16_t eventType, std::int32_t eventId, BSTR* msg, const VARIANT* parameters[5]);
    std::uint32_t versionNumber();

    std::int32_t maxSize_ = 0;
    std::string path_;
    std::string filename_;
    std::int16_t maxGenerations_ = 0;
    bool enabled_ = false;
    bool hasDbConnection_ = false;

    std::string exeName_;
    std::string userName_;
    std::string computerName_;
    std::uint32_t processId_ = 0;
    std::FILE* buffer_ = nullptr;
    std::string bufferPath_;
    qyx::platform::EventSourceHandle eventSource_ = nullptr;
    bool endReported_ = false;
    ObjectRef<IDispatch> logTable_;
    // Lets go of the table object, breaking its cycle with its base.
    void letGoOfTable() noexcept;
    std::optional<std::uint32_t> version_;
    std::optional<bool> windowsNT_;
    std::optional<bool> windows95_;
};

}  // namespace qyx::bizlayer
