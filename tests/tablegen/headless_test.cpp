// tablegen's windows in headless Chromium: the main window shows its
// caption, toolbar, list and panels, a toolbar click on the page opens the
// script and lists its tables, the dialog "DB Connect" shows its controls,
// and a wrong token is refused.
#include <gtest/gtest.h>

#include <fstream>

#include "support/headless_page.h"
#include "support/tool_databases.h"
#include "tablegen/tablegen.h"

namespace qyx::test {
namespace {

TEST(TableGenHeadless, TheWindowsShowTheirCaptionsAndControlsAndAWrongTokenIsRefused)
{
    if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
    ToolSandbox box;
    const std::string script = box.path("cretbls.sql");
    std::ofstream(script, std::ios::binary) << "CREATE TABLE one\r\n(\r\nid integer\r\n)\r\n;\r\n"
                                               "CREATE TABLE two\r\n(\r\nname CHAR( 10 )\r\n)\r\n;\r\n";
    auto window = tools::TableGenWindow::create();
    std::vector<std::string> asked;
    window->openDialog = [&](const std::string& initial) -> std::optional<std::string> {
        asked.push_back(initial);
        return script;
    };
    const auto address = announcedAddress([&] { window->show(); });
    ASSERT_TRUE(address);
    {
        WebDriver browser;
        expectRefusedWithAWrongToken(browser, *address);

        browser.navigate(address->origin + "/?token=" + address->token);
        ASSERT_TRUE(browser.waitUntil([&] {
            return textsOf(browser, "section.form .titlebar .title") == std::vector<std::string>{"KMX Gen Access Tables"};
        })) << browser.source();
        const std::string bar = "[data-ctl=\"Toolbar1\"] button.tool";
        EXPECT_EQ(attributesOf(browser, bar, "title"),
                  (std::vector<std::string>{"", "Open File", "", "Create Access-Tables", "", "Data Source "}));
        EXPECT_EQ(textsOf(browser, "[data-ctl=\"ListViewTbl\"] .head .col"),
                  (std::vector<std::string>{"Table Name", "Status"}));
        EXPECT_EQ(browser.findAll("[data-ctl=\"StatusBar1\"] .panel").size(), 2u);

        // Button 2 on the page opens the script and lists its tables.
        ASSERT_TRUE(browser.clickWhenThere(bar + "[data-button=\"2\"]"));
        ASSERT_TRUE(browser.waitUntil([&] {
            return textsOf(browser, "[data-ctl=\"ListViewTbl\"] .item .col") ==
                   std::vector<std::string>{"one", " ", "two", " "};
        })) << browser.source();
        EXPECT_EQ(asked, std::vector<std::string>{"*.sql"});
        EXPECT_EQ(textsOf(browser, "[data-ctl=\"StatusBar1\"] .panel[data-panel=\"1\"]"),
                  std::vector<std::string>{"File: " + script});

        // The dialog beside it, with its heading, labels, fields and buttons.
        tools::DBConnect& dialog = window->connectDialog();
        dialog.show();
        ASSERT_TRUE(browser.waitUntil([&] {
            return textsOf(browser, "section.form .titlebar .title") ==
                   std::vector<std::string>{"KMX Gen Access Tables", "DB Connect"};
        })) << browser.source();
        const std::vector<std::pair<std::string, std::string>> captions{
            {"Heading", "Database Connection"}, {"LDSN", "DSN"},       {"LDesc", "Description"},
            {"LDB", "Database"},                {"Command1", " ..."},  {"Sel", "Select"},
            {"Create", "Create"},               {"Close", "Close"}};
        for (const auto& [name, caption] : captions)
            EXPECT_EQ(textsOf(browser, "[data-ctl=\"" + name + "\"]"), std::vector<std::string>{caption}) << name;
        for (const char* field : {"DSN", "Desc", "DB"})
            EXPECT_EQ(browser.findAll("[data-ctl=\"" + std::string(field) + "\"] input").size(), 1u) << field;
        EXPECT_EQ(browser.findAll("[data-ctl=\"Sel\"].default").size(), 1u) << "Select is the default button";

        // Enter in the DSN field runs Select with the text typed there.
        std::vector<std::string> selected;
        dialog.Sel.onClick = [&] { selected.push_back(dialog.DSN.text()); };
        const std::optional<std::string> dsn = browser.find("[data-ctl=\"DSN\"] input");
        ASSERT_TRUE(dsn);
        browser.sendKeys(*dsn, "typed\xEE\x80\x87");
        ASSERT_TRUE(browser.waitUntil([&] { return !selected.empty(); })) << browser.source();
        EXPECT_EQ(selected, std::vector<std::string>{"typed"});
    }
    window->connectDialog().unload();
    window->unload();
}

}  // namespace
}  // namespace qyx::test
