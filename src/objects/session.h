// NBaSession: the connected session core. It owns the ODBC connection, the
// company object, the session's row of fwsession, the class pool, the
// object pool, the status queue, the stack of call-back objects, the undo
// and delayed-action lists of the confirm, the tuning values of containers
// and confirm and the statistic counters. It serves every layer below through their narrow
// interfaces: the foundation (status queue, current session), the object
// metadata (class pool, connection, statistics, languages, table names,
// call-backs, attribute access) and the persistence library (table names,
// the one-row table, raising the newest status).
//
// What connect, reset and destruction need of business objects, the company
// and the pools goes through NBaSessionObjects, so that those classes can
// take it over.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "foundation/base_object.h"
#include "foundation/session_link.h"
#include "foundation/sptr.h"
#include "metadata/data.h"
#include "metadata/session_services.h"
#include "objects/bw_class.h"
#include "objects/class_pool.h"
#include "objects/framework_classes.h"
#include "objects/object_pool.h"
#include "objects/object_services.h"
#include "odbc/connection.h"
#include "odbc/session_link.h"

class NBaAccess;
class NBaSession;
class NBwCPool;
class NBwCont;
class NBwConfirmLink;
struct NBaMasterNode;
class NBwLookupLink;

// What the session knows of the subsidiaries of one root descriptor.
struct NBaSubsidiaryEntry {
    // 1 when both the root id and the group id were found for subsidiaryId.
    std::int32_t found = 0;
    // The session's subsidiary id the entry was computed for.
    std::string subsidiaryId;
    std::string rootId;
    std::string groupId;
    // Keeps the descriptor the entry is filed under alive with the entry.
    SPtr<NBwClDesc> root;
};

// A call-back object of the client: the session asks the newest one for the
// defaults of "N_VB#" attributes. The automation session puts its dispatch
// objects behind this interface.
class NBaCallBackObject : public NBaRefCount {
public:
    // The default evaluation: the arguments and the answer of callVbHook.
    virtual std::int32_t evalDefault(const std::string& className, const std::string& attributeName, std::string& text,
                                     std::int32_t domainType, bool& failed) = 0;
};

// One step of the confirm to undo after a rollback, or to perform after a
// commit.
class NBaUndoRecord {
public:
    enum Kind : std::int32_t {
        DelayedDelete = 0,  // delayed: the object is taken out of memory as deleted
        Undelete = 1,       // undo: undelete the object
        SetInserted = 2,    // undo and delayed: set the object's inserted state again
        ClearMaster = 3,    // undo: clear the object's master (forced)
        RestoreValue = 4,   // undo: put the old value back into the attribute
    };

    NBaUndoRecord(std::int32_t kind_, const SPtr<NBwClass>& object_, std::int32_t attrIndex_ = 0,
                  const SPtr<NBwData>& oldValue_ = SPtr<NBwData>())
        : kind(kind_), object(object_), attrIndex(attrIndex_), oldValue(oldValue_)
    {
    }

    std::int32_t kind;
    SPtr<NBwClass> object;
    std::int32_t attrIndex;
    SPtr<NBwData> oldValue;  // kind 4 only
};

// What connect, reset and destruction call of the company, the business
// objects, the locks and the pools. The default does only the database work
// those operations end in, through the connection's entry points.
class NBaSessionObjects {
public:
    virtual ~NBaSessionObjects() = default;

