// NBwOPool: the session's business objects, one per key text, in one table
// per class (indexed by the class's number in the class pool). Entries purge
// objects nobody uses between the high-water and the low-water mark. A purge
// examines, in the tables' order, only the objects that may go: an object it
// found held by others is examined again once only the pool holds it; a
// purge that traces its skipped objects, a forced one and a triggered one of
// a class with references examine every object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/string_map.h"
#include "objects/bw_class.h"

class NBaSelInfo;
class NBwCont;

// The candidates of a pool table's next purge, in the walk's order: per
// bucket a list of nodes, the newest entry first, each keeping its
// entry's place in the walk, so that ordering candidates reads no entry.
// An entry's tag is the number of its node, 0 when it is no candidate.
// A new entry is the newest of its bucket and heads the bucket's list;
// one that becomes a candidate again finds its place among the bucket's
// candidates: by a short walk from the head, and in a bucket where that
// walk grows long by an ordered index of the bucket's candidates, kept
// until the bucket holds few of them again, so that placing one never
// costs more than a search in a tree. While a purge walks them, the walk
// knows the first candidate after the one it examines, kept right as
// candidates come and go under it.
class NBwOPoolCandidates {
public:
    using Map = NCoStringToBwClassSPtrMap;
    using POSITION = qyx::platform::POSITION;

    explicit NBwOPoolCandidates(std::uint32_t buckets);
    // Nothing when the entry is a candidate already.
    void add(POSITION position);
    // Nothing when the entry is no candidate. An entry is dropped before it
    // leaves the map.
    void drop(POSITION position) noexcept;
    // Nodes for as many candidates: adding them allocates nothing.
    void reserve(std::size_t count);
    // The walk: the first candidate, then the first one after the
    // candidate last handed out; null at the end.
    POSITION firstInWalk() noexcept;
    POSITION nextInWalk() noexcept;
    void endWalk() noexcept;

private:
    struct Node {
        POSITION position = nullptr;
        std::uint64_t serial = 0;
        std::uint32_t bucket = 0;
        // The bucket's list (0 ends it); `next` is also the free list's.
        std::uint32_t next = 0;
        std::uint32_t prev = 0;
    };
    // A bucket's candidates by serial, the newest first: (serial, node).
    using BucketIndex = std::set<std::pair<std::uint64_t, std::uint32_t>, std::greater<>>;
    // A walk from the head longer than this makes the bucket's index; the
    // index goes when the bucket holds fewer candidates than the second.
    static constexpr std::uint32_t indexedWalk = 32;
    static constexpr std::uint32_t unindexedCount = 16;

    Map::WalkKey placeOf(std::uint32_t node) const noexcept;
    // The candidate after the node in the walk's order, 0 when none.
    std::uint32_t following(std::uint32_t node) const noexcept;
    std::uint32_t firstFrom(std::uint32_t bucket) const noexcept;
    POSITION walkTo(std::uint32_t node) noexcept;
    // The neighbours of a new candidate of the serial in its bucket's list:
    // the newer one before it and the older one after it (0 for none).
    void placeInBucket(std::uint32_t bucket, std::uint64_t serial, std::uint32_t& before, std::uint32_t& after);
    BucketIndex& makeIndex(std::uint32_t bucket);

    // Node 0 stands for none.
    std::vector<Node> nodes;
    std::vector<std::uint32_t> firstOfBucket;
    std::vector<std::uint32_t> countOfBucket;
    std::vector<std::unique_ptr<BucketIndex>> indexOfBucket;
    std::uint32_t freeNodes = 0;
    bool walking = false;
    Map::WalkKey walkPlace{0, 0};
    std::uint32_t walkNext = 0;
};

// Every row read adds a candidate, and its purge drops it: the list
// operations are inline.
inline NBwOPoolCandidates::Map::WalkKey NBwOPoolCandidates::placeOf(std::uint32_t node) const noexcept
{
    return Map::WalkKey{nodes[node].bucket, nodes[node].serial};
}

