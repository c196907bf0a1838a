// The browser window end to end in headless Chromium: the page loads
// through the token address and shows the tabs and the tree, clicks on the
// page reach the model, a wrong token is refused; the pools tab on a real
// session shows classes, containers and ids with their control picture;
// the settings tab shows a group's mask and Apply reaches the application.
#include <regex>

#include "support/programs.h"

#include "headless_support.h"
#include "pools_support.h"

namespace {

using namespace qyx::test;

// One row of the table the application reports, eight cells wide to match the 8 given to table().
// The caption the tests expect is put together from the name, the id and the last cell: "Smith
// (Customer1) Customer". The text cells are allocated, so callers run clearCells over their rows
// once the table is built.
std::vector<VARIANT> treeRow(const char* parent, const char* id, const char* name)
{
    return {textCell(parent), textCell(id), emptyCell(), textCell(""), longCell(0),
            textCell("Cls"), textCell(name), textCell("Customer")};
}

class HeadlessWindowTest : public BrowserTest {
protected:
    void SetUp() override
    {
        // Checked before the base class runs, so no browser is started when there is no driver to
        // look at it.
        if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
        BrowserTest::SetUp();
    }
};

TEST_F(HeadlessWindowTest, ThePageComesThroughTheTokenAddressAndItsClicksReachTheModel)
{
    const auto address = addressIn(announced);
    ASSERT_TRUE(address) << announced;
    WebDriver browser;

    // A wrong token and none get the refusal and no form.
    for (const std::string& url : {address->origin + "/?token=" + std::string(64, '0'), address->origin + "/"}) {
        // The wrong token has the 64 characters of a real one, so its refusal cannot come from its
        // length.
        browser.navigate(url);
        const std::string page = browser.source();
        EXPECT_NE(page.find("Forbidden"), std::string::npos) << url;
        EXPECT_EQ(page.find("TreeView1"), std::string::npos) << url;
        EXPECT_TRUE(browser.findAll(".tree").empty()) << url;
    }

    // The same WebDriver session goes on with the right token, so the two refusals before must not
    // have shut the address.
    browser.navigate(address->origin + "/?token=" + address->token);
    ASSERT_TRUE(browser.waitUntil([&] { return browser.title() == "Kmx Bm Browser"; })) << browser.source();
    EXPECT_EQ(textsOf(browser, ".tabs[data-ctl=\"SSTab1\"] .tabbar .tab"),
              (std::vector<std::string>{"BmLayer", "DataLayer", "Trace Output", "Settings"}));
    ASSERT_TRUE(browser.waitUntil([&] {
        return contains(textsOf(browser, ".tree[data-ctl=\"TreeView1\"] li.node > .caption"), "theBmApp");
    }));

    // A new business object shows after Refresh; a click on its node fills
    // the value list.
    std::vector<std::vector<VARIANT>> rows{treeRow("theBmApp", "Customer1", "Smith")};
    // The old table has to be released before the new one is assigned over it, or its contents
    // would leak.
    VariantClear(&app->info);
    app->info = table(rows, 8);
    clearCells(rows);
    auto base = Ref<TestBmBase>::adopt(new TestBmBase());
    // 0x204 has two bits set, 0x200 and 0x4, and the list below accordingly names two modes joined
    // by " + ".
    std::vector<std::vector<VARIANT>> values{{textCell("Mode"), longCell(0x204), emptyCell()},
                                             {textCell("name"), textCell("Smith"), longCell(0x3000A)}};
    base->values = table(values, 3);
    clearCells(values);
    // The key has to equal the id in the tree row, because the click on that node is what leads to
    // this object's values.
    app->addBase("Customer1", base.get());
    clickWhenThere(browser, "button[data-ctl=\"cmd__Refresh\"]");
    const std::string node = ".tree[data-ctl=\"TreeView1\"] li.node[data-key=\"Customer1\"] > .caption";
    ASSERT_TRUE(browser.waitUntil([&] { return contains(textsOf(browser, node), "Smith (Customer1) Customer"); }));
    clickWhenThere(browser, node);
    // The click travels from Chromium to the browser in this process, so the model is polled
    // before it is read.
    ASSERT_TRUE(browser.waitUntil([&] { return control<qyx::forms::ListBox>("List1").listCount() > 0; }));
    // In the model a line is one text with a tab between its columns; on the page each column is
    // an element of its own, so the check below looks for the second part alone.
    EXPECT_EQ(control<qyx::forms::ListBox>("List1").list(0), "Mode\teditMode + errorMode");
    EXPECT_TRUE(browser.waitUntil([&] {
        return contains(textsOf(browser, ".list[data-ctl=\"List1\"] .item .col"), "editMode + errorMode");
    }));
}

// Markup in an application's text and in a trace line shows as text: no
// element is made, no script runs, the title stays. Closing the window on
// the page lets the application's debug tool go and ends the browser.
TEST_F(HeadlessWindowTest, MarkupShowsAsTextAndClosingTheWindowEndsTheBrowser)
{
    // Two ways for markup to break out: an image whose error handler would change the title, and
    // an end tag that would close a script block the text had been written into.
    const std::string imgName = "<img src=x onerror=document.title='p'>";
    const std::string scriptLine = "</script><b>x</b>";
    std::vector<std::vector<VARIANT>> rows{treeRow("theBmApp", "Customer1", imgName.c_str())};
    VariantClear(&app->info);
    app->info = table(rows, 8);
    clearCells(rows);
    // Clicked on the model before Chromium opens the page, so the markup is already there when the
    // page first loads; the trace line below is sent early for the same reason.
    control<qyx::forms::Button>("cmd__Refresh").click();
    VARIANT_BOOL on = VARIANT_TRUE;
    connect->put_DebugMode(&on);
    BSTR line = bstrFromUtf8(scriptLine);
    connect->vxtrace(&line);
    SysFreeString(line);

    const auto address = addressIn(announced);
    ASSERT_TRUE(address) << announced;
    WebDriver browser;
    browser.navigate(address->origin + "/?token=" + address->token);
    const std::string node = ".tree[data-ctl=\"TreeView1\"] li.node[data-key=\"Customer1\"] > .caption";
    ASSERT_TRUE(browser.waitUntil([&] { return contains(textsOf(browser, node), imgName + " (Customer1) Customer"); }))
        << browser.source();
    // The caption proves that the text is shown, this that it was not parsed too: a parsed name
    // would have left an img element.
    EXPECT_TRUE(browser.findAll("#desktop img").empty());
    // Pages count from 0 in the order of the tabs: BmLayer 0, DataLayer 1, Trace Output 2,
    // Settings 3.
    clickWhenThere(browser, ".tabs[data-ctl=\"SSTab1\"] .tabbar .tab[data-page=\"2\"]");
    ASSERT_TRUE(browser.waitUntil([&] {
        // Searched rather than compared, because the line carries a time stamp in front of " : ".
        for (const std::string& text : textsOf(browser, ".list[data-ctl=\"lstDebug\"] .item .col"))
            if (text.find(" : " + scriptLine) != std::string::npos) return true;
        return false;
    })) << browser.source();
    EXPECT_TRUE(browser.findAll("#desktop b").empty());
    // The image's handler would have set the title to "p", so the unchanged title shows that no
    // script ran.
    EXPECT_EQ(browser.title(), "Kmx Bm Browser");

    clickWhenThere(browser, "section.form .titlebar .close");
    // toolsCleared is polled because the close reaches the application through the page; only then
    // is its tool pointer worth reading.
    ASSERT_TRUE(browser.waitUntil([&] { return app->toolsCleared > 0; }));
    EXPECT_EQ(app->tool, nullptr);
    // The browser ends once the application lets its Connect go.
    connect.reset();
    settle();
    EXPECT_FALSE(browserRunning());
}

// The pools tab on a session of the object server.
class HeadlessPoolsTest : public PoolSessionTest {
protected:
    void SetUp() override
    {
        if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
        PoolSessionTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, HeadlessPoolsTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

TEST_P(HeadlessPoolsTest, TheContainerPoolAndAnIdWithItsControlPictureOnThePage)
{
    // Both objects are made before startWithLayer() brings up the browser, and held stays in scope
    // until the test ends.
    Holder held;
    held.add(filledContainer("Customer"));
    held.add(stored("Customer", "custno", "C1"));
    startWithLayer();
    const auto address = addressIn(announced);
    ASSERT_TRUE(address) << announced;
    WebDriver browser;
    browser.navigate(address->origin + "/?token=" + address->token);
    ASSERT_TRUE(browser.waitUntil([&] { return browser.title() == "Kmx Bm Browser"; }));

    const std::string pool = ".tree[data-ctl=\"TreeView2\"] ";
    clickWhenThere(browser, ".tabs[data-ctl=\"SSTab1\"] .tabbar .tab[data-page=\"1\"]");
    // The index of Option1 is the pool choice itself: 1 for the containers here, 0 for the objects
    // further down, as poolChoice() confirms each time.
    clickWhenThere(browser, "label[data-ctl=\"Option1\"][data-index=\"1\"] input");
    // The class node alone is not enough; at least one container must be listed beneath it.
    ASSERT_TRUE(browser.waitUntil([&] {
        return contains(textsOf(browser, pool + "li.node[data-key=\"Customer\"] > .caption"), "Customer") &&
               !browser.findAll(pool + "li.node[data-key=\"Customer\"] > ul > li.node").empty();
    })) << browser.source();
    EXPECT_EQ(window().poolChoice(), 1);
    // The option for the hidden choice is not on the page.
    EXPECT_TRUE(browser.findAll("label[data-ctl=\"Option1\"][data-index=\"2\"]").empty());
    EXPECT_TRUE(browser.findAll("[data-ctl=\"txt__count3\"]").empty());

    // The object pool: the class node opened on the page shows the ids with
    // U+2401 for code 1, and a click on one lists its values.
    clickWhenThere(browser, "label[data-ctl=\"Option1\"][data-index=\"0\"] input");
    ASSERT_TRUE(browser.waitUntil([&] { return window().poolChoice() == 0; }));
    // The twist opens the node, where a click on the caption would select it.
    clickWhenThere(browser, pool + "li.node[data-key=\"Customer\"] > .twist");
    // The literal is split because a hex escape swallows every hex digit that follows: unsplit,
    // \x81 would run on into C1. The three bytes are the UTF-8 form of U+2401.
    const std::string shown = "Customer\xE2\x90\x81" "C1";
    ASSERT_TRUE(browser.waitUntil([&] {
        for (const std::string& e : browser.findAll(pool + "li.node[data-key=\"Customer\"] > ul > li.node > .caption"))
            if (browser.text(e) == shown) {
                // Clicked in the same pass that found it, since the page may replace its elements
                // between two readings.
                browser.click(e);
                return true;
            }
        return false;
    })) << browser.source();
    const auto& list = control<qyx::forms::ListBox>("List1");
    ASSERT_TRUE(browser.waitUntil([&] { return list.listCount() > 0; }));
    bool custno = false;
    // The whole list is searched, so the test does not depend on the order of the values.
    for (int i = 0; i < list.listCount(); ++i) custno = custno || list.list(i) == "custno\tC1";
    EXPECT_TRUE(custno);
    // The test never sets this text: it comes with the stored customer, which shows that the list
    // carries more than the key.
    EXPECT_TRUE(browser.waitUntil(
        [&] { return contains(textsOf(browser, ".list[data-ctl=\"List1\"] .item .col"), "Baker"); }));
}

// The settings tab against the tests' application object.
class HeadlessSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
    }
    // GoogleTest runs this even when SetUp skipped, and connect is empty then. Application and
    // Connect were put into each other, so the application lets go of its tool first; then both
    // references are dropped and the browser's end can run.
    void TearDown() override
    {
        if (app) app->putref_debugTool(nullptr);
        connect.reset();
        app.reset();
        settle();
        runBrowserEnd();
        settle();
    }
    // Usable only while the browser's window exists, that is, after the application was put into
    // Connect; the pointer is not checked.
    VxDbgWindow& window() { return *BrowserState::instance().window; }
    // Declared first and therefore destroyed last, so the folders outlast the application and the
    // Connect.
    BrowserFolders folders;
    Ref<TestBmApp> app = Ref<TestBmApp>::adopt(new TestBmApp());
    Ref<ConnectClass> connect;
};

TEST_F(HeadlessSettingsTest, TheLevelBoxesShowTheGroupsMaskAndApplyReachesTheApplication)
{
    // One mask for each of the fifteen groups the combo box lists, all empty except the one set
    // next.
    std::vector<std::int16_t> masks(15, 0);
    // As 16 bits, -17 is 0xFFEF: every bit on except bit 4, worth 16. That is why box 4 alone is
    // expected to be unchecked.
    masks[1] = -17;
    // Set before the browser starts, so the window finds the masks when it first reads them.
    app->setMasks("debugTraceType", masks);
    connect = Ref<ConnectClass>::adopt(new ConnectClass());
    std::string announced = quietStderr([&] {
        ASSERT_EQ(app->putref_debugTool(connect.get()), S_OK);
        ASSERT_EQ(connect->putref_theApp(app.get()), S_OK);
    });
    const auto address = addressIn(announced);
    ASSERT_TRUE(address) << announced;
    WebDriver browser;
    browser.navigate(address->origin + "/?token=" + address->token);
    ASSERT_TRUE(browser.waitUntil([&] { return browser.title() == "Kmx Bm Browser"; }));
    clickWhenThere(browser, ".tabs[data-ctl=\"SSTab1\"] .tabbar .tab[data-page=\"3\"]");

    const auto levelBox = [](int k) {
        return "label[data-ctl=\"Check3\"][data-index=\"" + std::to_string(k) + "\"] input";
    };
    std::vector<bool> checked;
    std::vector<bool> expected(16, true);
    expected[4] = false;
    // All sixteen boxes are read again on each try, because the page may fill them one after
    // another. The vector lives outside the lambda so that the check below can print the last
    // state after a timeout.
    EXPECT_TRUE(browser.waitUntil([&] {
        checked.clear();
        for (int k = 0; k < 16; ++k) {
            const auto box = browser.find(levelBox(k));
            checked.push_back(box && browser.property(*box, "checked") == true);
        }
        return checked == expected;
    }));
    EXPECT_EQ(checked, expected);
    const auto groups = textsOf(browser, ".combo[data-ctl=\"Combo1\"] option");
    EXPECT_EQ(groups.size(), 15u);
    // back() on an empty vector is undefined, so an empty list is compared as an empty text and
    // fails in the ordinary way.
    EXPECT_EQ(groups.empty() ? "" : groups.back(), "Cluster12");

    clickWhenThere(browser, levelBox(4));
    // Waits until the model has the tick; Apply clicked any sooner could send the mask without bit
    // 4.
    ASSERT_TRUE(browser.waitUntil([&] {
        return window().get<qyx::forms::CheckBox>("Check3", 4).value() == 1;
    }));
    // Counted right before the click, so the calls made during the start are left out. Apply makes
    // at least six more, and waiting for all of them ensures that the masks are final when read.
    const std::size_t before = app->calls.size();
    clickWhenThere(browser, "button[data-ctl=\"cmd__apply\"]");
    ASSERT_TRUE(browser.waitUntil([&] { return app->calls.size() >= before + 6; }));
    EXPECT_EQ(app->calls.back(), "put qyxTraceType");
    // With all sixteen boxes on, the application is expected to hold 32767, which is 0x7FFF, and
    // not -1. The whole vector is compared, so the other groups must still be 0.
    masks[1] = 32767;
    EXPECT_EQ(app->maskValues("debugTraceType"), masks);
}

}  // namespace

