/*
 * Reads and writes the fields of a named status record. Members that carry text run inside
 * runMember, since converting a string allocates and can fail; the two numbers are copied
 * directly, with nothing in between that can raise. The getters refuse a null target with
 * E_POINTER before anything is written.
 */
#include "bizlayer/bm_method.h"

#include "bizlayer/member_frame.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

HRESULT BmMethodClass::get_methodName(BSTR* value)
{
    if (value == nullptr) return E_POINTER;
    return runMember(BmMethodMember::get_methodName, [&] { *value = newText(methodName); });
}

HRESULT BmMethodClass::put_methodName(BSTR value)
{
    return runMember(BmMethodMember::put_methodName, [&] { methodName = utf8FromBstr(value); });
}

HRESULT BmMethodClass::get_methodStatus(std::int32_t* value)
{
    if (value == nullptr) return E_POINTER;
    *value = methodStatus;
    return S_OK;
}

HRESULT BmMethodClass::put_methodStatus(std::int32_t value)
{
    methodStatus = value;
    return S_OK;
}

HRESULT BmMethodClass::get_methodDisableCount(std::int16_t* value)
{
    if (value == nullptr) return E_POINTER;
    *value = methodDisableCount;
    return S_OK;
}

HRESULT BmMethodClass::put_methodDisableCount(std::int16_t value)
{
    methodDisableCount = value;
    return S_OK;
}

// Answers the same text as get_methodName, so renaming the record changes its Id too.
HRESULT BmMethodClass::Id(BSTR* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(BmMethodMember::Id, [&] { *result = newText(methodName); });
}

}  // namespace qyx::bizlayer
