/*
 * Checks a decimal arithmetic library whose numbers are 12-byte records: a sign byte, a signed
 * exponent byte and twenty packed decimal digits, read as 0.d1d2d3... times ten to the exponent.
 * Inputs come from num, which parses text, or from raw, which sets digits directly to form records
 * such as negative zeros or ones with leading zero digits. Results are compared as text, or byte
 * for byte where the exact stored form matters. The library reports through the global bcdState,
 * and a pending negative state turns later operations into no-ops. The fixture therefore clears it
 * around each test, and tests clear it again after a provoked error.
 */
#include "foundation/bcd_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds a record byte by byte from the documented layout: digit i (0-based)
// sits in word i / 4, the first digit of a word in the high nibble of its
// second (high) byte, the third digit in the high nibble of its first byte.
BcdRecord raw(std::uint8_t sign, int exponent, const std::string& digits)
{
    // The record must start zeroed because digits are ORed in below. At most 20 digits fit, and
    // missing ones stay 0.
    BcdRecord r{};
    r.sign = sign;
    // The exponent counts digits before the decimal point: raw(0, 2, "12") is 0.12 x 10^2, that is
    // 12, and raw(0, -64, "1") is 10^-65.
    r.exponent = static_cast<std::int8_t>(exponent);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto d = static_cast<std::uint8_t>(digits[i] - '0');
        const std::size_t word = i / 4;
        const std::size_t position = i % 4;
        // Positions 0 and 1 go to the high byte of the word, 2 and 3 to the low byte. Digit 6 has
        // word 1 and position 2, so it lands in digitBytes[2], in the high nibble.
        std::uint8_t& byte = r.digitBytes[2 * word + (position < 2 ? 1 : 0)];
        byte = static_cast<std::uint8_t>(byte | (position % 2 == 0 ? d << 4 : d));
    }
    return r;
}

// Dumps the stored bytes for failure messages, where two records can differ although they print as
// the same number.
std::string hex(const BcdRecord& r)
{
    unsigned char b[12];
    std::memcpy(b, &r, 12);
    std::string s;
    // Exactly two hex digits, a blank and the terminating NUL.
    char part[4];
    for (unsigned char c : b) {
        std::snprintf(part, sizeof part, "%02x ", c);
        s += part;
    }
    return s;
}

// The number read from text; the test fails when the text is no number.
BcdRecord num(const std::string& text)
{
    BcdRecord r{};
    // The caller's state is set aside so that num can be used inside an argument list or while an
    // error is pending. Without clearing it, bcdFromText would return early and leave r at zero.
    // Restoring it also means that the state of the parse itself is not visible to the caller.
    const std::int32_t before = bcdState;
    bcdState = 0;
    bcdFromText(r, text);
    // Only negative states are failures. BcdInexact passes, so a text with too many digits is
    // accepted in its cut form.
    EXPECT_GE(bcdState, 0) << "no number: " << text;
    bcdState = before;
    return r;
}

// Writes the short form, which switches to scientific notation for large and small numbers. The
// extra buffer byte holds the terminating NUL.
std::string text(const BcdRecord& r)
{
    char buffer[bcdMaxTextLength + 1];
    bcdToText(buffer, r);
    return buffer;
}

// Writes the positional form, without an exponent whatever the size of the number.
std::string plain(const BcdRecord& r)
{
    char buffer[bcdMaxTextLength + 1];
    bcdToPlainText(buffer, r);
    return buffer;
}

// The one form a computed zero should have: sign 0, exponent 0, no digits. Comparing with memcmp
// against it catches a leftover sign or exponent that a text comparison would miss.
const BcdRecord canonicalZero{};
// 0.999999999999999999 x 10^63, printed as 9.99999999999999999E+62. Overflow and division by zero
// deliver this magnitude, with digits 19 and 20 left at 0.
const BcdRecord largest = raw(0x00, 63, "999999999999999999");

// Clears the shared error state before and after each test, so that an error left pending by one
// test cannot disable the operations of the next.
class BcdCore : public ::testing::Test {
protected:
    void SetUp() override { bcdState = 0; }
    void TearDown() override { bcdState = 0; }
};

}  // namespace

TEST_F(BcdCore, RecordLayoutIsSignExponentAndLittleEndianDigitWords)
{
    const BcdRecord r = num("-1234.5678");
    // The digits 1234 form one word stored low byte first, hence 0x34 before 0x12. The exponent is
    // 4 because four digits stand before the point. In the second record the exponent -2 is the
    // two's complement byte 0xFE.
    const std::uint8_t expected[12] = {0x80, 4, 0x34, 0x12, 0x78, 0x56, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&r, expected, 12), 0) << hex(r);

    const BcdRecord small = num("0.00123");  // 0.123 x 10^-2
    const std::uint8_t expectedSmall[12] = {0x00, 0xFE, 0x30, 0x12, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&small, expectedSmall, 12), 0) << hex(small);
}

