// Confirm and cancel of a transaction of business objects: who is asked
// and told in which order when a member refuses or raises, what a confirm
// without changes and a cancel leave behind.
#include "orders_layer_support.h"

#include <unistd.h>

#include <algorithm>

#include "status_support.h"
#include "transaction_support.h"

namespace {

using namespace qyx::test;

// The tests compare the log, where the business objects note their id and the call they got, with
// the state of the bases afterwards. The void helpers use ASSERT, which leaves the helper alone:
// after a failure in one of them the test itself goes on.
class ConfirmAndCancel : public OrdersLayer {
protected:
    // Three customers' business objects: the first a master, the other two
    // its members; whether they all joined.
    bool openTransaction()
    {
        // The objects are appended, and the code below relies on indexes 0 to 2. A test that opens
        // a second transaction has to clear members first, or it would work on the old three.
        for (int i = 0; i < 3; ++i) members.push_back(top("Customer"));
        if (members[0]->base()->beginTransaction() != S_OK) return false;
        // The master has begun the transaction before the others join, and they join in index
        // order. That order is the one in which the tests expect the members to be asked and told.
        for (int i = 1; i < 3; ++i) {
            IDispatch* joining = members[static_cast<std::size_t>(i)]->self();
            if (members[0]->base()->addToTransaction(&joining) != S_OK) return false;
        }
        return true;
    }
    std::string id(int i) { return readText([&](BSTR* t) { return members[static_cast<std::size_t>(i)]->base()->get_objectId(t); }); }
    bool inTransaction(int i)
    {
        VARIANT_BOOL in = VARIANT_FALSE;
        EXPECT_EQ(members[static_cast<std::size_t>(i)]->base()->inTransaction(&in), S_OK);
        return truth(in);
    }

    // A member of the base that answers a Boolean (confirm, cancel), called
    // early- or late-bound; its HRESULT.
    static HRESULT answerOf(BmBaseClass& base, HRESULT (BmBaseClass::*member)(VARIANT_BOOL*), const char* name,
                            bool late, bool& answered)
    {
        // Reset first, so that a failed call cannot leave the caller's old value standing. Callers
        // preset the opposite of what they expect, which makes a missing answer visible.
        answered = false;
        if (!late) {
            VARIANT_BOOL answer = VARIANT_FALSE;
            const HRESULT hr = (base.*member)(&answer);
            answered = truth(answer);
            return hr;
        }
        VariantValue answer;
        const HRESULT hr = lateBound(base.self(), name, DISPATCH_METHOD, {}, answer.out());
        // The variant is read as a Boolean only after success; after a failure it need not hold
        // one, and the answer counts as False.
        answered = hr == S_OK && booleanOf(answer.get());
        return hr;
    }
    static HRESULT confirmOf(BmBaseClass& base, bool late, bool& confirmed)
    {
        return answerOf(base, &BmBaseClass::confirm, "confirm", late, confirmed);
    }
    static HRESULT cancelOf(BmBaseClass& base, bool late, bool& answered)
    {
        return answerOf(base, &BmBaseClass::cancel, "cancel", late, answered);
    }
    static void set(BmBaseClass& base, const std::string& name, const VariantValue& value)
    {
        Bstr attribute(name);
        ASSERT_EQ(base.setAttribute(attribute.address(), value.get(), VariantValue::missing().get()), S_OK) << name;
    }
    static std::string attribute(BmBaseClass& base, const std::string& name)
    {
        Bstr attribute(name);
        VariantValue value;
        EXPECT_EQ(base.getAttribute(attribute.address(), value.out()), S_OK) << name;
        // Null gets a text of its own, so a comparison tells it from an empty text.
        return isNull(value.get()) ? "Null" : variantToString(value.get());
    }
    // A master and the member following it through the reference, joined.
    void join(OrdersTestBusiness& master, OrdersTestBusiness& member)
    {
        // Beginning makes the first base the master; the member is then added through that master,
        // not through its own base.
        ASSERT_EQ(master.base()->beginTransaction(), S_OK);
        IDispatch* joining = member.self();
        ASSERT_EQ(master.base()->addToTransaction(&joining), S_OK);
    }
    // One tick of the idle queue: the pending notifications go out.
    void tick()
    {
        std::int16_t next = 0;
        ASSERT_EQ(app->tasks()->onIdle(&next), S_OK);
    }
    // A form registered on the base, with what it got so far delivered
    // and forgotten.
    ObjectRef<ViewForm> formOn(BmBaseClass& base)
    {
        // The object comes from new with a reference already counted, so it is adopted; sharing it
        // would count one more that nobody gives back.
        auto form = ObjectRef<ViewForm>::adopt(new ViewForm());
        IDispatch* passed = form.get();
        EXPECT_EQ(base.registerNotify(&passed), S_OK);
        // Notifications wait for the idle queue. Running it once and then emptying the list drops
        // what the preparation caused, so later checks see just the events of the step under test.
        tick();
        form->received.clear();
        return form;
    }
    // The events the form got at the next tick.
    std::vector<std::int16_t> delivered(ViewForm& form)
    {
        tick();
        std::vector<std::int16_t> events;
        for (const Received& r : form.received) events.push_back(r.eventType);
        // Emptied after reading, so the next call returns the events that came since this one.
        form.received.clear();
        return events;
    }
    std::int32_t rows(const std::string& table, const std::string& where = "1 = 1")
    {
        // The default condition "1 = 1" holds for every row, so the statement can have its WHERE
        // in either case and a call without a condition counts the whole table.
        return std::stoi(sqlValue("SELECT count(*) FROM " + table + " WHERE " + where));
    }
    static bool inTransactionOf(BmBaseClass& base)
    {
        VARIANT_BOOL in = VARIANT_FALSE;
        EXPECT_EQ(base.inTransaction(&in), S_OK);
        return truth(in);
    }

