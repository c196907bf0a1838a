// The filter's queries, on SQLite and PostgreSQL: one table of values,
// operators and the rows plain SQL finds for them. Against a registered
// server, early- and late-bound, each case answers the same through
// getCount, exists and getObject, and its statement in the trace shows
// the restriction; in the static library the container holds exactly the
// rows plain SQL reads. Then the distinct mode, the shared order-by, the
// escape text, the pooled container and the subsidiary.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/message_ids.h"
#include "objects/container.h"
#include "../objects/failing_allocation.h"
#include "objects/session.h"
#include "server/data_container.h"
#include "server/data_filter.h"
#include "server/filter_support.h"
#include "server/query_object_client.h"
#include "server/selection_object.h"

namespace clienttest {
namespace {

// The two failures that the refused cases below expect. They are declared ahead of the table
// because a case compares them exactly, both as the HRESULT of the call and as the result in the
// session's previous status.
constexpr HRESULT badOperator = answerOf(10087);
constexpr HRESULT queryNotUnderstood = answerOf(10136);

// 1990-04-01 as an automation date.
constexpr double april1990 = 32964.0;

// One argument set for addRestriction. The members are bare pointers that own nothing, so a case
// has to give texts that outlive the table, as string literals do.
struct Restriction {
    const char* attribute;
    const char* oper;
    const char* value;
};

// One query: the filter's values (setAttribute), NULLs (setAttributeNull)
// and operators, its escape text and additional selection; the condition
// under which plain SQL finds the same rows in the class's table, or the
// failure every query answers; and texts of the traced count statement.
struct QueryCase {
    // Printed through SCOPED_TRACE when a check fails. Since one test runs through the whole
    // table, it is what tells which case went wrong.
    const char* name = "";
    const char* className = "";
    // Pairs of attribute and value. The value keeps its variant type, so a date arrives as VT_DATE
    // and a number as a number; in text, an asterisk without a backslash acts as a wildcard unless
    // the operator is LIKE.
    std::vector<std::pair<const char*, Value>> values{};
    std::vector<const char*> nulls{};
    std::vector<std::pair<const char*, const char*>> operators{};
    // A null pointer means that the property is not put at all, so the filter keeps the escape
    // text it starts with.
    const char* likeEscape = nullptr;
    std::vector<Restriction> selection{};
    // Written by hand in plain SQL, not derived from the filter's statement, so that the two can
    // disagree. Left empty, it stands for all rows of the table.
    std::string where{};
    // Searched as plain substrings of the count statement. Only the tests against the server look
    // at them; the static ones compare rows alone.
    std::vector<std::string> traced{};
    std::vector<std::string> notTraced{};
    // Chooses the path of the case: with S_OK the rows are compared, with a failure code the
    // queries must refuse. The static container test passes over the failing cases.
    HRESULT failure = S_OK;
    // The texts expected beside the failure in the session's status, such as ">" for a refused
    // operator. They are read only when failure holds a failure code.
    std::vector<std::string> parameters{};
};

// The table and key column of a class's rows.
std::pair<std::string, std::string> tableOf(const std::string& className)
{
    // Names that are not listed fall through to person, which is right for both Person and
    // PersonCard. A case on a class with another table needs a line here, or its rows would be
    // compared with those of person.
    if (className == "Town") return {"town", "townno"};
    if (className == "Post") return {"post", "postno"};
    return {"person", "personno"};
}

// Builds the reference query. For Person with the condition name LIKE 'A%' it gives SELECT
// personno FROM person WHERE name LIKE 'A%' ORDER BY personno; with an empty condition the WHERE
// is left out. The sort by key is needed because the tests compare the first row with getObject
// and the whole list with the container, position by position.
std::string plainQuery(const QueryCase& c)
{
    const auto [table, key] = tableOf(c.className);
    return "SELECT " + key + " FROM " + table + (c.where.empty() ? "" : " WHERE " + c.where) + " ORDER BY " + key;
}

// The table is built on the first call and then shared by both suites through the reference, so a
// test must leave the cases unchanged.
const std::vector<QueryCase>& queryCases()
{
    // Backslashes are doubled for C++ as well. The value 50%* has a literal percent sign and a
    // wildcard: the first gets the escape text in front and the asterisk becomes a percent sign,
    // giving 50\%% with the backslash or 50!%% with an exclamation mark, and an ESCAPE clause
    // names the character. The value a\*b has no wildcard left, so it is compared for equality
    // with a*b. Designated initializers must follow the order of QueryCase's fields.
    static const std::vector<QueryCase> cases{
        {.name = "a wildcard value is a LIKE pattern",
         .className = "Person",
         .values = {{"name", "A*"}},
         .where = "name LIKE 'A%'",
         .traced = {"LIKE 'A%'"},
         .notTraced = {"ESCAPE"}},
        {.name = "with != it is NOT LIKE",
         .className = "Person",
         .values = {{"name", "A*"}},
         .operators = {{"name", "!="}},
         .where = "NOT (name LIKE 'A%')",
         .traced = {"NOT", "LIKE 'A%'"}},
        {.name = "the operator LIKE takes the value as the pattern it is",
         .className = "Person",
         .values = {{"name", "A*"}},
         .operators = {{"name", "LIKE"}},
         .where = "name LIKE 'A*'",
         .traced = {"LIKE 'A*'"}},
        {.name = "a percent sign without wildcard is compared for equality",
         .className = "Person",
         .values = {{"name", "100%"}},
         .where = "name = '100%'",
         .traced = {"='100%'"},
         .notTraced = {"LIKE"}},
        {.name = "an escaped asterisk is the asterisk itself",
         .className = "Person",
         .values = {{"name", "a\\*b"}},
         .where = "name = 'a*b'",
         .traced = {"='a*b'"},
         .notTraced = {"LIKE"}},
        {.name = "a percent sign in a pattern is escaped with the backslash",
         .className = "Person",
         .values = {{"name", "50%*"}},
         .operators = {{"name", "=="}},
         .where = "name LIKE '50\\%%' ESCAPE '\\'",
         .traced = {"LIKE '50\\%%' ESCAPE '\\'"}},
        {.name = "with an escape text of its own the pattern uses it",
         .className = "Person",
         .values = {{"name", "50%*"}},
         .likeEscape = "!",
         .where = "name LIKE '50!%%' ESCAPE '!'",
         .traced = {"LIKE '50!%%' ESCAPE '!'"}},
        {.name = "LIKE with % restricts nothing",
         .className = "Person",
         .values = {{"name", "%"}},
         .operators = {{"name", "LIKE"}},
         .notTraced = {"WHERE"}},
        {.name = "~ with % is always true",
         .className = "Person",
         .values = {{"name", "%"}},
         .operators = {{"name", "~"}},
         .traced = {"(1 = 1)"}},
        {.name = "NULL with != is IS NOT NULL",
         .className = "Person",
         .nulls = {"name"},
         .operators = {{"name", "!="}},
         .where = "name IS NOT NULL",
         .traced = {"IS NULL", "NOT"}},
        {.name = "NULL is IS NULL",
         .className = "Person",
         .nulls = {"note"},
         .where = "note IS NULL",
         .traced = {"IS NULL"}},
        {.name = "NULL cannot be compared otherwise",
         .className = "Person",
         .nulls = {"name"},
         .operators = {{"name", ">"}},
         .failure = badOperator,
         .parameters = {">"}},
        {.name = "a value cannot be IS NULL",
         .className = "Person",
         .values = {{"name", "A1"}},
         .operators = {{"name", "IS NULL"}},
         .failure = badOperator,
         .parameters = {"IS NULL"}},
        {.name = "a NULL stored as the nil text is compared with it",
         .className = "Person",
         .nulls = {"mark"},
         .where = "mark = '-'",
         .traced = {"='-'"},
         .notTraced = {"IS NULL"}},
        {.name = "and with != it is unequal to it",
         .className = "Person",
         .nulls = {"mark"},
         .operators = {{"mark", "!="}},
         .where = "mark <> '-'",
         .traced = {"<>'-'"}},
        {.name = "a date is compared in the connection's date form",
         .className = "Person",
         .values = {{"born", variantOf(VT_DATE, april1990)}},
         .where = "born = '1990-04-01'",
         .traced = {"{d '1990-04-01'}"}},
        {.name = "a later date",
         .className = "Person",
         .values = {{"born", variantOf(VT_DATE, april1990)}},
         .operators = {{"born", ">"}},
         .where = "born > '1990-04-01'",
         .traced = {">"}},
        {.name = "a quote finds its row",
         .className = "Person",
         .values = {{"name", "O'Brien"}},
         .where = "name = 'O''Brien'",
         .traced = {"'O''Brien'"}},
        {.name = "a number",
         .className = "Person",
         .values = {{"townno", 3}},
         .operators = {{"townno", "<"}},
         .where = "townno < 3"},
        {.name = "restrictions are ANDed",
         .className = "Person",
         .values = {{"born", variantOf(VT_DATE, april1990)}, {"mark", "x"}},
         .operators = {{"born", ">="}},
         .where = "born >= '1990-04-01' AND mark = 'x'"},
        {.name = "an update operator restricts nothing",
         .className = "Person",
         .values = {{"townno", 1}},
         .operators = {{"townno", "+="}},
         .failure = badOperator,
         .parameters = {"+="}},
        {.name = "an unusable escape text reaches no database",
         .className = "Person",
         .values = {{"name", "A*"}},
         .likeEscape = "!!",
         .failure = queryNotUnderstood,
         .parameters = {"'... ESCAPE !! ...'"}},
        {.name = "a value on an attribute that is not stored restricts nothing",
         .className = "Person",
         .values = {{"nickname", "x"}},
         .notTraced = {"WHERE"}},
        {.name = "an attribute along a reference path is joined",
         .className = "PersonCard",
         .values = {{"townname", "G*"}},
         .where = "townno IN (SELECT townno FROM town WHERE townname LIKE 'G%')",
         .traced = {"LIKE 'G%'"}},
        {.name = "a language text is joined in the session's language",
         .className = "Town",
         .values = {{"motto", "B*"}},
         .where = "townno IN (SELECT townno FROM townmltf WHERE lang_id = 'en' AND motto LIKE 'B%')",
         .traced = {"LIKE 'B%'", "'en'"}},
        {.name = "the additional selection is ANDed, its wildcards made patterns with the escape text",
         .className = "Person",
         .values = {{"note", "n*"}},
         .likeEscape = "!",
         .selection = {{"name", "=", "50%*"}},
         .where = "note LIKE 'n%' AND name LIKE '50!%%' ESCAPE '!'",
         .traced = {"LIKE 'n%'", "LIKE '50!%%' ESCAPE '!'"}},
        {.name = "an empty filter counts every row",
         .className = "Person",
         .notTraced = {"WHERE"}},
        {.name = "of a class kept per subsidiary only the session's",
         .className = "Post",
         .where = "subsidiaryid = '001'",
         .traced = {"'001'"}},
    };
    return cases;
}

// --- Against a registered server --------------------------------------------

class FilterQueryTest : public FilterTest {
protected:
    // A filter set as the case says.
    Ref<IDispatch> filterFor(IDispatch* session, const QueryCase& c)
    {
        // An empty Ref goes back to the caller, whose ASSERT_TRUE ends the test. The helper itself
        // can only use EXPECT, because the ASSERT macros return without a value and so need a void
        // function.
        Ref<IDispatch> filter = filterOf(session, c.className);
        if (!filter) return filter;
        for (const auto& [attribute, value] : c.values)
            EXPECT_EQ(filters.call(filter.get(), "setAttribute", {attribute, value}), S_OK) << attribute;
        // An attribute set to NULL gets its operator from the same list as one with a value, so
        // NULL with != is this call followed by setOperator.
        for (const char* attribute : c.nulls)
            EXPECT_EQ(filters.call(filter.get(), "setAttributeNull", {attribute}), S_OK) << attribute;
        for (const auto& [attribute, oper] : c.operators)
            EXPECT_EQ(filters.call(filter.get(), "setOperator", {attribute, oper}), S_OK) << attribute;
        if (c.likeEscape != nullptr) {
            EXPECT_EQ(filters.put(filter.get(), "likeEscape", c.likeEscape), S_OK);
        }
        // A case without restrictions leaves the filter's selection untouched instead of putting
        // an empty one.
        if (!c.selection.empty()) {
            const Ref<IDispatch> selection = querytest::createByProgId("VxSelection");
            for (const Restriction& r : c.selection)
                EXPECT_EQ(client.call(selection.get(), "addRestriction", {r.attribute, r.oper, r.value}), S_OK);
            // The local reference ends with this block, so the filter has to hold the selection
            // itself for the queries that follow.
            EXPECT_EQ(filters.put(filter.get(), "selection", Value(selection.get())), S_OK);
        }
        return filter;
    }
    // Reads the key attribute, which has the same name as the key column, and turns the number
    // into text, because plain SQL rows are compared as strings: key 3 becomes "3".
    std::string keyOf(IDispatch* object, const char* className)
    {
        const Value key = client.value(object, "getAttribute", {tableOf(className).second});
        return std::to_string(key.number());
    }
};

// Two bindings times two databases: each TEST_P of this suite runs four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, FilterQueryTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(FilterQueryTest, EachQueryFindsTheRowsPlainSqlFinds)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    // All cases run on one session, each with a filter of its own, so values and operators of one
    // case do not carry over into the next.
    for (const QueryCase& c : queryCases()) {
        SCOPED_TRACE(c.name);
        const Ref<IDispatch> filter = filterFor(session.get(), c);
        ASSERT_TRUE(filter);
        // The refused cases have no rows to compare. They are checked on all four query members,
        // since each must report the same failure by itself.
        if (FAILED(c.failure)) {
            for (const char* member : {"getContainer", "getCount", "exists", "getObject"}) {
                // A position in the trace, taken just before the call, so that only the statements
                // of this member are searched.
                const std::size_t mark = traceMark();
                // A new Value for each member, so an object left by the one before cannot be
                // mistaken for this one's result.
                Value result;
                EXPECT_EQ(filters.call(filter.get(), member, {}, &result), c.failure) << member;
                EXPECT_EQ(previousStatus(session.get()), (Reported{c.failure, c.parameters})) << member;
                EXPECT_EQ(result.object(), nullptr) << member;
                // Nothing reached the class's table (the texts of the
                // failure's status are read).
                const std::string table = "\"" + tableOf(c.className).first + "\"";
                // The table name is searched together with its double quotes, so a longer name
                // that merely contains it does not match.
                for (const std::string& statement : statementsSince(mark))
                    EXPECT_EQ(statement.find(table), std::string::npos) << member << ": " << statement;
            }
            continue;
        }
        // Read before the mark is taken, so that the part of the trace looked at afterwards begins
        // with the filter's own count.
        const std::vector<std::string> rows = plain(plainQuery(c));
        const std::size_t mark = traceMark();
        EXPECT_EQ(filters.value(filter.get(), "getCount").number(), static_cast<std::int32_t>(rows.size()));
        const std::vector<std::string> counted = countsSince(mark);
        // Exactly one count statement is expected. The check must be fatal, because the next lines
        // index the first element.
        ASSERT_EQ(counted.size(), 1u) << server.trace().substr(mark);
        for (const std::string& text : c.traced) EXPECT_NE(counted[0].find(text), std::string::npos) << counted[0];
        for (const std::string& text : c.notTraced) EXPECT_EQ(counted[0].find(text), std::string::npos) << counted[0];
        // A variant Boolean read as a number is -1 for true and 0 for false, so comparing with 1
        // would fail.
        EXPECT_EQ(filters.value(filter.get(), "exists").number(), rows.empty() ? 0 : -1);
        // With no matching rows the answer is an empty object. Otherwise it must be the row with
        // the lowest key, since the reference rows are sorted by key and the filter has been given
        // no order of its own.
        const Ref<IDispatch> first = objectOf(filters.value(filter.get(), "getObject"));
        if (rows.empty()) {
            EXPECT_FALSE(first);
        } else {
            ASSERT_TRUE(first);
            EXPECT_EQ(keyOf(first.get(), c.className), rows.front());
        }
    }
}

// A query the database refuses answers the newest status: the count with
// the database's failure, the first object with the failed read of the
// container's first position.
TEST_P(FilterQueryTest, DatabaseFailuresAnswerTheNewestStatus)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    // The object is asked for without a restriction and the counts with one, so both forms of a
    // refused query are covered.
    const Ref<IDispatch> filter = filterOf(session.get(), "Ledger");
    ASSERT_TRUE(filter);
    Value object;
    EXPECT_EQ(filters.call(filter.get(), "getObject", {}, &object), answerOf(VxMsgImproperIndex));
    const std::vector<Reported> statuses = statusesOfPreviousCall(session.get());
    // Fatal, since back() on an empty vector is undefined. The newest status stands last in the
    // list; its parameters here are the class and position 0, the first position of the container.
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), (Reported{answerOf(VxMsgImproperIndex), {"Ledger", "0"}}));
    EXPECT_EQ(object.object(), nullptr);
    ASSERT_EQ(filters.call(filter.get(), "setAttribute", {"note", "x"}), S_OK);
    for (const char* member : {"getCount", "exists"}) {
        const HRESULT hr = filters.call(filter.get(), member);
        EXPECT_TRUE(FAILED(hr)) << member;
        const std::vector<Reported> failed = statusesOfPreviousCall(session.get());
        ASSERT_FALSE(failed.empty()) << member;
        // Only the low 16 bits, the code part of an HRESULT, are compared. Severity and facility
        // may differ between the returned value and the recorded status.
        EXPECT_EQ(failed.back().result & 0xFFFF, hr & 0xFFFF) << member;
    }
}

