// VxDataContainer: construction, release with the purge-on-exit rule, the
// container's identity, counts and settings, navigation, contents, filling
// and the enumerators.
#include "server/data_container.h"

#include <cstdint>
#include <new>
#include <string>

#include "automation/bstr.h"
#include "automation/change_type.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "objects/container_pool.h"
#include "objects/session.h"
#include "server/container_members.h"
#include "server/data_descriptor.h"
#include "server/data_object.h"
#include "server/order_by_object.h"
#include "server/own_argument.h"
#include "server/selection_object.h"
#include "server/session_scope.h"

namespace qyx::server {

namespace {

using Member = IVxDataContainerMember;

}  // namespace

// ---- Construction and release ----

VxDataContainer::VxDataContainer(VxSession& session, const SPtr<NBwCont>& container)
    : VxSessionBound(session), container_(container)
{
    // Must follow the setting of container_, which take reads.
    take();
}

// Makes a container of its own for a class instead of wrapping an existing one: the class
// descriptor comes from the session's pool, a query is built on it without any selection, and
// createUnique delivers the container through container_.
VxDataContainer::VxDataContainer(VxSession& session, const std::string& className) : VxSessionBound(session)
{
    NBaSession& sessionCore = core();
    const SPtr<NBwClDesc> descriptor = sessionCore.getPool().getClassDescriptor(className);
    const SPtr<NBaSelInfo> query(new NBaSelInfo(descriptor, 0, 1, 0));
    const std::int32_t mode = sessionCore.getSubsidiaryMode(*descriptor);
    std::string groupId;
    std::string subsidiaryId;
    // With mode 0 both ids stay empty; otherwise they come from the session, the group id
    // depending on the class.
    if (mode != 0) {
        subsidiaryId = sessionCore.getSubsidiaryId();
        groupId = sessionCore.getSubsidiaryGroupId(*descriptor);
    }
    NBwCont::createUnique(query, container_, mode, groupId, subsidiaryId);
    take();
}

// Common end of both constructors. The external reference taken here is given back in the
// destructor, so each object must pass through here exactly once. The descriptor is kept because
// later queries and error messages need it.
void VxDataContainer::take()
{
    descriptor_ = container_->getClassDesc();
    container_->takeExternalRef();
}

VxDataContainer::~VxDataContainer()
{
    // The purge comes first: it needs the container alive, and container_ holds it until the last
    // line. The flag is read from the container itself, so a setting made through another object
    // on the same container counts as well.
    if (container_->purgeOnExit != 0) core().getContainerPool().removeContainer(*container_, 0);
    container_->dropExternalRef();
    selection_.reset();
    orderBy_.reset();
    descriptor_.reset();
    container_.reset();
}

// Makes a new wrapper on each call, so reading the same position twice gives the client two
// different VxDataObject pointers around the same NBwClass.
IVxDataObject* VxDataContainer::wrap(const SPtr<NBwClass>& object) { return new VxDataObject(session(), object); }

// ---- Identity, counts and settings ----

HRESULT VxDataContainer::get_Id(BSTR* value)
{
    return framed(Member::get_Id, [&]() -> HRESULT {
        // The text sent with VxMsgBadObject is the position of the refused argument in the
        // member's parameter list, counted from 1. For example, getAt reports "4" for its result
        // pointer and "3" for its base index.
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = bstrFromUtf8(container_->getPoolKey());
        return S_OK;
    });
}

HRESULT VxDataContainer::get_ObjectType(BSTR* value)
{
    return framed(Member::get_ObjectType, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = bstrFromUtf8("VxDataContainer");
        return S_OK;
    });
}

HRESULT VxDataContainer::get_Count(std::int32_t* value)
{
    return framed(Member::get_Count, [&]() -> HRESULT {
        // The count is read with 0, that is without a recount, and so equals what getSize answers
        // when its argument is missing.
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = container_->getSize(0);
        return S_OK;
    });
}

HRESULT VxDataContainer::get_purgeOnExit(VARIANT_BOOL* value)
{
    return framed(Member::get_purgeOnExit, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = boolOf(container_->purgeOnExit != 0);
        return S_OK;
    });
}

