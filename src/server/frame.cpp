#include "server/frame.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "automation/error_info.h"
#include "foundation/message_ids.h"
#include "foundation/never_destroyed.h"
#include "foundation/session_link.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "objects/session.h"
#include "odbc/trace_sink.h"
#include "server/call_back.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

VxSession* currentSessionObject = nullptr;
NBaSession* currentSessionCore = nullptr;

// The free-memory figure of the previous entry line, -1 before the first.
std::int64_t previousAvailable = -1;

// The descriptor the fault guard writes its line to: the trace file's. The
// name outlives the static objects: the shut-down clears it, at process
// exit after they are gone.
std::string& followedFileName()
{
    static NBaNeverDestroyed<std::string> name;
    return name.get();
}
int traceFileDescriptor = -1;

// The free address space in KB: the address-space limit (2^47 bytes
// without one) minus the process's virtual size.
std::int64_t availableVirtualKb()
{
    std::uint64_t limit = std::uint64_t{1} << 47;
    struct rlimit as {};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) limit = as.rlim_cur;
    std::uint64_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0;
        if (std::fscanf(statm, "%llu", &size) == 1) pages = size;
        std::fclose(statm);
    }
    const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t free = used < limit ? limit - used : 0;
    return static_cast<std::int64_t>(free / 1024);
}

std::string entryLine(const void* object, const char* name)
{
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
    std::string line = std::string(">>> ") + name + " for: 0x" + address + " <<<";
    if (NBaTrace::memoryUsage() != 0) {
        const std::int64_t available = availableVirtualKb();
        line += " Virt. avail.: " + std::to_string(available);
        if (previousAvailable != -1) line += "; Diff.: " + std::to_string(available - previousAvailable);
        previousAvailable = available;
    }
    return line;
}

}  // namespace

VxSession* currentVxSession() noexcept { return currentSessionObject; }

NBaSession* currentCore() noexcept
{
    // A core destroyed elsewhere has left the foundation's current session.
    if (currentSessionCore != nullptr && currentSession != static_cast<NBaSessionLink*>(currentSessionCore))
        currentSessionCore = nullptr;
    return currentSessionCore;
}

void makeCurrent(VxSession* session, NBaSession* core) noexcept
{
    currentSessionObject = session;
    currentSessionCore = core;
    currentSession = core;
}

void VxMethodEntry(const void* object, const char* name, bool toSink)
{
    const bool sink = toSink && getTraceSink() != nullptr && !sinkCallUnderWay();
    static NBaTracePoint point;
    const bool traced = NBaTrace::levelSetting >= 1 && point.decide(__FILE__);
    if (traced || sink) {
        const std::string line = entryLine(object, name);
        if (traced) {
            NBaTrace::indent() << line;
            NBaTrace::endLine(__FILE__, __LINE__);
        }
        if (sink) VxTraceToSink(line);
    }
    if (NBaSession* core = currentCore()) {
        core->countStatistic(VxTotalCalls);
        core->statusQueue().incrementCallNumber();
    }
}

namespace {

// The answer of a failure and the status it names: on the current core the
// newest status when it is of this call and carries the id answered;
// without a core the new 10091, queued nowhere.
struct Failure {
    HRESULT code;
    SPtr<NBaStatus> status;
};

Failure currentFailure() noexcept
{
    if (NBaSession* core = currentCore()) {
        const NBaStatusQ& queue = core->statusQueue();
        const auto id = static_cast<std::uint32_t>(queue.getLastId());
        Failure failure{static_cast<HRESULT>(0x80000000u | id), {}};
        if (const auto front = queue.getStatuses().getHeadPosition()) {
            const SPtr<NBaStatus>& newest = front->getStatus();
            if (newest->getCallNumber() == queue.getCallNumber() && (newest->getCode() & 0x7FFFFFFFu) == id)
                failure.status = newest;
        }
        return failure;
    }
    try {
        SPtr<NBaStatus> status = createStatus(1, VxMsgNoSession, std::string());
        return {static_cast<HRESULT>(status->getCode()), status};
    } catch (...) {
        return {static_cast<HRESULT>(0x80000000u | VxMsgNoSession), {}};
    }
}

// The text an error object of the status shows. The lookup leaves the
// queue as it was; when it fails, the status's own text.
std::string describedText(const SPtr<NBaStatus>& status) noexcept
{
    std::string key;
    std::int32_t severity = 0;
    std::string title;
    std::string text;
    std::string helpId;
    std::uint32_t code = 0;
    try {
        if (NBaSession* core = currentCore())
            core->statusQueue().resolveQuietly(status, key, severity, title, text, helpId, code);
        else
            resolveStatusText(status, key, severity, title, text, helpId, code);
        return text;
    } catch (...) {
    }
    try {
        return status->getText();
    } catch (...) {
        return {};
    }
}

}  // namespace

