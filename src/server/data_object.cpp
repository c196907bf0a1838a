// VxDataObject: construction, release with the scratch-list rule, its type,
// its wrapper count and the insertion into the pool; the attribute values
// are in data_object_values.cpp, the attribute arrays, BLOBs and images in
// data_object_arrays.cpp, data_object_blobs.cpp and data_object_images.cpp,
// keys, validity and status words in data_object_keys.cpp,
// dependents and run-time properties in data_object_dependents.cpp, and
// dispatch, clones and the other utilities in data_object_utilities.cpp.
#include "server/data_object.h"

#include <utility>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "odbc/trace_sink.h"
#include "server/frame.h"
#include "server/session_object.h"
#include "server/session_scope.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// The new scratch object of construction 2.
SPtr<NBwClass> createBusinessObject(VxSession& session, const std::string& className, std::int32_t mode)
{
    NBaSession* core = session.core();
    if (core == nullptr) raiseError(VxMsgNoSession, "getObject");
    SPtr<NBwClass> object;
    if (NBwClass::create(*core, className, object, mode) < 0) core->raiseLastStatus();
    return object;
}

}  // namespace

VxDataObject::VxDataObject(VxSession& session, const SPtr<NBwClass>& object)
    : object_(object), session_(&session), descriptor_(object->getClassDesc())
{
    object_->takeExternalRef();
    session_->AddRef();
}

VxDataObject::VxDataObject(VxSession& session, const std::string& className, std::int32_t mode)
    : VxDataObject(session, createBusinessObject(session, className, mode))
{
}

VxDataObject::~VxDataObject()
{
    object_->dropExternalRef();
    session_->Release();
}

ULONG VxDataObject::AddRef() { return static_cast<ULONG>(++count_); }

ULONG VxDataObject::Release()
{
    const std::int32_t left = --count_;
    if (left != 0) return static_cast<ULONG>(left);
    releaseBusinessObject();
    // The extra reference keeps the session alive while the wrapper lets
    // go of its own.
    VxSession* session = session_;
    session->AddRef();
    VxDualObject::Release();
    session->Release();
    return 0;
}

void VxDataObject::releaseBusinessObject()
{
    // Statuses of this step go to the wrapper's own session, whichever is
    // current; Release reports nothing, and a failing trace sink is dropped.
    const NDbSinkFailuresDropped sinkFailuresDropped;
    VxCurrentSessionScope scope(*session_);
    NBaSession* core = coreOf(*session_);
    if (core == nullptr) return;
    try {
        if (object_->isPersistent() == 0 && object_->isInserted() == 0) {
            // Only the last wrapper of a scratch object lets it go.
            if (object_->getExternalRefCount() != 1) return;
            session_->removeScratchObject(object_.get());
            object_->releaseReferencedObjects(1);
        } else if (object_->isInserted() != 0 && descriptor_->getHasRefPath()) {
            // A failure's status stays on the queue.
            ::refill(*object_);
        }
    } catch (...) {
    }
}

HRESULT VxDataObject::get_ObjectType(BSTR* value)
{
    return framed(Member::get_ObjectType, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = bstrFromUtf8("VxDataObject");
        return S_OK;
    });
}

HRESULT VxDataObject::get_extRefCount(std::int32_t* value)
{
    return framed(Member::get_extRefCount, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = object_->getExternalRefCount();
        return S_OK;
    });
}

HRESULT VxDataObject::insert()
{
    return framed(Member::insert, [&]() -> HRESULT {
        NBaSession* core = coreOf(*session_);
        if (core == nullptr) raiseError(VxMsgNoSession, "insert");
        enterIntoPool(*core, nullptr);
        return S_OK;
    });
}

void VxDataObject::enterIntoPool(NBaSession& core, NBaRefCount* insertSet)
{
    // The wrapper takes the copy the pool makes in place of a deleted
    // pooled object of the key; the scratch list holds the original.
    const SPtr<NBwClass> listed = object_;
    NBwClass::insertInPool(core, object_, insertSet);
    descriptor_ = object_->getClassDesc();
    session_->removeScratchObject(listed.get());
}

}  // namespace qyx::server
