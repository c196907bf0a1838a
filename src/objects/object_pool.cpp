/*
 * Keeps a session's business objects in one hash table per class and lets unused ones go as the
 * pool fills. Entering an object first runs purge(0), then store() links object and entry and
 * makes the entry a purge candidate. A purge passes entries to examine(), which erases them, keeps
 * them as candidates or has their objects watched; a watched object returns through
 * soleReferenceLeft(). The walk state is shared with erase(), add() and drop(), so entries may
 * come and go under a running purge. The last part sets a query's database count against the
 * changes pending under the current master.
 */
#include "objects/object_pool.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "metadata/session_services.h"
#include "objects/confirm.h"
#include "objects/container.h"
#include "objects/session.h"

namespace {
// Both switches are shared by the pools of all sessions, hence atomic: purgeAlways bypasses the
// count test in purge(), purgeAll the stop at the low-water mark in examine().
std::atomic<bool> purgeAlways{false};
std::atomic<bool> purgeAll{false};
constexpr char poolKeySeparator = '\x01';

// The services of the session core; a pool without one has no containers,
// references or views to ask.
NBaSession* coreOf(NBwSessionLink* session) { return session != nullptr ? session->getSessionCore() : nullptr; }

// Falls back to the standard reference service, so that remove() and examine() can release
// references even in a pool without a session core.
NBwReferenceLink& referencesOf(NBwSessionLink* session)
{
    NBaSession* core = coreOf(session);
    return core != nullptr ? core->references() : NBwReferenceLink::standard();
}

}  // namespace

bool NBwOPool::isOfClass(NBwClass& object, NBwClDesc& desc) const { return isOfContainerClass(object, desc); }

NBwOPool::NBwOPool(NBwSessionLink* owner) : session(owner) {}

NBwOPool::~NBwOPool()
{
    // What the tables release must not come back to them.
    for (const auto& table : tables) {
        if (!table) continue;
        for (POSITION position = table->map.firstEntry(); position != nullptr; position = table->map.nextEntry(position)) {
            if (const SPtr<NBwClass>& object = Map::valueAt(position)) {
                // An object held elsewhere outlives the pool. Without clearing its link and its
                // watch, its next release would call soleReferenceLeft() on a pool that is gone.
                object->setPoolEntry(nullptr, nullptr);
                object->unwatchSoleReference();
            }
        }
    }
}

void NBwOPool::setHighWaterMark(std::int32_t mark) noexcept
{
    // The clamp keeps purge() from dividing by zero. A mark of 200 gives a low-water mark of 100,
    // 5 gives 2, and 1 gives 0, so that a purge may then empty the pool.
    highWaterMark = std::max(mark, 1);
    lowWaterMark = highWaterMark / 2;
}

void NBwOPool::setPurgeAlways(bool on) noexcept { purgeAlways.store(on); }

void NBwOPool::setPurgeAll(bool on) noexcept { purgeAll.store(on); }

bool NBwOPool::getPurgeAlways() noexcept { return purgeAlways.load(); }

bool NBwOPool::getPurgeAll() noexcept { return purgeAll.load(); }

std::string NBwOPool::poolKey(NBwClassData& data)
{
    std::string key;
    // findByRow() builds its key with the same separator and flag; the two calls must stay alike,
    // or a row would miss the object entered for it.
    data.keyText(key, poolKeySeparator, true);
    return key;
}

NBwOPool::Table::Table(std::uint32_t buckets)
    : map(10), candidates(buckets != 0 ? buckets : Map::defaultHashTableSize)
{
    // The candidate lists are indexed by the map's bucket numbers, so both need the same bucket
    // count. With 0 the map keeps its default size, and the candidates were given that same
    // default above.
    if (buckets != 0) map.initHashTable(buckets);
}

// ---- Candidates --------------------------------------------------------------------------

NBwOPoolCandidates::NBwOPoolCandidates(std::uint32_t buckets)
    : nodes(1), firstOfBucket(buckets, 0), countOfBucket(buckets, 0), indexOfBucket(buckets)
{
}

