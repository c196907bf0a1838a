// Status messages: one error, warning or free text of the object server with
// its message id and up to nine text parameters, and the factories that make
// a status and queue it on the current session.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/message_ids.h"
#include "foundation/sptr.h"

// The type library's severities; only "not 0" matters to a status (bit 31).
enum VxSeverity : std::int32_t { VxWarning = 0, VxError = 1, VxFatal = 2 };

// The key prefix of every status made by the factories.
inline const std::string statusKeyPrefix = "FW:";

// Set in the code of a status made with a severity other than 0.
inline constexpr std::uint32_t statusSeverityBit = 0x80000000u;

// 0 to 9 values that convert to text: the parameters of one status.
template <class... P>
concept StatusParameterTexts = (sizeof...(P) <= 9) && (std::convertible_to<const P&, std::string> && ...);

// prefix followed by the id (bit 31 cleared) in at least five digits.
std::string makeStatusKey(const std::string& prefix, std::uint32_t id);

class NBaStatusQ;

class NBaStatus : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBaStatus)
public:
    static constexpr std::int32_t kindMessage = 0;   // text comes from the message table
    static constexpr std::int32_t kindFreeText = 1;  // text carried by the status

    // A status by message id with 0 to 9 parameters.
    template <class... P>
        requires StatusParameterTexts<P...>
    NBaStatus(const std::string& keyPrefix, std::int32_t severity, std::int32_t messageId, const P&... params)
        : NBaStatus(keyPrefix, severity, messageId, std::vector<std::string>{std::string(params)...})
    {
    }
    // A free-text status: code 10000 without bit 31, no parameters.
    NBaStatus(const std::string& key, const std::string& text);

    std::int32_t getKind() const noexcept { return kind; }
    std::uint32_t getCode() const noexcept { return code; }
    const std::string& getKey() const noexcept { return key; }
    const std::vector<std::string>& getParameters() const noexcept { return parameters; }
    std::int32_t getParameterCount() const noexcept { return static_cast<std::int32_t>(parameters.size()); }
    // The parameter at index, or "'parameter not found'" outside 0 .. count - 1.
    const std::string& getParameter(std::int32_t index) const;
    const std::string& getText() const noexcept { return text; }
    // The automation call in which the status was queued; 0 while unqueued.
    std::uint32_t getCallNumber() const noexcept { return callNumber; }

private:
    NBaStatus(const std::string& keyPrefix, std::int32_t severity, std::int32_t messageId,
              std::vector<std::string> params);

    friend class NBaStatusQ;  // sets callNumber once, when it queues the status

    std::int32_t kind = kindMessage;
    std::uint32_t code = 0;
    std::string key;
    std::vector<std::string> parameters;
    std::string text;
    std::uint32_t callNumber = 0;
};

// Appends a status just made to the current session's queue and counts it
// in the session's errors; without a current session it does nothing.
void queueCreatedStatus(const SPtr<NBaStatus>& status);

// Makes a status with the prefix "FW:" and queues it on the current session.
// The one-parameter form with VxMsgAlien makes a free-text status whose text
// is the parameter, whatever the severity.
template <class... P>
    requires StatusParameterTexts<P...>
SPtr<NBaStatus> createStatus(std::int32_t severity, std::int32_t messageId, const P&... params)
{
    SPtr<NBaStatus> status;
    if constexpr (sizeof...(P) == 1) {
        if (messageId == VxMsgAlien) {
            status = new NBaStatus(makeStatusKey(statusKeyPrefix, VxMsgAlien), std::string(params)...);
        }
    }
    if (!status) status = new NBaStatus(statusKeyPrefix, severity, messageId, params...);
    queueCreatedStatus(status);
    return status;
}

// Makes a free-text status with the given key and queues it like createStatus.
SPtr<NBaStatus> createTextStatus(const std::string& key, const std::string& text);
