// What the front's blocks share: a stored object found by its key values,
// and attaching one to a base without touching its parent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "bizlayer/application_call.h"
#include "bizlayer/values.h"
#include "business_objects.h"

namespace orders::front {

// The stored object of the class whose attributes have the values.
inline qyx::bizlayer::ObjectRef<IDispatch> stored(IDispatch* session, const char* className,
                                                  std::initializer_list<std::pair<const char*, std::int32_t>> keys)
{
    using namespace qyx::bizlayer;
    const VariantValue name = VariantValue::text(className);
    const ObjectRef<IDispatch> probe =
        objectOf(callApplication(session, "getObject", {CallArgument::byValue(name.get())}).get());
    for (const auto& [attribute, value] : keys) {
        const VariantValue a = VariantValue::text(attribute);
        const VariantValue v = VariantValue::number(value);
        callApplication(probe.get(), "setAttribute", {CallArgument::byValue(a.get()), CallArgument::byValue(v.get())});
    }
    return objectOf(callApplication(probe.get(), "getObject", {}).get());
}

// attachDataObject of the base with updateParent False; its HRESULT.
inline HRESULT attach(qyx::bizlayer::BmBase& base, IDispatch* object)
{
    IDispatch* passed = object;
    passed->AddRef();
    VARIANT_BOOL updateParent = VARIANT_FALSE;
    const HRESULT hr = base.attachDataObject(&passed, &updateParent);
    if (passed != nullptr) passed->Release();
    return hr;
}

}  // namespace orders::front
