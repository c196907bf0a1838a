// NDbClass: the wrapped ODBC calls with their retry rule, the counting of
// prepared statement handles and the purge of the statement-set cache.
#include <string_view>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "foundation/utf8_chars.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/trace_sink.h"

namespace {

// Statement texts are traced in pieces of this many characters.
constexpr std::size_t statementPiece = 75;

// The ODBC catalog calls take unsigned characters; a null name stays null, which to them means
// that the argument is not given.
const SQLCHAR* catalogName(const char* text) noexcept { return reinterpret_cast<const SQLCHAR*>(text); }
// SQL_NTS lets the driver find the end of a zero-terminated name; a null name has length 0.
SQLSMALLINT catalogLength(const char* text) noexcept { return text == nullptr ? 0 : SQL_NTS; }
// For trace output only, because streaming a null character pointer is undefined.
const char* orNothing(const char* text) noexcept { return text == nullptr ? "" : text; }

}  // namespace

// --- Retry loop -------------------------------------------------------------

template <class Call>
SQLRETURN NDbClass::retryCall(DiagSource source, SQLHSTMT stmt, Call&& call, SQLHSTMT* renewable)
{
    // A new call makes the diagnostics of earlier calls stale.
    bufErrorPending = 0;
    // Diagnostics are read through a pointer to the handle. When the caller's handle can be
    // renewed the pointer leads to that variable, so after a reconnect the errors of the new
    // handle are read and not those of the dead one.
    DiagScope scope(*this, source, source == DiagSource::Statement ? (renewable ? renewable : &stmt) : nullptr);
    for (std::int32_t attempt = 0;; ++attempt) {
        // The result is kept in the member because evalRetry() judges it there and may turn it
        // from SQL_SUCCESS_WITH_INFO into SQL_SUCCESS; the value returned below is the judged one.
        lastRetCode = call();
        if (!evalRetry(attempt, renewable)) break;
    }
    QYX_TRACE(9, "\t/Elapsed: " << NBaTrace::elapsedText());
    return lastRetCode;
}

// Without a handle to renew, a lost link is never followed by a repeat of the call.
std::int32_t NDbClass::evalRetry(std::int32_t attempt) { return evalRetry(attempt, nullptr); }

