/*
 * Turns a query into SQL text, prepares it on the list's own handle and binds the result columns,
 * then moves rowsets from the driver into those buffers and builds one class data record per
 * buffered row. prepare must come first, then Open, then the fetches; after close, Open can run
 * the same statement again. The fetches share a window of 1-based row numbers: firstRowOfRowset
 * and rowsInRowset say what the buffers hold, currentRow where reading stands. getCount and exists
 * take another path, executing directly on a handle that is dropped before they return.
 */
#include "odbc/object_list.h"

#include <algorithm>

#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/sel_info.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/db_exception.h"
#include "odbc/session_link.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbObjList, NDbStatm, 0xFFFF)

namespace {

// For the members that cannot work without a connection: they throw DatabaseFailure. The
// destructor and close test for null themselves, because the one must not throw and the other
// answers 0.
NDbClass& connectionOf(const NDbStatm& statm)
{
    NDbClass* c = statm.getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    return *c;
}

}  // namespace

NDbObjList::NDbObjList(NDbSessionLink* session, NDbStatmSet* set, const SPtr<NBwClDesc>& descriptor,
                       std::int32_t subsidiaryMode_, std::string subsidiaryId_, std::string groupId_)
    : NDbStatm(session, set != nullptr ? set->getHdbc() : SQL_NULL_HDBC, descriptor, set),
      subsidiaryMode(subsidiaryMode_), subsidiaryId(std::move(subsidiaryId_)), groupId(std::move(groupId_))
{
    enterAsCurrent();
}

NDbObjList::~NDbObjList()
{
    NDbClass* c = getConnection();
    // A list that was never prepared, or one that only ran getCount or exists, has a null handle
    // here and nothing to drop.
    if (getHstmt() == SQL_NULL_HSTMT || c == nullptr) return;
    if (!succeeded(c->dropStatm(*this))) QYX_TRACE(2, "NDbObjList::~NDbObjList(): Dropping the statement failed");
}

// Climbs from the descriptor through its parents and compares addresses, so the list's class
// itself and every class derived from it match, while a base class of the list's class does not.
bool NDbObjList::isOwnClass(const NBwClDesc& descriptor) const
{
    for (const NBwClDesc* cls = &descriptor; cls != nullptr; cls = cls->getParent().get())
        if (cls == getClassDesc().get()) return true;
    return false;
}

std::int32_t NDbObjList::subsidiaryModeOf(NBwClDesc& descriptor)
{
    return isOwnClass(descriptor) ? subsidiaryMode : NDbStatm::subsidiaryModeOf(descriptor);
}

void NDbObjList::subsidiarySettingsOf(NBwClDesc& descriptor, std::int32_t& mode, std::string& subsidiary,
                                      std::string& group)
{
    if (!isOwnClass(descriptor)) {
        NDbStatm::subsidiarySettingsOf(descriptor, mode, subsidiary, group);
        return;
    }
    mode = subsidiaryMode;
    subsidiary = subsidiaryId;
    group = groupId;
}

