/*
 * Keeps statuses newest first and turns them into the texts a client is shown. push stamps a
 * status with the current call number; popMessage takes from the front and takeOldest searches
 * from the back, and both then resolve what they took. For a message status that means a lookup
 * followed by filling in the parameters. Trimming and removeByKey rely on the statuses of the
 * current call lying together at the front.
 */
#include "foundation/status_queue.h"

#include "foundation/session_link.h"
#include "foundation/trace.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStatusQ, NBaObject, 0xFFFF)

NBaStatusQ::NBaStatusQ(NBaSessionLink* owner, std::int32_t queueCapacity) : capacity(queueCapacity), session(owner)
{
}

NBaStatusQ::~NBaStatusQ() { statuses.removeAll(); }

std::uint32_t NBaStatusQ::newestCode() const noexcept
{
    NBaStatusPtrList::Position front = statuses.getHeadPosition();
    return front ? front->getStatus()->getCode() : 0;
}

void NBaStatusQ::push(const SPtr<NBaStatus>& status)
{
    if (!status) return;
    // Stamped before the insertion, because the trimming below compares this number.
    status->callNumber = callNumber;
    lastId = static_cast<std::int32_t>(status->getCode() & 0x7FFFFFFFu);

    QYX_TRACE(4, "Message " << status->getKey());
    for (std::int32_t n = 1; n <= status->getParameterCount(); ++n) {
        QYX_TRACE(4, "\tparameter: " << n << " value: '" << status->getParameter(n - 1) << "'");
    }

    statuses.addHead(status);

    // Drop the oldest statuses above the capacity, but stop at the first one
    // of the call under way: a call's own statuses are all kept.
    std::int32_t excess = statuses.getCount() - capacity;
    // With capacity 3 and call 7 under way, call numbers 5, 7, 7, 7, 7 from the back give an
    // excess of 2: the 5 is dropped and the loop stops at the first 7, leaving four. The status
    // just pushed carries the current number, so the list never runs empty here.
    while (excess > 0) {
        NBaStatusPtrList::Position back = statuses.getTailPosition();
        if (back->getStatus()->getCallNumber() == callNumber) break;
        statuses.removeTail();
        --excess;
    }
}

std::uint32_t NBaStatusQ::popMessage(std::uint32_t selector, std::string& key, std::int32_t& severity,
                                     std::string& title, std::string& text, std::string& helpId, std::uint32_t& code,
                                     std::vector<std::string>& parameters)
{
    NBaStatusPtrList::Position front = statuses.getHeadPosition();
    if (front == nullptr) return 0;
    // Only the front is compared: selector 5 gets nothing while the newest status is of call 7,
    // even if one of call 5 lies behind it.
    if (selector != 0 && front->getStatus()->getCallNumber() != selector) return 0;

    SPtr<NBaStatus> status = statuses.removeHead();
    parameters = status->getParameters();
    // Whatever the lookup may queue stays in the queue here, unlike in takeOldest.
    resolveStatusText(status, key, severity, title, text, helpId, code);
    return status->getCallNumber();
}

std::uint32_t NBaStatusQ::takeOldest(std::uint32_t selector, std::string& key, std::int32_t& severity,
                                     std::string& title, std::string& text, std::string& helpId, std::uint32_t& code,
                                     std::vector<std::string>& parameters)
{
    NBaStatusPtrList::Position front = statuses.getHeadPosition();
    if (front == nullptr) return 0;
    if (selector != 0 && front->getStatus()->getCallNumber() != selector) return 0;

    // Only statuses of the newest one's call are wanted: a leftover of an
    // earlier call must not pass for the last call's failure.
    NBaStatusPtrList::Position pos = statuses.getTailPosition();
    // getPrev moves pos before the test, so continue goes on to the next newer node. For selector
    // 7 and call numbers 5, 7, 7 from the back, the 5 is passed over and the first 7 taken;
    // selector 0 takes the 5.
    while (pos != nullptr) {
        NBaStatusPtrList::Position node = pos;
        const SPtr<NBaStatus>& candidate = statuses.getPrev(pos);
        if (selector != 0 && candidate->getCallNumber() != selector) continue;
        // A counted copy, since candidate refers to the pointer inside the node that removeAt
        // empties.
        SPtr<NBaStatus> status = candidate;
        statuses.removeAt(node);
        parameters = status->getParameters();
        resolveQuietly(status, key, severity, title, text, helpId, code);
        return status->getCallNumber();
    }
    return 0;
}

