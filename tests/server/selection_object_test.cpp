// The selection object, created by ProgID and called late- and early-bound
// while a session on SQLite or PostgreSQL is current: its restrictions and
// relations, its type and escape text, its clones, and the statuses of its
// failures as the session hands them out, with one session and with two;
// its 16-bit count.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/message_ids.h"
#include "server/connected_client.h"
#include "server/query_object_client.h"

namespace querytest {
namespace {

using clienttest::ConnectedClientTest;
using clienttest::clientParamName;
using odbctest::TestDatabase;

Value text(const char* t) { return Value(t); }
Value number(std::int32_t n) { return Value(n); }

// A restriction read back: attribute, operator, value.
std::vector<Value> restriction(const char* name, const char* op, const char* value)
{
    // The value is expected as text whatever kind was given: the number -7 reads back as "-7", the
    // boolean true as "True".
    return {text(name), text(op), text(value)};
}
// A relation read back: or-flag and brackets as well.
std::vector<Value> relation(const char* name, const char* op, const char* value, std::int32_t orFlag,
                            std::int32_t opening, std::int32_t closing)
{
    // The or-flag is expected as a number, -1 for set and 0 for clear, although the cases hand it
    // in as a boolean.
    return {text(name), text(op), text(value), number(orFlag), number(opening), number(closing)};
}
Step count(std::int16_t n) { return gives("getRestrictionCount", {}, i2(n)); }
Step restrictionAt(std::int16_t at, std::vector<Value> expected)
{
    return reads("getRestriction", {i2(at)}, std::move(expected));
}
Step relationAt(std::int16_t at, std::vector<Value> expected)
{
    return reads("getRelation", {i2(at)}, std::move(expected));
}
Step add(const char* name, const char* op, Value value)
{
    return does("addRestriction", {text(name), text(op), std::move(value)});
}
Step relate(const char* name, const char* op, Value value, Value orFlag, std::int32_t opening, std::int32_t closing)
{
    // The or-flag is a Value, not a number, so that a case can pass boolean(1) beside
    // VARIANT_TRUE; both are expected back as -1.
    return does("addRelation", {text(name), text(op), value, orFlag, number(opening), number(closing)});
}
Step insert(std::int16_t at, const char* name, const char* op, const char* value, Value orFlag,
            std::int32_t opening, std::int32_t closing)
{
    return does("insertRelation",
                {i2(at), text(name), text(op), text(value), orFlag, number(opening), number(closing)});
}
Step failsToInsert(std::int16_t at, const char* op, std::uint32_t id, std::vector<std::string> parameters)
{
    // Attribute, value, flag and brackets stay the same in each call, so the index or the operator
    // decides which failure comes back.
    return fails("insertRelation", {i2(at), text("name"), text(op), text(""), boolean(0), number(0), number(0)}, id,
                 std::move(parameters));
}
std::vector<std::string> badIndex(const char* operation, std::int32_t index)
{
    // The parameters of message 10067: the operation, the index as decimal text and the class. The
    // operation is the one the server reports, which can differ from the member called:
    // getRelation reports "getRestriction" and insertRelation reports "insertRestriction".
    return {operation, std::to_string(index), "VxSelection"};
}

// Gives each test a database and a client from the base class, and adds a query client for calls
// with several arguments and out values. Both clients work under the same test parameter, a pair
// of binding and database.
class SelectionObjectTest : public ConnectedClientTest {
protected:
    SelectionObjectTest() : ConnectedClientTest("object_state") {}

    QueryClient query{std::get<0>(GetParam())};
};

// Two bindings times two databases make four runs of each test.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, SelectionObjectTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(SelectionObjectTest, MembersBuildAndReadRestrictionsAndRelations)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> decimal = createByProgId("VxBcd");
    ASSERT_TRUE(decimal);
    const Value twelveAndAHalf = text("12.5");
    // The decimal gets its value by a late-bound property put in both bindings, since this is
    // preparation and not the call under test. It is used below as a restriction value that must
    // read back as "12.5".
    ASSERT_EQ(sessiontest::lateCall(decimal.get(), "Id", DISPATCH_PROPERTYPUT, {&twelveAndAHalf.get(), 1}, nullptr),
              S_OK);
    Ref<IDispatch> orderBy = createByProgId("VxOrderBy");
    // This variant is handed to byReference by its address, so it has to stay in scope until
    // runCases has finished. The case expects the number behind the reference, 42, as text.
    VARIANT referenced;
    referenced.vt = VT_I4;
    referenced.lVal = 42;
    // The order-by object serves two refusals: wrapped as unknown it is a value without a text
    // (10096), and passed as an object it is no decimal (10088).
    Value unknownValue = unknown(orderBy.get());

