// The SQL that the query writer makes runs on both databases and finds
// exactly the rows it should: wildcard selections with the LIKE escape
// clause the connection takes, escaped wildcards, and values ending in a
// backslash while the server's default reads backslashes as escapes.
#include <string>
#include <vector>

#include "metadata/query_text_cases.h"
#include "query_database.h"

using namespace odbctest;

namespace {

class QuerySqlTest : public QueryDatabaseTest {};

std::vector<std::string> keys(std::initializer_list<const char*> values) { return {values.begin(), values.end()}; }

TEST_P(QuerySqlTest, WildcardSelectionsFindExactlyTheirRows)
{
    insertCustomer(1, "Anna", "Berlin");
    insertCustomer(2, "Albert", "Paris");
    insertCustomer(3, "anna", "Berlin");
    insertCustomer(4, "Bert", "Berlin");
    insertCustomer(5, "a*b", "Rome");
    insertCustomer(6, "a*bc", "Rome");
    insertCustomer(7, "axb", "Rome");
    insertCustomer(8, "a\\*b", "Rome");
    insertCustomer(9, "A_1", "Rome");
    insertCustomer(10, "AB1", "Rome");

    struct Case {
        std::string value;
        std::vector<std::string> keys;
        bool escaped;  // the pattern needs the escape character
    };
    // As "=" does, the pattern tells capitals from small letters.
    const std::vector<Case> cases = {
        {"A*", keys({"1", "2", "9", "10"}), false},
        // An escaped wildcard is a character of the value.
        {"a\\*b*", keys({"5", "6"}), false},
        // Without a wildcard left the value is compared with "=" unescaped.
        {"a\\*b", keys({"5"}), false},
        // "_" of the value is escaped in the pattern.
        {"A_*", keys({"9"}), true},
        {"A?1", keys({"9", "10"}), false},
    };
    for (const Case& c : cases) {
        NBaSelection selection(VxSelectAll);
        selection.addRestriction("name", "=", c.value, 0, 0, 0);
        const QueryRun run = runSelection("Customer", selection);
        ASSERT_TRUE(run.ran()) << c.value << ": " << run.refused << " " << run.sql << " " << run.error;
        // The escape clause in the form the connection takes.
        EXPECT_EQ(run.sql.find(" ESCAPE '\\'") != std::string::npos, c.escaped) << run.sql;
        EXPECT_EQ(run.sql.find("{escape"), std::string::npos) << run.sql;
        EXPECT_EQ(run.keys, c.keys) << c.value << ": " << run.sql;
    }
}

TEST_P(QuerySqlTest, QueryTextsRunWithTheirLikeEscapes)
{
    insertCustomer(1, "a_b", "Berlin");
    insertCustomer(2, "axb", "Berlin");
    insertCustomer(3, "a_b", "Paris");
    const QueryRun run = runQuery("Customer", "name LIKE 'a!_b' ESCAPE '!' AND city = 'Berlin'");
    ASSERT_TRUE(run.ran()) << run.refused << " " << run.sql << " " << run.error;
    EXPECT_EQ(run.keys, keys({"1"})) << run.sql;
}

TEST_P(QuerySqlTest, AValueEndingInABackslashDoesNotShiftTheNextCondition)
{
    if (!isSqlite()) turnStandardConformingStringsOffByDefault();
    insertCustomer(1, "x\\", "Berlin");
    insertCustomer(2, "x\\", "Paris");
    insertCustomer(3, "y", "Berlin");
    insertCustomer(4, "x", "Berlin");

    NBaSelection selection(VxSelectAll);
    selection.addRestriction("name", "=", "x\\", 0, 0, 0);
    selection.addRestriction("city", "=", "Berlin", 0, 0, 0);
    QueryRun run = runSelection("Customer", selection);
    ASSERT_TRUE(run.ran()) << run.refused << " " << run.sql << " " << run.error;
    EXPECT_EQ(run.keys, keys({"1"})) << run.sql;

    // A value that would close the quote early when the backslash escaped it.
    NBaSelection shifted(VxSelectAll);
    shifted.addRestriction("name", "=", "x\\", 0, 0, 0);
    shifted.addRestriction("city", "=", " OR 1=1 OR name = ", 1, 0, 0);
    run = runSelection("Customer", shifted);
    ASSERT_TRUE(run.ran()) << run.refused << " " << run.sql << " " << run.error;
    EXPECT_EQ(run.keys, keys({"1", "2"})) << run.sql;

    run = runQuery("Customer", "name = 'x\\' AND city = 'Berlin'");
    ASSERT_TRUE(run.ran()) << run.refused << " " << run.sql << " " << run.error;
    EXPECT_EQ(run.keys, keys({"1"})) << run.sql;
}

// Every text the query-text parser accepts is a statement the database runs.
TEST_P(QuerySqlTest, EveryAcceptedQueryTextRuns)
{
    insertCustomer(1, "Anna", "Berlin");
    for (const mdtest::AcceptedQueryText& accepted : mdtest::acceptedQueryTexts) {
        const QueryRun run = runQuery(accepted.className, accepted.text);
        EXPECT_TRUE(run.ran()) << accepted.text << ": " << run.refused << " " << run.sql << " " << run.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, QuerySqlTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

}  // namespace
