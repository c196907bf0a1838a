/*
 * Checks list views, toolbars, status bars and progress bars through their model methods, and
 * finally through the HTML made from them. Each test builds its own form, adds controls to it and
 * drives them directly, so no event loop runs. Item, sub-item, button and panel numbers count from
 * 1, which leaves 0 free to mean that a position hits no item.
 */
#include "forms/common_controls.h"

#include <gtest/gtest.h>

#include "forms/render.h"

using namespace qyx::forms;

namespace {

TEST(ListView, TheItemAtAPositionFollowsTheHeaderRowsAndTheTopItem)
{
    Form form("f");
    auto& list = form.add<ListView>("List1");
    list.move(0, 0, 3000, 4 * ListView::rowHeight);  // a header and three rows
    for (const char* t : {"a", "b", "c", "d", "e"}) list.add(t, 5);
    const int row = ListView::rowHeight;
    struct Case {
        int x, y, expected;
    };
    // The first row height belongs to the header, so y = row is the first pixel line of item 1 and
    // 2 * row - 1 its last. The far edges are exclusive: y = 4 * row and x = 3000 already lie
    // outside.
    for (const Case& c : std::vector<Case>{{10, 10, 0}, {10, row, 1}, {10, 2 * row - 1, 1}, {10, 3 * row + 5, 3},
                                           {10, 4 * row, 0}, {-1, row, 0}, {3000, row, 0}}) {
        EXPECT_EQ(list.hitTest(c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    // Three rows fit below the header, so showing item 5 makes 5 - 3 + 1 = 3 the top item.
    // Scrolling back puts the wanted item itself on top.
    list.ensureVisible(5);
    EXPECT_EQ(list.topIndex(), 3);
    EXPECT_EQ(list.hitTest(10, row), 3);
    list.ensureVisible(1);
    EXPECT_EQ(list.topIndex(), 1);
    list.clear();
    EXPECT_EQ(list.hitTest(10, row), 0) << "a position between no items";
}

TEST(ListView, SubItemsAndIconsAreKeptPerItem)
{
    Form form("f");
    auto& list = form.add<ListView>("List1");
    list.add("t1", 5);
    list.setSubItem(1, 1, "ok");
    list.setIcon(1, 6);
    EXPECT_EQ(list.subItem(1, 1), "ok");
    EXPECT_EQ(list.subItem(1, 2), "");
    EXPECT_EQ(list.item(1).smallIcon, 6);
    EXPECT_THROW(list.item(2), FormsError);
    // Sub-items start at 1, so index 0 is refused and does not stand for the item's own text.
    EXPECT_THROW(list.setSubItem(1, 0, "x"), FormsError);
}

TEST(CommonControls, AControlOutOfReachTakesNoClicks)
{
    Form form("f");
    auto& bar = form.add<Toolbar>("Toolbar1");
    bar.add({"k", "tip", 1});
    int pressed = 0;
    bar.onButtonClick = [&](int) { ++pressed; };
    bar.clickButton(1);
    EXPECT_THROW(bar.clickButton(2), FormsError);
    // A disabled toolbar ignores the click without an error, while a button number that does not
    // exist throws.
    bar.setEnabled(false);
    bar.clickButton(1);
    EXPECT_EQ(pressed, 1);

    auto& list = form.add<ListView>("List1");
    int doubles = 0;
    list.onDblClick = [&] { ++doubles; };
    list.setVisible(false);
    list.dblClick();
    EXPECT_EQ(doubles, 0);
}

TEST(CommonControls, StatusPanelsAndProgressKeepTheirBounds)
{
    Form form("f");
    auto& status = form.add<StatusBar>("Status");
    status.setPanels(2);
    status.setPanelText(2, "two");
    EXPECT_EQ(status.panelText(2), "two");
    EXPECT_THROW(status.setPanelText(3, "x"), FormsError);
    auto& bar = form.add<ProgressBar>("Progress");
    bar.setRange(0, 4);
    bar.setValue(4);
    EXPECT_THROW(bar.setValue(5), FormsError);
    EXPECT_THROW(bar.setRange(3, 2), FormsError);
    // Narrowing the range pulls the value along: 4 becomes 2, the new maximum.
    bar.setRange(0, 2);
    EXPECT_EQ(bar.value(), 2);
}

TEST(CommonControls, ThePageShowsTheirTextsEscaped)
{
    Form form("f", "F");
    auto& list = form.add<ListView>("List1");
    list.addColumn("Table <Name>");
    list.add("a&b", 5);
    list.setSubItem(1, 1, "\"quoted\"");
    auto& bar = form.add<Toolbar>("Toolbar1");
    bar.add({"k", "Data <Source> ", 3});
    auto& status = form.add<StatusBar>("Status");
    status.setPanelText(1, "File: <x>");
    const std::string page = renderForm(form);
    // The image number 5 comes from the list item, as the toolbar button uses 3.
    for (const char* part : {"Table &lt;Name&gt;", "a&amp;b", "&quot;quoted&quot;", "title=\"Data &lt;Source&gt; \"",
                             "File: &lt;x&gt;", "data-image=\"5\""})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_EQ(page.find("<Source>"), std::string::npos);
}

}  // namespace
