#include "server/bcd_object.h"

namespace qyx::server {

VxBcd::VxBcd() noexcept = default;

VxBcd::VxBcd(const G_Bcd& value) noexcept : value_(value) {}

// Members still to come answer E_NOTIMPL and change nothing.
HRESULT VxBcd::get_Id(VARIANT*) { return E_NOTIMPL; }
HRESULT VxBcd::put_Id(VARIANT) { return E_NOTIMPL; }
HRESULT VxBcd::add(VARIANT, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::min(VARIANT, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::mul(VARIANT, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::div(VARIANT, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::mod(VARIANT, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::set(VARIANT, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::neg(IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::abs(IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::toString(BSTR*) { return E_NOTIMPL; }
HRESULT VxBcd::eq(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::ne(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::lt(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::le(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::gt(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::ge(VARIANT, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::round(std::int32_t, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::trunc(std::int32_t, IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::isNatural(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::isInteger(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::isOdd(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::isEven(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxBcd::getIntPart(IVxBcd**) { return E_NOTIMPL; }
HRESULT VxBcd::getFractPart(IVxBcd**) { return E_NOTIMPL; }

}  // namespace qyx::server