inline std::uint32_t NBwOPoolCandidates::firstFrom(std::uint32_t bucket) const noexcept
{
    for (; bucket < firstOfBucket.size(); ++bucket) {
        if (firstOfBucket[bucket] != 0) return firstOfBucket[bucket];
    }
    return 0;
}

inline std::uint32_t NBwOPoolCandidates::following(std::uint32_t node) const noexcept
{
    const Node& n = nodes[node];
    return n.next != 0 ? n.next : firstFrom(n.bucket + 1);
}

inline void NBwOPoolCandidates::add(POSITION position)
{
    if (Map::tagAt(position) != 0) return;
    const Map::WalkKey place = Map::walkKeyAt(position);
    std::uint32_t node = freeNodes;
    if (node != 0) {
        freeNodes = nodes[node].next;
    } else {
        node = static_cast<std::uint32_t>(nodes.size());
        nodes.emplace_back();
    }
    // The newer candidates of the bucket come first; a new entry is the
    // newest.
    std::uint32_t before = 0;
    std::uint32_t after = firstOfBucket[place.bucket];
    BucketIndex* index = indexOfBucket[place.bucket].get();
    try {
        if (after != 0 && (index != nullptr || nodes[after].serial > place.serial)) {
            placeInBucket(place.bucket, place.serial, before, after);
            index = indexOfBucket[place.bucket].get();
        }
        if (index != nullptr) index->emplace(place.serial, node);
    } catch (...) {
        nodes[node].next = freeNodes;
        freeNodes = node;
        throw;
    }
    ++countOfBucket[place.bucket];
    Node& n = nodes[node];
    n.position = position;
    n.serial = place.serial;
    n.bucket = place.bucket;
    n.prev = before;
    n.next = after;
    if (before != 0)
        nodes[before].next = node;
    else
        firstOfBucket[place.bucket] = node;
    if (after != 0) nodes[after].prev = node;
    Map::setTagAt(position, node);
    if (walking && Map::WalkOrder::before(walkPlace, place) &&
        (walkNext == 0 || Map::WalkOrder::before(place, placeOf(walkNext))))
        walkNext = node;
}

inline void NBwOPoolCandidates::drop(POSITION position) noexcept
{
    const std::uint32_t node = Map::tagAt(position);
    if (node == 0) return;
    if (walking && walkNext == node) walkNext = following(node);
    Node& n = nodes[node];
    if (n.prev != 0)
        nodes[n.prev].next = n.next;
    else
        firstOfBucket[n.bucket] = n.next;
    if (n.next != 0) nodes[n.next].prev = n.prev;
    --countOfBucket[n.bucket];
    if (std::unique_ptr<BucketIndex>& index = indexOfBucket[n.bucket]) {
        if (countOfBucket[n.bucket] < unindexedCount)
            index.reset();
        else
            index->erase({n.serial, node});
    }
    n.position = nullptr;
    n.next = freeNodes;
    freeNodes = node;
    Map::setTagAt(position, 0);
}

class NBwOPool : public NBaObject {
public:
    explicit NBwOPool(NBwSessionLink* session);
    NBwOPool(const NBwOPool&) = delete;
    NBwOPool& operator=(const NBwOPool&) = delete;
    ~NBwOPool() override;

    std::int32_t getHighWaterMark() const noexcept { return highWaterMark; }
    std::int32_t getLowWaterMark() const noexcept { return lowWaterMark; }
    // The low-water mark is half of it; a mark below 1 counts as 1 (the age
    // arithmetic divides by it).
    void setHighWaterMark(std::int32_t mark) noexcept;
    std::int32_t getObjectCount() const noexcept { return objectCount; }

    // The pool key of the data: its key text with the character 1 between
    // the parts.
    static std::string poolKey(NBwClassData& data);

