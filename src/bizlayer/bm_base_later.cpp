// The members of a business-object base that later parts of the layer
// build; until then they answer not implemented and change nothing.
#include "bizlayer/bm_base.h"

// clang-format off
namespace qyx::bizlayer {

// Answers E_NOTIMPL for a wide range of members without reading an argument or writing an output.
// E_NOTIMPL is a failure code, so a call wrapped in check raises it as an error, and other callers
// must test the HRESULT before they use a result.
HRESULT BmBaseClass::getNodeByName(BSTR*, VARIANT, IDispatch**) { return E_NOTIMPL; }
// The flag keeps what the caller had in it, so this is no answer at all and not a no.
HRESULT BmBaseClass::isSetAttributeAllowed(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setBmAttribute(BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::checkAttribute(BSTR*, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getNormalizedValue(BSTR*, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::willAttributeChange(BSTR*, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
// Neither the data object nor the filter receives the value, and no notification is sent.
HRESULT BmBaseClass::setAttribute(BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getBmAttribute(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setAttributeNames(VARIANT) { return E_NOTIMPL; }
// The output Variant is not even initialised. The caller must have done that before it clears the
// Variant again.
HRESULT BmBaseClass::getAttributeIds(VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setAttributeArray(VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getInfoAttributeArray(VARIANT*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeArray(VARIANT, VARIANT*) { return E_NOTIMPL; }
// Both output Variants stay as they were, so neither may be taken for an empty array.
HRESULT BmBaseClass::getAttributeArrayAt(std::int32_t*, VARIANT, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeGrid(std::int32_t*, std::int32_t*, VARIANT, VARIANT*, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getColumn(BSTR*, std::int32_t*, std::int32_t*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributeChanged(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributeNull(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributeBeforeImageNull(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::isAttributePreviousNull(BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
// The output string is not set to null, so a caller that frees it afterwards must have set it to
// null before the call.
HRESULT BmBaseClass::getFilterAttribute(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeAt(BSTR*, std::int32_t*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributePrevious(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getAttributeBeforeImage(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setBmObjectAttribute(IDispatch**, BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::addAttributeStatus(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::subAttributeStatus(BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getProperty(BSTR*, BSTR*, VARIANT*) { return E_NOTIMPL; }
// addToFilter in filter mode and fillWithNextFreeKey pass this answer to check, where a failure
// becomes their own error. By then the restriction or the key has already been set, and that is
// not taken back.
HRESULT BmBaseClass::notifyAttributeChange(std::int16_t, BSTR*, VARIANT, VARIANT) { return E_NOTIMPL; }
// No master becomes active here and groupState does not move.
HRESULT BmBaseClass::beginTransaction() { return E_NOTIMPL; }
HRESULT BmBaseClass::addToTransaction(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::pushTransaction() { return E_NOTIMPL; }
// The flag is left alone, so it cannot tell whether a transaction was taken off.
HRESULT BmBaseClass::popTransaction(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setMaster(IDispatch**, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::startTransactionGroup(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::stopTransactionGroup(IDispatch**) { return E_NOTIMPL; }
// No token is handed out, so the caller's pointer should be null beforehand or it may be taken for
// one.
HRESULT BmBaseClass::startSubTransactionGroup(IDispatch**) { return E_NOTIMPL; }
// The pointer is neither released nor cleared, so a reference behind it still belongs to the
// caller.
HRESULT BmBaseClass::stopSubTransactionGroup(IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::clearMaster() { return E_NOTIMPL; }
// There is no output here, so the HRESULT is the only sign that nothing was done.
HRESULT BmBaseClass::postCancel() { return E_NOTIMPL; }
HRESULT BmBaseClass::cancel(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::checkMandatoryFields() { return E_NOTIMPL; }
HRESULT BmBaseClass::preConfirm(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::postConfirm() { return E_NOTIMPL; }
HRESULT BmBaseClass::noConfirm(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
// Nothing is written to the server. A flag the caller preset to true must not be read as a
// confirmation.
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
// The count is not written, so a loop over the errors must not start from it.
HRESULT BmBaseClass::get_errorCount(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::put_errorCount(std::int32_t*) { return E_NOTIMPL; }
HRESULT BmBaseClass::clearError() { return E_NOTIMPL; }
// The three report members neither show nor file the message. The message id, its five Variants
// and the flag are ignored, so the flag holds no reply.
HRESULT BmBaseClass::reportInformation(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::reportWarning(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::reportError(BSTR*, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }

}  // namespace qyx::bizlayer
// clang-format on
