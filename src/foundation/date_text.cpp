/*
 * Reads texts into broken-down fields by a format and turns the fields into date-time values, or
 * writes such values as text. All reading goes through readByFormat, which walks format and text
 * side by side, character by character in UTF-8. It checks the shape of the text but not the
 * ranges of the numbers; the setters of the date-time value decide whether the fields form a real
 * date or time. The validity tests then answer 0 or 1, while the conversions raise an error.
 */
#include "foundation/date_text.h"

#include <string_view>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "foundation/utf8_chars.h"

using qyx::platform::DateTime;

namespace {

// Reads a numeric field of n characters at pos (advancing pos past them);
// false when the text ends before the field does.
bool readField(std::string_view text, std::size_t& pos, int n, int& value)
{
    // Byte ranges of the n characters, so that they can be weighed right to left.
    std::size_t starts[4];
    // Room for four characters, the longest field (%Y); a directive with a longer field needs
    // larger arrays.
    std::size_t lengths[4];
    for (int i = 0; i < n; ++i) {
        // A multi-byte character takes one place of the field, whatever its number of bytes, and
        // later adds nothing to the number.
        const std::size_t length = qyx::utf8::charLength(text, pos);
        if (length == 0) return false;
        starts[i] = pos;
        lengths[i] = length;
        pos += length;
    }
    int number = 0;
    int weight = 1;
    bool negative = false;
    // For "2024" this adds 4, 20, 0 and 2000. "-5" in a two-character field gives -5, and "1x"
    // gives 10, because the "x" still uses up the weight 1.
    for (int i = n - 1; i >= 0; --i) {
        if (lengths[i] == 1) {
            const char c = text[starts[i]];
            if (c >= '0' && c <= '9') number += (c - '0') * weight;
            if (c == '-') negative = true;
        }
        weight *= 10;
    }
    value = negative ? -number : number;
    return true;
}

}  // namespace

namespace {

// str2tim; `used` ends as the number of bytes of the text that the format read.
int readByFormat(const std::string& text, const std::string& format, std::tm& fields, std::size_t& used)
{
    // Fields the format does not name stay 0. On failure the fields read so far remain set, while
    // used stays 0.
    fields = std::tm{};
    used = 0;
    const std::string_view in(text);
    const std::string_view fmt(format);
    std::size_t pos = 0;
    for (std::size_t f = 0; f < fmt.size();) {
        const std::string_view formatChar = qyx::utf8::charAt(fmt, f);
        f += formatChar.size();
        if (!qyx::utf8::isByte(formatChar, '%')) {
            const std::string_view textChar = qyx::utf8::charAt(in, pos);
            if (textChar != formatChar) {
                QYX_TRACE(2, "str2tim(): '" << formatChar << "' expected got: '" << textChar << "'");
                return 0;
            }
            pos += textChar.size();
            continue;
        }
        const std::string_view directive = qyx::utf8::charAt(fmt, f);
        f += directive.size();
        // A trailing "%" or one followed by a multi-byte character is no directive.
        const char code = directive.size() == 1 ? directive[0] : '\0';
        int value = 0;
        switch (code) {
        case '%': {
            const std::string_view textChar = qyx::utf8::charAt(in, pos);
            if (!qyx::utf8::isByte(textChar, '%')) {
                QYX_TRACE(2, "str2tim(): '%' expected got: '" << textChar << "'");
                return 0;
            }
            // The matched "%" is a single byte, so one step is enough.
            pos += 1;
            break;
        }
        case 'H':
            if (!readField(in, pos, 2, value)) return 0;
            fields.tm_hour = value;
            break;
        case 'M':
            if (!readField(in, pos, 2, value)) return 0;
            fields.tm_min = value;
            break;
        case 'S':
            if (!readField(in, pos, 2, value)) return 0;
            fields.tm_sec = value;
            break;
        case 'd':
            if (!readField(in, pos, 2, value)) return 0;
            fields.tm_mday = value;
            break;
        case 'm':
            if (!readField(in, pos, 2, value)) return 0;
            // std::tm counts months from 0, so "03" is stored as 2; the parse functions add the 1
            // back.
            fields.tm_mon = value - 1;
            break;
        case 'Y':
            if (!readField(in, pos, 4, value)) return 0;
            // std::tm counts years from 1900, so "2024" is stored as 124.
            fields.tm_year = value - 1900;
            break;
        case 'y':
            if (!readField(in, pos, 2, value)) return 0;
            // Stored without an offset: "24" gives 24, which parseDate turns into 1924 when it
            // adds 1900.
            fields.tm_year = value;
            break;
        case 'j':
            if (!readField(in, pos, 3, value)) return 0;
            // The day of the year and the weekday reach callers of str2tim; the conversions below
            // build their values without them.
            fields.tm_yday = value - 1;
            break;
        case 'w':
            if (!readField(in, pos, 1, value)) return 0;
            fields.tm_wday = value;
            break;
        case 'U':
            QYX_TRACE(2, "str2tim(): %U not supported yet");
            return 0;
        case 'W':
            QYX_TRACE(2, "str2tim(): %W not supported yet");
            return 0;
        default:
            QYX_TRACE(2, "Unsupported formatting code: '" << directive << "'");
            return 0;
        }
    }
    used = pos;
    return 1;
}

}  // namespace

int str2tim(const std::string& text, const std::string& format, std::tm& fields)
{
    std::size_t used = 0;
    return readByFormat(text, format, fields, used);
}

