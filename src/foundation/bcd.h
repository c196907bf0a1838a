// G_Bcd: the exact decimal number of the object server (the values of
// decimal and currency attributes, VxBcd, decimal ranges, sums, decimal
// columns). It holds the 12-byte record of bcd_core.h and nothing else and
// turns every error state of the core into a raised error: overflow 10116,
// underflow 10117, bad numeric string 10118, division by zero 10115,
// leading digits error 10119 (a status on the current session, then a
// thrown NBaException). A member that can fail raises before it returns, so
// no error stays pending behind the class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/bcd_core.h"

class G_Bcd {
public:
    // Longest text of a number that the text members accept to produce.
    static constexpr std::size_t MaxLength = 150;

    // Zero; resets a non-negative error state to 0.
    G_Bcd() noexcept { bcdZero(rec); }
    // Exact integers. The system's 32-bit integer is int (int32_t); long and
    // long long are 64 bits here and keep all 19 of their digits.
    G_Bcd(short v) noexcept { bcdFromInt16(rec, v); }
    G_Bcd(int v) noexcept { bcdFromInt32(rec, v); }
    G_Bcd(long v) noexcept { bcdFromInt64(rec, v); }
    G_Bcd(long long v) noexcept { bcdFromInt64(rec, v); }
    // 16 significant digits (0.1 converts exactly); raises 10116 beyond the
    // range.
    G_Bcd(double v);
    // Raises 10118 for text that is no number (the number stays zero), 10116
    // and 10117 for an exponent beyond the range. A null pointer is no number.
    G_Bcd(const char* text);
    G_Bcd(const std::string& text);

    G_Bcd(const G_Bcd&) noexcept = default;
    G_Bcd& operator=(const G_Bcd&) noexcept = default;
    ~G_Bcd() = default;

    // The record itself.
    const BcdRecord& record() const noexcept { return rec; }
    BcdRecord& record() noexcept { return rec; }

    // ---- Conversions out ----
    // The integer part (fraction dropped towards zero); raise 10116 when it
    // does not fit. wasInexact tells afterwards whether a fraction was
    // dropped (toInt64: only for a number below 1).
    int toInt() const;
    std::int32_t toLong() const;
    std::int16_t toShort() const;
    std::int64_t toInt64() const;
    double toDouble() const noexcept { return bcdToDouble(rec); }
    // Positional where that stays short, else scientific ("1E-19").
    std::string toString() const;
    // Positional digits, at most 18 significant ones.
    std::string toPlainString() const;

    // ---- Arithmetic: this = a op b, raising the error of the operation ----
    G_Bcd& add(const G_Bcd& a, const G_Bcd& b)
    {
        bcdAdd(rec, a.rec, b.rec);
        raisePending();
        return *this;
    }
    G_Bcd& sub(const G_Bcd& a, const G_Bcd& b)
    {
        bcdSub(rec, a.rec, b.rec);
        raisePending();
        return *this;
    }
    G_Bcd& mul(const G_Bcd& a, const G_Bcd& b)
    {
        bcdMul(rec, a.rec, b.rec);
        raisePending();
        return *this;
    }
    G_Bcd& div(const G_Bcd& a, const G_Bcd& b)
    {
        bcdDiv(rec, a.rec, b.rec);
        raisePending();
        return *this;
    }
    G_Bcd& intDiv(const G_Bcd& a, const G_Bcd& b)
    {
        bcdIntDiv(rec, a.rec, b.rec);
        raisePending();
        return *this;
    }
    G_Bcd& intRem(const G_Bcd& a, const G_Bcd& b)
    {
        bcdIntRem(rec, a.rec, b.rec);
        raisePending();
        return *this;
    }
    // this = -a; cannot fail.
    G_Bcd& negate(const G_Bcd& a) noexcept;

    G_Bcd& operator+=(const G_Bcd& b) { return add(*this, b); }
    G_Bcd& operator-=(const G_Bcd& b) { return sub(*this, b); }
    G_Bcd& operator*=(const G_Bcd& b) { return mul(*this, b); }
    G_Bcd& operator/=(const G_Bcd& b) { return div(*this, b); }
    // The integer remainder.
    G_Bcd& operator%=(const G_Bcd& b) { return intRem(*this, b); }

    // New numbers brought to a multiple of 10^p (p = -2 keeps two decimals).
    G_Bcd round(std::int32_t p) const;
    G_Bcd floor(std::int32_t p) const;
    G_Bcd ceil(std::int32_t p) const;
    G_Bcd trunc(std::int32_t p) const noexcept;
    G_Bcd abs() const noexcept;
    G_Bcd intPart() const noexcept;
    G_Bcd fractPart() const noexcept;

