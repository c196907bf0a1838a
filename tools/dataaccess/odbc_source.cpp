// An ODBC data source read as a data-access database.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <map>

#include "dataaccess/dataaccess.h"

namespace qyx::dataaccess {

// Only record 1 is read. A text longer than the buffer is cut to 1023 characters and still
// returned, since SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO.
std::string firstDiagnostic(short handleType, void* handle, const std::string& fallback)
{
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(handleType, handle, 1, state, &native, text, sizeof text, &length);
    if (!SQL_SUCCEEDED(rc)) return fallback;
    return std::string(reinterpret_cast<const char*>(text));
}

namespace {

bool ok(SQLRETURN rc) { return SQL_SUCCEEDED(rc); }

// Reads a column of the current row as text, in as many pieces as it takes. SQLGetData continues
// where the last call on the same column stopped, so a value can be read once per row. A null
// gives an empty text, and only isNull tells it from a value that is really empty.
std::string column(SQLHSTMT stmt, SQLUSMALLINT n, bool* isNull = nullptr)
{
    std::string out;
    char buffer[512];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, n, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!ok(rc)) throw DataAccessError(odbcCallFailed, firstDiagnostic(SQL_HANDLE_STMT, stmt, "SQLGetData failed"));
        if (indicator == SQL_NULL_DATA) {
            if (isNull != nullptr) *isNull = true;
            return {};
        }
        // The indicator gives the length still to come before this call, not what was copied, and
        // a full buffer holds 511 characters and a zero. A value of 1200 characters reports 1200,
        // 689 and 178 in turn and yields 511, 511 and 178. SQL_NO_TOTAL means the length is
        // unknown and the buffer was filled.
        const std::size_t got = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                                    ? sizeof buffer - 1
                                    : static_cast<std::size_t>(indicator);
        out.append(buffer, got);
        // SQL_SUCCESS marks the last piece; SQL_SUCCESS_WITH_INFO says the text was cut and the
        // loop has to go on.
        if (rc == SQL_SUCCESS) break;
    }
    if (isNull != nullptr) *isNull = false;
    return out;
}

// Catalogue numbers are read as text and converted. The fallback covers null and empty columns,
// which drivers may return for facts that do not apply, such as the digits of a character column.
long columnNumber(SQLHSTMT stmt, SQLUSMALLINT n, long fallback)
{
    bool isNull = false;
    const std::string text = column(stmt, n, &isNull);
    if (isNull || text.empty()) return fallback;
    return std::stol(text);
}

// A field's data-access type, size and properties from its ODBC type.
void mapType(FieldDef& f, int sqlType, long columnSize, long digits)
{
    switch (sqlType) {
    case SQL_BIT: f.type = dbBoolean; f.size = 1; return;
    case SQL_TINYINT: f.type = dbByte; f.size = 1; return;
    case SQL_SMALLINT: f.type = dbInteger; f.size = 2; return;
    case SQL_INTEGER: f.type = dbLong; f.size = 4; return;
    case SQL_REAL: f.type = dbSingle; f.size = 4; return;
    case SQL_FLOAT:
    case SQL_DOUBLE: f.type = dbDouble; f.size = 8; return;
    case SQL_BIGINT: f.type = dbBigInt; f.size = 8; return;
    case SQL_GUID: f.type = dbGUID; f.size = 16; return;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // A double keeps 15 significant decimal digits, so up to that precision the value is read
        // as a number. A precision of 18 becomes text of size 20, with room for the sign and the
        // point.
        if (columnSize <= 15) {
            f.type = dbDouble;
            f.size = 8;
            f.decimalPlaces = static_cast<int>(digits);
        } else {
            // Wider than a double holds: text of every digit, sign and point.
            f.type = dbText;
            f.size = columnSize + 2;
        }
        return;
    case SQL_DATE:
    // Date, time and timestamp share one field type; the format is what still tells them apart.
    case SQL_TYPE_DATE: f.type = dbDate; f.size = 8; f.format = "yyyymmdd"; return;
    case SQL_TIME:
    case SQL_TYPE_TIME: f.type = dbDate; f.size = 8; f.format = "hh:nn:ss"; return;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: f.type = dbDate; f.size = 8; f.format = "yyyymmdd hh:nn:ss"; return;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        // Up to 255 bytes fit the short binary type. A larger size, or 0 for one the driver did
        // not give, makes it a long field, whose size is recorded as 0.
        if (columnSize > 0 && columnSize <= 255) {
            f.type = dbBinary;
            f.size = columnSize;
        } else {
            f.type = dbLongBinary;
            f.size = 0;
        }
        return;
    default:
        // Character types, and any other type read as its text.
        if (columnSize > 0 && columnSize <= 255) {
            f.type = dbText;
            f.size = columnSize;
        } else {
            f.type = dbMemo;
            f.size = 0;
        }
        return;
    }
}

