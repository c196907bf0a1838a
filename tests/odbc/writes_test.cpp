// Single objects on SQLite and PostgreSQL through the connection's entry
// points: read by key, insert, update and delete over the tables of a
// hierarchy, next key, optimistic count and blobs moved in pieces.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/key.h"
#include "odbc/blob_statements.h"
#include "odbc/object_link.h"
#include "odbc/single_statements.h"
#include "odbc/write_statements.h"
#include "statement_support.h"

using namespace odbctest;

namespace {

// A file that cannot be opened raises nothing here: the stream then inserts no characters and the
// result is an empty text.
std::string fixtureText(const std::string& name)
{
    std::ifstream in(std::string(QYX_FIXTURES_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A business object as the entry points see it: its data, class and key.
class TestObject : public NDbObject {
public:
    // The record is held by shared pointer, so a copied TestObject still points to the same
    // values.
    explicit TestObject(SPtr<NBwClassData> data_) : data(std::move(data_)) {}
    NBwClassData& getDbClassData() override { return *data; }
    SPtr<NBwClDesc> getDbClassDesc() override { return data->getDesc(); }
    // The key is made from the record at each call, so it follows the values the record holds at
    // that moment.
    void makeDbKey(SPtr<NBwKey>& out) override { data->makeKey(out); }
    // Public because the tests change values between two calls, and because entry points such as
    // getNextKey write their result back into this record.
    SPtr<NBwClassData> data;
};

// The parameters of the newest status whose key names the message id;
// absent when there is none.
std::optional<std::vector<std::string>> statusParameters(NBaSessionLink& session, std::int32_t messageId)
{
    // The walk starts at the head and the first match is returned, so an older status with the
    // same id is not looked at.
    const NBaStatusPtrList& list = session.statusQueue().getStatuses();
    NBaStatusPtrList::Position pos = list.getHeadPosition();
    while (pos != nullptr) {
        // getNext also moves pos on; without that step the loop would not end.
        const SPtr<NBaStatus>& status = list.getNext(pos);
        // The key is the message id behind a prefix: 10138 is searched as "FW:10138".
        if (status->getKey() == "FW:" + std::to_string(messageId)) return status->getParameters();
    }
    return std::nullopt;
}

class WriteTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    // ASSERT_TRUE and GTEST_SKIP return from this method alone. GoogleTest still calls TearDown
    // afterwards, and a derived SetUp has to check for itself whether it may go on.
    void SetUp() override
    {
        ASSERT_TRUE(dictionary.ok) << NDdManager::instance().getMessages();
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript("sql/fwdummy.sql");
        database->runScript(isSqlite() ? "sql/writes_sqlite.sql" : "sql/writes_postgresql.sql");
        // The trace is set up before the connect so that the connect already runs with these
        // settings.
        settings.traceToFile();
        // StatementSession answers getConnection() with this member of its TestSession base, so it
        // must point to the connection before anything asks the session for it.
        session.TestSession::connection = &connection;
        ASSERT_EQ(connection.connect(&session, "", "", "", database->getConnectString()), 1);
        // Table names as the scripts write them, unquoted.
        NDbClassTestAccess::setIdentifierQuote(connection, 0);
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test in the middle of its transaction. It is rolled back first,
        // before the cached statements and the connection go.
        if (connection.isInTransaction()) connection.rollbackTrans();
        // The cached statements hold handles of this connection, so they are released while it is
        // still connected.
        connection.clearCaches();
        // After a skip or an early failure in SetUp there is no environment handle and nothing to
        // disconnect.
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
        session.pool.descriptors.clear();
    }

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }
    // Descriptors come from the session's pool, which TearDown empties; a test must not keep one
    // beyond its own end.
    SPtr<NBwClDesc> desc(const std::string& className) { return session.pool.getClassDescriptor(className); }
    // Inherited attributes are found too: index("HC", "a") works although a belongs to the
    // ancestor H. The index is meant for records of the class it was asked for.
    std::int32_t index(const std::string& className, const std::string& attribute)
    {
        return desc(className)->getAttrIndex(attribute);
    }
    // An object of the class with integer values by attribute name.
    TestObject object(const std::string& className, const std::vector<std::pair<std::string, std::int32_t>>& values)
    {
        // The subsidiary texts are taken from the session here, so a test that needs them must set
        // them before it calls object().
        SPtr<NBwClassData> data(new NBwClassData(desc(className), session.subsidiaryId, session.groupId));
        // Attributes that are not named stay as a new record has them. For a lookup the key is
        // enough, as in object("H", {{"id", 3}}).
        for (const auto& [name, value] : values) data->setInt32(index(className, name), value);
        return TestObject(data);
    }
    SPtr<NBwKey> keyOf(TestObject& o)
    {
        SPtr<NBwKey> key;
        o.makeDbKey(key);
        return key;
    }
    // The text is read through the test database and not through the connection under test, so
    // changes in a transaction that is still open do not show. The tests commit before they ask.
    std::string query(const std::string& sql) { return database->queryText(sql); }
    // The statement texts prepared since the mark, without the reads that
    // describe a class's columns for its first binding (they select no
    // row: "... 1=2") and the write lock that a transaction on SQLite
    // starts with.
    std::vector<std::string> preparedSince(std::size_t mark) const
    {
        std::vector<std::string> texts;
        // The mark is the size of calls.executed before the step under test. With a mark of 4 and
        // a log of 6 texts, the fifth and sixth are looked at.
        for (auto text = calls.executed.begin() + static_cast<std::ptrdiff_t>(mark); text != calls.executed.end();
             ++text) {
            if (!text->ends_with("1=2") && *text != NDbClass::sqliteWriteLockStatement) texts.push_back(*text);
        }
        return texts;
    }
    // Runs the entry point in its own transaction, committed.
    template <class Work>
    std::int32_t committed(Work&& work)
    {
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(connection.startTrans(), 1);
        // If work raises, the commit below is skipped and the transaction stays open. Tests that
        // expect an exception therefore start and roll back their transaction themselves.
        const std::int32_t result = work();
        // The commit follows whatever work answered, also 0 or 2. Rows found unchanged afterwards
        // were not written at all, rather than restored by a rollback.
        EXPECT_EQ(connection.commitTrans(), 1);
        return result;
    }

    // Members are destroyed from the bottom up. The connection goes first, while the calls it
    // refers to, the current session and the session still exist; the dictionary, on which the
    // descriptors rest, goes last.
    StatementDictionary dictionary{fixtureText("dictionary/writes.dd")};
    TestSettings settings;
    std::optional<TestDatabase> database;
    StatementSession session;
    ScopedCurrentSession current{&session};
    // The driver calls of the connection pass through this object. It logs statement texts, counts
    // calls by name and returns the failures that a test has injected.
    FaultyCalls calls;
    NDbClass connection{calls};
};

// The tests run once for each database, and the lambda gives the database's name to each run. A
// fixture derived from WriteTest needs an instantiation of its own.
INSTANTIATE_TEST_SUITE_P(Databases, WriteTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

// --- Insert, update, delete over two tables -------------------------------------------

TEST_P(WriteTest, AnObjectOverTwoTablesIsWrittenRootTableFirst)
{
    // The attributes are split over two tables: a is stored in TR, b in TC, and both tables carry
    // the key id.
    TestObject c = object("C", {{"id", 1}, {"a", 10}, {"b", 20}});
    std::size_t mark = calls.executed.size();
    EXPECT_EQ(committed([&] { return connection.insertObject(c); }), 1);
    // The whole list is compared, so the order of the tables counts as well as the texts, and an
    // additional statement would fail the test.
    EXPECT_EQ(preparedSince(mark), (std::vector<std::string>{"INSERT INTO TR(id,a) VALUES (?,?)",
                                                             "INSERT INTO TC(id,b) VALUES (?,?)"}));
    EXPECT_EQ(query("SELECT a FROM TR WHERE id = 1"), "10");
    EXPECT_EQ(query("SELECT b FROM TC WHERE id = 1"), "20");

    c.data->setInt32(index("C", "a"), 11);
    c.data->setInt32(index("C", "b"), 21);
    mark = calls.executed.size();
    EXPECT_EQ(committed([&] { return connection.updateObject(c); }), 1);
    // Each table's update sets its own columns and finds its row by the key, which is not among
    // the columns set.
    EXPECT_EQ(preparedSince(mark),
              (std::vector<std::string>{"UPDATE TR SET a=? WHERE id=?", "UPDATE TC SET b=? WHERE id=?"}));
    EXPECT_EQ(query("SELECT a FROM TR WHERE id = 1"), "11");
    EXPECT_EQ(query("SELECT b FROM TC WHERE id = 1"), "21");

    mark = calls.executed.size();
    EXPECT_EQ(committed([&] { return connection.deleteObject(c); }), 1);
    // The delete also begins with the root table. How many rows it hits there decides whether the
    // later tables are touched, as the tests of missing and ambiguous rows show.
    EXPECT_EQ(preparedSince(mark),
              (std::vector<std::string>{"DELETE FROM TR WHERE id=?", "DELETE FROM TC WHERE id=?"}));
    EXPECT_EQ(query("SELECT COUNT(*) FROM TR"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM TC"), "0");

    // The commands stay prepared: a second insert prepares nothing.
    mark = calls.executed.size();
    // The object still holds 11 and 21 from the update, so it can be inserted again as it is.
    EXPECT_EQ(committed([&] { return connection.insertObject(c); }), 1);
    EXPECT_EQ(preparedSince(mark).size(), 0u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM TC"), "1");
}

// The statements of a class are executed again and again with the values of
// each object bound anew: a value never carries over from the row before,
// whether it follows a longer text, a Null or a value of another type at
// the same parameter place (the root table binds a number where the
// subclass's table binds a text).
TEST_P(WriteTest, EachRowBindsItsOwnValuesAfterTheRowsBefore)
{
    // An absent optional stands for a database Null, which makes it distinct from a text without
    // characters and from the number 0.
    struct Row {
        std::int32_t id;
        std::optional<std::string> t;
        std::optional<std::int32_t> n;
    };
    // Neighbours differ on purpose. The nine characters of row 1 are followed by two, the number 7
    // by a Null, and the text "xy" by a Null, so a length or Null mark left from the row before
    // would show.
    const std::vector<Row> rows = {{1, "abcdefghi", 7}, {2, "xy", std::nullopt}, {3, std::nullopt, -5},
                                   {4, "", 0},           {5, "z", 123456}};
    const SPtr<NBwClDesc> mc = desc("MC");
    // With shift 1 the number grows by one and a text that is not empty gets "!": row 1 changes
    // from "abcdefghi" and 7 to "abcdefghi!" and 8. Nulls stay Null.
    const auto fill = [&](NBwClassData& data, const Row& row, std::int32_t shift) {
        data.setInt32(index("MC", "id"), row.id);
        if (row.t)
            data.getValue(index("MC", "t"))->setText(*row.t + (shift != 0 && !row.t->empty() ? "!" : ""));
        else
            data.getValue(index("MC", "t"))->setNull();
        if (row.n)
            data.setInt32(index("MC", "n"), *row.n + shift);
        else
            data.getValue(index("MC", "n"))->setNull();
    };
    const auto stored = [&] {
        // COALESCE turns a Null into visible text; without it one Null would make the whole joined
        // text Null. The order by id makes the result independent of the order in which rows were
        // written.
        return database->queryColumn("SELECT COALESCE(t, '<null>') || '/' || COALESCE(CAST(n AS TEXT), '<null>') "
                                     "FROM mr JOIN mc ON mr.id = mc.id ORDER BY mr.id");
    };
    // The objects are kept because the second pass refills the same records and updates with them.
    std::vector<std::unique_ptr<TestObject>> objects;
    for (const Row& row : rows) {
        SPtr<NBwClassData> data(new NBwClassData(mc, session.subsidiaryId, session.groupId));
        fill(*data, row, 0);
        objects.push_back(std::make_unique<TestObject>(data));
    }
    ASSERT_EQ(committed([&] {
                  std::int32_t all = 1;
                  // The first answer other than 1 is kept and the remaining inserts are skipped,
                  // so the assertion shows the failing answer instead of a later success.
                  for (const auto& o : objects) all = all == 1 ? connection.insertObject(*o) : all;
                  return all;
              }),
              1);
    EXPECT_EQ(stored(), (std::vector<std::string>{"abcdefghi/7", "xy/<null>", "<null>/-5", "/0", "z/123456"}));

    // The updates in the reverse order: each row after another one again.
    for (std::size_t i = 0; i < rows.size(); ++i) fill(*objects[i]->data, rows[i], 1);
    // Running from row 5 down to row 1 gives each row a new predecessor: the Null number of row 2
    // now follows -4, and the long text of row 1 follows "xy!".
    ASSERT_EQ(committed([&] {
                  std::int32_t all = 1;
                  for (auto o = objects.rbegin(); o != objects.rend(); ++o)
                      all = all == 1 ? connection.updateObject(**o) : all;
                  return all;
              }),
              1);
    EXPECT_EQ(stored(), (std::vector<std::string>{"abcdefghi!/8", "xy!/<null>", "<null>/-4", "/1", "z!/123457"}));
}

TEST_P(WriteTest, TheInsertCarriesClassIdAndSubsidiaryColumns)
{
    // Only classes named here are treated as having subsidiary ids. The texts are set before
    // object() copies them into the record.
    session.subsidiaryClasses = {"Sub3", "Sub2"};
    session.subsidiaryId = "s1";
    session.groupId = "g1";
    // Both texts are set for both classes, but the class decides which are stored: Sub3 writes
    // group and subsidiary, Sub2 the group alone.
    struct Case {
        const char* className;
        const char* text;
        const char* row;
    } cases[] = {
        {"Sub3", "INSERT INTO sub3(classid,subsidiarygroupid,subsidiaryid,id,v) VALUES (?,?,?,?,?)",
         "SELECT classid || '/' || subsidiarygroupid || '/' || subsidiaryid FROM sub3 WHERE id = 1"},
        {"Sub2", "INSERT INTO sub2(classid,subsidiarygroupid,id,v) VALUES (?,?,?,?)",
         "SELECT classid || '/' || subsidiarygroupid FROM sub2 WHERE id = 1"},
    };
    for (const Case& c : cases) {
        TestObject o = object(c.className, {{"id", 1}, {"v", 5}});
        const std::size_t mark = calls.executed.size();
        EXPECT_EQ(committed([&] { return connection.insertObject(o); }), 1) << c.className;
        EXPECT_EQ(preparedSince(mark), std::vector<std::string>{c.text});
        // The row read back is "Sub3/g1/s1" for the first case and "Sub2/g1" for the second, which
        // shows that each value reached its own column and not just that the statement text was
        // right.
        EXPECT_EQ(query(c.row), std::string(c.className) + (std::string(c.className) == "Sub3" ? "/g1/s1" : "/g1"));
    }
}

TEST_P(WriteTest, AnEmptySubsidiaryTextHasNoMarkerAndNoParameter)
{
    // Only the subsidiary id is set: the clause writes one marker.
    session.subsidiaryClasses = {"Sub3"};
    session.subsidiaryId = "s1";
    session.groupId = "";
    TestObject o = object("Sub3", {{"id", 1}, {"v", 5}});
    ASSERT_EQ(committed([&] { return connection.insertObject(o); }), 1);
    SPtr<NBwClassData> slot;
    // The insert alone would not prove the rule. Read, update and delete must find the same row
    // again, and a marker without a value, or a value without a marker, would make them fail.
    EXPECT_EQ(connection.getObjById(keyOf(o), 0, slot), 1);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->getInt32(index("Sub3", "v")), 5);
    o.data->setInt32(index("Sub3", "v"), 6);
    EXPECT_EQ(committed([&] { return connection.updateObject(o); }), 1);
    EXPECT_EQ(query("SELECT v FROM sub3 WHERE id = 1"), "6");
    EXPECT_EQ(committed([&] { return connection.deleteObject(o); }), 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM sub3"), "0");
}

TEST_P(WriteTest, AReadByKeyInModeOneGivesTheStoredClass)
{
    TestObject hc = object("HC", {{"id", 3}, {"a", 30}, {"b", 33}});
    ASSERT_EQ(committed([&] { return connection.insertObject(hc); }), 1);
    // The class id is stored in both tables, the ancestor's and the subclass's.
    EXPECT_EQ(query("SELECT classid FROM h WHERE id = 3"), "HC");
    EXPECT_EQ(query("SELECT classid FROM hc WHERE id = 3"), "HC");

    // The probe knows only the root class and the key. That the row belongs to HC has to come from
    // the stored class id.
    TestObject probe = object("H", {{"id", 3}});
    SPtr<NBwClassData> slot;
    EXPECT_EQ(connection.getObjById(keyOf(probe), 1, slot), 1);
    ASSERT_TRUE(slot);
    // The record delivered is of class HC, so it also holds b from the table hc, which a record of
    // class H would not have.
    EXPECT_EQ(slot->getDesc()->getName(), "HC");
    EXPECT_EQ(slot->getInt32(index("HC", "a")), 30);
    EXPECT_EQ(slot->getInt32(index("HC", "b")), 33);

    // A missing key answers 2 and leaves the slot as it was.
    TestObject missing = object("H", {{"id", 4}});
    SPtr<NBwClassData> before = slot;
    EXPECT_EQ(connection.getObjById(keyOf(missing), 1, slot), 2);
    // The addresses are compared: the slot must still hold the same record, not an equal new one.
    EXPECT_EQ(slot.get(), before.get());
    // The answer is 1 although no row has this key.
    EXPECT_EQ(connection.checkDescription(keyOf(missing)), 1);
}

TEST_P(WriteTest, DeletesOfMissingAndAmbiguousRows)
{
    // No root row: 2.
    TestObject missing = object("C", {{"id", 9}});
    EXPECT_EQ(committed([&] { return connection.deleteByKey(keyOf(missing), ""); }), 2);
    // Two root rows of one key: 10138 with the key text, 0, and the later
    // table keeps its row.
    database->exec("INSERT INTO ar (id, a) VALUES (1, 1)");
    // The second row with the same id goes in because the table ar does not force its ids to be
    // unique; that is how the ambiguous key is made.
    database->exec("INSERT INTO ar (id, a) VALUES (1, 2)");
    database->exec("INSERT INTO ac (id, b) VALUES (1, 3)");
    TestObject ac = object("AC", {{"id", 1}});
    // The answer is 0 and the transaction is committed nevertheless, so the row that remains in ac
    // was left out by the delete itself.
    EXPECT_EQ(committed([&] { return connection.deleteObject(ac); }), 0);
    // The key text consists of a class name and the value. It names AR although the object is an
    // AC.
    EXPECT_EQ(statusParameters(session, 10138), std::vector<std::string>{"AR/1"});
    EXPECT_EQ(query("SELECT COUNT(*) FROM ac"), "1");
}

TEST_P(WriteTest, AFailingDeleteIsReportedAndStopsBeforeTheLaterTables)
{
    TestObject c = object("C", {{"id", 1}, {"a", 10}, {"b", 20}});
    ASSERT_EQ(committed([&] { return connection.insertObject(c); }), 1);
    // The transaction is started by hand because the failure has to be injected between the start
    // and the delete.
    ASSERT_EQ(connection.startTrans(), 1);
    // Injected only after the start, so that the delete meets the failure and startTrans cannot
    // use it up.
    calls.fail("execute", 1, 1, {{"HY000", 1, "injected delete failure"}});
    EXPECT_EQ(connection.deleteObject(c), 0);
    EXPECT_TRUE(anyStatusHolds(session, "injected delete failure"));
    // Committing instead of rolling back gives the count below its meaning: the row in TC is there
    // because its delete was not sent.
    ASSERT_EQ(connection.commitTrans(), 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM TC"), "1");
}

TEST_P(WriteTest, UpdatesOfMissingAndAmbiguousRows)
{
    TestObject c = object("C", {{"id", 1}, {"a", 10}, {"b", 20}});
    ASSERT_EQ(committed([&] { return connection.insertObject(c); }), 1);
    // Another connection deletes the root row: 2, and TC is not touched.
    database->exec("DELETE FROM TR WHERE id = 1");
    // The new value 99 would show in TC if the update went on after finding no root row.
    c.data->setInt32(index("C", "b"), 99);
    EXPECT_EQ(committed([&] { return connection.updateObject(c); }), 2);
    EXPECT_EQ(query("SELECT b FROM TC WHERE id = 1"), "20");

    // Two root rows: 10139 with the key text and 0.
    database->exec("INSERT INTO ar (id, a) VALUES (1, 1)");
    database->exec("INSERT INTO ar (id, a) VALUES (1, 2)");
    database->exec("INSERT INTO ac (id, b) VALUES (1, 3)");
    TestObject ac = object("AC", {{"id", 1}, {"a", 5}, {"b", 6}});
    // As with the delete, the root table's row count stops the work: two rows hit there, so b in
    // ac keeps 3 instead of becoming 6.
    EXPECT_EQ(committed([&] { return connection.updateObject(ac); }), 0);
    EXPECT_EQ(statusParameters(session, 10139), std::vector<std::string>{"AR/1"});
    EXPECT_EQ(query("SELECT b FROM ac WHERE id = 1"), "3");
}

TEST_P(WriteTest, DeletingAStoredSubclassByKeyDeletesAllItsTables)
{
    TestObject hc = object("HC", {{"id", 5}, {"a", 1}, {"b", 2}});
    ASSERT_EQ(committed([&] { return connection.insertObject(hc); }), 1);
    // The key of the root class, the row's class read from the class id.
    TestObject h = object("H", {{"id", 5}});
    EXPECT_EQ(committed([&] { return connection.deleteByKey(keyOf(h), ""); }), 1);
    // Both tables are counted because a delete that took the row for a plain H would empty h and
    // leave an orphan in hc.
    EXPECT_EQ(query("SELECT COUNT(*) FROM h"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM hc"), "0");
    // The class named by the caller.
    ASSERT_EQ(committed([&] { return connection.insertObject(hc); }), 1);
    // The key is still one of class H; the class name given with it is what leads the delete to
    // the table hc.
    EXPECT_EQ(committed([&] { return connection.deleteByKey(keyOf(h), "HC"); }), 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM h"), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM hc"), "0");
}

TEST_P(WriteTest, AFailingPrepareOfTheSecondTableLeavesNoTablePrepared)
{
    // The last argument ties the failure to the statement for TC, so the one for TR has been
    // prepared when the failure comes.
    calls.fail("prepare", 1, 2, {{"42000", 1, "injected prepare failure"}}, SQL_ERROR, "INSERT INTO TC");
    TestObject c = object("C", {{"id", 1}, {"a", 10}, {"b", 20}});
    EXPECT_EQ(committed([&] { return connection.insertObject(c); }), 0);
    EXPECT_TRUE(anyStatusHolds(session, "injected prepare failure"));
    // The set is the one the connection keeps for the class, so the test looks at the very
    // statements the failed insert used.
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("C"));
    // The statement for TR, already prepared, must go too. A list holding one table of two could
    // be taken for complete by the next insert, which would then write TR alone.
    EXPECT_TRUE(set->insertStatm().getTableStatements().empty());
    // The insert was committed, so no row here means that all tables are prepared before the first
    // one is executed.
    EXPECT_EQ(query("SELECT COUNT(*) FROM TR"), "0");
    // The next run prepares and writes both tables.
    const std::size_t mark = calls.executed.size();
    EXPECT_EQ(committed([&] { return connection.insertObject(c); }), 1);
    EXPECT_EQ(preparedSince(mark).size(), 2u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM TR"), "1");
    EXPECT_EQ(query("SELECT COUNT(*) FROM TC"), "1");
}

// --- Next key -------------------------------------------------------------------------

TEST_P(WriteTest, TheNextIntegerKeyFollowsTheGreatest)
{
    TestObject ik = object("IK", {});
    EXPECT_EQ(committed([&] { return connection.getNextKey(ik); }), 1);
    EXPECT_EQ(ik.data->getInt32(0), 1);  // the nil value 0 plus 1
    // The gap between 2 and 7 tells the greatest key plus one from a count of rows or the first
    // free number: the answer must be 8, not 4 or 3.
    for (int nr : {1, 2, 7}) database->exec("INSERT INTO ik (nr) VALUES (" + std::to_string(nr) + ")");
    EXPECT_EQ(committed([&] { return connection.getNextKey(ik); }), 1);
    EXPECT_EQ(ik.data->getInt32(0), 8);
    // At the greatest integer there is no next key.
    database->exec("INSERT INTO ik (nr) VALUES (2147483647)");
    // An exception would leave committed() before its commit, so this transaction is opened and
    // rolled back by hand.
    ASSERT_EQ(connection.startTrans(), 1);
    EXPECT_THROW(connection.getNextKey(ik), NBaException);
    EXPECT_EQ(connection.rollbackTrans(), 1);
    // The object ends up with the greatest key that was read. The addition is refused before it
    // can overflow to a negative number.
    EXPECT_EQ(ik.data->getInt32(0), 2147483647);
}

TEST_P(WriteTest, TheNextTextKeyCountsInDigits)
{
    // Leading zeros give a carry room: "0999" becomes "1000", but "999" has no place left and
    // raises. A prefix stays, and a text ending in a letter cannot be counted. For "12 " the
    // classes differ: TK drops the blank and gives "13", TKR puts a 1 in its place and gives
    // "121".
    struct Case {
        const char* className;
        const char* stored;
        const char* next;        // nullptr: raises
        std::int32_t raised = 0;  // the message id
    } cases[] = {
        {"TK", "0099", "0100"}, {"TK", "0999", "1000"}, {"TK", "A1", "A2"},       {"TK", "12 ", "13"},
        {"TKR", "12 ", "121"},  {"TK", "1A", nullptr, 10118}, {"TK", "999", nullptr, 10116},
    };
    for (const Case& c : cases) {
        const std::string table = std::string(c.className) == "TK" ? "tk" : "tkr";
        // The table is emptied for each case so that the stored text is its only key and thus the
        // maximum.
        database->exec("DELETE FROM " + table);
        database->exec("INSERT INTO " + table + " (code) VALUES ('" + c.stored + "')");
        TestObject o = object(c.className, {});
        if (c.next != nullptr) {
            EXPECT_EQ(committed([&] { return connection.getNextKey(o); }), 1) << c.stored;
            EXPECT_EQ(o.data->getText(0), c.next) << c.stored;
        } else {
            ASSERT_EQ(connection.startTrans(), 1);
            try {
                connection.getNextKey(o);
                ADD_FAILURE() << c.stored << " raised nothing";
            } catch (const NBaException& e) {
                EXPECT_EQ(static_cast<std::int32_t>(e.statusCode), c.raised) << c.stored;
            }
            EXPECT_EQ(connection.rollbackTrans(), 1);
            // After the exception the record holds the maximum read from the table, so a caller
            // must not take its key for a new one.
            EXPECT_EQ(o.data->getText(0), c.stored) << "the fetched maximum stays";
        }
    }
}

TEST_P(WriteTest, TheNextKeyOfAPairReadsTheRowsOfTheFirstValue)
{
    for (const char* row : {"('a', 1)", "('a', 5)", "('b', 9)"}) database->exec(std::string("INSERT INTO kp (co, nr) VALUES ") + row);
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("KP"));
    TestObject kp = object("KP", {});
    // The first part of the key is the caller's to fill; only the second, at index 1, is counted.
    kp.data->setText(0, "a");
    std::string text;
    SPtr<NBwKey> key = keyOf(kp);
    // This only makes the text. The statement itself is run by getNextKey below.
    set->nextKeyStatm().makeSqlText(*kp.data, *key, text);
    EXPECT_EQ(text, "SELECT MAX(B.nr) FROM kp B WHERE B.co=?");
    EXPECT_EQ(connection.getNextKey(kp), 1);
    // Among the rows of "a" the greatest nr is 5, so 6 comes next. Over the whole table it would
    // have been 10, after the 9 of "b".
    EXPECT_EQ(kp.data->getInt32(1), 6);
}

TEST_P(WriteTest, TheNextKeyOfASubclassCountsTheKeysOfItsSiblings)
{
    TestObject hs = object("HS", {{"id", 9}, {"s", 1}});
    ASSERT_EQ(committed([&] { return connection.insertObject(hs); }), 1);
    TestObject hc = object("HC", {});
    EXPECT_EQ(connection.getNextKey(hc), 1);
    // There is no HC row yet, but HS and HC share the keys of their common root table. Counting HC
    // rows alone would give 1, and a key that a sibling could already hold.
    EXPECT_EQ(hc.data->getInt32(0), 10);
}

// --- Optimistic count -----------------------------------------------------------------

TEST_P(WriteTest, TheOptimisticCountOfTheStoredRow)
{
    const SPtr<NBwAttrInfo> count = desc("HC")->getAttrInfo(desc("HC")->getOptimisticCountIndex());
    TestObject hc = object("HC", {{"id", 1}, {"a", 1}, {"b", 1}});
    // 77 is a mark: the missing row must answer 2 and leave the variable alone.
    std::int32_t value = 77;
    EXPECT_EQ(connection.getTransCount(keyOf(hc), count, value), 2);
    EXPECT_EQ(value, 77);
    ASSERT_EQ(committed([&] { return connection.insertObject(hc); }), 1);
    EXPECT_EQ(query("SELECT COUNT(*) FROM h WHERE optimisticcount IS NULL"), "1");
    EXPECT_EQ(connection.getTransCount(keyOf(hc), count, value), 1);
    // A Null count in the row is read as 0 and answered with 1, so it is told apart from a missing
    // row by the answer.
    EXPECT_EQ(value, 0);
    database->exec("UPDATE h SET optimisticcount = 4 WHERE id = 1");
    EXPECT_EQ(committed([&] { return connection.getTransCount(keyOf(hc), count, value); }), 1);
    EXPECT_EQ(value, 4);
}

// A statement whose preparation, column binding, execution or fetch failed
// is made anew at its next use: the next call prepares it afresh and
// answers as a statement that never failed.
TEST_P(WriteTest, AStatementThatFailedIsPreparedAnewAtItsNextUse)
{
    // The rows are chosen so that the three statements have different answers: count 4, value 3,
    // next key 6. A result from the wrong statement would show.
    TestObject hc = object("HC", {{"id", 1}, {"a", 3}, {"b", 1}});
    ASSERT_EQ(committed([&] { return connection.insertObject(hc); }), 1);
    database->exec("UPDATE h SET optimisticcount = 4 WHERE id = 1");
    TestObject ik = object("IK", {{"nr", 5}});
    ASSERT_EQ(committed([&] { return connection.insertObject(ik); }), 1);
    const SPtr<NBwAttrInfo> countAttr = desc("HC")->getAttrInfo(desc("HC")->getOptimisticCountIndex());

    // The answer of the statement: the optimistic count, the value read
    // by key, the next key; -1 when the call failed.
    const std::map<std::string, std::function<std::int32_t()>> statements{
        {"count",
         [&] {
             std::int32_t value = -1;
             return connection.getTransCount(keyOf(hc), countAttr, value) == 1 ? value : -1;
         }},
        {"read",
         [&] {
             SPtr<NBwClassData> slot;
             try {
                 // The read may report a failure by its answer or by an exception; both become -1,
                 // so the cases below can treat the three statements alike.
                 if (connection.getObjById(keyOf(hc), 0, slot) != 1) return -1;
             } catch (const NBaException&) {
                 return -1;
             }
             return slot->getInt32(index("HC", "a"));
         }},
        {"next key",
         [&] {
             // A new object for each run, so that a key left from an earlier run cannot pass for
             // the answer.
             TestObject next = object("IK", {});
             return connection.getNextKey(next) == 1 ? next.data->getInt32(0) : -1;
         }},
    };
    const std::map<std::string, std::int32_t> answers{{"count", 4}, {"read", 3}, {"next key", 6}};
    // The described columns are known from here on: a statement's first
    // preparation is the only one.
    for (const auto& [name, run] : statements) ASSERT_EQ(run(), answers.at(name)) << name;

    struct Case {
        const char* statement;
        const char* call;
    };
    // The injected name must be the call the statement really makes: the read by key fetches with
    // extendedFetch, the other two with fetch.
    for (const Case c : {Case{"count", "prepare"}, Case{"count", "bindCol"}, Case{"count", "execute"},
                         Case{"count", "fetch"}, Case{"read", "prepare"}, Case{"read", "bindCol"},
                         Case{"read", "execute"}, Case{"read", "extendedFetch"}, Case{"next key", "prepare"},
                         Case{"next key", "bindCol"}, Case{"next key", "execute"}, Case{"next key", "fetch"}}) {
        const std::string what = std::string(c.statement) + ", " + c.call;
        // Dropping the statement sets forces a new preparation and binding in each case. With a
        // statement still prepared, the failures for prepare and bindCol would not be met.
        connection.getStatmSets().removeAll();
        const std::function<std::int32_t()>& run = statements.at(c.statement);
        calls.fail(c.call, 1, 1, {{"HY000", 1, "injected failure"}});
        EXPECT_EQ(run(), -1) << what;
        // Counted after the failed run, so that a prepare which failed is not part of the
        // difference.
        const int prepares = calls.count("prepare");
        EXPECT_EQ(run(), answers.at(c.statement)) << what;
        // Exactly one more prepare: none would mean the failed statement was used again, two that
        // something else was prepared along with it.
        EXPECT_EQ(calls.count("prepare"), prepares + 1) << what;
        // Prepared once more, it runs again as it is.
        EXPECT_EQ(run(), answers.at(c.statement)) << what;
        EXPECT_EQ(calls.count("prepare"), prepares + 1) << what;
    }
}

// --- Blobs ------------------------------------------------------------------------------

class BlobTest : public WriteTest {
protected:
    void SetUp() override
    {
        WriteTest::SetUp();
        // A skip or a fatal failure in the base method returns only from there. Without this check
        // the insert would run on a connection that was not made.
        if (IsSkipped() || HasFatalFailure()) return;
        // The row must exist first because a blob is written by an update of its column.
        ASSERT_EQ(committed([&] { return connection.insertObject(doc); }), 1);
        docIndex = index("HC", "doc");
    }
    // Writes the pieces after announcing the size; the last answer.
    std::int32_t write(const std::vector<std::string>& pieces, std::int32_t size)
    {
        EXPECT_EQ(connection.startTrans(), 1);
        // The size is announced for the class, not for the object, and must come before the first
        // piece.
        EXPECT_EQ(connection.setBlobSize(desc("HC"), size), 1);
        // The lengths of the pieces should add up to the announced size; a piece that goes beyond
        // it is refused.
        for (const std::string& piece : pieces) EXPECT_EQ(connection.putBlob(doc, docIndex, piece.data(), static_cast<std::int32_t>(piece.size())), 1);
        const std::int32_t ended = connection.endPutBlob(doc, docIndex);
        EXPECT_EQ(connection.commitTrans(), 1);
        return ended;
    }
    // The lengths of the pieces read and whether each was the last.
    std::vector<std::pair<std::int32_t, std::int32_t>> read(std::string& value)
    {
        std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
        // getBlob is not told how large the buffer is. 1000 bytes fit the longest piece these
        // tests see, and a smaller buffer would be overrun.
        std::vector<char> buffer(1000);
        // The limit ends the loop if no piece is ever marked last. Ten calls cover 10000 bytes,
        // and the 2500 of the test need three.
        for (int call = 0; call < 10; ++call) {
            std::int32_t length = 0;
            std::int32_t last = 0;
            std::int32_t null = 0;
            EXPECT_EQ(connection.getBlob(doc, docIndex, buffer.data(), length, last, null), 1);
            value.append(buffer.data(), static_cast<std::size_t>(length));
            pieces.emplace_back(length, last);
            if (last) break;
        }
        return pieces;
    }
    static std::string bytes(std::size_t n, char start)
    {
        std::string s(n, 0);
        // The pattern repeats after 50 bytes. From 'a', which is 97, it runs up to 146 and so
        // beyond ASCII, which also tests that bytes are not treated as text. Different start
        // characters tell the pieces apart.
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(start + static_cast<char>(i % 50));
        return s;
    }

    // Built before SetUp runs. That works because the dictionary and the session are members of
    // the base class and already exist.
    TestObject doc = object("HC", {{"id", 1}, {"a", 1}, {"b", 1}});
    std::int32_t docIndex = 0;
};

// GoogleTest does not pass the instantiation of WriteTest on to a derived fixture, so the
// databases are listed again.
INSTANTIATE_TEST_SUITE_P(Databases, BlobTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST_P(BlobTest, PiecesAreWrittenAndReadInChunks)
{
    const std::string value = bytes(1000, 'a') + bytes(1000, 'A') + bytes(500, '0');
    ASSERT_EQ(connection.startTrans(), 1);
    ASSERT_EQ(connection.setBlobSize(desc("HC"), 2500), 1);
    ASSERT_EQ(connection.putBlob(doc, docIndex, value.data(), 1000), 1);
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("HC"));
    // SQLite's driver gets the length in advance, coded as ODBC's SQL_LEN_DATA_AT_EXEC does: -2500
    // - 100 = -2600. For PostgreSQL it is the plain SQL_DATA_AT_EXEC, -2, without a length.
    EXPECT_EQ(set->updateBlobStatm().getBlobLengthIndicator(), isSqlite() ? -2600 : -2);
    ASSERT_EQ(connection.putBlob(doc, docIndex, value.data() + 1000, 1000), 1);
    ASSERT_EQ(connection.putBlob(doc, docIndex, value.data() + 2000, 500), 1);
    EXPECT_EQ(set->updateBlobStatm().getBytesPut(), 2500);
    ASSERT_EQ(connection.endPutBlob(doc, docIndex), 1);
    // The end sets the size back to -1, meaning none announced, so the next write has to call
    // setBlobSize again.
    EXPECT_EQ(set->updateBlobStatm().getBlobSize(), -1);
    EXPECT_EQ(set->updateBlobStatm().getBytesPut(), 0);
    ASSERT_EQ(connection.commitTrans(), 1);
    // The ancestor's table holds the column.
    EXPECT_EQ(query(isSqlite() ? "SELECT length(doc) FROM h WHERE id = 1" : "SELECT octet_length(doc) FROM h WHERE id = 1"),
              "2500");

    std::string back;
    // The third piece is shorter than 1000 bytes, which is how the end is known within that call.
    EXPECT_EQ(read(back), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1000, 0}, {1000, 0}, {500, 1}}));
    EXPECT_EQ(back, value);
    EXPECT_EQ(connection.isBlobNull(doc, docIndex), 0);

    // 2000 bytes take a third call that delivers nothing, marked last and null.
    ASSERT_EQ(write({bytes(1000, 'x'), bytes(1000, 'y')}, 2000), 1);
    std::vector<char> buffer(1000);
    std::int32_t length = 0, last = 0, null = 0;
    // 2000 bytes fill both pieces completely, so neither is marked last; the end shows only when a
    // further call finds nothing more.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(connection.getBlob(doc, docIndex, buffer.data(), length, last, null), 1);
        EXPECT_EQ(length, 1000);
        EXPECT_EQ(last, 0);
    }
    EXPECT_EQ(connection.getBlob(doc, docIndex, buffer.data(), length, last, null), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(null, 1);
}

TEST_P(BlobTest, TheNullProbe)
{
    // The insert in SetUp gave doc no value, so the column starts as Null.
    EXPECT_EQ(connection.isBlobNull(doc, docIndex), 1);
    ASSERT_EQ(write({""}, 0), 1);
    // A value of length 0 is stored as a value and not as Null, on both databases.
    EXPECT_EQ(query("SELECT COUNT(*) FROM h WHERE doc IS NOT NULL"), "1");
    EXPECT_EQ(connection.isBlobNull(doc, docIndex), 0);
    TestObject missing = object("HC", {{"id", 2}});
    try {
        // A missing row is neither Null nor not Null, so it raises instead of giving an answer
        // that could be mistaken for one.
        connection.isBlobNull(missing, docIndex);
        ADD_FAILURE() << "a missing row raised nothing";
    } catch (const NBaException& e) {
        EXPECT_EQ(static_cast<std::int32_t>(e.statusCode), 10032);
    }
}

TEST_P(BlobTest, APieceBeyondTheAnnouncedSizeIsNotSent)
{
    ASSERT_EQ(connection.startTrans(), 1);
    // Without an announced size every piece is refused, an empty one too.
    EXPECT_EQ(connection.putBlob(doc, docIndex, "", 0), 0);
    ASSERT_EQ(connection.setBlobSize(desc("HC"), 10), 1);
    const std::string piece(11, 'z');
    // The count shows that the refusal comes before the driver is called: no byte of the long
    // piece may be sent.
    const int sent = calls.count("putData");
    EXPECT_EQ(connection.putBlob(doc, docIndex, piece.data(), 11), 0);
    EXPECT_EQ(statusParameters(session, 10134), (std::vector<std::string>{"HC", "H/1"}));
    EXPECT_EQ(calls.count("putData"), sent);
    // The refused piece did not use up the announced size: the 10 bytes still fit.
    EXPECT_EQ(connection.putBlob(doc, docIndex, piece.data(), 10), 1);
    // The statement is still waiting for the end of its data, so the write is cancelled before the
    // transaction is rolled back.
    EXPECT_EQ(connection.cancelBlob(desc("HC")), 1);
    ASSERT_EQ(connection.rollbackTrans(), 1);
}

TEST_P(BlobTest, WritingNullLeavesNoStatementOpen)
{
    // A value is stored first, so that the Null found at the end is the work of this write and not
    // the state after the insert.
    ASSERT_EQ(write({"abc"}, 3), 1);
    ASSERT_EQ(connection.startTrans(), 1);
    const std::size_t mark = calls.executed.size();
    EXPECT_EQ(connection.putBlob(doc, docIndex, nullptr, 0), 0);  // no size announced
    // Even a Null needs an announced size, here 0; the same call without one was refused above.
    ASSERT_EQ(connection.setBlobSize(desc("HC"), 0), 1);
    EXPECT_EQ(connection.putBlob(doc, docIndex, nullptr, 0), 1);
    // Null stands in the statement text itself, so no data has to be sent afterwards and the key
    // is the only parameter.
    EXPECT_EQ(preparedSince(mark), std::vector<std::string>{"UPDATE h SET doc=NULL WHERE id=?"});
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("HC"));
    // The handle is already released after putBlob, so no endPutBlob follows before the commit.
    EXPECT_TRUE(set->updateBlobStatm().getHstmt() == SQL_NULL_HSTMT);
    ASSERT_EQ(connection.commitTrans(), 1);
    EXPECT_EQ(connection.isBlobNull(doc, docIndex), 1);
}

TEST_P(BlobTest, AnOpenBlobWriteRefusesTheOtherEntryPoints)
{
    ASSERT_EQ(connection.startTrans(), 1);
    connection.beginBlobOperation("doc", desc("HC"));
    ASSERT_EQ(connection.setBlobSize(desc("HC"), 3), 1);
    SPtr<NBwClassData> slot;
    try {
        // The refusal is an exception, not an answer of 0 or 2, so it cannot be taken for a
        // missing row.
        connection.getObjById(keyOf(doc), 0, slot);
        ADD_FAILURE() << "getObjById was not refused";
    } catch (const NBaException& e) {
        EXPECT_EQ(static_cast<std::int32_t>(e.statusCode), 10101);
    }
    // The refused read has not disturbed the write: the piece and the end are accepted as
    // announced.
    EXPECT_EQ(connection.putBlob(doc, docIndex, "abc", 3), 1);
    EXPECT_EQ(connection.endPutBlob(doc, docIndex), 1);
    // From here on the other entry points are free again, as the read after the commit shows.
    connection.endBlobOperation();
    ASSERT_EQ(connection.commitTrans(), 1);
    EXPECT_EQ(connection.getObjById(keyOf(doc), 0, slot), 1);
}

TEST_P(BlobTest, AbortPendingCancelsTheWriteAndRollsBack)
{
    ASSERT_EQ(connection.startTrans(), 1);
    connection.beginBlobOperation("doc", desc("HC"));
    ASSERT_EQ(connection.setBlobSize(desc("HC"), 3), 1);
    // Two of the three announced bytes leave the write unfinished, with its statement open.
    EXPECT_EQ(connection.putBlob(doc, docIndex, "ab", 2), 1);
    // An open read is marked as well, so that abortPending has both directions to clear.
    connection.setBlobReadAttrName("doc");
    EXPECT_EQ(connection.abortPending(), 1);
    EXPECT_FALSE(connection.isBlobTransferOpen());
    EXPECT_EQ(connection.isInTransaction(), 0);
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("HC"));
    EXPECT_TRUE(set->updateBlobStatm().getHstmt() == SQL_NULL_HSTMT);
    // The column is Null as after the insert, so nothing of the two bytes was kept.
    EXPECT_EQ(connection.isBlobNull(doc, docIndex), 1);
}

}  // namespace
