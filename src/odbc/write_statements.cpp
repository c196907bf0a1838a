// The write statements: insert, update and delete of an object over the
// tables of its class hierarchy.
#include "odbc/write_statements.h"

#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "metadata/session_services.h"
#include "odbc/binders.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/session_link.h"
#include "odbc/statement_set.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbMultipleStatm, NDbStatm, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmInsert, NDbMultipleStatm, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmUpdate, NDbMultipleStatm, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmDelete, NDbMultipleStatm, 0xFFFF)

namespace {

// Serves as both column size and buffer length when the class name is bound; the length actually
// sent comes from SQL_NTS.
constexpr std::int32_t classIdLength = 20;
constexpr std::int32_t subsidiaryIdLength = 3;

}  // namespace

NDbMultipleStatm::NDbMultipleStatm(NDbSessionLink* session, SQLHDBC hdbc, const SPtr<NBwClDesc>& descriptor,
                                   NDbStatmSet* statmSet)
    : NDbStatm(session, hdbc, descriptor, statmSet)
{
}

NDbMultipleStatm::~NDbMultipleStatm()
{
    // A destructor has no caller to report to, so a failed drop is only traced.
    if (!succeeded(dropTables())) QYX_TRACE(2, "NDbMultipleStatm::~NDbMultipleStatm(): Dropping a statement failed");
}

// Empties the list in every case: each handle is taken off before the driver is called, so a
// failed drop is not tried again. The last failure is returned. The destructor and the error paths
// of prepareTables both rely on it.
SQLRETURN NDbMultipleStatm::dropTables() noexcept
{
    // The statement handle field names one of the table commands.
    getHstmt() = SQL_NULL_HSTMT;
    SQLRETURN result = SQL_SUCCESS;
    NDbClass* c = getConnection();
    while (!tableStatements.empty()) {
        SQLHSTMT stmt = tableStatements.back();
        tableStatements.pop_back();
        // A handle of a link that a reconnect replaced went with it.
        if (c == nullptr || getLinkNumber() != c->getLinkNumber()) continue;
        const SQLRETURN rc = c->dropStmt(stmt);
        if (!succeeded(rc)) result = rc;
    }
    return result;
}

// Key columns are left out because the statements write or compare them separately. With 2 keys
// and 6 attributes only the indexes 2 to 5 can qualify, and of these only persistent ones that are
// neither blobs nor reached through a reference.
bool NDbMultipleStatm::isStoredColumn(const NBwClDesc& descriptor, std::int32_t index)
{
    if (index < descriptor.getKeyCount() || index >= descriptor.getAttrCount()) return false;
    const SPtr<NBwAttrInfo> attribute = descriptor.getAttrInfo(index);
    return attribute->isPersistent() && attribute->getDomainType() != domTypeBlob && attribute->getRefPath().empty() &&
           attribute->getMltfRefIndex() < 0;
}

bool NDbMultipleStatm::isStoredColumnOf(const NBwClDesc& descriptor, std::int32_t index, const std::string& table)
{
    // The first test also guards the second: an index out of range never reaches getAttrInfo.
    return isStoredColumn(descriptor, index) && descriptor.getAttrInfo(index)->getTableName() == table;
}

// Visits the stored columns of one table and leaves next at the first stored column of another, so
// that successive calls walk the attributes once. The columns of a table must therefore stand
// together, in the order of the tables. With one key, columns 1 to 3 in table A and 4 to 5 in B,
// the call for A leaves next at 4 and the call for B leaves it at 6.
template <class Fn>
void NDbMultipleStatm::forTableColumns(const NBwClDesc& descriptor, const std::string& table, std::int32_t& next,
                                       Fn&& fn)
{
    std::int32_t i = std::max(next, descriptor.getKeyCount());
    for (; i < descriptor.getAttrCount(); ++i) {
        // An attribute that is not stored is passed over; it does not end the run of its table.
        if (!isStoredColumn(descriptor, i)) continue;
        if (descriptor.getAttrInfo(i)->getTableName() != table) break;
        fn(i);
    }
    next = i;
}

