// VxDataDescriptor: the descriptor of a query's result over the described
// class, a derived class descriptor with the class's key, the query as its
// restriction and the references the client keeps.
#include <string>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/cl_desc.h"
#include "metadata/ref_desc.h"
#include "metadata/sel_info.h"
#include "objects/class_pool.h"
#include "objects/session.h"
#include "server/data_descriptor.h"
#include "server/descriptor_support.h"

namespace qyx::server {

namespace {

using Member = IVxDataDescriptorMember;

// Adds the kept references to the derived descriptor: for each, the FROM
// attributes it lacks, then a copy of the reference for it.
void keepReferences(NBaSession& core, NBwClDesc& described, NBwClDesc& derived, const VARIANT& refsToKeep)
{
    const VARIANT* given = followVariantReferences(&refsToKeep);
    if (given == nullptr || given->vt != (VT_ARRAY | VT_VARIANT) || given->parray == nullptr ||
        given->parray->vt != VT_VARIANT)
        raiseError(VxMsgBadObject, "4");
    const descriptor_support::ArrayShape shape = descriptor_support::shapeOf(*given->parray);
    const descriptor_support::ElementAccess elements(*given->parray);
    for (std::uint32_t at = 0; at < shape.count; ++at) {
        const VARIANT& element = elements.at<VARIANT>(at);
        if (element.vt != VT_BSTR) raiseError(VxMsgBadObject, std::to_string(shape.lowerBound + std::int64_t{at}));
        const std::int32_t index = described.getRefIndex(utf8FromBstr(element.bstrVal));
        const SPtr<NBwRefDesc> reference = described.getRefDesc(index);
        for (std::int32_t p = 0; p < reference->getPairCount(); ++p) {
            const std::string& from = reference->getPairs().GetAt(p)->srcName;
            std::int32_t present = -1;
            if (!derived.findAttrInfo(from, present, 0)) derived.addAttrInfo(*described.getAttrInfoByName(from));
        }
        derived.addOwnRefDesc(SPtr<NBwRefDesc>(new NBwRefDesc(&core, *reference, &derived.getName())));
    }
}

}  // namespace

HRESULT VxDataDescriptor::getInfoDescriptor(BSTR className, BSTR query, VARIANT checkPool, VARIANT refsToKeep,
                                            IVxDataDescriptor** result)
{
    return framed(Member::getInfoDescriptor, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "5");
        *result = nullptr;
        if (session().core() == nullptr) return reportStatus(VxMsgNoSession, "getInfoDescriptor");
        std::int32_t flag = 0;
        if (const VARIANT* given = followVariantReferences(&checkPool); given != nullptr && given->vt != VT_ERROR) {
            VARIANT converted;
            VariantInit(&converted);
            if (FAILED(VariantChangeType(&converted, given, 0, VT_BOOL))) return reportStatus(VxMsgBadObject, "3");
            flag = converted.boolVal == VARIANT_TRUE ? 1 : 0;
        }

        const std::string name = utf8FromBstr(className);
        const SPtr<NBwClDesc> derived(new NBwClDesc(descriptor_, flag, name, utf8FromBstr(query)));
        // A restriction the parser refuses leaves its 10136 queued; the
        // descriptor is still handed out.
        try {
            const SPtr<NBaSelInfo> parsed(new NBaSelInfo(derived, 2, 0, flag));
        } catch (const NBaException& refused) {
            if (refused.statusCode != VxMsgQueryNotUnderstood) throw;
        }

        const VARIANT* kept = followVariantReferences(&refsToKeep);
        if (kept != nullptr && kept->vt != VT_ERROR) {
            // A descriptor that lacks what the client asked for is not left
            // findable under its name.
            try {
                keepReferences(core(), *descriptor_, *derived, refsToKeep);
            } catch (...) {
                if (!name.empty()) core().getPool().dropDescriptor(derived->getClassId());
                throw;
            }
        }
        *result = new VxDataDescriptor(session(), derived);
        return S_OK;
    });
}

}  // namespace qyx::server
