/*
 * Keeps one set of prepared ODBC statements per class and connection and runs the object, key and
 * blob operations on them. An operation takes the object's key through keyOf() or is handed one,
 * fetches its statement through a typed accessor and returns what that statement answers. The
 * non-blob accessors pass through usableStatm(), which replaces a statement that markFailed()
 * flagged earlier; the blob accessors take the slot as it is. Result lists live beside the
 * statements in an array of owned pointers, which handles address by index, while count() and
 * exists() use a list that lasts for one call.
 */
#include "odbc/statement_set.h"

#include <algorithm>

#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "odbc/binders.h"
#include "odbc/blob_statements.h"
#include "odbc/connection.h"
#include "odbc/object_list.h"
#include "odbc/object_link.h"
#include "odbc/single_statements.h"
#include "odbc/write_statements.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmSet, NBaRefCount, 0xFFFF)

NDbListHandle::NDbListHandle(const SPtr<NBwClDesc>& descriptor) : classDesc(descriptor) {}

// Defined here, where the set and the descriptor are complete types; the header declares the
// handle while both are only forward declared.
NDbListHandle::~NDbListHandle() = default;

// The two ODBC handle parameters are unnamed and ignored: makeStatm() asks the connection instead.
// The slots are filled in the body, after all members are initialised, because each statement
// receives this set and its handle comes through the connection member.
NDbStatmSet::NDbStatmSet(NDbSessionLink* session_, SQLHENV, SQLHDBC, const SPtr<NBwClDesc>& descriptor,
                         NDbClass* connection_)
    : session(session_), classDesc(descriptor), connection(connection_)
{
    if (!descriptor) return;
    for (std::int32_t slot = 0; slot < StatmSlotCount; ++slot) {
        const auto place = static_cast<StatmSlot>(slot);
        setStatm(place, makeStatm(place));
    }
}

std::unique_ptr<NDbStatm> NDbStatmSet::makeStatm(StatmSlot slot)
{
    // Asked for on each call, so a statement made as a replacement after a reconnect gets the
    // handle that is valid then.
    const SQLHDBC hdbc = getHdbc();
    switch (slot) {
    case GetObjById: return std::make_unique<NDbStatmGetObjById>(session, hdbc, classDesc, this);
    case NextKey: return std::make_unique<NDbStatmNextKey>(session, hdbc, classDesc, this);
    case UpdateBlob: return std::make_unique<NDbStatmUpdateBlob>(session, hdbc, classDesc, this);
    case GetBlob: return std::make_unique<NDbStatmGetBlob>(session, hdbc, classDesc, this);
    case TransCount: return std::make_unique<NDbStatmTransCount>(session, hdbc, classDesc, this);
    case Update: return std::make_unique<NDbStatmUpdate>(session, hdbc, classDesc, this);
    case Insert: return std::make_unique<NDbStatmInsert>(session, hdbc, classDesc, this);
    case Delete: return std::make_unique<NDbStatmDelete>(session, hdbc, classDesc, this);
    default: return nullptr;
    }
}

void NDbStatmSet::markFailed(const NDbStatm* statm)
{
    if (statm == nullptr) return;
    // The two blob places are left out on purpose. A pointer that matches none of these places,
    // such as a result list's, marks nothing.
    for (const StatmSlot slot : {GetObjById, NextKey, TransCount, Update, Insert, Delete}) {
        if (getStatm(slot) == statm) failed.at(static_cast<std::size_t>(slot)) = true;
    }
}

NDbStatm* NDbStatmSet::usableStatm(StatmSlot slot)
{
    const auto at = static_cast<std::size_t>(slot);
    // Only the flagged place is remade, on its next use. Until then the failed statement stays in
    // its slot, so a pointer to it remains valid; after this step, references obtained earlier
    // from the accessor are dangling.
    if (failed.at(at) && classDesc) {
        failed.at(at) = false;
        QYX_TRACE(2, "NDbStatmSet::usableStatm(): a failed statement of " << classDesc->getName()
                                                                         << " is made anew");
        // The new statement is made first; the failed one drops its handle.
        statements.at(at) = makeStatm(slot);
    }
    return statements.at(at).get();
}

// The empty descriptor makes the delegated constructor return before it fills any slot, so the
// typed accessors of such a set throw.
NDbStatmSet::NDbStatmSet(NDbSessionLink* session_, SQLHENV henv_, SQLHDBC hdbc_, NDbClass* connection_)
    : NDbStatmSet(session_, henv_, hdbc_, SPtr<NBwClDesc>(), connection_)
{
}

NDbStatmSet::~NDbStatmSet()
{
    // Lists whose handles went without destroying them go with the set.
    for (NDbObjList*& list : lists) {
        // Slots emptied by destroyList() are null here, and deleting null does nothing.
        delete list;
        list = nullptr;
    }
    for (auto slot = statements.rbegin(); slot != statements.rend(); ++slot) slot->reset();
}

SQLHENV NDbStatmSet::getHenv() const noexcept
{
    return connection != nullptr ? connection->getHenv() : SQL_NULL_HENV;
}

