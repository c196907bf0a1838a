/*
 * Converts between a double day count and civil date and time fields, and builds getters,
 * formatting, arithmetic and ordering on that. Fields are checked and then joined into a count;
 * reading goes the other way, splitting the stored count anew on each call, with rounding to the
 * second. Below zero the count is not a straight time line, so sums, differences and comparisons
 * first map it to a linear value, and sums map the result back. An invalid status is carried
 * through the arithmetic.
 */
#include "platform/datetime.h"

#include <cmath>
#include <ctime>

namespace qyx::platform {

namespace {

constexpr std::int64_t secondsPerDay = 86400;
// Day counts of 0100-01-01 and 9999-12-31.
constexpr std::int64_t firstDay = -657434;
constexpr std::int64_t lastDay = 2958465;
// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t epochOffset = -25569;

constexpr const char* shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* longDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};
constexpr const char* shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* longMonths[] = {"January", "February", "March",     "April",
                                      "May",     "June",     "July",      "August",
                                      "September", "October", "November", "December"};

// Integer division in C++ cuts toward zero, which would put times before day 0 into the wrong day:
// -1 / 400 is 0, while this gives -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) noexcept
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool isLeapYear(int year) noexcept
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table and must be 1..12; fieldsAccepted tests it before it calls this.
int daysInMonth(int year, int month) noexcept
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

// Day count (0 = 1899-12-30) of a proleptic Gregorian date. The year is
// shifted to start in March so that the leap day ends it.
std::int64_t dayCount(int year, int month, int day) noexcept
{
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = floorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on.
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    // For 1899-12-30 yearOfEra is 299 and dayOfYear 304, which gives dayOfEra 109511 in era 4 and
    // a final count of 0.
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468: days from 0000-03-01 to 1970-01-01.
    return era * 146097 + dayOfEra - 719468 - epochOffset;
}

// Filled in two steps: civilFromDayCount sets the date fields, then splitCount the time. The
// members have no initial values, so they may be read only after splitCount returned true.
struct Civil {
    int year, month, day, hour, minute, second;
    int dayOfWeek;  // 0 Sunday .. 6 Saturday
    int dayOfYear;  // 1..366
};

void civilFromDayCount(std::int64_t count, Civil& out) noexcept
{
    const std::int64_t z = count + epochOffset + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // 146096, they give 146096 - 100 + 4 - 1 = 145999 and so year 399; without the last term it
    // would be year 400.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    out.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    out.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
    // Day 0 was a Saturday.
    out.dayOfWeek = static_cast<int>(count + 6 - floorDiv(count + 6, 7) * 7);
    // The dayOfYear above counts from March 1, so the day within the calendar year is taken from
    // January 1 instead.
    out.dayOfYear = static_cast<int>(count - dayCount(out.year, 1, 1) + 1);
}

// The count as a point on a straight time line: for negative counts the
// fraction runs forward from the start of the day, so -1.25 lies at -0.75.
double linearFromCount(double days) noexcept
{
    // Counts between -1 and 0 have the whole part 0, so -0.25 and 0.25 both lie at 0.25 and mean
    // the same moment.
    if (days >= 0.0) return days;
    const double whole = std::trunc(days);
    return whole + (whole - days);
}

double countFromLinear(double linear) noexcept
{
    if (linear >= 0.0) return linear;
    const double whole = std::floor(linear);
    // For -0.75 the floor is -1 and the fraction 0.25, giving -1.25. For -1e-20 the fraction
    // rounds to 1.0, and subtracting it would give -2 instead of 0.
    const double fraction = linear - whole;
    if (fraction == 0.0) return whole;
    // Just below a day boundary the fraction can round up to a whole day.
    if (fraction >= 1.0) return whole + 1.0;
    return whole - fraction;
}

// Splits a count into civil fields rounded to the nearest second (half a
// second rounds forward in time). False when the count is not finite or the
// date falls outside 0100-01-01 .. 9999-12-31.
bool splitCount(double days, Civil& out) noexcept
{
    // Must come first: a NaN makes both comparisons below false and would reach the integer
    // conversion.
    if (!std::isfinite(days)) return false;
    // A coarse bound first, so the conversion to an integer cannot overflow.
    if (days < static_cast<double>(firstDay - 2) || days > static_cast<double>(lastDay + 2))
        return false;
    const double linear = linearFromCount(days);
    // Rounding the whole sum before it is split lets 23:59:59.6 carry into the next day instead of
    // showing a second 60.
    const auto seconds = static_cast<std::int64_t>(std::floor(linear * secondsPerDay + 0.5));
    // The floor keeps timeOfDay within 0..86399 for negative values too: -0.75 is -64800 seconds,
    // which gives day -1 and 21600 seconds, 06:00.
    const std::int64_t count = floorDiv(seconds, secondsPerDay);
    // Tested again after rounding, which can carry the last half second of 9999-12-31 into a day
    // out of range.
    if (count < firstDay || count > lastDay) return false;
    const auto timeOfDay = static_cast<int>(seconds - count * secondsPerDay);
    civilFromDayCount(count, out);
    out.hour = timeOfDay / 3600;
    out.minute = timeOfDay / 60 % 60;
    out.second = timeOfDay % 60;
    return true;
}

bool fieldsAccepted(int year, int month, int day, int hour, int minute, int second) noexcept
{
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
           minute <= 59 && second >= 0 && second <= 59;
}

double countFromFields(int year, int month, int day, int hour, int minute, int second) noexcept
{
    const auto date = static_cast<double>(dayCount(year, month, day));
    const double time = (hour * 3600 + minute * 60 + second) / static_cast<double>(secondsPerDay);
    // Below zero the time is subtracted, as the fraction grows away from zero: 1899-12-29 06:00 is
    // -1 - 0.25 = -1.25.
    return date >= 0.0 ? date + time : date - time;
}

void appendNumber(std::string& out, int value, int width)
{
    std::string digits = std::to_string(value);
    // The test also keeps the unsigned subtraction from wrapping when the number is wider than
    // asked for.
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

void appendDirective(std::string& out, char directive, const Civil& c)
{
    const int yearDay0 = c.dayOfYear - 1;
    switch (directive) {
    case 'a': out += shortDays[c.dayOfWeek]; break;
    case 'A': out += longDays[c.dayOfWeek]; break;
    case 'b': out += shortMonths[c.month - 1]; break;
    case 'B': out += longMonths[c.month - 1]; break;
    case 'c':
        appendDirective(out, 'x', c);
        out += ' ';
        appendDirective(out, 'X', c);
        break;
    case 'd': appendNumber(out, c.day, 2); break;
    case 'H': appendNumber(out, c.hour, 2); break;
    case 'I': appendNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12, 2); break;
    case 'j': appendNumber(out, c.dayOfYear, 3); break;
    case 'm': appendNumber(out, c.month, 2); break;
    case 'M': appendNumber(out, c.minute, 2); break;
    case 'p': out += c.hour < 12 ? "AM" : "PM"; break;
    case 'S': appendNumber(out, c.second, 2); break;
    // Weeks start on Sunday (%U) or Monday (%W); days before the first such
    // day of the year are in week 0.
    case 'U': appendNumber(out, (yearDay0 + 7 - c.dayOfWeek) / 7, 2); break;
    // (dayOfWeek + 6) % 7 renumbers the days from Monday 0 to Sunday 6.
    case 'W': appendNumber(out, (yearDay0 + 7 - (c.dayOfWeek + 6) % 7) / 7, 2); break;
    case 'w': appendNumber(out, c.dayOfWeek, 1); break;
    case 'x':
        appendNumber(out, c.month, 2);
        out += '/';
        appendNumber(out, c.day, 2);
        out += '/';
        appendNumber(out, c.year % 100, 2);
        break;
    case 'X':
        appendNumber(out, c.hour, 2);
        out += ':';
        appendNumber(out, c.minute, 2);
        out += ':';
        appendNumber(out, c.second, 2);
        break;
    case 'y': appendNumber(out, c.year % 100, 2); break;
    case 'Y': appendNumber(out, c.year, 4); break;
    case '%': out += '%'; break;
    default:
        out += '%';
        out += directive;
        break;
    }
}

}  // namespace