TEST_F(BcdCore, ArithmeticKeepsEighteenSignificantDigits)
{
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* result;
    };
    // Surplus digits are cut, not rounded: 2/3 ends in 6. In the long subtraction the smaller
    // operand is cut first: aligned to the larger one it is 000484148525388853|9, and
    // 941215472803852000 minus its first 18 digits is 940731324278463147. The exact difference
    // would end in 61, so cutting only the result would give a final 6 instead of 7.
    const Case cases[] = {
        {"1", '/', "3", "0.333333333333333333"},
        {"2", '/', "3", "0.666666666666666666"},
        {"0.1", '+', "0.2", "0.3"},
        {"9.41215472803852", '-', "0.004841485253888539", "9.40731324278463147"},
        {"1", '+', "0.0000000000000000001", "1"},
        {"1e30", '+', "1e10", "1E+30"},
        {"123456789", '*', "987654321", "121932631112635269"},
        {"99999999999999999.9", '*', "99999999999999999.9", "9.99999999999999998E+33"},
        {"-2.5", '*', "4", "-10"},
        {"-7", '/', "2", "-3.5"},
        {"1", '/', "7", "0.142857142857142857"},
        {"1e-60", '*', "1e-10", "0"},
        {"0.5", '-', "0.25", "0.25"},
        {"-0.5", '+', "0.25", "-0.25"},
        {"999999999999999999", '+', "1", "1E+18"},
        {"0", '-', "5", "-5"},
        {"0", '/', "5", "0"},
    };
    for (const Case& c : cases) {
        BcdRecord r{};
        const BcdRecord a = num(c.a), b = num(c.b);
        switch (c.op) {
        case '+': bcdAdd(r, a, b); break;
        case '-': bcdSub(r, a, b); break;
        case '*': bcdMul(r, a, b); break;
        default: bcdDiv(r, a, b); break;
        }
        // Digits lost by arithmetic are not reported as BcdInexact, and the underflowing product
        // 1e-60 * 1e-10 leaves the state at 0 too.
        EXPECT_EQ(bcdState, 0) << c.a << c.op << c.b;
        EXPECT_EQ(text(r), c.result) << c.a << c.op << c.b;
    }
}

// Decimal fractions have no binary representation error here, so the sum must match the parsed
// number in sign, exponent and digits, not just within a tolerance.
TEST_F(BcdCore, ExactDecimalSumsAreBitForBitTheReadNumber)
{
    BcdRecord sum{};
    bcdAdd(sum, num("0.1"), num("0.2"));
    const BcdRecord third = num("0.3");
    EXPECT_EQ(std::memcmp(&sum, &third, 12), 0) << hex(sum);
    EXPECT_EQ(bcdEqual(sum, third), 1);
}

TEST_F(BcdCore, DifferenceOfANumberWithItselfIsTheCanonicalZero)
{
    for (const char* x : {"1", "-1", "0.1", "9.41215472803852", "-1e-64", "9e62", "123456789012345678"}) {
        // Starts from a negative nonzero record, so a sign, exponent or digit that bcdSub fails to
        // overwrite shows up in the comparison.
        BcdRecord r = raw(0x80, 5, "77");  // garbage to be overwritten
        bcdSub(r, num(x), num(x));
        EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0) << x << ": " << hex(r);
    }
    // Also for a raw 19-digit integer and for zero records of any exponent.
    BcdRecord r{};
    bcdFromInt64(r, std::numeric_limits<std::int64_t>::min());
    // The destination is also both operands, so the operation must not depend on its inputs after
    // it starts writing the result.
    bcdSub(r, r, r);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0) << hex(r);
    bcdAdd(r, raw(0x80, 12, ""), raw(0x00, -3, ""));
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0) << hex(r);
}

TEST_F(BcdCore, OperandsAreAlignedAndCutBeforeTheyAreCombined)
{
    // Twenty nines with exponent 20, plus 1: both operands lose d19 and d20.
    BcdRecord r{};
    bcdAdd(r, raw(0, 20, "99999999999999999999"), num("1"));
    // Aligned to exponent 20, the 1 would sit in d20. It is cut away together with the last two
    // nines of the larger operand, so no carry happens and eighteen nines remain.
    const BcdRecord expected = raw(0, 20, "99999999999999999900");
    EXPECT_EQ(std::memcmp(&r, &expected, 12), 0) << hex(r);
    // An operand 20 or more decades smaller leaves the larger one.
    bcdAdd(r, num("5e30"), num("4e10"));
    EXPECT_EQ(text(r), "5E+30");
    // 5e30 has exponent 31 and 4e13 has exponent 14, so the 4 moves 17 places and lands in d18,
    // the last digit that counts: 500000000000000000 - 4 = 499999999999999996.
    bcdSub(r, num("5e30"), num("4e13"));
    EXPECT_EQ(text(r), "4.99999999999999996E+30");
    bcdSub(r, num("5e30"), num("4e11"));  // lands in d20 and is cut
    EXPECT_EQ(text(r), "5E+30");
    // A 19-digit integer goes through the cut even when added to zero.
    BcdRecord big{};
    bcdFromInt64(big, 9223372036854775807);
    bcdAdd(r, big, canonicalZero);
    // Of 9223372036854775807 the final 7 is cut, and the 0 before it is then a trailing zero that
    // the text form drops.
    EXPECT_EQ(text(r), "9.2233720368547758E+18");
}

// Overflow sets an error and delivers the largest magnitude with the sign of the true result.
// Underflow in multiplication delivers canonical zero and leaves the state at 0. The state is
// cleared after each overflow because the next operation would otherwise do nothing.
TEST_F(BcdCore, ExponentRangeOverflowsLoudlyAndUnderflowsSilently)
{
    BcdRecord r{};
    bcdAdd(r, largest, largest);
    EXPECT_EQ(bcdState, BcdOverflow);
    EXPECT_EQ(std::memcmp(&r, &largest, 12), 0);
    bcdState = 0;
    bcdMul(r, num("-1e40"), num("1e30"));
    EXPECT_EQ(bcdState, BcdOverflow);
    EXPECT_EQ(text(r), "-9.99999999999999999E+62");
    bcdState = 0;
    bcdDiv(r, num("1e62"), raw(0, -64, "1"));  // 10^62 / 10^-65
    EXPECT_EQ(bcdState, BcdOverflow);
    EXPECT_EQ(std::memcmp(&r, &largest, 12), 0);
    bcdState = 0;
    // The product is 0.1 x 10^-129, an exponent that no longer fits a signed byte. The range check
    // must come before the exponent is narrowed, or the value could wrap into the valid range.
    bcdMul(r, raw(0, -64, "1"), raw(0, -64, "1"));  // 10^-65 x 10^-65
    EXPECT_EQ(bcdState, 0);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
    bcdMul(r, num("1e-60"), num("1e-10"));
    EXPECT_EQ(bcdState, 0);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
}

