// VxSession: the renewal of a connected session (and of the whole object
// server when it is the only session), the call of a client object's member
// through the session, and the debugging switches.
#include <malloc.h>

#include <atomic>
#include <string>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "automation/fault_guard.h"
#include "automation/locale.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "objects/bw_class.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/call_back.h"
#include "server/data_descriptor.h"
#include "server/frame.h"
#include "server/module.h"
#include "server/object_list.h"
#include "server/own_argument.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// The session record id -1005 saved, shared by all sessions; -1 when none
// is saved.
std::atomic<std::int32_t> savedSessionId{-1};

// The value converted to the type on a copy; false when it does not convert.
bool converted(const VARIANT& value, VARTYPE type, VARIANT& result)
{
    // Callers ask for VT_BOOL and VT_I4 only. Neither owns memory, so they need not clear the
    // result.
    VariantInit(&result);
    return SUCCEEDED(VariantChangeType(&result, &value, 0, type));
}

// Both debugging ids of an action: the negative ones and the constants of
// VxDebugId.
std::int32_t actionOf(std::int32_t id) noexcept
{
    switch (id) {
    case VxDbgPurgeOPoolAlways: return -1002;
    case VxDbgPurgeOPoolAll: return -1003;
    case VxDbgLockType: return -1004;
    case VxDbgSessionId: return -1005;
    // Other ids, -1 among them, pass unchanged, so the switch in setDebugValue needs one case per
    // action and refuses the unknown ones itself.
    default: return id;
    }
}

}  // namespace

// Steps before a failure of the record's renewal stay in effect: the
// scratch list, the pools and the transaction lists are already empty.
HRESULT VxSession::reset()
{
    return vxSessionFrame(this, Member::reset, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("reset"); hr != S_OK) return hr;
        // The scratch list goes first because it holds references on business objects, which would
        // otherwise outlive the purge of the pools.
        scratchList_->clear();
        core_->purgePools();
        QYX_TRACE(2, "Cleanup transaction pools");
        NBwClass::cleanupTransactionPools(*core_);
        core_->reset();
        // The layers are shared by the sessions of the process, so they are reset only when no
        // other session could still be using them. The answer is kept, so that the reset and the
        // reload below go together.
        const bool onlySession = sessions().size() <= 1;
        if (onlySession) QyxApp::resetLayers();
        // Hands the freed heap back to the system, after the pools are emptied and before the
        // dictionaries allocate again.
        malloc_trim(0);
        if (onlySession) VxLoadStandardDictionaries();
        return S_OK;
    });
}

// Needs no connection; an object without the member is not called.
HRESULT VxSession::callBack(IDispatch* obj, BSTR method, VARIANT arg, VARIANT* value)
{
    return vxSessionFrame(this, Member::callBack, [&]() -> HRESULT {
        // Done before the first check, so the client finds VT_EMPTY after any failure and after a
        // call that was skipped.
        if (value != nullptr) VariantInit(value);
        if (obj == nullptr) return reportStatus(VxMsgBadObject, "1");
        IDispatch* target = nullptr;
        {
            const automation::FaultGuardSuspension suspended;
            // The query gives a reference of its own on the client's object; each exit below has
            // to release it.
            if (FAILED(obj->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&target))) || target == nullptr)
                target = nullptr;
        }
        if (target == nullptr) return reportStatus(VxMsgBadObject, "1");
        // For the exits before the call. Release can run client code, so it suspends the fault
        // guard as the query and the Invoke do.
        const auto release = [&] {
            const automation::FaultGuardSuspension suspended;
            target->Release();
        };
        DISPID member = DISPID_UNKNOWN;
        const HRESULT named = memberIdOf(target, utf8FromBstr(method).c_str(), LOCALE_SYSTEM_DEFAULT, &member);
        // A missing member is a success without a result; any other lookup failure is blamed on
        // the object.
        if (named == DISP_E_UNKNOWNNAME) {
            release();
            return S_OK;
        }
        if (FAILED(named)) {
            release();
            return reportStatus(VxMsgBadObject, "1");
        }
        VARIANT argument;
        VariantInit(&argument);
        // Copies the value behind a reference, so the called member gets a plain argument that is
        // cleared here after the call.
        if (FAILED(VariantCopyInd(&argument, &arg))) {
            release();
            return reportStatus(VxMsgBadObject, "1");
        }
        QYX_TRACE(2, "Doing the call back.");
        DISPPARAMS parameters{&argument, nullptr, 1, 0};
        HRESULT called;
        {
            const automation::FaultGuardSuspension suspended;
            called = target->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, value,
                                    nullptr, nullptr);
            // Both stay inside the suspension: the argument may hold the last reference on a
            // client object, whose destruction then runs client code.
            target->Release();
            VariantClear(&argument);
        }
        if (FAILED(called)) return reportStatus(VxMsgBadObject, "1");
        return S_OK;
    });
}

