// The SQL writer's connection services answered by a real connection, for
// the tests that run written SQL: quote, outer-join type, LIKE escape form,
// database kind, type support and doesMatch come from what the connection
// learned at connect; it has no index information and no dynamic binding.
#pragma once

#include <cstdint>
#include <string>

#include "metadata/data.h"
#include "metadata/session_services.h"
#include "odbc/connection.h"

namespace odbctest {

class ConnectionLink : public NBwConnectionLink {
public:
    explicit ConnectionLink(NDbClass& connection) : connection(connection) {}

    char getIdentifierQuote() const override { return connection.getIdentifierQuote(); }
    std::int32_t getOuterJoinType() const override { return connection.getOuterJoinType(); }
    std::int32_t getDatabaseType() const override { return connection.getDbmsKind(); }
    const NBwIndexInfoList* getIndexInfo(const std::string&) override { return nullptr; }
    std::int32_t uniqueIndexOnKey(NBwClDesc&) override { return 0; }
    std::int32_t uniqueIndexOnUniques(NBwClDesc&) override { return 0; }
    std::int32_t getDynBindInfo(const NBwAttrInfo&, std::int32_t&) override { return 0; }
    std::int32_t isTypeSupported(std::int32_t typeCode) override { return connection.isTypeSupported(typeCode); }
    std::int32_t getLikeEscapeForm() const override { return connection.getLikeEscapeForm(); }
    std::string makeSqlValue(const NBwAttrInfo&, NBwData& value) override { return value.textValue(); }
    std::int32_t doesMatch(const std::string& whereText) override { return connection.doesMatch("", whereText); }

private:
    NDbClass& connection;
};

}  // namespace odbctest
