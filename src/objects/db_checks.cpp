// The database checks of a confirm entry: what decides whether a row may be
// written (mandatory values, key existence, uniqueness, the optimistic
// count and the optimistic check against the latest database version),
// the insert, update and delete themselves, and the row counts they use.
#include <memory>
#include <utility>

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
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "metadata/selection.h"
#include "metadata/where_tree.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/confirm_support.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/masters.h"
#include "objects/object_pool.h"
#include "objects/session.h"

namespace {

using namespace confirmsupport;

constexpr std::int32_t domainTypeBlob = 8;

// The object whose insert found its key stored last (the database refused
// a duplicate, or the key check counted a row); compared, never used.
const NBwClass* duplicateInsert = nullptr;

// 10040 names the key that is taken (and the class).
std::uint32_t alreadyAvailable(NBwClass& object)
{
    const std::string className = object.getClassDesc() ? object.getClassDesc()->getName() : std::string();
    return createStatus(VxError, VxMsgObjAlreadyAvailable, object.getKeyString(), className)->getCode();
}

// The entry's own status, then 10121 after a serialization failure.
std::uint32_t entryFailure(NBwClass& object, std::int32_t messageId, bool serialization)
{
    std::uint32_t code = object.reportStatus(VxError, messageId);
    if (serialization) code = object.reportStatus(VxError, VxMsgSerializationFailure);
    return code;
}

// A connection result other than 1, classified: 4 for a serialization
// failure, 5 for a duplicate key, else the result itself.
std::int32_t classified(NDbClass& connection, std::int32_t result)
{
    if (result == 1) return 1;
    const std::int32_t kind = NBwClass::classifyDbError(connection);
    return kind == 4 || kind == 5 ? kind : result;
}

// Attributes that the optimistic and the mandatory checks look at: own
// columns that are neither blobs nor multilingual.
bool isPlainColumn(const NBwAttrInfo& attribute)
{
    return attribute.isPersistent() && attribute.getDomainType() != domainTypeBlob &&
           attribute.getMltfRefIndex() == -1 && attribute.getRefPath().empty();
}

bool isNullAt(const SPtr<NBwClassData>& data, std::int32_t index)
{
    const SPtr<NBwData> value = data ? data->getValue(index) : SPtr<NBwData>();
    return !value || value->isNull();
}

std::string subsidiaryText(NBwClassData& data, const std::string& name)
{
    const SPtr<NBwClDesc>& desc = data.getDesc();
    const std::int32_t index = desc ? desc->getAttrIndex(name, 0) : -1;
    if (index < 0 || isNullAt(SPtr<NBwClassData>(&data), index)) return std::string();
    return data.getValue(index)->textValue();
}

// The latest database version read again: 1 found, 2 gone, 4 a
// serialization failure, else the failed read (classified).
std::int32_t adoptLatest(NBwClass& object)
{
    const std::int32_t read = object.adoptLatestDbVersion();
    if (read == 1 || read == 2) return read;
    return classified(connectionOf(sessionOf(object)), read);
}

// The optimistic-count test: the stored count is read and compared with
// the object's.
struct CountTest {
    bool holds = false;
    std::int32_t read = 0;  // the read's result; 0 without a count attribute
    std::int32_t count = 0;
};

CountTest optimisticCountTest(NBwClass& object)
{
    CountTest test;
    const std::int32_t index = object.getClassDesc()->getOptimisticCountIndex();
    if (index < 0) return test;
    object.ensureLoaded(index);
    test.read = readOptimisticCount(object, test.count);
    test.holds = test.read == 1 && !isNullAt(object.getClassData(), index) &&
                 object.getClassData()->getValue(index)->int32Value() == test.count;
    return test;
}

// The count attribute takes the value; the old one is kept for the undo.
void setOptimisticCount(NBwClass& object, std::int32_t value)
{
    const std::int32_t index = object.getClassDesc()->getOptimisticCountIndex();
    NBaSession& session = sessionOf(object);
    session.addUndoRecord(NBaUndoRecord::RestoreValue, SPtr<NBwClass>(&object), index, object.getAttrValue(index));
    object.getClassData()->setInt32(index, value);
}

// The count of a row about to be updated: the stored count plus 1 (0 plus
// 1 without a row), with an undo record; a failed read leaves it alone.
CountTest advanceCount(NBwClass& object)
{
    CountTest test = optimisticCountTest(object);
    if (test.read == 1 || test.read == 2) setOptimisticCount(object, (test.read == 1 ? test.count : 0) + 1);
    return test;
}

// The subsidiary ids of the current data and of the latest database
// version agree (group ids only for mode 2).
bool sameSubsidiary(NBwClass& object)
{
    std::string current;
    std::string latest;
    return object.sameSubsidiaryAsLatest(current, latest);
}

// Subsidiary modes 3 and above: whether a row of the key clashes with the
// new object's subsidiary and group. 1 none, 0 a clash (10040 queued), else
// the failed read.
std::int32_t subsidiaryClash(NBwClass& object, std::int32_t mode)
{
    NBaSession& session = sessionOf(object);
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    for (const char* name : {"subsidiarygroupid", "subsidiaryid"}) object.ensureLoaded(desc->getAttrIndex(name, 0));
    const std::string groupId = subsidiaryText(*object.getClassData(), "subsidiarygroupid");
    const std::string subsidiaryId = subsidiaryText(*object.getClassData(), "subsidiaryid");
    const std::string everyId = "~";

    if (mode == 3 && subsidiaryId != everyId) {
        SPtr<NBwClassData> row;
        const std::int32_t read = NBwClass::readRowByKey(session, object.getKey(), 0, row);
        if (read == 2) return 1;
        if (read != 1) return classified(connectionOf(session), read);
        alreadyAvailable(object);
        return 0;
    }

    // The values reach SQL through the literal writer of the condition.
    SPtr<NBaSelInfo> selection(new NBaSelInfo(desc, VxSelectAll, 1, 0));
    for (std::int32_t index = 0; index < desc->getKeyCount(); ++index)
        selection->addAttrCompare(index, object.getKey()->keyPartText(index), selKindEqual);
    if (mode > 3 || groupId != everyId)
        selection->addAttrCompareByName("subsidiarygroupid", groupId, selKindEqual);
    if (mode > 3) selection->addAttrCompareByName("subsidiaryid", subsidiaryId, selKindEqual);
    SPtr<NBwCont> container;
    NBwCont::select(selection, container, 0, std::string(), std::string(), 0, -1);
    if (!container) raiseError(VxMsgBadContainer, desc->getName());

    NBwCPool& containers = session.getContainerPool();
    SPtr<NBwClass> clashing;
    if (container->firstObject(clashing) != 0) {
        containers.removeContainer(*container, 1);
        return 1;
    }
    QYX_TRACE(2, "NBwClass::insertObj(): instance already exists for other subsidiary/group: "
                     << object.getKeyString());
    if (NBaTrace::levelSetting >= 5) {
        std::string keys;
        for (std::int32_t step = 0; step == 0; step = container->nextObject(clashing))
            keys += " " + clashing->getKeyString();
        QYX_TRACE(5, "Clashes with following object(s): " << keys);
    }
    alreadyAvailable(object);
    containers.removeContainer(*container, 1);
    return 0;
}

std::uint32_t checkUpdate(NBwClass& object)
{
    if (uniqueCheck(object, 0) == 0) return object.reportStatus(VxError, VxMsgUniquenessFailed);
    if (object.checkMustReferences() == 0) {
        if (object.getClassDesc()->getIsMltfDesc()) return 0;
        return object.reportStatus(VxError, VxMsgUpdateObjectFailed);
    }
    if (object.isLockedByOther() != 0 || object.isEmbeddedLockedByOther(1) != 0)
        return object.reportStatus(VxError, VxMsgUpdateObjectFailed);

    CountTest test;
    if (object.getClassDesc()->getOptimisticCountIndex() >= 0) {
        test = advanceCount(object);
        // A failed read would give a count below the stored one, which a
        // later stale write could pass: the entry fails instead. A row that
        // is gone fails at the latest-version read below.
        if (test.read != 1 && test.read != 2) return entryFailure(object, VxMsgUpdateObjectFailed, test.read == 4);
    }
    if (!test.holds) {
        const std::int32_t read = adoptLatest(object);
        if (read != 1) return entryFailure(object, VxMsgUpdateObjectFailed, read == 4);
        if (object.optimisticCheck() == 0) return object.reportStatus(VxError, VxMsgUpdateObjectFailed);
        object.dropLatestDbVersion();
    }
    const std::int32_t result = updateRow(object);
    if (result == 1) return 0;
    return entryFailure(object, VxMsgUpdateObjectFailed, result == 4);
}

std::uint32_t checkInsert(NBwClass& object)
{
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    if (object.isInserted() == 0 && !desc->getIsLoggingDesc()) return 0;
    if (object.checkMustReferences() == 0) {
        if (desc->getIsMltfDesc()) return 0;
        return object.reportStatus(VxError, VxMsgInsertObjectFailed);
    }
    if (uniqueCheck(object, 1) == 0) return object.reportStatus(VxError, VxMsgUniquenessFailed);
    if (object.isEmbeddedLockedByOther(0) != 0) return object.reportStatus(VxError, VxMsgInsertObjectFailed);
    const std::int32_t countIndex = desc->getOptimisticCountIndex();
    if (countIndex >= 0) {
        object.ensureLoaded(countIndex);
        // Kept for the undo as well: a failed confirm leaves the count as
        // it was.
        setOptimisticCount(object, 0);
    }
    const std::int32_t result = insertObj(object);
    if (result == 1) return 0;
    return entryFailure(object, VxMsgInsertObjectFailed, result == 4);
}

std::uint32_t checkDelete(NBwClass& object, NBwDeletedObjects& deleted, NBwConfirmList& changeLog)
{
    if (object.isReplacement() != 0) return 0;
    if (object.isLockedByOther() != 0 || object.isEmbeddedLockedByOther(2) != 0)
        return object.reportStatus(VxError, VxMsgDeleteObjectFailed);

    bool gone = false;
    const CountTest test = optimisticCountTest(object);
    if (!test.holds) {
        const std::int32_t read = adoptLatest(object);
        if (read == 1) {
            NBaSession& session = sessionOf(object);
            if (session.hasSubsidiaryIds(*object.getClassDesc()) != 0 &&
                !sameSubsidiary(object)) {
                QYX_TRACE(2, "NBwClass::checkDbAndUpdate(): latest db version matched a higher level subsidiary "
                             "instance. Exact matched already deleted");
                object.dropLatestDbVersion();
                gone = true;
            } else {
                if (object.optimisticCheck() == 0) return object.reportStatus(VxError, VxMsgDeleteObjectFailed);
                object.dropLatestDbVersion();
            }
        } else if (read == 2) {
            gone = true;
        } else {
            return entryFailure(object, VxMsgDeleteObjectFailed, read == 4);
        }
    }
    if (object.enforceDelRef(deleted, changeLog) == 0)
        return object.reportStatus(VxError, VxMsgDeleteObjectFailed);
    if (gone) return 0;
    const std::int32_t result = deleteRow(object);
    if (result == 1) {
        deleted.push_back(SPtr<NBwClass>(&object));
        return 0;
    }
    return entryFailure(object, VxMsgDeleteObjectFailed, result == 4);
}

std::uint32_t checkDependency(NBwClass& object)
{
    if (optimisticCountTest(object).holds) return 0;
    if (adoptLatest(object) != 1 || object.optimisticCheck() == 0)
        return object.reportStatus(VxError, VxMsgDependencyCheckFailed);
    object.dropLatestDbVersion();
    return 0;
}

}  // namespace

