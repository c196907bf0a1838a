// The object tree of business-object bases: children, the lazy state of a
// base and the resolution of its reference, with the handling of a failed
// resolution and the idle-time entry.
#include <cstdio>

#include "automation/safearray.h"
#include "automation/typeinfo.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/collection.h"
#include "bizlayer/idle.h"
#include "bizlayer/layer.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// Only the presence of the argument counts, not its value: setLazy and resetLazy treat a passed
// False as transitive just like a passed True.
bool given(const VARIANT* value) { return value != nullptr && !isMissing(valueBehind(*value)); }

// The type name of an object from its type information, empty without.
std::string typeName(IDispatch* object)
{
    ITypeInfo* info = nullptr;
    if (object == nullptr || FAILED(object->GetTypeInfo(0, 0, &info)) || info == nullptr) return {};
    BSTR name = nullptr;
    // If the call fails, name is still null, which SysFreeString accepts.
    const HRESULT hr = info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    info->Release();
    std::string text = SUCCEEDED(hr) ? utf8FromBstr(name) : std::string();
    SysFreeString(name);
    return text;
}

}  // namespace

// ---- Parent and children ----

BmBaseClass* BmBaseClass::parentBase() const
{
    // A root base has no parent and gets null. The pointer returned is borrowed, so callers must
    // not release it, and a parent of a foreign type raises a type mismatch.
    if (!theParent_) return nullptr;
    BmBaseClass* own = ownObject<BmBaseClass>(theParent_.get());
    if (own == nullptr) raiseError(errTypeMismatch);
    // The parent is held by theParent_ for as long as it is used here.
    own->Release();
    return own;
}

std::int32_t BmBaseClass::childCount() const
{
    // The collection is created by the first addChild, so a missing one means no children.
    if (!myChildren_) return 0;
    std::int32_t count = 0;
    check(myChildren_->get_Count(&count));
    return count;
}

// The index starts at 1, and myChildren_ must exist. The loops here meet both conditions by
// running from 1 to childCount(), which is 0 without a collection.
ObjectRef<BmBaseClass> BmBaseClass::child(std::int32_t index) const
{
    VariantValue item;
    check(myChildren_->Item(VariantValue::number(index).get(), item.out()));
    return baseOf(objectOf(item.get()).get());
}

// Entry i holds the reference of child i and entry 0 stays unused, so three children need four
// entries. The new vector is filled completely before it replaces the old one, which therefore
// survives an error in child().
void BmBaseClass::rebuildChildReferences()
{
    const std::int32_t count = childCount();
    std::vector<ObjectRef<IDispatch>> references(static_cast<std::size_t>(count) + 1);
    for (std::int32_t i = count; i >= 1; --i) references[static_cast<std::size_t>(i)] = child(i)->myReference_;
    myChildReferences_ = std::move(references);
}

VariantValue BmBaseClass::childReferenceArray() const
{
    const auto count = static_cast<std::uint32_t>(myChildReferences_.size());
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, count);
    if (array == nullptr) raiseError(errOutOfMemory);
    // The loop starts at 1 because entry 0 is only a placeholder and stays an empty VARIANT in the
    // array. SafeArrayPutElement copies the element with its own reference, so the local one may
    // go out of scope.
    for (std::int32_t i = 1; i < static_cast<std::int32_t>(count); ++i) {
        const VariantValue element = VariantValue::object(myChildReferences_[static_cast<std::size_t>(i)].get());
        SafeArrayPutElement(array, &i, &element.get());
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return VariantValue::take(v);
}

HRESULT BmBaseClass::addChild(IDispatch** aChild, BSTR* name, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::addChild, [&] {
        IDispatch* added = aChild == nullptr ? nullptr : *aChild;
        if (layerState().asserting) bmAssert(isBmBase(added), "BmBase::addChild: The child must be a BmBase");
        if (!myChildren_) myChildren_ = newCollection();
        const std::string key = name == nullptr ? std::string() : textOf(*name);
        // The child enters the collection first; if its key is refused, the error leaves the list
        // of references as it was.
        check(myChildren_->Add(VariantValue::object(added).get(), VariantValue::text(key).get()));
        if (myChildReferences_.empty()) myChildReferences_.emplace_back();
        // The size follows the new child count plus the unused entry 0, so the added child owns
        // the last entry. The first child makes the size 2 and takes index 1.
        myChildReferences_.resize(static_cast<std::size_t>(childCount()) + 1);
        myChildReferences_.back() = baseOf(added)->myReference_;
        *result = VARIANT_TRUE;
    });
}

