/*
 * Puts recording business objects between the business layer and its real bases, so that a test
 * can see which call-backs came and in what order. The layer's set-up loads the example and
 * registers a factory under the cluster of Order; objects made by that factory, by top or by
 * follower share the fixture's one log. Most members pass straight to the base, while a few public
 * switches make an object refuse, raise or answer by itself. Objects, bases and the application
 * refer to one another, so the tear-down takes these links apart before the session ends.
 */
#include "orders_layer_support.h"

#include "automation/safearray.h"
#include "bizlayer/login_info.h"
#include "bizlayer/object_dictionary.h"

namespace qyx::test {

namespace {

// Asks for the class late-bound, so it needs no particular C++ type behind the value. Anything but
// a non-null object gives "Nothing", and an object that does not answer the property gives "?".
std::string classOfBusiness(const VARIANT& value)
{
    const VARIANT behind = valueBehind(value);
    if (behind.vt != VT_DISPATCH || behind.pdispVal == nullptr) return "Nothing";
    VariantValue name;
    if (lateBound(behind.pdispVal, "myClassName", DISPATCH_PROPERTYGET, {}, name.out()) != S_OK) return "?";
    return textOf(name.get());
}

}  // namespace

// The log is kept by reference and must outlive the object. A constructor cannot use the ASSERT
// macros, hence EXPECT.
OrdersTestBusiness::OrdersTestBusiness(BmAppClass& app, std::string className, std::vector<std::string>& log)
    : className_(std::move(className)), log_(log)
{
    IDispatch* made = nullptr;
    EXPECT_EQ(app.newBmBase(&made), S_OK);
    base_ = ObjectRef<IDispatch>::adopt(made);
}

BmBaseClass* OrdersTestBusiness::base() const
{
    BmBaseClass* own = ownObject<BmBaseClass>(base_.get());
    // The lookup hands out a counted reference, which is given back at once. The returned pointer
    // is borrowed: base_ keeps it valid while this object lives, and callers must not release it.
    own->Release();
    return own;
}

void OrdersTestBusiness::note(const std::string& member)
{
    BSTR id = nullptr;
    base()->get_objectId(&id);
    log_.push_back(taken(id) + ":" + member);
}

// Copies the held reference and detaches the copy, so the caller receives a count of its own and
// base_ stays in place.
HRESULT OrdersTestBusiness::get_myBmBase(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(base_).detach();
    return S_OK;
}

HRESULT OrdersTestBusiness::get_myClassName(BSTR* value)
{
    *value = bstrFromUtf8(className_);
    return S_OK;
}

HRESULT OrdersTestBusiness::init(IDispatch** parent, VARIANT aReference, VARIANT, VARIANT_BOOL* result)
{
    // Answers False with S_OK and leaves the base uninitialised, which lets a test play a refusal
    // that is not an error.
    if (!initAnswer) {
        *result = VARIANT_FALSE;
        return S_OK;
    }
    // The base is given this object as its business object, ahead of the parent.
    IDispatch* me = self();
    return base()->init(&me, parent, aReference, result);
}

HRESULT OrdersTestBusiness::setAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    // Kept before the call is forwarded, so a call that the base fails is listed as well, for
    // example as "setAttribute:city:Munich".
    calls.push_back("setAttribute:" + taken(SysAllocString(*attributeName)) + ":" + variantToString(valueBehind(value)));
    return static_cast<BmBase*>(base())->setAttribute(attributeName, value, refresh);
}

// Stops here: the call is kept and answered True, and the base's filter is not touched. Empty is
// spelt out so that it differs from an empty text in the list.
HRESULT OrdersTestBusiness::addToFilter(BSTR* attributeName, VARIANT value, VARIANT oper, VARIANT, VARIANT_BOOL* result)
{
    const VARIANT v = valueBehind(value);
    calls.push_back("addToFilter:" + taken(SysAllocString(*attributeName)) + ":" +
                    (v.vt == VT_EMPTY ? std::string("Empty") : variantToString(v)) + ":" + textOf(valueBehind(oper)));
    *result = VARIANT_TRUE;
    return S_OK;
}

HRESULT OrdersTestBusiness::getAttribute(BSTR* attributeName, VARIANT* result)
{
    return base()->getAttribute(attributeName, result);
}

