// Attaching, dropping and refreshing the data of a business-object base:
// every change of its data object and container reaches its forms (through
// the event bits), its children (through their references) and, for a
// child that changes its referenced object, its parent.
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// Whether two attribute values are the same; Null on either side is not.
bool sameValue(const VARIANT& a, const VARIANT& b)
{
    // Two Nulls also count as different, so a Null never lets the reference members skip a pair.
    if (isNull(a) || isNull(b)) return false;
    // Empty matches only Empty. Without this line the comparison as text below could take it for
    // an empty text.
    if (a.vt == VT_EMPTY || b.vt == VT_EMPTY) return a.vt == b.vt;
    try {
        // Comparing as text makes values of different types meet, such as the number 5 and the
        // text 5. A value that has no text form counts as different.
        return textOf(a) == textOf(b);
    } catch (const RuntimeError&) {
        return false;
    }
}

// Element i of a one-dimensional array of numbers (bytes or Variants).
std::int32_t arrayElement(const VARIANT& array, std::int32_t index)
{
    // An array passed by reference holds a pointer to the array pointer, which needs one more
    // step.
    SAFEARRAY* data = (array.vt & VT_BYREF) != 0 ? *array.pparray : array.parray;
    if ((array.vt & VT_ARRAY) == 0 || data == nullptr) raiseError(errTypeMismatch);
    // The mask strips the array and by-reference flags, leaving the element type.
    const VARTYPE element = static_cast<VARTYPE>(array.vt & VT_TYPEMASK);
    // Bytes need a target of their own, because SafeArrayGetElement writes an element in its
    // native size and not as a Variant.
    if (element == VT_UI1) {
        std::uint8_t byte = 0;
        if (FAILED(SafeArrayGetElement(data, &index, &byte))) raiseError(errSubscript);
        return byte;
    }
    VariantValue value;
    // Only arrays of Variants get past here; the element is copied out and converted by longOf.
    if (element != VT_VARIANT || FAILED(SafeArrayGetElement(data, &index, value.out()))) raiseError(errTypeMismatch);
    return longOf(value.get());
}

// The bound is inclusive, so a loop that counts down starts at this index itself. Something that
// is no valid array raises a type mismatch.
std::int32_t upperBound(const VARIANT& array)
{
    SAFEARRAY* data = (array.vt & VT_BYREF) != 0 ? *array.pparray : array.parray;
    std::int32_t upper = -1;
    if (data == nullptr || FAILED(SafeArrayGetUBound(data, 1, &upper))) raiseError(errTypeMismatch);
    return upper;
}

// A pair's attribute name of a reference: its source ("Src") or its
// destination ("Dst") attribute.
std::string pairAttribute(IDispatch* reference, const char* side, std::int32_t pair)
{
    // Pairs are counted from 0, and the index is passed as a 16-bit number.
    const VariantValue index = VariantValue::shortNumber(static_cast<std::int16_t>(pair));
    return textOf(call(reference, std::string("getReference") + side + "AttributeName",
                       {CallArgument::byValue(index.get())})
                      .get());
}

std::int32_t pairCount(IDispatch* reference)
{
    return longOf(call(reference, "getReferenceAttributeCount").get());
}

// Reads from the data object directly, without passing through a business object.
VariantValue attributeOf(IDispatch* object, const std::string& name)
{
    const VariantValue text = VariantValue::text(name);
    return call(object, "getAttribute", {CallArgument::byValue(text.get())});
}

}  // namespace

// ---- Attaching ----

