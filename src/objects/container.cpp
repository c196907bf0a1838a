/*
 * Holds the objects of one selection as an insert set in front, a scroll window of database rows
 * behind it and a remove set of hidden objects. Positions count the inserts first, and sizes are
 * cached database counts corrected by the two sets. Many entry points call checkData first, which
 * drops the contents when the transaction they were read in is over and the cursors did not
 * outlast it. A reset only empties and marks the container for a new fill; the insert and remove
 * sets stay. Pending changes of pooled objects get in through the reflect methods, which move
 * objects between the sets.
 */
#include "objects/container.h"

#include <algorithm>
#include <atomic>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/class_data.h"
#include "metadata/key.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBwCont, NComClass, 0xFFFF)

namespace {

// The number of the last container made by createUnique, for the process.
std::atomic<std::int32_t> lastContainerNumber{0};

// The comparison is unsigned, so a negative size counts as a very large one and comes back
// unchanged; only small non-negative sizes are raised.
std::int32_t raisedToMinimum(std::int32_t size)
{
    return static_cast<std::uint32_t>(size) < NBwCont::minimumScrollSize
               ? static_cast<std::int32_t>(NBwCont::minimumScrollSize)
               : size;
}

// A selection of type 0 counts like no selection at all: the size methods then never ask the
// database.
bool hasQuery(const NBaSelInfo* selection) { return selection != nullptr && selection->getSelectionType() != 0; }

// The views of the session the class belongs to; a class outside a session
// core has none.
NBwViewLink& viewsOf(const NBwClDesc& descriptor)
{
    NBwSessionLink* link = descriptor.getSession();
    NBaSession* core = link != nullptr ? link->getSessionCore() : nullptr;
    return core != nullptr ? core->views() : NBwViewLink::standard();
}

}  // namespace

// A view class compares through the class it presents, on either side: two
// views of one main class compare their main classes, and a view's
// container takes the objects of its main class. Descriptors are compared,
// not class numbers: a new class pool numbers the classes afresh.
bool isOfContainerClass(const NBwClass& object, NBwClDesc& containerClass)
{
    // The object's own class: whatever main class the walk would start from,
    // it meets it at once.
    if (object.getClassDesc().get() == &containerClass) return true;
    NBwViewLink& views = viewsOf(containerClass);
    const NBwClDesc* wanted = views.getMainClass(containerClass);
    // The walk goes upward from the object's main class only, so an object of a derived class fits
    // a container of its base class, but not the reverse.
    for (const NBwClDesc* up = views.getMainClass(*object.getClassDesc()); up != nullptr;
         up = up->getParent().get())
        if (up == wanted) return true;
    return false;
}

// The class is tested first, then the condition. A selection without a condition accepts every
// object of the class without loading it; otherwise the object is loaded before its values in
// memory are compared.
std::int32_t doesFitInContainer(NBaSelInfo& selection, NBwClDesc& containerClass, NBwClass& object)
{
    if (!object.getClassDesc() || !isOfContainerClass(object, containerClass)) return 0;
    if (selection.getWhere() == nullptr) {
        QYX_TRACE(5, "NBaSelInfo::doesFitInContainer(): Empty where -> MATCH!");
        return 1;
    }
    object.ensureLoaded(-2);
    if (selection.doesFitOptim(*object.getClassData()) == 0) {
        QYX_TRACE(5, "NBaSelInfo::doesFitInContainer(): NO MATCH!");
        return 0;
    }
    QYX_TRACE(5, "NBaSelInfo::doesFitInContainer(): MATCH!");
    return 1;
}

