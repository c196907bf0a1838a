/*
 * Builds the object trees that tests of the business layer run on and writes down what the layer
 * asks of the objects in them. Business objects, whether made by the fixture or by the class
 * factory, share one record: they append their calls to it and take their scripted answers and
 * refusals from it. Each one wraps a base obtained from the application object and forwards init
 * and cleanup to it. Setup loads the example and registers the factory; teardown breaks the
 * reference cycles before the session layer goes down.
 */
#include "tree_support.h"

#include <algorithm>

#include "bizlayer/object_dictionary.h"
#include "bizlayer/utilities.h"

namespace qyx::test {

// The record is kept by reference, so it has to outlive each object made with it.
TreeRecordingBusiness::TreeRecordingBusiness(BmAppClass& app, std::string className, TreeRecord& record)
    : className_(std::move(className)), record_(record)
{
    IDispatch* made = nullptr;
    EXPECT_EQ(app.newBmBase(&made), S_OK);
    base_ = ObjectRef<IDispatch>::adopt(made);
}

// The caller receives a reference of its own; base_ keeps the one held here.
HRESULT TreeRecordingBusiness::get_myBmBase(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(base_).detach();
    return S_OK;
}

HRESULT TreeRecordingBusiness::get_myClassName(BSTR* value)
{
    *value = bstrFromUtf8(className_);
    return S_OK;
}

// A className argument, when given, replaces className_ both in the log and in the search for a
// refusal. With "Customer" in record.refusing, the call logs "init:Customer" and returns S_OK with
// False, and the base stays uninitialised.
HRESULT TreeRecordingBusiness::init(IDispatch** parent, VARIANT aReference, VARIANT className, VARIANT_BOOL* result)
{
    const std::string cls = isMissingArgument(className) ? className_ : textOf(className);
    record_.calls.push_back("init:" + cls);
    *result = VARIANT_FALSE;
    if (std::find(record_.refusing.begin(), record_.refusing.end(), cls) != record_.refusing.end()) return S_OK;
    // The base is given this outer object as itself, not the bare base, so that the layer can
    // reach the recording methods.
    IDispatch* self = static_cast<ITreeRecordingBusiness*>(this);
    return base()->init(&self, parent, aReference, result);
}

HRESULT TreeRecordingBusiness::visit(VARIANT, std::int16_t* result)
{
    const std::string id = objectId();
    record_.calls.push_back("visit:" + id);
    // Looked up with find, since operator[] would add an entry to the script for each unknown id.
    const auto answer = record_.answers.find(id);
    *result = answer == record_.answers.end() ? std::int16_t{0} : answer->second;
    return S_OK;
}

HRESULT TreeRecordingBusiness::setSubsidiary(BSTR* subsidiary)
{
    record_.calls.push_back("subsidiary:" + className_ + ":" + utf8FromBstr(*subsidiary));
    return S_OK;
}

HRESULT TreeRecordingBusiness::cleanup(VARIANT_BOOL* result) { return base()->cleanup(result); }

// Returns a borrowed pointer: the reference from ownObject is given back at once and base_ alone
// keeps the base alive. Callers must not release it, nor use it after this object is gone.
BmBaseClass* TreeRecordingBusiness::base() const
{
    BmBaseClass* own = ownObject<BmBaseClass>(base_.get());
    own->Release();
    return own;
}

std::string TreeRecordingBusiness::objectId() const
{
    BSTR id = nullptr;
    base()->get_objectId(&id);
    return taken(id);
}

// The new object is not initialised here; its one reference passes to the caller.
HRESULT TreeRecordingFactory::newBmObject(BSTR* theClass, IDispatch** result)
{
    auto made = ObjectRef<TreeRecordingBusiness>::adopt(new TreeRecordingBusiness(app_, utf8FromBstr(*theClass), record_));
    *result = static_cast<ITreeRecordingBusiness*>(made.detach());
    return S_OK;
}

HRESULT RecordingPeer::cancel(VARIANT_BOOL* result)
{
    ++cancels;
    *result = VARIANT_TRUE;
    if (!leavesOnCancel) return S_OK;
    Collection& list = *layerState().theTransactionList;
    std::int32_t count = 0;
    list.get_Count(&count);
    // Positions start at 1. The loop returns right after Remove because count and the later
    // positions no longer hold: with the peer second of three, i = 1 does not match, i = 2 removes
    // it and the third is never read. A peer that is not listed still gets S_OK.
    for (std::int32_t i = 1; i <= count; ++i) {
        VariantValue item;
        list.Item(VariantValue::number(i).get(), item.out());
        if (item.get().pdispVal == static_cast<IRecordingPeer*>(this)) return list.Remove(VariantValue::number(i).get());
    }
    return S_OK;
}

void releaseNodes(IDispatch* base)
{
    BmBaseClass* own = ownObject<BmBaseClass>(base);
    // An object that is not a BmBaseClass is left alone.
    if (own == nullptr) return;
    own->put_myNodeServers(VariantValue().get());
    ObjectRef<IDispatch> holder;
    own->theBaseReference(holder.out());
    if (const ObjectRef<BmBaseReference> reference = queryObject<BmBaseReference>(holder.get()))
        reference->putref_aBmBase(nullptr);
    // Released last, so the base stays alive while the steps above drop other references to it.
    own->Release();
}

void ObjectTree::SetUp()
{
    SessionLayer::SetUp();
    // A fatal failure or skip in the called SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    loadExample();
    if (HasFatalFailure()) return;
    const std::string cluster = clusterOf("Customer");
    ObjectRef<Collection> clusters;
    app->get_theClusters(clusters.out());
    auto factory = ObjectRef<IDispatch>::adopt(static_cast<ITreeRecordingFactory*>(new TreeRecordingFactory(*app, record)));
    addToCollection(*clusters, VariantValue::object(factory.get()).get(), cluster);
}

// Runs even when SetUp stopped early, hence the checks for each part. Cycles are broken while the
// dictionary still lists the objects, since after clear() they could no longer be found.
void ObjectTree::TearDown()
{
    if (layerState().allBmObjects) {
        auto* own = ownObject<ObjectDictionaryClass>(layerState().allBmObjects.get());
        if (own != nullptr) {
            ObjectEntries& entries = own->entries();
            for (std::size_t place = 0; place < entries.count(); ++place) {
                breakCycles(entries.objectAt(place));
                releaseNodes(entries.objectAt(place));
            }
            own->Release();
        }
        layerState().allBmObjects->clear();
    }
    if (app) {
        app->putref_myChildren(nullptr);
        app->putref_theClusters(nullptr);
        app->putref_login(nullptr);
        app->putref_theMDIForm(nullptr);
        app->putref_theLogObject(nullptr);
        app->putref_theApplicationController(nullptr);
    }
    if (layerState().theTransactionList) layerState().theTransactionList = newCollection();
    if (layerState().lazyQueue) layerState().lazyQueue->clear();
    SessionLayer::TearDown();
    // Goes last, so the boxes are still in place while the session layer shuts down.
    boxes.reset();
}

// Bypasses the factory, so the test holds the concrete type and can call base() on it.
ObjectRef<TreeRecordingBusiness> ObjectTree::business(const std::string& className)
{
    return ObjectRef<TreeRecordingBusiness>::adopt(new TreeRecordingBusiness(*app, className, record));
}

ObjectRef<TreeRecordingBusiness> ObjectTree::top(const std::string& className, const std::string& name)
{
    ObjectRef<TreeRecordingBusiness> made = business(className);
    IDispatch* parent = static_cast<BmApp*>(app.get());
    VARIANT_BOOL done = VARIANT_FALSE;
    // Only the HRESULT is checked: a class in record.refusing also returns S_OK, and its object is
    // still named and added.
    EXPECT_EQ(made->init(&parent, VariantValue::missing().get(), VariantValue::missing().get(), &done), S_OK);
    made->base()->put_myName(Bstr(name.empty() ? className : name));
    addToCollection(*topLevel(), VariantValue::object(made->base()->self()).get(), name.empty() ? className : name);
    return made;
}

ObjectRef<TreeRecordingBusiness> ObjectTree::child(TreeRecordingBusiness& parent, const std::string& className,
                                               const std::string& referenceName, const std::string& name)
{
    ObjectRef<TreeRecordingBusiness> made = business(className);
    IDispatch* parentObject = static_cast<ITreeRecordingBusiness*>(&parent);
    VariantValue reference = VariantValue::missing();
    // Turns the name into the reference that init expects: the parent's class gives its
    // descriptor, and the descriptor gives the reference. With an empty name the argument stays
    // missing.
    if (!referenceName.empty()) {
        VariantValue descriptor;
        BSTR parentClass = nullptr;
        parent.get_myClassName(&parentClass);
        EXPECT_EQ(sessionCall("getDescriptor", {textArg(taken(parentClass)).release()}, descriptor.out()), S_OK);
        VariantValue referenced = VariantValue::text("");
        // byRef points into referenced, which therefore has to live until the call returns.
        VARIANT byRef{};
        byRef.vt = VT_BYREF | VT_VARIANT;
        byRef.pvarVal = &referenced.get();
        EXPECT_EQ(lateBound(descriptor.get().pdispVal, "getRefDescrRefClass", DISPATCH_METHOD,
                            {textArg(referenceName).get(), byRef}, reference.out()),
                  S_OK);
    }
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(made->init(&parentObject, reference.get(), VariantValue::missing().get(), &done), S_OK);
    made->base()->put_myName(Bstr(name));
    IDispatch* added = made->base()->self();
    Bstr key(name);
    EXPECT_EQ(parent.base()->addChild(&added, key.address(), &done), S_OK);
    return made;
}

ObjectRef<IDispatch> ObjectTree::stored(const std::string& className, const std::string& attribute,
                                        const VARIANT& value)
{
    return storedObject(className, {{attribute, VariantValue(value)}});
}

HRESULT ObjectTree::attach(BmBaseClass& base, IDispatch* object) { return attachObject(base, object); }

std::vector<std::int32_t> ObjectTree::stackedNumbers()
{
    std::vector<std::int32_t> numbers;
    for (const StackEntry& e : stackEntries(*app->errorStack())) numbers.push_back(e.number);
    return numbers;
}

ObjectRef<Collection> ObjectTree::topLevel()
{
    ObjectRef<Collection> children;
    app->get_myChildren(children.out());
    return children;
}

// Only E_NOTIMPL counts as not built; another failure code still gives true.
bool ObjectTree::factoriesBuilt()
{
    Bstr name("Customer");
    ObjectRef<IDispatch> made;
    return app->newBmObject(name.address(), made.out()) != E_NOTIMPL;
}

}  // namespace qyx::test
