// The container of a business-object base: filling it from a selection, an
// order-by or a query text, refreshing it, deleting its objects, inserting
// and removing at a position, its sizes and aggregates, the subsidiary
// restriction, and the queries the object server stores in its framework
// tables. Every container a member makes is attached through
// attachContainer, which tells forms and children.
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// A null pointer counts as an empty text, so members can hand on their BSTR argument without a
// check of their own.
VariantValue textValue(BSTR* text) { return VariantValue::text(text == nullptr ? std::string() : textOf(*text)); }

}  // namespace

// ---- The steps the container members share ----

void BmBaseClass::raiseFromMember(const char* member, std::int32_t number)
{
    // The trace text is only built when tracing is on, and it names the member, which the filed
    // error does not do.
    if (layerState().globalHaveToTrace)
        layerTrace(1, 32, std::string("BmBase::") + member + ": Error " + std::to_string(number) + traceSuffix());
    // The number is filed together with the object id first, and the exception then carries what
    // fileError returned. A handler that catches FiledError can therefore take the error as
    // already on the stack.
    throw FiledError{fileError("BM:", number, VariantValue::text(objectId_).get())};
}

// Precondition of the members that work on the container itself. They call it after
// resolveContainer, so that a pending lazy state is settled before the test. When it returns,
// myBdDataContainer_ may be used; otherwise it raises 11010.
void BmBaseClass::requireContainer(const char* member)
{
    if (myBdDataContainer_) return;
    if (layerState().asserting)
        bmAssert(false, std::string("BmBase::") + member + ": Only allowed with VxDataContainer" + traceSuffix());
    raiseFromMember(member, 11010);
}

// Refuses to replace a container whose contents depend on the parent. Both conditions must hold: a
// base of cardinality 2 that has no container yet passes, and so does a base of another
// cardinality with one. The refusal raises 11006.
void BmBaseClass::guardContainerReference(const char* member, const std::string& assertion)
{
    if (!myBdDataContainer_ || myReferenceCardinality_ != 2) return;
    if (layerState().asserting) bmAssert(false, assertion + traceSuffix());
    raiseFromMember(member, 11006);
}

// Settles the parent before this base gets new data. Only a lazy base has anything to do here, and
// only a lazy parent is resolved; a failure there reaches the caller through check.
void BmBaseClass::resolveParentFirst()
{
    if (!isBeingLazy_) return;
    BmBaseClass* parent = parentBase();
    if (parent != nullptr && parent->isBeingLazy_) check(parent->resolveReference());
    // With cardinality 2 the pending state ends here, so the container about to be attached is not
    // resolved again over the parent. Other bases stay lazy until the attaching deals with it.
    if (myReferenceCardinality_ == 2) isBeingLazy_ = false;
}

// Passes the attributes of the current object up to the parent after a container was replaced.
// Cardinality 1 is left out because attachDataObjectBody does this itself when asked to update the
// parent. Without a reference or an object there is nothing to pass on.
void BmBaseClass::followParent()
{
    if (myReferenceCardinality_ == 1 || !myReference_ || !myBdDataObject_) return;
    // The flag is left unread because setParentAttributes reports False in every case; failures
    // arrive through the HRESULT.
    VARIANT_BOOL ignored = VARIANT_FALSE;
    check(setParentAttributes(&ignored));
}

// Last step shared by fill and the two retrieve members. The container is attached first, and the
// parent follows only after that, because attaching can also change the current object that
// followParent reads.
void BmBaseClass::finishReplacing(IDispatch* container, const std::string& traceName)
{
    const ObjectRef<IDispatch> made = ObjectRef<IDispatch>::share(container);
    attachContainerBody(made.get());
    // Count is asked inside the condition, so a run without tracing does not make this call to the
    // container.
    if (layerState().globalHaveToTrace)
        traceLine(4, traceName + " " + std::to_string(longOf(propertyOf(made.get(), "Count").get())));
    followParent();
}

ObjectRef<IDispatch> BmBaseClass::newOrderBy() { return objectOf(call(descriptor().get(), "getOrderBy").get()); }

ObjectRef<IDispatch> BmBaseClass::newSelection() { return objectOf(call(descriptor().get(), "getSelection").get()); }

