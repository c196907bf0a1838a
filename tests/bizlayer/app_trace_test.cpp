// The application object's trace through the session: the switch and the
// mask, the trace sink that hands the server's lines to the browser, the
// masked password, memoryTrace and describeVariant; and the hand-over of an
// assertion to the browser, with the wait on the event loop.
#include <gtest/gtest.h>

#include "application_support.h"
#include "automation/safearray.h"
#include "bizlayer/registry_settings.h"
#include "bizlayer/trace_module.h"

namespace {

using namespace qyx::test;

using AppTrace = SessionLayer;

// TRACE of the application object with a text that marks the type.
void traceOfType(BmAppClass& app, std::int16_t type, const std::string& marker)
{
    // TRACE takes its numbers by address, so the constant needs a variable.
    std::int16_t dll = 1;
    // The type is joined to the marker, so "mask-six-" and 2 give "mask-six-2", which written can
    // look for later.
    TextArgument text(marker + std::to_string(type));
    EXPECT_EQ(app.TRACE(&dll, &type, text.address()), S_OK);
}

// Wraps a vector of 15 shorts in a variant and sets only element 0, the one this test uses as the
// mask. The array passes to the returned value, so nothing is freed here.
VariantValue maskArray(std::int16_t first)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, 15);
    const std::int32_t zero = 0;
    SafeArrayPutElement(array, &zero, &first);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_I2;
    v.parray = array;
    return VariantValue::take(v);
}

// A line is written only if the switch is on and the bit of its type is set in the mask.
TEST_P(AppTrace, TheSwitchAndTheMaskDecideWhatReachesTheSessionsTrace)
{
    const std::vector<std::int16_t> types{1, 2, 4, 8, 16, 32};
    // Returns the types whose marked line is found in the trace. Each round uses a marker of its
    // own, so lines left by an earlier round do not count.
    auto written = [&](const std::string& marker) {
        std::vector<std::int16_t> found;
        for (std::int16_t type : types)
            if (!traceLinesWith(marker + std::to_string(type)).empty()) found.push_back(type);
        return found;
    };
    VARIANT_BOOL off = VARIANT_FALSE;
    ASSERT_EQ(app->put_qyxTrace(&off), S_OK);
    for (std::int16_t type : types) traceOfType(*app, type, "switch-off-");
    EXPECT_EQ(written("switch-off-"), std::vector<std::int16_t>{});

    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
    // -17 has every bit set except the one for 16, so of the six types only 16 is held back.
    ASSERT_EQ(app->put_qyxTraceType(maskArray(-17).get()), S_OK);
    for (std::int16_t type : types) traceOfType(*app, type, "default-mask-");
    EXPECT_EQ(written("default-mask-"), (std::vector<std::int16_t>{1, 2, 4, 8, 32}));

    // 6 is 2 + 4, so only these two types pass.
    ASSERT_EQ(app->put_qyxTraceType(maskArray(6).get()), S_OK);
    for (std::int16_t type : types) traceOfType(*app, type, "mask-six-");
    EXPECT_EQ(written("mask-six-"), (std::vector<std::int16_t>{2, 4}));
    VariantValue mask;
    ASSERT_EQ(app->get_qyxTraceType(mask.out()), S_OK);
    VariantValue first;
    const std::int32_t zero = 0;
    // Reads the mask back through the property, to show that the put value is kept and not only
    // applied.
    ASSERT_EQ(SafeArrayGetElement(mask.get().parray, &zero, first.out()), S_OK);
    EXPECT_EQ(shortOf(first.get()), 6);
}

// Setting a debug tool also turns on the wait in assertions, and startVxTrace then lets the
// server's lines flow to that tool until stopVxTrace.
TEST_P(AppTrace, AfterStartVxTraceTheServersLinesReachTheBrowser)
{
    const ObjectRef<TestTool> tool = newTestTool();
    ASSERT_EQ(app->putref_debugTool(tool.get()), S_OK);
    EXPECT_TRUE(app->waitsInAssert());
    ASSERT_EQ(app->startVxTrace(), S_OK);
    // The server hands its entry line of a member to the sink.
    VariantValue company;
    // The value is of no interest; the call is there because it makes the server write a line that
    // names the member.
    ASSERT_EQ(lateBound(session.get(), "CompanyId", DISPATCH_PROPERTYGET, {}, company.out()), S_OK);
    ASSERT_EQ(app->stopVxTrace(), S_OK);
    bool seen = false;
    // Other lines may arrive as well, so one match among them is enough.
    for (const std::string& line : tool->lines) seen = seen || line.find("VxSession::GetCompanyId") != std::string::npos;
    EXPECT_TRUE(seen) << tool->lines.size() << " lines";

    // The same tool again changes nothing; Nothing ends the wait.
    ASSERT_EQ(app->put_waitInAssert(VARIANT_FALSE), S_OK);
    // A tool that is already set does not turn the wait on again: it was switched off just before
    // and stays off.
    ASSERT_EQ(app->putref_debugTool(tool.get()), S_OK);
    EXPECT_FALSE(app->waitsInAssert());
    // Turned on first, so that the False after the tool is removed comes from the removal and not
    // from the earlier put.
    ASSERT_EQ(app->put_waitInAssert(VARIANT_TRUE), S_OK);
    ASSERT_EQ(app->putref_debugTool(nullptr), S_OK);
    EXPECT_FALSE(app->waitsInAssert());
    EXPECT_FALSE(layerState().theDebugTool);
}

