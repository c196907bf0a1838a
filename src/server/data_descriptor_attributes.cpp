// VxDataDescriptor: the members that answer questions about single
// attributes of the class. An attribute "id" here is the plain index of
// the attribute in its class, the inherited ones first.
#include <array>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "server/data_descriptor.h"
#include "server/descriptor_support.h"

namespace qyx::server {

namespace {

using Member = IVxDataDescriptorMember;
using descriptor_support::giveBool;
using descriptor_support::giveNumber;
using descriptor_support::arrayOf;
using descriptor_support::ElementAccess;
using descriptor_support::giveText;
using descriptor_support::propertyNameOf;
using descriptor_support::shapeOf;

// The names of the primitive domains in the order of VxPrimitiveDomain;
// any other name is VxPDomUNKNOWN.
constexpr std::array<std::string_view, 13> primitiveDomainNames{
    "PDomChar", "PDomInt16",  "PDomUInt16", "PDomInt32",    "PDomBCD",      "PDomDate", "PDomTime",
    "PDomTimestamp", "PDomBoolean", "PDomAction", "PDomDouble", "PDomCurrency", "PDomBlob",
};

// The position in the table is cast to the enum value, so the table and VxPrimitiveDomain must
// change together. "PDomInt16" stands at position 1 and gives the value 1; "PDomBlob" gives 12.
// The comparison is case-sensitive.
VxPrimitiveDomain primitiveDomainOf(const std::string& name) noexcept
{
    for (std::size_t i = 0; i < primitiveDomainNames.size(); ++i) {
        if (primitiveDomainNames[i] == name) return static_cast<VxPrimitiveDomain>(i);
    }
    return VxPDomUNKNOWN;
}

}  // namespace

SPtr<NBwAttrInfo> VxDataDescriptor::attributeOf(BSTR name, std::int32_t& index) const
{
    // The last argument makes an unknown name raise. With 0, as in isKeyAttribute and
    // getIdsFromNames, the lookup returns and the index stays at -1.
    return descriptor_->findAttrInfo(utf8FromBstr(name), index, 1);
}

SPtr<NBwAttrInfo> VxDataDescriptor::attributeOf(BSTR name) const
{
    // The index is needed for the call alone and dropped afterwards.
    std::int32_t index = -1;
    return attributeOf(name, index);
}

bool VxDataDescriptor::isAddedByView(std::int32_t index) const noexcept
{
    if (descriptor_->getViewMainDesc() == nullptr) return false;
    const SPtr<NBwClDesc>& parent = descriptor_->getParent();
    // Inherited attributes come first, so the parent's count is the first index the view can have
    // added. With 5 attributes in the parent, index 4 is inherited and index 5 is added.
    return parent && index >= parent->getAttrCount();
}

bool VxDataDescriptor::hidesIndexOfView(std::int32_t index) const noexcept
{
    const NBwClDesc* main = descriptor_->getViewMainDesc();
    // Looks at the view's main class and that class's parent, whereas isAddedByView uses the
    // parent of this class. A main class from which only views derive passes this test too, since
    // just noSubClasses is excluded.
    if (main == nullptr || main->getSubClassKind() == NBwClDesc::noSubClasses) return false;
    const SPtr<NBwClDesc>& parent = main->getParent();
    return parent && index >= parent->getAttrCount();
}

// The attributes a view adds to its parent's are never persistent.
HRESULT VxDataDescriptor::isAttributePersistent(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isAttributePersistent, [&]() -> HRESULT {
        // Checked before the name is looked up, so a null result is reported even when the name is
        // unknown as well. The other attribute members that call attributeOf keep the same order.
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::int32_t index = -1;
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName, index);
        // The index filled in by attributeOf decides first: for an attribute added by a view the
        // persistent flag is not consulted.
        return giveBool(result, "2", !isAddedByView(index) && attribute->isPersistent());
    });
}

HRESULT VxDataDescriptor::isAttributeUsedInReference(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isAttributeUsedInReference, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        return giveBool(result, "2", attributeOf(attrName)->getRefCount() != 0);
    });
}

HRESULT VxDataDescriptor::getAttributeLength(BSTR attrName, std::int32_t* result)
{
    return framed(Member::getAttributeLength, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // The length given is the display length of the attribute.
        return giveNumber(result, "2", attributeOf(attrName)->getDisplayLen());
    });
}

HRESULT VxDataDescriptor::mustCopyAttribute(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::mustCopyAttribute, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        return giveBool(result, "2", attributeOf(attrName)->isCopyable());
    });
}

HRESULT VxDataDescriptor::isMltfAttribute(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isMltfAttribute, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // Only -1 stands for no reference; index 0 is a valid one and answers true.
        return giveBool(result, "2", attributeOf(attrName)->getMltfRefIndex() != -1);
    });
}

// A name "UI..." the attribute lacks is asked once more without "UI".
HRESULT VxDataDescriptor::hasProperty(BSTR attrName, BSTR propName, VARIANT_BOOL* result)
{
    return framed(Member::hasProperty, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName);
        // Asks only whether a matching property name is found; the property is not evaluated.
        return giveBool(result, "3", propertyNameOf(*attribute, utf8FromBstr(propName)).has_value());
    });
}

