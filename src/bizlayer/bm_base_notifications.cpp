// The notifications of a business-object base: the forms and form bases
// registered at it, the hand-over of the event bits and attribute records
// it collected to the application's queue at idle time, and the hooks
// through which the application's form base and business objects take part.
#include "automation/type_name.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/idle.h"
#include "bizlayer/layer.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

constexpr std::int16_t objectEvents = 0x1B1;
constexpr std::int16_t attributeEvents = 0x80C;
constexpr std::int16_t modeEvent = 0x40;

std::int32_t countOf(ObjectQueue& queue)
{
    std::int32_t count = 0;
    check(queue.get_count(&count));
    return count;
}

// A new, empty dictionary with the option the layer sets on all of them.
ObjectRef<ObjectDictionary> newDictionaryLike(ObjectDictionary& model)
{
    ObjectRef<ObjectDictionary> made;
    check(model.newInstance(made.out()));
    check(made->put_ignoreCase(VARIANT_TRUE));
    return made;
}

ObjectRef<ObjectQueue> newQueue()
{
    ObjectRef<ObjectQueue> made;
    check(layerState().pendingNotifyObjects->newInstance(made.out()));
    return made;
}

// The identity of an object: its IUnknown.
ObjectRef<IUnknown> identity(IDispatch* object)
{
    ObjectRef<IUnknown> found;
    if (object != nullptr && FAILED(object->QueryInterface(IID_IUnknown, found.outVoid()))) found.reset();
    return found;
}

// Removes the first entry that is the very same object; whether one was.
bool removeFirst(ObjectQueue& queue, IDispatch* form)
{
    const ObjectRef<IUnknown> wanted = identity(form);
    for (std::int32_t i = 0, n = countOf(queue); i < n; ++i) {
        ObjectRef<IDispatch> entry;
        check(queue.item(i, entry.out()));
        if (identity(entry.get()).get() != wanted.get()) continue;
        check(queue.removeAt(i));
        return true;
    }
    return false;
}

}  // namespace

// ---- Hand-over at idle time ----

HRESULT BmBaseClass::handleRegisteredEvents(std::int16_t*) { return S_OK; }

void BmBaseClass::handleNotificationsBody()
{
    if (!isRegistered_) {
        myNotifiedMode_ = static_cast<std::int16_t>(myMode_);
        myNotifications_ = 0;
        return;
    }
    std::int32_t mode = 0;
    check(getmode(&mode));
    if (mode == myNotifiedMode_) {
        myNotifications_ = static_cast<std::int16_t>(myNotifications_ & ~modeEvent);
    } else {
        myNotifiedMode_ = static_cast<std::int16_t>(mode);
        myNotifications_ = static_cast<std::int16_t>(myNotifications_ | modeEvent);
    }
    if (myNotifications_ != 0) {
        if ((myNotifications_ & myRegisteredEvents_) != 0) {
            // The business object may change the bits it gets.
            VariantValue bits = VariantValue::shortNumber(myNotifications_);
            call(myBmObject_.get(), "handleRegisteredEvents", {CallArgument::byReference(bits.get())});
            myNotifications_ = shortOf(bits.get());
            check(getmode(&mode));
            myNotifiedMode_ = static_cast<std::int16_t>(mode);
        }
        if ((myNotifications_ & objectEvents) != 0)
            myNotifications_ = static_cast<std::int16_t>(myNotifications_ & ~attributeEvents);
        std::int16_t bits = myNotifications_;
        const VariantValue shownMode = VariantValue::shortNumber(myNotifiedMode_);
        check(bmApp().addNotification(self(), &bits, missingArgument(), shownMode.get(), missingArgument()));
    }
    if (myForms_ && myAttributeNotifications_) {
        const ObjectRef<ObjectQueue> records = queryObject<ObjectQueue>(myAttributeNotifications_.get());
        if (!records) raiseError(errTypeMismatch);
        if (countOf(*records) != 0) {
            LayerState& state = layerState();
            if ((myNotifications_ & objectEvents) != 0) {
                check(myAttributeNotifications_->clear());
            } else if (!state.pendingNotifications) {
                // The dictionary itself becomes the queue, in its order.
                ObjectRef<ObjectDictionary> fresh = newDictionaryLike(*myAttributeNotifications_);
                state.pendingNotifications = records;
                myAttributeNotifications_ = std::move(fresh);
            } else {
                for (std::int32_t i = 0, n = countOf(*records); i < n; ++i) {
                    ObjectRef<IDispatch> record;
                    check(records->item(i, record.out()));
                    check(state.pendingNotifications->add(record.get()));
                }
                check(myAttributeNotifications_->clear());
            }
        }
    }
    myNotifications_ = 0;
}

