/*
 * Checks how dictionary text is cut into tokens, from memory and from files, by scanning to the
 * end and comparing code and text of each token. Inputs that break a limit are checked twice, once
 * for the tokens and the reported error and once through the manager, whose compile has to fail as
 * well. The scanner and its input keep static state shared by all tests, so the order of setting a
 * source, draining it and clearing it matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "dictionary/parse_input.h"
#include "dictionary/scanner.h"
#include "dictionary/tokens.h"
#include "dictionary_test_support.h"

using ddtest::Token;

namespace {

class ScannerTest : public ddtest::ParseTest {
protected:
    // What a compile of the text answers, from memory and from a file; the
    // test's message text stays the target of the listing afterwards.
    std::vector<int> compileResults(const std::string& text)
    {
        ddLibMain(1);
        NDdManager& manager = NDdManager::instance();
        // Braces make a vector with one element, the result; parentheses would take the result as
        // a size. Entry 0 is the compile from memory and entry 1 the one from a file, with 1 for
        // success and 0 for failure.
        std::vector<int> results{manager.parseBuffer(text)};
        ddLibMain(1);
        results.push_back(manager.parseFile(writeFile("compiled.dd", text).string(), 0));
        ddLibMain(0);
        NDdParseInput::setMessageText(&messages);
        return results;
    }
};

// The expected text of a string token is its value, without quotes and with escapes resolved; the
// label only names the case in a failure.
struct ScanCase {
    const char* label;
    std::string input;
    std::vector<Token> expected;
};

TEST_F(ScannerTest, RecognisesTheTokenRulesInTheirOrder)
{
    // A few rules behind the cases: the longest match wins, so COLUMNS is a name and not a keyword
    // with a rest. A sign joins a number only when a digit follows, so "--1" loses its first minus
    // and gives "-1". A line comment needs its newline; without one the slashes are skipped as
    // stray characters and the words after them are scanned. In a string, a backslash before white
    // space removes all of it, which turns "0;", a line break, three blanks and "1" into "0;1".
    const std::vector<ScanCase> cases = {
        {"keyword only in upper case and whole", "COLUMN Column COLUMNS",
         {{TOK_COLUMN, "COLUMN"}, {TOK_NAME, "Column"}, {TOK_NAME, "COLUMNS"}}},
        {"keyword followed by a semicolon", "DOMAIN;", {{TOK_DOMAIN, "DOMAIN"}, {TOK_SEMICOLON, ";"}}},
        {"name characters after a keyword", "DOMAINX DOMAIN1 Domain domain DOMAIN_",
         {{TOK_NAME, "DOMAINX"}, {TOK_NAME, "DOMAIN1"}, {TOK_NAME, "Domain"}, {TOK_NAME, "domain"},
          {TOK_NAME, "DOMAIN_"}}},
        {"signed number", "-5", {{TOK_SIGNED_DECIMAL, "-5"}}},
        {"stray minus before a blank", "- 5", {{TOK_SIGNED_DECIMAL, "5"}}},
        {"stray minus before a signed number", "--1", {{TOK_SIGNED_DECIMAL, "-1"}}},
        {"plus sign, concatenation and a stray plus", "+5 += + =",
         {{TOK_SIGNED_DECIMAL, "+5"}, {TOK_CONCAT, "+="}, {TOK_ASSIGN, "="}}},
        {"leading zeros", "007", {{TOK_SIGNED_DECIMAL, "007"}}},
        {"property line", "len=20;",
         {{TOK_NAME, "len"}, {TOK_ASSIGN, "="}, {TOK_SIGNED_DECIMAL, "20"}, {TOK_SEMICOLON, ";"}}},
        {"a digit does not begin a name", "12ab", {{TOK_SIGNED_DECIMAL, "12"}, {TOK_NAME, "ab"}}},
        {"@ only begins a name", "a@b", {{TOK_NAME, "a"}, {TOK_NAME, "@b"}}},
        {"name characters", "%x.y_z9 .5 @", {{TOK_NAME, "%x.y_z9"}, {TOK_NAME, ".5"}, {TOK_NAME, "@"}}},
        {"single characters", ", : { } = ;",
         {{TOK_COMMA, ","}, {TOK_COLON, ":"}, {TOK_LBRACE, "{"}, {TOK_RBRACE, "}"}, {TOK_ASSIGN, "="},
          {TOK_SEMICOLON, ";"}}},
        {"comment to the end of the line", "a // b c\nd", {{TOK_NAME, "a"}, {TOK_NAME, "d"}}},
        {"comment on the last line without newline", "x\n// comment", {{TOK_NAME, "x"}, {TOK_NAME, "comment"}}},
        {"stray characters are skipped", "!#*/\\ \t\r\n\xC3\xA9\x01 z", {{TOK_NAME, "z"}}},
        {"string with an escaped tab", "\"a\\tb\"", {{TOK_STRING, "a\tb"}}},
        {"unterminated string", "\"abc", {{TOK_STRING, "abc"}}},
        {"line continuation", "\"N_INT_RANGE#0;\\\n   1\"", {{TOK_STRING, "N_INT_RANGE#0;1"}}},
        {"escaped quote and backslash", "\"q\\\"x\\\\\"", {{TOK_STRING, "q\"x\\"}}},
        {"escapes n and r, other characters as they are", "\"\\n\\r\\z\"", {{TOK_STRING, "\n\rz"}}},
        {"raw newline kept", "\"a\nb\"", {{TOK_STRING, "a\nb"}}},
        {"backslash at the end of the input", "\"a\\", {{TOK_STRING, "a"}}},
        {"continuation up to the closing quote", "\"x\\  \t\" y", {{TOK_STRING, "x"}, {TOK_NAME, "y"}}},
        {"string then name", "\"a b\" b", {{TOK_STRING, "a b"}, {TOK_NAME, "b"}}},
        {"empty input", "", {}},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scanMemory(c.input), c.expected) << c.label;
    }
}