// ---- Database work of an entry ---------------------------------------------------------

const NBwClass* takeDuplicateInsert() noexcept
{
    const NBwClass* object = duplicateInsert;
    duplicateInsert = nullptr;
    return object;
}

std::int32_t insertObj(NBwClass& object)
{
    NBaSession& session = sessionOf(object);
    NDbClass& connection = connectionOf(session);
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    const std::int32_t mode = session.hasSubsidiaryIds(*desc) != 0 ? desc->getSubsidiaryMode() : 0;
    if (mode <= 2 && connection.knowsDatabase() && desc->isKeyUniquelyIndexed()) {
        // A unique index over the key refuses a duplicate, and this database's
        // refusal is read as one: the INSERT alone decides.
    } else if (mode <= 2) {
        // The key's rows in the database alone: the object itself is pooled
        // as inserted and would count with the pool's adjustment.
        std::int32_t count = 0;
        const std::int32_t result = countByKey(session, object.getKey(), count, 1);
        if (result != 1) return result;
        if (count > 0) {
            alreadyAvailable(object);
            duplicateInsert = &object;
            return 0;
        }
    } else {
        const std::int32_t clash = subsidiaryClash(object, mode);
        if (clash != 1) return clash;
    }
    const std::int32_t result = connection.insertObject(object);
    if (result == 1) return 1;
    const std::int32_t kind = NBwClass::classifyDbError(connection);
    if (kind == 5) {
        object.reportStatus(VxError, VxMsgUniquenessFailed);
        alreadyAvailable(object);
        duplicateInsert = &object;
        return 0;
    }
    return kind == 4 ? 4 : result;
}

