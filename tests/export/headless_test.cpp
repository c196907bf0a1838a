// FExport in headless Chromium: the page shows the window's caption, its
// buttons, frames, labels, fields and presets, a click on the page reaches
// the model, and a wrong token is refused.
#include <gtest/gtest.h>

#include "export/export_support.h"
#include "support/headless_page.h"

namespace qyx::test {
namespace {

TEST(ExportHeadless, TheWindowShowsItsCaptionAndControlsAndAWrongTokenIsRefused)
{
    if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
    ToolSandbox box;
    ScopedEnv tmp("TMP", box.dir());
    auto window = tools::FExport::create();
    const auto address = announcedAddress([&] { window->show(); });
    ASSERT_TRUE(address);
    {
        WebDriver browser;
        expectRefusedWithAWrongToken(browser, *address);

        browser.navigate(address->origin + "/?token=" + address->token);
        ASSERT_TRUE(browser.waitUntil([&] {
            return textsOf(browser, "section.form .titlebar .title") ==
                   std::vector<std::string>{"KMX Universal Active SQL/X Script Generator"};
        })) << browser.source();
        const std::vector<std::pair<std::string, std::string>> captions{
            {"BExport", "Do Export"},
            {"BExit", "Exit"},
            {"CUseODBC", "Use ODBC"},
            {"LTSrcDb", "Source Database / DSN (ODBC):"},
            {"LTDstPath", "Destination Path:"},
            {"LCPreset", "Dest. Specific Preset"},
            {"LTCommitAfter", "Commit after (stmt)"},
            {"LTIdentifierQuoteCharacter", "Identifier Quote Character"},
        };
        for (const auto& [name, caption] : captions)
            EXPECT_EQ(textsOf(browser, "[data-ctl=\"" + name + "\"]"), std::vector<std::string>{caption}) << name;
        for (const char* frame : {"FDestination", "FDataTypes", "FFormats", "FMiscellaneous", "FGrants"})
            EXPECT_EQ(textsOf(browser, "[data-ctl=\"" + std::string(frame) + "\"] > .legend").size(), 1u) << frame;
        EXPECT_EQ(textsOf(browser, "[data-ctl=\"FGrants\"] > .legend"), std::vector<std::string>{"Grants"});
        EXPECT_EQ(attributesOf(browser, "[data-ctl=\"TSrcDb\"] input", "value"),
                  std::vector<std::string>{"x:\\database\\demo.mdb"});
        EXPECT_EQ(attributesOf(browser, "[data-ctl=\"TDstPath\"] input", "value"),
                  std::vector<std::string>{box.dir()});
        // No preset is chosen yet: an empty choice stands above the five.
        EXPECT_EQ(textsOf(browser, "[data-ctl=\"CPreset\"] option"),
                  (std::vector<std::string>{"", "Generic", "Informix", "SQL Server", "Custom", "Oracle"}));

        // A click on the check box reaches the window.
        const int before = window->CUseODBC.value();
        ASSERT_TRUE(browser.clickWhenThere("label[data-ctl=\"CUseODBC\"] input"));
        EXPECT_TRUE(browser.waitUntil([&] { return window->CUseODBC.value() != before; }));
    }
    window->unload();
}

}  // namespace
}  // namespace qyx::test
