/*
 * Converts a VARIANT to another type under a locale's conventions. VariantChangeTypeEx resolves
 * references to a by-value source, has Converter build a separate result, and replaces the
 * destination only after that succeeded. Numeric texts pass through Decimal, so integers and
 * currency are rounded from the exact decimal digits and never from a double. Integer and currency
 * roundings go half to even and check the range afterwards. Failures travel up as HRESULTs: a type
 * mismatch for a source that cannot be read as the target, an overflow for a value that does not
 * fit.
 */
#include "automation/change_type.h"

#include <locale.h>
#include <time.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/date.h"
#include "automation/interfaces.h"

namespace {

using qyx::platform::DateTime;

// Currency is a 64-bit count of ten-thousandths: 12345 stands for 1.2345.
constexpr std::int64_t cyScale = 10000;

bool isBlank(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) noexcept
{
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// A number read from a text: digits × 10^exponent, without leading or
// trailing zeros in `digits` (empty for zero).
struct Decimal {
    // Stays false for zero, so "-0" reads the same as "0".
    bool negative = false;
    std::string digits;
    // "120.50" ends as digits "1205" with exponent -1.
    std::int64_t exponent = 0;
};

// Blanks, a sign, digits with thousands separators between them, the
// decimal separator with digits, an exponent, blanks.
std::optional<Decimal> readNumber(std::string_view text, const LocaleConventions& conventions)
{
    // Blanks are dropped at the two ends only; one between the sign and the first digit makes the
    // text unreadable.
    text = trimmed(text);
    const std::string_view decimal = conventions.decimalSeparator;
    const std::string_view thousands = conventions.thousandsSeparator;
    Decimal number;
    std::size_t pos = 0;
    // The sign is kept apart from the digits, so later steps work on a magnitude and apply it
    // last.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number.negative = text[pos++] == '-';
    bool anyDigit = false;
    while (pos < text.size()) {
        if (isDigit(text[pos])) {
            number.digits += text[pos++];
            anyDigit = true;
        } else if (anyDigit && !thousands.empty() && text.substr(pos, thousands.size()) == thousands &&
                   pos + thousands.size() < text.size() && isDigit(text[pos + thousands.size()])) {
            // A separator counts only between two digits, and group sizes are not checked: with
            // "," as separator "1,23" reads as 123, while "1," stops here and is refused at the
            // end.
            pos += thousands.size();
        } else {
            break;
        }
    }
    if (text.substr(pos, decimal.size()) == decimal) {
        pos += decimal.size();
        // Each digit after the separator joins the same digit string and lowers the exponent by
        // one. Both "5." and ".5" pass, since one digit on either side is enough.
        while (pos < text.size() && isDigit(text[pos])) {
            number.digits += text[pos++];
            --number.exponent;
            anyDigit = true;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negativeExponent = text[pos++] == '-';
        // An exponent mark must be followed by a digit, so "1e" and "1e+" are refused as a whole
        // and not read as 1.
        if (pos == text.size() || !isDigit(text[pos])) return std::nullopt;
        std::int64_t exponent = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            // Once the exponent reaches a million, further digits are consumed but not counted. It
            // thus stays below ten million and cannot overflow, yet is still far beyond what the
            // targets can hold.
            if (exponent < 1000000) exponent = exponent * 10 + (text[pos] - '0');
            ++pos;
        }
        number.exponent += negativeExponent ? -exponent : exponent;
    }
    // Anything left over refuses the whole text; no leading part is accepted on its own.
    if (pos != text.size()) return std::nullopt;
    const std::size_t first = number.digits.find_first_not_of('0');
    // Zero has one form, with empty digits, no sign and exponent 0. The functions that take a
    // Decimal test for zero by the empty digits alone.
    if (first == std::string::npos) return Decimal{};
    number.digits.erase(0, first);
    const std::size_t last = number.digits.find_last_not_of('0');
    // Dropped trailing zeros move into the exponent: "1500" becomes "15" with exponent 2.
    // scaledInteger relies on the last digit not being zero.
    number.exponent += static_cast<std::int64_t>(number.digits.size() - last - 1);
    number.digits.erase(last + 1);
    return number;
}

bool inRange(std::uint64_t magnitude, bool negative, std::int64_t min, std::int64_t max) noexcept
{
    // -min would overflow for INT64_MIN, so 1 is added before negating and again afterwards in
    // unsigned arithmetic: for -32768 that is 32767 + 1.
    if (negative) return magnitude <= static_cast<std::uint64_t>(-(min + 1)) + 1;
    return magnitude <= static_cast<std::uint64_t>(max);
}

std::int64_t signedOf(std::uint64_t magnitude, bool negative) noexcept
{
    // The unsigned subtraction also covers 2^63, the magnitude of INT64_MIN, which has no positive
    // signed form.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// The number × 10^scale rounded half to even, within min..max.
HRESULT scaledInteger(const Decimal& number, int scale, std::int64_t min, std::int64_t max, std::int64_t& out)
{
    if (number.digits.empty()) {
        out = 0;
        return S_OK;
    }
    const std::int64_t exponent = number.exponent + scale;
    const auto length = static_cast<std::int64_t>(number.digits.size());
    // The first digit is not zero, so more than 20 places before the point exceed the largest
    // 64-bit value, which has 20 digits. This also bounds the loop below.
    if (length + exponent > 20) return DISP_E_OVERFLOW;
    const std::int64_t kept = length + exponent;  // digits before the point
    std::uint64_t magnitude = 0;
    const auto push = [&magnitude](int digit) {
        // Tested before multiplying, since an unsigned overflow would wrap without notice.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
        return true;
    };
    for (std::int64_t i = 0; i < kept; ++i) {
        // Places beyond the stored digits are filled with zeros. "1.5" at scale 4 has digits "15"
        // and exponent 3, so five places are kept: 1, 5, 0, 0, 0 make 15000.
        if (!push(i < length ? number.digits[i] - '0' : 0)) return DISP_E_OVERFLOW;
    }
    if (kept < length) {
        bool up = false;
        // A negative count means the value is below 0.1, which rounds to 0 without looking at a
        // digit.
        if (kept >= 0) {
            // Trailing zeros are gone, so anything after a first 5 is above half.
            const char first = number.digits[kept];
            // An exact half goes up only from an odd number: "2.5" gives 2 and "3.5" gives 4, but
            // "2.51" has a digit after the 5 and gives 3.
            up = first > '5' || (first == '5' && (kept + 1 < length || magnitude % 2 == 1));
        }
        if (up) {
            if (magnitude == std::numeric_limits<std::uint64_t>::max()) return DISP_E_OVERFLOW;
            ++magnitude;
        }
    }
    // The range is tested after rounding: for VT_I2 "32767.5" rounds to 32768 and overflows, while
    // "-32768.5" rounds to -32768 and fits.
    if (!inRange(magnitude, number.negative, min, max)) return DISP_E_OVERFLOW;
    out = signedOf(magnitude, number.negative);
    return S_OK;
}

HRESULT doubleOf(const Decimal& number, double& out)
{
    if (number.digits.empty()) {
        out = 0.0;
        return S_OK;
    }
    // Rebuilt in the plain form from_chars reads whatever the locale, such as "15e-1" for 1.5; the
    // locale's separators are already gone.
    const std::string text = number.digits + "e" + std::to_string(number.exponent);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // from_chars reports too large and too small alike, so the place of the first digit
        // decides: "1e400" gives 401 and overflows, "1e-400" gives -399 and becomes 0.
        if (static_cast<std::int64_t>(number.digits.size()) + number.exponent > 0) return DISP_E_OVERFLOW;
        value = 0.0;
    } else if (error != std::errc{} || end != text.data() + text.size()) {
        return DISP_E_TYPEMISMATCH;
    }
    out = number.negative ? -value : value;
    return S_OK;
}

// Half to even, within min..max.
HRESULT roundedDouble(double value, std::int64_t min, std::int64_t max, std::int64_t& out)
{
    // Infinities and NaN must go first, as casting them to an integer is undefined.
    if (!std::isfinite(value)) return DISP_E_OVERFLOW;
    double whole = std::floor(value);
    // floor keeps the fraction from 0 up to 1 for negative values too: -2.5 gives -3 and 0.5, and
    // as -3 is odd it moves up to -2.
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    // 2^63 and -2^63 are exact doubles; min and max of the smaller ranges too.
    if (!(whole >= static_cast<double>(min)) || !(whole <= static_cast<double>(max)) || whole >= 9223372036854775808.0) {
        // As a double INT64_MAX becomes 2^63, so the comparison with max alone would let 2^63
        // through to a cast that cannot hold it; the last test stops it. The negated comparisons
        // guard the lower and upper ends.
        return DISP_E_OVERFLOW;
    }
    out = static_cast<std::int64_t>(whole);
    return S_OK;
}

HRESULT roundedCurrency(std::int64_t cy, std::int64_t min, std::int64_t max, std::int64_t& out)
{
    // Division cuts toward zero and the rest takes the sign of cy, so one of the two adjustments
    // below applies at most. 25000 (2.5) stays 2, 35000 becomes 4, and -35000 goes from -3 to -4.
    std::int64_t whole = cy / cyScale;
    const std::int64_t rest = cy % cyScale;
    if (rest > cyScale / 2 || (rest == cyScale / 2 && whole % 2 != 0)) ++whole;
    if (rest < -cyScale / 2 || (rest == -cyScale / 2 && whole % 2 != 0)) --whole;
    if (whole < min || whole > max) return DISP_E_OVERFLOW;
    out = whole;
    return S_OK;
}

// Texts written.

std::string digitsOf(std::int64_t value) { return std::to_string(value); }

// At most `significant` digits; plain from 1E-4 to below 1E15, else as
// "1E+20" or "1.5E-07"; no trailing zeros.
template <typename Float>
std::string floatText(Float value, int significant, const std::string& decimal)
{
    // Also catches negative zero. The steps below need a first digit other than zero, or stripping
    // zeros would empty the mantissa.
    if (value == 0) return "0";
    char buffer[64];
    // Rounding to the wanted digits happens here, so the exponent read below already includes a
    // carry such as 9.99 turning into 10.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    std::string mantissa;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (isDigit(c)) mantissa += c;
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so only a plus is skipped.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            // The count of digits before the separator. 1500 has mantissa "15" and exponent 3, so
            // two zeros are added; 1234.5 has "12345" and is split after four digits.
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (mantissa.size() <= whole) {
                out += mantissa + std::string(whole - mantissa.size(), '0');
            } else {
                out += mantissa.substr(0, whole) + decimal + mantissa.substr(whole);
            }
        } else {
            // 0.0012 has mantissa "12" and exponent -3, which puts two zeros after the separator.
            out += "0" + decimal + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
        }
        return out;
    }
    out += mantissa.substr(0, 1);
    if (mantissa.size() > 1) out += decimal + mantissa.substr(1);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out += exponent < 0 ? "E-" : "E+";
    // The exponent is written with at least two digits.
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

std::string currencyText(std::int64_t cy, const std::string& decimal)
{
    const bool negative = cy < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(cy) : static_cast<std::uint64_t>(cy);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / cyScale);
    // Adding 10000 and cutting the leading 1 keeps inner zeros: 10050 leaves 50, then "10050",
    // "0050" and finally "005", giving "1.005".
    std::string fraction = std::to_string(magnitude % cyScale + cyScale).substr(1);
    // For four zeros nothing is found, npos + 1 wraps to 0 and the whole fraction goes, so no
    // separator is written.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (!fraction.empty()) out += decimal + fraction;
    return out;
}

