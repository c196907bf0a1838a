// NBwCont: the business objects of one query of a persistent class. The
// objects the program put in (the insert set) come first, then the rows of
// the query read through forward-only cursors, minus the rows taken out of
// view (the remove set). Fetched rows stay in memory only within a bounded
// scroll window; everything else is read again when asked for. Unless
// private, a container is shared through the session's container pool
// under a key made from its query.
//
// Positions are 0-based: the insert set first, then the rows. A row is
// addressed by its fetch index, its 1-based number in the result.
//
// Results of reading operations: 0 an object was delivered (or the step
// succeeded), 1 no object at that position, 2 a cursor or database step
// failed with its statuses queued.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sptr.h"
#include "metadata/sel_info.h"
#include "objects/bw_class.h"
#include "objects/cursor.h"
#include "objects/node_store.h"

class NBaSession;

class NBwCont : public NComClass {
    QYX_DECLARE_RUNTIME_CLASS(NBwCont)
public:
    // VxTransactionModifier.
    enum TransactionBehavior : std::int32_t {
        VxDatabaseDefault = 0,
        VxStableScrollWindow = 1,
        VxTransactionVolatile = 2,
    };
    // Navigation modes.
    static constexpr std::int32_t notPositioned = 0;
    static constexpr std::int32_t inInsertSet = 1;
    static constexpr std::int32_t inScrollWindow = 2;
    static constexpr std::int32_t byCursor = 3;
    // The unlimited scroll window.
    static constexpr std::int32_t unlimitedWindow = -1;
    // The smallest window of a class or a request.
    static constexpr std::uint32_t minimumScrollSize = 6;
    // What a backward fill may leave beyond the window's size.
    static constexpr std::uint32_t backwardFillSlack = 8;

    // The window holds the class's CHUNKSIZE objects (at least 6), or is
    // unlimited for a class without one. The container takes the next
    // image number of its session core.
    NBwCont(const SPtr<NBwClDesc>& descriptor, std::int32_t subsidiaryMode, std::string subsidiaryGroupId,
            std::string subsidiaryId);
    NBwCont(const NBwCont&) = delete;
    NBwCont& operator=(const NBwCont&) = delete;
    // Gives the window's count back to the session.
    ~NBwCont() override;

    // ---- Creation ----
    // The pooled container of the query (a new one when private). A new
    // container of a class without CHUNKSIZE takes the requested window
    // size, at least 6, or none for 0. Returns 0.
    static std::int32_t select(const SPtr<NBaSelInfo>& selection, SPtr<NBwCont>& out, std::int32_t subsidiaryMode,
                               const std::string& subsidiaryGroupId, const std::string& subsidiaryId,
                               std::int32_t privateFlag, std::int32_t requestedScrollSize);
    // A new numbered container, pooled under a key that ends with its
    // number.
    static void createUnique(const SPtr<NBaSelInfo>& selection, SPtr<NBwCont>& out, std::int32_t subsidiaryMode,
                             const std::string& subsidiaryGroupId, const std::string& subsidiaryId);

    // ---- The state-flag operations it replaces ----
    // Deleting the container deletes its objects; undeleting resets it.
    void setDeleted() override { deleteAll(); }
    void clearDeleted() override { resetContents(); }

    // ---- State and contents ----
    // Every reading operation first: stamps the use and resets the
    // container when a transaction ended that closed or deleted its
    // cursors. Without a query raises 10089. Every reset (here, by
    // resetContents, refill and the pool's passes) gives the container the
    // next image number of its session core.
    void checkData();
    void resetContents();
    // Marks the objects of the query for reloading and resets; the window
    // always goes. Returns 0.
    std::int32_t refill();
    // Inserts + database count - removes (the count made when needed; with
    // force made again).
    std::int32_t getSize(std::int32_t force);
    // The database count alone; 0 without a query.
    std::int32_t getDbSize(std::int32_t force);
    // A count made again first ends the connection's implicit read
    // transaction outside a numbered one (SQLite), whose snapshot would
    // hide the rows other connections committed since.
    std::int32_t getCurrentIndex() const;
    // Reads every row into an unlimited (or large enough) window.
    void expand();

