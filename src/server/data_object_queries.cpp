// VxDataObject as a query and as the start of its references: the stored
// object or the container its filled attributes select, the stored object
// of its key, the objects and containers its references lead to (by index
// or by a path of reference names), whether a reference leads to anything,
// and the WithCheck members, which keep one data object or container per
// reference for a client and tell it when the reference leads elsewhere.
//
// Interface arguments must be this server's own objects; anything else is a
// bad argument. A failure these members report themselves leaves the in/out
// arguments as they were.
#include <string>

#include "automation/bstr.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "objects/bw_class.h"
#include "objects/container.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_object.h"
#include "server/own_argument.h"
#include "server/reference_descriptor.h"
#include "server/selection_object.h"
#include "server/session_object.h"

namespace qyx::server {

namespace {

using Member = IVxDataObjectMember;

// A result place handed in; Nothing in it until the member has its answer.
template <class I>
HRESULT clearResult(I** result, const char* position)
{
    // The position is the argument's place in the member's parameter list, counted from 1 and
    // given as text: getObject passes "1", getObjectByReferenceWithLock passes "3". A null place
    // ends the member before anything is looked up.
    if (result == nullptr) return reportStatus(VxMsgBadObject, position);
    *result = nullptr;
    return S_OK;
}

// Puts a new wrapper (or Nothing) into an in/out place, releasing what it
// held before.
template <class I>
void replaceHeld(I** place, I* made) noexcept
{
    // No reference is added here: the one the new wrapper was created with passes to the client.
    // Both callers build the wrapper before they call, so if its construction throws, the client
    // still holds its old object, not yet released.
    if (*place != nullptr) (*place)->Release();
    *place = made;
}

}  // namespace

// ---- Queries by example and by key ----

HRESULT VxDataObject::getObject(IVxDataObject** result)
{
    return framed(Member::getObject, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "1"); hr != S_OK) return hr;
        *result = fetchByExample(0, std::string());
        return S_OK;
    });
}

// Takes the same way as getObject through fetchByExample, but with 1 in place of 0 for the lock
// and with the client's lock details in place of an empty text.
HRESULT VxDataObject::getObjectWithLock(BSTR lockDetails, IVxDataObject** result)
{
    return framed(Member::getObjectWithLock, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "2"); hr != S_OK) return hr;
        *result = fetchByExample(1, utf8FromBstr(lockDetails));
        return S_OK;
    });
}

HRESULT VxDataObject::getContainer(IVxDataContainer** result)
{
    return framed(Member::getContainer, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "1"); hr != S_OK) return hr;
        *result = containerByExample();
        return S_OK;
    });
}

// A failed read is reported, never answered as "no object".
HRESULT VxDataObject::getObjectByKey(IVxDataObject** result)
{
    return framed(Member::getObjectByKey, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "1"); hr != S_OK) return hr;
        NBaSession* core = coreOf(*session_);
        // The read below dereferences the core, so a session without one has to end the member
        // here.
        if (core == nullptr) raiseError(VxMsgNoSession, "getObjectByKey");
        SPtr<NBwClass> found;
        const std::int32_t answer = NBwClass::getByKey(*core, object_->getKey(), 1, found, 0, 0, std::string());
        // Answer 2 means that no object is stored under the key. It is a success with Nothing in
        // the result, so a client has to test the result as well as the HRESULT.
        if (answer == 2) return S_OK;
        // An answer of 1 counts only together with an object. A 1 with an empty pointer is
        // reported like any other answer, which keeps a wrapper from being built around nothing.
        if (answer != 1 || !found) return reportStatus(VxMsgGetObjectFailed);
        *result = new VxDataObject(*session_, found);
        return S_OK;
    });
}

// ---- Following references ----

IVxDataObject* VxDataObject::objectByReference(std::int32_t refId, std::int32_t lock, const std::string& details)
{
    // A reference number is turned into its name and followed as a path of one step, so the
    // members that take a number and those that take a path share one lookup.
    std::string name;
    descriptor_->getRefName(refId, name);
    return objectByReferencePath(name, lock, details);
}

