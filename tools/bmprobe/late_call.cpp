/*
 * Wraps calls made by member name so that a failure comes back as false or an empty optional
 * instead of an exception. Arguments are built as Values, which own their contents, or lent
 * through byRef; lateCall passes them on and leaves the answer in another Value. The converters at
 * the end then look through by-reference variants and read text, a number or an object from that
 * answer. Only objectOf hands out a reference that the caller must release.
 */
#include "bmprobe/late_call.h"

#include <cstdio>
#include <vector>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "automation/loader.h"

namespace qyx::bmprobe {

// The new string belongs to the Value, whose destructor frees it through VariantClear.
Value Value::text(std::string_view text)
{
    Value made;
    made.v_.vt = VT_BSTR;
    made.v_.bstrVal = bstrFromUtf8(text);
    return made;
}

Value Value::number(std::int32_t n)
{
    Value made;
    made.v_.vt = VT_I4;
    made.v_.lVal = n;
    return made;
}

Value Value::shortNumber(std::int16_t n)
{
    Value made;
    made.v_.vt = VT_I2;
    made.v_.iVal = n;
    return made;
}

Value Value::boolean(bool on)
{
    Value made;
    made.v_.vt = VT_BOOL;
    // Automation's true is -1, so the C++ bool cannot simply be stored as 1.
    made.v_.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return made;
}

Value Value::object(IDispatch* object)
{
    Value made;
    made.v_.vt = VT_DISPATCH;
    made.v_.pdispVal = object;
    // This reference balances the Release that VariantClear performs on destruction.
    if (object != nullptr) object->AddRef();
    return made;
}

// The result owns nothing and points at the caller's variable, which must outlive the call;
// whatever the callee writes there is the caller's to clear.
VARIANT byRef(VARIANT& variable) noexcept
{
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = static_cast<VARTYPE>(VT_BYREF | VT_VARIANT);
    ref.pvarVal = &variable;
    return ref;
}

bool lateCall(IDispatch* object, std::string_view member, std::initializer_list<VARIANT> arguments, Value* result,
              std::uint16_t flags, std::string* error)
{
    if (object == nullptr) {
        if (error != nullptr) *error = "Object variable or With block variable not set";
        return false;
    }
    // Takes an answer nobody asked for, so that it is still released.
    Value ignored;
    Value& answer = result != nullptr ? *result : ignored;
    EXCEPINFO exception{};
    const HRESULT hr = automation::callByName(object, member, flags, std::span<const VARIANT>(arguments.begin(),
                                                                                        arguments.size()),
                                              answer.out(), &exception);
    if (FAILED(hr) && error != nullptr) {
        // A raised exception reports its own scode when it has one; otherwise the call's result is
        // used. Without a description, 0x80020003 becomes "Error 0x80020003".
        const HRESULT code = hr == DISP_E_EXCEPTION && exception.scode != 0 ? exception.scode : hr;
        char number[32];
        std::snprintf(number, sizeof number, "Error 0x%08X", static_cast<unsigned>(code));
        *error = exception.bstrDescription != nullptr && SysStringLen(exception.bstrDescription) > 0
                     ? utf8FromBstr(exception.bstrDescription)
                     : std::string(number);
    }
    // The exception's strings belong to the caller and are freed only after the description has
    // been copied. After a call that left them unset they are null, which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return SUCCEEDED(hr);
}

bool forEachElement(IDispatch* collection, const std::function<void(const VARIANT&)>& body)
{
    if (collection == nullptr) return false;
    Value made;
    if (FAILED(automation::callMember(collection, DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {},
                                      made.out())))
        return false;
    const VARIANT* v = followVariantReferences(&made.get());
    // This pointer is borrowed from `made`; QueryInterface below gives `walk` a reference of its
    // own, released on both ways out of the loop.
    IUnknown* unknown = v == nullptr ? nullptr
                        : v->vt == VT_UNKNOWN ? v->punkVal
                        : v->vt == VT_DISPATCH ? v->pdispVal
                                               : nullptr;
    IEnumVARIANT* walk = nullptr;
    if (unknown == nullptr || FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&walk))) ||
        walk == nullptr)
        return false;
    for (;;) {
        Value element;
        ULONG fetched = 0;
        // A failing Next ends the walk just as the end of the collection does, and the result is
        // still true.
        if (walk->Next(1, element.out(), &fetched) != S_OK || fetched != 1) break;
        try {
            body(element.get());
        } catch (...) {
            walk->Release();
            throw;
        }
    }
    walk->Release();
    return true;
}

bool lateSetObject(IDispatch* object, std::string_view member, IDispatch* value)
{
    Value v = Value::object(value);
    return lateCall(object, member, {v.get()}, nullptr, DISPATCH_PROPERTYPUTREF);
}

namespace {

// The result may refer to the argument itself, so it is valid only as long as that is.
const VARIANT& behind(const VARIANT& value)
{
    const VARIANT* v = followVariantReferences(&value);
    return v != nullptr ? *v : value;
}

}  // namespace

std::optional<std::string> textOf(const VARIANT& value)
{
    const VARIANT& v = behind(value);
    if (v.vt == VT_EMPTY) return std::string();
    if (v.vt == VT_BSTR) return utf8FromBstr(v.bstrVal);
    // Other types go through conversion: the number 42 gives "42", while Null has no text form and
    // gives nothing.
    Value converted;
    if (FAILED(VariantChangeType(converted.out(), &v, 0, VT_BSTR))) return std::nullopt;
    return utf8FromBstr(converted.get().bstrVal);
}

std::optional<std::string> joinedText(const VARIANT& value)
{
    if (behind(value).vt == VT_NULL) return std::string();
    return textOf(value);
}

// Text holding a number converts too: "12" gives 12. Empty gives 0, so it cannot be told from a
// real zero.
std::optional<std::int32_t> longOf(const VARIANT& value)
{
    const VARIANT& v = behind(value);
    Value converted;
    if (FAILED(VariantChangeType(converted.out(), &v, 0, VT_I4))) return std::nullopt;
    return converted.get().lVal;
}

IDispatch* objectOf(const VARIANT& value)
{
    const VARIANT& v = behind(value);
    if (v.vt != VT_DISPATCH || v.pdispVal == nullptr) return nullptr;
    // The added reference lets the object outlive the variant it came from; callers here hand it
    // to Ref::adopt.
    v.pdispVal->AddRef();
    return v.pdispVal;
}

}  // namespace qyx::bmprobe