    // ---- Insert and remove sets ----
    // 0, or the code of a queued 10051 for a negative position.
    std::uint32_t insertAt(std::int32_t position, const SPtr<NBwClass>& object);
    std::uint32_t removeAt(std::int32_t position, std::int32_t deleteFlag, std::int32_t noChange);
    // Takes the object out of the remove set, else the insert set, else
    // (alsoWindow) the scroll window; keepPlace leaves its entry empty.
    void dropObject(NBwClass& object, std::int32_t alsoWindow, std::int32_t keepPlace);
    void insertIfFits(const SPtr<NBwClass>& object);
    // Inserted objects that were stored leave the insert set; 1 when it is
    // empty afterwards.
    std::int32_t cleanInserts();
    void clearRemoveSet() { removeSet.clear(); }

    // ---- Session changes ----
    // Puts in the session's inserted objects of the class that fit and are
    // not in it yet.
    void reflectInserts();
    void reflectPoolChanges();
    std::int32_t getReflectInserts() const noexcept { return reflectInsertsFlag; }
    // Switching it on (from off) first puts the session's inserted objects
    // in.
    void setReflectInserts(std::int32_t flag);

    // ---- Container-wide operations (raise 10052 when the walk fails) ----
    void setMaster();
    void clearMaster();
    void deleteAll();
    // Objects neither persistent nor inserted are entered for insertion,
    // with the container as their insert set.
    void enterNewObjects();
    // Inserted objects leave the object pool and, with the flag, their
    // master (forced).
    void dropInsertedObjects(std::int32_t forceMaster);

    // ---- Aggregates over the objects (aggregates.cpp) ----
    // Each walks every object from the first, loads the attribute (counted
    // in VxTotalGetAttributes), passes over null values and leaves the
    // container standing where it stood. A value not valid raises 10070, a
    // failed walk 10052. Each returns 0.
    std::int32_t countNonNull(std::int32_t index, std::int32_t& count);
    // The decimal total of the values as double; without values null flag
    // 1 and 0.0. A first value that is not numeric raises 10130 with the
    // name of the attribute's domain.
    std::int32_t sum(std::int32_t index, double& value, std::int32_t& count, std::int32_t& isNull);
    std::int32_t average(std::int32_t index, double& value, std::int32_t& isNull);
    // The object of the smallest (largest) value by the attribute's domain
    // type, the earliest of equal ones; none without values.
    std::int32_t minimum(std::int32_t index, SPtr<NBwClass>& out);
    std::int32_t maximum(std::int32_t index, SPtr<NBwClass>& out);

    // ---- Stored queries (stored_query.cpp) ----
    // Makes the records of the query under the id (with the flag also the
    // pool keys of the objects in order) and enters them into the object
    // pool for insertion at the caller's next confirm: 0, else the result
    // of the attribute setting that failed (nothing is entered then).
    std::int32_t storeQuery(const std::string& id, std::int32_t withContentIds);
    // The container of the stored query, or of the stored objects in their
    // order in its insert set. An unknown or too long id, or a stored
    // object not found, raises 10032; a stored text outside the query
    // language raises 10136 and no container is made.
    static void retrieveByQuery(NBaSession& session, const std::string& id, SPtr<NBwCont>& out,
                                std::int32_t byContentIds);
    // Puts the query record and its order and selection parts under the
    // session's current master (10093 without one) and deletes them; they
    // leave the database with that master's confirm. Returns 0.
    static std::int32_t deleteQuery(NBaSession& session, const std::string& id);

    // ---- Lookup ----
    // The position of the object, -1 when it is not found. Returns 0.
    std::int32_t getIndexOf(NBwClass& object, std::int32_t force, std::int32_t base, std::int32_t& out);

