// Positioning in the container of a business-object base: the current data
// object is the one at myPosition, moved by index, forwards, backwards and
// by an attribute's value, and chosen again after a container is attached.
// Every change of the current object goes through attachDataObject and
// dropObject, so that forms, children and parent follow.
#include "automation/change_type.h"
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// nextObject takes this message number as the end of the container; setPositionBody also raises it
// for a negative index.
constexpr std::int32_t improperIndex = 10051;

bool given(const VARIANT* value) { return value != nullptr && !isMissing(valueBehind(*value)); }

// Writes a Long into an in/out Variant, into what a reference leads to.
void writeLong(VARIANT* target, std::int32_t value)
{
    if (target->vt == (VT_BYREF | VT_I4)) {
        *target->plVal = value;
        return;
    }
    // A reference to another Variant is followed one level, so the value lands in the caller's
    // variable and not in the wrapper around it.
    VARIANT* into = target->vt == (VT_BYREF | VT_VARIANT) ? target->pvarVal : target;
    // VariantClear releases a string or object the target still holds; overwriting the fields
    // without it would leak that.
    VariantClear(into);
    into->vt = VT_I4;
    into->lVal = value;
}

// A Long passed by reference, as the container writes its real index.
VARIANT longReference(std::int32_t& target)
{
    // The Variant only borrows the address of target, so target must outlive the call it is passed
    // to.
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BYREF | VT_I4;
    reference.plVal = &target;
    return reference;
}

// The value converted to the column's type, for the types whose
// comparison converts; other types compare as they stand.
VariantValue comparedAs(const VARIANT& value, VARTYPE columnType)
{
    // Text "12" sought in a VT_I4 column becomes the Long 12, while "abc" cannot be converted and
    // raises a type mismatch, which setPositionByAttribute turns into False.
    switch (columnType) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_UI1: {
        VariantValue converted;
        if (FAILED(VariantChangeType(converted.out(), &value, 0, columnType))) raiseError(errTypeMismatch);
        return converted;
    }
    default: return VariantValue(value);
    }
}

// Values of the same listed type compare directly: floating-point numbers must be exactly equal,
// and two Booleans match when both are zero or both non-zero. Differing types, and types without a
// case, fall through to a comparison of their texts.
bool sameValue(const VARIANT& a, const VARIANT& b)
{
    if (a.vt == b.vt) {
        switch (a.vt) {
        case VT_EMPTY: return true;
        case VT_I2: return a.iVal == b.iVal;
        case VT_I4: return a.lVal == b.lVal;
        case VT_R4: return a.fltVal == b.fltVal;
        case VT_R8: return a.dblVal == b.dblVal;
        case VT_CY: return a.cyVal.int64 == b.cyVal.int64;
        case VT_DATE: return a.date == b.date;
        case VT_BOOL: return (a.boolVal != VARIANT_FALSE) == (b.boolVal != VARIANT_FALSE);
        case VT_UI1: return a.bVal == b.bVal;
        case VT_BSTR: return textOf(a) == textOf(b);
        default: break;
        }
    }
    // Objects (decimal numbers) by their default value.
    return textOf(a) == textOf(b);
}

}  // namespace

// ---- By index ----

