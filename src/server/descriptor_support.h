// What the descriptor's members share: how they hand their results back
// (through the result pointer, whose absence is reported as 10088 with the
// position of that parameter; a text that cannot be allocated ends the
// call as the frame answers std::bad_alloc), the reading of the arrays
// clients pass, and the "UI" rule of property names.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "foundation/message_ids.h"
#include "metadata/attr_info.h"
#include "server/frame.h"

namespace qyx::server::descriptor_support {

inline VARIANT_BOOL truth(bool value) noexcept { return value ? VARIANT_TRUE : VARIANT_FALSE; }

inline HRESULT giveText(BSTR* result, const char* position, const std::string& text)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, position);
    BSTR made = bstrFromUtf8(text);
    if (made == nullptr) throw std::bad_alloc();
    *result = made;
    return S_OK;
}

inline HRESULT giveBool(VARIANT_BOOL* result, const char* position, bool value)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, position);
    *result = truth(value);
    return S_OK;
}

inline HRESULT giveNumber(std::int32_t* result, const char* position, std::int32_t value)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, position);
    *result = value;
    return S_OK;
}

// The array a VARIANT argument holds, past its VT_BYREF|VT_VARIANT links,
// when it is a VT_ARRAY of `elementType` whose array agrees; else null.
inline SAFEARRAY* arrayOf(const VARIANT& argument, VARTYPE elementType) noexcept
{
    const VARIANT* value = followVariantReferences(&argument);
    if (value == nullptr || value->vt != (VT_ARRAY | elementType) || value->parray == nullptr) return nullptr;
    return value->parray->vt == elementType ? value->parray : nullptr;
}

// The elements the members read of an array: those of its first dimension,
// in storage order, and the lower bound the client counts them from.
struct ArrayShape {
    std::uint32_t count;
    std::int32_t lowerBound;
};

inline ArrayShape shapeOf(const SAFEARRAY& array) noexcept
{
    return ArrayShape{array.rgsabound[0].cElements, array.rgsabound[0].lLbound};
}

// The elements of an array, accessed for a scope.
class ElementAccess {
public:
    explicit ElementAccess(SAFEARRAY& array)
    {
        if (FAILED(SafeArrayAccessData(&array, &data_))) throw std::bad_alloc();
        array_ = &array;
    }
    ~ElementAccess() { SafeArrayUnaccessData(array_); }
    ElementAccess(const ElementAccess&) = delete;
    ElementAccess& operator=(const ElementAccess&) = delete;

    // The element at the position in storage order.
    template <class T>
    T& at(std::uint32_t position) const noexcept
    {
        return static_cast<T*>(data_)[position];
    }

private:
    SAFEARRAY* array_ = nullptr;
    void* data_ = nullptr;
};

// A new one-dimensional array of the element type as the result:
// `fill` writes its elements through an ElementAccess. The array is freed
// again when filling throws; one that cannot be made is reported as 10099.
template <class Fill>
HRESULT giveArray(VARIANT* result, VARTYPE elementType, std::int32_t lowerBound, std::uint32_t count, Fill&& fill)
{
    SAFEARRAY* made = SafeArrayCreateVector(elementType, lowerBound, count);
    if (made == nullptr) return reportStatus(VxMsgOleAllocationError);
    VARIANT array;
    VariantInit(&array);
    array.vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    array.parray = made;
    try {
        const ElementAccess elements(*made);
        fill(elements);
    } catch (...) {
        VariantClear(&array);
        throw;
    }
    *result = array;
    return S_OK;
}

// The property name the attribute answers for `name`: the name itself, or,
// for a name of "UI" and the name of a property the attribute has, that
// shorter name; none when the attribute has neither.
inline std::optional<std::string> propertyNameOf(NBwAttrInfo& attribute, const std::string& name)
{
    if (attribute.hasPropertyName(name)) return name;
    if (name.starts_with("UI") && attribute.hasPropertyName(std::string_view(name).substr(2)))
        return name.substr(2);
    return std::nullopt;
}

}  // namespace qyx::server::descriptor_support
