// NDbClass: the ODBC connection of one session. It owns the environment and
// connection handles, what it learned about the driver and the database
// product at connect time, the cache of statement sets, the transaction
// state, the state of an open blob transfer and the buffered ODBC error.
//
// Every ODBC call goes through the NDbOdbcCalls object given at
// construction (the driver manager unless a test replaces it). The
// connection serves the SQL writer's questions (NBwConnectionLink) itself.
// It is used by one thread.
//
// Secrets: the connection string, the user name and the password are kept
// for reconnecting and are never traced or put into a status text; driver
// messages read back have them masked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "automation/variant.h"
#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"
#include "foundation/string_map.h"
#include "metadata/session_services.h"
#include "odbc/db_exception.h"
#include "odbc/index_info.h"
#include "odbc/odbc_calls.h"
#include "odbc/statement_set.h"

class NBaSelInfo;
class NBwAttrInfo;
class NBwClassData;
class NBwKey;
class NDbDynBindInfo;
class NDbObject;
class NDbSessionLink;

class NDbClass : public NBaObject, public NBwConnectionLink {
    QYX_DECLARE_RUNTIME_CLASS(NDbClass)
public:
    // Database product kinds, recognised from SQL_DBMS_NAME; the session
    // passes the number on as its database type.
    enum DbmsKind : std::int32_t {
        DbmsNotRecognised = 0,
        DbmsInformix = 1,
        DbmsSqlServer = 2,
        DbmsOracle = 3,
        DbmsAccess = 4,
        DbmsSqlAnywhere = 5,
    };
    // The drivers this system runs on, recognised from SQL_DBMS_NAME beside
    // the kinds above; their kind stays 0 towards clients.
    enum DriverPreset : std::int32_t { PresetNone = 0, PresetSQLite = 1, PresetPostgreSQL = 2 };

    // Column type codes of the type-support flags: one numbering with the
    // SQL writer's connection services.
    using TypeCode = NBwConnectionLink::TypeCode;
    static constexpr TypeCode TypeText = NBwConnectionLink::TypeText;
    static constexpr TypeCode TypeDecimal = NBwConnectionLink::TypeDecimal;
    static constexpr TypeCode TypeInteger = NBwConnectionLink::TypeInteger;
    static constexpr TypeCode TypeDouble = NBwConnectionLink::TypeDouble;
    static constexpr TypeCode TypeDate = NBwConnectionLink::TypeDate;
    static constexpr TypeCode TypeTime = NBwConnectionLink::TypeTime;
    static constexpr TypeCode TypeTimestamp = NBwConnectionLink::TypeTimestamp;
    static constexpr TypeCode TypeLongVarBinary = NBwConnectionLink::TypeLongVarBinary;
    static constexpr TypeCode TypeFloat = NBwConnectionLink::TypeFloat;
    static constexpr TypeCode TypeNumeric = NBwConnectionLink::TypeNumeric;

    static constexpr std::int32_t defaultMaxPreparedStmts = 80;
    static constexpr std::int32_t maxAttempts = 3;  // repetitions after the first call
    // Busy timeout of SQLite connections, milliseconds: how long a statement
    // that meets another connection's write lock waits for it.
    static constexpr std::int32_t sqliteBusyTimeoutMs = 5000;
    // The write statement that changes nothing with which a transaction on
    // SQLite takes the write lock at its start.
    static constexpr const char* sqliteWriteLockStatement = "PRAGMA main.incremental_vacuum(0)";

    explicit NDbClass(NDbOdbcCalls& calls = NDbOdbcCalls::driverManager());
    NDbClass(const NDbClass&) = delete;
    NDbClass& operator=(const NDbClass&) = delete;
    // Releases the members. Handles still allocated (a disconnect that
    // failed) are given back: the open work is rolled back, never committed.
    ~NDbClass() override;

    // --- Connection ----------------------------------------------------------

    // Stores the session and connects: 1, or 0 when a database failure was
    // reported as a status (the handles are then freed). A report that
    // raises leaves as NBaException.
    std::int32_t connect(NDbSessionLink* session, const std::string& dataSource, const std::string& user,
                         const std::string& password, const std::string& connectString);
    // The connect sequence; 1 or throws NDbException.
    std::int32_t doConnect(const std::string& dataSource, const std::string& user, const std::string& password,
                           const std::string& connectString);
    // Commits, disconnects and frees the handles; 1 or throws NDbException
    // (code 1 while a transaction is open, nothing disconnected).
    std::int32_t disconnect();
    // Empties the statement-set cache, the index information and the
    // described bind information.
    void clearCaches();

