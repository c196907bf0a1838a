/*
 * Keeps a list of shared properties and answers every request by id with a linear scan. indexOf
 * finds the position, find turns it into a counted pointer, and the evaluation methods call
 * through that pointer. The scan dereferences each slot unchecked, which is why add and replace
 * drop empty pointers.
 */
#include "foundation/property_container.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaPropCont, NBaObject, 0xFFFF)

NBaPropCont::NBaPropCont(const NBaPropCont& other) : NBaObject(other)
{
    // Sizing first allocates all slots once, as null pointers; each setAt then raises the count of
    // the shared property.
    properties.setSize(other.properties.getSize());
    for (int i = 0; i < other.properties.getSize(); ++i) properties.setAt(i, other.properties.getAt(i));
}

NBaPropCont& NBaPropCont::operator=(const NBaPropCont& other)
{
    if (this == &other) return *this;
    // A shorter source releases the surplus entries here; the remaining slots let go of their old
    // property as setAt overwrites them.
    properties.setSize(other.properties.getSize());
    for (int i = 0; i < other.properties.getSize(); ++i) properties.setAt(i, other.properties.getAt(i));
    return *this;
}

void NBaPropCont::setProperty(std::int32_t id, const std::string& text)
{
    SPtr<NBaProperty> property;
    makeProperty(id, text, property);
    // Ids are not checked for duplicates: with ids 7, 9, 7 stored, indexOf(7) gives 0 and the last
    // entry stays hidden from lookups by id.
    properties.add(property);
}

void NBaPropCont::add(const SPtr<NBaProperty>& property)
{
    if (property) properties.add(property);
}

void NBaPropCont::replace(const SPtr<NBaProperty>& property)
{
    if (!property) return;
    const int index = indexOf(property->getId());
    if (index >= 0) properties.setAt(index, property);
}

int NBaPropCont::indexOf(std::int32_t id) const
{
    for (int i = 0; i < properties.getSize(); ++i) {
        if (properties.getAt(i)->getId() == id) return i;
    }
    return -1;
}

SPtr<NBaProperty> NBaPropCont::find(std::int32_t id) const
{
    const int index = indexOf(id);
    return index >= 0 ? properties.getAt(index) : SPtr<NBaProperty>();
}

bool NBaPropCont::has(std::int32_t id) const { return indexOf(id) >= 0; }

std::int32_t NBaPropCont::getResult(std::int32_t id, SPtr<NBaPropRes>& result) const
{
    // The local counted pointer keeps the property alive through the call, even if its entry is
    // replaced meanwhile.
    SPtr<NBaProperty> property = find(id);
    return property ? property->getResult(result) : 0;
}

std::int32_t NBaPropCont::evaluate(std::int32_t id, NBaPropAttribute* attribute, SPtr<NBaPropRes>& result,
                                   const std::string& value) const
{
    SPtr<NBaProperty> property = find(id);
    return property ? property->evaluate(result, attribute, value) : 0;
}

std::int32_t NBaPropCont::evaluateForObject(std::int32_t id, NBaPropObject* object, std::int32_t index,
                                            SPtr<NBaPropRes>& result, const std::string& value) const
{
    SPtr<NBaProperty> property = find(id);
    return property ? property->evaluateForObject(object, index, result, value) : 0;
}
