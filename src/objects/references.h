// The session's answer to what business objects and the object pool ask of
// references: the reference slots of an object let go of what they cache,
// the attribute reset empties the slots it feeds, and a never-stored object
// that is dropped applies its cascade and nullify rules to the inserted
// objects that refer to it.
#pragma once

#include <cstdint>

#include "objects/object_services.h"

class NBwReferences final : public NBwReferenceLink {
public:
    void releaseReferencedObjects(NBwClass& object, std::int32_t all) override;
    void applyDeleteRulesToInserted(NBwClass& object) override;
    void resetReferences(NBwClass& object, std::int32_t index) override;

    static NBwReferences& instance();
};
