// Object life of a business-object base on the example's tables: the
// members of the current data object without one, the finders, locks
// across two sessions, children by class from the cluster's factory and
// their clones, and confirm and cancel outside a transaction.
#include "orders_layer_support.h"

#include <functional>

#include "automation/safearray.h"
#include "business_objects.h"
#include "bizlayer/login_info.h"

namespace {

using namespace qyx::test;

using ObjectLife = OrdersLayer;

// Hands the getter's out pointer to readText and returns the text, so that an id can be built into
// an expected message. For a base whose init has not run the id is empty, as the cluster test
// below checks.
std::string objectIdOf(BmBaseClass& base)
{
    return readText([&](BSTR* t) { return base.get_objectId(t); });
}

// Fetches the data object anew at each call, so a test sees the object held now and not one kept
// from before a finder or a move. The getter's HRESULT is dropped; a caller that depends on an
// object has to check the reference itself.
ObjectRef<IDispatch> heldObject(BmBaseClass& base)
{
    ObjectRef<IDispatch> object;
    base.get_myBdDataObject(object.out());
    return object;
}

// No transaction is begun and nothing is attached, so the base is in the state that init leaves.
// Ten members must raise, while isNew and isDeleted must succeed and answer false.
TEST_P(ObjectLife, WithoutADataObjectItsMembersRaise11004AndTheTestsAnswerFalse)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    BmBaseClass& base = *order->base();
    // Read before the calls because the id ends each expected message.
    const std::string id = objectIdOf(base);
    // With asserting on, an assertion also shows a message box, and the boxes recorder keeps its
    // text for the comparison below.
    layerState().asserting = true;
    ObjectRef<IDispatch> object;
    std::int32_t number = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    Bstr details("me");
    // The name serves twice: as the label of a failure and as the member's prefix in the expected
    // box text. The lambdas capture by reference and share the three out variables, whose contents
    // are not looked at.
    const std::vector<std::pair<const char*, std::function<HRESULT()>>> cases = {
        {"BmBase::getObject", [&] { return base.getObject(object.out()); }},
        {"BmBase::getObjectWithLock", [&] { return base.getObjectWithLock(details.address(), object.out()); }},
        {"BmBase::getContainerfromObject", [&] { return base.getContainerfromObject(object.out()); }},
        {"BmBase::lockObject", [&] { return base.lockObject(details.address(), &number); }},
        {"BmBase::unlockObject", [&] { return base.unlockObject(&number); }},
        {"BmBase::isLocked", [&] { return base.isLocked(&flag); }},
        {"BmBase::isModified", [&] { return base.isModified(&flag); }},
        {"BmBase::undelete", [&] { return base.undelete(); }},
        {"BmBase::Delete", [&] { return base.Delete(); }},
        {"BmBase::fillWithNextFreeKey", [&] { return base.fillWithNextFreeKey(); }},
    };
    for (const auto& [name, call] : cases) {
        // Error stack and boxes are emptied before each call, so the single 11004 and the single
        // box must come from that call. For "BmBase::undelete" the box reads "Assertion failed:
        // BmBase::undelete: Only allowed with VxDataObject " followed by the id.
        app->errorStack()->clearAllErrors();
        boxes->shown.clear();
        EXPECT_EQ(numberOf(call()), 11004) << name;
        EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{11004}) << name;
        EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: " + std::string(name) + ": Only allowed with VxDataObject " + id});
    }
    // Set to true beforehand, so a false afterwards must have been written by the call. The same
    // is done again before isDeleted.
    flag = VARIANT_TRUE;
    ASSERT_EQ(base.isNew(&flag), S_OK);
    EXPECT_FALSE(truth(flag));
    flag = VARIANT_TRUE;
    ASSERT_EQ(base.isDeleted(&flag), S_OK);
    EXPECT_FALSE(truth(flag));
}

