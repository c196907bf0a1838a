// The life cycle of a business-object base: numbering, init into the tree,
// cleanup with its refusals and its report of outside references, the mode
// and the information members.
#include "base_support.h"

#include "bizlayer/object_dictionary.h"

namespace {

using namespace qyx::test;

using BaseLife = BaseTree;

// Numbers run upwards from 1 through the positive 32-bit range and then start again at 1. The
// property is used for the first steps and the bare function for the wrap, since counting two
// thousand million reads is no option.
TEST(BaseNumbers, ObjectCountStartsAtOneAndComesBackToOneAfterTheLargestLong)
{
    FreshFolders folders;
    FreshLayer layer;
    ScriptedBoxes boxes;
    const ObjectRef<BmAppClass> app = newApplication();
    std::int32_t first = 0;
    std::int32_t second = 0;
    // Reading this property has an effect: it takes a number. The first read gives 1 and the
    // second gives 2, so an additional read put in here for diagnosis would shift the values
    // checked below.
    ASSERT_EQ(app->get_ObjectCount(&first), S_OK);
    ASSERT_EQ(app->get_ObjectCount(&second), S_OK);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(nextObjectNumber(2147483646), 2147483647);
    // 2147483647 is the largest signed 32-bit value. Adding one would overflow, so the step goes
    // to 1, which also keeps 0 and negative values out of the object ids.
    EXPECT_EQ(nextObjectNumber(2147483647), 1);
    EXPECT_EQ(readText([&](BSTR* t) { return app->objectId(t); }), "theBmApp");
}

TEST_P(BaseLife, ANewBaseIsNumberedButNotInitialised)
{
    // Taken before the base is made, so that the test checks a difference of one and does not
    // depend on how many bases are alive already.
    const std::int32_t before = layerState().bmBaseCount;
    IDispatch* made = nullptr;
    ASSERT_EQ(app->newBmBase(&made), S_OK);
    // The raw pointer arrives with a reference that belongs to the caller. Adopting it hands that
    // reference to the holder without adding another, so the base is released at the end of the
    // test.
    const ObjectRef<IDispatch> base = ObjectRef<IDispatch>::adopt(made);
    EXPECT_EQ(layerState().bmBaseCount, before + 1);
    const ObjectRef<BmBaseClass> own = baseOf(base.get());
    std::int32_t number = 0;
    own->get_myObjectNr(&number);
    EXPECT_GT(number, 0);
    EXPECT_EQ(readText([&](BSTR* t) { return own->get_objectId(t); }), "");
    std::int32_t count = 0;
    layerState().allBmObjects->get_count(&count);
    // The number is given on creation, but the id stays empty and the registry stays at 0 entries
    // until init has run. Code that looks a base up by its id can therefore not find it before
    // then.
    EXPECT_EQ(count, 0);
}

TEST_P(BaseLife, InitKeepsAGivenClassNameTakesAnEmptyOneFromTheBusinessObjectAndRegisters)
{
    struct Case {
        std::string given;
        std::string expectedClass;
    };
    // An empty name is filled from the business object, giving "Folder"; a given name stays whole,
    // suffix included. If the second base had number 7, its id would be "Folder|edit(7)", while
    // className would still answer "Folder".
    for (const Case& c : {Case{"", "Folder"}, Case{"Folder|edit", "Folder|edit"}}) {
        const ObjectRef<TestBusiness> object = business("Folder");
        BmBaseClass& base = *object->base();
        Bstr given(c.given);
        // This has to come before init, because init decides by the name it finds here whether to
        // ask the business object.
        base.put_myClassName(given);
        // init takes the address of an IDispatch variable, so the pointers need variables of
        // exactly that type. The cast names the interface through which the object is seen as
        // IDispatch.
        IDispatch* self = static_cast<ITestBusiness*>(object.get());
        IDispatch* parent = static_cast<BmApp*>(app.get());
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(base.init(&self, &parent, VariantValue::missing().get(), &result), S_OK) << c.given;
        EXPECT_TRUE(truth(result));
        std::int32_t number = 0;
        base.get_myObjectNr(&number);
            EXPECT_EQ(readText([&](BSTR* t) { return base.get_myClassName(t); }), c.expectedClass);
        const std::string id = c.expectedClass + "(" + std::to_string(number) + ")";
        EXPECT_EQ(readText([&](BSTR* t) { return base.get_objectId(t); }), id);
        // The trace text is the id with one blank in front, such as " Folder(7)", ready to be
        // appended to another text.
        EXPECT_EQ(readText([&](BSTR* t) { return base.traceText(t); }), " " + id);
        EXPECT_TRUE(registered(id));
        // The suffix is not part of the class name.
        EXPECT_EQ(readText([&](BSTR* t) { return base.className(t); }), "Folder");
        IDispatch* parentObject = nullptr;
        ASSERT_EQ(base.myParent(&parentObject), S_OK);
        // Interface pointers are compared as addresses, so the expected side takes the same cast
        // through BmApp as the pointer handed to init. The pointer received from myParent carries
        // a reference, which the next statement gives back.
        EXPECT_EQ(parentObject, static_cast<IDispatch*>(static_cast<BmApp*>(app.get())));
        parentObject->Release();
    }
}

TEST_P(BaseLife, InitUnderTheApplicationObjectWithAReferenceRaises11005AndLeavesTheBaseUnregistered)
{
    const ObjectRef<TestBusiness> object = business("Owner");
    BmBaseClass& base = *object->base();
    IDispatch* self = static_cast<ITestBusiness*>(object.get());
    IDispatch* parent = static_cast<BmApp*>(app.get());
    VARIANT_BOOL result = VARIANT_FALSE;
    // A reference describes how a child hangs on another business object. The application object
    // has no such references, so this argument together with that parent is the combination init
    // turns down.
    const VariantValue ref = VariantValue::object(reference("Folder", "owner").get());
    EXPECT_EQ(numberOf(base.init(&self, &parent, ref.get(), &result)), 11005);
    // The id is read back from the base instead of being put together here, so the check holds
    // whether or not init had got as far as filling it.
    EXPECT_FALSE(registered(readText([&](BSTR* t) { return base.get_objectId(t); })));
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{11005});
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: BmBase::init: Cannot have a refence to the BmApp"});
    breakCycles(base.self());
}

