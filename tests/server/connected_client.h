// The fixture of the tests that drive connected sessions by ProgID: a fresh
// database of each kind with the framework tables and a fixture's tables, a
// fresh copy of the server, and a client of each binding.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "metadata/cl_desc.h"
#include "metadata/domain.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "odbc/odbc_support.h"
#include "server/client_support.h"
#include "server/session_object.h"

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

// The dictionary that the first session adds and the table scripts of each
// database (below the fixtures folder).
struct ClientFixture {
    std::string dictionary;
    std::string sqliteScript;
    std::string postgresqlScript;
};

// `fixture` names the dictionary "<fixture>.dd" and its table scripts
// "sql/<fixture>_sqlite.sql" and "sql/<fixture>_postgresql.sql".
class ConnectedClientTest : public testing::TestWithParam<ClientParam> {
protected:
    explicit ConnectedClientTest(const std::string& fixture)
        : fixture_{fixtureDictionary(fixture + ".dd"), "sql/" + fixture + "_sqlite.sql",
                   "sql/" + fixture + "_postgresql.sql"}
    {
    }
    explicit ConnectedClientTest(ClientFixture fixture) : fixture_(std::move(fixture)) {}

    void SetUp() override
    {
        database.emplace(std::get<1>(GetParam()));
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set";
        const bool sqlite = std::get<1>(GetParam()) == TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->runScript(sqlite ? fixture_.sqliteScript : fixture_.postgresqlScript);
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
            EXPECT_EQ(client.call(session.get(), "addDictionary", {fixture_.dictionary}), S_OK)
                << server.trace();
            dictionaryAdded_ = true;
        }
        return session;
    }

    // The ErrorId and the parameters of the first status of the session's
    // newest call; empty when there is none.
    using Error = sessiontest::ErrorSeen;
    static Error newestError(IDispatch* session)
    {
        return sessiontest::firstErrorOfNewestCall(interfaceOf<IVxSession>(session).get());
    }

    // The stored object of the class whose named attributes hold the
    // values (getObjectByDataArray); null when none does.
    Ref<IDispatch> byKey(IDispatch* session, const char* className, std::initializer_list<Value> values,
                         std::initializer_list<Value> names)
    {
        Value found;
        EXPECT_EQ(client.call(session, "getObjectByDataArray", {className, Value::array(values), Value::array(names)},
                              &found),
                  S_OK)
            << server.trace();
        return objectOf(found);
    }
    Ref<IDispatch> byKey(IDispatch* session, const char* className, const Value& key, const char* keyName)
    {
        return byKey(session, className, {key}, {keyName});
    }
    // Puts the object under the session's master 5, sets the attribute and
    // confirms the master.
    void change(IDispatch* session, IDispatch* object, const char* attribute, const Value& value)
    {
        ASSERT_EQ(client.call(session, "startBwSession", {5, 1}), S_OK);
        ASSERT_EQ(client.call(object, "setMaster"), S_OK) << server.trace();
        ASSERT_EQ(client.call(object, "setAttribute", {attribute, value}), S_OK) << server.trace();
        Value changed;
        ASSERT_EQ(client.call(session, "confirm", {5}, &changed), S_OK) << server.trace();
    }

    FreshServer server;
    std::optional<TestDatabase> database;
    odbctest::DriverLeaksIgnored driverLeaks;
    Client client{std::get<0>(GetParam())};

private:
    ClientFixture fixture_;
    bool dictionaryAdded_ = false;
};

// The static library's sessions: the process's dictionary made afresh with
// the built-in dictionaries and the fixture, a fresh database of the kind
// with the framework and fixture tables, and a session connected to it.
// What the tests before left in the process's dictionary is dropped first,
// and everything is dropped again at the end.
class StaticSessionTest : public testing::TestWithParam<TestDatabase::Kind> {
protected:
    explicit StaticSessionTest(std::string fixture) : fixture_(std::move(fixture)) {}

    void SetUp() override
    {
        database.emplace(GetParam());
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set";
        const bool sqlite = GetParam() == TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->runScript("sql/" + fixture_ + (sqlite ? "_sqlite.sql" : "_postgresql.sql"));
        // The first session of the process loads the built-in dictionaries;
        // they are made afresh below all the same.
        session = newSession();
        dropDictionary();
        std::string messages;
        ASSERT_TRUE(loadBuiltInDictionaries(messages)) << messages;
        NDdManager& manager = NDdManager::instance();
        manager.clearMessages();
        ASSERT_EQ(manager.parseFile(fixtureDictionary(fixture_ + ".dd"), 0), 1) << manager.getMessages();
        libfwInitialize(1);
        connect(*session);
    }
    void TearDown() override
    {
        for (VxSession* made : made_) made->Release();
        made_.clear();
        session = nullptr;
        if (!database || !database->available()) return;
        libfwInitialize(0);
        NBwClDesc::releaseStatics();
        dropDictionary();
    }

    // A new session, released at the end of the test.
    VxSession* newSession()
    {
        made_.push_back(new VxSession);
        return made_.back();
    }
    void connect(VxSession& target)
    {
        BSTR text = bstrFromUtf8(database->getConnectString());
        EXPECT_EQ(target.put_DatabaseConnectionString(text), S_OK);
        SysFreeString(text);
        text = bstrFromUtf8("000");
        EXPECT_EQ(target.put_CompanyId(text), S_OK);
        SysFreeString(text);
        ASSERT_EQ(target.connectToDatabase(), S_OK);
    }

    std::optional<TestDatabase> database;
    odbctest::DriverLeaksIgnored driverLeaks;
    VxSession* session = nullptr;

private:
    static void dropDictionary()
    {
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
    }

    std::string fixture_;
    std::vector<VxSession*> made_;
};

}  // namespace clienttest
