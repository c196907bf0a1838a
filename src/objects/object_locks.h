// Pessimistic locks of business objects: a lock is one row of fwlock for
// the object's key, written and deleted in a short database transaction of
// its own, so that other sessions see it at once; the unique objectkey
// settles a race between two sessions. NBwObjectLocks is the session's lock
// service (NBwLockLink) over the lock-record operations of NBwClass.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "objects/object_services.h"

class NBwObjectLocks : public NBwLockLink {
public:
    // Mode 1 only (NBwClass::lock answers the other modes): the master
    // check, the lock-record check, then the insert (1) or delete (0) of
    // the record and its commit. 0, or the status code of the failure.
    std::uint32_t lock(NBwClass& object, std::int32_t doLock, const std::string& details) override;
    std::int32_t isLocked(NBwClass& object) override;
    std::int32_t isLockedByOther(NBwClass& object) override;
    std::int32_t isEmbeddedLockedByOther(NBwClass& object, std::int32_t action) override;
    std::int32_t getByKeyWithLock(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                  SPtr<NBwClass>& object, const std::string& details, std::int32_t reload) override;

    // The service every session starts with.
    static NBwObjectLocks& instance();
    // Runs right before a lock record is inserted (tests let another
    // session win the race there); empty for none.
    static void setBeforeInsertHook(std::function<void()> hook);
};
