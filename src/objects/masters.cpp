/*
 * Files objects by master id in the session's list and turns the objects of one id into a confirm
 * list. Entering and leaving walk the list to the same sorted position and change the object array
 * and its member set together, since the set decides whether an object is already filed. The
 * counting and collecting functions only read the list and append to the caller's array. For a
 * confirm, getConfirmAction derives an action from each object's state, and NBwConfirmList::add
 * weighs it against the entries already there.
 */
#include "objects/masters.h"

#include <utility>

#include "foundation/trace.h"
#include "objects/bw_class.h"
#include "objects/session.h"

QYX_IMPLEMENT_RUNTIME_CLASS_NAMED(NBwClassSPtrArray, "NBwClassSPtrArray", NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaDepend, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwConfirm, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwConfirmList, NBaObject, 0xFFFF)

namespace {

// The ascending order lets the search stop early: with ids 2, 5 and 9, a search for 6 stops at 9
// and answers null. The node stays owned by the list, so the pointer is good only until that node
// is removed.
NBaMasterNode* findNode(const NBaSession& session, std::int32_t masterId)
{
    NBaMasterNode* node = session.getMasterList().get();
    while (node != nullptr && node->masterId < masterId) node = node->next.get();
    return node != nullptr && node->masterId == masterId ? node : nullptr;
}

std::int32_t indexOf(const NBwClassSPtrArray& objects, const NBwClass& object)
{
    for (int index = 0; index < objects.getSize(); ++index) {
        if (objects.getAt(index).get() == &object) return index;
    }
    return -1;
}

void appendAll(const NBaDepend& depend, NBwClassSPtrArray& out, bool newOnly)
{
    const NBwClassSPtrArray& objects = depend.objects;
    for (int index = 0; index < objects.getSize(); ++index) {
        const SPtr<NBwClass> object = objects.getAt(index);
        if (!newOnly || object->isPersistent() == 0) out.add(object);
    }
}

}  // namespace

NBaDepend::~NBaDepend() = default;

NBwConfirm::NBwConfirm(const SPtr<NBwClass>& object_, std::int32_t action_) : object(object_), action(action_) {}

NBwConfirm::~NBwConfirm() = default;

NBwConfirmList::~NBwConfirmList() = default;

std::int32_t NBwConfirmList::add(const SPtr<NBwClass>& object, std::int32_t action)
{
    for (auto& entry : entries) {
        if (entry->object.get() != object.get()) continue;
        const std::int32_t existing = entry->action;
        if (action == existing) continue;
        // A delete outranks any other action, and a check gives way to any other. The entry is
        // replaced in place, so an update followed by a delete leaves the delete at the update's
        // position.
        if (action == NBwConfirm::actionDelete || existing == NBwConfirm::actionCheck) {
            entry = std::make_unique<NBwConfirm>(object, action);
            return 1;
        }
        if (action == NBwConfirm::actionCheck) continue;
        // An insert does not override an earlier delete: the search goes on, and if no later entry
        // of the object decides, the insert is appended behind the delete.
        if (existing == NBwConfirm::actionDelete && action == NBwConfirm::actionInsert) continue;
        // The entry already there covers the new action, as when an update follows an insert: the
        // insert stays.
        return 1;
    }
    entries.push_back(std::make_unique<NBwConfirm>(object, action));
    return 0;
}

void enterMasterList(NBaSession& session, const SPtr<NBwClass>& object, std::int32_t masterId)
{
    // The walk holds the pointer that owns the next node, not the node itself, so linking at the
    // head and in the middle are the same step.
    std::unique_ptr<NBaMasterNode>* link = &session.getMasterList();
    while (*link && (*link)->masterId < masterId) link = &(*link)->next;
    if (!*link || (*link)->masterId != masterId) {
        auto node = std::make_unique<NBaMasterNode>(masterId);
        // The new node must take over the rest of the list before it is put in place; otherwise
        // the assignment would destroy that rest.
        node->next = std::move(*link);
        *link = std::move(node);
    }
    NBaDepend& depend = (*link)->depend;
    // The insert into the set tells whether the object is new here, which spares a search of the
    // array; filing it again changes nothing.
    if (depend.members.insert(object.get()).second) depend.objects.add(object);
}

