/*
 * Hash map from element name to dictionary reference that also numbers its entries in the order
 * they were added. setAt takes entries from a free list fed by blocks and links them into bucket
 * chains; removeKey puts them back and may leave a gap in the ordinals, which is closed when an
 * ordinal is next read. Entries hold a cached hash but not the name, which is read from the
 * referenced element. Slot addresses are registered for fixup, so an entry must stay at its
 * address while it is in use.
 */
#include "dictionary/dict.h"

#include <algorithm>
#include <limits>
#include <vector>

QYX_IMPLEMENT_RUNTIME_CLASS(NDdDictPtrMap, NBaObject, 0xFFFF)

namespace {

// Bucket counts, each a prime near twice the one before.
constexpr std::uint32_t tableSizes[] = {31,      61,      127,      251,      509,      1021,     2039,
                                        4093,    8191,    16381,    32749,    65521,    131071,   262139,
                                        524287,  1048573, 2097143,  4194301,  8388593,  16777213, 33554393,
                                        67108859, 134217689, 268435399, 536870909, 1073741789};

}  // namespace

// A block size of zero or less becomes 1, so that a new block in setAt yields at least one free
// entry.
NDdDictPtrMap::NDdDictPtrMap(std::int32_t blockSize) noexcept : blockSize(blockSize > 0 ? blockSize : 1) {}

NDdDictPtrMap::~NDdDictPtrMap() { removeAll(); }

// Bytes are added as signed values whatever the sign of plain char, and overflow wraps modulo
// 2^32. "ab" gives 97 * 33 + 98 = 3299, which falls in bucket 13 of 31.
std::uint32_t NDdDictPtrMap::hashName(std::string_view name) noexcept
{
    std::uint32_t h = 0;
    for (char c : name) {
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    }
    return h;
}

NDdDictPtrMap::Entry* NDdDictPtrMap::findEntry(std::string_view name) const noexcept
{
    if (!buckets) return nullptr;
    const std::uint32_t hash = hashName(name);
    for (Entry* e = buckets[hash % tableSize]; e; e = e->next) {
        // The hash is from insertion time and the name is the element's current one, so both must
        // still agree: an element renamed while in the map is no longer found under its old name.
        if (e->hash == hash && e->value && e->value->getName() == name) return e;
    }
    return nullptr;
}

int NDdDictPtrMap::lookup(std::string_view name, NDdDictRef& ref, std::int32_t& ordinal) const
{
    const Entry* e = findEntry(name);
    if (!e) return 0;
    // Renumbering rewrites ordinals in place and leaves the chains alone, so e stays valid.
    if (gaps) renumber();
    ref = e->value;
    ordinal = e->ordinal;
    return 1;
}

// The result points into the entry. It survives grow, but after removeKey the same slot may be
// reused for another name.
const NDdDictRef* NDdDictPtrMap::find(std::string_view name, std::int32_t* ordinal) const
{
    const Entry* e = findEntry(name);
    if (!e) return nullptr;
    if (ordinal) {
        if (gaps) renumber();
        *ordinal = e->ordinal;
    }
    return &e->value;
}

const NDdDictRef* NDdDictPtrMap::setAt(std::string_view name, const NDdDictRef& ref)
{
    if (ref.isEmpty()) return nullptr;
    // A known name keeps its entry and ordinal and only gets the new reference. The name passed
    // must be the element's own, because later searches compare with that.
    Entry* e = findEntry(name);
    if (!e) {
        if (!buckets) buckets = new Entry*[tableSize]();
        if (!freeList) {
            Block* block = new Block;
            block->entries = new Entry[static_cast<std::size_t>(blockSize)];
            block->next = blocks;
            blocks = block;
            // Pushing from last to first makes the list hand out entries in address order.
            for (std::int32_t i = blockSize - 1; i >= 0; --i) {
                block->entries[i].next = freeList;
                freeList = &block->entries[i];
            }
        }
        // Growing has to come before the bucket is computed, since that depends on tableSize.
        if (static_cast<std::uint32_t>(count) >= tableSize * maxLoad) grow();
        // At the largest ordinal, closing the gaps brings nextOrdinal back down to count.
        if (gaps && nextOrdinal == std::numeric_limits<std::int32_t>::max()) renumber();
        e = freeList;
        freeList = e->next;
        e->hash = hashName(name);
        e->bucket = e->hash % tableSize;
        e->ordinal = nextOrdinal++;
        ++count;
        e->next = buckets[e->bucket];
        buckets[e->bucket] = e;
    }
    unregisterFixupSlot(&e->value);
    e->value = ref;
    registerFixupSlot(&e->value);
    return &e->value;
}

