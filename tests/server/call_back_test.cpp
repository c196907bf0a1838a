// Calls into client objects: the notify-object stack and the trace sink.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "foundation/property_result.h"
#include "objects/session.h"
#include "server/call_back.h"
#include "server/frame_test_object.h"
#include "server/session_object.h"
#include "support/trace_capture.h"

namespace {

using namespace qyx::test;

// A client object: its members' DISPIDs by name, the calls it received, and
// what it answers.
class ClientObject final : public Object<ClientObject, IDispatch> {
public:
    // Maps each member name to the DISPID the object will report, so a test decides which members
    // exist and can tell two clients apart by their numbers.
    explicit ClientObject(std::map<std::string, DISPID> members) : members_(std::move(members)) {}

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Resolves only the first name, so argument names are not supported.
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t, LCID, DISPID* ids) override
    {
        const auto found = members_.find(utf8FromBstr(names[0]));
        if (found == members_.end()) return DISP_E_UNKNOWNNAME;
        *ids = found->second;
        return S_OK;
    }
    // Records the call before deciding how to answer, so refused and failing calls are counted
    // too.
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        std::vector<std::string> texts;
        // DISPPARAMS holds arguments last to first. Walking down from the end restores call order,
        // and testing before the decrement lets the unsigned index stop after 0.
        for (std::uint32_t i = params->cArgs; i-- > 0;)
            texts.push_back(params->rgvarg[i].vt == VT_BSTR ? utf8FromBstr(params->rgvarg[i].bstrVal) : "?");
        calls.push_back({member, texts});
        bool known = false;
        for (const auto& [name, id] : members_) known = known || id == member;
        if (!known) return DISP_E_MEMBERNOTFOUND;
        // Runs while the caller is still inside its call, which lets a test call back into the
        // server at that moment.
        if (onCall) onCall();
        // A failing answer leaves the result untouched.
        if (FAILED(answer)) return answer;
        if (result != nullptr) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = 42;
        }
        return S_OK;
    }

    // Reads the count from what Release returns; the AddRef before it keeps the object alive and
    // the count unchanged.
    ULONG references()
    {
        AddRef();
        return Release();
    }

    struct Call {
        DISPID member;
        std::vector<std::string> arguments;
    };
    std::vector<Call> calls;
    HRESULT answer = S_OK;
    std::function<void()> onCall;

private:
    // Private, so a test cannot place one on the stack or delete it; it ends through its reference
    // count.
    ~ClientObject() override = default;
    std::map<std::string, DISPID> members_;
};

// Takes over the reference an object is created with and does not add one. Copying is disabled
// because two holders would release that single reference twice.
template <class T>
struct Held {
    explicit Held(T* made) : object(made) {}
    ~Held() { object->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return object; }
    T* object;
};

class CallBacks : public ::testing::Test {
protected:
    CallBacks()
        : session(new VxSession), core(session.object->createCore()), framed(new FrameTestObject(session.object))
    {
    }
    // The trace sink is global, so it is cleared here even when a test stops early, and does not
    // reach the next test.
    ~CallBacks() override { setVxTraceSink(nullptr); }

    // Returns the status code of the exception raised, or 0 if the work finished. Exceptions of
    // other types pass through and fail the test.
    static std::int32_t raisedId(const std::function<void()>& work)
    {
        try {
            work();
        } catch (const NBaException& raised) {
            return raised.statusCode;
        }
        return 0;
    }
    // Looks only at the head of the queue, where the newest status is. An empty queue and a status
    // without parameters both give the marker text.
    std::string newestParameter() const
    {
        const auto front = core.statusQueue().getStatuses().getHeadPosition();
        return front != nullptr && front->getStatus()->getParameterCount() > 0 ? front->getStatus()->getParameter(0)
                                                                               : std::string("<none>");
    }

    // Declaration order matters: the core is created from the session and the framed object
    // receives the session. Destruction runs in reverse, so the framed object is released before
    // the session.
    Held<VxSession> session;
    NBaSession& core;
    Held<FrameTestObject> framed;
};

