/*
 * Translates property names to ids and back, taking names in any letter case. The first call of
 * instance fills two hash maps from the constant array, one keyed by upper-cased name and one by
 * id, and later lookups read those maps. Both lookups share a one-entry cache of the last stored
 * name and id, so even a lookup can write to the one instance.
 */
#include "dictionary/prop_name_table.h"

namespace {

// Stored in this order; the ids follow the property-name numbering.
const NBaPropNameEntry propertyNames[NBaPropNameTable::entryCount] = {
    {"len", 6},          {"precision", 7},     {"scale", 8},         {"default", 10},      {"valueset", 11},
    {"printdatatype", 9}, {"validation", 12},  {"status", 13},       {"cpptype", 14},      {"optimistic", 15},
    {"nil", 16},         {"printformat", 17},  {"id", 18},           {"desc", 19},         {"object", 20},
    {"res", 21},         {"type", 22},         {"mandatory", 23},    {"dblclk", 24},       {"key", 25},
    {"clk", 26},         {"focus", 27},        {"format", 28},       {"resmem", 29},       {"precheck", 30},
    {"postcheck", 31},   {"label", 32},        {"fieldlist", 33},    {"seq", 34},          {"modeempty", 1},
    {"modeview", 2},     {"modenew", 3},       {"modeedit", 4},      {"modelocate", 5},    {"reference", 35},
    {"menuid", 36},      {"copy", 37},         {"value", 38},        {"selection", 39},    {"orderby", 40},
    {"captionitem", 41}, {"select", 42},       {"selectline", 43},   {"helpfile", 44},     {"rcfile", 45},
    {"projectdir", 46},  {"projectname", 47},  {"initctrlname", 48}, {"nolocate", 49},     {"chunksize", 50},
    {"truemap", 51},     {"falsemap", 52},     {"dbformat", 53},     {"trim", 54},
};

char upperAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isUpperSpelling(std::string_view name) noexcept
{
    for (char c : name) {
        if (c >= 'a' && c <= 'z') return false;
    }
    return true;
}

}  // namespace

NBaPropNameTable& NBaPropNameTable::instance()
{
    static NBaPropNameTable table = [] {
        NBaPropNameTable t;
        t.byName.reserve(entryCount);
        t.byId.reserve(entryCount);
        t.load(propertyNames, entryCount);
        return t;
    }();
    return table;
}

// The maps keep pointers into entries, so the array must outlive the table. Of two entries with
// the same name or id, the later one wins.
void NBaPropNameTable::load(const NBaPropNameEntry* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        std::string key(entries[i].name);
        for (char& c : key) c = upperAscii(c);
        byName[key] = &entries[i];
        byId[static_cast<std::uint16_t>(entries[i].id)] = entries[i].name;
    }
}

bool NBaPropNameTable::getId(std::string_view name, std::int32_t& id)
{
    // An id of 0 marks the cache as empty. The comparison is exact: with "len" cached, "LEN" still
    // goes through the map.
    if (cachedId != 0 && name == cachedName) {
        id = cachedId;
        return true;
    }
    upper.assign(name);
    for (char& c : upper) c = upperAscii(c);
    auto it = byName.find(upper);
    if (it == byName.end()) return false;
    id = it->second->id;
    // Only a name without lower-case letters replaces the cache, so "LEN" is stored while "Len"
    // goes through the map each time.
    if (isUpperSpelling(name)) {
        cachedName.assign(name);
        cachedId = id;
    }
    return true;
}

bool NBaPropNameTable::getName(std::int32_t id, std::string& name)
{
    // Always the table's own spelling (a cached upper-case spelling that a
    // caller of getId gave would make a later lookup by id depend on what
    // was asked before).
    if (id < 0 || id > 0xFFFF) return false;
    // The range test must come before this narrowing: 65542 would otherwise wrap to 6 and be
    // answered with "len".
    auto it = byId.find(static_cast<std::uint16_t>(id));
    if (it == byId.end()) return false;
    name = it->second;
    cachedName = name;
    cachedId = id;
    return true;
}