HRESULT BmBaseClass::subChild(IDispatch** aChild)
{
    return trapped(BmBaseMember::subChild, [&] {
        IDispatch* removed = aChild == nullptr ? nullptr : *aChild;
        if (layerState().asserting) bmAssert(isBmBase(removed), "BmBase::subChild: The child must be a BmBase");
        if (!myChildren_) return;
        const ObjectRef<BmBaseClass> gone = baseOf(removed);
        // The key must match the one given to addChild. The child's name is tried first, then the
        // name of its reference, and for a child without a reference its class name.
        std::string key = gone->myName_;
        if (key.empty())
            key = gone->myReference_ ? textOf(call(gone->myReference_.get(), "getReferenceName").get())
                                     : gone->myClassName_;
        check(myChildren_->Remove(VariantValue::text(key).get()));
        // Removing a child moves the later ones down by one position, so the references are read
        // again to keep both lists in step.
        rebuildChildReferences();
    });
}

ObjectRef<IDispatch> BmBaseClass::getChild(const std::string& name)
{
    ObjectRef<IDispatch> found;
    check(trappedAs("BmBase::getChild", [&] {
        if (!myChildren_) return;
        VariantValue item;
        const HRESULT hr = myChildren_->Item(VariantValue::text(name).get(), item.out());
        // An unknown name is an ordinary outcome here: it is traced and the caller gets an empty
        // reference. Any other failure is raised.
        if (errorNumberOf(hr) == errInvalidCall) {
            traceLine(4, "BmBase::getChild: Tried to find a child object by reference: " + name);
            return;
        }
        check(hr);
        found = objectOf(item.get());
    }));
    return found;
}

bool BmBaseClass::dropChildrenBody()
{
    bool answer = true;
    const std::int32_t count = childCount();
    if (count == 0) return answer;
    traceLine(4, "dropped " + std::to_string(count) + " child(ren)");
    for (std::int32_t i = 1; i <= count; ++i) {
        const ObjectRef<BmBaseClass> each = child(i);
        VARIANT_BOOL dropped = VARIANT_TRUE;
        // Cardinality 2 drops the child's whole container and cardinality 1 its single object. A
        // child with any other cardinality is passed over and does not affect the answer.
        if (each->myReferenceCardinality_ == 2) {
            check(each->drop(VariantValue::boolean(true).get(), &dropped));
        } else if (each->myReferenceCardinality_ == 1) {
            check(each->dropObject(VariantValue::boolean(true).get(), &dropped));
        } else {
            continue;
        }
        answer = dropped != VARIANT_FALSE;
    }
    return answer;
}

HRESULT BmBaseClass::dropChildren(VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::dropChildren,
                   [&] { *result = dropChildrenBody() ? VARIANT_TRUE : VARIANT_FALSE; });
}

void BmBaseClass::notify(std::int16_t eventType)
{
    if (isRegistered_) {
        // An empty event mask means the base is not yet waiting, so several events lead to one
        // entry. After 0x40 and then 0x02, the mask is 0x42 and the base was added once.
        if (myNotifications_ == 0) check(layerState().pendingNotifyObjects->add(self()));
        myNotifications_ = static_cast<std::int16_t>(myNotifications_ | eventType);
    }
    myMode_ = 0;
}

HRESULT BmBaseClass::notifyLazy(std::int16_t* eventType)
{
    return untrapped([&] { notify(eventType == nullptr ? std::int16_t{0} : *eventType); });
}

// ---- The lazy state ----

void BmBaseClass::queueLazy() { check(layerState().lazyQueue->add(self())); }

