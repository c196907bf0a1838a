// The statement base and the statement set, as far as the connection itself
// uses them: a statement owns an ODBC statement handle and belongs to one
// statement set; the set keeps the handles of its connection and names its
// current statement, the one made or run last, whose diagnostics the
// connection's error retrieval reads and whose cursor its error report
// closes. The statements of a class and its result lists are built on these.
#pragma once

#include <cstdint>

#include <sql.h>

#include "foundation/base_object.h"

class NDbClass;
class NDbSessionLink;
class NDbStatmSet;

class NDbStatm : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatm)
public:
    NDbStatm(NDbSessionLink* session, SQLHDBC hdbc, NDbStatmSet* statmSet);
    NDbStatm(const NDbStatm&) = delete;
    NDbStatm& operator=(const NDbStatm&) = delete;
    // Clears the set's current statement when it is this one. The handle is
    // dropped by the statement classes, which know whether it was prepared.
    ~NDbStatm() override;

    // Null until the statement is allocated.
    SQLHSTMT& getHstmt() noexcept { return hstmt; }
    SQLHSTMT getHstmt() const noexcept { return hstmt; }
    SQLHDBC getHdbc() const noexcept { return hdbc; }
    NDbSessionLink* getSession() const noexcept { return session; }
    NDbStatmSet* getStatmSet() const noexcept { return statmSet; }
    // The link of the connection the statement was made on (NDbClass's
    // link number).
    std::uint32_t getLinkNumber() const noexcept { return linkNumber; }

private:
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    SQLHDBC hdbc;
    std::uint32_t linkNumber = 0;
    NDbSessionLink* session;  // not counted
    NDbStatmSet* statmSet;    // the owner
};

class NDbStatmSet : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmSet)
public:
    NDbStatmSet(NDbSessionLink* session, SQLHENV henv, SQLHDBC hdbc, NDbClass* connection);
    NDbStatmSet(const NDbStatmSet&) = delete;
    NDbStatmSet& operator=(const NDbStatmSet&) = delete;
    ~NDbStatmSet() override = default;

    NDbSessionLink* getSession() const noexcept { return session; }
    SQLHENV getHenv() const noexcept { return henv; }
    SQLHDBC getHdbc() const noexcept { return hdbc; }
    NDbClass* getConnection() const noexcept { return connection; }

    // The statement made or run last; null when there is none.
    NDbStatm* getCurrentStatm() const noexcept { return currentStatm; }
    void setCurrentStatm(NDbStatm* statm) noexcept { currentStatm = statm; }

private:
    NDbSessionLink* session;  // not counted
    SQLHENV henv;             // copied from the connection
    SQLHDBC hdbc;
    NDbStatm* currentStatm = nullptr;
    NDbClass* connection;  // the owner of the cache; not counted
};
