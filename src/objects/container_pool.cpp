/*
 * Shares one container per query within a session: a key built from the class name, the
 * selection's text and the subsidiary ids is looked up in the table of the class, and a miss makes
 * a container and enters it. Entering asks for an Old purge first, which does its work once in
 * highWaterMark calls, counted over the whole process. Changes to objects and transactions reach
 * the containers through copied entry lists, so a container may leave its table during such a
 * walk. The count of pooled containers shortens the age that the purge tolerates.
 */
#include "objects/container_pool.h"

#include <algorithm>
#include <atomic>

#include "foundation/trace.h"
#include "metadata/data.h"
#include "metadata/key.h"
#include "objects/session.h"


namespace {

// findById cuts the class name off at the first of these, so a class name must not contain it.
constexpr char keySeparator = '\x01';
// Old purges asked for by all sessions of the process.
std::atomic<std::int32_t> oldPurgeCounter{0};

// The strategy arrives as a plain number, so a value outside the enum gets a placeholder; purge
// removes nothing for such a value.
const char* strategyName(std::int32_t strategy)
{
    switch (strategy) {
    case NBwCPool::All:
        return "All";
    case NBwCPool::NonUsed:
        return "NonUsed";
    case NBwCPool::Old:
        return "Old";
    default:
        return "????";
    }
}

// False without a selection or with selection type 0. afterTransaction and refreshForObject pass
// over such containers, and an Old purge drops them whatever their age once they have no external
// reference.
bool hasQuery(const NBwCont& container)
{
    return container.getSelection() && container.getSelection()->getSelectionType() != 0;
}

}  // namespace

// The session is kept as a plain pointer and is used without a null check, so it has to outlive
// the pool.
NBwCPool::NBwCPool(NBaSession* owner) : session(owner) {}

NBwCPool::~NBwCPool() = default;

void NBwCPool::setHighWaterMark(std::int32_t mark) noexcept { highWaterMark = std::max(mark, 1); }

std::int32_t NBwCPool::getOldPurgeCount() noexcept { return oldPurgeCounter.load(); }

// Moves the point at which the next Old purge does its work: with a mark of 20, setting 19 makes
// the next request the 20th, which runs.
void NBwCPool::setOldPurgeCount(std::int32_t count) noexcept { oldPurgeCounter.store(count); }

// The subsidiary id comes before the group id here, while getContainer and enterUnique take the
// group first. Both are strings, so a swap compiles and merely yields keys that match nothing. The
// key is built in a local, so out may be the same string as an argument.
void NBwCPool::makeKey(std::string& out, const std::string& className, NBaSelInfo& selection,
                       const std::string& subsidiaryId, const std::string& subsidiaryGroupId,
                       std::int32_t containerNumber)
{
    std::string key;
    key.reserve(4000);
    key += className;
    key += keySeparator;
    std::int32_t written = 0;
    selection.writeColumnList(key, written, 0);
    // Queries that differ only in distinct mode get separate containers. Mode 0 gives character 1
    // and mode 1 gives 2; 255 wraps round to 0, which a std::string holds like any other
    // character.
    key += static_cast<char>(static_cast<unsigned char>((selection.getDistinctMode() + 1) % 256));
    selection.writeWhere(key, 0, 0);
    key += keySeparator;
    selection.writeOrderBy(key, 0, 0);
    key += keySeparator;
    // Both ids are written even when empty, so that the same text as subsidiary id and as group id
    // gives two different keys.
    key += subsidiaryId;
    key += keySeparator;
    key += subsidiaryGroupId;
    // Number 0 adds nothing and so yields the shared key that getContainer looks for; any other
    // number sets the entry apart from it.
    if (containerNumber != 0) {
        key += keySeparator;
        key += std::to_string(containerNumber);
    }
    key.shrink_to_fit();
    out = std::move(key);
}

// A negative number, one past the end and an unfilled slot all give null, which callers treat as a
// class without pooled containers.
NBwCPool::Table* NBwCPool::findTable(std::int32_t classIndex) const
{
    if (classIndex < 0 || static_cast<std::size_t>(classIndex) >= tables.size()) return nullptr;
    return tables[static_cast<std::size_t>(classIndex)].get();
}