HRESULT VxDataContainer::put_purgeOnExit(VARIANT_BOOL value)
{
    return framed(Member::put_purgeOnExit, [&]() -> HRESULT {
        // Any non-zero value switches the purge on, so a client's 1 works like -1;
        // put_fixedScrollWindow is stricter and takes 1 as off. The flag takes effect later, in
        // the destructor and in fill.
        container_->purgeOnExit = value != 0 ? 1 : 0;
        return S_OK;
    });
}

HRESULT VxDataContainer::get_imageNumber(std::int32_t* value)
{
    return framed(Member::get_imageNumber, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = container_->getImageNumber();
        return S_OK;
    });
}

HRESULT VxDataContainer::get_transactionBehavior(VxTransactionModifier* value)
{
    return framed(Member::get_transactionBehavior, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = static_cast<VxTransactionModifier>(container_->transactionBehavior);
        return S_OK;
    });
}

HRESULT VxDataContainer::put_transactionBehavior(VxTransactionModifier value)
{
    return framed(Member::put_transactionBehavior, [&]() -> HRESULT {
        container_->transactionBehavior = static_cast<std::int32_t>(value);
        return S_OK;
    });
}

HRESULT VxDataContainer::get_fixedScrollWindow(VARIANT_BOOL* value)
{
    return framed(Member::get_fixedScrollWindow, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = boolOf(container_->getFixedScrollWindow() != 0);
        return S_OK;
    });
}

// Fixed only for -1; the window's objects move between the session's
// counters only when the setting changes.
HRESULT VxDataContainer::put_fixedScrollWindow(VARIANT_BOOL value)
{
    return framed(Member::put_fixedScrollWindow, [&]() -> HRESULT {
        container_->setFixedScrollWindow(value == VARIANT_TRUE ? 1 : 0);
        return S_OK;
    });
}

HRESULT VxDataContainer::get_currentIndex(std::int32_t* value)
{
    return framed(Member::get_currentIndex, [&]() -> HRESULT {
        // The position belongs to the container, not to this object: other wrappers and
        // enumerators on the same container move it too. getAt and the enumerator read it directly
        // after a search to learn where the object was found.
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = container_->getCurrentIndex();
        return S_OK;
    });
}

HRESULT VxDataContainer::get_extRefCount(std::int32_t* value)
{
    return framed(Member::get_extRefCount, [&]() -> HRESULT {
        if (value == nullptr) return reportStatus(VxMsgBadObject, "1");
        *value = container_->getExternalRefCount();
        return S_OK;
    });
}

HRESULT VxDataContainer::isModified(VARIANT_BOOL* result)
{
    return framed(Member::isModified, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = boolOf(container_->isModified() != 0);
        return S_OK;
    });
}

HRESULT VxDataContainer::isEmptyContainer(VARIANT_BOOL* result)
{
    return framed(Member::isEmptyContainer, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        // Emptiness is decided by trying to read an object from position 0 and not by a count; any
        // non-zero answer of getValidAt counts as empty. The object read is dropped again.
        SPtr<NBwClass> object;
        *result = boolOf(container_->getValidAt(0, object) != 0);
        return S_OK;
    });
}

// Missing: no recount; VT_BOOL: a recount for -1 only; any other type, a
// reference included, reports 10088 "1".
HRESULT VxDataContainer::countMember(IVxDataContainerMember member, const VARIANT& force, std::int32_t* result,
                                     std::int32_t (NBwCont::*count)(std::int32_t))
{
    // Shared by getSize and getDbSize, which differ only in the NBwCont method they pass as count.
    // The force argument is checked before the result pointer, so a call that gets both wrong
    // reports "1".
    return framed(member, [&]() -> HRESULT {
        std::int32_t recount = 0;
        // VT_ERROR is how Automation passes an optional argument that was left out.
        if (force.vt == VT_BOOL) recount = force.boolVal == VARIANT_TRUE ? 1 : 0;
        else if (force.vt != VT_ERROR) return reportStatus(VxMsgBadObject, "1");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = ((*container_).*count)(recount);
        return S_OK;
    });
}