std::int32_t updateRow(NBwClass& object)
{
    NDbClass& connection = connectionOf(sessionOf(object));
    const std::int32_t result = connection.updateObject(object);
    if (result == 1) return 1;
    const std::int32_t kind = NBwClass::classifyDbError(connection);
    if (kind == 5) {
        object.reportStatus(VxError, VxMsgUniquenessFailed);
        return 0;
    }
    return kind == 4 ? 4 : result;
}

std::int32_t deleteRow(NBwClass& object)
{
    NDbClass& connection = connectionOf(sessionOf(object));
    object.ensureLoaded(-2);
    if (object.getClassDesc()->getLockMode() == 1) {
        const std::int32_t removed = object.purgeLockRecord();
        if (removed != 1 && removed != 2) return removed;
    }
    const std::int32_t result = connection.deleteObject(object);
    if (result == 1) return 1;
    return NBwClass::classifyDbError(connection) == 4 ? 4 : result;
}

std::int32_t advanceOptimisticCount(NBwClass& object)
{
    if (object.getClassDesc()->getOptimisticCountIndex() < 0) return 1;
    return advanceCount(object).read;
}

std::int32_t readOptimisticCount(NBwClass& object, std::int32_t& count)
{
    NDbClass& connection = connectionOf(sessionOf(object));
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    const SPtr<NBwAttrInfo> countAttribute = desc->getAttrInfo(desc->getOptimisticCountIndex());
    const std::int32_t result = connection.getTransCount(object.getKey(), countAttribute, count);
    if (result == 1 || result == 2) return result;
    return NBwClass::classifyDbError(connection) == 4 ? 4 : result;
}

