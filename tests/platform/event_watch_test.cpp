/*
 * Watches the two ends of a pipe and drives the loop by hand to see when the callbacks run. A
 * watch is added with a descriptor and an event mask, callbacks run inside doEvents or
 * waitAndDoEvents, and removeWatch ends the calls.
 */
#include "platform/event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

using namespace qyx::platform;

namespace {

class Pipe {
public:
    Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
    ~Pipe()
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    // A copy would close the same two descriptors a second time.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return fds_[0]; }
    int writeEnd() const { return fds_[1]; }

private:
    int fds_[2];
};

}  // namespace

TEST(EventWatch, CallsBackForTheEventsAskedWhileTheLoopRuns)
{
    Pipe pipe;
    std::vector<unsigned> readable, writable;
    const WatchId reader = addWatch(pipe.readEnd(), WatchReadable, [&](unsigned e) {
        readable.push_back(e);
        char c;
        // Takes the byte out, so the pipe is no longer readable when the loop runs again for the
        // writer.
        EXPECT_EQ(::read(pipe.readEnd(), &c, 1), 1);
    });
    // An empty pipe can be written at once, so a mask of 0 is what keeps this watch quiet until
    // setWatchEvents.
    const WatchId writer = addWatch(pipe.writeEnd(), 0, [&](unsigned e) { writable.push_back(e); });

    doEvents();
    EXPECT_TRUE(readable.empty()) << "nothing to read yet";
    EXPECT_TRUE(writable.empty()) << "a resting watch is not asked";

    ASSERT_EQ(::write(pipe.writeEnd(), "x", 1), 1);
    waitAndDoEvents(10000);  // returns as soon as the byte is there
    EXPECT_EQ(readable, (std::vector<unsigned>{WatchReadable}));

    setWatchEvents(writer, WatchWritable);
    doEvents();
    EXPECT_EQ(writable, (std::vector<unsigned>{WatchWritable}));

    removeWatch(writer);
    removeWatch(reader);
    ASSERT_EQ(::write(pipe.writeEnd(), "y", 1), 1);
    doEvents();
    EXPECT_EQ(readable.size(), 1u) << "a removed watch is not called";
    char c;
    EXPECT_EQ(::read(pipe.readEnd(), &c, 1), 1);
}

TEST(EventWatch, ACallBackMayRemoveItselfAndRunAgainInsideItsOwnDoEvents)
{
    Pipe pipe;
    int depth = 0, calls = 0, deepest = 0;
    // Captured by reference, since the id is known only after addWatch returns and the callback
    // needs it later.
    WatchId self = 0;
    self = addWatch(pipe.readEnd(), WatchReadable, [&](unsigned) {
        ++calls;
        ++depth;
        deepest = std::max(deepest, depth);
        char c;
        EXPECT_EQ(::read(pipe.readEnd(), &c, 1), 1);
        if (c == 'a') {
            ASSERT_EQ(::write(pipe.writeEnd(), "b", 1), 1);
            // The inner call reads 'b' at depth 2 and removes the watch while the outer call is
            // still running, which gives two calls.
            doEvents();  // serves the second byte inside the first call
        } else {
            removeWatch(self);
        }
        --depth;
    });
    ASSERT_EQ(::write(pipe.writeEnd(), "a", 1), 1);
    doEvents();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(deepest, 2);
    ASSERT_EQ(::write(pipe.writeEnd(), "c", 1), 1);
    doEvents();
    EXPECT_EQ(calls, 2) << "the watch removed itself";
    char c;
    EXPECT_EQ(::read(pipe.readEnd(), &c, 1), 1);
}
