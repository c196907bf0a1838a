// Multilingual text attributes: the value of such an attribute lives in an
// entry object of the attribute's text class, one entry per owner and
// language, reached through the owner's multilingual-text reference, whose
// slot caches the container of entries. NBwMltfEntries is the session's
// service (NBwMltfLink) over the multilingual operations of NBwClass.
#pragma once

#include <cstdint>

#include "objects/object_services.h"

class NBwMltfEntries : public NBwMltfLink {
public:
    void copyEntries(NBwClass& clone) override;
    void insertEntries(NBwClass& owner) override;
    void dropEntries(NBwClass& owner, std::int32_t flag) override;
    void markEntriesDeleted(NBwClass& owner) override;
    void refreshIfStale(NBwClass& owner, std::int32_t index) override;

    // The service every session starts with.
    static NBwMltfEntries& instance();
};