bool BmBaseClass::setPositionBody(std::int32_t index, VARIANT* realIndex, const VARIANT& base)
{
    const bool wantsIndex = given(realIndex);
    // Written first, so that a caller who passed realIndex finds -1 there if a later step raises.
    if (wantsIndex) writeLong(realIndex, -1);
    // With cardinality 2 the container has to be resolved before it can be indexed. Otherwise only
    // the flag is cleared, and if no container is attached the answer is False.
    if (isBeingLazy_) {
        if (myReferenceCardinality_ == 2)
            resolveContainer();
        else
            isBeingLazy_ = false;
    }
    if (index < 0) throw FiledError{improperIndex};
    std::string oldId;
    if (myBdDataObject_) {
        oldId = textOf(propertyOf(myBdDataObject_.get(), "Id").get());
    } else if (layerState().asserting) {
        // Without a current object the position must be -1; this rule is checked only while
        // asserting is switched on.
        bmAssert(myPosition_ == -1, "BmBase::setPosition: myPosition <> -1" + traceSuffix());
    }
    bool answer = false;
    if (myBdDataContainer_) {
        std::int32_t real = -1;
        const ObjectRef<IDispatch> found = objectOf(
            call(myBdDataContainer_.get(), "getAt",
                 {CallArgument::byValue(VariantValue::number(index).get()), CallArgument::byValue(longReference(real)),
                  CallArgument::byValue(base)})
                .get());
        if (found) {
            if (!myBdDataObject_) {
                attachDataObjectBody(found.get(), true);
            } else if (textOf(propertyOf(found.get(), "Id").get()) != oldId) {
                // The old object is dropped before the new one is attached. When the Ids are equal
                // neither happens: the attached object stays and only the position is updated.
                dropObjectBody(false);
                attachDataObjectBody(found.get(), true);
            }
            // The index the container wrote back is kept, not the one asked for, so myPosition_
            // follows the container if the two differ.
            myPosition_ = real;
            answer = true;
        }
    }
    // After a miss this is the position as it was: at position 4, an index without an object gives
    // realIndex 4 and the answer False, and the current object stays.
    if (wantsIndex) writeLong(realIndex, myPosition_);
    return answer;
}

