// NBwAttrInfo: the attribute descriptor, one attribute of one class
// descriptor: its names, domain, flags, own property container, the values
// computed once from its properties (display length, chunk size, trim, nil
// text and flags), its log mode and the references in which it is a FROM
// attribute. The value objects of the attribute hold a counted pointer to it
// and ask it for their properties.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/attr_ref_elements.h"
#include "foundation/property_container.h"
#include "foundation/property_targets.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"
#include "metadata/domain.h"

class NBwClDesc;
class NBwRefDesc;

// What an attribute descriptor reads of the class descriptor it belongs to.
// The class descriptor implements it.
class NBwAttrOwner {
public:
    virtual ~NBwAttrOwner() = default;

    // The class name and the physical table name.
    virtual const std::string& getClassName() const = 0;
    virtual const std::string& getTableName() const = 0;
    // The class descriptor itself, or null for an owner that is none.
    virtual NBwClDesc* getClassDesc() noexcept = 0;
};

// Attribute kinds.
enum NBwAttrKind : std::int32_t {
    attrKindPlain = 1,
    attrKindKey = 2,
    attrKindProperty = 3,  // a property a business object carries beyond its class's attributes
};

// Log modes.
enum NBwLogMode : std::int32_t {
    logAlways = 0,
    logNever = 1,
    logOnChange = 2,
};

class NBwAttrInfo : public NBaRefCount, public NBaPropAttribute {
    QYX_DECLARE_RUNTIME_CLASS(NBwAttrInfo)
public:
    // Property ids answered by the descriptor itself: whether the attribute
    // is a key (boolean), and the domain's type code (integer).
    static constexpr std::int32_t propIdCppType = 14;

    // Stores the arguments and takes the property container over (owned
    // unless kind is 3; a null container gives an empty one of its own).
    // trim 1, the nil flags 0, mltfRefIndex -1, displayLen -1, nilText
    // empty, no references. evalStaticProperties computes the cached values.
    NBwAttrInfo(NBwAttrOwner* owner, const NDdAttrRef& element, std::int32_t kind, const std::string& name,
                const std::string& column, const std::string& alias, const std::string& refPath,
                const SPtr<NBwDomain>& domain, bool persistent, bool surrogate, bool unique, bool copyable,
                bool readOnly, NBaPropCont* properties, std::int32_t logMode);
    NBwAttrInfo(const NBwAttrInfo&) = delete;
    NBwAttrInfo& operator=(const NBwAttrInfo&) = delete;
    ~NBwAttrInfo() override;

    // Display length, chunk size, trim and the nil fields; an attribute of
    // the action domain becomes neither persistent nor copyable.
    void evalStaticProperties();

    // Whether the attribute has a property of the id: "key" and "cpptype"
    // always; otherwise the own container's, or the domain's, which is then
    // copied into the own container.
    bool hasProperty(std::int32_t id);
    // For a built-in name its id's answer; for another name whether the
    // dictionary element has a property of that name.
    bool hasPropertyName(std::string_view propertyName);

    // Evaluations into a counted result: 0, or the status code the
    // evaluation reports. A property the own container lacks is copied from
    // the domain first. For an object, an attribute of the action domain
    // raises 10070 (VxMsgInvalidGetSetNotAllowed) with class and attribute.
    std::int32_t getProperty(std::int32_t id, SPtr<NBaPropRes>& result, const std::string& value) override;
    std::int32_t getObjectProperty(std::int32_t id, NBaPropObject* object, std::int32_t index,
                                   SPtr<NBaPropRes>& result, const std::string& value) override;
    // By name: a built-in name by its id; any other name gives the text of
    // the dictionary element's property as a text result, except that a text
    // "N_ATTR#a" stands for the current text of attribute a of the object:
    // without an object that raises 10007 (VxMsgValObjectDep) with the
    // property name; an unknown a raises 10039 from the object's class.
    std::int32_t getPropertyByName(std::string_view propertyName, SPtr<NBaPropRes>& result, const std::string& value);
    std::int32_t getObjectPropertyByName(std::string_view propertyName, NBaPropObject* object, std::int32_t index,
                                         SPtr<NBaPropRes>& result, const std::string& value);

    // The id of a built-in property name (key, cpptype, len, default,
    // validation, mandatory, precision, scale; any letter case), else 0.
    static std::int32_t builtInPropertyId(std::string_view propertyName) noexcept;

