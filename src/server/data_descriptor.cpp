#include "server/data_descriptor.h"

#include "objects/session.h"

namespace qyx::server {

VxDataDescriptor::VxDataDescriptor(VxSession& session, const std::string& className)
    : VxSessionBound(session), descriptor_(core().getPool().getClassDescriptor(className))
{
}

VxDataDescriptor::VxDataDescriptor(VxSession& session, const SPtr<NBwClDesc>& descriptor) noexcept
    : VxSessionBound(session), descriptor_(descriptor)
{
}

VxDataDescriptor::~VxDataDescriptor() = default;

// Members still to come answer E_NOTIMPL and change nothing.
HRESULT VxDataDescriptor::get_Id(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::get_ObjectType(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::get_ClusterName(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::get_SubsidiarySupportType(VxSubsidiarySupportType*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::get_SupportsSubsidiaries(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::get_SubsidiaryRootId(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::get_SubsidiaryGroupId(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::get_LoggingClass(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::evalProperty(BSTR, BSTR, BSTR, IDispatch*, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::isAttributePersistent(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::isAttributeUsedInReference(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getAttributeLength(BSTR, std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::mustCopyAttribute(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::hasProperty(BSTR, BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getClassName(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::isDerivedFrom(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getNrOfAttributes(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getNrOfKeyAttributes(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getNrOfReferences(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getChunkSize(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::isKeyAttribute(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getParent(IVxDataDescriptor**) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getNameFromAttributeId(std::int32_t, BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::evalPropertyArray(VARIANT, VARIANT, IDispatch*, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getInvolvedRefDescr(BSTR, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::involvedRefDescrFromSet(BSTR, VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::isMltfAttribute(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getIdsFromNames(VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::hasAccess(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::hasDeriveds(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getColumnNameFromAttributeId(std::int32_t, BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getLogicalTableName(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getRefDescrRefClass(BSTR, BSTR*, IVxReferenceDescriptor**) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getInfoDescriptor(BSTR, BSTR, VARIANT, VARIANT, IVxDataDescriptor**) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getPrimitiveDomain(BSTR, VxPrimitiveDomain*) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getSelection(IVxSelection**) { return E_NOTIMPL; }
HRESULT VxDataDescriptor::getOrderBy(IVxOrderBy**) { return E_NOTIMPL; }

}  // namespace qyx::server