// Finds the neighbours by serial, newest first: in a bucket holding serials 9, 7 and 4, a new 5
// gets 7 as before and 4 as after. It links nothing itself; add() does that once nothing more can
// throw.
void NBwOPoolCandidates::placeInBucket(std::uint32_t bucket, std::uint64_t serial, std::uint32_t& before,
                                       std::uint32_t& after)
{
    BucketIndex* index = indexOfBucket[bucket].get();
    if (index == nullptr) {
        before = 0;
        after = firstOfBucket[bucket];
        for (std::uint32_t steps = 0; after != 0 && nodes[after].serial > serial; ++steps) {
            // Reached when 32 newer candidates have been passed and the next one is newer still.
            // The search then starts over in the index, which replaces the neighbours found so
            // far.
            if (steps == indexedWalk) {
                index = &makeIndex(bucket);
                break;
            }
            before = after;
            after = nodes[after].next;
        }
        if (index == nullptr) return;
    }
    // The first candidate older than the serial, and the one before it.
    const auto older = index->lower_bound({serial, 0});
    // The set is ordered from high to low, so lower_bound yields the first serial below the new
    // one. With 9, 7 and 4 in the index and 5 sought it stops at 4, and the element before it is
    // 7; at either end the neighbour is 0.
    after = older != index->end() ? older->second : 0;
    before = older != index->begin() ? std::prev(older)->second : 0;
}

// The list already runs in the set's order, so each element goes in at the end without a search.
// The new candidate is not in it yet; add() enters it afterwards. The index is installed once
// complete, so a failed allocation leaves the bucket with its list alone.
NBwOPoolCandidates::BucketIndex& NBwOPoolCandidates::makeIndex(std::uint32_t bucket)
{
    auto index = std::make_unique<BucketIndex>();
    for (std::uint32_t node = firstOfBucket[bucket]; node != 0; node = nodes[node].next)
        index->emplace_hint(index->end(), nodes[node].serial, node);
    indexOfBucket[bucket] = std::move(index);
    return *indexOfBucket[bucket];
}

// One node more than the count is needed because node 0 stands for none. With a capacity of 100
// and a count of 100, room is made for max(101, 150) = 150 nodes.
void NBwOPoolCandidates::reserve(std::size_t count)
{
    // Grows by halves at least, so that reserving at every entry costs
    // little.
    if (nodes.capacity() <= count) nodes.reserve(std::max(count + 1, nodes.capacity() + nodes.capacity() / 2));
}

// Place and successor are noted before the candidate is handed out, because its examination may
// drop it and free its node. From then on add() and drop() keep walkNext right.
inline NBwOPoolCandidates::POSITION NBwOPoolCandidates::walkTo(std::uint32_t node) noexcept
{
    walking = node != 0;
    if (node == 0) return nullptr;
    walkPlace = placeOf(node);
    walkNext = following(node);
    return nodes[node].position;
}

NBwOPoolCandidates::POSITION NBwOPoolCandidates::firstInWalk() noexcept { return walkTo(firstFrom(0)); }

// Reads walkNext only now, so a candidate added behind the current place during the examination is
// still met in this walk.
NBwOPoolCandidates::POSITION NBwOPoolCandidates::nextInWalk() noexcept { return walkTo(walkNext); }

// Needed when a purge stops early: with the flag left on, add() and drop() would go on maintaining
// the successor of a finished walk.
void NBwOPoolCandidates::endWalk() noexcept { walking = false; }

// ---- Tables ------------------------------------------------------------------------------

NBwOPool::Table& NBwOPool::makeTable(std::int32_t classIndex, std::uint32_t buckets)
{
    // An existing table keeps its size; the bucket count matters only to the call that creates it.
    // Class numbers are used as slots, so number 7 in a vector of 3 leaves slots 3 to 6 null, and
    // loops over the tables must test for that. Growing the vector moves the pointers, not the
    // tables, so references to a table stay valid.
    if (Table* table = findTable(classIndex)) return *table;
    const auto slot = static_cast<std::size_t>(classIndex);
    if (slot >= tables.size()) tables.resize(slot + 1);
    tables[slot] = std::make_unique<Table>(buckets);
    return *tables[slot];
}

