// NDbStatm: the base of every statement object of a persistent class. It
// owns an ODBC statement handle and belongs to one statement set; it splits
// the class hierarchy into one table entry per table, writes the SELECT over
// that hierarchy in the connection's outer-join syntax, writes the SQL
// fragments the other statements reuse, binds result columns and parameters
// and turns fetched rows into class data records.
//
// A statement keeps no copy of the connection handle: a reconnect replaces
// it, so the statement asks its set's connection whenever it needs it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "foundation/base_object.h"
#include "foundation/sptr.h"
#include "foundation/sptr_array.h"

class NBaSelFromElt;
class NBaSelInfo;
class NBwAttrInfo;
class NBwClDesc;
class NBwClassData;
class NBwData;
class NBwKey;
class NDbClass;
class NDbDynBindInfo;
class NDbODBCData;
class NDbSessionLink;
class NDbStatmSet;

// Binders owned by a statement, indexed by column (or parameter) number - 1.
using NDbODBCDataArray = std::vector<std::unique_ptr<NDbODBCData>>;
// Described bind information by attribute descriptor; an attribute mapped to
// null could not be described.
using NDbDynBindInfoMap = std::map<const NBwAttrInfo*, std::unique_ptr<NDbDynBindInfo>>;

// One table of a class hierarchy as a statement uses it.
class NDbSqlCommandInfo {
public:
    // The entry of the class's table: its own stored columns (quoted with
    // the connection's identifier quote when one is set), its key columns
    // qualified by the alias, and the table as SQL names it.
    NDbSqlCommandInfo(NDbClass& connection, NDbSessionLink* session, const SPtr<NBwClDesc>& descriptor,
                      const std::string& alias);

    // Whether the attribute of the index is stored in the entry's own
    // columns: the class defines it, it is persistent, not a blob, has no
    // ref path and is no multi-language text.
    static bool isStoredOwnAttr(const NBwClDesc& descriptor, std::int32_t index);
    // The first attribute index of the class's range (the keys of a root
    // are written separately) and the end of the range.
    static std::int32_t rangeBegin(const NBwClDesc& descriptor);
    static std::int32_t rangeEnd(const NBwClDesc& descriptor);

    // The qualified key columns, each after "," unless first; sets first to 0.
    void appendKeyColumns(std::string& text, std::int32_t& first) const;
    // The own columns, qualified as alias "." column when asked.
    void appendColumns(std::string& text, std::int32_t& first, bool qualify) const;
    // The key column names without their alias, comma separated.
    void makeKeyColumnList(std::string& text) const;
    // The text of the table in a FROM clause: physical table, blank, alias.
    std::string tableText() const { return physicalTable + " " + alias; }

    std::vector<std::string> ownColumns;
    std::vector<std::string> keyColumns;
    std::string alias;
    std::string physicalTable;
    SPtr<NBwClDesc> classDesc;
    SPtr<NBwClDesc> parent;
    std::int32_t firstColumnPosition = 0;
    std::int32_t parentEntry = -1;
    std::int32_t ownColumnCount = 0;
    std::int32_t otherAttrCount = 0;
};

using NDbSqlCommandInfoArray = std::vector<std::unique_ptr<NDbSqlCommandInfo>>;
using NDbSqlCommandInfoRefs = std::vector<NDbSqlCommandInfo*>;