std::int32_t NBaStatusQ::resolveQuietly(const SPtr<NBaStatus>& status, std::string& key, std::int32_t& severity,
                                        std::string& title, std::string& text, std::string& helpId,
                                        std::uint32_t& code)
{
    // Pushes add at the front, so whatever exceeds this count afterwards is taken off there and
    // not from the older statuses at the back.
    const std::int32_t count = statuses.getCount();
    const std::int32_t last = lastId;
    // Also when the lookup raises.
    const auto restore = [&] {
        while (statuses.getCount() > count) statuses.removeHead();
        lastId = last;
    };
    std::int32_t found = 0;
    try {
        found = resolveStatusText(status, key, severity, title, text, helpId, code);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return found;
}

void NBaStatusQ::removeByKey(const std::string& key, bool onlyCurrentCall)
{
    // A copy: the caller's key may be the text of a status removed here.
    const std::string wanted = key;
    NBaStatusPtrList::Position pos = statuses.getHeadPosition();
    while (pos != nullptr) {
        NBaStatusPtrList::Position node = pos;
        const SPtr<NBaStatus>& status = statuses.getNext(pos);
        // Ending the walk instead of skipping rests on the order: behind the first status of an
        // earlier call none of the current call is expected.
        if (onlyCurrentCall && status->getCallNumber() != callNumber) break;
        if (status->getKey() == wanted) {
            QYX_TRACE(2, "Ignoring statusQ entry: " << wanted);
            // pos has already moved on, so the walk does not need the removed node. status refers
            // into that node and must not be read after this.
            statuses.removeAt(node);
        }
    }
}

std::int32_t resolveStatusText(const SPtr<NBaStatus>& status, std::string& key, std::int32_t& severity,
                               std::string& title, std::string& text, std::string& helpId, std::uint32_t& code)
{
    key = status->getKey();
    code = status->getCode();
    if (status->getKind() == NBaStatus::kindFreeText) {
        text = status->getText();
        return 1;
    }
    // The lookup is given the current session, not the owner of the queue the status came from.
    const std::int32_t found = lookupStatusInfo(currentSession, key, severity, title, text, helpId);
    // Done whatever the lookup returned, so fallback texts get their parameters too.
    title = substituteParameters(title, *status);
    text = substituteParameters(text, *status);
    return found;
}

// Works in one pass, so a "$" inside an inserted parameter is not expanded again. With parameters
// "3" and "8", "$0 of $1: $$5" becomes "3 of 8: $5".
std::string substituteParameters(const std::string& templateText, const NBaStatus& status)
{
    std::string result;
    result.reserve(1000);
    const std::size_t length = templateText.size();
    for (std::size_t i = 0; i < length; ++i) {
        const char c = templateText[i];
        // A "$" at the very end has no following character to test and is copied.
        if (c == '$' && i + 1 < length) {
            const char next = templateText[i + 1];
            if (next >= '0' && next <= '9') {
                // Only one digit is read: "$12" is parameter 1 followed by "2". Numbering starts
                // at 0 and a status has at most nine parameters, so "$9" gives the "parameter not
                // found" text.
                result += status.getParameter(next - '0');
                ++i;
                continue;
            }
            if (next == '$') {
                result += '$';
                ++i;
                continue;
            }
        }
        result += c;
    }
    result.shrink_to_fit();
    return result;
}