// A lazy base is one whose reference must be followed again before its data is used. The
// transitive flag records whether the base itself changed or only a parent did, which later
// decides whether the parent may take the state back.
void BmBaseClass::setLazyBody(bool transitive)
{
    if (myReferenceCardinality_ != 0) defaultPositionPending_ = false;
    if (isBeingLazy_) {
        // A change of its own outranks one inherited from the parent. With the flag cleared, a
        // transitive reset no longer ends the laziness of this base.
        if (!transitive) transitiveChange_ = false;
        return;
    }
    // A base with cardinality 0 is never made lazy here, and its children are not reached through
    // it.
    if (myReferenceCardinality_ == 0) return;
    isBeingLazy_ = true;
    transitiveChange_ = transitive;
    // Only a registered base is queued to be resolved later; an unregistered one waits until some
    // call needs it.
    if (registerCount_ != 0) queueLazy();
    // The state spreads down the tree through setLazy of each child. A child that is already lazy
    // returns at once, so its subtree is not walked again.
    for (std::int32_t i = 1, n = childCount(); i <= n; ++i) {
        VariantValue fromParent = VariantValue::boolean(true);
        check(child(i)->setLazy(&fromParent.get()));
    }
}

HRESULT BmBaseClass::setLazy(VARIANT* transitive)
{
    return trapped(BmBaseMember::setLazy, [&] { setLazyBody(given(transitive)); });
}

void BmBaseClass::resetLazyBody(bool transitive)
{
    // A parent resets only the laziness it caused.
    if (transitive && !transitiveChange_) return;
    isBeingLazy_ = false;
    transitiveChange_ = false;
    // Each child applies the test above for itself, so one that is lazy through its own change
    // stays lazy together with everything below it.
    for (std::int32_t i = 1, n = childCount(); i <= n; ++i) {
        VariantValue fromParent = VariantValue::boolean(true);
        check(child(i)->resetLazy(&fromParent.get()));
    }
}

HRESULT BmBaseClass::resetLazy(VARIANT* transitive)
{
    return trapped(BmBaseMember::resetLazy, [&] { resetLazyBody(given(transitive)); });
}

HRESULT BmBaseClass::checkReference()
{
    return trapped(BmBaseMember::checkReference, [&] {
        if (skipReference_) return;
        // A new object is not fetched through the reference; only its referenced attributes are
        // brought up to date.
        if (hasNewObject_ == 1) {
            check(updateReferencedAttributes());
            return;
        }
        VARIANT_BOOL lazyAllowed = VARIANT_TRUE;
        check(bmApp().get_lazy(&lazyAllowed));
        // With laziness switched off the reference is followed at once. An unregistered base is
        // first offered to cleanup and is resolved only if it was not removed.
        if (lazyAllowed == VARIANT_FALSE) {
            if (registerCount_ != 0) {
                check(resolveReference());
                return;
            }
            VARIANT_BOOL removed = VARIANT_FALSE;
            check(cleanup(&removed));
            if (removed == VARIANT_FALSE) check(resolveReference());
            return;
        }
        // A base already lazy through its own change, with no position pending, is in the state
        // wanted and needs nothing more.
        if (isBeingLazy_ && !defaultPositionPending_ && !transitiveChange_) return;
        // Data already loaded is refreshed at once, while a base that has loaded nothing is only
        // marked lazy. The test is on the container for cardinality 2 and on the object otherwise.
        if (myReferenceCardinality_ == 2) {
            if (!myBdDataContainer_) {
                setLazyBody(false);
                return;
            }
            // This must come before the call, because resolveContainer puts a base with a pending
            // position back to lazy without fetching anything.
            defaultPositionPending_ = false;
            transitiveChange_ = false;
            resolveContainer();
            return;
        }
        if (!myBdDataObject_) {
            setLazyBody(false);
            return;
        }
        defaultPositionPending_ = false;
        transitiveChange_ = false;
        resolveObject();
    });
}

HRESULT BmBaseClass::resolveReference()
{
    return untrapped([&] { resolveObject(); });
}

// ---- Resolution ----

