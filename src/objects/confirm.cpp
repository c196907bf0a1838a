// The confirm transaction of a master: the check phase, the passes over the
// confirm list in one database transaction, the change log, the commit and
// the reset of every entry, or the rollback with the replay of the
// session's undo records.
#include "foundation/date_text.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/property.h"
#include "foundation/property_result.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/domain.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/confirm_support.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/session.h"

namespace {

using namespace confirmsupport;

constexpr std::int32_t domainTypeBlob = 8;
const char* const defaultLogDateFormat = "%Y-%m-%d %H:%M:%S";

// One thread uses them: the counter of logging confirms and the format of
// the log dates.
std::uint32_t changeLogCounter = 0;
std::string logDateFormat;

// A transaction that cannot start: the database's errors, then 10052, and
// 10121 for a serialization failure (on SQLite the write lock that another
// connection held for longer than the busy timeout).
std::uint32_t startTransaction(NDbClass& connection)
{
    if (connection.startTrans() == 1) return 0;
    const std::int32_t kind = NBwClass::classifyDbError(connection);
    std::uint32_t code = createStatus(VxError, VxMsgDatabaseError)->getCode();
    if (kind == 4) code = createStatus(VxError, VxMsgSerializationFailure)->getCode();
    return code;
}

// A COMMIT whose SQLTransact failed is a failed pass: the database's errors,
// 10052, then 10121 for a serialization failure; the driver's transaction
// is rolled back (SQLite keeps it open). When the commit took effect and
// only the isolation reset after it failed, the data is committed and its
// status stays queued.
std::uint32_t commitTransaction(NDbClass& connection)
{
    if (connection.commitTrans() == 1) return 0;
    if (SQL_SUCCEEDED(connection.getEndTransCode())) return 0;
    const std::int32_t kind = NBwClass::classifyDbError(connection);
    std::uint32_t code = createStatus(VxError, VxMsgDatabaseError)->getCode();
    if (kind == 4) code = createStatus(VxError, VxMsgSerializationFailure)->getCode();
    connection.rollbackFailedCommit();
    return code;
}

// Undoes the session's undo records, newest first, and empties the list.
void replayUndoList(NBaSession& session)
{
    auto& undo = session.getUndoList();
    for (const auto& record : undo) {
        NBwClass& object = *record->object;
        switch (record->kind) {
        case NBaUndoRecord::Undelete:
            object.undelete(0);
            QYX_TRACE(5, "Reset delete for: " << object.getKeyString());
            break;
        case NBaUndoRecord::SetInserted: object.setInserted(); break;
        case NBaUndoRecord::ClearMaster: object.clearMaster(1); break;
        case NBaUndoRecord::RestoreValue: {
            if (NBaTrace::levelSetting >= 5) {
                object.ensureLoaded(record->attrIndex);
                const SPtr<NBwData> value = object.getClassData()->getValue(record->attrIndex);
                QYX_TRACE(5, "Reset data from: " << (value ? value->textValue() : std::string()) << " to: "
                                                 << (record->oldValue ? record->oldValue->textValue() : std::string()));
            }
            object.getClassData()->getValues().setAt(record->attrIndex, record->oldValue);
            break;
        }
        default: break;
        }
    }
    undo.clear();
}

// Writes the change-log rows of the list in order; the first failure is
// handed to `failed`, whose code is returned.
template <class F>
std::uint32_t forEachLogRow(NBwConfirmList& rows, NBwDeletedObjects& deleted, F&& failed)
{
    for (std::int32_t i = 0; i < rows.getSize(); ++i) {
        NBwConfirm& row = rows.getAt(i);
        NBwConfirmList unused;
        const std::uint32_t code = checkDbAndUpdate(*row.object, row.action, deleted, unused);
        if (code != 0) return failed(row.object, code);
    }
    return 0;
}

// One pass over the confirm list inside the open transaction; `failed` is
// the object of the entry that failed.
std::uint32_t runPass(NBaSession& session, NBwConfirmList& list, NBwDeletedObjects& deleted,
                      NBwConfirmList& changeLog, NBwConfirmList& passLog, SPtr<NBwClass>& failed)
{
    for (std::int32_t i = 0; i < list.getSize(); ++i) {
        NBwConfirm& entry = list.getAt(i);
        if (entry.action == NBwConfirm::actionNothing) continue;
        const std::uint32_t code = checkDbAndUpdate(*entry.object, entry.action, deleted, passLog);
        if (code != 0) {
            NBwClass::setFailingConfirmObject(session, entry.object);
            failed = entry.object;
            return code;
        }
    }
    for (std::size_t i = 0; i < deleted.size(); ++i) {
        const SPtr<NBwClass> object = deleted[i];
        const std::uint32_t code = object->enforceNullifyRules(passLog);
        if ((code & 0x80000000u) != 0) {
            NBwClass::setFailingConfirmObject(session, object);
            return code;
        }
    }
    if (session.loggingOn == 0) return 0;
    const auto logFailed = [&session](const SPtr<NBwClass>& row, std::uint32_t code) {
        NBwClass::setFailingConfirmObject(session, row);
        const std::uint32_t logCode = createStatus(VxError, VxMsgErrorWriteLog)->getCode();
        return isSerialization(code) ? code : logCode;
    };
    const std::uint32_t code = forEachLogRow(changeLog, deleted, logFailed);
    if (code != 0) return code;
    return forEachLogRow(passLog, deleted, logFailed);
}

// The passes, each in a transaction of its own: a serialization failure
// rolls back, undoes the failed pass in memory and runs again in a new
// transaction while the retry count allows (count + 1 passes at most). So
// does the refused insert of a new object whose next free key another
// session stored first: the next pass takes a fresh key for it.
std::uint32_t runPasses(NBaSession& session, NDbClass& connection, NBwConfirmList& list)
{
    std::int32_t retries = session.serializationRetryCount;
    NBwDeletedObjects deleted;
    NBwConfirmList changeLog;
    SPtr<NBwClass> keyTaken;  // the new object whose next free key was taken
    std::uint32_t refusal = 0;
    for (;;) {
        if (retries != session.serializationRetryCount) {
            QYX_TRACE(2, "NBwClass::confirm(): Retrying database transaction, retries left: " << retries);
        }
        --retries;
        // A start that met a lock held longer than the busy timeout is a
        // serialization failure too.
        std::uint32_t code = startTransaction(connection);
        if (code == 0 && keyTaken && !takeFreshNextKey(session, list, *keyTaken)) return refusal;
        keyTaken = nullptr;
        if (code == 0) {
            if (session.loggingOn != 0 && changeLog.getSize() == 0) buildChangeLog(session, list, changeLog);
            // Rows logged by the pass itself (cascades, nullify) go with the pass.
            NBwConfirmList passLog;
            SPtr<NBwClass> failed;
            takeDuplicateInsert();
            code = runPass(session, list, deleted, changeLog, passLog, failed);
            if (code == 0) code = commitTransaction(connection);
            if (code == 0) return 0;
            if (failed && takeDuplicateInsert() == failed.get() && failed->isInserted() != 0 &&
                failed->hasNextFreeKey()) {
                keyTaken = failed;
                refusal = code;
            }
        }
        if ((!isSerialization(code) && !keyTaken) || retries < 0) return code;

        if (connection.isInTransaction()) connection.rollbackTrans();
        replayUndoList(session);
        deleted.clear();
        session.getDelayedList().clear();
    }
}

std::string readLogDateFormat()
{
    if (logDateFormat.empty()) {
        SPtr<NBwDomain> domain;
        if (NBwDomain::domainMap().lookup("logdate", domain) && domain) {
            SPtr<NBaPropRes> result;
            if (domain->properties.evaluate(propIdDbFormat, nullptr, result, std::string()) == 0 && result)
                result->getString(logDateFormat);
        }
    }
    return logDateFormat.empty() ? std::string(defaultLogDateFormat) : logDateFormat;
}

bool sameValue(const SPtr<NBwData>& before, const SPtr<NBwData>& current)
{
    if (before.get() == current.get()) return true;
    if (!before || !current) return false;
    if (before->isNull() || current->isNull()) return before->isNull() && current->isNull();
    return before->isEqual(*current);
}

}  // namespace

