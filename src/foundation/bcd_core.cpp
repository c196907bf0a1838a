// Core decimal arithmetic on the 12-byte record (see bcd_core.h for the
// layout). Normalised operands, the form of every result, take direct
// paths: add, subtract, rounding, comparison and the integer and fractional
// parts on the packed digits, multiply and divide on the digits read as one
// 64-bit integer. Every other record is taken apart into sign, exponent and
// its 20 digits as one integer (d1 the most significant), computed on, and
// put together again.
#include "foundation/bcd_core.h"

#include <cstring>
#include <utility>

#include "foundation/bcd_internal.h"

std::int32_t bcdState = BcdOk;

namespace bcd_internal {

void store(BcdRecord& r, bool neg, std::int64_t exp, u128 mag) noexcept
{
    if (mag == 0 || exp < bcdMinExponent) {
        setZero(r);
        return;
    }
    u64 top = 0, bottom = 0;
    splitHalves(mag, top, bottom);
    writeRecord(r, neg, exp, top, bottom);
}

void finish18(BcdRecord& r, bool neg, std::int64_t exp, u64 digits) noexcept
{
    if (digits == 0) {
        setZero(r);
        return;
    }
    const int n = digitCount(digits);
    if (n < 18) {
        digits *= static_cast<u64>(pow10(18 - n));
        exp -= 18 - n;
    }
    finishNormal18(r, neg, exp, digits);  // arithmetic underflow is silent
}

void finishOverflow(BcdRecord& r, bool neg) noexcept
{
    setLargest(r, neg);
    bcdState = BcdOverflow;
}

void finish(BcdRecord& r, bool neg, std::int64_t exp, u128 mag) noexcept
{
    if (mag == 0) {
        setZero(r);
        return;
    }
    const int n = digitCount(mag);
    if (n < 20) {
        mag *= pow10(20 - n);
        exp -= 20 - n;
    }
    finish18(r, neg, exp, static_cast<u64>(mag / 100));  // drops the guard digits d19 and d20
}

int compareNums(const Num& x, const Num& y) noexcept
{
    const int cx = x.mag == 0 ? 0 : (x.neg ? -1 : 1);
    const int cy = y.mag == 0 ? 0 : (y.neg ? -1 : 1);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
    if (x.exp == y.exp) {
        if (x.mag == y.mag) return 0;
        return x.mag < y.mag ? -cx : cx;
    }
    return cy * y.exp < cx * x.exp ? 1 : -1;
}

int compareRecords(const BcdRecord& a, const BcdRecord& b) noexcept
{
    const bool normal = isNormal(a) && isNormal(b);
    if (!normal) [[unlikely]] {
        if (!(isNormal(a) || isZeroRecord(a)) || !(isNormal(b) || isZeroRecord(b))) {
            return compareNums(unpack(a), unpack(b));
        }
    }
    const int ca = isZeroRecord(a) ? 0 : ((a.sign & bcdNegativeSign) ? -1 : 1);
    const int cb = isZeroRecord(b) ? 0 : ((b.sign & bcdNegativeSign) ? -1 : 1);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    if (a.exponent != b.exponent) return cb * b.exponent < ca * a.exponent ? 1 : -1;
    // Normalised digits of one exponent compare as their packed words.
    const u64 wa = orderedWords(a), wb = orderedWords(b);
    if (wa != wb) return wa < wb ? -ca : ca;
    const unsigned la = lastWord(a), lb = lastWord(b);
    if (la != lb) return la < lb ? -ca : ca;
    return 0;
}

void toDigits(u128 mag, char (&digits)[20]) noexcept
{
    u64 top = 0, bottom = 0;
    splitHalves(mag, top, bottom);
    for (int i = 9; i >= 0; --i) {
        digits[i] = static_cast<char>(top % 10);
        top /= 10;
        digits[10 + i] = static_cast<char>(bottom % 10);
        bottom /= 10;
    }
}

}  // namespace bcd_internal

using namespace bcd_internal;

