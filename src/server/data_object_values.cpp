// The attribute values of VxDataObject: reading, setting, the change test,
// normalising, the NULL tests, the previous and before-image values and the
// evaluation of an attribute's properties.
#include <string>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/nil_const.h"
#include "foundation/property.h"
#include "foundation/property_result.h"
#include "foundation/trace.h"
#include "metadata/domain.h"
#include "objects/session.h"
#include "server/call_back.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// The result of getNormalizedValue's validation, kept until the next call
// and released at the end.
SPtr<NBaPropRes>& validationResult()
{
    // One holder serves every data object in the process, not one per object: the static is built
    // on the first call and handed out by reference, so getObjectProperty can fill it in place.
    static SPtr<NBaPropRes> holder;
    return holder;
}

// VARIANT_TRUE is -1, so a plain conversion of true, which gives 1, would fail a client's
// comparison with VARIANT_TRUE.
VARIANT_BOOL truth(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// Decides whether converted input stands for null: either the conversion flagged it, or its text
// equals the attribute's nil text. With nil text "0", the input "0" is null but "00" is a value. A
// nil text equal to nilMarker switches the text comparison off, so a client's text that happens to
// equal the marker stays an ordinary value and only the flag counts.
bool meansNull(const NBwAttrInfo& attribute, const std::string& text, bool isNull)
{
    const std::string& nilText = attribute.getNilText();
    return isNull || (text == nilText && nilText != nilMarker);
}

// ---- Shared steps ----

SPtr<NBwAttrInfo> VxDataObject::findAttribute(BSTR name, std::int32_t& index) const
{
    // The final 0 makes this the lookup whose result may be null; callers test it and report
    // VxMsgNoTranslationFound themselves.
    return descriptor_->findAttrInfo(utf8FromBstr(name), index, 0);
}

SPtr<NBwAttrInfo> VxDataObject::attributeOf(BSTR name, std::int32_t& index) const
{
    // Callers dereference this result without a test, so they rely on the final 1 to end the call
    // for an unknown name instead of yielding null.
    return descriptor_->findAttrInfo(utf8FromBstr(name), index, 1);
}

// For members that hand a status back as their result; raiseBlob carries the same message out of
// helpers that return something other than an HRESULT.
HRESULT VxDataObject::reportBlob(const NBwAttrInfo& attribute) const
{
    return reportStatus(VxMsgOperationNotAllowedOnBlob, attribute.getName(), descriptor_->getName());
}

void VxDataObject::raiseBlob(const NBwAttrInfo& attribute) const
{
    raiseError(VxMsgOperationNotAllowedOnBlob, attribute.getName(), descriptor_->getName());
}

SPtr<NBwData> VxDataObject::loadedValue(std::int32_t index) const
{
    // Loading comes first, since getValue on the class data does not go through the object and
    // could otherwise give a value not yet read. An invalid value is turned into its error here,
    // so callers may test and compare what they get.
    object_->ensureLoaded(index);
    SPtr<NBwData> value = object_->getClassData()->getValue(index);
    if (!value->isValid()) value->validError();
    return value;
}

bool VxDataObject::isMultiLanguage(const NBwAttrInfo& attribute) const
{
    // Both parts are needed: the class has language texts at all, and this attribute refers to
    // one. An index of -1 means it does not.
    return descriptor_->getHasMltf() && attribute.getMltfRefIndex() != -1;
}

// ---- The two setters ----

bool VxDataObject::setAttributeValue(std::int32_t index, const VARIANT& value)
{
    const SPtr<NBwAttrInfo> attribute = descriptor_->getAttrInfo(index);
    const std::string& className = descriptor_->getName();
    // Key attributes occupy the lowest indexes: with a key count of 2, indexes 0 and 1 are the
    // key. They can be set only until the object is inserted or persistent.
    if (index < descriptor_->getKeyCount() && object_->isPersistentOrInserted() != 0)
        raiseError(VxMsgModifyKey, attribute->getName(), className);
    if (attribute->isReadOnly()) raiseError(VxMsgModifyReadonly, attribute->getName(), className);
    std::string text;
    bool isNull = false;
    if (VxVariantToDataString(value, text, attribute->getDomainType(), isNull, attribute, true) == 0)
        raiseError(VxMsgBadVariantType, attribute->getName(), className);

    // From here a real value and a null take separate paths. A blob is refused only in this
    // branch; a null for a blob goes on to setAttributeNullValue, which can handle it.
    if (!meansNull(*attribute, text, isNull)) {
        if (attribute->getDomainType() == domTypeBlob) raiseBlob(*attribute);
        const SPtr<NBwData> current = loadedValue(index);
        // Worked out before anything is written, because afterwards the stored text would equal
        // the new one and every call would report no change. A current null counts as changed
        // whatever its text is.
        const bool changed = current->isNull() || object_->getClassData()->getText(index) != text;
        if (isMultiLanguage(*attribute)) {
            // The text is stored in the entry of the current language, an object of another class,
            // so the attribute is looked up there by name; this class's index would not fit.
            // Because the owner itself is not written to, it has to be marked as modified
            // separately.
            const SPtr<NBwClass> entry = languageEntryForChange(index);
            if (entry->setAttribute(entry->getClassDesc()->getAttrIndex(attribute->getName()), text) != 0)
                raiseNewest();
            object_->setModified();
            return changed;
        }
        if (object_->setAttribute(index, text) != 0) raiseNewest();
        // The text entries carry the owner's key.
        if (index < descriptor_->getKeyCount() && descriptor_->getHasMltf() &&
            object_->propagateToRefContainers(index, text, 0) != 0)
            raiseNewest();
        return changed;
    }
    // An attribute whose nil text is nilMarker does not accept null. The test stands before the
    // load and the write, so a refused null leaves the object as it was.
    if (attribute->getNilText() == nilMarker) raiseError(VxMsgIllegalNullValue, className, attribute->getName());
    const SPtr<NBwData> current = loadedValue(index);
    const bool changed = !current->isNull();
    setAttributeNullValue(index);
    // The null went into the language entry, not into the value held here. Setting the mark one
    // behind the session's language generation, 6 when the generation is 7, makes the held value
    // look out of date. Without a core session there is no generation to compare with and the mark
    // is left alone.
    if (isMultiLanguage(*attribute)) {
        // The next load reads the text entry again.
        if (const NBaSession* core = coreOf(*session_))
            object_->getClassData()->getValue(index)->languageMark =
                static_cast<std::int16_t>(core->getLanguageGeneration() - 1);
    }
    return changed;
}

// Repeats the key test, but not the read-only and nilMarker tests, which setAttributeValue makes
// before coming here. A caller that enters directly has to make those itself.
void VxDataObject::setAttributeNullValue(std::int32_t index)
{
    const SPtr<NBwAttrInfo> attribute = descriptor_->getAttrInfo(index);
    if (index < descriptor_->getKeyCount() && object_->isPersistentOrInserted() != 0)
        raiseError(VxMsgModifyKey, attribute->getName(), descriptor_->getName());
    if (attribute->getDomainType() == domTypeBlob) {
        // Written into the column at once, in a transaction of its own.
        if (object_->setBlobAttributeNull(index) != 0) raiseNewest();
        return;
    }
    if (isMultiLanguage(*attribute)) {
        const SPtr<NBwClass> entry = languageEntryForChange(index);
        if (entry->setAttributeNull(entry->getClassDesc()->getAttrIndex(attribute->getName())) != 0) raiseNewest();
        object_->setModified();
        return;
    }
    if (object_->setAttributeNull(index) != 0) raiseNewest();
    // A key is also held by the language entries, so they must follow the owner. The 1 marks the
    // propagated value as null and the text is then only a filler; setAttributeValue passes the
    // real text with 0.
    if (index < descriptor_->getKeyCount() && descriptor_->getHasMltf() &&
        object_->propagateToRefContainers(index, std::string(), 1) != 0)
        raiseNewest();
}

// Gives the language entry that a setter is about to write to. The owner is checked before the
// entry is fetched, and the entry is made master before the caller changes it. The final 1 asks
// for an entry to write to, and the result is used without a null test; beforeImageValue passes 0
// and has to expect none.
SPtr<NBwClass> VxDataObject::languageEntryForChange(std::int32_t index)
{
    object_->checkMaster();
    SPtr<NBwClass> entry;
    object_->refreshMltf(index, &entry, 1);
    entry->setMaster();
    return entry;
}

// Turns the failure of a core call into an error by raising the status that call left in the
// session. Call it directly after the failure, since another core call in between could leave a
// newer status.
void VxDataObject::raiseNewest() const
{
    NBaSession* core = coreOf(*session_);
    if (core == nullptr) raiseError(VxMsgNoSession, std::string());
    // This has to leave by an exception. If it ever returned, control would reach the unreachable
    // mark below, which is undefined behaviour.
    core->raiseLastStatus();
    // The virtual call does not carry the attribute.
    __builtin_unreachable();
}

// ---- Members ----

HRESULT VxDataObject::getAttribute(BSTR attrName, VARIANT* result)
{
    return framed(Member::getAttribute, [&]() -> HRESULT {
        // The text "2" is the position of the missing argument in the member's parameter list; the
        // other members follow the same rule.
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = findAttribute(attrName, index);
        if (!attribute) return reportStatus(VxMsgNoTranslationFound, utf8FromBstr(attrName));
        if (attribute->getDomainType() == domTypeBlob) return reportBlob(*attribute);
        VxVariantFromAttribute(*result, object_, attribute->getDomainType(), index, false);
        return S_OK;
    });
}

HRESULT VxDataObject::getAttributeByString(BSTR attrName, BSTR* result)
{
    return framed(Member::getAttributeByString, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = findAttribute(attrName, index);
        if (!attribute) return reportStatus(VxMsgNoTranslationFound, utf8FromBstr(attrName));
        if (attribute->getDomainType() == domTypeBlob) return reportBlob(*attribute);
        // getText reads the class data directly, so the attribute must be loaded first. Null is
        // not told apart here; a client that needs to know asks isAttributeNull.
        object_->ensureLoaded(index);
        *result = bstrFromUtf8(object_->getClassData()->getText(index));
        return S_OK;
    });
}

