// The browser's trace tabs: the application's six trace settings read at
// load and written on Apply in their order, the level boxes of a mask, Clear,
// the switches; the trace output's buttons; the object server's trace to
// the browser; and failures shown in a message box with the window open.
#include "bizlayer/layer_support.h"
#include "pools_support.h"

namespace {

using namespace qyx::test;
using qyx::forms::Button;
using qyx::forms::CheckBox;
using qyx::forms::ComboBox;
using qyx::forms::ListBox;
using qyx::forms::OptionButton;
using qyx::forms::TabControl;

// The load stops at the first call that fails, so this order also decides which settings stay
// unread after an error.
const std::vector<std::string> readOrder{"get fileTrace",  "get fileTraceType", "get debugTrace",
                                         "get debugTraceType", "get qyxTrace", "get qyxTraceType"};
const std::vector<std::string> writeOrder{"put fileTrace",  "put fileTraceType", "put debugTrace",
                                          "put debugTraceType", "put qyxTrace", "put qyxTraceType"};
// The index is the target number that Option2 and Check1 use: 0 debug, 1 file, 2 qyx. The call
// lists above begin with the file target instead, so the two orders must be kept apart.
const char* const maskNames[] = {"debugTraceType", "fileTraceType", "qyxTraceType"};

// Sixteen masks per target, each its own number; element 15 lies beyond
// the groups.
std::vector<std::int16_t> distinctMasks(int target)
{
    std::vector<std::int16_t> masks;
    // Target 2 at group 3 gives 2000 + 21 + 1 = 2022. The largest value, target 2 at group 14, is
    // 2099 and fits 16 bits. No two of these numbers are equal, so a mask written to the wrong
    // place shows up.
    for (int g = 0; g < 16; ++g) masks.push_back(static_cast<std::int16_t>(target * 1000 + g * 7 + 1));
    // The combo box has 15 entries, so no choice reaches this element, and an Apply has to write
    // it back as -1.
    masks[15] = -1;
    return masks;
}

// Runs the browser window on a test application that records the setting calls. A test prepares
// the application first and calls start afterwards, because the settings are read while the window
// loads.
class TraceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = Ref<TestBmApp>::adopt(new TestBmApp());
        for (int t = 0; t < 3; ++t) app->setMasks(maskNames[t], distinctMasks(t));
    }
    void start()
    {
        connect = Ref<ConnectClass>::adopt(new ConnectClass());
        // An ASSERT leaves only the function it stands in, here the lambda, so start goes on after
        // a failed link. The window check below then catches a link that opened no browser.
        quietStderr([&] {
            ASSERT_EQ(app->putref_debugTool(connect.get()), S_OK);
            ASSERT_EQ(connect->putref_theApp(app.get()), S_OK);
        });
        ASSERT_NE(BrowserState::instance().window, nullptr);
        // Tab 3 is the settings page. Opening it adds no setting call: right after start the
        // recorded calls still equal the read order.
        control<TabControl>("SSTab1").setTab(3);
    }
    void TearDown() override
    {
        // start linked the application and the ConnectClass to each other, so the application's
        // link is cut before the fixture lets go of its own references.
        if (app) app->putref_debugTool(nullptr);
        connect.reset();
        app.reset();
        settle();
        runBrowserEnd();
        settle();
    }
    VxDbgWindow& window() { return *BrowserState::instance().window; }
    template <class C>
    C& control(const std::string& name, int index = -1)
    {
        return window().get<C>(name, index);
    }
    std::vector<int> levels()
    {
        // Box k stands for bit k, so the result runs from the mask's lowest bit up: a mask of 8
        // gives a 1 at index 3 alone.
        std::vector<int> out;
        for (int k = 0; k < 16; ++k) out.push_back(control<CheckBox>("Check3", k).value());
        return out;
    }
    std::vector<std::string> callsFrom(std::size_t first) const
    {
        // The start is capped at the list's size, so a position beyond the end gives an empty
        // result and not an invalid iterator.
        return {app->calls.begin() + static_cast<std::ptrdiff_t>(std::min(first, app->calls.size())), app->calls.end()};
    }

    BrowserFolders folders;
    Ref<TestBmApp> app;
    Ref<ConnectClass> connect;
};

