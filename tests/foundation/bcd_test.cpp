/*
 * Checks the number class G_Bcd, which wraps the decimal core, through printed text, record bytes,
 * queries and raised message ids. The core reports through the shared variable bcdState; G_Bcd
 * turns an error found there into an NBaException and resets it, whereas the inexact state raises
 * nothing and can be asked for with wasInexact. Because that state outlives a single number, the
 * fixture clears it around each test, and some tests set it directly to play a pending error.
 */
#include "foundation/bcd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/session_link.h"

namespace {

// The message id that f raised, or -1 when it raised nothing.
int raisedId(const std::function<void()>& f)
{
    // Only NBaException is turned into an id. Any other exception passes through and fails the
    // calling test, so it cannot be mistaken for "nothing raised".
    try {
        f();
    } catch (const NBaException& e) {
        return e.errorCode;
    }
    return -1;
}

// Stricter than ==, as it compares all 12 bytes: sign, exponent and every digit must be stored
// alike.
bool sameBytes(const G_Bcd& a, const G_Bcd& b) { return std::memcmp(&a.record(), &b.record(), 12) == 0; }

// Requires every byte to be 0, so a negative sign or an exponent left over from a subtraction
// fails.
bool isCanonicalZero(const G_Bcd& x)
{
    const BcdRecord zero{};
    return std::memcmp(&x.record(), &zero, 12) == 0;
}

// Clearing before and after keeps a state set by one test, on purpose or by a failed expectation,
// from reaching another.
class GBcd : public ::testing::Test {
protected:
    void SetUp() override { G_Bcd::clearError(); }
    void TearDown() override { G_Bcd::clearError(); }
};

}  // namespace

TEST_F(GBcd, ArithmeticIsExactToEighteenDigits)
{
    EXPECT_EQ((G_Bcd(1) / G_Bcd(3)).toString(), "0.333333333333333333");
    // The last digit is 6, not 7: a quotient is cut after 18 digits, not rounded.
    EXPECT_EQ((G_Bcd(2) / G_Bcd(3)).toString(), "0.666666666666666666");
    EXPECT_TRUE(G_Bcd("0.1") + G_Bcd("0.2") == G_Bcd("0.3"));
    EXPECT_TRUE(G_Bcd(0.1) + G_Bcd(0.2) == G_Bcd(0.3));
    EXPECT_TRUE(sameBytes(G_Bcd(0.1) + G_Bcd(0.2), G_Bcd("0.3")));
    // The last digit depends on the order of cutting. The full difference is 9.407313242784631461,
    // but 7 is expected at the end: this is what results when the smaller operand is first cut to
    // 17 decimals, 9.41215472803852000 - 0.00484148525388853.
    EXPECT_EQ((G_Bcd("9.41215472803852") - G_Bcd("0.004841485253888539")).toString(), "9.40731324278463147");
    EXPECT_EQ((G_Bcd("-2.5") * 4).toString(), "-10");
    EXPECT_EQ((G_Bcd(7) + -G_Bcd(5)).toString(), "2");
    EXPECT_EQ((+G_Bcd(7)).toString(), "7");
    // Covers both signs and numbers near both ends of the range; the difference must not keep the
    // sign or exponent of its operands.
    for (const char* x : {"1", "-1", "0.1", "123456789.123456789", "-9.5e62", "1e-64"}) {
        EXPECT_TRUE(isCanonicalZero(G_Bcd(x) - G_Bcd(x))) << x;
    }

    G_Bcd x = 10;
    x += G_Bcd("0.5");
    EXPECT_EQ(x.toString(), "10.5");
    x -= 1;
    EXPECT_EQ(x.toString(), "9.5");
    x *= 2;
    EXPECT_EQ(x.toString(), "19");
    x /= 4;
    EXPECT_EQ(x.toString(), "4.75");
    G_Bcd y;
    // add returns the number itself, so the call can be chained, and y is operand and result of
    // mul at once: (2 + 3) x 10.
    y.add(G_Bcd(2), G_Bcd(3)).mul(y, G_Bcd(10));
    EXPECT_EQ(y.toString(), "50");
    y.negate(y);
    EXPECT_EQ(y.toString(), "-50");
}