// Owns one statement handle, so every exit from the methods below, a DataAccessError included,
// frees it and closes its cursor. A Statement must be gone before the connection it came from is.
class Statement {
public:
    explicit Statement(SQLHDBC dbc)
    {
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_)))
            throw DataAccessError(odbcCallFailed, firstDiagnostic(SQL_HANDLE_DBC, dbc, "SQLAllocHandle failed"));
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const noexcept { return stmt_; }
    void check(SQLRETURN rc, const char* what) const
    {
        if (!ok(rc)) throw DataAccessError(odbcCallFailed, firstDiagnostic(SQL_HANDLE_STMT, stmt_, what));
    }
    // Moves to the next row: false at the end of the rows, an exception on failure, so a loop that
    // ends normally has seen them all.
    bool fetch() const
    {
        const SQLRETURN rc = SQLFetch(stmt_);
        if (rc == SQL_NO_DATA) return false;
        check(rc, "SQLFetch failed");
        return true;
    }

private:
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// Reads tables through the ODBC catalogue functions and a plain SELECT. Two maps carry knowledge
// between calls: tables() records how each listed name splits into schema and table, and fields()
// records the column types that readRows() converts by. Either may be missing, in which case
// part() splits the name itself and readRows() calls fields().
class OdbcDatabase final : public Database {
public:
    explicit OdbcDatabase(const std::string& dsn)
    {
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
            throw DataAccessError(odbcCallFailed, "ODBC--call failed.");
        // This has to come before the connection handle is allocated. It also settles which type
        // codes and catalogue columns the driver manager reports.
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
            // No destructor runs when the constructor throws, so each failure path frees what has
            // been allocated so far, the connection before its environment.
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
            throw DataAccessError(odbcCallFailed, "ODBC--call failed.");
        }
        // Set before connecting, so that the driver can take it into account when it opens the
        // source.
        SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
        const SQLRETURN rc = SQLConnect(dbc_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS,
                                        nullptr, 0, nullptr, 0);
        if (!ok(rc)) {
            // Copied out first, because freeing the handle discards its diagnostics.
            const std::string text = firstDiagnostic(SQL_HANDLE_DBC, dbc_, "ODBC--connection to '" + dsn + "' failed.");
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
            throw DataAccessError(odbcCallFailed, text);
        }
        char quote[8] = {};
        SQLSMALLINT length = 0;
        if (ok(SQLGetInfo(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length))) quote_ = quote;
        // A single blank is how ODBC says that the source has no quoting of identifiers; quoted()
        // then leaves names as they are.
        if (quote_ == " ") quote_.clear();
    }
    ~OdbcDatabase() override
    {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    std::vector<TableDef> tables() override
    {
        Statement st(dbc_);
        st.check(SQLTables(st.get(), nullptr, 0, nullptr, 0, nullptr, 0,
                           reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE,SYSTEM TABLE")), SQL_NTS),
                 "SQLTables failed");
        std::vector<TableDef> out;
        while (st.fetch()) {
            bool noSchema = false;
            const std::string schema = column(st.get(), 2, &noSchema);
            const std::string name = column(st.get(), 3);
            const std::string type = column(st.get(), 4);
            // The type list passed to SQLTables is checked again here, so a row of another type,
            // such as a view, is left out.
            if (type != "TABLE" && type != "SYSTEM TABLE") continue;
            TableDef t;
            // The schema is part of the name callers see, so tables of the same name in two
            // schemas stay apart: "dbo" and "Orders" become "dbo.Orders".
            t.name = schema.empty() ? name : schema + "." + name;
            if (type == "SYSTEM TABLE") t.attributes = dbSystemObject;
            // Kept because the joined name cannot always be split again. A table "a.b" without a
            // schema would otherwise be taken for table "b" in schema "a".
            parts_[t.name] = {schema, name};
            out.push_back(std::move(t));
        }
        return out;
    }

    std::vector<FieldDef> fields(const std::string& table) override
    {
        const auto& [schema, name] = part(table);
        Statement st(dbc_);
        st.check(SQLColumns(st.get(), nullptr, 0, schemaArg(schema), schemaLength(schema),
                            reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())), SQL_NTS, nullptr, 0),
                 "SQLColumns failed");
        std::vector<std::pair<long, FieldDef>> found;
        long position = 0;
        while (st.fetch()) {
            FieldDef f;
            f.name = column(st.get(), 4);
            // A missing type code falls back to a character type, so the column is read as text.
            const int sqlType = static_cast<int>(columnNumber(st.get(), 5, SQL_VARCHAR));
            const long size = columnNumber(st.get(), 7, 0);
            const long digits = columnNumber(st.get(), 9, 0);
            const long nullable = columnNumber(st.get(), 11, SQL_NULLABLE);
            // The counter goes up for every row, whether or not the driver gives an ordinal, so
            // the fallback is the row's own place in the result: 3 for the third column.
            const long ordinal = columnNumber(st.get(), 17, ++position);
            mapType(f, sqlType, size, digits);
            f.required = nullable == SQL_NO_NULLS;
            found.emplace_back(ordinal, std::move(f));
        }
        // Puts the columns in table order whatever order the driver lists them in. The sort is
        // stable, so columns with equal ordinals stay in the order they arrived.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<FieldDef> out;
        for (auto& [ordinal, f] : found) out.push_back(std::move(f));
        // Each call replaces the remembered definitions, so calling fields() again picks up a
        // changed table for later reads.
        types_[table] = out;
        return out;
    }

    void readRows(const std::string& table, const RowHandler& row, const UnreadableHandler& unreadable) override
    {
        // The types are needed before the first value is read; fields() stores them in types_ as
        // it returns them.
        if (types_.find(table) == types_.end()) fields(table);
        const std::vector<FieldDef>& defs = types_[table];
        const auto& [schema, name] = part(table);
        std::string sql = "SELECT * FROM ";
        // Schema and table are quoted separately. Quoting the joined name would make the dot part
        // of a single identifier.
        if (!schema.empty()) sql += quoted(schema) + ".";
        sql += quoted(name);
        Statement st(dbc_);
        st.check(SQLExecDirect(st.get(), reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), "SQLExecDirect failed");
        SQLSMALLINT columns = 0;
        st.check(SQLNumResultCols(st.get(), &columns), "SQLNumResultCols failed");
        // Sized by the result itself, not by the remembered fields. The same Row is refilled for
        // each record, so a handler must copy what it keeps.
        Row values(static_cast<std::size_t>(columns));
        while (st.fetch()) {
            deliverRow(
                values,
                [&](std::size_t c) {
                    // Types are matched by position, which relies on SELECT * giving the columns
                    // in the ordinal order that fields() sorted them into. A column beyond the
                    // known ones is read as text.
                    const int type = c < defs.size() ? defs[c].type : dbText;
                    return read(st, static_cast<SQLUSMALLINT>(c + 1), type);
                },
                row, unreadable);
        }
    }

    std::vector<IndexDef> indexes(const std::string& table) override
    {
        const auto& [schema, name] = part(table);
        std::vector<IndexDef> out;
        std::string primaryName;
        {
            // The inner block frees this statement before the next one is allocated.
            Statement st(dbc_);
            st.check(SQLPrimaryKeys(st.get(), nullptr, 0, schemaArg(schema), schemaLength(schema),
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())), SQL_NTS),
                     "SQLPrimaryKeys failed");
            std::vector<std::pair<long, std::string>> keys;
            while (st.fetch()) {
                const std::string field = column(st.get(), 4);
                // Without a sequence number the key column takes the next place: with two keys
                // already collected, the fallback is 3.
                const long seq = columnNumber(st.get(), 5, static_cast<long>(keys.size()) + 1);
                // The key's own name is kept only to recognise its index further down; callers see
                // "PrimaryKey". It stays empty when the driver gives none.
                primaryName = column(st.get(), 6);
                keys.emplace_back(seq, field);
            }
            if (!keys.empty()) {
                // The field order of a key matters, and drivers may list the columns by name, so
                // they are put in sequence order.
                std::stable_sort(keys.begin(), keys.end());
                IndexDef pk;
                pk.name = "PrimaryKey";
                pk.unique = pk.primary = true;
                for (auto& [seq, field] : keys) pk.fields.push_back(field);
                out.push_back(std::move(pk));
            }
        }
        Statement st(dbc_);
        st.check(SQLStatistics(st.get(), nullptr, 0, schemaArg(schema), schemaLength(schema),
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.c_str())), SQL_NTS, SQL_INDEX_ALL,
                               SQL_QUICK),
                 "SQLStatistics failed");
        std::vector<IndexDef> found;
        std::map<std::string, std::size_t> byName;
        while (st.fetch()) {
            const long kind = columnNumber(st.get(), 7, SQL_TABLE_STAT);
            // Such a row describes the table as a whole and names no index.
            if (kind == SQL_TABLE_STAT) continue;
            bool noName = false;
            const std::string index = column(st.get(), 6, &noName);
            if (noName) continue;
            const long nonUnique = columnNumber(st.get(), 4, 1);
            const std::string field = column(st.get(), 9);
            // One row arrives for each column of an index. The first row of a name adds an entry
            // at the end of found, and found.size(), taken before the push, is its position; later
            // rows of that name find the same position and only add their field.
            auto [at, fresh] = byName.emplace(index, found.size());
            if (fresh) {
                IndexDef def;
                def.name = index;
                // Without an answer from the driver the fallback of 1 makes the index not unique.
                def.unique = nonUnique == SQL_FALSE;
                found.push_back(std::move(def));
            }
            found[at->second].fields.push_back(field);
        }
        // The primary key's own index is listed once, as the primary key.
        bool primarySeen = out.empty();
        // With no primary key, out is empty and every index is passed on. Otherwise the first
        // index with the key's name is dropped; if the key has no name, it is the first unique
        // index over the same fields in the same order. Only one is dropped, so a second index
        // over those fields still appears.
        for (IndexDef& def : found) {
            if (!primarySeen && (def.name == primaryName || (primaryName.empty() && def.unique &&
                                                             def.fields == out.front().fields))) {
                primarySeen = true;
                continue;
            }
            out.push_back(std::move(def));
        }
        return out;
    }