TEST_F(ScannerTest, EveryKeywordScansToItsCodeAndShowsItsName)
{
    int keywords = 0;
    for (int code = TOK_DOMAIN; code <= TOK_PRIMITIVE; ++code) {
        // The punctuation codes lie in the middle of the keyword range and have to be left out.
        if (code >= TOK_SEMICOLON && code <= TOK_RBRACE) continue;
        const std::string word = tokenDisplayName(code);
        ++keywords;
        // The name shown for a keyword is also its spelling in the source, so the display name can
        // serve as input. Exactly one token may come back.
        EXPECT_EQ(scanMemory(word), (std::vector<Token>{{code, word}})) << word;
        EXPECT_EQ(keywordCode(word), code);
    }
    // The fixed count makes a keyword that is added or dropped fail here, which the loop alone
    // would not notice.
    EXPECT_EQ(keywords, 66);
    // Keyword lookup respects case, unlike the lookup of property names; 0 means no keyword.
    EXPECT_EQ(keywordCode("Domain"), 0);
}

TEST_F(ScannerTest, DisplayNamesOfSpecialCodes)
{
    EXPECT_STREQ(tokenDisplayName(TOK_EOI), "EOI");
    EXPECT_STREQ(tokenDisplayName(TOK_COMMA), "`,'");
    EXPECT_STREQ(tokenDisplayName(TOK_SEMICOLON), ";");
    EXPECT_STREQ(tokenDisplayName(TOK_CONCAT), "+=");
    EXPECT_STREQ(tokenDisplayName(TOK_NAME), "NAME");
    EXPECT_STREQ(tokenDisplayName(TOK_SIGNED_DECIMAL), "SIGNED_DECIMAL");
    EXPECT_STREQ(tokenDisplayName(TOK_STRING), "STRING");
}

TEST_F(ScannerTest, CrLfFileScansLikeLfFile)
{
    const std::string lf = ddtest::readFixture("sample.dd");
    ASSERT_FALSE(lf.empty());
    std::string crlf;
    // Puts a carriage return before each newline, so the two files differ in nothing but their
    // line ends.
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const std::vector<Token> fromLf = scanFile(writeFile("lf.dd", lf));
    const std::vector<Token> fromCrLf = scanFile(writeFile("crlf.dd", crlf));
    EXPECT_EQ(fromLf, fromCrLf);
    // Two empty lists would also be equal. This makes sure that something was scanned and that the
    // first and last tokens exist before they are read.
    ASSERT_GE(fromLf.size(), 10u);
    EXPECT_EQ(fromLf[0], (Token{TOK_DOMAIN, "DOMAIN"}));
    // The continued string of the last property, read over two lines of the file.
    EXPECT_NE(std::find(fromLf.begin(), fromLf.end(), Token{TOK_STRING, "N_INT_RANGE#0;1"}), fromLf.end());
    EXPECT_EQ(fromLf.back(), (Token{TOK_RBRACE, "}"}));
}

