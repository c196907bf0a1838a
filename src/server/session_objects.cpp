// VxSession: the new data objects it hands out and the business layer's
// session numbers.
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "objects/session.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/object_list.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

}  // namespace

// Without a core the call returns before it touches the out pointer, so *result is cleared only
// once both checks have passed.
HRESULT VxSession::getObject(BSTR className, IVxDataObject** result)
{
    return vxSessionFrame(this, Member::getObject, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getObject"); hr != S_OK) return hr;
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = nullptr;
        auto* made = new VxDataObject(*this, utf8FromBstr(className), 0);
        // The list takes the business object, not the wrapper, and does so before the client
        // receives the wrapper through *result.
        scratchList().add(made->businessObject());
        *result = made;
        return S_OK;
    });
}

HRESULT VxSession::startBwSession(std::int32_t bwMaster, std::int32_t bwSessionId)
{
    return vxSessionFrame(this, Member::startBwSession, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("startBwSession"); hr != S_OK) return hr;
        // Zero is accepted for both numbers; one negative refuses the pair, so 5 with -1 leaves
        // the core as it was.
        if (bwMaster < 0 || bwSessionId < 0) return reportStatus(VxMsgBadSessionValues);
        // Traced ahead of the core's call, so the line shows the id held until now beside the new
        // master.
        QYX_TRACE(2, "Started session, overrules id: " << core_->getBwSessionId() << " bwMaster: " << bwMaster);
        core_->startBwSession(bwMaster, bwSessionId);
        return S_OK;
    });
}

}  // namespace qyx::server
