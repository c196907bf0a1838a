// Lookup by key: the object pool first, then the row of the key; for
// classes whose rows exist per subsidiary the most specific instance the
// session may see. And the walks along reference paths to an object or to
// the container of a container reference.
#include "objects/lookup.h"

#include <utility>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/attr_info.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "metadata/ref_desc.h"
#include "objects/bw_class.h"
#include "objects/container.h"
#include "objects/object_pool.h"
#include "objects/session.h"

namespace {

// An id of "~" marks a row that is not bound to one subsidiary or one group. The probes write it
// into the key, and readRowByKey counts a row as specific when its id differs from it.
const std::string everyId = "~";

// The value of the key's attribute of that name; none when the class has no
// such attribute.
SPtr<NBwData> keyValue(const NBwKey& key, const std::string& name)
{
    const std::int32_t index = key.getDesc()->getAttrIndex(name, 0);
    return index >= 0 ? key.getValue(index) : SPtr<NBwData>();
}

// A missing attribute, a null value and an empty text all read as empty, so callers need only one
// test for an id that was not given.
std::string textOf(const SPtr<NBwData>& value) { return value && !value->isNull() ? value->getText(1) : std::string(); }

void setText(const SPtr<NBwData>& value, const std::string& text)
{
    // A class may have only one of the two id attributes; the write for the absent one does
    // nothing.
    if (value) value->setText(text);
}

// A lookup's failure: the connection's pending errors become statuses. A
// serialization failure (4) or a duplicate key (5) is answered as such;
// otherwise the failing result stays, so that a failure never reads as
// found.
std::int32_t classifiedFailure(NBaSession& session, std::int32_t result)
{
    // With a result of 0, a kind of 4 answers 4, while a kind that is neither 4 nor 5 answers 0.
    // Without a connection there is nothing to classify and the result passes through.
    NDbClass* connection = session.getDbConnection();
    if (connection == nullptr) return result;
    const std::int32_t kind = NBwClass::classifyDbError(*connection);
    return kind == 4 || kind == 5 ? kind : result;
}

// One probe for exactly the ids now in the key. Lock mode 0 reads without a lock; any other mode
// goes through the session's locks. getByKeySubsidiary takes a 2 from either branch as "try the
// next pair".
std::int32_t probeByKey(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode, SPtr<NBwClass>& result,
                        std::int32_t check, std::int32_t lockMode, const std::string& lockDetails)
{
    if (lockMode != 0) return session.locks().getByKeyWithLock(session, key, mode, result, lockDetails, check);
    return NBwClass::getByKeyPlain(session, key, mode, result, check);
}

// The path's first name and the rest after the first ".".
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    // "a.b.c" gives "a" and "b.c"; "a" gives "a" and an empty rest, which ends the recursion of
    // getObjectByRefPath.
    const std::string::size_type dot = path.find('.');
    if (dot == std::string::npos) return {path, std::string()};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

}  // namespace

// ---- NBwLookupLink: classes without subsidiary support and references ----

std::int32_t NBwLookupLink::selectSubsidiaryInstances(NBaSession&, const SPtr<NBwKey>&, std::int32_t, std::int32_t,
                                                      const std::string&, const std::string&,
                                                      std::vector<SPtr<NBwClass>>&)
{
    // The 0 makes readRowByKey raise VxMsgBadContainer, so a class with subsidiary ids but no
    // container layer fails loudly instead of reading as not found.
    return 0;
}

NBwLookupLink& NBwLookupLink::standard()
{
    // Built on first use and shared by every session without a link of its own; it has no data
    // members, so sharing carries nothing from one session to another.
    static NBwLookupLink link;
    return link;
}

NBwLookupLink& NBaSession::lookups() const noexcept
{
    return lookupLink != nullptr ? *lookupLink : NBwLookupLink::standard();
}

// ---- Lookup by key ----

std::int32_t NBwClass::getByKey(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                SPtr<NBwClass>& result, std::int32_t check, std::int32_t lockMode,
                                const std::string& lockDetails)
{
    if (session.hasSubsidiaryIds(*key->getDesc()) != 0)
        return getByKeySubsidiary(session, key, mode, result, check, lockMode, lockDetails);
    return probeByKey(session, key, mode, result, check, lockMode, lockDetails);
}