// Decides about the result in lastRetCode: 1 asks the caller's loop to make the call again, 0 lets
// the result stand. An error record that is not retried stays buffered for the caller, while a
// repeat discards it.
std::int32_t NDbClass::evalRetry(std::int32_t attempt, SQLHSTMT* renewable)
{
    // SQL_NEED_DATA is the regular answer of a statement with data-at-execution parameters, so it
    // counts as success.
    if (lastRetCode == SQL_SUCCESS || lastRetCode == SQL_NEED_DATA) return 0;
    // Attempts count from 0, so maxAttempts is the number of repeats: with 3, the results of
    // attempts 0, 1 and 2 may lead to a repeat and the fourth call's result stands.
    if (attempt >= maxAttempts) return 0;

    if (lastRetCode == SQL_ERROR) {
        std::string state;
        std::string message;
        doGetBufSqlError(state, message);
        QYX_TRACE(2, "NDbClass::evalRetry(): SQL_ERROR: (" << state << ") " << message);
        // S1T00 is the ODBC time-out state and is ruled out first, so a slow statement does not
        // cause a reconnect. The connection itself is asked only when state and message do not
        // already show a lost link.
        const bool lost = state != "S1T00" && (isLostLink(state, message) || isConnectionDead());
        if (state == "S1T00") {
            // a time-out: once more
        } else if (lost && inTransaction) {
            // The transaction is lost with the link: the caller fails it, and
            // its end re-establishes the link.
            QYX_TRACE(2, "NDbClass::evalRetry(): Link lost inside a transaction; reconnecting when it ends");
            // The call is not repeated, because the earlier work of the transaction is gone and a
            // repeat on a new link would run without it.
            linkLostInTransaction = true;
            return 0;
        } else if (lost) {
            QYX_TRACE(2, "NDbClass::evalRetry(): Trying to reconnect");
            if (!reconnect(renewable)) return 0;
            // Only a direct execution can run again: it needs no state of the
            // old connection, only a handle on the new one. Anything else is
            // reported with the lost link; the next call uses the new link.
            if (renewable == nullptr) return 0;
            // The old handle died with its connection. If no new one can be allocated, the error
            // stands and the caller's handle is not touched.
            SQLHSTMT fresh = SQL_NULL_HSTMT;
            if (calls.allocStmt(hdbc, &fresh) != SQL_SUCCESS) return 0;
            *renewable = fresh;
            // The handle in use now belongs to the new link, so the link noted for the diagnostics
            // moves with it.
            diagLink = linkNumber;
            // The owner is found by the address of its handle variable, not by the value, which
            // has just been overwritten.
            for (OwnStatement* own : ownStatements) {
                if (&own->handle() == renewable) own->renewed();
            }
        } else if (isSerializationFailure(state, bufNativeError) && !inTransaction) {
            // outside a transaction the statement alone is repeated
        } else if (state == "01000") {
            // 01000 is a general warning, here delivered with SQL_ERROR. The remaining records are
            // read to the end so that none is left over for the repeated call.
            QYX_TRACE(2, "NDbClass::evalRetry(): Ignoring SQL_ERROR: (" << state << ") ");
            std::string nextState;
            std::string nextMessage;
            while (doGetBufSqlError(nextState, nextMessage) == 1) QYX_TRACE(2, nextMessage);
        } else {
            return 0;  // the record stays buffered for the caller's report
        }
        // The record belongs to the failed attempt; left pending, it could be reported as the
        // error of the repeated call.
        bufErrorPending = 0;
        return 1;
    }

    if (lastRetCode == SQL_SUCCESS_WITH_INFO) {
        // The statement has taken effect, so it is not repeated. If the driver only reported a
        // changed option value, the code becomes SQL_SUCCESS, which matters to callers that accept
        // nothing else.
        if (!queueInfoRecords()) lastRetCode = SQL_SUCCESS;
        return 0;
    }

    // The code goes back unchanged. SQL_NO_DATA_FOUND from a wrapper that uses retryCall(), such
    // as doSQLGetData(), can also come this way.
    QYX_TRACE(2, "NDbClass::evalRetry(): Unforeseen retcode: (" << lastRetCode << ") ");
    return 0;
}

// Reads every pending record and answers whether one of them was more than a changed option value
// (01S02). Records 01S02 and 01004 give one status and true; 01S02 alone, or no record, gives
// false.
bool NDbClass::queueInfoRecords()
{
    std::string state;
    std::string message;
    bool first = true;
    bool otherThanOptionChanged = false;
    while (doGetBufSqlError(state, message) == 1) {
        if (first) {
            QYX_TRACE(2, "NDbClass::evalRetry(): SQL_SUCCESS_WITH_INFO: (" << state << ") ");
            first = false;
        }
        if (state == "01S02") {
            QYX_TRACE(2, "Ignoring:");
            QYX_TRACE(2, message);
        } else {
            createTextStatus("Sql Error", message + " (" + state + ").");
            otherThanOptionChanged = true;
        }
    }
    // All records have been consumed, so none may be taken for the error of a later call.
    bufErrorPending = 0;
    return otherThanOptionChanged;
}

void NDbClass::traceStatement(const char* sinkText, const char* traceText, const std::string& statement)
{
    // Cutting a long statement costs time, so it is left out when nobody would see the result.
    if (NBaTrace::levelSetting < 5) return;
    if (getTraceSink() != nullptr) {
        VxTraceToSink(sinkText);
        VxTraceToSink(statement);
    }
    QYX_TRACE(5, traceText);
    const std::string_view text = statement;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The inner loop counts characters while end moves in bytes, so a multi-byte character is
        // not split. A statement of 160 characters gives lines of 75, 75 and 10; an empty one
        // gives none.
        std::size_t end = pos;
        for (std::size_t n = 0; n < statementPiece && end < text.size(); ++n) {
            end += qyx::utf8::charLength(text, end);
        }
        QYX_TRACE(5, text.substr(pos, end - pos));
        pos = end;
    }
}

// --- Wrappers ---------------------------------------------------------------

