// VxDataDescriptor: the references of the class by index and name, the
// reference descriptor of one of them (with the class it leads to), and
// the references an attribute takes part in as a FROM attribute: all of
// them, or which of a set the client holds. Indexes count the inherited
// references first; a name is looked for among the class's own references
// before its ancestors'.
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/attr_info.h"
#include "server/data_descriptor.h"
#include "server/descriptor_support.h"
#include "server/member_results.h"
#include "server/own_argument.h"
#include "server/reference_descriptor.h"

namespace qyx::server {

using Member = IVxDataDescriptorMember;

HRESULT VxDataDescriptor::getReferenceIdFromName(BSTR name, std::int32_t* result)
{
    return framed(Member::getReferenceIdFromName, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = descriptor_->getRefIndex(utf8FromBstr(name));
        return S_OK;
    });
}

HRESULT VxDataDescriptor::getNameFromReferenceId(std::int32_t id, BSTR* result)
{
    return framed(Member::getNameFromReferenceId, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        std::string name;
        descriptor_->getRefName(id, name);
        giveTexts({{result, name}});
        return S_OK;
    });
}

// A new reference descriptor on this descriptor's session on every call.
HRESULT VxDataDescriptor::getReferenceDescriptor(std::int32_t refId, IVxReferenceDescriptor** result)
{
    return framed(Member::getReferenceDescriptor, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = nullptr;
        *result = new VxReferenceDescriptor(session(), descriptor_->getRefDesc(refId));
        return S_OK;
    });
}

// The class the reference leads to goes into `cls` before the reference
// descriptor is made.
HRESULT VxDataDescriptor::getRefDescrRefClass(BSTR ref, BSTR* cls, IVxReferenceDescriptor** result)
{
    return framed(Member::getRefDescrRefClass, [&]() -> HRESULT {
        if (cls == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        *result = nullptr;
        const SPtr<NBwRefDesc> reference = descriptor_->getRefDesc(descriptor_->getRefIndex(utf8FromBstr(ref)));
        giveTexts({{cls, reference->getTargetName()}});
        *result = new VxReferenceDescriptor(session(), reference);
        return S_OK;
    });
}

// VT_EMPTY for an attribute in no reference; else a new reference
// descriptor per reference, in the attribute's order, from index 0.
HRESULT VxDataDescriptor::getInvolvedRefDescr(BSTR attrName, VARIANT* result)
{
    return framed(Member::getInvolvedRefDescr, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(result);
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName);
        const int count = attribute->getRefCount();
        if (count == 0) return S_OK;
        return descriptor_support::giveArray(
            result, VT_VARIANT, 0, static_cast<std::uint32_t>(count),
            [&](const descriptor_support::ElementAccess& elements) {
                for (int at = 0; at < count; ++at) {
                    VARIANT& element = elements.at<VARIANT>(static_cast<std::uint32_t>(at));
                    element.pdispVal = new VxReferenceDescriptor(session(), SPtr<NBwRefDesc>(attribute->getRef(at)));
                    element.vt = VT_DISPATCH;
                }
            });
    });
}

// Per position of the set, whether the element is a reference descriptor
// of a reference the attribute takes part in: bytes 1 and 0, or VT_EMPTY
// when no position holds one. The set's objects stay the client's.
HRESULT VxDataDescriptor::involvedRefDescrFromSet(BSTR attrName, VARIANT refDescrSet, VARIANT* result)
{
    return framed(Member::involvedRefDescrFromSet, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        VariantInit(result);
        const SPtr<NBwAttrInfo> attribute = attributeOf(attrName);
        if (attribute->getRefCount() == 0) return S_OK;
        SAFEARRAY* set = descriptor_support::arrayOf(refDescrSet, VT_VARIANT);
        if (set == nullptr) return reportStatus(VxMsgBadObject, "2");
        const std::uint32_t count = descriptor_support::shapeOf(*set).count;
        std::vector<std::uint8_t> involved(count, 0);
        bool any = false;
        {
            const descriptor_support::ElementAccess elements(*set);
            for (std::uint32_t at = 0; at < count; ++at) {
                const VARIANT& element = elements.at<VARIANT>(at);
                if (element.vt == VT_EMPTY || element.vt == VT_NULL) continue;
                if (element.vt != VT_DISPATCH) return reportStatus(VxMsgBadObject, "2");
                if (element.pdispVal == nullptr) continue;
                const OwnArgument<VxReferenceDescriptor> given(element.pdispVal);
                if (!given) raiseError(VxMsgBadObject, "2");
                if (!attribute->isInReference(given->referenceDescriptor().get())) continue;
                involved[at] = 1;
                any = true;
            }
        }
        if (!any) {
            QYX_TRACE(2, "No involveds ...");
            return S_OK;
        }
        return descriptor_support::giveArray(result, VT_UI1, 0, count,
                                             [&](const descriptor_support::ElementAccess& bytes) {
                                                 for (std::uint32_t at = 0; at < count; ++at)
                                                     bytes.at<std::uint8_t>(at) = involved[at];
                                             });
    });
}

}  // namespace qyx::server
