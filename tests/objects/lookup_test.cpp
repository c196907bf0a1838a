/*
 * Checks how a persistent object is found by its key, by the rows kept per subsidiary and by a
 * reference path. The first fixture works without a database: a session core returns preset
 * subsidiary answers, and two link objects attached to it stand in for the row read and the locked
 * probe, noting what they are asked. The second fixture connects a real core to SQLite or
 * PostgreSQL and counts ODBC calls, so a test can tell a pool hit from a read. Throughout, a
 * lookup returns 1 for found, 2 for not found and 0 for a failure whose statuses are queued.
 */
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/metadata_support.h"
#include "objects/bw_class.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/lookup.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "odbc/odbc_support.h"

namespace objtest {
namespace {

// Line maps its article column to Article.id four times, so the path tests can vary container
// against simple reference over the same columns. Branch is later addressed by subsidiaryid and
// subsidiarygroupid although neither is listed here as an ATTR. Site and Shop leave out NOCLASSID,
// which is why the tables made for them further down carry a classid column.
constexpr const char* lookupDictionary = R"(
DOMAIN Num { PARENT PDomInt32; }
DOMAIN Code { PARENT PDomChar; len = 10; }

QYX Article {
    TABLE article;
    NOCLASSID;
    ATTR id { KEY; DOMAIN Num; }
    ATTR name { DOMAIN Code; }
}

QYX Branch {
    TABLE branch;
    NOCLASSID;
    SINGLELEVELSUBSIDIARIES;
    ATTR id { KEY; DOMAIN Num; }
    ATTR name { DOMAIN Code; }
}

// A class kept per subsidiary with a subclass: the class id column names
// the class of a row.
QYX Site {
    TABLE site;
    SINGLELEVELSUBSIDIARIES;
    ATTR id { KEY; DOMAIN Num; }
    ATTR name { DOMAIN Code; }
}

QYX Shop {
    PARENT Site;
    TABLE shop;
    TABLEOWNER;
    ATTR till { DOMAIN Num; }
}

QYX Line {
    TABLE line;
    NOCLASSID;
    ATTR pos { KEY; DOMAIN Num; }
    ATTR article { DOMAIN Num; }
    REF items { QYX Article; CONTAINER; REFNOCHECK; FROM article TO id; }
    REF mustItems { QYX Article; CONTAINER; REFMUST; FROM article TO id; }
    REF art { QYX Article; SIMPLE; REFMUST; FROM article TO id; }
    REF optional { QYX Article; SIMPLE; REFNOCHECK; FROM article TO id; }
}
)";

// A session core whose answers to the subsidiary questions the test sets.
class TestCore : public NBaSession {
public:
    // These answers steer the lookup: subsidiaryIds decides whether getByKey searches by
    // subsidiary at all, mode decides which pairs are probed, and groupId fills the group where
    // the key has none. They are plain members, so a test can change them between two calls on the
    // same core.
    std::int32_t hasSubsidiaryIds(NBwClDesc&) override { return subsidiaryIds; }
    std::int32_t getSubsidiaryMode(NBwClDesc&) override { return mode; }
    std::string getSubsidiaryGroupId(NBwClDesc&) override { return groupId; }

    std::int32_t subsidiaryIds = 0;
    std::int32_t mode = 0;
    std::string groupId = "G1";
};

// The subsidiary row read as the test wants it.
class TestLookups : public NBwLookupLink {
public:
    std::int32_t selectSubsidiaryInstances(NBaSession&, const SPtr<NBwKey>&, std::int32_t, std::int32_t subsidiaryMode,
                                           const std::string& group, const std::string& subsidiary,
                                           std::vector<SPtr<NBwClass>>& objects) override
    {
        // The assignment replaces the earlier note, so asked describes the latest call alone, in
        // the order mode, group, subsidiary. The mode is turned into text to fit the one vector:
        // mode 3 with G1 and S1 is noted as "3", "G1", "S1".
        asked = {std::to_string(subsidiaryMode), group, subsidiary};
        objects = instances;
        // An empty list returned with made at 1 means that no row exists, while made at 0 means
        // that the read itself failed. The two must stay apart, because readRowByKey answers 2 to
        // the first and raises on the second.
        return made;
    }

