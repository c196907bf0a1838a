#include "foundation/small_blocks.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using qyx::foundation::giveSmallBlock;
using qyx::foundation::takeSmallBlock;

namespace {

class Narrow {
public:
    QYX_SMALL_BLOCK_ALLOCATION
    virtual ~Narrow() = default;
};

class Wide : public Narrow {
public:
    char room[200] = {};
};

}  // namespace

// Sizes are kept in classes of 16 bytes: the block given back last serves
// the next object of its class, and of no other.
TEST(SmallBlocks, AFreedBlockServesTheNextObjectOfItsSizeClass)
{
    void* first = takeSmallBlock(40);
    giveSmallBlock(first, 40);
    void* other = takeSmallBlock(49);  // the class above
    EXPECT_NE(other, first);
    void* second = takeSmallBlock(33);  // the same class of 48 bytes
    EXPECT_EQ(second, first);
    giveSmallBlock(second, 33);
    giveSmallBlock(other, 49);
}

// A derived object deleted through its base gives its block back to the
// class of its own size.
TEST(SmallBlocks, ADerivedObjectGoesBackToTheClassOfItsOwnSize)
{
    Narrow* wide = new Wide;
    void* wideBlock = wide;
    delete wide;
    Narrow* narrow = new Narrow;
    EXPECT_NE(static_cast<void*>(narrow), wideBlock);
    Narrow* again = new Wide;
    EXPECT_EQ(static_cast<void*>(again), wideBlock);
    delete again;
    delete narrow;
}

// Blocks made on one thread and freed on another serve that thread, which
// gives them back to the heap when it ends (the leak check of the sanitized
// build sees any block left over).
TEST(SmallBlocks, BlocksFreedOnAnotherThreadServeItAndGoWithIt)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) blocks.push_back(takeSmallBlock(80));
    void* reused = nullptr;
    std::thread([&] {
        for (void* block : blocks) giveSmallBlock(block, 80);
        reused = takeSmallBlock(72);
        giveSmallBlock(reused, 72);
    }).join();
    EXPECT_EQ(reused, blocks.back());
}
