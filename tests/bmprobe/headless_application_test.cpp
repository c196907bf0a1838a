// The business layer's own application object starts the browser by ProgID
// (startDebugger, libbmprobe.so registered through qyxreg); in headless
// Chromium its page shows the tabs and the application's real tree, a new
// business object's node after Refresh, and a clicked node's values.
#include "headless_support.h"
#include "layer_application.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;

class HeadlessApplication : public LayerApplication {
protected:
    void SetUp() override
    {
        // Skipping returns from SetUp before the base class sets anything up, so a machine without
        // the driver does no database work for these tests.
        if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
        LayerApplication::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, HeadlessApplication,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

TEST_P(HeadlessApplication, StartDebuggerShowsTheApplicationsTreeAndANewObjectsNodeAfterRefresh)
{
    buildTree();
    // Must come before startDebugger, which finds the browser by its ProgID and so needs the
    // library registered.
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BMPROBE_LIBRARY}), 0);
    // What the call wrote to standard error is kept, because the address with its token is
    // announced there and nowhere else in this test.
    const std::string announced = quietStderr([&] {
        const ModuleStaticsIgnored moduleStatics;
        ASSERT_EQ(app->startDebugger(), S_OK);
    });
    const auto address = addressIn(announced);
    ASSERT_TRUE(address) << announced;
    WebDriver browser;
    browser.navigate(address->origin + "/?token=" + address->token);
    ASSERT_TRUE(browser.waitUntil([&] { return browser.title() == "Kmx Bm Browser"; })) << browser.source();
    EXPECT_EQ(textsOf(browser, ".tabs[data-ctl=\"SSTab1\"] .tabbar .tab"),
              (std::vector<std::string>{"BmLayer", "DataLayer", "Trace Output", "Settings"}));
    const std::string captions = ".tree[data-ctl=\"TreeView1\"] li.node > .caption";
    // Builds the caption expected for a node: text("orders", "orders") gives "orders (orders->ID)
    // OrdersBusiness" and text("customers", nullptr) gives "Customer (ID) OrdersBusiness", with
    // the object's own id for ID. The name is wrapped in a std::string because comparing two char
    // pointers would compare addresses.
    const auto text = [&](const char* name, const char* reference) {
        const std::string id = objectIdOf(*bases[name]);
        return std::string(name == std::string("customers") ? "Customer" : name) + " (" +
               (reference != nullptr ? std::string(reference) + "->" : "") + id + ") OrdersBusiness";
    };
    // Polled, since the page fills its tree on its own time; all four captions must be there in
    // the same reading.
    EXPECT_TRUE(browser.waitUntil([&] {
        const auto shown = textsOf(browser, captions);
        return contains(shown, "theBmApp") && contains(shown, text("customers", nullptr)) &&
               contains(shown, text("orders", "orders")) && contains(shown, text("item", "item"));
    })) << browser.source();

    // A new business object at the top of the tree, holding the desk lamp.
    Bstr node("articles");
    Bstr top("");
    Bstr className("Article");
    ASSERT_EQ(definer->base()->defineNodeByName(node.address(), top.address(), className.address(),
                                                VariantValue::missing().get()),
              S_OK);
    bases["articles"] = baseOfNode("articles");
    ASSERT_EQ(attach(*bases["articles"], stored("Article", {{"id", 1}}).get()), S_OK);
    const std::string article = objectIdOf(*bases["articles"]);
    const std::string articleNode = ".tree[data-ctl=\"TreeView1\"] li.node[data-key=\"" + article + "\"] > .caption";
    // The node must be absent first; otherwise its appearance below would not show that Refresh
    // brought it.
    EXPECT_TRUE(browser.findAll(articleNode).empty());
    clickWhenThere(browser, "button[data-ctl=\"cmd__Refresh\"]");
    ASSERT_TRUE(browser.waitUntil(
        [&] { return contains(textsOf(browser, articleNode), "Article (" + article + ") OrdersBusiness"); }))
        << browser.source();

    // A click on its node lists its values.
    clickWhenThere(browser, articleNode);
    const std::string values = ".list[data-ctl=\"List1\"] .item .col";
    // "normalMode" is the business object's own state and "Desk lamp" comes from the article
    // attached to it, so the list has to cover both.
    EXPECT_TRUE(browser.waitUntil([&] {
        const auto shown = textsOf(browser, values);
        return contains(shown, "normalMode") && contains(shown, "Desk lamp");
    })) << browser.source();
}

}  // namespace