void NBwOPool::store(Table& table, const std::string& key, std::uint32_t hash, const SPtr<NBwClass>& object)
{
    // Yields the entry of the key, a new one if there is none. The reserve below comes after it so
    // that the count includes this entry.
    const POSITION position = table.map.positionOf(key, hash);
    // Enough nodes for every entry to come back as a candidate.
    table.candidates.reserve(static_cast<std::size_t>(table.map.getCount()));
    table.candidates.add(position);
    // Lowers the table's age bound, since a purge would otherwise pass the table over although
    // this object is old enough to go.
    noteUse(table, object->getLastUseTime());
    SPtr<NBwClass>& slot = Map::valueAt(position);
    if (slot.get() != object.get()) {
        if (slot) {
            // The object pushed out must lose its link and its watch before the slot changes, or
            // its later release would make a candidate of an entry that now belongs to another
            // object.
            slot->setPoolEntry(nullptr, nullptr);
            slot->unwatchSoleReference();
        }
        object->setPoolEntry(this, position);
        object->unwatchSoleReference();
        if (object->getClassDesc()->getRefCount() > 0) table.hasReferences = true;
        slot = object;
    }
}

// Two minimums are kept because a finished walk recomputes oldestUse: the second one remembers the
// candidates noted while the walk was running, which it may not have examined.
void NBwOPool::noteUse(Table& table, std::int64_t lastUse) noexcept
{
    table.oldestUse = std::min(table.oldestUse, lastUse);
    table.oldestUseSinceWalk = std::min(table.oldestUseSinceWalk, lastUse);
}

void NBwOPool::lastUseChanged(NBwClass& object) noexcept
{
    // The bound only goes down here. A later use leaves it older than necessary, which costs at
    // most a walk that finds nothing to purge.
    if (Table* table = findTable(object.getClassDesc()->getClassId())) noteUse(*table, object.getLastUseTime());
}

// The steps are in a fixed order. The candidate is dropped while the entry, which holds its tag,
// still exists; a walk over the entries is moved past this one; the object is unlinked; and the
// entry goes last. The caller's own reference keeps the object alive meanwhile.
void NBwOPool::erase(Table& table, POSITION position)
{
    table.candidates.drop(position);
    if (walk.table == &table && !walk.byCandidates && walk.nextEntry == position)
        walk.nextEntry = table.map.nextEntry(position);
    if (const SPtr<NBwClass>& object = Map::valueAt(position)) {
        object->setPoolEntry(nullptr, nullptr);
        object->unwatchSoleReference();
    }
    table.map.removeAt(position);
}

// Runs in the middle of an object's release and must not throw. An object without a table or an
// entry is ignored.
void NBwOPool::soleReferenceLeft(NBwClass& object) noexcept
{
    Table* table = findTable(object.getClassDesc()->getClassId());
    const POSITION position = object.getPoolPosition();
    if (table == nullptr || position == nullptr) return;
    try {
        table->candidates.add(position);
        noteUse(*table, object.getLastUseTime());
    } catch (...) {
        // The nodes were reserved in store(), but a bucket index may still need memory. With
        // examineAll set, the next purge looks at the whole table and also ignores oldestUse,
        // which was not updated here.
        table->examineAll = true;
    }
}

// ---- Lookups and entries -----------------------------------------------------------------

std::int32_t NBwOPool::hasObject(const SPtr<NBwClDesc>& desc, SPtr<NBwClass>& out, const std::string& key)
{
    return hasObject(desc, out, key, keyHash(key));
}

std::int32_t NBwOPool::hasObject(const SPtr<NBwClDesc>& desc, SPtr<NBwClass>& out, const std::string& key,
                                 std::uint32_t hash)
{
    const std::int32_t index = desc->getClassId();
    Table* table = findTable(index);
    const POSITION position = table != nullptr ? table->map.findPosition(key, hash) : nullptr;
    if (position == nullptr) {
        QYX_TRACE(3, "Object '" << key << "' not in cache[" << index << "]");
        out = nullptr;
        return 1;
    }
    out = Map::valueAt(position);
    if (isOfClass(*out, *desc)) {
        QYX_TRACE(3, "Object '" << key << "' found in cache[" << index << "]");
        // A pool without a session answers lookups in the same way but counts no hits.
        if (session) session->countStatistic(VxTotalObjectPoolHits);
        return 0;
    }
    QYX_TRACE(5, "hasObject: class " << out->getClassDesc()->getName() << " not derived from " << desc->getName());
    return 2;
}

