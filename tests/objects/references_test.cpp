/*
 * Runs the delete, update and lookup rules of references between persistent objects against a real
 * database, once on SQLite and once on PostgreSQL. Tests insert rows with plain SQL, call
 * connect(), fetch or create objects through stored(), scratch() or inserted(), and then delete,
 * change or dereference them. Where a confirm writes the result, the tables are read back as
 * joined text and compared with a literal. Messages are read from the session's status queue,
 * limited to the current call number, so a test with several confirms starts a new call before
 * each one it inspects. Trace lines are counted to show which path a lookup took.
 */
#include <algorithm>
#include <fstream>
#include <functional>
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
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "objects_support.h"
#include "odbc/faulty_calls.h"
#include "odbc/odbc_support.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

// A file that can't be opened gives an empty string rather than an error, because the stream
// buffer then delivers no characters.
std::string fixtureText(const std::string& name)
{
    // The path is built on the fixtures directory compiled into the test, so it doesn't depend on
    // the directory the tests run from.
    std::ifstream in(std::string(QYX_FIXTURES_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Clears the top bit, so a result such as 0x80000000 + n compares equal to the plain message id n.
std::uint32_t idOf(std::uint32_t code) { return code & 0x7FFFFFFFu; }

// A fresh database of the test's kind with the framework tables and those
// of the order-entry dictionary, and a session core on it with master 1
// current, whose ODBC calls go through a double that watches them.
class ReferencesTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    // Stops short of creating the session: tests add their rows first and then call connect(). A
    // failed assertion or a skip here keeps the test body from running, but TearDown still runs,
    // so it has to cope with sessions that were never made.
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
        // A failed COMMIT ends the transaction on PostgreSQL, while SQLite can leave it open, so
        // the double is told which of the two to imitate.
        calls.failedCommitEndsTransaction = !isSqlite();
    }
    // Connects the core once the test's rows are in (an SQLite connection
    // reads from the snapshot of its first read).
    void connect()
    {
        // The global current session is a plain pointer to the object core owns. It is set before
        // the session is configured and has to be cleared when core goes.
        core = std::make_unique<NBaSession>();
        currentSession = core.get();
        core->setLanguages({frameworkSeedLanguage});
        // The double goes in before connect(), so that the connection is opened with it already in
        // place.
        core->setOdbcCalls(calls);
        core->connect("000", "", "", "", "", "", database->getConnectString());
        core->startBwSession(1, 1);
    }
    // Order matters: the sessions go first, then the global pointer to them, and the dictionaries
    // they work with last. Resetting a session that was never created does nothing, which covers
    // skipped tests.
    void TearDown() override
    {
        other.reset();
        core.reset();
        currentSession = nullptr;
        releaseSessionDictionaries();
    }

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }

    void exec(const std::string& sql) { database->exec(sql); }
    // One row per values text.
    void insert(const std::string& table, const std::string& columns, const std::vector<std::string>& rows)
    {
        // The values are pasted into the statement as they are, so the caller writes SQL literals:
        // text in single quotes, with a quote inside doubled, as in 'O''Brien'.
        for (const std::string& values : rows)
            exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")");
    }
    // The rows of the table in key order, each its columns joined by ",",
    // NULL as "-", rows joined by "|".
    std::string rows(const std::string& table, const std::vector<std::string>& columns, const std::string& order)
    {
        // Builds one text expression per row. For orderno and lineno on SQLite it is
        // ifnull(orderno, '-') || ',' || ifnull(lineno, '-'), so the rows (1, 1) and (2, 1) come
        // back as "1,1|2,1".
        std::string joined;
        for (const std::string& column : columns) {
            if (!joined.empty()) joined += " || ',' || ";
            // Without the replacement one NULL column would make the whole concatenation NULL, and
            // the aggregate would drop that row silently. PostgreSQL also needs the cast, since
            // coalesce can't mix a number with '-'.
            joined += isSqlite() ? "ifnull(" + column + ", '-')" : "coalesce(" + column + "::text, '-')";
        }
        // The aggregates are ordered differently: PostgreSQL takes the ORDER BY inside string_agg,
        // while for SQLite the rows are sorted in a subquery and joined as they arrive.
        const std::string sql = isSqlite() ? "SELECT group_concat(r, '|') FROM (SELECT " + joined + " AS r FROM " +
                                                 table + " ORDER BY " + order + ")"
                                           : "SELECT string_agg(" + joined + ", '|' ORDER BY " + order + ") FROM " +
                                                 table;
        return database->queryText(sql);
    }
    std::string lines() { return rows("orderline", {"orderno", "lineno"}, "orderno, lineno"); }
    std::string details() { return rows("linedetail", {"orderno", "lineno", "seq"}, "orderno, lineno, seq"); }
    std::string memos() { return rows("memo", {"orderno", "seq"}, "orderno, seq"); }
    std::string orders() { return rows("orders", {"orderno"}, "orderno"); }

    static std::int32_t index(NBwClass& object, const std::string& name)
    {
        return object.getClassDesc()->getAttrIndex(name);
    }
    static std::int32_t refIndex(NBwClass& object, const std::string& name)
    {
        return object.getClassDesc()->getRefIndex(name);
    }
    // Gives "-" for a missing or null value, the same mark rows() uses, so object and table
    // expectations read alike.
    static std::string text(NBwClass& object, const std::string& name)
    {
        // The attribute may not have been read yet, so it is loaded before its value is taken from
        // the class data.
        object.ensureLoaded(index(object, name));
        const SPtr<NBwData> value = object.getClassData()->getValue(index(object, name));
        return !value || value->isNull() ? std::string("-") : value->textValue();
    }
    // A scratch object of the class with the values ("" stays null).
    SPtr<NBwClass> scratch(const std::string& className, const std::vector<std::pair<std::string, std::string>>& values)
    {
        // The object is neither pooled nor placed under a master, so a confirm has nothing to do
        // with it until inserted() or the test enters it.
        SPtr<NBwClass> object;
        NBwClass::create(*core, className, object, 0);
        for (const auto& [name, value] : values) {
            if (!value.empty()) {
                EXPECT_EQ(object->setAttribute(index(*object, name), value), 0) << name;
            }
        }
        return object;
    }
    // The stored object of the key, pooled.
    SPtr<NBwClass> stored(const std::string& className, const std::vector<std::pair<std::string, std::string>>& key)
    {
        // The key goes straight into the class data instead of through setAttribute, and loadData
        // then fetches the row, with 1 meaning it was found. The object is not put under a master,
        // so a test that wants to change or delete it calls setMaster() first. A failed load is
        // only recorded, and the object is still pooled and returned.
        SPtr<NBwClass> object;
        NBwClass::create(*core, className, object, 0);
        for (const auto& [name, value] : key) object->getClassData()->setText(index(*object, name), value);
        object->setData(object->getClassData());
        EXPECT_EQ(object->loadData(), 1) << className;
        core->getObjectPool().enter(object);
        return object;
    }
    // A new object entered for insertion under the current master.
    SPtr<NBwClass> inserted(const std::string& className,
                            const std::vector<std::pair<std::string, std::string>>& values)
    {
        // Nothing reaches the table here. The row is written when the master is confirmed, and
        // until then deleteObject() on the result simply drops it.
        SPtr<NBwClass> object = scratch(className, values);
        object->setData(object->getClassData());
        NBwClass::insertInPool(*core, object, nullptr);
        return object;
    }
    // Starts a new call: the statuses asked for are those queued from now on.
    void newCall() { core->statusQueue().incrementCallNumber(); }
    std::vector<SPtr<NBaStatus>> callStatuses() const
    {
        std::vector<SPtr<NBaStatus>> found;
        const NBaStatusQ& queue = core->statusQueue();
        const NBaStatusPtrList& list = queue.getStatuses();
        for (NBaStatusPtrList::Position pos = list.getHeadPosition(); pos != nullptr;) {
            const SPtr<NBaStatus>& status = list.getNext(pos);
            // Inserting at the front reverses the queue's order, which turns a list with the
            // newest status at its head into one with the oldest first. Statuses of earlier calls
            // stay in the queue and are passed over.
            if (status->getCallNumber() == queue.getCallNumber()) found.insert(found.begin(), status);
        }
        return found;
    }
    // The message keys of the call, oldest first.
    std::vector<std::string> statusKeys() const
    {
        std::vector<std::string> keys;
        for (const SPtr<NBaStatus>& status : callStatuses()) keys.push_back(status->getKey());
        return keys;
    }
    std::vector<std::string> parametersOf(const std::string& key) const
    {
        // The oldest status with the key wins. With no match the result is empty, so a comparison
        // with expected parameters fails rather than crashes.
        for (const SPtr<NBaStatus>& status : callStatuses()) {
            if (status->getKey() == key) return status->getParameters();
        }
        return {};
    }
    // The message id the call raised and the parameters of the newest
    // status; id 0 when nothing was raised.
    std::pair<std::int32_t, std::vector<std::string>> raised(const std::function<void()>& call)
    {
        // A new call number is taken first, so the parameters returned can only belong to a status
        // queued by this call. Exceptions of other types pass through and fail the test.
        newCall();
        try {
            call();
        } catch (const NBaException& e) {
            const std::vector<SPtr<NBaStatus>> statuses = callStatuses();
            return {e.errorCode, statuses.empty() ? std::vector<std::string>() : statuses.back()->getParameters()};
        }
        return {0, {}};
    }
    // Counts occurrences of a piece of text, not whole lines, over everything traced since the
    // test began. In a loop the count therefore keeps growing, and a per-case figure needs the
    // difference between two readings.
    std::size_t traced(const std::string& line) const
    {
        const std::string trace = settings.trace();
        std::size_t count = 0;
        for (std::size_t at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) ++count;
        return count;
    }

    // Members are destroyed in reverse order, so a session still alive at that point goes before
    // the double, the settings and the database it was given.
    std::optional<TestDatabase> database;
    odbctest::TestSettings settings;
    odbctest::FaultyCalls calls;
    std::unique_ptr<NBaSession> core;
    std::unique_ptr<NBaSession> other;  // a second session, when a test needs one
};