// The result is negative when the operand signs differ, and 0/0 is treated like any other division
// by zero, giving the positive maximum.
TEST_F(BcdCore, DivisionByZeroGivesTheLargestMagnitudeWithTheSignRule)
{
    struct Case {
        const char* a;
        const char* b;
        bool negative;
    };
    for (const Case& c : {Case{"1", "0", false}, Case{"-1", "0", true}, Case{"0", "0", false}}) {
        bcdState = 0;
        BcdRecord r{};
        bcdDiv(r, num(c.a), num(c.b));
        EXPECT_EQ(bcdState, BcdDivisionByZero) << c.a;
        BcdRecord expected = largest;
        if (c.negative) expected.sign = 0x80;
        EXPECT_EQ(std::memcmp(&r, &expected, 12), 0) << c.a << ": " << hex(r);
    }
    bcdState = 0;
    BcdRecord r{};
    // The sign byte of the divisor counts even when its digits are all zero, so a zero record that
    // is not canonical changes the result.
    bcdDiv(r, num("1"), raw(0x80, 3, ""));  // a negative zero record: signs differ
    EXPECT_EQ(text(r), "-9.99999999999999999E+62");
}

TEST_F(BcdCore, APendingErrorDisablesEveryOperationUntilCleared)
{
    const BcdRecord one = num("1"), two = num("2");
    // A recognisable value in the destination shows that the disabled operations write nothing, in
    // addition to returning null.
    const BcdRecord untouched = raw(0x80, 7, "4242");
    bcdState = BcdOverflow;
    BcdRecord r = untouched;
    EXPECT_EQ(bcdAdd(r, one, two), nullptr);
    EXPECT_EQ(bcdMul(r, one, two), nullptr);
    EXPECT_EQ(bcdDiv(r, one, two), nullptr);
    EXPECT_EQ(bcdRound(r, one, 0), nullptr);
    EXPECT_EQ(bcdNeg(r, one), nullptr);
    EXPECT_EQ(bcdFromText(r, "5"), nullptr);
    EXPECT_EQ(bcdFromDouble(r, 5.0), nullptr);
    EXPECT_EQ(std::memcmp(&r, &untouched, 12), 0);
    // Functions that return a value give 0 while an error is pending. For comparisons this means
    // that bcdEqual and bcdNotEqual both answer 0, so neither can be read as the opposite of the
    // other until the state is cleared.
    EXPECT_EQ(bcdToInt32(two), 0);
    EXPECT_EQ(bcdCompare(one, two), 0);
    EXPECT_EQ(bcdEqual(one, one), 0);
    EXPECT_EQ(bcdNotEqual(one, two), 0);
    EXPECT_EQ(bcdLess(one, two), 0);
    EXPECT_EQ(bcdLessEqual(one, two), 0);
    EXPECT_EQ(bcdGreater(two, one), 0);
    EXPECT_EQ(bcdGreaterEqual(two, one), 0);
    EXPECT_EQ(bcdIsZero(canonicalZero), 0);
    EXPECT_EQ(bcdState, BcdOverflow);  // still pending

    bcdState = 0;
    EXPECT_NE(bcdAdd(r, one, two), nullptr);
    EXPECT_EQ(text(r), "3");
    EXPECT_EQ(bcdLess(one, two), 1);
}

// BcdInexact is not an error and blocks nothing. Negation and queries leave it in place, while an
// addition replaces it with its own outcome, so a caller that wants it must look before the next
// arithmetic call.
TEST_F(BcdCore, StateOneReportsOnlyTheOperationJustFinished)
{
    BcdRecord r{};
    bcdFromText(r, "1234567890123456789");  // a 19th digit that is not 0
    EXPECT_EQ(bcdState, BcdInexact);
    bcdNeg(r, r);  // negation leaves a non-negative state as it is
    EXPECT_EQ(bcdState, BcdInexact);
    bcdScale(r);
    EXPECT_EQ(bcdState, BcdInexact);
    bcdAdd(r, r, r);
    EXPECT_EQ(bcdState, 0);
}

