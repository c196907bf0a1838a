// VxDataFilter: the query-by-example object of a session over one class:
// per attribute a restriction (state, value text, operator text), and for
// the query a distinct mode, an order-by, an optional additional selection
// and a LIKE escape text. Its queries hand out the container of the
// matching objects, their count, whether one exists, and the first one.
//
// The filter's settings (data_filter.cpp) and its queries
// (data_filter_queries.cpp) live in two files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "metadata/order_by.h"
#include "metadata/sel_info.h"
#include "metadata/selection.h"
#include "objects/container.h"
#include "server/session_bound.h"

namespace qyx::server {

class VxDataFilter final : public VxSessionBound<VxDataFilter, IVxDataFilter> {
public:
    // Restriction states.
    static constexpr std::uint8_t stateEmpty = 0;
    static constexpr std::uint8_t stateNull = 1;
    static constexpr std::uint8_t stateValue = 2;
    // Distinct modes (the type library's VxDistinctDefault, VxDistinctFalse
    // and VxDistinctTrue).
    static constexpr std::int32_t distinctDefault = 0;
    static constexpr std::int32_t distinctFalse = 1;
    static constexpr std::int32_t distinctTrue = 2;

    // Every attribute of the class unrestricted, an order-by by key
    // ascending; a class whose subsidiary ids the session found has its
    // subsidiary attributes restricted to the session's ids. An unknown
    // class raises 10064. The session must have a core.
    VxDataFilter(VxSession& session, const std::string& className);

    // The filters alive in the process.
    static std::int32_t liveCount() noexcept { return static_cast<std::int32_t>(liveObjects()); }

    const SPtr<NBwClDesc>& classDescriptor() const noexcept { return descriptor_; }
    std::uint8_t state(std::int32_t index) const { return states_.at(static_cast<std::size_t>(index)); }
    const std::string& value(std::int32_t index) const { return values_.at(static_cast<std::size_t>(index)); }
    const std::string& operatorText(std::int32_t index) const
    {
        return operators_.at(static_cast<std::size_t>(index));
    }
    std::int32_t subsidiaryMode() const noexcept { return subsidiaryMode_; }
    std::int32_t distinctMode() const noexcept { return distinct_; }
    const SPtr<NBaOrderBy>& orderBy() const noexcept { return orderBy_; }
    // None when the filter has no additional selection.
    const SPtr<NBaSelection>& selection() const noexcept { return selection_; }
    const std::string& likeEscape() const noexcept { return likeEscape_; }

    // What getAttribute answers for the attribute at the index: the value
    // text (a value), the attribute's nil text (NULL; the character of code
    // 1 for an attribute without NULL representation) or a null BSTR
    // (empty). A new BSTR for the caller.
    BSTR valueText(std::int32_t index) const;

    // ANDs the filter's restrictions, in attribute order, and then its
    // additional selection into the query's where tree; `element` is the
    // query's FROM element of the filter's class. The values reach SQL only
    // through the tree's nodes. An operator that restricts nothing (an
    // update operator, or a comparison with NULL) raises 10087, an unusable
    // LIKE escape text 10136, a value the attribute's domain refuses its
    // check's failure.
    void addRestrictions(NBaSelInfo& query, NBaSelFromElt* element);
    // One query of the filter's restrictions: with `count` given their
    // count, else with `found` given whether one exists (1 or 0), else the
    // pooled container of the filter's order into `container`. A failure
    // of the database raises the newest status again.
    void runSelect(SPtr<NBwCont>* container, std::int32_t* count, std::int32_t* found);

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

    // Runs a body in the member's frame, with the filter's session current.
    template <class Body>
    HRESULT framed(IVxDataFilterMember member, Body&& body)
    {
        return vxFrame(memberUse<IVxDataFilter>(member), this, &session(), std::forward<Body>(body));
    }

    // Restricts the attribute of the name, when the class has it, to the
    // text.
    void restrict(const char* attributeName, const std::string& text);
    // The index of a name; an unknown or empty name raises 10039.
    std::int32_t raisingIndexOf(BSTR name) const;
    // The state of the attribute and its value text (emptied for a state
    // other than a value); the operator stays.
    void setState(std::int32_t index, std::uint8_t state, std::string value = std::string());
    // setAttributeNull and setAttributeEmpty.
    HRESULT setStateOf(IVxDataFilterMember member, BSTR name, std::uint8_t state);
    // isAttributeNull and isAttributeEmpty.
    HRESULT stateIs(IVxDataFilterMember member, BSTR name, std::uint8_t state, VARIANT_BOOL* result);
    // The puts and putrefs of orderBy and selection.
    HRESULT shareOrderBy(IVxDataFilterMember member, IVxOrderBy* value);
    HRESULT shareSelection(IVxDataFilterMember member, IVxSelection* value);
    // Whether a set attribute takes part in a query.
    bool restricts(const NBwAttrInfo& attribute) const;
    // The value text of the framework attribute of the name, whatever its
    // state; empty when the class has none.
    const std::string& subsidiaryText(const char* attributeName) const;

    SPtr<NBwClDesc> descriptor_;
    std::vector<std::string> operators_;
    std::vector<std::string> values_;
    std::vector<std::uint8_t> states_;
    std::int32_t distinct_ = distinctDefault;
    SPtr<NBaOrderBy> orderBy_;
    SPtr<NBaSelection> selection_;
    std::string likeEscape_;
    std::int32_t subsidiaryMode_ = 0;
};

}  // namespace qyx::server
