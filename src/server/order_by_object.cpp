/*
 * Lets automation clients read and edit an ordering through an object that holds a counted
 * reference to an NBaOrderBy and no ordering data of its own. Each member hands a lambda to
 * framed, which runs it through vxFrame under that member's identity. Because the NBaOrderBy may
 * have other holders, an edit made here reaches them too; cloneOrderBy gives an object over a
 * separate copy.
 */
#include "server/order_by_object.h"

#include <cstdint>
#include <string>
#include <utility>

#include "automation/bstr.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "server/frame.h"
#include "server/member_results.h"

namespace qyx::server {

namespace {

using Member = IVxOrderByMember;

const std::string className = "VxOrderBy";

}  // namespace

VxOrderBy::VxOrderBy() : orderBy_(new NBaOrderBy(VxOrderByKeyAscending))
{
    // The constructor does not run through framed, so it makes its own entry call.
    VxMethodEntry(this, "VxOrderBy::VxOrderBy");
}

// cloneOrderBy passes its fresh copy here, while VxReferenceDescriptor::get_orderBy passes the
// reference's own order-by; only in the second case do edits reach another holder.
VxOrderBy::VxOrderBy(const SPtr<NBaOrderBy>& shared) noexcept : orderBy_(shared) {}

VxOrderBy::~VxOrderBy() = default;

// Being noexcept, it lets no exception through to the COM caller: one that came out of vxFrame
// would end the process through std::terminate.
template <class Body>
HRESULT VxOrderBy::framed(IVxOrderByMember member, Body&& body) noexcept
{
    return vxFrame(memberUse<IVxOrderBy>(member), this, nullptr, std::forward<Body>(body));
}

HRESULT VxOrderBy::get_ObjectType(BSTR* value)
{
    return framed(Member::get_ObjectType, [&]() -> HRESULT {
        // The text is the argument's position counted from 1; getOrderingAttribute reports "2" for
        // attrName and "3" for ascend in the same way.
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        giveTexts({{value, className}});
        return S_OK;
    });
}

HRESULT VxOrderBy::get_OrderByType(VxOrderByType* value)
{
    return framed(Member::get_OrderByType, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = static_cast<VxOrderByType>(orderBy_->getOrderByType());
        return S_OK;
    });
}

// The check is a range, so each value from VxUnOrdered to VxOrderByAttributes passes, both ends
// included; renumbering the enum changes what is accepted. The setter follows without an else and
// so relies on raiseError not returning.
HRESULT VxOrderBy::put_OrderByType(VxOrderByType value)
{
    return framed(Member::put_OrderByType, [&]() -> HRESULT {
        // A non-standard order is made from an order text, never here.
        if (value < VxUnOrdered || value > VxOrderByAttributes) raiseError(VxMsgBadOperator, fromLong(value));
        orderBy_->setOrderByType(value);
        return S_OK;
    });
}

HRESULT VxOrderBy::addOrderingAttribute(BSTR attrName, VARIANT_BOOL ascend, VARIANT replaceExisting)
{
    return framed(Member::addOrderingAttribute, [&]() -> HRESULT {
        // Left out (VT_ERROR) or a VT_BOOL, of which only -1 replaces; no
        // other type is converted.
        bool replace = false;
        if (replaceExisting.vt == VT_BOOL) replace = replaceExisting.boolVal == VARIANT_TRUE;
        else if (replaceExisting.vt != VT_ERROR) return reportStatus(VxMsgBadObject, "3");
        // Any nonzero ascend means ascending, whereas a replaceExisting of 1 leaves replace false.
        orderBy_->addOrderingAttr(utf8FromBstr(attrName), ascend != 0, replace);
        return S_OK;
    });
}

HRESULT VxOrderBy::getAttributeCount(std::int16_t* result)
{
    return framed(Member::getAttributeCount, [&]() -> HRESULT {
        return giveShortCount(orderBy_->getCount(), result, "getAttributeCount", className);
    });
}

HRESULT VxOrderBy::getOrderingAttribute(std::int16_t index, BSTR* attrName, std::int32_t* ascend)
{
    return framed(Member::getOrderingAttribute, [&]() -> HRESULT {
        if (attrName == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (ascend == nullptr) return reportStatus(VxMsgBadObject, "3");
        // With two attributes, indexes 0 and 1 pass, while -1 and 2 raise VxMsgBadIndex.
        if (index < 0 || index >= orderBy_->getCount())
            raiseError(VxMsgBadIndex, "getOrderingAttribute", fromLong(index), className);
        std::int32_t attrIndex = -1;
        std::string alias, name;
        bool ascending = false;
        // Reading into locals keeps the caller's outputs untouched if this call raises.
        orderBy_->getOrderingAttr(index, attrIndex, alias, name, ascending);
        // Alias "a" with name "b" gives "a.b"; with an empty alias the name stands alone, without
        // a dot.
        giveTexts({{attrName, alias.empty() ? name : alias + "." + name}});
        *ascend = ascending ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT VxOrderBy::cloneOrderBy(IVxOrderBy** result)
{
    return framed(Member::cloneOrderBy, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        const SPtr<NBaOrderBy> copy(new NBaOrderBy(*orderBy_));
        *result = new VxOrderBy(copy);
        return S_OK;
    });
}

HRESULT VxOrderBy::dropOrderingAttribute(std::int16_t index)
{
    return framed(Member::dropOrderingAttribute, [&]() -> HRESULT {
        orderBy_->dropOrderingAttr(index);
        return S_OK;
    });
}

HRESULT VxOrderBy::insertOrderingAttribute(std::int16_t index, BSTR attrName, VARIANT_BOOL ascend)
{
    return framed(Member::insertOrderingAttribute, [&]() -> HRESULT {
        orderBy_->insertOrderingAttr(index, utf8FromBstr(attrName), ascend != 0);
        return S_OK;
    });
}

}  // namespace qyx::server