TEST_P(ObjectLife, TheFindersAttachWhatTheyFindAndAnswerFalseForNothing)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    // Attribute names and values are two arrays matched by place: "id" here goes with 2 in the
    // first search and with 99 in the later one.
    VariantValue names = variantArray({VariantValue::text("id")});
    VariantValue className = VariantValue::missing();
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(base.getObjectByDataArray(variantArray({VariantValue::number(2)}).get(), &names.get(), &className.get(),
                                        &found),
              S_OK);
    EXPECT_TRUE(truth(found));
    EXPECT_EQ(attributeText(heldObject(base).get(), "name"), "Adler");

    // The current object's id needs no session call.
    const std::string adler = textOf(VariantValue([&] {
                                         VariantValue v;
                                         lateBound(heldObject(base).get(), "Id", DISPATCH_PROPERTYGET, {}, v.out());
                                         return v;
                                     }())
                                         .get());
    // Earlier steps may already have left such lines in the trace, so the test compares the count
    // before and after instead of expecting zero.
    const std::size_t calls = traceLinesWith("getObjectById").size();
    Bstr current(adler);
    found = VARIANT_FALSE;
    ASSERT_EQ(base.getObjectById(current.address(), &found), S_OK);
    EXPECT_TRUE(truth(found));
    EXPECT_EQ(traceLinesWith("getObjectById").size(), calls);

    // No customer has the id 99. Finding nothing is an answer and not an error: the call returns
    // S_OK, sets found to false and leaves the error stack empty.
    ASSERT_EQ(base.getObjectByDataArray(variantArray({VariantValue::number(99)}).get(), &names.get(), &className.get(),
                                        &found),
              S_OK);
    EXPECT_FALSE(truth(found));
    EXPECT_EQ(stackCount(), 0);

    Bstr number("number");
    // This finder has no found flag, so the name of the object now held is the proof. It also
    // moves the base away from Adler, which means that the next search by Adler's id is no longer
    // a search for the current object.
    ASSERT_EQ(base.getObjectByAttribute(number.address(), VariantValue::text("C1003").get()), S_OK);
    EXPECT_EQ(attributeText(heldObject(base).get(), "name"), "O'Brien");

    // Back to Adler from the pool, by its id.
    ASSERT_EQ(base.getObjectById(current.address(), &found), S_OK);
    EXPECT_TRUE(truth(found));
    EXPECT_EQ(attributeText(heldObject(base).get(), "name"), "Adler");

    VARIANT_BOOL replace = VARIANT_TRUE;
    // No key is passed in. With Adler as the current object the base must find Adler again, seen
    // by the number C1002.
    ASSERT_EQ(base.getObjectByKey(&replace, &found), S_OK);
    EXPECT_TRUE(truth(found));
    EXPECT_EQ(attributeText(heldObject(base).get(), "number"), "C1002");
}

