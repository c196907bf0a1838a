// What the lookups by key and by reference path (NBwClass::getByKey and
// the path walks, lookup.cpp) ask of containers and references. The
// standard answers are those of classes without subsidiary support and
// without references: no private container for a subsidiary read, no
// referenced object and no reference container. The layers that build
// these features put their own in place (NBaSession::setLookups).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sptr.h"

class NBaSelInfo;
class NBaSession;
class NBwClass;
class NBwClDesc;
class NBwKey;
class NComClass;

class NBwLookupLink {
public:
    virtual ~NBwLookupLink() = default;

    // ---- Subsidiary row read ----
    // The private container of a subsidiary read: the objects of the key's
    // class whose key attributes equal the key's values, restricted by the
    // subsidiary mode, the group id and the subsidiary id, in the
    // container's order. 1 when the selection and the container were made,
    // else 0.
    virtual std::int32_t selectSubsidiaryInstances(NBaSession& session, const SPtr<NBwKey>& key,
                                                   std::int32_t mode, std::int32_t subsidiaryMode,
                                                   const std::string& groupId, const std::string& subsidiaryId,
                                                   std::vector<SPtr<NBwClass>>& objects);

    // ---- References ----
    // The object the object reference of the index leads to, read with the
    // reload flag, lock mode and details: 0 looked up (target may be none),
    // 1 a null reference.
    virtual std::int32_t derefObj(NBwClass& object, std::int32_t refIndex, SPtr<NBwClass>& target,
                                  std::int32_t reload, std::int32_t lockMode, const std::string& details);
    // The container of the container reference of the index: without a
    // selection the one held in the object's reference slot, else (or when
    // there is none) one built for the reference; none when none is made.
    virtual void getRefContainer(NBwClass& object, std::int32_t refIndex, SPtr<NComClass>& container,
                                 NBaSelInfo* selection);
    // Whether the container delivers a first object.
    virtual std::int32_t hasFirstObject(NComClass& container);

    static NBwLookupLink& standard();
};
