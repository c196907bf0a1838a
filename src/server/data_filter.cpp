#include "server/data_filter.h"

#include "objects/session.h"

namespace qyx::server {

VxDataFilter::VxDataFilter(VxSession& session, const std::string& className)
    : VxSessionBound(session), orderBy_(new NBaOrderBy(VxOrderByKeyAscending))
{
    NBaSession& sessionCore = core();
    descriptor_ = sessionCore.getPool().getClassDescriptor(className);
    const auto count = static_cast<std::size_t>(descriptor_->getAttrCount());
    operators_.assign(count, std::string());
    values_.assign(count, std::string());
    states_.assign(count, stateEmpty);
    subsidiaryMode_ = sessionCore.getSubsidiaryMode(*descriptor_);
    if (subsidiaryMode_ != 0) {
        restrict("subsidiaryid", sessionCore.getSubsidiaryId());
        restrict("subsidiarygroupid", sessionCore.getSubsidiaryGroupId(*descriptor_));
    }
}

VxDataFilter::~VxDataFilter()
{
    operators_.clear();
    values_.clear();
    states_.clear();
    orderBy_.reset();
    selection_.reset();
    descriptor_.reset();
}

void VxDataFilter::restrict(const char* attributeName, const std::string& text)
{
    const std::int32_t index = descriptor_->getAttrIndex(attributeName, 0);
    if (index < 0) return;
    values_[static_cast<std::size_t>(index)] = text;
    states_[static_cast<std::size_t>(index)] = stateValue;
}

// Members still to come answer E_NOTIMPL and change nothing.
HRESULT VxDataFilter::get_Id(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataFilter::get_ObjectType(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataFilter::get_distinct(std::int16_t*) { return E_NOTIMPL; }
HRESULT VxDataFilter::put_distinct(std::int16_t) { return E_NOTIMPL; }
HRESULT VxDataFilter::get_orderBy(IVxOrderBy**) { return E_NOTIMPL; }
HRESULT VxDataFilter::put_orderBy(IVxOrderBy*) { return E_NOTIMPL; }
HRESULT VxDataFilter::putref_orderBy(IVxOrderBy*) { return E_NOTIMPL; }
HRESULT VxDataFilter::get_selection(IVxSelection**) { return E_NOTIMPL; }
HRESULT VxDataFilter::put_selection(IVxSelection*) { return E_NOTIMPL; }
HRESULT VxDataFilter::putref_selection(IVxSelection*) { return E_NOTIMPL; }
HRESULT VxDataFilter::get_likeEscape(BSTR*) { return E_NOTIMPL; }
HRESULT VxDataFilter::put_likeEscape(BSTR) { return E_NOTIMPL; }
HRESULT VxDataFilter::getAttribute(BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT VxDataFilter::setAttribute(BSTR, VARIANT) { return E_NOTIMPL; }
HRESULT VxDataFilter::setAttributeNull(BSTR) { return E_NOTIMPL; }
HRESULT VxDataFilter::isAttributeNull(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataFilter::getDescriptor(IVxDataDescriptor**) { return E_NOTIMPL; }
HRESULT VxDataFilter::getContainer(IVxDataContainer**) { return E_NOTIMPL; }
HRESULT VxDataFilter::massUpdate(IVxSelection*) { return E_NOTIMPL; }
HRESULT VxDataFilter::setOperator(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT VxDataFilter::getTreeSelect(VARIANT, VARIANT, IVxDataContainer**) { return E_NOTIMPL; }
HRESULT VxDataFilter::isAttributeEmpty(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT VxDataFilter::setAttributeEmpty(BSTR) { return E_NOTIMPL; }
HRESULT VxDataFilter::getAttributeArray(VARIANT, VARIANT*) { return E_NOTIMPL; }
HRESULT VxDataFilter::getCount(std::int32_t*) { return E_NOTIMPL; }
HRESULT VxDataFilter::getObject(IVxDataObject**) { return E_NOTIMPL; }
HRESULT VxDataFilter::exists(VARIANT_BOOL*) { return E_NOTIMPL; }

}  // namespace qyx::server