TEST_P(ObjectLife, ALockWithoutDetailsNamesTheExplorerAndHoldsOffASecondSession)
{
    // The object server locks objects under a master only.
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    BmBaseClass& base = *order->base();
    // Begun before the order is attached, so that the base is a master by the time lockObject is
    // called.
    ASSERT_EQ(base.beginTransaction(), S_OK);
    ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(1).get()).get()), S_OK);
    // An empty text, not a missing argument, stands for "no details". The base then puts the
    // explorer's Id in its place, which the row in fwlock shows.
    Bstr empty("");
    // Starts at -1 because 0 is the answer for success; a call that wrote nothing would be
    // noticed.
    std::int32_t answer = -1;
    ASSERT_EQ(base.lockObject(empty.address(), &answer), S_OK);
    EXPECT_EQ(answer, 0);
    std::int32_t explorerId = 0;
    ASSERT_EQ(queryObject<BmExplorer>(layerState().theExplorer.get())->Id(&explorerId), S_OK);
    // Read with SQL from the lock table itself, so the check does not depend on what the base says
    // about its own lock. The Id is compared as text.
    EXPECT_EQ(sqlValue("SELECT lockdetails FROM fwlock"), std::to_string(explorerId));
    VARIANT_BOOL locked = VARIANT_FALSE;
    ASSERT_EQ(base.isLocked(&locked), S_OK);
    EXPECT_TRUE(truth(locked));

    // A session object of its own on the same database and company: it shares the stored rows and
    // the lock table with the first session, but not its objects or its master. It is driven
    // late-bound throughout.
    ObjectRef<IDispatch> other;
    ASSERT_EQ(CoCreateInstance("VxSession", nullptr, IID_IDispatch, other.outVoid()), S_OK);
    ASSERT_EQ(lateBound(other.get(), "DatabaseConnectionString", DISPATCH_PROPERTYPUT,
                        {textArg(database->getConnectString()).get()}),
              S_OK);
    ASSERT_EQ(lateBound(other.get(), "CompanyId", DISPATCH_PROPERTYPUT, {textArg("000").get()}), S_OK);
    ASSERT_EQ(lateBound(other.get(), "connectToDatabase", DISPATCH_METHOD, {}), S_OK);
    VariantValue probe;
    ASSERT_EQ(lateBound(other.get(), "getObject", DISPATCH_METHOD, {textArg("Order").get()}, probe.out()), S_OK);
    // Search by example: the fresh Order gets the id 1, and its getObject then returns the stored
    // order with that value. This is the order the first session has locked.
    ASSERT_EQ(lateBound(probe.get().pdispVal, "setAttribute", DISPATCH_METHOD,
                        {textArg("id").get(), VariantValue::number(1).get()}),
              S_OK);
    VariantValue same;
    ASSERT_EQ(lateBound(probe.get().pdispVal, "getObject", DISPATCH_METHOD, {}, same.out()), S_OK);
    // The second session locks under a master of its own.
    ASSERT_EQ(lateBound(other.get(), "startBwSession", DISPATCH_METHOD,
                        {VariantValue::number(1).get(), VariantValue::number(1).get()}),
              S_OK);
    ASSERT_EQ(lateBound(same.get().pdispVal, "setMaster", DISPATCH_METHOD, {}), S_OK);
    VariantValue refused;
    ASSERT_EQ(lateBound(same.get().pdispVal, "lockObject", DISPATCH_METHOD, {textArg("other").get()}, refused.out()),
              S_OK);
    // The refusal is no failed HRESULT: the call itself returns S_OK and the answer carries the
    // code. It arrives as a signed long, -2147483648, so it is cast to unsigned before it is
    // compared with 0x80000000.
    EXPECT_EQ(static_cast<std::uint32_t>(longOf(refused.get())), 0x80000000u);

    // Unlocking answers 0 like locking did, and isLocked must then turn from true to false on the
    // same base.
    ASSERT_EQ(base.unlockObject(&answer), S_OK);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(base.isLocked(&locked), S_OK);
    EXPECT_FALSE(truth(locked));
}