HRESULT VxDataContainer::getSize(VARIANT force, std::int32_t* result)
{
    return countMember(Member::getSize, force, result, &NBwCont::getSize);
}

HRESULT VxDataContainer::getDbSize(VARIANT force, std::int32_t* result)
{
    return countMember(Member::getDbSize, force, result, &NBwCont::getDbSize);
}

// ---- Contents ----

HRESULT VxDataContainer::Delete()
{
    return framed(Member::Delete, [&]() -> HRESULT {
        container_->deleteAll();
        return S_OK;
    });
}

HRESULT VxDataContainer::undelete()
{
    return framed(Member::undelete, [&]() -> HRESULT {
        container_->resetContents();
        return S_OK;
    });
}

HRESULT VxDataContainer::expand()
{
    return framed(Member::expand, [&]() -> HRESULT {
        container_->expand();
        return S_OK;
    });
}

HRESULT VxDataContainer::setMaster()
{
    return framed(Member::setMaster, [&]() -> HRESULT {
        container_->setMaster();
        return S_OK;
    });
}

HRESULT VxDataContainer::clearMaster()
{
    return framed(Member::clearMaster, [&]() -> HRESULT {
        container_->clearMaster();
        return S_OK;
    });
}

HRESULT VxDataContainer::refill()
{
    return framed(Member::refill, [&]() -> HRESULT {
        // Only a negative answer is a failure; zero and positive ones are success. The core does
        // not raise here, so the error for the client is taken from the newest status.
        if (container_->refill() < 0) return failWithNewestStatus();
        return S_OK;
    });
}

// In order: the argument, the session, the insert check, the entry into the
// object pool of an object not stored yet, the insert set.
HRESULT VxDataContainer::insertAt(std::int32_t index, IVxDataObject* obj)
{
    return framed(Member::insertAt, [&]() -> HRESULT {
        // An argument that yields no VxDataObject, null included, is refused before anything else
        // is looked at.
        const OwnArgument<VxDataObject> own(obj);
        if (own.get() == nullptr) raiseError(VxMsgBadObject, "2");
        VxDataObject& data = *own.get();
        // The steps below use this session's core and pool, so an object of another session must
        // not get that far.
        if (data.getSession() != &session()) raiseError(VxMsgDifferentSessions, "VxDataContainer::insertAt");
        // With insertCheck off, any object of the session goes on unchecked. With it on, a
        // container that has a query tests the object against that query and its class descriptor;
        // one without a query can only test the class.
        if (container_->insertCheck != 0) {
            NBwClass& object = *data.businessObject();
            const SPtr<NBaSelInfo>& query = container_->getSelection();
            const bool fits = query ? doesFitInContainer(*query, *descriptor_, object) != 0
                                    : isOfContainerClass(object, *descriptor_);
            if (!fits) raiseError(VxMsgInsertObjectFailed, object.getClassDesc()->getName(), object.getKeyString());
        }
        const SPtr<NBwClass>& object = data.businessObject();
        // An object that is stored or inserted and not deleted skips this step, as does any object
        // of a class that is not persistent. A new object of a persistent class enters the pool,
        // and so does a deleted one. This has to happen before the container takes the object.
        if ((object->isPersistentOrInserted() == 0 || object->isDeleted() != 0) &&
            object->getClassDesc()->isPersistent())
            data.enterIntoPool(core(), container_.get());
        if (container_->insertAt(index, data.businessObject()) != 0) return failWithNewestStatus();
        return S_OK;
    });
}

HRESULT VxDataContainer::removeAt(std::int32_t index)
{
    return framed(Member::removeAt, [&]() -> HRESULT {
        // A non-zero answer means that nothing usable came of the removal, and the newest status
        // tells the client why.
        if (container_->removeAt(index, 0, 0) != 0) return failWithNewestStatus();
        return S_OK;
    });
}

// ---- Navigation ----

