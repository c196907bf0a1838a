// An Access database file read through libmdb, read-only.
#include <glib.h>
#include <iconv.h>
#include <mdbtools.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "dataaccess/dataaccess.h"

namespace qyx::dataaccess {

namespace {

// The date form libmdb writes values in, parsed back into a stamp.
constexpr const char* mdbDateFormat = "%Y-%m-%d %H:%M:%S";

// Types of fixed width get their own size whatever width is passed in, so dbLong gives 4. Text,
// memo, binary and the other types keep the passed number.
int fixedSize(int type, int bytes)
{
    switch (type) {
    case dbBoolean:
    case dbByte: return 1;
    case dbInteger: return 2;
    case dbLong:
    case dbSingle: return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate: return 8;
    default: return bytes;
    }
}

// sscanf stops at the first part that does not fit, and the parts after it keep the defaults of
// Stamp: "2003-07-15" alone gives that day at 00:00:00, and a text with no leading number gives
// 1899-12-30.
Stamp parseStamp(const char* text)
{
    Stamp s;
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &s.year, &s.month, &s.day, &s.hour, &s.minute, &s.second);
    return s;
}

class MdbDatabase final : public Database {
public:
    explicit MdbDatabase(const std::string& path) : path_(path)
    {
        // Cleared so that a value left by some earlier call is not reported as the reason this
        // file did not open.
        errno = 0;
        mdb_ = mdb_open(path.c_str(), MDB_NOFLAGS);
        if (mdb_ == nullptr) {
            std::string reason = errno != 0 ? std::strerror(errno) : "not a database file that libmdb can read";
            throw DataAccessError(unrecognizedDatabase, "Unrecognized database format '" + path + "': " + reason);
        }
        // Both date forms get the same pattern, because parseStamp reads just that one. The
        // numeric boolean form matters in the same way: value() compares a yes/no field with "0".
        mdb_set_date_fmt(mdb_, mdbDateFormat);
        mdb_set_shortdate_fmt(mdb_, mdbDateFormat);
        mdb_set_boolean_fmt_numbers(mdb_);
        if (mdb_read_catalog(mdb_, MDB_ANY) == nullptr) {
            // The destructor does not run for an object whose constructor throws, so the handle is
            // closed here.
            mdb_close(mdb_);
            throw DataAccessError(unrecognizedDatabase, "Unrecognized database format '" + path + "': no catalogue");
        }
    }
    ~MdbDatabase() override
    {
        // The definitions in open_ belong to this object and are freed while the handle they were
        // read from is still open.
        for (auto& [name, table] : open_) mdb_free_tabledef(table);
        mdb_close(mdb_);
    }

    std::vector<TableDef> tables() override
    {
        std::vector<TableDef> out;
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb_->catalog, i));
            if (entry->object_type != MDB_TABLE && entry->object_type != MDB_LINKED_TABLE) continue;
            TableDef t;
            t.name = entry->object_name;
            t.attributes = static_cast<std::uint32_t>(entry->flags);
            // A linked table is marked by its catalogue type, whatever its own flags say.
            if (entry->object_type == MDB_LINKED_TABLE) t.attributes |= dbAttachedTable;
            out.push_back(std::move(t));
        }
        return out;
    }

    std::vector<FieldDef> fields(const std::string& name) override
    {
        MdbTableDef* table = open(name);
        std::vector<FieldDef> out;
        for (unsigned c = 0; c < table->num_cols; ++c) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
            FieldDef f;
            f.name = col->name;
            // libmdb's type numbers otherwise pass through as data-access numbers, but its
            // MDB_NUMERIC is 16, which is dbBigInt here, so it needs a mapping of its own.
            f.type = col->col_type == MDB_NUMERIC ? dbDecimal : col->col_type;
            f.size = col->col_size;
            // From Jet 4 on, text columns are measured in bytes at two a character, so a column of
            // 100 bytes has size 50. Jet 3 uses one byte a character and needs no change.
            if (f.type == dbText && mdb_->f->jet_version != MDB_VER_JET3) f.size /= 2;
            f.size = fixedSize(f.type, static_cast<int>(f.size));
            // A property that is absent leaves the default: not required, and no decimal places or
            // format.
            if (const char* required = mdb_col_get_prop(col, "Required")) f.required = std::strcmp(required, "yes") == 0;
            if (const char* places = mdb_col_get_prop(col, "DecimalPlaces")) f.decimalPlaces = std::atoi(places);
            if (const char* format = mdb_col_get_prop(col, "Format")) f.format = format;
            out.push_back(std::move(f));
        }
        return out;
    }

    void readRows(const std::string& name, const RowHandler& row, const UnreadableHandler& unreadable) override
    {
        MdbTableDef* table = open(name);
        const unsigned columns = table->num_cols;
        // libmdb writes each fetched row into these buffers, which must not move or be resized
        // during the loop. The cached table keeps the pointers after this call returns, so rows
        // may be fetched from it only after binding again, as is done here on each call.
        std::vector<std::vector<char>> buffers(columns, std::vector<char>(MDB_BIND_SIZE));
        std::vector<int> lengths(columns);
        // libmdb numbers bound columns from 1.
        for (unsigned c = 0; c < columns; ++c) mdb_bind_column(table, static_cast<int>(c) + 1, buffers[c].data(), &lengths[c]);
        // The table comes from the cache and may have been read before, so it is set back to its
        // first row. A failed rewind is an error only when the table claims to have rows.
        if (mdb_rewind_table(table) != 0 && table->num_rows > 0)
            throw DataAccessError(unrecognizedDatabase, "Cannot read the rows of table '" + name + "'");
        // One Row is refilled for each record, so a handler that wants to keep the values must
        // copy them.
        Row values(columns);
        while (mdb_fetch_row(table)) {
            deliverRow(
                values,
                [&](std::size_t c) {
                    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
                    return value(table, col, buffers[c].data(), lengths[c]);
                },
                row, unreadable);
        }
    }

    std::vector<IndexDef> indexes(const std::string& name) override
    {
        MdbTableDef* table = open(name);
        std::vector<IndexDef> out;
        for (unsigned i = 0; i < table->num_idxs; ++i) {
            auto* idx = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
            IndexDef def;
            def.name = idx->name;
            def.primary = idx->index_type == 1;
            if (def.primary) def.name = "PrimaryKey";
            def.unique = def.primary || (idx->flags & MDB_IDX_UNIQUE) != 0;
            // A foreign-key index (type 2) lists no fields of its own.
            if (idx->index_type != 2) {
                for (unsigned k = 0; k < idx->num_keys; ++k) {
                    // Key columns are numbered from 1, hence the n - 1 below. A number outside the
                    // table's columns is left out rather than used as an index.
                    const int n = idx->key_col_num[k];
                    if (n < 1 || static_cast<unsigned>(n) > table->num_cols) continue;
                    def.fields.push_back(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, n - 1))->name);
                }
            }
            out.push_back(std::move(def));
        }
        return out;
    }

