// NDbClass: reporting of database exceptions, the buffered ODBC error, the
// evaluation of a WHERE text against one object and the one-row check.
#include "foundation/status.h"
#include "foundation/trace.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/session_link.h"
#include "odbc/sql_error.h"

namespace {

// The match cache of doesMatch: one for the process, shared by all
// connections and classes.
struct MatchCache {
    // The last WHERE text asked; empty means that no answer is held.
    std::string text;
    // Meaningful only together with text: 1 for a match, 0 for none.
    std::int32_t answer = 0;
};

MatchCache& matchCache()
{
    static MatchCache cache;
    return cache;
}

}  // namespace

// Branches on the code: an ODBC failure reads the pending diagnostic into a status and closes the
// cursor, a database failure gets a status with the throw position only, and for a queued status
// no new text is made.
void NDbClass::reportDbException(const NDbException& exception)
{
    const std::int32_t code = exception.getCode();
    if (code == NDbException::StatusQueued) raiseNewestStatus();

    const std::string text =
        "Db-Exception in " + exception.getFile() + " at line: " + std::to_string(exception.getLine());
    if (code == NDbException::OdbcFailure) {
        std::string state;
        std::string message;
        // Read before the cursor is closed below, since a further ODBC call on a handle discards
        // its diagnostics. Keep is 1, so a buffered error stays pending for a later getSqlError.
        getSqlError(state, message, 1);
        reportedSqlState = state;
        reportedSqlMessage = message;
        // With state HY000 the text reads like "Db-Exception in src/odbc/connection.cpp at line:
        // 42 (HY000) " followed by the message.
        createTextStatus("Sql Error", text + " (" + state + ") " + message);
        // The cursor of the current statement is closed; the statement stays
        // prepared.
        SPtr<NDbStatmSet> set;
        if (statmSets.lookup(currentStatmSetKey, set) && set->getCurrentStatm() != nullptr &&
            set->getCurrentStatm()->getHstmt() != SQL_NULL_HSTMT) {
            calls.freeStmt(set->getCurrentStatm()->getHstmt(), SQL_CLOSE);
        }
        return;
    }
    if (code == NDbException::DatabaseFailure) createTextStatus("Db Error", text);
    raiseNewestStatus();
}

// A buffered error takes precedence over the handles. With keep 0 it is handed out once and the
// next call asks the driver again; with any other value it stays pending. Without a buffered
// error, keep has no effect.
std::int32_t NDbClass::getSqlError(std::string& state, std::string& message, std::int32_t keep, std::int32_t* native)
{
    if (bufErrorPending) {
        if (keep == 0) bufErrorPending = 0;
        state = bufSqlState;
        message = bufSqlMessage;
        if (native != nullptr) *native = bufNativeError;
        return 1;
    }
    return doGetSqlError(state, message, native);
}

// Picks the handle to ask from diagSource: a single statement, the current statement of the
// current set, or the connection when neither can be used. A statement noted on link 3 is passed
// over once linkNumber is 4.
std::int32_t NDbClass::doGetSqlError(std::string& state, std::string& message, std::int32_t* native)
{
    // A handle of a link that a reconnect replaced is gone with it.
    if (diagSource == DiagSource::Statement && diagStmt != nullptr && *diagStmt != SQL_NULL_HSTMT &&
        diagLink == linkNumber) {
        return NDbSqlError::processReader().read(calls, henv, hdbc, *diagStmt, state, message, native, secrets);
    }
    if (diagSource == DiagSource::StatementSet) {
        SPtr<NDbStatmSet> set;
        if (statmSets.lookup(currentStatmSetKey, set) && set->getCurrentStatm() != nullptr) {
            // The set's own environment and connection handles go with its statement, not the
            // members of this object.
            return NDbSqlError::processReader().read(calls, set->getHenv(), set->getHdbc(),
                                                     set->getCurrentStatm()->getHstmt(), state, message, native,
                                                     secrets);
        }
    }
    NDbSqlError reader;
    return reader.read(calls, henv, hdbc, SQL_NULL_HSTMT, state, message, native, secrets);
}