namespace {

// Protocol step of every operation: nothing while an error is pending,
// otherwise the state starts at 0.
bool enter() noexcept
{
    if (bcdState < 0) return false;
    bcdState = BcdOk;
    return true;
}

void storeNum(BcdRecord& r, const Num& x) noexcept { store(r, x.neg, x.exp, x.mag); }

// a + b on taken-apart numbers; the operands may carry exponents outside
// the record's range (10^p in rounding), the result is finished.
void addNums(BcdRecord& r, Num x, Num y) noexcept
{
    if (x.mag == 0) {
        finish(r, y.neg, y.exp, y.mag);
        return;
    }
    if (y.mag == 0) {
        finish(r, x.neg, x.exp, x.mag);
        return;
    }
    if (x.exp < y.exp) std::swap(x, y);
    const std::int64_t diff = x.exp - y.exp;
    if (diff >= 20) {
        finish(r, x.neg, x.exp, x.mag);
        return;
    }
    // Align y and cut both operands to 18 digits: with the guard digits
    // dropped, each operand is an 18-digit integer.
    const auto xDigits = static_cast<u64>(x.mag / 100);
    auto yDigits = static_cast<u64>(y.mag / 100);
    if (diff >= 18) {
        yDigits = 0;
    } else if (diff > 0) {
        yDigits /= static_cast<u64>(pow10(static_cast<int>(diff)));
    }
    if (x.neg == y.neg) {
        u64 sum = xDigits + yDigits;
        std::int64_t exp = x.exp;
        if (sum >= static_cast<u64>(pow10(18))) {  // carry out of d1
            sum /= 10;
            ++exp;
        }
        finish18(r, x.neg, exp, sum);
    } else if (xDigits > yDigits) {
        finish18(r, x.neg, x.exp, xDigits - yDigits);
    } else if (yDigits > xDigits) {
        finish18(r, y.neg, x.exp, yDigits - xDigits);
    } else {
        setZero(r);
    }
}

// a + b for two normalised records (with b's sign flipped for a
// subtraction) on their first 18 digits as packed strings: the operand with
// the smaller exponent moves towards d18 by the difference, dropping what
// falls off, then the digit strings are added or subtracted.
[[gnu::always_inline]] inline void addNormal(BcdRecord& r, bool xNeg, std::int64_t xExp, u128 x, bool yNeg,
                                             std::int64_t yExp, u128 y) noexcept
{
    if (xExp < yExp) {
        std::swap(xNeg, yNeg);
        std::swap(xExp, yExp);
        std::swap(x, y);
    }
    const std::int64_t diff = xExp - yExp;
    y = diff >= 18 ? 0 : y >> (4 * diff);
    u128 result;
    bool neg = xNeg;
    std::int64_t exp = xExp;
    if (xNeg == yNeg) {
        result = addPacked(x, y);
        if (result >= packedCarry) {  // carry out of d1: d18 drops off
            result >>= 4;
            ++exp;
        }
    } else {
        if (y > x) {
            std::swap(x, y);
            neg = yNeg;
        }
        result = subtractPacked(x, y);
        if (result == 0) {  // equal magnitudes
            setZero(r);
            return;
        }
        const int lead = leadingZeroDigits(result);
        result <<= 4 * lead;
        exp -= lead;
    }
    finishNormal18(r, neg, exp, result);
}

bool isNegative(const BcdRecord& a) noexcept { return (a.sign & bcdNegativeSign) != 0; }

// Sign rule of a division by zero: positive when the signs agree.
void divisionByZero(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    setLargest(r, (a.sign & bcdNegativeSign) != (b.sign & bcdNegativeSign));
    bcdState = BcdDivisionByZero;
}

// The integer v x 10^scale, finished.
void finishInteger(BcdRecord& r, bool neg, u128 v, std::int64_t scale) noexcept
{
    const int n = digitCount(v);
    if (n == 0) {
        setZero(r);
        return;
    }
    const u128 mag = n > 20 ? v / pow10(n - 20) : v * pow10(20 - n);
    finish(r, neg, n + scale, mag);
}

Num intPartOf(Num x) noexcept
{
    if (x.mag == 0 || x.exp <= 0) return Num{};
    if (x.exp < 20) x.mag -= x.mag % pow10(20 - static_cast<int>(x.exp));
    return x;
}

// The digits after the decimal point as an integer (0 for none).
u128 fractionDigits(const Num& x) noexcept
{
    if (x.exp <= 0) return x.mag;
    if (x.exp >= 20) return 0;
    return x.mag % pow10(20 - static_cast<int>(x.exp));
}

// Digit d_e, the last integer digit, for 1 <= e <= 20.
int lastIntegerDigit(const Num& x) noexcept
{
    return static_cast<int>(x.mag / pow10(20 - static_cast<int>(x.exp)) % 10);
}

void integerDivision(BcdRecord& r, const BcdRecord& a, const BcdRecord& b, bool remainder) noexcept
{
    const Num x = unpack(a);
    const Num y = unpack(b);
    if (y.mag == 0 || y.exp <= 0) {
        divisionByZero(r, a, b);
        return;
    }
    Num absX = x, absY = y;
    absX.neg = absY.neg = false;
    if (compareNums(absX, absY) < 0) {
        if (remainder) {
            const Num i = intPartOf(x);
            finish(r, i.neg, i.exp, i.mag);
        } else {
            setZero(r);
        }
        return;
    }
    // Integer parts A = ai x 10^sa and B = bi x 10^sb with ai, bi below
    // 10^20; here ea >= eb >= 1, so sa >= sb.
    const std::int64_t ea = x.exp, eb = y.exp;
    const u128 ai = ea >= 20 ? x.mag : x.mag / pow10(20 - static_cast<int>(ea));
    const u128 bi = eb >= 20 ? y.mag : y.mag / pow10(20 - static_cast<int>(eb));
    const std::int64_t sa = ea > 20 ? ea - 20 : 0;
    const std::int64_t sb = eb > 20 ? eb - 20 : 0;
    const std::int64_t d = sa - sb;  // A / B = ai x 10^d / bi
    if (remainder) {
        u128 rest = ai % bi;
        for (std::int64_t i = 0; i < d; ++i) rest = rest * 10 % bi;
        finishInteger(r, x.neg, rest, sb);
    } else {
        // As many leading quotient digits as ai x 10^s (below 10^38) gives;
        // at least 18, which is all that a result keeps.
        const std::int64_t room = 38 - digitCount(ai);
        const std::int64_t s = d < room ? d : room;
        const u128 q = ai * pow10(static_cast<int>(s)) / bi;
        finishInteger(r, x.neg != y.neg, q, d - s);
    }
}

enum class RoundMode { Round, Trunc, Floor, Ceil };

BcdRecord* roundTo(BcdRecord& r, const BcdRecord& a, std::int32_t p, RoundMode mode) noexcept
{
    if (!enter()) return nullptr;
    const std::int64_t places = static_cast<std::int64_t>(a.exponent) - p;  // integer digits of a / 10^p
    if (isNormal(a) && places >= 0 && places < 18) [[likely]] {
        // On the packed digits: d1..d_places stay, the digits after them
        // (d19 and d20 included) are the fraction F.
        const u128 digits = packed18(a);
        const auto fractionBits = static_cast<int>(4 * (18 - places));
        const u128 whole = digits >> fractionBits << fractionBits;
        const bool neg = isNegative(a);
        const bool fraction = whole != digits || a.digitBytes[8] != 0;
        bool step = false;
        switch (mode) {
        case RoundMode::Round: step = (digits >> (fractionBits - 4) & 0xF) >= 5; break;
        case RoundMode::Trunc: break;
        case RoundMode::Floor: step = neg && fraction; break;
        case RoundMode::Ceil: step = !neg && fraction; break;
        }
        std::int64_t exp = a.exponent;
        if (!step) {
            if (places == 0) {
                setZero(r);
            } else {
                finishNormal18(r, neg, exp, whole);
            }
        } else if (places == 0) {
            finishNormal18(r, neg, exp + 1, packedOne);  // 10^p
        } else {
            u128 sum = addPacked(whole, u128{1} << fractionBits);  // plus 10^p
            if (sum >= packedCarry) {
                sum >>= 4;
                ++exp;
            }
            finishNormal18(r, neg, exp, sum);
        }
        return &r;
    }
    const Num x = unpack(a);
    if (x.mag == 0) {
        setZero(r);
        return &r;
    }
    const std::int64_t e = x.exp;
    const std::int64_t pp = p;
    const Num unit{false, pp + 1, digits19};  // 10^p
    if (e < pp) {
        if (mode == RoundMode::Floor && x.neg) {
            finish(r, true, unit.exp, unit.mag);
        } else if (mode == RoundMode::Ceil && !x.neg) {
            finish(r, false, unit.exp, unit.mag);
        } else {
            setZero(r);
        }
        return &r;
    }
    if (e - pp >= 18) {
        storeNum(r, x);
        return &r;
    }
    const int kept = static_cast<int>(e - pp);  // integer digits of x / 10^p, 0..17
    const u128 fraction = x.mag % pow10(20 - kept);
    Num whole = x;
    whole.mag -= fraction;
    bool step = false;
    switch (mode) {
    case RoundMode::Round: step = fraction / pow10(19 - kept) >= 5; break;
    case RoundMode::Trunc: break;
    case RoundMode::Floor: step = x.neg && fraction != 0; break;
    case RoundMode::Ceil: step = !x.neg && fraction != 0; break;
    }
    if (step) {
        addNums(r, whole, Num{x.neg, unit.exp, unit.mag});
    } else {
        finish(r, whole.neg, whole.exp, whole.mag);
    }
    return &r;
}

BcdRecord* stepByOne(BcdRecord& a, bool up) noexcept
{
    if (!enter()) return nullptr;
    const Num x = unpack(a);
    const Num one{!up, 1, digits19};
    if (x.mag == 0) {
        storeNum(a, one);
        return &a;
    }
    if (x.exp >= 19) {
        bcdState = BcdLeadingDigitError;
        return &a;
    }
    if (fractionDigits(x) != 0) {
        bcdState = BcdBadNumericString;
        return &a;
    }
    addNums(a, x, one);
    return &a;
}

template <class Wanted>
std::int32_t relation(const BcdRecord& a, const BcdRecord& b, Wanted wanted) noexcept
{
    if (!enter()) return 0;
    return wanted(compareRecords(a, b)) ? 1 : 0;
}

}  // namespace

