// Helpers of the tests that compile dictionaries through the manager.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "dictionary/parse_input.h"
#include "dictionary/scanner.h"

namespace ddtest {

// Gives compile tests their input paths, small text helpers and a fixture that drives the one
// manager returned by NDdManager::instance. SetUp closes the input and then calls ddLibMain with 0
// and 1 in that order, so what an earlier test parsed is gone before parse runs. The root and the
// messages are read from that same manager afterwards. The first writeFile call picks a directory
// that later calls in the test share.
inline std::string fixturePath(const std::string& name) { return std::string(QYX_FIXTURES_DIR) + "/dictionary/" + name; }

inline std::string examplePath(const std::string& name)
{
    return std::string(QYX_FIXTURES_DIR) + "/../../examples/orders/" + name;
}

inline std::string readFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string rather than an error, so a wrong path
    // shows up only in the caller's checks.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int countOf(const std::string& text, std::string_view part)
{
    int n = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" is found
    // twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every test starts with an empty dictionary and no open file, and leaves
// none behind.
class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NDdParseInput::close();
        ddLibMain(0);
        ddLibMain(1);
    }
    void TearDown() override
    {
        ddLibMain(0);
        NDdParseInput::close();
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

    NDdManager& manager() { return NDdManager::instance(); }
    const NDdRootRef& root() { return manager().getRoot(); }
    const std::string& messages() { return manager().getMessages(); }

    int parse(std::string_view text) { return manager().parseBuffer(text); }

    // A fresh dictionary for the next parse.
    void restart()
    {
        ddLibMain(0);
        ddLibMain(1);
    }

    std::string writeFile(const std::string& name, std::string_view content)
    {
        if (dir.empty()) {
            // mkdtemp writes the final name over the X characters, so this must be a writable
            // array and not a pointer to a literal.
            char templ[] = "/tmp/qyx-ddc-XXXXXX";
            const char* made = mkdtemp(templ);
            EXPECT_NE(made, nullptr);
            dir = made ? made : "/tmp";
        }
        const std::filesystem::path path = dir / name;
        std::ofstream out(path, std::ios::binary);
        // The stream is closed when it goes out of scope at the return, so the content is on disk
        // before the caller opens the path.
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return path.string();
    }

    std::filesystem::path dir;
};

}  // namespace ddtest