SQLHDBC NDbStatmSet::getHdbc() const noexcept
{
    return connection != nullptr ? connection->getHdbc() : SQL_NULL_HDBC;
}

void NDbStatmSet::setStatm(StatmSlot slot, std::unique_ptr<NDbStatm> statm)
{
    // The assignment destroys the statement that was in the place. A slot outside the array makes
    // at() throw std::out_of_range.
    statements.at(static_cast<std::size_t>(slot)) = std::move(statm);
}

// The handle is written only after everything that can throw, and its old index is simply
// overwritten. A handle that still holds a list should therefore go through destroyList() first,
// or the old list stays in the array until the set is destroyed.
std::int32_t NDbStatmSet::createList(NDbListHandle& handle, NBaSelInfo& query, std::int32_t first,
                                     std::int32_t second, std::int32_t subsidiaryFlag, const std::string& text1,
                                     const std::string& text2)
{
    std::unique_ptr<NDbObjList> list = connection->makeList(*this, handle.classDesc, subsidiaryFlag, text1, text2);
    list->enterAsCurrent();
    // The connection's debugging limit caps every list's own maximum.
    const std::int32_t limit = connection->getDebugRowLimit();
    // With a limit of 100, a maximum of 500 becomes 100, 50 stays 50, and 0 or less becomes 100. A
    // limit of 0 or less leaves the maximum as passed.
    if (limit > 0) second = second > 0 ? std::min(second, limit) : limit;
    list->prepare(query, first, second);
    // The list is given up only once its slot holds it.
    lists.push_back(list.get());
    list.release();
    handle.listIndex = static_cast<std::int32_t>(lists.size() - 1);
    handle.statmSet = this;
    return 1;
}

std::int32_t NDbStatmSet::destroyList(NDbListHandle& handle)
{
    if (handle.listIndex >= 0 && static_cast<std::size_t>(handle.listIndex) < lists.size()) {
        // The slot is emptied, not erased, because other handles hold indexes into the array. With
        // three lists, destroying index 1 leaves index 2 valid, and the next list gets index 3.
        // Emptying it before the delete keeps getList() from returning a list that is being
        // destroyed.
        NDbObjList*& slot = lists[static_cast<std::size_t>(handle.listIndex)];
        NDbObjList* list = slot;
        slot = nullptr;
        delete list;
    }
    handle.listIndex = -1;
    // Must stay behind the last use of the set's members, since the handle may hold the last
    // reference to the set.
    handle.statmSet.reset();
    return 1;
}

NDbObjList* NDbStatmSet::getList(std::int32_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= lists.size()) return nullptr;
    return lists[static_cast<std::size_t>(index)];
}

// The list is a local that never enters the list array, so it is destroyed on both paths. Only
// NDbException becomes a 0; other exceptions pass through. The caller's result is assigned after
// the query has answered, so it keeps its former value on failure.
template <class Ask>
std::int32_t NDbStatmSet::askTemporaryList(const SPtr<NBwClDesc>& descriptor, std::int32_t subsidiaryFlag,
                                           const std::string& text1, const std::string& text2, Ask&& ask)
{
    try {
        NDbObjList list(session, this, descriptor, subsidiaryFlag, text1, text2);
        ask(list);
        return 1;
    } catch (const NDbException& exception) {
        connection->reportDbException(exception);
        return 0;
    }
}

std::int32_t NDbStatmSet::count(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& result,
                                std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2)
{
    return askTemporaryList(descriptor, subsidiaryFlag, text1, text2,
                            [&](NDbObjList& list) { result = list.getCount(query); });
}

std::int32_t NDbStatmSet::exists(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& result,
                                 std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2)
{
    return askTemporaryList(descriptor, subsidiaryFlag, text1, text2,
                            [&](NDbObjList& list) { result = list.exists(query); });
}

void NDbStatmSet::resetBlobBytesSent()
{
    if (NDbStatm* blobWrite = getStatm(UpdateBlob)) blobWrite->resetBytesSent();
}

// --- The statements ---------------------------------------------------------------

