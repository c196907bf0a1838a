// The forms' hold on the process's one event loop (platform/event_loop.h):
// a timer and a descriptor watch that end with their owner.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/event_loop.h"

namespace qyx::forms {

class LoopTimer {
public:
    LoopTimer() = default;
    ~LoopTimer() { stop(); }
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // Ticks every intervalMs (0: stopped) until stop or destruction.
    void start(std::uint32_t intervalMs, std::function<void()> tick);
    void setInterval(std::uint32_t intervalMs);
    void stop() noexcept;
    bool active() const noexcept { return id_ != 0; }

private:
    platform::TimerId id_ = 0;
};

class LoopWatch {
public:
    LoopWatch() = default;
    ~LoopWatch() { stop(); }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    // Calls ready with the events that occurred on fd (platform::WatchReadable,
    // platform::WatchWritable) while the loop runs.
    void start(int fd, unsigned events, std::function<void(unsigned)> ready);
    void setEvents(unsigned events);
    void stop() noexcept;

private:
    platform::WatchId id_ = 0;
};

}  // namespace qyx::forms