// Runs a store step in a sub transaction of its own and confirms just that. The order matters:
// start the group, hold it, store, then confirm the master the session reports. If the store
// throws, the confirm is not reached.
template <class Store>
void BmBaseClass::underSubMaster(Store&& store)
{
    // A master's own number would confirm every pending change of its
    // transaction with the stored rows: a base never initialised, with a
    // number of its own, takes its place.
    ObjectRef<IDispatch> holder = ObjectRef<IDispatch>::share(self());
    // Only a base that is its own master needs the substitute; for others the holder stays this
    // base.
    if (myMasterId_.get() == self()) check(bmApp().newBmBase(holder.out()));
    ObjectRef<IDispatch> subMaster;
    check(baseOf(holder.get())->startSubTransactionGroup(subMaster.out()));
    // Its release switches the session back: not before the member's trap
    // took the session's error.
    holdUntilReturn(subMaster);
    store();
    IDispatch* session = bmSession();
    // Asked of the session after the store, so the number confirmed is that of the master current
    // at this point and not one remembered from before the group started.
    const VariantValue master = call(session, "getBwMaster");
    call(session, "confirm", {CallArgument::byValue(master.get())});
}

// ---- Filling ----

HRESULT BmBaseClass::fill(VARIANT selection, VARIANT orderBy, VARIANT className)
{
    // Arguments left out fall back to what the base keeps: its selection, its order-by and its
    // class name. The new container is filled completely before it is attached, so a failing query
    // leaves the present container in place.
    return trapped(BmBaseMember::fill, [&] {
        // Each argument is unwrapped first, since a Variant may arrive by reference and the test
        // for a missing one must see the value itself.
        const VARIANT chosenSelection = valueBehind(selection);
        const VARIANT chosenOrder = valueBehind(orderBy);
        const VARIANT chosenClass = valueBehind(className);
        const ObjectRef<IDispatch> useSelection = isMissing(chosenSelection) ? mySelection_ : objectOf(chosenSelection);
        ObjectRef<IDispatch> useOrder = isMissing(chosenOrder) ? myOrderBy_ : objectOf(chosenOrder);
        // Reached when neither the argument nor myOrderBy_ holds an object. An argument that was
        // given but holds no object ends here too, not at myOrderBy_.
        if (!useOrder) useOrder = newOrderBy();
        // Runs before the guard, so the guard judges the container as the resolving of the parent
        // leaves it.
        resolveParentFirst();
        guardContainerReference("fill", "BmBase::fill: Changing the contents of container without regard to the reference");
        const VariantValue name = VariantValue::text(isMissing(chosenClass) ? myClassName_ : textOf(chosenClass));
        const ObjectRef<IDispatch> container =
            objectOf(call(bmSession(), "getContainer", {CallArgument::byValue(name.get())}).get());
        const VariantValue selectionValue = VariantValue::object(useSelection.get());
        const VariantValue orderValue = VariantValue::object(useOrder.get());
        call(container.get(), "fill", {CallArgument::byValue(selectionValue.get()), CallArgument::byValue(orderValue.get())});
        putProperty(container.get(), "purgeOnExit", VariantValue::boolean(true).get());
        finishReplacing(container.get(), "BmBase::fill");
    });
}

HRESULT BmBaseClass::doSelect(BSTR* selection)
{
    // Works on the attached container when there is one and otherwise takes a new one for
    // myClassName_ from the session. Either way it is attached afterwards, so forms and children
    // hear of the new contents even when the container object is the same.
    return trapped(BmBaseMember::doSelect, [&] {
        // A lazy base is resolved first, so that the query goes into the container the base really
        // ends up with.
        if (isBeingLazy_) resolveContainer();
        ObjectRef<IDispatch> container = myBdDataContainer_;
        if (!container) {
            const VariantValue name = VariantValue::text(myClassName_);
            container = objectOf(call(bmSession(), "getContainer", {CallArgument::byValue(name.get())}).get());
        }
        putProperty(container.get(), "purgeOnExit", VariantValue::boolean(true).get());
        const VariantValue query = textValue(selection);
        call(container.get(), "select", {CallArgument::byValue(query.get()), CallArgument::missing(), CallArgument::missing()});
        attachContainerBody(container.get());
    });
}