// Moves to the next larger size, such as 61 to 127, by relinking the existing entries, so slot
// addresses and pointers to entries stay valid.
void NDdDictPtrMap::grow()
{
    std::uint32_t size = tableSize;
    for (const std::uint32_t candidate : tableSizes) {
        if (candidate > tableSize) {
            size = candidate;
            break;
        }
    }
    if (size == tableSize) return;  // the largest table: chains grow longer
    Entry** fresh = new Entry*[size]();
    for (std::uint32_t b = 0; b < tableSize; ++b) {
        for (Entry* e = buckets[b]; e;) {
            // Saved first, because linking e into its new chain overwrites next.
            Entry* following = e->next;
            e->bucket = e->hash % size;
            e->next = fresh[e->bucket];
            fresh[e->bucket] = e;
            e = following;
        }
    }
    delete[] buckets;
    buckets = fresh;
    tableSize = size;
}

int NDdDictPtrMap::removeKey(std::string_view name)
{
    if (!buckets) return 0;
    const std::uint32_t hash = hashName(name);
    // link addresses the pointer that leads to the entry, either the bucket head or the previous
    // next, so unlinking needs no special case for the head.
    Entry** link = &buckets[hash % tableSize];
    while (*link && !((*link)->hash == hash && (*link)->value && (*link)->value->getName() == name)) {
        link = &(*link)->next;
    }
    Entry* e = *link;
    if (!e) return 0;
    *link = e->next;
    const std::int32_t removed = e->ordinal;
    unregisterFixupSlot(&e->value);
    // Taken out of the entry first: releasing may delete elements whose
    // destruction reaches this map again.
    NDdDictRef old = std::move(e->value);
    e->value = NDdDictRef();
    e->next = freeList;
    freeList = e;
    --count;
    // The entries after the removed one move down by one, later.
    if (removed != nextOrdinal - 1) {
        gaps = true;
    } else {
        // With ordinals 0, 1, 2, removing 2 just lowers nextOrdinal to 2, while removing 1 leaves
        // 0 and 2 and sets gaps.
        --nextOrdinal;
    }
    return 1;
}

// Sorting by the old ordinals keeps the insertion order: 0, 2, 5 become 0, 1, 2 and nextOrdinal
// becomes 3.
void NDdDictPtrMap::renumber() const
{
    std::vector<Entry*> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::uint32_t b = 0; buckets && b < tableSize; ++b) {
        for (Entry* e = buckets[b]; e; e = e->next) entries.push_back(e);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->ordinal < b->ordinal; });
    std::int32_t ordinal = 0;
    for (Entry* e : entries) e->ordinal = ordinal++;
    nextOrdinal = ordinal;
    gaps = false;
}

void NDdDictPtrMap::removeAll()
{
    // The references are moved out first and released only when the map is
    // empty, so that destructors they set off find a consistent map.
    std::vector<NDdDictRef> released;
    if (buckets) {
        released.reserve(static_cast<std::size_t>(count));
        for (std::uint32_t b = 0; b < tableSize; ++b) {
            for (Entry* e = buckets[b]; e; e = e->next) {
                unregisterFixupSlot(&e->value);
                released.push_back(std::move(e->value));
                e->value = NDdDictRef();
            }
        }
        delete[] buckets;
        buckets = nullptr;
    }
    // Back to the initial size without buckets; the next setAt allocates them.
    tableSize = defaultTableSize;
    count = 0;
    nextOrdinal = 0;
    gaps = false;
    freeList = nullptr;
    while (blocks) {
        Block* next = blocks->next;
        delete[] blocks->entries;
        delete blocks;
        blocks = next;
    }
}

NDdDictPtrMap::Entry* NDdDictPtrMap::stepFrom(const Entry* entry) const noexcept
{
    if (entry->next) return entry->next;
    for (std::uint32_t b = entry->bucket + 1; b < tableSize; ++b) {
        if (buckets[b]) return buckets[b];
    }
    return nullptr;
}

// A position is -1 to start, 0 at the end, or else the address of the entry to return next. It
// advances before returning, so the entry just returned may be removed, but not the one position
// names. The walk follows buckets, not ordinals.
const NDdDictRef* NDdDictPtrMap::nextSlot(NDdPosition& position, std::int32_t& ordinal) const
{
    if (position == 0 || !buckets) {
        position = 0;
        return nullptr;
    }
    const Entry* e = nullptr;
    if (position == -1) {
        for (std::uint32_t b = 0; b < tableSize && !e; ++b) e = buckets[b];
        if (!e) {
            position = 0;
            return nullptr;
        }
    } else {
        e = reinterpret_cast<const Entry*>(position);
    }
    if (gaps) renumber();
    const Entry* following = stepFrom(e);
    position = following ? reinterpret_cast<NDdPosition>(following) : 0;
    ordinal = e->ordinal;
    return &e->value;
}

void NDdDictPtrMap::getNext(NDdPosition& position, std::string_view& name, NDdDictRef& ref,
                            std::int32_t& ordinal) const
{
    const NDdDictRef* slot = nextSlot(position, ordinal);
    // The last entry comes back with position already 0, so a loop must test position before the
    // call, not after it.
    if (!slot) {
        name = {};
        ref = NDdDictRef();
        ordinal = -1;
        return;
    }
    ref = *slot;
    name = ref ? std::string_view(ref->getName()) : std::string_view();
}