TEST_P(ReferencesTest, TheOrderEntryClassesMatchTheirTables)
{
    // The tables can stay empty, as only the class descriptions are held against the columns.
    connect();
    // The change log's date column takes the log date's text as the
    // confirm tests' log tables do; its description differs by design.
    for (const char* name : {"Customer", "Agent", "Boss", "Worker", "Article", "Article+articlemltf", "Order", "OrderLine", "LineDetail",
                             "Memo", "LineView"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NBwClass::describeCheck(*core, name), 1);
    }
}

// ---- Delete rules ----

TEST_P(ReferencesTest, DeletingAnOrderCascadesToItsLinesTheirDetailsAndItsMemosInOneTransaction)
{
    // Order 2, with a line, a detail and a memo of its own, is the control: its rows must outlive
    // the delete of order 1.
    exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    exec("INSERT INTO orders (orderno, custno) VALUES (1, 'C1')");
    exec("INSERT INTO orders (orderno, custno) VALUES (2, 'C1')");
    insert("orderline", "orderno, lineno", {"1, 1", "1, 2", "1, 3", "2, 1"});
    insert("linedetail", "orderno, lineno, seq", {"1, 2, 1", "1, 2, 2", "2, 1, 1"});
    insert("memo", "orderno, seq", {"1, 1", "1, 2", "2, 1"});
    connect();

    const SPtr<NBwClass> order = stored("Order", {{"orderno", "1"}});
    order->setMaster();
    order->deleteObject();
    std::string atCommit;
    // Looks at the tables just before the COMMIT is passed on, through the test's own database
    // access rather than the session's. Deletes not yet committed are invisible there, so all the
    // original rows are expected; a row missing at this moment would mean an earlier commit.
    calls.beforeCall = [&](const std::string& call, const std::string& statement) {
        if (call == "transact" && statement == "COMMIT") atCommit = orders() + " " + lines() + " " + details();
    };
    // Read before the confirm, so that an increase of exactly one shows the whole cascade used a
    // single transaction.
    const std::int32_t transaction = core->getDbConnection()->getTransNumber();
    EXPECT_EQ(confirm(*core, 1), 0u) << ::testing::PrintToString(statusKeys());
    // The hook refers to local variables, so it is removed before they go out of scope; closing
    // the session in TearDown could otherwise still call it.
    calls.beforeCall = nullptr;

    // Nothing was committed before the one commit.
    EXPECT_EQ(atCommit, "1|2 1,1|1,2|1,3|2,1 1,2,1|1,2,2|2,1,1");
    EXPECT_EQ(core->getDbConnection()->getTransNumber(), transaction + 1);
    EXPECT_EQ(orders(), "2");
    EXPECT_EQ(lines(), "2,1");
    EXPECT_EQ(details(), "2,1,1");
    // The memos are embedded: ignoring the reference still deletes them.
    EXPECT_EQ(memos(), "2,1");
    // The object itself survives as long as the test holds it, but it no longer stands for a
    // stored row, and the session keeps no leftover undo or delayed work.
    EXPECT_EQ(order->isPersistent(), 0);
    EXPECT_TRUE(core->getUndoList().empty());
    EXPECT_TRUE(core->getDelayedList().empty());
}

