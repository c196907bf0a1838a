// Column value binders: their choice by storage kind and by described
// column, NULL and nil texts, trimming, character widths; parameters and
// texts written and read back on both drivers; the described columns and
// their check against the dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/property.h"
#include "statement_support.h"

using namespace odbctest;

namespace {

// The keys and parameters of the queued statuses, newest first.
std::vector<std::string> statusLines(NBaSessionLink& session)
{
    std::vector<std::string> out;
    const NBaStatusPtrList& list = session.statusQueue().getStatuses();
    NBaStatusPtrList::Position pos = list.getHeadPosition();
    // getNext returns the status at pos and moves pos on, to null after the last one, so an empty
    // queue gives no lines.
    while (pos != nullptr) {
        const SPtr<NBaStatus>& status = list.getNext(pos);
        // A line is the key and then the parameters, each after one blank. FW:10125 with narrow,
        // 12 and 10 becomes "FW:10125 narrow 12 10", the form the prefixes given to hasLine are
        // written for.
        std::string line = status->getKey();
        for (const std::string& p : status->getParameters()) line += " " + p;
        out.push_back(line);
    }
    return out;
}

// rfind with start 0 can match only at the front, so this asks whether some line begins with the
// prefix. A prefix without a closing blank also matches longer names: "FW:10123 count" would find
// "FW:10123 counter ...". End it with a blank where the name must be exact.
bool hasLine(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// These tests need no database. The connection is never opened, and the tests fill the bind
// buffers and indicators themselves, in place of a driver.
class BinderTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps gtest from running the test body, so a dictionary that did
    // not load shows its own messages and not a row of follow-up failures.
    void SetUp() override { ASSERT_TRUE(dictionary.ok) << NDdManager::instance().getMessages(); }

    // An attribute of the domain with own properties (kept when the domain
    // has them, as the class builder does).
    SPtr<NBwAttrInfo> attr(const std::string& domainName, const std::vector<std::pair<std::int32_t, std::string>>& props)
    {
        SPtr<NBwDomain> domain = NBwDomain::getDomain(domainName);
        auto* container = new NBaPropCont;
        for (const auto& [id, text] : props) {
            // A property the domain does not have is dropped without a failure. A new case that
            // names one is tested as if it were not there, which shows only in the expected widths
            // or texts.
            if (domain->properties.has(id)) container->setProperty(id, text);
        }
        SPtr<NBwAttrInfo> made(new NBwAttrInfo(&owner, NDdAttrRef(), attrKindPlain, "a", "a", "", "", domain, true,
                                               false, false, true, false, container, logNever));
        made->evalStaticProperties();
        return made;
    }

    struct Made {
        std::unique_ptr<NDbODBCData> binder;
        SQLSMALLINT sqlType = 0;
        SQLSMALLINT cType = 0;
        SQLULEN precision = 0;
        SQLSMALLINT scale = 0;
        SQLLEN bufferLength = 0;
    };
    Made create(NBwAttrInfo& attribute, std::int32_t rows = 1)
    {
        Made m;
        // The types, precision, scale and buffer length come back through reference parameters, so
        // one call fills the whole record next to the binder it returns.
        m.binder = NDbODBCData::create(connection, attribute, m.sqlType, m.cType, m.precision, m.scale,
                                       m.bufferLength, rows);
        return m;
    }

    StatementDictionary dictionary;
    NBaSessionLink session;
    // Declared after session, whose address it takes, and therefore destroyed before it. Keep this
    // order.
    ScopedCurrentSession current{&session};
    mdtest::TestOwner owner;
    NDbClass connection;
};

TEST_F(BinderTest, TextRowsToValuesAndBack)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::string>> props;
        std::string row;  // "NULL" for SQL NULL
        std::string read;
        std::string written;     // the row written back from the value read
        SQLLEN writtenIndicator;
    };
    // The nil text is the single byte 0x01, given to the attribute after "N_SET_ALLOWED#". With it
    // a null value is written as that one byte with indicator 1; without it the indicator becomes
    // SQL_NULL_DATA.
    const std::string nil(1, '\x01');
    // The last row has 14 bytes but 8 characters. Length 5 keeps four characters of two bytes and
    // one of three, hence the indicator 11: lengths of columns count characters, indicators count
    // bytes.
    const Case cases[] = {
        {"trim on", {{propIdLen, "10"}}, "ABC   ", "ABC", "ABC", 3},
        {"trim off", {{propIdLen, "10"}, {propIdTrim, "N_FALSE"}}, "ABC   ", "ABC   ", "ABC   ", 6},
        {"nil text read", {{propIdLen, "10"}, {propIdNil, "N_SET_ALLOWED#" + nil}}, nil, "NULL", nil, 1},
        {"SQL NULL with nil", {{propIdLen, "10"}, {propIdNil, "N_SET_ALLOWED#" + nil}}, "NULL", "NULL", nil, 1},
        {"SQL NULL", {{propIdLen, "10"}}, "NULL", "NULL", "", SQL_NULL_DATA},
        {"cut to whole characters", {{propIdLen, "5"}}, "äöüß€xyz", "äöüß€", "äöüß€", 11},
    };
    for (const Case& c : cases) {
        SPtr<NBwAttrInfo> a = attr("PDomChar", c.props);
        Made m = create(*a);
        auto* text = dynamic_cast<NDbODBCChar*>(m.binder.get());
        ASSERT_NE(text, nullptr) << c.name;
        if (c.row == "NULL") {
            // The buffer is left as it is, because for SQL NULL the indicator alone decides.
            text->indicatorOf(0) = SQL_NULL_DATA;
        } else {
            // What the driver would write: the bytes that fit the buffer.
            const std::string fits = c.row.substr(0, static_cast<std::size_t>(text->getStride() - 1));
            // The extra byte is the terminating zero; fits was cut to one less than the stride to
            // leave room for it.
            std::memcpy(text->address(0), fits.c_str(), fits.size() + 1);
            // The indicator gets the length of the whole row even if the buffer took less, as ODBC
            // reports a truncated text.
            text->indicatorOf(0) = static_cast<SQLLEN>(c.row.size());
        }
        SPtr<NBwData> value = NBwData::make(a);
        // The value starts as a non-null "old", so a toValue that left the text or the null flag
        // alone would be noticed.
        value->assignText("old");
        value->setNullFlag(false);
        text->toValue(*value, 0);
        EXPECT_EQ(value->isNull() ? std::string("NULL") : value->textValue(), c.read) << c.name;
        // The value goes back into the row it came from, so the indicator of the read must be
        // replaced: in "SQL NULL with nil" it changes from SQL_NULL_DATA to 1.
        text->fromValue(*value, 0);
        EXPECT_EQ(text->indicatorOf(0), c.writtenIndicator) << c.name;
        // Behind SQL_NULL_DATA the buffer has no meaning and is not compared. Otherwise it is read
        // up to its first zero, which also checks that the written text is terminated.
        if (c.writtenIndicator != SQL_NULL_DATA) {
            EXPECT_EQ(std::string(static_cast<const char*>(text->address(0))), c.written) << c.name;
        }
    }
}