// --- DateTimeSpan -----------------------------------------------------------

DateTimeSpan::DateTimeSpan(double days) noexcept
    : days_(std::isfinite(days) ? days : 0.0), status_(std::isfinite(days) ? valid : invalid)
{
}

// A span is a plain signed length, unlike a date's count: 1 day and -6 hours make 0.75.
DateTimeSpan::DateTimeSpan(std::int64_t days, int hours, int minutes, int seconds) noexcept
    : days_(static_cast<double>(days) + hours / 24.0 + minutes / 1440.0 +
            seconds / static_cast<double>(secondsPerDay))
{
}

DateTimeSpan DateTimeSpan::operator-() const noexcept
{
    DateTimeSpan result(-days_);
    // The constructor marks a finite count valid, so the status must be copied or an invalid span
    // would become valid by negation.
    result.status_ = status_;
    return result;
}

DateTimeSpan DateTimeSpan::operator+(const DateTimeSpan& other) const noexcept
{
    // A sum that overflows to infinity is made invalid by the constructor.
    DateTimeSpan result(days_ + other.days_);
    if (status_ != valid || other.status_ != valid) result.status_ = invalid;
    return result;
}

DateTimeSpan DateTimeSpan::operator-(const DateTimeSpan& other) const noexcept
{
    return *this + -other;
}