TEST_F(GBcd, RoundingMembersGiveNewNumbers)
{
    const G_Bcd x("1234.5678");
    // The argument is a power of ten: -2 keeps hundredths, 0 whole numbers, 2 hundreds.
    EXPECT_EQ(x.round(-2).toString(), "1234.57");
    EXPECT_EQ(x.trunc(-2).toString(), "1234.56");
    EXPECT_EQ(x.floor(-2).toString(), "1234.56");
    EXPECT_EQ(x.ceil(-2).toString(), "1234.57");
    EXPECT_EQ(x.round(2).toString(), "1200");
    EXPECT_EQ(x.trunc(2).toString(), "1200");
    EXPECT_EQ(x.floor(2).toString(), "1200");
    EXPECT_EQ(x.ceil(2).toString(), "1300");
    EXPECT_EQ(x.toString(), "1234.5678");
    // A half is rounded away from zero, so -2.5 gives -3 and not -2.
    EXPECT_EQ(G_Bcd("-2.5").round(0).toString(), "-3");
    // 5e62 has the exponent 63. Rounded at position 63 it becomes 1e63, which needs exponent 64
    // and no longer fits; floor does the same to the negative number.
    EXPECT_EQ(raisedId([] { (void)G_Bcd("5e62").round(63); }), VxMsgOverflow);
    EXPECT_EQ(raisedId([] { (void)G_Bcd("-5e62").floor(63); }), VxMsgOverflow);
    EXPECT_EQ(G_Bcd("-12.75").abs().toString(), "12.75");
    EXPECT_EQ(G_Bcd("-12.75").intPart().toString(), "-12");
    EXPECT_EQ(G_Bcd("-12.75").fractPart().toString(), "-0.75");
}

