// VxDataObject: after a confirm failed its optimistic check, the values
// another session stored meanwhile (the latest database version) and the
// attributes in which they differ from this session's before image; before
// a confirm, the attributes that are null although they must not be; and
// the text entry of the session's language of a multilingual attribute.
#include <cstdint>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "foundation/message_ids.h"
#include "foundation/property.h"
#include "foundation/property_result.h"
#include "foundation/status.h"
#include "objects/session.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/member_results.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// The names of the attributes at the indexes (ascending) as the result:
// VT_EMPTY for none, else an array of texts from 0. S_OK, or the report of
// 10099 when the array cannot be made.
HRESULT giveNames(VARIANT& result, NBwClDesc& descriptor, const std::vector<std::int32_t>& indexes)
{
    VariantInit(&result);
    if (indexes.empty()) return S_OK;
    SAFEARRAY* names = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(indexes.size()));
    if (names == nullptr) return reportStatus(VxMsgOleAllocationError);
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(indexes.size()); ++at) {
        VARIANT name;
        VariantInit(&name);
        name.vt = VT_BSTR;
        name.bstrVal = bstrFromUtf8(descriptor.getAttrName(indexes[static_cast<std::size_t>(at)]));
        const HRESULT put = SafeArrayPutElement(names, &at, &name);
        VariantClear(&name);
        if (FAILED(put)) {
            SafeArrayDestroy(names);
            return reportStatus(VxMsgOleAllocationError);
        }
    }
    result.vt = VT_ARRAY | VT_VARIANT;
    result.parray = names;
    return S_OK;
}

// Whether the attribute's "mandatory" property, evaluated without a value,
// holds; an evaluation that fails counts as false.
bool isMandatory(NBwAttrInfo& attribute)
{
    SPtr<NBaPropRes> evaluated;
    if (attribute.getProperty(propIdMandatory, evaluated, std::string()) != 0) return false;
    return evaluated && evaluated->getBool() != 0;
}

}  // namespace

HRESULT VxDataObject::getAttributeImageOnLastConfirm(BSTR attrName, VARIANT* result)
{
    return framed(Member::getAttributeImageOnLastConfirm, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        const SPtr<NBwClassData>& latest = object_->getLatestDbVersion();
        if (!latest) return reportStatus(VxMsgImageNotAvailable, attribute->getName(), descriptor_->getName());
        if (NBaSession* core = coreOf(*session_)) core->countStatistic(VxTotalGetAttributes);
        // The result is not initialised: an action or blob attribute leaves
        // it as the caller passed it.
        VxVariantFromImageValue(*result, attribute, *latest->getValue(index));
        return S_OK;
    });
}

HRESULT VxDataObject::getImageAttrDiffs(VARIANT* result)
{
    return framed(Member::getImageAttrDiffs, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        VariantInit(result);
        const SPtr<NBwClassData>& latest = object_->getLatestDbVersion();
        if (!latest) return reportStatus(VxMsgImageNotAvailable, std::string(), descriptor_->getName());
        // From this session's before image on: its own changes are no
        // difference.
        const SPtr<NBwClassData> before = object_->getBeforeImageData();
        std::vector<std::int32_t> differing;
        for (std::int32_t index = descriptor_->getKeyCount(); index < descriptor_->getAttrCount(); ++index) {
            if (!before->getValue(index)->isEqual(*latest->getValue(index))) differing.push_back(index);
        }
        return giveNames(*result, *descriptor_, differing);
    });
}

HRESULT VxDataObject::getMandatoryFailures(VARIANT* result)
{
    return framed(Member::getMandatoryFailures, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        VariantInit(result);
        NBaSession* core = coreOf(*session_);
        std::vector<std::int32_t> failing;
        for (std::int32_t index = 0; index < descriptor_->getAttrCount(); ++index) {
            object_->ensureLoaded(index);
            if (core != nullptr) core->countStatistic(VxTotalGetAttributes);
            const SPtr<NBwData> value = object_->getClassData()->getValue(index);
            if (!value->isValid()) value->validError();
            if (!value->isNull()) continue;
            // A key is always needed.
            if (index < descriptor_->getKeyCount() || isMandatory(*descriptor_->getAttrInfo(index)))
                failing.push_back(index);
        }
        return giveNames(*result, *descriptor_, failing);
    });
}

HRESULT VxDataObject::getCurrentLangId(BSTR attrName, BSTR* result)
{
    return framed(Member::getCurrentLangId, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        const std::string name = utf8FromBstr(attrName);
        const std::int32_t index = descriptor_->getAttrIndex(name);
        if (!isMultiLanguage(*descriptor_->getAttrInfo(index))) return reportStatus(VxMsgNoMltf, name);
        SPtr<NBwClass> entry;
        object_->refreshMltf(index, &entry, 0);
        std::string language;
        if (entry) {
            entry->ensureLoaded(-2);
            // The language id follows the owner's key in the text class.
            language = entry->getClassData()->getText(descriptor_->getKeyCount());
        }
        giveTexts({{result, language}});
        return S_OK;
    });
}

HRESULT VxDataObject::deleteCurrentMltf(BSTR attrName)
{
    return framed(Member::deleteCurrentMltf, [&]() -> HRESULT {
        const std::string name = utf8FromBstr(attrName);
        const std::int32_t index = descriptor_->getAttrIndex(name);
        if (!isMultiLanguage(*descriptor_->getAttrInfo(index))) return reportStatus(VxMsgNoMltf, name);
        object_->checkMaster();
        SPtr<NBwClass> entry;
        object_->refreshMltf(index, &entry, 0);
        if (!entry) return S_OK;
        entry->setMaster();
        NBwClDesc& textClass = *entry->getClassDesc();
        // The language id and this one text: the entry holds nothing else.
        if (textClass.getAttrCount() - descriptor_->getKeyCount() == 2) {
            entry->deleteObject();
            return S_OK;
        }
        if (entry->setAttributeNull(textClass.getAttrIndex(name)) != 0) raiseNewest();
        // The next read of the attribute fetches its text again.
        if (const NBaSession* core = coreOf(*session_))
            object_->getClassData()->getValue(index)->languageMark =
                static_cast<std::int16_t>(core->getLanguageGeneration() - 1);
        return S_OK;
    });
}

}  // namespace qyx::server
