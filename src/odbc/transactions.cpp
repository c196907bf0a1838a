// NDbClass: numbered transactions with the confirm isolation level inside
// them, and the clean-up of pending work before the connection goes.
#include "foundation/trace.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"

std::int32_t NDbClass::startTrans()
{
    return runReported(*this, [&] { return doStartTrans(); });
}

std::int32_t NDbClass::commitTrans()
{
    return runReported(*this, [&] { return doCommitTrans(); });
}

std::int32_t NDbClass::rollbackTrans()
{
    return runReported(*this, [&] { return doRollbackTrans(); });
}

void NDbClass::doEndImplicitRead()
{
    if (driverPreset != PresetSQLite) return;
    // The implicit read transaction keeps the snapshot of its first read in
    // WAL mode; it can only hold reads, since every write runs in a
    // numbered transaction, so a rollback ends it without loss. The driver
    // has read the rows of a result when it executed its statement: open
    // cursors keep delivering them.
    DiagScope scope(*this, DiagSource::Connection, nullptr);
    lastRetCode = calls.transact(henv, hdbc, SQL_ROLLBACK);
    if (lastRetCode != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    readSnapshotKept = false;
}

void NDbClass::endReadOutsideTransaction()
{
    if (inTransaction || driverPreset != PresetSQLite || !linkOpen) return;
    // The return code of the read stays the connection's last one.
    const SQLRETURN read = lastRetCode;
    if (runReported(*this, [&] {
            doEndImplicitRead();
            return 1;
        }) != 1)
        readSnapshotKept = true;
    lastRetCode = read;
}

void NDbClass::renewKeptReadSnapshot()
{
    if (readSnapshotKept && !inTransaction && linkOpen) doEndImplicitRead();
}

void NDbClass::takeSqliteWriteLock()
{
    if (driverPreset != PresetSQLite) return;
    // A write statement that changes nothing: SQLite takes its write lock
    // at the first write of a transaction and waits for it as long as the
    // busy timeout says; with auto-vacuum off (the framework's databases)
    // the statement frees no page and the commit writes nothing for it.
    // No read of the transaction comes before it, so its snapshot is the
    // newest and stays so while the lock is held: writers on one file take
    // their turns instead of meeting a snapshot that waiting cannot renew.
    OwnStatement stmt(*this);
    if (stmt.allocate() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    lastRetCode = calls.execDirect(stmt.handle(), sqliteWriteLockStatement);
    if (succeeded(lastRetCode)) {
        if (stmt.drop() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
        return;
    }
    // The record is read before the driver's transaction is ended, which
    // would replace it.
    std::string state;
    std::string message;
    doGetBufSqlError(state, message);
    stmt.drop();
    calls.transact(henv, hdbc, SQL_ROLLBACK);
    lastRetCode = SQL_ERROR;
    QYX_DB_THROW(NDbException::OdbcFailure);
}

std::int32_t NDbClass::doStartTrans()
{
    QYX_TRACE(4, "NDbClass::doStartTrans(): Starting transaction #" << transNumber << "#");
    if (inTransaction) QYX_DB_THROW(NDbException::DatabaseFailure);
    // A later error read asks the connection, not a statement.
    currentStatmSetKey.clear();
    doEndImplicitRead();
    if (confirmIsolation != 0 && confirmIsolation != defaultIsolation) {
        const SQLULEN level = static_cast<SQLULEN>(confirmIsolation);
        if (doSQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, level) != SQL_SUCCESS) {
            if (bufSqlState != "S1011") QYX_DB_THROW(NDbException::OdbcFailure);
            // The driver holds an implicit transaction of reads (every
            // write runs in a numbered one): ending it allows the switch.
            bufErrorPending = 0;
            {
                DiagScope scope(*this, DiagSource::Connection, nullptr);
                lastRetCode = calls.transact(henv, hdbc, SQL_ROLLBACK);
                if (lastRetCode != SQL_SUCCESS) {
                    std::string state;
                    std::string message;
                    doGetBufSqlError(state, message);
                    if (isLostLink(state, message) || isConnectionDead()) reconnectAfterLoss();
                    QYX_DB_THROW(NDbException::OdbcFailure);
                }
            }
            QYX_TRACE(2, "NDbClass::doStartTrans(): Did a ROLLBACK to set isolation level!");
            if (doSQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, level) != SQL_SUCCESS)
                QYX_DB_THROW(NDbException::OdbcFailure);
        }
    }
    takeSqliteWriteLock();
    inTransaction = 1;
    return 1;
}

std::int32_t NDbClass::doCommitTrans()
{
    QYX_TRACE(4, "NDbClass::doCommitTrans(): Committing transaction #" << transNumber << "#");
    return doEndTrans(SQL_COMMIT);
}

std::int32_t NDbClass::doRollbackTrans()
{
    QYX_TRACE(4, "NDbClass::doRollbackTrans(): Rolling back transaction #" << transNumber << "#");
    return doEndTrans(SQL_ROLLBACK);
}

std::int32_t NDbClass::doEndTrans(SQLUSMALLINT type)
{
    if (!inTransaction) QYX_DB_THROW(NDbException::DatabaseFailure);
    inTransaction = 0;
    SQLRETURN ended = SQL_SUCCESS;
    std::string state;
    std::string message;
    std::int32_t native = 0;
    {
        DiagScope scope(*this, DiagSource::Connection, nullptr);
        ended = calls.transact(henv, hdbc, type);
        lastRetCode = ended;
        endTransCode = ended;
        if (ended == SQL_SUCCESS_WITH_INFO) {
            // The transaction has ended; its messages become statuses.
            queueInfoRecords();
        } else if (ended != SQL_SUCCESS) {
            doGetBufSqlError(state, message);
            native = bufNativeError;
            if (isLostLink(state, message) || isConnectionDead()) linkLostInTransaction = true;
        }
    }
    // Nothing of the transaction is left on a lost link.
    if (linkLostInTransaction) reconnectAfterLoss();
    if (defaultIsolation != 0 && defaultIsolation != confirmIsolation &&
        doSQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, static_cast<SQLULEN>(defaultIsolation)) != SQL_SUCCESS) {
        QYX_DB_THROW(NDbException::OdbcFailure);
    }
    ++transNumber;
    if (ended == SQL_SUCCESS || ended == SQL_SUCCESS_WITH_INFO) return 1;
    // The failure is queued for the caller to report and classify; the
    // buffered record stays for its reading.
    bufSqlState = state;
    bufSqlMessage = message;
    bufNativeError = native;
    bufErrorPending = 1;
    reportDbException(NDbException(NDbException::OdbcFailure, projectRelativePath(__FILE__), __LINE__));
    return 0;
}

