// VxDataContainer: the automation object of one container of business
// objects (NBwCont) of a session. It holds a counted reference to the
// container and counts itself in the container's external reference count;
// its members forward to the container, the container pool and the query
// model.
#pragma once

#include <string>

#include "foundation/sptr.h"
#include "metadata/order_by.h"
#include "metadata/selection.h"
#include "objects/container.h"
#include "server/session_bound.h"

namespace qyx::server {

class VxDataContainer final : public VxSessionBound<VxDataContainer, IVxDataContainer> {
public:
    // Wraps a container of the session.
    VxDataContainer(VxSession& session, const SPtr<NBwCont>& container);
    // A new private, numbered container of the class, unrestricted, entered
    // into the session's container pool; an unknown class raises 10064. The
    // session must have a core.
    VxDataContainer(VxSession& session, const std::string& className);

    // The wrapped container (never empty).
    const SPtr<NBwCont>& container() const noexcept { return container_; }
    // The session core of the container's session.
    NBaSession* sessionCore() const noexcept { return coreOf(session()); }

    HRESULT get_Id(BSTR*) override;
    HRESULT get_ObjectType(BSTR*) override;
    HRESULT get_Count(std::int32_t*) override;
    HRESULT get_purgeOnExit(VARIANT_BOOL*) override;
    HRESULT put_purgeOnExit(VARIANT_BOOL) override;
    HRESULT get_reflectInserts(VARIANT_BOOL*) override;
    HRESULT put_reflectInserts(VARIANT_BOOL) override;
    HRESULT get_SubsidiaryId(BSTR*) override;
    HRESULT put_SubsidiaryId(BSTR) override;
    HRESULT get_insertCheck(VARIANT_BOOL*) override;
    HRESULT put_insertCheck(VARIANT_BOOL) override;
    HRESULT get_imageNumber(std::int32_t*) override;
    HRESULT get_scrollSize(std::int32_t*) override;
    HRESULT put_scrollSize(std::int32_t) override;
    HRESULT get_maxResultSize(std::int32_t*) override;
    HRESULT put_maxResultSize(std::int32_t) override;
    HRESULT get_transactionBehavior(VxTransactionModifier*) override;
    HRESULT put_transactionBehavior(VxTransactionModifier) override;
    HRESULT get_fixedScrollWindow(VARIANT_BOOL*) override;
    HRESULT put_fixedScrollWindow(VARIANT_BOOL) override;
    HRESULT get_currentIndex(std::int32_t*) override;
    HRESULT get_extRefCount(std::int32_t*) override;
    HRESULT get_fromCache(VARIANT_BOOL*) override;
    HRESULT _NewEnum(IUnknown**) override;
    HRESULT Delete() override;
    HRESULT undelete() override;
    HRESULT isModified(VARIANT_BOOL*) override;
    HRESULT fill(IVxSelection*, IVxOrderBy*) override;
    HRESULT isEmptyContainer(VARIANT_BOOL*) override;
    HRESULT getSize(VARIANT, std::int32_t*) override;
    HRESULT getDbSize(VARIANT, std::int32_t*) override;
    HRESULT insertAt(std::int32_t, IVxDataObject*) override;
    HRESULT removeAt(std::int32_t) override;
    HRESULT getAt(std::int32_t, VARIANT*, VARIANT, IVxDataObject**) override;
    HRESULT nextObject(IVxDataObject**) override;
    HRESULT prevObject(IVxDataObject**) override;
    HRESULT firstObject(IVxDataObject**) override;
    HRESULT lastObject(IVxDataObject**) override;
    HRESULT expand() override;
    HRESULT getIndexOf(IVxDataObject*, VARIANT, VARIANT, std::int32_t*) override;
    HRESULT getDescriptor(IVxDataDescriptor**) override;
    HRESULT getOrderBy(IVxOrderBy**) override;
    HRESULT getSelection(IVxSelection**) override;
    HRESULT setMaster() override;
    HRESULT clearMaster() override;
    HRESULT refill() override;
    HRESULT refresh() override;
    HRESULT Item(VARIANT, IVxDataObject**) override;
    HRESULT select(BSTR, VARIANT, VARIANT) override;
    HRESULT getAttributeAt(BSTR, std::int32_t, VARIANT*, VARIANT*) override;
    HRESULT getAttributeArray(BSTR, std::int32_t, std::int32_t, VARIANT*, VARIANT*) override;
    HRESULT getAttributeGrid(std::int32_t, std::int32_t, VARIANT, VARIANT*, VARIANT, VARIANT*) override;
    HRESULT getCount(BSTR, std::int32_t*) override;
    HRESULT getSum(BSTR, VARIANT*) override;
    HRESULT getAvg(BSTR, VARIANT*) override;
    HRESULT getMin(BSTR, VARIANT*) override;
    HRESULT getMax(BSTR, VARIANT*) override;
    HRESULT storeQuery(BSTR) override;
    HRESULT storeContentIds(BSTR) override;
    HRESULT addProperty(BSTR, BSTR) override;
    HRESULT dropProperty(BSTR) override;
    HRESULT getProperty(BSTR, VARIANT*) override;
    HRESULT setProperty(BSTR, VARIANT) override;
    HRESULT get_toBeRefreshed(VARIANT_BOOL*) override;
    HRESULT reflectPoolChanges() override;

private:
    ~VxDataContainer() override;

    // Takes the container: external reference and last use.
    void take();

    SPtr<NBwCont> container_;
    SPtr<NBwClDesc> descriptor_;
    SPtr<NBaOrderBy> orderBy_;
    SPtr<NBaSelection> selection_;
};

}  // namespace qyx::server
