// Attribute access of a business-object base: reading and writing the
// attributes of its current data object, of its filter and of the objects
// of its container, singly and in arrays and grids. setBmAttribute is the
// form's entry: it feeds the filter in filter mode, finds an object when no
// transaction is open, and edits through the business object under a
// master.
#include "automation/safearray.h"
#include "bizlayer/application.h"
#include "bizlayer/bm_base_frame.h"
#include "bizlayer/layer.h"
#include "bizlayer/object_dictionary.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"

namespace qyx::bizlayer {

namespace {

// A null name pointer becomes the empty text instead of being dereferenced, so the late-bound
// callee decides what an empty name means.
VariantValue nameOf(BSTR* attributeName)
{
    return VariantValue::text(attributeName == nullptr ? std::string() : textOf(*attributeName));
}

// Keeps an omitted optional argument recognisable as omitted when it is forwarded; passed by value
// like the others, it would reach the callee as a given argument.
CallArgument optional(const VARIANT& value)
{
    return isMissing(value) ? CallArgument::missing() : CallArgument::byValue(value);
}

// The variable an in/out Variant argument stands for.
VARIANT& variableOf(VARIANT* argument)
{
    // Follows one level of reference only, and only to a Variant. A write through the result then
    // lands in the caller's own variable, not in the argument that points to it. The pointer
    // itself is dereferenced untested, so callers rule out null first.
    if ((argument->vt & VT_BYREF) != 0 && (argument->vt & VT_TYPEMASK) == VT_VARIANT && argument->pvarVal != nullptr)
        return *argument->pvarVal;
    return *argument;
}

// The bounds of a one-dimensional array; 13 for anything else.
std::pair<std::int32_t, std::int32_t> boundsOf(const VARIANT& value)
{
    // Only dimension 1 is asked for. An array without elements has an upper bound one below its
    // lower, for example 0 and -1, so loops from lower to upper run zero times.
    SAFEARRAY* array = arrayOf(value);
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    if (array == nullptr || FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
        raiseError(errTypeMismatch);
    return {lower, upper};
}

// Element i of a one-dimensional array of any element type, as a Variant.
VariantValue elementOf(const VARIANT& value, std::int32_t index)
{
    // The element type comes from the Variant's type word and decides which buffer
    // SafeArrayGetElement may write to: it copies exactly one element of the array's own type, so
    // each type needs a branch with a matching variable.
    SAFEARRAY* array = arrayOf(value);
    const VARTYPE element = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
    VariantValue read;
    if (element == VT_VARIANT) {
        if (FAILED(SafeArrayGetElement(array, &index, read.out()))) raiseError(errSubscript);
        return VariantValue(read.get());
    }
    if (element == VT_BSTR) {
        BSTR text = nullptr;
        if (FAILED(SafeArrayGetElement(array, &index, &text))) raiseError(errSubscript);
        // SafeArrayGetElement hands out a fresh copy of the text that the receiver must free.
        // Storing it in `read` passes that ownership on, so there is no SysFreeString here, unlike
        // a reader that only looks at the text.
        read.get().vt = VT_BSTR;
        read.get().bstrVal = text;
        return read;
    }
    if (element == VT_I4) {
        std::int32_t number = 0;
        if (FAILED(SafeArrayGetElement(array, &index, &number))) raiseError(errSubscript);
        return VariantValue::number(number);
    }
    // A two-byte element needs a two-byte buffer; read into the Long of the branch above, half of
    // the number would not be written.
    if (element == VT_I2) {
        std::int16_t number = 0;
        if (FAILED(SafeArrayGetElement(array, &index, &number))) raiseError(errSubscript);
        return VariantValue::shortNumber(number);
    }
    // Element types other than Variant, text, Long and Integer, such as Double or Date, end here
    // instead of being converted.
    raiseError(errTypeMismatch);
}

// Fills one part of getInfoAttributeArray's answer with its default: a
// new array for Empty, re-dimensioned (keeping its contents) to the ids'
// upper bound, and every element of the ids' bounds set to `value`.
void fillDefaults(VARIANT& part, const VARIANT& ids, const VARIANT& value)
{
    // Raises a type mismatch when `ids` is no array, before `part` is touched.
    const auto [lower, upper] = boundsOf(ids);
    if (valueBehind(part).vt == VT_EMPTY) {
        VariantClear(&part);
        // The new vector starts at 0 whatever the ids' lower bound is. Ids 0 to 4 give 5 elements;
        // ids 1 to 3 give 4, of which element 0 stays Empty because the loop below starts at 1.
        SAFEARRAY* made = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(upper + 1));
        if (made == nullptr) raiseError(errOutOfMemory);
        part.vt = VT_ARRAY | VT_VARIANT;
        part.parray = made;
    }
    // Looked up only now, since `part` may just have received its new array. A part that refers to
    // another Variant is filled in that variable.
    VARIANT& target = variableOf(&part);
    SAFEARRAY* array = arrayOf(target);
    // SafeArrayPutElement reads its source as the array's element type, so a Variant may only be
    // put into an array of Variants; with another type its bytes would be misread.
    if (array == nullptr || (target.vt & VT_TYPEMASK) != VT_VARIANT) raiseError(errTypeMismatch);
    const auto [ownLower, ownUpper] = boundsOf(target);
    if (ownUpper != upper) {
        // The array keeps its own lower bound and only its length changes: own bounds 0 to 9 with
        // ids up to 4 give 4 - 0 + 1 = 5 elements. An id index below that lower bound makes the
        // put below fail with the subscript error.
        SAFEARRAYBOUND bound{static_cast<std::uint32_t>(upper - ownLower + 1), ownLower};
        if (FAILED(SafeArrayRedim(array, &bound))) raiseError(errSubscript);
    }
    // Each put copies `value`, so the caller keeps ownership of it and one default can serve all
    // elements.
    for (std::int32_t i = lower; i <= upper; ++i)
        if (FAILED(SafeArrayPutElement(array, &i, &value))) raiseError(errSubscript);
}

std::string truthText(bool value) { return value ? "\"True\"" : "\"False\""; }

// The real index a container hands out: cleared to a Long passed by
// reference, which the container fills in, then given to the caller.
class RealIndex {
public:
    // The Variant holds the address of the member beside it. The object must therefore stay in
    // place and outlive the late-bound call that writes through it; the methods below keep it as a
    // local declared before that call.
    RealIndex() noexcept
    {
        VariantInit(&reference_);
        reference_.vt = VT_BYREF | VT_I4;
        reference_.plVal = &value_;
    }
    // A copy's reference would still point at the source's `value_`, so the container's answer
    // would land in the wrong object.
    RealIndex(const RealIndex&) = delete;
    RealIndex& operator=(const RealIndex&) = delete;
    // Passed by value although it is an output: the Variant is itself a reference to a Long, so
    // the callee writes through the pointer inside it.
    CallArgument argument() const noexcept { return CallArgument::byValue(reference_); }
    // Called after the container has answered. When the container's call raises, the caller's
    // variable keeps its old content.
    void handTo(VARIANT* realIndex) const
    {
        if (realIndex == nullptr) return;
        VARIANT& variable = variableOf(realIndex);
        // Releases what the caller's variable held, such as a text or an array, before the type
        // word is overwritten; otherwise that content would be lost without being freed.
        VariantClear(&variable);
        variable.vt = VT_I4;
        variable.lVal = value_;
    }

private:
    // Also the index handed out when the container writes none.
    std::int32_t value_ = 0;
    VARIANT reference_;
};

}  // namespace

// ---- The checks ----

void BmBaseClass::requireCurrentObject(const char* traceName, const std::string& assertion)
{
    // Does not resolve a lazy base, so callers run resolveObject first; otherwise an object that
    // is merely not loaded yet would be reported as 11004. The assertion and the trace line come
    // before the throw because nothing after it runs.
    if (myBdDataObject_) return;
    if (layerState().asserting) bmAssert(false, assertion + traceSuffix());
    if (layerState().globalHaveToTrace)
        layerTrace(1, 32, std::string(traceName) + ": Error 11004" + traceSuffix());
    throw FiledError{fileError("BM:", 11004, VariantValue::text(objectId_).get())};
}

// The container's counterpart, with 11010 and no assertion. Here too the caller resolves first,
// with resolveContainer.
void BmBaseClass::requireContainerOf(const char* traceName)
{
    if (myBdDataContainer_) return;
    if (layerState().globalHaveToTrace)
        layerTrace(1, 32, std::string(traceName) + ": Error 11010" + traceSuffix());
    throw FiledError{fileError("BM:", 11010, VariantValue::text(objectId_).get())};
}

// The current-object check of a member of the table: resolution first,
// then 11004 with the member's assertion text.
#define QYX_CURRENT_OBJECT(member)                                                                 \
    do {                                                                                           \
        if (isBeingLazy_) resolveObject();                                                         \
        requireCurrentObject("BmBase::" #member, "BmBase::" #member " needs a current object");           \
    } while (0)

// Late-bound question to the current data object with the attribute name as its only argument. It
// does not test for an object, so each caller must have made sure that there is one.
VariantValue BmBaseClass::objectAnswer(const char* member, BSTR* attributeName)
{
    const VariantValue name = nameOf(attributeName);
    return call(myBdDataObject_.get(), member, {CallArgument::byValue(name.get())});
}

// Gives two answers from one call: the return value says whether the value itself would change,
// `representation` whether only its written form differs. Callers look at `representation` when
// the first answer is False.
bool BmBaseClass::willChange(BSTR* attributeName, const VARIANT& value, bool& representation)
{
    const VariantValue name = nameOf(attributeName);
    // Starts as False, so an object that leaves the by-reference argument untouched reports no
    // difference in writing.
    VariantValue changesText = VariantValue::boolean(false);
    const bool changes = booleanOf(call(myBdDataObject_.get(), "willAttributeChange",
                                        {CallArgument::byValue(name.get()), CallArgument::byValue(value),
                                         CallArgument::byReference(changesText.get())})
                                       .get());
    representation = booleanOf(changesText.get());
    return changes;
}

// False in one case only: there is a current object but no master. Without an object the answer is
// True even if no master is set.
HRESULT BmBaseClass::isSetAttributeAllowed(VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::isSetAttributeAllowed, [&] {
        if (isBeingLazy_) resolveObject();
        *result = !myBdDataObject_ || myMasterId_ ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// ---- Writing ----

namespace {

// The operator and value a form's text stands for in filter mode.
struct FilterInput {
    // One of =, <>, <, >, <= and >=; the input form != is stored as <>.
    std::string oper;
    VariantValue value;
};

// Splits a leading operator from the text and keeps the rest as it is, blanks included: "<=5"
// gives <= and "5", "> 5" gives > and " 5", "abc" gives = and "abc".
FilterInput filterInput(const std::string& text)
{
    // Empty input compares with the Empty value, whereas a lone "=" falls through to the end of
    // the chain and compares with an empty text.
    if (text.empty()) return {"=", VariantValue()};
    if (text[0] == '<' || text[0] == '>') {
        // The two-character operators must be tried first; otherwise "<=5" would be read as < with
        // the value "=5".
        const std::string two = text.substr(0, 2);
        if (two == "<>" || two == ">=" || two == "<=") return {two, VariantValue::text(text.substr(2))};
        return {text.substr(0, 1), VariantValue::text(text.substr(1))};
    }
    // Tests for the prefix only. A "!" without a following "=" is no operator and stays part of
    // the value.
    if (text.rfind("!=", 0) == 0) return {"<>", VariantValue::text(text.substr(2))};
    if (text[0] == '=') return {"=", VariantValue::text(text.substr(1))};
    return {"=", VariantValue::text(text)};
}

}  // namespace

// Three routes, tried in this order: filter mode adds a condition, a base without a master looks
// for an object that has the value, and a base with a master edits its current object. Each of the
// first two returns before the next, so a search never writes an attribute.
HRESULT BmBaseClass::setBmAttribute(BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return trapped(BmBaseMember::setBmAttribute, [&] {
        const VariantValue given(value);
        const VARIANT refreshFlag = valueBehind(refresh);
        if (inFilterMode_) {
            // Only text can carry an operator, so a value of another type is always compared for
            // equality and goes straight to this base's addToFilter.
            if (given.type() != VT_BSTR) {
                const VariantValue equals = VariantValue::text("=");
                VARIANT_BOOL added = VARIANT_FALSE;
                check(addToFilter(attributeName, given.get(), equals.get(), refreshFlag, &added));
                return;
            }
            FilterInput input = filterInput(textOf(given.get()));
            const VariantValue name = nameOf(attributeName);
            const VariantValue oper = VariantValue::text(input.oper);
            // Goes through the business object, late-bound, so that the application can redirect
            // the text route.
            call(myBmObject_.get(), "addToFilter",
                 {CallArgument::byValue(name.get()), CallArgument::byValue(input.value.get()),
                  CallArgument::byValue(oper.get()), optional(refreshFlag)});
            return;
        }
        // Placed after the filter branch, so that typing a filter does not load an object.
        if (isBeingLazy_) resolveObject();
        if (!myMasterId_) {
            // Locate mode: the value selects an object.
            bool representation = false;
            // The current object already has this value, so there is nothing to search for and the
            // object stays current. This also holds when only the written form differs.
            if (myBdDataObject_ && !willChange(attributeName, given.get(), representation)) return;
            VARIANT_BOOL dropped = VARIANT_FALSE;
            if (!myBdDataContainer_) {
                // The result is kept instead of being checked at once, because one failure, 10032,
                // is an expected outcome here and must not reach the caller.
                const HRESULT hr = getObjectByAttribute(attributeName, given.get());
                if (messageNumber(errorNumberOf(hr)) == 10032) {
                    // The failure is dealt with here, so its entry must not stay behind as the
                    // last error. Both the application and its error stack may be absent.
                    if (BmAppClass* app = currentBmApp(); app != nullptr && app->errorStack() != nullptr)
                        check(app->errorStack()->clearLastError());
                    check(dropObject(missingArgument(), &dropped));
                    return;
                }
                check(hr);
                return;
            }
            // With a container the search is confined to it, and a miss comes back as a False flag
            // instead of an error. The result is the same as for 10032 above: the current object
            // is dropped.
            VARIANT_BOOL found = VARIANT_FALSE;
            check(setPositionByAttribute(attributeName, given.get(), &found));
            if (found == VARIANT_FALSE) check(dropObject(missingArgument(), &dropped));
            return;
        }
        // Reached only with a master. Unlike the search route, an edit without a current object is
        // an error.
        requireCurrentObject("BmBase::setBmAttribute", "BmBase::setBmAttribute needs a current object");
        bool representation = false;
        // The guard is taken only for a real change, so writing an unchanged value causes no
        // transaction work.
        if (willChange(attributeName, given.get(), representation)) {
            guardTransaction();
            const VariantValue name = nameOf(attributeName);
            // The edit is handed to the business object, not to the data object, which lets the
            // application extend or replace setAttribute.
            call(myBmObject_.get(), "setAttribute",
                 {CallArgument::byValue(name.get()), CallArgument::byValue(given.get()), optional(refreshFlag)});
        } else if (representation) {
            // The same value written otherwise: the forms show it again.
            const VariantValue current = objectAnswer("getAttribute", attributeName);
            // Sends the object's own value, not the one given, so that the forms replace what was
            // typed. Nothing is written.
            check(notifyAttributeChange(4, attributeName, current.get(), missingArgument()));
        }
    });
}

// Forwards to the same member of another business object, where that object's own mode decides
// between filter, search and edit. References are resolved first, and an omitted `refresh` stays
// omitted. There is no trap, so its errors arrive unchanged.
HRESULT BmBaseClass::setBmObjectAttribute(IDispatch** aBmObject, BSTR* attributeName, VARIANT value, VARIANT refresh)
{
    return untrapped([&] {
        const VariantValue name = nameOf(attributeName);
        call(aBmObject == nullptr ? nullptr : *aBmObject, "setBmAttribute",
             {CallArgument::byValue(name.get()), CallArgument::byValue(valueBehind(value)),
              optional(valueBehind(refresh))});
    });
}

// Asks the descriptor, not the data object, so a value can be checked without a current object and
// without resolving a lazy base. The value is turned into text before it is evaluated.
HRESULT BmBaseClass::checkAttribute(BSTR* attributeName, VARIANT value, VARIANT_BOOL* result)
{
    return untrapped([&] {
        const VariantValue name = nameOf(attributeName);
        const VariantValue property = VariantValue::text("validation");
        const VariantValue text = VariantValue::text(textOf(valueBehind(value)));
        const VariantValue notify = VariantValue::object(myBmObject_.get());
        const VariantValue answer =
            call(descriptor().get(), "evalProperty",
                 {CallArgument::byValue(name.get()), CallArgument::byValue(property.get()),
                  CallArgument::byValue(text.get()), CallArgument::byValue(notify.get())});
        // A missing "validation" answers Null, which is no Boolean.
        *result = booleanOf(answer.get()) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Stores nothing: the data object only answers with its form of the value. Without a current
// object this raises 11004.
HRESULT BmBaseClass::getNormalizedValue(BSTR* attributeName, VARIANT value, VARIANT* result)
{
    return trapped(BmBaseMember::getNormalizedValue, [&] {
        QYX_CURRENT_OBJECT(getNormalizedValue);
        const VariantValue name = nameOf(attributeName);
        *result = call(myBdDataObject_.get(), "getNormalizedValue",
                       {CallArgument::byValue(name.get()), CallArgument::byValue(valueBehind(value))})
                      .release();
    });
}

// Drops the second answer of willChange, so a value that differs only in its writing is reported
// as False.
HRESULT BmBaseClass::willAttributeChange(BSTR* attributeName, VARIANT value, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::willAttributeChange, [&] {
        QYX_CURRENT_OBJECT(willAttributeChange);
        bool representation = false;
        *result = willChange(attributeName, valueBehind(value), representation) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Writes to the data object directly instead of going through the business object's setAttribute
// for each attribute. That is why it has to notify and refresh the references itself afterwards.
HRESULT BmBaseClass::setAttributeArray(VARIANT values, VARIANT nameArray)
{
    return trapped(BmBaseMember::setAttributeArray, [&] {
        if (isBeingLazy_) resolveObject();
        requireCurrentObject("BmBase::setAttributeArray", "BmBase::setAttributeArray needs a current object");
        if (myMasterId_) guardTransaction();
        const VariantValue valuesGiven(values);
        const VARIANT namesGiven = valueBehind(nameArray);
        // Omitted names stand for the ids kept by setAttributeNames, so a form can set them once
        // and then pass values only.
        const VariantValue names(isMissing(namesGiven) ? myAttributeIds_.get() : namesGiven);
        // boundsOf raises a type mismatch for anything but an array, so both are tested first to
        // keep the assertion from raising an error of its own. Only upper bounds are compared,
        // which takes equal lower bounds for granted.
        if (layerState().asserting && arrayOf(valuesGiven.get()) != nullptr && arrayOf(names.get()) != nullptr)
            bmAssert(boundsOf(valuesGiven.get()).second == boundsOf(names.get()).second,
                     "BmBase::setAttributeArray: values and names differ in number" + traceSuffix());
        call(myBdDataObject_.get(), "setAttributeArray",
             {CallArgument::byValue(names.get()), CallArgument::byValue(valuesGiven.get())});
        // Must follow the write, so that whoever reacts to the notification reads the new values.
        notify(1);
        refreshAllReferencesBody();
    });
}

// ---- Reading the current object ----

HRESULT BmBaseClass::getBmAttribute(BSTR* attributeName, VARIANT* result)
{
    // Lenient reader for forms: with no filter in filter mode, or no current object otherwise, the
    // answer is Null and not 11004.
    return trapped(BmBaseMember::getBmAttribute, [&] {
        VariantValue answer = VariantValue::null();
        // Resolving the object lies inside the block too, so the two tolerated errors are also
        // turned into Null when they come from there.
        try {
            if (inFilterMode_) {
                if (myBdDataFilter_) {
                    const VariantValue name = nameOf(attributeName);
                    answer = call(myBdDataFilter_.get(), "getAttribute", {CallArgument::byValue(name.get())});
                }
            } else {
                if (isBeingLazy_) resolveObject();
                if (myBdDataObject_) answer = objectAnswer("getAttribute", attributeName);
            }
        } catch (const RuntimeError& e) {
            const std::int32_t number = messageNumber(e.number());
            // 10039: the attribute of another class of the hierarchy;
            // 10070: an attribute marked invalid shows as Null.
            if (!(number == 10039 && hasInheritance_) && number != 10070) throw;
            answer = VariantValue::null();
        }
        *result = answer.release();
    });
}

// Stricter than getBmAttribute: a base without a current object raises 11004 instead of answering
// Null, and no error is turned into Null.
HRESULT BmBaseClass::getAttributePrevious(BSTR* attributeName, VARIANT* result)
{
    return trapped(BmBaseMember::getAttributePrevious, [&] {
        if (isBeingLazy_) resolveObject();
        // Spelled out instead of using the macro because the assertion text differs; the order,
        // resolve first and then require, is the same.
        requireCurrentObject("BmBase::getAttributePrevious", "BmBase::getAttributePrevious: Only allowed with VxDataObject");
        *result = objectAnswer("getAttributePrevious", attributeName).release();
    });
}

// Same steps and same strictness as getAttributePrevious, with the data object's before-image as
// the source.
HRESULT BmBaseClass::getAttributeBeforeImage(BSTR* attributeName, VARIANT* result)
{
    return trapped(BmBaseMember::getAttributeBeforeImage, [&] {
        if (isBeingLazy_) resolveObject();
        requireCurrentObject("BmBase::getAttributeBeforeImage",
                      "BmBase::getAttributeBeforeImage: Only allowed with VxDataObject");
        *result = objectAnswer("getAttributeBeforeImage", attributeName).release();
    });
}

HRESULT BmBaseClass::isAttributeChanged(BSTR* attributeName, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::isAttributeChanged, [&] {
        QYX_CURRENT_OBJECT(isAttributeChanged);
        *result = booleanOf(objectAnswer("isAttributeChanged", attributeName).get()) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Shared by the three null questions. Without inheritance each error is passed on. With it, 10039
// counts as null, and `anyFailure` extends that to the other runtime errors. The caller must have
// made sure of a current object.
bool BmBaseClass::nullTest(const char* member, BSTR* attributeName, bool anyFailure)
{
    bool answer = false;
    try {
        answer = booleanOf(objectAnswer(member, attributeName).get());
    } catch (const RuntimeError& e) {
        if (!hasInheritance_ || (!anyFailure && messageNumber(e.number()) != 10039)) throw;
        answer = true;
    }
    // Written after the fallback, so the trace shows the answer the caller gets, including a True
    // that replaced an error.
    if (layerState().globalHaveToTrace)
        layerTrace(1, 4,
                   std::string("myBdDataObject.") + member + "(" + textOf(nameOf(attributeName).get()) + ") = " +
                       truthText(answer) + traceSuffix());
    return answer;
}

// Passes false for `anyFailure`: even with inheritance, only 10039 reads as null and other errors
// reach the trap.
HRESULT BmBaseClass::isAttributeNull(BSTR* attributeName, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::isAttributeNull, [&] {
        QYX_CURRENT_OBJECT(isAttributeNull);
        *result = nullTest("isAttributeNull", attributeName, false) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Passes true: in a base with inheritance, any runtime error from the question reads as null.
HRESULT BmBaseClass::isAttributePreviousNull(BSTR* attributeName, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::isAttributePreviousNull, [&] {
        QYX_CURRENT_OBJECT(isAttributePreviousNull);
        *result = nullTest("isAttributePreviousNull", attributeName, true) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT BmBaseClass::isAttributeBeforeImageNull(BSTR* attributeName, VARIANT_BOOL* result)
{
    return trapped(BmBaseMember::isAttributeBeforeImageNull, [&] {
        QYX_CURRENT_OBJECT(isAttributeBeforeImageNull);
        *result = nullTest("isAttributeBeforeImageNull", attributeName, true) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Reads the filter whether or not the base is in filter mode. No filter gives an empty text, as
// does 10039 with inheritance; unlike getBmAttribute, 10070 is not tolerated here.
HRESULT BmBaseClass::getFilterAttribute(BSTR* attributeName, BSTR* result)
{
    return trapped(BmBaseMember::getFilterAttribute, [&] {
        std::string text;
        if (myBdDataFilter_) {
            try {
                const VariantValue name = nameOf(attributeName);
                text = textOf(call(myBdDataFilter_.get(), "getAttribute", {CallArgument::byValue(name.get())}).get());
            } catch (const RuntimeError& e) {
                if (messageNumber(e.number()) != 10039 || !hasInheritance_) throw;
                text.clear();
            }
        }
        *result = newText(text);
    });
}

// ---- Arrays ----

HRESULT BmBaseClass::setAttributeNames(VARIANT attributeNames)
{
    return trapped(BmBaseMember::setAttributeNames, [&] {
        // Becomes the default attribute list of the array and grid members. If the descriptor
        // raises, the assignment does not happen and the former ids stay in force.
        myAttributeIds_ = call(descriptor().get(), "getIdsFromNames", {CallArgument::byValue(valueBehind(attributeNames))});
    });
}

// Same translation as setAttributeNames, but the result goes to the caller and the kept ids are
// untouched.
HRESULT BmBaseClass::getAttributeIds(VARIANT attributeNames, VARIANT* result)
{
    return trapped(BmBaseMember::getAttributeIds, [&] {
        *result =
            call(descriptor().get(), "getIdsFromNames", {CallArgument::byValue(valueBehind(attributeNames))}).release();
    });
}

// Given names win over the kept ids. The kept ids are passed on without a test whether
// setAttributeNames was ever called.
VariantValue BmBaseClass::namesOrIds(const VARIANT& nameArray) const
{
    const VARIANT given = valueBehind(nameArray);
    return VariantValue(isMissing(given) ? myAttributeIds_.get() : given);
}

HRESULT BmBaseClass::getAttributeArray(VARIANT nameArray, VARIANT* result)
{
    return trapped(BmBaseMember::getAttributeArray, [&] {
        QYX_CURRENT_OBJECT(getAttributeArray);
        const VariantValue names = namesOrIds(nameArray);
        *result = call(myBdDataObject_.get(), "getAttributeArray", {CallArgument::byValue(names.get())}).release();
    });
}

// Fetches an object from the container just for this read and does not make it the base's current
// object. A null index counts as 0.
HRESULT BmBaseClass::getAttributeArrayAt(std::int32_t* index, VARIANT nameArray, VARIANT* realIndex, VARIANT* result)
{
    return trapped(BmBaseMember::getAttributeArrayAt, [&] {
        if (isBeingLazy_) resolveContainer();
        requireContainerOf("BmBase::getAttributeArrayAt");
        RealIndex real;
        const VariantValue at = VariantValue::number(index == nullptr ? 0 : *index);
        ObjectRef<IDispatch> object;
        try {
            object = objectOf(call(myBdDataContainer_.get(), "getAt",
                                   {CallArgument::byValue(at.get()), real.argument()})
                                  .get());
        } catch (const RuntimeError& e) {
            // Only 10051 gets its own trace line and is raised anew; other errors keep their
            // original form.
            if (messageNumber(e.number()) != 10051) throw;
            // An improper index is raised without an entry of the layer.
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::getAttributeArrayAt: Error 10051" + traceSuffix());
            throw FiledError{10051};
        }
        // Done before the test for an object, so the caller receives the index even when 10051
        // follows.
        real.handTo(realIndex);
        // The container may also answer with no object instead of raising. That ends in the same
        // number, 10051, but here an entry is filed, since no error came from below.
        if (!object) {
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::getAttributeArrayAt: Error 10051" + traceSuffix());
            throw FiledError{fileError("FW:", 10051)};
        }
        const VariantValue names = namesOrIds(nameArray);
        *result = call(object.get(), "getAttributeArray", {CallArgument::byValue(names.get())}).release();
    });
}

// A base without a container answers Null, whereas getAttributeArrayAt raises 11010. The container
// reads all rows in one call, and null pointers for start and count are passed as 0.
HRESULT BmBaseClass::getAttributeGrid(std::int32_t* startIndex, std::int32_t* count, VARIANT nameArray,
                                      VARIANT* realIndex, VARIANT base, VARIANT* result)
{
    return trapped(BmBaseMember::getAttributeGrid, [&] {
        if (isBeingLazy_) resolveContainer();
        if (!myBdDataContainer_) {
            *result = VariantValue::null().release();
            return;
        }
        RealIndex real;
        const VariantValue start = VariantValue::number(startIndex == nullptr ? 0 : *startIndex);
        const VariantValue rows = VariantValue::number(count == nullptr ? 0 : *count);
        const VariantValue names = namesOrIds(nameArray);
        VariantValue grid = call(myBdDataContainer_.get(), "getAttributeGrid",
                                 {CallArgument::byValue(start.get()), CallArgument::byValue(rows.get()),
                                  CallArgument::byValue(names.get()), real.argument(),
                                  optional(valueBehind(base))});
        real.handTo(realIndex);
        *result = grid.release();
    });
}

// One attribute over several rows. The container's getAttributeArray takes a name, a start and a
// count, unlike the data object's member of the same name, which takes a list of names.
HRESULT BmBaseClass::getColumn(BSTR* attributeName, std::int32_t* startIndex, std::int32_t* count, VARIANT* realIndex,
                               VARIANT* result)
{
    return trapped(BmBaseMember::getColumn, [&] {
        if (isBeingLazy_) resolveContainer();
        if (!myBdDataContainer_) {
            *result = VariantValue::null().release();
            return;
        }
        RealIndex real;
        const VariantValue name = nameOf(attributeName);
        const VariantValue start = VariantValue::number(startIndex == nullptr ? 0 : *startIndex);
        const VariantValue rows = VariantValue::number(count == nullptr ? 0 : *count);
        VariantValue column = call(myBdDataContainer_.get(), "getAttributeArray",
                                   {CallArgument::byValue(name.get()), CallArgument::byValue(start.get()),
                                    CallArgument::byValue(rows.get()), real.argument()});
        real.handTo(realIndex);
        *result = column.release();
    });
}

// Without a container the answer is Empty, not the Null of getAttributeGrid and getColumn; callers
// that test for Null must allow for this.
HRESULT BmBaseClass::getAttributeAt(BSTR* attributeName, std::int32_t* index, VARIANT* realIndex, VARIANT* result)
{
    return trapped(BmBaseMember::getAttributeAt, [&] {
        if (isBeingLazy_) resolveContainer();
        if (!myBdDataContainer_) {
            *result = VariantValue().release();
            return;
        }
        RealIndex real;
        const VariantValue name = nameOf(attributeName);
        const VariantValue at = VariantValue::number(index == nullptr ? 0 : *index);
        VariantValue value;
        try {
            value = call(myBdDataContainer_.get(), "getAttributeAt",
                         {CallArgument::byValue(name.get()), CallArgument::byValue(at.get()),
                          real.argument()});
        } catch (const RuntimeError& e) {
            // Handled as in getAttributeArrayAt: 10051 is traced and raised anew, anything else
            // passes through.
            if (messageNumber(e.number()) != 10051) throw;
            if (layerState().globalHaveToTrace)
                layerTrace(1, 32, "BmBase::getAttributeAt: Error 10051" + traceSuffix());
            throw FiledError{10051};
        }
        real.handTo(realIndex);
        *result = value.release();
    });
}

// Fills status and value arrays parallel to the ids, from the filter, the current object or
// defaults. With ids 0 to 2, both parts Empty and neither filter nor object, the values become
// three Nulls and the stati three Empties, which the last loop turns into status words.
HRESULT BmBaseClass::getInfoAttributeArray(VARIANT* attrIds, VARIANT* attrStati, VARIANT* attrValues)
{
    return trapped(BmBaseMember::getInfoAttributeArray, [&] {
        const VariantValue ids(attrIds == nullptr ? VariantValue().get() : variableOf(attrIds));
        // Missing ids lead to an assertion and a return without an error; both output parts are
        // left as they were.
        if (ids.type() == VT_EMPTY || isMissing(ids.get())) {
            bmAssert(false, "BmBase::getInfoAttributeArray: need array of attribute ids!");
            return;
        }
        // Takes the place of an output the caller did not ask for, so the code below can work on
        // references without testing for null each time.
        VARIANT missingPart;
        VariantInit(&missingPart);
        VARIANT& stati = attrStati == nullptr ? missingPart : variableOf(attrStati);
        VARIANT& values = attrValues == nullptr ? missingPart : variableOf(attrValues);
        if (isBeingLazy_) resolveObject();
        bool fillStati = true;
        bool fillValues = true;
        if (inFilterMode_) {
            if (myBdDataFilter_) {
                // Fetched before the caller's variable is cleared, so an error in the call leaves
                // the old values intact. The filter supplies values only; the stati still get
                // their defaults.
                VariantValue filterValues =
                    call(myBdDataFilter_.get(), "getAttributeArray", {CallArgument::byValue(ids.get())});
                // The assignment below copies the raw structure, so the old content has to be
                // released first.
                VariantClear(&values);
                values = filterValues.release();
                fillValues = false;
            }
        } else if (myBdDataObject_) {
            // The object fills both parts itself through the references, so neither gets defaults.
            // Elements it leaves Empty in the stati are still completed by the last loop.
            call(myBdDataObject_.get(), "getInfoAttributeArray",
                 {CallArgument::byValue(ids.get()), CallArgument::byReference(stati),
                  CallArgument::byReference(values)});
            fillStati = false;
            fillValues = false;
        }
        // A part that holds Null is skipped and stays Null. Empty is the default for a status
        // because the loop below recognises it as still to be filled; for a value the default is
        // Null.
        if (fillStati && !isNull(stati)) fillDefaults(stati, ids.get(), VariantValue().get());
        if (fillValues && !isNull(values)) fillDefaults(values, ids.get(), VariantValue::null().get());
        if (isNull(stati) || arrayOf(stati) == nullptr) return;
        // Anything without a status of its own is valid and enabled; a
        // button's status is its method's.
        const auto [lower, upper] = boundsOf(ids.get());
        SAFEARRAY* statusArray = arrayOf(stati);
        for (std::int32_t i = lower; i <= upper; ++i) {
            VariantValue status;
            if (FAILED(SafeArrayGetElement(statusArray, &i, status.out()))) raiseError(errSubscript);
            // A status that is already set is kept, so the words below only fill gaps.
            if (status.type() != VT_EMPTY) continue;
            // The word has no 0x80000 bit, the one that `allows` tests for a refusal: 0x30000 &
            // 0x80000 is 0.
            VariantValue word = VariantValue::number(0x30000);
            const VariantValue id = elementOf(ids.get(), i);
            // Only an id given as text can name a method; a numeric id keeps the default word.
            if (id.type() == VT_BSTR && myMethods_) {
                TextArgument key(textOf(id.get()));
                VARIANT_BOOL held = VARIANT_FALSE;
                // Asked before the item is fetched, so an ordinary attribute name keeps the
                // default instead of being looked up as a method.
                check(myMethods_->exists(key, &held));
                if (held != VARIANT_FALSE) {
                    ObjectRef<IDispatch> method;
                    check(myMethods_->item(key, method.out()));
                    if (method) word = VariantValue::number(longOf(propertyOf(method.get(), "methodStatus").get()));
                }
            }
            if (FAILED(SafeArrayPutElement(statusArray, &i, &word.get()))) raiseError(errSubscript);
        }
    });
}

}  // namespace qyx::bizlayer
