// tablegen: without arguments the window; otherwise
//   tablegen SCRIPT --dsn NAME [--create --database FILE [--description TEXT]] [--skip TABLE]...
// runs "Select" (or "Create"), lists the script, marks the skipped tables and
// runs the list. Prints "name: status" a line; exit code 0 when every chosen
// statement was created.
#include <cstdio>
#include <set>
#include <string>

#include "platform/event_loop.h"
#include "tablegen/tablegen.h"

namespace {

int usage()
{
    std::fputs("usage: tablegen SCRIPT --dsn NAME [--create --database FILE [--description TEXT]] [--skip TABLE]...\n",
               stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace qyx;
    auto window = tools::TableGenWindow::create();
    if (argc == 1) {
        // The handler holds a plain pointer, so it does not own the window it is stored in. The
        // connection is closed before the event loop is told to end.
        window->onUnload = [w = window.get()] {
            w->script().CloseDB();
            platform::quit();
        };
        window->show();
        platform::runUntilQuit();
        return 0;
    }
    std::string script, dsn, database, description;
    bool create = false, haveDatabase = false;
    std::set<std::string> skipped;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it
        // again; false when the option came last.
        auto next = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--dsn") {
            if (!next(dsn)) return usage();
        } else if (arg == "--create") {
            create = true;
        } else if (arg == "--database") {
            if (!next(database)) return usage();
            haveDatabase = true;
        } else if (arg == "--description") {
            if (!next(description)) return usage();
        } else if (arg == "--skip") {
            std::string table;
            if (!next(table)) return usage();
            skipped.insert(table);
        } else if (!arg.empty() && arg[0] != '-' && script.empty()) {
            // Only the first argument without a dash is the script; a second one gets the usage
            // message, as does an unknown option.
            script = arg;
        } else {
            return usage();
        }
    }
    // --create and --database must come together or not at all, which comparing the two flags
    // tests.
    if (script.empty() || dsn.empty() || create != haveDatabase) return usage();

    // From here the command line fills in the dialog's fields and clicks its buttons as a user
    // would, so both ways run the same handlers.
    window->load();
    tools::DBConnect& dialog = window->connectDialog();
    dialog.DSN.setText(dsn);
    if (create) {
        dialog.DB.setText(database);
        dialog.Desc.setText(description);
        dialog.Create.click();
    } else {
        dialog.Sel.click();
    }
    if (!window->bConnected) {
        window->unload();
        return 1;
    }
    window->szScriptFile = script;
    window->StatusBar1.setPanelText(1, "File: " + script);
    window->FillList();
    forms::ListView& list = window->ListViewTbl;
    for (int i = 1; i <= list.count(); ++i) {
        // Rows count from 1, and a name must equal the row's text exactly. Icon 3 marks a skipped
        // table, which the exit test below accepts.
        if (skipped.count(list.item(i).text) != 0) list.setIcon(i, 3);
    }
    window->createTables();
    bool all = true;
    for (int i = 1; i <= list.count(); ++i) {
        std::printf("%s: %s\n", list.item(i).text.c_str(), list.subItem(i, 1).c_str());
        if (list.item(i).smallIcon != 3 && list.item(i).smallIcon != 6) all = false;
    }
    // Unloading comes last, since the statuses are read from the window's list.
    window->unload();
    return all ? 0 : 1;
}