TEST_F(GBcd, IntegerDivisionAndRemainder)
{
    struct Case {
        const char* a;
        const char* b;
        const char* quotient;
        const char* remainder;
    };
    // Quotients are cut toward zero and the remainder takes the sign of the dividend: -7 = 2 x -3
    // + -1. In the last row 90061 seconds are one day of 86400 and 3661 seconds.
    const Case cases[] = {
        {"7", "-2", "-3", "1"}, {"-7", "2", "-3", "-1"}, {"7", "2", "3", "1"}, {"125", "60", "2", "5"},
        {"90061", "86400", "1", "3661"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intQuotient(G_Bcd(c.a), G_Bcd(c.b)).toString(), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ((G_Bcd(c.a) % G_Bcd(c.b)).toString(), c.remainder) << c.a << " % " << c.b;
        G_Bcd q, r;
        EXPECT_EQ(q.intDiv(G_Bcd(c.a), G_Bcd(c.b)).toString(), c.quotient);
        EXPECT_EQ(r.intRem(G_Bcd(c.a), G_Bcd(c.b)).toString(), c.remainder);
    }
    G_Bcd minutes = 125;
    minutes %= 60;
    EXPECT_EQ(minutes.toString(), "5");

    // A divisor of 0.5 is expected to fail like 0, because only its integer part divides. Ordinary
    // division fails only in the third line, where the divisor really is 0.
    EXPECT_EQ(raisedId([] { (void)(G_Bcd(5) % G_Bcd("0.5")); }), VxMsgDivisionByZero);
    EXPECT_EQ(raisedId([] { (void)intQuotient(G_Bcd(5), G_Bcd("0.5")); }), VxMsgDivisionByZero);
    EXPECT_EQ(raisedId([] { (void)(G_Bcd(5) / G_Bcd(0)); }), VxMsgDivisionByZero);
}

TEST_F(GBcd, ARaisedErrorLeavesNoPendingStateSoTheNextOperationWorks)
{
    EXPECT_EQ(raisedId([] { (void)(G_Bcd(1) / G_Bcd(0)); }), VxMsgDivisionByZero);
    // The state must be reset when the exception is raised. If the error stayed pending, the
    // equality two lines further down would be false.
    EXPECT_EQ(bcdState, 0);
    EXPECT_EQ((G_Bcd(1) + G_Bcd(1)).toString(), "2");
    EXPECT_TRUE(G_Bcd(2) == G_Bcd(2));
}

TEST_F(GBcd, FailuresNeverYieldASilentlyWrongNumber)
{
    // The value after a failed compound operation is the one the core left,
    // and the failure is raised.
    G_Bcd x("9e62");
    // 9e63 is past the range, so x holds the largest magnitude afterwards; the division of -1 by 0
    // below leaves the same magnitude with the dividend's sign.
    EXPECT_EQ(raisedId([&] { x *= 10; }), VxMsgOverflow);
    EXPECT_EQ(x.toString(), "9.99999999999999999E+62");
    G_Bcd y(-1);
    EXPECT_EQ(raisedId([&] { y /= 0; }), VxMsgDivisionByZero);
    EXPECT_EQ(y.toString(), "-9.99999999999999999E+62");
    EXPECT_EQ(raisedId([] { G_Bcd("12abc"); }), VxMsgBadNumericString);
    EXPECT_EQ(raisedId([] { G_Bcd(std::numeric_limits<double>::infinity()); }), VxMsgOverflow);
    EXPECT_EQ(raisedId([] { G_Bcd(std::numeric_limits<double>::quiet_NaN()); }), VxMsgBadNumericString);
    EXPECT_EQ(raisedId([] { (void)G_Bcd("1e40").toInt64(); }), VxMsgOverflow);
    EXPECT_EQ(bcdState, 0);
}

TEST_F(GBcd, TextConstructorsReadAndRaise)
{
    // Blanks are accepted around the number and between sign and digits; the next two lines leave
    // out the digits after or before the point.
    EXPECT_EQ(G_Bcd(" - 7 ").toString(), "-7");
    EXPECT_EQ(G_Bcd("1.e2").toString(), "100");
    EXPECT_EQ(G_Bcd(std::string("-.5")).toString(), "-0.5");
    EXPECT_EQ(raisedId([] { G_Bcd("abc"); }), VxMsgBadNumericString);
    EXPECT_EQ(raisedId([] { G_Bcd(std::string("abc")); }), VxMsgBadNumericString);
    EXPECT_EQ(raisedId([] { G_Bcd(static_cast<const char*>(nullptr)); }), VxMsgBadNumericString);
    // Written as 0.1 x 10^65, this needs an exponent above 63. The 1e-66 below needs -65, just
    // under the lower limit of -64.
    EXPECT_EQ(raisedId([] { G_Bcd("1e64"); }), VxMsgOverflow);
    EXPECT_EQ(raisedId([] { G_Bcd("1e-66"); }), VxMsgUnderflow);
    // The explicit length keeps the zero character in the string. It has to count as a bad
    // character and not as the end of a valid "1".
    EXPECT_EQ(raisedId([] { G_Bcd(std::string("1\0", 2)); }), VxMsgBadNumericString);
}

TEST_F(GBcd, TextOutput)
{
    const G_Bcd tiny("1e-19");
    EXPECT_EQ(tiny.toPlainString(), "0.0000000000000000001");
    EXPECT_EQ(tiny.toString(), "1E-19");
    const G_Bcd largest("999999999999999999e45");
    EXPECT_EQ(largest.toString(), "9.99999999999999999E+62");
    EXPECT_EQ(G_Bcd().toString(), "0");
    EXPECT_EQ(G_Bcd("1200").toPlainString(), "1200");
    EXPECT_EQ(G_Bcd("123456789012345678e3").toString(), "1.23456789012345678E+20");
    EXPECT_EQ(G_Bcd("123456789012345678e3").toPlainString(), "123456789012345678000");
    // The longest run of zeros for a single digit: "-0." with 3 characters, 64 zeros and the 1
    // make 68.
    EXPECT_EQ(G_Bcd("-1e-65").toPlainString().size(), 68u);
    std::ostringstream out;
    out << G_Bcd("1.5e19") << ' ' << G_Bcd("-0.05");
    EXPECT_EQ(out.str(), "1.5E+19 -0.05");
}

TEST_F(GBcd, IntegerConstructorsAreExact)
{
    EXPECT_EQ(G_Bcd(static_cast<short>(-32768)).toString(), "-32768");
    EXPECT_EQ(G_Bcd(std::numeric_limits<int>::min()).toString(), "-2147483648");
    EXPECT_EQ(G_Bcd(std::int32_t{2147483647}).toString(), "2147483647");
    // This value has 19 digits, one more than arithmetic keeps. The integer constructor must store
    // them all, or the way back through toInt64 would not be exact.
    const G_Bcd min64(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(min64.toString(), "-9.223372036854775808E+18");
    EXPECT_EQ(min64.toInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(G_Bcd(std::numeric_limits<long long>::max()).toInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(isCanonicalZero(G_Bcd(0)));
}

TEST_F(GBcd, IntegerConversionsRaiseOverflowAndReportDroppedFractions)
{
    // The fraction is dropped before the range is checked, so 32767.5 still fits and is only
    // reported as inexact; -32768.5 behaves likewise at the other end.
    EXPECT_EQ(G_Bcd("32767.5").toShort(), 32767);
    EXPECT_TRUE(G_Bcd::wasInexact());
    EXPECT_EQ(G_Bcd("-32768.5").toShort(), -32768);
    EXPECT_TRUE(G_Bcd::wasInexact());
    EXPECT_EQ(G_Bcd("-32768").toShort(), -32768);
    // An exact conversion also removes the inexact state of the one before it, without a call to
    // clearError.
    EXPECT_FALSE(G_Bcd::wasInexact());
    EXPECT_EQ(raisedId([] { (void)G_Bcd("32768").toShort(); }), VxMsgOverflow);
    EXPECT_EQ(raisedId([] { (void)G_Bcd("-32769").toShort(); }), VxMsgOverflow);

    EXPECT_EQ(raisedId([] { (void)G_Bcd("2147483648").toInt(); }), VxMsgOverflow);
    EXPECT_EQ(raisedId([] { (void)G_Bcd("2147483648").toLong(); }), VxMsgOverflow);
    EXPECT_EQ(G_Bcd("-2147483648").toInt(), std::numeric_limits<int>::min());
    EXPECT_EQ(G_Bcd("-2147483648").toLong(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(G_Bcd("0.5").toInt(), 0);
    EXPECT_TRUE(G_Bcd::wasInexact());
    EXPECT_EQ(G_Bcd("12").toInt(), 12);
    EXPECT_FALSE(G_Bcd::wasInexact());
}

TEST_F(GBcd, WasInexactAnswersRightAfterAConversionUntilCleared)
{
    // Of the 22 digits the first 18 are kept. The dropped 9012 are not all zero, which makes the
    // number inexact.
    const G_Bcd x("1234567890123456789012");
    EXPECT_TRUE(G_Bcd::wasInexact());
    EXPECT_EQ(x.toString(), "1.23456789012345678E+21");
    G_Bcd::clearError();
    EXPECT_FALSE(G_Bcd::wasInexact());
    // Also 22 digits, but the four dropped ones are zeros, so nothing is lost and no inexact state
    // results.
    const G_Bcd y("1234567890123456780000");
    EXPECT_FALSE(G_Bcd::wasInexact());
    (void)G_Bcd("0.1234567890123456789");
    EXPECT_TRUE(G_Bcd::wasInexact());
    (void)G_Bcd();  // a new zero starts afresh
    EXPECT_FALSE(G_Bcd::wasInexact());
}

TEST_F(GBcd, DoublesConvertBothWays)
{
    EXPECT_TRUE(sameBytes(G_Bcd(0.1), G_Bcd("0.1")));
    EXPECT_EQ(G_Bcd(0.1).toDouble(), 0.1);
    EXPECT_EQ(G_Bcd(-1234.5678).toString(), "-1234.5678");
    // A double too small for the range quietly becomes 0, unlike text such as "1e-66", which
    // raises an underflow.
    EXPECT_EQ(G_Bcd(1e-70).toString(), "0");
    EXPECT_EQ(raisedId([] { G_Bcd(1e64); }), VxMsgOverflow);
    EXPECT_EQ(G_Bcd("2.5").toDouble(), 2.5);
}

TEST_F(GBcd, RaisePendingRaisesEachNegativeStateAndPutsBackTheOthers)
{
    struct Case {
        std::int32_t state;
        int id;
    };
    const Case cases[] = {
        {BcdOverflow, VxMsgOverflow},         {BcdUnderflow, VxMsgUnderflow},
        {BcdBadNumericString, VxMsgBadNumericString}, {BcdDivisionByZero, VxMsgDivisionByZero},
        {BcdLeadingDigitError, VxMsgLeadingDigitError},
    };
    for (const Case& c : cases) {
        bcdState = c.state;
        EXPECT_EQ(raisedId(G_Bcd::raisePending), c.id) << c.state;
        EXPECT_EQ(bcdState, 0);
    }
    // States that are not errors must survive the check; if raisePending cleared the inexact
    // state, wasInexact could no longer report it.
    for (std::int32_t kept : {BcdOk, BcdInexact}) {
        bcdState = kept;
        EXPECT_EQ(raisedId(G_Bcd::raisePending), -1);
        EXPECT_EQ(bcdState, kept);
    }
    // Pins the numeric ids, which the session test below also relies on for 10116.
    EXPECT_EQ(VxMsgDivisionByZero, 10115);
    EXPECT_EQ(VxMsgOverflow, 10116);
    EXPECT_EQ(VxMsgUnderflow, 10117);
    EXPECT_EQ(VxMsgBadNumericString, 10118);
    EXPECT_EQ(VxMsgLeadingDigitError, 10119);
}

TEST_F(GBcd, RaisedErrorIsQueuedOnTheCurrentSession)
{
    NBaSessionLink session;
    // Declared after the session it points to, so it is destroyed first and the current session
    // does not outlive its object.
    ScopedCurrentSession current(&session);
    EXPECT_EQ(raisedId([] { G_Bcd("1e99"); }), VxMsgOverflow);
    // Stops the test if the queue is not as expected, before the newest entry is read.
    ASSERT_EQ(session.statusQueue().getCount(), 1);
    EXPECT_EQ(session.statusQueue().getLastId(), VxMsgOverflow);
    // The queued code is the message id with the top bit set: 10116 is 0x2784, which gives
    // 0x80002784.
    EXPECT_EQ(session.statusQueue().newestCode(), 0x80000000u | 10116u);
    // Dropped digits raise nothing and queue nothing.
    (void)G_Bcd("1234567890123456789012");
    EXPECT_EQ(session.statusQueue().getCount(), 1);
}

TEST_F(GBcd, WhileAnErrorIsPendingEveryComparisonIsFalse)
{
    const G_Bcd one(1), two(2);
    // Set only after both numbers are built, so that the comparisons are the first to meet the
    // pending error.
    bcdState = BcdOverflow;
    EXPECT_FALSE(one == one);
    // Even != is false here, so it must not be implemented as the negation of ==. Likewise, a 0
    // from compare means equal only while no error is pending.
    EXPECT_FALSE(one != two);
    EXPECT_FALSE(one < two);
    EXPECT_FALSE(one <= two);
    EXPECT_FALSE(two > one);
    EXPECT_FALSE(two >= one);
    EXPECT_EQ(G_Bcd::compare(one, two), 0);
    // Raising the error also clears it, which is why the same comparisons give their normal
    // answers from here on.
    EXPECT_EQ(raisedId(G_Bcd::raisePending), VxMsgOverflow);
    EXPECT_TRUE(one == one);
    EXPECT_TRUE(one != two);
    EXPECT_TRUE(one < two);
    EXPECT_TRUE(one <= two);
    EXPECT_TRUE(two > one);
    EXPECT_TRUE(two >= one);
    EXPECT_EQ(G_Bcd::compare(one, two), -1);
}

TEST_F(GBcd, ComparisonsAreNumericRegardlessOfHowTheNumberWasWritten)
{
    EXPECT_TRUE(G_Bcd("0.5") == G_Bcd("0.50"));
    EXPECT_TRUE(G_Bcd("0.5") == G_Bcd(0.5));
    EXPECT_TRUE(G_Bcd("-0") == G_Bcd(0));
    EXPECT_TRUE(G_Bcd(-1) < G_Bcd("-0.5"));
    // The exponent has to decide before the digits: 1e10 starts with 1 and 9999999999 with 9, yet
    // the first is larger.
    EXPECT_TRUE(G_Bcd("1e10") > G_Bcd("9999999999"));
    EXPECT_EQ(G_Bcd::max(G_Bcd(3), G_Bcd("3.5")).toString(), "3.5");
    EXPECT_EQ(G_Bcd::min(G_Bcd(3), G_Bcd("3.5")).toString(), "3");
}

TEST_F(GBcd, Queries)
{
    EXPECT_TRUE(G_Bcd(0).isZero());
    EXPECT_TRUE(G_Bcd(0).isNatural());
    EXPECT_TRUE(G_Bcd(0).isEven());
    EXPECT_TRUE(G_Bcd("0.25").isFraction());
    EXPECT_FALSE(G_Bcd("12.25").isInteger());
    // A number with a fraction is neither odd nor even, so isOdd and isEven are not opposites.
    EXPECT_FALSE(G_Bcd("12.25").isOdd());
    EXPECT_FALSE(G_Bcd("12.25").isEven());
    EXPECT_TRUE(G_Bcd(-7).isOdd());
    EXPECT_FALSE(G_Bcd(-7).isNatural());
    // The units digit of 1e18 is its 19th, behind the 18 digits that arithmetic keeps, and counts
    // as 0.
    EXPECT_TRUE(G_Bcd("1e18").isEven());
    EXPECT_EQ(G_Bcd("12.25").precision(), 4);
    EXPECT_EQ(G_Bcd("12.25").scale(), 2);
    // Numbers that compare equal must hash alike however they were made. The next line shows that
    // the sign enters the hash.
    EXPECT_EQ(G_Bcd("0.5").hash(), G_Bcd(0.5).hash());
    EXPECT_NE(G_Bcd("0.5").hash(), G_Bcd("-0.5").hash());
}
