/*
 * Gives the do-nothing behaviour behind five feature interfaces, so that callers can go through a
 * link without first testing whether the feature exists. The bodies are empty, return zero or
 * null, or hand the argument back. The lock link differs: a request to lock must not look
 * successful, so it reports an error status and returns its code. Each standard() hands out one
 * shared instance, which works because these classes hold no data of their own.
 */
#include "objects/object_services.h"

#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "objects/bw_class.h"
#include "objects/session.h"

// ---- NBwContainerPoolLink: a session without containers ----

void NBwContainerPoolLink::objectVanished(NBwClass&) {}

void NBwContainerPoolLink::objectDeleted(NBwClass&) {}

void NBwContainerPoolLink::reflectInsert(NBwClass&, NBaRefCount*) {}

void NBwContainerPoolLink::releaseWindows() {}

void NBwContainerPoolLink::resetAll() {}

std::int32_t NBwContainerPoolLink::purge(std::int32_t) { return 0; }

NBwContainerPoolLink& NBwContainerPoolLink::standard()
{
    // Built on the first call and shared by later ones; the reference stays valid until static
    // objects are destroyed.
    static NBwContainerPoolLink link;
    return link;
}

// ---- NBwReferenceLink: classes without references ----

void NBwReferenceLink::releaseReferencedObjects(NBwClass&, std::int32_t) {}

void NBwReferenceLink::applyDeleteRulesToInserted(NBwClass&) {}

void NBwReferenceLink::resetReferences(NBwClass&, std::int32_t) {}

NBwReferenceLink& NBwReferenceLink::standard()
{
    static NBwReferenceLink link;
    return link;
}

// ---- NBwLockLink: classes that are not lockable ----

std::uint32_t NBwLockLink::lock(NBwClass& object, std::int32_t, const std::string&)
{
    // Returning 0 here would read as a lock record that was written.
    return object.reportStatus(VxError, VxMsgNotLockable);
}

std::int32_t NBwLockLink::isLocked(NBwClass&) { return 0; }

std::int32_t NBwLockLink::isLockedByOther(NBwClass&) { return 0; }

std::int32_t NBwLockLink::isEmbeddedLockedByOther(NBwClass&, std::int32_t) { return 0; }

std::int32_t NBwLockLink::getByKeyWithLock(NBaSession&, const SPtr<NBwKey>& key, std::int32_t, SPtr<NBwClass>& object,
                                           const std::string&, std::int32_t)
{
    // Cleared before anything else, so a reused pointer never keeps an earlier object beside a
    // failure code.
    object = nullptr;
    std::string text;
    if (key) key->text(text, '/');
    // A null key or a key without a descriptor still yields a status, only with an empty class
    // name.
    const std::string className = key && key->getDesc() ? key->getDesc()->getName() : std::string();
    return static_cast<std::int32_t>(createStatus(VxError, VxMsgNotLockable, className, text)->getCode());
}

NBwLockLink& NBwLockLink::standard()
{
    static NBwLockLink link;
    return link;
}

// ---- NBwViewLink: no view classes ----

NBwClDesc* NBwViewLink::getMainClass(NBwClDesc& descriptor) { return &descriptor; }

SPtr<NBwClass> NBwViewLink::getMainObject(NBwClass&) { return SPtr<NBwClass>(); }

NBwViewLink& NBwViewLink::standard()
{
    static NBwViewLink link;
    return link;
}

// ---- NBwMltfLink: no multilingual attributes ----

void NBwMltfLink::copyEntries(NBwClass&) {}

void NBwMltfLink::insertEntries(NBwClass&) {}

void NBwMltfLink::dropEntries(NBwClass&, std::int32_t) {}

void NBwMltfLink::markEntriesDeleted(NBwClass&) {}

void NBwMltfLink::refreshIfStale(NBwClass&, std::int32_t) {}

NBwMltfLink& NBwMltfLink::standard()
{
    static NBwMltfLink link;
    return link;
}
