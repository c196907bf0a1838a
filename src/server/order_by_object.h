// VxOrderBy: the automation object of an order-by (NBaOrderBy), shared by
// counted reference with containers, filters and reference descriptors.
#pragma once

#include "server/dual_object.h"

namespace qyx::server {

class VxOrderBy final : public VxDualObject<VxOrderBy, IVxOrderBy> {
public:
    VxOrderBy();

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
};

}  // namespace qyx::server
