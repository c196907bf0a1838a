// NBwClass: one business object, a row of a persistent class with its class
// descriptor, its session, its current data, a copy-on-write before image,
// the latest database version of an optimistic check, its key, the master
// it is filed under and whether it holds a lock record. The class pool
// keeps one prototype per class and makes the class's objects through the
// prototype's createInstance, so a class implemented by the object server
// (the framework classes, the views) makes objects of its own kind.
//
// The views (NBwView) are declared in view.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/bcd.h"
#include "foundation/small_blocks.h"
#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/key.h"
#include "metadata/session_services.h"
#include "odbc/object_link.h"
#include "platform/collections.h"

class NBaSelInfo;
class NBaSelection;
class NBaSession;
class NBwConfirmList;
class NBwCont;
class NBwOPool;
class NFwLock;
class NDbClass;

// NComClass: the common base of business objects and containers: the state
// flags every confirm, cancel and pool decision reads, the class descriptor,
// the session, the count of automation wrappers holding the object, its
// last-use time and use stamp, and its named properties.
class NComClass : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NComClass)
public:
    // An object is made for every row read that is not pooled.
    QYX_SMALL_BLOCK_ALLOCATION
    // State flags; nothing else is stored in the word.
    static constexpr std::uint32_t flagPersistent = 0x1;
    static constexpr std::uint32_t flagModified = 0x2;
    static constexpr std::uint32_t flagDeleted = 0x4;
    static constexpr std::uint32_t flagContainer = 0x8;
    static constexpr std::uint32_t flagInserted = 0x10;
    static constexpr std::uint32_t flagInContainer = 0x20;
    static constexpr std::uint32_t flagPooled = 0x40;
    static constexpr std::uint32_t flagDependent = 0x80;
    static constexpr std::uint32_t flagReplacement = 0x100;

    // Flags 0x8 when the container flag is not 0, else 0; last use now.
    NComClass(NBwSessionLink* session, std::int32_t containerFlag);
    // A copy is a new object: no wrappers hold it, last use now.
    NComClass(const NComClass& other);
    NComClass& operator=(const NComClass&) = delete;
    ~NComClass() override;

    virtual std::int32_t isModified() const { return testFlag(flagModified); }
    virtual void setModified() { stateFlags |= flagModified; }
    virtual void clearModified() { stateFlags &= ~flagModified; }
    virtual std::int32_t isReplacement() const { return testFlag(flagReplacement); }
    virtual void setReplacement() { stateFlags |= flagReplacement; }
    virtual void clearReplacement() { stateFlags &= ~flagReplacement; }
    virtual std::int32_t isPersistent() const { return testFlag(flagPersistent); }
    virtual void setPersistent() { stateFlags |= flagPersistent; }
    virtual std::int32_t isDeleted() const { return testFlag(flagDeleted); }
    virtual void clearPersistent() { stateFlags &= ~flagPersistent; }
    virtual void setDeleted() { stateFlags |= flagDeleted; }
    virtual void clearDeleted() { stateFlags &= ~flagDeleted; }
    virtual void setInserted() { stateFlags |= flagInserted; }
    virtual void clearInserted() { stateFlags &= ~flagInserted; }
    virtual std::int32_t isInserted() const { return testFlag(flagInserted); }
    virtual void setInContainer() { stateFlags |= flagInContainer; }
    virtual void clearInContainer() { stateFlags &= ~flagInContainer; }
    virtual std::int32_t isInContainer() const { return testFlag(flagInContainer); }
    virtual void setDependent() { stateFlags |= flagDependent; }
    virtual void clearDependent() { stateFlags &= ~flagDependent; }
    virtual std::int32_t isDependent() const { return testFlag(flagDependent); }
    virtual std::int32_t isPersistentOrInserted() const { return (stateFlags & (flagPersistent | flagInserted)) != 0 ? 1 : 0; }
    virtual std::int32_t isContainer() const { return testFlag(flagContainer); }

    const SPtr<NBwClDesc>& getClassDesc() const noexcept { return classDesc; }
    NBwSessionLink* getSession() const noexcept { return session; }
    std::uint32_t getStateFlags() const noexcept { return stateFlags; }
    // The object pool marks its entries.
    void setPooled(bool on) noexcept { stateFlags = on ? (stateFlags | flagPooled) : (stateFlags & ~flagPooled); }
    std::int32_t isPooled() const noexcept { return testFlag(flagPooled); }

    // A wrapper takes the object (count + 1, last use now) or lets it go.
    void takeExternalRef() noexcept;
    void dropExternalRef() noexcept { --externalRefCount; }
    std::int32_t getExternalRefCount() const noexcept { return externalRefCount; }
    std::int64_t getLastUseTime() const noexcept { return lastUseTime; }
    void setLastUseTime(std::int64_t seconds) noexcept
    {
        lastUseTime = seconds;
        lastUseChanged();
    }

    // The clock of last-use times and pool ages, in seconds since 1970: the
    // system clock, or the fixed time given (0 returns to the system clock).
    static std::int64_t now() noexcept;
    static void setClock(std::int64_t seconds) noexcept;

    // The session's use counter + 1, kept as the object's use stamp.
    void stampUse();
    std::int32_t getUseStamp() const noexcept { return useStamp; }

    // Named properties, each a value of a domain. addProperty raises 10024
    // for a present name and 10130 for a blob, abstract or validation-less
    // domain; getProperty and dropProperty raise 10131 for an unknown name.
    void addProperty(const std::string& name, const std::string& domainName);
    SPtr<NBwData> getProperty(const std::string& name) const;
    void dropProperty(const std::string& name);
    std::int32_t getPropertyCount() const noexcept { return propertyCount; }

    // The property map's hash: 0 for an empty text, else the first byte plus
    // 256 times the last plus 16 times the length, bytes signed.
    static std::uint32_t hashStringKey(std::string_view text) noexcept;
    static constexpr std::uint32_t propertyBuckets = 17;