void NDbClass::reconnectAfterLoss()
{
    // The next call finds a new link, without the statements of the old.
    linkLostInTransaction = false;
    QYX_TRACE(2, "NDbClass::reconnectAfterLoss(): Trying to reconnect");
    if (!reconnect(nullptr)) QYX_TRACE(2, "NDbClass::reconnectAfterLoss(): Reconnect failed");
}

std::int32_t NDbClass::rollbackFailedCommit()
{
    return runReported(*this, [&] {
        if (inTransaction) QYX_DB_THROW(NDbException::DatabaseFailure);
        {
            DiagScope scope(*this, DiagSource::Connection, nullptr);
            lastRetCode = calls.transact(henv, hdbc, SQL_ROLLBACK);
            if (!SQL_SUCCEEDED(lastRetCode)) QYX_DB_THROW(NDbException::OdbcFailure);
        }
        // The reset after the failed COMMIT may have been refused while the
        // driver still held the transaction.
        if (defaultIsolation != 0 && defaultIsolation != confirmIsolation &&
            !SQL_SUCCEEDED(doSQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, static_cast<SQLULEN>(defaultIsolation))))
            QYX_DB_THROW(NDbException::OdbcFailure);
        return 1;
    });
}

std::int32_t NDbClass::abortPending()
{
    std::int32_t result = 1;
    if (isBlobTransferOpen()) {
        if (blobStatmSet) {
            try {
                blobStatmSet->cancelBlob();
            } catch (const NDbException& exception) {
                reportDbException(exception);
                result = 0;
            }
        }
        endBlobOperation();
        blobAttrName.clear();
        blobReadAttrName.clear();
    }
    if (inTransaction) {
        const std::int32_t rolledBack = rollbackTrans();
        if (rolledBack != 1) result = rolledBack;
    }
    return result;
}
