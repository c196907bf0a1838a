/*
 * Answers property queries about one attribute, by id or by name, with or without a business
 * object. Both name entry points first try a small table of built-in names, which lead to the id
 * path; other names are read as text from the dictionary element. The id path computes two ids
 * itself and looks up the others in the attribute's property container, which takes over missing
 * properties from the domain on first use. evalStaticProperties runs such queries ahead and stores
 * lengths, trimming and nil settings in fields.
 */
#include "metadata/attr_info.h"

#include <algorithm>
#include <array>
#include <strings.h>

#include "foundation/date_text.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/nil_const.h"
#include "foundation/property_result.h"
#include "foundation/utf8_chars.h"
#include "metadata/data_kinds.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwAttrInfo, NBaRefCount, 0xFFFF)

namespace {

struct BuiltInName {
    const char* name;
    std::int32_t id;
};

constexpr std::array<BuiltInName, 8> builtInNames{{
    {"key", propIdKey},
    {"cpptype", NBwAttrInfo::propIdCppType},
    {"len", propIdLen},
    {"default", propIdDefault},
    {"validation", propIdValidation},
    {"mandatory", propIdMandatory},
    {"precision", propIdPrecision},
    {"scale", propIdScale},
}};

// The prefix of a dictionary property text that names another attribute of
// the same object.
constexpr std::string_view attributeReference = "N_ATTR#";

// Returned by reference when there is no owner, so it has to outlive each call; a local string
// would dangle.
const std::string noText;

std::int32_t characterCount(const std::string& text) noexcept
{
    return static_cast<std::int32_t>(qyx::utf8::length(text));
}

}  // namespace

NBwAttrInfo::NBwAttrInfo(NBwAttrOwner* owner, const NDdAttrRef& element, std::int32_t kind, const std::string& name,
                         const std::string& column, const std::string& alias, const std::string& refPath,
                         const SPtr<NBwDomain>& domain, bool persistent, bool surrogate, bool unique, bool copyable,
                         bool readOnly, NBaPropCont* properties, std::int32_t logMode)
    : owner(owner),
      properties(properties),
      domain(domain),
      kind(kind),
      name(name),
      column(column),
      alias(alias),
      refPath(refPath),
      persistent(persistent),
      readOnly(readOnly),
      surrogate(surrogate),
      unique(unique),
      copyable(copyable),
      element(element),
      logMode(logMode),
      ownsProperties(kind != attrKindProperty)
{
    // A container passed in for attrKindProperty stays the caller's and is not deleted here. A
    // null one is replaced by an empty container that this object owns whatever the kind, so the
    // other methods use properties without a null check.
    if (this->properties == nullptr) {
        this->properties = new NBaPropCont;
        ownsProperties = true;
    }
}

NBwAttrInfo::~NBwAttrInfo()
{
    if (ownsProperties) delete properties;
}

const std::string& NBwAttrInfo::getClassName() const { return owner ? owner->getClassName() : noText; }

const std::string& NBwAttrInfo::getTableName() const { return owner ? owner->getTableName() : noText; }

std::int32_t NBwAttrInfo::builtInPropertyId(std::string_view propertyName) noexcept
{
    for (const BuiltInName& entry : builtInNames) {
        const std::string_view known(entry.name);
        // The sizes are compared first because a string_view need not end in a zero byte and
        // strncasecmp alone would accept a longer name: "LEN" finds "len", but "length" (6 against
        // 3 characters) does not.
        if (known.size() == propertyName.size() &&
            ::strncasecmp(known.data(), propertyName.data(), known.size()) == 0) {
            return entry.id;
        }
    }
    // 0 means "not built in" to the callers, so no table entry may carry the id 0.
    return 0;
}

// Adds the domain's property object itself to this attribute's container, so later lookups of the
// id find it there without asking the domain. False when there is no domain or it lacks the
// property.
bool NBwAttrInfo::adoptDomainProperty(std::int32_t id)
{
    if (!domain) return false;
    SPtr<NBaProperty> inherited = domain->properties.find(id);
    if (!inherited) return false;
    properties->add(inherited);
    return true;
}

