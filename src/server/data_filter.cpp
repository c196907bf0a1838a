// VxDataFilter: construction and the members that set and read the
// filter's settings.
#include "server/data_filter.h"

#include <new>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "metadata/domain.h"
#include "objects/session.h"
#include "server/data_descriptor.h"
#include "server/descriptor_support.h"
#include "server/order_by_object.h"
#include "server/selection_object.h"
#include "server/value_conversion.h"

namespace qyx::server {

namespace {

using Member = IVxDataFilterMember;
using descriptor_support::giveBool;
using descriptor_support::giveText;

// The operators a filter keeps besides the empty one: those of the
// restrictions and those of a mass update.
bool isFilterOperator(const std::string& text)
{
    // Passing here only means the text is stored. "+=" is accepted because massUpdate needs it,
    // yet a query that meets it on a restricted attribute raises 10087. The empty text is let
    // through first, so a client can take an operator back.
    if (text.empty() || selectOperatorCode(text) != selOpNone) return true;
    return text == "+=" || text == "-=" || text == "*=" || text == "/=";
}

// Whether a value given to setAttribute empties the restriction: nothing,
// or a text without a string.
bool isNoValue(const VARIANT& value)
{
    // Only a missing value counts: VT_EMPTY, or a VT_BSTR whose pointer is null. A zero-length
    // string with a real pointer is a value and goes on to the conversion, and so does VT_NULL. A
    // reference that cannot be followed also answers false, which leaves its refusal to the
    // conversion.
    const VARIANT* at = followVariantReferences(&value);
    if (at == nullptr) return false;
    return at->vt == VT_EMPTY || (at->vt == VT_BSTR && at->bstrVal == nullptr);
}

}  // namespace

// The three vectors run parallel, one slot per attribute index of the descriptor, and nothing in
// this file resizes them before the destructor. They must have their size before restrict is
// called, since setState writes through at(), which throws on a missing slot.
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
    // Mode 0 leaves both attributes unrestricted. Otherwise they are ordinary restrictions from
    // here on: the client can overwrite or empty them through setAttribute like those of other
    // attributes.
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
    // With 0 as second argument an unknown name gives a negative index instead of raising, so a
    // class that has just one of the two subsidiary attributes can still be constructed.
    const std::int32_t index = descriptor_->getAttrIndex(attributeName, 0);
    if (index < 0) return;
    setState(index, stateValue, text);
}

std::int32_t VxDataFilter::raisingIndexOf(BSTR name) const
{
    // The 1 makes the lookup raise, so callers use the index without testing it for a negative
    // value.
    return descriptor_->getAttrIndex(utf8FromBstr(name), 1);
}

void VxDataFilter::setState(std::int32_t index, std::uint8_t state, std::string value)
{
    // A negative index becomes a huge size_t here, so at() throws std::out_of_range before either
    // vector is changed.
    const auto at = static_cast<std::size_t>(index);
    // The old text is dropped together with the value state. After a value "5" and then
    // setAttributeNull, the slot holds state 1 and an empty text, so no stale "5" can come back
    // later.
    values_.at(at) = state == stateValue ? std::move(value) : std::string();
    states_.at(at) = state;
}

BSTR VxDataFilter::valueText(std::int32_t index) const
{
    std::string text;
    switch (state(index)) {
    case stateValue: text = value(index); break;
    case stateNull: text = descriptor_->getAttrInfo(index)->getNilText(); break;
    // A null BSTR means unrestricted, so it must not also stand for a failed allocation; that case
    // throws std::bad_alloc below.
    default: return nullptr;
    }
    BSTR made = bstrFromUtf8(text);
    if (made == nullptr) throw std::bad_alloc();
    return made;
}

// ---- Identity ----

HRESULT VxDataFilter::get_Id(BSTR* value)
{
    // The id is the class name, so two filters over the same class answer the same one.
    return framed(Member::get_Id, [&] { return giveText(value, "1", descriptor_->getName()); });
}

HRESULT VxDataFilter::get_ObjectType(BSTR* value)
{
    return framed(Member::get_ObjectType, [&] { return giveText(value, "1", "VxDataFilter"); });
}

HRESULT VxDataFilter::getDescriptor(IVxDataDescriptor** result)
{
    // The client's pointer is nulled before the new descriptor is made, so a throw on the way
    // leaves null there and not an old value.
    return framed(Member::getDescriptor, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        *result = new VxDataDescriptor(session(), descriptor_);
        return S_OK;
    });
}

// ---- Query settings ----

HRESULT VxDataFilter::get_distinct(std::int16_t* value)
{
    return framed(Member::get_distinct, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = static_cast<std::int16_t>(distinct_);
        return S_OK;
    });
}