    std::vector<SPtr<NBwClass>> instances;
    std::int32_t made = 1;
    std::vector<std::string> asked;
};

// Every probe with a lock goes here: the key's subsidiary pair is noted;
// the probe of the number given finds the object, the one of the other
// number raises.
class ProbeLocks : public NBwLockLink {
public:
    std::int32_t getByKeyWithLock(NBaSession&, const SPtr<NBwKey>& key, std::int32_t, SPtr<NBwClass>& object,
                                  const std::string&, std::int32_t) override
    {
        NBwClDesc& desc = *key->getDesc();
        // The pair is noted before the outcome is chosen, so a probe that raises or finds nothing
        // is recorded too. The texts are stored as strings, and a later change to the key does not
        // alter the pairs already noted.
        probes.emplace_back(key->getValue(desc.getAttrIndex("subsidiaryid"))->getText(1),
                            key->getValue(desc.getAttrIndex("subsidiarygroupid"))->getText(1));
        // Probes count from 1 because the pair has just been appended. A foundAt or raiseAt of 0
        // therefore matches no probe. With foundAt 3, the first two probes return 2 and the third
        // hands out the object.
        const auto number = static_cast<std::int32_t>(probes.size());
        if (number == raiseAt) raiseError(VxMsgGetObjectFailed);
        if (number != foundAt) return 2;
        object = found;
        return 1;
    }

    std::vector<std::pair<std::string, std::string>> probes;
    std::int32_t foundAt = 0;
    std::int32_t raiseAt = 0;
    SPtr<NBwClass> found;
};

// The lookups without database: a session core without connection, its
// class pool on the built-in dictionaries and the test's classes.
class LookupTest : public mdtest::MetadataTest {
protected:
    // The built-in definitions are loaded before the test's own classes are parsed. The core
    // receives the addresses of both links, so these have to outlive it. S1 becomes the session's
    // subsidiary, the value expected in a probe when the key brings no pair of its own.
    void SetUp() override
    {
        MetadataTest::SetUp();
        loadBuiltInDefinitions();
        parseDictionary(lookupDictionary);
        core->setLookups(&lookups);
        core->setLocks(&locks);
        core->setSubsidiaryId("S1");
    }
    void TearDown() override
    {
        // The objects held by the links are let go while the core and the class descriptors still
        // exist. Assigning a fresh TestLookups empties the member in place, so the address given
        // to the core stays valid until the core is reset. The descriptors are released after
        // that.
        lookups = TestLookups();
        locks.found = nullptr;
        core.reset();
        NBwClDesc::releaseStatics();
        MetadataTest::TearDown();
    }

    SPtr<NBwClass> make(const std::string& className, const std::vector<std::pair<std::string, std::string>>& texts)
    {
        const SPtr<NBwClDesc> desc = core->getPool().getClassDescriptor(className);
        SPtr<NBwClass> object;
        desc->createInstance(object);
        for (const auto& [name, text] : texts) object->getClassData()->setText(desc->getAttrIndex(name), text);
        return object;
    }
    // An owning key of the class with the texts.
    SPtr<NBwKey> key(const std::string& className, const std::vector<std::pair<std::string, std::string>>& texts)
    {
        const SPtr<NBwClDesc> desc = core->getPool().getClassDescriptor(className);
        SPtr<NBwKey> out(new NBwKey(desc));
        for (const auto& [name, text] : texts) out->getValue(desc->getAttrIndex(name))->setText(text);
        return out;
    }
    // Reads the pair back from the very key that was passed to a lookup, since the lookup writes
    // the pair it probed into that key. The order is subsidiary first, group second, the same as
    // in the noted probes, so both compare directly.
    static std::pair<std::string, std::string> subsidiaryPair(const SPtr<NBwKey>& key)
    {
        NBwClDesc& desc = *key->getDesc();
        return {key->getValue(desc.getAttrIndex("subsidiaryid"))->getText(1),
                key->getValue(desc.getAttrIndex("subsidiarygroupid"))->getText(1)};
    }
    std::string nameOf(const SPtr<NBwClassData>& data) const
    {
        return data->getText(data->getDesc()->getAttrIndex("name"));
    }

