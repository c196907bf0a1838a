// What the statement tests share: the built-in dictionaries and a small
// application dictionary, a session core that serves both the persistence
// library and the descriptors and queries (class pool, statistics,
// subsidiaries, table names, the real connection), statements that drop
// their own handles, a stand-in result list, and a connected fixture whose
// database holds the tables of the dictionary's classes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "faulty_calls.h"
#include "foundation/current_session.h"
#include "metadata/class_data.h"
#include "metadata/query_support.h"
#include "metadata/sel_info.h"
#include "odbc/binders.h"
#include "odbc/object_list.h"
#include "odbc/statement_set.h"
#include "odbc_support.h"
#include "platform/resources.h"

namespace odbctest {

inline const char* const statementDictionary = R"(
QYX R { TABLE r; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } ATTR ra { DOMAIN PDomInt32; } }
QYX P { PARENT R; TABLE p; NOCLASSID; TABLEOWNER; ATTR pa { DOMAIN PDomInt32; } }
QYX C { PARENT P; TABLE c; NOCLASSID; TABLEOWNER; ATTR ca { DOMAIN PDomInt32; } }
QYX X { TABLE xy; ATTR id { KEY; DOMAIN PDomInt32; } ATTR xa { DOMAIN PDomInt32; } }
QYX Y { PARENT X; ATTR ya { DOMAIN PDomInt32; } }
QYX T { TABLE t; ATTR id { KEY; DOMAIN PDomInt32; } ATTR tname { DOMAIN PDomChar; len = 10; } }
QYX U { PARENT T; TABLE u; TABLEOWNER; ATTR ua { DOMAIN PDomChar; len = 10; } }
QYX V { PARENT T; TABLE v; TABLEOWNER; ATTR va { DOMAIN PDomInt32; } }
QYX D0 { TABLE d0; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX D1 { PARENT D0; TABLE d1; TABLEOWNER; ATTR a1 { DOMAIN PDomInt32; } }
QYX D2 { PARENT D1; TABLE d2; TABLEOWNER; ATTR a2 { DOMAIN PDomInt32; } }
QYX D3 { PARENT D0; TABLE d3; TABLEOWNER; ATTR a3 { DOMAIN PDomInt32; } }
QYX NR { TABLE nr; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } ATTR nra { DOMAIN PDomInt32; } }
QYX NS { PARENT NR; TABLE ns; ATTR nsa { DOMAIN PDomInt32; } }
QYX N { TABLE n; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } ATTR na { DOMAIN PDomChar; len = 10; } }
VIEW NV { MAINOBJECT N; ATTR id { KEY; DOMAIN PDomInt32; } ATTR na { DOMAIN PDomChar; len = 10; } }
QYX Leaf { TABLE leaf; NOCLASSID; LEAFONLYSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } ATTR lname { DOMAIN PDomChar; len = 10; } }
QYX Group { TABLE grp; GROUPONLYSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Multi { TABLE multi; MULTILEVELSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX W { TABLE w; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } ATTR txt { DOMAIN PDomChar; len = 5; } }
QYX Checked {
    TABLE checked;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR exact18 { DOMAIN PDomChar; len = 10; COLUMN abcdefghijklmnopqr; }
    ATTR long19 { DOMAIN PDomChar; len = 10; COLUMN abcdefghijklmnopqrs; }
    ATTR counter { DOMAIN PDomInt32; COLUMN dec_count; }
}
DOMAIN MoneyDomain { PARENT PDomBCD; precision = 10; scale = 2; }
QYX Money { TABLE money; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } ATTR wide { DOMAIN MoneyDomain; } ATTR narrow { DOMAIN MoneyDomain; } }
)";

// The session core as the statements, the descriptors and the queries
// reach it. Subsidiary ids are found for the classes named in
// subsidiaryClasses, with the texts below.
class StatementSession : public TestSession, public mdtest::QuerySession {
public:
    std::string getTableName(const std::string& name, std::int32_t mode) override
    {
        return TestSession::getTableName(name, mode);
    }
    std::int32_t hasSubsidiaryIds(NBwClDesc& descriptor) override
    {
        return QuerySession::hasSubsidiaryIds(descriptor);
    }
    std::int32_t getSubsidiaryMode(NBwClDesc& descriptor) override
    {
        return hasSubsidiaryIds(descriptor) ? descriptor.getSubsidiaryMode() : 0;
    }
    std::string getSubsidiaryRootId(NBwClDesc&) override { return subsidiaryId; }
    std::string getSubsidiaryGroupId(NBwClDesc&) override { return groupId; }
    NBwConnectionLink* getConnection() override { return TestSession::connection; }
    void countStatistic(VxStatistics counter) override { ++statistics.at(static_cast<std::size_t>(counter)); }

    std::string subsidiaryId;
    std::string groupId;
    std::array<std::uint32_t, VxStatisticsLastEntry> statistics{};
};

// The built-in dictionaries and the statement dictionary, parsed for the
// lifetime of the object.
class StatementDictionary {
public:
    explicit StatementDictionary(const std::string& text = statementDictionary)
    {
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
        parseResource(133);
        NBwDomain::createPrimitiveDomains();
        parseResource(134);
        NDdManager::instance().clearMessages();
        ok = NDdManager::instance().parseBuffer(text) == 1;
    }
    StatementDictionary(const StatementDictionary&) = delete;
    StatementDictionary& operator=(const StatementDictionary&) = delete;
    ~StatementDictionary()
    {
        NBwClDesc::releaseStatics();
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
    }
    bool ok = false;

private:
    void parseResource(std::int32_t id)
    {
        const auto resource = qyx::platform::findResource("DICTIONARIES", id);
        NDdManager::instance().clearMessages();
        if (resource) NDdManager::instance().parseBuffer(resource->data(), resource->size());
    }
};

