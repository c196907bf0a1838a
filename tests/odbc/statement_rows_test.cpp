// SELECTs over class hierarchies run on SQLite and PostgreSQL: columns
// bound in their numbering, rowsets fetched, rows made into class data of
// the right class; the subsidiary clause of a list; the stored class id.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "statement_support.h"

using namespace odbctest;

namespace {

// The records by key text.
std::map<std::string, SPtr<NBwClassData>> byId(const std::vector<SPtr<NBwClassData>>& records)
{
    // Later records replace earlier ones with the same key, so the map's size counts distinct
    // keys. A size check on the map therefore says nothing about a row that was returned twice.
    std::map<std::string, SPtr<NBwClassData>> out;
    for (const auto& r : records) out[r->getValue(0)->textValue()] = r;
    return out;
}

// Holds the checks that run under two join settings. The fixture derived from it changes only the
// setting and calls the same two methods, so the expected rows must stay independent of how the
// tables are joined.
class RowsTest : public StatementTest {
protected:
    // T holds id 1 with a U row, id 2 with a V row and id 3 alone.
    void checkSubclassRows(std::int32_t outerJoin)
    {
        // Guards against a setting that never reached the connection: without this check the rows
        // could come out right while the wrong join form was being tested.
        ASSERT_EQ(connection.getOuterJoinType(), outerJoin);
        SPtr<NDbStatmSet> set = connection.getStatmSet(desc("T"));
        // Both modes use a new statement on the same set. In mode 1 a record takes the class
        // stored with its row, in mode 0 every record is made as the queried class T.
        for (std::int32_t mode : {1, 0}) {
            OwnedStatm statm(&session, connection.getHdbc(), desc("T"), set.get());
            statm.setSelectMode(mode);
            statm.setRowsetSize(32);
            // Three rows fit into one rowset of 32, so exactly one is expected.
            std::int32_t rowsets = 0;
            const auto records = byId(fetchAll(statm, *query("T"), mode, &rowsets));
            EXPECT_EQ(rowsets, 1) << lastSql;
            ASSERT_EQ(records.size(), 3u) << lastSql;
            if (mode == 1) {
                EXPECT_EQ(records.at("1")->getDesc()->getName(), "U");
                EXPECT_EQ(records.at("2")->getDesc()->getName(), "V");
                EXPECT_EQ(records.at("3")->getDesc()->getName(), "T");
                // Inherited and own attributes are both checked: tname comes from the table of T,
                // ua and va from the tables of the subclasses.
                EXPECT_EQ(textOf(*records.at("1"), "tname"), "one");
                EXPECT_EQ(textOf(*records.at("1"), "ua"), "ua1");
                EXPECT_EQ(textOf(*records.at("2"), "tname"), "two");
                EXPECT_EQ(textOf(*records.at("2"), "va"), "22");
                EXPECT_EQ(textOf(*records.at("3"), "tname"), "three");
            } else {
                // Rows 1 and 2 belong to subclasses, yet without the class selection they are made
                // as T too and carry only the attributes of T.
                for (const auto& [id, record] : records) EXPECT_EQ(record->getDesc()->getName(), "T") << id;
                EXPECT_EQ(textOf(*records.at("2"), "tname"), "two");
            }
        }
        // Every value set from a column counts once (this is the first fetch).
        EXPECT_EQ(session.statistics.at(VxTotalGetAttributes), 3u + 3u + 2u + 3u * 2u);
    }