// The text of a row is looked at eight bytes at a time for characters
// beyond ASCII: one in any of those bytes, or in the bytes after the last
// whole eight, still cuts the text by characters, and plain ASCII by bytes.
TEST_F(BinderTest, TextsAreCutToTheirWidthWhereverTheirFirstWideCharacterStands)
{
    struct Case {
        const char* length;
        std::string row;
        std::string read;
    };
    // The wide character stands at byte 8, just after the first eight, then at bytes 10 to 12 in
    // the second eight, then across the border at bytes 7 and 8, and last in the two bytes left
    // after sixteen. That last text has 17 characters, fewer than its 20, and stays whole. The "9"
    // after \xbc is a literal of its own because the hex escape would otherwise take it in as a
    // further digit.
    const Case cases[] = {
        {"10", "abcdefghijklmnopqrst", "abcdefghij"},
        {"8", "abcdefgh", "abcdefgh"},
        {"9", "12345678\xc3\xbc" "9", "12345678\xc3\xbc"},
        {"12", "abcdefghij\xe2\x82\xacxyz", "abcdefghij\xe2\x82\xacx"},
        {"9", "abcdefg\xc3\xbcxyz", "abcdefg\xc3\xbcx"},
        {"20", "abcdefghijklmnop\xc3\xbc", "abcdefghijklmnop\xc3\xbc"},
    };
    for (const Case& c : cases) {
        SPtr<NBwAttrInfo> a = attr("PDomChar", {{propIdLen, c.length}});
        Made m = create(*a);
        auto* text = dynamic_cast<NDbODBCChar*>(m.binder.get());
        ASSERT_NE(text, nullptr) << c.row;
        // The row is copied whole, without a cut to the stride. A new case must fit, with its
        // zero, into four bytes for each character of its length plus one: length 9 gives 37.
        std::memcpy(text->address(0), c.row.c_str(), c.row.size() + 1);
        text->indicatorOf(0) = static_cast<SQLLEN>(c.row.size());
        // The text is read in two ways, directly from the binder and through a value, and both
        // must cut at the same character.
        EXPECT_EQ(text->text(0), c.read) << c.row;
        SPtr<NBwData> value = NBwData::make(a);
        text->toValue(*value, 0);
        EXPECT_FALSE(value->isNull()) << c.row;
        EXPECT_EQ(value->textValue(), c.read) << c.row;
    }
}

