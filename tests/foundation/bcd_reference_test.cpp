// The decimal core against its reference (the core as it stood before its
// fast paths, bcd_reference.h): random operands across the whole exponent
// range, zero, the largest magnitude, 18- and 19-digit values and records
// that are not normalised must give the same record bytes, the same returned
// record and the same error state from every operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bcd_reference.h"
#include "foundation/bcd_core.h"

namespace {

namespace ref = bcd_reference;

// Packs digit characters into a record exactly as given, with no normalising, so leading zeros
// stay where they are. Fewer than 20 characters leave the remaining digits 0 and characters after
// the twentieth are ignored. Each character must be a decimal digit.
BcdRecord raw(std::uint8_t sign, int exponent, const std::string& digits)
{
    // The record has to start as zeros because the digits are merged in with OR, one nibble at a
    // time.
    BcdRecord r{};
    r.sign = sign;
    r.exponent = static_cast<std::int8_t>(exponent);
    for (std::size_t i = 0; i < digits.size() && i < 20; ++i) {
        const auto d = static_cast<std::uint8_t>(digits[i] - '0');
        // Four digits share a word whose second byte holds the first two. For "1234" the indices 0
        // and 1 select byte 1 and the indices 2 and 3 select byte 0, giving 0x12 in byte 1 and
        // 0x34 in byte 0.
        std::uint8_t& byte = r.digitBytes[2 * (i / 4) + (i % 4 < 2 ? 1 : 0)];
        byte = static_cast<std::uint8_t>(byte | (i % 2 == 0 ? d << 4 : d));
    }
    return r;
}

// Bytes appear in memory order, not digit order: a positive record with exponent 0 and digits
// "1234" starts with 00003412, that is sign, exponent, then the swapped digit pair bytes.
std::string hex(const void* p, std::size_t n)
{
    std::string s;
    char part[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(part, sizeof part, "%02x", static_cast<const unsigned char*>(p)[i]);
        s += part;
    }
    return s;
}

// Source of the random test operands. All draws advance one seeded generator, so a run of the same
// build repeats the same operands, while adding, removing or reordering a draw changes everything
// drawn after it.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : rng(seed) {}

    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    std::uint64_t bits() { return rng(); }

    // The first digit may be 0 as well; callers that need a normalised number overwrite it with
    // 1..9.
    std::string digitString(int count)
    {
        std::string d(static_cast<std::size_t>(count), '0');
        for (auto& c : d) c = static_cast<char>('0' + uniform(0, 9));
        return d;
    }

    // A normalised number of 1..18 significant digits, d19 and d20 zero.
    BcdRecord normalised(int exponent)
    {
        // One number in four gets 1 to 17 digits, the others get 18, the full width of an
        // arithmetic result.
        const int n = uniform(0, 3) == 0 ? uniform(1, 17) : 18;
        std::string d = digitString(n);
        d[0] = static_cast<char>('1' + uniform(0, 8));
        return raw(sign(), exponent, d);
    }

    // Picks one of 20 equally likely numbers: the cases 0 to 10 take one each, and the nine left
    // over give a normalised number of any exponent. The special shapes thus make up 55 percent of
    // the operands.
    BcdRecord next()
    {
        switch (uniform(0, 19)) {
        case 0: return BcdRecord{};
        // Eighteen nines at the top exponent form the largest magnitude, the value an overflowing
        // result is set to, so almost any growth from here overflows.
        case 1: return raw(sign(), 63, "999999999999999999");
        // A lone leading 1 is a power of ten: the digits read as 0.d1d2..., so exponent 1 stands
        // for 1 and exponent 3 for 100.
        case 2: return raw(sign(), uniform(-64, 63), "1");
        case 3: {  // 19 digits of a 64-bit integer
            BcdRecord r;
            // The core under test builds this operand, but both sides then receive the same
            // record. Whatever state the call leaves is overwritten before the next comparison.
            bcdFromInt64(r, static_cast<std::int64_t>(bits()));
            return r;
        }
        case 4: {  // all 20 digits filled, normalised
            std::string d = digitString(20);
            d[0] = static_cast<char>('1' + uniform(0, 8));
            return raw(sign(), uniform(-64, 63), d);
        }
        case 5: {  // leading zero digits (not normalised)
            std::string d = digitString(20);
            d[0] = '0';
            // Makes at least the first `lead` digits 0. With lead 3, d1 to d3 are 0 and the number
            // can still be non-zero; from 4 on the whole first word is 0 and the record counts as
            // zero.
            for (int i = 1, lead = uniform(1, 19); i < lead; ++i) d[static_cast<std::size_t>(i)] = '0';
            return raw(sign(), uniform(-64, 63), d);
        }
        case 6: {  // first word zero: zero whatever else it holds
            // The exponent may also leave the range -64..63 here, and sign and later digits are
            // arbitrary, so an operation that tests anything but the first word for zero gives
            // itself away.
            std::string d = "0000" + digitString(16);
            return raw(sign(), uniform(-70, 70), d);
        }
        // Exponents at the lower end, and in the next case at the upper end, make products,
        // quotients and shifts leave the range often.
        case 7: return normalised(uniform(-64, -60));
        case 8: return normalised(uniform(59, 63));
        case 9: return normalised(uniform(-3, 21));  // around the integer boundary
        case 10: return normalised(uniform(0, 6));
        default: return normalised(uniform(-64, 63));
        }
    }

