// VxDataObject as a query by example: the filled attributes of the wrapped
// object select the stored object or the container of stored objects whose
// attributes equal them; the session's lookups by value array fill a new
// scratch object from two arrays first.
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "metadata/order_by.h"
#include "metadata/sel_info.h"
#include "metadata/selection.h"
#include "objects/container.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_object.h"
#include "server/session_object.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

// The VARIANT at the end of a chain of references.
const VARIANT& followed(const VARIANT& value)
{
    // The chain ends at a value that is no reference to a VARIANT, at a null pointer, or after
    // maxReferenceChain steps, so a VARIANT that refers to itself cannot loop forever. A reference
    // to another type, such as VT_BYREF | VT_I4, is returned as it stands.
    const VARIANT* at = &value;
    for (int i = 0; i < maxReferenceChain && (at->vt & VT_BYREF) != 0 && (at->vt & ~VT_BYREF) == VT_VARIANT &&
                    at->pvarVal != nullptr;
         ++i)
        at = at->pvarVal;
    return *at;
}

// The elements of an array of VARIANTs (first position its lower bound), or
// the VARIANT itself at position 0.
struct Elements {
    // Pointers into the caller's VARIANT or array, not copies: they hold only as long as that
    // argument lives.
    std::vector<const VARIANT*> values;
    std::int32_t first = 0;
};

// Anything but a plain array of VARIANTs, a null array pointer included, counts as one single
// value.
Elements elementsOf(const VARIANT& value)
{
    Elements elements;
    if (value.vt != (VT_ARRAY | VT_VARIANT) || value.parray == nullptr) {
        elements.values.push_back(&value);
        return elements;
    }
    // These starting bounds describe an empty array, so if neither bound can be read the loop
    // below does not run.
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    elements.first = lower;
    for (std::int32_t at = lower; at <= upper; ++at) {
        void* element = nullptr;
        if (SUCCEEDED(SafeArrayPtrOfIndex(value.parray, &at, &element)))
            elements.values.push_back(static_cast<const VARIANT*>(element));
    }
    return elements;
}

}  // namespace

// ---- Query by example ----

SPtr<NBaSelection> VxDataObject::exampleRestriction(bool forContainer, bool& keyOnly, bool& keyComplete)
{
    NBaSession& core = *coreOf(*session_);
    NBwClDesc& descriptor = *descriptor_;
    const SPtr<NBaSelection> selection(new NBaSelection(1));
    // Both flags start true and are only ever cleared. With a key of two attributes, filling 0 and
    // 1 leaves both true; filling 0 and 3 clears both; an empty example clears only keyComplete
    // and gives a selection without restrictions.
    keyOnly = true;
    keyComplete = true;
    const std::int32_t keyCount = descriptor.getKeyCount();
    for (std::int32_t index = 0; index < descriptor.getAttrCount(); ++index) {
        // The object query loads the whole object, the container query one
        // attribute at a time.
        if (!forContainer) object_->ensureLoaded(-2);
        const SPtr<NBwData> value = loadedValue(index);
        if (value->isNull()) {
            // A null attribute restricts nothing, but a null within the key rules out a lookup by
            // key.
            if (index < keyCount) keyComplete = false;
            continue;
        }
        const SPtr<NBwAttrInfo> attribute = descriptor.getAttrInfo(index);
        if (!forContainer) {
            // Only database columns other than BLOBs select.
            if (!attribute->isPersistent() || attribute->getDomainType() == domTypeBlob) continue;
        } else {
            // Unlike the object query, which passes over attributes it cannot select by, the
            // container query raises an error for them, apart from the class id and the subsidiary
            // ids.
            const std::string& name = attribute->getName();
            if (!attribute->isPersistent()) {
                if (name == "classid" && descriptor.getHasClassId()) continue;
                // exampleContainer reads these two itself and hands them to the select as separate
                // arguments.
                if ((name == "subsidiaryid" || name == "subsidiarygroupid") && core.hasSubsidiaryIds(descriptor) != 0)
                    continue;
                raiseError(VxMsgNonPersistentAttr, name);
            }
            if (!attribute->getRefPath().empty()) raiseError(VxMsgRefPathAttribute, name);
            if (attribute->getDomainType() == domTypeBlob) raiseError(VxMsgImproperDomain, attribute->getDomain()->name);
        }
        // Reached only by attributes that do restrict: for the object query, a complete key plus a
        // filled non-persistent attribute still counts as key only.
        if (index >= keyCount) keyOnly = false;
        selection->addRestrictionByIndex(descriptor.makeAttrId(index), "==", core.valueAsQueryText(value), 0, 0, 0);
    }
    return selection;
}

