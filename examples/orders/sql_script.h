// Runs a table script of the example on a database through ODBC.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <fstream>
#include <string>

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
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    auto text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str()));
    bool ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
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

