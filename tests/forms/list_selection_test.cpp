// List boxes with multiple selection.
#include <gtest/gtest.h>

#include <memory>

#include "forms/desktop.h"
#include "forms/form.h"
#include "forms/render.h"

using namespace qyx::forms;

namespace {

// Writes the selection as one digit per item, 1 for selected, so a whole list state compares as a
// string such as 01010.
std::string selection(const ListBox& list)
{
    std::string out;
    for (int i = 0; i < list.listCount(); ++i) out += list.selected(i) ? '1' : '0';
    return out;
}

// Gives each test a loaded form with a five-item list and a count of its click events. Items are
// added before onClick is set.
struct ListForm : ::testing::Test {
    void SetUp() override
    {
        form = std::make_shared<Form>("frmList", "List");
        form->load();
        list = &form->add<ListBox>("lst");
        for (const char* item : {"a", "b", "c", "d", "e"}) list->addItem(item);
        list->onClick = [this] { ++clicks; };
    }
    void TearDown() override
    {
        // The test's own pointer still holds the form here; collect runs only after the unload.
        form->unload();
        Desktop::instance().collect();
    }
    std::shared_ptr<Form> form;
    ListBox* list = nullptr;
    int clicks = 0;
};

TEST_F(ListForm, ExtendedSelectionByClickCtrlAndShift)
{
    list->setMultiSelect(2);
    struct Step {
        int item;
        bool toggle, range;
        const char* after;
    };
    // A plain or toggling click sets the anchor, and a range click replaces the selection with the
    // span from the anchor without moving it. The toggle on 3 makes 3 the anchor, so the range to
    // 4 gives 3 to 4, and the next range to 0 gives 0 to 3. A last toggle on the only selected
    // item leaves none.
    const Step steps[] = {
        {1, false, false, "01000"}, {3, true, false, "01010"}, {4, false, true, "00011"},
        {0, false, true, "11110"},  {2, false, false, "00100"}, {2, true, false, "00000"},
    };
    int expectedClicks = 0;
    for (const Step& s : steps) {
        list->clickItem(s.item, s.toggle, s.range);
        EXPECT_EQ(selection(*list), s.after) << s.item;
        EXPECT_EQ(clicks, ++expectedClicks);
    }
    // In mode 1 a plain click toggles its item and keeps the others, so no modifier is needed to
    // select both.
    list->setMultiSelect(1);
    list->clickItem(1);
    list->clickItem(3);
    EXPECT_EQ(selection(*list), "01010");
    EXPECT_EQ(list->selCount(), 2);
}

TEST_F(ListForm, SelectionsFollowTheirItems)
{
    list->setMultiSelect(2);
    list->setSelected(1, true);
    list->setSelected(3, true);
    // Inserting at 0 moves the selected items from 1 and 3 to 2 and 4. Removing item 2 then drops
    // its mark and shifts the other to 3, where replacing the text leaves it selected.
    list->addItem("first", 0);
    EXPECT_EQ(selection(*list), "001010");
    list->removeItem(2);
    EXPECT_EQ(selection(*list), "00010");
    list->setList(3, "(d)");
    EXPECT_EQ(list->list(3), "(d)");
    EXPECT_TRUE(list->selected(3));
    EXPECT_NE(renderForm(*form).find("class=\"item selected\" data-i=\"3\""), std::string::npos);
    list->clear();
    list->addItem("z");
    // A new item must not inherit the mark of one that stood at its index before the clear.
    EXPECT_EQ(selection(*list), "0");
    EXPECT_THROW(list->selected(1), FormsError);
    EXPECT_THROW(list->setMultiSelect(3), FormsError);
}

TEST_F(ListForm, ASingleSelectionIsTheListIndex)
{
    list->clickItem(2);
    EXPECT_EQ(selection(*list), "00100");
    EXPECT_EQ(list->listIndex(), 2);
    // Clicking the item already selected still raises a click, unlike setting the same index from
    // code on a combo box.
    list->clickItem(2);
    EXPECT_EQ(clicks, 2);
    list->setSelected(2, false);
    EXPECT_EQ(list->listIndex(), -1);
}

TEST_F(ListForm, AFixedBorderShowsOnThePage)
{
    // The leading space and closing quote make the search match the class at the end of its
    // attribute, not the word elsewhere on the page.
    EXPECT_EQ(renderForm(*form).find(" fixed\""), std::string::npos);
    form->setBorderStyle(3);
    EXPECT_NE(renderForm(*form).find("class=\"form fixed\""), std::string::npos);
    EXPECT_THROW(form->setBorderStyle(6), FormsError);
}

}  // namespace