protected:
    std::int32_t testFlag(std::uint32_t flag) const noexcept { return (stateFlags & flag) != 0 ? 1 : 0; }
    // The last-use time was set; nothing here.
    virtual void lastUseChanged() noexcept {}

    // One bucket chain of the property map.
    using PropertyChain = std::vector<std::pair<std::string, SPtr<NBwData>>>;
    // The chain entry of the name, or null.
    const std::pair<std::string, SPtr<NBwData>>* findProperty(const std::string& name) const;

    std::int32_t externalRefCount = 0;
    SPtr<NBwClDesc> classDesc;
    NBwSessionLink* session = nullptr;
    std::uint32_t stateFlags = 0;
    // Made with the first property, freed with the last.
    std::unique_ptr<PropertyChain[]> properties;
    std::int32_t propertyCount = 0;
    std::int64_t lastUseTime = 0;
    std::int32_t useStamp = 0;
};

class NBwClass : public NComClass, public NDbObject, public NBwObjectState {
    QYX_DECLARE_RUNTIME_CLASS(NBwClass)
public:
    // The prototype: no session, no descriptor, an empty data record, data
    // not loaded.
    NBwClass();
    // An object of the descriptor over the data record; without one, a new
    // record of the descriptor. The session is the descriptor's.
    NBwClass(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data);
    // A new data record of the descriptor; it carries the session's
    // subsidiary ids where the session found them for the class.
    static SPtr<NBwClassData> makeData(const SPtr<NBwClDesc>& descriptor);
    // The same session and descriptor, a copy of the current data (values
    // cloned, not shared), flags 0, no master and no images.
    NBwClass(const NBwClass& other);
    NBwClass& operator=(const NBwClass&) = delete;
    ~NBwClass() override;

    // ---- Virtual operations after those of the common base ----
    // A business object is deleted by deleteObject.
    void setDeleted() override { deleteObject(); }
    // Marks the object deleted; a new object never stored leaves the pool
    // and its master instead (nothing reaches the database).
    virtual void deleteObject();
    // A new object of the same concrete class over the descriptor and data.
    virtual SPtr<NBwClass> createInstance(const SPtr<NBwClDesc>& descriptor, const SPtr<NBwClassData>& data) const;
    // Every value of the current data starts a new previous value at its
    // next change: change state 0x20 cleared, 0x10 set.
    virtual void commitValueStates();
    // Writes (1) or deletes (0) the object's lock record: 0 or a status
    // code; a class that is not lockable gets the code of 10046.
    virtual std::uint32_t lock(std::int32_t doLock, const std::string& details);
    virtual std::uint32_t unlock() { return lock(0, std::string()); }
    virtual std::int32_t isLocked();
    virtual std::int32_t isLockedByOther();
    virtual std::int32_t isEmbeddedLockedByOther(std::int32_t action);

