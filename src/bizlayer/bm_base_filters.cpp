// The query-by-example filter of a business-object base: filter mode for
// its forms, values and relations of the filter, the count, existence,
// first object and container it selects, and the tree select over the
// filters of a whole subtree of bases joined along their references.
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// Creates, fills and runs the data filter held in myBdDataFilter_. createFilterBody makes that
// filter on first need; addToFilter and addFilterRelation write into it, and the result members
// ask it for a count, an existence answer, one object or a container. A plain query without a
// filter goes through withFilter, which drops its temporary filter afterwards. The tree members
// flatten bases into one array of references and filters, starting with 256 places, which the root
// filter's getTreeSelect turns into a container. Members that attach a container call
// guardContainerReference before the query and followParent at the end.
constexpr std::int32_t treePlaces = 256;
// Growing in blocks keeps a long tree from being redimensioned for every single entry.
constexpr std::int32_t treeGrowth = 32;

// The array a filter-tree Variant holds, through its references.
SAFEARRAY*& treeArray(VARIANT& tree)
{
    // A Variant may refer to another Variant, so the loop walks on to the one that holds the
    // array. A null pvarVal ends the walk, and the checks below then raise errTypeMismatch.
    VARIANT* holder = &tree;
    while (holder->vt == (VT_BYREF | VT_VARIANT) && holder->pvarVal != nullptr) holder = holder->pvarVal;
    // An array passed by reference is reached through pparray, so the entries land in the caller's
    // own array.
    if (holder->vt == (VT_BYREF | VT_ARRAY | VT_VARIANT) && holder->pparray != nullptr) return *holder->pparray;
    // Only arrays of Variants pass. An array of plain object pointers is refused, because
    // putTreeEntry stores its entries as Variants.
    if (holder->vt != (VT_ARRAY | VT_VARIANT) || holder->parray == nullptr) raiseError(errTypeMismatch);
    return holder->parray;
}

// Writes the object at the place, growing the array by 32 places while
// the place lies past its end.
void putTreeEntry(VARIANT& tree, std::int32_t place, IDispatch* entry)
{
    SAFEARRAY* array = treeArray(tree);
    std::int32_t upper = -1;
    if (FAILED(SafeArrayGetUBound(array, 1, &upper))) raiseError(errTypeMismatch);
    if (place > upper) {
        // Rounds the missing places up to a multiple of 32. With upper 255, place 256 needs 1 and
        // gets 32, so the array grows to 288; place 300 needs 45 and gets 64, so it grows to 320.
        const std::int32_t needed = (place - upper + treeGrowth - 1) / treeGrowth * treeGrowth;
        // The bound is a count of elements from lower bound 0, hence the 1 added to upper. The
        // redimensioning keeps the entries already there.
        SAFEARRAYBOUND bound{static_cast<std::uint32_t>(upper + 1 + needed), 0};
        if (FAILED(SafeArrayRedim(array, &bound))) raiseError(errOutOfMemory);
    }
    const VariantValue value = VariantValue::object(entry);
    // SafeArrayPutElement stores a copy of the Variant with its own reference to the object, so
    // the local value may release its reference on leaving.
    if (FAILED(SafeArrayPutElement(array, &place, &value.get()))) raiseError(errSubscript);
}

}  // namespace

// ---- The filter ----

void BmBaseClass::putFilterChunkSize()
{
    // The object server's filter has no such property: the put answers 438.
    putProperty(myBdDataFilter_.get(), "chunkSize", VariantValue::number(myFilterChunkSize_).get());
}

// An existing filter is kept whatever class name is given, so the name counts only at creation. A
// caller that needs a filter of another class must reset myBdDataFilter_ first, as setFilterMode
// does.
void BmBaseClass::createFilterBody(const VARIANT& className)
{
    if (myBdDataFilter_) return;
    const VariantValue name = VariantValue::text(isMissing(className) ? myClassName_ : textOf(className));
    myBdDataFilter_ = objectOf(call(bmSession(), "getFilter", {CallArgument::byValue(name.get())}).get());
    // Order, selection and chunk size are kept by the base and handed to each new filter, so they
    // outlive a reset of the filter.
    if (myOrderBy_) putReferenceOf(myBdDataFilter_.get(), "orderBy", myOrderBy_.get());
    if (mySelection_) putReferenceOf(myBdDataFilter_.get(), "selection", mySelection_.get());
    // A negative size means that none is chosen, while 0 counts as a size and is put.
    if (myFilterChunkSize_ >= 0) putFilterChunkSize();
}

