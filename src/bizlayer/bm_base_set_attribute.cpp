// Writing the current object of a business-object base: a new object of
// the base's class, an attribute's value (with its error bit, the children
// that follow it and the forms' notification), the attribute's status bits,
// and the collection of a change for the registered forms.
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// The error bit of an attribute whose value could not be set.
constexpr std::int32_t attributeInError = 0x100000;

// A null name is treated like an empty one.
std::string nameAt(BSTR* name) { return name == nullptr ? std::string() : textOf(*name); }

}  // namespace

// Replaces the current object by a new one in fixed steps: settle the lazy state, drop the old
// object, create the new one, forget the old class, notify, refresh the references. A step that
// ends with message 10094 is skipped and the next ones still run; any other error leaves the
// method with the result still false.
HRESULT BmBaseClass::newObject(VARIANT TheClassname, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::newObject, [&] {
        // A reference that must exist and cannot be followed only leaves
        // out the step it failed in.
        const auto step = [](auto&& body) {
            // Both exception types can carry the number, one as a field and the other through a
            // method, so each needs its own handler.
            try {
                body();
            } catch (const FiledError& e) {
                if (messageNumber(e.number) != 10094) throw;
            } catch (const RuntimeError& e) {
                if (messageNumber(e.number()) != 10094) throw;
            }
        };
        // The flag is cleared after the container is resolved, so a failure there leaves the base
        // lazy.
        step([&] {
            if (!isBeingLazy_) return;
            resolveContainer();
            isBeingLazy_ = false;
        });
        // The old object goes before its successor is asked for, while myBdDataObject_ still
        // refers to it.
        step([&] {
            if (myBdDataObject_) dropObjectBody(false);
        });
        const VARIANT given = valueBehind(TheClassname);
        // Without an argument the new object is of the base's own class.
        const std::string className = isMissing(given) ? myClassName_ : textOf(given);
        // The session also receives myBmObject_ along with the class name. The member is assigned
        // only once the call has returned an object.
        step([&] {
            const VariantValue name = VariantValue::text(className);
            const VariantValue notifyObject = VariantValue::object(myBmObject_.get());
            myBdDataObject_ = objectOf(call(bmSession(), "getDefaultObject",
                                            {CallArgument::byValue(name.get()), CallArgument::byValue(notifyObject.get())})
                                           .get());
        });
        // With inheritance the new object need not be of the class last described, so the
        // descriptor and class name kept from before are dropped.
        step([&] {
            if (!hasInheritance_) return;
            myDescriptor_.reset();
            myCurrentClassName_.clear();
        });
        // The flag is set first, so whoever reacts to the notification already finds the object
        // marked as new.
        step([&] {
            hasNewObject_ = 1;
            notify(0x20);
        });
        step([&] { refreshAllReferencesBody(); });
        step([&] { check(updateReferencedAttributes()); });
        *result = VARIANT_TRUE;
    });
}

// Clears the attribute's error bit, writes the value, lets the references follow and notifies the
// forms, in that order. The bit is cleared through subAttributeStatus, which also lowers the
// master's error count if the bit was set.
HRESULT BmBaseClass::setAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return trapped(BmBaseMember::setAttribute, [&] {
        requireObject("BmBase::setAttribute needs a current object", "BmBase::setAttribute");
        // Comes before the first write, so a refused transaction leaves both status and value
        // untouched.
        if (myMasterId_) guardTransaction();
        const VariantValue name = VariantValue::text(nameAt(attributeName));
        const VariantValue missing = VariantValue::missing();
        try {
            // A local copy is needed because subAttributeStatus overwrites its argument with the
            // resulting status word.
            std::int32_t bits = attributeInError;
            check(subAttributeStatus(attributeName, &bits));
            const bool changed = booleanOf(
                call(myBdDataObject_.get(), "setAttribute", {CallArgument::byValue(name.get()), CallArgument::byValue(value)})
                    .get());
            // A value that changes nothing refreshes and announces nothing; a cleared error bit
            // has already been announced by subAttributeStatus.
            if (!changed) return;
            const VARIANT flag = valueBehind(refresh);
            // References are refreshed by default; only a refresh argument that reads as false
            // holds them back.
            if (isMissing(flag) || booleanOf(flag)) check(refreshAttributeReferences(attributeName, value));
            // The value is read back, so the forms show what the data object now holds, even if
            // that differs from what was passed in.
            const VariantValue now = call(myBdDataObject_.get(), "getAttribute", {CallArgument::byValue(name.get())});
            check(notifyAttributeChange(4, attributeName, now.get(), missing.get()));
        } catch (const RuntimeError& e) {
            // The error bit raises the master's count again through addAttributeStatus. Other
            // errors leave the attribute without the bit, which was cleared above.
            if (messageNumber(e.number()) == 10094) {
                // The attribute shows in error with the value the form gave.
                std::int32_t bits = attributeInError;
                check(addAttributeStatus(attributeName, &bits));
                check(notifyAttributeChange(4, attributeName, value, missing.get()));
            }
            // Rethrown in every case: marking the attribute does not turn the failed write into a
            // success.
            throw;
        }
    });
}