TEST_F(BcdCore, IntegerDivisionWorksOnIntegerParts)
{
    struct Case {
        const char* a;
        const char* b;
        const char* quotient;
        const char* remainder;
    };
    // Both operands lose their fractions first, so 7.5 by 2.5 becomes 7 by 2 with quotient 3 and
    // remainder 1. The quotient is cut towards zero and the remainder takes the sign of the
    // dividend. For 1e25 by 7 the quotient keeps only 18 digits, yet the remainder is the exact 3,
    // so it cannot be derived from the stored quotient.
    const Case cases[] = {
        {"7", "2", "3", "1"},
        {"-7", "2", "-3", "-1"},
        {"7", "-2", "-3", "1"},
        {"-7", "-2", "3", "-1"},
        {"7.5", "2.5", "3", "1"},
        {"2.4", "2.5", "0", "2"},
        {"2.5", "2.4", "1", "0"},
        {"-0.5", "3", "0", "0"},
        {"125", "60", "2", "5"},
        {"1440", "60", "24", "0"},
        {"1e25", "7", "1.42857142857142857E+24", "3"},
        {"1e40", "1e20", "1E+20", "0"},
        {"123456789012345678e20", "1e20", "123456789012345678", "0"},
    };
    for (const Case& c : cases) {
        BcdRecord q{}, rem{};
        bcdIntDiv(q, num(c.a), num(c.b));
        EXPECT_EQ(bcdState, 0);
        bcdIntRem(rem, num(c.a), num(c.b));
        EXPECT_EQ(bcdState, 0);
        EXPECT_EQ(text(q), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(text(rem), c.remainder) << c.a << " % " << c.b;
        // A zero remainder must not keep the dividend's sign: -0.5 has integer part 0, and its
        // remainder must still be canonical zero.
        if (std::string(c.remainder) == "0") {
            EXPECT_EQ(std::memcmp(&rem, &canonicalZero, 12), 0) << c.a;
        }
    }
    // All 19 digits of a 64-bit integer take part.
    BcdRecord big{}, rem{};
    bcdFromInt64(big, 9223372036854775807);
    bcdIntRem(rem, big, num("10"));
    // The final 7 is the 19th digit, which addition would have cut.
    EXPECT_EQ(text(rem), "7");
}

// The divisor is reduced to its integer part before it is tested, so 0.5 and -0.999 count as zero.
// The sign of the original divisor survives: 5 by -0.999 gives the negative maximum.
TEST_F(BcdCore, IntegerDivisionByAMagnitudeBelowOneIsADivisionByZero)
{
    for (const char* divisor : {"0.5", "0", "-0.999"}) {
        for (bool remainder : {false, true}) {
            bcdState = 0;
            BcdRecord r{};
            if (remainder) {
                bcdIntRem(r, num("5"), num(divisor));
            } else {
                bcdIntDiv(r, num("5"), num(divisor));
            }
            EXPECT_EQ(bcdState, BcdDivisionByZero) << divisor;
            EXPECT_EQ(text(r), divisor[0] == '-' ? "-9.99999999999999999E+62" : "9.99999999999999999E+62");
        }
    }
}

TEST_F(BcdCore, RoundingFamilyBringsANumberToAMultipleOfAPowerOfTen)
{
    struct Case {
        const char* x;
        int p;
        const char* round;
        const char* trunc;
        const char* floor;
        const char* ceil;
    };
    // The second column is the power of ten whose multiples are wanted: -2 keeps two decimals, 2
    // goes to hundreds. Rounding takes halves away from zero (-2.5 gives -3), truncation goes
    // towards zero, floor down and ceil up. When the unit exceeds the number, the result is 0 or
    // one whole unit: 0.5 at 1 has ceil 10, and -50 at 2 has floor -100.
    const Case cases[] = {
        {"1234.5678", -2, "1234.57", "1234.56", "1234.56", "1234.57"},
        {"1234.5678", 2, "1200", "1200", "1200", "1300"},
        {"-1234.5678", -2, "-1234.57", "-1234.56", "-1234.57", "-1234.56"},
        {"-2.5", 0, "-3", "-2", "-3", "-2"},
        {"2.5", 0, "3", "2", "2", "3"},
        {"0.05", -1, "0.1", "0", "0", "0.1"},
        {"49.999", 1, "50", "40", "40", "50"},
        {"50", 2, "100", "0", "0", "100"},
        {"-50", 2, "-100", "0", "-100", "0"},
        {"0", 1, "0", "0", "0", "0"},
        {"0.5", 1, "0", "0", "0", "10"},
        {"-0.5", 1, "0", "0", "-10", "0"},
        {"123456789012345678", 1, "123456789012345680", "123456789012345670", "123456789012345670",
         "123456789012345680"},
        {"1.23456789012345678", -18, "1.23456789012345678", "1.23456789012345678", "1.23456789012345678",
         "1.23456789012345678"},
        {"9.5", 0, "10", "9", "9", "10"},
    };
    for (const Case& c : cases) {
        BcdRecord r{};
        const BcdRecord x = num(c.x);
        bcdRound(r, x, c.p);
        EXPECT_EQ(plain(r), c.round) << "round " << c.x << " at " << c.p;
        bcdTrunc(r, x, c.p);
        EXPECT_EQ(plain(r), c.trunc) << "trunc " << c.x << " at " << c.p;
        bcdFloor(r, x, c.p);
        EXPECT_EQ(plain(r), c.floor) << "floor " << c.x << " at " << c.p;
        bcdCeil(r, x, c.p);
        EXPECT_EQ(plain(r), c.ceil) << "ceil " << c.x << " at " << c.p;
        EXPECT_EQ(bcdState, 0);
    }
    BcdRecord r{};
    bcdTrunc(r, num("50"), 2);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
    // Rounding up past the exponent range overflows.
    bcdRound(r, num("5e62"), 63);
    EXPECT_EQ(bcdState, BcdOverflow);
}

TEST_F(BcdCore, CompareOrdersBySignExponentAndDigits)
{
    // Listed in ascending order so that the index alone gives the expected answer for each pair,
    // in both directions and with itself. The list mixes signs, exponents and equal exponents with
    // different digits; for negative numbers a larger exponent means a smaller value, as with
    // -1e60 and -12.
    const char* ordered[] = {"-1e60", "-12", "-11.5", "-1", "-0.001", "0", "1e-64", "0.001", "0.5", "1", "2", "10", "1e62"};
    const std::size_t n = std::size(ordered);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            EXPECT_EQ(bcdCompare(num(ordered[i]), num(ordered[j])), expected) << ordered[i] << " vs " << ordered[j];
            EXPECT_EQ(bcdLess(num(ordered[i]), num(ordered[j])), i < j ? 1 : 0);
            EXPECT_EQ(bcdGreaterEqual(num(ordered[i]), num(ordered[j])), i >= j ? 1 : 0);
        }
    }
}