HRESULT VxDataObject::setAttribute(BSTR attrName, VARIANT value, VARIANT_BOOL* result)
{
    return framed(Member::setAttribute, [&]() -> HRESULT {
        // Tested before the write, so a call that could not report its outcome changes nothing.
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        std::int32_t index = -1;
        if (!findAttribute(attrName, index)) return reportStatus(VxMsgNoTranslationFound, utf8FromBstr(attrName));
        *result = truth(setAttributeValue(index, value));
        return S_OK;
    });
}

HRESULT VxDataObject::willAttributeChange(BSTR attrName, VARIANT value, VARIANT_BOOL* willRepresentationChange,
                                          VARIANT_BOOL* result)
{
    // A dry run of setAttributeValue with the same conversion and the same null rule, but no
    // write. The key, read-only and nilMarker tests are not made, so an answer of true does not
    // promise that setAttribute will accept the value.
    return framed(Member::willAttributeChange, [&]() -> HRESULT {
        if (willRepresentationChange == nullptr) return reportStatus(VxMsgBadObject, "3");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = findAttribute(attrName, index);
        const std::string name = utf8FromBstr(attrName);
        if (!attribute) return reportStatus(VxMsgNoTranslationFound, name);
        const std::int32_t domainType = attribute->getDomainType();
        if (domainType == domTypeBlob) raiseBlob(*attribute);
        std::string text;
        bool isNull = false;
        if (VxVariantToDataString(value, text, domainType, isNull, attribute, true) == 0)
            raiseError(VxMsgBadVariantType, attribute->getName(), descriptor_->getName());

        const SPtr<NBwData> current = loadedValue(index);
        bool changes = false;
        bool representation = false;
        if (meansNull(*attribute, text, isNull)) {
            changes = representation = !current->isNull();
        } else {
            const std::string currentText = current->isNull() ? std::string() : current->getText(0);
            // Compares converted texts. When they agree and the client passed a string for a
            // non-text attribute, the raw string is compared as well: if "1.50" converts to a
            // stored "1.5", the value does not change but its representation does.
            changes = representation = current->isNull() || currentText != text;
            // The value stays, but its written form would change.
            if (!changes && value.vt == VT_BSTR && domainType != domTypeText)
                representation = utf8FromBstr(value.bstrVal) != currentText;
        }
        QYX_TRACE(5, "Attribute " << name << " will "
                                  << (changes ? "" : (representation ? "representation " : "not ")) << "change");
        *willRepresentationChange = truth(representation);
        *result = truth(changes);
        return S_OK;
    });
}

