/*
 * Reads the rows of a query one at a time through a database list and turns them into objects,
 * shared through the object pool on request. The list has two stages, created and open: close ends
 * the second and keeps the first, so a cursor can be opened again without a new create, while
 * destroy gives up the handle. In the calls that reach the database 1 is success; fetch and skip
 * give 2 at the end of the rows and 0 on failure.
 */
#include "objects/cursor.h"

#include <algorithm>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/class_data.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"

// Touches no database yet; that starts with open(). The selection must not be null, as the session
// is taken from it. A nonzero maximum caps the block: block 50 with maximum 10 gives 10, with
// maximum 0 it stays 50.
NBwCursor::NBwCursor(std::int32_t direction_, const SPtr<NBwClDesc>& descriptor, const SPtr<NBaSelInfo>& selection_,
                     std::uint32_t blockSize_, std::uint32_t maxResultSize_, std::int32_t subsidiaryMode_,
                     std::string subsidiaryGroupId_, std::string subsidiaryId_)
    : direction(direction_), selection(selection_), classDesc(descriptor), subsidiaryMode(subsidiaryMode_),
      subsidiaryGroupId(std::move(subsidiaryGroupId_)), subsidiaryId(std::move(subsidiaryId_)),
      blockSize(maxResultSize_ != 0 ? std::min(blockSize_, maxResultSize_) : blockSize_),
      maxResultSize(maxResultSize_), session(&NBaSession::of(selection_->getSession()))
{
}

NBwCursor::~NBwCursor()
{
    // Nothing may leave a destructor: a failing step has queued its status.
    try {
        // The two flags are tested apart because a created list may already be closed. Closing
        // goes first, since it needs the handle that destroy gives up.
        if (openFlag != 0) close();
        if (created != 0) destroy();
    } catch (...) {
    }
}

std::uint32_t NBwCursor::reportFailure(std::int32_t messageId)
{
    NBwClass::classifyDbError(*core().getDbConnection());
    return createStatus(1, messageId, classDesc->getName())->getCode();
}

// Runs the step at most twice, so it must be repeatable. The second run happens only if the purge
// let a container go; otherwise the first result stands.
template <class Step>
std::int32_t NBwCursor::withPurgeRetry(Step&& step)
{
    std::int32_t result = step();
    if (result == 1) return result;
    if (core().getContainerPool().purge(NBwCPool::NonUsed) != 0) {
        result = step();
        if (result == 1) QYX_TRACE(2, "Success after contPool cleanup.");
    }
    return result;
}

// Gives 0 for a cursor that is already open and leaves its position alone. A created but closed
// one is just reopened.
std::int32_t NBwCursor::open()
{
    if (created != 0) return openFlag != 0 ? 0 : openList();
    const std::int32_t result = create();
    return result == 1 ? openList() : result;
}

std::int32_t NBwCursor::create()
{
    handle = std::make_unique<NDbListHandle>(classDesc);
    NDbClass& connection = *core().getDbConnection();
    const std::int32_t result = withPurgeRetry([&] {
        return connection.createList(*handle, *selection, static_cast<std::int32_t>(blockSize),
                                     static_cast<std::int32_t>(maxResultSize), subsidiaryMode, subsidiaryId,
                                     subsidiaryGroupId);
    });
    if (result != 1) {
        reportFailure(VxMsgCreateCursorFailed);
        // created is still 0 here, so without a handle the next open() starts over with a new one.
        handle.reset();
        return result;
    }
    QYX_TRACE(2, "Creating of a cursor.");
    created = 1;
    return 1;
}

std::int32_t NBwCursor::openList()
{
    NDbClass& connection = *core().getDbConnection();
    const std::int32_t result = withPurgeRetry([&] { return connection.openList(*handle); });
    // The list stays created after a failure, so open() can be tried again and the destructor
    // still destroys it.
    if (result != 1) {
        reportFailure(VxMsgOpenCursorFailed);
        state = stateFailed;
        return result;
    }
    core().countStatistic(VxTotalCursors);
    state = stateOpen;
    openFlag = 1;
    // A reopened list is read from its start, so the count of rows passed begins anew.
    position = 0;
    return 1;
}

std::int32_t NBwCursor::close()
{
    const std::int32_t result = core().getDbConnection()->closeList(*handle);
    // The statistic and openFlag change on success only, so a failed close leaves the cursor
    // marked open and the destructor tries again.
    if (result == 1) {
        core().addToStatistic(VxTotalCursors, -1);
        state = stateClosed;
        openFlag = 0;
        return result;
    }
    createStatus(1, VxMsgCloseCursorFailed, classDesc->getName());
    state = stateFailed;
    NBwClass::classifyDbError(*core().getDbConnection());
    return result;
}