    // Index 0 is the master, 1 and 2 are the members in the order they joined.
    std::vector<ObjectRef<OrdersTestBusiness>> members;
};

TEST_P(ConfirmAndCancel, TheRefusingMemberAndThoseBeforeItAreToldLastFirst)
{
    ASSERT_TRUE(openTransaction());
    // The middle one refuses, so the log shows both sides: the object before it was asked and has
    // to be told, the third is neither asked nor told.
    members[1]->refuses = true;
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    // A refusal is an answer and not an error: the call succeeds with False, and the error stack
    // stays empty.
    ASSERT_EQ(members[0]->base()->confirm(&confirmed), S_OK);
    EXPECT_FALSE(truth(confirmed));
    // Asked in the order 0, 1 and told in the order 1, 0. The refusing member gets noConfirm as
    // well, ahead of the master.
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm",
                                             id(1) + ":noConfirm(Customer)", id(0) + ":noConfirm(Customer)"}));
    // A refused confirm does not end the transaction, not even for the third member, which was
    // left out of the round.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(inTransaction(i)) << i;
    EXPECT_EQ(stackCount(), 0);
}

TEST_P(ConfirmAndCancel, AnErrorOfAPreConfirmIsARefusalAndReachesTheCaller)
{
    ASSERT_TRUE(openTransaction());
    members[1]->raises = 11011;
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    // Unlike a plain refusal, the raised number comes back as the result of confirm, while the
    // members are told in the same order as for a refusal.
    EXPECT_EQ(numberOf(members[0]->base()->confirm(&confirmed)), 11011);
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm",
                                             id(1) + ":noConfirm(Customer)", id(0) + ":noConfirm(Customer)"}));
    const std::vector<std::int32_t> numbers = stackedNumbers();
    // The stack may hold further entries around the raised one, so the number is searched for and
    // not expected at a fixed place.
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), 11011), numbers.end());
    EXPECT_TRUE(inTransaction(2));
}

TEST_P(ConfirmAndCancel, AConfirmWithoutChangesEndsTheTransactionOfEveryMember)
{
    ASSERT_TRUE(openTransaction());
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_FALSE;
    ASSERT_EQ(members[0]->base()->confirm(&confirmed), S_OK);
    EXPECT_TRUE(truth(confirmed));
    // Every preConfirm comes before the first postConfirm. Both rounds run in joining order,
    // whereas noConfirm runs backwards.
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":preConfirm", id(1) + ":preConfirm", id(2) + ":preConfirm",
                                             id(0) + ":postConfirm", id(1) + ":postConfirm", id(2) + ":postConfirm"}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(inTransaction(i)) << i;
    ObjectRef<Collection> list;
    // The result of the call is not checked: the evidence is that the reference stays empty, so
    // the master has let go of its list.
    members[0]->base()->get_myTransactionList(list.out());
    EXPECT_FALSE(list);
    EXPECT_EQ(stackCount(), 0);
}