NBwCont::NBwCont(const SPtr<NBwClDesc>& descriptor, std::int32_t subsidiaryMode_, std::string subsidiaryGroupId_,
                 std::string subsidiaryId_)
    : NComClass(descriptor ? descriptor->getSession() : nullptr, 1), subsidiaryMode(subsidiaryMode_),
      subsidiaryGroupId(std::move(subsidiaryGroupId_)), subsidiaryId(std::move(subsidiaryId_))
{
    classDesc = descriptor;
    const std::int32_t chunk = descriptor ? descriptor->getChunkSize() : 0;
    // A chunk size of 0 at the class, or no class at all, leaves the window unlimited. select()
    // tests for exactly this value to decide whether the caller's requested size applies.
    scrollSize = chunk != 0 ? raisedToMinimum(chunk) : unlimitedWindow;
    stampUse();
    takeNewImage();
}

NBwCont::~NBwCont()
{
    // The window's entries are taken back from the one statistic that carries them at the moment,
    // which fixedScrollWindow tells. Without a session there is nothing to correct.
    const auto count = static_cast<std::int32_t>(scrollWindow.size());
    if (count != 0 && session != nullptr) {
        if (fixedScrollWindow != 0)
            core().addToStatistic(VxTotalFixedScrollObjects, -count);
        else
            core().addScrollWindowSize(-count);
    }
    // The remembered window position is moved off the entries before they are destroyed, and the
    // current cursor is forgotten before the list of cursors goes.
    windowCursorNode = scrollWindow.end();
    scrollWindow.clear();
    removeSet.clear();
    insertSet.clear();
    currentCursor = nullptr;
    cursors.clear();
}

NBaSession& NBwCont::core() const { return NBaSession::of(session); }

void NBwCont::takeNewImage()
{
    // A container without a session core keeps the number it has. As reset draws a new number too,
    // a changed number shows that the contents were given up in between.
    if (NBaSession* sessionCore = session != nullptr ? session->getSessionCore() : nullptr) imageNumber = sessionCore->nextImageNumber();
}

// ---- Creation ---------------------------------------------------------------------

std::int32_t NBwCont::select(const SPtr<NBaSelInfo>& selection, SPtr<NBwCont>& out, std::int32_t subsidiaryMode,
                             const std::string& subsidiaryGroupId, const std::string& subsidiaryId,
                             std::int32_t privateFlag, std::int32_t requestedScrollSize)
{
    NBaSession& core = NBaSession::of(selection->getSession());
    core.getContainerPool().getContainer(selection, out, privateFlag, subsidiaryMode, subsidiaryGroupId,
                                         subsidiaryId);
    // A container that already has its selection was set up by an earlier call and is handed out
    // as it is: the requested scroll size and the statistic concern new ones only.
    if (out->selection) return 0;
    // The chunk size of the class goes first; the caller's size is used only where the class sets
    // none. A requested 0 ends in a scroll size of 0, not in an unlimited window.
    if (out->scrollSize == unlimitedWindow) out->setScrollSize(requestedScrollSize);
    core.countStatistic(VxTotalContainers);
    out->selection = selection;
    out->skipping = privateFlag != 0 ? 0 : 1;
    return 0;
}

void NBwCont::createUnique(const SPtr<NBaSelInfo>& selection, SPtr<NBwCont>& out, std::int32_t subsidiaryMode,
                           const std::string& subsidiaryGroupId, const std::string& subsidiaryId)
{
    NBaSession& core = NBaSession::of(selection->getSession());
    out = new NBwCont(selection->getMainClass(), subsidiaryMode, subsidiaryGroupId, subsidiaryId);
    // The number goes into the pool key, which keeps two unique containers of the same selection
    // apart. It is set before the container enters the pool. The increment comes first, so the
    // first number is 1.
    out->containerNumber = ++lastContainerNumber;
    // The container starts as filled and empty, so checkData does not ask for a fill.
    out->needsFill = 0;
    out->selection = selection;
    core.countStatistic(VxTotalScratchContainers);
    core.getContainerPool().enterUnique(*out->classDesc, *selection, subsidiaryGroupId, subsidiaryId, out);
}

std::string NBwCont::getPoolKey() const
{
    if (!selection) return classDesc ? classDesc->getName() : std::string();
    std::string key;
    NBwCPool::makeKey(key, classDesc->getName(), *selection, subsidiaryId, subsidiaryGroupId, containerNumber);
    return key;
}