TEST_F(CallBacks, ClientTokenWithoutNotifyObjectIsEmpty)
{
    VARIANT value;
    // The N_VB# prefix marks a value that the client's notify object must supply. With nobody to
    // ask, the result is empty and no error is raised.
    VxVariantFromData(&value, "attr", "prop", SPtr<NBaPropRes>(new NBaPropResString("N_VB#tok")));
    EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST_F(CallBacks, PropertyValuesBecomeVariants)
{
    VARIANT value;
    // A null property result is allowed and becomes an empty VARIANT.
    VxVariantFromData(&value, "a", "b", SPtr<NBaPropRes>());
    EXPECT_EQ(value.vt, VT_EMPTY);
    VxVariantFromData(&value, "a", "b", SPtr<NBaPropRes>(new NBaPropResBool(1)));
    EXPECT_EQ(value.vt, VT_BOOL);
    EXPECT_EQ(value.boolVal, VARIANT_TRUE);
    VxVariantFromData(&value, "a", "b", SPtr<NBaPropRes>(new NBaPropResInt32(17)));
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 17);
    VxVariantFromData(&value, "a", "b", SPtr<NBaPropRes>(new NBaPropResString("plain")));
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(value.bstrVal), "plain");
    // Only the string owns memory; the boolean and integer values before it could simply be
    // overwritten.
    VariantClear(&value);
}

TEST_F(CallBacks, EachNotifyObjectIsCalledWithItsOwnDispid)
{
    Held<ClientObject> a(new ClientObject({{"evalProperty", 7}}));
    Held<ClientObject> b(new ClientObject({{"evalProperty", 9}}));
    pushCallBackObject(a.object);
    pushCallBackObject(b.object);
    // Removes b, so a is on top again and must be called with 7. A DISPID remembered from the
    // latest push would give 9.
    popCallBackObject();
    VARIANT value;
    VxVariantFromData(&value, "attr", "prop", SPtr<NBaPropRes>(new NBaPropResString("N_VB#tok")));
    ASSERT_EQ(a->calls.size(), 1u);
    EXPECT_EQ(a->calls[0].member, 7);
    // The client receives the token with its prefix removed.
    EXPECT_EQ(a->calls[0].arguments, (std::vector<std::string>{"attr", "prop", "tok"}));
    EXPECT_TRUE(b->calls.empty());
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 42);
    popCallBackObject();
    EXPECT_EQ(core.getCallBackCount(), 0u);
}

TEST_F(CallBacks, FailingEvalPropertyRaisesBadObjectTwo)
{
    Held<ClientObject> a(new ClientObject({{"evalProperty", 7}}));
    // The push still succeeds, because only calls are set to fail and looking up the name is not
    // affected.
    a->answer = E_FAIL;
    pushCallBackObject(a.object);
    VARIANT value;
    EXPECT_EQ(raisedId([&] { VxVariantFromData(&value, "a", "b", SPtr<NBaPropRes>(new NBaPropResString("N_VB#x"))); }),
              VxMsgBadObject);
    EXPECT_EQ(newestParameter(), "2");
    popCallBackObject();
}

TEST_F(CallBacks, PushRefusesWhatCannotBeCalledBack)
{
    Held<ClientObject> plain(new ClientObject({{"other", 3}}));
    // Compared again after the refused push, to show that a refusal keeps no reference to the
    // object.
    const ULONG before = plain->references();
    EXPECT_EQ(raisedId([] { pushCallBackObject(nullptr); }), VxMsgBadObject);
    EXPECT_EQ(newestParameter(), "2");
    EXPECT_EQ(raisedId([&] { pushCallBackObject(plain.object); }), VxMsgBadObject);
    EXPECT_EQ(newestParameter(), "2");
    EXPECT_EQ(plain->references(), before);
    EXPECT_EQ(core.getCallBackCount(), 0u);

    // Drops the current core but keeps the session, so even a usable notify object is refused, now
    // for want of a session.
    makeCurrent(session.object, nullptr);
    Held<ClientObject> notify(new ClientObject({{"evalProperty", 7}}));
    EXPECT_EQ(raisedId([&] { pushCallBackObject(notify.object); }), VxMsgNoSession);
    makeCurrent(session.object, &core);
}

