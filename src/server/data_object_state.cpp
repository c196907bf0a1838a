// VxDataObject: the state of the wrapped business object, its deletion
// mark, its master, the confirm and cancel of that master's changes and the
// object's lock. Each member forwards to one operation of the business
// object.
#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "server/data_object.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

HRESULT giveFlag(VARIANT_BOOL* result, bool on)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
    *result = on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// A lock operation's answer as the member's result: 0, or Vx_NotPerformed
// when it refused (the reason is the status it queued).
HRESULT giveLockAnswer(std::int32_t* result, std::uint32_t answer)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
    *result = static_cast<std::int32_t>(answer) < 0 ? static_cast<std::int32_t>(0x80000000u) : 0;
    return S_OK;
}

// A confirm's or cancel's answer: negative fails with the status it queued.
HRESULT judged(std::uint32_t answer) noexcept
{
    return static_cast<std::int32_t>(answer) < 0 ? failWithNewestStatus() : S_OK;
}

}  // namespace

HRESULT VxDataObject::isModified(VARIANT_BOOL* result)
{
    return framed(Member::isModified, [&] { return giveFlag(result, object_->isModified() != 0); });
}

HRESULT VxDataObject::isDeleted(VARIANT_BOOL* result)
{
    return framed(Member::isDeleted, [&] { return giveFlag(result, object_->isDeleted() != 0); });
}

// New while the object is not in the database, inserted ones included.
HRESULT VxDataObject::isNew(VARIANT_BOOL* result)
{
    return framed(Member::isNew, [&] { return giveFlag(result, object_->isPersistent() == 0); });
}

HRESULT VxDataObject::isLocked(VARIANT_BOOL* result)
{
    return framed(Member::isLocked, [&] { return giveFlag(result, object_->isLocked() != 0); });
}

HRESULT VxDataObject::isLockedByOther(VARIANT_BOOL* result)
{
    return framed(Member::isLockedByOther, [&] { return giveFlag(result, object_->isLockedByOther() != 0); });
}

// Whether the data is read from the database at the next access.
HRESULT VxDataObject::get_toBeRefreshed(VARIANT_BOOL* result)
{
    return framed(Member::get_toBeRefreshed, [&] { return giveFlag(result, !object_->isDataLoaded()); });
}

HRESULT VxDataObject::Delete()
{
    return framed(Member::Delete, [&]() -> HRESULT {
        object_->deleteObject();
        return S_OK;
    });
}

HRESULT VxDataObject::undelete()
{
    return framed(Member::undelete, [&]() -> HRESULT {
        object_->undelete(0);
        return S_OK;
    });
}

HRESULT VxDataObject::getMaster(std::int32_t* result)
{
    return framed(Member::getMaster, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = object_->getMaster();
        return S_OK;
    });
}

HRESULT VxDataObject::setMaster()
{
    return framed(Member::setMaster, [&]() -> HRESULT {
        object_->setMaster();
        return S_OK;
    });
}

HRESULT VxDataObject::clearMaster()
{
    return framed(Member::clearMaster, [&]() -> HRESULT {
        object_->clearMaster(0);
        return S_OK;
    });
}

HRESULT VxDataObject::confirm()
{
    return framed(Member::confirm, [&] { return judged(confirmObject(*object_)); });
}

HRESULT VxDataObject::cancel()
{
    return framed(Member::cancel, [&] { return judged(cancelObject(*object_)); });
}

HRESULT VxDataObject::lockObject(BSTR lockDetails, std::int32_t* result)
{
    return framed(Member::lockObject,
                  [&] { return giveLockAnswer(result, object_->lock(1, utf8FromBstr(lockDetails))); });
}

HRESULT VxDataObject::unlockObject(std::int32_t* result)
{
    return framed(Member::unlockObject, [&] { return giveLockAnswer(result, object_->unlock()); });
}

}  // namespace qyx::server