HRESULT failureCode() noexcept { return currentFailure().code; }

void describeFailure(const std::string& description) noexcept
{
    try {
        setErrorRecord(ErrorRecord{GUID{}, "QYX", description, {}, 0});
    } catch (...) {
    }
}

void describeFailure(const SPtr<NBaStatus>& status) noexcept
{
    if (status) describeFailure(describedText(status));
}

namespace {

HRESULT exceptionalEnd(bool endLine) noexcept
{
    const Failure failure = currentFailure();
    describeFailure(failure.status);
    try {
        if (endLine) QYX_TRACE(6, "<<< END (exceptional) >>>\n");
        QYX_TRACE(2, "Returning: " << (static_cast<std::uint32_t>(failure.code) & 0x7FFFFFFFu));
    } catch (...) {
    }
    return failure.code;
}

}  // namespace

HRESULT failWithNewestStatus() noexcept { return exceptionalEnd(true); }

namespace frame_detail {

HRESULT caught(std::exception_ptr raised, bool endLine) noexcept
{
    // Statuses are made here, after unwinding, so that the id answered is
    // that of this failure and not a stale one.
    try {
        std::rethrow_exception(raised);
    } catch (const qyx::platform::Exception&) {
        // A framework failure: its status is queued already.
    } catch (const std::bad_alloc&) {
        try {
            createStatus(2, VxMsgOleAllocationError);
        } catch (...) {
        }
    } catch (const std::exception& foreign) {
        try {
            createStatus(2, VxMsgAlien, std::string("Unexpected exception: ") + foreign.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            createStatus(2, VxMsgAlien, std::string("Unexpected exception: unknown"));
        } catch (...) {
        }
    }
    return exceptionalEnd(endLine);
}

void followTraceFile() noexcept
{
    const std::string& name = NBaTrace::outputFileName();
    std::string& followedFile = followedFileName();
    if (name == followedFile) return;
    try {
        followedFile = name;
    } catch (...) {
        return;
    }
    if (traceFileDescriptor >= 0) ::close(traceFileDescriptor);
    traceFileDescriptor = name.empty() ? -1 : ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    automation::setFaultGuardDescriptor(traceFileDescriptor);
}

void stopFollowingTraceFile() noexcept
{
    automation::setFaultGuardDescriptor(-1);
    if (traceFileDescriptor >= 0) ::close(traceFileDescriptor);
    traceFileDescriptor = -1;
    followedFileName().clear();
}

void describeRaised(qyx::platform::DispatchException& raised) noexcept
{
    const Failure failure = currentFailure();
    if (!failure.status) return;
    try {
        raised.description = describedText(failure.status);
        if (raised.source.empty()) raised.source = "QYX";
    } catch (...) {
    }
}

namespace {

// The frames under way (one thread).
int frameDepth = 0;

}  // namespace

NestedFrameScope::NestedFrameScope() noexcept : nested_(frameDepth > 0), previous_(currentVxSession())
{
    ++frameDepth;
}

NestedFrameScope::~NestedFrameScope()
{
    --frameDepth;
    if (!nested_ || currentVxSession() == previous_) return;
    // The session current before may have gone meanwhile; its core is
    // taken afresh, as the member may have renewed it.
    const auto& live = VxSession::sessions();
    if (previous_ != nullptr && std::find(live.begin(), live.end(), previous_) != live.end())
        makeCurrent(previous_, coreOf(*previous_));
    else
        makeCurrent(nullptr, nullptr);
}

void traceEnd() noexcept
{
    try {
        QYX_TRACE(6, "<<< END >>>\n");
    } catch (...) {
    }
}

}  // namespace frame_detail

}  // namespace qyx::server
