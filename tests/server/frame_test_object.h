// A test class with a member of each frame variant, bound to a session for
// the switching ones, and the layers of the static library started once
// for the whole test program.
#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

#include "automation/object.h"
#include "foundation/exception.h"
#include "server/call_back.h"
#include "server/frame.h"
#include "server/interfaces.h"

namespace qyx::test {

using namespace qyx::server;

// {6B1E2F7A-3C2D-4F55-9E0B-2D7C1A9F4E31}
inline constexpr IID IID_IQyxFrameTest{0x6B1E2F7A, 0x3C2D, 0x4F55, {0x9E, 0x0B, 0x2D, 0x7C, 0x1A, 0x9F, 0x4E, 0x31}};

// clang-format off
#define IQyxFrameTest_MEMBERS(M) \
    M(method, raiseSwitching, autoId, "", (VxMemberUse{"QyxFrameTest::raiseSwitching", VxFrame::switching}), In<Long, "id">) \
    M(method, raiseNonSwitching, autoId, "", (VxMemberUse{"QyxFrameTest::raiseNonSwitching", VxFrame::nonSwitching}), In<Long, "id">) \
    M(method, raiseBcd, autoId, "", (VxMemberUse{"QyxFrameTest::raiseBcd", VxFrame::bcd}), In<Long, "id">) \
    M(method, raiseUnframed, autoId, "", (VxMemberUse{"QyxFrameTest::raiseUnframed", VxFrame::none}), In<Long, "id">) \
    M(method, entryOnly, autoId, "", (VxMemberUse{"QyxFrameTest::entryOnly", VxFrame::entryOnly})) \
    M(method, throwForeign, autoId, "", (VxMemberUse{"QyxFrameTest::throwForeign", VxFrame::switching}), In<Long, "kind">) \
    M(method, crash, autoId, "", (VxMemberUse{"QyxFrameTest::crash", VxFrame::switching})) \
    M(method, empty, autoId, "", (VxMemberUse{"QyxFrameTest::empty", VxFrame::switching})) \
    M(method, run, autoId, "", (VxMemberUse{"QyxFrameTest::run", VxFrame::nonSwitching})) \
    M(method, removeSink, autoId, "", (VxMemberUse{"QyxFrameTest::removeSink", VxFrame::switching, false}))
// clang-format on

QYX_DUAL_INTERFACE(IQyxFrameTest, IQyxFrameTest_MEMBERS, IID_IQyxFrameTest, "Frame variants", VxMemberUse)

class FrameTestObject final : public DualObject<FrameTestObject, IQyxFrameTest> {
public:
    // The session is kept without taking a reference; it must outlive this object.
    explicit FrameTestObject(VxSession* session) noexcept : session_(session) {}

    // The number is the member's place in IQyxFrameTest_MEMBERS, counted from 0, and selects its
    // frame variant. Moving a line in that list means changing the numbers here: crash is the
    // seventh entry and so uses 6.
    HRESULT raiseSwitching(std::int32_t id) override { return raiseIn(0, id); }
    HRESULT raiseNonSwitching(std::int32_t id) override { return raiseIn(1, id); }
    HRESULT raiseBcd(std::int32_t id) override { return raiseIn(2, id); }
    HRESULT raiseUnframed(std::int32_t id) override { return raiseIn(3, id); }
    HRESULT entryOnly() override
    {
        return framed(4, [] { return S_OK; });
    }
    HRESULT throwForeign(std::int32_t kind) override
    {
        // The return type is spelled out because the body has no return statement; it would
        // otherwise be deduced as void.
        return framed(5, [&]() -> HRESULT {
            if (kind == 0) throw std::runtime_error("boom");
            // Reached for any kind other than 0.
            throw std::bad_alloc();
        });
    }
    HRESULT crash() override
    {
        return framed(6, [] {
            // A page mapped without access rights makes the write below fault reliably, and
            // volatile keeps the compiler from dropping that write.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
            return S_OK;
        });
    }
    HRESULT empty() override
    {
        return framed(7, [] { return S_OK; });
    }
    // Runs the work set by the test inside the frame.
    HRESULT run() override
    {
        // Calling an empty std::function would throw, so without any work the member answers S_OK.
        return framed(8, [&] { return work ? work() : S_OK; });
    }
    HRESULT removeSink() override
    {
        // The call is made inside the frame, between its entry and its exit, and its HRESULT
        // becomes the member's answer.
        return framed(9, [] { return setVxTraceSink(nullptr); });
    }

    // Set by the test before it calls run. It can call members of other objects, which is how
    // nested frames are produced.
    std::function<HRESULT()> work;

private:
    // Private, so the object can be neither placed on the stack nor deleted from outside; its
    // users end it through Release.
    ~FrameTestObject() override = default;

    // The one way into vxFrame for the members above: it looks up the entry for the member's index
    // and passes the body on, so what surrounds the body is decided by the list and not by the
    // member.
    template <class Body>
    HRESULT framed(std::size_t member, Body&& body)
    {
        return vxFrame(memberUsers()[member], this, session_, std::forward<Body>(body));
    }
    HRESULT raiseIn(std::size_t member, std::int32_t id)
    {
        // raiseError must not return, since the lambda has no value to give back; its exception is
        // what the frame turns into a failure code.
        return framed(member, [&]() -> HRESULT { raiseError(id); });
    }

    VxSession* session_;
};

}  // namespace qyx::test