// ---- State and contents -----------------------------------------------------------

void NBwCont::checkData()
{
    stampUse();
    // A container that waits for its fill needs no test of the transaction. Without a selection it
    // could never be filled, so using it is an error.
    if (needsFill != 0) {
        if (selection) return;
        QYX_TRACE(2, "Check data (no selection): " << getPoolKey());
        raiseError(VxMsgBadOperationNoSelection);
    }
    NDbClass* connection = core().getDbConnection();
    // Contents read in the connection's present transaction are still valid. The tests below
    // concern only cursors and rows from an earlier one.
    if (connection == nullptr || cursorTransaction == connection->getTransNumber()) return;
    if (cursors.empty() && scrollWindow.empty()) return;
    // The transaction number does not tell whether the earlier transaction was committed or rolled
    // back, so the less lasting of the two behaviours decides. With 2 for commit and 1 for
    // rollback the container is reset; only when neither is 0 or 1 do cursors and window stay.
    const std::int32_t commit = connection->getCursorCommitBehavior();
    const std::int32_t rollback = connection->getCursorRollbackBehavior();
    if (commit == 0 || rollback == 0) {
        QYX_TRACE(5, "NBwCont::checkData(): commit/rollback equals delete..");
        reset(false);
    } else if (commit == 1 || rollback == 1) {
        QYX_TRACE(5, "NBwCont::checkData(): commit/rollback equals close..");
        QYX_TRACE(2, "NBwCont::checkData(): Ignoring already closed cursor.");
        reset(false);
    }
}

void NBwCont::reset(bool releaseAlways)
{
    currentCursor = nullptr;
    // A stable scroll window survives an ordinary reset, such as that of checkData, and goes only
    // when the caller insists, as refill does.
    if (releaseAlways || transactionBehavior != VxStableScrollWindow) releaseWindow();
    navigationMode = notPositioned;
    // -1 marks a count as unknown, so that the next size request counts again. 0 would be taken
    // for a known empty result.
    exactCount = -1;
    dbCount = -1;
    // The cursors are closed but stay in the list; deleteCursors is what drops them.
    closeCursors();
    stampUse();
    needsFill = 1;
    takeNewImage();
}

void NBwCont::resetContents() { reset(false); }

void NBwCont::closeCursors()
{
    for (auto it = cursors.rbegin(); it != cursors.rend(); ++it) {
        if ((*it)->isOpen()) (*it)->close();
    }
}

void NBwCont::deleteCursors()
{
    currentCursor = nullptr;
    cursors.clear();
}

// Reads no rows itself: it has the pooled objects refreshed, then gives up the window, a stable
// one too, and marks the container for a new fill. For an in-memory selection the whole class is
// refreshed only if the pool answers 1 to the narrower marking.
std::int32_t NBwCont::refill()
{
    NBaSession& c = core();
    c.countStatistic(VxTotalContainerRefreshes);
    if (selection && selection->getInMemory() != 0) {
        if (c.getObjectPool().markFittingForReload(*selection) == 1) c.getObjectPool().refreshClass(*classDesc);
    } else {
        c.getObjectPool().refreshClass(*classDesc);
    }
    reset(true);
    return 0;
}

std::int32_t NBwCont::isKeyLookup() const
{
    return selection ? selection->isKeyLookup(*classDesc) : 0;
}

std::int32_t NBwCont::sizeOf(std::int32_t force, std::int32_t noDbCount)
{
    const auto inserts = static_cast<std::int32_t>(insertSet.size());
    const auto removes = static_cast<std::int32_t>(removeSet.size());
    // Without a query no rows can come from the database, so the count is set to a known 0 and the
    // sets alone make the size.
    if (!hasQuery(selection.get())) {
        dbCount = 0;
        return inserts - removes;
    }
    if (force == 0) {
        // The adjusted count goes before the plain database count. With 2 inserts, an exact count
        // of 10 and 1 removed object the size is 2 + 10 - 1 = 11.
        if (exactCount >= 0) return inserts + exactCount - removes;
        if (dbCount >= 0) return inserts + dbCount - removes;
    }
    // -1 tells the caller that the size is unknown and that finding it would need the database;
    // removeAt relies on this answer.
    if (noDbCount != 0) return -1;
    computeSize();
    return inserts + exactCount - removes;
}