TEST_P(ConfirmAndCancel, CancelOnAMemberIsTheMastersAndTellsEveryMember)
{
    ASSERT_TRUE(openTransaction());
    log.clear();
    VARIANT_BOOL answer = VARIANT_TRUE;
    // The cancel is called on the last member, yet the log starts with the master and runs in
    // joining order, as if it had been called there.
    ASSERT_EQ(members[2]->base()->cancel(&answer), S_OK);
    EXPECT_FALSE(truth(answer)) << "the master's cancel answers False";
    EXPECT_EQ(log, (std::vector<std::string>{id(0) + ":postCancel", id(1) + ":postCancel", id(2) + ":postCancel"}));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(inTransaction(i)) << i;
}

TEST_P(ConfirmAndCancel, AnOrderWithTwoLinesIsStoredByTheMastersConfirm)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
    BmBaseClass& o = *order->base();
    BmBaseClass& l = *lines->base();
    // The transaction is opened and the lines are joined before the new order is made, so the
    // order and its lines both belong to it when confirm is called on the order.
    ASSERT_EQ(o.beginTransaction(), S_OK);
    IDispatch* joining = lines->self();
    ASSERT_EQ(o.addToTransaction(&joining), S_OK);
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(o.newObject(VariantValue::missing().get(), &made), S_OK);
    std::int32_t mode = 0;
    ASSERT_EQ(o.getmode(&mode), S_OK);
    EXPECT_EQ(mode, newMode);
    Bstr customer("customer");
    ASSERT_EQ(o.setAttribute(customer.address(), VariantValue::number(2).get(), VariantValue::missing().get()), S_OK);
    // The order's number comes first: its lines take it as their key.
    ASSERT_EQ(o.fillWithNextFreeKey(), S_OK);
    ASSERT_EQ(o.insert(), S_OK) << server->trace();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(l.newObject(VariantValue::missing().get(), &made), S_OK);
        // The next free key is read from the table, which has neither line
        // yet: the positions are given.
        Bstr position("position");
        ASSERT_EQ(l.setAttribute(position.address(), VariantValue::number(i + 1).get(), VariantValue::missing().get()), S_OK);
        ASSERT_EQ(l.insert(), S_OK) << server->trace();
    }
    // Counted after the inserts and still without the new order, because insert does not yet write
    // to the table. The row appears with the confirm, hence the +1 below.
    const std::string orders = sqlValue("SELECT count(*) FROM orders");
    log.clear();
    VARIANT_BOOL confirmed = VARIANT_FALSE;
    ASSERT_EQ(o.confirm(&confirmed), S_OK) << server->trace();
    EXPECT_TRUE(truth(confirmed));
    EXPECT_EQ(std::stoi(sqlValue("SELECT count(*) FROM orders")), std::stoi(orders) + 1);
    // The new order is found as the highest id, which holds because it took the next free key.
    EXPECT_EQ(sqlValue("SELECT count(*) FROM orderline WHERE order_id = (SELECT max(id) FROM orders)"), "2");
    const std::string oid = readText([&](BSTR* t) { return o.get_objectId(t); });
    const std::string lid = readText([&](BSTR* t) { return l.get_objectId(t); });
    EXPECT_EQ(log, (std::vector<std::string>{oid + ":preConfirm", lid + ":preConfirm", oid + ":postConfirm",
                                             lid + ":postConfirm"}));
    VARIANT_BOOL in = VARIANT_TRUE;
    ASSERT_EQ(o.inTransaction(&in), S_OK);
    EXPECT_FALSE(truth(in));
    ASSERT_EQ(l.inTransaction(&in), S_OK);
    EXPECT_FALSE(truth(in));
}