// A statement of the tests: it drops its handle when it goes.
class OwnedStatm : public NDbStatm {
public:
    using NDbStatm::NDbStatm;
    ~OwnedStatm() override
    {
        if (getHstmt() != SQL_NULL_HSTMT && getConnection() != nullptr) getConnection()->dropStmt(getHstmt());
    }
};

// A stand-in result list with subsidiary settings of its own; it prepares
// its SELECT when asked to.
class StandInList : public NDbObjList {
public:
    StandInList(NDbStatmSet& set, const SPtr<NBwClDesc>& descriptor, std::int32_t mode_ = 0, std::string subsidiary = "",
                std::string group = "")
        : NDbObjList(set.getSession(), &set, descriptor, mode_, subsidiary, group), mode(mode_),
          subsidiaryId(std::move(subsidiary)), groupId(std::move(group))
    {
    }
    ~StandInList() override
    {
        if (getHstmt() != SQL_NULL_HSTMT) getConnection()->dropStmt(getHstmt());
    }
    std::int32_t subsidiaryModeOf(NBwClDesc&) override { return mode; }
    void subsidiarySettingsOf(NBwClDesc&, std::int32_t& m, std::string& s, std::string& g) override
    {
        m = mode;
        s = subsidiaryId;
        g = groupId;
    }
    void prepare(NBaSelInfo& query, std::int32_t, std::int32_t) override
    {
        sql.clear();
        const std::int32_t where = makeSelect(sql, query, "");
        query.writeWhere(sql, where, 0);
        if (!prepareHandle) return;
        if (getConnection()->allocStmt(getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
        if (getConnection()->prepareStmt(getHstmt(), sql) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    }

    std::int32_t mode;
    std::string subsidiaryId;
    std::string groupId;
    std::string sql;
    bool prepareHandle = false;
};

// A connection to a fresh database of the test's kind holding fwdummy and
// the tables of the statement dictionary, with the trace in a file; the
// dictionaries parsed. Settings for the connect are made in configure().
class StatementTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dictionary.ok) << NDdManager::instance().getMessages();
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript("sql/fwdummy.sql");
        database->runScript("sql/statements.sql");
        // Decimals are text on SQLite.
        database->exec(isSqlite() ? "CREATE TABLE money (id INTEGER NOT NULL PRIMARY KEY, wide VARCHAR(12), narrow VARCHAR(10))"
                                  : "CREATE TABLE money (id INTEGER NOT NULL PRIMARY KEY, wide NUMERIC(10,2), "
                                    "narrow NUMERIC(10,2))");
        configure();
        settings.traceToFile();
        session.TestSession::connection = &connection;
        ASSERT_EQ(connection.connect(&session, "", "", "", database->getConnectString()), 1);
    }
    void TearDown() override
    {
        connection.clearCaches();
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
        session.pool.descriptors.clear();
    }
    virtual void configure() {}

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }
    SPtr<NBwClDesc> desc(const std::string& className) { return session.pool.getClassDescriptor(className); }
    SPtr<NBaSelInfo> query(const std::string& className)
    {
        return SPtr<NBaSelInfo>(new NBaSelInfo(desc(className), VxSelectAll, 1, 0));
    }

    // Prepares the statement's SELECT of the query, binds its columns and
    // fetches every rowset; the records of all rows in the select mode.
    std::vector<SPtr<NBwClassData>> fetchAll(NDbStatm& statm, NBaSelInfo& selection, std::int32_t mode,
                                             std::int32_t* rowsets = nullptr)
    {
        std::vector<SPtr<NBwClassData>> records;
        std::string sql;
        const std::int32_t where = statm.makeSelect(sql, selection, "");
        selection.writeWhere(sql, where, 0);
        lastSql = sql;
        EXPECT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
        EXPECT_EQ(connection.prepareStmt(statm.getHstmt(), sql), SQL_SUCCESS) << sql;
        statm.bindColumns();
        EXPECT_TRUE(SQL_SUCCEEDED(connection.doSQLSetStmtOption(statm.getHstmt(), SQL_ROWSET_SIZE,
                                                                 static_cast<SQLULEN>(statm.getRowsetSize()))));
        EXPECT_EQ(connection.doSQLExecute(statm.getHstmt()), SQL_SUCCESS) << sql;
        for (;;) {
            SQLULEN rows = 0;
            const SQLRETURN rc = connection.doSQLExtendedFetch(statm.getHstmt(), SQL_FETCH_NEXT, 0, &rows,
                                                               statm.getRowStatus().data());
            if (rc == SQL_NO_DATA_FOUND) break;
            EXPECT_TRUE(SQL_SUCCEEDED(rc));
            if (!SQL_SUCCEEDED(rc)) break;
            if (rowsets != nullptr) ++*rowsets;
            for (SQLULEN r = 0; r < rows; ++r) {
                SPtr<NBwClassData> data;
                statm.makeClassData(mode, statm.getClassDesc(), data, static_cast<std::int32_t>(r));
                statm.setDerivedValues(*data, static_cast<std::int32_t>(r));
                records.push_back(data);
            }
        }
        return records;
    }

    // The text of an attribute of a record ("NULL" for a null value).
    static std::string textOf(NBwClassData& data, const std::string& attribute)
    {
        SPtr<NBwData> value = data.getValue(data.getDesc()->getAttrIndex(attribute));
        return value->isNull() ? std::string("NULL") : value->textValue();
    }

    StatementDictionary dictionary;
    TestSettings settings;
    std::optional<TestDatabase> database;
    StatementSession session;
    ScopedCurrentSession current{&session};
    FaultyCalls calls;
    NDbClass connection{calls};
    std::string lastSql;
};

}  // namespace odbctest