    // R, P and C in three tables: the rows of C with the values of all three.
    void checkAncestorRows()
    {
        // Id 1 gets a row in all three tables, id 2 only in r. A join that lost its condition or
        // kept unmatched ancestor rows would return more than the one record expected below.
        database->exec("INSERT INTO r (id, ra) VALUES (1, 10)");
        database->exec("INSERT INTO r (id, ra) VALUES (2, 11)");
        database->exec("INSERT INTO p (id, pa) VALUES (1, 20)");
        database->exec("INSERT INTO c (id, ca) VALUES (1, 30)");
        SPtr<NDbStatmSet> set = connection.getStatmSet(desc("C"));
        OwnedStatm statm(&session, connection.getHdbc(), desc("C"), set.get());
        const auto records = fetchAll(statm, *query("C"), 0);
        ASSERT_EQ(records.size(), 1u) << lastSql;
        // One value is read from each level of the hierarchy, and all differ, so a column bound to
        // the wrong attribute shows up.
        EXPECT_EQ(textOf(*records[0], "id"), "1");
        EXPECT_EQ(textOf(*records[0], "ra"), "10");
        EXPECT_EQ(textOf(*records[0], "pa"), "20");
        EXPECT_EQ(textOf(*records[0], "ca"), "30");
    }
};

// Join type 0 is what the connection reports when the fixture sets nothing.
TEST_P(RowsTest, SubclassRowsWithTheOuterJoinEscape) { checkSubclassRows(0); }

TEST_P(RowsTest, AncestorRowsJoinedInTheWhereText) { checkAncestorRows(); }

class InnerJoinRowsTest : public RowsTest {
protected:
    // The value has to match the argument of checkSubclassRows in this fixture's test, which
    // asserts that the connection reports it.
    void configure() override { settings.setNumber("Outer Join Type", 4); }
};

TEST_P(InnerJoinRowsTest, SubclassRowsWithLeftJoins) { checkSubclassRows(4); }

// Same rows and same expectations as in the base fixture; only the join setting differs.
TEST_P(InnerJoinRowsTest, AncestorRowsWithInnerJoins) { checkAncestorRows(); }

// The key's column number depends on what is selected before it. N has nothing in front, so id is
// column 1. Group has the class id and one subsidiary column, so id is column 3. Multi has the
// class id and two subsidiary columns, so id is column 4.
TEST_P(RowsTest, TheFirstKeyColumnFollowsTheClassIdAndSubsidiaryColumns)
{
    session.subsidiaryClasses = {"Group", "Multi"};
    struct Case {
        const char* className;
        const char* line;
        // Counts the binders of all bound columns, those for the class id and the subsidiary
        // columns included: for Group that is one class id, one subsidiary column and the key, 3
        // in all.
        std::size_t columns;
    };
    const Case cases[] = {
        {"N", "Binding column (1): id", 2},
        {"Group", "Binding column (3): id", 3},
        {"Multi", "Binding column (4): id", 4},
    };
    for (const Case& c : cases) {
        SPtr<NDbStatmSet> set = connection.getStatmSet(desc(c.className));
        OwnedStatm statm(&session, connection.getHdbc(), desc(c.className), set.get());
        std::string sql;
        statm.makeSelect(sql, *query(c.className), "");
        // Binding needs an allocated handle but no prepared text, so the select is only built here
        // and never sent.
        ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
        statm.bindColumns();
        // The expected lines differ in their column number, so a line left in the trace by an
        // earlier class cannot satisfy a later case.
        EXPECT_NE(settings.trace().find(c.line), std::string::npos) << c.className;
        EXPECT_EQ(statm.getBinders().size(), c.columns) << c.className;
    }
    EXPECT_NE(settings.trace().find("NDbStatm::bindClassId(): Cursor("), std::string::npos);
    EXPECT_NE(settings.trace().find(") Bound column (2): subsidiary[group]id"), std::string::npos);
}

TEST_P(RowsTest, ARowsetOf32RowsAndTheRest)
{
    // Ids 10 to 49 make 40 rows: a full rowset of 32 and a last one of 8.
    for (int id = 10; id < 50; ++id)
        database->exec("INSERT INTO n (id, na) VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) + "')");
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("N"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("N"), set.get());
    statm.setRowsetSize(32);
    std::int32_t rowsets = 0;
    const auto records = byId(fetchAll(statm, *query("N"), 0, &rowsets));
    EXPECT_EQ(rowsets, 2);
    ASSERT_EQ(records.size(), 40u);
    // The records are compared after the last fetch. Values of the first 32 rows must have
    // survived the second rowset, which is read into the same statement's buffers, and the last 8
    // must not show leftovers of the first.
    for (int id = 10; id < 50; ++id) EXPECT_EQ(textOf(*records.at(std::to_string(id)), "na"), "n" + std::to_string(id));
}

// The quote inside the id has to be doubled in the SQL text: 0'1 becomes '0''1'. Written as it
// stands, it would end the literal early and the statement would not parse.
TEST_P(RowsTest, AListsSubsidiaryIdIsWrittenThroughTheLiteralWriter)
{
    SPtr<NDbStatmSet> set = connection.getListStatmSet(desc("Leaf"), 1);
    StandInList list(*set, desc("Leaf"), 1, "0'1", "");
    list.setRowsetSize(4);
    const auto records = fetchAll(list, *query("Leaf"), 0);
    EXPECT_NE(lastSql.find("subsidiaryid\"='0''1')"), std::string::npos) << lastSql;
    ASSERT_EQ(records.size(), 1u) << lastSql;
    EXPECT_EQ(textOf(*records[0], "lname"), "quoted");
    // The value comes back with a single quote, since the doubling exists only in the SQL text.
    EXPECT_EQ(textOf(*records[0], "subsidiaryid"), "0'1");
    EXPECT_EQ(textOf(*records[0], "subsidiarygroupid"), "g");
}

// The longest class id that can be read has 20 characters. The row with 21 letters must lead to an
// exception and not to a shortened name, which could be mistaken for another class.
TEST_P(RowsTest, TheStoredClassIdIsReadUpTo20Characters)
{
    database->exec("INSERT INTO t (classid, id, tname) VALUES ('ABCDEFGHIJKLMNOPQRST', 20, 'twenty')");
    database->exec("INSERT INTO t (classid, id, tname) VALUES ('ABCDEFGHIJKLMNOPQRSTU', 21, 'long')");
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("T"));
    NDbStatm statm(&session, connection.getHdbc(), desc("T"), set.get());
    // Builds a key of one value, typed by the first attribute of T, which is its id. The null flag
    // is cleared explicitly after the value is assigned.
    auto key = [&](std::int32_t id) {
        SPtr<NBwData> value = NBwData::make(desc("T")->getAttrInfo(0));
        value->assignInt32(id);
        value->setNullFlag(false);
        return std::vector<SPtr<NBwData>>{value};
    };
    std::string classId;
    EXPECT_EQ(statm.readClassId(classId, key(1)), SQL_SUCCESS);
    EXPECT_EQ(classId, "U");
    EXPECT_EQ(statm.readClassId(classId, key(20)), SQL_SUCCESS);
    EXPECT_EQ(classId, "ABCDEFGHIJKLMNOPQRST");
    // When no row is found the output text is left as it was, so it still holds the id of the call
    // before. Callers have to look at the return code before they use the text.
    EXPECT_EQ(statm.readClassId(classId, key(99)), SQL_NO_DATA_FOUND);
    EXPECT_EQ(classId, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_THROW(statm.readClassId(classId, key(21)), NDbException);
    // A read that succeeds, one that finds nothing and one that throws must each give back the
    // statement they counted. One missed release would leave the count above zero here.
    EXPECT_EQ(connection.getStmtCount(), 0);
}

TEST_P(RowsTest, TheSubsidiaryParametersAreBoundGroupFirst)
{
    // The session values are set before the first read and give both parts of the subsidiary
    // clause: group 001 and subsidiary 002.
    session.subsidiaryClasses = {"Multi"};
    session.subsidiaryId = "002";
    session.groupId = "001";
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("Multi"));
    NDbStatm statm(&session, connection.getHdbc(), desc("Multi"), set.get());
    auto key = [&](std::int32_t id) {
        SPtr<NBwData> value = NBwData::make(desc("Multi")->getAttrInfo(0));
        value->assignInt32(id);
        value->setNullFlag(false);
        return std::vector<SPtr<NBwData>>{value};
    };
    std::string classId;
    EXPECT_EQ(statm.readClassId(classId, key(1)), SQL_SUCCESS);
    EXPECT_EQ(classId, "Multi");
    // Emptied between the calls because a read without a row leaves the text alone; otherwise the
    // name from the previous call would pass the next check.
    classId.clear();
    EXPECT_EQ(statm.readClassId(classId, key(2)), SQL_SUCCESS);  // "~": every subsidiary
    EXPECT_EQ(classId, "Multi");
    classId.clear();
    EXPECT_EQ(statm.readClassId(classId, key(3)), SQL_NO_DATA_FOUND);
    EXPECT_EQ(statm.getSubsidiaryGroupIdText(), "001");
    EXPECT_EQ(statm.getSubsidiaryIdText(), "002");
    const std::string trace = settings.trace();
    // The two parameter lines are searched from this heading on, so lines traced before it cannot
    // match. The numbers (1) and (2) in them prove the order, group before subsidiary. Swapping
    // the binds would compare the group column with 002 without any driver error, as both are
    // character columns.
    const auto group = trace.find("NDbStatm::bindSubsidiaryIdParameters: Cursor(");
    ASSERT_NE(group, std::string::npos);
    EXPECT_NE(trace.find("(1): subsidiarygroupid sqlType: SQL_CHAR ODBCcType: SQL_C_CHAR value: '001", group),
              std::string::npos);
    EXPECT_NE(trace.find("(2): subsidiaryid sqlType: SQL_CHAR ODBCcType: SQL_C_CHAR value: '002", group),
              std::string::npos);
}

// The number of bound parameters has to follow the markers in the clause, which change with the
// session's values. A parameter too many or too few shows up as an exception, a wrong return code
// or a wrong row.
TEST_P(RowsTest, TheStoredClassIdBindsWhatItsSubsidiaryClauseCompares)
{
    session.subsidiaryClasses = {"Multi"};
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("Multi"));
    NDbStatm statm(&session, connection.getHdbc(), desc("Multi"), set.get());
    struct Case {
        std::string group;
        std::string subsidiary;
        std::int32_t id;
        SQLRETURN rc;
    };
    // Rows 1 and 3 tell the forms apart. Row 1 is found for group 001 in the test above, so "!001"
    // must reject it and let row 3 pass. With "=009" for both parts it is the other way round: row
    // 3 is found and row 1 is not.
    const Case cases[] = {
        {"", "", 3, SQL_SUCCESS},                 // no clause at all
        {"!001", "", 3, SQL_SUCCESS},             // one marker, without its "!"
        {"!001", "", 1, SQL_NO_DATA_FOUND},
        {"=001", "", 2, SQL_SUCCESS},
        {"", "002", 2, SQL_SUCCESS},              // the "~" row passes
        {"", "002", 3, SQL_NO_DATA_FOUND},
        {"=009", "=009", 3, SQL_SUCCESS},
        {"=009", "=009", 1, SQL_NO_DATA_FOUND},
    };
    for (const Case& c : cases) {
        // The session changes after the statement was constructed, so the statement must take the
        // values anew at each read. Values kept from the constructor or from the case before would
        // fail here.
        session.groupId = c.group;
        session.subsidiaryId = c.subsidiary;
        SPtr<NBwData> key = NBwData::make(desc("Multi")->getAttrInfo(0));
        key->assignInt32(c.id);
        key->setNullFlag(false);
        std::string classId;
        // Starts as an error so that a read that throws also fails the comparison of the return
        // code, which no case expects to be SQL_ERROR.
        SQLRETURN rc = SQL_ERROR;
        EXPECT_NO_THROW(rc = statm.readClassId(classId, {key})) << c.group << "/" << c.subsidiary << " " << c.id;
        EXPECT_EQ(rc, c.rc) << c.group << "/" << c.subsidiary << " " << c.id;
        // The text is new in each case, so it has to remain empty when no row is found.
        EXPECT_EQ(classId, c.rc == SQL_SUCCESS ? "Multi" : "") << c.group << "/" << c.subsidiary << " " << c.id;
    }
}

