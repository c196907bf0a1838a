// The table of the dictionary's property names and their ids (1 to 54),
// matched without regard to case. One process-wide instance, built on first
// use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct NBaPropNameEntry {
    const char* name;
    std::int32_t id;
};

class NBaPropNameTable {
public:
    static constexpr int entryCount = 54;

    // The instance loaded with the 54 entries.
    static NBaPropNameTable& instance();

    // Enters every entry: the upper-cased name maps to the entry, the id to
    // the name.
    void load(const NBaPropNameEntry* entries, int count);

    // The id of a name in any letter case.
    bool getId(std::string_view name, std::int32_t& id);
    // The table's spelling of an id's name.
    bool getName(std::int32_t id, std::string& name);

private:
    std::unordered_map<std::string, const NBaPropNameEntry*> byName;
    std::unordered_map<std::uint16_t, const char*> byId;
    std::string cachedName;
    std::int32_t cachedId = 0;
    std::string upper;  // scratch for the upper-cased key, capacity reused
};