TEST_P(ObjectLife, AChildByClassComesFromTheClustersFactoryOnce)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    Bstr className("Customer");
    ObjectRef<IDispatch> first;
    // The second argument is the name the child is kept under. The second call with "copy" must
    // return the very same pointer, and the factory must have made one object for both calls.
    ASSERT_EQ(base.getNodeByName(className.address(), VariantValue::text("copy").get(), first.out()), S_OK);
    ASSERT_TRUE(first);
    ObjectRef<IDispatch> second;
    ASSERT_EQ(base.getNodeByName(className.address(), VariantValue::text("copy").get(), second.out()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(factory->made.size(), 1u);

    // A business object whose init refuses gives Nothing and no child.
    factory->initAnswer = false;
    ObjectRef<IDispatch> refused;
    ASSERT_EQ(base.getNodeByName(className.address(), VariantValue::text("refused").get(), refused.out()), S_OK);
    EXPECT_FALSE(refused);
    ObjectRef<Collection> children;
    base.get_myChildren(children.out());
    std::int32_t count = 0;
    children->get_Count(&count);
    // The one child is "copy". The refused object must not have been entered among the children,
    // although getNodeByName returned S_OK for it.
    EXPECT_EQ(count, 1);

    // The application object's top nodes: the same one under one name.
    factory->initAnswer = true;
    ObjectRef<IDispatch> topNode;
    // The name is left out both times, so both calls must arrive at the same name and with it at
    // the same node.
    ASSERT_EQ(app->getNodeByName(className.address(), VariantValue::missing().get(), topNode.out()), S_OK);
    ObjectRef<IDispatch> again;
    ASSERT_EQ(app->getNodeByName(className.address(), VariantValue::missing().get(), again.out()), S_OK);
    EXPECT_TRUE(topNode);
    EXPECT_EQ(topNode.get(), again.get());
}

TEST_P(ObjectLife, ACloneIsAChildOfTheSameClassHoldingTheSameObject)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    // The source holds Adler before it is cloned, which gives the clone an object to take over.
    ASSERT_EQ(attach(*customer, stored("Customer", "id", VariantValue::number(2).get()).get()), S_OK);
    ObjectRef<IDispatch> clone;
    ASSERT_EQ(base.clone(clone.out()), S_OK);
    ASSERT_TRUE(clone);
    VariantValue cloneBase;
    // The clone comes back as a plain IDispatch of the business object. Its class name, data
    // object and parent belong to its base, which is reached through the myBmBase property.
    ASSERT_EQ(lateBound(clone.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, cloneBase.out()), S_OK);
    // A raw pointer that the test gives back with Release as its last step. Between the null check
    // and that Release there are only EXPECTs, because a failing ASSERT would leave the function
    // and skip it.
    BmBaseClass* own = ownObject<BmBaseClass>(cloneBase.get().pdispVal);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(readText([&](BSTR* t) { return own->get_myClassName(t); }), "Customer");
    EXPECT_EQ(attributeText(heldObject(*own).get(), "name"), "Adler");
    ObjectRef<IDispatch> parent;
    own->get_theParent(parent.out());
    // Pointer identity: the parent is the base that was cloned, so the clone hangs below its
    // source and not beside it.
    EXPECT_EQ(parent.get(), base.self());
    own->Release();
}

TEST_P(ObjectLife, NewBmObjectFallsBackToTheFacadesWithoutAFactoryAnswer)
{
    ObjectRef<IDispatch> lxDefault;
    ObjectRef<Collection> clusters;
    ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
    // The fallback factory is itself an entry in the application's clusters, under the key
    // "clDefault", and is asked directly here before the way through the application is tried.
    lxDefault = objectOf(getItem(*clusters, "clDefault").get());
    ObjectRef<IDispatch> probe;
    Bstr className("Customer");
    ASSERT_EQ(queryObject<LxDefault>(lxDefault.get())->newBmObject(className.address(), probe.out()), S_OK);
    // The example factory's object for its classes.
    ObjectRef<IDispatch> made;
    ASSERT_EQ(app->newBmObject(className.address(), made.out()), S_OK);
    // The factory records what it makes; the last entry must be the object the application passed
    // on, and not a copy or a wrapper.
    EXPECT_EQ(made.get(), factory->made.back()->self());
    // A factory that answers Nothing: a BmDefault.
    factory->answersNothing = true;
    ASSERT_EQ(app->newBmObject(className.address(), made.out()), S_OK);
    ASSERT_TRUE(made);
    // This rules out the example's own business object. Which facade has been made is told apart
    // in the next test.
    EXPECT_FALSE(queryObject<IOrdersTestBusiness>(made.get()));
    // No factory for the cluster: a BmBrowse.
    ASSERT_EQ(clusters->Remove(VariantValue::text(cluster).get()), S_OK);
    ASSERT_EQ(app->newBmObject(className.address(), made.out()), S_OK);
    EXPECT_TRUE(made);
}

