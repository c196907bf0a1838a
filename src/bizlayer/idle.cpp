/*
 * Runs queued work in small steps from a timer and carries change notifications to forms. Each
 * timer tick asks the queue's onIdle for one step: it runs one queued task or, when there is none,
 * resolves one object of the layer's lazy queue, then returns the wait until the next tick. That
 * wait shrinks while work remains and grows back when it is done. Construction leaves the timer
 * stopped, so nothing runs on its own until timerOn is set, which counts only once. A notification
 * holds a base, event bits and optional values, and asks the base for what it was not given.
 */
#include "bizlayer/idle.h"

#include <cmath>

#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

std::string textAt(BSTR* text) { return text == nullptr ? std::string() : utf8FromBstr(*text); }

// Makes keys compare without regard to case, for ASCII letters only: "Load" and "LOAD" share one
// entry. Bytes of other UTF-8 characters stay as they are, so their cases remain distinct.
std::string keyOf(std::string_view key)
{
    std::string folded(key);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// 1 + interval / 2, rounded to the nearest integer, halves to the even one.
std::int16_t halved(std::int16_t interval)
{
    // Repeated halving settles at 2 and never reaches 0, which would stop the timer: 128 gives 65,
    // 34, 18, 10, 6, 4, 3, 2 and then 2 again.
    return static_cast<std::int16_t>(std::nearbyint(1.0 + interval / 2.0));
}

// An idle count from the registry; one below 1 would stop the timer for
// good, so it reads as the default.
std::int16_t idleSetting(RegistrySettings& registry, const RegistrySetting& setting, std::int16_t fallback)
{
    const std::int16_t read = shortOf(readSetting(registry, setting).get());
    return read < 1 ? fallback : read;
}

}  // namespace

bool isBmBase(IDispatch* object) noexcept
{
    if (object == nullptr) return false;
    void* base = nullptr;
    if (FAILED(object->QueryInterface(IID_BmBase, &base)) || base == nullptr) return false;
    // Only the answer matters, so the reference that QueryInterface added is given back at once.
    static_cast<IUnknown*>(base)->Release();
    return true;
}

// ---- frm__BmOnIdle ----

IdleForm::~IdleForm()
{
    // The timer's callback captures this form, so it must be gone before the form is.
    if (timer_ != 0) qyx::platform::removeTimer(timer_);
}

void IdleForm::init(BmOnIdleClass& queue)
{
    queue_ = &queue;
    if (timer_ == 0) timer_ = qyx::platform::addTimer(0, [this] { tick(); });
    // An interval of 0 keeps the timer registered but silent; switchTimer starts it.
    qyx::platform::setTimerInterval(timer_, 0);
}

void IdleForm::setInterval(std::uint32_t milliseconds)
{
    if (timer_ != 0) qyx::platform::setTimerInterval(timer_, milliseconds);
}

std::uint32_t IdleForm::interval() const { return timer_ == 0 ? 0 : qyx::platform::timerInterval(timer_); }

void IdleForm::tick()
{
    if (queue_ == nullptr) return;
    // An error that onIdle raises stops here, already traced and on the
    // error stack; the timer keeps its interval.
    std::int16_t next = 0;
    // A task may drop the last outside reference to the queue. The form is a member of the queue,
    // so this reference keeps both alive until setInterval has run.
    const ObjectRef<BmOnIdleClass> held = ObjectRef<BmOnIdleClass>::share(queue_);
    if (SUCCEEDED(held->onIdle(&next))) setInterval(static_cast<std::uint32_t>(next < 0 ? 0 : next));
}

// ---- BmOnIdle ----

ObjectRef<BmOnIdleClass> BmOnIdleClass::construct(RegistrySettings& registry)
{
    auto queue = ObjectRef<BmOnIdleClass>::adopt(new BmOnIdleClass());
    queue->timerState_ = 0;
    queue->form_.init(*queue);
    // The lazy queue belongs to the layer and not to this object: constructing another queue
    // replaces it, along with whatever it still held.
    layerState().lazyQueue = newObjectQueue();
    queue->initialIdleCount_ = idleSetting(registry, settings::initialIdleCount, 32);
    queue->idleCount_ = idleSetting(registry, settings::idleCount, 128);
    queue->interval_ = queue->initialIdleCount_;
    return queue;
}