// The index must be zero or more, as it becomes an unsigned slot. With 3 slots, index 7 grows the
// vector to 8 and leaves slots 3 to 6 null, which is why walks over the tables test each one.
// Growing moves the owning pointers, not the tables, so references to a table stay valid.
NBwCPool::Table& NBwCPool::makeTable(std::int32_t classIndex)
{
    if (Table* table = findTable(classIndex)) return *table;
    const auto slot = static_cast<std::size_t>(classIndex);
    if (slot >= tables.size()) tables.resize(slot + 1);
    tables[slot] = std::make_unique<Table>(10);
    return *tables[slot];
}

// The copies let callers remove keys from the table while they loop, and the references in them
// keep a removed container alive until the loop ends.
std::vector<std::pair<std::string, SPtr<NBwCont>>> NBwCPool::entriesOf(const Table& table) const
{
    std::vector<std::pair<std::string, SPtr<NBwCont>>> entries;
    std::string key;
    SPtr<NBwCont> container;
    for (auto position = table.getStartPosition(); position != nullptr;) {
        table.getNextAssoc(position, key, container);
        entries.emplace_back(key, container);
    }
    return entries;
}

std::vector<SPtr<NBwCont>> NBwCPool::allContainers() const
{
    std::vector<SPtr<NBwCont>> containers;
    for (const auto& table : tables) {
        if (!table) continue;
        for (auto& [key, container] : entriesOf(*table)) containers.push_back(container);
    }
    return containers;
}

// A private request skips both lookup and entry, so its container is unknown to the pool and gets
// none of the pool's resets, inserts or purges.
void NBwCPool::getContainer(const SPtr<NBaSelInfo>& selection, SPtr<NBwCont>& out, std::int32_t privateFlag,
                            std::int32_t subsidiaryMode, const std::string& subsidiaryGroupId,
                            const std::string& subsidiaryId)
{
    const SPtr<NBwClDesc>& descriptor = selection->getMainClass();
    if (privateFlag != 0) {
        out = new NBwCont(descriptor, subsidiaryMode, subsidiaryGroupId, subsidiaryId);
        return;
    }
    std::string key;
    makeKey(key, descriptor->getName(), *selection, subsidiaryId, subsidiaryGroupId, 0);
    if (find(descriptor->getClassId(), key, out) == 1) {
        session->countStatistic(VxTotalContainerPoolHits);
        return;
    }
    out = new NBwCont(descriptor, subsidiaryMode, subsidiaryGroupId, subsidiaryId);
    // The same key that missed is used for the entry, so the next equal query finds this
    // container.
    enter(descriptor->getClassId(), key, out);
}

std::int32_t NBwCPool::find(std::int32_t classIndex, const std::string& key, SPtr<NBwCont>& out)
{
    const Table* table = findTable(classIndex);
    if (table != nullptr && table->lookup(key, out)) {
        QYX_TRACE(3, "Container '" << key << "': found in cache");
        return 1;
    }
    QYX_TRACE(3, "Container '" << key << "': not in cache");
    return 0;
}

std::int32_t NBwCPool::findById(const std::string& id, SPtr<NBwCont>& out)
{
    // An id without a separator counts as a class name as a whole, since substr then runs to the
    // end. For a longer id just the part before the first separator selects the table, but the
    // lookup uses the full id.
    const std::string className = id.substr(0, id.find(keySeparator));
    // Only a loaded class has pooled containers: any other id is not pooled.
    const SPtr<NBwClDesc> descriptor = session->getClassPool().findLoadedDescriptor(className);
    const Table* table = descriptor ? findTable(descriptor->getClassId()) : nullptr;
    return table != nullptr && table->lookup(id, out) ? 1 : 0;
}

void NBwCPool::enter(std::int32_t classIndex, const std::string& key, const SPtr<NBwCont>& container)
{
    // The purge has to come before the lookup below: it may remove the entry of this very key, and
    // containerCount would then miss the new one.
    purge(Old);
    Table& table = makeTable(classIndex);
    SPtr<NBwCont> previous;
    // A replaced entry keeps the count.
    if (!table.lookup(key, previous)) ++containerCount;
    table.setAt(key, container);
    QYX_TRACE(3, "Container '" << key << "': entered in cache (" << container.get() << ")");
}