TEST_P(RowsTest, TheStoredClassIdIsReadThroughACountedStatement)
{
    // With a maximum of 0 the very first prepare goes over the limit, which makes the purge
    // observable with a single statement.
    NDbClassTestAccess::setMaxPreparedStmts(connection, 0);
    SPtr<NDbStatmSet> free = connection.getStatmSet(desc("N"));
    free.reset();  // only the cache holds it
    // This reference keeps the set of T from being purged while its own statement is prepared;
    // only the set of N is free to go.
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("T"));
    NDbStatm statm(&session, connection.getHdbc(), desc("T"), set.get());
    SPtr<NBwData> key = NBwData::make(desc("T")->getAttrInfo(0));
    key->assignInt32(1);
    key->setNullFlag(false);
    std::string classId;
    EXPECT_EQ(statm.readClassId(classId, {key}), SQL_SUCCESS);
    EXPECT_NE(settings.trace().find("NDbClass::prepareStmt(): Preparing stmt: "), std::string::npos);
    // The prepare went over the maximum: the free set was purged.
    EXPECT_NE(settings.trace().find("NDbClass::purgeStatmSetMap(): purging key: N"), std::string::npos);
    EXPECT_EQ(connection.getStmtCount(), 0);
}

// Once a driver has a column buffer it writes into it at every fetch. Releasing the binders while
// the columns are still bound would let the next fetch write into freed memory.
TEST_P(RowsTest, ReleasedBindersAreUnboundFirst)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("N"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("N"), set.get());
    // A row is needed: a fetch that finds nothing would write no column and so could not reveal a
    // buffer still bound.
    database->exec("INSERT INTO n (id, na) VALUES (1, 'one')");
    std::string sql;
    statm.makeSelect(sql, *query("N"), "");
    ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), sql), SQL_SUCCESS);
    statm.bindColumns();
    statm.releaseBinders();
    // The fetch writes into no buffer of the released binders.
    ASSERT_EQ(connection.doSQLExecute(statm.getHstmt()), SQL_SUCCESS);
    // With no column bound the fetch still succeeds; it moves to the row and delivers nothing.
    EXPECT_EQ(connection.doSQLFetch(statm.getHstmt()), SQL_SUCCESS);
    EXPECT_TRUE(statm.getBinders().empty());
}

