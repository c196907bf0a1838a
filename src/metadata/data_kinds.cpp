/*
 * Stores, converts and compares attribute values, one class per kind, with make choosing the class
 * from the domain type. Except for NBwNodata, a kind holds a current and a before value, and the
 * base class calls keepBeforeValue ahead of the assign slot when a value changes again. Number,
 * clock and boolean kinds also cache their text; an empty cache means not yet built, so code that
 * changes current must clear or replace it. Decimal kinds share NBwDecimalData. Date, time and
 * timestamp share NBwClockData, which leaves parsing, formatting and trimming to virtual methods,
 * with formats from the attribute's dbformat property or a standard one.
 */
#include "metadata/data_kinds.h"

#include <charconv>
#include <compare>
#include <iterator>

#include "foundation/date_text.h"
#include "foundation/exception.h"
#include "foundation/property.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"

using qyx::platform::DateTime;

QYX_IMPLEMENT_RUNTIME_CLASS(NBwString, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwInt32, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwBCD, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwDouble, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwCurrency, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwDate, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwTime, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwTimestamp, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwBoolean, NBwData, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBwNodata, NBwData, 0xFFFF)

namespace {

// NBwNodata::textValue returns a reference, so the empty text has to outlive the call.
const std::string emptyValueText;

template <class T>
std::int32_t signOf(T a, T b) noexcept
{
    // Two comparisons instead of a subtraction, which could overflow: for 2147483647 against -1
    // the result is 1 - 0 = 1.
    return (a > b) - (a < b);
}

std::int32_t signOf(std::weak_ordering order) noexcept
{
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The date of a value at 00:00:00 (an invalid value stays as it is).
DateTime datePart(const DateTime& value)
{
    if (!value.IsValid()) return value;
    DateTime date;
    date.SetDate(value.GetYear(), value.GetMonth(), value.GetDay());
    return date;
}

// The time of day of a value on 1899-12-30 (an invalid value stays as it is).
DateTime timeOfDay(const DateTime& value)
{
    if (!value.IsValid()) return value;
    DateTime time;
    time.SetTime(value.GetHour(), value.GetMinute(), value.GetSecond());
    return time;
}

// The text of the attribute's dbformat property; false when it has none.
bool dbFormatOf(NBwAttrInfo* attribute, std::string& format)
{
    // A return code other than 0 or a missing result counts as no format. True says only that the
    // property was read; its text may still be empty, which readFormat tests for itself.
    if (attribute == nullptr || !attribute->hasProperty(propIdDbFormat)) return false;
    SPtr<NBaPropRes> result;
    if (attribute->getProperty(propIdDbFormat, result, std::string()) != 0 || !result) return false;
    result->getString(format);
    return true;
}

// The format a value is written with: the dbformat (its escape form for SQL
// when it is the standard format), else the escape form for SQL or the
// empty format, which the formatter takes as the standard one.
std::string writeFormat(NBwAttrInfo* attribute, int forSql, const std::string& standard, const std::string& escape)
{
    std::string format;
    // Only a dbformat equal to the standard one is swapped for the escape form. A format of its
    // own, such as "%d.%m.%Y", is used for SQL as it stands.
    if (dbFormatOf(attribute, format)) return forSql == 1 && format == standard ? escape : format;
    return forSql == 1 ? escape : std::string();
}

// The format a text is read with: the dbformat, else the standard format
// (an empty format would match any text and read nothing).
std::string readFormat(NBwAttrInfo* attribute, const std::string& standard)
{
    std::string format;
    if (dbFormatOf(attribute, format) && !format.empty()) return format;
    return standard;
}

// Reads a date whose numeric fields may be shorter than their width
// ("2024-1-5" by "%Y-%m-%d"): each directive takes one digit up to as many
// as its width, every other format character must stand in the text. False
// when the text does not fit or is no valid date.
bool readShortFieldDate(const std::string& text, const std::string& format, DateTime& value)
{
    int year = 0;
    int month = 0;
    int day = 0;
    std::size_t pos = 0;
    for (std::size_t f = 0; f < format.size(); ++f) {
        // A "%" that ends the format has no directive after it and is matched as a plain
        // character.
        if (format[f] != '%' || f + 1 >= format.size()) {
            if (pos >= text.size() || text[pos] != format[f]) return false;
            ++pos;
            continue;
        }
        const char directive = format[++f];
        int width = 0;
        int* field = nullptr;
        switch (directive) {
        // The width is the upper limit of digits for the field. With at most four digits the
        // number stays below 10000, so the sum in the loop cannot overflow.
        case 'Y': width = 4, field = &year; break;
        case 'm': width = 2, field = &month; break;
        case 'd': width = 2, field = &day; break;
        case '%':
            if (pos >= text.size() || text[pos] != '%') return false;
            ++pos;
            continue;
        // Any other directive makes the whole reading fail, so formats with a month name or a time
        // of day get no short-field reading.
        default: return false;
        }
        int digits = 0;
        int number = 0;
        // Takes as many digits as it can. In "2024-1-5" the year takes 2024, the month takes 1 and
        // stops at the "-", and the day takes 5. Without separators, "2024115" by "%Y%m%d" reads
        // as month 11, day 5.
        while (digits < width && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            number = number * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        // A field needs at least one digit, so "2024--5" fails at the month.
        if (digits == 0) return false;
        *field = number;
    }
    // The fields were checked only for digits; a day such as 2024-2-30 is turned down here.
    return value.SetDate(year, month, day);
}

bool isBooleanAttribute(NBwAttrInfo* attribute)
{
    return attribute != nullptr && attribute->getDomainType() == domTypeBoolean;
}

std::string mapText(NBwAttrInfo* attribute, std::int32_t id)
{
    // The attribute must not be null; both callers make sure of that through isBooleanAttribute. A
    // failed evaluation gives the empty text.
    std::string text;
    SPtr<NBaPropRes> result;
    if (attribute->getProperty(id, result, std::string()) == 0 && result) result->getString(text);
    return text;
}

}  // namespace

// ---- The value of an attribute ----

// Made here, with the kinds, so that their constructors are inlined.
SPtr<NBwData> NBwData::make(const SPtr<NBwAttrInfo>& attr)
{
    // The result is empty in this case and for unlisted type codes, so a caller has to test it
    // before use.
    if (!attr || !attr->getDomain()) return {};
    const NBwDomain& domain = *attr->getDomain();
    switch (domain.type) {
    case domTypeAction:
    case domTypeInteger: return SPtr<NBwData>(new NBwInt32(attr));
    case 1:
    case domTypeBlob: return SPtr<NBwData>(new NBwNodata(attr));
    case domTypeText: return SPtr<NBwData>(new NBwString(attr));
    // Only decimals look at the subtype. The choice also decides how bad text is met: NBwDouble
    // raises, while NBwBCD traces it and keeps its old number.
    case domTypeDecimal:
        if (domain.subtype == domSubtypeFloating) return SPtr<NBwData>(new NBwDouble(attr));
        return SPtr<NBwData>(new NBwBCD(attr));
    case domTypeDate: return SPtr<NBwData>(new NBwDate(attr));
    case domTypeTime: return SPtr<NBwData>(new NBwTime(attr));
    case domTypeTimestamp: return SPtr<NBwData>(new NBwTimestamp(attr));
    case domTypeBoolean: return SPtr<NBwData>(new NBwBoolean(attr));
    case domTypeCurrency: return SPtr<NBwData>(new NBwCurrency(attr));
    default: return {};
    }
}

// ---- Booleans ----

std::string booleanToText(std::int32_t value, NBwAttrInfo* attribute)
{
    // The mapped texts are used only for an attribute of boolean type; another attribute, or none,
    // gets "1" or "0".
    if (isBooleanAttribute(attribute)) return mapText(attribute, value != 0 ? propIdTrueMap : propIdFalseMap);
    return value != 0 ? "1" : "0";
}

std::int32_t textToBoolean(const std::string& text, NBwAttrInfo* attribute)
{
    if (isBooleanAttribute(attribute)) {
        // Compared exactly, letter case included. With the maps "Y" and "N", "Y" gives 1 and "N"
        // gives 0; "1" fits neither but still gives 1 below, and "y" ends as 0.
        if (text == mapText(attribute, propIdTrueMap)) return 1;
        if (text == mapText(attribute, propIdFalseMap)) return 0;
    }
    return text == "1" ? 1 : 0;
}

// ---- NBwString ----

NBwString::NBwString(const SPtr<NBwAttrInfo>& attr) : NBwData(attr, true) {}

NBwString::NBwString(const NBwString& source) : NBwData(source)
{
    // The base constructor has already copied the flags. A null side is left empty, so the old
    // text that setNull leaves in current does not reach the copy.
    if (!source.isBeforeNull()) before = source.before;
    if (!source.isNull()) current = source.current;
}

void NBwString::initFrom(NBwData& source, int check)
{
    // With another check value an invalid target is filled as well. The source is tested in any
    // case, by getText(0) below. The change state is not touched, so filling a value does not
    // count as a change.
    if (check == 1 && !isValid()) validError();
    setNullFlag(source.isNull());
    setBeforeNullFlag(isNull());
    if (isNull()) return;
    current = source.getText(0);
    before = current;
}

bool NBwString::isEqual(NBwData& other)
{
    // Two nulls are equal and a null differs from any value. This has to be settled first because
    // a null value may still hold an old text.
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return current == other.getText(0);
}

void NBwString::keepBeforeValue() { before = current; }

std::int32_t NBwString::compareText(const std::string& text, std::int32_t& comparison, int)
{
    // std::string compares its characters as unsigned bytes.
    const int order = current.compare(text);
    // compare promises only the sign of its result, so it is reduced to -1, 0 or 1.
    comparison = order < 0 ? -1 : (order > 0 ? 1 : 0);
    return 1;
}

void NBwString::assignText(const std::string& text) { current = text; }
void NBwString::assignTextView(std::string_view text) { current.assign(text); }
const std::string& NBwString::textValue() { return current; }
std::string NBwString::beforeTextValue() { return before; }
SPtr<NBwData> NBwString::clone() const { return SPtr<NBwData>(new NBwString(*this)); }

// ---- NBwInt32 ----

NBwInt32::NBwInt32(const SPtr<NBwAttrInfo>& attr) : NBwData(attr, true) {}

NBwInt32::NBwInt32(const NBwInt32& source) : NBwData(source)
{
    if (!source.isBeforeNull()) before = source.before;
    if (!source.isNull()) current = source.current;
}

void NBwInt32::initFrom(NBwData& source, int check)
{
    if (check == 1 && !isValid()) validError();
    setNullFlag(source.isNull());
    setBeforeNullFlag(isNull());
    if (isNull()) return;
    // The cached digits belong to the old number; if they stayed, textValue would go on returning
    // them after the new number is stored.
    cache.clear();
    current = source.getInt32(0);
    before = current;
}

bool NBwInt32::isEqual(NBwData& other)
{
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return current == other.getInt32(0);
}

void NBwInt32::keepBeforeValue() { before = current; }

std::int32_t NBwInt32::compareText(const std::string& text, std::int32_t& comparison, int strict)
{
    std::int32_t number = 0;
    // Example with current 10: "12" gives 1 with comparison -1, while "12.5" is no integer and
    // gives 0 with comparison left as the caller had it. Without strict, an error from toLong is
    // not caught here.
    if (strict == 1) {
        // A raised parse or range error counts as not converted; its status
        // stays queued.
        try {
            const G_Bcd decimal(text);
            if (!decimal.isInteger()) return 0;
            number = decimal.toLong();
        } catch (const NBaException&) {
            return 0;
        }
    } else {
        number = toLong(text);
    }
    comparison = signOf(current, number);
    return 1;
}

void NBwInt32::assignText(const std::string& text)
{
    current = toLong(text);
    cache.clear();
}

const std::string& NBwInt32::textValue()
{
    if (cache.empty()) {
        // The decimal digits straight into the cache, as fromLong writes them.
        char digits[12];
        // The longest number, -2147483648, takes 11 characters, so the conversion always fits.
        // to_chars writes no ending zero; the returned ptr marks the end of the digits.
        cache.assign(digits, std::to_chars(std::begin(digits), std::end(digits), current).ptr);
    }
    return cache;
}

// Built anew on every call, since the cache belongs to the current value only.
std::string NBwInt32::beforeTextValue() { return fromLong(before); }

void NBwInt32::assignInt32(std::int32_t value)
{
    current = value;
    cache.clear();
}

std::int32_t NBwInt32::int32Value() { return current; }

void NBwInt32::assignBCD(const G_Bcd& value)
{
    cache.clear();
    current = value.toLong();
}

// Runs the same conversion as assignBCD and drops the number, so that a decimal which does not fit
// raises in setBCD before the change is recorded.
void NBwInt32::precheckBCD(const G_Bcd& value) { static_cast<void>(value.toLong()); }

G_Bcd NBwInt32::bcdValue() { return G_Bcd(current); }
bool NBwInt32::isNumeric() const { return true; }
SPtr<NBwData> NBwInt32::clone() const { return SPtr<NBwData>(new NBwInt32(*this)); }

// ---- Decimal, floating and currency ----

NBwDecimalData::NBwDecimalData(const SPtr<NBwAttrInfo>& attr) : NBwData(attr, true) {}

NBwDecimalData::NBwDecimalData(const NBwDecimalData& source) : NBwData(source)
{
    if (!source.isBeforeNull()) before = source.before;
    if (!source.isNull()) current = source.current;
}

void NBwDecimalData::initFrom(NBwData& source, int check)
{
    if (check == 1 && !isValid()) validError();
    setNullFlag(source.isNull());
    setBeforeNullFlag(isNull());
    if (isNull()) return;
    cache.clear();
    // The source is read as a decimal whatever its own kind is, so an NBwInt32 holding 7 arrives
    // here as the decimal 7.
    current = source.getBCD(0);
    before = current;
}

bool NBwDecimalData::isEqual(NBwData& other)
{
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return current == other.getBCD(0);
}

void NBwDecimalData::keepBeforeValue() { before = current; }

std::int32_t NBwDecimalData::compareText(const std::string& text, std::int32_t& comparison, int)
{
    // The text is always tested by converting it, so strict makes no difference. A text that does
    // not parse gives 0 and leaves comparison unset.
    try {
        const G_Bcd decimal(text);
        comparison = signOf(G_Bcd::compare(current, decimal), 0);
        return 1;
    } catch (const NBaException&) {
        return 0;
    }
}

void NBwDecimalData::assignText(const std::string& text)
{
    // If the conversion raises, current is unchanged and the empty cache is simply rebuilt from it
    // at the next read.
    cache.clear();
    current = G_Bcd(text);
}

// setText thus parses the text twice, the first time only to let a bad one raise while the value
// is still untouched. NBwBCD turns this off.
void NBwDecimalData::precheckText(const std::string& text) { static_cast<void>(G_Bcd(text)); }

const std::string& NBwDecimalData::textValue()
{
    if (cache.empty()) cache = current.toPlainString();
    return cache;
}

std::string NBwDecimalData::beforeTextValue() { return before.toPlainString(); }

// The cache is not filled here: the plain text is built only when textValue is asked, which saves
// the work for values read as numbers.
void NBwDecimalData::assignBCD(const G_Bcd& value)
{
    current = value;
    cache.clear();
}

G_Bcd NBwDecimalData::bcdValue() { return current; }
bool NBwDecimalData::isNumeric() const { return true; }

NBwBCD::NBwBCD(const SPtr<NBwAttrInfo>& attr) : NBwDecimalData(attr) {}
NBwBCD::NBwBCD(const NBwBCD& source) : NBwDecimalData(source) {}

void NBwBCD::assignText(const std::string& text)
{
    cache.clear();
    // A bad text leaves the old number in place. Example: with 12.50 stored, setText("abc") still
    // reads 12.50, although setText has by then recorded a change and cleared null.
    try {
        current = G_Bcd(text);
    } catch (const NBaException&) {
        QYX_TRACE(2, "Got a bad value for a BCD: '" << text << "'");
    }
}

// A bad text is no error for a decimal value: nothing to test beforehand.
void NBwBCD::precheckText(const std::string&) {}

SPtr<NBwData> NBwBCD::clone() const { return SPtr<NBwData>(new NBwBCD(*this)); }

NBwDouble::NBwDouble(const SPtr<NBwAttrInfo>& attr) : NBwDecimalData(attr) {}
NBwDouble::NBwDouble(const NBwDouble& source) : NBwDecimalData(source) {}
SPtr<NBwData> NBwDouble::clone() const { return SPtr<NBwData>(new NBwDouble(*this)); }

NBwCurrency::NBwCurrency(const SPtr<NBwAttrInfo>& attr) : NBwDecimalData(attr) {}
NBwCurrency::NBwCurrency(const NBwCurrency& source) : NBwDecimalData(source) {}
SPtr<NBwData> NBwCurrency::clone() const { return SPtr<NBwData>(new NBwCurrency(*this)); }

// ---- NBwClockData ----

NBwClockData::NBwClockData(const SPtr<NBwAttrInfo>& attr, const DateTime& initial)
    : NBwData(attr, true), current(initial)
{
}

// The start value is handed in by the derived class because a virtual call from this constructor
// would not reach the derived class. It remains as current when the source is null.
NBwClockData::NBwClockData(const NBwClockData& source, const DateTime& initial)
    : NBwData(source), current(initial)
{
    if (!source.isBeforeNull()) before = source.before;
    if (!source.isNull()) current = source.current;
}

void NBwClockData::initFrom(NBwData& source, int check)
{
    if (check == 1 && !isValid()) validError();
    setNullFlag(source.isNull());
    setBeforeNullFlag(isNull());
    if (isNull()) return;
    cache.clear();
    // valueOf reads the source through the getter of this kind, for example getDate for NBwDate,
    // and normalise drops the part that the kind does not hold.
    current = normalise(valueOf(source));
    before = current;
}

bool NBwClockData::isEqual(NBwData& other)
{
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return current == valueOf(other);
}

void NBwClockData::keepBeforeValue() { before = current; }

std::int32_t NBwClockData::compareText(const std::string& text, std::int32_t& comparison, int strict)
{
    // Only strict 1 tests the text first. Otherwise parse gets it untested, and whatever parse
    // raises passes on to the caller.
    if (strict == 1 && !isValidText(text)) return 0;
    comparison = signOf(current <=> parse(text));
    return 1;
}

void NBwClockData::assignText(const std::string& text)
{
    // Parsing comes before both stores, so an error from it leaves the value and its cached text
    // matching each other.
    current = normalise(parse(text));
    // The text is kept as it was written, not as format would write it: after setText("2024-1-5")
    // the current text reads the same. An empty text leaves the cache empty, and the next read
    // formats the value.
    cache = text;
}

void NBwClockData::precheckText(const std::string& text) { static_cast<void>(parse(text)); }

const std::string& NBwClockData::textValue()
{
    if (cache.empty()) cache = format(current);
    return cache;
}

// The before value has no cache, so a text that was set in another spelling comes back here in the
// attribute's format.
std::string NBwClockData::beforeTextValue() { return format(before); }

void NBwClockData::assignValue(const DateTime& value)
{
    // Example: 2024-03-05 14:30:10 becomes 2024-03-05 00:00:00 in NBwDate and 1899-12-30 14:30:10
    // in NBwTime, and stays whole in NBwTimestamp. The date, time and timestamp setters all store
    // through here.
    current = normalise(value);
    cache.clear();
}

void NBwClockData::assignTimestamp(const DateTime& value) { assignValue(value); }
DateTime NBwClockData::timestampValue() { return current; }

// ---- NBwDate ----

std::string NBwDate::dateToText(const DateTime& value, NBwAttrInfo* attribute, int forSql)
{
    // The leading :: is needed because the member of the same name hides the free function.
    return ::dateToText(value, writeFormat(attribute, forSql, DATE_FORMAT, ODBC_DATE_FORMAT));
}

DateTime NBwDate::textToDate(const std::string& text, NBwAttrInfo* attribute)
{
    const std::string format = readFormat(attribute, DATE_FORMAT);
    // The full format is tried first and short fields only after it fails. A text that fits
    // neither goes to the free function at the end, whose answer for such text then stands.
    if (isValidDate(text, format)) return ::textToDate(text, format);
    // Day and month may be written without their leading zero.
    DateTime value;
    if (readShortFieldDate(text, format, value)) return value;
    return ::textToDate(text, format);
}

NBwDate::NBwDate(const SPtr<NBwAttrInfo>& attr) : NBwClockData(attr, DateTime()) {}
NBwDate::NBwDate(const NBwDate& source) : NBwClockData(source, DateTime()) {}

DateTime NBwDate::normalise(const DateTime& value) const { return datePart(value); }
DateTime NBwDate::parse(const std::string& text) const { return textToDate(text, attribute.get()); }
std::string NBwDate::format(const DateTime& value) const { return dateToText(value, attribute.get(), 0); }
bool NBwDate::isValidText(const std::string& text) const
{
    // Tests the full format only, without the short fields that textToDate also takes. A strict
    // comparison can therefore refuse a text that setText accepts.
    return isValidDate(text, readFormat(attribute.get(), DATE_FORMAT));
}
DateTime NBwDate::valueOf(NBwData& other) const { return other.getDate(0); }

void NBwDate::assignDate(const DateTime& value) { assignValue(value); }
DateTime NBwDate::dateValue() { return current; }
bool NBwDate::isDate() const { return true; }
SPtr<NBwData> NBwDate::clone() const { return SPtr<NBwData>(new NBwDate(*this)); }

// ---- NBwTime ----

std::string NBwTime::timeToText(const DateTime& value, NBwAttrInfo* attribute, int forSql)
{
    return ::timeToText(value, writeFormat(attribute, forSql, TIME_FORMAT, ODBC_TIME_FORMAT));
}

DateTime NBwTime::textToTime(const std::string& text, NBwAttrInfo* attribute)
{
    return ::textToTime(text, readFormat(attribute, TIME_FORMAT));
}

// A new time value holds 1900-01-01 00:00:00 until it is set.
NBwTime::NBwTime(const SPtr<NBwAttrInfo>& attr) : NBwClockData(attr, DateTime(1900, 1, 1, 0, 0, 0)) {}
// The start value lies on 1900-01-01, but normalise puts every valid time that is set on
// 1899-12-30. An unset value thus differs from a stored midnight, and isNull has to be asked
// before the two are compared.
NBwTime::NBwTime(const NBwTime& source) : NBwClockData(source, DateTime(1900, 1, 1, 0, 0, 0)) {}

DateTime NBwTime::normalise(const DateTime& value) const { return timeOfDay(value); }
DateTime NBwTime::parse(const std::string& text) const { return textToTime(text, attribute.get()); }
std::string NBwTime::format(const DateTime& value) const { return timeToText(value, attribute.get(), 0); }
bool NBwTime::isValidText(const std::string& text) const
{
    return isValidTime(text, readFormat(attribute.get(), TIME_FORMAT));
}
DateTime NBwTime::valueOf(NBwData& other) const { return other.getTime(0); }

void NBwTime::assignTime(const DateTime& value) { assignValue(value); }
DateTime NBwTime::timeValue() { return current; }
bool NBwTime::isTime() const { return true; }
SPtr<NBwData> NBwTime::clone() const { return SPtr<NBwData>(new NBwTime(*this)); }

// ---- NBwTimestamp ----

std::string NBwTimestamp::timestampToText(const DateTime& value, NBwAttrInfo* attribute, int forSql)
{
    return ::timestampToText(value, writeFormat(attribute, forSql, TIMESTAMP_FORMAT, ODBC_TIMESTAMP_FORMAT));
}

DateTime NBwTimestamp::textToTimestamp(const std::string& text, NBwAttrInfo* attribute)
{
    // readFormat takes a null attribute and then gives the standard format, so the static
    // conversions also work without a descriptor.
    return ::textToTimestamp(text, readFormat(attribute, TIMESTAMP_FORMAT));
}

NBwTimestamp::NBwTimestamp(const SPtr<NBwAttrInfo>& attr) : NBwClockData(attr, DateTime()) {}
NBwTimestamp::NBwTimestamp(const NBwTimestamp& source) : NBwClockData(source, DateTime()) {}

// A timestamp keeps both parts, so there is nothing to cut off.
DateTime NBwTimestamp::normalise(const DateTime& value) const { return value; }
DateTime NBwTimestamp::parse(const std::string& text) const { return textToTimestamp(text, attribute.get()); }
std::string NBwTimestamp::format(const DateTime& value) const { return timestampToText(value, attribute.get(), 0); }
bool NBwTimestamp::isValidText(const std::string& text) const
{
    return isValidTimestamp(text, readFormat(attribute.get(), TIMESTAMP_FORMAT));
}
DateTime NBwTimestamp::valueOf(NBwData& other) const { return other.getTimestamp(0); }

bool NBwTimestamp::isTimestamp() const { return true; }
SPtr<NBwData> NBwTimestamp::clone() const { return SPtr<NBwData>(new NBwTimestamp(*this)); }

// ---- NBwBoolean ----

NBwBoolean::NBwBoolean(const SPtr<NBwAttrInfo>& attr) : NBwData(attr, true) {}

NBwBoolean::NBwBoolean(const NBwBoolean& source) : NBwData(source)
{
    if (!source.isBeforeNull()) before = source.before;
    if (!source.isNull()) current = source.current;
}

void NBwBoolean::initFrom(NBwData& source, int check)
{
    if (check == 1 && !isValid()) validError();
    setNullFlag(source.isNull());
    setBeforeNullFlag(isNull());
    if (isNull()) return;
    cache.clear();
    // getBoolean(0) raises for an invalid source. The number is taken as it is, and its text is
    // built on demand from this attribute's own maps, not from those of the source.
    current = source.getBoolean(0);
    before = current;
}

bool NBwBoolean::isEqual(NBwData& other)
{
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return current == other.getBoolean(0);
}

void NBwBoolean::keepBeforeValue() { before = current; }

// A boolean is never compared with a text: the 0 tells the caller so, and comparison keeps its old
// content.
std::int32_t NBwBoolean::compareText(const std::string&, std::int32_t&, int) { return 0; }

void NBwBoolean::assignText(const std::string& text)
{
    // The text is kept even when no map matches. With the maps "Y" and "N", "yes" is stored as 0
    // but still reads back as "yes" until a boolean is set.
    cache = text;
    current = textToBoolean(text, attribute.get());
}

const std::string& NBwBoolean::textValue()
{
    // When the map text is itself empty the cache stays empty, and the text is worked out again on
    // each read.
    if (cache.empty()) cache = booleanToText(current, attribute.get());
    return cache;
}

std::string NBwBoolean::beforeTextValue() { return booleanToText(before, attribute.get()); }

void NBwBoolean::assignBoolean(std::int32_t value)
{
    // The number is kept as given and not reduced to 0 or 1; booleanToText takes any number other
    // than 0 as true.
    current = value;
    cache.clear();
}

std::int32_t NBwBoolean::booleanValue() { return current; }
bool NBwBoolean::isBoolean() const { return true; }
SPtr<NBwData> NBwBoolean::clone() const { return SPtr<NBwData>(new NBwBoolean(*this)); }

// ---- NBwNodata ----

NBwNodata::NBwNodata(const SPtr<NBwAttrInfo>& attr) : NBwData(attr, true) {}

NBwNodata::NBwNodata(const NBwNodata& source) : NBwData(source.attribute, source.isNull()) {}

void NBwNodata::initFrom(NBwData& source, int)
{
    // Whether a value exists is all that this kind takes over. The content of the source is not
    // read, so an invalid source raises nothing here.
    setNullFlag(source.isNull());
    setBeforeNullFlag(isNull());
}

// With no content held there is nothing to compare, so this kind never reports a difference, not
// even between null and not null.
bool NBwNodata::isEqual(NBwData&) { return true; }
void NBwNodata::keepBeforeValue() {}
std::int32_t NBwNodata::compareText(const std::string&, std::int32_t&, int) { return 0; }
void NBwNodata::assignText(const std::string&) {}
const std::string& NBwNodata::textValue() { return emptyValueText; }
std::string NBwNodata::beforeTextValue() { return std::string(); }
SPtr<NBwData> NBwNodata::clone() const { return SPtr<NBwData>(new NBwNodata(*this)); }