// The counter works both ways: a nonzero value on entry means that names precede and a comma is
// due, and on return it includes the new ones. Quoting aside, columns a and b with an entry count
// of 2 give ",a,b" and 4; with 0 and the suffix "=?" they give "a=?,b=?" and 2. The order must
// match that of forTableColumns, because parameters are bound by position.
std::string NDbMultipleStatm::columnNames(const NBwClDesc& descriptor, const std::string& table,
                                          const std::string& suffix, std::int32_t& written)
{
    std::string text;
    for (std::int32_t i = descriptor.getKeyCount(); i < descriptor.getAttrCount(); ++i) {
        if (!isStoredColumnOf(descriptor, i, table)) continue;
        if (written != 0) text += ",";
        text += quoted(descriptor.getAttrInfo(i)->getColumn()) + suffix;
        ++written;
    }
    return text;
}

// The entries own their objects and the selection only points into them, so both are rebuilt
// together. The first entry of each table is selected: entries for the tables A, A and B give two
// selected ones, hence two statements.
void NDbMultipleStatm::collectTables(const SPtr<NBwClDesc>& descriptor)
{
    NDbSqlCommandInfoArray& entries = getTableEntries();
    NDbSqlCommandInfoRefs& selected = getSelectedEntries();
    entries.clear();
    selected.clear();
    addWriteEntries(entries, descriptor);
    linkParentEntries(entries);
    for (auto& entry : entries) {
        bool taken = false;
        for (const NDbSqlCommandInfo* s : selected) taken = taken || s->classDesc->getTable() == entry->classDesc->getTable();
        if (!taken) selected.push_back(entry.get());
    }
}

// Makes one statement for each selected entry in the same order, so that tableStatements[i]
// belongs to the i-th selected entry. The execute methods depend on this pairing.
void NDbMultipleStatm::prepareTables(NBwClassData& data)
{
    NDbClass& c = *getConnection();
    collectTables(data.getDesc());
    for (const NDbSqlCommandInfo* entry : getSelectedEntries()) {
        std::string text;
        makeSqlText(data, *entry, text);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!succeeded(c.allocStmt(stmt))) {
            dropTables();
            QYX_DB_THROW(NDbException::OdbcFailure);
        }
        // The handle is listed before it is prepared, so dropTables also frees it when the
        // preparation fails.
        tableStatements.push_back(stmt);
        // Error retrieval reads the diagnostics of the command prepared.
        getHstmt() = stmt;
        if (c.prepareStmt(stmt, text) != SQL_SUCCESS) {
            // A later run prepares every table again; the diagnostic is
            // buffered by the call wrapper.
            dropTables();
            QYX_DB_THROW(NDbException::OdbcFailure);
        }
    }
}

std::int32_t NDbMultipleStatm::execute(NBwClassData& data, NBwKey* key)
{
    enterAsCurrent();
    if (getConnection() == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    // The texts are prepared at the first run and used again by later ones, which only bind new
    // values.
    if (tableStatements.empty()) prepareTables(data);
    // An object without a table to write, such as an update where no table has a stored column,
    // counts as done without a call to the driver.
    if (tableStatements.empty()) return 1;
    const std::int32_t rc = sqlExecute(data, key);
    if (rc == -1) return 0;  // the statement queued its status
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA_FOUND)
        QYX_DB_THROW(NDbException::OdbcFailure);
    // The answer 1 means written and 2 means that no row has the key.
    return rc == SQL_SUCCESS ? 1 : rc == SQL_NO_DATA_FOUND ? 2 : 0;
}

// Must come before touchedRows and closeTable, which work on the current handle and take no index.
// An index out of range throws.
SQLHSTMT NDbMultipleStatm::useTable(std::size_t i)
{
    getHstmt() = tableStatements.at(i);
    return getHstmt();
}

// SQL_CLOSE ends the cursor but keeps the prepared text, so the next object can run the same
// statement.
SQLRETURN NDbMultipleStatm::closeTable() { return getConnection()->doSQLFreeStmt(getHstmt(), SQL_CLOSE); }

std::int32_t NDbMultipleStatm::touchedRows()
{
    SQLLEN rows = 0;
    // A driver that cannot tell the number, by failing or by answering -1, is taken to have met
    // exactly one row. A known number is cut to 0, 1 or 2, so 5 rows give 2, meaning ambiguous.
    if (!succeeded(getConnection()->doSQLRowCount(getHstmt(), &rows)) || rows < 0) return 1;
    return rows >= 2 ? 2 : static_cast<std::int32_t>(rows);
}

std::string NDbMultipleStatm::keyTextOf(NBwClassData& data)
{
    std::string text;
    data.keyText(text, keyShownSeparator, false);
    return text;
}

// --- Insert -----------------------------------------------------------------------------

