// export: without arguments the window; otherwise
//   export (--odbc DSN | FILE.mdb) --dest DIR [--preset NAME] [--set CONTROL=VALUE]...
// fills the window's controls and presses "Do Export". Exit code 0 when the
// export ran to its end, 1 when it was aborted or could not start.
#include <cstdio>
#include <string>
#include <vector>

#include "export/fexport.h"
#include "platform/event_loop.h"

namespace {

// Returns the exit code so that a caller can print the help and leave main in one statement.
int usage()
{
    std::fputs("usage: export (--odbc DSN | FILE.mdb) --dest DIR [--preset NAME] [--set CONTROL=VALUE]...\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace qyx;
    auto window = tools::FExport::create();
    if (argc == 1) {
        // Connected before the loop starts, because closing the window is what ends runUntilQuit
        // here.
        window->onUnload = [] { platform::quit(); };
        window->show();
        platform::runUntilQuit();
        return 0;
    }
    std::string source, destination, preset;
    bool odbc = false, haveDestination = false;
    std::vector<std::pair<std::string, std::string>> settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i on to the value, so the loop doesn't read it again as an option; at the end of
        // the arguments it fails and leaves i alone.
        auto next = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--odbc") {
            if (!next(source)) return usage();
            odbc = true;
        } else if (arg == "--dest") {
            if (!next(destination)) return usage();
            haveDestination = true;
        } else if (arg == "--preset") {
            if (!next(preset)) return usage();
        } else if (arg == "--set") {
            std::string pair;
            if (!next(pair) || pair.find('=') == std::string::npos) return usage();
            // Splits at the first '=', so "TCommentStart=a=b" sets "a=b", and "TTableOwner=" sets
            // an empty text.
            settings.emplace_back(pair.substr(0, pair.find('=')), pair.substr(pair.find('=') + 1));
        } else if (!arg.empty() && arg[0] != '-' && source.empty()) {
            // A bare word is the file only while no source is known; a second one, or one after
            // --odbc, ends in the usage text.
            source = arg;
        } else {
            return usage();
        }
    }
    if (source.empty() || !haveDestination) return usage();

    // Must come first: loading restores the stored paths, which would otherwise replace the
    // arguments, and fills the list searched below.
    window->load();
    window->TSrcDb.setText(source);
    window->CUseODBC.setValue(odbc ? 1 : 0);
    window->TDstPath.setText(destination);
    if (!preset.empty()) {
        int found = -1;
        for (int i = 0; i < window->CPreset.listCount(); ++i) {
            // The name must match exactly, including case: "SQL Server" is found, "sql server" is
            // not.
            if (window->CPreset.list(i) == preset) found = i;
        }
        if (found < 0) {
            std::fprintf(stderr, "export: no preset \"%s\"\n", preset.c_str());
            return 1;
        }
        window->CPreset.setListIndex(found);
    }
    // Applied after the preset so that explicit values win: Oracle with TPrecision=10 ends at 10,
    // not 38. For a repeated name the last value counts.
    for (const auto& [name, value] : settings) {
        forms::Control* control = nullptr;
        for (forms::Control* c : window->settingControls()) {
            if (c->name() == name) control = c;
        }
        if (control == nullptr) {
            std::fprintf(stderr, "export: no setting \"%s\"\n", name.c_str());
            return 1;
        }
        if (control->kind() == forms::ControlKind::CheckBox) {
            if (value != "0" && value != "1") return usage();
            static_cast<forms::CheckBox*>(control)->setValue(value == "1" ? 1 : 0);
        } else {
            static_cast<forms::TextBox*>(control)->setText(value);
        }
    }
    window->BExport.click();
    // Only Completed gives exit code 0; NotRun, Aborted and NotStarted all give 1.
    const bool completed = window->lastOutcome() == tools::FExport::Outcome::Completed;
    window->unload();
    return completed ? 0 : 1;
}
