// VxReferenceDescriptor: the automation object of one reference of a class
// (NBwRefDesc): its kind, cardinality, rules and FROM/TO attribute pairs,
// the descriptor of the class it leads to, and the order-by and NULL-key
// behaviour of its container. The reference belongs to the class metadata
// of the session core, so what is set through one of these objects holds
// for every user of the reference in that core.
//
// It holds a counted reference on its session, so that an object kept after
// its session's release still reads live metadata. Its members do not make
// their session current: statuses go to the current core's queue. The
// classes of the reference are looked up through the reference's own
// session link, never through the current core.
#pragma once

#include <utility>

#include "foundation/sptr.h"
#include "metadata/ref_desc.h"
#include "server/session_bound.h"

namespace qyx::server {

class VxReferenceDescriptor final : public VxSessionBound<VxReferenceDescriptor, IVxReferenceDescriptor> {
public:
    // Takes a further counted reference to the reference descriptor.
    VxReferenceDescriptor(VxSession& session, const SPtr<NBwRefDesc>& reference) noexcept;

    // The wrapped reference descriptor (never empty), for the members that
    // take one of these objects as an argument.
    const SPtr<NBwRefDesc>& referenceDescriptor() const noexcept { return reference_; }

    HRESULT get_Id(BSTR*) override;
    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_orderBy(IVxOrderBy**) override;
    HRESULT put_orderBy(IVxOrderBy*) override;
    HRESULT putref_orderBy(IVxOrderBy*) override;
    HRESULT get_IgnoreNullKeys(VARIANT_BOOL*) override;
    HRESULT put_IgnoreNullKeys(VARIANT_BOOL) override;
    HRESULT get_DeleteReferentialIntegrity(VxDeleteReferentialIntegrity*) override;
    HRESULT get_UpdateReferentialIntegrity(VxUpdateReferentialIntegrity*) override;
    HRESULT getReferenceType(VxReferenceType*) override;
    HRESULT getReferenceCardinality(VxReferenceCardinality*) override;
    HRESULT getReferenceName(BSTR*) override;
    HRESULT getReferenceAttributeCount(std::int32_t*) override;
    HRESULT mustCopy(VARIANT_BOOL*) override;
    HRESULT getReferenceSrcAttributeName(std::int16_t, BSTR*) override;
    HRESULT getReferenceDstAttributeName(std::int16_t, BSTR*) override;
    HRESULT getReferencedDataDescriptor(IVxDataDescriptor**) override;
    HRESULT setRefIntegrity(VxUpdateReferentialIntegrity, VxDeleteReferentialIntegrity) override;

private:
    ~VxReferenceDescriptor() override;

    // Runs a body in the member's frame, which leaves the current session
    // as it is.
    template <class Body>
    HRESULT framed(IVxReferenceDescriptorMember member, Body&& body)
    {
        return vxFrame(memberUse<IVxReferenceDescriptor>(member), this, nullptr, std::forward<Body>(body));
    }
    // The owner class's descriptor; the target's descriptor and the pair
    // indexes are resolved with it when they are not yet.
    SPtr<NBwClDesc> resolvedOwner();
    // put and putref: the reference shares the given object's order-by.
    HRESULT shareOrderBy(IVxReferenceDescriptorMember member, IVxOrderBy* value);

    SPtr<NBwRefDesc> reference_;
};

}  // namespace qyx::server
