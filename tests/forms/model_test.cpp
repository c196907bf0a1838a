/*
 * Checks the form model without a browser or page: control values and their events, containers,
 * timers, modality, stacking order and the lifetime of forms. Tests act on controls as code or a
 * user would and then compare the recorded events with the resulting state. Forms register with a
 * single Desktop shared by the tests, so each form has to be unloaded and collected, and locks or
 * the mouse pointer set back, before the next test. Where time or a modal wait matters, the real
 * event loop is run.
 */
#include "forms/desktop.h"
#include "forms/form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/event_loop.h"

using namespace qyx::forms;

namespace {

// A loaded form (not shown: these tests need no page) that goes at the end.
class FormTest : public ::testing::Test {
protected:
    // Unloading comes first and collect afterwards, while forms_ still holds the forms. Forms a
    // test made itself are not in the list and have to be unloaded by that test.
    void TearDown() override
    {
        for (auto& f : forms_) f->unload();
        Desktop::instance().collect();
    }
    // Keeps a second reference in forms_, so the form outlives the test body. A test about a
    // form's destruction therefore cannot use this helper.
    std::shared_ptr<Form> loadedForm(const std::string& name = "frmTest")
    {
        auto f = std::make_shared<Form>(name, name);
        f->load();
        forms_.push_back(f);
        return f;
    }
    std::vector<std::shared_ptr<Form>> forms_;
};

// Returns 0 when the call succeeds, so an expected number also proves that something was thrown.
// Exceptions of other types pass through and fail the test.
int errorNumber(const std::function<void()>& call)
{
    try {
        call();
    } catch (const FormsError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST_F(FormTest, OptionsOfOneContainerExcludeEachOtherAndClickWhenTurnedOn)
{
    auto f = loadedForm();
    auto& frameA = f->add<Frame>("FrameA");
    auto& frameB = f->add<Frame>("FrameB");
    std::vector<int> clicks;
    for (int i = 0; i < 3; ++i) {
        // i is captured by value because the loop variable is gone by the time the handler runs.
        f->addIndexed<OptionButton>("Option1", i, &frameA).onClick = [&clicks, i] { clicks.push_back(i); };
    }
    auto& other = f->addIndexed<OptionButton>("Option2", 0, &frameB);
    other.setValue(true);

    auto& o0 = f->get<OptionButton>("Option1", 0);
    auto& o2 = f->get<OptionButton>("Option1", 2);
    o0.setValue(true);
    // Turning option 2 on turns option 0 off, but only the option turned on raises a click, so the
    // record is 0, 2 and has no entry for the one that went off.
    o2.click();
    o2.setValue(true);  // no change, no click
    EXPECT_EQ(clicks, (std::vector<int>{0, 2}));
    EXPECT_FALSE(o0.value());
    EXPECT_TRUE(o2.value());
    EXPECT_TRUE(other.value()) << "an option of another frame stays on";

    // A hidden option cannot be clicked, but code can still set it.
    auto& o1 = f->get<OptionButton>("Option1", 1);
    o1.setVisible(false);
    o1.click();
    EXPECT_FALSE(o1.value());
    EXPECT_EQ(f->find("Option1"), nullptr) << "an array element is found only by its index";
}

TEST_F(FormTest, SettingValuesRunsClickOnlyOnChangeAndDisabledControlsIgnoreClicks)
{
    auto f = loadedForm();
    int checkClicks = 0, buttonClicks = 0, comboClicks = 0, listClicks = 0;
    auto& check = f->add<CheckBox>("chk");
    check.onClick = [&] { ++checkClicks; };
    auto& button = f->add<Button>("cmd");
    button.onClick = [&] { ++buttonClicks; };
    auto& combo = f->add<ComboBox>("cmb");
    combo.onClick = [&] { ++comboClicks; };
    auto& list = f->add<ListBox>("lst");
    list.onClick = [&] { ++listClicks; };

    // The value goes 0 to 1 with a click, stays 1 without one, and the user's click takes it back
    // to 0, which makes two clicks.
    check.setValue(1);
    check.setValue(1);
    check.click();
    EXPECT_EQ(check.value(), 0);
    EXPECT_EQ(checkClicks, 2);
    EXPECT_EQ(errorNumber([&] { check.setValue(3); }), 380);

    button.click();
    button.setEnabled(false);
    button.click();
    EXPECT_EQ(buttonClicks, 1);

    // With style 2 the text has to be one of the items: setting it selects the matching item, and
    // other text is refused with 383.
    combo.setStyle(2);
    for (const char* item : {"Object Info", "Attribute Values", "Before Image"}) combo.addItem(item);
    combo.setListIndex(1);
    combo.setListIndex(1);
    EXPECT_EQ(combo.text(), "Attribute Values");
    combo.setText("Before Image");
    EXPECT_EQ(combo.listIndex(), 2);
    // One click comes from the first setListIndex and one from setText, which moves the index from
    // 1 to 2. Repeating index 1 adds none.
    EXPECT_EQ(comboClicks, 2);
    EXPECT_EQ(errorNumber([&] { combo.setText("no such item"); }), 383);
    EXPECT_EQ(errorNumber([&] { combo.setListIndex(3); }), 380);

    list.addItem("b");
    list.addItem("c");
    list.setListIndex(0);
    // Inserting before the selected b moves the index from 0 to 1, and removing b then leaves -1.
    // Neither raises a click, so listClicks stays at the one from setListIndex.
    list.addItem("a", 0);
    EXPECT_EQ(list.listIndex(), 1) << "the selection stays on its item";
    EXPECT_EQ(list.list(0), "a");
    list.removeItem(1);
    EXPECT_EQ(list.listIndex(), -1);
    EXPECT_EQ(listClicks, 1);
    EXPECT_EQ(errorNumber([&] { (void)list.list(5); }), 381);
}

TEST_F(FormTest, TreeKeysAreUniqueAndTheSelectionAndOpenBranchesAreTheModels)
{
    auto f = loadedForm();
    auto& tree = f->add<TreeView>("TreeView1");
    std::vector<std::string> clicked;
    tree.onNodeClick = [&](TreeNode& n) { clicked.push_back(n.key); };

    // An empty parent key adds a root node; otherwise the parent must already be in the tree.
    tree.add("", "theBmApp", "theBmApp");
    tree.add("theBmApp", "c1", "customer (c1) Customer", 1);
    TreeNode& line = tree.add("c1", "l1", "line (Id->l1) Line", 3);
    // A key in use gives 35602 and an unknown parent 35601. Both are refused before a node is
    // added, so the count stays at 3.
    EXPECT_EQ(errorNumber([&] { tree.add("theBmApp", "c1", "again"); }), 35602);
    EXPECT_EQ(errorNumber([&] { tree.add("nobody", "x", "x"); }), 35601);
    EXPECT_EQ(tree.count(), 3);

    EXPECT_FALSE(tree.find("theBmApp")->expanded);
    // Showing a node opens its ancestors, here c1 and theBmApp, and not the node itself.
    tree.ensureVisible(line);
    EXPECT_TRUE(tree.find("theBmApp")->expanded);
    EXPECT_TRUE(tree.find("c1")->expanded);
    EXPECT_FALSE(line.expanded) << "the node itself stays as it was";

    tree.clickNode(line);
    EXPECT_EQ(tree.selectedItem(), &line);
    EXPECT_EQ(clicked, (std::vector<std::string>{"l1"}));
    tree.select(nullptr);
    EXPECT_EQ(tree.selectedItem(), nullptr);
    tree.select(&line);
    // The selection is set again first, so that clear has one to drop; a kept pointer would refer
    // to a node no longer in the tree.
    tree.clear();
    EXPECT_EQ(tree.selectedItem(), nullptr);
    EXPECT_EQ(tree.count(), 0);
    EXPECT_EQ(tree.find("c1"), nullptr);
    tree.add("", "c1", "the key is free again");
}

TEST_F(FormTest, TabControlShowsTheControlsOfItsCurrentPage)
{
    auto f = loadedForm();
    auto& tabs = f->add<TabControl>("SSTab1");
    tabs.setTabs(4);
    std::vector<int> previous;
    tabs.onTabClick = [&](int p) { previous.push_back(p); };
    // The last argument is the page, counted from 0. The button names only its frame and depends
    // on the frame's page through it.
    auto& frame1 = f->add<Frame>("Frame1", &tabs, 0);
    auto& refresh = f->add<Button>("inside", &frame1);
    auto& frame3 = f->add<Frame>("Frame3", &tabs, 2);

    EXPECT_TRUE(refresh.reachable());
    EXPECT_FALSE(frame3.reachable());
    tabs.setTab(2);
    tabs.setTab(2);
    tabs.setTab(0);
    // The handler receives the page being left, not the new one: going 0 to 2 reports 0, and 2 to
    // 0 reports 2. Setting page 2 again reports nothing.
    EXPECT_EQ(previous, (std::vector<int>{0, 2}));
    tabs.setTab(2);
    EXPECT_FALSE(refresh.reachable());
    EXPECT_TRUE(frame3.reachable());
    // Four pages are numbered 0 to 3, so 4 is just past the end, for the current page as for a
    // caption.
    EXPECT_EQ(errorNumber([&] { tabs.setTab(4); }), 380);
    EXPECT_EQ(errorNumber([&] { (void)tabs.tabCaption(4); }), 381);
}

TEST_F(FormTest, LoadResizeAndUnloadEventsAndTimersFollowTheFormsLife)
{
    auto f = std::make_shared<Form>("frmLife", "Life");
    std::vector<std::string> events;
    f->onLoad = [&] { events.push_back("load"); };
    f->onResize = [&] { events.push_back("resize " + std::to_string(f->width()) + "x" + std::to_string(f->height())); };
    f->onUnload = [&] { events.push_back("unload"); };
    auto& timer = f->add<Timer>("Timer1");
    int ticks = 0;
    timer.onTimer = [&] { ++ticks; };
    timer.setInterval(1);
    EXPECT_FALSE(timer.running()) << "not before the form loads";

    f->setSize(6000, 4500);  // before the load: no event
    f->load();
    // A second load does nothing, which the single load entry in the events confirms.
    f->load();
    EXPECT_TRUE(timer.running());
    // The pass limit makes a timer that never ticks fail the test instead of hanging it.
    for (int pass = 0; pass < 1000 && ticks == 0; ++pass) qyx::platform::waitAndDoEvents(5);
    EXPECT_GT(ticks, 0) << "the loop ticks the timer";

    timer.setInterval(0);
    EXPECT_FALSE(timer.running()) << "an interval of 0 is off";
    // The interval is long so that the timer does not tick by itself between reading the count and
    // calling fire, which runs the handler directly.
    timer.setInterval(7500);
    timer.setEnabled(false);
    EXPECT_FALSE(timer.running());
    timer.setEnabled(true);
    EXPECT_TRUE(timer.running());
    const int before = ticks;
    timer.fire();
    EXPECT_EQ(ticks, before + 1);

    f->setSize(6015, 4515);
    // There are 15 units to a pixel. The border takes 2 pixels on either side, so 6015 - 60 = 5955
    // units of width remain; the height loses 4 pixels of border and 18 of title, so 4515 - 330 =
    // 4185.
    EXPECT_EQ(f->scaleWidth(), 6015 - 4 * 15) << "inside a border of 2 pixels";
    EXPECT_EQ(f->scaleHeight(), 4515 - 22 * 15) << "and below a title bar of 18";
    f->unload();
    EXPECT_FALSE(timer.running());
    EXPECT_FALSE(f->loaded());
    EXPECT_EQ(events, (std::vector<std::string>{"load", "resize 6015x4515", "unload"}));
    Desktop::instance().collect();
}

TEST_F(FormTest, TextWidthUsesSixPixelsACharacterAndTabStopsFollowIt)
{
    auto f = loadedForm();
    EXPECT_EQ(f->textWidth("abc"), 3 * 6 * 15);
    // The text is 5 bytes but 3 characters, and measures the same 270 units as abc.
    EXPECT_EQ(f->textWidth("\xC3\xA9t\xC3\xA9"), 3 * 6 * 15) << "characters, not bytes";

    struct Case {
        std::vector<int> chars, units;
        int extent;
    };
    // A stop is four units per character, so 35 and 40 give 140 and 160. The extent is in pixels,
    // six for each character up to the last stop: 40 * 6 = 240 and 26 * 6 = 156. Without stops
    // both come out empty or 0.
    const Case cases[] = {
        {{35, 40}, {140, 160}, 240},
        {{19, 26}, {76, 104}, 156},
        {{}, {}, 0},
    };
    // The form and the list get different fonts, so a form font left changed by setListTabStops
    // would show in the comparison.
    Font formFont;
    formFont.name = "Serif";
    formFont.bold = true;
    f->setFont(formFont);
    auto& list = f->add<ListBox>("List1");
    Font listFont;
    listFont.size = 10;
    list.setFont(listFont);
    for (const Case& c : cases) {
        setListTabStops(*f, list, c.chars);
        EXPECT_EQ(list.tabStops(), c.units);
        EXPECT_EQ(list.horizontalExtent(), c.extent);
        EXPECT_EQ(f->font(), formFont) << "the form's font comes back";
    }
}

TEST_F(FormTest, OneWindowAtATimeHoldsTheUpdateLock)
{
    auto a = loadedForm("a");
    auto b = loadedForm("b");
    Desktop& desktop = Desktop::instance();
    ASSERT_TRUE(desktop.lockWindowUpdate(a.get()));
    EXPECT_FALSE(desktop.lockWindowUpdate(b.get()));
    EXPECT_FALSE(desktop.lockWindowUpdate(a.get())) << "locking again fails as well";
    EXPECT_EQ(desktop.lockedWindow(), a.get());
    // A null window releases the lock; until then every further attempt fails, even from the
    // window that holds it.
    EXPECT_TRUE(desktop.lockWindowUpdate(nullptr));
    EXPECT_TRUE(desktop.lockWindowUpdate(b.get()));
    b->unload();
    EXPECT_EQ(desktop.lockedWindow(), nullptr) << "an unloaded window holds no lock";
    EXPECT_TRUE(desktop.lockWindowUpdate(a.get()));
    // The Desktop outlives the test, so a lock left here would make later attempts fail.
    desktop.lockWindowUpdate(nullptr);
}

TEST_F(FormTest, ChangesRaiseTheFormsSerialAndTheMousePointerIsTheScreens)
{
    auto f = loadedForm();
    auto& label = f->add<Label>("Label3");
    // The serial lets a change be noticed by comparing numbers. Only its growth is checked, not by
    // how much.
    const std::uint64_t before = f->serial();
    label.setCaption("Nr. of Object in Pool");
    EXPECT_GT(f->serial(), before);
    const std::uint64_t after = f->serial();
    label.setCaption("Nr. of Object in Pool");
    label.move(label.left(), label.top(), label.width(), label.height());
    EXPECT_EQ(f->serial(), after) << "setting the same value is no change";

    Desktop& desktop = Desktop::instance();
    desktop.setMousePointer(11);
    EXPECT_EQ(desktop.mousePointer(), 11);
    desktop.setMousePointer(0);
    // 360 is the error for a name already taken on the form.
    EXPECT_EQ(errorNumber([&] { f->add<Label>("Label3"); }), 360);
}

TEST_F(FormTest, AModalFormBlocksTheOthersUntilItIsHidden)
{
    auto main = loadedForm("main");
    auto dialog = std::make_shared<Form>("dialog", "Dialog");
    Desktop& desktop = Desktop::instance();
    bool blockedInside = false, dialogFree = false;
    // While show waits, the loop runs: a timer looks and then hides the
    // dialog, which ends the wait.
    const qyx::platform::TimerId look = qyx::platform::addTimer(1, [&] {
        blockedInside = desktop.blocked(*main);
        dialogFree = !desktop.blocked(*dialog);
        dialog->hide();
    });
    dialog->show(true);
    qyx::platform::removeTimer(look);
    EXPECT_TRUE(blockedInside);
    EXPECT_TRUE(dialogFree);
    EXPECT_FALSE(desktop.blocked(*main));
    EXPECT_FALSE(dialog->modal());
    // Hiding ended the modal state but the form is still loaded, and it is not in forms_, so
    // TearDown would not unload it.
    dialog->unload();
}

TEST_F(FormTest, ActivatingAFormBringsItAboveTheOthers)
{
    auto a = loadedForm("a");
    auto b = loadedForm("b");
    auto c = loadedForm("c");
    int activations = 0;
    a->onActivate = [&] { ++activations; };
    a->activate();
    EXPECT_EQ(activations, 0) << "a form that is not shown is not activated";
    a->show();
    b->show();
    // Showing a form activates it as well, so the count is 1 before the explicit activate makes it
    // 2.
    EXPECT_EQ(activations, 1);
    a->activate();
    EXPECT_EQ(activations, 2);
    std::vector<std::string> order;
    for (const auto& f : Desktop::instance().forms()) order.push_back(f->name());
    // The list runs from the bottom to the top. Activating a moved it to the end past b, while c,
    // never shown, stays at the bottom although it was loaded last.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(FormTest, AnUnloadedFormGoesAtTheNextPassOfTheLoopNotInsideItsOwnTick)
{
    // A weak pointer watches the form without keeping it alive.
    std::weak_ptr<Form> gone;
    bool tickEnded = false;
    {
        auto f = std::make_shared<Form>("Follow", "Follow");
        auto& timer = f->add<Timer>("Timer1");
        // The handler holds a plain pointer, since a shared one stored inside the form's own timer
        // would keep the form alive for good.
        timer.onTimer = [&, form = f.get()] {
            form->unload();
            // The form and its timer are still there.
            EXPECT_EQ(&form->get<Timer>("Timer1"), &timer);
            tickEnded = true;
        };
        timer.setInterval(1);
        f->load();
        // When this block ends the test's own reference goes, so from here the form lives only as
        // long as the forms machinery holds it.
        gone = f;
    }
    for (int pass = 0; pass < 1000 && !tickEnded; ++pass) qyx::platform::waitAndDoEvents(5);
    EXPECT_TRUE(tickEnded);
    // Here the loop itself must release the unloaded form; the test does not call collect.
    for (int pass = 0; pass < 1000 && !gone.expired(); ++pass) qyx::platform::waitAndDoEvents(5);
    EXPECT_TRUE(gone.expired());
}

TEST_F(FormTest, EnterClicksTheOneDefaultButtonWhenItCanBeReached)
{
    auto f = loadedForm();
    std::vector<std::string> clicks;
    for (const char* name : {"cmdA", "cmdB"}) f->add<Button>(name).onClick = [&clicks, name] { clicks.push_back(name); };
    auto& a = f->get<Button>("cmdA");
    auto& b = f->get<Button>("cmdB");

    f->pressEnter();  // no default button: nothing
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(f->defaultButton(), nullptr);

    a.setDefault(true);
    // Making b the default takes the mark away from a, so Enter never has two buttons to choose
    // between.
    b.setDefault(true);  // one default per form
    EXPECT_FALSE(a.isDefault());
    EXPECT_EQ(f->defaultButton(), &b);
    f->pressEnter();
    EXPECT_EQ(clicks, std::vector<std::string>{"cmdB"});

    b.setEnabled(false);
    // The disabled button keeps its default mark but gets no click, and Enter does not fall back
    // to cmdA.
    f->pressEnter();
    EXPECT_EQ(clicks.size(), 1u) << "a disabled default button takes no Enter";
    b.setDefault(false);
    EXPECT_EQ(f->defaultButton(), nullptr);
}
