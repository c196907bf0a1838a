// The container, descriptor and filter objects a session hands out: their
// construction by class name, identity, live counts, the members still to
// come, and their hold on the session.
#include <gtest/gtest.h>

#include "objects/container_pool.h"
#include "objects/session.h"
#include "server/connected_client.h"
#include "server/data_container.h"
#include "server/data_descriptor.h"
#include "server/data_filter.h"
#include "server/session_object.h"

namespace clienttest {
namespace {

// The two refusals the tests below compare against: noSession comes from a session that never
// connected, badClassName from a connected one asked for a class it can't find.
constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT badClassName = answerOf(10064);

// Drives the wrappers as a client does, by member name. Each test runs four times: early and late
// binding, each against SQLite and PostgreSQL.
class WrappersTest : public ConnectedClientTest {
protected:
    WrappersTest() : ConnectedClientTest("object_state") {}
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, WrappersTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// One wrapper kind: the session member that makes it and its interface.
struct WrapperCase {
    const char* maker;
    const IID* iid;
};

// The tests through the client loop over this table, so a further wrapper kind needs just a row
// here, provided its maker takes the class name as its sole argument.
const WrapperCase wrapperCases[] = {
    {"getContainer", &IID_IVxDataContainer},
    {"getDescriptor", &IID_IVxDataDescriptor},
    {"getFilter", &IID_IVxDataFilter},
};

TEST_P(WrappersTest, WrappersOfAClassAnswerOnePointer)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    for (const WrapperCase& c : wrapperCases) {
        Value made;
        ASSERT_EQ(client.call(session.get(), c.maker, {"Item"}, &made), S_OK) << c.maker << server.trace();
        Ref<IDispatch> wrapper = objectOf(made);
        ASSERT_TRUE(wrapper) << c.maker;
        // Kept as void* so that the comparisons below see the raw addresses: own, dispatch and
        // unknown must be the very same pointer, which is more than COM's identity rule asks, as
        // that covers IUnknown alone.
        void* own = nullptr;
        void* dispatch = nullptr;
        void* unknown = nullptr;
        ASSERT_EQ(wrapper->QueryInterface(*c.iid, &own), S_OK) << c.maker;
        ASSERT_EQ(wrapper->QueryInterface(IID_IDispatch, &dispatch), S_OK) << c.maker;
        ASSERT_EQ(wrapper->QueryInterface(IID_IUnknown, &unknown), S_OK) << c.maker;
        EXPECT_EQ(own, dispatch) << c.maker;
        EXPECT_EQ(own, unknown) << c.maker;
        // Starts out non-null on purpose: only then does the nullptr check show that the refused
        // QueryInterface cleared its out pointer.
        void* other = &own;
        EXPECT_EQ(wrapper->QueryInterface(IID_IVxSession, &other), E_NOINTERFACE) << c.maker;
        EXPECT_EQ(other, nullptr) << c.maker;
        // Each successful QueryInterface added a reference, so three go back here; the one held by
        // wrapper goes with its Ref.
        for (void* p : {own, dispatch, unknown}) static_cast<IUnknown*>(p)->Release();
    }
}

TEST_P(WrappersTest, UnknownClassOrMissingConnectionMakesNoWrapper)
{
    Ref<IDispatch> unconnected = newSession();
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    for (const WrapperCase& c : wrapperCases) {
        Value made;
        EXPECT_EQ(client.call(session.get(), c.maker, {"NoSuchClass"}, &made), badClassName) << c.maker;
        EXPECT_EQ(made.object(), nullptr) << c.maker;
        // Asks for "Item", a class the connected session does know, so the missing connection is
        // the one reason left to refuse.
        EXPECT_EQ(client.call(unconnected.get(), c.maker, {"Item"}, &made), noSession) << c.maker;
        EXPECT_EQ(made.object(), nullptr) << c.maker;
    }
}

// The wrappers hold their session: a client may release the session first
// (the sanitizers watch the wrappers' later calls and release).
TEST_P(WrappersTest, WrappersOutliveTheReleaseOfTheirSession)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    std::vector<Ref<IDispatch>> wrappers;
    for (const WrapperCase& c : wrapperCases) {
        Value made;
        ASSERT_EQ(client.call(session.get(), c.maker, {"Item"}, &made), S_OK) << c.maker;
        wrappers.push_back(objectOf(made));
    }
    // Drops the test's own session reference while three wrappers live. S_FALSE then says the
    // server must stay loaded for them.
    session.reset();
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    for (Ref<IDispatch>& wrapper : wrappers) {
        Value id;
        EXPECT_EQ(client.call(wrapper.get(), "Id", {}, &id), S_OK);
        // Released inside the loop, so each later wrapper still answers Id after the earlier ones
        // are gone. The last release must come before the count below, which expects no session
        // row to remain.
        wrapper.reset();
    }
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession"), "0");
}

// --- In the static library: the counts behind the interfaces ---------------------

class StaticWrappersTest : public StaticSessionTest {
protected:
    StaticWrappersTest() : StaticSessionTest("object_state") {}

