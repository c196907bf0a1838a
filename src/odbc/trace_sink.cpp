#include "odbc/trace_sink.h"

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"

namespace {

NDbTraceSink* processSink = nullptr;

}  // namespace

NDbTraceSink* getTraceSink() noexcept { return processSink; }

void setTraceSink(NDbTraceSink* sink) noexcept { processSink = sink; }

void VxTraceToSink(const std::string& text)
{
    if (processSink == nullptr) return;
    QYX_TRACE(2, "Doing the call back for tracing.");
    const bool called = processSink->callTrace(text);
    QYX_TRACE(2, "Did the call back for tracing.");
    if (!called) raiseError(VxMsgBadObject, "1");
}
