// The method frame every automation member runs in: the session switch, the
// entry hook VxMethodEntry (entry line, call counters), the fault guard, and
// the HRESULT rule. No exception leaves a framed member: a framework
// failure answers the newest status's id, std::bad_alloc queues 10099 and
// any other exception 10000 once the stack has unwound. A failing member
// describes its status in the error record a late-bound caller receives.
//
// Process-wide (one thread): the current VxSession and the current session
// core, which is also the foundation's currentSession (where createStatus
// queues).
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "automation/fault_guard.h"
#include "foundation/exception.h"
#include "foundation/status.h"
#include "server/interfaces.h"

class NBaSession;

namespace qyx::server {

class VxSession;

VxSession* currentVxSession() noexcept;
NBaSession* currentCore() noexcept;
// Makes the session and its core (may be null) current.
void makeCurrent(VxSession* session, NBaSession* core) noexcept;
// The core of a session (null before it has one).
NBaSession* coreOf(const VxSession& session) noexcept;

// The entry hook: the entry line ">>> <name> for: 0x<address> <<<" (when
// the trace file filter of this hook's source passes or a trace sink is
// set; with "Trace Memory Usage" the free address space in KB, and its
// difference to the previous entry), then the current core's call count
// and call number. The line goes to the sink unless toSink is false or a
// sink call is under way.
void VxMethodEntry(const void* object, const char* name, bool toSink = true);

// The code of a failure: 0x80000000 with the newest status's id on the
// current core, or the code of a new 10091 queued nowhere without one.
HRESULT failureCode() noexcept;
// Step of a member that failed with the newest status (a lower layer
// answered a negative result): the exceptional end without an exception.
HRESULT failWithNewestStatus() noexcept;
// The error record of a failed member, which the dispatch layer hands a
// late-bound caller: the text of the status whose id the member answers
// (resolved as an error object's text is), source "QYX".
void describeFailure(const SPtr<NBaStatus>& status) noexcept;
void describeFailure(const std::string& description) noexcept;
// Step of a member that reports a message itself: a status of severity 1
// (queued on the current core) whose code is the answer.
template <class... P>
HRESULT reportStatus(std::int32_t messageId, const P&... params) noexcept
{
    try {
        const SPtr<NBaStatus> status = createStatus(1, messageId, params...);
        describeFailure(status);
        return static_cast<HRESULT>(status->getCode());
    } catch (...) {
        return failureCode();
    }
}

namespace frame_detail {

// The handling of whatever the body threw, after unwinding; endLine adds
// the exceptional end line of the guarded variants.
HRESULT caught(std::exception_ptr raised, bool endLine) noexcept;
// The guarded variants' set-up: the trace file as the fault guard's second
// descriptor.
void followTraceFile() noexcept;
// At shut-down: the fault guard writes to no further descriptor.
void stopFollowingTraceFile() noexcept;
void traceEnd() noexcept;
// A failure raised in a dispatch-only member goes on to the dispatch layer
// with the text of the newest status of the call.
void describeRaised(qyx::platform::DispatchException& raised) noexcept;

// The frames of the members under way. A frame entered inside another one
// (a client's call made from a call-back) puts the session that was
// current before it back when it ends, so the outer member goes on with
// its own session.
class NestedFrameScope {
public:
    NestedFrameScope() noexcept;
    ~NestedFrameScope();
    NestedFrameScope(const NestedFrameScope&) = delete;
    NestedFrameScope& operator=(const NestedFrameScope&) = delete;

private:
    bool nested_;
    VxSession* previous_;
};

}  // namespace frame_detail

// A dispatch-only member without a frame: a raised failure goes on to the
// dispatch layer, which makes it the caller's exception.
template <class Body>
HRESULT vxDispatchOnly(Body&& body)
{
    try {
        return body();
    } catch (qyx::platform::DispatchException& raised) {
        frame_detail::describeRaised(raised);
        throw;
    }
}

// Runs a member body in its frame variant. The body returns the member's
// HRESULT (an early return answers a failure without unwinding). `session`
// is the session to make current for the switching variant. Only the
// entry-only variant lets a failure through, to the dispatch layer of the
// dispatch-only classes.
template <class Body>
HRESULT vxFrame(const VxMemberUse& use, const void* object, VxSession* session, Body&& body)
{
    switch (use.frame) {
    case VxFrame::none:
    case VxFrame::bcd:
        try {
            return body();
        } catch (...) {
            return frame_detail::caught(std::current_exception(), false);
        }
    case VxFrame::entryOnly:
        return vxDispatchOnly([&] {
            VxMethodEntry(object, use.traceName, use.entryToSink);
            return body();
        });
    case VxFrame::switching:
    case VxFrame::nonSwitching:
        break;
    }
    const frame_detail::NestedFrameScope nesting;
    frame_detail::followTraceFile();
    automation::FaultGuard guard;
    if (use.frame == VxFrame::switching && session != nullptr && currentVxSession() != session)
        makeCurrent(session, coreOf(*session));
    HRESULT hr = S_OK;
    try {
        VxMethodEntry(object, use.traceName, use.entryToSink);
        hr = body();
    } catch (...) {
        return frame_detail::caught(std::current_exception(), true);
    }
    if (SUCCEEDED(hr)) frame_detail::traceEnd();
    return hr;
}

}  // namespace qyx::server