HRESULT VxDataFilter::put_distinct(std::int16_t value)
{
    return framed(Member::put_distinct, [&]() -> HRESULT {
        // A mode outside 0 to 2 is not refused: 3 or -1 stores distinctDefault and still answers
        // S_OK. The range test relies on the three modes being consecutive.
        distinct_ = value >= distinctDefault && value <= distinctTrue ? value : distinctDefault;
        return S_OK;
    });
}

HRESULT VxDataFilter::get_orderBy(IVxOrderBy** value)
{
    return framed(Member::get_orderBy, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = nullptr;
        *value = new VxOrderBy(orderBy_);
        return S_OK;
    });
}

// Only this server's order-bys share their order: a null or foreign one
// is refused.
HRESULT VxDataFilter::shareOrderBy(IVxDataFilterMember member, IVxOrderBy* value)
{
    return framed(member, [&]() -> HRESULT {
        // ownObject hands back a counted reference, which is released once orderBy_ holds the
        // order through its own SPtr. A refused argument returns before the assignment, so the
        // filter keeps the order it had and is never without one.
        VxOrderBy* own = ownObject<VxOrderBy>(value);
        if (own == nullptr) return reportStatus(VxMsgBadObject, "1");
        orderBy_ = own->orderBy();
        own->Release();
        return S_OK;
    });
}

// The argument is an object either way, so put and putref do the same and differ only in the
// member the frame is told.
HRESULT VxDataFilter::put_orderBy(IVxOrderBy* value) { return shareOrderBy(Member::put_orderBy, value); }

HRESULT VxDataFilter::putref_orderBy(IVxOrderBy* value) { return shareOrderBy(Member::putref_orderBy, value); }

HRESULT VxDataFilter::get_selection(IVxSelection** value)
{
    return framed(Member::get_selection, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = nullptr;
        // Without an additional selection the client gets a null pointer and S_OK, not an error.
        if (selection_) *value = new VxSelection(selection_);
        return S_OK;
    });
}

// A null selection removes the additional one; a foreign one is refused
// and changes nothing.
HRESULT VxDataFilter::shareSelection(IVxDataFilterMember member, IVxSelection* value)
{
    return framed(member, [&]() -> HRESULT {
        // Null has to be handled before ownObject, whose null answer below means a foreign object
        // and is refused.
        if (value == nullptr) {
            selection_.reset();
            return S_OK;
        }
        VxSelection* own = ownObject<VxSelection>(value);
        if (own == nullptr) return reportStatus(VxMsgBadObject, "1");
        selection_ = own->selection();
        own->Release();
        return S_OK;
    });
}

HRESULT VxDataFilter::put_selection(IVxSelection* value) { return shareSelection(Member::put_selection, value); }

HRESULT VxDataFilter::putref_selection(IVxSelection* value)
{
    return shareSelection(Member::putref_selection, value);
}

HRESULT VxDataFilter::get_likeEscape(BSTR* value)
{
    return framed(Member::get_likeEscape, [&] { return giveText(value, "1", likeEscape_); });
}

// Kept as given: the queries refuse an escape text that cannot reach SQL.
HRESULT VxDataFilter::put_likeEscape(BSTR value)
{
    return framed(Member::put_likeEscape, [&]() -> HRESULT {
        likeEscape_ = utf8FromBstr(value);
        return S_OK;
    });
}

// ---- Attribute restrictions ----

HRESULT VxDataFilter::setAttribute(BSTR attrName, VARIANT value)
{
    return framed(Member::setAttribute, [&]() -> HRESULT {
        const std::string name = utf8FromBstr(attrName);
        // The quiet lookup lets an unknown name be reported as VxMsgNoTranslationFound, as
        // getAttribute does; setOperator and the state members raise from the lookup instead.
        const std::int32_t index = descriptor_->getAttrIndex(name, 0);
        if (index < 0) return reportStatus(VxMsgNoTranslationFound, name);
        const SPtr<NBwAttrInfo> attribute = descriptor_->getAttrInfo(index);
        const std::int32_t domainType = attribute->getDomainType();
        // This comes before the test for no value, so a BLOB attribute is refused here even when
        // the client only wants to empty it.
        if (domainType == domTypeBlob) return reportStatus(VxMsgOperationNotAllowedOnBlob, name, descriptor_->getName());
        if (isNoValue(value)) {
            // Only the state and the text are reset. The attribute's operator stays and applies
            // again to the next value set.
            setState(index, stateEmpty);
            return S_OK;
        }
        std::string text;
        bool isNull = false;
        if (VxVariantToDataString(value, text, domainType, isNull, attribute, true) == 0)
            return reportStatus(VxMsgBadVariantType, name, descriptor_->getName());
        // An attribute whose NULL is stored as its nil text takes that text
        // as NULL.
        if (isNull || (attribute->getNilSetAllowed() && text == attribute->getNilText())) {
            // With a nil text of "-1" and nil setting allowed, the value "-1" ends up here:
            // isAttributeNull then answers true, while getAttribute still gives "-1".
            setState(index, stateNull);
        } else {
            setState(index, stateValue, std::move(text));
        }
        return S_OK;
    });
}

