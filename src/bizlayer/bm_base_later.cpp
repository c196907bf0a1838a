// The members of a business-object base that later parts of the layer
// build; until then they answer not implemented and change nothing.
#include "bizlayer/bm_base.h"

// clang-format off
namespace qyx::bizlayer {

HRESULT BmBaseClass::evalProperty(BSTR*, BSTR*, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::addObjectProperty(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::dropObjectProperty(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setObjectProperty(BSTR*, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getObjectProperty(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::addContainerProperty(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::dropContainerProperty(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setContainerProperty(BSTR*, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::getContainerProperty(BSTR*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getProperties(BSTR*, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::hasProperty(BSTR*, BSTR*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getBlobAttribute(BSTR*, VARIANT_BOOL*, VARIANT*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setBlobAttribute(BSTR*, VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::confirmBlobAttribute(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::cancelBlobAttribute(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::getBlobAttributeToFile(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::setBlobAttributeFromFile(BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::hasAccess(VARIANT*, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT BmBaseClass::checkAccess(VARIANT, IDispatch**) { return E_NOTIMPL; }
HRESULT BmBaseClass::actionCall(BSTR*) { return E_NOTIMPL; }
HRESULT BmBaseClass::doCancel() { return E_NOTIMPL; }
HRESULT BmBaseClass::doConfirm() { return E_NOTIMPL; }
HRESULT BmBaseClass::doNewObject(VARIANT) { return E_NOTIMPL; }
HRESULT BmBaseClass::doEditObject() { return E_NOTIMPL; }
HRESULT BmBaseClass::doDelete() { return E_NOTIMPL; }
HRESULT BmBaseClass::doDropObject() { return E_NOTIMPL; }

}  // namespace qyx::bizlayer
// clang-format on