    TestLookups lookups;
    ProbeLocks locks;
    // Declared after the two links, so it is destroyed before them even without the reset in
    // TearDown. The order of these three members matters, because the core keeps pointers to the
    // links.
    std::unique_ptr<TestCore> core = std::make_unique<TestCore>();
};

TEST_F(LookupTest, SubsidiaryProbesFollowTheModeAndTheKeyKeepsThePairThatFound)
{
    using Pair = std::pair<std::string, std::string>;
    // One row gives the mode, the pair already in the key, the number of the probe that finds or
    // raises, and what must come out: the result, the probes in their order and the pair left in
    // the key. A result of -1 is not compared, because that row expects an exception.
    struct Case {
        const char* name;
        std::int32_t mode;
        Pair keyIds;       // the key's own pair before the lookup
        std::int32_t foundAt;
        std::int32_t raiseAt;
        std::int32_t result;
        std::vector<Pair> probes;
        Pair after;
    };
    // "~" marks a level left open. Mode 3 goes from the specific to the general: S1/G1, S1/~,
    // ~/G1, and mode 4 adds ~/~. In the third row the first two probes miss and the third finds,
    // so the key keeps ~/G1. When nothing is found, the key ends with the session's full pair
    // S1/G1 instead of the last pair tried. Mode 0 makes no probe, so its foundAt of 1 has no
    // effect.
    const Case cases[] = {
        {"leaf only", 1, {"", ""}, 1, 0, 1, {{"S1", "~"}}, {"S1", "~"}},
        {"group only, none", 2, {"", ""}, 0, 0, 2, {{"~", "G1"}}, {"S1", "G1"}},
        {"single level, third", 3, {"", ""}, 3, 0, 1, {{"S1", "G1"}, {"S1", "~"}, {"~", "G1"}}, {"~", "G1"}},
        {"multi level, none", 4, {"", ""}, 0, 0, 2, {{"S1", "G1"}, {"S1", "~"}, {"~", "G1"}, {"~", "~"}}, {"S1", "G1"}},
        {"key's own ids", 3, {"K1", "KG"}, 1, 0, 1, {{"K1", "KG"}}, {"K1", "KG"}},
        {"no subsidiaries", 0, {"", ""}, 1, 0, 2, {}, {"S1", "G1"}},
        {"a probe raises", 3, {"", ""}, 0, 2, -1, {{"S1", "G1"}, {"S1", "~"}}, {"S1", "G1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core->mode = c.mode;
        locks.probes.clear();
        locks.foundAt = c.foundAt;
        locks.raiseAt = c.raiseAt;
        locks.found = make("Branch", {{"id", "1"}});
        const SPtr<NBwKey> probed =
            key("Branch", {{"id", "1"}, {"subsidiaryid", c.keyIds.first}, {"subsidiarygroupid", c.keyIds.second}});
        SPtr<NBwClass> result;
        // An error raised inside a probe leaves the search as an exception and is not taken for a
        // miss: the third pair of mode 3 is not tried. The checks after this branch still apply,
        // so the key must hold S1/G1 again although the probe that raised used S1/~.
        if (c.raiseAt != 0) {
            EXPECT_EQ(raised([&] { NBwClass::getByKeySubsidiary(*core, probed, 0, result, 0, 1, "x"); }).id,
                      VxMsgGetObjectFailed);
        } else {
            EXPECT_EQ(NBwClass::getByKeySubsidiary(*core, probed, 0, result, 0, 1, "x"), c.result);
            EXPECT_EQ(result.get(), c.result == 1 ? locks.found.get() : nullptr);
        }
        EXPECT_EQ(locks.probes, c.probes);
        EXPECT_EQ(subsidiaryPair(probed), c.after);
    }
}

TEST_F(LookupTest, GetByKeyTakesTheSubsidiarySearchOnlyWhenTheSessionHasSubsidiaryIds)
{
    // Mode stays 1 and foundAt stays 1 for both halves, so the switch of subsidiaryIds alone
    // explains the difference. With it on, the empty pair is probed as S1/~ and written to the
    // key. With it off, the key's own K/KG goes to a single probe unchanged.
    core->mode = 1;
    locks.foundAt = 1;
    locks.found = make("Branch", {{"id", "1"}});
    SPtr<NBwClass> result;
    core->subsidiaryIds = 1;
    const SPtr<NBwKey> probed = key("Branch", {{"id", "1"}});
    EXPECT_EQ(NBwClass::getByKey(*core, probed, 0, result, 0, 1, "x"), 1);
    EXPECT_EQ(subsidiaryPair(probed), (std::pair<std::string, std::string>{"S1", "~"}));

    core->subsidiaryIds = 0;
    // Clearing the list restarts the numbering. Otherwise the next probe would be number 2,
    // foundAt 1 would not match it, and the lookup would report not found.
    locks.probes.clear();
    const SPtr<NBwKey> plain = key("Branch", {{"id", "1"}, {"subsidiaryid", "K"}, {"subsidiarygroupid", "KG"}});
    EXPECT_EQ(NBwClass::getByKey(*core, plain, 0, result, 0, 1, "x"), 1);
    EXPECT_EQ(locks.probes, (std::vector<std::pair<std::string, std::string>>{{"K", "KG"}}));
}

TEST_F(LookupTest, TheSubsidiaryRowReadChoosesTheMostSpecificInstance)
{
    core->subsidiaryIds = 1;
    core->mode = 3;
    const auto instance = [&](const char* name, const char* subsidiary, const char* group) {
        return make("Branch", {{"id", "1"}, {"name", name}, {"subsidiaryid", subsidiary}, {"subsidiarygroupid", group}});
    };
    struct Case {
        const char* name;
        std::vector<SPtr<NBwClass>> instances;
        std::int32_t result;
        std::string chosen;
    };
    // The order of the instances is deliberately against the choice: in the first row the most
    // general comes first and "own" last, yet "own" wins. Without a row for S1 the one for group
    // G1 wins, and when neither matches, the first in the list is taken. The names exist to tell
    // which instance supplied the data.
    const Case cases[] = {
        {"subsidiary first", {instance("all", "~", "~"), instance("group", "~", "G1"), instance("own", "S1", "G1")}, 1,
         "own"},
        {"then group", {instance("all", "~", "~"), instance("group", "~", "G1")}, 1, "group"},
        {"else the first", {instance("first", "~", "~"), instance("second", "~", "~")}, 1, "first"},
        {"none", {}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lookups.instances = c.instances;
        SPtr<NBwClassData> data;
        const SPtr<NBwKey> read = key("Branch", {{"id", "1"}, {"subsidiaryid", "S1"}, {"subsidiarygroupid", "G1"}});
        EXPECT_EQ(NBwClass::readRowByKey(*core, read, 0, data), c.result);
        if (c.result == 1) {
            EXPECT_EQ(nameOf(data), c.chosen);
        }
        // Checked for the empty list as well: the link is asked with the mode, group and
        // subsidiary before it is known whether a row exists.
        EXPECT_EQ(lookups.asked, (std::vector<std::string>{"3", "G1", "S1"}));
    }

    // A failed read raises and names the class. The instances are still the empty list of the last
    // case, so made is the one thing that separates this outcome from the 2 expected there.
    lookups.made = 0;
    SPtr<NBwClassData> data;
    const mdtest::Raised failed = raised([&] { NBwClass::readRowByKey(*core, key("Branch", {{"id", "1"}}), 0, data); });
    EXPECT_EQ(failed.id, VxMsgBadContainer);
    EXPECT_EQ(failed.parameters, (std::vector<std::string>{"Branch"}));
}

TEST_F(LookupTest, ObjectPathsFollowObjectReferencesOnly)
{
    const SPtr<NBwClass> line = make("Line", {{"pos", "1"}, {"article", "5"}});
    SPtr<NBwClass> result;
    // An empty path has no step to follow and yields the starting object itself, by identity and
    // not as a copy.
    line->getObjectByRefPath("", result, 0, 0, "");
    EXPECT_EQ(result.get(), line.get());

    for (const char* path : {"items", "items.name", "mustItems.x.y"}) {
        SCOPED_TRACE(path);
        const mdtest::Raised wrong = raised([&] { line->getObjectByRefPath(path, result, 0, 0, ""); });
        EXPECT_EQ(wrong.id, VxMsgBadCardinality);
        // The error names the step that failed, not the whole path: "mustItems.x.y" gives
        // "mustItems", so the unknown x behind it is not what gets reported. For "items" find
        // returns npos, and substr then takes the whole text.
        const std::string first = std::string(path).substr(0, std::string(path).find('.'));
        EXPECT_EQ(wrong.parameters, (std::vector<std::string>{first}));
    }
    EXPECT_EQ(raised([&] { line->getObjectByRefPath("nothing.name", result, 0, 0, ""); }).id, VxMsgImproperRefName);
}

TEST_F(LookupTest, TheEndOfALockedPathIsFiledAndLockedUnlessItHoldsItsLock)
{
    const SPtr<NBwClass> line = make("Line", {{"pos", "1"}});
    // The object must be persistent and a current master must exist before it can be filed:
    // setMaster leaves a scratch object alone and raises without a current master. Master 4 is the
    // id looked for at the end.
    line->addStateFlags(NComClass::flagPersistent);
    core->startBwSession(4, 1);
    SPtr<NBwClass> result;
    line->setHoldsLock(1);
    line->getObjectByRefPath("", result, 0, 1, "details");
    EXPECT_EQ(result.get(), line.get());
    // An object that already holds its lock is handed out untouched, so it is not even filed under
    // the current master.
    EXPECT_EQ(line->getMaster(), -1);

    // The class is not lockable: its lock fails.
    line->setHoldsLock(0);
    EXPECT_EQ(raised([&] { line->getObjectByRefPath("", result, 0, 1, "details"); }).id, VxMsgGetObjectFailed);
    // Filing comes before locking and is not undone when the lock fails, so the object stays under
    // master 4 after the exception. Code that catches this error has to expect a filed object.
    EXPECT_EQ(line->getMaster(), 4);
}

TEST_F(LookupTest, AContainerPathEndsInAContainerReference)
{
    const SPtr<NBwClass> line = make("Line", {{"pos", "1"}, {"article", "5"}});
    SPtr<NBwCont> result;
    // The counterpart of the object paths: here the simple reference art is the wrong kind, and
    // the same message id reports it with the name of the step.
    const mdtest::Raised wrong = raised([&] { line->getContainerByRefPath("art", result, nullptr); });
    EXPECT_EQ(wrong.id, VxMsgBadCardinality);
    EXPECT_EQ(wrong.parameters, (std::vector<std::string>{"art"}));
}

// ---- On the databases ----

// A connected session core on a fresh database with the framework tables
// and the article table holding the row (1, 'one'); the ODBC calls are
// counted.
class LookupDbTest : public ::testing::TestWithParam<odbctest::TestDatabase::Kind> {
protected:
    // The dictionaries must be complete before the core asks its pool for descriptors, and the
    // framework tables must exist before it connects. The counting calls are set before connect,
    // so the connection already runs through them. A failed assertion or a skip leaves this method
    // early, and googletest still calls TearDown.
    void SetUp() override
    {
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
        std::string messages;
        ASSERT_TRUE(loadBuiltInDictionaries(messages)) << messages;
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(lookupDictionary), 1) << NDdManager::instance().getMessages();
        libfwInitialize(1);
        database.emplace(GetParam());
        // At this point neither the core nor the current session has been made. TearDown copes
        // with that, since resetting an empty pointer or an empty optional does nothing.
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        const bool sqlite = GetParam() == odbctest::TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->exec("CREATE TABLE \"article\" (\"id\" INTEGER NOT NULL PRIMARY KEY, \"name\" VARCHAR(10))");
        database->exec("INSERT INTO \"article\" (\"id\", \"name\") VALUES (1, 'one')");
        core = std::make_unique<NBaSession>();
        current.emplace(core.get());
        core->setLanguages({frameworkSeedLanguage});
        core->setOdbcCalls(calls);
        core->connect("000", "", "", "", "", "", database->getConnectString());
    }
    void TearDown() override
    {
        // The core ends while it is still the current session, and the descriptors are released
        // after it. A test that has already reset the core itself passes through here without
        // effect.
        core.reset();
        current.reset();
        libfwInitialize(0);
        NBwClDesc::releaseStatics();
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
    }

    SPtr<NBwKey> articleKey(const std::string& id)
    {
        // Each call builds a new key, so a hit in the pool comes from equal key values and not
        // from a reused key object. Index 0 is id, the one key attribute of Article.
        SPtr<NBwKey> key(new NBwKey(core->getPool().getClassDescriptor("Article")));
        key->getValue(0)->setText(id);
        return key;
    }
    // Adds the two ways of running a statement, prepared and direct. Tests compare the sum before
    // and after a call: an equal sum proves that the database was not asked.
    int statements() const { return calls.count("execute") + calls.count("execDirect"); }
    std::string nameOf(NBwClass& object)
    {
        return object.getClassData()->getText(object.getClassDesc()->getAttrIndex("name"));
    }

    odbctest::TestSettings settings;
    std::optional<odbctest::TestDatabase> database;
    // Declared before the core, as database is, so both outlive it: the core runs its ODBC calls
    // through this object until it is destroyed.
    odbctest::FaultyCalls calls;
    std::unique_ptr<NBaSession> core;
    std::optional<ScopedCurrentSession> current;
};

INSTANTIATE_TEST_SUITE_P(Databases, LookupDbTest,
                         ::testing::Values(odbctest::TestDatabase::SQLite, odbctest::TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(LookupDbTest, ARowReadByKeyIsPooledOnceAndServedFromThePoolAfterwards)
{
    NBwOPool& pool = core->getObjectPool();
    const std::int32_t pooledBefore = pool.getObjectCount();
    SPtr<NBwClass> first;
    ASSERT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, first), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->isPersistent(), 1);
    EXPECT_EQ(first->isPooled(), 1);
    // Reading alone does not file the object under a master. It is persistent and pooled, but
    // belongs to no transaction yet.
    EXPECT_EQ(first->getMaster(), -1);
    EXPECT_EQ(nameOf(*first), "one");
    EXPECT_EQ(pool.getObjectCount(), pooledBefore + 1);

    // Both counters are taken after the first read, so its own statements are left out. The second
    // lookup must then add one hit and no statement, and return the same object.
    const std::uint32_t hits = core->getStatistic(VxTotalObjectPoolHits);
    const int executed = statements();
    SPtr<NBwClass> second;
    EXPECT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, second), 1);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(core->getStatistic(VxTotalObjectPoolHits), hits + 1);
    EXPECT_EQ(statements(), executed);
    EXPECT_EQ(pool.getObjectCount(), pooledBefore + 1);

    // Marked deleted, the pooled object is not found and the database is
    // not asked.
    first->addStateFlags(NComClass::flagDeleted);
    // The result starts out holding the object, which shows that a lookup that finds nothing
    // clears the reference passed in and does not leave the old one behind.
    SPtr<NBwClass> deleted = first;
    EXPECT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, deleted), 2);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(statements(), executed);
}

