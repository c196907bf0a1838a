/*
 * Hands two fixed sets of Perl subs to a script host and works out where the program and its data
 * file are. Each table pairs a sub name with the number of a text resource; the define routines
 * walk a table in order, build each body with subBody and pass it to the host. Bodies are not
 * cached, so a repeated call loads them again. A resource that is not found ends the walk with a
 * ScriptError, and the subs before it stay defined.
 */
#include "classmover/script.h"

#include <climits>
#include <unistd.h>

#include "classmover/perl_host.h"
#include "platform/resources.h"

namespace qyx::classmover {

namespace {

constexpr ScriptSub migration[] = {
    {"evalVbpFile", 101},      {"basename", 102},         {"dirname", 103},          {"makebackupfile", 104},
    {"save", 105},             {"bmParse", 106},          {"doUpdateFile", 107},     {"readBmBase", 108},
    {"addLine", 109},          {"updateDefault", 110},    {"updateFunction", 111},   {"updateSub", 112},
    {"updateProperty", 113},   {"updatePublic", 114},     {"updateAttribute", 115},  {"updateHelpID", 116},
    {"doUpdateDefault", 117},  {"doUpdateFunction", 118}, {"doUpdateSub", 119},      {"doUpdateProperty", 120},
    {"doUpdatePublic", 121},
};

constexpr ScriptSub parser[] = {
    {"vbParseForCryptedBmBase", 201}, {"vbParseLine", 202}, {"vbStrip", 203},     {"vbArgLists", 204},
    {"vbArgVar", 205},                {"vbDefault", 206},   {"vbFunction", 207},  {"vbSub", 208},
    {"vbProperty", 209},              {"vbAttribute", 210}, {"vbEnd", 211},
};

void defineAll(PerlHost& perl, std::span<const ScriptSub> subs)
{
    for (const ScriptSub& sub : subs) perl.defineSub(std::string(sub.name), subBody(sub));
}

}  // namespace

std::span<const ScriptSub> migrationSubs() noexcept { return migration; }
std::span<const ScriptSub> parserSubs() noexcept { return parser; }

std::string subBody(const ScriptSub& sub)
{
    const std::optional<std::string_view> text = platform::findResource("CLASSMOVER", sub.resource);
    if (!text) throw ScriptError("classmover", "the script's sub " + std::string(sub.name) + " is missing");
    std::string body;
    body.reserve(text->size() + text->size() / 16);
    std::string_view rest = *text;
    // Only one final line end is dropped, and CR LF goes between lines, not after the last: the
    // lines "a" and "b", each ended by LF, become "a", CR LF, "b".
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    for (;;) {
        const std::size_t end = rest.find('\n');
        body += rest.substr(0, end);
        if (end == std::string_view::npos) break;
        body += "\r\n";
        rest.remove_prefix(end + 1);
    }
    return body;
}

void defineMigrationSubs(PerlHost& perl) { defineAll(perl, migration); }
void defineParserSubs(PerlHost& perl) { defineAll(perl, parser); }

std::string programDirectory()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so the text below is bounded by n.
    if (n <= 0) return ".";
    const std::string program(path, static_cast<std::size_t>(n));
    const std::size_t slash = program.rfind('/');
    // A program /opt/tool/run gives /opt/tool; one directly under the root gives "/", not an empty
    // text.
    return slash == std::string::npos || slash == 0 ? (slash == 0 ? "/" : ".") : program.substr(0, slash);
}

std::string dataFilePath() { return programDirectory() + "/classmover.dat"; }

}  // namespace qyx::classmover