// Puts the container's own number into the key, so that several containers of one query can be
// pooled side by side. A container numbered 0 would take the place of the shared one.
void NBwCPool::enterUnique(const NBwClDesc& descriptor, NBaSelInfo& selection, const std::string& subsidiaryGroupId,
                           const std::string& subsidiaryId, const SPtr<NBwCont>& container)
{
    std::string key;
    makeKey(key, descriptor.getName(), selection, subsidiaryId, subsidiaryGroupId, container->getContainerNumber());
    enter(descriptor.getClassId(), key, container);
}

void NBwCPool::removeContainer(NBwCont& container, std::int32_t force)
{
    // The test is for exactly 2, so a caller that holds a second reference of its own keeps the
    // container in the pool unless it forces the removal.
    if (force == 0 && container.refCount() != 2) return;
    const std::string key = container.getPoolKey();
    Table* table = findTable(container.getClassDesc()->getClassId());
    // This reference keeps the container alive after removeKey, up to the end of the method.
    SPtr<NBwCont> found;
    if (table == nullptr || !table->lookup(key, found)) return;
    table->removeKey(key);
    --containerCount;
    QYX_TRACE(3, "Container '" << key << "': purged (on exit) from cache (" << &container << ")");
}

void NBwCPool::reflectInsert(const SPtr<NBwClass>& object, const NBwCont* except)
{
    const Table* table = findTable(object->getClassDesc()->getClassId());
    if (table == nullptr) return;
    for (auto& [key, container] : entriesOf(*table)) {
        if (container.get() == except || container->getReflectInserts() == 0) continue;
        if (!isOfContainerClass(*object, *container->getClassDesc())) continue;
        // getIndexOf leaves -1 for an object it does not find, and just then the object is
        // offered, so a container does not take it twice.
        std::int32_t index = -1;
        container->getIndexOf(*object, 0, -1, index);
        if (index == -1) container->insertIfFits(object);
    }
}

void NBwCPool::objectVanished(NBwClass& object) { dropObject(object, 1, 0); }

void NBwCPool::objectDeleted(NBwClass& object) { dropObject(object, 1, 0); }

void NBwCPool::reflectInsert(NBwClass& object, NBaRefCount* insertSet)
{
    // The cast gives null when there is no insert set or it is not a container; no container is
    // then left out, since the exception is matched by address.
    reflectInsert(SPtr<NBwClass>(&object), dynamic_cast<NBwCont*>(insertSet));
}

void NBwCPool::dropObject(NBwClass& object, std::int32_t alsoWindow, std::int32_t keepPlace)
{
    dropObject(object, alsoWindow, keepPlace, *object.getClassDesc());
}

// Takes the class whose containers are searched apart from the object, so that an object can also
// be dropped from another class's table.
void NBwCPool::dropObject(NBwClass& object, std::int32_t alsoWindow, std::int32_t keepPlace,
                          const NBwClDesc& containerClass)
{
    const Table* table = findTable(containerClass.getClassId());
    if (table == nullptr) return;
    for (auto& [key, container] : entriesOf(*table)) {
        const bool stable = container->transactionBehavior == NBwCont::VxStableScrollWindow;
        // With alsoWindow 1 and keepPlace 0, as a deleted object passes them, a stable window
        // container gets 1 and the others get 0. With keepPlace set, every container gets
        // alsoWindow as given.
        const std::int32_t window = !stable && keepPlace == 0 ? 0 : alsoWindow;
        container->dropObject(object, window, keepPlace);
    }
}

void NBwCPool::afterTransaction()
{
    for (const SPtr<NBwCont>& container : allContainers()) {
        if (!hasQuery(*container)) continue;
        // The modified mark goes only when cleanInserts reports 1; otherwise it stays and the
        // container is handled again after the next transaction.
        if (container->isModified() != 0) {
            container->clearRemoveSet();
            if (container->cleanInserts() == 1) container->clearModified();
        }
        if (container->transactionBehavior == NBwCont::VxTransactionVolatile) container->reset(true);
    }
}

