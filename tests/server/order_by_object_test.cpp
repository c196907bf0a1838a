// The order-by object, created by ProgID and called late- and early-bound
// while a session on SQLite or PostgreSQL is current: its ordering
// attributes with alias and direction, replacement, its type, its clones,
// and the statuses of its failures as the session hands them out; its 16-bit
// count.
#include <gtest/gtest.h>

#include <limits>
#include <string>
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

// The expected value is a VT_I2 because sameValue compares the type before the number; a VT_I4 of
// the same value would not match.
Step count(std::int16_t n) { return gives("getAttributeCount", {}, i2(n)); }
// The direction comes back as a long, 0 or -1, whatever nonzero flag went in: an attribute added
// with 1 is expected to read as -1.
Step attributeAt(std::int16_t at, const char* name, std::int32_t ascend)
{
    return reads("getOrderingAttribute", {i2(at)}, {text(name), number(ascend)});
}
// addOrderingAttribute with replaceExisting left out.
Step add(const char* name, VARIANT_BOOL ascend) { return does("addOrderingAttribute", {text(name), boolean(ascend)}); }
// The replace value is passed on as given, so cases can send other types, or Value::missing(),
// which the early binding also substitutes when the argument is left out.
Step add(const char* name, VARIANT_BOOL ascend, Value replace)
{
    return does("addOrderingAttribute", {text(name), boolean(ascend), std::move(replace)});
}
// The refusal is reported with the single parameter "3", and the replace value is the third
// argument of the call. Name and direction are valid here, so only that value can be the cause.
Step refusedReplace(Value replace)
{
    return fails("addOrderingAttribute", {text("name"), boolean(-1), std::move(replace)}, VxMsgBadObject, {"3"});
}
// The operation is given by the caller because the reported name can differ from the member
// called: dropOrderingAttribute reports dropOrderingAttr.
std::vector<std::string> badIndex(const char* operation, std::int32_t index)
{
    return {operation, std::to_string(index), "VxOrderBy"};
}

class OrderByObjectTest : public ConnectedClientTest {
protected:
    OrderByObjectTest() : ConnectedClientTest("object_state") {}

    // The first test parameter is the binding, so the same steps run through IDispatch or through
    // the vtable.
    QueryClient query{std::get<0>(GetParam())};
};

// Two bindings times two databases give four runs of each test.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, OrderByObjectTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(OrderByObjectTest, MembersBuildAndReadOrderingAttributes)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    // byReference stores only the address of this VARIANT, so it must stay alive until runCases
    // has finished.
    VARIANT replaceTrue;
    replaceTrue.vt = VT_BOOL;
    replaceTrue.boolVal = VARIANT_TRUE;

    // Steps within a case build on each other, while each case starts with a new object. In the
    // insert case the list grows from a to a, x.b, then c, a, x.b, then c, a, x.b, a; dropping 0
    // and then 2 leaves a, x.b. An insert index may equal the count, which appends: with two
    // entries, reads and drops accept 0 to 1 but inserts 0 to 2, so 3 is the first one refused.
    const std::vector<Case> cases = {
        {"a new order-by",
         {gives("ObjectType", {}, text("VxOrderBy")), gives("OrderByType", {}, number(VxOrderByKeyAscending)),
          count(0)}},
        {"names with and without aliases",
         {add("a.name", 0), add("name", VARIANT_TRUE), add("a.b.c", 1), attributeAt(0, "a.name", 0),
          attributeAt(1, "name", -1), attributeAt(2, "a.b.c", -1), count(3)}},
        {"the same name twice, without and with replaceExisting",
         {add("x", VARIANT_TRUE), add("x", 0, boolean(VARIANT_TRUE)), count(1), attributeAt(0, "x", 0),
          add("x", VARIANT_TRUE), count(2), attributeAt(1, "x", -1)}},
        {"replacing the first entry of the same alias and name",
         {add("name", 0), add("name", 0), add("name", VARIANT_TRUE, boolean(VARIANT_TRUE)), count(2),
          attributeAt(0, "name", -1), attributeAt(1, "name", 0),
          // The alias is part of the match, and the comparison is exact.
          add("c.name", 0), add("c.name", VARIANT_TRUE, boolean(VARIANT_TRUE)), count(3), attributeAt(0, "name", -1),
          attributeAt(2, "c.name", -1), add("d.name", VARIANT_TRUE, boolean(VARIANT_TRUE)),
          add("Name", 0, boolean(VARIANT_TRUE)), count(5), attributeAt(3, "d.name", -1), attributeAt(4, "Name", 0)}},
        {"replaceExisting that is no VT_BOOL -1",
         {add("name", VARIANT_TRUE), refusedReplace(i2(1)), refusedReplace(number(-1)), refusedReplace(text("True")),
          refusedReplace(Value()), refusedReplace(Value::null()),
          // Not even a VARIANT by reference is followed.
          refusedReplace(byReference(&replaceTrue)), count(1),
          // Any other VT_BOOL value appends.
          add("name", 0, boolean(1)), add("name", 0, boolean(0)), count(3), attributeAt(0, "name", -1),
          add("name", 0, Value::missing()), count(4)}},
        {"order-by types",
         {add("a", VARIANT_TRUE), add("b", 0), putFails("OrderByType", number(VxNonStandardOrderBy), 10087, {"4"}),
          putFails("OrderByType", number(-1), 10087, {"-1"}), count(2),
          gives("OrderByType", {}, number(VxOrderByKeyAscending)), puts("OrderByType", number(VxOrderByAttributes)),
          count(0), gives("OrderByType", {}, number(VxOrderByAttributes)), add("a", VARIANT_TRUE),
          // The same type again still drops the attributes.
          puts("OrderByType", number(VxOrderByAttributes)), count(0), add("a", VARIANT_TRUE),
          puts("OrderByType", number(VxUnOrdered)), count(0), gives("OrderByType", {}, number(VxUnOrdered)),
          puts("OrderByType", number(VxOrderByKeyDescending)),
          gives("OrderByType", {}, number(VxOrderByKeyDescending))}},
        {"indexes outside the list",
         {add("a", VARIANT_TRUE), add("b", 0),
          fails("getOrderingAttribute", {i2(2)}, 10067, badIndex("getOrderingAttribute", 2), 2),
          fails("getOrderingAttribute", {i2(-1)}, 10067, badIndex("getOrderingAttribute", -1), 2),
          fails("dropOrderingAttribute", {i2(2)}, 10067, badIndex("dropOrderingAttr", 2)),
          fails("dropOrderingAttribute", {i2(-1)}, 10067, badIndex("dropOrderingAttr", -1)),
          fails("insertOrderingAttribute", {i2(-1), text("c"), boolean(0)}, 10067, badIndex("insertOrderingAttr", -1)),
          fails("insertOrderingAttribute", {i2(3), text("c"), boolean(0)}, 10067, badIndex("insertOrderingAttr", 3)),
          count(2)}},
        {"inserts and drops",
         {add("a", VARIANT_TRUE), does("insertOrderingAttribute", {i2(1), text("x.b"), boolean(0)}),
          does("insertOrderingAttribute", {i2(0), text("c"), boolean(1)}),
          // An insert never replaces.
          does("insertOrderingAttribute", {i2(3), text("a"), boolean(0)}), count(4), attributeAt(0, "c", -1),
          attributeAt(1, "a", -1), attributeAt(2, "x.b", 0), attributeAt(3, "a", 0),
          does("dropOrderingAttribute", {i2(0)}), count(3), attributeAt(0, "a", -1),
          does("dropOrderingAttribute", {i2(2)}), count(2), attributeAt(1, "x.b", 0)}},
        {"clones are independent copies",
         {puts("OrderByType", number(VxOrderByAttributes)), add("a.name", 0), add("qty", VARIANT_TRUE),
          does("cloneOrderBy"), onClone(1, add("id", VARIANT_TRUE)), count(2), onClone(1, count(3)),
          onClone(1, gives("OrderByType", {}, number(VxOrderByAttributes))), onClone(1, attributeAt(0, "a.name", 0)),
          onClone(1, attributeAt(1, "qty", -1)), onClone(1, attributeAt(2, "id", -1)),
          onClone(1, puts("OrderByType", number(VxUnOrdered))), gives("OrderByType", {}, number(VxOrderByAttributes)),
          count(2), attributeAt(1, "qty", -1), onClone(1, does("cloneOrderBy")),
          onClone(2, gives("OrderByType", {}, number(VxUnOrdered)))}},
    };
    // With the session passed in, the error id and parameters of each failing step are read back
    // before the next step runs.
    runCases(query, "VxOrderBy", cases, session.get());
}

