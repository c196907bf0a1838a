// The event log over syslog(3). An event source is an open handle whose
// source name is the syslog ident; each reported event is one record whose
// priority follows the event type (1 error LOG_ERR, 2 warning LOG_WARNING,
// 4 information LOG_INFO, others LOG_NOTICE) and whose text begins with the
// event id and the category, followed by the event's strings. A process-wide
// sink, while one is set, receives each report in place of syslog.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qyx::platform {

inline constexpr std::uint16_t EVENTLOG_ERROR_TYPE = 1;
inline constexpr std::uint16_t EVENTLOG_WARNING_TYPE = 2;
inline constexpr std::uint16_t EVENTLOG_INFORMATION_TYPE = 4;

struct EventSource;
using EventSourceHandle = EventSource*;

// One reported event as the sink sees it.
struct EventRecord {
    std::string source;
    std::uint16_t type = 0;
    std::uint16_t category = 0;
    std::uint32_t eventId = 0;
    std::vector<std::string> strings;
    // The syslog priority and the text of the record.
    int priority = 0;
    std::string text;
};

// A source named `sourceName` on the computer `serverName` (only the local
// computer is known: an empty name or the host's own); null when the source
// name is empty or the computer is another.
EventSourceHandle RegisterEventSource(std::string_view serverName, std::string_view sourceName);
// One event on the source; false for a null handle.
bool ReportEvent(EventSourceHandle source, std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
                 std::span<const std::string> strings);
// Closes the source; false for a null handle.
bool DeregisterEventSource(EventSourceHandle source);

// The syslog priority of an event type.
int eventPriority(std::uint16_t type) noexcept;

using EventSink = std::function<void(const EventRecord&)>;
// Sets the sink and returns the previous one; an empty one: syslog again.
EventSink setEventSink(EventSink sink);

}  // namespace qyx::platform
