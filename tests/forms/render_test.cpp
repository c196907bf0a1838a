/*
 * Builds forms in memory, renders them to HTML text with renderForm and renderBoxes, and searches
 * that text for fragments that must or must not occur. No server and no browser take part. The
 * tests cover escaping of markup, geometry in pixels, what is left out because the user cannot see
 * it, access-key markers and control characters.
 */
#include "forms/render.h"

#include <gtest/gtest.h>

#include <memory>

#include "forms/desktop.h"
#include "forms/form.h"
#include "platform/message_box.h"

using namespace qyx::forms;

namespace {

const std::string imgName = "<img src=x onerror=document.title='p'>";
const std::string scriptLine = "</script><b>x</b>";

}  // namespace

TEST(Render, EveryTextIsLiteralOnThePage)
{
    auto f = std::make_shared<Form>("frmVxDbg", imgName);
    auto& tree = f->add<TreeView>("TreeView1");
    tree.add("", "theBmApp", "theBmApp");
    tree.add("theBmApp", imgName, imgName + " (7) Customer", 1);
    auto& list = f->add<ListBox>("lstDebug");
    list.addItem(scriptLine);
    // The tab starts a second column, which is expected below in a "col" span of its own.
    list.addItem("Mode\t" + scriptLine);
    auto& combo = f->add<ComboBox>("Combo1");
    combo.addItem(scriptLine);
    auto& text = f->add<TextBox>("txt__count1");
    text.setText("\"><script>x</script>");
    f->add<Label>(imgName).setCaption(imgName);

    const std::string html = renderForm(*f);
    for (const char* raw : {"<img", "<script", "</script>", "<b>", "'p'"}) {
        // The streamed message is evaluated only when the check fails. On a pass find gives npos,
        // and substr from there would throw.
        EXPECT_EQ(html.find(raw), std::string::npos) << raw << " at " << html.substr(html.find(raw) - 40, 80);
    }
    // The quote must be escaped as well, or it would end the value attribute early.
    EXPECT_NE(html.find("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\""), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=document.title=&#39;p&#39;&gt;"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"col\">&lt;/script&gt;&lt;b&gt;x&lt;/b&gt;</span>"), std::string::npos);
    EXPECT_NE(html.find("data-key=\"&lt;img src=x onerror=document.title=&#39;p&#39;&gt;\""), std::string::npos);

    const std::vector<PageBox> boxes{{1, scriptLine, imgName, qyx::platform::MbYesNo, 0x30, 0}};
    const std::string box = renderBoxes(boxes);
    EXPECT_EQ(box.find("<b>"), std::string::npos);
    EXPECT_EQ(box.find("<img"), std::string::npos);
    // MbYesNo yields two buttons, and each carries the number that the page posts back as the
    // answer.
    EXPECT_NE(box.find("data-answer=\"6\">Yes</button><button type=\"button\" data-answer=\"7\">No</button>"),
              std::string::npos);
}

TEST(Render, GeometryTravelsInPixelsAndOnlyReachableFragmentsShow)
{
    auto f = std::make_shared<Form>("frm", "Geometry");
    // Sizes go out divided by 15: 150 and 300 become 10 and 20, 9000 and 6015 become 600 and 401.
    f->setPosition(150, 300);
    f->setSize(9000, 6015);
    auto& tabs = f->add<TabControl>("SSTab1");
    tabs.setTabs(2);
    tabs.setTabCaption(0, "&BmLayer");
    tabs.setTabCaption(1, "DataLayer");
    auto& frame1 = f->add<Frame>("Frame1", &tabs, 0);
    frame1.move(120, 360, 7500, 4500);
    f->add<Button>("onPageOne", &tabs, 1);
    auto& stop = f->add<Button>("cmd__stop");
    stop.setCaption("Stop Application");
    stop.setVisible(false);
    auto& list = f->add<ListBox>("List1");
    // Tab stops are scaled by 1.5 (140 to 210, 160 to 240), while the extent goes out unchanged.
    list.setTabStops({140, 160});
    list.setHorizontalExtent(240);

    const std::string html = renderForm(*f);
    EXPECT_NE(html.find("data-form=\"" + std::to_string(f->hWnd()) + "\" data-x=\"10\" data-y=\"20\" data-w=\"600\" data-h=\"401\""),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("data-ctl=\"Frame1\" data-index=\"-1\" data-x=\"8\" data-y=\"24\" data-w=\"500\" data-h=\"300\""),
              std::string::npos);
    EXPECT_NE(html.find(">BmLayer</button>"), std::string::npos) << "the access-key marker does not show";
    EXPECT_NE(html.find("data-tabs=\"210,240\" data-extent=\"240\""), std::string::npos);
    EXPECT_EQ(html.find("onPageOne"), std::string::npos) << "a page that is not current";
    EXPECT_EQ(html.find("Stop Application"), std::string::npos) << "a hidden control";
    EXPECT_EQ(html.find("style="), std::string::npos) << "the policy refuses style attributes";
    // Turning to the second page shows the button, so it was missing above only because of the
    // current tab.
    tabs.setTab(1);
    EXPECT_NE(renderForm(*f).find("onPageOne"), std::string::npos);
}

TEST(Render, AccessKeyMarkers)
{
    EXPECT_EQ(accessText("&View Tracefile"), "View Tracefile");
    EXPECT_EQ(accessText("Fish && Chips"), "Fish & Chips");
    EXPECT_EQ(accessText("end&"), "end");
}

TEST(Render, AnIdShowsItsControlCharacterAsAPictureAndKeepsItInTheKey)
{
    auto f = std::make_shared<Form>("frmVxDbg", "Pools");
    auto& tree = f->add<TreeView>("TreeView2");
    // The literal is split because C and 1 are hex digits and would otherwise be read as part of
    // the \x escape.
    const std::string id = std::string("Customer\x01") + "C1";
    tree.add("", "Customer", "Customer");
    tree.add("Customer", id, id);
    f->add<ListBox>("List1").addItem(std::string("custno\tC1\x01x"));
    const std::string html = renderForm(*f);
    EXPECT_NE(html.find("data-key=\"" + id + "\""), std::string::npos);
    // The bytes E2 90 81 are UTF-8 for U+2401, the visible picture of character 1.
    EXPECT_NE(html.find("<span class=\"caption\">Customer\xE2\x90\x81" "C1</span>"), std::string::npos);
    EXPECT_NE(html.find("<span class=\"col\">C1\xE2\x90\x81x</span>"), std::string::npos);
    // The leading > limits this check to element text, since the key attribute does hold the raw
    // character.
    EXPECT_EQ(html.find(std::string(">Customer\x01")), std::string::npos);
}