// ---- Links to the later features ------------------------------------------------------

bool NBwConfirmLink::multilingualValues(NBwClass&, std::int32_t, std::string&, std::string&, bool&, bool&)
{
    return false;
}

NBwConfirmLink& NBwConfirmLink::standard()
{
    static NBwConfirmLink link;
    return link;
}

NBwConfirmLink& NBaSession::confirmLinks() const noexcept
{
    return confirmLink != nullptr ? *confirmLink : NBwConfirmLink::standard();
}

// ---- Confirm --------------------------------------------------------------------------

std::uint32_t confirmObject(NBwClass& object)
{
    NBaSession& session = sessionOf(object);
    session.valueChanged = 0;
    const std::int32_t master = object.getMaster();
    if (master == -1) return 0;
    if (master != session.getMasterId()) {
        NBwClass::setFailingConfirmObject(session, SPtr<NBwClass>(&object));
        raiseError(VxMsgObjectDependsOnOther, fromLong(master));
    }
    NDbClass& connection = connectionOf(session);
    if (connection.isBlobTransferOpen()) {
        const std::string& text =
            !connection.getBlobAttrName().empty() ? connection.getBlobAttrName() : connection.getBlobReadAttrName();
        raiseError(VxMsgBlobOperationInProgress, object.getClassDesc()->getName(), text);
    }
    return confirm(session, master);
}