SQLRETURN NDbClass::doSQLSetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value)
{
    // The call has no statement, so its errors are read from the connection.
    return retryCall(DiagSource::Connection, SQL_NULL_HSTMT,
                     [&] { return calls.setConnectOption(dbc, option, value); });
}

SQLRETURN NDbClass::doSQLSetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value)
{
    // Checked before the driver is called. The execute, put-data, param-data and get-data wrappers
    // have no such check, as a blob transfer itself runs through them.
    refuseDuringBlobTransfer();
    return retryCall(DiagSource::Statement, stmt, [&] { return calls.setStmtOption(stmt, option, value); });
}

SQLRETURN NDbClass::doSQLGetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLPOINTER value)
{
    refuseDuringBlobTransfer();
    return retryCall(DiagSource::Statement, stmt, [&] { return calls.getStmtOption(stmt, option, value); });
}

SQLRETURN NDbClass::doSQLExecute(SQLHSTMT stmt)
{
    QYX_TRACE(2, "NDbClass::doSQLExecute: Execute on cursor: " << handleText(stmt));
    // No handle is offered for renewal: the prepared statement and its bindings existed only on
    // the old connection, so after a lost link the error goes to the caller, who has to prepare
    // again.
    return retryCall(DiagSource::Statement, stmt, [&] { return calls.execute(stmt); });
}

SQLRETURN NDbClass::doSQLStatistics(SQLHSTMT stmt, const char* qualifier_, const char* owner, const char* table,
                                    SQLUSMALLINT unique, SQLUSMALLINT accuracy)
{
    QYX_TRACE(2, "NDbClass::doSQLStatistics: on cursor/qualifier/owner/table: "
                     << handleText(stmt) << "/" << orNothing(qualifier_) << "/" << orNothing(owner) << "/"
                     << orNothing(table));
    // The names are passed as pointers and used again on a repeat, so they must stay valid until
    // the wrapper returns.
    return retryCall(DiagSource::Statement, stmt, [&] {
        return calls.statistics(stmt, catalogName(qualifier_), catalogLength(qualifier_), catalogName(owner),
                                catalogLength(owner), catalogName(table), catalogLength(table), unique, accuracy);
    });
}

SQLRETURN NDbClass::doSQLPrimaryKeys(SQLHSTMT stmt, const char* qualifier_, const char* owner, const char* table)
{
    QYX_TRACE(2, "NDbClass::doSQLPrimaryKeys: on cursor/qualifier/owner/table: "
                     << handleText(stmt) << "/" << orNothing(qualifier_) << "/" << orNothing(owner) << "/"
                     << orNothing(table));
    return retryCall(DiagSource::Statement, stmt, [&] {
        return calls.primaryKeys(stmt, catalogName(qualifier_), catalogLength(qualifier_), catalogName(owner),
                                 catalogLength(owner), catalogName(table), catalogLength(table));
    });
}

// The handle is taken by reference because a reconnect may replace it. After the call use the
// variable that was passed, not a copy made before.
SQLRETURN NDbClass::doSQLExecDirect(SQLHSTMT& stmt, const std::string& text)
{
    traceStatement("executing statement: ", "NDbClass::doSQLExecDirect(): Executing statement: ", text);
    QYX_TRACE(2, "NDbClass::doSQLExecDirect: Execute on cursor: " << handleText(stmt));
    // The lambda captures the caller's variable by reference, so a repeat executes on the new
    // handle. The text is complete in itself, which is why this call can run again on a fresh
    // connection.
    return retryCall(
        DiagSource::Statement, stmt, [&] { return calls.execDirect(stmt, text); }, &stmt);
}

SQLRETURN NDbClass::doSQLPrepare(SQLHSTMT stmt, const std::string& text)
{
    traceStatement("preparing statement: ", "NDbClass::doSQLPrepare(): Prepared statement: ", text);
    QYX_TRACE(2, "NDbClass::doSQLPrepare(): Preparing cursor: " << handleText(stmt));
    return retryCall(DiagSource::Statement, stmt, [&] { return calls.prepare(stmt, text); });
}

