// What the persistence library needs of the session core that owns a
// connection: table names in SQL, the name of the framework's one-row table
// and raising the newest status again. The session core implements it.
#pragma once

#include <cstdint>
#include <string>

class NDbSessionLink {
public:
    NDbSessionLink() = default;
    NDbSessionLink(const NDbSessionLink&) = delete;
    NDbSessionLink& operator=(const NDbSessionLink&) = delete;
    virtual ~NDbSessionLink() = default;

    // The name of a logical table as SQL uses it: mode 0 the physical name,
    // mode 1 qualified by catalog and owner and quoted, other modes empty.
    virtual std::string getTableName(const std::string& logicalName, std::int32_t mode) = 0;
    // The logical table name of the framework's one-row table ("fwdummy").
    virtual std::string getOneRowTableName() = 0;
    // Throws NBaException with the message id of the newest status of the
    // session's queue; makes no status.
    [[noreturn]] virtual void raiseLastStatus() = 0;
};
