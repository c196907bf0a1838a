// VxDataFilter: the query-by-example object of a session over one class:
// per attribute a restriction (state, value text, operator text), and for
// the query a distinct mode, an order-by, an optional additional selection
// and a LIKE escape text. Its queries hand out the container of the
// matching objects, their count, whether one exists, and the first one.
//
// The filter's settings (data_filter.cpp), its queries
// (data_filter_queries.cpp), its tree select (data_filter_tree.cpp) and its
// mass update (data_filter_update.cpp) live in four files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/sptr.h"
#include "metadata/cl_desc.h"
#include "metadata/order_by.h"
#include "metadata/ref_desc.h"
#include "metadata/sel_info.h"
#include "metadata/selection.h"
#include "objects/container.h"
#include "server/session_bound.h"

namespace qyx::server {

class VxDataFilter;
class VxReferenceDescriptor;

// One node of a tree select's tree: a filter, the reference that leads to
// the filter below it, or a branch that holds one more subtree of a filter
// (its first child) beside the filter's other subtrees (its next sibling).
// A node owns its first child and its next sibling; the objects stay the
// client's, held by its array for the call.
struct FilterTreeNode {
    static constexpr std::int32_t kindBranch = 0;
    static constexpr std::int32_t kindFilter = 1;
    static constexpr std::int32_t kindReference = 2;

    std::int32_t kind = kindFilter;
    FilterTreeNode* parent = nullptr;
    std::unique_ptr<FilterTreeNode> firstChild;
    std::unique_ptr<FilterTreeNode> nextSibling;
    VxDataFilter* filter = nullptr;
    VxReferenceDescriptor* reference = nullptr;
};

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
    // The master number, and business-layer session number, under which a
    // mass update files the objects it changes.
    static constexpr std::int32_t massUpdateMaster = -2345;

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

    // ---- Tree select ----
    // The kind of a tree element (1 a filter, 2 a reference descriptor)
    // where `expected` asks for 1, 2 or 3 (either); anything else, or an
    // object of another kind, raises 10088 "1".
    static std::int32_t parseTreeElement(std::int32_t expected, const VARIANT& element, VxDataFilter*& filter,
                                         VxReferenceDescriptor*& reference);
    // Reads the array's pre-order path into the tree below the root, which
    // becomes this filter's node.
    void buildTree(SAFEARRAY& tree, FilterTreeNode& root);
    // Removes the subtree at the node when it restricts nothing (the root
    // stays): 1 when it restricts nothing, else 0.
    static std::int32_t pruneTree(FilterTreeNode* node);
    // 1 when the filter restricts nothing that keeps its node in a tree.
    std::int32_t isEmpty() const;
    // The restrictions of the subtree at the node, `current` being the
    // filter above it, and the joins along its references.
    static void addTreeRestrictions(VxDataFilter* current, FilterTreeNode* node, NBaSelInfo& query);
    // ANDs the equality of every stored FROM/TO pair of the reference
    // between the parent's element and the child's.
    static void addReferenceJoin(VxDataFilter& parent, NBwRefDesc& reference, NBaSelInfo& query,
                                 NBaSelFromElt* element);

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
    // The values of "subsidiarygroupid" and "subsidiaryid" for the queries
    // of a class with subsidiary support; left empty otherwise.
    void subsidiaryArguments(std::string& groupId, std::string& subsidiaryId) const;
    // The pooled container of a query of the filter's class, with the
    // filter's subsidiary arguments: the answer of NBwCont::select.
    std::int32_t selectPooled(const SPtr<NBaSelInfo>& query, SPtr<NBwCont>& container) const;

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