// --- DateTime ---------------------------------------------------------------

DateTime::DateTime(double days) noexcept
{
    Civil c;
    if (splitCount(days, c)) {
        // The count is stored unrounded, so parts of a second survive in arithmetic and
        // comparison.
        days_ = days;
    } else {
        // A finite count out of range is kept although the value is invalid; one that is not
        // finite becomes 0, so days_ does not hold a NaN.
        days_ = std::isfinite(days) ? days : 0.0;
        status_ = invalid;
    }
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second) noexcept
{
    SetDateTime(year, month, day, hour, minute, second);
}

DateTime DateTime::GetCurrentTime()
{
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    std::tm local{};
    if (localtime_r(&now.tv_sec, &local) == nullptr) {
        DateTime result;
        result.status_ = invalid;
        return result;
    }
    // A leap second (tm_sec 60) is held as the last second of its minute.
    return DateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                    local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec);
}

bool DateTime::SetDateTime(int year, int month, int day, int hour, int minute,
                           int second) noexcept
{
    if (!fieldsAccepted(year, month, day, hour, minute, second)) {
        days_ = 0.0;
        status_ = invalid;
        return false;
    }
    days_ = countFromFields(year, month, day, hour, minute, second);
    status_ = valid;
    return true;
}

bool DateTime::SetDate(int year, int month, int day) noexcept
{
    return SetDateTime(year, month, day, 0, 0, 0);
}

// Replaces the date as well; a date set before is lost.
bool DateTime::SetTime(int hour, int minute, int second) noexcept
{
    return SetDateTime(1899, 12, 30, hour, minute, second);
}

int DateTime::GetYear() const noexcept
{
    Civil c;
    // The status is tested first because SetStatus can mark a good count invalid. It can also mark
    // a count out of range valid, hence the check of splitCount, without which c would be read
    // unset. The other getters work the same way.
    return status_ == valid && splitCount(days_, c) ? c.year : error;
}

int DateTime::GetMonth() const noexcept
{
    Civil c;
    return status_ == valid && splitCount(days_, c) ? c.month : error;
}

int DateTime::GetDay() const noexcept
{
    Civil c;
    return status_ == valid && splitCount(days_, c) ? c.day : error;
}

