// The SELECT texts of class hierarchies and the subsidiary clause, written
// for a connection whose identifier quote and outer-join type the test sets
// (no database is asked).
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "statement_support.h"
#include "support/trace_capture.h"

using namespace odbctest;

namespace {

// Quote unset (as in the examples of the join forms) and the '"' that both
// drivers report.
class SelectTextTest : public ::testing::TestWithParam<char> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no SELECT is built on a
        // dictionary that failed to load.
        ASSERT_TRUE(dictionary.ok) << NDdManager::instance().getMessages();
        NDbClassTestAccess::setIdentifierQuote(connection, GetParam());
        NDbClassTestAccess::setLiteralQuote(connection, "'");
        session.TestSession::connection = &connection;
    }
    void TearDown() override
    {
        // The set was built on a descriptor from the pool, so it is released before the pool is
        // emptied. Both happen while the session and the connection still exist.
        set.reset();
        session.pool.descriptors.clear();
    }

    SPtr<NBwClDesc> desc(const std::string& className) { return session.pool.getClassDescriptor(className); }

    // The SELECT of the class with the outer-join type; the answer of
    // makeSelect in where.
    std::string select(const std::string& className, std::int32_t outerJoin, std::int32_t* where = nullptr)
    {
        // The type stays on the connection after the call, so a test that builds several texts
        // passes it each time.
        NDbClassTestAccess::setOuterJoinType(connection, outerJoin);
        SPtr<NBwClDesc> cls = desc(className);
        // The set is a member because the statement gets only a raw pointer to it. Each call
        // replaces the set of the call before, whose statement is already gone by then.
        set = new NDbStatmSet(&session, SQL_NULL_HENV, SQL_NULL_HDBC, cls, &connection);
        NDbStatm statm(&session, SQL_NULL_HDBC, cls, set.get());
        SPtr<NBaSelInfo> q(new NBaSelInfo(cls, VxSelectAll, 1, 0));
        std::string sql;
        const std::int32_t answer = statm.makeSelect(sql, *q, "");
        if (where != nullptr) *where = answer;
        return sql;
    }

    // The name quoted as the connection quotes it.
    std::string q(const std::string& name) const
    {
        // A parameter of '\0' leaves the name bare: id stays id, while with '"' it becomes "id".
        return GetParam() != 0 ? std::string(1, GetParam()) + name + GetParam() : name;
    }

    StatementDictionary dictionary;
    StatementSession session;
    // Members are destroyed in reverse order, so this one must follow the session it points to,
    // and the set comes last to go first.
    ScopedCurrentSession current{&session};
    NDbClass connection;
    SPtr<NDbStatmSet> set;
};

TEST_P(SelectTextTest, AncestorTablesWithInnerJoinsNestTheirConditions)
{
    const std::string sql = select("C", 4);
    // The root table stands outside and the deeper ones in brackets. The condition between C and D
    // therefore closes the inner join, and the one between C and B comes after the bracket.
    const std::string from = q("r") + " B INNER JOIN (" + q("p") + " C INNER JOIN " + q("c") + " D ON D." + q("id") +
                             "=C." + q("id") + ") ON C." + q("id") + "=B." + q("id");
    EXPECT_NE(sql.find(" FROM " + from), std::string::npos) << sql;
    EXPECT_EQ(sql.find("WHERE"), std::string::npos) << sql;
}