std::int32_t NBwOPool::findByKey(const SPtr<NBwKey>& key, SPtr<NBwClass>& out)
{
    // Writes to a member string so that frequent lookups need not build a new one each time; the
    // next findByKey overwrites it.
    key->text(lookupKey, keyPoolSeparator);
    return hasObject(key->getDesc(), out, lookupKey);
}

std::int32_t NBwOPool::findByRow(NBwClassData& row, SPtr<NBwClass>& out, std::string& key, std::uint32_t& hash)
{
    out = nullptr;
    // A 1 from here leaves key and hash unset, while a 1 from hasObject comes with both filled. A
    // caller that goes on to enter the row must tell the two apart.
    if (findTable(row.getDesc()->getClassId()) == nullptr) return 1;
    row.keyText(key, poolKeySeparator, true);
    hash = keyHash(key);
    return hasObject(row.getDesc(), out, key, hash);
}

std::int32_t NBwOPool::findById(const std::string& id, SPtr<NBwClass>& out)
{
    // The class name is the part of the id before the first separator, or the whole id when it has
    // none. It selects the table, in which the whole id is then the key.
    const std::string className = id.substr(0, id.find(poolKeySeparator));
    if (!session) return 0;
    // Only a loaded class has pooled objects: any other id is not pooled.
    const SPtr<NBwClDesc> desc = session->getClassPool().findLoadedDescriptor(className);
    Table* table = desc ? findTable(desc->getClassId()) : nullptr;
    return table != nullptr && table->map.lookup(id, out) ? 1 : 0;
}

void NBwOPool::enter(const SPtr<NBwClass>& object)
{
    if (object->isPooled()) return;
    const std::string key = poolKey(*object->getClassData());
    const std::int32_t index = object->getClassDesc()->getClassId();
    Table& table = makeTable(index, 0);
    // Purging before the entry keeps the new object out of the walk and judges the count without
    // it: with a mark of 200, the entry of the 201st object starts a triggered purge. The table
    // reference above survives it, as a purge removes entries but no tables.
    purge(0);
    ++objectCount;
    QYX_TRACE(3, "Object '" << key << "': entered in cache[" << index << "]");
    store(table, key, keyHash(key), object);
    object->setPooled(true);
}

void NBwOPool::enterReplacing(const std::string& key, const SPtr<NBwClass>& object, const SPtr<NBwClass>& replaced)
{
    enterReplacing(key, keyHash(key), object, replaced);
}

void NBwOPool::enterReplacing(const std::string& key, std::uint32_t hash, const SPtr<NBwClass>& object,
                              const SPtr<NBwClass>& replaced)
{
    // Also runs before the entry. If the caller holds its own reference to the replaced object,
    // examine() counts three with the pool's and the walk's, and so keeps it.
    purge(0);
    const std::int32_t index = object->getClassDesc()->getClassId();
    if (replaced) {
        object->copyBeforeImageFrom(*replaced);
        object->clearDeleted();
        object->setReplacement();
        // The new object takes over the entry of the old one, so the object count stays as it is;
        // clearing the flag lets the old instance be entered again later.
        replaced->setPooled(false);
    } else {
        QYX_TRACE(3, "Object '" << key << "': entered in cache[" << index << "]");
        ++objectCount;
    }
    Table* table = findTable(index);
    // The size is settled by the first object of the class: 127 buckets if the class has a chunk
    // size, else 31. A table first made by enter() has the map's default size instead.
    if (table == nullptr) table = &makeTable(index, object->getClassDesc()->getChunkSize() > 0 ? 127 : 31);
    store(*table, key, hash, object);
    object->setPooled(true);
}

