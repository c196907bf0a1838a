// What the lookup by key (NBwClass::getByKey, lookup.cpp) asks of
// containers. The standard answer is that of classes
// without subsidiary support: no private container for a subsidiary read.
// The container layer puts its own in place (NBaSession::setLookups).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sptr.h"

class NBaSession;
class NBwClass;
class NBwClDesc;
class NBwKey;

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

    static NBwLookupLink& standard();
};