    // ---- Lock records of fwlock (object_locks.cpp) ----
    // This object for a class locked by itself, the embedding parent for a
    // class locked by its parent (traced when there is none); else none.
    void getLockHolder(SPtr<NBwClass>& holder);
    // 0 without a record of the key; the status code of 10047 for a lock of
    // a key this session holds, of 10048 for any key another session holds,
    // of 10052 when the record could not be looked for.
    std::uint32_t checkLockRecord(const std::string& keyText, std::int32_t doLock);
    // Deletes the lock row of the object's key, whoever holds it: 1 deleted,
    // 2 none, else the failure with the database's statuses queued.
    std::int32_t purgeLockRecord();
    // The lock record of the key text: 1 found, 2 none, 0 not known (the
    // read, or the end of the read transaction before it, failed; the
    // database's statuses are queued).
    static std::int32_t findLockRecord(NBaSession& session, const std::string& keyText, SPtr<NFwLock>& record);
    // Inserts (1) or deletes (0) the lock row of the key, in the caller's
    // transaction; a view's key stands for its main class's. The result of
    // the write, 0 with 10046 queued for a class not locked by itself.
    static std::int32_t writeLockRecord(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t doLock,
                                        const std::string& details);
    static std::int32_t deleteLockRecord(NBaSession& session, const SPtr<NBwKey>& key);
    // Reads the object of the key and locks it in a transaction of its own:
    // 1 found and locked, 2 no such object (no lock record left), else the
    // failing result.
    static std::int32_t getByKeyWithLock(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                         SPtr<NBwClass>& result, const std::string& details, std::int32_t reload);
    // The end of a session's transactions: the master lists are dropped and
    // the cached lock record key released.
    static void cleanupTransactionPools(NBaSession& session);
    // Keeps the value at the index as it was before it changes: copy on
    // write into the before image, which is made on the first change of a
    // persistent object under a master.
    virtual void saveBeforeImage(std::int32_t index);
    virtual void dropBeforeImage() { beforeImage = nullptr; }
    // Views fill their reference-path attributes; nothing here.
    virtual void refillRefPathAttributes(std::int32_t) {}
    // A latest database version becomes the before image (shared); the row
    // is read again into the latest database version: 1 found, 2 gone,
    // else a failure.
    virtual std::int32_t adoptLatestDbVersion();
    virtual void dropLatestDbVersion() { latestDbVersion = nullptr; }
    // 1 when the object may be written (an object holding its lock, or one
    // without a latest database version to compare), 0 after queueing 10108.
    virtual std::int32_t optimisticCheck();
    // The subsidiary id and group id of the current data and of the latest
    // database version, each pair joined by "/"; whether they agree (the
    // group ids alone for subsidiary mode 2).
    bool sameSubsidiaryAsLatest(std::string& current, std::string& latest) const;
    // Fills the key of a new object with the next free key: 1, else the
    // classified failure. A persistent or unloaded object raises 10085.
    virtual std::int32_t fillWithNextFreeKey();
    // Whether the object's key is the one fillWithNextFreeKey gave it last
    // (or the confirm took afresh for it), not set otherwise since.
    bool hasNextFreeKey() const { return !nextFreeKeyText.empty() && nextFreeKeyText == getKeyString(); }
    void noteNextFreeKey() { nextFreeKeyText = getKeyString(); }
    // 1 when the data is loaded, else the result of loadData; then a stale
    // multilingual attribute (not for -2, the whole object) is refreshed.
    virtual std::int32_t ensureLoaded(std::int32_t index);
    // 1 when the object was pooled and left the pool (no longer inserted),
    // else 0.
    virtual std::int32_t removeFromPool();
    // The before image, or the current data when there is none.
    virtual SPtr<NBwClassData> getBeforeImageData() const;
    virtual std::int32_t holdsLock() const { return holdsLockFlag; }
    virtual void setHoldsLock(std::int32_t flag) { holdsLockFlag = flag; }
    // Makes the data current (shared), its owner this object, loaded, and
    // rebuilds the key; the object takes a new image number.
    virtual void setData(const SPtr<NBwClassData>& data);