std::int32_t NBwOPool::remove(NBwClass& object)
{
    const std::string key = poolKey(*object.getClassData());
    const std::int32_t index = object.getClassDesc()->getClassId();
    Table* table = findTable(index);
    const POSITION position = table != nullptr ? table->map.findPosition(key) : nullptr;
    // Nothing is changed for a key that is not pooled, neither the count nor the object's flag.
    if (position == nullptr) return 0;
    // Keeps the object alive while the table lets go of it.
    const SPtr<NBwClass> found = Map::valueAt(position);
    erase(*table, position);
    QYX_TRACE(3, "Object '" << key << "': removed from cache[" << index << "]");
    --objectCount;
    // Texts of multilingual attributes stay while a wrapper holds the object.
    referencesOf(session).releaseReferencedObjects(object, object.getExternalRefCount() == 0 ? 1 : 0);
    object.setPooled(false);
    return 1;
}

// ---- Purge -------------------------------------------------------------------------------

std::int32_t NBwOPool::examine(Table& table, std::size_t classIndex, POSITION position, bool trigger,
                               std::int32_t force, std::int64_t limit)
{
    // The walk's own reference.
    SPtr<NBwClass> object = Map::valueAt(position);
    // Done before the reference test so that pooled objects held merely through one another can be
    // freed. What is released here may become a candidate during this same walk.
    if (trigger && object->getClassDesc()->getRefCount() > 0)
        referencesOf(session).releaseReferencedObjects(*object, force != 0 ? 1 : 0);
    // Two references are the pool's and the walk's own, so a count of 3 means somebody else holds
    // the object. Without force it goes if nobody does and its last use is not after the limit;
    // with force even a held object leaves the pool, though it lives on with its holder.
    if (force == 0 && !(object->refCount() <= 2 && object->getLastUseTime() <= limit)) {
        QYX_TRACE(20, "NBwOPool::purge(): Skipping key: " << Map::keyAt(position) << ". RefCount = "
                          << object->refCount() << ". UseTimestamp = " << object->getLastUseTime());
        if (object->refCount() > 2) {
            // Held by others: examined again once only the pool holds it.
            table.candidates.drop(position);
            // Dropping and watching belong together: an entry that is neither a candidate nor
            // watched would be overlooked by later walks over candidates.
            object->watchForSoleReference();
        } else {
            // A walk over all entries also meets objects that were being watched. They become
            // candidates here; for an entry that is one already, add does nothing.
            if (!walk.byCandidates) table.candidates.add(position);
            walk.oldestKept = std::min(walk.oldestKept, object->getLastUseTime());
        }
        return 0;
    }
    // The key outlives its entry for the trace.
    std::string key;
    // The key is copied only when the trace will print it, which spares a string for each purged
    // object.
    if (NBaTrace::levelSetting >= 2) key = Map::keyAt(position);
    QYX_TRACE(2, "NBwOPool::purge(): Purging key: " << key);
    erase(table, position);
    object->setPooled(false);
    QYX_TRACE(3, "Object '" << key << "': purged from cache[" << classIndex << "]");
    --objectCount;
    // Lets go of the object before the walk moves on. If this was the last reference, whatever the
    // object held is released now and can join the candidates still ahead.
    object = nullptr;
    if (!purgeAll.load() && force == 0 && objectCount <= lowWaterMark) {
        QYX_TRACE(20, "NBwOPool::purge(): Stopping purge"
                          << ". PoolObjectCount = " << objectCount << ". LowWaterMark = " << lowWaterMark);
        return -1;
    }
    return 1;
}

void NBwOPool::purge(std::int32_t force)
{
    // With a mark of 200, a triggered purge runs at 200, 400 and 600 objects, a plain one at 201,
    // 301 and 401. With a mark of 1 the half is kept at 1 and any count above 0 triggers.
    const bool trigger = force != 0 || (objectCount != 0 && objectCount % highWaterMark == 0);
    const std::int32_t half = std::max(highWaterMark / 2, 1);
    if (!purgeAlways.load() && !trigger && !(objectCount > highWaterMark && objectCount % half == 1)) {
        QYX_TRACE(20, "NBwOPool::purge(): Purge skipped. PoolObjectCount = " << objectCount
                          << ". HighWaterMark = " << highWaterMark);
        return;
    }
    // A purge started by what a purge releases would walk the same tables.
    if (walk.table == nullptr) purgeTables(force, trigger);
}

