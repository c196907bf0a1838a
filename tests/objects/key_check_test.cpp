#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/message_ids.h"
#include "objects/confirm.h"
#include "odbc/index_info.h"
#include "core_support.h"

namespace objtest {
namespace {

class KeyCheckTest : public CoreTest {
protected:
    KeyCheckTest() : CoreTest("key_check") {}

    NBwClDesc& desc(NBaSession& core, const std::string& className)
    {
        return *core.getClassPool().getClassDescriptor(className);
    }
    // The trace written since the mark, and its lines holding the text.
    std::vector<std::string> traceLines(std::size_t mark, const std::string& text)
    {
        std::vector<std::string> lines;
        const std::string trace = settings.trace().substr(mark);
        for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) {
            const std::size_t end = trace.find('\n', at);
            lines.push_back(trace.substr(at, end == std::string::npos ? std::string::npos : end - at));
        }
        return lines;
    }
    // The statement texts the double saw since the mark that hold the text.
    static std::vector<std::string> executedWith(const odbctest::FaultyCalls& calls, std::size_t mark,
                                                 const std::string& text)
    {
        std::vector<std::string> found;
        for (std::size_t i = mark; i < calls.executed.size(); ++i)
            if (calls.executed[i].find(text) != std::string::npos) found.push_back(calls.executed[i]);
        return found;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, KeyCheckTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST(IndexInfoCacheTest, ProbeKeysFallIntoTheBucketsOfTheirFirstAndLastBytes)
{
    struct Case {
        std::string key;
        std::uint32_t bucket;
    };
    // first byte + 256 x last byte + 16 x length, bytes signed, modulo 17
    const std::vector<Case> cases{
        {"", 0},
        {"t", 10},  // one byte: first and last
        {NDbIndexInfoCache::probeKey("pair", "", ""), 6},
        {"\xe9t", 6},
        {"t\xe9", 7},  // a negative sum taken as unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(NDbIndexInfoCache::bucketOf(c.key), c.bucket) << c.key;
    EXPECT_EQ(NDbIndexInfoCache::probeKey("t", "db", "owner"), std::string("t\x01" "dbowner"));
}

TEST_P(KeyCheckTest, UniqueIndexesThatGuaranteeTheKeyOrTheUniqueAttributes)
{
    NBaSession& core = newCore();
    NDbClass& connection = *core.getDbConnection();
    struct Case {
        const char* className;
        std::int32_t onKey;
        std::int32_t onUniques;
        const char* because;  // the trace line's end for an index that does not match; "" none
    };
    const std::vector<Case> cases{
        {"Pair", 1, 0, ""},                            // the primary key (co, nr)
        {"Triple", 1, 0, ""},                          // unique (a, b) of the key (a, b, c)
        {"Loose", 0, 0, " index NOT UNIQUE"},          // two indexes, neither unique
        {"Stray", 0, 0, " because of: extra"},         // unique, but over a column no attribute maps
        {"Code", 1, 1, ""},                            // unique over the UNIQUE attribute
        {"Word", 1, 0, ""},                            // the primary key alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        const std::size_t mark = settings.trace().size();
        EXPECT_EQ(connection.uniqueIndexOnKey(desc(core, c.className)), c.onKey);
        EXPECT_EQ(connection.uniqueIndexOnUniques(desc(core, c.className)), c.onUniques);
        const std::string prefix = std::string("NDbClass::uniqueIndexOnKey(): key for class <") + c.className + ">";
        if (c.onKey == 0) {
            EXPECT_EQ(traceLines(mark, prefix + " not matched by any index.").size(), 1u);
        }
        if (*c.because != '\0') {
            const std::vector<std::string> lines = traceLines(mark, prefix + " not matched by index: ");
            const std::size_t indexes = std::string(c.className) == "Loose" ? 2u : 1u;
            ASSERT_EQ(lines.size(), indexes) << ::testing::PrintToString(lines);
            for (const std::string& line : lines) EXPECT_TRUE(line.ends_with(c.because)) << line;
        }
    }

    // The answers are kept: asked again, the catalog is not.
    odbctest::FaultyCalls& calls = newCalls();
    NBaSession& counted = newCore(&calls);
    NDbClass& link = *counted.getDbConnection();
    const NBwIndexInfoList* pair = link.getIndexInfo("pair");
    ASSERT_NE(pair, nullptr);
    ASSERT_FALSE(pair->empty());
    EXPECT_EQ(pair->front().type, -1);  // the primary key comes first
    EXPECT_EQ(pair->front().getColumnPosition("nr"), 2);
    EXPECT_EQ(pair->front().getColumnPosition("label"), 0);
    const int keys = calls.count("primaryKeys");
    const int statistics = calls.count("statistics");
    EXPECT_EQ(link.getIndexInfo("pair"), pair);
    EXPECT_EQ(link.uniqueIndexOnKey(desc(counted, "Pair")), 1);
    EXPECT_EQ(calls.count("primaryKeys"), keys);
    EXPECT_EQ(calls.count("statistics"), statistics);
    link.clearCaches();
    EXPECT_EQ(link.getIndexInfoCache().size(), 0u);
    EXPECT_EQ(link.getDynBindInfoCache().size(), 0u);
    link.getIndexInfo("pair");
    EXPECT_EQ(calls.count("primaryKeys"), keys + 1);
    EXPECT_EQ(calls.count("statistics"), statistics + 1);

    // A refused SQLStatistics leaves the primary key alone.
    link.clearCaches();
    calls.fail("statistics", 1, 1, {{"HY000", 1, "injected failure"}});
    const NBwIndexInfoList* primaryOnly = link.getIndexInfo("pair");
    ASSERT_NE(primaryOnly, nullptr);
    ASSERT_EQ(primaryOnly->size(), 1u);
    EXPECT_EQ(primaryOnly->front().type, -1);
    EXPECT_EQ(primaryOnly->front().columns.size(), 2u);
    // A table the catalog knows nothing of is answered null, and kept so.
    EXPECT_EQ(link.getIndexInfo("nosuchtable"), nullptr);
    const int before = calls.count("primaryKeys");
    EXPECT_EQ(link.getIndexInfo("nosuchtable"), nullptr);
    EXPECT_EQ(calls.count("primaryKeys"), before);
}

// The key of a new object that another session committed first: with a
// unique index over the key the INSERT alone meets it; without, the key
// count refuses it as before.
TEST_P(KeyCheckTest, TheKeyCheckIsLeftToAUniqueIndexOverTheKey)
{
    struct Case {
        const char* className;
        std::vector<std::pair<std::string, std::string>> values;
        const char* table;
        bool byIndex;
    };
    const std::vector<Case> cases{
        {"Pair", {{"co", "1"}, {"nr", "2"}, {"label", "theirs"}}, "pair", true},
        {"Triple", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"label", "theirs"}}, "triple", true},
        {"Loose", {{"id", "1"}, {"label", "theirs"}}, "loose", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        NBaSession& first = newCore();
        insert(first, c.className, c.values);
        ASSERT_EQ(confirm(first, 1), 0u) << ::testing::PrintToString(statusKeys(first));

        odbctest::FaultyCalls& calls = newCalls();
        NBaSession& second = newCore(&calls);
        std::vector<std::pair<std::string, std::string>> mine = c.values;
        mine.back().second = "mine";
        SPtr<NBwClass> object = insert(second, c.className, mine);
        const std::size_t mark = calls.executed.size();
        EXPECT_EQ(idOf(confirm(second, 1)), static_cast<std::uint32_t>(VxMsgInsertObjectFailed));
        const std::vector<std::string> keys = statusKeys(second);
        const std::vector<std::string> counts = executedWith(calls, mark, "COUNT(");
        if (c.byIndex) {
            EXPECT_TRUE(inOrder(keys, {"Sql Error", isSqlite() ? "S1000" : "23505", "FW:10142", "FW:10040", "FW:10034"}))
                << ::testing::PrintToString(keys);
            EXPECT_TRUE(counts.empty()) << ::testing::PrintToString(counts);
        } else {
            EXPECT_TRUE(inOrder(keys, {"FW:10040", "FW:10034"})) << ::testing::PrintToString(keys);
            EXPECT_FALSE(hasKey(keys, "Sql Error")) << ::testing::PrintToString(keys);
            EXPECT_EQ(counts.size(), 1u) << ::testing::PrintToString(calls.executed);
        }
        EXPECT_EQ(query(std::string("SELECT COUNT(*) FROM ") + c.table), "1");
        EXPECT_EQ(query(std::string("SELECT label FROM ") + c.table), "theirs");
        EXPECT_EQ(object->isInserted(), 1);
        EXPECT_EQ(object->getMaster(), 1);
        destroy(second);
        destroy(first);
    }
}

// A next free key that another session stored first, found by the unique
// index or by the key check's count: the confirm's repetition takes a fresh
// one (for Pair the next nr among the rows of the same co).
TEST_P(KeyCheckTest, ATakenNextFreeKeyIsTakenAfreshWhicheverCheckFindsIt)
{
    struct Case {
        const char* className;
        std::vector<std::pair<std::string, std::string>> leading;  // the key attributes before the last
        const char* table;
        const char* last;  // the last key attribute's column
        const char* others;  // a row of another co, which the next key passes over
    };
    const std::vector<Case> cases{
        {"Pair", {{"co", "1"}}, "pair", "nr", "INSERT INTO pair (co, nr, label) VALUES (2, 9, 'other')"},
        {"Loose", {}, "loose", "id", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        if (*c.others != '\0') database->exec(c.others);
        const auto withNextKey = [&](NBaSession& core, const std::string& label) {
            use(core);
            SPtr<NBwClass> object;
            NBwClass::create(core, c.className, object, 0);
            for (const auto& [name, value] : c.leading) set(*object, name, value);
            set(*object, "label", label);
            object->setData(object->getClassData());
            EXPECT_EQ(object->fillWithNextFreeKey(), 1);
            NBwClass::insertInPool(core, object, nullptr);
            return object;
        };
        NBaSession& mine = newCore();
        mine.serializationRetryCount = 1;
        const SPtr<NBwClass> object = withNextKey(mine, "mine");
        EXPECT_EQ(text(*object, c.last), "1");
        NBaSession& theirs = newCore();
        withNextKey(theirs, "theirs");
        ASSERT_EQ(confirm(theirs, 1), 0u) << ::testing::PrintToString(statusKeys(theirs));

        use(mine);
        EXPECT_EQ(confirm(mine, 1), 0u) << ::testing::PrintToString(statusKeys(mine));
        EXPECT_EQ(text(*object, c.last), "2");
        EXPECT_EQ(query(std::string("SELECT label FROM ") + c.table + " WHERE " + c.last + " = 2"), "mine");
        EXPECT_EQ(query(std::string("SELECT label FROM ") + c.table + " WHERE " + c.last + " = 1"), "theirs");
        destroy(theirs);
        destroy(mine);
    }
}

// A duplicate value of a UNIQUE attribute: the unique index refuses the
// INSERT; without one the object server's count refuses the entry.
TEST_P(KeyCheckTest, TheUniquenessCheckIsLeftToAUniqueIndex)
{
    database->exec("INSERT INTO code (id, word) VALUES (1, 'taken')");
    database->exec("INSERT INTO word (id, word) VALUES (1, 'taken')");
    NBaSession& core = newCore();
    insert(core, "Code", {{"id", "2"}, {"word", "taken"}});
    const std::size_t mark = settings.trace().size();
    EXPECT_EQ(idOf(confirm(core, 1)), static_cast<std::uint32_t>(VxMsgInsertObjectFailed));
    std::vector<std::string> keys = statusKeys(core);
    EXPECT_TRUE(inOrder(keys, {"Sql Error", isSqlite() ? "S1000" : "23505", "FW:10142", "FW:10040", "FW:10034"}))
        << ::testing::PrintToString(keys);
    EXPECT_EQ(traceLines(mark, "Unique check skipped (leave to database index).").size(), 1u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM code"), "1");
    EXPECT_EQ(cancel(core, 1), 0u);

    NBaSession& other = newCore();
    insert(other, "Word", {{"id", "2"}, {"word", "taken"}});
    EXPECT_EQ(idOf(confirm(other, 1)), static_cast<std::uint32_t>(VxMsgUniquenessFailed));
    keys = statusKeys(other);
    EXPECT_FALSE(hasKey(keys, "Sql Error")) << ::testing::PrintToString(keys);
    EXPECT_EQ(query("SELECT COUNT(*) FROM word"), "1");
}

// An update's check leaves out the object's own row only: the row that
// shares the first key value with it still counts.
TEST_P(KeyCheckTest, AnUpdatesUniquenessCheckLeavesOutOnlyTheObjectsOwnRow)
{
    database->exec("INSERT INTO badge (co, nr, word, label) VALUES (1, 1, 'x', 'one')");
    database->exec("INSERT INTO badge (co, nr, word, label) VALUES (1, 2, 'y', 'two')");
    database->exec("INSERT INTO badge (co, nr, word, label) VALUES (2, 1, 'z', 'three')");
    struct Case {
        const char* attribute;
        const char* value;
        std::uint32_t refusal;  // 0: confirmed
        const char* rows;       // word and label of (1, 2) afterwards
    };
    const std::vector<Case> cases{
        {"word", "x", VxMsgUniquenessFailed, "y,two"},  // (1, 1) holds it
        {"word", "z", VxMsgUniquenessFailed, "y,two"},  // (2, 1) holds it
        {"label", "again", 0, "y,again"},              // its own value only
        {"word", "w", 0, "w,again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.value);
        NBaSession& core = newCore();
        SPtr<NBwClass> badge;
        NBwClass::create(core, "Badge", badge, 0);
        badge->getClassData()->setText(0, "1");
        badge->getClassData()->setText(1, "2");
        badge->setData(badge->getClassData());
        ASSERT_EQ(badge->loadData(), 1);
        core.getObjectPool().enter(badge);
        badge->setMaster();
        set(*badge, c.attribute, c.value);
        EXPECT_EQ(idOf(confirm(core, 1)), c.refusal) << ::testing::PrintToString(statusKeys(core));
        EXPECT_EQ(query("SELECT word || ',' || label FROM badge WHERE co = 1 AND nr = 2"), c.rows);
        if (c.refusal != 0) {
            EXPECT_EQ(parametersOf(core, "FW:10142"), (std::vector<std::string>{"Badge", "Badge/1/2"}));
            EXPECT_EQ(cancel(core, 1), 0u);
        }
        destroy(core);
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM badge WHERE word = 'x'"), "1");
}

// A NULL equals no value: a new object whose UNIQUE attribute is NULL
// meets no stored NULL, whether the database's index or the object
// server's count decides.
TEST_P(KeyCheckTest, ANullUniqueValueConflictsWithNoRow)
{
    for (const char* className : {"Code", "Word"}) {
        SCOPED_TRACE(className);
        const std::string table = className == std::string("Code") ? "code" : "word";
        database->exec("INSERT INTO " + table + " (id, word) VALUES (1, NULL)");
        NBaSession& core = newCore();
        insert(core, className, {{"id", "2"}});
        EXPECT_EQ(confirm(core, 1), 0u) << ::testing::PrintToString(statusKeys(core));
        EXPECT_EQ(query("SELECT COUNT(*) FROM " + table + " WHERE word IS NULL"), "2");
        // A value is still checked.
        database->exec("UPDATE " + table + " SET word = 'taken' WHERE id = 1");
        core.refresh();
        insert(core, className, {{"id", "3"}, {"word", "taken"}});
        EXPECT_NE(confirm(core, 1), 0u);
        EXPECT_EQ(query("SELECT COUNT(*) FROM " + table + " WHERE word = 'taken'"), "1");
        destroy(core);
    }
}

// A probe that fails in its index phase leaves no answer behind: the
// uniqueness question is reported and answered 0 (the object server keeps
// the check), and the next question probes again.
TEST_P(KeyCheckTest, AFailedProbeIsReportedAndNotKept)
{
    odbctest::FaultyCalls& calls = newCalls();
    NBaSession& core = newCore(&calls);
    NDbClass& connection = *core.getDbConnection();
    // Pair's primary key has two rows and the end: the fourth fetch is the
    // first of the index phase.
    const std::size_t kept = connection.getIndexInfoCache().size();
    calls.fail("fetch", 4, 1, {{"HY000", 1, "injected failure"}});
    EXPECT_EQ(connection.uniqueIndexOnKey(desc(core, "Pair")), 0);
    EXPECT_TRUE(hasKey(statusKeys(core), "Sql Error")) << ::testing::PrintToString(statusKeys(core));
    EXPECT_EQ(connection.getIndexInfoCache().size(), kept);
    EXPECT_EQ(connection.uniqueIndexOnKey(desc(core, "Pair")), 1);
    EXPECT_EQ(connection.getIndexInfoCache().size(), kept + 1);
}

// The driver's description of a class's columns, kept per class; while a
// blob transfer is open no class is described.
TEST_P(KeyCheckTest, TheColumnsOfAClassAreDescribedOnce)
{
    NBaSession& core = newCore();
    NDbClass& connection = *core.getDbConnection();
    NBwClDesc& pair = desc(core, "Pair");
    const NDbDynBindInfoMap* info = connection.getDynBindInfo(pair);
    ASSERT_NE(info, nullptr);
    const auto co = info->find(pair.getAttrInfoByName("co").get());
    ASSERT_NE(co, info->end());
    EXPECT_EQ(co->second->sqlType, SQL_INTEGER);
    EXPECT_EQ(connection.getDynBindInfo(pair), info);

    NBwClDesc& code = desc(core, "Code");
    connection.beginBlobOperation("Code/1/1", SPtr<NBwClDesc>(&code));
    EXPECT_EQ(raisedBy([&] { connection.describeClass(code); }), VxMsgBlobOperationInProgress);
    std::int32_t sqlType = 0;
    EXPECT_EQ(connection.getDynBindInfo(*code.getAttrInfoByName("word"), sqlType), 0);
    connection.endBlobOperation();
    EXPECT_EQ(connection.getDynBindInfo(*code.getAttrInfoByName("word"), sqlType), 1);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// A descriptor derived from a class takes, for each of its attributes that
// its read selects, the described record of the attribute of the same name
// of that class, wherever the attribute stands in either.
TEST_P(KeyCheckTest, ADerivedDescriptorTakesTheRecordsOfTheAttributesItCopies)
{
    NBaSession& core = newCore();
    NDbClass& connection = *core.getDbConnection();
    const SPtr<NBwClDesc> base = core.getClassPool().getClassDescriptor("Mixed");
    const NDbDynBindInfoMap* baseInfo = connection.getDynBindInfo(*base);
    ASSERT_NE(baseInfo, nullptr);

    // The key, then the date and the integer in the other order; the derive
    // type 0 keeps the key's copy out of the read.
    for (const std::int32_t deriveType : {1, 0}) {
        SCOPED_TRACE(deriveType);
        const SPtr<NBwClDesc> derived(new NBwClDesc(base, deriveType, "", ""));
        derived->addAttrInfo(*base->getAttrInfoByName("day"));
        derived->addAttrInfo(*base->getAttrInfoByName("qty"));
        const NDbDynBindInfoMap* info = connection.getDynBindInfo(*derived);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(connection.getDynBindInfo(*derived), info);
        for (const char* name : {"id", "day", "qty"}) {
            SCOPED_TRACE(name);
            const auto found = info->find(derived->getAttrInfoByName(name).get());
            if (deriveType == 0 && std::string(name) == "id") {
                EXPECT_EQ(found, info->end());
                continue;
            }
            ASSERT_NE(found, info->end());
            const NDbDynBindInfo& record = *baseInfo->at(base->getAttrInfoByName(name).get());
            EXPECT_EQ(found->second->sqlType, record.sqlType);
            EXPECT_EQ(found->second->cType, record.cType);
            EXPECT_EQ(found->second->precision, record.precision);
            EXPECT_EQ(found->second->scale, record.scale);
        }
        EXPECT_EQ(info->at(derived->getAttrInfoByName("qty").get())->sqlType, SQL_INTEGER);
        std::int32_t sqlType = 0;
        EXPECT_EQ(connection.getDynBindInfo(*derived->getAttrInfoByName("day"), sqlType), 1);
        EXPECT_EQ(sqlType, baseInfo->at(base->getAttrInfoByName("day").get())->sqlType);
    }
}

}  // namespace
}  // namespace objtest