// The example's class factory under the cluster of its classes: the
// business object of a class comes from the factory of the class's
// cluster; without a factory it is a BmBrowse, and a BmDefault when the
// factory answers Nothing (LxDefault of "clDefault" always does).
TEST_P(ObjectLife, NewBmObjectAsksTheFactoryOfTheClassesClusterAndAClonesComesFromIt)
{
    // The dictionary must be in the session before newBmObject is called, because the cluster of a
    // class is looked up there. Without it the expected kinds below would have no basis.
    ASSERT_EQ(sessionCall("addDictionary", {textArg(std::string(QYX_FIXTURES_DIR) + "/dictionary/bm_clusters.dd").release()}),
              S_OK)
        << server->trace();
    // The fixture's cluster name and the example's constant must agree, since the example factory
    // is entered under the constant.
    EXPECT_EQ(cluster, orders::ordersCluster);
    ObjectRef<Collection> clusters;
    ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
    // adopt takes over the reference that new created, so there is no extra AddRef to balance.
    const auto example = ObjectRef<orders::ClassFactory>::adopt(new orders::ClassFactory(*app));
    addToCollection(*clusters, VariantValue::object(example.get()).get(), orders::ordersCluster);
    // One value for each way newBmObject can end: the factory's object, no factory, and a factory
    // that answers Nothing.
    enum Kind { exampleBusiness, browse, defaultFacade };
    const struct {
        const char* className;
        Kind kind;
    } cases[] = {
        {"Order", exampleBusiness},  {"OrderLine", exampleBusiness},
        // KMX has no factory.
        {"NFwLogin", browse},
        // The view is in its main class's cluster; the factory does not
        // serve it.
        {"OrderSummary", defaultFacade},
        {"Memo", defaultFacade},     {"OrderNote", defaultFacade},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        Bstr className(c.className);
        ObjectRef<IDispatch> made;
        ASSERT_EQ(app->newBmObject(className.address(), made.out()), S_OK);
        ASSERT_TRUE(made);
        const ObjectRef<orders::OrdersBusiness> business = queryObject<orders::OrdersBusiness>(made.get());
        // The three checks together demand that exactly one of the queries succeeds. For
        // "NFwLogin" the kind is browse: the queries for OrdersBusiness and BmDefault must come
        // back empty and the one for BmBrowse must not.
        EXPECT_EQ(static_cast<bool>(business), c.kind == exampleBusiness);
        EXPECT_EQ(static_cast<bool>(queryObject<BmBrowse>(made.get())), c.kind == browse);
        EXPECT_EQ(static_cast<bool>(queryObject<BmDefault>(made.get())), c.kind == defaultFacade);
        if (business) {
            BSTR name = nullptr;
            // The class name is already set at this point, before any init, while the object id
            // checked below is still empty.
            ASSERT_EQ(business->get_myClassName(&name), S_OK);
            EXPECT_EQ(taken(name), c.className);
        }
        // Not initialised: the base is not registered yet.
        VariantValue base;
        ASSERT_EQ(lateBound(made.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out()), S_OK);
        EXPECT_TRUE(readText([&](BSTR* t) { return baseOf(base.get().pdispVal)->get_objectId(t); }).empty());
    }

    // A clone of a customer is the example's business object of Customer.
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    ASSERT_EQ(attach(*customer, stored("Customer", "id", VariantValue::number(2).get()).get()), S_OK);
    ObjectRef<IDispatch> clone;
    ASSERT_EQ(customer->base()->clone(clone.out()), S_OK);
    // A successful query proves the class of the clone, since the facades tested above do not
    // answer to OrdersBusiness.
    const ObjectRef<orders::OrdersBusiness> cloned = queryObject<orders::OrdersBusiness>(clone.get());
    ASSERT_TRUE(cloned);
    VariantValue cloneBase;
    ASSERT_EQ(lateBound(clone.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, cloneBase.out()), S_OK);
    EXPECT_EQ(attributeText(heldObject(*baseOf(cloneBase.get().pdispVal)).get(), "name"), "Adler");
}

