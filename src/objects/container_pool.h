// NBwCPool: the session's shared containers, one per query key, in one
// table per class (indexed by the class's number in the class pool). The
// pool brings its containers in line with inserts, deletes and
// transactions, purges the containers nobody holds, and releases scroll
// windows when the session's window total reaches its limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/string_map.h"
#include "metadata/sel_info.h"
#include "objects/container.h"
#include "objects/lookup.h"
#include "objects/object_services.h"

class NBaSession;

class NBwCPool : public NBaObject, public NBwContainerPoolLink {
public:
    // Purge strategies.
    enum Strategy : std::int32_t { All = 0, NonUsed = 1, Old = 2 };

    explicit NBwCPool(NBaSession* session);
    NBwCPool(const NBwCPool&) = delete;
    NBwCPool& operator=(const NBwCPool&) = delete;
    ~NBwCPool() override;

    std::int32_t getHighWaterMark() const noexcept { return highWaterMark; }
    // A mark below 1 counts as 1 (the Old purge divides by it).
    void setHighWaterMark(std::int32_t mark) noexcept;
    std::int32_t getContainerCount() const noexcept { return containerCount; }

    // The key of a query: class name, code 1, extra columns, the character
    // of the derive type + 1, the where clause, code 1, the order, code 1,
    // subsidiary id, code 1, group id, and for a numbered container code 1
    // and its number.
    static void makeKey(std::string& out, const std::string& className, NBaSelInfo& selection,
                        const std::string& subsidiaryId, const std::string& subsidiaryGroupId,
                        std::int32_t containerNumber);

    // The pooled container of the query, a new pooled one, or (private) a
    // new one outside the pool.
    void getContainer(const SPtr<NBaSelInfo>& selection, SPtr<NBwCont>& out, std::int32_t privateFlag,
                      std::int32_t subsidiaryMode, const std::string& subsidiaryGroupId,
                      const std::string& subsidiaryId);
    // 1 found, 0 not.
    std::int32_t find(std::int32_t classIndex, const std::string& key, SPtr<NBwCont>& out);
    std::int32_t findById(const std::string& id, SPtr<NBwCont>& out);
    // Runs an Old purge first; an entry of the key is replaced.
    void enter(std::int32_t classIndex, const std::string& key, const SPtr<NBwCont>& container);
    void enterUnique(const NBwClDesc& descriptor, NBaSelInfo& selection, const std::string& subsidiaryGroupId,
                     const std::string& subsidiaryId, const SPtr<NBwCont>& container);
    // Unless forced only a container held by nobody but the pool and the
    // caller leaves.
    void removeContainer(NBwCont& container, std::int32_t force);

    // The containers of the object's class that reflect inserts and do not
    // hold the object take it when it fits.
    void reflectInsert(const SPtr<NBwClass>& object, const NBwCont* except);
    // The object leaves the containers of its class; windows are searched
    // only for stable windows unless its place is kept.
    void dropObject(NBwClass& object, std::int32_t alsoWindow, std::int32_t keepPlace);
    // After every confirm and cancel.
    void afterTransaction();
    // Every container is reset, its window released.
    void resetAll() override;
    void resetClass(std::int32_t classIndex);
    // The containers of the class are reset, except one that holds exactly
    // the object; 1 when one was reset.
    std::int32_t refreshForObject(std::int32_t classIndex, NBwClass& object);
    // 1 when a container was purged.
    std::int32_t purge(std::int32_t strategy) override;
    // Releases the window of one container: the oldest, preferring one
    // without automation wrapper; fixed windows never.
    void releaseWindows() override;

    // ---- What objects tell the pool ----
    // An object that left the database, or was deleted, leaves the
    // containers of its class.
    void objectVanished(NBwClass& object) override;
    void objectDeleted(NBwClass& object) override;
    // The insert set given is a container's (or none).
    void reflectInsert(NBwClass& object, NBaRefCount* insertSet) override;

    // The number of Old purges asked for in the process.
    static std::int32_t getOldPurgeCount() noexcept;
    static void setOldPurgeCount(std::int32_t count) noexcept;

private:
    friend class NBwCPoolIterator;
    using Table = NCoStringToBwContSPtrMap;

    Table* findTable(std::int32_t classIndex) const;
    Table& makeTable(std::int32_t classIndex);
    // The containers of a table, or of all tables, with their keys.
    std::vector<std::pair<std::string, SPtr<NBwCont>>> entriesOf(const Table& table) const;
    std::vector<SPtr<NBwCont>> allContainers() const;

    std::vector<std::unique_ptr<Table>> tables;
    std::int32_t highWaterMark = 20;
    std::int32_t containerCount = 0;
    NBaSession* session;
};

// Walks every pooled container, table after table.
class NBwCPoolIterator {
public:
    explicit NBwCPoolIterator(const NBwCPool& pool) : pool(pool) {}
    void first();
    // The container at the position (none at the end); moves on.
    SPtr<NBwCont> next();

private:
    void skipEmptyTables();

    const NBwCPool& pool;
    std::size_t tableIndex = 0;
    qyx::platform::POSITION position = nullptr;
};

// The lookups' reads through containers: the private container of a
// subsidiary row read.
class NBwContainerLookups : public NBwLookupLink {
public:
    std::int32_t selectSubsidiaryInstances(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                           std::int32_t subsidiaryMode, const std::string& groupId,
                                           const std::string& subsidiaryId,
                                           std::vector<SPtr<NBwClass>>& objects) override;

    static NBwContainerLookups& instance();
};
