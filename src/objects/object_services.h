// What business objects and the object pool ask of the session's container
// pool, of references, locks, views and multilingual texts. Each interface
// is small; its standard instance gives the answers for classes without
// containers, references, lock records, views and multilingual attributes
// (nothing to release, no notice to give). The session holds one of each
// and the layer that builds the feature puts its own in place.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/sptr.h"

class NBaRefCount;
class NBaSession;
class NBwClass;
class NBwClDesc;
class NBwKey;

// The container pool (NBwCPool) as objects and the object pool reach it.
class NBwContainerPoolLink {
public:
    virtual ~NBwContainerPoolLink() = default;

    // An object in a container whose row has gone became a scratch object.
    virtual void objectVanished(NBwClass& object);
    // An object in a container was deleted.
    virtual void objectDeleted(NBwClass& object);
    // A new object entered the pool for insertion; the containers that
    // reflect inserts take it, except the insert set given (may be null).
    virtual void reflectInsert(NBwClass& object, NBaRefCount* insertSet);
    // Releases the scroll window of one container.
    virtual void releaseWindows();
    // Every pooled container forgets its contents.
    virtual void resetAll();
    // Purges containers by strategy (0 all, 1 not in use, 2 old): 1 when
    // one was purged, else 0.
    virtual std::int32_t purge(std::int32_t strategy);

    static NBwContainerPoolLink& standard();
};

// References and delete rules of a class in memory.
class NBwReferenceLink {
public:
    virtual ~NBwReferenceLink() = default;

    // The object lets go of the objects its reference slots hold: all of
    // them, or all but those holding multilingual texts.
    virtual void releaseReferencedObjects(NBwClass& object, std::int32_t all);
    // A never-stored object is dropped: the cascade and nullify rules are
    // applied to the inserted objects that refer to it.
    virtual void applyDeleteRulesToInserted(NBwClass& object);
    // Empties the cached reference slots that use the attribute as source.
    virtual void resetReferences(NBwClass& object, std::int32_t index);

    static NBwReferenceLink& standard();
};

// Lock records of lockable classes.
class NBwLockLink {
public:
    virtual ~NBwLockLink() = default;

    // Writes (doLock 1) or deletes (0) the object's lock record: 0 or a
    // status code. The standard answer is that of a class that is not
    // lockable: the status code of 10046.
    virtual std::uint32_t lock(NBwClass& object, std::int32_t doLock, const std::string& details);
    virtual std::int32_t isLocked(NBwClass& object);
    virtual std::int32_t isLockedByOther(NBwClass& object);
    virtual std::int32_t isEmbeddedLockedByOther(NBwClass& object, std::int32_t action);
    // Reads the object of the key and locks it: 1 found and locked, 2 no
    // such object, else the failing result. The standard answer is the
    // refusal of a class that is not lockable (the code of 10046, queued).
    virtual std::int32_t getByKeyWithLock(NBaSession& session, const SPtr<NBwKey>& key, std::int32_t mode,
                                          SPtr<NBwClass>& object, const std::string& details,
                                          std::int32_t reload);

    static NBwLockLink& standard();
};

// View classes and their objects.
class NBwViewLink {
public:
    virtual ~NBwViewLink() = default;

    // The main class of a view class (the class itself for other classes).
    virtual NBwClDesc* getMainClass(NBwClDesc& descriptor);
    // The object of the view's main class that the view presents; none for
    // an object that is no view.
    virtual SPtr<NBwClass> getMainObject(NBwClass& view);

    static NBwViewLink& standard();
};

// The multilingual text entries of an owner object.
class NBwMltfLink {
public:
    virtual ~NBwMltfLink() = default;

    // A clone takes copies of the owner's entries.
    virtual void copyEntries(NBwClass& clone);
    // The owner entered the pool for insertion: so do its new entries.
    virtual void insertEntries(NBwClass& owner);
    // The inserted entries leave the pool; with flag their master is
    // cleared (forced).
    virtual void dropEntries(NBwClass& owner, std::int32_t flag);
    // The owner, an inserted replacement, is deleted: so are its entries.
    virtual void markEntriesDeleted(NBwClass& owner);
    // Links the attribute's value to the best entry again when the
    // session's language generation moved on.
    virtual void refreshIfStale(NBwClass& owner, std::int32_t index);

    static NBwMltfLink& standard();
};