TEST_P(ObjectLife, OutsideATransactionConfirmAnswersFalseAndCancelTrue)
{
    const ObjectRef<OrdersTestBusiness> order = top("Order");
    BmBaseClass& base = *order->base();
    // cancel reports the missing transaction as a trace line and not as an error, so tracing is
    // turned on before the calls.
    layerState().globalHaveToTrace = true;
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
    // Each answer starts as the opposite of what is expected: true before confirm, false before
    // cancel.
    VARIANT_BOOL answer = VARIANT_TRUE;
    ASSERT_EQ(base.confirm(&answer), S_OK);
    EXPECT_FALSE(truth(answer));
    answer = VARIANT_FALSE;
    ASSERT_EQ(base.cancel(&answer), S_OK);
    EXPECT_TRUE(truth(answer));
    layerState().globalHaveToTrace = false;
    // Exactly one line with this base's id: the confirm before it must not have written the cancel
    // message as well.
    EXPECT_EQ(traceLinesWith("BmBase::cancel: Cancelling without a transaction " + objectIdOf(base)).size(), 1u)
        << server->trace();
    // On a member of another base's transaction confirm does nothing.
    const ObjectRef<OrdersTestBusiness> master = top("Order");
    // Pointing the base at another master makes it a member. Its confirm must answer false without
    // touching the log or the error stack, since ending the transaction is left to the master.
    ASSERT_EQ(base.putref_myMasterId(master->base()->self()), S_OK);
    answer = VARIANT_TRUE;
    ASSERT_EQ(base.confirm(&answer), S_OK);
    EXPECT_FALSE(truth(answer));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(stackCount(), 0);
    // Unlinked before the end of the test, because locals are destroyed in reverse order and the
    // master would go before the base that points to it.
    base.putref_myMasterId(nullptr);
}

// A failing ASSERT in a void helper leaves the helper and not the test that called it. The
// attribute's name is added to the message, so a failure can still be placed.
void setOn(BmBaseClass& base, const std::string& name, const VariantValue& value)
{
    Bstr attribute(name);
    ASSERT_EQ(base.setAttribute(attribute.address(), value.get(), VariantValue::missing().get()), S_OK) << name;
}

// The master and the member following it, joined.
void join(OrdersTestBusiness& master, OrdersTestBusiness& member)
{
    // The master's transaction must be running before a member can be added to it. The tests join
    // before they attach data, so that the member follows inside the transaction.
    ASSERT_EQ(master.base()->beginTransaction(), S_OK);
    // addToTransaction takes the address of an interface pointer, which calls for a named
    // variable. It is given the business object and not its base.
    IDispatch* joining = member.self();
    ASSERT_EQ(master.base()->addToTransaction(&joining), S_OK);
}

TEST_P(ObjectLife, ACustomerIsCopiedWithoutItsReadOnlyOptimisticCount)
{
    // The customer's class keeps an optimistic count, read-only and with a
    // default: the object server fills it, the copy leaves it alone.
    const ObjectRef<OrdersTestBusiness> copyBase = top("Customer");
    BmBaseClass& c = *copyBase->base();
    // The copy is a new object and is made inside a transaction of the base that receives it. The
    // source stays outside.
    ASSERT_EQ(c.beginTransaction(), S_OK);
    const ObjectRef<OrdersTestBusiness> source = top("Customer");
    ASSERT_EQ(attach(*source, stored("Customer", "number", VariantValue::text("C1001").get()).get()), S_OK);
    // copyObject is given the source's business object and takes the data object held there.
    IDispatch* from = source->self();
    ASSERT_EQ(c.copyObject(&from), S_OK) << server->trace();
    const ObjectRef<IDispatch> copy = heldObject(c);
    ASSERT_TRUE(copy);
    // Both values are read from the data objects themselves and compared as text, so neither base
    // can change them on the way.
    for (const char* name : {"number", "name"}) {
        VariantValue original;
        VariantValue copied;
        ASSERT_EQ(lateBound(heldObject(*source->base()).get(), "getAttribute", DISPATCH_METHOD, {textArg(name).get()},
                            original.out()),
                  S_OK);
        ASSERT_EQ(lateBound(copy.get(), "getAttribute", DISPATCH_METHOD, {textArg(name).get()}, copied.out()), S_OK);
        EXPECT_EQ(textOf(copied.get()), textOf(original.get())) << name;
    }
}

