// Text forms of dates, times and timestamps: the process-wide formats and
// their ODBC escape forms, the parser str2tim that reads a text by a format
// into broken-down fields, the validity tests and the conversions between
// texts and date-time values. Dates are held at 00:00:00, times on
// 1899-12-30.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/datetime.h"

inline const std::string DATE_FORMAT = "%Y-%m-%d";
inline const std::string TIME_FORMAT = "%H:%M:%S";
inline const std::string TIMESTAMP_FORMAT = "%Y-%m-%d %H:%M:%S";
inline const std::string ODBC_DATE_FORMAT = "{d '%Y-%m-%d'}";
inline const std::string ODBC_TIME_FORMAT = "{t '%H:%M:%S'}";
inline const std::string ODBC_TIMESTAMP_FORMAT = "{ts '%Y-%m-%d %H:%M:%S'}";

// The validity tests and the conversions read a text by the format given,
// or by the standard format of its kind (DATE_FORMAT, TIME_FORMAT,
// TIMESTAMP_FORMAT) when the format is empty; a raised error names the
// format that was used.

// Reads text by format into fields (all set to 0 first): 1 when the whole
// format was matched (text left over is ignored), 0 otherwise. Directives:
// %H %M %S %d two characters, %m two (month - 1), %Y four (year - 1900),
// %y two (stored as they are), %j three (day of year - 1), %w one, %% a
// literal "%"; %U, %W and any other directive fail. Any other format
// character must stand in the text. A numeric field takes its characters
// right to left with weights 1, 10, 100, ...: a digit adds its value times
// its weight, another character adds nothing, and a "-" among them makes the
// number negative. Failures are traced at level 2; nothing is raised.
int str2tim(const std::string& text, const std::string& format, std::tm& fields);

// The validity tests take a text only when the format reads all of it: a
// date followed by anything else is no date. The conversions read what the
// format describes and ignore what follows.

// 1 when the text parses and its year, month and day form a valid date.
int isValidDate(const std::string& text, const std::string& format);
// The date at 00:00:00; raises 10009 (text, format, "") when the text does
// not parse or is no valid date.
qyx::platform::DateTime textToDate(const std::string& text, const std::string& format);
// The value by format, or by DATE_FORMAT when the format is empty.
std::string dateToText(const qyx::platform::DateTime& value, const std::string& format);

// 1 when the text parses and its hours, minutes and seconds form a valid
// time.
int isValidTime(const std::string& text, const std::string& format);
// The time on 1899-12-30. When the text does not parse, is longer than 8
// characters and the format is exactly TIME_FORMAT, the text is parsed again
// from its twelfth character (the time part of a timestamp text). Raises
// 10008 (text, format, "") when it still does not parse or is no valid time.
// With an empty format the text is read by TIME_FORMAT, this retry included.
qyx::platform::DateTime textToTime(const std::string& text, const std::string& format);
// The value by format, or by TIME_FORMAT when the format is empty.
std::string timeToText(const qyx::platform::DateTime& value, const std::string& format);

// 1 when the text parses into a valid date and time.
int isValidTimestamp(const std::string& text, const std::string& format);
// Raises 10056 (text, format, "") when the text does not parse or is no valid
// date and time.
qyx::platform::DateTime textToTimestamp(const std::string& text, const std::string& format);
// The value by format, or by TIMESTAMP_FORMAT when the format is empty.
std::string timestampToText(const qyx::platform::DateTime& value, const std::string& format);

// Length in characters of the text a format describes: %Y counts 4, %j 3,
// %w and %% 1, any other "%" with a character 2, every other character 1.
std::int32_t formattedLength(const std::string& format);