void NBwOPool::purgeTables(std::int32_t force, bool trigger)
{
    // The fuller the pool, the shorter an unused object may stay. With a mark of 200 and 200
    // objects it is 800 - 133 = 667 seconds, and from 1200 objects on it is 0. The 64-bit
    // arithmetic keeps large marks from overflowing.
    const std::int64_t seconds = std::max<std::int64_t>(0, 4 * std::int64_t{highWaterMark} - (2 * std::int64_t{objectCount}) / 3);
    const std::int64_t limit = NComClass::now() - seconds;
    QYX_TRACE(20, "NBwOPool::purge(): compareDate = " << limit << ". Seconds = " << seconds);

    // Skipped objects are traced at level 20, so every object is examined
    // then; so it is by a forced purge, and by a triggered one where the
    // objects let go of what they refer to.
    const bool traced = NBaTrace::levelSetting >= 20;
    bool purged = false;
    std::int32_t outcome = 0;
    for (std::size_t index = 0; index < tables.size() && outcome >= 0; ++index) {
        Table* table = tables[index].get();
        if (table == nullptr) continue;
        walk.byCandidates = !(traced || force != 0 || table->examineAll || (trigger && table->hasReferences));
        // Without a candidate old enough nothing of the table can go.
        if (walk.byCandidates && limit < table->oldestUse) continue;
        walk.table = table;
        // Cleared before the walk, not after it, so that a candidate that cannot be noted during
        // the walk sets it again for the next purge.
        table->examineAll = false;
        table->oldestUseSinceWalk = std::numeric_limits<std::int64_t>::max();
        if (walk.byCandidates) {
            // The next candidate is the first after the examined one once
            // it is done: what the object released may have made a later one
            // a candidate.
            for (POSITION position = table->candidates.firstInWalk(); position != nullptr;) {
                outcome = examine(*table, index, position, trigger, force, limit);
                purged = purged || outcome != 0;
                position = outcome >= 0 ? table->candidates.nextInWalk() : nullptr;
            }
            table->candidates.endWalk();
        } else {
            for (POSITION position = table->map.firstEntry(); outcome >= 0 && position != nullptr;
                 position = walk.nextEntry) {
                // The successor is taken before the examination because that may remove the
                // current entry. If the successor itself is removed meanwhile, erase() moves this
                // field on.
                walk.nextEntry = table->map.nextEntry(position);
                outcome = examine(*table, index, position, trigger, force, limit);
                purged = purged || outcome != 0;
            }
        }
        // A walk to the end of the table met every candidate.
        if (outcome >= 0) table->oldestUse = std::min(walk.oldestKept, table->oldestUseSinceWalk);
        // Resets oldestKept for the next table and lifts the guard in purge(). It must also happen
        // on an early stop, or no later purge would run.
        walk = Walk();
    }
    if (outcome < 0) return;
    // Objects held only by scroll windows can go at the next purge.
    if (!purged) {
        if (NBaSession* core = coreOf(session)) core->containerPool().releaseWindows();
    }
}

template <class F>
void NBwOPool::forEachObject(F&& function) const
{
    // The iterator stands on a live entry of the map, so the function must not take entries out of
    // the pool. forEachClassObject works on a copy of the table instead.
    NBwOPoolIterator walk(*this);
    walk.first();
    for (SPtr<NBwClass> object = walk.next(); object; object = walk.next()) {
        if (object->getMaster() == -1) function(*object);
    }
}

void NBwOPool::refreshAll()
{
    forEachObject([](NBwClass& object) { object.markNotLoaded(); });
}

void NBwOPool::refreshClass(NBwClDesc& desc)
{
    // Goes through all tables and tests each object, rather than relying on the table of the given
    // class.
    forEachObject([this, &desc](NBwClass& object) {
        if (isOfClass(object, desc)) object.markNotLoaded();
    });
}

void NBwOPoolIterator::first()
{
    // Has to be called before next(): a new iterator has no position, and next() would answer with
    // an empty pointer at once.
    tableIndex = 0;
    position = nullptr;
    skipEmptyTables();
}