    // A connection string of keyword=value attributes, for values taken
    // from settings or from the user: a value holding ';', '{' or '}' could
    // add or change attributes (the SQLite driver does not honour braces), a
    // keyword holding '=', ';', '{', '}' or a blank likewise, and a NUL would
    // end the string for the driver manager; such an attribute is refused:
    // 0 with a "Db Error" status that names the keyword (a keyword refused
    // by its position) but never the value. 1 with the string otherwise.
    static std::int32_t makeConnectString(const std::vector<std::pair<std::string, std::string>>& attributes,
                                          std::string& connectString);

    // The kind of a SQL_DBMS_NAME answer (exact, case-sensitive).
    static std::int32_t dbmsKindOf(std::string_view dbmsName) noexcept;
    // The driver preset of a SQL_DBMS_NAME answer.
    static std::int32_t driverPresetOf(std::string_view dbmsName) noexcept;

    // --- Capabilities --------------------------------------------------------

    // Autocommit off and the cursor-library option, before connecting.
    void setConnectOptions();
    // The capability probe with the isolation choice; throws NDbException.
    void checkInfo();
    // The type probe; throws NDbException.
    void setOptions();
    // The flag of type codes 2 to 10; 1 for any other code.
    std::int32_t isTypeSupported(std::int32_t typeCode) override;
    // SQLGetInfo as a VARIANT (VT_I2, VT_I4 or VT_BSTR; VT_EMPTY on
    // failure); sqlState gets the SQLSTATE of any answer other than
    // SQL_SUCCESS. No retry, no trace; returns the ODBC return code.
    SQLRETURN getInfo(SQLUSMALLINT infoType, VARIANT& result, std::string& sqlState);

    // --- Call wrappers: each returns the final return code, also kept in
    // lastRetCode, and repeats the call as evalRetry decides. ---------------

