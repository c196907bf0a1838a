/*
 * Plays the browser's part against the running web view, with raw HTTP requests over loopback
 * connections. The fixture shows a form, reads the port and token from the announced address, and
 * login() trades the token for the cookie that later requests carry. Tests then compare the HTTP
 * status with the effect on the form, the handlers and the trace lines. Desktop and WebView are
 * single instances shared by the tests, so the fixture puts their state back afterwards. Worker
 * threads work on copied strings and ports, and the forms are touched on the test's thread.
 */
#include "forms/web_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>

#include "forms/common_controls.h"
#include "forms/desktop.h"
#include "forms/form.h"
#include "forms/page_client.h"
#include "platform/message_box.h"

using namespace qyx::forms;
using qyx::test::roundTrip;
using qyx::test::HttpAnswer;

namespace {

// Shows a form with a button and a tree, reads the address the web view
// announces on standard error and logs in with its token.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override { start(WebView::Limits{}); }

    // The trace hook captures this fixture, so it has to be removed before the fixture is
    // destroyed. The limits go back to their defaults because the next test uses the same WebView
    // instance.
    void TearDown() override
    {
        if (form_) form_->unload();
        Desktop::instance().collect();
        WebView::instance().setTraceHook({});
        WebView::instance().setLimits(WebView::Limits{});
    }

    void start(const WebView::Limits& limits)
    {
        // A second call in one test replaces the first form. Unloading the last form stops the
        // server, so show() below starts it again under the new limits and announces it afresh.
        if (form_) form_->unload();
        WebView::instance().setLimits(limits);
        form_ = std::make_shared<Form>("frmVxDbg", "Kmx Bm Browser");
        auto& refresh = form_->add<Button>("cmd__Refresh");
        refresh.setCaption("Refresh");
        // Counts the clicks that really reached the form. Tests of refused events expect it to
        // stay at 0.
        refresh.onClick = [this] { ++clicks_; };
        auto& tree = form_->add<TreeView>("TreeView1");
        tree.add("", "theBmApp", "theBmApp");

        // Standard error is redirected at descriptor level, so the announcement is caught however
        // it is written. The saved duplicate restores the descriptor right after show().
        std::FILE* err = std::tmpfile();
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        form_->show();
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        // The duplicated descriptor shares its file offset with err, so after the announcement the
        // offset stands at the end and must go back to the start.
        std::rewind(err);
        std::ostringstream text;
        for (int c; (c = std::fgetc(err)) != EOF;) text << static_cast<char>(c);
        std::fclose(err);
        announced_ = text.str();

        std::smatch m;
        // The whole text has to match, so one extra line would fail the test. The matches point
        // into announced_, which therefore must not change while m is in use.
        ASSERT_TRUE(std::regex_match(announced_, m,
                                     std::regex("Kmx Bm Browser: http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]{64})\n")))
            << announced_;
        port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
        token_ = m[2];
        EXPECT_EQ(WebView::instance().port(), port_);
        // The hook is called while the test's thread turns the loop, so traced_ needs no lock.
        WebView::instance().setTraceHook([this](const std::string& line) { traced_.push_back(line); });
    }

    // This exact spelling matters: a Host of localhost with the right port is refused.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string origin() const { return "http://" + host(); }

    // Each header in `fields` must end with its own line break. The blank line that closes the
    // head is added here.
    std::string get(const std::string& target, const std::string& fields = {}) const
    {
        return "GET " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n" + fields + "\r\n";
    }
    // Content-Length is taken from the body, so a test that wants a false length has to write its
    // request by hand.
    std::string post(const std::string& body, const std::string& fields) const
    {
        return "POST /event HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n" + fields + "\r\n" + body;
    }
    // An event post needs all three: the cookie, the server's own origin and the JSON type. With
    // one of them missing or different the answer is 403.
    std::string eventFields() const
    {
        return cookieField() + "Origin: " + origin() + "\r\nContent-Type: application/json\r\n";
    }
    std::string cookieField() const { return "Cookie: " + cookie_ + "\r\n"; }
    // Reads the window handle at the time of the call, so form_ must be set. Index -1 is what the
    // page carries for a control added without an index.
    std::string clickEvent() const
    {
        return "{\"form\":" + std::to_string(form_->hWnd()) +
               ",\"type\":\"click\",\"control\":\"cmd__Refresh\",\"index\":-1}";
    }