// Ids missing from the key are filled from the session, then the subsidiary mode decides which
// pairs are tried. With ids "S1" and "G1", mode 3 tries (S1, G1), (S1, ~), (~, G1) and (~, ~),
// from the most to the least specific. The probes write into the caller's key, so the key must not
// be in use elsewhere meanwhile.
std::int32_t NBwClass::getByKeySubsidiary(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                          SPtr<NBwClass>& result, std::int32_t check, std::int32_t lockMode,
                                          const std::string& lockDetails)
{
    NBwClDesc& desc = *key->getDesc();
    std::string subsidiaryId = textOf(keyValue(*key, keySubsidiaryIdName));
    if (subsidiaryId.empty()) subsidiaryId = session.getSubsidiaryId();
    std::string groupId = textOf(keyValue(*key, keySubsidiaryGroupIdName));
    if (groupId.empty()) groupId = session.getSubsidiaryGroupId(desc);

    // The (subsidiary id, group id) pairs in the order they are tried.
    std::vector<std::pair<std::string, std::string>> probes;
    switch (session.getSubsidiaryMode(desc)) {
    case 1:
        probes = {{subsidiaryId, everyId}};
        break;
    case 2:
        probes = {{everyId, groupId}};
        break;
    case 3:
    case 4:
        probes = {{subsidiaryId, groupId}, {subsidiaryId, everyId}, {everyId, groupId}, {everyId, everyId}};
        break;
    // Any other mode leaves the probes empty: nothing is read and the answer stays 2, not found.
    default:
        break;
    }

    // The key keeps the pair that found the row; otherwise, and when a
    // probe raises, it gets the pair computed above.
    const SPtr<NBwData> subsidiaryValue = keyValue(*key, keySubsidiaryIdName);
    const SPtr<NBwData> groupValue = keyValue(*key, keySubsidiaryGroupIdName);
    const auto setPair = [&](const std::string& subsidiary, const std::string& group) {
        setText(subsidiaryValue, subsidiary);
        setText(groupValue, group);
    };
    std::int32_t found = 2;
    try {
        for (const auto& [subsidiary, group] : probes) {
            setPair(subsidiary, group);
            found = probeByKey(session, key, mode, result, check, lockMode, lockDetails);
            // Only a 2 moves on to the next pair. A failure ends the search too, otherwise a less
            // specific row could be returned although the more specific one merely could not be
            // read.
            if (found != 2) break;
        }
    } catch (...) {
        setPair(subsidiaryId, groupId);
        throw;
    }
    // The pair put back is the computed one, not the key's first state: a key that came with an
    // empty subsidiary id leaves with the session's.
    if (found != 1) setPair(subsidiaryId, groupId);
    return found;
}

// Answers 1 for found, 2 for not found, and other values for failures. The pool decides when it
// answers 0 (object present) or 2; otherwise the row is read and a new object enters the pool. The
// result is null on failure, except that a changed row answers 0 with the pooled object still in
// the result.
std::int32_t NBwClass::getByKeyPlain(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                     SPtr<NBwClass>& result, std::int32_t check)
{
    NBwOPool& pool = session.getObjectPool();
    SPtr<NBwClass> pooled;
    const std::int32_t answer = pool.findByKey(key, pooled);
    if (answer == 2) {
        // The key names an object of an unrelated class.
        result = nullptr;
        return 2;
    }
    if (answer == 0) {
        // An object deleted in the pool counts as not found without a look at the database, where
        // its row may still exist.
        if (pooled->isDeleted() != 0) {
            result = nullptr;
            return 2;
        }
        result = pooled;
        // A check of 0 takes the pooled object as it stands, without reading its row again.
        if (check == 0) return 1;
        const std::int32_t read = pooled->adoptLatestDbVersion();
        if (read != 1) {
            pooled->dropLatestDbVersion();
            result = nullptr;
            return classifiedFailure(session, read);
        }
        std::int32_t found = 1;
        // The comparison comes before dropLatestDbVersion, while the version just read is still
        // attached to the object. Both outcomes then drop it.
        if (pooled->optimisticCheck() == 0) {
            pooled->reportStatus(VxError, VxMsgDataChanged);
            found = 0;
        }
        pooled->dropLatestDbVersion();
        return found;
    }

    SPtr<NBwClassData> data;
    const std::int32_t read = readRowByKey(session, key, mode, data);
    if (read == 2) {
        result = nullptr;
        return 2;
    }
    // A read that answers 1 but delivers no data is turned into a 0, so the caller never gets
    // "found" together with a null result.
    if (read != 1 || !data) {
        result = nullptr;
        return classifiedFailure(session, read != 1 ? read : 0);
    }
    // The descriptor carried by the data goes before the key's, so the object is created for the
    // class its row belongs to; the key's serves only when the data has none.
    SPtr<NBwClass> object;
    (data->getDesc() ? data->getDesc() : key->getDesc())->createInstance(object, data);
    object->setPersistent();
    // The object is filed under the key of its own data, and before its reference paths are
    // refilled, so that a path leading back to it can find it in the pool.
    pool.enterReplacing(NBwOPool::poolKey(*object->getClassData()), object, SPtr<NBwClass>());
    object->applyTransientDefaults();
    if (object->getClassDesc()->getHasRefPath()) object->refillRefPathAttributes(check);
    // The values read count as set once, as those of a reload do.
    object->commitValueStates();
    result = object;
    return 1;
}

