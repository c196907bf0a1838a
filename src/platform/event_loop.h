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

// One pass: runs every timer that is due, once each. A timer whose tick is
// running (a doEvents inside its own tick) is not run again meanwhile.
void doEvents();
// Waits until the next timer is due (at most maxWaitMs), then makes one pass.
void waitAndDoEvents(std::uint32_t maxWaitMs);
// Makes passes until quit is called; nested runs each end at their own quit.
void runUntilQuit();
void quit();

}  // namespace qyx::platform