TEST_F(BinderTest, TheBinderOfAnAttributeByStorageKind)
{
    // No driver has been asked for its types here, so numeric support is switched on by hand. The
    // decimal case expects SQL_NUMERIC because of it.
    NDbClassTestAccess::setTypeSupport(connection, NDbClass::TypeNumeric, 1);
    struct Case {
        const char* name;
        const char* domain;
        std::vector<std::pair<std::int32_t, std::string>> props;
        SQLSMALLINT sqlType;
        SQLSMALLINT cType;
        SQLULEN precision;
        SQLSMALLINT scale;
        SQLLEN bufferLength;
    };
    // Text is SQL_CHAR up to 254 characters and long text from 255 on. Its buffer has four bytes
    // for each character, the most UTF-8 needs, and one for the zero: 254 * 4 + 1 = 1017. The
    // decimal of precision 10 has 12 bytes of text, two more than its digits, and the zero, which
    // makes 13.
    const Case cases[] = {
        {"long text", "PDomChar", {{propIdLen, "255"}}, SQL_LONGVARCHAR, SQL_C_CHAR, 255, 0, 255 * 4 + 1},
        {"text", "PDomChar", {{propIdLen, "254"}}, SQL_CHAR, SQL_C_CHAR, 254, 0, 254 * 4 + 1},
        {"decimal as numeric", "PDomBCD", {{propIdPrecision, "10"}, {propIdScale, "2"}}, SQL_NUMERIC, SQL_C_CHAR,
         10, 2, 13},
        // Integers are not supported by this connection: text of 11 digits.
        {"integer", "PDomInt32", {}, SQL_CHAR, SQL_C_LONG, 11, 0, 4},
    };
    for (const Case& c : cases) {
        SPtr<NBwAttrInfo> a = attr(c.domain, c.props);
        Made m = create(*a);
        ASSERT_TRUE(m.binder) << c.name;
        EXPECT_EQ(m.sqlType, c.sqlType) << c.name;
        EXPECT_EQ(m.cType, c.cType) << c.name;
        EXPECT_EQ(m.precision, c.precision) << c.name;
        EXPECT_EQ(m.scale, c.scale) << c.name;
        EXPECT_EQ(m.bufferLength, c.bufferLength) << c.name;
    }
    // A decimal text binder of width 13 holds 12 bytes.
    SPtr<NBwAttrInfo> decimal = attr("PDomBCD", {{propIdPrecision, "10"}, {propIdScale, "2"}});
    Made m = create(*decimal);
    // The cast to a reference throws std::bad_cast for a binder of another class, so a wrong
    // choice fails the test instead of reading through a null pointer.
    EXPECT_EQ(dynamic_cast<NDbODBCChar&>(*m.binder).getWidth(), 13);
    // A blob column has no binder.
    EXPECT_EQ(NDbODBCData::bindKindOf(NBwConnectionLink::TypeLongVarBinary, domTypeBlob), NDbODBCData::BindBinary);
    // The kind depends on the column type and the domain type together; an integer column under a
    // decimal domain is a pair without a binder.
    EXPECT_EQ(NDbODBCData::bindKindOf(NBwConnectionLink::TypeInteger, domTypeDecimal), NDbODBCData::BindNone);
}