std::uint32_t confirm(NBaSession& session, std::int32_t masterId)
{
    session.valueChanged = 0;
    if (masterId == -1) return 0;
    NBwConfirmList list;
    buildConfirmList(session, masterId, list);
    if (list.getSize() == 0) return 0;

    // Nothing touches the database or an object before every entry passed.
    for (std::int32_t i = 0; i < list.getSize(); ++i) {
        NBwConfirm& entry = list.getAt(i);
        const std::uint32_t code = afterConfirmEntry(*entry.object, 0, entry.action);
        if (code != 0) {
            NBwClass::setFailingConfirmObject(session, entry.object);
            return code;
        }
    }

    NDbClass& connection = connectionOf(session);
    std::uint32_t code = 0;
    try {
        code = runPasses(session, connection, list);
    } catch (...) {
        session.getDelayedList().clear();
        rollbackConfirm(session, list);
        throw;
    }
    if (code != 0) {
        session.getDelayedList().clear();
        rollbackConfirm(session, list);
        return code;
    }

    runDelayedDeletes(session);
    for (std::int32_t i = 0; i < list.getSize(); ++i) {
        NBwConfirm& entry = list.getAt(i);
        afterConfirmEntry(*entry.object, 1, entry.action);
    }
    session.getContainerPool().afterTransaction();
    for (std::int32_t i = 0; i < list.getSize(); ++i) list.getAt(i).object->clearMaster(0);
    NBwClass::takeFailingConfirmObject(session);
    session.getUndoList().clear();
    return 0;
}

std::uint32_t afterConfirmEntry(NBwClass& object, std::int32_t phase, std::int32_t action)
{
    if (phase == 0) return action == NBwConfirm::actionDelete ? 0 : checkMandatory(object, 0);
    if (phase != 1) return 0;

    NBaSession& session = sessionOf(object);
    const std::vector<NBwClass*> views = object.getDependentObjects();
    switch (action) {
    case NBwConfirm::actionDelete:
        object.clearModified();
        object.undelete(1);
        for (NBwClass* view : views) view->removeFromPool();
        if (object.isPooled() != 0) object.removeFromPool();
        object.clearPersistent();
        object.markLoaded();
        for (NBwClass* view : views) view->markLoaded();
        if (object.isInContainer() != 0) {
            const std::int32_t preserved = connectionOf(session).getCursorCommitBehavior() == 2 ? 1 : 0;
            // With cursors kept over the commit a window entry keeps its
            // place, so that the fetch positions behind it stay right.
            NBwCPool& containers = session.getContainerPool();
            containers.dropObject(object, 1, preserved);
            object.notifyDependentContainers(1, preserved);
        }
        session.valueChanged = 1;
        break;
    case NBwConfirm::actionInsert:
        QYX_TRACE(5, "Inserted: " << object.getKeyString() << "ptr: " << static_cast<const void*>(&object));
        object.clearInserted();
        object.clearModified();
        object.undelete(1);
        object.setPersistent();
        // The row was written: the confirm changed the database, whether or
        // not a container or a view shows the new object.
        session.valueChanged = 1;
        session.getContainerPool().refreshForObject(object.getClassDesc()->getClassId(), object);
        for (NBwClass* view : views) view->markNotLoaded();
        break;
    case NBwConfirm::actionUpdate: object.clearModified(); break;
    default: break;
    }
    object.clearDependent();
    object.clearReplacement();
    object.dropBeforeImage();
    for (NBwClass* view : views) view->dropBeforeImage();
    object.commitValueStates();
    for (NBwClass* view : views) view->commitValueStates();
    return 0;
}