// Has a loop of its own because the end of the rows is an expected result: it returns before
// evalRetry(), which would trace it as unforeseen.
SQLRETURN NDbClass::doSQLFetch(SQLHSTMT stmt)
{
    QYX_TRACE(2, "NDbClass::doSQLFetch(): Fetch on cursor: " << handleText(stmt));
    bufErrorPending = 0;
    DiagScope scope(*this, DiagSource::Statement, &stmt);
    for (std::int32_t attempt = 0;; ++attempt) {
        lastRetCode = calls.fetch(stmt);
        if (lastRetCode == SQL_NO_DATA_FOUND) {
            QYX_TRACE(4, "NDbClass::doSQLFetch(): SQL_NO_DATA_FOUND");
            return lastRetCode;
        }
        if (lastRetCode == SQL_SUCCESS) {
            QYX_TRACE(4, "NDbClass::doSQLFetch(): SQL_SUCCESS");
        } else {
            QYX_TRACE(4, "NDbClass::doSQLFetch(): SQL_ERROR");
        }
        // A fetch depends on the open cursor, which a new connection does not have, so no handle
        // is given for renewal.
        if (!evalRetry(attempt, nullptr)) break;
    }
    QYX_TRACE(9, "\t/Elapsed: " << NBaTrace::elapsedText());
    return lastRetCode;
}

// Same course as doSQLFetch(), for a block of rows. The driver writes the row count and the status
// array through the pointers, and a repeated call overwrites them.
SQLRETURN NDbClass::doSQLExtendedFetch(SQLHSTMT stmt, SQLUSMALLINT fetchType, SQLLEN row, SQLULEN* rowsFetched,
                                       SQLUSMALLINT* rowStatus)
{
    QYX_TRACE(2, "NDbClass::doSQLExtendedFetch(): Fetch on cursor: " << handleText(stmt) << " / " << row);
    bufErrorPending = 0;
    DiagScope scope(*this, DiagSource::Statement, &stmt);
    for (std::int32_t attempt = 0;; ++attempt) {
        lastRetCode = calls.extendedFetch(stmt, fetchType, row, rowsFetched, rowStatus);
        if (lastRetCode == SQL_NO_DATA_FOUND) {
            QYX_TRACE(4, "NDbClass::doSQLExtendedFetch(): SQL_NO_DATA_FOUND");
            return lastRetCode;
        }
        if (lastRetCode == SQL_SUCCESS) {
            // The count pointer is optional and is read only when the caller gave one.
            QYX_TRACE(4, "NDbClass::doSQLExtendedFetch(): #" << (rowsFetched != nullptr ? *rowsFetched : 0)
                                                             << "# rows found");
        } else {
            QYX_TRACE(4, "NDbClass::doSQLExtendedFetch(): SQL_ERROR");
        }
        if (!evalRetry(attempt, nullptr)) break;
    }
    QYX_TRACE(9, "\t/Elapsed: " << NBaTrace::elapsedText());
    return lastRetCode;
}

SQLRETURN NDbClass::doSQLPutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length)
{
    return retryCall(DiagSource::Statement, stmt, [&] { return calls.putData(stmt, data, length); });
}

SQLRETURN NDbClass::doSQLParamData(SQLHSTMT stmt, SQLPOINTER* value)
{
    // In a blob write the first call answers SQL_NEED_DATA and the closing one SQL_SUCCESS;
    // evalRetry() passes both on without reading diagnostics.
    return retryCall(DiagSource::Statement, stmt, [&] { return calls.paramData(stmt, value); });
}

SQLRETURN NDbClass::doSQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN size,
                                 SQLLEN* length)
{
    return retryCall(DiagSource::Statement, stmt,
                     [&] { return calls.getData(stmt, column, cType, buffer, size, length); });
}

SQLRETURN NDbClass::doSQLGetTypeInfo(SQLHSTMT stmt, SQLSMALLINT sqlType)
{
    return retryCall(DiagSource::Statement, stmt, [&] { return calls.getTypeInfo(stmt, sqlType); });
}

SQLRETURN NDbClass::doSQLDescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                                     SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLULEN* precision,
                                     SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    return retryCall(DiagSource::Statement, stmt, [&] {
        return calls.describeCol(stmt, column, name, size, nameLength, sqlType, precision, scale, nullable);
    });
}