    // Every spelling of every operator, read back in the second one.
    Case spellings{"each operator text", {}};
    // The first of each pair is the spelling given, the second the one expected back. Spellings
    // with the same meaning, such as "~" and "LIKE", have to end in the same text, so a reader of
    // the list needs to know one form.
    const std::pair<const char*, const char*> operators[] = {
        {"~", "LIKE"}, {"LIKE", "LIKE"}, {"!~", "NOT LIKE"}, {"NOT LIKE", "NOT LIKE"}, {"==", "="}, {"=", "="},
        {"!=", "<>"},  {"<>", "<>"},     {">", ">"},         {">=", ">="},             {"<", "<"},   {"<=", "<="},
        {"IS NULL", "IS NULL"},         {"IS NOT NULL", "IS NOT NULL"},
    };
    // Follows the index of the next entry. The 14 pairs fill the places 0 to 13, which leaves 14
    // here for the count after the loop.
    std::int16_t at = 0;
    for (const auto& [given, readBack] : operators) {
        // The two null tests take no comparison value: with "x" they are refused with 10087, as a
        // case below shows. They are therefore given an empty text and expected to read back with
        // one.
        const bool nullTest = std::string(given).starts_with("IS ");
        spellings.steps.push_back(add("name", given, text(nullTest ? "" : "Smith")));
        // The increment stands in the step that reads, after the step that adds, so both steps of
        // a round speak of the same entry. Reading at once also shows that the new entry went to
        // the end of the list.
        spellings.steps.push_back(restrictionAt(at++, restriction("name", readBack, nullTest ? "" : "Smith")));
    }
    spellings.steps.push_back(count(at));

