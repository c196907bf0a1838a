/*
 * Supplies the answers of a session without subsidiaries or table owner; none looks at the
 * descriptor.
 */
#include "odbc/session_link.h"

std::int32_t NDbSessionLink::hasSubsidiaryIds(NBwClDesc&) { return 0; }

std::int32_t NDbSessionLink::getSubsidiaryMode(NBwClDesc&) { return 0; }

std::string NDbSessionLink::getSubsidiaryRootId(NBwClDesc&) { return std::string(); }

std::string NDbSessionLink::getSubsidiaryGroupId(NBwClDesc&) { return std::string(); }

const std::string& NDbSessionLink::getTableOwner() const
{
    // Static, because the caller receives a reference.
    static const std::string none;
    return none;
}