IVxDataObject* VxDataObject::objectByReferencePath(const std::string& path, std::int32_t lock,
                                                   const std::string& details)
{
    // The pointer stays empty when the path leads to no object; the caller then gets null, which
    // the public members hand on with S_OK. The plain members pass lock 0 with an empty text, the
    // WithLock members 1 with the client's text.
    SPtr<NBwClass> reached;
    object_->getObjectByRefPath(path, reached, 0, lock, details);
    if (!reached) return nullptr;
    return new VxDataObject(*session_, reached);
}

IVxDataContainer* VxDataObject::containerByReferencePath(const std::string& path)
{
    // Unlike an object lookup, this one has no null answer: a new wrapper is made on each call.
    // The null third argument stands where getRefContainerWithCheck passes its selection, so
    // nothing restricts the container here.
    SPtr<NBwCont> container;
    object_->getContainerByRefPath(path, container, nullptr);
    return new VxDataContainer(*session_, container);
}

HRESULT VxDataObject::getObjectByReference(std::int32_t refId, IVxDataObject** result)
{
    return framed(Member::getObjectByReference, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "2"); hr != S_OK) return hr;
        *result = objectByReference(refId, 0, std::string());
        return S_OK;
    });
}

HRESULT VxDataObject::getObjectByReferenceWithLock(std::int32_t refId, BSTR lockDetails, IVxDataObject** result)
{
    return framed(Member::getObjectByReferenceWithLock, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "3"); hr != S_OK) return hr;
        *result = objectByReference(refId, 1, utf8FromBstr(lockDetails));
        return S_OK;
    });
}

HRESULT VxDataObject::getObjectByReferencePath(BSTR refPath, IVxDataObject** result)
{
    return framed(Member::getObjectByReferencePath, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "2"); hr != S_OK) return hr;
        *result = objectByReferencePath(utf8FromBstr(refPath), 0, std::string());
        return S_OK;
    });
}

HRESULT VxDataObject::getObjectByReferencePathWithLock(BSTR refPath, BSTR lockDetails, IVxDataObject** result)
{
    return framed(Member::getObjectByReferencePathWithLock, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "3"); hr != S_OK) return hr;
        *result = objectByReferencePath(utf8FromBstr(refPath), 1, utf8FromBstr(lockDetails));
        return S_OK;
    });
}

HRESULT VxDataObject::getContainerByReference(std::int32_t refId, IVxDataContainer** result)
{
    return framed(Member::getContainerByReference, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "2"); hr != S_OK) return hr;
        // The number becomes a one-step path, as in objectByReference.
        std::string name;
        descriptor_->getRefName(refId, name);
        *result = containerByReferencePath(name);
        return S_OK;
    });
}

HRESULT VxDataObject::getContainerByReferencePath(BSTR refPath, IVxDataContainer** result)
{
    return framed(Member::getContainerByReferencePath, [&]() -> HRESULT {
        if (const HRESULT hr = clearResult(result, "2"); hr != S_OK) return hr;
        *result = containerByReferencePath(utf8FromBstr(refPath));
        return S_OK;
    });
}

// ---- The references a client keeps ----

