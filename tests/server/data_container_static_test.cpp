// The container object inside the server's own library: allocation
// failures of the wrappers it hands out, the enumerator's live counts and
// current session, and the session counters its fixed window moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/message_ids.h"
#include "objects/container.h"
#include "objects/failing_allocation.h"
#include "objects/framework_script.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/connected_client.h"
#include "server/data_container.h"
#include "server/data_descriptor.h"
#include "server/data_object.h"
#include "server/object_list.h"
#include "server/order_by_object.h"
#include "server/selection_object.h"

namespace clienttest {
namespace {

// Calls the container class directly in the test's own process, so that a test can make
// allocations fail, count live objects and read the inner container and session core. SetUp leaves
// target filled and expanded, with all five customers in its window, and several tests calculate
// with that five. own() leads from the interface to the implementation, and its container() to the
// shared inner object with its external reference count. References are raw COM pointers here, so
// tests release what they obtain, and the live counts show whether anything was left over.
class StaticContainerTest : public StaticSessionTest {
protected:
    StaticContainerTest() : StaticSessionTest("order_entry") {}

    void SetUp() override
    {
        StaticSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec(
            "INSERT INTO customer (custno, name) VALUES ('C1', 'Smith'), ('C2', 'Stone'), ('C3', 'Miller'), "
            "('C4', 'Sands'), ('C5', 'Young')");
        // The variant owns the BSTR made here; VariantClear frees it after the session has been
        // given the languages.
        VARIANT language;
        VariantInit(&language);
        language.vt = VT_BSTR;
        language.bstrVal = bstrFromUtf8(frameworkSeedLanguage);
        ASSERT_EQ(session->put_languageArray(language), S_OK);
        VariantClear(&language);
        ASSERT_EQ(session->startBwSession(7, 1), S_OK);
        // The session reads again what the rows added since its connect
        // hold (a reader on SQLite keeps its snapshot).
        ASSERT_EQ(session->refresh(), S_OK);
        target = filledContainer(*session);
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override
    {
        // The container is released before the base class tears down the session it came from.
        if (target != nullptr) target->Release();
        target = nullptr;
        StaticSessionTest::TearDown();
    }

    // The customers by key, every row read into the window.
    static IVxDataContainer* filledContainer(VxSession& owner)
    {
        // Returns a reference the caller must release, or null when getContainer fails. EXPECT is
        // used because ASSERT cannot return from a function with a result. The selection and
        // order-by start with one reference each, given up right after fill. expand then reads all
        // rows, which is what brings the window count to 5.
        BSTR name = bstrFromUtf8("Customer");
        IVxDataContainer* made = nullptr;
        EXPECT_EQ(owner.getContainer(name, &made), S_OK);
        SysFreeString(name);
        if (made == nullptr) return nullptr;
        auto* selection = new VxSelection;
        auto* orderBy = new VxOrderBy;
        EXPECT_EQ(made->fill(selection, orderBy), S_OK);
        selection->Release();
        orderBy->Release();
        EXPECT_EQ(made->expand(), S_OK);
        return made;
    }
    // The cast is valid because the container was made in this process by the same library. It
    // gives access to container(), through which the tests reach counters and settings directly.
    VxDataContainer& own() const { return *static_cast<VxDataContainer*>(target); }
    IEnumVARIANT* enumerator() const
    {
        // _NewEnum hands out an IUnknown, so the enumerator interface has to be queried. The first
        // reference is released afterwards, which leaves the caller with exactly one to release.
        IUnknown* made = nullptr;
        EXPECT_EQ(target->_NewEnum(&made), S_OK);
        void* walk = nullptr;
        EXPECT_EQ(made->QueryInterface(IID_IEnumVARIANT, &walk), S_OK);
        made->Release();
        return static_cast<IEnumVARIANT*>(walk);
    }

    IVxDataContainer* target = nullptr;
};

// Only the database varies here: the calls go straight to the classes, so there is no binding to
// choose.
INSTANTIATE_TEST_SUITE_P(Databases, StaticContainerTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

// A wrapper that cannot be allocated is the frame's allocation failure
// (10099) and leaves nothing alive; the enumerators answer E_OUTOFMEMORY.
TEST_P(StaticContainerTest, WrappersThatCannotBeAllocatedAreAFailure)
{
    // Each case wraps one member behind the same signature, so a single loop can check the result,
    // the out pointer and the live counts.
    struct Case {
        const char* member;
        HRESULT expected;
        std::function<HRESULT(IVxDataContainer&, IUnknown*&)> call;
    };
    const HRESULT allocation = answerOf(VxMsgOleAllocationError);
    VARIANT missing;
    VariantInit(&missing);
    setMissingArgument(&missing);
    VARIANT position;
    VariantInit(&position);
    position.vt = VT_I4;
    position.lVal = 1;
    // Widens each interface pointer to IUnknown, which lets the loop test and release any result
    // without knowing its type.
    const auto object = [](auto* made, IUnknown*& out) { out = made; };
    const std::vector<Case> cases = {
        {"getDescriptor", allocation,
         [&](IVxDataContainer& c, IUnknown*& out) {
             IVxDataDescriptor* made = nullptr;
             const HRESULT hr = c.getDescriptor(&made);
             object(made, out);
             return hr;
         }},
        {"getSelection", allocation,
         [&](IVxDataContainer& c, IUnknown*& out) {
             IVxSelection* made = nullptr;
             const HRESULT hr = c.getSelection(&made);
             object(made, out);
             return hr;
         }},
        {"getOrderBy", allocation,
         [&](IVxDataContainer& c, IUnknown*& out) {
             IVxOrderBy* made = nullptr;
             const HRESULT hr = c.getOrderBy(&made);
             object(made, out);
             return hr;
         }},
        {"firstObject", allocation,
         [&](IVxDataContainer& c, IUnknown*& out) {
             IVxDataObject* made = nullptr;
             const HRESULT hr = c.firstObject(&made);
             object(made, out);
             return hr;
         }},
        {"getAt", allocation,
         [&](IVxDataContainer& c, IUnknown*& out) {
             IVxDataObject* made = nullptr;
             const HRESULT hr = c.getAt(1, nullptr, missing, &made);
             object(made, out);
             return hr;
         }},
        {"Item", allocation,
         [&](IVxDataContainer& c, IUnknown*& out) {
             IVxDataObject* made = nullptr;
             const HRESULT hr = c.Item(position, &made);
             object(made, out);
             return hr;
         }},
        {"_NewEnum", E_OUTOFMEMORY, [&](IVxDataContainer& c, IUnknown*& out) { return c._NewEnum(&out); }},
    };
    // Counts of the five wrapper classes together, so a half-built object is noticed even if it is
    // of another class than the one asked for.
    const auto live = [] {
        return std::vector<std::uint32_t>{VxDataObject::liveObjects(), VxDataDescriptor::liveObjects(),
                                          VxSelection::liveObjects(), VxOrderBy::liveObjects(),
                                          VxDataContainer::liveObjects()};
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> before = live();
        IUnknown* made = nullptr;
        HRESULT hr = S_OK;
        {
            // The failure lasts only for this inner block. The checks after it build vectors and
            // messages and need memory themselves.
            objtest::FailingAllocation failing;
            hr = c.call(*target, made);
            // Without this check a member that allocated nothing could go through the loop without
            // its failure path having run.
            EXPECT_TRUE(failing.happened()) << c.member;
        }
        EXPECT_EQ(hr, c.expected) << c.member;
        EXPECT_EQ(made, nullptr) << c.member;
        EXPECT_EQ(live(), before) << c.member;
        // Only the members answering the allocation message are checked for a status on the
        // session; _NewEnum reports through its HRESULT alone.
        if (c.expected == allocation) {
            EXPECT_EQ(session->core()->statusQueue().getLastId(), VxMsgOleAllocationError) << c.member;
        }
        if (made != nullptr) made->Release();
    }

    IEnumVARIANT* walk = enumerator();
    IEnumVARIANT* copy = nullptr;
    // Counted with the enumerator already made, because a clone brings a container object of its
    // own and a failed one must not leave it behind.
    const std::uint32_t containers = VxDataContainer::liveObjects();
    {
        objtest::FailingAllocation failing;
        EXPECT_EQ(walk->Clone(&copy), E_OUTOFMEMORY);
    }
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(VxDataContainer::liveObjects(), containers);
    walk->Release();
}

// Whichever allocation of Next fails, the elements filled before stay
// filled and counted, the rest stay empty, and Next answers E_OUTOFMEMORY.
TEST_P(StaticContainerTest, NextThatRunsOutOfMemoryKeepsWhatItFilled)
{
    IEnumVARIANT* walk = enumerator();
    const std::uint32_t objects = VxDataObject::liveObjects();
    bool partial = false;
    HRESULT hr = E_OUTOFMEMORY;
    // passed grows by one per round, which moves the failing allocation further into Next. The
    // loop ends at the first round that succeeds, and the limit of 100 stops it if none does.
    for (int passed = 0; passed < 100 && hr != S_OK; ++passed) {
        // Each round starts again at the first object, wherever the failed round before it
        // stopped.
        ASSERT_EQ(walk->Reset(), S_OK);
        VARIANT values[3];
        // A value Next cannot rightly report for three elements, so a count that was never written
        // fails the ASSERT_LE below.
        ULONG fetched = 99;
        {
            objtest::FailingAllocation failing(passed);
            hr = walk->Next(3, values, &fetched);
            if (hr != S_OK) {
                EXPECT_TRUE(failing.happened()) << passed;
            }
        }
        if (hr != S_OK) {
            EXPECT_EQ(hr, E_OUTOFMEMORY) << passed;
        }
        ASSERT_LE(fetched, 3u);
        for (ULONG k = 0; k < 3; ++k) {
            // The count divides the array: places below it hold a live object, places from it on
            // must be VT_EMPTY. With fetched 1, place 0 holds an object and places 1 and 2 are
            // empty.
            if (k < fetched) {
                EXPECT_EQ(values[k].vt, VT_DISPATCH) << passed;
                EXPECT_NE(values[k].pdispVal, nullptr) << passed;
            } else {
                EXPECT_EQ(values[k].vt, VT_EMPTY) << passed;
            }
            // Clearing releases the delivered objects each round; the live count at the end has to
            // match the one taken before the loop.
            VariantClear(&values[k]);
        }
        if (hr == E_OUTOFMEMORY && fetched > 0) partial = true;
    }
    EXPECT_EQ(hr, S_OK);
    // At least one round must have failed after an element was filled, otherwise the partial case
    // was never reached.
    EXPECT_TRUE(partial);
    EXPECT_EQ(VxDataObject::liveObjects(), objects);
    walk->Release();
}

// A clone is a container object of its own; Next reads with the
// container's session current and puts the current one back.
TEST_P(StaticContainerTest, AnEnumeratorsCloneIsAContainerObjectOfItsOwn)
{
    IEnumVARIANT* walk = enumerator();
    const std::uint32_t containers = VxDataContainer::liveObjects();
    IEnumVARIANT* copy = nullptr;
    ASSERT_EQ(walk->Clone(&copy), S_OK);
    EXPECT_EQ(VxDataContainer::liveObjects(), containers + 1);
    // One external reference for target's wrapper and one for the clone's. The first enumerator
    // adds none, so the count falls back to 1 when the clone goes.
    EXPECT_EQ(own().container()->getExternalRefCount(), 2);

    VxSession* other = newSession();
    // A different session and no core are made current, so both checks after Next show that the
    // earlier state was put back, including a null core.
    makeCurrent(other, nullptr);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(copy->Next(1, &value, nullptr), S_OK);
    EXPECT_EQ(currentVxSession(), other);
    EXPECT_EQ(currentCore(), nullptr);
    VariantClear(&value);
    copy->Release();
    EXPECT_EQ(VxDataContainer::liveObjects(), containers);
    EXPECT_EQ(own().container()->getExternalRefCount(), 1);
    walk->Release();
}

// The window's objects leave the session's total for the fixed counter
// when it becomes fixed (only by -1) and come back when it stops, once per
// change.
TEST_P(StaticContainerTest, AFixedWindowMovesItsObjectsBetweenTheSessionsCountersOnce)
{
    NBaSession& core = *session->core();
    const std::int32_t window = own().container()->getWindowCount();
    ASSERT_EQ(window, 5);
    const std::int32_t used = core.usedScrollWindowSize;
    const std::uint32_t fixed = core.getStatistic(VxTotalFixedScrollObjects);
    struct Step {
        VARIANT_BOOL value;
        std::int32_t used;
        std::uint32_t fixed;
    };
    // With five objects in the window, the first TRUE takes 5 from the used total and adds 5 to
    // the fixed counter, and the second TRUE changes nothing. The 1 is not VARIANT_TRUE (-1), so
    // it ends the fixed state and moves the five back. FALSE then finds nothing left to move.
    for (const Step& step : {Step{VARIANT_TRUE, used - window, fixed + 5}, Step{VARIANT_TRUE, used - window, fixed + 5},
                             Step{1, used, fixed}, Step{VARIANT_FALSE, used, fixed}}) {
        ASSERT_EQ(target->put_fixedScrollWindow(step.value), S_OK);
        EXPECT_EQ(core.usedScrollWindowSize, step.used) << step.value;
        EXPECT_EQ(core.getStatistic(VxTotalFixedScrollObjects), step.fixed) << step.value;
    }
}

// fill carries purgeOnExit, reflectInserts and insertCheck over to the
// container of its new query; select leaves the new container its own.
TEST_P(StaticContainerTest, FillCarriesTheSettingsOverAndSelectDoesNot)
{
    NBwCont& before = *own().container();
    // All three settings are given 1 because a container starts with 0, as the checks after select
    // show; a value carried over can thus be told from a default.
    before.purgeOnExit = 1;
    before.insertCheck = 1;
    before.setReflectInserts(1);
    auto* selection = new VxSelection;
    auto* orderBy = new VxOrderBy;
    BSTR name = bstrFromUtf8("name");
    BSTR oper = bstrFromUtf8("LIKE");
    VARIANT pattern;
    VariantInit(&pattern);
    pattern.vt = VT_BSTR;
    pattern.bstrVal = bstrFromUtf8("S%");
    ASSERT_EQ(selection->addRestriction(name, oper, pattern), S_OK);
    ASSERT_EQ(target->fill(selection, orderBy), S_OK);
    // Holding the container here keeps it alive after select replaces it, so its external count
    // can still be read as 0 below.
    const SPtr<NBwCont> filled = own().container();
    EXPECT_NE(filled.get(), &before);
    EXPECT_EQ(filled->purgeOnExit, 1);
    EXPECT_EQ(filled->insertCheck, 1);
    EXPECT_EQ(filled->getReflectInserts(), 1);

    BSTR query = bstrFromUtf8("WHERE name LIKE 'Y%'");
    VARIANT missing;
    VariantInit(&missing);
    setMissingArgument(&missing);
    ASSERT_EQ(target->select(query, missing, missing), S_OK);
    const SPtr<NBwCont> selected = own().container();
    // The query text leads to another container, and the wrapper's one external reference moves
    // with it: the old one drops to 0, the new one has 1.
    EXPECT_NE(selected.get(), filled.get());
    EXPECT_EQ(selected->purgeOnExit, 0);
    EXPECT_EQ(selected->insertCheck, 0);
    EXPECT_EQ(selected->getReflectInserts(), 0);
    EXPECT_EQ(filled->getExternalRefCount(), 0);
    EXPECT_EQ(selected->getExternalRefCount(), 1);
    SysFreeString(query);
    VariantClear(&pattern);
    SysFreeString(oper);
    SysFreeString(name);
    selection->Release();
    orderBy->Release();
}

// When the container pool raises (here for a selection whose key cannot be
// written: a text compared with a number), the object keeps its container
// with its external count.
TEST_P(StaticContainerTest, AContainerThePoolCannotGiveLeavesTheCurrentOne)
{
    BSTR productClass = bstrFromUtf8("Product");
    BSTR prodno = bstrFromUtf8("prodno");
    BSTR equal = bstrFromUtf8("=");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = bstrFromUtf8("x");
    auto* wrong = new VxSelection;
    // Adding the restriction succeeds although prodno is a number and the value is text; the
    // mismatch is reported only when fill needs the container.
    ASSERT_EQ(wrong->addRestriction(prodno, equal, text), S_OK);
    auto* orderBy = new VxOrderBy;
    IVxDataContainer* products = nullptr;
    ASSERT_EQ(session->getContainer(productClass, &products), S_OK);
    auto& productsOwn = *static_cast<VxDataContainer*>(products);
    // This reference gives the address to compare after the failed fill, and keeps the container
    // readable after its only wrapper is released.
    const SPtr<NBwCont> kept = productsOwn.container();
    EXPECT_EQ(products->fill(wrong, orderBy), answerOf(VxMsgQueryNotUnderstood));
    EXPECT_EQ(productsOwn.container().get(), kept.get());
    EXPECT_EQ(kept->getExternalRefCount(), 1);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    std::int32_t count = -1;
    EXPECT_EQ(products->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    products->Release();
    EXPECT_EQ(kept->getExternalRefCount(), 0);
    orderBy->Release();
    wrong->Release();
    VariantClear(&text);
    SysFreeString(equal);
    SysFreeString(prodno);
    SysFreeString(productClass);
}


// Scroll size 0 empties the window; its objects leave the session's total
// unless the window is fixed.
TEST_P(StaticContainerTest, ScrollSizeZeroEmptiesTheWindowAndGivesBackItsCount)
{
    NBaSession& core = *session->core();
    const SPtr<NBwCont> container = own().container();
    // The first round empties the window, so the second has to refill it before fixing it. A size
    // of 7 leaves room for all five customers, and expand reads them in.
    for (const bool fixed : {false, true}) {
        if (fixed) {
            ASSERT_EQ(target->put_scrollSize(7), S_OK);
            ASSERT_EQ(target->expand(), S_OK);
            ASSERT_EQ(target->put_fixedScrollWindow(VARIANT_TRUE), S_OK);
        }
        ASSERT_EQ(container->getWindowCount(), 5) << fixed;
        // Taken after the window was fixed, so in the second round the five objects have already
        // left this total. Emptying the window then changes nothing, while in the first round the
        // total falls by 5.
        const std::int32_t used = core.usedScrollWindowSize;
        ASSERT_EQ(target->put_scrollSize(0), S_OK);
        EXPECT_EQ(container->getWindowCount(), 0) << fixed;
        EXPECT_EQ(container->getWindowStart(), 0) << fixed;
        EXPECT_EQ(container->getWindowEnd(), 0) << fixed;
        EXPECT_EQ(container->getScrollSize(), 0) << fixed;
        EXPECT_EQ(core.usedScrollWindowSize, fixed ? used : used - 5) << fixed;
    }
}

// The list of the object pool holds every pooled object.
TEST_P(StaticContainerTest, ThePoolListHoldsEveryPooledObject)
{
    IDispatch* list = nullptr;
    ASSERT_EQ(session->getObjectPoolList(&list), S_OK);
    std::int32_t count = -1;
    ASSERT_EQ(static_cast<VxObjectList*>(list)->get_Count(&count), S_OK);
    EXPECT_EQ(count, session->core()->getObjectPool().getObjectCount());
    // The lower bound keeps the comparison above from passing with two empty counts: the five
    // customers read in SetUp are pooled.
    EXPECT_GE(count, 5);
    list->Release();
}

}  // namespace
}  // namespace clienttest