    // The cookie the token buys, as name=value.
    void login()
    {
        const HttpAnswer answer = roundTrip(port_, get("/?token=" + token_));
        // A failed assertion leaves only login(), not the calling test, and cookie_ then stays
        // empty.
        ASSERT_EQ(answer.status, 303) << answer.head;
        const std::string set = answer.field("Set-Cookie");
        // Cuts off the attributes: "name=value; HttpOnly" becomes "name=value", the form a Cookie
        // header wants.
        cookie_ = set.substr(0, set.find(';'));
    }

    std::shared_ptr<Form> form_;
    int clicks_ = 0;
    std::string announced_, token_, cookie_;
    std::uint16_t port_ = 0;
    std::vector<std::string> traced_;
};

}  // namespace

TEST_F(WebViewTest, AnnouncesOneLineAndListensOnLoopbackOnly)
{
    // /proc/net/tcp: the local address in hex (127.0.0.1 is 0100007F on
    // this little-endian machine) and state 0A for a listening socket.
    std::ifstream tcp("/proc/net/tcp");
    char port[8];
    // Gives four upper-case hex digits as the kernel prints them, so port 8080 becomes "1F90".
    std::snprintf(port, sizeof port, "%04X", port_);
    // The file is read in pieces while other processes open and close
    // sockets, so one socket can be listed twice: each address counts once.
    std::string line;
    std::set<std::string> listening;
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // The size check keeps substr from throwing on a short or missing field. The table's
        // heading line drops out because its state column is not "0A".
        if (local.size() > 5 && local.substr(local.size() - 4) == port && state == "0A") listening.insert(local);
    }
    // Comparing the whole set also catches a second listener on the same port, such as one on
    // 00000000, the address for all interfaces.
    EXPECT_EQ(listening, std::set<std::string>{"0100007F:" + std::string(port)});
}

