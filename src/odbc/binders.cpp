/*
 * Moves attribute values between value objects and the row buffers that an ODBC driver reads and
 * fills. NDbODBCData::create chooses a binder for an attribute, from the column's description when
 * the connection has one, otherwise from the connection's bind type, and reports the SQL type, C
 * type and buffer length that go with it. A binder keeps one slot and one indicator per row:
 * fromValue fills both before a statement runs, toValue reads both after a fetch. A null travels
 * as SQL_NULL_DATA or, in the text, integer and double binders, as the attribute's nil text when
 * that is in force. make takes another path and writes a value as text.
 */
#include "odbc/binders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "foundation/bcd.h"
#include "foundation/property.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "foundation/utf8_chars.h"
#include "metadata/attr_info.h"
#include "metadata/data.h"
#include "metadata/data_kinds.h"
#include "metadata/domain.h"
#include "odbc/connection.h"
#include "odbc/db_exception.h"

using qyx::platform::DateTime;

namespace {

// Whether the attribute's nil text stands for NULL in the database.
bool nilInForce(const NBwAttrInfo& attribute) { return attribute.getNilSetAllowed(); }

// A failed lookup and a missing result both read as 0. A decimal attribute without a precision
// therefore still gets a text width, 0 + 3.
std::int32_t intProperty(NBwAttrInfo& attribute, std::int32_t id)
{
    SPtr<NBaPropRes> result;
    if (attribute.getProperty(id, result, std::string()) != 0 || !result) return 0;
    return result->getInt32();
}

bool isDecimalDomain(std::int32_t type) { return type == domTypeDecimal || type == domTypeCurrency; }

void setNull(NBwData& value) { value.setNullFlag(true); }

// A text read into a value: the nil text of an attribute whose nil value
// is in force reads as null.
void storeText(NBwData& value, const NBwAttrInfo& attribute, std::string_view text)
{
    if (nilInForce(attribute) && text == attribute.getNilText()) {
        setNull(value);
        return;
    }
    value.assignTextView(text);
    // The flag is cleared explicitly because the same value object may still be marked null from
    // an earlier read.
    value.setNullFlag(false);
}

// The length of the text's leading run of ASCII bytes, eight at a time
// while it can.
std::size_t asciiLength(std::string_view text) noexcept
{
    // The top bit of each of the eight bytes. ASCII leaves it clear, so a non-zero AND means that
    // at least one byte of the word is not ASCII; the byte loop below then finds which one. It
    // also handles a tail shorter than eight: 11 ASCII bytes take one word and three single steps.
    constexpr std::uint64_t highBits = 0x8080808080808080u;
    std::size_t length = 0;
    std::uint64_t word = 0;
    while (length + sizeof word <= text.size()) {
        // Copied rather than read through a cast pointer, since the text need not be aligned for a
        // 64-bit read.
        std::memcpy(&word, text.data() + length, sizeof word);
        if ((word & highBits) != 0) break;
        length += sizeof word;
    }
    while (length < text.size() && static_cast<unsigned char>(text[length]) < 0x80) ++length;
    return length;
}

// A text binder of width N; its buffer length is the room of N - 1
// characters (or bytes).
std::unique_ptr<NDbODBCData> textBinder(std::int32_t rows, std::int32_t width, bool characters, SQLLEN& bufferLength)
{
    auto binder = std::make_unique<NDbODBCChar>(rows, std::max(width, 1), characters);
    bufferLength = binder->getStride();
    return binder;
}

}  // namespace

// --- Described bind information -----------------------------------------------

NDbDynBindInfo::NDbDynBindInfo(SQLSMALLINT sqlType_, SQLSMALLINT scale_, SQLULEN precision_,
                               const NBwAttrInfo& attribute)
    : sqlType(sqlType_), cType(cTypeOfSqlType(sqlType_)), scale(scale_), precision(precision_)
{
    // The precision of a character column later serves as a buffer width in createDescribed. A
    // described value above 1,073,741,823 is replaced by the attribute's display length, with a
    // negative length counted as 0.
    if (cType == SQL_C_CHAR && precision > 0x3FFFFFFF)
        precision = static_cast<SQLULEN>(std::max(attribute.getDisplayLen(), 0));
}