TEST_P(ConfirmAndCancel, AttributesInErrorRefuseTheConfirmBeforeAnyoneIsAsked)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    BmBaseClass& o = *order->base();
    ASSERT_EQ(o.beginTransaction(), S_OK);
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(o.newObject(VariantValue::missing().get(), &made), S_OK);
    std::int32_t errors = 0;
    ASSERT_EQ(o.get_errorCount(&errors), S_OK);
    // The check answers S_OK although it finds attributes in error. Its findings are in the status
    // words and in the error count.
    ASSERT_EQ(o.checkMandatoryFields(), S_OK);
    Bstr customer("customer");
    std::int32_t status = 0;
    ASSERT_EQ(o.getAttributeStatus(customer.address(), &status), S_OK);
    // Only the error bit is compared; the other bits of the status word do not matter here.
    EXPECT_EQ(status & 0x100000, 0x100000);
    // The new order's key is still null too: the object server lists it.
    Bstr key("id");
    ASSERT_EQ(o.getAttributeStatus(key.address(), &status), S_OK);
    EXPECT_EQ(status & 0x100000, 0x100000);
    ASSERT_EQ(o.get_errorCount(&errors), S_OK);
    // The two are customer, which was not set, and id, which no fillWithNextFreeKey has filled.
    EXPECT_EQ(errors, 2);
    log.clear();
    // Emptied so that 11013 of the confirm has to be the single entry at the end.
    app->errorStack()->clearAllErrors();
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    EXPECT_EQ(numberOf(o.confirm(&confirmed)), 11013);
    // Not even the master's preConfirm was called: the errors are looked at before the first
    // member is asked.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{11013});
}

TEST_P(ConfirmAndCancel, ATakenCustomerNumberFailsTheSessionsConfirmAndTheCorrectedOneStoresOnce)
{
    // The first round leaves the inserts to preConfirm, the second makes them itself. Each round
    // stores its customer for good, so the corrected numbers differ: C1009 would be taken in the
    // second round.
    const struct {
        bool late;
        bool insertedByApplication;
        const char* corrected;
    } cases[] = {{false, false, "C1009"}, {true, true, "C1008"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.late ? "late-bound" : "early-bound");
        const ObjectRef<OrdersTestBusiness> customer = top("Customer");
        const ObjectRef<OrdersTestBusiness> addresses = follower(*customer, "addresses", "Address");
        BmBaseClass& cb = *customer->base();
        BmBaseClass& ab = *addresses->base();
        join(*customer, *addresses);
        VARIANT_BOOL made = VARIANT_FALSE;
        ASSERT_EQ(cb.newObject(VariantValue::missing().get(), &made), S_OK);
        set(cb, "number", VariantValue::text("C1001"));
        set(cb, "name", VariantValue::text("Neumann"));
        // The key is filled before the address is made, because the new address takes the
        // customer's id as its reference; the comparison of the two below depends on it.
        ASSERT_EQ(cb.fillWithNextFreeKey(), S_OK);
        if (c.insertedByApplication) {
            ASSERT_EQ(cb.insert(), S_OK);
        }
        ASSERT_EQ(ab.newObject(VariantValue::missing().get(), &made), S_OK);
        ASSERT_EQ(ab.fillWithNextFreeKey(), S_OK);
        set(ab, "street", VariantValue::text("Ringstrasse 1"));
        set(ab, "city", VariantValue::text("Hamburg"));
        if (c.insertedByApplication) {
            ASSERT_EQ(ab.insert(), S_OK);
        }
        const std::string customerId = attribute(cb, "id");
        EXPECT_EQ(attribute(ab, "customer"), customerId);
        // Counted anew in each round, since the round before has added a customer and an address.
        const std::int32_t customers = rows("customer");
        const std::int32_t addressRows = rows("address");
        // The forms are registered after all attributes are set, so they report what the confirm
        // causes and not the preparation.
        const ObjectRef<ViewForm> customerForm = formOn(cb);
        const ObjectRef<ViewForm> addressForm = formOn(ab);
        log.clear();
        app->errorStack()->clearAllErrors();

        bool confirmed = true;
        const std::int32_t number = numberOf(confirmOf(cb, c.late, confirmed));
        EXPECT_FALSE(confirmed);
        EXPECT_GT(number, 10000) << "the object server's message number";
        const std::string cid = objectIdOf(cb);
        const std::string aid = objectIdOf(ab);
        // Both members agreed and the failure came from the session, so all who were asked are
        // told, last first. The text in brackets is not the class of the told object: the address
        // gets "Customer" too.
        EXPECT_EQ(log, (std::vector<std::string>{cid + ":preConfirm", aid + ":preConfirm", aid + ":noConfirm(Customer)",
                                                 cid + ":noConfirm(Customer)"}));
        const std::vector<StackEntry> stack = stackEntries(*app->errorStack());
        ASSERT_FALSE(stack.empty());
        // The number that confirm returns is that of the newest entry. The object server's own
        // entry is searched for by its "FW:" id, wherever it lies on the stack.
        EXPECT_EQ(stack.back().number, number) << ::testing::PrintToString(stack);
        EXPECT_TRUE(std::any_of(stack.begin(), stack.end(),
                                [&](const StackEntry& e) { return e.errorId == "FW:" + std::to_string(number); }))
            << "the object server's error object: " << ::testing::PrintToString(stack);
        // A single event with combined bits is expected, not one event for each change. For the
        // address in the first round that is 0x140 | 0x2 = 0x142.
        EXPECT_EQ(delivered(*customerForm), std::vector<std::int16_t>{0x140});
        // The insert into the addresses' container that preConfirm made
        // adds its 2.
        EXPECT_EQ(delivered(*addressForm),
                  std::vector<std::int16_t>{static_cast<std::int16_t>(c.insertedByApplication ? 0x140 : 0x142)});
        // The transaction is whole and nothing is stored.
        EXPECT_TRUE(inTransactionOf(cb));
        EXPECT_TRUE(inTransactionOf(ab));
        // The rejected number is still in the object, so the caller can correct this one attribute
        // and need not enter the rest again.
        EXPECT_EQ(attribute(cb, "number"), "C1001");
        EXPECT_EQ(attribute(ab, "city"), "Hamburg");
        EXPECT_EQ(rows("customer"), customers);
        EXPECT_EQ(rows("address"), addressRows);

        Bstr numberName("number");
        // Late-bound the third argument is simply left out; early-bound it has to be passed as a
        // missing variant.
        if (c.late)
            ASSERT_EQ(lateBound(cb.self(), "setBmAttribute", DISPATCH_METHOD,
                                {textArg("number").get(), textArg(c.corrected).get()}),
                      S_OK);
        else
            ASSERT_EQ(cb.setBmAttribute(numberName.address(), VariantValue::text(c.corrected).get(),
                                        VariantValue::missing().get()),
                      S_OK);
        log.clear();
        // No new beginTransaction and no new insert: the transaction that failed is confirmed a
        // second time.
        ASSERT_EQ(confirmOf(cb, c.late, confirmed), S_OK) << server->trace();
        EXPECT_TRUE(confirmed);
        // One row more than before the failed attempt, so that attempt left nothing behind and the
        // second did not store twice.
        EXPECT_EQ(rows("customer"), customers + 1);
        EXPECT_EQ(rows("customer", "customer_no = '" + std::string(c.corrected) + "' AND id = " + customerId), 1);
        EXPECT_EQ(rows("address"), addressRows + 1);
        EXPECT_EQ(rows("address", "city = 'Hamburg' AND customer = " + customerId), 1);
        EXPECT_FALSE(inTransactionOf(cb));
        EXPECT_FALSE(inTransactionOf(ab));
    }
}

