// The blob statements: pieces written with data at execution and read with
// SQLGetData.
#include "odbc/blob_statements.h"

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "odbc/binders.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/session_link.h"

// Moves one blob column of one row in pieces, with the open statement handle as the state that
// links the calls. The first execute() of a transfer finds a null handle, builds and prepares the
// SQL, binds the key and runs it; later calls find the handle set and only send or fetch the next
// piece. A write ends with endPut() or cancel(), a read when the last piece arrives or with
// close(), and each of these drops the statement and sets the handle to null. Failures surface as
// NDbException, except in the destructors, which trace them.
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmUpdateBlob, NDbSingleStatm, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmGetBlob, NDbSingleStatm, 0xFFFF)


// --- Write --------------------------------------------------------------------------

NDbStatmUpdateBlob::~NDbStatmUpdateBlob()
{
    // cancel() reports a failed cancel or drop by throwing, and an exception leaving a destructor
    // would end the program. With no write open it returns at once.
    try {
        cancel();
    } catch (const NBaException&) {
        QYX_TRACE(2, "NDbStatmUpdateBlob::~NDbStatmUpdateBlob(): Cancelling the blob write failed");
        getHstmt() = SQL_NULL_HSTMT;
    }
}

// Call it before the first execute() of a write: the size goes into the parameter binding there
// and is not read again for later pieces. endPut() and cancel() set it back to -1, so each write
// announces its own size.
std::int32_t NDbStatmUpdateBlob::setBlobSize(std::int32_t size)
{
    enterAsCurrent();
    blobSize = size;
    QYX_TRACE(4, "NDbStatmUpdateBlob::setBlobSize(): Blob size set to #" << size << "#");
    return 1;
}

// Only the call that finds a null handle uses the key and builds SQL. While the handle is set, a
// piece goes to the statement already running, so one object carries one write at a time and the
// pieces must come in order.
std::int32_t NDbStatmUpdateBlob::execute(NBwClassData& data, NBwKey& key, std::int32_t attrIndex, const void* piece,
                                         std::int32_t length)
{
    NDbClass* c = getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    const SPtr<NBwAttrInfo> attribute = data.getDesc()->getAttrInfo(attrIndex);
    enterAsCurrent();
    blobToken = attrIndex;
    if (getHstmt() == SQL_NULL_HSTMT) {
        const NDbClassTable table(*c, getSession(), getClassDesc(), definingClass(*attribute));
        // A null piece puts NULL into the text itself, which leaves the key values as the only
        // parameters.
        std::string sql = "UPDATE " + table.entry.physicalTable + " SET " + quoted(attribute->getColumn()) +
                          (piece != nullptr ? "=?" : "=NULL");
        appendKeyWhere(sql, *data.getDesc(), table.entry, false);
        allocateAndPrepare(sql);
        std::int32_t firstKey = 1;
        if (piece != nullptr) {
            // Some drivers must know the total length before the data comes. For them the size is
            // coded into the indicator: 5000 bytes give -5100 by the ODBC macro. The others get
            // the plain SQL_DATA_AT_EXEC mark.
            blobLengthIndicator = c->getNeedLongDataLen() == 'N' ? SQL_DATA_AT_EXEC : SQL_LEN_DATA_AT_EXEC(blobSize);
            // The size is -1 until it is announced, and converting that to the unsigned SQLULEN
            // would give a huge precision, so negative sizes become 0.
            const SQLULEN precision = static_cast<SQLULEN>(std::max(blobSize, 0));
            QYX_TRACE(4, "NDbStatmUpdateBlob::execute(): Cursor("
                             << handleText(getHstmt()) << ") Binding parameter (1) " << "\n ODBCcType: SQL_C_BINARY"
                             << "\n sqlType: SQL_LONGVARBINARY" << "\n precision: " << precision
                             << "\n dataAddress: " << static_cast<void*>(&blobToken)
                             << "\n pcbValue: " << blobLengthIndicator);
            // ODBC keeps the two addresses and reads the indicator only at SQLExecute, so both are
            // members and not locals. The value address is no data buffer: with data at execution
            // it is merely the token that SQLParamData hands back.
            if (!succeeded(c->doSQLBindParameter(getHstmt(), 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                                                 precision, 0, &blobToken, 0, &blobLengthIndicator)))
                QYX_DB_THROW(NDbException::OdbcFailure);
            // The blob is parameter 1, so the key values start at 2; in the NULL form they start
            // at 1.
            firstKey = 2;
        }
        bindParameters(keyBinders, key, firstKey, getHstmt(), 0);
        const SQLRETURN rc = c->doSQLExecute(getHstmt());
        if (piece != nullptr) {
            // With a data-at-execution parameter SQLExecute must stop and ask for data; even
            // SQL_SUCCESS would mean that the blob was not requested. The SQLParamData that
            // follows selects the parameter, and SQLPutData is not allowed before it.
            if (rc != SQL_NEED_DATA) QYX_DB_THROW(NDbException::OdbcFailure);
            SQLPOINTER token = nullptr;
            c->doSQLParamData(getHstmt(), &token);
        } else if (rc != SQL_SUCCESS) {
            QYX_DB_THROW(NDbException::OdbcFailure);
        }
    }
    // The UPDATE to NULL has already run in full, so done is 1 and endPut() leaves out
    // SQLParamData, which would be out of sequence here.
    if (piece == nullptr) return endPut(data, key, attrIndex, 1);
    QYX_TRACE(4, "NDbStatmUpdateBlob::execute(): Cursor(" << handleText(getHstmt()) << ") Attempting to put #" << length
                                                         << "# bytes");
    if (c->doSQLPutData(getHstmt(), const_cast<void*>(piece), length) != SQL_SUCCESS)
        QYX_DB_THROW(NDbException::OdbcFailure);
    // Pieces of 4096, 4096 and 1000 bytes bring the sum to 9192; endPut() and cancel() set it back
    // to 0.
    bytesPut += length;
    QYX_TRACE(4, "NDbStatmUpdateBlob::execute(): Cursor(" << handleText(getHstmt()) << ") Cumulative put #" << bytesPut
                                                         << "# bytes");
    return 1;
}