// Decimal and numeric columns have no case of their own and travel as characters, which keeps
// their digits exact instead of rounding them through a double. SQL_SMALLINT shares the four-byte
// integer slot.
SQLSMALLINT NDbDynBindInfo::cTypeOfSqlType(SQLSMALLINT sqlType) noexcept
{
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT: return SQL_C_LONG;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_DATE: return SQL_C_DATE;
    case SQL_TIME: return SQL_C_TIME;
    case SQL_TIMESTAMP: return SQL_C_TIMESTAMP;
    default: return SQL_C_CHAR;
    }
}

// --- The binder base and the choice of a binder --------------------------------

NDbODBCData::NDbODBCData(std::int32_t rows)
    : rowCount(std::max(rows, 1)), indicator(static_cast<std::size_t>(std::max(rows, 1)), 0)
{
}

NDbODBCData::~NDbODBCData() = default;

// The display length matters to the text, date, time and timestamp kinds alone: 254 still gives
// SQL_CHAR, 255 gives SQL_LONGVARCHAR. An unlisted kind gives 0.
SQLSMALLINT NDbODBCData::sqlTypeOfKind(std::int32_t kind, std::int32_t displayLength) noexcept
{
    switch (kind) {
    case NBwConnectionLink::TypeText:
    case NBwConnectionLink::TypeDate:
    case NBwConnectionLink::TypeTime:
    case NBwConnectionLink::TypeTimestamp: return displayLength > 254 ? SQL_LONGVARCHAR : SQL_CHAR;
    case NBwConnectionLink::TypeDecimal: return SQL_DECIMAL;
    case NBwConnectionLink::TypeInteger: return SQL_INTEGER;
    case NBwConnectionLink::TypeDouble: return SQL_DOUBLE;
    case NBwConnectionLink::TypeLongVarBinary: return SQL_LONGVARBINARY;
    case NBwConnectionLink::TypeFloat: return SQL_FLOAT;
    case NBwConnectionLink::TypeNumeric: return SQL_NUMERIC;
    default: return 0;
    }
}

// The domain type decides first; the connection's kind is consulted for decimals, currencies and
// blobs alone. An integer domain gets an integer slot even if the column is text, and dates, times
// and booleans go as text. A pairing without a buffer form, such as a decimal domain with
// TypeInteger, gives BindNone, which create turns into an exception.
std::int32_t NDbODBCData::bindKindOf(std::int32_t kind, std::int32_t domainType) noexcept
{
    switch (domainType) {
    case domTypeInteger: return BindInteger;
    case domTypeDecimal:
    case domTypeCurrency:
        if (kind == NBwConnectionLink::TypeText || kind == NBwConnectionLink::TypeDecimal || kind == NBwConnectionLink::TypeNumeric) return BindText;
        if (kind == NBwConnectionLink::TypeDouble || kind == NBwConnectionLink::TypeFloat) return BindDouble;
        return BindNone;
    case domTypeBlob:
        if (kind == NBwConnectionLink::TypeText) return BindText;
        if (kind == NBwConnectionLink::TypeLongVarBinary) return BindBinary;
        return BindNone;
    case domTypeText:
    case domTypeDate:
    case domTypeTime:
    case domTypeTimestamp:
    case domTypeBoolean: return BindText;
    default: return BindNone;
    }
}

SQLSMALLINT NDbODBCData::cTypeOfBindKind(std::int32_t bindKind) noexcept
{
    switch (bindKind) {
    case BindText:
    case BindDate:
    case BindTime:
    case BindTimestamp: return SQL_C_CHAR;
    case BindInteger: return SQL_C_LONG;
    case BindDouble: return SQL_C_DOUBLE;
    case BindBinary: return SQL_C_BINARY;
    default: return 0;
    }
}