template <class Step>
HRESULT VxDataContainer::navigate(IVxDataContainerMember member, IVxDataObject** result, Step&& step)
{
    // The four navigation members share this body and pass only the step. A step answers 0 with
    // the object filled in, 2 for an improper index, and something else when there is no object.
    // The last case is no error: the client gets S_OK and a null result, so a loop over nextObject
    // ends when the result is null.
    return framed(member, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        SPtr<NBwClass> object;
        const std::int32_t found = step(object);
        // No index was given by the client here, so the message carries the fixed text "1".
        if (found == 2) raiseError(VxMsgImproperIndex, descriptor_->getName(), "1");
        if (found == 0) *result = wrap(object);
        return S_OK;
    });
}

HRESULT VxDataContainer::nextObject(IVxDataObject** result)
{
    return navigate(Member::nextObject, result, [&](SPtr<NBwClass>& o) { return container_->nextObject(o); });
}

HRESULT VxDataContainer::prevObject(IVxDataObject** result)
{
    return navigate(Member::prevObject, result, [&](SPtr<NBwClass>& o) { return container_->prevObject(o); });
}

HRESULT VxDataContainer::firstObject(IVxDataObject** result)
{
    return navigate(Member::firstObject, result, [&](SPtr<NBwClass>& o) { return container_->firstObject(o); });
}

HRESULT VxDataContainer::lastObject(IVxDataObject** result)
{
    return navigate(Member::lastObject, result, [&](SPtr<NBwClass>& o) { return container_->lastObject(o); });
}

HRESULT VxDataContainer::getAt(std::int32_t index, VARIANT* realIndex, VARIANT baseIndex, IVxDataObject** result)
{
    return framed(Member::getAt, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
        *result = nullptr;
        // Follows by-reference variants to the value they name, because script clients often pass
        // variables that way. Null means that the chain led nowhere and is treated like a missing
        // argument.
        const VARIANT* base = followVariantReferences(&baseIndex);
        SPtr<NBwClass> object;
        std::int32_t found = 0;
        // Without a base the index is a position of the container; with one it is taken relative
        // to that base by getAtRelative.
        if (base == nullptr || base->vt == VT_ERROR) {
            found = container_->getValidAt(index, object);
        } else {
            std::int32_t basePosition = 0;
            if (!indexArgument(*base, basePosition)) return reportStatus(VxMsgBadObject, "3");
            found = container_->getAtRelative(basePosition, index, object);
        }
        // Only answer 2 is an error. Any other miss ends in S_OK with a null result and -1 as real
        // index, whereas Item raises for the same position.
        if (found == 2) raiseError(VxMsgImproperIndex, descriptor_->getName(), std::to_string(index));
        if (found != 0) {
            giveRealIndex(realIndex, -1);
            return S_OK;
        }
        *result = wrap(object);
        // The search may stop at another position than the one asked for, so the client learns the
        // container's current index: if that is 5 after asking for 3, it gets 5. Nothing that
        // moves the position may come between the search and this line.
        giveRealIndex(realIndex, container_->getCurrentIndex());
        return S_OK;
    });
}

// A text is a key; anything else a position. Every miss raises 10051 with
// the class name and the key or position.
HRESULT VxDataContainer::Item(VARIANT index, IVxDataObject** result)
{
    return framed(Member::Item, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "2");
        *result = nullptr;
        const VARIANT* given = followVariantReferences(&index);
        if (given == nullptr) return reportStatus(VxMsgBadObject, "1");
        SPtr<NBwClass> object;
        // The type decides, not the content: the text "7" is looked up as a key, while the number
        // 7 is a position. A client that keeps positions as text has to convert them first.
        if (given->vt == VT_BSTR) {
            const std::string key = utf8FromBstr(given->bstrVal);
            if (container_->getItem(key, object) != 0) raiseError(VxMsgImproperIndex, descriptor_->getName(), key);
        } else {
            std::int32_t position = 0;
            if (!indexArgument(*given, position)) return reportStatus(VxMsgBadObject, "1");
            // Any non-zero answer raises, so on success the result is never null.
            if (container_->getValidAt(position, object) != 0)
                raiseError(VxMsgImproperIndex, descriptor_->getName(), std::to_string(position));
        }
        *result = wrap(object);
        return S_OK;
    });
}