// Reads the same container again instead of replacing it. Nothing is attached, so only the
// position is forgotten and the container event raised; fill and doSelect go through the whole
// attaching.
HRESULT BmBaseClass::refill()
{
    return trapped(BmBaseMember::refill, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("refill");
        call(myBdDataContainer_.get(), "refresh");
        // An index kept from before could name another row after the refresh. The value -1 stands
        // for no position.
        myPosition_ = -1;
        notify(2);
    });
}

// Deletes the objects of the container within the transaction. The container itself stays
// attached; the current object and the children are dropped.
HRESULT BmBaseClass::containerDelete()
{
    return trapped(BmBaseMember::containerDelete, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("containerDelete");
        guardTransaction();
        // This reference keeps the container alive until both calls are done, even if one of them
        // leads to a change of the member.
        const ObjectRef<IDispatch> container = myBdDataContainer_;
        // The container gets its master before Delete, after guardTransaction has let the change
        // pass. Turning the calls round would delete before the master is set.
        call(container.get(), "setMaster");
        call(container.get(), "Delete");
        // The current object goes together with its children's data, and that raises the object
        // event. The container event follows, so forms hear of both.
        dropObjectBody(true);
        notify(2);
    });
}

// Needs a container and raises 11010 without one, unlike isContainerEmpty, which has an answer for
// that case.
HRESULT BmBaseClass::isContainerModified(VARIANT_BOOL* result)
{
    return untrapped([&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("isContainerModified");
        *result = booleanOf(call(myBdDataContainer_.get(), "isModified").get()) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// A base without a container counts as empty. The test for the container stands first, so the call
// is not made on a null reference.
HRESULT BmBaseClass::isContainerEmpty(VARIANT_BOOL* result)
{
    return untrapped([&] {
        if (isBeingLazy_) resolveContainer();
        *result = !myBdDataContainer_ || booleanOf(call(myBdDataContainer_.get(), "isEmptyContainer").get())
                      ? VARIANT_TRUE
                      : VARIANT_FALSE;
    });
}

// ---- Inserting and removing ----

HRESULT BmBaseClass::insertAt(std::int32_t* index, VARIANT dataObject)
{
    // Serves two cases. Without dataObject the base's own object goes into the container and
    // becomes the current position; with one, another object is inserted and the position only
    // moves to make room.
    return trapped(BmBaseMember::insertAt, [&] {
        if (hasNewObject_ == 1) guardTransaction();
        // The object is resolved and not just the container, since the own object may be what gets
        // inserted.
        if (isBeingLazy_) resolveObject();
        requireContainer("insertAt");
        const std::int32_t at = index == nullptr ? 0 : *index;
        const VariantValue position = VariantValue::number(at);
        const VARIANT given = valueBehind(dataObject);
        if (isMissing(given)) {
            if (layerState().asserting)
                bmAssert(hasNewObject_ == 1, "BmBase::insertAt: inserting the same object twice!" + traceSuffix());
            // The own object joins the transaction set under its Id before the container takes it.
            if (hasTransactionSet_ && myBdDataObject_)
                addToTransactionSet(myBdDataObject_.get(), textOf(propertyOf(myBdDataObject_.get(), "Id").get()));
            const VariantValue object = VariantValue::object(myBdDataObject_.get());
            call(myBdDataContainer_.get(), "insertAt", {CallArgument::byValue(position.get()), CallArgument::byValue(object.get())});
            myPosition_ = at;
        } else {
            const VariantValue object = VariantValue::object(objectOf(given).get());
            call(myBdDataContainer_.get(), "insertAt", {CallArgument::byValue(position.get()), CallArgument::byValue(object.get())});
            // The current row moves down when something is inserted at or before it. With position
            // 3, inserting at 1 or at 3 gives 4, while inserting at 5 leaves 3. A position of -1
            // stays as it is for any index from 0 on.
            if (myPosition_ >= at) myPosition_ += 1;
        }
        hasNewObject_ = 0;
        notify(2);
    });
}

HRESULT BmBaseClass::removeAt(std::int32_t* index)
{
    return trapped(BmBaseMember::removeAt, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("removeAt");
        // A null index means position 0.
        const std::int32_t at = index == nullptr ? 0 : *index;
        call(myBdDataContainer_.get(), "removeAt", {CallArgument::byValue(VariantValue::number(at).get())});
        // Counterpart of the shift in insertAt. With position 3, removing row 1 gives 2, and so
        // does removing row 3 itself; removing row 5 changes nothing. Removing row 0 while it is
        // current gives -1, no position.
        if (myPosition_ >= at) myPosition_ -= 1;
        notify(2);
    });
}

// ---- Settings and answers of the container ----

HRESULT BmBaseClass::setChunkSize(std::int32_t* chunkSize)
{
    return trapped(BmBaseMember::setChunkSize, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("setChunkSize");
        const std::int32_t size = chunkSize == nullptr ? 0 : *chunkSize;
        // The size only grows. With 50 kept, a request for 20 returns without touching the
        // container, and one for 100 is set.
        if (myChunkSize_ >= size) return;
        putProperty(myBdDataContainer_.get(), "scrollSize", VariantValue::number(size).get());
        // Kept only after the container accepted it. attachContainerBody uses the value to raise
        // the scroll size of containers attached later.
        myChunkSize_ = size;
    });
}

HRESULT BmBaseClass::getChunkSize(std::int32_t* result)
{
    // Asks the container instead of answering myChunkSize_, because a container may come with a
    // larger scroll size than the one kept here.
    return trapped(BmBaseMember::getChunkSize, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getChunkSize");
        *result = longOf(propertyOf(myBdDataContainer_.get(), "scrollSize").get());
    });
}

