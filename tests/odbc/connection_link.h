// The SQL writer's connection services answered by a real connection, for
// the tests that run written SQL. The connection serves them itself; this
// adapter forwards every question to it.
#pragma once

#include <cstdint>
#include <string>

#include "metadata/data.h"
#include "metadata/session_services.h"
#include "odbc/connection.h"

namespace odbctest {

// Implements the link interface over an NDbClass that it refers to but does not own, so code
// written against the interface runs on a live connection. Nothing is cached or translated on the
// way: return values, by-reference results such as sqlType and the pointer from getIndexInfo are
// the connection's own.
class ConnectionLink : public NBwConnectionLink {
public:
    explicit ConnectionLink(NDbClass& connection) : link(connection) {}

    char getIdentifierQuote() const override { return link.getIdentifierQuote(); }
    std::int32_t getOuterJoinType() const override { return link.getOuterJoinType(); }
    std::int32_t getDatabaseType() const override { return link.getDatabaseType(); }
    const NBwIndexInfoList* getIndexInfo(const std::string& table) override { return link.getIndexInfo(table); }
    std::int32_t uniqueIndexOnKey(NBwClDesc& descriptor) override { return link.uniqueIndexOnKey(descriptor); }
    std::int32_t uniqueIndexOnUniques(NBwClDesc& descriptor) override { return link.uniqueIndexOnUniques(descriptor); }
    std::int32_t getDynBindInfo(const NBwAttrInfo& attribute, std::int32_t& sqlType) override
    {
        return link.getDynBindInfo(attribute, sqlType);
    }
    std::int32_t isTypeSupported(std::int32_t typeCode) override { return link.isTypeSupported(typeCode); }
    std::int32_t getLikeEscapeForm() const override { return link.getLikeEscapeForm(); }
    std::string makeSqlValue(const NBwAttrInfo& attribute, NBwData& value) override
    {
        return link.makeSqlValue(attribute, value);
    }
    std::int32_t doesMatch(const std::string& whereText) override { return link.doesMatch(whereText); }

private:
    // Bound to the interface part of the connection, so doesMatch with one argument picks the
    // interface's overload and not the one that also takes a class name. The connection must
    // outlive this object.
    NBwConnectionLink& link;
};

}  // namespace odbctest
