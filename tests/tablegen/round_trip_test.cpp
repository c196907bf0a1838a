/*
 * Checks that a table script exported from an example SQLite source can be run again on another
 * database, SQLite or PostgreSQL. The fixture fills the source "example", the export window turns
 * it into cretbls.sql, and the table window lists the script's tables and creates them over a
 * connection made beforehand. Message boxes are answered with OK on the way, and their texts are
 * kept to explain a failure. The command line test starts the two programs instead and judges them
 * by exit code, printed lines and the script written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "export/fexport.h"
#include "platform/message_box.h"
#include "support/tool_databases.h"
#include "tablegen/tablegen.h"

namespace qyx::test {
namespace {

// The statements of the example's SQLite table script.
std::vector<std::string> exampleStatements()
{
    std::ifstream in(std::string(QYX_EXAMPLE_SQL) + "/orders_sqlite.sql");
    std::vector<std::string> out;
    std::string line, statement;
    while (std::getline(in, line)) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        if (!line.empty() && line.back() == ';') {
            // Drops the last two characters, the semicolon and the newline added above: "DROP
            // TABLE t;" is stored as "DROP TABLE t". Text after the last line ending in a
            // semicolon is not returned.
            out.push_back(statement.substr(0, statement.size() - 2));
            statement.clear();
        }
    }
    return out;
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answerer captures this fixture, so TearDown has to put the previous one back before
        // boxes is destroyed.
        previous_ = platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return static_cast<int>(platform::IdOk);
        });
        sqliteSource(box, "example", exampleStatements());
    }
    void TearDown() override { platform::setMessageBoxAnswerer(previous_); }

    // Exports the example with settings for SQLite and answers the script.
    std::string exportExample()
    {
        auto w = tools::FExport::create();
        w->load();
        w->TSrcDb.setText("example");
        w->CUseODBC.setValue(1);
        w->TDstPath.setText(box.dir());
        // Going through 0 makes the step to 3 a change of index whatever was selected before. The
        // texts below are set after the preset so that they are the last values written before the
        // click.
        w->CPreset.setListIndex(0);
        w->CPreset.setListIndex(3);
        w->TIdentifierQuoteCharacter.setText("\"");
        w->TVarCharDataType.setText("VARCHAR");
        w->TMinVarCharLength.setText("0");
        w->TCommitAfter.setText("0");
        w->TPermissions.setText("");
        // PostgreSQL's binary type; SQLite takes nearly any type name, so one script serves both
        // databases.
        w->TBlobDataType.setText("BYTEA");
        w->BExport.click();
        // Not fatal, so the window is still unloaded and the path returned; a fatal assertion
        // would not compile in a function that returns a value.
        EXPECT_EQ(w->lastOutcome(), tools::FExport::Outcome::Completed) << ::testing::PrintToString(boxes);
        w->unload();
        return box.path("cretbls.sql");
    }

    // Runs the script through the window on a connected data source.
    void expectAllCreated(tools::TableGenWindow& window, const std::string& script)
    {
        ASSERT_TRUE(window.bConnected) << ::testing::PrintToString(boxes);
        window.szScriptFile = script;
        window.FillList();
        // Guards the loop below, which would pass without checking anything on an empty list. A
        // fatal failure leaves only this helper, so the caller still unloads its window.
        ASSERT_EQ(window.ListViewTbl.count(), 6);
        window.createTables();
        for (int i = 1; i <= window.ListViewTbl.count(); ++i)
            EXPECT_EQ(window.ListViewTbl.subItem(i, 1), "successful created") << window.ListViewTbl.item(i).text;
    }

    ToolSandbox box;
    std::vector<std::string> boxes;

private:
    platform::MessageBoxAnswerer previous_;
};

TEST_F(RoundTrip, TheExampleExportedRunsOnAFreshSqliteDatabase)
{
    const std::string script = exportExample();
    auto window = tools::TableGenWindow::create();
    window->load();
    tools::DBConnect& dialog = window->connectDialog();
    dialog.DSN.setText("fresh");
    dialog.DB.setText(box.path("fresh.db"));
    dialog.Create.click();
    expectAllCreated(*window, script);
    window->unload();
}

TEST_F(RoundTrip, TheExampleExportedRunsOnAFreshPostgresDatabase)
{
    PgDatabase pg;
    if (!pg.available()) GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
    const std::string script = exportExample();
    pg.writeSource("pgfresh");
    auto window = tools::TableGenWindow::create();
    window->load();
    window->connectDialog().DSN.setText("pgfresh");
    window->connectDialog().Sel.click();
    expectAllCreated(*window, script);
    window->unload();
}

// Runs a program with the test's environment and answers its output.
int run(const std::string& command, std::string& output)
{
    // With stdin from /dev/null the program has no terminal to ask on; its error output is
    // discarded.
    std::FILE* pipe = ::popen((command + " 2>/dev/null </dev/null").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    std::size_t got = 0;
    output.clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // The pipe has been read to its end by now, so the program cannot block on a full pipe while
    // it is waited for.
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RoundTrip, BothToolsRunFromTheCommandLine)
{
    std::string out;
    const std::string exported = std::string(QYX_EXPORT) + " --odbc example --dest '" + box.dir() +
                                 "' --preset Custom --set TIdentifierQuoteCharacter='\"' --set TCommitAfter=0";
    EXPECT_EQ(run(exported, out), 0);
    EXPECT_NE(readFile(box.path("cretbls.sql")).find("CREATE TABLE \"customer\""), std::string::npos);
    EXPECT_EQ(run(std::string(QYX_EXPORT) + " --odbc example --dest /nonexistent/dir", out), 1);
    EXPECT_EQ(run(std::string(QYX_EXPORT) + " --odbc example --dest '" + box.dir() + "' --set TCommitAfter=abc", out), 0)
        << "without a terminal the error path goes on";
    EXPECT_EQ(run(std::string(QYX_EXPORT) + " --odbc example --dest '" + box.dir() + "' --set NoSuch=1", out), 1);

    const std::string script = box.path("cretbls.sql");
    // Replaces the exported script at the same path. Table b has no closing semicolon, yet the
    // runs below expect it to be listed and created.
    std::ofstream(script, std::ios::binary) << "CREATE TABLE a\r\n(\r\nid integer\r\n)\r\n;\r\nCREATE TABLE b\r\n(\r\nid integer\r\n)\r\n";
    const std::string tablegen = std::string(QYX_TABLEGEN) + " '" + script + "' --dsn cli";
    EXPECT_EQ(run(tablegen + " --create --database '" + box.path("cli.db") + "' --skip b", out), 0);
    EXPECT_EQ(out, "a: successful created\nb: skiped\n");
    // Run again on the same source, a already exists and fails, while b, skipped before, is
    // created: one failure gives exit code 1 but does not stop the remaining tables.
    EXPECT_EQ(run(tablegen, out), 1);
    EXPECT_EQ(out.substr(0, out.find('\n')).rfind("a: ERROR: ", 0), 0u) << out;
    EXPECT_NE(out.find("b: successful created\n"), std::string::npos) << out;
    EXPECT_EQ(run(std::string(QYX_TABLEGEN) + " '" + script + "' --dsn nowhere", out), 1);
}

}  // namespace
}  // namespace qyx::test