TEST_F(BinderTest, TheBinderOfADescribedColumn)
{
    // One timestamp attribute serves the whole table, so the C types expected for dates, times,
    // integers and doubles can come only from the described type and not from the domain.
    SPtr<NBwAttrInfo> stamp = attr("PDomTimestamp", {});
    struct Case {
        SQLSMALLINT sqlType;
        SQLSMALLINT scale;
        SQLULEN precision;
        SQLSMALLINT cType;
        SQLULEN boundPrecision;
        SQLLEN bufferLength;
    };
    // The buffer lengths are the sizes of the ODBC structures: three 16-bit fields make 6 bytes
    // for a date or a time, and six of them with a 32-bit fraction make 16 for a timestamp. The
    // described precision is passed on unchanged, for example 23 for 19 characters, a point and
    // three decimals.
    const Case cases[] = {
        {SQL_TIMESTAMP, 3, 23, SQL_C_TIMESTAMP, 23, 16},
        {SQL_TIMESTAMP, 0, 19, SQL_C_TIMESTAMP, 19, 16},
        {SQL_DATE, 0, 10, SQL_C_DATE, 10, 6},
        {SQL_TIME, 0, 8, SQL_C_TIME, 8, 6},
        {SQL_INTEGER, 0, 10, SQL_C_LONG, 10, 4},
        {SQL_DOUBLE, 0, 15, SQL_C_DOUBLE, 15, 8},
    };
    for (const Case& c : cases) {
        NDbDynBindInfo info(c.sqlType, c.scale, c.precision, *stamp);
        Made m;
        // Two rows are asked for, yet the buffer length stays that of one row: 16 for a timestamp,
        // not 32.
        m.binder = NDbODBCData::createDescribed(info, *stamp, m.sqlType, m.cType, m.precision, m.scale,
                                                m.bufferLength, 2);
        EXPECT_EQ(m.cType, c.cType) << c.sqlType;
        EXPECT_EQ(m.precision, c.boundPrecision) << c.sqlType;
        EXPECT_EQ(m.bufferLength, c.bufferLength) << c.sqlType;
    }
    // Long text takes the display length.
    SPtr<NBwAttrInfo> text = attr("PDomChar", {{propIdLen, "40"}});
    EXPECT_EQ(NDbDynBindInfo(SQL_LONGVARCHAR, 0, 0x40000000, *text).precision, 40u);
    // A described width whose characters no 32-bit buffer holds binds as long text.
    for (const SQLULEN described : {SQLULEN{0x3FFFFFFF}, SQLULEN{0x20000001}}) {
        // At four bytes a character, 0x20000001 characters and the zero need 2147483653 bytes,
        // just above the signed 32-bit maximum of 2147483647. The width then falls back to the
        // attribute's length of 40, which gives 161 bytes.
        NDbDynBindInfo wide(SQL_VARCHAR, 0, described, *text);
        Made m;
        m.binder = NDbODBCData::createDescribed(wide, *text, m.sqlType, m.cType, m.precision, m.scale,
                                                m.bufferLength, 2);
        ASSERT_NE(m.binder, nullptr) << described;
        EXPECT_EQ(m.bufferLength, 40 * 4 + 1) << described;
    }
}

