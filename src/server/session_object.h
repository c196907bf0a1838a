// VxSession: the automation session. It owns its session core (none before
// connect), holds the application lock while it lives, and is the current
// session while its members run.
#pragma once

#include "server/dual_object.h"

namespace qyx::server {

class VxSession final : public VxDualObject<VxSession, IVxSession> {
public:
    VxSession();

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
    HRESULT getMessage(BSTR, std::int32_t, std::int32_t, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, IDispatch**) override;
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
};

}  // namespace qyx::server
