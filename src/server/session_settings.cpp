// VxSession: the settings of its session core (the user name of the change
// logs, the pool limits, the scroll windows, the cursors per container, the
// lock policy, the serialization retries, the id of its session row), the
// explorer that answers the access checks with its context, the product
// name of the process, and the lookup of a live session by its number.
#include <limits>
#include <new>
#include <string>

#include "automation/bstr.h"
#include "automation/locale.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "objects/access.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/call_back.h"
#include "server/frame.h"
#include "server/member_results.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// The name under which the server reads its registry settings: empty until
// the first non-empty put, then fixed for the life of the process.
std::string& processProductName()
{
    static auto* name = new std::string;
    return *name;
}

// A core setting's get: 10091 without a core, else the value read.
template <class Value, class Read>
HRESULT getSetting(VxSession& session, Member member, Value* result, Read&& read)
{
    return vxSessionFrame(&session, member, [&]() -> HRESULT {
        if (const HRESULT hr = session.requireCore(member); hr != S_OK) return hr;
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = read(*session.core());
        return S_OK;
    });
}

// A core setting's put: 10091 without a core; a value below the least one
// the core can work with reports 10088 "1" and changes nothing.
template <class Value, class Write>
HRESULT putSetting(VxSession& session, Member member, Value value, Value least, Write&& write)
{
    return vxSessionFrame(&session, member, [&]() -> HRESULT {
        if (const HRESULT hr = session.requireCore(member); hr != S_OK) return hr;
        if (value < least) return reportStatus(VxMsgBadObject, "1");
        write(*session.core(), value);
        return S_OK;
    });
}

template <class Value, class Write>
HRESULT putSetting(VxSession& session, Member member, Value value, Write&& write)
{
    return putSetting(session, member, value, std::numeric_limits<Value>::lowest(), write);
}

}  // namespace

// ---- Settings of the session core ----

HRESULT VxSession::get_userName(BSTR* value)
{
    return vxSessionFrame(this, Member::get_userName, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore(Member::get_userName); hr != S_OK) return hr;
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        giveTexts({{value, core_->userName}});
        return S_OK;
    });
}

HRESULT VxSession::put_userName(BSTR value)
{
    return vxSessionFrame(this, Member::put_userName, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore(Member::put_userName); hr != S_OK) return hr;
        core_->userName = utf8FromBstr(value);
        return S_OK;
    });
}

HRESULT VxSession::get_fwSessionId(std::int32_t* value)
{
    return getSetting(*this, Member::get_fwSessionId, value, [](NBaSession& core) { return core.getSessionId(); });
}

HRESULT VxSession::get_objectPoolLimit(std::int32_t* value)
{
    return getSetting(*this, Member::get_objectPoolLimit, value,
                      [](NBaSession& core) { return core.getObjectPool().getHighWaterMark(); });
}

// The pool's purge divides by the mark and by half of it: at least 2.
HRESULT VxSession::put_objectPoolLimit(std::int32_t value)
{
    return putSetting(*this, Member::put_objectPoolLimit, value, 2,
                      [](NBaSession& core, std::int32_t mark) { core.getObjectPool().setHighWaterMark(mark); });
}

HRESULT VxSession::get_containerPoolLimit(std::int32_t* value)
{
    return getSetting(*this, Member::get_containerPoolLimit, value,
                      [](NBaSession& core) { return core.getContainerPool().getHighWaterMark(); });
}

// The pool's purge divides its call count by the mark: at least 1.
HRESULT VxSession::put_containerPoolLimit(std::int32_t value)
{
    return putSetting(*this, Member::put_containerPoolLimit, value, 1,
                      [](NBaSession& core, std::int32_t mark) { core.getContainerPool().setHighWaterMark(mark); });
}

HRESULT VxSession::get_totalScrollWindowSize(std::int32_t* value)
{
    return getSetting(*this, Member::get_totalScrollWindowSize, value,
                      [](NBaSession& core) { return core.totalScrollWindowSize; });
}

HRESULT VxSession::put_totalScrollWindowSize(std::int32_t value)
{
    return putSetting(*this, Member::put_totalScrollWindowSize, value,
                      [](NBaSession& core, std::int32_t size) { core.totalScrollWindowSize = size; });
}

HRESULT VxSession::get_refScrollWindowSize(std::int32_t* value)
{
    return getSetting(*this, Member::get_refScrollWindowSize, value,
                      [](NBaSession& core) { return core.refScrollWindowSize; });
}

HRESULT VxSession::put_refScrollWindowSize(std::int32_t value)
{
    return putSetting(*this, Member::put_refScrollWindowSize, value,
                      [](NBaSession& core, std::int32_t size) { core.refScrollWindowSize = size; });
}