    std::uint8_t sign() { return uniform(0, 1) ? bcdNegativeSign : 0; }

private:
    std::mt19937_64 rng;
};

// Compares one operation of both cores: the same start state, the same
// garbage in the result record, then the same answer, bytes and state.
class Comparison {
public:
    // The tests also raise this count themselves for checks made outside this class, and their
    // loops stop once it is no longer 0.
    int differences = 0;

    // Each operation is a callable that receives the result record to fill. The returned pointers
    // are only checked for null, as the two sides write to different records.
    template <class New, class Old>
    void record(const char* name, const std::string& operands, std::int32_t startState, New newOp, Old oldOp)
    {
        BcdRecord fresh, old;
        // A known fill exposes an operation that leaves the record partly or wholly unwritten, and
        // makes the byte comparison well defined when both do so.
        std::memset(&fresh, 0x5A, sizeof fresh);
        std::memset(&old, 0x5A, sizeof old);
        // Both states are set anew each time; otherwise an error left by the previous operation
        // would decide the outcome of this one.
        bcdState = startState;
        ref::bcdState = startState;
        const bool newNull = newOp(fresh) == nullptr;
        const bool oldNull = oldOp(old) == nullptr;
        // Bytes are compared, not values, so a zero with a stray sign or exponent differs from the
        // canonical zero.
        if (newNull != oldNull || std::memcmp(&fresh, &old, sizeof fresh) != 0 || bcdState != ref::bcdState) {
            report(name, operands, hex(&fresh, 12) + " state " + std::to_string(bcdState),
                   hex(&old, 12) + " state " + std::to_string(ref::bcdState));
        }
    }

    // For operations that answer with a plain value. The answers are compared bit by bit, so for
    // double and float 0.0 and -0.0 differ, while equal NaN patterns match. T must therefore have
    // no padding bytes.
    template <class T, class New, class Old>
    void value(const char* name, const std::string& operands, std::int32_t startState, New newOp, Old oldOp)
    {
        bcdState = startState;
        ref::bcdState = startState;
        const T fresh = newOp();
        const T old = oldOp();
        if (std::memcmp(&fresh, &old, sizeof(T)) != 0 || bcdState != ref::bcdState) {
            report(name, operands, hex(&fresh, sizeof(T)) + " state " + std::to_string(bcdState),
                   hex(&old, sizeof(T)) + " state " + std::to_string(ref::bcdState));
        }
    }

private:
    void report(const char* name, const std::string& operands, const std::string& fresh, const std::string& old)
    {
        // The count goes on past 20 although the messages stop, so a broad failure does not flood
        // the log.
        if (++differences <= 20) {
            ADD_FAILURE() << name << " of " << operands << ": core " << fresh << ", reference " << old;
        }
    }
};

// Mostly 0; now and then inexact or a pending error, so the protocol is
// compared as well.
std::int32_t startState(Operands& g)
{
    // Of 64 draws one starts with an overflow pending and one with the inexact state; the other 62
    // start clean, so that the operations really compute.
    const int pick = g.uniform(0, 63);
    if (pick == 0) return BcdOverflow;
    if (pick == 1) return BcdInexact;
    return BcdOk;
}

// These macros expect c, operands, s and the operands a and b under exactly these names at the
// place of use. One operation name yields the label, the core's function and, through ref::, its
// counterpart.
#define BINARY(op)                                                                                         \
    c.record(#op, operands, s, [&](BcdRecord& r) { return op(r, a, b); },                                  \
             [&](BcdRecord& r) { return ref::op(r, a, b); })
