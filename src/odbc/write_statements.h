// The statements that write an object of a class whose hierarchy spans
// several tables: one prepared command per table, root table first.
// NDbMultipleStatm finds the tables and prepares and runs the commands;
// NDbStatmInsert, NDbStatmUpdate and NDbStatmDelete write the text of one
// table and bind and run all of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "odbc/statement.h"

class NBwKey;

class NDbMultipleStatm : public NDbStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbMultipleStatm)
public:
    NDbMultipleStatm(NDbSessionLink* session, SQLHDBC hdbc, const SPtr<NBwClDesc>& descriptor,
                     NDbStatmSet* statmSet);
    // Drops the table commands, the last first; a failed drop is traced,
    // never thrown.
    ~NDbMultipleStatm() override;

    // Runs the commands of every table with the record (the insert passes
    // no key): 1 done, 2 no row, 0 the last table answered with a warning
    // or a status was queued. Throws NDbException.
    std::int32_t execute(NBwClassData& data, NBwKey* key);
    // Collects the tables and prepares one command per table. A failure
    // drops the commands prepared so far and throws NDbException.
    void prepareTables(NBwClassData& data);

    // The SQL text of one table entry.
    virtual void makeSqlText(NBwClassData& data, const NDbSqlCommandInfo& entry, std::string& text) = 0;
    // The table entries of the class and its ancestors and the selected ones.
    virtual void collectTables(const SPtr<NBwClDesc>& descriptor);
    // Binds and runs every table: the ODBC return code of the last command
    // run, or -1 when a status was queued.
    virtual std::int32_t sqlExecute(NBwClassData& data, NBwKey* key) = 0;

    const std::vector<SQLHSTMT>& getTableStatements() const noexcept { return tableStatements; }

    // Whether the attribute of the record's class is written into a table
    // of the hierarchy, and into which one (its defining class's table).
    static bool isStoredColumn(const NBwClDesc& descriptor, std::int32_t index);
    static bool isStoredColumnOf(const NBwClDesc& descriptor, std::int32_t index, const std::string& table);

protected:
    // The stored columns of the entry's table, from the attribute index
    // next on, each handed to fn; next ends where another table's column
    // begins.
    template <class Fn>
    void forTableColumns(const NBwClDesc& descriptor, const std::string& table, std::int32_t& next, Fn&& fn);
    // The stored column names of a table, quoted.
    std::string columnNames(const NBwClDesc& descriptor, const std::string& table, const std::string& suffix,
                            std::int32_t& written);
    // Puts the handle of table i into the statement handle field.
    SQLHSTMT useTable(std::size_t i);
    // Closes the cursor of the current table; the return code.
    SQLRETURN closeTable();
    // The number of rows the last command touched: 0, 1 or 2 for "two or
    // more"; 1 when the driver cannot tell.
    std::int32_t touchedRows();
    // The object's key text with "/".
    static std::string keyTextOf(NBwClassData& data);
    // Drops every table command, the last first.
    SQLRETURN dropTables() noexcept;

    std::vector<SQLHSTMT> tableStatements;
};

class NDbStatmInsert : public NDbMultipleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmInsert)
public:
    using NDbMultipleStatm::NDbMultipleStatm;
    void makeSqlText(NBwClassData& data, const NDbSqlCommandInfo& entry, std::string& text) override;
    std::int32_t sqlExecute(NBwClassData& data, NBwKey* key) override;

private:
    std::string classNameBuffer;
    std::string groupIdBuffer;
    SQLLEN classNameLength = SQL_NTS;
    SQLLEN groupIdLength = SQL_NTS;
};

class NDbStatmUpdate : public NDbMultipleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmUpdate)
public:
    using NDbMultipleStatm::NDbMultipleStatm;
    void makeSqlText(NBwClassData& data, const NDbSqlCommandInfo& entry, std::string& text) override;
    // The base's tables without those that have no stored column.
    void collectTables(const SPtr<NBwClDesc>& descriptor) override;
    // A table without the row ends the run (100); two or more rows queue
    // 10139 (-1).
    std::int32_t sqlExecute(NBwClassData& data, NBwKey* key) override;
};

class NDbStatmDelete : public NDbMultipleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmDelete)
public:
    using NDbMultipleStatm::NDbMultipleStatm;
    void makeSqlText(NBwClassData& data, const NDbSqlCommandInfo& entry, std::string& text) override;
    // A table without the row ends the run (100); two or more rows queue
    // 10138 (-1); a warning ends it with its code. A failing DELETE or
    // close throws NDbException.
    std::int32_t sqlExecute(NBwClassData& data, NBwKey* key) override;
    // Deletes the rows of the key, those of the stored class of the row
    // when no class name is given: 1 deleted, 2 no row, 0 failure.
    std::int32_t removeObject(const std::string& className, NBwClassData& data, NBwKey& key);
};
