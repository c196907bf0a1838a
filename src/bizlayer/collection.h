// The layer's Collection: items by 1-based index or by text key, keys
// compared without regard to case. A missing key raises 5, a key already in
// use 457, an index outside 1..Count 9. Keys are found through an index, so
// a lookup does not grow with the number of items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class CollectionClass final : public DualObject<CollectionClass, Collection> {
public:
    HRESULT Add(VARIANT item, VARIANT key) override;
    HRESULT Remove(VARIANT index) override;
    HRESULT get_Count(std::int32_t* count) override;
    HRESULT Item(VARIANT index, VARIANT* item) override;
    HRESULT _NewEnum(IUnknown** enumerator) override;

private:
    struct Entry {
        VariantValue item;
        std::optional<std::string> key;
        // Rises with every Add: entries_ stays sorted by it.
        std::uint64_t serial = 0;
    };
    // The place of the item an index or key addresses; raises 5 or 9.
    std::size_t placeOf(const VARIANT& index) const;

    std::vector<Entry> entries_;

    // ---- The key index ----
    // The serial of the entry under each key, the key folded as sameKey
    // compares it.
    std::unordered_map<std::string, std::uint64_t> keys_;
    std::uint64_t nextSerial_ = 0;
};

// A new, empty collection.
ObjectRef<Collection> newCollection();

// Whether two keys are the same key of a collection or dictionary: equal
// without regard to the case of ASCII letters.
bool sameKey(std::string_view a, std::string_view b) noexcept;

}  // namespace qyx::bizlayer