// Binding again replaces the binders in the array and so frees the buffers of the old ones. A
// marker that is not bound again must lose its old address first, or the execute would read freed
// memory.
TEST_P(RowsTest, ReplacedParametersAreUnboundFirst)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("W"));
    OwnedStatm insert(&session, connection.getHdbc(), desc("W"), set.get());
    ASSERT_EQ(connection.allocStmt(insert.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(insert.getHstmt(), "INSERT INTO w (id, txt) VALUES (?,?)"), SQL_SUCCESS);
    SPtr<NBwClassData> data(new NBwClassData(desc("W"), "", ""));
    data->setInt32(0, 7);
    data->setText(1, "seven");
    NDbODBCDataArray parameters;
    // The last argument is the number of parameters to bind; 0 binds the values of the record,
    // here both id and txt.
    insert.bindParameters(parameters, *data, 1, insert.getHstmt(), 0);
    // Only the first parameter again: the second is no longer bound to the
    // buffer of a replaced binder, whatever the driver then answers.
    insert.bindParameters(parameters, *data, 1, insert.getHstmt(), 1);
    ASSERT_EQ(parameters.size(), 1u);
    const SQLRETURN rc = connection.doSQLExecute(insert.getHstmt());
    // Drivers differ on a marker without a parameter. A refusal is accepted, and so is an insert
    // that runs, provided the text of the old buffer did not reach the table.
    if (SQL_SUCCEEDED(rc)) {
        EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT COUNT(*) FROM w WHERE txt = 'seven'"), "0");
    }
}

