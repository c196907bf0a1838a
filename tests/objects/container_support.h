// Set-up of the container tests: a session core connected to a fresh
// database of the test's kind (framework tables and a table of 100 items),
// its ODBC calls through the fault-injection double, the trace in a file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/domain.h"
#include "objects/container.h"
#include "objects/container_pool.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "odbc/odbc_support.h"

namespace objtest {

// Item: 100 rows, id 1..100, v = id % 10, name "n<id>". Chunked: a class
// with CHUNKSIZE 10 over the same table.
inline const std::string containerDictionary = R"(
QYX Item {
    TABLE items; NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; } ATTR v { DOMAIN PDomInt32; } ATTR name { DOMAIN PDomChar; len = 20; }
}
QYX Other { TABLE others; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Chunked { TABLE items; NOCLASSID; CHUNKSIZE 10; ATTR id { KEY; DOMAIN PDomInt32; } ATTR v { DOMAIN PDomInt32; } }
)";

// Base of the container tests: a test gets its own database, ODBC double and session core, built
// in SetUp and taken down in TearDown. Rows number from 1 and container positions from 0, so
// without inserted objects position p holds row p + 1.
class ContainerTest : public ::testing::TestWithParam<odbctest::TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        // The dictionary is restarted before anything is loaded, as at the end of TearDown, so
        // that classes parsed by an earlier test in the same process do not meet the ones parsed
        // below.
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
        std::string messages;
        ASSERT_TRUE(loadBuiltInDictionaries(messages)) << messages;
        libfwInitialize(1);
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(containerDictionary), 1) << NDdManager::instance().getMessages();
        database.emplace(GetParam());
        // GoogleTest still runs TearDown after a skip in SetUp, so without PostgreSQL TearDown
        // meets an empty core and an empty item; its steps have to work for both.
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript(isSqlite() ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->exec(
            "CREATE TABLE \"items\" (\"id\" INTEGER NOT NULL PRIMARY KEY, \"v\" INTEGER, \"name\" VARCHAR(20))");
        database->exec("CREATE TABLE \"others\" (\"id\" INTEGER NOT NULL PRIMARY KEY)");
        addRows(1, 100);
        settings.traceToFile();
        settings.setNumber("Trace Level", 20);
        NBaTrace::reset();
        NComClass::setClock(startTime);
        core = std::make_unique<NBaSession>();
        currentSession = core.get();
        core->setLanguages({frameworkSeedLanguage});
        // The double has to be in place before connect, so that the calls of the connection itself
        // go through it and answers set on it reach the session.
        core->setOdbcCalls(calls);
        core->connect("000", "", "", "", "", "", database->getConnectString());
        item = core->getPool().getClassDescriptor("Item");
    }
    void TearDown() override
    {
        // The descriptor came from the core's pool, so its reference goes first, then the core,
        // and the dictionary behind both last.
        item = nullptr;
        core.reset();
        NComClass::setClock(0);
        libfwInitialize(0);
        NBwClDesc::releaseStatics();
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
    }

    bool isSqlite() const { return GetParam() == odbctest::TestDatabase::SQLite; }
    void addRows(int from, int to)
    {
        // One statement carries the rows, so from must not exceed to: an empty range would leave
        // VALUES without a row, which is no valid SQL. Row 101 becomes (101,1,'n101').
        std::string sql = "INSERT INTO \"items\" (\"id\", \"v\", \"name\") VALUES ";
        for (int id = from; id <= to; ++id) {
            if (id != from) sql += ",";
            sql += "(" + std::to_string(id) + "," + std::to_string(id % 10) + ",'n" + std::to_string(id) + "')";
        }
        database->exec(sql);
    }

    // A query of the class, ordered by id unless told otherwise.
    SPtr<NBaSelInfo> query(const std::string& className = "Item", bool ordered = true)
    {
        const SPtr<NBwClDesc> desc = core->getPool().getClassDescriptor(className);
        SPtr<NBaSelInfo> selection(new NBaSelInfo(desc, VxSelectAll, 1, 0));
        if (ordered) selection->addOrderByText(className + ".id ASC");
        return selection;
    }
    // Without a selection the container covers the 100 items by id. With privateFlag 0 the
    // container may be one the pool already holds for an equal selection, so a test that needs a
    // fresh one passes 1, purges the pool or varies the condition.
    SPtr<NBwCont> select(std::int32_t scrollSize, std::int32_t privateFlag = 0,
                         SPtr<NBaSelInfo> selection = SPtr<NBaSelInfo>())
    {
        if (!selection) selection = query();
        SPtr<NBwCont> container;
        NBwCont::select(selection, container, 0, "", "", privateFlag, scrollSize);
        return container;
    }
    // Attribute 0 is id because the dictionary text declares it first in all three classes.
    static std::int32_t idOf(const SPtr<NBwClass>& object) { return object->getClassData()->getInt32(0); }
    // An empty place in the window comes out as 0, an id no row of the table has.
    static std::vector<std::int32_t> ids(const std::vector<SPtr<NBwClass>>& objects)
    {
        std::vector<std::int32_t> out;
        for (const auto& o : objects) out.push_back(o ? idOf(o) : 0);
        return out;
    }
    static std::vector<std::int32_t> range(std::int32_t from, std::int32_t to)
    {
        std::vector<std::int32_t> out;
        for (std::int32_t i = from; i <= to; ++i) out.push_back(i);
        return out;
    }
    // The ids the steps deliver, up to the first result other than 0.
    static std::vector<std::int32_t> walk(NBwCont& container, std::int32_t& last)
    {
        std::vector<std::int32_t> out;
        SPtr<NBwClass> object;
        // firstObject starts the walk anew wherever the container stood. An ordinary end leaves 1
        // in last, so a caller can tell it from another result.
        for (last = container.firstObject(object); last == 0; last = container.nextObject(object))
            out.push_back(idOf(object));
        return out;
    }
    // A new object of the class with the id, not stored; marked inserted
    // unless told otherwise.
    SPtr<NBwClass> newItem(std::int32_t id, std::int32_t v = 0, const std::string& className = "Item",
                           bool inserted = true)
    {
        SPtr<NBwClass> object;
        core->getPool().getClassDescriptor(className)->createInstance(object);
        object->getClassData()->setInt32(0, id);
        if (className != "Other") object->getClassData()->setInt32(1, v);
        if (inserted) object->addStateFlags(NComClass::flagInserted);
        return object;
    }
    // The message ids of the session's statuses, oldest first.
    std::vector<std::uint32_t> statusIds() const
    {
        std::vector<std::uint32_t> out;
        const NBaStatusPtrList& list = core->statusQueue().getStatuses();
        // The list has its newest status at the head, so inserting at the front turns the order
        // round. The mask takes off the top bit, which marks a refusal, and leaves the message id.
        for (auto pos = list.getHeadPosition(); pos != nullptr;)
            out.insert(out.begin(), list.getNext(pos)->getCode() & 0x7FFFFFFFu);
        return out;
    }
    std::uint32_t statistic(VxStatistics counter) const { return core->getStatistic(counter); }
    std::string trace() const { return settings.trace(); }

    static constexpr std::int64_t startTime = 2'000'000'000;

    odbctest::TestSettings settings;
    std::optional<odbctest::TestDatabase> database;
    // The core calls through this very object while the tests read its counts and set its answers;
    // declared before the core, it is destroyed after it.
    odbctest::FaultyCalls calls;
    std::unique_ptr<NBaSession> core;
    ScopedCurrentSession current{nullptr};
    SPtr<NBwClDesc> item;
};

}  // namespace objtest