// Gives empty text when the class has no subsidiary mode, lacks the attribute, or holds null in
// it.
std::string VxDataObject::exampleSubsidiaryText(const char* attributeName)
{
    if (descriptor_->getSubsidiaryMode() == 0) return std::string();
    const std::int32_t index = descriptor_->getAttrIndex(attributeName, 0);
    if (index < 0) return std::string();
    const SPtr<NBwData> value = loadedValue(index);
    return value->isNull() ? std::string() : object_->getClassData()->getText(index);
}

SPtr<NBwCont> VxDataObject::exampleContainer(const SPtr<NBaSelection>& selection)
{
    NBaSession& core = *coreOf(*session_);
    // fetchByExample takes the first object of this container, so the key order decides which one
    // it returns when several match.
    const SPtr<NBaOrderBy> orderBy(new NBaOrderBy(VxOrderByKeyAscending));
    const std::int32_t mode = core.getSubsidiaryMode(*descriptor_);
    std::string groupId;
    std::string subsidiaryId;
    if (mode != 0) {
        groupId = exampleSubsidiaryText("subsidiarygroupid");
        subsidiaryId = exampleSubsidiaryText("subsidiaryid");
    }
    const SPtr<NBaSelInfo> query(new NBaSelInfo(descriptor_, 2, 1, 0));
    query->addSelection(*descriptor_, selection.get());
    query->addOrderBy(*descriptor_, orderBy.get());
    SPtr<NBwCont> container;
    if (NBwCont::select(query, container, mode, groupId, subsidiaryId, 0, -1) < 0) core.raiseLastStatus();
    return container;
}

// The stored object of the example's key: Nothing when there is none; a
// failed read is no "not found".
IVxDataObject* VxDataObject::objectByExampleKey(std::int32_t lock, const std::string& details)
{
    SPtr<NBwKey> key;
    object_->getClassData()->makeKey(key);
    SPtr<NBwClass> found;
    // The answers differ from those of firstObject: here 1 is found and 2 is none, there 0 is
    // found, 1 is none and 2 is a failure.
    const std::int32_t answer = NBwClass::getByKey(*coreOf(*session_), key, 1, found, 0, lock, details);
    if (answer == 2) return nullptr;
    if (answer != 1 || !found) raiseError(VxMsgGetObjectFailed);
    return new VxDataObject(*session_, found);
}

IVxDataObject* VxDataObject::fetchByExample(std::int32_t lock, const std::string& details)
{
    bool keyOnly = true;
    bool keyComplete = true;
    const SPtr<NBaSelection> selection = exampleRestriction(false, keyOnly, keyComplete);
    // The key alone identifies the object, so no query is built.
    if (keyOnly && keyComplete) return objectByExampleKey(lock, details);

    const SPtr<NBwCont> container = exampleContainer(selection);
    SPtr<NBwClass> first;
    std::int32_t answer = container->firstObject(first);
    if (answer == 2) raiseError(VxMsgGetObjectFailed);
    bool locking = lock != 0;
    if (answer == 1) {
        // The query found nothing, yet the key is complete: the lookup by key decides, and it
        // ignores the other filled attributes.
        if (keyComplete) return objectByExampleKey(lock, details);
        // An object inserted and not yet stored may match: it is not locked.
        if (container->getReflectInserts() == 0) container->setReflectInserts(1);
        // The second read starts again from the first object, now with the session's own inserts
        // counted in.
        answer = container->firstObject(first);
        if (answer == 1) return nullptr;
        if (answer != 0) raiseError(VxMsgGetObjectFailed);
        locking = false;
    }
    // A negative status from the lock raises an error, so a stored object found by the query is
    // not handed out unlocked when a lock was asked for.
    if (locking) {
        first->setMaster();
        if (static_cast<std::int32_t>(first->lock(1, details)) < 0) raiseError(VxMsgGetObjectFailed);
    }
    return new VxDataObject(*session_, first);
}