// Date texts read: the fixed forms, then the locale's own.
struct DateForm {
    std::string format;
    // These two flags choose the setter and the fields passed on; they must match what the format
    // fills in.
    bool hasDate;
    bool hasTime;
};

std::optional<DATE> readDate(std::string_view given, const LocaleConventions& conventions)
{
    const std::string text(trimmed(given));
    // strptime stops at the first zero byte, so text after an embedded one would be ignored.
    if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
    std::vector<DateForm> forms = {
        {"%Y-%m-%d %H:%M:%S", true, true},
        {"%Y-%m-%d", true, false},
        {"%H:%M:%S", false, true},
    };
    // The locale's forms come after the fixed ones, and the first form that fits wins.
    if (conventions.locale != nullptr) {
        forms.push_back({conventions.dateTimeFormat, true, true});
        forms.push_back({conventions.dateFormat, true, false});
        forms.push_back({conventions.timeFormat, false, true});
    }
    for (const DateForm& form : forms) {
        if (form.format.empty()) continue;
        // Cleared for each form, so fields set by a failed attempt do not leak into the next.
        tm fields{};
        // The thread's locale only for this call: month and day names.
        const locale_t previous = conventions.locale != nullptr ? uselocale(conventions.locale) : nullptr;
        const char* end = strptime(text.c_str(), form.format.c_str(), &fields);
        // Put back before any path leaves this round of the loop.
        if (previous != nullptr) uselocale(previous);
        if (end == nullptr) continue;
        while (isBlank(*end)) ++end;
        // The form matched only the start of the text, as "%Y-%m-%d" does when a time follows.
        if (*end != '\0') continue;
        DateTime value;
        // tm counts years from 1900 and months from 0. A form without a time passes midnight.
        const bool ok = form.hasDate ? value.SetDateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                                                         form.hasTime ? fields.tm_hour : 0,
                                                         form.hasTime ? fields.tm_min : 0,
                                                         form.hasTime ? fields.tm_sec : 0)
                                     : value.SetTime(fields.tm_hour, fields.tm_min, fields.tm_sec);
        // Fields the setter refuses do not end the search; the next form is tried.
        if (ok) return value.GetValue();
    }
    return std::nullopt;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept
{
    // Equal lengths let the loop index both texts with one counter.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One conversion from a by-value source into an empty result.
class Converter {
public:
    // The conventions are held by reference and must outlive the converter.
    Converter(const LocaleConventions& conventions, LCID lcid) : conventions_(conventions), lcid_(lcid) {}

    // The result must come in initialised and empty, since the conversions overwrite its fields
    // without clearing it.
    HRESULT convert(const VARIANT& value, VARTYPE vt, VARIANT& result, bool viaDefaultMember = true)
    {
        if (value.vt == vt) return VariantCopy(&result, &value);
        // Only the integer and boolean targets ask an object for its default member; for other
        // targets an object is a type mismatch.
        if (value.vt == VT_DISPATCH && viaDefaultMember && (vt == VT_I2 || vt == VT_I4 || vt == VT_BOOL)) {
            return convertDefaultMember(value.pdispVal, vt, result);
        }
        switch (vt) {
        case VT_I2: return toInteger(value, VT_I2, INT16_MIN, INT16_MAX, result);
        case VT_I4: return toInteger(value, VT_I4, INT32_MIN, INT32_MAX, result);
        case VT_BOOL: return toBool(value, result);
        case VT_R8: return toDouble(value, result);
        case VT_CY: return toCurrency(value, result);
        case VT_DATE: return toDate(value, result);
        case VT_BSTR: return toText(value, result);
        default: return DISP_E_TYPEMISMATCH;
        }
    }

private:
    HRESULT convertDefaultMember(IDispatch* object, VARTYPE vt, VARIANT& result)
    {
        if (object == nullptr) return DISP_E_TYPEMISMATCH;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT got;
        VariantInit(&got);
        HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, lcid_, DISPATCH_PROPERTYGET, &none, &got, nullptr, nullptr);
        if (SUCCEEDED(hr)) {
            VARIANT view;
            const VARIANT* at = followVariantReferences(&got);
            if (at == nullptr || !referencedValue(*at, &view) || !isHeldVarType(view.vt)) {
                hr = DISP_E_TYPEMISMATCH;
            } else {
                // Passing false limits this to one step: a default member that yields another
                // object ends in a type mismatch instead of further calls.
                hr = convert(view, vt, result, false);
            }
        }
        // Cleared only after the conversion, as the view may share what it holds. Failed calls
        // pass here too.
        VariantClear(&got);
        return hr;
    }

    // The value as a number for the integer and boolean targets.
    HRESULT integerOf(const VARIANT& value, std::int64_t min, std::int64_t max, std::int64_t& out)
    {
        switch (value.vt) {
        // An empty value counts as 0 here, and through toBool as False. The double, currency, date
        // and text conversions have no case for it.
        case VT_EMPTY: out = 0; return S_OK;
        case VT_UI1: out = value.bVal; break;
        case VT_I2: out = value.iVal; break;
        case VT_I4: out = value.lVal; break;
        // VARIANT_TRUE is -1, so True becomes -1 and not 1.
        case VT_BOOL: out = value.boolVal; break;
        case VT_R4: return roundedDouble(value.fltVal, min, max, out);
        case VT_R8: return roundedDouble(value.dblVal, min, max, out);
        case VT_DATE: return roundedDouble(value.date, min, max, out);
        case VT_CY: return roundedCurrency(value.cyVal.int64, min, max, out);
        case VT_BSTR: {
            const auto number = readNumber(utf8FromBstr(value.bstrVal), conventions_);
            if (!number) return DISP_E_TYPEMISMATCH;
            return scaledInteger(*number, 0, min, max, out);
        }
        default: return DISP_E_TYPEMISMATCH;
        }
        // Only the cases that break arrive here; the rounding helpers have tested the range
        // themselves.
        return out < min || out > max ? DISP_E_OVERFLOW : S_OK;
    }

    HRESULT toInteger(const VARIANT& value, VARTYPE vt, std::int64_t min, std::int64_t max, VARIANT& result)
    {
        std::int64_t number = 0;
        const HRESULT hr = integerOf(value, min, max, number);
        if (FAILED(hr)) return hr;
        // Set only once the number is known to fit, so the casts below lose nothing and a failure
        // leaves the result empty.
        result.vt = vt;
        if (vt == VT_I2) {
            result.iVal = static_cast<std::int16_t>(number);
        } else {
            result.lVal = static_cast<std::int32_t>(number);
        }
        return S_OK;
    }

    HRESULT toBool(const VARIANT& value, VARIANT& result)
    {
        bool truth = false;
        switch (value.vt) {
        // Fractional sources are compared with zero directly. Going through integerOf would round
        // 0.4 to 0 and make it False.
        case VT_R4: truth = value.fltVal != 0; break;
        case VT_R8: truth = value.dblVal != 0; break;
        case VT_DATE: truth = value.date != 0; break;
        case VT_CY: truth = value.cyVal.int64 != 0; break;
        case VT_BSTR: {
            const std::string text = utf8FromBstr(value.bstrVal);
            const std::string_view word = trimmed(text);
            if (equalsIgnoringAsciiCase(word, "true")) {
                truth = true;
            } else if (!equalsIgnoringAsciiCase(word, "false")) {
                const auto number = readNumber(text, conventions_);
                if (!number) return DISP_E_TYPEMISMATCH;
                // Digits are empty for zero alone, so "0.001" is True and "0.00" is False.
                truth = !number->digits.empty();
            }
            break;
        }
        default: {
            std::int64_t number = 0;
            // The full 64-bit range is passed because only zero or not matters here.
            const HRESULT hr = integerOf(value, INT64_MIN, INT64_MAX, number);
            if (FAILED(hr)) return hr;
            truth = number != 0;
        }
        }
        result.vt = VT_BOOL;
        result.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    // The sources of VT_R8 and VT_DATE as a double.
    HRESULT doubleFrom(const VARIANT& value, double& out)
    {
        switch (value.vt) {
        case VT_UI1: out = value.bVal; return S_OK;
        case VT_I2: out = value.iVal; return S_OK;
        case VT_I4: out = value.lVal; return S_OK;
        case VT_R4: out = value.fltVal; return S_OK;
        case VT_R8: out = value.dblVal; return S_OK;
        case VT_CY: out = static_cast<double>(value.cyVal.int64) / cyScale; return S_OK;
        // Texts are taken care of by both callers before this; empty, boolean and date values are
        // refused.
        default: return DISP_E_TYPEMISMATCH;
        }
    }

    HRESULT toDouble(const VARIANT& value, VARIANT& result)
    {
        double number = 0.0;
        HRESULT hr = S_OK;
        if (value.vt == VT_BSTR) {
            const auto parsed = readNumber(utf8FromBstr(value.bstrVal), conventions_);
            hr = parsed ? doubleOf(*parsed, number) : DISP_E_TYPEMISMATCH;
        } else {
            hr = doubleFrom(value, number);
        }
        if (FAILED(hr)) return hr;
        result.vt = VT_R8;
        result.dblVal = number;
        return S_OK;
    }

    HRESULT toCurrency(const VARIANT& value, VARIANT& result)
    {
        std::int64_t cy = 0;
        HRESULT hr = S_OK;
        switch (value.vt) {
        // cyScale has 64 bits, so the products here are computed in 64 bits, and even the largest
        // VT_I4 fits with room to spare.
        case VT_UI1: cy = value.bVal * cyScale; break;
        case VT_I2: cy = value.iVal * cyScale; break;
        case VT_I4: cy = value.lVal * cyScale; break;
        // Widened before scaling, so the product is not rounded to float precision.
        case VT_R4: hr = roundedDouble(double{value.fltVal} * cyScale, INT64_MIN, INT64_MAX, cy); break;
        case VT_R8: hr = roundedDouble(value.dblVal * cyScale, INT64_MIN, INT64_MAX, cy); break;
        case VT_BSTR: {
            const auto parsed = readNumber(utf8FromBstr(value.bstrVal), conventions_);
            // Scale 4 rounds the text's own digits: "1.00005" is 10000.5 ten-thousandths, a half
            // after an even number, and becomes 10000.
            hr = parsed ? scaledInteger(*parsed, 4, INT64_MIN, INT64_MAX, cy) : DISP_E_TYPEMISMATCH;
            break;
        }
        default: return DISP_E_TYPEMISMATCH;
        }
        if (FAILED(hr)) return hr;
        result.vt = VT_CY;
        result.cyVal.int64 = cy;
        return S_OK;
    }

    HRESULT toDate(const VARIANT& value, VARIANT& result)
    {
        double days = 0.0;
        if (value.vt == VT_BSTR) {
            const auto date = readDate(utf8FromBstr(value.bstrVal), conventions_);
            if (!date) return DISP_E_TYPEMISMATCH;
            days = *date;
        } else {
            const HRESULT hr = doubleFrom(value, days);
            if (FAILED(hr)) return hr;
            // Numbers have had no date check yet, whereas readDate returns only values its setter
            // accepted.
            if (!dateTimeFromDate(days).IsValid()) return DISP_E_OVERFLOW;
        }
        result.vt = VT_DATE;
        result.date = days;
        return S_OK;
    }

    HRESULT toText(const VARIANT& value, VARIANT& result)
    {
        const std::string& decimal = conventions_.decimalSeparator;
        std::string text;
        switch (value.vt) {
        case VT_UI1: text = digitsOf(value.bVal); break;
        case VT_I2: text = digitsOf(value.iVal); break;
        case VT_I4: text = digitsOf(value.lVal); break;
        case VT_R4:
            // Infinities and NaN have no exponent part, which floatText expects to find.
            if (!std::isfinite(value.fltVal)) return DISP_E_OVERFLOW;
            // Seven digits hide the float's binary error: the float nearest 0.1 is written as 0.1
            // and not as 0.100000001.
            text = floatText(value.fltVal, 7, decimal);
            break;
        case VT_R8:
            if (!std::isfinite(value.dblVal)) return DISP_E_OVERFLOW;
            text = floatText(value.dblVal, 15, decimal);
            break;
        case VT_CY: text = currencyText(value.cyVal.int64, decimal); break;
        case VT_BOOL: text = value.boolVal != 0 ? "True" : "False"; break;
        case VT_DATE: {
            const DateTime date = dateTimeFromDate(value.date);
            if (!date.IsValid()) return DISP_E_OVERFLOW;
            text = date.Format();
            break;
        }
        default: return DISP_E_TYPEMISMATCH;
        }
        // The result takes over this BSTR, and whoever clears the result frees it.
        BSTR made = bstrFromUtf8(text);
        if (made == nullptr) return E_OUTOFMEMORY;
        result.vt = VT_BSTR;
        result.bstrVal = made;
        return S_OK;
    }

    const LocaleConventions& conventions_;
    LCID lcid_;
};

}  // namespace

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* source, LCID lcid, std::uint16_t /*flags*/, VARTYPE vt)
{
    if (dest == nullptr || source == nullptr) return E_INVALIDARG;
    // Types that cannot be held are refused before the locale is looked up, with an error distinct
    // from that for a pair that does not convert.
    if (!isHeldVarType(source->vt) || !isHeldVarType(vt)) return DISP_E_BADVARTYPE;
    LocaleConventions conventions;
    const HRESULT known = localeConventions(lcid, conventions);
    if (FAILED(known)) return known;
    const VARIANT* at = followVariantReferences(source);
    VARIANT value;
    if (at == nullptr || !referencedValue(*at, &value)) return DISP_E_TYPEMISMATCH;
    // Tested again because the source's own type says nothing about what its references lead to.
    if (!isHeldVarType(value.vt)) return DISP_E_BADVARTYPE;
    VARIANT result;
    VariantInit(&result);
    const HRESULT converted = Converter(conventions, lcid).convert(value, vt, result);
    // Up to here `dest` is untouched, so a failed conversion leaves the caller's value as it was.
    if (FAILED(converted)) return converted;
    // The result owns its own copy, so clearing `dest` (even when it is the
    // source) loses nothing it needs.
    const HRESULT cleared = VariantClear(dest);
    // `dest` could not be emptied, so it is not overwritten, and the finished result is released
    // to avoid a leak.
    if (FAILED(cleared)) {
        VariantClear(&result);
        return cleared;
    }
    *dest = result;
    // The result is not cleared here: `dest` now owns what it holds.
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, std::uint16_t flags, VARTYPE vt)
{
    return VariantChangeTypeEx(dest, source, LOCALE_USER_DEFAULT, flags, vt);
}
