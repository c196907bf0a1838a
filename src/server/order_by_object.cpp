#include "server/order_by_object.h"

#include "server/frame.h"

namespace qyx::server {

VxOrderBy::VxOrderBy() : orderBy_(new NBaOrderBy(VxOrderByKeyAscending))
{
    VxMethodEntry(this, "VxOrderBy::VxOrderBy");
}

VxOrderBy::VxOrderBy(const SPtr<NBaOrderBy>& shared) noexcept : orderBy_(shared) {}

VxOrderBy::~VxOrderBy() = default;

// Members still to come answer E_NOTIMPL and change nothing.
HRESULT VxOrderBy::get_ObjectType(BSTR*) { return E_NOTIMPL; }
HRESULT VxOrderBy::get_OrderByType(VxOrderByType*) { return E_NOTIMPL; }
HRESULT VxOrderBy::put_OrderByType(VxOrderByType) { return E_NOTIMPL; }
HRESULT VxOrderBy::addOrderingAttribute(BSTR, VARIANT_BOOL, VARIANT) { return E_NOTIMPL; }
HRESULT VxOrderBy::getAttributeCount(std::int16_t*) { return E_NOTIMPL; }
HRESULT VxOrderBy::getOrderingAttribute(std::int16_t, BSTR*, std::int32_t*) { return E_NOTIMPL; }
HRESULT VxOrderBy::cloneOrderBy(IVxOrderBy**) { return E_NOTIMPL; }
HRESULT VxOrderBy::dropOrderingAttribute(std::int16_t) { return E_NOTIMPL; }
HRESULT VxOrderBy::insertOrderingAttribute(std::int16_t, BSTR, VARIANT_BOOL) { return E_NOTIMPL; }

}  // namespace qyx::server
