/*
 * Checks the standard properties: nil constants, booleans, value sets, defaults and the optimistic
 * check. Each test makes a property from an id and a rule text and evaluates it, either for an
 * attribute or for an object with an attribute index; the answer is 0 or a negative code, with the
 * value in a result holder. Results that depend on nothing but the rule text are kept and handed
 * out again, while those that depend on the attribute, the clock or the object are worked out
 * anew. Errors are also queued on the current session, where the tests read them.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "current_session.h"
#include "foundation/bcd.h"
#include "foundation/message_ids.h"
#include "foundation/nil_const.h"
#include "foundation/property.h"
#include "foundation/session_link.h"
#include "foundation/status_queue.h"
#include "platform/datetime.h"
#include "property_doubles.h"

namespace {

class StdPropertyTest : public ::testing::Test {
protected:
    // Standard properties are shared and keep results, so they are cleared before and after each
    // test; otherwise a result kept by one test could answer in the next.
    void SetUp() override { cleanupStdProperties(); }
    void TearDown() override { cleanupStdProperties(); }

    static SPtr<NBaProperty> make(std::int32_t id, const std::string& text)
    {
        SPtr<NBaProperty> property;
        makeProperty(id, text, property);
        return property;
    }
    // "untouched" comes back if there is no result or if it wrote no string, which keeps both
    // cases apart from an empty text.
    static std::string textOf(const SPtr<NBaPropRes>& result)
    {
        std::string text = "untouched";
        if (result) result->getString(text);
        return text;
    }
    // Gives null both for a missing result and for one that hands out no nil constant, so callers
    // check it before use.
    static SPtr<NBwNilConst> nilOf(const SPtr<NBaPropRes>& result)
    {
        SPtr<NBwNilConst> nil;
        if (result) result->getNil(nil);
        return nil;
    }
    // The statuses queued so far, newest first: codes and parameters.
    std::vector<std::uint32_t> queuedCodes() const
    {
        std::vector<std::uint32_t> out;
        NBaStatusPtrList::Position pos = session.statusQueue().getStatuses().getHeadPosition();
        while (pos) out.push_back(session.statusQueue().getStatuses().getNext(pos)->getCode());
        return out;
    }
    std::vector<std::string> newestParameters() const
    {
        // Needs at least one queued status: the head of an empty list is null and would be
        // followed here.
        return session.statusQueue().getStatuses().getHead()->getParameters();
    }
    // Bit 31 makes the id negative as a signed number, so a failed evaluation can be told by a
    // value below 0.
    static std::int32_t codeOf(std::int32_t id) { return static_cast<std::int32_t>(0x80000000u | id); }

    NBaSessionLink session;
    ScopedCurrentSession current{&session};
};

// --- Nil constants and nil properties -------------------------------------

TEST_F(StdPropertyTest, NilConstantsCarryTheirTextAndFlags)
{
    // A nil constant built without arguments has no value at all, unlike the one with an empty
    // text further down, which has one.
    NBwNilConst none;
    std::string text = "x";
    none.getText(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(none.hasValue(), 0);
    EXPECT_EQ(none.setAllowed(), 0);
    EXPECT_EQ(none.getSetAllowed(), 0);

    // The second argument comes back from setAllowed and the third from getSetAllowed.
    NBwNilConst zero("0", 1, 0);
    zero.getText(text);
    EXPECT_EQ(text, "0");
    EXPECT_EQ(zero.hasValue(), 1);
    EXPECT_EQ(zero.setAllowed(), 1);
    EXPECT_EQ(zero.getSetAllowed(), 0);

    NBwNilConst empty("", 0, 0);
    text = "x";
    empty.getText(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(empty.hasValue(), 1);
    EXPECT_TRUE(empty.IsKindOf(QYX_RUNTIME_CLASS(NBwNil)));

    // One character long, so it cannot be mixed up with an empty nil text, which is a valid value.
    EXPECT_EQ(nilMarker.size(), 1u);
    EXPECT_EQ(nilMarker[0], '\x01');
    EXPECT_NE(nilMarker, "");
}

TEST_F(StdPropertyTest, NilTokensMakeTheirConstants)
{
    struct Case {
        const char* text;
        std::string nilText;
        std::int32_t setAllowed;
        std::int32_t getSetAllowed;
    };
    // What follows the # is the nil text and may be empty. N_SET_NOT_ALLOWED takes no text and
    // gives the marker instead. Only N_GET_SET_ALLOWED sets both flags.
    const Case cases[] = {
        {"N_GET_ALLOWED#0", "0", 0, 0},       {"N_GET_ALLOWED#", "", 0, 0},
        {"N_SET_ALLOWED#-1", "-1", 1, 0},     {"N_GET_SET_ALLOWED#x", "x", 1, 1},
        {"N_SET_NOT_ALLOWED", nilMarker, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SPtr<NBaProperty> property = make(propIdNil, c.text);
        ASSERT_EQ(property->GetRuntimeClass()->className, std::string("NBaStdNilProp"));
        SPtr<NBaPropRes> result;
        // These tokens carry their whole answer in the rule text, so no attribute is needed.
        EXPECT_EQ(property->evaluate(result, nullptr, ""), 0);
        EXPECT_EQ(result->getType(), NBaPropRes::typeNil);
        SPtr<NBwNilConst> nil = nilOf(result);
        ASSERT_TRUE(nil);
        std::string text;
        nil->getText(text);
        EXPECT_EQ(text, c.nilText);
        EXPECT_EQ(nil->hasValue(), 1);
        EXPECT_EQ(nil->setAllowed(), c.setAllowed);
        EXPECT_EQ(nil->getSetAllowed(), c.getSetAllowed);

        // Kept: later evaluations, with or without an object, give the same result.
        SPtr<NBaPropRes> again;
        EXPECT_EQ(property->evaluateForObject(nullptr, 0, again, ""), 0);
        EXPECT_EQ(again.get(), result.get());
    }
}

TEST_F(StdPropertyTest, NilGetDefaultTakesTheDefaultOfEachAttribute)
{
    // The nil property reads its text from the attribute's own default: "0" here, an empty text
    // for N_NIL_DEFAULT, and "000" for a default without a token.
    TestAttribute withZero("Count");
    withZero.properties.setProperty(propIdDefault, "N_CONST_DEFAULT#0");
    withZero.properties.setProperty(propIdNil, "N_GET_DEFAULT");
    TestAttribute withNil("Name");
    withNil.properties.setProperty(propIdDefault, "N_NIL_DEFAULT");
    withNil.properties.setProperty(propIdNil, "N_GET_DEFAULT");
    TestAttribute withText("Code");
    withText.properties.setProperty(propIdDefault, "000");
    withText.properties.setProperty(propIdNil, "N_GET_DEFAULT");

    // All three share one nil property object ...
    SPtr<NBaProperty> shared = withZero.properties.find(propIdNil);
    ASSERT_EQ(withNil.properties.find(propIdNil).get(), shared.get());
    // ... and each gets the nil text of its own default, in any order.
    struct Case {
        TestAttribute* attribute;
        const char* nilText;
    };
    // The first attribute comes round again at the end, so an answer kept from another attribute
    // would be noticed.
    const Case cases[] = {{&withZero, "0"}, {&withNil, ""}, {&withText, "000"}, {&withZero, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute->name);
        SPtr<NBaPropRes> result;
        EXPECT_EQ(shared->evaluate(result, c.attribute, ""), 0);
        SPtr<NBwNilConst> nil = nilOf(result);
        ASSERT_TRUE(nil);
        std::string text = "x";
        nil->getText(text);
        EXPECT_EQ(text, c.nilText);
        EXPECT_EQ(nil->setAllowed(), 0);
        EXPECT_EQ(nil->getSetAllowed(), 0);
    }

    // For an object, the attribute of the index.
    TestObject object({&withNil, &withZero});
    SPtr<NBaPropRes> result;
    // Attribute indexes count from 0, so 1 means withZero and its "0".
    EXPECT_EQ(shared->evaluateForObject(&object, 1, result, ""), 0);
    std::string text;
    nilOf(result)->getText(text);
    EXPECT_EQ(text, "0");
}

TEST_F(StdPropertyTest, AnErrorRaisedDuringAnEvaluationBecomesItsAnswer)
{
    TestAttribute failing("Broken");
    // Makes the attribute raise an error when the nil property asks it for its default.
    failing.raiseOnProperty = VxMsgBadObject;
    SPtr<NBaProperty> property = make(propIdNil, "N_GET_DEFAULT");
    SPtr<NBaPropRes> keep(new NBaPropResString("before"));
    SPtr<NBaPropRes> result = keep;
    std::int32_t code = 0;
    // The raised error must not leave evaluate; its code becomes the return value, and the status
    // stays queued.
    EXPECT_NO_THROW(code = property->evaluate(result, &failing, ""));
    EXPECT_EQ(code, codeOf(VxMsgBadObject));
    EXPECT_EQ(queuedCodes().front(), static_cast<std::uint32_t>(codeOf(VxMsgBadObject)));
    // On an error the caller's holder still points to the result it had before.
    EXPECT_EQ(result.get(), keep.get());

    // A bad index of the object is answered the same way.
    TestObject object({});
    // The object has no attributes, so index 5 lies outside.
    EXPECT_NO_THROW(code = property->evaluateForObject(&object, 5, result, ""));
    EXPECT_EQ(code, codeOf(VxMsgBadIndex));
}

// --- Booleans and value sets -----------------------------------------------

TEST_F(StdPropertyTest, BooleanAndValueSetResultsAreKept)
{
    struct Case {
        std::int32_t id;
        const char* text;
        std::int32_t flag;
    };
    for (const Case& c : {Case{propIdMandatory, "N_TRUE", 1}, Case{propIdMandatory, "N_FALSE", 0},
                          Case{propIdTrim, "N_TRUE", 1}, Case{propIdTrim, "N_FALSE", 0}}) {
        SCOPED_TRACE(c.text);
        SPtr<NBaProperty> property = make(c.id, c.text);
        SPtr<NBaPropRes> first;
        SPtr<NBaPropRes> second;
        EXPECT_EQ(property->evaluate(first, nullptr, ""), 0);
        EXPECT_EQ(property->evaluateForObject(nullptr, 0, second, ""), 0);
        EXPECT_EQ(first->getType(), NBaPropRes::typeBool);
        EXPECT_EQ(first->getBool(), c.flag);
        // Compares the pointers, not the values: both ways of evaluating hand out one kept result.
        EXPECT_EQ(first.get(), second.get());
    }

    SPtr<NBaProperty> values = make(propIdValueSet, "N_CONST_SET#0;1;2;3");
    SPtr<NBaPropRes> first;
    SPtr<NBaPropRes> second;
    EXPECT_EQ(values->evaluate(first, nullptr, ""), 0);
    EXPECT_EQ(values->evaluateForObject(nullptr, 0, second, ""), 0);
    // Without this stop, a result that is not a string array would be followed as a null pointer.
    ASSERT_NE(first->getStringArray(), nullptr);
    EXPECT_EQ(first->getStringArray()->getArray(), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(first.get(), second.get());

    SPtr<NBaPropRes> empty;
    // Without a # the set is empty, but the array is there and has a count of 0.
    make(propIdValueSet, "N_CONST_SET")->evaluate(empty, nullptr, "");
    ASSERT_NE(empty->getStringArray(), nullptr);
    EXPECT_EQ(empty->getStringArray()->getCount(), 0);
}

// --- Defaults ----------------------------------------------------------------

TEST_F(StdPropertyTest, DefaultConstantsAndNilDefaults)
{
    SPtr<NBaProperty> zero = make(propIdDefault, "N_CONST_DEFAULT#0");
    ASSERT_EQ(zero->GetRuntimeClass()->className, std::string("NBaStdDefProp"));
    SPtr<NBaPropRes> first;
    SPtr<NBaPropRes> second;
    EXPECT_EQ(zero->evaluate(first, nullptr, ""), 0);
    EXPECT_EQ(zero->evaluate(second, nullptr, ""), 0);
    EXPECT_EQ(textOf(first), "0");
    // A constant default is built once and then shared.
    EXPECT_EQ(first.get(), second.get());

    SPtr<NBaPropRes> emptyText;
    make(propIdDefault, "N_CONST_DEFAULT#")->evaluate(emptyText, nullptr, "");
    EXPECT_EQ(textOf(emptyText), "");

    // "N_NIL_DEFAULT" leaves the caller's holder empty, whatever it held.
    SPtr<NBaPropRes> held(new NBaPropResString("old"));
    // An empty holder with the answer 0 means "no default"; the old result must not survive, or it
    // would be taken for one.
    EXPECT_EQ(make(propIdDefault, "N_NIL_DEFAULT")->evaluate(held, nullptr, ""), 0);
    EXPECT_FALSE(held);
}

TEST_F(StdPropertyTest, ClockDefaultsFormatNowByTheAttribute)
{
    using qyx::platform::DateTime;
    TestAttribute date("Placed");
    date.properties.setProperty(propIdDbFormat, "%Y-%m-%d");
    TestAttribute time("At");
    time.properties.setProperty(propIdDbFormat, "%H.%M.%S");

    // The day may change between this line and the evaluation, so the result may match the date
    // read before or the one read after.
    const std::string before = DateTime::GetCurrentTime().Format("%Y-%m-%d");
    SPtr<NBaProperty> today = make(propIdDefault, "N_SYSTEM_DATE");
    SPtr<NBaPropRes> first;
    SPtr<NBaPropRes> second;
    EXPECT_EQ(today->evaluate(first, &date, ""), 0);
    const std::string after = DateTime::GetCurrentTime().Format("%Y-%m-%d");
    EXPECT_TRUE(textOf(first) == before || textOf(first) == after) << textOf(first);
    // The default goes through the attribute's formatting and passes 5 as the type; the timestamp
    // passes 7 below.
    EXPECT_EQ(date.formattedTypes, (std::vector<std::int32_t>{5}));
    // The clock is read again on every evaluation.
    EXPECT_EQ(today->evaluate(second, &date, ""), 0);
    EXPECT_NE(first.get(), second.get());

    struct Case {
        const char* text;
        TestAttribute* attribute;
        const char* pattern;
    };
    // With an attribute its own format applies, here dots between the parts of the time. Without
    // one a fixed form is used for each of the three tokens.
    const Case cases[] = {
        {"N_SYSTEM_TIME", &time, R"(\d\d\.\d\d\.\d\d)"},
        {"N_SYSTEM_DATE", nullptr, R"(\d{4}-\d\d-\d\d)"},
        {"N_SYSTEM_TIME", nullptr, R"(\d\d:\d\d:\d\d)"},
        {"N_SYSTEM_TIMESTAMP", nullptr, R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SPtr<NBaPropRes> result;
        EXPECT_EQ(make(propIdDefault, c.text)->evaluate(result, c.attribute, ""), 0);
        EXPECT_TRUE(std::regex_match(textOf(result), std::regex(c.pattern))) << textOf(result);
    }
    TestObject object({&date, &time});
    SPtr<NBaPropRes> stamp;
    // Index 1 picks the time attribute, whose last recorded type is checked next.
    EXPECT_EQ(make(propIdDefault, "N_SYSTEM_TIMESTAMP")->evaluateForObject(&object, 1, stamp, ""), 0);
    EXPECT_EQ(time.formattedTypes.back(), 7);
}

TEST_F(StdPropertyTest, MapDefaultsTakeTheAttributesMaps)
{
    TestAttribute flag("Active");
    flag.properties.setProperty(propIdTrueMap, "1");
    flag.properties.setProperty(propIdFalseMap, "no");
    SPtr<NBaPropRes> result;
    EXPECT_EQ(make(propIdDefault, "N_TRUE_MAP")->evaluate(result, &flag, ""), 0);
    EXPECT_EQ(textOf(result), "1");
    EXPECT_EQ(make(propIdDefault, "N_FALSE_MAP")->evaluate(result, &flag, ""), 0);
    EXPECT_EQ(textOf(result), "no");
    // Each default asks for its own map and not for the other one.
    EXPECT_EQ(flag.askedIds, (std::vector<std::int32_t>{propIdTrueMap, propIdFalseMap}));
}

// --- Optimistic check ----------------------------------------------------------

class OptCheckTest : public StdPropertyTest {
protected:
    // Evaluates the rule for index 1, the amount; index 0 is the key.
    std::int32_t check(const char* rule, SPtr<NBaPropRes>& result)
    {
        return make(propIdOptimistic, rule)->evaluateForObject(&object, 1, result, "");
    }
    // Sets the three versions the rules compare: the value as first read, the one now in the
    // database, and the one in the object. The key is the same in all of them, so only the amount
    // can differ.
    void values(const char* before, const char* latest, const char* current)
    {
        object.before = std::vector<std::string>{"K1", before};
        object.latest = {"K1", latest};
        object.current = {"K1", current};
    }

    TestAttribute key{"Id"};
    TestAttribute amount{"Amount", "Order"};
    // Holds pointers to the two attributes, so they are declared before it and outlive it.
    TestObject object{{&key, &amount}};
};

TEST_F(OptCheckTest, WithoutAnObjectTheCheckReportsAnAssertion)
{
    SPtr<NBaProperty> property = make(propIdOptimistic, "N_FORCE_IDENTICAL");
    SPtr<NBaPropRes> keep(new NBaPropResString("before"));
    SPtr<NBaPropRes> result = keep;
    // The rule compares versions of an object, so an evaluation for an attribute alone has nothing
    // to work on and fails.
    EXPECT_EQ(property->evaluate(result, &amount, ""), codeOf(VxMsgAfterAssertion));
    EXPECT_EQ(result.get(), keep.get());
    EXPECT_EQ(queuedCodes(), (std::vector<std::uint32_t>{0x80000000u | VxMsgAfterAssertion}));

    // "N_NONE" reports it too until an object evaluation kept its true result.
    SPtr<NBaProperty> none = make(propIdOptimistic, "N_NONE");
    EXPECT_EQ(none->evaluate(result, &amount, ""), codeOf(VxMsgAfterAssertion));
    SPtr<NBaPropRes> kept;
    EXPECT_EQ(none->evaluateForObject(&object, 1, kept, ""), 0);
    EXPECT_EQ(kept->getBool(), 1);
    // The same call now succeeds, because the true result kept by the object evaluation answers
    // it.
    EXPECT_EQ(none->evaluate(result, &amount, ""), 0);
    EXPECT_EQ(result.get(), kept.get());
}

TEST_F(OptCheckTest, RulesOnAChangedDatabaseValue)
{
    struct Case {
        const char* rule;
        const char* before;
        const char* latest;
        const char* current;
        bool modified;
        bool deleted;
        std::int32_t messageId;  // 0: passes
        const char* setTo;       // nullptr: nothing set
    };
    // N_ADD_DIFFS adds the user's change to the database value: 15 + (12 - 10) = 17, and 9 + (1 -
    // 10.25) = -0.25. N_NO_UPDATE_IF_NO_CHANGE takes the 15 if the object still has the 10 it
    // started with, and fails at 11. N_TAKE_DB_VERSION takes the 15 outright, but not for an
    // unmodified object. A deleted object fails under N_ADD_DIFFS yet passes under N_NONE.
    const Case cases[] = {
        {"N_ADD_DIFFS", "10", "15", "12", true, false, 0, "17"},
        {"N_ADD_DIFFS", "10.25", "9", "1", true, false, 0, "-0.25"},
        {"N_NO_UPDATE_IF_NO_CHANGE", "10", "15", "10", true, false, 0, "15"},
        {"N_NO_UPDATE_IF_NO_CHANGE", "10", "15", "11", true, false, VxMsgCheckFailedDidChange, nullptr},
        {"N_TAKE_DB_VERSION", "10", "15", "12", true, false, 0, "15"},
        {"N_TAKE_DB_VERSION", "10", "15", "10", false, false, VxMsgCheckFailedIdentical, nullptr},
        {"N_FORCE_IDENTICAL", "10", "15", "12", true, false, VxMsgCheckFailedIdentical, nullptr},
        {"N_ADD_DIFFS", "10", "15", "12", true, true, VxMsgCheckFailedIdentical, nullptr},
        // An unchanged database value passes every rule.
        {"N_FORCE_IDENTICAL", "10", "10", "12", true, false, 0, nullptr},
        {"N_NO_UPDATE_IF_NO_CHANGE", "10", "10", "11", false, false, 0, nullptr},
        {"N_NONE", "10", "15", "12", false, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + c.before + " " + c.latest + " " + c.current);
        TestObject fresh({&key, &amount});
        // Copies a new object over the old one to drop the recorded sets and undo entries of the
        // case before.
        object = fresh;
        values(c.before, c.latest, c.current);
        object.modified = c.modified;
        object.deleted = c.deleted;
        // Drops statuses with these two keys that earlier cases may have left on the queue.
        session.statusQueue().removeByKey("FW:10054", false);
        session.statusQueue().removeByKey("FW:10055", false);

        SPtr<NBaPropRes> result;
        const std::int32_t code = check(c.rule, result);
        // A result is expected for failures as well, and the lines below follow the pointer.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->getType(), NBaPropRes::typeBool);
        if (c.messageId == 0) {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(result->getBool(), 1);
        } else {
            EXPECT_EQ(code, codeOf(c.messageId));
            EXPECT_EQ(result->getBool(), 0);
            // Names the attribute, its class and the object, the values that the message texts can
            // show.
            EXPECT_EQ(newestParameters(), (std::vector<std::string>{"Amount", "Order", "Order/4711"}));
        }
        if (c.setTo != nullptr) {
            EXPECT_EQ(object.sets, (std::vector<std::pair<std::int32_t, std::string>>{{1, c.setTo}}));
            // The value before the merge can be restored if the transaction fails.
            EXPECT_EQ(object.undoRecords, (std::vector<std::pair<std::int32_t, std::string>>{{1, c.current}}));
            EXPECT_TRUE(object.sessionChanged);
        } else {
            // A failed check and an unchanged database value both leave the object as it was.
            EXPECT_TRUE(object.sets.empty());
            EXPECT_TRUE(object.undoRecords.empty());
            EXPECT_FALSE(object.sessionChanged);
        }
    }
}

TEST_F(OptCheckTest, NoUpdateIfNoChangeLoadsTheAttributeFirst)
{
    values("10", "15", "10");
    SPtr<NBaPropRes> result;
    EXPECT_EQ(check("N_NO_UPDATE_IF_NO_CHANGE", result), 0);
    // The rule needs the object's current value, so it has the attribute at index 1 loaded.
    EXPECT_EQ(object.loaded, (std::vector<std::int32_t>{1}));
}

TEST_F(OptCheckTest, WithoutBeforeImageTheCurrentDataIsCompared)
{
    // before stays unset here, unlike in values, so the object's current 12 takes its place: 12
    // against 15 fails, 12 against 12 passes.
    object.latest = {"K1", "15"};
    object.current = {"K1", "12"};
    SPtr<NBaPropRes> result;
    EXPECT_EQ(check("N_FORCE_IDENTICAL", result), codeOf(VxMsgCheckFailedIdentical));
    object.latest = {"K1", "12"};
    EXPECT_EQ(check("N_FORCE_IDENTICAL", result), 0);
    EXPECT_EQ(result->getBool(), 1);
}

TEST_F(OptCheckTest, AFailedSetFailsTheCheckWithItsCode)
{
    values("10", "15", "12");
    // Makes the object refuse the new value. The check must then return this code and not one of
    // its own.
    object.setCode = codeOf(VxMsgValInt32);
    SPtr<NBaPropRes> result;
    EXPECT_EQ(check("N_TAKE_DB_VERSION", result), codeOf(VxMsgValInt32));
    EXPECT_EQ(result->getBool(), 0);
    // The session counts as changed only once the value has really been set.
    EXPECT_FALSE(object.sessionChanged);
}

TEST_F(OptCheckTest, ResultsDependOnTheObjectAndAreNotKept)
{
    values("10", "15", "12");
    SPtr<NBaProperty> property = make(propIdOptimistic, "N_FORCE_IDENTICAL");
    SPtr<NBaPropRes> failed;
    EXPECT_LT(property->evaluateForObject(&object, 1, failed, ""), 0);
    // The database value now equals the one first read, so the same property object must come to
    // the opposite answer.
    values("10", "10", "12");
    SPtr<NBaPropRes> passed;
    EXPECT_EQ(property->evaluateForObject(&object, 1, passed, ""), 0);
    // The first result still says 0, so the second evaluation did not write into it.
    EXPECT_EQ(failed->getBool(), 0);
    EXPECT_EQ(passed->getBool(), 1);
}

TEST_F(OptCheckTest, NoLatestVersionOrBadValuesFailTheCheckWithoutRaising)
{
    // The result holder of the object's check may still hold the last true.
    SPtr<NBaPropRes> result(new NBaPropResBool(1));
    values("10", "15", "12");
    object.hasLatest = false;
    // Without a latest version there is nothing to compare, and the old true in the holder must be
    // replaced by false, or a caller that looks only at the result would go on.
    EXPECT_EQ(check("N_ADD_DIFFS", result), codeOf(VxMsgAfterAssertion));
    EXPECT_EQ(result->getBool(), 0);

    object.hasLatest = true;
    // N_ADD_DIFFS has to calculate with the values, and "fifteen" is not a number.
    values("10", "fifteen", "12");
    std::int32_t code = 0;
    EXPECT_NO_THROW(code = check("N_ADD_DIFFS", result));
    EXPECT_EQ(code, codeOf(VxMsgBadNumericString));
    EXPECT_EQ(result->getBool(), 0);
    EXPECT_TRUE(object.sets.empty());
    // Clears the error the failed conversion left in G_Bcd, which would otherwise last beyond this
    // test.
    G_Bcd::clearError();
}

}  // namespace
