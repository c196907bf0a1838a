// VxDataObject: the next free key, the per-attribute state the business
// layer keeps for its forms (valid, enabled, the disable counter, the
// status word), the object's id text, descriptor and properties, and the
// object read again from the database.
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "server/data_descriptor.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/member_results.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// The index of the attribute name: aliases first, then names, in the class
// and its ancestors; an unknown or empty name raises 10039.
std::int32_t indexOf(NBwClDesc& descriptor, BSTR name) { return descriptor.getAttrIndex(utf8FromBstr(name), 1); }

VARIANT_BOOL truth(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Automation does not tell a null text from an empty one: both ask for
// every attribute.
bool namesEveryAttribute(BSTR name) { return name == nullptr || SysStringLen(name) == 0; }

// A negative answer of the model failed with the status it queued.
HRESULT judged(std::uint32_t answer) noexcept
{
    return static_cast<std::int32_t>(answer) < 0 ? failWithNewestStatus() : S_OK;
}

}  // namespace

// ---- Keys and identity ----

HRESULT VxDataObject::fillWithNextFreeKey()
{
    return framed(Member::fillWithNextFreeKey,
                  [&] { return object_->fillWithNextFreeKey() == 1 ? S_OK : failWithNewestStatus(); });
}

// The key text the object pool files the object under, except that a null
// key value adds no part: the root class (a view's main and root class),
// the key values, the subsidiary ids, each after the character 1.
HRESULT VxDataObject::get_Id(BSTR* value)
{
    return framed(Member::get_Id, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        std::string id;
        object_->getClassData()->keyText(id, keyPoolSeparator, true, true);
        giveTexts({{value, id}});
        return S_OK;
    });
}

HRESULT VxDataObject::getDescriptor(IVxDataDescriptor** result)
{
    return framed(Member::getDescriptor, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = new VxDataDescriptor(*session_, descriptor_);
        return S_OK;
    });
}

// The exact name "status" holds for every attribute; any other name is the
// dictionary's (the attribute's or its domain's properties).
HRESULT VxDataObject::hasProperty(BSTR attrName, BSTR propName, VARIANT_BOOL* result)
{
    return framed(Member::hasProperty, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        const std::int32_t index = indexOf(*descriptor_, attrName);
        object_->ensureLoaded(index);
        const SPtr<NBwData> current = object_->getClassData()->getValue(index);
        *result = truth(current && current->hasPropertyName(utf8FromBstr(propName)));
        return S_OK;
    });
}

// ---- Reading again ----

// A stored object is read again from its row (a deletion mark taken back,
// the changes dropped); a new one refills its reference-path attributes.
// Under another master it fails with 10042, a vanished row raises 10110.
HRESULT VxDataObject::refill()
{
    return framed(Member::refill, [&] { return judged(::refill(*object_)); });
}

HRESULT VxDataObject::refillRefPathAttributes()
{
    return framed(Member::refillRefPathAttributes, [&]() -> HRESULT {
        if (descriptor_->getHasRefPath()) object_->refillRefPathAttributes(1);
        return S_OK;
    });
}

// ---- Valid and enabled ----
// The model loads the whole object first; the flag setters save the before
// image only when the flag changes.

HRESULT VxDataObject::setValid(BSTR attrName)
{
    return framed(Member::setValid, [&]() -> HRESULT {
        object_->setValid(indexOf(*descriptor_, attrName));
        return S_OK;
    });
}

HRESULT VxDataObject::setInvalid(BSTR attrName)
{
    return framed(Member::setInvalid, [&]() -> HRESULT {
        object_->setInvalid(indexOf(*descriptor_, attrName));
        return S_OK;
    });
}

HRESULT VxDataObject::isValid(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isValid, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = truth(object_->isValid(indexOf(*descriptor_, attrName)) != 0);
        return S_OK;
    });
}

// True when it enabled something: the attribute, or for every attribute
// (no name) at least one of them.
HRESULT VxDataObject::enable(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::enable, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (namesEveryAttribute(attrName)) {
            *result = truth(object_->enableAll() != 0);
            return S_OK;
        }
        const std::int32_t index = indexOf(*descriptor_, attrName);
        const bool wasDisabled = object_->isEnabled(index) == 0;
        if (wasDisabled) object_->enable(index);
        *result = truth(wasDisabled);
        return S_OK;
    });
}

HRESULT VxDataObject::disable(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::disable, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (namesEveryAttribute(attrName)) {
            *result = truth(object_->disableAll() != 0);
            return S_OK;
        }
        const std::int32_t index = indexOf(*descriptor_, attrName);
        const bool wasEnabled = object_->isEnabled(index) != 0;
        if (wasEnabled) object_->disable(index);
        *result = truth(wasEnabled);
        return S_OK;
    });
}

HRESULT VxDataObject::isEnabled(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isEnabled, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = truth(object_->isEnabled(indexOf(*descriptor_, attrName)) != 0);
        return S_OK;
    });
}

// ---- The disable counter ----
// Each step saves the before image; the counter has no floor.

HRESULT VxDataObject::addHifDisable(BSTR attrName)
{
    return framed(Member::addHifDisable, [&]() -> HRESULT {
        object_->addHifDisable(indexOf(*descriptor_, attrName));
        return S_OK;
    });
}

HRESULT VxDataObject::subHifDisable(BSTR attrName)
{
    return framed(Member::subHifDisable, [&]() -> HRESULT {
        object_->subHifDisable(indexOf(*descriptor_, attrName));
        return S_OK;
    });
}

// Enabled while the counter is 0 or below.
HRESULT VxDataObject::isHifEnabled(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isHifEnabled, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = truth(object_->isHifEnabled(indexOf(*descriptor_, attrName)) != 0);
        return S_OK;
    });
}

// ---- The status word ----

// Bit 16 makes the value valid and bit 17 enabled (clear bits change
// nothing), a clear bit 18 sets the counter to 0, and the other bits but
// 19 become the user status bits; a word with any of bits 16 to 19 is
// traced as a change of the internal status. No before image is saved.
HRESULT VxDataObject::setBwStatus(BSTR attrName, std::int32_t bwStatus)
{
    return framed(Member::setBwStatus, [&]() -> HRESULT {
        object_->setBwStatus(indexOf(*descriptor_, attrName), static_cast<std::uint32_t>(bwStatus));
        return S_OK;
    });
}

// The user status bits with valid (16), enabled (17), a counter above 0
// (18), and bit 19 when the session's access check refuses the attribute.
HRESULT VxDataObject::getBwStatus(BSTR attrName, std::int32_t* result)
{
    return framed(Member::getBwStatus, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = statusWord(indexOf(*descriptor_, attrName));
        return S_OK;
    });
}

std::int32_t VxDataObject::statusWord(std::int32_t index)
{
    object_->ensureLoaded(index);
    const SPtr<NBwData> current = object_->getClassData()->getValue(index);
    return current ? static_cast<std::int32_t>(current->getStatus(coreOf(*session_))) : 0;
}

}  // namespace qyx::server
