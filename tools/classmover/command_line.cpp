/*
 * Runs one command line: checks the arguments, starts a PerlHost, defines the script's subs in it
 * and calls them by name. The script answers by printing, so the host's two output streams are
 * pointed anew between calls: during evalVbpFile standard output collects class names and standard
 * error their paths, and for a migration both go to out. Entry i of one vector belongs to entry i
 * of the other. The base must be read before a class is updated.
 */
#include "classmover/command_line.h"

#include <unordered_set>

#include "classmover/perl_host.h"
#include "classmover/script.h"

namespace qyx::classmover {

namespace {

constexpr const char* usage = "usage: classmover [PROJECT.vbp [--all | NAME...]]";

}  // namespace

int runCommandLine(const std::vector<std::string>& arguments, const std::string& dataFile, std::ostream& out,
                   std::ostream& err)
{
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] == '-') {
        err << usage << '\n';
        return 2;
    }
    const std::string& project = arguments[0];
    bool all = false;
    std::vector<std::string> names;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--all") all = true;
        else if (!arguments[i].empty() && arguments[i][0] == '-') {
            err << "classmover: unknown option " << arguments[i] << '\n' << usage << '\n';
            return 2;
        } else names.push_back(arguments[i]);
    }
    const bool migrating = all || !names.empty();

    try {
        PerlHost perl;
        perl.setScriptName(scriptName);
        defineMigrationSubs(perl);
        defineParserSubs(perl);
        auto toOut = [&out](const std::string& line) { out << line << '\n'; };
        if (migrating) {
            perl.setStdout(toOut);
            perl.setStderr(toOut);
            perl.callSub("readBmBase", {dataFile});
        }

        std::vector<std::string> classes, paths;
        perl.setStdout([&classes](const std::string& line) { classes.push_back(line); });
        perl.setStderr([&paths](const std::string& line) { paths.push_back(line); });
        perl.callSub("evalVbpFile", {project});
        // Gives paths the length of classes, since both are indexed with the same i below. With
        // three classes and two printed paths, paths[2] becomes an empty string.
        paths.resize(classes.size());

        if (!migrating) {
            for (std::size_t i = 0; i < classes.size(); ++i) out << classes[i] << '\t' << paths[i] << '\n';
            return 0;
        }

        // A set, so a name repeated on the command line does not migrate its class a second time.
        std::unordered_set<std::string> chosen(names.begin(), names.end());
        if (!all) {
            const std::unordered_set<std::string> known(classes.begin(), classes.end());
            for (const std::string& name : names) {
                if (known.count(name) == 0) {
                    err << "classmover: " << project << " has no class " << name << '\n';
                    return 2;
                }
            }
        }

        perl.setStdout(toOut);
        perl.setStderr(toOut);
        int status = 0;
        for (std::size_t i = 0; i < classes.size(); ++i) {
            if (!all && chosen.count(classes[i]) == 0) continue;
            try {
                perl.callSub("doUpdateFile", {paths[i]});
            } catch (const ScriptError& e) {
                out.flush();
                err << e.description() << '\n';
                status = 1;
                // A negative pid tells that the interpreter is gone and further calls would fail
                // too. After an ordinary script error the host still runs, so the loop goes on to
                // the next class.
                if (perl.pid() < 0) break;
            }
        }
        out << "Ready, see Perl Output !" << '\n';
        return status;
    } catch (const ScriptError& e) {
        out.flush();
        err << e.description() << '\n';
        return 1;
    }
}

}  // namespace qyx::classmover
