#include "foundation/small_blocks.h"

#include <array>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QYX_POISON_BLOCK(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define QYX_UNPOISON_BLOCK(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define QYX_POISON_BLOCK(block, size) ((void)(block), (void)(size))
#define QYX_UNPOISON_BLOCK(block, size) ((void)(block), (void)(size))
#endif

namespace {

constexpr std::size_t granule = 16;
// Blocks of up to 512 bytes are kept; larger objects go to the heap.
constexpr std::size_t classCount = 32;
// What a thread keeps of each class at most: enough for the objects, records
// and values of the thousand or so rows that an object pool purge lets go at
// once (it purges from well above its high-water mark down to its low-water
// mark).
constexpr std::size_t keptBytesPerClass = 512 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so that it can be used until the thread's
// storage goes: objects freed after the thread's clean-up go to the heap.
struct Shelves {
    FreeBlock* heads[classCount];
    std::uint32_t counts[classCount];
    bool closing;
    bool cleanUpSet;
};

thread_local Shelves shelves{};

constexpr std::size_t classBytes(std::size_t index) noexcept { return (index + 1) * granule; }

// The number of blocks kept of each class, worked out once.
constexpr auto keptBlocks = [] {
    std::array<std::uint32_t, classCount> kept{};
    for (std::size_t index = 0; index < classCount; ++index) {
        kept[index] = static_cast<std::uint32_t>(keptBytesPerClass / classBytes(index));
    }
    return kept;
}();

struct CleanUp {
    CleanUp() = default;
    CleanUp(const CleanUp&) = delete;
    CleanUp& operator=(const CleanUp&) = delete;
    ~CleanUp()
    {
        shelves.closing = true;
        for (std::size_t index = 0; index < classCount; ++index) {
            while (FreeBlock* block = shelves.heads[index]) {
                QYX_UNPOISON_BLOCK(block, classBytes(index));
                shelves.heads[index] = block->next;
                ::operator delete(block, classBytes(index));
            }
            shelves.counts[index] = 0;
        }
    }
};

// The thread gives its blocks back when it ends: false when that cannot be
// arranged. Once per thread, out of the way of the block routines.
[[gnu::noinline]] bool setCleanUp() noexcept
{
    try {
        shelves.cleanUpSet = true;
        static thread_local CleanUp cleanUp;
        (void)cleanUp;
    } catch (...) {
        return false;
    }
    return true;
}

void keepBlock(Shelves& own, void* block, std::size_t index) noexcept
{
    auto* kept = static_cast<FreeBlock*>(block);
    kept->next = own.heads[index];
    own.heads[index] = kept;
    ++own.counts[index];
    QYX_POISON_BLOCK(block, classBytes(index));
}

// What giveSmallBlock does with a block it does not simply keep: none is
// ignored, a large one, one of a full shelf and any after the thread's
// clean-up go to the heap; the thread's first kept block arranges the
// clean-up.
[[gnu::noinline]] void giveBlockAside(void* block, std::size_t size) noexcept
{
    if (block == nullptr) return;
    const std::size_t index = size == 0 ? 0 : (size - 1) / granule;
    if (index >= classCount) {
        ::operator delete(block, size);
        return;
    }
    Shelves& own = shelves;
    if (!own.closing && own.counts[index] < keptBlocks[index] && (own.cleanUpSet || setCleanUp())) {
        keepBlock(own, block, index);
        return;
    }
    ::operator delete(block, classBytes(index));
}

}  // namespace

namespace qyx::foundation {

void* takeSmallBlock(std::size_t size)
{
    const std::size_t index = size == 0 ? 0 : (size - 1) / granule;
    if (index >= classCount) return ::operator new(size);
    Shelves& own = shelves;
    if (FreeBlock* block = own.heads[index]) {
        QYX_UNPOISON_BLOCK(block, classBytes(index));
        own.heads[index] = block->next;
        --own.counts[index];
        return block;
    }
    return ::operator new(classBytes(index));
}

void giveSmallBlock(void* block, std::size_t size) noexcept
{
    // The common case, a block kept on a shelf that has room, calls nothing.
    const std::size_t index = size == 0 ? 0 : (size - 1) / granule;
    Shelves& own = shelves;
    if (block == nullptr || index >= classCount || own.closing || own.counts[index] >= keptBlocks[index] ||
        !own.cleanUpSet) {
        giveBlockAside(block, size);
        return;
    }
    keepBlock(own, block, index);
}

}  // namespace qyx::foundation