// The fetch itself succeeds; the faults are then written into the statement's own status array and
// indicators, where a driver would have reported them, and the row is evaluated again.
TEST_P(RowsTest, ARowThatFailedOrANullClassIdThrows)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("T"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("T"), set.get());
    statm.setSelectMode(1);
    const auto records = fetchAll(statm, *query("T"), 1);
    ASSERT_FALSE(records.empty());
    // The status array has one entry for each row of the rowset. Entry 0 now says that the first
    // row failed, so its buffers must not be turned into values.
    statm.getRowStatus()[0] = SQL_ROW_ERROR;
    EXPECT_THROW(statm.setDerivedValues(*records[0], 0), NDbException);
    // In mode 1 the class id is the first bound column, so binder 0 holds it. The binders are
    // handed out as const, hence the cast to set the indicator of row 0 to null.
    const_cast<NDbODBCData&>(*statm.getBinders()[0]).indicatorOf(0) = SQL_NULL_DATA;
    SPtr<NBwClassData> data;
    EXPECT_THROW(statm.makeClassData(1, desc("T"), data, 0), NDbException);
}

// The query's own condition is added to the restriction on the class and does not replace it. Of
// the three rows only id 2 is named "two", and it must still be made as a V.
TEST_P(RowsTest, TheWhereTreeOfTheQueryFollowsTheClassRestriction)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("T"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("T"), set.get());
    statm.setSelectMode(1);
    SPtr<NBaSelInfo> selection = query("T");
    selection->addAttrCompareByName("tname", "two", 12);
    const auto records = fetchAll(statm, *selection, 1);
    ASSERT_EQ(records.size(), 1u) << lastSql;
    EXPECT_EQ(records[0]->getDesc()->getName(), "V");
    // The closing bracket before AND shows that the first condition is bracketed, so an OR inside
    // it cannot take in the condition that follows.
    EXPECT_NE(lastSql.find(") AND "), std::string::npos) << lastSql;
}

