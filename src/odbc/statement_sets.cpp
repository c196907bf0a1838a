// The connection's statement sets, result-list handles, blob transfer state,
// the calls of the statements and binders, and the query services the SQL
// writer asks of the connection.
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/data.h"
#include "odbc/binders.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/object_list.h"
#include "odbc/session_link.h"

// --- Statement sets ----------------------------------------------------------------

std::string NDbClass::statmSetKey(const std::string& className, bool subsidiaryIds)
{
    // The control character keeps both variants of a class apart in the one map: class "Order" is
    // stored under "Order" without subsidiary ids and under "Order\x01" with them.
    return subsidiaryIds ? className + '\x01' : className;
}

SPtr<NDbStatmSet> NDbClass::getStatmSet(const SPtr<NBwClDesc>& descriptor)
{
    // Without a session the plain set is used. Whatever nonzero answer the session gives is
    // reduced to the flag 1, as the key only tells zero from nonzero.
    const bool subsidiaryIds = session != nullptr && session->hasSubsidiaryIds(*descriptor) != 0;
    return getListStatmSet(descriptor, subsidiaryIds ? 1 : 0);
}

SPtr<NDbStatmSet> NDbClass::getListStatmSet(const SPtr<NBwClDesc>& descriptor, std::int32_t subsidiaryFlag)
{
    // The key is stored before the lookup, so it names the set asked for last, whether that set is
    // found or made. doStartTrans clears it again to send error reads to the connection.
    currentStatmSetKey = statmSetKey(descriptor->getName(), subsidiaryFlag != 0);
    SPtr<NDbStatmSet> set;
    if (statmSets.lookup(currentStatmSetKey, set)) return set;
    set = new NDbStatmSet(session, henv, hdbc, descriptor, this);
    // The map holds a reference of its own, so the set outlives the caller's pointer and later
    // calls with the same key share it.
    statmSets.setAt(currentStatmSetKey, set);
    return set;
}

std::int32_t NDbClass::createList(NDbListHandle& handle, NBaSelInfo& query, std::int32_t first, std::int32_t second,
                                  std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2)
{
    // This stands before the try block, so an exception raised here goes to the caller instead of
    // being reported and answered with 0.
    refuseDuringBlobTransfer();
    try {
        SPtr<NDbStatmSet> set = getListStatmSet(handle.classDesc, subsidiaryFlag);
        return set->createList(handle, query, first, second, subsidiaryFlag, text1, text2);
    } catch (const NDbException& exception) {
        reportDbException(exception);
        return 0;
    }
}

std::int32_t NDbClass::destroyList(NDbListHandle& handle)
{
    // Index 0 is a valid list; only a negative index or a missing set means that there is nothing
    // to destroy.
    if (handle.listIndex < 0 || !handle.statmSet) return 0;
    // The handle may hold the last reference to its set.
    SPtr<NDbStatmSet> set = handle.statmSet;
    return set->destroyList(handle);
}

namespace {

// The result list a handle holds; null when it holds none.
NDbObjList* listOf(const NDbListHandle& handle)
{
    if (handle.listIndex < 0 || !handle.statmSet) return nullptr;
    return handle.statmSet->getList(handle.listIndex);
}

}  // namespace

// Open, fetch and close share this path: find the list, hold its set, run the work with its errors
// reported, then end the implicit read. A handle without a list answers 0 and the work is not run.
template <class Work>
std::int32_t NDbClass::runList(NDbListHandle& handle, Work&& work, bool readsDriver)
{
    NDbObjList* list = listOf(handle);
    if (list == nullptr) return 0;
    // The handle's set stays while the list works.
    SPtr<NDbStatmSet> set = handle.statmSet;
    const std::int32_t result = runReported(*this, [&] {
        // Renewing inside the reported block lets a failed rollback be reported like a failure of
        // the list itself. It does something only after an earlier end of a read has failed
        // outside a transaction.
        renewKeptReadSnapshot();
        return work(*list);
    });
    // Every step that reads ends its read, so a step that reads nothing has
    // none to end.
    if (readsDriver) endReadOutsideTransaction();
    // The result was taken before the read was ended, so a failure to end it does not change the
    // answer; it is remembered in readSnapshotKept for the next call.
    return result;
}

std::int32_t NDbClass::openList(NDbListHandle& handle)
{
    refuseDuringBlobTransfer();
    return runList(handle, [](NDbObjList& list) { return list.Open(); });
}

std::int32_t NDbClass::fetchNext(NDbListHandle& handle, std::int32_t count, std::int32_t& fetched,
                                 NBwClassDataSPtrArray& records, std::int32_t skip)
{
    return runList(handle, [&](NDbObjList& list) { return list.fetchNext(count, fetched, records, skip); });
}

std::int32_t NDbClass::fetchNextData(NDbListHandle& handle, SPtr<NBwClassData>& record)
{
    // A row of the rowset in hand is made from the list's buffers.
    const NDbObjList* list = listOf(handle);
    // This must be asked before the fetch, which moves the list on. A row already in the buffers
    // then costs no rollback. A missing list counts as reading, which has no effect because
    // runList returns before using the flag.
    const bool readsDriver = list == nullptr || !list->nextRowInRowset();
    return runList(handle, [&](NDbObjList& each) { return each.fetchNext(record); }, readsDriver);
}

std::int32_t NDbClass::closeList(NDbListHandle& handle)
{
    return runList(handle, [](NDbObjList& list) { return list.close(); });
}

