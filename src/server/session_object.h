// VxSession: the automation session. It owns its session core (none before
// connect), holds the application lock while it lives, and is the current
// session while its members run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/dual_object.h"
#include "server/frame.h"

class NBaAccess;
class NBaSession;
class NComClass;

namespace qyx::server {

class VxDataObject;
class VxObjectList;

class VxSession final : public VxDualObject<VxSession, IVxSession> {
public:
    // The next serial number, the entry line, the application lock; the
    // first session of the process loads the built-in dictionaries. The new
    // session is current, without a core, and joins the session list.
    VxSession();

    std::int32_t serialNumber() const noexcept { return id_; }
    // The session core; null before one is made.
    NBaSession* core() const noexcept { return core_.get(); }
    // Makes the session core with the address of the explorer holder and
    // makes it the current core (the step connect begins with).
    NBaSession& createCore();

    // The scratch list: the new objects made for clients and not yet stored.
    // It does not keep the session alive; the session deletes it.
    VxObjectList& scratchList() const noexcept { return *scratchList_; }
    // Appends the data object's business object to the scratch list.
    void addScratchObject(const VxDataObject& object);
    // Removes the object's last entry from the scratch list.
    void removeScratchObject(const NComClass* object);
    // The automation wrapper of an object list's entry for this session: a
    // data container for a container, a data object otherwise, with its one
    // reference; null while the entry's kind has no wrapper.
    IDispatch* wrapEntry(NComClass& entry);

    // Every live session, in order of creation.
    static const std::vector<VxSession*>& sessions() noexcept;

    // The check of every member that reads or changes the session core:
    // S_OK with a core, else the report of 10091 with the member's name
    // (queued nowhere, as no core is current then).
    HRESULT requireCore(const char* memberName) const noexcept;
    // The same with the member's accessor name (its entry name without the
    // class).
    HRESULT requireCore(IVxSessionMember member) const noexcept;
    // The text of built-in dictionary 133 or 134 as a BSTR; a missing
    // resource raises 10098 with the dictionary's name.
    static BSTR getStandardDictionaryText(int id);