TEST_F(BinderTest, NumbersAndDatesToValuesAndBack)
{
    SPtr<NBwAttrInfo> number = attr("PDomInt32", {{propIdNil, "N_SET_ALLOWED#-1"}});
    NDbODBCLong longs(2);
    *static_cast<SQLINTEGER*>(longs.address(0)) = -1;
    *static_cast<SQLINTEGER*>(longs.address(1)) = 42;
    SPtr<NBwData> value = NBwData::make(number);
    // Row 0 holds the nil number -1 and is read as null although no indicator says so; row 1 holds
    // 42 and is read as a number.
    longs.toValue(*value, 0);
    EXPECT_TRUE(value->isNull());
    longs.toValue(*value, 1);
    EXPECT_EQ(value->int32Value(), 42);
    // The value still holds 42, but the null flag wins: the row gets -1 with indicator 0, so the
    // column receives the nil number and not SQL NULL.
    value->setNullFlag(true);
    longs.fromValue(*value, 1);
    EXPECT_EQ(*static_cast<SQLINTEGER*>(longs.address(1)), -1);
    EXPECT_EQ(longs.indicatorOf(1), 0);

    SPtr<NBwAttrInfo> day = attr("PDomDate", {});
    NDbODBCDate dates(1);
    SPtr<NBwData> date = NBwData::make(day);
    date->assignDate(qyx::platform::DateTime(2024, 2, 29, 0, 0, 0));
    date->setNullFlag(false);
    dates.fromValue(*date, 0);
    // A date reports the size of its structure as indicator, where the integer above reports 0.
    EXPECT_EQ(dates.indicatorOf(0), static_cast<SQLLEN>(sizeof(DATE_STRUCT)));
    SPtr<NBwData> back = NBwData::make(day);
    dates.toValue(*back, 0);
    EXPECT_EQ(back->textValue(), date->textValue());
    // A date marked as not valid must not reach the buffer; fromValue throws instead of writing
    // it.
    date->setValid(false);
    EXPECT_THROW(dates.fromValue(*date, 0), NBaException);
}

TEST_F(BinderTest, DoublesToValuesAndBack)
{
    SPtr<NBwAttrInfo> amount = attr("PDomDouble", {{propIdNil, "N_SET_ALLOWED#0"}});
    NDbODBCDouble doubles(2);
    *static_cast<SQLDOUBLE*>(doubles.address(0)) = 2.5;
    *static_cast<SQLDOUBLE*>(doubles.address(1)) = 0;
    SPtr<NBwData> value = NBwData::make(amount);
    doubles.toValue(*value, 0);
    // 2.5 has an exact binary form, so comparing for equality is sound after the way through the
    // decimal value.
    EXPECT_EQ(value->bcdValue().toDouble(), 2.5);
    doubles.toValue(*value, 1);
    EXPECT_TRUE(value->isNull());
    // Row 0 still contains 2.5, so this shows that the indicator is looked at before the number.
    doubles.indicatorOf(0) = SQL_NULL_DATA;
    // The value was null from row 1. It is made non-null first, so that the null expected below
    // must come from this read.
    value->assignBCD(G_Bcd(1.0));
    value->setNullFlag(false);
    doubles.toValue(*value, 0);
    EXPECT_TRUE(value->isNull());
    // Writing the null back replaces both parts of the row: 2.5 becomes the nil number 0 and the
    // indicator goes from SQL_NULL_DATA to 0.
    doubles.fromValue(*value, 0);
    EXPECT_EQ(doubles.indicatorOf(0), 0);
    EXPECT_EQ(*static_cast<SQLDOUBLE*>(doubles.address(0)), 0.0);
}

TEST_F(BinderTest, TheSqlTextOfAValueIsUnquoted)
{
    SPtr<NBwAttrInfo> day = attr("PDomDate", {});
    SPtr<NBwData> date = NBwData::make(day);
    date->assignDate(qyx::platform::DateTime(2024, 2, 29, 0, 0, 0));
    date->setNullFlag(false);
    std::string text;
    // Without date support the result is the plain text of the value. Once support is switched on
    // below, the same call gives the ODBC escape, which a driver translates into its own date
    // syntax.
    NDbODBCData::make(connection, text, *day, *date);
    EXPECT_EQ(text, date->textValue());
    NDbClassTestAccess::setTypeSupport(connection, NDbClass::TypeDate, 1);
    NDbODBCData::make(connection, text, *day, *date);
    EXPECT_EQ(text, "{d '2024-02-29'}");
    SPtr<NBwAttrInfo> name = attr("PDomChar", {{propIdLen, "10"}});
    SPtr<NBwData> quoted = NBwData::make(name);
    quoted->assignText("O'Neil");
    // The inner quote is not doubled and none are put around the text, so the result is the bare
    // value and not a finished SQL literal.
    EXPECT_EQ(connection.makeSqlValue(*name, *quoted), "O'Neil");
}

