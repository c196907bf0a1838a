// VxDataObject: an object the transaction of its master depends on though
// it is not changed (its stored row is checked at the master's confirm),
// named values of a domain that a business object keeps in memory beside
// its attributes, and whether one attribute changed since the object was
// read or last confirmed.
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "foundation/property_result.h"
#include "foundation/status.h"
#include "foundation/property.h"
#include "objects/session.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

HRESULT giveFlag(VARIANT_BOOL* result, bool on, const char* position)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, position);
    *result = on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace

// ---- Dependents ----

// Only a stored object depends: it must be under the current master.
HRESULT VxDataObject::addDependent()
{
    return framed(Member::addDependent, [&]() -> HRESULT {
        if (object_->isPersistent() == 0) return S_OK;
        object_->checkMaster();
        object_->setDependent();
        return S_OK;
    });
}

HRESULT VxDataObject::removeDependent()
{
    return framed(Member::removeDependent, [&]() -> HRESULT {
        if (object_->isPersistent() == 0) return S_OK;
        object_->checkMaster();
        object_->clearDependent();
        return S_OK;
    });
}

// The flag counts only under the master that is current (-1 for none on
// both sides).
HRESULT VxDataObject::isDependent(VARIANT_BOOL* result)
{
    return framed(Member::isDependent, [&]() -> HRESULT {
        const NBaSession* core = coreOf(*session_);
        const std::int32_t current = core != nullptr ? core->getMasterId() : -1;
        return giveFlag(result, object_->getMaster() == current && object_->isDependent() != 0, "1");
    });
}

// ---- Run-time properties ----

HRESULT VxDataObject::addProperty(BSTR propName, BSTR domainName)
{
    return framed(Member::addProperty, [&]() -> HRESULT {
        object_->addProperty(utf8FromBstr(propName), utf8FromBstr(domainName));
        return S_OK;
    });
}

HRESULT VxDataObject::dropProperty(BSTR propName)
{
    return framed(Member::dropProperty, [&]() -> HRESULT {
        object_->dropProperty(utf8FromBstr(propName));
        return S_OK;
    });
}

HRESULT VxDataObject::getProperty(BSTR propName, VARIANT* result)
{
    return framed(Member::getProperty, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        const SPtr<NBwData> value = object_->getProperty(utf8FromBstr(propName));
        VxVariantFromValue(*result, *value);
        return S_OK;
    });
}

// The value converted to the domain's text (not trimmed); null, or the
// domain's nil text, sets null; any other text must pass the domain's
// validation, which leaves the old value when it fails.
HRESULT VxDataObject::setProperty(BSTR propName, VARIANT value)
{
    return framed(Member::setProperty, [&]() -> HRESULT {
        const std::string name = utf8FromBstr(propName);
        const SPtr<NBwData> property = object_->getProperty(name);
        const SPtr<NBwAttrInfo>& attribute = property->attribute;
        std::string text;
        bool isNull = false;
        if (VxVariantToDataString(value, text, attribute->getDomainType(), isNull, attribute, false) == 0)
            return reportStatus(VxMsgBadVariantType, name, descriptor_->getName());
        if (meansNull(*attribute, text, isNull)) {
            property->setNull();
            return S_OK;
        }
        SPtr<NBaPropRes> validation;
        if (static_cast<std::int32_t>(attribute->getProperty(propIdValidation, validation, text)) < 0)
            return failWithNewestStatus();
        property->setText(text);
        return S_OK;
    });
}

// ---- Change test ----

// Changed: set again after the value that was read or confirmed, which is
// kept as the previous value.
HRESULT VxDataObject::isAttributeChanged(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isAttributeChanged, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (object_->isModified() == 0) return giveFlag(result, false, "2");
        const std::int32_t index = descriptor_->getAttrIndex(utf8FromBstr(attrName), 1);
        object_->ensureLoaded(index);
        const SPtr<NBwData> value = object_->getClassData()->getValue(index);
        return giveFlag(result, value && value->getChangeState() == NBwData::changedAgain, "2");
    });
}

}  // namespace qyx::server
