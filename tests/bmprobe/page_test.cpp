// The browser's window on the page, over real loopback connections: its
// address, texts of the application shown as literal text, refusals in
// the browser's own trace without the token, and no page after the end.
#include <regex>

#include <gtest/gtest.h>

#include "browser_support.h"
#include "forms/page_client.h"
#include "forms/web_view.h"

namespace {

using namespace qyx::test;
using namespace qyx::forms;

class PageTest : public BrowserTest {
protected:
    void SetUp() override
    {
        // The base has to start the browser first, since the address is parsed from what it
        // announced. regex_match must cover the whole text, so anything else on standard error
        // fails the set-up.
        BrowserTest::SetUp();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(announced, m,
                                     std::regex("Kmx Bm Browser: http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{64})\n")))
            << announced;
        port = static_cast<std::uint16_t>(std::stoi(m[1]));
        token = m[2];
    }
    // The fields must be complete header lines, each with its own line end, because the blank line
    // that closes the request follows them directly.
    std::string get(const std::string& target, const std::string& fields = {}) const
    {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + fields + "\r\n";
    }
    std::string login()
    {
        const HttpAnswer answer = roundTrip(port, get("/?token=" + token));
        EXPECT_EQ(answer.status, 303);
        // Only the name and value before the first semicolon go back to the server: "a=b; Path=/"
        // becomes "Cookie: a=b". The line end is included so that the result fits the fields of
        // get.
        const std::string set = answer.field("Set-Cookie");
        return "Cookie: " + set.substr(0, set.find(';')) + "\r\n";
    }
    std::uint16_t port = 0;
    std::string token;
};

TEST_F(PageTest, TextsOfTheApplicationAndTheTraceShowAsLiteralText)
{
    // The row describes one business object in eight cells. The markup sits in the seventh, and
    // the expected node text joins it with the second cell in brackets and the eighth.
    std::vector<std::vector<VARIANT>> rows{{textCell("theBmApp"), textCell("Customer1"), emptyCell(), textCell(""),
                                            longCell(0), textCell("Cls"),
                                            textCell("<img src=x onerror=document.title='p'>"), textCell("Customer")}};
    app->info = table(rows, 8);
    clearCells(rows);
    window().refreshTree();
    VARIANT_BOOL on = VARIANT_TRUE;
    connect->put_DebugMode(&on);
    BSTR line = bstrFromUtf8("</script><b>x</b>");
    ASSERT_EQ(connect->vxtrace(&line), S_OK);
    SysFreeString(line);

    const std::string cookie = login();
    const HttpAnswer state = roundTrip(port, get("/state", cookie));
    ASSERT_EQ(state.status, 200);
    EXPECT_NE(state.body.find("&lt;img src=x onerror=document.title=&#39;p&#39;&gt; (Customer1) Customer"),
              std::string::npos)
        << state.body;
    // The escaped form alone would not prove enough: a second, raw copy elsewhere in the state
    // must be absent too.
    EXPECT_EQ(state.body.find("<img"), std::string::npos);
    // The trace line is looked for with tab 2 selected, so the state is fetched again after the
    // switch, under the same cookie.
    control<TabControl>("SSTab1").setTab(2);
    const HttpAnswer trace = roundTrip(port, get("/state", cookie));
    EXPECT_NE(trace.body.find(" : &lt;/script&gt;&lt;b&gt;x&lt;/b&gt;"), std::string::npos) << trace.body;
    EXPECT_EQ(trace.body.find("</script>"), std::string::npos);
    EXPECT_EQ(trace.body.find("<b>x"), std::string::npos);
}

TEST_F(PageTest, RefusalsReachTheBrowsersTraceWithoutTheToken)
{
    VARIANT_BOOL on = VARIANT_TRUE;
    connect->put_DebugMode(&on);
    // This token has the right length and only hexadecimal digits, so nothing but its value can be
    // the reason for the refusal.
    const std::string wrong(64, 'a');
    EXPECT_EQ(roundTrip(port, get("/?token=" + wrong)).status, 403);
    // The cookie of a real login goes along, which leaves the foreign Host as the ground for the
    // 403.
    EXPECT_EQ(roundTrip(port, "GET /state HTTP/1.1\r\nHost: evil.example\r\n" + login() + "\r\n").status, 403);
    const auto& list = control<ListBox>("lstDebug");
    ASSERT_GE(list.listCount(), 2);
    for (int i = 0; i < list.listCount(); ++i) {
        EXPECT_EQ(list.list(i).find(token), std::string::npos);
        EXPECT_EQ(list.list(i).find(wrong), std::string::npos);
    }
    // The wrong token was the first of the two refusals but is expected at the last index, so
    // newer lines stand above older ones. The entry names the path without its query, where the
    // token was.
    EXPECT_NE(list.list(list.listCount() - 1).find(" : web view: refused GET / (wrong token)"), std::string::npos)
        << list.list(list.listCount() - 1);
}

// Releasing the Connect with the window open ends the browser: no new
// connection is taken, and the application keeps its own state.
TEST_F(PageTest, ReleasingTheConnectEndsThePage)
{
    login();
    // The application's debugTool and the fixture's own reference must both go, as either one
    // would keep the Connect alive.
    app->putref_debugTool(nullptr);
    connect.reset();
    settle();
    EXPECT_FALSE(WebView::instance().serving());
    EXPECT_EQ(connectLoopback(port), -1);
    EXPECT_FALSE(browserRunning());
    EXPECT_EQ(app->stopAsserts, 0);
}

TEST(MousePointer, ShowsTheHourglassWhileItLivesAndSetsPointersBelow99)
{
    Desktop& desktop = Desktop::instance();
    // Pointer 3 stands for the state before the hourglass, and the check after the inner block
    // expects it back. In between, 99 leaves the hourglass at 11, while 5 and the text "7" replace
    // it.
    desktop.setMousePointer(3);
    {
        MousePointer hourglass;
        EXPECT_EQ(desktop.mousePointer(), 11);
        std::int16_t pointer = 99;
        hourglass.setMousePointer(pointer);
        EXPECT_EQ(desktop.mousePointer(), 11);
        pointer = 5;
        hourglass.setMousePointer(pointer);
        EXPECT_EQ(desktop.mousePointer(), 5);
        hourglass.loadIndividualMousePointer("7");
        EXPECT_EQ(desktop.mousePointer(), 7);
    }
    EXPECT_EQ(desktop.mousePointer(), 3);
    // The desktop is one shared instance, so the pointer is put back to 0 for the tests that
    // follow.
    desktop.setMousePointer(0);
}

}  // namespace