void NBwCPool::resetAll()
{
    for (const SPtr<NBwCont>& container : allContainers()) container->reset(true);
}

void NBwCPool::resetClass(std::int32_t classIndex)
{
    const Table* table = findTable(classIndex);
    if (table == nullptr) return;
    for (auto& [key, container] : entriesOf(*table)) container->reset(true);
}

// Containers that still need filling are left alone, as are those without a query.
std::int32_t NBwCPool::refreshForObject(std::int32_t classIndex, NBwClass& object)
{
    const Table* table = findTable(classIndex);
    if (table == nullptr) return 0;
    std::int32_t result = 0;
    for (auto& [key, container] : entriesOf(*table)) {
        if (container->getNeedsFill() != 0 || !hasQuery(*container)) continue;
        QYX_TRACE(5, "Refresh set for: " << key);
        SPtr<NBwClass> first;
        SPtr<NBwClass> second;
        // 0 means an object was delivered and 1 that there are no more. A container whose first
        // object is this one and which has no second is therefore kept as it is.
        if (container->firstObject(first) == 0 && first.get() == &object && container->nextObject(second) == 1) {
            QYX_TRACE(5, "Refresh skipped due to size/contents ...");
            continue;
        }
        container->reset(false);
        result = 1;
    }
    return result;
}

std::int32_t NBwCPool::purge(std::int32_t strategy)
{
    if (strategy == Old) {
        // The counter is shared by all sessions while the mark belongs to this pool. With a mark
        // of 20, calls 1 to 19 return here and call 20 goes on, whichever sessions made them.
        const std::int32_t calls = ++oldPurgeCounter;
        if (calls % highWaterMark != 0) {
            QYX_TRACE(20, "NBwCPool::purge(): Skipping purge"
                              << ". Calls = " << calls << ". HighWaterMark = " << highWaterMark);
            return 0;
        }
    }
    // The more containers, the shorter the tolerated age: 10 allow 170 seconds, 50 allow 50, and
    // from 67 on the floor of 1 applies. Without the floor the limit would move past the present
    // and even a container used just now would go.
    const std::int64_t seconds = std::max<std::int64_t>(1, 200 - 3 * std::int64_t{containerCount});
    const std::int64_t limit = NComClass::now() - seconds;
    QYX_TRACE(20, "NBwCPool::purge(): compareDate = " << limit << ". Seconds = " << seconds);
    QYX_TRACE(20, "NBwCPool::purge(): purgeStrategy = " << strategyName(strategy));

    std::int32_t purged = 0;
    for (const auto& table : tables) {
        if (!table) continue;
        for (auto& [key, container] : entriesOf(*table)) {
            bool purges = strategy == All;
            // All ignores external references; the other strategies spare a container that has
            // one. NonUsed disregards age, while Old also wants the last use at or before the
            // limit.
            if (!purges && container->getExternalRefCount() == 0) {
                if (strategy == NonUsed)
                    purges = true;
                else if (strategy == Old)
                    purges = !hasQuery(*container) || container->getLastUseTime() <= limit;
            }
            if (!purges) {
                QYX_TRACE(20, "NBwCPool::purge(): Skipping key: " << key << ". ExternalRef = "
                                  << container->getExternalRefCount()
                                  << ". UseTimestamp = " << container->getLastUseTime());
                continue;
            }
            // Removing during the loop works because it runs over the copied entries. Just the
            // pool's reference goes; a container held elsewhere lives on outside the pool.
            table->removeKey(key);
            --containerCount;
            QYX_TRACE(3, "Container '" << key << "': purged from cache (" << container.get() << ")");
            purged = 1;
        }
    }
    return purged;
}

