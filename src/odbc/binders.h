// Column value binders: each owns a row array of values in their ODBC C
// representation and a row array of length/indicator words (SQLLEN, as the
// driver writes them), and converts one row to and from an attribute value.
// NDbODBCData::create chooses the binder of an attribute; NDbDynBindInfo is
// what a described column says about its binding.
//
// Text binders of text domains count characters: a binder of width N holds
// N - 1 characters of UTF-8 and its buffer has room for them; a cut never
// splits a character. The other binders count bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "metadata/session_services.h"

class NBwAttrInfo;
class NBwData;
class NDbClass;

// Described bind information of one result column.
class NDbDynBindInfo {
public:
    // From what SQLDescribeCol reported for the attribute's column: the C
    // type follows from the SQL type; a text column described with a
    // precision above 0x3FFFFFFF (long text) takes the attribute's display
    // length.
    NDbDynBindInfo(SQLSMALLINT sqlType, SQLSMALLINT scale, SQLULEN precision, const NBwAttrInfo& attribute);

    static SQLSMALLINT cTypeOfSqlType(SQLSMALLINT sqlType) noexcept;

    SQLSMALLINT sqlType;
    SQLSMALLINT cType;
    std::int32_t scale;
    SQLULEN precision;
};

class NDbODBCData {
public:
    // Storage kinds are the column type codes of the connection
    // (NBwConnectionLink::TypeCode).
    // Bind kinds.
    enum BindKind : std::int32_t {
        BindNone = 0,
        BindText = 1,
        BindInteger = 2,
        BindDouble = 3,
        BindDate = 4,
        BindTime = 5,
        BindTimestamp = 6,
        BindBinary = 7,
    };

    explicit NDbODBCData(std::int32_t rows);
    NDbODBCData(const NDbODBCData&) = delete;
    NDbODBCData& operator=(const NDbODBCData&) = delete;
    virtual ~NDbODBCData();

    // Address of the row's value.
    virtual void* address(std::int32_t row) = 0;
    // Sets the value from the row.
    virtual void toValue(NBwData& value, std::int32_t row) = 0;
    // Fills the row from the value.
    virtual void fromValue(NBwData& value, std::int32_t row) = 0;

    std::int32_t getRowCount() const noexcept { return rowCount; }
    SQLLEN* indicators() noexcept { return indicator.data(); }
    SQLLEN& indicatorOf(std::int32_t row) { return indicator.at(static_cast<std::size_t>(row)); }

    // The binder of the attribute over rows rows with the types, precision,
    // scale and buffer length to bind it with; null for a blob column.
    // Throws NDbException (kind 1) for a domain that cannot be bound.
    static std::unique_ptr<NDbODBCData> create(NDbClass& connection, NBwAttrInfo& attribute, SQLSMALLINT& sqlType,
                                               SQLSMALLINT& cType, SQLULEN& precision, SQLSMALLINT& scale,
                                               SQLLEN& bufferLength, std::int32_t rows);
    // The binder by a column's described bind information.
    static std::unique_ptr<NDbODBCData> createDescribed(const NDbDynBindInfo& info, NBwAttrInfo& attribute,
                                                        SQLSMALLINT& sqlType, SQLSMALLINT& cType, SQLULEN& precision,
                                                        SQLSMALLINT& scale, SQLLEN& bufferLength, std::int32_t rows);
    // The value's text for SQL, unquoted: dates, times and timestamps in
    // ODBC escape form where their binding asks for it. The text reaches
    // SQL only through the literal writer.
    static void make(NDbClass& connection, std::string& text, NBwAttrInfo& attribute, NBwData& value);

    static const char* sqlTypeName(std::int32_t sqlType) noexcept;
    static const char* cTypeName(std::int32_t cType) noexcept;
    static bool isNumericSqlType(std::int32_t sqlType) noexcept;
    static bool isDateTimeSqlType(std::int32_t sqlType) noexcept;

    static SQLSMALLINT sqlTypeOfKind(std::int32_t kind, std::int32_t displayLength) noexcept;
    static std::int32_t bindKindOf(std::int32_t kind, std::int32_t domainType) noexcept;
    static SQLSMALLINT cTypeOfBindKind(std::int32_t bindKind) noexcept;

protected:
    std::int32_t rowCount;
    std::vector<SQLLEN> indicator;  // SQL_NULL_DATA marks NULL
};

class NDbODBCChar : public NDbODBCData {
public:
    // Rows of texts of at most width - 1 characters (characters set) or
    // bytes, zero-terminated.
    NDbODBCChar(std::int32_t rows, std::int32_t width, bool characters);
    void* address(std::int32_t row) override;
    void toValue(NBwData& value, std::int32_t row) override;
    void fromValue(NBwData& value, std::int32_t row) override;

    std::int32_t getWidth() const noexcept { return width; }
    // Bytes of one row, the buffer length handed to the driver.
    std::int32_t getStride() const noexcept { return stride; }
    // The row's text as read (cut to whole characters within the width).
    std::string text(std::int32_t row) const;
    // The same text in the binder's buffer, valid until the next fetch.
    std::string_view textView(std::int32_t row) const;
    // Writes a text into the row, cut to the width; the indicator is its
    // byte length.
    void setText(std::int32_t row, const std::string& text);

    // The room of a text binder of width N in bytes.
    static std::int32_t strideOf(std::int32_t width, bool characters) noexcept;

private:
    std::int32_t width;
    bool characters;
    std::int32_t stride;
    std::vector<char> values;
};

class NDbODBCLong : public NDbODBCData {
public:
    explicit NDbODBCLong(std::int32_t rows);
    void* address(std::int32_t row) override;
    void toValue(NBwData& value, std::int32_t row) override;
    void fromValue(NBwData& value, std::int32_t row) override;

private:
    std::vector<SQLINTEGER> values;
};

class NDbODBCDouble : public NDbODBCData {
public:
    explicit NDbODBCDouble(std::int32_t rows);
    void* address(std::int32_t row) override;
    void toValue(NBwData& value, std::int32_t row) override;
    void fromValue(NBwData& value, std::int32_t row) override;

private:
    std::vector<SQLDOUBLE> values;
};

// The binders of dates, times and timestamps, over the ODBC structures.
// They do not use the nil text.
template <class Struct>
class NDbODBCClock : public NDbODBCData {
public:
    explicit NDbODBCClock(std::int32_t rows) : NDbODBCData(rows), values(static_cast<std::size_t>(rowCount)) {}
    void* address(std::int32_t row) override { return &values.at(static_cast<std::size_t>(row)); }
    void toValue(NBwData& value, std::int32_t row) override;
    // An invalid value raises 10070.
    void fromValue(NBwData& value, std::int32_t row) override;

private:
    std::vector<Struct> values;
};

class NDbODBCDate : public NDbODBCClock<DATE_STRUCT> {
public:
    using NDbODBCClock::NDbODBCClock;
};

class NDbODBCTime : public NDbODBCClock<TIME_STRUCT> {
public:
    using NDbODBCClock::NDbODBCClock;
};

class NDbODBCTimestamp : public NDbODBCClock<TIMESTAMP_STRUCT> {
public:
    using NDbODBCClock::NDbODBCClock;
};
