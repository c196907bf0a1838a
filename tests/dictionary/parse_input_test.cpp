/*
 * Checks how the input side of the dictionary parser reads its source and lists messages. Each
 * test opens a file or a memory text, pulls tokens from the scanner, and calls report() while a
 * chosen token is current, so that the message belongs to that token's line and column. The
 * listing collects in messages, which the tests compare with exact text, blanks and line ends
 * included. Input, scanner and counters are shared static state, so the order of opening,
 * scanning, reporting and finishing decides what gets listed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/parse_input.h"
#include "dictionary/scanner.h"
#include "dictionary/tokens.h"
#include "dictionary_test_support.h"

namespace {

// The fixture's base supplies writeFile(), dir and the captured messages; this class adds only the
// scan loop and a counter.
class ParseInputTest : public ddtest::ParseTest {
protected:
    // Scans to the end, calling onToken after each token.
    template <class F>
    void scanWith(F onToken)
    {
        // The bound ends the loop even if the scanner never returns 0, so a fault shows as a
        // failed expectation and not as a hanging test. Code 0 is the end of the input and is not
        // passed to onToken.
        for (int guard = 0; guard < 100000; ++guard) {
            const int code = NDdScanner::nextToken();
            if (code == 0) return;
            onToken(code, std::string(NDdScanner::text()));
        }
    }

    static int countOf(const std::string& text, const std::string& part)
    {
        int n = 0;
        // The search resumes one character after the last hit, so overlapping hits count too: "aa"
        // is found twice in "aaa".
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(ParseInputTest, TwoMessagesAtOneTokenAfterATab)
{
    const std::string line3 = "\tDOMAIN X { len = ; }\n";
    const auto path = writeFile("three.dd", "DOMAIN A { len = 1; }\nDOMAIN B { }\n" + line3 + "DOMAIN C { }\n");
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    int semicolons = 0;
    scanWith([&](int code, const std::string&) {
        if (code == TOK_SEMICOLON && ++semicolons == 2) {
            NDdParseInput::report("illegal %s", "prop_value");
            NDdParseInput::report("expected %s", tokenDisplayName(TOK_RBRACE));
        }
    });
    // The ";" stands at column 18; the tab before it is kept in both lines.
    const std::string under = "\t" + std::string(17, ' ');
    // The source line ends in its own "\n", while the lines added by the listing end in "\r\n".
    // Both messages share one column and therefore one "^".
    const std::string expected = "3:\t" + line3 +          //
                                 "  \t" + under + "^\r\n" +  //
                                 "  \t" + under + "illegal prop_value\r\n" +
                                 "  \t" + under + "expected }\r\n";
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(NDdParseInput::getErrorCount(), 2);
}

TEST_F(ParseInputTest, MarkersForSeveralColumnsOfOneLine)
{
    // Counted from 0 with the tab as one character, "bb" starts at 2 and "dddd" at 9, which leaves
    // six blanks between the two markers.
    const auto path = writeFile("cols.dd", "a\tbb ccc dddd\n");
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    scanWith([&](int, const std::string& text) {
        if (text == "bb") NDdParseInput::report("one");
        if (text == "dddd") {
            NDdParseInput::report("two");
            NDdParseInput::report("three");
        }
    });
    // Columns 2 and 9; one marker per column; a tab of the line stays a tab.
    const std::string expected = "1:\ta\tbb ccc dddd\n"
                                 "  \t \t^      ^\r\n"
                                 "  \t \tone\r\n"
                                 "  \t \t       two\r\n"
                                 "  \t \t       three\r\n";
    EXPECT_EQ(messages, expected);
}

TEST_F(ParseInputTest, CrLfLineKeepsItsOwnLineEnd)
{
    const auto path = writeFile("crlf.dd", "x ;\r\n");
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    scanWith([&](int code, const std::string&) {
        if (code == TOK_SEMICOLON) NDdParseInput::report("bad");
    });
    // The "\r\n" of the source is neither doubled nor shortened, and the ";" at column 2 gives two
    // blanks of padding.
    EXPECT_EQ(messages, "1:\tx ;\r\n  \t  ^\r\n  \t  bad\r\n");
}

TEST_F(ParseInputTest, MemorySourceListsByPieceWithAnEmptyLine)
{
    const std::string text = "DOMAIN X { len = ; }";
    // The string lives until after clearMemory(), so the pointer handed over here stays valid
    // during the whole scan.
    NDdParseInput::setMemory(text.data(), text.size());
    scanWith([&](int code, const std::string&) {
        if (code == TOK_SEMICOLON) NDdParseInput::report("illegal prop_value");
    });
    NDdParseInput::clearMemory();
    const std::string pad(17, ' ');
    EXPECT_EQ(messages, "1:\t\r\n  \t" + pad + "^\r\n  \t" + pad + "illegal prop_value\r\n");
}

TEST_F(ParseInputTest, MessagesAfterTheLastReadAreCountedNotListed)
{
    const auto path = writeFile("open.dd", "QYX C {\n  TABLE t;\n  ATTR a;\n");
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    scanWith([](int, const std::string&) {});
    // The missing "}" is found at the end of the input, after the last read.
    NDdParseInput::report("expected %s", tokenDisplayName(TOK_RBRACE));
    // The count rises at once, while the text waits for a read that no longer comes; hence one
    // error, one pending message and an empty listing.
    EXPECT_EQ(NDdParseInput::getErrorCount(), 1);
    EXPECT_EQ(messages, "");
    EXPECT_EQ(NDdParseInput::getPendingCount(), 1);

    // A failed parse with an empty listing still says so, and where.
    NDdParseInput::finishListing(true);
    // The closing line gives only the number of pending messages, not their text, and names the
    // last of the three lines.
    EXPECT_EQ(messages, "Error: parse failed at line 3 (1 message(s) at the end of the input)\r\n");

    // The next reset discards the pending message.
    NDdParseInput::reset();
    EXPECT_EQ(NDdParseInput::getPendingCount(), 0);
}

TEST_F(ParseInputTest, FinishListingAddsNothingWhenTheListingShowsTheFailure)
{
    const auto path = writeFile("err.dd", "a ;\nb\n");
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    scanWith([](int code, const std::string&) {
        if (code == TOK_SEMICOLON) NDdParseInput::report("bad");
    });
    // "bad" was listed during the scan, but "late" comes after the end and stays pending. As the
    // listing already shows an error, finishListing() adds no line for it.
    NDdParseInput::report("late");
    const std::string listed = messages;
    EXPECT_NE(listed.find("bad"), std::string::npos);
    NDdParseInput::finishListing(true);
    EXPECT_EQ(messages, listed);
    NDdParseInput::finishListing(false);
    EXPECT_EQ(messages, listed);
}

TEST_F(ParseInputTest, MoreThanAHundredMessagesAreListedInGroupsUnderOneLine)
{
    const auto path = writeFile("many.dd", "x\ny\n");
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    scanWith([](int, const std::string& text) {
        if (text == "x") {
            for (int i = 0; i < 150; ++i) NDdParseInput::report("m%d", i);
        }
        if (text == "y") NDdParseInput::report("on y");
    });
    EXPECT_EQ(NDdParseInput::getErrorCount(), 151);
    EXPECT_EQ(countOf(messages, "1:\tx\n"), 2);
    // Token "x" stands at column 0, so each message follows the "  \t" prefix directly. The
    // pattern includes the preceding line end, which every one of the 150 messages has.
    EXPECT_EQ(countOf(messages, "\r\n  \tm"), 150);
    EXPECT_NE(messages.find("2:\ty\n"), std::string::npos);
    // The second group starts with message 100, after the first group's last.
    EXPECT_LT(messages.find("m99\r\n"), messages.rfind("1:\tx\n"));
    EXPECT_GT(messages.find("m100\r\n"), messages.rfind("1:\tx\n"));
}

TEST_F(ParseInputTest, LongMessagesAndLinesAreCutAtCharacterBoundaries)
{
    const std::string longName(1500, 'n');
    const auto path = writeFile("wide.dd", longName + " ;\n");
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";
    scanWith([&](int code, const std::string&) {
        if (code == TOK_SEMICOLON) {
            NDdParseInput::report("%s", std::string(300, 'a').c_str());
            NDdParseInput::report("%s", accented.c_str());
        }
    });
    // The line is cut to 1023 characters and loses its own line end, so the listing supplies
    // "\r\n". The padding below still uses the true column 1501 of the ";".
    const std::string head = "1:\t" + std::string(1023, 'n') + "\r\n";
    ASSERT_EQ(messages.substr(0, head.size()), head);
    const std::string pad = "  \t" + std::string(1501, ' ');
    EXPECT_NE(messages.find(pad + std::string(149, 'a') + "\r\n"), std::string::npos);
    std::string accented149;
    // The limit counts characters, not bytes: 149 two-byte characters take 298 bytes, and the cut
    // never leaves half a character.
    for (int i = 0; i < 149; ++i) accented149 += "\xC3\xA9";
    EXPECT_NE(messages.find(pad + accented149 + "\r\n"), std::string::npos);
}

TEST_F(ParseInputTest, OpenSeekAndClose)
{
    EXPECT_EQ(NDdParseInput::openFile((dir.empty() ? std::string("/nonexistent") : dir.string()) + "/missing.dd"), 0);
    EXPECT_FALSE(NDdParseInput::isFileOpen());

    const std::string text = "QYX A;\nQYX B { TABLE b; }\n";
    const auto path = writeFile("seek.dd", text);
    ASSERT_EQ(NDdParseInput::openFile(path.string()), 1);
    EXPECT_TRUE(NDdParseInput::isFileOpen());
    EXPECT_EQ(NDdParseInput::getPath(), path.string());
    // One token is read first, so that the seek has to drop what was already read ahead; the
    // tokens below must start with the second "QYX".
    EXPECT_EQ(NDdScanner::nextToken(), TOK_QYX);

    // Positioned at the second line; the listing numbers from there.
    NDdParseInput::seek(static_cast<std::int32_t>(text.find("QYX B")));
    EXPECT_EQ(NDdParseInput::getLineCounter(), -1);
    std::vector<std::string> texts;
    scanWith([&](int code, const std::string& t) {
        texts.push_back(t);
        if (code == TOK_TABLE) NDdParseInput::report("here");
    });
    EXPECT_EQ(texts, (std::vector<std::string>{"QYX", "B", "{", "TABLE", "b", ";", "}"}));
    EXPECT_EQ(messages.substr(0, 3), "1:\t");

    // A position that cannot be reached gives an empty input.
    NDdParseInput::seek(-5);
    EXPECT_EQ(NDdScanner::nextToken(), TOK_EOI);

    NDdParseInput::close();
    EXPECT_FALSE(NDdParseInput::isFileOpen());
}

TEST_F(ParseInputTest, ReportWithoutFormatDoesNothing)
{
    // A null format must return before anything is formatted, counted or queued.
    NDdParseInput::report(nullptr);
    EXPECT_EQ(NDdParseInput::getErrorCount(), 0);
    EXPECT_EQ(NDdParseInput::getPendingCount(), 0);
}

TEST_F(ParseInputTest, ResetClearsTheParserLookahead)
{
    // A leftover token is planted, since a lookahead surviving from an earlier parse would be
    // taken as the first token of the next one.
    ddParserLookahead = TOK_NAME;
    NDdParseInput::reset();
    EXPECT_EQ(ddParserLookahead, -1);
    EXPECT_EQ(NDdParseInput::getLineCounter(), -1);
}

}  // namespace
