// Confirm and cancel of a transaction of business objects: the master asks
// every member's business object (preConfirm), stores all changes through
// the session in one database transaction and tells the members
// (postConfirm, or noConfirm with the failing business object); cancel
// throws the changes away and tells them (postCancel).
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/collection.h"
#include "bizlayer/idle.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// A null list counts as empty, so loops over a transaction that has no list run zero times. A
// failing get_Count is raised by check, not returned as 0.
std::int32_t memberCount(Collection* list)
{
    if (list == nullptr) return 0;
    std::int32_t count = 0;
    check(list->get_Count(&count));
    return count;
}

// The index starts at 1, as the loops from 1 to memberCount show. The collection hands out an
// object in a variant and baseOf leads from it to its base, whose fields the callers use directly.
ObjectRef<BmBaseClass> memberAt(Collection* list, std::int32_t index)
{
    VariantValue item;
    check(list->Item(VariantValue::number(index).get(), item.out()));
    return baseOf(objectOf(item.get()).get());
}

// Whether two data objects stand for the same business object: the
// session hands out a new data object for the same one, so the ids decide.
bool sameBusinessObject(IDispatch* a, IDispatch* b)
{
    // A missing object matches nothing, not even another missing one. In confirm, a member without
    // a data object is therefore never taken for the failing one when the session names none.
    if (a == nullptr || b == nullptr) return false;
    if (a == b) return true;
    return textOf(propertyOf(a, "Id").get()) == textOf(propertyOf(b, "Id").get());
}

// Called by confirm and cancel once the transaction list is dropped. The work is put into the
// application's task list instead of being done inside the call.
void queueCleanup()
{
    ObjectRef<BmOnIdle> tasks;
    check(bmApp().get_theTasks(tasks.out()));
    VariantValue command = VariantValue::text("cleanup");
    const VariantValue missing = VariantValue::missing();
    check(tasks->Add(layerState().theBmAppObject.get(), &command.get(), missing.get(), missing.get()));
}

}  // namespace

// checkMaster(True): the transaction guard, held by the caller until it
// returns.