// The container's statement: DISTINCT only for the distinct mode 2.
TEST_P(FilterQueryTest, DistinctModeTwoSelectsDistinct)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    const Ref<IDispatch> filter = filterOf(session.get(), "Person");
    ASSERT_TRUE(filter);
    // A value of its own for each mode: the pool holds the container of
    // each query.
    for (const auto& [mode, value] : {std::pair<std::int16_t, const char*>{2, "5*"}, {0, "A*"}, {1, "O*"}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(filters.call(filter.get(), "setAttribute", {"name", value}), S_OK);
        ASSERT_EQ(filters.put(filter.get(), "distinct", variantOf(VT_I2, mode)), S_OK);
        // Taken after both settings, so the trace from here on belongs to getObject.
        const std::size_t mark = traceMark();
        const Ref<IDispatch> first = objectOf(filters.value(filter.get(), "getObject"));
        EXPECT_TRUE(first);
        // Keeps the statements that read rows: a FROM must be present and COUNT absent. Their
        // order is that of the trace, so the front one is the first read after the mark.
        std::vector<std::string> selects;
        for (const std::string& s : statementsSince(mark))
            if (s.find(" FROM ") != std::string::npos && s.find("COUNT") == std::string::npos) selects.push_back(s);
        ASSERT_FALSE(selects.empty()) << server.trace().substr(mark);
        // The comparison works in both directions: mode 2 must begin with SELECT DISTINCT, and
        // modes 0 and 1 must not.
        EXPECT_EQ(selects.front().starts_with("SELECT DISTINCT "), mode == 2) << selects.front();
        // For modes 0 and 1 the check above would also pass on a statement that is no SELECT; this
        // one rules that out.
        EXPECT_TRUE(selects.front().starts_with("SELECT ")) << selects.front();
    }
}

