// Set-up of the query tests: both built-in dictionaries and a small
// application dictionary (a class tree Party > Customer > VipCustomer on one
// table, addresses, orders and order lines, a language-text attribute),
// parsed from memory; a session core that also answers the query
// description's own questions; a connection whose quote character, database
// kind and indexes a test sets.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cl_desc_support.h"
#include "metadata/sel_info.h"

namespace mdtest {

inline const char* const queryDictionary = R"(
DOMAIN QName { PARENT PDomChar; len = 40; }
DOMAIN QCity { PARENT PDomChar; len = 40; nil = "N_SET_ALLOWED#-"; }
DOMAIN QMoney { PARENT PDomBCD; precision = 12; scale = 2; }

QYX Party {
    TABLE party;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN QName; }
    ATTR city { DOMAIN QCity; }
}
CLASS Customer {
    PARENT Party;
    ATTR age { DOMAIN PDomInt32; }
    ATTR birth { DOMAIN PDomDate; }
    ATTR photo { DOMAIN PDomBlob; }
    ATTR note { DOMAIN QName; NONPERSISTENT; }
    ATTR homeId { DOMAIN PDomInt32; COLUMN home_id; }
    ATTR homeCity { DOMAIN QName; REFPATH "home.city"; }
    ATTR label { DOMAIN QName; MLTF custtext; }
    ATTR blocked { DOMAIN PDomBoolean; }
    REF home { QYX Address; SIMPLE; FROM homeId TO id; }
}
CLASS VipCustomer {
    PARENT Customer;
    ATTR level { DOMAIN PDomInt32; }
}
QYX Address {
    TABLE address;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR street { DOMAIN QName; }
    ATTR city { DOMAIN QName; }
    ATTR zip { DOMAIN QName; COLUMN zip_code; }
}
QYX Order {
    TABLE orders;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR customer { DOMAIN PDomInt32; }
    ATTR total { DOMAIN QMoney; }
    ATTR placed { DOMAIN PDomTimestamp; }
    REF buyer { QYX Customer; SIMPLE; FROM customer TO id; }
}
QYX OrderLine {
    TABLE orderline;
    NOCLASSID;
    ATTR orderId { KEY; DOMAIN PDomInt32; COLUMN order_id; }
    ATTR position { KEY; DOMAIN PDomInt32; }
    ATTR qty { DOMAIN PDomInt32; }
}
)";

class QueryConnection : public TestConnection {
public:
    char getIdentifierQuote() const override { return quote; }
    std::int32_t getOuterJoinType() const override { return outerJoin; }
    std::int32_t getDatabaseType() const override { return database; }
    // The products whose presettings choose the SQL clause take it; any
    // other connection answers the form a test set.
    std::int32_t getLikeEscapeForm() const override
    {
        const bool sqlForm = database == VxInformix || database == VxOracle || database == VxAnywhere;
        return sqlForm ? LikeEscapeSql : likeEscapeForm;
    }

    char quote = '\0';
    std::int32_t outerJoin = 0;
    std::int32_t database = 0;
};

class QuerySession : public SessionServicesDouble {
public:
    NBwClPoolLink& getClassPool() override { return pool; }
    NBwConnectionLink* getConnection() override { return &connection; }
    void countStatistic(VxStatistics) override {}
    void newPlainObject(NBwClDesc&, SPtr<NBwClass>&, std::int32_t) override {}

    std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor) override
    {
        return subsidiaryClasses.count(descriptor.getName()) ? 1 : 0;
    }
    std::string getTableName(const std::string& table, std::int32_t mode) override
    {
        return mode == 1 ? owner + table : table;
    }

    TestPool pool{*this};
    QueryConnection connection;
    std::set<std::string> subsidiaryClasses;
    std::string owner;
};

class QueryTest : public MetadataTest {
protected:
    void SetUp() override
    {
        MetadataTest::SetUp();
        const auto resource = qyx::platform::findResource("DICTIONARIES", 134);
        ASSERT_TRUE(resource.has_value());
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(resource->data(), resource->size()), 1)
            << NDdManager::instance().getMessages();
        parseDictionary(queryDictionary);
    }
    void TearDown() override
    {
        NBwClDesc::releaseStatics();
        core.pool.descriptors.clear();
        MetadataTest::TearDown();
    }

    SPtr<NBwClDesc> desc(const std::string& className) { return core.pool.getClassDescriptor(className); }

    // An ordinary query of the class: all objects, columns mode 1.
    SPtr<NBaSelInfo> query(const std::string& className)
    {
        return SPtr<NBaSelInfo>(new NBaSelInfo(desc(className), VxSelectAll, 1, 0));
    }

    static std::string sql(NBaSelInfo& q)
    {
        std::string text;
        if (q.getWhere() != nullptr) q.getWhere()->write(q, text, 0);
        return text;
    }
    static std::string logical(NBaSelInfo& q)
    {
        std::string text;
        if (q.getWhere() != nullptr) q.getWhere()->write(q, text, 1);
        return text;
    }

    // The message id of a code that addWhereText returned.
    static std::int32_t messageOf(std::int32_t code) { return code & 0x7FFFFFFF; }

    QuerySession core;
};

}  // namespace mdtest