TEST_P(AppTrace, APasswordReadFromTheRegistryIsTracedAsStars)
{
    ObjectRef<RegistrySettings> registry;
    ASSERT_EQ(app->get_theRegistry(registry.out()), S_OK);
    const TextArgument key("Connect Database");
    const TextArgument value("DatabasePassword");
    const TextArgument secret("Quill-7-Harbour");
    ASSERT_EQ(registry->setString(key, value, secret), S_OK);
    BSTR read = nullptr;
    ASSERT_EQ(registry->getString(key, value, VariantValue::missing().get(), &read), S_OK);
    // Only the trace is masked; the caller gets the value as it was stored.
    EXPECT_EQ(taken(read), "Quill-7-Harbour");
    EXPECT_FALSE(traceLinesWith("DatabasePassword").empty());
    // A search for the first part of the value also catches a trace that hides only some of it.
    // The checks around it make sure that the line was written at all, and with stars in place of
    // the value.
    EXPECT_TRUE(traceLinesWith("Quill").empty());
    EXPECT_FALSE(traceLinesWith("***************").empty());
}

TEST_P(AppTrace, MemoryTraceWritesTheServersPoolCounts)
{
    // Fetches one of the session's lists and returns its Count as text, ready to be joined to the
    // expected trace. The list is held in made until the count has been read.
    auto count = [&](const char* list) {
        VariantValue made;
        EXPECT_EQ(sessionCall(list, {}, made.out()), S_OK);
        VariantValue n;
        EXPECT_EQ(lateBound(made.get().pdispVal, "Count", DISPATCH_PROPERTYGET, {}, n.out()), S_OK);
        return std::to_string(longOf(n.get()));
    };
    // The counts are taken before memoryTrace, and the expected text requires that it then finds
    // the same numbers.
    const std::string objects = count("getObjectPoolList");
    const std::string containers = count("getContainerPoolList");
    const std::string scratch = count("getScratchList");
    ASSERT_EQ(app->memoryTrace(), S_OK);
    const std::string trace = server->trace();
    // Compared as one block, so the order of the lines and the padding before the colons count
    // too.
    const std::string expected = "BmApp::memoryTrace:\nbmBaseCount            : 0\nQyx-ObjectCount        : " + objects +
                                 "\nQyx-ContainerCount     : " + containers +
                                 "\nQyx-ScratchObjectCount : " + scratch + "\n";
    // A failure prints only the last 2000 characters, since the trace can be long and the block
    // would stand near its end.
    EXPECT_NE(trace.find(expected), std::string::npos) << trace.substr(trace.size() > 2000 ? trace.size() - 2000 : 0);
}

TEST_P(AppTrace, DescribeVariantNamesEveryKindOfValue)
{
    // Three elements from lower bound 0 have the upper bound 2, which is why the array is
    // described as "(0,2)": its bounds, not its content.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    VARIANT arrayValue;
    VariantInit(&arrayValue);
    arrayValue.vt = VT_ARRAY | VT_VARIANT;
    arrayValue.parray = array;
    const VariantValue held = VariantValue::take(arrayValue);
    const struct {
        VariantValue value;
        std::string described;
    } cases[] = {
        {VariantValue::text("a text"), "a text"},
        {VariantValue::null(), "Null"},
        {VariantValue::missing(), "Missing"},
        {VariantValue::object(static_cast<BmApp*>(app.get())), "BmApp:0.1.0"},
        {VariantValue(held), "(0,2)"},
        {VariantValue::number(42), "42"},
        {VariantValue::object(session.get()), "IVxSession"},
    };
    // Texts are given without quotes, and the special values by name. The application object gives
    // a text of its own, while the session is described by the name of its interface.
    for (const auto& c : cases) EXPECT_EQ(describeVariant(c.value.get()), c.described);
    const ObjectRef<BmTraceObject> traceObject = newTraceObject("a method");
    ASSERT_TRUE(traceObject);
    BSTR id = nullptr;
    ASSERT_EQ(traceObject->Id(&id), S_OK);
    EXPECT_EQ(taken(id), "");
}

