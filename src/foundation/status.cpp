/*
 * Builds statuses and, for those the factories make, hands them to the current session's queue.
 * The constructors only fill the object; queueCreatedStatus pushes it first and then raises the
 * session's error count.
 */
#include "foundation/status.h"

#include <cstdio>
#include <utility>

#include "foundation/session_link.h"
#include "foundation/status_queue.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStatus, NBaRefCount, 0xFFFF)

std::string makeStatusKey(const std::string& prefix, std::uint32_t id)
{
    char digits[16];
    // The width is a minimum: 42 gives "00042", while 123456 keeps its six digits. Clearing bit 31
    // limits the value to ten digits without a sign, which fits the buffer.
    std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(id & 0x7FFFFFFFu));
    return prefix + digits;
}

// Severity changes the code but not the key: message 42 with severity 1 has code 0x8000002A and a
// key ending in 00042.
NBaStatus::NBaStatus(const std::string& keyPrefix, std::int32_t severity, std::int32_t messageId,
                     std::vector<std::string> params)
    : kind(kindMessage),
      code(static_cast<std::uint32_t>(messageId) | (severity != 0 ? statusSeverityBit : 0u)),
      key(makeStatusKey(keyPrefix, static_cast<std::uint32_t>(messageId))),
      parameters(std::move(params))
{
}

NBaStatus::NBaStatus(const std::string& statusKey, const std::string& freeText)
    : kind(kindFreeText), code(static_cast<std::uint32_t>(VxMsgAlien)), key(statusKey), text(freeText)
{
}

const std::string& NBaStatus::getParameter(std::int32_t index) const
{
    // Static because a reference to it is returned and must outlive the call.
    static const std::string notFound = "'parameter not found'";
    if (index < 0 || index >= getParameterCount()) return notFound;
    return parameters[static_cast<std::size_t>(index)];
}

void queueCreatedStatus(const SPtr<NBaStatus>& status)
{
    NBaSessionLink* session = currentSession;
    if (session == nullptr) return;
    session->statusQueue().push(status);
    session->countError();
}

SPtr<NBaStatus> createTextStatus(const std::string& key, const std::string& text)
{
    SPtr<NBaStatus> status(new NBaStatus(key, text));
    queueCreatedStatus(status);
    return status;
}