TEST_P(LookupDbTest, AKeyWithoutRowIsNotFoundAndPoolsNothing)
{
    const std::int32_t pooledBefore = core->getObjectPool().getObjectCount();
    const std::int32_t queued = core->statusQueue().getCount();
    SPtr<NBwClass> result;
    EXPECT_EQ(NBwClass::getByKey(*core, articleKey("99"), 0, result), 2);
    EXPECT_FALSE(result);
    EXPECT_EQ(core->getObjectPool().getObjectCount(), pooledBefore);
    // A missing row is an ordinary answer: it returns 2 and queues no status, unlike the failed
    // read, which returns 0 and does queue one.
    EXPECT_EQ(core->statusQueue().getCount(), queued);
}

TEST_P(LookupDbTest, AFailingReadIsAFailureWithItsStatusesQueued)
{
    database->exec("DROP TABLE \"article\"");
    // On SQLite the session's refresh ends its read transaction.
    core->refresh();
    const std::int32_t queued = core->statusQueue().getCount();
    SPtr<NBwClass> result;
    EXPECT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, result), 0);
    EXPECT_FALSE(result);
    EXPECT_GT(core->statusQueue().getCount(), queued);
    EXPECT_EQ(core->getObjectPool().getObjectCount(), 0);
}

TEST_P(LookupDbTest, TheCheckFlagAsksTheDatabaseAboutAPooledObject)
{
    SPtr<NBwClass> object;
    ASSERT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, object), 1);

    // The row is as read: found again, after one read.
    const int executed = statements();
    SPtr<NBwClass> checked;
    EXPECT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, checked, 1), 1);
    EXPECT_EQ(checked.get(), object.get());
    EXPECT_GT(statements(), executed);
    // The row read for the comparison must not stay attached to the pooled object. The same is
    // checked after the refusal and after the deletion, so none of the three outcomes leaves a
    // database version behind.
    EXPECT_FALSE(object->getLatestDbVersion());

    // Another connection changed the row: refused with 10073.
    database->exec("UPDATE \"article\" SET \"name\" = 'two' WHERE \"id\" = 1");
    core->refresh();
    EXPECT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, checked, 1), 0);
    const SPtr<NBaStatus> refused = core->statusQueue().getStatuses().getHead();
    // The mask drops the top bit, which queued refusals carry on top of the message number:
    // 0x80002759 becomes 0x2759, which is 10073.
    EXPECT_EQ(refused->getCode() & 0x7FFFFFFFu, static_cast<std::uint32_t>(VxMsgDataChanged));
    EXPECT_EQ(refused->getParameters(), (std::vector<std::string>{"Article", "Article/1"}));
    EXPECT_FALSE(object->getLatestDbVersion());

    // Another connection deleted the row: not found, the object is not
    // handed out.
    database->exec("DELETE FROM \"article\" WHERE \"id\" = 1");
    core->refresh();
    EXPECT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, checked, 1), 2);
    EXPECT_FALSE(checked);
    EXPECT_FALSE(object->getLatestDbVersion());
}

