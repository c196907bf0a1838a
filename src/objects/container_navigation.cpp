// The navigation of a container: the positioning steps, the passing over
// of what a shared container does not show, the fetch of rows into the
// scroll window and the choice of a cursor for a row.
#include <algorithm>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/class_data.h"
#include "metadata/where_tree.h"
#include "objects/container.h"
#include "objects/session.h"

namespace {

// The one direction fetchByCursor asks selectCursor for. Steps back use it too: they read forward
// again from an earlier row and put the block in front of the window.
constexpr std::int32_t forward = 0;

}  // namespace

// ---- The operations ------------------------------------------------------------------

bool NBwCont::passesOver(const SPtr<NBwClass>& object) const
{
    // A removed or deleted row keeps its place in the result, so it has to be passed over here
    // rather than renumbered.
    if (!object || object->isDeleted() != 0 || inRemoveSet(object.get())) return true;
    // An object still marked inserted is shown from the insert set alone. Met again among the
    // rows, it would otherwise be delivered twice.
    return object->isInserted() != 0 && navigationMode != inInsertSet;
}

// Repeats the step while it delivers objects that passesOver rejects. A result of 1 or 2 ends the
// loop at once, and with skipping 0 the first result goes back unfiltered.
template <class Step>
std::int32_t NBwCont::skipWhile(std::int32_t result, SPtr<NBwClass>& out, Step&& step)
{
    while (skipping != 0 && result == 0 && passesOver(out)) result = step(out);
    return result;
}

std::int32_t NBwCont::nextObject(SPtr<NBwClass>& out)
{
    checkData();
    return skipWhile(stepNext(out), out, [this](SPtr<NBwClass>& o) { return stepNext(o); });
}

std::int32_t NBwCont::prevObject(SPtr<NBwClass>& out)
{
    checkData();
    return skipWhile(stepPrev(out), out, [this](SPtr<NBwClass>& o) { return stepPrev(o); });
}

// Filters with stepNext, not stepFirst: repeating stepFirst would deliver the same hidden object
// forever.
std::int32_t NBwCont::firstObject(SPtr<NBwClass>& out)
{
    checkData();
    return skipWhile(stepFirst(out), out, [this](SPtr<NBwClass>& o) { return stepNext(o); });
}

std::int32_t NBwCont::lastObject(SPtr<NBwClass>& out)
{
    checkData();
    // The last position of all rows, the removed ones included (they keep
    // their places); an empty container has no last object.
    const std::int32_t last = sizeOf(0, 0) + static_cast<std::int32_t>(removeSet.size()) - 1;
    // With 2 inserts, 5 rows and 1 of them removed, the size is 6 and last is 6 + 1 - 1 = 6. getAt
    // turns that into fetch index 6 - 2 + 1 = 5, the last row.
    if (last < 0) return 1;
    std::int32_t result = getAt(last, out);
    while (skipping != 0) {
        // A 1 while standing on the rows means the result ended before the counted position, so
        // the walk goes on backwards. Once stepPrev has reached the insert set, a 1 means that
        // nothing is left, and the loop ends.
        const bool positionedOnRows = navigationMode == inScrollWindow || navigationMode == byCursor;
        if (!((result == 0 && passesOver(out)) || (result == 1 && positionedOnRows))) break;
        result = stepPrev(out);
    }
    return result;
}

// Looks forward from a hidden object, so the object delivered may stand at a later position than
// the one asked for.
std::int32_t NBwCont::getValidAt(std::int32_t position, SPtr<NBwClass>& out)
{
    checkData();
    return skipWhile(getAt(position, out), out, [this](SPtr<NBwClass>& o) { return stepNext(o); });
}