// Runs each AppTrace test twice, once for each kind of database.
INSTANTIATE_TEST_SUITE_P(Databases, AppTrace, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

// ---- The hand-over of an assertion ----

TEST(AssertionHandOver, WithoutABrowserAndTheAnswerNoItReturnsAtOnce)
{
    FreshLayer layer;
    ScriptedBoxes boxes({qyx::platform::IdNo});
    const ObjectRef<BmAppClass> app = newApplication();
    // The answer No is no failure: the caller gets S_OK and goes on.
    EXPECT_EQ(app->startAssert(), S_OK);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Start the debugger?"});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, qyx::platform::MbYesNo);
    // The box's default is No, so a box that is closed by its default does not start the debugger.
    EXPECT_EQ(boxes.shown[0].defaultAnswer, qyx::platform::IdNo);
    // Yes tries to create the browser, which is not registered here: the
    // failure reaches the caller (after the assertion of the error path).
    FreshFolders folders;
    ScriptedBoxes yes({qyx::platform::IdYes});
    EXPECT_EQ(app->startAssert(), static_cast<HRESULT>(0x800401F3));
    // Only the first text is compared, because the failing creation may bring up further boxes
    // after the question.
    EXPECT_EQ(yes.texts().front(), "Start the debugger?");
}

// startAssert blocks here, so something must end it from inside: the tool starts a timer when it
// is told of the assertion, and the timer's tick calls stopAssert from the event loop.
TEST(AssertionHandOver, WithABrowserItWaitsOnTheEventLoopUntilTheBrowserStopsIt)
{
    FreshLayer layer;
    ScriptedBoxes boxes({qyx::platform::IdYes});
    const ObjectRef<BmAppClass> app = newApplication();
    const ObjectRef<TestTool> tool = newTestTool();
    ASSERT_EQ(app->putref_debugTool(tool.get()), S_OK);
    // Declared outside the callbacks because the inner one needs the timer's id, which is known
    // only once addTimer has returned.
    qyx::platform::TimerId stopper = 0;
    tool->onInAssert = [&] {
        stopper = qyx::platform::addTimer(5, [&] {
            app->stopAssert();
            // An interval of 0 stops further ticks. The timer is removed after startAssert has
            // returned, and not from within its own callback.
            qyx::platform::setTimerInterval(stopper, 0);
        });
    };
    EXPECT_EQ(app->startAssert(), S_OK);
    qyx::platform::removeTimer(stopper);
    // With a tool already set the question is a different one: whether to wait, not whether to
    // start.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Wait for the debugger?"});
    EXPECT_EQ(tool->inAsserts, 1);
    // Stopping one assertion leaves the setting on, so the next assertion would wait again.
    EXPECT_TRUE(app->waitsInAssert());
    // Takes the tool out of the application again, since its callback refers to variables of this
    // test.
    app->putref_debugTool(nullptr);
}

TEST(AssertionHandOver, ObjectCountsRefreshTheBrowsersTreeOnceAtTheNextTick)
{
    FreshLayer layer;
    ScriptedBoxes boxes;
    const ObjectRef<BmAppClass> app = newApplication();
    auto* tasks = static_cast<BmOnIdleClass*>(app->tasks());
    VARIANT_BOOL created = VARIANT_TRUE;
    EXPECT_EQ(app->bmObjectCount(&created), S_OK);
    // Without a tool there is no tree to refresh, so the count queues no task.
    EXPECT_EQ(tasks->taskCount(), 0u);
    const ObjectRef<TestTool> tool = newTestTool();
    ASSERT_EQ(app->putref_debugTool(tool.get()), S_OK);
    EXPECT_EQ(app->bmObjectCount(&created), S_OK);
    EXPECT_EQ(app->bmObjectCount(&created), S_OK);
    // Two reports give one task: while a refresh is waiting, a further count does not queue
    // another.
    EXPECT_EQ(tasks->taskCount(), 1u);
    std::int16_t next = 0;
    // This tick runs the waiting refresh; the second tick below finds nothing more to do and
    // leaves the number at 1.
    EXPECT_EQ(tasks->onIdle(&next), S_OK);
    EXPECT_EQ(tool->refreshes, 1);
    EXPECT_EQ(tasks->onIdle(&next), S_OK);
    EXPECT_EQ(tool->refreshes, 1);
    EXPECT_EQ(tasks->taskCount(), 0u);
    app->putref_debugTool(nullptr);
}

}  // namespace
