// NDbObjList: the statement of one open query. A prepared SELECT over a
// class and its hierarchy, read through a forward-only cursor in rowsets
// and turned into class data records. As a temporary object it also counts
// the rows of a query and tests whether a query has a row.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/sptr.h"
#include "foundation/sptr_array.h"
#include "odbc/statement.h"
#include "odbc/statement_set.h"

class NDbObjList : public NDbStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbObjList)
public:
    // A list of the class on the set, with its own subsidiary mode and
    // texts; it becomes the set's current statement.
    NDbObjList(NDbSessionLink* session, NDbStatmSet* set, const SPtr<NBwClDesc>& descriptor,
               std::int32_t subsidiaryMode, std::string subsidiaryId, std::string groupId);
    // Drops a prepared handle; a failing drop is traced.
    ~NDbObjList() override;

    // The list's own subsidiary answers for its class and the classes
    // derived from it; the session's for the others.
    std::int32_t subsidiaryModeOf(NBwClDesc& descriptor) override;
    void subsidiarySettingsOf(NBwClDesc& descriptor, std::int32_t& mode, std::string& subsidiaryId,
                              std::string& groupId) override;

    // Its subsidiary clause carries the values inline.
    std::int32_t isList() const override { return 1; }

    // Prepares the SELECT of the query on a forward-only cursor with the
    // rowset size, limited to maxRows rows when it is not 0, and binds the
    // result columns. Throws NDbException.
    virtual void prepare(NBaSelInfo& query, std::int32_t rowsetSize, std::int32_t maximum);
    // Executes the query and resets the fetch state: 1; throws.
    std::int32_t Open();
    // Hands out up to count rows, appending their records; with skip set
    // the rows are only counted and whole rowsets are fetched without their
    // data. 1 rows delivered, 2 no more rows; throws.
    std::int32_t fetchNext(std::int32_t count, std::int32_t& fetched, NBwClassDataSPtrArray& records,
                           std::int32_t skip);
    // The next row: 1, 2 at the end; throws.
    std::int32_t fetchNext(SPtr<NBwClassData>& record);
    // Whether the next row lies in the rowset in hand: fetching it asks the
    // driver nothing.
    bool nextRowInRowset() const noexcept
    {
        return currentRow != 0 && currentRow < firstRowOfRowset + rowsInRowset;
    }
    // count rows from the 1-based position, by relative fetches: 1, 2;
    // throws (a forward-only cursor refuses them).
    std::int32_t fetch(std::int32_t count, std::int32_t position, std::int32_t& fetched,
                       NBwClassDataSPtrArray& records);
    // Closes the cursor; the list stays prepared. 1, 0 when the close failed.
    std::int32_t close();
    // The number of rows of the query; throws.
    std::int32_t getCount(NBaSelInfo& query);
    // 1 when the query has a row, else 0; throws when the query fails.
    std::int32_t exists(NBaSelInfo& query);

    const std::string& getSqlText() const noexcept { return sqlText; }

private:
    bool isOwnClass(const NBwClDesc& descriptor) const;
    // The next rowset into the buffers; the fetch's return code.
    SQLRETURN fetchRowset();
    // The record of the buffered row of the index; a row that was not read
    // successfully throws.
    SPtr<NBwClassData> makeRecord(std::int32_t index);
    void setRetrieveData(SQLULEN value);
    // The SELECT of the query with the column text and its where tree.
    std::string selectWithWhere(NBaSelInfo& query, const std::string& columnText);
    // Runs the text on a handle of its own and reads the first row's first
    // column when asked; the last return code. The handle is dropped.
    SQLRETURN runDirect(const std::string& sql, std::int32_t* value);

    std::int32_t subsidiaryMode;
    std::string subsidiaryId;
    std::string groupId;
    std::string sqlText;
    std::int32_t maxRows = 0;  // 0: no limit
};