// A failure here is returned to the caller but not filed on the error stack, since untrapped does
// no filing.
HRESULT BmBaseClass::createFilter(VARIANT className)
{
    return untrapped([&] { createFilterBody(valueBehind(className)); });
}

// Runs use with a filter in place. A filter that is already there is used and kept; otherwise a
// temporary one is made for this call alone, so that a mere count leaves the base without a
// filter, as it was.
template <class Use>
void BmBaseClass::withFilter(Use&& use)
{
    if (myBdDataFilter_) {
        use();
        return;
    }
    try {
        createFilterBody(missingArgument());
        use();
    } catch (...) {
        // The filter must go on the failing way too, or the next call would find it and take it
        // for a lasting one.
        myBdDataFilter_.reset();
        throw;
    }
    myBdDataFilter_.reset();
}

// Asks getmode and not the inFilterMode_ flag, so the tree members follow the mode the base
// reports. A failure of getmode is raised.
bool BmBaseClass::inFilterModeNow()
{
    std::int32_t mode = 0;
    check(getmode(&mode));
    return mode == filterMode;
}

// Switches filter mode, with a null switchOn meaning off. When the mode is already the wanted one
// the call ends at once, so clear and aClassName have no effect then: clearing the filter of a
// base that stays in filter mode is the work of clearFilter.
HRESULT BmBaseClass::setFilterMode(VARIANT_BOOL* switchOn, VARIANT clear, VARIANT aClassName)
{
    return untrapped([&] {
        const bool on = switchOn != nullptr && *switchOn != VARIANT_FALSE;
        if (inFilterMode_ == on) return;
        const VARIANT clearing = valueBehind(clear);
        // Clearing works in both directions, on entering filter mode and on leaving it. Without it
        // the filter survives the switch and can still be run outside filter mode.
        if (!isMissing(clearing) && booleanOf(clearing)) myBdDataFilter_.reset();
        const VARIANT chosen = valueBehind(aClassName);
        const std::string name = isMissing(chosen) ? currentClassName() : textOf(chosen);
        inFilterMode_ = on;
        if (on) {
            // A filter is bound to the class it was created for, so one remembered for another
            // name is dropped and built anew below. With the same name the earlier restrictions
            // come back.
            if (myBdDataFilter_ && myFilterClassName_ != name) myBdDataFilter_.reset();
            myFilterClassName_ = name;
            if (!myBdDataFilter_) createFilterBody(VariantValue::text(myFilterClassName_).get());
        }
        // Sent last, so that whoever reacts finds the mode and the filter already switched.
        notify(65);
    });
}

// Restricts one attribute: first the value, then the operator if one is given; without one
// setOperator is not called. The filter is created on demand and stays afterwards. Outside filter
// mode nobody is notified of the new value.
HRESULT BmBaseClass::addToFilter(BSTR* attributeName, VARIANT value, VARIANT oper, VARIANT refresh, VARIANT_BOOL* result)
{
    (void)refresh;
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::addToFilter, [&] {
        createFilterBody(missingArgument());
        const VariantValue name = VariantValue::text(attributeName == nullptr ? std::string() : textOf(*attributeName));
        const VariantValue restriction{valueBehind(value)};
        call(myBdDataFilter_.get(), "setAttribute",
             {CallArgument::byValue(name.get()), CallArgument::byValue(restriction.get())});
        const VARIANT how = valueBehind(oper);
        if (!isMissing(how)) {
            const VariantValue text = VariantValue::text(textOf(how));
            call(myBdDataFilter_.get(), "setOperator", {CallArgument::byValue(name.get()), CallArgument::byValue(text.get())});
        }
        *result = VARIANT_TRUE;
        if (inFilterMode_) {
            // Valid and enabled: forms show the new filter value.
            check(notifyAttributeChange(4, attributeName, restriction.get(), VariantValue::number(0x30000).get()));
        }
    });
}

