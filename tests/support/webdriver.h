// A small WebDriver client for end-to-end checks of the forms' page: it
// starts chromedriver on a free loopback port, opens one headless Chromium
// session, and navigates, finds elements by CSS, clicks and reads texts.
//
// The page is served by the test thread's event loop, so every exchange
// with chromedriver runs on a thread of its own, which touches nothing but
// its socket, while the calling thread turns the loop until the answer is
// in. One session runs at a time on the machine (a lock file in the
// temporary directory), as Chromium needs much memory. Chromium is found on PATH or through QYX_CHROMIUM, chromedriver on
// PATH or through QYX_CHROMEDRIVER.
//
//     if (auto missing = WebDriver::missing()) GTEST_SKIP() << *missing;
//     WebDriver browser;
//     browser.navigate(address);
//     auto tabs = browser.findAll(".tabs .tab");
//     browser.click(tabs.at(1));
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/event_loop.h"

extern char** environ;

namespace qyx::test {

class WebDriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WebDriver {
public:
    using Json = nlohmann::json;

    // Why no browser can run here (a program not found), or nothing.
    static std::optional<std::string> missing()
    {
        if (program("QYX_CHROMIUM", "chromium").empty())
            return "chromium is not installed (scripts/bootstrap installs it; or set QYX_CHROMIUM)";
        if (program("QYX_CHROMEDRIVER", "chromedriver").empty())
            return "chromedriver is not installed (scripts/bootstrap installs chromium-driver; or set "
                   "QYX_CHROMEDRIVER)";
        return std::nullopt;
    }

    // Starts chromedriver and a headless session with a fresh profile.
    WebDriver()
    {
        const std::string driver = program("QYX_CHROMEDRIVER", "chromedriver");
        const std::string chromium = program("QYX_CHROMIUM", "chromium");
        if (driver.empty() || chromium.empty()) throw WebDriverError(*missing());
        // One headless Chromium at a time on the machine: the lock goes
        // with this object, or with the process.
        lock_ = ::open((std::filesystem::temp_directory_path() / "qyx-headless-chromium.lock").c_str(),
                       O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0) ::flock(lock_, LOCK_EX);
        try {
            char pattern[] = "/tmp/qyx-webdriver.XXXXXX";
            if (::mkdtemp(pattern) == nullptr) throw WebDriverError("mkdtemp failed");
            profile_ = pattern;
            port_ = freePort();
            startDriver(driver);
            for (int i = 0; i < 400 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
            if (!ready()) throw WebDriverError("chromedriver did not start");
            Json args = Json::array({"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--user-data-dir=" + (profile_ / "profile").string()});
            if (::geteuid() == 0) args.push_back("--no-sandbox");
            const Json capabilities = {
                {"capabilities",
                 {{"alwaysMatch",
                   {{"browserName", "chrome"}, {"goog:chromeOptions", {{"binary", chromium}, {"args", args}}}}}}}};
            const Json made = command("POST", "/session", capabilities);
            session_ = made.value("sessionId", "");
            if (session_.empty()) throw WebDriverError("no session: " + made.dump());
        } catch (...) {
            stopDriver();
            throw;
        }
    }
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;
    // Ends the session (Chromium goes with it) and chromedriver.
    ~WebDriver()
    {
        try {
            if (!session_.empty()) command("DELETE", "/session/" + session_, nullptr);
        } catch (const std::exception&) {
        }
        stopDriver();
    }

    void navigate(const std::string& url) { sessionCommand("POST", "/url", {{"url", url}}); }
    std::string title() { return sessionCommand("GET", "/title", nullptr).get<std::string>(); }
    std::string source() { return sessionCommand("GET", "/source", nullptr).get<std::string>(); }
    // The ids of the elements the selector matches, in document order.
    std::vector<std::string> findAll(const std::string& css)
    {
        std::vector<std::string> ids;
        const Json found = sessionCommand("POST", "/elements", {{"using", "css selector"}, {"value", css}});
        if (!found.is_array()) throw WebDriverError("not a list of elements: " + found.dump());
        for (const Json& e : found) {
            if (!e.is_object() || !e.contains(elementKey)) throw WebDriverError("not an element: " + e.dump());
            ids.push_back(e[elementKey].get<std::string>());
        }
        return ids;
    }
    std::optional<std::string> find(const std::string& css)
    {
        std::vector<std::string> ids = findAll(css);
        if (ids.empty()) return std::nullopt;
        return ids.front();
    }
    void click(const std::string& element) { sessionCommand("POST", "/element/" + element + "/click", Json::object()); }
    // Types into an element as a user does; "\xEE\x80\x87" (U+E007) is Enter.
    void sendKeys(const std::string& element, const std::string& keys)
    {
        sessionCommand("POST", "/element/" + element + "/value", {{"text", keys}});
    }
    // The rendered text of a shown element ("" for a hidden one).
    std::string text(const std::string& element)
    {
        return sessionCommand("GET", "/element/" + element + "/text", nullptr).get<std::string>();
    }
    // A DOM property (textContent of a hidden element, checked, ...).
    Json property(const std::string& element, const std::string& name)
    {
        return sessionCommand("GET", "/element/" + element + "/property/" + name, nullptr);
    }
    std::string attribute(const std::string& element, const std::string& name)
    {
        const Json value = sessionCommand("GET", "/element/" + element + "/attribute/" + name, nullptr);
        return value.is_string() ? value.get<std::string>() : std::string();
    }

    // Clicks the first element the selector matches once there is one,
    // again when the page replaced it meanwhile; whether a click was made.
    bool clickWhenThere(const std::string& css, int seconds = 20)
    {
        return waitUntil(
            [&] {
                const std::optional<std::string> element = find(css);
                if (!element) return false;
                click(*element);
                return true;
            },
            seconds);
    }

    // Asks `done` again (each ask serves the page meanwhile) until it holds
    // or about `seconds` have passed; whether it held.
    bool waitUntil(const std::function<bool()>& done, int seconds = 20)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            try {
                if (done()) return true;
            } catch (const WebDriverError&) {
                // An element replaced by the page's next fragment.
            }
            if (std::chrono::steady_clock::now() > end) return false;
            pump(std::chrono::milliseconds(50));
        }
    }

private:
    static constexpr const char* elementKey = "element-6066-11e4-a52e-4f735466cecf";

