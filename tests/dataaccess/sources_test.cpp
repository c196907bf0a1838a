/*
 * Checks that databases of different kinds look the same through one interface, which lists
 * tables, fields and indexes and reads rows. An Access file is opened directly, while SQLite and
 * PostgreSQL are reached through ODBC, where a test sets up its data source first and then opens
 * it by name. Rows come through one callback and unreadable values through a second, and a failed
 * open throws a DataAccessError with a number and a text. The last two tests need no database: one
 * drives the row delivery with made-up values, the other stores and reads settings.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "dataaccess/dataaccess.h"
#include "dataaccess/settings.h"
#include "support/tool_databases.h"

namespace qyx::test {
namespace {

using namespace dataaccess;

const std::string fruitMdb = std::string(QYX_FIXTURES_DIR) + "/mdb/fruit.mdb";

// Returns a reference into the vector passed in, so that vector has to outlive it and must not be
// a temporary. A missing name throws with the name in its text, which says more than a failed
// comparison.
const FieldDef& field(const std::vector<FieldDef>& fields, const std::string& name)
{
    auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.name == name; });
    if (it == fields.end()) throw std::runtime_error("no field " + name);
    return *it;
}

TEST(MdbSource, ListsTablesWithTheirCatalogueFlags)
{
    auto db = openMdbFile(fruitMdb);
    const std::vector<TableDef> tables = db->tables();
    std::vector<std::string> user;
    for (const TableDef& t : tables) {
        // rfind from position 0 can match just at the start, so this tests for the prefix. System
        // tables need their flag, and the names of the others are kept in the order of the
        // catalogue.
        if (t.name.rfind("MSys", 0) == 0) EXPECT_NE(t.attributes & dbSystemObject, 0u) << t.name;
        else user.push_back(t.name);
    }
    EXPECT_EQ(user, (std::vector<std::string>{"Fruit", "Fruit Salad", "Veggie Salad", "Muffin/Bread", "Dried"}));
}

TEST(MdbSource, ReadsFieldsWithTheirPropertiesRowsAndIndexes)
{
    auto db = openMdbFile(fruitMdb);
    const std::vector<FieldDef> fields = db->fields("Fruit");
    ASSERT_GE(fields.size(), 7u);
    EXPECT_EQ(fields[0].name, "Fruit");
    EXPECT_EQ(fields[0].type, dbText);
    // The size counts characters, so a column of 100 stored bytes gives 50.
    EXPECT_EQ(fields[0].size, 50) << "Jet 4 keeps two bytes a character";
    EXPECT_FALSE(fields[0].required);
    const FieldDef& fiber = field(fields, "Fiber");
    EXPECT_EQ(fiber.type, dbLong);
    EXPECT_EQ(fiber.size, 4);
    EXPECT_EQ(fiber.decimalPlaces, 1);
    EXPECT_EQ(fiber.format, "Fixed");
    const FieldDef& vitA = field(fields, "Vit A");
    EXPECT_EQ(vitA.decimalPlaces, 255);
    // A field without a format gives no value at all, which is different from an empty text.
    EXPECT_FALSE(vitA.format.has_value());

    int rows = 0;
    // A failed ASSERT leaves this callback and not the test. The row is then not counted, so the
    // total below fails too.
    db->readRows("Fruit", [&](const Row& row) {
        ASSERT_EQ(row.size(), fields.size());
        EXPECT_EQ(row[0].kind, Value::Kind::Text);
        ++rows;
    }, [](std::size_t column, const DataAccessError& e) { ADD_FAILURE() << column << ": " << e.what(); });
    EXPECT_EQ(rows, 37);

    const std::vector<IndexDef> indexes = db->indexes("Fruit");
    auto index = [&](const std::string& name) {
        return *std::find_if(indexes.begin(), indexes.end(), [&](const IndexDef& i) { return i.name == name; });
    };
    EXPECT_TRUE(index("PrimaryKey").primary);
    EXPECT_TRUE(index("PrimaryKey").unique);
    EXPECT_EQ(index("PrimaryKey").fields, (std::vector<std::string>{"Fruit"}));
    EXPECT_FALSE(index("Fruit").unique);
    EXPECT_TRUE(index(".rC").fields.empty()) << "a foreign key lists no fields";
}

TEST(MdbSource, AFileThatIsNoDatabaseFailsWith3343)
{
    ToolSandbox box;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is opened.
    std::ofstream(box.path("not.mdb")) << "plain text, not a database";
    // A missing file and one with the wrong content give the same number, and the path in the text
    // tells which file was meant.
    for (const std::string& path : {box.path("missing.mdb"), box.path("not.mdb")}) {
        try {
            openDatabase(path, "");
            ADD_FAILURE() << path;
        } catch (const DataAccessError& e) {
            EXPECT_EQ(e.number(), 3343);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(OdbcSource, MapsColumnTypesToDataAccessTypes)
{
    ToolSandbox box;
    // SQLite keeps the declared type names, so one table can cover the whole mapping, with one
    // column for each case.
    sqliteSource(box, "src",
                 {"CREATE TABLE t (name VARCHAR(50) NOT NULL, born DATE, at TIMESTAMP, tm TIME, b BIT, tiny TINYINT, "
                  "sm SMALLINT, i INTEGER, big BIGINT, d DOUBLE, memo TEXT, long VARCHAR(300), bl BLOB)"});
    auto db = openDatabase("src", "ODBC;");
    const std::vector<FieldDef> fields = db->fields("t");
    struct Case {
        const char* name;
        int type;
        long size;
        const char* format;
    };
    // Dates, times and timestamps share one type and differ just in their format. The length
    // decides for VARCHAR: 50 stays text with its size, while 300 becomes a memo, whose size is
    // given as 0.
    for (const Case& c : std::vector<Case>{{"name", dbText, 50, nullptr},
                                           {"born", dbDate, 8, "yyyymmdd"},
                                           {"at", dbDate, 8, "yyyymmdd hh:nn:ss"},
                                           {"tm", dbDate, 8, "hh:nn:ss"},
                                           {"b", dbBoolean, 1, nullptr},
                                           {"tiny", dbByte, 1, nullptr},
                                           {"sm", dbInteger, 2, nullptr},
                                           {"i", dbLong, 4, nullptr},
                                           {"big", dbBigInt, 8, nullptr},
                                           {"d", dbDouble, 8, nullptr},
                                           {"memo", dbMemo, 0, nullptr},
                                           {"long", dbMemo, 0, nullptr},
                                           {"bl", dbLongBinary, 0, nullptr}}) {
        const FieldDef& f = field(fields, c.name);
        EXPECT_EQ(f.type, c.type) << c.name;
        EXPECT_EQ(f.size, c.size) << c.name;
        // Whether there is a format is checked apart from its text, so the null pointer of a case
        // without one is not compared as a string.
        EXPECT_EQ(f.format.has_value(), c.format != nullptr) << c.name;
        if (c.format != nullptr) {
            EXPECT_EQ(f.format.value_or(""), c.format) << c.name;
        }
    }
    // The field declared NOT NULL is required, the one without it is not.
    EXPECT_TRUE(field(fields, "name").required);
    EXPECT_FALSE(field(fields, "born").required);
}

TEST(OdbcSource, AMissingDataSourceFailsWith3146AndTheDriversText)
{
    ToolSandbox box;
    try {
        openDatabase("no_such_source", "ODBC;");
        ADD_FAILURE();
    } catch (const DataAccessError& e) {
        EXPECT_EQ(e.number(), 3146);
        // The words of the ODBC layer are kept in the message, so the user can see why the open
        // failed.
        EXPECT_NE(std::string(e.what()).find("Data source name not found"), std::string::npos) << e.what();
    }
}

TEST(OdbcSource, PostgresNamesCarryTheirSchemaAndDecimalsKeepTheirDigits)
{
    PgDatabase pg;
    // Needs a running server, so the test is skipped and does not fail where none is set up.
    if (!pg.available()) GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
    ToolSandbox box;
    // A doubled quote inside a quoted SQL name stands for one, so this table is called we"ird. The
    // name has to be quoted again correctly whenever its fields, rows or indexes are read.
    pg.run({"CREATE SCHEMA s", "CREATE TABLE s.\"we\"\"ird\" (id INTEGER PRIMARY KEY, p NUMERIC(10,2), w NUMERIC(20,4), r REAL)",
            "CREATE UNIQUE INDEX weird_p ON s.\"we\"\"ird\"(p)",
            "INSERT INTO s.\"we\"\"ird\" VALUES (1, 12.25, 1234567890123456.1234, 1.5)"});
    pg.writeSource("pg");
    auto db = openDatabase("pg", "ODBC;");
    const std::vector<TableDef> tables = db->tables();
    auto it = std::find_if(tables.begin(), tables.end(), [](const TableDef& t) { return t.name == "s.we\"ird"; });
    ASSERT_NE(it, tables.end());
    EXPECT_EQ(it->attributes, 0u);
    const std::vector<FieldDef> fields = db->fields(it->name);
    // Ten digits fit a double. The twenty of w do not, so it becomes text, and its size of 22
    // leaves room for the digits, a sign and the decimal point.
    EXPECT_EQ(field(fields, "p").type, dbDouble);
    EXPECT_EQ(field(fields, "p").decimalPlaces, 2);
    EXPECT_EQ(field(fields, "w").type, dbText);
    EXPECT_EQ(field(fields, "w").size, 22);
    EXPECT_EQ(field(fields, "r").type, dbSingle);
    EXPECT_TRUE(field(fields, "id").required);
    std::vector<Row> rows;
    db->readRows(
        it->name, [&](const Row& row) { rows.push_back(row); },
        [](std::size_t column, const DataAccessError& e) { ADD_FAILURE() << column << ": " << e.what(); });
    ASSERT_EQ(rows.size(), 1u);
    // 12.25 has an exact binary form, so comparing for equality is fine here. The twenty digits of
    // w have to come back as text without loss.
    EXPECT_EQ(rows[0][1].real, 12.25);
    EXPECT_EQ(rows[0][2].text, "1234567890123456.1234");
    const std::vector<IndexDef> indexes = db->indexes(it->name);
    // PostgreSQL creates an index for the key by itself. It is listed under the name PrimaryKey
    // and not a second time under its own.
    ASSERT_EQ(indexes.size(), 2u) << "the primary key's own index once";
    EXPECT_EQ(indexes[0].name, "PrimaryKey");
    EXPECT_EQ(indexes[0].fields, (std::vector<std::string>{"id"}));
    EXPECT_EQ(indexes[1].name, "weird_p");
    EXPECT_TRUE(indexes[1].unique);
    // Tables of the server's own schema are listed too, but carry the system flag, while the
    // user's table above has no flags.
    const bool system = std::any_of(tables.begin(), tables.end(), [](const TableDef& t) {
        return t.name.rfind("pg_catalog.", 0) == 0 && (t.attributes & dbSystemObject) != 0;
    });
    EXPECT_TRUE(system);
}

TEST(RowReading, AnUnreadableValueSetsItsRowAsideAndTheRowsAfterItAreStillRead)
{
    // Three rows of two columns; the second value of the second row fails.
    std::vector<std::string> delivered;
    std::vector<std::pair<int, std::size_t>> unreadable;
    // One buffer of two cells serves all three rows, so what is to be kept has to be copied inside
    // the callback, as the strings below are.
    Row values(2);
    for (int r = 1; r <= 3; ++r) {
        deliverRow(
            values,
            [&](std::size_t c) {
                if (r == 2 && c == 1) throw DataAccessError(3421, "Data type conversion error.");
                Value v;
                v.kind = Value::Kind::Integer;
                // Row and column can be read from the number: row 3 gives 30 and 31.
                v.integer = r * 10 + static_cast<int>(c);
                return v;
            },
            [&](const Row& row) { delivered.push_back(std::to_string(row[0].integer) + "," + std::to_string(row[1].integer)); },
            [&](std::size_t column, const DataAccessError& e) {
                EXPECT_EQ(e.number(), 3421);
                unreadable.emplace_back(r, column);
            });
    }
    // The second row is missing as a whole, although its first value, 20, could be read. Its
    // failure is reported with the zero-based column 1.
    EXPECT_EQ(delivered, (std::vector<std::string>{"10,11", "30,31"}));
    EXPECT_EQ(unreadable, (std::vector<std::pair<int, std::size_t>>{{2, 1}}));
}

TEST(Settings, StoredTextsComeBackAndMissingOnesGiveTheFallback)
{
    ToolSandbox box;
    EXPECT_EQ(getSetting("VKD", "VxExport", "source", "NotFound"), "NotFound");
    EXPECT_TRUE(saveSetting("VKD", "VxExport", "source", "a b\\c"));
    EXPECT_EQ(getSetting("VKD", "VxExport", "source", "NotFound"), "a b\\c");
    // An empty text is a stored value, so reading it gives the empty text and not the fallback.
    EXPECT_TRUE(saveSetting("VKD", "VxExport", "source", ""));
    EXPECT_EQ(getSetting("VKD", "VxExport", "source", "NotFound"), "");
}

}  // namespace
}  // namespace qyx::test
