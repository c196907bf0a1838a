/*
 * Checks the conversions between text and date, time or timestamp values: the field parser, the
 * validity checks, the raising conversions, the formatting and the computed text length. Several
 * tests run over tables of cases and name the failing row in the message. Failed conversions go
 * through raisedParameters, which makes a session of its own current, catches the exception and
 * reads back the queued status. A converted time lies on 1899-12-30 and a converted date at
 * midnight, and the expected values are built that way.
 */
#include "foundation/date_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/session_link.h"

using qyx::platform::DateTime;

namespace {

// Runs the call, expects it to raise the id, and returns the parameters of
// the status it queued on the current session.
std::vector<std::string> raisedParameters(const std::function<void()>& call, int messageId)
{
    // A fresh session for each call means that the head of its queue belongs to this raise. The
    // guard is declared after the session and so destroyed before it, which keeps currentSession
    // from pointing to a dead object.
    NBaSessionLink session;
    ScopedCurrentSession current(&session);
    try {
        call();
        // Failures are added and an empty list returned, because the ASSERT macros cannot be used
        // in a function that returns a value.
        ADD_FAILURE() << "nothing was raised";
        return {};
    } catch (const NBaException& e) {
        EXPECT_EQ(e.errorCode, messageId);
    }
    SPtr<NBaStatus> status = session.statusQueue().getStatuses().getHead();
    if (!status) {
        ADD_FAILURE() << "no status queued";
        return {};
    }
    EXPECT_EQ(status->getCode(), 0x80000000u + static_cast<std::uint32_t>(messageId));
    return status->getParameters();
}

// The tm fields under comparison, in the order in which the case tables list them; tm_isdst is
// left out and checked on its own.
struct Fields {
    int sec, min, hour, mday, mon, year, wday, yday;
};

// Values stay in tm's counting, with months from 0 and years from 1900: January 2024 shows up as
// mon 0 and year 124.
Fields fieldsOf(const std::tm& t)
{
    return {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday};
}

bool operator==(const Fields& a, const Fields& b)
{
    return a.sec == b.sec && a.min == b.min && a.hour == b.hour && a.mday == b.mday && a.mon == b.mon &&
           a.year == b.year && a.wday == b.wday && a.yday == b.yday;
}

}  // namespace

TEST(Str2tim, ReadsFieldsByFormatAndFailsOnMismatchOrShortText)
{
    // The fields count only for rows with result 1; failing rows leave them empty because they are
    // not compared.
    struct Case {
        const char* text;
        const char* format;
        int result;
        Fields fields;
    };
    // A number field has a fixed width, and each digit is multiplied by the weight of its place:
    // "1a" under %H gives 1 * 10 = 10, " 5" gives 5, and "5-" under %d gives 50, then -50. %j
    // counts from 1 in the text and from 0 in tm, so 031 becomes 30. Text left over after the
    // format is accepted. One literal is split before "30" because a hex escape would swallow the
    // digits that follow it.
    const Case cases[] = {
        {"2024-01-31 12:30:45", "%Y-%m-%d %H:%M:%S", 1, {45, 30, 12, 31, 0, 124, 0, 0}},
        {"12:30:45 and more", "%H:%M:%S", 1, {45, 30, 12, 0, 0, 0, 0, 0}},
        {"12:30", "%H:%M:%S", 0, {}},                       // the text ends before the format
        {"12:3", "%H:%M", 0, {}},                           // ends inside a field
        {"12-30", "%H:%M", 0, {}},                          // literal mismatch
        {"1a", "%H", 1, {0, 0, 10, 0, 0, 0, 0, 0}},         // a non-digit keeps its weight
        {"xx:yy", "%H:%M", 1, {0, 0, 0, 0, 0, 0, 0, 0}},      // and adds nothing
        {" 5", "%M", 1, {0, 5, 0, 0, 0, 0, 0, 0}},
        {"5-", "%d", 1, {0, 0, 0, -50, 0, 0, 0, 0}},        // "-" anywhere makes it negative
        {"99 031 3", "%y %j %w", 1, {0, 0, 0, 0, 0, 99, 3, 30}},
        {"10%", "%S%%", 1, {10, 0, 0, 0, 0, 0, 0, 0}},
        {"10x", "%S%%", 0, {}},
        {"01", "%U", 0, {}},
        {"01", "%W", 0, {}},
        {"01", "%Q", 0, {}},
        {"01", "%H%", 0, {}},                               // a lone "%" at the end
        {"", "", 1, {}},
        {"12h30", "%Hh%M", 1, {0, 30, 12, 0, 0, 0, 0, 0}},
        {"12\xC3\xBC" "30", "%H\xC3\xBC%M", 1, {0, 30, 12, 0, 0, 0, 0, 0}},  // a two-byte literal
        {"1\xC3\xBC", "%H", 1, {0, 0, 10, 0, 0, 0, 0, 0}},  // a two-byte character takes one weight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.format);
        // Left uninitialised, so that the comparison with zeros also shows that fields not named
        // in the format are set.
        std::tm fields;
        fields.tm_isdst = 7;  // must be cleared
        EXPECT_EQ(str2tim(c.text, c.format, fields), c.result);
        if (c.result == 1) {
            EXPECT_TRUE(fieldsOf(fields) == c.fields);
            EXPECT_EQ(fields.tm_isdst, 0);
        }
    }
}

