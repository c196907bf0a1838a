// Result lists through the connection's list entry points: rowsets, the
// skip mode, the row limit, close and reopen, the positioned fetch on a
// forward-only cursor, and the count and existence questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbc/object_list.h"
#include "statement_support.h"

using namespace odbctest;

namespace {

// Runs lists, counts and existence questions on a real SQLite or PostgreSQL database and checks
// both the records and the ODBC calls made on the way. A test stores its rows first, builds a
// query, then either walks a handle through the connection (create, open, fetch, close, destroy)
// or uses an NDbObjList directly. The calls object records the statement options and call counts
// that the tests compare, so some tests clear the record or take a count before the step they
// measure. In the fetch answers, 1 means that the request was filled and 2 that the end was
// reached.
class ObjectListTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to stop by
        // itself before it goes on.
        if (IsSkipped()) return;
        // Old messages are dropped so that the text printed on a failure comes from this parse
        // alone.
        NDdManager::instance().clearMessages();
        // Missing is a valid class description over a table that the database does not have, so a
        // select on it fails only when it reaches the driver.
        ASSERT_EQ(NDdManager::instance().parseBuffer(
                      "QYX Missing { TABLE nosuchtable; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }\n"),
                  1)
            << NDdManager::instance().getMessages();
    }

    // Stores the ids 1 to count with the names n1, n2 and so on, so the name of a row tells its
    // place in the ordered list.
    void insertRows(int count)
    {
        for (int id = 1; id <= count; ++id)
            database->exec("INSERT INTO n (id, na) VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) +
                           "')");
    }
    // SQL promises no row order without ORDER BY, and the tests compare rows by position, so they
    // need this query.
    SPtr<NBaSelInfo> ordered()
    {
        SPtr<NBaSelInfo> q = query("N");
        q->addOrderByText("N.id");
        return q;
    }
    std::vector<std::string> names(NBwClassDataSPtrArray& records)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < records.getSize(); ++i) texts.push_back(textOf(*records.getAt(i), "na"));
        return texts;
    }
    // Counts how often the option was set to exactly this value, over all statements since the
    // record was last cleared.
    int countOf(SQLUSMALLINT option, SQLULEN value) const
    {
        int n = 0;
        for (const auto& [o, v] : calls.statementOptions) n += (o == option && v == value) ? 1 : 0;
        return n;
    }
};

TEST_P(ObjectListTest, RowsComeInRowsetsAndSkippedRowsetsTransferNoData)
{
    insertRows(30);
    NDbListHandle handle(desc("N"));
    ASSERT_EQ(connection.createList(handle, *ordered(), 10, 0, 0, "", ""), 1);
    // The options are looked at before openList, so it is createList that has to set them.
    EXPECT_EQ(countOf(SQL_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY), 1);
    EXPECT_EQ(countOf(SQL_ROWSET_SIZE, 10), 1);
    ASSERT_EQ(connection.openList(handle), 1);

    // 25 rows: three rowsets, 25 records in order.
    NBwClassDataSPtrArray records;
    std::int32_t fetched = 0;
    EXPECT_EQ(connection.fetchNext(handle, 25, fetched, records, 0), 1);
    EXPECT_EQ(fetched, 25);
    ASSERT_EQ(records.getSize(), 25);
    // With a rowset of 10, the 25 rows take three fetches. The third brings rows 21 to 30, so 26
    // to 30 stay in hand for the next calls.
    EXPECT_EQ(calls.count("extendedFetch"), 3);
    EXPECT_EQ(names(records).front(), "n1");
    EXPECT_EQ(names(records).back(), "n25");
    // The rest of the buffered rowset, then the end.
    SPtr<NBwClassData> row;
    EXPECT_EQ(connection.fetchNextData(handle, row), 1);
    EXPECT_EQ(textOf(*row, "na"), "n26");
    records.removeAll();
    // Only n27 to n30 are left for the 10 rows asked for. The answer 2 therefore comes together
    // with four valid records and does not mean that nothing was read.
    EXPECT_EQ(connection.fetchNext(handle, 10, fetched, records, 0), 2);
    EXPECT_EQ(fetched, 4);
    EXPECT_EQ(names(records).back(), "n30");

    // Reopened, 25 rows skipped: retrieval off for two rowsets, on for the
    // third, whose data the next row shows.
    EXPECT_EQ(connection.closeList(handle), 1);
    ASSERT_EQ(connection.openList(handle), 1);
    // The options set so far would spoil the exact comparison of the switches below.
    calls.statementOptions.clear();
    const int fetchesBefore = calls.count("extendedFetch");
    records.removeAll();
    // The last argument turns the skip mode on: rows count as fetched but give no records. Rows 1
    // to 20 fill two rowsets that nobody reads, while the third also holds row 26, so its data
    // must be retrieved.
    EXPECT_EQ(connection.fetchNext(handle, 25, fetched, records, 1), 1);
    EXPECT_EQ(fetched, 25);
    EXPECT_EQ(records.getSize(), 0);
    EXPECT_EQ(calls.count("extendedFetch") - fetchesBefore, 3);
    const std::vector<std::pair<SQLUSMALLINT, SQLULEN>> switches{{SQL_RETRIEVE_DATA, SQL_RD_OFF},
                                                                 {SQL_RETRIEVE_DATA, SQL_RD_ON}};
    EXPECT_EQ(calls.statementOptions, switches);
    EXPECT_EQ(connection.fetchNextData(handle, row), 1);
    EXPECT_EQ(textOf(*row, "na"), "n26");

    EXPECT_EQ(connection.destroyList(handle), 1);
    // A destroyed handle is answered with 0 and not with an exception.
    EXPECT_EQ(connection.openList(handle), 0);
    EXPECT_EQ(connection.closeList(handle), 0);
    EXPECT_EQ(connection.getStmtCount(), 0);
}