void NBwCont::computeSize()
{
    NBaSession& c = core();
    std::int32_t count = 0;
    if (c.getDbConnection()->getCount(classDesc, *selection, count, subsidiaryMode, subsidiaryId,
                                      subsidiaryGroupId) != 1)
        raiseError(VxMsgAlien, "Counting the rows of " + classDesc->getName() + " failed.");
    // Both counts are kept: the plain one for getDbSize and getCurrentIndex, and the one corrected
    // by the pool's pending changes for the size. The corrected one never falls below 0: 3 rows
    // with an adjustment of -5 give 0.
    dbCount = count;
    exactCount = std::max(0, count + c.getObjectPool().countAdjustment(*selection, isKeyLookup(), this));
}

std::int32_t NBwCont::getSize(std::int32_t force)
{
    // A forced count reads the database afresh: a read outside a numbered
    // transaction keeps no snapshot of the connection (the connection ends
    // it after every read), so rows other connections committed count.
    checkData();
    return sizeOf(force, 0);
}

// Answers with the database's rows alone, without the sets or the pool's adjustment. A forced
// count renews dbCount but not exactCount, so getSize keeps using a known exact count.
std::int32_t NBwCont::getDbSize(std::int32_t force)
{
    if (!hasQuery(selection.get())) return 0;
    if (force == 0 && dbCount >= 0) return dbCount;
    std::int32_t count = 0;
    if (core().getDbConnection()->getCount(classDesc, *selection, count, subsidiaryMode, subsidiaryId,
                                           subsidiaryGroupId) != 1)
        raiseError(VxMsgAlien, "Counting the rows of " + classDesc->getName() + " failed.");
    dbCount = count;
    return dbCount;
}

std::int32_t NBwCont::getCurrentIndex() const
{
    const auto inserts = static_cast<std::int32_t>(insertSet.size());
    switch (navigationMode) {
    case inInsertSet:
        return insertIndex;
    case inScrollWindow:
    case byCursor:
        // Fetch indexes start at 1, positions at 0 with the inserts in front. With 2 inserts and 5
        // rows, fetch index 3 gives 2 + 3 - 1 = 4, while 7 lies beyond the rows and gives the last
        // position, 6. An unknown count of -1 becomes the largest unsigned number, so the fetch
        // index is then used as it is.
        if (static_cast<std::uint32_t>(fetchIndex) < static_cast<std::uint32_t>(dbCount))
            return inserts + fetchIndex - 1;
        return inserts + dbCount - 1;
    default:
        // An unpositioned container answers 0 as well, so 0 alone does not prove that it stands on
        // its first object.
        return 0;
    }
}

// Visits the objects from the first on and moves the container's own position while doing so. A
// visitor should therefore not change the sets or the window; the methods below that delete or
// pool objects collect them first. Result 2 raises an error, any other non-zero result ends the
// walk.
template <class Visit>
void NBwCont::walk(Visit&& visit)
{
    SPtr<NBwClass> object;
    std::int32_t result = firstObject(object);
    while (result == 0) {
        visit(object);
        result = nextObject(object);
    }
    if (result == 2) raiseError(VxMsgDatabaseError);
}

void NBwCont::expand()
{
    checkData();
    // Walking with an empty visitor reads the rows into the window, which is worthwhile only if
    // they all fit. A scroll size of 100 with 250 rows does nothing; an unlimited window is filled
    // without counting first.
    if (scrollSize == unlimitedWindow ||
        static_cast<std::uint32_t>(scrollSize) >= static_cast<std::uint32_t>(getDbSize(0)))
        walk([](const SPtr<NBwClass>&) {});
}

