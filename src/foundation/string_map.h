// Text-keyed hash map of counted pointers. Each entry holds one counted
// reference on its value; removing an entry, overwriting its value and
// destroying the map release it.
//
// Layout and order, which the layers above show in their output:
// - the bucket of a key is h modulo the table size (17 unless set otherwise),
//   where h = h * 33 + c over the key's bytes, each taken as a signed 8-bit
//   value, in 32-bit arithmetic, as an unsigned number;
// - entries are allocated block-size at a time; a new block's entries join the
//   free list in address order, and removed entries go back to its head;
// - a new entry goes to the head of its bucket's chain;
// - iteration runs bucket by bucket from bucket 0 and, within a bucket, from
//   the most recently inserted entry.
//
// Each element class has its own instance with a run-time class record of its
// own (base NBaObject), named after it (NCoStringToBwDomainSPtrMap, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "platform/collections.h"

template <class T>
class NCoStringToSPtrMap : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NCoStringToSPtrMap)
public:
    using POSITION = qyx::platform::POSITION;
    static constexpr std::uint32_t defaultHashTableSize = 17;

    // The hash table itself is allocated on first use.
    explicit NCoStringToSPtrMap(int blockSize = 10) : entries(blockSize) {}
    NCoStringToSPtrMap(const NCoStringToSPtrMap&) = delete;
    NCoStringToSPtrMap& operator=(const NCoStringToSPtrMap&) = delete;
    ~NCoStringToSPtrMap() override { removeAll(); }

    static std::uint32_t hashKey(std::string_view key) noexcept
    {
        std::uint32_t hash = 0;
        for (char c : key) {
            hash = hash * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        }
        return hash;
    }

    int getCount() const noexcept { return count; }
    std::uint32_t getHashTableSize() const noexcept { return tableSize; }

    // Replaces the bucket table by an empty one of the given size; only on an
    // empty map (entries would be lost otherwise).
    void initHashTable(std::uint32_t size)
    {
        QYX_COLLECTION_CHECK(count == 0, "hash table set up on a map that holds entries");
        QYX_COLLECTION_CHECK(size > 0, "hash table size must be positive");
        table.reset();
        table = std::make_unique<Entry*[]>(size);
        tableSize = size;
    }

    // 1 and a counted copy of the value when the key is present, else 0 (the
    // out pointer is then left as it was).
    bool lookup(std::string_view key, SPtr<T>& value) const
    {
        const Entry* entry = find(key);
        if (entry == nullptr) return false;
        value = entry->value;
        return true;
    }

    // The value slot of the key, which the caller assigns into; a new key gets
    // an entry with an empty value.
    SPtr<T>& at(std::string_view key)
    {
        if (Entry* entry = find(key)) return entry->value;
        const std::uint32_t bucket = hashKey(key) % tableSize;
        if (!table) table = std::make_unique<Entry*[]>(tableSize);
        Entry* entry = entries.take();
        try {
            entry->key.assign(key);
        } catch (...) {
            entries.give(entry);
            throw;
        }
        entry->bucket = bucket;
        entry->inUse = true;
        entry->next = table[bucket];
        table[bucket] = entry;
        ++count;
        return entry->value;
    }

    void setAt(std::string_view key, const SPtr<T>& value) { at(key) = value; }

    // Removes the entry (key freed, value released); 1 if it existed, else 0.
    // The entry goes back on the free list; its block stays until removeAll.
    bool removeKey(std::string_view key)
    {
        if (!table) return false;
        Entry** link = &table[hashKey(key) % tableSize];
        for (Entry* entry = *link; entry != nullptr; entry = entry->next) {
            if (entry->key == key) {
                *link = entry->next;
                // Released on return, once the map is consistent again: the
                // referent's destructor may use the map.
                SPtr<T> released = std::move(entry->value);
                recycle(entry);
                return true;
            }
            link = &entry->next;
        }
        return false;
    }

    // Frees every entry (keys freed, values released in iteration order), the
    // bucket table and the entry blocks. The map is empty before the first
    // value is released.
    void removeAll() noexcept
    {
        std::unique_ptr<Entry*[]> oldTable = std::move(table);
        const std::uint32_t oldTableSize = tableSize;
        auto oldBlocks = entries.takeBlocks();
        count = 0;
        if (!oldTable) return;
        for (std::uint32_t b = 0; b < oldTableSize; ++b) {
            for (Entry* entry = oldTable[b]; entry != nullptr; entry = entry->next) entry->value.reset();
        }
    }

    // Null for an empty map, else the position before the first entry.
    POSITION getStartPosition() const noexcept
    {
        return count == 0 ? nullptr : qyx::platform::beforeStartPosition();
    }

    // Yields the entry at the position and moves the position to the next
    // entry (the rest of its chain, then the following buckets), or null.
    void getNextAssoc(POSITION& position, std::string& key, SPtr<T>& value) const
    {
        QYX_COLLECTION_CHECK(position != nullptr, "map iteration past its end");
        const Entry* entry = nullptr;
        if (position == qyx::platform::beforeStartPosition()) {
            for (std::uint32_t b = 0; table && b < tableSize && entry == nullptr; ++b) entry = table[b];
            QYX_COLLECTION_CHECK(entry != nullptr, "map iteration of an empty map");
        } else {
            entry = reinterpret_cast<const Entry*>(position);
            QYX_COLLECTION_CHECK(entry->inUse, "map position of a removed entry");
        }
        const Entry* next = entry->next;
        for (std::uint32_t b = entry->bucket + 1; next == nullptr && b < tableSize; ++b) next = table[b];
        position = reinterpret_cast<POSITION>(const_cast<Entry*>(next));
        key = entry->key;
        value = entry->value;
    }

    void AssertValid() const override
    {
        int n = 0;
        for (std::uint32_t b = 0; table && b < tableSize; ++b) {
            for (const Entry* entry = table[b]; entry != nullptr; entry = entry->next) {
                QYX_COLLECTION_CHECK(entry->inUse && entry->bucket == b && hashKey(entry->key) % tableSize == b,
                                     "map entry in the wrong bucket");
                ++n;
            }
        }
        QYX_COLLECTION_CHECK(n == count, "map count wrong");
    }