HRESULT BmBaseClass::confirm(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    // Members are called back below and the transaction list is released, which may drop the last
    // outside reference to this object. This one keeps it alive until the call returns.
    const ObjectRef<BmBaseClass> held = ObjectRef<BmBaseClass>::share(this);
    return trapped(BmBaseMember::confirm, [&] {
        traceLine(4, "BmBase::confirm()");
        // Only the master confirms.
        if (!myMasterId_ || myMasterId_.get() != self()) return;
        guardTransaction();
        // Counted errors stop the confirm before any member is asked and before the session is
        // reached. The count itself goes into the message, so with three errors 11013 is filed
        // with the text "3".
        if (myErrorCount_ != 0) {
            if (layerState().globalHaveToTrace) layerTrace(1, 32, "BmBase::confirm: Error 11013" + traceSuffix());
            throw FiledError{fileError("BM:", 11013, VariantValue::text(std::to_string(myErrorCount_)).get())};
        }

        // The confirm trap: an error is filed and remembered, and the next
        // step runs.
        std::int32_t remembered = 0;
        // Cleared only by the trap, so it records errors and not answers. A member that refuses
        // leaves the function further up, which means that after the session's confirm this tells
        // whether that call raised an error.
        bool agreed = true;
        // A later error overwrites the remembered one, so the last failure is what gets raised.
        // Exceptions other than these two types pass through and end the confirm.
        const auto trap = [&](auto&& step) {
            try {
                step();
            } catch (const FiledError& e) {
                // This error has been filed where it was thrown, so just its number is kept. A
                // RuntimeError is not filed yet and is filed below.
                remembered = messageNumber(e.number);
                agreed = false;
            } catch (const RuntimeError& e) {
                remembered = messageNumber(fileError("BM:", e.number()));
                agreed = false;
            }
        };
        // Throws a FiledError because the trap has seen to the filing already. With nothing
        // remembered it returns, and the confirm ends without an error.
        const auto raiseRemembered = [&] {
            if (remembered <= 0) return;
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::confirm: Error " + std::to_string(remembered) + traceSuffix());
            throw FiledError{remembered};
        };

        // An own reference, because myTransactionList_ is reset further down while the steps still
        // work on the list.
        const ObjectRef<Collection> list = myTransactionList_;
        std::int32_t refusing = 0;
        // The count is read again on each pass, so a member that joins the list during another
        // one's preConfirm is asked too.
        for (std::int32_t i = 1; i <= memberCount(list.get()); ++i) {
            const ObjectRef<BmBaseClass> member = memberAt(list.get(), i);
            // Starts as false so that a preConfirm that raises an error counts as a refusal.
            bool answer = false;
            trap([&] { answer = booleanOf(call(member->myBmObject_.get(), "preConfirm").get()); });
            if (!answer) {
                refusing = i;
                break;
            }
        }
        // Only members that were asked are told, backwards from the one that refused. If the third
        // of five refuses, noConfirm goes to 3, 2 and 1, while 4 and 5 hear nothing. The session's
        // confirm has not been called and the members keep their master, so the transaction stays
        // open.
        if (refusing != 0) {
            VariantValue failing = VariantValue::object(memberAt(list.get(), refusing)->myBmObject_.get());
            for (std::int32_t i = refusing; i >= 1; --i) {
                const ObjectRef<BmBaseClass> member = memberAt(list.get(), i);
                trap([&] { call(member->myBmObject_.get(), "noConfirm", {CallArgument::byReference(failing.get())}); });
            }
            // The error is filed once more on behalf of the confirm as a whole, and the number
            // from that filing is raised. A plain refusal has no error, and the caller just gets
            // false.
            if (remembered > 0) remembered = messageNumber(fileError("BM:", remembered));
            raiseRemembered();
            return;
        }

        // Says whether the session stored anything, not whether it succeeded. A confirm that
        // returns false without an error is still a success and only changes the event sent below.
        bool changed = false;
        const VariantValue masterNumber = VariantValue::number(myObjectNr_);
        trap([&] { changed = booleanOf(call(bmSession(), "confirm", {CallArgument::byValue(masterNumber.get())}).get()); });

        if (agreed) {
            // Has to come before the loop, which clears the master id of the members and with it
            // the argument needed here.
            trap([&] { check(bmApp().subTransaction(myMasterId_.get())); });
            const std::int32_t count = memberCount(list.get());
            for (std::int32_t i = 1; i <= count; ++i) {
                ObjectRef<BmBaseClass> member;
                trap([&] { member = memberAt(list.get(), i); });
                if (!member) continue;
                // Cleared before postConfirm runs, so the member's own handler already finds
                // itself outside the transaction.
                member->myMasterId_.reset();
                trap([&] { call(member->myBmObject_.get(), "postConfirm"); });
                member->myTransactionSet_.reset();
            }
            // A second pass, so that no notification goes out before the members have been through
            // postConfirm. With changes, a member that has a container gets 0x143 and one without
            // gets 0x141; without changes both get 0x140.
            const std::int16_t event = changed ? 0x141 : 0x140;
            for (std::int32_t i = 1; i <= count; ++i) {
                ObjectRef<BmBaseClass> member;
                trap([&] { member = memberAt(list.get(), i); });
                if (!member) continue;
                member->notify(changed && member->myBdDataContainer_ ? static_cast<std::int16_t>(event | 2) : event);
                trap([&] { member->refreshAllReferencesBody(); });
            }
            myTransactionList_.reset();
            trap([&] { queueCleanup(); });
            *result = VARIANT_TRUE;
            // The changes are stored by now, so an error from one of the later steps is raised
            // with the result already set to true.
            raiseRemembered();
            return;
        }

        // The session's confirm failed: from here on the ordinary error path.
        const ObjectRef<IDispatch> failingObject = objectOf(call(bmSession(), "getFailingConfirmObject").get());
        const std::int32_t count = memberCount(list.get());
        // Stays Nothing if no member's data object has the id of the one the session reports;
        // noConfirm is then called without a culprit.
        VariantValue failing = VariantValue::object(nullptr);
        for (std::int32_t i = count; i >= 1; --i) {
            const ObjectRef<BmBaseClass> member = memberAt(list.get(), i);
            if (sameBusinessObject(member->myBdDataObject_.get(), failingObject.get())) {
                failing = VariantValue::object(member->myBmObject_.get());
                break;
            }
        }
        // Here the whole list is told, last member first, since they had all agreed. Master ids
        // and list are left alone, so the transaction can be confirmed again or cancelled.
        for (std::int32_t i = count; i >= 1; --i) {
            const ObjectRef<BmBaseClass> member = memberAt(list.get(), i);
            call(member->myBmObject_.get(), "noConfirm", {CallArgument::byReference(failing.get())});
            member->notify(0x140);
        }
        raiseRemembered();
    });
}