class NDbStatm : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NDbStatm)
public:
    // The statement of the class in the set; a view class is worked on
    // through its base class, its main class remembered. The connection
    // handle is the set's and is not kept. The statement enters itself as
    // the set's current statement.
    NDbStatm(NDbSessionLink* session, SQLHDBC hdbc, const SPtr<NBwClDesc>& descriptor, NDbStatmSet* statmSet);
    // A statement without a class, for connection-level work.
    NDbStatm(NDbSessionLink* session, SQLHDBC hdbc, NDbStatmSet* statmSet);
    NDbStatm(const NDbStatm&) = delete;
    NDbStatm& operator=(const NDbStatm&) = delete;
    // Deletes the table entries and the binders, and clears the set's
    // current statement when it is this one. The handle is dropped by the
    // statement classes, which know whether it was prepared.
    ~NDbStatm() override;

    // ---- Slots ----
    // 0; result lists answer 1.
    virtual std::int32_t isList() const { return 0; }
    // The session's subsidiary mode of the class.
    virtual std::int32_t subsidiaryModeOf(NBwClDesc& descriptor);
    // The session's mode, subsidiary id text and group id text of the class.
    virtual void subsidiarySettingsOf(NBwClDesc& descriptor, std::int32_t& mode, std::string& subsidiaryId,
                                      std::string& groupId);
    // The blob write statement resets its count of bytes sent; others
    // have none.
    virtual void resetBytesSent() {}

    // ---- SELECT builder ----
    // The SELECT of the query over the statement's class into sql (the
    // column text, such as "COUNT(*)", replaces the column list): 1 when a
    // WHERE clause was written, else 0.
    std::int32_t makeSelect(std::string& sql, NBaSelInfo& query, const std::string& columnText);
    void makeSelectList(NBaSelInfo& query, NDbSqlCommandInfoArray& entries, std::string& sql, std::string& where,
                        const std::string& columnText);
    void addFromElement(NBaSelInfo& query, NDbSqlCommandInfoRefs& selected, NDbSqlCommandInfoArray& entries,
                        std::string& sql, std::string& where, NBwClDesc& descriptor, NBaSelFromElt& element,
                        std::int32_t classPosition, std::int32_t& firstTable, std::int32_t& emptyWhere);
    // The entries of the element's class and its ancestors, root first.
    void addHierarchyEntries(NDbSqlCommandInfoArray& entries, NBaSelInfo& query, NBaSelFromElt& element);
    // The entries of the subclasses, depth first.
    void addSubsToCmdInfoArray(NDbSqlCommandInfoArray& entries, NBwClDesc& descriptor, NBaSelInfo& query,
                               NBaSelFromElt& element);
    void linkParentEntries(NDbSqlCommandInfoArray& entries);
    // The index of the class's entry; a class outside the hierarchy queues
    // 10114 with its name and throws NDbException of kind 2.
    std::int32_t findEntry(const NDbSqlCommandInfoArray& entries, const NBwClDesc& descriptor);
    // The subsidiary restriction of the class, values inline for lists and
    // "?" otherwise.
    void makeSubsidiaryClause(std::string& text, NBwClDesc& descriptor, const std::string& alias,
                              std::int32_t orFlag);
    // " WHERE ", the subsidiary clause of the class (no alias, OR flag
    // clear) when the session has subsidiary ids for it, and "=?" over the
    // entry's key columns, qualified by its alias or bare.
    void appendKeyWhere(std::string& text, NBwClDesc& descriptor, const NDbSqlCommandInfo& entry, bool qualified);
    // "=?" conditions over the key columns of the first entry.
    void makeKeyCondition(std::string& text, const NDbSqlCommandInfoArray& entries);
    // The entries of the write statements: the class and its ancestors,
    // root first, without alias.
    void addWriteEntries(NDbSqlCommandInfoArray& entries, const SPtr<NBwClDesc>& descriptor);
    // The stored class id of the object of the key values (trailing blanks
    // trimmed); the last ODBC return code. A class id of 21 or more
    // characters throws NDbException.
    SQLRETURN readClassId(std::string& classId, const std::vector<SPtr<NBwData>>& keyValues);

    // ---- Binding and rows ----
    // Binds every result column of the prepared SELECT; 0 or throws.
    std::int32_t bindColumns();
    // The binder of the attribute bound to the column; the return code.
    SQLRETURN doBind(const SPtr<NBwAttrInfo>& attribute, std::int32_t column, NDbODBCData*& binder);
    std::int32_t bindClassId(std::int32_t column);
    std::int32_t bindSubsidiaryId(std::int32_t column);
    // A new record of the row's class (select modes 1 and 3 read it from
    // the class id column) with the row's subsidiary ids.
    void makeClassData(std::int32_t selectMode, const SPtr<NBwClDesc>& descriptor, SPtr<NBwClassData>& data,
                       std::int32_t row);
    void setClassTypeValue(std::string& text, std::int32_t row);
    void setSubsidiaryId(std::int32_t binderIndex, std::string& text, std::int32_t row);
    // The attribute values of the row into the record; 0.
    std::int32_t setDerivedValues(NBwClassData& data, std::int32_t row);
    void setValueFromColumn(NBwClassData& data, std::int32_t attrIndex, std::int32_t column, std::int32_t row);
    // Binds the record's subsidiary ids (when the class has a subsidiary
    // mode) for the markers of the subsidiary clause and then count values
    // (all for 0 or less) from the parameter number on; the binders go into
    // the array.
    void bindParameters(NDbODBCDataArray& binders, NBwClassData& data, std::int32_t firstParameter,
                        SQLHSTMT stmt, std::int32_t count);
    // The same with the key's subsidiary ids and key values (all key values
    // for 0 or less).
    void bindParameters(NDbODBCDataArray& binders, NBwKey& key, std::int32_t firstParameter, SQLHSTMT stmt,
                        std::int32_t count);
    std::unique_ptr<NDbODBCData> setOneAttribute(SQLHSTMT stmt, std::int32_t parameter, NBwData& value,
                                                 const SPtr<NBwAttrInfo>& attribute);
    // Binds the group id (unless the mode is 1) and the subsidiary id
    // (unless the mode is 2). For the markers of the subsidiary clause
    // (clauseMarkers), a part whose session text is empty has no marker and
    // is not bound.
    void bindSubsidiaryIdParameters(SQLHSTMT stmt, std::int32_t& parameter, const std::string& subsidiaryId,
                                    const std::string& groupId, bool clauseMarkers = false);
    // The same for the parts chosen: the group part and the subsidiary part.
    void bindSubsidiaryIdParameters(SQLHSTMT stmt, std::int32_t& parameter, const std::string& subsidiaryId,
                                    const std::string& groupId, bool bindGroup, bool bindSubsidiary);
    // Describes the columns from the keys on into the map: 0, or -1 at the
    // first column that could not be described.
    std::int32_t describeColumns(NDbDynBindInfoMap& map);
    SQLRETURN doSetDynBindInfo(NDbDynBindInfoMap& map, const SPtr<NBwAttrInfo>& attribute, std::int32_t column);
    // Compares the described columns with the dictionary: 0 when all match,
    // else -1 with the statuses queued.
    std::int32_t checkColumns();
    // The column base: columns before the keys.
    std::int32_t columnBase();
    void releaseBinders();
    // Unbinds the parameters of the handle and frees their binders (a
    // parameter's binder is kept for the next binding of the same attribute
    // at the same parameter number).
    void freeParameters(NDbODBCDataArray& parameterBinders, SQLHSTMT stmt);
    // Binders whose parameters are unbound back to their parameter slots;
    // the rest are freed. The array is left empty.
    void keepParameterBinders(NDbODBCDataArray& parameterBinders) noexcept;

    // Enters this statement as its set's current statement.
    void enterAsCurrent();
    // The name quoted with the connection's identifier quote, when one is set.
    std::string quoted(const std::string& name) const;

    // ---- Fields ----
    SQLHSTMT& getHstmt() noexcept { return hstmt; }
    SQLHSTMT getHstmt() const noexcept { return hstmt; }
    // The connection handle of the set's connection (null without a set).
    SQLHDBC getHdbc() const noexcept;
    NDbClass* getConnection() const noexcept;
    NDbSessionLink* getSession() const noexcept { return session; }
    NDbStatmSet* getStatmSet() const noexcept { return statmSet; }
    // The link of the connection the statement was made on (NDbClass's link
    // number): a handle of an earlier link died with it and is only
    // forgotten (NDbClass::dropStatm).
    std::uint32_t getLinkNumber() const noexcept { return linkNumber; }
    const SPtr<NBwClDesc>& getClassDesc() const noexcept { return classDesc; }
    NBwClDesc* getViewMain() const noexcept { return viewMain; }
    std::int32_t getSelectMode() const noexcept { return selectMode; }
    void setSelectMode(std::int32_t mode) noexcept { selectMode = mode; }
    std::int32_t getRowsetSize() const noexcept { return rowsetSize; }
    void setRowsetSize(std::int32_t size) noexcept { rowsetSize = size; }
    NDbSqlCommandInfoArray& getTableEntries() noexcept { return tableEntries; }
    const NDbSqlCommandInfoRefs& getSelectedEntries() const noexcept { return selectedEntries; }
    NDbSqlCommandInfoRefs& getSelectedEntries() noexcept { return selectedEntries; }
    const NDbODBCDataArray& getBinders() const noexcept { return binders; }
    std::vector<SQLUSMALLINT>& getRowStatus() noexcept { return rowStatus; }
    const std::string& getSubsidiaryIdText() const noexcept { return subsidiaryIdText; }
    const std::string& getSubsidiaryGroupIdText() const noexcept { return subsidiaryGroupIdText; }

    std::int32_t currentRow = 0;
    std::int32_t lastPosition = 0;
    std::int32_t firstRowOfRowset = 0;
    std::int32_t rowsInRowset = 0;

