/*
 * Presents one reference of a class to automation clients. Plain getters read the NBwRefDesc
 * directly, while members that need class metadata call resolvedOwner first, so that the target is
 * there before it is used. Results of members with a single out argument mostly pass through
 * giveValue, giveFlag or giveText, which hold the null check. The order-by is shared in both
 * directions: after a get or a put, the client's VxOrderBy and the reference use the same
 * NBaOrderBy.
 */
#include "server/reference_descriptor.h"

#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "server/data_descriptor.h"
#include "server/member_results.h"
#include "server/order_by_object.h"
#include "server/own_argument.h"

namespace qyx::server {

namespace {

using Member = IVxReferenceDescriptorMember;

const std::string className = "VxReferenceDescriptor";

// The reported position is fixed at "1", so this serves only members whose out pointer is their
// first argument; the attribute name getters, where it comes second, report "2" themselves. The
// cast carries the metadata's value over by number alone, so the public enums must keep numbers
// that match it.
template <class T, class V>
HRESULT giveValue(T* result, V value)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
    *result = static_cast<T>(value);
    return S_OK;
}

// A set flag is given as -1, the VARIANT_BOOL form of true, and not as 1.
HRESULT giveFlag(VARIANT_BOOL* result, bool on) { return giveValue(result, on ? VARIANT_TRUE : VARIANT_FALSE); }

HRESULT giveText(BSTR* result, const std::string& text)
{
    if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
    giveTexts({{result, text}});
    return S_OK;
}

}  // namespace

VxReferenceDescriptor::VxReferenceDescriptor(VxSession& session, const SPtr<NBwRefDesc>& reference) noexcept
    : VxSessionBound(session), reference_(reference)
{
}

VxReferenceDescriptor::~VxReferenceDescriptor() = default;

// Resolves the target only while getTarget() is still null, so later calls just fetch the owner.
// The counted reference returned keeps the owner's descriptor alive while the caller reads names
// from it.
SPtr<NBwClDesc> VxReferenceDescriptor::resolvedOwner()
{
    SPtr<NBwClDesc> owner;
    reference_->getOwnerDesc(owner);
    if (reference_->getTarget() == nullptr) reference_->resolveTarget(*owner);
    return owner;
}

// The Id of a reference is its name, so this gives the same text as getReferenceName.
HRESULT VxReferenceDescriptor::get_Id(BSTR* value)
{
    return framed(Member::get_Id, [&] { return giveText(value, reference_->getName()); });
}

HRESULT VxReferenceDescriptor::getReferenceName(BSTR* result)
{
    return framed(Member::getReferenceName, [&] { return giveText(result, reference_->getName()); });
}

HRESULT VxReferenceDescriptor::get_ObjectType(BSTR* value)
{
    return framed(Member::get_ObjectType, [&] { return giveText(value, className); });
}

HRESULT VxReferenceDescriptor::get_IgnoreNullKeys(VARIANT_BOOL* value)
{
    return framed(Member::get_IgnoreNullKeys, [&] { return giveFlag(value, reference_->getIgnoreNullKeys()); });
}

HRESULT VxReferenceDescriptor::put_IgnoreNullKeys(VARIANT_BOOL value)
{
    return framed(Member::put_IgnoreNullKeys, [&]() -> HRESULT {
        // Any nonzero value turns the flag on, so 1 works as well as VARIANT_TRUE (-1).
        reference_->setIgnoreNullKeys(value != 0);
        return S_OK;
    });
}

HRESULT VxReferenceDescriptor::get_DeleteReferentialIntegrity(VxDeleteReferentialIntegrity* value)
{
    return framed(Member::get_DeleteReferentialIntegrity, [&] { return giveValue(value, reference_->getDeleteRule()); });
}

// Public and metadata names differ here: the update rule comes from getRefCheck, and below it the
// type comes from getEmbedded and the cardinality from getKind.
HRESULT VxReferenceDescriptor::get_UpdateReferentialIntegrity(VxUpdateReferentialIntegrity* value)
{
    return framed(Member::get_UpdateReferentialIntegrity, [&] { return giveValue(value, reference_->getRefCheck()); });
}

HRESULT VxReferenceDescriptor::getReferenceType(VxReferenceType* result)
{
    return framed(Member::getReferenceType, [&] { return giveValue(result, reference_->getEmbedded()); });
}