// A further class without a join condition gives a product of the rows. NR has two rows and n gets
// one, so 2 x 1 = 2 records come back, one for each NR id.
TEST_P(InnerJoinRowsTest, JoinsWithoutClassIdAndFurtherClassesRun)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("NR"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("NR"), set.get());
    SPtr<NBaSelInfo> selection = query("NR");
    selection->addFromElt(desc("N"), NBaSelFromElt::kindQuery);
    database->exec("INSERT INTO n (id, na) VALUES (5, 'five')");
    const auto records = byId(fetchAll(statm, *selection, 0));
    ASSERT_EQ(records.size(), 2u) << lastSql;
    EXPECT_EQ(textOf(*records.at("2"), "nra"), "20");
    EXPECT_NE(lastSql.find(" CROSS JOIN "), std::string::npos) << lastSql;

    // A further class with ancestor tables.
    OwnedStatm nested(&session, connection.getHdbc(), desc("NR"), set.get());
    SPtr<NBaSelInfo> withAncestors = query("NR");
    withAncestors->addFromElt(desc("C"), NBaSelFromElt::kindQuery);
    // No rows are put into the tables of C and its ancestors here, so the product is empty. What
    // counts is that the text with the nested joins is accepted by the database.
    EXPECT_TRUE(fetchAll(nested, *withAncestors, 0).empty()) << lastSql;
}

// Covers binding of columns and of parameters: a refused driver call has to end in an exception,
// and the driver's message has to reach the session's status once that exception is reported.
TEST_P(RowsTest, AFailingBindingCallThrowsAndIsReported)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("W"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("W"), set.get());
    std::string sql;
    statm.makeSelect(sql, *query("W"), "");
    ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), sql), SQL_SUCCESS);
    calls.fail("bindCol", 2, 1, {{"S1090", 0, "column binding refused"}});
    try {
        statm.bindColumns();
        ADD_FAILURE() << "no exception";
    } catch (const NDbException& e) {
        EXPECT_EQ(e.getCode(), NDbException::OdbcFailure);
        connection.reportDbException(e);
    }
    EXPECT_TRUE(anyStatusHolds(session, "column binding refused"));

    SPtr<NBwClassData> data(new NBwClassData(desc("W"), "", ""));
    data->setInt32(0, 1);
    data->setText(1, "x");
    NDbODBCDataArray parameters;
    calls.fail("bindParameter", 1, 1, {{"S1090", 0, "parameter refused"}});
    EXPECT_THROW(statm.bindParameters(parameters, *data, 1, statm.getHstmt(), 0), NDbException);
    // More parameters than the record has values.
    const int binds = calls.count("bindParameter");
    try {
        statm.bindParameters(parameters, *data, 1, statm.getHstmt(), 3);
        ADD_FAILURE() << "no exception";
    } catch (const NDbException& e) {
        EXPECT_EQ(e.getCode(), NDbException::DatabaseFailure);
    }
    EXPECT_EQ(calls.count("bindParameter"), binds);
}

