// The fixture of the tests that drive connected sessions by ProgID: a fresh
// database of each kind with the framework tables and a fixture's tables, a
// fresh copy of the server, and a client of each binding.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "odbc/odbc_support.h"
#include "server/client_support.h"

namespace clienttest {

using odbctest::TestDatabase;
using sessiontest::FreshServer;

inline std::string fixtureDictionary(const std::string& name)
{
    return std::string(QYX_FIXTURES_DIR) + "/dictionary/" + name;
}

using ClientParam = std::tuple<Binding, TestDatabase::Kind>;

inline std::string clientParamName(const testing::TestParamInfo<ClientParam>& info)
{
    return std::string(sessiontest::bindingName(std::get<0>(info.param))) + "_" +
           odbctest::kindName(std::get<1>(info.param));
}

// `fixture` names the dictionary "<fixture>.dd" and its table scripts
// "sql/<fixture>_sqlite.sql" and "sql/<fixture>_postgresql.sql".
class ConnectedClientTest : public testing::TestWithParam<ClientParam> {
protected:
    explicit ConnectedClientTest(std::string fixture) : fixture_(std::move(fixture)) {}

    void SetUp() override
    {
        database.emplace(std::get<1>(GetParam()));
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set";
        const bool sqlite = std::get<1>(GetParam()) == TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->runScript("sql/" + fixture_ + (sqlite ? "_sqlite.sql" : "_postgresql.sql"));
        ASSERT_TRUE(server.registered());
        server.setTrace(2);
    }

    bool sqlite() const { return std::get<1>(GetParam()) == TestDatabase::SQLite; }

    // A new session by ProgID, not connected.
    Ref<IDispatch> newSession()
    {
        IVxSession* made = server.create();
        EXPECT_NE(made, nullptr);
        return Ref<IDispatch>(made);
    }
    // A new session connected to the test's database; the first one adds
    // the fixture dictionary (one dictionary for the server copy).
    Ref<IDispatch> connectedSession()
    {
        Ref<IDispatch> session = newSession();
        if (!session) return session;
        EXPECT_EQ(client.put(session.get(), "DataSource", ""), S_OK);
        EXPECT_EQ(client.put(session.get(), "DatabaseConnectionString", database->getConnectString()), S_OK);
        EXPECT_EQ(client.put(session.get(), "CompanyId", "000"), S_OK);
        EXPECT_EQ(client.call(session.get(), "connectToDatabase"), S_OK) << server.trace();
        if (!dictionaryAdded_) {
            EXPECT_EQ(client.call(session.get(), "addDictionary", {fixtureDictionary(fixture_ + ".dd")}), S_OK)
                << server.trace();
            dictionaryAdded_ = true;
        }
        return session;
    }

    FreshServer server;
    std::optional<TestDatabase> database;
    odbctest::DriverLeaksIgnored driverLeaks;
    Client client{std::get<0>(GetParam())};

private:
    std::string fixture_;
    bool dictionaryAdded_ = false;
};

}  // namespace clienttest
