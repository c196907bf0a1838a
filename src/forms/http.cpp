/*
 * Reads HTTP/1.x requests from a byte buffer and offers the small helpers a server needs beside
 * that: query and cookie lookup, comparison of secrets, random hex strings and status phrases. The
 * parser keeps no state between calls, so a caller with a partial request calls it again with the
 * longer buffer. It builds the request in a local object and hands it over only when the head and
 * the whole body are there and pass the checks. Query and cookie strings stay raw in the request
 * and are searched on demand.
 */
#include "forms/http.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <sys/random.h>

namespace qyx::forms::http {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The value 0 to 15 of a hex digit in either case, or -1 for another character: 'F' becomes 'f',
// then 5 + 10 = 15.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes form style, where '+' is a space. "%2F" gives 2 * 16 + 15 = 47, a '/'. A cut-off or
// non-hex escape fails the whole string instead of passing through.
std::optional<std::string> percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The fields that decide how the request is read or whom it is for.
constexpr std::string_view singleFields[] = {"host", "content-length", "content-type", "origin", "cookie"};

}  // namespace

std::optional<std::string> Request::header(std::string_view lowerName) const
{
    std::optional<std::string> found;
    for (const auto& [name, value] : headers) {
        if (name != lowerName) continue;
        // A repeated field looks the same as a missing one here, which is why parse counts the
        // single fields itself.
        if (found) return std::nullopt;
        found = value;
    }
    return found;
}

Parse parse(std::string_view input, const Limits& limits, Request& request, std::size_t& consumed)
{
    const std::size_t end = input.find("\r\n\r\n");
    // Without the blank line the head may still be arriving, but a buffer already over the limit
    // cannot become acceptable, so waiting ends here.
    if (end == std::string_view::npos)
        return input.size() > limits.headerBytes ? Parse::HeaderTooLarge : Parse::Incomplete;
    if (end + 4 > limits.headerBytes) return Parse::HeaderTooLarge;

    Request r;
    std::string_view head = input.substr(0, end);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);

    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // An empty target is refused here, so target.front() below has a character to read.
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0 || sp2 == sp1 + 1) return Parse::Malformed;
    const std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                           version = line.substr(sp2 + 1);
    for (char c : method) {
        if (!isTokenChar(c)) return Parse::Malformed;
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return Parse::Malformed;
    if (target.front() != '/') return Parse::Malformed;
    // Spaces, control characters and bytes outside ASCII must come percent-encoded.
    for (char c : target) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return Parse::Malformed;
    }
    r.method = method;
    r.target = target;
    const std::size_t q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string_view::npos) r.query = target.substr(q + 1);
    r.keepAlive = version == "HTTP/1.1";

    while (!head.empty()) {
        lineEnd = head.find("\r\n");
        line = head.substr(0, lineEnd);
        head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return Parse::Malformed;
        std::string name;
        // A space is no token character, so "Host :" and a continuation line that starts with a
        // space are both malformed. Names are stored in lower case, as Request::header compares
        // them exactly.
        for (char c : line.substr(0, colon)) {
            if (!isTokenChar(c)) return Parse::Malformed;
            name += lower(c);
        }
        const std::string_view value = trim(line.substr(colon + 1));
        for (char c : value) {
            const auto u = static_cast<unsigned char>(c);
            // Tabs and bytes from 0x80 up may stand inside a value; a lone CR or LF may not.
            if ((u < 0x20 && c != '\t') || u == 0x7F) return Parse::Malformed;
        }
        r.headers.emplace_back(std::move(name), std::string(value));
    }
    // Two differing copies would leave it open which one counts, so a second copy is refused even
    // when it is equal.
    for (std::string_view field : singleFields) {
        int n = 0;
        for (const auto& h : r.headers) n += h.first == field ? 1 : 0;
        if (n > 1) return Parse::Malformed;
    }
    if (r.header("transfer-encoding")) return Parse::Malformed;
    // This overrides the version's default only when the value is exactly one of the two words; a
    // list of options leaves the default.
    if (const auto connection = r.header("connection")) {
        if (sameWord(trim(*connection), "close")) r.keepAlive = false;
        if (sameWord(trim(*connection), "keep-alive")) r.keepAlive = true;
    }

    std::size_t length = 0;
    if (const auto field = r.header("content-length")) {
        if (field->empty()) return Parse::Malformed;
        // At most nine digits keeps the sum below at 999999999 or less, so it cannot overflow.
        // Leading zeros count towards the nine.
        if (field->size() > 9) return Parse::BodyTooLarge;
        for (char c : *field) {
            if (c < '0' || c > '9') return Parse::Malformed;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
    }
    if (length > limits.bodyBytes) return Parse::BodyTooLarge;
    // The subtraction cannot wrap, as the blank line was found within input.
    if (input.size() - (end + 4) < length) return Parse::Incomplete;
    r.body = input.substr(end + 4, length);
    // Bytes after this point belong to whatever follows the request. With end 30 and a body of 5,
    // consumed is 39.
    consumed = end + 4 + length;
    request = std::move(r);
    return Parse::Complete;
}

// The first pair with the name decides. The name is compared undecoded, a pair without '=' gives
// an empty value, and a bad escape in the value gives nullopt just as a missing name does.
std::optional<std::string> queryValue(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) != name) continue;
        return percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    return std::nullopt;
}

// Unlike a query value, a cookie's is returned undecoded, and a pair without '=' is skipped. Only
// the first '=' splits, so "a=b=c" gives "b=c" for "a".
std::optional<std::string> cookieValue(std::string_view cookies, std::string_view name)
{
    while (!cookies.empty()) {
        const std::size_t semi = cookies.find(';');
        const std::string_view pair = trim(cookies.substr(0, semi));
        cookies = semi == std::string_view::npos ? std::string_view() : cookies.substr(semi + 1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    }
    return std::nullopt;
}

bool constantTimeEquals(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are gathered without leaving early, so the time taken does not tell where the
    // first one is. Only a difference in length returns at once.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Gives two hex characters a byte, so 16 bytes make 32 characters. Throws std::system_error when
// the system's random source fails.
std::string randomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    std::size_t have = 0;
    while (have < bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from what it has.
        const ssize_t n = ::getrandom(raw.data() + have, bytes - have, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        have += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (char c : raw) {
        // A plain char may be negative, and shifting it would index outside digits.
        const auto u = static_cast<unsigned char>(c);
        hex += digits[u >> 4];
        hex += digits[u & 0x0F];
    }
    return hex;
}

std::string_view reason(int status) noexcept
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    }
    return "Error";
}

}  // namespace qyx::forms::http