TEST_P(ObjectListTest, AMaximumLimitsTheRowsAndAnEmptyResultEndsAtOnce)
{
    insertRows(12);
    // The limit holds whatever the rowset size (the PostgreSQL driver
    // hands out rows past SQL_MAX_ROWS in later rowsets).
    struct Case {
        std::int32_t rowset;
        std::int32_t maximum;
        int rows;
    };
    // With a maximum of 5, a rowset of 3 has to be cut in its second rowset after row 5, a rowset
    // of 4 after the first row of its second, and a rowset of 10 in the middle of its first. A
    // maximum of 0 means no limit, so all 12 rows come.
    for (const Case c : {Case{1, 5, 5}, Case{3, 5, 5}, Case{4, 5, 5}, Case{10, 5, 5}, Case{4, 0, 12}}) {
        NDbListHandle handle(desc("N"));
        ASSERT_EQ(connection.createList(handle, *ordered(), c.rowset, c.maximum, 0, "", ""), 1);
        ASSERT_EQ(connection.openList(handle), 1);
        NBwClassDataSPtrArray records;
        std::int32_t fetched = 0;
        // 100 is more than any case can give, so the answer is 2 whether the maximum or the table
        // ends the list.
        EXPECT_EQ(connection.fetchNext(handle, 100, fetched, records, 0), 2);
        EXPECT_EQ(records.getSize(), c.rows) << c.rowset << " " << c.maximum;
        if (records.getSize() > 0) {
            EXPECT_EQ(textOf(*records.getAt(records.getSize() - 1), "na"), "n" + std::to_string(c.rows));
        }
        connection.destroyList(handle);
    }
    // Each of the four cases with a maximum passes it to the driver once. The unlimited case sets
    // no option at all, not even 0.
    EXPECT_EQ(countOf(SQL_MAX_ROWS, 5), 4);
    EXPECT_EQ(countOf(SQL_MAX_ROWS, 0), 0);

    // No row of C is stored.
    NDbListHandle empty(desc("C"));
    ASSERT_EQ(connection.createList(empty, *query("C"), 4, 0, 0, "", ""), 1);
    ASSERT_EQ(connection.openList(empty), 1);
    SPtr<NBwClassData> row;
    EXPECT_EQ(connection.fetchNextData(empty, row), 2);
    EXPECT_FALSE(row);
    connection.destroyList(empty);
}

// The rows' records and DISTINCT follow the query's derive type, not its
// selection type.
TEST_P(ObjectListTest, AListSelectsByTheDeriveTypeOfItsQuery)
{
    insertRows(3);
    struct Case {
        std::int32_t selectionType;
        const char* text;
        bool distinct;
    };
    for (const Case& c : {Case{VxSelectAll, "WHERE id <= 3", false}, Case{VxNonStandardSelect, "WHERE id <= 3", false},
                          Case{VxSelectAll, "DISTINCT WHERE id <= 3", true}}) {
        // The query is built by hand because the selection type has to vary while the class and
        // the text stay comparable.
        SPtr<NBaSelInfo> q(new NBaSelInfo(desc("N"), c.selectionType, 1, 0));
        ASSERT_EQ(q->addWhereText(*desc("N"), c.text), 0) << c.text;
        // The list gets only a raw pointer to the set, so the set is declared first and is
        // destroyed after it.
        SPtr<NDbStatmSet> set = connection.getListStatmSet(desc("N"), 0);
        NDbObjList list(&session, set.get(), desc("N"), 0, "", "");
        list.prepare(*q, 10, 0);
        // rfind with position 0 matches only at the start of the text. Comparing with the expected
        // flag also catches a DISTINCT that should not be there.
        EXPECT_EQ(list.getSqlText().rfind("SELECT DISTINCT ", 0) == 0, c.distinct) << list.getSqlText();
        ASSERT_EQ(list.Open(), 1);
        NBwClassDataSPtrArray records;
        std::int32_t fetched = 0;
        EXPECT_EQ(list.fetchNext(10, fetched, records, 0), 2);
        EXPECT_EQ(records.getSize(), 3) << c.text;
        list.close();
    }
}

