// The four creatable classes: construction, destruction, the session list
// and the current session, and their factory.
#include <gtest/gtest.h>

#include <stdexcept>

#include "dictionary/manager.h"
#include "dictionary/root_elements.h"
#include "metadata/domain.h"
#include "metadata/order_by.h"
#include "metadata/selection.h"
#include "objects/session.h"
#include "server/bcd_object.h"
#include "server/factory.h"
#include "server/frame.h"
#include "server/module.h"
#include "server/order_by_object.h"
#include "server/selection_object.h"
#include "server/session_object.h"
#include "support/trace_capture.h"

namespace {

using namespace qyx::server;
using qyx::test::TraceCapture;

TEST(SessionObject, SessionsTakeSerialNumbersJoinTheListAndBecomeCurrent)
{
    // Other objects may already hold locks in this process, so the counts are compared with this
    // starting value and not with zero.
    const std::uint32_t locks = QyxApp::locks();
    auto* first = new VxSession;
    auto* second = new VxSession;
    EXPECT_EQ(second->serialNumber(), first->serialNumber() + 1);
    EXPECT_EQ(currentVxSession(), second);
    // Constructing a session makes it current but gives it no core; that comes only with
    // createCore below.
    EXPECT_EQ(currentCore(), nullptr);
    EXPECT_EQ(QyxApp::locks(), locks + 2);
    const auto& list = VxSession::sessions();
    // The sizes are unsigned, so a list shorter than two would make size() - 2 wrap; the assertion
    // stops the test before the index is used.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[list.size() - 2], first);
    EXPECT_EQ(list.back(), second);

    NBaSession& core = second->createCore();
    EXPECT_EQ(currentCore(), &core);
    EXPECT_EQ(currentSession, static_cast<NBaSessionLink*>(&core));
    // Releasing the current session clears all three current pointers. The older session stays in
    // the list but does not become current again.
    second->Release();
    EXPECT_EQ(currentVxSession(), nullptr);
    EXPECT_EQ(currentCore(), nullptr);
    EXPECT_EQ(currentSession, nullptr);
    EXPECT_EQ(VxSession::sessions().back(), first);
    first->Release();
    EXPECT_EQ(QyxApp::locks(), locks);
}

TEST(SessionObject, FirstSessionLoadsTheBuiltInDictionaries)
{
    auto* session = new VxSession;
    // Neither lookup goes through the session object, so they check what its construction leaves
    // in the process-wide dictionaries.
    EXPECT_TRUE(NDdManager::instance().getRoot()->findClass("NFwSession"));
    EXPECT_TRUE(NBwDomain::getDomain("PDomInt16"));
    session->Release();
}

TEST(SessionObject, ConstructionAndDestructionTraceTheirEntry)
{
    TraceCapture trace(1);
    auto* session = new VxSession;
    // The session goes before the checks so that its destructor line is in the captured text too.
    // The other two stay alive because their defaults are read below.
    session->Release();
    auto* selection = new VxSelection;
    auto* order = new VxOrderBy;
    EXPECT_TRUE(trace.contains(">>> VxSession::VxSession for: 0x")) << trace.text();
    EXPECT_TRUE(trace.contains(">>> VxSession::~VxSession for: 0x")) << trace.text();
    EXPECT_TRUE(trace.contains(">>> VxSelection::VxSelection: for: 0x")) << trace.text();
    EXPECT_TRUE(trace.contains(">>> VxOrderBy::VxOrderBy for: 0x")) << trace.text();
    EXPECT_EQ(selection->selection()->getSelectionType(), VxSelectAll);
    EXPECT_EQ(order->orderBy()->getOrderByType(), VxOrderByKeyAscending);
    selection->Release();
    order->Release();
}

TEST(SessionObject, EveryClassAnswersItsPrivateIdentityOnly)
{
    auto* session = new VxSession;
    auto* selection = new VxSelection;
    auto* order = new VxOrderBy;
    auto* number = new VxBcd;
    // The probe is a null pointer whose type alone selects Class; it is never dereferenced.
    auto own = [](auto* probe, IUnknown* object) {
        using Class = std::remove_pointer_t<decltype(probe)>;
        Class* found = ownObject<Class>(object);
        // A successful ownObject hands out a reference that must be given back, or the final
        // Release would not destroy the object.
        if (found != nullptr) found->Release();
        return found != nullptr;
    };
    EXPECT_TRUE(own(static_cast<VxSession*>(nullptr), session));
    EXPECT_TRUE(own(static_cast<VxSelection*>(nullptr), selection));
    EXPECT_TRUE(own(static_cast<VxOrderBy*>(nullptr), order));
    EXPECT_TRUE(own(static_cast<VxBcd*>(nullptr), number));
    EXPECT_FALSE(own(static_cast<VxBcd*>(nullptr), selection));
    EXPECT_FALSE(own(static_cast<VxSelection*>(nullptr), order));
    EXPECT_EQ(number->value(), G_Bcd());
    // The casts give the four unrelated pointers one common type, which the braced list needs.
    for (IUnknown* object : {static_cast<IUnknown*>(session), static_cast<IUnknown*>(selection),
                             static_cast<IUnknown*>(order), static_cast<IUnknown*>(number)})
        object->Release();
}

// Classes whose construction fails, for the factory.
struct RaisingClass : Object<RaisingClass, IUnknown> {
    RaisingClass() { raiseError(VxMsgParseError, "Domains", "Resource not found"); }
};
struct ExhaustedClass : Object<ExhaustedClass, IUnknown> {
    ExhaustedClass() { throw std::bad_alloc(); }
};
struct ForeignClass : Object<ForeignClass, IUnknown> {
    ForeignClass() { throw std::runtime_error("no"); }
};

template <class Class>
HRESULT createWithFactory()
{
    void* made = nullptr;
    // E_FAIL is none of the three statuses expected below, so a missing factory fails the test.
    if (FAILED(VxFactory<Class>::get(IID_IClassFactory, &made))) return E_FAIL;
    auto* factory = static_cast<IClassFactory*>(made);
    // The pointer starts non-null, so the null check below proves that CreateInstance cleared it
    // on failure.
    void* object = reinterpret_cast<void*>(&made);
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IUnknown, &object);
    factory->Release();
    EXPECT_EQ(object, nullptr);
    // The Object base is already built when the constructor body throws; unwinding destroys it,
    // and the count must be back at zero.
    EXPECT_EQ(Class::liveObjects(), 0u);
    return hr;
}

TEST(SessionObject, FailedConstructionAnswersItsMessageAndLeavesNothingAlive)
{
    // The message id sits in the low bits under the failure bit: 0x2772 is 10098, giving
    // 0x80002772.
    EXPECT_EQ(createWithFactory<RaisingClass>(), static_cast<HRESULT>(0x80002772u));
    EXPECT_EQ(createWithFactory<ExhaustedClass>(), E_OUTOFMEMORY);
    EXPECT_EQ(createWithFactory<ForeignClass>(), E_UNEXPECTED);
}

}  // namespace
