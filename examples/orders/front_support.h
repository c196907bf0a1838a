// What the front's blocks share: a stored object found by its key values,
// attaching one to a base without touching its parent, business objects
// made as top nodes and as children that follow a reference, letting go of
// them, and arrays of names.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "automation/safearray.h"
#include "bizlayer/application_call.h"
#include "bizlayer/runtime_error.h"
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

// The missing optional argument.
inline const VARIANT& missing()
{
    static const qyx::bizlayer::VariantValue value = qyx::bizlayer::VariantValue::missing();
    return value.get();
}

// A business object of the class whose base is a top node.
template <class Business>
qyx::bizlayer::ObjectRef<Business> topNode(qyx::bizlayer::BmApp& app)
{
    using namespace qyx::bizlayer;
    ObjectRef<Business> made = Business::make(app);
    IDispatch* application = &app;
    VARIANT_BOOL done = VARIANT_FALSE;
    raiseOnFailure(made->init(&application, missing(), missing(), &done));
    return made;
}

// A business object whose base follows the parent's reference of that name,
// the parent's child under the name.
template <class Business, class Parent>
qyx::bizlayer::ObjectRef<Business> follower(qyx::bizlayer::BmApp& app, IDispatch* session, Parent& parent,
                                            const char* parentClass, const char* referenceName)
{
    using namespace qyx::bizlayer;
    const VariantValue className = VariantValue::text(parentClass);
    const ObjectRef<IDispatch> descriptor =
        objectOf(callApplication(session, "getDescriptor", {CallArgument::byValue(className.get())}).get());
    const VariantValue name = VariantValue::text(referenceName);
    VariantValue referenced = VariantValue::text("");
    const VariantValue reference = callApplication(
        descriptor.get(), "getRefDescrRefClass", {CallArgument::byValue(name.get()), CallArgument::byReference(referenced.get())});
    ObjectRef<Business> made = Business::make(app);
    IDispatch* parentObject = static_cast<OrdersBusiness*>(&parent);
    VARIANT_BOOL done = VARIANT_FALSE;
    raiseOnFailure(made->init(&parentObject, reference.get(), missing(), &done));
    IDispatch* child = made->base();
    TextArgument childName(referenceName);
    raiseOnFailure(parent.base()->addChild(&child, childName.address(), &done));
    return made;
}

// Lets go of the business objects, then of their bases, which they held.
template <class... Business>
void cleanUp(qyx::bizlayer::ObjectRef<Business>&... business)
{
    using namespace qyx::bizlayer;
    std::vector<ObjectRef<BmBase>> bases{ObjectRef<BmBase>::share(business->base())...};
    (business.reset(), ...);
    for (auto& base : bases) {
        VARIANT_BOOL removed = VARIANT_FALSE;
        raiseOnFailure(base->cleanup(&removed));
    }
}

// A VARIANT array of the texts, from index 0.
inline qyx::bizlayer::VariantValue nameArray(std::initializer_list<const char*> texts)
{
    using namespace qyx::bizlayer;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(texts.size()));
    std::int32_t i = 0;
    for (const char* text : texts) {
        VariantValue element = VariantValue::text(text);
        SafeArrayPutElement(array, &i, &element.get());
        ++i;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_VARIANT;
    value.parray = array;
    return VariantValue::take(value);
}

}  // namespace orders::front