    // The company of the id, read by key; an empty id gives a new, unread
    // company object. Null when the row is not found (traced).
    virtual SPtr<NBwClass> findCompany(NBaSession& session, const std::string& companyId);
    // The physical name of a logical table for the company (its
    // getPhysTableName; before the company exists, the "%" rule with an
    // empty id).
    virtual std::string getPhysTableName(NBaSession& session, NBwClass* company, const std::string& logicalName);
    // A new object of the class, through the class pool's descriptor.
    virtual SPtr<NBwClass> createInstance(NBaSession& session, const std::string& className);
    // Sets the last key attribute to the greatest stored value + 1: 1, else
    // the failure (queued).
    virtual std::int32_t fillWithNextFreeKey(NBaSession& session, NBwClass& object);
    // Writes the object's rows after the key count: 1 (the object is then
    // persistent), else the failure (queued; 10040 for a taken key).
    virtual std::int32_t insertObj(NBaSession& session, NBwClass& object);
    // Puts the object under the session's current master, which is the
    // given one; master -1 (none) raises 10093.
    virtual void setMaster(NBaSession& session, NBwClass& object, std::int32_t masterId);
    // Marks the object deleted.
    virtual void deleteObject(NBaSession& session, NBwClass& object);
    // Confirms the master: 0, else the code of the failure queued.
    virtual std::uint32_t confirm(NBaSession& session, std::int32_t masterId);
    // Whether lock records of the session remain (the session's hasLocks).
    virtual bool hasLocks(NBaSession& session);
    // Drops the message object and empties the object and container pools.
    virtual std::int32_t purgePools(NBaSession& session);
    // Drops the transaction pools of the locks.
    virtual void cleanupTransactionPools(NBaSession& session);

    // The instance used by sessions that are given none.
    static NBaSessionObjects& standard();
};

