// VxDataDescriptor: the automation object through which a client inspects
// one class of the dictionary. It wraps the class descriptor (NBwClDesc)
// and holds a counted reference on its session, so that a descriptor kept
// after its session's release still has the session core it reads from.
//
// Its members do not make their session current: statuses go to the
// current core's queue, and notify objects onto the current core's
// call-back stack. What the answers depend on (the class pool, the
// subsidiary ids, the access answers) comes from the descriptor's own
// session core, whose class ids its class descriptor carries.
//
// The members live in three files: the class (data_descriptor.cpp), its
// attributes (data_descriptor_attributes.cpp) and the evaluation of
// properties and the access checks (data_descriptor_evaluation.cpp).
#pragma once

#include <string>
#include <utility>

#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "server/session_bound.h"

namespace qyx::server {

class VxDataDescriptor final : public VxSessionBound<VxDataDescriptor, IVxDataDescriptor> {
public:
    // The class's descriptor from the session core's class pool (built on
    // first use); an unknown class raises 10064. The session must have a
    // core.
    VxDataDescriptor(VxSession& session, const std::string& className);
    // Over a class descriptor already held.
    VxDataDescriptor(VxSession& session, const SPtr<NBwClDesc>& descriptor) noexcept;

    const SPtr<NBwClDesc>& classDescriptor() const noexcept { return descriptor_; }

    // The lock mode of the class descriptor, for the session's debugging
    // switch: 0, 1 or 2 (VxNotLockable, VxLockBySelf, VxLockByParent);
    // any other value changes nothing.
    void setLockKind(std::int32_t kind) noexcept;

    HRESULT get_Id(BSTR*) override;
    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_ClusterName(BSTR*) override;
    HRESULT get_SubsidiarySupportType(VxSubsidiarySupportType*) override;
    HRESULT get_SupportsSubsidiaries(VARIANT_BOOL*) override;
    HRESULT get_SubsidiaryRootId(BSTR*) override;
    HRESULT get_SubsidiaryGroupId(BSTR*) override;
    HRESULT get_LoggingClass(BSTR*) override;
    HRESULT evalProperty(BSTR, BSTR, BSTR, IDispatch*, VARIANT*) override;
    HRESULT isAttributePersistent(BSTR, VARIANT_BOOL*) override;
    HRESULT isAttributeUsedInReference(BSTR, VARIANT_BOOL*) override;
    HRESULT getAttributeLength(BSTR, std::int32_t*) override;
    HRESULT mustCopyAttribute(BSTR, VARIANT_BOOL*) override;
    HRESULT hasProperty(BSTR, BSTR, VARIANT_BOOL*) override;
    HRESULT getClassName(BSTR*) override;
    HRESULT isDerivedFrom(BSTR, VARIANT_BOOL*) override;
    HRESULT getNrOfAttributes(std::int32_t*) override;
    HRESULT getNrOfKeyAttributes(std::int32_t*) override;
    HRESULT getReferenceIdFromName(BSTR, std::int32_t*) override;
    HRESULT getNameFromReferenceId(std::int32_t, BSTR*) override;
    HRESULT getNrOfReferences(std::int32_t*) override;
    HRESULT getChunkSize(std::int32_t*) override;
    HRESULT isKeyAttribute(BSTR, VARIANT_BOOL*) override;
    HRESULT getParent(IVxDataDescriptor**) override;
    HRESULT getReferenceDescriptor(std::int32_t, IVxReferenceDescriptor**) override;
    HRESULT getNameFromAttributeId(std::int32_t, BSTR*) override;
    HRESULT evalPropertyArray(VARIANT, VARIANT, IDispatch*, VARIANT*) override;
    HRESULT getInvolvedRefDescr(BSTR, VARIANT*) override;
    HRESULT involvedRefDescrFromSet(BSTR, VARIANT, VARIANT*) override;
    HRESULT isMltfAttribute(BSTR, VARIANT_BOOL*) override;
    HRESULT getIdsFromNames(VARIANT, VARIANT*) override;
    HRESULT hasAccess(VARIANT, VARIANT_BOOL*) override;
    HRESULT hasDeriveds(VARIANT_BOOL*) override;
    HRESULT getColumnNameFromAttributeId(std::int32_t, BSTR*) override;
    HRESULT getLogicalTableName(BSTR*) override;
    HRESULT getRefDescrRefClass(BSTR, BSTR*, IVxReferenceDescriptor**) override;
    HRESULT getInfoDescriptor(BSTR, BSTR, VARIANT, VARIANT, IVxDataDescriptor**) override;
    HRESULT getPrimitiveDomain(BSTR, VxPrimitiveDomain*) override;
    HRESULT getSelection(IVxSelection**) override;
    HRESULT getOrderBy(IVxOrderBy**) override;

private:
    ~VxDataDescriptor() override;

    // Runs a body in the member's frame, which leaves the current session
    // as it is.
    template <class Body>
    HRESULT framed(IVxDataDescriptorMember member, Body&& body)
    {
        return vxFrame(memberUse<IVxDataDescriptor>(member), this, nullptr, std::forward<Body>(body));
    }
    // The attribute of a name and its index; an unknown name raises 10039.
    SPtr<NBwAttrInfo> attributeOf(BSTR name, std::int32_t& index) const;
    SPtr<NBwAttrInfo> attributeOf(BSTR name) const;
    // Whether the index is one of the attributes a view adds to its
    // parent's: never persistent. False for a class that is no view, and
    // for a view without parent.
    bool isAddedByView(std::int32_t index) const noexcept;
    // Whether getIdsFromNames gives the name in place of the index: the
    // class's view main class has derived classes and the index is not
    // below its parent's attribute count.
    bool hidesIndexOfView(std::int32_t index) const noexcept;

    SPtr<NBwClDesc> descriptor_;
};

}  // namespace qyx::server