// The filter and the VxOrderBy put into it share one order: a change made
// through the VxOrderBy afterwards orders the filter's next query.
TEST_P(FilterQueryTest, OrderByPutIsSharedWithTheFilter)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    const Ref<IDispatch> filter = filterOf(session.get(), "Person");
    ASSERT_TRUE(filter);
    // Before an order-by is put, the filter orders by key, and this is the base against which the
    // later changes show.
    const std::string firstByKey = plain("SELECT personno FROM person ORDER BY personno").front();
    EXPECT_EQ(keyOf(objectOf(filters.value(filter.get(), "getObject")).get(), "Person"), firstByKey);

    const Ref<IDispatch> orderBy = querytest::createByProgId("VxOrderBy");
    ASSERT_TRUE(orderBy);
    ASSERT_EQ(client.put(orderBy.get(), "OrderByType", VxOrderByAttributes), S_OK);
    // The Boolean is the direction: false orders descending, as the reference query with DESC
    // expects.
    ASSERT_EQ(client.call(orderBy.get(), "addOrderingAttribute", {"name", querytest::boolean(VARIANT_FALSE)}), S_OK);
    ASSERT_EQ(filters.put(filter.get(), "orderBy", Value(orderBy.get())), S_OK);
    const std::string lastByName = plain("SELECT personno FROM person ORDER BY name DESC").front();
    EXPECT_EQ(keyOf(objectOf(filters.value(filter.get(), "getObject")).get(), "Person"), lastByName);

    // With the third argument true, the new entry takes the place of the earlier one. If name
    // descending stayed in front, the first object would still be lastByName. The filter is not
    // told of the change; it must see it through the shared order.
    ASSERT_EQ(client.call(orderBy.get(), "addOrderingAttribute",
                          {"name", querytest::boolean(VARIANT_TRUE), querytest::boolean(VARIANT_TRUE)}),
              S_OK);
    const std::string firstByName = plain("SELECT personno FROM person ORDER BY name").front();
    // Guards the next check: if the first and last names belonged to one row, an order that never
    // changed would go unnoticed.
    EXPECT_NE(firstByName, lastByName);
    EXPECT_EQ(keyOf(objectOf(filters.value(filter.get(), "getObject")).get(), "Person"), firstByName);

    // The filter's own order-by, handed out, is the same order.
    const Ref<IDispatch> shared = objectOf(filters.value(filter.get(), "orderBy"));
    ASSERT_TRUE(shared);
    // The change goes in through the object handed out and is read back through the one put in,
    // which shows that both reach the same order.
    ASSERT_EQ(client.put(shared.get(), "OrderByType", VxOrderByKeyDescending), S_OK);
    EXPECT_EQ(client.value(orderBy.get(), "OrderByType").number(), VxOrderByKeyDescending);
    const std::string lastByKey = plain("SELECT personno FROM person ORDER BY personno DESC").front();
    EXPECT_EQ(keyOf(objectOf(filters.value(filter.get(), "getObject")).get(), "Person"), lastByKey);
}