private:
    // Reads a table's definition on first use and keeps it until the object is destroyed, so the
    // pointer stays valid between calls and callers must not free it. A definition enters the
    // cache only once both its columns and its indexes are there; a failed one is freed and would
    // be tried again.
    MdbTableDef* open(const std::string& name)
    {
        auto it = open_.find(name);
        if (it != open_.end()) return it->second;
        MdbCatalogEntry* entry = mdb_get_catalogentry_by_name(mdb_, name.c_str());
        MdbTableDef* table = entry != nullptr ? mdb_read_table(entry) : nullptr;
        if (table == nullptr) throw DataAccessError(unrecognizedDatabase, "Cannot read table '" + name + "'");
        mdb_read_columns(table);
        mdb_read_indices(table);
        if (table->columns == nullptr || table->indices == nullptr) {
            mdb_free_tabledef(table);
            throw DataAccessError(unrecognizedDatabase, "Cannot read the definition of table '" + name + "'");
        }
        open_.emplace(name, table);
        return table;
    }

    Value value(MdbTableDef* table, MdbColumn* col, const char* bound, int length)
    {
        Value v;
        const int type = col->col_type;
        if (type == MDB_BOOL) {
            // A yes/no field is kept in the null mask and is never null.
            v.kind = Value::Kind::Boolean;
            v.boolean = length > 0 && std::strcmp(bound, "0") != 0;
            return v;
        }
        // The test for null comes after the yes/no case, which must give false rather than null
        // when the length is 0.
        if (length <= 0) return v;
        switch (type) {
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
            v.kind = Value::Kind::Integer;
            v.integer = std::strtoll(bound, nullptr, 10);
            return v;
        case MDB_FLOAT:
        case MDB_DOUBLE:
            v.kind = Value::Kind::Real;
            v.real = std::strtod(bound, nullptr);
            return v;
        case MDB_DATETIME:
            v.kind = Value::Kind::Date;
            v.date = parseStamp(bound);
            return v;
        case MDB_BINARY:
            v.kind = Value::Kind::Binary;
            // Binary bytes may include zeros, so the bound length decides where they end.
            v.text.assign(bound, static_cast<std::size_t>(length));
            return v;
        case MDB_OLE: {
            std::size_t size = 0;
            // The bound buffer does not hold the object itself, so its whole content is fetched
            // for the current row. The returned block is ours to free. When nothing comes back,
            // the value is binary and empty, not null.
            void* data = mdb_ole_read_full(table->entry->mdb, col, &size);
            v.kind = Value::Kind::Binary;
            if (data != nullptr) {
                v.text.assign(static_cast<const char*>(data), size);
                g_free(data);
            }
            return v;
        }
        // Currency, decimal, memo and the remaining types are passed on as the text libmdb
        // formats, so currency and decimal values do not go through a double.
        default:
            v.kind = Value::Kind::Text;
            v.text.assign(bound, std::strlen(bound));
            return v;
        }
    }

    std::string path_;
    MdbHandle* mdb_ = nullptr;
    std::map<std::string, MdbTableDef*> open_;
};

}  // namespace

std::unique_ptr<Database> openMdbFile(const std::string& path)
{
    return std::make_unique<MdbDatabase>(path);
}

}  // namespace qyx::dataaccess