void BmBaseClass::resolveObject()
{
    check(trappedAs("BmBase::resolveObject", [&] {
        // With cardinality 2 the container comes first and then, if still pending, the default
        // position within it. Only cardinality 1 goes on to fetch a single object below.
        if (myReferenceCardinality_ == 2) resolveContainer();
        if (myReferenceCardinality_ != 1) {
            if (defaultPositionPending_) {
                VARIANT_BOOL positioned = VARIANT_FALSE;
                check(setDefaultPosition(&positioned));
            }
            return;
        }
        if (skipReference_) {
            isBeingLazy_ = false;
            return;
        }
        BmBaseClass* parent = parentBase();
        if (parent == nullptr) raiseError(errObjectNotSet);
        // The reference is followed from the parent's data object, so a lazy parent is resolved
        // first. That can already settle this child through attaching or resetLazy, and then
        // nothing is left to do.
        if (parent->isBeingLazy_) {
            check(parent->resolveReference());
            if (!isBeingLazy_) return;
        }
        // Cleared before the calls below, so that a call coming back into this base does not start
        // the resolution again.
        isBeingLazy_ = false;
        if (hasNewObject_ == 1) {
            transitiveChange_ = false;
            defaultPositionPending_ = false;
            check(updateReferencedAttributes());
            return;
        }
        // Without a data object in the parent there is nothing to refer to, so the object held so
        // far is dropped.
        if (!parent->myBdDataObject_) {
            VARIANT_BOOL dropped = VARIANT_FALSE;
            check(dropObject(missingArgument(), &dropped));
            return;
        }
        // The current object goes in by reference and may come back exchanged; the Boolean answer
        // tells whether it has to be attached.
        VariantValue object = VariantValue::object(myBdDataObject_.get());
        bool changed = false;
        try {
            const VariantValue reference = VariantValue::object(myReference_.get());
            changed = booleanOf(call(parent->myBdDataObject_.get(), "getRefObjectWithCheck",
                                     {CallArgument::byValue(reference.get()), CallArgument::byReference(object.get())})
                                    .get());
        } catch (const RuntimeError& e) {
            // After a failure there are three ways on: resolutionFailed throws, it settles the
            // matter and this method returns, or it supplies a replacement. A replacement is
            // attached only if it differs from the object already held.
            bool goOn = false;
            ObjectRef<IDispatch> replacement;
            resolutionFailed(e.number(), 'S', goOn, replacement);
            if (!goOn) return;
            changed = replacement.get() != myBdDataObject_.get();
            object = VariantValue::object(replacement.get());
        }
        if (changed) {
            IDispatch* attached = objectOf(object.get()).detach();
            VARIANT_BOOL updateParent = VARIANT_FALSE;
            const HRESULT hr = attachDataObject(&attached, &updateParent);
            // attachDataObject works on the caller's variable, so whatever is left in it is
            // released here. This comes before check, which would otherwise leave by exception and
            // lose the reference.
            if (attached != nullptr) attached->Release();
            check(hr);
        } else {
            // The same object is still valid, so only the lazy state ends, here and in the
            // children that were lazy because of this base.
            resetLazyBody(false);
        }
    }));
}

