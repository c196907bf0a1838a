/*
 * Drives the table generator's window as a user would, by toolbar clicks, double clicks on the
 * list and the connect dialog. A script fills the list, a data source is connected, and running
 * the list leaves an icon and a status text on each item. The fixture answers message boxes and
 * file choices through hooks, and its sandbox holds the script, odbc.ini and the database files.
 * Expected icons are 5 for a chosen item, 3 for a skipped one, 6 for a created table and 7 for an
 * error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "dataaccess/settings.h"
#include "export/fexport.h"
#include "forms/desktop.h"
#include "forms/file_dialog.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "support/programs.h"
#include "support/tool_databases.h"
#include "tablegen/tablegen.h"

namespace qyx::test {
namespace {

using tools::TableGenWindow;

// Answers each message box with OK and keeps its text, so no test stops at a box. The installed
// lambda holds this, so the object must stay where it was constructed until its destructor puts
// the former answerer back.
class Boxes {
public:
    Boxes()
    {
        previous_ = platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            texts.push_back(r.text);
            return static_cast<int>(platform::IdOk);
        });
    }
    ~Boxes() { platform::setMessageBoxAnswerer(previous_); }
    std::vector<std::string> texts;

private:
    platform::MessageBoxAnswerer previous_;
};

// Each name stands alone on its CREATE line, so the list shows "two" and not "two (". The order
// matters too, since the tests address the tables by row.
const char* threeTables = "CREATE TABLE one\r\n(\r\nid integer NOT NULL\r\n)\r\n;\r\n"
                          "CREATE TABLE two\r\n(\r\nid integer\r\n)\r\n;\r\n"
                          "CREATE TABLE three\r\n(\r\nname CHAR( 10 )\r\n)\r\n;\r\n";

class TableGen : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = TableGenWindow::create();
        window->load();
        script = box.path("cretbls.sql");
        std::ofstream(script, std::ios::binary) << threeTables;
        // Stands in for the file dialog: it notes the pattern the dialog would start with and
        // returns the test's choice.
        window->openDialog = [this](const std::string& initial) -> std::optional<std::string> {
            asked.push_back(initial);
            return chosen;
        };
    }
    // gtest calls this before the fixture's members are destroyed, so the window unloads while the
    // message box hook and the sandbox still exist.
    void TearDown() override { window->unload(); }

    std::vector<int> images() const
    {
        std::vector<int> out;
        // List items count from 1, so the last index is count() itself.
        for (int i = 1; i <= window->ListViewTbl.count(); ++i) out.push_back(window->ListViewTbl.item(i).smallIcon);
        return out;
    }
    std::vector<std::string> statuses() const
    {
        std::vector<std::string> out;
        // Sub-item 1 is the Status column; the table name is the item's own text.
        for (int i = 1; i <= window->ListViewTbl.count(); ++i) out.push_back(window->ListViewTbl.subItem(i, 1));
        return out;
    }
    void doubleClickRow(int row)
    {
        // The header takes up the first row height, so row 1 starts at rowHeight and the extra 20
        // lands inside it.
        const int y = forms::ListView::rowHeight * row + 20;
        // dblClick carries no position; the window takes the item from the last mouseDown, which
        // therefore has to come first.
        window->ListViewTbl.mouseDown(1, 100, y);
        window->ListViewTbl.dblClick();
    }
    // Creates an SQLite data source through the dialog with the Access alias.
    void createSqliteSource(const std::string& name, const std::string& file)
    {
        tools::DBConnect& dialog = window->connectDialog();
        dialog.DSN.setText(name);
        dialog.DB.setText(file);
        dialog.Desc.setText("tables of the test");
        dialog.Create.click();
    }

    // Members are destroyed in reverse order, so the sandbox, declared first, outlives the window
    // and the message box hook.
    ToolSandbox box;
    Boxes boxes;
    std::shared_ptr<TableGenWindow> window;
    std::string script;
    // The answer of the openDialog hook; without a value it acts as Cancel.
    std::optional<std::string> chosen;
    std::vector<std::string> asked;
};

TEST_F(TableGen, TheWindowHasItsCaptionToolbarListAndPanels)
{
    EXPECT_EQ(window->caption(), "KMX Gen Access Tables");
    // Stops the test here when buttons are missing, because the next lines read buttons 2, 4 and
    // 6.
    ASSERT_GE(window->Toolbar1.count(), 6);
    EXPECT_EQ(window->Toolbar1.button(2).toolTip, "Open File");
    EXPECT_EQ(window->Toolbar1.button(4).toolTip, "Create Access-Tables");
    EXPECT_EQ(window->Toolbar1.button(6).toolTip, "Data Source ");
    EXPECT_EQ(window->ListViewTbl.columns(), (std::vector<std::string>{"Table Name", "Status"}));
    EXPECT_EQ(window->StatusBar1.panels(), 2);
    EXPECT_EQ(window->connectDialog().caption(), "DB Connect");
    EXPECT_FALSE(window->connectDialog().minButton() || window->connectDialog().maxButton());
    EXPECT_EQ(window->connectDialog().Heading.caption(), "Database Connection");
    EXPECT_EQ(window->connectDialog().Command1.caption(), " ...");
    tools::DBConnect& dialog = window->connectDialog();
    const std::vector<std::pair<std::string, std::string>> captions{
        {"LDSN", "DSN"}, {"LDesc", "Description"}, {"LDB", "Database"},
        {"Sel", "Select"}, {"Create", "Create"}, {"Close", "Close"}};
    for (const auto& [name, caption] : captions) {
        forms::Control* c = dialog.find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->caption(), caption) << name;
    }
}

TEST_F(TableGen, ResizingPlacesTheListBelowTheToolbar)
{
    window->setSize(9000, 6000);
    EXPECT_EQ(window->ListViewTbl.left(), 50);
    EXPECT_EQ(window->ListViewTbl.top(), 400);
    // The left margin of 50 is repeated on the right, which makes 100. Of the 810 taken from the
    // height below, 400 lie above the list and 410 under it.
    EXPECT_EQ(window->ListViewTbl.width(), window->scaleWidth() - 100);
    EXPECT_EQ(window->ListViewTbl.height(), window->scaleHeight() - 810);
    // At a height of 600, taking off 810 would go below zero, so the list's height stops at 1.
    window->setSize(900, 600);
    EXPECT_EQ(window->ListViewTbl.height(), 1);
}

TEST_F(TableGen, OpeningAScriptListsItsTablesAsChosen)
{
    chosen = script;
    window->Toolbar1.clickButton(2);
    EXPECT_EQ(asked, (std::vector<std::string>{"*.sql"}));
    EXPECT_EQ(window->szScriptFile, script);
    EXPECT_EQ(window->StatusBar1.panelText(1), "File: " + script);
    ASSERT_EQ(window->ListViewTbl.count(), 3);
    EXPECT_EQ(window->ListViewTbl.item(2).text, "two");
    EXPECT_EQ(images(), (std::vector<int>{5, 5, 5}));
    // Before a run the status is a single blank, not an empty string.
    EXPECT_EQ(statuses(), (std::vector<std::string>{" ", " ", " "}));
    // The pointer must be back at 0 once the list is filled.
    EXPECT_EQ(forms::Desktop::instance().mousePointer(), 0);

    chosen.reset();
    window->Toolbar1.clickButton(2);
    EXPECT_EQ(window->ListViewTbl.count(), 3) << "a cancelled dialog changes nothing";
}

TEST_F(TableGen, TheBrowseButtonPutsTheChosenDatabaseFileIntoTheDialog)
{
    tools::DBConnect& dialog = window->connectDialog();
    dialog.DB.setText("old.db");
    // This file is never created, so the choice is dropped and the field keeps its old text.
    chosen = box.path("missing.mdb");
    dialog.Command1.click();
    EXPECT_EQ(dialog.DB.text(), "old.db") << "the file must exist";
    // The script serves as a file that exists; its .sql ending does not matter to the field.
    chosen = script;
    dialog.Command1.click();
    EXPECT_EQ(asked, (std::vector<std::string>{"*.mdb", "*.mdb"}));
    EXPECT_EQ(dialog.DB.text(), script);
}

// The real file-open dialogs, answered by a timer of the event loop while
// they wait: each starts with its initial name and no read-only box; a
// chosen file fills the script or the database field, Cancel leaves it.
TEST_F(TableGen, TheFileDialogsPickTheScriptAndTheDatabaseFileAndCancelLeavesThem)
{
    // Without the hook the window falls back to its own CommonDialog.
    window->openDialog = nullptr;
    struct Shown {
        std::string title, name;
        bool readOnlyBox;
    };
    std::vector<Shown> shown;
    std::optional<std::string> answer;
    forms::FileDialog* watched = &window->CommonDialog;
    // The click that opens a dialog returns only after the dialog has closed, so the test cannot
    // answer it in line. One timer serves all four dialogs.
    const platform::TimerId driver = platform::addTimer(5, [&] {
        forms::FileDialogWindow* w = watched->window();
        // Ticks that come while no dialog is on the screen must do nothing, since the timer keeps
        // running between the clicks.
        if (w == nullptr || !w->visible()) return;
        // Recorded before the answer is typed in, so name is what the dialog itself proposed.
        shown.push_back({w->caption(), w->get<forms::TextBox>("txtFileName").text(),
                         w->get<forms::CheckBox>("chkReadOnly").visible()});
        if (!answer) {
            w->get<forms::Button>("cmdCancel").click();
            return;
        }
        w->get<forms::TextBox>("txtFileName").setText(*answer);
        w->get<forms::Button>("cmdOpen").click();
    });

    answer = script;
    window->Toolbar1.clickButton(2);
    EXPECT_EQ(window->szScriptFile, script);
    EXPECT_EQ(window->StatusBar1.panelText(1), "File: " + script);
    EXPECT_EQ(window->ListViewTbl.count(), 3);
    answer.reset();
    window->Toolbar1.clickButton(2);
    EXPECT_EQ(window->szScriptFile, script);
    EXPECT_EQ(window->ListViewTbl.count(), 3);

    tools::DBConnect& dialog = window->connectDialog();
    // The timer captured watched by reference, so this assignment turns the running timer to the
    // other dialog.
    watched = &dialog.CommonDialog1;
    dialog.DB.setText("old.db");
    answer.reset();
    dialog.Command1.click();
    EXPECT_EQ(dialog.DB.text(), "old.db");
    answer = script;
    dialog.Command1.click();
    EXPECT_EQ(dialog.DB.text(), script);
    // The timer's lambda refers to locals of this test. It is removed before the ASSERT below,
    // which could leave the function early.
    platform::removeTimer(driver);

    ASSERT_EQ(shown.size(), 4u);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].title, "Open") << i;
        // The first two dialogs were opened for the script, the last two for the database.
        EXPECT_EQ(shown[i].name, i < 2 ? "*.sql" : "*.mdb") << i;
        EXPECT_FALSE(shown[i].readOnlyBox) << i;
    }
    EXPECT_EQ(window->CommonDialog.flags(), forms::FileDialog::FileMustExist | forms::FileDialog::HideReadOnly);
    EXPECT_EQ(dialog.CommonDialog1.flags(), forms::FileDialog::FileMustExist | forms::FileDialog::HideReadOnly);
}

TEST_F(TableGen, DoubleClicksTurnTheItemAtTheMousePosition)
{
    // Setting the path and calling FillList lists the tables without going through the dialog.
    window->szScriptFile = script;
    window->FillList();
    doubleClickRow(1);
    EXPECT_EQ(images(), (std::vector<int>{3, 5, 5}));
    doubleClickRow(1);
    EXPECT_EQ(images(), (std::vector<int>{5, 5, 5}));
    // 6 and 7 are the icons a run leaves behind. A double click turns both to 3, the same as it
    // does with 5, and only 3 turns back to 5.
    window->ListViewTbl.setIcon(2, 6);
    window->ListViewTbl.setIcon(3, 7);
    doubleClickRow(2);
    doubleClickRow(3);
    EXPECT_EQ(images(), (std::vector<int>{5, 3, 3}));
    // Row 9 lies below the three items and the next click falls on the header; neither may change
    // an icon.
    doubleClickRow(9);
    window->ListViewTbl.mouseDown(1, 100, 10);  // on the header
    window->ListViewTbl.dblClick();
    EXPECT_EQ(images(), (std::vector<int>{5, 3, 3}));
}

TEST_F(TableGen, RunningNeedsAFileAndAConnection)
{
    // The file is checked before the connection: the first click has neither and reports the file,
    // the second has a file and reports the data source.
    window->Toolbar1.clickButton(4);
    window->szScriptFile = script;
    window->Toolbar1.clickButton(4);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"missing File", "missing Data Siurce Name"}));
}

TEST_F(TableGen, CreateWritesADataSourceForTheAliasAndRunsTheChosenStatements)
{
    const std::string file = box.path("made.db");
    // Table two exists beforehand, so its CREATE fails while that of table one succeeds in the
    // same run.
    runSql("DRIVER=SQLite3;Database=" + file, {"CREATE TABLE two (id INTEGER)"});
    createSqliteSource("made", file);
    ASSERT_TRUE(window->bConnected) << ::testing::PrintToString(boxes.texts);
    EXPECT_EQ(window->StatusBar1.panelText(2), "DataSourceName: made");
    const std::string ini = readFile(box.path("odbc.ini"));
    EXPECT_NE(ini.find("[made]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Driver=SQLite3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Database=" + file), std::string::npos) << ini;
    EXPECT_NE(ini.find("Description=tables of the test"), std::string::npos) << ini;

    window->szScriptFile = script;
    window->FillList();
    // Turns the third item from 5 to 3, so the run must pass over it.
    doubleClickRow(3);
    window->createTables();
    EXPECT_EQ(images(), (std::vector<int>{6, 7, 3}));
    const std::vector<std::string> first = statuses();
    EXPECT_EQ(first[0], "successful created");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(first[1].rfind("ERROR: ", 0), 0u);
    EXPECT_NE(first[1].find("already exists"), std::string::npos) << first[1];
    EXPECT_EQ(first[2], "skiped");

    // A second run runs every item not marked 3 again.
    window->createTables();
    // Table one now exists from the first run, so its 6 becomes 7; table two fails again and three
    // is still skipped.
    EXPECT_EQ(images(), (std::vector<int>{7, 7, 3}));
    EXPECT_NE(statuses()[0].find("already exists"), std::string::npos);
}

TEST_F(TableGen, TheAliasTakesTheDriverAndKeyOfTheSettings)
{
    // The settings give the alias a driver, and under the alias name plus " Database Key" the ini
    // key that takes the file's path.
    dataaccess::saveSetting("tablegen", "Drivers", tools::accessDriverAlias, "SQLite3");
    dataaccess::saveSetting("tablegen", "Drivers", std::string(tools::accessDriverAlias) + " Database Key", "Database");
    const std::string file = box.path("alias.db");
    createSqliteSource(" alias", file);
    EXPECT_TRUE(window->bConnected) << ::testing::PrintToString(boxes.texts);
    EXPECT_NE(readFile(box.path("odbc.ini")).find("[alias]"), std::string::npos) << "the name is trimmed";

    dataaccess::saveSetting("tablegen", "Drivers", tools::accessDriverAlias, "No Such Driver");
    createSqliteSource("other", box.path("other.db"));
    EXPECT_FALSE(window->bConnected);
    // The failed attempt clears bConnected but leaves the panel at the last source that connected.
    // The two blanks are right: the panel shows the name as typed, with its leading blank.
    EXPECT_EQ(window->StatusBar1.panelText(2), "DataSourceName:  alias");
}

TEST_F(TableGen, TheDialogRefusesWhatCouldChangeTheConnectTextOrTheIniFile)
{
    tools::DBConnect& dialog = window->connectDialog();
    // Compared again at the end, to show that no refused input reached the file.
    const std::string before = readFile(box.path("odbc.ini"));
    struct Case {
        const char *dsn, *db, *desc;
        // Whether the case presses Create or Select.
        bool create;
        const char* message;
    };
    // The name is checked before the database, and Select needs no database at all. A semicolon
    // would start another key in the connect text, and a line break would start another line or
    // section in the ini file.
    const std::vector<Case> cases{
        {"", "x.db", "", true, "missing DSN"},
        {"a", "", "", true, "missing DataBase"},
        {"", "", "", false, "missing DSN"},
        {"a;Database=/etc/x", "x.db", "", true,
         "The data source name must not hold \";\", \"{\", \"}\", \"[\", \"]\" or control characters."},
        {"a;Database=/etc/x", "", "", false,
         "The data source name must not hold \";\", \"{\", \"}\", \"[\", \"]\" or control characters."},
        {"a]\n[b", "x.db", "", true,
         "The data source name must not hold \";\", \"{\", \"}\", \"[\", \"]\" or control characters."},
        {"{a}", "", "", false,
         "The data source name must not hold \";\", \"{\", \"}\", \"[\", \"]\" or control characters."},
        {"a", "x.db\nDriver=other", "", true, "The database path and the description must not hold control characters."},
        {"a", "x.db", "d\n[evil]", true, "The database path and the description must not hold control characters."},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the comparison proves exactly one message.
        boxes.texts.clear();
        dialog.DSN.setText(c.dsn);
        dialog.DB.setText(c.db);
        dialog.Desc.setText(c.desc);
        (c.create ? dialog.Create : dialog.Sel).click();
        EXPECT_EQ(boxes.texts, (std::vector<std::string>{c.message})) << c.dsn;
        EXPECT_FALSE(window->bConnected);
    }
    EXPECT_EQ(readFile(box.path("odbc.ini")), before);
}

TEST_F(TableGen, SelectOfAMissingSourceShowsTheDriverTextAndStaysUnconnected)
{
    tools::DBConnect& dialog = window->connectDialog();
    dialog.DSN.setText("nowhere");
    dialog.Sel.click();
    EXPECT_FALSE(window->bConnected);
    // Must hold before element 0 is read.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("Data source name not found"), std::string::npos) << boxes.texts[0];
}

TEST_F(TableGen, SelectOnPostgresConnectsWithTheSourcesLoginAndCreatesTheTables)
{
    PgDatabase pg;
    // Skipped, not failed, when no server is configured.
    if (!pg.available()) GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
    pg.writeSource("pgtarget");
    tools::DBConnect& dialog = window->connectDialog();
    // Only the name is entered; the login has to come from the source written above.
    dialog.DSN.setText("pgtarget");
    dialog.Sel.click();
    ASSERT_TRUE(window->bConnected) << ::testing::PrintToString(boxes.texts);
    EXPECT_EQ(window->StatusBar1.panelText(2), "DataSourceName: pgtarget");
    window->szScriptFile = script;
    window->FillList();
    window->createTables();
    EXPECT_EQ(images(), (std::vector<int>{6, 6, 6})) << ::testing::PrintToString(statuses());
    // The insert proves that table three really exists in the database, beyond the icon in the
    // list.
    pg.run({"INSERT INTO three VALUES ('x')"});
}

}  // namespace
}  // namespace qyx::test
