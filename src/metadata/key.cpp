/*
 * Turns a class descriptor and its key values into the text that names an object. A key reads its
 * values through one pointer, which leads either to the array inside the key or to an array
 * borrowed from the caller. The text is written from left to right: the class part, one part per
 * key attribute, then the subsidiary parts that the descriptor's mode asks for. The helpers in the
 * keytext namespace decide the class part and the subsidiary parts.
 */
#include "metadata/key.h"

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/session_services.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwKey, NBaRefCount, 0xFFFF)

namespace qyx::metadata::keytext {

void begin(std::string& out) { out.clear(); }

void appendClassPart(std::string& out, const NBwClDesc& desc, char separator)
{
    // A descriptor without a root counts as its own root. With view main class V, root R and
    // separator '/', the result is "V/R"; without a view main class it is "R".
    const NBwClDesc* root = desc.getRoot() != nullptr ? desc.getRoot() : &desc;
    if (const NBwClDesc* viewMain = desc.getViewMainDesc()) {
        out += viewMain->getName();
        out += separator;
    }
    out += root->getName();
}

bool hasGroupPart(std::int32_t subsidiaryMode) noexcept
{
    return subsidiaryMode != VxNoSubsidiaries && subsidiaryMode != VxLeafOnlySubsidiaries;
}

bool hasSubsidiaryPart(std::int32_t subsidiaryMode) noexcept
{
    return subsidiaryMode != VxNoSubsidiaries && subsidiaryMode != VxGroupOnlySubsidiaries;
}

}  // namespace qyx::metadata::keytext

namespace keytext = qyx::metadata::keytext;

NBwKey::NBwKey(const SPtr<NBwClDesc>& keyDesc)
    : keyCount(keyDesc->getKeyCount()), ownsValues(true), values(&ownedValues), desc(keyDesc)
{
    const std::int32_t count = desc->getAttrCount();
    // The run ends at the first attribute of another kind, so a value has the same index here as
    // its attribute has in the descriptor. The subsidiary lookup in text() relies on this.
    std::int32_t keyValues = 0;
    while (keyValues < count && desc->getAttrInfo(keyValues)->getKind() == attrKindKey) ++keyValues;
    ownedValues.setSize(keyValues);
    for (std::int32_t index = 0; index < keyValues; ++index)
        ownedValues.setAt(index, NBwData::make(desc->getAttrInfo(index)));
}

NBwKey::NBwKey(const SPtr<NBwClDesc>& keyDesc, NBwDataSPtrArray* borrowed)
    : keyCount(keyDesc->getKeyCount()), ownsValues(false), values(borrowed), desc(keyDesc)
{
}

NBwKey::~NBwKey() = default;

SPtr<NBwData> NBwKey::getValue(std::int32_t index) const
{
    if (values == nullptr || index < 0 || index >= values->getSize()) return SPtr<NBwData>();
    return values->getAt(index);
}

const std::string& NBwKey::keyPartText(std::int32_t index)
{
    // An index outside the array yields an empty reference and ends in the same error as a null
    // value.
    const SPtr<NBwData> value = getValue(index);
    if (value && !value->isValid()) value->validError();
    if (!value || value->isNull()) raiseError(VxMsgIllegalNullValue, desc->getName(), "KEYPART");
    // The value stays alive in the array after the counted copy goes.
    return value->getText(0);
}

void NBwKey::text(std::string& out, char separator)
{
    keytext::begin(out);
    keytext::appendClassPart(out, *desc, separator);

    // The values are read in place: a key text is made for every lookup.
    const int stored = values != nullptr ? values->getSize() : 0;
    for (std::int32_t index = 0; index < keyCount; ++index) {
        out += separator;
        // The separator is already written, so a missing or null value still takes its place:
        // values "7" and null under root R give "R/7/".
        if (index >= stored) continue;
        NBwData* value = values->elementAt(index).get();
        if (value == nullptr) continue;
        if (!value->isValid()) value->validError();
        if (value->isNull()) continue;
        out += value->getText(0);
    }

    const std::int32_t mode = desc->getSubsidiaryMode();
    const bool group = keytext::hasGroupPart(mode);
    const bool subsidiary = keytext::hasSubsidiaryPart(mode);
    if (!group && !subsidiary) return;
    NBwSessionLink* session = desc->getSession();
    const bool withIds = session != nullptr && session->hasSubsidiaryIds(*desc) != 0;
    const auto appendPart = [&](const std::string& attributeName) {
        out += separator;
        // Without ids the part stays empty but keeps its separator, so the number of parts depends
        // on the mode alone.
        if (!withIds) return;
        const std::int32_t index = desc->getAttrIndex(attributeName, 0);
        if (index < 0) return;
        if (const SPtr<NBwData> value = getValue(index)) out += value->getText(0);
    };
    if (group) appendPart(keySubsidiaryGroupIdName);
    if (subsidiary) appendPart(keySubsidiaryIdName);
}
