// Helpers shared by the dictionary tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/parse_input.h"
#include "dictionary/scanner.h"

namespace ddtest {

// Turns dictionary text or files into lists of code and text pairs that tests can compare, and
// collects the messages in a string of the test. Scanner and input are reached through static
// calls, so their state outlives a test; SetUp and TearDown therefore both close, clear and reset
// them. scanMemory and scanFile attach their input, let drain pull tokens until code 0, and detach
// it again.
struct Token {
    int code;
    std::string text;
    bool operator==(const Token&) const = default;
};

// GoogleTest uses this to print tokens when a comparison fails, for example 5:'abc'.
inline std::ostream& operator<<(std::ostream& out, const Token& t) { return out << t.code << ":'" << t.text << "'"; }

// Sends the dictionary messages to a text of the test and starts every
// test with a fresh scanner and listing.
class ParseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NDdParseInput::close();
        NDdParseInput::clearMemory();
        NDdScanner::reset();
        NDdParseInput::reset();
        NDdParseInput::setErrorCount(0);
        NDdParseInput::setMessageText(&messages);
    }
    void TearDown() override
    {
        NDdParseInput::close();
        NDdParseInput::clearMemory();
        NDdScanner::reset();
        NDdParseInput::reset();
        // The text belongs to this object, which is destroyed after TearDown, so the static input
        // must let go of it here.
        NDdParseInput::setMessageText(nullptr);
    }

    // Every token up to the end of the input.
    static std::vector<Token> drain()
    {
        std::vector<Token> out;
        // The limit ends the loop even if the scanner never returns 0; the tokens read so far are
        // then returned.
        for (int guard = 0; guard < 1000000; ++guard) {
            const int code = NDdScanner::nextToken();
            if (code == 0) break;
            out.push_back({code, std::string(NDdScanner::text())});
        }
        return out;
    }

    std::vector<Token> scanMemory(std::string_view text)
    {
        // The resets let one test scan several texts, each from a fresh state. scanFile makes no
        // such resets and goes on from the current scanner state.
        NDdScanner::reset();
        NDdParseInput::reset();
        NDdParseInput::setMemory(text.data(), text.size());
        std::vector<Token> out = drain();
        // The input was given a pointer into the caller's text, so it is detached before that text
        // can go away.
        NDdParseInput::clearMemory();
        return out;
    }

    std::vector<Token> scanFile(const std::filesystem::path& path)
    {
        EXPECT_EQ(NDdParseInput::openFile(path.string()), 1) << path;
        std::vector<Token> out = drain();
        NDdParseInput::close();
        return out;
    }

    std::filesystem::path writeFile(const std::string& name, std::string_view content)
    {
        if (dir.empty()) {
            char templ[] = "/tmp/qyx-dd-XXXXXX";
            const char* made = mkdtemp(templ);
            EXPECT_NE(made, nullptr);
            dir = made ? made : "/tmp";
        }
        const std::filesystem::path path = dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return path;
    }

    ~ParseTest() override
    {
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

    std::string messages;
    std::filesystem::path dir;
};

inline std::string readFixture(const std::string& name)
{
    // A missing fixture reads as an empty string.
    std::ifstream in(std::string(QYX_FIXTURES_DIR) + "/dictionary/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ddtest