// The caller must give precision and scale their starting values: the integer path leaves scale as
// it was, the double path leaves both, and the text path sets scale for decimals of a fixed scale
// alone. The result can be null, see the binary case.
std::unique_ptr<NDbODBCData> NDbODBCData::create(NDbClass& connection, NBwAttrInfo& attribute, SQLSMALLINT& sqlType,
                                                 SQLSMALLINT& cType, SQLULEN& precision, SQLSMALLINT& scale,
                                                 SQLLEN& bufferLength, std::int32_t rows)
{
    const std::int32_t type = attribute.getDomainType();
    const std::int32_t displayLength = std::max(attribute.getDisplayLen(), 0);
    // A text of a text domain is measured in characters.
    const bool characters = type == domTypeText;

    // The description of the actual column wins over the connection's general type mapping.
    // Without described binding, or when this attribute has no description, the mapping below
    // applies.
    const NDbDynBindInfo* described = connection.getDescribedBind() ? connection.findDynBindInfo(attribute) : nullptr;
    if (described != nullptr)
        return createDescribed(*described, attribute, sqlType, cType, precision, scale, bufferLength, rows);

    const std::int32_t kind = connection.getBindType(attribute.getDomainSubtype());
    const std::int32_t bindKind = bindKindOf(kind, type);
    sqlType = sqlTypeOfKind(kind, displayLength);
    cType = cTypeOfBindKind(bindKind);
    if (bindKind == BindNone) QYX_DB_THROW(NDbException::DatabaseFailure);
    switch (bindKind) {
    case BindInteger:
        bufferLength = 4;
        // An integer sent to a character column needs up to 11 characters: ten digits and a sign,
        // as in -2147483648.
        precision = sqlType == SQL_CHAR ? 11 : 4;
        return std::make_unique<NDbODBCLong>(rows);
    case BindDouble:
        bufferLength = 8;
        return std::make_unique<NDbODBCDouble>(rows);
    // Binary blobs get no binder. The SQL type and SQL_C_BINARY are already set, but the buffer
    // length is untouched, so the caller must test the pointer before using it.
    case BindBinary: return nullptr;
    default: break;
    }
    std::int32_t n = 0;
    if (isDecimalDomain(type)) {
        precision = static_cast<SQLULEN>(intProperty(attribute, propIdPrecision));
        // Three places beyond the digits cover a sign, a decimal point and the terminator:
        // precision 15 gives width 18, which holds 17 characters of text.
        n = static_cast<std::int32_t>(precision) + 3;
        // A floating decimal has no fixed number of decimals, so the caller's scale stays in
        // place.
        if (attribute.getDomainSubtype() != domSubtypeFloating)
            scale = static_cast<SQLSMALLINT>(intProperty(attribute, propIdScale));
    } else {
        // Only the SQL type changes here. The C type remains SQL_C_CHAR, so the buffer still holds
        // text and the driver converts it to a timestamp.
        if (type == domTypeTimestamp && connection.getDbmsKind() == NDbClass::DbmsAccess) sqlType = SQL_TIMESTAMP;
        precision = static_cast<SQLULEN>(displayLength);
        n = displayLength + 1;
    }
    // The width counts the terminator. A text domain with display length 10 gives n = 11, and the
    // binder then reserves (11 - 1) * 4 + 1 = 41 bytes per row.
    return textBinder(rows, std::max(static_cast<std::int32_t>(precision), n), characters, bufferLength);
}