BcdRecord* bcdAdd(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    if (isNormal(a) && isNormal(b)) [[likely]] {
        addNormal(r, isNegative(a), a.exponent, packed18(a), isNegative(b), b.exponent, packed18(b));
        return &r;
    }
    addNums(r, unpack(a), unpack(b));
    return &r;
}

BcdRecord* bcdSub(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    if (isNormal(a) && isNormal(b)) [[likely]] {
        addNormal(r, isNegative(a), a.exponent, packed18(a), !isNegative(b), b.exponent, packed18(b));
        return &r;
    }
    Num y = unpack(b);
    if (y.mag != 0) y.neg = !y.neg;
    addNums(r, unpack(a), y);
    return &r;
}

BcdRecord* bcdMul(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    if (isNormal(a) && isNormal(b)) [[likely]] {
        // The product of d1..d19 of a and d1..d18 of b has 36 or 37 digits;
        // the result is its first 18 (see below).
        const u128 product = static_cast<u128>(digits18(a) * 10 + digit19(a)) * digits18(b);
        const bool neg = isNegative(a) != isNegative(b);
        const std::int64_t exp = a.exponent + b.exponent;
        if (product >= pow10(36)) {
            finishNormal18(r, neg, exp, divideWide(product, static_cast<u64>(pow10(19))));
        } else {
            finishNormal18(r, neg, exp - 1, divideWide(product, static_cast<u64>(pow10(18))));
        }
        return &r;
    }
    const Num x = unpack(a);
    const Num y = unpack(b);
    if (x.mag == 0 || y.mag == 0) {
        setZero(r);
        return &r;
    }
    // m = a's digits moved one place towards d20; for each digit of b from
    // d18 down to d1 the accumulator moves one place and takes digit x m.
    // Folding the dropped places gives floor(m x b18 / 10^17).
    const auto m = static_cast<u64>(x.mag / 10);
    const auto b18 = static_cast<u64>(y.mag / 100);
    const u128 acc = static_cast<u128>(m) * b18 / pow10(17);
    finish(r, x.neg != y.neg, x.exp + y.exp, acc);
    return &r;
}

