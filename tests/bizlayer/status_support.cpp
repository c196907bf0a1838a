#include "status_support.h"

#include "base_support.h"
#include "bizlayer/object_dictionary.h"

namespace qyx::test {

// ---- Forms ----

template <class Face>
HRESULT RecordingForm<Face>::notify(VARIANT* notification)
{
    // The notification comes either by reference or directly. `held` is a plain copy of the struct
    // that takes no reference, so it must not be cleared. When no BmNotify comes out of it, a
    // Received with default fields is still kept, so `received` counts the calls.
    const VARIANT held = (notification->vt & VT_BYREF) != 0 ? *notification->pvarVal : *notification;
    ObjectRef<BmNotify> n = queryObject<BmNotify>(held.vt == VT_DISPATCH ? held.pdispVal : nullptr);
    Received got;
    if (n) {
        n->get_eventType(&got.eventType);
        BSTR name = nullptr;
        n->get_attributeName(&name);
        got.attributeName = taken(name);
        // The value of a method's notification is no attribute: Empty.
        if (FAILED(n->get_value(got.value.out()))) got.value = VariantValue();
        // -1 marks a status that could not be read, which a test can tell from a status word of 0.
        if (FAILED(n->get_attributeStatus(&got.attributeStatus))) got.attributeStatus = -1;
    }
    // Kept before the answer is chosen, so a form told to fail still shows that it was reached.
    received.push_back(std::move(got));
    return fails ? E_FAIL : S_OK;
}

template <class Face>
HRESULT RecordingForm<Face>::handleAction(VARIANT, VARIANT action)
{
    // Only the action's text is kept; the object that comes with it is ignored.
    actions.push_back(textOf(action));
    return S_OK;
}

// The member functions are defined in this source file, so other test files can link only to the
// forms instantiated here. A further Face needs a line of its own.
template class RecordingForm<FormBase>;
template class RecordingForm<TestView>;

// ---- The business object ----

StatusBusiness::StatusBusiness(BmAppClass& app, std::string className) : className_(std::move(className))
{
    // newBmBase hands over a reference, which adopt takes without adding one. It is released when
    // the constructor ends, while base_ keeps the reference of its own that the query gave it.
    IDispatch* made = nullptr;
    EXPECT_EQ(app.newBmBase(&made), S_OK);
    const auto held = ObjectRef<IDispatch>::adopt(made);
    base_ = queryObject<BmBase>(held.get());
}

// The caller gets its own reference: a copy of base_ is detached, so base_ still holds the base
// afterwards.
HRESULT StatusBusiness::get_myBmBase(IDispatch** value)
{
    *value = ObjectRef<BmBase>(base_).detach();
    return S_OK;
}

HRESULT StatusBusiness::get_myClassName(BSTR* value)
{
    *value = bstrFromUtf8(className_);
    return S_OK;
}

// The bits are recorded as they came in, before `answer` replaces them. `fails` wins over
// `answer`: the call then ends with error 11001 and leaves the bits as they were.
HRESULT StatusBusiness::handleRegisteredEvents(std::int16_t* eventType)
{
    registeredEvents.push_back(*eventType);
    if (fails) return hresultOfError(11001);
    if (answer) *eventType = *answer;
    return S_OK;
}

HRESULT StatusBusiness::setMaster(IDispatch** theMaster, VARIANT_BOOL* result)
{
    return base_->setMaster(theMaster, result);
}

BmBaseClass& StatusBusiness::base() const
{
    // The reference that comes with the pointer is given back at once, because base_ keeps the
    // base alive. The result is therefore valid only as long as this business object.
    BmBaseClass* own = ownObject<BmBaseClass>(base_.get());
    own->Release();
    return *own;
}

// ---- Members early- or late-bound ----

VARIANT byReference(VariantValue& variable)
{
    // Nothing is copied: the result points into the variable, which must outlive the call it is
    // passed to. Clearing such a VARIANT frees nothing.
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &variable.get();
    return reference;
}

// Takes ownership of the arguments and clears them whether or not the call succeeded. Callers
// therefore pass what release() gives; a VARIANT still owned by a VariantValue would be freed
// twice.
HRESULT Members::byName(const char* name, std::vector<VARIANT> arguments, VARIANT* result)
{
    const HRESULT hr = lateBound(&base_, name, DISPATCH_METHOD, arguments, result);
    for (VARIANT& v : arguments) VariantClear(&v);
    return hr;
}

HRESULT Members::getAttributeStatus(const std::string& name, std::int32_t& result)
{
    // The early-bound member wants the address of a BSTR, so the name needs a variable that lives
    // through the call.
    if (!late_) {
        Bstr text(name);
        return base_.getAttributeStatus(text.address(), &result);
    }
    VariantValue answer;
    const HRESULT hr = byName("getAttributeStatus", {textArg(name).release()}, answer.out());
    // On failure the caller's variable keeps its old value, since there is no answer to convert.
    if (SUCCEEDED(hr)) result = longOf(answer.get());
    return hr;
}

HRESULT Members::setAttributeStatus(const std::string& name, std::int32_t status)
{
    if (!late_) {
        Bstr text(name);
        return base_.setAttributeStatus(text.address(), status);
    }
    return byName("setAttributeStatus", {textArg(name).release(), VariantValue::number(status).release()});
}

HRESULT Members::hasAttributeStatus(const std::string& name, std::int32_t status, bool& result)
{
    if (!late_) {
        Bstr text(name);
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT hr = base_.hasAttributeStatus(text.address(), status, &answer);
        // Set even when the call failed, unlike the late-bound way below, which writes only on
        // success. Tests should check the HRESULT before the answer.
        result = answer != VARIANT_FALSE;
        return hr;
    }
    VariantValue answer;
    const HRESULT hr =
        byName("hasAttributeStatus", {textArg(name).release(), VariantValue::number(status).release()}, answer.out());
    if (SUCCEEDED(hr)) result = booleanOf(answer.get());
    return hr;
}

HRESULT Members::getMethodStatus(const std::string& name, std::int32_t& result)
{
    if (!late_) {
        Bstr text(name);
        return base_.getMethodStatus(text.address(), &result);
    }
    VariantValue answer;
    const HRESULT hr = byName("getMethodStatus", {textArg(name).release()}, answer.out());
    if (SUCCEEDED(hr)) result = longOf(answer.get());
    return hr;
}

HRESULT Members::addMethodStatus(const std::string& name, std::int32_t status)
{
    if (!late_) {
        Bstr text(name);
        return base_.addMethodStatus(text.address(), status);
    }
    return byName("addMethodStatus", {textArg(name).release(), VariantValue::number(status).release()});
}

HRESULT Members::subMethodStatus(const std::string& name, std::int32_t status)
{
    if (!late_) {
        Bstr text(name);
        return base_.subMethodStatus(text.address(), status);
    }
    return byName("subMethodStatus", {textArg(name).release(), VariantValue::number(status).release()});
}

HRESULT Members::setValid(const std::string& name)
{
    if (!late_) {
        Bstr text(name);
        return base_.setValid(text.address());
    }
    return byName("setValid", {textArg(name).release()});
}

HRESULT Members::setInvalid(const std::string& name)
{
    if (!late_) {
        Bstr text(name);
        return base_.setInvalid(text.address());
    }
    return byName("setInvalid", {textArg(name).release()});
}

HRESULT Members::isValid(const std::string& name, bool& result)
{
    if (!late_) {
        Bstr text(name);
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT hr = base_.isValid(text.address(), &answer);
        result = answer != VARIANT_FALSE;
        return hr;
    }
    VariantValue answer;
    const HRESULT hr = byName("isValid", {textArg(name).release()}, answer.out());
    if (SUCCEEDED(hr)) result = booleanOf(answer.get());
    return hr;
}

HRESULT Members::isEnabled(const std::string& name, bool& result)
{
    if (!late_) {
        Bstr text(name);
        VARIANT_BOOL answer = VARIANT_FALSE;
        const HRESULT hr = base_.isEnabled(text.address(), &answer);
        result = answer != VARIANT_FALSE;
        return hr;
    }
    VariantValue answer;
    const HRESULT hr = byName("isEnabled", {textArg(name).release()}, answer.out());
    if (SUCCEEDED(hr)) result = booleanOf(answer.get());
    return hr;
}

HRESULT Members::enable(std::optional<std::string> name)
{
    // Early-bound, an absent name travels as a missing argument; late-bound, the argument list is
    // simply shorter. The temporaries live until the end of the whole expression, so they outlast
    // the call.
    if (!late_) return base_.enable(name ? textArg(*name).get() : VariantValue::missing().get());
    if (!name) return byName("enable", {});
    return byName("enable", {textArg(*name).release()});
}

HRESULT Members::disable(std::optional<std::string> name)
{
    if (!late_) return base_.disable(name ? textArg(*name).get() : VariantValue::missing().get());
    if (!name) return byName("disable", {});
    return byName("disable", {textArg(*name).release()});
}

HRESULT Members::registerNotify(IDispatch* form)
{
    if (!late_) return base_.registerNotify(&form);
    // The form goes in a variable, by reference.
    VariantValue variable = VariantValue::object(form);
    // Does not go through byName, because the variable, not the argument list, owns the form. It
    // has to stay in scope until the call returns.
    return lateBound(&base_, "registerNotify", DISPATCH_METHOD, {byReference(variable)});
}

HRESULT Members::deRegisterNotify(IDispatch* form)
{
    if (!late_) return base_.deRegisterNotify(&form);
    VariantValue variable = VariantValue::object(form);
    return lateBound(&base_, "deRegisterNotify", DISPATCH_METHOD, {byReference(variable)});
}

HRESULT Members::handleNotifications()
{
    if (!late_) return base_.handleNotifications();
    return byName("handleNotifications", {});
}

HRESULT Members::notifyDirect(std::int16_t eventType, std::optional<std::string> name)
{
    const VariantValue missing = VariantValue::missing();
    // The early-bound call must fill all four parameters, so the unused ones are passed as
    // missing. The late-bound calls leave them out and send one or two arguments.
    if (!late_)
        return base_.notifyDirect(eventType, name ? textArg(*name).get() : missing.get(), missing.get(),
                                  missing.get());
    if (!name) return byName("notifyDirect", {VariantValue::shortNumber(eventType).release()});
    return byName("notifyDirect", {VariantValue::shortNumber(eventType).release(), textArg(*name).release()});
}

// ---- The session layer ----

void OrderLayer::SetUp()
{
    SessionLayer::SetUp();
    // A skip or a fatal failure in the base's SetUp only returns from that function, so it has to
    // be asked for here before anything builds on the session.
    if (IsSkipped() || HasFatalFailure()) return;
    boxes.emplace();
    loadExample();
    if (HasFatalFailure()) return;
}

void OrderLayer::TearDown()
{
    // The bases still hold their business objects and forms, which hold them.
    releaseLiveBases(app.get());
    // Only after the cycles are cut do these references count as the last ones. The session layer
    // goes down next, and the boxes go last, so they are in place for all of it.
    made.clear();
    SessionLayer::TearDown();
    boxes.reset();
}

ObjectRef<StatusBusiness> OrderLayer::top(const std::string& className)
{
    auto business = ObjectRef<StatusBusiness>::adopt(new StatusBusiness(*app, className));
    IDispatch* object = static_cast<StatusBusinessFace*>(business.get());
    // The application object as parent is what makes the base a top node.
    IDispatch* parent = static_cast<BmApp*>(app.get());
    VARIANT_BOOL result = VARIANT_FALSE;
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. The business
    // object is returned even if init failed.
    EXPECT_EQ(business->base().init(&object, &parent, VariantValue::missing().get(), &result), S_OK);
    // Keeps the business object alive until TearDown, even if the test drops its own reference
    // earlier.
    made.push_back(business);
    return business;
}

ObjectRef<IDispatch> OrderLayer::storedLine(std::int32_t orderId, std::int32_t position)
{
    return storedObject("OrderLine", {{"orderId", VariantValue::number(orderId)}, {"position", VariantValue::number(position)}});
}

ObjectRef<StatusBusiness> OrderLayer::line(std::int32_t orderId, std::int32_t position)
{
    // The base is initialised before the stored object is fetched and attached to it.
    ObjectRef<StatusBusiness> business = top("OrderLine");
    const ObjectRef<IDispatch> object = storedLine(orderId, position);
    EXPECT_TRUE(object);
    EXPECT_EQ(attach(business->face(), object.get()), S_OK);
    return business;
}

HRESULT OrderLayer::attach(BmBase& base, IDispatch* object) { return attachObject(base, object); }

std::int32_t OrderLayer::word(BmBaseClass& base, const std::string& attribute)
{
    ObjectRef<IDispatch> object;
    EXPECT_EQ(base.get_myBdDataObject(object.out()), S_OK);
    VariantValue answer;
    // Asks the data object itself, so the result can check what the base answers. The list holds
    // plain copies of the VARIANTs; their temporaries still own them and free them after the call,
    // so nothing is cleared here.
    EXPECT_EQ(lateBound(object.get(), "evalProperty", DISPATCH_METHOD,
                        {textArg(attribute).get(), textArg("status").get(), textArg("").get()}, answer.out()),
              S_OK);
    return longOf(answer.get());
}

HRESULT OrderLayer::tick()
{
    // onIdle's second answer is dropped; only its HRESULT goes back to the test.
    std::int16_t next = 0;
    return app->tasks()->onIdle(&next);
}

std::vector<std::int32_t> OrderLayer::stackedNumbers()
{
    std::vector<std::int32_t> numbers;
    for (const StackEntry& e : stackEntries(*app->errorStack())) numbers.push_back(e.number);
    return numbers;
}

HRESULT OrderLayer::attributeNotificationsBuilt(BmBase& base)
{
    // The name goes by address, so it needs a variable even though it is empty.
    Bstr name("");
    const VariantValue missing = VariantValue::missing();
    return base.notifyAttributeChange(0, name.address(), missing.get(), missing.get());
}

}  // namespace qyx::test
