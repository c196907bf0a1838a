// The container object as its clients drive it, late-bound (Item by DISPID
// 0, _NewEnum by -4) and early-bound, on SQLite and PostgreSQL: filling from
// a selection and an order-by or a query text, identity and sharing,
// navigation, indexing by position and key, the contents, the lifetime of
// its container, and the enumerators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "objects/framework_script.h"
#include "server/connected_client.h"
#include "server/query_object_client.h"
#include "server/selection_object.h"
#include "server/order_by_object.h"

namespace clienttest {
namespace {

using querytest::boolean;
using querytest::createByProgId;
using querytest::lastFailure;

// Checks the container through its public members only, comparing what it delivers with literal
// lists and with rows read by plain SQL. SetUp inserts five customers, connects a session and
// prepares it, and byNumber() gives most tests all five in key order. Each call goes through
// client, which uses the binding under test, while item() and enumerator() switch to fixed DISPIDs
// when late-bound. Errors are checked twice, as the HRESULT and, through failure(), as the message
// id and parameters left on the session. The constants here are those expected HRESULTs.
constexpr HRESULT improperIndex = answerOf(10051);
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT differentSessions = answerOf(10133);
constexpr HRESULT queryNotUnderstood = answerOf(10136);

// The variant only borrows the address, so the integer must outlive the call that writes to it.
Value byRefLong(std::int32_t* target)
{
    Value value;
    value.get().vt = VT_BYREF | VT_I4;
    value.get().plVal = target;
    return value;
}

Value real(double number)
{
    Value value;
    value.get().vt = VT_R8;
    value.get().dblVal = number;
    return value;
}

// A reference to the value, as VT_BYREF|VT_VARIANT.
Value byRefVariant(Value& target)
{
    // Only the address of the inner variant is stored, so target has to stay in scope for as long
    // as the result is used.
    Value value;
    value.get().vt = VT_BYREF | VT_VARIANT;
    value.get().pvarVal = &target.get();
    return value;
}

// An object argument holding a null pointer. This differs from Value::missing(), which stands for
// an argument left out.
Value nothing() { return Value(static_cast<IDispatch*>(nullptr)); }

// The reference count of an object, read by a pair of AddRef and Release.
ULONG countOf(IUnknown* object)
{
    // Release returns the count that remains, which is the count before the AddRef, so the object
    // ends as it was.
    object->AddRef();
    return object->Release();
}

// A member called by DISPID; a failure's DISP_E_EXCEPTION is replaced by
// the code of its exception information.
HRESULT byDispid(IDispatch* object, DISPID id, std::initializer_list<Value> arguments, Value* result)
{
    std::vector<VARIANT> args;
    // IDispatch expects its arguments last to first, hence the backward walk. The copies are
    // shallow and own nothing; the initializer list keeps the real values alive during the call.
    for (auto it = arguments.end(); it != arguments.begin();) args.push_back((--it)->get());
    DISPPARAMS params{args.data(), nullptr, static_cast<std::uint32_t>(args.size()), 0};
    EXCEPINFO exception{};
    // Invoke overwrites the result without releasing what it held, so an earlier value is cleared
    // first.
    VariantClear(&result->get());
    const HRESULT hr = object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                                      &result->get(), &exception, nullptr);
    // The caller owns the three strings of the exception information. They are null when no
    // exception was raised, which SysFreeString accepts.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // Returning the inner code lets a test expect the same HRESULT from a late-bound call as from
    // an early-bound one.
    return hr == DISP_E_EXCEPTION ? exception.scode : hr;
}

class DataContainerTest : public ConnectedClientTest {
protected:
    DataContainerTest() : ConnectedClientTest("order_entry") {}

    void SetUp() override
    {
        ConnectedClientTest::SetUp();
        // Skipping or failing in the base SetUp does not leave this function, so it is checked
        // before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        database->exec(
            "INSERT INTO customer (custno, name, city) VALUES ('C1', 'Smith', 'Bonn'), ('C2', 'Stone', 'Ulm'), "
            "('C3', 'Miller', 'Bonn'), ('C4', 'Sands', 'Ulm'), ('C5', 'Young', 'Kiel')");
        session = connectedSession();
        ASSERT_TRUE(session);
        prepare(session.get());
    }

    // The languages and the business-layer session of the checks.
    void prepare(IDispatch* target)
    {
        // Kept apart from SetUp because tests that make business objects on a second session must
        // prepare that one in the same way.
        ASSERT_EQ(client.put(target, "languageArray", Value(frameworkSeedLanguage)), S_OK);
        ASSERT_EQ(client.call(target, "startBwSession", {7, 1}), S_OK);
    }

    Ref<IDispatch> container(const char* className = "Customer", IDispatch* on = nullptr)
    {
        // With no session given, the fixture's own is used. The container is new and unfilled;
        // fill or select gives it a query.
        Value made;
        EXPECT_EQ(client.call(on != nullptr ? on : session.get(), "getContainer", {className}, &made), S_OK);
        return objectOf(made);
    }
    // A selection of the restrictions (attribute, operator, value).
    Ref<IDispatch> selection(std::initializer_list<std::tuple<const char*, const char*, Value>> restrictions = {})
    {
        // Restrictions are added in the order given. With none, the selection keeps the state it
        // was created with and delivers every row.
        Ref<IDispatch> made = createByProgId("VxSelection");
        for (const auto& [name, oper, value] : restrictions)
            EXPECT_EQ(client.call(made.get(), "addRestriction", {name, oper, value}), S_OK) << name;
        return made;
    }
    // An order-by of one attribute, or the key ascending without one.
    Ref<IDispatch> orderBy(const char* attribute = nullptr, bool ascending = true)
    {
        Ref<IDispatch> made = createByProgId("VxOrderBy");
        // The type is put before the attribute is added, and only when an attribute is named;
        // otherwise the object stays as created.
        if (attribute != nullptr) {
            EXPECT_EQ(client.put(made.get(), "OrderByType", Value(3)), S_OK);
            EXPECT_EQ(client.call(made.get(), "addOrderingAttribute",
                                  {attribute, boolean(ascending ? VARIANT_TRUE : VARIANT_FALSE), Value::missing()}),
                      S_OK);
        }
        return made;
    }
    // A container of the class filled with the selection and order-by.
    Ref<IDispatch> filled(IDispatch* sel, IDispatch* order, const char* className = "Customer")
    {
        Ref<IDispatch> made = container(className);
        // Uses EXPECT because a function with a result cannot ASSERT. After a failed fill the
        // container is still returned, with the server's trace in the message.
        EXPECT_EQ(client.call(made.get(), "fill", {Value(sel), Value(order)}), S_OK) << server.trace();
        return made;
    }
    // Every customer by number.
    Ref<IDispatch> byNumber()
    {
        Ref<IDispatch> sel = selection();
        Ref<IDispatch> order = orderBy("custno");
        return filled(sel.get(), order.get());
    }

