// The migration script: its subs, compiled in as text (resource type
// CLASSMOVER, one file of tools/classmover/script/ each), and the routines
// that hand them to the script host in their order.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace qyx::classmover {

class PerlHost;

inline constexpr const char* scriptName = "Migration Script BM";

struct ScriptSub {
    std::string_view name;
    int resource;
};

// The subs of the migration and of the line parser, in the order they are
// defined.
std::span<const ScriptSub> migrationSubs() noexcept;
std::span<const ScriptSub> parserSubs() noexcept;

// The body of a sub as the host receives it: its lines joined with CR LF.
std::string subBody(const ScriptSub& sub);

void defineMigrationSubs(PerlHost& perl);
void defineParserSubs(PerlHost& perl);

// The directory of the running program, and the data file in it.
std::string programDirectory();
std::string dataFilePath();

}  // namespace qyx::classmover
