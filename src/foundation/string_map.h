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
// Lookups and removals do not depend on that layout: a finer index of the
// map's own finds a key without walking a long chain.
//
// Each element class has its own instance with a run-time class record of its
// own (base NBaObject), named after it (NCoStringToBwDomainSPtrMap, ...).
#pragma once

#include <algorithm>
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

    // hash = hash * 33 + c over the characters (signed), modulo 2^32. Four
    // characters are taken at a time with their powers of 33, which gives
    // the same value with a shorter chain of dependent steps.
    static std::uint32_t hashKey(std::string_view key) noexcept
    {
        const auto at = [&key](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(key[i])));
        };
        std::uint32_t hash = 0;
        std::size_t i = 0;
        for (; i + 4 <= key.size(); i += 4)
            hash = hash * 1185921u + at(i) * 35937u + at(i + 1) * 1089u + at(i + 2) * 33u + at(i + 3);
        for (; i < key.size(); ++i) hash = hash * 33u + at(i);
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
    SPtr<T>& at(std::string_view key) { return asEntry(positionOf(key))->value; }

    void setAt(std::string_view key, const SPtr<T>& value) { at(key) = value; }

    // Removes the entry (key emptied, value released); 1 if it existed, else 0.
    // The entry goes back on the free list; its block stays until removeAll.
    bool removeKey(std::string_view key)
    {
        Entry* entry = find(key);
        if (entry == nullptr) return false;
        removeAt(asPosition(entry));
        return true;
    }

    // Frees every entry (keys freed, values released in iteration order), the
    // bucket table and the entry blocks. The map is empty before the first
    // value is released.
    void removeAll() noexcept
    {
        std::unique_ptr<Entry*[]> oldTable = std::move(table);
        const std::uint32_t oldTableSize = tableSize;
        auto oldBlocks = entries.takeBlocks();
        index.reset();
        indexBits = 0;
        indexRemoved = 0;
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
        POSITION entry = position;
        if (position == qyx::platform::beforeStartPosition()) {
            entry = firstEntry();
            QYX_COLLECTION_CHECK(entry != nullptr, "map iteration of an empty map");
        } else {
            QYX_COLLECTION_CHECK(asEntry(entry)->inUse, "map position of a removed entry");
        }
        position = nextEntry(entry);
        key = asEntry(entry)->key;
        value = asEntry(entry)->value;
    }

    // ---- Entries by position ----
    // The position of an entry is its address: it stays while the entry is in
    // the map (an overwritten value keeps it).
    //
    // The entry of the key; null when there is none. The hash, when given,
    // is hashKey of the key: a lookup and the entry that follows it hash the
    // key once.
    POSITION findPosition(std::string_view key) const noexcept { return asPosition(find(key)); }
    POSITION findPosition(std::string_view key, std::uint32_t hash) const noexcept
    {
        return asPosition(find(key, hash));
    }
    // The entry of the key; a new key gets one with an empty value.
    POSITION positionOf(std::string_view key) { return positionOf(key, hashKey(key)); }
    POSITION positionOf(std::string_view key, std::uint32_t hash)
    {
        if (Entry* entry = find(key, hash)) return asPosition(entry);
        const std::uint32_t bucket = hash % tableSize;
        if (!table) table = std::make_unique<Entry*[]>(tableSize);
        // The index grows before the entry is taken: a failed allocation
        // leaves the map as it was.
        reserveIndex(count + 1);
        Entry* entry = entries.take();
        try {
            entry->key.assign(key);
        } catch (...) {
            entries.give(entry);
            throw;
        }
        entry->bucket = bucket;
        entry->hash = hash;
        entry->serial = ++lastSerial;
        entry->inUse = true;
        entry->tag = 0;
        entry->prev = nullptr;
        entry->next = table[bucket];
        if (entry->next != nullptr) entry->next->prev = entry;
        table[bucket] = entry;
        if (index) linkIndexed(entry);
        ++count;
        return asPosition(entry);
    }
    static const std::string& keyAt(POSITION position) noexcept { return asEntry(position)->key; }
    static SPtr<T>& valueAt(POSITION position) noexcept { return asEntry(position)->value; }
    // A number the map's owner keeps with an entry, 0 for a new one; the map
    // itself does not read it.
    static std::uint32_t tagAt(POSITION position) noexcept { return asEntry(position)->tag; }
    static void setTagAt(POSITION position, std::uint32_t tag) noexcept { asEntry(position)->tag = tag; }
    // The first entry in iteration order, and the one after an entry; null
    // at the end.
    POSITION firstEntry() const noexcept
    {
        for (std::uint32_t b = 0; table && b < tableSize; ++b) {
            if (table[b] != nullptr) return asPosition(table[b]);
        }
        return nullptr;
    }
    POSITION nextEntry(POSITION position) const noexcept
    {
        const Entry* entry = asEntry(position);
        if (entry->next != nullptr) return asPosition(entry->next);
        for (std::uint32_t b = entry->bucket + 1; b < tableSize; ++b) {
            if (table[b] != nullptr) return asPosition(table[b]);
        }
        return nullptr;
    }
    // Removes the entry at the position (key emptied, value released once the
    // map is consistent again: the referent's destructor may use the map).
    void removeAt(POSITION position)
    {
        Entry* entry = asEntry(position);
        QYX_COLLECTION_CHECK(entry != nullptr && entry->inUse, "map position of a removed entry");
        if (entry->prev != nullptr)
            entry->prev->next = entry->next;
        else
            table[entry->bucket] = entry->next;
        if (entry->next != nullptr) entry->next->prev = entry->prev;
        if (index) unlinkIndexed(entry);
        SPtr<T> released = std::move(entry->value);
        recycle(entry);
    }

    // The place of an entry in the iteration order: bucket by bucket, within
    // a bucket the newer entries first. A key stays comparable after its
    // entry left the map.
    struct WalkKey {
        std::uint32_t bucket;
        std::uint64_t serial;
    };
    static WalkKey walkKeyAt(POSITION position) noexcept
    {
        const Entry* entry = asEntry(position);
        return WalkKey{entry->bucket, entry->serial};
    }
    // Orders positions (and walk keys) as the iteration meets them.
    struct WalkOrder {
        using is_transparent = void;
        static bool before(const WalkKey& a, const WalkKey& b) noexcept
        {
            return a.bucket != b.bucket ? a.bucket < b.bucket : a.serial > b.serial;
        }
        bool operator()(POSITION a, POSITION b) const noexcept { return before(walkKeyAt(a), walkKeyAt(b)); }
        bool operator()(POSITION a, const WalkKey& b) const noexcept { return before(walkKeyAt(a), b); }
        bool operator()(const WalkKey& a, POSITION b) const noexcept { return before(a, walkKeyAt(b)); }
    };

    void AssertValid() const override
    {
        int n = 0;
        for (std::uint32_t b = 0; table && b < tableSize; ++b) {
            const Entry* previous = nullptr;
            for (const Entry* entry = table[b]; entry != nullptr; entry = entry->next) {
                QYX_COLLECTION_CHECK(entry->inUse && entry->bucket == b && hashKey(entry->key) % tableSize == b &&
                                         entry->hash == hashKey(entry->key),
                                     "map entry in the wrong bucket");
                QYX_COLLECTION_CHECK(entry->prev == previous && (previous == nullptr || previous->serial > entry->serial),
                                     "map chain out of order");
                QYX_COLLECTION_CHECK(!index || find(entry->key) == entry, "map entry missing from its index");
                previous = entry;
                ++n;
            }
        }
        QYX_COLLECTION_CHECK(n == count, "map count wrong");
    }