HRESULT VxDataObject::getNormalizedValue(VARIANT attr, VARIANT inVal, VARIANT* result)
{
    return framed(Member::getNormalizedValue, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        const VARIANT* named = followVariantReferences(&attr);
        if (named == nullptr) return reportStatus(VxMsgBadObject, "1");
        std::int32_t index = -1;
        SPtr<NBwAttrInfo> attribute;
        // A string names the attribute; anything else is taken as its index, so a VT_I2 of 3 means
        // index 3.
        if (named->vt == VT_BSTR) {
            attribute = attributeOf(named->bstrVal, index);
        } else {
            // Converted apart from the client's VARIANT, which keeps what
            // it holds (an object keeps its reference).
            VARIANT number;
            VariantInit(&number);
            const HRESULT hr = VariantChangeType(&number, named, 0, VT_I4);
            const std::int32_t asked = number.lVal;
            // The number is read before the clear, and the outcome is tested after it, so the
            // temporary is released on both paths.
            VariantClear(&number);
            if (FAILED(hr)) return reportStatus(VxMsgBadObject, "1");
            attribute = descriptor_->getAttrInfo(asked);
            index = asked;
        }
        const std::int32_t domainType = attribute->getDomainType();
        if (domainType == domTypeBlob) return reportBlob(*attribute);
        std::string text;
        bool isNull = false;
        if (VxVariantToDataString(inVal, text, domainType, isNull, attribute, true) == 0)
            return reportStatus(VxMsgBadVariantType, attribute->getName(), descriptor_->getName());
        // Initialised rather than cleared: an out parameter may hold garbage, which VariantClear
        // would try to free.
        VariantInit(result);
        // Null is answered at once as VT_NULL and never reaches the validation.
        if (meansNull(*attribute, text, isNull)) {
            result->vt = VT_NULL;
            return S_OK;
        }
        SPtr<NBaPropRes>& holder = validationResult();
        if (attribute->getObjectProperty(propIdValidation, object_->getClassData()->getObject(), index, holder, text) !=
            0)
            raiseNewest();
        // A detached value that serves only to convert the text into the attribute's type; the
        // object's own value is not touched.
        const SPtr<NBwData> normalized = NBwData::make(attribute);
        normalized->setText(text);
        VxVariantFromValue(*result, *normalized);
        return S_OK;
    });
}

