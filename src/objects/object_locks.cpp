#include "objects/object_locks.h"

#include <utility>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "metadata/ref_desc.h"
#include "objects/framework_classes.h"
#include "objects/masters.h"
#include "objects/session.h"

namespace {

const std::string lockClass = "NFwLock";
constexpr std::uint32_t statusBit = 0x80000000u;

// The key of lock-record reads, one for the process; made again for
// another class pool.
SPtr<NBwKey> lockRecordKey;

std::function<void()> beforeInsertHook;

NDbClass& connectionOf(NBaSession& session)
{
    NDbClass* connection = session.getDbConnection();
    if (connection == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *connection;
}

NBaSession& coreOf(const NBwClass& object)
{
    NBaSession* core = object.getCoreSession();
    if (core == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *core;
}

// Turns the database's pending errors into statuses.
void reportPending(NDbClass& connection) { NBwClass::classifyDbError(connection); }

// Rolls the lock's transaction back; a rollback that fails reports the
// database's errors.
void rollbackLock(NDbClass& connection)
{
    if (connection.isInTransaction() == 0) return;
    try {
        if (connection.rollbackTrans() != 1) reportPending(connection);
    } catch (const NBaException&) {
    }
}

// After a commit that failed the connection counts its transaction as
// ended, while the driver may still hold the inserted row: it is rolled
// back there, so no lock is left that was not reported.
void rollbackFailedCommit(NDbClass& connection)
{
    if (connection.isInTransaction() != 0) {
        rollbackLock(connection);
        return;
    }
    if (connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_ROLLBACK) != SQL_SUCCESS)
        reportPending(connection);
}

// The key text of a lock: "/" between the parts; a view's key is made
// again for its main class with the same values, so a view and its main
// object share one record. part(i) gives the text of key value i.
template <class PartText>
std::string lockKeyText(NBaSession& session, const SPtr<NBwClDesc>& desc, PartText part, std::string ownText)
{
    NBwClDesc* main = session.views().getMainClass(*desc);
    if (main == nullptr || main == desc.get()) return ownText;
    SPtr<NBwClassData> mainData(new NBwClassData(SPtr<NBwClDesc>(main), std::string(), std::string()));
    for (std::int32_t i = 0; i < main->getKeyCount(); ++i) mainData->setText(i, part(i));
    std::string text;
    mainData->keyText(text, keyShownSeparator, false);
    return text;
}

std::string lockKeyOf(NBaSession& session, NBwClass& object)
{
    NBwClassData& data = *object.getClassData();
    return lockKeyText(
        session, object.getClassDesc(), [&data](std::int32_t i) { return data.getText(i); }, object.getKeyString());
}

std::string lockKeyOf(NBaSession& session, const SPtr<NBwKey>& key)
{
    std::string own;
    key->text(own, keyShownSeparator);
    return lockKeyText(
        session, key->getDesc(), [&key](std::int32_t i) { return key->keyPartText(i); }, own);
}

// The class whose objects carry a key's lock record: a view's main class.
NBwClDesc& lockClassOf(NBaSession& session, const SPtr<NBwClDesc>& desc)
{
    NBwClDesc* main = session.views().getMainClass(*desc);
    return main != nullptr ? *main : *desc;
}

// Inserts the lock record: the insert's result. A duplicate key is the
// record of another session that won the race for the key (objectkey is
// the table's key): 10040 is queued for it.
std::int32_t insertLockRecord(NDbClass& connection, NFwLock& record, const std::string& keyText, bool& duplicate)
{
    if (beforeInsertHook) beforeInsertHook();
    const std::int32_t written = connection.insertObject(record);
    duplicate = false;
    if (written == 1) return written;
    duplicate = connection.isDuplicateKeyError(connection.getReportedSqlState(), connection.getBufNativeError(),
                                               connection.getReportedSqlMessage()) ||
                NBwClass::classifyDbError(connection) == 5;
    if (duplicate) createStatus(VxError, VxMsgObjAlreadyAvailable, keyText, lockClass);
    return written;
}

// A lock record of the key met by an insert: 10047 when it is this
// session's, else 10048 (also when the holder cannot be read), with the
// class and the key text.
void reportHeldLock(NBaSession& session, const SPtr<NBwKey>& key)
{
    const std::string keyText = lockKeyOf(session, key);
    const std::string className = lockClassOf(session, key->getDesc()).getName();
    SPtr<NFwLock> record;
    const bool mine = NBwClass::findLockRecord(session, keyText, record) == 1 &&
                      record->getSessionId() == session.getSessionId();
    createStatus(VxError, mine ? VxMsgGotLockMyself : VxMsgAlreadyLocked, className, keyText);
}

// The key whose record answers the lock questions of the object: its own,
// or its lock holder's for a class locked by its parent. False without one.
bool questionKey(NBaSession& session, NBwClass& object, std::string& keyText)
{
    if (object.getClassDesc()->getLockMode() == VxLockByParent) {
        SPtr<NBwClass> holder;
        object.getLockHolder(holder);
        if (!holder) return false;
        keyText = lockKeyOf(session, *holder);
        return true;
    }
    keyText = lockKeyOf(session, object);
    return true;
}

}  // namespace

// ---- NBwClass: lock records ----

void NBwClass::getLockHolder(SPtr<NBwClass>& holder)
{
    holder = nullptr;
    SPtr<NBwClDesc> holderDesc;
    classDesc->getLockHolderDesc(holderDesc);
    if (holderDesc.get() == classDesc.get()) {
        holder = this;
        return;
    }
    const std::vector<std::string> embedders = classDesc->getEmbedderNames();
    if (holderDesc && getCoreSession() != nullptr && !embedders.empty()) {
        SPtr<NBwClass> parent;
        getEmbedder(embedders.front(), parent, 0);
        if (parent) parent->getLockHolder(holder);
    }
    if (!holder)
        QYX_TRACE(2, "No lockHolder found for " << classDesc->getName() << "#" << getKeyString());
}

std::uint32_t NBwClass::checkLockRecord(const std::string& keyText, std::int32_t doLock)
{
    NBaSession& core = coreOf(*this);
    SPtr<NFwLock> record;
    const std::int32_t found = findLockRecord(core, keyText, record);
    // Not knowing the holder, neither a lock nor an unlock may go on.
    if (found == 0) return createStatus(VxError, VxMsgDatabaseError)->getCode();
    if (found != 1) return 0;
    const std::string className = classDesc->getName();
    if (record->getSessionId() == core.getSessionId()) {
        if (doLock == 0) return 0;
        return createStatus(VxError, VxMsgGotLockMyself, className, keyText)->getCode();
    }
    return createStatus(VxError, VxMsgAlreadyLocked, className, keyText)->getCode();
}

std::int32_t NBwClass::findLockRecord(NBaSession& session, const std::string& keyText, SPtr<NFwLock>& record)
{
    record = nullptr;
    NDbClass& connection = connectionOf(session);
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor(lockClass);
    if (!lockRecordKey || lockRecordKey->getDesc().get() != desc.get()) desc->newKey(lockRecordKey);
    lockRecordKey->getValue(NFwLock::attrIndex(NFwLock::objectkey))->setText(keyText);
    SPtr<NBwClassData> data;
    const std::int32_t result = connection.getObjById(lockRecordKey, 0, data);
    // Fails closed: while the connection cannot end its read snapshot (the
    // failure is queued), it cannot show what other sessions commit, and
    // the lock question stays unanswered.
    if (connection.keepsReadSnapshot()) return 0;
    if (result == 1 && data) {
        SPtr<NBwClass> object;
        desc->createInstance(object, data);
        record = dynamic_cast<NFwLock*>(object.get());
        if (record) return 1;
    }
    if (result == 2) return 2;
    // A failed read is no answer: the callers must not take it for "none".
    reportPending(connection);
    return 0;
}

namespace {

// writeLockRecord; duplicate tells an insert that met the key's record.
std::int32_t writeKeyRecord(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t doLock,
                            const std::string& details, bool& duplicate)
{
    duplicate = false;
    const std::string keyText = lockKeyOf(session, key);
    if (lockClassOf(session, key->getDesc()).getLockMode() != VxLockBySelf) {
        createStatus(VxError, VxMsgNotLockable, key->getDesc()->getName(), keyText);
        return 0;
    }
    NDbClass& connection = connectionOf(session);
    const SPtr<NFwLock> record = NFwLock::create(session, doLock, keyText, details);
    std::int32_t result = 0;
    if (doLock == 1) {
        result = insertLockRecord(connection, *record, keyText, duplicate);
    } else {
        result = connection.deleteObject(*record);
    }
    if (result != 1 && result != 3 && !duplicate) reportPending(connection);
    return result;
}

}  // namespace

std::int32_t NBwClass::writeLockRecord(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t doLock,
                                       const std::string& details)
{
    bool duplicate = false;
    return writeKeyRecord(session, key, doLock, details, duplicate);
}

std::int32_t NBwClass::deleteLockRecord(NBaSession& session, const SPtr<NBwKey>& key)
{
    return writeLockRecord(session, key, 0, std::string());
}

std::int32_t NBwClass::purgeLockRecord()
{
    NBaSession& core = coreOf(*this);
    NDbClass& connection = connectionOf(core);
    const SPtr<NBwClDesc> desc = core.getClassPool().getClassDescriptor(lockClass);
    SPtr<NBwKey> key;
    desc->newKey(key);
    key->getValue(NFwLock::attrIndex(NFwLock::objectkey))->setText(lockKeyOf(core, *this));
    const std::int32_t result = connection.deleteByKey(key, std::string());
    if (result != 1 && result != 2) reportPending(connection);
    return result;
}

void NBwClass::cleanupTransactionPools(NBaSession& session)
{
    dropAllMasterLists(session);
    lockRecordKey = nullptr;
}

std::int32_t NBwClass::getByKeyWithLock(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                        SPtr<NBwClass>& result, const std::string& details, std::int32_t reload)
{
    NBwOPool& pool = session.getObjectPool();
    SPtr<NBwClass> pooled;
    const std::int32_t answer = pool.findByKey(key, pooled);
    if (answer == 2) {
        result = nullptr;
        return 2;
    }
    SPtr<NBwClass> withoutData;
    if (answer == 0) {
        if (pooled->isDeleted() != 0) return 2;
        if (pooled->isDataLoaded()) {
            if (reload == 0 && pooled->holdsLock() != 0) {
                result = pooled;
                return 1;
            }
            bool lockedHere = false;
            if (pooled->holdsLock() == 0) {
                pooled->setMaster();
                if ((pooled->lock(1, details) & statusBit) != 0) raiseError(VxMsgGetObjectFailed);
                lockedHere = true;
            }
            auto releaseLock = [&] {
                if (lockedHere && (pooled->unlock() & statusBit) != 0) raiseError(VxMsgGetObjectFailed);
            };
            const std::int32_t read = pooled->adoptLatestDbVersion();
            std::int32_t outcome = 1;
            if (pooled->isInserted() != 0) {
                if (read == 1) {
                    releaseLock();
                    pooled->dropLatestDbVersion();
                    pooled->reportStatus(VxError, VxMsgDataChanged);
                    outcome = 0;
                }
            } else if (read == 1) {
                if (pooled->refCount() <= 2) {
                    pooled->setData(pooled->getLatestDbVersion());
                    pooled->setHoldsLock(1);
                } else if (pooled->optimisticCheck() != 0) {
                    pooled->setHoldsLock(1);
                } else {
                    pooled->reportStatus(VxError, VxMsgDataChanged);
                    releaseLock();
                    outcome = 0;
                }
                pooled->dropLatestDbVersion();
            } else {
                if (read == 2) {
                    pooled->reportStatus(VxError, VxMsgObjectRemoved);
                } else {
                    reportPending(connectionOf(session));
                }
                releaseLock();
                result = nullptr;
                return read;
            }
            result = pooled;
            return outcome;
        }
        withoutData = pooled;
    }

    NDbClass& connection = connectionOf(session);
    if (connection.startTrans() != 1) {
        reportPending(connection);
        return 0;
    }
    try {
        bool duplicate = false;
        const std::int32_t written = writeKeyRecord(session, key, 1, details, duplicate);
        if (written != 1) {
            if (!duplicate) reportPending(connection);
            rollbackLock(connection);
            // The key's record is there: the refusal names the key and
            // whose lock it is, as a lock of the object does.
            if (duplicate) reportHeldLock(session, key);
            return written;
        }
        SPtr<NBwClassData> data;
        std::int32_t read = readRowByKey(session, key, mode, data);
        if (read == 1 && !data) read = 0;
        if (read == 1) {
            // The lock counts only once its row is committed.
            if (connection.commitTrans() != 1) {
                reportPending(connection);
                rollbackFailedCommit(connection);
                return 0;
            }
            SPtr<NBwClass> object = withoutData;
            if (object) {
                object->setData(data);
                object->setPersistent();
                object->dropBeforeImage();
                object->commitValueStates();
            } else {
                key->getDesc()->createInstance(object, data);
                object->setPersistent();
                object->commitValueStates();
                pool.enterReplacing(NBwOPool::poolKey(*object->getClassData()), object, SPtr<NBwClass>());
            }
            object->applyTransientDefaults();
            if (object->getClassDesc()->getHasRefPath()) object->refillRefPathAttributes(reload);
            object->setHoldsLock(1);
            result = object;
            return 1;
        }
        if (read != 2) reportPending(connection);
        const std::int32_t deleted = deleteLockRecord(session, key);
        if (result) result->setHoldsLock(0);
        if (deleted != 1) {
            reportPending(connection);
            if (read != 2) read = deleted;
        }
        rollbackLock(connection);
        // A pooled instance without data whose row is gone is no locked
        // object: callers take 1 for one.
        if (withoutData) withoutData->setHoldsLock(0);
        result = nullptr;
        return read;
    } catch (...) {
        rollbackLock(connection);
        throw;
    }
}

// ---- NBwObjectLocks ----

NBwObjectLocks& NBwObjectLocks::instance()
{
    static NBwObjectLocks locks;
    return locks;
}

void NBwObjectLocks::setBeforeInsertHook(std::function<void()> hook) { beforeInsertHook = std::move(hook); }

std::uint32_t NBwObjectLocks::lock(NBwClass& object, std::int32_t doLock, const std::string& details)
{
    NBaSession& core = coreOf(object);
    NDbClass& connection = connectionOf(core);
    object.checkMaster();
    const std::string keyText = lockKeyOf(core, object);
    const std::uint32_t checked = object.checkLockRecord(keyText, doLock);
    if ((checked & statusBit) != 0) return checked;

    try {
        if (connection.startTrans() != 1) {
            reportPending(connection);
            return createStatus(VxError, VxMsgDatabaseError)->getCode();
        }
        const SPtr<NFwLock> record = NFwLock::create(core, doLock, keyText, details);
        std::int32_t written = 0;
        bool duplicate = false;
        if (doLock == 1) {
            written = insertLockRecord(connection, *record, keyText, duplicate);
        } else {
            object.setHoldsLock(0);
            written = connection.deleteObject(*record);
        }
        const bool committed = written == 1 && connection.commitTrans() == 1;
        if (committed) return 0;

        std::uint32_t result = 0;
        if (duplicate) {
            result = object.reportStatus(VxError, VxMsgAlreadyLocked);
        } else {
            result = createStatus(VxError, VxMsgDatabaseError)->getCode();
            if (written != 3) reportPending(connection);
        }
        if (written == 1) {
            rollbackFailedCommit(connection);
        } else {
            rollbackLock(connection);
        }
        return result;
    } catch (...) {
        rollbackLock(connection);
        return core.statusQueue().newestCode() | statusBit;
    }
}

std::int32_t NBwObjectLocks::isLocked(NBwClass& object)
{
    if (object.getClassDesc()->getLockMode() == VxLockBySelf && object.holdsLock() != 0) return 1;
    NBaSession& core = coreOf(object);
    std::string keyText;
    if (!questionKey(core, object, keyText)) return 0;
    SPtr<NFwLock> record;
    // Fails closed: an unanswered question counts as locked.
    return NBwClass::findLockRecord(core, keyText, record) != 2 ? 1 : 0;
}

std::int32_t NBwObjectLocks::isLockedByOther(NBwClass& object)
{
    if (object.holdsLock() != 0 || object.getClassDesc()->getLockMode() == VxNotLockable) return 0;
    NBaSession& core = coreOf(object);
    std::string keyText;
    if (!questionKey(core, object, keyText)) return 0;
    SPtr<NFwLock> record;
    const std::int32_t found = NBwClass::findLockRecord(core, keyText, record);
    // Fails closed: an unanswered question counts as another's lock.
    if (found == 0) return 1;
    return found == 1 && record->getSessionId() != core.getSessionId() ? 1 : 0;
}

std::int32_t NBwObjectLocks::isEmbeddedLockedByOther(NBwClass& object, std::int32_t action)
{
    const std::int32_t mode = object.getClassDesc()->getLockMode();
    if (object.holdsLock() != 0 || mode < 0) return 0;
    if (mode == VxLockByParent) {
        if (action != 0) return 0;
        SPtr<NBwClass> holder;
        object.getLockHolder(holder);
        return holder ? holder->isLockedByOther() : 0;
    }
    if (action == 1) return 0;
    for (const std::string& name : object.getClassDesc()->getEmbedderNames()) {
        SPtr<NBwClass> parent;
        object.getEmbedder(name, parent, 0);
        if (parent && parent->getClassDesc()->getLockMode() != VxNotLockable && parent->isLockedByOther() != 0)
            return 1;
    }
    return 0;
}

std::int32_t NBwObjectLocks::getByKeyWithLock(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                              SPtr<NBwClass>& object, const std::string& details,
                                              std::int32_t reload)
{
    return NBwClass::getByKeyWithLock(session, key, mode, object, details, reload);
}
