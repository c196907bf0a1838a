// The web view: the only way a form shows. From the first shown form of the
// module to the last unload it serves the forms as a page on 127.0.0.1 at a
// port the kernel chooses, non-blocking on the process's event loop.
//
// Access: at start it writes one line to standard error, "<caption of the
// first form>: http://127.0.0.1:PORT/?token=TOKEN", and the token (32 random
// bytes in hex) appears nowhere else. A request with the token gets an
// HttpOnly, SameSite=Strict cookie whose name carries the port and a
// redirect to "/". Every other request needs that cookie and the Host
// 127.0.0.1:PORT; event posts also need the Origin http://127.0.0.1:PORT and
// a JSON body, and only they change a form. Refusals get 403 with a fixed
// body, traced without the token; malformed requests 400.
//
// While it serves and a page has come, message boxes of the module show on
// the page, after the platform's scripted answerer, and their callers wait
// in doEvents.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qyx::forms {

class Form;

class WebView {
public:
    static WebView& instance();

    bool serving() const noexcept;
    // The port while serving, else 0.
    std::uint16_t port() const noexcept;

    // Bounds on what one peer may hold.
    struct Limits {
        std::size_t headerBytes = 16 * 1024;
        std::size_t bodyBytes = 64 * 1024;
        std::size_t connections = 32;
        std::uint32_t idleMs = 30000;
        std::uint32_t pollHoldMs = 25000;
    };
    const Limits& limits() const noexcept;
    // For tests: other bounds from the next start on.
    void setLimits(const Limits& limits);

    // Refusals and failures of the server, one line each (no token, no
    // cookie). Empty: not traced.
    using TraceHook = std::function<void(const std::string&)>;
    void setTraceHook(TraceHook hook);

    // From the model: a form was shown (the first one starts the server),
    // the last loaded form went (the server stops), something changed.
    void formShown(const Form& form);
    void lastFormUnloaded();
    void changed();

    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

private:
    WebView();
    ~WebView();
    struct Server;
    std::unique_ptr<Server> server_;
};

}  // namespace qyx::forms
