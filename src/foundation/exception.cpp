/*
 * Turns a message id into a thrown NBaException. The raiseError overloads first hand the id and
 * their parameters to createStatus, then go through throwException; the exception itself gets
 * EMPTY_TEXT as its description, so the parameters reach only the status. throwForUnhandledGeneric
 * takes another way: it traces its text and throws a plain platform exception.
 */
#include "foundation/exception.h"

#include "foundation/sql_words.h"
#include "foundation/status.h"
#include "foundation/trace.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaException, qyx::platform::DispatchException, 0xFFFF)

NBaException::NBaException(std::int32_t messageId, const std::string& description, std::uint32_t helpContext)
    : DispatchException(description, helpContext, static_cast<std::uint16_t>(messageId))
{
    source = "QYX";
    // The base class gets the low 16 bits of the id, this field 31 of them: id 70000 gives 4464
    // there and 70000 here.
    statusCode = static_cast<std::int32_t>(static_cast<std::uint32_t>(messageId) & 0x7FFFFFFFu);
}

void NBaException::Serialize(std::ostream&) const {}
void NBaException::AssertValid() const {}
void NBaException::Dump(std::ostream&) const {}

void throwException(int messageId) { throw NBaException(messageId, EMPTY_TEXT, 0); }

void raiseError(int messageId)
{
    // The status has to come first, because throwException does not return.
    createStatus(VxFatal, messageId);
    throwException(messageId);
}

void raiseError(int messageId, const std::string& p1)
{
    createStatus(VxFatal, messageId, p1);
    throwException(messageId);
}

void raiseError(int messageId, const std::string& p1, const std::string& p2)
{
    createStatus(VxFatal, messageId, p1, p2);
    throwException(messageId);
}

void raiseError(int messageId, const std::string& p1, const std::string& p2, const std::string& p3)
{
    createStatus(VxFatal, messageId, p1, p2, p3);
    throwException(messageId);
}

void raiseError(int messageId, const std::string& p1, const std::string& p2, const std::string& p3,
                const std::string& p4)
{
    createStatus(VxFatal, messageId, p1, p2, p3, p4);
    throwException(messageId);
}

void throwForUnhandledGeneric(const std::string& text)
{
    QYX_TRACE(2, "Throwing a CException for an unhandled Generic exception: " << text);
    throw qyx::platform::Exception();
}