#define RELATION(op) \
    c.value<std::int32_t>(#op, operands, s, [&] { return op(a, b); }, [&] { return ref::op(a, b); })
#define UNARY(op) \
    c.record(#op, operands, s, [&](BcdRecord& r) { return op(r, a); }, [&](BcdRecord& r) { return ref::op(r, a); })
#define QUERY(T, op) c.value<T>(#op, operands, s, [&] { return op(a); }, [&] { return ref::op(a); })

TEST(BcdReference, BinaryOperationsMatchTheReferenceRecordForRecord)
{
    Operands g(0x5EED0035);
    Comparison c;
    for (int i = 0; i < 300000 && c.differences == 0; ++i) {
        const BcdRecord a = g.next();
        // Often an operand of a nearby exponent, so that digits overlap.
        BcdRecord b = g.next();
        // Done for one pair in three. Zero records keep their exponent, and the sum is clamped to
        // the record's range: 60 + 20 becomes 63. Without the clamp the cast could also produce an
        // exponent outside -64..63.
        if (g.uniform(0, 2) == 0 && !(b.digitBytes[0] == 0 && b.digitBytes[1] == 0)) {
            b.exponent = static_cast<std::int8_t>(std::max(-64, std::min(63, a.exponent + g.uniform(-20, 20))));
        }
        const std::string operands = hex(&a, 12) + " and " + hex(&b, 12);
        const std::int32_t s = startState(g);
        BINARY(bcdAdd);
        BINARY(bcdSub);
        BINARY(bcdMul);
        BINARY(bcdDiv);
        BINARY(bcdIntDiv);
        BINARY(bcdIntRem);
        BINARY(bcdMax);
        BINARY(bcdMin);
        RELATION(bcdCompare);
        RELATION(bcdEqual);
        RELATION(bcdNotEqual);
        RELATION(bcdLess);
        RELATION(bcdLessEqual);
        RELATION(bcdGreater);
        RELATION(bcdGreaterEqual);
        // The result record may be one of the operands.
        c.record("bcdAdd in place", operands, s,
                 [&](BcdRecord& r) { r = a; return bcdAdd(r, r, b); },
                 [&](BcdRecord& r) { r = a; return ref::bcdAdd(r, r, b); });
        // Here the second operand is the result record. The copy inside the callable is needed
        // because record() has filled r with its pattern.
        c.record("bcdMul in place", operands, s,
                 [&](BcdRecord& r) { r = b; return bcdMul(r, a, r); },
                 [&](BcdRecord& r) { r = b; return ref::bcdMul(r, a, r); });
    }
    EXPECT_EQ(c.differences, 0);
}

// Operations with one operand, followed by round trips through sort keys, text, doubles and
// integers. Each pass derives its extra arguments from the same generator, and the loop ends after
// the first pass with a difference.
TEST(BcdReference, UnaryOperationsRoundingAndConversionsMatchTheReference)
{
    Operands g(0x0035BCD);
    Comparison c;
    for (int i = 0; i < 200000 && c.differences == 0; ++i) {
        const BcdRecord a = g.next();
        const std::string operands = hex(&a, 12);
        const std::int32_t s = startState(g);
        UNARY(bcdNeg);
        UNARY(bcdAbs);
        UNARY(bcdNegAbs);
        UNARY(bcdIntPart);
        UNARY(bcdFractPart);
        QUERY(std::int32_t, bcdSign);
        QUERY(std::int32_t, bcdIsZero);
        QUERY(std::int32_t, bcdIsInteger);
        QUERY(std::int32_t, bcdIsFraction);
        QUERY(std::int32_t, bcdIsNatural);
        QUERY(std::int32_t, bcdIsEven);
        QUERY(std::int32_t, bcdIsOdd);
        QUERY(std::int32_t, bcdScale);
        QUERY(std::int32_t, bcdPrecision);
        QUERY(std::uint32_t, bcdHash);
        QUERY(std::int16_t, bcdToInt16);
        QUERY(int, bcdToInt32);
        QUERY(std::int32_t, bcdToLong);
        QUERY(std::int64_t, bcdToInt64);
        QUERY(double, bcdToDouble);
        QUERY(float, bcdToFloat);

        // A position near the number's exponent, or anywhere.
        const std::int32_t p = g.uniform(0, 3) == 0 ? g.uniform(-130, 130) : a.exponent - g.uniform(-2, 20);
        const std::string withP = operands + " at " + std::to_string(p);
        // Digit dk stands for 10^(exponent - k), so a p from exponent + 2 down to exponent - 20
        // moves the cut from left of the first digit to just behind d20.
        c.record("bcdRound", withP, s, [&](BcdRecord& r) { return bcdRound(r, a, p); },
                 [&](BcdRecord& r) { return ref::bcdRound(r, a, p); });
        c.record("bcdTrunc", withP, s, [&](BcdRecord& r) { return bcdTrunc(r, a, p); },
                 [&](BcdRecord& r) { return ref::bcdTrunc(r, a, p); });
        c.record("bcdFloor", withP, s, [&](BcdRecord& r) { return bcdFloor(r, a, p); },
                 [&](BcdRecord& r) { return ref::bcdFloor(r, a, p); });
        c.record("bcdCeil", withP, s, [&](BcdRecord& r) { return bcdCeil(r, a, p); },
                 [&](BcdRecord& r) { return ref::bcdCeil(r, a, p); });
        // p now serves as the count n of the shift; values up to 130 either way are wider than the
        // whole exponent range.
        c.record("bcdShift", withP, s, [&](BcdRecord& r) { return bcdShift(r, a, p); },
                 [&](BcdRecord& r) { return ref::bcdShift(r, a, p); });
        c.record("bcdIncrement", operands, s, [&](BcdRecord& r) { r = a; return bcdIncrement(r); },
                 [&](BcdRecord& r) { r = a; return ref::bcdIncrement(r); });
        c.record("bcdDecrement", operands, s, [&](BcdRecord& r) { r = a; return bcdDecrement(r); },
                 [&](BcdRecord& r) { r = a; return ref::bcdDecrement(r); });

        const int n = g.uniform(0, 20);
        std::uint8_t key[12], oldKey[12];
        // Equal fills let all 12 bytes be compared whatever n is, so a write beyond the expected
        // key length shows up too.
        std::memset(key, 0x5A, sizeof key);
        std::memset(oldKey, 0x5A, sizeof oldKey);
        c.value<bool>("bcdToSortKey", operands, s, [&] { return bcdToSortKey(key, a, n) != nullptr; },
                      [&] { return ref::bcdToSortKey(oldKey, a, n) != nullptr; });
        // value() above only saw whether a key was returned, so the key bytes are compared here
        // and the count is raised by hand.
        if (std::memcmp(key, oldKey, sizeof key) != 0) ADD_FAILURE() << "sort key of " << operands, ++c.differences;
        // Both sides decode the reference's key, which keeps a difference in encoding from
        // appearing as one in decoding.
        c.record("bcdFromSortKey", operands, s, [&](BcdRecord& r) { return bcdFromSortKey(r, oldKey, n); },
                 [&](BcdRecord& r) { return ref::bcdFromSortKey(r, oldKey, n); });

        // Text out, and that text (and a mangled one) read back.
        char text[bcdMaxTextLength + 1], oldText[bcdMaxTextLength + 1];
        for (int plain = 0; plain < 2; ++plain) {
            // These calls bypass Comparison: the states are neither reset nor compared here, and
            // both sides go on from what the previous operation left.
            const std::size_t len = plain ? bcdToPlainText(text, a) : bcdToText(text, a);
            const std::size_t oldLen = plain ? ref::bcdToPlainText(oldText, a) : ref::bcdToText(oldText, a);
            if (len != oldLen || std::strcmp(text, oldText) != 0) {
                ADD_FAILURE() << "text of " << operands << ": " << text << " against " << oldText;
                ++c.differences;
            }
            std::string t = oldText;
            if (g.uniform(0, 3) == 0) {
                // The position may equal the length, which appends. The 17 insertable characters
                // have the indices 0..16, so the terminating zero is not drawn; the result may be
                // a valid number or not, and both sides must agree either way.
                const auto at = static_cast<std::size_t>(g.uniform(0, static_cast<int>(t.size())));
                const char inserted[] = "0123456789.eE+- x";
                t.insert(at, 1, inserted[g.uniform(0, 16)]);
            }
            c.record("bcdFromText", t, s, [&](BcdRecord& r) { return bcdFromText(r, t); },
                     [&](BcdRecord& r) { return ref::bcdFromText(r, t); });
        }

        // Random bits reach infinities, NaNs and subnormals, but roughly four in five such doubles
        // lie outside the record's range. Half of the passes therefore use the double value of a
        // instead.
        std::uint64_t bits = g.bits();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (g.uniform(0, 1) == 0) d = ref::bcdToDouble(a);
        c.record("bcdFromDouble", std::to_string(d), s, [&](BcdRecord& r) { return bcdFromDouble(r, d); },
                 [&](BcdRecord& r) { return ref::bcdFromDouble(r, d); });
        // The random shift spreads the magnitudes: 0 keeps a full 64-bit value, 63 leaves only 0
        // or -1.
        const auto v = static_cast<std::int64_t>(g.bits()) >> g.uniform(0, 63);
        c.record("bcdFromInt64", std::to_string(v), s, [&](BcdRecord& r) { return bcdFromInt64(r, v); },
                 [&](BcdRecord& r) { return ref::bcdFromInt64(r, v); });
        // The cast keeps the low 32 bits, so the number passed can differ from the v shown in the
        // message.
        c.record("bcdFromInt32", std::to_string(v), s,
                 [&](BcdRecord& r) { return bcdFromInt32(r, static_cast<int>(v)); },
                 [&](BcdRecord& r) { return ref::bcdFromInt32(r, static_cast<int>(v)); });
    }
    EXPECT_EQ(c.differences, 0);
}

}  // namespace
