// What the container object's members share: the 32-bit number of an index
// a client gives as a VARIANT, the position a realIndex argument receives,
// and the VARIANT_BOOL of a setting.
#pragma once

#include <cstdint>

#include "automation/change_type.h"
#include "automation/variant.h"

namespace qyx::server {

constexpr VARIANT_BOOL boolOf(bool on) noexcept { return on ? VARIANT_TRUE : VARIANT_FALSE; }

// The 32-bit number of a client's index argument, converted on a copy so
// that the client's own value (an object it still holds) stays as it is.
inline bool indexArgument(const VARIANT& argument, std::int32_t& index)
{
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantCopy(&copy, &argument))) return false;
    const bool converted = SUCCEEDED(VariantChangeType(&copy, &copy, 0, VT_I4));
    if (converted) index = copy.lVal;
    VariantClear(&copy);
    return converted;
}

// A realIndex argument that holds VT_BYREF|VT_I4 gets the position; any
// other is left as it is.
inline void giveRealIndex(VARIANT* realIndex, std::int32_t position) noexcept
{
    if (realIndex != nullptr && realIndex->vt == (VT_BYREF | VT_I4) && realIndex->plVal != nullptr)
        *realIndex->plVal = position;
}

}  // namespace qyx::server