// Classes without subsidiary ids are read over the connection, whose answer is passed on
// unchanged. For the others the lookup link selects the candidate objects and the most specific
// one supplies the data. A missing connection or a failed selection raises instead of giving a
// code.
std::int32_t NBwClass::readRowByKey(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                    SPtr<NBwClassData>& data)
{
    NBwClDesc& desc = *key->getDesc();
    if (session.hasSubsidiaryIds(desc) == 0) {
        NDbClass* connection = session.getDbConnection();
        if (connection == nullptr) raiseError(VxMsgCannotConnect, std::string());
        return connection->getObjById(key, mode, data);
    }

    NBwLookupLink& lookups = session.lookups();
    std::vector<SPtr<NBwClass>> objects;
    if (lookups.selectSubsidiaryInstances(session, key, mode, session.getSubsidiaryMode(desc),
                                          textOf(keyValue(*key, keySubsidiaryGroupIdName)),
                                          textOf(keyValue(*key, keySubsidiaryIdName)), objects) == 0)
        raiseError(VxMsgBadContainer, desc.getName());
    if (objects.empty()) return 2;

    // A subsidiary instance before a group instance before any other.
    const std::int32_t subsidiaryIndex = desc.getAttrIndex(keySubsidiaryIdName, 0);
    const std::int32_t groupIndex = desc.getAttrIndex(keySubsidiaryGroupIdName, 0);
    // Takes the first object in the container's order whose id is not "~". A negative index means
    // the class lacks the attribute, so this rank is skipped.
    const auto firstWhere = [&](std::int32_t index) -> SPtr<NBwClass> {
        if (index < 0) return SPtr<NBwClass>();
        for (const SPtr<NBwClass>& object : objects) {
            if (textOf(object->getClassData()->getValue(index)) != everyId) return object;
        }
        return SPtr<NBwClass>();
    };
    // From the rows (~, ~), (~, G1) and (S1, ~) the last is chosen, for its subsidiary id; without
    // it (~, G1) is. If all are (~, ~), the first one serves.
    SPtr<NBwClass> chosen = firstWhere(subsidiaryIndex);
    if (!chosen) chosen = firstWhere(groupIndex);
    if (!chosen) chosen = objects.front();
    // Only the data leaves this method; getByKeyPlain builds its own object from it, and that one
    // enters the pool.
    data = chosen->getClassData();
    return 1;
}

// ---- Lookup by reference path ----

void NBwClass::getObjectByRefPath(const std::string& path, SPtr<NBwClass>& result, std::int32_t check,
                                  std::int32_t lockMode, const std::string& lockDetails)
{
    if (path.empty()) {
        result = this;
        // The end of the path is this object. A lock it already holds is not requested again;
        // otherwise it gets a master before the lock, and a negative answer from the lock raises.
        if (lockMode != 0 && holdsLock() == 0) {
            setMaster();
            if (static_cast<std::int32_t>(lock(lockMode, lockDetails)) < 0) raiseError(VxMsgGetObjectFailed);
        }
        return;
    }
    const auto [head, rest] = splitPath(path);
    const std::int32_t index = classDesc->getRefIndex(head);
    const SPtr<NBwRefDesc> reference = classDesc->getRefDesc(index);
    if (!reference->isSimple()) raiseError(VxMsgBadCardinality, head);

    SPtr<NBwClass> target;
    // The check and lock mode go along with every step, so they apply to the objects passed on the
    // way as well as to the last one.
    const std::int32_t deref = derefObj(index, target, check, -1, std::string(), lockMode, lockDetails);
    // A missing target raises only if the dereference answered 0 and the reference is checked;
    // otherwise the result is null, which callers must test for.
    if (!target) {
        if (deref == 0 && reference->getRefCheck() != VxNoCheck)
            raiseError(VxMsgRefMustFailed, head, classDesc->getName());
        result = nullptr;
        return;
    }
    target->getObjectByRefPath(rest, result, check, lockMode, lockDetails);
}

void NBwClass::getContainerByRefPath(const std::string& path, SPtr<NBwCont>& result, const NBaSelection* selection)
{
    const auto [head, rest] = splitPath(path);
    if (path.find('.') != std::string::npos) {
        SPtr<NBwClass> reached;
        // Steps before the last name are taken one at a time, without check or lock. Unlike in
        // getObjectByRefPath, a null object on the way raises here, as there is nothing to ask for
        // the container.
        getObjectByRefPath(head, reached, 0, 0, std::string());
        if (!reached) raiseError(VxMsgDerefFailed, head, classDesc->getName());
        reached->getContainerByRefPath(rest, result, selection);
        return;
    }
    const std::int32_t index = classDesc->getRefIndex(path);
    const SPtr<NBwRefDesc> reference = classDesc->getRefDesc(index);
    if (!reference->isContainer()) raiseError(VxMsgBadCardinality, path);
    getRefContainer(index, result, selection);
    SPtr<NBwClass> first;
    // A VxMust reference needs at least one object: no container, or one without a first object,
    // raises.
    if (reference->getRefCheck() == VxMust && (!result || result->firstObject(first) != 0 || !first))
        raiseError(VxMsgRefMustFailed, path, classDesc->getName());
}
