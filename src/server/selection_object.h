// VxSelection: the automation object of a selection (NBaSelection), shared
// by counted reference with containers and filters.
#pragma once

#include "foundation/sptr.h"
#include "metadata/selection.h"
#include "server/dual_object.h"

namespace qyx::server {

class VxSelection final : public VxDualObject<VxSelection, IVxSelection> {
public:
    // A new NBaSelection of type VxSelectAll.
    VxSelection();
    // Over an existing one, shared and not copied.
    explicit VxSelection(const SPtr<NBaSelection>& shared) noexcept;

    const SPtr<NBaSelection>& selection() const noexcept { return selection_; }

    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_SelectionType(VxSelectionType*) override;
    HRESULT put_SelectionType(VxSelectionType) override;
    HRESULT get_likeEscape(BSTR*) override;
    HRESULT put_likeEscape(BSTR) override;
    HRESULT getRestrictionCount(std::int16_t*) override;
    HRESULT getRestriction(std::int16_t, BSTR*, BSTR*, BSTR*) override;
    HRESULT addRestriction(BSTR, BSTR, VARIANT) override;
    HRESULT cloneSelection(IVxSelection**) override;
    HRESULT addRelation(BSTR, BSTR, VARIANT, VARIANT_BOOL, std::int32_t, std::int32_t) override;
    HRESULT getRelation(std::int16_t, BSTR*, BSTR*, BSTR*, std::int32_t*, std::int32_t*, std::int32_t*) override;
    HRESULT dropRelation(std::int16_t) override;
    HRESULT insertRelation(std::int16_t, BSTR, BSTR, BSTR, VARIANT_BOOL, std::int32_t, std::int32_t) override;

private:
    ~VxSelection() override;

    // Runs a body in the member's frame, which leaves the current session
    // as it is.
    template <class Body>
    HRESULT framed(IVxSelectionMember member, Body&& body) noexcept;
    // getRestriction, and getRelation with the or-flag (-1 or 0) and the
    // bracket counts as well.
    HRESULT readRelation(IVxSelectionMember member, std::int16_t index, BSTR* attrName, BSTR* oper, BSTR* value,
                         std::int32_t* orRelation, std::int32_t* beginBrackets, std::int32_t* endBrackets);

    SPtr<NBaSelection> selection_;
};

}  // namespace qyx::server