    // Interface is deduced from the member pointer, so one helper serves all three makers. The
    // caller owns the returned reference and must release it. A failed call is reported by EXPECT,
    // since ASSERT can't be used in a function that returns a value, and the result may then be
    // null.
    template <class Interface>
    Interface* make(HRESULT (IVxSession::*maker)(BSTR, Interface**), const char* className)
    {
        BSTR name = bstrFromUtf8(className);
        Interface* made = nullptr;
        EXPECT_EQ((session->*maker)(name, &made), S_OK);
        SysFreeString(name);
        return made;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticWrappersTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

TEST_P(StaticWrappersTest, LiveCountsRiseWithEachWrapperAndFallWithItsRelease)
{
    // Counts are compared with these starting values, not with zero, so objects already alive
    // don't disturb the test.
    const auto containers = VxDataContainer::liveObjects();
    const auto descriptors = VxDataDescriptor::liveObjects();
    const auto filters = VxDataFilter::liveObjects();
    IVxDataContainer* container = make(&IVxSession::getContainer, "Item");
    IVxDataDescriptor* descriptor = make(&IVxSession::getDescriptor, "Item");
    IVxDataFilter* filter = make(&IVxSession::getFilter, "Item");
    // A second filter of the same class must be an object of its own: the filter count rises by
    // two and the pointers differ.
    IVxDataFilter* second = make(&IVxSession::getFilter, "Item");
    EXPECT_EQ(VxDataContainer::liveObjects(), containers + 1);
    EXPECT_EQ(VxDataDescriptor::liveObjects(), descriptors + 1);
    EXPECT_EQ(VxDataFilter::liveObjects(), filters + 2);
    EXPECT_NE(filter, second);
    for (IUnknown* object : {static_cast<IUnknown*>(container), static_cast<IUnknown*>(descriptor),
                             static_cast<IUnknown*>(filter), static_cast<IUnknown*>(second)})
        object->Release();
    EXPECT_EQ(VxDataContainer::liveObjects(), containers);
    EXPECT_EQ(VxDataDescriptor::liveObjects(), descriptors);
    EXPECT_EQ(VxDataFilter::liveObjects(), filters);

    // A refused call must leave nothing behind: the out pointer stays null and the container count
    // is back at its start.
    BSTR name = bstrFromUtf8("NoSuchClass");
    IVxDataContainer* none = nullptr;
    EXPECT_EQ(session->getContainer(name, &none), badClassName);
    SysFreeString(name);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(VxDataContainer::liveObjects(), containers);
}

// Each scratch container is a new private one of the pool, counted as held
// by its wrapper; released with purge-on-exit it leaves the pool, without
// it stays pooled.
TEST_P(StaticWrappersTest, ScratchContainerIsPooledHeldByItsWrapperAndPurgedOnExitWhenAsked)
{
    NBwCPool& pool = session->core()->getContainerPool();
    const std::int32_t pooled = pool.getContainerCount();
    IVxDataContainer* kept = make(&IVxSession::getContainer, "Item");
    IVxDataContainer* purged = make(&IVxSession::getContainer, "Item");
    ASSERT_TRUE(kept && purged);
    // ownObject hands back the implementing object with a reference of its own, which is why both
    // pointers are released separately further down.
    VxDataContainer* keptOwn = ownObject<VxDataContainer>(kept);
    VxDataContainer* purgedOwn = ownObject<VxDataContainer>(purged);
    ASSERT_TRUE(keptOwn && purgedOwn);
    EXPECT_NE(keptOwn->container().get(), purgedOwn->container().get());
    EXPECT_EQ(pool.getContainerCount(), pooled + 2);
    // The extra reference keptOwn has on the wrapper doesn't count here: the container sees one
    // holder, the wrapper itself.
    EXPECT_EQ(keptOwn->container()->getExternalRefCount(), 1);
    // Keeps the container reachable after its wrapper is gone. This pointer isn't an external
    // reference, as the final count of 0 is read while it is still held.
    const SPtr<NBwCont> keptContainer = keptOwn->container();
    purgedOwn->container()->purgeOnExit = 1;
    // These go first, so that the releases below are the last ones and really end the wrappers.
    keptOwn->Release();
    purgedOwn->Release();

    purged->Release();
    // With 3 containers pooled at the start, the count goes to 5 with both wrappers, to 4 when the
    // purged one ends, and stays 4 when the kept one ends.
    EXPECT_EQ(pool.getContainerCount(), pooled + 1);
    kept->Release();
    EXPECT_EQ(pool.getContainerCount(), pooled + 1);
    EXPECT_EQ(keptContainer->getExternalRefCount(), 0);
}

}  // namespace
}  // namespace clienttest
