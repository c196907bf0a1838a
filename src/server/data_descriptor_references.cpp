// VxDataDescriptor: the references of the class by index and name, and the
// reference descriptor of one of them. Indexes count the inherited
// references first; a name is looked for among the class's own references
// before its ancestors'.
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "server/data_descriptor.h"
#include "server/member_results.h"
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

}  // namespace qyx::server