TEST_P(BaseLife, AChildTakesItsParentsNodeServersUnlessItHasItsOwn)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    // Set before the follower is made: the child takes the value over during its own init, and
    // that is the moment this test looks at.
    folder->base()->put_myNodeServers(VariantValue::text("parent's").get());
    const ObjectRef<TestBusiness> plain = follower(*folder, "Owner", "owner");
    VariantValue servers;
    plain->base()->get_myNodeServers(servers.out());
    EXPECT_EQ(textOf(servers.get()), "parent's");

    const ObjectRef<TestBusiness> own = business("Label");
    // The base gets its value before init, so init finds the field filled and must leave it. The
    // folder above still holds "parent's", which would show up below if the parent's value won.
    own->base()->put_myNodeServers(VariantValue::text("own").get());
    IDispatch* self = static_cast<ITestBusiness*>(own.get());
    IDispatch* parent = static_cast<ITestBusiness*>(folder.get());
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(own->base()->init(&self, &parent, VariantValue::object(reference("Folder", "label").get()).get(), &result),
              S_OK);
    own->base()->get_myNodeServers(servers.out());
    EXPECT_EQ(textOf(servers.get()), "own");
    std::int32_t cardinality = 0;
    own->base()->get_myReferenceCardinality(&cardinality);
    // init also takes the cardinality from the reference it is given; for "label" on Folder that
    // is 1.
    EXPECT_EQ(cardinality, 1);
}

