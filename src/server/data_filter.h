// VxDataFilter: the query-by-example object of a session over one class:
// per attribute a restriction (state, value text, operator text), and for
// the query a distinct mode, an order-by, an optional additional selection
// and a LIKE escape text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "metadata/order_by.h"
#include "metadata/selection.h"
#include "server/session_bound.h"

namespace qyx::server {

class VxDataFilter final : public VxSessionBound<VxDataFilter, IVxDataFilter> {
public:
    // Restriction states.
    static constexpr std::uint8_t stateEmpty = 0;
    static constexpr std::uint8_t stateNull = 1;
    static constexpr std::uint8_t stateValue = 2;

    // Every attribute of the class unrestricted, an order-by by key
    // ascending; a class whose subsidiary ids the session found has its
    // subsidiary attributes restricted to the session's ids. An unknown
    // class raises 10064. The session must have a core.
    VxDataFilter(VxSession& session, const std::string& className);

    const SPtr<NBwClDesc>& classDescriptor() const noexcept { return descriptor_; }
    std::uint8_t state(std::int32_t index) const { return states_.at(static_cast<std::size_t>(index)); }
    const std::string& value(std::int32_t index) const { return values_.at(static_cast<std::size_t>(index)); }
    std::int32_t subsidiaryMode() const noexcept { return subsidiaryMode_; }

    HRESULT get_Id(BSTR*) override;
    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_distinct(std::int16_t*) override;
    HRESULT put_distinct(std::int16_t) override;
    HRESULT get_orderBy(IVxOrderBy**) override;
    HRESULT put_orderBy(IVxOrderBy*) override;
    HRESULT putref_orderBy(IVxOrderBy*) override;
    HRESULT get_selection(IVxSelection**) override;
    HRESULT put_selection(IVxSelection*) override;
    HRESULT putref_selection(IVxSelection*) override;
    HRESULT get_likeEscape(BSTR*) override;
    HRESULT put_likeEscape(BSTR) override;
    HRESULT getAttribute(BSTR, BSTR*) override;
    HRESULT setAttribute(BSTR, VARIANT) override;
    HRESULT setAttributeNull(BSTR) override;
    HRESULT isAttributeNull(BSTR, VARIANT_BOOL*) override;
    HRESULT getDescriptor(IVxDataDescriptor**) override;
    HRESULT getContainer(IVxDataContainer**) override;
    HRESULT massUpdate(IVxSelection*) override;
    HRESULT setOperator(BSTR, BSTR) override;
    HRESULT getTreeSelect(VARIANT, VARIANT, IVxDataContainer**) override;
    HRESULT isAttributeEmpty(BSTR, VARIANT_BOOL*) override;
    HRESULT setAttributeEmpty(BSTR) override;
    HRESULT getAttributeArray(VARIANT, VARIANT*) override;
    HRESULT getCount(std::int32_t*) override;
    HRESULT getObject(IVxDataObject**) override;
    HRESULT exists(VARIANT_BOOL*) override;

private:
    ~VxDataFilter() override;

    // Restricts the attribute of the name, when the class has it, to the
    // text.
    void restrict(const char* attributeName, const std::string& text);

    SPtr<NBwClDesc> descriptor_;
    std::vector<std::string> operators_;
    std::vector<std::string> values_;
    std::vector<std::uint8_t> states_;
    std::int32_t distinct_ = 0;
    SPtr<NBaOrderBy> orderBy_;
    SPtr<NBaSelection> selection_;
    std::string likeEscape_;
    std::int32_t subsidiaryMode_ = 0;
};

}  // namespace qyx::server
