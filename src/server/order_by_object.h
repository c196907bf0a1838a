// VxOrderBy: the automation object of an order-by (NBaOrderBy), shared by
// counted reference with containers, filters and reference descriptors.
#pragma once

#include "foundation/sptr.h"
#include "metadata/order_by.h"
#include "server/dual_object.h"

namespace qyx::server {

class VxOrderBy final : public VxDualObject<VxOrderBy, IVxOrderBy> {
public:
    // A new NBaOrderBy of type VxOrderByKeyAscending.
    VxOrderBy();
    // Over an existing one, shared and not copied.
    explicit VxOrderBy(const SPtr<NBaOrderBy>& shared) noexcept;

    const SPtr<NBaOrderBy>& orderBy() const noexcept { return orderBy_; }

    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_OrderByType(VxOrderByType*) override;
    HRESULT put_OrderByType(VxOrderByType) override;
    HRESULT addOrderingAttribute(BSTR, VARIANT_BOOL, VARIANT) override;
    HRESULT getAttributeCount(std::int16_t*) override;
    HRESULT getOrderingAttribute(std::int16_t, BSTR*, std::int32_t*) override;
    HRESULT cloneOrderBy(IVxOrderBy**) override;
    HRESULT dropOrderingAttribute(std::int16_t) override;
    HRESULT insertOrderingAttribute(std::int16_t, BSTR, VARIANT_BOOL) override;

private:
    ~VxOrderBy() override;

    // Runs a body in the member's frame, which leaves the current session
    // as it is.
    template <class Body>
    HRESULT framed(IVxOrderByMember member, Body&& body) noexcept;

    SPtr<NBaOrderBy> orderBy_;
};

}  // namespace qyx::server