// Called once, without the retry rule. Only SQL_DROP destroys the handle, and then the variable
// becomes null even if the driver reports a failure, so it cannot be used again; the other options
// keep it.
SQLRETURN NDbClass::doSQLFreeStmt(SQLHSTMT& stmt, SQLUSMALLINT option)
{
    lastRetCode = calls.freeStmt(stmt, option);
    if (option == SQL_DROP) stmt = SQL_NULL_HSTMT;
    return lastRetCode;
}

// --- Counted statements and the purge ---------------------------------------

SQLRETURN NDbClass::prepareStmt(SQLHSTMT stmt, const std::string& text)
{
    QYX_TRACE(2, "NDbClass::prepareStmt(): Preparing stmt: " << handleText(stmt) << " / " << stmtCount);
    // Remembered so that a reconnect during the prepare can be noticed: evalRetry() may change the
    // link while the call runs.
    const std::uint32_t link = linkNumber;
    const SQLRETURN rc = doSQLPrepare(stmt, text);
    // A handle that died with a lost link is not counted.
    if (linkNumber == link) ++stmtCount;
    if (rc == SQL_SUCCESS) {
        // Makes room by shrinking the cache by about a fifth: 100 sets get a target of 80. With
        // fewer than 5 the fifth is 0 and the target equals the count, yet the purge still removes
        // one set if it can.
        while (stmtCount > maxPreparedStmts) {
            const std::int32_t sets = statmSets.getCount();
            purgeStatmSetMap(sets - sets / 5);
            // A pass that removed nothing means that every cached set is in use. Without this exit
            // the loop would never end while the count is above the limit.
            if (statmSets.getCount() >= sets) break;
        }
    }
    return rc;
}

// The counterpart of prepareStmt(), which counts a handle even when its prepare failed. Use it
// only for counted handles; others go through doSQLFreeStmt(), or the count would drift.
SQLRETURN NDbClass::dropStmt(SQLHSTMT& stmt)
{
    QYX_TRACE(2, "NDbClass::dropStmt(): Dropping stmt: " << handleText(stmt) << " / " << stmtCount);
    const SQLRETURN rc = doSQLFreeStmt(stmt, SQL_DROP);
    --stmtCount;
    return rc;
}

SQLRETURN NDbClass::dropStatm(NDbStatm& statm)
{
    // A handle from an earlier link died with that connection and must not reach the driver. It is
    // only set to null, stmtCount stays as it is, and the answer is success, so that closing a
    // blob transfer after a reconnect raises no error.
    if (statm.getLinkNumber() != linkNumber) {
        QYX_TRACE(2, "NDbClass::dropStatm(): Statement of a lost link forgotten");
        statm.getHstmt() = SQL_NULL_HSTMT;
        return SQL_SUCCESS;
    }
    return dropStmt(statm.getHstmt());
}

// Removes unused sets in map order, not by age or last use, until no more than target are left.
void NDbClass::purgeStatmSetMap(std::int32_t target)
{
    qyx::platform::POSITION position = statmSets.getStartPosition();
    while (position != nullptr) {
        std::string key;
        SPtr<NDbStatmSet> set;
        // The position moves on before the entry is removed, so the walk does not depend on the
        // removed entry.
        statmSets.getNextAssoc(position, key, set);
        // The cache and this visit hold it; anybody else keeps it in the cache.
        if (set->refCount() > 2) continue;
        statmSets.removeKey(key);
        QYX_TRACE(2, "NDbClass::purgeStatmSetMap(): purging key: " << key);
        // Releases the last reference, so the set is destroyed here and not at the end of the loop
        // body.
        set.reset();
        // Tested only after a removal, so one unused set goes even when the count already equals
        // the target; prepareStmt() relies on this for small caches.
        if (statmSets.getCount() <= target) return;
    }
    // Sets still held elsewhere can keep the map above the target. That is only traced, and the
    // caller sees it from the count.
    if (statmSets.getCount() > target) {
        QYX_TRACE(2, "NDbClass::purgeStatmSetMap(): couldn't purge down to: " << target << ". Map size remains: "
                                                                              << statmSets.getCount());
    }
}