TEST(BinderNames, TraceNamesAndTypeClasses)
{
    EXPECT_STREQ(NDbODBCData::sqlTypeName(SQL_VARCHAR), "SQL_VARCHAR");
    EXPECT_STREQ(NDbODBCData::sqlTypeName(-1), "SQL_LONGVARCHAR");
    EXPECT_STREQ(NDbODBCData::sqlTypeName(99), "TYPE NOT KNOWN");
    // ODBC uses -18 for SQL_C_ULONG and, on 32-bit platforms, for SQL_C_BOOKMARK as well, hence
    // the double name.
    EXPECT_STREQ(NDbODBCData::cTypeName(-18), "SQL_C_ULONG/SQL_C_BOOKMARK");
    // As an SQL type 3 is SQL_DECIMAL, but no C type has that number. An unknown C type gives an
    // empty text, an unknown SQL type "TYPE NOT KNOWN".
    EXPECT_STREQ(NDbODBCData::cTypeName(3), "");
    for (int t : {2, 3, 4, 5, 6, 7, 8, -5, -6}) EXPECT_TRUE(NDbODBCData::isNumericSqlType(t)) << t;
    for (int t : {1, 9, 12, -1}) EXPECT_FALSE(NDbODBCData::isNumericSqlType(t)) << t;
    // These are the ODBC 2 codes for date, time and timestamp; ODBC 3 numbers them 91 to 93.
    for (int t : {9, 10, 11}) EXPECT_TRUE(NDbODBCData::isDateTimeSqlType(t)) << t;
    EXPECT_FALSE(NDbODBCData::isDateTimeSqlType(8));
}

// --- On the databases --------------------------------------------------------------

class DatabaseBinderTest : public StatementTest {};

TEST_P(DatabaseBinderTest, ATextOfFiveCharactersIsWrittenAndReadBackUnchanged)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("W"));
    OwnedStatm insert(&session, connection.getHdbc(), desc("W"), set.get());
    ASSERT_EQ(connection.allocStmt(insert.getHstmt()), SQL_SUCCESS);
    // The markers stand in the order of the attributes, id at 0 and txt at 1, the positions set in
    // the data below.
    ASSERT_EQ(connection.prepareStmt(insert.getHstmt(), "INSERT INTO w (id, txt) VALUES (?,?)"), SQL_SUCCESS);
    SPtr<NBwClassData> data(new NBwClassData(desc("W"), "", ""));
    data->setInt32(0, 1);
    data->setText(1, "äöüß€");
    // ODBC reads bound parameters when the statement is executed, not when they are bound, so this
    // array must live until doSQLExecute has returned.
    NDbODBCDataArray parameters;
    insert.bindParameters(parameters, *data, 1, insert.getHstmt(), 0);
    ASSERT_EQ(parameters.size(), 2u);
    EXPECT_EQ(connection.doSQLExecute(insert.getHstmt()), SQL_SUCCESS);
    EXPECT_NE(settings.trace().find("NDbStatm::setOneAttribute(): Cursor("), std::string::npos);

    // The select runs on the same connection as the insert and so sees the row without a commit.
    OwnedStatm select(&session, connection.getHdbc(), desc("W"), set.get());
    const auto records = fetchAll(select, *query("W"), 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(textOf(*records[0], "txt"), "äöüß€");
    // The comparison is made in the database. It would catch a text that is changed on writing and
    // changed back on reading, which the check above cannot see.
    EXPECT_EQ(queryOn(connection.getHdbc(), "SELECT COUNT(*) FROM w WHERE txt = 'äöüß€'"), "1");
}

