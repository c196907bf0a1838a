/*
 * Turns a kind number into a call of the matching handle class's make, with name and offset
 * unchanged; the function itself adds the element to no list.
 */
#include "dictionary/element_factory.h"

NDdDictRef makeElement(const std::string& name, int kind, std::int32_t offset)
{
    switch (kind) {
    case DD_KIND_QYX: return NDdQyx::make(name, offset);
    case DD_KIND_ATTR: return NDdAttr::make(name, offset);
    case DD_KIND_REF: return NDdRef::make(name, offset);
    case DD_KIND_DOM: return NDdDom::make(name, offset);
    case DD_KIND_CLUSTER: return NDdCluster::make(name, offset);
    case DD_KIND_PROP: return NDdProp::make(name, offset);
    default: return {};
    }
}