TEST_P(ObjectListTest, APositionedFetchIsRefusedOnAForwardOnlyCursor)
{
    insertRows(3);
    SPtr<NDbStatmSet> set = connection.getListStatmSet(desc("N"), 0);
    NDbObjList list(&session, set.get(), desc("N"), 0, "", "");
    list.prepare(*ordered(), 2, 0);
    ASSERT_EQ(list.Open(), 1);
    NBwClassDataSPtrArray records;
    std::int32_t fetched = 0;
    // The positioned fetch throws and leaves the records empty; it does not fall back to reading
    // forward.
    EXPECT_THROW(list.fetch(2, 2, fetched, records), NDbException);
    EXPECT_EQ(records.getSize(), 0);
}

TEST_P(ObjectListTest, CountAndExistenceOfAQuery)
{
    insertRows(7);
    struct Case {
        const char* className;
        std::int32_t count;
    };
    for (const Case c : {Case{"N", 7}, Case{"C", 0}}) {
        // Both values start at -1, which is neither a count nor an answer, so a call that fails to
        // write its result shows up.
        std::int32_t count = -1;
        std::int32_t answer = -1;
        EXPECT_EQ(connection.getCount(desc(c.className), *query(c.className), count, 0, "", ""), 1);
        EXPECT_EQ(count, c.count) << c.className;
        EXPECT_EQ(connection.exists(desc(c.className), *query(c.className), answer, 0, "", ""), 1);
        EXPECT_EQ(answer, c.count > 0 ? 1 : 0) << c.className;
    }
    EXPECT_NE(settings.trace().find("\tNDbObjList::exists(): Yeap"), std::string::npos);
    EXPECT_EQ(connection.getStmtCount(), 0);
}

TEST_P(ObjectListTest, ACountWhoseFetchWarnsIsReadAll)
{
    insertRows(7);
    // The rule makes the real fetch first and only then answers with the warning, so the row with
    // the count has arrived and 7 must still be read from it.
    calls.fail("fetch", 1, 1, {{"01004", 0, "Data truncated"}}, SQL_SUCCESS_WITH_INFO);
    std::int32_t count = -1;
    EXPECT_EQ(connection.getCount(desc("N"), *query("N"), count, 0, "", ""), 1);
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(anyStatusHolds(session, "Data truncated (01004)."));
}

TEST_P(ObjectListTest, AFailingInnerSelectThrowsInsteadOfAnsweringNo)
{
    SPtr<NDbStatmSet> set = connection.getListStatmSet(desc("Missing"), 0);
    NDbObjList list(&session, set.get(), desc("Missing"), 0, "", "");
    // The list itself throws, while the connection's exists further down turns the same failure
    // into the answer 0 and a status.
    EXPECT_THROW(list.exists(*query("Missing")), NDbException);
    EXPECT_THROW(list.getCount(*query("Missing")), NDbException);

    std::int32_t answer = -1;
    EXPECT_EQ(connection.exists(desc("Missing"), *query("Missing"), answer, 0, "", ""), 0);
    // The untouched -1 lets a caller tell a failed question from a plain no, which would be 0.
    EXPECT_EQ(answer, -1);
    EXPECT_TRUE(anyStatusHolds(session, "Db-Exception in "));
}

TEST_P(ObjectListTest, AListRestrictsItsClassToItsOwnSubsidiaryId)
{
    // The session has no subsidiaries; the list brings its own.
    struct Case {
        const char* subsidiaryId;
        int rows;
    };
    // The quote inside 0'1 would break a select that pasted the id in unescaped. The id "other"
    // matches no row and shows that the restriction is really applied.
    for (const Case c : {Case{"0'1", 1}, Case{"other", 0}}) {
        NDbListHandle handle(desc("Leaf"));
        ASSERT_EQ(connection.createList(handle, *query("Leaf"), 4, 0, 1, c.subsidiaryId, ""), 1);
        ASSERT_EQ(connection.openList(handle), 1);
        NBwClassDataSPtrArray records;
        std::int32_t fetched = 0;
        EXPECT_EQ(connection.fetchNext(handle, 10, fetched, records, 0), 2);
        ASSERT_EQ(records.getSize(), c.rows) << c.subsidiaryId;
        if (c.rows == 1) {
            EXPECT_EQ(textOf(*records.getAt(0), "lname"), "quoted");
            EXPECT_EQ(textOf(*records.getAt(0), "subsidiaryid"), "0'1");
        }
        connection.destroyList(handle);
    }
}

