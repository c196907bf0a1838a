/*
 * Keeps items in a vector in the order they were added, beside a hash map from folded key to
 * serial number. placeOf turns an index or a key into a vector position, and both Item and Remove
 * rely on it. Vector and map must change together, so Add and Remove each update both.
 */
#include "bizlayer/collection.h"

#include <algorithm>

#include "automation/variant_enum.h"
#include "bizlayer/member_frame.h"

namespace qyx::bizlayer {

namespace {

// A key as sameKey compares it: ASCII letters in lower case.
std::string foldedKey(std::string key)
{
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

}  // namespace

// Has to fold exactly as foldedKey does, or this test and the key lookup would disagree. Name and
// NAME match, while bytes outside A to Z are compared as they are.
bool sameKey(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::size_t CollectionClass::placeOf(const VARIANT& index) const
{
    const VARIANT behind = valueBehind(index);
    // A text is taken as a key even when it looks like a number: the text 2 looks up that key, not
    // the second item.
    if (behind.vt == VT_BSTR) {
        const auto found = keys_.find(foldedKey(textOf(behind)));
        if (found == keys_.end()) raiseError(errInvalidCall);
        // The map holds serials because positions shift on Remove. With serials 0, 1, 2 and the
        // middle entry removed, the vector holds 0 and 2, and the search for 2 gives position 1.
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), found->second,
                                         [](const Entry& e, std::uint64_t serial) { return e.serial < serial; });
        return static_cast<std::size_t>(at - entries_.begin());
    }
    const std::int32_t position = longOf(behind);
    if (position < 1 || static_cast<std::size_t>(position) > entries_.size()) raiseError(errSubscript);
    return static_cast<std::size_t>(position - 1);
}

HRESULT CollectionClass::Add(VARIANT item, VARIANT key)
{
    return runMember(CollectionMember::Add, [&] {
        Entry entry{VariantValue(item), std::nullopt, nextSerial_};
        std::optional<std::string> folded;
        if (!isMissing(key)) {
            std::string text = textOf(key);
            folded = foldedKey(text);
            // Checked before anything is changed, so a refused key leaves the collection as it
            // was.
            if (keys_.contains(*folded)) raiseError(errDuplicateKey);
            entry.key = std::move(text);
        }
        entries_.push_back(std::move(entry));
        if (folded) {
            try {
                keys_.emplace(std::move(*folded), nextSerial_);
            } catch (...) {
                // The entry is taken back when its key cannot be stored; otherwise it would count
                // as an item that its key does not find.
                entries_.pop_back();
                throw;
            }
        }
        ++nextSerial_;
    });
}

HRESULT CollectionClass::Remove(VARIANT index)
{
    return runMember(CollectionMember::Remove, [&] {
        const std::size_t place = placeOf(index);
        // Out of the list first: releasing the item may call back in.
        Entry removed = std::move(entries_[place]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(place));
        // The item is still held by the local entry here, so its release at the end of the block
        // finds vector and map in agreement.
        if (removed.key) keys_.erase(foldedKey(*removed.key));
    });
}

HRESULT CollectionClass::get_Count(std::int32_t* count)
{
    if (count == nullptr) return E_POINTER;
    return runMember(CollectionMember::get_Count, [&] { *count = static_cast<std::int32_t>(entries_.size()); });
}

HRESULT CollectionClass::Item(VARIANT index, VARIANT* item)
{
    if (item == nullptr) return E_POINTER;
    return runMember(CollectionMember::Item,
                     [&] { *item = VariantValue(entries_[placeOf(index)].item).release(); });
}

HRESULT CollectionClass::_NewEnum(IUnknown** enumerator)
{
    if (enumerator == nullptr) return E_POINTER;
    return runMember(CollectionMember::_NewEnum, [&] {
        std::vector<VARIANT> items;
        items.reserve(entries_.size());
        for (const Entry& e : entries_) items.push_back(e.item.get());
        IEnumVARIANT* made = nullptr;
        raiseOnFailure(createVariantEnumerator(items.data(), static_cast<std::uint32_t>(items.size()), &made));
        *enumerator = made;
    });
}

ObjectRef<Collection> newCollection()
{
    auto* made = new CollectionClass();
    return ObjectRef<Collection>::adopt(made);
}

}  // namespace qyx::bizlayer
