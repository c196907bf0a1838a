/*
 * Builds small trees of business objects on the session layer, takes them apart again, and records
 * what the test forms are told. BaseTree loads tables and a dictionary in SetUp; top and follower
 * then create a TestBusiness, initialise its base and enter it among its parent's children, and
 * attach gives a base its data. The registered bases and the queues sit in layerState(), outside
 * the fixture object, so releaseLiveBases has to empty them before the session layer is torn down,
 * as TearDown does.
 */
#include "base_support.h"

#include "bizlayer/idle.h"
#include "bizlayer/object_dictionary.h"

namespace qyx::test {

HRESULT TestForm::notify(VARIANT* notification)
{
    // The argument is either the value itself or a VT_BYREF pointer to it, so one level is
    // unwrapped. This plain copy owns nothing; the reference kept in received is what holds the
    // object.
    const VARIANT held = (notification->vt & VT_BYREF) != 0 ? *notification->pvarVal : *notification;
    const ObjectRef<IDispatch> n = ObjectRef<IDispatch>::share(held.vt == VT_DISPATCH ? held.pdispVal : nullptr);
    received.push_back(n);
    ObjectRef<BmNotify> typed = queryObject<BmNotify>(n.get());
    std::int16_t type = 0;
    BSTR attribute = nullptr;
    VariantValue status;
    if (typed) {
        typed->get_eventType(&type);
        typed->get_attributeName(&attribute);
        typed->get_myAttributeStatus(status.out());
    }
    // An entry is pushed even when the object is no BmNotify, with 0 for an empty status, so that
    // statuses[i] belongs to received[i].
    statuses.push_back(status.get().vt == VT_EMPTY ? 0 : longOf(status.get()));
    log_.push_back(name_ + ":" + std::to_string(type) + ":" + taken(attribute));
    return S_OK;
}

HRESULT TestForm::handleNotifications(VARIANT* queue)
{
    const VARIANT held = (queue->vt & VT_BYREF) != 0 ? *queue->pvarVal : *queue;
    ObjectRef<ObjectQueue> q = queryObject<ObjectQueue>(held.pdispVal);
    std::int32_t count = 0;
    if (q) q->get_count(&count);
    // Sizes add up over the calls: queues of 2 and 3 leave 5 here, while the log keeps one line
    // for each. An object that is no ObjectQueue counts as 0 and is still logged.
    queueSizes += count;
    log_.push_back(name_ + ":queue:" + std::to_string(count));
    return S_OK;
}

void BaseTree::SetUp()
{
    SessionLayer::SetUp();
    // A skip or fatal failure in the inherited SetUp returns only from that function, so it is
    // asked for here; going on would run the script without a usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    database->runScript(GetParam() == TestDatabase::SQLite ? "sql/bm_tree_sqlite.sql" : "sql/bm_tree_postgresql.sql");
    const std::string dictionary = std::string(QYX_FIXTURES_DIR) + "/dictionary/bm_tree.dd";
    ASSERT_EQ(sessionCall("addDictionary", {textArg(dictionary).release()}), S_OK) << server->trace();
}

void BaseTree::TearDown()
{
    // Must come first: it still needs the application object and the shared layer state. The boxes
    // go last, so they are in place during the whole teardown.
    releaseLiveBases(app.get());
    SessionLayer::TearDown();
    boxes.reset();
}

void breakCycles(IDispatch* base)
{
    // ownObject hands out a reference that the Release at the end gives back. Holding it keeps the
    // base alive while the calls between drop references, one of which might otherwise be the
    // last.
    BmBaseClass* own = ownObject<BmBaseClass>(base);
    if (own == nullptr) return;
    own->putref_myBmObject(nullptr);
    own->putref_theParent(nullptr);
    own->putref_myChildren(nullptr);
    own->putref_myMasterId(nullptr);
    // A master holds itself in its own transaction list.
    own->putref_myTransactionList(nullptr);
    own->putref_myForms(nullptr);
    own->putref_myFormBases(nullptr);
    own->Release();
}

ObjectRef<TestBusiness> BaseTree::business(const std::string& className)
{
    return ObjectRef<TestBusiness>::adopt(new TestBusiness(*app, className));
}

ObjectRef<TestBusiness> BaseTree::top(const std::string& className)
{
    ObjectRef<TestBusiness> made = business(className);
    IDispatch* object = static_cast<ITestBusiness*>(made.get());
    IDispatch* parent = static_cast<BmApp*>(app.get());
    VARIANT_BOOL result = VARIANT_FALSE;
    // A top node has the application object as its parent and no reference descriptor, hence the
    // missing argument.
    EXPECT_EQ(made->base()->init(&object, &parent, VariantValue::missing().get(), &result), S_OK);
    ObjectRef<Collection> children;
    app->get_myChildren(children.out());
    // The key is the base's objectId, read only after init has succeeded or failed.
    EXPECT_EQ(children->Add(VariantValue::object(made->base()->self()).get(), VariantValue::text(readText([&](BSTR* t) { return made->base()->get_objectId(t); })).get()),
              S_OK);
    return made;
}

ObjectRef<TestBusiness> BaseTree::follower(TestBusiness& parent, const std::string& className,
                                           const std::string& referenceName)
{
    ObjectRef<TestBusiness> made = business(className);
    IDispatch* object = static_cast<ITestBusiness*>(made.get());
    IDispatch* parentObject = static_cast<ITestBusiness*>(&parent);
    BSTR parentClass = nullptr;
    parent.get_myClassName(&parentClass);
    // The reference belongs to the parent's class, so the descriptor is looked up there: for
    // "owner" under a Folder it is Folder's reference, not one of Owner.
    const VariantValue ref = VariantValue::object(reference(taken(parentClass), referenceName).get());
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ(made->base()->init(&object, &parentObject, ref.get(), &result), S_OK);
    IDispatch* child = made->base()->self();
    Bstr name(referenceName);
    EXPECT_EQ(parent.base()->addChild(&child, name.address(), &result), S_OK);
    return made;
}

ObjectRef<IDispatch> BaseTree::reference(const std::string& className, const std::string& referenceName)
{
    return referenceOf(session.get(), className, referenceName);
}

ObjectRef<IDispatch> BaseTree::stored(const std::string& className, const std::string& key, std::int32_t value)
{
    return storedObject(className, {{key, VariantValue::number(value)}});
}

HRESULT BaseTree::attach(BmBaseClass& base, IDispatch* object) { return attachObject(base, object); }

std::vector<std::int32_t> BaseTree::stackedNumbers()
{
    std::vector<std::int32_t> numbers;
    for (const StackEntry& e : stackEntries(*app->errorStack())) numbers.push_back(e.number);
    return numbers;
}

bool BaseTree::registered(const std::string& objectId)
{
    VARIANT_BOOL found = VARIANT_FALSE;
    Bstr key(objectId);
    layerState().allBmObjects->exists(key, &found);
    return found != VARIANT_FALSE;
}

void BaseTree::runLazyQueue()
{
    std::int32_t count = 0;
    // The count is read before each tick, so an empty queue runs none. The limit of 20 ticks keeps
    // a queue that refills itself from hanging the test; reaching it is not reported, so callers
    // check the outcome themselves.
    for (int guard = 0; guard < 20; ++guard) {
        layerState().lazyQueue->get_count(&count);
        if (count == 0) return;
        std::int16_t next = 0;
        app->tasks()->onIdle(&next);
    }
}

std::string readText(const std::function<HRESULT(BSTR*)>& getter)
{
    BSTR text = nullptr;
    EXPECT_EQ(getter(&text), S_OK);
    return taken(text);
}

bool truth(VARIANT_BOOL value) { return value != VARIANT_FALSE; }

std::int32_t numberOf(HRESULT hr) { return errorNumberOf(hr); }

void releaseLiveBases(BmAppClass* app)
{
    // The bases that stayed still hold their business objects and their
    // parents, which hold them: the references are let go of here.
    if (layerState().allBmObjects) {
        auto* own = ownObject<ObjectDictionaryClass>(layerState().allBmObjects.get());
        if (own != nullptr) {
            ObjectEntries& entries = own->entries();
            // The cycles are broken while the dictionary still lists the bases; after clear() they
            // could no longer be found here.
            for (std::size_t place = 0; place < entries.count(); ++place) breakCycles(entries.objectAt(place));
            own->Release();
        }
        layerState().allBmObjects->clear();
    }
    if (app != nullptr) app->putref_myChildren(nullptr);
    if (layerState().lazyQueue) layerState().lazyQueue->clear();
    if (layerState().pendingNotifyObjects) layerState().pendingNotifyObjects->clear();
    layerState().pendingNotifications.reset();
}

ObjectRef<IDispatch> referenceOf(IDispatch* session, const std::string& className, const std::string& referenceName)
{
    VariantValue descriptor;
    EXPECT_EQ(lateBound(session, "getDescriptor", DISPATCH_METHOD, {textArg(className).get()}, descriptor.out()), S_OK);
    VariantValue referenced = VariantValue::text("");
    VARIANT byRef;
    // The second argument is passed by reference so that the callee can write to it; referenced
    // must therefore outlive the call. Only the returned descriptor is used.
    byRef.vt = VT_BYREF | VT_VARIANT;
    byRef.pvarVal = &referenced.get();
    VariantValue found;
    EXPECT_EQ(lateBound(descriptor.get().pdispVal, "getRefDescrRefClass", DISPATCH_METHOD,
                        {textArg(referenceName).get(), byRef}, found.out()),
              S_OK);
    return objectOf(found.get());
}

}  // namespace qyx::test
