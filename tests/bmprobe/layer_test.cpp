// The browser with the business layer's application object: the layer
// hands it a Connect through debugTool and theApp, or starts it by ProgID
// in startAssert, and waits in its loop until "Stop Application" is
// clicked, through the model or on the page over loopback.
#include <future>
#include <regex>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "bizlayer/application.h"
#include "bizlayer/layer_support.h"
#include "browser_support.h"
#include "forms/page_client.h"
#include "platform/event_loop.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;
using qyx::bizlayer::BmAppClass;
using qyx::bizlayer::BmAppServerClass;
using qyx::bizlayer::layerState;
using qyx::bizlayer::LayerState;

// The layer as a fresh process has it, and its application object.
class LayerBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = layerState();
        layerState() = LayerState{};
        BmAppServerClass server;
        server.AddRef();
        qyx::bizlayer::ObjectRef<qyx::bizlayer::BmApp> made;
        ASSERT_EQ(server.getBmApp(made.out()), S_OK);
        app = qyx::bizlayer::ObjectRef<qyx::bizlayer::BmApp>(made);
    }
    void TearDown() override
    {
        if (app) app->putref_debugTool(nullptr);
        app.reset();
        settle();
        runBrowserEnd();
        settle();
        layerState() = saved_;
    }
    IDispatch* tool()
    {
        IDispatch* held = nullptr;
        EXPECT_EQ(app->get_debugTool(&held), S_OK);
        if (held != nullptr) held->Release();
        return held;
    }

    BrowserFolders folders;
    LayerState saved_;
    qyx::bizlayer::ObjectRef<qyx::bizlayer::BmApp> app;
};

TEST_F(LayerBrowserTest, StopApplicationThroughTheModelEndsTheWaitOfAnAssertion)
{
    {
        auto connect = Ref<ConnectClass>::adopt(new ConnectClass());
        ASSERT_EQ(app->putref_debugTool(connect.get()), S_OK);
        quietStderr([&] { ASSERT_EQ(connect->putref_theApp(app.get()), S_OK); });
    }
    ASSERT_NE(BrowserState::instance().window, nullptr);
    // The real application object's tree: its node alone while it has no
    // business objects.
    BrowserState::instance().window->get<qyx::forms::Button>("cmd__Refresh").click();
    auto& tree = BrowserState::instance().window->get<qyx::forms::TreeView>("TreeView1");
    ASSERT_NE(tree.find("theBmApp"), nullptr);
    EXPECT_EQ(tree.count(), 1);
    ScriptedBoxes boxes({qyx::platform::IdYes});
    auto& stop = BrowserState::instance().window->get<qyx::forms::Button>("cmd__stop");
    bool wasShown = false;
    const qyx::platform::TimerId clicker = qyx::platform::addTimer(5, [&] {
        if (!stop.visible()) return;
        wasShown = stop.enabled();
        stop.click();
    });
    ASSERT_EQ(app->startAssert(), S_OK);
    qyx::platform::removeTimer(clicker);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Wait for the debugger?"});
    EXPECT_TRUE(wasShown) << "Stop Application shows enabled while the layer waits";
    EXPECT_FALSE(stop.visible());
    EXPECT_FALSE(stop.enabled());

    // Closing the window lets the layer's debug tool go and ends the
    // browser; the application goes on.
    BrowserState::instance().window->unload();
    EXPECT_EQ(tool(), nullptr);
    settle();
    EXPECT_FALSE(browserRunning());
}

// startAssert creates bmprobe.connect by ProgID; the page's click on Stop
// Application, sent over loopback with the address the browser announced,
// ends the wait.
TEST_F(LayerBrowserTest, AnAssertionStartsTheBrowserByProgIdAndTheClickOnThePageEndsTheWait)
{
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BMPROBE_LIBRARY}), 0);
    // The browser reads the tree before any business object exists: the
    // application object's getDebugInfo fails through the error path, whose
    // assertion is ignored.
    ScriptedBoxes boxes({qyx::platform::IdYes, qyx::platform::IdIgnore, qyx::platform::IdYes});

    std::fflush(stderr);
    std::FILE* err = std::tmpfile();
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    std::future<HttpAnswer> click;
    bool restored = false;
    const std::regex address("Kmx Bm Browser: http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{64})\n");
    const qyx::platform::TimerId watcher = qyx::platform::addTimer(5, [&] {
        if (click.valid()) return;
        std::fflush(stderr);
        std::string text;
        std::rewind(err);
        for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
        std::smatch m;
        if (!std::regex_search(text, m, address)) return;
        ::dup2(savedErr, STDERR_FILENO);
        restored = true;
        const std::uint16_t port = static_cast<std::uint16_t>(std::stoi(m[1]));
        const std::string token = m[2];
        click = std::async(std::launch::async, [port, token] {
            const std::string host = "127.0.0.1:" + std::to_string(port);
            auto exchange = [&](const std::string& raw) {
                const int fd = connectLoopback(port);
                sendAll(fd, raw);
                HttpAnswer answer = readAnswer(fd);
                ::close(fd);
                return answer;
            };
            const HttpAnswer login = exchange("GET /?token=" + token + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
            const std::string set = login.field("Set-Cookie");
            const std::string cookie = "Cookie: " + set.substr(0, set.find(';')) + "\r\n";
            const HttpAnswer state = exchange("GET /state HTTP/1.1\r\nHost: " + host + "\r\n" + cookie + "\r\n");
            const auto json = nlohmann::json::parse(state.body, nullptr, false);
            long form = 0;
            if (json.is_object())
                for (const auto& f : json["forms"])
                    if (f["html"].get<std::string>().find("data-ctl=\"cmd__stop\"") != std::string::npos)
                        form = f["id"].get<long>();
            const std::string body = "{\"form\":" + std::to_string(form) +
                                     ",\"type\":\"click\",\"control\":\"cmd__stop\",\"index\":-1}";
            HttpAnswer clicked = exchange("POST /event HTTP/1.1\r\nHost: " + host + "\r\n" + cookie + "Origin: http://" +
                                          host + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                          std::to_string(body.size()) + "\r\n\r\n" + body);
            const HttpAnswer after = exchange("GET /state HTTP/1.1\r\nHost: " + host + "\r\n" + cookie + "\r\n");
            clicked.body = after.body;
            return clicked;
        });
    });
    HRESULT asserted = E_FAIL;
    {
        const ModuleStaticsIgnored moduleStatics;
        asserted = app->startAssert();
    }
    qyx::platform::removeTimer(watcher);
    if (!restored) ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    std::fclose(err);
    ASSERT_EQ(asserted, S_OK);
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Start the debugger?",
                                                     "Assertion failed: ErrorStack::addError: Got a VB error: 9",
                                                     "Wait for the debugger?"}));
    ASSERT_TRUE(click.valid()) << "the browser announced its address";
    const HttpAnswer clicked = serveUntil(click);
    EXPECT_EQ(clicked.status, 204);
    EXPECT_NE(clicked.body.find("Kmx Bm Browser"), std::string::npos);
    EXPECT_EQ(clicked.body.find("data-ctl=\\\"cmd__stop\\\""), std::string::npos) << "the button is hidden";

    // The layer holds the module's Connect; letting it go ends the browser.
    IDispatch* made = tool();
    ASSERT_NE(made, nullptr);
    ConnectFace* face = nullptr;
    EXPECT_EQ(made->QueryInterface(IID_ConnectFace, reinterpret_cast<void**>(&face)), S_OK);
    if (face != nullptr) face->Release();
    ASSERT_EQ(app->putref_debugTool(nullptr), S_OK);
    settle();
}

}  // namespace