    // ---- Masters ----
    // Files a persistent or inserted object under the session's current
    // master (and into the object pool when it is not pooled). Without a
    // current master 10093 is raised, under another master 10042.
    virtual void setMaster();
    // Leaves the master. Unless forced, another master than the current one
    // raises 10042, an inserted, deleted, modified or dependent object 10086.
    virtual void clearMaster(std::int32_t forced);
    virtual std::int32_t getMaster() const { return masterId; }
    // A persistent or inserted object must be under the current master:
    // without master 10113 is raised, under another 10042.
    virtual void checkMaster();
    // An object without master takes the current one (when there is one):
    // 0. One with a master queues 10042 (not raised) and returns its code.
    std::uint32_t claimMaster();
    // ---- end of Masters ----

    // ---- Lookup by key and by reference path ----
    // The object of the key: from the pool, else read. 1 found (in result),
    // 2 not found, else a failure whose statuses are queued. A class with
    // subsidiary ids takes the most specific instance; a lock mode other
    // than 0 reads with a lock; the check flag compares a pooled object
    // with its row.
    static std::int32_t getByKey(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                 SPtr<NBwClass>& result, std::int32_t check = 0, std::int32_t lockMode = 0,
                                 const std::string& lockDetails = std::string());
    // Probes the subsidiary instances in the order of the class's subsidiary
    // mode; the key keeps the ids that found the row.
    static std::int32_t getByKeySubsidiary(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                           SPtr<NBwClass>& result, std::int32_t check, std::int32_t lockMode,
                                           const std::string& lockDetails);
    // The pooled object of the key, else the row made an object and pooled.
    static std::int32_t getByKeyPlain(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                      SPtr<NBwClass>& result, std::int32_t check);
    // The row of the key: 1 found (in data), 2 not found, else a failure.
    static std::int32_t readRowByKey(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                     SPtr<NBwClassData>& data);
    // Follows the object references of the path (names joined by "."); an
    // empty path is the object itself, locked with a lock mode other than 0.
    void getObjectByRefPath(const std::string& path, SPtr<NBwClass>& result, std::int32_t check,
                            std::int32_t lockMode, const std::string& lockDetails);
    // The container of the container reference that ends the path.
    void getContainerByRefPath(const std::string& path, SPtr<NBwCont>& result, const NBaSelection* selection);
    // Every null attribute after the key that is not persistent and not an
    // action gets its default (after the row was read).
    void applyTransientDefaults();
    // ---- end of Lookup ----

    // ---- References and delete rules (references.cpp) ----
    // The target of the object reference: the cached one unless reloading
    // or overriding, else found through the reference's container (a
    // secondary-key reference) or by key, where the override value stands
    // for the source attribute overrideAttr. A lock mode other than 0 locks
    // the target. 0 looked up (out may be none), 1 a null reference.
    std::int32_t derefObj(std::int32_t refIndex, SPtr<NBwClass>& out, std::int32_t reload, std::int32_t overrideAttr,
                          const std::string& overrideValue, std::int32_t lockMode, const std::string& details);
    // Without a selection the container cached in the slot, else (or when
    // there is none) one built for the reference; not cached.
    void getRefContainer(std::int32_t refIndex, SPtr<NBwCont>& out, const NBaSelection* selection);
    // The container of the objects whose destination attributes equal this
    // object's source values; for a delete a private one from the values
    // before the delete, none when a source value is null.
    void buildRefContainer(std::int32_t refIndex, SPtr<NBwCont>& out, std::int32_t forDelete,
                           const NBaSelection* selection);
    // 1 when the container for a delete holds at least one object, 0 when
    // it holds none, 2 when its rows could not be read (the statuses are
    // queued): a delete rule must not take a failed read for no objects.
    std::int32_t getRefContainerForDelete(std::int32_t refIndex, SPtr<NBwCont>& out);
    // 1 when an object refers to this one, in memory or in the database.
    std::int32_t existsByReference(std::int32_t refIndex, const NBaSelection* selection);
    // existsByReference of the last reference of the path, asked of the
    // object the path before it reaches.
    std::int32_t doesReferenceExist(const std::string& path, const NBaSelection* selection);
    // The object of the parent class that embeds this one: 1 when a key
    // part is null, else 0 (out may be none).
    std::int32_t getEmbedder(const std::string& parentClassName, SPtr<NBwClass>& out, std::int32_t reload);
    // 1 when a source attribute of the reference other than skip is null.
    std::int32_t hasNullSourceKey(const NBwRefDesc& reference, std::int32_t skip);
    // The update rules of the object references: 1 all hold, 0 when 10094
    // was queued (or the rule is unknown).
    std::int32_t checkMustReferences();
    // The delete rules before the object's row is deleted in the confirm:
    // cascades run, a restrict with referencing objects queues 10079. 1
    // allowed, 0 refused.
    std::int32_t enforceDelRef(std::vector<SPtr<NBwClass>>& deleted, NBwConfirmList& changeLog);
    // Deletes every object of the container in the confirm's transaction,
    // their own delete rules included: 1 done, 0 failed (the container's
    // rows not read to the end included).
    std::int32_t cascadeDelete(NBwCont& container, std::vector<SPtr<NBwClass>>& deleted, NBwConfirmList& changeLog);
    // The nullify rules after the object's row was deleted: 0 or the first
    // failing status code; referencing objects that cannot be read fail
    // the delete (10035).
    std::uint32_t enforceNullifyRules(NBwConfirmList& changeLog);
    std::uint32_t nullifyReferencing(const NBwRefDesc& reference, NBwCont& container, NBwConfirmList& changeLog);
    // A never-stored object is dropped: its cascade and nullify rules act on
    // the inserted objects that refer to it, in memory only.
    void applyDeleteRulesInMemory();
    // Empties the cached slots of the references that use the attribute as
    // a source.
    void resetReferences(std::int32_t index);
    // Empties the slots: all of them, or all but those of multilingual
    // texts.
    void releaseReferencedObjects(std::int32_t all);
    NBwRef* getRef(std::int32_t refIndex) const { return currentData->getRef(refIndex); }
    void setRefObject(std::int32_t refIndex, const SPtr<NBaRefCount>& object)
    {
        currentData->setRefObject(refIndex, object);
    }
    // ---- end of References ----