void BmBaseClass::attachDataObjectBody(IDispatch* object, bool updateParent)
{
    // Taken before anything is dropped: refillObject passes the very object that is attached, and
    // the drop below releases the base's own reference to it.
    const ObjectRef<IDispatch> attached = ObjectRef<IDispatch>::share(object);
    std::int32_t lastFailure = 0;
    // Runs one part of the attaching and notes its failure, so that later parts still run and
    // forms and children are not left with the former object. A FiledError is already on the
    // stack; a RuntimeError is traced and filed here.
    const auto step = [&](auto&& body) {
        try {
            body();
        } catch (const FiledError& e) {
            lastFailure = e.number;
        } catch (const RuntimeError& e) {
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::attachDataObject: Error " + std::to_string(e.number()) + traceSuffix());
            fileError("BM:", e.number());
            lastFailure = e.number();
        }
    };
    if (isBeingLazy_) {
        // A pending lazy state is settled before the object changes: with cardinality 2 by
        // resolving the container, with cardinality 1 by resolving the parent. With cardinality 0
        // only the flags are cleared.
        if (myReferenceCardinality_ == 2) {
            step([&] { resolveContainer(); });
        } else if (myReferenceCardinality_ == 1) {
            step([&] {
                BmBaseClass* parent = parentBase();
                if (parent != nullptr && parent->isBeingLazy_) check(parent->resolveReference());
            });
        }
        // Cleared even if the resolving failed, so the new object is not replaced later by a
        // deferred resolve.
        isBeingLazy_ = false;
        defaultPositionPending_ = false;
        if (layerState().asserting)
            bmAssert(!transitiveChange_,
                     "BmBase::attachDataObject: transitiveChange should have been False!" + traceSuffix());
    }
    VARIANT_BOOL dropped = VARIANT_FALSE;
    // Attaching nothing means dropping the present object; the omitted argument makes dropObject
    // take the children along.
    if (!attached) {
        // What failed before stays on the error stack.
        step([&] { check(dropObject(missingArgument(), &dropped)); });
        return;
    }
    // The children are only set lazy here, not dropped, because refreshAllReferencesBody brings
    // them to the new object further down.
    if (myBdDataObject_) step([&] { check(dropObject(VariantValue::boolean(false).get(), &dropped)); });
    // With inheritance the new object may be of another class, so the descriptor, the class name
    // and the method statuses taken from the former one are discarded.
    if (hasInheritance_) {
        myDescriptor_.reset();
        myCurrentClassName_.clear();
        step([&] { dropMethodStatuses(); });
    }
    // Set after the drop, which would otherwise clear it again. The steps below work with the new
    // object through this member.
    myBdDataObject_ = attached;
    if (updateParent && myReferenceCardinality_ == 1) {
        step([&] {
            VARIANT_BOOL ignored = VARIANT_FALSE;
            check(setParentAttributes(&ignored));
        });
    }
    // Forms hear of the object after the parent has followed and before the children are checked.
    notify(1);
    step([&] { refreshAllReferencesBody(); });
    // Three cases: with 2 the business object is told only if its attribute isInitialized is not
    // true, with any other value but 0 it is always told, and with 0 it is not told.
    if (hasObjectAttachedNotification_ == 2) {
        bool initialized = false;
        try {
            TextArgument name("isInitialized");
            VariantValue value;
            check(getAttribute(name.address(), value.out()));
            initialized = !isNull(value.get()) && booleanOf(value.get());
        } catch (...) {
            // An object without that attribute, or one that fails to answer, counts as not
            // initialised and is therefore told.
            initialized = false;
        }
        if (!initialized) {
            try {
                call(myBmObject_.get(), "objectAttached");
            } catch (...) {
            }
        }
    } else if (hasObjectAttachedNotification_ != 0) {
        // Here a failing handler counts as a failed step, whereas the handler called for the value
        // 2 may fail without effect.
        step([&] { call(myBmObject_.get(), "objectAttached"); });
    }
    // Only a base within a transaction enters its object there.
    if (myMasterId_) {
        step([&] {
            if (booleanOf(call(attached.get(), "isNew").get())) {
                // A new object is not given a master here. A negative answer from getMaster marks
                // it as still to be inserted, which insertAt asks for. The return leaves this step
                // alone, not the whole method.
                if (longOf(call(attached.get(), "getMaster").get()) < 0) hasNewObject_ = 1;
                return;
            }
            guardTransaction();
            call(attached.get(), "setMaster");
            if (hasTransactionSet_) addToTransactionSet(attached.get(), textOf(propertyOf(attached.get(), "Id").get()));
        });
    }
    // The last failure wins: if the parent update and then a child fail, the caller sees the
    // child's number, while the earlier error has been filed as well.
    if (lastFailure != 0) throw FiledError{messageNumber(lastFailure)};
}

