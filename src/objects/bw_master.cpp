// The master operations of a business object: filing it under the session's
// current master, leaving the master, and the check that every change runs
// under the master the object is filed under.
#include <string>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "objects/bw_class.h"
#include "objects/masters.h"
#include "objects/session.h"

namespace {

// The session core of the object; null for a session that is none (it has
// no current master and no master list).
NBaSession* sessionCoreOf(const NBwClass& object) { return object.getCoreSession(); }

std::int32_t currentMasterOf(const NBaSession* core) { return core != nullptr ? core->getMasterId() : -1; }

}  // namespace

void NBwClass::setMaster()
{
    NBaSession* core = sessionCoreOf(*this);
    const std::int32_t current = currentMasterOf(core);
    if (current == -1) raiseError(VxMsgBadSessionValues);
    if (isPersistentOrInserted() == 0 || masterId == current) return;
    if (masterId != -1) raiseError(VxMsgObjectDependsOnOther, std::to_string(masterId));
    const SPtr<NBwClass> self(this);
    enterMasterList(*core, self, current);
    masterId = current;
    if (isPooled() == 0) core->getObjectPool().enter(self);
}

std::uint32_t NBwClass::claimMaster()
{
    if (masterId != -1) return createStatus(1, VxMsgObjectDependsOnOther, std::to_string(masterId))->getCode();
    NBaSession* core = sessionCoreOf(*this);
    const std::int32_t current = currentMasterOf(core);
    if (current != -1) {
        enterMasterList(*core, SPtr<NBwClass>(this), current);
        masterId = current;
    }
    return 0;
}

void NBwClass::clearMaster(std::int32_t forced)
{
    if (masterId == -1) return;
    NBaSession* core = sessionCoreOf(*this);
    if (forced != 1) {
        if (masterId != currentMasterOf(core)) raiseError(VxMsgObjectDependsOnOther, std::to_string(masterId));
        if ((isPersistent() == 0 && isInserted() != 0) || isDeleted() != 0 || isModified() != 0 ||
            isDependent() != 0)
            raiseError(VxMsgClearWhileModified);
    }
    const std::int32_t old = masterId;
    masterId = -1;
    // The master list may hold the last reference: nothing of the object is
    // touched after it left.
    if (core != nullptr) leaveMasterList(*core, *this, old);
}

void NBwClass::checkMaster()
{
    if (isPersistentOrInserted() == 0) return;
    if (masterId == -1) raiseError(VxMsgObjectHasNoMaster);
    if (masterId != currentMasterOf(sessionCoreOf(*this)))
        raiseError(VxMsgObjectDependsOnOther, std::to_string(masterId));
}
