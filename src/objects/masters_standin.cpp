// Stand-in of the master operations until the master lists are merged.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "objects/bw_class.h"
#include "objects/session.h"

// Gives the object the session's master. A missing session counts as id -1 and raises, even for an
// object that would be left alone; a master other than the session's raises too.
void NBwClass::setMaster()
{
    NBaSession* core = getCoreSession();
    const std::int32_t current = core != nullptr ? core->getMasterId() : -1;
    if (current == -1) raiseError(VxMsgBadSessionValues);
    if (isPersistentOrInserted() == 0 || masterId == current) return;
    if (masterId != -1) raiseError(VxMsgObjectDependsOnOther, std::to_string(masterId));
    masterId = current;
    // core is not null here, as a null session has raised above.
    if (!isPooled()) core->getObjectPool().enter(SPtr<NBwClass>(this));
}

// Unless forced is 1, the object must belong to the session's master and carry no pending change.
void NBwClass::clearMaster(std::int32_t forced)
{
    if (masterId == -1) return;
    NBaSession* core = getCoreSession();
    const std::int32_t current = core != nullptr ? core->getMasterId() : -1;
    if (forced != 1) {
        if (masterId != current) raiseError(VxMsgObjectDependsOnOther, std::to_string(masterId));
        if ((isPersistent() == 0 && isInserted() != 0) || isDeleted() != 0 || isModified() != 0 || isDependent() != 0)
            raiseError(VxMsgClearWhileModified);
    }
    masterId = -1;
}

// An object neither stored nor inserted passes without a master; others need the session's own.
void NBwClass::checkMaster()
{
    if (isPersistentOrInserted() == 0) return;
    NBaSession* core = getCoreSession();
    const std::int32_t current = core != nullptr ? core->getMasterId() : -1;
    if (masterId == -1) raiseError(VxMsgObjectHasNoMaster);
    if (masterId != current) raiseError(VxMsgObjectDependsOnOther, std::to_string(masterId));
}