// ---- Insert and remove sets --------------------------------------------------------

bool NBwCont::inRemoveSet(const NBwClass* object) const
{
    // Objects are compared by address, not by key: another object with the same key is not a
    // match.
    return std::any_of(removeSet.begin(), removeSet.end(), [object](const auto& o) { return o.get() == object; });
}

bool NBwCont::inInsertSetOf(const NBwClass* object) const
{
    return std::any_of(insertSet.begin(), insertSet.end(), [object](const auto& o) { return o.get() == object; });
}

// The insert set is not searched for the object, so a caller that may offer it twice must look
// first, as reflectInserts and reflectPoolChanges do.
std::uint32_t NBwCont::insertAt(std::int32_t position, const SPtr<NBwClass>& object)
{
    checkData();
    setModified();
    if (position < 0)
        return createStatus(1, VxMsgImproperIndex, classDesc->getName(), std::to_string(position))->getCode();
    // An object must not be hidden and inserted at once, so putting it in ends an earlier removal.
    std::erase_if(removeSet, [&object](const auto& o) { return o.get() == object.get(); });
    object->setInContainer();
    // With 3 inserts, position 1 goes before the second object, 3 appends, and 7, beyond the end,
    // goes to the front.
    const auto size = static_cast<std::int32_t>(insertSet.size());
    if (position < size)
        insertSet.insert(insertSet.begin() + position, object);
    else if (position == size)
        insertSet.push_back(object);
    else
        insertSet.insert(insertSet.begin(), object);
    return 0;
}

std::uint32_t NBwCont::removeAt(std::int32_t position, std::int32_t deleteFlag, std::int32_t noChange)
{
    checkData();
    // The size is asked for without a database count. If it is unknown (-1), the upper bound is
    // not tested here and getValidAt decides whether the position exists.
    const std::int32_t size = sizeOf(0, 1);
    const auto removes = static_cast<std::int32_t>(removeSet.size());
    const auto improper = [&] {
        return createStatus(1, VxMsgImproperIndex, classDesc->getName(), std::to_string(position))->getCode();
    };
    // The size already has the removed objects taken off, so they are added back for the bound: 10
    // rows with 2 removed give size 8, and positions up to 9 pass on to getValidAt.
    if (position < 0 || (size >= 0 && position >= size + removes)) return improper();
    setModified();
    SPtr<NBwClass> object;
    if (getValidAt(position, object) != 0 || !object) return improper();
    // With noChange set the call only finds out whether the position holds an object; neither the
    // object nor the remove set is touched.
    if (noChange != 0) return 0;
    // Deleting concerns the object itself, wherever it is shown; the remove set hides it in this
    // container only.
    if (deleteFlag != 0)
        object->deleteObject();
    else
        removeSet.push_back(object);
    return 0;
}