BcdRecord* bcdDiv(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    if (isNormal(a) && isNormal(b)) [[likely]] {
        // Nineteen quotient digits of d1..d19 by d1..d19 (see below), then
        // the first 18 of them.
        const u64 dividend = digits18(a) * 10 + digit19(a);
        const u64 divisor = digits18(b) * 10 + digit19(b);
        const u64 q = divideWide(static_cast<u128>(dividend) * static_cast<u64>(pow10(18)), divisor);
        const bool neg = isNegative(a) != isNegative(b);
        const std::int64_t exp = a.exponent - b.exponent + 1;
        if (q >= static_cast<u64>(pow10(18))) {
            finishNormal18(r, neg, exp, q / 10);
        } else {
            finishNormal18(r, neg, exp - 1, q);
        }
        return &r;
    }
    const Num y = unpack(b);
    if (y.mag == 0) {
        divisionByZero(r, a, b);
        return &r;
    }
    const Num x = unpack(a);
    if (x.mag == 0) {
        setZero(r);
        return &r;
    }
    // Remainder and divisor both moved one place towards d20; nineteen
    // quotient digits of long division are floor(R x 10^18 / D), the
    // twentieth digit is 0.
    const auto rem = static_cast<u64>(x.mag / 10);
    const auto div = static_cast<u64>(y.mag / 10);
    const u128 q = static_cast<u128>(rem) * pow10(18) / div;
    finish(r, x.neg != y.neg, x.exp - y.exp + 1, q * 10);
    return &r;
}