HRESULT VxDataContainer::getIndexOf(IVxDataObject* obj, VARIANT forceResolve, VARIANT baseIndex,
                                    std::int32_t* result)
{
    return framed(Member::getIndexOf, [&]() -> HRESULT {
        const OwnArgument<VxDataObject> own(obj);
        if (own.get() == nullptr) raiseError(VxMsgBadObject, "1");
        if (result == nullptr) return reportStatus(VxMsgBadObject, "4");
        const VARIANT* force = followVariantReferences(&forceResolve);
        // Only a VT_BOOL holding -1 forces. Any other type quietly means no, unlike in
        // countMember, which reports a wrong type.
        const std::int32_t forced = force != nullptr && force->vt == VT_BOOL && force->boolVal == VARIANT_TRUE;
        const VARIANT* base = followVariantReferences(&baseIndex);
        // A missing base is passed on as -1. indexArgument writes only when the conversion
        // succeeds, so this default is never half changed.
        std::int32_t basePosition = -1;
        if (base != nullptr && base->vt != VT_ERROR && !indexArgument(*base, basePosition))
            return reportStatus(VxMsgBadObject, "3");
        std::int32_t position = -1;
        container_->getIndexOf(*own.get()->businessObject(), forced, basePosition, position);
        // Every negative answer becomes -1, so -2 would reach the client as -1, and a client needs
        // to test for one value only.
        if (position < 0) position = -1;
        QYX_TRACE(5, "Found index " << position);
        *result = position;
        return S_OK;
    });
}

// ---- Descriptor, selection and order-by ----

HRESULT VxDataContainer::getDescriptor(IVxDataDescriptor** result)
{
    return framed(Member::getDescriptor, [&]() -> HRESULT {
        // The result is set to null before the new wrapper is made, so an exception leaves the
        // client no stale pointer. The wrapper is given the descriptor that take stored.
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        *result = new VxDataDescriptor(session(), descriptor_);
        return S_OK;
    });
}

// The cached order-by, read from the container's query when there is none,
// shared with the new VxOrderBy.
HRESULT VxDataContainer::getOrderBy(IVxOrderBy** result)
{
    return framed(Member::getOrderBy, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        // Read once and then kept, so that repeated calls hand out wrappers on the same order-by.
        // fill replaces the cached one and select drops it. A container without a query gets an
        // unordered one.
        if (!orderBy_) {
            const SPtr<NBaSelInfo>& query = container_->getSelection();
            orderBy_ = query ? query->getOrderBy() : SPtr<NBaOrderBy>(new NBaOrderBy(VxUnOrdered));
        }
        *result = new VxOrderBy(orderBy_);
        return S_OK;
    });
}

HRESULT VxDataContainer::getSelection(IVxSelection** result)
{
    return framed(Member::getSelection, [&]() -> HRESULT {
        if (result == nullptr) return reportStatus(VxMsgBadObject, "1");
        *result = nullptr;
        // Works like the order-by cache above: fill sets it, select clears it, and a container
        // without a query is given a selection of type VxSelectNone.
        if (!selection_) {
            const SPtr<NBaSelInfo>& query = container_->getSelection();
            selection_ = query ? query->getSelection() : SPtr<NBaSelection>(new NBaSelection(VxSelectNone));
        }
        *result = new VxSelection(selection_);
        return S_OK;
    });
}

// ---- Filling ----