// Looks in the remove set, then the insert set, and only on request in the window. The first place
// that holds the object ends the search.
void NBwCont::dropObject(NBwClass& object, std::int32_t alsoWindow, std::int32_t keepPlace)
{
    stampUse();
    const auto same = [&object](const SPtr<NBwClass>& o) { return o.get() == &object; };
    if (auto it = std::find_if(removeSet.begin(), removeSet.end(), same); it != removeSet.end()) {
        QYX_TRACE(5, "Out of remove set.");
        removeSet.erase(it);
        return;
    }
    if (auto it = std::find_if(insertSet.begin(), insertSet.end(), same); it != insertSet.end()) {
        QYX_TRACE(5, "Out of insert set for.");
        insertSet.erase(it);
        return;
    }
    if (alsoWindow == 0) return;
    auto entry = std::find_if(scrollWindow.begin(), scrollWindow.end(), same);
    if (entry == scrollWindow.end()) return;
    QYX_TRACE(5, "Out of sroll window for.");
    // The entry stays as an empty place, so the rows behind it keep their fetch indexes. Whoever
    // goes through the window must therefore expect null entries.
    if (keepPlace != 0) {
        *entry = nullptr;
        return;
    }
    // The first entry leaves by moving the start; any other by closing up
    // the rows behind it, which move one fetch index down.
    const bool first = entry == scrollWindow.begin();
    // The remembered position steps to the next entry before the erase, which would leave it
    // pointing at a destroyed one.
    if (windowCursorNode == entry) windowCursorNode = std::next(entry);
    // With windowStart 5 and windowEnd 8, dropping the first entry leaves 6 and 8, dropping any
    // other leaves 5 and 7.
    scrollWindow.erase(entry);
    if (first)
        ++windowStart;
    else
        --windowEnd;
    if (scrollWindow.empty()) {
        windowStart = windowEnd = 0;
        windowCursorNode = scrollWindow.end();
        windowCursorIndex = 0;
    } else if (windowCursorNode != scrollWindow.end()) {
        // The index is derived anew from the position, as the erase may have moved either: with
        // windowStart 11 and the position on the second entry it is 12. Without a position it is
        // 0.
        windowCursorIndex =
            windowStart + static_cast<std::int32_t>(std::distance(scrollWindow.begin(), windowCursorNode));
    } else {
        windowCursorIndex = 0;
    }
    if (fixedScrollWindow == 0) core().addScrollWindowSize(-1);
}

void NBwCont::insertIfFits(const SPtr<NBwClass>& object)
{
    if (!selection || doesFitInContainer(*selection, *classDesc, *object) == 0) return;
    insertAt(0, object);
    stampUse();
}

std::int32_t NBwCont::cleanInserts()
{
    // Goes backwards, so that an erase does not shift the entries still to be looked at.
    for (auto index = static_cast<std::ptrdiff_t>(insertSet.size()) - 1; index >= 0; --index) {
        if (insertSet[static_cast<std::size_t>(index)]->isPersistent() == 0) continue;
        insertSet.erase(insertSet.begin() + index);
        // An object that has been stored changes from an insert to a database row, so the size
        // stays the same: 2 inserts and 10 rows become 1 and 11, both 12. An unknown count stays
        // unknown.
        if (dbCount >= 0) ++dbCount;
        if (exactCount >= 0) ++exactCount;
    }
    QYX_TRACE(5, "cleanInserts left: " << insertSet.size() << " insert chunks.");
    return insertSet.empty() ? 1 : 0;
}

// ---- Session changes --------------------------------------------------------------

void NBwCont::setReflectInserts(std::int32_t flag)
{
    // Only the change from off to on brings in the pool's new objects; setting the flag again does
    // nothing more, and switching it off takes none of them out.
    if (reflectInsertsFlag == 0 && flag != 0) reflectInserts();
    reflectInsertsFlag = flag != 0 ? 1 : 0;
}

void NBwCont::reflectInserts()
{
    if (!selection) return;
    // The new objects are collected first and inserted after the pool has been gone through.
    std::vector<SPtr<NBwClass>> inserted;
    core().getObjectPool().forEachClassObject(*classDesc, [&](const SPtr<NBwClass>& object) {
        if (object->getMaster() != -1 && object->isInserted() != 0 && isOfContainerClass(*object, *classDesc))
            inserted.push_back(object);
    });
    for (const SPtr<NBwClass>& object : inserted) {
        std::int32_t index = -1;
        // With base -1 and no force only the insert set and the window are searched, without a
        // database count. An object found there is not inserted a second time.
        getIndexOf(*object, 0, -1, index);
        if (index == -1) insertIfFits(object);
    }
}