namespace {

// The format a text is read or written by: the standard format of its kind
// when none is given.
const std::string& formatOr(const std::string& format, const std::string& standard)
{
    // The result refers to one of the two arguments, so both must outlive its use.
    return format.empty() ? standard : format;
}

// How much of a text the conversions read: the validity tests take a text
// only when the format reads all of it; the conversions ignore what follows.
enum class Reading { whole, leading };

bool readFields(const std::string& text, const std::string& format, Reading reading, std::tm& fields)
{
    std::size_t used = 0;
    if (!readByFormat(text, format, fields, used)) return false;
    // "2024-03-05 10:20" read by DATE_FORMAT uses 10 of 16 bytes: good enough for a conversion,
    // but not for a validity test.
    return reading == Reading::leading || used == text.size();
}

bool parseDate(const std::string& text, const std::string& format, DateTime& value, Reading reading)
{
    std::tm fields;
    if (!readFields(text, format, reading, fields)) return false;
    // A format without %Y or %m gives the year 1900 or January, since those fields stay 0. Without
    // %d the day passed on is 0.
    return value.SetDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
}

bool parseTime(const std::string& text, const std::string& format, DateTime& value, Reading reading)
{
    std::tm fields;
    if (!readFields(text, format, reading, fields)) return false;
    return value.SetTime(fields.tm_hour, fields.tm_min, fields.tm_sec);
}

bool parseTimestamp(const std::string& text, const std::string& format, DateTime& value, Reading reading)
{
    std::tm fields;
    if (!readFields(text, format, reading, fields)) return false;
    return value.SetDateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                             fields.tm_min, fields.tm_sec);
}

}  // namespace

int isValidDate(const std::string& text, const std::string& format)
{
    DateTime value;
    // Out-of-range numbers such as month 13 pass the format and are left to SetDate to refuse.
    return parseDate(text, formatOr(format, DATE_FORMAT), value, Reading::whole) ? 1 : 0;
}

DateTime textToDate(const std::string& text, const std::string& format)
{
    const std::string& used = formatOr(format, DATE_FORMAT);
    DateTime value;
    if (!parseDate(text, used, value, Reading::leading)) raiseError(VxMsgValDate, text, used, "");
    return value;
}

std::string dateToText(const DateTime& value, const std::string& format)
{
    return value.Format(formatOr(format, DATE_FORMAT));
}

int isValidTime(const std::string& text, const std::string& format)
{
    DateTime value;
    // There is no second attempt here as in textToTime: a full timestamp text is no valid time,
    // although textToTime converts it.
    return parseTime(text, formatOr(format, TIME_FORMAT), value, Reading::whole) ? 1 : 0;
}

DateTime textToTime(const std::string& text, const std::string& format)
{
    const std::string& used = formatOr(format, TIME_FORMAT);
    std::tm fields;
    // Calls str2tim directly rather than parseTime, because the retry below must depend on the
    // format failing and not on the range of the numbers.
    bool parsed = str2tim(text, used, fields) != 0;
    // For "2024-03-05 10:20:30" the first attempt reads "20" as the hour and fails at the next
    // "2", where ":" is expected. The text has 19 characters, so "10:20:30" is tried next. The
    // format is compared by content, so a caller passing the same text as TIME_FORMAT gets the
    // retry too.
    if (!parsed && qyx::utf8::length(text) > 8 && used == TIME_FORMAT) {
        // The time part of a timestamp text starts at its twelfth character.
        parsed = str2tim(text.substr(qyx::utf8::offsetOf(text, 11)), used, fields) != 0;
    }
    DateTime value;
    // A text that fits the format but holds an impossible time is not retried; it goes straight to
    // the error.
    if (!parsed || !value.SetTime(fields.tm_hour, fields.tm_min, fields.tm_sec)) {
        raiseError(VxMsgValTime, text, used, "");
    }
    return value;
}

std::string timeToText(const DateTime& value, const std::string& format)
{
    return value.Format(formatOr(format, TIME_FORMAT));
}

int isValidTimestamp(const std::string& text, const std::string& format)
{
    DateTime value;
    return parseTimestamp(text, formatOr(format, TIMESTAMP_FORMAT), value, Reading::whole) ? 1 : 0;
}

DateTime textToTimestamp(const std::string& text, const std::string& format)
{
    const std::string& used = formatOr(format, TIMESTAMP_FORMAT);
    DateTime value;
    if (!parseTimestamp(text, used, value, Reading::leading)) raiseError(VxMsgValTimestamp, text, used, "");
    return value;
}

std::string timestampToText(const DateTime& value, const std::string& format)
{
    return value.Format(formatOr(format, TIMESTAMP_FORMAT));
}

// Counts from the format alone, without a value: TIMESTAMP_FORMAT gives 4 + 5 × 2 for its
// directives and 5 for the separators, 19 in all.
std::int32_t formattedLength(const std::string& format)
{
    const std::string_view fmt(format);
    std::int32_t length = 0;
    for (std::size_t pos = 0; pos < fmt.size();) {
        const std::string_view c = qyx::utf8::charAt(fmt, pos);
        pos += c.size();
        // A "%" at the very end has no directive after it and counts as one ordinary character.
        if (!qyx::utf8::isByte(c, '%') || pos >= fmt.size()) {
            length += 1;
            continue;
        }
        const std::string_view directive = qyx::utf8::charAt(fmt, pos);
        pos += directive.size();
        if (qyx::utf8::isByte(directive, 'Y')) {
            length += 4;
        } else if (qyx::utf8::isByte(directive, 'j')) {
            length += 3;
        } else if (qyx::utf8::isByte(directive, 'w') || qyx::utf8::isByte(directive, '%')) {
            length += 1;
        } else {
            // Directives that str2tim refuses, such as %U, are counted here as well.
            length += 2;
        }
    }
    return length;
}