// The column's description fixes the SQL and C types; the attribute contributes the minimum width
// of a text buffer. For the fixed-size C types the described precision and scale are replaced by
// values that suit the slot, for example 10 for a date written yyyy-mm-dd and 8 for hh:mm:ss.
std::unique_ptr<NDbODBCData> NDbODBCData::createDescribed(const NDbDynBindInfo& info, NBwAttrInfo& attribute,
                                                          SQLSMALLINT& sqlType, SQLSMALLINT& cType,
                                                          SQLULEN& precision, SQLSMALLINT& scale, SQLLEN& bufferLength,
                                                          std::int32_t rows)
{
    const std::int32_t type = attribute.getDomainType();
    const std::int32_t displayLength = std::max(attribute.getDisplayLen(), 0);
    const bool characters = type == domTypeText;
    sqlType = info.sqlType;
    cType = info.cType;
    precision = info.precision;
    scale = static_cast<SQLSMALLINT>(info.scale);
    switch (cType) {
    case SQL_C_LONG:
        precision = 10;
        scale = 0;
        bufferLength = 4;
        return std::make_unique<NDbODBCLong>(rows);
    case SQL_C_DOUBLE:
        precision = 15;
        scale = 0;
        bufferLength = 8;
        return std::make_unique<NDbODBCDouble>(rows);
    case SQL_C_DATE:
        precision = 10;
        scale = 0;
        bufferLength = sizeof(DATE_STRUCT);
        return std::make_unique<NDbODBCDate>(rows);
    case SQL_C_TIME:
        precision = 8;
        scale = 0;
        bufferLength = sizeof(TIME_STRUCT);
        return std::make_unique<NDbODBCTime>(rows);
    case SQL_C_TIMESTAMP:
        if (scale < 1) {
            precision = 19;
            scale = 0;
        } else {
            // The 19 characters of yyyy-mm-dd hh:mm:ss, a decimal point and the fraction digits:
            // scale 3 gives 23.
            precision = static_cast<SQLULEN>(scale + 20);
        }
        bufferLength = sizeof(TIMESTAMP_STRUCT);
        return std::make_unique<NDbODBCTimestamp>(rows);
    default: {
        const std::int32_t n =
            isDecimalDomain(type) ? intProperty(attribute, propIdPrecision) + 3 : displayLength + 1;
        // The cap keeps the conversion to a signed 32-bit number in range. Taking the larger of
        // the two leaves room for the attribute's full text and its terminator even where the
        // column is described as narrower.
        auto width = std::max(static_cast<std::int32_t>(std::min<SQLULEN>(precision, 0x3FFFFFFF)), n);
        // A text width whose row of UTF-8 would not fit a 32-bit buffer length
        // is a long text: its display length binds it.
        if (characters && width > (std::numeric_limits<std::int32_t>::max() - 1) / 4 + 1) width = n;
        return textBinder(rows, width, characters, bufferLength);
    }
    }
}

// The described SQL type decides first: for a date, time or timestamp column the value is
// formatted as that type with 1 as the last argument. For other described columns the domain type
// still picks the format, but with 0, so a date kept in a character column is written as a date in
// its plain form. Without a description, the connection's support for the type supplies that
// argument.
void NDbODBCData::make(NDbClass& connection, std::string& text, NBwAttrInfo& attribute, NBwData& value)
{
    std::int32_t escape = -1;  // -1: as the connection supports the type
    if (const NDbDynBindInfo* described = connection.findDynBindInfo(attribute)) {
        switch (described->sqlType) {
        case SQL_DATE: text = NBwDate::dateToText(value.dateValue(), &attribute, 1); return;
        case SQL_TIME: text = NBwTime::timeToText(value.timeValue(), &attribute, 1); return;
        case SQL_TIMESTAMP: text = NBwTimestamp::timestampToText(value.timestampValue(), &attribute, 1); return;
        default:
            // Codes outside 1 to 12 are traced, not refused. SQL_LONGVARCHAR, which is -1, takes
            // this way and is then handled like a character column.
            if (described->sqlType < 1 || described->sqlType > 12) {
                QYX_TRACE(5, "NDbODBCData::make(): Unexpected ODBC SQL Type: " << described->sqlType
                                                                               << ", default to SQL_CHAR.");
            }
            escape = 0;
            break;
        }
    }
    switch (attribute.getDomainType()) {
    case domTypeDate:
        text = NBwDate::dateToText(value.dateValue(), &attribute,
                                   escape < 0 ? connection.isTypeSupported(NDbClass::TypeDate) : 0);
        return;
    case domTypeTime:
        text = NBwTime::timeToText(value.timeValue(), &attribute,
                                   escape < 0 ? connection.isTypeSupported(NDbClass::TypeTime) : 0);
        return;
    case domTypeTimestamp:
        text = NBwTimestamp::timestampToText(value.timestampValue(), &attribute,
                                             escape < 0 ? connection.isTypeSupported(NDbClass::TypeTimestamp) : 0);
        return;
    default: text = value.textValue(); return;
    }
}

