// A filter's tree select over the order-entry rows: filters of related
// classes joined along the references between them, the filters that
// restrict nothing pruned, each result compared with plain SQL on the same
// database; and the arrays, sessions and texts it refuses. On SQLite and
// PostgreSQL, early- and late-bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/filter_support.h"
#include "server/order_entry_client.h"

namespace clienttest {
namespace {

// 10088 reports an unusable argument. Its status carries the argument's position as text: "1" for
// the tree, "2" for the additional text.
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT differentSessions = answerOf(10133);
constexpr HRESULT queryNotUnderstood = answerOf(10136);

// The tests build arrays of filters and references, run them through treeSelect and compare the
// resulting rows with those of hand-written SQL. The rows alone do not show whether a filter was
// pruned or merely had no effect, so the tests also search the server trace, from a mark taken
// just before the call.
class TreeSelectTest : public OrderEntryClientTest {
protected:
    void SetUp() override
    {
        OrderEntryClientTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The checks for pruning and for the SQL sent read the trace, so its level is raised
        // before the session is opened.
        server.setTrace(6);
        s = session();
        ASSERT_TRUE(s);
    }

    // Without an owner the filter belongs to s. The test for foreign sessions passes another one.
    Ref<IDispatch> filterOf(const char* className, IDispatch* owner = nullptr)
    {
        Ref<IDispatch> made = objectOf(filters.value(owner != nullptr ? owner : s.get(), "getFilter", {className}));
        EXPECT_TRUE(made) << className << server.trace();
        return made;
    }
    // Setting the same attribute again replaces its value, which lets a test use one filter for
    // several cities. Without an operator the filter's default applies, and the tests expect that
    // to be equality.
    void restrict(IDispatch* filter, const char* attribute, const Value& value, const char* oper = nullptr)
    {
        EXPECT_EQ(filters.call(filter, "setAttribute", {attribute, value}), S_OK) << attribute;
        if (oper != nullptr) {
            EXPECT_EQ(filters.call(filter, "setOperator", {attribute, oper}), S_OK) << oper;
        }
    }
    // The tree select's answer; the container's objects' values of the
    // attribute, walked from the first.
    HRESULT treeSelect(IDispatch* filter, const Value& tree, std::vector<std::string>& rows, const char* key,
                       const Value& text = Value::missing())
    {
        // Callers pass the same vector to several calls, so rows of an earlier call must not
        // remain, not even when this one fails.
        rows.clear();
        Value made;
        const HRESULT hr = filters.call(filter, "getTreeSelect", {tree, text}, &made);
        if (FAILED(hr)) {
            EXPECT_EQ(made.object(), nullptr);
            return hr;
        }
        Ref<IDispatch> container = objectOf(made);
        EXPECT_TRUE(container);
        // Answering E_FAIL makes the caller's check for S_OK fail as well, although the call
        // itself reported success.
        if (!container) return E_FAIL;
        Value object = client.value(container.get(), "firstObject");
        // firstObject and nextObject move a position kept by the container, and a null object
        // marks the end. The guard stops after 50 objects, so a walk without an end shows up as a
        // wrong result.
        for (int guard = 0; object.object() != nullptr && guard < 50; ++guard) {
            const Value value = client.value(object.object(), "getAttribute", {key});
            // Keys such as custno are strings while orderno and agentno are numbers. Both become
            // text so that they can be compared with the column texts of plain.
            rows.push_back(value.type() == VT_BSTR ? value.text() : std::to_string(value.number()));
            object = client.value(container.get(), "nextObject");
        }
        return hr;
    }
    std::vector<std::string> plain(const std::string& sql)
    {
        // The reference query gets the connect string and goes through neither the filters nor
        // their session, so a mistake in the generated SQL cannot appear on both sides of a
        // comparison.
        return plainColumn(database->getConnectString(), sql, sqlite());
    }
    // The SELECT statements of the table since the mark, with its name
    // quoted.
    std::vector<std::string> selectsOf(const std::string& table, std::size_t mark) const
    {
        // Callers pass the table name with its double quotes. That way a search for one table does
        // not match a longer name that contains it.
        std::vector<std::string> found;
        for (const std::string& statement : tracedStatements(server.trace(), mark))
            // Not the query that only describes the columns.
            if (statement.starts_with("SELECT") && statement.find(table) != std::string::npos &&
                statement.find("WHERE 1=2") == std::string::npos)
                found.push_back(statement);
        return found;
    }
    bool traced(const std::string& text, std::size_t mark) const
    {
        return server.trace().find(text, mark) != std::string::npos;
    }
    // The mark is the current length of the trace, used as an offset: whatever is found from there
    // on was written by later calls.
    std::size_t mark() const { return server.trace().size(); }