HRESULT VxDataContainer::fill(IVxSelection* selection, IVxOrderBy* orderBy)
{
    return framed(Member::fill, [&]() -> HRESULT {
        const OwnArgument<VxSelection> ownSelection(selection);
        if (ownSelection.get() == nullptr) raiseError(VxMsgBadObject, "1");
        // The client's own selection becomes the cached one, so a later getSelection wraps what
        // was given here instead of asking the new query.
        selection_ = ownSelection.get()->selection();
        const OwnArgument<VxOrderBy> ownOrderBy(orderBy);
        if (ownOrderBy.get() == nullptr) raiseError(VxMsgBadObject, "2");
        orderBy_ = ownOrderBy.get()->orderBy();

        // The settings the container of the new query takes over.
        const Settings kept = settings();
        // The subsidiary data are copied now because container_ will point to another container
        // after the switch. The ids are asked for only when the mode is not 0.
        const std::int32_t mode = container_->getSubsidiaryMode();
        const std::string subsidiaryId = mode != 0 ? container_->getSubsidiaryId() : std::string();
        const std::string groupId = mode != 0 ? container_->getSubsidiaryGroupId() : std::string();
        // A container marked for purging leaves the pool when it is replaced, just as it would in
        // the destructor; container_ still keeps it alive for the switch.
        if (kept.purgeOnExit != 0) core().getContainerPool().removeContainer(*container_, 0);

        const SPtr<NBaSelInfo> query(new NBaSelInfo(descriptor_, 2, 1, 0));
        // The query is complete, with both selection and order-by, before the switch begins, so an
        // exception up to here leaves this object on its present container.
        query->addSelection(*descriptor_, selection_.get());
        query->addOrderBy(*descriptor_, orderBy_.get());
        switchContainer([&](SPtr<NBwCont>& next) {
            // With VxSelectNone there is nothing to search for, so a new container is created as
            // in the constructor; any other type runs the query through select. Both deliver the
            // container in next, under the subsidiary data of the old one.
            if (selection_->getSelectionType() == VxSelectNone)
                NBwCont::createUnique(query, next, mode, groupId, subsidiaryId);
            else
                NBwCont::select(query, next, mode, groupId, subsidiaryId, 0, -1);
        });
        // Has to follow the switch, since the settings belong to the container and would otherwise
        // go to the old one.
        takeSettings(kept);
        return S_OK;
    });
}

HRESULT VxDataContainer::select(BSTR query, VARIANT subsGroupId, VARIANT subsId)
{
    return framed(Member::select, [&]() -> HRESULT {
        // The mode comes from the session here, while fill keeps the mode of its container. With
        // mode 0 the two subsidiary arguments are not looked at, so even one of a wrong type
        // passes.
        const std::int32_t mode = core().getSubsidiaryMode(*descriptor_);
        std::string groupId;
        std::string subsidiaryId;
        if (mode != 0) {
            // A missing argument keeps the present container's value and a VT_BSTR replaces it;
            // false means any other type, by-reference strings included. Given only a group id,
            // the call therefore uses the new group with the old subsidiary id.
            const auto textOf = [](const VARIANT& given, const std::string& current, std::string& text) {
                if (given.vt == VT_ERROR) text = current;
                else if (given.vt == VT_BSTR) text = utf8FromBstr(given.bstrVal);
                else return false;
                return true;
            };
            if (!textOf(subsGroupId, container_->getSubsidiaryGroupId(), groupId))
                return reportStatus(VxMsgBadObject, "2");
            if (!textOf(subsId, container_->getSubsidiaryId(), subsidiaryId))
                return reportStatus(VxMsgBadObject, "3");
        }
        const SPtr<NBaSelInfo> selection(new NBaSelInfo(descriptor_, 2, 1, 0));
        // A refused condition ends the call before the switch, so the container and both caches
        // stay as they were.
        if (selection->addWhereText(*descriptor_, utf8FromBstr(query)) != 0) return failWithNewestStatus();
        // Read before the switch, so that the new container is selected with the scroll size of
        // the old one.
        const std::int32_t scrollSize = container_->getScrollSize();
        switchContainer([&](SPtr<NBwCont>& next) {
            NBwCont::select(selection, next, mode, groupId, subsidiaryId, 0, scrollSize);
        });
        // Both caches describe the previous query. Once empty, they are filled from the new
        // container's query when getSelection or getOrderBy is next called.
        selection_.reset();
        orderBy_.reset();
        return S_OK;
    });
}

// ---- Enumeration ----