TEST_P(BaseLife, CleanupRefusesWhileSomethingUsesTheBaseAndChangesNothing)
{
    // Each case gives a child of the folder a use; the folder's own
    // business object is released, so only the child's use keeps it.
    struct Case {
        const char* name;
        // The second argument is an outlet for a hold that has to outlast the call. The last case
        // fills it; the other two store their use in the child's base and leave it null.
        std::function<void(TestBusiness& child, ObjectRef<TestBusiness>& keptObject)> use;
    };
    const std::vector<Case> cases{
        {"a form in myForms",
         [](TestBusiness& child, ObjectRef<TestBusiness>&) {
             ObjectRef<ObjectQueue> forms = newObjectQueue();
             std::vector<std::string> log;
             const auto form = ObjectRef<TestForm>::adopt(new TestForm("form", log));
             // The local holders of the queue and the form end with this function. From then on
             // the reference taken by the base is what keeps the queue alive, and the queue's
             // entry stands for the form in use.
             forms->add(form.get());
             child.base()->putref_myForms(forms.get());
         }},
        {"a master",
         [](TestBusiness& child, ObjectRef<TestBusiness>&) { child.base()->putref_myMasterId(child.base()->self()); }},
        {"its business object held elsewhere",
         [](TestBusiness& child, ObjectRef<TestBusiness>& kept) { kept = ObjectRef<TestBusiness>::share(&child); }},
    };
    for (const Case& c : cases) {
        ObjectRef<TestBusiness> folder = top("Folder");
        ObjectRef<TestBusiness> child = follower(*folder, "Owner", "owner");
        ObjectRef<TestBusiness> kept;
        c.use(*child, kept);
            const std::string childId = readText([&](BSTR* t) { return child->base()->get_objectId(t); });
        // The test needs the base after it has let go of the business object, so it takes a
        // counted reference of its own. That reference does not cause the refusal: a later test
        // shows that a base held from outside is still removed and merely reported.
        BmBaseClass* childBase = child->base();
        childBase->AddRef();
        child.reset();
        // Starts as True, so a cleanup that returned without writing its answer would fail the
        // check below.
        VARIANT_BOOL removed = VARIANT_TRUE;
        ASSERT_EQ(folder->base()->cleanup(&removed), S_OK) << c.name;
        EXPECT_FALSE(truth(removed)) << c.name;
        EXPECT_TRUE(registered(childId)) << c.name;
        IDispatch* parentBase = nullptr;
        childBase->get_theParent(&parentBase);
        // The link to the parent is as it was, which together with the registry entry shows that a
        // refused cleanup does not leave the child half detached.
        EXPECT_EQ(parentBase, folder->base()->self()) << c.name;
        if (parentBase != nullptr) parentBase->Release();
        childBase->Release();
    }
}

TEST_P(BaseLife, CleanupRemovesFreeChildrenFirstAndKeepsABaseWithAChildThatStays)
{
    ObjectRef<TestBusiness> folder = top("Folder");
    ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
    ObjectRef<TestBusiness> label = follower(*folder, "Label", "label");
    // Both ids are read while the business objects are there, because the label can no longer be
    // asked once it has been cleaned up.
    const std::string labelId = readText([&](BSTR* t) { return label->base()->get_objectId(t); });
    const std::string ownerId = readText([&](BSTR* t) { return owner->base()->get_objectId(t); });
    // Letting go here makes the label free, while the owner stays held by its variable. Cleanup
    // thus meets one child of each kind: it removes the label, keeps the owner and so must answer
    // False for the folder.
    label.reset();
    VARIANT_BOOL removed = VARIANT_TRUE;
    // The owner's business object is still held: the folder keeps a child.
    ASSERT_EQ(folder->base()->cleanup(&removed), S_OK);
    EXPECT_FALSE(truth(removed));
    EXPECT_FALSE(registered(labelId)) << "the free child has gone";
    EXPECT_TRUE(registered(ownerId));
    std::int32_t children = 0;
    ObjectRef<Collection> collection;
    folder->base()->get_myChildren(collection.out());
    collection->get_Count(&children);
    // Two children went in and one is left. A refusal for the folder does not bring back children
    // that have already been removed.
    EXPECT_EQ(children, 1);
}