const char* NDbODBCData::sqlTypeName(std::int32_t sqlType) noexcept
{
    switch (sqlType) {
    case 1: return "SQL_CHAR";
    case 2: return "SQL_NUMERIC";
    case 3: return "SQL_DECIMAL";
    case 4: return "SQL_INTEGER";
    case 5: return "SQL_SMALLINT";
    case 6: return "SQL_FLOAT";
    case 7: return "SQL_REAL";
    case 8: return "SQL_DOUBLE";
    case 9: return "SQL_DATE";
    case 10: return "SQL_TIME";
    case 11: return "SQL_TIMESTAMP";
    case 12: return "SQL_VARCHAR";
    case -7: return "SQL_BIT";
    case -6: return "SQL_TINYINT";
    case -5: return "SQL_BIGINT";
    case -4: return "SQL_LONGVARBINARY";
    case -3: return "SQL_VARBINARY";
    case -2: return "SQL_BINARY";
    case -1: return "SQL_LONGVARCHAR";
    default: return "TYPE NOT KNOWN";
    }
}

// Codes from -15 down to -28 are a base type plus the ODBC offset, -20 for signed and -22 for
// unsigned: 4 - 20 = -16 is SQL_C_SLONG and 4 - 22 = -18 is SQL_C_ULONG.
const char* NDbODBCData::cTypeName(std::int32_t cType) noexcept
{
    switch (cType) {
    case 1: return "SQL_C_CHAR";
    case 4: return "SQL_C_LONG";
    case 5: return "SQL_C_SHORT";
    case 7: return "SQL_C_FLOAT";
    case 8: return "SQL_C_DOUBLE";
    case 9: return "SQL_C_DATE";
    case 10: return "SQL_C_TIME";
    case 11: return "SQL_C_TIMESTAMP";
    case 99: return "SQL_C_DEFAULT";
    case -28: return "SQL_C_UTINYINT";
    case -26: return "SQL_C_STINYINT";
    case -18: return "SQL_C_ULONG/SQL_C_BOOKMARK";
    case -17: return "SQL_C_USHORT";
    case -16: return "SQL_C_SLONG";
    case -15: return "SQL_C_SSHORT";
    case -7: return "SQL_C_BIT";
    case -6: return "SQL_C_TINYINT";
    case -2: return "SQL_C_BINARY";
    default: return "";
    }
}

// Codes 2 to 8 run from SQL_NUMERIC to SQL_DOUBLE without a gap; SQL_BIGINT (-5) and SQL_TINYINT
// (-6) lie outside that run. SQL_BIT (-7) does not count as numeric.
bool NDbODBCData::isNumericSqlType(std::int32_t sqlType) noexcept
{
    return (sqlType >= 2 && sqlType <= 8) || sqlType == -5 || sqlType == -6;
}

bool NDbODBCData::isDateTimeSqlType(std::int32_t sqlType) noexcept { return sqlType >= 9 && sqlType <= 11; }

// --- Text ------------------------------------------------------------------

NDbODBCChar::NDbODBCChar(std::int32_t rows, std::int32_t width_, bool characters_)
    : NDbODBCData(rows), width(std::max(width_, 1)), characters(characters_), stride(strideOf(width, characters)),
      values(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(stride), '\0')
{
}