void rollbackConfirm(NBaSession& session, NBwConfirmList&)
{
    NDbClass* connection = session.getDbConnection();
    if (connection != nullptr && connection->isInTransaction()) connection->rollbackTrans();
    replayUndoList(session);
}

void runDelayedDeletes(NBaSession& session)
{
    auto& delayed = session.getDelayedList();
    for (const auto& record : delayed) {
        NBwClass& object = *record->object;
        if (record->kind == NBaUndoRecord::DelayedDelete) {
            object.clearDeleted();
            QYX_TRACE(5, "Delayed delete for: " << object.getKeyString());
            object.deleteObject();
            object.clearPersistent();
            object.clearMaster(1);
            object.removeFromPool();
        } else if (record->kind == NBaUndoRecord::SetInserted) {
            object.setInserted();
        }
    }
    delayed.clear();
}

void buildChangeLog(NBaSession& session, NBwConfirmList& list, NBwConfirmList& changeLog)
{
    for (std::int32_t i = 0; i < list.getSize(); ++i) {
        NBwConfirm& entry = list.getAt(i);
        writeChangeLog(session, *entry.object, entry.action, changeLog);
    }
    if (changeLog.getSize() != 0) ++changeLogCounter;
}

void writeChangeLog(NBaSession& session, NBwClass& object, std::int32_t action, NBwConfirmList& changeLog)
{
    if (action == NBwConfirm::actionNothing || action == NBwConfirm::actionCheck || session.loggingOn == 0) return;
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    const SPtr<NBwClDesc>& logDesc = desc->getLoggingDesc();
    if (!logDesc || (object.isReplacement() != 0 && action == NBwConfirm::actionDelete)) return;

    const std::string logId = std::to_string(changeLogCounter);
    const std::string logDate = timestampToText(qyx::platform::DateTime::GetCurrentTime(), readLogDateFormat());
    SPtr<NBwClass> row;
    logDesc->createInstance(row);
    QYX_TRACE(2, "Logging for: " << desc->getName() << " in " << logDesc->getName());

    const char* reason = action == NBwConfirm::actionInsert   ? "I"
                         : action == NBwConfirm::actionUpdate ? "U"
                         : action == NBwConfirm::actionDelete ? "D"
                                                              : "?";
    row->setAttribute(0, logId);
    row->setAttribute(1, logDate);
    row->setAttribute(2, session.userName.empty() ? std::string("?") : session.userName);
    row->setAttribute(3, desc->getName());
    row->setAttribute(4, reason);

    const SPtr<NBwClassData> before = object.getBeforeImageData();
    std::int32_t logIndex = 5;
    for (std::int32_t index = 0; index < desc->getAttrCount() && logIndex < logDesc->getAttrCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = desc->getAttrInfo(index);
        if (!attribute || attribute->getLogMode() == logNever) continue;
        const bool onChange = action == NBwConfirm::actionUpdate && attribute->getLogMode() == logOnChange;
        if (attribute->getMltfRefIndex() != -1) {
            std::string currentText;
            std::string beforeText;
            bool currentNull = true;
            bool beforeNull = true;
            const std::int32_t target = logIndex++;
            if (!session.confirmLinks().multilingualValues(object, index, currentText, beforeText, currentNull,
                                                              beforeNull))
                continue;
            if (onChange && currentNull == beforeNull && currentText == beforeText) {
                row->setAttributeNull(target);
            } else if (beforeNull) {
                row->setAttributeNull(target);
            } else {
                row->setAttributeData(target, beforeText);
            }
            continue;
        }
        if (attribute->getDomainType() == domainTypeBlob) continue;
        if (attribute->getDomainType() == 0) continue;
        object.ensureLoaded(index);
        const SPtr<NBwData> current = object.getClassData()->getValue(index);
        const SPtr<NBwData> old = before->getValue(index);
        const std::int32_t target = logIndex++;
        if ((onChange && sameValue(old, current)) || !old || old->isNull()) {
            row->setAttributeNull(target);
        } else {
            row->setAttributeData(target, old->textValue());
        }
    }
    QYX_TRACE(2, "Logged object 1st arg: " << row->getClassData()->getValue(4)->textValue());
    changeLog.add(row, NBwConfirm::actionInsert);
    session.countStatistic(VxTotalLoggingObjects);
}

std::uint32_t getChangeLogCounter() noexcept { return changeLogCounter; }

void resetLogDateFormat() { logDateFormat.clear(); }