HRESULT BmBaseClass::attachDataObject(IDispatch** aBdDataObject, VARIANT_BOOL* updateParent)
{
    // A null pointer, or one to nothing, drops the present object. A null updateParent means the
    // parent is not updated.
    return trapped(BmBaseMember::attachDataObject, [&] {
        attachDataObjectBody(aBdDataObject == nullptr ? nullptr : *aBdDataObject,
                             updateParent != nullptr && *updateParent != VARIANT_FALSE);
    });
}

void BmBaseClass::attachContainerBody(IDispatch* container)
{
    // Nothing to attach changes nothing; unlike attachDataObjectBody, this does not drop what is
    // there. dropContainer serves that.
    if (container == nullptr) return;
    const ObjectRef<IDispatch> attached = ObjectRef<IDispatch>::share(container);
    if (isBeingLazy_) {
        BmBaseClass* parent = parentBase();
        if (parent != nullptr && parent->isBeingLazy_) check(parent->resolveReference());
        // Ends the pending state as resolveParentFirst does, for callers that come here without
        // it.
        if (myReferenceCardinality_ == 2) isBeingLazy_ = false;
    }
    // The former container goes first, with its own event and a reset position. Since the argument
    // is already shared, attaching the same container again is possible.
    if (myBdDataContainer_) dropContainerBody();
    // Without a container the kept value: a container attached later
    // takes it.
    putProperty(attached.get(), "transactionBehavior", VariantValue::number(storedTransactionBehavior()).get());
    myBdDataContainer_ = attached;
    // Raises the scroll size to the one kept but does not lower it: with 50 kept, a container with
    // 20 gets 50, and one with 100 stays at 100.
    if (longOf(propertyOf(attached.get(), "scrollSize").get()) < myChunkSize_)
        putProperty(attached.get(), "scrollSize", VariantValue::number(myChunkSize_).get());
    // The children are set lazy before the event goes out, so a form that reacts to it does not
    // meet them still tied to the former data.
    for (std::int32_t i = 1, n = childCount(); i <= n; ++i) {
        VariantValue fromParent = VariantValue::boolean(true);
        check(child(i)->setLazy(&fromParent.get()));
    }
    notify(2);
    if (myReferenceCardinality_ != 1) {
        // When nobody asked to be told, choosing the default position is put off: the base turns
        // lazy and is queued, and the position is marked as pending.
        if (!hasContainerAttachedNotification_) {
            isBeingLazy_ = true;
            transitiveChange_ = false;
            defaultPositionPending_ = true;
            queueLazy();
        } else {
            VARIANT_BOOL positioned = VARIANT_FALSE;
            // The position is set before the call, so the handler finds the base already
            // positioned.
            check(setDefaultPosition(&positioned));
            call(myBmObject_.get(), "containerAttached");
        }
    } else if (hasContainerAttachedNotification_) {
        call(myBmObject_.get(), "containerAttached");
    }
}

HRESULT BmBaseClass::attachContainer(IDispatch** aBdDataContainer)
{
    return untrapped([&] { attachContainerBody(aBdDataContainer == nullptr ? nullptr : *aBdDataContainer); });
}

// Does nothing but trace; the attaching calls objectAttached on the business object, which may
// bring its own. containerAttached is built the same way.
HRESULT BmBaseClass::objectAttached()
{
    traceLine(4, "BmBase::objectAttached");
    return S_OK;
}

HRESULT BmBaseClass::containerAttached()
{
    traceLine(4, "BmBase::containerAttached");
    return S_OK;
}

// ---- Dropping ----