TEST_P(ConfirmAndCancel, CancelPutsAStoredOrderBackAndDropsTheLineNobodyInserted)
{
    // Both rounds can work on order 1 because the cancel leaves the database as it was.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late-bound" : "early-bound");
        const ObjectRef<OrdersTestBusiness> order = top("Order");
        const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
        BmBaseClass& o = *order->base();
        BmBaseClass& l = *lines->base();
        join(*order, *lines);
        ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(1).get()).get()), S_OK);
        set(o, "state", VariantValue::text("C"));
        // Positions in the container count from 0 here, so this makes the order's first line the
        // current one, which Delete then takes.
        std::int32_t first = 0;
        VariantValue realIndex;
        VARIANT_BOOL done = VARIANT_FALSE;
        ASSERT_EQ(l.setPosition(&first, realIndex.out(), VariantValue::missing().get(), &done), S_OK);
        ASSERT_TRUE(truth(done));
        ASSERT_EQ(l.Delete(), S_OK);
        VARIANT_BOOL made = VARIANT_FALSE;
        // This line is made but not inserted, so it is the lines' current object without being in
        // their container. Cancel has to undo a changed order, a deleted line and this one
        // together.
        ASSERT_EQ(l.newObject(VariantValue::missing().get(), &made), S_OK);
        set(l, "position", VariantValue::number(3));
        const ObjectRef<ViewForm> orderForm = formOn(o);
        const ObjectRef<ViewForm> linesForm = formOn(l);
        log.clear();

        bool answered = true;
        ASSERT_EQ(cancelOf(o, late, answered), S_OK);
        EXPECT_FALSE(answered) << "the master's cancel answers False";
        EXPECT_EQ(sqlValue("SELECT state FROM orders WHERE id = 1"), "S");
        // The table holds both lines before and after. The container is checked separately below,
        // because the delete had changed it in memory.
        EXPECT_EQ(rows("orderline", "order_id = 1"), 2);
        EXPECT_EQ(attribute(o, "state"), "S");
        VARIANT_BOOL isNew = VARIANT_TRUE;
        ASSERT_EQ(l.isNew(&isNew), S_OK);
        EXPECT_FALSE(truth(isNew)) << "the new line is dropped";
        ObjectRef<IDispatch> container;
        l.get_myBdDataContainer(container.out());
        ASSERT_TRUE(container);
        VariantValue count;
        ASSERT_EQ(lateBound(container.get(), "Count", DISPATCH_PROPERTYGET, {}, count.out()), S_OK);
        // The deleted line is back and the new one is not among them: 2, not 1 or 3.
        EXPECT_EQ(longOf(count.get()), 2);
        // With the 1 of the order attached again and of the lines' new
        // object dropped.
        EXPECT_EQ(delivered(*orderForm), std::vector<std::int16_t>{0xC0 | 1});
        // Again one event with combined bits: 0xC2 | 1 = 0xC3 for the lines, against 0xC0 | 1 =
        // 0xC1 for the order.
        EXPECT_EQ(delivered(*linesForm), std::vector<std::int16_t>{0xC2 | 1});
        EXPECT_EQ(log, (std::vector<std::string>{objectIdOf(o) + ":postCancel", objectIdOf(l) + ":postCancel"}));
        EXPECT_FALSE(inTransactionOf(o));
        EXPECT_FALSE(inTransactionOf(l));
        EXPECT_EQ(stackCount(), 0);
    }
}