std::int32_t uniqueCheck(NBwClass& object, std::int32_t forInsert)
{
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    if (!desc->getHasUniques()) return 1;
    if (desc->areUniquesIndexed()) {
        QYX_TRACE(5, "Unique check skipped (leave to database index).");
        return 1;
    }
    NBaSession& session = sessionOf(object);
    SPtr<NBaSelInfo> selection(new NBaSelInfo(desc, VxNonStandardSelect, 1, 0));
    if (forInsert == 0) {
        // Every other row: NOT (k1 = v1 AND k2 = v2 ...). One "<>" per key
        // attribute would also leave out the rows that share a single key
        // value with the object.
        std::unique_ptr<NBaSelNode> sameKey;
        for (std::int32_t index = desc->getKeyCount() - 1; index >= 0; --index) {
            object.ensureLoaded(index);
            std::unique_ptr<NBaSelNode> part =
                selection->makeAttrCompare(index, object.getKey()->keyPartText(index), selKindEqual);
            sameKey = sameKey ? std::make_unique<NBaSelAndOr>(selKindAnd, std::move(sameKey), std::move(part))
                              : std::move(part);
        }
        if (sameKey) selection->addCondition(selKindAnd, std::make_unique<NBaSelNot>(std::move(sameKey)));
    }
    bool changed = forInsert != 0;
    bool nullUnique = false;
    for (std::int32_t index = desc->getKeyCount(); index < desc->getAttrCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = desc->getAttrInfo(index);
        if (!attribute) continue;
        object.ensureLoaded(index);
        const SPtr<NBwData> value = object.getClassData()->getValue(index);
        if (value && (value->state & NBwData::changedAgain) != 0 && (value->state & NBwData::changedOnce) == 0)
            changed = true;
        if (!attribute->isUnique()) continue;
        if (!value || value->isNull()) {
            nullUnique = true;
        } else {
            selection->addAttrCompare(index, value->textValue(), selKindEqual);
        }
    }
    if (!changed) {
        QYX_TRACE(5, "Unique check skipped (no changes detected).");
        return 1;
    }
    // As in SQL, a NULL equals no value: unique values with a NULL among
    // them conflict with no row, whether or not an index guards them.
    if (nullUnique) {
        QYX_TRACE(5, "Unique check skipped (NULL value).");
        return 1;
    }
    QYX_TRACE(5, "Going to unique check ...");
    std::string groupId;
    std::string subsidiaryId;
    const std::int32_t mode = session.hasSubsidiaryIds(*desc) != 0 ? desc->getSubsidiaryMode() : 0;
    if (mode != 0) {
        groupId = subsidiaryText(*object.getClassData(), "subsidiarygroupid");
        subsidiaryId = subsidiaryText(*object.getClassData(), "subsidiaryid");
    }
    std::int32_t count = 0;
    if (countForSelection(session, *selection, count, mode, groupId, subsidiaryId, 1) != 1)
        raiseError(VxMsgBadContainer, desc->getName());
    return count == 0 ? 1 : 0;
}

