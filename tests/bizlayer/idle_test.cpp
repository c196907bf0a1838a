// Idle processing: the task queue's ticks and intervals, its timer on the
// event loop switched on once, tasks before lazy references, the registry's
// idle counts, and the application object's own idle commands.
#include <gtest/gtest.h>

#include "application_support.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"

namespace {

using namespace qyx::test;

class Idle : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = newApplication();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a null
        // application.
        ASSERT_TRUE(app);
        // Borrowed from app without a reference of its own, so it is good only as long as app
        // lives.
        tasks = static_cast<BmOnIdleClass*>(app->tasks());
    }
    // With the key left out the command itself serves as the key, so adding the same command twice
    // keeps one task.
    void add(IDispatch* object, const std::string& command, std::optional<std::string> key = {})
    {
        VariantValue first = VariantValue::text(command);
        const VariantValue aKey = key ? VariantValue::text(*key) : VariantValue::missing();
        ASSERT_EQ(tasks->Add(object, &first.get(), VariantValue::missing().get(), aKey.get()), S_OK);
    }
    // Returns the interval that onIdle asks for until the next tick. It expects success, so a test
    // of a failing task calls onIdle directly.
    std::int16_t tick()
    {
        std::int16_t next = 0;
        EXPECT_EQ(tasks->onIdle(&next), S_OK);
        return next;
    }

    // Members are built in this order and destroyed in reverse, so folders, layer and boxes are
    // ready before SetUp makes the application and are still there when it goes.
    FreshFolders folders;
    FreshLayer layer;
    ScriptedBoxes boxes;
    ObjectRef<BmAppClass> app;
    BmOnIdleClass* tasks = nullptr;
    ObjectRef<TestTool> tool = newTestTool();
};