// hasNewObject_ carries the state between the calls: 1 is a new object not yet inserted, 2 one
// inserted by this method, 0 none. The 2 is set after insert returns, so a failed insert leaves 1.
HRESULT BmBaseClass::preConfirm(VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::preConfirm, [&] {
        traceLine(4, "BmBase::preConfirm");
        // A new object nobody inserted goes in with this confirm.
        if (hasNewObject_ == 1 && myBdDataObject_) {
            call(myBmObject_.get(), "insert");
            hasNewObject_ = 2;
        }
        *result = VARIANT_TRUE;
    });
}

// Acts only on an insert made by preConfirm, which the 2 marks. Going back to 1 lets the next
// preConfirm insert the object again, and the position is cleared because the object has left its
// place.
HRESULT BmBaseClass::noConfirm(VARIANT, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return untrapped([&] {
        // The insert of the failed confirm is taken back.
        if (hasNewObject_ == 2 && myBdDataObject_ && booleanOf(call(myBdDataObject_.get(), "isNew").get())) {
            call(myBdDataObject_.get(), "Delete");
            myPosition_ = -1;
            hasNewObject_ = 1;
        }
    });
}

HRESULT BmBaseClass::postConfirm()
{
    return trapped(BmBaseMember::postConfirm, [&] {
        traceLine(4, "BmBase::postConfirm");
        hasNewObject_ = 0;
        if (myBdDataObject_ && booleanOf(call(myBdDataObject_.get(), "isNew").get())) {
            // A new object that was never stored: the current one becomes
            // its neighbour in the container, or none.
            VARIANT_BOOL dropped = VARIANT_FALSE;
            if (myPosition_ < 0) {
                check(dropObject(missingArgument(), &dropped));
            } else {
                // The old index is saved because myPosition_ is cleared before the move. For p =
                // 3, index 3 is tried, then 2, and if both fail the object is dropped. For p = 0
                // there is no lower neighbour, so only 0 is tried.
                const std::int32_t p = myPosition_;
                myPosition_ = -1;
                const auto positioned = [&](std::int32_t index) {
                    VariantValue realIndex;
                    VARIANT_BOOL done = VARIANT_FALSE;
                    // A failing setPosition counts as "no object there" and is not raised, so the
                    // next choice gets its turn.
                    const HRESULT hr = setPosition(&index, realIndex.out(), missingArgument(), &done);
                    return SUCCEEDED(hr) && done != VARIANT_FALSE;
                };
                if (!positioned(p) && (p == 0 || !positioned(p - 1))) check(dropObject(missingArgument(), &dropped));
                notify(2);
            }
        }
        myTransactionCount_ = 0;
    });
}