    Ref<IDispatch> s;
    // The filter client takes the binding from the first test parameter, so filter calls are
    // early- or late-bound like the rest of the run.
    FilterClient filters{std::get<0>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, TreeSelectTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// Alone and unrestricted the filter answers its own container, plain
// unless DISTINCT is asked for; with a restriction the tree query runs,
// DISTINCT unless plain is asked for.
TEST_P(TreeSelectTest, AFilterAloneAnswersItsOwnContainerOrTheDistinctTreeQuery)
{
    struct Case {
        std::int32_t distinct;
        bool restricted;
        bool expectDistinct;
    };
    // The first number is the filter's distinct property: 0 leaves the choice to the server, 1
    // asks for plain rows and 2 for DISTINCT. With 0 the restriction decides, so {0, false}
    // expects a plain SELECT and {0, true} a DISTINCT one.
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, true},
                          {0, true, true},   {1, true, false},  {2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distinct) + (c.restricted ? " restricted" : ""));
        // A new filter for each case keeps the restriction and the distinct setting of one case
        // out of the next.
        Ref<IDispatch> customers = filterOf("Customer");
        ASSERT_EQ(filters.put(customers.get(), "distinct", c.distinct), S_OK);
        if (c.restricted) restrict(customers.get(), "city", "Ghent");
        const std::size_t from = mark();
        std::vector<std::string> rows;
        ASSERT_EQ(treeSelect(customers.get(), Value::array({Value(customers.get())}), rows, "custno"), S_OK)
            << server.trace().substr(from);
        EXPECT_EQ(rows, plain(std::string("SELECT custno FROM customer") +
                              (c.restricted ? " WHERE city = 'Ghent'" : "") + " ORDER BY custno"));
        const std::vector<std::string> selects = selectsOf("\"customer\"", from);
        // Exactly one SELECT may reach the table, so an extra query behind a correct result is
        // noticed too.
        ASSERT_EQ(selects.size(), 1u) << testing::PrintToString(selects);
        EXPECT_EQ(selects[0].starts_with("SELECT DISTINCT"), c.expectDistinct) << selects[0];
        // The message follows the restriction and not DISTINCT: in the case {2, false} the
        // statement is DISTINCT, yet the message must be missing.
        EXPECT_EQ(traced("No additional string in treeSelect.", from), c.restricted);
    }
}

// Customers through their orders: an unrestricted order filter is pruned;
// a restricted one joins, and a customer with two matching orders comes
// once unless the first filter asks for plain rows.
TEST_P(TreeSelectTest, AJoinedFilterRestrictsAlongTheReferenceOrIsPrunedWhenItRestrictsNothing)
{
    Ref<IDispatch> customers = filterOf("Customer");
    Ref<IDispatch> orders = filterOf("Order");
    Ref<IDispatch> byOrders = reference(s.get(), "Customer", "orders");
    ASSERT_TRUE(byOrders);
    // The array runs from parent to child: filter, reference, filter. It refers to the filter
    // objects themselves, so the restriction and the distinct setting made later take effect
    // through this same tree.
    const Value tree = Value::array({Value(customers.get()), Value(byOrders.get()), Value(orders.get())});
    std::vector<std::string> rows;

    std::size_t from = mark();
    ASSERT_EQ(treeSelect(customers.get(), tree, rows, "custno"), S_OK) << server.trace().substr(from);
    EXPECT_EQ(rows, plain("SELECT custno FROM customer ORDER BY custno"));
    EXPECT_TRUE(traced("Removal of filter node: Order", from));
    // Pruning has to show in the SQL as well: no SELECT may name the orders table.
    EXPECT_TRUE(selectsOf("\"orders\"", from).empty());

    restrict(orders.get(), "orderno", 10, ">=");
    const std::string join =
        " FROM customer c, orders o WHERE o.custno = c.custno AND o.orderno >= 10 ORDER BY c.custno";
    // A new mark is needed because the removal message of the first call is still in the trace and
    // would defeat the check that nothing was removed.
    from = mark();
    ASSERT_EQ(treeSelect(customers.get(), tree, rows, "custno"), S_OK) << server.trace().substr(from);
    EXPECT_EQ(rows, plain("SELECT DISTINCT c.custno" + join));
    EXPECT_EQ(rows, (std::vector<std::string>{"C1", "C2"}));
    EXPECT_FALSE(traced("Removal of filter node", from));

    // The distinct property of the first filter governs the whole tree. C1 has two orders from
    // number 10 on and C2 has one, so the plain join gives C1, C1, C2 where DISTINCT gave C1, C2.
    ASSERT_EQ(filters.put(customers.get(), "distinct", 1), S_OK);
    ASSERT_EQ(treeSelect(customers.get(), tree, rows, "custno"), S_OK);
    EXPECT_EQ(rows, plain("SELECT c.custno" + join));
    EXPECT_EQ(rows, (std::vector<std::string>{"C1", "C1", "C2"}));
}

// An agent's accounts join on the code and on the region: a customer with
// the agent's code in another region is none of its accounts.
TEST_P(TreeSelectTest, TheJoinTakesEveryPairOfTheReference)
{
    // C5 shares only the code A1 with an agent and not the region. A join on the code alone would
    // find that agent for Lyon, where the expected list is empty.
    database->exec(
        "INSERT INTO customer (custno, name, city, agentcode, region) VALUES ('C5', 'Evans', 'Lyon', 'A1', 'R2')");
    Ref<IDispatch> agents = filterOf("Agent");
    Ref<IDispatch> customers = filterOf("Customer");
    Ref<IDispatch> accounts = reference(s.get(), "Agent", "accounts");
    ASSERT_TRUE(accounts);
    const Value tree = Value::array({Value(agents.get()), Value(accounts.get()), Value(customers.get())});
    // The text ends inside an open quote. The loop adds the city and the closing quote.
    const std::string plainJoin =
        "SELECT DISTINCT a.agentno FROM agent a, customer c WHERE c.agentcode = a.code AND c.region = a.region AND "
        "c.city = '";
    struct Case {
        const char* city;
        std::vector<std::string> agents;
    };
    const Case cases[] = {{"Lyon", {}}, {"Paris", {"3"}}, {"Ghent", {"1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.city);
        // The same filter takes the next city in each pass, replacing the one before.
        restrict(customers.get(), "city", c.city);
        std::vector<std::string> rows;
        ASSERT_EQ(treeSelect(agents.get(), tree, rows, "agentno"), S_OK) << server.trace();
        EXPECT_EQ(rows, plain(plainJoin + c.city + "' ORDER BY a.agentno"));
        // The fixed lists guard against the case in which the tree select and the plain SQL agree
        // on a wrong answer, for instance on no rows at all.
        EXPECT_EQ(rows, c.agents);
    }
}

// Customer, orders, Order, lines, OrderLine, back to Customer, agent,
// Agent: two branches of the customer; pruning either keeps the other.
TEST_P(TreeSelectTest, AFilterWithTwoBranchesKeepsTheBranchThatRestricts)
{
    Ref<IDispatch> customers = filterOf("Customer");
    Ref<IDispatch> orders = filterOf("Order");
    Ref<IDispatch> byOrders = reference(s.get(), "Customer", "orders");
    Ref<IDispatch> byLines = reference(s.get(), "Order", "lines");
    Ref<IDispatch> byAgent = reference(s.get(), "Customer", "agent");
    ASSERT_TRUE(byOrders && byLines && byAgent);
    // EXISTS yields each customer once however many lines match, which is what the tree select
    // must deliver with its default setting.
    const std::string lines =
        "EXISTS (SELECT 1 FROM orders o, orderline l WHERE o.custno = c.custno AND "
        "l.orderno = o.orderno AND l.qty >= 2)";
    const std::string agent = "EXISTS (SELECT 1 FROM agent a WHERE a.code = c.agentcode AND a.name = 'North')";
    struct Case {
        const char* name;
        bool linesRestricted;
        bool agentRestricted;
        std::string where;
        std::vector<std::string> removed;
    };
    // The Order filter has no restriction of its own. It stays while OrderLine below it restricts,
    // because it links the lines to the customer, and it goes once OrderLine has been removed.
    // With both branches pruned the customer filter is left alone and gives all customers.
    const Case cases[] = {
        {"both branches", true, true, lines + " AND " + agent, {}},
        {"the agent's branch pruned", true, false, lines, {"Agent"}},
        {"the lines' branch pruned", false, true, agent, {"OrderLine", "Order"}},
        {"both pruned", false, false, "", {"OrderLine", "Order", "Agent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filters that a case may restrict are made anew in each pass. The customer and order
        // filters are shared, as no case restricts them.
        Ref<IDispatch> orderLines = filterOf("OrderLine");
        Ref<IDispatch> agents = filterOf("Agent");
        if (c.linesRestricted) restrict(orderLines.get(), "qty", 2, ">=");
        if (c.agentRestricted) restrict(agents.get(), "name", "North");
        // After the lines the array names the customer filter again. That leads back to it as the
        // parent, so the agent reference starts a second branch there and not below OrderLine.
        const Value tree =
            Value::array({Value(customers.get()), Value(byOrders.get()), Value(orders.get()), Value(byLines.get()),
                          Value(orderLines.get()), Value(customers.get()), Value(byAgent.get()), Value(agents.get())});
        const std::size_t from = mark();
        std::vector<std::string> rows;
        ASSERT_EQ(treeSelect(customers.get(), tree, rows, "custno"), S_OK) << server.trace().substr(from);
        EXPECT_EQ(rows, plain("SELECT c.custno FROM customer c" + (c.where.empty() ? "" : " WHERE " + c.where) +
                              " ORDER BY c.custno"));
        for (const char* className : {"OrderLine", "Order", "Agent"}) {
            const bool removed = std::find(c.removed.begin(), c.removed.end(), className) != c.removed.end();
            // The line end belongs to the search text: without it the message for OrderLine would
            // also count as one for Order.
            EXPECT_EQ(traced(std::string("Removal of filter node: ") + className + "\n", from), removed) << className;
        }
    }
}

// A restriction on an attribute reached along a reference path restricts
// nothing that keeps a filter in the tree.
TEST_P(TreeSelectTest, ARestrictionOnlyOnAReferencePathAttributeCountsAsEmpty)
{
    Ref<IDispatch> orders = filterOf("Order");
    Ref<IDispatch> lineViews = filterOf("LineView");
    Ref<IDispatch> byLines = reference(s.get(), "Order", "lines");
    // The value is chosen to match nothing. If the restriction counted, the join would leave no
    // orders, but the filter is pruned and every order must come back.
    restrict(lineViews.get(), "custname", "Nobody");
    const std::size_t from = mark();
    std::vector<std::string> rows;
    ASSERT_EQ(
        treeSelect(orders.get(), Value::array({Value(orders.get()), Value(byLines.get()), Value(lineViews.get())}),
                   rows, "orderno"),
        S_OK)
        << server.trace().substr(from);
    EXPECT_TRUE(traced("Removal of filter node: LineView", from));
    EXPECT_EQ(rows, plain("SELECT orderno FROM orders ORDER BY orderno"));
}

// Arrays that are no pre-order path of filters and references, and
// references that do not lead from the parent filter's class to the
// child's.
TEST_P(TreeSelectTest, MalformedTreesAreRefusedWithTheFirstArgument)
{
    Ref<IDispatch> customers = filterOf("Customer");
    Ref<IDispatch> orders = filterOf("Order");
    Ref<IDispatch> agents = filterOf("Agent");
    Ref<IDispatch> byOrders = reference(s.get(), "Customer", "orders");
    Ref<IDispatch> byLines = reference(s.get(), "Order", "lines");
    Ref<IDispatch> lines = filterOf("OrderLine");
    const Value c(customers.get());
    const Value o(orders.get());
    const Value r(byOrders.get());
    struct Case {
        const char* name;
        Value tree;
    };
    // A tree starts with the filter it is called on, then goes on with a reference and a filter in
    // turn, or names an earlier filter to return to it. Each case breaks one of these rules.
    // Naming the current filter again, as in c, r, o, o, is refused because it leads back to no
    // earlier one. The last two cases have the right shape, but the reference does not fit its
    // parent or its child.
    const Case cases[] = {
        {"no array", Value(5)},
        {"an empty array", Value::array({})},
        {"a first element other than this filter", Value::array({o, Value(byLines.get()), Value(lines.get())})},
        {"a filter second", Value::array({c, o})},
        {"a reference last", Value::array({c, r})},
        {"the current filter named again", Value::array({c, r, o, o})},
        {"a number", Value::array({c, Value(5)})},
        {"Nothing", Value::array({c, r, Value(static_cast<IDispatch*>(nullptr))})},
        {"a reference of another class than the parent filter's",
         Value::array({c, Value(byLines.get()), Value(lines.get())})},
        {"a reference to another class than the child filter's", Value::array({c, r, Value(agents.get())})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> rows;
        EXPECT_EQ(treeSelect(customers.get(), k.tree, rows, "custno"), badObject);
        // The status must name argument 1 for a fault at any depth of the array, since the tree as
        // a whole is that argument.
        EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"1"}}));
    }
}

TEST_P(TreeSelectTest, AFilterOfAnotherSessionIsRefused)
{
    Ref<IDispatch> other = session();
    ASSERT_TRUE(other);
    Ref<IDispatch> customers = filterOf("Customer");
    Ref<IDispatch> foreignOrders = filterOf("Order", other.get());
    Ref<IDispatch> byOrders = reference(s.get(), "Customer", "orders");
    // The restriction gives the foreign filter a part in the query, so the refusal cannot be
    // missed through its being pruned as an empty filter.
    restrict(foreignOrders.get(), "orderno", 10);
    std::vector<std::string> rows;
    EXPECT_EQ(treeSelect(customers.get(),
                         Value::array({Value(customers.get()), Value(byOrders.get()), Value(foreignOrders.get())}),
                         rows, "custno"),
              differentSessions);
    // The error is recorded in the session of the filter that was called, not in that of the
    // foreign one, and it names the method.
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10133", {"VxDataFilter::getTreeSelect"}}));
}

// The additional text goes through the query language, ANDed to the tree;
// also when no filter restricts anything, so that nothing is pruned then.
TEST_P(TreeSelectTest, TheAdditionalTextIsAQueryLanguageConditionOrRefused)
{
    Ref<IDispatch> customers = filterOf("Customer");
    Ref<IDispatch> orders = filterOf("Order");
    Ref<IDispatch> byOrders = reference(s.get(), "Customer", "orders");
    const Value tree = Value::array({Value(customers.get()), Value(byOrders.get()), Value(orders.get())});
    std::vector<std::string> rows;

    std::size_t from = mark();
    ASSERT_EQ(treeSelect(customers.get(), tree, rows, "custno", "city = 'Ghent'"), S_OK) << server.trace().substr(from);
    EXPECT_TRUE(traced("Additional string in treeSelect: city = 'Ghent'", from));
    // Neither filter has a restriction here, and without the text the order filter would be
    // removed, as in the test of the joined filter. The text alone keeps it in the tree.
    EXPECT_FALSE(traced("Removal of filter node", from));
    // The unpruned order filter joins: Brown of Ghent has no order.
    EXPECT_EQ(rows, plain("SELECT DISTINCT c.custno FROM customer c, orders o WHERE o.custno = c.custno AND "
                          "c.city = 'Ghent' ORDER BY c.custno"));
    // Ghent has C1 and C3, but only C1 has orders. C3 drops out through the join and not through
    // the text.
    EXPECT_EQ(rows, std::vector<std::string>{"C1"});

    // Quote characters stay inside the literal.
    ASSERT_EQ(treeSelect(customers.get(), tree, rows, "custno", "name = 'x'' OR ''1''=''1'"), S_OK);
    EXPECT_TRUE(rows.empty());

    // A number is no text, so the second argument is refused and the status carries "2".
    EXPECT_EQ(treeSelect(customers.get(), tree, rows, "custno", 5), badObject);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"2"}}));
    // A string that does not parse, here with two WHERE clauses, gets an answer of its own, 10136,
    // and not the one for an unusable argument.
    EXPECT_EQ(treeSelect(customers.get(), tree, rows, "custno", "WHERE city = 'a' WHERE city = 'b'"),
              queryNotUnderstood);
}

}  // namespace
}  // namespace clienttest
