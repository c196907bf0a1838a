// Runs a table script of the example on a database through ODBC.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Allocates the handles and connects to the database of the connection
// string; whether it connected (the handles are freed by the caller).
inline bool connectTo(const std::string& connectString, SQLHENV& env, SQLHDBC& dbc)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    auto text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str()));
    return SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
}

// Runs a table script on the database of the connection string, committed:
// comment lines ("--") are skipped, a statement ends with a line that ends
// with ";". False, with the failing statement and the driver's message on
// stderr, when a statement fails.
inline bool runScript(const std::string& connectString, const char* scriptFile)
{
    std::ifstream in(scriptFile);
    if (!in) {
        std::fprintf(stderr, "orders: cannot read %s\n", scriptFile);
        return false;
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool ok = connectTo(connectString, env, dbc);
    if (!ok) std::fprintf(stderr, "orders: cannot connect to run %s\n", scriptFile);
    std::string statement;
    std::string line;
    while (ok && std::getline(in, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        const std::size_t end = line.find_last_not_of(" \t\r");
        if (end == std::string::npos || line[end] != ';') continue;
        statement.erase(statement.rfind(';'));
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        auto sql = reinterpret_cast<SQLCHAR*>(statement.data());
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, sql, SQL_NTS))) {
            SQLCHAR state[6] = {};
            SQLCHAR message[512] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, sizeof message, &length);
            std::fprintf(stderr, "orders: %s: (%s) %s\n%s\n", scriptFile, state, message, statement.c_str());
            ok = false;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        statement.clear();
    }
    if (ok) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return ok;
}


// The rows a query answers on the database of the connection string, each
// row's columns as text joined by ", " (NULL as "NULL"); empty when the
// connection or the query fails.
inline std::vector<std::string> queryRows(const std::string& connectString, const std::string& query)
{
    std::vector<std::string> rows;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (connectTo(connectString, env, dbc)) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        std::string sql = query;
        if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                std::string row;
                for (SQLSMALLINT c = 1; c <= columns; ++c) {
                    char cell[256] = {};
                    SQLLEN length = 0;
                    SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, cell, sizeof cell, &length);
                    row += (c == 1 ? "" : ", ") + (length == SQL_NULL_DATA ? std::string("NULL") : std::string(cell));
                }
                rows.push_back(row);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}
