/*
 * Checks the conversion between calendar date-times and DATE day counts in both directions, and
 * that values outside the supported range come back invalid.
 */
#include "automation/date.h"

#include <gtest/gtest.h>

namespace {

using qyx::platform::DateTime;

TEST(Date, IsThePlatformDayCountWithinItsRange)
{
    const auto date = dateFromDateTime(DateTime(2023, 3, 15, 6, 0, 0));
    ASSERT_TRUE(date.has_value());
    // The fraction is the part of the day gone by: 6 of 24 hours is 0.25.
    EXPECT_EQ(*date, 45000.25);
    EXPECT_FALSE(dateFromDateTime(DateTime(2023, 2, 30, 0, 0, 0)).has_value());

    const DateTime back = dateTimeFromDate(45000.25);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetYear(), 2023);
    EXPECT_EQ(back.GetMonth(), 3);
    EXPECT_EQ(back.GetDay(), 15);
    EXPECT_EQ(back.GetHour(), 6);

    struct Case {
        DATE date;
        bool valid;
    };
    // For -1.25 the whole part counts back one day from 1899-12-30, while the fraction still
    // counts forward, to 06:00.
    const Case cases[] = {
        {-657434.0, true},             // 0100-01-01
        {-657435.0, false},            // 0099-12-31
        {2958465.0 + 0.999988, true},  // 9999-12-31 23:59:59
        {2958466.0, false},            // 10000-01-01
        {0.0, true},
        {-1.25, true},  // 1899-12-29 06:00
    };
    for (const Case& c : cases) EXPECT_EQ(dateTimeFromDate(c.date).IsValid(), c.valid) << c.date;
}

}  // namespace
