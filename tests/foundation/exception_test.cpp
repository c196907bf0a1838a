/*
 * Checks the ways of reporting an error: raiseError queues a status on the current session and
 * throws the message id, throwException throws the id without queueing, and
 * throwForUnhandledGeneric throws a plain library exception without an id. Tests that need a
 * current session create one and install it through the scoped guard, so queue and error count
 * start fresh in each of them. thrownBy hands the caught exception back to the test, which
 * compares its fields after the throw is over.
 */
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "current_session.h"
#include "foundation/message_ids.h"
#include "foundation/session_link.h"
#include "platform/exceptions.h"

namespace {

// Runs f, which must throw an NBaException, and returns a copy of it.
NBaException thrownBy(const std::function<void()>& f)
{
    try {
        f();
    } catch (const NBaException& e) {
        // Returned by value, since the caught object ends with its handler.
        return e;
    }
    ADD_FAILURE() << "no NBaException thrown";
    // Reached only after the failure was recorded; it gives the caller an object to go on with.
    return NBaException(0, "", 0);
}

// Both code fields carry the id, while the texts stay empty: the parameters travel in the queued
// status and not in the exception.
void expectRaised(const NBaException& e, int id)
{
    EXPECT_EQ(e.errorCode, id);
    EXPECT_EQ(e.statusCode, id);
    EXPECT_EQ(e.source, "QYX");
    EXPECT_EQ(e.description, "");
    EXPECT_EQ(e.helpContext, 0u);
    EXPECT_EQ(e.helpFile, "");
}

}  // namespace

TEST(RaiseError, QueuesASeverityTwoStatusAndThrowsTheId)
{
    NBaSessionLink session;
    ScopedCurrentSession current(&session);

    NBaException e = thrownBy([] { raiseError(VxMsgBadOperator, "abc"); });
    expectRaised(e, 10087);

    NBaStatusQ& queue = session.statusQueue();
    ASSERT_EQ(queue.getCount(), 1);
    SPtr<NBaStatus> status = queue.getStatuses().getHead();
    // Severity 2 sits in the top two bits and the id in the low ones: 0x80000000 + 10087 is
    // 0x80002767.
    EXPECT_EQ(status->getCode(), 0x80000000u + 10087);
    EXPECT_EQ(status->getKey(), "FW:10087");
    EXPECT_EQ(status->getParameters(), std::vector<std::string>{"abc"});
    EXPECT_EQ(status->refCount(), 2);  // the queue and this test: the raise kept none
    EXPECT_EQ(queue.getLastId(), 10087);
    EXPECT_EQ(session.errorCount(), 1u);
}

TEST(RaiseError, PassesZeroToFourParametersInOrder)
{
    struct Case {
        std::function<void()> raise;
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {[] { raiseError(VxMsgNoSession); }, {}},
        {[] { raiseError(VxMsgBadClassName, "Order"); }, {"Order"}},
        {[] { raiseError(VxMsgNotLockable, "Order", "nr"); }, {"Order", "nr"}},
        {[] { raiseError(VxMsgBadIndex, "getAt", "7", "VxSelection"); }, {"getAt", "7", "VxSelection"}},
        {[] { raiseError(VxMsgOptimisticFailure, "Order", "qty", "1", "2"); }, {"Order", "qty", "1", "2"}},
    };
    // One session serves all rows. New statuses go to the head of the queue, so the head after
    // each raise belongs to the current row, and the error count adds up to 5 at the end.
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    for (const Case& c : cases) {
        NBaException e = thrownBy(c.raise);
        SPtr<NBaStatus> status = session.statusQueue().getStatuses().getHead();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->getParameters(), c.parameters);
        // Masking the top bit leaves the id, which must be the one that was thrown.
        EXPECT_EQ(status->getCode() & 0x7FFFFFFFu, static_cast<std::uint32_t>(e.errorCode));
        EXPECT_NE(status->getCode() & 0x80000000u, 0u);
    }
    EXPECT_EQ(session.errorCount(), 5u);
}