// Width includes the terminator, which takes one byte in either mode: width 11 gives 41 bytes for
// characters and 11 for bytes. In character mode a width above 536,870,912 would overflow the
// 32-bit result; createDescribed tests against that same limit.
std::int32_t NDbODBCChar::strideOf(std::int32_t width, bool characters) noexcept
{
    width = std::max(width, 1);
    // A character of UTF-8 takes at most four bytes.
    return characters ? (width - 1) * 4 + 1 : width;
}

// Rows lie back to back, one stride apart. That spacing must equal the buffer length reported by
// textBinder, because the driver steps through a bound array by that length. The row must be below
// the row count.
void* NDbODBCChar::address(std::int32_t row)
{
    return values.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
}

std::string NDbODBCChar::text(std::int32_t row) const { return std::string(textView(row)); }

// The view points into the row buffer and holds only until that row is written again or the binder
// goes away. The length comes from the terminator rather than the indicator, since after a
// truncation the indicator can report the length of the uncut text.
std::string_view NDbODBCChar::textView(std::int32_t row) const
{
    const char* begin = values.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    const std::string_view raw(begin, strnlen(begin, static_cast<std::size_t>(stride)));
    // The driver cuts a longer text by bytes; only whole characters within
    // the width are kept.
    const std::size_t limit = static_cast<std::size_t>(width - 1);
    if (!characters) return raw;
    // Plain ASCII is one character per byte.
    if (asciiLength(raw) == raw.size()) return raw.substr(0, std::min(raw.size(), limit));
    std::size_t end = 0;
    for (std::size_t count = 0; end < raw.size() && count < limit; ++count) {
        const std::size_t step = qyx::utf8::charLength(raw, end);
        const auto lead = static_cast<unsigned char>(raw[end]);
        // A lead byte 0xC2 to 0xF4 with a step of 1 has no complete sequence behind it. Among the
        // last three bytes it is taken as a character the driver cut, and the text ends before it:
        // with "a", 0xE2, 0x82, end is 1 and 1 + 4 > 3, so "a" remains. Further in, it is kept and
        // counted as one character.
        if (step == 1 && lead >= 0xC2 && lead <= 0xF4 && end + 4 > raw.size()) break;  // cut at the end
        end += step;
    }
    return raw.substr(0, end);
}

// A text that is too long is shortened at a character boundary, never inside a sequence: with 10
// bytes of room and 9 used, a two-byte character is left out whole. In character mode the count of
// width - 1 applies as well; in byte mode the room alone decides.
void NDbODBCChar::setText(std::int32_t row, const std::string& textValue)
{
    const std::size_t room = static_cast<std::size_t>(characters ? stride - 1 : width - 1);
    const std::size_t limit = static_cast<std::size_t>(width - 1);
    std::size_t end = 0;
    std::size_t count = 0;
    while (end < textValue.size() && (!characters || count < limit)) {
        const std::size_t step = qyx::utf8::charLength(textValue, end);
        if (end + step > room) break;
        end += step;
        ++count;
    }
    char* target = static_cast<char*>(address(row));
    std::memcpy(target, textValue.data(), end);
    target[end] = '\0';
    // The length in bytes without the terminator, which also replaces a SQL_NULL_DATA left from an
    // earlier use of the row.
    indicatorOf(row) = static_cast<SQLLEN>(end);
}

// The indicator is tested first because the driver need not write the buffer for a null, which may
// then still hold older text.
void NDbODBCChar::toValue(NBwData& value, std::int32_t row)
{
    if (indicatorOf(row) == SQL_NULL_DATA) {
        setNull(value);
        return;
    }
    const std::string_view read = textView(row);
    const NBwAttrInfo& attribute = *value.attribute;
    // Trimming comes before the nil comparison, so a nil text of "0" is also recognised when a
    // fixed-width column returns it padded as "0   ". Text without a trailing blank skips the
    // copy.
    if (!read.empty() && read.back() == ' ' && attribute.getTrim()) {
        std::string trimmed(read);
        trimTrailing(trimmed, ' ');
        storeText(value, attribute, trimmed);
        return;
    }
    storeText(value, attribute, read);
}