// Steps count visible objects only, since prevObject and nextObject pass over the hidden ones.
// With 0 steps the result is that of getValidAt. The first result other than 0 ends the walk; out
// may then still hold the object of the step before.
std::int32_t NBwCont::getAtRelative(std::int32_t position, std::int32_t steps, SPtr<NBwClass>& out)
{
    std::int32_t result = getValidAt(position, out);
    for (std::int32_t n = 0; result == 0 && n < std::abs(steps); ++n)
        result = steps < 0 ? prevObject(out) : nextObject(out);
    return result;
}

std::int32_t NBwCont::getItem(const std::string& value, SPtr<NBwClass>& out)
{
    checkData();
    if (!selection) raiseError(VxMsgBadOperationNoSelection);
    if (selection->getOrderEltCount() == 0) raiseError(VxMsgOrderByRequired, "getIndexOf");
    // Cleared first, and set again only for a match, so a result of 1 or 2 leaves the caller with
    // a null object.
    out = nullptr;
    // The extra condition goes into a copy; the container's own query, which its cursors read by,
    // has to stay as it is.
    SPtr<NBaSelInfo> before(new NBaSelInfo(*selection));
    const NBaSelOrderElt* first = before->getOrderElt(0);
    NBaSelAttr* node = first->valueNode;
    // A text that is no value of the attribute's domain names no object.
    const SPtr<NBwData> probe = NBwData::make(node->attribute);
    std::int32_t comparison = 0;
    if (!probe || probe->compareText(value, comparison, 1) != 1) return 1;
    // The rows that come before the value in the container's order.
    before->addCondition(selKindAnd, std::make_unique<NBaSelCompare>(
                                         first->ascending != 0 ? selOpLess : selOpGreater,
                                         std::make_unique<NBaSelAttrExpr>(node),
                                         std::make_unique<NBaSelConst>(value, node->attribute), 0));
    // The count of earlier rows is the offset of the wanted one. With 2 inserts and 3 rows before
    // the value, position 5 is read, which getAt maps to fetch index 5 - 2 + 1 = 4, the row after
    // those three.
    std::int32_t count = 0;
    if (core().getDbConnection()->getCount(classDesc, *before, count, subsidiaryMode, subsidiaryId,
                                           subsidiaryGroupId) != 1)
        return 2;
    const auto inserts = static_cast<std::int32_t>(insertSet.size());
    SPtr<NBwClass> found;
    const std::int32_t result =
        skipWhile(getAt(inserts + count, found), found, [this](SPtr<NBwClass>& o) { return stepNext(o); });
    if (result != 0) return result;
    // Only an object whose first ordering attribute holds the value is the
    // one of the key.
    const std::int32_t index = found->getClassDesc()->getAttrIndex(node->attribute->getName(), 0);
    // The index was looked up by name in the class of the object found, not in the container's
    // class, because the object may be of a derived class.
    if (index < 0) return 1;
    found->ensureLoaded(index);
    const SPtr<NBwData> held = found->getClassData()->getValue(index);
    if (!held || held->isNull() || held->compareText(value, comparison, 1) != 1 || comparison != 0) return 1;
    out = found;
    return 0;
}

// ---- The steps ---------------------------------------------------------------------------

std::int32_t NBwCont::fetchByCursor(SPtr<NBwClass>& out)
{
    // Set before the cursor is chosen, so that the container counts as standing on the rows even
    // when the read fails or finds the end; lastObject relies on this.
    navigationMode = byCursor;
    const std::int32_t ready = selectCursor(forward, fetchIndex);
    // Translates the codes of the cursor calls, where 1 is success, 0 a failure and 2 nothing to
    // read, into those of the container: 2 for a failure, 1 for no object.
    if (ready == 0) return 2;
    if (ready == 2) return 1;
    return fetchAt(fetchIndex, out);
}

