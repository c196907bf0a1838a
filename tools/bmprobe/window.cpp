// The browser window frmVxDbg: its controls, load and unload, tabs, the
// object tree, refresh, freeze, Follow and the resize rules.
#include <cmath>

#include "automation/safearray.h"
#include "bmprobe/browser.h"
#include "forms/desktop.h"
#include "forms/web_view.h"

namespace qyx::bmprobe {

using namespace qyx::forms;

namespace {

// The cell (row, column) of a two-dimensional array.
bool cell(SAFEARRAY* array, std::int32_t row, std::int32_t column, Value& out)
{
    const std::int32_t at[2] = {row, column};
    return SUCCEEDED(SafeArrayGetElement(array, at, out.out()));
}

// Throws where cell returns false, so a missing or unprintable cell ends the work on its row;
// handleTreeRefresh catches the error and goes on with the next row.
std::string cellText(SAFEARRAY* array, std::int32_t row, std::int32_t column)
{
    Value v;
    if (!cell(array, row, column, v)) throw FormsError(9, "Subscript out of range");
    const auto text = joinedText(v.get());
    if (!text) throw FormsError(13, "Type mismatch");
    return *text;
}

// The array still belongs to the value passed in, which must outlive the use of the pointer.
// Anything but a two-dimensional array gives null.
SAFEARRAY* twoDimensional(const VARIANT& value)
{
    const VARIANT* v = followVariantReferences(&value);
    if (v == nullptr || (v->vt & VT_ARRAY) == 0 || v->parray == nullptr || SafeArrayGetDim(v->parray) != 2)
        return nullptr;
    return v->parray;
}

// One caption for each of the four tabs made in build; the position is the tab number that
// tabChanged tests.
constexpr const char* tabCaptions[] = {"BmLayer", "DataLayer", "Trace Output", "Settings"};
constexpr const char* poolOptions[] = {"Object Pool", "Container Pool", "New Object Pool", "Confirm List"};
// The position is the target number used by traceSwitch_ and traceMasks_, so these captions must
// keep their order.
constexpr const char* traceTargets[] = {"VB Tracing", "File Tracing", "Tool Tracing"};
// Timer1 gets this interval while "Auto Refresh" is ticked and 0 otherwise.
constexpr std::uint32_t refreshInterval = 7500;

}  // namespace

VxDbgWindow::VxDbgWindow() : Form("frmVxDbg", "Kmx Bm Browser")
{
    // The controls must exist before the window's events are connected, since the handlers look
    // them up by name.
    build();
    onLoad = [this] { loadWindow(); };
    onUnload = [this] { unloadWindow(); };
    onActivate = [this] { ToggleButtons(); };
    onResize = [this] { resizeControls(); };
}

// The names given here are the keys by which the other methods find the controls, so a renamed
// control must be renamed there too. The positions are starting values; resizeControls later
// replaces many of them.
void VxDbgWindow::build()
{
    setSize(10500, 8400);
    auto& tabs = add<TabControl>("SSTab1");
    tabs.setTabs(4);
    for (int i = 0; i < 4; ++i) tabs.setTabCaption(i, tabCaptions[i]);
    tabs.move(120, 120, 10000, 5400);

    // Tab 0: the object tree.
    auto& frame1 = add<Frame>("Frame1", &tabs, 0);
    frame1.move(120, 400, 9600, 4400);
    auto& tree1 = add<TreeView>("TreeView1", &frame1);
    tree1.move(120, 240, 9300, 3600);
    auto& autoRefresh = add<CheckBox>("chk_autorefresh", &frame1);
    autoRefresh.setCaption("Auto Refresh");
    autoRefresh.move(120, 3900, 2000, 300);
    add<Timer>("Timer1", &frame1).setInterval(0);

    // Tab 1: the pools.
    auto& frame2 = add<Frame>("Frame2", &tabs, 1);
    frame2.move(120, 400, 9600, 4400);
    add<TreeView>("TreeView2", &frame2).move(120, 240, 9300, 2700);
    for (int i = 0; i < 4; ++i) {
        auto& option = addIndexed<OptionButton>("Option1", i, &frame2);
        option.setCaption(poolOptions[i]);
        option.move(120, 3000 + 300 * i, 2400, 300);
        // The text boxes count from 1 while the options count from 0: Option1 number 0 belongs to
        // txt__count1.
        auto& count = add<TextBox>("txt__count" + std::to_string(i + 1), &frame2);
        count.move(2640, 3000 + 300 * i, 900, 300);
        // The third pair is hidden but still created, because resizeControls goes through all four
        // by index and name.
        if (i == 2) {
            option.setVisible(false);
            count.setVisible(false);
        }
    }
    auto& contents = add<CheckBox>("Check2", &frame2);
    contents.setCaption("Include Container Contents");
    contents.move(3800, 3000, 3200, 300);
    auto& label3 = add<Label>("Label3", &frame2);
    label3.setCaption("Nr. of Object in Pool");
    label3.move(2640, 2760, 2200, 240);
    add<Label>("Label2", &frame2).move(3800, 3300, 2200, 240);

    // Tab 2: the trace output.
    auto& frame3 = add<Frame>("Frame3", &tabs, 2);
    frame3.move(120, 400, 9600, 4400);
    add<ListBox>("lstDebug", &frame3).move(120, 240, 9300, 2100);
    auto& view = add<Button>("cmdViewTraceFile", &frame3);
    view.setCaption("&View Tracefile");
    auto& display = add<Button>("cmdStartStopDebug", &frame3);
    display.setCaption("&Stop Displaying");
    auto& tracing = add<Button>("cmdStartStopTrace", &frame3);
    tracing.setCaption("&Stop Tracing");
    // All three buttons start on the same spot; resizeControls spreads them downwards, 600 apart.
    for (Button* b : {&view, &display, &tracing}) b->move(120, 2540, 2000, 375);

    // Tab 3: the trace settings.
    auto& frame5 = add<Frame>("Frame5", &tabs, 3);
    frame5.setCaption("Trace Settings");
    frame5.move(120, 400, 9600, 3300);
    auto& groups = add<ComboBox>("Combo1", &frame5);
    groups.setStyle(2);
    groups.move(120, 240, 4800, 315);
    auto& frame4 = add<Frame>("Frame4", &frame5);
    frame4.move(120, 640, 4800, 1300);
    for (int i = 0; i < 3; ++i) {
        auto& target = addIndexed<OptionButton>("Option2", i, &frame4);
        target.setCaption(traceTargets[i]);
        target.move(120, 240 + 330 * i, 2000, 300);
        addIndexed<CheckBox>("Check1", i, &frame4).move(2300, 240 + 330 * i, 300, 300);
    }
    for (int k = 0; k < 16; ++k) {
        auto& level = addIndexed<CheckBox>("Check3", k, &frame5);
        level.setCaption("Level " + std::to_string(k + 1));
        // Two columns of eight: k = 9, "Level 10", lands in the right column at 6810 and in the
        // second row at 240 + 330 = 570.
        level.move(k < 8 ? 5640 : 6810, 240 + 330 * (k % 8), 1100, 300);
    }
    auto& clear = add<Button>("cmd__clear", &frame5);
    clear.setCaption("Clear");
    clear.move(120, 2100, 1100, 375);
    auto& apply = add<Button>("cmd__apply", &frame5);
    apply.setCaption("Apply");
    apply.move(1320, 2100, 1100, 375);
    auto& frame6 = add<Frame>("Frame6", &tabs, 3);
    frame6.move(120, 3800, 9600, 800);
    auto& on = add<Button>("cmd__Qyxon", &frame6);
    on.setCaption("On");
    on.move(120, 240, 1100, 375);
    auto& off = add<Button>("cmd__Qyxoff", &frame6);
    off.setCaption("Off");
    off.move(1320, 240, 1100, 375);

    // Below the tabs.
    auto& refresh = add<Button>("cmd__Refresh");
    refresh.setCaption("Refresh");
    refresh.move(120, 5640, 1200, 375);
    auto& follow = add<Button>("cmd__Follow");
    follow.setCaption("Follow");
    follow.move(1440, 5640, 1200, 375);
    auto& stop = add<Button>("cmd__stop");
    stop.setCaption("Stop Application");
    stop.move(8400, 5640, 1800, 375);
    stop.setVisible(false);
    stop.setEnabled(false);
    add<ListBox>("List1").move(120, 6140, 10000, 1800);
    auto& images = add<ImageList>("ImageList1");
    images.add("object");
    images.add("objectReference");
    images.add("containerReference");

    tabs.onTabClick = [this](int) { tabChanged(); };
    tree1.onNodeClick = [this](TreeNode& node) { nodeClick(node); };
    get<ListBox>("List1").onClick = [this] { list1Click(); };
    refresh.onClick = [this] { refreshClick(); };
    // The timer goes through refreshClick and not refreshTree, because refreshClick keeps
    // exceptions from leaving the timer event and also brings the value list up to date.
    get<Timer>("Timer1").onTimer = [this] { refreshClick(); };
    autoRefresh.onClick = [this] {
        get<Timer>("Timer1").setInterval(get<CheckBox>("chk_autorefresh").value() == 1 ? refreshInterval : 0);
    };
    stop.onClick = [this] { stopClick(); };
    follow.onClick = [this] { followClick(); };
    // These two connect handlers to controls created above, so they come last.
    buildPoolEvents();
    buildTraceEvents();
}

void VxDbgWindow::loadWindow()
{
    // The web view's refusals go to the browser's trace.
    WebView::instance().setTraceHook([](const std::string& line) {
        // The window is looked up on each call and held for its duration, so the hook does nothing
        // when there is no window and cannot lose it in the middle of a trace line.
        if (const std::shared_ptr<VxDbgWindow> window = BrowserState::instance().window) {
            if (Debugger* debugger = window->myDebugObject()) debugger->trace(line);
        }
    });
    setListTabStops(*this, get<ListBox>("List1"), {35, 40});
    Value session;
    // If the application does not answer, session_ is left as it was and loading continues.
    if (lateCall(BrowserState::instance().app.get(), "bdDataApp", {}, &session))
        session_ = Ref<IDispatch>::adopt(objectOf(session.get()));
    for (const char* name : {"TreeView1", "TreeView2"}) {
        auto& tree = get<TreeView>(name);
        tree.setImageList("ImageList1");
        tree.setStyle(7);
        tree.setLineStyle(1);
        tree.setHideSelection(false);
    }
    get<TreeView>("TreeView1").setBorderStyle(1);
    loadPools();
    // Sets the current target to 0, which agrees with the Option2 button ticked two lines further
    // down.
    loadTraceSettings();
    get<OptionButton>("Option1", 0).setValue(true);
    get<OptionButton>("Option2", 0).setValue(true);
    // Comes last so that the starting sizes from build are fitted to the window's actual size.
    resizeControls();
}

void VxDbgWindow::unloadWindow()
{
    BrowserState& state = BrowserState::instance();
    // A reference of its own keeps the application object alive until the end of this method,
    // although the shared one is dropped below.
    const Ref<IDispatch> app = state.app;
    // The application has to let go of the debugger while it can still be reached, so this comes
    // before the shared reference is reset.
    lateSetObject(app.get(), "debugTool", nullptr);
    session_.reset();
    state.app.reset();
    // Without this, the web view would go on calling the hook after the window has been unloaded.
    WebView::instance().setTraceHook({});
}

// The two trace tabs have no tree and leave activeTree_ alone. Going from tab 1 to tab 3 therefore
// keeps it at 1, and the pools are what gets refreshed.
void VxDbgWindow::tabChanged()
{
    const int tab = get<TabControl>("SSTab1").tab();
    if (tab == 0) activeTree_ = 0;
    if (tab == 1) activeTree_ = 1;
    refreshTree();
}

void VxDbgWindow::refreshTree()
{
    const MousePointer hourglass;
    freeze();
    if (activeTree_ == 1) refreshPools();
    if (activeTree_ == 0) handleTreeRefresh();
    unfreeze();
}

// Calls may nest, and the count is shared through BrowserState: two calls make it 2, the first
// unfreeze brings it to 1, and the second reaches 0 and releases the screen. Each call needs its
// unfreeze.
void VxDbgWindow::freeze()
{
    BrowserState& state = BrowserState::instance();
    if (state.freezeCount > 0) {
        ++state.freezeCount;
        return;
    }
    Desktop& desktop = Desktop::instance();
    // Only one window at a time can be locked. If the lock is refused, whatever lock exists is
    // released and the attempt is made once more.
    if (!desktop.lockWindowUpdate(this)) {
        desktop.lockWindowUpdate(nullptr);
        desktop.lockWindowUpdate(this);
    }
    // Counted even if the second attempt failed, so that the matching unfreeze still balances.
    state.freezeCount = 1;
}

void VxDbgWindow::unfreeze()
{
    BrowserState& state = BrowserState::instance();
    // An unfreeze without a freeze would take the count to -1; it is set back to 0 so that the
    // next freeze locks again.
    if (--state.freezeCount <= 0) {
        Desktop::instance().lockWindowUpdate(nullptr);
        state.freezeCount = 0;
    }
}

// Builds the tree anew from the application's table, one row per node. A parent's row has to come
// before those of its children, because a row whose parent is not yet in the tree is passed over.
void VxDbgWindow::handleTreeRefresh()
{
    auto& tree = get<TreeView>("TreeView1");
    std::string remembered;
    const bool hadSelection = tree.selectedItem() != nullptr;
    // The key is copied because clear removes the node it belongs to; it is used to find the same
    // object in the new tree.
    if (hadSelection) remembered = tree.selectedItem()->key;
    tree.clear();
    Value info;
    const bool read = lateCall(BrowserState::instance().app.get(), "getDebugInfo", {}, &info);
    try {
        tree.add("", "theBmApp", "theBmApp");
    } catch (const FormsError&) {
    }
    SAFEARRAY* rows = read ? twoDimensional(info.get()) : nullptr;
    // Without a usable table the tree shows just its root.
    if (rows == nullptr) return;
    // These starting values make the loop run zero times if the bounds cannot be read.
    std::int32_t first = 0, last = -1;
    SafeArrayGetLBound(rows, 1, &first);
    SafeArrayGetUBound(rows, 1, &last);
    for (std::int32_t r = first; r <= last; ++r) {
        try {
            Value parent;
            // A row with an empty first cell holds no node.
            if (!cell(rows, r, 0, parent) || parent.get().vt == VT_EMPTY) continue;
            const std::string parentKey = textOf(parent.get()).value_or("");
            const std::string key = cellText(rows, r, 1);
            Value cardinalityCell;
            if (!cell(rows, r, 4, cardinalityCell)) continue;
            const std::int32_t cardinality = longOf(cardinalityCell.get()).value_or(0);
            // With "Order" in column 6, key "12" and "open" in column 7, cardinality 0 gives
            // "Order (12) open". Any other cardinality adds column 3 before the key: with "5"
            // there, "Order (5->12) open".
            const std::string text = cardinality == 0
                                         ? cellText(rows, r, 6) + " (" + key + ") " + cellText(rows, r, 7)
                                         : cellText(rows, r, 6) + " (" + cellText(rows, r, 3) + "->" + key + ") " +
                                               cellText(rows, r, 7);
            // An unknown parent or a key already in the tree adds nothing.
            if (tree.find(parentKey) == nullptr || tree.find(key) != nullptr) continue;
            TreeNode& node = tree.add(parentKey, key, text, cardinality + 1);
            tree.ensureVisible(node);
            // Restores the earlier selection; if its key is gone from the table, this method
            // selects no other node in its place.
            if (hadSelection && key == remembered) tree.select(&node);
        } catch (const std::exception&) {
        }
    }
}

void VxDbgWindow::nodeClick(TreeNode& node) { showDebugValues(node.key, get<ListBox>("List1"), 1); }

// Clicking the list reads the values of the selected tree node again, so it works as a refresh of
// that one object.
void VxDbgWindow::list1Click()
{
    auto& tree = get<TreeView>("TreeView1");
    if (TreeNode* node = tree.selectedItem()) {
        const std::string key = node->key;
        showDebugValues(key, get<ListBox>("List1"), 1);
    }
}

void VxDbgWindow::refreshClick()
{
    // Two separate try blocks: even if rebuilding the tree fails, the values of a node that is
    // still selected are shown again. Errors end here because Timer1 also calls this method and
    // would otherwise repeat them at each tick.
    try {
        refreshTree();
    } catch (const std::exception&) {
    }
    try {
        if (activeTree_ == 0) {
            if (TreeNode* node = get<TreeView>("TreeView1").selectedItem()) nodeClick(*node);
        }
        if (activeTree_ == 1) {
            if (TreeNode* node = get<TreeView>("TreeView2").selectedItem()) poolNodeClick(*node);
        }
    } catch (const std::exception&) {
    }
}

void VxDbgWindow::stopClick()
{
    // The result is not examined, so the button disappears whether or not the call succeeded.
    lateCall(BrowserState::instance().app.get(), "stopAssert", {}, nullptr, DISPATCH_METHOD);
    auto& stop = get<Button>("cmd__stop");
    stop.setVisible(false);
    stop.setEnabled(false);
}

void VxDbgWindow::followClick()
{
    // Follow works on nodes of the object tree; while the pools are the active tree, the button
    // does nothing.
    if (activeTree_ != 0) return;
    TreeNode* node = get<TreeView>("TreeView1").selectedItem();
    if (node == nullptr) return;
    auto follow = std::make_shared<FollowWindow>();
    follow->load();
    // The window gets its node after loading and before it is shown, so it does not appear without
    // one.
    follow->init(node->key, node->text);
    follow->show(false);
}

// Works from the outside in: the tabs take their size from the window, the frames from the tabs,
// and the trees and lists from the frames. Later steps read back what earlier ones set, so the
// order matters. The size checks skip a step that would give a zero or negative size, and the
// control then keeps its former one.
void VxDbgWindow::resizeControls()
{
    const int W = width(), H = height();
    auto& tabs = get<TabControl>("SSTab1");
    auto& list1 = get<ListBox>("List1");
    if (W > 390) {
        tabs.setWidth(W - 390);
        list1.setWidth(W - 390);
    }
    if (W > 780) {
        for (const char* frame : {"Frame1", "Frame2", "Frame3", "Frame5", "Frame6"}) get<Frame>(frame).setWidth(W - 780);
    }
    get<ComboBox>("Combo1").setWidth(W / 2);
    get<Frame>("Frame4").setWidth(W / 2);
    // At the starting width of 10500 this gives 5250 + 390 = 5640 and 5250 + 1560 = 6810, the same
    // columns as in build.
    for (int k = 0; k < 16; ++k) get<CheckBox>("Check3", k).setLeft(k < 8 ? W / 2 + 390 : W / 2 + 1560);
    auto& tree1 = get<TreeView>("TreeView1");
    auto& tree2 = get<TreeView>("TreeView2");
    auto& lstDebug = get<ListBox>("lstDebug");
    auto& stop = get<Button>("cmd__stop");
    if (W > 1170) {
        tree1.setWidth(W - 1170);
        tree2.setWidth(W - 1170);
        lstDebug.setWidth(W - 1170);
        // The button is 1800 wide, so its right edge stays 150 inside the window's width.
        stop.setLeft(W - 1950);
    }
    // The tabs take 72.5 percent of the height, provided the remaining 27.5 percent is more than
    // 1000, which is so from a height of 3637. A height of 8400 gives 6090.
    if (H * 0.275 > 1000) tabs.setHeight(static_cast<int>(std::lrint(H * 0.725)));
    // Read back and not computed, since the step above may have been skipped. With 6090, the
    // frames become 5090 high, tree1 4290 and tree2 3390.
    const int T = tabs.height();
    auto& frame1 = get<Frame>("Frame1");
    auto& frame2 = get<Frame>("Frame2");
    auto& frame3 = get<Frame>("Frame3");
    if (T > 1000) {
        for (Frame* f : {&frame1, &frame2, &frame3}) f->setHeight(T - 1000);
    }
    if (frame1.height() > 800) tree1.setHeight(frame1.height() - 800);
    if (frame2.height() > 1700) tree2.setHeight(frame2.height() - 1700);
    get<CheckBox>("chk_autorefresh").setTop(tree1.height() + 400);
    // Distances below tree2. The third belongs to the hidden option, so the visible ones stand at
    // 400, 800 and 1200.
    const int optionOffsets[] = {400, 800, 1000, 1200};
    for (int i = 0; i < 4; ++i) {
        auto& option = get<OptionButton>("Option1", i);
        option.setTop(tree2.height() + optionOffsets[i]);
        get<TextBox>("txt__count" + std::to_string(i + 1)).setTop(option.top());
    }
    get<CheckBox>("Check2").setTop(get<OptionButton>("Option1", 0).top());
    auto& refresh = get<Button>("cmd__Refresh");
    for (Button* b : {&refresh, &get<Button>("cmd__Follow"), &stop}) b->setTop(T + 220);
    list1.setTop(refresh.top() + 500);
    // With the tabs at 6090 the buttons stand at 6310 and the list at 6810, which leaves 8400 -
    // 6810 - 400 = 1190 for its height.
    if (H - list1.top() > 400) list1.setHeight(H - list1.top() - 400);
    // The 2300 kept free hold the three buttons below the list. In a frame of 5090 the list gets
    // 2790, and the buttons stand at 3230, 3830 and 4430.
    if (frame3.height() > 2300) lstDebug.setHeight(frame3.height() - 2300);
    auto& view = get<Button>("cmdViewTraceFile");
    view.setTop(lstDebug.top() + lstDebug.height() + 200);
    auto& display = get<Button>("cmdStartStopDebug");
    display.setTop(view.top() + 600);
    get<Button>("cmdStartStopTrace").setTop(display.top() + 600);
}

}  // namespace qyx::bmprobe
