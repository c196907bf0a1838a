// A connected session core on a fresh database of the test's kind (SQLite,
// PostgreSQL) with the framework tables and those of one fixture
// dictionary, its business-layer session started with master 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/current_session.h"
#include "foundation/status.h"
#include "objects/bw_class.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "odbc/odbc_support.h"
#include "objects_support.h"

namespace objtest {

class DatabaseSessionTest : public ::testing::TestWithParam<odbctest::TestDatabase::Kind> {
protected:
    // The fixture of the test: dictionary/<name>.dd, sql/<name>_<kind>.sql.
    explicit DatabaseSessionTest(std::string fixtureName) : fixture(std::move(fixtureName)) {}

    void SetUp() override
    {
        std::string messages;
        ASSERT_TRUE(loadSessionDictionaries(messages, readFixture("dictionary/" + fixture + ".dd"))) << messages;
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        const bool sqlite = GetParam() == odbctest::TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->runScript("sql/" + fixture + (sqlite ? "_sqlite.sql" : "_postgresql.sql"));
        settings.traceToFile();
        core = std::make_unique<NBaSession>();
        core->setOdbcCalls(calls);
        currentSession = core.get();
        core->setLanguages({frameworkSeedLanguage});
        ASSERT_EQ(raisedBy([&] { core->connect("000", "", "", "", "", "", database->getConnectString()); }), 0);
        core->startBwSession(1, 1);
    }
    void TearDown() override
    {
        core.reset();
        releaseSessionDictionaries();
    }

    static std::string readFixture(const std::string& name)
    {
        std::ifstream in(std::filesystem::path(QYX_FIXTURES_DIR) / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The parameters of the newest status.
    std::vector<std::string> newestParameters() const
    {
        const NBaStatusPtrList& list = core->statusQueue().getStatuses();
        NBaStatusPtrList::Position pos = list.getHeadPosition();
        return pos == nullptr ? std::vector<std::string>() : list.getNext(pos)->getParameters();
    }
    std::int32_t index(const std::string& className, const std::string& attribute)
    {
        return core->getPool().getClassDescriptor(className)->getAttrIndex(attribute);
    }
    // A new scratch object of the class.
    SPtr<NBwClass> create(const std::string& className)
    {
        SPtr<NBwClass> object;
        EXPECT_EQ(NBwClass::create(*core, className, object, 0), 0);
        return object;
    }
    // The stored object of the class whose first key attribute holds the
    // text, read as a lookup by key reads it: persistent, pooled, without
    // master. The refresh shows rows stored since the session's last read.
    SPtr<NBwClass> read(const std::string& className, const std::string& keyText)
    {
        core->refresh();
        SPtr<NBwClass> object = create(className);
        object->getClassData()->setText(0, keyText);
        object->markNotLoaded();
        EXPECT_EQ(object->ensureLoaded(-2), 1) << className << " " << keyText;
        core->getObjectPool().enter(object);
        return object;
    }

    std::string fixture;
    odbctest::TestSettings settings;
    odbctest::FaultyCalls calls;
    std::optional<odbctest::TestDatabase> database;
    std::unique_ptr<NBaSession> core;
    ScopedCurrentSession current{nullptr};
};

}  // namespace objtest
