/*
 * Forwards each call to the ODBC function of the same purpose and hands its SQLRETURN back
 * unchanged, so judging a result is left to the caller. The object holds no state; handles and
 * buffers belong to the caller. Handles are made from the top down, environment, connection, then
 * statement, and are freed in the reverse order. Texts given as std::string become a pointer and a
 * length here, while output buffers pass straight through. After a failure the details are fetched
 * with error() on the handle that failed.
 */
#include "odbc/odbc_calls.h"

namespace {

// The driver manager takes input texts as non-const pointers.
SQLCHAR* in(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }
// A null pointer stays null, so a catalog call can leave out a qualifier or owner.
SQLCHAR* in(const SQLCHAR* text) { return const_cast<SQLCHAR*>(text); }

// Counts bytes without the terminator; the text must fit a 32-bit signed length.
SQLINTEGER lengthOf(const std::string& text) { return static_cast<SQLINTEGER>(text.size()); }
// ODBC takes this length as a 16-bit signed number, so the text may have at most 32767 bytes.
SQLSMALLINT shortLengthOf(const std::string& text) { return static_cast<SQLSMALLINT>(text.size()); }

}  // namespace

NDbOdbcCalls& NDbOdbcCalls::driverManager()
{
    // Built on the first call, which C++ makes safe among threads, and kept until the program
    // exits.
    static NDbOdbcCalls calls;
    return calls;
}

// An environment from SQLAllocEnv gets ODBC 2 behaviour from the driver manager, including the
// ODBC 2 SQLSTATE codes.
SQLRETURN NDbOdbcCalls::allocEnv(SQLHENV* env) { return SQLAllocEnv(env); }
SQLRETURN NDbOdbcCalls::allocConnect(SQLHENV env, SQLHDBC* dbc) { return SQLAllocConnect(env, dbc); }
SQLRETURN NDbOdbcCalls::allocStmt(SQLHDBC dbc, SQLHSTMT* stmt) { return SQLAllocStmt(dbc, stmt); }
SQLRETURN NDbOdbcCalls::freeEnv(SQLHENV env) { return SQLFreeEnv(env); }
SQLRETURN NDbOdbcCalls::freeConnect(SQLHDBC dbc) { return SQLFreeConnect(dbc); }
// The option decides what survives: SQL_CLOSE ends the cursor but keeps the prepared statement and
// its bindings, while SQL_DROP frees the handle itself.
SQLRETURN NDbOdbcCalls::freeStmt(SQLHSTMT stmt, SQLUSMALLINT option) { return SQLFreeStmt(stmt, option); }

SQLRETURN NDbOdbcCalls::setConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value)
{
    // Depending on the option, the value is a number or the address of a text cast to SQLULEN.
    return SQLSetConnectOption(dbc, option, value);
}

SQLRETURN NDbOdbcCalls::getConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLPOINTER value)
{
    return SQLGetConnectOption(dbc, option, value);
}

SQLRETURN NDbOdbcCalls::setStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value)
{
    return SQLSetStmtOption(stmt, option, value);
}

SQLRETURN NDbOdbcCalls::getStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLPOINTER value)
{
    return SQLGetStmtOption(stmt, option, value);
}

SQLRETURN NDbOdbcCalls::driverConnect(SQLHDBC dbc, const std::string& connectString, SQLCHAR* completed,
                                      SQLSMALLINT completedSize, SQLSMALLINT* completedLength)
{
    // With no window handle and SQL_DRIVER_NOPROMPT the driver shows no dialog; a connection
    // string that lacks needed details fails instead.
    return SQLDriverConnect(dbc, nullptr, in(connectString), shortLengthOf(connectString), completed, completedSize,
                            completedLength, SQL_DRIVER_NOPROMPT);
}

SQLRETURN NDbOdbcCalls::connect(SQLHDBC dbc, const std::string& dataSource, const std::string& user,
                                const std::string& password)
{
    // SQL_NTS makes the driver read up to the terminator that c_str() supplies, so a text with an
    // embedded zero byte would end there.
    return SQLConnect(dbc, in(dataSource), SQL_NTS, in(user), SQL_NTS, in(password), SQL_NTS);
}

SQLRETURN NDbOdbcCalls::disconnect(SQLHDBC dbc) { return SQLDisconnect(dbc); }

// With a null connection handle the commit or rollback covers every connection of the environment.
SQLRETURN NDbOdbcCalls::transact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT type) { return SQLTransact(env, dbc, type); }

SQLRETURN NDbOdbcCalls::getInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length)
{
    return SQLGetInfo(dbc, type, value, size, length);
}

SQLRETURN NDbOdbcCalls::getFunctions(SQLHDBC dbc, SQLUSMALLINT function, SQLUSMALLINT* exists)
{
    return SQLGetFunctions(dbc, function, exists);
}

