/*
 * Checks a date value stored as a count of days from 1899-12-30, and a span type that holds a
 * length of time in days. The tests build values from fields or from a count, then compare them
 * with literal tables through hasFields, which reads the six getters back. Below day 0 the whole
 * part of a count names the day while the fraction still runs forward from that midnight, and many
 * rows exist for that rule. Later tests cover text, order, arithmetic across day 0 and the local
 * clock. The tests share no state, so they can run in any order.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

using qyx::platform::DateTime;
using qyx::platform::DateTimeSpan;

namespace {

// A bare aggregate, so table rows can be written as brace lists from year to second. It checks
// nothing, which lets a row carry month 13 or hour -1.
struct Fields {
    int year, month, day, hour, minute, second;
};

::testing::AssertionResult hasFields(const DateTime& value, const Fields& f)
{
    // The getters are read once, so the comparison and the failure text speak of the same values.
    const Fields got{value.GetYear(), value.GetMonth(),  value.GetDay(),
                     value.GetHour(), value.GetMinute(), value.GetSecond()};
    if (got.year == f.year && got.month == f.month && got.day == f.day && got.hour == f.hour &&
        got.minute == f.minute && got.second == f.second)
        return ::testing::AssertionSuccess();
    // snprintf cuts the text to this buffer, so odd field values cannot overrun it. A second is
    // about 0.0000116 day, so twelve decimals of the count show errors far too small to change a
    // field.
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d (count %.12f)", got.year,
                  got.month, got.day, got.hour, got.minute, got.second, value.GetValue());
    return ::testing::AssertionFailure() << "fields are " << text;
}

// Passes the fields on unchecked, so that rows with impossible dates reach the constructor and
// come back with the invalid status.
DateTime make(const Fields& f)
{
    return DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

}  // namespace

// Day 0 is an ordinary valid value. A refused value also has the count 0.0, so the count alone
// cannot tell the two apart and the status has to be read.
TEST(DateTime, DefaultIsDayZeroAndValid)
{
    const DateTime zero;
    EXPECT_EQ(zero.GetStatus(), DateTime::valid);
    EXPECT_EQ(zero.GetValue(), 0.0);
    EXPECT_TRUE(hasFields(zero, {1899, 12, 30, 0, 0, 0}));
}

// Fields to day count and back, with the weekday and day of the year.
TEST(DateTime, FieldsMapToDayCountAndBack)
{
    struct Case {
        Fields fields;
        double count;
        int dayOfWeek;  // 1 Sunday
        int dayOfYear;
    };
    // Below zero the fraction is not part of a plain sum: -1.25 is day -1 plus a quarter day,
    // 1899-12-29 06:00, and -2.75 is 18:00 on 1899-12-28. In the same way -657434.5 is noon of the
    // first day in range, although it is a smaller number than that day's midnight.
    const Case cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0, 7, 364},
        {{1899, 12, 31, 0, 0, 0}, 1.0, 1, 365},
        {{1900, 1, 1, 0, 0, 0}, 2.0, 2, 1},
        {{1899, 12, 29, 0, 0, 0}, -1.0, 6, 363},
        {{1899, 12, 29, 6, 0, 0}, -1.25, 6, 363},
        {{1899, 12, 28, 18, 0, 0}, -2.75, 5, 362},
        {{1899, 12, 30, 6, 0, 0}, 0.25, 7, 364},
        {{1900, 2, 28, 0, 0, 0}, 60.0, 4, 59},
        {{1900, 3, 1, 0, 0, 0}, 61.0, 5, 60},  // 1900 has no 29 February
        {{1970, 1, 1, 0, 0, 0}, 25569.0, 5, 1},
        {{2000, 2, 29, 0, 0, 0}, 36585.0, 3, 60},
        {{2000, 12, 31, 0, 0, 0}, 36891.0, 1, 366},
        {{2024, 2, 29, 12, 0, 0}, 45351.5, 5, 60},
        {{1600, 2, 29, 0, 0, 0}, -109512.0, 3, 60},
        {{100, 1, 1, 0, 0, 0}, -657434.0, 6, 1},
        {{100, 1, 1, 12, 0, 0}, -657434.5, 6, 1},
        {{9999, 12, 31, 0, 0, 0}, 2958465.0, 6, 365},
        {{9999, 12, 31, 18, 0, 0}, 2958465.75, 6, 365},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const DateTime fromFields = make(c.fields);
        ASSERT_EQ(fromFields.GetStatus(), DateTime::valid);
        // Allows a few units in the last place, since the time of day reaches the count through a
        // division.
        EXPECT_DOUBLE_EQ(fromFields.GetValue(), c.count);

        // Starts from the literal count and not from fromFields, so that two errors which cancel
        // each other in a round trip still show.
        const DateTime fromCount(c.count);
        ASSERT_EQ(fromCount.GetStatus(), DateTime::valid);
        EXPECT_TRUE(hasFields(fromCount, c.fields));
        EXPECT_EQ(fromCount.GetDayOfWeek(), c.dayOfWeek);
        EXPECT_EQ(fromCount.GetDayOfYear(), c.dayOfYear);
    }
    // 23:59:59 needs no exact binary fraction, yet reads back unchanged.
    EXPECT_TRUE(hasFields(DateTime(9999, 12, 31, 23, 59, 59), {9999, 12, 31, 23, 59, 59}));
    // The count is close to -657435 here, where neighbouring doubles are about 1e-10 day apart.
    // That is roughly 0.00001 second, fine enough to keep the seconds.
    EXPECT_TRUE(hasFields(DateTime(100, 1, 1, 23, 59, 59), {100, 1, 1, 23, 59, 59}));
}

// Steps its own calendar beside a count that grows by one a day, so a skipped or doubled day fails
// at the date where it happens. The run ends at 2199-12-31 and passes 1900 and 2100, which have no
// leap day, and 2000, which has one.
TEST(DateTime, EveryDayOfFourCenturiesRoundTrips)
{
    // 146097 days, one full Gregorian cycle, crossing day 0.
    int year = 1800, month = 1, day = 1;
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The start, day -36522, comes from the class itself, so this loop proves that days follow one
    // another; the absolute counts are pinned by the table in FieldsMapToDayCountAndBack.
    double expected = DateTime(1800, 1, 1, 0, 0, 0).GetValue();
    for (int n = 0; n < 146097; ++n) {
        // A time of day gives the count a fraction. With midnight alone, a conversion that used
        // floor in place of truncation would pass here, though it lands a day early below zero.
        const DateTime value(year, month, day, 7, 30, 15);
        ASSERT_TRUE(hasFields(value, {year, month, day, 7, 30, 15}));
        // trunc drops the fraction toward zero and so gives the day on both sides of day 0:
        // -36522.31 becomes -36522. Both sides are whole numbers that a double holds exactly, so
        // an exact comparison is right.
        ASSERT_EQ(std::trunc(value.GetValue()), expected) << year << "-" << month << "-" << day;
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // The table has 28 for February, and a leap year overrides it. Months count from 1, hence
        // month - 1 as the index.
        const int length = month == 2 && leap ? 29 : lengths[month - 1];
        if (++day > length) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
        expected += 1.0;
    }
}

// The constructor and SetDateTime must agree on the same rows. Nothing is carried into the next
// field: 24:00:00 is refused instead of becoming the next midnight, and second 60 is refused too.
TEST(DateTime, FieldsOutsideTheRangesAreInvalid)
{
    struct Case {
        Fields fields;
        bool accepted;
    };
    const Case cases[] = {
        {{2023, 2, 29, 0, 0, 0}, false},
        {{2024, 2, 29, 0, 0, 0}, true},
        {{1900, 2, 29, 0, 0, 0}, false},  // divisible by 100
        {{2000, 2, 29, 0, 0, 0}, true},   // divisible by 400
        {{2100, 2, 29, 0, 0, 0}, false},
        {{2023, 4, 31, 0, 0, 0}, false},
        {{2023, 12, 31, 0, 0, 0}, true},
        {{2023, 1, 32, 0, 0, 0}, false},
        {{2023, 1, 0, 0, 0, 0}, false},
        {{2023, 0, 1, 0, 0, 0}, false},
        {{2023, 13, 1, 0, 0, 0}, false},
        {{99, 12, 31, 0, 0, 0}, false},
        {{100, 1, 1, 0, 0, 0}, true},
        {{9999, 12, 31, 23, 59, 59}, true},
        {{10000, 1, 1, 0, 0, 0}, false},
        {{-1, 1, 1, 0, 0, 0}, false},
        {{2023, 1, 1, 24, 0, 0}, false},
        {{2023, 1, 1, -1, 0, 0}, false},
        {{2023, 1, 1, 0, 60, 0}, false},
        {{2023, 1, 1, 0, 0, 60}, false},
        {{2023, 1, 1, 0, 0, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fields.year << "-" << c.fields.month << "-"
                                        << c.fields.day << " " << c.fields.hour << ":"
                                        << c.fields.minute << ":" << c.fields.second);
        // Starts out valid, so the error values read below show that a refused call replaces the
        // old state and does not keep it.
        DateTime value;
        EXPECT_EQ(value.SetDateTime(c.fields.year, c.fields.month, c.fields.day, c.fields.hour,
                                    c.fields.minute, c.fields.second),
                  c.accepted);
        EXPECT_EQ(make(c.fields).GetStatus(), c.accepted ? DateTime::valid : DateTime::invalid);
        // The count of a refused value equals that of day 0, but its getters give DateTime::error
        // and its text is empty, so a caller can notice the failure without asking for the status.
        if (!c.accepted) {
            EXPECT_EQ(value.GetValue(), 0.0);
            EXPECT_EQ(value.GetYear(), DateTime::error);
            EXPECT_EQ(value.GetDayOfWeek(), DateTime::error);
            EXPECT_EQ(value.Format("%Y-%m-%d"), "");
        }
    }
}

// Neither call keeps what the other one set. SetDate followed by SetTime leaves the time on
// 1899-12-30, so a moment with both parts has to be set by SetDateTime or the constructor.
TEST(DateTime, SetDateAndSetTimeFillTheOtherPartWithZero)
{
    DateTime value(2024, 1, 5, 13, 45, 10);
    ASSERT_TRUE(value.SetDate(2024, 1, 5));
    EXPECT_TRUE(hasFields(value, {2024, 1, 5, 0, 0, 0}));
    ASSERT_TRUE(value.SetTime(13, 45, 10));
    EXPECT_TRUE(hasFields(value, {1899, 12, 30, 13, 45, 10}));
    // A time on day 0 is a bare fraction: 13:45:10 is 49510 of 86400 seconds, about 0.573.
    EXPECT_LT(value.GetValue(), 1.0);

    // A failed set marks the value invalid, and the next successful one clears that, so the object
    // can be used again.
    EXPECT_FALSE(value.SetTime(25, 0, 0));
    EXPECT_EQ(value.GetStatus(), DateTime::invalid);
    EXPECT_TRUE(value.SetDate(2024, 1, 5));
    EXPECT_EQ(value.GetStatus(), DateTime::valid);
}

TEST(DateTime, CountsOutsideTheYearRangeOrNotFiniteAreInvalid)
{
    // The range is judged after rounding: 2958465.9999999 still has the whole part of the last
    // day, but it is less than 0.01 second short of midnight and rounds out of range. NaN is
    // listed because it fails each ordered comparison, so a check that only refuses "too small" or
    // "too large" would let it through.
    const double cases[] = {
        -657435.0,  // 0099-12-31
        2958466.0,  // 10000-01-01
        2958465.9999999,  // rounds to 10000-01-01 00:00:00
        -657435.1,
        1e300,
        -1e300,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double count : cases) {
        SCOPED_TRACE(count);
        const DateTime value(count);
        EXPECT_EQ(value.GetStatus(), DateTime::invalid);
        EXPECT_EQ(value.GetMonth(), DateTime::error);
        EXPECT_EQ(value.Format(), "");
    }
    EXPECT_EQ(DateTime(2958465.99998).GetStatus(), DateTime::valid);  // 23:59:58.3
    // This is a smaller number than -657434.0, the first midnight in range, yet it lies later on
    // that same day. The lower limit therefore sits just above -657435, not at -657434.
    EXPECT_EQ(DateTime(-657434.99998).GetStatus(), DateTime::valid);  // 0100-01-01 23:59:58
}

TEST(DateTime, FieldsRoundToTheNearestSecond)
{
    // A second is no exact binary fraction of a day, so the rows below carry a tiny error of their
    // own besides the offset added on purpose. An offset of 1e-9 day is about 0.00009 second.
    const double second = 1.0 / 86400.0;
    struct Case {
        double count;
        Fields fields;
    };
    // Rounding can fill up the day and must then carry into the date: 45352.0 - 1e-9 has the whole
    // part 45351 but reads 2024-03-01 00:00:00, never 24:00:00. Below zero the carry goes toward
    // zero: -1.999999999 is the end of day -1, so it reads 1899-12-30, which is day 0, and not day
    // -2.
    const Case cases[] = {
        {45351.5, {2024, 2, 29, 12, 0, 0}},
        {45351.5 - 1e-9, {2024, 2, 29, 12, 0, 0}},
        {45351.5 + 1e-9, {2024, 2, 29, 12, 0, 0}},
        {45351.0 + second - 1e-9, {2024, 2, 29, 0, 0, 1}},
        {45351.0 + 59 * second - 1e-9, {2024, 2, 29, 0, 0, 59}},
        {45351.0 + 0.4 * second, {2024, 2, 29, 0, 0, 0}},
        {45351.0 + 0.6 * second, {2024, 2, 29, 0, 0, 1}},
        {45352.0 - 1e-9, {2024, 3, 1, 0, 0, 0}},
        {45352.0 - 1.5 * second, {2024, 2, 29, 23, 59, 59}},
        {1.0 / 3.0, {1899, 12, 30, 8, 0, 0}},
        {2.0 / 3.0, {1899, 12, 30, 16, 0, 0}},
        {-1.25 - 1e-9, {1899, 12, 29, 6, 0, 0}},
        {-1.25 + 1e-9, {1899, 12, 29, 6, 0, 0}},
        {-1.0 - (1.0 - 1e-9), {1899, 12, 30, 0, 0, 0}},  // end of 1899-12-29
        {-2.0 - 1e-9, {1899, 12, 28, 0, 0, 0}},
        {-1e-9, {1899, 12, 30, 0, 0, 0}},
        {-0.5, {1899, 12, 30, 12, 0, 0}},  // no day before: the day is 1899-12-30
    };
    for (const Case& c : cases) {
        // Hexfloat shows the exact double; in the usual few decimals 45351.5 and 45351.5 - 1e-9
        // would look alike.
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.count);
        EXPECT_TRUE(hasFields(DateTime(c.count), c.fields));
    }
    // Every second of a day reads back as itself from the fields' count.
    for (int s = 0; s < 86400; ++s) {
        // The divisions split the second of the day into hour, minute and second: s = 3725 gives
        // 1, 2 and 5.
        const DateTime value(1950, 6, 15, s / 3600, s / 60 % 60, s % 60);
        ASSERT_TRUE(hasFields(value, {1950, 6, 15, s / 3600, s / 60 % 60, s % 60}));
        // 1850 lies before day 0, where the fraction makes the count smaller as the day goes on,
        // so the same 86400 times are tried on that side as well.
        const DateTime before(1850, 6, 15, s / 3600, s / 60 % 60, s % 60);
        ASSERT_TRUE(hasFields(before, {1850, 6, 15, s / 3600, s / 60 % 60, s % 60}));
    }
}

TEST(DateTime, FormatDirectives)
{
    const DateTime value(2024, 2, 29, 13, 5, 9);  // a Thursday, day 60
    struct Case {
        const char* format;
        const char* text;
    };
    // Weeks for %U start on Sunday and for %W on Monday. 2024 began on a Monday, so this Thursday
    // is in week 08 by the first and 09 by the second. %c is %x and %X joined by a space, not the
    // C locale's form with day and month names. Unknown directives and a lone % at the end come
    // through unchanged, as does plain text such as the braces and quotes.
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2024-02-29 13:05:09"},
        {"{ts '%Y-%m-%d %H:%M:%S'}", "{ts '2024-02-29 13:05:09'}"},
        {"%d.%m.%Y", "29.02.2024"},
        {"%y", "24"},
        {"%b %B", "Feb February"},
        {"%a %A", "Thu Thursday"},
        {"%j", "060"},
        {"%I:%M %p", "01:05 PM"},
        {"%w", "4"},
        {"%U %W", "08 09"},
        {"%x", "02/29/24"},
        {"%X", "13:05:09"},
        {"%c", "02/29/24 13:05:09"},
        {"100%%", "100%"},
        {"%%Y", "%Y"},
        {"%q%", "%q%"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(value.Format(c.format), c.text);
    }
}

TEST(DateTime, FormatPadsAndNamesByTheFields)
{
    struct Case {
        Fields fields;
        const char* format;
        const char* text;
    };
    // Days before the first Sunday or Monday are in week 00: 2023 begins on a Sunday, so %U is 01
    // at once while %W is 00, and 2024 begins on a Monday and has it the other way round. Hours 0
    // and 12 both print as 12, and %p tells them apart. The year 100 has to be padded to 0100.
    const Case cases[] = {
        {{100, 1, 1, 0, 0, 0}, "%Y-%m-%d %y %j", "0100-01-01 00 001"},
        {{9999, 12, 31, 23, 59, 59}, "%Y-%m-%d %H:%M:%S %j", "9999-12-31 23:59:59 365"},
        {{2000, 12, 31, 0, 0, 0}, "%j %U %W", "366 53 52"},
        {{2023, 1, 1, 0, 0, 0}, "%a %U %W", "Sun 01 00"},
        {{2024, 1, 1, 0, 0, 0}, "%a %U %W", "Mon 00 01"},
        {{2024, 1, 1, 0, 0, 0}, "%I %p", "12 AM"},
        {{2024, 1, 1, 12, 0, 0}, "%I %p", "12 PM"},
        {{2024, 1, 1, 11, 59, 59}, "%I %p", "11 AM"},
        {{2024, 1, 1, 23, 0, 0}, "%I %p", "11 PM"},
        {{1899, 12, 29, 6, 0, 0}, "%Y-%m-%d %H:%M %A", "1899-12-29 06:00 Friday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(make(c.fields).Format(c.format), c.text);
    }
    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m) {
        const DateTime first(2023, m, 1, 0, 0, 0);
        EXPECT_EQ(first.Format("%B"), months[m - 1]);
        // The short names are the first three letters of the long ones, so one table serves both;
        // September gives Sep.
        EXPECT_EQ(first.Format("%b"), std::string(months[m - 1]).substr(0, 3));
    }
    // 2023-01-01 was a Sunday.
    const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                          "Thursday", "Friday", "Saturday"};
    for (int d = 0; d < 7; ++d) {
        // d counts from 0 for Sunday and GetDayOfWeek from 1, hence d + 1 below: Saturday,
        // 2023-01-07, gives 7. The %w directive counts from 0 instead.
        const DateTime day(2023, 1, 1 + d, 0, 0, 0);
        EXPECT_EQ(day.Format("%A"), days[d]);
        EXPECT_EQ(day.Format("%a"), std::string(days[d]).substr(0, 3));
        EXPECT_EQ(day.GetDayOfWeek(), d + 1);
    }
}

TEST(DateTime, TimestampTextRoundTrips)
{
    const Fields cases[] = {
        {2024, 2, 29, 12, 0, 0},
        {100, 1, 1, 0, 0, 0},
        {9999, 12, 31, 23, 59, 59},
        {1899, 12, 29, 6, 0, 0},
        {1776, 7, 4, 9, 8, 7},
    };
    for (const Fields& f : cases) {
        const DateTime value = make(f);
        const std::string text = value.Format("%Y-%m-%d %H:%M:%S");
        SCOPED_TRACE(text);
        Fields read{};
        // All six numbers must be read before make uses them, so a short read ends the test here.
        ASSERT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &read.year, &read.month,
                              &read.day, &read.hour, &read.minute, &read.second),
                  6);
        // Four digits for the year, ten for the rest and five separators make 19, which holds for
        // the year 100 only when it is padded.
        EXPECT_EQ(text.size(), 19u);
        // Equality compares the counts, so the fields read from the text must lead to the very
        // same double and not merely to the same second.
        EXPECT_EQ(make(read), value);
        EXPECT_EQ(DateTime(value.GetValue()), value);
    }
    EXPECT_EQ(DateTime(2024, 2, 29, 12, 0, 0).Format("%Y-%m-%d %H:%M:%S"), "2024-02-29 12:00:00");
}

// Midnight is left out of a dated value, and the date is left out on day 0. Day 0 at midnight has
// neither part but still prints a time, so the text of a valid value stays distinct from the empty
// text of an invalid one. The day before day 0 is printed as a date like any other.
TEST(DateTime, DefaultFormatLeavesOutTheZeroParts)
{
    EXPECT_EQ(DateTime(2024, 2, 29, 12, 0, 0).Format(), "2024-02-29 12:00:00");
    EXPECT_EQ(DateTime(2024, 2, 29, 0, 0, 0).Format(), "2024-02-29");
    EXPECT_EQ(DateTime(1899, 12, 30, 6, 30, 0).Format(), "06:30:00");
    EXPECT_EQ(DateTime().Format(), "00:00:00");
    EXPECT_EQ(DateTime(1899, 12, 29, 0, 0, 0).Format(), "1899-12-29");
}

TEST(DateTime, OrderFollowsTimeAlsoBeforeDayZero)
{
    // Ascending in time; the counts are not (-1.25 comes after -1.0).
    const DateTime ascending[] = {
        DateTime(100, 1, 1, 0, 0, 0),         DateTime(1899, 12, 28, 23, 0, 0),
        DateTime(1899, 12, 29, 0, 0, 0),      DateTime(1899, 12, 29, 6, 0, 0),
        DateTime(1899, 12, 29, 23, 59, 59),   DateTime(1899, 12, 30, 0, 0, 0),
        DateTime(1899, 12, 30, 0, 0, 1),      DateTime(2024, 2, 29, 12, 0, 0),
        DateTime(9999, 12, 31, 23, 59, 59),
    };
    const std::size_t n = std::size(ascending);
    // Pairs are compared in both directions and with themselves, so an operator that disagrees
    // with the others on some pair is caught.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            EXPECT_EQ(ascending[i] < ascending[j], i < j);
            EXPECT_EQ(ascending[i] == ascending[j], i == j);
            EXPECT_EQ(ascending[i] >= ascending[j], i >= j);
        }
    }
}

// Equality is stricter than the text: values that show the same fields can still differ. Code that
// wants "the same second" has to compare fields, not values.
TEST(DateTime, EqualityNeedsStatusAndCount)
{
    DateTime a(45351.5);
    DateTime b(45351.5);
    EXPECT_EQ(a, b);
    b.SetStatus(DateTime::invalid);
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);  // valid values come first
    // The difference is about 0.09 millisecond, which no field shows, and the values are still
    // unequal.
    EXPECT_NE(DateTime(45351.5), DateTime(45351.5 + 1e-9));
    // The same moment written two ways is not the same count.
    EXPECT_NE(DateTime(-0.5), DateTime(0.5));
    EXPECT_EQ(DateTime(-0.5).Format(), DateTime(0.5).Format());
}

TEST(DateTime, AddingAndSubtractingSpans)
{
    struct Case {
        Fields start;
        DateTimeSpan span;
        Fields result;
    };
    // A span cannot be added to the raw count before day 0. 1899-12-29 06:00 is -1.25, but in time
    // it lies 0.75 day before day 0, so 18 hours more give 0.0. The raw sum would be -0.5, which
    // reads as noon of 1899-12-30.
    const Case cases[] = {
        {{2024, 1, 5, 13, 45, 10}, DateTimeSpan(1, 1, 1, 1), {2024, 1, 6, 14, 46, 11}},
        {{2024, 1, 5, 13, 45, 10}, DateTimeSpan(0, 1, 0, 0), {2024, 1, 5, 14, 45, 10}},
        {{2024, 1, 5, 13, 45, 10}, DateTimeSpan(-1, -1, -1, -1), {2024, 1, 4, 12, 44, 9}},
        {{2024, 1, 5, 0, 0, 0}, DateTimeSpan(0, 0, 0, -1), {2024, 1, 4, 23, 59, 59}},
        {{2024, 2, 28, 0, 0, 0}, DateTimeSpan(1, 0, 0, 0), {2024, 2, 29, 0, 0, 0}},
        {{2023, 2, 28, 0, 0, 0}, DateTimeSpan(1, 0, 0, 0), {2023, 3, 1, 0, 0, 0}},
        {{1900, 2, 28, 12, 0, 0}, DateTimeSpan(1, 0, 0, 0), {1900, 3, 1, 12, 0, 0}},
        {{2023, 12, 31, 23, 59, 59}, DateTimeSpan(0, 0, 0, 1), {2024, 1, 1, 0, 0, 0}},
        {{1899, 12, 30, 0, 0, 0}, DateTimeSpan(0, -18, 0, 0), {1899, 12, 29, 6, 0, 0}},
        {{1899, 12, 29, 6, 0, 0}, DateTimeSpan(0, 18, 0, 0), {1899, 12, 30, 0, 0, 0}},
        {{1899, 12, 28, 23, 0, 0}, DateTimeSpan(0, 2, 0, 0), {1899, 12, 29, 1, 0, 0}},
        {{1899, 12, 29, 1, 0, 0}, DateTimeSpan(0, -2, 0, 0), {1899, 12, 28, 23, 0, 0}},
        {{1899, 12, 29, 23, 0, 0}, DateTimeSpan(0, 2, 0, 0), {1899, 12, 30, 1, 0, 0}},
        {{1800, 1, 1, 0, 0, 0}, DateTimeSpan(36524, 0, 0, 0), {1900, 1, 1, 0, 0, 0}},
        {{100, 1, 1, 0, 0, 1}, DateTimeSpan(0, 0, 0, -1), {100, 1, 1, 0, 0, 0}},
        {{9999, 12, 31, 23, 59, 58}, DateTimeSpan(0, 0, 0, 1), {9999, 12, 31, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(make(c.start).Format("%Y-%m-%d %H:%M:%S"));
        const DateTime start = make(c.start);
        EXPECT_TRUE(hasFields(start + c.span, c.result));
        // Going back from the result crosses the same boundary by subtraction, so a row tests both
        // operators.
        EXPECT_TRUE(hasFields(make(c.result) - c.span, c.start));
        DateTime moved = start;
        moved += c.span;
        EXPECT_TRUE(hasFields(moved, c.result));
        // moved still carries the rounding error of the addition; the fields come out right
        // because they round to the second.
        moved -= c.span;
        EXPECT_TRUE(hasFields(moved, c.start));
    }
    // Looks at the count itself, as the plain difference -0.75 would be another moment, 18:00 on
    // 1899-12-30.
    EXPECT_DOUBLE_EQ((DateTime(1899, 12, 30, 0, 0, 0) - DateTimeSpan(0, 18, 0, 0)).GetValue(),
                     -1.25);
    // A hair before 1899-12-30 00:00 stays on that boundary, not a day earlier.
    EXPECT_TRUE(hasFields(DateTime() - DateTimeSpan(1e-17), {1899, 12, 30, 0, 0, 0}));
    // Next to -1.0 a step of 1e-17 is lost, because doubles there are about 1e-16 apart. Next to
    // 0.0 in the line above it survives: its floor is -1 with a remainder that rounds to a full
    // 1.0, and putting those together unchecked would give -2.0, two days off.
    EXPECT_TRUE(hasFields(DateTime(-1.0) - DateTimeSpan(1e-17), {1899, 12, 29, 0, 0, 0}));
}

TEST(DateTime, ArithmeticOutsideTheRangeOrWithInvalidOperandsIsInvalid)
{
    EXPECT_EQ((DateTime(9999, 12, 31, 23, 59, 59) + DateTimeSpan(0, 0, 0, 1)).GetStatus(),
              DateTime::invalid);
    EXPECT_EQ((DateTime(100, 1, 1, 0, 0, 0) - DateTimeSpan(0, 0, 0, 1)).GetStatus(),
              DateTime::invalid);
    EXPECT_EQ((DateTime(2024, 1, 1, 0, 0, 0) + DateTimeSpan(1e9)).GetStatus(), DateTime::invalid);

    // The count of a refused date is 0.0, so sums that ignored the status would look believable:
    // adding one day would give 1899-12-31.
    DateTime bad(2023, 2, 29, 0, 0, 0);
    EXPECT_EQ((bad + DateTimeSpan(1.0)).GetStatus(), DateTime::invalid);
    DateTimeSpan badSpan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(badSpan.GetStatus(), DateTimeSpan::invalid);
    EXPECT_EQ((DateTime(2024, 1, 1, 0, 0, 0) + badSpan).GetStatus(), DateTime::invalid);
    // The difference of two dates is a span, hence the span's own status constant; by the counts
    // alone this would be a valid span of 0.
    EXPECT_EQ((DateTime() - bad).GetStatus(), DateTimeSpan::invalid);
}

TEST(DateTime, DifferenceIsTheTimeBetween)
{
    struct Case {
        Fields later, earlier;
        double seconds;
    };
    // The raw counts mislead before day 0: 06:00 on 1899-12-29 is -1.25 and its midnight is -1.0,
    // a difference of -0.25, while the time between them is plus six hours.
    const Case cases[] = {
        {{2024, 3, 1, 0, 0, 0}, {2024, 2, 28, 0, 0, 0}, 2 * 86400.0},
        {{2023, 3, 1, 0, 0, 0}, {2023, 2, 28, 0, 0, 0}, 86400.0},
        {{1899, 12, 30, 0, 0, 0}, {1899, 12, 29, 6, 0, 0}, 18 * 3600.0},
        {{1899, 12, 29, 6, 0, 0}, {1899, 12, 29, 0, 0, 0}, 6 * 3600.0},
        {{1900, 1, 1, 0, 0, 1}, {1899, 12, 28, 23, 59, 59}, 3 * 86400.0 + 2},
        {{2024, 1, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const DateTimeSpan forward = make(c.later) - make(c.earlier);
        // Counts near 45000 are less than a microsecond apart, so 1e-4 second leaves room for
        // rounding but not for a wrong second.
        EXPECT_NEAR(forward.GetTotalSeconds(), c.seconds, 1e-4);
        EXPECT_NEAR((make(c.earlier) - make(c.later)).GetTotalSeconds(), -c.seconds, 1e-4);
        EXPECT_TRUE(hasFields(make(c.earlier) + forward, c.later));
    }
}

TEST(DateTime, SpanFromPartsCountsDays)
{
    // 86400 + 3600 + 60 + 1 is 90061.
    EXPECT_DOUBLE_EQ(DateTimeSpan(1, 1, 1, 1).GetTotalSeconds(), 90061.0);
    EXPECT_DOUBLE_EQ(DateTimeSpan(0, 12, 0, 0).GetTotalDays(), 0.5);
    // A span is a plain signed length, so -2 days and -6 hours add up to -2.25. As a date count
    // the same number would mean day -2 at 06:00.
    EXPECT_DOUBLE_EQ(DateTimeSpan(-2, -6, 0, 0).GetTotalDays(), -2.25);
    EXPECT_DOUBLE_EQ((DateTimeSpan(1.5) - DateTimeSpan(0.25)).GetTotalDays(), 1.25);
    EXPECT_DOUBLE_EQ((-DateTimeSpan(0.25)).GetTotalDays(), -0.25);
    EXPECT_EQ(DateTimeSpan().GetTotalDays(), 0.0);
}

TEST(DateTime, CurrentTimeIsTheLocalClock)
{
    // Taken between two readings of the local clock; when both fall in the
    // same second the value must carry exactly their fields.
    // The same clock as the value (std::time may lag behind it by a tick).
    auto local = [] {
        std::timespec now{};
        std::timespec_get(&now, TIME_UTC);
        std::tm t{};
        localtime_r(&now.tv_sec, &t);
        // tm_year counts from 1900 and tm_mon from 0. A leap second can show as 60, which DateTime
        // refuses, so it is held at 59.
        return DateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                        t.tm_sec > 59 ? 59 : t.tm_sec);
    };
    const DateTime before = local();
    const DateTime now = DateTime::GetCurrentTime();
    const DateTime after = local();
    ASSERT_EQ(now.GetStatus(), DateTime::valid);
    // When the second changes between the two readings, now may belong to either, so the exact
    // check is skipped and the status and the year still count.
    if (before == after) {
        EXPECT_EQ(now, before);
    }
    // A lower bound only; it fails on a machine whose clock is set before 2024.
    EXPECT_GE(now.GetYear(), 2024);
}