// attributeStatus carries the bits to change on entry and the resulting status word on return. If
// only the valid and enabled bits were asked for, it returns 0 instead.
void BmBaseClass::changeAttributeStatus(BSTR* attributeName, std::int32_t* attributeStatus, bool adding)
{
    requireObject(adding ? "BmBase::addAttributeStatus: Only allowed with VxDataObject"
                         : "BmBase::subAttributeStatus: Only allowed with VxDataObject",
                  adding ? "BmBase::addAttributeStatus" : "BmBase::subAttributeStatus");
    std::int32_t bits = *attributeStatus;
    // Valid and enabled cannot be written as bits: they go through the
    // members that keep their counters.
    if ((bits & 0x30000) != 0) {
        // For example 0x120000 with adding set calls enable here and leaves 0x100000 for the steps
        // below.
        if ((bits & 0x20000) != 0) {
            const VariantValue name = VariantValue::text(nameAt(attributeName));
            check(adding ? enable(name.get()) : disable(name.get()));
        }
        if ((bits & 0x10000) != 0) check(adding ? setValid(attributeName) : setInvalid(attributeName));
        bits &= ~0x30000;
        *attributeStatus = bits;
        if (bits == 0) return;
    }
    const VariantValue name = VariantValue::text(nameAt(attributeName));
    const VariantValue property = VariantValue::text("status");
    const VariantValue empty = VariantValue::text("");
    // Read after the enabling and validity calls, so the word written below contains what they
    // changed.
    const std::int32_t current = longOf(call(myBdDataObject_.get(), "evalProperty",
                                             {CallArgument::byValue(name.get()), CallArgument::byValue(property.get()),
                                              CallArgument::byValue(empty.get())})
                                            .get());
    // True only if the bit really flips. Adding it to an attribute already in error, or removing
    // it from one that is not, leaves the count alone.
    if ((bits & attributeInError) != 0 && ((current & attributeInError) != 0) != adding) {
        // The master counts the attributes in error.
        std::int32_t errors = 0;
        check(get_errorCount(&errors));
        errors += adding ? 1 : -1;
        // The count is written before the status word, so if this fails the attribute keeps its
        // old status.
        check(put_errorCount(&errors));
    }
    // With a current word of 0x30000, adding 0x100000 gives 0x130000, and removing it again gives
    // 0x30000.
    const std::int32_t word = adding ? current | bits : current & ~bits;
    *attributeStatus = word;
    // An unchanged word is neither written nor announced, though the caller still gets it back.
    if (word == current) return;
    call(myBdDataObject_.get(), "setBwStatus",
         {CallArgument::byValue(name.get()), CallArgument::byValue(VariantValue::number(word).get())});
    // The value is passed as missing because this event concerns the status alone.
    check(notifyAttributeChange(8, attributeName, missingArgument(), VariantValue::number(word).get()));
}

HRESULT BmBaseClass::addAttributeStatus(BSTR* attributeName, std::int32_t* attributeStatus)
{
    return trapped(BmBaseMember::addAttributeStatus,
                   [&] { changeAttributeStatus(attributeName, attributeStatus, true); });
}

HRESULT BmBaseClass::subAttributeStatus(BSTR* attributeName, std::int32_t* attributeStatus)
{
    return trapped(BmBaseMember::subAttributeStatus,
                   [&] { changeAttributeStatus(attributeName, attributeStatus, false); });
}

// An event takes one of four ways: dropped without registration, queued at once, folded into a
// pending event of the whole object, or kept in one record per attribute until the notifications
// are delivered.
HRESULT BmBaseClass::notifyAttributeChange(std::int16_t eventType, BSTR* attributeName, VARIANT value,
                                           VARIANT attributeStatus)
{
    return trapped(BmBaseMember::notifyAttributeChange, [&] {
        if (!isRegistered_) return;
        const VariantValue name = VariantValue::text(nameAt(attributeName));
        // The 0x808 that changeMethodStatus announces takes this way, since it contains 0x800.
        if ((eventType & 0xA00) != 0) {
            // Queued at once, as a notification of its own.
            std::int16_t type = eventType;
            check(bmApp().addNotification(self(), &type, name.get(), value, attributeStatus));
            return;
        }
        // An event of the whole object makes the attribute's details moot.
        if ((myNotifications_ & 0x1B1) != 0) {
            myNotifications_ = static_cast<std::int16_t>(myNotifications_ | eventType);
            return;
        }
        notify(eventType);
        // The event itself has been noted by now; without forms there is nobody who needs the name
        // and value.
        if (!myForms_ || !myAttributeNotifications_) return;
        TextArgument key(nameAt(attributeName));
        ObjectRef<IDispatch> held;
        check(myAttributeNotifications_->item(key, held.out()));
        // Repeated changes of one attribute are merged into its first record, so the dictionary
        // never gets a second entry under the same key.
        if (held) {
            const ObjectRef<BmNotify> record = queryObject<BmNotify>(held.get());
            if (!record) raiseError(errTypeMismatch);
            check(record->merge(eventType, key, value, attributeStatus));
            return;
        }
        std::int16_t type = eventType;
        ObjectRef<BmNotify> made;
        check(bmApp().newBmNotify(self(), &type, name.get(), value, attributeStatus, made.out()));
        check(myAttributeNotifications_->add(key, made.get()));
    });
}

}  // namespace qyx::bizlayer