void NDbStatmInsert::makeSqlText(NBwClassData& data, const NDbSqlCommandInfo& entry, std::string& text)
{
    NBwClDesc& cls = *data.getDesc();
    text.reserve(500);
    text = "INSERT INTO " + entry.physicalTable + "(";
    // Counts the column names written, which is also the number of parameter marks needed. The
    // order here (class id, subsidiary columns, keys, stored columns) is the order in which
    // sqlExecute binds.
    std::int32_t n = 0;
    if (cls.getHasClassId()) {
        text += quoted("classid") + ",";
        n = 1;
    }
    if (getSession() != nullptr && getSession()->hasSubsidiaryIds(cls)) {
        text += quoted("subsidiarygroupid") + ",";
        ++n;
        // In mode 2 the group column stands alone; otherwise the subsidiary column follows it.
        if (getSession()->getSubsidiaryMode(cls) != 2) {
            text += quoted("subsidiaryid") + ",";
            ++n;
        }
    }
    entry.makeKeyColumnList(text);
    n += static_cast<std::int32_t>(entry.keyColumns.size());
    text += columnNames(cls, entry.classDesc->getTable(), std::string(), n);
    text += ") VALUES (";
    // The last mark is written separately because it takes no comma. A class id, one key and two
    // columns make n 4: three times "?," and then "?)".
    for (std::int32_t i = 1; i < n; ++i) text += "?,";
    text += "?)";
}