IVxDataContainer* VxDataObject::containerByExample()
{
    bool keyOnly = true;
    bool keyComplete = true;
    // The two flags are needed only for the call: even a complete key goes through the query here,
    // as the result must be a container.
    const SPtr<NBaSelection> selection = exampleRestriction(true, keyOnly, keyComplete);
    return new VxDataContainer(*session_, exampleContainer(selection));
}

// ---- Filling from value arrays ----

bool VxDataObject::fillFromArrays(const VARIANT& dataArray, const VARIANT& nameArray)
{
    NBwClDesc& descriptor = *descriptor_;
    const std::int32_t attrCount = descriptor.getAttrCount();
    const std::int32_t keyCount = descriptor.getKeyCount();
    const Elements values = elementsOf(followed(dataArray));
    const auto count = static_cast<std::int32_t>(values.values.size());
    // The lower bound is the index of the first attribute: three values from bound 2 mean
    // attributes 2, 3 and 4, so the class needs at least five.
    if (values.first + count > attrCount) raiseError(VxMsgBadObject, "2");

    const VARIANT& names = followed(nameArray);
    // Automation passes VT_ERROR for an omitted optional argument; the values then go to
    // attributes by position.
    const bool named = names.vt != VT_ERROR;
    Elements nameElements;
    if (named) {
        nameElements = elementsOf(names);
        // One name for each value, also when a single name is given.
        if (static_cast<std::int32_t>(nameElements.values.size()) != count) raiseError(VxMsgBadObject, "3");
    }

    // Stays true only if there are as many values as key attributes and all go to the key. With a
    // key of two, unnamed values from bound 0 qualify; from bound 1 they would fill 1 and 2 and do
    // not.
    bool keyOnly = count == keyCount;
    // All indexes are resolved before the first value is set, so a bad name or index raises its
    // error while the object is still unchanged.
    std::vector<std::int32_t> indexes;
    for (std::int32_t k = 0; k < count; ++k) {
        std::int32_t index = values.first + k;
        if (named) {
            const VARIANT& name = *nameElements.values[static_cast<std::size_t>(k)];
            if (name.vt == VT_I4) {
                index = name.lVal;
                // The unsigned comparison also rejects negative indexes: -1 becomes 4294967295.
                if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(attrCount))
                    raiseError(VxMsgImproperIndex, descriptor.getName());
            } else if (name.vt == VT_BSTR) {
                index = descriptor.getAttrIndex(utf8FromBstr(name.bstrVal));
            } else {
                // The position reported counts from 0, whatever the lower bound of the name array.
                raiseError(VxMsgBadObject, fromLong(k));
            }
            if (index >= keyCount) keyOnly = false;
        } else if (values.first != 0) {
            keyOnly = false;
        }
        indexes.push_back(index);
    }

    NBaSession& core = *coreOf(*session_);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t index = indexes[static_cast<std::size_t>(k)];
        const SPtr<NBwAttrInfo> attribute = descriptor.getAttrInfo(index);
        std::string text;
        bool isNull = false;
        if (VxVariantToDataString(*values.values[static_cast<std::size_t>(k)], text, attribute->getDomainType(), isNull,
                                  attribute, true) == 0)
            raiseError(VxMsgBadVariantType, attribute->getName(), descriptor.getName());
        const std::string& nilText = attribute->getNilText();
        // A text equal to the domain's nil text means null too, unless that nil text is nilMarker.
        // Such a value later places no restriction in exampleRestriction.
        const bool meansNull = isNull || (nilText != nilMarker && text == nilText);
        const std::int32_t answer = meansNull ? object_->setAttributeNull(index) : object_->setAttribute(index, text);
        if (answer != 0) core.raiseLastStatus();
    }
    return keyOnly;
}

IVxDataObject* VxDataObject::objectByDataArray(const VARIANT& dataArray, const VARIANT& nameArray)
{
    // Values for the key alone go straight to the lookup by key; otherwise fetchByExample works
    // out from the filled attributes how to search. Neither asks for a lock.
    if (fillFromArrays(dataArray, nameArray)) return objectByExampleKey(0, std::string());
    return fetchByExample(0, std::string());
}

IVxDataContainer* VxDataObject::containerByDataArray(const VARIANT& dataArray, const VARIANT& nameArray)
{
    // The fill must come first, since containerByExample reads its restrictions from the object;
    // whether only the key was given makes no difference here.
    fillFromArrays(dataArray, nameArray);
    return containerByExample();
}

}  // namespace qyx::server
