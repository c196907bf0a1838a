// What the foundation needs of the session core: the process-wide current
// session, its status queue and error count, and the lookup of status texts.
// The session core derives from NBaSessionLink and installs itself as
// currentSession while the object server works on its behalf.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/status_queue.h"

class NBaSessionLink {
public:
    static constexpr std::int32_t statusQueueCapacity = 30;

    NBaSessionLink() : queue(this, statusQueueCapacity) {}
    NBaSessionLink(const NBaSessionLink&) = delete;
    NBaSessionLink& operator=(const NBaSessionLink&) = delete;
    virtual ~NBaSessionLink() = default;

    NBaStatusQ& statusQueue() noexcept { return queue; }
    const NBaStatusQ& statusQueue() const noexcept { return queue; }

    // Statuses created while the session was current ("Total number of errors").
    std::uint32_t errorCount() const noexcept { return errors; }
    void countError() noexcept { ++errors; }

    // Looks a status key up in the message table: fills severity, title,
    // text and help id and returns 1, or gives a fallback text and 0. A
    // session that has no message table at hand answers as one without a
    // database connection; the session core overrides this with its table.
    virtual std::int32_t getStatusInfo(const std::string& key, std::int32_t& severity, std::string& title,
                                       std::string& text, std::string& helpId);

private:
    NBaStatusQ queue;
    std::uint32_t errors = 0;
};

// The session on whose behalf the object server works now, or null.
inline NBaSessionLink* currentSession = nullptr;

// The status-info lookup of a session; without one, the answer of a session
// without database connection.
std::int32_t lookupStatusInfo(NBaSessionLink* session, const std::string& key, std::int32_t& severity,
                              std::string& title, std::string& text, std::string& helpId);

// The answer when no message table can be read: 0, title and help id empty,
// the text "Message '<key>': not available. No database connection.";
// the severity is left as it is.
std::int32_t statusInfoWithoutConnection(const std::string& key, std::string& title, std::string& text,
                                         std::string& helpId);