// Each failure in turn uses a different SQLSTATE: 42000, S1093, S1090. A diagnostic left over from
// the step before can therefore never be taken for the one expected.
TEST_P(RowsTest, AFailingBindingCallReportsItsOwnDiagnostic)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("W"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("W"), set.get());
    ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
    // Runs a call that must throw and hands the exception to the connection, which then looks up
    // the SQLSTATE and the message that the checks read.
    auto report = [&](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const NDbException& e) {
            connection.reportDbException(e);
        }
    };
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), "INSERT INTO w (id, txt) VALUES (?,?)"), SQL_SUCCESS);
    // An error reported before leaves no diagnostic for the next failure.
    calls.fail("execute", 1, 1, {{"42000", 0, "earlier failure"}});
    // The execute reports its failure as a return code, so the exception is raised here by hand to
    // take the same way as the binding failures.
    report([&] {
        if (!SQL_SUCCEEDED(connection.doSQLExecute(statm.getHstmt()))) QYX_DB_THROW(NDbException::OdbcFailure);
    });
    EXPECT_EQ(connection.getReportedSqlState(), "42000");
    SPtr<NBwClassData> data(new NBwClassData(desc("W"), "", ""));
    data->setInt32(0, 1);
    data->setText(1, "x");
    NDbODBCDataArray parameters;
    calls.fail("bindParameter", 1, 1, {{"S1093", 0, "parameter refused"}});
    report([&] { statm.bindParameters(parameters, *data, 1, statm.getHstmt(), 0); });
    EXPECT_EQ(connection.getReportedSqlState(), "S1093");
    EXPECT_EQ(connection.getReportedSqlMessage(), "parameter refused");

    // The key bind of the stored class id fails on a handle of its own.
    SPtr<NDbStatmSet> tSet = connection.getStatmSet(desc("T"));
    // The reader works on a different statement handle from statm. The report must read the handle
    // on which the bind failed, not the one whose error was reported last.
    NDbStatm reader(&session, connection.getHdbc(), desc("T"), tSet.get());
    SPtr<NBwData> key = NBwData::make(desc("T")->getAttrInfo(0));
    key->assignInt32(1);
    key->setNullFlag(false);
    std::string classId;
    calls.fail("bindParameter", 1, 1, {{"S1090", 0, "key refused"}});
    report([&] { reader.readClassId(classId, {key}); });
    EXPECT_EQ(connection.getReportedSqlState(), "S1090");
    EXPECT_EQ(connection.getReportedSqlMessage(), "key refused");
}

// After a reconnect a statement may still hold a handle of the old link. Releasing its binders
// must then drop the buffers without an unbind call, because the driver may already have freed
// that handle.
TEST_P(RowsTest, AStatementOfALostLinkMakesNoCallOnItsHandle)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("N"));
    NDbStatm statm(&session, connection.getHdbc(), desc("N"), set.get());
    std::string sql;
    statm.makeSelect(sql, *query("N"), "");
    ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), sql), SQL_SUCCESS);
    statm.bindColumns();
    // Copied because getHstmt gives access to the statement's own member, which can change.
    const SQLHSTMT dead = statm.getHstmt();
    // The calls on the old handle from the given call on. Only the release
    // is watched: the new link's own statements may be given the old
    // handle's address once the driver dropped the old link's statements.
    auto callsOnDeadSince = [&](std::size_t first) {
        return std::count_if(calls.freedStatements.begin() + static_cast<std::ptrdiff_t>(first),
                             calls.freedStatements.end(),
                             [&](const FaultyCalls::FreedStatement& f) { return f.stmt == dead; });
    };
    // The link goes while the columns are described.
    const int handlesBefore = calls.liveConnectionHandles;
    calls.fail("describeCol", 1, 1, {{"08S01", 0, "link lost"}});
    NDbDynBindInfoMap map;
    // Description fails with -1 even though the connection was set up again: the prepared text and
    // the bound columns belonged to the old link.
    EXPECT_EQ(statm.describeColumns(map), -1);
    // The statement keeps the number of the link it was made on. The difference from the
    // connection's number is how an outdated handle can be recognised.
    ASSERT_NE(statm.getLinkNumber(), connection.getLinkNumber());
    // The reconnect may itself have freed the old handle, so only entries added from here on are
    // counted.
    const std::size_t beforeRelease = calls.freedStatements.size();
    statm.releaseBinders();
    EXPECT_EQ(callsOnDeadSince(beforeRelease), 0);
    EXPECT_TRUE(statm.getBinders().empty());
    // The link was only reported lost. Where the old connection could not be
    // disconnected (SQLite, with the statement open), it is kept and so is
    // the old handle, which is freed here; where it was disconnected and
    // freed, the handle went with it and is not freed again, since its
    // address may by now be a statement of the new link.
    if (calls.liveConnectionHandles > handlesBefore) calls.freeStmt(dead, SQL_DROP);
    // Cleared last, so that no later use of the statement touches the old value.
    statm.getHstmt() = SQL_NULL_HSTMT;
}

