// What the persistence library needs of the session core that owns a
// connection: table names in SQL, the name of the framework's one-row table,
// raising the newest status again, and the subsidiaries the session found
// for a class. The session core implements it.
#pragma once

#include <cstdint>
#include <string>

class NBwClDesc;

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

    // Subsidiaries of a class for the session's current subsidiary. A
    // session that has not found any answers as one without subsidiaries:
    // whether the session found the subsidiary ids of the class (0 when its
    // subsidiary mode is 0); the class's subsidiary mode while they were
    // found, else 0; the subsidiary id text and the group id text.
    virtual std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor);
    virtual std::int32_t getSubsidiaryMode(NBwClDesc& descriptor);
    virtual std::string getSubsidiaryRootId(NBwClDesc& descriptor);
    virtual std::string getSubsidiaryGroupId(NBwClDesc& descriptor);
    // The session's table owner, which the catalog probes name; empty when
    // the session has none.
    virtual const std::string& getTableOwner() const;
};