TEST_P(ReferencesTest, DeletingAnArticleDeletesItsTextsInEveryLanguage)
{
    exec("INSERT INTO article (artno, label) VALUES (1, 'bolt')");
    exec("INSERT INTO article (artno, label) VALUES (2, 'nut')");
    // The session works in one language, yet both texts of article 1 have to go. The text of
    // article 2 shows that the delete is limited by article number.
    insert("articlemltf", "artno, lang_id, descr", {"1, 'en', 'a bolt'", "1, 'de', 'ein Bolzen'", "2, 'en', 'a nut'"});
    connect();
    const SPtr<NBwClass> article = stored("Article", {{"artno", "1"}});
    article->setMaster();
    article->deleteObject();
    EXPECT_EQ(confirm(*core, 1), 0u) << ::testing::PrintToString(statusKeys());
    EXPECT_EQ(rows("article", {"artno"}, "artno"), "2");
    EXPECT_EQ(rows("articlemltf", {"artno", "lang_id"}, "artno, lang_id"), "2,en");
}

TEST_P(ReferencesTest, AFailingCascadeRollsBackEveryDeleteAndLeavesTheObjectsAsTheyWere)
{
    exec("INSERT INTO orders (orderno) VALUES (1)");
    insert("orderline", "orderno, lineno", {"1, 1", "1, 2"});
    exec("INSERT INTO linedetail (orderno, lineno, seq) VALUES (1, 2, 1)");
    connect();
    // This line is pooled before the confirm, so the cascade meets an object already in memory.
    // Its state afterwards shows whether a failed confirm restores such objects as well as the
    // rows.
    const SPtr<NBwClass> line = stored("OrderLine", {{"orderno", "1"}, {"lineno", "1"}});
    const SPtr<NBwClass> order = stored("Order", {{"orderno", "1"}});
    order->setMaster();
    order->deleteObject();
    // The delete of the last detail fails after the lines went.
    calls.fail("execute", 1, -1, {{"HY000", 1, "refused"}}, SQL_ERROR, "DELETE FROM \"linedetail\"");

    // By the time the refused statement comes, order lines have been deleted within the
    // transaction, so the unchanged rows below can only come from a rollback.
    EXPECT_NE(confirm(*core, 1), 0u);
    EXPECT_EQ(lines(), "1,1|1,2");
    EXPECT_EQ(details(), "1,2,1");
    EXPECT_EQ(orders(), "1");
    // The order keeps the delete mark it had before the confirm, as that was the test's own
    // request. The line was only drawn in by the cascade, so it returns to being undeleted and
    // under no master (-1).
    EXPECT_EQ(order->isDeleted(), 1);
    EXPECT_EQ(line->isDeleted(), 0);
    EXPECT_EQ(line->getMaster(), -1);
    EXPECT_TRUE(core->getUndoList().empty());
    EXPECT_TRUE(core->getDelayedList().empty());
}