std::int32_t NBwCont::stepNext(SPtr<NBwClass>& out)
{
    core().countStatistic(VxTotalContainerAccesses);
    if (navigationMode == notPositioned) {
        navigationMode = inInsertSet;
        insertIndex = -1;
    }
    if (navigationMode == inInsertSet) {
        ++insertIndex;
        // Past the last inserted object the same call goes on to the rows: fetchIndex becomes 0
        // and is then raised to 1, so no step is lost between the two parts.
        if (insertIndex < static_cast<std::int32_t>(insertSet.size())) {
            out = insertSet[static_cast<std::size_t>(insertIndex)];
            return 0;
        }
        fetchIndex = 0;
    }
    // An unknown count (-1) never stops.
    if (static_cast<std::uint32_t>(dbCount) < static_cast<std::uint32_t>(fetchIndex)) return 1;
    // May go one past the end, but no further once the count is known. With 5 rows, a step from
    // row 5 sets 6 and finds nothing; the next call stops at 5 < 6. A stepPrev from there gives
    // row 5 again.
    ++fetchIndex;
    if (inWindow(fetchIndex)) return fetchFromWindow(false, out);
    return fetchByCursor(out);
}

std::int32_t NBwCont::stepPrev(SPtr<NBwClass>& out)
{
    core().countStatistic(VxTotalContainerAccesses);
    if (navigationMode == notPositioned) return 1;
    // Within the insert set a step back moves one object back.
    if (navigationMode != inInsertSet) {
        if (fetchIndex > 0) --fetchIndex;
        if (inWindow(fetchIndex)) return fetchFromWindow(true, out);
        // Index 0 lies before the first row, so the walk moves into the insert set from one past
        // its end. With 3 inserts, insertIndex becomes 3 and is lowered to 2 below, the last
        // inserted object.
        if ((navigationMode == inScrollWindow && windowStart == 0) || fetchIndex == 0) {
            navigationMode = inInsertSet;
            insertIndex = static_cast<std::int32_t>(insertSet.size());
        }
    }
    if (navigationMode != inInsertSet) return fetchByCursor(out);
    // The insert set may have shrunk since the last step; without the limit the index could point
    // past its end.
    insertIndex = std::min(insertIndex, static_cast<std::int32_t>(insertSet.size()));
    if (insertIndex <= 0) return 1;
    --insertIndex;
    out = insertSet[static_cast<std::size_t>(insertIndex)];
    return 0;
}

std::int32_t NBwCont::stepFirst(SPtr<NBwClass>& out)
{
    core().countStatistic(VxTotalContainerAccesses);
    if (!insertSet.empty()) {
        fetchIndex = 0;
        insertIndex = 0;
        navigationMode = inInsertSet;
        out = insertSet.front();
        return 0;
    }
    // The window serves only when it begins with row 1; a window further on cannot give the first
    // row, and a cursor has to read it.
    if (windowStart == 1 && !scrollWindow.empty()) {
        windowCursorNode = scrollWindow.begin();
        windowCursorIndex = 1;
        navigationMode = inScrollWindow;
        fetchIndex = 1;
        out = *windowCursorNode;
        return 0;
    }
    fetchIndex = 1;
    return fetchByCursor(out);
}

std::int32_t NBwCont::getAt(std::int32_t position, SPtr<NBwClass>& out)
{
    core().countStatistic(VxTotalContainerAccesses);
    if (position < 0) return 2;
    // Asks for the size without making a database count. When it is unknown (-1) the check is left
    // out, and the cursor finds out whether the row exists.
    const std::int32_t size = sizeOf(0, 1);
    if (size >= 0 && position >= size + static_cast<std::int32_t>(removeSet.size())) return 1;
    const auto inserts = static_cast<std::int32_t>(insertSet.size());
    if (position >= inserts) {
        fetchIndex = position - inserts + 1;
        if (inWindow(fetchIndex)) return fetchFromWindow(false, out);
        return fetchByCursor(out);
    }
    QYX_TRACE(2, "NBwCont::getAt(): Accessing container from inserts at position " << position);
    insertIndex = position;
    navigationMode = inInsertSet;
    out = insertSet[static_cast<std::size_t>(position)];
    return 0;
}

