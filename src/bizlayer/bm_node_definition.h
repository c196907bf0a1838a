// A node definition: the name of a node of the object tree, its parent
// node, and the class or the parent's reference through which it hangs.
// Node servers (object dictionaries) hold them by node name; once the node
// is instantiated, `pointer` holds the holder of its base, which the base's
// cleanup empties.
#pragma once

#include <string>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class BmNodeDefinitionClass final : public DualObject<BmNodeDefinitionClass, BmNodeDefinition> {
public:
    HRESULT get_nodeName(BSTR* value) override;
    HRESULT put_nodeName(BSTR value) override;
    HRESULT get_parentName(BSTR* value) override;
    HRESULT put_parentName(BSTR value) override;
    HRESULT get_referenceName(BSTR* value) override;
    HRESULT put_referenceName(BSTR value) override;
    HRESULT get_className(VARIANT* value) override;
    HRESULT put_className(VARIANT value) override;
    HRESULT putref_className(VARIANT value) override;
    HRESULT get_uniqueName(BSTR* value) override;
    HRESULT put_uniqueName(BSTR value) override;
    HRESULT get_pointer(BmBaseReference** value) override;
    HRESULT put_pointer(BmBaseReference* value) override;
    HRESULT putref_pointer(BmBaseReference* value) override;
    HRESULT Id(BSTR* result) override;

    // The base the definition's holder holds; null when the node is not
    // instantiated (no holder, or an emptied one).
    ObjectRef<IDispatch> instantiatedBase() const;

    std::string nodeName;
    std::string parentName;
    std::string referenceName;
    // A text, or missing (a child by reference in the parent's own class).
    VariantValue className = VariantValue::missing();
    std::string uniqueName;
    ObjectRef<BmBaseReference> pointer;
};

// A new, empty definition.
ObjectRef<BmNodeDefinitionClass> newNodeDefinition();

}  // namespace qyx::bizlayer
