/*
 * Checks the standard validations that makeProperty builds from texts such as N_INT_RANGE#0;1,
 * where a name is followed by arguments separated by semicolons. A fixture keeps a current session
 * whose status queue collects the messages, and compares three outputs of a check with expected
 * ones: the returned code, the flag in the result holder and the queued statuses with their
 * parameters. Tables of cases go through a helper that gives each case a fresh queue, while the
 * other tests call evaluate or evaluateForObject directly and look at the newest status. The last
 * tests cover lists of validations, the factory's cache and the sharing of result objects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/property.h"
#include "foundation/session_link.h"
#include "foundation/status_queue.h"
#include "foundation/validation_property.h"
#include "property_doubles.h"

namespace {

// Builds the code a failed check returns: the message id with bit 31 set, which makes the value
// negative. Id 5, for example, becomes 0x80000005. The detour through unsigned keeps the bit
// operation off signed values.
std::int32_t codeOf(std::int32_t id) { return static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(id)); }

// The message ids queued on a session, oldest first.
std::vector<std::int32_t> queuedIds(const NBaSessionLink& session)
{
    // The list has its newest status at the head, so walking from the head and inserting each id
    // at the front turns the order round to oldest first. The mask strips bit 31, leaving plain
    // message ids that can be compared with the constants.
    std::vector<std::int32_t> out;
    const NBaStatusPtrList& list = session.statusQueue().getStatuses();
    NBaStatusPtrList::Position pos = list.getHeadPosition();
    while (pos) out.insert(out.begin(), static_cast<std::int32_t>(list.getNext(pos)->getCode() & 0x7FFFFFFFu));
    return out;
}

// One row of a test table, filled by position in the braces, so the member order must match the
// rows.
struct Case {
    const char* text;                  // the validation
    const char* value;                 // the text under test
    // When it is not 0, the expected code is codeOf(failId) and the expected flag is 0.
    std::int32_t failId;               // 0: passes
    // May hold more than failId, because the number parser can queue its own status before the
    // check adds the final one.
    std::vector<std::int32_t> queued;  // every message id queued, oldest first
};

// The fixture owns the session that receives the statuses and keeps it current for the whole test.
class ValidationTest : public ::testing::Test {
protected:
    // Single validations are cached by the factory beyond one test, so the cache is emptied before
    // and after each test to keep tests independent of their order.
    void SetUp() override { cleanupStdProperties(); }
    void TearDown() override { cleanupStdProperties(); }

    // Goes through the same factory as real validation texts, so it may return a cached object, a
    // new list or a plain property, depending on the text.
    static SPtr<NBaProperty> make(const std::string& text)
    {
        SPtr<NBaProperty> property;
        makeProperty(propIdValidation, text, property);
        return property;
    }

    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the free function.
    std::vector<std::int32_t> queuedIds() const { return ::queuedIds(*session); }
    // Reads the head of the list, which is the latest status. A check must have queued something
    // first; after a passing check this still shows the previous failure.
    std::vector<std::string> newestParameters() const
    {
        return session->statusQueue().getStatuses().getHead()->getParameters();
    }
    // A fresh session with an empty queue.
    void clearQueue()
    {
        // The order matters: the scope ends while the old session still exists, then the session
        // is replaced, and only then is the new one made current. Replacing the session first
        // would leave the scope holding a pointer to a destroyed object.
        current.reset();
        session = std::make_unique<NBaSessionLink>();
        current = std::make_unique<ScopedCurrentSession>(session.get());
    }

    // Runs each case through evaluate on a fresh queue: the answer, the
    // outcome flag and the queued statuses.
    void run(TestAttribute& attribute, const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            // Names the validation and value in failure output, since all rows share the same
            // assertion lines.
            SCOPED_TRACE(std::string(c.text) + " / " + c.value);
            clearQueue();
            SPtr<NBaProperty> property = make(c.text);
            // Rejects a text that silently fell back to a plain property, which would pass every
            // value. A failed ASSERT leaves only this helper, so the remaining rows are skipped
            // but the calling test goes on.
            ASSERT_TRUE(property->IsKindOf(QYX_RUNTIME_CLASS(NBaStdValProp)));
            // Starts empty for each row, so the check has to supply a result object itself, for
            // failures as well as passes.
            SPtr<NBaPropRes> result;
            const std::int32_t code = property->evaluate(result, &attribute, c.value);
            EXPECT_EQ(code, c.failId == 0 ? 0 : codeOf(c.failId));
            ASSERT_TRUE(result);
            EXPECT_EQ(result->getType(), NBaPropRes::typeBool);
            EXPECT_EQ(result->getBool(), c.failId == 0 ? 1 : 0);
            EXPECT_EQ(queuedIds(), c.queued);
        }
    }

    // Declared before the scope that points to it, so it is created first and destroyed last.
    std::unique_ptr<NBaSessionLink> session = std::make_unique<NBaSessionLink>();
    std::unique_ptr<ScopedCurrentSession> current = std::make_unique<ScopedCurrentSession>(session.get());
};

}  // namespace

// Both ends of a range are inclusive. As upper bound, MAX lets 1000000 through but max does not,
// so the keyword is case-sensitive. In patterns, * accepts the rest of the text while ? needs
// exactly one character, which is why A?C rejects AC. N_MATCH_ONE_OF without arguments is still a
// validation, but has nothing that C could match.
TEST_F(ValidationTest, RangesAndPatternsPassOrReportTheirMessage)
{
    TestAttribute attribute("Qty", "Order");
    attribute.domainType = 3;
    run(attribute, {
                       {"N_INT_RANGE#0;1", "0", 0, {}},
                       {"N_INT_RANGE#0;1", "1", 0, {}},
                       {"N_INT_RANGE#0;1", "1x", 0, {}},  // read as 1
                       {"N_INT_RANGE#0;1", "", 0, {}},    // read as 0
                       {"N_INT_RANGE#0;1", "2", VxMsgValIntRange, {VxMsgValIntRange}},
                       {"N_INT_RANGE#0;1", "-1", VxMsgValIntRange, {VxMsgValIntRange}},
                       {"N_INT_RANGE#5;MAX", "1000000", 0, {}},
                       {"N_INT_RANGE#5;MAX", "4", VxMsgValIntRange, {VxMsgValIntRange}},
                       {"N_INT_RANGE#5;max", "1000000", VxMsgValIntRange, {VxMsgValIntRange}},
                       {"N_MATCH_ONE#A*", "ABC", 0, {}},
                       {"N_MATCH_ONE#A*", "abc", VxMsgValMatchOne, {VxMsgValMatchOne}},
                       {"N_MATCH_ONE#A?C", "ABC", 0, {}},
                       {"N_MATCH_ONE#A?C", "AC", VxMsgValMatchOne, {VxMsgValMatchOne}},
                       {"N_MATCH_ONE_OF#A;B", "B", 0, {}},
                       {"N_MATCH_ONE_OF#A;B", "C", VxMsgValMatchOneOf, {VxMsgValMatchOneOf}},
                       {"N_MATCH_ONE_OF", "C", VxMsgValMatchOneOf, {VxMsgValMatchOneOf}},
                   });
}

// The parameter order is part of what is tested, since message texts refer to parameters by
// position. The second constructor argument, Order, comes before the attribute name in each list.
TEST_F(ValidationTest, FailureStatusesCarryTheirParametersInOrder)
{
    TestAttribute attribute("Qty", "Order");
    SPtr<NBaPropRes> result;
    EXPECT_EQ(make("N_INT_RANGE#0;1")->evaluate(result, &attribute, "2"), codeOf(VxMsgValIntRange));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"0", "1", "2", "Order", "Qty"}));

    // The allowed texts are joined with a comma and a blank into a single parameter, so the count
    // stays at four however many alternatives there are.
    EXPECT_NE(make("N_MATCH_ONE_OF#A;B")->evaluate(result, &attribute, "C"), 0);
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"A, B", "C", "Order", "Qty"}));

    // The limit is inclusive: abc has exactly three characters and passes. The next text takes six
    // bytes but also counts as three.
    attribute.length = 3;
    EXPECT_EQ(make("N_LENGTH")->evaluate(result, &attribute, "abc"), 0);
    // UTF-8 texts are measured in characters.
    EXPECT_EQ(make("N_LENGTH")->evaluate(result, &attribute, "\xC3\xA4\xC3\xB6\xC3\xBC"), 0);
    // Here the limit comes last, after the names, unlike the range message, which starts with its
    // bounds.
    EXPECT_EQ(make("N_LENGTH")->evaluate(result, &attribute, "abcd"), codeOf(VxMsgLengthViolation));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"abcd", "Order", "Qty", "3"}));
    // Without a known length there is nothing to exceed.
    attribute.length = -1;
    EXPECT_EQ(make("N_LENGTH")->evaluate(result, &attribute, "any length at all"), 0);
    attribute.length = 3;

    EXPECT_EQ(make("N_INT16")->evaluate(result, &attribute, "40000"), codeOf(VxMsgValInt16));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"40000", "Order", "Qty"}));

    // Every status of a failed test is an error (bit 31 set).
    EXPECT_NE(session->statusQueue().getStatuses().getHead()->getCode() & 0x80000000u, 0u);
}

// The ends of each integer range are tested from both sides. 2147483648 also queues VxMsgOverflow,
// because converting it to a 32-bit integer already fails, while 32768 and 65536 convert and are
// refused only by the 16-bit check. A fraction such as 1.5 is refused rather than rounded, with no
// extra status.
TEST_F(ValidationTest, IntegerFormsKeepTheirBounds)
{
    TestAttribute attribute("Qty", "Order");
    attribute.domainType = 3;
    run(attribute, {
                       {"N_INT16", "32767", 0, {}},
                       {"N_INT16", "-32767", 0, {}},
                       // The lower bound is -32767, not -32768.
                       {"N_INT16", "-32768", VxMsgValInt16, {VxMsgValInt16}},
                       {"N_INT16", "32768", VxMsgValInt16, {VxMsgValInt16}},
                       {"N_INT16", "1.5", VxMsgValInt16, {VxMsgValInt16}},
                       // The decimal class's own status stays before the test's.
                       {"N_INT16", "abc", VxMsgValInt16, {VxMsgBadNumericString, VxMsgValInt16}},
                       {"N_UINT16", "0", 0, {}},
                       {"N_UINT16", "65535", 0, {}},
                       {"N_UINT16", "-1", VxMsgValUInt16, {VxMsgValUInt16}},
                       {"N_UINT16", "65536", VxMsgValUInt16, {VxMsgValUInt16}},
                       {"N_INT32", "2147483647", 0, {}},
                       {"N_INT32", "-2147483648", 0, {}},
                       {"N_INT32", "2147483648", VxMsgValInt32, {VxMsgOverflow, VxMsgValInt32}},
                       {"N_INT32", "1.5", VxMsgValInt32, {VxMsgValInt32}},
                   });
}

TEST_F(ValidationTest, DecimalCheckAppliesScaleThenPrecision)
{
    TestAttribute currency("Price", "Order");
    currency.domainType = 10;
    currency.domainSubtype = 2;
    // The limits come from the attribute's properties, not from the validation text. With scale 4,
    // 12.3456 just fits and 12.34567 has one decimal too many. The 20-digit text also exceeds the
    // scale but queues only VxMsgValBcd, so it is refused before the scale test.
    currency.properties.setProperty(propIdPrecision, "19");
    currency.properties.setProperty(propIdScale, "4");
    run(currency, {
                      {"N_BCD", "12.3456", 0, {}},
                      {"N_BCD", "12.34567", VxMsgValBcd, {VxMsgScaleOverflow, VxMsgValBcd}},
                      // More than 18 significant digits cannot be kept.
                      {"N_BCD", "1234567890.1234567891", VxMsgValBcd, {VxMsgValBcd}},
                      {"N_BCD", "x", VxMsgValBcd, {VxMsgBadNumericString, VxMsgValBcd}},
                  });

    TestAttribute narrow("Rate", "Order");
    narrow.domainType = 4;
    narrow.domainSubtype = 2;
    // 12.3 uses exactly the three digits and one decimal allowed. 123.45 has two decimals, and
    // even with one decimal it would need four digits, so both limits are broken. 1.25 lies inside
    // the range 0.5 to 1.5 but fails on its scale, so the range message does not appear.
    narrow.properties.setProperty(propIdPrecision, "3");
    narrow.properties.setProperty(propIdScale, "1");
    run(narrow, {
                    {"N_BCD", "12.3", 0, {}},
                    // Both overflows are queued for one text.
                    {"N_BCD", "123.45", VxMsgValBcd, {VxMsgScaleOverflow, VxMsgPrecisionOverflow, VxMsgValBcd}},
                    {"N_BCD_RANGE#0.5;1.5", "1.2", 0, {}},
                    // The decimal check comes first.
                    {"N_BCD_RANGE#0.5;1.5", "1.25", VxMsgValBcd, {VxMsgScaleOverflow, VxMsgValBcd}},
                    {"N_BCD_RANGE#0.5;1.5", "1.6", VxMsgValBcdRange, {VxMsgValBcdRange}},
                });

    // A floating domain has no scale test; other domains neither test.
    TestAttribute floating("Factor", "Order");
    // Differs from the previous attribute's domain only in the subtype, which is enough to switch
    // the scale test off: 1.2345 passes despite scale 1.
    floating.domainType = 4;
    floating.domainSubtype = 4;
    floating.properties.setProperty(propIdPrecision, "10");
    floating.properties.setProperty(propIdScale, "1");
    TestAttribute text("Code", "Order");
    text.domainType = 2;
    // A precision of 1 would refuse 1.2345 if it were applied; passing shows that this domain
    // ignores it. The range is still tested with 1.25, which lies inside it.
    text.properties.setProperty(propIdPrecision, "1");
    run(floating, {{"N_BCD", "1.2345", 0, {}}, {"N_BCD_RANGE#0.5;MAX", "99999", 0, {}}});
    run(text, {{"N_BCD", "1.2345", 0, {}}, {"N_BCD_RANGE#0.5;1.5", "1.25", 0, {}}});
}

// The format applies to the value and to the constant in the validation text alike, so both are
// written day first here. 31.02.2024 fits the format but is no calendar day and fails.
TEST_F(ValidationTest, DatesAndTimesParseByTheAttributesFormat)
{
    TestAttribute day("Due", "Order");
    day.domainType = 5;
    day.properties.setProperty(propIdDbFormat, "%d.%m.%Y");
    TestAttribute clock("At", "Order");
    clock.domainType = 6;
    clock.properties.setProperty(propIdDbFormat, "%H:%M:%S");
    // The constant 99.99.2024 is reported as VxMsgValDateCondition, apart from a bad value or a
    // failed comparison. A missing constant and the word today both give VxMsgAfterAssertion in
    // this form of the check.
    run(day, {
                 {"N_DATE", "05.01.2024", 0, {}},
                 {"N_DATE", "2024-01-05", VxMsgValDate, {VxMsgValDate}},
                 {"N_DATE", "31.02.2024", VxMsgValDate, {VxMsgValDate}},
                 {"N_DATE#>=;01.01.2024", "05.01.2024", 0, {}},
                 {"N_DATE#>=;01.01.2024", "31.12.2023", VxMsgValDateCompare, {VxMsgValDateCompare}},
                 {"N_DATE#==;99.99.2024", "05.01.2024", VxMsgValDateCondition, {VxMsgValDateCondition}},
                 {"N_DATE#>=", "05.01.2024", VxMsgAfterAssertion, {VxMsgAfterAssertion}},
                 {"N_DATE#>=;today", "05.01.2024", VxMsgAfterAssertion, {VxMsgAfterAssertion}},
             });
    run(clock, {
                   {"N_TIME", "13:45:00", 0, {}},
                   {"N_TIME", "25:00:00", VxMsgValTime, {VxMsgValTime}},
                   // Times have no comparison; an invalid time is reported first.
                   {"N_TIME#>;12:00:00", "13:45:00", VxMsgAfterAssertion, {VxMsgAfterAssertion}},
                   {"N_TIME#>;12:00:00", "99:00:00", VxMsgValTime, {VxMsgValTime}},
               });
    TestAttribute stamp("Stamp", "Order");
    // The whole format must match, so a date without a time is refused. N_TIMESTAMP takes no
    // arguments: even a valid value ends in VxMsgAfterAssertion once one is given.
    stamp.properties.setProperty(propIdDbFormat, "%Y-%m-%d %H:%M:%S");
    run(stamp, {
                   {"N_TIMESTAMP", "2024-01-05 13:45:00", 0, {}},
                   {"N_TIMESTAMP", "2024-01-05", VxMsgValTimestamp, {VxMsgValTimestamp}},
                   {"N_TIMESTAMP#x", "2024-01-05 13:45:00", VxMsgAfterAssertion, {VxMsgAfterAssertion}},
               });
}

// With no format on the attribute, year-month-day and hour:minute:second are expected, for
// constants too. 05.01.2024, accepted above through the attribute's own format, fails here.
TEST_F(ValidationTest, DatesAndTimesWithoutADbformatParseByTheStandardFormats)
{
    TestAttribute day("Due", "Order");
    day.domainType = 5;
    TestAttribute clock("At", "Order");
    clock.domainType = 6;
    TestAttribute stamp("Stamp", "Order");
    stamp.domainType = 7;
    run(day, {
                 {"N_DATE", "2024-01-05", 0, {}},
                 {"N_DATE", "garbage", VxMsgValDate, {VxMsgValDate}},
                 {"N_DATE", "05.01.2024", VxMsgValDate, {VxMsgValDate}},
                 {"N_DATE#>=;2024-01-01", "2023-12-31", VxMsgValDateCompare, {VxMsgValDateCompare}},
             });
    run(clock, {
                   {"N_TIME", "13:45:00", 0, {}},
                   {"N_TIME", "garbage", VxMsgValTime, {VxMsgValTime}},
                   {"N_TIME", "", VxMsgValTime, {VxMsgValTime}},
               });
    run(stamp, {
                   {"N_TIMESTAMP", "2024-01-05 13:45:00", 0, {}},
                   {"N_TIMESTAMP", "garbage", VxMsgValTimestamp, {VxMsgValTimestamp}},
               });
    // The last table row leaves its status in the queue; clearing it ensures that the parameters
    // read below come from this call.
    clearQueue();
    SPtr<NBaPropRes> result;
    ASSERT_EQ(make("N_TIME")->evaluate(result, &clock, "garbage"), codeOf(VxMsgValTime));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"garbage", "Order", "At"}));
}

// A comparison takes exactly an operator and a constant; one argument or three give
// VxMsgAfterAssertion. The unknown operator => fails as a comparison even though 5 is above 0. For
// N_UINT16 the constant -1 wraps to 65535, so 65534 is less than it. -1.4 fails <= -1.5 because it
// is the larger number.
TEST_F(ValidationTest, ComparisonsWithAConstant)
{
    TestAttribute attribute("Qty", "Order");
    attribute.domainType = 3;
    run(attribute, {
                       {"N_INT16#>=;0", "5", 0, {}},
                       {"N_INT16#>=;0", "-5", VxMsgValInt16Condition, {VxMsgValInt16Condition}},
                       {"N_INT16#>=", "5", VxMsgAfterAssertion, {VxMsgAfterAssertion}},
                       {"N_INT16#>=;0;1", "5", VxMsgAfterAssertion, {VxMsgAfterAssertion}},
                       {"N_INT16#=>;0", "5", VxMsgValInt16Condition, {VxMsgValInt16Condition}},
                       // The basic check runs first.
                       {"N_INT16#>=;0", "x", VxMsgValInt16, {VxMsgBadNumericString, VxMsgValInt16}},
                       // Unsigned orderings: -1 is 65535.
                       {"N_UINT16#<;-1", "65534", 0, {}},
                       {"N_UINT16#!=;1", "1", VxMsgValUInt16Condition, {VxMsgValUInt16Condition}},
                       {"N_INT32#<;100000", "99999", 0, {}},
                       {"N_INT32#<;100000", "100000", VxMsgValInt32Condition, {VxMsgValInt32Condition}},
                       {"N_BCD#>;1.5", "1.51", 0, {}},
                       {"N_BCD#<=;-1.5", "-1.4", VxMsgValBcdCondition, {VxMsgValBcdCondition}},
                       // A constant that is no number fails the comparison.
                       {"N_BCD#==;-", "1", VxMsgValBcdCondition, {VxMsgBadNumericString, VxMsgValBcdCondition}},
                   });
    SPtr<NBaPropRes> result;
    clearQueue();
    make("N_INT16#>=;0")->evaluate(result, &attribute, "-5");
    // The operator and constant come first, then the value and the names.
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{">=", "0", "-5", "Order", "Qty"}));
}

TEST_F(ValidationTest, ValueSetMembershipIsExact)
{
    TestAttribute attribute("State", "Order");
    attribute.properties.setProperty(propIdValueSet, "N_CONST_SET#0;1;2;3");
    // One check object serves several attributes, since the allowed values are read from the
    // attribute passed to each call.
    SPtr<NBaProperty> check = make("N_CHECK_VALUESET");
    SPtr<NBaPropRes> result;
    EXPECT_EQ(check->evaluate(result, &attribute, "2"), 0);
    EXPECT_EQ(check->evaluate(result, &attribute, "4"), codeOf(VxMsgValCheckValueSet));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"0, 1, 2, 3", "4", "Order", "State"}));

    TestAttribute empty("State", "Order");
    empty.properties.setProperty(propIdValueSet, "N_CONST_SET");
    // An empty list refuses even the empty text, so having no entries does not mean having no
    // restriction.
    EXPECT_EQ(check->evaluate(result, &empty, ""), codeOf(VxMsgValCheckValueSet));
    EXPECT_EQ(check->evaluate(result, &empty, "0"), codeOf(VxMsgValCheckValueSet));

    // A value set that is no list allows nothing.
    TestAttribute plain("State", "Order");
    plain.properties.setProperty(propIdValueSet, "0;1");
    EXPECT_EQ(check->evaluate(result, &plain, "0"), codeOf(VxMsgValCheckValueSet));

    // For an object, the value set is evaluated for the object.
    TestObject object({&empty, &attribute});
    // Position 1 selects the attribute whose set contains 3. Position 0 holds the one with the
    // empty set, so mixing up positions would fail here.
    EXPECT_EQ(check->evaluateForObject(&object, 1, result, "3"), 0);
    // The double records the property ids it is asked for; the last one proves that the value set
    // was fetched from this attribute.
    EXPECT_EQ(attribute.askedIds.back(), propIdValueSet);
}

// In the object form the second argument can name another attribute, whose current text becomes
// the operand. Messages still name the attribute being checked.
TEST_F(ValidationTest, ObjectComparisonsTakeTheOperandFromAnotherAttribute)
{
    TestAttribute start("Start", "Order");
    start.properties.setProperty(propIdDbFormat, "%Y-%m-%d");
    start.properties.setProperty(propIdValidation, "N_DATE#<=;End");
    TestAttribute end("End", "Order");
    end.properties.setProperty(propIdDbFormat, "%Y-%m-%d");
    TestAttribute qty("Qty", "Order");
    TestAttribute limit("Limit", "Order");
    TestObject object({&start, &end, &qty, &limit});
    // The texts are matched to the attributes by position: 0 is Start, 1 is End, 2 is Qty and 3 is
    // Limit. The numeric arguments below use these positions.
    object.current = {"2024-01-01", "2024-03-31", "5", "10"};

    SPtr<NBaProperty> dateCheck = make("N_DATE#<=;End");
    SPtr<NBaPropRes> result;
    EXPECT_EQ(dateCheck->evaluateForObject(&object, 0, result, "2024-02-01"), 0);
    // Only End was loaded, at position 1; the value of Start was passed in by the caller and needs
    // no loading.
    EXPECT_EQ(object.loaded, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(dateCheck->evaluateForObject(&object, 0, result, "2024-04-01"), codeOf(VxMsgValDateCompare));
    // The operand parameter is the text found in End, not the attribute name written in the
    // validation.
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"<=", "2024-03-31", "2024-04-01", "Order", "Start"}));
    EXPECT_EQ(result->getBool(), 0);

    // The other attribute's text must be a valid date.
    object.current[1] = "soon";
    // The value itself is a valid date here; it is the operand that cannot be parsed, hence a
    // different message from a failed comparison.
    EXPECT_EQ(dateCheck->evaluateForObject(&object, 0, result, "2024-02-01"), codeOf(VxMsgValDateCondition));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"soon", "Order", "Start"}));
    // A value that is no date fails the comparison.
    object.current[1] = "2024-03-31";
    // Differs from plain N_DATE through evaluate, which reports an unparsable value as
    // VxMsgValDate.
    EXPECT_EQ(dateCheck->evaluateForObject(&object, 0, result, "someday"), codeOf(VxMsgValDateCompare));

    // Numbers: a constant or another attribute, which must pass the same check.
    SPtr<NBaProperty> numberCheck = make("N_INT16#<=;Limit");
    EXPECT_EQ(numberCheck->evaluateForObject(&object, 2, result, "7"), 0);
    EXPECT_EQ(numberCheck->evaluateForObject(&object, 2, result, "11"), codeOf(VxMsgValInt16Condition));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"<=", "10", "11", "Order", "Qty"}));
    object.current[3] = "99999";
    // 7 is a good value, but the operand 99999 is outside the 16-bit range, so the basic message
    // appears instead of the comparison one. Its parameters combine the operand's text with the
    // name Qty, not Limit.
    EXPECT_EQ(numberCheck->evaluateForObject(&object, 2, result, "7"), codeOf(VxMsgValInt16));
    EXPECT_EQ(newestParameters(), (std::vector<std::string>{"99999", "Order", "Qty"}));
    // An operand that reads as a number is used as a constant, not looked up as an attribute name;
    // -4 is below -3 and passes.
    EXPECT_EQ(make("N_INT16#<=;-3")->evaluateForObject(&object, 2, result, "-4"), 0);
    EXPECT_EQ(make("N_INT16#<=")->evaluateForObject(&object, 2, result, "1"), codeOf(VxMsgAfterAssertion));
    // x is no date either, yet the missing operand is what gets reported, so the argument count is
    // tested before the value.
    EXPECT_EQ(make("N_DATE#<=")->evaluateForObject(&object, 0, result, "x"), codeOf(VxMsgAfterAssertion));

    // An unknown attribute name is raised by the object's class.
    EXPECT_THROW(make("N_INT16#<;Nope")->evaluateForObject(&object, 2, result, "1"), NBaException);
    EXPECT_THROW(make("N_DATE#<;Nope")->evaluateForObject(&object, 0, result, "2024-01-01"), NBaException);
}

TEST_F(ValidationTest, ListsRunTheirItemsInTextOrder)
{
    TestAttribute attribute("Code", "Order");
    attribute.length = 3;
    // The character with value 1 separates the items of a list, leaving # and ; free for the
    // arguments within each item.
    const std::string text = std::string("N_LENGTH") + '\x01' + "N_INT16";
    SPtr<NBaProperty> list = make(text);
    ASSERT_TRUE(list->IsKindOf(QYX_RUNTIME_CLASS(NBaStdValListProp)));
    EXPECT_EQ(list->getId(), propIdValidation);
    EXPECT_EQ(list->getText(), text);
    const NBaStdValListProp& items = static_cast<const NBaStdValListProp&>(*list);
    ASSERT_EQ(items.getItems().getSize(), 2);
    // The items are the shared validations of their texts; the list is new each time.
    EXPECT_EQ(items.getItems().getAt(0).get(), make("N_LENGTH").get());
    EXPECT_EQ(items.getItems().getAt(1).get(), make("N_INT16").get());
    EXPECT_NE(make(text).get(), list.get());

    SPtr<NBaPropRes> result;
    // A negative code ends the list: N_INT16 does not run.
    EXPECT_EQ(list->evaluate(result, &attribute, "1234"), codeOf(VxMsgLengthViolation));
    EXPECT_EQ(queuedIds(), (std::vector<std::int32_t>{VxMsgLengthViolation}));
    clearQueue();
    // abc has three characters and passes N_LENGTH, so the list goes on to N_INT16, which queues
    // two statuses for it.
    EXPECT_EQ(list->evaluate(result, &attribute, "abc"), codeOf(VxMsgValInt16));
    EXPECT_EQ(queuedIds(), (std::vector<std::int32_t>{VxMsgBadNumericString, VxMsgValInt16}));
    EXPECT_EQ(list->evaluate(result, &attribute, "12"), 0);
    EXPECT_EQ(result->getBool(), 1);

    // An item that is no validation passes every value.
    SPtr<NBaProperty> withUnknown = make(std::string("N_NOPE") + '\x01' + "N_INT16");
    clearQueue();
    EXPECT_EQ(withUnknown->evaluate(result, &attribute, "7"), 0);
    EXPECT_EQ(withUnknown->evaluate(result, &attribute, "x"), codeOf(VxMsgValInt16));
    EXPECT_EQ(static_cast<const NBaStdValListProp&>(*withUnknown).getItems().getAt(0)->getText(), "N_NOPE");

    // The object form runs the items' object forms.
    TestObject object({&attribute});
    EXPECT_EQ(list->evaluateForObject(&object, 0, result, "1234"), codeOf(VxMsgLengthViolation));
}

TEST_F(ValidationTest, TheFactoryCachesSingleValidationsAndFallsBackToAPlainProperty)
{
    EXPECT_EQ(make("N_INT16").get(), make("N_INT16").get());
    EXPECT_TRUE(make("N_INT16")->IsKindOf(QYX_RUNTIME_CLASS(NBaStdValProp)));
    // Holding the old object keeps its address occupied, so the inequality after the cleanup
    // really shows a new object and not reused memory.
    SPtr<NBaProperty> before = make("N_INT16");
    cleanupStdProperties();
    EXPECT_NE(make("N_INT16").get(), before.get());

    // Unknown names and wrong argument counts make plain properties, which
    // pass every value with their text as result.
    TestAttribute attribute;
    // Each text breaks one rule: a range with one bound, an argument where none is taken, or a
    // name in lower case. None of them is an error at creation, so a misspelt validation checks
    // nothing.
    for (const char* text : {"N_INT_RANGE#1", "N_LENGTH#3", "N_TRUE#x", "N_CHECK_VALUESET#a", "n_int16"}) {
        SCOPED_TRACE(text);
        SPtr<NBaProperty> plain = make(text);
        EXPECT_FALSE(plain->IsKindOf(QYX_RUNTIME_CLASS(NBaStdValProp)));
        EXPECT_EQ(plain->getId(), propIdValidation);
        SPtr<NBaPropRes> result;
        EXPECT_EQ(plain->evaluate(result, &attribute, "anything"), 0);
        // The string type tells this result apart from the boolean one that a real validation
        // returns.
        EXPECT_EQ(result->getType(), NBaPropRes::typeString);
    }
}

TEST_F(ValidationTest, OneResultHolderIsReusedButASharedResultIsNeverChanged)
{
    TestAttribute attribute("Qty", "Order");
    SPtr<NBaProperty> int16 = make("N_INT16");
    SPtr<NBaPropRes> result(new NBaPropResBool(1));
    // The raw address is kept to show that the check writes into the caller's object while nobody
    // else shares it, on failure and on success.
    NBaPropRes* own = result.get();
    EXPECT_NE(int16->evaluate(result, &attribute, "x"), 0);
    EXPECT_EQ(result.get(), own);
    EXPECT_EQ(result->getBool(), 0);
    EXPECT_EQ(int16->evaluate(result, &attribute, "1"), 0);
    EXPECT_EQ(result.get(), own);
    EXPECT_EQ(result->getBool(), 1);

    // N_TRUE keeps its result and hands out the shared object ...
    SPtr<NBaProperty> always = make("N_TRUE");
    SPtr<NBaPropRes> holder;
    EXPECT_EQ(always->evaluate(holder, &attribute, "x"), 0);
    NBaPropRes* shared = holder.get();
    SPtr<NBaPropRes> again;
    // N_TRUE looks at neither object nor position, so a null object is allowed. The second, empty
    // holder receives the same object as the first.
    EXPECT_EQ(always->evaluateForObject(nullptr, 0, again, "y"), 0);
    EXPECT_EQ(again.get(), shared);
    // ... which a later failure through the same holder does not overwrite.
    EXPECT_NE(int16->evaluate(holder, &attribute, "x"), 0);
    // Because two holders and the property refer to the shared object, the failing check has to
    // put a new one into this holder. Writing 0 into the old one would turn each later N_TRUE
    // answer into a failure.
    EXPECT_NE(holder.get(), shared);
    EXPECT_EQ(holder->getBool(), 0);
    EXPECT_EQ(again->getBool(), 1);

    // Also not when a list hands it from an N_TRUE item to the next one.
    SPtr<NBaProperty> list = make(std::string("N_TRUE") + '\x01' + "N_INT16");
    SPtr<NBaPropRes> listResult;
    EXPECT_NE(list->evaluate(listResult, &attribute, "x"), 0);
    EXPECT_EQ(listResult->getBool(), 0);
    EXPECT_EQ(again->getBool(), 1);
}