// The row read of a class kept per subsidiary takes the get-by-id mode as
// the read of any other class does: mode 1 makes the row's class id decide
// the class of the record, mode 0 reads it as the class asked for.
TEST_P(LookupDbTest, TheSubsidiaryRowReadTakesTheGetByIdMode)
{
    // The two tables differ in their last column alone, name for site and till for shop. The
    // inserts below name no columns and so depend on this order: class id, group, subsidiary, id,
    // own column.
    for (const char* table : {"site", "shop"}) {
        const std::string own = table == std::string("site") ? "\"name\" VARCHAR(10)" : "\"till\" INTEGER";
        database->exec(std::string("CREATE TABLE \"") + table +
                       "\" (\"classid\" VARCHAR(20), \"subsidiarygroupid\" VARCHAR(3) NOT NULL, "
                       "\"subsidiaryid\" VARCHAR(3) NOT NULL, \"id\" INTEGER NOT NULL, " + own +
                       ", PRIMARY KEY (\"id\", \"subsidiarygroupid\", \"subsidiaryid\"))");
    }
    // The same key stands in both tables and both rows carry the class id Shop. The object is thus
    // a Shop whose inherited part lies in site, which is what lets the two modes give different
    // classes.
    database->exec("INSERT INTO \"site\" VALUES ('Shop', 'G01', '001', 1, 'corner')");
    database->exec("INSERT INTO \"shop\" VALUES ('Shop', 'G01', '001', 1, 3)");
    database->exec("INSERT INTO \"fwclasssubsroot\" (\"classname\", \"rootid\") VALUES ('Site', 'R1')");
    database->exec("INSERT INTO \"fwsubsrootgroup\" (\"rootid\", \"subsidiaryid\", \"groupid\") "
                   "VALUES ('R1', '001', 'G01')");
    core->setSubsidiaryId("001");
    core->refresh();
    const SPtr<NBwClDesc> site = core->getPool().getClassDescriptor("Site");
    // Makes sure that the root and group rows inserted above took effect. Without this answer the
    // loop would exercise the plain row read and prove nothing about the subsidiary one.
    ASSERT_EQ(core->hasSubsidiaryIds(*site), 1);
    for (const std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        SPtr<NBwKey> key(new NBwKey(site));
        key->getValue(site->getAttrIndex("id"))->setText("1");
        key->getValue(site->getAttrIndex("subsidiaryid"))->setText("001");
        key->getValue(site->getAttrIndex("subsidiarygroupid"))->setText("G01");
        SPtr<NBwClassData> data;
        ASSERT_EQ(NBwClass::readRowByKey(*core, key, mode, data), 1);
        // The key is built for Site in both rounds. Mode 0 keeps that class, while mode 1 follows
        // the 'Shop' in the class id column to the subclass.
        EXPECT_EQ(data->getDesc()->getName(), mode == 1 ? "Shop" : "Site");
    }
}

TEST_P(LookupDbTest, ASessionEndingWithObjectsUnderMastersTracesThemAndLetsThemGo)
{
    SPtr<NBwClass> object;
    ASSERT_EQ(NBwClass::getByKey(*core, articleKey("1"), 0, object), 1);
    core->startBwSession(3, 1);
    object->setMaster();
    // Tracing to the file has to start before the core is reset, because the message is written
    // while the session ends with the object still filed under master 3.
    settings.traceToFile();
    core.reset();
    EXPECT_NE(settings.trace().find("There were open transactions left!!!"), std::string::npos);
    // The test's reference is the last one; the object has no master.
    EXPECT_EQ(object->getMaster(), -1);
    EXPECT_EQ(object->isPooled(), 0);
}

}  // namespace
}  // namespace objtest