    static std::string program(const char* variable, const std::string& name)
    {
        if (const char* given = std::getenv(variable); given != nullptr && *given != '\0')
            return ::access(given, X_OK) == 0 ? std::string(given) : std::string();
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
        std::size_t from = 0;
        for (;;) {
            const std::size_t colon = dirs.find(':', from);
            const std::string dir = dirs.substr(from, colon - from);
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            if (colon == std::string::npos) return {};
            from = colon + 1;
        }
    }

    static std::uint16_t freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd >= 0) ::close(fd);
            throw WebDriverError("no free port");
        }
        ::close(fd);
        return ntohs(address.sin_port);
    }

    void startDriver(const std::string& driver)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (profile_ / "chromedriver.log").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<std::string> arguments{driver, "--port=" + std::to_string(port_), "--allowed-ips=127.0.0.1"};
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int failed = posix_spawn(&pid_, driver.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) {
            pid_ = -1;
            throw WebDriverError("chromedriver could not be started");
        }
    }

    void stopDriver()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        std::error_code ignored;
        std::filesystem::remove_all(profile_, ignored);
        if (lock_ >= 0) ::close(lock_);
        lock_ = -1;
    }

    bool ready()
    {
        try {
            const Json status = exchange("GET", "/status", nullptr);
            return status.contains("value") && status["value"].value("ready", false);
        } catch (const WebDriverError&) {
            return false;
        }
    }

    // Turns the caller's event loop for about the given time.
    static void pump(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        do platform::waitAndDoEvents(5);
        while (std::chrono::steady_clock::now() < end);
    }

    Json sessionCommand(const char* method, const std::string& path, const Json& body)
    {
        return command(method, "/session/" + session_ + path, body);
    }

    // One command on a thread of its own while this thread serves the page;
    // its value, or WebDriverError with chromedriver's message.
    Json command(const char* method, const std::string& path, const Json& body)
    {
        std::future<Json> pending = std::async(std::launch::async, [this, method, path, body] {
            return exchange(method, path, body);
        });
        while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            platform::waitAndDoEvents(5);
        Json answer = pending.get();
        Json value = answer.contains("value") ? answer["value"] : Json();
        if (value.is_object() && value.contains("error"))
            throw WebDriverError(value.value("error", "") + ": " + value.value("message", ""));
        return value;
    }

    // A plain HTTP/1.1 exchange with chromedriver, the connection closed
    // after the answer. Touches only its own socket.
    Json exchange(const char* method, const std::string& path, const Json& body) const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw WebDriverError("no socket");
        timeval timeout{120, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            throw WebDriverError("chromedriver is not reachable");
        }
        const std::string content = body.is_null() ? std::string() : body.dump();
        std::string request = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port_) + "\r\nConnection: close\r\n";
        if (!body.is_null())
            request += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                       std::to_string(content.size()) + "\r\n";
        request += "\r\n" + content;
        std::string_view rest = request;
        while (!rest.empty()) {
            const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        // chromedriver keeps the connection open: the answer ends at its
        // Content-Length (or its last chunk).
        std::string answer;
        char buffer[16384];
        std::size_t headEnd = std::string::npos;
        std::optional<std::size_t> length;
        bool chunked = false;
        for (;;) {
            if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
                std::string head = answer.substr(0, headEnd);
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
                    length = std::stoul(head.substr(at + 17));
                chunked = head.find("transfer-encoding: chunked") != std::string::npos;
            }
            if (headEnd != std::string::npos) {
                if (length && answer.size() >= headEnd + 4 + *length) break;
                if (chunked && answer.find("\r\n0\r\n\r\n", headEnd) != std::string::npos) break;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        if (headEnd == std::string::npos) throw WebDriverError("no answer from chromedriver to " + path);
        std::string payload = answer.substr(headEnd + 4, length ? *length : std::string::npos);
        if (chunked) payload = unchunked(payload);
        Json parsed = Json::parse(payload, nullptr, false);
        if (parsed.is_discarded()) throw WebDriverError("not JSON from chromedriver: " + payload.substr(0, 200));
        return parsed;
    }

    static std::string unchunked(const std::string& chunked)
    {
        std::string out;
        std::size_t at = 0;
        while (at < chunked.size()) {
            const std::size_t end = chunked.find("\r\n", at);
            if (end == std::string::npos) break;
            const std::size_t size = std::stoul(chunked.substr(at, end - at), nullptr, 16);
            if (size == 0) break;
            out += chunked.substr(end + 2, size);
            at = end + 2 + size + 2;
        }
        return out;
    }

    std::filesystem::path profile_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
    int lock_ = -1;
    std::string session_;
};

}  // namespace qyx::test