TEST_F(WebViewTest, TheTokenBuysAStrictHttpOnlyCookieAndTheCookieThePage)
{
    // Logs in by hand instead of through login(), because the headers of the answer are checked
    // here.
    const HttpAnswer first = roundTrip(port_, get("/?token=" + token_));
    ASSERT_EQ(first.status, 303);
    EXPECT_EQ(first.field("Location"), "/");
    const std::string set = first.field("Set-Cookie");
    // Browsers do not keep cookies apart by port, so the port is part of the name and two servers
    // on this host do not overwrite each other's cookie. A result of 0 from rfind means that the
    // header starts with the name.
    EXPECT_EQ(set.rfind("qyxforms" + std::to_string(port_) + "=", 0), 0u) << set;
    EXPECT_NE(set.find("; HttpOnly"), std::string::npos);
    EXPECT_NE(set.find("; SameSite=Strict"), std::string::npos);
    EXPECT_EQ(set.find(token_), std::string::npos) << "the cookie is not the token";
    cookie_ = set.substr(0, set.find(';'));

    struct Case {
        const char* target;
        const char* type;
        const char* contains;
    };
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "<script src=\"/page.js\""},
        {"/page.js", "text/javascript; charset=utf-8", "/poll?since="},
        {"/page.css", "text/css; charset=utf-8", ".form"},
        {"/state", "application/json", "theBmApp"},
    };
    for (const Case& c : cases) {
        // Each request uses a new connection, so the cookie alone carries the login.
        const HttpAnswer page = roundTrip(port_, get(c.target, cookieField()));
        EXPECT_EQ(page.status, 200) << c.target;
        EXPECT_EQ(page.field("Content-Type"), c.type);
        EXPECT_EQ(page.field("Content-Security-Policy"), "default-src 'self'");
        EXPECT_EQ(page.field("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(page.field("Cache-Control"), "no-store");
        EXPECT_EQ(page.field("Referrer-Policy"), "no-referrer");
        EXPECT_NE(page.body.find(c.contains), std::string::npos) << c.target;
    }
    // The cookie is valid, so the 404 is about the path and not a refusal.
    EXPECT_EQ(roundTrip(port_, get("/nothing", cookieField())).status, 404);
}

TEST_F(WebViewTest, RefusesRequestsWithoutTheCookieTheHostOrTheOrigin)
{
    login();
    // A neighbouring port that stays in range: 40000 gives 40001, and 65535 gives 1.
    const std::string other = std::to_string(port_ == 65535 ? 1 : port_ + 1);
    // Has the length and the alphabet of a real token, so it is refused for its value and not for
    // its shape.
    const std::string wrongToken(64, 'a');
    struct Case {
        const char* what;
        std::string raw;
    };
    // Each case leaves out or changes one condition and keeps the others valid, so a wrong status
    // points at a single check. The cookie of another port has the right value under the wrong
    // name.
    const Case cases[] = {
        {"wrong token", get("/?token=" + wrongToken)},
        {"empty token", get("/?token=")},
        {"no cookie", get("/")},
        {"no cookie for the state", get("/state")},
        {"wrong cookie", get("/state", "Cookie: qyxforms" + std::to_string(port_) + "=" + wrongToken + "\r\n")},
        {"the cookie of another port", get("/state", "Cookie: qyxforms" + other + "=" + cookie_.substr(cookie_.find('=') + 1) + "\r\n")},
        {"no host", "GET /state HTTP/1.1\r\n" + cookieField() + "\r\n"},
        {"another host", "GET /state HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) + "\r\n" + cookieField() + "\r\n"},
        {"another port", "GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + other + "\r\n" + cookieField() + "\r\n"},
        {"the token with another host", "GET /?token=" + token_ + " HTTP/1.1\r\nHost: evil.example\r\n\r\n"},
        {"a foreign origin", post(clickEvent(), cookieField() + "Origin: http://evil.example\r\nContent-Type: application/json\r\n")},
        {"no origin", post(clickEvent(), cookieField() + "Content-Type: application/json\r\n")},
        {"no cookie on the event", post(clickEvent(), "Origin: " + origin() + "\r\nContent-Type: application/json\r\n")},
        {"not JSON", post(clickEvent(), cookieField() + "Origin: " + origin() + "\r\nContent-Type: text/plain\r\n")},
    };
    for (const Case& c : cases) {
        const std::size_t tracedBefore = traced_.size();
        const HttpAnswer answer = roundTrip(port_, c.raw);
        EXPECT_EQ(answer.status, 403) << c.what;
        // The body is the same for every reason. Only the trace line tells which check refused the
        // request.
        EXPECT_EQ(answer.body, "Forbidden\n") << c.what;
        EXPECT_EQ(answer.field("Set-Cookie"), "") << c.what;
        EXPECT_EQ(traced_.size(), tracedBefore + 1) << c.what;
    }
    EXPECT_EQ(clicks_, 0);
    const std::string secret = cookie_.substr(cookie_.find('=') + 1);
    // Neither the token, the cookie's value nor the wrong token that was sent may appear in a
    // trace line.
    for (const std::string& line : traced_) {
        EXPECT_EQ(line.find(token_), std::string::npos) << line;
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
        EXPECT_EQ(line.find(wrongToken), std::string::npos) << line;
    }
    ASSERT_FALSE(traced_.empty());
    // The query is cut from the traced target, which keeps the token out. Being the first line, it
    // also shows that the successful login was not traced.
    EXPECT_EQ(traced_.front(), "web view: refused GET / (wrong token)");
}

TEST_F(WebViewTest, MalformedRequestsAndEventsGet400)
{
    login();
    const std::string form = std::to_string(form_->hWnd());
    // The first four break HTTP itself and get 400 although they carry no cookie. The others are
    // properly authorized and fail on their content: broken JSON, JSON that is no object, a click
    // without a control, a select on a button, a width given as text and a serial that is no
    // number.
    const std::string badRequests[] = {
        "GARBAGE\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "GET /state HTTP/1.1\r\nHost: " + host() + "\r\nno colon\r\n\r\n",
        "GET /state HTTP/1.1\r\nHost: " + host() + "\r\nHost: " + host() + "\r\n\r\n",
        post("{not json", eventFields()),
        post("\"a text\"", eventFields()),
        post("{\"form\":" + form + ",\"type\":\"click\"}", eventFields()),
        post("{\"form\":" + form + ",\"type\":\"select\",\"control\":\"cmd__Refresh\",\"index\":-1,\"value\":0}",
             eventFields()),
        post("{\"form\":" + form + ",\"type\":\"resize\",\"width\":\"wide\",\"height\":10}", eventFields()),
        get("/poll?since=x", cookieField()),
    };
    for (const std::string& raw : badRequests) EXPECT_EQ(roundTrip(port_, raw).status, 400) << raw;
    // This event is well formed but names a form that does not exist, which gives 404 instead of
    // 400.
    EXPECT_EQ(roundTrip(port_, post("{\"form\":999999,\"type\":\"close\"}", eventFields())).status, 404);
    // Cookie and origin are right, so 405 is about the method alone.
    EXPECT_EQ(roundTrip(port_, "PUT /event HTTP/1.1\r\nHost: " + host() + "\r\n" + cookieField() + "Origin: " +
                                  origin() + "\r\n\r\n")
                  .status,
              405);
    EXPECT_EQ(clicks_, 0);
    EXPECT_TRUE(form_->visible());
}

TEST_F(WebViewTest, OnlyEventPostsChangeAForm)
{
    login();
    // The serial moves when the form changes, so an equal value afterwards shows that the GET
    // requests changed nothing.
    const std::uint64_t before = form_->serial();
    for (const char* target : {"/", "/state", "/page.js", "/event", "/event?type=close"}) {
        // The statuses are ignored on purpose, since only the lack of an effect counts here.
        roundTrip(port_, get(target, cookieField() + "Origin: " + origin() + "\r\n"));
    }
    EXPECT_EQ(form_->serial(), before);
    EXPECT_EQ(clicks_, 0);

    EXPECT_EQ(roundTrip(port_, post(clickEvent(), eventFields())).status, 204);
    EXPECT_EQ(clicks_, 1);
    const std::string node = "{\"form\":" + std::to_string(form_->hWnd()) +
                             ",\"type\":\"node\",\"control\":\"TreeView1\",\"index\":-1,\"key\":\"theBmApp\"}";
    EXPECT_EQ(roundTrip(port_, post(node, eventFields())).status, 204);
    EXPECT_EQ(form_->get<TreeView>("TreeView1").selectedItem()->key, "theBmApp");

    const std::string resize =
        "{\"form\":" + std::to_string(form_->hWnd()) + ",\"type\":\"resize\",\"width\":640,\"height\":480}";
    int resized = 0;
    // The handler refers to a local variable, so it must not run after the test body has ended.
    form_->onResize = [&] { ++resized; };
    EXPECT_EQ(roundTrip(port_, post(resize, eventFields())).status, 204);
    // The page sends pixels and the form keeps units of 1/15 pixel: 640 becomes 9600 and 480
    // becomes 7200.
    EXPECT_EQ(form_->width(), 640 * 15);
    EXPECT_EQ(form_->height(), 480 * 15);
    EXPECT_EQ(resized, 1);

    // A control the user cannot reach takes no events.
    form_->get<Button>("cmd__Refresh").setEnabled(false);
    // The same click was accepted above. Now it conflicts with the state of the button, so the
    // answer is 409 and not 400.
    EXPECT_EQ(roundTrip(port_, post(clickEvent(), eventFields())).status, 409);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(WebViewTest, ALongPollAnswersWithTheChangedFormOnceTheLockIsGone)
{
    login();
    // Taken before the changes below. A poll with the current serial has nothing to report and is
    // held open.
    const std::string since = std::to_string(Desktop::instance().serial());
    const std::uint16_t port = port_;
    const std::string raw = get("/poll?since=" + since, cookieField());
    // roundTrip would wait for the answer, but here the test has to change the form while the poll
    // is pending.
    std::future<HttpAnswer> pending = std::async(std::launch::async, [port, raw] {
        const int fd = qyx::test::connectLoopback(port);
        qyx::test::sendAll(fd, raw);
        HttpAnswer answer = qyx::test::readAnswer(fd);
        ::close(fd);
        return answer;
    });
    Desktop& desktop = Desktop::instance();
    ASSERT_TRUE(desktop.lockWindowUpdate(form_.get()));
    form_->setCaption("Kmx Bm Browser <changed>");
    form_->get<Button>("cmd__Refresh").setCaption("Refresh again");
    // Turns the loop often enough for the poll to arrive and for an early answer to go out, if one
    // were sent.
    for (int pass = 0; pass < 20; ++pass) qyx::platform::waitAndDoEvents(5);
    EXPECT_NE(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::ready)
        << "no change goes out while the window is locked";
    // Passing null releases the lock, and both changes made under it arrive in a single answer.
    desktop.lockWindowUpdate(nullptr);
    const HttpAnswer answer = qyx::test::serveUntil(pending);
    ASSERT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find("Kmx Bm Browser &lt;changed&gt;"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find("Refresh again"), std::string::npos);

    // Nothing new since the answer's serial: the state says so at once.
    const HttpAnswer state = roundTrip(port_, get("/state", cookieField()));
    EXPECT_NE(state.body.find("\"serial\":" + std::to_string(desktop.serial())), std::string::npos);
}

TEST_F(WebViewTest, BoundsOnConnectionsHeadersAndIdleTime)
{
    WebView::Limits limits;
    limits.connections = 2;
    limits.idleMs = 500;
    limits.headerBytes = 1024;
    limits.pollHoldMs = 100;
    // SetUp has already started a server with the default limits, and this replaces it. The login
    // has to come after, since port and token are read again.
    start(limits);
    login();
    // A poll held to its bound is answered with no change.
    const HttpAnswer held = roundTrip(port_, get("/poll?since=" + std::to_string(Desktop::instance().serial()), cookieField()));
    EXPECT_EQ(held.status, 200);
    EXPECT_NE(held.body.find("\"forms\":[]"), std::string::npos) << held.body;

    // The 2000 bytes of padding alone exceed the 1024 allowed for the head.
    EXPECT_EQ(roundTrip(port_, get("/state", cookieField() + "X-Padding: " + std::string(2000, 'p') + "\r\n")).status, 431);
    // Refused on its length alone, before the body comes.
    EXPECT_EQ(roundTrip(port_, "POST /event HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: 70000\r\n" +
                                   eventFields() + "\r\n")
                  .status,
              413);

    const std::uint16_t port = port_;
    // Two idle connections fill the bound; the third is closed at once, and
    // the idle ones are closed after their idle time.
    std::future<std::vector<int>> pending = std::async(std::launch::async, [port] {
        std::vector<int> fds{qyx::test::connectLoopback(port), qyx::test::connectLoopback(port)};
        ::usleep(30 * 1000);  // the server has taken both, and they are not idle yet
        const int third = qyx::test::connectLoopback(port);
        std::vector<int> reads;
        char c;
        // recv gives 0 when the peer has closed the connection and -1 when the 10 second receive
        // timeout runs out, so three zeros mean that the server closed all three.
        reads.push_back(static_cast<int>(::recv(third, &c, 1, 0)));
        for (int fd : fds) reads.push_back(static_cast<int>(::recv(fd, &c, 1, 0)));
        for (int fd : fds) ::close(fd);
        ::close(third);
        return reads;
    });
    EXPECT_EQ(qyx::test::serveUntil(pending), (std::vector<int>{0, 0, 0}));
    ASSERT_FALSE(traced_.empty());
    // The idle connections are closed after this refusal. It is still the last line, so those
    // closes are not traced.
    EXPECT_EQ(traced_.back(), "web view: connection refused, 2 connections open");
}

TEST_F(WebViewTest, AMessageBoxWaitsOnThePageAndBlocksTheForms)
{
    // Keeps the answerer that was installed and sets an empty one, so that boxes are not answered
    // by script. The old one is put back at the end of the test.
    auto scripted = qyx::platform::setMessageBoxAnswerer({});
    {
        // Before a page has come, the box takes the default answer (standard
        // input is no terminal here) and shows nowhere.
        const int null = ::open("/dev/null", O_RDONLY);
        // Pointing standard input at /dev/null makes it no terminal even when the tests are
        // started from one.
        const int savedIn = ::dup(STDIN_FILENO), savedErr = ::dup(STDERR_FILENO);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDERR_FILENO);
        const int answer = qyx::platform::messageBox("Stop?", "Debug", qyx::platform::MbYesNo,
                                                     qyx::platform::MbIconWarning, qyx::platform::IdYes);
        ::dup2(savedIn, STDIN_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedIn);
        ::close(savedErr);
        ::close(null);
        EXPECT_EQ(answer, qyx::platform::IdYes);
        EXPECT_TRUE(Desktop::instance().boxes().empty());
    }
    login();
    // Everything the worker needs is built here and copied into it, so that it never touches form_
    // or the fixture.
    const std::uint16_t port = port_;
    const std::string stateRequest = get("/state", cookieField());
    const std::string fields = eventFields();
    const std::string click = post(clickEvent(), fields);
    const std::string hostName = host();
    // The page's side: wait for the box, try the form, answer No.
    std::future<std::vector<int>> page = std::async(std::launch::async, [=] {
        // roundTrip would turn the loop on the worker's thread. Here the loop is turned by
        // messageBox on the test's thread.
        auto send = [port](const std::string& raw) {
            const int fd = qyx::test::connectLoopback(port);
            qyx::test::sendAll(fd, raw);
            HttpAnswer a = qyx::test::readAnswer(fd);
            ::close(fd);
            return a;
        };
        std::smatch m;
        std::string body;
        // The box may not be up yet, so the state is asked for repeatedly with short pauses. If it
        // never comes, the id becomes "0" and the expected statuses fail.
        for (int tries = 0; tries < 1000; ++tries) {
            body = send(stateRequest).body;
            // The HTML travels inside a JSON string, so its quotes arrive with a backslash, as in
            // data-box=\"5\". The match points into body, which must stay unchanged until the id
            // is copied.
            if (std::regex_search(body, m, std::regex("data-box=\\\\\"([0-9]+)\\\\\""))) break;
            ::usleep(2000);
        }
        const std::string id = m.size() > 1 ? m[1].str() : "0";
        const std::string answer = "{\"type\":\"answer\",\"box\":" + id + ",\"answer\":7}";
        const std::string wrong = "{\"type\":\"answer\",\"box\":" + id + ",\"answer\":1}";
        auto postOf = [&](const std::string& b) {
            return "POST /event HTTP/1.1\r\nHost: " + hostName + "\r\nContent-Length: " + std::to_string(b.size()) +
                   "\r\n" + fields + "\r\n" + b;
        };
        // A braced list is evaluated from left to right. The click and the wrong answer are
        // therefore sent while the box is still open, and the valid answer ends it.
        return std::vector<int>{body.find("Do you really want to stop tracing?") != std::string::npos,
                                send(click).status, send(postOf(wrong)).status, send(postOf(answer)).status};
    });
    // The default is Yes, so a No can only have come from the page.
    const int answer = qyx::platform::messageBox("Do you really want to stop tracing?", "Debug", qyx::platform::MbYesNo,
                                                 qyx::platform::MbIconWarning, qyx::platform::IdYes);
    // The box returns as soon as it is answered, but the worker may still be waiting for its last
    // reply, so the loop has to turn on.
    const std::vector<int> seen = qyx::test::serveUntil(page);
    EXPECT_EQ(answer, qyx::platform::IdNo);
    EXPECT_EQ(seen, (std::vector<int>{1, 409, 409, 204})) << "box shown; form blocked; OK is no answer of Yes/No";
    // The click sent during the box was dropped, not kept for later.
    EXPECT_EQ(clicks_, 0);
    EXPECT_TRUE(Desktop::instance().boxes().empty());

    // The scripted answerer comes first: no box reaches the page.
    qyx::platform::setMessageBoxAnswerer([](const qyx::platform::MessageBoxRequest&) { return qyx::platform::IdYes; });
    // Default and scripted answer differ, so IdYes shows that the answerer decided.
    EXPECT_EQ(qyx::platform::messageBox("again?", "Debug", qyx::platform::MbYesNo, qyx::platform::MbIconWarning,
                                        qyx::platform::IdNo),
              qyx::platform::IdYes);
    EXPECT_TRUE(Desktop::instance().boxes().empty());
    qyx::platform::setMessageBoxAnswerer(std::move(scripted));
}

TEST_F(WebViewTest, TheLastUnloadStopsTheServer)
{
    login();
    auto follow = std::make_shared<Form>("Follow", "Follow");
    follow->show();
    form_->unload();
    EXPECT_TRUE(WebView::instance().serving()) << "a form is still loaded";
    const std::string close = "{\"form\":" + std::to_string(follow->hWnd()) + ",\"type\":\"close\"}";
    // This request closes the last form and so stops the server, yet its own answer still arrives.
    EXPECT_EQ(roundTrip(port_, post(close, eventFields())).status, 204);
    EXPECT_FALSE(follow->loaded());
    EXPECT_FALSE(WebView::instance().serving());
    EXPECT_EQ(qyx::test::connectLoopback(port_), -1) << "new connections are refused";
    // The form is already unloaded. With the pointer empty, TearDown does not unload it again.
    form_.reset();
}

TEST_F(WebViewTest, AnswersPipelinedRequestsInOrderAlsoToAPeerThatStoppedSending)
{
    login();
    const std::uint16_t port = port_;
    // The two paths give different statuses, 404 and 200, so a swapped order would show.
    const std::string twoRequests = get("/nothing", cookieField()) + get("/page.css", cookieField());
    std::future<std::vector<int>> pending = std::async(std::launch::async, [port, twoRequests] {
        const int fd = qyx::test::connectLoopback(port);
        qyx::test::sendAll(fd, twoRequests);
        ::shutdown(fd, SHUT_WR);
        std::vector<int> statuses;
        std::string data;
        // `data` carries bytes of the second answer that came along with the first. The third read
        // finds the connection closed and leaves the status at 0.
        for (int i = 0; i < 3; ++i) statuses.push_back(qyx::test::readAnswer(fd, data).status);
        ::close(fd);
        return statuses;
    });
    EXPECT_EQ(qyx::test::serveUntil(pending), (std::vector<int>{404, 200, 0})) << "then the server closes";
}

TEST_F(WebViewTest, ToolbarAndListViewEventsReachTheModel)
{
    auto& bar = form_->add<Toolbar>("Toolbar1");
    bar.add({"a", "First", 1});
    bar.add({"b", "Second", 2});
    std::vector<int> pressed;
    bar.onButtonClick = [&](int number) { pressed.push_back(number); };
    auto& list = form_->add<ListView>("List1");
    list.setHeight(10 * ListView::rowHeight);
    std::vector<std::pair<int, int>> downs;
    int doubles = 0;
    list.onMouseDown = [&](int, int x, int y) { downs.emplace_back(x, y); };
    list.onDblClick = [&] { ++doubles; };
    login();
    // Leaves the JSON object open. Each case appends its own fields and the closing brace.
    const std::string form = "{\"form\":" + std::to_string(form_->hWnd());
    struct Case {
        std::string body;
        int status;
    };
    // The accepted events each have a control that handles them. The refused ones name button 3 of
    // 2, send a tool event to a list, use a negative x or double-click a toolbar.
    for (const Case& c : std::vector<Case>{
             {form + ",\"type\":\"tool\",\"control\":\"Toolbar1\",\"index\":-1,\"value\":2}", 204},
             {form + ",\"type\":\"tool\",\"control\":\"Toolbar1\",\"index\":-1,\"value\":3}", 400},
             {form + ",\"type\":\"tool\",\"control\":\"List1\",\"index\":-1,\"value\":1}", 400},
             {form + ",\"type\":\"mousedown\",\"control\":\"List1\",\"index\":-1,\"x\":4,\"y\":20}", 204},
             {form + ",\"type\":\"mousedown\",\"control\":\"List1\",\"index\":-1,\"x\":-4,\"y\":20}", 400},
             {form + ",\"type\":\"dblclick\",\"control\":\"List1\",\"index\":-1}", 204},
             {form + ",\"type\":\"dblclick\",\"control\":\"Toolbar1\",\"index\":-1}", 400},
         }) {
        EXPECT_EQ(roundTrip(port_, post(c.body, eventFields())).status, c.status) << c.body;
    }
    EXPECT_EQ(pressed, (std::vector<int>{2}));
    // Pixels become the model's units here too: 4 and 20 arrive as 60 and 300. The press at x = -4
    // left no entry.
    EXPECT_EQ(downs, (std::vector<std::pair<int, int>>{{4 * 15, 20 * 15}}));
    EXPECT_EQ(doubles, 1);
}

TEST_F(WebViewTest, AListClickFromThePageCarriesCtrlAndShift)
{
    login();
    auto& list = form_->add<ListBox>("lstItems");
    for (const char* item : {"a", "b", "c", "d"}) list.addItem(item);
    list.setMultiSelect(2);
    // `flags` is raw JSON with its own leading comma, or empty for a plain click.
    auto select = [&](int item, const char* flags) {
        const std::string body = "{\"form\":" + std::to_string(form_->hWnd()) +
                                 ",\"type\":\"select\",\"control\":\"lstItems\",\"index\":-1,\"value\":" +
                                 std::to_string(item) + flags + "}";
        return roundTrip(port_, post(body, eventFields())).status;
    };
    EXPECT_EQ(select(0, ""), 204);
    EXPECT_EQ(select(2, ",\"toggle\":true"), 204);
    EXPECT_TRUE(list.selected(0) && !list.selected(1) && list.selected(2));
    EXPECT_EQ(select(3, ",\"range\":true"), 204);
    // The range runs from item 2, the last one clicked, to item 3 and replaces the old selection,
    // so item 0 is dropped.
    EXPECT_TRUE(!list.selected(0) && list.selected(2) && list.selected(3));
    EXPECT_EQ(select(1, ",\"toggle\":\"yes\""), 204) << "a flag that is no boolean is not set";
    // Handled as a plain click, it leaves only item 1 selected. A toggle would have added it to
    // items 2 and 3 and given a count of 3.
    EXPECT_EQ(list.selCount(), 1);
    // The four items are numbered 0 to 3, so 4 is out of range.
    EXPECT_EQ(select(4, ""), 400);
}
