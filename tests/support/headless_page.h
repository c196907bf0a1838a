// Helpers for the headless checks of a tool's window: the token address the
// web view announces on standard error when a form shows, the status of a
// plain request to the page, and the texts of the page's elements.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "support/webdriver.h"

namespace qyx::test {

struct PageAddress {
    std::string origin, token;
    std::uint16_t port = 0;
};

// Runs show with standard error caught; the address it announced, if any.
inline std::optional<PageAddress> announcedAddress(const std::function<void()>& show)
{
    std::fflush(stderr);
    std::FILE* caught = std::tmpfile();
    if (caught == nullptr) return std::nullopt;
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(caught), STDERR_FILENO);
    const auto restore = [&] {
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    };
    try {
        show();
    } catch (...) {
        restore();
        std::fclose(caught);
        throw;
    }
    restore();
    std::string text;
    std::rewind(caught);
    for (int c; (c = std::fgetc(caught)) != EOF;) text += static_cast<char>(c);
    std::fclose(caught);
    static const std::regex form(": (http://127\\.0\\.0\\.1:([0-9]+))/\\?token=([0-9a-f]{64})\n");
    std::smatch m;
    if (!std::regex_search(text, m, form)) return std::nullopt;
    return PageAddress{m[1], m[3], static_cast<std::uint16_t>(std::stoi(m[2]))};
}

// The status code of a GET of target on the page's port (0 when no answer
// came), asked on a thread of its own while this thread serves the page.
inline int statusOf(std::uint16_t port, const std::string& target)
{
    std::future<int> pending = std::async(std::launch::async, [port, target] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int status = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                        "\r\nConnection: close\r\n\r\n";
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
                std::string answer;
                char buffer[512];
                for (ssize_t n; answer.find("\r\n") == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                    answer.append(buffer, static_cast<std::size_t>(n));
                static const std::regex line("^HTTP/1\\.[01] ([0-9]{3}) ");
                std::smatch m;
                if (std::regex_search(answer, m, line)) status = std::stoi(m[1]);
            }
        }
        ::close(fd);
        return status;
    });
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        platform::waitAndDoEvents(5);
    return pending.get();
}

// The texts of the elements the selector matches, rendered or not; read
// again when the page replaced an element meanwhile.
inline std::vector<std::string> textsOf(WebDriver& browser, const std::string& css)
{
    for (int attempt = 0;; ++attempt) {
        try {
            std::vector<std::string> texts;
            for (const std::string& element : browser.findAll(css)) {
                const auto value = browser.property(element, "textContent");
                texts.push_back(value.is_string() ? value.get<std::string>() : std::string());
            }
            return texts;
        } catch (const WebDriverError&) {
            if (attempt == 20) throw;
        }
    }
}

// The value of an attribute of each element the selector matches.
inline std::vector<std::string> attributesOf(WebDriver& browser, const std::string& css, const std::string& name)
{
    for (int attempt = 0;; ++attempt) {
        try {
            std::vector<std::string> values;
            for (const std::string& element : browser.findAll(css)) values.push_back(browser.attribute(element, name));
            return values;
        } catch (const WebDriverError&) {
            if (attempt == 20) throw;
        }
    }
}

// A wrong token gets 403 and, in the browser, the refusal without a form;
// the right one gets the redirect to the page.
inline void expectRefusedWithAWrongToken(WebDriver& browser, const PageAddress& address)
{
    const std::string wrong = "/?token=" + std::string(64, '0');
    EXPECT_EQ(statusOf(address.port, wrong), 403);
    const int right = statusOf(address.port, "/?token=" + address.token);
    EXPECT_TRUE(right >= 300 && right < 400) << right;
    browser.navigate(address.origin + wrong);
    const std::string page = browser.source();
    EXPECT_NE(page.find("Forbidden"), std::string::npos) << page;
    EXPECT_EQ(page.find("data-ctl"), std::string::npos) << page;
    EXPECT_TRUE(browser.findAll("section.form").empty());
}

}  // namespace qyx::test
