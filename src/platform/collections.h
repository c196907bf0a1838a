// The class library's collection classes: an array of 32-bit words, an array
// of untyped pointers, a doubly linked list of untyped pointers and a hash map
// from texts to untyped pointers. The typed wrappers of the foundation forward
// to these unchanged.
//
// An index or position outside the collection is a programming error: it is
// checked in every build and ends the process at once (never a silent write
// outside the storage).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime_class.h"

namespace qyx::platform {

// Writes what went wrong to standard error and aborts the process.
[[noreturn]] void collectionCheckFailed(const char* what, const char* file, int line) noexcept;

}  // namespace qyx::platform

#define QYX_COLLECTION_CHECK(cond, what)                                           \
    do {                                                                           \
        if (!(cond)) ::qyx::platform::collectionCheckFailed(what, __FILE__, __LINE__); \
    } while (0)

namespace qyx::platform {

// An iteration position of a list or map: the address of a node, null for
// "no more", or the before-start mark.
struct PositionTag;
using POSITION = PositionTag*;

// The position a map's iteration starts from while the map holds entries.
inline POSITION beforeStartPosition() noexcept
{
    return reinterpret_cast<POSITION>(static_cast<std::intptr_t>(-1));
}

// Nodes of lists and maps are allocated in blocks, the first of blockSize
// nodes, each next one twice the last up to 64 times the first, and recycled
// through a free list. A new block's nodes are put on the free list in address
// order, so consecutive takes hand out ascending addresses. A node needs a
// `next` member (the free list reuses it) and a default constructor.
template <class Node>
class NodeBlockPool {
public:
    explicit NodeBlockPool(int blockSize) : blockSize_(blockSize)
    {
        QYX_COLLECTION_CHECK(blockSize > 0, "block size must be positive");
    }
    NodeBlockPool(const NodeBlockPool&) = delete;
    NodeBlockPool& operator=(const NodeBlockPool&) = delete;

    int blockSize() const noexcept { return blockSize_; }
    bool hasBlocks() const noexcept { return !blocks_.empty(); }

    // The head of the free list, after allocating a block when it is empty.
    Node* take()
    {
        if (freeList_ == nullptr) addBlock();
        Node* node = freeList_;
        freeList_ = node->next;
        node->next = nullptr;
        return node;
    }

    // Puts a node at the head of the free list; the caller has reset it.
    void give(Node* node) noexcept
    {
        node->next = freeList_;
        freeList_ = node;
    }

    // Hands the blocks to the caller (who frees them by dropping the result)
    // and leaves the pool empty.
    std::vector<std::unique_ptr<Node[]>> takeBlocks() noexcept
    {
        freeList_ = nullptr;
        return std::exchange(blocks_, {});
    }

private:
    // Growing blocks keep a large collection's nodes in few, long runs of
    // memory, which a walk or a run of lookups reads in order.
    void addBlock()
    {
        const std::size_t size = static_cast<std::size_t>(blockSize_) << std::min<std::size_t>(blocks_.size(), 6);
        auto block = std::make_unique<Node[]>(size);
        Node* nodes = block.get();
        blocks_.push_back(std::move(block));
        for (std::size_t i = size; i-- > 0;) give(&nodes[i]);
    }

    int blockSize_;
    Node* freeList_ = nullptr;
    std::vector<std::unique_ptr<Node[]>> blocks_;
};

// The class library's growth step of an array without a step of its own: an
// eighth of the current size, at least 4 and at most 1024 slots.
inline int defaultGrowBy(int currentSize) noexcept
{
    const int step = currentSize / 8;
    return step < 4 ? 4 : (step > 1024 ? 1024 : step);
}

namespace detail {
// Storage of the two arrays: elements, size, allocated slots, growth step.
template <class E>
struct ArrayStore {
    E* data = nullptr;
    int size = 0;
    int capacity = 0;
    int growBy = 0;
};
}  // namespace detail

// The class library's array of trivially copyable elements. Without a growth
// step (0) the array grows by an eighth of its size, at least 4 and at most
// 1024 slots; the first storage is allocated with exactly the size asked for.
// Self is the concrete array class, which carries the run-time record.
template <class E, class Self>
class RtArray : public RtObject {
public:
    using Element = E;

    RtArray() noexcept = default;
    RtArray(const RtArray&) = delete;
    RtArray& operator=(const RtArray&) = delete;
    ~RtArray() override;

    int GetSize() const noexcept { return a_.size; }
    int GetUpperBound() const noexcept { return a_.size - 1; }
    int GetCapacity() const noexcept { return a_.capacity; }
    int GetGrowBy() const noexcept { return a_.growBy; }

    // growBy -1 keeps the current growth step.
    void SetSize(int newSize, int growBy = -1);
    void FreeExtra();
    void RemoveAll() { SetSize(0); }

    Element GetAt(int index) const;
    void SetAt(int index, Element value);
    Element& ElementAt(int index);
    const Element* GetData() const noexcept { return a_.data; }
    Element* GetData() noexcept { return a_.data; }