TEST_P(ReferencesTest, ARestrictReferenceWithReferencingRowsRefusesTheDeleteUnlessItsSourceIsNull)
{
    // Two references restrict the delete of a customer. Order 1 names C1 by custno, and C3 names
    // C2 by its name, so C1 is refused through "orders" and C2 through "referrals".
    exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    exec("INSERT INTO customer (custno, name) VALUES ('C2', 'O''Brien')");
    exec("INSERT INTO customer (custno, name, referrer) VALUES ('C3', 'Jones', 'O''Brien')");
    exec("INSERT INTO customer (custno, name) VALUES ('C4', NULL)");
    exec("INSERT INTO customer (custno, name) VALUES ('C5', 'OBrien')");
    exec("INSERT INTO orders (orderno, custno) VALUES (1, 'C1')");
    connect();
    struct Case {
        const char* custno;
        const char* reference;  // the refusing reference, none when deleted
    };
    // C4's name is null while C1, C2 and C5 refer to nobody (a null
    // referrer); C5's name differs from the referrer "O'Brien" by its quote.
    for (const Case& c : {Case{"C1", "orders"}, Case{"C2", "referrals"}, Case{"C4", nullptr}, Case{"C5", nullptr}}) {
        SCOPED_TRACE(c.custno);
        newCall();
        // Taken anew in each case because the loop deletes C4 and C5 along the way; a refused
        // delete is compared with the rows as they stood just before it.
        const std::string before = rows("customer", {"custno"}, "custno");
        const SPtr<NBwClass> customer = stored("Customer", {{"custno", c.custno}});
        customer->setMaster();
        customer->deleteObject();
        const std::uint32_t result = confirm(*core, 1);
        if (c.reference == nullptr) {
            EXPECT_EQ(result, 0u) << ::testing::PrintToString(statusKeys());
            const std::string sql = "SELECT COUNT(*) FROM customer WHERE custno = '" + std::string(c.custno) + "'";
            EXPECT_EQ(database->queryText(sql), "0");
            continue;
        }
        EXPECT_EQ(idOf(result), static_cast<std::uint32_t>(VxMsgDeleteObjectFailed));
        const std::vector<std::string> keys = statusKeys();
        const auto restricted = std::find(keys.begin(), keys.end(), "FW:10079");
        ASSERT_NE(restricted, keys.end());
        // Searching onward from the first key checks the order too: the message naming the
        // reference has to come before the general one about the failed delete.
        EXPECT_NE(std::find(restricted, keys.end(), "FW:10035"), keys.end());
        EXPECT_EQ(parametersOf("FW:10079"), (std::vector<std::string>{c.reference, "Customer"}));
        // The trace covers all cases so far, but each refusing reference occurs in just one of
        // them, so a total of one is right without taking a difference.
        EXPECT_EQ(traced("NBwClass::enforceDelRef(): refRestrict check on class [Customer] reference <" +
                         std::string(c.reference) + "> failed."),
                  1u);
        EXPECT_EQ(rows("customer", {"custno"}, "custno"), before);
        // The refused delete is still pending under master 1. Without the cancel the next case's
        // confirm would try it again and fail for the wrong customer.
        cancel(*core, 1);
    }
}

TEST_P(ReferencesTest, NullifyingEmptiesTheReferencingColumnsButThoseOfANoNullifyPair)
{
    exec("INSERT INTO agent (agentno, code, region) VALUES (7, 'A7', 'N')");
    // The reference matches on code and region together. C1 and C2 agree with agent 7 in both, C3
    // differs in region, C4 in code, and C5 has no code, so only the first two may change.
    insert("customer", "custno, agentcode, region",
           {"'C1', 'A7', 'N'", "'C2', 'A7', 'N'", "'C3', 'A7', 'S'", "'C4', 'B1', 'N'", "'C5', NULL, 'N'"});
    connect();
    // Switched on for this test so that the nullify also leaves rows in customerlog, which show
    // which customers it touched.
    core->loggingOn = 1;
    const SPtr<NBwClass> agent = stored("Agent", {{"agentno", "7"}});
    agent->setMaster();
    agent->deleteObject();
    EXPECT_EQ(confirm(*core, 1), 0u) << ::testing::PrintToString(statusKeys());

    // In the two matching rows agentcode becomes NULL but region stays 'N', because region belongs
    // to the pair that is exempt from nullifying.
    EXPECT_EQ(rows("customer", {"custno", "agentcode", "region"}, "custno"), "C1,-,N|C2,-,N|C3,A7,S|C4,B1,N|C5,-,N");
    // Only the rows that changed are logged, with their values before.
    EXPECT_EQ(rows("customerlog", {"log__reason", "custno", "agentcode", "region"}, "custno"), "U,C1,A7,N|U,C2,A7,N");
    EXPECT_EQ(agent->isPersistent(), 0);

    // A nullified customer holds nothing unwritten: it reads its new row and
    // leaves a master it joins without complaint.
    SPtr<NBwKey> key;
    // The customer is fetched by key through the object layer rather than by SQL, so that an
    // object left behind by the nullify with stale or unwritten values would show up here.
    core->getPool().getClassDescriptor("Customer")->newKey(key);
    key->getValue(0)->setText("C1");
    SPtr<NBwClass> customer;
    ASSERT_EQ(NBwClass::getByKey(*core, key, 0, customer), 1);
    EXPECT_EQ(customer->isModified(), 0);
    EXPECT_EQ(text(*customer, "agentcode"), "-");
    customer->setMaster();
    EXPECT_EQ(raised([&] { customer->clearMaster(0); }).first, 0);
    EXPECT_EQ(customer->getMaster(), -1);
}