HRESULT OrdersTestBusiness::insert() { return base()->insert(); }

HRESULT OrdersTestBusiness::preConfirm(VARIANT_BOOL* result)
{
    // Noted before the switches are read, so a refusing or raising object still shows in the log.
    note("preConfirm");
    // Raising wins over refusing when both are set, and the result is then left unwritten.
    if (raises != 0) return hresultOfError(raises);
    if (refuses) {
        *result = VARIANT_FALSE;
        return S_OK;
    }
    return base()->preConfirm(result);
}

HRESULT OrdersTestBusiness::noConfirm(VARIANT* failedObject)
{
    note("noConfirm(" + classOfBusiness(*failedObject) + ")");
    // This member has no result to pass on, so the base's answer is dropped and just its HRESULT
    // returned.
    VARIANT_BOOL ignored = VARIANT_FALSE;
    return base()->noConfirm(*failedObject, &ignored);
}

HRESULT OrdersTestBusiness::postConfirm()
{
    note("postConfirm");
    return base()->postConfirm();
}

HRESULT OrdersTestBusiness::postCancel()
{
    note("postCancel");
    return base()->postCancel();
}

HRESULT OrdersTestBusiness::cancel(VARIANT_BOOL* result)
{
    // Without a set answer the call goes to the base and leaves no log entry; tests that expect
    // "cancel" in the log must set cancelAnswer.
    if (!cancelAnswer) return base()->cancel(result);
    note("cancel");
    *result = *cancelAnswer ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT OrdersTestBusiness::setMaster(IDispatch** theMaster, VARIANT_BOOL* result)
{
    return base()->setMaster(theMaster, result);
}

HRESULT OrdersTestBusiness::objectAttached() { return base()->objectAttached(); }

HRESULT OrdersTestBusiness::containerAttached() { return base()->containerAttached(); }

HRESULT OrdersTestBusiness::evalProperty(BSTR* attributeName, BSTR* propName, VARIANT value, VARIANT* result)
{
    return base()->evalProperty(attributeName, propName, value, result);
}

HRESULT OrdersTestBusiness::setBmAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return base()->setBmAttribute(attributeName, value, refresh);
}

HRESULT OrdersTestFactory::newBmObject(BSTR* TheClassname, IDispatch** result)
{
    *result = nullptr;
    // Nothing is answered with S_OK, so the caller has to notice the null object rather than an
    // error.
    if (answersNothing) return S_OK;
    auto made = ObjectRef<OrdersTestBusiness>::adopt(new OrdersTestBusiness(app_, taken(SysAllocString(*TheClassname)), log_));
    // Copied when the object is made; changing the factory's switch later affects later objects
    // alone.
    made->initAnswer = initAnswer;
    // The list keeps its own reference for the tests to reach the object, and the caller's count
    // is added separately below.
    this->made.push_back(made);
    *result = made->self();
    (*result)->AddRef();
    return S_OK;
}

void OrdersLayer::SetUp()
{
    SessionLayer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    loadExample();
    if (HasFatalFailure()) return;
    // The factory has to stand under the key that the dictionary gives for the class Order, so the
    // example must be loaded first.
    cluster = clusterOf("Order");
    factory = ObjectRef<OrdersTestFactory>::adopt(new OrdersTestFactory(*app, log));
    ObjectRef<Collection> clusters;
    ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
    addToCollection(*clusters, VariantValue::object(factory.get()).get(), cluster);
    const ObjectRef<BmExplorerClass> explorer = newExplorer();
    layerState().theExplorer = ObjectRef<IDispatch>::share(static_cast<BmExplorer*>(explorer.get()));
}