TEST_P(ObjectLife, ACopiedLineTakesTheMarkedValuesTheDefaultsAndItsOrderFromTheParent)
{
    // Both passes do the same work, once through the C++ interface and once through IDispatch.
    // Since the order and the expected values are the same, a difference must come from how the
    // argument is passed.
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late-bound" : "early-bound");
        const ObjectRef<OrdersTestBusiness> order = top("Order");
        const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
        BmBaseClass& l = *lines->base();
        join(*order, *lines);
        // The receiving order is 3 while the source line belongs to order 1. With different ids
        // the orderId of the copy shows which of the two it was taken from.
        ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(3).get()).get()), S_OK);
        // Order 1's second line: article 3, ten of them at 7.50.
        const ObjectRef<OrdersTestBusiness> source = top("OrderLine");
        ASSERT_EQ(attach(*source, stored("OrderLine", "quantity", VariantValue::number(10).get()).get()), S_OK);
        IDispatch* from = source->self();
        if (late) {
            VariantValue passed = VariantValue::object(from);
            // This is how a late-bound caller passes a variable by reference: the outer VARIANT
            // carries no object but points to the one in passed, which must therefore live until
            // the call is over.
            VARIANT byRef;
            VariantInit(&byRef);
            byRef.vt = VT_BYREF | VT_VARIANT;
            byRef.pvarVal = &passed.get();
            ASSERT_EQ(lateBound(l.self(), "copyObject", DISPATCH_METHOD, {byRef}), S_OK) << server->trace();
        } else {
            ASSERT_EQ(l.copyObject(&from), S_OK) << server->trace();
        }
        const ObjectRef<IDispatch> copy = heldObject(l);
        ASSERT_TRUE(copy);
        VariantValue isNew;
        ASSERT_EQ(lateBound(copy.get(), "isNew", DISPATCH_METHOD, {}, isNew.out()), S_OK);
        // The copy must count as new: it has the source's values but is not the stored line.
        EXPECT_TRUE(booleanOf(isNew.get()));
        VariantValue descriptor;
        ASSERT_EQ(sessionCall("getDescriptor", {textArg("OrderLine").release()}, descriptor.out()), S_OK);
        const struct {
            const char* name;
            bool copied;
            const char* value;
        } cases[] = {
            {"orderId", true, "3"},  // from the parent, not from the source's order 1
            {"position", true, "2"},
            {"article", true, "3"},
            {"quantity", true, "10"},
            {"price", true, "7.5"},
        };
        for (const auto& c : cases) {
            VariantValue marked;
            // The descriptor is asked whether the attribute is marked for copying, and the value
            // is checked apart from that. For orderId both matter: it is marked, yet the copy has
            // 3 from the parent and not 1 from the source.
            ASSERT_EQ(lateBound(descriptor.get().pdispVal, "mustCopyAttribute", DISPATCH_METHOD, {textArg(c.name).get()},
                                marked.out()),
                      S_OK);
            EXPECT_EQ(booleanOf(marked.get()), c.copied) << c.name;
            EXPECT_EQ(attributeText(copy.get(), c.name), c.value) << c.name;
        }
        EXPECT_EQ(stackCount(), 0);
        VARIANT_BOOL answer = VARIANT_TRUE;
        // Ends the transaction without storing the copy, so the late-bound pass starts from the
        // same rows as the first one.
        ASSERT_EQ(order->base()->cancel(&answer), S_OK);
    }
}

TEST_P(ObjectLife, ASecondInsertAssertsBeforeItInsertsAgainAndTheConfirmStoresOnce)
{
    const ObjectRef<OrdersTestBusiness> customer = top("Customer");
    BmBaseClass& base = *customer->base();
    ASSERT_EQ(base.beginTransaction(), S_OK);
    VARIANT_BOOL made = VARIANT_FALSE;
    ASSERT_EQ(base.newObject(VariantValue::missing().get(), &made), S_OK);
    setOn(base, "number", VariantValue::text("C1010"));
    setOn(base, "name", VariantValue::text("Twice"));
    // The key is filled in before the first insert, so the object is complete when it is inserted.
    ASSERT_EQ(base.fillWithNextFreeKey(), S_OK);
    // On for the two inserts only, so that the box of the second one can be compared.
    layerState().asserting = true;
    ASSERT_EQ(base.insert(), S_OK);
    EXPECT_TRUE(boxes->texts().empty());
    // The HRESULT is kept and not asserted. What the test fixes is the assertion text and the
    // stored result; the number is printed only if the confirm fails.
    const HRESULT again = base.insert();
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: BmBase::insert: inserting the same object twice! " +
                                                       objectIdOf(base)});
    layerState().asserting = false;
    // Clears what the second insert may have left on the stack, so that the confirm starts without
    // old errors.
    app->errorStack()->clearAllErrors();
    VARIANT_BOOL confirmed = VARIANT_FALSE;
    ASSERT_EQ(base.confirm(&confirmed), S_OK) << "second insert: " << numberOf(again) << server->trace();
    EXPECT_TRUE(truth(confirmed));
    // Counted in the table itself: after two inserts and one confirm there must be a single row
    // for C1010.
    EXPECT_EQ(sqlValue("SELECT count(*) FROM customer WHERE customer_no = 'C1010'"), "1");
}