    SQLRETURN doSQLSetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value);
    // Refused (10101) while a blob transfer is open.
    SQLRETURN doSQLSetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value);
    // Refused (10101) while a blob transfer is open.
    SQLRETURN doSQLGetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLPOINTER value);
    SQLRETURN doSQLExecute(SQLHSTMT stmt);
    // An absent (null) qualifier, owner or table is passed as null.
    SQLRETURN doSQLStatistics(SQLHSTMT stmt, const char* qualifier, const char* owner, const char* table,
                              SQLUSMALLINT unique, SQLUSMALLINT accuracy);
    SQLRETURN doSQLPrimaryKeys(SQLHSTMT stmt, const char* qualifier, const char* owner, const char* table);
    // After a lost link that was re-established, the statement is run again
    // on a new handle of the new connection, which replaces `stmt` (options
    // set on the old handle are not carried over).
    SQLRETURN doSQLExecDirect(SQLHSTMT& stmt, const std::string& text);
    SQLRETURN doSQLPrepare(SQLHSTMT stmt, const std::string& text);
    SQLRETURN doSQLFetch(SQLHSTMT stmt);
    SQLRETURN doSQLExtendedFetch(SQLHSTMT stmt, SQLUSMALLINT fetchType, SQLLEN row, SQLULEN* rowsFetched,
                                 SQLUSMALLINT* rowStatus);
    SQLRETURN doSQLPutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length);
    SQLRETURN doSQLParamData(SQLHSTMT stmt, SQLPOINTER* value);
    SQLRETURN doSQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN size,
                           SQLLEN* length);
    SQLRETURN doSQLGetTypeInfo(SQLHSTMT stmt, SQLSMALLINT sqlType);
    SQLRETURN doSQLDescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                               SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLULEN* precision, SQLSMALLINT* scale,
                               SQLSMALLINT* nullable);
    // Not repeated; SQL_DROP sets the caller's handle to null.
    SQLRETURN doSQLFreeStmt(SQLHSTMT& stmt, SQLUSMALLINT option);

    // Prepares and counts the handle (whatever the result); after a
    // successful prepare purges statement sets while too many are prepared.
    SQLRETURN prepareStmt(SQLHSTMT stmt, const std::string& text);
    // Drops the handle and counts it down.
    SQLRETURN dropStmt(SQLHSTMT& stmt);
    // Drops the statement's handle as dropStmt does, unless the handle died
    // with a link that a reconnect replaced since the statement was made:
    // then it is only forgotten (it was given back with its connection).
    SQLRETURN dropStatm(NDbStatm& statm);

    // Whether the wrapper is to repeat its call (attempt counted from 0).
    std::int32_t evalRetry(std::int32_t attempt);

    // Removes statement sets that nobody else holds, in iteration order,
    // until at most `target` remain (at least one when one is free).
    void purgeStatmSetMap(std::int32_t target);

    // --- Error reporting -----------------------------------------------------

    // Turns a caught NDbException into statuses: code 0 queues a "Sql Error"
    // status and returns; code 1 queues a "Db Error" status and raises it;
    // code 2 and others raise the session's newest status again.
    void reportDbException(const NDbException& exception);
    // The pending error: from the buffer while one is held (consumed unless
    // keep is set), else read from the driver. 1, 2 no more records, 0.
    std::int32_t getSqlError(std::string& state, std::string& message, std::int32_t keep,
                             std::int32_t* native = nullptr);
    // One record read from the driver.
    std::int32_t doGetSqlError(std::string& state, std::string& message, std::int32_t* native);
    // Reads the next record into the caller's texts and the buffer.
    std::int32_t doGetBufSqlError(std::string& state, std::string& message);

    // Whether the WHERE text, which already holds the object's values,
    // selects the framework's one-row table: 1 match, 0 no match or
    // failure (reported). One process-wide cache of the last text.
    std::int32_t doesMatch(const std::string& className, const std::string& whereText);
    std::int32_t doesMatch(const std::string& whereText) override { return doesMatch(std::string(), whereText); }
    // Whether the table of the class holds a row: 1 (a second row only
    // traced), 0 on failure (reported).
    std::int32_t checkSingleRowTable(const std::string& className);

    // Whether a diagnostic names a duplicate key on this connection's
    // database, and whether it is a serialization failure (a lock conflict
    // on SQLite) that a new attempt may overcome.
    bool isDuplicateKeyError(const std::string& state, std::int32_t native, const std::string& message) const;
    bool isSerializationFailure(const std::string& state, std::int32_t native) const;
    // Whether a diagnostic reports that the link to the database was lost:
    // 08S01 for every database; PostgreSQL also reports the SQLSTATE class
    // 08, 57P01 to 57P03 (the server ended the session) and S1000 "The
    // connection has been lost".
    bool isLostLink(const std::string& state, const std::string& message) const;
    // Whether the driver reports its connection dead, for a loss that its
    // messages do not name: psqlODBC reports some as other failures
    // ("internal SAVEPOINT failed") and answers a ROLLBACK on a dead link
    // with success. Asked of PostgreSQL's driver alone (the SQLite driver
    // refuses the question).
    bool isConnectionDead();

    // Raises 10101 with two empty parameters while a blob transfer is open.
    void refuseDuringBlobTransfer() const;
    bool isBlobTransferOpen() const noexcept { return !blobAttrName.empty() || !blobReadAttrName.empty(); }

    // --- Entry points ----------------------------------------------------------
    // Each answers 1 success, 2 no row, 0 a failure reported as a status.
    // Those marked refused raise 10101 while a blob transfer is open.

    // Reads the row of the key into the slot, in the select mode, through
    // the set of the key's root class (refused).
    std::int32_t getObjById(const SPtr<NBwKey>& key, std::int32_t mode, SPtr<NBwClassData>& data);
    // Compares the described columns of the read by key with the
    // dictionary: 1 all match, 2 they were described and differ (each
    // difference queued as a status), 0 they could not be described
    // (reported; refused during a blob transfer).
    std::int32_t checkDescription(const SPtr<NBwKey>& key);
    // Writes the object's rows, root table first (refused).
    std::int32_t insertObject(NDbObject& object);
    // Deletes the rows of the key; with a class name those of that class's
    // tables (refused).
    std::int32_t deleteByKey(const SPtr<NBwKey>& key, const std::string& className);
    std::int32_t deleteObject(NDbObject& object);
    std::int32_t updateObject(NDbObject& object);
    // The optimistic count of the key's row (refused).
    std::int32_t getTransCount(const SPtr<NBwKey>& key, const SPtr<NBwAttrInfo>& countAttribute,
                               std::int32_t& count);
    // Sets the last key attribute of the object to the next free value
    // (refused).
    std::int32_t getNextKey(NDbObject& object);
    // The next piece of the blob attribute into the buffer.
    std::int32_t getBlob(NDbObject& object, std::int32_t attrIndex, void* buffer, std::int32_t& length,
                         std::int32_t& last, std::int32_t& null);
    // Sends a piece; beyond the announced size 10134 is queued and the
    // answer is 0.
    std::int32_t putBlob(NDbObject& object, std::int32_t attrIndex, const void* piece, std::int32_t length);
    std::int32_t setBlobSize(const SPtr<NBwClDesc>& descriptor, std::int32_t size);
    std::int32_t endPutBlob(NDbObject& object, std::int32_t attrIndex);
    std::int32_t cancelBlob(const SPtr<NBwClDesc>& descriptor);
    // 1 when the stored blob is NULL, 0 when not; a missing row raises 10032.
    std::int32_t isBlobNull(NDbObject& object, std::int32_t attrIndex);

    // --- Transactions ------------------------------------------------------------
    // One open transaction at a time, numbered; inside it the confirm
    // isolation level. 1, or 0 with the failure reported as a status.
    std::int32_t startTrans();
    std::int32_t commitTrans();
    std::int32_t rollbackTrans();
    std::int32_t doStartTrans();
    std::int32_t doCommitTrans();
    std::int32_t doRollbackTrans();
    // Before the connection goes: an open blob transfer is cancelled and an
    // open transaction rolled back. 1, 0 when the cancel failed, else the
    // rollback's answer.
    std::int32_t abortPending();
    // The answer of SQLTransact when a transaction last ended: a commit
    // reported as failed took effect when this succeeded (only the
    // isolation reset after it failed).
    SQLRETURN getEndTransCode() const noexcept { return endTransCode; }
    // After a COMMIT whose SQLTransact failed the connection counts the
    // transaction as ended, but the driver may keep it open (SQLite): it is
    // rolled back and the isolation level set back. Read the failure's
    // records first. 1, or 0 with the failure reported.
    std::int32_t rollbackFailedCommit();

    // --- Statement sets ------------------------------------------------------

    // The set of the class, made on first use. The key is the class name,
    // with the character of code 1 appended when the session has subsidiary
    // ids for the class; it becomes currentStatmSetKey.
    SPtr<NDbStatmSet> getStatmSet(const SPtr<NBwClDesc>& descriptor);
    // The same with the character of code 1 appended exactly when the flag
    // is not 0.
    SPtr<NDbStatmSet> getListStatmSet(const SPtr<NBwClDesc>& descriptor, std::int32_t subsidiaryFlag);
    static std::string statmSetKey(const std::string& className, bool subsidiaryIds);

    // A result list over the query in the set of the handle's class, held
    // by the handle: 1, or 0 with the failure reported. Refused (10101)
    // while a blob transfer is open.
    std::int32_t createList(NDbListHandle& handle, NBaSelInfo& query, std::int32_t first, std::int32_t second,
                            std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2);
    // Removes the handle's list from its set: 1; 0 for a handle that holds
    // no list.
    std::int32_t destroyList(NDbListHandle& handle);
    // The operations of the handle's result list, each answering the list's
    // result, or 0 with the failure reported. A handle that holds no list
    // answers 0. openList is refused (10101) while a blob transfer is open.
    std::int32_t openList(NDbListHandle& handle);
    std::int32_t fetchNext(NDbListHandle& handle, std::int32_t count, std::int32_t& fetched,
                           NBwClassDataSPtrArray& records, std::int32_t skip);
    std::int32_t fetchNextData(NDbListHandle& handle, SPtr<NBwClassData>& record);
    std::int32_t closeList(NDbListHandle& handle);
    // The number of rows of the query, and whether it has a row, asked by a
    // temporary list on the class's set: 1, or 0 with the failure reported.
    // Refused (10101) while a blob transfer is open.
    std::int32_t getCount(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& count,
                          std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2);
    std::int32_t exists(const SPtr<NBwClDesc>& descriptor, NBaSelInfo& query, std::int32_t& answer,
                        std::int32_t subsidiaryFlag, const std::string& text1, const std::string& text2);

    // Makes the result lists of createList in place of the plain NDbObjList
    // (a list of its own kind, derived from it).
    using ListFactory = std::function<std::unique_ptr<NDbObjList>(
        NDbStatmSet& set, const SPtr<NBwClDesc>& descriptor, std::int32_t subsidiaryFlag, const std::string& text1,
        const std::string& text2)>;
    void setListFactory(ListFactory factory) { listFactory = std::move(factory); }
    std::unique_ptr<NDbObjList> makeList(NDbStatmSet& set, const SPtr<NBwClDesc>& descriptor,
                                           std::int32_t subsidiaryFlag, const std::string& text1,
                                           const std::string& text2);

    // A blob write of the attribute begins: the set of the class is held.
    void beginBlobOperation(const std::string& attributeName, const SPtr<NBwClDesc>& descriptor);
    // The blob write ends: the bytes sent are reset and the set released.
    // Nothing without a held set.
    void endBlobOperation();
    // A blob read of the transfer text begins: the set of the class is
    // held until the read ends (text emptied, set released).
    void beginBlobRead(const std::string& transferText, const SPtr<NBwClDesc>& descriptor);
    void endBlobRead();

    // --- Calls of the statements and binders --------------------------------

    SQLRETURN doSQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                           SQLLEN bufferLength, SQLLEN* indicator);
    SQLRETURN doSQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                 SQLSMALLINT sqlType, SQLULEN precision, SQLSMALLINT scale, SQLPOINTER buffer,
                                 SQLLEN bufferLength, SQLLEN* indicator);
    SQLRETURN doSQLRowCount(SQLHSTMT stmt, SQLLEN* rows);
    SQLRETURN doSQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* columns);
    SQLRETURN doSQLCancel(SQLHSTMT stmt);
    // A statement handle on the connection; the return code.
    SQLRETURN allocStmt(SQLHSTMT& stmt);

    // --- Index and binding information (index_info.cpp) -------------------

    // The type code to bind a type code of the support flags with: the code
    // itself when supported (any code without flag counts as supported),
    // decimal as numeric and double as float where only those are
    // supported, text otherwise.
    std::int32_t getBindType(std::int32_t subtype);
    // The described bind information of the attribute's class and in it the
    // attribute's record; null when there is none. While a blob transfer is
    // open only what is cached answers (a class is not described then).
    const NDbDynBindInfo* findDynBindInfo(const NBwAttrInfo& attribute);
    // The described bind information of the class, cached (null answers
    // too): a view's merged from its parent's and its main class's, none
    // for a dynamic class, else describeClass.
    const NDbDynBindInfoMap* getDynBindInfo(const NBwClDesc& descriptor);
    // The driver's description of the columns that the read by key of the
    // class selects; null when it failed (reported as a status). Refused
    // (10101) while a blob transfer is open.
    std::unique_ptr<NDbDynBindInfoMap> describeClass(const NBwClDesc& descriptor);
    // The catalog's primary key and indexes of a table: null when nothing
    // was found or no statement handle was available. A failed read of the
    // index phase throws NDbException code 0.
    std::unique_ptr<NDbIndexInfoList> doGetIndexInfo(const std::string& qualifier, const std::string& owner,
                                                     const std::string& table);
    const NDbIndexInfoCache& getIndexInfoCache() const noexcept { return indexInfoCache; }
    const NDbDynBindInfoCache& getDynBindInfoCache() const noexcept { return dynBindInfoCache; }
    // Whether the connection knows the database behind it well enough to
    // read its duplicate-key refusals: a recognised kind, or a driver whose
    // presettings this system has (SQLite, PostgreSQL), which still report
    // kind 0 to clients.
    bool knowsDatabase() const noexcept { return dbmsKind != DbmsNotRecognised || driverPreset != PresetNone; }

    // --- NBwConnectionLink ------------------------------------------------------

    std::int32_t getDatabaseType() const override { return dbmsKind; }
    // The index information of the table, probed under the connection's
    // qualifier (when qualifier usage is not 0) and the session's table
    // owner, and cached; a probe that throws passes its exception on and
    // leaves no entry.
    const NBwIndexInfoList* getIndexInfo(const std::string& tableName) override;
    // 1 when a unique index of the class's table consists of key
    // attributes only (a part of the key suffices), else 0.
    std::int32_t uniqueIndexOnKey(NBwClDesc& descriptor) override;
    // 1 when a unique index of the class's table consists of UNIQUE
    // attributes only, else 0.
    std::int32_t uniqueIndexOnUniques(NBwClDesc& descriptor) override;
    std::int32_t getDynBindInfo(const NBwAttrInfo& attribute, std::int32_t& sqlType) override;
    std::string makeSqlValue(const NBwAttrInfo& attribute, NBwData& value) override;

    // --- State ---------------------------------------------------------------

    NDbOdbcCalls& odbc() const noexcept { return calls; }
    NDbSessionLink* getSession() const noexcept { return session; }
    SQLHENV getHenv() const noexcept { return henv; }
    SQLHDBC getHdbc() const noexcept { return hdbc; }
    const std::string& getDataSource() const noexcept { return dataSource; }
    SQLRETURN getLastRetCode() const noexcept { return lastRetCode; }
    // Counts the links: 0 for the first connect, one more with every
    // reconnect. A statement made on an earlier link has a dead handle.
    std::uint32_t getLinkNumber() const noexcept { return linkNumber; }

    NCoStringToStatmSetMap& getStatmSets() noexcept { return statmSets; }
    const std::string& getCurrentStatmSetKey() const noexcept { return currentStatmSetKey; }
    void setCurrentStatmSetKey(const std::string& key) { currentStatmSetKey = key; }
    std::int32_t getStmtCount() const noexcept { return stmtCount; }
    std::int32_t getMaxPreparedStmts() const noexcept { return maxPreparedStmts; }

    std::int32_t isInTransaction() const noexcept { return inTransaction; }
    // SQLite: the end of the implicit read transaction after the last read
    // outside a numbered transaction failed, so the connection may still
    // hold that read's snapshot (the next such read ends it first).
    bool keepsReadSnapshot() const noexcept { return readSnapshotKept; }
    std::int32_t getTransNumber() const noexcept { return transNumber; }
    const std::string& getBlobAttrName() const noexcept { return blobAttrName; }
    const std::string& getBlobReadAttrName() const noexcept { return blobReadAttrName; }
    void setBlobReadAttrName(const std::string& name) { blobReadAttrName = name; }
    const SPtr<NDbStatmSet>& getBlobStatmSet() const noexcept { return blobStatmSet; }

    const std::string& getReportedSqlState() const noexcept { return reportedSqlState; }
    const std::string& getReportedSqlMessage() const noexcept { return reportedSqlMessage; }
    const std::string& getBufSqlState() const noexcept { return bufSqlState; }
    const std::string& getBufSqlMessage() const noexcept { return bufSqlMessage; }
    std::int32_t getBufNativeError() const noexcept { return bufNativeError; }
    std::int32_t isBufErrorPending() const noexcept { return bufErrorPending; }

    std::int32_t getOdbcVersion() const noexcept { return odbcVersion; }
    std::int32_t getDriverOdbcVersion() const noexcept { return driverOdbcVersion; }
    const std::string& getDriverName() const noexcept { return driverName; }
    std::int32_t getDbmsKind() const noexcept { return dbmsKind; }
    // The row limit of every result list made from now on (0: none). Set
    // beside SQL_MAX_ROWS of the connection, which not every driver takes
    // as a connection option.
    void setDebugRowLimit(std::int32_t rows) noexcept { debugRowLimit = rows; }
    std::int32_t getDebugRowLimit() const noexcept { return debugRowLimit; }
    std::int32_t getDriverPreset() const noexcept { return driverPreset; }
    const std::string& getDbmsName() const noexcept { return dbmsName; }
    char getNeedLongDataLen() const noexcept { return needLongDataLen[0]; }
    const std::string& getQualifier() const noexcept { return qualifier; }
    const std::string& getQualifierSeparator() const noexcept { return qualifierSeparator; }
    char getIdentifierQuote() const noexcept override { return identifierQuote; }
    std::uint32_t getQualifierUsage() const noexcept { return qualifierUsage; }
    std::uint32_t getScrollOptions() const noexcept { return scrollOptions; }
    std::uint16_t getQualifierLocation() const noexcept { return qualifierLocation; }
    std::uint16_t getActiveStatements() const noexcept { return activeStatements; }
    const std::string& getLiteralQuote() const noexcept { return literalQuote; }
    std::int32_t getDefaultIsolation() const noexcept { return defaultIsolation; }
    std::int32_t getConfirmIsolation() const noexcept { return confirmIsolation; }
    std::int32_t getOuterJoinType() const noexcept override { return outerJoinType; }
    // The LIKE escape clause the database takes (NBwConnectionLink's
    // LikeEscapeForm): the SQL clause for the products that need it and for
    // the drivers of this system, else the ODBC escape clause.
    std::int32_t getLikeEscapeForm() const noexcept override { return likeEscapeForm; }
    std::int32_t getCursorCommitBehavior() const noexcept { return cursorCommitBehavior; }
    std::int32_t getCursorRollbackBehavior() const noexcept { return cursorRollbackBehavior; }
    std::int32_t getDescribedBind() const noexcept { return describedBind; }
    void setDescribedBind(std::int32_t value) noexcept { describedBind = value; }
    std::uint32_t getCursorLibUsage() const noexcept { return cursorLibUsage; }
    // 0 when the database has no table owners (SQLite): table names in SQL
    // are then never qualified by an owner.
    std::int32_t getTableOwnerUsage() const noexcept { return tableOwnerUsage; }

    // A described column type that stands for a dictionary type on this
    // database, as its presettings say: the column check takes it for the
    // type that it expects of the attribute. A text column that stands for
    // a decimal keeps the decimal's scale in its text.
    struct ColumnStandIn {
        std::int32_t domainType;  // 5 date, 6 time, 7 timestamp; 4 decimal (not floating) and 10 currency
        SQLSMALLINT columnType;
    };
    // Whether the described type stands for the attribute's type here.
    bool columnStandsFor(SQLSMALLINT columnType, const NBwAttrInfo& attribute) const noexcept;
    const std::vector<ColumnStandIn>& getColumnStandIns() const noexcept { return columnStandIns; }