void NDbODBCChar::fromValue(NBwData& value, std::int32_t row)
{
    if (value.isNull()) {
        // With the nil value in force, a null is sent as ordinary text and the column receives no
        // NULL; storeText turns the same text back into a null on reading.
        if (nilInForce(*value.attribute)) {
            setText(row, value.attribute->getNilText());
        } else {
            static_cast<char*>(address(row))[0] = '\0';
            indicatorOf(row) = SQL_NULL_DATA;
        }
        return;
    }
    setText(row, value.textValue());
}

// --- Integer ------------------------------------------------------------------

NDbODBCLong::NDbODBCLong(std::int32_t rows) : NDbODBCData(rows), values(static_cast<std::size_t>(rowCount), 0) {}

void* NDbODBCLong::address(std::int32_t row) { return &values.at(static_cast<std::size_t>(row)); }

// The nil comparison is made on the decimal spelling: a stored 0 matches the nil text "0" but not
// "00".
void NDbODBCLong::toValue(NBwData& value, std::int32_t row)
{
    const SQLINTEGER number = values.at(static_cast<std::size_t>(row));
    if (indicatorOf(row) == SQL_NULL_DATA ||
        (nilInForce(*value.attribute) && std::to_string(number) == value.attribute->getNilText())) {
        setNull(value);
        return;
    }
    value.assignInt32(number);
    value.setNullFlag(false);
}

void NDbODBCLong::fromValue(NBwData& value, std::int32_t row)
{
    SQLINTEGER& slot = values.at(static_cast<std::size_t>(row));
    if (value.isNull()) {
        if (nilInForce(*value.attribute)) {
            slot = toLong(value.attribute->getNilText());
            indicatorOf(row) = 0;
        } else {
            // The slot keeps its old number, as the driver ignores it when the indicator says
            // null.
            indicatorOf(row) = SQL_NULL_DATA;
        }
        return;
    }
    slot = value.int32Value();
    // For a fixed-size C type the driver needs no length; 0 merely has to differ from
    // SQL_NULL_DATA and clears a null left by an earlier value.
    indicatorOf(row) = 0;
}

// --- Double ------------------------------------------------------------------

NDbODBCDouble::NDbODBCDouble(std::int32_t rows) : NDbODBCData(rows), values(static_cast<std::size_t>(rowCount), 0)
{
}

void* NDbODBCDouble::address(std::int32_t row) { return &values.at(static_cast<std::size_t>(row)); }

void NDbODBCDouble::toValue(NBwData& value, std::int32_t row)
{
    if (indicatorOf(row) == SQL_NULL_DATA) {
        setNull(value);
        return;
    }
    // The double becomes a decimal first, so both the nil comparison and the stored value use
    // G_Bcd's form. The nil text must be spelled as G_Bcd::toString writes the number in order to
    // match.
    const G_Bcd number(values.at(static_cast<std::size_t>(row)));
    if (nilInForce(*value.attribute) && number.toString() == value.attribute->getNilText()) {
        setNull(value);
        return;
    }
    value.assignBCD(number);
    value.setNullFlag(false);
}

void NDbODBCDouble::fromValue(NBwData& value, std::int32_t row)
{
    SQLDOUBLE& slot = values.at(static_cast<std::size_t>(row));
    if (value.isNull()) {
        if (nilInForce(*value.attribute)) {
            slot = G_Bcd(value.attribute->getNilText()).toDouble();
            indicatorOf(row) = 0;
        } else {
            indicatorOf(row) = SQL_NULL_DATA;
        }
        return;
    }
    slot = value.bcdValue().toDouble();
    indicatorOf(row) = 0;
}

