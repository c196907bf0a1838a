// HTTP/1.1 requests as the web view reads them: a parser with bounds on the
// header and the body, and the checks that guard the page (constant-time
// comparison, random tokens).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qyx::forms::http {

struct Limits {
    std::size_t headerBytes = 16 * 1024;
    std::size_t bodyBytes = 64 * 1024;
};

struct Request {
    std::string method, target, path, query;
    // Field names in lower case, values without surrounding blanks.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool keepAlive = true;

    // The field's value; nothing when absent. A field given twice counts as
    // absent for the fields that must be single (see parse).
    std::optional<std::string> header(std::string_view lowerName) const;
};

enum class Parse { Incomplete, Complete, Malformed, HeaderTooLarge, BodyTooLarge };

// Reads one request from the start of `input`. Complete sets `consumed` to
// its length. Malformed: no HTTP/1.x request line, a bad field line, a
// second Host, Content-Length, Content-Type, Origin or Cookie, a
// Transfer-Encoding, a bad length. The header or the body may be over its
// bound.
Parse parse(std::string_view input, const Limits& limits, Request& request, std::size_t& consumed);

// The value of a query parameter, percent-decoded; nothing when absent or
// badly encoded.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

// The value of a cookie of a Cookie field; nothing when absent.
std::optional<std::string> cookieValue(std::string_view cookies, std::string_view name);

// Compares in time that depends only on the lengths.
bool constantTimeEquals(std::string_view a, std::string_view b) noexcept;

// `bytes` random bytes from the kernel (getrandom), as lower-case hex.
std::string randomHex(std::size_t bytes);

// The reason phrase of a status code.
std::string_view reason(int status) noexcept;

}  // namespace qyx::forms::http