std::int32_t NDbStatmInsert::sqlExecute(NBwClassData& data, NBwKey*)
{
    NDbClass& c = *getConnection();
    NBwClDesc& cls = *data.getDesc();
    std::int32_t code = -1;
    // Shared by all tables of the object: each table goes on where the columns of the previous one
    // ended.
    std::int32_t next = cls.getKeyCount();
    const std::vector<NDbSqlCommandInfo*> selected(getSelectedEntries().begin(), getSelectedEntries().end());
    for (std::size_t i = 0; i < selected.size() && i < tableStatements.size(); ++i) {
        const SQLHSTMT stmt = useTable(i);
        const std::string& table = selected[i]->classDesc->getTable();
        std::int32_t parameter = 1;
        if (cls.getHasClassId()) {
            // The text is kept outside this block because the driver reads a bound buffer when the
            // statement is executed, not when it is bound.
            classNameBuffer = getClassDesc()->getName();
            classNameLength = SQL_NTS;
            QYX_TRACE(4, "NDbStatmInsert::sqlExecute(): Cursor(" << handleText(stmt) << ") Binding parameter (1): classid"
                                                                 << " ODBCcType: SQL_C_CHAR" << " sqlType: SQL_CHAR"
                                                                 << " value: '" << classNameBuffer << "'");
            if (!succeeded(c.doSQLBindParameter(stmt, static_cast<SQLUSMALLINT>(parameter), SQL_PARAM_INPUT,
                                                SQL_C_CHAR, SQL_CHAR, classIdLength, 0, classNameBuffer.data(),
                                                classIdLength, &classNameLength)))
                QYX_DB_THROW(NDbException::OdbcFailure);
            ++parameter;
        }
        const std::int32_t mode = subsidiaryModeOf(cls);
        if (mode != 0) {
            auto textOf = [&](const std::string& name) {
                // A class without a subsidiary mode is not searched for the attribute. A missing
                // attribute and a null value both give an empty text.
                const std::int32_t index = cls.getSubsidiaryMode() != 0 ? cls.getAttrIndex(name, 0) : -1;
                SPtr<NBwData> value = index >= 0 ? data.getValue(index) : SPtr<NBwData>();
                return value && !value->isNull() ? value->textValue() : std::string();
            };
            const std::string subsidiaryId = textOf(keySubsidiaryIdName);
            const std::string groupId = textOf(keySubsidiaryGroupIdName);
            // In mode 1 the group id takes a parameter of its own ahead of those bound by the call
            // below, matching its place first in the column list.
            if (mode == 1) {
                groupIdBuffer = groupId;
                groupIdLength = SQL_NTS;
                QYX_TRACE(4, "NDbStatm::bindSubsidiaryIdParameters: Cursor("
                                 << handleText(stmt) << ") Binding parameter (" << parameter << "): subsidiarygroupid"
                                 << " ODBCcType: SQL_C_CHAR" << " sqlType: SQL_CHAR" << " value: '" << groupIdBuffer
                                 << "'");
                if (!succeeded(c.doSQLBindParameter(stmt, static_cast<SQLUSMALLINT>(parameter), SQL_PARAM_INPUT,
                                                    SQL_C_CHAR, SQL_CHAR, subsidiaryIdLength, 0, groupIdBuffer.data(),
                                                    subsidiaryIdLength, &groupIdLength)))
                    QYX_DB_THROW(NDbException::OdbcFailure);
                ++parameter;
            }
            bindSubsidiaryIdParameters(stmt, parameter, subsidiaryId, groupId);
        }
        NDbODBCDataArray binders;
        binders.reserve(static_cast<std::size_t>(cls.getAttrCount()));
        // The keys start again at 0 for each table, since every table's row carries them, while
        // the other columns continue from next.
        for (std::int32_t k = 0; k < cls.getKeyCount(); ++k)
            binders.push_back(setOneAttribute(stmt, parameter++, *data.getValue(k), cls.getAttrInfo(k)));
        forTableColumns(cls, table, next, [&](std::int32_t index) {
            binders.push_back(setOneAttribute(stmt, parameter++, *data.getValue(index), cls.getAttrInfo(index)));
        });
        code = c.doSQLExecute(stmt);
        // An error leaves the loop at once. Rows already inserted into earlier tables are not
        // removed here; that is left to the rollback of the transaction.
        if (code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO) QYX_DB_THROW(NDbException::OdbcFailure);
        if (closeTable() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
        // The binders supply the parameter values, so they must last until the statement has run
        // and is closed.
        freeParameters(binders, stmt);
    }
    return code;
}

// --- Update -----------------------------------------------------------------------------

void NDbStatmUpdate::makeSqlText(NBwClassData& data, const NDbSqlCommandInfo& entry, std::string& text)
{
    NBwClDesc& cls = *data.getDesc();
    text.reserve(1000);
    text = "UPDATE " + entry.physicalTable + " SET ";
    std::int32_t written = 0;
    // The keys are not set, only compared in the WHERE clause, so their marks come after those of
    // the columns. With two columns these are parameters 1 and 2, and the key begins at 3.
    text += columnNames(cls, entry.classDesc->getTable(), "=?", written);
    appendKeyWhere(text, cls, entry, false);
}

void NDbStatmUpdate::collectTables(const SPtr<NBwClDesc>& descriptor)
{
    // The base selection is narrowed to tables with at least one stored column, because an UPDATE
    // with an empty SET list is not valid SQL.
    NDbMultipleStatm::collectTables(descriptor);
    NDbSqlCommandInfoRefs& selected = getSelectedEntries();
    // Going backwards keeps the indexes still to be visited valid after an erase. Only the pointer
    // is removed; the entry stays with its owner.
    for (std::size_t i = selected.size(); i-- > 0;) {
        const std::string& table = selected[i]->classDesc->getTable();
        bool stored = false;
        for (std::int32_t a = descriptor->getKeyCount(); a < descriptor->getAttrCount() && !stored; ++a)
            stored = isStoredColumnOf(*descriptor, a, table);
        if (!stored) selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::int32_t NDbStatmUpdate::sqlExecute(NBwClassData& data, NBwKey* key)
{
    NDbClass& c = *getConnection();
    // The key finds the row and the data supplies the new values, so an update cannot do without a
    // key.
    if (key == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    NBwClDesc& cls = *data.getDesc();
    std::int32_t code = -1;
    std::int32_t next = cls.getKeyCount();
    const std::vector<NDbSqlCommandInfo*> selected(getSelectedEntries().begin(), getSelectedEntries().end());
    for (std::size_t i = 0; i < selected.size() && i < tableStatements.size(); ++i) {
        const SQLHSTMT stmt = useTable(i);
        std::int32_t parameter = 1;
        NDbODBCDataArray binders;
        forTableColumns(cls, selected[i]->classDesc->getTable(), next, [&](std::int32_t index) {
            binders.push_back(setOneAttribute(stmt, parameter++, *data.getValue(index), cls.getAttrInfo(index)));
        });
        NDbODBCDataArray keyBinders;
        // The parameter number now stands just behind the last SET column, where the WHERE clause
        // has its first mark.
        bindParameters(keyBinders, *key, parameter, stmt, 0);
        code = c.doSQLExecute(stmt);
        if (code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO && code != SQL_NO_DATA_FOUND)
            QYX_DB_THROW(NDbException::OdbcFailure);
        if (code != SQL_NO_DATA_FOUND) {
            const std::int32_t rows = touchedRows();
            // A driver may report success for an update that met no row; this gives both cases the
            // same code, and execute answers 2.
            if (rows == 0) code = SQL_NO_DATA_FOUND;
            if (rows == 2) {
                createStatus(1, VxMsgAmbiguousUpdate, keyTextOf(data));
                // The code -1 tells execute that a status is already queued, so it answers 0
                // without throwing. Three rows met, for instance, give 2 from touchedRows and end
                // here.
                code = -1;
            }
        }
        if (closeTable() != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
        freeParameters(binders, stmt);
        keepParameterBinders(keyBinders);
        // Later tables are left alone once the row is missing or ambiguous. The statement has been
        // closed by then, so it can be run again.
        if (code == SQL_NO_DATA_FOUND || code == -1) break;
    }
    return code;
}

// --- Delete -----------------------------------------------------------------------------

void NDbStatmDelete::makeSqlText(NBwClassData& data, const NDbSqlCommandInfo& entry, std::string& text)
{
    text.reserve(200);
    text = "DELETE FROM " + entry.physicalTable;
    appendKeyWhere(text, *data.getDesc(), entry, false);
}

std::int32_t NDbStatmDelete::sqlExecute(NBwClassData& data, NBwKey* key)
{
    NDbClass& c = *getConnection();
    if (key == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    std::int32_t code = -1;
    // A delete binds no columns, so the statements alone are enough and the selected entries are
    // not needed. The key begins at parameter 1 in each of them.
    for (std::size_t i = 0; i < tableStatements.size(); ++i) {
        const SQLHSTMT stmt = useTable(i);
        NDbODBCDataArray binders;
        bindParameters(binders, *key, 1, stmt, 0);
        code = c.doSQLExecute(stmt);
        // The failure is noted and not thrown yet, so that the statement is closed first and can
        // be used again.
        const bool failed = code != SQL_SUCCESS && code != SQL_SUCCESS_WITH_INFO && code != SQL_NO_DATA_FOUND;
        if (code == SQL_SUCCESS) {
            const std::int32_t rows = touchedRows();
            if (rows == 0) code = SQL_NO_DATA_FOUND;
            if (rows == 2) {
                createStatus(1, VxMsgAmbiguousDelete, keyTextOf(data));
                code = -1;
            }
        }
        const SQLRETURN closed = closeTable();
        // A failing command or close is reported: the answer 0 means a
        // failure with its status queued.
        if (failed) QYX_DB_THROW(NDbException::OdbcFailure);
        // A missing or ambiguous row ends the walk before the remaining tables are touched.
        if (code != SQL_SUCCESS) return code;
        if (closed != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
        freeParameters(binders, stmt);
    }
    return code;
}

std::int32_t NDbStatmDelete::removeObject(const std::string& className, NBwClassData& data, NBwKey& key)
{
    enterAsCurrent();
    NDbClass* c = getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    const std::string& ownName = getClassDesc()->getName();
    std::string name = className;
    if (name.empty()) {
        // The class of the row is read from the database unless exactly one statement is prepared.
        // Before the first preparation the number is 0, so it is read then as well.
        if (getClassDesc()->getHasClassId() && tableStatements.size() != 1) {
            std::vector<SPtr<NBwData>> keyValues;
            for (std::int32_t k = 0; k < key.getKeyCount(); ++k) keyValues.push_back(key.getValue(k));
            const SQLRETURN rc = readClassId(name, keyValues);
            // A key without a row gives the same answer 2 as a delete that meets none.
            if (rc == SQL_NO_DATA_FOUND) return 2;
            if (rc != SQL_SUCCESS) return 0;
        } else {
            name = ownName;
        }
    }
    // Only a class found here can send the delete elsewhere; a name given by the caller keeps it
    // in this statement.
    if (className.empty() && name != ownName) {
        // The row belongs to another class of the hierarchy: its set deletes
        // the rows of all its tables.
        NBwSessionLink* core = getClassDesc()->getSession();
        if (core == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
        const SPtr<NBwClDesc> rowClass = core->getClassPool().getClassDescriptor(name);
        SPtr<NDbStatmSet> set = c->getStatmSet(rowClass);
        // The name found is passed on, so the other set receives the class of the row and not an
        // empty name.
        return set->deleteByKey(key, name);
    }
    // The data supplies the class description for the texts; the rows themselves are found by the
    // key alone.
    if (tableStatements.empty()) prepareTables(data);
    const std::int32_t rc = sqlExecute(data, &key);
    return rc == SQL_SUCCESS ? 1 : rc == SQL_NO_DATA_FOUND ? 2 : 0;
}