std::int32_t NBwCursor::destroy()
{
    const std::int32_t result = core().getDbConnection()->destroyList(*handle);
    // The handle and created are kept on failure, which leaves the destructor another attempt.
    if (result != 1) {
        reportFailure(VxMsgDestroyCursorFailed);
        return result;
    }
    QYX_TRACE(2, "Destructing a cursor.");
    created = 0;
    handle.reset();
    return 1;
}

std::int32_t NBwCursor::fetch(SPtr<NBwClass>& object, std::int32_t usePool)
{
    SPtr<NBwClassData> row;
    const std::int32_t result = core().getDbConnection()->fetchNextData(*handle, row);
    // The state is set after close(), which writes its own. With the list destroyed as well, a
    // later open() has to create it again.
    if (result == 0) {
        close();
        destroy();
        state = stateFailed;
        createStatus(1, VxMsgDatabaseError, classDesc->getName());
        return 0;
    }
    // Just closed, not destroyed, so that open() can read the same list again.
    if (result == 2) {
        close();
        state = stateAtEnd;
        return 2;
    }
    ++position;
    core().countStatistic(VxTotalContainerObjectFetches);
    QYX_TRACE(2, "Fetch object from cursor at offset " << position);
    object = objectOfRow(row, usePool);
    return 1;
}

SPtr<NBwClass> NBwCursor::objectOfRow(const SPtr<NBwClassData>& row, std::int32_t usePool)
{
    NBwOPool& pool = core().getObjectPool();
    SPtr<NBwClass> object;
    // A member buffer reused from row to row; it has to be emptied, because an empty key below
    // means that the lookup supplied none.
    std::string& key = rowKey;
    key.clear();
    std::uint32_t keyHash = 0;
    // Starts as not found, so a read without the pool takes the path of a new object.
    std::int32_t lookup = 1;
    if (usePool != 0) lookup = pool.findByRow(*row, object, key, keyHash);
    // A loaded object that others hold, or one of a view, keeps its values and the fetched row is
    // dropped. With a count of 3 somebody besides the pool and this method has it; an object
    // without loaded data takes the row in any case.
    if (lookup == 0) {
        const bool loaded = object->isDataLoaded();
        const bool isView = object->getClassDesc()->getViewMainDesc() != nullptr;
        // The pool's reference and this one: nobody else sees the object.
        if (!loaded || (object->refCount() <= 2 && !isView)) {
            QYX_TRACE(5, "Renewed, due to " << (loaded ? "refCount." : "inValidData."));
            object->takeLoadedData(row);
        }
        return object;
    }
    if (lookup == 2) raiseError(VxMsgObjectAlreadyInPool, key);

    object = nullptr;
    row->getDesc()->createInstance(object, row);
    // A derived class's plain object is made with a record of its own: the
    // row read is its data.
    if (object->getClassData().get() != row.get()) {
        object->setData(row);
        object->markLoaded();
    }
    object->setPersistent();
    if (usePool != 0) {
        // The key comes from the object's data, so this must follow the step above that gives it
        // the row.
        if (key.empty()) {
            key = NBwOPool::poolKey(*object->getClassData());
            keyHash = NBwOPool::keyHash(key);
        }
        pool.enterReplacing(key, keyHash, object, SPtr<NBwClass>());
    }
    if (classDesc->getHasRefPath()) object->refillRefPathAttributes(1);
    // The values read count as set once, as those of a reload do.
    object->commitValueStates();
    return object;
}

std::int32_t NBwCursor::skip(std::int32_t n)
{
    QYX_TRACE(4, "Skipping " << n << " objects.");
    std::int32_t passed = 0;
    NBwClassDataSPtrArray none;
    const std::int32_t result = core().getDbConnection()->fetchNext(*handle, n, passed, none, 1);
    if (result == 0) {
        close();
        destroy();
        state = stateFailed;
        createStatus(1, VxMsgDatabaseError, classDesc->getName());
    } else if (result == 2) {
        close();
        state = stateAtEnd;
    }
    // Counts the rows really passed, also at the end or on failure: if 4 of 10 are reported,
    // position grows by 4.
    position += static_cast<std::uint32_t>(passed);
    core().addToStatistic(VxTotalObjectSkips, passed);
    return result;
}

// At position 3 index 10 is 7 rows away. 0 comes back when the index is already reached and also
// when either direction is not 0. The comparison keeps the unsigned subtraction from wrapping.
std::uint32_t NBwCursor::distanceTo(std::int32_t direction_, std::int32_t fetchIndex) const
{
    if (direction_ != 0 || direction != 0) return 0;
    const auto index = static_cast<std::uint32_t>(fetchIndex);
    return position < index ? index - position : 0;
}

// Compares the selection by address, so an equal query held in another object does not match.
bool NBwCursor::canServe(std::int32_t direction_, const NBaSelInfo* query) const
{
    return direction_ == direction && query == selection.get();
}