std::int32_t NDbClass::getCount(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& count,
                                std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2)
{
    refuseDuringBlobTransfer();
    const std::int32_t result = runReported(*this, [&] {
        renewKeptReadSnapshot();
        // The set is looked up inside the reported block, so a failure to make it is reported as
        // well.
        SPtr<NDbStatmSet> set = getListStatmSet(descriptor, subsidiaryFlag);
        return set->count(descriptor, query, count, subsidiaryFlag, text1, text2);
    });
    endReadOutsideTransaction();
    return result;
}

std::int32_t NDbClass::exists(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& answer,
                              std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2)
{
    refuseDuringBlobTransfer();
    const std::int32_t result = runReported(*this, [&] {
        renewKeptReadSnapshot();
        SPtr<NDbStatmSet> set = getListStatmSet(descriptor, subsidiaryFlag);
        return set->exists(descriptor, query, answer, subsidiaryFlag, text1, text2);
    });
    endReadOutsideTransaction();
    return result;
}

std::unique_ptr<NDbObjList> NDbClass::makeList(NDbStatmSet& set, const SPtr<NBwClDesc>& descriptor,
                                                 std::int32_t subsidiaryFlag, const std::string& text1,
                                                 const std::string& text2)
{
    // Without a factory the standard list is made. Either way the caller owns the list, while the
    // set is passed by address or reference and not handed over.
    if (!listFactory) return std::make_unique<NDbObjList>(session, &set, descriptor, subsidiaryFlag, text1, text2);
    std::unique_ptr<NDbObjList> list = listFactory(set, descriptor, subsidiaryFlag, text1, text2);
    // A factory that gives nothing is turned into an exception, so callers need not test for null.
    if (!list) QYX_DB_THROW(NDbException::DatabaseFailure);
    return list;
}

void NDbClass::beginBlobOperation(const std::string& attributeName, const SPtr<NBwClDesc>& descriptor)
{
    // The set is fetched before the name is stored: if that throws, the name keeps its old value.
    // The reference also lets abortPending reach the set to cancel the transfer.
    blobStatmSet = getStatmSet(descriptor);
    blobAttrName = attributeName;
}

void NDbClass::endBlobOperation()
{
    // Without a set the name is left as it is, which is why abortPending clears both names itself
    // after calling this.
    if (!blobStatmSet) return;
    blobAttrName.clear();
    // The byte count belongs to the set, so it must be reset while the set is still referenced.
    blobStatmSet->resetBlobBytesSent();
    blobStatmSet.reset();
}

void NDbClass::beginBlobRead(const std::string& transferText, const SPtr<NBwClDesc>& descriptor)
{
    // Reads and writes share this one field; the name that is filled tells which of them is open.
    blobStatmSet = getStatmSet(descriptor);
    blobReadAttrName = transferText;
}

void NDbClass::endBlobRead()
{
    blobReadAttrName.clear();
    blobStatmSet.reset();
}

// --- Calls of the statements and binders --------------------------------------------

// A call without retry. Its failure is read at once from the handle it was
// made on, so that a later report neither finds an older error nor reads
// another statement.
template <class Call>
SQLRETURN NDbClass::directCall(SQLHSTMT stmt, Call&& call)
{
    // An error still pending from an earlier call must not be taken for one of this call.
    bufErrorPending = 0;
    DiagScope scope(*this, DiagSource::Statement, &stmt);
    lastRetCode = call();
    // Only SQL_ERROR has its record read here; other codes, such as SQL_SUCCESS_WITH_INFO, go back
    // to the caller without it. The two local texts are dropped, since the call is made for the
    // record that the connection buffers.
    if (lastRetCode == SQL_ERROR) {
        std::string state;
        std::string message;
        doGetBufSqlError(state, message);
    }
    return lastRetCode;
}

SQLRETURN NDbClass::doSQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                                 SQLLEN bufferLength, SQLLEN* indicator)
{
    return directCall(stmt, [&] { return calls.bindCol(stmt, column, cType, buffer, bufferLength, indicator); });
}

SQLRETURN NDbClass::doSQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                       SQLSMALLINT sqlType, SQLULEN precision, SQLSMALLINT scale, SQLPOINTER buffer,
                                       SQLLEN bufferLength, SQLLEN* indicator)
{
    return directCall(stmt, [&] {
        return calls.bindParameter(stmt, number, ioType, cType, sqlType, precision, scale, buffer, bufferLength,
                                   indicator);
    });
}

SQLRETURN NDbClass::doSQLRowCount(SQLHSTMT stmt, SQLLEN* rows)
{
    return directCall(stmt, [&] { return calls.rowCount(stmt, rows); });
}

SQLRETURN NDbClass::doSQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* columns)
{
    return directCall(stmt, [&] { return calls.numResultCols(stmt, columns); });
}

SQLRETURN NDbClass::doSQLCancel(SQLHSTMT stmt)
{
    return directCall(stmt, [&] { return calls.cancel(stmt); });
}

SQLRETURN NDbClass::allocStmt(SQLHSTMT& stmt)
{
    lastRetCode = calls.allocStmt(hdbc, &stmt);
    // A failed allocation leaves a defined null handle, so the caller never holds an indeterminate
    // one.
    if (!succeeded(lastRetCode)) stmt = SQL_NULL_HSTMT;
    return lastRetCode;
}

// --- Query services ---------------------------------------------------------------------

std::string NDbClass::makeSqlValue(const NBwAttrInfo& attribute, NBwData& value)
{
    std::string text;
    NDbODBCData::make(*this, text, const_cast<NBwAttrInfo&>(attribute), value);
    return text;
}