private:
    friend struct NDbClassTestAccess;

    // Where error retrieval reads the diagnostics of the last call.
    enum class DiagSource {
        StatementSet,  // the current statement of the current set, else the connection
        Statement,     // diagStmt
        Connection,    // the connection
    };
    class DiagScope;
    class OwnStatement;

    // The connect call itself: SQLDriverConnect with a given connection
    // string, else SQLConnect with the data source name.
    void openLink();
    // SUCCESS_WITH_INFO of the connect call: the messages are traced and
    // dropped.
    void drainConnectMessages(const char* callName);
    // Step 9 of the connect sequence: the trace of the recognition and the
    // presettings of the kind and of the driver.
    void applyPresettings();
    void applySqlServerVersionCheck();
    void applyOraclePresetting();
    void applySqlitePresetting();
    void applyPostgreSqlPresetting();
    // Runs one statement directly on a handle of its own, without retry;
    // a failure throws NDbException code 0. With `answer` the first column
    // of the first row comes back in it.
    void runPresettingStatement(const std::string& text, std::string* answer = nullptr);
    // Runs the presetting statements with autocommit on, so that what they
    // set is committed (with autocommit off the driver opens a transaction
    // with the first statement, and a rollback would undo a SET; the
    // journal mode of SQLite cannot change inside one), then switches
    // autocommit off again.
    template <class Statements>
    void runCommitted(Statements&& statements);
    // The rollback that ends SQLite's implicit read transaction; throws
    // NDbException code 0 when it fails.
    void doEndImplicitRead();
    // After a read outside a numbered transaction on SQLite: the implicit
    // transaction that the driver opened for it ends at once, so that no
    // connection holds a snapshot between its calls. A failure is reported
    // as a status; the read's answer stands.
    void endReadOutsideTransaction();
    // Before a read outside a numbered transaction: a snapshot that a failed
    // end left open is ended first, so the read sees what other connections
    // committed; throws NDbException code 0 when it cannot be ended.
    void renewKeptReadSnapshot();
    // The entry frame of a read: runEntry, then the end of the read.
    template <class Work>
    std::int32_t runRead(const SPtr<NBwClDesc>& descriptor, Work&& work);
    // SQLite at the start of a numbered transaction: its write lock, taken
    // by a write statement that changes nothing, so that no read of the
    // transaction sees a snapshot that a commit of another connection could
    // make stale before the transaction writes. Throws NDbException code 0
    // when the lock is not had within the busy timeout.
    void takeSqliteWriteLock();
    // SQLite, right after its recognition: the driver's connect attribute
    // "Timeout" is the connection's busy timeout; the link is opened again
    // with the presetting's unless the connection string names one.
    void adoptSqliteBusyTimeout();
    // Opens the link again with another connection string, which is kept
    // for reconnecting; nothing may be open on the link. Throws NDbException
    // as the connect does.
    void reopenLink(const std::string& text);
    // The isolation choice of checkInfo from the default and supported levels.
    void chooseIsolation(std::uint32_t defaultLevel, std::uint32_t supportedLevels);

    // Re-establishes a lost link as the first connect did; the cached
    // statement sets are dropped, and so are the statement of `renewable`
    // and the connection's own statements (their handles set to null)
    // before the lost connection is disconnected and freed. True when the
    // new connection is up.
    bool reconnect(SQLHSTMT* renewable);
    // Outside a transaction, after a call that found the link lost (or at
    // the end of a transaction that did): the link is re-established once.
    void reconnectAfterLoss();
    std::int32_t evalRetry(std::int32_t attempt, SQLHSTMT* renewable);
    template <class Call>
    SQLRETURN retryCall(DiagSource source, SQLHSTMT stmt, Call&& call, SQLHSTMT* renewable = nullptr);
    template <class Call>
    SQLRETURN directCall(SQLHSTMT stmt, Call&& call);
    template <class Call>
    SQLRETURN retryFetch(const char* name, SQLHSTMT stmt, Call&& call, SQLULEN* rowsFetched);
    // Statement text to the trace sink and the trace (level 5 and above).
    void traceStatement(const char* sinkText, const char* traceText, const std::string& statement);

    // The SQL_SUCCESS_WITH_INFO records of the last call: "01S02" only
    // traced, every other one queued as an "Sql Error" status. Whether
    // there was such another record.
    bool queueInfoRecords();
    // The end of a transaction with SQL_COMMIT or SQL_ROLLBACK.
    std::int32_t doEndTrans(SQLUSMALLINT type);
    // The set of an object's class and the frame of an entry point: a
    // thrown NDbException is reported and the answer is 0.
    template <class Work>
    std::int32_t runEntry(const SPtr<NBwClDesc>& descriptor, Work&& work);
    // The frame of a list step; the read is ended after it unless the step
    // asks the driver nothing.
    template <class Work>
    std::int32_t runList(NDbListHandle& handle, Work&& work, bool readsDriver = true);

    // Frees every handle (the connection is rolled back first when asked).
    void releaseHandles(bool rollback) noexcept;
    [[noreturn]] void raiseNewestStatus();

    NDbOdbcCalls& calls;

    std::int32_t odbcVersion = 0;
    std::int32_t stmtCount = 0;
    std::int32_t maxPreparedStmts = defaultMaxPreparedStmts;
    NDbSessionLink* session = nullptr;
    std::string currentStatmSetKey;
    std::string dataSource;
    std::string connectString;  // as completed by the driver; may hold a password
    SQLHENV henv = SQL_NULL_HENV;
    SQLHDBC hdbc = SQL_NULL_HDBC;
    SQLRETURN lastRetCode = SQL_SUCCESS;
    std::uint32_t cursorLibUsage = SQL_CUR_USE_DRIVER;
    NCoStringToStatmSetMap statmSets{10};
    std::int32_t inTransaction = 0;
    std::int32_t transNumber = 0;
    SQLRETURN endTransCode = SQL_SUCCESS;
    std::string blobAttrName;
    std::string blobReadAttrName;
    SPtr<NDbStatmSet> blobStatmSet;
    std::string reportedSqlState;
    std::string reportedSqlMessage;
    std::string bufSqlState;
    std::string bufSqlMessage;
    std::int32_t bufNativeError = 0;
    std::int32_t bufErrorPending = 0;
    std::int32_t supportsDate = 0;
    std::int32_t supportsTime = 0;
    std::int32_t supportsTimestamp = 0;
    std::int32_t supportsDecimal = 0;
    std::int32_t supportsNumeric = 0;
    std::int32_t supportsDouble = 0;
    std::int32_t supportsFloat = 0;
    std::int32_t supportsInteger = 0;
    std::int32_t supportsLongVarBinary = 0;
    std::int32_t driverOdbcVersion = 0;
    char needLongDataLen[2] = {'N', 0};
    std::string qualifier;
    std::string qualifierSeparator;
    char identifierQuote = 0;
    std::uint32_t qualifierUsage = 0;
    std::uint32_t scrollOptions = 0;
    std::uint16_t qualifierLocation = 1;
    std::uint16_t activeStatements = 0;
    std::string literalQuote;
    std::int32_t defaultIsolation = 0;
    std::int32_t confirmIsolation = 0;
    std::int32_t outerJoinType = 0;
    std::int32_t likeEscapeForm = NBwConnectionLink::LikeEscapeOdbc;
    std::string driverName;
    std::int32_t dbmsKind = DbmsNotRecognised;
    std::int32_t debugRowLimit = 0;
    std::int32_t cursorCommitBehavior = 0;
    std::int32_t cursorRollbackBehavior = 0;
    std::int32_t describedBind = 1;

    // The drivers of this system.
    std::string dbmsName;
    std::int32_t driverPreset = PresetNone;
    std::int32_t tableOwnerUsage = 1;
    std::vector<ColumnStandIn> columnStandIns;

    // What the connect was given, kept to re-establish a lost link.
    std::string linkDataSource;
    std::string linkUser;
    std::string linkPassword;
    std::string linkConnectString;     // sent to SQLDriverConnect; empty: SQLConnect
    std::vector<std::string> secrets;  // masked in driver messages
    bool linkOpen = false;             // hdbc is connected
    bool readSnapshotKept = false;     // see keepsReadSnapshot
    // A call inside the open transaction found the link lost: the end of
    // the transaction re-establishes it.
    bool linkLostInTransaction = false;
    bool reconnecting = false;
    std::uint32_t linkNumber = 0;
    // Connection handles replaced by a reconnect that the driver manager
    // would not disconnect or free then; given back with the environment.
    std::vector<SQLHDBC> retiredConnections;

    ListFactory listFactory;

    NDbIndexInfoCache indexInfoCache;
    NDbDynBindInfoCache dynBindInfoCache;
    // The class being described: its read statement binds without
    // described information.
    const NBwClDesc* describing = nullptr;

    DiagSource diagSource = DiagSource::StatementSet;
    const SQLHSTMT* diagStmt = nullptr;  // the variable holding the handle
    std::uint32_t diagLink = 0;          // the link that handle belongs to
    std::vector<OwnStatement*> ownStatements;  // allocated now, innermost last
};

// Start and stop hook of the persistence library: with reason 1 (start-up
// of the object server) raises the limit of open files to at least 255 and
// traces "Available file handles: " and the limit; other reasons do
// nothing. Returns 1.
std::int32_t dbLibMain(std::int32_t reason);