namespace {

template <class Statm>
Statm& typedStatm(NDbStatm* statm)
{
    // A dynamic_cast of null gives null, so an empty place and a statement of another kind both
    // end in the same exception.
    auto* typed = dynamic_cast<Statm*>(statm);
    if (typed == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    return *typed;
}

// The object's key over its current values.
SPtr<NBwKey> keyOf(NDbObject& object)
{
    // makeDbKey() fills this slot. Throwing when it stays empty lets the callers dereference the
    // key without a check.
    SPtr<NBwKey> key;
    object.makeDbKey(key);
    if (!key) QYX_DB_THROW(NDbException::DatabaseFailure);
    return key;
}

}  // namespace

NDbStatmGetObjById& NDbStatmSet::getObjByIdStatm() { return typedStatm<NDbStatmGetObjById>(usableStatm(GetObjById)); }
NDbStatmNextKey& NDbStatmSet::nextKeyStatm() { return typedStatm<NDbStatmNextKey>(usableStatm(NextKey)); }
// The blob accessors use getStatm() and can be const: their places are never marked failed, and a
// replacement would lose the state of a running transfer.
NDbStatmUpdateBlob& NDbStatmSet::updateBlobStatm() const { return typedStatm<NDbStatmUpdateBlob>(getStatm(UpdateBlob)); }
NDbStatmGetBlob& NDbStatmSet::getBlobStatm() const { return typedStatm<NDbStatmGetBlob>(getStatm(GetBlob)); }
NDbStatmTransCount& NDbStatmSet::transCountStatm() { return typedStatm<NDbStatmTransCount>(usableStatm(TransCount)); }
NDbStatmUpdate& NDbStatmSet::updateStatm() { return typedStatm<NDbStatmUpdate>(usableStatm(Update)); }
NDbStatmInsert& NDbStatmSet::insertStatm() { return typedStatm<NDbStatmInsert>(usableStatm(Insert)); }
NDbStatmDelete& NDbStatmSet::deleteStatm() { return typedStatm<NDbStatmDelete>(usableStatm(Delete)); }

// --- Operations of the entry points ------------------------------------------------

std::int32_t NDbStatmSet::getObjById(NBwKey& key, std::int32_t mode, SPtr<NBwClassData>& data)
{
    NDbStatmGetObjById& statm = getObjByIdStatm();
    // The mode is set on the shared statement before each execution, so that a read does not run
    // with the mode of the previous one.
    statm.setSelectMode(mode);
    return statm.execute(data, key);
}

std::int32_t NDbStatmSet::deleteByKey(NBwKey& key, const std::string& className)
{
    SPtr<NBwClassData> data(new NBwClassData(classDesc, std::string(), std::string()));
    // Key value k goes to position k of the record, so this relies on the key attributes being the
    // first of the class, in key order. The smaller count ends the loop: a key of 2 values and a
    // record of 5 fill positions 0 and 1.
    for (std::int32_t k = 0; k < key.getKeyCount() && k < data->getValueCount(); ++k)
        data->getValues().setAt(k, key.getValue(k));
    return deleteStatm().removeObject(className, *data, key);
}

std::int32_t NDbStatmSet::deleteObject(NDbObject& object, const std::string& className)
{
    const SPtr<NBwKey> key = keyOf(object);
    return deleteStatm().removeObject(className, object.getDbClassData(), *key);
}

std::int32_t NDbStatmSet::insertObject(NDbObject& object)
{
    // An insert passes no key, where updateObject() passes the one built from the object's current
    // values.
    return insertStatm().execute(object.getDbClassData(), nullptr);
}

std::int32_t NDbStatmSet::updateObject(NDbObject& object)
{
    const SPtr<NBwKey> key = keyOf(object);
    return updateStatm().execute(object.getDbClassData(), key.get());
}

std::int32_t NDbStatmSet::nextKey(NDbObject& object)
{
    const SPtr<NBwKey> key = keyOf(object);
    // The statement takes the record through an SPtr, so the object's own record is wrapped, not a
    // copy.
    SPtr<NBwClassData> data(&object.getDbClassData());
    return nextKeyStatm().execute(data, *key);
}

std::int32_t NDbStatmSet::transCount(NBwKey& key, const SPtr<NBwAttrInfo>& countAttribute, std::int32_t& count)
{
    return transCountStatm().execute(key, countAttribute, count);
}

std::int32_t NDbStatmSet::getBlob(NDbObject& object, std::int32_t attrIndex, void* buffer, std::int32_t& length,
                                  std::int32_t& last, std::int32_t& null)
{
    const SPtr<NBwKey> key = keyOf(object);
    // The statement takes last, null and length in another order than this method does. All three
    // are std::int32_t references, so the compiler would not notice a swap.
    return getBlobStatm().execute(object.getDbClassData(), *key, attrIndex, buffer, last, null, length);
}

std::int32_t NDbStatmSet::putBlob(NDbObject& object, std::int32_t attrIndex, const void* piece, std::int32_t length)
{
    const SPtr<NBwKey> key = keyOf(object);
    return updateBlobStatm().execute(object.getDbClassData(), *key, attrIndex, piece, length);
}

std::int32_t NDbStatmSet::endPutBlob(NDbObject& object, std::int32_t attrIndex)
{
    const SPtr<NBwKey> key = keyOf(object);
    return updateBlobStatm().endPut(object.getDbClassData(), *key, attrIndex, 0);
}

std::int32_t NDbStatmSet::isBlobNull(NDbObject& object, std::int32_t attrIndex)
{
    const SPtr<NBwKey> key = keyOf(object);
    return getBlobStatm().isNull(object.getDbClassData(), *key, attrIndex);
}

void NDbStatmSet::cancelBlob()
{
    // Both accessors throw when the set has no statements, whereas resetBlobBytesSent() then does
    // nothing.
    getBlobStatm().close();
    updateBlobStatm().cancel();
}