    HRESULT get_Id(std::int32_t*) override;
    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_CompanyId(BSTR*) override;
    HRESULT put_CompanyId(BSTR) override;
    HRESULT get_DataSource(BSTR*) override;
    HRESULT put_DataSource(BSTR) override;
    HRESULT get_DatabaseLogin(BSTR*) override;
    HRESULT put_DatabaseLogin(BSTR) override;
    HRESULT get_DatabasePassword(BSTR*) override;
    HRESULT put_DatabasePassword(BSTR) override;
    HRESULT get_DatabaseConnectionString(BSTR*) override;
    HRESULT put_DatabaseConnectionString(BSTR) override;
    HRESULT get_DatabaseTableOwner(BSTR*) override;
    HRESULT put_DatabaseTableOwner(BSTR) override;
    HRESULT get_languageArray(VARIANT*) override;
    HRESULT put_languageArray(VARIANT) override;
    HRESULT get_SubsidiaryId(BSTR*) override;
    HRESULT put_SubsidiaryId(BSTR) override;
    HRESULT get_serializationRetryCount(std::int16_t*) override;
    HRESULT put_serializationRetryCount(std::int16_t) override;
    HRESULT get_explorer(IDispatch**) override;
    HRESULT put_explorer(IDispatch*) override;
    HRESULT get_context(BSTR*) override;
    HRESULT put_context(BSTR) override;
    HRESULT get_userName(BSTR*) override;
    HRESULT put_userName(BSTR) override;
    HRESULT get_fwSessionId(std::int32_t*) override;
    HRESULT get_objectPoolLimit(std::int32_t*) override;
    HRESULT put_objectPoolLimit(std::int32_t) override;
    HRESULT get_containerPoolLimit(std::int32_t*) override;
    HRESULT put_containerPoolLimit(std::int32_t) override;
    HRESULT get_totalScrollWindowSize(std::int32_t*) override;
    HRESULT put_totalScrollWindowSize(std::int32_t) override;
    HRESULT get_refScrollWindowSize(std::int32_t*) override;
    HRESULT put_refScrollWindowSize(std::int32_t) override;
    HRESULT get_nrOfCursorsOnContainer(std::int32_t*) override;
    HRESULT put_nrOfCursorsOnContainer(std::int32_t) override;
    HRESULT getObject(BSTR, IVxDataObject**) override;
    HRESULT getDefaultObject(BSTR, IDispatch*, IVxDataObject**) override;
    HRESULT getFilter(BSTR, IVxDataFilter**) override;
    HRESULT getContainer(BSTR, IVxDataContainer**) override;
    HRESULT getDescriptor(BSTR, IVxDataDescriptor**) override;
    HRESULT startBwSession(std::int32_t, std::int32_t) override;
    HRESULT stopBwSession() override;
    HRESULT getBwMaster(std::int32_t*) override;
    HRESULT getBwSessionId(std::int32_t*) override;
    HRESULT getSession(std::int32_t, IVxSession**) override;
    HRESULT connectToDatabase() override;
    HRESULT addDictionary(BSTR) override;
    HRESULT openDataFile(BSTR) override;
    HRESULT getErrorObject(std::int32_t, IDispatch**, std::int32_t*) override;
    HRESULT getObjectById(BSTR, IVxDataObject**) override;
    HRESULT getContainerById(BSTR, IVxDataContainer**) override;
    HRESULT getObjectPoolList(IDispatch**) override;
    HRESULT getContainerPoolList(IDispatch**) override;
    HRESULT getConfirmList(std::int32_t, IDispatch**) override;
    HRESULT getScratchList(IDispatch**) override;
    HRESULT getNewObjectList(std::int32_t, IDispatch**) override;
    HRESULT trigger() override;
    HRESULT resetExplorer() override;
    HRESULT getRefCount(IDispatch*, std::int32_t*) override;
    HRESULT traceOut(BSTR) override;
    HRESULT getQyxRefCount(IDispatch*, std::int32_t*) override;
    HRESULT callBack(IDispatch*, BSTR, VARIANT, VARIANT*) override;
    HRESULT getMessage(BSTR, std::int32_t, std::int32_t, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                       IDispatch**) override;
    HRESULT startVxTrace(IDispatch*) override;
    HRESULT stopVxTrace() override;
    HRESULT getFailingConfirmObject(IVxDataObject**) override;
    HRESULT startLogging() override;
    HRESULT stopLogging() override;
    HRESULT getObjectByDataArray(BSTR, VARIANT, VARIANT, IVxDataObject**) override;
    HRESULT cancel(std::int32_t) override;
    HRESULT confirm(std::int32_t, VARIANT_BOOL*) override;
    HRESULT refresh() override;
    HRESULT retrieveContainerByQuery(BSTR, IVxDataContainer**) override;
    HRESULT retrieveContainerByContentIds(BSTR, IVxDataContainer**) override;
    HRESULT deleteQuery(BSTR) override;
    HRESULT reset() override;
    HRESULT describeCheck(BSTR) override;
    HRESULT checkMandatoryFields(std::int32_t) override;
    HRESULT getAllClasses(VARIANT*) override;
    HRESULT getDerivedClasses(BSTR, VARIANT*) override;
    HRESULT getParentClass(BSTR, VARIANT*) override;
    HRESULT getStandardDomains(BSTR*) override;
    HRESULT getStandardDefinitions(BSTR*) override;
    HRESULT getDatabaseType(VxDatabaseType*) override;
    HRESULT sqlGetInfo(std::int32_t, BSTR*, VARIANT*) override;
    HRESULT getInfoArray(BSTR, BSTR, VARIANT, VARIANT*) override;
    HRESULT dumpStatistics(std::int32_t) override;
    HRESULT setDebugValue(std::int32_t, VARIANT, VARIANT) override;
    HRESULT getNewKey(BSTR*) override;
    HRESULT retrieveStatistics(VARIANT*) override;
    HRESULT reScanTracing() override;
    HRESULT purge() override;
    HRESULT getContainerByDataArray(BSTR, VARIANT, VARIANT, IVxDataContainer**) override;
    HRESULT get_productName(BSTR*) override;
    HRESULT put_productName(BSTR) override;
    HRESULT get_lockPolicy(VxLockCheck*) override;
    HRESULT put_lockPolicy(VxLockCheck) override;

private:
    ~VxSession() override;

    // A connection text's put: stored while there is no core, else the
    // report of 10092 with the accessor's name.
    HRESULT putConnectionText(IVxSessionMember member, std::string& field, BSTR value);
    void traceConnection() const;

    std::unique_ptr<NBaSession> core_;
    std::string companyId_;
    std::string subsidiaryId_;
    std::string dataSource_;
    std::string tableOwner_;
    std::string login_;
    std::string password_;
    std::string connectString_;
    std::string connectError_;
    std::int32_t id_ = 0;
    VxObjectList* scratchList_ = nullptr;
    // The explorer call-back holder the core reads its access checks from
    // (through the address of this field); none until an explorer is set.
    NBaAccess* explorer_ = nullptr;
    std::string context_;
};

// The member's entry name without the class: the accessor name of a
// property ("SetCompanyId", "getObjectPoolLimit").
const char* accessorName(IVxSessionMember member) noexcept;

// Runs a member of the session in its frame.
template <class Body>
HRESULT vxSessionFrame(VxSession* session, IVxSessionMember member, Body&& body)
{
    return vxFrame(memberUse<IVxSession>(member), session, session, body);
}

// Parses the built-in dictionaries (resources DICTIONARIES 133 and 134) and
// makes the primitive domains; a missing or faulty one raises 10098.
void VxLoadStandardDictionaries();

// Where the texts of the built-in dictionaries come from: the library's
// resources, unless a test build puts a lookup of its own in their place
// (null puts the resources back).
using VxDictionaryLookup = std::optional<std::string_view> (*)(int id);
void setStandardDictionaryLookup(VxDictionaryLookup lookup) noexcept;
// The text of built-in dictionary 133 or 134; nothing when it is missing.
std::optional<std::string_view> findStandardDictionary(int id);

// Traces "Parse error: \n" and the dictionary manager's messages, and
// raises 10098 with the two parameters.
[[noreturn]] void raiseParseError(const std::string& first, const std::string& second);

}  // namespace qyx::server