// Above 32767 ordering attributes the count cannot travel as a 16-bit
// number; each entry still reads by its index.
TEST_P(OrderByObjectTest, CountBeyondSixteenBitsIsReportedNotWrapped)
{
    // No entry line for each of the many calls.
    server.setTrace(0);
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> orderBy = createByProgId("VxOrderBy");
    const std::int32_t limit = std::numeric_limits<std::int16_t>::max();
    // With replaceExisting left out, equal names are appended, so this fills indexes 0 to 32766.
    // The assertion ends the test at the first failure instead of repeating it thousands of times.
    for (std::int32_t i = 0; i < limit; ++i)
        ASSERT_EQ(query.call(orderBy.get(), "addOrderingAttribute", {text("n"), boolean(0)}).hr, S_OK);
    // Exactly 32767 entries is the largest count that still fits and must succeed.
    Answer counted = query.call(orderBy.get(), "getAttributeCount");
    EXPECT_EQ(counted.hr, S_OK);
    EXPECT_TRUE(sameValue(counted.result, i2(32767)));
    // This is entry 32768, at index 32767, the highest index a 16-bit argument can express. Its
    // name and direction differ from the filler so that the read at the end cannot be satisfied by
    // another entry.
    ASSERT_EQ(query.call(orderBy.get(), "addOrderingAttribute", {text("t.last"), boolean(-1)}).hr, S_OK);
    counted = query.call(orderBy.get(), "getAttributeCount");
    EXPECT_EQ(counted.hr, answerOf(10067));
    // The status is read before the next call on the order-by, because set 1 stands for the call
    // just made.
    const Reported reported = lastFailure(session.get());
    EXPECT_EQ(reported.errorId, "FW:10067");
    // The parameter carries the full count; wrapped to 16 bits it would read -32768.
    EXPECT_EQ(reported.parameters, (std::vector<std::string>{"getAttributeCount", "32768", "VxOrderBy"}));
    // The failed count leaves the list usable. The 2 reserves the places for the name and
    // direction that are read from out below.
    const Answer last = query.call(orderBy.get(), "getOrderingAttribute", {i2(32767)}, 2);
    EXPECT_EQ(last.hr, S_OK);
    EXPECT_EQ(last.out[0].text(), "t.last");
    EXPECT_EQ(last.out[1].number(), -1);
}

}  // namespace
}  // namespace querytest