// A selection put into the filter stays shared: a restriction added to it
// afterwards restricts the filter's next count.
TEST_P(FilterQueryTest, SelectionPutIsSharedWithTheFilter)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    const Ref<IDispatch> filter = filterOf(session.get(), "Person");
    const Ref<IDispatch> selection = querytest::createByProgId("VxSelection");
    ASSERT_TRUE(filter && selection);
    // Set by reference here and by put further down, so both ways of assigning an object are used.
    ASSERT_EQ(filters.putref(filter.get(), "selection", Value(selection.get())), S_OK);
    // A selection without restrictions leaves all 8 persons in the count; with townno = 1 added, 3
    // remain.
    EXPECT_EQ(filters.value(filter.get(), "getCount").number(), 8);
    ASSERT_EQ(client.call(selection.get(), "addRestriction", {"townno", "=", 1}), S_OK);
    EXPECT_EQ(filters.value(filter.get(), "getCount").number(), 3);
    // A null object takes the selection out again. The count returns to 8 although the selection
    // itself still holds its restriction.
    ASSERT_EQ(filters.put(filter.get(), "selection", Value(static_cast<IDispatch*>(nullptr))), S_OK);
    EXPECT_EQ(filters.value(filter.get(), "getCount").number(), 8);
}

// Counting and the existence test see the current master's objects in the
// pool as well: a person inserted under it and not yet confirmed counts.
TEST_P(FilterQueryTest, CountAndExistenceSeeTheCurrentMastersNewObjects)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    // The 7 given here is given to cancel again at the end of the test.
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    const Ref<IDispatch> filter = filterOf(session.get(), "Person");
    ASSERT_TRUE(filter);
    ASSERT_EQ(filters.call(filter.get(), "setAttribute", {"name", "Z*"}), S_OK);
    // No stored name begins with Z, so both answers start at nothing and the later 1 can only come
    // from the inserted person.
    EXPECT_EQ(filters.value(filter.get(), "getCount").number(), 0);
    EXPECT_EQ(filters.value(filter.get(), "exists").number(), 0);
    const Ref<IDispatch> person = objectOf(client.value(session.get(), "getObject", {"Person"}));
    ASSERT_TRUE(person);
    // The key and the name are set before the insert. Zoe matches the pattern Z*, so the new
    // object has to pass the filter's restriction, not merely exist in the pool.
    for (const auto& [attribute, value] : {std::pair<const char*, Value>{"personno", 9}, {"name", "Zoe"}})
        ASSERT_EQ(client.call(person.get(), "setAttribute", {attribute, value}), S_OK) << server.trace();
    ASSERT_EQ(client.call(person.get(), "insert"), S_OK) << server.trace();
    EXPECT_EQ(filters.value(filter.get(), "getCount").number(), 1);
    EXPECT_EQ(filters.value(filter.get(), "exists").number(), -1);
    EXPECT_EQ(client.call(session.get(), "cancel", {7}), S_OK);
}

