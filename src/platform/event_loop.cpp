#include "platform/event_loop.h"

#include <chrono>
#include <map>
#include <vector>

#include <poll.h>

namespace qyx::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    std::uint32_t interval = 0;
    Clock::time_point due{};
    std::function<void()> tick;
    bool running = false;
};

struct Watch {
    int fd = -1;
    unsigned events = 0;
    std::function<void(unsigned)> ready;
};

struct Loop {
    std::map<TimerId, Timer> timers;
    TimerId nextId = 1;
    std::map<WatchId, Watch> watches;
    WatchId nextWatch = 1;
    int quitRequests = 0;
};

// Never destroyed: a module unloaded at exit may still remove its timers.
Loop& loop()
{
    static Loop* const state = new Loop;
    return *state;
}

// Polls the watched descriptors for at most timeoutMs (0: not at all) and
// gives the ready ones with what occurred.
std::vector<std::pair<WatchId, unsigned>> pollWatches(int timeoutMs)
{
    Loop& l = loop();
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    for (const auto& [id, w] : l.watches) {
        if (w.events == 0) continue;
        short asked = 0;
        if (w.events & WatchReadable) asked |= POLLIN;
        if (w.events & WatchWritable) asked |= POLLOUT;
        fds.push_back(pollfd{w.fd, asked, 0});
        ids.push_back(id);
    }
    std::vector<std::pair<WatchId, unsigned>> ready;
    if (fds.empty()) {
        if (timeoutMs > 0) ::poll(nullptr, 0, timeoutMs);
        return ready;
    }
    const int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n <= 0) return ready;  // none, or a signal came between
    for (std::size_t i = 0; i < fds.size(); ++i) {
        const short got = fds[i].revents;
        if (got == 0) continue;
        unsigned events = 0;
        if (got & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) events |= WatchReadable;
        if (got & POLLOUT) events |= WatchWritable;
        ready.emplace_back(ids[i], events);
    }
    return ready;
}

}  // namespace

WatchId addWatch(int fd, unsigned events, std::function<void(unsigned ready)> ready)
{
    Loop& l = loop();
    const WatchId id = l.nextWatch++;
    l.watches[id] = Watch{fd, events, std::move(ready)};
    return id;
}

void setWatchEvents(WatchId watch, unsigned events)
{
    const auto found = loop().watches.find(watch);
    if (found != loop().watches.end()) found->second.events = events;
}

void removeWatch(WatchId watch) { loop().watches.erase(watch); }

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
    for (const auto& [id, events] : pollWatches(0)) {
        const auto watch = l.watches.find(id);
        if (watch == l.watches.end()) continue;
        // The call-back may remove its own watch: it runs on a copy.
        const std::function<void(unsigned)> ready = watch->second.ready;
        if (watch->second.events == 0) continue;  // rested meanwhile
        try {
            ready(events);
        } catch (...) {
            // As for a tick: the loop goes on.
        }
    }
}

void waitAndDoEvents(std::uint32_t maxWaitMs)
{
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(maxWaitMs);
    for (const auto& [id, t] : loop().timers)
        if (t.interval != 0 && !t.running && t.due < until) until = t.due;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    pollWatches(wait > 0 ? static_cast<int>(wait) : 0);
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