TEST_F(Idle, NothingRunsBeforeTheTimerIsOnAndClearRunsEveryTask)
{
    add(tool.get(), "first");
    add(tool.get(), "second");
    // Each wait is longer than the interval of 10 that the timer gets once it is on, so a running
    // timer would have had time to start a task.
    for (int i = 0; i < 3; ++i) qyx::platform::waitAndDoEvents(15);
    EXPECT_TRUE(tool->commands.empty());
    EXPECT_EQ(tasks->form().interval(), 0u);
    // clear does not just drop the tasks: it runs them in the order they were added and leaves the
    // queue empty.
    EXPECT_EQ(tasks->clear(), S_OK);
    EXPECT_EQ(tool->commands, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(tasks->taskCount(), 0u);
}

TEST_F(Idle, TheTimerSwitchesOnceAndThenRunsTheTasksOnTheLoop)
{
    layerState().asserting = true;
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(tasks->put_timerOn(&on), S_OK);
    EXPECT_EQ(tasks->form().interval(), 10u);
    EXPECT_TRUE(boxes.texts().empty());
    VARIANT_BOOL off = VARIANT_FALSE;
    // The refused switch still returns S_OK. It shows only in the assertion text and in the state,
    // which stays true.
    ASSERT_EQ(tasks->put_timerOn(&off), S_OK);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Assertion failed: BmOnidle::timerOn can not switch timer anymore"});
    VARIANT_BOOL state = VARIANT_FALSE;
    tasks->get_timerOn(&state);
    EXPECT_EQ(state, VARIANT_TRUE);

    add(tool.get(), "startUp");
    // Waits at most 400 times 50 ms, that is 20 seconds, and stops as soon as the task has run, so
    // only a failure takes the full time.
    for (int i = 0; i < 400 && tool->commands.empty(); ++i) qyx::platform::waitAndDoEvents(50);
    EXPECT_EQ(tool->commands, std::vector<std::string>{"startUp"});
}

TEST_F(Idle, WhileWorkLastsTheIntervalFallsAndAfterwardsComesBack)
{
    EXPECT_EQ(tick(), 32);  // idle
    add(tool.get(), "a");
    add(tool.get(), "b");
    add(tool.get(), "c");
    std::vector<std::int16_t> intervals;
    for (int i = 0; i < 5; ++i) intervals.push_back(tick());
    // Each falling value is half the one before plus one: 128 / 2 + 1 = 65, 65 / 2 + 1 = 33.5,
    // which becomes 34, and 34 / 2 + 1 = 18. Three tasks give four such values before the idle 32
    // returns.
    EXPECT_EQ(intervals, (std::vector<std::int16_t>{128, 65, 34, 18, 32}));
    EXPECT_EQ(tool->commands, (std::vector<std::string>{"a", "b", "c"}));
    // Halves go to the even neighbour: 10, 6, 4, 3, 2, 2.
    for (int i = 0; i < 12; ++i) add(tool.get(), "t" + std::to_string(i));
    intervals.clear();
    for (int i = 0; i < 10; ++i) intervals.push_back(tick());
    // Near the end 3 / 2 + 1 = 2.5 goes to 2, and 2 / 2 + 1 is 2 again, so the interval settles
    // there and never reaches zero.
    EXPECT_EQ(intervals, (std::vector<std::int16_t>{128, 65, 34, 18, 10, 6, 4, 3, 2, 2}));
}

TEST_F(Idle, KeysKeepOneTaskAndATaskMayQueueItselfAgain)
{
    add(tool.get(), "cleanup");
    add(tool.get(), "cleanup");
    // Keys are compared without regard to case, so this is the same task once more.
    add(tool.get(), "CLEANUP");
    EXPECT_EQ(tasks->taskCount(), 1u);
    TextArgument unknown("nothing queued under this");
    EXPECT_EQ(tasks->remove(unknown.address()), S_OK);
    EXPECT_EQ(tasks->taskCount(), 1u);
    TextArgument cleanup("cleanup");
    EXPECT_EQ(tasks->remove(cleanup.address()), S_OK);
    EXPECT_EQ(tasks->taskCount(), 0u);

    tool->onTask = [&](const std::string& command) {
        // The command is recorded before this runs, so the size is 1, 2 and then 3, and the third
        // run adds nothing. The key must be free by the time the task runs, or the new entry would
        // count as a duplicate.
        if (command == "again" && tool->commands.size() < 3) add(tool.get(), "again");
    };
    add(tool.get(), "again");
    tick();
    EXPECT_EQ(tasks->taskCount(), 1u) << "the task queued itself again under its own key";
    tick();
    tick();
    EXPECT_EQ(tool->commands, (std::vector<std::string>{"again", "again", "again"}));
    EXPECT_EQ(tasks->taskCount(), 0u);
}

TEST_F(Idle, TasksRunBeforeLazyReferences)
{
    const ObjectRef<TestTool> lazy = newTestTool();
    // The lazy reference is queued before the task and must still wait: the first tick runs the
    // task alone, the second resolves the reference.
    ASSERT_EQ(layerState().lazyQueue->add(lazy.get()), S_OK);
    add(tool.get(), "task");
    tick();
    EXPECT_EQ(tool->commands, std::vector<std::string>{"task"});
    EXPECT_TRUE(lazy->commands.empty());
    tick();
    EXPECT_EQ(lazy->commands, std::vector<std::string>{"resolveReference"});
}

TEST_F(Idle, AnErrorOfATaskTakesTheErrorPath)
{
    // The application object's "cleanup" ends with the memory trace, which
    // needs the session while the application object traces: without one
    // the error path files 91.
    add(static_cast<BmApp*>(app.get()), "cleanup");
    std::int16_t next = 0;
    // The low part of the result carries the error number: 0x5B is 91.
    EXPECT_EQ(tasks->onIdle(&next), static_cast<HRESULT>(0x800A005B));
    std::int16_t count = 0;
    app->errorStack()->get_count(&count);
    EXPECT_GE(count, 1);
    EXPECT_EQ(tasks->taskCount(), 0u) << "the task is not retried";
    // A command the application object does not know does nothing.
    add(static_cast<BmApp*>(app.get()), "something else");
    EXPECT_EQ(tasks->onIdle(&next), S_OK);
}

TEST_F(Idle, NotificationsNeedABusinessObjectBaseAndNotifyObjectsAreReused)
{
    const VariantValue missing = VariantValue::missing();
    std::int16_t type = 4;
    // The tool is no business object base, so both ways to notify refuse it with 0x0D, error 13, a
    // type mismatch, and nothing is left pending.
    EXPECT_EQ(app->addNotification(tool.get(), &type, missing.get(), missing.get(), missing.get()),
              static_cast<HRESULT>(0x800A000D));
    EXPECT_EQ(app->notifyDirect(tool.get(), &type, missing.get(), missing.get(), missing.get()),
              static_cast<HRESULT>(0x800A000D));
    EXPECT_FALSE(layerState().pendingNotifications);
    // Nothing pending: the delivery does nothing.
    EXPECT_EQ(app->handleNotifications(), S_OK);
    // Starts as true, so that the false checked below must have been written by the call.
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(app->onIdle(VariantValue::text("handleNotifications").get(), missing.get(), &result), S_OK);
    EXPECT_EQ(result, VARIANT_FALSE);

    // A freed notification is emptied and handed out again.
    ObjectRef<BmNotify> made;
    const VariantValue name = VariantValue::text("name");
    const VariantValue value = VariantValue::text("Mayer");
    ASSERT_EQ(app->newBmNotify(nullptr, &type, name.get(), value.get(), missing.get(), made.out()), S_OK);
    BSTR attribute = nullptr;
    made->get_attributeName(&attribute);
    EXPECT_EQ(taken(attribute), "name");
    // Merging 8 into type 4 gives 12, which holds both. The value is left missing here, so Mayer
    // stays, while the status is taken from the call.
    ASSERT_EQ(made->merge(8, nullptr, missing.get(), VariantValue::number(0x30000).get()), S_OK);
    std::int16_t merged = 0;
    made->get_eventType(&merged);
    EXPECT_EQ(merged, 12);
    std::int32_t status = 0;
    made->get_attributeStatus(&status);
    EXPECT_EQ(status, 0x30000);
    VariantValue sent;
    made->get_value(sent.out());
    EXPECT_EQ(textOf(sent.get()), "Mayer");
    ASSERT_EQ(app->freeBmNotify(made.get()), S_OK);
    made->get_attributeName(&attribute);
    EXPECT_EQ(taken(attribute), "");
    ObjectRef<BmNotify> again;
    ASSERT_EQ(app->newBmNotify(nullptr, &type, missing.get(), missing.get(), missing.get(), again.out()), S_OK);
    // made still holds the object, so an equal address means that the freed one was handed out
    // again and not that memory was reused by chance.
    EXPECT_EQ(again.get(), made.get());
}

// Uses no fixture, because the settings must be written before the application is made; the Idle
// fixture makes its own in SetUp.
TEST(IdleSettings, CountsBelowOneReadAsTheirDefaults)
{
    FreshFolders folders;
    FreshLayer layer;
    ScriptedBoxes boxes;
    {
        auto registry = newRegistrySettings();
        writeSetting(*registry, settings::initialIdleCount, VariantValue::shortNumber(-3).get());
        writeSetting(*registry, settings::idleCount, VariantValue::shortNumber(0).get());
    }
    const ObjectRef<BmAppClass> app = newApplication();
    auto* tasks = static_cast<BmOnIdleClass*>(app->tasks());
    // Both -3 and 0 are below one, so the defaults apply: 32, the interval of an idle tick, and
    // 128, the first interval once there is work.
    EXPECT_EQ(tasks->initialIdleCount(), 32);
    EXPECT_EQ(tasks->idleCount(), 128);
    // Puts the layer back to its initial state, so that the second application starts afresh and
    // takes up the 20 and 50 written below.
    layerState() = LayerState{};
    {
        auto registry = newRegistrySettings();
        writeSetting(*registry, settings::initialIdleCount, VariantValue::shortNumber(20).get());
        writeSetting(*registry, settings::idleCount, VariantValue::shortNumber(50).get());
    }
    const ObjectRef<BmAppClass> other = newApplication();
    auto* otherTasks = static_cast<BmOnIdleClass*>(other->tasks());
    EXPECT_EQ(otherTasks->initialIdleCount(), 20);
    EXPECT_EQ(otherTasks->idleCount(), 50);
}

}  // namespace
