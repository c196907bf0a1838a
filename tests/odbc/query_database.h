// Queries of the metadata layer run on the real databases: the tables of the
// metadata tests' query dictionary on a fresh SQLite file or PostgreSQL
// database, a session core whose connection services come from the real
// connection, and runQuery, which builds a query of a class from a where or
// query text (or a restriction list) through the metadata layer, writes its
// SQL, runs it and gives the keys of the rows found (or the error).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata/query_support.h"
#include "metadata/sel_info.h"
#include "metadata/selection.h"
#include "odbc/connection.h"
#include "odbc_support.h"

namespace odbctest {

// The session core of the queries: the class pool of the metadata tests and
// the real connection.
class QueryDatabaseSession : public NBwSessionLink {
public:
    explicit QueryDatabaseSession(NDbClass& connection) : connection(connection) {}

    NBwClPoolLink& getClassPool() override { return pool; }
    NBwConnectionLink* getConnection() override { return &connection; }
    void countStatistic(VxStatistics) override {}
    void newPlainObject(NBwClDesc&, SPtr<NBwClass>&, std::int32_t) override {}

    std::int32_t hasSubsidiaryIds(NBwClDesc&) override { return 0; }
    const std::vector<std::string>& getLanguageIds() override { return languages; }
    std::string getLiteralQuote() override { return connection.getLiteralQuote(); }
    std::string getTableName(const std::string& table, std::int32_t mode) override
    {
        return mode == 1 ? quoted(table) : table;
    }
    std::int32_t callVbHook(const std::string&, std::string&, std::int32_t, bool&) override { return 0; }
    std::string quoted(const std::string& name) const
    {
        const char quote = connection.getIdentifierQuote();
        return quote == 0 ? name : std::string(1, quote) + name + std::string(1, quote);
    }

    NDbClass& connection;
    mdtest::TestPool pool{*this};
    std::vector<std::string> languages{"en"};
};

// What a query run gave.
struct QueryRun {
    std::int32_t refused = 0;  // the code addWhereText answered, or the id of an error raised
    std::string sql;           // the statement run
    std::vector<std::string> keys;  // the key of each row found ("/" between key values), in key order
    std::string error;              // SQLSTATE and message when the statement failed
    bool ran() const { return refused == 0 && error.empty(); }
};

class QueryDatabaseTest : public mdtest::MetadataTest, public ::testing::WithParamInterface<TestDatabase::Kind> {
protected:
    // The classes of the query dictionary that have tables of their own, and
    // those stored in the tables of their parents.
    static inline const std::vector<std::string> dictionaryClasses = {"Party",   "Customer", "VipCustomer",
                                                                      "Address", "Order",    "OrderLine"};