    // 0 found (counted as a pool hit), 1 not found (out cleared), 2 found
    // but of a class that is neither the given one nor derived from it (out
    // holds the pooled object).
    std::int32_t hasObject(const SPtr<NBwClDesc>& desc, SPtr<NBwClass>& out, const std::string& key);
    // hasObject for the key's class and the key's pool key.
    std::int32_t findByKey(const SPtr<NBwKey>& key, SPtr<NBwClass>& out);
    // 1 when the row's class has no table (key left as it was); else the
    // row's pool key, its keyHash and hasObject's answer.
    std::int32_t findByRow(NBwClassData& row, SPtr<NBwClass>& out, std::string& key, std::uint32_t& hash);
    // The hash of a pool key in the class tables: a lookup that hands it out
    // and the entry that follows take the key's hash once.
    static std::uint32_t keyHash(const std::string& key) noexcept { return Map::hashKey(key); }
    // 1 and the object when the id (a pool key) is pooled, else 0.
    std::int32_t findById(const std::string& id, SPtr<NBwClass>& out);

    // Enters the object under its pool key unless it is pooled already.
    void enter(const SPtr<NBwClass>& object);
    // Enters the object under the key; a replaced instance hands over its
    // before image and leaves the pool without changing the count.
    void enterReplacing(const std::string& key, const SPtr<NBwClass>& object, const SPtr<NBwClass>& replaced);
    // The same for a key whose keyHash is known.
    void enterReplacing(const std::string& key, std::uint32_t hash, const SPtr<NBwClass>& object,
                        const SPtr<NBwClass>& replaced);
    // 1 when the object's key was pooled and is removed, else 0.
    std::int32_t remove(NBwClass& object);
    // Purges unused objects older than the age limit; forced, every object.
    void purge(std::int32_t force);
    // Every pooled object without master is read again at its next use.
    void refreshAll();
    // The same for the class and its derived classes (for a view class, the
    // objects of its main class and of classes derived from it).
    void refreshClass(NBwClDesc& desc);

    // ---- Pending changes of the current master ----
    // 1 when an object of the class table under the current master, of the
    // class or derived, is deleted or inserted or (unless a key lookup)
    // modified.
    std::int32_t hasPendingChanges(NBwClDesc& desc, std::int32_t keyLookup);
    // What the pending changes add to the query's database count; objects
    // of the container's insert and remove sets are the container's own.
    std::int32_t countAdjustment(NBaSelInfo& selection, std::int32_t keyLookup, const NBwCont* container);
    // Whether the query has a row, from its database count and the pending
    // changes.
    std::int32_t doesExist(NBaSelInfo& selection, std::int32_t count, std::int32_t keyLookup);
    // Objects without master that fit the query are read again at their
    // next use. 1 when the walk stopped early (the fit test is not kept in
    // memory), else 0.
    std::int32_t markFittingForReload(NBaSelInfo& selection);
    // Calls the function with every object of the class's table, as the
    // table held them when the walk began.
    template <class F>
    void forEachClassObject(const NBwClDesc& desc, F&& function) const
    {
        const Table* table = findTable(desc.getClassId());
        if (table == nullptr) return;
        std::vector<SPtr<NBwClass>> objects;
        objects.reserve(static_cast<std::size_t>(table->map.getCount()));
        for (auto position = table->map.firstEntry(); position != nullptr; position = table->map.nextEntry(position))
            objects.push_back(Map::valueAt(position));
        for (const SPtr<NBwClass>& each : objects) function(each);
    }

    // A pooled object that a purge found held by others is watched: when
    // only the pool holds it again, it tells the pool, and the next purge
    // examines it again.
    void soleReferenceLeft(NBwClass& object) noexcept;
    // A pooled object's last use was set.
    void lastUseChanged(NBwClass& object) noexcept;