// ---- The scroll window ---------------------------------------------------------------

bool NBwCont::inWindow(std::int32_t index) const
{
    // The bounds mean nothing while the window is empty, hence the test for that first.
    return !scrollWindow.empty() && index >= windowStart && index <= windowEnd;
}

std::int32_t NBwCont::fetchFromWindow(bool backwards, SPtr<NBwClass>& out)
{
    QYX_TRACE(2, "Fetch from scroll window.");
    navigationMode = inScrollWindow;
    // Needs fetchIndex inside the window. Without a remembered node the walk starts at the nearer
    // end: in a window of rows 11 to 20, row 18 is 2 from the end and 7 from the start, so it
    // starts at the back.
    if (windowCursorNode == scrollWindow.end()) {
        if (windowEnd - fetchIndex < fetchIndex - windowStart) {
            windowCursorNode = std::prev(scrollWindow.end());
            windowCursorIndex = windowEnd;
        } else {
            windowCursorNode = scrollWindow.begin();
            windowCursorIndex = windowStart;
        }
    }
    QYX_TRACE(5, "Start @ fetchIndex: " << fetchIndex << " scrollIndex: " << windowCursorIndex
                                       << " scrollStart: " << windowStart << " scrollEnd: " << windowEnd);
    while (windowCursorIndex < fetchIndex) {
        ++windowCursorNode;
        ++windowCursorIndex;
    }
    while (windowCursorIndex > fetchIndex) {
        --windowCursorNode;
        --windowCursorIndex;
    }
    out = *windowCursorNode;
    // The node is moved on in the reading direction, so that the next step the same way finds its
    // object without a walk. Stepping back from the first node is not allowed for a list iterator,
    // so end() marks that case.
    if (!backwards) {
        ++windowCursorNode;
        ++windowCursorIndex;
    } else if (windowCursorNode != scrollWindow.begin()) {
        --windowCursorNode;
        --windowCursorIndex;
    } else {
        windowCursorNode = scrollWindow.end();
    }
    checkWindowCursor();
    return 0;
}

void NBwCont::checkWindowCursor()
{
    // Keeps node and index in step: end() stands for no remembered node, with index 0. It has to
    // run after each change of the bounds or the node.
    if (windowCursorNode == scrollWindow.end() || windowCursorIndex < windowStart || windowCursorIndex > windowEnd) {
        windowCursorNode = scrollWindow.end();
        windowCursorIndex = 0;
    }
}

void NBwCont::accountWindow(std::int32_t delta)
{
    if (delta != 0 && fixedScrollWindow == 0) core().addScrollWindowSize(delta);
}

void NBwCont::popWindowFront()
{
    // The node is let go before its entry is erased, or the iterator would dangle. Callers run
    // checkWindowCursor afterwards to clear the index as well. The window must not be empty.
    if (windowCursorNode == scrollWindow.begin()) windowCursorNode = scrollWindow.end();
    scrollWindow.pop_front();
    ++windowStart;
}

void NBwCont::popWindowBack()
{
    if (windowCursorNode == std::prev(scrollWindow.end())) windowCursorNode = scrollWindow.end();
    scrollWindow.pop_back();
    --windowEnd;
}

void NBwCont::appendToWindow(const SPtr<NBwClass>& object, std::int32_t index)
{
    if (scrollSize == 0) return;
    // The unlimited size -1 becomes the largest unsigned value, so no entry is ever pushed out.
    const auto capacity = static_cast<std::uint32_t>(scrollSize);
    const auto before = static_cast<std::int32_t>(scrollWindow.size());
    // A backward fill can leave more than the capacity. Each append then takes out two entries for
    // one put in, so the window shrinks back step by step. A window of 6 that is just full slides
    // instead: rows 1 to 6 become 2 to 7.
    if (scrollWindow.size() > capacity) popWindowFront();
    if (scrollWindow.empty()) windowStart = windowEnd = index;
    scrollWindow.push_back(object);
    windowEnd = index;
    if (scrollWindow.size() > capacity) popWindowFront();
    checkWindowCursor();
    accountWindow(static_cast<std::int32_t>(scrollWindow.size()) - before);
}