TEST_F(CallBacks, PopOnAnEmptyStackTracesZeroAndDoesNothingElse)
{
    TraceCapture trace(5);
    popCallBackObject();
    EXPECT_TRUE(trace.contains("NBaSession::popCallBackObject(): Popping: 0")) << trace.text();
    EXPECT_EQ(core.getCallBackCount(), 0u);
}

TEST_F(CallBacks, SinkReceivesEveryEntryLine)
{
    Held<ClientObject> sink(new ClientObject({{"trace", 11}}));
    ASSERT_EQ(setVxTraceSink(sink.object), S_OK);
    EXPECT_EQ(framed->empty(), S_OK);
    ASSERT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(sink->calls[0].member, 11);
    ASSERT_EQ(sink->calls[0].arguments.size(), 1u);
    // Only the start of the line is compared, since the address that follows differs from run to
    // run.
    EXPECT_EQ(sink->calls[0].arguments[0].rfind(">>> QyxFrameTest::empty for: 0x", 0), 0u);
}

TEST_F(CallBacks, FailingSinkFailsFramedMembersAndCanStillBeRemoved)
{
    Held<ClientObject> sink(new ClientObject({{"trace", 11}}));
    sink->answer = E_FAIL;
    ASSERT_EQ(setVxTraceSink(sink.object), S_OK);
    // The member fails with the severity bit over a message id, not with the E_FAIL that the sink
    // answered.
    EXPECT_EQ(framed->empty(), static_cast<HRESULT>(0x80002768u));
    EXPECT_EQ(newestParameter(), "1");
    // Removing the sink must work while that sink still fails; otherwise a broken client could not
    // be detached through a framed member.
    EXPECT_EQ(framed->removeSink(), S_OK);
    EXPECT_EQ(vxTraceSink(), nullptr);
    EXPECT_EQ(framed->empty(), S_OK);
}

TEST_F(CallBacks, SinkThatCallsAFramedMemberDoesNotRecurse)
{
    Held<ClientObject> sink(new ClientObject({{"trace", 11}}));
    // Starts as a failure, so S_OK at the end proves that the nested call really ran.
    HRESULT nested = E_FAIL;
    sink->onCall = [&] { nested = framed->empty(); };
    ASSERT_EQ(setVxTraceSink(sink.object), S_OK);
    EXPECT_EQ(framed->empty(), S_OK);
    // The nested call succeeds without being traced. Tracing it would call the sink again, which
    // would call the member again without end.
    EXPECT_EQ(sink->calls.size(), 1u);
    EXPECT_EQ(nested, S_OK);
}

TEST_F(CallBacks, ReplacingOrClearingTheSinkReleasesThePreviousOne)
{
    Held<ClientObject> first(new ClientObject({{"trace", 11}}));
    Held<ClientObject> second(new ClientObject({{"trace", 12}}));
    const ULONG alone = first->references();
    ASSERT_EQ(setVxTraceSink(first.object), S_OK);
    // The server holds exactly one reference of its own while the sink is set.
    EXPECT_EQ(first->references(), alone + 1);
    ASSERT_EQ(setVxTraceSink(second.object), S_OK);
    EXPECT_EQ(first->references(), alone);
    EXPECT_EQ(second->references(), alone + 1);
    Held<ClientObject> noTrace(new ClientObject({{"other", 1}}));
    // A candidate without a trace member is refused before the current sink is given up, so the
    // second sink stays in place.
    EXPECT_EQ(setVxTraceSink(noTrace.object), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(vxTraceSink(), second.object);
    ASSERT_EQ(setVxTraceSink(nullptr), S_OK);
    EXPECT_EQ(second->references(), alone);
}

}  // namespace
