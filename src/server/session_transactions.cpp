// VxSession: the confirm, cancel and mandatory check of a master, the
// refresh and purge of the pools, the change logging, the trace sink and
// the members that run without a frame (trace output, trace settings,
// trigger, explorer reset).
#include <malloc.h>

#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "objects/access.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "server/call_back.h"
#include "server/data_object.h"
#include "server/error_object.h"
#include "server/object_list.h"
#include "server/frame.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// A transaction operation's answer: 0 or more succeeded; a negative one
// (a status code) failed with the status it queued.
HRESULT judged(std::uint32_t answer) noexcept
{
    return static_cast<std::int32_t>(answer) < 0 ? failWithNewestStatus() : S_OK;
}

}  // namespace

HRESULT VxSession::confirm(std::int32_t master, VARIANT_BOOL* change)
{
    return vxSessionFrame(this, Member::confirm, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("confirm"); hr != S_OK) return hr;
        if (change == nullptr) return reportStatus(VxMsgBadObject, "2");
        *change = VARIANT_FALSE;
        if (const HRESULT hr = judged(::confirm(*core_, master)); hr != S_OK) return hr;
        if (core_->valueChanged != 0) *change = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT VxSession::cancel(std::int32_t master)
{
    return vxSessionFrame(this, Member::cancel, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("cancel"); hr != S_OK) return hr;
        return judged(::cancel(*core_, master));
    });
}

HRESULT VxSession::checkMandatoryFields(std::int32_t masterId)
{
    return vxSessionFrame(this, Member::checkMandatoryFields, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("checkMandatoryFields"); hr != S_OK) return hr;
        return judged(::checkMandatoryFields(*core_, masterId));
    });
}

HRESULT VxSession::refresh()
{
    return vxSessionFrame(this, Member::refresh, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("refresh"); hr != S_OK) return hr;
        core_->refresh();
        return S_OK;
    });
}

HRESULT VxSession::purge()
{
    return vxSessionFrame(this, Member::purge, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("purge"); hr != S_OK) return hr;
        QYX_TRACE(2, "TEMP!!! Purge object/container pools");
        core_->purgePools();
        malloc_trim(0);
        return S_OK;
    });
}

HRESULT VxSession::startLogging()
{
    return vxSessionFrame(this, Member::startLogging, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("startLogging"); hr != S_OK) return hr;
        core_->loggingOn = 1;
        return S_OK;
    });
}

HRESULT VxSession::stopLogging()
{
    return vxSessionFrame(this, Member::stopLogging, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("stopLogging"); hr != S_OK) return hr;
        core_->loggingOn = 0;
        return S_OK;
    });
}

// The object's IDispatch, with its "trace", becomes the process's sink.
HRESULT VxSession::startVxTrace(IDispatch* object)
{
    return vxSessionFrame(this, Member::startVxTrace, [&]() -> HRESULT {
        if (object == nullptr) return reportStatus(VxMsgBadObject, "1");
        void* dispatch = nullptr;
        if (FAILED(object->QueryInterface(IID_IDispatch, &dispatch)) || dispatch == nullptr)
            return reportStatus(VxMsgBadObject, "1");
        auto* sink = static_cast<IDispatch*>(dispatch);
        const HRESULT hr = setVxTraceSink(sink);
        sink->Release();
        if (FAILED(hr)) return reportStatus(VxMsgBadObject, "1");
        return S_OK;
    });
}

HRESULT VxSession::stopVxTrace()
{
    return vxSessionFrame(this, Member::stopVxTrace, [&]() -> HRESULT {
        setVxTraceSink(nullptr);
        return S_OK;
    });
}

// The count of one of the server's list or error objects.
HRESULT VxSession::getQyxRefCount(IDispatch* object, std::int32_t* result)
{
    return vxSessionFrame(this, Member::getQyxRefCount, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // The counts without the reference ownObject added.
        if (VxObjectList* list = ownObject<VxObjectList>(object)) {
            *result = static_cast<std::int32_t>(list->Release());
            return S_OK;
        }
        if (VxErrorObject* error = ownObject<VxErrorObject>(object)) {
            *result = static_cast<std::int32_t>(error->Release());
            return S_OK;
        }
        return reportStatus(VxMsgBadObject, "1");
    });
}

// A temporary scratch object of the class, not listed, queried by the
// values and released again.
template <class Interface, class Query>
HRESULT lookUpByDataArray(VxSession& session, const char* memberName, BSTR className, Interface** result,
                          Query&& query)
{
    if (const HRESULT hr = session.requireCore(memberName); hr != S_OK) return hr;
    if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
    *result = nullptr;
    auto* example = new VxDataObject(session, utf8FromBstr(className), 0);
    try {
        *result = query(*example);
    } catch (...) {
        example->Release();
        throw;
    }
    example->Release();
    return S_OK;
}

HRESULT VxSession::getObjectByDataArray(BSTR className, VARIANT dataArray, VARIANT nameArray, IVxDataObject** result)
{
    return vxSessionFrame(this, Member::getObjectByDataArray, [&] {
        return lookUpByDataArray(*this, "getObjectByDataArray", className, result, [&](VxDataObject& example) {
            return example.objectByDataArray(dataArray, nameArray);
        });
    });
}

HRESULT VxSession::getContainerByDataArray(BSTR className, VARIANT dataArray, VARIANT nameArray,
                                           IVxDataContainer** result)
{
    return vxSessionFrame(this, Member::getContainerByDataArray, [&] {
        return lookUpByDataArray(*this, "getContainerByDataArray", className, result, [&](VxDataObject& example) {
            return example.containerByDataArray(dataArray, nameArray);
        });
    });
}

// ---- Without a frame ----
// They run no part of the frame, but nothing they raise leaves them.

HRESULT VxSession::traceOut(BSTR text)
{
    return vxSessionFrame(this, Member::traceOut, [&] {
        QYX_TRACE(2, utf8FromBstr(text));
        return S_OK;
    });
}

HRESULT VxSession::reScanTracing()
{
    return vxSessionFrame(this, Member::reScanTracing, [] {
        NBaTrace::reset();
        return S_OK;
    });
}

HRESULT VxSession::trigger() { return S_OK; }

// Access checks allow everything from now on.
HRESULT VxSession::resetExplorer()
{
    return vxSessionFrame(this, Member::resetExplorer, [&] {
        delete explorer_;
        explorer_ = nullptr;
        return S_OK;
    });
}

}  // namespace qyx::server