    std::string attribute(IDispatch* object, const char* name = "custno")
    {
        // A null object becomes the text "Nothing", so tests can compare past-the-end results like
        // any other. Integer attributes are turned into text as well, which lets product number 1
        // be compared with the "1" a SQL query returns.
        if (object == nullptr) return "Nothing";
        Value value = client.value(object, "getAttribute", {name});
        return value.type() == VT_I4 ? std::to_string(value.number()) : value.text();
    }
    // The customer number of the data object a member answers.
    std::string numberOf(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        Value result;
        // Expects S_OK even where no object is answered: passing an end of the container is a null
        // result and not an error.
        const HRESULT hr = client.call(target, member, arguments, &result);
        EXPECT_EQ(hr, S_OK) << member;
        return attribute(result.object());
    }
    // Item, by DISPID 0 late-bound.
    HRESULT item(IDispatch* target, const Value& index, Value& result)
    {
        // Late-bound, Item is reached as the default member. byDispid unwraps the exception, so
        // callers can compare the HRESULT without asking which binding runs.
        if (client.binding() == Binding::late) return byDispid(target, 0, {index}, &result);
        return client.call(target, "Item", {index}, &result);
    }
    // A new enumerator of the container, by DISPID -4 late-bound.
    Ref<IEnumVARIANT> enumerator(IDispatch* target)
    {
        Value made;
        const HRESULT hr = client.binding() == Binding::late ? byDispid(target, -4, {}, &made)
                                                              : client.call(target, "_NewEnum", {}, &made);
        EXPECT_EQ(hr, S_OK);
        // Any other result type becomes a null pointer here, and callers then find an empty
        // reference when they test it.
        IUnknown* unknown = made.type() == VT_UNKNOWN ? made.get().punkVal : nullptr;
        return interfaceOf<IEnumVARIANT>(unknown);
    }
    // For Each over the container: the numbers of the objects delivered.
    std::vector<std::string> forEach(IDispatch* target, const char* name = "custno")
    {
        std::vector<std::string> out;
        Ref<IEnumVARIANT> walk = enumerator(target);
        if (!walk) return out;
        // The guard ends the loop after 100 elements should the enumerator never report its end. A
        // failing Next also ends it, so an error shows up as a list that is too short.
        for (int guard = 0; guard < 100; ++guard) {
            Value element;
            ULONG fetched = 0;
            if (walk->Next(1, &element.get(), &fetched) != S_OK) break;
            out.push_back(attribute(element.object(), name));
        }
        return out;
    }
    // The numbers a plain SELECT reads.
    std::vector<std::string> plain(const std::string& where, const char* column = "custno",
                                   const char* table = "customer")
    {
        // The text is appended directly after the table name, so it must begin with a space; it
        // may hold a WHERE, an ORDER BY or both.
        return database->queryColumn(std::string("SELECT ") + column + " FROM " + table + where);
    }
    // A new customer made by the session, not stored.
    Ref<IDispatch> newCustomer(const char* number, const char* name, IDispatch* on = nullptr)
    {
        Value made;
        // The object is made by the fixture's session unless another is given. It belongs to no
        // container until a test inserts it.
        EXPECT_EQ(client.call(on != nullptr ? on : session.get(), "getObject", {"Customer"}, &made), S_OK);
        Ref<IDispatch> customer = objectOf(made);
        EXPECT_EQ(client.call(customer.get(), "setAttribute", {"custno", number}), S_OK);
        EXPECT_EQ(client.call(customer.get(), "setAttribute", {"name", name}), S_OK);
        return customer;
    }
    std::int32_t number(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        // Booleans come back as -1 for true and 0 for false, which is why tests compare flags with
        // these numbers.
        return client.value(target, member, arguments).number();
    }
    std::int32_t scratchCount()
    {
        Value list;
        EXPECT_EQ(client.call(session.get(), "getScratchList", {}, &list), S_OK);
        Value count;
        // The count is read late-bound under either binding, because only the container itself is
        // under test here.
        EXPECT_EQ(sessiontest::lateCall(list.object(), "Count", DISPATCH_PROPERTYGET, {}, &count.get()), S_OK);
        return count.number();
    }
    // The ErrorId and the parameters of the status getErrorObject(1) hands
    // out.
    std::vector<std::string> failure()
    {
        const querytest::Reported reported = lastFailure(session.get());
        // Id and parameters are joined into one vector, so a single comparison covers both and
        // prints both when it fails.
        return withId(reported.errorId, reported.parameters);
    }
    static std::vector<std::string> withId(const std::string& id, std::vector<std::string> parameters)
    {
        parameters.insert(parameters.begin(), id);
        return parameters;
    }
    // Takes every status off the session's queue; how many there were.
    static int drainStatuses(IDispatch* target)
    {
        int taken = 0;
        // Each object taken is a reference to release. The loop ends when no further status is
        // handed out, which leaves the queue empty.
        for (IDispatch* error = querytest::takeErrorObject(target, 0); error != nullptr;
             error = querytest::takeErrorObject(target, 0)) {
            error->Release();
            ++taken;
        }
        return taken;
    }

    Ref<IDispatch> session;
};

// Two bindings times two databases: each test body runs four times, each time on data inserted
// anew by SetUp.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataContainerTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// ---- Filling ----

