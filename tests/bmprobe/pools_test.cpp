// The browser's pools tab against the object server's real session on
// SQLite and PostgreSQL: the object pool by class, the container pool with
// and without contents, the confirm lists of open transactions, the
// attribute values of a clicked node, and a refresh keeping its selection.
#include "pools_support.h"

namespace {

using namespace qyx::test;
using qyx::forms::CheckBox;
using qyx::forms::ListBox;
using qyx::forms::OptionButton;
using qyx::forms::TextBox;
using qyx::forms::TreeNode;
using qyx::forms::TreeView;

const std::string c1 = std::string("Customer\x01") + "C1";
const std::string c2 = std::string("Customer\x01") + "C2";

// The browser on a connected session of the object server, which the
// layer's application object's bdDataApp answers.
class ServerPoolsTest : public PoolSessionTest {
protected:
    void SetUp() override
    {
        PoolSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        startWithLayer();
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, ServerPoolsTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

TEST_P(ServerPoolsTest, TheObjectPoolShowsOneNodePerClassAndListsAClickedObjectsValues)
{
    Holder held;
    held.add(stored("Customer", "custno", "C1"));
    held.add(stored("Customer", "custno", "C2"));
    held.add(stored("Order", "orderno", 10));
    const std::int32_t pooled = count(sessionList("getObjectPoolList").get());

    showPools(0);
    auto& tree = control<TreeView>("TreeView2");
    const TreeNode* root = tree.find("thePOOL");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text, "thePOOL");
    EXPECT_EQ(tree.roots().size(), 1u);
    const TreeNode* customers = tree.find("Customer");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->parent, root);
    EXPECT_EQ(childKeys(customers), (std::vector<std::string>{c1, c2}));
    EXPECT_EQ(tree.find(c1)->text, c1);
    const TreeNode* orders = tree.find("Order");
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->parent, root);
    EXPECT_EQ(childKeys(orders), (std::vector<std::string>{std::string("Order\x01") + "10"}));
    EXPECT_EQ(control<TextBox>("txt__count1").text(), std::to_string(pooled));

    // One line per attribute: its name, a tab and the value.
    tree.clickNode(*tree.find(c1));
    const std::vector<std::string> lines = items(control<ListBox>("List1"));
    const std::vector<std::string> names = attributeNames("Customer");
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(lines.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), names[i]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "custno\tC1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "name\tBaker"), lines.end());

    // The root and a class node list nothing.
    for (const char* key : {"thePOOL", "Customer"}) {
        tree.clickNode(*tree.find(key));
        EXPECT_EQ(control<ListBox>("List1").listCount(), 0) << key;
    }
}

TEST_P(ServerPoolsTest, TheContainerPoolShowsContainersWithTheirObjectsWhenAsked)
{
    Holder held;
    held.add(filledContainer("Customer"));
    auto& tree = control<TreeView>("TreeView2");
    const auto containerNode = [&]() -> TreeNode* {
        const TreeNode* customers = tree.find("Customer");
        if (customers == nullptr) return nullptr;
        for (TreeNode* child : customers->children)
            if (child->key == held.id(0)) return child;
        return nullptr;
    };

    // Without contents: the container's node alone; a click adds its
    // objects once, a second click adds nothing.
    showPools(1);
    TreeNode* node = containerNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->children.empty());
    tree.clickNode(*node);
    EXPECT_EQ(childKeys(node), (std::vector<std::string>{c1, c2}));
    tree.clickNode(*node);
    EXPECT_EQ(childKeys(node), (std::vector<std::string>{c1, c2}));
    EXPECT_EQ(control<ListBox>("List1").listCount(), 0);
    // An object below a container lists its values.
    tree.clickNode(*tree.find(c2));
    const std::vector<std::string> lines = items(control<ListBox>("List1"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "name\tCarter"), lines.end());
    // A class node lists nothing.
    tree.clickNode(*tree.find("Customer"));
    EXPECT_EQ(control<ListBox>("List1").listCount(), 0);

    // With contents: one child per object and none below it.
    control<CheckBox>("Check2").click();
    control<qyx::forms::Button>("cmd__Refresh").click();
    node = containerNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(childKeys(node), (std::vector<std::string>{c1, c2}));
    for (const TreeNode* child : node->children) EXPECT_TRUE(child->children.empty()) << child->key;
    EXPECT_EQ(control<TextBox>("txt__count2").text(),
              std::to_string(count(sessionList("getContainerPoolList").get())));
}

TEST_P(ServerPoolsTest, ARefreshKeepsTheSelectionOnTheNodeWithTheSameKey)
{
    Holder held;
    held.add(stored("Customer", "custno", "C1"));
    showPools(0);
    auto& tree = control<TreeView>("TreeView2");
    tree.clickNode(*tree.find(c1));
    held.add(stored("Customer", "custno", "C2"));
    control<qyx::forms::Button>("cmd__Refresh").click();
    ASSERT_NE(tree.find(c2), nullptr) << "the refresh read the pool again";
    ASSERT_NE(tree.selectedItem(), nullptr);
    EXPECT_EQ(tree.selectedItem()->key, c1);
    // The refresh handles a click on the selected node again.
    const std::vector<std::string> lines = items(control<ListBox>("List1"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "custno\tC1"), lines.end());
    // A choice shows its own pool at once; the hidden one shows nothing.
    control<OptionButton>("Option1", 2).setValue(true);
    EXPECT_EQ(tree.count(), 1);
}

// Before the session connects, its lists cannot be fetched: the tree holds
// its root alone and their count boxes keep their texts. The application's
// list of open masters is there, empty.
TEST_P(PoolSessionTest, BeforeTheSessionConnectsTheTreeHoldsOnlyItsRoot)
{
    const Ref<IDispatch> unconnected = newSession();
    ASSERT_TRUE(unconnected);
    startWithLayer(unconnected);
    for (int i = 1; i <= 4; ++i) control<TextBox>("txt__count" + std::to_string(i)).setText("old");
    showPools(0);
    auto& tree = control<TreeView>("TreeView2");
    EXPECT_EQ(tree.count(), 1);
    EXPECT_NE(tree.find("thePOOL"), nullptr);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(control<TextBox>("txt__count" + std::to_string(i)).text(), "old") << i;
    EXPECT_EQ(control<TextBox>("txt__count4").text(), "0");
}

// An application whose list of open masters cannot be read: its count box
// keeps its text, and the confirm lists show the root alone.
TEST_P(PoolSessionTest, ATransactionListThatCannotBeReadKeepsItsCountBoxsText)
{
    testApp = Ref<TestBmApp>::adopt(new TestBmApp());
    testApp->session = session;
    startBrowser(testApp.get());
    control<TextBox>("txt__count4").setText("old");
    showPools(3);
    EXPECT_EQ(control<TreeView>("TreeView2").count(), 1);
    EXPECT_EQ(control<TextBox>("txt__count4").text(), "old");
}

INSTANTIATE_TEST_SUITE_P(Databases, PoolSessionTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

}  // namespace