HRESULT VxDataObject::isAttributeNull(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isAttributeNull, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        if (attribute->getDomainType() == domTypeBlob) {
            // A blob's null state is asked of the object rather than read from the loaded values,
            // and only a persistent object can answer.
            if (object_->isPersistent() == 0)
                return reportStatus(VxMsgBlobNotFromDb, attribute->getName(), descriptor_->getName());
            *result = truth(object_->isBlobAttributeNull(index) != 0);
            return S_OK;
        }
        *result = truth(loadedValue(index)->isNull());
        return S_OK;
    });
}

HRESULT VxDataObject::getAttributePrevious(BSTR attrName, VARIANT* result)
{
    return framed(Member::getAttributePrevious, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        if (attribute->getDomainType() == domTypeBlob) return reportBlob(*attribute);
        const SPtr<NBwData> value = loadedValue(index);
        VariantInit(result);
        // Only a value in the state changedAgain has a previous one. Otherwise the result stays
        // VT_EMPTY, which a client can tell from a previous value that was null.
        if (value->getChangeState() != NBwData::changedAgain) return S_OK;
        VxVariantFromText(*result, attribute, value->isBeforeNull() ? std::string() : value->beforeTextValue(),
                          value->isBeforeNull());
        return S_OK;
    });
}

HRESULT VxDataObject::isAttributePreviousNull(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isAttributePreviousNull, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        if (attribute->getDomainType() == domTypeBlob) return reportBlob(*attribute);
        // False covers two cases: the previous value was not null, or there is none. In the second
        // case getAttributePrevious answers VT_EMPTY.
        const SPtr<NBwData> value = loadedValue(index);
        *result = truth(value->getChangeState() == NBwData::changedAgain && value->isBeforeNull());
        return S_OK;
    });
}

