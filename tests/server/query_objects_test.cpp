// What the selection and the order-by objects share: failures without a
// current session core, clones that keep the server loaded while they live,
// live counts, and a clone that cannot be allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/message_ids.h"
#include "objects/session.h"
#include "server/frame.h"
#include "server/order_by_object.h"
#include "server/query_object_client.h"
#include "server/selection_object.h"
#include "../objects/failing_allocation.h"

namespace querytest {
namespace {

// Built from the message id by answerOf, so the steps below compare whole HRESULTs and not bare
// message numbers.
constexpr HRESULT noSession = answerOf(VxMsgNoSession);

// No test here makes a session core current, so each failure below is met without one. The client
// is declared after the server and is therefore destroyed before it.
class QueryObjectsWithoutCoreTest : public testing::TestWithParam<Binding> {
protected:
    sessiontest::FreshServer server;
    QueryClient query{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Bindings, QueryObjectsWithoutCoreTest, testing::Values(Binding::early, Binding::late),
                         [](const auto& info) { return std::string(sessiontest::bindingName(info.param)); });

// A raised failure answers 10091; a reported one keeps its own code. Either
// leaves the object as it was.
TEST_P(QueryObjectsWithoutCoreTest, RaisedFailuresAnswerNoSessionReportedOnesTheirOwnCode)
{
    ASSERT_TRUE(server.registered());
    // The refused steps stand between the successful add and the reads, so the reads prove that
    // nothing changed: one restriction, still name = a at index 0, and the type still VxSelectAll.
    const std::vector<Case> selection = {
        {"selection",
         {does("addRestriction", {Value("name"), Value("="), Value("a")}),
          answers("addRestriction", {Value("name"), Value("like"), Value("x")}, noSession),
          putAnswers("SelectionType", Value(2), noSession), answers("dropRelation", {i2(1)}, noSession),
          answers("getRestriction", {i2(1)}, noSession, 3), gives("getRestrictionCount", {}, i2(1)),
          reads("getRestriction", {i2(0)}, {Value("name"), Value("="), Value("a")}),
          gives("SelectionType", {}, Value(VxSelectAll))}},
    };
    // The bad replacement argument i2(1) is the reported failure: it answers VxMsgBadObject even
    // without a core, while the bad type and the bad index answer noSession.
    const std::vector<Case> orderBy = {
        {"order-by",
         {does("addOrderingAttribute", {Value("name"), boolean(VARIANT_TRUE)}),
          putAnswers("OrderByType", Value(4), noSession), answers("dropOrderingAttribute", {i2(1)}, noSession),
          answers("addOrderingAttribute", {Value("name"), boolean(0), i2(1)}, answerOf(VxMsgBadObject)),
          gives("getAttributeCount", {}, i2(1)),
          reads("getOrderingAttribute", {i2(0)}, {Value("name"), Value(VARIANT_TRUE)}),
          gives("OrderByType", {}, Value(VxOrderByKeyAscending))}},
    };
    runCases(query, "VxSelection", selection, nullptr);
    runCases(query, "VxOrderBy", orderBy, nullptr);
}

TEST_P(QueryObjectsWithoutCoreTest, ClonesLiveUntilReleasedAndTheServerMayUnloadAfterwards)
{
    ASSERT_TRUE(server.registered());
    for (const auto& [progId, cloneMember] : {std::pair{"VxSelection", "cloneSelection"},
                                              std::pair{"VxOrderBy", "cloneOrderBy"}}) {
        Ref<IDispatch> object = createByProgId(progId);
        Answer clone = query.call(object.get(), cloneMember);
        ASSERT_EQ(clone.hr, S_OK) << progId;
        ASSERT_NE(clone.result.object(), nullptr) << progId;
        // The original goes first, so that S_FALSE below can only be owed to the clone.
        object.reset();
        EXPECT_EQ(server.canUnloadNow(), S_FALSE) << progId;
        // The result variant holds the clone's last reference. Clearing it releases the clone and
        // leaves the variant empty, so its destructor has nothing left to release.
        VariantClear(&clone.result.get());
        EXPECT_EQ(server.canUnloadNow(), S_OK) << progId;
    }
}

// ---- The static library's objects ----

struct SelectionKind {
    using Class = VxSelection;
    using Interface = IVxSelection;
    // The two classes name these members differently; each kind maps them to clone, count and
    // model, so that one typed test serves both.
    static HRESULT clone(Class& object, Interface** copy) { return object.cloneSelection(copy); }
    static HRESULT count(Class& object, std::int16_t* n) { return object.getRestrictionCount(n); }
    // Returned as a plain address because the two model types differ and the tests only compare
    // it.
    static const void* model(Class& object) { return object.selection().get(); }
};
struct OrderByKind {
    using Class = VxOrderBy;
    using Interface = IVxOrderBy;
    static HRESULT clone(Class& object, Interface** copy) { return object.cloneOrderBy(copy); }
    static HRESULT count(Class& object, std::int16_t* n) { return object.getAttributeCount(n); }
    static const void* model(Class& object) { return object.orderBy().get(); }
};

template <class Kind>
class QueryObjectTest : public testing::Test {
protected:
    // One test makes a core on its own stack current; without this reset the next test would start
    // with that pointer.
    void TearDown() override { makeCurrent(nullptr, nullptr); }
};

using Kinds = testing::Types<SelectionKind, OrderByKind>;
TYPED_TEST_SUITE(QueryObjectTest, Kinds);

TYPED_TEST(QueryObjectTest, LiveCountRisesWithEachCloneAndFallsWithItsRelease)
{
    using Class = typename TypeParam::Class;
    // Counts are compared with this starting value, so objects alive before the test do not
    // matter.
    const auto live = Class::liveObjects();
    auto* object = new Class;
    typename TypeParam::Interface* first = nullptr;
    typename TypeParam::Interface* second = nullptr;
    ASSERT_EQ(TypeParam::clone(*object, &first), S_OK);
    ASSERT_EQ(TypeParam::clone(*object, &second), S_OK);
    // The original and its two clones make three.
    EXPECT_EQ(Class::liveObjects(), live + 3);
    EXPECT_NE(first, second);
    // ownObject hands out a reference of its own, so both own and first must be released before
    // the first clone goes and the count falls to live + 2.
    Class* own = ownObject<Class>(first);
    ASSERT_NE(own, nullptr);
    // A clone has its own model; a shared one would let a change to the copy reach the original.
    EXPECT_NE(TypeParam::model(*own), TypeParam::model(*object));
    own->Release();
    first->Release();
    EXPECT_EQ(Class::liveObjects(), live + 2);
    second->Release();
    object->Release();
    EXPECT_EQ(Class::liveObjects(), live);
}

// A copy that cannot be allocated is a failure, not a null success.
TYPED_TEST(QueryObjectTest, CloneWithoutMemoryAnswersTheAllocationError)
{
    using Class = typename TypeParam::Class;
    NBaSession core;
    // With a core current the failure is also recorded in its status queue, which the last check
    // reads.
    makeCurrent(nullptr, &core);
    auto* object = new Class;
    std::int16_t counted = 0;
    ASSERT_EQ(TypeParam::count(*object, &counted), S_OK);
    // Taken after the original was made, so the count must come back to exactly this value if the
    // failed clone leaves no object behind.
    const auto live = Class::liveObjects();
    typename TypeParam::Interface* copy = nullptr;
    HRESULT hr = S_OK;
    {
        // Confined to this block, so that the checks after it can allocate again; hr and copy are
        // declared outside to outlive it.
        objtest::FailingAllocation failing;
        hr = TypeParam::clone(*object, &copy);
        // Shows that the clone really ran into the failing allocation; otherwise the checks below
        // could not be blamed on it.
        EXPECT_TRUE(failing.happened());
    }
    EXPECT_EQ(hr, answerOf(VxMsgOleAllocationError));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Class::liveObjects(), live);
    EXPECT_EQ(core.statusQueue().getLastId(), VxMsgOleAllocationError);
    object->Release();
}

}  // namespace
}  // namespace querytest
