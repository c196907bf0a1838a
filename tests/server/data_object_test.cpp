// Data objects on SQLite and PostgreSQL, early-bound and late-bound: their
// identities, the wrappers sharing one business object, the scratch list
// and the pool across releases, the session outliving its client, a release
// while another session is current, getObject's failures and the members
// still to come.
#include <gtest/gtest.h>

#include <string>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "foundation/status.h"
#include "objects/session.h"
#include "server/data_object_support.h"
#include "server/object_list.h"

namespace dataobjecttest {
namespace {

// Checks when data objects begin, stay and end, mostly by the size of the session's scratch list
// and by the reference counts of wrappers and of the business object beneath them. A wrapper comes
// either from getObject or from the list's Item member. A test that must look at the business
// object after its last wrapper is gone first takes its own SPtr to it. Errors are compared as
// HRESULTs made from message ids, or as the newest status in the queue of a session core, which
// shows which session a failure was reported to.
constexpr HRESULT noSession = answerOf(10091);
// answerOf sets the top bit, so 10064 (0x2750) becomes the failure code 0x80002750.
constexpr HRESULT badClassName = answerOf(10064);

// A cached object of a reference slot that notes its end.
class CachedProbe final : public NBaRefCount {
public:
    explicit CachedProbe(bool& gone) : gone_(gone) {}
    // The flag belongs to the test, which can so see the end of an object it no longer holds.
    ~CachedProbe() override { gone_ = true; }

private:
    bool& gone_;
};

// The id of the newest status of a session core's queue; 0 when empty.
std::uint32_t newestMessage(NBaSession& core)
{
    const NBaStatusPtrList& statuses = core.statusQueue().getStatuses();
    if (statuses.isEmpty()) return 0;
    // The mask takes off the top bit that answerOf sets: 0x8000273A is compared as 10042.
    return statuses.getHead()->getCode() & 0x7FFFFFFFu;
}

class DataObjectLifetime : public DataObjectTest {
protected:
    void SetUp() override
    {
        // Must come before the base set-up, so that the trace is already on when the session
        // connects. The last test searches the trace for its lines about started sessions.
        server.setTrace(2);
        DataObjectTest::SetUp();
    }
    qyx::server::VxObjectList& scratchList() { return serverSession().scratchList(); }
    int listed() { return scratchList().entries().getSize(); }
    // The scratch list's first entry wrapped again by the list.
    std::unique_ptr<DataObject> itemOfScratchList()
    {
        // Through its dispatch interface, so that the server copy's code runs.
        Value item;
        const VARIANT index = number(0);
        if (FAILED(qyx::automation::callByName(static_cast<IDispatch*>(&scratchList()), "Item", DISPATCH_METHOD,
                                               {&index, 1}, &item.v, nullptr)) ||
            item.v.vt != VT_DISPATCH || item.v.pdispVal == nullptr)
            return nullptr;
        void* asked = nullptr;
        // QueryInterface adds a reference of its own, which the new DataObject takes over and
        // releases. The reference in item is a separate one.
        const HRESULT hr = item.v.pdispVal->QueryInterface(qyx::server::IID_IVxDataObject, &asked);
        return SUCCEEDED(hr) ? std::make_unique<DataObject>(static_cast<IVxDataObject*>(asked), binding()) : nullptr;
    }
    std::int32_t extRefCount(DataObject& object)
    {
        Value count;
        EXPECT_EQ(object.call("extRefCount", {}, &count.v), S_OK);
        // No count is ever -1, so an answer of another type fails the caller's comparison instead
        // of passing as a number.
        return count.v.vt == VT_I4 ? count.v.lVal : -1;
    }
};

// Two bindings times two databases: each TEST_P of this suite runs four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectLifetime,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         testName);

TEST_P(DataObjectLifetime, WrappersOfOneObjectCountEachOtherAndEitherMayGoFirst)
{
    // Both orders are run because the list entry must not depend on the wrapper that came first.
    // The count goes from 2 to 1 at the first release while the list keeps its one entry; the
    // second release takes the entry out.
    for (const bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst ? "the first wrapper goes first" : "the second wrapper goes first");
        auto first = getObject("Product");
        ASSERT_TRUE(first);
        ASSERT_EQ(listed(), 1);
        auto second = itemOfScratchList();
        ASSERT_TRUE(second);
        // Identity shows in the shared business object: Item wraps it anew, so the wrappers
        // themselves are not compared.
        EXPECT_EQ(&second->business(), &first->business());
        EXPECT_EQ(extRefCount(*first), 2);
        EXPECT_EQ(extRefCount(*second), 2);

        std::unique_ptr<DataObject>& gone = firstGoesFirst ? first : second;
        std::unique_ptr<DataObject>& kept = firstGoesFirst ? second : first;
        gone.reset();
        EXPECT_EQ(extRefCount(*kept), 1);
        // Still listed, and the values it had are still there.
        EXPECT_EQ(listed(), 1);
        EXPECT_EQ(kept->setAttribute("descr", text("kept")), S_OK);
        Value descr;
        ASSERT_EQ(kept->getAttribute("descr", &descr.v), S_OK);
        EXPECT_EQ(utf8FromBstr(descr.v.bstrVal), "kept");
        kept.reset();
        EXPECT_EQ(listed(), 0);
    }
}

TEST_P(DataObjectLifetime, TheLastWrapperOfANewObjectTakesItOutOfTheListWithWhatItCached)
{
    auto customer = getObject("Customer");
    ASSERT_TRUE(customer);
    ASSERT_EQ(customer->setAttribute("custno", text("C1")), S_OK);
    // The test's own reference keeps the business object alive past its last wrapper; without it
    // the checks after the reset would read freed memory.
    const SPtr<NBwClass> held(&customer->business());
    bool cachedGone = false;
    const std::int32_t agent = held->getClassDesc()->getRefIndex("agent");
    // A negative index would be no slot to put the probe in, so the test stops here.
    ASSERT_GE(agent, 0);
    // The slot's SPtr is the probe's sole owner, so emptying the slot destroys the probe and sets
    // the flag. As held keeps the business object alive, the flag can become true only if the
    // release itself clears the cache.
    held->getClassData()->getRef(agent)->cached = SPtr<NBaRefCount>(new CachedProbe(cachedGone));

    ASSERT_EQ(listed(), 1);
    customer.reset();
    EXPECT_EQ(listed(), 0);
    // Only the test holds the object now, and its cache was emptied.
    EXPECT_EQ(held->refCount(), 1);
    EXPECT_TRUE(cachedGone);
}

TEST_P(DataObjectLifetime, AnInsertedObjectStaysPooledAfterItsWrapperAndTheConfirmStoresIt)
{
    auto product = getObject("Product");
    ASSERT_TRUE(product);
    ASSERT_EQ(product->setAttribute("prodno", number(41)), S_OK);
    ASSERT_EQ(product->setAttribute("descr", text("pooled")), S_OK);
    const SPtr<NBwClass> held(&product->business());
    ASSERT_EQ(product->call("insert", {}, nullptr), S_OK);
    // A successful insert takes the object off the scratch list. Its master is 7, the number the
    // fixture's session was started with, and so the confirm of 7 below includes it.
    EXPECT_EQ(listed(), 0);
    EXPECT_EQ(held->getMaster(), 7);
    product.reset();
    // One reference is the test's own; what is above that belongs to the pool, which must keep the
    // object until the confirm.
    EXPECT_GT(held->refCount(), 1);
    EXPECT_NE(held->isInserted(), 0);

    VARIANT_BOOL changed = VARIANT_FALSE;
    ASSERT_EQ(sessionObject()->confirm(7, &changed), S_OK);
    EXPECT_EQ(query("SELECT descr FROM product WHERE prodno = 41"), "pooled");
}

TEST_P(DataObjectLifetime, AFailedInsertLeavesTheObjectListed)
{
    // No key value: the key attribute is no surrogate.
    auto product = getObject("Product");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->call("insert", {}, nullptr), answerOf(10069));
    EXPECT_EQ(listed(), 1);
    EXPECT_EQ(product->business().isInserted(), 0);
}