class NBaSession : public NBaObject,
                   public NBaSessionLink,
                   public NBwSessionLink,
                   public NBwAttrAccess,
                   public NDbSessionLink {
    QYX_DECLARE_RUNTIME_CLASS(NBaSession)
public:
    // The statistic counters kept by the session: VxStatistics 4 to 20 and 22
    // to 27.
    static constexpr std::size_t counterCount = 23;
    static constexpr std::int32_t sessionIdAttempts = 5;

    // The access holder is the automation session's slot of its access
    // cache (not owned; may be null). The objects service defaults to the
    // standard one.
    explicit NBaSession(NBaAccess** accessHolder = nullptr, NBaSessionObjects* objects = nullptr);
    NBaSession(const NBaSession&) = delete;
    NBaSession& operator=(const NBaSession&) = delete;
    ~NBaSession() override;

    // --- Connection ------------------------------------------------------------

    // Connects, finds the company, writes the session row and checks the
    // one-row table. Failures raise NBaException after queueing a status.
    void connect(const std::string& companyId, const std::string& subsidiaryId, const std::string& dataSource,
                 const std::string& tableOwner, const std::string& login, const std::string& password,
                 const std::string& connectString);
    // A new session row (with a new id) and a new class pool.
    void reset();
    // The ODBC calls of the next connect (the driver manager by default).
    void setOdbcCalls(NDbOdbcCalls& calls) noexcept { odbcCalls = &calls; }

    // --- Tables and SQL texts ------------------------------------------------------

    std::string getTableName(const std::string& logicalName, std::int32_t mode) override;
    std::string getLiteralQuote() override;
    // The text of the value as the database takes it (a restriction's
    // value, which the query writer makes a literal).
    std::string valueAsQueryText(const SPtr<NBwData>& value);
    // The SQL literal of the value for its attribute.
    std::string valueAsSqlText(const SPtr<NBwData>& value);
    std::int32_t getDatabaseType() const;
    SQLRETURN sqlGetInfo(SQLUSMALLINT infoType, VARIANT& value, std::string& sqlState);

    // --- Statuses and messages ---------------------------------------------------

    std::uint32_t takeStatus(std::uint32_t callNumber, std::string& key, std::int32_t& severity, std::string& title,
                             std::string& text, std::string& helpId, std::uint32_t& code,
                             std::vector<std::string>& parameters);
    [[noreturn]] void raiseLastStatus() override;
    std::int32_t getMessage(const std::string& keyPrefix, std::int32_t severity, std::int32_t messageId,
                            const std::array<std::string, 5>& parameters, std::string& key, std::int32_t& outSeverity,
                            std::string& title, std::string& text, std::string& helpId, std::uint32_t& code);
    void ignoreStatus(const std::string& key);
    // The message of the key from fwstatusinfo (NFwStatusInfo::getStatusInfo).
    std::int32_t getStatusInfo(const std::string& key, std::int32_t& severity, std::string& title, std::string& text,
                               std::string& helpId) override;
    // The object through which messages are read; purgePools drops it.
    const SPtr<NBwClass>& getStatusInfoObject() const noexcept { return statusInfoObject; }
    void setStatusInfoObject(const SPtr<NBwClass>& object) { statusInfoObject = object; }

    // --- Locks, subsidiaries and access ---------------------------------------------

    // Whether fwlock holds a record of the session (traced with the keys);
    // true also when the records cannot be read, so the session row stays.
    bool hasLocks();
    // The subsidiary entry of the class's root descriptor, made or brought
    // up to date for the session's subsidiary id; a read that raises
    // caches nothing.
    NBaSubsidiaryEntry& setSubsidiaryRootId(NBwClDesc& descriptor);
    // The class's subsidiary mode, root id and group id while the entry
    // found both ids; else 0 and empty texts. The lookups by key ask the
    // mode and the group id.
    virtual std::int32_t getSubsidiaryMode(NBwClDesc& descriptor);
    std::string getSubsidiaryRootId(NBwClDesc& descriptor);
    virtual std::string getSubsidiaryGroupId(NBwClDesc& descriptor);
    // The descriptor itself; for a view combination its main-object class,
    // for a derived descriptor the one it was derived from.
    static NBwClDesc& rootDescriptorOf(NBwClDesc& descriptor);
    // Checks a class the class pool loaded against fwaccess through the
    // access explorer and records the answer; nothing without explorer or
    // before the connect. A check that raises records nothing.
    void checkAccess(const SPtr<NBwClDesc>& descriptor);
    // The access cache's answers; everything is accessible without one.
    bool hasClassAccess(NBwClDesc& descriptor);
    // The access cache in the holder's slot, or none.
    NBaAccess* getAccess() const;
    // The holder's slot itself (null when the core was made without one).
    NBaAccess** getAccessHolder() const noexcept { return accessHolder; }

    // --- Session ids and the business-layer session ---------------------------------

    std::int32_t getSessionId() const;
    void setSessionId(std::int32_t value);
    void setSubsidiaryId(const std::string& id) { subsidiaryId = id; }
    const std::string& getSubsidiaryId() const noexcept { return subsidiaryId; }
    void startBwSession(std::int32_t master, std::int32_t sessionId);
    // 0 (refused) while there is no business-layer session, else 1.
    std::int32_t stopBwSession();

    // --- Call-back objects ---------------------------------------------------------

    void pushCallBackObject(const SPtr<NBaCallBackObject>& object);
    // Without an object on the stack traces 0 and does nothing else.
    void popCallBackObject();
    // The newest object, or null.
    NBaCallBackObject* topCallBackObject() const noexcept
    {
        return callBackStack.empty() ? nullptr : callBackStack.front().get();
    }
    // Without a class name.
    std::int32_t callVbHook(const std::string& attributeName, std::string& text, std::int32_t domainType,
                            bool& failed) override;
    std::int32_t callVbHook(const std::string& className, const std::string& attributeName, std::string& text,
                            std::int32_t domainType, bool& failed) override;

    // --- Master list and lookups -------------------------------------------------------

    // The first node of the master list (ascending master id); empty when no
    // object is filed under a master. Kept by the functions of masters.h.
    std::unique_ptr<NBaMasterNode>& getMasterList() noexcept { return masterList; }
    const std::unique_ptr<NBaMasterNode>& getMasterList() const noexcept { return masterList; }
    // What the lookups by key and by path ask of the subsidiary row read,
    // references and containers (lookup.h); null puts the standard one back.
    NBwLookupLink& lookups() const noexcept;
    void setLookups(NBwLookupLink* link) noexcept { lookupLink = link; }

    // --- Undo and delayed actions ---------------------------------------------------

    void addUndoRecord(std::int32_t kind, const SPtr<NBwClass>& object);
    void addUndoRecord(std::int32_t kind, const SPtr<NBwClass>& object, std::int32_t attrIndex,
                       const SPtr<NBwData>& oldValue);
    void addDelayedAction(std::int32_t kind, const SPtr<NBwClass>& object);
    // Newest first.
    std::list<std::unique_ptr<NBaUndoRecord>>& getUndoList() noexcept { return undoList; }
    std::list<std::unique_ptr<NBaUndoRecord>>& getDelayedList() noexcept { return delayedList; }
    // The object whose entry made this session's last confirm fail (empty
    // when none); NBwClass::setFailingConfirmObject and
    // NBwClass::takeFailingConfirmObject keep it.
    SPtr<NBwClass>& failingConfirmObject() noexcept { return failingConfirm; }

    // --- Object pool, refresh and the services of later layers -----------------------

    NBwOPool& getObjectPool() noexcept { return *objectPool; }
    // The pooled object of the id (a pool key): 1, else 0.
    std::int32_t getObjectById(const std::string& id, SPtr<NBwClass>& object)
    {
        return objectPool->findById(id, object);
    }
    // Every pooled object without master is read again at its next use and
    // every pooled container forgets its contents. Outside a numbered
    // transaction the connection first ends its implicit read transaction
    // (SQLite), so that reloaded objects show committed rows.
    void refresh();
    // The object pool purged forcibly, the container pool with the strategy
    // All (the message object goes too).
    std::int32_t purgePools() { return objects->purgePools(*this); }
    NBwContainerPoolLink& containerPool() const noexcept { return *containerPoolLink; }
    NBwReferenceLink& references() const noexcept { return *referenceLink; }
    NBwLockLink& locks() const noexcept { return *lockLink; }
    NBwViewLink& views() const noexcept { return *viewLink; }
    NBwMltfLink& mltfEntries() const noexcept { return *mltfLink; }
    // Puts the layer's service in place; null puts the standard one back.
    void setContainerPool(NBwContainerPoolLink* link) noexcept;
    void setReferences(NBwReferenceLink* link) noexcept;
    void setLocks(NBwLockLink* link) noexcept;
    void setViews(NBwViewLink* link) noexcept;
    void setMltfEntries(NBwMltfLink* link) noexcept;
    // What the confirm, its entry checks and cancel ask of the later layers
    // (objects/confirm.h); null puts the standard one back.
    NBwConfirmLink& confirmLinks() const noexcept;
    void setConfirmLinks(NBwConfirmLink* link) noexcept { confirmLink = link; }

    // --- Debugging ------------------------------------------------------------------

    // At most 15 rows per result set from now on; the return code.
    SQLRETURN setDebugMaxRows();

    // --- NBwSessionLink -------------------------------------------------------------

    NBaSession* getSessionCore() noexcept override { return this; }
    NBwClPoolLink& getClassPool() override { return *classPool; }
    NBwClPool& getPool() noexcept { return *classPool; }
    NBwConnectionLink* getConnection() override { return connection.get(); }
    NDbClass* getDbConnection() noexcept { return connection.get(); }
    void countStatistic(VxStatistics counter) override;
    // The counter of the entry; 0 for an entry the session does not count.
    std::uint32_t getStatistic(VxStatistics counter) const;
    void newPlainObject(NBwClDesc& descriptor, SPtr<NBwClass>& object, std::int32_t mode) override;
    std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor) override;
    const std::vector<std::string>& getLanguageIds() override { return languages; }
    // The ids; the generation grows by one, skipping -1.
    void setLanguages(const std::vector<std::string>& ids);
    void setLanguageGeneration(std::int16_t generation) noexcept { languageGeneration = generation; }

    // --- Container pool and scroll windows -----------------------------------------

    NBwCPool& getContainerPool() noexcept { return *sessionContainers; }
    // The pooled container of the id (its pool key): 1, else 0.
    std::int32_t getContainerById(const std::string& id, SPtr<NBwCont>& out);
    // The windows of the containers grew (or shrank) by the delta; at the
    // limit the container pool releases windows.
    void addScrollWindowSize(std::int32_t delta);
    // Adds the delta to a counter (cursors close, rows are skipped).
    void addToStatistic(VxStatistics counter, std::int32_t delta);
    // The session core behind a descriptor's or a query's session link.
    static NBaSession& of(NBwSessionLink* link);
    // The image counter of the session's objects and containers, raised by
    // one for every new image of their contents (wrapping as a 32-bit
    // number); the new value.
    std::int32_t nextImageNumber() noexcept
    {
        imageCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(imageCounter) + 1u);
        return imageCounter;
    }

    // --- NBwAttrAccess --------------------------------------------------------------

    // Every attribute is accessible while the session has no access explorer.
    std::int32_t hasAttributeAccess(const SPtr<NBwAttrInfo>& attribute) override;

    // --- NDbSessionLink -------------------------------------------------------------

    std::string getOneRowTableName() override;

    // --- Fields ---------------------------------------------------------------------

    const SPtr<NBwClass>& getCompany() const noexcept { return company; }
    const SPtr<NBwClass>& getSessionRecord() const noexcept { return sessionRecord; }
    const std::string& getTableOwner() const noexcept override { return tableOwner; }
    const std::string& getDummyTable() const noexcept { return dummyTable; }
    std::int32_t getMasterId() const noexcept { return masterId; }
    std::int32_t getBwSessionId() const noexcept { return bwSessionId; }
    std::int16_t getLanguageGeneration() const noexcept { return languageGeneration; }
    std::int32_t getDebugRowLimit() const noexcept { return debugRowLimit; }
    std::size_t getCallBackCount() const noexcept { return callBackStack.size(); }

    std::int32_t loggingOn = 0;
    std::string userName;
    std::int16_t serializationRetryCount = 0;
    std::int32_t valueChanged = 0;
    std::int32_t useClock = 0;
    std::int32_t totalScrollWindowSize = 400;
    std::int32_t usedScrollWindowSize = 0;
    std::int32_t refScrollWindowSize = 20;
    std::int32_t nrOfCursorsOnContainer = 2;
    std::int32_t lockPolicy = 0;

