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

NBaMasterNode* findNode(const NBaSession& session, std::int32_t masterId)
{
    NBaMasterNode* node = session.getMasterList().get();
    while (node != nullptr && node->masterId < masterId) node = node->next.get();
    return node != nullptr && node->masterId == masterId ? node : nullptr;
}

void appendAll(const NBaDepend& depend, NBwClassSPtrArray& out, bool newOnly)
{
    depend.forEach([&](const SPtr<NBwClass>& object) {
        if (!newOnly || object->isPersistent() == 0) out.add(object);
    });
}

}  // namespace

// ---- Index of objects --------------------------------------------------------------------

std::size_t NBaIdentityIndex::home(const void* object) const noexcept
{
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (slots.size() - 1);
}

std::int32_t NBaIdentityIndex::find(const void* object) const noexcept
{
    if (slots.empty()) return -1;
    for (std::size_t i = home(object);; i = (i + 1) & (slots.size() - 1)) {
        if (slots[i].object == object) return slots[i].number;
        if (slots[i].object == nullptr) return -1;
    }
}

void NBaIdentityIndex::put(const void* object, std::int32_t number)
{
    for (int round = 0; round < 2; ++round) {
        if (!slots.empty()) {
            std::size_t i = home(object);
            while (slots[i].object != nullptr && slots[i].object != object) i = (i + 1) & (slots.size() - 1);
            // A new object needs a free slot beside every used one.
            if (slots[i].object == object || static_cast<std::size_t>(used + 1) * 2 <= slots.size()) {
                if (slots[i].object == nullptr) ++used;
                slots[i] = Slot{object, number};
                return;
            }
        }
        grow();
    }
}

void NBaIdentityIndex::erase(const void* object) noexcept
{
    if (slots.empty()) return;
    const std::size_t mask = slots.size() - 1;
    std::size_t i = home(object);
    while (slots[i].object != object) {
        if (slots[i].object == nullptr) return;
        i = (i + 1) & mask;
    }
    // Moves back every later slot of the run that may sit in the gap.
    for (std::size_t j = (i + 1) & mask; slots[j].object != nullptr; j = (j + 1) & mask) {
        const std::size_t wanted = home(slots[j].object);
        if (((j - wanted) & mask) >= ((j - i) & mask)) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i] = Slot{};
    --used;
}

void NBaIdentityIndex::clear() noexcept
{
    std::vector<Slot>().swap(slots);
    used = 0;
}

void NBaIdentityIndex::grow()
{
    std::vector<Slot> old(std::max<std::size_t>(16, slots.size() * 2));
    old.swap(slots);
    used = 0;
    for (const Slot& slot : old) {
        if (slot.object != nullptr) put(slot.object, slot.number);
    }
}

// ---- Objects of a master -----------------------------------------------------------------

NBaDepend::~NBaDepend() = default;

bool NBaDepend::add(const SPtr<NBwClass>& object)
{
    if (index.find(object.get()) >= 0) return false;
    places.push_back(object);
    try {
        index.put(object.get(), static_cast<std::int32_t>(places.size() - 1));
    } catch (...) {
        places.pop_back();
        throw;
    }
    ++count;
    return true;
}

bool NBaDepend::remove(const NBwClass& object, SPtr<NBwClass>& kept)
{
    const std::int32_t place = index.find(&object);
    if (place < 0) return false;
    kept = std::move(places[static_cast<std::size_t>(place)]);
    index.erase(&object);
    --count;
    if (count == 0) {
        places.clear();
    } else if (places.size() > 32 && places.size() > 2 * static_cast<std::size_t>(count)) {
        pack();
    }
    return true;
}

void NBaDepend::pack()
{
    std::size_t to = 0;
    for (std::size_t from = 0; from < places.size(); ++from) {
        if (!places[from]) continue;
        if (to != from) places[to] = std::move(places[from]);
        // The index holds a place for every object already: no allocation.
        index.put(places[to].get(), static_cast<std::int32_t>(to));
        ++to;
    }
    places.resize(to);
}