TEST_P(RowsTest, TheConnectionServesTheQueryWriter)
{
    NBwConnectionLink& link = *session.getConnection();
    EXPECT_EQ(link.getIdentifierQuote(), '"');
    EXPECT_EQ(link.getDatabaseType(), 0);
    EXPECT_EQ(link.getOuterJoinType(), 0);
    // The column types as the driver describes them, and the table's
    // primary key.
    std::int32_t sqlType = -1;
    // The return value 1 means that the type was found, and sqlType is then filled. It starts at
    // -1 so that a call that left it alone would fail the next check.
    EXPECT_EQ(link.getDynBindInfo(*desc("T")->getAttrInfoByName("id"), sqlType), 1);
    EXPECT_EQ(sqlType, SQL_INTEGER);
    const NBwIndexInfoList* indexes = link.getIndexInfo("t");
    ASSERT_NE(indexes, nullptr);
    EXPECT_TRUE(indexes->front().unique);
    // Positions in an index count from 1, so the only key column is at 1.
    EXPECT_EQ(indexes->front().getColumnPosition("id"), 1);
    // The condition is evaluated by the database: 1 if it holds, 0 if it does not.
    EXPECT_EQ(link.doesMatch("1=1"), 1);
    EXPECT_EQ(link.doesMatch("1=0"), 0);
    // A value is written as its text; the caller quotes it.
    SPtr<NBwAttrInfo> day = desc("T")->getAttrInfo(0);
    SPtr<NBwData> number = NBwData::make(day);
    number->assignInt32(7);
    number->setNullFlag(false);
    EXPECT_EQ(link.makeSqlValue(*day, *number), "7");
}

TEST_P(RowsTest, AStatementFollowsTheConnectionHandleOfAReconnect)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("N"));
    NDbStatm statm(&session, connection.getHdbc(), desc("N"), set.get());
    const SQLHDBC before = connection.getHdbc();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(connection.allocStmt(stmt), SQL_SUCCESS);
    // SQLSTATE 08S01 is the standard code for a broken communication link. The connection answers
    // it by reconnecting and running the text again, so the caller sees SQL_SUCCESS and notices
    // the loss only by the new handle.
    calls.fail("execDirect", 1, 1, {{"08S01", 0, "link lost"}});
    EXPECT_EQ(connection.doSQLExecDirect(stmt, "SELECT fwdummy FROM fwdummy"), SQL_SUCCESS);
    EXPECT_NE(connection.getHdbc(), before);
    // Neither the statement nor its set was touched after the reconnect, yet both must give the
    // new connection handle. A copy kept from construction would still name the old one.
    EXPECT_EQ(statm.getHdbc(), connection.getHdbc());
    EXPECT_EQ(set->getHdbc(), connection.getHdbc());
    connection.doSQLFreeStmt(stmt, SQL_DROP);
}

// Every test of the fixture runs once for each database, and the database's name ends the test's
// name. A test belongs only to the fixture it is written for, so the derived fixture needs its own
// tests and its own instantiation.
INSTANTIATE_TEST_SUITE_P(Databases, RowsTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Databases, InnerJoinRowsTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

}  // namespace