SQLRETURN NDbOdbcCalls::error(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state, SQLINTEGER* native,
                              SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length)
{
    // ODBC reports on the most specific handle that is not null, and each call removes the record
    // it returns; repeated calls walk the records until SQL_NO_DATA_FOUND.
    return SQLError(env, dbc, stmt, state, native, message, size, length);
}

SQLRETURN NDbOdbcCalls::prepare(SQLHSTMT stmt, const std::string& text)
{
    return SQLPrepare(stmt, in(text), lengthOf(text));
}

SQLRETURN NDbOdbcCalls::execute(SQLHSTMT stmt) { return SQLExecute(stmt); }

SQLRETURN NDbOdbcCalls::execDirect(SQLHSTMT stmt, const std::string& text)
{
    return SQLExecDirect(stmt, in(text), lengthOf(text));
}

SQLRETURN NDbOdbcCalls::fetch(SQLHSTMT stmt) { return SQLFetch(stmt); }

SQLRETURN NDbOdbcCalls::extendedFetch(SQLHSTMT stmt, SQLUSMALLINT type, SQLLEN row, SQLULEN* rowsFetched,
                                      SQLUSMALLINT* rowStatus)
{
    // The status array needs one element for each row of the rowset, and the row argument is
    // ignored for SQL_FETCH_NEXT.
    return SQLExtendedFetch(stmt, type, row, rowsFetched, rowStatus);
}

SQLRETURN NDbOdbcCalls::getData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer, SQLLEN size,
                                SQLLEN* length)
{
    // Repeated calls for one column return a long value piece by piece, with SQL_SUCCESS_WITH_INFO
    // while more remains.
    return SQLGetData(stmt, column, cType, buffer, size, length);
}

SQLRETURN NDbOdbcCalls::putData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN length)
{
    return SQLPutData(stmt, data, length);
}

// Serves parameters sent at execution: after SQL_NEED_DATA this names the parameter wanted,
// putData sends its pieces, and the next call here moves on or finishes the execution.
SQLRETURN NDbOdbcCalls::paramData(SQLHSTMT stmt, SQLPOINTER* value) { return SQLParamData(stmt, value); }

SQLRETURN NDbOdbcCalls::getTypeInfo(SQLHSTMT stmt, SQLSMALLINT type) { return SQLGetTypeInfo(stmt, type); }

SQLRETURN NDbOdbcCalls::describeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                                    SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLULEN* precision,
                                    SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    return SQLDescribeCol(stmt, column, name, size, nameLength, sqlType, precision, scale, nullable);
}

SQLRETURN NDbOdbcCalls::statistics(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength,
                                   const SQLCHAR* owner, SQLSMALLINT ownerLength, const SQLCHAR* table,
                                   SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT accuracy)
{
    return SQLStatistics(stmt, in(qualifier), qualifierLength, in(owner), ownerLength, in(table), tableLength, unique,
                         accuracy);
}

SQLRETURN NDbOdbcCalls::primaryKeys(SQLHSTMT stmt, const SQLCHAR* qualifier, SQLSMALLINT qualifierLength,
                                    const SQLCHAR* owner, SQLSMALLINT ownerLength, const SQLCHAR* table,
                                    SQLSMALLINT tableLength)
{
    return SQLPrimaryKeys(stmt, in(qualifier), qualifierLength, in(owner), ownerLength, in(table), tableLength);
}

SQLRETURN NDbOdbcCalls::bindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER buffer,
                                SQLLEN bufferLength, SQLLEN* indicator)
{
    // The driver keeps these addresses and writes to them at each fetch, so they must live until
    // the column is unbound or the statement dropped.
    return SQLBindCol(stmt, column, cType, buffer, bufferLength, indicator);
}

SQLRETURN NDbOdbcCalls::bindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                      SQLSMALLINT sqlType, SQLULEN precision, SQLSMALLINT scale, SQLPOINTER buffer,
                                      SQLLEN bufferLength, SQLLEN* indicator)
{
    // The buffer and indicator are read when the statement executes, not now, so both must still
    // be valid then.
    return SQLBindParameter(stmt, number, ioType, cType, sqlType, precision, scale, buffer, bufferLength, indicator);
}

SQLRETURN NDbOdbcCalls::rowCount(SQLHSTMT stmt, SQLLEN* rows) { return SQLRowCount(stmt, rows); }

SQLRETURN NDbOdbcCalls::numResultCols(SQLHSTMT stmt, SQLSMALLINT* columns) { return SQLNumResultCols(stmt, columns); }

SQLRETURN NDbOdbcCalls::cancel(SQLHSTMT stmt) { return SQLCancel(stmt); }