void NDbObjList::prepare(NBaSelInfo& query, std::int32_t rowsetSize, std::int32_t maximum)
{
    NDbClass& c = connectionOf(*this);
    setSelectMode(query.getDistinctMode());
    // A rowset holds at least one row, and a negative maximum becomes 0, which means no limit here
    // and in fetchRowset.
    setRowsetSize(rowsetSize > 0 ? rowsetSize : 1);
    maxRows = std::max(maximum, 0);
    std::string sql;
    sql.reserve(1000);
    const std::int32_t where = makeSelect(sql, query, std::string());
    query.writeWhere(sql, where, 0);
    query.writeOrderBy(sql, 1, 0);
    sqlText = sql;
    if (c.allocStmt(getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    // The cursor type has to be set before the statement is prepared; ODBC refuses to change it
    // afterwards.
    if (!succeeded(c.doSQLSetStmtOption(getHstmt(), SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY)))
        QYX_DB_THROW(NDbException::OdbcFailure);
    if (maxRows > 0 && !succeeded(c.doSQLSetStmtOption(getHstmt(), SQL_MAX_ROWS, static_cast<SQLULEN>(maxRows))))
        QYX_DB_THROW(NDbException::OdbcFailure);
    if (!succeeded(c.prepareStmt(getHstmt(), sql))) QYX_DB_THROW(NDbException::OdbcFailure);
    if (!succeeded(c.doSQLSetStmtOption(getHstmt(), SQL_ROWSET_SIZE, static_cast<SQLULEN>(getRowsetSize()))))
        QYX_DB_THROW(NDbException::OdbcFailure);
    if (bindColumns() != 0) QYX_DB_THROW(NDbException::OdbcFailure);
}

std::int32_t NDbObjList::Open()
{
    enterAsCurrent();
    const SQLRETURN rc = connectionOf(*this).doSQLExecute(getHstmt());
    if (rc == SQL_SUCCESS_WITH_INFO)
        QYX_TRACE(2, "NDbObjList::Open(): Ignoring SQL_SUCCESS_WITH_INFO");
    else if (rc != SQL_SUCCESS)
        QYX_DB_THROW(NDbException::OdbcFailure);
    // currentRow 0 means that no rowset is in hand, so the next fetch has to ask the driver.
    // Without this reset a reopened list would hand out rows left in the buffers by the previous
    // run.
    currentRow = 0;
    lastPosition = 0;
    firstRowOfRowset = 0;
    rowsInRowset = 0;
    return 1;
}

// Any code but SQL_SUCCESS goes back before the window changes, and both fetchNext overloads throw
// on all of them except SQL_NO_DATA_FOUND, so a fetch with a warning throws too.
SQLRETURN NDbObjList::fetchRowset()
{
    SQLULEN rows = 0;
    const SQLRETURN rc =
        connectionOf(*this).doSQLExtendedFetch(getHstmt(), SQL_FETCH_NEXT, 0, &rows, getRowStatus().data());
    if (rc != SQL_SUCCESS) return rc;
    if (currentRow == 0) currentRow = 1;
    // The PostgreSQL driver hands out rows past SQL_MAX_ROWS in later
    // rowsets: the list keeps to its maximum itself.
    if (maxRows > 0 && currentRow > maxRows) return SQL_NO_DATA_FOUND;
    rowsInRowset = static_cast<std::int32_t>(rows);
    // Cuts the last rowset at the maximum. With maxRows 5 and rowsets of 3, the second fetch
    // starts at row 4 and keeps min(3, 5 - 4 + 1) = 2 rows; the next one finds currentRow 6 and
    // reports the end.
    if (maxRows > 0) rowsInRowset = std::min(rowsInRowset, maxRows - currentRow + 1);
    firstRowOfRowset = currentRow;
    QYX_TRACE(2, "NDbObjList::fetchNext(): " << "Fetched. " << " classId: " << getClassDesc()->getName()
                                              << " theRowSetSize: " << getRowsetSize() << " rowsInSet: "
                                              << rowsInRowset << " firstRowInSet: " << firstRowOfRowset);
    return rc;
}

// The index counts from 0 within the rowset in hand. Values come out of the bound buffers, so the
// record must be built before the next fetch overwrites them.
SPtr<NBwClassData> NDbObjList::makeRecord(std::int32_t index)
{
    // Only SQL_ROW_SUCCESS passes: an empty slot, a failed row and a row with a warning all throw.
    if (index < 0 || static_cast<std::size_t>(index) >= getRowStatus().size() ||
        getRowStatus()[static_cast<std::size_t>(index)] != SQL_ROW_SUCCESS)
        QYX_DB_THROW(NDbException::DatabaseFailure);
    SPtr<NBwClassData> data;
    if (getViewMain() != nullptr) {
        makeClassData(getSelectMode(), SPtr<NBwClDesc>(getViewMain()), data, index);
    } else {
        makeClassData(getSelectMode(), getClassDesc(), data, index);
    }
    if (!data || setDerivedValues(*data, index) != 0) QYX_DB_THROW(NDbException::DatabaseFailure);
    return data;
}

// The option stays on the statement until it is set again, so whoever turns retrieval off must
// turn it back on before a record is built.
void NDbObjList::setRetrieveData(SQLULEN value)
{
    if (!succeeded(connectionOf(*this).doSQLSetStmtOption(getHstmt(), SQL_RETRIEVE_DATA, value)))
        QYX_DB_THROW(NDbException::OdbcFailure);
}

std::int32_t NDbObjList::fetchNext(std::int32_t count, std::int32_t& fetched, NBwClassDataSPtrArray& records,
                                   std::int32_t skip)
{
    enterAsCurrent();
    NDbClass& c = connectionOf(*this);
    std::int32_t rowset = getRowsetSize();
    // Skipping relies on the rowset size the driver really uses, which may differ from the one
    // asked for; the list's own value serves when the driver gives none.
    if (skip != 0) {
        SQLULEN size = 0;
        if (succeeded(c.doSQLGetStmtOption(getHstmt(), SQL_ROWSET_SIZE, &size)) && size > 0)
            rowset = static_cast<std::int32_t>(size);
    }
    SQLRETURN rc = SQL_SUCCESS;
    bool retrievalOff = false;
    fetched = 0;
    while (fetched < count) {
        if (currentRow == 0 || currentRow >= firstRowOfRowset + rowsInRowset) {
            if (skip != 0) {
                // Whole rowsets are skipped without their data; the rowset
                // that holds the last wanted row is read.
                const bool wholeRowset = count - fetched >= rowset;
                // Skipping 25 rows with rowsets of 10 fetches rows 1 to 20 with retrieval off,
                // since 25 and then 15 are at least 10. With 5 left it is turned on again, so rows
                // 26 to 30 of the third rowset have their data for the next call. A rowset fetched
                // without data is always used up by the skip itself.
                if (wholeRowset && !retrievalOff) {
                    setRetrieveData(SQL_RD_OFF);
                    retrievalOff = true;
                } else if (!wholeRowset && retrievalOff) {
                    setRetrieveData(SQL_RD_ON);
                    retrievalOff = false;
                }
            }
            rc = fetchRowset();
            if (rc != SQL_SUCCESS) break;
        }
        if (skip == 0) records.add(makeRecord(currentRow - firstRowOfRowset));
        ++fetched;
        ++currentRow;
    }
    // Also runs when the loop stopped at the end of the rows or on an error, so that later fetches
    // bring data again.
    if (retrievalOff) setRetrieveData(SQL_RD_ON);
    if (rc == SQL_SUCCESS) return 1;
    // The end can come after some rows were delivered: 2 then goes with a fetched above 0, and the
    // records already added stay valid.
    if (rc == SQL_NO_DATA_FOUND) return 2;
    QYX_DB_THROW(NDbException::OdbcFailure);
}

// At the end of the rows the caller's record is left as it was.
std::int32_t NDbObjList::fetchNext(SPtr<NBwClassData>& record)
{
    enterAsCurrent();
    if (!nextRowInRowset()) {
        const SQLRETURN rc = fetchRowset();
        if (rc == SQL_NO_DATA_FOUND) return 2;
        if (rc != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    }
    record = makeRecord(currentRow - firstRowOfRowset);
    ++currentRow;
    return 1;
}

std::int32_t NDbObjList::fetch(std::int32_t count, std::int32_t position, std::int32_t& fetched,
                               NBwClassDataSPtrArray& records)
{
    enterAsCurrent();
    NDbClass& c = connectionOf(*this);
    // lastPosition is the row at which the driver's cursor stands, and a relative fetch counts
    // from there: from row 1 to position 21 the step is 20. After Open it is 0, before the first
    // row, so position 1 gives a step of 1.
    std::int32_t step = position - lastPosition;
    SQLRETURN rc = SQL_SUCCESS;
    fetched = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t wanted = position + fetched;
        if (!(currentRow != 0 && firstRowOfRowset <= position && firstRowOfRowset + rowsInRowset > wanted)) {
            SQLULEN rows = 0;
            rc = c.doSQLExtendedFetch(getHstmt(), SQL_FETCH_RELATIVE, step, &rows, getRowStatus().data());
            // Moves along even when the fetch found no data; the reset to the first row further
            // down relies on it being other than 0.
            if (rc != SQL_ERROR) lastPosition += step;
            if (rc != SQL_SUCCESS) break;
            rowsInRowset = static_cast<std::int32_t>(rows);
            firstRowOfRowset = wanted;
            step = rowsInRowset;
            QYX_TRACE(2, "NDbObjList::fetch(): Fetched." << " classId: " << getClassDesc()->getName()
                                                         << " theRowSetSize: " << getRowsetSize() << " rowsInSet: "
                                                         << rowsInRowset << " firstRowInSet: " << firstRowOfRowset);
        }
        currentRow = wanted;
        const auto index = static_cast<std::size_t>(currentRow - firstRowOfRowset);
        // An index beyond the status array counts as a failed row, which makeRecord refuses with
        // an exception.
        const SQLUSMALLINT status = index < getRowStatus().size() ? getRowStatus()[index] : SQL_ROW_ERROR;
        if (status == SQL_ROW_NOROW) return 2;
        records.add(makeRecord(static_cast<std::int32_t>(index)));
        ++fetched;
    }
    if (rc == SQL_SUCCESS) return 1;
    if (rc != SQL_NO_DATA_FOUND) QYX_DB_THROW(NDbException::OdbcFailure);
    if (lastPosition != 0) {
        // Back to the first row, or to an empty cursor when there is none.
        currentRow = firstRowOfRowset = lastPosition = 1;
        SQLULEN rows = 0;
        const SQLRETURN first = c.doSQLExtendedFetch(getHstmt(), SQL_FETCH_FIRST, 0, &rows, getRowStatus().data());
        if (first == SQL_NO_DATA_FOUND)
            rowsInRowset = currentRow = firstRowOfRowset = lastPosition = 0;
        else if (first != SQL_SUCCESS)
            QYX_DB_THROW(NDbException::OdbcFailure);
        else
            rowsInRowset = static_cast<std::int32_t>(rows);
    }
    // Unlike fetchNext, running out of data after some rows still gives 1; the caller sees the
    // shortfall in fetched.
    return fetched == 0 ? 2 : 1;
}

std::int32_t NDbObjList::close()
{
    QYX_TRACE(5, "DbObjList::close: closing cursor: " << getHstmt());
    enterAsCurrent();
    NDbClass* c = getConnection();
    // SQL_CLOSE discards the pending results but keeps the prepared statement and its bindings,
    // which is what lets Open run again.
    const bool closed = c != nullptr && succeeded(c->doSQLFreeStmt(getHstmt(), SQL_CLOSE));
    firstRowOfRowset = 0;
    currentRow = 0;
    return closed ? 1 : 0;
}

// Uses the list's own handle member and leaves it null, so it must not be called on a list that
// holds a prepared statement.
SQLRETURN NDbObjList::runDirect(const std::string& sql, std::int32_t* value)
{
    enterAsCurrent();
    NDbClass& c = connectionOf(*this);
    if (c.allocStmt(getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    SQLRETURN rc = c.doSQLExecDirect(getHstmt(), sql);
    if (rc == SQL_SUCCESS) rc = c.doSQLFetch(getHstmt());
    // A warning of the fetch still delivered the row.
    if (value != nullptr && rc != SQL_ERROR) {
        SQLLEN length = 0;
        rc = c.doSQLGetData(getHstmt(), 1, SQL_C_SLONG, value, sizeof(*value), &length);
    }
    // The handle was never prepared, so it is not counted down.
    if (!succeeded(c.doSQLFreeStmt(getHstmt(), SQL_DROP))) QYX_DB_THROW(NDbException::OdbcFailure);
    // Keeps the destructor from dropping the freed handle a second time.
    getHstmt() = SQL_NULL_HSTMT;
    return rc;
}

// Leaves out the ORDER BY that prepare writes, as neither a count nor an existence test depends on
// the order of rows.
std::string NDbObjList::selectWithWhere(NBaSelInfo& query, const std::string& columnText)
{
    std::string sql;
    sql.reserve(1000);
    const std::int32_t where = makeSelect(sql, query, columnText);
    query.writeWhere(sql, where, 0);
    return sql;
}

std::int32_t NDbObjList::getCount(NBaSelInfo& query)
{
    std::int32_t count = 0;
    const SQLRETURN rc = runDirect(selectWithWhere(query, "COUNT(*)"), &count);
    QYX_TRACE(2, "NDbObjList::getCount(): retrieved: " << count);
    if (rc == SQL_ERROR) QYX_DB_THROW(NDbException::OdbcFailure);
    return count;
}

// Wraps the query in EXISTS over the session's one-row table, so the rows of the query itself are
// never sent. No column is read: the return code tells the answer, with SQL_NO_DATA_FOUND giving
// 0.
std::int32_t NDbObjList::exists(NBaSelInfo& query)
{
    const std::string inner = selectWithWhere(query, "1");
    NDbSessionLink* session = getSession();
    if (session == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    const std::string sql = "SELECT 1 FROM " + session->getTableName(session->getOneRowTableName(), 1) +
                            " WHERE EXISTS (" + inner + ")";
    const SQLRETURN rc = runDirect(sql, nullptr);
    if (rc == SQL_ERROR) QYX_DB_THROW(NDbException::OdbcFailure);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        QYX_TRACE(2, "\tNDbObjList::exists(): Yeap");
        return 1;
    }
    QYX_TRACE(2, "\tNDbObjList::exists(): Noop!");
    return 0;
}