TEST_P(SelectTextTest, AOneTableHierarchyRestrictsTheClassIdsAndJoinsNothing)
{
    // Starts at the opposite of the expected answer, so a makeSelect that left it unwritten would
    // fail the test.
    std::int32_t where = 0;
    const std::string sql = select("X", 4, &where);
    EXPECT_EQ(where, 1);
    EXPECT_NE(sql.find(" FROM " + q("xy") + " B WHERE "), std::string::npos) << sql;
    EXPECT_NE(sql.find("(B." + q("classid") + "='X' OR B." + q("classid") + "='Y')"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("JOIN"), std::string::npos) << sql;
    // The first comma of the text has to be the one before another column of B. A second table
    // listed under a different alias would not move it, which is why the FROM text is checked
    // separately above.
    EXPECT_EQ(sql.find(","), sql.find(",B.")) << "one table only: " << sql;
}

TEST_P(SelectTextTest, SubclassTablesAreALeftDeepChainOnTheClassTable)
{
    // Both conditions compare with the key of B and not with the neighbouring table. A row without
    // a match in the first subclass table can thus still find its match in the second.
    const std::string on1 = " ON B." + q("id") + "=C." + q("id");
    const std::string on2 = " ON B." + q("id") + "=D." + q("id");
    // Type 0 writes the ODBC escape, with two blanks before its brace. Type 4 writes LEFT JOIN in
    // plain brackets.
    const std::string escape = select("T", 0);
    EXPECT_NE(escape.find(" FROM  {oj " + q("t") + " B LEFT OUTER JOIN " + q("u") + " C" + on1 + " LEFT OUTER JOIN " +
                          q("v") + " D" + on2 + "}"),
              std::string::npos)
        << escape;
    const std::string joins = select("T", 4);
    EXPECT_NE(joins.find(" FROM (" + q("t") + " B LEFT JOIN " + q("u") + " C" + on1 + " LEFT JOIN " + q("v") + " D" +
                         on2 + ")"),
              std::string::npos)
        << joins;
    // The columns: class id, key, then the own columns root first.
    EXPECT_EQ(joins.substr(0, joins.find(" FROM ")), "SELECT B." + q("classid") + ",B." + q("id") + ",B." +
                                                         q("tname") + ",C." + q("ua") + ",D." + q("va"));
}

TEST_P(SelectTextTest, AHierarchyWithoutClassIdJoinsOnTheKeysOnly)
{
    const std::string sql = select("NR", 0);
    EXPECT_NE(sql.find("{oj " + q("nr") + " B LEFT OUTER JOIN " + q("ns") + " C ON B." + q("id") + "=C." + q("id") +
                       "}"),
              std::string::npos)
        << sql;
    // Searches the whole text, so the class id may appear neither among the columns nor in a
    // condition.
    EXPECT_EQ(sql.find("classid"), std::string::npos) << sql;
}

TEST_P(SelectTextTest, AFurtherFromElementFollowsACrossJoin)
{
    NDbClassTestAccess::setOuterJoinType(connection, 4);
    SPtr<NBwClDesc> cls = desc("X");
    set = new NDbStatmSet(&session, SQL_NULL_HENV, SQL_NULL_HDBC, cls, &connection);
    NDbStatm statm(&session, SQL_NULL_HDBC, cls, set.get());
    SPtr<NBaSelInfo> selection(new NBaSelInfo(cls, VxSelectAll, 1, 0));
    selection->addFromElt(desc("N"), NBaSelFromElt::kindQuery);
    std::string sql;
    statm.makeSelect(sql, *selection, "");
    // Under type 4 a further element is attached by CROSS JOIN, since it has no key condition
    // linking it to B.
    EXPECT_NE(sql.find(" FROM " + q("xy") + " B CROSS JOIN " + q("n") + " C WHERE "), std::string::npos) << sql;
    EXPECT_EQ(sql.find("INNER JOIN"), std::string::npos) << sql;
    // A further class with ancestor tables closes every bracket it opens.
    SPtr<NBaSelInfo> nested(new NBaSelInfo(cls, VxSelectAll, 1, 0));
    nested->addFromElt(desc("C"), NBaSelFromElt::kindQuery);
    std::string text;
    statm.makeSelect(text, *nested, "");
    // The aliases run on through the nested tables as B, C, D, F: the letter E is passed over.
    EXPECT_NE(text.find(" FROM " + q("xy") + " B CROSS JOIN (" + q("r") + " C INNER JOIN (" + q("p") + " D INNER JOIN " +
                        q("c") + " F ON F." + q("id") + "=D." + q("id") + ") ON D." + q("id") + "=C." + q("id") +
                        ") WHERE "),
              std::string::npos)
        << text;
    NDbClassTestAccess::setOuterJoinType(connection, 0);
    // Emptied so that the search below can match only the text built with type 0, where a comma
    // replaces CROSS JOIN.
    sql.clear();
    statm.makeSelect(sql, *selection, "");
    EXPECT_NE(sql.find(" FROM " + q("xy") + " B," + q("n") + " C WHERE "), std::string::npos) << sql;
}

TEST_P(SelectTextTest, SubclassEntriesComeDepthFirst)
{
    const std::string sql = select("D0", 0);
    // The columns follow the alias order of the joined tables, a1 from C, a2 from D and a3 from F,
    // and the key is taken from B alone.
    EXPECT_EQ(sql.substr(0, sql.find(" FROM ")),
              "SELECT B." + q("id") + ",C." + q("a1") + ",D." + q("a2") + ",F." + q("a3"));
    const std::string key = "B." + q("id");
    EXPECT_NE(sql.find(" FROM  {oj " + q("d0") + " B LEFT OUTER JOIN " + q("d1") + " C ON " + key + "=C." + q("id") +
                       " LEFT OUTER JOIN " + q("d2") + " D ON " + key + "=D." + q("id") + " LEFT OUTER JOIN " +
                       q("d3") + " F ON " + key + "=F." + q("id") + "}"),
              std::string::npos)
        << sql;
}

TEST_P(SelectTextTest, TheOtherJoinTypesPutTheConditionsIntoTheWhereText)
{
    const std::string on1 = "B." + q("id");
    struct Case {
        std::int32_t type;
        std::string from;
        std::string condition;
    };
    // Type 1 marks the subclass tables with OUTER, type 2 marks the comparison with *=, and type 3
    // puts (+) behind the subclass column. In all three the conditions run against the FROM order:
    // D is compared before C.
    const Case cases[] = {
        {1, q("t") + " B, OUTER " + q("u") + " C, OUTER " + q("v") + " D", on1 + "=D." + q("id") + " AND " + on1 + "=C." + q("id")},
        {2, q("t") + " B," + q("u") + " C," + q("v") + " D", on1 + "*=D." + q("id") + " AND " + on1 + "*=C." + q("id")},
        {3, q("t") + " B," + q("u") + " C," + q("v") + " D", on1 + "=D." + q("id") + "(+) AND " + on1 + "=C." + q("id") + "(+)"},
    };
    for (const Case& c : cases) {
        const std::string sql = select("T", c.type);
        // The join conditions lead the WHERE text, and a further bracketed condition follows them
        // after AND and two blanks.
        EXPECT_NE(sql.find(" FROM " + c.from + " WHERE " + c.condition + " AND  ("), std::string::npos)
            << c.type << ": " << sql;
    }
}

TEST_P(SelectTextTest, AWhereTextThatStaysEmptyIsNotAppended)
{
    std::int32_t where = 1;
    const std::string sql = select("N", 0, &where);
    EXPECT_EQ(where, 0);
    // Compares the complete text, so even a stray WHERE or a trailing blank would fail.
    EXPECT_EQ(sql, "SELECT B." + q("id") + ",B." + q("na") + " FROM " + q("n") + " B");
}

TEST_P(SelectTextTest, AViewIsSelectedThroughItsMainClass)
{
    const std::string sql = select("NV", 4);
    EXPECT_EQ(sql.substr(sql.find(" FROM ")), " FROM " + q("n") + " B") << sql;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(sql.rfind("SELECT B." + q("id") + ",B." + q("na"), 0), 0u) << sql;
}

TEST_P(SelectTextTest, AFurtherViewIsWrittenAsTheTableOfItsMainClass)
{
    SPtr<NBwClDesc> cls = desc("W");
    set = new NDbStatmSet(&session, SQL_NULL_HENV, SQL_NULL_HDBC, cls, &connection);
    NDbStatm statm(&session, SQL_NULL_HDBC, cls, set.get());
    SPtr<NBaSelInfo> selection(new NBaSelInfo(cls, VxSelectAll, 1, 0));
    selection->addFromElt(desc("NV"), NBaSelFromElt::kindQuery);
    std::string sql;
    statm.makeSelect(sql, *selection, "");
    // This test sets no outer-join type, and with the connection's initial one the two tables are
    // separated by a comma.
    EXPECT_EQ(sql.substr(sql.find(" FROM ")), " FROM " + q("w") + " B," + q("n") + " C") << sql;

    // The statement of the view over a query of its base class.
    SPtr<NDbStatmSet> viewSet = new NDbStatmSet(&session, SQL_NULL_HENV, SQL_NULL_HDBC, desc("NV"), &connection);
    NDbStatm view(&session, SQL_NULL_HDBC, desc("NV"), viewSet.get());
    SPtr<NBaSelInfo> base(new NBaSelInfo(desc("N"), VxSelectAll, 1, 0));
    std::string text;
    // Going through the main class works in one direction only: a statement for the view NV
    // refuses a selection made for N.
    EXPECT_THROW(view.makeSelect(text, *base, ""), NDbException) << text;
}

TEST_P(SelectTextTest, AClassOutsideTheHierarchyIsRefused)
{
    SPtr<NBwClDesc> cls = desc("T");
    set = new NDbStatmSet(&session, SQL_NULL_HENV, SQL_NULL_HDBC, cls, &connection);
    NDbStatm statm(&session, SQL_NULL_HDBC, cls, set.get());
    NDbSqlCommandInfoArray entries;
    statm.addWriteEntries(entries, cls);
    ASSERT_EQ(entries.size(), 1u);
    // U has no entry of its own here, since only those of T were added, so the search answers with
    // index 0, the entry of T.
    EXPECT_EQ(statm.findEntry(entries, *desc("U")), 0);  // a subclass of the statement's class
    try {
        statm.findEntry(entries, *desc("N"));
        ADD_FAILURE() << "no exception";
    } catch (const NDbException& e) {
        // The exception carries only the code for a queued status. The actual message key has to
        // be read from the session's queue.
        EXPECT_EQ(e.getCode(), NDbException::StatusQueued);
    }
    const auto queued = statuses(session);
    // Must be fatal, because front() on an empty queue is undefined.
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.front().key, "FW:10114");
}