    // ---- Navigation ----
    std::int32_t nextObject(SPtr<NBwClass>& out);
    std::int32_t prevObject(SPtr<NBwClass>& out);
    std::int32_t firstObject(SPtr<NBwClass>& out);
    // The object at the last position, also a removed row's, skipping
    // backwards; 1 for an empty container.
    std::int32_t lastObject(SPtr<NBwClass>& out);
    std::int32_t getValidAt(std::int32_t position, SPtr<NBwClass>& out);
    std::int32_t getAtRelative(std::int32_t position, std::int32_t steps, SPtr<NBwClass>& out);
    // The object of a key text: the inserted objects plus the rows that
    // come before the value in the order give its position; 0 only when
    // the object there holds the value in its first ordering attribute
    // (compared as a value of the attribute's domain), else 1. Without
    // order raises 10143 "getIndexOf".
    std::int32_t getItem(const std::string& value, SPtr<NBwClass>& out);
    // Raw access by position, without skipping.
    std::int32_t getAt(std::int32_t position, SPtr<NBwClass>& out);
    // Empties the scroll window and gives its count back to the session.
    void releaseWindow();

    // ---- Fields ----
    const SPtr<NBaSelInfo>& getSelection() const noexcept { return selection; }
    std::int32_t getContainerNumber() const noexcept { return containerNumber; }
    // The number of the container's current image of its contents.
    std::int32_t getImageNumber() const noexcept { return imageNumber; }
    std::int32_t getNeedsFill() const noexcept { return needsFill; }
    std::int32_t getScrollSize() const noexcept { return scrollSize; }
    std::int32_t getWindowStart() const noexcept { return windowStart; }
    std::int32_t getWindowEnd() const noexcept { return windowEnd; }
    std::int32_t getWindowCount() const noexcept { return static_cast<std::int32_t>(scrollWindow.size()); }
    std::int32_t getNavigationMode() const noexcept { return navigationMode; }
    std::int32_t getFetchIndex() const noexcept { return fetchIndex; }
    std::int32_t getDbCount() const noexcept { return dbCount; }
    std::int32_t getExactCount() const noexcept { return exactCount; }
    std::int32_t getSkipping() const noexcept { return skipping; }
    std::int32_t getCursorCount() const noexcept { return static_cast<std::int32_t>(cursors.size()); }
    std::int32_t getCursorBlockSize() const noexcept { return cursorBlockSize; }
    const std::vector<SPtr<NBwClass>>& getInsertSet() const noexcept { return insertSet; }
    const std::vector<SPtr<NBwClass>>& getRemoveSet() const noexcept { return removeSet; }
    std::int32_t getSubsidiaryMode() const noexcept { return subsidiaryMode; }
    const std::string& getSubsidiaryId() const noexcept { return subsidiaryId; }
    const std::string& getSubsidiaryGroupId() const noexcept { return subsidiaryGroupId; }
    // The objects of the window in order.
    std::vector<SPtr<NBwClass>> getWindowObjects() const;
    std::int32_t getFixedScrollWindow() const noexcept { return fixedScrollWindow; }
    // 0 drops the scroll cache (the window's count leaves the session's
    // total unless the window is fixed) and stores 0; another size is
    // stored when it is above 6 as an unsigned number, else 6.
    void setScrollSize(std::int32_t size);
    // Whether one of the cursors is open.
    bool hasOpenCursor() const;
    // Whether something read or changed is held: an open cursor, objects
    // in the window, the insert set or the remove set.
    bool holdsData() const;
    // Moves the window's count between the session total and the fixed
    // objects' counter.
    void setFixedScrollWindow(std::int32_t flag);
    // The container pool key of the container.
    std::string getPoolKey() const;
    // The reset of a transaction's end: the window kept for a stable
    // window unless releaseAlways is set.
    void reset(bool releaseAlways);
    // 1 when the query is a key lookup: fewer leading key conditions than
    // key attributes (unsigned).
    std::int32_t isKeyLookup() const;

    std::int32_t purgeOnExit = 0;
    std::int32_t insertCheck = 0;
    std::int32_t transactionBehavior = VxDatabaseDefault;
    std::int32_t maxResultSize = 0;

private:
    // The window's entries come in blocks of 10, kept while the container
    // lives.
    using Window = std::list<SPtr<NBwClass>, NBaNodeAllocator<SPtr<NBwClass>>>;

