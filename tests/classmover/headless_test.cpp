// classmover's window in headless Chromium: with the project chosen at
// start, the page shows the caption, the project's class list and the
// buttons, a click on the page reaches the window, and a wrong token is
// refused.
#include <gtest/gtest.h>

#include "classmover/main_form.h"
#include "classmover_support.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "support/headless_page.h"

namespace qyx::classmover::test {
namespace {

using qyx::test::WebDriver;

TEST(ClassmoverHeadless, TheWindowShowsItsCaptionAndClassListAndAWrongTokenIsRefused)
{
    if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
    TempDir dir;
    dir.copyProject();
    std::vector<std::string> boxes;
    const platform::MessageBoxAnswerer previous =
        platform::setMessageBoxAnswerer([&](const platform::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return static_cast<int>(platform::IdOk);
        });
    auto form = std::make_shared<MainForm>(fixture("classmover.dat"));
    // The open dialog at start gets the project.
    const platform::TimerId driver = platform::addTimer(5, [&] {
        forms::FileDialogWindow* shown = form->dlgVbpFile().window();
        if (shown == nullptr || !shown->visible()) return;
        shown->get<forms::TextBox>("txtFileName").setText(dir / "project.vbp");
        shown->get<forms::Button>("cmdOpen").click();
    });
    const auto address = qyx::test::announcedAddress([&] { form->show(); });
    platform::removeTimer(driver);
    ASSERT_TRUE(address);
    ASSERT_TRUE(form->loaded());
    ASSERT_EQ(form->projectFile(), dir / "project.vbp");
    {
        WebDriver browser;
        qyx::test::expectRefusedWithAWrongToken(browser, *address);

        browser.navigate(address->origin + "/?token=" + address->token);
        using Texts = std::vector<std::string>;
        ASSERT_TRUE(browser.waitUntil([&] {
            return qyx::test::textsOf(browser, "section.form .titlebar .title") == Texts{"Migration of BM Classes"};
        })) << browser.source();
        EXPECT_EQ(qyx::test::textsOf(browser, "[data-ctl=\"lst__Class\"] .item"),
                  (Texts{"Absolute", "Customer", "Helper", "Order", "Remote", "Spaced"}));
        EXPECT_TRUE(browser.findAll("[data-ctl=\"lst__Path\"]").empty());
        EXPECT_EQ(qyx::test::textsOf(browser, "[data-ctl=\"lbl__class\"]"), Texts{dir / "project.vbp"});
        EXPECT_EQ(qyx::test::textsOf(browser, "[data-ctl=\"cmd__migration\"]"), Texts{"Migration"});
        EXPECT_EQ(qyx::test::textsOf(browser, "[data-ctl=\"cmd__vbpfile\"]"), Texts{"VB Project File"});
        EXPECT_EQ(qyx::test::textsOf(browser, "[data-ctl=\"lbl__perloutput\"]"), Texts{"Perl Output"});

        // "Migration" clicked on the page with nothing chosen: only the
        // final message.
        boxes.clear();
        ASSERT_TRUE(browser.clickWhenThere("button[data-ctl=\"cmd__migration\"]"));
        EXPECT_TRUE(browser.waitUntil([&] { return !boxes.empty(); }));
        EXPECT_EQ(boxes, Texts{"Ready, see Perl Output !"});
    }
    form->unload();
    platform::setMessageBoxAnswerer(previous);
}

}  // namespace
}  // namespace qyx::classmover::test