    // A scratch object of the same class with a copy of the current data
    // (values not shared).
    virtual SPtr<NBwClass> cloneObject();
    // Clears the deleted mark (after the master check unless skipped);
    // whether the object was deleted.
    virtual std::int32_t undelete(std::int32_t skipMasterCheck);

    // ---- Construction by class name ----
    // A new scratch object of the class (through the view's main class for
    // a view); with fillDefaults 1 the defaults are filled and their result
    // returned, else 0. Counts VxTotalNewObjects.
    static std::int32_t create(NBaSession& session, const std::string& className, SPtr<NBwClass>& result,
                               std::int32_t fillDefaults);
    // Gives every null attribute its default, then a class with subsidiary
    // support its subsidiary pair by its default-to setting: 0 or the first
    // error.
    std::int32_t applyDefaults();

    // ---- Data and images ----
    // A copy of the other object's before image (or its current data) as
    // this object's before image.
    void copyBeforeImageFrom(const NBwClass& other);
    // Reads the row by key: found, the row becomes the data; otherwise the
    // object becomes a scratch object and the answer is 0.
    std::int32_t loadData();
    // The row just read becomes the current data: it keeps the old values'
    // states (persistent attributes) or the old values (non-persistent), the
    // object is persistent, without before image, its value states
    // committed and its data loaded.
    void takeLoadedData(const SPtr<NBwClassData>& data);

    // ---- Pool ----
    // Enters a new object into the session's pool for insertion at the next
    // confirm; the caller's object may be replaced by a copy (see the
    // source). insertSet is the container that holds the insert itself.
    static void insertInPool(NBaSession& session, SPtr<NBwClass>& object, NBaRefCount* insertSet);
    // The object pool's entry of the object, while it is one; set by the pool.
    NBwOPool* getPoolOwner() const noexcept { return poolOwner; }
    qyx::platform::POSITION getPoolPosition() const noexcept { return poolPosition; }
    void setPoolEntry(NBwOPool* owner, qyx::platform::POSITION position) noexcept
    {
        poolOwner = owner;
        poolPosition = position;
    }