TEST_P(BaseLife, CleanupOfABaseNobodyElseHoldsReportsNoOutsideReferenceAndOneExtraHolderAsOne)
{
    for (const int extra : {0, 1}) {
        ObjectRef<TestBusiness> folder = top("Folder");
        ObjectRef<TestBusiness> owner = follower(*folder, "Owner", "owner");
            const std::string ownerId = readText([&](BSTR* t) { return owner->base()->get_objectId(t); });
        ObjectRef<BmBaseClass> extraHolder;
        // This holds the base and not its business object. Holding the business object would make
        // cleanup refuse, as tested above; holding the base lets the removal go ahead and leads to
        // a line in the trace.
        if (extra == 1) extraHolder = ObjectRef<BmBaseClass>::share(owner->base());
        owner.reset();
        VARIANT_BOOL removed = VARIANT_FALSE;
        ASSERT_EQ(folder->base()->cleanup(&removed), S_OK);
        // The folder's business object is the test's.
        EXPECT_FALSE(truth(removed));
        EXPECT_FALSE(registered(ownerId)) << "the child nobody used has gone";
        // The search text leaves out the count in front of it, so a report with a wrong count is
        // found as well and then fails on the full text below instead of looking like a missing
        // line.
        const std::vector<std::string> lines = traceLinesWith("reference(s) to the BmBase object of: " + ownerId);
        if (extra == 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            // This must stop the test when the number of lines differs, since the next check reads
            // the first element.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("Someone still has 1 reference(s) to the BmBase object of: " + ownerId),
                      std::string::npos)
                << lines[0];
        }
        // Without its business object, the folder's base goes too.
        BmBaseClass* folderBase = folder->base();
        // Keeps the folder's base callable after its business object has gone. Without it, the
        // pointer could dangle by the time cleanup is called on it.
        folderBase->AddRef();
        folder.reset();
        ASSERT_EQ(folderBase->cleanup(&removed), S_OK);
        EXPECT_TRUE(truth(removed));
        ObjectRef<Collection> topNodes;
        app->get_myChildren(topNodes.out());
        // Starts at -1, a value no collection reports, so that a count that was not written cannot
        // pass for 0.
        std::int32_t count = -1;
        topNodes->get_Count(&count);
        EXPECT_EQ(count, 0) << "the top node left the application object's children";
        folderBase->Release();
    }
}

TEST_P(BaseLife, GetmodeFollowsTheCurrentObjectAndSeesADropAtOnce)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    BmBaseClass& base = *folder->base();
    std::int32_t mode = 0;
    ASSERT_EQ(base.getmode(&mode), S_OK);
    EXPECT_EQ(mode, emptyMode);
    // The mode goes from empty to normal with the attached row and back to empty with the drop. It
    // is read anew after each step, which would expose an answer remembered from before.
    ASSERT_EQ(attach(base, stored("Folder", "folderno", 1).get()), S_OK);
    ASSERT_EQ(base.getmode(&mode), S_OK);
    EXPECT_EQ(mode, normalMode);
    VARIANT_BOOL dropped = VARIANT_FALSE;
    ASSERT_EQ(base.dropObject(VariantValue::missing().get(), &dropped), S_OK);
    ASSERT_EQ(base.getmode(&mode), S_OK);
    EXPECT_EQ(mode, emptyMode);
    VARIANT_BOOL in = VARIANT_TRUE;
    EXPECT_EQ(base.inTransaction(&in), S_OK);
    EXPECT_FALSE(truth(in));
}

TEST_P(BaseLife, IdIsTheNumberPartFollowedAtOnceByTheKeyOrWhatTheBaseHolds)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    BmBaseClass& base = *folder->base();
    const std::string numberPart = readText([&](BSTR* t) { return base.get_objectId(t); });
    EXPECT_EQ(readText([&](BSTR* t) { return base.Id(t); }), numberPart + " -");
    const ObjectRef<IDispatch> first = stored("Folder", "folderno", 1);
    VariantValue key;
    // The key is asked of the stored object itself, so the test fixes where the key stands and not
    // how it is written. With number 3 the Id is "Folder(3) -" when nothing is attached, and
    // "Folder(3)" directly followed by the key text afterwards.
    ASSERT_EQ(lateBound(first.get(), "Id", DISPATCH_PROPERTYGET, {}, key.out()), S_OK);
    ASSERT_EQ(attach(base, first.get()), S_OK);
    EXPECT_EQ(readText([&](BSTR* t) { return base.Id(t); }), numberPart + textOf(key.get()));
}