HRESULT BmBaseClass::setReflectInserts(VARIANT_BOOL* reflectInserts)
{
    return trapped(BmBaseMember::setReflectInserts, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("setReflectInserts");
        // A null pointer switches the setting off. The value goes to the present container alone;
        // attachContainerBody does not carry it over to the next one.
        const bool on = reflectInserts != nullptr && *reflectInserts != VARIANT_FALSE;
        putProperty(myBdDataContainer_.get(), "reflectInserts", VariantValue::boolean(on).get());
    });
}

HRESULT BmBaseClass::getIndexOf(IDispatch** obj, VARIANT forceResolve, VARIANT base, std::int32_t* result)
{
    return trapped(BmBaseMember::getIndexOf, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getIndexOf");
        // A null pointer is passed as an empty object reference. The two optional arguments go on
        // unchanged, so leaving them out is left to the container to interpret.
        const VariantValue object = VariantValue::object(obj == nullptr ? nullptr : *obj);
        *result = longOf(call(myBdDataContainer_.get(), "getIndexOf",
                              {CallArgument::byValue(object.get()), CallArgument::byValue(forceResolve),
                               CallArgument::byValue(base)})
                             .get());
    });
}

// The reference handed out is detached from its holder, so the caller owns it and has to release
// it. The same holds for getSelection.
HRESULT BmBaseClass::getOrderBy(IDispatch** result)
{
    return trapped(BmBaseMember::getOrderBy, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getOrderBy");
        *result = objectOf(call(myBdDataContainer_.get(), "getOrderBy").get()).detach();
    });
}

HRESULT BmBaseClass::getSelection(IDispatch** result)
{
    return trapped(BmBaseMember::getSelection, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getSelection");
        *result = objectOf(call(myBdDataContainer_.get(), "getSelection").get()).detach();
    });
}

// Size as the container reports it when its argument is left out; getCalculatedSize passes True
// instead. Without a container the size is 0, not an error.
std::int32_t BmBaseClass::knownSize()
{
    if (isBeingLazy_) resolveContainer();
    if (!myBdDataContainer_) return 0;
    return longOf(call(myBdDataContainer_.get(), "getSize", {CallArgument::missing()}).get());
}

