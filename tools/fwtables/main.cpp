// fwtables: prints the table script of the framework's own classes, made
// from the built-in dictionary, for one database.
//
//   fwtables sqlite|postgresql [output file]

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "dictionary/manager.h"
#include "objects/framework_script.h"

// Exits with 2 for wrong arguments, 1 when the dictionaries, the script or the output file fail,
// and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (std::strcmp(argv[1], "sqlite") != 0 && std::strcmp(argv[1], "postgresql") != 0)) {
        std::cerr << "usage: fwtables sqlite|postgresql [output file]\n";
        return 2;
    }
    const NFwScriptDialect dialect =
        std::strcmp(argv[1], "sqlite") == 0 ? NFwScriptDialect::SQLite : NFwScriptDialect::PostgreSQL;

    ddLibMain(1);
    std::string messages;
    if (!loadBuiltInDictionaries(messages)) {
        std::cerr << "fwtables: the built-in dictionaries do not parse:\n" << messages << '\n';
        return 1;
    }
    // The script is made whole in memory before the output file is opened, so a failure here
    // leaves an existing file as it was.
    std::string script;
    try {
        script = makeFrameworkScript(dialect);
    } catch (const std::exception& e) {
        std::cerr << "fwtables: " << e.what() << '\n';
        return 1;
    }
    if (argc == 3) {
        std::ofstream out(argv[2], std::ios::binary);
        out << script;
        // flush pushes the buffered bytes out, so a failed write shows here; so does a file that
        // could not be opened, as its stream is already in the failed state.
        if (!out.flush()) {
            std::cerr << "fwtables: cannot write " << argv[2] << '\n';
            return 1;
        }
    } else {
        std::cout << script;
    }
    return 0;
}
