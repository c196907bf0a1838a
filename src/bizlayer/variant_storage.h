// Where a sort-and-select set keeps its numbered values (the paths of its
// bases, the values of its conditions, its identifier text): a StoreVariants
// object of its own, over the application object's node of NFwVariants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bizlayer/values.h"

namespace qyx::bizlayer {

class VariantStorage {
public:
    virtual ~VariantStorage() = default;

    // Stores the value under a new id and answers it (0 when no row was
    // written: an empty text).
    virtual std::int32_t store(const VARIANT& value) = 0;
    // The value stored under the id; 11100 through the error stack when
    // there is none.
    virtual VariantValue restore(std::int32_t id) = 0;
    // Marks the rows of the id deleted in the transaction of the storage
    // object's master (11002 without one).
    virtual void remove(std::int32_t id) = 0;
    // Stores a select id text; its id (0 for the empty text).
    virtual std::int32_t storeSelectId(const std::string& text) = 0;
    // The number of stored select ids equal to the text; `id` gets the last
    // matching one and stays as it is without a match.
    virtual std::int16_t findSelectId(const std::string& text, std::int32_t& id) = 0;
    // The business object through which the rows are read and written.
    virtual ObjectRef<IDispatch> storageObject() const = 0;
};

// A new storage over the application object's NFwVariants node.
std::unique_ptr<VariantStorage> newVariantStorage();

}  // namespace qyx::bizlayer
