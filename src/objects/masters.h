// Masters: the units of work of a session. Every business object that one
// unit of work changes, deletes, inserts or depends on is filed under its
// master id in the session's master list, a singly linked list of nodes in
// ascending master id, each holding the objects of one id. Confirm, cancel
// and the mandatory check build a confirm list from a master: one entry per
// object with the action the object's state asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"

class NBaSession;
class NBwClass;

using NBwClassSPtrArray = SPtrArray<NBwClass>;
QYX_DECLARE_RUNTIME_CLASS_NAMED(NBwClassSPtrArray)

// The objects filed under one master id, each once, in the order they were
// first filed; counted references. `members` indexes the array, so that
// filing many objects under one master costs the same per object.
class NBaDepend : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaDepend)
public:
    NBaDepend() = default;
    NBaDepend(const NBaDepend&) = delete;
    NBaDepend& operator=(const NBaDepend&) = delete;
    ~NBaDepend() override;

    NBwClassSPtrArray objects;
    std::unordered_set<const NBwClass*> members;
};

// One node of the master list. A node exists only while its array is not
// empty.
struct NBaMasterNode {
    explicit NBaMasterNode(std::int32_t id) : masterId(id) {}

    std::int32_t masterId;
    NBaDepend depend;
    std::unique_ptr<NBaMasterNode> next;
};

// One entry of a confirm list: the object and what the confirm does with it.
class NBwConfirm : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBwConfirm)
public:
    enum Action : std::int32_t {
        actionInsert = 0,
        actionUpdate = 1,
        actionDelete = 2,
        actionCheck = 4,  // the row must still be as read
        actionNothing = 5,
    };

    NBwConfirm(const SPtr<NBwClass>& object_, std::int32_t action_);
    ~NBwConfirm() override;

    SPtr<NBwClass> object;
    std::int32_t action;
};

// The entries a confirm, cancel or mandatory check works through, in order;
// the list owns them.
class NBwConfirmList : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBwConfirmList)
public:
    NBwConfirmList() = default;
    NBwConfirmList(const NBwConfirmList&) = delete;
    NBwConfirmList& operator=(const NBwConfirmList&) = delete;
    ~NBwConfirmList() override;

    // Adds the action for the object, merged with the object's entries: 1
    // when an entry of the object decided (kept or replaced in place), 0
    // when a new entry was appended.
    std::int32_t add(const SPtr<NBwClass>& object, std::int32_t action);

    std::int32_t getSize() const noexcept { return static_cast<std::int32_t>(entries.size()); }
    NBwConfirm& getAt(std::int32_t index) const { return *entries.at(static_cast<std::size_t>(index)); }

private:
    std::vector<std::unique_ptr<NBwConfirm>> entries;
};

// Files the object under the master id (once; a new node is linked in at
// its place in the order when the id has none).
void enterMasterList(NBaSession& session, const SPtr<NBwClass>& object, std::int32_t masterId);
// Takes the object out of the node of the master id; an emptied node goes.
void leaveMasterList(NBaSession& session, const NBwClass& object, std::int32_t masterId);
// The number of objects filed under the master id.
std::int32_t countMasterObjects(const NBaSession& session, std::int32_t masterId);
// Appends the objects of the master id, in their order.
void getMasterObjects(const NBaSession& session, std::int32_t masterId, NBwClassSPtrArray& objects);
// Appends the objects of the master id that are not persistent; for -1 those
// of every master, in ascending master id.
void getNewObjects(const NBaSession& session, std::int32_t masterId, NBwClassSPtrArray& objects);
// Adds every object of the master id to the list with its confirm action.
void buildConfirmList(const NBaSession& session, std::int32_t masterId, NBwConfirmList& list);
// Adds the object with the action its state asks for, unless its class is
// not persistent.
void getConfirmAction(const SPtr<NBwClass>& object, NBwConfirmList& list);
// Empties the master list, releasing every object, which is left without
// master; traces when it was not empty.
void dropAllMasterLists(NBaSession& session);