// The nullify writes the row as an update does: its count moves on, so a
// copy of the row read before is refused when it is confirmed later.
TEST_P(ReferencesTest, ANullifiedRowRefusesAStaleCopyByItsOptimisticCount)
{
    exec("INSERT INTO boss (bossno, name) VALUES (1, 'Ann')");
    // Worker 10 starts with count 1 and is the one to be nullified. Worker 11 has no boss, and its
    // count of 4 must stay put.
    exec("INSERT INTO worker (workerno, name, bossno, optimisticcount) VALUES (10, 'Bob', 1, 1)");
    exec("INSERT INTO worker (workerno, name, bossno, optimisticcount) VALUES (11, 'Cy', NULL, 4)");
    connect();
    // Read by the first session before the second one deletes the boss, so this copy keeps bossno
    // 1 and count 1 while the row moves on.
    const SPtr<NBwClass> stale = stored("Worker", {{"workerno", "10"}});
    ASSERT_EQ(text(*stale, "bossno"), "1");

    other = std::make_unique<NBaSession>();
    // The global current session has to follow whichever session is working; it is switched back
    // to the first one before the stale copy is used.
    currentSession = other.get();
    other->setLanguages({frameworkSeedLanguage});
    other->connect("000", "", "", "", "", "", database->getConnectString());
    other->startBwSession(1, 1);
    // Built by hand because stored() works on the first session. Attribute 0 is the boss's key.
    SPtr<NBwClass> boss;
    NBwClass::create(*other, "Boss", boss, 0);
    boss->getClassData()->setText(0, "1");
    boss->setData(boss->getClassData());
    ASSERT_EQ(boss->loadData(), 1);
    other->getObjectPool().enter(boss);
    boss->setMaster();
    boss->deleteObject();
    ASSERT_EQ(confirm(*other, 1), 0u);
    // Only the row that was nullified counts up.
    EXPECT_EQ(rows("worker", {"workerno", "bossno", "optimisticcount"}, "workerno"), "10,-,2|11,-,4");

    currentSession = core.get();
    stale->setMaster();
    // Any change will do, as its purpose is to make the confirm write the row. The copy carries
    // count 1 while the row now has 2, so the update finds no row it may change.
    ASSERT_EQ(stale->setAttribute(index(*stale, "name"), "Bobby"), 0);
    newCall();
    EXPECT_EQ(idOf(confirm(*core, 1)), static_cast<std::uint32_t>(VxMsgUpdateObjectFailed));
    const std::vector<std::string> keys = statusKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "FW:10108"), keys.end()) << ::testing::PrintToString(keys);
    // The row is just as the second session left it: the old name, no boss and count 2.
    EXPECT_EQ(rows("worker", {"workerno", "name", "bossno", "optimisticcount"}, "workerno"), "10,Bob,-,2|11,Cy,-,4");
    // The refused confirm gave the count back.
    EXPECT_EQ(text(*stale, "optimisticCount"), "1");
}

// ---- Update rules ----

TEST_P(ReferencesTest, ANewLineNeedsItsOrderButNotAQuotationItDoesNotName)
{
    // A line refers to orders twice, by orderno as its order and by quoteno as its quotation.
    // Order 5 serves as the quotation, and 8 and 9 don't exist.
    exec("INSERT INTO orders (orderno) VALUES (1)");
    exec("INSERT INTO orders (orderno) VALUES (5)");
    connect();
    struct Case {
        const char* orderno;
        const char* quoteno;  // "" null
        std::uint32_t result;
        // A null quoteno costs no lookup, so "1" with "" makes one check and "1" with "5" makes
        // two. With order "9" the first check fails and the second isn't reached.
        std::size_t mustChecks;  // dereferences for an update rule
    };
    std::int32_t lineno = 0;
    for (const Case& c : {Case{"9", "", VxMsgInsertObjectFailed, 1}, Case{"1", "", 0, 1}, Case{"1", "5", 0, 2},
                          Case{"1", "8", VxMsgInsertObjectFailed, 2}}) {
        SCOPED_TRACE(std::string(c.orderno) + " " + c.quoteno);
        newCall();
        // Each case gets its own line number, so the count by lineno alone further down can only
        // find the row of this case.
        const std::string line = std::to_string(++lineno);
        // The trace runs through all cases, so the checks of this one are the difference from the
        // count taken here.
        const std::size_t checksBefore = traced("Forced dereference for ref must");
        inserted("OrderLine", {{"orderno", c.orderno}, {"lineno", line}, {"quoteno", c.quoteno}});
        const std::uint32_t result = confirm(*core, 1);
        EXPECT_EQ(traced("Forced dereference for ref must") - checksBefore, c.mustChecks);
        const std::string written = database->queryText("SELECT COUNT(*) FROM orderline WHERE lineno = " + line);
        if (c.result == 0) {
            EXPECT_EQ(result, 0u) << ::testing::PrintToString(statusKeys());
            EXPECT_EQ(written, "1");
            continue;
        }
        EXPECT_EQ(idOf(result), c.result);
        const std::vector<std::string> keys = statusKeys();
        const auto must = std::find(keys.begin(), keys.end(), "FW:10094");
        ASSERT_NE(must, keys.end());
        EXPECT_NE(std::find(must, keys.end(), "FW:10034"), keys.end());
        // The one refused case with a quoteno has an existing order, so the quotation must be the
        // culprit there; without a quoteno it is the order.
        EXPECT_EQ(parametersOf("FW:10094"), (std::vector<std::string>{*c.quoteno ? "quote" : "order", "OrderLine"}));
        EXPECT_EQ(written, "0");
        // Takes the refused line out of master 1, so that the next confirm deals with its own line
        // alone.
        cancel(*core, 1);
    }
}

// ---- Lookups ----

