// The standard services of the session core's connect, reset and
// destruction: reading the company through the connection's entry points,
// writing the session row through the business objects' next free key and
// insert, deleting it by a confirm, and the forced purge of the pools. No
// lock records are made yet.
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "objects/confirm.h"
#include "objects/masters.h"
#include "objects/session.h"

namespace {

const std::string companyClass = "NFwCompany";

NDbClass& connectionOf(NBaSession& session)
{
    NDbClass* connection = session.getDbConnection();
    if (connection == nullptr) raiseError(VxMsgCannotConnect, std::string());
    return *connection;
}

}  // namespace

NBaSessionObjects& NBaSessionObjects::standard()
{
    static NBaSessionObjects objects;
    return objects;
}

SPtr<NBwClass> NBaSessionObjects::findCompany(NBaSession& session, const std::string& companyId)
{
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor(companyClass);
    SPtr<NBwClass> company;
    desc->createInstance(company);
    if (companyId.empty()) return company;

    NBwClassData& data = *company->getClassData();
    data.setText(desc->getAttrIndex("companyid"), companyId);
    SPtr<NBwKey> key;
    data.makeKey(key);
    SPtr<NBwClassData> read;
    if (connectionOf(session).getObjById(key, 0, read) != 1 || !read) {
        QYX_TRACE(2, "Cannot find company " << companyId);
        return SPtr<NBwClass>();
    }
    desc->createInstance(company, read);
    return company;
}

std::string NBaSessionObjects::getPhysTableName(NBaSession&, NBwClass* company, const std::string& logicalName)
{
    const std::string::size_type percent = logicalName.find('%');
    if (percent == std::string::npos || logicalName.front() == '@') return logicalName;
    std::string companyId;
    if (company != nullptr && company->getClassDesc())
        companyId = company->getClassData()->getText(company->getClassDesc()->getAttrIndex("companyid"));
    return logicalName.substr(0, percent) + companyId + logicalName.substr(percent + 1);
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

bool NBaSessionObjects::hasLocks(NBaSession&) { return false; }

std::int32_t NBaSessionObjects::purgePools(NBaSession& session)
{
    session.getObjectPool().purge(1);
    return session.containerPool().purge(0);
}

// No lock records are kept yet: the clean-up drops what is left filed
// under masters.
void NBaSessionObjects::cleanupTransactionPools(NBaSession& session) { dropAllMasterLists(session); }