void BmOnIdleClass::add(IDispatch* anObject, const VARIANT& firstParameter, const VARIANT& secondParameter,
                        const VARIANT& aKey)
{
    // Without a key the command's text serves as one, so two tasks with the same command and no
    // key count as the same task, even for different objects.
    const std::string key = textOf(isMissing(aKey) ? firstParameter : aKey);
    BmTask task{ObjectRef<IDispatch>::share(anObject), textOf(firstParameter), VariantValue(secondParameter), key};
    const auto found = byKey_.find(keyOf(key));
    if (found != byKey_.end()) {
        // In the place of the task already queued under the key.
        *found->second = std::move(task);
        return;
    }
    order_.push_back(std::move(task));
    // byKey_ points into order_, so both must change together, here as in removeTask and tick.
    byKey_.emplace(keyOf(key), std::prev(order_.end()));
}

void BmOnIdleClass::removeTask(const std::string& key)
{
    const auto found = byKey_.find(keyOf(key));
    if (found == byKey_.end()) return;
    // The position is read from the index entry, so that entry goes second.
    order_.erase(found->second);
    byKey_.erase(found);
}

// One step of the queue. With the defaults, an empty queue waits 32; the first tick that finds
// work runs nothing and returns 128, and the following ones run one item each and return 65, 34,
// 18 and so on. Queued tasks go before lazy objects.
std::int16_t BmOnIdleClass::tick(bool& worked)
{
    LayerState& state = layerState();
    std::int32_t lazyCount = 0;
    if (state.lazyQueue) raiseOnFailure(state.lazyQueue->get_count(&lazyCount));
    if (order_.empty() && lazyCount == 0) {
        isIdle_ = true;
        interval_ = initialIdleCount_;
    } else if (isIdle_) {
        interval_ = idleCount_;
        isIdle_ = false;
    } else if (!order_.empty()) {
        // Taken off before it runs, so that it may queue itself again.
        BmTask task = std::move(order_.front());
        byKey_.erase(keyOf(task.aKey));
        order_.pop_front();
        // Set before the call, so that onIdle can tell an error of the task itself from one of a
        // tick that ran nothing. If the call raises, the interval is not halved and the task is
        // not queued again.
        worked = true;
        const VariantValue command = VariantValue::text(task.firstParameter);
        callApplication(task.anObject.get(), "onIdle",
                        {CallArgument::byValue(command.get()), CallArgument::byValue(task.secondParameter.get())});
        interval_ = halved(interval_);
    } else {
        ObjectRef<IDispatch> next;
        // lazyQueue cannot be null here: with no task queued, this branch is reached only when its
        // count was not 0.
        raiseOnFailure(state.lazyQueue->takeNext(next.out()));
        worked = true;
        const VariantValue command = VariantValue::text("resolveReference");
        callApplication(next.get(), "onIdle", {CallArgument::byValue(command.get())});
        interval_ = halved(interval_);
    }
    // Runs after idle ticks too, but not after a step that raised.
    if (BmAppClass* app = currentBmApp()) app->deliverPending();
    return interval_;
}

void BmOnIdleClass::switchTimer(bool on)
{
    if (layerState().asserting) bmAssert(timerState_ == 0, "BmOnidle::timerOn can not switch timer anymore");
    // The first call decides for good: 0 means undecided, 1 off, 2 on. Switching off first
    // therefore rules out switching on later.
    if (timerState_ != 0) return;
    timerState_ = on ? 2 : 1;
    form_.setInterval(on ? 10 : 0);
}

HRESULT BmOnIdleClass::Id(BSTR* result)
{
    return runMember(BmOnIdleMember::Id, [&] { *result = newText("BmOnIdle"); });
}

HRESULT BmOnIdleClass::clear()
{
    return runMember(BmOnIdleMember::clear, [&] {
        // Runs the queued tasks instead of dropping them, without waiting between them. Tasks that
        // queue themselves again prolong the loop, a task that raises ends it with the rest still
        // queued, and lazy objects may remain.
        while (!order_.empty()) {
            bool worked = false;
            tick(worked);
        }
    });
}

HRESULT BmOnIdleClass::remove(BSTR* aKey)
{
    return runMember(BmOnIdleMember::remove, [&] { removeTask(textAt(aKey)); });
}

HRESULT BmOnIdleClass::Add(IDispatch* anObject, VARIANT* firstParameter, VARIANT secondParameter, VARIANT aKey)
{
    return runMember(BmOnIdleMember::Add, [&] {
        VariantValue command;
        if (firstParameter != nullptr) command = VariantValue(*firstParameter);
        add(anObject, command.get(), valueBehind(secondParameter), valueBehind(aKey));
    });
}

