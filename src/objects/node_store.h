// Storage for the nodes of a node-based standard container (a list, a set):
// nodes of one size taken from blocks and recycled through a free list, so
// that adding and removing elements allocates only when every node made so
// far is in use. The blocks go with the store. reserve makes nodes ahead,
// so that a later insertion needs no allocation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

class NBaNodeStore {
public:
    explicit NBaNodeStore(std::size_t nodesPerBlock_ = 64) noexcept : nodesPerBlock(nodesPerBlock_) {}
    NBaNodeStore(const NBaNodeStore&) = delete;
    NBaNodeStore& operator=(const NBaNodeStore&) = delete;

    void* take(std::size_t size)
    {
        if (nodeSize == 0) {
            constexpr std::size_t align = alignof(std::max_align_t);
            nodeSize = std::max((size + align - 1) / align * align, sizeof(void*));
        }
        // Every node of a store has the size of the first.
        if (size > nodeSize) throw std::bad_alloc();
        if (freeNodes == nullptr) addBlock();
        void* node = freeNodes;
        freeNodes = *static_cast<void**>(node);
        return node;
    }
    void give(void* node) noexcept
    {
        *static_cast<void**>(node) = freeNodes;
        freeNodes = node;
    }
    // At least this many nodes in all; only once the first node was taken
    // (it fixes their size).
    void reserve(std::size_t nodes)
    {
        while (nodeSize != 0 && total < nodes) addBlock();
    }

private:
    void addBlock()
    {
        auto block = std::make_unique<std::byte[]>(nodeSize * nodesPerBlock);
        std::byte* first = block.get();
        blocks.push_back(std::move(block));
        for (std::size_t i = nodesPerBlock; i-- > 0;) give(first + i * nodeSize);
        total += nodesPerBlock;
    }

    std::size_t nodesPerBlock;
    std::size_t nodeSize = 0;
    std::size_t total = 0;
    void* freeNodes = nullptr;
    std::vector<std::unique_ptr<std::byte[]>> blocks;
};

// The allocator of a container whose nodes come from a store; arrays (which
// node-based containers do not ask for) come from the heap.
template <class T>
struct NBaNodeAllocator {
    using value_type = T;
    explicit NBaNodeAllocator(NBaNodeStore* store_) noexcept : store(store_) {}
    template <class U>
    NBaNodeAllocator(const NBaNodeAllocator<U>& other) noexcept : store(other.store)
    {
    }
    T* allocate(std::size_t n) { return n == 1 ? static_cast<T*>(store->take(sizeof(T))) : std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n == 1)
            store->give(p);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const NBaNodeAllocator<U>& other) const noexcept
    {
        return store == other.store;
    }
    NBaNodeStore* store;
};
