#include "server/selection_object.h"

#include "server/frame.h"

namespace qyx::server {

VxSelection::VxSelection() : selection_(new NBaSelection(VxSelectAll))
{
    VxMethodEntry(this, "VxSelection::VxSelection:");
}

VxSelection::VxSelection(const SPtr<NBaSelection>& shared) noexcept : selection_(shared) {}

VxSelection::~VxSelection() = default;

// Members still to come answer E_NOTIMPL and change nothing.
HRESULT VxSelection::get_ObjectType(BSTR*) { return E_NOTIMPL; }
HRESULT VxSelection::get_SelectionType(VxSelectionType*) { return E_NOTIMPL; }
HRESULT VxSelection::put_SelectionType(VxSelectionType) { return E_NOTIMPL; }
HRESULT VxSelection::get_likeEscape(BSTR*) { return E_NOTIMPL; }
HRESULT VxSelection::put_likeEscape(BSTR) { return E_NOTIMPL; }
HRESULT VxSelection::getRestrictionCount(std::int16_t*) { return E_NOTIMPL; }
HRESULT VxSelection::getRestriction(std::int16_t, BSTR*, BSTR*, BSTR*) { return E_NOTIMPL; }
HRESULT VxSelection::addRestriction(BSTR, BSTR, VARIANT) { return E_NOTIMPL; }
HRESULT VxSelection::cloneSelection(IVxSelection**) { return E_NOTIMPL; }
HRESULT VxSelection::addRelation(BSTR, BSTR, VARIANT, VARIANT_BOOL, std::int32_t, std::int32_t) { return E_NOTIMPL; }
HRESULT VxSelection::getRelation(std::int16_t, BSTR*, BSTR*, BSTR*, std::int32_t*, std::int32_t*, std::int32_t*)
{
    return E_NOTIMPL;
}
HRESULT VxSelection::dropRelation(std::int16_t) { return E_NOTIMPL; }
HRESULT VxSelection::insertRelation(std::int16_t, BSTR, BSTR, BSTR, VARIANT_BOOL, std::int32_t, std::int32_t)
{
    return E_NOTIMPL;
}

}  // namespace qyx::server