// Answers how many rows remain from an index on: with a size of 10 and index 3 the result is 7,
// and a null index gives 10. The second argument receives -1 on every call.
HRESULT BmBaseClass::getSize(std::int32_t* index, std::int32_t* all, std::int32_t* result)
{
    return trapped(BmBaseMember::getSize, [&] {
        if (all != nullptr) *all = -1;
        // Must come before the test for the container, because knownSize resolves a lazy base and
        // may thereby bring the container in.
        const std::int32_t size = knownSize();
        *result = myBdDataContainer_ ? size - (index == nullptr ? 0 : *index) : 0;
    });
}

// Like getSize it answers 0 without a container instead of raising.
HRESULT BmBaseClass::getCalculatedSize(std::int32_t* result)
{
    return trapped(BmBaseMember::getCalculatedSize, [&] {
        if (isBeingLazy_) resolveContainer();
        *result = myBdDataContainer_ ? longOf(call(myBdDataContainer_.get(), "getSize",
                                                   {CallArgument::byValue(VariantValue::boolean(true).get())})
                                                  .get())
                                     : 0;
    });
}

namespace {

// One aggregate of the container over an attribute.
VariantValue aggregate(IDispatch* container, const char* member, BSTR* attributeName)
{
    // The name is only turned into a Variant here; a null pointer goes to the container as an
    // empty name.
    const VariantValue name = textValue(attributeName);
    return call(container, member, {CallArgument::byValue(name.get())});
}

}  // namespace

// Handing the Variant out by release leaves its content to the caller, who has to clear it.
// getAvg, getMin and getMax work the same way.
HRESULT BmBaseClass::getSum(BSTR* attributeName, VARIANT* result)
{
    return trapped(BmBaseMember::getSum, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getSum");
        *result = aggregate(myBdDataContainer_.get(), "getSum", attributeName).release();
    });
}

HRESULT BmBaseClass::getAvg(BSTR* attributeName, VARIANT* result)
{
    return trapped(BmBaseMember::getAvg, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getAvg");
        *result = aggregate(myBdDataContainer_.get(), "getAvg", attributeName).release();
    });
}

HRESULT BmBaseClass::getMin(BSTR* attributeName, VARIANT* result)
{
    return trapped(BmBaseMember::getMin, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getMin");
        *result = aggregate(myBdDataContainer_.get(), "getMin", attributeName).release();
    });
}

HRESULT BmBaseClass::getMax(BSTR* attributeName, VARIANT* result)
{
    return trapped(BmBaseMember::getMax, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getMax");
        *result = aggregate(myBdDataContainer_.get(), "getMax", attributeName).release();
    });
}

// Unlike the other aggregates this one is converted to a number, so a result that cannot be
// converted ends as an error.
HRESULT BmBaseClass::getCount(BSTR* attributeName, std::int32_t* result)
{
    return trapped(BmBaseMember::getCount, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("getCount");
        *result = longOf(aggregate(myBdDataContainer_.get(), "getCount", attributeName).get());
    });
}

// ---- The subsidiary ----

HRESULT BmBaseClass::setSubsidiary(BSTR* subsidiary)
{
    // Its error line carries no trace text.
    return trappedAs(nullptr, [&] {
        // Errors are traced and filed here because the trap around it is given no member name.
        // They are filed without the object id that raiseFromMember adds.
        try {
            const VariantValue value = textValue(subsidiary);
            // Only the base's own restriction depends on this; the children below receive the
            // subsidiary in either case.
            if (booleanOf(propertyOf(descriptor().get(), "SupportsSubsidiaries").get())) {
                if (myBdDataFilter_) {
                    const VariantValue name = VariantValue::text("subsidiaryid");
                    call(myBdDataFilter_.get(), "setAttribute",
                         {CallArgument::byValue(name.get()), CallArgument::byValue(value.get())});
                }
                // Without a reference the base restricts its own data: the container gets the new
                // value and is attached again, so position, children and forms start afresh. A
                // lone object is dropped instead.
                if (myReferenceCardinality_ == 0) {
                    if (myBdDataContainer_) {
                        const ObjectRef<IDispatch> container = myBdDataContainer_;
                        putProperty(container.get(), "SubsidiaryId", value.get());
                        attachContainerBody(container.get());
                    } else if (myBdDataObject_) {
                        // False keeps the children from being dropped; dropObjectBody tells them
                        // to become lazy instead.
                        dropObjectBody(false);
                    }
                } else if (myReferenceCardinality_ == 1) {
                    if (myBdDataContainer_) {
                        const ObjectRef<IDispatch> container = myBdDataContainer_;
                        putProperty(container.get(), "SubsidiaryId", value.get());
                        attachContainerBody(container.get());
                    }
                    // Comes after the container has the new value, so the reference is checked
                    // against the changed restriction.
                    check(checkReference());
                } else if (myReferenceCardinality_ == 2) {
                    check(checkReference());
                }
            }
            for (std::int32_t i = childCount(); i >= 1; --i) {
                // Every child gets a fresh copy, because the argument goes by reference and a
                // child that changed it would otherwise alter what the next one receives.
                VariantValue passed = value;
                // The call goes to the child's business object, not straight to its base. An error
                // ends the loop, and children with lower numbers are then not reached.
                call(child(i)->myBmObject_.get(), "setSubsidiary", {CallArgument::byReference(passed.get())});
            }
        } catch (const RuntimeError& e) {
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::setSubsidiary: Error " + std::to_string(e.number()));
            throw FiledError{fileError("BM:", e.number())};
        }
    });
}

