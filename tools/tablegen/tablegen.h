// tablegen's windows: the main window, which lists the CREATE TABLE
// statements of a script and runs the chosen ones, and the dialog DBConnect,
// which picks or creates the data source they run on.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forms/common_controls.h"
#include "forms/file_dialog.h"
#include "forms/form.h"
#include "tablegen/sql_gen_script.h"

namespace qyx::tools {

// The driver name that stands for the configured driver, and where that
// driver and its database-file key are kept.
constexpr const char* accessDriverAlias = "Microsoft Access Driver (*.mdb)";

// A stand-in for the windows' file-open dialogs: the chosen path, or nothing
// when cancelled. It gets the initial file name ("*.sql", "*.mdb").
using OpenFileDialog = std::function<std::optional<std::string>(const std::string& initialName)>;

class DBConnect;

class TableGenWindow final : public forms::Form {
public:
    TableGenWindow();
    ~TableGenWindow() override;
    static std::shared_ptr<TableGenWindow> create();

    void GetFileName();
    void FillList();
    void createTables();
    // Shows DBConnect modally.
    void showConnect();

    // The dialog of the window (made on first use).
    DBConnect& connectDialog();

    forms::Toolbar& Toolbar1;
    forms::ListView& ListViewTbl;
    forms::StatusBar& StatusBar1;
    forms::ImageList& ImageList1;

    std::string szScriptFile;
    int lastMouseX = 0, lastMouseY = 0;
    bool bConnected = false;
    SqlGenScript& script() noexcept { return *script_; }

    // Picks the script: file and path must exist, no read-only box.
    forms::FileDialog CommonDialog;
    // When set, answers in place of CommonDialog and the dialog's
    // CommonDialog1.
    OpenFileDialog openDialog;

private:
    void doubleClicked();
    void resized();
    std::unique_ptr<SqlGenScript> script_;
    std::shared_ptr<DBConnect> connect_;
};

class DBConnect final : public forms::Form {
public:
    explicit DBConnect(TableGenWindow& main);
    ~DBConnect() override;

    void GetDbPath();
    void select();
    void createSource();

    forms::Label& Heading;
    forms::TextBox& DSN;
    forms::TextBox& Desc;
    forms::TextBox& DB;
    forms::Button& Command1;
    forms::Button& Sel;
    forms::Button& Create;
    forms::Button& Close;
    // Picks the database file: file and path must exist, no read-only box.
    forms::FileDialog CommonDialog1;

private:
    TableGenWindow& main_;
};

}  // namespace qyx::tools