void BmBaseClass::resolveContainer()
{
    check(trappedAs("BmBase::resolveContainer", [&] {
        if (myReferenceCardinality_ != 2) return;
        if (skipReference_) {
            isBeingLazy_ = false;
            return;
        }
        BmBaseClass* parent = parentBase();
        if (parent == nullptr) raiseError(errObjectNotSet);
        if (parent->isBeingLazy_) {
            check(parent->resolveReference());
            if (!isBeingLazy_) return;
        }
        // While the position is pending the container is not fetched. The base stays lazy, and
        // resolveObject goes on to ask setDefaultPosition.
        if (defaultPositionPending_) {
            isBeingLazy_ = true;
            return;
        }
        isBeingLazy_ = false;
        VARIANT_BOOL dropped = VARIANT_FALSE;
        if (!parent->myBdDataObject_) {
            check(drop(missingArgument(), &dropped));
            return;
        }
        // As with a single object, the current container goes in and may come back exchanged. The
        // selection, if there is one, is passed along with the reference.
        VariantValue container = VariantValue::object(myBdDataContainer_.get());
        bool changed = false;
        try {
            const VariantValue reference = VariantValue::object(myReference_.get());
            const VariantValue selection = VariantValue::object(mySelection_.get());
            changed = booleanOf(call(parent->myBdDataObject_.get(), "getRefContainerWithCheck",
                                     {CallArgument::byValue(reference.get()), CallArgument::byValue(selection.get()),
                                      CallArgument::byReference(container.get())})
                                    .get());
        } catch (const RuntimeError& e) {
            bool goOn = false;
            ObjectRef<IDispatch> replacement;
            resolutionFailed(e.number(), 'C', goOn, replacement);
            if (!goOn) return;
            changed = replacement.get() != myBdDataContainer_.get();
            container = VariantValue::object(replacement.get());
        }
        if (changed) {
            const ObjectRef<IDispatch> found = objectOf(container.get());
            // A change to no container at all is treated like a missing parent object: everything
            // held is dropped.
            if (!found) {
                check(drop(missingArgument(), &dropped));
                return;
            }
            // The current object came with the former container, so it is dropped before the new
            // one is attached. A new object is kept and only has its referenced attributes
            // updated.
            if (myBdDataObject_) {
                if (hasNewObject_ == 1)
                    check(updateReferencedAttributes());
                else
                    check(dropObject(VariantValue::boolean(false).get(), &dropped));
            }
            if (mySelection_) putProperty(found.get(), "purgeOnExit", VariantValue::boolean(true).get());
            // The copy is detached, so found keeps its own reference while the raw pointer is
            // handed to attachContainer and possibly exchanged there.
            IDispatch* attached = ObjectRef<IDispatch>(found).detach();
            const HRESULT hr = attachContainer(&attached);
            if (attached != nullptr) attached->Release();
            check(hr);
        } else if (!myBdDataObject_) {
            // Back to position pending.
            isBeingLazy_ = true;
            transitiveChange_ = false;
            defaultPositionPending_ = true;
            // The children are marked directly because setLazyBody would clear the pending
            // position just set. Unlike there, the base is then queued even when it is not
            // registered.
            for (std::int32_t i = 1, n = childCount(); i <= n; ++i) {
                VariantValue fromParent = VariantValue::boolean(true);
                check(child(i)->setLazy(&fromParent.get()));
            }
            queueLazy();
        } else {
            resetLazyBody(false);
        }
    }));
}

// Decides what follows a failed fetch; kind is 'S' for a single object and 'C' for a container.
// With goOn true the caller attaches the replacement. With goOn false the data has been dropped
// and the caller simply returns, unless an error is thrown here.
void BmBaseClass::resolutionFailed(std::int32_t number, char kind, bool& goOn, ObjectRef<IDispatch>& replacement)
{
    std::int32_t errNo = messageNumber(number);
    goOn = false;
    if (hasHandleReferenceError_) {
        // The number is passed by reference so that the handler of the business object can change
        // it; setting it to 0 means that no error is raised afterwards.
        VariantValue passed = VariantValue::number(errNo);
        const VariantValue answer =
            call(myBmObject_.get(), kind == 'S' ? "handleGetObjectError" : "handleGetContainerError",
                 {CallArgument::byReference(passed.get())});
        errNo = longOf(passed.get());
        replacement = objectOf(answer.get());
        // A replacement ends the handling at once: nothing is dropped and the number is no longer
        // looked at.
        if (replacement) {
            goOn = true;
            return;
        }
    } else {
        reportReferenceError(errNo, kind);
    }
    if (kind == 'S') {
        VARIANT_BOOL dropped = VARIANT_FALSE;
        check(dropObject(missingArgument(), &dropped));
    } else {
        dropContainerBody();
    }
    // This error also ends the transaction: a base with a master cancels before the error is
    // thrown on.
    if (errNo == 10094) {
        if (layerState().globalHaveToTrace)
            layerTrace(1, 32,
                       std::string(kind == 'S' ? "BmBase::resolveObject" : "BmBase::resolveContainer") +
                           ": Error 10094" + traceSuffix());
        if (myMasterId_) {
            VARIANT_BOOL cancelled = VARIANT_FALSE;
            check(cancel(&cancelled));
        }
        throw FiledError{10094};
    }
    // Zero means the failure was settled. For a null key, for example, reportReferenceError sets
    // 0, so the data is dropped and the caller sees no error.
    if (errNo != 0) raiseError(errNo);
}

