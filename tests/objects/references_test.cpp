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
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/ref_desc.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/framework_classes.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "objects_support.h"
#include "odbc/odbc_support.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

std::string fixtureText(const std::string& name)
{
    std::ifstream in(std::string(QYX_FIXTURES_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A connected session core on a fresh database of the test's kind with the
// framework tables and those of the order-entry dictionary.
class ReferencesTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        std::string messages;
        ASSERT_TRUE(loadSessionDictionaries(messages, fixtureText("dictionary/order_entry.dd"))) << messages;
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript(isSqlite() ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->runScript(isSqlite() ? "sql/order_entry_sqlite.sql" : "sql/order_entry_postgresql.sql");
        settings.traceToFile();
        core = std::make_unique<NBaSession>();
        currentSession = core.get();
        core->setLanguages({frameworkSeedLanguage});
        core->connect("000", "", "", "", "", "", database->getConnectString());
        core->startBwSession(1, 1);
    }
    void TearDown() override
    {
        core.reset();
        currentSession = nullptr;
        releaseSessionDictionaries();
    }

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }

    std::optional<TestDatabase> database;
    odbctest::TestSettings settings;
    std::unique_ptr<NBaSession> core;
};

TEST_P(ReferencesTest, TheOrderEntryClassesMatchTheirTables)
{
    // The change log's date column takes the log date's text as the
    // confirm tests' log tables do; its description differs by design.
    for (const char* name : {"Customer", "Agent", "Article", "Article+articlemltf", "Order", "OrderLine", "LineDetail",
                             "Memo", "LineView"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NBwClass::describeCheck(*core, name), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ReferencesTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return info.param == TestDatabase::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
}  // namespace objtest