TEST_P(BaseLife, AnInheritingBaseAnswersFalseForAnAttributeOfADerivedClass)
{
    const ObjectRef<TestBusiness> owner = top("Owner");
    BmBaseClass& base = *owner->base();
    VARIANT_BOOL inheriting = VARIANT_FALSE;
    base.get_hasInheritance(&inheriting);
    EXPECT_TRUE(truth(inheriting));
    struct Case {
        const char* attribute;
        bool key;
    };
    // The base cannot tell an attribute of a derived class from a name that does not exist, so
    // with inheritance "budget" yields False and no error. The same name on Label, which has no
    // derived classes, raises 10039.
    for (const Case& c : {Case{"ownerno", true}, Case{"name", false}, Case{"budget", false}}) {
        Bstr name(c.attribute);
        VARIANT_BOOL answer = VARIANT_TRUE;
        EXPECT_EQ(base.isKeyAttribute(name.address(), &answer), S_OK) << c.attribute;
        EXPECT_EQ(truth(answer), c.key) << c.attribute;
    }
    // A class without derived classes raises for an unknown name.
    const ObjectRef<TestBusiness> label = top("Label");
    Bstr unknown("budget");
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(numberOf(label->base()->isKeyAttribute(unknown.address(), &answer)), 10039);
}

TEST_P(BaseLife, TransactionBehaviourKeptWithoutAContainerGoesToAContainerAttachedLater)
{
    const ObjectRef<TestBusiness> folder = top("Folder");
    BmBaseClass& base = *folder->base();
    // No container is attached yet, so the base itself has to remember the value; the read that
    // follows gets it back from there.
    ASSERT_EQ(base.put_transactionBehavior(1), S_OK);
    std::int32_t behaviour = 0;
    ASSERT_EQ(base.get_transactionBehavior(&behaviour), S_OK);
    EXPECT_EQ(behaviour, 1);
    VariantValue container;
    ASSERT_EQ(sessionCall("getContainer", {textArg("Folder").release()}, container.out()), S_OK);
    VARIANT_BOOL on = VARIANT_TRUE;
    base.put_hasContainerAttachedNotification(on);
    IDispatch* passed = container.get().pdispVal;
    // attachContainer takes the address of the variable and so could exchange the pointer in it.
    // The variable gets a reference of its own, to keep the one held by the container value out of
    // play.
    passed->AddRef();
    // The default position of an empty container finds no object.
    EXPECT_EQ(base.attachContainer(&passed), S_OK);
    passed->Release();
    ASSERT_EQ(base.get_transactionBehavior(&behaviour), S_OK);
    EXPECT_EQ(behaviour, 1);
    VariantValue read;
    // Asking the container directly is the point of the test: the base would answer 1 from its own
    // memory even if it had not passed the value on.
    ASSERT_EQ(lateBound(container.get().pdispVal, "transactionBehavior", DISPATCH_PROPERTYGET, {}, read.out()), S_OK);
    EXPECT_EQ(longOf(read.get()), 1);
}

TEST_P(BaseLife, TheBaseReferenceIsMadeOnceAndLetGoOfAtCleanup)
{
    ObjectRef<TestBusiness> label = top("Label");
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    ASSERT_EQ(label->base()->theBaseReference(&first), S_OK);
    ASSERT_EQ(label->base()->theBaseReference(&second), S_OK);
    // Both calls answer the same object, yet each hands out a reference of its own, hence the two
    // releases at the end.
    EXPECT_EQ(first, second);
    VariantValue held;
    ASSERT_EQ(lateBound(first, "aBmBase", DISPATCH_PROPERTYGET, {}, held.out()), S_OK);
    EXPECT_EQ(held.get().pdispVal, label->base()->self());
    // The value read from aBmBase holds a reference to the base. It is emptied here so that it
    // does not go on holding the base during cleanup.
    held = VariantValue();
    BmBaseClass* base = label->base();
    base->AddRef();
    label.reset();
    VARIANT_BOOL removed = VARIANT_FALSE;
    ASSERT_EQ(base->cleanup(&removed), S_OK);
    EXPECT_TRUE(truth(removed));
    ASSERT_EQ(lateBound(first, "aBmBase", DISPATCH_PROPERTYGET, {}, held.out()), S_OK);
    // The reference object outlives the cleanup because the test holds it, but it no longer leads
    // to the base. Whoever keeps such a reference must therefore expect a null base.
    EXPECT_EQ(held.get().pdispVal, nullptr);
    base->Release();
    first->Release();
    second->Release();
}

// Every test of the suite runs once for each of the two databases, so nothing in them may depend
// on the behaviour of just one.
INSTANTIATE_TEST_SUITE_P(Databases, BaseLife, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