    // The process-wide debug switches: every entry purges; a purge does not
    // stop at the low-water mark.
    static void setPurgeAlways(bool on) noexcept;
    static void setPurgeAll(bool on) noexcept;
    static bool getPurgeAlways() noexcept;
    static bool getPurgeAll() noexcept;

private:
    friend class NBwOPoolIterator;
    using Map = NCoStringToBwClassSPtrMap;
    using POSITION = qyx::platform::POSITION;

    // The pooled objects of one class. Every entry is a candidate of the
    // next purge, or its object is watched (a purge found it held by
    // others, and nothing let go of it since).
    struct Table {
        explicit Table(std::uint32_t buckets);
        Map map;
        // As many nodes as entries: a watched object coming back (in the
        // middle of a release) needs no allocation.
        NBwOPoolCandidates candidates;
        // No candidate was used before this time (a purge whose age limit
        // is older passes the table over), and none of those noted since the
        // purge in the table began.
        std::int64_t oldestUse = std::numeric_limits<std::int64_t>::max();
        std::int64_t oldestUseSinceWalk = std::numeric_limits<std::int64_t>::max();
        // The class has references: a triggered purge has every object
        // let go of what it refers to.
        bool hasReferences = false;
        // A watched object came back while its candidate could not be
        // noted: the next purge examines every entry.
        bool examineAll = false;
    };
    // Where a purge is: the table, and whether it examines the candidates
    // or every entry (then the next one, kept right when an entry leaves the
    // table under it).
    struct Walk {
        Table* table = nullptr;
        bool byCandidates = false;
        POSITION nextEntry = nullptr;
        // The oldest last use of the candidates it kept.
        std::int64_t oldestKept = std::numeric_limits<std::int64_t>::max();
    };

    std::int32_t hasObject(const SPtr<NBwClDesc>& desc, SPtr<NBwClass>& out, const std::string& key,
                           std::uint32_t hash);
    Table* findTable(std::int32_t classIndex) const noexcept
    {
        if (classIndex < 0 || static_cast<std::size_t>(classIndex) >= tables.size()) return nullptr;
        return tables[static_cast<std::size_t>(classIndex)].get();
    }
    // Whether the object is of the class or of one derived from it.
    bool isOfClass(NBwClass& object, NBwClDesc& desc) const;
    Table& makeTable(std::int32_t classIndex, std::uint32_t buckets);
    // Stores the object under the key (replacing the entry's object) as a
    // candidate of the next purge.
    void store(Table& table, const std::string& key, std::uint32_t hash, const SPtr<NBwClass>& object);
    // Takes the entry out of the table; the caller holds its object, which
    // is released last.
    void erase(Table& table, POSITION position);
    static void noteUse(Table& table, std::int64_t lastUse) noexcept;
    // 1 purged, 0 kept, -1 purged and the purge stops.
    std::int32_t examine(Table& table, std::size_t classIndex, POSITION position, bool trigger, std::int32_t force,
                         std::int64_t limit);
    // The purge once it runs: the tables in their order.
    void purgeTables(std::int32_t force, bool trigger);
    // Calls the function for every pooled object without master of the
    // tables whose objects the test accepts.
    template <class F>
    void forEachObject(F&& function) const;

    std::int32_t highWaterMark = 200;
    std::int32_t lowWaterMark = 100;
    std::vector<std::unique_ptr<Table>> tables;
    std::int32_t objectCount = 0;
    NBwSessionLink* session;
    Walk walk;
    // Where findByKey writes the key text of each lookup.
    std::string lookupKey;
};

// Walks every pooled object, table after table.
class NBwOPoolIterator {
public:
    explicit NBwOPoolIterator(const NBwOPool& pool) : pool(pool) {}
    // Moves to the first entry of the first non-empty table.
    void first();
    // The object at the position (none at the end); moves on.
    SPtr<NBwClass> next();

private:
    void skipEmptyTables();

    const NBwOPool& pool;
    std::size_t tableIndex = 0;
    qyx::platform::POSITION position = nullptr;
};
