#include "server/data_container.h"

#include "foundation/message_ids.h"
#include "objects/container_pool.h"
#include "objects/session.h"
#include "server/data_descriptor.h"

namespace qyx::server {

VxDataContainer::VxDataContainer(VxSession& session, const SPtr<NBwCont>& container)
    : VxSessionBound(session), container_(container)
{
    take();
}

VxDataContainer::VxDataContainer(VxSession& session, const std::string& className) : VxSessionBound(session)
{
    NBaSession& sessionCore = core();
    const SPtr<NBwClDesc> descriptor = sessionCore.getPool().getClassDescriptor(className);
    const SPtr<NBaSelInfo> query(new NBaSelInfo(descriptor, 0, 1, 0));
    const std::int32_t mode = sessionCore.getSubsidiaryMode(*descriptor);
    std::string groupId;
    std::string subsidiaryId;
    if (mode != 0) {
        subsidiaryId = sessionCore.getSubsidiaryId();
        groupId = sessionCore.getSubsidiaryGroupId(*descriptor);
    }
    NBwCont::createUnique(query, container_, mode, groupId, subsidiaryId);
    take();
}

void VxDataContainer::take()
{
    descriptor_ = container_->getClassDesc();
    container_->takeExternalRef();
}

VxDataContainer::~VxDataContainer()
{
    if (container_->purgeOnExit != 0) core().getContainerPool().removeContainer(*container_, 0);
    container_->dropExternalRef();
    selection_.reset();
    orderBy_.reset();
    descriptor_.reset();
    container_.reset();
}

// A new descriptor of the container's class on every call.
HRESULT VxDataContainer::getDescriptor(IVxDataDescriptor** result)
{
    return vxFrame(memberUse<IVxDataContainer>(IVxDataContainerMember::getDescriptor), this, &session(),
                   [&]() -> HRESULT {
                       if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
                       *result = nullptr;
                       *result = new VxDataDescriptor(session(), descriptor_);
                       return S_OK;
                   });
}

// Members still to come answer E_NOTIMPL and change nothing.
HRESULT VxDataContainer::get_Id(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_ObjectType(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_Count(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_purgeOnExit(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_purgeOnExit(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_reflectInserts(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_reflectInserts(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_SubsidiaryId(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_SubsidiaryId(BSTR) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_insertCheck(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_insertCheck(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_imageNumber(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_scrollSize(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_scrollSize(std::int32_t) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_maxResultSize(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_maxResultSize(std::int32_t) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_transactionBehavior(VxTransactionModifier*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_transactionBehavior(VxTransactionModifier) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_fixedScrollWindow(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::put_fixedScrollWindow(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_currentIndex(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_extRefCount(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_fromCache(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::_NewEnum(IUnknown**) { return E_NOTIMPL; }
HRESULT VxDataContainer::Delete() { return E_NOTIMPL; }
HRESULT VxDataContainer::undelete() { return E_NOTIMPL; }
HRESULT VxDataContainer::isModified(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::fill(IVxSelection*, IVxOrderBy*) { return E_NOTIMPL; }
HRESULT VxDataContainer::isEmptyContainer(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getSize(VARIANT, std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getDbSize(VARIANT, std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::insertAt(std::int32_t, IVxDataObject*) { return E_NOTIMPL; }
HRESULT VxDataContainer::removeAt(std::int32_t) { return E_NOTIMPL; }
HRESULT VxDataContainer::getAt(std::int32_t, VARIANT*, VARIANT, IVxDataObject**) { return E_NOTIMPL; }
HRESULT VxDataContainer::nextObject(IVxDataObject**) { return E_NOTIMPL; }
HRESULT VxDataContainer::prevObject(IVxDataObject**) { return E_NOTIMPL; }
HRESULT VxDataContainer::firstObject(IVxDataObject**) { return E_NOTIMPL; }
HRESULT VxDataContainer::lastObject(IVxDataObject**) { return E_NOTIMPL; }
HRESULT VxDataContainer::expand() { return E_NOTIMPL; }
HRESULT VxDataContainer::getIndexOf(IVxDataObject*, VARIANT, VARIANT, std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getOrderBy(IVxOrderBy**) { return E_NOTIMPL; }
HRESULT VxDataContainer::getSelection(IVxSelection**) { return E_NOTIMPL; }
HRESULT VxDataContainer::setMaster() { return E_NOTIMPL; }
HRESULT VxDataContainer::clearMaster() { return E_NOTIMPL; }
HRESULT VxDataContainer::refill() { return E_NOTIMPL; }
HRESULT VxDataContainer::refresh() { return E_NOTIMPL; }
HRESULT VxDataContainer::Item(VARIANT, IVxDataObject**) { return E_NOTIMPL; }
HRESULT VxDataContainer::select(BSTR, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT VxDataContainer::getAttributeAt(BSTR, std::int32_t, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getAttributeArray(BSTR, std::int32_t, std::int32_t, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getAttributeGrid(std::int32_t, std::int32_t, VARIANT, VARIANT*, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getCount(BSTR, std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getSum(BSTR, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getAvg(BSTR, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getMin(BSTR, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::getMax(BSTR, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::storeQuery(BSTR) { return E_NOTIMPL; }
HRESULT VxDataContainer::storeContentIds(BSTR) { return E_NOTIMPL; }
HRESULT VxDataContainer::addProperty(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT VxDataContainer::dropProperty(BSTR) { return E_NOTIMPL; }
HRESULT VxDataContainer::getProperty(BSTR, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataContainer::setProperty(BSTR, VARIANT) { return E_NOTIMPL; }
HRESULT VxDataContainer::get_toBeRefreshed(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataContainer::reflectPoolChanges() { return E_NOTIMPL; }

}  // namespace qyx::server