TEST_F(BcdCore, MaxAndMinGiveTheSecondOperandOnATie)
{
    const BcdRecord one = num("1");
    // The digits 01 with exponent 2 are 0.01 x 10^2, equal in value to one but stored in different
    // bytes. Only such a pair can show which operand was copied on a tie.
    const BcdRecord otherOne = raw(0, 2, "01");  // 1 with a leading zero digit
    BcdRecord r{};
    bcdMax(r, one, otherOne);
    EXPECT_EQ(std::memcmp(&r, &otherOne, 12), 0);
    bcdMin(r, one, otherOne);
    EXPECT_EQ(std::memcmp(&r, &otherOne, 12), 0);
    bcdMax(r, num("3"), num("2"));
    EXPECT_EQ(text(r), "3");
    bcdMin(r, num("3"), num("2"));
    EXPECT_EQ(text(r), "2");
}

TEST_F(BcdCore, SignOperationsKeepZeroCanonical)
{
    BcdRecord r{};
    bcdNeg(r, num("2.5"));
    EXPECT_EQ(text(r), "-2.5");
    bcdNeg(r, r);
    EXPECT_EQ(text(r), "2.5");
    bcdAbs(r, num("-2.5"));
    EXPECT_EQ(text(r), "2.5");
    bcdNegAbs(r, num("2.5"));
    EXPECT_EQ(text(r), "-2.5");
    // The three functions share one signature, which lets them sit in a single list. Each must
    // replace a negative zero record with exponent 9 by canonical zero instead of just changing
    // its sign byte.
    for (auto op : {bcdNeg, bcdAbs, bcdNegAbs}) {
        op(r, raw(0x80, 9, ""));
        EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
    }
}

TEST_F(BcdCore, IntegerAndFractionalParts)
{
    struct Case {
        const char* x;
        const char* intPart;
        const char* fractPart;
    };
    // Both parts keep the sign of the number, so they add up to it again: -123 and -0.456. A part
    // that vanishes becomes plain zero, as for -0.001.
    const Case cases[] = {
        {"123.456", "123", "0.456"},   {"-123.456", "-123", "-0.456"}, {"0.5", "0", "0.5"},
        {"12", "12", "0"},             {"1.05", "1", "0.05"},          {"1e30", "1E+30", "0"},
        {"-0.001", "0", "-0.001"},
    };
    for (const Case& c : cases) {
        BcdRecord i{}, f{};
        bcdIntPart(i, num(c.x));
        bcdFractPart(f, num(c.x));
        EXPECT_EQ(text(i), c.intPart) << c.x;
        EXPECT_EQ(text(f), c.fractPart) << c.x;
    }
    BcdRecord f{};
    bcdFractPart(f, num("12"));
    EXPECT_EQ(std::memcmp(&f, &canonicalZero, 12), 0);
}

