#include "platform/ticks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

using qyx::platform::tickCount;

namespace {

std::uint32_t monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace

// Each count lies between two readings of the monotonic clock in
// milliseconds (taken modulo 2^32), and counts never run backwards.
TEST(TickCount, IsTheMonotonicClockInMillisecondsWrappedTo32Bits)
{
    std::uint32_t previous = tickCount();
    for (int i = 0; i < 2000; ++i) {
        std::uint32_t before = monotonicMilliseconds();
        std::uint32_t ticks = tickCount();
        std::uint32_t after = monotonicMilliseconds();
        // Unsigned differences stay right across a wrap.
        EXPECT_LE(static_cast<std::uint32_t>(ticks - before), static_cast<std::uint32_t>(after - before));
        EXPECT_LT(static_cast<std::uint32_t>(ticks - previous), 0x80000000u) << "ran backwards";
        previous = ticks;
    }
}
