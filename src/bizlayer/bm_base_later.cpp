// The members of a business-object base that later parts of the layer
// build; until then they answer not implemented and change nothing.
#include "bizlayer/bm_base.h"

// clang-format off
namespace qyx::bizlayer {

HRESULT BmBaseClass::initNodeServer(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::addNodeServer(VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::defineNodeByName(BSTR*, BSTR*, BSTR*, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::defineNodeByRef(BSTR*, BSTR*, BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getNode(BSTR*, IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::newNode(IDispatch**, IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::getNodeByName(BSTR*, VARIANT, IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::getNodeByRef(BSTR*, VARIANT, VARIANT, IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::preRecurse(BSTR*, VARIANT*, std::int16_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::postRecurse(BSTR*, VARIANT*, std::int16_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setPosition(std::int32_t*, VARIANT*, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::firstObject(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::nextObject(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::previousObject(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getIndex(VARIANT, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setDefaultPosition(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setPositionByAttribute(BSTR*, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getDebugInfo(VARIANT*, BSTR*, std::int16_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getDebugValues(std::int16_t*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isSetAttributeAllowed(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setBmAttribute(BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::checkAttribute(BSTR*, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getNormalizedValue(BSTR*, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::willAttributeChange(BSTR*, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setAttribute(BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getBmAttribute(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setAttributeNames(VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeIds(VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setAttributeArray(VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getInfoAttributeArray(VARIANT*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeArray(VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeArrayAt(std::int32_t*, VARIANT, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeGrid(std::int32_t*, std::int32_t*, VARIANT, VARIANT*, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getColumn(BSTR*, std::int32_t*, std::int32_t*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributeChanged(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributeNull(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributeBeforeImageNull(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributePreviousNull(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getFilterAttribute(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeAt(BSTR*, std::int32_t*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributePrevious(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeBeforeImage(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setBmObjectAttribute(IDispatch**, BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::setAttributeStatus(BSTR*, std::int32_t) { return E_NOTIMPL; }
HRESULT BmBaseClass::addAttributeStatus(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::subAttributeStatus(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeStatus(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::hasAttributeStatus(BSTR*, std::int32_t, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getMethodStatus(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::addMethodStatus(BSTR*, std::int32_t) { return E_NOTIMPL; }
HRESULT BmBaseClass::subMethodStatus(BSTR*, std::int32_t) { return E_NOTIMPL; }
HRESULT BmBaseClass::setValid(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setInvalid(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isValid(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::enable(VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::disable(VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::isEnabled(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getProperty(BSTR*, BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::handleRegisteredEvents(std::int16_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::handleNotifications() { return E_NOTIMPL; }
HRESULT BmBaseClass::notifyAttributeChange(std::int16_t, BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::notifyDirect(std::int16_t, VARIANT, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::registerNotify(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::deRegisterNotify(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::formNotify(IDispatch**, BmNotify**, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::handleAction(IDispatch**, IDispatch**, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::formEvent(IDispatch**, BSTR*, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::userNotify(IDispatch**, BmNotify**) { return E_NOTIMPL; }
HRESULT BmBaseClass::beginTransaction() { return E_NOTIMPL; }
HRESULT BmBaseClass::addToTransaction(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::pushTransaction() { return E_NOTIMPL; }
HRESULT BmBaseClass::popTransaction(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setMaster(IDispatch**, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::startTransactionGroup(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::stopTransactionGroup(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::startSubTransactionGroup(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::stopSubTransactionGroup(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::clearMaster() { return E_NOTIMPL; }
HRESULT BmBaseClass::postCancel() { return E_NOTIMPL; }
HRESULT BmBaseClass::cancel(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::checkMandatoryFields() { return E_NOTIMPL; }
HRESULT BmBaseClass::preConfirm(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::postConfirm() { return E_NOTIMPL; }
HRESULT BmBaseClass::noConfirm(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::confirm(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::clone(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::cloneContainer(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::getObjectByAttribute(BSTR*, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getObjectByDataArray(VARIANT, VARIANT*, VARIANT*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getObjectById(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::copyObject(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::newObject(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::insert() { return E_NOTIMPL; }
HRESULT BmBaseClass::getObjectByKey(VARIANT_BOOL*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::undelete() { return E_NOTIMPL; }
HRESULT BmBaseClass::isModified(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isDeleted(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::Delete() { return E_NOTIMPL; }
HRESULT BmBaseClass::getObject(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::getObjectWithLock(BSTR*, IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::getContainerfromObject(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::isNew(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::lockObject(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::unlockObject(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isLocked(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::fillWithNextFreeKey() { return E_NOTIMPL; }
HRESULT BmBaseClass::get_errorCount(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::put_errorCount(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::clearError() { return E_NOTIMPL; }
HRESULT BmBaseClass::reportInformation(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::reportWarning(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::reportError(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::containerDelete() { return E_NOTIMPL; }
HRESULT BmBaseClass::isContainerModified(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::fill(VARIANT, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::doSelect(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isContainerEmpty(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::insertAt(std::int32_t*, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::removeAt(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getChunkSize(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setChunkSize(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setReflectInserts(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getIndexOf(IDispatch**, VARIANT, VARIANT, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getOrderBy(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::getSelection(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::refill() { return E_NOTIMPL; }
HRESULT BmBaseClass::setSubsidiary(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getSize(std::int32_t*, std::int32_t*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getCalculatedSize(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAvg(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getMax(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getMin(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getSum(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getCount(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::storeQuery(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::storeContentIds(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::retrieveContainerByContentIds(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::retrieveContainerByQuery(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::deleteQuery(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::addFilterRelation(BSTR*, BSTR*, VARIANT, VARIANT_BOOL*, std::int32_t*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setFilterMode(VARIANT_BOOL*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::createFilter(VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::addToFilter(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::countFilterResult(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::doesFilterResultExist(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getFilterObject() { return E_NOTIMPL; }
HRESULT BmBaseClass::setFilterChunkSize(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getFilterResult() { return E_NOTIMPL; }
HRESULT BmBaseClass::checkForFilter(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::buildFilterTree(VARIANT*, std::int16_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getFilterTreeResult() { return E_NOTIMPL; }
HRESULT BmBaseClass::clearFilter() { return E_NOTIMPL; }
HRESULT BmBaseClass::addOrderingAttribute(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::clearOrdering() { return E_NOTIMPL; }
HRESULT BmBaseClass::addRestrictionToReference(BSTR*, BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::clearRestrictionToReference() { return E_NOTIMPL; }

}  // namespace qyx::bizlayer
// clang-format on
