// The ODBC calls of the persistence library. Every call the connection and
// its statements make goes through one NDbOdbcCalls object, whose methods
// call the driver manager; a test replaces single calls (a call that fails
// the n-th time) by deriving from it.
#pragma once

#include <string>

#include <sql.h>
#include <sqlext.h>

class NDbOdbcCalls {
public:
    NDbOdbcCalls() = default;
    NDbOdbcCalls(const NDbOdbcCalls&) = delete;
    NDbOdbcCalls& operator=(const NDbOdbcCalls&) = delete;
    virtual ~NDbOdbcCalls() = default;

    // The process-wide object that calls the driver manager directly.
    static NDbOdbcCalls& driverManager();

    virtual SQLRETURN allocEnv(SQLHENV* env);
    virtual SQLRETURN allocConnect(SQLHENV env, SQLHDBC* dbc);
    virtual SQLRETURN allocStmt(SQLHDBC dbc, SQLHSTMT* stmt);
    virtual SQLRETURN freeEnv(SQLHENV env);
    virtual SQLRETURN freeConnect(SQLHDBC dbc);
    virtual SQLRETURN freeStmt(SQLHSTMT stmt, SQLUSMALLINT option);

    virtual SQLRETURN setConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value);
    virtual SQLRETURN getConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLPOINTER value);
    virtual SQLRETURN setStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value);
    virtual SQLRETURN getStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLPOINTER value);

    // Connects with a connection string; the completed string goes to
    // `completed` (room for `completedSize` bytes).
    virtual SQLRETURN driverConnect(SQLHDBC dbc, const std::string& connectString, SQLCHAR* completed,
                                    SQLSMALLINT completedSize, SQLSMALLINT* completedLength);
    // Connects to a data source name with user and password as arguments of
    // their own.
    virtual SQLRETURN connect(SQLHDBC dbc, const std::string& dataSource, const std::string& user,
                              const std::string& password);
    virtual SQLRETURN disconnect(SQLHDBC dbc);
    virtual SQLRETURN transact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT type);

    virtual SQLRETURN getInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length);
    virtual SQLRETURN getFunctions(SQLHDBC dbc, SQLUSMALLINT function, SQLUSMALLINT* exists);
    virtual SQLRETURN error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state, SQLINTEGER* native,
                            SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length);

    virtual SQLRETURN prepare(SQLHSTMT stmt, const std::string& text);
    virtual SQLRETURN execute(SQLHSTMT stmt);
    virtual SQLRETURN execDirect(SQLHSTMT stmt, const std::string& text);
    virtual SQLRETURN fetch(SQLHSTMT stmt);
    virtual SQLRETURN extendedFetch(SQLHSTMT stmt, SQLUSMALLINT type, SQLLEN row, SQLULEN* rowsFetched,
                                    SQLUSMALLINT* rowStatus);
    virtual SQLRETURN getData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN size,
                              SQLLEN* length);
    virtual SQLRETURN putData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length);
    virtual SQLRETURN paramData(SQLHSTMT stmt, SQLPOINTER* value);
    virtual SQLRETURN getTypeInfo(SQLHSTMT stmt, SQLSMALLINT type);
    virtual SQLRETURN describeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                                  SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLULEN* precision, SQLSMALLINT* scale,
                                  SQLSMALLINT* nullable);
    virtual SQLRETURN statistics(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength,
                                 const SQLCHAR* owner, SQLSMALLINT ownerLength, const SQLCHAR* table,
                                 SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT accuracy);
    virtual SQLRETURN primaryKeys(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength,
                                  const SQLCHAR* owner, SQLSMALLINT ownerLength, const SQLCHAR* table,
                                  SQLSMALLINT tableLength);

    // Binding, counts and cancel of the statements.
    virtual SQLRETURN bindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                              SQLLEN bufferLength, SQLLEN* indicator);
    virtual SQLRETURN bindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                    SQLSMALLINT sqlType, SQLULEN precision, SQLSMALLINT scale, SQLPOINTER buffer,
                                    SQLLEN bufferLength, SQLLEN* indicator);
    virtual SQLRETURN rowCount(SQLHSTMT stmt, SQLLEN* rows);
    virtual SQLRETURN numResultCols(SQLHSTMT stmt, SQLSMALLINT* columns);
    virtual SQLRETURN cancel(SQLHSTMT stmt);
};
