// The company of a session and the physical names of its tables: "@" names
// through the company's rows of fwcompanytablemap, the first "%" of any
// other name replaced by the company id.
#include <string_view>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "metadata/where_tree.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/session.h"

namespace {

const std::string companyClass = "NFwCompany";
const std::string tableMapClass = "NFwCompTableMap";

// Shared by every company object: the table map's descriptor and the
// indexes of its three attributes, set at a company object's first "@"
// name.
SPtr<NBwClDesc> tableMapDesc;
std::int32_t mapCompanyIdIndex = -1;
std::int32_t mapLogTableIndex = -1;
std::int32_t mapPhysTableIndex = -1;

// Puts the connection's described bind back on every way out.
class DescribedBindOff {
public:
    explicit DescribedBindOff(NDbClass* connection_) : connection(connection_)
    {
        if (connection == nullptr) return;
        old = connection->getDescribedBind();
        connection->setDescribedBind(0);
    }
    DescribedBindOff(const DescribedBindOff&) = delete;
    DescribedBindOff& operator=(const DescribedBindOff&) = delete;
    ~DescribedBindOff()
    {
        if (connection != nullptr) connection->setDescribedBind(old);
    }

private:
    NDbClass* connection;
    std::int32_t old = 0;
};

}  // namespace

void NFwCompany::find(NBaSession& session, const std::string& companyId, SPtr<NBwClass>& company)
{
    const SPtr<NBwClDesc> desc = session.getClassPool().getClassDescriptor(companyClass);
    if (companyId.empty()) {
        const DescribedBindOff off(session.getDbConnection());
        desc->createInstance(company);
        return;
    }
    SPtr<NBwClass> probe;
    desc->createInstance(probe);
    probe->getClassData()->setText(attrIndex(NFwCompany::companyid), companyId);
    SPtr<NBwKey> key;
    probe->getClassData()->makeKey(key);
    SPtr<NBwClassData> read;
    if (readFrameworkRow(session, key, read) != 1) {
        QYX_TRACE(2, "Cannot find company " << companyId);
        company = nullptr;
        return;
    }
    desc->createInstance(company, read);
    company->setPersistent();
}

std::string NFwCompany::getCompanyId() { return frameworkText(*getClassData(), attrIndex(NFwCompany::companyid)); }

std::string NFwCompany::replacePercent(const std::string& logicalName, const std::string& companyId)
{
    const std::string::size_type percent = logicalName.find('%');
    if (percent == std::string::npos) return logicalName;
    return logicalName.substr(0, percent) + companyId + logicalName.substr(percent + 1);
}

void NFwCompany::checkPhysTableName(const std::string& name, char identifierQuote)
{
    std::size_t characters = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '"' || (identifierQuote != 0 && c == identifierQuote))
            raiseError(VxMsgImproperName, name);
        // Continuation bytes of UTF-8 do not start a character.
        if ((byte & 0xC0) != 0x80) ++characters;
    }
    if (characters > maxPhysNameLength) raiseError(VxMsgImproperName, name);
}

NBaSession& NFwCompany::ownSession() const
{
    NBaSession* session = getCoreSession();
    if (session == nullptr) raiseError(VxMsgGetObjectFailed);
    return *session;
}

std::string NFwCompany::getPhysTableName(const std::string& logicalName)
{
    NBaSession& session = ownSession();
    const char quote = session.getDbConnection() != nullptr ? session.getDbConnection()->getIdentifierQuote() : 0;
    if (logicalName.empty() || logicalName.front() != '@') {
        std::string physical = replacePercent(logicalName, getCompanyId());
        checkPhysTableName(physical, quote);
        return physical;
    }

    const std::string companyId = getCompanyId();
    if (!tableMapKey) {
        tableMapDesc = session.getClassPool().getClassDescriptor(tableMapClass);
        mapCompanyIdIndex = tableMapDesc->getAttrIndex("companyid");
        mapLogTableIndex = tableMapDesc->getAttrIndex("logtablename");
        mapPhysTableIndex = tableMapDesc->getAttrIndex("phystablename");
        SPtr<NBwKey> key;
        tableMapDesc->newKey(key);
        SPtr<NBaSelInfo> query(new NBaSelInfo(tableMapDesc, VxSelectAll, 1, 0));
        query->addAttrCompare(mapCompanyIdIndex, companyId, selKindEqual);
        // The company's rows are fetched now and pooled, so that the reads
        // by key below find them.
        SPtr<NBwCont> rows;
        NBwCont::select(query, rows, 0, std::string(), std::string(), 0, -1);
        if (!rows || forEachObject(*rows, [](NBwClass&) {}) != 1)
            raiseError(VxMsgBadContainer, getClassDesc()->getName());
        tableMapKey = key;
        tableMapRows = rows;
    }

    const std::string logical = logicalName.substr(1);
    tableMapKey->getValue(mapCompanyIdIndex)->setText(companyId);
    tableMapKey->getValue(mapLogTableIndex)->setText(logical);

    // The rows fetched at the first "@" name answer from the object pool; a
    // row stored since is read.
    SPtr<NBwClass> row;
    if (readFrameworkObject(session, tableMapKey, row) != 1) raiseError(VxMsgGetObjectFailed);

    std::string physical = frameworkText(*row->getClassData(), mapPhysTableIndex);
    checkPhysTableName(physical, quote);
    return physical;
}

void NFwCompany::releaseStatics()
{
    tableMapDesc = nullptr;
    mapCompanyIdIndex = -1;
    mapLogTableIndex = -1;
    mapPhysTableIndex = -1;
}