TEST_F(ScannerTest, TokensAcrossMemoryPiecesAreWhole)
{
    // Names of ten characters over more than two reads of 8,192 characters:
    // some of them straddle the end of a piece.
    std::string text;
    std::vector<Token> expected;
    // Each name takes 11 characters with its blank. 744 of them fill 8,184 characters, so the
    // first piece of 8,192 ends 8 characters into the next name, and the scanner has to join the
    // two parts.
    for (int i = 0; text.size() < 3 * NDdScanner::maxRead; ++i) {
        // Counting from 100000000 keeps the number at nine digits, so the names stay equally long.
        std::string name = "n" + std::to_string(100000000 + i);
        text += name + ' ';
        expected.push_back({TOK_NAME, name});
    }
    EXPECT_EQ(scanMemory(text), expected);
}

// The value is three times the scan buffer, 49,152 characters. Only a single match has to fit the
// buffer; the content of a string is gathered outside it. The second domain in the compile shows
// that parsing goes on normally after such a string.
TEST_F(ScannerTest, StringsAreNotLimitedByTheScanBuffer)
{
    const std::string value(3 * NDdScanner::bufferSize, 'v');
    const std::string text = "a \"" + value + "\" b";
    EXPECT_EQ(scanMemory(text), (std::vector<Token>{{TOK_NAME, "a"}, {TOK_STRING, value}, {TOK_NAME, "b"}}));
    EXPECT_EQ(NDdParseInput::getErrorCount(), 0);
    EXPECT_EQ(compileResults("DOMAIN D { desc = \"" + value + "\"; }\nDOMAIN E { }\n"), (std::vector<int>{1, 1}))
        << messages;
}

TEST_F(ScannerTest, TokenLongerThanTheBufferFailsTheParse)
{
    // Ten characters more than the buffer holds, so the name can not be matched in one piece.
    const std::string longName(NDdScanner::bufferSize + 10, 'x');
    const std::string text = "DOMAIN " + longName + " { len = 1; }";
    const std::vector<Token> tokens = scanMemory(text);
    // Nothing after the long token is scanned.
    EXPECT_EQ(tokens, (std::vector<Token>{{TOK_DOMAIN, "DOMAIN"}}));
    // One error only: scanning stops at the long token, and the rest of the text raises no further
    // messages.
    EXPECT_EQ(NDdParseInput::getErrorCount(), 1);
    EXPECT_NE(messages.find("Error: token longer than the scan buffer of 16384 characters"), std::string::npos)
        << messages;
    EXPECT_EQ(compileResults(text), (std::vector<int>{0, 0}));
    // Also when the long token follows a complete element.
    EXPECT_EQ(compileResults("DOMAIN A { } " + longName + " DOMAIN B { }"), (std::vector<int>{0, 0}));
}

TEST_F(ScannerTest, OverlongCommentLineInAFileFailsTheParse)
{
    // A comment yields no token, yet it is matched as a whole and so has to fit the scan buffer
    // like any other match. The class after it is there to show that scanning does not resume on
    // the next line.
    const std::string text = "QYX A;\n//" + std::string(NDdScanner::bufferSize + 100, 'c') + "\nQYX B;\n";
    const std::vector<Token> tokens = scanFile(writeFile("long.dd", text));
    EXPECT_EQ(tokens, (std::vector<Token>{{TOK_QYX, "QYX"}, {TOK_NAME, "A"}, {TOK_SEMICOLON, ";"}}));
    EXPECT_EQ(NDdParseInput::getErrorCount(), 1);
    // Listed under the piece of the line read last, marked at its start.
    EXPECT_NE(messages.find("\r\n  \t^\r\n  \tError: token longer than the scan buffer"), std::string::npos)
        << messages;
    EXPECT_EQ(compileResults(text), (std::vector<int>{0, 0}));
}

TEST_F(ScannerTest, ScanningAfterTheEndStartsAfresh)
{
    const std::string first = "A";
    EXPECT_EQ(scanMemory(first), (std::vector<Token>{{TOK_NAME, "A"}}));
    // The end of the input reset the scanner: a new source is read from its start.
    const std::string second = "B C";
    // The source is set directly and drained with no reset in between, so leftovers of the first
    // scan would show up in front of "B".
    NDdParseInput::setMemory(second.data(), second.size());
    EXPECT_EQ(drain(), (std::vector<Token>{{TOK_NAME, "B"}, {TOK_NAME, "C"}}));
    // Detaches the input from the local string before that string goes out of scope.
    NDdParseInput::clearMemory();
}

}  // namespace
