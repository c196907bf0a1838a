// A raw HTTP client for the web view's tests. The server runs on this
// thread's event loop, so each exchange runs on a thread of its own while
// the test's thread turns the loop until the answer is in.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/event_loop.h"

namespace qyx::test {

struct HttpAnswer {
    int status = 0;  // 0: no answer (the server closed the connection)
    std::string head, body;

    // The value of the first field of that name (compared without regard
    // to case), or empty.
    std::string field(std::string_view name) const
    {
        std::size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            const std::size_t end = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, end - at - 2);
            const std::size_t colon = line.find(':');
            if (colon == name.size()) {
                bool same = true;
                for (std::size_t i = 0; i < colon; ++i) same = same && std::tolower(line[i]) == std::tolower(name[i]);
                if (same) return line.substr(line.find_first_not_of(' ', colon + 1));
            }
            at = end;
        }
        return {};
    }
};

// A connected socket to 127.0.0.1:port (with a receive timeout, so a test
// never hangs), or -1.
inline int connectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads one answer from the socket (blocking): its head and a body of its
// Content-Length. Bytes read past it stay in `data` for the next answer.
inline HttpAnswer readAnswer(int fd, std::string& data)
{
    HttpAnswer answer;
    char buffer[8192];
    std::size_t headEnd = std::string::npos;
    std::size_t want = std::string::npos;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                answer.head = data.substr(0, headEnd);
                const std::string length = answer.field("Content-Length");
                want = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
            }
        }
        if (want != std::string::npos && data.size() >= want) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return answer;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    answer.body = data.substr(headEnd + 4, want - headEnd - 4);
    data.erase(0, want);
    if (answer.head.size() > 12) answer.status = std::stoi(answer.head.substr(9, 3));
    return answer;
}

inline HttpAnswer readAnswer(int fd)
{
    std::string data;
    return readAnswer(fd, data);
}

inline void sendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Turns the loop until the future is ready.
template <class T>
T serveUntil(std::future<T>& pending)
{
    while (pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) platform::waitAndDoEvents(5);
    return pending.get();
}

// One request on a fresh connection, answered while this thread serves.
inline HttpAnswer roundTrip(std::uint16_t port, const std::string& raw)
{
    std::future<HttpAnswer> pending = std::async(std::launch::async, [port, raw] {
        const int fd = connectLoopback(port);
        if (fd < 0) return HttpAnswer{};
        sendAll(fd, raw);
        HttpAnswer answer = readAnswer(fd);
        ::close(fd);
        return answer;
    });
    return serveUntil(pending);
}

}  // namespace qyx::test