void NBwCont::reflectPoolChanges()
{
    if (!selection) return;
    NBwOPool& pool = core().getObjectPool();
    pool.forEachClassObject(*classDesc, [this](const SPtr<NBwClass>& object) {
        if (object->getMaster() == -1 || object->isDeleted() != 0 || !isOfContainerClass(*object, *classDesc)) return;
        if (object->isInserted() != 0) {
            // New objects are taken here only while the flag is off; with the flag on,
            // setReflectInserts has brought them in.
            if (reflectInsertsFlag == 0 && !inInsertSetOf(object.get())) insertIfFits(object);
            return;
        }
        if (object->isPersistent() == 0 || object->isModified() == 0) return;
        // The stored values and the changed ones are both tested against the selection, since the
        // database still answers by the stored ones. An object that fits only now goes into the
        // insert set; one that fitted only before goes into the remove set, which hides its row.
        const std::int32_t before = selection->doesFitOptim(*object->getBeforeImageData());
        const std::int32_t now = selection->doesFitOptim(*object->getClassData());
        if (now != 0) {
            // An object that fits again is no longer hidden. If its stored values fit too, its row
            // shows it already and it needs no place among the inserts.
            std::erase_if(removeSet, [&object](const auto& o) { return o.get() == object.get(); });
            if (before == 0 && !inInsertSetOf(object.get())) insertSet.insert(insertSet.begin(), object);
        } else {
            std::erase_if(insertSet, [&object](const auto& o) { return o.get() == object.get(); });
            if (before != 0 && !inRemoveSet(object.get())) removeSet.push_back(object);
        }
    });
}

// ---- Container-wide operations ---------------------------------------------------------

void NBwCont::setMaster()
{
    walk([](const SPtr<NBwClass>& object) { object->setMaster(); });
}

void NBwCont::clearMaster()
{
    walk([](const SPtr<NBwClass>& object) { object->clearMaster(0); });
}

void NBwCont::enterNewObjects()
{
    std::vector<SPtr<NBwClass>> objects;
    walk([&objects](const SPtr<NBwClass>& object) {
        // Takes objects that are neither stored nor marked as inserted yet. They enter the pool
        // only after the walk, so that its position is not disturbed.
        if (object->isPersistent() == 0 && object->isInserted() == 0) objects.push_back(object);
    });
    for (SPtr<NBwClass>& object : objects) NBwClass::insertInPool(core(), object, this);
}

void NBwCont::dropInsertedObjects(std::int32_t forceMaster)
{
    std::vector<SPtr<NBwClass>> objects;
    walk([&objects](const SPtr<NBwClass>& object) {
        if (object->isInserted() != 0) objects.push_back(object);
    });
    for (const SPtr<NBwClass>& object : objects) {
        object->removeFromPool();
        if (forceMaster != 0) object->clearMaster(1);
    }
}

void NBwCont::deleteAll()
{
    while (!insertSet.empty()) {
        // The local pointer keeps the object alive once it has left the set, and the set no longer
        // holds it when it is deleted.
        const SPtr<NBwClass> object = insertSet.back();
        insertSet.pop_back();
        object->deleteObject();
    }
    std::vector<SPtr<NBwClass>> objects;
    walk([&objects](const SPtr<NBwClass>& object) { objects.push_back(object); });
    for (const SPtr<NBwClass>& object : objects) object->deleteObject();
    stampUse();
    releaseWindow();
    // sizeOf prefers this count, so the rows no longer count here, while dbCount is left as it
    // was.
    exactCount = 0;
}

// ---- Lookup -------------------------------------------------------------------------