TEST_P(ConfirmAndCancel, CancelOnAMemberAnswersWhatTheMastersBusinessObjectAnswers)
{
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late-bound" : "early-bound");
        // openTransaction appends, so without this the second round would test the three objects
        // of the first.
        members.clear();
        ASSERT_TRUE(openTransaction());
        // With an answer set, the master's business object replies itself and the base's cancel
        // does not run: no postCancel is logged and all three stay in the transaction.
        members[0]->cancelAnswer = true;
        log.clear();
        bool answered = false;
        ASSERT_EQ(cancelOf(*members[1]->base(), late, answered), S_OK);
        EXPECT_TRUE(answered);
        EXPECT_EQ(log, std::vector<std::string>{id(0) + ":cancel"}) << "nothing else happens on the member";
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(inTransaction(i)) << i;
        // Without the preset answer the cancel takes its normal course and ends this round's
        // transaction before the next one opens.
        members[0]->cancelAnswer.reset();
        ASSERT_EQ(cancelOf(*members[0]->base(), late, answered), S_OK);
    }
}

TEST_P(ConfirmAndCancel, ContainerDeleteOfAnOrdersLinesThenConfirmRemovesTheirRows)
{
    // The confirm really removes the rows, so the second round needs another order that still has
    // its lines. The last figure is the number of lines the order starts with.
    const struct {
        std::int32_t order;
        bool late;
        std::int32_t lines;
    } cases[] = {{1, false, 2}, {3, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.late ? "late-bound" : "early-bound");
        const std::string ofOrder = "order_id = " + std::to_string(c.order);
        ASSERT_EQ(rows("orderline", ofOrder), c.lines);
        // The lines of all other orders, counted beforehand, to show that the delete does not
        // reach beyond this order's container.
        const std::int32_t others = rows("orderline") - c.lines;
        const ObjectRef<OrdersTestBusiness> order = top("Order");
        const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
        BmBaseClass& o = *order->base();
        BmBaseClass& l = *lines->base();
        join(*order, *lines);
        ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(c.order).get()).get()), S_OK);
        if (c.late)
            ASSERT_EQ(lateBound(l.self(), "containerDelete", DISPATCH_METHOD, {}), S_OK);
        else
            ASSERT_EQ(l.containerDelete(), S_OK);
        EXPECT_EQ(rows("orderline", ofOrder), c.lines) << "nothing is written before the confirm";
        bool confirmed = false;
        ASSERT_EQ(confirmOf(o, c.late, confirmed), S_OK) << server->trace();
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(rows("orderline", ofOrder), 0);
        EXPECT_EQ(rows("orderline"), others);
        // The order itself remains: emptying the container of its lines does not delete the object
        // they follow.
        EXPECT_EQ(rows("orders", "id = " + std::to_string(c.order)), 1);
    }
}