TEST_P(ReferencesTest, DerefOfANullSourceIsANullReferenceUnlessAnOverrideStandsForIt)
{
    exec("INSERT INTO orders (orderno, note) VALUES (5, 'quoted')");
    connect();
    const SPtr<NBwClass> line = scratch("OrderLine", {{"orderno", "1"}, {"lineno", "1"}});
    const std::int32_t quote = refIndex(*line, "quote");
    // Starts out filled, so that the check for an empty target proves the call cleared it rather
    // than left it alone.
    SPtr<NBwClass> target = line;
    // A result of 1 means the source was null and nothing was looked up. A result of 0 means a
    // lookup took place, which may still end without a target, as with quotation 6 below.
    EXPECT_EQ(line->derefObj(quote, target, 0, -1, "", 0, ""), 1);
    EXPECT_FALSE(target);
    EXPECT_EQ(traced("keypart quoteno->orderno = NULL in ref source; derefObj returns NULL ref"), 1u);

    // The override supplies "5" for quoteno during this call, though the line's own value is null.
    EXPECT_EQ(line->derefObj(quote, target, 0, index(*line, "quoteno"), "5", 0, ""), 0);
    ASSERT_TRUE(target);
    EXPECT_EQ(text(*target, "note"), "quoted");
    EXPECT_EQ(line->derefObj(quote, target, 0, index(*line, "quoteno"), "6", 0, ""), 0);
    EXPECT_FALSE(target);
}

TEST_P(ReferencesTest, ANullSourceValueEmptiesTheContainerUnlessNullKeysAreIgnored)
{
    insert("linedetail", "orderno, lineno, seq", {"1, 1, 1", "1, 2, 1", "1, 2, 2", "2, 1, 1"});
    connect();
    // lineno is left null, so one of the two columns that lead to the details has no value.
    const SPtr<NBwClass> line = scratch("OrderLine", {{"orderno", "1"}});
    const std::int32_t details = refIndex(*line, "details");
    // The descriptor belongs to the class description, not to this line, so a setting changed on
    // it reaches beyond the object at hand.
    const SPtr<NBwRefDesc> reference = line->getClassDesc()->getRefDesc(details);
    const auto keysOf = [](NBwCont& container) {
        std::string keys;
        SPtr<NBwClass> object;
        // A step of 0 means an object was delivered; any other value ends the walk. An empty
        // container thus gives an empty string.
        for (std::int32_t step = container.firstObject(object); step == 0 && object;
             step = container.nextObject(object))
            keys += (keys.empty() ? "" : "|") + object->getKeyString();
        return keys;
    };

    SPtr<NBwCont> container;
    line->getRefContainer(details, container, nullptr);
    ASSERT_TRUE(container);
    // The caller still gets a container, but one whose selection picks nothing, so a null source
    // can't turn into a selection of every row.
    EXPECT_EQ(container->getSelection()->getSelectionType(), VxSelectNone);
    EXPECT_EQ(keysOf(*container), "");
    EXPECT_EQ(traced("Reference key(s) NULL; make empty container"), 1u);

    // With null keys ignored, only orderno = 1 restricts the selection. All three details of order
    // 1 appear, whatever their line, and the one of order 2 does not.
    reference->setIgnoreNullKeys(true);
    line->getRefContainer(details, container, nullptr);
    // Reset before the next assertion, which could leave the test early with the setting still on.
    reference->setIgnoreNullKeys(false);
    ASSERT_TRUE(container);
    EXPECT_EQ(keysOf(*container), "LineDetail/1/1/1|LineDetail/1/2/1|LineDetail/1/2/2");

    // A delete never acts on a null source.
    SPtr<NBwCont> forDelete = container;
    // The container passed in is a filled one, so finding it empty afterwards shows that the call
    // clears it and doesn't merely report 0.
    EXPECT_EQ(line->getRefContainerForDelete(details, forDelete), 0);
    EXPECT_FALSE(forDelete);
}

TEST_P(ReferencesTest, APathFollowsEachObjectReferenceInTurn)
{
    exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    exec("INSERT INTO orders (orderno, custno) VALUES (1, 'C1')");
    exec("INSERT INTO orderline (orderno, lineno) VALUES (1, 2)");
    exec("INSERT INTO linedetail (orderno, lineno, seq) VALUES (1, 2, 3)");
    exec("INSERT INTO linedetail (orderno, lineno, seq) VALUES (1, 2, 4)");
    // An order of a customer that is not there.
    exec("INSERT INTO orders (orderno, custno) VALUES (2, 'C9')");
    exec("INSERT INTO orderline (orderno, lineno) VALUES (2, 1)");
    exec("INSERT INTO linedetail (orderno, lineno, seq) VALUES (2, 1, 1)");
    connect();
    const SPtr<NBwClass> detail = stored("LineDetail", {{"orderno", "1"}, {"lineno", "2"}, {"seq", "3"}});

    SPtr<NBwClass> reached;
    detail->getObjectByRefPath("line.order.customer", reached, 0, 0, "");
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->getClassDesc()->getName(), "Customer");
    EXPECT_EQ(text(*reached, "name"), "Smith");
    // Each step was cached in the slot of the object before it.
    SPtr<NBwClass> line;
    // Repeats the first step alone. The trace then counts one cached answer in total, so the walk
    // itself found nothing cached and this call did.
    EXPECT_EQ(detail->derefObj(refIndex(*detail, "line"), line, 0, -1, "", 0, ""), 0);
    EXPECT_EQ(traced("derefObj cached value."), 1u);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->getKeyString(), "OrderLine/1/2");

    // A reference to many objects is allowed as the last step of a path; the two details found are
    // those with seq 3 and 4.
    EXPECT_EQ(detail->doesReferenceExist("line.details", nullptr), 1);
    SPtr<NBwCont> siblings;
    detail->getContainerByRefPath("line.details", siblings, nullptr);
    ASSERT_TRUE(siblings);
    EXPECT_EQ(siblings->getDbSize(1), 2);

    struct Case {
        const char* path;
        std::int32_t id;
        std::vector<std::string> parameters;
    };
    // "details" leads to many objects, so a path can't continue from it. An unknown name is
    // refused both as the first step and after a good one.
    for (const Case& c : {Case{"line.details.line", VxMsgBadCardinality, {"details"}},
                          Case{"line.nothing", VxMsgImproperRefName, {}}, Case{"nothing", VxMsgImproperRefName, {}}}) {
        SCOPED_TRACE(c.path);
        const auto [id, parameters] = raised([&] { detail->getObjectByRefPath(c.path, reached, 0, 0, ""); });
        EXPECT_EQ(id, c.id);
        // Cases without listed parameters check the message id only.
        if (!c.parameters.empty()) {
            EXPECT_EQ(parameters, c.parameters);
        }
    }

    // A must reference without its target ends the walk with 10094.
    const SPtr<NBwClass> orphan = stored("LineDetail", {{"orderno", "2"}, {"lineno", "1"}, {"seq", "1"}});
    // The line and order 2 are found, but customer C9 is not. The parameters name the reference
    // that failed and the class it belongs to, not the class the path began with.
    const auto [id, parameters] = raised([&] { orphan->getObjectByRefPath("line.order.customer", reached, 0, 0, ""); });
    EXPECT_EQ(id, VxMsgRefMustFailed);
    EXPECT_EQ(parameters, (std::vector<std::string>{"customer", "Order"}));
}