// Adds one term to the filter's selection. Null pointers stand for defaults: an empty name or
// operator, no OR, and 0 brackets at either end.
HRESULT BmBaseClass::addFilterRelation(BSTR* attributeName, BSTR* relOper, VARIANT value, VARIANT_BOOL* orRelation,
                                       std::int32_t* beginBrackets, std::int32_t* endBrackets)
{
    return trapped(BmBaseMember::addFilterRelation, [&] {
        createFilterBody(missingArgument());
        const std::string name = attributeName == nullptr ? std::string() : textOf(*attributeName);
        const VariantValue relation{valueBehind(value)};
        traceLine(4, "VxDataFilter->setAttribute(" + name + ", " + variantToString(relation.get()) + ")");
        // A filter without a selection gets one from its descriptor. It must be put into the
        // filter before the relation is added, or the term would belong to a selection the filter
        // does not know. mySelection_ is not changed, so a filter created later does not receive
        // this selection.
        ObjectRef<IDispatch> selection = objectOf(propertyOf(myBdDataFilter_.get(), "selection").get());
        if (!selection) {
            selection = objectOf(call(objectOf(call(myBdDataFilter_.get(), "getDescriptor").get()).get(), "getSelection").get());
            putReferenceOf(myBdDataFilter_.get(), "selection", selection.get());
        }
        const VariantValue nameValue = VariantValue::text(name);
        const VariantValue how = VariantValue::text(relOper == nullptr ? std::string() : textOf(*relOper));
        call(selection.get(), "addRelation",
             {CallArgument::byValue(nameValue.get()), CallArgument::byValue(how.get()),
              CallArgument::byValue(relation.get()),
              CallArgument::byValue(VariantValue::boolean(orRelation != nullptr && *orRelation != VARIANT_FALSE).get()),
              CallArgument::byValue(VariantValue::number(beginBrackets == nullptr ? 0 : *beginBrackets).get()),
              CallArgument::byValue(VariantValue::number(endBrackets == nullptr ? 0 : *endBrackets).get())});
    });
}

// Without a filter the count comes from a temporary one for myClassName_, which carries just the
// stored order, selection and chunk size. The result is written only when the call succeeds.
HRESULT BmBaseClass::countFilterResult(std::int32_t* result)
{
    return trapped(BmBaseMember::countFilterResult,
                   [&] { withFilter([&] { *result = longOf(call(myBdDataFilter_.get(), "getCount").get()); }); });
}

// Answers through the filter's own exists, so no container is fetched or attached, and the current
// object stays.
HRESULT BmBaseClass::doesFilterResultExist(VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::doesFilterResultExist, [&] {
        withFilter([&] {
            *result = booleanOf(call(myBdDataFilter_.get(), "exists").get()) ? VARIANT_TRUE : VARIANT_FALSE;
        });
    });
}

HRESULT BmBaseClass::getFilterObject()
{
    return trapped(BmBaseMember::getFilterObject, [&] {
        // A lazy base settles its container before the found object replaces the current one.
        if (isBeingLazy_) resolveContainer();
        withFilter([&] {
            const ObjectRef<IDispatch> found = objectOf(call(myBdDataFilter_.get(), "getObject").get());
            attachDataObjectBody(found.get(), true);
        });
    });
}

// A null pointer sets the size to 0, not to none; only a negative number means none. An existing
// filter gets a new size at once, while a negative one leaves that filter with the size it had.
HRESULT BmBaseClass::setFilterChunkSize(std::int32_t* chunkSize)
{
    return trapped(BmBaseMember::setFilterChunkSize, [&] {
        myFilterChunkSize_ = chunkSize == nullptr ? 0 : *chunkSize;
        if (myFilterChunkSize_ >= 0 && myBdDataFilter_) putFilterChunkSize();
    });
}

HRESULT BmBaseClass::getFilterResult()
{
    return trapped(BmBaseMember::getFilterResult, [&] {
        // A parent that cannot be resolved does not stop this query: both kinds of error are
        // swallowed and the base's own filter still runs. In getFilterTreeResult and
        // getSortAndSelectResult the same failure ends the call.
        try {
            resolveParentFirst();
        } catch (const RuntimeError&) {
        } catch (const FiledError&) {
        }
        guardContainerReference("getFilterResult",
                                "BmBase::getFilterResult: Changing the contents of container without regard to the "
                                "reference");
        ObjectRef<IDispatch> container;
        if (!myBdDataFilter_) {
            // The container is attached inside the call, while the temporary filter still exists.
            withFilter([&] {
                container = objectOf(call(myBdDataFilter_.get(), "getContainer").get());
                attachContainerBody(container.get());
            });
        } else {
            // With a lasting filter the container is also marked purgeOnExit, once it is attached.
            container = objectOf(call(myBdDataFilter_.get(), "getContainer").get());
            attachContainerBody(container.get());
            putProperty(myBdDataContainer_.get(), "purgeOnExit", VariantValue::boolean(true).get());
        }
        // The count is asked of the server only while tracing, so a normal call does without it.
        if (layerState().globalHaveToTrace)
            traceLine(4, "BmBase::getFilterResult " + std::to_string(longOf(propertyOf(container.get(), "Count").get())));
        followParent();
    });
}

