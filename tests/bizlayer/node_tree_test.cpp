// Node definitions and node servers: a node is built with its missing
// ancestors when first asked for, servers are searched newest first, and
// the walks of the tree call the business objects' method parents first or
// children first.
#include "bizlayer/bm_node_definition.h"
#include "tree_support.h"

namespace {

using namespace qyx::test;

// The fixture keeps one business object, the definer, whose base carries a node server called
// "main". Tests define nodes through that base and ask it for them, while the objects built hang
// in the application's tree.
class Nodes : public ObjectTree {
protected:
    // A base that only defines nodes (it is not part of the tree).
    void SetUp() override
    {
        ObjectTree::SetUp();
        // Returning from the parent's SetUp after a skip or a fatal failure does not end this one,
        // so the state has to be asked for before anything is built on it.
        if (IsSkipped() || HasFatalFailure()) return;
        definer = business("Customer");
        Bstr main("main");
        // Definitions need a server to go into. Without this call defineNodeByName fails, as the
        // test with the bare base shows.
        ASSERT_EQ(definer->base()->initNodeServer(main.address()), S_OK);
    }
    void TearDown() override
    {
        // The definitions hold their bases through the servers the bases
        // hold.
        if (definer) releaseNodes(definer->base()->self());
        definer.reset();
        ObjectTree::TearDown();
    }
    BmBaseClass& base() { return *definer->base(); }
    // An empty name is passed on as a missing argument, not as an empty text, so the node gets its
    // default unique name.
    HRESULT byName(const std::string& node, const std::string& parent, const std::string& cls,
                   const std::string& name = {})
    {
        Bstr n(node), p(parent), c(cls);
        return base().defineNodeByName(n.address(), p.address(), c.address(),
                                       name.empty() ? VariantValue::missing().get() : textArg(name).get());
    }
    // Defines a node by the reference that leads to it from its parent, where byName gives the
    // class directly.
    HRESULT byRef(const std::string& node, const std::string& parent, const std::string& reference)
    {
        Bstr n(node), p(parent), r(reference);
        return base().defineNodeByRef(n.address(), p.address(), r.address(), VariantValue::missing().get(),
                                      VariantValue::missing().get());
    }
    // The business object of the node, and what getNode answered.
    ObjectRef<IDispatch> node(const std::string& name, HRESULT* answered = nullptr)
    {
        // The object and the result are separate answers: a node that cannot be built gives no
        // object but may still come with S_OK. Tests that expect nothing should look at both.
        Bstr n(name);
        ObjectRef<IDispatch> found;
        const HRESULT hr = base().getNode(n.address(), found.out());
        if (answered != nullptr) *answered = hr;
        return found;
    }
    // The reference taken by ownObject is given back at once, so the pointer returned is only
    // borrowed. It is good for as long as the caller holds the object. Objects of another class
    // give null.
    static BmBaseClass* baseOfObject(IDispatch* object)
    {
        auto* own = ownObject<TreeRecordingBusiness>(object);
        if (own == nullptr) return nullptr;
        own->Release();
        return own->base();
    }
    // Customers is the top node with addresses and orders below it, and lines hangs below orders.
    // Only definitions are made here; no object is created until a node is asked for.
    void defineOrdersTree()
    {
        ASSERT_EQ(byName("customers", "", "Customer"), S_OK);
        ASSERT_EQ(byRef("addresses", "customers", "addresses"), S_OK);
        ASSERT_EQ(byRef("orders", "customers", "orders"), S_OK);
        ASSERT_EQ(byRef("lines", "orders", "lines"), S_OK);
    }