    void SetAtGrow(int index, Element value);
    int Add(Element value);
    void InsertAt(int index, Element value, int count = 1);
    void InsertAt(int startIndex, const Self* other);
    void RemoveAt(int index, int count = 1);

    void AssertValid() const override;
    void Dump(std::ostream& out) const override;

private:
    detail::ArrayStore<Element> a_;
};

// Array of 32-bit words.
class RtUInt32Array : public RtArray<std::uint32_t, RtUInt32Array> {
    QYX_DECLARE_RUNTIME_CLASS(RtUInt32Array)
};

// Array of untyped pointers. The array never deletes what its elements point
// to.
class RtPtrArray : public RtArray<void*, RtPtrArray> {
    QYX_DECLARE_RUNTIME_CLASS(RtPtrArray)
};

// Doubly linked list of untyped pointers; nodes come in blocks (10 by
// default). A position is the address of a node; it stays valid until that
// node is removed.
class RtPtrList : public RtObject {
    QYX_DECLARE_RUNTIME_CLASS(RtPtrList)
public:
    explicit RtPtrList(int blockSize = 10);
    RtPtrList(const RtPtrList&) = delete;
    RtPtrList& operator=(const RtPtrList&) = delete;
    ~RtPtrList() override;

    int GetCount() const noexcept { return count_; }
    bool IsEmpty() const noexcept { return count_ == 0; }

    void* GetHead() const;
    void* GetTail() const;
    void* RemoveHead();
    void* RemoveTail();
    POSITION AddHead(void* element);
    POSITION AddTail(void* element);
    void RemoveAll();

    POSITION GetHeadPosition() const noexcept;
    POSITION GetTailPosition() const noexcept;
    // The element at the position; the position moves to the next (previous)
    // node, or null past the end.
    void* GetNext(POSITION& position) const;
    void* GetPrev(POSITION& position) const;

    void* GetAt(POSITION position) const;
    void SetAt(POSITION position, void* element);
    void RemoveAt(POSITION position);
    POSITION InsertBefore(POSITION position, void* element);
    POSITION InsertAfter(POSITION position, void* element);

    // The first node after startAfter (null: from the head) holding the
    // element, or null.
    POSITION Find(void* element, POSITION startAfter = nullptr) const;
    // The node at a 0-based index, or null when the index is out of range.
    POSITION FindIndex(int index) const noexcept;

    void AssertValid() const override;
    void Dump(std::ostream& out) const override;

private:
    struct Node {
        Node* next = nullptr;
        Node* prev = nullptr;
        void* data = nullptr;
        bool inUse = false;
    };

    Node* nodeAt(POSITION position) const;
    Node* newNode(Node* prev, Node* next, void* element);
    void freeNode(Node* node) noexcept;

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
    NodeBlockPool<Node> pool_;
};

// Hash map from texts to untyped pointers. Keys are compared exactly; the
// bucket of a key is its hash (h = h * 33 + c over its bytes, each taken as a
// signed 8-bit value, in 32-bit arithmetic) modulo the table size (17 by
// default). A new entry goes to the head of its bucket's chain; iteration runs
// bucket by bucket from bucket 0, newest entry first within a bucket.
class RtMapStringToPtr : public RtObject {
    QYX_DECLARE_RUNTIME_CLASS(RtMapStringToPtr)
public:
    static constexpr std::uint32_t defaultHashTableSize = 17;

    explicit RtMapStringToPtr(int blockSize = 10);
    RtMapStringToPtr(const RtMapStringToPtr&) = delete;
    RtMapStringToPtr& operator=(const RtMapStringToPtr&) = delete;
    ~RtMapStringToPtr() override;

    static std::uint32_t HashKey(std::string_view key) noexcept;

    int GetCount() const noexcept { return count_; }
    bool IsEmpty() const noexcept { return count_ == 0; }
    std::uint32_t GetHashTableSize() const noexcept { return tableSize_; }

    // Sets the number of buckets; only on an empty map.
    void InitHashTable(std::uint32_t hashSize, bool allocNow = true);

    bool Lookup(std::string_view key, void*& value) const;
    // The value slot of the key; a new key gets an entry with a null value.
    void*& operator[](std::string_view key);
    void SetAt(std::string_view key, void* value) { (*this)[key] = value; }
    bool RemoveKey(std::string_view key);
    void RemoveAll() noexcept;

    // Null for an empty map, else the before-start position.
    POSITION GetStartPosition() const noexcept;
    void GetNextAssoc(POSITION& position, std::string& key, void*& value) const;

    void AssertValid() const override;
    void Dump(std::ostream& out) const override;

private:
    struct Assoc {
        Assoc* next = nullptr;
        std::uint32_t bucket = 0;
        std::string key;
        void* value = nullptr;
        bool inUse = false;
    };

    Assoc* find(std::string_view key, std::uint32_t& bucket) const noexcept;
    void freeAssoc(Assoc* assoc) noexcept;

    std::unique_ptr<Assoc*[]> table_;
    std::uint32_t tableSize_ = defaultHashTableSize;
    int count_ = 0;
    NodeBlockPool<Assoc> pool_;
};

}  // namespace qyx::platform