std::int32_t NDbStatmUpdateBlob::endPut(NBwClassData&, NBwKey&, std::int32_t, std::int32_t done)
{
    NDbClass* c = getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    // This second SQLParamData tells the driver that no more pieces follow, and only then does the
    // UPDATE run. If it fails, the exception leaves the handle set, so cancel() or the destructor
    // can still drop the statement.
    if (done == 0) {
        SQLPOINTER token = nullptr;
        if (c->doSQLParamData(getHstmt(), &token) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    }
    // The parameters are released while the handle still exists, since the call needs it.
    freeParameters(keyBinders, getHstmt());
    const SQLRETURN rc = c->dropStatm(*this);
    getHstmt() = SQL_NULL_HSTMT;
    blobSize = -1;
    bytesPut = 0;
    // The result of the drop is checked last, so that the object is ready for another write even
    // when this throws.
    if (rc != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    return 1;
}

void NDbStatmUpdateBlob::cancel()
{
    NDbClass* c = getConnection();
    if (getHstmt() == SQL_NULL_HSTMT || c == nullptr) return;
    // A statement that waits for data accepts few other calls, so it is cancelled before the drop.
    // The drop is tried whatever the cancel returned.
    const SQLRETURN cancelled = c->doSQLCancel(getHstmt());
    const SQLRETURN dropped = c->dropStatm(*this);
    getHstmt() = SQL_NULL_HSTMT;
    // The driver holds the addresses of the key values until the statement is dropped, so the
    // binders go after it.
    keyBinders.clear();
    blobSize = -1;
    bytesPut = 0;
    if (cancelled != SQL_SUCCESS || dropped != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
}

// --- Read ------------------------------------------------------------------------------

NDbStatmGetBlob::~NDbStatmGetBlob()
{
    // close() throws when the drop fails, which must not leave the destructor.
    try {
        close();
    } catch (const NBaException&) {
        QYX_TRACE(2, "NDbStatmGetBlob::~NDbStatmGetBlob(): Closing the blob read failed");
        getHstmt() = SQL_NULL_HSTMT;
    }
}

// Running the SELECT and fetching its row happen once per transfer. Each later call goes straight
// to SQLGetData, which continues in the same column where the previous piece ended.
std::int32_t NDbStatmGetBlob::execute(NBwClassData& data, NBwKey& key, std::int32_t attrIndex, void* buffer,
                                      std::int32_t& last, std::int32_t& null, std::int32_t& length)
{
    NDbClass* c = getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    const SPtr<NBwAttrInfo> attribute = data.getDesc()->getAttrInfo(attrIndex);
    enterAsCurrent();
    if (getHstmt() == SQL_NULL_HSTMT) {
        const NDbClassTable table(*c, getSession(), getClassDesc(), definingClass(*attribute));
        std::string sql;
        sql.reserve(200);
        sql = "SELECT " + quoted(attribute->getColumn()) + " FROM " + table.entry.physicalTable + " " + table.alias;
        appendKeyWhere(sql, *key.getDesc(), table.entry, true);
        allocateAndPrepare(sql);
        bindParameters(keyBinders, key, 1, getHstmt(), 0);
        if (c->doSQLExecute(getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
        // SQLGetData needs a current row, so the fetch comes first. No row is an answer of its own
        // and not an error: the statement is closed and the caller gets 2.
        const SQLRETURN fetched = c->doSQLFetch(getHstmt());
        if (fetched != SQL_SUCCESS && fetched != SQL_NO_DATA_FOUND) QYX_DB_THROW(NDbException::OdbcFailure);
        if (fetched == SQL_NO_DATA_FOUND) {
            QYX_TRACE(2, "NDbStatmGetBlob::execute(): Fetch failed");
            last = 1;
            null = 1;
            close();
            return 2;
        }
    }
    const std::int32_t chunk = chunkOverride > 0 ? chunkOverride : attribute->getChunkSize();
    length = chunk;
    SQLLEN indicator = 0;
    QYX_TRACE(4, "NDbStatmGetBlob::execute():  Cursor(" << handleText(getHstmt()) << ") Getting data for column(1)"
                                                        << " rgbValue: " << buffer << " cbValueMax: " << length
                                                        << " pcbValue: " << indicator);
    SQLRETURN rc = c->doSQLGetData(getHstmt(), 1, SQL_C_BINARY, buffer, chunk, &indicator);
    // A piece that does not hold all the remaining data comes with a truncation warning, which is
    // the normal course here.
    if (rc == SQL_SUCCESS_WITH_INFO) rc = SQL_SUCCESS;
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA_FOUND) QYX_DB_THROW(NDbException::OdbcFailure);
    if (rc == SQL_NO_DATA_FOUND || indicator == SQL_NULL_DATA) {
        last = 1;
        null = 1;
        length = 0;
    } else if (indicator == SQL_NO_TOTAL) {
        last = 0;
        null = 0;
    } else {
        null = 0;
        // The indicator holds the bytes that were left before this call. With a chunk of 1000 and
        // a blob of 2500 it reads 2500, 1500 and 500: the first two pieces are full and not last,
        // the third has length 500 and is last.
        if (indicator < chunk) {
            length = static_cast<std::int32_t>(indicator);
            last = 1;
        } else {
            last = 0;
        }
    }
    // The last piece ends the transfer by itself. Another execute() after it would run the SELECT
    // again and start from the first byte.
    if (last == 1) close();
    return 1;
}

// May be called at any time, also twice: without an open statement it does nothing. The handle and
// binders are reset before a failed drop is reported.
void NDbStatmGetBlob::close()
{
    NDbClass* c = getConnection();
    if (getHstmt() == SQL_NULL_HSTMT || c == nullptr) return;
    const SQLRETURN rc = c->dropStatm(*this);
    getHstmt() = SQL_NULL_HSTMT;
    keyBinders.clear();
    if (rc != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
}

std::int32_t NDbStatmGetBlob::isNull(NBwClassData& data, NBwKey& key, std::int32_t attrIndex)
{
    // Probing now would go through the open statement and take a byte out of the running transfer.
    if (getHstmt() != SQL_NULL_HSTMT) return 0;
    // Sets the one-byte chunk for this probe and puts it back to 0 even when execute() throws;
    // otherwise the next real read would deliver single bytes.
    struct OneByte {
        std::int32_t& chunk;
        explicit OneByte(std::int32_t& c) : chunk(c) { chunk = 1; }
        ~OneByte() { chunk = 0; }
    } oneByte(chunkOverride);
    unsigned char byte = 0;
    std::int32_t last = 0;
    std::int32_t null = 0;
    std::int32_t length = 0;
    if (execute(data, key, attrIndex, &byte, last, null, length) != 1) raiseError(VxMsgGetObjectFailed);
    // A blob of 500 bytes leaves the statement open after the one-byte piece, as more data
    // follows. For a NULL or empty blob execute() has already closed it, and this call does
    // nothing.
    close();
    return null;
}