private:
    // Names that tables() has listed use the recorded parts. Any other name is split at its first
    // dot, so "dbo.Orders" gives "dbo" and "Orders", and a name without a dot has an empty schema.
    std::pair<std::string, std::string> part(const std::string& table)
    {
        auto it = parts_.find(table);
        if (it != parts_.end()) return it->second;
        const std::size_t dot = table.find('.');
        if (dot == std::string::npos) return {std::string(), table};
        return {table.substr(0, dot), table.substr(dot + 1)};
    }
    // An empty schema is passed as a null pointer, which leaves the schema open. An empty text
    // would ask for tables that have no schema. The pointer is into the caller's string, which
    // must outlive the ODBC call.
    static SQLCHAR* schemaArg(const std::string& schema)
    {
        return schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema.c_str()));
    }
    static SQLSMALLINT schemaLength(const std::string& schema) { return schema.empty() ? 0 : SQL_NTS; }

    // A quote character inside the name is doubled, so that it does not end the identifier early:
    // with the double quote as the quote character, a"b becomes "a""b".
    std::string quoted(const std::string& name) const
    {
        if (quote_.empty()) return name;
        std::string out = quote_;
        for (char c : name) {
            out += c;
            if (std::string(1, c) == quote_) out += c;
        }
        return out + quote_;
    }

    // Converts one column of the current row according to its data-access type. A null returns the
    // fresh Value, whose kind is Null; the kind is set only after the indicator has been tested. A
    // failed conversion throws, and deliverRow then hands the row to its unreadable handler.
    static Value read(const Statement& st, SQLUSMALLINT c, int type)
    {
        Value v;
        SQLLEN indicator = 0;
        switch (type) {
        case dbBoolean: {
            unsigned char bit = 0;
            st.check(SQLGetData(st.get(), c, SQL_C_BIT, &bit, sizeof bit, &indicator), "SQLGetData failed");
            if (indicator == SQL_NULL_DATA) return v;
            v.kind = Value::Kind::Boolean;
            v.boolean = bit != 0;
            return v;
        }
        case dbByte:
        case dbInteger:
        case dbLong:
        case dbBigInt: {
            // Every whole-number type is read at 64 bits, so one path serves them all without
            // loss.
            SQLBIGINT n = 0;
            st.check(SQLGetData(st.get(), c, SQL_C_SBIGINT, &n, sizeof n, &indicator), "SQLGetData failed");
            if (indicator == SQL_NULL_DATA) return v;
            v.kind = Value::Kind::Integer;
            v.integer = n;
            return v;
        }
        case dbSingle:
        case dbDouble: {
            double d = 0;
            st.check(SQLGetData(st.get(), c, SQL_C_DOUBLE, &d, sizeof d, &indicator), "SQLGetData failed");
            if (indicator == SQL_NULL_DATA) return v;
            v.kind = Value::Kind::Real;
            v.real = d;
            return v;
        }
        case dbDate: {
            SQL_TIMESTAMP_STRUCT ts{};
            st.check(SQLGetData(st.get(), c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator), "SQLGetData failed");
            if (indicator == SQL_NULL_DATA) return v;
            v.kind = Value::Kind::Date;
            // The fraction of a second is dropped, as Stamp has no place for it.
            v.date = Stamp{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second};
            return v;
        }
        case dbBinary:
        case dbLongBinary: {
            std::string bytes;
            unsigned char buffer[1024];
            for (;;) {
                const SQLRETURN rc = SQLGetData(st.get(), c, SQL_C_BINARY, buffer, sizeof buffer, &indicator);
                if (rc == SQL_NO_DATA) break;
                st.check(rc, "SQLGetData failed");
                if (indicator == SQL_NULL_DATA) return v;
                // Unlike text, binary data gets no terminating zero, so a full buffer is 1024
                // bytes. A value of 2500 bytes reports 2500, 1476 and 452 in turn and yields 1024,
                // 1024 and 452.
                const std::size_t got = (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof buffer))
                                            ? sizeof buffer
                                            : static_cast<std::size_t>(indicator);
                bytes.append(reinterpret_cast<const char*>(buffer), got);
                if (rc == SQL_SUCCESS) break;
            }
            v.kind = Value::Kind::Binary;
            v.text = std::move(bytes);
            return v;
        }
        // Text, memo and GUID fields, and decimals too wide for a double, are read as text of any
        // length.
        default: {
            bool isNull = false;
            std::string text = column(st.get(), c, &isNull);
            if (isNull) return v;
            v.kind = Value::Kind::Text;
            v.text = std::move(text);
            return v;
        }
        }
    }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    std::string quote_;
    // Filled by tables(), keyed by the joined name it returns.
    std::map<std::string, std::pair<std::string, std::string>> parts_;
    // The result of the last fields() call for each table, by the name the caller used.
    std::map<std::string, std::vector<FieldDef>> types_;
};

}  // namespace

std::unique_ptr<Database> openOdbcSource(const std::string& dataSourceName)
{
    return std::make_unique<OdbcDatabase>(dataSourceName);
}

std::unique_ptr<Database> openDatabase(const std::string& name, const std::string& connect)
{
    // Only the prefix counts: the rest of the connect text is not passed on, and the name alone
    // selects the data source. The match is exact, so "odbc;" would be taken as a file.
    if (connect.rfind("ODBC;", 0) == 0) return openOdbcSource(name);
    return openMdbFile(name);
}

}  // namespace qyx::dataaccess
