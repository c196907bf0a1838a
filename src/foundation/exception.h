// The framework exception and the functions that raise errors: a raised
// error is a status queued on the current session and a thrown NBaException
// whose code is the message id.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/exceptions.h"

class NBaException : public qyx::platform::DispatchException {
    QYX_DECLARE_RUNTIME_CLASS(NBaException)
public:
    // Error code and status code are the message id (bit 31 cleared); the
    // source is "QYX".
    NBaException(std::int32_t messageId, const std::string& description, std::uint32_t helpContext);
    NBaException(const NBaException&) = default;
    NBaException& operator=(const NBaException&) = default;
    ~NBaException() override = default;

    void Serialize(std::ostream& out) const override;
    void AssertValid() const override;
    void Dump(std::ostream& out) const override;
};

// Throws an NBaException for the id without making a status (the status is
// already queued).
[[noreturn]] void throwException(int messageId);

// Queues a status of severity 2 with the id and the parameters on the
// current session (if any), then throws an NBaException for the id.
[[noreturn]] void raiseError(int messageId);
[[noreturn]] void raiseError(int messageId, const std::string& p1);
[[noreturn]] void raiseError(int messageId, const std::string& p1, const std::string& p2);
[[noreturn]] void raiseError(int messageId, const std::string& p1, const std::string& p2, const std::string& p3);
[[noreturn]] void raiseError(int messageId, const std::string& p1, const std::string& p2, const std::string& p3,
                             const std::string& p4);

// For a generic exception that has no handler of its own: throws a plain
// exception of the class library's base, with no message id and no status.
[[noreturn]] void throwForUnhandledGeneric(const std::string& text);
