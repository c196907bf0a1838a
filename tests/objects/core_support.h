// The fixture of the business-object tests on a real database: session
// cores connected to a fresh SQLite file or PostgreSQL database with the
// framework tables and an application dictionary's tables, and the helpers
// that load, insert and change objects and read statuses and rows.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/current_session.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "objects/framework_classes.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "objects_support.h"
#include "odbc/odbc_support.h"

namespace objtest {

using odbctest::TestDatabase;

inline std::string fixtureText(const std::string& name)
{
    std::ifstream in(std::string(QYX_FIXTURES_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::uint32_t idOf(std::uint32_t code) { return code & 0x7FFFFFFFu; }

// What a test compares of an object before and after a failed confirm.
struct ObjectState {
    std::uint32_t flags = 0;
    std::int32_t master = -1;
    std::vector<std::string> values;  // "<null>" for null

    bool operator==(const ObjectState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ObjectState& state)
{
    out << "flags " << state.flags << " master " << state.master << " values";
    for (const std::string& value : state.values) out << " [" << value << "]";
    return out;
}

inline ObjectState stateOf(NBwClass& object)
{
    ObjectState state;
    state.flags = object.getStateFlags();
    state.master = object.getMaster();
    NBwClassData& data = *object.getClassData();
    for (std::int32_t i = 0; i < data.getValueCount(); ++i) {
        const SPtr<NBwData> value = data.getValue(i);
        state.values.push_back(!value || value->isNull() ? std::string("<null>") : value->textValue());
    }
    return state;
}

// Session cores on a fresh database of the test's kind with the framework
// tables and those of an application dictionary: the fixture files
// dictionary/<name>.dd and sql/<name>_sqlite.sql or sql/<name>_postgresql.sql.
class CoreTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    explicit CoreTest(std::string fixture_) : fixture(std::move(fixture_)) {}

    void SetUp() override
    {
        std::string messages;
        ASSERT_TRUE(loadSessionDictionaries(messages, fixtureText("dictionary/" + fixture + ".dd"))) << messages;
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript(isSqlite() ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->runScript("sql/" + fixture + (isSqlite() ? "_sqlite.sql" : "_postgresql.sql"));
        settings.traceToFile();
        connectString = database->getConnectString();
        // A stale write on SQLite waits for the busy timeout before it fails.
        if (isSqlite()) connectString += ";Timeout=200";
    }
    void TearDown() override
    {
        cores.clear();
        currentSession = nullptr;
        releaseSessionDictionaries();
    }

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }

    // A connected core, current from now on, with master 1 current; its
    // ODBC calls go through the double when one is given.
    NBaSession& newCore(odbctest::FaultyCalls* calls = nullptr)
    {
        cores.push_back(std::make_unique<NBaSession>());
        NBaSession& core = *cores.back();
        currentSession = &core;
        core.setLanguages({frameworkSeedLanguage});
        if (calls != nullptr) core.setOdbcCalls(*calls);
        core.connect("000", "", "", "", "", "", connectString);
        core.startBwSession(1, 1);
        return core;
    }
    void use(NBaSession& core) { currentSession = &core; }
    void destroy(NBaSession& core)
    {
        for (auto it = cores.begin(); it != cores.end(); ++it) {
            if (it->get() == &core) {
                currentSession = &core;
                cores.erase(it);
                break;
            }
        }
        currentSession = cores.empty() ? nullptr : cores.back().get();
    }

    static std::int32_t index(NBwClass& object, const std::string& name)
    {
        return object.getClassDesc()->getAttrIndex(name);
    }
    static std::string text(NBwClass& object, const std::string& name)
    {
        object.ensureLoaded(index(object, name));
        const SPtr<NBwData> value = object.getClassData()->getValue(index(object, name));
        return !value || value->isNull() ? std::string("<null>") : value->textValue();
    }
    static void set(NBwClass& object, const std::string& name, const std::string& value)
    {
        ASSERT_EQ(object.setAttribute(index(object, name), value), 0) << name;
    }

    // The stored object of the key, pooled, under the core's master.
    SPtr<NBwClass> load(NBaSession& core, const std::string& className, const std::string& key)
    {
        use(core);
        SPtr<NBwClass> object;
        NBwClass::create(core, className, object, 0);
        object->getClassData()->setText(0, key);
        object->setData(object->getClassData());
        EXPECT_EQ(object->loadData(), 1) << className << " " << key;
        core.getObjectPool().enter(object);
        object->setMaster();
        return object;
    }
    // A new object with the values, entered for insertion under the master.
    SPtr<NBwClass> insert(NBaSession& core, const std::string& className,
                          const std::vector<std::pair<std::string, std::string>>& values)
    {
        use(core);
        SPtr<NBwClass> object;
        NBwClass::create(core, className, object, 0);
        for (const auto& [name, value] : values) set(*object, name, value);
        object->setData(object->getClassData());
        NBwClass::insertInPool(core, object, nullptr);
        return object;
    }

    std::string query(const std::string& sql) { return database->queryText(sql); }
    // Every row of the table, in key order, as one text.
    std::string rows(const std::string& table, const std::string& columns, const std::string& order)
    {
        const std::string sql = isSqlite() ? "SELECT group_concat(r, '|') FROM (SELECT " + columns +
                                                 " AS r FROM " + table + " ORDER BY " + order + ")"
                                           : "SELECT string_agg(" + columns + ", '|' ORDER BY " + order +
                                                 ") FROM " + table;
        return query(sql);
    }
    // The message ids and keys of the core's statuses, oldest first.
    static std::vector<std::string> statusKeys(NBaSession& core)
    {
        std::vector<std::string> keys;
        const NBaStatusPtrList& list = core.statusQueue().getStatuses();
        for (NBaStatusPtrList::Position pos = list.getHeadPosition(); pos != nullptr;)
            keys.insert(keys.begin(), list.getNext(pos)->getKey());
        return keys;
    }
    static std::vector<std::string> parametersOf(NBaSession& core, const std::string& key)
    {
        const NBaStatusPtrList& list = core.statusQueue().getStatuses();
        for (NBaStatusPtrList::Position pos = list.getHeadPosition(); pos != nullptr;) {
            const SPtr<NBaStatus>& status = list.getNext(pos);
            if (status->getKey() == key) return status->getParameters();
        }
        return {};
    }
    static bool hasKey(const std::vector<std::string>& keys, const std::string& key)
    {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
    // Whether the keys hold the wanted ones in this order (others between).
    static bool inOrder(const std::vector<std::string>& keys, const std::vector<std::string>& wanted)
    {
        auto at = keys.begin();
        for (const std::string& key : wanted) {
            at = std::find(at, keys.end(), key);
            if (at == keys.end()) return false;
            ++at;
        }
        return true;
    }

    // A double of the ODBC calls that outlives the cores using it; a COMMIT
    // it fails ends the transaction as the database would.
    odbctest::FaultyCalls& newCalls()
    {
        odbctest::FaultyCalls& calls = *doubles.emplace_back(std::make_unique<odbctest::FaultyCalls>());
        calls.failedCommitEndsTransaction = !isSqlite();
        return calls;
    }

    std::string fixture;
    odbctest::TestSettings settings;
    std::optional<TestDatabase> database;
    std::string connectString;
    std::vector<std::unique_ptr<odbctest::FaultyCalls>> doubles;
    std::vector<std::unique_ptr<NBaSession>> cores;
    ScopedCurrentSession current{nullptr};
};

}  // namespace objtest
