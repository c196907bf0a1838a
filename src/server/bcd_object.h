// VxBcd: the automation object of one decimal number (G_Bcd). Clients
// compute with it in place, compare and test it, and read it as text or as
// currency.
#pragma once

#include "foundation/bcd.h"
#include "server/bcd_arithmetic.h"
#include "server/dual_object.h"

namespace qyx::server {

class VxBcd final : public VxDualObject<VxBcd, IVxBcd> {
public:
    // The value 0.
    VxBcd() noexcept;
    explicit VxBcd(const G_Bcd& value) noexcept;

    const G_Bcd& value() const noexcept { return value_; }

    HRESULT get_Id(VARIANT*) override;
    HRESULT put_Id(VARIANT) override;
    HRESULT add(VARIANT, IVxBcd**) override;
    HRESULT min(VARIANT, IVxBcd**) override;
    HRESULT mul(VARIANT, IVxBcd**) override;
    HRESULT div(VARIANT, IVxBcd**) override;
    HRESULT mod(VARIANT, IVxBcd**) override;
    HRESULT set(VARIANT, IVxBcd**) override;
    HRESULT neg(IVxBcd**) override;
    HRESULT abs(IVxBcd**) override;
    HRESULT toString(BSTR*) override;
    HRESULT eq(VARIANT, VARIANT_BOOL*) override;
    HRESULT ne(VARIANT, VARIANT_BOOL*) override;
    HRESULT lt(VARIANT, VARIANT_BOOL*) override;
    HRESULT le(VARIANT, VARIANT_BOOL*) override;
    HRESULT gt(VARIANT, VARIANT_BOOL*) override;
    HRESULT ge(VARIANT, VARIANT_BOOL*) override;
    HRESULT round(std::int32_t, IVxBcd**) override;
    HRESULT trunc(std::int32_t, IVxBcd**) override;
    HRESULT isNatural(VARIANT_BOOL*) override;
    HRESULT isInteger(VARIANT_BOOL*) override;
    HRESULT isOdd(VARIANT_BOOL*) override;
    HRESULT isEven(VARIANT_BOOL*) override;
    HRESULT getIntPart(IVxBcd**) override;
    HRESULT getFractPart(IVxBcd**) override;

private:
    ~VxBcd() override = default;

    // Runs a body in the member's frame.
    template <class Body>
    HRESULT framed(IVxBcdMember member, Body&& body) noexcept;
    // value op= the converted argument; the object itself as the result.
    HRESULT arithmetic(IVxBcdMember member, VxBcdArithmetic operation, const VARIANT& argument, IVxBcd** result);
    HRESULT part(IVxBcdMember member, VxBcdPart which, IVxBcd** result);
    HRESULT comparison(IVxBcdMember member, VxBcdComparison which, const VARIANT& argument, VARIANT_BOOL* result);
    HRESULT predicate(IVxBcdMember member, bool (G_Bcd::*test)() const noexcept, VARIANT_BOOL* result);
    // One more reference, and the object as the result.
    HRESULT itself(IVxBcd** result);

    G_Bcd value_;
};

}  // namespace qyx::server