TEST_P(ObjectListTest, WhileABlobIsWrittenListsAreReadButNotOpened)
{
    insertRows(3);
    NDbListHandle handle(desc("N"));
    ASSERT_EQ(connection.createList(handle, *ordered(), 2, 0, 0, "", ""), 1);
    ASSERT_EQ(connection.openList(handle), 1);
    // Only the name of the attribute is set; no blob is written. That is enough to put the
    // connection into the state in which new reads are refused.
    NDbClassTestAccess::setBlobAttrName(connection, "doc");
    std::int32_t value = -1;
    // Opening, counting and asking for existence all throw here; they do not answer 0 as for a
    // driver error.
    EXPECT_THROW(connection.openList(handle), NBaException);
    EXPECT_THROW(connection.getCount(desc("N"), *query("N"), value, 0, "", ""), NBaException);
    EXPECT_THROW(connection.exists(desc("N"), *query("N"), value, 0, "", ""), NBaException);
    EXPECT_EQ(value, -1);
    SPtr<NBwClassData> row;
    EXPECT_EQ(connection.fetchNextData(handle, row), 1);
    EXPECT_EQ(textOf(*row, "na"), "n1");
    NBwClassDataSPtrArray records;
    std::int32_t fetched = 0;
    // n2 is still in the first rowset but n3 is not, so this call also shows that an open list may
    // ask the driver for more rows in this state.
    EXPECT_EQ(connection.fetchNext(handle, 2, fetched, records, 0), 1);
    EXPECT_EQ(names(records), (std::vector<std::string>{"n2", "n3"}));
    EXPECT_EQ(connection.closeList(handle), 1);
    EXPECT_EQ(connection.destroyList(handle), 1);
    NDbClassTestAccess::setBlobAttrName(connection, "");
}

// On SQLite a list step that asks the driver ends the implicit read it made
// outside a transaction; a row of the rowset in hand asks the driver nothing
// and has no read to end. Either way no snapshot stays during the walk: the
// next read sees what another connection committed.
TEST_P(ObjectListTest, OnlyTheListStepsThatAskTheDriverEndTheirRead)
{
    insertRows(10);
    NDbListHandle handle(desc("N"));
    ASSERT_EQ(connection.createList(handle, *ordered(), 4, 0, 0, "", ""), 1);
    // The count is taken after createList, so the difference below belongs to openList alone.
    int before = calls.count("transact");
    ASSERT_EQ(connection.openList(handle), 1);
    const bool sqlite = GetParam() == TestDatabase::SQLite;
    EXPECT_EQ(calls.count("transact") - before, sqlite ? 1 : 0);
    // Collects the numbers of the fetches that ended a transaction.
    std::vector<int> ending;
    SPtr<NBwClassData> row;
    for (int n = 1; n <= 11; ++n) {
        before = calls.count("transact");
        ASSERT_EQ(connection.fetchNextData(handle, row), n <= 10 ? 1 : 2) << n;
        if (n <= 10) {
            EXPECT_EQ(textOf(*row, "na"), "n" + std::to_string(n));
        }
        if (calls.count("transact") != before) ending.push_back(n);
        // Row 6 lies inside the rowset of rows 5 to 8, so the walk is halfway when the other
        // connection commits. The answer must change from 1 to 0; with a snapshot still held, the
        // second read would miss the new row. The transactions of these reads are not counted,
        // since the count is taken afresh at the top of the loop.
        if (n == 6) {
            EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
            database->exec("INSERT INTO fwdummy (fwdummy) VALUES ('Y')");
            EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 0);
        }
    }
    // The rowsets begin at rows 1, 5 and 9; the eleventh fetch finds the end.
    EXPECT_EQ(ending, sqlite ? (std::vector<int>{1, 5, 9, 11}) : std::vector<int>{});
    EXPECT_FALSE(connection.keepsReadSnapshot());
    EXPECT_TRUE(statuses(session).empty());
    EXPECT_EQ(connection.closeList(handle), 1);
    EXPECT_EQ(connection.destroyList(handle), 1);
}

// Each test runs once per database. The name becomes part of the test name, where GoogleTest
// allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Databases, ObjectListTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

}  // namespace