HRESULT BmOnIdleClass::onIdle(std::int16_t* result)
{
    // A failing delivery in a tick that ran nothing leaves it untraced.
    bool worked = false;
    std::int32_t untraced = 0;
    const HRESULT hr = runMember(BmOnIdleMember::onIdle, [&] {
        try {
            *result = tick(worked);
        } catch (const RuntimeError& e) {
            // Rethrown inside runMember so that a task's error is handled there; the other kind is
            // only kept as a number and turned into the HRESULT afterwards.
            if (worked) throw;
            untraced = e.number();
        }
    });
    return untraced != 0 ? hresultOfError(untraced) : hr;
}

HRESULT BmOnIdleClass::get_timerOn(VARIANT_BOOL* value)
{
    *value = timerState_ == 2 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT BmOnIdleClass::put_timerOn(VARIANT_BOOL* value)
{
    return runMember(BmOnIdleMember::put_timerOn, [&] { switchTimer(value != nullptr && *value != VARIANT_FALSE); });
}

// ---- BmNotify ----

void notifyForms(IDispatch* base, const char* property, IDispatch* notification, bool ignoreErrors)
{
    if (base == nullptr) return;
    const VariantValue forms = callApplication(base, property, {}, DISPATCH_PROPERTYGET);
    const ObjectRef<IDispatch> collection = objectOf(forms.get());
    if (!collection) return;
    // Read once, so a form added during the round is not reached. Three forms are visited as 0 to
    // 2 in an object queue and as 1 to 3 in a collection.
    const std::int32_t count = longOf(callApplication(collection.get(), "Count", {}, DISPATCH_PROPERTYGET).get());
    // A base's forms stand in object queues, counted from 0; a collection
    // counts from 1.
    const std::int32_t first = queryObject<ObjectQueue>(collection.get()) ? 0 : 1;
    for (std::int32_t i = first; i < first + count; ++i) {
        try {
            const VariantValue index = VariantValue::number(i);
            const VariantValue form = callApplication(collection.get(), "Item", {CallArgument::byValue(index.get())});
            VariantValue argument = VariantValue::object(notification);
            callApplication(objectOf(form.get()).get(), "notify", {CallArgument::byReference(argument.get())});
        } catch (...) {
            if (!ignoreErrors) throw;
        }
    }
}

void BmNotifyClass::set(IDispatch* aBmObject, std::int16_t eventType, const VARIANT& attributeName,
                        const VARIANT& value, const VARIANT& attributeStatus)
{
    // Checked before any field changes, so a refused object leaves the notification as it was.
    // Null is accepted.
    if (aBmObject != nullptr && !isBmBase(aBmObject)) raiseError(errTypeMismatch);
    aBmBase_ = ObjectRef<IDispatch>::share(aBmObject);
    eventType_ = eventType;
    attributeName_ = isMissing(attributeName) ? std::string() : variantToString(attributeName);
    // A missing value is stored as empty, which makes get_value ask the base when it is read.
    value_ = isMissing(value) ? VariantValue() : VariantValue(value);
    myAttributeStatus_ = isMissing(attributeStatus) ? VariantValue() : VariantValue(attributeStatus);
}

HRESULT BmNotifyClass::get_eventType(std::int16_t* value)
{
    *value = eventType_;
    return S_OK;
}

HRESULT BmNotifyClass::put_eventType(std::int16_t value)
{
    eventType_ = value;
    return S_OK;
}

HRESULT BmNotifyClass::get_aBmBase(IDispatch** value)
{
    *value = ObjectRef<IDispatch>(aBmBase_).detach();
    return S_OK;
}

HRESULT BmNotifyClass::put_aBmBase(IDispatch* value)
{
    aBmBase_ = ObjectRef<IDispatch>::share(value);
    return S_OK;
}

HRESULT BmNotifyClass::putref_aBmBase(IDispatch* value) { return put_aBmBase(value); }

HRESULT BmNotifyClass::get_attributeName(BSTR* value)
{
    return runMember(BmNotifyMember::get_attributeName, [&] { *value = newText(attributeName_); });
}

HRESULT BmNotifyClass::put_attributeName(BSTR value)
{
    return runMember(BmNotifyMember::put_attributeName, [&] { attributeName_ = utf8FromBstr(value); });
}

HRESULT BmNotifyClass::get_myAttributeStatus(VARIANT* value)
{
    return runMember(BmNotifyMember::get_myAttributeStatus, [&] { *value = VariantValue(myAttributeStatus_).release(); });
}

HRESULT BmNotifyClass::put_myAttributeStatus(VARIANT value)
{
    return runMember(BmNotifyMember::put_myAttributeStatus, [&] { myAttributeStatus_ = VariantValue(value); });
}

HRESULT BmNotifyClass::putref_myAttributeStatus(VARIANT value) { return put_myAttributeStatus(value); }

HRESULT BmNotifyClass::Id(BSTR* result)
{
    return runMember(BmNotifyMember::Id, [&] { *result = newText("BmNotify"); });
}

HRESULT BmNotifyClass::get_value(VARIANT* result)
{
    return runMember(BmNotifyMember::get_value, [&] {
        VariantInit(result);
        // Only an empty value sends the question to the base; a stored Null counts as given and is
        // returned.
        if (value_.type() != VT_EMPTY) *result = VariantValue(value_).release();
        else if (aBmBase_) {
            const VariantValue name = VariantValue::text(attributeName_);
            *result = callApplication(aBmBase_.get(), "getAttribute", {CallArgument::byValue(name.get())}).release();
        }
    });
}

HRESULT BmNotifyClass::get_attributeStatus(std::int32_t* result)
{
    return runMember(BmNotifyMember::get_attributeStatus, [&] {
        *result = 0;
        if (myAttributeStatus_.type() != VT_EMPTY) {
            *result = longOf(myAttributeStatus_.get());
        } else if (aBmBase_ && !attributeName_.empty()) {
            const VariantValue name = VariantValue::text(attributeName_);
            *result = longOf(
                callApplication(aBmBase_.get(), "getAttributeStatus", {CallArgument::byValue(name.get())}).get());
        }
    });
}

HRESULT BmNotifyClass::get_bmObject(IDispatch** result)
{
    return runMember(BmNotifyMember::get_bmObject, [&] {
        *result = nullptr;
        if (aBmBase_)
            *result = objectOf(callApplication(aBmBase_.get(), "myBmObject", {}, DISPATCH_PROPERTYGET).get()).detach();
    });
}

HRESULT BmNotifyClass::merge(std::int16_t anEventtype, BSTR, VARIANT aValue, VARIANT anAttributeStatus)
{
    return runMember(BmNotifyMember::merge, [&] {
        // Event bits add up, so 1 merged with 4 gives 5. A missing or empty value or status leaves
        // the earlier one standing, and the name argument is ignored.
        eventType_ = static_cast<std::int16_t>(eventType_ | anEventtype);
        const VARIANT value = valueBehind(aValue);
        if (!isMissing(value) && value.vt != VT_EMPTY) value_ = VariantValue(value);
        const VARIANT status = valueBehind(anAttributeStatus);
        if (!isMissing(status) && status.vt != VT_EMPTY) myAttributeStatus_ = VariantValue(status);
    });
}

HRESULT BmNotifyClass::init(IDispatch* aBmObject, std::int16_t anEventtype, VARIANT anAttributeName, VARIANT aValue,
                            VARIANT anAttributeStatus)
{
    return runMember(BmNotifyMember::init, [&] {
        set(aBmObject, anEventtype, valueBehind(anAttributeName), valueBehind(aValue), valueBehind(anAttributeStatus));
    });
}

HRESULT BmNotifyClass::key(BSTR* result)
{
    return runMember(BmNotifyMember::key, [&] {
        // Object id and attribute name together: id 17 with attribute city gives "17.city",
        // without an attribute just "17".
        std::string key = textOf(callApplication(aBmBase_.get(), "objectId", {}).get());
        if (!attributeName_.empty()) key += "." + attributeName_;
        *result = newText(key);
    });
}

HRESULT BmNotifyClass::notify()
{
    return runMember(BmNotifyMember::notify, [&] {
        // Forms come first, then form bases. As errors are not ignored, the first failing form
        // ends the whole delivery.
        notifyForms(aBmBase_.get(), "myForms", static_cast<BmNotify*>(this), false);
        notifyForms(aBmBase_.get(), "myFormBases", static_cast<BmNotify*>(this), false);
    });
}

}  // namespace qyx::bizlayer