    NBaSession& core() const;
    void stampUse() { setLastUseTime(now()); }
    // The next image number of the session core (none outside one).
    void takeNewImage();
    // The size without database count when noDbCount is set (-1 unknown).
    std::int32_t sizeOf(std::int32_t force, std::int32_t noDbCount);
    void computeSize();
    bool inWindow(std::int32_t index) const;
    bool inRemoveSet(const NBwClass* object) const;
    bool inInsertSetOf(const NBwClass* object) const;
    void closeCursors();
    void deleteCursors();

    // Navigation steps and the window (container_navigation.cpp).
    std::int32_t stepNext(SPtr<NBwClass>& out);
    std::int32_t stepPrev(SPtr<NBwClass>& out);
    std::int32_t stepFirst(SPtr<NBwClass>& out);
    // Passes over what a shared container does not show.
    bool passesOver(const SPtr<NBwClass>& object) const;
    template <class Step>
    std::int32_t skipWhile(std::int32_t result, SPtr<NBwClass>& out, Step&& step);
    std::int32_t fetchFromWindow(bool backwards, SPtr<NBwClass>& out);
    std::int32_t fetchAt(std::int32_t index, SPtr<NBwClass>& out);
    std::int32_t fetchByCursor(SPtr<NBwClass>& out);
    void appendToWindow(const SPtr<NBwClass>& object, std::int32_t index);
    void prependToWindow(const std::vector<SPtr<NBwClass>>& objects);
    void popWindowFront();
    void popWindowBack();
    void accountWindow(std::int32_t delta);
    void checkWindowCursor();
    void endOfRows();
    std::int32_t selectCursor(std::int32_t direction, std::int32_t index);
    std::int32_t newCursor(std::int32_t direction);
    // Walks the container with firstObject and nextObject.
    template <class Visit>
    void walk(Visit&& visit);
    // The aggregates' walk: every valid non-null value of the attribute
    // with its object; the position is restored afterwards, also when it
    // raises.
    void forEachValue(std::int32_t index,
                      const std::function<void(const SPtr<NBwClass>&, const SPtr<NBwData>&)>& visit);
    // direction -1 minimum, 1 maximum.
    std::int32_t extreme(std::int32_t index, std::int32_t direction, SPtr<NBwClass>& out);

    std::int32_t containerNumber = 0;
    std::int32_t imageNumber = 0;
    std::int32_t needsFill = 1;
    std::int32_t reflectInsertsFlag = 0;
    std::int32_t fixedScrollWindow = 0;
    std::int32_t skipping = 1;
    std::int32_t cursorBlockSize = 0;
    SPtr<NBaSelInfo> selection;
    std::int32_t subsidiaryMode;
    std::string subsidiaryGroupId;
    std::string subsidiaryId;
    NBwCursor* currentCursor = nullptr;
    std::vector<std::unique_ptr<NBwCursor>> cursors;
    std::int32_t navigationMode = notPositioned;
    std::int32_t fetchIndex = 0;
    std::vector<SPtr<NBwClass>> removeSet;
    std::vector<SPtr<NBwClass>> insertSet;
    std::int32_t insertIndex = -1;
    std::int32_t cursorTransaction = 0;
    std::int32_t exactCount = -1;
    std::int32_t dbCount = -1;
    std::int32_t windowStart = 0;
    std::int32_t windowEnd = 0;
    NBaNodeStore windowNodes{10};
    Window scrollWindow{Window::allocator_type(&windowNodes)};
    Window::iterator windowCursorNode = scrollWindow.end();
    std::int32_t windowCursorIndex = 0;
    std::int32_t scrollSize = unlimitedWindow;
};

// Whether the object is of the container's class or derived from it; view
// classes compare the main classes the session's views give them.
bool isOfContainerClass(const NBwClass& object, NBwClDesc& containerClass);
// 1 when the object is of the container's class (or derived) and its
// current data fits the query, else 0; an object of another class is not
// loaded.
std::int32_t doesFitInContainer(NBaSelInfo& selection, NBwClDesc& containerClass, NBwClass& object);