bool BmBaseClass::dropObjectBody(bool withChildren)
{
    // The flag is set while attributes pass between this base and its parent. A drop set off by
    // that very exchange would take away the object being read, so it is refused and reported as
    // False.
    if (skipReference_) return false;
    // With no object the call succeeds at once: no event goes out and the children are left alone.
    if (!myBdDataObject_) return true;
    currentDeleted_ = false;
    if (hasInheritance_) {
        myDescriptor_.reset();
        myCurrentClassName_.clear();
    }
    if (myMasterId_.get() == self()) traceLine(4, "Dropping the transaction master");
    if (hasTransactionSet_ && myMasterId_) {
        IDispatch* object = myBdDataObject_.get();
        // Only an object that is neither new, modified nor deleted leaves the transaction. One
        // with pending changes keeps its master and its place in the set, so dropping it from the
        // base does not lose the changes.
        if (!booleanOf(call(object, "isNew").get()) && !booleanOf(call(object, "isModified").get()) &&
            !booleanOf(call(object, "isDeleted").get())) {
            call(object, "clearMaster");
            if (myTransactionSet_)
                check(myTransactionSet_->Remove(propertyOf(object, "Id").get()));
        }
    }
    // Released only now, because the steps above still ask the object for its state and its Id.
    myBdDataObject_.reset();
    hasNewObject_ = 0;
    myPosition_ = -1;
    notify(1);
    // The result is that of the children when they are dropped too. Otherwise they are only set
    // lazy, and the answer is True.
    if (withChildren) return dropChildrenBody();
    for (std::int32_t i = 1, n = childCount(); i <= n; ++i) check(child(i)->setLazy(nullptr));
    return true;
}