private:
    NDbClass& connection() const;
    char quote() const;
    // The literal of a text for SQL, through the one literal writer.
    std::string literal(const std::string& value) const;
    // Stores the binder at column - 1, growing the array.
    void storeBinder(std::int32_t column, std::unique_ptr<NDbODBCData> binder);
    std::unique_ptr<NDbODBCData> bindTextColumn(std::int32_t column, std::int32_t width);
    void bindValueParameters(NDbODBCDataArray& binders, NBwClDesc& cls, const NBwDataSPtrArray& values,
                             std::int32_t firstParameter, SQLHSTMT stmt, std::int32_t count);

    // The parts of one FROM element.
    void addAncestorTables(NDbSqlCommandInfoRefs& selected, std::string& sql, std::int32_t classPosition,
                           std::int32_t& firstTable);
    void addSubclassJoins(NDbSqlCommandInfoRefs& selected, std::string& sql, std::string& where,
                          std::int32_t classPosition, std::int32_t& firstTable);
    void addAncestorConditions(NDbSqlCommandInfoRefs& selected, std::string& sql, std::string& where,
                               NBwClDesc& descriptor, std::int32_t classPosition);
    void addClassIdRestriction(NDbSqlCommandInfoArray& entries, std::string& where, NBwClDesc& descriptor);
    // The separator before a table that is not the first of the FROM text.
    void writeTableSeparator(std::string& sql, std::int32_t& firstTable);
    // Appends a condition to the WHERE text, after " AND " unless it is the
    // first one.
    static void addWhereCondition(std::string& where, const std::string& condition);
    // The join condition of subclass entry i with its left partner.
    std::string subclassCondition(const NDbSqlCommandInfo& left, const NDbSqlCommandInfo& right,
                                  std::int32_t subsidiaryMode, std::int32_t type) const;

    // A parameter number's last binder and how it was bound, so that a
    // statement executed again and again binds each row without making its
    // binders anew. The binder is lent while it is bound (lent names it) and
    // comes back as the spare when its parameters are unbound.
    struct ParameterSlot {
        SPtr<NBwAttrInfo> attribute;
        std::uint32_t link = 0;
        SQLSMALLINT sqlType = 0;
        SQLSMALLINT cType = 0;
        SQLULEN precision = 0;
        SQLSMALLINT scale = 0;
        SQLLEN bufferLength = 0;
        const NDbODBCData* lent = nullptr;
        std::unique_ptr<NDbODBCData> spare;
    };
    SQLHSTMT hstmt = SQL_NULL_HSTMT;
    std::uint32_t linkNumber = 0;
    std::vector<ParameterSlot> parameterSlots;
    NDbSessionLink* session;  // not counted
    SPtr<NBwClDesc> classDesc;
    std::int32_t selectMode = 0;
    NBwClDesc* viewMain = nullptr;
    NDbSqlCommandInfoArray tableEntries;
    NDbSqlCommandInfoRefs selectedEntries;
    // The entry chain of the last record's class, leaf first, kept so that
    // reading a row allocates no chain.
    std::vector<std::int32_t> derivedChain;
    std::int32_t rowsetSize = 1;
    NDbODBCDataArray binders;
    std::vector<SQLUSMALLINT> rowStatus;
    NDbStatmSet* statmSet;  // the owner
    std::string subsidiaryIdText;
    std::string subsidiaryGroupIdText;
    SQLLEN subsidiaryLength = SQL_NTS;
    // Set while a FROM element after the main one is written: its first
    // table follows a CROSS JOIN with outer-join type 4.
    bool furtherElement = false;
    // Set while the ancestor tables of a further element are opened by a
    // bracket before their root table (outer-join type 4).
    bool rootOpened = false;
};
