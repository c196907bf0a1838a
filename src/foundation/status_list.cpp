/*
 * Links status pointers into a list whose nodes come from preallocated blocks. Insertions take a
 * node through newNode and single removals give it back through freeNode; these two adjust the
 * count, while their callers repair the neighbours, head and tail. A position holds good until its
 * node is removed, after which the same node may return with another status.
 */
#include "foundation/status_list.h"

#include <algorithm>

QYX_IMPLEMENT_RUNTIME_CLASS(NBaStatusPtrList, NBaObject, 0xFFFF)

NBaStatusPtrList::NBaStatusPtrList(std::int32_t nodeBlockSize) : blockSize(std::max<std::int32_t>(nodeBlockSize, 1)) {}

NBaStatusPtrList::~NBaStatusPtrList() { removeAll(); }

// Sets only the new node's own links. The caller must still join the neighbours, or head and tail,
// to it.
NBaStatusPtrList::Node* NBaStatusPtrList::newNode(Node* prevNode, Node* nextNode, const SPtr<NBaStatus>& status)
{
    if (freeNodes == nullptr) {
        auto block = std::make_unique<Node[]>(static_cast<std::size_t>(blockSize));
        blocks.push_back(std::move(block));  // may throw; the list is unchanged then
        Node* nodes = blocks.back().get();
        // Chained from last to first, so that nodes[0] is handed out first, then nodes[1]. Free
        // nodes are linked through next alone.
        for (std::int32_t i = blockSize - 1; i >= 0; --i) {
            nodes[i].next = freeNodes;
            freeNodes = &nodes[i];
        }
    }
    Node* node = freeNodes;
    freeNodes = node->next;
    node->prev = prevNode;
    node->next = nextNode;
    node->status = status;
    ++count;
    return node;
}

void NBaStatusPtrList::freeNode(Node* node) noexcept
{
    // Without the reset a pooled node would keep its status alive. The removing methods hold the
    // status in a local meanwhile, so the last release comes only after links and count are right.
    node->status.reset();
    node->prev = nullptr;
    node->next = freeNodes;
    freeNodes = node;
    --count;
}

NBaStatusPtrList::Position NBaStatusPtrList::addHead(const SPtr<NBaStatus>& status)
{
    Node* node = newNode(nullptr, head, status);
    if (head) head->prev = node;
    else tail = node;
    head = node;
    return node;
}

NBaStatusPtrList::Position NBaStatusPtrList::addTail(const SPtr<NBaStatus>& status)
{
    Node* node = newNode(tail, nullptr, status);
    if (tail) tail->next = node;
    else head = node;
    tail = node;
    return node;
}

SPtr<NBaStatus> NBaStatusPtrList::removeHead()
{
    if (head == nullptr) return {};
    Node* node = head;
    SPtr<NBaStatus> status = std::move(node->status);
    head = node->next;
    if (head) head->prev = nullptr;
    else tail = nullptr;
    freeNode(node);
    return status;
}

SPtr<NBaStatus> NBaStatusPtrList::removeTail()
{
    if (tail == nullptr) return {};
    Node* node = tail;
    SPtr<NBaStatus> status = std::move(node->status);
    tail = node->prev;
    if (tail) tail->next = nullptr;
    else head = nullptr;
    freeNode(node);
    return status;
}

void NBaStatusPtrList::removeAll()
{
    // Unlink first, release afterwards: a status released here may be the
    // last holder of something whose destructor reaches this list again.
    std::vector<std::unique_ptr<Node[]>> oldBlocks = std::move(blocks);
    blocks.clear();
    // The free list goes too, because its nodes lie in the blocks about to be released. The next
    // insertion allocates a new block.
    head = tail = freeNodes = nullptr;
    count = 0;
    oldBlocks.clear();
}

void NBaStatusPtrList::addHead(const NBaStatusPtrList& other)
{
    // Walk the original nodes only, so that adding a list to itself ends.
    Position pos = other.tail;
    // Going from back to front while adding at the front keeps the order: A B put before C gives
    // first B C, then A B C.
    for (std::int32_t n = other.count; n > 0 && pos != nullptr; --n) {
        addHead(other.getPrev(pos));
    }
}

void NBaStatusPtrList::addTail(const NBaStatusPtrList& other)
{
    Position pos = other.head;
    // The count is read once, before anything is added. A list A B added to itself therefore ends
    // as A B A B, although the new nodes can be reached through next.
    for (std::int32_t n = other.count; n > 0 && pos != nullptr; --n) {
        addTail(other.getNext(pos));
    }
}

// A node that is not null must be linked in this list; that is not checked here. Before the first
// node there is no predecessor, so head moves to the added one.
NBaStatusPtrList::Position NBaStatusPtrList::insertBefore(Position node, const SPtr<NBaStatus>& status)
{
    if (node == nullptr) return addHead(status);
    Node* added = newNode(node->prev, node, status);
    if (node->prev) node->prev->next = added;
    else head = added;
    node->prev = added;
    return added;
}

NBaStatusPtrList::Position NBaStatusPtrList::insertAfter(Position node, const SPtr<NBaStatus>& status)
{
    if (node == nullptr) return addTail(status);
    Node* added = newNode(node, node->next, status);
    if (node->next) node->next->prev = added;
    else tail = added;
    node->next = added;
    return added;
}

void NBaStatusPtrList::removeAt(Position node)
{
    if (node == nullptr) return;
    if (node->prev) node->prev->next = node->next;
    else head = node->next;
    if (node->next) node->next->prev = node->prev;
    else tail = node->prev;
    // Held until the method returns, when the node is already back on the free list.
    SPtr<NBaStatus> status = std::move(node->status);
    freeNode(node);
}

NBaStatusPtrList::Position NBaStatusPtrList::findIndex(std::int32_t index) const noexcept
{
    // This also covers the empty list, where a count of 0 rejects index 0.
    if (index < 0 || index >= count) return nullptr;
    Node* node = head;
    while (index-- > 0) node = node->next;
    return node;
}

NBaStatusPtrList::Position NBaStatusPtrList::find(const NBaStatus* status, Position start) const noexcept
{
    // The search starts behind start, so passing the last hit finds the next node holding the same
    // object.
    for (Node* node = start ? start->next : head; node != nullptr; node = node->next) {
        if (node->status.get() == status) return node;
    }
    return nullptr;
}

const SPtr<NBaStatus>& NBaStatusPtrList::getNext(Position& pos) const noexcept
{
    // pos must not be null. It moves on before the return, so the caller may remove the node just
    // visited and continue, but the returned reference points into that node and ends with it.
    Node* node = pos;
    pos = node->next;
    return node->status;
}

const SPtr<NBaStatus>& NBaStatusPtrList::getPrev(Position& pos) const noexcept
{
    Node* node = pos;
    pos = node->prev;
    return node->status;
}