TEST_P(ReferencesTest, ACachedTargetServesUntilASourceAttributeChanges)
{
    exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    exec("INSERT INTO customer (custno, name) VALUES ('C2', 'Jones')");
    exec("INSERT INTO orders (orderno, custno) VALUES (1, 'C1')");
    connect();
    const SPtr<NBwClass> order = stored("Order", {{"orderno", "1"}});
    order->setMaster();
    const std::int32_t customer = refIndex(*order, "customer");
    SPtr<NBwClass> target;
    ASSERT_EQ(order->derefObj(customer, target, 0, -1, "", 0, ""), 0);
    EXPECT_EQ(text(*target, "name"), "Smith");
    EXPECT_EQ(order->derefObj(customer, target, 0, -1, "", 0, ""), 0);
    // One cached answer for two calls: the first had to look the customer up and filled the slot.
    EXPECT_EQ(traced("derefObj cached value."), 1u);

    // Another attribute leaves the slot alone; the source empties it.
    ASSERT_EQ(order->setAttribute(index(*order, "note"), "urgent"), 0);
    EXPECT_TRUE(order->getRef(customer)->cached);
    ASSERT_EQ(order->setAttribute(index(*order, "custno"), "C2"), 0);
    EXPECT_FALSE(order->getRef(customer)->cached);
    EXPECT_EQ(order->derefObj(customer, target, 0, -1, "", 0, ""), 0);
    ASSERT_TRUE(target);
    EXPECT_EQ(text(*target, "name"), "Jones");
    // The count hasn't moved, so Jones came from a fresh lookup and not from the slot that held
    // Smith.
    EXPECT_EQ(traced("derefObj cached value."), 1u);

    // A lock of the cached target: one it holds already is refused, and a
    // customer cannot be locked at all.
    const SPtr<NBwClass> jones = target;
    // Only the flag is set, to make the session appear to hold the lock already. It is cleared
    // again so that the next attempt gets past this check and fails for its own reason.
    jones->setHoldsLock(1);
    const auto held = raised([&] { order->derefObj(customer, target, 0, -1, "", 1, "details"); });
    EXPECT_EQ(held.first, VxMsgGotLockMyself);
    EXPECT_EQ(held.second, (std::vector<std::string>{"Customer", "Customer/C2"}));
    jones->setHoldsLock(0);
    EXPECT_EQ(raised([&] { order->derefObj(customer, target, 0, -1, "", 1, "details"); }).first, VxMsgGetObjectFailed);

    // Leaving the pool lets go of what the slots hold.
    order->releaseReferencedObjects(0);
    EXPECT_FALSE(order->getRef(customer)->cached);
}

TEST_P(ReferencesTest, AReferenceBesideTheTargetsKeyIsFollowedThroughAContainer)
{
    // Agent 7 is referred to by its code, which is not its key, so the target can't be fetched by
    // key.
    exec("INSERT INTO agent (agentno, code, name) VALUES (7, 'A7', 'Miller')");
    exec("INSERT INTO customer (custno, agentcode) VALUES ('C1', 'A7')");
    exec("INSERT INTO customer (custno, agentcode) VALUES ('C2', 'B1')");
    exec("INSERT INTO customer (custno, agentcode) VALUES ('C3', NULL)");
    connect();
    struct Case {
        const char* custno;
        std::int32_t result;
        const char* agent;  // the name of the agent reached, none ""
    };
    // B1 is a code without an agent: the lookup happens and finds nothing, giving 0. A null code
    // gives 1 with no target.
    for (const Case& c : {Case{"C1", 0, "Miller"}, Case{"C2", 0, ""}, Case{"C3", 1, ""}}) {
        SCOPED_TRACE(c.custno);
        const SPtr<NBwClass> customer = stored("Customer", {{"custno", c.custno}});
        SPtr<NBwClass> agent;
        EXPECT_EQ(customer->derefObj(refIndex(*customer, "agent"), agent, 0, -1, "", 0, ""), c.result);
        EXPECT_EQ(agent ? text(*agent, "name") : std::string(), c.agent);
    }
    // All three cases take this path, the one with the null code included.
    EXPECT_EQ(traced("derefObj by 2nd keys"), 3u);

    // Its update rule holds for a null code and for a code of an agent.
    for (const char* code : {"", "A7", "B1"}) {
        SCOPED_TRACE(code);
        newCall();
        inserted("Customer", {{"custno", std::string("N") + code}, {"agentcode", code}});
        const std::uint32_t result = confirm(*core, 1);
        // New customers N, NA7 and NB1 are tried in turn. Only NB1 names an agent that doesn't
        // exist, so it alone is refused and is missing from the rows at the end.
        EXPECT_EQ(result == 0, std::string(code) != "B1") << ::testing::PrintToString(statusKeys());
        if (result != 0) cancel(*core, 1);
    }
    EXPECT_EQ(rows("customer", {"custno"}, "custno"), "C1|C2|C3|N|NA7");
}