private:
    struct Entry {
        Entry* next = nullptr;
        std::uint32_t bucket = 0;
        std::string key;
        SPtr<T> value;
        bool inUse = false;
    };

    Entry* find(std::string_view key) const noexcept
    {
        if (!table) return nullptr;
        for (Entry* entry = table[hashKey(key) % tableSize]; entry != nullptr; entry = entry->next) {
            if (entry->key == key) return entry;
        }
        return nullptr;
    }

    // Puts an unlinked entry whose value is already null on the free list.
    void recycle(Entry* entry) noexcept
    {
        std::string().swap(entry->key);
        entry->inUse = false;
        entries.give(entry);
        --count;
    }

    std::unique_ptr<Entry*[]> table;
    std::uint32_t tableSize = defaultHashTableSize;
    int count = 0;
    qyx::platform::NodeBlockPool<Entry> entries;
};

// The named instances. Their element classes belong to later layers and need
// only be complete where the values are touched.
class NBwDomain;
class NBaProperty;
class NBwClass;
class NBwCont;
class NDbStatmSet;

using NCoStringToBwDomainSPtrMap = NCoStringToSPtrMap<NBwDomain>;
using NCoStringToPropSPtrMap = NCoStringToSPtrMap<NBaProperty>;
using NCoStringToBwClassSPtrMap = NCoStringToSPtrMap<NBwClass>;
using NCoStringToBwContSPtrMap = NCoStringToSPtrMap<NBwCont>;
using NCoStringToStatmSetMap = NCoStringToSPtrMap<NDbStatmSet>;

QYX_DECLARE_RUNTIME_CLASS_NAMED(NCoStringToBwDomainSPtrMap)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NCoStringToPropSPtrMap)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NCoStringToBwClassSPtrMap)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NCoStringToBwContSPtrMap)
QYX_DECLARE_RUNTIME_CLASS_NAMED(NCoStringToStatmSetMap)