private:
    // Steps 6 to 10 of connect: a new session row, each attempt in its own
    // transaction (see the source).
    void writeSessionRecord(const qyx::platform::DateTime& start, std::int32_t skippedId);
    void writeSessionAttempts(const qyx::platform::DateTime& start, std::int32_t skippedId);
    // Puts the session record under the master (made current), marks it
    // deleted and confirms the master; the record is released.
    void deleteSessionRecord(std::int32_t master);
    // Rolls an open transaction back (before raising).
    void rollbackOpen();
    static std::int32_t sessionIdOf(NBwClass& record);
    void runAccessCheck(NBaAccess& access, NBwClDesc& descriptor);

    std::unique_ptr<NBaMasterNode> masterList;
    NBwLookupLink* lookupLink = nullptr;
    NBaSessionObjects* objects;
    NDbOdbcCalls* odbcCalls;

    std::int32_t debugRowLimit = 0;
    std::string dummyTable;
    std::string tableOwner;
    std::unique_ptr<NDbClass> connection;
    std::unique_ptr<NBwClPool> classPool;
    std::unique_ptr<NBwOPool> objectPool;
    std::unique_ptr<NBwCPool> sessionContainers;
    NBwContainerPoolLink* containerPoolLink;
    NBwReferenceLink* referenceLink;
    NBwLockLink* lockLink;
    NBwViewLink* viewLink;
    NBwMltfLink* mltfLink;
    NBwConfirmLink* confirmLink = nullptr;
    SPtr<NBwClass> company;
    SPtr<NBwClass> sessionRecord;
    SPtr<NBwClass> failingConfirm;
    std::int32_t masterId = -1;
    std::int32_t bwSessionId = -1;
    std::vector<std::string> languages;
    std::int16_t languageGeneration = 0;
    std::int32_t imageCounter = 0;
    std::string subsidiaryId;
    NBaAccess** accessHolder;
    SPtr<NBwClass> statusInfoObject;
    bool accessCheckRunning = false;
    std::map<const NBwClDesc*, std::unique_ptr<NBaSubsidiaryEntry>> subsidiaryCache;
    std::list<SPtr<NBaCallBackObject>> callBackStack;  // newest first
    std::list<std::unique_ptr<NBaUndoRecord>> undoList;
    std::list<std::unique_ptr<NBaUndoRecord>> delayedList;
    std::array<std::uint32_t, counterCount> counters{};
};

// Whether the text may be a table owner: empty, or ASCII letters, digits,
// "_" and "$" only.
bool isProperTableOwner(const std::string& owner);
// Whether the text may be a company id: ASCII letters, digits and "_" only.
bool isProperCompanyId(const std::string& companyId);