// --- Date, time, timestamp ------------------------------------------------------

namespace {

DateTime clockOf(const DATE_STRUCT& d) { return DateTime(d.year, d.month, d.day, 0, 0, 0); }
// A time without a date is placed on 30 December 1899, the zero day of OLE Automation dates.
DateTime clockOf(const TIME_STRUCT& t) { return DateTime(1899, 12, 30, t.hour, t.minute, t.second); }
// The fraction of the struct is not carried over; reading keeps whole seconds.
DateTime clockOf(const TIMESTAMP_STRUCT& t) { return DateTime(t.year, t.month, t.day, t.hour, t.minute, t.second); }

// The unnamed pointer is never read. Its type alone selects the overload, so that the template
// below can reach the right assign method for its struct.
void assignClock(NBwData& value, const DateTime& t, const DATE_STRUCT*) { value.assignDate(t); }
void assignClock(NBwData& value, const DateTime& t, const TIME_STRUCT*) { value.assignTime(t); }
void assignClock(NBwData& value, const DateTime& t, const TIMESTAMP_STRUCT*) { value.assignTimestamp(t); }

void writeClock(NBwData& value, DATE_STRUCT& d)
{
    const DateTime t = value.dateValue();
    d.year = static_cast<SQLSMALLINT>(t.GetYear());
    d.month = static_cast<SQLUSMALLINT>(t.GetMonth());
    d.day = static_cast<SQLUSMALLINT>(t.GetDay());
}

void writeClock(NBwData& value, TIME_STRUCT& s)
{
    const DateTime t = value.timeValue();
    s.hour = static_cast<SQLUSMALLINT>(t.GetHour());
    s.minute = static_cast<SQLUSMALLINT>(t.GetMinute());
    s.second = static_cast<SQLUSMALLINT>(t.GetSecond());
}

void writeClock(NBwData& value, TIMESTAMP_STRUCT& s)
{
    const DateTime t = value.timestampValue();
    s.year = static_cast<SQLSMALLINT>(t.GetYear());
    s.month = static_cast<SQLUSMALLINT>(t.GetMonth());
    s.day = static_cast<SQLUSMALLINT>(t.GetDay());
    s.hour = static_cast<SQLUSMALLINT>(t.GetHour());
    s.minute = static_cast<SQLUSMALLINT>(t.GetMinute());
    s.second = static_cast<SQLUSMALLINT>(t.GetSecond());
    // Set explicitly because the slot is reused between values; sub-second parts are not sent.
    s.fraction = 0;
}

}  // namespace

template <class Struct>
void NDbODBCClock<Struct>::toValue(NBwData& value, std::int32_t row)
{
    if (indicatorOf(row) == SQL_NULL_DATA) {
        setNull(value);
        return;
    }
    assignClock(value, clockOf(values.at(static_cast<std::size_t>(row))), static_cast<const Struct*>(nullptr));
    value.setNullFlag(false);
}

// Validity is checked before the null test and before the slot is touched. The nil text plays no
// part in either direction here, since these structs hold numeric fields and no text: a null is
// sent as SQL_NULL_DATA even when the attribute allows a nil value.
template <class Struct>
void NDbODBCClock<Struct>::fromValue(NBwData& value, std::int32_t row)
{
    if (!value.isValid()) value.validError();
    if (value.isNull()) {
        indicatorOf(row) = SQL_NULL_DATA;
        return;
    }
    writeClock(value, values.at(static_cast<std::size_t>(row)));
    indicatorOf(row) = sizeof(Struct);
}

// The member templates are defined in this source file, so other units can link only against the
// instantiations made here. Another struct needs its own line, along with overloads of clockOf,
// assignClock and writeClock.
template class NDbODBCClock<DATE_STRUCT>;
template class NDbODBCClock<TIME_STRUCT>;
template class NDbODBCClock<TIMESTAMP_STRUCT>;
