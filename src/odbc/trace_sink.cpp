/*
 * Hands trace text to one process-wide sink and settles what a failed call costs: normally an
 * error reaches the caller, but while at least one dropping scope lives, counted so that scopes
 * may nest, it ends as a trace line.
 */
#include "odbc/trace_sink.h"

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"

namespace {

NDbTraceSink* processSink = nullptr;
// The scopes that drop sink failures (one thread).
int droppingScopes = 0;

}  // namespace

NDbSinkFailuresDropped::NDbSinkFailuresDropped() noexcept { ++droppingScopes; }

NDbSinkFailuresDropped::~NDbSinkFailuresDropped() { --droppingScopes; }

NDbTraceSink* getTraceSink() noexcept { return processSink; }

void setTraceSink(NDbTraceSink* sink) noexcept { processSink = sink; }

void VxTraceToSink(const std::string& text)
{
    if (processSink == nullptr) return;
    QYX_TRACE(2, "Doing the call back for tracing.");
    bool called = false;
    // Outside such a scope an exception from the sink passes straight through, and the closing
    // trace line is not written.
    if (droppingScopes == 0) {
        called = processSink->callTrace(text);
    } else {
        try {
            called = processSink->callTrace(text);
        } catch (...) {
        }
    }
    QYX_TRACE(2, "Did the call back for tracing.");
    if (called) return;
    if (droppingScopes == 0) raiseError(VxMsgBadObject, "1");
    QYX_TRACE(2, "VxTraceToSink(): The trace sink failed; dropped.");
}