HRESULT BmBaseClass::handleNotifications()
{
    return trapped(BmBaseMember::handleNotifications, [&] {
        try {
            handleNotificationsBody();
        } catch (...) {
            // What was collected is dropped, so that the base's next event
            // queues it again.
            myNotifications_ = 0;
            if (myAttributeNotifications_) myAttributeNotifications_->clear();
            throw;
        }
    });
}

HRESULT BmBaseClass::notifyDirect(std::int16_t eventType, VARIANT attributeName, VARIANT value,
                                  VARIANT attributeStatus)
{
    return trapped(BmBaseMember::notifyDirect, [&] {
        if (!isRegistered_) return;
        std::int16_t bits = eventType;
        check(bmApp().notifyDirect(self(), &bits, attributeName, value, attributeStatus));
    });
}

// ---- Registration ----

void BmBaseClass::registerForm(IDispatch* form)
{
    if (form == nullptr) raiseError(errObjectNotSet);
    if (!isRegistered_) {
        isRegistered_ = true;
        // A lazy base that is watched now is resolved at idle time.
        if (isBeingLazy_) queueLazy();
    }
    if (qyx::automation::typeNameOf(form) != "FormBase") {
        if (!myForms_) {
            myAttributeNotifications_ = newDictionaryLike(*layerState().allBmObjects);
            myForms_ = newQueue();
        }
        check(myForms_->add(form));
    } else {
        if (!myFormBases_) myFormBases_ = newQueue();
        check(myFormBases_->add(form));
    }
    for (BmBaseClass* base = this; base != nullptr; base = base->parentBase()) base->registerCount_ += 1;
}

HRESULT BmBaseClass::registerNotify(IDispatch** Form)
{
    return trapped(BmBaseMember::registerNotify, [&] { registerForm(Form == nullptr ? nullptr : *Form); });
}

void BmBaseClass::deRegisterForm(IDispatch* form)
{
    // Bases no longer shown are released later.
    ObjectRef<BmOnIdle> tasks;
    check(bmApp().get_theTasks(tasks.out()));
    VariantValue command = VariantValue::text("cleanup");
    check(tasks->Add(layerState().theBmAppObject.get(), &command.get(), missingArgument(),
                     VariantValue::text("cleanup").get()));
    for (BmBaseClass* base = this; base != nullptr; base = base->parentBase()) base->registerCount_ -= 1;
    if (!(myFormBases_ && removeFirst(*myFormBases_, form)) && myForms_) removeFirst(*myForms_, form);
    if (myFormBases_ && countOf(*myFormBases_) == 0) myFormBases_.reset();
    if (myForms_ && countOf(*myForms_) == 0) myForms_.reset();
    if (!myForms_ && !myFormBases_) {
        isRegistered_ = false;
        myAttributeNotifications_.reset();
    }
}

HRESULT BmBaseClass::deRegisterNotify(IDispatch** Form)
{
    return trapped(BmBaseMember::deRegisterNotify, [&] { deRegisterForm(Form == nullptr ? nullptr : *Form); });
}

// ---- The hooks of the form base ----

HRESULT BmBaseClass::formNotify(IDispatch**, BmNotify**, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return untrapped([&] { traceLine(2, "BmBase::formNotify: got notification"); });
}

HRESULT BmBaseClass::handleAction(IDispatch** fBase, IDispatch** aBmObject, VARIANT action)
{
    return untrapped([&] {
        // The form base carries the action out.
        const VariantValue object = VariantValue::object(aBmObject == nullptr ? nullptr : *aBmObject);
        call(fBase == nullptr ? nullptr : *fBase, "handleAction",
             {CallArgument::byValue(object.get()), CallArgument::byValue(action)});
    });
}

HRESULT BmBaseClass::formEvent(IDispatch**, BSTR*, VARIANT, VARIANT, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return untrapped([&] { traceLine(2, "BmBase::formEvent: got formEvent"); });
}

HRESULT BmBaseClass::userNotify(IDispatch**, BmNotify**)
{
    return untrapped([&] { traceLine(2, "BmBase::userNotify: got event"); });
}

}  // namespace qyx::bizlayer