HRESULT VxSession::setDebugValue(std::int32_t id, VARIANT value, VARIANT obj)
{
    return vxSessionFrame(this, Member::setDebugValue, [&]() -> HRESULT {
        const VARIANT* given = followVariantReferences(&value);
        const VARIANT* target = followVariantReferences(&obj);
        // The object is checked for every id, even where it goes unused, and a bad one is reported
        // as argument 2 like the value.
        if (given == nullptr || target == nullptr) return reportStatus(VxMsgBadObject, "2");
        VARIANT number;
        switch (actionOf(id)) {
        case -1002:
        case -1003: {
            if (!converted(*given, VT_BOOL, number)) return reportStatus(VxMsgBadObject, "2");
            // The two switches are static on the pool class, so they reach beyond this session and
            // need no connection.
            const bool on = number.boolVal == VARIANT_TRUE;
            if (actionOf(id) == -1002) NBwOPool::setPurgeAlways(on);
            else NBwOPool::setPurgeAll(on);
            return S_OK;
        }
        case -1004: {
            if (!converted(*given, VT_I4, number)) return reportStatus(VxMsgBadObject, "2");
            if (target->vt != VT_DISPATCH) return reportStatus(VxMsgBadObject, "3");
            // Empty unless the pointer is one of the server's own descriptors; a foreign object is
            // refused.
            const OwnArgument<VxDataDescriptor> descriptor(target->pdispVal);
            if (!descriptor) return reportStatus(VxMsgBadObject, "3");
            descriptor->setLockKind(number.lVal);
            return S_OK;
        }
        case -1005: {
            if (!converted(*given, VT_I4, number)) return reportStatus(VxMsgBadObject, "2");
            if (const HRESULT hr = requireCore("setDebugValue"); hr != S_OK) return hr;
            // Only the first change saves the id; later ones keep it. With id 40, value 7 saves 40
            // and sets 7, value 0 then sets 8, and value -1 brings back 40.
            if (savedSessionId.load() == -1) savedSessionId.store(core_->getSessionId());
            std::int32_t next = number.lVal;
            if (next == -1) {
                // Takes the saved id and marks it as none in one step. If nothing was saved
                // before, the line above has just saved the current id, so the id does not change.
                next = savedSessionId.exchange(-1);
            } else if (next == 0) {
                next = core_->getSessionId() + 1;
            }
            core_->setSessionId(next);
            return S_OK;
        }
        case -1: {
            if (target->vt != VT_DISPATCH) return S_OK;
            const OwnArgument<VxSession> session(target->pdispVal);
            // Acts only when the object passed is a session with this very core. Anything else is
            // ignored with S_OK, and the value plays no part.
            if (session && core_ && session->core() == core_.get()) core_->setDebugMaxRows();
            return S_OK;
        }
        default: return reportStatus(VxMsgBadObject, "1");
        }
    });
}

}  // namespace qyx::server