namespace {

// startAssert creates bmprobe.connect by ProgID through the registry and
// waits in its loop; Chromium, driven from that loop, clicks "Stop
// Application", which ends the wait and hides the button.
TEST(HeadlessAssertion, TheStopApplicationClickInChromiumEndsTheWaitOfAnAssertion)
{
    if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
    BrowserFolders folders;
    // The layer's state is shared by the whole process. It is put aside and started empty, then
    // restored after the inner block, by which time this test's application is gone.
    const qyx::bizlayer::LayerState saved = qyx::bizlayer::layerState();
    qyx::bizlayer::layerState() = {};
    {
        qyx::bizlayer::ObjectRef<qyx::bizlayer::BmApp> app;
        {
            qyx::bizlayer::BmAppServerClass appServer;
            appServer.AddRef();
            ASSERT_EQ(appServer.getBmApp(app.out()), S_OK);
        }
        ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BMPROBE_LIBRARY}), 0);
        // The browser reads the tree before any business object exists: the
    // application object's getDebugInfo fails through the error path, whose
    // assertion is ignored.
    ScriptedBoxes boxes({qyx::platform::IdYes, qyx::platform::IdIgnore, qyx::platform::IdYes});

        // quietStderr gives its text back only after the call inside it returns, but here the
        // address is needed while startAssert is still waiting. Standard error therefore goes to a
        // temporary file that the timer can read; the flush first sends pending output to the old
        // place.
        std::fflush(stderr);
        std::FILE* err = std::tmpfile();
        const int savedErr = ::dup(STDERR_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        // busy keeps the callback from being entered again if the timer fires while it waits for
        // the page; done tells the checks below that it ran to its end.
        bool busy = false, done = false, shownEnabled = false, hidden = false;
        std::string failure;
        // startAssert does not return until the wait is over, so the timer is the only place from
        // which the test can act meanwhile.
        const qyx::platform::TimerId driver = qyx::platform::addTimer(5, [&] {
            if (busy || done) return;
            std::fflush(stderr);
            std::string text;
            // The stream and standard error share one file offset. Reading through to the end of
            // the file puts it back there, so later output is appended and does not overwrite the
            // beginning.
            std::rewind(err);
            for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
            const auto address = addressIn(text);
            // Not announced yet: busy is still false, so the next tick tries again.
            if (!address) return;
            busy = true;
            ::dup2(savedErr, STDERR_FILENO);
            try {
                WebDriver browser;
                browser.navigate(address->origin + "/?token=" + address->token);
                const std::string stop = "button[data-ctl=\"cmd__stop\"]";
                if (browser.waitUntil([&] {
                        const auto button = browser.find(stop);
                        if (!button) return false;
                        // Read before the click, because the click hides the button and the
                        // property would be gone with it.
                        shownEnabled = browser.property(*button, "disabled") == false;
                        browser.click(*button);
                        return true;
                    })) {
                    hidden = browser.waitUntil([&] { return browser.findAll(stop).empty(); });
                } else {
                    failure = "no Stop Application button: " + browser.source();
                }
            } catch (const std::exception& e) {
                // An exception must not leave the callback and pass through the loop that called
                // it, so its text is kept and checked once startAssert has returned.
                failure = e.what();
            }
            done = true;
        });
        HRESULT asserted = E_FAIL;
        {
            const ModuleStaticsIgnored moduleStatics;
            asserted = app->startAssert();
        }
        // The callback refers to the locals here and to err, so the timer goes before any of them
        // does. Standard error is pointed back once more, in case no address ever came and the
        // callback never did it.
        qyx::platform::removeTimer(driver);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedErr);
        std::fclose(err);
        EXPECT_EQ(asserted, S_OK);
        EXPECT_TRUE(done) << "the browser announced its address";
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(shownEnabled);
        EXPECT_TRUE(hidden);
        // One text for each scripted answer, in order: Yes starts the debugger, Ignore passes the
        // assertion, Yes begins the wait.
        EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Start the debugger?",
                                                     "Assertion failed: ErrorStack::addError: Got a VB error: 9",
                                                     "Wait for the debugger?"}));
        // The application lets go of the Connect that startAssert made before it is released
        // itself, so that the browser can end.
        app->putref_debugTool(nullptr);
        app.reset();
        settle();
        runBrowserEnd();
        settle();
    }
    qyx::bizlayer::layerState() = saved;
}

}  // namespace