TEST(TextToTime, ReadsTheTimePartOfATimestampTextOn18991230)
{
    // The whole text fails at once, since "20" is followed by "2" and not by ":". The second
    // attempt skips the 11 characters of "2024-01-31 " and reads "12:30:45".
    const DateTime value = textToTime("2024-01-31 12:30:45", TIME_FORMAT);
    ASSERT_TRUE(value.IsValid());
    EXPECT_EQ(value, DateTime(1899, 12, 30, 12, 30, 45));
    // A plain time is read at the first attempt and lands on the same day.
    EXPECT_EQ(textToTime("08:05:09", TIME_FORMAT), DateTime(1899, 12, 30, 8, 5, 9));
}

TEST(TextToTime, RaisesValTimeWithTextFormatAndEmptyText)
{
    struct Case {
        const char* text;
        const char* format;
    };
    // In the row with 12:61:00 the second attempt does read all fields, and minute 61 is then
    // refused as out of range.
    const Case cases[] = {
        {"12:3", "%H:%M:%S"},                 // 8 characters or less: no second attempt
        {"", "%H:%M:%S"},
        {"2024-01-31 12.30.45", "%H.%M.%S"},  // the second attempt is only for TIME_FORMAT
        {"25:00:00", "%H:%M:%S"},             // parses, but is no valid time
        {"2024-01-31 12:61:00", "%H:%M:%S"},
        {"2024-01-31", "%H:%M:%S"},           // nothing from the twelfth character on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The status names the full text as it was passed in, not the part that the second attempt
        // looked at.
        EXPECT_EQ(raisedParameters([&] { textToTime(c.text, c.format); }, VxMsgValTime),
                  (std::vector<std::string>{c.text, c.format, ""}));
    }
}

TEST(DateChecks, ValidityFollowsTheCalendar)
{
    // 2024 is a leap year and 2023 is not, so February 29 passes in one and fails in the other.
    // February 30 fits the format but no calendar.
    EXPECT_EQ(isValidDate("2024-02-30", DATE_FORMAT), 0);
    EXPECT_EQ(isValidDate("2024-02-29", DATE_FORMAT), 1);
    EXPECT_EQ(isValidDate("2023-02-29", DATE_FORMAT), 0);
    EXPECT_EQ(isValidDate("2024-13-01", DATE_FORMAT), 0);
    // A text that ends before its format is no date, even if the year and month in it are right.
    EXPECT_EQ(isValidDate("2024-01", DATE_FORMAT), 0);
    EXPECT_EQ(isValidDate("31.01.2024", "%d.%m.%Y"), 1);
    // The last second of a day passes; 24:00:00 is not taken as midnight of the next day.
    EXPECT_EQ(isValidTime("23:59:59", TIME_FORMAT), 1);
    EXPECT_EQ(isValidTime("24:00:00", TIME_FORMAT), 0);
    EXPECT_EQ(isValidTime("12:30", TIME_FORMAT), 0);
    EXPECT_EQ(isValidTimestamp("2024-02-29 23:59:59", TIMESTAMP_FORMAT), 1);
    EXPECT_EQ(isValidTimestamp("2024-02-30 10:00:00", TIMESTAMP_FORMAT), 0);
    EXPECT_EQ(isValidTimestamp("2024-02-28 10:60:00", TIMESTAMP_FORMAT), 0);
}