// The answer stays Nothing, so resolutionFailed drops the object. The number is written back
// because reportReferenceError may have set it to 0.
HRESULT BmBaseClass::handleGetObjectError(std::int32_t* errNo, IDispatch** result)
{
    *result = nullptr;
    return untrapped([&] {
        std::int32_t number = errNo == nullptr ? 0 : *errNo;
        reportReferenceError(number, 'S');
        if (errNo != nullptr) *errNo = number;
    });
}

// Works like handleGetObjectError, but with the kind for a container, which gives the message key
// a different first letter.
HRESULT BmBaseClass::handleGetContainerError(std::int32_t* errNo, IDispatch** result)
{
    *result = nullptr;
    return untrapped([&] {
        std::int32_t number = errNo == nullptr ? 0 : *errNo;
        reportReferenceError(number, 'C');
        if (errNo != nullptr) *errNo = number;
    });
}

void BmBaseClass::reportReferenceError(std::int32_t& errNo, char kind)
{
    check(trappedAs("BmBase::reportReferenceError", [&] {
        BmBaseClass* parent = parentBase();
        // With inheritance in the parent, error 10044 is not treated as a failure, and clearing
        // the number keeps it from being raised.
        if (errNo == 10044 && parent != nullptr && parent->hasInheritance_) {
            errNo = 0;
            return;
        }
        if (parent == nullptr) raiseError(errObjectNotSet);
        try {
            check(bmApp().handleQyxError(myBmObject_.get()));
            std::vector<VariantValue> parameters(5, VariantValue::missing());
            const std::int32_t pairs =
                myReference_ ? longOf(call(myReference_.get(), "getReferenceAttributeCount").get()) : 0;
            // Every source attribute is tested for null, but only the first five values fit into
            // the message. With seven pairs, pairs 0 to 4 fill the parameters and pairs 5 and 6
            // are only tested.
            for (std::int32_t i = 0; i < pairs; ++i) {
                const VariantValue index = VariantValue::shortNumber(static_cast<std::int16_t>(i));
                TextArgument source(textOf(
                    call(myReference_.get(), "getReferenceSrcAttributeName", {CallArgument::byValue(index.get())})
                        .get()));
                VariantValue value;
                check(parent->getAttribute(source.address(), value.out()));
                if (isNull(value.get())) {
                    // A null key refers to no object.
                    errNo = 0;
                    return;
                }
                if (i < 5) parameters[static_cast<std::size_t>(i)] = VariantValue::text(variantToString(value.get()));
            }
            const std::string key = std::string(1, kind) + "." + myClassName_ + ":";
            char digits[16];
            // The number is padded to five digits. For kind 'S', a class named Order and error 42,
            // the id looked up is "S.Order:00042".
            std::snprintf(digits, sizeof digits, "%05d", static_cast<int>(errNo));
            const VariantValue className = VariantValue::text("NFwStatusInfo");
            const ObjectRef<IDispatch> probe =
                objectOf(call(bmSession(), "getObject", {CallArgument::byValue(className.get())}).get());
            const VariantValue attribute = VariantValue::text("msgid");
            const VariantValue msgid = VariantValue::text(key + digits);
            call(probe.get(), "setAttribute", {CallArgument::byValue(attribute.get()), CallArgument::byValue(msgid.get())});
            const ObjectRef<IDispatch> row = objectOf(call(probe.get(), "getObject").get());
            // Without a row for this id no specific message is filed. The number stays as it was,
            // so resolutionFailed still raises it.
            if (!row) return;
            fileError(key, errNo, parameters[0].get(), parameters[1].get(), parameters[2].get(), parameters[3].get(),
                      parameters[4].get());
        } catch (const RuntimeError& e) {
            // Error 10032 is absorbed and leaves errNo unchanged, so the original failure is the
            // one reported. Other errors are passed on.
            if (messageNumber(e.number()) != 10032) throw;
            // The session's pending error objects of the failed lookup go.
            IDispatch* session = bmSession();
            std::int32_t set = 1;
            // Each call returns the number to ask for next, and 0 ends the series. The limit of
            // 1000 rounds keeps the loop finite if 0 never comes.
            for (int guard = 0; guard < 1000; ++guard) {
                const VariantValue setId = VariantValue::number(set);
                VariantValue error;
                set = longOf(call(session, "getErrorObject",
                                  {CallArgument::byValue(setId.get()), CallArgument::byReference(error.get())})
                                 .get());
                if (set == 0) break;
            }
        }
    }));
}

