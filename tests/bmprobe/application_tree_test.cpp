// The browser on the business layer's own application object: the tree of
// the application's real bases, the value list of a node, a refresh that
// keeps or drops the selection, and a Follow window on a base that ends.

#include "layer_application.h"

namespace {

using namespace qyx::test;
using qyx::forms::Button;
using qyx::forms::Desktop;
using qyx::forms::ListBox;
using qyx::forms::TreeView;

class ApplicationTree : public LayerApplication {
protected:
    std::vector<std::string> nodes() { return treeLines(control<TreeView>("TreeView1")); }
    // The tree built, the browser started and its tree refreshed.
    void showTree()
    {
        buildTree();
        startBrowser();
        control<Button>("cmd__Refresh").click();
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, ApplicationTree, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

// The tree holds the application's node and one node per base, under its
// parent, with the picture of its reference's cardinality; a click on the
// customers' node lists its mode, its lazy flags and its attributes with
// their statuses, the Null of an unset one as nothing.
TEST_P(ApplicationTree, TheTreeHoldsTheApplicationsBasesAndANodeClickListsTheirValues)
{
    buildTree();
    startBrowser();
    // startDebugger with the browser attached starts its form again.
    ASSERT_EQ(app->startDebugger(), S_OK);
    ASSERT_NE(BrowserState::instance().window, nullptr);
    control<Button>("cmd__Refresh").click();
    const auto id = [&](const char* node) { return objectIdOf(*bases[node]); };
    EXPECT_EQ(nodes(), (std::vector<std::string>{"theBmApp [0]",
                                                 "  Customer (" + id("customers") + ") OrdersBusiness [1]",
                                                 "    orders (orders->" + id("orders") + ") OrdersBusiness [3]",
                                                 "      lines (lines->" + id("lines") + ") OrdersBusiness [3]",
                                                 "        item (item->" + id("item") + ") OrdersBusiness [2]"}));

    auto& tree = control<TreeView>("TreeView1");
    tree.clickNode(*tree.find(id("customers")));
    EXPECT_EQ(items(control<ListBox>("List1")),
              (std::vector<std::string>{"Mode\tnormalMode", "Lazy|Transitive|Default\tFalse|False|False",
                                        "id\t30000\t1", "classid\t30000\t", "number\t30000\tC1001",
                                        "name\t30000\tMayer", "blocked\t30000\tFalse", "optimisticCount\t30000\t1"}));
    // The lines, lazy, have no current object yet.
    tree.clickNode(*tree.find(id("lines")));
    EXPECT_EQ(items(control<ListBox>("List1")),
              (std::vector<std::string>{"Mode\temptyMode", "Lazy|Transitive|Default\tTrue|True|False"}));
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{});
}

TEST_P(ApplicationTree, ARefreshKeepsTheSelectedKeyAndDropsItWhenItsNodeIsGone)
{
    showTree();
    auto& tree = control<TreeView>("TreeView1");
    const std::string item = objectIdOf(*bases["item"]);
    tree.clickNode(*tree.find(item));
    control<Button>("cmd__Refresh").click();
    ASSERT_NE(tree.selectedItem(), nullptr);
    EXPECT_EQ(tree.selectedItem()->key, item);
    EXPECT_EQ(control<ListBox>("List1").list(0), "Mode\temptyMode") << "the refresh clicks the selected node";

    IDispatch* child = bases["item"].get();
    ASSERT_EQ(bases["lines"]->subChild(&child), S_OK);
    control<Button>("cmd__Refresh").click();
    EXPECT_EQ(tree.find(item), nullptr);
    EXPECT_EQ(tree.selectedItem(), nullptr);
    EXPECT_NE(tree.find(objectIdOf(*bases["lines"])), nullptr);
}

// Follow opens a topmost window on the selected base, captioned with its
// node's text; once the base has ended, the window's next tick leaves its
// list empty.
TEST_P(ApplicationTree, AFollowWindowEmptiesAtItsNextTickOnceItsBaseHasEnded)
{
    showTree();
    auto& tree = control<TreeView>("TreeView1");
    const std::string item = objectIdOf(*bases["item"]);
    tree.clickNode(*tree.find(item));
    control<Button>("cmd__Follow").click();
    FollowWindow* follow = nullptr;
    for (const auto& f : Desktop::instance().forms())
        if (auto* w = dynamic_cast<FollowWindow*>(f.get())) follow = w;
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->caption(), "item (item->" + item + ") OrdersBusiness");
    EXPECT_TRUE(follow->alwaysOnTop());
    EXPECT_EQ(follow->infoType(), 1);
    auto& list = follow->get<ListBox>("List1");
    EXPECT_EQ(items(list), (std::vector<std::string>{"Mode\temptyMode", "Lazy|Transitive|Default\tTrue|True|False"}));

    // The base ends, leaving its parent; the layer then asks the browser,
    // at idle time, to refresh its tree.
    const ObjectRef<BmBase> ended = bases["item"];
    bases.erase("item");
    VARIANT_BOOL removed = VARIANT_FALSE;
    ASSERT_EQ(ended->cleanup(&removed), S_OK);
    ASSERT_TRUE(truth(removed));
    EXPECT_NE(tree.find(item), nullptr);
    std::int16_t next = 0;
    ASSERT_EQ(app->tasks()->onIdle(&next), S_OK);
    EXPECT_EQ(tree.find(item), nullptr);

    EXPECT_EQ(list.listCount(), 2) << "until its next tick";
    follow->get<qyx::forms::Timer>("Timer1").fire();
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{});
}

}  // namespace