HRESULT VxDataContainer::_NewEnum(IUnknown** result)
{
    // This member runs outside the common frame, so it checks the pointer and turns a failed
    // allocation into an HRESULT itself. The enumerator's constructor is noexcept, which leaves
    // the allocation as the only thing that can throw.
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    try {
        *result = new XEnumVARIANT(*this, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

VxDataContainer::XEnumVARIANT::XEnumVARIANT(VxDataContainer& owner, std::int32_t position) noexcept
    : owner_(owner), position_(position)
{
    // Keeps the container object alive as long as the enumerator, even when the client has
    // released everything else. The destructor gives this reference back, which may destroy the
    // owner.
    owner_.AddRef();
}

VxDataContainer::XEnumVARIANT::~XEnumVARIANT() { owner_.Release(); }

HRESULT VxDataContainer::XEnumVARIANT::Next(ULONG count, VARIANT* values, ULONG* fetched)
{
    // The reads' statuses go to the container's session, whichever is
    // current.
    const VxCurrentSessionScope scope(owner_.session());
    VxMethodEntry(this, "VxDataContainer::XEnumVARIANT::Next");
    // The COM rule for enumerators: only a caller asking for a single element may leave out the
    // count of fetched ones.
    if (fetched == nullptr && count > 1) return E_INVALIDARG;
    if (fetched != nullptr) *fetched = 0;
    if (count == 0) return S_OK;
    if (values == nullptr) return E_POINTER;
    // All slots are made VT_EMPTY first, so the caller can clear the whole array however many were
    // filled.
    for (ULONG i = 0; i < count; ++i) VariantInit(&values[i]);
    ULONG filled = 0;
    HRESULT hr = S_OK;
    try {
        NBwCont& container = *owner_.container_;
        while (filled < count) {
            SPtr<NBwClass> object;
            const std::int32_t found = container.getValidAt(position_, object);
            // Answer 2 is a failure, while any other non-zero answer just means that there are no
            // more objects; both end the loop.
            if (found == 2) hr = E_UNEXPECTED;
            if (found != 0) break;
            // The pointer is stored before the type, so an exception from wrap leaves this slot
            // VT_EMPTY.
            values[filled].pdispVal = owner_.wrap(object);
            values[filled].vt = VT_DISPATCH;
            // Goes on behind the object actually found: a search from 3 that ends at 5 makes the
            // next one start at 6. With position_ + 1 the object at 5 would come again.
            position_ = container.getCurrentIndex() + 1;
            ++filled;
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    // Set on failure too, since the slots filled so far keep their objects and the caller has to
    // release them.
    if (fetched != nullptr) *fetched = filled;
    if (FAILED(hr)) return hr;
    // Asked for 10 with 4 objects left, it fills 4 and answers S_FALSE, which tells the client
    // that the end is reached.
    return filled < count ? S_FALSE : S_OK;
}

// The position stops at the largest 32-bit one.
HRESULT VxDataContainer::XEnumVARIANT::Skip(ULONG count)
{
    // Added in 64 bits because count can exceed the signed 32-bit range: 10 plus 4294967295 is
    // 4294967305, which is cut to 2147483647 below instead of wrapping to a negative position. The
    // container is not asked, so skipping past the end is S_OK as well.
    const std::int64_t moved = static_cast<std::int64_t>(position_) + static_cast<std::int64_t>(count);
    position_ = moved > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(moved);
    return S_OK;
}

HRESULT VxDataContainer::XEnumVARIANT::Reset()
{
    // Only the position goes back. The enumerator holds no snapshot, so the next pass reads the
    // container as it is by then.
    position_ = 0;
    return S_OK;
}

// A new container object on the same session and container, whose
// enumerator starts where this one stands and holds its one reference.
HRESULT VxDataContainer::XEnumVARIANT::Clone(IEnumVARIANT** copy)
{
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    VxDataContainer* twin = nullptr;
    try {
        twin = new VxDataContainer(owner_.session(), owner_.container_);
        *copy = new XEnumVARIANT(*twin, position_);
    } catch (...) {
        // The enumerator was not made, so releasing the creation reference destroys the twin.
        if (twin != nullptr) twin->Release();
        return E_OUTOFMEMORY;
    }
    // The twin starts with one reference and the enumerator adds a second; dropping the first
    // leaves the enumerator as sole owner, so the twin goes away with it.
    twin->Release();
    return S_OK;
}

// Members still to come answer E_NOTIMPL and change nothing.

}  // namespace qyx::server