TEST_P(ConfirmAndCancel, ALostLinkFailsTheConfirmAndAfterAReadTheNextStoresEachRowOnce)
{
    if (GetParam() != TestDatabase::PostgreSQL) GTEST_SKIP() << "a link to a server is lost";
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late-bound" : "early-bound");
        const ObjectRef<OrdersTestBusiness> order = top("Order");
        const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
        BmBaseClass& o = *order->base();
        BmBaseClass& l = *lines->base();
        join(*order, *lines);
        VARIANT_BOOL made = VARIANT_FALSE;
        ASSERT_EQ(o.newObject(VariantValue::missing().get(), &made), S_OK);
        set(o, "customer", VariantValue::number(2));
        ASSERT_EQ(o.fillWithNextFreeKey(), S_OK);
        ASSERT_EQ(o.insert(), S_OK);
        // Kept as text while the new object is at hand, to find exactly this order's rows after
        // the second confirm.
        const std::string orderId = attribute(o, "id");
        for (int i = 1; i <= 2; ++i) {
            ASSERT_EQ(l.newObject(VariantValue::missing().get(), &made), S_OK);
            set(l, "position", VariantValue::number(i));
            set(l, "article", VariantValue::number(i));
            ASSERT_EQ(l.insert(), S_OK);
        }
        // Taken after the inserts, which have not reached the tables, so the same figures hold
        // after the failed confirm and are the base for +1 and +2 later.
        const std::int32_t orders = rows("orders");
        const std::int32_t orderLines = rows("orderline");

        // The server ends the session's backend; a connection of its own
        // asks it to.
        const std::string others =
            "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
        // The condition leaves out the asking connection itself. A result of "0" would mean that
        // no other connection was there to end, and the test would prove nothing.
        ASSERT_NE(sqlValue("SELECT count(pg_terminate_backend(pid)) " + others), "0");
        // Ending a backend is only requested by that call, so its disappearance is awaited: up to
        // 500 rounds of 10 ms, about 5 seconds plus the time of the queries.
        for (int i = 0; i < 500 && sqlValue("SELECT count(*) " + others) != "0"; ++i) ::usleep(10000);
        ASSERT_EQ(sqlValue("SELECT count(*) " + others), "0");
        log.clear();
        app->errorStack()->clearAllErrors();

        bool confirmed = true;
        const std::int32_t number = numberOf(confirmOf(o, late, confirmed));
        EXPECT_FALSE(confirmed);
        EXPECT_GT(number, 10000) << "an object server's message";
        const std::vector<StackEntry> stack = stackEntries(*app->errorStack());
        ASSERT_FALSE(stack.empty());
        EXPECT_EQ(stack.back().number, number) << ::testing::PrintToString(stack);
        // Besides the message whose number confirm returns, the stack has to hold at least one
        // more entry about the failure.
        EXPECT_GT(stack.size(), 1u) << "the statuses of the failure: " << ::testing::PrintToString(stack);
        EXPECT_TRUE(inTransactionOf(o));
        EXPECT_TRUE(inTransactionOf(l));
        EXPECT_EQ(attribute(o, "customer"), "2");
        // The second line is the current one, with article 2: the failed confirm has not moved the
        // position or dropped the values.
        EXPECT_EQ(attribute(l, "article"), "2");
        EXPECT_EQ(rows("orders"), orders);
        EXPECT_EQ(rows("orderline"), orderLines);

        // One read through the session links it again.
        ASSERT_TRUE(stored("Customer", "id", VariantValue::number(2).get()));
        log.clear();
        // Nothing is inserted again before this confirm. One order and two lines more show that
        // the objects kept from the failed attempt are stored, each a single time.
        ASSERT_EQ(confirmOf(o, late, confirmed), S_OK) << server->trace();
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(rows("orders"), orders + 1);
        EXPECT_EQ(rows("orders", "id = " + orderId + " AND customer = 2"), 1);
        EXPECT_EQ(rows("orderline"), orderLines + 2);
        EXPECT_EQ(rows("orderline", "order_id = " + orderId), 2);
    }
}

// Every test runs once for each database; GetParam tells which, and the lost-link test uses it to
// skip SQLite.
INSTANTIATE_TEST_SUITE_P(Databases, ConfirmAndCancel, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