// Moves the driver's diagnostic into the buffer, from which getSqlError answers until a call with
// keep 0. On entry, state and message hold what the caller had before; they are traced if an error
// is still pending, then overwritten.
std::int32_t NDbClass::doGetBufSqlError(std::string& state, std::string& message)
{
    if (bufErrorPending && !state.empty()) {
        QYX_TRACE(2, "NDbClass::doGetBufSqlError(): Ignoring unretrieved pending error message: (" << state
                                                                                                   << "): " << message);
    }
    std::int32_t native = 0;
    const std::int32_t result = doGetSqlError(state, message, &native);
    bufSqlState = state;
    bufSqlMessage = message;
    bufNativeError = native;
    bufErrorPending = 1;
    return result;
}

// Lets the database evaluate the condition: a row from the one-row table means a match. Only the
// last text is remembered, so asking A, B, A runs three queries, while A, A, B runs two.
std::int32_t NDbClass::doesMatch(const std::string& className, const std::string& whereText)
{
    (void)className;  // the cache and the query do not depend on the class
    MatchCache& cache = matchCache();
    // Has to come before the cache lookup: an empty cache text means that nothing is held, and an
    // empty WHERE would otherwise hit it.
    if (whereText.empty()) {
        QYX_TRACE(5, "NDbClass::doesMatch(): Empty where -> MATCH!");
        return 1;
    }
    if (whereText == cache.text) {
        QYX_TRACE(5, "NDbClass::doesMatch(): Cache match!");
        return cache.answer;
    }
    // Stored before the answer is known; the catch block clears it again, so a failed query is
    // asked anew the next time.
    cache.text = whereText;
    OwnStatement stmt(*this);
    try {
        renewKeptReadSnapshot();
        if (stmt.allocate() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
        if (session == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
        // The WHERE text holds the object's values, not columns: it is asked
        // of the one-row table, which a class table that may be empty is not.
        const std::string sql =
            "SELECT 1 FROM " + session->getTableName(session->getOneRowTableName(), 1) + " WHERE " + whereText;
        if (!succeeded(doSQLExecDirect(stmt.handle(), sql))) QYX_DB_THROW(NDbException::OdbcFailure);
        const SQLRETURN rc = doSQLFetch(stmt.handle());
        if (rc == SQL_ERROR) QYX_DB_THROW(NDbException::OdbcFailure);
        if (succeeded(rc)) {
            QYX_TRACE(2, "\tNDbClass::doesMatch(): Match!");
            cache.answer = 1;
        } else {
            QYX_TRACE(2, "\tNDbClass::doesMatch(): No Match!");
            cache.answer = 0;
        }
    } catch (const NDbException& exception) {
        // Cleared before the report, which may leave by raising and would then keep the text with
        // the answer of an earlier one.
        cache.text.clear();
        cache.answer = 0;
        reportDbException(exception);
    }
    // The statement goes first, so that no cursor of it is open when the read is ended.
    stmt.drop();
    endReadOutsideTransaction();
    return cache.answer;
}

std::int32_t NDbClass::checkSingleRowTable(const std::string& className)
{
    // The lambda gathers all returns in one place: its statement is destroyed at the end of its
    // scope, and only then is the read ended below.
    const std::int32_t result = [&]() -> std::int32_t {
        OwnStatement stmt(*this);
        try {
            renewKeptReadSnapshot();
            if (stmt.allocate() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
            if (session == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
            const std::string sql = "SELECT 1 FROM " + session->getTableName(className, 1);
            if (!succeeded(doSQLExecDirect(stmt.handle(), sql))) QYX_DB_THROW(NDbException::OdbcFailure);
            SQLRETURN rc = doSQLFetch(stmt.handle());
            if (rc == SQL_ERROR) QYX_DB_THROW(NDbException::OdbcFailure);
            if (!succeeded(rc)) {
                stmt.drop();
                QYX_TRACE(2, "The table " << className << " has no records or is inaccessable");
                QYX_DB_THROW(NDbException::OdbcFailure);
            }
            // Two fetches settle the question without counting: with one row the second gives
            // SQL_NO_DATA_FOUND and the result is 1, with two or more it gives a row and the
            // result is 0.
            rc = doSQLFetch(stmt.handle());
            if (rc == SQL_ERROR) QYX_DB_THROW(NDbException::OdbcFailure);
            stmt.drop();
            if (rc != SQL_NO_DATA_FOUND) {
                // A second row doubles every answer of the queries over the
                // one-row table: the check fails.
                QYX_TRACE(2, "The table " << className << " has more than one record - bad size");
                return 0;
            }
            return 1;
        } catch (const NDbException& exception) {
            reportDbException(exception);
            return 0;
        }
    }();
    endReadOutsideTransaction();
    return result;
}
