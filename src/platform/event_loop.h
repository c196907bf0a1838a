// The process's one event loop: timers, a re-entrant pass over what is due
// (doEvents) and a run until quit for an application's main loop. It lives
// in the shared library libqyxevents.so, so that every module of a process
// (the business layer, the browser, the application) shares one loop on the
// one thread.
#pragma once

#include <cstdint>
#include <functional>

namespace qyx::platform {

using TimerId = std::uint64_t;

// A timer that calls `tick` every `intervalMs` milliseconds while the loop
// runs; an interval of 0 keeps it stopped. The id stays valid until
// removeTimer.
TimerId addTimer(std::uint32_t intervalMs, std::function<void()> tick);
// A new interval, counted from now; 0 stops the timer.
void setTimerInterval(TimerId timer, std::uint32_t intervalMs);
std::uint32_t timerInterval(TimerId timer);
// Removes the timer; a tick that is running finishes.
void removeTimer(TimerId timer);

using WatchId = std::uint64_t;
enum WatchEvents : unsigned { WatchReadable = 1, WatchWritable = 2 };

// A descriptor watch that calls `ready` with the events that occurred
// (WatchReadable, WatchWritable; an error or hang-up counts as readable)
// while the loop runs and the descriptor is ready for one of `events` (0:
// none, the watch rests). Unlike a timer's tick, the call-back may run
// again inside a doEvents of its own. Remove the watch before closing the
// descriptor.
WatchId addWatch(int fd, unsigned events, std::function<void(unsigned ready)> ready);
void setWatchEvents(WatchId watch, unsigned events);
// Removes the watch; a call-back that is running finishes.
void removeWatch(WatchId watch);

// One pass: runs every timer that is due, once each, then the call-back of
// every watch whose descriptor is ready. A timer whose tick is running (a
// doEvents inside its own tick) is not run again meanwhile.
void doEvents();
// Waits until the next timer is due or a watched descriptor is ready (at
// most maxWaitMs), then makes one pass.
void waitAndDoEvents(std::uint32_t maxWaitMs);
// Makes passes until quit is called; nested runs each end at their own quit.
void runUntilQuit();
void quit();

}  // namespace qyx::platform