// A text is a date, time or timestamp only when the format reads all of it;
// the conversions still read what the format describes and ignore the rest.
TEST(DateChecks, ATextWithAnythingAfterTheValueIsNoValue)
{
    // The three checks share one signature, so a row can name its check. Where a row gives a
    // literal as the format, the temporary string bound to the reference lives as long as the
    // array, because brace initialisation of an aggregate extends it.
    struct Case {
        int (*check)(const std::string&, const std::string&);
        const char* text;
        const std::string& format;
    };
    const Case cases[] = {
        {isValidDate, "2026-12-24'); DELETE FROM orders; --", DATE_FORMAT},
        {isValidDate, "2026-12-24 ", DATE_FORMAT},
        {isValidDate, "2026-12-240", DATE_FORMAT},
        {isValidDate, "31.01.2024x", "%d.%m.%Y"},
        {isValidTime, "12:30:45 and more", TIME_FORMAT},
        {isValidTimestamp, "2024-02-29 23:59:59.5", TIMESTAMP_FORMAT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.check(c.text, c.format), 0) << c.text;
    EXPECT_EQ(isValidDate("2026-12-24", ""), 1);
    EXPECT_EQ(textToDate("2026-12-24 x", DATE_FORMAT), DateTime(2026, 12, 24, 0, 0, 0));
    EXPECT_EQ(textToTime("12:30:45 and more", TIME_FORMAT), DateTime(1899, 12, 30, 12, 30, 45));
    std::tm fields;
    EXPECT_EQ(str2tim("12:30:45 and more", TIME_FORMAT, fields), 1);
}

TEST(TextToDate, GivesTheDateAtMidnightAndRaisesValDateForAnInvalidOne)
{
    EXPECT_EQ(textToDate("2024-01-31", DATE_FORMAT), DateTime(2024, 1, 31, 0, 0, 0));
    // Time fields of the format do not reach a date.
    EXPECT_EQ(textToDate("2024-01-31 12:30:45", TIMESTAMP_FORMAT), DateTime(2024, 1, 31, 0, 0, 0));
    EXPECT_EQ(raisedParameters([] { textToDate("2024-02-30", "%Y-%m-%d"); }, VxMsgValDate),
              (std::vector<std::string>{"2024-02-30", "%Y-%m-%d", ""}));
    // The slash already fails against the "-" of the format. Unreadable text and an impossible day
    // raise the same id.
    EXPECT_EQ(raisedParameters([] { textToDate("2024/01/31", "%Y-%m-%d"); }, VxMsgValDate),
              (std::vector<std::string>{"2024/01/31", "%Y-%m-%d", ""}));
}

TEST(TextToTimestamp, GivesDateAndTimeAndRaisesValTimestamp)
{
    EXPECT_EQ(textToTimestamp("2024-01-31 12:30:45", TIMESTAMP_FORMAT), DateTime(2024, 1, 31, 12, 30, 45));
    // A date alone is not completed with midnight: the text ends before the time fields and is
    // refused. April 31 in the next check can be read but does not exist.
    EXPECT_EQ(raisedParameters([] { textToTimestamp("2024-01-31", TIMESTAMP_FORMAT); }, VxMsgValTimestamp),
              (std::vector<std::string>{"2024-01-31", TIMESTAMP_FORMAT, ""}));
    EXPECT_EQ(raisedParameters([] { textToTimestamp("2024-04-31 00:00:00", TIMESTAMP_FORMAT); }, VxMsgValTimestamp),
              (std::vector<std::string>{"2024-04-31 00:00:00", TIMESTAMP_FORMAT, ""}));
}

TEST(DateConversions, RaiseWithoutACurrentSessionToo)
{
    // Holds because ScopedCurrentSession restores the earlier pointer in each test that sets one.
    // Without a session there is no queue to put a status on, so the exception alone reports the
    // error.
    ASSERT_EQ(currentSession, nullptr);
    EXPECT_THROW(textToDate("2024-02-30", DATE_FORMAT), NBaException);
}

TEST(DateToText, UsesTheDefaultFormatWhenNoneIsGiven)
{
    const DateTime stamp(2024, 1, 31, 12, 30, 45);
    EXPECT_EQ(dateToText(DateTime(2024, 1, 31, 0, 0, 0), ""), "2024-01-31");
    EXPECT_EQ(timeToText(DateTime(1899, 12, 30, 7, 8, 9), ""), "07:08:09");
    EXPECT_EQ(timestampToText(stamp, ""), "2024-01-31 12:30:45");
    // The ODBC formats add the escape braces around the value, and each takes from the full stamp
    // just the parts it names.
    EXPECT_EQ(dateToText(stamp, ODBC_DATE_FORMAT), "{d '2024-01-31'}");
    EXPECT_EQ(timeToText(stamp, ODBC_TIME_FORMAT), "{t '12:30:45'}");
    EXPECT_EQ(timestampToText(stamp, ODBC_TIMESTAMP_FORMAT), "{ts '2024-01-31 12:30:45'}");
    EXPECT_EQ(dateToText(stamp, "%d.%m.%Y"), "31.01.2024");
}

// An empty format reads by the standard format of the kind: a text that is
// no date or time fails instead of passing as 00:00:00.
TEST(DateText, AnEmptyFormatReadsByTheStandardFormatOfTheKind)
{
    // One row for each kind, pairing its check and conversion with the id it raises and the
    // standard format expected in the status.
    struct Kind {
        const char* name;
        int (*isValid)(const std::string&, const std::string&);
        DateTime (*convert)(const std::string&, const std::string&);
        int messageId;
        const std::string& standard;
        const char* valid;
        DateTime value;
    };
    const Kind kinds[] = {
        {"date", isValidDate, textToDate, VxMsgValDate, DATE_FORMAT, "2024-01-31", DateTime(2024, 1, 31, 0, 0, 0)},
        {"time", isValidTime, textToTime, VxMsgValTime, TIME_FORMAT, "12:30:45", DateTime(1899, 12, 30, 12, 30, 45)},
        {"timestamp", isValidTimestamp, textToTimestamp, VxMsgValTimestamp, TIMESTAMP_FORMAT, "2024-01-31 12:30:45",
         DateTime(2024, 1, 31, 12, 30, 45)},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.isValid(k.valid, ""), 1);
        EXPECT_EQ(k.convert(k.valid, ""), k.value);
        // The last text is a real date in another layout, and it must fail for all three kinds.
        for (const char* bad : {"garbage", "", "31.01.2024"}) {
            EXPECT_EQ(k.isValid(bad, ""), 0) << bad;
            // The status carries the standard format that was used for reading, not the empty one
            // that was passed.
            EXPECT_EQ(raisedParameters([&] { k.convert(bad, ""); }, k.messageId),
                      (std::vector<std::string>{bad, k.standard, ""}));
        }
    }
    // The time part of a timestamp text, as with TIME_FORMAT given.
    EXPECT_EQ(textToTime("2024-01-31 12:30:45", ""), DateTime(1899, 12, 30, 12, 30, 45));
}