// --- In the static library: the containers behind the interface --------------

class StaticFilterTest : public StaticSessionTest {
protected:
    StaticFilterTest() : StaticSessionTest("filter") {}

    void SetUp() override
    {
        StaticSessionTest::SetUp();
        // A skip or fatal failure in the base's SetUp returns only from that function, so it has
        // to be tested here before database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        database->runScript("sql/filter_rows.sql");
        // A session connected after the rows were written, of subsidiary
        // 001, its languages those of the rows.
        reader = newSession();
        connect(*reader);
        // The caller owns the BSTR and frees it after the call; the helpers below do the same for
        // each text they pass.
        BSTR text = bstrFromUtf8("001");
        EXPECT_EQ(reader->put_SubsidiaryId(text), S_OK);
        SysFreeString(text);
        Value languages("en");
        EXPECT_EQ(reader->put_languageArray(languages.get()), S_OK);
    }

    // Sets up the same filter as filterFor, but by direct calls on the interface. The pointer
    // returned carries a reference that the caller must release; it is null when getFilter gives
    // no filter.
    IVxDataFilter* filterOf(const QueryCase& c)
    {
        BSTR className = bstrFromUtf8(c.className);
        IVxDataFilter* filter = nullptr;
        EXPECT_EQ(reader->getFilter(className, &filter), S_OK);
        SysFreeString(className);
        if (filter == nullptr) return nullptr;
        for (const auto& [attribute, value] : c.values) {
            BSTR name = bstrFromUtf8(attribute);
            EXPECT_EQ(filter->setAttribute(name, value.get()), S_OK) << attribute;
            SysFreeString(name);
        }
        for (const char* attribute : c.nulls) {
            BSTR name = bstrFromUtf8(attribute);
            EXPECT_EQ(filter->setAttributeNull(name), S_OK);
            SysFreeString(name);
        }
        for (const auto& [attribute, oper] : c.operators) {
            BSTR name = bstrFromUtf8(attribute);
            BSTR op = bstrFromUtf8(oper);
            EXPECT_EQ(filter->setOperator(name, op), S_OK);
            SysFreeString(op);
            SysFreeString(name);
        }
        if (c.likeEscape != nullptr) {
            BSTR escape = bstrFromUtf8(c.likeEscape);
            EXPECT_EQ(filter->put_likeEscape(escape), S_OK);
            SysFreeString(escape);
        }
        if (!c.selection.empty()) {
            // The reference from new belongs to this block. The filter takes its own in
            // put_selection, so releasing here leaves the selection alive for as long as the
            // filter holds it.
            auto* selection = new VxSelection;
            for (const Restriction& r : c.selection) selection->selection()->addRestriction(r.attribute, r.oper, r.value, 0, 0, 0);
            EXPECT_EQ(filter->put_selection(selection), S_OK);
            selection->Release();
        }
        return filter;
    }