TEST_P(DataObjectLifetime, ADataObjectKeepsItsSessionAndTheLibraryAfterTheClientLetsGo)
{
    auto product = getObject("Product");
    ASSERT_TRUE(product);
    // Gives up the client's reference to the session. The calls below work only because the data
    // object holds the session itself.
    session->release();
    EXPECT_EQ(product->setAttribute("descr", text("alone")), S_OK);
    Value descr;
    ASSERT_EQ(product->getAttribute("descr", &descr.v), S_OK);
    EXPECT_EQ(utf8FromBstr(descr.v.bstrVal), "alone");
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    product.reset();
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

TEST_P(DataObjectLifetime, AReleaseUnderAnotherSessionReportsToItsOwnAndKeepsTheOtherCurrent)
{
    // An inserted view object reads its reference paths again at its
    // release; under another master than its own that refill fails.
    auto line = getObject("LineView");
    ASSERT_TRUE(line);
    ASSERT_EQ(line->setAttribute("orderno", number(1)), S_OK);
    ASSERT_EQ(line->setAttribute("lineno", number(1)), S_OK);
    ASSERT_EQ(line->call("insert", {}, nullptr), S_OK);
    // The line was inserted under master 7. Moving the session to 8 is what makes the refill at
    // the release fail and leave a status to look for.
    ASSERT_EQ(sessionObject()->startBwSession(8, 1), S_OK);
    NBaSession& own = *serverSession().core();

    // Another session of the same server becomes current.
    HRESULT hr = S_OK;
    Session other(server.create(&hr), binding());
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(other.put("DatabaseConnectionString", database->getConnectString()), S_OK);
    ASSERT_EQ(other.put("CompanyId", "000"), S_OK);
    ASSERT_EQ(other.connect(), S_OK);
    NBaSession& otherCore = *static_cast<qyx::server::VxSession*>(other.object())->core();
    // Remembered so that a status put into the wrong queue by the release shows as a change.
    const std::uint32_t otherBefore = newestMessage(otherCore);

    // The release has to switch to the line's own session, report 10042 there, and then make the
    // other session current again.
    line.reset();
    EXPECT_EQ(newestMessage(own), 10042u);
    EXPECT_EQ(newestMessage(otherCore), otherBefore);

    // A member that does not switch reports to the current session: still
    // the other one.
    void* made = nullptr;
    ASSERT_EQ(CoCreateInstance("VxBcd", nullptr, qyx::server::IID_IVxBcd, &made), S_OK);
    auto* bcd = static_cast<qyx::server::IVxBcd*>(made);
    qyx::server::IVxBcd* quotient = nullptr;
    // Dividing by zero is a failure that involves no data object. If the release had left its own
    // session current, 10115 would land in that queue instead of the other one.
    EXPECT_EQ(bcd->div(number(0), &quotient), answerOf(10115));
    if (quotient != nullptr) quotient->Release();
    bcd->Release();
    EXPECT_EQ(newestMessage(otherCore), 10115u);
    EXPECT_EQ(newestMessage(own), 10042u);
}

TEST_P(DataObjectLifetime, DispatchAndTheOwnInterfaceAreOneObjectAndOthersAreRefused)
{
    auto product = getObject("Product");
    ASSERT_TRUE(product);
    IVxDataObject* object = product->object();
    void* asDispatch = nullptr;
    void* asOwn = nullptr;
    void* asUnknown = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, &asDispatch), S_OK);
    ASSERT_EQ(object->QueryInterface(qyx::server::IID_IVxDataObject, &asOwn), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    // COM demands one fixed IUnknown pointer for each object; here the dispatch and own interfaces
    // share that pointer too.
    EXPECT_EQ(asDispatch, asOwn);
    EXPECT_EQ(asUnknown, asOwn);
    // Each successful QueryInterface added a reference, which must be given back or the object
    // would outlive its wrapper.
    for (void* asked : {asDispatch, asOwn, asUnknown}) static_cast<IUnknown*>(asked)->Release();
    for (const GUID* refused : {&qyx::server::IID_IVxSession, &qyx::server::IID_IVxBcd, &IID_IClassFactory}) {
        // Starting from a pointer that is not null proves that a refusal writes null, as COM
        // requires.
        int placeholder = 0;
        void* none = &placeholder;
        EXPECT_EQ(object->QueryInterface(*refused, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
    }
    Value type;
    ASSERT_EQ(product->call("ObjectType", {}, &type.v), S_OK);
    EXPECT_EQ(utf8FromBstr(type.v.bstrVal), "VxDataObject");
}

TEST_P(DataObjectLifetime, GetObjectFailsWithoutCountingAnything)
{
    // A session before its connect has no core to make objects with.
    {
        HRESULT created = S_OK;
        // The inner scope ends this session before the library is asked at the end whether it can
        // unload.
        Session fresh(server.create(&created), binding());
        ASSERT_EQ(created, S_OK);
        IVxDataObject* none = nullptr;
        BSTR name = bstrFromUtf8("Product");
        EXPECT_EQ(fresh.object()->getObject(name, &none), noSession);
        SysFreeString(name);
        EXPECT_EQ(none, nullptr);
    }
    HRESULT hr = S_OK;
    EXPECT_FALSE(getObject("NoSuchClass", &hr));
    EXPECT_EQ(hr, badClassName);
    EXPECT_EQ(listed(), 0);
    // No data object is left alive to hold the library.
    session->release();
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

TEST_P(DataObjectLifetime, StartingABusinessLayerSessionNeedsACoreAndNumbersNotBelowZero)
{
    struct Case {
        std::int32_t master;
        std::int32_t session;
        HRESULT answer;
        std::int32_t masterAfter;
    };
    // The order matters, as all cases run on one session: the two refused pairs leave the
    // fixture's 7 in place, then 9 and 0 are taken. Zero is the lowest number accepted.
    const Case cases[] = {
        {-1, 1, answerOf(10093), 7},
        {1, -1, answerOf(10093), 7},
        {9, 2, S_OK, 9},
        {0, 0, S_OK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.master) + ", " + std::to_string(c.session));
        EXPECT_EQ(sessionObject()->startBwSession(c.master, c.session), c.answer);
        EXPECT_EQ(serverSession().core()->getMasterId(), c.masterAfter);
    }
    // The overruled id is the session number in effect before the call: 9, 2 replaces the
    // fixture's 1, and 0, 0 then replaces 2. A refused 1, -1 that had taken hold would show here
    // as -1.
    EXPECT_NE(server.trace().find("Started session, overrules id: 1 bwMaster: 9"), std::string::npos);
    EXPECT_NE(server.trace().find("Started session, overrules id: 2 bwMaster: 0"), std::string::npos);

    HRESULT created = S_OK;
    Session fresh(server.create(&created), binding());
    ASSERT_EQ(created, S_OK);
    // Both numbers are acceptable, so the failure comes from the missing core alone.
    EXPECT_EQ(fresh.object()->startBwSession(1, 1), noSession);
}

}  // namespace
}  // namespace dataobjecttest