TEST_F(BcdCore, PredicatesScaleAndPrecision)
{
    struct Case {
        const char* x;
        int sign, isZero, isInteger, isFraction, isNatural, isEven, isOdd, scale, precision;
    };
    // Zero counts as integer, natural and even, but not as a fraction. Scale is the number of
    // decimals. Precision counts digits including the zeros implied by the exponent: 1e18 has 19,
    // 1200 has 4, and 0.001 has 3 because the zeros after the point count.
    const Case cases[] = {
        {"0", 0, 1, 1, 0, 1, 1, 0, 0, 0},          {"12.25", 1, 0, 0, 0, 0, 0, 0, 2, 4},
        {"0.001", 1, 0, 0, 1, 0, 0, 0, 3, 3},      {"1e18", 1, 0, 1, 0, 1, 1, 0, 0, 19},
        {"7", 1, 0, 1, 0, 1, 0, 1, 0, 1},          {"-7", -1, 0, 1, 0, 0, 0, 1, 0, 1},
        {"-8", -1, 0, 1, 0, 0, 1, 0, 0, 1},        {"1200", 1, 0, 1, 0, 1, 1, 0, 0, 4},
        {"999999999999999999", 1, 0, 1, 0, 1, 0, 1, 0, 18},
        {"-0.5", -1, 0, 0, 1, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const BcdRecord x = num(c.x);
        EXPECT_EQ(bcdSign(x), c.sign) << c.x;
        EXPECT_EQ(bcdIsZero(x), c.isZero) << c.x;
        EXPECT_EQ(bcdIsInteger(x), c.isInteger) << c.x;
        EXPECT_EQ(bcdIsFraction(x), c.isFraction) << c.x;
        EXPECT_EQ(bcdIsNatural(x), c.isNatural) << c.x;
        EXPECT_EQ(bcdIsEven(x), c.isEven) << c.x;
        EXPECT_EQ(bcdIsOdd(x), c.isOdd) << c.x;
        EXPECT_EQ(bcdScale(x), c.scale) << c.x;
        EXPECT_EQ(bcdPrecision(x), c.precision) << c.x;
    }
}

TEST_F(BcdCore, IncrementAndDecrementWorkOnIntegersOnly)
{
    BcdRecord r = num("9");
    bcdIncrement(r);
    EXPECT_EQ(text(r), "10");
    bcdDecrement(r);
    bcdDecrement(r);
    EXPECT_EQ(text(r), "8");
    r = num("-1");
    bcdIncrement(r);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
    bcdDecrement(r);
    EXPECT_EQ(text(r), "-1");

    r = num("1.5");
    // A number with a fraction is refused and left unchanged, with the error pending. The state
    // must be cleared before the next call can show its own error.
    bcdIncrement(r);
    EXPECT_EQ(bcdState, BcdBadNumericString);
    EXPECT_EQ(text(r), "1.5");
    bcdState = 0;
    r = num("1e18");  // exponent 19
    bcdDecrement(r);
    EXPECT_EQ(bcdState, BcdLeadingDigitError);
}

// Shifting adds to the exponent, which must stay within -64 to 63. The number 1 has exponent 1, so
// -65 is the lowest shift that still fits and 63 is already too much. Unlike multiplication, a
// shift that falls below the range sets BcdUnderflow. Zero accepts any shift because it has no
// exponent to move.
TEST_F(BcdCore, ShiftMovesTheExponentWithinTheRange)
{
    BcdRecord r{};
    bcdShift(r, num("1.5"), 61);
    EXPECT_EQ(text(r), "1.5E+61");
    bcdShift(r, num("1"), -65);
    EXPECT_EQ(text(r), "1E-65");
    bcdShift(r, num("-1"), 63);
    EXPECT_EQ(bcdState, BcdOverflow);
    EXPECT_EQ(text(r), "-9.99999999999999999E+62");
    bcdState = 0;
    bcdShift(r, num("1"), -66);
    EXPECT_EQ(bcdState, BcdUnderflow);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
    bcdState = 0;
    bcdShift(r, canonicalZero, 100);
    EXPECT_EQ(bcdState, 0);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
}

TEST_F(BcdCore, SortKeysCompareInTheOrderOfTheNumbersAndReadBack)
{
    std::vector<BcdRecord> numbers;
    for (const char* t : {"-9e62", "-1e10", "-123.45", "-123.4", "-12", "-1e-64", "-1e-65", "0", "1e-65", "1e-64", "0.5",
                          "12", "123.4", "123.45", "1e10", "9e62"}) {
        numbers.push_back(num(t));
    }
    const std::int32_t n = 20;
    std::vector<std::vector<std::uint8_t>> keys;
    for (const BcdRecord& x : numbers) {
        // With n = 20 the key holds the full digit capacity of a record, so reading it back must
        // restore the same twelve bytes.
        std::vector<std::uint8_t> key(bcdSortKeyLength(n));
        ASSERT_NE(bcdToSortKey(key.data(), x, n), nullptr);
        keys.push_back(key);
        BcdRecord back{};
        bcdFromSortKey(back, key.data(), n);
        EXPECT_EQ(std::memcmp(&back, &x, 12), 0) << text(x) << " read back as " << text(back);
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        // Vectors of unsigned bytes compare lexicographically, the same order a bytewise key
        // comparison gives. Strict less-than also proves that neighbours such as -1e-65, 0 and
        // 1e-65 get distinct keys.
        EXPECT_LT(keys[i - 1], keys[i]) << text(numbers[i - 1]) << " vs " << text(numbers[i]);
    }
    // Zero, positive and negative first bytes.
    EXPECT_EQ(keys[7][0], 0x80);
    EXPECT_EQ(keys[6][0], 0x7F);       // -1e-65: exponent -64, still below zero
    // For positive numbers the first byte is 0x80 + 64 + exponent and so grows with magnitude. For
    // negative ones it is 0x7F - (64 + exponent) and shrinks, which reverses their order as
    // required.
    EXPECT_EQ(keys[10][0], 0x80 + 64);  // 0.5: exponent 0
    EXPECT_EQ(keys[4][0], 0x7F - 66);  // -12: exponent 2
    // An odd digit count leaves the last low nibble 0.
    std::uint8_t key[4];
    bcdToSortKey(key, num("12345"), 5);
    EXPECT_EQ(key[3], 0x50);
}

TEST_F(BcdCore, HashFoldsTheTwelveBytesAsSignedBytes)
{
    const BcdRecord x = num("-1234.5678");
    unsigned char b[12];
    std::memcpy(b, &x, 12);
    std::uint32_t h = 0;
    // The cast to signed char matters for bytes from 0x80 up: the sign byte 0x80 is added as -128,
    // modulo 2^32. A negative number is used here because its other bytes are below 0x80 and would
    // hash alike either way.
    for (unsigned char c : b) h = h * 65599u + static_cast<std::uint32_t>(static_cast<signed char>(c));
    EXPECT_EQ(bcdHash(x), h);
    EXPECT_EQ(bcdHash(canonicalZero), 0u);
}

TEST_F(BcdCore, IntegersConvertExactly)
{
    BcdRecord r{};
    bcdFromInt16(r, -32768);
    EXPECT_EQ(text(r), "-32768");
    bcdFromInt32(r, std::numeric_limits<int>::min());
    EXPECT_EQ(text(r), "-2147483648");
    bcdFromLong(r, 2147483647);
    EXPECT_EQ(text(r), "2147483647");
    // The magnitude of the smallest 64-bit integer is one more than the largest positive one, so
    // negating it as a signed value would overflow. Its 19 digits are all stored, which is why it
    // converts back exactly.
    bcdFromInt64(r, std::numeric_limits<std::int64_t>::min());
    const BcdRecord expected = raw(0x80, 19, "9223372036854775808");
    EXPECT_EQ(std::memcmp(&r, &expected, 12), 0) << hex(r);
    EXPECT_EQ(bcdToInt64(r), std::numeric_limits<std::int64_t>::min());
    bcdFromInt32(r, 0);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
}

TEST_F(BcdCore, ConversionsToIntegersCheckTheirBounds)
{
    struct Case {
        const char* x;
        int bits;
        std::int64_t value;
        std::int32_t state;
    };
    // The fraction is dropped before the bounds are checked, so -32768.5 still fits 16 bits and
    // reports BcdInexact. A value out of range gives 0 with BcdOverflow. The 64-bit conversion
    // differs in what it reports: 1.5 gives 1 with BcdOk, while 0.5 gives 0 with BcdInexact.
    const Case cases[] = {
        {"32767.5", 16, 32767, BcdInexact},
        {"32767.9999999999999", 16, 32767, BcdInexact},
        {"32768", 16, 0, BcdOverflow},
        {"-32769", 16, 0, BcdOverflow},
        {"-32768.5", 16, -32768, BcdInexact},
        {"-32768", 16, -32768, BcdOk},
        {"2147483648", 32, 0, BcdOverflow},
        {"-2147483648", 32, -2147483648LL, BcdOk},
        {"-2147483648.99999999", 32, -2147483648LL, BcdInexact},
        {"0.5", 32, 0, BcdInexact},
        {"-12.75", 32, -12, BcdInexact},
        {"0", 32, 0, BcdOk},
        {"9223372036854775800", 64, 9223372036854775800LL, BcdOk},
        {"9223372036854775810", 64, 0, BcdOverflow},
        {"-9223372036854775810", 64, 0, BcdOverflow},
        {"1.5", 64, 1, BcdOk},
        {"0.5", 64, 0, BcdInexact},
        {"-1e18", 64, -1000000000000000000LL, BcdOk},
    };
    for (const Case& c : cases) {
        bcdState = 0;
        const BcdRecord x = num(c.x);
        std::int64_t v = 0;
        if (c.bits == 16) {
            v = bcdToInt16(x);
        } else if (c.bits == 32) {
            v = bcdToInt32(x);
            // An overflow from the first conversion would make bcdToLong return 0 without
            // converting, so the state is cleared for it. The saved state is then put back for the
            // check after the branches.
            const std::int32_t state = bcdState;
            bcdState = 0;
            EXPECT_EQ(bcdToLong(x), v);
            bcdState = state;
        } else {
            v = bcdToInt64(x);
        }
        EXPECT_EQ(v, c.value) << c.x << " to " << c.bits << " bits";
        EXPECT_EQ(bcdState, c.state) << c.x << " to " << c.bits << " bits";
    }
}

TEST_F(BcdCore, DoublesConvertWithSixteenDigitsSoDecimalFractionsStayExact)
{
    struct Case {
        double v;
        const char* text;
    };
    // Sixteen significant digits hide binary noise: 0.1 + 0.2 is 0.30000000000000004 as a double
    // and becomes 0.3. The same limit turns 123456789012345678 into 123456789012345700. Values too
    // small for the exponent range become zero without an error.
    const Case cases[] = {
        {0.1, "0.1"},
        {0.3, "0.3"},
        {0.1 + 0.2, "0.3"},
        {1234.5678, "1234.5678"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012345678.0, "123456789012345700"},
        {1e20, "1E+20"},
        {1e-60, "1E-60"},
        {1e-70, "0"},
        {-0.0, "0"},
    };
    for (const Case& c : cases) {
        BcdRecord r{};
        bcdFromDouble(r, c.v);
        EXPECT_EQ(bcdState, 0) << c.text;
        EXPECT_EQ(text(r), c.text);
    }
    BcdRecord r{};
    bcdFromDouble(r, 0.1);
    const BcdRecord tenth = num("0.1");
    EXPECT_EQ(std::memcmp(&r, &tenth, 12), 0);
    bcdFromDouble(r, -1e64);
    EXPECT_EQ(bcdState, BcdOverflow);
    EXPECT_EQ(text(r), "-9.99999999999999999E+62");
    bcdState = 0;
    bcdFromDouble(r, std::numeric_limits<double>::infinity());
    EXPECT_EQ(bcdState, BcdOverflow);
    bcdState = 0;
    bcdFromDouble(r, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(bcdState, BcdBadNumericString);
    EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0);
    bcdState = 0;
    // Widened to double, 0.1f is about 0.10000000149, so sixteen digits would show the noise. The
    // float conversion has to keep fewer digits.
    bcdFromFloat(r, 0.1f);
    EXPECT_EQ(text(r), "0.1");
}

TEST_F(BcdCore, ToDoubleSumsTheFirstSixteenDigits)
{
    EXPECT_EQ(bcdToDouble(num("0.1")), 0.1);
    EXPECT_EQ(bcdToDouble(num("-2.5")), -2.5);
    EXPECT_EQ(bcdToDouble(num("1234.5678")), 1234.5678);
    EXPECT_EQ(bcdToDouble(num("1e20")), 1e20);
    EXPECT_EQ(bcdToDouble(num("0")), 0.0);
    // The comparisons here allow a few units in the last place, because scaling by powers of ten
    // in binary can be off by a rounding step. For the largest number, dropping digits 17 and 18
    // also stays within that tolerance.
    EXPECT_DOUBLE_EQ(bcdToDouble(num("0.00123")), 0.00123);
    EXPECT_DOUBLE_EQ(bcdToDouble(num("1.23e-60")), 1.23e-60);
    EXPECT_DOUBLE_EQ(bcdToDouble(largest), 9.99999999999999999e62);
    EXPECT_FLOAT_EQ(bcdToFloat(num("0.1")), 0.1f);
}

TEST_F(BcdCore, TextIsReadWithBlanksSignPointAndExponent)
{
    struct Case {
        const char* in;
        const char* out;  // null: not a number
        std::int32_t state;
    };
    // Blanks may surround the sign and the number but not split digits, and a tab is no blank. A
    // point without digits reads as 0, and an exponent mark without digits is ignored. Range is
    // judged on the normalised number: 10e62 is 0.1 x 10^64 and overflows. Dropped digits count as
    // inexact only if one is not 0, so 123456789012345678000 is BcdOk.
    const Case cases[] = {
        {" - 7 ", "-7", BcdOk},
        {"-.5", "-0.5", BcdOk},
        {"+12.", "12", BcdOk},
        {"1.e2", "100", BcdOk},
        {"1E-3", "0.001", BcdOk},
        {"1e", "1", BcdOk},
        {"1e+", "1", BcdOk},
        {".", "0", BcdOk},
        {".00", "0", BcdOk},
        {"-0", "0", BcdOk},
        {"000.000", "0", BcdOk},
        {"007.50", "7.5", BcdOk},
        {"0.000123", "0.000123", BcdOk},
        {"1e62", "1E+62", BcdOk},
        {"1e-65", "1E-65", BcdOk},
        {"123456789012345678000", "1.23456789012345678E+20", BcdOk},
        {"123456789012345678001", "1.23456789012345678E+20", BcdInexact},
        {"0.1234567890123456789", "0.123456789012345678", BcdInexact},
        {"", nullptr, BcdBadNumericString},
        {"-", nullptr, BcdBadNumericString},
        {"   ", nullptr, BcdBadNumericString},
        {"abc", nullptr, BcdBadNumericString},
        {"1,5", nullptr, BcdBadNumericString},
        {"1 2", nullptr, BcdBadNumericString},
        {"1.2.3", nullptr, BcdBadNumericString},
        {"0x10", nullptr, BcdBadNumericString},
        {"\t1", nullptr, BcdBadNumericString},
        {"1e5x", nullptr, BcdBadNumericString},
        {"--1", nullptr, BcdBadNumericString},
        {"1e64", nullptr, BcdOverflow},
        {"10e62", nullptr, BcdOverflow},
        {"0.1e64", nullptr, BcdOverflow},
        {"1e-66", nullptr, BcdUnderflow},
        {"0.01e-64", nullptr, BcdUnderflow},
        {"1e99999999999999999999999", nullptr, BcdOverflow},
    };
    for (const Case& c : cases) {
        bcdState = 0;
        // Starts at -500 so that a failed parse must be seen to store zero. This differs from
        // arithmetic, where an overflow stores the largest magnitude.
        BcdRecord r = raw(0x80, 3, "5");
        bcdFromText(r, c.in);
        EXPECT_EQ(bcdState, c.state) << '"' << c.in << '"';
        if (c.out != nullptr) {
            EXPECT_EQ(text(r), c.out) << '"' << c.in << '"';
        } else {
            EXPECT_EQ(std::memcmp(&r, &canonicalZero, 12), 0) << '"' << c.in << '"' << hex(r);
        }
    }
    // A NUL character inside the text is not a blank.
    bcdState = 0;
    BcdRecord r{};
    // The explicit length of 2 keeps the NUL in the view; built from a plain C string it would end
    // before it and read as a valid 1.
    bcdFromText(r, std::string_view("1\0", 2));
    EXPECT_EQ(bcdState, BcdBadNumericString);
}

TEST_F(BcdCore, PlainTextIsPositionalWithEighteenDigits)
{
    EXPECT_EQ(plain(num("-0.00123")), "-0.00123");
    EXPECT_EQ(plain(num("1200")), "1200");
    EXPECT_EQ(plain(num("12.5")), "12.5");
    EXPECT_EQ(plain(num("0")), "0");
    EXPECT_EQ(plain(num("1e-19")), "0.0000000000000000001");
    EXPECT_EQ(plain(raw(0, 21, "123456789012345678")), "123456789012345678000");
    // Exponent -64 means 64 zeros between the point and the first digit. The largest number is the
    // opposite end, with 18 digits padded to 63 places.
    EXPECT_EQ(plain(raw(0x80, -64, "1")), "-0." + std::string(64, '0') + "1");
    EXPECT_EQ(plain(largest), std::string(18, '9') + std::string(45, '0'));
    // d19 and d20 are not written.
    EXPECT_EQ(plain(raw(0, 20, "12345678901234567899")), "12345678901234567800");
}

TEST_F(BcdCore, TextIsPositionalWhereShortAndScientificOtherwise)
{
    struct Case {
        BcdRecord x;
        const char* out;
    };
    // For whole numbers the change comes between 1e17 and 1e18. For small ones the digit count
    // matters as well: 0.0012345 and 0.00123456789012345678 have the same exponent, but only the
    // short one is written out. The scientific exponent has at least two digits. Unlike the plain
    // form, this one shows d19 and d20, as the .91 at the end of one case proves.
    const Case cases[] = {
        {num("1e17"), "100000000000000000"},
        {num("1e18"), "1E+18"},
        {num("1.5e19"), "1.5E+19"},
        {num("1e-18"), "0.000000000000000001"},
        {num("1e-19"), "1E-19"},
        {num("0.0012345"), "0.0012345"},
        {num("0.0123456789012345678"), "0.0123456789012345678"},
        {num("0.00123456789012345678"), "1.23456789012345678E-03"},
        {num("1.23e-60"), "1.23E-60"},
        {num("-1200"), "-1200"},
        {num("0.05"), "0.05"},
        {largest, "9.99999999999999999E+62"},
        {raw(0, 21, "123456789012345678"), "1.23456789012345678E+20"},
        {raw(0, 18, "12345678901234567891"), "123456789012345678.91"},
        {raw(0, -64, "1"), "1E-65"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.x), c.out);
}