TEST_P(DatabaseBinderTest, DescribedColumnsGiveTheBindInformation)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("N"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("N"), set.get());
    std::string sql;
    statm.makeSelect(sql, *query("N"), "");
    ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), sql), SQL_SUCCESS);
    NDbDynBindInfoMap map;
    EXPECT_EQ(statm.describeColumns(map), 0);
    ASSERT_EQ(map.size(), 2u);
    SPtr<NBwClDesc> n = desc("N");
    // The map is keyed by the address of the attribute, so desc must give the same attribute
    // objects the statement described; at throws if one is not there.
    const NDbDynBindInfo& key = *map.at(n->getAttrInfo(0).get());
    EXPECT_EQ(key.cType, SQL_C_LONG);
    SQLSMALLINT sqlType = 0;
    SQLSMALLINT cType = 0;
    SQLULEN precision = 0;
    SQLSMALLINT scale = 0;
    SQLLEN bufferLength = 0;
    auto binder = NDbODBCData::createDescribed(key, *n->getAttrInfo(0), sqlType, cType, precision, scale,
                                               bufferLength, 1);
    EXPECT_NE(dynamic_cast<NDbODBCLong*>(binder.get()), nullptr);
    const NDbDynBindInfo& text = *map.at(n->getAttrInfo(1).get());
    EXPECT_EQ(text.cType, SQL_C_CHAR);
    EXPECT_EQ(text.precision, 10u);
    EXPECT_NE(settings.trace().find("NDbStatm::doSetDynBindInfo(): Cursor("), std::string::npos);

    // A column that cannot be described maps to no record.
    calls.fail("describeCol", 1, 1, {{"S1000"}});
    NDbDynBindInfoMap failed;
    EXPECT_EQ(statm.describeColumns(failed), -1);
    // N has two columns but only one entry is made: describing ends at the column that failed. Its
    // attribute stays in the map with a null record, so the pointer must be checked before use.
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.begin()->second, nullptr);
    EXPECT_NE(settings.trace().find("\n NOT SET ERROR"), std::string::npos);
}

TEST_P(DatabaseBinderTest, TheColumnCheckQueuesTheMismatches)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("Checked"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("Checked"), set.get());
    std::string sql;
    statm.makeSelect(sql, *query("Checked"), "");
    ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), sql), SQL_SUCCESS);
    EXPECT_EQ(statm.checkColumns(), -1);
    const auto lines = statusLines(session);
    // The first name has 19 letters and is reported against the limit of 18; the second, one
    // letter shorter, just fits. The blank before 18 keeps the shorter prefix from matching the
    // longer name.
    EXPECT_TRUE(hasLine(lines, "FW:10122 abcdefghijklmnopqrs 18"));
    EXPECT_FALSE(hasLine(lines, "FW:10122 abcdefghijklmnopqr 18"));
    EXPECT_TRUE(hasLine(lines, "FW:10123 counter "));
    EXPECT_FALSE(hasLine(lines, "FW:10124"));
    EXPECT_FALSE(hasLine(lines, "FW:10125 exact18"));
}

// Decimals are text on SQLite and NUMERIC on PostgreSQL, as the presettings
// of each say: a text column keeps the scale in its text, and a NUMERIC
// column stands for a decimal.
TEST_P(DatabaseBinderTest, ADecimalStoredAsTextExpectsTwoMoreCharacters)
{
    SPtr<NDbStatmSet> set = connection.getStatmSet(desc("Money"));
    OwnedStatm statm(&session, connection.getHdbc(), desc("Money"), set.get());
    std::string sql;
    statm.makeSelect(sql, *query("Money"), "");
    ASSERT_EQ(connection.allocStmt(statm.getHstmt()), SQL_SUCCESS);
    ASSERT_EQ(connection.prepareStmt(statm.getHstmt(), sql), SQL_SUCCESS);
    // The result is not compared, because the two databases differ in what the check finds here.
    statm.checkColumns();
    const auto lines = statusLines(session);
    EXPECT_FALSE(hasLine(lines, "FW:10125 wide"));
    EXPECT_FALSE(hasLine(lines, "FW:10126"));
    EXPECT_FALSE(hasLine(lines, "FW:10123"));
    if (isSqlite()) {
        // As text, a decimal of precision 10 needs 12 characters, and the column has 10.
        EXPECT_TRUE(hasLine(lines, "FW:10125 narrow 12 10"));
    } else {
        // A decimal column of the same precision, described as NUMERIC.
        EXPECT_FALSE(hasLine(lines, "FW:10125 narrow"));
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseBinderTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

}  // namespace
