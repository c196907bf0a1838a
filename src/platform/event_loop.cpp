#include "platform/event_loop.h"

#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace qyx::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    std::uint32_t interval = 0;
    Clock::time_point due{};
    std::function<void()> tick;
    bool running = false;
};

struct Loop {
    std::map<TimerId, Timer> timers;
    TimerId nextId = 1;
    int quitRequests = 0;
};

// Never destroyed: a module unloaded at exit may still remove its timers.
Loop& loop()
{
    static Loop* const state = new Loop;
    return *state;
}

}  // namespace

TimerId addTimer(std::uint32_t intervalMs, std::function<void()> tick)
{
    Loop& l = loop();
    const TimerId id = l.nextId++;
    Timer& t = l.timers[id];
    t.tick = std::move(tick);
    t.interval = intervalMs;
    t.due = Clock::now() + std::chrono::milliseconds(intervalMs);
    return id;
}

void setTimerInterval(TimerId timer, std::uint32_t intervalMs)
{
    const auto found = loop().timers.find(timer);
    if (found == loop().timers.end()) return;
    found->second.interval = intervalMs;
    found->second.due = Clock::now() + std::chrono::milliseconds(intervalMs);
}

std::uint32_t timerInterval(TimerId timer)
{
    const auto found = loop().timers.find(timer);
    return found == loop().timers.end() ? 0 : found->second.interval;
}

void removeTimer(TimerId timer) { loop().timers.erase(timer); }

void doEvents()
{
    Loop& l = loop();
    const Clock::time_point now = Clock::now();
    std::vector<TimerId> due;
    for (const auto& [id, t] : l.timers)
        if (t.interval != 0 && !t.running && t.due <= now) due.push_back(id);
    for (const TimerId id : due) {
        auto found = l.timers.find(id);
        if (found == l.timers.end() || found->second.interval == 0 || found->second.running) continue;
        Timer& t = found->second;
        t.running = true;
        t.due = Clock::now() + std::chrono::milliseconds(t.interval);
        // The tick may add or remove timers (itself among them): it runs on
        // a copy, and the timer is looked up again afterwards.
        const std::function<void()> tick = t.tick;
        try {
            tick();
        } catch (...) {
            // A tick has no error handling of its own; the loop goes on.
        }
        found = l.timers.find(id);
        if (found != l.timers.end()) found->second.running = false;
    }
}

void waitAndDoEvents(std::uint32_t maxWaitMs)
{
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (const auto& [id, t] : loop().timers)
        if (t.interval != 0 && !t.running && t.due < until) until = t.due;
    std::this_thread::sleep_until(until);
    doEvents();
}

void runUntilQuit()
{
    Loop& l = loop();
    while (l.quitRequests == 0) waitAndDoEvents(100);
    --l.quitRequests;
}

void quit() { ++loop().quitRequests; }

}  // namespace qyx::platform