    // The container of the filter, unwrapped, and its keys in order.
    static SPtr<NBwCont> containerOf(IVxDataContainer* made)
    {
        // ownObject leads from the interface to the implementing object and hands out a reference,
        // which is released below. A null result gives an empty pointer, which the tests check
        // for.
        VxDataContainer* own = ownObject<VxDataContainer>(made);
        if (own == nullptr) return SPtr<NBwCont>();
        // Taken before the wrapper's reference is released, so the container is held by its own
        // pointer from then on.
        SPtr<NBwCont> container = own->container();
        own->Release();
        return container;
    }
    // Walks the positions from 0 until getValidAt answers something other than 0, which ends the
    // list. An empty container gives an empty vector, equal to a plain query without rows.
    static std::vector<std::string> keysOf(NBwCont& container)
    {
        std::vector<std::string> keys;
        SPtr<NBwClass> object;
        // The key is each class's first attribute.
        for (std::int32_t at = 0; container.getValidAt(at, object) == 0; ++at)
            keys.push_back(object->getClassData()->getText(0));
        return keys;
    }
    // Reads through the database's connect string and not through the session under test, so the
    // reference rows do not depend on the session's pool.
    std::vector<std::string> plain(const std::string& sql)
    {
        return plainColumn(database->getConnectString(), sql, GetParam() == TestDatabase::SQLite);
    }

