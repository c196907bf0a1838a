// What the run-time browser reads of a base: its row of the tree table and
// the tables of its internal state, attribute values, before images,
// previous values and filter. Neither member raises: each step that fails
// leaves its cell Empty.
#include "automation/safearray.h"
#include "automation/type_name.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/trace_module.h"

namespace qyx::bizlayer {

namespace {

// Runs the step and swallows whatever it throws, so one failing read costs only its own result.
// Side effects made before the throw remain, which is why callers set a usable default first and
// let the step overwrite it.
template <class Step>
void ignoringFailure(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// The array a VARIANT (or a reference to one) holds; null for none.
SAFEARRAY* arrayIn(VARIANT* info)
{
    // Only the VT_ARRAY bit is tested, so an array of any element type passes. Rank and bounds are
    // not looked at here; an unfitting index shows up later, when putCell fails.
    if (info == nullptr) return nullptr;
    const VARIANT behind = valueBehind(*info);
    return (behind.vt & VT_ARRAY) != 0 ? behind.parray : nullptr;
}

// The indexes go in the order of the bounds in newTable, row first. SafeArrayPutElement stores a
// copy, so the caller keeps its value, and an index outside the bounds comes back as a failure
// that is raised here.
void putCell(SAFEARRAY* table, std::int32_t row, std::int32_t column, const VariantValue& value)
{
    const std::int32_t at[2] = {row, column};
    raiseOnFailure(SafeArrayPutElement(table, at, &value.get()));
}

// A table of Variants with the rows as first index, both from 0.
VariantValue newTable(std::int32_t rows, std::int32_t columns)
{
    // Each bound is an element count followed by a lower bound. SafeArrayCreate zeroes the
    // elements, and a zeroed VARIANT is Empty, so cells nobody writes read as Empty.
    const SAFEARRAYBOUND bounds[2] = {{static_cast<std::uint32_t>(rows), 0}, {static_cast<std::uint32_t>(columns), 0}};
    SAFEARRAY* table = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (table == nullptr) raiseError(errOutOfMemory);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = table;
    return VariantValue::take(v);
}

// Fixed English words, independent of the locale.
std::string truthText(bool truth) { return truth ? "True" : "False"; }

// A missing object shows as the text "Nothing", whereas a failing read of Id raises and leaves the
// cell Empty, so the two cases can be told apart in the table.
VariantValue idOrNothing(IDispatch* object)
{
    if (object == nullptr) return VariantValue::text("Nothing");
    return VariantValue::text(textOf(propertyOf(object, "Id").get()));
}

// Serves the types whose counter is spelled get_count; Collection spells it get_Count and has its
// own helper below.
template <class Counted>
VariantValue countOrNothing(Counted* counted)
{
    if (counted == nullptr) return VariantValue::text("Nothing");
    std::int32_t count = 0;
    check(counted->get_count(&count));
    return VariantValue::number(count);
}

// Has no null case of its own: both callers test the pointer before they come here.
VariantValue collectionCount(Collection* collection)
{
    std::int32_t count = 0;
    check(collection->get_Count(&count));
    return VariantValue::number(count);
}

}  // namespace

// ---- The tree table ----

void BmBaseClass::checkShownReference()
{
    // A lazy base is checked only while a transitive change or a default position is pending; a
    // base that is not lazy is checked whenever it has a reference.
    if (!myReference_ || (isBeingLazy_ && !transitiveChange_ && !defaultPositionPending_)) return;
    BmBaseClass* parent = parentBase();
    if (parent == nullptr) return;
    const VariantValue reference = VariantValue::object(myReference_.get());
    // Cardinality 2 takes the container path; every other value is checked as a reference to a
    // single object.
    if (myReferenceCardinality_ == 2) {
        // Starts as the container now held and is passed by reference, so after the call it holds
        // what the parent's data object answered.
        VariantValue c = VariantValue::object(myBdDataContainer_.get());
        bool changed = false;
        try {
            const VariantValue selection = VariantValue::object(mySelection_.get());
            changed = booleanOf(call(parent->myBdDataObject_.get(), "getRefContainerWithCheck",
                                     {CallArgument::byValue(reference.get()), CallArgument::byValue(selection.get()),
                                      CallArgument::byReference(c.get())})
                                    .get());
        } catch (...) {
            // A failed call counts as "not changed", and the comparison below still runs on
            // whatever c holds. The object path has no such catch: there a failure leaves the
            // whole method and is swallowed in getDebugInfo.
            changed = false;
        }
        // Must be read after the call, because the call may have replaced the content of c.
        const ObjectRef<IDispatch> given = objectOf(c.get());
        bool shown = true;
        if (changed) {
            // The reference gives another container than the one held.
            shown = !myBdDataContainer_;
        } else if (!myBdDataContainer_ != !given) {
            // The negations turn both references into truth values: this branch is taken when
            // exactly one of them is null. With both null neither branch applies and shown stays
            // true.
            shown = false;
        } else if (myBdDataContainer_) {
            // Containers are compared by the text of their Id, not by pointer, so two different
            // container objects with the same Id pass.
            shown = textOf(propertyOf(myBdDataContainer_.get(), "Id").get()) ==
                    textOf(propertyOf(given.get(), "Id").get());
        }
        bmAssert(shown, "BmBase::getDebugInfo: Error in container reference" + traceSuffix());
        return;
    }
    if (!parent->myBdDataObject_) return;
    // With no object held, the question is asked from null. Only when an object comes back is
    // there anything to assert, namely that it was not reported as a change.
    if (!myBdDataObject_) {
        VariantValue o = VariantValue::object(nullptr);
        const bool changed = booleanOf(call(parent->myBdDataObject_.get(), "getRefObjectWithCheck",
                                            {CallArgument::byValue(reference.get()), CallArgument::byReference(o.get())})
                                           .get());
        if (objectOf(o.get())) bmAssert(!changed, "BmBase::getDebugInfo: Error in simple reference" + traceSuffix());
        return;
    }
    // A base with hasNewObject_ equal to 1 is left out of the comparison with the parent's
    // reference.
    if (hasNewObject_ == 1) return;
    VariantValue o = VariantValue::object(myBdDataObject_.get());
    const bool changed = booleanOf(call(parent->myBdDataObject_.get(), "getRefObjectWithCheck",
                                        {CallArgument::byValue(reference.get()), CallArgument::byReference(o.get())})
                                       .get());
    bmAssert(!changed, "BmBase::getDebugInfo: Error in simple reference" + traceSuffix());
}

// Writes this base's row and then those of its children, depth first. index is both input and
// output: on entry the row of this base, on return the last row used by its subtree. With two leaf
// children below a base at row 0, the second child gets row 1, the first row 2, and *index ends at
// 2. Column 2 is not written and keeps what the caller put there.
HRESULT BmBaseClass::getDebugInfo(VARIANT* info, BSTR* parent, std::int16_t* index)
{
    return untrapped([&] {
        // The consistency check comes first but is guarded on its own, so a failure in it does not
        // keep the row from being filled.
        if (layerState().asserting) ignoringFailure([&] { checkShownReference(); });
        // Stays null when info holds no array. Cells are then skipped, but the walk over the
        // children still runs and advances *index.
        SAFEARRAY* table = nullptr;
        ignoringFailure([&] { table = arrayIn(info); });
        // A copy, because *index moves on during the walk while this base's row must stay fixed.
        const std::int32_t row = index == nullptr ? 0 : *index;
        // The value arrives as a callable and is evaluated inside the guard, so a failing property
        // read loses this one cell and the next ones are still written.
        auto cell = [&](std::int32_t column, auto&& value) {
            ignoringFailure([&] {
                if (table != nullptr) putCell(table, row, column, value());
            });
        };
        cell(0, [&] { return VariantValue::text(parent == nullptr ? std::string() : textOf(*parent)); });
        cell(1, [&] { return VariantValue::text(objectId_); });
        cell(3, [&] {
            return VariantValue::text(myReference_ ? textOf(propertyOf(myReference_.get(), "Id").get())
                                                   : std::string());
        });
        cell(4, [&] { return VariantValue::number(myReferenceCardinality_); });
        cell(5, [&] { return VariantValue::text(myClassName_); });
        cell(6, [&] { return VariantValue::text(myName_); });
        cell(7, [&] { return VariantValue::text(automation::typeNameOf(myBmObject_.get())); });
        // Without a counter there is no place to keep the next row, so only this base is shown, in
        // row 0.
        if (index == nullptr) return;
        // The children receive this id as their parent argument and write it to column 0; that is
        // what links their rows to this one.
        TextArgument own(objectId_);
        // Children are numbered from 1 and visited from last to first.
        for (std::int32_t i = childCount(); i >= 1; --i) {
            ObjectRef<BmBaseClass> below;
            ignoringFailure([&] { below = child(i); });
            *index = static_cast<std::int16_t>(*index + 1);
            // The row was already counted before this call, even if the child could not be
            // fetched; such a child leaves an unfilled row. After the call *index stands on the
            // last row of the child's subtree, so the next increment reaches a free one.
            if (below) ignoringFailure([&] { below->getDebugInfo(info, own.address(), index); });
        }
    });
}

// ---- The value tables ----

std::int32_t BmBaseClass::modeAsShown() const
{
    // The order of the tests decides: a mode set explicitly wins over filter mode, and both win
    // over anything derived from the data object. The calls further down can raise, so callers
    // need a guard.
    if (myMode_ != 0) return myMode_;
    if (inFilterMode_) return filterMode;
    if (!myBdDataObject_) return myMasterId_ ? transactionMode : emptyMode;
    if (!myMasterId_) return normalMode;
    IDispatch* object = myBdDataObject_.get();
    // First match wins. If getMaster gives 7 while the master base has myObjectNr_ 5, the result
    // is wrongMode even for an object that is also new or deleted.
    std::int32_t mode = editMode;
    if (hasNewObject_ == 1)
        mode = newMode;
    else if (longOf(call(object, "getMaster").get()) != baseOf(myMasterId_.get())->myObjectNr_)
        mode = wrongMode;
    else if (booleanOf(call(object, "isNew").get()))
        mode = insertedMode;
    else if (booleanOf(call(object, "isDeleted").get()))
        mode = deletedMode;
    // Errors are added as a bit on top of the derived mode, and only on this path; the early
    // returns above ignore myErrorCount_.
    if (myErrorCount_ != 0) mode |= errorMode;
    return mode;
}

// infoType picks the table: 0 internal state, 1 attribute values with status, 2 before images, 3
// previous values, 4 filter. Any other value, or null, yields just the two common rows.
HRESULT BmBaseClass::getDebugValues(std::int16_t* infoType, VARIANT* result)
{
    // Gives the caller a valid Empty if nothing else succeeds. VariantInit does not free earlier
    // content, so result is treated as pure output.
    VariantInit(result);
    return untrapped([&] {
        const std::int16_t type = infoType == nullptr ? std::int16_t{-1} : *infoType;
        VariantValue table;
        ObjectRef<IDispatch> attributes;
        std::int32_t n = 0;
        ignoringFailure([&] {
            // The small table is made first as a fallback: if the descriptor or a larger table
            // cannot be had, rows 0 and 1 still have a place.
            table = newTable(2, 2);
            if (type == 0) {
                table = newTable(24, 2);
            } else if (type >= 1 && type <= 3 && myBdDataObject_) {
                attributes = descriptor();
            } else if (type == 4 && myBdDataFilter_) {
                // A filter is described by the class its own Id names, looked up through the
                // session, not by this base's descriptor().
                const VariantValue filterClass = propertyOf(myBdDataFilter_.get(), "Id");
                attributes =
                    objectOf(call(bmSession(), "getDescriptor", {CallArgument::byValue(filterClass.get())}).get());
            }
            if (attributes) {
                n = longOf(call(attributes.get(), "getNrOfAttributes").get());
                // Two rows are for the common part, and type 1 has a third column for the status.
                // Five attributes with type 1 give 7 rows by 3 columns, with the attributes in
                // rows 2 to 6.
                table = newTable(n + 2, type == 1 ? 3 : 2);
            }
        });
        // Borrowed from table, so it must be taken after the last assignment to table and used
        // only until the release at the end. It is null if no table could be made, and every write
        // is then skipped.
        SAFEARRAY* cells = table.get().vt == (VT_ARRAY | VT_VARIANT) ? table.get().parray : nullptr;
        auto cell = [&](std::int32_t row, std::int32_t column, auto&& value) {
            ignoringFailure([&] {
                if (cells != nullptr) putCell(cells, row, column, value());
            });
        };
        // Name and value are guarded separately, so a value that fails still leaves its name
        // visible beside an Empty cell.
        auto named = [&](std::int32_t row, const char* name, auto&& value) {
            cell(row, 0, [&] { return VariantValue::text(name); });
            cell(row, 1, value);
        };

        if (type == 0) {
            named(2, "myBdDataObject", [&] { return idOrNothing(myBdDataObject_.get()); });
            named(3, "myBdDataContainer", [&] {
                if (!myBdDataContainer_) return VariantValue::text("Nothing");
                // Count and Id share one cell: 3 elements with Id "Order" show as "3 Order".
                const std::string count = textOf(propertyOf(myBdDataContainer_.get(), "Count").get());
                return VariantValue::text(count + " " + textOf(propertyOf(myBdDataContainer_.get(), "Id").get()));
            });
            named(4, "myBdDataFilter", [&] { return idOrNothing(myBdDataFilter_.get()); });
            named(5, "ErrorCount", [&] { return VariantValue::number(myErrorCount_); });
            named(6, "hasInheritance", [&] { return VariantValue::boolean(hasInheritance_); });
            named(7, "hasNewObject", [&] { return VariantValue::shortNumber(hasNewObject_); });
            named(8, "myNotifications", [&] { return VariantValue::shortNumber(myNotifications_); });
            named(9, "myAttributeNotifications", [&] { return countOrNothing(myAttributeNotifications_.get()); });
            named(10, "myFormBases", [&] { return countOrNothing(myFormBases_.get()); });
            named(11, "myForms", [&] { return countOrNothing(myForms_.get()); });
            named(12, "myMasterId", [&] {
                if (!myMasterId_) return VariantValue::text("Nothing");
                // Reads objectId of the master, not Id, which is why idOrNothing does not serve
                // here.
                return VariantValue::text(textOf(propertyOf(myMasterId_.get(), "objectId").get()));
            });
            named(13, "myObjectNr", [&] { return VariantValue::number(myObjectNr_); });
            named(14, "myPosition", [&] { return VariantValue::number(myPosition_); });
            // Order-bys and selections have no Id: their size stands for them.
            named(15, "myOrderBy", [&] {
                if (!myOrderBy_) return VariantValue::text("Nothing");
                return VariantValue::text("VxOrderBy (" + textOf(call(myOrderBy_.get(), "getAttributeCount").get()) +
                                          ")");
            });
            named(16, "mySelection", [&] {
                if (!mySelection_) return VariantValue::text("Nothing");
                return VariantValue::text(
                    "VxSelection (" + textOf(call(mySelection_.get(), "getRestrictionCount").get()) + ")");
            });
            named(17, "myTransactionCount", [&] { return VariantValue::shortNumber(myTransactionCount_); });
            named(18, "myTransactionList", [&] {
                if (!myTransactionList_) return VariantValue::text("Nothing");
                return collectionCount(myTransactionList_.get());
            });
            // Unlike the transaction list, a missing set leaves its cell Empty instead of showing
            // "Nothing".
            named(19, "myTransactionSet",
                  [&] { return myTransactionSet_ ? collectionCount(myTransactionSet_.get()) : VariantValue(); });
            named(20, "refCount", [&] { return VariantValue::number(sessionRefCount(myBmObject_.get())); });
            named(21, "Base refCount", [&] { return VariantValue::number(sessionRefCount(self())); });
            named(22, "skipReference", [&] { return VariantValue::boolean(skipReference_); });
        } else if (attributes) {
            // Attribute ids count from 0 and follow the two common rows: id 0 stands in row 2, id
            // n - 1 in row n + 1.
            for (std::int32_t i = 2; i < n + 2; ++i) {
                std::string name;
                ignoringFailure([&] {
                    const VariantValue id = VariantValue::number(i - 2);
                    name = textOf(call(attributes.get(), "getNameFromAttributeId", {CallArgument::byValue(id.get())})
                                      .get());
                });
                // Built once for the name cell and for the calls below. If the name lookup failed
                // it is an empty text, and the reads are still attempted with it.
                const VariantValue nameValue = VariantValue::text(name);
                cell(i, 0, [&] { return nameValue; });
                // Not null here: attributes is filled only after the matching data object or
                // filter was found to exist.
                IDispatch* source = type == 4 ? myBdDataFilter_.get() : myBdDataObject_.get();
                // Types 1 and 4 share getAttribute and differ only in the source they ask.
                const char* reader = type == 2   ? "getAttributeBeforeImage"
                                     : type == 3 ? "getAttributePrevious"
                                                 : "getAttribute";
                cell(i, 1, [&] { return call(source, reader, {CallArgument::byValue(nameValue.get())}); });
                if (type == 1) {
                    cell(i, 2, [&] {
                        const VariantValue property = VariantValue::text("status");
                        const VariantValue none = VariantValue::text("");
                        return call(source, "evalProperty",
                                    {CallArgument::byValue(nameValue.get()), CallArgument::byValue(property.get()),
                                     CallArgument::byValue(none.get())});
                    });
                }
            }
        }
        // The common rows are written for every type, also into the fallback table. modeAsShown
        // may call the data object, and a failure there costs just this cell.
        named(0, "Mode", [&] { return VariantValue::number(modeAsShown()); });
        // Three flags in one cell; a lazy base with nothing pending shows "True|False|False".
        named(1, "Lazy|Transitive|Default", [&] {
            return VariantValue::text(truthText(isBeingLazy_) + "|" + truthText(transitiveChange_) + "|" +
                                      truthText(defaultPositionPending_));
        });
        *result = table.release();
    });
}

}  // namespace qyx::bizlayer