HRESULT BmBaseClass::cancel(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    const ObjectRef<BmBaseClass> held = ObjectRef<BmBaseClass>::share(this);
    qyx::automation::FaultGuard faultGuard;
    // The cancel trap: every failing step is traced and filed, and the next
    // one runs; cancel never raises.
    const auto step = [&](auto&& body) {
        // The inner try files the error; the outer one swallows whatever tracing or filing throws
        // in turn, along with exception types not listed inside.
        try {
            try {
                body();
            } catch (const FiledError&) {
            } catch (const RuntimeError& e) {
                if (layerState().globalHaveToTrace)
                    layerTrace(1, 32, "BmBase::cancel: Error " + std::to_string(e.number()) + traceSuffix());
                fileError("BM:", e.number());
            } catch (const std::bad_alloc&) {
                fileError("BM:", errOutOfMemory);
            }
        } catch (...) {
        }
    };
    step([&] { traceLine(4, "BmBase::cancel()"); });
    // Without a transaction there is nothing to undo, which counts as success.
    if (!myMasterId_) {
        *result = VARIANT_TRUE;
        step([&] { traceLine(4, "BmBase::cancel: Cancelling without a transaction"); });
        return S_OK;
    }
    // A member passes the cancel on to its master, which ends the transaction for the whole list,
    // and returns the master's answer. If the call fails, the result stays false.
    if (myMasterId_.get() != self()) {
        step([&] {
            const ObjectRef<BmBaseClass> master = baseOf(myMasterId_.get());
            *result = booleanOf(call(master->myBmObject_.get(), "cancel").get()) ? VARIANT_TRUE : VARIANT_FALSE;
        });
        return S_OK;
    }
    step([&] { guardTransaction(); });
    step([&] { call(bmSession(), "cancel", {CallArgument::byValue(VariantValue::number(myObjectNr_).get())}); });
    step([&] { check(bmApp().subTransaction(myMasterId_.get())); });
    // A count left over from the cancelled transaction would make a later confirm stop with error
    // 11013.
    step([&] {
        std::int32_t none = 0;
        check(put_errorCount(&none));
    });
    const ObjectRef<Collection> list = myTransactionList_;
    std::int32_t count = 0;
    step([&] { count = memberCount(list.get()); });
    // The members are gathered before any of them is told, so a postCancel handler that alters the
    // list cannot shift the loop. A member that cannot be fetched is left out and the others still
    // get their call.
    std::vector<ObjectRef<BmBaseClass>> members;
    for (std::int32_t i = 1; i <= count; ++i) step([&] { members.push_back(memberAt(list.get(), i)); });
    for (const ObjectRef<BmBaseClass>& member : members) {
        member->myMasterId_.reset();
        step([&] { call(member->myBmObject_.get(), "postCancel"); });
    }
    // Done after the last postCancel, unlike the master id, which is cleared just before the
    // member's own call.
    for (const ObjectRef<BmBaseClass>& member : members) member->myTransactionSet_.reset();
    myTransactionList_.reset();
    step([&] { queueCleanup(); });
    return S_OK;
}

// Three cases: a new object never inserted is dropped, an inserted but unstored one is also
// deleted from the data side, and a stored one is attached again. In the first two the container,
// if there is one, supplies a default position.
HRESULT BmBaseClass::postCancel()
{
    return trapped(BmBaseMember::postCancel, [&] {
        try {
            traceLine(4, "BmBase::postCancel");
            VARIANT_BOOL done = VARIANT_FALSE;
            if (hasNewObject_ == 1) {
                // A new object never inserted.
                check(dropObject(missingArgument(), &done));
                hasNewObject_ = 0;
                if (myBdDataContainer_) check(setDefaultPosition(&done));
            } else if (myBdDataObject_ && booleanOf(call(myBdDataObject_.get(), "isNew").get())) {
                call(myBdDataObject_.get(), "Delete");
                check(dropObject(missingArgument(), &done));
                // A lazy object is left without a current one here instead of being moved to the
                // default position.
                if (!isBeingLazy_ && myBdDataContainer_) check(setDefaultPosition(&done));
            } else if (myBdDataObject_) {
                // The same object again, so that its reset values show.
                attachFound(myBdDataObject_.get(), false);
            }
            notify(myBdDataContainer_ ? 0xC2 : 0xC0);
            myTransactionCount_ = 0;
        } catch (...) {
            // The flag is still 1 if the failure came before it was cleared, so the never inserted
            // object is dropped here as well. The outcome of that drop is ignored so that the
            // first error is the one rethrown.
            if (hasNewObject_ == 1) {
                VARIANT_BOOL dropped = VARIANT_FALSE;
                dropObject(missingArgument(), &dropped);
            }
            throw;
        }
    });
}

