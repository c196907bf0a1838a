/*
 * Serves the shown forms to a browser over HTTP on the loopback address, driven by watches and
 * timers of the program's event loop and without locks. Input travels through ready, process and
 * handle; answers are queued by respond and sent by flush. Event posts become actions that process
 * runs after flushing the answer, while polls are held until the desktop's serial number moves on
 * or their time is up. An action may run the loop again and close any connection, so code that
 * continues after one looks the connection up again by its id.
 */
#include "forms/web_view.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "forms/common_controls.h"
#include "forms/desktop.h"
#include "forms/event_loop.h"
#include "forms/form.h"
#include "forms/http.h"
#include "forms/render.h"
#include "platform/message_box.h"
#include "platform/resources.h"

namespace qyx::forms {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// The page's fixed files, compiled in (resource type FORMSPAGE).
struct PageFile {
    std::string_view path;
    int id;
    std::string_view type;
};
// Matched against the whole path, after the cookie check in handle, so these files too need the
// cookie.
constexpr PageFile pageFiles[] = {
    {"/", 1, "text/html; charset=utf-8"},
    {"/page.js", 2, "text/javascript; charset=utf-8"},
    {"/page.css", 3, "text/css; charset=utf-8"},
};

// The same text goes out for every refusal; which check failed is told only to the trace.
constexpr std::string_view refusedBody = "Forbidden\n";

// One accepted socket with its buffers and, while a poll is held, the details of that poll. The
// fields since, pollDeadline and pollKeepAlive have a meaning only while waiting is set.
struct Connection {
    std::uint64_t id = 0;
    int fd = -1;
    LoopWatch watch;
    // The input may hold several requests, or part of one. While the output is not empty, process
    // starts no further request.
    std::string in, out;
    Clock::time_point lastActive;
    // Tells flush to close the connection once the output is empty.
    bool closeAfterWrite = false;
    bool waiting = false;  // a held poll
    bool pollKeepAlive = true;
    std::uint64_t since = 0;
    Clock::time_point pollDeadline;
};

// A write may take only part of the text, so the rest is tried again. On a real error the
// remainder is given up, as there is nowhere left to report it.
void writeStandardError(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The shown forms in the page's stacking order: ordinary forms, topmost
// forms, then the modal forms from the oldest.
std::vector<Form*> stackingOrder(const Desktop& desktop)
{
    std::vector<Form*> order;
    // The first pass takes ordinary forms and the second the topmost ones, each in the desktop's
    // own order. Both leave out modal forms, which would otherwise appear twice.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& f : desktop.forms()) {
            if (f->visible() && !f->modal() && f->alwaysOnTop() == (pass == 1)) order.push_back(f.get());
        }
    }
    for (Form* f : desktop.modalForms()) {
        if (f->visible()) order.push_back(f);
    }
    return order;
}