TEST_F(TraceSettingsTest, TheSettingsAreReadAtLoadAndWrittenOnApplyInTheirOrder)
{
    app->switches["fileTrace"] = true;
    start();
    EXPECT_EQ(app->calls, readOrder);
    auto& groups = control<ComboBox>("Combo1");
    std::vector<std::string> items;
    for (int i = 0; i < groups.listCount(); ++i) items.push_back(groups.list(i));
    // An entry's list index is also its element in the mask: "Data Layer" is element 0, the last
    // entry element 14.
    EXPECT_EQ(items, (std::vector<std::string>{"Data Layer", "Bw Layer", "UI Layer", "Cluster 1", "Cluster 2",
                                               "Cluster 3", "Cluster 4", "Cluster 5", "Cluster 6", "Cluster 7",
                                               "Cluster 8", "Cluster 9", "Cluster 10", "Cluster 11", "Cluster12"}));
    EXPECT_EQ(groups.listIndex(), 1);
    EXPECT_TRUE(control<OptionButton>("Option2", 0).value());
    EXPECT_TRUE(control<OptionButton>("Option1", 0).value());
    // Target 0 at group 1: debugTrace's mask 8, bit 3.
    EXPECT_EQ(levels(), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(control<CheckBox>("Check1", 1).value(), 1);

    const std::size_t before = app->calls.size();
    control<Button>("cmd__apply").click();
    EXPECT_EQ(callsFrom(before), writeOrder);
    // Nothing was edited, so the three masks must come back whole, with the groups that were never
    // shown and element 15.
    for (int t = 0; t < 3; ++t) EXPECT_EQ(app->maskValues(maskNames[t]), distinctMasks(t)) << maskNames[t];
    EXPECT_TRUE(app->switches["fileTrace"]);
    EXPECT_FALSE(app->switches["debugTrace"]);
}

TEST_F(TraceSettingsTest, LevelBoxesShowTheMaskAndAClickStoresLevelsOneToFifteen)
{
    std::vector<std::int16_t> masks = distinctMasks(0);
    // As 16 bits -17 is 0xFFEF, which has each bit set but bit 4, so box 4 alone is unchecked.
    // Group 1 is the one chosen at load.
    masks[1] = -17;
    app->setMasks("debugTraceType", masks);
    start();
    EXPECT_EQ(levels(), (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    control<CheckBox>("Check3", 4).click();
    control<Button>("cmd__apply").click();
    // Box 4 is now checked too, but only boxes 0 to 14 are read: 0x7FFF is 32767. The sign bit of
    // -17 is not kept, although box 15 was shown checked.
    masks[1] = 32767;
    EXPECT_EQ(app->maskValues("debugTraceType"), masks);

    // "Level 16" is shown but never read back: unchecking it stores the
    // same mask.
    control<CheckBox>("Check3", 15).click();
    control<Button>("cmd__apply").click();
    EXPECT_EQ(app->maskValues("debugTraceType"), masks);
}

TEST_F(TraceSettingsTest, ClearAndApplyWriteZeroForTheChosenGroupAndTargetOnly)
{
    start();
    control<OptionButton>("Option2", 2).click();
    control<ComboBox>("Combo1").setListIndex(3);
    std::vector<int> bits;
    // Target 2 at group 3 holds 2022, which is 2016 + 6, so boxes 1, 2 and 5 to 10 are checked.
    for (int k = 0; k < 16; ++k) bits.push_back((distinctMasks(2)[3] >> k) & 1);
    EXPECT_EQ(levels(), bits);
    control<Button>("cmd__clear").click();
    EXPECT_EQ(levels(), std::vector<int>(16, 0));
    control<Button>("cmd__apply").click();
    // Only element 3 of the chosen target may change. The masks are compared whole, so a clear
    // that reached another group or target fails here.
    std::vector<std::int16_t> expected = distinctMasks(2);
    expected[3] = 0;
    EXPECT_EQ(app->maskValues("qyxTraceType"), expected);
    EXPECT_EQ(app->maskValues("debugTraceType"), distinctMasks(0));
    EXPECT_EQ(app->maskValues("fileTraceType"), distinctMasks(1));
}

TEST_F(TraceSettingsTest, TheSwitchBoxesSetTheirTargetsSwitch)
{
    // One switch starts on and two off, so the clicks go both ways: box 0 turns debugTrace on, box
    // 2 turns qyxTrace off, and the untouched box 1 leaves fileTrace off.
    app->switches["qyxTrace"] = true;
    start();
    EXPECT_EQ(control<CheckBox>("Check1", 0).value(), 0);
    EXPECT_EQ(control<CheckBox>("Check1", 2).value(), 1);
    control<CheckBox>("Check1", 0).click();
    control<CheckBox>("Check1", 2).click();
    control<Button>("cmd__apply").click();
    EXPECT_TRUE(app->switches["debugTrace"]);
    EXPECT_FALSE(app->switches["fileTrace"]);
    EXPECT_FALSE(app->switches["qyxTrace"]);
}

TEST_F(TraceSettingsTest, AFailingSettingShowsItsErrorInAMessageBoxAndTheWindowStaysOpen)
{
    // The boxes are scripted before start because the first error already comes up while the
    // window loads.
    ScriptedBoxes boxes;
    app->failing = "debugTraceType";
    start();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The trace settings are out of reach");
    EXPECT_EQ(boxes.shown[0].title, "Debug");
    // The failing call is recorded as well, so it ends the list, and the two qyx reads are not
    // made.
    EXPECT_EQ(app->calls, (std::vector<std::string>{"get fileTrace", "get fileTraceType", "get debugTrace",
                                                    "get debugTraceType"}));
    // The groups do not depend on the reads: the combo box has its entries even after the failed
    // load.
    EXPECT_EQ(control<ComboBox>("Combo1").listCount(), 15);

    // The field holds one name, so debugTraceType works again. The put of qyxTrace is the fifth of
    // six, so the Apply ends before the put of its mask.
    app->failing = "qyxTrace";
    const std::size_t before = app->calls.size();
    control<Button>("cmd__apply").click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].title, "Debug");
    EXPECT_EQ(callsFrom(before).back(), "put qyxTrace");
    EXPECT_TRUE(window().loaded());
}

TEST_F(TraceSettingsTest, StopTraceAsksAndStartTraceBringsTheDisplayBack)
{
    {
        // This window is not connected to anything, so it still has the caption it was built with.
        // ToggleButtons below replaces it with "&Stop Trace".
        const auto fresh = std::make_shared<VxDbgWindow>();
        EXPECT_EQ(fresh->get<Button>("cmdStartStopTrace").caption(), "&Stop Tracing");
    }
    start();
    VARIANT_BOOL on = VARIANT_TRUE;
    connect->put_DebugMode(&on);
    connect->put_TraceMode(&on);
    // The modes were set on the ConnectClass and not through the buttons, so the captions are
    // brought in line with them here.
    window().ToggleButtons();
    auto& display = control<Button>("cmdStartStopDebug");
    auto& tracing = control<Button>("cmdStartStopTrace");
    EXPECT_EQ(display.caption(), "&Stop Displaying");
    EXPECT_EQ(tracing.caption(), "&Stop Trace");
    control<TabControl>("SSTab1").setTab(2);
    auto& list = control<ListBox>("lstDebug");
    const auto traceLine = [&](const char* text) {
        // vxtrace gets the string's address, but the test stays its owner and frees it after the
        // call.
        BSTR line = bstrFromUtf8(text);
        connect->vxtrace(&line);
        SysFreeString(line);
    };
    const auto modes = [&] {
        VARIANT_BOOL d = VARIANT_FALSE, t = VARIANT_FALSE;
        connect->get_DebugMode(&d);
        connect->get_TraceMode(&t);
        return std::pair<bool, bool>{d != VARIANT_FALSE, t != VARIANT_FALSE};
    };

    // The answers are used in order. No leaves both modes on; Yes to the second question turns off
    // the display together with the trace.
    ScriptedBoxes boxes({qyx::platform::IdNo, qyx::platform::IdYes});
    tracing.click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Do you really want to stop tracing?");
    EXPECT_EQ(boxes.shown[0].title, "Debug");
    EXPECT_EQ(boxes.shown[0].buttons, qyx::platform::MbYesNo);
    EXPECT_EQ(boxes.shown[0].icon, qyx::platform::MbIconWarning);
    EXPECT_EQ(modes(), (std::pair<bool, bool>{true, true}));

    tracing.click();
    EXPECT_EQ(modes(), (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(display.caption(), "&Start Displaying");
    EXPECT_EQ(tracing.caption(), "&Start Trace");
    const int shown = list.listCount();
    traceLine("while stopped");
    EXPECT_EQ(list.listCount(), shown);

    // The display was on when the trace stopped, so the start turns both on again.
    tracing.click();
    EXPECT_EQ(boxes.shown.size(), 2u) << "starting asks nothing";
    EXPECT_EQ(modes(), (std::pair<bool, bool>{true, true}));
    EXPECT_EQ(tracing.caption(), "&Stop Trace");
    traceLine("after the start");
    // The newest line stands at index 0.
    EXPECT_NE(list.list(0).find(" : after the start"), std::string::npos);

    // Stopped with the display off, the start leaves it off.
    display.click();
    EXPECT_EQ(modes(), (std::pair<bool, bool>{false, true}));
    EXPECT_EQ(display.caption(), "&Start Displaying");
    // The stop asks again and the first script's two answers are used up, so a new script gives
    // the Yes. The second click starts the trace without a question.
    ScriptedBoxes yes({qyx::platform::IdYes});
    tracing.click();
    tracing.click();
    EXPECT_EQ(modes(), (std::pair<bool, bool>{false, true}));
}

TEST_F(TraceSettingsTest, ViewTracefileWithoutATraceFileSaysItCouldNotStartTheViewer)
{
    start();
    control<TabControl>("SSTab1").setTab(2);
    ScriptedBoxes boxes({qyx::platform::IdOk});
    control<Button>("cmdViewTraceFile").click();
    // The whole list of texts is compared, so a second box would fail the test too.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Could not start 'notepad.exe'"});
}

TEST_F(TraceSettingsTest, ViewTracefileOpensTheViewerWithTheLinesWrittenSoFar)
{
    // The trace file lies in this folder, so the folder has to be there before the line is traced.
    std::filesystem::create_directories(folders.windows() / "tmp");
    start();
    BSTR line = bstrFromUtf8("written before the view");
    connect->vxtrace(&line);
    SysFreeString(line);
    control<TabControl>("SSTab1").setTab(2);
    ScriptedBoxes boxes;
    control<Button>("cmdViewTraceFile").click();
    EXPECT_TRUE(boxes.shown.empty());
    const std::string path = (folders.windows() / "tmp" / "Vx_Trace.TXT").string();
    const qyx::forms::Form* viewer = nullptr;
    // The viewer is known by its caption, the full path of the trace file. The trace is still
    // running at this point, so its lines must be readable before it ends.
    for (const auto& f : qyx::forms::Desktop::instance().forms())
        if (f->caption() == path) viewer = f.get();
    ASSERT_NE(viewer, nullptr);
    EXPECT_NE(viewer->get<qyx::forms::TextBox>("Text1").text().find(" : written before the view"), std::string::npos);
}

// The list is used twice, for the members inside the class and for the interface after it. A
// method added here needs an id of its own and a definition with the same signature.
#define FailingSession_MEMBERS(M)                                         \
    M(method, startVxTrace, id(1), "", 0, In<Dispatch, "tool">)           \
    M(method, stopVxTrace, id(2), "", 0)

// {8C2E4063-3D9F-4B5C-C3EB-4FA071829D5E}
inline constexpr IID IID_FailingSession{0x8C2E4063, 0x3D9F, 0x4B5C, {0xC3, 0xEB, 0x4F, 0xA0, 0x71, 0x82, 0x9D, 0x5E}};

// A session whose trace to the browser cannot start or stop.
class FailingSession final : public DispatchOnlyObject<FailingSession> {
public:
    QYX_DISPATCH_MEMBERS(FailingSession_MEMBERS)
    int calls = 0;
};
QYX_DISPATCH_INTERFACE(FailingSession, VxSession, FailingSession_MEMBERS, IID_FailingSession, "")
HRESULT FailingSession::startVxTrace(IDispatch*)
{
    ++calls;
    // This description becomes the text of the message box, in place of an error number.
    setErrorRecord({IID_FailingSession, "VxSession", "No trace for you", "", 0});
    return static_cast<HRESULT>(0x800A0000 | 5);
}
HRESULT FailingSession::stopVxTrace()
{
    ++calls;
    // No error record is set here, so the box has only the number to show: E_FAIL is 0x80004005.
    return E_FAIL;
}

TEST_F(TraceSettingsTest, ASessionWhoseTraceFailsGivesAMessageBoxAndTheWindowStaysOpen)
{
    // The test keeps its own reference, so it can read the count after the browser has used the
    // session.
    auto session = Ref<FailingSession>::adopt(new FailingSession());
    app->session = Ref<IDispatch>::share(session.get());
    start();
    ScriptedBoxes boxes({qyx::platform::IdOk, qyx::platform::IdOk});
    control<Button>("cmd__Qyxon").click();
    control<Button>("cmd__Qyxoff").click();
    EXPECT_EQ(session->calls, 2);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, "No trace for you");
    EXPECT_EQ(boxes.shown[0].title, "Debug");
    EXPECT_EQ(boxes.shown[1].text, "Error 0x80004005");
    ASSERT_NE(BrowserState::instance().window, nullptr);
    EXPECT_TRUE(window().loaded());
}

// With the object server's session: On sends the server's trace of the
// browser's next session call to the trace list, Off ends it.
TEST_P(PoolSessionTest, OnSendsTheServersTraceOfTheBrowsersCallsToTheListAndOffEndsIt)
{
    startWithLayer();
    VARIANT_BOOL on = VARIANT_TRUE;
    connect->put_DebugMode(&on);
    auto& list = control<ListBox>("lstDebug");
    const auto serverLines = [&] {
        int n = 0;
        for (int i = 0; i < list.listCount(); ++i) n += list.list(i).find(">>> ") != std::string::npos ? 1 : 0;
        return n;
    };
    control<TabControl>("SSTab1").setTab(3);
    control<Button>("cmd__Qyxon").click();
    // Going to tab 1 refreshes the pools, and that is the session call to be traced. It takes a
    // change of tab, so the test goes back to tab 3 in between.
    control<TabControl>("SSTab1").setTab(1);
    EXPECT_GT(serverLines(), 0) << "the pool refresh's calls were traced";
    bool poolCall = false;
    for (int i = 0; i < list.listCount(); ++i)
        poolCall = poolCall || (list.list(i).find(">>> ") != std::string::npos &&
                                list.list(i).find("getObjectPoolList") != std::string::npos);
    EXPECT_TRUE(poolCall);

    control<TabControl>("SSTab1").setTab(3);
    control<Button>("cmd__Qyxoff").click();
    // Counted after Off, so lines that the Off call itself may leave do not matter. The next pool
    // refresh must add none.
    const int after = serverLines();
    control<TabControl>("SSTab1").setTab(1);
    EXPECT_EQ(serverLines(), after);
}

// With the layer's application object: Tool Tracing, Data Layer, levels 2
// and 3, Apply; the layer's TRACE then writes types 2 and 4 only.
TEST_P(PoolSessionTest, AMaskAppliedToTheLayerDecidesWhichTypesItsTraceWrites)
{
    startWithLayer();
    control<TabControl>("SSTab1").setTab(3);
    control<OptionButton>("Option2", 2).click();
    control<ComboBox>("Combo1").setListIndex(0);
    // A click toggles the box, so it is made only when the switch is off; otherwise it would turn
    // the trace off.
    if (control<CheckBox>("Check1", 2).value() != 1) control<CheckBox>("Check1", 2).click();
    control<Button>("cmd__clear").click();
    // After the clear only bits 1 and 2 get set, so the mask is 2 + 4 = 6.
    control<CheckBox>("Check3", 1).click();
    control<CheckBox>("Check3", 2).click();
    control<Button>("cmd__apply").click();

    // Against mask 6 the types 1 and 32 share no bit and are dropped, while 2 and 4 pass.
    for (std::int16_t type : {1, 2, 4, 32}) {
        Value dll = Value::shortNumber(1);
        Value kind = Value::shortNumber(type);
        Value text = Value::text("applied-mask-" + std::to_string(type));
        EXPECT_TRUE(lateCall(layerApp.get(), "TRACE", {byRef(dll.get()), byRef(kind.get()), byRef(text.get())},
                             nullptr, DISPATCH_METHOD));
    }
    const std::string trace = server->trace();
    // None of the four texts is the start of another, so a find cannot hit the wrong line.
    EXPECT_EQ(trace.find("applied-mask-1"), std::string::npos);
    EXPECT_NE(trace.find("applied-mask-2"), std::string::npos);
    EXPECT_NE(trace.find("applied-mask-4"), std::string::npos);
    EXPECT_EQ(trace.find("applied-mask-32"), std::string::npos);
}

}  // namespace
