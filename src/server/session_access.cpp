// VxSession: the wrappers it hands out (containers, descriptors, filters),
// the check of a class's table and the business layer's session numbers.
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "objects/bw_class.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_descriptor.h"
#include "server/call_back.h"
#include "server/data_filter.h"
#include "server/data_object.h"
#include "server/object_list.h"
#include "server/frame.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// A new wrapper of the class for the session, handed to the client with the
// one reference of its construction.
template <class Wrapper, class Interface>
HRESULT makeWrapper(VxSession& session, const char* memberName, BSTR className, Interface** result)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
    *result = nullptr;
    if (const HRESULT hr = session.requireCore(memberName); hr != S_OK) return hr;
    *result = new Wrapper(session, utf8FromBstr(className));
    return S_OK;
}

}  // namespace

HRESULT VxSession::getFilter(BSTR className, IVxDataFilter** result)
{
    return vxSessionFrame(this, Member::getFilter,
                  [&] { return makeWrapper<VxDataFilter>(*this, "getFilter", className, result); });
}

HRESULT VxSession::getContainer(BSTR className, IVxDataContainer** result)
{
    return vxSessionFrame(this, Member::getContainer,
                  [&] { return makeWrapper<VxDataContainer>(*this, "getContainer", className, result); });
}

HRESULT VxSession::getDescriptor(BSTR className, IVxDataDescriptor** result)
{
    return vxSessionFrame(this, Member::getDescriptor,
                  [&] { return makeWrapper<VxDataDescriptor>(*this, "getDescriptor", className, result); });
}

// A new object of the class with its defaults, those of client tokens
// answered by the notify object, which is on the call-back stack only
// while the object is made. A failure leaves no wrapper, nothing listed
// and the stack as it was.
HRESULT VxSession::getDefaultObject(BSTR className, IDispatch* notifyObj, IVxDataObject** result)
{
    return vxSessionFrame(this, Member::getDefaultObject, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getDefaultObject"); hr != S_OK) return hr;
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        *result = nullptr;
        const std::string name = utf8FromBstr(className);
        VxDataObject* made = nullptr;
        {
            const VxCallBackScope notify(notifyObj);
            made = new VxDataObject(*this, name, 1);
            try {
                scratchList_->add(SPtr<NComClass>(made->businessObject().get()));
            } catch (...) {
                made->Release();
                throw;
            }
        }
        *result = made;
        return S_OK;
    });
}

// The object whose confirm failed last in this session, handed out once.
HRESULT VxSession::getFailingConfirmObject(IVxDataObject** result)
{
    return vxSessionFrame(this, Member::getFailingConfirmObject, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getFailingConfirmObject"); hr != S_OK) return hr;
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        const SPtr<NBwClass> failing = NBwClass::takeFailingConfirmObject(*core_);
        if (!failing) return reportStatus(VxMsgGetObjectFailed);
        *result = new VxDataObject(*this, failing);
        return S_OK;
    });
}

// The live list, with one more reference.
HRESULT VxSession::getScratchList(IDispatch** result)
{
    return vxSessionFrame(this, Member::getScratchList, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        scratchList_->AddRef();
        *result = scratchList_;
        return S_OK;
    });
}

// The comparison queues a status for every difference and the member fails
// with the last one; the summary 10127 names the class only when its
// columns could not be described.
HRESULT VxSession::describeCheck(BSTR className)
{
    return vxSessionFrame(this, Member::describeCheck, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("describeCheck"); hr != S_OK) return hr;
        const std::string name = utf8FromBstr(className);
        switch (NBwClass::describeCheck(*core_, name)) {
        case 1: return S_OK;
        case 2: return failWithNewestStatus();
        default: return reportStatus(VxMsgDescribeError, name);
        }
    });
}

HRESULT VxSession::stopBwSession()
{
    return vxSessionFrame(this, Member::stopBwSession, [&]() -> HRESULT {
        if (!core_ || core_->stopBwSession() == 0) return reportStatus(VxMsgNoSession, "stopBwSession");
        return S_OK;
    });
}

HRESULT VxSession::getBwMaster(std::int32_t* value)
{
    return vxSessionFrame(this, Member::getBwMaster, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getBwMaster"); hr != S_OK) return hr;
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = core_->getMasterId();
        return S_OK;
    });
}

HRESULT VxSession::getBwSessionId(std::int32_t* value)
{
    return vxSessionFrame(this, Member::getBwSessionId, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getBwSessionId"); hr != S_OK) return hr;
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = core_->getBwSessionId();
        return S_OK;
    });
}

}  // namespace qyx::server