TEST_P(ReferencesTest, DroppingANewOrderDropsItsNewLinesAndEmptiesWhatRefersToANewAgent)
{
    exec("INSERT INTO orders (orderno) VALUES (1)");
    exec("INSERT INTO orderline (orderno, lineno) VALUES (1, 1)");
    connect();
    // The new order has the number of a stored one on purpose, so a stored line and two new lines
    // all match it by key. Dropping it must tell them apart.
    const SPtr<NBwClass> order = inserted("Order", {{"orderno", "1"}});
    const SPtr<NBwClass> stored1 = stored("OrderLine", {{"orderno", "1"}, {"lineno", "1"}});
    const SPtr<NBwClass> line2 = inserted("OrderLine", {{"orderno", "1"}, {"lineno", "2"}});
    const SPtr<NBwClass> line3 = inserted("OrderLine", {{"orderno", "1"}, {"lineno", "3"}});
    const SPtr<NBwClass> agent = inserted("Agent", {{"agentno", "8"}, {"code", "A8"}, {"region", "N"}});
    const SPtr<NBwClass> customer = inserted("Customer", {{"custno", "C8"}, {"agentcode", "A8"}, {"region", "N"}});

    // Neither object has been written, so the deletes take effect at once in the pool; the checks
    // that follow run before any confirm.
    order->deleteObject();
    agent->deleteObject();
    for (const SPtr<NBwClass>& line : {line2, line3}) {
        EXPECT_EQ(line->isInserted(), 0);
        EXPECT_EQ(line->isPooled(), 0);
    }
    // A stored line belongs to the stored order of that number, so it isn't marked as deleted
    // along with the new one.
    EXPECT_EQ(stored1->isDeleted(), 0);
    // The customer remains a pending insert and loses only its agentcode. With no code left, its
    // reference to an agent has nothing to check, and the confirm can write it.
    EXPECT_EQ(customer->isInserted(), 1);
    EXPECT_EQ(text(*customer, "agentcode"), "-");
    EXPECT_EQ(text(*customer, "region"), "N");

    EXPECT_EQ(confirm(*core, 1), 0u) << ::testing::PrintToString(statusKeys());
    EXPECT_EQ(lines(), "1,1");
    EXPECT_EQ(rows("customer", {"custno", "agentcode", "region"}, "custno"), "C8,-,N");
}

TEST_P(ReferencesTest, ASourceValueWithAQuoteFindsExactlyItsReferencingRows)
{
    // The other values are near misses of O'Brien: C4 lacks the quote, and C5 begins with the name
    // but goes on with more quotes and text. Exactly C2 and C3 may be found.
    insert("customer", "custno, name, referrer",
           {"'C1', 'O''Brien', NULL", "'C2', 'Jones', 'O''Brien'", "'C3', 'Brown', 'O''Brien'",
            "'C4', 'Green', 'OBrien'", "'C5', 'White', 'O''Brien'' OR ''x''=''x'", "'O''B', 'Keys', NULL"});
    exec("INSERT INTO orders (orderno, custno) VALUES (1, 'O''B')");
    connect();
    const SPtr<NBwClass> obrien = stored("Customer", {{"custno", "C1"}});
    const std::int32_t referrals = refIndex(*obrien, "referrals");

    EXPECT_EQ(obrien->existsByReference(referrals, nullptr), 1);
    SPtr<NBwCont> referred;
    obrien->getRefContainer(referrals, referred, nullptr);
    ASSERT_TRUE(referred);
    std::string keys;
    SPtr<NBwClass> object;
    for (std::int32_t step = referred->firstObject(object); step == 0 && object; step = referred->nextObject(object))
        keys += object->getKeyString() + " ";
    EXPECT_EQ(keys, "Customer/C2 Customer/C3 ");
    const SPtr<NBwClass> jones = stored("Customer", {{"custno", "C2"}});
    // Nobody has Jones as referrer, which shows the check depends on the source value and not on
    // rows being there.
    EXPECT_EQ(jones->existsByReference(referrals, nullptr), 0);

    // A key with a quote is looked up by value.
    const SPtr<NBwClass> order = stored("Order", {{"orderno", "1"}});
    SPtr<NBwClass> customer;
    // Here the quote is in the target's key itself: order 1 belongs to customer O'B, whose name is
    // Keys.
    EXPECT_EQ(order->derefObj(refIndex(*order, "customer"), customer, 0, -1, "", 0, ""), 0);
    ASSERT_TRUE(customer);
    EXPECT_EQ(text(*customer, "name"), "Keys");
}

// Both kinds are instantiated, and the PostgreSQL half skips itself in SetUp when no server is
// configured. The last argument gives each run a readable suffix in the test name.
INSTANTIATE_TEST_SUITE_P(Databases, ReferencesTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return info.param == TestDatabase::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
}  // namespace objtest