HRESULT VxSession::get_nrOfCursorsOnContainer(std::int32_t* value)
{
    return getSetting(*this, Member::get_nrOfCursorsOnContainer, value,
                      [](NBaSession& core) { return core.nrOfCursorsOnContainer; });
}

HRESULT VxSession::put_nrOfCursorsOnContainer(std::int32_t value)
{
    return putSetting(*this, Member::put_nrOfCursorsOnContainer, value,
                      [](NBaSession& core, std::int32_t count) { core.nrOfCursorsOnContainer = count; });
}

HRESULT VxSession::get_lockPolicy(VxLockCheck* value)
{
    return getSetting(*this, Member::get_lockPolicy, value,
                      [](NBaSession& core) { return static_cast<VxLockCheck>(core.lockPolicy); });
}

HRESULT VxSession::put_lockPolicy(VxLockCheck value)
{
    return putSetting(*this, Member::put_lockPolicy, static_cast<std::int32_t>(value),
                      [](NBaSession& core, std::int32_t policy) { core.lockPolicy = policy; });
}

HRESULT VxSession::get_serializationRetryCount(std::int16_t* value)
{
    return getSetting(*this, Member::get_serializationRetryCount, value,
                      [](NBaSession& core) { return core.serializationRetryCount; });
}

// A confirm makes the count + 1 attempts: at least 0.
HRESULT VxSession::put_serializationRetryCount(std::int16_t value)
{
    return putSetting(*this, Member::put_serializationRetryCount, value, static_cast<std::int16_t>(0),
                      [](NBaSession& core, std::int16_t count) { core.serializationRetryCount = count; });
}

// ---- Explorer and context ----

HRESULT VxSession::get_context(BSTR* value)
{
    return vxSessionFrame(this, Member::get_context, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        giveTexts({{value, context_}});
        return S_OK;
    });
}

// The explorer took a copy of the context when it was set: the context is
// fixed until resetExplorer.
HRESULT VxSession::put_context(BSTR value)
{
    return vxSessionFrame(this, Member::put_context, [&]() -> HRESULT {
        if (explorer_ != nullptr) return reportStatus(VxMsgBadObject, "1");
        context_ = utf8FromBstr(value);
        return S_OK;
    });
}

HRESULT VxSession::get_explorer(IDispatch** value)
{
    return vxSessionFrame(this, Member::get_explorer, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        IDispatch* explorer = explorer_ != nullptr ? explorer_->getExplorer() : nullptr;
        if (explorer != nullptr) explorer->AddRef();
        *value = explorer;
        return S_OK;
    });
}

// The holder takes the object's IDispatch, the DISPID of its "hasAccess"
// and a copy of the context. A core, made now or later, reads it through
// the session's field.
HRESULT VxSession::put_explorer(IDispatch* object)
{
    return vxSessionFrame(this, Member::put_explorer, [&]() -> HRESULT {
        if (explorer_ != nullptr || object == nullptr) return reportStatus(VxMsgBadObject, "1");
        void* asked = nullptr;
        if (FAILED(object->QueryInterface(IID_IDispatch, &asked)) || asked == nullptr)
            return reportStatus(VxMsgBadObject, "1");
        auto* dispatch = static_cast<IDispatch*>(asked);
        DISPID hasAccess = DISPID_UNKNOWN;
        if (FAILED(memberIdOf(dispatch, "hasAccess", LOCALE_SYSTEM_DEFAULT, &hasAccess))) {
            dispatch->Release();
            return reportStatus(VxMsgBadObject, "1");
        }
        // The holder adds a reference of its own in place of the one asked.
        NBaAccess* made = new (std::nothrow) NBaAccess(dispatch, hasAccess, context_);
        dispatch->Release();
        if (made == nullptr) throw std::bad_alloc();
        explorer_ = made;
        return S_OK;
    });
}

// ---- Product name and sessions of the process ----

HRESULT VxSession::get_productName(BSTR* value)
{
    return vxSessionFrame(this, Member::get_productName, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        giveTexts({{value, processProductName()}});
        return S_OK;
    });
}

// The first non-empty name wins for the process: it becomes the key under
// which the trace settings (read again now) and the connects' ODBC options
// are read. An empty name reads the settings of the family key again.
HRESULT VxSession::put_productName(BSTR value)
{
    return vxSessionFrame(this, Member::put_productName, [&]() -> HRESULT {
        std::string& name = processProductName();
        if (!name.empty()) return S_OK;
        name = utf8FromBstr(value);
        NBaTrace::setProductKey(name);
        NBaTrace::reset();
        return S_OK;
    });
}

HRESULT VxSession::getSession(std::int32_t value, IVxSession** result)
{
    return vxSessionFrame(this, Member::getSession, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = nullptr;
        for (VxSession* session : sessions()) {
            if (session->serialNumber() != value) continue;
            session->AddRef();
            *result = session;
            break;
        }
        return S_OK;
    });
}

}  // namespace qyx::server
