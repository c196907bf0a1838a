// Blocks for the small objects that reading rows makes and drops by the
// thousand: values, records, business objects. A freed block is kept, by its
// size class, for the thread's next object of that class, so that a row
// does not go to the heap for each of them. A thread keeps a bounded number
// of blocks per class and gives them back to the heap when it ends; a block
// freed on another thread than the one that made it simply joins that
// thread's blocks.
#pragma once

#include <cstddef>

namespace qyx::foundation {

// A block of at least the size.
void* takeSmallBlock(std::size_t size);
// Gives back a block taken with the same size.
void giveSmallBlock(void* block, std::size_t size) noexcept;

}  // namespace qyx::foundation

// The allocation functions of a class whose objects are made from these
// blocks. A derived class inherits them; its delete passes its own size, so
// the class must have a virtual destructor when objects are deleted through
// a base.
#define QYX_SMALL_BLOCK_ALLOCATION                                                                           \
    static void* operator new(std::size_t size) { return qyx::foundation::takeSmallBlock(size); }          \
    static void operator delete(void* block, std::size_t size) noexcept                                      \
    {                                                                                                        \
        qyx::foundation::giveSmallBlock(block, size);                                                        \
    }
