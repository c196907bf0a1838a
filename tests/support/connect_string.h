// The connection string of a throwaway database: the server's string with
// its Database attribute replaced, or added when it has none. Shared by the
// tests and the benchmarks that make databases of their own.
#pragma once

#include <cctype>
#include <sstream>
#include <string>

namespace qyxtest {

inline std::string withDatabase(const std::string& connectString, const std::string& database)
{
    std::string out;
    bool replaced = false;
    std::stringstream parts(connectString);
    std::string part;
    while (std::getline(parts, part, ';')) {
        if (part.empty()) continue;
        std::string key = part.substr(0, part.find('='));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "database") {
            part = "Database=" + database;
            replaced = true;
        }
        if (!out.empty()) out += ';';
        out += part;
    }
    if (!replaced) out += ";Database=" + database;
    return out;
}

}  // namespace qyxtest
