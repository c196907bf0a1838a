// NBaStatusQ: the status queue of one session. Statuses are kept newest at
// the front; above the capacity the oldest are dropped, never one of the
// automation call under way. The queue numbers the automation calls and
// keeps the message id of the status queued last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/status.h"
#include "foundation/status_list.h"

class NBaSessionLink;

class NBaStatusQ : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaStatusQ)
public:
    static constexpr std::uint32_t firstCallNumber = 2;

    NBaStatusQ(NBaSessionLink* owner, std::int32_t capacity);
    NBaStatusQ(const NBaStatusQ&) = delete;
    NBaStatusQ& operator=(const NBaStatusQ&) = delete;
    ~NBaStatusQ() override;

    NBaSessionLink* getSession() const noexcept { return session; }
    std::int32_t getCapacity() const noexcept { return capacity; }
    const NBaStatusPtrList& getStatuses() const noexcept { return statuses; }
    std::int32_t getCount() const noexcept { return statuses.getCount(); }

    // The number of the automation call under way.
    std::uint32_t getCallNumber() const noexcept { return callNumber; }
    // Starts the next automation call: the number grows by one, and from
    // 0xFFFFFFFF it goes to 2, so 0 (any call) and 1 never name a call.
    void incrementCallNumber() noexcept { callNumber = followingCallNumber(callNumber); }
    // Puts the call number at a position (a restored queue, a test of the wrap).
    void setCallNumber(std::uint32_t number) noexcept { callNumber = number; }
    static constexpr std::uint32_t followingCallNumber(std::uint32_t number) noexcept
    {
        return number == 0xFFFFFFFFu ? firstCallNumber : number + 1;
    }

    // Message id (bit 31 cleared) of the status queued last; 0 before the
    // first push. Taking statuses off the queue leaves it alone.
    std::int32_t getLastId() const noexcept { return lastId; }
    // Code (bit 31 as stored) of the newest status; 0 for an empty queue.
    std::uint32_t newestCode() const noexcept;

    // Queues a status under the current call number and trims the queue.
    void push(const SPtr<NBaStatus>& status);

    // Takes the newest status off the queue when the queue is not empty and
    // the selector is 0 or the newest status's call number; fills the outputs
    // (texts resolved through resolveStatusText) and returns its call number.
    // Otherwise returns 0 and changes nothing.
    std::uint32_t popMessage(std::uint32_t selector, std::string& key, std::int32_t& severity, std::string& title,
                             std::string& text, std::string& helpId, std::uint32_t& code,
                             std::vector<std::string>& parameters);

    // The taking of the error objects, oldest first: set 0 takes the oldest
    // status; another set, when the newest status carries that call number,
    // the oldest status that carries it. Fills the outputs as popMessage
    // does and returns the call number; otherwise returns 0 and changes
    // nothing.
    std::uint32_t takeOldest(std::uint32_t selector, std::string& key, std::int32_t& severity, std::string& title,
                             std::string& text, std::string& helpId, std::uint32_t& code,
                             std::vector<std::string>& parameters);

    // resolveStatusText for a status shown to a client: what the lookup
    // queues meanwhile is taken off again and the last id restored, so the
    // statuses still to be read stay as they were.
    std::int32_t resolveQuietly(const SPtr<NBaStatus>& status, std::string& key, std::int32_t& severity,
                                std::string& title, std::string& text, std::string& helpId, std::uint32_t& code);

    // Removes every status whose key equals key. With onlyCurrentCall only
    // the statuses of the current call (the newest ones) are looked at.
    void removeByKey(const std::string& key, bool onlyCurrentCall);

private:
    std::uint32_t callNumber = firstCallNumber;
    std::int32_t capacity;
    NBaStatusPtrList statuses{10};
    std::int32_t lastId = 0;
    NBaSessionLink* session;  // the owner; not counted
};

// Resolves a status into what a client is shown. Key and code come from the
// status. A free-text status gives its own text and result 1, leaving
// severity, title and help id as they are. Otherwise the current session's
// status-info lookup fills severity, title, text and help id (or its
// fallback texts), "$n" is filled in in title and text, and the result is
// that of the lookup (1 found, 0 not).
std::int32_t resolveStatusText(const SPtr<NBaStatus>& status, std::string& key, std::int32_t& severity,
                               std::string& title, std::string& text, std::string& helpId, std::uint32_t& code);

// Replaces "$d" (d a decimal digit) by the status's parameter d and "$$" by
// "$"; any other "$" is copied.
std::string substituteParameters(const std::string& templateText, const NBaStatus& status);
