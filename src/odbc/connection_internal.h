// Helpers shared by the source files of NDbClass.
#pragma once

#include <ostream>
#include <vector>

#include "odbc/connection.h"

// Chooses where error retrieval reads diagnostics for the lifetime of the
// scope and restores the previous choice afterwards. A statement is named
// by the variable that holds its handle, so that a handle renewed after a
// reconnect is followed.
class NDbClass::DiagScope {
public:
    DiagScope(NDbClass& connection_, DiagSource source, const SQLHSTMT* stmt)
        : connection(connection_), savedSource(connection_.diagSource), savedStmt(connection_.diagStmt),
          savedLink(connection_.diagLink)
    {
        connection.diagSource = source;
        connection.diagStmt = stmt;
        connection.diagLink = connection.linkNumber;
    }
    DiagScope(const DiagScope&) = delete;
    DiagScope& operator=(const DiagScope&) = delete;
    ~DiagScope()
    {
        connection.diagSource = savedSource;
        connection.diagStmt = savedStmt;
        connection.diagLink = savedLink;
    }

private:
    NDbClass& connection;
    DiagSource savedSource;
    const SQLHSTMT* savedStmt;
    std::uint32_t savedLink;
};

// A statement handle that a connection-level operation (the type probe,
// doesMatch, the one-row check, a presetting) allocates for itself. While it
// is allocated, error retrieval reads its diagnostics; once it is dropped,
// those of the connection. It is dropped at the latest when it goes; a
// handle that died with a lost link is only forgotten.
class NDbClass::OwnStatement {
public:
    explicit OwnStatement(NDbClass& connection_)
        : connection(connection_), scope(connection_, DiagSource::Connection, nullptr)
    {
        connection.ownStatements.push_back(this);
    }
    OwnStatement(const OwnStatement&) = delete;
    OwnStatement& operator=(const OwnStatement&) = delete;
    ~OwnStatement()
    {
        drop();
        std::erase(connection.ownStatements, this);
    }

    // SQLAllocStmt on the connection; the return code also goes to lastRetCode.
    SQLRETURN allocate()
    {
        const SQLRETURN rc = connection.calls.allocStmt(connection.hdbc, &hstmt);
        connection.lastRetCode = rc;
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            connection.diagSource = DiagSource::Statement;
            connection.diagStmt = &hstmt;
            connection.diagLink = connection.linkNumber;
            link = connection.linkNumber;
        } else {
            hstmt = SQL_NULL_HSTMT;
        }
        return rc;
    }
    // Frees the handle with SQL_DROP (once).
    SQLRETURN drop() noexcept
    {
        SQLRETURN rc = SQL_SUCCESS;
        if (hstmt != SQL_NULL_HSTMT && link == connection.linkNumber) {
            rc = connection.doSQLFreeStmt(hstmt, SQL_DROP);
        }
        hstmt = SQL_NULL_HSTMT;
        connection.diagSource = DiagSource::Connection;
        connection.diagStmt = nullptr;
        return rc;
    }
    SQLHSTMT& handle() noexcept { return hstmt; }
    // The handle was replaced by one of the current link.
    void renewed() noexcept { link = connection.linkNumber; }
    // A handle of the current link is freed before its connection goes.
    void freeWithLink() noexcept
    {
        if (hstmt == SQL_NULL_HSTMT || link != connection.linkNumber) return;
        connection.calls.freeStmt(hstmt, SQL_DROP);
        hstmt = SQL_NULL_HSTMT;
    }

private:
    NDbClass& connection;
    DiagScope scope;
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    std::uint32_t link = 0;  // the link the handle belongs to
};

// The frame of an entry point: the work's answer, or 0 when it threw an
// NDbException, which is reported (a report that raises leaves as
// NBaException).
template <class Work>
std::int32_t runReported(NDbClass& connection, Work&& work)
{
    try {
        return work();
    } catch (const NDbException& exception) {
        connection.reportDbException(exception);
        return 0;
    }
}

inline bool succeeded(SQLRETURN rc) noexcept { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Handles are written into trace lines as pointer values.
inline const void* handleText(const void* handle) noexcept { return handle; }
