// What the connection learns about tables from the driver's catalog and
// column descriptions, kept until its caches are cleared: the primary key
// and indexes of a table (SQLPrimaryKeys, SQLStatistics) by probe key, and
// the described bind information of a class by class descriptor. The
// functions that fill and read them are members of NDbClass
// (index_info.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/session_services.h"
#include "odbc/binders.h"
#include "odbc/statement.h"

class NBwClDesc;

// One index or primary key of a table, with its column records.
using NDbIndexInfo = NBwIndexInfo;
using NDbIndexColumn = NBwIndexColumn;
// A table's indexes: the primary key first, then the indexes in the order
// of the catalog's rows.
using NDbIndexInfoList = NBwIndexInfoList;

// Index information by probe key (table name, the character of code 1,
// qualifier, owner); null answers are kept too.
class NDbIndexInfoCache {
public:
    static constexpr std::uint32_t bucketCount = 17;

    // The bucket of a key: 0 for the empty key, else first byte + 256 x
    // last byte + 16 x length, the bytes signed, as an unsigned 32-bit
    // number modulo the bucket count.
    static std::uint32_t bucketOf(std::string_view key) noexcept;
    static std::string probeKey(const std::string& table, const std::string& qualifier, const std::string& owner);

    // The entry of the key, or null when the key has none (an entry may
    // hold a null answer).
    const std::unique_ptr<NDbIndexInfoList>* find(const std::string& key) const;
    const NDbIndexInfoList* store(const std::string& key, std::unique_ptr<NDbIndexInfoList> answer);
    void clear() noexcept;
    std::size_t size() const noexcept;

private:
    using Entry = std::pair<std::string, std::unique_ptr<NDbIndexInfoList>>;
    std::array<std::vector<Entry>, bucketCount> buckets;
};

// Described bind information by class descriptor; null answers are kept
// too. An entry remembers the class name, so that a descriptor made later
// at the address of a destroyed one never finds the old answer.
class NDbDynBindInfoCache {
public:
    struct Entry {
        std::string className;
        std::unique_ptr<NDbDynBindInfoMap> map;
    };

    const Entry* find(const NBwClDesc& descriptor) const;
    const NDbDynBindInfoMap* store(const NBwClDesc& descriptor, std::unique_ptr<NDbDynBindInfoMap> map);
    void clear() noexcept;
    std::size_t size() const noexcept { return entries.size(); }

private:
    std::map<const NBwClDesc*, Entry> entries;
};