    // ---- Queries ----
    static std::int32_t compare(const G_Bcd& a, const G_Bcd& b) noexcept { return bcdCompare(a.rec, b.rec); }
    // The larger and the smaller; ties give b.
    static G_Bcd max(const G_Bcd& a, const G_Bcd& b) noexcept;
    static G_Bcd min(const G_Bcd& a, const G_Bcd& b) noexcept;
    bool isInteger() const noexcept { return bcdIsInteger(rec) != 0; }
    bool isFraction() const noexcept { return bcdIsFraction(rec) != 0; }
    bool isNatural() const noexcept { return bcdIsNatural(rec) != 0; }
    bool isZero() const noexcept { return bcdIsZero(rec) != 0; }
    bool isEven() const noexcept { return bcdIsEven(rec) != 0; }
    bool isOdd() const noexcept { return bcdIsOdd(rec) != 0; }
    std::int32_t precision() const noexcept { return bcdPrecision(rec); }
    std::int32_t scale() const noexcept { return bcdScale(rec); }
    std::uint32_t hash() const noexcept { return bcdHash(rec); }

    // ---- Error state ----
    // True when the last operation dropped non-zero digits.
    static bool wasInexact() noexcept { return bcdState == BcdInexact; }
    static void clearError() noexcept { bcdState = BcdOk; }
    // Takes the error state: a negative one is raised as its message; 0 and
    // 1 are put back.
    static void raisePending()
    {
        if (bcdState < 0) [[unlikely]] raiseState();
    }

private:
    friend G_Bcd operator+(const G_Bcd& a, const G_Bcd& b);
    friend G_Bcd operator-(const G_Bcd& a, const G_Bcd& b);
    friend G_Bcd operator*(const G_Bcd& a, const G_Bcd& b);
    friend G_Bcd operator/(const G_Bcd& a, const G_Bcd& b);
    friend G_Bcd operator%(const G_Bcd& a, const G_Bcd& b);
    friend G_Bcd intQuotient(const G_Bcd& a, const G_Bcd& b);

    // A result record that the core operation writes (zero until then,
    // without the call of bcdZero).
    struct Raw {};
    explicit G_Bcd(Raw) noexcept : rec{} {}

    static void raiseState();

    BcdRecord rec;
};
static_assert(sizeof(G_Bcd) == sizeof(BcdRecord));

inline G_Bcd operator+(const G_Bcd& a, const G_Bcd& b)
{
    G_Bcd r{G_Bcd::Raw{}};
    return r.add(a, b);
}

inline G_Bcd operator-(const G_Bcd& a, const G_Bcd& b)
{
    G_Bcd r{G_Bcd::Raw{}};
    return r.sub(a, b);
}

inline G_Bcd operator*(const G_Bcd& a, const G_Bcd& b)
{
    G_Bcd r{G_Bcd::Raw{}};
    return r.mul(a, b);
}

inline G_Bcd operator/(const G_Bcd& a, const G_Bcd& b)
{
    G_Bcd r{G_Bcd::Raw{}};
    return r.div(a, b);
}

// Integer remainder; the integer quotient is intQuotient (C++ has no
// operator symbol of its own for it).
inline G_Bcd operator%(const G_Bcd& a, const G_Bcd& b)
{
    G_Bcd r{G_Bcd::Raw{}};
    return r.intRem(a, b);
}

inline G_Bcd intQuotient(const G_Bcd& a, const G_Bcd& b)
{
    G_Bcd r{G_Bcd::Raw{}};
    return r.intDiv(a, b);
}

G_Bcd operator-(const G_Bcd& a) noexcept;
inline G_Bcd operator+(const G_Bcd& a) noexcept { return a; }

// False, all six, while an error is pending.
inline bool operator==(const G_Bcd& a, const G_Bcd& b) noexcept { return bcdEqual(a.record(), b.record()) != 0; }
inline bool operator!=(const G_Bcd& a, const G_Bcd& b) noexcept { return bcdNotEqual(a.record(), b.record()) != 0; }
inline bool operator<(const G_Bcd& a, const G_Bcd& b) noexcept { return bcdLess(a.record(), b.record()) != 0; }
inline bool operator<=(const G_Bcd& a, const G_Bcd& b) noexcept { return bcdLessEqual(a.record(), b.record()) != 0; }
inline bool operator>(const G_Bcd& a, const G_Bcd& b) noexcept { return bcdGreater(a.record(), b.record()) != 0; }
inline bool operator>=(const G_Bcd& a, const G_Bcd& b) noexcept { return bcdGreaterEqual(a.record(), b.record()) != 0; }

// Writes the text of toString.
std::ostream& operator<<(std::ostream& out, const G_Bcd& x);