// Not a pure query: a property found only in the domain is added to the container as a side
// effect. The key and cpptype ids are computed in evaluateById and therefore exist for every
// attribute.
bool NBwAttrInfo::hasProperty(std::int32_t id)
{
    if (id == propIdKey || id == propIdCppType) return true;
    if (properties->has(id)) return true;
    return adoptDomainProperty(id);
}

bool NBwAttrInfo::hasPropertyName(std::string_view propertyName)
{
    if (const std::int32_t id = builtInPropertyId(propertyName)) return hasProperty(id);
    NDdAttr* attr = element.get();
    return attr != nullptr && attr->hasProperty(propertyName);
}

std::int32_t NBwAttrInfo::evaluateById(std::int32_t id, NBaPropObject* object, std::int32_t index, bool forObject,
                                       SPtr<NBaPropRes>& result, const std::string& value)
{
    // Only queries made for an object are refused for an action; evalStaticProperties can still
    // query action attributes because it takes the path without an object.
    if (forObject && getDomainType() == domTypeAction) {
        raiseError(VxMsgInvalidGetSetNotAllowed, getClassName(), name);
    }
    if (id == propIdKey) {
        result = new NBaPropResBool(kind == attrKindKey ? 1 : 0);
        return 0;
    }
    if (id == propIdCppType) {
        result = new NBaPropResInt32(getDomainType());
        return 0;
    }
    // The outcome is ignored on purpose: if the domain has no such property either, the
    // container's own evaluation decides the code and the result.
    if (!properties->has(id)) adoptDomainProperty(id);
    return forObject ? properties->evaluateForObject(id, object, index, result, value)
                     : properties->evaluate(id, this, result, value);
}

std::int32_t NBwAttrInfo::getProperty(std::int32_t id, SPtr<NBaPropRes>& result, const std::string& value)
{
    return evaluateById(id, nullptr, 0, false, result, value);
}

std::int32_t NBwAttrInfo::getObjectProperty(std::int32_t id, NBaPropObject* object, std::int32_t index,
                                            SPtr<NBaPropRes>& result, const std::string& value)
{
    return evaluateById(id, object, index, true, result, value);
}

std::int32_t NBwAttrInfo::evaluateByName(std::string_view propertyName, NBaPropObject* object, std::int32_t index,
                                         bool forObject, SPtr<NBaPropRes>& result, const std::string& value)
{
    if (const std::int32_t id = builtInPropertyId(propertyName)) {
        return evaluateById(id, object, index, forObject, result, value);
    }
    NDdAttr* attr = element.get();
    const std::string text = attr != nullptr ? attr->getPropertyValue(propertyName) : std::string();
    // Text without the prefix is the answer as it stands; without a dictionary element that is an
    // empty string, still with code 0.
    if (!std::string_view(text).starts_with(attributeReference)) {
        result = new NBaPropResString(text);
        return 0;
    }
    // A reference to another attribute can only be resolved against an object, and the lines below
    // dereference it, so the error has to end the call here.
    if (!forObject || object == nullptr) raiseError(VxMsgValObjectDep, std::string(propertyName));
    // What follows the prefix is the attribute name: "N_ATTR#CITY" looks up "CITY".
    const std::int32_t other = object->getAttrIndex(text.substr(attributeReference.size()));
    // Must come before getText, so that the other attribute's value is loaded when it is read.
    object->ensureLoaded(other);
    result = new NBaPropResString(object->getText(other));
    return 0;
}

std::int32_t NBwAttrInfo::getPropertyByName(std::string_view propertyName, SPtr<NBaPropRes>& result,
                                            const std::string& value)
{
    return evaluateByName(propertyName, nullptr, 0, false, result, value);
}