BcdRecord* bcdIntDiv(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    integerDivision(r, a, b, false);
    return &r;
}

BcdRecord* bcdIntRem(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    integerDivision(r, a, b, true);
    return &r;
}

BcdRecord* bcdNeg(BcdRecord& r, const BcdRecord& a) noexcept
{
    if (bcdState < 0) return nullptr;
    if (isZeroRecord(a)) {
        setZero(r);
    } else {
        r = a;
        r.sign = (a.sign & bcdNegativeSign) ? 0 : bcdNegativeSign;
    }
    return &r;
}

BcdRecord* bcdAbs(BcdRecord& r, const BcdRecord& a) noexcept
{
    if (!enter()) return nullptr;
    if (isZeroRecord(a)) {
        setZero(r);
    } else {
        r = a;
        r.sign = 0;
    }
    return &r;
}

BcdRecord* bcdNegAbs(BcdRecord& r, const BcdRecord& a) noexcept
{
    if (bcdState < 0) return nullptr;
    if (isZeroRecord(a)) {
        setZero(r);
    } else {
        r = a;
        r.sign = bcdNegativeSign;
    }
    return &r;
}

BcdRecord* bcdIntPart(BcdRecord& r, const BcdRecord& a) noexcept
{
    if (!enter()) return nullptr;
    if (isNormal(a) && a.exponent >= 1 && a.exponent <= 19) [[likely]] {
        // d1..de stay, the digits after them become 0.
        const int dropped = 4 * (20 - a.exponent);
        writePacked20(r, isNegative(a), a.exponent, packed20(a) >> dropped << dropped);
        return &r;
    }
    storeNum(r, intPartOf(unpack(a)));
    return &r;
}

BcdRecord* bcdFractPart(BcdRecord& r, const BcdRecord& a) noexcept
{
    if (!enter()) return nullptr;
    if (isNormal(a) && a.exponent >= 1 && a.exponent <= 19) [[likely]] {
        // The digits after de move to the front, then normalise.
        const u128 f = packed20(a) << (4 * a.exponent) & packed20Digits;
        if (f == 0) {
            setZero(r);
            return &r;
        }
        const auto high = static_cast<u64>(f >> 64);  // d1..d4
        const int lead = (high != 0 ? __builtin_clzll(high) - 48 : 16 + __builtin_clzll(static_cast<u64>(f))) / 4;
        writePacked20(r, isNegative(a), -lead, f << (4 * lead));
        return &r;
    }
    const Num x = unpack(a);
    if (x.exp <= 0) {
        storeNum(r, x);
        return &r;
    }
    const u128 f = fractionDigits(x);
    if (f == 0) {
        setZero(r);
        return &r;
    }
    // The fraction's digits move to the front (exponent 0), then normalise.
    const int n = digitCount(f);
    const int lead = 20 - static_cast<int>(x.exp) - n;  // zeros right after the point
    store(r, x.neg, -lead, f * pow10(20 - n));
    return &r;
}