TEST(DateText, RoundTripsThroughTheStandardFormats)
{
    // Lies before 1899-12-30, and its month, day and minute have one digit, so the zero padding
    // must be written and read back. A round trip keeps just the part of its kind: the date loses
    // the time, and the time moves to 1899-12-30.
    const DateTime stamp(1850, 7, 4, 23, 5, 0);
    EXPECT_EQ(textToTimestamp(timestampToText(stamp, ""), TIMESTAMP_FORMAT), stamp);
    EXPECT_EQ(textToDate(dateToText(stamp, ""), DATE_FORMAT), DateTime(1850, 7, 4, 0, 0, 0));
    EXPECT_EQ(textToTime(timeToText(stamp, ""), TIME_FORMAT), DateTime(1899, 12, 30, 23, 5, 0));
}

TEST(FormattedLength, CountsEachDirectiveByItsWidth)
{
    struct Case {
        const char* format;
        int length;
    };
    // The first row adds 4 for %Y, 2 for each of the other five directives and 5 separators, which
    // makes 19. The last row adds the 5 characters before and the 2 after it: 26. %j counts 3 and
    // %w counts 1, while a lone "%" counts as itself.
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", 19},
        {"%j/%w", 5},
        {"%%", 1},
        {"%y%b", 4},
        {"", 0},
        {"abc", 3},
        {"%", 1},
        {"\xC3\xBC%d", 3},  // a two-byte character counts one
        {"{ts '%Y-%m-%d %H:%M:%S'}", 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formattedLength(c.format), c.length);
    }
}