TEST_P(DataContainerTest, FillDeliversTheRowsPlainSqlReadsAndFollowsItsSelection)
{
    // A container that was never filled reports itself empty (-1); the same member is read again
    // after fill to see it change to 0.
    Ref<IDispatch> target = container();
    EXPECT_EQ(number(target.get(), "isEmptyContainer"), -1);
    Ref<IDispatch> sel = selection({{"name", "LIKE", Value("S%")}});
    Ref<IDispatch> order = orderBy("custno", false);
    ASSERT_EQ(client.call(target.get(), "fill", {Value(sel.get()), Value(order.get())}), S_OK) << server.trace();
    EXPECT_EQ(number(target.get(), "isEmptyContainer"), 0);
    const std::vector<std::string> expected = plain(" WHERE name LIKE 'S%' ORDER BY custno DESC");
    // The SQL result is pinned to literal numbers too, so the comparison with the container cannot
    // succeed on two empty lists. Sands, Stone and Smith are C4, C2 and C1 in descending order.
    ASSERT_EQ(expected, (std::vector<std::string>{"C4", "C2", "C1"}));
    EXPECT_EQ(forEach(target.get()), expected);
    EXPECT_EQ(number(target.get(), "Count"), 3);

    // The container's selection is the one it was filled with: a relation
    // added through it changes the next fill.
    Value shared;
    ASSERT_EQ(client.call(target.get(), "getSelection", {}, &shared), S_OK);
    ASSERT_EQ(client.call(shared.object(), "addRestriction", {"city", "=", "Ulm"}), S_OK);
    // The relation added through the container's selection shows up in the client's object, which
    // goes from one restriction to two. The rows already delivered stay the same until the next
    // fill.
    EXPECT_EQ(number(sel.get(), "getRestrictionCount"), 2);
    EXPECT_EQ(forEach(target.get()), expected);
    ASSERT_EQ(client.call(target.get(), "fill", {Value(sel.get()), Value(order.get())}), S_OK);
    EXPECT_EQ(forEach(target.get()), plain(" WHERE name LIKE 'S%' AND city = 'Ulm' ORDER BY custno DESC"));
    EXPECT_EQ(forEach(target.get()), (std::vector<std::string>{"C4", "C2"}));

    // So is its order-by.
    Value sharedOrder;
    ASSERT_EQ(client.call(target.get(), "getOrderBy", {}, &sharedOrder), S_OK);
    ASSERT_EQ(client.call(sharedOrder.object(), "addOrderingAttribute", {"name", boolean(VARIANT_TRUE), Value::missing()}),
              S_OK);
    // One attribute came from orderBy() and the second was added through the container, so both
    // names refer to the same object.
    EXPECT_EQ(number(order.get(), "getAttributeCount"), 2);
}

// Nothing and a foreign object (one of another copy of the server) are
// refused by position; a selection taken before the refusal stays taken.
TEST_P(DataContainerTest, FillRefusesArgumentsThatAreNoneOfTheServersOwn)
{
    // This one selection serves two of the cases below, so each of them has to leave it with a
    // single restriction.
    Ref<IDispatch> sel = selection({{"city", "=", Value("Ulm")}});
    Ref<IDispatch> order = orderBy();
    // These are created by code linked into the test and not by the loaded server. They offer the
    // same interfaces, yet fill must not accept them as its own.
    auto* foreignSelection = new qyx::server::VxSelection;
    auto* foreignOrderBy = new qyx::server::VxOrderBy;
    struct Case {
        const char* what;
        Value selection;
        Value orderBy;
        const char* position;
        bool selectionTaken;
    };
    // position is the place of the refused argument counted from 1, as the failure's parameter
    // reports it. The selection is examined first: when the order-by is refused, the selection has
    // already been taken.
    const Case cases[] = {
        {"no selection", nothing(), Value(order.get()), "1", false},
        {"a foreign selection", Value(static_cast<IDispatch*>(foreignSelection)), Value(order.get()), "1", false},
        {"no order-by", Value(sel.get()), nothing(), "2", true},
        {"a foreign order-by", Value(sel.get()), Value(static_cast<IDispatch*>(foreignOrderBy)), "2", true},
    };
    for (const Case& c : cases) {
        Ref<IDispatch> target = container();
        EXPECT_EQ(client.call(target.get(), "fill", {c.selection, c.orderBy}), badObject) << c.what;
        EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10088", c.position})) << c.what;
        Value shared;
        ASSERT_EQ(client.call(target.get(), "getSelection", {}, &shared), S_OK);
        // The container's own selection has no restrictions, so a count of 1 shows that the
        // client's was taken and 0 that it was not.
        EXPECT_EQ(number(shared.object(), "getRestrictionCount"), c.selectionTaken ? 1 : 0) << c.what;
        if (c.selectionTaken) {
            ASSERT_EQ(client.call(shared.object(), "addRestriction", {"name", "=", "Stone"}), S_OK);
            // A restriction added through the container raises the client's count to 2, which
            // proves both are one object. Dropping one relation then brings it back to 1 for the
            // next case.
            EXPECT_EQ(number(sel.get(), "getRestrictionCount"), 2) << c.what;
            ASSERT_EQ(client.call(sel.get(), "dropRelation", {Value(1)}), S_OK);
        }
    }
    foreignSelection->Release();
    foreignOrderBy->Release();
}

// Fills of one query share the pooled container; a selection of none makes
// a new private one each time.
TEST_P(DataContainerTest, FillsOfOneQueryShareOnePooledContainer)
{
    Ref<IDispatch> sel = selection({{"city", "=", Value("Bonn")}});
    Ref<IDispatch> order = orderBy("name");
    Ref<IDispatch> first = filled(sel.get(), order.get());
    Ref<IDispatch> second = filled(sel.get(), order.get());
    const std::string id = client.value(first.get(), "Id").text();
    EXPECT_EQ(client.value(second.get(), "Id").text(), id);
    // The search starts and must match at position 0, so this tests a prefix: the class name
    // followed by a byte of value 1.
    EXPECT_EQ(id.rfind("Customer\x01", 0), 0u) << id;
    // Both wrappers report 2 because the count belongs to the container they share and not to the
    // wrapper that is asked.
    EXPECT_EQ(number(first.get(), "extRefCount"), 2);
    EXPECT_EQ(number(second.get(), "extRefCount"), 2);
    second.reset();
    EXPECT_EQ(number(first.get(), "extRefCount"), 1);

    Ref<IDispatch> none = selection();
    ASSERT_EQ(client.put(none.get(), "SelectionType", Value(0)), S_OK);
    Ref<IDispatch> one = filled(none.get(), order.get());
    Ref<IDispatch> other = filled(none.get(), order.get());
    EXPECT_NE(client.value(one.get(), "Id").text(), client.value(other.get(), "Id").text());
    // A container that is not shared has the single external reference of its own wrapper.
    EXPECT_EQ(number(one.get(), "extRefCount"), 1);
    EXPECT_EQ(client.value(one.get(), "ObjectType").text(), "VxDataContainer");
}