TEST_P(SelectTextTest, KeyConditionsAndKeyColumnLists)
{
    SPtr<NBwClDesc> cls = desc("C");
    set = new NDbStatmSet(&session, SQL_NULL_HENV, SQL_NULL_HDBC, cls, &connection);
    NDbStatm statm(&session, SQL_NULL_HDBC, cls, set.get());
    NDbSqlCommandInfoArray entries;
    statm.addWriteEntries(entries, cls);
    // Must be fatal too, as the lines below index up to entry 2. The entries run from the root
    // table r to the class's own table c.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->physicalTable, q("r"));
    EXPECT_EQ(entries[2]->physicalTable, q("c"));
    std::string condition;
    statm.makeKeyCondition(condition, entries);
    EXPECT_EQ(condition, q("id") + "=?");
    std::string keys;
    entries[0]->makeKeyColumnList(keys);
    EXPECT_EQ(keys, q("id"));
    std::string columns;
    // With the flag at 1 the first column is written without a leading comma.
    std::int32_t first = 1;
    entries[2]->appendColumns(columns, first, false);
    EXPECT_EQ(columns, q("ca"));
}

// The generator supplies names because the raw characters '\0' and '"' are not valid in a test
// name.
INSTANTIATE_TEST_SUITE_P(Quotes, SelectTextTest, ::testing::Values('\0', '"'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return info.param == 0 ? std::string("NoQuote") : std::string("DoubleQuote");
                         });