// ---- Confirm lists -----------------------------------------------------------------------

NBwConfirm::NBwConfirm(const SPtr<NBwClass>& object_, std::int32_t action_) : object(object_), action(action_) {}

NBwConfirm::~NBwConfirm() = default;

NBwConfirmList::~NBwConfirmList() = default;

std::int32_t NBwConfirmList::add(const SPtr<NBwClass>& object, std::int32_t action)
{
    // Only the object's own entries take part, in their order.
    std::int32_t last = -1;
    for (std::int32_t at = firstOfObject.find(object.get()); at >= 0; at = nextOfObject[static_cast<std::size_t>(at)]) {
        last = at;
        NBwConfirm& entry = entries[static_cast<std::size_t>(at)];
        const std::int32_t existing = entry.action;
        if (action == existing) continue;
        if (action == NBwConfirm::actionDelete || existing == NBwConfirm::actionCheck) {
            entry = NBwConfirm(object, action);
            return 1;
        }
        if (action == NBwConfirm::actionCheck) continue;
        if (existing == NBwConfirm::actionDelete && action == NBwConfirm::actionInsert) continue;
        return 1;
    }
    const auto added = static_cast<std::int32_t>(entries.size());
    nextOfObject.push_back(-1);
    try {
        entries.emplace_back(object, action);
        if (last < 0) firstOfObject.put(object.get(), added);
    } catch (...) {
        if (entries.size() > nextOfObject.size() - 1) entries.pop_back();
        nextOfObject.pop_back();
        throw;
    }
    if (last >= 0) nextOfObject[static_cast<std::size_t>(last)] = added;
    return 0;
}

// ---- Master lists ------------------------------------------------------------------------

void enterMasterList(NBaSession& session, const SPtr<NBwClass>& object, std::int32_t masterId)
{
    std::unique_ptr<NBaMasterNode>* link = &session.getMasterList();
    while (*link && (*link)->masterId < masterId) link = &(*link)->next;
    if (!*link || (*link)->masterId != masterId) {
        auto node = std::make_unique<NBaMasterNode>(masterId);
        node->next = std::move(*link);
        *link = std::move(node);
    }
    (*link)->depend.add(object);
}

void leaveMasterList(NBaSession& session, const NBwClass& object, std::int32_t masterId)
{
    std::unique_ptr<NBaMasterNode>* link = &session.getMasterList();
    while (*link && (*link)->masterId < masterId) link = &(*link)->next;
    if (!*link || (*link)->masterId != masterId) return;
    // The array may hold the last reference: the node goes after the
    // object is out of it, and the object is released last.
    SPtr<NBwClass> keep;
    NBaDepend& depend = (*link)->depend;
    depend.remove(object, keep);
    if (depend.getCount() == 0) *link = std::move((*link)->next);
}

std::int32_t countMasterObjects(const NBaSession& session, std::int32_t masterId)
{
    const NBaMasterNode* node = findNode(session, masterId);
    return node != nullptr ? node->depend.getCount() : 0;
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
    for (const NBaMasterNode* node = session.getMasterList().get(); node != nullptr; node = node->next.get())
        appendAll(node->depend, objects, true);
}

void buildConfirmList(const NBaSession& session, std::int32_t masterId, NBwConfirmList& list)
{
    const NBaMasterNode* node = findNode(session, masterId);
    if (node == nullptr) return;
    node->depend.forEach([&list](const SPtr<NBwClass>& object) { getConfirmAction(object, list); });
}

void getConfirmAction(const SPtr<NBwClass>& object, NBwConfirmList& list)
{
    if (!object->getClassDesc() || !object->getClassDesc()->isPersistent()) return;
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
    std::unique_ptr<NBaMasterNode>& head = session.getMasterList();
    if (!head) return;
    QYX_TRACE(2, "There were open transactions left!!!");
    while (head) {
        // An object outside the lists has no master: one still held
        // elsewhere is filed again by its next setMaster.
        head->depend.forEach([](const SPtr<NBwClass>& object) { object->setMasterId(-1); });
        head = std::move(head->next);
    }
}