// Lists every visible form under "shown" but sends HTML only for those changed after since. With
// since 5 and two forms at serials 3 and 7, both are shown and only the second brings its HTML.
// The message boxes are sent in full each time.
std::string stateJson(std::uint64_t since)
{
    const Desktop& desktop = Desktop::instance();
    json forms = json::array(), shown = json::array(), blocked = json::array();
    for (const Form* f : stackingOrder(desktop)) {
        shown.push_back(f->hWnd());
        if (desktop.blocked(*f)) blocked.push_back(f->hWnd());
        if (f->serial() > since) forms.push_back(json{{"id", f->hWnd()}, {"html", renderForm(*f)}});
    }
    const json state{{"serial", desktop.serial()}, {"pointer", desktop.mousePointer()}, {"shown", std::move(shown)},
                     {"blocked", std::move(blocked)}, {"forms", std::move(forms)},
                     {"boxes", renderBoxes(desktop.boxes())}};
    // Invalid UTF-8 in a caption or text is replaced; the default handling would throw and leave
    // the request without an answer.
    return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The integer member of an event, if it is one.
std::optional<long long> integer(const json& event, const char* name)
{
    const auto found = event.find(name);
    // A number written as 5.0 or "5" does not count as an integer.
    if (found == event.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<long long>();
}

// Returns a copy, so the text can be moved into an action that runs after the parsed event is
// gone.
std::optional<std::string> text(const json& event, const char* name)
{
    const auto found = event.find(name);
    if (found == event.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// What an event post does, checked before it is answered and run after.
struct Prepared {
    // 204 means accepted with nothing to send back; refusals put their own status here.
    int status = 204;
    // Empty for refusals and for box answers, which take effect during the check.
    std::function<void()> action;
};

Prepared refusedEvent(int status) { return Prepared{status, {}}; }

// Checks an event against the current state and packs the work into an action, without touching
// the form yet. The status tells the cases apart: 400 for an event that makes no sense, 404 for a
// form, control or node that is not there, 409 for one that cannot take the event now.
Prepared prepareEvent(const json& event)
{
    if (!event.is_object()) return refusedEvent(400);
    const std::optional<std::string> type = text(event, "type");
    if (!type) return refusedEvent(400);
    Desktop& desktop = Desktop::instance();

    // Handled before the form lookup, because a box answer names no form and must get through
    // while forms are blocked.
    if (*type == "answer") {
        const auto box = integer(event, "box"), answer = integer(event, "answer");
        if (!box || !answer || *box <= 0 || *answer <= 0 || *answer > 7) return refusedEvent(400);
        if (!desktop.answerBox(static_cast<std::uint64_t>(*box), static_cast<int>(*answer))) return refusedEvent(409);
        // No action is needed: answerBox has already taken the answer, and the loop in showBox
        // picks it up.
        return Prepared{};
    }

    const auto handle = integer(event, "form");
    if (!handle) return refusedEvent(400);
    Form* found = desktop.byHandle(static_cast<long>(*handle));
    if (found == nullptr || !found->visible()) return refusedEvent(404);
    if (desktop.blocked(*found)) return refusedEvent(409);
    // Each action holds this shared pointer, also where it uses only a control, so the form object
    // stays alive until the action is done even if a handler unloads it.
    const std::shared_ptr<Form> form = found->shared_from_this();

    if (*type == "close") return Prepared{204, [form] { form->unload(); }};
    if (*type == "activate") return Prepared{204, [form] { form->activate(); }};
    if (*type == "resize" || *type == "move") {
        const bool resize = *type == "resize";
        const auto a = integer(event, resize ? "width" : "x"), b = integer(event, resize ? "height" : "y");
        // Keeps the product with twipsPerPixel far inside an int: at 15 twips to a pixel, 100000
        // gives 1500000. A position may be negative, a size may not.
        constexpr long long most = 100000;
        if (!a || !b || *a < (resize ? 0 : -most) || *b < (resize ? 0 : -most) || *a > most || *b > most)
            return refusedEvent(400);
        const int x = static_cast<int>(*a) * twipsPerPixel, y = static_cast<int>(*b) * twipsPerPixel;
        if (resize) return Prepared{204, [form, x, y] { form->setSize(x, y); }};
        return Prepared{204, [form, x, y] { form->setPosition(x, y); }};
    }

    // From here on every event must name a control, so an unknown type is refused only after the
    // control was found.
    const std::optional<std::string> name = text(event, "control");
    const auto index = integer(event, "index");
    if (!name || !index || *index < -1 || *index > 0x7FFF) return refusedEvent(400);
    Control* control = form->find(*name, static_cast<int>(*index));
    if (control == nullptr) return refusedEvent(404);
    // A control may exist and still be out of the user's reach; the page then acted on an older
    // state.
    if (!control->reachable()) return refusedEvent(409);

    const ControlKind kind = control->kind();
    if (*type == "click") {
        if (kind != ControlKind::Button && kind != ControlKind::CheckBox && kind != ControlKind::OptionButton)
            return refusedEvent(400);
        return Prepared{204, [form, control] { control->click(); }};
    }
    if (*type == "select") {
        const auto value = integer(event, "value");
        if (!value) return refusedEvent(400);
        if (kind == ControlKind::ListBox) {
            auto* list = static_cast<ListBox*>(control);
            if (*value < 0 || *value >= list->listCount()) return refusedEvent(400);
            const int i = static_cast<int>(*value);
            // A missing or non-boolean flag counts as false and does not refuse the event.
            const auto flag = [&event](const char* name) {
                const auto found = event.find(name);
                return found != event.end() && found->is_boolean() && found->get<bool>();
            };
            const bool toggle = flag("toggle"), range = flag("range");
            return Prepared{204, [form, list, i, toggle, range] {
                                // Checked again when the action runs, in case the list has become
                                // shorter since the event was accepted.
                                if (i < list->listCount()) list->clickItem(i, toggle, range);
                            }};
        }
        if (kind == ControlKind::ComboBox) {
            auto* combo = static_cast<ComboBox*>(control);
            if (*value < 0 || *value >= combo->listCount()) return refusedEvent(400);
            const int i = static_cast<int>(*value);
            return Prepared{204, [form, combo, i] {
                                if (i < combo->listCount()) combo->setListIndex(i);
                            }};
        }
        return refusedEvent(400);
    }
    if (*type == "text") {
        std::optional<std::string> value = text(event, "value");
        if (!value) return refusedEvent(400);
        if (kind == ControlKind::TextBox) {
            auto* box = static_cast<TextBox*>(control);
            if (box->locked()) return refusedEvent(409);
            // The lambda is mutable so that it can move the text out of itself; process calls each
            // action once.
            return Prepared{204, [form, box, v = std::move(*value)]() mutable { box->setText(std::move(v)); }};
        }
        // A combo of style 2 takes no typed text, only selections.
        if (kind == ControlKind::ComboBox && static_cast<ComboBox*>(control)->style() != 2) {
            auto* combo = static_cast<ComboBox*>(control);
            return Prepared{204, [form, combo, v = std::move(*value)]() mutable { combo->setText(std::move(v)); }};
        }
        return refusedEvent(400);
    }
    if (*type == "enter") {
        // From the control that has the focus, with the text typed into it.
        std::optional<std::string> value = text(event, "value");
        if (value && kind == ControlKind::TextBox && !static_cast<TextBox*>(control)->locked()) {
            auto* box = static_cast<TextBox*>(control);
            return Prepared{204, [form, box, v = std::move(*value)]() mutable {
                                // The text is stored before Enter is pressed, so that code run by
                                // Enter already sees what was typed.
                                box->setText(std::move(v));
                                form->pressEnter();
                            }};
        }
        if (value && kind == ControlKind::ComboBox && static_cast<ComboBox*>(control)->style() != 2) {
            auto* combo = static_cast<ComboBox*>(control);
            return Prepared{204, [form, combo, v = std::move(*value)]() mutable {
                                combo->setText(std::move(v));
                                form->pressEnter();
                            }};
        }
        // Any other control, and a text or combo box that takes no text here, just passes the key
        // on to the form.
        return Prepared{204, [form] { form->pressEnter(); }};
    }
    if (*type == "node" || *type == "expand") {
        std::optional<std::string> key = text(event, "key");
        if (kind != ControlKind::TreeView || !key) return refusedEvent(400);
        auto* tree = static_cast<TreeView*>(control);
        // The key is looked up now to choose the status and once more in the action. The action
        // keeps the key and not the node, whose address would be stale if the node were removed in
        // between.
        if (tree->find(*key) == nullptr) return refusedEvent(404);
        if (*type == "node") {
            return Prepared{204, [form, tree, k = std::move(*key)] {
                                if (TreeNode* node = tree->find(k)) tree->clickNode(*node);
                            }};
        }
        const auto open = event.find("value");
        if (open == event.end() || !open->is_boolean()) return refusedEvent(400);
        const bool on = open->get<bool>();
        return Prepared{204, [form, tree, k = std::move(*key), on] {
                            if (TreeNode* node = tree->find(k)) tree->setExpanded(*node, on);
                        }};
    }
    if (*type == "tool") {
        const auto value = integer(event, "value");
        if (kind != ControlKind::Toolbar || !value) return refusedEvent(400);
        auto* bar = static_cast<Toolbar*>(control);
        // Toolbar buttons count from 1 up to and including count(), unlike list entries and tabs,
        // which count from 0.
        if (*value < 1 || *value > bar->count()) return refusedEvent(400);
        const int number = static_cast<int>(*value);
        return Prepared{204, [form, bar, number] {
                            if (number <= bar->count()) bar->clickButton(number);
                        }};
    }
    if (*type == "mousedown" || *type == "dblclick") {
        if (kind != ControlKind::ListView) return refusedEvent(400);
        auto* list = static_cast<ListView*>(control);
        // A double click needs no coordinates, so it is accepted before they are read.
        if (*type == "dblclick") return Prepared{204, [form, list] { list->dblClick(); }};
        const auto x = integer(event, "x"), y = integer(event, "y");
        constexpr long long most = 100000;
        if (!x || !y || *x < 0 || *y < 0 || *x > most || *y > most) return refusedEvent(400);
        const int tx = static_cast<int>(*x) * twipsPerPixel, ty = static_cast<int>(*y) * twipsPerPixel;
        return Prepared{204, [form, list, tx, ty] { list->mouseDown(1, tx, ty); }};
    }
    if (*type == "tab") {
        const auto value = integer(event, "value");
        if (kind != ControlKind::TabControl || !value) return refusedEvent(400);
        auto* tabs = static_cast<TabControl*>(control);
        if (*value < 0 || *value >= tabs->tabs()) return refusedEvent(400);
        const int page = static_cast<int>(*value);
        return Prepared{204, [form, tabs, page] { tabs->setTab(page); }};
    }
    return refusedEvent(400);
}

// Accepts the media type in either case and with parameters: "Application/JSON; charset=utf-8" is
// cut at the semicolon to the 16 characters that are compared. A missing field is refused.
bool isJsonType(const std::optional<std::string>& type)
{
    if (!type) return false;
    std::string_view t = *type;
    const std::size_t semi = t.find(';');
    t = t.substr(0, semi);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // The length is settled first, so the index in the loop stays within the literal.
    if (t.size() != 16) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = (t[i] >= 'A' && t[i] <= 'Z') ? static_cast<char>(t[i] - 'A' + 'a') : t[i];
        if (c != "application/json"[i]) return false;
    }
    return true;
}

}  // namespace

// All state of the running server. A listenFd of 0 or more means that it serves; start and stop
// switch between the two states, and the limits and the trace hook outlast both.
struct WebView::Server {
    Limits limits;
    TraceHook trace;
    int listenFd = -1;
    std::uint16_t port = 0;
    // Made anew by each start. The token is exchanged once for the cookie; the host and the origin
    // are what the browser must send, compared as whole strings.
    std::string token, cookieSecret, cookieName, host, origin;
    LoopWatch listenWatch;
    LoopTimer sweepTimer, answerTimer;
    // Keyed by a running number and not by descriptor: the kernel reuses descriptors, so a late
    // callback could otherwise reach a newer connection.
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::uint64_t nextConnection = 1;
    // What was installed before start; stop puts it back.
    platform::MessageBoxDisplay previousDisplay;
    bool pageSeen = false;  // the token or the cookie came

    bool serving() const noexcept { return listenFd >= 0; }

    void log(const std::string& line)
    {
        if (!trace) return;
        try {
            trace(line);
        } catch (...) {
            // The trace must not stop the server.
        }
    }

    void start(const std::string& caption)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname then reads back.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category(), "web view socket");
        }
        listenFd = fd;
        port = ntohs(address.sin_port);
        token = http::randomHex(32);
        cookieSecret = http::randomHex(32);
        // Browsers do not keep cookies apart by port, so the port in the name stops two running
        // programs from overwriting each other's cookie.
        cookieName = "qyxforms" + std::to_string(port);
        host = "127.0.0.1:" + std::to_string(port);
        origin = "http://" + host;
        listenWatch.start(listenFd, platform::WatchReadable, [this](unsigned) { accept(); });
        // Often enough for the idle bound, at most once a second.
        sweepTimer.start(std::clamp<std::uint32_t>(limits.idleMs / 2, 10, 1000), [this] { sweep(); });
        previousDisplay = platform::setMessageBoxDisplay(
            [this](const platform::MessageBoxRequest& request) { return showBox(request); });
        // The printed address is how the user gets to the page, as both the port and the token are
        // new at each start.
        writeStandardError((caption.empty() ? std::string("Forms") : caption) + ": " + origin + "/?token=" + token +
                           "\n");
    }

    void stop()
    {
        if (!serving()) return;
        platform::setMessageBoxDisplay(std::move(previousDisplay));
        previousDisplay = nullptr;
        listenWatch.stop();
        ::close(listenFd);
        // From here serving() is false, which also ends the loop of a showBox still waiting
        // further down the stack.
        listenFd = -1;
        port = 0;
        sweepTimer.stop();
        answerTimer.stop();
        // close() erases from the map, so the ids are copied before any connection is closed.
        std::vector<std::uint64_t> ids;
        ids.reserve(connections.size());
        for (const auto& [id, c] : connections) ids.push_back(id);
        for (std::uint64_t id : ids) close(id);
        token.clear();
        cookieSecret.clear();
        pageSeen = false;
    }

    // A message box on the page; the caller waits in the loop for the answer.
    // Before any page came, nobody would see it: the platform's policy goes
    // on (terminal or default answer).
    std::optional<int> showBox(const platform::MessageBoxRequest& request)
    {
        if (!serving() || !pageSeen) return std::nullopt;
        Desktop& desktop = Desktop::instance();
        const std::uint64_t box = desktop.openBox(request.text, request.title, request.buttons, request.icon);
        for (;;) {
            // takeAnswer gives 0 as long as there is no answer; accepted answers start at 1.
            if (const int answer = desktop.takeAnswer(box)) return answer;
            if (!serving()) {
                desktop.dropBox(box);
                return std::nullopt;
            }
            // This runs the loop, and with it the very connections that bring the answer.
            platform::waitAndDoEvents(100);
        }
    }

    Connection* find(std::uint64_t id)
    {
        const auto found = connections.find(id);
        return found == connections.end() ? nullptr : found->second.get();
    }

    // The entry leaves the map first, so a second close or a lookup of the same id finds nothing.
    // The watch stops before the descriptor is closed, since the kernel may give that number to
    // another socket at once.
    void close(std::uint64_t id)
    {
        const auto found = connections.find(id);
        if (found == connections.end()) return;
        std::unique_ptr<Connection> c = std::move(found->second);
        connections.erase(found);
        c->watch.stop();
        ::close(c->fd);
    }

    void accept()
    {
        // Takes all pending connections in one go, until accept4 reports that none is left.
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;  // EAGAIN, or out of descriptors until one closes
            }
            // A connection over the limit is still accepted and then closed, so that it does not
            // stay in the queue and wake the watch again.
            if (connections.size() >= limits.connections) {
                ::close(fd);
                log("web view: connection refused, " + std::to_string(limits.connections) + " connections open");
                continue;
            }
            auto c = std::make_unique<Connection>();
            c->id = nextConnection++;
            c->fd = fd;
            c->lastActive = Clock::now();
            const std::uint64_t id = c->id;
            // The reference stays good after the move: the map takes over the pointer, while the
            // object stays where it is.
            Connection& made = *c;
            connections.emplace(id, std::move(c));
            made.watch.start(fd, platform::WatchReadable, [this, id](unsigned events) { ready(id, events); });
        }
    }

    // Sends first, then reads, then answers. flush and process may each close the connection, so
    // it is looked up again after both.
    void ready(std::uint64_t id, unsigned events)
    {
        if (events & platform::WatchWritable) {
            if (!flush(id)) return;
        }
        Connection* c = find(id);
        if (c == nullptr) return;
        // More than one request may hold, and no answer of it to make: the
        // peer only sends.
        const std::size_t most = limits.headerBytes + limits.bodyBytes + 1;
        bool ended = false;
        if (events & platform::WatchReadable) {
            char buffer[16 * 1024];
            // The bound is tested before each read, so the buffer may pass it by up to one read.
            // With bounds of 16384 and 65536 bytes, reading stops once more than 81921 are held.
            while (c->in.size() <= most) {
                const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    c->in.append(buffer, static_cast<std::size_t>(n));
                    c->lastActive = Clock::now();
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n < 0) {
                    close(id);
                    return;
                }
                ended = true;  // the peer sends no more; what it sent is answered
                break;
            }
        }
        // Called even if nothing was read: a request may have been waiting in the buffer for the
        // last answer to go out.
        process(id);
        c = find(id);
        if (c == nullptr) return;
        // After the peer's end of input the socket stays readable, so only writability is watched
        // from here on. With nothing to send, as for a held poll, the connection closes at once.
        if (ended) {
            if (c->out.empty()) {
                close(id);
                return;
            }
            c->closeAfterWrite = true;
            c->watch.setEvents(platform::WatchWritable);
            return;
        }
        // What is left over cannot be a single request within the bounds, so the peer has kept
        // sending without waiting for answers.
        if (c->in.size() > most) close(id);
    }

    // Answers the buffered requests one after the other. An event runs after
    // its answer is out, and may run the loop (a modal form, a message box),
    // which may serve this connection again meanwhile: nothing of the
    // connection is kept across it.
    void process(std::uint64_t id)
    {
        for (;;) {
            Connection* c = find(id);
            // One answer at a time: the next request waits until the last
            // answer is out.
            if (c == nullptr || c->waiting || c->closeAfterWrite || !c->out.empty()) return;
            http::Request request;
            std::size_t used = 0;
            const http::Parse parsed = http::parse(c->in, {limits.headerBytes, limits.bodyBytes}, request, used);
            if (parsed == http::Parse::Incomplete) return;
            if (parsed != http::Parse::Complete) {
                const int status = parsed == http::Parse::HeaderTooLarge ? 431
                                   : parsed == http::Parse::BodyTooLarge  ? 413
                                                                          : 400;
                // After a malformed request the start of the next one is unknown, so the rest is
                // dropped and the connection ends with this answer.
                c->in.clear();
                respond(*c, status, "text/plain; charset=utf-8", std::string(http::reason(status)) + "\n", {}, false);
                flush(id);
                return;
            }
            // Removed before the action can run, so that a nested call for this connection starts
            // at the next request and does not handle this one twice.
            c->in.erase(0, used);
            std::function<void()> action = handle(*c, request);
            if (!flush(id)) return;
            if (action) {
                try {
                    action();
                } catch (...) {
                    // A handler's failure is its own; the page goes on.
                }
                Desktop::instance().collect();
            }
        }
    }

    // Sends what is queued; false when the connection is gone.
    bool flush(std::uint64_t id)
    {
        Connection* c = find(id);
        if (c == nullptr) return false;
        while (!c->out.empty()) {
            // MSG_NOSIGNAL turns a vanished peer into an error return, where the default SIGPIPE
            // would end the program.
            const ssize_t n = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c->out.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Nothing more is read until the peer takes what it asked for.
                c->watch.setEvents(platform::WatchWritable);
                return true;
            }
            close(id);
            return false;
        }
        if (c->closeAfterWrite) {
            close(id);
            return false;
        }
        // All is sent, so reading resumes; this undoes the switch to writability made when the
        // socket was full.
        c->watch.setEvents(platform::WatchReadable);
        return true;
    }

    // Only queues the answer; the caller must flush. An empty type leaves out Content-Type, as for
    // 204 and 303. Extra fields come without their line ends, which are added here.
    void respond(Connection& c, int status, std::string_view type, std::string_view body,
                 const std::vector<std::string>& fields, bool keepAlive)
    {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(http::reason(status)) + "\r\n";
        if (!type.empty()) head += "Content-Type: " + std::string(type) + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) +
                "\r\n"
                "Content-Security-Policy: default-src 'self'\r\n"
                "X-Content-Type-Options: nosniff\r\n"
                "Cache-Control: no-store\r\n"
                "Referrer-Policy: no-referrer\r\n";
        for (const std::string& field : fields) head += field + "\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        c.out += head;
        c.out += body;
        if (!keepAlive) c.closeAfterWrite = true;
    }

    void refuse(Connection& c, const http::Request& request, const std::string& why)
    {
        // The path only: the query may carry the token.
        log("web view: refused " + request.method + " " + request.path + " (" + why + ")");
        respond(c, 403, "text/plain; charset=utf-8", refusedBody, {}, request.keepAlive);
    }

    // Works through the checks in a fixed order: host, token, cookie, then the origin and content
    // type of a post, and last the path. Returns the action of an accepted event, otherwise
    // nothing. A held poll queues no answer at all.
    std::function<void()> handle(Connection& c, const http::Request& request)
    {
        const bool keep = request.keepAlive;
        // An absent field compares unequal, so it is refused as well. Only the numeric address
        // with the port matches; "localhost" does not.
        if (request.header("host") != host) {
            refuse(c, request, "wrong host");
            return {};
        }
        if (request.path == "/") {
            if (const std::optional<std::string> offered = http::queryValue(request.query, "token")) {
                if (request.method != "GET" || !http::constantTimeEquals(*offered, token)) {
                    refuse(c, request, "wrong token");
                    return {};
                }
                pageSeen = true;
                // The redirect swaps the token for the cookie and takes the token out of the
                // browser's address line.
                respond(c, 303, {}, {},
                        {"Location: /", "Set-Cookie: " + cookieName + "=" + cookieSecret +
                                            "; Path=/; HttpOnly; SameSite=Strict"},
                        keep);
                return {};
            }
        }
        const std::optional<std::string> cookies = request.header("cookie");
        const std::optional<std::string> cookie = cookies ? http::cookieValue(*cookies, cookieName) : std::nullopt;
        if (!cookie || !http::constantTimeEquals(*cookie, cookieSecret)) {
            refuse(c, request, "no valid cookie");
            return {};
        }
        pageSeen = true;

        if (request.method == "POST") {
            if (request.header("origin") != origin) {
                refuse(c, request, "foreign origin");
                return {};
            }
            if (request.path != "/event") {
                respond(c, 404, "text/plain; charset=utf-8", "Not Found\n", {}, keep);
                return {};
            }
            if (!isJsonType(request.header("content-type"))) {
                refuse(c, request, "not a JSON body");
                return {};
            }
            // With exceptions turned off, bad JSON gives a discarded value instead of a throw.
            const json event = json::parse(request.body, nullptr, false);
            if (event.is_discarded()) {
                respond(c, 400, "text/plain; charset=utf-8", "Bad Request\n", {}, keep);
                return {};
            }
            Prepared prepared = prepareEvent(event);
            respond(c, prepared.status, prepared.status == 204 ? "" : "text/plain; charset=utf-8",
                    prepared.status == 204 ? "" : std::string(http::reason(prepared.status)) + "\n", {}, keep);
            return std::move(prepared.action);
        }
        if (request.method != "GET") {
            respond(c, 405, "text/plain; charset=utf-8", "Method Not Allowed\n", {"Allow: GET, POST"}, keep);
            return {};
        }

        for (const PageFile& file : pageFiles) {
            if (request.path != file.path) continue;
            const std::optional<std::string_view> bytes = platform::findResource("FORMSPAGE", file.id);
            respond(c, 200, file.type, bytes.value_or(std::string_view()), {}, keep);
            return {};
        }
        if (request.path == "/state") {
            // Since 0 asks for the HTML of all shown forms; the serial in the answer is where the
            // page can start polling.
            respond(c, 200, "application/json", stateJson(0), {}, keep);
            return {};
        }
        if (request.path == "/poll") {
            const std::optional<std::string> since = http::queryValue(request.query, "since");
            std::uint64_t value = 0;
            // At most 19 digits always fit: 9999999999999999999 is below the 64-bit limit of
            // 18446744073709551615, so stoull cannot throw.
            if (!since || since->empty() || since->size() > 19 ||
                since->find_first_not_of("0123456789") != std::string::npos) {
                respond(c, 400, "text/plain; charset=utf-8", "Bad Request\n", {}, keep);
                return {};
            }
            value = std::stoull(*since);
            c.waiting = true;
            c.since = value;
            c.pollDeadline = Clock::now() + std::chrono::milliseconds(limits.pollHoldMs);
            c.pollKeepAlive = keep;
            // A page that is already behind is answered by the timer like the others; one that is
            // up to date waits for the next change or for its deadline.
            if (value < Desktop::instance().serial()) scheduleAnswers();
            return {};
        }
        respond(c, 404, "text/plain; charset=utf-8", "Not Found\n", {}, keep);
        return {};
    }

    void answerPoll(Connection& c)
    {
        // Cleared first, since process does nothing for a waiting connection. The id is copied
        // before flush, which may destroy the connection, and process then takes up requests that
        // arrived during the hold.
        c.waiting = false;
        respond(c, 200, "application/json", stateJson(c.since), {}, c.pollKeepAlive);
        const std::uint64_t id = c.id;
        if (flush(id)) process(id);
    }

    // Changes reach the page at the next pass of the loop, all at once.
    void scheduleAnswers()
    {
        // One run of the timer covers every change made until it fires, because answerPolls reads
        // the serial only then.
        if (!serving() || answerTimer.active()) return;
        answerTimer.start(10, [this] { answerPolls(); });
    }

    void answerPolls()
    {
        // Nothing goes out while a window's updates are locked.
        if (Desktop::instance().lockedWindow() != nullptr) return;
        // The timer stops only past the lock check; while a window is locked it stays active for
        // another try.
        answerTimer.stop();
        const std::uint64_t serial = Desktop::instance().serial();
        // Ids are collected first, as answering may close connections or run actions that change
        // the map. A poll is due when its number is below the serial: 7 against 8 is answered, 8
        // against 8 waits on.
        std::vector<std::uint64_t> due;
        for (const auto& [id, c] : connections) {
            if (c->waiting && c->since < serial) due.push_back(id);
        }
        for (std::uint64_t id : due) {
            if (Connection* c = find(id)) answerPoll(*c);
        }
    }

    // Answers polls whose time is up, so that the page can ask again, and closes connections
    // without traffic. A held poll or unsent output keeps a connection from counting as idle.
    void sweep()
    {
        const Clock::time_point now = Clock::now();
        std::vector<std::uint64_t> expired, idle;
        for (const auto& [id, c] : connections) {
            if (c->waiting) {
                if (now >= c->pollDeadline) expired.push_back(id);
            } else if (c->out.empty() && now - c->lastActive > std::chrono::milliseconds(limits.idleMs)) {
                idle.push_back(id);
            }
        }
        for (std::uint64_t id : expired) {
            if (Connection* c = find(id)) {
                // A hold may last longer than the idle bound, so the idle time starts again with
                // the answer.
                c->lastActive = now;
                answerPoll(*c);
            }
        }
        for (std::uint64_t id : idle) close(id);
    }
};