    // ---- NBaPropAttribute ----
    const std::string& getName() const override { return name; }
    // The owner's class name (empty without an owner).
    const std::string& getClassName() const override;
    std::int32_t getDomainType() const override { return domain ? domain->type : -1; }
    std::int32_t getDomainSubtype() const override { return domain ? domain->subtype : -1; }
    // The length kept from the len property: the display length.
    std::int32_t getLength() const override { return displayLen; }
    // The value text of a date, time or timestamp by the dbformat.
    std::string formatDateTime(std::int32_t typeCode, const qyx::platform::DateTime& value) override;

    // ---- Fields ----
    NBwAttrOwner* getOwner() const noexcept { return owner; }
    NBwClDesc* getOwnerDesc() const noexcept { return owner ? owner->getClassDesc() : nullptr; }
    NBaPropCont* getProperties() const noexcept { return properties; }
    const SPtr<NBwDomain>& getDomain() const noexcept { return domain; }
    std::int32_t getKind() const noexcept { return kind; }
    bool isKey() const noexcept { return kind == attrKindKey; }
    const std::string& getColumn() const noexcept { return column; }
    const std::string& getAlias() const noexcept { return alias; }
    const std::string& getRefPath() const noexcept { return refPath; }
    bool isPersistent() const noexcept { return persistent; }
    bool isReadOnly() const noexcept { return readOnly; }
    bool isSurrogate() const noexcept { return surrogate; }
    bool isUnique() const noexcept { return unique; }
    bool isCopyable() const noexcept { return copyable; }
    bool getTrim() const noexcept { return trim; }
    bool getNilGetSetAllowed() const noexcept { return nilGetSetAllowed; }
    const NDdAttrRef& getElement() const noexcept { return element; }
    std::int32_t getChunkSize() const noexcept { return chunkSize; }
    std::int32_t getMltfRefIndex() const noexcept { return mltfRefIndex; }
    void setMltfRefIndex(std::int32_t index) noexcept { mltfRefIndex = index; }
    std::int32_t getDisplayLen() const noexcept { return displayLen; }
    const std::string& getNilText() const noexcept { return nilText; }
    bool getNilSetAllowed() const noexcept { return nilSetAllowed; }
    std::int32_t getLogMode() const noexcept { return logMode; }
    // The owner's table (empty without an owner).
    const std::string& getTableName() const;

    // The references of the owner in which this attribute is a FROM
    // attribute. They are kept as counted objects of the reference
    // descriptor's base class; the templates convert where NBwRefDesc is
    // complete.
    int getRefCount() const noexcept { return refs.getSize(); }
    template <class R = NBwRefDesc>
    R* getRef(int index) const
    {
        return static_cast<R*>(refs.getAt(index).get());
    }
    template <class R = NBwRefDesc>
    void addReference(R* reference)
    {
        refs.add(SPtr<NBaRefCount>(static_cast<NBaRefCount*>(reference)));
    }
    // True when the given reference descriptor object is one of them.
    template <class R = NBwRefDesc>
    bool isInReference(const R* reference) const
    {
        return containsRef(static_cast<const NBaRefCount*>(reference));
    }

private:
    bool containsRef(const NBaRefCount* reference) const noexcept;
    // Copies the domain's property of the id into the own container; false
    // when the domain has none.
    bool adoptDomainProperty(std::int32_t id);
    std::int32_t evaluateById(std::int32_t id, NBaPropObject* object, std::int32_t index, bool forObject,
                              SPtr<NBaPropRes>& result, const std::string& value);
    std::int32_t evaluateByName(std::string_view propertyName, NBaPropObject* object, std::int32_t index,
                                bool forObject, SPtr<NBaPropRes>& result, const std::string& value);
    // The integer and text results of an evaluation without an object.
    bool readInt32(std::int32_t id, std::int32_t& number);
    bool readText(std::int32_t id, std::string& text);

    NBwAttrOwner* owner;
    NBaPropCont* properties;
    SPtr<NBwDomain> domain;
    std::int32_t kind;
    std::string name;
    std::string column;
    std::string alias;
    std::string refPath;
    bool persistent;
    bool readOnly;
    bool surrogate;
    bool unique;
    bool copyable;
    bool trim = true;
    bool nilGetSetAllowed = false;
    NDdAttrRef element;
    std::int32_t chunkSize = 0;
    NBaRefCountSPtrArray refs;
    std::int32_t mltfRefIndex = -1;
    std::int32_t displayLen = -1;
    std::string nilText;
    bool nilSetAllowed = false;
    std::int32_t logMode;
    bool ownsProperties;
};