// ---- Idle time ----

HRESULT BmBaseClass::onIdle(BSTR* commandType)
{
    // Cleanup or resolution may release the last outside reference, so the base holds itself until
    // the call is over.
    const ObjectRef<BmBaseClass> held = ObjectRef<BmBaseClass>::share(this);
    return trapped(BmBaseMember::onIdle, [&] {
        if (!myBmObject_) return;
        const std::string command = commandType == nullptr ? std::string() : textOf(*commandType);
        if (layerState().globalHaveToTrace) layerTrace(1, 2, "BmBase::onIdle: " + command + traceSuffix());
        // Only this one command is known. A null or different command is filed as error 11001 and
        // thrown.
        if (command != "resolveReference") {
            throw FiledError{fileError("BM:", 11001, VariantValue::text(command).get())};
        }
        // The base may have been resolved since it was queued, and then the entry has nothing left
        // to do.
        if (!isBeingLazy_) return;
        // A lazy parent has to go first, so the command climbs to the topmost base of the unbroken
        // lazy chain. With A above B above C, all lazy, a call on C ends up resolving or cleaning
        // up A.
        if (BmBaseClass* parent = parentBase(); parent != nullptr && parent->isBeingLazy_) {
            check(parent->onIdle(commandType));
            return;
        }
        // A registered base is still in use and is resolved. One that is not registered is offered
        // to cleanup first and resolved only if it remains.
        if (registerCount_ != 0) {
            check(resolveReference());
            return;
        }
        VARIANT_BOOL removed = VARIANT_FALSE;
        check(cleanup(&removed));
        if (removed == VARIANT_FALSE) check(resolveReference());
    });
}

HRESULT BmBaseClass::doesReferenceExist(BSTR* referenceName, VARIANT* selection, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return untrapped([&] {
        // The question goes to the data object, so a lazy base is resolved first; otherwise the
        // answer could rest on an outdated object.
        if (isBeingLazy_) resolveObject();
        const bool withSelection = given(selection);
        ObjectRef<IDispatch> chosen;
        if (withSelection) {
            const VARIANT value = valueBehind(*selection);
            // The type is checked only while asserting. Without that, an argument that is not an
            // object is ignored, as if no selection had been given.
            if (layerState().asserting) {
                const std::string type = isObject(value) ? typeName(objectOf(value).get()) : std::string();
                bmAssert(type == "IVxSelection" || type == "VxSelection",
                         "optional argument must be of type VxSelection");
            }
            if (isObject(value)) chosen = objectOf(value);
        }
        // Without a data object there is nothing that could refer to anything, and the answer
        // stays false.
        if (!myBdDataObject_) return;
        const VariantValue name =
            VariantValue::text(referenceName == nullptr ? std::string() : textOf(*referenceName));
        VariantValue referencedClass = VariantValue::text("");
        // The descriptor turns the reference name into the reference object that the data object
        // expects. The referenced class is also returned by reference, but it is not used here.
        const ObjectRef<IDispatch> reference = objectOf(
            call(descriptor().get(), "getRefDescrRefClass",
                 {CallArgument::byValue(name.get()), CallArgument::byReference(referencedClass.get())})
                .get());
        const VariantValue referenceValue = VariantValue::object(reference.get());
        const VariantValue selectionValue = VariantValue::object(chosen.get());
        *result = booleanOf(call(myBdDataObject_.get(), "doesReferenceExist",
                                 {CallArgument::byValue(referenceValue.get()),
                                  CallArgument::byValue(selectionValue.get())})
                                .get())
                      ? VARIANT_TRUE
                      : VARIANT_FALSE;
    });
}

}  // namespace qyx::bizlayer