private:
    struct Entry {
        // What a lookup reads comes first.
        std::string key;
        SPtr<T> value;
        std::uint32_t hash = 0;
        std::uint32_t bucket = 0;
        // The bucket's chain, newest first; `next` is also the free list's.
        Entry* next = nullptr;
        Entry* prev = nullptr;
        std::uint64_t serial = 0;
        bool inUse = false;
        std::uint32_t tag = 0;
    };

    static constexpr std::size_t keptKeyCapacity = 64;

    static Entry* asEntry(POSITION position) noexcept { return reinterpret_cast<Entry*>(position); }
    static POSITION asPosition(const Entry* entry) noexcept
    {
        return reinterpret_cast<POSITION>(const_cast<Entry*>(entry));
    }

    // Lookups do not walk the bucket chains once they grow long: beside the
    // bucket table, which fixes the iteration order, the map keeps a finer
    // index of its own, made when the map holds more than two entries per
    // bucket. It is an open-addressed table (a power of two of slots, at
    // most half of them taken, removed entries leaving a mark until the
    // table is rebuilt) whose slots keep each entry's hash beside it, so that
    // a probe reads no entry but the one that matches. A key's first slot is
    // the low bits of its hash with the high half folded in: keys that differ
    // only in their last characters (running numbers) get neighbouring
    // slots, so that reading such keys in order reads neighbouring memory.
    // Probes step by 1, 2, 3, ... slots, which keeps the runs such keys make
    // from growing into each other and still reaches every slot.
    struct Slot {
        Entry* entry;
        std::uint32_t hash;
    };
    static Entry* removedMark() noexcept { return reinterpret_cast<Entry*>(std::uintptr_t{1}); }
    std::uint32_t slotMask() const noexcept { return (std::uint32_t{1} << indexBits) - 1; }
    std::uint32_t homeSlot(std::uint32_t hash) const noexcept { return (hash ^ (hash >> 16)) & slotMask(); }
    void linkIndexed(Entry* entry) noexcept
    {
        std::uint32_t i = homeSlot(entry->hash);
        for (std::uint32_t step = 1; index[i].entry != nullptr && index[i].entry != removedMark(); ++step)
            i = (i + step) & slotMask();
        if (index[i].entry == removedMark()) --indexRemoved;
        index[i] = Slot{entry, entry->hash};
    }
    void unlinkIndexed(const Entry* entry) noexcept
    {
        std::uint32_t i = homeSlot(entry->hash);
        for (std::uint32_t step = 1; index[i].entry != entry; ++step) i = (i + step) & slotMask();
        index[i].entry = removedMark();
        ++indexRemoved;
    }
    // Makes room for the wanted number of entries. When taken and marked
    // slots would pass half of the index, it is rebuilt with a quarter of its
    // slots taken at most, so that a rebuild is followed by as many insertions
    // or removals as it cost.
    void reserveIndex(int wanted)
    {
        const std::uint64_t taken = static_cast<std::uint64_t>(wanted);
        if (index ? 2 * (taken + indexRemoved) <= (std::uint64_t{1} << indexBits)
                  : taken <= 2 * std::uint64_t{tableSize})
            return;
        int bits = 7;
        while ((std::uint64_t{1} << bits) < 4 * taken) ++bits;
        auto fresh = std::make_unique<Slot[]>(std::size_t{1} << bits);
        index = std::move(fresh);
        indexBits = bits;
        indexRemoved = 0;
        for (std::uint32_t b = 0; b < tableSize; ++b) {
            for (Entry* entry = table[b]; entry != nullptr; entry = entry->next) linkIndexed(entry);
        }
    }

    Entry* find(std::string_view key) const noexcept { return find(key, hashKey(key)); }
    Entry* find(std::string_view key, std::uint32_t hash) const noexcept
    {
        if (!table) return nullptr;
        if (index) {
            for (std::uint32_t i = homeSlot(hash), step = 1;; i = (i + step++) & slotMask()) {
                const Slot& slot = index[i];
                if (slot.entry == nullptr) return nullptr;
                if (slot.hash == hash && slot.entry != removedMark() && slot.entry->key == key) return slot.entry;
            }
        }
        for (Entry* entry = table[hash % tableSize]; entry != nullptr; entry = entry->next) {
            if (entry->hash == hash && entry->key == key) return entry;
        }
        return nullptr;
    }

    // Puts an unlinked entry whose value is already null on the free list.
    void recycle(Entry* entry) noexcept
    {
        // A short key's buffer stays for the next entry taken from the free
        // list; a long one is freed.
        if (entry->key.capacity() > keptKeyCapacity)
            std::string().swap(entry->key);
        else
            entry->key.clear();
        entry->inUse = false;
        entry->prev = nullptr;
        entries.give(entry);
        --count;
    }

    std::unique_ptr<Entry*[]> table;
    std::uint32_t tableSize = defaultHashTableSize;
    int count = 0;
    std::unique_ptr<Slot[]> index;
    int indexBits = 0;
    std::uint32_t indexRemoved = 0;
    std::uint64_t lastSerial = 0;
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