std::uint32_t checkMandatory(NBwClass& object, std::int32_t reportAll)
{
    object.ensureLoaded(-2);
    const SPtr<NBwClDesc>& desc = object.getClassDesc();
    std::uint32_t code = 0;
    const std::int32_t first = object.isPersistent() != 0 ? desc->getKeyCount() : 0;
    for (std::int32_t index = first; index < desc->getAttrCount(); ++index) {
        const SPtr<NBwAttrInfo> attribute = desc->getAttrInfo(index);
        if (!attribute || !isPlainColumn(*attribute)) continue;
        object.ensureLoaded(index);
        if (!isNullAt(object.getClassData(), index)) continue;
        SPtr<NBaPropRes> result;
        attribute->getProperty(propIdMandatory, result, std::string());
        if (!result || result->getBool() == 0) continue;
        code = createStatus(VxError, VxMsgMandatoryCheckFailed, attribute->getName(), desc->getName())->getCode();
        if (reportAll != 1) break;
    }
    return code;
}

std::uint32_t checkMandatoryFields(NBaSession& session, std::int32_t masterId)
{
    if (masterId == -1) return 0;
    NBwConfirmList list;
    buildConfirmList(session, masterId, list);
    std::uint32_t first = 0;
    for (std::int32_t i = 0; i < list.getSize(); ++i) {
        const NBwConfirm& entry = list.getAt(i);
        if (entry.action == NBwConfirm::actionNothing || entry.action == NBwConfirm::actionDelete) continue;
        const std::uint32_t code = checkMandatory(*entry.object, 1);
        if (first == 0) first = code;
    }
    return first;
}

std::uint32_t checkDbAndUpdate(NBwClass& object, std::int32_t action, NBwDeletedObjects& deleted,
                               NBwConfirmList& changeLog)
{
    switch (action) {
    case NBwConfirm::actionUpdate: return checkUpdate(object);
    case NBwConfirm::actionInsert: return checkInsert(object);
    case NBwConfirm::actionDelete: return checkDelete(object, deleted, changeLog);
    case NBwConfirm::actionCheck: return checkDependency(object);
    default: return 0;
    }
}