    // Null until SetUp has run to its end; filterOf takes its filters from this session.
    VxSession* reader = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticFilterTest, testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

TEST_P(StaticFilterTest, EachContainerHoldsTheRowsPlainSqlFinds)
{
    for (const QueryCase& c : queryCases()) {
        // The refused cases give no container to compare; they are checked against the server.
        if (FAILED(c.failure)) continue;
        SCOPED_TRACE(c.name);
        IVxDataFilter* filter = filterOf(c);
        ASSERT_NE(filter, nullptr);
        IVxDataContainer* made = nullptr;
        ASSERT_EQ(filter->getContainer(&made), S_OK);
        const SPtr<NBwCont> container = containerOf(made);
        ASSERT_TRUE(container);
        // The whole lists are compared in order, so a missing, an additional or a misplaced row
        // fails.
        EXPECT_EQ(keysOf(*container), plain(plainQuery(c)));
        made->Release();
        filter->Release();
    }
}

// Two containers of one query are one pooled container, held by both
// wrappers.
TEST_P(StaticFilterTest, OneQueryGivesOnePooledContainer)
{
    QueryCase c{.name = "", .className = "Person", .values = {{"name", "A*"}}};
    IVxDataFilter* filter = filterOf(c);
    ASSERT_NE(filter, nullptr);
    IVxDataContainer* first = nullptr;
    IVxDataContainer* second = nullptr;
    ASSERT_EQ(filter->getContainer(&first), S_OK);
    ASSERT_EQ(filter->getContainer(&second), S_OK);
    // The wrappers differ although the container behind them is one, so each is released
    // separately.
    EXPECT_NE(first, second);
    const SPtr<NBwCont> container = containerOf(first);
    ASSERT_TRUE(container);
    EXPECT_EQ(containerOf(second).get(), container.get());
    // Two wrappers make two external references. The smart pointer held here does not add to this
    // count, which is why releasing the second wrapper brings it to 1 while the pointer still
    // exists.
    EXPECT_EQ(container->getExternalRefCount(), 2);
    second->Release();
    EXPECT_EQ(container->getExternalRefCount(), 1);
    first->Release();
    filter->Release();
}

// A container or object that cannot be allocated is a failure, never
// Nothing: 10099, and no wrapper is left.
TEST_P(StaticFilterTest, AllocationFailureAnswersTheAllocationError)
{
    QueryCase c{.name = "", .className = "Person", .values = {{"name", "A*"}}};
    IVxDataFilter* filter = filterOf(c);
    ASSERT_NE(filter, nullptr);
    // The number before the calls is the base for the comparison at the end, so containers that
    // already exist do not disturb it.
    const auto containers = VxDataContainer::liveObjects();
    IVxDataContainer* container = nullptr;
    IVxDataObject* object = nullptr;
    // The answers are kept in variables and checked after the failing scopes have closed, away
    // from the forced failure.
    HRESULT containerAnswer = S_OK;
    HRESULT objectAnswer = S_OK;
    {
        objtest::FailingAllocation failing;
        containerAnswer = filter->getContainer(&container);
        // Shows that an allocation really was refused during the call. Without it, a wrong answer
        // could not be told from a failure that was never triggered.
        EXPECT_TRUE(failing.happened());
    }
    {
        // A second scope of its own, so that getObject meets a new failure and not the one already
        // used up by getContainer.
        objtest::FailingAllocation failing;
        objectAnswer = filter->getObject(&object);
        EXPECT_TRUE(failing.happened());
    }
    EXPECT_EQ(containerAnswer, answerOf(VxMsgOleAllocationError));
    EXPECT_EQ(objectAnswer, answerOf(VxMsgOleAllocationError));
    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(object, nullptr);
    // An unchanged number means that the failed calls left no wrapper behind. It is read before
    // the filter is released, so that release cannot influence it.
    EXPECT_EQ(VxDataContainer::liveObjects(), containers);
    filter->Release();
}

}  // namespace
}  // namespace clienttest