HRESULT BmBaseClass::dropObject(VARIANT have2dropChildren, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::dropObject, [&] {
        const VARIANT flag = valueBehind(have2dropChildren);
        // Leaving the argument out means dropping the children as well.
        const bool withChildren = isMissing(flag) || booleanOf(flag);
        *result = dropObjectBody(withChildren) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// The current object stays attached; only the position goes, since it counts within the container.
// Without a container no event is raised.
void BmBaseClass::dropContainerBody()
{
    if (!myBdDataContainer_) return;
    myBdDataContainer_.reset();
    myPosition_ = -1;
    notify(2);
}

HRESULT BmBaseClass::dropContainer(VARIANT_BOOL* result)
{
    return untrapped([&] {
        dropContainerBody();
        *result = VARIANT_TRUE;
    });
}

HRESULT BmBaseClass::drop(VARIANT force, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::drop, [&] {
        *result = VARIANT_TRUE;
        const VARIANT flag = valueBehind(force);
        // An omitted argument counts as forced.
        const bool forced = isMissing(flag) || booleanOf(flag);
        // Without force a base that has no reference keeps everything, and the result is still
        // True.
        if (!forced && myReferenceCardinality_ == 0) return;
        VARIANT_BOOL dropped = VARIANT_FALSE;
        if (myBdDataObject_) check(dropObject(missingArgument(), &dropped));
        // The container survives in one case only: cardinality 1 without force.
        if (myBdDataContainer_ && (myReferenceCardinality_ != 1 || forced)) dropContainerBody();
        *result = dropChildrenBody() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---- Refreshing ----

HRESULT BmBaseClass::refresh()
{
    // Runs one part of the refresh and swallows its failure after filing it. The outer try also
    // catches what the tracing or filing itself might throw.
    const auto step = [&](auto&& body) {
        try {
            try {
                body();
            } catch (const FiledError& e) {
                // Already on the error stack.
                (void)e;
            } catch (const RuntimeError& e) {
                if (layerState().globalHaveToTrace)
                    layerTrace(1, 32, "BmBase::refresh: Error " + std::to_string(e.number()) + traceSuffix());
                fileError("BM:", e.number());
            }
        } catch (...) {
            // refresh never raises.
        }
    };
    qyx::automation::FaultGuard guard;
    step([&] {
        if (isBeingLazy_) resolveObject();
    });
    // The container is refreshed before the object, and both before the children, which depend on
    // the object's values.
    step([&] {
        if (myBdDataContainer_) check(refill());
    });
    step([&] {
        // Leaves this step only; the children below are refreshed even when there is no object.
        if (!myBdDataObject_) return;
        call(myBdDataObject_.get(), "refill");
        notify(1);
        refreshAllReferencesBody();
    });
    step([&] {
        for (std::int32_t i = childCount(); i >= 1; --i) check(child(i)->refresh());
    });
    return S_OK;
}

void BmBaseClass::refreshAllReferencesBody()
{
    if (!myBdDataObject_ || childCount() == 0) return;
    std::int32_t lastFailure = 0;
    // A failing child does not keep the others from being checked. They run from the last to the
    // first, so if children 3 and 1 both fail, the number raised is that of child 1.
    for (std::int32_t i = childCount(); i >= 1; --i) {
        try {
            check(child(i)->checkReference());
        } catch (const RuntimeError& e) {
            fileError("BM:", e.number());
            lastFailure = e.number();
        }
    }
    if (lastFailure == 0) return;
    if (layerState().globalHaveToTrace)
        layerTrace(1, 32, "BmBase::refreshAllReferences: Error " + std::to_string(lastFailure) + traceSuffix());
    throw FiledError{lastFailure};
}

HRESULT BmBaseClass::refreshAllReferences()
{
    return untrapped([&] { refreshAllReferencesBody(); });
}

HRESULT BmBaseClass::refreshAttributeReferences(BSTR* changedAttribute, VARIANT value)
{
    return trapped(BmBaseMember::refreshAttributeReferences, [&] {
        if (!myBdDataObject_ || childCount() == 0) return;
        const VariantValue name =
            VariantValue::text(changedAttribute == nullptr ? std::string() : textOf(*changedAttribute));
        // The descriptor gets the children's references as one array and answers with an array in
        // the same numbering: a nonzero entry i says that child i depends on the changed
        // attribute. An empty answer means that none does.
        const VariantValue references = childReferenceArray();
        const VariantValue involved = call(descriptor().get(), "involvedRefDescrFromSet",
                                           {CallArgument::byValue(name.get()), CallArgument::byValue(references.get())});
        if (involved.type() == VT_EMPTY) return;
        const VARIANT given = valueBehind(value);
        // A value passed by the caller decides; only without one is the data object asked whether
        // the attribute is Null.
        const bool nullValue = !isMissing(given)
                                   ? isNull(given)
                                   : booleanOf(call(myBdDataObject_.get(), "isAttributeNull",
                                                    {CallArgument::byValue(name.get())})
                                                   .get());
        std::int32_t lastFailure = 0;
        // Counted from 1 like the children, so an element 0 is not read.
        for (std::int32_t i = upperBound(involved.get()); i >= 1; --i) {
            try {
                if (arrayElement(involved.get(), i) == 0) continue;
                const ObjectRef<BmBaseClass> follower = child(i);
                VARIANT_BOOL dropped = VARIANT_FALSE;
                // With cardinality 2 the child loses its container as well, because drop is forced
                // when its argument is left out. Otherwise only its object goes.
                if (nullValue) {
                    // The child has no referenced data any more.
                    if (follower->myReferenceCardinality_ == 2)
                        check(follower->drop(missingArgument(), &dropped));
                    else
                        check(follower->dropObject(missingArgument(), &dropped));
                    continue;
                }
                IDispatch* reference = myChildReferences_.at(static_cast<std::size_t>(i)).get();
                // A setting of 2 has the child merely check its reference; with any other value
                // the reference is resolved.
                if (longOf(propertyOf(reference, "UpdateReferentialIntegrity").get()) != 2)
                    check(follower->resolveReference());
                else
                    check(follower->checkReference());
            } catch (const RuntimeError& e) {
                fileError("BM:", e.number());
                lastFailure = e.number();
            }
        }
        if (lastFailure != 0) throw FiledError{lastFailure};
    });
}

HRESULT BmBaseClass::refillObject()
{
    return trapped(BmBaseMember::refillObject, [&] {
        if (isBeingLazy_) resolveObject();
        if (!myBdDataObject_) return;
        try {
            const ObjectRef<IDispatch> object = myBdDataObject_;
            call(object.get(), "refill");
            // Attaching the same object again runs the whole chain of events and child checks for
            // the new values. False keeps the parent from being updated.
            attachDataObjectBody(object.get(), false);
        } catch (const RuntimeError& e) {
            // For this one error the business object may step in. If it answers True, the object
            // stays attached and no error is raised.
            if (messageNumber(e.number()) == 10110 && hasHandleObjectRemovedError_ &&
                booleanOf(call(myBmObject_.get(), "handleObjectRemovedError").get()))
                return;
            // Otherwise an object that could not be read again is dropped with its children before
            // the original error goes on.
            VARIANT_BOOL dropped = VARIANT_FALSE;
            check(dropObject(missingArgument(), &dropped));
            throw;
        }
    });
}

// ---- The parent's side of a reference ----

void BmBaseClass::setParentAttributesBody()
{
    if (!myReference_) return;
    if (layerState().asserting)
        bmAssert(!isBeingLazy_, "BmBase::setParentAttributes: Called in lazy mode" + traceSuffix());
    // Setting an attribute of the parent can lead back to this child. The flag makes
    // dropObjectBody refuse meanwhile, and both ways out below clear it, since a flag left set
    // would block every later drop.
    skipReference_ = true;
    try {
        if (myBdDataObject_) {
            const ObjectRef<BmBaseClass> parent = baseOf(theParent_.get());
            for (std::int32_t i = 0, n = pairCount(myReference_.get()); i < n; ++i) {
                TextArgument source(pairAttribute(myReference_.get(), "Src", i));
                // For each pair the parent's source attribute is compared with the destination
                // attribute of the own object, and equal values are skipped to avoid needless
                // changes.
                VariantValue parentValue;
                check(parent->getBmAttribute(source.address(), parentValue.out()));
                const VariantValue own = attributeOf(myBdDataObject_.get(), pairAttribute(myReference_.get(), "Dst", i));
                if (sameValue(parentValue.get(), own.get())) continue;
                std::int32_t mode = 0;
                check(parent->getmode(&mode));
                // Tests the bits 1, 4, 8 and 16 of the mode. Mode 2 gives 0, so the parent is not
                // written to but moved to the matching object; mode 5 gives 5, so its attribute is
                // set.
                if ((mode & 0x1D) == 0) {
                    setParentByReference();
                    // setParentByReference works through all pairs by itself, so the loop has
                    // nothing left to do.
                    break;
                }
                check(parent->setBmAttribute(source.address(), own.get(), VariantValue::boolean(true).get()));
            }
        }
        skipReference_ = false;
    } catch (...) {
        skipReference_ = false;
        throw;
    }
}

HRESULT BmBaseClass::setParentAttributes(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::setParentAttributes, [&] {
        try {
            setParentAttributesBody();
        } catch (const RuntimeError& e) {
            // This error is passed over, so the caller sees a success; others go on to the trap.
            if (messageNumber(e.number()) != 10051) throw;
        }
    });
}

// Finds the parent object whose source attributes match this object's destination attributes and
// attaches it to the parent. Without a parent container it is looked up directly; with one, the
// search stays within the container's selection.
void BmBaseClass::setParentByReference()
{
    check(trappedAs("BmBase::setParentByReference", [&] {
        const ObjectRef<BmBaseClass> parent = baseOf(theParent_.get());
        const VariantValue parentClass = VariantValue::text(parent->myClassName_);
        IDispatch* reference = myReference_.get();
        const std::int32_t pairs = pairCount(reference);
        ObjectRef<IDispatch> found;
        if (!parent->myBdDataContainer_) {
            // An object of the parent's class serves as the pattern: it receives the key values,
            // and its getObject yields the match.
            const ObjectRef<IDispatch> probe =
                objectOf(call(bmSession(), "getObject", {CallArgument::byValue(parentClass.get())}).get());
            for (std::int32_t i = 0; i < pairs; ++i) {
                const VariantValue source = VariantValue::text(pairAttribute(reference, "Src", i));
                const VariantValue own = attributeOf(myBdDataObject_.get(), pairAttribute(reference, "Dst", i));
                call(probe.get(), "setAttribute", {CallArgument::byValue(source.get()), CallArgument::byValue(own.get())});
            }
            found = objectOf(call(probe.get(), "getObject").get());
        } else {
            IDispatch* container = parent->myBdDataContainer_.get();
            // Restrictions go onto a copy, so the selection of the parent's own container stays as
            // it was.
            const ObjectRef<IDispatch> selection =
                objectOf(call(objectOf(call(container, "getSelection").get()).get(), "cloneSelection").get());
            const VariantValue order = call(container, "getOrderBy");
            const VariantValue equals = VariantValue::text("=");
            for (std::int32_t i = 0; i < pairs; ++i) {
                const VariantValue source = VariantValue::text(pairAttribute(reference, "Src", i));
                const VariantValue own = VariantValue::text(
                    variantToString(attributeOf(myBdDataObject_.get(), pairAttribute(reference, "Dst", i)).get()));
                call(selection.get(), "addRestriction",
                     {CallArgument::byValue(source.get()), CallArgument::byValue(equals.get()),
                      CallArgument::byValue(own.get())});
            }
            const ObjectRef<IDispatch> filled =
                objectOf(call(bmSession(), "getContainer", {CallArgument::byValue(parentClass.get())}).get());
            putProperty(filled.get(), "purgeOnExit", VariantValue::boolean(true).get());
            const VariantValue selectionValue = VariantValue::object(selection.get());
            call(filled.get(), "fill", {CallArgument::byValue(selectionValue.get()), CallArgument::byValue(order.get())});
            // The restricted container keeps the parent's order, so if several rows match, the
            // first in that order is taken.
            found = objectOf(call(filled.get(), "firstObject").get());
        }
        VARIANT_BOOL dropped = VARIANT_FALSE;
        if (!found) {
            // Without a match the parent ends up with no object. This base keeps its own, because
            // skipReference_ is still set by setParentAttributesBody.
            check(parent->dropObject(missingArgument(), &dropped));
            return;
        }
        IDispatch* attached = ObjectRef<IDispatch>(found).detach();
        // True lets a parent that is itself a child of cardinality 1 pass the change further up.
        VARIANT_BOOL upwards = VARIANT_TRUE;
        const HRESULT hr = parent->attachDataObject(&attached, &upwards);
        // The argument goes by address, so what it holds afterwards is released, and that before
        // check can throw.
        if (attached != nullptr) attached->Release();
        check(hr);
    }));
}

// The opposite direction of setParentAttributesBody: the parent's source values are written into
// this object. Both objects must be present, otherwise nothing happens.
void BmBaseClass::updateReferencedAttributesBody()
{
    if (!myReference_) return;
    const ObjectRef<BmBaseClass> parent = baseOf(theParent_.get());
    if (!parent->myBdDataObject_ || !myBdDataObject_) return;
    std::int32_t lastFailure = 0;
    skipReference_ = true;
    // If the count cannot be read, the failure is noted and 0 pairs remain, so the flag is still
    // cleared before the error is raised.
    const std::int32_t pairs = [&] {
        try {
            return pairCount(myReference_.get());
        } catch (const RuntimeError& e) {
            lastFailure = e.number();
            return 0;
        }
    }();
    for (std::int32_t i = 0; i < pairs; ++i) {
        try {
            const VariantValue value = attributeOf(parent->myBdDataObject_.get(), pairAttribute(myReference_.get(), "Src", i));
            const VariantValue destination = VariantValue::text(pairAttribute(myReference_.get(), "Dst", i));
            const VariantValue own = attributeOf(myBdDataObject_.get(), textOf(destination.get()));
            if (sameValue(value.get(), own.get())) continue;
            // Through the business object, so that its own checks run.
            call(myBmObject_.get(), "setAttribute",
                 {CallArgument::byValue(destination.get()), CallArgument::byValue(value.get())});
        } catch (const RuntimeError& e) {
            // The remaining pairs are still copied; the last failure is raised once the flag is
            // cleared.
            lastFailure = e.number();
        }
    }
    skipReference_ = false;
    if (lastFailure != 0) throw FiledError{lastFailure};
}

HRESULT BmBaseClass::updateReferencedAttributes()
{
    return untrapped([&] { updateReferencedAttributesBody(); });
}

}  // namespace qyx::bizlayer