HRESULT VxDataObject::getAttributeBeforeImage(BSTR attrName, VARIANT* result)
{
    return framed(Member::getAttributeBeforeImage, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        const SPtr<NBwData> value = beforeImageValue(*attribute, index);
        if (attribute->getDomainType() == domTypeBlob) return reportBlob(*attribute);
        VariantInit(result);
        // No value means that a multi-language attribute has no entry in the current language,
        // which clients see as null.
        if (!value) {
            result->vt = VT_NULL;
            return S_OK;
        }
        if (!value->isValid()) value->validError();
        // Every decimal is a decimal object here, the floating ones too; a
        // currency is its text changed under the neutral locale.
        if (value->isNull()) result->vt = VT_NULL;
        else VxVariantFromImageValue(*result, attribute, *value);
        return S_OK;
    });
}

HRESULT VxDataObject::isAttributeBeforeImageNull(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isAttributeBeforeImageNull, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        if (attribute->getDomainType() == domTypeBlob) return reportBlob(*attribute);
        const SPtr<NBwData> value = beforeImageValue(*attribute, index);
        // A missing value counts as null, in step with the VT_NULL of getAttributeBeforeImage, and
        // must be ruled out before validity is asked.
        if (value && !value->isValid()) value->validError();
        *result = truth(!value || value->isNull());
        return S_OK;
    });
}

// Yields the value as it stands in the before-image data, from the object itself or, for a
// multi-language attribute, from its language entry. Callers must test for null and check validity
// themselves.
SPtr<NBwData> VxDataObject::beforeImageValue(const NBwAttrInfo& attribute, std::int32_t index) const
{
    if (!isMultiLanguage(attribute)) return object_->getBeforeImageData()->getValue(index);
    // The text entry of the current language, none when there is none.
    SPtr<NBwClass> entry;
    object_->refreshMltf(index, &entry, 0);
    if (!entry) return SPtr<NBwData>();
    return entry->getBeforeImageData()->getValue(entry->getClassDesc()->getAttrIndex(attribute.getName()));
}

HRESULT VxDataObject::evalProperty(BSTR attrName, BSTR propName, BSTR value, VARIANT* result)
{
    return framed(Member::evalProperty, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        object_->ensureLoaded(index);
        // Fetched without loadedValue's validity check, so an invalid value does not end the call
        // and its properties can still be evaluated.
        const SPtr<NBwData> current = object_->getClassData()->getValue(index);
        std::string property = utf8FromBstr(propName);
        // The prefix is dropped only when the full name is unknown, so a property whose own name
        // begins with "UI" wins. "UIvalidation" otherwise becomes "validation" and also gets the
        // numeric treatment below.
        if (!current->hasPropertyName(property) && property.starts_with("UI")) property.erase(0, 2);
        VariantInit(result);
        if (!current->hasPropertyName(property)) {
            result->vt = VT_NULL;
            return S_OK;
        }
        std::string text = utf8FromBstr(value);
        const std::int32_t domainType = attribute->getDomainType();
        // Only validation of decimals and currencies gets its text normalised; for other
        // properties and types the client's text is passed on as given.
        if (property == "validation" && (domainType == domTypeDecimal || domainType == domTypeCurrency))
            VxNormalizeNumericText(text);
        SPtr<NBaPropRes> evaluated;
        current->getPropertyByName(property, object_->getClassData()->getObject(), index, evaluated, text);
        VxVariantFromData(result, attribute->getName(), property, evaluated);
        return S_OK;
    });
}

}  // namespace qyx::server