// ---- Stored queries ----

HRESULT BmBaseClass::storeQuery(BSTR* queryId)
{
    return trapped(BmBaseMember::storeQuery, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("storeQuery");
        // Converted before the sub transaction starts; the step below only borrows it, so it has
        // to live until underSubMaster returns.
        const VariantValue id = textValue(queryId);
        underSubMaster([&] { call(myBdDataContainer_.get(), "storeQuery", {CallArgument::byValue(id.get())}); });
    });
}

HRESULT BmBaseClass::storeContentIds(BSTR* queryId)
{
    return trapped(BmBaseMember::storeContentIds, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainer("storeContentIds");
        const VariantValue id = textValue(queryId);
        underSubMaster([&] { call(myBdDataContainer_.get(), "storeContentIds", {CallArgument::byValue(id.get())}); });
    });
}

HRESULT BmBaseClass::deleteQuery(BSTR* queryId)
{
    // Needs neither a container nor a resolved base, since the session deletes the query by its
    // id.
    return trapped(BmBaseMember::deleteQuery, [&] {
        const VariantValue id = textValue(queryId);
        underSubMaster([&] { call(bmSession(), "deleteQuery", {CallArgument::byValue(id.get())}); });
    });
}

HRESULT BmBaseClass::retrieveContainerByQuery(BSTR* queryId)
{
    return trapped(BmBaseMember::retrieveContainerByQuery, [&] {
        // Tested before the parent is resolved, so a refused call leaves the lazy state untouched.
        guardContainerReference("retrieveContainerByQuery",
                                "BmBase::retrieveContainerByQuery: Changing the contents of container without regard "
                                "to the reference");
        resolveParentFirst();
        const VariantValue id = textValue(queryId);
        const ObjectRef<IDispatch> container =
            objectOf(call(bmSession(), "retrieveContainerByQuery", {CallArgument::byValue(id.get())}).get());
        // From here on the stored query's container is treated like one from fill: attached,
        // counted in the trace and followed by the parent.
        finishReplacing(container.get(), "BmBase::retrieveContainerByQuery");
    });
}

HRESULT BmBaseClass::retrieveContainerByContentIds(BSTR* queryId)
{
    // Same steps as retrieveContainerByQuery; only the session call differs, which takes the id
    // under which storeContentIds stored the contents.
    return trapped(BmBaseMember::retrieveContainerByContentIds, [&] {
        guardContainerReference("retrieveContainerByContentIds",
                                "BmBase::retrieveContainerByContentIds: Changing the contents of container without "
                                "regard to the reference");
        resolveParentFirst();
        const VariantValue id = textValue(queryId);
        const ObjectRef<IDispatch> container =
            objectOf(call(bmSession(), "retrieveContainerByContentIds", {CallArgument::byValue(id.get())}).get());
        finishReplacing(container.get(), "BmBase::retrieveContainerByContentIds");
    });
}

}  // namespace qyx::bizlayer
