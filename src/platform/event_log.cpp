/*
 * Turns event reports into records and hands each to one place: the installed sink or, without
 * one, syslog. A handle from RegisterEventSource owns a heap copy of the source name, which
 * ReportEvent reads until DeregisterEventSource frees it. The sink is a single slot that
 * ReportEvent and setEventSink share.
 */
#include "platform/event_log.h"

#include <syslog.h>

#include <utility>

#include "platform/system_info.h"

namespace qyx::platform {

struct EventSource {
    std::string name;
};

namespace {

EventSink& sink()
{
    static EventSink installed;
    return installed;
}

}  // namespace

int eventPriority(std::uint16_t type) noexcept
{
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    case EVENTLOG_INFORMATION_TYPE: return LOG_INFO;
    default: return LOG_NOTICE;
    }
}

EventSourceHandle RegisterEventSource(std::string_view serverName, std::string_view sourceName)
{
    if (sourceName.empty()) return nullptr;
    if (!serverName.empty()) {
        // A host name that cannot be read counts as another computer. The comparison is exact,
        // letter case included.
        const std::optional<std::string> host = hostName();
        if (!host || *host != serverName) return nullptr;
    }
    return new EventSource{std::string(sourceName)};
}

bool ReportEvent(EventSourceHandle source, std::uint16_t type, std::uint16_t category, std::uint32_t eventId,
                 std::span<const std::string> strings)
{
    if (source == nullptr) return false;
    EventRecord record;
    record.source = source->name;
    record.type = type;
    record.category = category;
    record.eventId = eventId;
    record.strings.assign(strings.begin(), strings.end());
    record.priority = eventPriority(type);
    // Event 7 in category 2 with strings "a" and "b" gives "event 7 category 2: a b".
    record.text = "event " + std::to_string(eventId) + " category " + std::to_string(category) + ":";
    for (const std::string& s : strings) record.text += " " + s;
    if (sink()) {
        sink()(record);
        return true;
    }
    // The ident is the source's name for this record only.
    ::openlog(source->name.c_str(), LOG_PID, LOG_USER);
    ::syslog(record.priority, "%s", record.text.c_str());
    ::closelog();
    return true;
}

bool DeregisterEventSource(EventSourceHandle source)
{
    if (source == nullptr) return false;
    // The handle dangles from here on, so the caller must drop every copy of it.
    delete source;
    return true;
}

EventSink setEventSink(EventSink newSink) { return std::exchange(sink(), std::move(newSink)); }

}  // namespace qyx::platform