void leaveMasterList(NBaSession& session, const NBwClass& object, std::int32_t masterId)
{
    std::unique_ptr<NBaMasterNode>* link = &session.getMasterList();
    while (*link && (*link)->masterId < masterId) link = &(*link)->next;
    if (!*link || (*link)->masterId != masterId) return;
    NBaDepend& depend = (*link)->depend;
    if (depend.members.erase(&object) == 0) return;
    NBwClassSPtrArray& objects = depend.objects;
    const std::int32_t index = indexOf(objects, object);
    // The array may hold the last reference: the node goes after the
    // object is out of it, and the object is released last.
    SPtr<NBwClass> keep;
    if (index >= 0) {
        keep = objects.getAt(index);
        objects.removeAt(index);
    }
    // Replacing the node by its successor frees it, so the references to its depend and array must
    // not be used after this line.
    if (objects.getSize() == 0) *link = std::move((*link)->next);
}

std::int32_t countMasterObjects(const NBaSession& session, std::int32_t masterId)
{
    const NBaMasterNode* node = findNode(session, masterId);
    return node != nullptr ? node->depend.objects.getSize() : 0;
}

void getMasterObjects(const NBaSession& session, std::int32_t masterId, NBwClassSPtrArray& objects)
{
    if (const NBaMasterNode* node = findNode(session, masterId)) appendAll(node->depend, objects, false);
}

void getNewObjects(const NBaSession& session, std::int32_t masterId, NBwClassSPtrArray& objects)
{
    if (masterId != -1) {
        if (const NBaMasterNode* node = findNode(session, masterId)) appendAll(node->depend, objects, true);
        return;
    }
    // A master id of -1 names no single node here; it collects from the whole list.
    for (const NBaMasterNode* node = session.getMasterList().get(); node != nullptr; node = node->next.get())
        appendAll(node->depend, objects, true);
}

void buildConfirmList(const NBaSession& session, std::int32_t masterId, NBwConfirmList& list)
{
    const NBaMasterNode* node = findNode(session, masterId);
    if (node == nullptr) return;
    const NBwClassSPtrArray& objects = node->depend.objects;
    for (int index = 0; index < objects.getSize(); ++index) getConfirmAction(objects.getAt(index), list);
}

void getConfirmAction(const SPtr<NBwClass>& object, NBwConfirmList& list)
{
    if (!object->getClassDesc() || !object->getClassDesc()->isPersistent()) return;
    // The order of the tests is the precedence: an object both inserted and deleted gets the
    // delete, and the check is left for objects with no change of their own. An object in none of
    // these states is still listed, with actionNothing.
    std::int32_t action = NBwConfirm::actionNothing;
    if (object->isDeleted() != 0)
        action = NBwConfirm::actionDelete;
    else if (object->isInserted() != 0)
        action = NBwConfirm::actionInsert;
    else if (object->isModified() != 0)
        action = NBwConfirm::actionUpdate;
    else if (object->isDependent() != 0)
        action = NBwConfirm::actionCheck;
    list.add(object, action);
}

void dropAllMasterLists(NBaSession& session)
{
    // A reference to the session's own head, so each step below shortens the real list.
    std::unique_ptr<NBaMasterNode>& head = session.getMasterList();
    if (!head) return;
    QYX_TRACE(2, "There were open transactions left!!!");
    while (head) {
        // An object outside the lists has no master: one still held
        // elsewhere is filed again by its next setMaster.
        NBwClassSPtrArray& objects = head->depend.objects;
        for (int index = 0; index < objects.getSize(); ++index) objects.getAt(index)->setMasterId(-1);
        // Moving the successor up frees one node per pass, so a long list is not destroyed through
        // nested destructor calls.
        head = std::move(head->next);
    }
}