void NBwCPool::releaseWindows()
{
    // Starts at the present and falls to the last use of each candidate taken, so later candidates
    // must be at least as old. At equal times the later one in the walk replaces the earlier of
    // its kind.
    std::int64_t limit = NComClass::now();
    SPtr<NBwCont> referenced;
    SPtr<NBwCont> unreferenced;
    // Every purge that lets nothing go asks: the tables are read in place,
    // in the order of the pool's walk.
    for (const auto& table : tables) {
        if (!table) continue;
        for (auto position = table->firstEntry(); position != nullptr; position = table->nextEntry(position)) {
            const SPtr<NBwCont>& container = Table::valueAt(position);
            if (!container || container->getFixedScrollWindow() != 0 || container->getWindowCount() == 0) continue;
            if (container->getLastUseTime() > limit) continue;
            if (container->getExternalRefCount() != 0)
                referenced = container;
            else
                unreferenced = container;
            limit = container->getLastUseTime();
        }
    }
    // An unreferenced candidate wins over an older referenced one: if the walk takes an
    // unreferenced one used at 80 and then a referenced one used at 50, the first is chosen.
    const SPtr<NBwCont> chosen = unreferenced ? unreferenced : referenced;
    if (!chosen) return;
    QYX_TRACE(2, "Clearing " << chosen->getWindowCount()
                             << (unreferenced ? " non referenced objects." : " REFERENCED objects."));
    // Counts as a use, so the container becomes the newest and an Old purge spares it for a while.
    // The release waits until the walk is over, because the walk reads the tables in place.
    chosen->setLastUseTime(NComClass::now());
    chosen->releaseWindow();
}

// Has to run before next(), which gives an empty pointer as long as no position is set.
void NBwCPoolIterator::first()
{
    tableIndex = 0;
    position = nullptr;
    skipEmptyTables();
}

// Stops at the first table with an entry or behind the last table. When position is set,
// tableIndex names the table it belongs to, and next() relies on that.
void NBwCPoolIterator::skipEmptyTables()
{
    while (position == nullptr && tableIndex < pool.tables.size()) {
        const auto& table = pool.tables[tableIndex];
        if (table) position = table->getStartPosition();
        if (position == nullptr) ++tableIndex;
    }
}

// Reads the live tables rather than a copy, so the pool should not gain or lose entries between
// calls.
SPtr<NBwCont> NBwCPoolIterator::next()
{
    SPtr<NBwCont> container;
    if (position == nullptr) return container;
    std::string key;
    pool.tables[tableIndex]->getNextAssoc(position, key, container);
    // The entry just read was the table's last; moving on now means the next call starts at a
    // valid position or finds the end.
    if (position == nullptr) {
        ++tableIndex;
        skipEmptyTables();
    }
    return container;
}

// ---- NBwContainerLookups ----------------------------------------------------------------

std::int32_t NBwContainerLookups::selectSubsidiaryInstances(NBaSession&, const SPtr<NBwKey>& key, std::int32_t mode,
                                                            std::int32_t subsidiaryMode, const std::string& groupId,
                                                            const std::string& subsidiaryId,
                                                            std::vector<SPtr<NBwClass>>& objects)
{
    const SPtr<NBwClDesc> desc = key->getDesc();
    SPtr<NBaSelInfo> selection(new NBaSelInfo(desc, VxSelectAll, 1, 0));
    // The get-by-id mode, as the row read by key takes it: whether the class
    // id column decides the class of the rows.
    selection->setDistinctMode(mode);
    // Each key column gets its compare; a missing or null part is compared as empty text instead
    // of being left out.
    for (std::int32_t k = 0; k < desc->getKeyCount(); ++k) {
        const SPtr<NBwData> value = key->getValue(k);
        selection->addAttrCompare(k, value && !value->isNull() ? value->getText(1) : std::string(), 12);
    }
    SPtr<NBwCont> container;
    NBwCont::select(selection, container, subsidiaryMode, groupId, subsidiaryId, 1, -1);
    if (!container) return 0;
    SPtr<NBwClass> object;
    std::int32_t result = container->firstObject(object);
    // Objects are appended to what the caller's vector already holds. Those read before a result
    // of 2 stay in it, although the method then returns 0.
    for (; result == 0; result = container->nextObject(object)) objects.push_back(object);
    return result == 2 ? 0 : 1;
}

NBwContainerLookups& NBwContainerLookups::instance()
{
    // Made on the first call and shared from then on; the language makes this initialization
    // thread-safe.
    static NBwContainerLookups lookups;
    return lookups;
}