// The subsidiary clause of a list (values inline) and of a statement ("?").
class SubsidiaryClauseTest : public SelectTextTest {};

TEST_P(SubsidiaryClauseTest, ModesAndTexts)
{
    SPtr<NBwClDesc> cls = desc("Multi");
    set = new NDbStatmSet(&session, SQL_NULL_HENV, SQL_NULL_HDBC, cls, &connection);
    const std::string g = q("subsidiarygroupid");
    const std::string s = q("subsidiaryid");
    struct Case {
        std::int32_t mode;
        std::string subsidiary;
        std::string group;
        std::string text;
    };
    // A leading ! turns the group into <>, still with '~' as an alternative, and a leading = drops
    // that alternative. Mode 4 uses both values, 2 only the group, 1 only the subsidiary, and 0
    // neither. A quote inside a value is doubled, so 0'1 becomes '0''1'.
    const Case cases[] = {
        {3, "", "!001", "((" + g + "<>'001' OR " + g + "='~'))"},
        {3, "", "=001", "((" + g + "='001'))"},
        {4, "002", "001", "((" + g + "='001' OR " + g + "='~') AND (" + s + "='002' OR " + s + "='~'))"},
        {4, "", "", ""},
        {2, "", "001", g + "='001'"},
        {1, "", "001", ""},
        {1, "0'1", "", "(" + s + "='0''1')"},
        {0, "1", "2", ""},
    };
    for (const Case& c : cases) {
        StandInList list(*set, cls, c.mode, c.subsidiary, c.group);
        std::string text;
        list.makeSubsidiaryClause(text, *cls, "", 1);
        EXPECT_EQ(text, c.text) << c.mode << " " << c.subsidiary << " " << c.group;
    }
    // A statement that is no list binds its values; the alias qualifies.
    session.subsidiaryClasses.insert("Multi");
    session.subsidiaryId = "002";
    session.groupId = "001";
    NDbStatm statm(&session, SQL_NULL_HDBC, cls, set.get());
    std::string text;
    statm.makeSubsidiaryClause(text, *cls, "B", 0);
    // The group marker precedes the subsidiary marker, and ODBC binds by position, so values must
    // be bound in that order.
    EXPECT_EQ(text, "((B." + g + "=?) AND (B." + s + "=?))");
}

// A derived fixture is a suite of its own and needs its own instantiation. It does not run the
// tests of its base again.
INSTANTIATE_TEST_SUITE_P(Quotes, SubsidiaryClauseTest, ::testing::Values('\0', '"'),
                         [](const ::testing::TestParamInfo<char>& info) {
                             return info.param == 0 ? std::string("NoQuote") : std::string("DoubleQuote");
                         });

}  // namespace