    // ---- Attribute values (attributes.cpp) ----
    // Setting a value: load and master check for a persistent attribute,
    // before image, the value, modified mark, reference reset. setAttribute
    // validates (its non-zero result is returned at once and nothing is
    // marked); setAttributeData stores the text as it is; the typed setters
    // store through the value layer, whose non-zero result is returned at
    // once.
    std::int32_t setAttribute(std::int32_t index, const std::string& text);
    std::int32_t setAttributeNull(std::int32_t index);
    std::int32_t setAttributeData(std::int32_t index, const std::string& text);
    std::int32_t setAttributeBcd(std::int32_t index, const G_Bcd& value);
    std::int32_t setAttributeInt(std::int32_t index, std::int32_t value);
    std::int32_t setAttributeDate(std::int32_t index, const qyx::platform::DateTime& value);
    std::int32_t setAttributeTime(std::int32_t index, const qyx::platform::DateTime& value);
    std::int32_t setAttributeTimestamp(std::int32_t index, const qyx::platform::DateTime& value);
    std::int32_t setAttributeBoolean(std::int32_t index, std::int32_t value);
    // A counted copy of the current value of the attribute; counts
    // VxTotalGetAttributes.
    SPtr<NBwData> getAttrValue(std::int32_t index);
    // The loaded value as the type (the nil value for null); a value not
    // marked valid raises 10070.
    G_Bcd getAttributeBcd(std::int32_t index);
    std::int32_t getAttributeInt(std::int32_t index);
    qyx::platform::DateTime getAttributeDate(std::int32_t index);
    qyx::platform::DateTime getAttributeTime(std::int32_t index);
    qyx::platform::DateTime getAttributeTimestamp(std::int32_t index);
    std::int32_t getAttributeBoolean(std::int32_t index);
    // The value alone: no load, no master check, no before image, no
    // modified mark. Returns 0.
    std::int32_t putAttributeText(std::int32_t index, const std::string& text);
    // Loads the attribute, then takes value, before value and null state
    // from the source, without a validity check.
    void initAttributeFrom(std::int32_t index, NBwData& source);
    // The current value combined with the operand by the operator ("+=",
    // "-=", "*=", "/=" for numbers, "+=" and "-=" with a number of seconds
    // for dates, times and timestamps, "+=" for texts) and set with
    // setAttribute, whose result is returned; any other combination queues
    // 10111 and returns its code, the value left as it was.
    std::int32_t updateAttributeByOperator(std::int32_t index, const std::string& op, const std::string& operand);

    // ---- Status of attribute values (attributes.cpp) ----
    // Each loads the whole object; a change of the valid or enabled state
    // and every change of the disable counter first saves the before image.
    std::int32_t setValid(std::int32_t index);
    void setInvalid(std::int32_t index);
    void enable(std::int32_t index);
    void disable(std::int32_t index);
    void addHifDisable(std::int32_t index);
    void subHifDisable(std::int32_t index);
    // Valid, enabled, the counter and the user status from a status word;
    // no before image.
    void setBwStatus(std::int32_t index, std::uint32_t word);
    std::int32_t isValid(std::int32_t index);
    std::int32_t isEnabled(std::int32_t index);
    // 1 while the disable counter is not positive.
    std::int32_t isHifEnabled(std::int32_t index);
    std::uint32_t getUserStatus(std::int32_t index);
    // Enable (disable) every attribute that is not, last index first: 1
    // when at least one changed.
    std::int32_t enableAll();
    std::int32_t disableAll();

    // ---- Multilingual texts (mltf.cpp) ----
    // Links the multilingual attribute's value to the entry of the best
    // language of the session's list that has a text (else the entry of the
    // first language): the owner and the entry share one value object. With
    // makeNew an owner without entry gets a new one of the first language.
    // The entry linked goes to out when given. No languages raise 10061.
    void refreshMltf(std::int32_t index, SPtr<NBwClass>* out, std::int32_t makeNew);
    // refreshMltf without entry and makeNew when the session's language
    // generation moved on since the value was linked.
    void refreshMltfIfStale(std::int32_t index);
    // Sets the attribute of the same index on every entry of the cached
    // containers of multilingual texts: 0 or the first error.
    std::int32_t propagateToRefContainers(std::int32_t index, const std::string& text, std::int32_t null);
    // A clone takes copies of the entries into containers of its own.
    void copyMltfEntries();
    // The new entries enter the pool for insertion with their owner.
    void insertMltfEntries();
    // The inserted entries leave the pool; with flag their master too.
    void dropMltfEntries(std::int32_t flag);
    // The stored and inserted entries are deleted with their owner.
    void deleteMltfEntries();

