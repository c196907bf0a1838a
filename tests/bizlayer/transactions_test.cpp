// Transaction masters and members, the application object's list of open
// masters, sub-transaction groups, the error count of a transaction and the
// reports of a business object, on the orders example's tables.
#include "transaction_support.h"

#include "bizlayer/app_log.h"
#include "bizlayer/collection.h"
#include "bizlayer/trace_module.h"
#include "platform/event_log.h"

namespace {

using namespace qyx::test;

// ---- The key index of the layer's collections ----

TEST(TransactionListIndex, KeysFindTheirItemsAcrossRemovalsWithoutRegardToCase)
{
    const ObjectRef<Collection> list = newCollection();
    for (const auto& [key, value] : std::vector<std::pair<const char*, std::int32_t>>{
             {"Order(1)", 1}, {"Customer(2)", 2}, {"Order(3)", 3}, {"Article(4)", 4}})
        ASSERT_EQ(list->Add(VariantValue::number(value).get(), VariantValue::text(key).get()), S_OK);
    // The steps leave 1, 3, 4 after this removal, 1, 3, 4, 5 after the key is used again in
    // capitals, and 3, 4, 5 once position 1 is removed. Keys must still find their items although
    // every position has shifted.
    ASSERT_EQ(list->Remove(VariantValue::text("customer(2)").get()), S_OK);
    ASSERT_EQ(list->Add(VariantValue::number(5).get(), VariantValue::text("CUSTOMER(2)").get()), S_OK);
    ASSERT_EQ(list->Remove(VariantValue::number(1).get()), S_OK);

    // An index, a key or a position, with the answer of Item. The item counts only where the
    // answer is S_OK; the failing rows carry 0 as a filler.
    struct Case {
        VariantValue index;
        HRESULT answer;
        std::int32_t item;
    };
    // With 3, 4, 5 in the list, position 1 holds 3 and position 3 holds 5. The removed key and the
    // position past the end fail with different errors: an unknown key is an invalid call, while
    // position 4 of 3 is a subscript out of range.
    const Case cases[] = {
        {VariantValue::text("ORDER(3)"), S_OK, 3},
        {VariantValue::text("article(4)"), S_OK, 4},
        {VariantValue::text("Customer(2)"), S_OK, 5},
        {VariantValue::number(1), S_OK, 3},
        {VariantValue::number(3), S_OK, 5},
        {VariantValue::text("Order(1)"), hresultOfError(errInvalidCall), 0},
        {VariantValue::number(4), hresultOfError(errSubscript), 0},
    };
    for (const Case& c : cases) {
        VariantValue item;
        EXPECT_EQ(list->Item(c.index.get(), item.out()), c.answer) << describeVariant(c.index.get());
        if (c.answer == S_OK) {
            EXPECT_EQ(longOf(item.get()), c.item) << describeVariant(c.index.get());
        }
    }
    // The key differs from the stored "Order(3)" only in case and is refused as a duplicate. The
    // count of 3 below shows that the refused item was not added.
    EXPECT_EQ(list->Add(VariantValue::number(6).get(), VariantValue::text("order(3)").get()),
              hresultOfError(errDuplicateKey));
    std::int32_t count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
}

// ---- The application object's open masters ----

TEST_P(OrdersTransactions, AddTransactionListsMastersInOrderAndDropsTheLayersGroupAtTheSecond)
{
    auto order = object("Order");
    auto other = object("Order");
    // A plain test tool stands where the layer keeps its group, so the test can see by its pointer
    // when the layer lets go of it. The first master leaves it in place, the second clears it.
    auto token = newTestTool();
    layerState().theTransactionGroup = ObjectRef<IDispatch>::share(token.get());
    ASSERT_EQ(app->addTransaction(order->base()->self()), S_OK);
    EXPECT_EQ(layerState().theTransactionGroup.get(), static_cast<IDispatch*>(token.get()));
    ASSERT_EQ(app->addTransaction(other->base()->self()), S_OK);
    EXPECT_FALSE(layerState().theTransactionGroup);
    EXPECT_EQ(openMasters(), (std::vector<std::string>{objectIdOf(*order->base()), objectIdOf(*other->base())}));

    // The same master again: the collection's duplicate key, on the stack.
    EXPECT_EQ(numberOf(app->addTransaction(order->base()->self())), errDuplicateKey);
    EXPECT_EQ(lastEntry().number, errDuplicateKey);
    EXPECT_EQ(openMasters().size(), 2u);

    // The list is the layer's own, also late-bound, and found by key.
    VariantValue list;
    ASSERT_EQ(lateBound(static_cast<BmApp*>(app.get()), "myTransactionList", DISPATCH_PROPERTYGET, {}, list.out()),
              S_OK);
    VariantValue found;
    ASSERT_EQ(lateBound(list.get().pdispVal, "Item", DISPATCH_METHOD, {textArg(objectIdOf(*other->base())).get()},
                        found.out()),
              S_OK);
    // The pointers themselves are compared: the list has to hand back the very base that was
    // added, not another object with the same id.
    EXPECT_EQ(found.get().pdispVal, other->base()->self());
}

TEST_P(OrdersTransactions, SubTransactionIgnoresAnUnlistedMasterAndKeepsNoGroupWhileTwoStayOpen)
{
    auto first = object("Order");
    auto second = object("Order");
    auto third = object("Order");
    // makeMaster lists each base through addTransaction, so three masters are open from here on.
    for (auto* m : {first.get(), second.get(), third.get()}) makeMaster(*m->base());
    // A value set by hand, to be compared at the end: the subTransaction calls below must leave it
    // as it is.
    layerState().groupState = 2;
    auto unlisted = object("Customer");
    // A master that is not in the list and no master at all are both accepted with S_OK and remove
    // nothing, so callers need not check first.
    EXPECT_EQ(app->subTransaction(unlisted->base()->self()), S_OK);
    EXPECT_EQ(app->subTransaction(nullptr), S_OK);
    EXPECT_EQ(openMasters().size(), 3u);

    // The token is put in only after the three masters are listed, because addTransaction drops
    // the layer's group at the second one.
    auto token = newTestTool();
    layerState().theTransactionGroup = ObjectRef<IDispatch>::share(token.get());

    // Three less one leaves two open masters. The layer then lets go of its group and opens no
    // other, while the order of the remaining two is kept.
    ASSERT_EQ(app->subTransaction(second->base()->self()), S_OK);
    EXPECT_EQ(openMasters(), (std::vector<std::string>{objectIdOf(*first->base()), objectIdOf(*third->base())}));
    EXPECT_FALSE(layerState().theTransactionGroup);
    EXPECT_EQ(layerState().groupState, 2);
}

TEST_P(OrdersTransactions, SubTransactionOpensTheLayersGroupAgainWhenAtMostOneStays)
{
    auto first = object("Order");
    auto second = object("Order");
    makeMaster(*first->base());
    makeMaster(*second->base());
    ObjectRef<IDispatch> probe;
    ASSERT_EQ(second->base()->startTransactionGroup(probe.out()), S_OK);
    // The test's reference to the group goes before subTransaction is called, so the test itself
    // keeps no group open while the layer opens its own.
    probe.reset();

    // One left: the group of that master, which it makes the active one.
    ASSERT_EQ(app->subTransaction(second->base()->self()), S_OK);
    EXPECT_EQ(openMasters(), std::vector<std::string>{objectIdOf(*first->base())});
    EXPECT_TRUE(layerState().theTransactionGroup);
    EXPECT_EQ(layerState().theActiveMaster.get(), first->base()->self());

    // None left: the closing master's group, with no master activated in it.
    ASSERT_EQ(app->subTransaction(first->base()->self()), S_OK);
    EXPECT_TRUE(openMasters().empty());
    EXPECT_EQ(layerState().groupState, 1);
}

// ---- setMaster ----

TEST_P(OrdersTransactions, SetMasterRefusesWithTheLayersErrorsAndChangesNothing)
{
    // One refusal: the state to build, the error expected and the parameters its stack entry must
    // carry. The parameters come from a function because the objectIds are known only once the
    // bases of the round exist.
    struct Case {
        const char* name;
        // Makes the bases' state; answers the master argument.
        std::function<IDispatch*(BmBaseClass& base, BmBaseClass& a, BmBaseClass& b)> arrange;
        std::int32_t number;
        // The parameters of the stack entry, from the bases' objectIds.
        std::function<std::vector<std::string>(BmBaseClass& base, BmBaseClass& a, BmBaseClass& b)> parameters;
    };
    // The order of the parameters is part of what is tested. Error 11008 names the base itself,
    // 11002 the master it tried to join, and 11003 the base, then the active master b, then the
    // master a it already belongs to.
    const Case cases[] = {
        {"itself on a member of another master",
         [&](BmBaseClass& base, BmBaseClass& a, BmBaseClass&) {
             makeMaster(a);
             makeMember(base, a);
             return base.self();
         },
         11008, [](BmBaseClass& base, BmBaseClass&, BmBaseClass&) { return std::vector{objectIdOf(base)}; }},
        {"joining a master that is in no transaction",
         [](BmBaseClass&, BmBaseClass& a, BmBaseClass&) { return a.self(); }, 11002,
         [](BmBaseClass&, BmBaseClass& a, BmBaseClass&) { return std::vector{objectIdOf(a)}; }},
        {"joining while a member of another transaction",
         [&](BmBaseClass& base, BmBaseClass& a, BmBaseClass& b) {
             makeMaster(a);
             makeMaster(b);
             makeMember(base, a);
             // makeMaster lists b as open but does not make it the active master, so that is set
             // here directly in the layer's state.
             layerState().theActiveMaster = ObjectRef<IDispatch>::share(b.self());
             return b.self();
         },
         11003,
         [](BmBaseClass& base, BmBaseClass& a, BmBaseClass& b) {
             return std::vector{objectIdOf(base), objectIdOf(b), objectIdOf(a)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto base = object("Customer");
        auto a = object("Order");
        auto b = object("Order");
        IDispatch* given = c.arrange(*base->base(), *a->base(), *b->base());
        // Both values are read after arrange, which changes them itself. The masters of earlier
        // rounds stay open, one from the first case and two more from the third, so the list is
        // compared with its own earlier state and not with a fixed one.
        const ObjectRef<IDispatch> masterBefore = masterOf(*base->base());
        const std::vector<std::string> openBefore = openMasters();
        ObjectRef<IDispatch> argument = ObjectRef<IDispatch>::share(given);
        // setMaster may exchange the pointer behind its argument, so the variable owns a reference
        // of its own when it goes in. Whatever it holds afterwards is adopted again, which
        // releases one reference exactly once, whether or not the pointer was exchanged.
        IDispatch* passed = argument.detach();
        // Starts as True, so the False expected below has to be written by the call.
        VARIANT_BOOL done = VARIANT_TRUE;
        const HRESULT hr = base->base()->setMaster(&passed, &done);
        const ObjectRef<IDispatch> after = ObjectRef<IDispatch>::adopt(passed);
        EXPECT_EQ(numberOf(hr), c.number);
        EXPECT_FALSE(truth(done));
        const StackEntry entry = lastEntry();
        EXPECT_EQ(entry.number, c.number);
        EXPECT_EQ(entry.errorId, "BM:" + std::to_string(c.number));
        EXPECT_EQ(lastParameters(), c.parameters(*base->base(), *a->base(), *b->base()));
        EXPECT_EQ(masterOf(*base->base()).get(), masterBefore.get());
        EXPECT_EQ(openMasters(), openBefore);
        // The base that was refused as a master must not have become one by the attempt, and the
        // caller's variable still names it.
        if (c.number == 11002) {
            EXPECT_FALSE(masterOf(*a->base()));
            EXPECT_EQ(after.get(), a->base()->self());
        }
    }
}

TEST_P(OrdersTransactions, SetMasterWithItselfOnAMasterAnswersFalseAndChangesNothing)
{
    auto order = object("Order");
    makeMaster(*order->base());
    ObjectRef<Collection> list;
    ASSERT_EQ(order->base()->get_myTransactionList(list.out()), S_OK);
    IDispatch* self = order->base()->self();
    VARIANT_BOOL done = VARIANT_TRUE;
    // This is no error: the call returns S_OK and only the answer is False. True beforehand makes
    // sure the False was written.
    ASSERT_EQ(order->base()->setMaster(&self, &done), S_OK);
    EXPECT_FALSE(truth(done));
    ObjectRef<Collection> still;
    ASSERT_EQ(order->base()->get_myTransactionList(still.out()), S_OK);
    // Comparing the pointer shows that the master kept its list. A new list holding the same
    // single entry would pass the check of the ids but not this one.
    EXPECT_EQ(still.get(), list.get());
    EXPECT_EQ(idsOf(still.get()), std::vector<std::string>{objectIdOf(*order->base())});
    EXPECT_EQ(openMasters(), std::vector<std::string>{objectIdOf(*order->base())});
}

TEST_P(OrdersTransactions, MastersAndMembersListTheBasesThatJoinedInOrder)
{
    // The duplicate key met further down leaves no error behind, just a trace line, so tracing has
    // to be on before anything joins.
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
    auto order = object("Order");
    auto customer = object("Customer");
    auto late = object("Customer");
    auto again = object("Customer");
    ASSERT_EQ(order->base()->beginTransaction(), S_OK);
    // beginTransaction does not set the master directly. It goes through the business object's
    // setMaster with the object's own base as the argument, which is why a call is recorded here.
    EXPECT_EQ(order->calls, std::vector<std::string>{"setMaster " + objectIdOf(*order->base())});
    VARIANT_BOOL in = VARIANT_FALSE;
    ASSERT_EQ(order->base()->inTransaction(&in), S_OK);
    EXPECT_TRUE(truth(in));
    EXPECT_EQ(masterOf(*order->base()).get(), order->base()->self());
    EXPECT_EQ(openMasters(), std::vector<std::string>{objectIdOf(*order->base())});

    // A business object joins through the master, another through that
    // member, which the caller's variable then no longer holds.
    IDispatch* joining = customer->self();
    ASSERT_EQ(order->base()->addToTransaction(&joining), S_OK);
    IDispatch* through = customer->base()->self();
    // The variable needs its own reference, because setMaster exchanges the member in it for the
    // real master. replaced then adopts the reference that came back.
    through->AddRef();
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_EQ(late->base()->setMaster(&through, &done), S_OK);
    const ObjectRef<IDispatch> replaced = ObjectRef<IDispatch>::adopt(through);
    EXPECT_TRUE(truth(done));
    EXPECT_EQ(replaced.get(), order->base()->self());

    // A base whose key is listed already is no error.
    ObjectRef<Collection> list;
    ASSERT_EQ(order->base()->get_myTransactionList(list.out()), S_OK);
    // The key is listed by hand before the base joins, so that setMaster meets it as a duplicate.
    ASSERT_EQ(list->Add(VariantValue::object(again->base()->self()).get(),
                        VariantValue::text(objectIdOf(*again->base())).get()),
              S_OK);
    IDispatch* master = order->base()->self();
    master->AddRef();
    // The duplicate is traced once and the call still answers True. The base gets its master, and
    // its id stands in the list once, in the place it had, so four bases give four entries.
    ASSERT_EQ(again->base()->setMaster(&master, &done), S_OK);
    master->Release();
    EXPECT_TRUE(truth(done));
    EXPECT_EQ(traceLinesWith("BmBase::setMaster: Tried to enter the same object into the Transactionlist. Key is: " +
                             objectIdOf(*again->base()))
                  .size(),
              1u);
    EXPECT_EQ(idsOf(list.get()), (std::vector<std::string>{objectIdOf(*order->base()), objectIdOf(*customer->base()),
                                                           objectIdOf(*late->base()), objectIdOf(*again->base())}));
    EXPECT_EQ(masterOf(*again->base()).get(), order->base()->self());
    // This member has no data object, and so its mode is that of the transaction alone.
    EXPECT_EQ(mode(*customer->base()), transactionMode);
}

// ---- Switching the active master, and transaction groups ----

// The state connect leaves: the counter at 10, then the login object's base
// the active master and the owner of the layer's group. Skips while the
// members it needs are not built.
#define QYX_LOG_IN(login)                                                                                     \
    do {                                                                                                      \
        ASSERT_EQ(app->putref_login((login)->self()), S_OK);                                                  \
        layerState().masterSessionCounter = 10;                                                               \
        IDispatch* active = (login)->base()->self();                                                          \
        VARIANT byRef{};                                                                                      \
        byRef.vt = VT_BYREF | VT_DISPATCH;                                                                    \
        byRef.ppdispVal = &active;                                                                            \
        const HRESULT activated =                                                                             \
            lateBound(static_cast<BmApp*>(app.get()), "SetTheActiveMasterId", DISPATCH_METHOD, {byRef});      \
        ASSERT_EQ(activated, S_OK);                                                                           \
        ObjectRef<IDispatch> group;                                                                           \
        ASSERT_EQ((login)->base()->startTransactionGroup(group.out()), S_OK);                           \
        layerState().theTransactionGroup = group;                                                             \
    } while (0)

TEST_P(OrdersTransactions, TheActiveMasterFollowsTheMasterOfEachChangeAndAGroupPinsIt)
{
    auto login = object("Customer");
    QYX_LOG_IN(login);
    // Asks the object server, not the layer, for its current master number and session id. The
    // pair shows whether a switch reached the server and how often the session changed.
    const auto bw = [&] {
        VariantValue master;
        VariantValue id;
        EXPECT_EQ(sessionCall("getBwMaster", {}, master.out()), S_OK);
        EXPECT_EQ(sessionCall("getBwSessionId", {}, id.out()), S_OK);
        return std::pair{longOf(master.get()), longOf(id.get())};
    };
    const auto nr = [](RecordingBusiness& o) {
        std::int32_t n = 0;
        EXPECT_EQ(o.base()->get_myObjectNr(&n), S_OK);
        return n;
    };
    // The counter starts at 10 and making the login's base active raises it to 11. Opening the
    // login's group afterwards switches nothing, so the id stays there.
    EXPECT_EQ(bw(), std::pair(nr(*login), 11));

    auto order = object("Order");
    ASSERT_EQ(order->base()->beginTransaction(), S_OK);
    // Each new master is one switch: 12 for this one and 13 for the other below.
    EXPECT_EQ(bw(), std::pair(nr(*order), 12));
    EXPECT_EQ(mode(*order->base()), transactionMode);
    const ObjectRef<IDispatch> stored = customer("C1001");
    // Attaching an object does two things at once: the base goes from transaction mode to edit
    // mode, and the object server files the stored object under the order's number.
    ASSERT_EQ(attach(*order->base(), stored.get()), S_OK);
    EXPECT_EQ(mode(*order->base()), editMode);
    VariantValue master;
    ASSERT_EQ(lateBound(stored.get(), "getMaster", DISPATCH_METHOD, {}, master.out()), S_OK);
    EXPECT_EQ(longOf(master.get()), nr(*order));

    auto other = object("Order");
    ASSERT_EQ(other->base()->beginTransaction(), S_OK);
    EXPECT_EQ(bw(), std::pair(nr(*other), 13));
    auto ofOrder = object("Customer");
    auto ofOther = object("Customer");
    IDispatch* joining = ofOrder->self();
    ASSERT_EQ(order->base()->addToTransaction(&joining), S_OK);
    joining = ofOther->self();
    ASSERT_EQ(other->base()->addToTransaction(&joining), S_OK);
    // The id is read again here because two members have joined since it was last checked. The
    // checks below count from this value and so do not depend on whether joining moved it.
    std::int32_t session = bw().second;

    // A change on a member of one master switches to it, one on the other
    // switches back.
    ASSERT_EQ(attach(*ofOrder->base(), customer("C1002").get()), S_OK);
    EXPECT_EQ(bw(), std::pair(nr(*order), session + 1));
    ASSERT_EQ(attach(*ofOther->base(), customer("C1003").get()), S_OK);
    EXPECT_EQ(bw(), std::pair(nr(*other), session + 2));

    // A group opened on a member of the first pins it.
    ObjectRef<IDispatch> group;
    ASSERT_EQ(ofOrder->base()->startTransactionGroup(group.out()), S_OK);
    ASSERT_TRUE(group);
    EXPECT_EQ(bw().first, nr(*order));
    ObjectRef<IDispatch> inner;
    // A second start while the group is open succeeds but hands out nothing. Stopping with that
    // empty reference is allowed too and must not close the outer group, which the refusal below
    // confirms.
    ASSERT_EQ(ofOrder->base()->startTransactionGroup(inner.out()), S_OK);
    EXPECT_FALSE(inner);
    IDispatch* none = inner.detach();
    ASSERT_EQ(ofOrder->base()->stopTransactionGroup(&none), S_OK);
    // While the group pins the first order, a change under the other one cannot switch and fails
    // with 11003. The parameters name the changed base, the active master and the base's own
    // master, in that order.
    EXPECT_EQ(numberOf(attach(*ofOther->base(), customer("C1003").get())), 11003);
    EXPECT_EQ(lastEntry().number, 11003);
    EXPECT_EQ(lastParameters(), (std::vector{objectIdOf(*ofOther->base()), objectIdOf(*order->base()),
                                             objectIdOf(*other->base())}));
    // The variable hands its reference over to the call, which clears it. That ends the group, and
    // the same attach that was refused before now succeeds and switches.
    IDispatch* token = group.detach();
    ASSERT_EQ(ofOrder->base()->stopTransactionGroup(&token), S_OK);
    EXPECT_EQ(token, nullptr);
    ASSERT_EQ(attach(*ofOther->base(), customer("C1003").get()), S_OK);
    EXPECT_EQ(bw().first, nr(*other));
}

TEST_P(OrdersTransactions, WithOneMasterStartTransactionGroupHandsOutTheLayersGroup)
{
    auto login = object("Customer");
    QYX_LOG_IN(login);
    auto order = object("Order");
    ASSERT_EQ(order->base()->beginTransaction(), S_OK);
    // The login was only made active and never began a transaction, so the order is the one open
    // master and the layer's group is still in place.
    const ObjectRef<IDispatch> layersGroup = layerState().theTransactionGroup;
    ASSERT_TRUE(layersGroup);
    const std::int16_t state = layerState().groupState;
    ObjectRef<IDispatch> group;
    ASSERT_EQ(order->base()->startTransactionGroup(group.out()), S_OK);
    // The caller gets the layer's own group object and not a second one, which the Id "BmMaster"
    // confirms.
    EXPECT_EQ(group.get(), layersGroup.get());
    VariantValue id;
    ASSERT_EQ(lateBound(group.get(), "Id", DISPATCH_METHOD, {}, id.out()), S_OK);
    EXPECT_EQ(textOf(id.get()), "BmMaster");
    // Giving up the caller's reference must not end the group, since the layer holds one of its
    // own. The same pointer and an unchanged groupState show that it is still open.
    group.reset();
    EXPECT_EQ(layerState().theTransactionGroup.get(), layersGroup.get());
    EXPECT_EQ(layerState().groupState, state);
}

// ---- The calls through the business object ----

TEST_P(OrdersTransactions, BeginAndAddToTransactionTakeTheMasterTheBusinessObjectHandsBack)
{
    auto order = object("Order");
    auto stand = object("Order");
    auto customer = object("Customer");
    auto next = object("Order");
    // The script answers instead of the base and exchanges the master by the rules for a
    // by-reference object: release what was passed in, store the new pointer, add a reference for
    // it. Leaving out either step would upset the reference counts.
    order->onSetMaster = [&](IDispatch** theMaster, VARIANT_BOOL* result) {
        (*theMaster)->Release();
        *theMaster = stand->base()->self();
        (*theMaster)->AddRef();
        *result = VARIANT_TRUE;
        return S_OK;
    };
    ASSERT_EQ(order->base()->beginTransaction(), S_OK);
    EXPECT_EQ(order->calls, std::vector<std::string>{"setMaster " + objectIdOf(*order->base())});
    // The base's own setMaster never ran, so the stand can only have become the master because
    // beginTransaction stored what the business object handed back.
    EXPECT_EQ(masterOf(*order->base()).get(), stand->base()->self());

    // The same exchange on the joining side. The customer is offered the stand, which is the
    // order's master by now, and answers with next.
    customer->onSetMaster = [&](IDispatch** theMaster, VARIANT_BOOL* result) {
        (*theMaster)->Release();
        *theMaster = next->base()->self();
        (*theMaster)->AddRef();
        *result = VARIANT_TRUE;
        return S_OK;
    };
    IDispatch* joining = customer->self();
    ASSERT_EQ(order->base()->addToTransaction(&joining), S_OK);
    EXPECT_EQ(customer->calls, std::vector<std::string>{"setMaster " + objectIdOf(*stand->base())});
    // The replacement reaches the base that was asked as well, so the order's master has gone from
    // stand to next.
    EXPECT_EQ(masterOf(*order->base()).get(), next->base()->self());

    // Already of that master: no call.
    ASSERT_EQ(customer->base()->putref_myMasterId(next->base()->self()), S_OK);
    ASSERT_EQ(order->base()->addToTransaction(&joining), S_OK);
    EXPECT_EQ(customer->calls.size(), 1u);
}

TEST_P(OrdersTransactions, ARefusedSetMasterOfTheBusinessObjectReachesTheCallerAndChangesNothing)
{
    auto browse = object("Article");
    // The script fails before the base is reached, as a business object does that takes part in no
    // transaction.
    browse->onSetMaster = [](IDispatch**, VARIANT_BOOL*) { return hresultOfError(11015); };
    // The counter is read beforehand, because a switch of the active master would raise it. The
    // checks after the failed call show that no part of a transaction was left behind: no master,
    // no open entry, no new session and no active master.
    const std::int32_t counter = layerState().masterSessionCounter;
    EXPECT_EQ(numberOf(browse->base()->beginTransaction()), 11015);
    VARIANT_BOOL in = VARIANT_TRUE;
    ASSERT_EQ(browse->base()->inTransaction(&in), S_OK);
    EXPECT_FALSE(truth(in));
    EXPECT_TRUE(openMasters().empty());
    EXPECT_EQ(layerState().masterSessionCounter, counter);
    EXPECT_FALSE(layerState().theActiveMaster);
}

TEST_P(OrdersTransactions, PushAndPopNestOneTransactionAndPopAnswersTheOutermostConfirm)
{
    // Both answers are needed. The inner pops answer False anyway, so only the round with True
    // shows that the last pop passes on what confirm said.
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        auto order = object("Order");
        // The script just makes the base its own master, which is enough to put it in a
        // transaction for the pushes that follow; nothing is added to the application object's
        // list.
        order->onBeginTransaction = [&] { return order->base()->putref_myMasterId(order->base()->self()); };
        order->onConfirm = [&](VARIANT_BOOL* result) {
            *result = confirmed ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        };
        // Three pushes reach the business object once, as beginTransaction, and the three pops
        // reach it once, as confirm. The first two pops answer False without asking it, and the
        // third answers with the result of confirm.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(order->base()->pushTransaction(), S_OK);
        std::vector<bool> answers;
        for (int i = 0; i < 3; ++i) {
            // True beforehand, so that the False of an inner pop has to be written.
            VARIANT_BOOL answer = VARIANT_TRUE;
            ASSERT_EQ(order->base()->popTransaction(&answer), S_OK);
            answers.push_back(truth(answer));
        }
        EXPECT_EQ(order->calls, (std::vector<std::string>{"beginTransaction", "confirm"}));
        EXPECT_EQ(answers, (std::vector<bool>{false, false, confirmed}));
    }
}

// ---- clearMaster ----

TEST_P(OrdersTransactions, ClearMasterTakesTheObjectFromItsMasterAndNeedsOne)
{
    auto order = object("Order");
    makeMaster(*order->base());
    // The order is in a transaction but has no data object attached, and is refused with 11004,
    // which names the base.
    EXPECT_EQ(numberOf(order->base()->clearMaster()), 11004);
    EXPECT_EQ(lastEntry().errorId, "BM:11004");
    EXPECT_EQ(lastParameters(), std::vector<std::string>{objectIdOf(*order->base())});

    auto member = object("Customer");
    const ObjectRef<IDispatch> stored = customer("C1001");
    ASSERT_EQ(attach(*member->base(), stored.get()), S_OK);
    makeMember(*member->base(), *order->base());
    // makeMember sets only the layer's side. The object server keeps a master of its own for the
    // stored object, and this call gives it one, as the check of getMaster proves before the real
    // test begins.
    fileUnder(*member->base(), *order->base());
    std::int32_t number = 0;
    ASSERT_EQ(order->base()->get_myObjectNr(&number), S_OK);
    VariantValue master;
    ASSERT_EQ(lateBound(stored.get(), "getMaster", DISPATCH_METHOD, {}, master.out()), S_OK);
    ASSERT_EQ(longOf(master.get()), number);

    ASSERT_EQ(member->base()->clearMaster(), S_OK);
    ASSERT_EQ(lateBound(stored.get(), "getMaster", DISPATCH_METHOD, {}, master.out()), S_OK);
    // -1 is what the object server answers for an object that has no master.
    EXPECT_EQ(longOf(master.get()), -1);
    VARIANT_BOOL in = VARIANT_FALSE;
    ASSERT_EQ(member->base()->inTransaction(&in), S_OK);
    // Only the stored object was taken from its master; the base itself stays a member of the
    // transaction.
    EXPECT_TRUE(truth(in));
}

// ---- The error count ----

TEST_P(OrdersTransactions, TheMastersErrorCountMarksEveryMemberWhenItLeavesOrReachesZero)
{
    auto order = object("Order");
    auto first = object("Customer");
    auto second = object("Customer");
    auto silent = object("Customer");
    // Two members have data objects and will show edit mode. The silent one has none at first, so
    // its mode tells later whether it was asked to compute it again.
    ASSERT_EQ(attach(*first->base(), customer("C1001").get()), S_OK);
    ASSERT_EQ(attach(*second->base(), customer("C1002").get()), S_OK);
    makeMaster(*order->base());
    for (auto* member : {first.get(), second.get(), silent.get()}) makeMember(*member->base(), *order->base());
    fileUnder(*first->base(), *order->base());
    fileUnder(*second->base(), *order->base());
    EXPECT_EQ(mode(*first->base()), editMode);
    EXPECT_EQ(mode(*silent->base()), transactionMode);

    // A negative count is 0, in the caller's variable too: nothing changes.
    std::int32_t n = -3;
    ASSERT_EQ(order->base()->put_errorCount(&n), S_OK);
    EXPECT_EQ(n, 0);
    std::int32_t read = -1;
    ASSERT_EQ(order->base()->get_errorCount(&read), S_OK);
    EXPECT_EQ(read, 0);

    // Set through a member, read through another.
    n = 2;
    ASSERT_EQ(first->base()->put_errorCount(&n), S_OK);
    ASSERT_EQ(second->base()->get_errorCount(&read), S_OK);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(mode(*first->base()), editMode | errorMode);
    EXPECT_EQ(mode(*second->base()), editMode | errorMode);
    EXPECT_EQ(mode(*silent->base()), transactionMode);

    // 2 to 5 marks nobody: the silent member keeps the mode it computed,
    // although it has an object now.
    ASSERT_EQ(silent->base()->putref_myBdDataObject(customer("C1003").get()), S_OK);
    n = 5;
    ASSERT_EQ(order->base()->put_errorCount(&n), S_OK);
    EXPECT_EQ(mode(*silent->base()), transactionMode);
    ASSERT_EQ(order->base()->get_errorCount(&read), S_OK);
    EXPECT_EQ(read, 5);

    // From 5 back to 0 marks every member again. The first two lose the error flag, and the silent
    // one at last takes notice of its object and comes out as wrongMode.
    n = 0;
    ASSERT_EQ(second->base()->put_errorCount(&n), S_OK);
    EXPECT_EQ(mode(*first->base()), editMode);
    EXPECT_EQ(mode(*second->base()), editMode);
    EXPECT_EQ(mode(*silent->base()), wrongMode);
}

TEST_P(OrdersTransactions, OutsideATransactionTheErrorCountIsZeroAndCannotBeSet)
{
    layerState().asserting = false;
    auto order = object("Order");
    // Setting the count outside a transaction raises an assertion. The scripted Ignore lets the
    // call go on, so it still returns S_OK and the caller's 4 is left as it was.
    boxes.emplace(std::vector<int>{qyx::platform::IdIgnore});
    std::int32_t n = 4;
    ASSERT_EQ(order->base()->put_errorCount(&n), S_OK);
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_EQ(boxes->shown[0].text, "Assertion failed: Cannot set the errorcount when not in a transaction");
    EXPECT_EQ(n, 4);
    std::int32_t read = -1;
    ASSERT_EQ(order->base()->get_errorCount(&read), S_OK);
    EXPECT_EQ(read, 0);
    // Once the base is a master the count still reads 0, so the 4 from before was not kept
    // anywhere.
    makeMaster(*order->base());
    ASSERT_EQ(order->base()->get_errorCount(&read), S_OK);
    EXPECT_EQ(read, 0);
}

// ---- Errors and reports of a business object ----

TEST_P(OrdersTransactions, AddErrorFilesAnObjectServerErrorWithTheBusinessObject)
{
    auto customer = object("Customer");
    // The local variable hides the fixture's method of the same name, hence this->.
    ASSERT_EQ(attach(*customer->base(), this->customer("C1001").get()), S_OK);
    ObjectRef<IDispatch> stored;
    ASSERT_EQ(customer->base()->get_myBdDataObject(stored.out()), S_OK);
    // The call has to fail: it leaves behind the object server error that addError files below.
    ASSERT_NE(lateBound(stored.get(), "getAttribute", DISPATCH_METHOD, {textArg("noSuchAttribute").get()}), S_OK);
    TextArgument prefix("BM:");
    // The number comes in with the top bit set, as a failed HRESULT does, so as a signed value it
    // is -2147473609. addError takes that part off, and both the caller's variable and the raised
    // number end up as 10039.
    std::int32_t number = static_cast<std::int32_t>(0x80000000u + 10039);
    std::int32_t raised = 0;
    const VariantValue missing = VariantValue::missing();
    ASSERT_EQ(customer->base()->addError(prefix.address(), &number, missing.get(), missing.get(), missing.get(),
                                         missing.get(), missing.get(), &raised),
              S_OK);
    EXPECT_EQ(raised, 10039);
    EXPECT_EQ(number, 10039);
    EXPECT_EQ(lastEntry().number, 10039);
    ObjectRef<ErrorInfo> entry;
    std::int16_t count = 0;
    ASSERT_EQ(app->errorStack()->get_count(&count), S_OK);
    ASSERT_EQ(app->errorStack()->getError(static_cast<std::int16_t>(count - 1), entry.out()), S_OK);
    ObjectRef<IDispatch> concerned;
    ASSERT_EQ(entry->get_theBmObject(concerned.out()), S_OK);
    // The entry names the business object and not the base on which addError was called.
    EXPECT_EQ(concerned.get(), customer->self());
}

TEST_P(OrdersTransactions, ReportsAnswerWhatTheLogAnswers)
{
    std::vector<qyx::platform::EventRecord> events;
    // The sink writes into a vector local to this test, so it has to be taken out again at the
    // end; a later event would otherwise reach a vector that is gone.
    qyx::platform::setEventSink([&](const qyx::platform::EventRecord& r) { events.push_back(r); });
    ObjectRef<IDispatch> info;
    ASSERT_EQ(app->get_appInfo(info.out()), S_OK);
    callApplication(info.get(), "setApplicationName",
                    {CallArgument::byValue(textArg("orders").get()), CallArgument::byValue(textArg("Orders").get()),
                     CallArgument::byValue(textArg("Sales").get()), CallArgument::byValue(textArg("Entry").get())});
    ObjectRef<BmLogObjectClass> log = BmLogObjectClass::construct();
    ASSERT_EQ(app->putref_theLogObject(log.get()), S_OK);
    auto order = object("Order");
    using Report = HRESULT (BmBaseClass::*)(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*);
    // A pointer to the member lets one loop call all three reports, which share a signature. The
    // type and the id are those the event must carry.
    struct Case {
        Report member;
        std::uint16_t type;
        std::uint32_t id;
    };
    // The types are those of the Windows event log: 4 for information, 2 for a warning and 1 for
    // an error.
    const Case cases[] = {{&BmBaseClass::reportInformation, 4, 3},
                          {&BmBaseClass::reportWarning, 2, 4},
                          {&BmBaseClass::reportError, 1, 5}};
    for (const Case& c : cases) {
        // Cleared in each round, so the single event expected below belongs to this report.
        events.clear();
        // $0 stands for the first parameter: with "17" the logged text reads "Order 17 is late".
        TextArgument msg("Order $0 is late");
        const VariantValue p1 = VariantValue::text("17");
        const VariantValue missing = VariantValue::missing();
        VARIANT_BOOL answer = VARIANT_FALSE;
        ASSERT_EQ(((*order->base()).*c.member)(msg.address(), p1.get(), missing.get(), missing.get(), missing.get(),
                                               missing.get(), &answer),
                  S_OK);
        EXPECT_TRUE(truth(answer));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, c.type);
        EXPECT_EQ(events[0].eventId, c.id);
        ASSERT_FALSE(events[0].strings.empty());
        // The message is searched for and not compared as a whole, because the event's text may
        // hold more than the message.
        EXPECT_NE(events[0].strings[0].find("Message: Order 17 is late"), std::string::npos) << events[0].strings[0];
    }
    // A disabled log writes nothing, and answers True for it.
    ASSERT_EQ(log->put_enabled(VARIANT_FALSE), S_OK);
    events.clear();
    TextArgument msg("nothing");
    const VariantValue missing = VariantValue::missing();
    VARIANT_BOOL answer = VARIANT_FALSE;
    ASSERT_EQ(order->base()->reportError(msg.address(), missing.get(), missing.get(), missing.get(), missing.get(),
                                         missing.get(), &answer),
              S_OK);
    EXPECT_TRUE(truth(answer));
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(app->putref_theLogObject(nullptr), S_OK);
    log.reset();
    qyx::platform::setEventSink({});
}

// ---- Sub-transaction groups ----

TEST_P(OrdersTransactions, StopSubTransactionGroupLetsGoOfTheCallersReference)
{
    auto order = object("Order");
    // Any object will do as the reference, here a test tool. held keeps its own reference, so the
    // tool outlives the one the call releases, and a second call with an empty reference is
    // accepted.
    auto held = newTestTool();
    IDispatch* reference = held.get();
    reference->AddRef();
    ASSERT_EQ(order->base()->stopSubTransactionGroup(&reference), S_OK);
    EXPECT_EQ(reference, nullptr);
    IDispatch* nothing = nullptr;
    EXPECT_EQ(order->base()->stopSubTransactionGroup(&nothing), S_OK);
}

TEST_P(OrdersTransactions, ASubTransactionGroupActivatesItsBaseAndPutsTheMasterAndCounterBack)
{
    auto order = object("Order");
    auto line = object("Customer");
    makeMaster(*order->base());
    makeMember(*line->base(), *order->base());
    IDispatch* active = order->base()->self();
    VARIANT byRef{};
    // The method takes its argument by reference, so a late-bound call has to pass the address of
    // the pointer. makeMaster alone does not make the order active, and the test needs a known
    // master to come back to.
    byRef.vt = VT_BYREF | VT_DISPATCH;
    byRef.ppdispVal = &active;
    const HRESULT activated =
        lateBound(static_cast<BmApp*>(app.get()), "SetTheActiveMasterId", DISPATCH_METHOD, {byRef});
    ASSERT_EQ(activated, S_OK);
    ASSERT_EQ(layerState().theActiveMaster.get(), order->base()->self());
    // The master and session id as the object server sees them, to be compared with the layer's
    // own state on both sides of the group.
    const auto bwSession = [&] {
        VariantValue master;
        VariantValue id;
        EXPECT_EQ(sessionCall("getBwMaster", {}, master.out()), S_OK);
        EXPECT_EQ(sessionCall("getBwSessionId", {}, id.out()), S_OK);
        return std::pair{longOf(master.get()), longOf(id.get())};
    };
    std::int32_t orderNr = 0;
    std::int32_t lineNr = 0;
    ASSERT_EQ(order->base()->get_myObjectNr(&orderNr), S_OK);
    ASSERT_EQ(line->base()->get_myObjectNr(&lineNr), S_OK);
    // 11 becomes 12 and 40000 becomes 40001, which no 16-bit counter could hold. 2147483647 is the
    // largest 32-bit value, so one more would overflow, and the counter starts over at 10 instead.
    for (const std::int32_t counter : {11, 40000, 2147483647}) {
        SCOPED_TRACE(counter);
        layerState().masterSessionCounter = counter;
        ObjectRef<IDispatch> group;
        ASSERT_EQ(line->base()->startSubTransactionGroup(group.out()), S_OK);
        VariantValue id;
        ASSERT_EQ(lateBound(group.get(), "Id", DISPATCH_METHOD, {}, id.out()), S_OK);
        // The Id tells this group from that of startTransactionGroup, which answers "BmMaster".
        EXPECT_EQ(textOf(id.get()), "BmSubMaster");
        EXPECT_EQ(layerState().theActiveMaster.get(), line->base()->self());
        EXPECT_EQ(bwSession(), std::pair(lineNr, counter == 2147483647 ? 10 : counter + 1));
        // The variable gives its reference to the call. With it the group ends, and the layer and
        // the object server return to the order under the old counter: after 40000 and 40001 the
        // id is 40000 again.
        IDispatch* passed = group.detach();
        ASSERT_EQ(line->base()->stopSubTransactionGroup(&passed), S_OK);
        EXPECT_EQ(passed, nullptr);
        EXPECT_EQ(layerState().theActiveMaster.get(), order->base()->self());
        EXPECT_EQ(layerState().masterSessionCounter, counter);
        EXPECT_EQ(bwSession(), std::pair(orderNr, counter));
    }
    // On the master that is active already nothing switches, and the
    // release leaves the counter where it is.
    layerState().masterSessionCounter = 500;
    ObjectRef<IDispatch> same;
    ASSERT_EQ(order->base()->startSubTransactionGroup(same.out()), S_OK);
    // The group is ended here by dropping its last reference, without stopSubTransactionGroup.
    same.reset();
    EXPECT_EQ(layerState().masterSessionCounter, 500);
    EXPECT_EQ(layerState().theActiveMaster.get(), order->base()->self());
}

// Each fixture test runs once for each of the two databases. The test of the collection's key
// index uses no database and stands outside this suite.
INSTANTIATE_TEST_SUITE_P(Databases, OrdersTransactions,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

}  // namespace
