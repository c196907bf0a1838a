// VxDataContainer: the automation object of one container of business
// objects (NBwCont) of a session. It holds a counted reference to the
// container and counts itself in the container's external reference count;
// its members forward to the container, the container pool and the query
// model. Its enumerators walk the container's objects, each from a
// position of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "foundation/sptr.h"
#include "metadata/order_by.h"
#include "metadata/selection.h"
#include "objects/container.h"
#include "server/session_bound.h"

namespace qyx::server {

class VxDataContainer final : public VxSessionBound<VxDataContainer, IVxDataContainer> {
public:
    class XEnumVARIANT;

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

    template <class Body>
    HRESULT framed(IVxDataContainerMember member, Body&& body)
    {
        return vxFrame(memberUse<IVxDataContainer>(member), this, &session(), std::forward<Body>(body));
    }

    // Takes the container: external reference and last use.
    void take();
    // Wraps the container the pool gave for a new query in place of the
    // current one, which gives up its external reference first; when the
    // pool raises, the current one takes it back and stays.
    template <class Select>
    void switchContainer(Select&& select);
    // The navigation members: the step's object in a new data object,
    // Nothing past the end; a failed step raises 10051 (class, "1").
    template <class Step>
    HRESULT navigate(IVxDataContainerMember member, IVxDataObject** result, Step&& step);
    // A new data object on the business object, with its one reference.
    IVxDataObject* wrap(const SPtr<NBwClass>& object);
    // getSize and getDbSize: the recount flag of `force`.
    HRESULT countMember(IVxDataContainerMember member, const VARIANT& force, std::int32_t* result,
                        std::int32_t (NBwCont::*count)(std::int32_t));

    SPtr<NBwCont> container_;
    SPtr<NBwClDesc> descriptor_;
    SPtr<NBaOrderBy> orderBy_;
    SPtr<NBaSelection> selection_;
};

// An enumerator of a container object's objects: its own position, from 0,
// and a reference on the container object while it lives. Its reads run
// with the container's session current.
class VxDataContainer::XEnumVARIANT final : public Object<XEnumVARIANT, IEnumVARIANT> {
public:
    XEnumVARIANT(VxDataContainer& owner, std::int32_t position) noexcept;

    HRESULT Next(ULONG count, VARIANT* values, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** copy) override;

private:
    ~XEnumVARIANT() override;

    VxDataContainer& owner_;
    std::int32_t position_;
};

}  // namespace qyx::server