// An empty text selects every row and promises no order, so the numbers are sorted before they are
// compared.
TEST_P(DataContainerTest, SelectTakesAQueryText)
{
    Ref<IDispatch> target = container();
    ASSERT_EQ(client.call(target.get(), "select", {"", Value::missing(), Value::missing()}), S_OK);
    std::vector<std::string> all = forEach(target.get());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
    // The subsidiary arguments of a class without subsidiaries are ignored.
    ASSERT_EQ(client.call(target.get(), "select", {"WHERE city = 'Ulm'", Value(4), Value(5)}), S_OK);
    // Ulm is the city of C2 and C4. The 4 and 5 passed as the other arguments have no effect on
    // that result.
    EXPECT_EQ(number(target.get(), "Count"), 2);
    Value readBack;
    ASSERT_EQ(client.call(target.get(), "getSelection", {}, &readBack), S_OK);
    EXPECT_EQ(number(readBack.object(), "SelectionType"), 2);
    ASSERT_EQ(client.call(target.get(), "getOrderBy", {}, &readBack), S_OK);
    EXPECT_EQ(number(readBack.object(), "OrderByType"), 0);
    // The refused text is handed back as the failure's parameter, and the container keeps its last
    // good query: the count is still the 2 of Ulm.
    EXPECT_EQ(client.call(target.get(), "select", {"WHERE city ==== (", Value::missing(), Value::missing()}),
              queryNotUnderstood);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10136", "WHERE city ==== ("}));
    EXPECT_EQ(number(target.get(), "Count"), 2);
}

// A VT_BOOL reaches the selection as "True": on a boolean attribute it
// selects the rows stored with the domain's true text.
TEST_P(DataContainerTest, ABooleanSelectsTheRowsOfItsDomainsText)
{
    // Product 4 has no value in active, so it must appear neither for true nor for false.
    database->exec("INSERT INTO product (prodno, active) VALUES (1, 'Y'), (2, 'N'), (3, 'Y'), (4, NULL)");
    // The rows were added after the session connected; the refresh lets its next reads see them.
    ASSERT_EQ(client.call(session.get(), "refresh"), S_OK);
    Ref<IDispatch> order = orderBy("prodno");
    for (const auto& [flag, where] : {std::pair{VARIANT_TRUE, "'Y'"}, std::pair{VARIANT_FALSE, "'N'"}}) {
        Ref<IDispatch> sel = selection({{"active", "=", boolean(flag)}});
        Ref<IDispatch> target = filled(sel.get(), order.get(), "Product");
        const std::vector<std::string> expected =
            plain(std::string(" WHERE active = ") + where + " ORDER BY prodno", "prodno", "product");
        // Guards against a comparison of two empty lists, which would say nothing about the
        // boolean.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(forEach(target.get(), "prodno"), expected) << where;
    }
}

// ---- Navigation ----

TEST_P(DataContainerTest, AnEmptyContainerAnswersNothingForAPositionButItemRaises)
{
    Ref<IDispatch> target = container();
    // Starts with a value getAt would not answer here, so the -1 below must have been written by
    // the call.
    std::int32_t real = 7;
    Value result;
    ASSERT_EQ(client.call(target.get(), "getAt", {Value(0), byRefLong(&real), Value::missing()}, &result), S_OK);
    EXPECT_EQ(result.object(), nullptr);
    EXPECT_EQ(real, -1);
    // The same position 0 that getAt answers with S_OK and no object is an error for Item,
    // reported with the class and the index.
    EXPECT_EQ(item(target.get(), Value(0), result), improperIndex);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10051", "Customer", "0"}));
    for (const char* step : {"firstObject", "lastObject", "nextObject", "prevObject"})
        EXPECT_EQ(numberOf(target.get(), step), "Nothing") << step;
}

// The place looked up is the base plus the index, with the base at 0 when it is left out. The
// actual position comes back through the by-reference argument.
TEST_P(DataContainerTest, GetAtCountsValidPlacesFromABase)
{
    Ref<IDispatch> target = byNumber();
    struct Case {
        std::int32_t index;
        Value base;
        std::string number;
        std::int32_t real;
    };
    // Base 1 and index 2 give place 3, which is C4; base 3 and index -1 give place 2, which is C3.
    // The text "1" is converted and works like the number. Base 1 and index 9 lie past the end, so
    // no object and a position of -1 are answered with S_OK.
    const Case cases[] = {
        {2, Value::missing(), "C3", 2}, {2, Value(1), "C4", 3},  {0, Value(3), "C4", 3},
        {-1, Value(3), "C3", 2},        {2, Value("1"), "C4", 3}, {9, Value(1), "Nothing", -1},
    };
    for (const Case& c : cases) {
        std::int32_t real = -7;
        Value result;
        ASSERT_EQ(client.call(target.get(), "getAt", {Value(c.index), byRefLong(&real), c.base}, &result), S_OK)
            << c.index;
        EXPECT_EQ(attribute(result.object()), c.number) << c.index;
        EXPECT_EQ(real, c.real) << c.index;
    }
    std::int32_t real = -7;
    Value result;
    // The text "x" cannot become a number, so the third argument is refused. The position argument
    // must then be left untouched, which is why it still holds -7.
    EXPECT_EQ(client.call(target.get(), "getAt", {Value(2), byRefLong(&real), Value("x")}, &result), badObject);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10088", "3"}));
    EXPECT_EQ(real, -7);

    // A removed object is no valid place.
    ASSERT_EQ(client.call(target.get(), "removeAt", {Value(2)}), S_OK);
    // C3 at place 2 was removed, so one step on from place 1 is C4. Its position is still reported
    // as 3: the removed object keeps its place and is only passed over.
    ASSERT_EQ(client.call(target.get(), "getAt", {Value(1), byRefLong(&real), Value(1)}, &result), S_OK);
    EXPECT_EQ(attribute(result.object()), "C4");
    EXPECT_EQ(real, 3);
}

TEST_P(DataContainerTest, ItemFindsKeysAndPositions)
{
    Ref<IDispatch> target = byNumber();
    // Held in a variable of its own because byRefVariant stores its address, which must stay valid
    // while the cases run.
    Value keyC3("C3");
    struct Case {
        const char* what;
        Value index;
        std::string number;
    };
    // Being a lambda, a failed ASSERT leaves only the case at hand and the loop goes on. It is
    // used again after the insert below.
    const auto check = [&](const Case& c) {
        Value result;
        ASSERT_EQ(item(target.get(), c.index, result), S_OK) << c.what;
        EXPECT_EQ(attribute(result.object()), c.number) << c.what;
    };
    // The type of the index decides: text is looked up as a key, a number is a position counted
    // from 0. The double 2.0 finds the same object as the integer 2.
    for (const Case& c : {Case{"a key", Value("C3"), "C3"}, Case{"a key by reference", byRefVariant(keyC3), "C3"},
                          Case{"a position", Value(2), "C3"}, Case{"a double position", real(2.0), "C3"},
                          Case{"the last", Value(4), "C5"}})
        check(c);

    struct Miss {
        Value index;
        std::vector<std::string> parameters;
    };
    // The text "2" is searched as a key and not read as a position, so it misses although position
    // 2 exists. An empty key, a position far past the end and a negative one fail in the same way,
    // each with the index as text in the parameters.
    for (const Miss& m : {Miss{Value("C9"), {"Customer", "C9"}}, Miss{Value(""), {"Customer", ""}},
                          Miss{Value("2"), {"Customer", "2"}}, Miss{Value(40000), {"Customer", "40000"}},
                          Miss{Value(-1), {"Customer", "-1"}}}) {
        Value result;
        EXPECT_EQ(item(target.get(), m.index, result), improperIndex) << m.parameters[1];
        EXPECT_EQ(failure(), withId("FW:10051", m.parameters));
    }

    // An object inserted in front moves the positions, not the keys.
    Ref<IDispatch> first = newCustomer("C0", "Abel");
    // With C0 in front, C2 moves from position 1 to 2, while the key C3 still finds its object,
    // now at position 3.
    ASSERT_EQ(client.call(target.get(), "insertAt", {Value(0), Value(first.get())}), S_OK) << server.trace();
    for (const Case& c : {Case{"a key after an insert", Value("C3"), "C3"},
                          Case{"a position after an insert", Value(2), "C2"},
                          Case{"the inserted object", Value(0), "C0"}})
        check(c);
}

// An index the client gives as an object is converted on a copy: the
// client's reference stays its own.
TEST_P(DataContainerTest, IndexArgumentsLeaveTheClientsObjectAsItIs)
{
    Ref<IDispatch> target = byNumber();
    auto* index = new Callee({});
    // The object answers 2 when asked for its value, so Item should treat it as position 2 and
    // deliver C3.
    index->answer = Value(2);
    // Taken before any call and compared after each, so a reference that is not given back is
    // pinned to the member that kept it.
    const ULONG held = countOf(index);
    Value result;
    ASSERT_EQ(item(target.get(), Value(static_cast<IDispatch*>(index)), result), S_OK);
    EXPECT_EQ(attribute(result.object()), "C3");
    EXPECT_EQ(countOf(index), held);
    std::int32_t real = 0;
    // The object now serves as the base: 2 plus the index 1 is place 3, which is C4.
    ASSERT_EQ(client.call(target.get(), "getAt",
                          {Value(1), byRefLong(&real), Value(static_cast<IDispatch*>(index))}, &result),
              S_OK);
    EXPECT_EQ(attribute(result.object()), "C4");
    EXPECT_EQ(countOf(index), held);
    Value found;
    ASSERT_EQ(client.call(target.get(), "getIndexOf",
                          {Value(result.object()), boolean(VARIANT_FALSE), Value(static_cast<IDispatch*>(index))},
                          &found),
              S_OK);
    // The object is again the base, here for the search. The result is the position in the whole
    // container, 3, and not the distance from base 2.
    EXPECT_EQ(found.number(), 3);
    EXPECT_EQ(countOf(index), held);
    index->Release();
}

TEST_P(DataContainerTest, GetIndexOfAnswersMinusOneForAnObjectNotInTheContainer)
{
    Ref<IDispatch> target = byNumber();
    // The stranger is a valid object of the same session that was never inserted, so not finding
    // it is a result of -1 and no error.
    Ref<IDispatch> stranger = newCustomer("C8", "Nobody");
    EXPECT_EQ(number(target.get(), "getIndexOf", {Value(stranger.get()), boolean(VARIANT_FALSE), Value::missing()}),
              -1);
    EXPECT_EQ(number(target.get(), "getIndexOf", {Value(stranger.get()), Value(1), Value(2)}), -1);
    Value third;
    ASSERT_EQ(item(target.get(), Value("C3"), third), S_OK);
    // An integer 1 does not force.
    EXPECT_EQ(number(target.get(), "getIndexOf", {third, Value(1), Value::missing()}), 2);
    // A search from base 1 still answers 2 for C3, the position counted from the start.
    EXPECT_EQ(number(target.get(), "getIndexOf", {third, boolean(VARIANT_FALSE), Value(1)}), 2);
    // A null object and a base that is no number are refused, unlike an object that is simply not
    // found. The parameter names the argument by its place, 1 or 3.
    EXPECT_EQ(client.call(target.get(), "getIndexOf", {nothing(), boolean(VARIANT_FALSE), Value::missing()}),
              badObject);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10088", "1"}));
    EXPECT_EQ(client.call(target.get(), "getIndexOf", {third, boolean(VARIANT_FALSE), Value("x")}), badObject);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10088", "3"}));
}

// A recount sees the rows that another connection committed; without one
// the count stays. A force of any type but VT_BOOL is refused.
TEST_P(DataContainerTest, SizesRecountOnlyWhenForced)
{
    Ref<IDispatch> target = byNumber();
    for (const char* member : {"getSize", "getDbSize"}) {
        // Leaving the argument out counts as not forcing. An integer 1 is refused instead of being
        // taken for true.
        EXPECT_EQ(number(target.get(), member, {Value::missing()}), 5) << member;
        EXPECT_EQ(client.call(target.get(), member, {Value(1)}), badObject) << member;
        EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10088", "1"})) << member;
        // Even a true VT_BOOL is refused when it is passed by reference to a variant.
        Value flag = boolean(VARIANT_TRUE);
        EXPECT_EQ(client.call(target.get(), member, {byRefVariant(flag)}), badObject) << member;
    }
    // Written past the session, after the container was counted, so only a recount can find the
    // sixth row.
    database->exec("INSERT INTO customer (custno, name) VALUES ('C6', 'Sachs')");
    // Both members are asked without force before either is forced, so neither of these readings
    // follows a recount.
    for (const char* member : {"getSize", "getDbSize"})
        EXPECT_EQ(number(target.get(), member, {boolean(VARIANT_FALSE)}), 5) << member;
    for (const char* member : {"getSize", "getDbSize"})
        EXPECT_EQ(number(target.get(), member, {boolean(VARIANT_TRUE)}), 6) << member;
    // The forced recount also changes what Count reports.
    EXPECT_EQ(number(target.get(), "Count"), 6);
}

TEST_P(DataContainerTest, NavigationWalksTheContainerAndAnswersNothingPastItsEnds)
{
    Ref<IDispatch> target = byNumber();
    EXPECT_EQ(numberOf(target.get(), "lastObject"), "C5");
    // Moving to the last of five objects leaves the current index at 4, since positions start at
    // 0.
    EXPECT_EQ(number(target.get(), "currentIndex"), 4);
    EXPECT_EQ(numberOf(target.get(), "nextObject"), "Nothing");
    EXPECT_EQ(numberOf(target.get(), "firstObject"), "C1");
    EXPECT_EQ(numberOf(target.get(), "prevObject"), "Nothing");
    // Stepping off either end answers nothing but does not spoil the container: firstObject finds
    // C1 again.
    EXPECT_EQ(numberOf(target.get(), "firstObject"), "C1");
    // Reads every row in before the walk, which then visits them one by one. The size limit in the
    // loop ends it if nextObject never runs out.
    ASSERT_EQ(client.call(target.get(), "expand"), S_OK);
    std::vector<std::string> walked{numberOf(target.get(), "firstObject")};
    for (std::string next = numberOf(target.get(), "nextObject"); next != "Nothing" && walked.size() < 10;
         next = numberOf(target.get(), "nextObject"))
        walked.push_back(next);
    EXPECT_EQ(walked, plain(" ORDER BY custno"));

    ASSERT_EQ(client.put(target.get(), "transactionBehavior", Value(5)), S_OK);
    EXPECT_EQ(number(target.get(), "transactionBehavior"), 5);
    ASSERT_EQ(client.put(target.get(), "fixedScrollWindow", boolean(VARIANT_TRUE)), S_OK);
    EXPECT_EQ(number(target.get(), "fixedScrollWindow"), -1);
    // Only VARIANT_TRUE (-1) switches the fixed window on. A boolean holding 1 switches it off, so
    // it reads back as 0.
    ASSERT_EQ(client.put(target.get(), "fixedScrollWindow", boolean(1)), S_OK);
    EXPECT_EQ(number(target.get(), "fixedScrollWindow"), 0);
}

// ---- Contents ----

TEST_P(DataContainerTest, InsertAtPutsANewObjectFirstForTheNextConfirm)
{
    Ref<IDispatch> target = byNumber();
    // Measured first because only the changes matter: making the customer adds one entry, and
    // inserting it into the container takes that entry out again.
    const std::int32_t scratch = scratchCount();
    Ref<IDispatch> added = newCustomer("C0", "Abel");
    EXPECT_EQ(scratchCount(), scratch + 1);
    ASSERT_EQ(client.call(target.get(), "insertAt", {Value(0), Value(added.get())}), S_OK) << server.trace();
    EXPECT_EQ(scratchCount(), scratch);
    EXPECT_EQ(number(target.get(), "isModified"), -1);
    EXPECT_EQ(forEach(target.get()), (std::vector<std::string>{"C0", "C1", "C2", "C3", "C4", "C5"}));
    EXPECT_EQ(number(target.get(), "getIndexOf", {Value(added.get()), boolean(VARIANT_FALSE), Value::missing()}), 0);
    // The 7 is the same number the business session was started with in prepare(). Only after this
    // confirm is the new row looked for with plain SQL.
    ASSERT_EQ(client.call(session.get(), "confirm", {Value(7)}), S_OK) << server.trace();
    EXPECT_EQ(plain(" WHERE custno = 'C0'", "name"), std::vector<std::string>{"Abel"});
}

TEST_P(DataContainerTest, InsertAtRefusesAnObjectOfAnotherSessionOrNone)
{
    Ref<IDispatch> target = byNumber();
    // The second session needs the same preparation as the first before it can make a customer of
    // its own.
    Ref<IDispatch> otherSession = connectedSession();
    ASSERT_TRUE(otherSession);
    prepare(otherSession.get());
    Ref<IDispatch> foreign = newCustomer("C7", "Other", otherSession.get());
    EXPECT_EQ(client.call(target.get(), "insertAt", {Value(0), Value(foreign.get())}), differentSessions);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10133", "VxDataContainer::insertAt"}));
    EXPECT_EQ(client.call(target.get(), "insertAt", {Value(0), nothing()}), badObject);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10088", "2"}));
    // A refused insert must leave no trace: the container is unmodified with its five objects, and
    // the foreign object is still new.
    EXPECT_EQ(number(target.get(), "isModified"), 0);
    EXPECT_EQ(number(target.get(), "Count"), 5);
    EXPECT_EQ(number(foreign.get(), "isNew"), -1);
    EXPECT_EQ(client.call(otherSession.get(), "confirm", {Value(7)}), S_OK);
    // Confirming the other session stores no C7 row, since the customer was never accepted into a
    // container.
    EXPECT_TRUE(plain(" WHERE custno = 'C7'").empty());
}

TEST_P(DataContainerTest, RemoveAtTakesAnObjectOutOfViewWithoutChangingIt)
{
    Ref<IDispatch> target = byNumber();
    // Valid positions are 0 to 4, so -1 and 5 are tried as the nearest ones outside. Neither
    // attempt may mark the container as modified.
    EXPECT_EQ(client.call(target.get(), "removeAt", {Value(-1)}), improperIndex);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10051", "Customer", "-1"}));
    EXPECT_EQ(number(target.get(), "isModified"), 0);
    EXPECT_EQ(client.call(target.get(), "removeAt", {Value(5)}), improperIndex);
    EXPECT_EQ(failure(), (std::vector<std::string>{"FW:10051", "Customer", "5"}));
    Value second;
    // Fetched before the removal, because afterwards the container no longer delivers this object
    // and its state could not be read.
    ASSERT_EQ(item(target.get(), Value(1), second), S_OK);
    ASSERT_EQ(client.call(target.get(), "removeAt", {Value(1)}), S_OK);
    // The removal is a change to the container alone; the object itself is neither deleted nor
    // modified.
    EXPECT_EQ(number(target.get(), "isModified"), -1);
    EXPECT_EQ(number(second.object(), "isDeleted"), 0);
    EXPECT_EQ(number(second.object(), "isModified"), 0);
    EXPECT_EQ(forEach(target.get()), (std::vector<std::string>{"C1", "C3", "C4", "C5"}));
}

TEST_P(DataContainerTest, ContainerWideChangesReachEveryObject)
{
    Ref<IDispatch> target = byNumber();
    // References to all five objects are collected first, so their flags can be read after the
    // container has been changed as a whole.
    std::vector<Ref<IDispatch>> objects;
    for (std::int32_t at = 0; at < 5; ++at) {
        Value result;
        ASSERT_EQ(item(target.get(), Value(at), result), S_OK);
        objects.push_back(objectOf(result));
    }
    ASSERT_EQ(client.call(target.get(), "setMaster"), S_OK);
    // The master number equals the 7 given to startBwSession in prepare().
    for (const auto& object : objects) EXPECT_EQ(number(object.get(), "getMaster"), 7);
    ASSERT_EQ(client.call(target.get(), "Delete"), S_OK) << server.trace();
    for (const auto& object : objects) EXPECT_EQ(number(object.get(), "isDeleted"), -1);

    std::int32_t image = number(target.get(), "imageNumber");
    for (const char* member : {"undelete", "refill"}) {
        ASSERT_EQ(client.call(target.get(), member), S_OK) << member;
        const std::int32_t next = number(target.get(), "imageNumber");
        // Each of the two calls must raise the image number above the value before it; how far is
        // left open.
        EXPECT_GT(next, image) << member;
        image = next;
    }
    ASSERT_EQ(client.call(session.get(), "cancel", {Value(7)}), S_OK);
    // The deletion was cancelled and never confirmed, so all five rows are still in the table.
    EXPECT_EQ(plain(" ORDER BY custno").size(), 5u);
}

// ---- Lifetime ----

// The last wrapper of a container with purgeOnExit takes it out of the pool,
// so a new fill of the query has a container of its own; without, the
// pooled container with its inserted object is found again.
TEST_P(DataContainerTest, PurgeOnExitDropsThePooledContainerWithItsLastWrapper)
{
    // The order-by is shared by both rounds. The restriction differs, Bonn for the purged round
    // and Ulm for the kept one, so the second round cannot meet the container of the first.
    Ref<IDispatch> order = orderBy("custno");
    for (const bool purge : {true, false}) {
        Ref<IDispatch> sel = selection({{"city", "=", Value(purge ? "Bonn" : "Ulm")}});
        Ref<IDispatch> first = filled(sel.get(), order.get());
        // Here a boolean holding 1 counts as true and reads back as -1, unlike fixedScrollWindow,
        // which accepts VARIANT_TRUE alone.
        ASSERT_EQ(client.put(first.get(), "purgeOnExit", boolean(purge ? 1 : 0)), S_OK);
        EXPECT_EQ(number(first.get(), "purgeOnExit"), purge ? -1 : 0);
        Ref<IDispatch> added = newCustomer(purge ? "C0" : "C00", "Abel");
        ASSERT_EQ(client.call(first.get(), "insertAt", {Value(0), Value(added.get())}), S_OK);
        const std::string id = client.value(first.get(), "Id").text();
        // This was the container's only wrapper, so the purge, if asked for, happens here. The
        // client still holds the inserted customer itself.
        first.reset();
        Ref<IDispatch> again = filled(sel.get(), order.get());
        // The id follows from the query, so it is equal even when the container is a new one. Only
        // the inserted customer tells them apart: counted 0 times after a purge, once without.
        EXPECT_EQ(client.value(again.get(), "Id").text(), id);
        const std::vector<std::string> delivered = forEach(again.get());
        EXPECT_EQ(std::count(delivered.begin(), delivered.end(), purge ? "C0" : "C00"), purge ? 0 : 1)
            << (purge ? "purged" : "kept");
    }
    // Drops the customers inserted above, which were never confirmed.
    ASSERT_EQ(client.call(session.get(), "cancel", {Value(7)}), S_OK);
}

// The container keeps its session alive; the library unloads once every
// container object and enumerator is gone.
TEST_P(DataContainerTest, AContainerOutlivesItsClientsSession)
{
    Ref<IDispatch> target = byNumber();
    // Gives up the client's session reference. The container must still be able to count and to
    // read its rows afterwards.
    session.reset();
    EXPECT_EQ(number(target.get(), "Count"), 5);
    EXPECT_EQ(forEach(target.get()), (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));
    Ref<IEnumVARIANT> walk = enumerator(target.get());
    // From here on the enumerator is all that is left of the container, and it alone has to keep
    // the library loaded and the rows readable.
    target.reset();
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    Value element;
    ULONG fetched = 0;
    ASSERT_EQ(walk->Next(1, &element.get(), &fetched), S_OK);
    EXPECT_EQ(attribute(element.object()), "C1");
    // The delivered object holds a reference into the library as well, so it is released before
    // the unload check.
    element = Value();
    walk.reset();
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

// ---- Enumeration ----

TEST_P(DataContainerTest, NextFillsWhatTheContainerHolds)
{
    // The query has no order, so the three numbers are sorted before the comparison.
    Ref<IDispatch> target = container();
    ASSERT_EQ(client.call(target.get(), "select", {"WHERE custno <= 'C3'", Value::missing(), Value::missing()}),
              S_OK);
    Ref<IEnumVARIANT> walk = enumerator(target.get());
    ASSERT_TRUE(walk);
    VARIANT values[5];
    ULONG fetched = 99;
    // Asking for more than one element without a place for the count is refused, because the
    // caller could not tell how many were filled. The last call of this test shows that a single
    // element may be read that way.
    EXPECT_EQ(walk->Next(2, values, nullptr), E_INVALIDARG);
    // Five are wanted and three exist: the call fills three, reports 3 and answers S_FALSE. The
    // two places left over must be VT_EMPTY.
    EXPECT_EQ(walk->Next(5, values, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    std::vector<std::string> numbers;
    for (VARIANT& value : values) {
        if (value.vt == VT_DISPATCH) numbers.push_back(attribute(value.pdispVal));
        else EXPECT_EQ(value.vt, VT_EMPTY);
        VariantClear(&value);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"C1", "C2", "C3"}));
    // At the end a further call fills nothing and answers S_FALSE with a count of 0. The array can
    // be passed again because each element was cleared.
    EXPECT_EQ(walk->Next(5, values, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(walk->Reset(), S_OK);
    Value one;
    EXPECT_EQ(walk->Next(1, &one.get(), nullptr), S_OK);
    EXPECT_EQ(one.type(), VT_DISPATCH);
}

// Removing C2 leaves C1, C3, C4 and C5, so the second Next delivers C3. Skip(1) then passes over
// C4, and the next element is C5.
TEST_P(DataContainerTest, SkipPassesOverRemovedObjectsAndStopsAtTheLargestPosition)
{
    Ref<IDispatch> target = byNumber();
    ASSERT_EQ(client.call(target.get(), "removeAt", {Value(1)}), S_OK);
    Ref<IEnumVARIANT> walk = enumerator(target.get());
    ASSERT_TRUE(walk);
    Value element;
    ULONG fetched = 0;
    ASSERT_EQ(walk->Next(1, &element.get(), &fetched), S_OK);
    ASSERT_EQ(walk->Next(1, &element.get(), &fetched), S_OK);
    EXPECT_EQ(attribute(element.object()), "C3");
    EXPECT_EQ(walk->Skip(1), S_OK);
    ASSERT_EQ(walk->Next(1, &element.get(), &fetched), S_OK);
    EXPECT_EQ(attribute(element.object()), "C5");
    // Skipping past the end still answers S_OK; only the following Next shows with S_FALSE that
    // nothing is left.
    EXPECT_EQ(walk->Skip(100), S_OK);
    EXPECT_EQ(walk->Next(1, &element.get(), &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Adding counts as large as these to the position could wrap it round to a valid place. The
    // enumerator must stay at the end, as the last Next confirms.
    EXPECT_EQ(walk->Skip(0x7FFFFFFF), S_OK);
    EXPECT_EQ(walk->Skip(0xFFFFFFFF), S_OK);
    EXPECT_EQ(walk->Next(1, &element.get(), &fetched), S_FALSE);
}

TEST_P(DataContainerTest, ACloneGoesOnFromItsOriginalsPositionAlone)
{
    Ref<IDispatch> target = byNumber();
    Ref<IEnumVARIANT> walk = enumerator(target.get());
    ASSERT_TRUE(walk);
    Value element;
    // Two reads put the original behind C2, so both the clone and the original should continue
    // with C3.
    for (int n = 0; n < 2; ++n) ASSERT_EQ(walk->Next(1, &element.get(), nullptr), S_OK);
    IEnumVARIANT* made = nullptr;
    ASSERT_EQ(walk->Clone(&made), S_OK);
    Ref<IEnumVARIANT> clone(made);
    std::vector<std::string> cloned;
    while (clone->Next(1, &element.get(), nullptr) == S_OK) cloned.push_back(attribute(element.object()));
    EXPECT_EQ(cloned, (std::vector<std::string>{"C3", "C4", "C5"}));
    // The clone has run to its end, yet the original still delivers C3: they share a starting
    // point and not a position.
    ASSERT_EQ(walk->Next(1, &element.get(), nullptr), S_OK);
    EXPECT_EQ(attribute(element.object()), "C3");
    // One reference belongs to the client's wrapper and one to the clone. The original enumerator
    // adds none, so the count returns to 1 when the clone is released.
    EXPECT_EQ(number(target.get(), "extRefCount"), 2);
    clone.reset();
    EXPECT_EQ(number(target.get(), "extRefCount"), 1);
}

// Each forEach call obtains an enumerator of its own. If the position were shared, the first inner
// loop would run to the end and the outer one would stop after a single element instead of three.
TEST_P(DataContainerTest, NestedForEachLoopsEachSeeEveryObject)
{
    Ref<IDispatch> target = container();
    ASSERT_EQ(client.call(target.get(), "select", {"WHERE custno <= 'C3'", Value::missing(), Value::missing()}),
              S_OK);
    Ref<IEnumVARIANT> outer = enumerator(target.get());
    ASSERT_TRUE(outer);
    int outerCount = 0;
    Value element;
    while (outerCount < 10 && outer->Next(1, &element.get(), nullptr) == S_OK) {
        ++outerCount;
        EXPECT_EQ(forEach(target.get()).size(), 3u);
    }
    EXPECT_EQ(outerCount, 3);
}

// The enumerator answers IUnknown and IEnumVARIANT with one identity; every
// reference handed out comes back.
TEST_P(DataContainerTest, TheEnumeratorsInterfacesKeepTheCountsAsTheyWere)
{
    Ref<IDispatch> target = byNumber();
    // The baseline for the final check, taken before the enumerator exists, since the enumerator
    // may hold references to the container.
    const ULONG before = countOf(target.get());
    Value made;
    const HRESULT hr = client.binding() == Binding::late ? byDispid(target.get(), -4, {}, &made)
                                                          : client.call(target.get(), "_NewEnum", {}, &made);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(made.type(), VT_UNKNOWN);
    IUnknown* unknown = made.get().punkVal;
    void* asEnum = nullptr;
    void* asUnknown = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IEnumVARIANT, &asEnum), S_OK);
    ASSERT_EQ(static_cast<IUnknown*>(asEnum)->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
    // COM requires one object to answer IUnknown with the same pointer each time, whichever
    // interface is asked.
    EXPECT_EQ(asUnknown, static_cast<void*>(unknown));
    void* other = nullptr;
    // A refused interface must also set the out pointer to null, so that the caller has nothing to
    // release.
    EXPECT_EQ(unknown->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    static_cast<IUnknown*>(asUnknown)->Release();
    static_cast<IUnknown*>(asEnum)->Release();
    // unknown was only borrowed from this variant; replacing the value releases the reference that
    // _NewEnum handed out.
    made = Value();
    EXPECT_EQ(countOf(target.get()), before);
}

// A read of the enumerator runs with the container's session current, so
// its statuses go there, and the session current before stays current.
TEST_P(DataContainerTest, AFailingReadLeavesItsStatusOnTheContainersSession)
{
    Ref<IDispatch> sel = selection();
    Ref<IDispatch> order = orderBy();
    Ref<IDispatch> target = filled(sel.get(), order.get(), "Agent");
    Ref<IEnumVARIANT> walk = enumerator(target.get());
    ASSERT_TRUE(walk);
    // Connected after the enumerator was made, so there is a second session to which the status
    // could wrongly go.
    Ref<IDispatch> otherSession = connectedSession();
    ASSERT_TRUE(otherSession);
    database->exec("DROP TABLE agent");
    // The session's next read sees the table gone (a reader on SQLite
    // keeps its snapshot until it reads again).
    ASSERT_EQ(client.call(session.get(), "refresh"), S_OK);
    // Both queues are emptied after the refresh, so whatever is found later was caused by the Next
    // call alone.
    drainStatuses(session.get());
    drainStatuses(otherSession.get());
    Value element;
    // Starts at 9 so that the 0 below must have been written by Next, even though the call fails.
    ULONG fetched = 9;
    EXPECT_EQ(walk->Next(1, &element.get(), &fetched), E_UNEXPECTED);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(element.type(), VT_EMPTY);
    EXPECT_EQ(drainStatuses(otherSession.get()), 0);
    // The container's session holds at least one status, and the other session holds none.
    EXPECT_GT(drainStatuses(session.get()), 0);
}

}  // namespace
}  // namespace clienttest
