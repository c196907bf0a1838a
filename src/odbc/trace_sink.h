// The trace sink: an object a client hands to the automation session, to
// which the object server sends trace output (the statements it runs). The
// automation server installs it; the persistence library only writes to it.
#pragma once

#include <string>

class NDbTraceSink {
public:
    NDbTraceSink() = default;
    NDbTraceSink(const NDbTraceSink&) = delete;
    NDbTraceSink& operator=(const NDbTraceSink&) = delete;
    virtual ~NDbTraceSink() = default;

    // Calls the sink's member "trace" with the text as its one argument;
    // false when the call failed.
    virtual bool callTrace(const std::string& text) = 0;
};

// The process's trace sink, or null; not owned.
NDbTraceSink* getTraceSink() noexcept;
void setTraceSink(NDbTraceSink* sink) noexcept;

// Sends one text to the trace sink when one is set, between the trace
// lines "Doing the call back for tracing." and "Did the call back for
// tracing." (level 2); a failing call raises 10088 with the parameter "1",
// unless sink failures are dropped. Without a sink it does nothing.
void VxTraceToSink(const std::string& text);

// While one lives (in a destructor, which nothing may leave), a failing
// call to the sink is traced and dropped instead of raised.
class NDbSinkFailuresDropped {
public:
    NDbSinkFailuresDropped() noexcept;
    ~NDbSinkFailuresDropped();
    NDbSinkFailuresDropped(const NDbSinkFailuresDropped&) = delete;
    NDbSinkFailuresDropped& operator=(const NDbSinkFailuresDropped&) = delete;
};
