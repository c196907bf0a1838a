// The statements that read one row of a class by its key: the whole object
// (NDbStatmGetObjById), the next free value of the last key attribute
// (NDbStatmNextKey) and the optimistic count of the stored row
// (NDbStatmTransCount). Their base NDbSingleStatm also checks the class's
// description against its table and serves the blob statements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "odbc/statement.h"

class NBwKey;

// The table entry of a class, with the alias of its table in a query over
// the statement's class.
struct NDbClassTable {
    NDbClassTable(NDbClass& connection, NDbSessionLink* session, const SPtr<NBwClDesc>& statementClass,
                  const SPtr<NBwClDesc>& tableClass);
    ~NDbClassTable();
    SPtr<NBwClDesc> owner;
    std::unique_ptr<NBaSelInfo> query;
    std::string alias;
    NDbSqlCommandInfo entry;
};

class NDbSingleStatm : public NDbStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbSingleStatm)
public:
    NDbSingleStatm(NDbSessionLink* session, SQLHDBC hdbc, const SPtr<NBwClDesc>& descriptor, NDbStatmSet* statmSet);
    // Drops the prepared statement; a failed drop is traced, never thrown.
    ~NDbSingleStatm() override;

    // Reads the row of the key into a new record in the slot: 1, or 2 when
    // there is no row (the slot is untouched). Throws NDbException.
    virtual std::int32_t execute(SPtr<NBwClassData>& data, NBwKey& key);
    // Writes the statement's own SQL text; the single-row read has none.
    virtual void makeSqlText(NBwClassData& data, NBwKey& key, std::string& text);
    // Executes and fetches; the single-row read does not use it (0).
    virtual std::int32_t sqlExecute(NBwClassData& data, NBwKey& key);

    // The SELECT of the class by key, prepared on a new handle.
    void prepareSelect(NBwKey& key);
    // prepareSelect and the result columns bound.
    void prepare(NBwKey& key);
    // 1 when the described result columns match the dictionary, 2 when they
    // were described and differ (the differences queued as statuses); a
    // column that cannot be described throws. Prepares once; executes
    // nothing.
    std::int32_t checkDescription(NBwKey& key);
    // The described bind information of every column of the class's SELECT
    // into the map, on a statement of its own that reads no row: 1.
    std::int32_t describeResult(const SPtr<NBwClDesc>& descriptor, NDbDynBindInfoMap& map);

protected:
    // Allocates a handle and prepares the text on it; failures throw.
    void allocateAndPrepare(const std::string& text);
    // Closes the cursor and resets the fetch position; a failure throws.
    void closeCursor();
    // Unbinds the key parameters and frees their binders.
    void freeKeyParameters() { freeParameters(parameterBinders, getHstmt()); }
    // The root class of the statement's class: its table holds the key of
    // the whole hierarchy.
    SPtr<NBwClDesc> rootClass() const;
    // The class that defines the attribute: its table holds the column.
    SPtr<NBwClDesc> definingClass(const NBwAttrInfo& attribute) const;

    NDbODBCDataArray parameterBinders;
    std::string selectText;  // the prepared SELECT of the read by key
};

class NDbStatmGetObjById : public NDbSingleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmGetObjById)
public:
    using NDbSingleStatm::NDbSingleStatm;
};

class NDbStatmNextKey : public NDbSingleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmNextKey)
public:
    using NDbSingleStatm::NDbSingleStatm;

    // Sets the last key attribute of the record to the greatest stored
    // value among the rows that share the other key values, plus one: 1.
    // Throws NDbException; a text key that is no number raises 10118, one
    // that would need another digit (and an integer at its maximum) 10116,
    // and the record then keeps the fetched maximum.
    std::int32_t execute(SPtr<NBwClassData>& data, NBwKey& key) override;
    // "SELECT MAX(" last key column ") FROM " table alias and the
    // conditions on the other key columns and the subsidiary.
    void makeSqlText(NBwClassData& data, NBwKey& key, std::string& text) override;
    // Executes, fetches the maximum into the record and increments it.
    std::int32_t sqlExecute(NBwClassData& data, NBwKey& key) override;

    // Increments a key text: the last digit that is not "9" steps up, the
    // "9"s after it become "0"; a blank counts as "0".
    static void incrementText(std::string& text);
};

class NDbStatmTransCount : public NDbSingleStatm {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatmTransCount)
public:
    using NDbSingleStatm::NDbSingleStatm;

    // The optimistic count of the stored row of the key: 1 with the count
    // set (a NULL count reads as 0), 2 when there is no row (the count is
    // untouched). Throws NDbException.
    std::int32_t execute(NBwKey& key, const SPtr<NBwAttrInfo>& countAttribute, std::int32_t& count);

private:
    NDbODBCData* countBinder = nullptr;  // owned by the column binders
};