void NBwOPoolIterator::skipEmptyTables()
{
    // Afterwards the position is an entry of the table at tableIndex, or null with all tables
    // done. next() relies on this when it indexes the table without a test.
    while (position == nullptr && tableIndex < pool.tables.size()) {
        const auto& table = pool.tables[tableIndex];
        if (table) position = table->map.firstEntry();
        if (position == nullptr) ++tableIndex;
    }
}

SPtr<NBwClass> NBwOPoolIterator::next()
{
    SPtr<NBwClass> object;
    if (position == nullptr) return object;
    object = NBwOPool::Map::valueAt(position);
    // Moves on before returning, so the object handed out is no longer the one the iterator stands
    // on.
    position = pool.tables[tableIndex]->map.nextEntry(position);
    if (position == nullptr) {
        ++tableIndex;
        skipEmptyTables();
    }
    return object;
}

// ---- Pending changes of the current master ----------------------------------------------

namespace {

bool contains(const std::vector<SPtr<NBwClass>>& set, const NBwClass& object)
{
    // Compares addresses, not keys: another instance with the same key does not count as
    // contained.
    return std::any_of(set.begin(), set.end(), [&object](const auto& o) { return o.get() == &object; });
}

bool isView(const NBwClass& object) { return object.getClassDesc()->getViewMainDesc() != nullptr; }

// 1 when the object's key has a row in the database (the database's count
// alone); a failed count raises 10000, its statuses queued.
std::int32_t keyExistsInDatabase(NBaSession& session, NBwClass& object)
{
    std::int32_t count = 0;
    if (countByKey(session, object.getKey(), count, 1) != 1)
        raiseError(VxMsgAlien, "Counting the key " + object.getKeyString() + " failed.");
    return count > 0 ? 1 : 0;
}

}  // namespace

std::int32_t NBwOPool::hasPendingChanges(NBwClDesc& desc, std::int32_t keyLookup)
{
    const std::int32_t master = NBaSession::of(session).getMasterId();
    std::int32_t pending = 0;
    forEachClassObject(desc, [&](const SPtr<NBwClass>& object) {
        // The walk cannot be left early, so once a change is found the remaining objects are
        // passed over here.
        if (pending != 0 || object->getMaster() != master || !isOfClass(*object, desc))
            return;
        if (object->isDeleted() != 0 || object->isInserted() != 0 || (keyLookup == 0 && object->isModified() != 0))
            pending = 1;
    });
    return pending;
}

std::int32_t NBwOPool::countAdjustment(NBaSelInfo& selection, std::int32_t keyLookup, const NBwCont* container)
{
    NBwClDesc& desc = *selection.getMainClass();
    NBaSession& core = NBaSession::of(session);
    const std::int32_t master = core.getMasterId();
    // Without a container both tests are false, and no object is left out on its account.
    const auto inInserts = [container](const NBwClass& o) {
        return container != nullptr && contains(container->getInsertSet(), o);
    };
    const auto inRemoves = [container](const NBwClass& o) {
        return container != nullptr && contains(container->getRemoveSet(), o);
    };
    std::int32_t adjustment = 0;
    forEachClassObject(desc, [&](const SPtr<NBwClass>& each) {
        NBwClass& object = *each;
        // Without a current master nothing is pending, and the adjustment stays 0.
        if (master == -1 || object.getMaster() != master) return;
        const bool deleted = object.isDeleted() != 0;
        const bool inserted = object.isInserted() != 0;
        const bool replacement = object.isReplacement() != 0;
        // Deleted is decided first, so an object both inserted and deleted counts as deleted; as
        // its key has no row in the database, it changes nothing. With 10 rows counted, one
        // deleted fitting object that has a row and two new fitting ones give -1 + 2 = +1.
        if (deleted || (inserted && !replacement)) {
            if (doesFitInContainer(selection, desc, object) == 0) return;
            if (!deleted && inInserts(object)) return;
            if (deleted)
                adjustment -= keyExistsInDatabase(core, object);
            else
                ++adjustment;
            return;
        }
        // Modified objects and inserted replacements; keys never change.
        if (keyLookup != 0 || !(object.isModified() != 0 || (inserted && replacement))) return;
        if (!isOfClass(object, desc)) return;
        if (replacement) {
            adjustment -= keyExistsInDatabase(core, object);
            if (inserted && !inInserts(object) && doesFitInContainer(selection, desc, object) != 0) ++adjustment;
            return;
        }
        // The container accounts for the objects of its own sets; adjusting for them here would
        // count them twice.
        if (inInserts(object) || inRemoves(object)) return;
        adjustment += selection.fitChange(*object.getClassData(), object.getBeforeImageData().get());
    });
    return adjustment;
}

