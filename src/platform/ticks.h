// Millisecond tick count.
#pragma once

#include <cstdint>

namespace qyx::platform {

// Milliseconds since the system started (the monotonic clock), wrapping
// around in 32 bits about every 49.7 days. Differences of two counts taken
// as std::uint32_t stay right across one wrap.
std::uint32_t tickCount() noexcept;

}  // namespace qyx::platform