// A null index counts as 0, the first object.
HRESULT BmBaseClass::setPosition(std::int32_t* index, VARIANT* realIndex, VARIANT base, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::setPosition, [&] {
        *result = setPositionBody(index == nullptr ? 0 : *index, realIndex, base) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT BmBaseClass::firstObject(VARIANT_BOOL* result)
{
    std::int32_t first = 0;
    VariantValue realIndex = VariantValue::missing();
    return setPosition(&first, &realIndex.get(), missingArgument(), result);
}

// Asks the container where the current object is. A container must be attached; the callers check
// that first and keep the answer in myPosition_, which saves the next lookup.
std::int32_t BmBaseClass::indexOfCurrent(const VARIANT& forceResolve)
{
    const VariantValue object = VariantValue::object(myBdDataObject_.get());
    return longOf(call(myBdDataContainer_.get(), "getIndexOf",
                       {CallArgument::byValue(object.get()), CallArgument::byValue(forceResolve), CallArgument::missing()})
                      .get());
}

// Works in two guarded steps: bring myPosition_ up to date, then ask setPosition for the index
// after it. With neither a position nor a current object, myPosition_ is -1 and the move goes to
// index 0.
HRESULT BmBaseClass::nextObject(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::nextObject, [&] {
        traceLine(4, "BmBase::nextObject");
        // The end of the container answers False; the next step still runs.
        const auto step = [&](auto&& body) {
            // The end of the container can arrive as either exception type, so both are tested;
            // other numbers are thrown on to the trap around the method.
            try {
                body();
            } catch (const FiledError& e) {
                if (messageNumber(e.number) != improperIndex) throw;
                *result = VARIANT_FALSE;
            } catch (const RuntimeError& e) {
                if (messageNumber(e.number()) != improperIndex) throw;
                *result = VARIANT_FALSE;
            }
        };
        if (isBeingLazy_) resolveObject();
        if (!myBdDataContainer_) return;
        step([&] {
            // Example: the current object at 3 is deleted and its successor moves from 4 to 3. The
            // position becomes 2, so the second step asks for 3 and does not skip that successor.
            if (myPosition_ < 0 && myBdDataObject_) {
                myPosition_ = indexOfCurrent(missingArgument());
            } else if (myPosition_ >= 0 && currentDeleted_) {
                // The deleted object left the container: the next one took its place.
                myPosition_ -= 1;
            }
        });
        // Runs even if the lookup above ended with the improper index: myPosition_ is then still
        // negative, and from -1 the first object is asked for.
        step([&] {
            std::int32_t next = myPosition_ + 1;
            VariantValue realIndex = VariantValue::missing();
            check(setPosition(&next, &realIndex.get(), missingArgument(), result));
        });
    });
}

// Steps back from the known or looked-up position. A deleted current object needs no correction
// here, unlike in nextObject, since the objects before it keep their places.
HRESULT BmBaseClass::previousObject(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return trapped(BmBaseMember::previousObject, [&] {
        traceLine(4, "BmBase::previousObject");
        if (isBeingLazy_) resolveObject();
        if (!myBdDataContainer_) return;
        if (myPosition_ < 0 && myBdDataObject_) myPosition_ = indexOfCurrent(missingArgument());
        // Without a position the last object is taken.
        const std::int32_t current =
            myPosition_ >= 0 ? myPosition_
                             : longOf(call(myBdDataContainer_.get(), "getSize", {CallArgument::missing()}).get());
        // At position 0 nothing lies before, so the answer is False and the current object stays.
        // Without a position and with size 5, current is 5 and index 4 is taken; with size 0 the
        // method ends here.
        if (current - 1 < 0) return;
        std::int32_t previous = current - 1;
        VariantValue realIndex = VariantValue::missing();
        check(setPosition(&previous, &realIndex.get(), missingArgument(), result));
    });
}

// Looks the index up only while myPosition_ is negative, so forceResolve has no effect once the
// position is known. A missing container or object is an error here, not an answer of -1.
HRESULT BmBaseClass::getIndex(VARIANT forceResolve, std::int32_t* result)
{
    return trapped(BmBaseMember::getIndex, [&] {
        if (isBeingLazy_) resolveObject();
        requireContainer("getIndex");
        if (!myBdDataObject_) {
            if (layerState().asserting)
                bmAssert(false, "BmBase::getIndex: Only allowed with VxDataObject" + traceSuffix());
            raiseFromMember("getIndex", 11004);
        }
        if (myPosition_ < 0) {
            const VARIANT force = valueBehind(forceResolve);
            myPosition_ = indexOfCurrent(isMissing(force) ? missingArgument()
                                                          : VariantValue::boolean(booleanOf(force)).get());
        }
        *result = myPosition_;
    });
}

// ---- After a container was attached ----

HRESULT BmBaseClass::setDefaultPosition(VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    return untrapped([&] {
        if (isBeingLazy_) resolveContainer();
        isBeingLazy_ = false;
        transitiveChange_ = false;
        defaultPositionPending_ = false;
        // An index kept from before would not fit a newly attached container.
        myPosition_ = -1;
        if (myReferenceCardinality_ == 1) return;
        if (hasNewObject_ != 1) {
            if (!myBdDataContainer_) return;
            std::int32_t first = 0;
            VariantValue realIndex = VariantValue::missing();
            VARIANT_BOOL positioned = VARIANT_FALSE;
            check(setPosition(&first, &realIndex.get(), missingArgument(), &positioned));
            if (positioned != VARIANT_FALSE) {
                *result = VARIANT_TRUE;
            } else if (myBdDataObject_) {
                // The container gave no first object, so one left from before is dropped instead
                // of staying current beside a container that did not yield it.
                VARIANT_BOOL dropped = VARIANT_FALSE;
                check(dropObject(VariantValue::boolean(true).get(), &dropped));
            }
            return;
        }
        // The new object stays current and takes the parent's reference values.
        if (myReferenceCardinality_ == 2) updateReferencedAttributesBody();
    });
}

// ---- By an attribute's value ----

HRESULT BmBaseClass::setPositionByAttribute(BSTR* attributeName, VARIANT value, VARIANT_BOOL* result)
{
    *result = VARIANT_FALSE;
    qyx::automation::FaultGuard guard;
    // From here on an error ends as S_OK with the answer False, so a caller cannot tell a failure
    // from a value that was not found.
    try {
        if (isBeingLazy_) resolveContainer();
        const std::string name = attributeName == nullptr ? std::string() : textOf(*attributeName);
        const VariantValue nameValue = VariantValue::text(name);
        const VariantValue wanted{valueBehind(value)};
        const std::int32_t size = myBdDataContainer_ ? knownSize() : 0;
        if (size > 0) {
            std::int32_t realIndex = 0;
            // One call fetches the attribute's values for the whole container, so the current
            // object does not change while the search runs.
            const VariantValue column =
                call(myBdDataContainer_.get(), "getAttributeArray",
                     {CallArgument::byValue(nameValue.get()), CallArgument::byValue(VariantValue::number(0).get()),
                      CallArgument::byValue(VariantValue::number(size).get()),
                      CallArgument::byValue(longReference(realIndex))});
            if ((column.type() & VT_ARRAY) == 0) return S_OK;
            SAFEARRAY* values = column.get().parray;
            // These start values make the loop run zero times if the bounds cannot be read.
            std::int32_t lower = 0;
            std::int32_t upper = -1;
            SafeArrayGetLBound(values, 1, &lower);
            SafeArrayGetUBound(values, 1, &upper);
            for (std::int32_t i = lower; i <= upper; ++i) {
                VariantValue element;
                if (FAILED(SafeArrayGetElement(values, &i, element.out()))) raiseError(errSubscript);
                bool matches = false;
                // Null matches only Null, and this is settled before any conversion is tried.
                if (isNull(wanted.get()) || isNull(element.get())) {
                    matches = isNull(wanted.get()) && isNull(element.get());
                } else {
                    // The wanted value takes the type of this very element, as types may differ
                    // within the array. A failed conversion ends the whole search with False.
                    const VariantValue compared = wanted.type() == element.type()
                                                      ? wanted
                                                      : comparedAs(wanted.get(), element.type());
                    matches = sameValue(compared.get(), element.get());
                }
                if (!matches) continue;
                // The first match wins, and its array index serves as the position to move to.
                std::int32_t at = i;
                VariantValue noIndex = VariantValue::missing();
                raiseOnFailure(setPosition(&at, &noIndex.get(), missingArgument(), result));
                return S_OK;
            }
            return S_OK;
        }
        // An empty container: the first matching stored object, read with
        // the container's selection and order; the container stays.
        IDispatch* container = myBdDataContainer_.get();
        if (container == nullptr) raiseError(errObjectNotSet);
        // The restriction goes into a clone, because adding it to the container's own selection
        // would change what that container stands for.
        const ObjectRef<IDispatch> selection =
            objectOf(call(objectOf(call(container, "getSelection").get()).get(), "cloneSelection").get());
        const VariantValue equals = VariantValue::text("=");
        const VariantValue text = VariantValue::text(variantToString(wanted.get()));
        call(selection.get(), "addRestriction",
             {CallArgument::byValue(nameValue.get()), CallArgument::byValue(equals.get()), CallArgument::byValue(text.get())});
        const VariantValue order = call(container, "getOrderBy");
        const VariantValue className = VariantValue::text(myClassName_);
        const ObjectRef<IDispatch> matching =
            objectOf(call(bmSession(), "getContainer", {CallArgument::byValue(className.get())}).get());
        putProperty(matching.get(), "purgeOnExit", VariantValue::boolean(true).get());
        const VariantValue selectionValue = VariantValue::object(selection.get());
        call(matching.get(), "fill", {CallArgument::byValue(selectionValue.get()), CallArgument::byValue(order.get())});
        const ObjectRef<IDispatch> first = objectOf(call(matching.get(), "firstObject").get());
        if (!first) return S_OK;
        // The object comes from the temporary container, so there is no index in
        // myBdDataContainer_ to record for it here.
        attachDataObjectBody(first.get(), true);
        *result = VARIANT_TRUE;
    } catch (const FiledError& e) {
        *result = VARIANT_FALSE;
        if (layerState().globalHaveToTrace)
            layerTrace(1, 32, "BmBase::setPositionByAttribute: Error " + std::to_string(e.number) + traceSuffix());
    } catch (const RuntimeError& e) {
        *result = VARIANT_FALSE;
        if (layerState().globalHaveToTrace)
            layerTrace(1, 32, "BmBase::setPositionByAttribute: Error " + std::to_string(e.number()) + traceSuffix());
    } catch (...) {
        *result = VARIANT_FALSE;
    }
    return S_OK;
}

}  // namespace qyx::bizlayer