std::int32_t NBwCont::getIndexOf(NBwClass& object, std::int32_t force, std::int32_t base, std::int32_t& out)
{
    // The return value is 0 in every case; the answer is in out, where -1 means not found. With
    // base -1 the insert set and the window are searched, and with force the database too; any
    // other base starts a search forward from that position.
    out = -1;
    if (!object.getClassDesc() || !isOfContainerClass(object, *classDesc)) return 0;
    checkData();
    const auto inserts = static_cast<std::int32_t>(insertSet.size());
    for (std::int32_t k = inserts - 1; k >= 0; --k) {
        if (insertSet[static_cast<std::size_t>(k)].get() == &object) {
            out = k;
            return 0;
        }
    }
    if (base == -1) {
        std::int32_t k = 0;
        for (const SPtr<NBwClass>& entry : scrollWindow) {
            if (entry.get() == &object) {
                // With 2 inserts, windowStart 11 and the object in the second entry (k = 1) the
                // position is 2 + 11 + 1 - 1 = 13. Empty places count, as they still stand for a
                // fetch index.
                out = inserts + windowStart + k - 1;
                return 0;
            }
            ++k;
        }
        if (force == 0 || !selection) return 0;
        SPtr<NBaSelInfo> before(new NBaSelInfo(*selection));
        // The condition is added to a copy, because the container's own selection must keep
        // describing all its rows. The position then comes from a count instead of from reading
        // the rows.
        before->addBeyondObjectCondition(*object.getClassData(), 0);
        std::int32_t count = 0;
        // A failed count leaves the object as not found; unlike in computeSize, no error is raised
        // here.
        if (core().getDbConnection()->getCount(classDesc, *before, count, subsidiaryMode, subsidiaryId,
                                               subsidiaryGroupId) != 1)
            return 0;
        if (count > 0) {
            out = inserts + count;
            return 0;
        }
        QYX_TRACE(5, "Bad luck, the object itself may exist ...");
        // A count of 0 fits both the first row and an object that is not stored at all. Reading it
        // by its key tells them apart: if it is there, its position is right behind the inserts.
        SPtr<NBwKey> key;
        object.getClassData()->makeKey(key);
        SPtr<NBwClassData> data;
        if (key && core().getDbConnection()->getObjById(key, selection->getDistinctMode(), data) == 1) out = inserts;
        return 0;
    }
    if (object.isDeleted() != 0) return 0;
    SPtr<NBwClass> found;
    if (getValidAt(base, found) != 0) return 0;
    if (navigationMode == inInsertSet && getValidAt(inserts, found) != 0) return 0;
    if (found.get() == &object) {
        out = base;
        return 0;
    }
    if (navigationMode != inScrollWindow) return 0;
    std::int32_t n = 0;
    for (auto it = windowCursorNode; it != scrollWindow.end(); ++it) {
        if (it->get() == &object) {
            out = base + n + 1;
            return 0;
        }
        // Empty places and deleted objects are passed over without counting.
        if (*it && (*it)->isDeleted() == 0) ++n;
    }
    return 0;
}

std::vector<SPtr<NBwClass>> NBwCont::getWindowObjects() const
{
    // The copy has null pointers where an object was dropped but its place kept, so the caller
    // must test each entry.
    return {scrollWindow.begin(), scrollWindow.end()};
}

void NBwCont::setScrollSize(std::int32_t size)
{
    // A new size other than 0 only sets the limit and leaves the present window alone; 0 gives up
    // the window at once.
    if (size != 0) {
        scrollSize = raisedToMinimum(size);
        return;
    }
    releaseWindow();
    scrollSize = 0;
}

bool NBwCont::hasOpenCursor() const
{
    for (const auto& cursor : cursors)
        if (cursor->getState() == NBwCursor::stateOpen) return true;
    return false;
}

bool NBwCont::holdsData() const
{
    // Cached counts alone do not make a container one that holds data.
    return hasOpenCursor() || !scrollWindow.empty() || !insertSet.empty() || !removeSet.empty();
}

void NBwCont::setFixedScrollWindow(std::int32_t flag)
{
    const bool on = flag != 0;
    // Setting the same state again must end here, or the entries would be moved between the
    // statistics twice.
    if (on == (fixedScrollWindow != 0)) return;
    // The entries move from one statistic to the other, so each is counted in one place: fixing a
    // window of 40 adds 40 to the fixed objects and takes 40 off the scroll window size. The
    // destructor relies on this when it takes them back.
    const auto count = static_cast<std::int32_t>(scrollWindow.size());
    fixedScrollWindow = on ? 1 : 0;
    if (on) {
        core().addToStatistic(VxTotalFixedScrollObjects, count);
        core().addScrollWindowSize(-count);
    } else {
        core().addToStatistic(VxTotalFixedScrollObjects, -count);
        core().addScrollWindowSize(count);
    }
}
