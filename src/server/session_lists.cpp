// VxSession: the looks into the session's pools and transaction lists (the
// lookups by id, the pool lists, the confirm list and the new objects of a
// master), fresh unique keys, a client object's reference count, and the
// stored queries rebuilt into containers or deleted.
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/object_list.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxSessionMember;

// A list member: the core's check, then a new list of the session that
// `fill` puts the entries in, handed to the client with its one reference;
// a failure releases it.
template <class Fill>
HRESULT giveList(VxSession& session, const char* memberName, IDispatch** result, const char* resultPosition,
                 Fill&& fill)
{
    if (const HRESULT hr = session.requireCore(memberName); hr != S_OK) return hr;
    if (result == nullptr) return reportStatus(VxMsgBadObject, resultPosition);
    *result = nullptr;
    auto* list = new VxObjectList(session);
    try {
        fill(*coreOf(session), *list);
    } catch (...) {
        list->Release();
        throw;
    }
    *result = list;
    return S_OK;
}

// Every entry of a pool, in the pool's iteration order.
template <class Iterator, class Pool>
void addPooled(VxObjectList& list, const Pool& pool)
{
    Iterator pooled(pool);
    pooled.first();
    for (auto entry = pooled.next(); entry; entry = pooled.next()) list.add(SPtr<NComClass>(entry));
}

void addAll(VxObjectList& list, const NBwClassSPtrArray& objects)
{
    for (int i = 0; i < objects.getSize(); ++i) list.add(SPtr<NComClass>(objects.getAt(i)));
}

}  // namespace

// ---- Lookups by id ----

HRESULT VxSession::getObjectById(BSTR id, IVxDataObject** result)
{
    return vxSessionFrame(this, Member::getObjectById, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getObjectById"); hr != S_OK) return hr;
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = nullptr;
        SPtr<NBwClass> object;
        if (core_->getObjectById(utf8FromBstr(id), object) != 0 && object) *result = new VxDataObject(*this, object);
        return S_OK;
    });
}

HRESULT VxSession::getContainerById(BSTR id, IVxDataContainer** result)
{
    return vxSessionFrame(this, Member::getContainerById, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("getContainerById"); hr != S_OK) return hr;
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = nullptr;
        SPtr<NBwCont> container;
        if (core_->getContainerById(utf8FromBstr(id), container) != 0 && container)
            *result = new VxDataContainer(*this, container);
        return S_OK;
    });
}

// ---- Lists ----

HRESULT VxSession::getObjectPoolList(IDispatch** result)
{
    return vxSessionFrame(this, Member::getObjectPoolList, [&] {
        return giveList(*this, "getObjectPoolList", result, "1", [](NBaSession& core, VxObjectList& list) {
            addPooled<NBwOPoolIterator>(list, core.getObjectPool());
        });
    });
}

HRESULT VxSession::getContainerPoolList(IDispatch** result)
{
    return vxSessionFrame(this, Member::getContainerPoolList, [&] {
        return giveList(*this, "getContainerPoolList", result, "1", [](NBaSession& core, VxObjectList& list) {
            addPooled<NBwCPoolIterator>(list, core.getContainerPool());
        });
    });
}

HRESULT VxSession::getConfirmList(std::int32_t master, IDispatch** result)
{
    return vxSessionFrame(this, Member::getConfirmList, [&] {
        return giveList(*this, "getConfirmList", result, "2", [master](NBaSession& core, VxObjectList& list) {
            NBwClassSPtrArray objects;
            getMasterObjects(core, master, objects);
            addAll(list, objects);
        });
    });
}

HRESULT VxSession::getNewObjectList(std::int32_t master, IDispatch** result)
{
    return vxSessionFrame(this, Member::getNewObjectList, [&] {
        return giveList(*this, "getNewObjectList", result, "2", [master](NBaSession& core, VxObjectList& list) {
            NBwClassSPtrArray objects;
            getNewObjects(core, master, objects);
            addAll(list, objects);
        });
    });
}

// ---- Keys and counts ----

HRESULT VxSession::getNewKey(BSTR* result)
{
    return vxSessionFrame(this, Member::getNewKey, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = bstrFromUtf8(makeUniqueId());
        return S_OK;
    });
}

// The object's own count, read through its AddRef and Release; the
// Release's answer leaves out the reference this member added.
HRESULT VxSession::getRefCount(IDispatch* object, std::int32_t* result)
{
    return vxSessionFrame(this, Member::getRefCount, [&]() -> HRESULT {
        if (object == nullptr) return reportStatus(VxMsgInvalidAddress, "getRefCount");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        object->AddRef();
        *result = static_cast<std::int32_t>(object->Release()) - 1;
        return S_OK;
    });
}

// ---- Stored queries ----

namespace {

// The container of the stored query, wrapped for the session that asks,
// whichever session stored it.
HRESULT retrieved(VxSession& session, const char* memberName, BSTR id, IVxDataContainer** result,
                  std::int32_t byContentIds)
{
    if (const HRESULT hr = session.requireCore(memberName); hr != S_OK) return hr;
    if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
    *result = nullptr;
    SPtr<NBwCont> container;
    NBwCont::retrieveByQuery(*coreOf(session), utf8FromBstr(id), container, byContentIds);
    *result = new VxDataContainer(session, container);
    return S_OK;
}

}  // namespace

HRESULT VxSession::retrieveContainerByQuery(BSTR id, IVxDataContainer** result)
{
    return vxSessionFrame(this, Member::retrieveContainerByQuery,
                          [&] { return retrieved(*this, "retrieveContainerByQuery", id, result, 0); });
}

HRESULT VxSession::retrieveContainerByContentIds(BSTR id, IVxDataContainer** result)
{
    return vxSessionFrame(this, Member::retrieveContainerByContentIds,
                          [&] { return retrieved(*this, "retrieveContainerByContentIds", id, result, 1); });
}

HRESULT VxSession::deleteQuery(BSTR id)
{
    return vxSessionFrame(this, Member::deleteQuery, [&]() -> HRESULT {
        if (const HRESULT hr = requireCore("deleteQuery"); hr != S_OK) return hr;
        if (NBwCont::deleteQuery(*core_, utf8FromBstr(id)) < 0) return failWithNewestStatus();
        return S_OK;
    });
}

}  // namespace qyx::server