    ObjectRef<TreeRecordingBusiness> definer;
};

TEST_P(Nodes, ADeepNodeIsBuiltTopDownOnceAndAgainAfterItsCleanup)
{
    // Stops the test at once if the factories are not built, since no node's object could then be
    // created.
    ASSERT_EQ(factoriesBuilt() ? S_OK : E_NOTIMPL, S_OK);
    defineOrdersTree();
    record.calls.clear();
    ObjectRef<IDispatch> lines = node("lines");
    ASSERT_TRUE(lines);
    // Asking for the deepest node creates its two ancestors first. The addresses node is defined
    // too but lies off the path, so no Address appears.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"init:Customer", "init:Order", "init:OrderLine"}));
    BmBaseClass* linesBase = baseOfObject(lines.get());
    ASSERT_NE(linesBase, nullptr);
    EXPECT_EQ(readText([&](BSTR* t) { return linesBase->get_myName(t); }), "lines");
    EXPECT_EQ(linesBase->cardinality(), 2);
    // The chain hangs customers -> orders -> lines, customers at the top.
    ObjectRef<IDispatch> orders;
    linesBase->get_theParent(orders.out());
    ObjectRef<IDispatch> customers;
    baseOf(orders.get())->get_theParent(customers.out());
    // No unique name was given for the customers node, so its object is found among the top nodes
    // under its class name, "Customer".
    EXPECT_EQ(ObjectRef<IDispatch>(customers).get(), [&] {
        VariantValue item;
        topLevel()->Item(textArg("Customer").get(), item.out());
        return objectOf(item.get());
    }().get());

    // A second request has to answer the very same object, and no init may run for it.
    record.calls.clear();
    EXPECT_EQ(node("lines").get(), lines.get());
    EXPECT_TRUE(record.calls.empty());

    // The application lets go of the lines' object: its base's cleanup
    // empties the definition's holder, and the next getNode builds anew.
    VARIANT_BOOL removed = VARIANT_FALSE;
    // linesBase is a raw pointer. This reference keeps the base alive after the last reference to
    // the object is dropped, so that cleanup can still be called on it.
    ObjectRef<BmBaseClass> held = ObjectRef<BmBaseClass>::share(linesBase);
    lines.reset();
    ASSERT_EQ(held->cleanup(&removed), S_OK);
    ASSERT_TRUE(truth(removed));
    held.reset();
    const ObjectRef<IDispatch> again = node("lines");
    ASSERT_TRUE(again);
    // Only the cleaned-up node is built again; customers and orders are still there and are
    // reused.
    EXPECT_EQ(record.calls, std::vector<std::string>{"init:OrderLine"});
}

TEST_P(Nodes, ServersAreSearchedNewestFirstAndMainStandsForTheBase)
{
    ASSERT_EQ(factoriesBuilt() ? S_OK : E_NOTIMPL, S_OK);
    // "main" is the base itself: a definition under it hangs below it.
    IDispatch* application = static_cast<BmApp*>(app.get());
    VARIANT_BOOL done = VARIANT_FALSE;
    // The definer normally stays outside the tree. It has to be initialised here because a node is
    // about to be hung directly below it.
    ASSERT_EQ(definer->init(&application, VariantValue::missing().get(), VariantValue::missing().get(), &done), S_OK);
    ASSERT_EQ(byRef("where", "main", "addresses"), S_OK);
    ASSERT_EQ(byName("older", "", "Customer", "olderTop"), S_OK);
    const ObjectRef<IDispatch> where = node("where");
    ASSERT_TRUE(where);
    ObjectRef<IDispatch> parent;
    baseOfObject(where.get())->get_theParent(parent.out());
    // The parent is the definer's own object: no node called "main" was defined or built for this.
    EXPECT_EQ(parent.get(), base().self());

    // A newer server in front: the older definition is still found, the
    // same name in the newer one hides it.
    Bstr newer("newer");
    // From here on the base has two servers, and the new one is searched first. It is still empty,
    // so the lookup of "older" falls through to the first server.
    ASSERT_EQ(base().initNodeServer(newer.address()), S_OK);
    const ObjectRef<IDispatch> older = node("older");
    ASSERT_TRUE(older);
    EXPECT_EQ(readText([&](BSTR* t) { return baseOfObject(older.get())->get_myName(t); }), "olderTop");
    // Goes into the newer server under the same node name but with another class. The class read
    // back, Article and not Customer, tells which definition was used.
    ASSERT_EQ(byName("older", "", "Article", "newerTop"), S_OK);
    const ObjectRef<IDispatch> hidden = node("older");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(readText([&](BSTR* t) { return baseOfObject(hidden.get())->get_myClassName(t); }), "Article");
}

// Three failures are told apart: an unknown node fails to the caller, while an unknown parent and
// a circle of parents answer S_OK with no object and leave 11007 on the error stack.
TEST_P(Nodes, UnknownNodesAndParentsGive11007)
{
    HRESULT hr = S_OK;
    EXPECT_FALSE(node("nowhere", &hr));
    EXPECT_EQ(numberOf(hr), 11007);
    const std::string id = readText([&](BSTR* t) { return base().get_objectId(t); });
    ASSERT_FALSE(stackEntries(*app->errorStack()).empty());
    EXPECT_EQ(stackEntries(*app->errorStack()).back().text, "The object " + id + " has no node nowhere.");

    // A parent the server does not define: the failure is on the stack and
    // the answer is Nothing.
    app->errorStack()->clearAllErrors();
    // Defining under an unknown parent succeeds. The parent is looked up only when the node is to
    // be built.
    ASSERT_EQ(byRef("orphan", "missing", "orders"), S_OK);
    EXPECT_FALSE(node("orphan", &hr));
    EXPECT_EQ(hr, S_OK);
    const std::vector<StackEntry> stacked = stackEntries(*app->errorStack());
    ASSERT_FALSE(stacked.empty());
    EXPECT_EQ(stacked.front().number, 11007);
    // The entry names the parent that could not be found, not the node that was asked for.
    EXPECT_EQ(stacked.front().text, "The object " + id + " has no node missing.");

    // Definitions that wait for each other can never be built.
    app->errorStack()->clearAllErrors();
    ASSERT_EQ(byRef("ping", "pong", "orders"), S_OK);
    ASSERT_EQ(byRef("pong", "ping", "orders"), S_OK);
    EXPECT_FALSE(node("ping", &hr));
    EXPECT_EQ(hr, S_OK);
    // Each definition on its own is accepted. The request for "ping" has to end with an error and
    // must not run round the circle for ever.
    EXPECT_EQ(stackedNumbers().front(), 11007);
}

// This business object never gets initNodeServer, unlike the fixture's definer.
TEST_P(Nodes, WithoutANodeServerDefiningFailsToTheCallerAndGetNodeGives11007)
{
    const ObjectRef<TreeRecordingBusiness> bare = business("Customer");
    Bstr n("x"), p(""), c("Customer");
    EXPECT_EQ(numberOf(bare->base()->defineNodeByName(n.address(), p.address(), c.address(),
                                                      VariantValue::missing().get())),
              13);
    EXPECT_TRUE(stackEntries(*app->errorStack()).empty()) << "no trap: nothing is filed";
    ObjectRef<IDispatch> found;
    EXPECT_EQ(numberOf(bare->base()->getNode(n.address(), found.out())), 11007);
}

TEST_P(Nodes, AnObjectRefusingInitGivesNothingAndNoChild)
{
    ASSERT_EQ(factoriesBuilt() ? S_OK : E_NOTIMPL, S_OK);
    defineOrdersTree();
    record.refusing = {"Order"};
    // Starting from E_FAIL shows that the S_OK below was really answered.
    HRESULT hr = E_FAIL;
    EXPECT_FALSE(node("lines", &hr));
    EXPECT_EQ(hr, S_OK);
    EXPECT_FALSE(stackEntries(*app->errorStack()).empty()) << "findNode's failure is on the stack";
    VariantValue item;
    ASSERT_EQ(topLevel()->Item(textArg("Customer").get(), item.out()), S_OK);
    // The customers object was built before the order refused, and it stays in the tree. The check
    // is that the refused object was not left behind as its child.
    const ObjectRef<BmBaseClass> customers = baseOf(objectOf(item.get()).get());
    ObjectRef<Collection> children;
    customers->get_myChildren(children.out());
    std::int32_t count = 0;
    // There may be no collection of children at all, which counts as none: count then keeps its 0.
    if (children) children->get_Count(&count);
    EXPECT_EQ(count, 0);

    // getNodeByRef of the customers' base answers Nothing the same way.
    Bstr reference("orders");
    ObjectRef<IDispatch> answer;
    EXPECT_EQ(customers->getNodeByRef(reference.address(), VariantValue::missing().get(),
                                      VariantValue::missing().get(), answer.out()),
              S_OK);
    EXPECT_FALSE(answer);
    if (children) children->get_Count(&count);
    EXPECT_EQ(count, 0);
}

// The unique name decides whether a child already exists. The definition is made by hand and
// passed straight to newNode, so no node server takes part.
TEST_P(Nodes, NewNodeAnswersTheChildThatExistsUnderTheUniqueName)
{
    const ObjectRef<TreeRecordingBusiness> customer = top("Customer", "customers");
    const ObjectRef<TreeRecordingBusiness> orders = child(*customer, "Order", "orders", "orders");
    const ObjectRef<BmNodeDefinitionClass> definition = newNodeDefinition();
    definition->nodeName = "orders";
    definition->parentName = "customers";
    definition->referenceName = "orders";
    definition->uniqueName = "orders";
    IDispatch* passed = static_cast<BmNodeDefinition*>(definition.get());
    ObjectRef<IDispatch> made;
    record.calls.clear();
    ASSERT_EQ(customer->base()->newNode(&passed, made.out()), S_OK);
    EXPECT_EQ(made.get(), orders->base()->self());
    // No recorded call means no second object was initialised.
    EXPECT_TRUE(record.calls.empty());
}

TEST_P(Nodes, AddNodeServerPutsAServerInFrontOnceAndDefinitionsGoToTheNewest)
{
    VariantValue servers;
    ASSERT_EQ(base().get_myNodeServers(servers.out()), S_OK);
    const std::int32_t zero = 0;
    VariantValue first;
    // Element 0 is the server at the front, here the definer's "main", since it has no other.
    ASSERT_EQ(SafeArrayGetElement(servers.get().parray, &zero, first.out()), S_OK);

    const ObjectRef<TreeRecordingBusiness> other = business("Order");
    ASSERT_EQ(other->base()->addNodeServer(first.get()), S_OK);
    // The repeated call succeeds without effect. The upper bound of 0 checked below means that the
    // list holds exactly one server.
    ASSERT_EQ(other->base()->addNodeServer(first.get()), S_OK);
    VariantValue otherServers;
    other->base()->get_myNodeServers(otherServers.out());
    std::int32_t upper = -1;
    SafeArrayGetUBound(otherServers.get().parray, 1, &upper);
    EXPECT_EQ(upper, 0) << "the server already in front is not added twice";

    // A shared server: a node defined later through one base is seen by
    // the other.
    Bstr n("shared"), p(""), c("Customer");
    ASSERT_EQ(other->base()->defineNodeByName(n.address(), p.address(), c.address(), VariantValue::missing().get()),
              S_OK);
    ObjectRef<IDispatch> found;
    Bstr key("shared");
    VARIANT_BOOL exists = VARIANT_FALSE;
    // A server can be queried as an ObjectDictionary, with the node names as its keys. Reading it
    // through the definer's reference shows that both bases share one object and not a copy.
    const ObjectRef<ObjectDictionary> dictionary = queryObject<ObjectDictionary>(first.get().pdispVal);
    ASSERT_TRUE(dictionary);
    ASSERT_EQ(dictionary->exists(key, &exists), S_OK);
    EXPECT_TRUE(truth(exists));
    ASSERT_EQ(dictionary->item(key, found.out()), S_OK);
    VariantValue uniqueName;
    ASSERT_EQ(lateBound(found.get(), "uniqueName", DISPATCH_PROPERTYGET, {}, uniqueName.out()), S_OK);
    EXPECT_EQ(textOf(uniqueName.get()), "Customer") << "the class names the node when no name is given";
    VariantValue id;
    ASSERT_EQ(lateBound(found.get(), "Id", DISPATCH_METHOD, {}, id.out()), S_OK);
    EXPECT_EQ(textOf(id.get()), "shared");
}

// ---- The walks ----

class Walks : public ObjectTree {
protected:
    // A(B, C(D)) and E, top nodes A and E.
    void SetUp() override
    {
        ObjectTree::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The order of creation matters: B is made before C, and A before E. The walks take the
        // last one first, so the expected lists begin with E and visit C before B.
        a = top("Customer", "A");
        b = child(*a, "Address", "", "B");
        c = child(*a, "Order", "", "C");
        d = child(*c, "OrderLine", "", "D");
        e = top("Article", "E");
        // Building the tree has recorded the init calls. They are removed so that the tests see
        // only the visits.
        record.calls.clear();
    }
    void TearDown() override
    {
        // The objects are released before the parent's TearDown takes the application down.
        a.reset(), b.reset(), c.reset(), d.reset(), e.reset();
        ObjectTree::TearDown();
    }
    // This is the text a business object's visit leaves in the record. The object's id tells the
    // visits apart.
    std::string visit(TreeRecordingBusiness& object) { return "visit:" + object.objectId(); }

