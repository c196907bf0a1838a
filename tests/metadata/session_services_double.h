// A double of the session services beside the class pool and the
// connection, for the tests of the descriptors and of the objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/session_services.h"

namespace mdtest {

// The session services that most tests do not look at: no subsidiary ids,
// the languages a test sets, "'" as literal quote, table names as they are,
// no call-back object.
class SessionServicesDouble : public NBwSessionLink {
public:
    std::int32_t hasSubsidiaryIds(NBwClDesc&) override { return 0; }
    const std::vector<std::string>& getLanguageIds() override { return languages; }
    std::string getLiteralQuote() override { return "'"; }
    std::string getTableName(const std::string& table, std::int32_t) override { return table; }
    std::int32_t callVbHook(const std::string&, std::string&, std::int32_t, bool&) override { return 0; }

    std::vector<std::string> languages;
};

}  // namespace mdtest