TEST(RaiseError, WithoutCurrentSessionStillThrowsAndQueuesNothing)
{
    NBaSessionLink session;  // not current
    // The test makes sense only if no session is current, so an earlier test that left one behind
    // is noticed here.
    ASSERT_EQ(currentSession, nullptr);
    NBaException e = thrownBy([] { raiseError(VxMsgBadOperator, "abc"); });
    expectRaised(e, 10087);
    EXPECT_EQ(session.statusQueue().getCount(), 0);
    EXPECT_EQ(session.errorCount(), 0u);
}

TEST(RaiseError, TwoRaisesInOneCallShareTheCallNumberNewestFirst)
{
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    // One increment before both raises brings the number to 3. Both statuses carry it, so raising
    // does not advance the number itself.
    session.statusQueue().incrementCallNumber();
    EXPECT_THROW(raiseError(VxMsgBadObject, "1"), NBaException);
    EXPECT_THROW(raiseError(VxMsgBadObject, "2"), NBaException);

    const NBaStatusPtrList& list = session.statusQueue().getStatuses();
    ASSERT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.getHead()->getParameter(0), "2");
    EXPECT_EQ(list.getTail()->getParameter(0), "1");
    EXPECT_EQ(list.getHead()->getCallNumber(), 3u);
    EXPECT_EQ(list.getTail()->getCallNumber(), 3u);
}

TEST(ThrowException, ThrowsTheIdWithoutQueueing)
{
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    NBaException e = thrownBy([] { throwException(VxMsgNoSession); });
    expectRaised(e, 10091);
    // The session is current here, so the empty queue comes from the function and not from a lack
    // of a place to queue.
    EXPECT_EQ(session.statusQueue().getCount(), 0);
    EXPECT_EQ(session.errorCount(), 0u);
}

TEST(NBaException, BelongsToTheClassLibraryExceptionFamily)
{
    bool caughtAsDispatch = false;
    try {
        throwException(VxMsgBadObject);
    } catch (const qyx::platform::DispatchException& e) {
        // Catching by the base class must work and still give access to the id.
        caughtAsDispatch = true;
        EXPECT_EQ(e.errorCode, 10088);
    }
    EXPECT_TRUE(caughtAsDispatch);
    EXPECT_THROW(throwException(VxMsgBadObject), qyx::platform::Exception);

    NBaException e(VxMsgBadObject, "text", 5);
    EXPECT_EQ(e.description, "text");
    EXPECT_EQ(e.helpContext, 5u);
    EXPECT_STREQ(e.GetRuntimeClass()->className, "NBaException");
    // The runtime class chain must match the C++ inheritance, because IsKindOf follows the chain
    // and a catch clause follows the inheritance.
    EXPECT_EQ(e.GetRuntimeClass()->base, QYX_RUNTIME_CLASS(qyx::platform::DispatchException));
    EXPECT_TRUE(e.IsKindOf(QYX_RUNTIME_CLASS(qyx::platform::Exception)));
}

TEST(ThrowForUnhandledGeneric, ThrowsAPlainClassLibraryException)
{
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    bool plain = false;
    // The handler for the derived class comes first. In the other order the base handler would
    // take a DispatchException as well, and an exception with a message id would pass as plain.
    try {
        throwForUnhandledGeneric("assertion failed");
    } catch (const qyx::platform::DispatchException&) {
        ADD_FAILURE() << "a plain exception carries no message id";
    } catch (const qyx::platform::Exception& e) {
        plain = true;
        // Compares the exact class name, since the handler alone would also accept other classes
        // derived from Exception.
        EXPECT_STREQ(e.GetRuntimeClass()->className, "Exception");
    }
    EXPECT_TRUE(plain);
    EXPECT_EQ(session.statusQueue().getCount(), 0);
}