    ObjectRef<TreeRecordingBusiness> a, b, c, d, e;
};

TEST_P(Walks, PreRecurseVisitsParentsFirstAndFollowsTheAnswers)
{
    // The script and the expected visits are functions because both depend on the ids of the
    // objects built for this run.
    struct Case {
        const char* name;
        std::function<void()> script;
        std::function<std::vector<std::string>()> visits;
        std::int16_t answer;
    };
    const std::vector<Case> cases{
        {"every object, children last to first", [] {},
         [&] { return std::vector{visit(*e), visit(*a), visit(*c), visit(*d), visit(*b)}; }, 0},
        {"1 on C skips D only", [&] { record.answers[c->objectId()] = 1; },
         [&] { return std::vector{visit(*e), visit(*a), visit(*c), visit(*b)}; }, 0},
        {"1 on A: only A of its subtree", [&] { record.answers[a->objectId()] = 1; },
         [&] { return std::vector{visit(*e), visit(*a)}; }, 0},
        {"2 stops the walk", [&] { record.answers[c->objectId()] = 2; },
         [&] { return std::vector{visit(*e), visit(*a), visit(*c)}; }, 2},
    };
    for (const Case& each : cases) {
        record.calls.clear();
        record.answers.clear();
        // The script has to run after the clearing above, which would otherwise remove the answers
        // it sets.
        each.script();
        Bstr method("visit");
        VariantValue parameter = textArg("p");
        std::int16_t answer = -1;
        ASSERT_EQ(app->preRecurse(method.address(), &parameter.get(), &answer), S_OK) << each.name;
        // An answer of 1 only prunes the subtree and is not passed on, so the walk still answers
        // 0. A 2 ends the walk and comes back to the caller.
        EXPECT_EQ(answer, each.answer) << each.name;
        EXPECT_EQ(record.calls, each.visits()) << each.name;
    }
    // A base's own walk starts at its object.
    record.calls.clear();
    record.answers.clear();
    Bstr method("visit");
    VariantValue parameter;
    std::int16_t answer = -1;
    ASSERT_EQ(a->base()->preRecurse(method.address(), &parameter.get(), &answer), S_OK);
    // E is missing: the walk covers A and what lies below it, not its neighbours among the top
    // nodes.
    EXPECT_EQ(record.calls, (std::vector{visit(*a), visit(*c), visit(*d), visit(*b)}));
}

// Shows the two differences from preRecurse: an object is called after its whole subtree, and a
// call that fails counts as an answer of 0.
TEST_P(Walks, PostRecurseVisitsChildrenFirstAndSwallowsFailures)
{
    Bstr method("visit");
    VariantValue parameter;
    std::int16_t answer = -1;
    ASSERT_EQ(app->postRecurse(method.address(), &parameter.get(), &answer), S_OK);
    EXPECT_EQ(answer, 0);
    // C's subtree is finished before B is reached, so D and C come first, and A is last because it
    // waits for both children.
    EXPECT_EQ(record.calls, (std::vector{visit(*e), visit(*d), visit(*c), visit(*b), visit(*a)}));

    record.calls.clear();
    // D is the first object visited below A. Its 2 therefore ends the walk before B is reached
    // too.
    record.answers[d->objectId()] = 2;
    ASSERT_EQ(app->postRecurse(method.address(), &parameter.get(), &answer), S_OK);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(record.calls, (std::vector{visit(*e), visit(*d)})) << "neither C nor A get the call";

    // The business objects lack the method, or the call of it fails: 0,
    // nothing raised or filed.
    for (const char* name : {"noSuchMethod", "myClassName"}) {
        Bstr method2(name);
        answer = -1;
        ASSERT_EQ(app->postRecurse(method2.address(), &parameter.get(), &answer), S_OK) << name;
        EXPECT_EQ(answer, 0) << name;
        answer = -1;
        ASSERT_EQ(a->base()->postRecurse(method2.address(), &parameter.get(), &answer), S_OK) << name;
        EXPECT_EQ(answer, 0) << name;
    }
    EXPECT_TRUE(stackEntries(*app->errorStack()).empty());

    // preRecurse passes the failing call to the caller.
    Bstr failing("myClassName");
    // The mask removes the top bit, so the comparison holds whether or not the number carries it.
    EXPECT_EQ(numberOf(app->preRecurse(failing.address(), &parameter.get(), &answer)) & 0x7FFFFFFF, 10088);
}

// Each test of the fixture runs once for SQLite and once for PostgreSQL, and databaseName supplies
// the suffix that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Databases, Nodes, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);
INSTANTIATE_TEST_SUITE_P(Databases, Walks, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
