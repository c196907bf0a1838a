// The browser window and the Follow windows through the forms model: the
// object tree from the application's table, the value list, tabs, Follow,
// Stop Application, freeze, the resize rules and the window's close.
#include <cmath>

#include <gtest/gtest.h>

#include "browser_support.h"

namespace {

using namespace qyx::test;
using namespace qyx::forms;

// The parameters do not follow the order of the cells, which is parent, id, an empty cell,
// reference, cardinality, a class text, name and type. The id becomes the node's key, and the
// parent is the key of the node it goes under.
std::vector<VARIANT> row(const char* parent, const char* id, const char* reference, std::int32_t cardinality,
                         const char* name, const char* type)
{
    return {textCell(parent), textCell(id), emptyCell(), textCell(reference), longCell(cardinality),
            textCell("Cls"), textCell(name), textCell(type)};
}

std::vector<VARIANT> emptyRow() { return std::vector<VARIANT>(8, emptyCell()); }

// Tests fill the application's table with setInfo and read the tree back through nodes as text,
// where the indent shows the depth and the number in brackets the picture.
class TreeTest : public BrowserTest {
protected:
    void setInfo(std::vector<std::vector<VARIANT>> rows)
    {
        // The old table is released before a new one takes its place, as a test may call this more
        // than once. The cells of the rows are cleared here too. Copied VARIANTs share their
        // strings, so a caller passes fresh rows and does not clear them itself.
        VariantClear(&app->info);
        app->info = table(rows, 8);
        clearCells(rows);
    }
    std::vector<std::string> nodes() { return treeLines(control<TreeView>("TreeView1")); }
};

TEST_F(TreeTest, TheTreeShowsTheRowsUnderTheirParentsWithPicturesByCardinality)
{
    // The empty row and the row with an unknown parent are skipped, and the row after them still
    // appears. A row without a reference shows its id alone, one with a reference shows it before
    // the id. The picture is the cardinality plus one: 0 gives 1, 1 gives 2, 2 gives 3.
    setInfo({row("theBmApp", "Customer1", "", 0, "customer", "Customer"),
             row("Customer1", "Orders2", "orders", 2, "orders", "Order"), emptyRow(),
             row("nowhere", "Lost9", "", 0, "lost", "Lost"),
             row("Orders2", "Line3", "line", 1, "line", "OrderLine")});
    window().refreshTree();
    EXPECT_EQ(nodes(), (std::vector<std::string>{"theBmApp [0]", "  customer (Customer1) Customer [1]",
                                                 "    orders (orders->Orders2) Order [3]",
                                                 "      line (line->Line3) OrderLine [2]"}));
    auto& tree = control<TreeView>("TreeView1");
    EXPECT_TRUE(tree.find("Customer1")->expanded) << "every node is made visible";
    EXPECT_EQ(tree.find("Line3")->parent->key, "Orders2");

    // Without rows, or when the read fails, only the application's node.
    setInfo({emptyRow()});
    window().refreshTree();
    EXPECT_EQ(nodes(), std::vector<std::string>{"theBmApp [0]"});
    app->infoFails = true;
    window().refreshTree();
    EXPECT_EQ(nodes(), std::vector<std::string>{"theBmApp [0]"});
}

TEST_F(TreeTest, ARefreshSelectsTheRememberedKeyAgainWhileItsNodeIsThere)
{
    setInfo({row("theBmApp", "Customer1", "", 0, "customer", "Customer"),
             row("theBmApp", "Customer4", "", 0, "other", "Customer")});
    window().refreshTree();
    auto& tree = control<TreeView>("TreeView1");
    tree.clickNode(*tree.find("Customer4"));
    control<Button>("cmd__Refresh").click();
    ASSERT_NE(tree.selectedItem(), nullptr);
    EXPECT_EQ(tree.selectedItem()->key, "Customer4");
    // The remembered key is no longer in the table, so nothing is selected; the selection does not
    // move to Customer1.
    setInfo({row("theBmApp", "Customer1", "", 0, "customer", "Customer")});
    control<Button>("cmd__Refresh").click();
    EXPECT_EQ(tree.selectedItem(), nullptr);
}

// The value list of a node: the mode's name, the lazy flags, then one line
// per attribute with its status in capital hex (three columns), or name
// and value (two); nothing for an object that is no BmBase or is gone.
TEST_F(TreeTest, ANodeClickListsTheDebugValuesOfTheBase)
{
    setInfo({row("theBmApp", "Customer1", "", 0, "customer", "Customer")});
    window().refreshTree();
    auto base = Ref<TestBmBase>::adopt(new TestBmBase());
    // The cells come as name, value and status, but the list puts the status before the value. An
    // empty status cell leaves its column out, as in the first two rows. Mode 0x204 is 0x04 for
    // editMode and 0x200 for errorMode.
    std::vector<std::vector<VARIANT>> values{{textCell("Mode"), longCell(0x204), emptyCell()},
                                             {textCell("Lazy|Transitive|Default"), textCell("True|False|False"), emptyCell()},
                                             {textCell("name"), textCell("Smith"), longCell(0x3000A)}};
    base->values = table(values, 3);
    clearCells(values);
    app->addBase("Customer1", base.get());
    auto& tree = control<TreeView>("TreeView1");
    tree.clickNode(*tree.find("Customer1"));
    auto& list = control<ListBox>("List1");
    ASSERT_EQ(list.listCount(), 3);
    EXPECT_EQ(list.list(0), "Mode\teditMode + errorMode");
    EXPECT_EQ(list.list(1), "Lazy|Transitive|Default\tTrue|False|False");
    EXPECT_EQ(list.list(2), "name\t3000A\tSmith");
    // The single entry shows that one click reads the values once, with info type 1.
    EXPECT_EQ(base->asked, std::vector<std::int16_t>{1});
    EXPECT_EQ(list.tabStops(), (std::vector<int>{140, 160}));
    EXPECT_EQ(list.horizontalExtent(), 240);

    // The test still holds the object; only the application's entry goes. A click on the list
    // looks the key up again and finds nothing.
    app->dropBase("Customer1");
    list.click();
    EXPECT_EQ(list.listCount(), 0) << "the object is gone";
    auto notABase = Ref<TestBmApp>::adopt(new TestBmApp());
    app->addBase("Customer1", notABase.get());
    list.click();
    EXPECT_EQ(list.listCount(), 0) << "not a BmBase";
}

TEST(ModeText, NamesTheModeByTheFirstMatchingRuleAndAddsErrorMode)
{
    // When several bits are set, the order of the rules decides. 0x05 holds 1 and 4 and gives
    // filterMode, 0x30 gives insertedMode before emptyMode, and 0x140 gives wrongMode before
    // transactionMode. Bit 0x200 is judged apart from the rest: alone it leaves 0, hence
    // "deletedMode + errorMode".
    const std::pair<std::int16_t, const char*> cases[] = {
        {0x204, "editMode + errorMode"}, {0, "deletedMode"}, {0x01, "filterMode"}, {0x02, "normalMode"},
        {0x04, "editMode"},   {0x08, "newMode"},     {0x10, "insertedMode"},   {0x20, "emptyMode"},
        {0x140, "wrongMode"}, {0x40, "transactionMode"}, {0x80, "deletedMode"}, {0x05, "filterMode"},
        {0x200, "deletedMode + errorMode"}, {0x30, "insertedMode"},
    };
    for (const auto& [mode, text] : cases) EXPECT_EQ(modeText(mode), text) << mode;
}

// Tab 0 -> 2 -> 0 keeps the object tree; on tab 1 Follow opens nothing;
// Follow opens a topmost window captioned with the node's text on info
// type 1, which empties once the object has gone.
TEST_F(TreeTest, FollowWorksOnTheObjectTreeAndItsWindowEmptiesWhenTheObjectGoes)
{
    setInfo({row("theBmApp", "Customer1", "", 0, "customer", "Customer")});
    window().refreshTree();
    auto base = Ref<TestBmBase>::adopt(new TestBmBase());
    // These rows have two cells and so no status, which is why the Follow window's list shows just
    // name and value.
    std::vector<std::vector<VARIANT>> values{{textCell("Mode"), longCell(2)}, {textCell("Lazy"), textCell("x")}};
    base->values = table(values, 2);
    clearCells(values);
    app->addBase("Customer1", base.get());
    auto& tree = control<TreeView>("TreeView1");
    tree.clickNode(*tree.find("Customer1"));
    auto& tabs = control<TabControl>("SSTab1");
    // The pointers belong to forms that the desktop holds and are good only while those are open,
    // so the list is built afresh on each call.
    const auto followWindows = [] {
        std::vector<FollowWindow*> found;
        for (const auto& f : Desktop::instance().forms())
            if (auto* w = dynamic_cast<FollowWindow*>(f.get())) found.push_back(w);
        return found;
    };
    tabs.setTab(1);
    EXPECT_EQ(window().activeTree(), 1);
    control<Button>("cmd__Follow").click();
    EXPECT_TRUE(followWindows().empty());
    tabs.setTab(0);
    // Opening tab 2 leaves the active tree as it was, here number 0 from the tab before.
    tabs.setTab(2);
    EXPECT_EQ(window().activeTree(), 0);
    tabs.setTab(0);
    EXPECT_EQ(window().activeTree(), 0);
    tree.select(tree.find("Customer1"));
    control<Button>("cmd__Follow").click();
    ASSERT_EQ(followWindows().size(), 1u);
    FollowWindow& follow = *followWindows().front();
    EXPECT_EQ(follow.caption(), "customer (Customer1) Customer");
    EXPECT_TRUE(follow.alwaysOnTop());
    EXPECT_TRUE(follow.visible());
    EXPECT_EQ(follow.infoType(), 1);
    EXPECT_EQ(follow.get<ComboBox>("cmb__infoType").text(), "Attribute Values");
    auto& list = follow.get<ListBox>("List1");
    EXPECT_EQ(list.listCount(), 2);
    EXPECT_EQ(list.list(0), "Mode\tnormalMode");
    EXPECT_EQ(list.tabStops(), (std::vector<int>{76, 104}));
    // The check box sets the timer's interval; the test then fires the timer by hand and need not
    // wait. On that tick the window looks for its object again, finds it gone and empties the
    // list.
    follow.get<CheckBox>("Check1").click();
    EXPECT_EQ(follow.get<Timer>("Timer1").interval(), 7500u);
    app->dropBase("Customer1");
    follow.get<Timer>("Timer1").fire();
    EXPECT_EQ(list.listCount(), 0);
}

TEST_F(TreeTest, AutoRefreshSwitchesTheTimerAndStopApplicationEndsTheWait)
{
    auto& autoRefresh = control<CheckBox>("chk_autorefresh");
    auto& timer = control<Timer>("Timer1");
    // An interval of 0 means that the timer is off.
    EXPECT_EQ(timer.interval(), 0u);
    autoRefresh.click();
    EXPECT_EQ(timer.interval(), 7500u);
    setInfo({row("theBmApp", "Customer1", "", 0, "customer", "Customer")});
    // The table was filled without a refresh, so the node can only come from this tick.
    timer.fire();
    EXPECT_NE(control<TreeView>("TreeView1").find("Customer1"), nullptr);
    autoRefresh.click();
    EXPECT_EQ(timer.interval(), 0u);

    auto& stop = control<Button>("cmd__stop");
    EXPECT_FALSE(stop.visible());
    EXPECT_FALSE(stop.enabled());
    // inAssert returns while the button is still waiting to be clicked. The click then passes the
    // stop to the application and hides the button again.
    ASSERT_EQ(connect->inAssert(), S_OK);
    EXPECT_TRUE(stop.visible());
    EXPECT_TRUE(stop.enabled());
    stop.click();
    EXPECT_EQ(app->stopAsserts, 1);
    EXPECT_FALSE(stop.visible());
    EXPECT_FALSE(stop.enabled());
}

TEST_F(TreeTest, FreezeNestsAndTheLastUnfreezeUnlocks)
{
    Desktop& desktop = Desktop::instance();
    window().freeze();
    window().freeze();
    // Two freezes need two unfreezes, so after this first one the window is still locked.
    window().unfreeze();
    EXPECT_EQ(desktop.lockedWindow(), &window());
    window().unfreeze();
    EXPECT_EQ(desktop.lockedWindow(), nullptr);
    // A window locked by someone else is unlocked and this one locked.
    Form other("other");
    // Only one window can hold the lock at a time, so the freeze below has to take it from this
    // form.
    ASSERT_TRUE(desktop.lockWindowUpdate(&other));
    window().freeze();
    EXPECT_EQ(desktop.lockedWindow(), &window());
    window().unfreeze();
}

// Each rule of the window's resize table on and off, against the controls.
TEST_F(TreeTest, ResizeFollowsTheRulesOfTheTable)
{
    struct Case {
        int W, H;
    };
    // The widths lie around the limits 390, 780 and 1170: 12000 passes all three, 1000 the first
    // two, 700 the first, 300 none. The heights lie around 1000 / 0.275, about 3636: 3000 and 3600
    // fall short, 6000 and 9000 pass.
    const Case cases[] = {{12000, 9000}, {1000, 9000}, {700, 3000}, {300, 3000}, {12000, 3600}, {12000, 6000}};
    for (const Case& c : cases) {
        // Each case starts from the same big window, because a control whose rule does not hold
        // keeps the size it had. Without this the expected values would depend on the case before.
        window().setSize(20000, 20000);
        window().setSize(c.W, c.H);
        const auto width = [&](const char* n, int i = -1) { return window().find(n, i)->width(); };
        const auto height = [&](const char* n) { return window().find(n)->height(); };
        const auto top = [&](const char* n, int i = -1) { return window().find(n, i)->top(); };
        const auto left = [&](const char* n, int i = -1) { return window().find(n, i)->left(); };
        // The big window's sizes, where a rule does not hold.
        const int bigTab = static_cast<int>(std::lrint(20000 * 0.725));
        // Width 300 fails this rule, so the tab control keeps 20000 - 390 = 19610.
        EXPECT_EQ(width("SSTab1"), c.W > 390 ? c.W - 390 : 20000 - 390) << c.W;
        EXPECT_EQ(width("List1"), c.W > 390 ? c.W - 390 : 20000 - 390);
        EXPECT_EQ(width("Frame6"), c.W > 780 ? c.W - 780 : 20000 - 780);
        // The half-width rules have no limit: at width 300 the combo box is 150 wide.
        EXPECT_EQ(width("Combo1"), c.W / 2);
        EXPECT_EQ(width("Frame4"), c.W / 2);
        EXPECT_EQ(left("Check3", 0), c.W / 2 + 390);
        EXPECT_EQ(left("Check3", 15), c.W / 2 + 1560);
        EXPECT_EQ(width("TreeView2"), c.W > 1170 ? c.W - 1170 : 20000 - 1170);
        EXPECT_EQ(left("cmd__stop"), c.W > 1170 ? c.W - 1950 : 20000 - 1950);
        // The tab control's height, on which the checks below build. Height 9000 gives 6525 and
        // 6000 gives 4350. For 3600 the product is 990, so the rule fails and the height stays
        // 14500.
        const int T = c.H * 0.275 > 1000 ? static_cast<int>(std::lrint(c.H * 0.725)) : bigTab;
        EXPECT_EQ(height("SSTab1"), T) << c.H;
        EXPECT_EQ(height("Frame1"), T - 1000);
        EXPECT_EQ(height("TreeView1"), T - 1800);
        EXPECT_EQ(height("TreeView2"), T - 2700);
        EXPECT_EQ(height("lstDebug"), T - 3300);
        EXPECT_EQ(top("chk_autorefresh"), T - 1800 + 400);
        EXPECT_EQ(top("Option1", 3), T - 2700 + 1200);
        EXPECT_EQ(top("txt__count4"), T - 2700 + 1200);
        EXPECT_EQ(top("Check2"), T - 2700 + 400);
        EXPECT_EQ(top("cmd__Follow"), T + 220);
        EXPECT_EQ(top("List1"), T + 720);
        // The list takes what is left below its top, less 400. For 9000 that is 9000 - 7245 =
        // 1755, so 1355. For 3000 the rest is negative, so the list keeps 20000 - 15220 - 400 =
        // 4380.
        const int listHeight = c.H - (T + 720) > 400 ? c.H - (T + 720) - 400 : 20000 - (bigTab + 720) - 400;
        EXPECT_EQ(height("List1"), listHeight) << c.H;
        EXPECT_EQ(top("cmdViewTraceFile"), top("lstDebug") + T - 3300 + 200);
        EXPECT_EQ(top("cmdStartStopTrace"), top("cmdViewTraceFile") + 1200);
    }
}

TEST_F(TreeTest, TheWindowStartsAsTheBrowserAndItsCloseLetsTheApplicationGoOn)
{
    EXPECT_EQ(window().caption(), "Kmx Bm Browser");
    const auto& tabs = control<TabControl>("SSTab1");
    ASSERT_EQ(tabs.tabs(), 4);
    EXPECT_EQ(tabs.tabCaption(0), "BmLayer");
    EXPECT_EQ(tabs.tabCaption(3), "Settings");
    EXPECT_FALSE(control<OptionButton>("Option1", 2).visible());
    // The count boxes are numbered from 1 and the option buttons from 0, so this box goes with
    // Option1 at index 2.
    EXPECT_FALSE(control<TextBox>("txt__count3").visible());
    EXPECT_TRUE(control<OptionButton>("Option1", 0).value());
    EXPECT_TRUE(control<OptionButton>("Option2", 0).value());
    EXPECT_EQ(control<CheckBox>("Check3", 15).caption(), "Level 16");
    EXPECT_EQ(control<Button>("cmdViewTraceFile").caption(), "&View Tracefile");
    EXPECT_EQ(control<Frame>("Frame5").caption(), "Trace Settings");
    EXPECT_EQ(control<TreeView>("TreeView1").imageList(), "ImageList1");
    // Three images serve the picture numbers 1 to 3 of the tree's rows.
    EXPECT_EQ(control<ImageList>("ImageList1").count(), 3);

    // Closed on the page: the application lets its debug tool go, and the
    // browser ends once the application releases it.
    ASSERT_EQ(app->tool, connect.get());
    window().unload();
    EXPECT_EQ(app->tool, nullptr);
    EXPECT_EQ(app->toolsCleared, 1);
    // The test's own reference has to go as well before the browser can end.
    connect.reset();
    settle();
    EXPECT_FALSE(browserRunning());
    EXPECT_TRUE(Desktop::instance().forms().empty());
}

}  // namespace