    void SetUp() override
    {
        MetadataTest::SetUp();
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        const auto resource = qyx::platform::findResource("DICTIONARIES", 134);
        ASSERT_TRUE(resource.has_value());
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(resource->data(), resource->size()), 1)
            << NDdManager::instance().getMessages();
        parseDictionary(mdtest::queryDictionary);
        database->runScript("sql/fwdummy.sql");
        connect();
        createTables();
    }
    void TearDown() override
    {
        NBwClDesc::releaseStatics();
        core.pool.descriptors.clear();
        if (connection.getHenv() != SQL_NULL_HENV) {
            connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_ROLLBACK);
            connection.disconnect();
        }
        MetadataTest::TearDown();
    }

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }
    SPtr<NBwClDesc> desc(const std::string& className) { return core.pool.getClassDescriptor(className); }

    void connect()
    {
        dbSession.connection = &connection;
        ASSERT_EQ(connection.connect(&dbSession, "", "", "", database->getConnectString()), 1);
    }
    // New sessions of the PostgreSQL database start with
    // standard_conforming_strings off; the connection connects again.
    void turnStandardConformingStringsOffByDefault()
    {
        ASSERT_FALSE(isSqlite());
        database->exec("ALTER DATABASE " + database->serverDatabaseName() + " SET standard_conforming_strings = off");
        ASSERT_EQ(database->queryText("SHOW standard_conforming_strings"), "off");
        ASSERT_EQ(connection.disconnect(), 1);
        connect();
    }

    // The SQL type of a column of the attribute on this database.
    std::string columnType(const NBwAttrInfo& attribute) const
    {
        const std::string primitive = attribute.getDomain()->getPrimitiveName();
        if (primitive == "PDomInt16" || primitive == "PDomUInt16" || primitive == "PDomInt32" ||
            primitive == "PDomBoolean" || primitive == "PDomAction") {
            return "INTEGER";
        }
        if (primitive == "PDomBCD" || primitive == "PDomCurrency") return isSqlite() ? "VARCHAR(22)" : "NUMERIC(20,4)";
        if (primitive == "PDomDouble") return "DOUBLE PRECISION";
        if (primitive == "PDomDate") return "DATE";
        if (primitive == "PDomTime") return "TIME";
        if (primitive == "PDomTimestamp") return "TIMESTAMP";
        if (primitive == "PDomBlob") return isSqlite() ? "BLOB" : "BYTEA";
        return "VARCHAR(" + std::to_string(attribute.getLength() > 0 ? attribute.getLength() : 255) + ")";
    }

    // One table per table name of the dictionary's classes, with the class id
    // column and a column per stored attribute of every class kept in it.
    void createTables()
    {
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> tables;
        auto addColumn = [&](const std::string& table, const std::string& column, const std::string& type) {
            auto& columns = tables[table];
            for (const auto& existing : columns) {
                if (existing.first == column) return;
            }
            columns.emplace_back(column, type);
        };
        for (const std::string& className : dictionaryClasses) {
            const SPtr<NBwClDesc> d = desc(className);
            if (d->getHasClassId()) addColumn(d->getTable(), "classid", "VARCHAR(20)");
            for (std::int32_t i = 0; i < d->getAttrCount(); ++i) {
                const SPtr<NBwAttrInfo> attribute = d->getAttrInfo(i);
                if (!attribute->isPersistent() || !attribute->getRefPath().empty() || attribute->getColumn().empty() ||
                    attribute->getMltfRefIndex() >= 0) {
                    continue;
                }
                addColumn(d->getTable(), attribute->getColumn(), columnType(*attribute));
            }
        }
        for (const auto& [table, columns] : tables) {
            std::string ddl = "CREATE TABLE " + core.quoted(table) + " (";
            for (std::size_t i = 0; i < columns.size(); ++i) {
                ddl += (i > 0 ? ", " : "") + core.quoted(columns[i].first) + " " + columns[i].second;
            }
            database->exec(ddl + ")");
        }
    }

    // Runs an INSERT of the table with the values given as SQL texts.
    void insert(const std::string& table, const std::vector<std::pair<std::string, std::string>>& values)
    {
        std::string columns;
        std::string texts;
        for (const auto& [column, text] : values) {
            columns += (columns.empty() ? "" : ", ") + core.quoted(column);
            texts += (texts.empty() ? "" : ", ") + text;
        }
        // On the connection, whose presettings decide how literals read.
        ASSERT_EQ(execOn(connection.getHdbc(),
                         "INSERT INTO " + core.quoted(table) + " (" + columns + ") VALUES (" + texts + ")"),
                  SQL_SUCCESS);
        ASSERT_EQ(connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_COMMIT), SQL_SUCCESS);
    }
    // The literal of a text value, written by the one literal writer.
    static std::string literal(const std::string& value)
    {
        std::string text;
        NBaSelInfo::writeLiteral(text, value, NBwConnectionLink::TypeText, "'");
        return text;
    }
    // A row of the party table: a customer with name and city.
    void insertCustomer(std::int32_t id, const std::string& name, const std::string& city)
    {
        insert("party", {{"classid", "'Customer'"},
                         {"id", std::to_string(id)},
                         {"name", literal(name)},
                         {"city", literal(city)}});
    }

    // A query of the class over the text (a where text or a whole query
    // text, as addWhereText takes it) run on the database.
    QueryRun runQuery(const std::string& className, const std::string& text)
    {
        QueryRun run;
        SPtr<NBaSelInfo> query(new NBaSelInfo(desc(className), VxSelectAll, 1, 0));
        try {
            run.refused = query->addWhereText(*desc(className), text);
        } catch (const NBaException& e) {
            run.refused = e.errorCode;
        }
        if (run.refused != 0) return run;
        return runBuilt(*query, run);
    }
    // A query of the class over the restriction list, taken through its
    // wildcard copy as a container takes it.
    QueryRun runSelection(const std::string& className, const NBaSelection& selection)
    {
        QueryRun run;
        SPtr<NBaSelInfo> query(new NBaSelInfo(desc(className), VxSelectAll, 1, 0));
        try {
            const SPtr<NBaSelection> copy(new NBaSelection(selection, ""));
            query->addSelection(*desc(className), copy.get());
        } catch (const NBaException& e) {
            run.refused = e.errorCode;
            return run;
        }
        return runBuilt(*query, run);
    }

    // SELECT of the main class's key columns (without the class id) over the
    // query's FROM elements and its where tree, ordered by the key.
    QueryRun& runBuilt(NBaSelInfo& query, QueryRun& run)
    {
        std::string where;
        try {
            query.writeWhere(where, 0, 0);
        } catch (const NBaException& e) {
            run.refused = e.errorCode;
            return run;
        }
        NBwClDesc& mainClass = *query.getMainClass();
        const std::string mainAlias = query.getMainFromElt()->getAlias(query, mainClass);
        std::string columns;
        SQLUSMALLINT keyCount = 0;
        for (std::int32_t i = 0; i < mainClass.getAttrCount(); ++i) {
            const SPtr<NBwAttrInfo> attribute = mainClass.getAttrInfo(i);
            if (!attribute->isKey() || attribute->getColumn() == "classid") continue;
            columns += (columns.empty() ? "" : ", ") + mainAlias + "." + core.quoted(attribute->getColumn());
            ++keyCount;
        }
        std::string from;
        for (std::int32_t i = 0; i < query.getFromEltCount(); ++i) {
            NBaSelFromElt* element = query.getFromElt(i);
            if (element->getKind() != NBaSelFromElt::kindQuery) continue;
            NBwClDesc& cls = *element->getClassDesc();
            from += (from.empty() ? "" : ", ") + core.getTableName(cls.getTable(), 1) + " " +
                    element->getAlias(query, cls);
        }
        run.sql = "SELECT " + columns + " FROM " + from + where + " ORDER BY " + columns;

        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (connection.odbc().allocStmt(connection.getHdbc(), &stmt) != SQL_SUCCESS) {
            run.error = "no statement handle";
            return run;
        }
        SQLRETURN rc = connection.doSQLExecDirect(stmt, run.sql);
        while (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            rc = connection.doSQLFetch(stmt);
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
            std::string key;
            for (SQLUSMALLINT column = 1; column <= keyCount; ++column) {
                char value[256] = {};
                SQLLEN indicator = 0;
                connection.doSQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &indicator);
                key += (column > 1 ? "/" : "") + std::string(indicator == SQL_NULL_DATA ? "NULL" : value);
            }
            run.keys.push_back(key);
        }
        if (rc != SQL_NO_DATA_FOUND) {
            std::string state;
            std::string message;
            connection.getSqlError(state, message, 0);
            run.error = "(" + state + ") " + message;
        }
        connection.doSQLFreeStmt(stmt, SQL_DROP);
        // The read's implicit transaction ends.
        connection.odbc().transact(connection.getHenv(), connection.getHdbc(), SQL_ROLLBACK);
        return run;
    }

    TestSettings settings;
    std::optional<TestDatabase> database;
    NDbClass connection;
    TestSession dbSession;
    QueryDatabaseSession core{connection};
};

}  // namespace odbctest
