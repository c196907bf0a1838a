/*
 * Registers event sources, reports events through them and checks the records that reach a sink
 * installed for the test. A handle comes from RegisterEventSource, is passed to ReportEvent and is
 * given back with DeregisterEventSource.
 */
#include "platform/event_log.h"

#include <syslog.h>

#include <gtest/gtest.h>

#include "platform/system_info.h"

namespace {

using namespace qyx::platform;

class EventSinkScope {
public:
    EventSinkScope()
    {
        // The sink keeps a pointer to this object, so the object must stay where it is while
        // installed; the destructor sets an empty sink before records is gone.
        setEventSink([this](const EventRecord& r) { records.push_back(r); });
    }
    ~EventSinkScope() { setEventSink({}); }
    std::vector<EventRecord> records;
};

TEST(EventLog, ReportsOneRecordPerEventWithThePriorityOfItsTypeAndIdAndCategoryFirst)
{
    EventSinkScope sink;
    EventSourceHandle source = RegisterEventSource("", "orders");
    ASSERT_NE(source, nullptr);
    const std::vector<std::string> strings{"\r\n\r\nUser: ann", "second"};
    struct Case {
        std::uint16_t type;
        int priority;
    };
    for (const Case c : {Case{EVENTLOG_ERROR_TYPE, LOG_ERR}, Case{EVENTLOG_WARNING_TYPE, LOG_WARNING},
                         Case{EVENTLOG_INFORMATION_TYPE, LOG_INFO}}) {
        sink.records.clear();
        // The category comes before the event id. Both are integers, so a swap would still
        // compile, and only the different values 1234 and 5 reveal it.
        EXPECT_TRUE(ReportEvent(source, c.type, 1234, 5, strings));
        ASSERT_EQ(sink.records.size(), 1u);
        const EventRecord& r = sink.records[0];
        EXPECT_EQ(r.source, "orders");
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.priority, c.priority);
        EXPECT_EQ(r.category, 1234);
        EXPECT_EQ(r.eventId, 5u);
        EXPECT_EQ(r.strings, strings);
        EXPECT_EQ(r.text, "event 5 category 1234: \r\n\r\nUser: ann second");
    }
    EXPECT_TRUE(DeregisterEventSource(source));
}

TEST(EventLog, RefusesAnEmptySourceAnotherComputerAndANullHandle)
{
    EventSinkScope sink;
    EXPECT_EQ(RegisterEventSource("", ""), nullptr);
    EXPECT_EQ(RegisterEventSource("no-such-computer.invalid", "orders"), nullptr);
    const std::optional<std::string> host = hostName();
    ASSERT_TRUE(host);
    // This computer's own name is accepted just as the empty name is.
    EventSourceHandle own = RegisterEventSource(*host, "orders");
    EXPECT_NE(own, nullptr);
    EXPECT_TRUE(DeregisterEventSource(own));
    EXPECT_FALSE(ReportEvent(nullptr, 4, 0, 1, {}));
    EXPECT_FALSE(DeregisterEventSource(nullptr));
    EXPECT_TRUE(sink.records.empty());
}

}  // namespace