// Opens no socket; that waits until the first form is shown.
WebView::WebView() : server_(std::make_unique<Server>()) {}

// Defined here because the unique_ptr can delete a Server only where that type is complete.
WebView::~WebView() = default;

WebView& WebView::instance()
{
    // Never destroyed: forms of static lifetime may still report changes.
    static WebView* const view = new WebView;
    return *view;
}

bool WebView::serving() const noexcept { return server_->serving(); }

std::uint16_t WebView::port() const noexcept { return server_->port; }

const WebView::Limits& WebView::limits() const noexcept { return server_->limits; }

// The sweep interval is worked out in start, so a new idle bound set while serving does not change
// how often sweep runs.
void WebView::setLimits(const Limits& limits) { server_->limits = limits; }

void WebView::setTraceHook(TraceHook hook) { server_->trace = std::move(hook); }

// The first form starts the server and gives its caption to the printed address line. Later forms
// only schedule an answer for the polls.
void WebView::formShown(const Form& form)
{
    if (!server_->serving()) server_->start(form.caption());
    server_->scheduleAnswers();
}

// The next form shown starts a fresh server, and the old address and cookie no longer work.
void WebView::lastFormUnloaded() { server_->stop(); }

// Cheap to call often: it does nothing while the server is stopped or an answer is already
// scheduled.
void WebView::changed() { server_->scheduleAnswers(); }

}  // namespace qyx::forms
