// Set-up of the aggregate and stored-query tests: a session core with a
// business-layer session (master 5) on a fresh database of the test's kind
// with the framework tables and five readings whose values are chosen for
// the aggregates: equal smallest dates, an equal largest count, a text
// beyond "z" in code-point order, and an attribute null everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/status.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "objects/confirm.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "objects_support.h"
#include "odbc/faulty_calls.h"
#include "odbc/odbc_support.h"

namespace objtest {

// ReadingCopy reads the same table as a class of its own; Unrelated shares
// nothing with Reading.
inline const std::string readingsDictionary = R"(
DOMAIN Money { PARENT PDomBCD; precision = 10; scale = 2; }
QYX Reading {
    TABLE readings; NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR taken { DOMAIN PDomDate; }
    ATTR amount { DOMAIN Money; }
    ATTR tally { DOMAIN PDomInt32; }
    ATTR label { DOMAIN PDomChar; len = 40; }
    ATTR unset { DOMAIN PDomInt32; }
}
QYX ReadingCopy {
    TABLE readings; NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR taken { DOMAIN PDomDate; }
}
QYX Unrelated { TABLE unrelated; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } ATTR note { DOMAIN PDomChar; len = 20; } }
)";

// Each test gets its own dictionaries, database and first session. The helpers work on the session
// in core, even after use has made another one current.
class ReadingsTest : public ::testing::TestWithParam<odbctest::TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        std::string messages;
        // The dictionaries come first, because the session and its class descriptors are built on
        // them; a parse failure ends the set-up here.
        ASSERT_TRUE(loadSessionDictionaries(messages, readingsDictionary)) << messages;
        database.emplace(GetParam());
        // A skip leaves SetUp before any session exists. TearDown still runs then, with no cores
        // to clear.
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        const bool sqlite = GetParam() == odbctest::TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        // SQLite keeps fractions in a NUMERIC column as floating point, so the amount is text
        // there. Twelve characters hold the longest value of Money: a sign, eight digits, the
        // point and two decimals.
        database->exec(std::string("CREATE TABLE readings (id INTEGER NOT NULL PRIMARY KEY, taken DATE, amount ") +
                       (sqlite ? "VARCHAR(12)" : "NUMERIC(10, 2)") +
                       ", tally INTEGER, label VARCHAR(40), unset INTEGER)");
        database->exec("CREATE TABLE unrelated (id INTEGER NOT NULL PRIMARY KEY, note VARCHAR(20))");
        // Rows 2 and 3 share the smallest date, rows 3 and 5 the largest tally of 7. Without the
        // nulls there are three amounts with the sum 16.00 and four tallies with the sum 16, so an
        // aggregate that counted nulls would give another average. The column unset is not in the
        // insert list and stays null.
        const char* rows[] = {"(1, '2024-03-05', 10.25, 3, 'b')", "(2, '2024-01-02', NULL, -1, '\xC3\xA9')",
                              "(3, '2024-01-02', 5.50, 7, 'a')", "(4, NULL, 0.25, NULL, 'z')",
                              "(5, '2024-06-30', NULL, 7, 'ab')"};
        for (const char* row : rows)
            database->exec(std::string("INSERT INTO readings (id, taken, amount, tally, label) VALUES ") + row);
        database->exec("INSERT INTO unrelated (id, note) VALUES (1, 'one')");
        // Only this first session goes through the faulty calls; one made later by newCore without
        // an argument is not affected by failures set there.
        core = newCore(&calls);
    }
    void TearDown() override
    {
        // The sessions go before the dictionaries, since their pools hold descriptors built from
        // them, and while the database they are connected to still exists.
        cores.clear();
        core = nullptr;
        releaseSessionDictionaries();
    }

    // A connected core with a business-layer session (master 5), current.
    NBaSession* newCore(odbctest::FaultyCalls* odbc = nullptr)
    {
        auto made = std::make_unique<NBaSession>();
        // Made current before it is set up and connected, so code that asks for the current
        // session during those steps finds this one.
        currentSession = made.get();
        made->setLanguages({frameworkSeedLanguage});
        // Has to come before connect, so that the connection is opened through the given calls as
        // well.
        if (odbc != nullptr) made->setOdbcCalls(*odbc);
        made->connect("000", "", "", "", "", "", database->getConnectString());
        made->startBwSession(5, 1);
        // Moving the owner does not move the session, so currentSession stays valid. The returned
        // pointer owns nothing and is good until TearDown clears the list.
        cores.push_back(std::move(made));
        return cores.back().get();
    }
    // Changes only which session is current; the member core stays as it is.
    void use(NBaSession& session) { currentSession = &session; }

    SPtr<NBwClDesc> desc(const std::string& className) { return core->getPool().getClassDescriptor(className); }
    std::int32_t index(const std::string& className, const std::string& name)
    {
        return desc(className)->getAttrIndex(name, 1);
    }
    // A query of the class with the where text (none when empty), ordered
    // by the order text (none when empty).
    SPtr<NBaSelInfo> query(const std::string& className, const std::string& where, const std::string& order)
    {
        SPtr<NBaSelInfo> selection(new NBaSelInfo(desc(className), VxNonStandardSelect, 1, 0));
        if (!where.empty()) {
            // The keyword is added here, so callers pass the bare condition. The order text below
            // is handed on as it is.
            EXPECT_EQ(selection->addWhereText(*desc(className), "WHERE " + where), 0) << where;
        }
        if (!order.empty()) selection->addOrderByText(order);
        return selection;
    }
    SPtr<NBwCont> select(const SPtr<NBaSelInfo>& selection)
    {
        SPtr<NBwCont> container;
        NBwCont::select(selection, container, 0, "", "", 0, -1);
        return container;
    }
    // The stored object of the key, pooled.
    SPtr<NBwClass> load(const std::string& className, std::int32_t id)
    {
        SPtr<NBwKey> key;
        desc(className)->newKey(key);
        // These classes have a single key attribute, at index 0; setting it as text leaves the
        // conversion to the key value.
        key->getValue(0)->setText(std::to_string(id));
        SPtr<NBwClass> found;
        // A failed lookup is recorded but does not stop the test, so the caller may go on with
        // whatever the call left in found.
        EXPECT_EQ(NBwClass::getByKey(*core, key, 0, found), 1) << className << " " << id;
        return found;
    }
    // A new Reading entered into the pool for insertion under the master.
    SPtr<NBwClass> insertReading(std::int32_t id, std::int32_t tally)
    {
        SPtr<NBwClass> object;
        NBwClass::create(*core, "Reading", object, 0);
        // The key has to be set before insertInPool, which refuses a null one. Attributes other
        // than id and tally are left unset.
        EXPECT_EQ(object->setAttribute(index("Reading", "id"), std::to_string(id)), 0);
        EXPECT_EQ(object->setAttribute(index("Reading", "tally"), std::to_string(tally)), 0);
        // May replace the object through the reference, so the pointer is returned only after the
        // call.
        NBwClass::insertInPool(*core, object, nullptr);
        return object;
    }
    // Index 0 is the id, the first attribute declared in each class of the dictionary. No object
    // gives 0, which no stored row uses.
    static std::int32_t idOf(const SPtr<NBwClass>& object) { return object ? object->getClassData()->getInt32(0) : 0; }
    static std::vector<std::int32_t> ids(NBwCont& container)
    {
        std::vector<std::int32_t> out;
        SPtr<NBwClass> object;
        // Both calls answer 0 as long as they deliver an object, so an empty container yields an
        // empty list. The ids keep the container's order.
        for (std::int32_t r = container.firstObject(object); r == 0; r = container.nextObject(object))
            out.push_back(idOf(object));
        return out;
    }
    std::string sql(const std::string& text) { return database->queryText(text); }
    bool queued(std::uint32_t id) const
    {
        const NBaStatusPtrList& list = core->statusQueue().getStatuses();
        // getNext moves the position itself, which is why the loop has no step of its own. The top
        // bit is masked off so that the code can be compared with a plain message id.
        for (auto pos = list.getHeadPosition(); pos != nullptr;)
            if ((list.getNext(pos)->getCode() & 0x7FFFFFFFu) == id) return true;
        return false;
    }
    std::uint32_t statistic(VxStatistics counter) const { return core->getStatistic(counter); }

    odbctest::TestSettings settings;
    // Optional because it is opened only in SetUp, once the dictionaries are loaded.
    std::optional<odbctest::TestDatabase> database;
    // Declared before the sessions, so that it outlives those that call through it.
    odbctest::FaultyCalls calls;
    std::vector<std::unique_ptr<NBaSession>> cores;
    NBaSession* core = nullptr;
    ScopedCurrentSession current{nullptr};
};

}  // namespace objtest
