// The standard services of the session core's connect, reset and
// destruction: the company and its table names, writing the session row
// through the business objects' next free key and insert, deleting it by a
// confirm, the session's lock records and the forced purge of the pools.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "objects/confirm.h"
#include "objects/masters.h"
#include "objects/session.h"

NBaSessionObjects& NBaSessionObjects::standard()
{
    static NBaSessionObjects objects;
    return objects;
}

SPtr<NBwClass> NBaSessionObjects::findCompany(NBaSession& session, const std::string& companyId)
{
    SPtr<NBwClass> company;
    NFwCompany::find(session, companyId, company);
    return company;
}

std::string NBaSessionObjects::getPhysTableName(NBaSession& session, NBwClass* company, const std::string& logicalName)
{
    if (auto* own = dynamic_cast<NFwCompany*>(company)) return own->getPhysTableName(logicalName);
    // Before the connect made the company object: no company id, no map.
    std::string physical = logicalName;
    if (physical.empty() || physical.front() != '@') physical = NFwCompany::replacePercent(logicalName, std::string());
    NDbClass* connection = session.getDbConnection();
    NFwCompany::checkPhysTableName(physical, connection != nullptr ? connection->getIdentifierQuote() : 0);
    return physical;
}

SPtr<NBwClass> NBaSessionObjects::createInstance(NBaSession& session, const std::string& className)
{
    SPtr<NBwClass> object;
    session.getClassPool().getClassDescriptor(className)->createInstance(object);
    return object;
}

std::int32_t NBaSessionObjects::fillWithNextFreeKey(NBaSession&, NBwClass& object)
{
    return object.fillWithNextFreeKey();
}

std::int32_t NBaSessionObjects::insertObj(NBaSession&, NBwClass& object)
{
    const std::int32_t result = ::insertObj(object);
    if (result == 1) object.setPersistent();
    return result;
}

void NBaSessionObjects::setMaster(NBaSession& session, NBwClass& object, std::int32_t masterId)
{
    if (masterId == -1 || session.getMasterId() != masterId) raiseError(VxMsgBadSessionValues);
    object.setMaster();
}

void NBaSessionObjects::deleteObject(NBaSession&, NBwClass& object) { object.deleteObject(); }

std::uint32_t NBaSessionObjects::confirm(NBaSession& session, std::int32_t masterId)
{
    return ::confirm(session, masterId);
}

bool NBaSessionObjects::hasLocks(NBaSession& session) { return session.hasLocks(); }

std::int32_t NBaSessionObjects::purgePools(NBaSession& session)
{
    session.setStatusInfoObject(SPtr<NBwClass>());
    session.getObjectPool().purge(1);
    return session.containerPool().purge(0);
}

// The master lists are dropped and the cached lock record key released.
void NBaSessionObjects::cleanupTransactionPools(NBaSession& session) { NBwClass::cleanupTransactionPools(session); }