// Drops the filter with its restrictions but not the stored order, selection and chunk size. The
// mode does not change, and outside filter mode no notification is sent.
HRESULT BmBaseClass::clearFilter()
{
    return untrapped([&] {
        myBdDataFilter_.reset();
        if (inFilterMode_) notify(1);
    });
}

// ---- The filter tree ----

HRESULT BmBaseClass::checkForFilter(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return untrapped([&] {
        // Searches the children only; the filter of this base itself does not count. A child that
        // is not in filter mode hides its whole subtree.
        for (std::int32_t i = 1, n = childCount(); i <= n; ++i) {
            const ObjectRef<BmBaseClass> each = child(i);
            if (!each->inFilterModeNow()) continue;
            VARIANT_BOOL below = VARIANT_FALSE;
            // The search goes deeper only where the child has no filter of its own, and ends at
            // the first one found.
            if (!each->myBdDataFilter_) check(each->checkForFilter(&below));
            if (each->myBdDataFilter_ || below != VARIANT_FALSE) {
                *result = VARIANT_TRUE;
                return;
            }
        }
    });
}

// Appends this base and its subtree, depth first. On entry and on return count is the next free
// place, and an unchanged count tells the caller that the subtree added nothing.
HRESULT BmBaseClass::buildFilterTree(VARIANT* filterTree, std::int16_t* count)
{
    return untrapped([&] {
        if (filterTree == nullptr || count == nullptr) raiseError(errInvalidCall);
        if (!inFilterModeNow()) return;
        if (!myBdDataFilter_) {
            // A link to the filters below it.
            VARIANT_BOOL below = VARIANT_FALSE;
            check(checkForFilter(&below));
            if (below == VARIANT_FALSE) return;
            // An empty filter keeps the chain of references unbroken when only a deeper base has
            // restrictions. It stays in the base after the call.
            createFilterBody(missingArgument());
        }
        // Each joined base takes two places, its reference first and then its filter.
        putTreeEntry(*filterTree, *count, myReference_.get());
        putTreeEntry(*filterTree, *count + 1, myBdDataFilter_.get());
        *count = static_cast<std::int16_t>(*count + 2);
        std::int16_t last = *count;
        for (std::int32_t i = 1, n = childCount(); i <= n; ++i) {
            const ObjectRef<BmBaseClass> each = child(i);
            if (!each->inFilterModeNow()) continue;
            check(each->buildFilterTree(filterTree, count));
            // After a back entry count already stands at last + 1, so a child that adds nothing
            // leaves the two equal in this test and causes no second back entry. A child that adds
            // its pair always goes beyond it.
            if (*count > last + 1) {
                // A back entry: the next subtree hangs under this base.
                putTreeEntry(*filterTree, *count, myBdDataFilter_.get());
                last = *count;
                *count = static_cast<std::int16_t>(last + 1);
            }
        }
        // No back entry after the last subtree.
        *count = last;
    });
}

HRESULT BmBaseClass::getFilterTreeResult()
{
    return trapped(BmBaseMember::getFilterTreeResult, [&] {
        resolveParentFirst();
        guardContainerReference("getFilterTreeResult", "Changing the contents of container without regard to the reference");
        traceLine(4, "getFilterTreeResult");
        // The root takes part even without restrictions and outside filter mode, and a filter made
        // for it here stays.
        createFilterBody(missingArgument());
        VariantValue tree = variantArray(treePlaces);
        putTreeEntry(tree.get(), 0, myBdDataFilter_.get());
        std::int16_t next = 1;
        std::int16_t last = 1;
        for (std::int32_t i = 1, n = childCount(); i <= n; ++i) {
            const ObjectRef<BmBaseClass> each = child(i);
            check(each->buildFilterTree(&tree.get(), &next));
            // With two leaf children A and B the array becomes root, reference A, A, root,
            // reference B, B, root. After A, next is 3 and the root goes to place 3; after B, next
            // is 6 and the root goes to place 6. last is then 6, so the cut keeps places 0 to 5.
            if (next > last + 1) {
                putTreeEntry(tree.get(), next, myBdDataFilter_.get());
                last = next;
                next = static_cast<std::int16_t>(last + 1);
            }
        }
        // Cut so that no back entry ends the array.
        SAFEARRAYBOUND bound{static_cast<std::uint32_t>(last), 0};
        if (FAILED(SafeArrayRedim(treeArray(tree.get()), &bound))) raiseError(errOutOfMemory);
        const ObjectRef<IDispatch> container = objectOf(
            call(myBdDataFilter_.get(), "getTreeSelect", {CallArgument::byValue(tree.get()), CallArgument::missing()})
                .get());
        attachContainerBody(container.get());
        putProperty(container.get(), "purgeOnExit", VariantValue::boolean(true).get());
        if (layerState().globalHaveToTrace)
            traceLine(4, "BmBase::getFilterTreeResult " +
                             std::to_string(longOf(propertyOf(container.get(), "Count").get())));
        followParent();
    });
}