HRESULT VxDataObject::getRefObjectWithCheck(IVxReferenceDescriptor* ref, IVxDataObject** checkset,
                                            VARIANT_BOOL* result)
{
    return framed(Member::getRefObjectWithCheck, [&]() -> HRESULT {
        const OwnArgument<VxReferenceDescriptor> reference(ref);
        if (!reference) return reportStatus(VxMsgBadObject, "1");
        // This test has to come before the place is read for the held object below.
        if (checkset == nullptr) return reportStatus(VxMsgBadObject, "2");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        const OwnArgument<VxDataObject> held(*checkset);
        // An empty place is allowed and means that the client keeps nothing yet. Only a pointer
        // that is not one of this server's data objects is refused.
        if (*checkset != nullptr && !held) return reportStatus(VxMsgBadObject, "2");
        if (held && held->getSession() != session_)
            return reportStatus(VxMsgDifferentSessions, "VxDataObject::getRefObjectWithCheck");

        SPtr<NBwClass> reached;
        // The reference is followed by its name, without a lock, and before the client's place is
        // touched.
        object_->getObjectByRefPath(reference->referenceDescriptor()->getName(), reached, 0, 0, std::string());
        // The business objects are compared, not the wrappers, since a lookup result has no
        // wrapper yet. When they match, the client keeps its wrapper and its reference count is
        // left alone.
        if (held && reached && held->businessObject() == reached) {
            QYX_TRACE(2, "getRefObjectWithCheck: found the same object");
            *result = VARIANT_FALSE;
            return S_OK;
        }
        // Reached when the object differs, when the place was empty or when the reference leads to
        // nothing. In the last case made is null and the client's object is replaced by Nothing,
        // also with True; an empty place that stays empty gives True as well.
        IVxDataObject* made = reached ? new VxDataObject(*session_, reached) : nullptr;
        replaceHeld(checkset, made);
        *result = VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT VxDataObject::getRefContainerWithCheck(IVxReferenceDescriptor* ref, IVxSelection* sel,
                                               IVxDataContainer** checkset, VARIANT_BOOL* result)
{
    return framed(Member::getRefContainerWithCheck, [&]() -> HRESULT {
        const OwnArgument<VxReferenceDescriptor> reference(ref);
        if (!reference) return reportStatus(VxMsgBadObject, "1");
        const OwnArgument<VxSelection> selection(sel);
        // A null selection means no restriction, while one that is not this server's own is
        // refused instead of being ignored.
        if (sel != nullptr && !selection) return reportStatus(VxMsgBadObject, "2");
        if (checkset == nullptr) return reportStatus(VxMsgBadObject, "3");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
        const OwnArgument<VxDataContainer> held(*checkset);
        if (*checkset != nullptr && !held) return reportStatus(VxMsgBadObject, "3");
        // The container wrapper is matched by its session core, where getRefObjectWithCheck
        // compares the session objects themselves.
        if (held && held->sessionCore() != coreOf(*session_))
            return reportStatus(VxMsgDifferentSessions, "VxDataObject::getRefContainerWithCheck");

        SPtr<NBwCont> reached;
        object_->getContainerByRefPath(reference->referenceDescriptor()->getName(), reached,
                                       selection ? selection->selection().get() : nullptr);
        // False needs a held wrapper around the very container the lookup gave. With an empty
        // place the answer is True, and the place receives a new wrapper.
        if (held && held->container() == reached) {
            QYX_TRACE(2, "getRefContainerWithCheck: found the same container");
            *result = VARIANT_FALSE;
            return S_OK;
        }
        replaceHeld(checkset, static_cast<IVxDataContainer*>(new VxDataContainer(*session_, reached)));
        *result = VARIANT_TRUE;
        return S_OK;
    });
}

// The reference descriptor must be the one of this object's class: a
// reference of the same name in another class is refused.
HRESULT VxDataObject::doesReferenceExist(IVxReferenceDescriptor* ref, IVxSelection* selection, VARIANT_BOOL* result)
{
    return framed(Member::doesReferenceExist, [&]() -> HRESULT {
        const OwnArgument<VxReferenceDescriptor> reference(ref);
        if (!reference) return reportStatus(VxMsgBadObject, "1");
        const OwnArgument<VxSelection> restriction(selection);
        if (selection != nullptr && !restriction) return reportStatus(VxMsgBadObject, "2");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "3");
        const std::string& name = reference->referenceDescriptor()->getName();
        // The name only finds this class's own descriptor through its index; the comparison is
        // then between descriptors, as equal names prove nothing.
        if (descriptor_->getRefDesc(descriptor_->getRefIndex(name)) != reference->referenceDescriptor())
            return reportStatus(VxMsgImproperRefName, name);
        // Only the model's yes or no is used, so no wrapper is made; any answer other than 0
        // counts as yes.
        const bool exists =
            object_->doesReferenceExist(name, restriction ? restriction->selection().get() : nullptr) != 0;
        *result = exists ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

}  // namespace qyx::server
