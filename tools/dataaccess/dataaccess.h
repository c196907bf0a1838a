// The tools' data access: what export reads of a source database (tables,
// fields, rows and indexes, in the terms of the Jet data access objects) and
// what tablegen runs on an ODBC data source. Sources are an Access .mdb file,
// read-only through libmdb, or an ODBC data source name, through unixODBC.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qyx::dataaccess {

// Field types by their data-access numbers.
enum DaoType : int {
    dbBoolean = 1, dbByte = 2, dbInteger = 3, dbLong = 4, dbCurrency = 5, dbSingle = 6, dbDouble = 7,
    dbDate = 8, dbBinary = 9, dbText = 10, dbLongBinary = 11, dbMemo = 12, dbGUID = 15, dbBigInt = 16,
    dbDecimal = 20
};

// Table attributes.
constexpr std::uint32_t dbSystemObject = 0x80000002u;
constexpr std::uint32_t dbHiddenObject = 0x1u;
constexpr std::uint32_t dbAttachedTable = 0x40000000u;
constexpr std::uint32_t dbAttachedODBC = 0x20000000u;

// Failure numbers: an ODBC call failed, a database file could not be read.
constexpr int odbcCallFailed = 3146;
constexpr int unrecognizedDatabase = 3343;

// A failure with its number and description.
class DataAccessError : public std::runtime_error {
public:
    DataAccessError(int number, const std::string& description) : std::runtime_error(description), number_(number) {}
    int number() const noexcept { return number_; }

private:
    int number_;
};

struct TableDef {
    std::string name;
    std::uint32_t attributes = 0;
};

struct FieldDef {
    std::string name;
    int type = dbText;
    long size = 0;
    bool required = false;
    std::optional<int> decimalPlaces;
    std::optional<std::string> format;
};

struct IndexDef {
    std::string name;  // "PrimaryKey" for the primary key
    bool unique = false;
    bool primary = false;
    std::vector<std::string> fields;
};

// A civil date and time.
struct Stamp {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

// One field's value in a row.
struct Value {
    enum class Kind { Null, Integer, Real, Text, Boolean, Date, Binary };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::string text;  // text, or the bytes of a binary value
    Stamp date;

    bool isNull() const noexcept { return kind == Kind::Null; }
};

using Row = std::vector<Value>;
using RowHandler = std::function<void(const Row&)>;
// Gets the column of a value that could not be read, and why.
using UnreadableHandler = std::function<void(std::size_t column, const DataAccessError&)>;

// Reads a row's values in column order through `read(column)`. A value that
// cannot be read ends the row there: the row goes to `unreadable` instead
// of `row`, so the caller can go on with the next one.
template <class Read>
void deliverRow(Row& values, Read&& read, const RowHandler& row, const UnreadableHandler& unreadable)
{
    for (std::size_t c = 0; c < values.size(); ++c) {
        try {
            values[c] = read(c);
        } catch (const DataAccessError& e) {
            unreadable(c, e);
            return;
        }
    }
    row(values);
}

// An open source database. Every member throws DataAccessError.
class Database {
public:
    virtual ~Database() = default;
    // The tables in the source's order, with their attributes.
    virtual std::vector<TableDef> tables() = 0;
    // The fields of a table in column order.
    virtual std::vector<FieldDef> fields(const std::string& table) = 0;
    // Calls `row` for each row of the table, values in column order; a row
    // with a value that cannot be read goes to `unreadable`, and reading
    // goes on with the next row.
    virtual void readRows(const std::string& table, const RowHandler& row, const UnreadableHandler& unreadable) = 0;
    virtual std::vector<IndexDef> indexes(const std::string& table) = 0;
};

// Opens a source read-only and not exclusive: with a connect text beginning
// "ODBC;" the name is an ODBC data source name (never prompting), otherwise
// the path of an .mdb file.
std::unique_ptr<Database> openDatabase(const std::string& name, const std::string& connect);

std::unique_ptr<Database> openMdbFile(const std::string& path);
std::unique_ptr<Database> openOdbcSource(const std::string& dataSourceName);

// A connection that runs statements, for tablegen. Failures give the text of
// the first diagnostic.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects by the connect text without prompting, with the cursor library
    // used only where needed. On failure `error` gets the driver's text.
    bool open(const std::string& connectText, std::string& error);
    bool isOpen() const noexcept { return dbc_ != nullptr; }
    bool execute(const std::string& sql, std::string& error);
    // Closes the connection, then the environment, each when it is set.
    bool close(std::string& error);

private:
    void* env_ = nullptr;
    void* dbc_ = nullptr;
};

// Writes a user data source (the ODBCINI file) with its driver and
// attributes. On failure `error` gets the installer's text.
bool writeDataSource(const std::string& name, const std::string& driver,
                     const std::vector<std::pair<std::string, std::string>>& attributes, std::string& error);

// The first diagnostic of a handle, or `fallback` when there is none.
std::string firstDiagnostic(short handleType, void* handle, const std::string& fallback);

}  // namespace qyx::dataaccess
