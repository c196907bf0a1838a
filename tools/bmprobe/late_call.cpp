#include "bmprobe/late_call.h"

#include <vector>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "automation/loader.h"
#include "automation/typeinfo.h"

namespace qyx::bmprobe {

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
    made.v_.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return made;
}

Value Value::object(IDispatch* object)
{
    Value made;
    made.v_.vt = VT_DISPATCH;
    made.v_.pdispVal = object;
    if (object != nullptr) object->AddRef();
    return made;
}

VARIANT byRef(VARIANT& variable) noexcept
{
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = static_cast<VARTYPE>(VT_BYREF | VT_VARIANT);
    ref.pvarVal = &variable;
    return ref;
}

bool lateCall(IDispatch* object, std::string_view member, std::initializer_list<VARIANT> arguments, Value* result,
              std::uint16_t flags)
{
    if (object == nullptr) return false;
    Value ignored;
    Value& answer = result != nullptr ? *result : ignored;
    EXCEPINFO exception{};
    const HRESULT hr = automation::callByName(object, member, flags, std::span<const VARIANT>(arguments.begin(),
                                                                                        arguments.size()),
                                              answer.out(), &exception);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return SUCCEEDED(hr);
}

bool lateSetObject(IDispatch* object, std::string_view member, IDispatch* value)
{
    Value v = Value::object(value);
    return lateCall(object, member, {v.get()}, nullptr, DISPATCH_PROPERTYPUTREF);
}

namespace {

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
    Value converted;
    if (FAILED(VariantChangeType(converted.out(), &v, 0, VT_BSTR))) return std::nullopt;
    return utf8FromBstr(converted.get().bstrVal);
}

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
    v.pdispVal->AddRef();
    return v.pdispVal;
}

std::string typeNameOf(IDispatch* object)
{
    if (object == nullptr) return "Nothing";
    ITypeInfo* info = nullptr;
    if (FAILED(object->GetTypeInfo(0, 0, &info)) || info == nullptr) return "Object";
    BSTR name = nullptr;
    const HRESULT hr = info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
    info->Release();
    std::string text = SUCCEEDED(hr) ? utf8FromBstr(name) : "Object";
    SysFreeString(name);
    return text;
}

}  // namespace qyx::bmprobe