    // ---- Blob attributes (blob.cpp) ----
    // A blob attribute is never held in the object's data: it moves in
    // pieces between the caller and the database, outside the confirm, and
    // a write is a database transaction of its own. One transfer (a write
    // or a read) at a time is open on the connection; it is named by the
    // transfer text. Each operation loads the whole object first and
    // answers 0 or the code of a status queued with severity 1, unless it
    // says it raises.
    //
    // Begins a write of the announced size. 10101 while a transfer is
    // open; 10033 when another session holds the lock of the object or of
    // an embedding one, or when the database refuses (no transfer open
    // then).
    std::uint32_t setBlobAttributeSize(std::int32_t index, std::int32_t size);
    // Sends a piece of the write; without a piece (null) the column becomes
    // NULL and the write commits. Raises 10134 without a begun write and
    // 10101 while another transfer is open; a database failure ends the
    // write (rolled back) with 10033 after the driver's statuses.
    std::uint32_t setBlobAttribute(std::int32_t index, const void* piece, std::int32_t length);
    // Commits the write; the object is marked modified once it committed.
    // Nothing open: 0 (traced); another transfer open: 10101; a failure
    // ends the write (rolled back) with 10033 after the driver's statuses.
    std::uint32_t confirmBlobAttr(std::int32_t index);
    // Abandons this attribute's write (rolled back) or any open read; 10101
    // for the write of another object or attribute, which stays open.
    std::uint32_t cancelBlobAttr(std::int32_t index);
    // Reads the next piece into the buffer (room for the attribute's chunk
    // size): its length, whether it is the last (the read then ends) and
    // whether the blob is NULL. 10101 while another transfer is open;
    // 10032 when the read fails (the read ends).
    std::uint32_t getBlobAttribute(std::int32_t index, void* buffer, std::int32_t& done, std::int32_t& length,
                                   std::int32_t& null);
    // Writes NULL into the column in a transaction of its own: 10101 while
    // a transfer is open, 10033 when another session holds the lock or the
    // database refuses.
    std::uint32_t setBlobAttributeNull(std::int32_t index);
    // Whether the stored blob is NULL: 0 while this attribute's transfer is
    // open; raises 10101 while another transfer is open.
    std::int32_t isBlobAttributeNull(std::int32_t index);
    // The name of the attribute's transfer: the key text, "/" and the
    // attribute index.
    std::string getBlobTransferText(std::int32_t index) const;

    // ---- Status and checks ----
    // The key text with "/" between its parts.
    std::string getKeyString() const;
    // Queues the message with the class name and the key text; returns the
    // status code.
    std::uint32_t reportStatus(std::int32_t severity, std::int32_t messageId) const;
    // The database's pending errors as statuses: 1, 4 a serialization
    // failure, 5 a duplicate key (the last matching error decides).
    static std::int32_t classifyDbError(NDbClass& connection);
    // The connection's check of the class's table against its description
    // for an empty key: 1 they agree, 2 the columns differ, 0 they could not
    // be described; a class that is not persistent raises 10112.
    static std::int32_t describeCheck(NBaSession& session, const std::string& className);

    // The object whose entry made the session's last confirm fail, kept in
    // the session core: take returns it and empties it.
    static void setFailingConfirmObject(NBaSession& session, const SPtr<NBwClass>& object);
    static SPtr<NBwClass> takeFailingConfirmObject(NBaSession& session);

    // ---- Fields ----
    const SPtr<NBwClassData>& getClassData() const noexcept { return currentData; }
    const SPtr<NBwClassData>& getLatestDbVersion() const noexcept { return latestDbVersion; }
    // The key over the current values, made at its first use (most objects
    // read into a container never need one) and then renewed whenever the
    // object takes new data.
    const SPtr<NBwKey>& getKey() const
    {
        if (!key && classDesc) currentData->makeKey(key);
        return key;
    }
    bool isDataLoaded() const noexcept { return dataLoaded != 0; }
    // The number of the object's latest image: the session core's image
    // counter as it was when the object was made or last took new data (0
    // outside a session core).
    std::int32_t getImageNumber() const noexcept { return imageNumber; }
    void setMasterId(std::int32_t master) noexcept { masterId = master; }
    // The data is read again at the next use.
    void markNotLoaded() noexcept { dataLoaded = 0; }
    // ---- Confirm, cancel and refill ----
    // A deleted row leaves nothing to read.
    void markLoaded() noexcept { dataLoaded = 1; }
    // After a cancel: the current data takes the value states of the before
    // image; a latest database version takes them too and becomes the
    // before image.
    void restoreValueStates();
    // Before a refill: without a before image, one that shares the current
    // values.
    void keepBeforeImage();
    void addStateFlags(std::uint32_t flags) noexcept { stateFlags |= flags; }
    // The views built on this object register (once) and leave (the last
    // entry of the view); they are not counted.
    void addDependentObject(NBwClass* view);
    void removeDependentObject(NBwClass* view);
    const std::vector<NBwClass*>& getDependentObjects() const noexcept { return dependentObjects; }
    // Applies the operation to every view, last first: the last result, -1
    // without views.
    std::int32_t forEachDependent(const std::function<std::int32_t(NBwClass&)>& operation);
    // Tells the containers of every view's class (last view first) that the
    // view was deleted: the container pool drops it, from the windows too
    // with alsoWindow, keeping its place in a window with keepPlace.
    void notifyDependentContainers(std::int32_t alsoWindow, std::int32_t keepPlace);
    bool hasBeforeImage() const noexcept { return beforeImage.get() != nullptr; }
    // The session core of the object; null when it has none.
    NBaSession* getCoreSession() const;