HRESULT VxDataFilter::setOperator(BSTR attrName, BSTR oper)
{
    return framed(Member::setOperator, [&]() -> HRESULT {
        const std::int32_t index = raisingIndexOf(attrName);
        std::string text = utf8FromBstr(oper);
        // The check precedes the store, so a refused operator leaves the former one in place. The
        // attribute's state is not looked at: the operator may be set before or after the value.
        if (!isFilterOperator(text)) raiseError(VxMsgBadOperator, text);
        operators_.at(static_cast<std::size_t>(index)) = std::move(text);
        return S_OK;
    });
}

HRESULT VxDataFilter::setStateOf(IVxDataFilterMember member, BSTR name, std::uint8_t state)
{
    return framed(member, [&]() -> HRESULT {
        setState(raisingIndexOf(name), state);
        return S_OK;
    });
}

HRESULT VxDataFilter::setAttributeNull(BSTR attrName)
{
    return setStateOf(Member::setAttributeNull, attrName, stateNull);
}

HRESULT VxDataFilter::setAttributeEmpty(BSTR attrName)
{
    return setStateOf(Member::setAttributeEmpty, attrName, stateEmpty);
}

HRESULT VxDataFilter::stateIs(IVxDataFilterMember member, BSTR name, std::uint8_t wanted, VARIANT_BOOL* result)
{
    return framed(member, [&]() -> HRESULT {
        // The three states exclude each other: after setAttributeNull, isAttributeNull answers
        // true and isAttributeEmpty false. The name is resolved before the result pointer is
        // handed on, so an unknown name is the failure raised even when both are bad.
        const std::int32_t index = raisingIndexOf(name);
        return giveBool(result, "2", state(index) == wanted);
    });
}

HRESULT VxDataFilter::isAttributeNull(BSTR attrName, VARIANT_BOOL* result)
{
    return stateIs(Member::isAttributeNull, attrName, stateNull, result);
}

HRESULT VxDataFilter::isAttributeEmpty(BSTR attrName, VARIANT_BOOL* result)
{
    return stateIs(Member::isAttributeEmpty, attrName, stateEmpty, result);
}

HRESULT VxDataFilter::getAttribute(BSTR attrName, BSTR* result)
{
    return framed(Member::getAttribute, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        const std::string name = utf8FromBstr(attrName);
        const std::int32_t index = descriptor_->getAttrIndex(name, 0);
        if (index < 0) return reportStatus(VxMsgNoTranslationFound, name);
        *result = valueText(index);
        return S_OK;
    });
}

// The values of the attributes an array names (by name or by index), in
// its order and with its lower bound; an attribute the class lacks gives
// VT_EMPTY.
HRESULT VxDataFilter::getAttributeArray(VARIANT nameArray, VARIANT* result)
{
    return framed(Member::getAttributeArray, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        VariantInit(result);
        SAFEARRAY* names = descriptor_support::arrayOf(nameArray, VT_VARIANT);
        if (names == nullptr) return reportStatus(VxMsgBadObject, "1");
        const descriptor_support::ArrayShape shape = descriptor_support::shapeOf(*names);
        return descriptor_support::giveArray(
            result, VT_VARIANT, shape.lowerBound, shape.count, [&](const descriptor_support::ElementAccess& taken) {
                const descriptor_support::ElementAccess given(*names);
                const std::int32_t attrCount = descriptor_->getAttrCount();
                for (std::uint32_t k = 0; k < shape.count; ++k) {
                    const VARIANT& element = given.at<VARIANT>(k);
                    std::int32_t index = -1;
                    if (element.vt == VT_I4) {
                        // An index out of range becomes -1, the same as an unknown name: with 5
                        // attributes, 4 is taken and 5 is not. Otherwise valueText would throw
                        // from at() and fail the whole call.
                        index = element.lVal >= 0 && element.lVal < attrCount ? element.lVal : -1;
                    } else if (element.vt == VT_BSTR) {
                        index = descriptor_->getAttrIndex(utf8FromBstr(element.bstrVal), 0);
                    } else {
                        // Elements are not coerced or dereferenced, so a VT_I2 index or a
                        // by-reference text is refused too. The reported position counts from the
                        // client's lower bound: bound 1 and k 2 give "3".
                        raiseError(VxMsgBadObject, fromLong(shape.lowerBound + static_cast<std::int32_t>(k)));
                    }
                    if (index < 0) continue;
                    VARIANT& out = taken.at<VARIANT>(k);
                    // The text is stored before the type, so if valueText throws, the element is
                    // not yet marked as holding a BSTR. An unrestricted attribute gives VT_BSTR
                    // with a null pointer, which a client can tell from the VT_EMPTY of an unknown
                    // one.
                    out.bstrVal = valueText(index);
                    out.vt = VT_BSTR;
                }
            });
    });
}

}  // namespace qyx::server
