/*
 * Lists the CREATE TABLE statements of a SQL script in a window and runs the chosen ones over a
 * connection set up in a dialog. Picking a script stores its path and fills the list. Running
 * reads the file again and pairs statements with list items by position, and the icon of an item
 * first decides whether its statement runs and then shows the result. The dialog opens and closes
 * the connection on the main window's own SqlGenScript and records the outcome in bConnected,
 * which is checked before tables are created. That object is made when the window loads, so
 * loading must come before filling the list or connecting.
 */
#include "tablegen/tablegen.h"

#include <algorithm>
#include <filesystem>

#include "dataaccess/settings.h"
#include "forms/desktop.h"
#include "platform/message_box.h"

namespace qyx::tools {

using namespace forms;

namespace {

// Positions in ImageList1, counted from 1 in the order the constructor adds the keys: "chosen" is
// fifth, "created" sixth, "failed" seventh. An item that is not chosen shares the third picture,
// "source". Reordering the keys breaks these numbers. The icon is also the only record of an
// item's choice.
constexpr int imageChosen = 5, imageNotChosen = 3, imageCreated = 6, imageFailed = 7;

void say(const std::string& text)
{
    platform::messageBox(text, "", platform::MbOk, platform::MbIconNone, platform::IdOk);
}

bool hasControl(const std::string& text)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters, so non-ASCII names would be refused. Tabs and line breaks do count.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string trimmed(const std::string& text)
{
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    // For "  abc " the first non-blank is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters are
    // kept. Only blanks are cut, not tabs.
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// The file-open dialog's flags: the file and its path must exist, no
// read-only box.
void openExisting(FileDialog& dialog)
{
    dialog.setFlags(FileDialog::FileMustExist | FileDialog::HideReadOnly);
}

// A path chosen in the dialog (or the stand-in when set) that exists.
std::optional<std::string> existing(const OpenFileDialog& standIn, FileDialog& dialog, const std::string& initial)
{
    std::optional<std::string> chosen;
    if (standIn) {
        chosen = standIn(initial);
    } else {
        dialog.setFileName(initial);
        std::string path = dialog.showOpen();
        if (!path.empty()) chosen = std::move(path);
    }
    if (!chosen) return std::nullopt;
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the path can't be examined.
    // Directories are turned down too, as is an initial pattern such as "*.sql" handed back
    // unchanged, unless a file really has that name.
    if (!std::filesystem::is_regular_file(*chosen, ec)) return std::nullopt;
    return chosen;
}

}  // namespace

TableGenWindow::TableGenWindow()
    : Form("tablegen", "KMX Gen Access Tables"),
      Toolbar1(add<Toolbar>("Toolbar1")),
      ListViewTbl(add<ListView>("ListViewTbl")),
      StatusBar1(add<StatusBar>("StatusBar1")),
      ImageList1(add<ImageList>("ImageList1"))
{
    for (const char* key : {"open", "run", "source", "spare", "chosen", "created", "failed"}) ImageList1.add(key);
    Toolbar1.setImageList("ImageList1");
    Toolbar1.add({"", "", 0});
    Toolbar1.add({"open", "Open File", 1});
    Toolbar1.add({"", "", 0});
    Toolbar1.add({"run", "Create Access-Tables", 2});
    Toolbar1.add({"", "", 0});
    Toolbar1.add({"source", "Data Source ", 3});
    ListViewTbl.addColumn("Table Name");
    ListViewTbl.addColumn("Status");
    ListViewTbl.setSmallIcons("ImageList1");
    StatusBar1.setPanels(2);
    openExisting(CommonDialog);

    // Button numbers count the empty entries too: these take 1, 3 and 5, so the real buttons are
    // 2, 4 and 6.
    Toolbar1.onButtonClick = [this](int number) {
        if (number == 2) GetFileName();
        else if (number == 4) createTables();
        else if (number == 6) showConnect();
    };
    // The double-click handler gets no coordinates, so the last press position is kept for its hit
    // test.
    ListViewTbl.onMouseDown = [this](int, int x, int y) {
        lastMouseX = x;
        lastMouseY = y;
    };
    ListViewTbl.onDblClick = [this] { doubleClicked(); };
    onLoad = [this] { script_ = std::make_unique<SqlGenScript>(); };
    onUnload = [this] {
        // The window may be unloaded without script_ having been made, hence the test.
        if (script_) script_->CloseDB();
    };
    onResize = [this] { resized(); };
    setSize(7200, 5400);
    Toolbar1.move(0, 0, 7200, 390);
    StatusBar1.move(0, 5400 - 2 * borderPixels * twipsPerPixel - titleBarPixels * twipsPerPixel - 300, 7200, 300);
    resized();
}

TableGenWindow::~TableGenWindow() = default;

std::shared_ptr<TableGenWindow> TableGenWindow::create() { return std::make_shared<TableGenWindow>(); }

void TableGenWindow::resized()
{
    // The list keeps 50 units free at each side. Of the 810 taken from the height, 400 lie above
    // the list and 410 below, where the status bar takes 300. With a scale height of 5000 the list
    // ends at 4590 and the bar starts at 4700. The lower bounds keep sizes from going negative in
    // a tiny window.
    const int width = std::max(0, scaleWidth() - 100);
    const int height = std::max(1, scaleHeight() - 810);
    ListViewTbl.move(50, 400, width, height);
    Toolbar1.setWidth(std::max(0, scaleWidth()));
    StatusBar1.move(0, std::max(0, scaleHeight() - 300), std::max(0, scaleWidth()), 300);
}

void TableGenWindow::GetFileName()
{
    std::optional<std::string> chosen = existing(openDialog, CommonDialog, "*.sql");
    // Cancelling or picking a missing file keeps the previous script and its list.
    if (!chosen) return;
    szScriptFile = *chosen;
    StatusBar1.setPanelText(1, "File: " + szScriptFile);
    FillList();
}

void TableGenWindow::FillList()
{
    Desktop& desktop = Desktop::instance();
    const int pointer = desktop.mousePointer();
    desktop.setMousePointer(11);
    // Cleared before opening, so a script that can't be opened leaves an empty list rather than
    // the old one.
    ListViewTbl.clear();
    if (script_->OpenSQLFile(szScriptFile)) {
        std::string name, statement;
        while (script_->GetNextTable(name, statement)) {
            ListViewTbl.add(name, imageChosen);
            ListViewTbl.setSubItem(ListViewTbl.count(), 1, " ");
            ListViewTbl.ensureVisible(ListViewTbl.count());
            ListViewTbl.refresh();
        }
    }
    script_->CloseSQLFile();
    desktop.setMousePointer(pointer);
}

void TableGenWindow::createTables()
{
    if (szScriptFile.empty()) {
        say("missing File");
        return;
    }
    if (!bConnected) {
        say("missing Data Siurce Name");
        return;
    }
    Desktop& desktop = Desktop::instance();
    const int pointer = desktop.mousePointer();
    desktop.setMousePointer(11);
    if (script_->OpenSQLFile(szScriptFile)) {
        std::string name, statement, error;
        // List items are numbered from 1.
        int i = 1;
        while (script_->GetNextTable(name, statement)) {
            // Items pair with statements by position: a script changed since
            // it was listed may have more statements than items.
            if (i > ListViewTbl.count()) break;
            // Anything but the not-chosen icon runs, so items already marked created or failed run
            // again unless they are double-clicked first.
            if (ListViewTbl.item(i).smallIcon != imageNotChosen) {
                if (script_->CreateTable(statement, error)) {
                    ListViewTbl.setSubItem(i, 1, "successful created");
                    ListViewTbl.setIcon(i, imageCreated);
                } else {
                    ListViewTbl.setSubItem(i, 1, "ERROR: " + error);
                    ListViewTbl.setIcon(i, imageFailed);
                }
            } else {
                ListViewTbl.setSubItem(i, 1, "skiped");
            }
            ListViewTbl.ensureVisible(i);
            ListViewTbl.refresh();
            // Skipped items advance the count as well; otherwise later results would land on the
            // wrong rows.
            ++i;
        }
    }
    script_->CloseSQLFile();
    desktop.setMousePointer(pointer);
}

void TableGenWindow::doubleClicked()
{
    const int number = ListViewTbl.hitTest(lastMouseX, lastMouseY);
    // Zero means the click hit no item.
    if (number == 0) return;
    const int image = ListViewTbl.item(number).smallIcon;
    if (image == imageChosen) ListViewTbl.setIcon(number, imageNotChosen);
    else if (image == imageNotChosen) ListViewTbl.setIcon(number, imageChosen);
    else if (image == imageCreated || image == imageFailed) ListViewTbl.setIcon(number, imageNotChosen);
}

DBConnect& TableGenWindow::connectDialog()
{
    // Kept after it is hidden, so its text fields hold their contents the next time it is shown.
    if (!connect_) connect_ = std::make_shared<DBConnect>(*this);
    return *connect_;
}

void TableGenWindow::showConnect() { connectDialog().show(true); }

DBConnect::DBConnect(TableGenWindow& main)
    : Form("DBConnect", "DB Connect"),
      Heading(add<Label>("Heading")),
      DSN(add<TextBox>("DSN")),
      Desc(add<TextBox>("Desc")),
      DB(add<TextBox>("DB")),
      Command1(add<Button>("Command1")),
      Sel(add<Button>("Sel")),
      Create(add<Button>("Create")),
      Close(add<Button>("Close")),
      main_(main)
{
    setSize(6000, 3000);
    setMinButton(false);
    setMaxButton(false);
    Heading.setCaption("Database Connection");
    Heading.move(120, 120, 4000, 255);
    int top = 480;
    // Puts the rows at 480, 900 and 1320. The browse button below uses 480 + 2 * 420 = 1320 to
    // line up with the third row, so a new row before "Database" must change that too.
    for (auto [box, text] : {std::pair{&DSN, "DSN"}, {&Desc, "Description"}, {&DB, "Database"}}) {
        Label& l = add<Label>("L" + box->name());
        l.setCaption(text);
        l.move(120, top, 1200, 255);
        box->move(1380, top, 3600, 315);
        top += 420;
    }
    Command1.setCaption(" ...");
    Command1.move(5100, 480 + 2 * 420, 600, 315);
    Sel.setCaption("Select");
    Sel.setDefault(true);
    Create.setCaption("Create");
    Close.setCaption("Close");
    Sel.move(1380, 1920, 1100, 375);
    Create.move(2600, 1920, 1100, 375);
    Close.move(3820, 1920, 1100, 375);
    Command1.onClick = [this] { GetDbPath(); };
    Sel.onClick = [this] { select(); };
    Create.onClick = [this] { createSource(); };
    Close.onClick = [this] { hide(); };
    openExisting(CommonDialog1);
}

DBConnect::~DBConnect() = default;

void DBConnect::GetDbPath()
{
    std::optional<std::string> chosen = existing(main_.openDialog, CommonDialog1, "*.mdb");
    // Cancelling leaves the typed path as it was.
    if (chosen) DB.setText(*chosen);
}

namespace {

// A name that could add parts to the connect text or lines to odbc.ini.
bool unsafeSourceName(const std::string& dsn)
{
    return hasControl(dsn) || dsn.find_first_of(";{}[]") != std::string::npos;
}

constexpr const char* refusedName =
    "The data source name must not hold \";\", \"{\", \"}\", \"[\", \"]\" or control characters.";

}  // namespace

void DBConnect::select()
{
    if (DSN.text().empty()) {
        say("missing DSN");
        return;
    }
    if (unsafeSourceName(DSN.text())) {
        say(refusedName);
        return;
    }
    SqlGenScript& script = main_.script();
    // The old connection goes first, so a failed OpenDB leaves none, and bConnected is cleared
    // below to match.
    if (main_.bConnected) script.CloseDB();
    // The name as the driver manager reads it, without surrounding blanks.
    std::string dsn = trimmed(DSN.text()), login, password;
    // OpenDB takes non-const references, which is why even the empty login and password are named
    // variables.
    if (script.OpenDB(dsn, login, password)) {
        main_.bConnected = true;
        main_.StatusBar1.setPanelText(2, "DataSourceName: " + DSN.text());
        hide();
    } else {
        main_.bConnected = false;
    }
}

void DBConnect::createSource()
{
    if (DSN.text().empty()) {
        say("missing DSN");
        return;
    }
    if (DB.text().empty()) {
        say("missing DataBase");
        return;
    }
    if (unsafeSourceName(DSN.text())) {
        say(refusedName);
        return;
    }
    if (hasControl(DB.text()) || hasControl(Desc.text())) {
        say("The database path and the description must not hold control characters.");
        return;
    }
    // The alias stands for the configured driver and its database-file key.
    const std::string driver = dataaccess::getSetting("tablegen", "Drivers", accessDriverAlias, "SQLite3");
    // The key under which the driver expects the database file is itself a setting, named after
    // the alias with " Database Key" appended; "Database" is the fallback.
    const std::string databaseKey =
        dataaccess::getSetting("tablegen", "Drivers", std::string(accessDriverAlias) + " Database Key", "Database");
    std::string error;
    if (!dataaccess::writeDataSource(trimmed(DSN.text()), driver, {{databaseKey, DB.text()}, {"Description", Desc.text()}},
                                     error)) {
        say("creation failed");
        return;
    }
    SqlGenScript& script = main_.script();
    // Closed only after the data source was written, so a refused name or failed write leaves the
    // earlier connection in use.
    if (main_.bConnected) {
        script.CloseDB();
        main_.bConnected = false;
    }
    // The name as the driver manager reads it, without surrounding blanks.
    std::string dsn = trimmed(DSN.text()), login, password;
    // On failure the dialog stays open and bConnected is already false, while the newly written
    // data source remains.
    if (!script.OpenDB(dsn, login, password)) return;
    main_.bConnected = true;
    main_.StatusBar1.setPanelText(2, "DataSourceName: " + DSN.text());
    hide();
}

}  // namespace qyx::tools
