/*
 * Makes, inspects and converts automation values for the layer. The factories build a VariantValue
 * that owns its content, whereas valueBehind and arrayOf give borrowed views that must not be
 * cleared. The numeric and boolean conversions all run through changed, which resolves references
 * and default members and settles which run-time error is raised; textOf uses it for values other
 * than text and Empty. The noexcept tests answer false where valueBehind would raise.
 */
#include "bizlayer/values.h"

#include "automation/change_type.h"
#include "automation/loader.h"
#include "automation/safearray.h"

namespace qyx::bizlayer {

VariantValue::VariantValue(const VARIANT& value)
{
    // VariantCopyInd clears its destination before it copies, so the destination must already be a
    // valid Empty value.
    VariantInit(&value_);
    const HRESULT hr = VariantCopyInd(&value_, &value);
    if (FAILED(hr)) raiseFailure(hr);
}

VariantValue::VariantValue(const VariantValue& other) : VariantValue(other.value_) {}

VariantValue VariantValue::text(std::string_view text)
{
    VariantValue made;
    made.value_.vt = VT_BSTR;
    made.value_.bstrVal = newText(text);
    return made;
}

VariantValue VariantValue::number(std::int32_t number) noexcept
{
    VariantValue made;
    made.value_.vt = VT_I4;
    made.value_.lVal = number;
    return made;
}

VariantValue VariantValue::shortNumber(std::int16_t number) noexcept
{
    VariantValue made;
    made.value_.vt = VT_I2;
    made.value_.iVal = number;
    return made;
}

VariantValue VariantValue::boolean(bool truth) noexcept
{
    VariantValue made;
    made.value_.vt = VT_BOOL;
    made.value_.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
    return made;
}

VariantValue VariantValue::object(IDispatch* object) noexcept
{
    VariantValue made;
    made.value_.vt = VT_DISPATCH;
    made.value_.pdispVal = object;
    // The destructor's VariantClear releases one reference, so one is added here for it. The
    // caller keeps its own.
    if (object != nullptr) object->AddRef();
    return made;
}

VariantValue VariantValue::null() noexcept
{
    VariantValue made;
    made.value_.vt = VT_NULL;
    return made;
}

VariantValue VariantValue::missing() noexcept
{
    VariantValue made;
    setMissingArgument(&made.value_);
    return made;
}

VariantValue VariantValue::take(VARIANT& value) noexcept
{
    VariantValue made;
    made.value_ = value;
    // The content was moved bit by bit. Without this reset both VARIANTs would free the same text,
    // array or object.
    VariantInit(&value);
    return made;
}

// The result is a shallow view: a text, array or object in it still belongs to the original. It
// must not be cleared or put into an owning VariantValue by take, and it is good only as long as
// the original is unchanged.
VARIANT valueBehind(const VARIANT& value)
{
    const VARIANT* at = followVariantReferences(&value);
    VARIANT view;
    VariantInit(&view);
    if (at == nullptr || !referencedValue(*at, &view)) raiseError(errTypeMismatch);
    return view;
}

bool isMissing(const VARIANT& value) noexcept
{
    const VARIANT* at = followVariantReferences(&value);
    return at != nullptr && isMissingArgument(*at);
}

bool isNull(const VARIANT& value) noexcept
{
    // Unlike valueBehind this does not raise: a reference that cannot be followed counts as not
    // Null.
    const VARIANT* at = followVariantReferences(&value);
    VARIANT view;
    return at != nullptr && referencedValue(*at, &view) && view.vt == VT_NULL;
}

bool isObject(const VARIANT& value) noexcept
{
    const VARIANT* at = followVariantReferences(&value);
    VARIANT view;
    return at != nullptr && referencedValue(*at, &view) && (view.vt == VT_DISPATCH || view.vt == VT_UNKNOWN);
}

VariantValue variantArray(std::int32_t count)
{
    // A negative count is treated as 0 and gives an array without elements. A count of 3 gives the
    // indexes 0 to 2.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(count < 0 ? 0 : count));
    if (array == nullptr) raiseError(errOutOfMemory);
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_ARRAY | VT_VARIANT;
    made.parray = array;
    return VariantValue::take(made);
}

SAFEARRAY* arrayOf(const VARIANT& value) noexcept
{
    const VARIANT* at = followVariantReferences(&value);
    if (at == nullptr || (at->vt & VT_ARRAY) == 0) return nullptr;
    // By reference the VARIANT holds a pointer to the array pointer, so one more step is needed.
    // The array stays the property of the value, and the caller must not destroy it.
    if ((at->vt & VT_BYREF) != 0) return at->pparray == nullptr ? nullptr : *at->pparray;
    return at->parray;
}

VariantValue arrayElement(SAFEARRAY* array, std::int32_t index)
{
    VARTYPE vt = VT_EMPTY;
    if (array == nullptr || FAILED(SafeArrayGetVartype(array, &vt))) raiseError(errTypeMismatch);
    VariantValue element;
    // A VARIANT element brings its own type, so it is read as a whole. For other arrays the type
    // is known from the array alone and has to be set by hand.
    if (vt == VT_VARIANT) {
        if (FAILED(SafeArrayGetElement(array, &index, element.out()))) raiseError(errSubscript);
        return element;
    }
    VARIANT& raw = *element.out();
    // Every element type is read into the start of the value's union.
    if (FAILED(SafeArrayGetElement(array, &index, &raw.lVal))) raiseError(errSubscript);
    // Set only after the read succeeded. Until then the element counts as Empty, so a failed read
    // leaves nothing for the destructor to free. Afterwards the element owns the copy it was
    // given.
    raw.vt = vt;
    return element;
}

namespace {

// The value changed to `vt` (no reference): Null is an invalid use of Null,
// an object gives the value of its default member.
VariantValue changed(const VARIANT& given, VARTYPE vt)
{
    // This is a borrowed view, so nothing in this function frees it. Null is refused before any
    // conversion, which gives it error 94 and not a type mismatch.
    const VARIANT value = valueBehind(given);
    if (value.vt == VT_NULL) raiseError(errInvalidUseOfNull);
    // Holds the default member's value until the conversion is done, since `from` may point into
    // it. It is declared outside the block below for that reason.
    VariantValue source;
    const VARIANT* from = &value;
    if (value.vt == VT_DISPATCH) {
        if (value.pdispVal == nullptr) raiseError(errObjectNotSet);
        EXCEPINFO exception{};
        const HRESULT hr = qyx::automation::callMember(value.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {},
                                      source.out(), &exception);
        if (FAILED(hr)) raiseFailure(hr, &exception);
        clearExceptionInfo(exception);
        // The default member may itself answer Null, which the check at the top could not see.
        if (source.type() == VT_NULL) raiseError(errInvalidUseOfNull);
        // The default member's value must itself be a plain value.
        if (source.type() == VT_DISPATCH || source.type() == VT_UNKNOWN) raiseError(errTypeMismatch);
        from = &source.get();
    }
    VariantValue result;
    const HRESULT hr = VariantChangeType(result.out(), from, 0, vt);
    // Only an overflow keeps its own number. The number 40000 read by shortOf does not fit 16 bits
    // and raises 6, while the text "abc" raises 13.
    if (FAILED(hr)) raiseError(errorNumberOf(hr) == errOverflow ? errOverflow : errTypeMismatch);
    return result;
}

}  // namespace

std::string textOf(const VARIANT& value)
{
    const VARIANT behind = valueBehind(value);
    if (behind.vt == VT_BSTR) return utf8FromBstr(behind.bstrVal);
    if (behind.vt == VT_EMPTY) return {};
    // Numbers, dates, objects and Null go through changed, so Null raises 94. The temporary lives
    // to the end of the statement, which keeps its BSTR valid while it is read.
    return utf8FromBstr(changed(behind, VT_BSTR).get().bstrVal);
}

std::int16_t shortOf(const VARIANT& value) { return changed(value, VT_I2).get().iVal; }

std::int32_t longOf(const VARIANT& value) { return changed(value, VT_I4).get().lVal; }

// Comparing with VARIANT_FALSE makes any non-zero number true. True itself is stored as -1, so
// longOf of a true value gives -1, not 1.
bool booleanOf(const VARIANT& value) { return changed(value, VT_BOOL).get().boolVal != VARIANT_FALSE; }

ObjectRef<IDispatch> objectOf(const VARIANT& value)
{
    const VARIANT behind = valueBehind(value);
    if (behind.vt == VT_DISPATCH) return ObjectRef<IDispatch>::share(behind.pdispVal);
    if (behind.vt == VT_UNKNOWN) {
        // An empty reference is Nothing, not an error. It must be caught before QueryInterface is
        // called through it.
        if (behind.punkVal == nullptr) return {};
        ObjectRef<IDispatch> found;
        if (FAILED(behind.punkVal->QueryInterface(IID_IDispatch, found.outVoid()))) raiseError(errTypeMismatch);
        return found;
    }
    // Empty, Null, texts and numbers end here; none of them is read as Nothing.
    raiseError(errTypeMismatch);
}

// The caller owns the BSTR and has to free it or hand it to an owner such as TextArgument or
// VariantValue.
BSTR newText(std::string_view text)
{
    BSTR made = bstrFromUtf8(text);
    if (made == nullptr) raiseError(errOutOfMemory);
    return made;
}

}  // namespace qyx::bizlayer