void NBwCont::prependToWindow(const std::vector<SPtr<NBwClass>>& objects)
{
    QYX_TRACE(4, "Inserting " << objects.size() << " object(s) in window.");
    const auto before = static_cast<std::int32_t>(scrollWindow.size());
    // Pushed in reverse, so that rows 9, 10 and 11 end up in ascending order before row 12.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) scrollWindow.push_front(*it);
    windowStart -= static_cast<std::int32_t>(objects.size());
    // An unlimited window has no limit here either.
    if (scrollSize != unlimitedWindow) {
        const std::size_t limit = static_cast<std::size_t>(scrollSize) + backwardFillSlack;
        while (scrollWindow.size() > limit) popWindowBack();
    }
    checkWindowCursor();
    accountWindow(static_cast<std::int32_t>(scrollWindow.size()) - before);
}

void NBwCont::releaseWindow()
{
    const auto count = static_cast<std::int32_t>(scrollWindow.size());
    windowCursorNode = scrollWindow.end();
    scrollWindow.clear();
    windowStart = windowEnd = 0;
    windowCursorIndex = 0;
    // Given back after the window is empty, so that a release it triggers
    // never picks this window again.
    accountWindow(-count);
}

void NBwCont::endOfRows()
{
    // At the end of the result the cursor's position is the number of rows. Callers return
    // directly after this, because the cursors may be gone.
    if (dbCount < 0) dbCount = static_cast<std::int32_t>(currentCursor->getPosition());
    // The whole result is in memory: the cursors are no longer needed.
    if (static_cast<std::int32_t>(scrollWindow.size()) == dbCount) deleteCursors();
}

std::int32_t NBwCont::fetchAt(std::int32_t index, SPtr<NBwClass>& out)
{
    const std::uint32_t wanted = static_cast<std::uint32_t>(index);
    // The cursor must stand before the wanted row, as the differences are unsigned. An unlimited
    // window gives the largest block, so nothing is skipped and every row on the way is kept.
    const std::uint32_t block =
        static_cast<std::uint32_t>(scrollSize) <= 1 ? 1 : static_cast<std::uint32_t>(scrollSize);
    needsFill = 0;
    std::uint32_t read = currentCursor->getPosition();
    // A far jump skips to one block before the target. With a window of 6, a cursor at 0 and row
    // 20 wanted, 14 rows are skipped and rows 15 to 20 are read.
    if (wanted - read > block) {
        const std::int32_t skipped = currentCursor->skip(static_cast<std::int32_t>(wanted - block - read));
        if (skipped == 0) return 2;
        if (skipped == 2) {
            dbCount = static_cast<std::int32_t>(currentCursor->getPosition());
            if (static_cast<std::int32_t>(scrollWindow.size()) == dbCount) deleteCursors();
            return 1;
        }
        read = currentCursor->getPosition();
    }
    const std::uint32_t n = std::min(wanted - read, block);
    const auto p = static_cast<std::int32_t>(read);
    // Rows p + 1 .. p + n that end directly before the window's start.
    const bool backward = p > 0 && p < windowStart && windowStart - static_cast<std::int32_t>(n) == p + 1 &&
                          !scrollWindow.empty();
    // Rows that neither continue the window at its end nor join it in front would leave a gap in
    // its numbering, so the old window has to go.
    const bool newWindow = p != windowEnd && !backward && scrollSize != 0;
    std::vector<SPtr<NBwClass>> collected;
    for (std::uint32_t k = 0; k < n; ++k) {
        QYX_TRACE(5, "Going to fetch an object on offset: " << currentCursor->getPosition() + 1);
        SPtr<NBwClass> object;
        const std::int32_t result = currentCursor->fetch(object, skipping);
        if (result == 0) return 2;
        if (result == 2) {
            endOfRows();
            return 1;
        }
        object->setInContainer();
        // The old window is released only once a first row has arrived; a failure or an immediate
        // end of the rows leaves it in place.
        if (k == 0 && newWindow) {
            QYX_TRACE(4, "Made new scroll window.");
            releaseWindow();
        }
        if (backward)
            collected.push_back(object);
        else
            appendToWindow(object, static_cast<std::int32_t>(currentCursor->getPosition()));
        // The last row of the block is the wanted one. When the loop ends early, out may hold an
        // earlier row, so it counts only with a result of 0.
        out = object;
    }
    if (backward) prependToWindow(collected);
    return 0;
}

