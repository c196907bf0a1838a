/*
 * Holds at most one platform registration per object, with id 0 standing for none, so stop can be
 * called again without effect.
 */
#include "forms/event_loop.h"

namespace qyx::forms {

void LoopTimer::start(std::uint32_t intervalMs, std::function<void()> tick)
{
    // An id overwritten here could no longer be removed, so the earlier timer has to end first.
    stop();
    id_ = platform::addTimer(intervalMs, std::move(tick));
}

void LoopTimer::setInterval(std::uint32_t intervalMs)
{
    if (id_ != 0) platform::setTimerInterval(id_, intervalMs);
}

void LoopTimer::stop() noexcept
{
    if (id_ != 0) platform::removeTimer(id_);
    id_ = 0;
}

void LoopWatch::start(int fd, unsigned events, std::function<void(unsigned)> ready)
{
    stop();
    id_ = platform::addWatch(fd, events, std::move(ready));
}

void LoopWatch::setEvents(unsigned events)
{
    if (id_ != 0) platform::setWatchEvents(id_, events);
}

void LoopWatch::stop() noexcept
{
    if (id_ != 0) platform::removeWatch(id_);
    id_ = 0;
}

}  // namespace qyx::forms
