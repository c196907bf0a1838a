// Late-bound calls into application objects, and the conversions of their
// results.
#include <gtest/gtest.h>

#include "bizlayer/application_call.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;

// Turns a raised run-time error into its number, with 0 for a call that raises nothing. Other
// exceptions pass through and fail the test.
std::int32_t raisedNumber(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(ApplicationCall, PassesArgumentsByValueByReferenceAndLeftOut)
{
    auto target = newTestTarget();
    VariantValue variable = VariantValue::text("before");
    // The target writes into the caller's own variant, so "before" has to read "filled" once the
    // call is back.
    callApplication(target.get(), "fill", {CallArgument::byReference(variable.get())});
    EXPECT_EQ(textOf(variable.get()), "filled");

    VariantValue given = VariantValue::number(7);
    EXPECT_EQ(longOf(callApplication(target.get(), "echo", {CallArgument::byValue(given.get())}).get()), 7);
    // The target itself answers whether its argument was left out: True here, and False below when
    // a 7 is passed. The second call also shows that member names are found without regard to
    // case.
    EXPECT_TRUE(booleanOf(callApplication(target.get(), "missingArgument", {CallArgument::missing()}).get()));
    EXPECT_FALSE(
        booleanOf(callApplication(target.get(), "MISSINGARGUMENT", {CallArgument::byValue(given.get())}).get()));
}

TEST(ApplicationCall, FailuresRaiseTheirRunTimeNumbers)
{
    auto target = newTestTarget();
    VariantValue given = VariantValue::number(1);
    EXPECT_EQ(raisedNumber([&] { callApplication(target.get(), "preConfirm", {}); }), errNoSuchMember);
    // echo takes exactly one argument, so none and two are refused alike.
    EXPECT_EQ(raisedNumber([&] { callApplication(target.get(), "echo", {}); }), errWrongArgumentCount);
    EXPECT_EQ(raisedNumber([&] {
                  callApplication(target.get(), "echo", {CallArgument::byValue(given.get()),
                                                         CallArgument::byValue(given.get())});
              }),
              errWrongArgumentCount);
    // A null target is raised as a run-time error before any member is looked up.
    EXPECT_EQ(raisedNumber([&] { callApplication(nullptr, "init", {}); }), errObjectNotSet);
}

struct ConversionCase {
    VariantValue result;
    // The Boolean, Long and object conversions' answers; 0 when it converts.
    std::int32_t asBoolean;
    // The expected numbers are kept apart because one value can suit one conversion and fail
    // another.
    std::int32_t asLong;
    std::int32_t asObject;
};

TEST(ApplicationCall, ResultsConvertAsTheRunTimeDoes)
{
    auto target = newTestTarget();
    // "True" is a Boolean but no number. "3000000000" converts to Boolean, yet exceeds the Long's
    // 2147483647 and overflows. An empty value converts to both, while Null is refused. An object
    // reference that is not set is a valid object result, but reading a Boolean or Long from it
    // raises errObjectNotSet.
    const ConversionCase cases[] = {
        {VariantValue::boolean(true), 0, 0, errTypeMismatch},
        {VariantValue::number(-1), 0, 0, errTypeMismatch},
        {VariantValue::text("12"), 0, 0, errTypeMismatch},
        {VariantValue::text("True"), 0, errTypeMismatch, errTypeMismatch},
        {VariantValue::text("abc"), errTypeMismatch, errTypeMismatch, errTypeMismatch},
        {VariantValue::text("3000000000"), 0, errOverflow, errTypeMismatch},
        {VariantValue::null(), errInvalidUseOfNull, errInvalidUseOfNull, errTypeMismatch},
        {VariantValue(), 0, 0, errTypeMismatch},
        {VariantValue::object(nullptr), errObjectNotSet, errObjectNotSet, 0},
        {VariantValue::object(target.get()), errNoSuchMember, errNoSuchMember, 0},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.result.type());
        // Each value goes through echo first, so the conversions work on the result of a real
        // call.
        const VariantValue result = callApplication(target.get(), "echo", {CallArgument::byValue(c.result.get())});
        EXPECT_EQ(raisedNumber([&] { booleanOf(result.get()); }), c.asBoolean);
        EXPECT_EQ(raisedNumber([&] { longOf(result.get()); }), c.asLong);
        EXPECT_EQ(raisedNumber([&] { objectOf(result.get()); }), c.asObject);
    }
    // The table checks only which conversions raise; these lines check the converted values.
    EXPECT_EQ(longOf(VariantValue::text("12").get()), 12);
    EXPECT_TRUE(booleanOf(VariantValue::number(-1).get()));
    EXPECT_EQ(objectOf(VariantValue::object(target.get()).get()).get(), static_cast<IDispatch*>(target.get()));
}

}  // namespace
