// The layer's assertion and trace procedures.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "bizlayer/trace_module.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;
namespace platform = qyx::platform;

// A trace made before an application object exists must be lost quietly, so the recorder made
// afterwards holds just the last two calls. trace arrives as {-1, 2, text}, while layerTrace hands
// its own numbers through, here 1 and 32.
TEST(Trace, WritesNothingWithoutAnApplicationObject)
{
    LayerSwitches none(false);
    trace("nobody hears this");
    layerTrace(1, 4, "nor this");
    RecordingApplication app;
    trace("a text");
    layerTrace(1, 32, "an error");
    EXPECT_EQ(app.lines, (std::vector<RecordingApplication::Line>{{-1, 2, "a text"}, {1, 32, "an error"}}));
}

TEST(Assert, ATrueConditionShowsNothing)
{
    RecordingApplication app;
    ScriptedBoxes boxes;
    bmAssert(true, "fine");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(app.lines.empty());
    EXPECT_EQ(app.stackTraces, 0);
}

// One answer of the box and what must follow from it: the texts traced with type 2, the handovers
// to the application object and the stops of its window.
struct AnswerCase {
    int answer;
    std::vector<std::string> traced;
    int startAsserts;
    std::int32_t stops;
};

TEST(Assert, ShowsTheBoxAndFollowsTheAnswer)
{
    const AnswerCase cases[] = {
        {platform::IdAbort, {"Assertion failed: Two BmApps", "ASSERT: aborting"}, 0, 0},
        {platform::IdIgnore, {"Assertion failed: Two BmApps"}, 0, 0},
        // Retry hands over to the application object and stops in its
        // main window.
        {platform::IdRetry, {"Assertion failed: Two BmApps"}, 1, 1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Recorder, window and boxes are new in each round, so the counts start at zero and the
        // Retry row cannot colour another.
        RecordingApplication app;
        auto window = newTestTarget();
        app.window = window.get();
        ScriptedBoxes boxes({c.answer});
        bmAssert(false, "Two BmApps");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Assertion failed: Two BmApps");
        EXPECT_EQ(boxes.shown[0].title, "Assertion Failed");
        EXPECT_EQ(boxes.shown[0].buttons, platform::MbAbortRetryIgnore);
        EXPECT_EQ(boxes.shown[0].defaultAnswer, platform::IdIgnore);
        EXPECT_EQ(app.textsOfType(2), c.traced);
        EXPECT_EQ(app.stackTraces, 1);
        EXPECT_EQ(app.startAsserts, c.startAsserts);
        // Starts at -1, so a call that writes nothing cannot pass for 0 stops.
        std::int32_t stops = -1;
        ASSERT_EQ(window->get_stops(&stops), S_OK);
        EXPECT_EQ(stops, c.stops);
    }
}

TEST(Assert, WithoutAnAnswererOrATerminalItTakesIgnore)
{
    RecordingApplication app;
    // Standard input becomes /dev/null, where a read meets end of file at once instead of waiting
    // for a key. The saved descriptor goes back afterwards because later tests may share the
    // process.
    const int saved = ::dup(0);
    const int nothing = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(nothing, 0);
    ::dup2(nothing, 0);
    ::close(nothing);
    bmAssert(false, "nobody answers");
    ::dup2(saved, 0);
    ::close(saved);
    EXPECT_EQ(app.textsOfType(2), (std::vector<std::string>{"Assertion failed: nobody answers"}));
    EXPECT_EQ(app.startAsserts, 0);
}

TEST(AssertDeathTest, RetryWithoutAMainWindowBreaksIntoTheDebugger)
{
    // The threadsafe style runs the statement in a newly started process, so the SIGTRAP ends that
    // child and not the test run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScriptedBoxes boxes({platform::IdRetry});
            LayerSwitches none(true);
            bmAssert(false, "no application object");
        },
        ::testing::KilledBySignal(SIGTRAP), "");
    // Here the application object exists but its window was never set, and Retry must end the same
    // way.
    EXPECT_EXIT(
        {
            RecordingApplication app;
            ScriptedBoxes boxes({platform::IdRetry});
            bmAssert(false, "no main window");
        },
        ::testing::KilledBySignal(SIGTRAP), "");
}

}  // namespace
