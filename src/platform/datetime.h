// The class library's date-time value: a double count of days since
// 1899-12-30 00:00:00 whose fraction is the time of day, with a status.
//
// For values below zero the integer part counts days before 1899-12-30 and
// the fraction is still the time of day: 1899-12-29 06:00 is -1.25. Years run
// from 100 to 9999 in the proleptic Gregorian calendar; the civil arithmetic
// is our own, so dates before 1970 need no time_t. Fields are read rounded to
// the nearest second.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace qyx::platform {

// A length of time in days (fraction included), with a status.
class DateTimeSpan {
public:
    enum Status { valid = 0, invalid = 1 };

    DateTimeSpan() noexcept = default;
    // A non-finite count gives an invalid span.
    explicit DateTimeSpan(double days) noexcept;
    // days + hours/24 + minutes/1440 + seconds/86400; the parts may be negative.
    DateTimeSpan(std::int64_t days, int hours, int minutes, int seconds) noexcept;

    Status GetStatus() const noexcept { return status_; }
    void SetStatus(Status status) noexcept { status_ = status; }
    double GetTotalDays() const noexcept { return days_; }
    double GetTotalSeconds() const noexcept { return days_ * 86400.0; }

    DateTimeSpan operator-() const noexcept;
    DateTimeSpan operator+(const DateTimeSpan& other) const noexcept;
    DateTimeSpan operator-(const DateTimeSpan& other) const noexcept;

    bool operator==(const DateTimeSpan& other) const noexcept = default;

private:
    double days_ = 0.0;
    Status status_ = valid;
};

class DateTime {
public:
    enum Status { valid = 0, invalid = 1 };

    // Returned by the field getters of an invalid value.
    static constexpr int error = -1;

    // 1899-12-30 00:00:00, valid.
    DateTime() noexcept = default;
    // The value as given; invalid when it is not finite or lies outside
    // 0100-01-01 00:00:00 .. 9999-12-31 23:59:59 after rounding to the second.
    explicit DateTime(double days) noexcept;
    // Invalid (value 0) unless year 100..9999, month 1..12, day 1..days of
    // the month, hour 0..23, minute 0..59, second 0..59.
    DateTime(int year, int month, int day, int hour, int minute, int second) noexcept;

    // The local date and time of now, to the second.
    static DateTime GetCurrentTime();

    // Each returns true when the fields were accepted; otherwise the value
    // becomes invalid with the count 0.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second) noexcept;
    // The date at 00:00:00.
    bool SetDate(int year, int month, int day) noexcept;
    // The time of day on 1899-12-30.
    bool SetTime(int hour, int minute, int second) noexcept;

    Status GetStatus() const noexcept { return status_; }
    void SetStatus(Status status) noexcept { status_ = status; }
    bool IsValid() const noexcept { return status_ == valid; }
    // The day count itself (the automation DATE number).
    double GetValue() const noexcept { return days_; }

    // Fields rounded to the nearest second; `error` when invalid.
    int GetYear() const noexcept;
    int GetMonth() const noexcept;        // 1..12
    int GetDay() const noexcept;          // 1..31
    int GetHour() const noexcept;         // 0..23
    int GetMinute() const noexcept;       // 0..59
    int GetSecond() const noexcept;       // 0..59
    int GetDayOfWeek() const noexcept;    // 1 Sunday .. 7 Saturday
    int GetDayOfYear() const noexcept;    // 1..366

    // Text by the strftime directives %a %A %b %B %c %d %H %I %j %m %M %p %S
    // %U %w %W %x %X %y %Y %%, with English names and the C locale's forms;
    // %Y always gives four digits. Any other "%" sequence is copied as it
    // stands. An invalid value gives the empty text.
    std::string Format(std::string_view format) const;
    // Locale-free default: "%Y-%m-%d %H:%M:%S", without the date when it is
    // 1899-12-30 and without the time when it is 00:00:00 on another day.
    std::string Format() const;

    // A result outside the year range, or any invalid operand, is invalid.
    DateTime operator+(const DateTimeSpan& span) const noexcept;
    DateTime operator-(const DateTimeSpan& span) const noexcept;
    DateTime& operator+=(const DateTimeSpan& span) noexcept;
    DateTime& operator-=(const DateTimeSpan& span) noexcept;
    // The time from `other` to this value; invalid when either is invalid.
    DateTimeSpan operator-(const DateTime& other) const noexcept;

    // Equal when status and day count are equal.
    bool operator==(const DateTime& other) const noexcept = default;
    // Valid values before invalid ones; then in order of time (which for
    // negative counts is not the order of the counts), then by count.
    std::weak_ordering operator<=>(const DateTime& other) const noexcept;

private:
    double days_ = 0.0;
    Status status_ = valid;
};

}  // namespace qyx::platform