// Marks two kinds of attributes with the same status: those the data object reports as mandatory
// failures, and null source attributes of certain references. Outside a transaction it does
// nothing.
HRESULT BmBaseClass::checkMandatoryFields()
{
    return trapped(BmBaseMember::checkMandatoryFields, [&] {
        if (!myMasterId_) return;
        // The session knows the transaction by the master's object number, the same number confirm
        // and cancel pass, so a member must look it up at its master.
        const ObjectRef<BmBaseClass> master = baseOf(myMasterId_.get());
        call(bmSession(), "checkMandatoryFields", {CallArgument::byValue(VariantValue::number(master->myObjectNr_).get())});
        if (!myBdDataObject_) return;
        std::int32_t inError = 0x100000;
        const VariantValue failures = call(myBdDataObject_.get(), "getMandatoryFailures");
        // Anything but an array is taken as no failures. The bounds start as 0 and -1, so the loop
        // does not run if they cannot be read.
        if ((failures.type() & VT_ARRAY) != 0) {
            SAFEARRAY* names = failures.get().parray;
            std::int32_t lower = 0;
            std::int32_t upper = -1;
            SafeArrayGetLBound(names, 1, &lower);
            SafeArrayGetUBound(names, 1, &upper);
            for (std::int32_t i = lower; i <= upper; ++i) {
                VariantValue name;
                if ((failures.type() & VT_TYPEMASK) == VT_VARIANT) {
                    if (FAILED(SafeArrayGetElement(names, &i, name.out()))) raiseError(errSubscript);
                } else {
                    // The array may hold variants or plain strings. For a string,
                    // SafeArrayGetElement returns a copy that the caller owns, and name takes it
                    // over through its vt and bstrVal.
                    BSTR text = nullptr;
                    if (FAILED(SafeArrayGetElement(names, &i, &text))) raiseError(errSubscript);
                    name.get().vt = VT_BSTR;
                    name.get().bstrVal = text;
                }
                TextArgument attribute(textOf(name.get()));
                check(addAttributeStatus(attribute.address(), &inError));
            }
        }
        // The source attributes of references that must exist.
        const ObjectRef<IDispatch> classDescriptor = descriptor();
        const std::int32_t references = longOf(call(classDescriptor.get(), "getNrOfReferences").get());
        for (std::int32_t r = 0; r < references; ++r) {
            const VariantValue id = VariantValue::number(r);
            const ObjectRef<IDispatch> reference =
                objectOf(call(classDescriptor.get(), "getReferenceDescriptor", {CallArgument::byValue(id.get())}).get());
            // Only references whose UpdateReferentialIntegrity is 0 are examined; the rest may
            // have null sources without being marked.
            if (longOf(propertyOf(reference.get(), "UpdateReferentialIntegrity").get()) != 0) continue;
            const std::int32_t pairs = longOf(call(reference.get(), "getReferenceAttributeCount").get());
            // Each source attribute is judged alone. If a reference has three pairs and just the
            // second source is null, only that one is marked.
            for (std::int32_t p = 0; p < pairs; ++p) {
                const VariantValue index = VariantValue::shortNumber(static_cast<std::int16_t>(p));
                TextArgument source(textOf(
                    call(reference.get(), "getReferenceSrcAttributeName", {CallArgument::byValue(index.get())}).get()));
                const VariantValue sourceName = VariantValue::text(textOf(source));
                if (!booleanOf(
                        call(myBdDataObject_.get(), "isAttributeNull", {CallArgument::byValue(sourceName.get())}).get()))
                    continue;
                check(addAttributeStatus(source.address(), &inError));
            }
        }
    });
}

}  // namespace qyx::bizlayer
