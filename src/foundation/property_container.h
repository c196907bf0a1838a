// NBaPropCont: the properties of one domain or attribute descriptor, in the
// order they were added, looked up by property id (the first entry of an id
// wins). Property objects are shared with the text caches and with other
// containers; a container holds one counted reference on each.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/base_object.h"
#include "foundation/property.h"
#include "foundation/sptr_array.h"

class NBaPropCont : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaPropCont)
public:
    NBaPropCont() = default;
    // Holds the other's property objects (shared, not copied), in its order.
    NBaPropCont(const NBaPropCont& other);
    NBaPropCont& operator=(const NBaPropCont& other);
    ~NBaPropCont() override = default;

    // Makes the property of the id and text (makeProperty) and appends it.
    void setProperty(std::int32_t id, const std::string& text);
    // Appends a counted copy of the property; an empty pointer is ignored,
    // so every entry is a property.
    void add(const SPtr<NBaProperty>& property);
    // Replaces the first entry of the property's id by it; nothing when no
    // entry has that id (or the pointer is empty).
    void replace(const SPtr<NBaProperty>& property);

    // The first entry of the id, or an empty pointer.
    SPtr<NBaProperty> find(std::int32_t id) const;
    bool has(std::int32_t id) const;

    // Forward to the first entry of the id; without one they return 0 and
    // leave result as it was.
    std::int32_t getResult(std::int32_t id, SPtr<NBaPropRes>& result) const;
    std::int32_t evaluate(std::int32_t id, NBaPropAttribute* attribute, SPtr<NBaPropRes>& result,
                          const std::string& value) const;
    std::int32_t evaluateForObject(std::int32_t id, NBaPropObject* object, std::int32_t index,
                                   SPtr<NBaPropRes>& result, const std::string& value) const;

    int getSize() const noexcept { return properties.getSize(); }
    SPtr<NBaProperty> getAt(int index) const { return properties.getAt(index); }

private:
    int indexOf(std::int32_t id) const;

    NBaPropertySPtrArray properties;
};