    // ---- NDbObject: what the connection's entry points read ----
    NBwClassData& getDbClassData() override { return *currentData; }
    SPtr<NBwClDesc> getDbClassDesc() override { return classDesc; }
    void makeDbKey(SPtr<NBwKey>& out) override { currentData->makeKey(out); }

    // ---- NBwObjectState: what the reference cache asks ----
    std::int32_t isPersistent() const override { return NComClass::isPersistent(); }
    std::int32_t isInserted() const override { return NComClass::isInserted(); }

private:
    // The object as property evaluations and the optimistic check reach it
    // (their interfaces name some operations as this class does, with other
    // results).
    class Facet : public NBwDataObject, public NBaOptCheckObject {
    public:
        explicit Facet(NBwClass& owner) : object(owner) {}
        NBaPropAttribute* getAttribute(std::int32_t index) override;
        std::int32_t getAttrIndex(const std::string& name) override;
        void ensureLoaded(std::int32_t index) override { object.ensureLoaded(index); }
        std::string getText(std::int32_t index) override;
        NBaOptCheckObject* getOptCheckObject() override;
        NBwAttrAccess* getAttrAccess() override;
        bool isModified() const override { return object.isModified() != 0; }
        bool isDeleted() const override { return object.isDeleted() != 0; }
        bool valuesEqual(NBaObjectImage a, NBaObjectImage b, std::int32_t index) override;
        std::string getImageText(NBaObjectImage image, std::int32_t index) override;
        G_Bcd getImageBcd(NBaObjectImage image, std::int32_t index) override;
        std::int32_t setAttribute(std::int32_t index, const std::string& text) override;
        void addUndoRecord(std::int32_t index) override;
        void setSessionChanged() override;
        std::string getKeyText() override { return object.getKeyString(); }

    private:
        NBwClassData& image(NBaObjectImage which) const;
        NBwClass& object;
    };

    void attachData();
    // The next image number of the session core, none outside one.
    void takeNewImage();
    // A pooled object the purge watches: only the pool holds it now.
    void soleReferenceLeft() noexcept override;
    // The pool's purge passes over objects used after its age limit.
    void lastUseChanged() noexcept override;
    // Steps 1 and 2 of setting a value; then the caller stores it.
    void prepareSet(std::int32_t index);
    // Steps 4 and 5: the modified mark and the reference reset.
    void finishSet(std::int32_t index);
    // Reads the row of the object's key.
    std::int32_t readRow(SPtr<NBwClassData>& data);

protected:
    // The views keep a before image of their own.
    SPtr<NBwClassData>& beforeImageSlot() noexcept { return beforeImage; }

private:
    SPtr<NBwClassData> currentData;
    SPtr<NBwClassData> beforeImage;
    SPtr<NBwClassData> latestDbVersion;
    mutable SPtr<NBwKey> key;
    std::int32_t masterId = -1;
    std::int32_t dataLoaded = 0;
    std::int32_t imageNumber = 0;
    // The views built on this object; not counted.
    std::vector<NBwClass*> dependentObjects;
    std::int32_t holdsLockFlag = 0;
    NBwOPool* poolOwner = nullptr;
    qyx::platform::POSITION poolPosition = nullptr;
    // The key text fillWithNextFreeKey gave the object.
    std::string nextFreeKeyText;
    Facet facet{*this};
};
