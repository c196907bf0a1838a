/*
 * Checks how SqlGenScript splits a script into CREATE TABLE statements. Each case is written
 * twice, with CR LF and with bare LF line ends, read back through open, fetch and close, and
 * compared as pairs of name and statement. The other tests cover blank folding, a refused file and
 * the connect text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/tool_databases.h"
#include "tablegen/sql_gen_script.h"

namespace qyx::test {
namespace {

using tools::SqlGenScript;
using Statements = std::vector<std::pair<std::string, std::string>>;

Statements readAll(const std::string& path)
{
    SqlGenScript script;
    std::string file = path;
    // A gtest ASSERT needs a void function, so a failed open is recorded and reading still goes
    // on.
    EXPECT_TRUE(script.OpenSQLFile(file));
    Statements out;
    std::string name, statement;
    while (script.GetNextTable(name, statement)) out.emplace_back(name, statement);
    script.CloseSQLFile();
    return out;
}

std::string lf(const std::string& crlf)
{
    std::string out;
    for (std::size_t i = 0; i < crlf.size(); ++i) {
        // A CR goes only when an LF follows, so a lone CR stays.
        if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
        out += crlf[i];
    }
    return out;
}

TEST(ScriptReader, FindsEachCreateTableStatementWithItsName)
{
    struct Case {
        const char* what;
        std::string text;
        Statements expected;
    };
    // The name is the rest of the CREATE TABLE line, hence "t (" when the parenthesis stands
    // there.
    const std::vector<Case> cases{
        {"the writer's output",
         "/* Source: src */\r\n\r\nCREATE TABLE orders\r\n(\r\nid integer NOT NULL,\r\nname CHAR( 10 )\r\n)\r\n;\r\n"
         "GRANT ALL ON orders TO PUBLIC\r\n;\r\nINSERT INTO orders VALUES (1, 'a')\r\n;\r\n\r\n"
         "CREATE UNIQUE  INDEX pkorders ON orders(id)\r\n;\r\nCREATE TABLE t2\r\n(\r\nx integer\r\n)\r\n;\r\n",
         {{"orders", "CREATE TABLE orders(id integer NOT NULL,name CHAR( 10 ))"}, {"t2", "CREATE TABLE t2(x integer)"}}},
        {"a parenthesis on the CREATE line",
         "CREATE TABLE t (\r\n   a   int,\tb int)\r\n",
         {{"t (", "CREATE TABLE t ( a int, b int)"}}},
        {"no statement", "INSERT INTO t VALUES (1)\r\nGRANT ALL ON t TO PUBLIC\r\n", {}},
        {"a last line without a line end", "CREATE TABLE x\r\n(\r\nid int)", {{"x", "CREATE TABLE x(id int)"}}},
        {"one line without a line end", "CREATE TABLE y(id int, z int)", {{"y(id int, z int)", "CREATE TABLE y(id int, z int)"}}},
        {"an empty file", "", {}},
    };
    ToolSandbox box;
    for (const Case& c : cases) {
        const std::string crlfFile = box.path("crlf.sql"), lfFile = box.path("lf.sql");
        // The temporary stream closes at the end of its statement, so the file is complete before
        // readAll opens it.
        std::ofstream(crlfFile, std::ios::binary) << c.text;
        std::ofstream(lfFile, std::ios::binary) << lf(c.text);
        EXPECT_EQ(readAll(crlfFile), c.expected) << c.what;
        EXPECT_EQ(readAll(lfFile), c.expected) << c.what << " (line feeds only)";
    }
}

TEST(ScriptReader, NormalizesBlanksAndLineBreaks)
{
    EXPECT_EQ(SqlGenScript::normalizeLine("  a \t  b  "), "a b ");
    // After a line break one blank survives, whereas blanks at the very start vanish.
    EXPECT_EQ(SqlGenScript::normalizeLine("\n  name CHAR"), " name CHAR");
    EXPECT_EQ(SqlGenScript::normalizeLine("\n"), "");
    EXPECT_EQ(SqlGenScript::normalizeLine("\t\t"), "");
}

TEST(ScriptReader, AFileThatCannotBeOpenedIsRefused)
{
    SqlGenScript script;
    std::string path = "/nonexistent/x.sql";
    EXPECT_FALSE(script.OpenSQLFile(path));
    // The old text shows that a failed fetch empties the statement.
    std::string name, statement = "old";
    EXPECT_FALSE(script.GetNextTable(name, statement));
    EXPECT_EQ(statement, "");
}

TEST(ScriptReader, TheConnectTextLeavesOutAnEmptyLoginAndPassword)
{
    EXPECT_EQ(SqlGenScript::connectText("src", "", ""), "DSN=src;DATABASE;");
    EXPECT_EQ(SqlGenScript::connectText("src", "u", "p"), "DSN=src;UID=u;PWD=p;DATABASE;");
}

}  // namespace
}  // namespace qyx::test