std::int32_t NBwOPool::doesExist(NBaSelInfo& selection, std::int32_t count, std::int32_t keyLookup)
{
    NBwClDesc& desc = *selection.getMainClass();
    const Table* table = findTable(desc.getClassId());
    if (table == nullptr) return count != 0 ? 1 : 0;
    // A pooled object can take away at most one counted row. With 5 rows counted and 3 entries in
    // the table, some row must remain, so no object needs a look.
    if (count > table->map.getCount()) {
        QYX_TRACE(5, "Exists due to small map count.");
        return 1;
    }
    NBaSession& core = NBaSession::of(session);
    const std::int32_t master = core.getMasterId();
    std::int32_t others = 0;
    forEachClassObject(desc, [&](const SPtr<NBwClass>& o) {
        if (o->getMaster() == master && !isView(*o)) ++others;
    });
    // The same argument with a smaller number: only objects of the current master that are no
    // views can change the outcome.
    if (count > others) {
        QYX_TRACE(5, "Exists due to small pool count.");
        return 1;
    }
    // The rows known so far, compared after each object with the number of objects still to come.
    // With a count of 1 and two unchanged objects, others falls to 1 and then to 0; at that point
    // 1 > 0 decides that a row exists.
    std::int32_t a = count;
    bool decided = false;
    forEachClassObject(desc, [&](const SPtr<NBwClass>& each) {
        NBwClass& object = *each;
        if (decided || object.getMaster() != master || isView(object)) return;
        --others;
        const bool ofClass = isOfClass(object, desc);
        const bool inserted = object.isInserted() != 0;
        const bool replacement = object.isReplacement() != 0;
        if (object.isDeleted() != 0) {
            if (ofClass && doesFitInContainer(selection, desc, object) != 0) a -= keyExistsInDatabase(core, object);
        } else if (a > others || !inserted || replacement) {
            if (keyLookup == 0 && ofClass && (object.isModified() != 0 || (inserted && replacement)))
                a += selection.fitChange(*object.getClassData(), object.getBeforeImageData().get());
        } else if (ofClass && doesFitInContainer(selection, desc, object) != 0) {
            // An inserted object whose key already has a row in the database adds 0, one without a
            // row adds 1.
            a += 1 - keyExistsInDatabase(core, object);
        }
        if (a > others) {
            QYX_TRACE(5, "Exists due to others.");
            decided = true;
        }
    });
    if (decided) return 1;
    QYX_TRACE(5, "NBwOPool::doesExist: left with: " << a);
    return a > 0 ? 1 : 0;
}

std::int32_t NBwOPool::markFittingForReload(NBaSelInfo& selection)
{
    NBwClDesc& desc = *selection.getMainClass();
    std::vector<SPtr<NBwClass>> objects;
    // Collects the objects first, because the early return below needs to know whether any are
    // left.
    forEachClassObject(desc, [&objects](const SPtr<NBwClass>& o) { objects.push_back(o); });
    for (std::size_t k = 0; k < objects.size(); ++k) {
        NBwClass& object = *objects[k];
        if (object.getMaster() != -1 || doesFitInContainer(selection, desc, object) == 0) continue;
        object.markNotLoaded();
        // With three objects of which the second fits, the answer is 1 and the third is not looked
        // at. If just the third fits, the answer is 0, as the walk was complete.
        if (selection.getInMemory() == 0 && k + 1 < objects.size()) return 1;
    }
    return 0;
}
