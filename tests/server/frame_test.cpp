// The method frame: the HRESULT rule, the session switch, the call counters,
// the entry line and the fault guard, through a test class with a member of
// each variant.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "objects/session.h"
#include "server/frame_test_object.h"
#include "server/server_support.h"
#include "server/session_object.h"
#include "support/trace_capture.h"

namespace {

using namespace qyx::test;

// A session released at the end of the test.
struct Session {
    // Makes the session without a core; a test that needs one calls createCore itself, and some
    // tests leave it out on purpose.
    Session() : object(new VxSession) {}
    ~Session() { object->Release(); }
    // A copy would release the same object a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Needs createCore to have run, since the core is dereferenced without a check.
    NBaStatusQ& queue() const { return object->core()->statusQueue(); }
    VxSession* object;
};

// Owns one reference to a FrameTestObject. That object keeps a plain pointer to the session, so
// declare this after the Session: locals are destroyed in reverse order, and the session then goes
// last.
struct TestObject {
    explicit TestObject(VxSession* session) : object(new FrameTestObject(session)) {}
    ~TestObject() { object->Release(); }
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;
    FrameTestObject* operator->() const { return object; }
    FrameTestObject* object;
};

// The queue keeps its newest status at the head. An empty queue gives an empty pointer, which
// callers have to test before they read from it.
SPtr<NBaStatus> newestStatus(const NBaStatusQ& queue)
{
    const auto front = queue.getStatuses().getHeadPosition();
    return front != nullptr ? front->getStatus() : SPtr<NBaStatus>();
}

// The expected HRESULT is the message id with the top bit set, which marks a failure: 10088 is
// 0x2768 and becomes 0x80002768.
constexpr HRESULT failure(std::int32_t id)
{
    return static_cast<HRESULT>(0x80000000u | static_cast<std::uint32_t>(id));
}

// No core is created, so there is no queue to hold a status. The id that was raised is lost and
// the frame answers VxMsgNoSession, for raised errors and foreign exceptions alike.
TEST(MethodFrame, WithoutCoreEveryFailureAnswersNoSessionAndIsKeptNowhere)
{
    Session session;
    TestObject object(session.object);
    EXPECT_EQ(object->raiseSwitching(VxMsgBadObject), failure(VxMsgNoSession));
    EXPECT_EQ(object->raiseNonSwitching(VxMsgBadObject), failure(VxMsgNoSession));
    EXPECT_EQ(object->raiseBcd(VxMsgBadObject), failure(VxMsgNoSession));
    EXPECT_EQ(object->throwForeign(0), failure(VxMsgNoSession));
    EXPECT_EQ(object->throwForeign(1), failure(VxMsgNoSession));
    // Even the switching members leave nothing current when their session has no core.
    EXPECT_EQ(currentCore(), nullptr);
    EXPECT_EQ(currentSession, nullptr);
}

TEST(MethodFrame, RaisedFailureAnswersTheNewestStatusOfThisCall)
{
    Session session;
    session.object->createCore();
    TestObject object(session.object);
    using Member = HRESULT (FrameTestObject::*)(std::int32_t);
    // One member for each way of framing, in an array so that the same checks run on all four.
    const std::array<Member, 4> variants{&FrameTestObject::raiseSwitching, &FrameTestObject::raiseNonSwitching,
                                         &FrameTestObject::raiseBcd, &FrameTestObject::raiseUnframed};
    for (std::size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        // The ids alternate, so neighbouring rounds expect different ones: a status left over from
        // the round before cannot satisfy the checks.
        const std::int32_t id = i % 2 == 0 ? VxMsgBadObject : VxMsgBadIndex;
        EXPECT_EQ((object.object->*variants[i])(id), failure(id));
        const SPtr<NBaStatus> newest = newestStatus(session.queue());
        ASSERT_TRUE(newest);
        // The mask removes the top bit, leaving the bare message id to compare.
        EXPECT_EQ(newest->getCode() & 0x7FFFFFFFu, static_cast<std::uint32_t>(id));
        // Ties the status to the current call. The bcd and unframed members do not raise the call
        // number, so theirs carries the number already in the queue.
        EXPECT_EQ(newest->getCallNumber(), session.queue().getCallNumber());
    }
}

TEST(MethodFrame, ForeignExceptionsQueueTheirStatusAfterUnwinding)
{
    Session session;
    session.object->createCore();
    TestObject object(session.object);
    // Kind 0 throws a std::runtime_error, whose text must show up in the status; kind 1 throws
    // std::bad_alloc, which has a message id of its own.
    EXPECT_EQ(object->throwForeign(0), failure(VxMsgAlien));
    EXPECT_EQ(newestStatus(session.queue())->getText(), "Unexpected exception: boom");
    EXPECT_EQ(object->throwForeign(1), failure(VxMsgOleAllocationError));
    EXPECT_EQ(newestStatus(session.queue())->getCode() & 0x7FFFFFFFu,
              static_cast<std::uint32_t>(VxMsgOleAllocationError));
}

TEST(MethodFrame, EntryCountsTheCallAndTheCallNumberWrapsToTwo)
{
    Session session;
    NBaSession& core = session.object->createCore();
    TestObject object(session.object);
    const std::uint32_t calls = core.getStatistic(VxTotalCalls);
    // The highest 32-bit value, so that the next entry has to wrap. Plain counting would give 0;
    // the frame is expected to go on with 2, and the following call gets 3.
    core.statusQueue().setCallNumber(0xFFFFFFFFu);
    EXPECT_EQ(object->empty(), S_OK);
    EXPECT_EQ(core.statusQueue().getCallNumber(), 2u);
    // The total of calls is a separate counter and rises by one as usual, untouched by the wrap.
    EXPECT_EQ(core.getStatistic(VxTotalCalls), calls + 1);
    EXPECT_EQ(object->entryOnly(), S_OK);
    EXPECT_EQ(core.statusQueue().getCallNumber(), 3u);
    // Unframed and decimal members have no entry hook.
    object->raiseBcd(VxMsgBadObject);
    object->raiseUnframed(VxMsgBadObject);
    EXPECT_EQ(core.statusQueue().getCallNumber(), 3u);
}

TEST(MethodFrame, SwitchingMembersMakeTheirSessionCurrentOthersLeaveIt)
{
    Session a;
    Session b;
    NBaSession& coreA = a.object->createCore();
    NBaSession& coreB = b.object->createCore();
    TestObject ofA(a.object);
    TestObject ofB(b.object);
    EXPECT_EQ(ofA->empty(), S_OK);
    EXPECT_EQ(currentVxSession(), a.object);
    EXPECT_EQ(currentCore(), &coreA);
    // B's member fails while A is current and does not switch, so the status lands in A's queue:
    // the counts are 1 for A and 0 for B.
    EXPECT_EQ(ofB->raiseNonSwitching(VxMsgBadIndex), failure(VxMsgBadIndex));
    EXPECT_EQ(currentCore(), &coreA);
    EXPECT_EQ(coreA.statusQueue().getCount(), 1);
    EXPECT_EQ(coreB.statusQueue().getCount(), 0);
    // The switching variant makes B current before it raises, so this status goes to B's queue,
    // and B stays current after the call.
    EXPECT_EQ(ofB->raiseSwitching(VxMsgBadObject), failure(VxMsgBadObject));
    EXPECT_EQ(currentCore(), &coreB);
    EXPECT_EQ(coreB.statusQueue().getCount(), 1);
}

// A member called inside another one (from a client's call-back) puts the
// session current before it back when it ends; an outermost one does not.
TEST(MethodFrame, NestedMemberPutsBackTheSessionCurrentBeforeIt)
{
    Session a;
    Session b;
    NBaSession& coreA = a.object->createCore();
    NBaSession& coreB = b.object->createCore();
    TestObject ofA(a.object);
    TestObject ofB(b.object);
    // Makes A current first, so that there is a session for the nested call to put back.
    ASSERT_EQ(ofA->empty(), S_OK);
    NBaSession* afterNested = nullptr;
    // run does not switch, so A is current when the work starts. Inside it, B's member switches to
    // B, fails there and must restore A on its way out.
    ofA->work = [&] {
        const HRESULT hr = ofB->raiseSwitching(VxMsgBadObject);
        // Read while run is still active; a check after run could not tell which of the two frames
        // had put A back.
        afterNested = currentCore();
        // The expected failure becomes S_OK, so a wrong code from the nested call shows up as a
        // failure of run.
        return hr == failure(VxMsgBadObject) ? S_OK : E_FAIL;
    };
    EXPECT_EQ(ofA->run(), S_OK);
    EXPECT_EQ(afterNested, &coreA);
    EXPECT_EQ(currentVxSession(), a.object);
    // The status was queued while B was current, so it is in B's queue although A is current
    // again.
    EXPECT_EQ(coreB.statusQueue().getCount(), 1);
    EXPECT_EQ(coreA.statusQueue().getCount(), 0);
    // The same kind of member, now called from outside any other, leaves its own session current.
    ASSERT_EQ(ofB->empty(), S_OK);
    EXPECT_EQ(currentCore(), &coreB);
}

TEST(MethodFrame, EntryLineShowsTheWholeAddressAndReturningTheId)
{
    Session session;
    session.object->createCore();
    TestObject object(session.object);
    TraceCapture trace(2);
    TraceCapture::setNumber("Trace Memory Usage", 0);
    NBaTrace::reset();
    // An address wider than 32 bits: if the upper half were dropped, the line would show
    // 0x56789ab0.
    const void* high = reinterpret_cast<const void*>(std::uintptr_t{0x123456789ab0});
    // The entry hook is called directly, because a real object's address cannot be chosen.
    VxMethodEntry(high, "QyxFrameTest::empty");
    EXPECT_TRUE(trace.contains(">>> QyxFrameTest::empty for: 0x123456789ab0 <<<")) << trace.text();
    object->raiseNonSwitching(VxMsgBadObject);
    // The trace shows the decimal message id, without the failure bit that the returned HRESULT
    // carries.
    EXPECT_TRUE(trace.contains("Returning: 10088")) << trace.text();
}

TEST(MethodFrame, NothingIsTracedAtLevelZero)
{
    Session session;
    TestObject object(session.object);
    TraceCapture trace(0);
    object->empty();
    // A failing member is called too, so that both the normal and the failing way out are covered.
    object->raiseSwitching(VxMsgBadObject);
    EXPECT_FALSE(trace.contains(">>>")) << trace.text();
}

// The first entry line of a process has no difference to a previous figure;
// the test runs itself again in a new process for that.
TEST(MethodFrame, FirstMemoryLineOfTheProcessHasNoDifference)
{
    // The variable tells the two roles apart: without it the test is the parent and starts the
    // child, with it the test does the real checks.
    if (std::getenv("QYX_FRAME_MEMORY_CHILD") == nullptr) {
        setenv("QYX_FRAME_MEMORY_CHILD", "1", 1);
        const int code =
            runProgram({"/proc/self/exe", "--gtest_filter=MethodFrame.FirstMemoryLineOfTheProcessHasNoDifference"});
        // Removed again so that a repeated run in this process takes the parent's part once more.
        unsetenv("QYX_FRAME_MEMORY_CHILD");
        // googletest exits with 0 when the selected test passed, so a failed check in the child
        // also fails the parent.
        EXPECT_EQ(code, 0);
        return;
    }
    TraceCapture trace(1);
    TraceCapture::setNumber("Trace Memory Usage", 1);
    NBaTrace::reset();
    Session session;
    TestObject object(session.object);
    // Two calls, since the first entry line must lack the difference and a later one must have it.
    object->empty();
    object->empty();
    std::vector<std::string> entries;
    for (const std::string& line : trace.lines())
        if (line.find(">>> ") != std::string::npos) entries.push_back(line);
    // Has to be an ASSERT, because the lines below index into entries.
    ASSERT_GE(entries.size(), 2u) << trace.text();
    EXPECT_NE(entries[0].find(" Virt. avail.: "), std::string::npos) << entries[0];
    EXPECT_EQ(entries[0].find("; Diff.: "), std::string::npos) << entries[0];
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_NE(entries[i].find(" Virt. avail.: "), std::string::npos) << entries[i];
        EXPECT_NE(entries[i].find("; Diff.: "), std::string::npos) << entries[i];
    }
}

TEST(MethodFrame, FaultingMemberEndsTheProcessWith255AndWritesTheLine)
{
    TraceCapture trace(1);
    // The fault ends the process it happens in, so it runs in a child. The return of 0 is reached
    // just if crash comes back, and it would not match the expected 255.
    const int code = inChild([] {
        Session session;
        TestObject object(session.object);
        object->crash();
        return 0;
    });
    EXPECT_EQ(code, 255);
    // The parent's capture is what gets searched, so the line must have been written out before
    // the child ended.
    EXPECT_TRUE(trace.contains("Uncaught exception ... c0000005 0x")) << trace.text();
}

}  // namespace