    // Indexes and counts in each case start from an empty selection, so a case must not rely on
    // what an earlier one added. Refused calls are followed by a count to show that the list did
    // not change: after three good inserts and five refused ones it is still 3. In the insert
    // case, "b" goes in at 1 behind "a", which shows that an index equal to the count is allowed,
    // and "c" at 0 then moves both up, giving c, a, b.
    const std::vector<Case> cases = {
        {"a new selection",
         {gives("ObjectType", {}, text("VxSelection")), gives("SelectionType", {}, number(VxSelectAll)), count(0),
          gives("likeEscape", {}, text(""))}},
        spellings,
        {"values of each kind as text",
         {add("amount", "=", Value(decimal.get())), restrictionAt(0, restriction("amount", "=", "12.5")),
          add("name", "IS NULL", Value::null()), restrictionAt(1, restriction("name", "IS NULL", "")),
          add("name", "IS NOT NULL", Value()), restrictionAt(2, restriction("name", "IS NOT NULL", "")),
          add("blocked", "=", boolean(VARIANT_TRUE)), restrictionAt(3, restriction("blocked", "=", "True")),
          add("blocked", "=", boolean(0)), restrictionAt(4, restriction("blocked", "=", "False")),
          add("qty", ">", i2(-7)), restrictionAt(5, restriction("qty", ">", "-7")),
          add("qty", "<", byReference(&referenced)), restrictionAt(6, restriction("qty", "<", "42")), count(7)}},
        {"operators refused before anything is added",
         {add("name", "=", text("a")),
          fails("addRestriction", {text("name"), text("like"), text("x")}, 10087, {"like"}),
          fails("addRestriction", {text("name"), text("IS NULL"), text("x")}, 10087, {"IS NULL"}),
          fails("addRelation", {text("name"), text("IS NOT NULL"), text("x"), boolean(-1), number(0), number(0)},
                10087, {"IS NOT NULL"}),
          fails("addRestriction", {text("name"), text(" ="), text("x")}, 10087, {" ="}),
          fails("addRestriction", {text("name"), text(""), text("x")}, 10087, {""}), count(1),
          restrictionAt(0, restriction("name", "=", "a"))}},
        {"values of a type that has no text",
         {fails("addRestriction", {text("name"), text("="), unknownValue}, 10096,
                {"name", "VxSelection::addRestriction"}),
          // The value is converted before the operator is looked at.
          fails("addRelation", {text("name"), text("like"), unknownValue, boolean(0), number(0), number(0)}, 10096,
                {"name", "VxSelection::addRelation"}),
          // An object that is no decimal of this server.
          fails("addRestriction", {text("name"), text("="), Value(orderBy.get())}, 10088, {"1"}), count(0)}},
        {"or-flags and brackets as given",
         {relate("name", "~", text("F%"), boolean(1), -2, 3), relationAt(0, relation("name", "LIKE", "F%", -1, -2, 3)),
          relate("name", "=", text("x"), boolean(0), 0, 0), relationAt(1, relation("name", "=", "x", 0, 0, 0)),
          relate("qty", "<>", number(5), boolean(VARIANT_TRUE), 1, 0),
          relationAt(2, relation("qty", "<>", "5", -1, 1, 0)),
          // Read as a restriction, a relation shows its first three parts.
          restrictionAt(0, restriction("name", "LIKE", "F%"))}},
        {"reads outside the list",
         {add("name", "=", text("a")), fails("getRestriction", {i2(-1)}, 10067, badIndex("getRestriction", -1), 3),
          fails("getRestriction", {i2(1)}, 10067, badIndex("getRestriction", 1), 3),
          fails("getRelation", {i2(-1)}, 10067, badIndex("getRestriction", -1), 6),
          fails("getRelation", {i2(1)}, 10067, badIndex("getRestriction", 1), 6), count(1)}},
        {"inserts",
         {add("a", "=", text("1")), insert(1, "b", "!=", "2", boolean(-1), 1, 0),
          insert(0, "c", "!~", "3*", boolean(0), 0, 1),
          relationAt(0, relation("c", "NOT LIKE", "3*", 0, 0, 1)), relationAt(1, relation("a", "=", "1", 0, 0, 0)),
          relationAt(2, relation("b", "<>", "2", -1, 1, 0)),
          failsToInsert(4, "=", 10067, badIndex("insertRestriction", 4)),
          failsToInsert(-1, "=", 10067, badIndex("insertRestriction", -1)),
          // The index is checked before the operator.
          failsToInsert(4, "like", 10067, badIndex("insertRestriction", 4)),
          failsToInsert(1, "like", 10087, {"like"}),
          fails("insertRelation", {i2(1), text("a"), text("IS NULL"), text("x"), boolean(0), number(0), number(0)},
                10087, {"IS NULL"}),
          count(3)}},
        {"drops",
         {add("a", "=", text("1")), add("b", "=", text("2")),
          fails("dropRelation", {i2(2)}, 10067, badIndex("dropRelation", 2)),
          fails("dropRelation", {i2(-1)}, 10067, badIndex("dropRelation", -1)), count(2), does("dropRelation", {i2(0)}),
          count(1), restrictionAt(0, restriction("b", "=", "2")), does("dropRelation", {i2(0)}), count(0),
          fails("dropRelation", {i2(0)}, 10067, badIndex("dropRelation", 0))}},
        {"selection types",
         {add("a", "=", text("1")), add("b", "=", text("2")), add("c", "=", text("3")),
          putFails("SelectionType", number(VxNonStandardSelect), 10087, {"2"}),
          putFails("SelectionType", number(-1), 10087, {"-1"}), count(3),
          gives("SelectionType", {}, number(VxSelectAll)),
          // Setting the type it already has still clears the list.
          puts("SelectionType", number(VxSelectAll)), count(0), gives("SelectionType", {}, number(VxSelectAll)),
          add("a", "=", text("1")), puts("SelectionType", number(VxSelectNone)), count(0),
          gives("SelectionType", {}, number(VxSelectNone))}},
        {"escape texts kept as given",
         {puts("likeEscape", text("!!")), gives("likeEscape", {}, text("!!")), puts("likeEscape", text("'")),
          gives("likeEscape", {}, text("'")), puts("likeEscape", text("")), gives("likeEscape", {}, text("")),
          puts("likeEscape", text("é")), gives("likeEscape", {}, text("é"))}},
        {"clones are independent copies",
         {puts("likeEscape", text("!")), puts("SelectionType", number(VxSelectNone)),
          relate("name", "~", text("F%"), boolean(0), 1, 0), relate("blocked", "==", text("True"), boolean(-1), 0, 2),
          does("cloneSelection"), onClone(1, add("number", ">=", text("C1003"))), count(2), onClone(1, count(3)),
          onClone(1, gives("likeEscape", {}, text("!"))), onClone(1, gives("SelectionType", {}, number(VxSelectNone))),
          onClone(1, relationAt(0, relation("name", "LIKE", "F%", 0, 1, 0))),
          onClone(1, relationAt(1, relation("blocked", "=", "True", -1, 0, 2))),
          onClone(1, relationAt(2, relation("number", ">=", "C1003", 0, 0, 0))),
          onClone(1, puts("likeEscape", text("#"))), gives("likeEscape", {}, text("!")),
          does("dropRelation", {i2(0)}), onClone(1, count(3)),
          // A clone of a clone.
          onClone(1, does("cloneSelection")), onClone(2, count(3)),
          onClone(2, gives("ObjectType", {}, text("VxSelection")))}},
    };
    // The session is handed over as well, as the failure parameters the cases expect are read from
    // a session and not from the selection.
    runCases(query, "VxSelection", cases, session.get());
}

// The failure's status goes to the session core that is current, whichever
// session the client thinks of.
TEST_P(SelectionObjectTest, FailureStatusGoesToTheCurrentSessionCore)
{
    // Both sessions stay held to the end, so that two cores exist while the selection fails and
    // the status could land on either.
    Ref<IDispatch> a = connectedSession();
    Ref<IDispatch> b = connectedSession();
    ASSERT_TRUE(a && b);
    Ref<IDispatch> selection = createByProgId("VxSelection");
    // Session B was used last; a call of A makes A current.
    EXPECT_EQ(client.call(a.get(), "ObjectType"), S_OK);
    // The selection is given no session in this call or when it is created. The operator is
    // refused because "like" in small letters is not one of the accepted spellings, a failure that
    // needs no data from either database.
    EXPECT_EQ(query.call(selection.get(), "addRestriction", {text("name"), text("like"), text("x")}).hr,
              answerOf(10087));
    // B is looked at first and for the absence of this error alone, since the test makes no claim
    // about what else B may report.
    const Reported onB = lastFailure(b.get());
    EXPECT_NE(onB.errorId, "FW:10087");
    const Reported onA = lastFailure(a.get());
    EXPECT_EQ(onA.errorId, "FW:10087");
    // The parameter is the refused operator itself, which proves that the entry belongs to this
    // call.
    EXPECT_EQ(onA.parameters, std::vector<std::string>{"like"});
}

// Above 32767 relations the count cannot travel as a 16-bit number; each
// entry still reads by its index.
TEST_P(SelectionObjectTest, CountBeyondSixteenBitsIsReportedNotWrapped)
{
    // No entry line for each of the many calls.
    server.setTrace(0);
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> selection = createByProgId("VxSelection");
    // 32767, the highest value a signed 16-bit number holds. The test fills the list exactly up to
    // it, and then goes one further.
    const std::int32_t limit = std::numeric_limits<std::int16_t>::max();
    // The counter has 32 bits because it has to reach 32767 and be compared there; the entries
    // made take the indexes 0 to 32766.
    for (std::int32_t i = 0; i < limit; ++i) {
        // An ASSERT, so that the test ends at the first call that fails instead of reporting
        // thousands of failures with the same cause.
        ASSERT_EQ(query.call(selection.get(), "addRelation",
                             {text("n"), text("="), number(i), boolean(0), number(0), number(0)})
                      .hr,
                  S_OK);
    }
    // The last count that fits is still answered, so the limit itself is no error.
    Answer counted = query.call(selection.get(), "getRestrictionCount");
    EXPECT_EQ(counted.hr, S_OK);
    EXPECT_TRUE(sameValue(counted.result, i2(32767)));
    // The entry number 32768 is accepted: the list has no limit at this point, just the number
    // that reports its length. Its texts differ from the others so that it can be recognised when
    // read by index.
    ASSERT_EQ(query.call(selection.get(), "addRelation", {text("last"), text("<"), text("z"), boolean(0), number(0),
                                                          number(0)})
                  .hr,
              S_OK);
    counted = query.call(selection.get(), "getRestrictionCount");
    EXPECT_EQ(counted.hr, answerOf(10067));
    // The result stays empty. A count cut down to 16 bits would have come out as -32768, which a
    // client could take for an answer.
    EXPECT_EQ(counted.result.type(), VT_EMPTY);
    const Reported reported = lastFailure(session.get());
    EXPECT_EQ(reported.errorId, "FW:10067");
    // The true count travels in the error's parameters as text, where 32768 has room.
    EXPECT_EQ(reported.parameters, (std::vector<std::string>{"getRestrictionCount", "32768", "VxSelection"}));
    // Entry 32768 has the index 32767, which a 16-bit argument can still carry, so this is the
    // last entry that can be addressed. The 3 is the number of out values: attribute, operator and
    // value.
    const Answer last = query.call(selection.get(), "getRestriction", {i2(32767)}, 3);
    EXPECT_EQ(last.hr, S_OK);
    EXPECT_EQ(last.out[0].text(), "last");
    EXPECT_EQ(last.out[1].text(), "<");
    EXPECT_EQ(last.out[2].text(), "z");
}

}  // namespace
}  // namespace querytest