HRESULT VxReferenceDescriptor::getReferenceCardinality(VxReferenceCardinality* result)
{
    return framed(Member::getReferenceCardinality, [&] { return giveValue(result, reference_->getKind()); });
}

HRESULT VxReferenceDescriptor::getReferenceAttributeCount(std::int32_t* result)
{
    return framed(Member::getReferenceAttributeCount, [&] { return giveValue(result, reference_->getPairCount()); });
}

HRESULT VxReferenceDescriptor::mustCopy(VARIANT_BOOL* result)
{
    return framed(Member::mustCopy, [&] { return giveFlag(result, reference_->getMustCopy()); });
}

// The pair index keeps its sign: a negative one is refused by the pair
// accessor like one past the last pair.
HRESULT VxReferenceDescriptor::getReferenceSrcAttributeName(std::int16_t index, BSTR* result)
{
    return framed(Member::getReferenceSrcAttributeName, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // Source attribute ids belong to the owner class and are looked up there; destination ids
        // are looked up in the target. Resolving comes first because it also settles the pair
        // indexes.
        const SPtr<NBwClDesc> owner = resolvedOwner();
        giveTexts({{result, owner->getAttrName(reference_->getRefSrcAttrId(index))}});
        return S_OK;
    });
}

HRESULT VxReferenceDescriptor::getReferenceDstAttributeName(std::int16_t index, BSTR* result)
{
    return framed(Member::getReferenceDstAttributeName, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        // Called for its effect, the returned owner being dropped: without it getTarget() could
        // still be null when the next line uses it.
        resolvedOwner();
        giveTexts({{result, reference_->getTarget()->getAttrName(reference_->getRefDstAttrId(index))}});
        return S_OK;
    });
}

HRESULT VxReferenceDescriptor::getReferencedDataDescriptor(IVxDataDescriptor** result)
{
    return framed(Member::getReferencedDataDescriptor, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        // The out pointer is already null at this point, so a failure while resolving leaves the
        // caller with null and not with an old pointer.
        resolvedOwner();
        *result = new VxDataDescriptor(session(), SPtr<NBwClDesc>(reference_->getTarget()));
        return S_OK;
    });
}

// Changes made through the order-by object change the reference.
HRESULT VxReferenceDescriptor::get_orderBy(IVxOrderBy** value)
{
    return framed(Member::get_orderBy, [&]() -> HRESULT {
        // Each successful call makes a new VxOrderBy, so two reads give distinct automation
        // objects that edit the same order-by.
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = nullptr;
        *value = new VxOrderBy(reference_->getOrderBy());
        return S_OK;
    });
}

// The member argument only tells the frame which of the two setters was called. Nothing and a
// foreign IVxOrderBy are both refused before setOrderBy, so the reference keeps its order-by and
// cannot be cleared this way.
HRESULT VxReferenceDescriptor::shareOrderBy(IVxReferenceDescriptorMember member, IVxOrderBy* value)
{
    return framed(member, [&]() -> HRESULT {
        const OwnArgument<VxOrderBy> given(value);
        if (!given) return reportStatus(VxMsgBadObject, "1");
        // What is handed over is the NBaOrderBy and not the automation object, whose added
        // reference is given back when `given` leaves scope.
        reference_->setOrderBy(given->orderBy());
        return S_OK;
    });
}

// Assigning with or without Set in a Basic client has the same effect, as both forms share the
// order-by and neither copies it.
HRESULT VxReferenceDescriptor::put_orderBy(IVxOrderBy* value) { return shareOrderBy(Member::put_orderBy, value); }

HRESULT VxReferenceDescriptor::putref_orderBy(IVxOrderBy* value)
{
    return shareOrderBy(Member::putref_orderBy, value);
}

// The rules of a reference are those of the dictionary: no frame, no entry
// line, and nothing changes.
HRESULT VxReferenceDescriptor::setRefIntegrity(VxUpdateReferentialIntegrity, VxDeleteReferentialIntegrity)
{
    // The parameters are unnamed because the answer is the same for any pair of rules.
    return reportStatus(VxMsgBadOperation, "setRefIntegrity", className);
}

}  // namespace qyx::server