// The only lookup that reports an unknown name itself. In a class with
// subsidiary support the two subsidiary attributes always count as keys.
HRESULT VxDataDescriptor::isKeyAttribute(BSTR attrName, VARIANT_BOOL* result)
{
    return framed(Member::isKeyAttribute, [&]() -> HRESULT {
        const std::string name = utf8FromBstr(attrName);
        std::int32_t index = -1;
        descriptor_->findAttrInfo(name, index, 0);
        // The name is judged before the result pointer, so an unknown name together with a null
        // result reports the name.
        if (index == -1) return reportStatus(VxMsgNoTranslationFound, name);
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // The name is known to the class by now, since an unknown one has already returned. The
        // two attributes answer true here even when their index lies at or beyond the key count.
        if (descriptor_->getSubsidiaryMode() != 0 && (name == "subsidiaryid" || name == "subsidiarygroupid")) {
            *result = VARIANT_TRUE;
            return S_OK;
        }
        // With a key count of 3, index 2 is a key attribute and index 3 is not.
        return giveBool(result, "2", index < descriptor_->getKeyCount());
    });
}

HRESULT VxDataDescriptor::getNameFromAttributeId(std::int32_t attrId, BSTR* result)
{
    return framed(Member::getNameFromAttributeId, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // Takes the same plain index that getIdsFromNames gives for a name.
        return giveText(result, "2", descriptor_->getAttrName(attrId));
    });
}

// Reads the persistent flag alone: the column of an attribute a view adds
// is given when the flag is set.
HRESULT VxDataDescriptor::getColumnNameFromAttributeId(std::int32_t attrId, BSTR* result)
{
    return framed(Member::getColumnNameFromAttributeId, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        const SPtr<NBwAttrInfo> attribute = descriptor_->getAttrInfo(attrId);
        // Leaves the body as an exception carrying the attribute's name, so result is not written.
        if (!attribute->isPersistent()) raiseError(VxMsgNonPersistentAttr, attribute->getName());
        return giveText(result, "2", attribute->getColumn());
    });
}

// Index per name, counted from 0 whatever the input's lower bound; an
// unknown name, and an attribute a view with derived classes adds, come
// back as the name itself.
HRESULT VxDataDescriptor::getIdsFromNames(VARIANT nameArray, VARIANT* result)
{
    return framed(Member::getIdsFromNames, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // Two layouts are accepted: an array of strings or an array of variants. texts stays null
        // for the second, and the loop uses that to choose how to read each element.
        SAFEARRAY* texts = arrayOf(nameArray, VT_BSTR);
        SAFEARRAY* names = texts != nullptr ? texts : arrayOf(nameArray, VT_VARIANT);
        if (names == nullptr) return reportStatus(VxMsgBadObject, "1");
        const std::uint32_t count = shapeOf(*names).count;
        // VariantInit does not release earlier content, so the caller must not pass a variant that
        // still owns something.
        VariantInit(result);
        SAFEARRAY* made = SafeArrayCreateVector(VT_VARIANT, 0, count);
        if (made == nullptr) return reportStatus(VxMsgOleAllocationError);
        // From here the result variant holds the new array. An early return or an exception in the
        // loop therefore leaves it with the caller, filled up to the failing element and with
        // empty variants after it.
        result->vt = VT_ARRAY | VT_VARIANT;
        result->parray = made;

        const ElementAccess input(*names);
        const ElementAccess output(*made);
        for (std::uint32_t i = 0; i < count; ++i) {
            BSTR text = nullptr;
            if (texts != nullptr) {
                text = input.at<BSTR>(i);
            } else {
                const VARIANT& element = input.at<VARIANT>(i);
                // The first element that is no string ends the call, and the status names its
                // position counted from 0: a number as third element reports "2".
                if (element.vt != VT_BSTR) return reportStatus(VxMsgBadObject, std::to_string(i));
                text = element.bstrVal;
            }
            // The string still belongs to the input array in both layouts; it is converted into
            // name and not freed here.
            const std::string name = utf8FromBstr(text);
            std::int32_t index = -1;
            descriptor_->findAttrInfo(name, index, 0);
            VARIANT& id = output.at<VARIANT>(i);
            // If the parent of the view's main class has 5 attributes and the main class has
            // derived classes, index 4 comes back as a number, but index 5 comes back as the name.
            if (index == -1 || hidesIndexOfView(index)) {
                id.bstrVal = bstrFromUtf8(name);
                if (id.bstrVal == nullptr) throw std::bad_alloc();
                // The type is set after the allocation check, so an element claims to be a string
                // only once it holds one.
                id.vt = VT_BSTR;
            } else {
                id.vt = VT_I4;
                id.lVal = index;
            }
        }
        return S_OK;
    });
}

HRESULT VxDataDescriptor::getPrimitiveDomain(BSTR attrName, VxPrimitiveDomain* result)
{
    return framed(Member::getPrimitiveDomain, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // An attribute without a domain passes an empty name, which matches no table entry, so the
        // answer is VxPDomUNKNOWN with S_OK.
        const SPtr<NBwDomain>& domain = attributeOf(attrName)->getDomain();
        *result = primitiveDomainOf(domain ? domain->getPrimitiveName() : std::string());
        return S_OK;
    });
}

}  // namespace qyx::server