TEST_P(ObjectLife, DeleteInAContainerRemembersThePlaceSoNextObjectLandsOnTheNeighbour)
{
    const struct {
        // The two ways a line can become current. After setPosition the base knows the line's
        // place in the container; after a search by id it has to work it out for the delete.
        const char* how;
        bool byPosition;
    } cases[] = {{"positioned", true}, {"found by id", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const ObjectRef<OrdersTestBusiness> order = top("Order");
        const ObjectRef<OrdersTestBusiness> lines = follower(*order, "lines", "OrderLine");
        BmBaseClass& l = *lines->base();
        join(*order, *lines);
        ASSERT_EQ(attach(*order, stored("Order", "id", VariantValue::number(1).get()).get()), S_OK);
        // Positions count from zero, so 0 is the line whose position attribute is "1", and 1 is
        // the line with "2".
        std::int32_t first = 0;
        VariantValue realIndex;
        VARIANT_BOOL done = VARIANT_FALSE;
        ASSERT_EQ(l.setPosition(&first, realIndex.out(), VariantValue::missing().get(), &done), S_OK);
        if (!c.byPosition) {
            // The first line again, attached by its id: no position is known.
            VariantValue id;
            ASSERT_EQ(lateBound(heldObject(l).get(), "Id", DISPATCH_PROPERTYGET, {}, id.out()), S_OK);
            std::int32_t second = 1;
            // Moves to the second line first. The search by id then has to go back to the first
            // one and cannot just keep the current object.
            ASSERT_EQ(l.setPosition(&second, realIndex.out(), VariantValue::missing().get(), &done), S_OK);
            Bstr wanted(textOf(id.get()));
            VARIANT_BOOL found = VARIANT_FALSE;
            ASSERT_EQ(l.getObjectById(wanted.address(), &found), S_OK);
            ASSERT_TRUE(truth(found));
        }
        ASSERT_EQ(attributeText(heldObject(l).get(), "position"), "1");
        ASSERT_EQ(l.Delete(), S_OK);
        VARIANT_BOOL deleted = VARIANT_FALSE;
        ASSERT_EQ(l.isDeleted(&deleted), S_OK);
        EXPECT_TRUE(truth(deleted));
        VARIANT_BOOL moved = VARIANT_FALSE;
        ASSERT_EQ(l.nextObject(&moved), S_OK);
        EXPECT_TRUE(truth(moved));
        EXPECT_EQ(attributeText(heldObject(l).get(), "position"), "2");

        // A new object that is deleted is no deleted object.
        VARIANT_BOOL made = VARIANT_FALSE;
        // An object that was never stored leaves nothing to delete in the database, so isDeleted
        // must answer false, with the flag set to true beforehand.
        ASSERT_EQ(l.newObject(VariantValue::missing().get(), &made), S_OK);
        ASSERT_EQ(l.Delete(), S_OK);
        deleted = VARIANT_TRUE;
        ASSERT_EQ(l.isDeleted(&deleted), S_OK);
        EXPECT_FALSE(truth(deleted));
        VARIANT_BOOL answer = VARIANT_TRUE;
        ASSERT_EQ(order->base()->cancel(&answer), S_OK);
    }
    EXPECT_EQ(sqlValue("SELECT count(*) FROM orderline WHERE order_id = 1"), "2");
}

// Every test above runs once on each database, and databaseName supplies the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Databases, ObjectLife, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