std::int32_t NBwAttrInfo::getObjectPropertyByName(std::string_view propertyName, NBaPropObject* object,
                                                  std::int32_t index, SPtr<NBaPropRes>& result,
                                                  const std::string& value)
{
    return evaluateByName(propertyName, object, index, true, result, value);
}

// Evaluates without an object and with an empty value. On a non-zero code or a missing result it
// returns false and leaves number untouched, so a default set by the caller survives.
bool NBwAttrInfo::readInt32(std::int32_t id, std::int32_t& number)
{
    SPtr<NBaPropRes> result;
    if (getProperty(id, result, std::string()) != 0 || !result) return false;
    number = result->getInt32();
    return true;
}

bool NBwAttrInfo::readText(std::int32_t id, std::string& text)
{
    SPtr<NBaPropRes> result;
    if (getProperty(id, result, std::string()) != 0 || !result) return false;
    result->getString(text);
    return true;
}

void NBwAttrInfo::evalStaticProperties()
{
    // -1 stands for "no length" and remains when the length property is absent or cannot be read.
    displayLen = -1;
    if (hasProperty(propIdLen)) readInt32(propIdLen, displayLen);
    if (hasProperty(propIdChunkSize)) readInt32(propIdChunkSize, chunkSize);

    switch (getDomainType()) {
    case domTypeAction:
        persistent = false;
        copyable = false;
        break;
    case domTypeText: {
        SPtr<NBaPropRes> result;
        // Needs no hasProperty call first, since evaluateById takes the property over from the
        // domain itself; trim keeps its earlier value if the evaluation fails.
        if (getProperty(propIdTrim, result, std::string()) == 0 && result) trim = result->getBool() != 0;
        break;
    }
    case domTypeDate:
    case domTypeTime:
    case domTypeTimestamp: {
        std::string format;
        if (hasProperty(propIdDbFormat)) readText(propIdDbFormat, format);
        // Replaces a length read above and is never below 30: a format of 19 characters gives 30,
        // one of 35 gives 35.
        displayLen = std::max<std::int32_t>(formattedLength(format), 30);
        break;
    }
    case domTypeBoolean: {
        std::string trueText;
        std::string falseText;
        readText(propIdTrueMap, trueText);
        readText(propIdFalseMap, falseText);
        // Wide enough for the longer of the two texts, counted in characters rather than bytes:
        // with no length (-1), "yes" and "no" give 3.
        displayLen = std::max({displayLen, characterCount(trueText), characterCount(falseText)});
        break;
    }
    default: break;
    }

    // The defaults are set before the lookup, so a repeated call drops earlier nil settings, and
    // an attribute without a usable nil property ends with the standard marker and both
    // permissions off.
    nilText = nilMarker;
    nilSetAllowed = false;
    nilGetSetAllowed = false;
    SPtr<NBaPropRes> nilResult;
    if (hasProperty(propIdNil) && getProperty(propIdNil, nilResult, std::string()) == 0 && nilResult) {
        SPtr<NBwNilConst> nil;
        nilResult->getNil(nil);
        if (nil) {
            nil->getText(nilText);
            nilSetAllowed = nil->setAllowed() != 0;
            nilGetSetAllowed = nil->getSetAllowed() != 0;
        }
    }
}

std::string NBwAttrInfo::formatDateTime(std::int32_t typeCode, const qyx::platform::DateTime& value)
{
    switch (typeCode) {
    case domTypeDate: return NBwDate::dateToText(value, this, 0);
    case domTypeTime: return NBwTime::timeToText(value, this, 0);
    // Any code other than date or time is formatted as a timestamp, so callers must not pass codes
    // of other kinds.
    default: return NBwTimestamp::timestampToText(value, this, 0);
    }
}

bool NBwAttrInfo::containsRef(const NBaRefCount* reference) const noexcept
{
    for (int i = 0; i < refs.getSize(); ++i) {
        // Compares addresses, not contents: an equal but separate object does not count as
        // contained.
        if (refs.getAt(i).get() == reference) return true;
    }
    return false;
}