void OrdersLayer::TearDown()
{
    if (layerState().allBmObjects) {
        auto* own = ownObject<ObjectDictionaryClass>(layerState().allBmObjects.get());
        if (own != nullptr) {
            ObjectEntries& entries = own->entries();
            // Cycles are broken and transaction lists dropped while the dictionary still holds its
            // objects. Clearing it inside the loop would upset the places being walked.
            for (std::size_t place = 0; place < entries.count(); ++place) {
                breakCycles(entries.objectAt(place));
                if (BmBaseClass* base = ownObject<BmBaseClass>(entries.objectAt(place))) {
                    base->putref_myTransactionList(nullptr);
                    // Matches the reference that the lookup added, as the release of the
                    // dictionary after the loop does.
                    base->Release();
                }
            }
            own->Release();
        }
        layerState().allBmObjects->clear();
    }
    // The clusters collection was given the factory too, so resetting the fixture's pointer need
    // not destroy it; the made objects are therefore let go explicitly.
    if (factory) factory->made.clear();
    factory.reset();
    // Children and clusters are detached while the application still exists, since the session's
    // tear-down follows.
    if (app) app->putref_myChildren(nullptr);
    if (app) app->putref_theClusters(nullptr);
    if (layerState().lazyQueue) layerState().lazyQueue->clear();
    layerState().theExplorer.reset();
    SessionLayer::TearDown();
    boxes.reset();
}

ObjectRef<OrdersTestBusiness> OrdersLayer::top(const std::string& className)
{
    auto made = ObjectRef<OrdersTestBusiness>::adopt(new OrdersTestBusiness(*app, className, log));
    // The application itself as parent, with no reference, makes the base a top node.
    IDispatch* parent = static_cast<BmApp*>(app.get());
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(made->init(&parent, VariantValue::missing().get(), VariantValue::missing().get(), &done), S_OK);
    return made;
}

ObjectRef<OrdersTestBusiness> OrdersLayer::follower(OrdersTestBusiness& parent, const std::string& referenceName,
                                                    const std::string& className)
{
    BSTR parentClass = nullptr;
    parent.get_myClassName(&parentClass);
    // The parent's own class name selects the descriptor, so a reference must be one that the
    // parent's class defines.
    const VariantValue found = reference(taken(parentClass), referenceName);
    auto made = ObjectRef<OrdersTestBusiness>::adopt(new OrdersTestBusiness(*app, className, log));
    IDispatch* parentObject = parent.self();
    VARIANT_BOOL done = VARIANT_FALSE;
    EXPECT_EQ(made->init(&parentObject, found.get(), VariantValue::missing().get(), &done), S_OK);
    IDispatch* child = made->base()->self();
    Bstr name(referenceName);
    // Initialising names the parent to the child; this second step enters the child's base, not
    // its business object, in the parent under the reference's name.
    EXPECT_EQ(parent.base()->addChild(&child, name.address(), &done), S_OK);
    return made;
}

VariantValue OrdersLayer::reference(const std::string& className, const std::string& referenceName)
{
    return VariantValue::object(referenceOf(session.get(), className, referenceName).get());
}

ObjectRef<IDispatch> OrdersLayer::stored(const std::string& className, const std::string& attribute,
                                         const VARIANT& value)
{
    return storedObject(className, {{attribute, VariantValue(value)}});
}

HRESULT OrdersLayer::attach(OrdersTestBusiness& business, IDispatch* object)
{
    return attachObject(*business.base(), object);
}

std::vector<std::int32_t> OrdersLayer::stackedNumbers()
{
    std::vector<std::int32_t> numbers;
    for (const StackEntry& e : stackEntries(*app->errorStack())) numbers.push_back(e.number);
    return numbers;
}

std::int16_t OrdersLayer::stackCount()
{
    std::int16_t count = 0;
    app->errorStack()->get_count(&count);
    return count;
}

std::string OrdersLayer::sqlValue(const std::string& query) { return database->queryText(query); }

std::string attributeText(IDispatch* object, const std::string& name)
{
    VariantValue value;
    EXPECT_EQ(lateBound(object, "getAttribute", DISPATCH_METHOD, {textArg(name).get()}, value.out()), S_OK) << name;
    // Null is told apart before conversion; a stored text "Null" would read the same.
    return isNull(value.get()) ? "Null" : variantToString(value.get());
}

VariantValue variantArray(const std::vector<VariantValue>& values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(values.size()));
    // The counter is passed by address as the element index, which is why it is a signed 32-bit
    // number. The array copies each value, so the vector keeps its own.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(values.size()); ++i)
        SafeArrayPutElement(array, &i, &values[static_cast<std::size_t>(i)].get());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return VariantValue::take(v);
}

}  // namespace qyx::test
