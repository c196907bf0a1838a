/*
 * Exercises the reading of raw HTTP requests and the small helpers for cookies, query values,
 * token comparison and random tokens. parse looks at a buffer that may hold part of a request or
 * more than one: it fills the request and the number of bytes used when one is complete, and
 * otherwise tells a request that needs more bytes from one that is refused.
 */
#include "forms/http.h"

#include <gtest/gtest.h>

#include <set>

using namespace qyx::forms::http;

TEST(Http, ReadsARequestAndLeavesWhatFollows)
{
    // The body {"a":1} is exactly the 7 bytes declared, so the second GET directly behind it
    // belongs to the next request and must stay unread.
    const std::string raw =
        "POST /event?x=1 HTTP/1.1\r\nHost: 127.0.0.1:80\r\nContent-Type: application/json\r\n"
        "Content-Length: 7\r\nCookie: a=1; qyxforms80=abc\r\n\r\n{\"a\":1}GET / HTTP/1.1\r\n";
    Request r;
    std::size_t used = 0;
    ASSERT_EQ(parse(raw, Limits{}, r, used), Parse::Complete);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/event");
    EXPECT_EQ(r.query, "x=1");
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(r.header("host"), "127.0.0.1:80");
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_EQ(cookieValue(*r.header("cookie"), "qyxforms80"), "abc");
    // A cookie's name has to match in full; qyxforms8 is only the beginning of qyxforms80.
    EXPECT_EQ(cookieValue(*r.header("cookie"), "qyxforms8"), std::nullopt);
    EXPECT_TRUE(r.keepAlive);
    EXPECT_EQ(raw.substr(used), "GET / HTTP/1.1\r\n");
    // The rest is a request line without the blank line that ends the headers, so more bytes are
    // needed.
    EXPECT_EQ(parse(raw.substr(used), Limits{}, r, used), Parse::Incomplete);
}

TEST(Http, RefusesMalformedAndOversizedRequests)
{
    struct Case {
        std::string raw;
        Parse expected;
    };
    const std::string big(20000, 'a');
    // A repeated Content-Length is refused even when both values agree. An oversized header is
    // reported whether or not its end has arrived, and an oversized body from the declared length
    // alone, before a byte of it is there. The length 99999999999 does not fit in 32 bits and must
    // still count as too large, not wrap round to a small number.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: h\r\n", Parse::Incomplete},
        {"POST /event HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345", Parse::Incomplete},
        {"GARBAGE\r\n\r\n", Parse::Malformed},
        {"GET / HTTP/9.9\r\n\r\n", Parse::Malformed},
        {"GET nopath HTTP/1.1\r\n\r\n", Parse::Malformed},
        {"GET /a b HTTP/1.1\r\n\r\n", Parse::Malformed},
        {"G(T / HTTP/1.1\r\n\r\n", Parse::Malformed},
        {"GET / HTTP/1.1\r\nno colon here\r\n\r\n", Parse::Malformed},
        {"GET / HTTP/1.1\r\nBad Name: x\r\n\r\n", Parse::Malformed},
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", Parse::Malformed},
        {"GET / HTTP/1.1\r\nCookie: a\x01\r\n\r\n", Parse::Malformed},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Parse::Malformed},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Parse::Malformed},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx", Parse::Malformed},
        {"GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n", Parse::HeaderTooLarge},
        {"GET / HTTP/1.1\r\nX: " + big, Parse::HeaderTooLarge},
        {"POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", Parse::BodyTooLarge},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", Parse::BodyTooLarge},
    };
    for (const Case& c : cases) {
        Request r;
        std::size_t used = 0;
        EXPECT_EQ(parse(c.raw, Limits{}, r, used), c.expected) << c.raw.substr(0, 80);
    }
}

TEST(Http, QueryValuesTokensAndComparison)
{
    // %41 is decoded to A. A cut or non-hex escape, as in the last two cases, gives no value at
    // all instead of a partly decoded one.
    EXPECT_EQ(queryValue("token=ab%41c&since=3", "token"), "abAc");
    EXPECT_EQ(queryValue("token=ab&since=3", "since"), "3");
    EXPECT_EQ(queryValue("tokens=ab", "token"), std::nullopt);
    EXPECT_EQ(queryValue("token=a%4", "token"), std::nullopt);
    EXPECT_EQ(queryValue("token=a%zz", "token"), std::nullopt);

    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));

    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        // 32 random bytes make 64 hex digits, two for each byte.
        const std::string hex = randomHex(32);
        EXPECT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(hex);
    }
    EXPECT_EQ(seen.size(), 8u);
}
