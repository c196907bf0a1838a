/*
 * Runs the decimal core for the members of G_Bcd that are not inline and turns its error state
 * into exceptions. The core reports through bcdState: negative is an error, 0 and 1 are not. A
 * member that can fail therefore calls the core first and raisePending right after, before the
 * caller sees a result. The noexcept members make no such check.
 */
#include "foundation/bcd.h"

#include <cstring>
#include <ostream>

#include "foundation/exception.h"
#include "foundation/generic.h"
#include "foundation/message_ids.h"

// The braces matter: with an error already pending bcdFromDouble returns without writing, and the
// record must still hold a determinate zero.
G_Bcd::G_Bcd(double v) : rec{}
{
    bcdFromDouble(rec, v);
    raisePending();
}

G_Bcd::G_Bcd(const char* text) : rec{}
{
    if (text == nullptr) {
        // An error that is already pending is kept, so the earlier one is raised.
        if (bcdState >= 0) bcdState = BcdBadNumericString;
    } else {
        bcdFromText(rec, std::string_view(text, std::strlen(text)));
    }
    raisePending();
}

G_Bcd::G_Bcd(const std::string& text) : rec{}
{
    // The whole length counts: a zero byte inside the string is read as a character no number may
    // hold, where the pointer form would stop.
    bcdFromText(rec, text);
    raisePending();
}

void G_Bcd::raiseState()
{
    const std::int32_t state = bcdState;
    // Cleared before raising: a state left negative would make later conversions in the core
    // return without doing their work.
    bcdState = BcdOk;
    switch (state) {
    // No break is needed, as raiseError leaves by throwing.
    case BcdOverflow: raiseError(VxMsgOverflow);
    case BcdUnderflow: raiseError(VxMsgUnderflow);
    case BcdBadNumericString: raiseError(VxMsgBadNumericString);
    case BcdDivisionByZero: raiseError(VxMsgDivisionByZero);
    case BcdLeadingDigitError: raiseError(VxMsgLeadingDigitError);
    default: bcdState = state; break;  // 0 and 1 stay, so wasInexact still answers
    }
}

int G_Bcd::toInt() const
{
    const int v = bcdToInt32(rec);
    raisePending();
    return v;
}

std::int32_t G_Bcd::toLong() const
{
    const std::int32_t v = bcdToLong(rec);
    raisePending();
    return v;
}

std::int16_t G_Bcd::toShort() const
{
    const std::int16_t v = bcdToInt16(rec);
    raisePending();
    return v;
}

std::int64_t G_Bcd::toInt64() const
{
    const std::int64_t v = bcdToInt64(rec);
    raisePending();
    return v;
}

namespace {

std::string formatted(const BcdRecord& rec, std::size_t (*writer)(char*, const BcdRecord&))
{
    // On the stack, so a short text needs no heap at all.
    static_assert(G_Bcd::MaxLength >= bcdMaxTextLength);
    char text[G_Bcd::MaxLength + 1];
    const std::size_t len = writer(text, rec);
    constexpr std::size_t MaxLength = G_Bcd::MaxLength;
    G_ASSERT(len <= MaxLength);
    return std::string(text, len);
}

}  // namespace

std::string G_Bcd::toString() const { return formatted(rec, bcdToText); }

std::string G_Bcd::toPlainString() const { return formatted(rec, bcdToPlainText); }

G_Bcd& G_Bcd::negate(const G_Bcd& a) noexcept
{
    bcdNeg(rec, a.rec);
    return *this;
}

G_Bcd G_Bcd::round(std::int32_t p) const
{
    G_Bcd r{Raw{}};
    bcdRound(r.rec, rec, p);
    raisePending();
    return r;
}

G_Bcd G_Bcd::floor(std::int32_t p) const
{
    G_Bcd r{Raw{}};
    bcdFloor(r.rec, rec, p);
    raisePending();
    return r;
}

G_Bcd G_Bcd::ceil(std::int32_t p) const
{
    G_Bcd r{Raw{}};
    bcdCeil(r.rec, rec, p);
    raisePending();
    return r;
}

G_Bcd G_Bcd::trunc(std::int32_t p) const noexcept
{
    G_Bcd r{Raw{}};
    bcdTrunc(r.rec, rec, p);
    return r;
}

G_Bcd G_Bcd::abs() const noexcept
{
    G_Bcd r{Raw{}};
    bcdAbs(r.rec, rec);
    return r;
}

G_Bcd G_Bcd::intPart() const noexcept
{
    G_Bcd r{Raw{}};
    bcdIntPart(r.rec, rec);
    return r;
}

G_Bcd G_Bcd::fractPart() const noexcept
{
    G_Bcd r{Raw{}};
    bcdFractPart(r.rec, rec);
    return r;
}

G_Bcd G_Bcd::max(const G_Bcd& a, const G_Bcd& b) noexcept
{
    G_Bcd r{Raw{}};
    bcdMax(r.rec, a.rec, b.rec);
    return r;
}

G_Bcd G_Bcd::min(const G_Bcd& a, const G_Bcd& b) noexcept
{
    G_Bcd r{Raw{}};
    bcdMin(r.rec, a.rec, b.rec);
    return r;
}

G_Bcd operator-(const G_Bcd& a) noexcept
{
    // Unlike Raw, the default constructor resets a state of 1 to 0, so wasInexact forgets an
    // earlier drop.
    G_Bcd r;
    return r.negate(a);
}

std::ostream& operator<<(std::ostream& out, const G_Bcd& x) { return out << x.toString(); }