// Rounding carries across fields: 0.99999999 reads as hour 0 of 1899-12-31, in agreement with
// GetDay.
int DateTime::GetHour() const noexcept
{
    Civil c;
    return status_ == valid && splitCount(days_, c) ? c.hour : error;
}

int DateTime::GetMinute() const noexcept
{
    Civil c;
    return status_ == valid && splitCount(days_, c) ? c.minute : error;
}

int DateTime::GetSecond() const noexcept
{
    Civil c;
    return status_ == valid && splitCount(days_, c) ? c.second : error;
}

int DateTime::GetDayOfWeek() const noexcept
{
    Civil c;
    return status_ == valid && splitCount(days_, c) ? c.dayOfWeek + 1 : error;
}

int DateTime::GetDayOfYear() const noexcept
{
    Civil c;
    return status_ == valid && splitCount(days_, c) ? c.dayOfYear : error;
}

std::string DateTime::Format(std::string_view format) const
{
    std::string out;
    Civil c;
    if (status_ != valid || !splitCount(days_, c)) return out;
    out.reserve(format.size() + 16);
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
        } else if (i + 1 == format.size()) {
            out += '%';
        } else {
            // Taking the directive along with its "%" makes "%%Y" come out as "%Y".
            appendDirective(out, format[++i], c);
        }
    }
    return out;
}

std::string DateTime::Format() const
{
    Civil c;
    if (status_ != valid || !splitCount(days_, c)) return {};
    // Works on the rounded fields and is tested before midnight, so the count 0 gives "00:00:00"
    // and not a date.
    const bool zeroDay = c.year == 1899 && c.month == 12 && c.day == 30;
    const bool midnight = c.hour == 0 && c.minute == 0 && c.second == 0;
    if (zeroDay) return Format("%H:%M:%S");
    if (midnight) return Format("%Y-%m-%d");
    return Format("%Y-%m-%d %H:%M:%S");
}

DateTime DateTime::operator+(const DateTimeSpan& span) const noexcept
{
    DateTime result;
    if (status_ != valid || span.GetStatus() != DateTimeSpan::valid) {
        result.status_ = invalid;
        return result;
    }
    // Adding 0.5 to -1.25 (06:00 on 1899-12-29) goes over -0.75 to -0.25 and back to -1.75, 18:00
    // on the same day; adding to the count itself would give -0.75, a time on the next day. The
    // constructor then checks the range.
    return DateTime(countFromLinear(linearFromCount(days_) + span.GetTotalDays()));
}

DateTime DateTime::operator-(const DateTimeSpan& span) const noexcept
{
    return *this + -span;
}

DateTime& DateTime::operator+=(const DateTimeSpan& span) noexcept
{
    // With an invalid operand the old count is lost: the value becomes 0 and invalid.
    return *this = *this + span;
}

DateTime& DateTime::operator-=(const DateTimeSpan& span) noexcept
{
    return *this = *this - span;
}

DateTimeSpan DateTime::operator-(const DateTime& other) const noexcept
{
    DateTimeSpan result(linearFromCount(days_) - linearFromCount(other.days_));
    if (status_ != valid || other.status_ != valid) result.SetStatus(DateTimeSpan::invalid);
    return result;
}

std::weak_ordering DateTime::operator<=>(const DateTime& other) const noexcept
{
    if (status_ != other.status_)
        return status_ < other.status_ ? std::weak_ordering::less : std::weak_ordering::greater;
    const double a = linearFromCount(days_);
    const double b = linearFromCount(other.days_);
    if (a != b) return a < b ? std::weak_ordering::less : std::weak_ordering::greater;
    // Reached by pairs such as -0.25 and 0.25, the same moment with different counts. Ordering
    // them by count keeps the result in line with operator==, which calls them unequal.
    if (days_ != other.days_)
        return days_ < other.days_ ? std::weak_ordering::less : std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

}  // namespace qyx::platform
