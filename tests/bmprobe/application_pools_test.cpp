// The pools tab through the business layer's own application object: the
// confirm lists of the transactions its masters opened, found through its
// myTransactionList and the masters' myObjectNr, on the session its
// bdDataApp answers.
#include <algorithm>

#include "layer_application.h"

namespace {

using namespace qyx::test;
using qyx::forms::ListBox;
using qyx::forms::OptionButton;
using qyx::forms::TabControl;
using qyx::forms::TextBox;
using qyx::forms::TreeNode;
using qyx::forms::TreeView;

const std::string mayer = std::string("Customer\x01") + "1";
const std::string adler = std::string("Customer\x01") + "2";

class ApplicationPools : public LayerApplication {
protected:
    void TearDown() override
    {
        if (app) app->cancel();
        masters.clear();
        LayerApplication::TearDown();
    }
    // A customer's base that masters a transaction of its own in which it
    // changed the customer's name.
    void changeInATransactionOfItsOwn(std::int32_t id, const char* name)
    {
        ObjectRef<orders::Customer> master = topNode<orders::Customer>();
        ASSERT_EQ(master->base()->beginTransaction(), S_OK);
        ASSERT_EQ(attach(*master->base(), stored("Customer", {{"id", id}}).get()), S_OK);
        Bstr attribute("name");
        ASSERT_EQ(master->setAttribute(attribute.address(), VariantValue::text(name).get(), VariantValue::missing().get()),
                  S_OK)
            << server->trace();
        std::int32_t number = 0;
        ASSERT_EQ(master->base()->get_myObjectNr(&number), S_OK);
        numbers.push_back(number);
        masters.push_back(master);
    }
    void showPools(int choice)
    {
        control<TabControl>("SSTab1").setTab(1);
        control<OptionButton>("Option1", choice).click();
    }

    std::vector<ObjectRef<orders::Customer>> masters;
    std::vector<std::int32_t> numbers;
};

INSTANTIATE_TEST_SUITE_P(Databases, ApplicationPools, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

// Two masters of the layer, each with a changed customer: a node per
// transaction, under its master's number, one class node under the first,
// and the new value beside the before image of a clicked object.
TEST_P(ApplicationPools, TheConfirmListsOfTheLayersMastersShowOneNodePerTransaction)
{
    changeInATransactionOfItsOwn(1, "Ada");
    changeInATransactionOfItsOwn(2, "Bea");
    startBrowser();
    EXPECT_EQ(control<TextBox>("txt__count4").text(), "2");
    showPools(3);
    auto& tree = control<TreeView>("TreeView2");
    const TreeNode* root = tree.find("thePOOL");
    ASSERT_NE(root, nullptr);
    const std::string first = "Transaction " + std::to_string(numbers.at(0));
    const std::string second = "Transaction " + std::to_string(numbers.at(1));
    EXPECT_EQ(childKeys(root), (std::vector<std::string>{first, second}));
    EXPECT_EQ(tree.find(first)->text, first);
    const TreeNode* customers = tree.find("Customer");
    ASSERT_NE(customers, nullptr);
    EXPECT_EQ(customers->parent, tree.find(first));
    EXPECT_TRUE(tree.find(second)->children.empty());
    EXPECT_EQ(childKeys(customers), (std::vector<std::string>{mayer, adler}));

    tree.clickNode(*tree.find(adler));
    EXPECT_EQ(items(control<ListBox>("List1")),
              (std::vector<std::string>{"id\t2\t2", "classid\t\t", "number\tC1002\tC1002", "name\tBea\tAdler",
                                        "blocked\tFalse\tFalse", "optimisticCount\t1\t1"}));
    for (const std::string& key : {first, std::string("Customer")}) {
        tree.clickNode(*tree.find(key));
        EXPECT_EQ(control<ListBox>("List1").listCount(), 0) << key;
    }
}

}  // namespace