BcdRecord* bcdRound(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept
{
    return roundTo(r, a, p, RoundMode::Round);
}

BcdRecord* bcdTrunc(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept
{
    return roundTo(r, a, p, RoundMode::Trunc);
}

BcdRecord* bcdFloor(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept
{
    return roundTo(r, a, p, RoundMode::Floor);
}

BcdRecord* bcdCeil(BcdRecord& r, const BcdRecord& a, std::int32_t p) noexcept
{
    return roundTo(r, a, p, RoundMode::Ceil);
}

std::int32_t bcdCompare(const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return 0;
    return compareRecords(a, b);
}

std::int32_t bcdEqual(const BcdRecord& a, const BcdRecord& b) noexcept
{
    return relation(a, b, [](int c) { return static_cast<int>(c == 0); });
}

std::int32_t bcdNotEqual(const BcdRecord& a, const BcdRecord& b) noexcept
{
    return relation(a, b, [](int c) { return static_cast<int>(c != 0); });
}

std::int32_t bcdLess(const BcdRecord& a, const BcdRecord& b) noexcept
{
    return relation(a, b, [](int c) { return static_cast<int>(c < 0); });
}

std::int32_t bcdLessEqual(const BcdRecord& a, const BcdRecord& b) noexcept
{
    return relation(a, b, [](int c) { return static_cast<int>(c <= 0); });
}

std::int32_t bcdGreater(const BcdRecord& a, const BcdRecord& b) noexcept
{
    return relation(a, b, [](int c) { return static_cast<int>(c > 0); });
}

std::int32_t bcdGreaterEqual(const BcdRecord& a, const BcdRecord& b) noexcept
{
    return relation(a, b, [](int c) { return static_cast<int>(c >= 0); });
}

BcdRecord* bcdMax(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    r = compareRecords(a, b) > 0 ? a : b;
    return &r;
}

BcdRecord* bcdMin(BcdRecord& r, const BcdRecord& a, const BcdRecord& b) noexcept
{
    if (!enter()) return nullptr;
    r = compareRecords(a, b) < 0 ? a : b;
    return &r;
}

std::int32_t bcdSign(const BcdRecord& a) noexcept
{
    if (!enter()) return 0;
    if (isZeroRecord(a)) return 0;
    return (a.sign & bcdNegativeSign) ? -1 : 1;
}

std::int32_t bcdIsZero(const BcdRecord& a) noexcept
{
    if (!enter()) return 0;
    return isZeroRecord(a) ? 1 : 0;
}

std::int32_t bcdIsInteger(const BcdRecord& a) noexcept
{
    if (!enter()) return 0;
    return fractionDigits(unpack(a)) == 0 ? 1 : 0;
}

std::int32_t bcdIsFraction(const BcdRecord& a) noexcept
{
    if (!enter()) return 0;
    const Num x = unpack(a);
    return x.mag != 0 && x.exp <= 0 ? 1 : 0;
}

std::int32_t bcdIsNatural(const BcdRecord& a) noexcept
{
    if (!enter()) return 0;
    const Num x = unpack(a);
    const bool pureFraction = x.mag != 0 && x.exp <= 0;
    return !x.neg && !pureFraction && fractionDigits(x) == 0 ? 1 : 0;
}

std::int32_t bcdIsEven(const BcdRecord& a) noexcept
{
    if (!enter()) return 0;
    const Num x = unpack(a);
    if (fractionDigits(x) != 0) return 0;
    if (x.mag == 0 || x.exp >= 19) return 1;
    return lastIntegerDigit(x) % 2 == 0 ? 1 : 0;
}

std::int32_t bcdIsOdd(const BcdRecord& a) noexcept
{
    if (!enter()) return 0;
    const Num x = unpack(a);
    if (fractionDigits(x) != 0 || x.mag == 0 || x.exp >= 19) return 0;
    return lastIntegerDigit(x) % 2 == 1 ? 1 : 0;
}

std::int32_t bcdScale(const BcdRecord& a) noexcept
{
    const Num x = unpack(a);
    if (x.mag == 0) return 0;
    const std::int64_t k = lastNonZeroPosition(x.mag, 20);
    return static_cast<std::int32_t>(k > x.exp ? k - x.exp : 0);
}

std::int32_t bcdPrecision(const BcdRecord& a) noexcept
{
    const std::int32_t scale = bcdScale(a);
    const Num x = unpack(a);
    return x.mag != 0 && x.exp > 0 ? scale + static_cast<std::int32_t>(x.exp) : scale;
}

BcdRecord* bcdIncrement(BcdRecord& a) noexcept { return stepByOne(a, true); }

BcdRecord* bcdDecrement(BcdRecord& a) noexcept { return stepByOne(a, false); }

BcdRecord* bcdShift(BcdRecord& r, const BcdRecord& a, std::int32_t n) noexcept
{
    if (!enter()) return nullptr;
    Num x = unpack(a);
    if (x.mag == 0) {
        setZero(r);
        return &r;
    }
    x.exp += n;
    if (x.exp < bcdMinExponent) {
        setZero(r);
        bcdState = BcdUnderflow;
    } else if (x.exp > bcdMaxExponent) {
        setLargest(r, x.neg);
        bcdState = BcdOverflow;
    } else {
        storeNum(r, x);
    }
    return &r;
}

// Sort key: the first byte orders by sign and exponent: 0x80 for zero,
// 0x80 + (exponent + 64) for positive and 0x7F - (exponent + 64) for
// negative numbers, so that every negative number sorts below zero (even
// one of exponent -64). Then n digits two to a byte, the first in the high
// nibble; for a negative number the bytes up to the last non-zero one hold
// the ten's complement of that digit string, so a larger magnitude sorts
// lower.
std::uint8_t* bcdToSortKey(std::uint8_t* key, const BcdRecord& a, std::int32_t n) noexcept
{
    if (!enter()) return nullptr;
    if (n < 0) n = 0;
    if (n > 20) n = 20;
    const std::size_t bytes = static_cast<std::size_t>(n + 1) / 2;
    const Num x = unpack(a);
    std::memset(key, 0, 1 + bytes);
    if (x.mag == 0) {
        key[0] = 0x80;
        return key;
    }
    const int biased = static_cast<int>(x.exp) + 64;
    key[0] = static_cast<std::uint8_t>(x.neg ? 0x7F - biased : 0x80 + biased);
    char digits[20];
    toDigits(x.mag, digits);
    const int count = 2 * static_cast<int>(bytes);  // an odd n leaves the last nibble 0
    char kept[20] = {};
    for (int i = 0; i < n; ++i) kept[i] = digits[i];
    if (x.neg) {
        // ten's complement: trailing zeros stay, the last non-zero digit d
        // becomes 10 - d, every digit before it 9 - d
        int end = count - 1;
        while (end >= 0 && kept[end] == 0) --end;
        for (int i = 0; i <= end; ++i) {
            kept[i] = static_cast<char>(i == end ? 10 - kept[i] : 9 - kept[i]);
        }
    }
    for (int i = 0; i < count; i += 2) {
        key[1 + i / 2] = static_cast<std::uint8_t>((kept[i] << 4) | kept[i + 1]);
    }
    return key;
}

BcdRecord* bcdFromSortKey(BcdRecord& r, const std::uint8_t* key, std::int32_t n) noexcept
{
    if (!enter()) return nullptr;
    if (n < 0) n = 0;
    if (n > 20) n = 20;
    const int bytes = (n + 1) / 2;
    char kept[20] = {};
    for (int i = 0; i < bytes; ++i) {
        kept[2 * i] = static_cast<char>(key[1 + i] >> 4);
        kept[2 * i + 1] = static_cast<char>(key[1 + i] & 0x0F);
    }
    const bool neg = key[0] < 0x80;
    const int biased = neg ? 0x7F - key[0] : key[0] - 0x80;
    if (neg) {
        int end = 2 * bytes - 1;
        while (end >= 0 && kept[end] == 0) --end;
        for (int i = 0; i <= end; ++i) {
            kept[i] = static_cast<char>(i == end ? 10 - kept[i] : 9 - kept[i]);
        }
    }
    u128 mag = 0;
    for (int i = 0; i < 20; ++i) mag = mag * 10 + static_cast<unsigned>(i < n ? kept[i] : 0);
    const int lead = 20 - digitCount(mag);
    store(r, neg, biased - 64 - lead, mag * pow10(lead));
    return &r;
}

std::uint32_t bcdHash(const BcdRecord& a) noexcept
{
    unsigned char bytes[sizeof(BcdRecord)];
    std::memcpy(bytes, &a, sizeof bytes);
    std::uint32_t h = 0;
    for (unsigned char byte : bytes) {
        h = h * 65599u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(byte)));
    }
    return h;
}