// ---- Cursors ---------------------------------------------------------------------------

std::int32_t NBwCont::selectCursor(std::int32_t direction, std::int32_t index)
{
    if (currentCursor != nullptr) {
        currentCursor = nullptr;
        NBwCursor* best = nullptr;
        std::uint32_t bestDistance = 0;
        // Takes the open cursor with the smallest distance, the newest among equals. A distance of
        // 0 rules a cursor out, and 1 cannot be bettered.
        for (auto it = cursors.rbegin(); it != cursors.rend(); ++it) {
            if ((*it)->getState() != NBwCursor::stateOpen) continue;
            const std::uint32_t distance = (*it)->distanceTo(direction, index);
            if (distance == 0 || (best != nullptr && distance >= bestDistance)) continue;
            best = it->get();
            bestDistance = distance;
            if (distance == 1) break;
        }
        if (best != nullptr) {
            currentCursor = best;
            QYX_TRACE(4, "Found cursor diff: " << bestDistance);
            return 1;
        }
    }
    // A closed cursor is opened again before a new one is made, so that
    // the container keeps to its number of cursors.
    const auto reopen = [this](NBwCursor& cursor) {
        if (cursor.isOpen()) cursor.close();
        currentCursor = &cursor;
        return cursor.open();
    };
    for (auto it = cursors.rbegin(); it != cursors.rend(); ++it) {
        if ((*it)->getState() != NBwCursor::stateOpen && (*it)->canServe(direction, selection.get()))
            return reopen(**it);
    }
    // At the limit even an open cursor is closed and started again. When none can serve the
    // direction and query, a new one is made in spite of the limit.
    if (static_cast<std::int32_t>(cursors.size()) >= core().nrOfCursorsOnContainer) {
        for (auto it = cursors.rbegin(); it != cursors.rend(); ++it) {
            if ((*it)->canServe(direction, selection.get())) return reopen(**it);
        }
    }
    return newCursor(direction);
}

std::int32_t NBwCont::newCursor(std::int32_t direction)
{
    // Without a query there are no rows: fetchByCursor turns this 2 into 1, and the container ends
    // after its insert set.
    if (!selection || selection->getSelectionType() == 0) return 2;
    cursorBlockSize = 32;
    const SPtr<NBwClDesc> cls =
        classDesc->getViewMainDesc() != nullptr ? SPtr<NBwClDesc>(classDesc->getViewMainDesc()) : classDesc;
    auto cursor = std::make_unique<NBwCursor>(direction, cls, selection, static_cast<std::uint32_t>(cursorBlockSize),
                                              static_cast<std::uint32_t>(maxResultSize), subsidiaryMode,
                                              subsidiaryGroupId, subsidiaryId);
    currentCursor = cursor.get();
    const std::int32_t result = cursor->open();
    if (result == 1) {
        cursorTransaction = core().getDbConnection()->getTransNumber();
        cursors.push_back(std::move(cursor));
    } else {
        // The cursor was not handed to the list and is destroyed on return, so the plain pointer
        // to it must not stay behind.
        currentCursor = nullptr;
    }
    return result;
}
