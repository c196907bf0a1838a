// NBaStatusPtrList: a doubly linked list of counted status pointers. Nodes
// come from blocks allocated a block at a time; a freed node is kept on a
// free list for reuse, and removeAll gives all blocks back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/status.h"

class NBaStatusPtrList : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaStatusPtrList)
public:
    class Node {
    public:
        const SPtr<NBaStatus>& getStatus() const noexcept { return status; }

    private:
        friend class NBaStatusPtrList;
        Node* next = nullptr;  // towards the back
        Node* prev = nullptr;  // towards the front
        SPtr<NBaStatus> status;
    };
    // A node of the list, or null for "no node".
    using Position = Node*;

    explicit NBaStatusPtrList(std::int32_t blockSize = 10);
    NBaStatusPtrList(const NBaStatusPtrList&) = delete;
    NBaStatusPtrList& operator=(const NBaStatusPtrList&) = delete;
    ~NBaStatusPtrList() override;

    std::int32_t getCount() const noexcept { return count; }
    bool isEmpty() const noexcept { return count == 0; }
    Position getHeadPosition() const noexcept { return head; }
    Position getTailPosition() const noexcept { return tail; }
    // The front or back status; an empty pointer for an empty list.
    SPtr<NBaStatus> getHead() const { return head ? head->status : SPtr<NBaStatus>(); }
    SPtr<NBaStatus> getTail() const { return tail ? tail->status : SPtr<NBaStatus>(); }

    Position addHead(const SPtr<NBaStatus>& status);
    Position addTail(const SPtr<NBaStatus>& status);
    // Unlink the front or back node and return its status; an empty pointer
    // when the list is empty.
    SPtr<NBaStatus> removeHead();
    SPtr<NBaStatus> removeTail();
    void removeAll();

    // Copies of all statuses of the other list (which may be this one), in
    // their order, in front of or behind the present ones.
    void addHead(const NBaStatusPtrList& other);
    void addTail(const NBaStatusPtrList& other);

    // A null node means the front (insertBefore) or the back (insertAfter).
    Position insertBefore(Position node, const SPtr<NBaStatus>& status);
    Position insertAfter(Position node, const SPtr<NBaStatus>& status);
    void removeAt(Position node);

    // The node at the 0-based index from the front; null outside 0 .. count - 1.
    Position findIndex(std::int32_t index) const noexcept;
    // The first node after start (from the front when start is null) that
    // holds the same status object; null when none does.
    Position find(const NBaStatus* status, Position start = nullptr) const noexcept;

    // The status of the node at pos; pos moves towards the back or the front.
    const SPtr<NBaStatus>& getNext(Position& pos) const noexcept;
    const SPtr<NBaStatus>& getPrev(Position& pos) const noexcept;

private:
    Node* newNode(Node* prevNode, Node* nextNode, const SPtr<NBaStatus>& status);
    void freeNode(Node* node) noexcept;

    Node* head = nullptr;
    Node* tail = nullptr;
    std::int32_t count = 0;
    Node* freeNodes = nullptr;
    std::vector<std::unique_ptr<Node[]>> blocks;
    std::int32_t blockSize;
};