// ---- The tree select of a sort-and-select set ----

HRESULT BmBaseClass::getSortAndSelectResult(VARIANT* theTree, VARIANT strSelect)
{
    // Takes the bases as an array with the root at 0 and parents before their children: only a
    // base's own filter is created in the loop, so its parent's must exist by then.
    return trapped(BmBaseMember::getSortAndSelectResult, [&] {
        guardContainerReference("getSortAndSelectResult",
                                "Changing the contents of container without regard to the reference");
        resolveParentFirst();
        SAFEARRAY* bases = theTree == nullptr ? nullptr : arrayOf(*theTree);
        if (bases == nullptr) raiseError(errTypeMismatch);
        std::int32_t upper = -1;
        if (FAILED(SafeArrayGetUBound(bases, 1, &upper))) raiseError(errTypeMismatch);
        // An element that is not a base of this module raises 13.
        const auto baseAt = [&](std::int32_t i) { return baseOf(objectOf(arrayElement(bases, i).get()).get()); };
        // The root is compared only while asserting. Element 0 is not read otherwise, since the
        // filter of this base takes the first place in any case.
        if (layerState().asserting) {
            const ObjectRef<IDispatch> first = objectOf(arrayElement(bases, 0).get());
            bmAssert(sameObject(first.get(), self()),
                     "BmBase::getSortAndSelectResult: wrong root object" + traceSuffix());
        }
        createFilterBody(missingArgument());
        // 256 places that do not grow: a larger tree fails with 9.
        VariantValue tree = variantArray(treePlaces);
        SAFEARRAY* places = arrayOf(tree.get());
        std::int32_t n = 0;
        // Used for comparison only, to tell whether the next base continues from the entry just
        // written.
        IDispatch* lastEntry = nullptr;
        const auto put = [&](IDispatch* entry) {
            const VariantValue value = VariantValue::object(entry);
            if (FAILED(SafeArrayPutElement(places, &n, &value.get()))) raiseError(errSubscript);
            ++n;
            lastEntry = entry;
        };
        put(myBdDataFilter_.get());
        for (std::int32_t i = 1; i <= upper; ++i) {
            const ObjectRef<BmBaseClass> each = baseAt(i);
            each->createFilterBody(missingArgument());
            BmBaseClass* parent = each->parentBase();
            if (parent == nullptr) raiseError(errObjectNotSet);
            // A back entry first when the base hangs under an earlier one.
            if (parent->myBdDataFilter_.get() != lastEntry) put(parent->myBdDataFilter_.get());
            put(each->myReference_.get());
            put(each->myBdDataFilter_.get());
        }
        // n has moved past the last entry and so equals their number; the unused places must not
        // reach the server.
        SAFEARRAYBOUND bound{static_cast<std::uint32_t>(n), 0};
        if (FAILED(SafeArrayRedim(places, &bound))) raiseError(errOutOfMemory);
        const VariantValue selected = call(myBdDataFilter_.get(), "getTreeSelect",
                                           {CallArgument::byValue(tree.get()), CallArgument::byValue(strSelect)});
        const ObjectRef<IDispatch> container = objectOf(selected.get());
        attachContainerBody(container.get());
        if (layerState().globalHaveToTrace)
            traceLine(4, "BmBase::getSortAndSelectResult " +
                             std::to_string(longOf(propertyOf(container.get(), "Count").get())));
        putProperty(container.get(), "purgeOnExit", VariantValue::boolean(true).get());
        followParent();
    });
}

}  // namespace qyx::bizlayer
