// The single-row statements: read by key, next key and optimistic count.
#include "odbc/single_statements.h"

#include <limits>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "odbc/binders.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/session_link.h"
#include "odbc/statement_set.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbSingleStatm, NDbStatm, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmGetObjById, NDbSingleStatm, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmNextKey, NDbSingleStatm, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatmTransCount, NDbSingleStatm, 0xFFFF)

NDbSingleStatm::NDbSingleStatm(NDbSessionLink* session, SQLHDBC hdbc, const SPtr<NBwClDesc>& descriptor,
                               NDbStatmSet* statmSet)
    : NDbStatm(session, hdbc, descriptor, statmSet)
{
}

NDbSingleStatm::~NDbSingleStatm()
{
    NDbClass* c = getConnection();
    // Without a handle there is nothing to drop, and without a connection there is nothing to drop
    // it through.
    if (getHstmt() == SQL_NULL_HSTMT || c == nullptr) return;
    // The binders go with the base after the handle; nothing may write
    // into them then.
    releaseBinders();
    parameterBinders.clear();
    if (!succeeded(c->dropStatm(*this))) QYX_TRACE(2, "NDbSingleStatm::~NDbSingleStatm(): Dropping the statement failed");
    // Clears the stored handle even after a failed drop, so that nothing uses it again.
    getHstmt() = SQL_NULL_HSTMT;
}

// The initializers depend on each other: the alias is looked up in the query, and the entry needs
// both owner and alias. Members are initialized in the order the struct declares them, so moving
// one there would read another before it exists.
NDbClassTable::NDbClassTable(NDbClass& connection, NDbSessionLink* session, const SPtr<NBwClDesc>& statementClass,
                             const SPtr<NBwClDesc>& tableClass)
    : owner(tableClass), query(std::make_unique<NBaSelInfo>(statementClass, 2, 1, 0)),
      alias(query->getMainFromElt()->getAlias(*query, *owner)), entry(connection, session, owner, alias)
{
}

// Defined here because the unique_ptr needs the complete NBaSelInfo to delete it.
NDbClassTable::~NDbClassTable() = default;

SPtr<NBwClDesc> NDbSingleStatm::definingClass(const NBwAttrInfo& attribute) const
{
    // An attribute that names no owner is taken to belong to the statement's own class.
    return attribute.getOwnerDesc() != nullptr ? SPtr<NBwClDesc>(attribute.getOwnerDesc()) : getClassDesc();
}

SPtr<NBwClDesc> NDbSingleStatm::rootClass() const
{
    // Climbs until a class has no parent; a root class yields itself, and a missing class yields
    // null.
    SPtr<NBwClDesc> root = getClassDesc();
    while (root && root->getParent()) root = root->getParent();
    return root;
}

void NDbSingleStatm::allocateAndPrepare(const std::string& text)
{
    // The connection is not checked here, so callers must have made sure there is one.
    NDbClass& c = *getConnection();
    if (!succeeded(c.allocStmt(getHstmt()))) QYX_DB_THROW(NDbException::OdbcFailure);
    // Stricter than the allocation above: SQL_SUCCESS_WITH_INFO from the prepare also counts as a
    // failure.
    if (c.prepareStmt(getHstmt(), text) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
}

void NDbSingleStatm::closeCursor()
{
    // SQL_CLOSE discards pending rows only; the prepared text and the bound columns stay for the
    // next execution.
    const SQLRETURN rc = getConnection()->doSQLFreeStmt(getHstmt(), SQL_CLOSE);
    // The position is reset before the result is judged, so it no longer points into the old
    // rowset even when the close throws.
    currentRow = 0;
    lastPosition = 0;
    firstRowOfRowset = 0;
    rowsInRowset = 0;
    if (rc != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
}

// --- Read by key -------------------------------------------------------------------

void NDbSingleStatm::prepareSelect(NBwKey&)
{
    if (getConnection() == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    // The prepared SELECT serves every key of the set, so it reads the
    // statement's class with the hierarchy below it.
    NBaSelInfo query(getClassDesc(), 2, 1, 0);
    std::string sql;
    // A nonzero result means the text already has a WHERE, so the key condition must be joined
    // with AND.
    const std::int32_t where = makeSelect(sql, query, std::string());
    sql += where ? " AND " : " WHERE ";
    makeKeyCondition(sql, getTableEntries());
    allocateAndPrepare(sql);
    // Kept only after a successful prepare; checkDescription prepares this same text again.
    selectText = sql;
}

void NDbSingleStatm::prepare(NBwKey& key)
{
    prepareSelect(key);
    // Binding happens once for each prepared handle; later executions fetch into the same buffers.
    if (bindColumns() != 0) QYX_DB_THROW(NDbException::OdbcFailure);
}

void NDbSingleStatm::makeSqlText(NBwClassData&, NBwKey&, std::string&) {}

std::int32_t NDbSingleStatm::sqlExecute(NBwClassData&, NBwKey&) { return 0; }

std::int32_t NDbSingleStatm::execute(SPtr<NBwClassData>& data, NBwKey& key)
{
    enterAsCurrent();
    NDbClass* c = getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    // Only the first read pays for building and preparing the SELECT. Later reads bind the new
    // key's values to the same statement.
    if (getHstmt() == SQL_NULL_HSTMT) prepare(key);
    bindParameters(parameterBinders, key, 1, getHstmt(), 0);
    if (c->doSQLExecute(getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    SQLULEN rows = 0;
    const SQLRETURN rc = c->doSQLExtendedFetch(getHstmt(), SQL_FETCH_NEXT, 0, &rows, getRowStatus().data());
    // SQL_SUCCESS_WITH_INFO, which a truncated column gives, is refused, so no record is built
    // from a cut value.
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA_FOUND) QYX_DB_THROW(NDbException::DatabaseFailure);
    std::int32_t result = 2;
    if (rc == SQL_SUCCESS) {
        makeClassData(getSelectMode(), key.getDesc(), data, 0);
        // Derived values are set on the record just made, so this must follow makeClassData.
        if (setDerivedValues(*data, 0) != 0) QYX_DB_THROW(NDbException::DatabaseFailure);
        result = 1;
    }
    // An open cursor would make the next SQLExecute on this handle fail, so it is closed even when
    // no row was found. The parameter binders are freed after that, as each call binds its own.
    closeCursor();
    freeKeyParameters();
    return result;
}

std::int32_t NDbSingleStatm::checkDescription(NBwKey& key)
{
    enterAsCurrent();
    if (getHstmt() == SQL_NULL_HSTMT) {
        prepare(key);
    } else if (getConnection()->doSQLPrepare(getHstmt(), selectText) != SQL_SUCCESS) {
        // psqlODBC describes no statement that ran and was closed; the same
        // text prepared again on the handle keeps its bound columns.
        QYX_DB_THROW(NDbException::OdbcFailure);
    }
    // Turns the column check into the result codes: 0 differences gives 1, anything else gives 2.
    return checkColumns() == 0 ? 1 : 2;
}

// The new handle is stored in this object's getHstmt(), so call it on a statement that holds no
// handle yet.
std::int32_t NDbSingleStatm::describeResult(const SPtr<NBwClDesc>& descriptor, NDbDynBindInfoMap& map)
{
    NDbClass* c = getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    NBaSelInfo query(descriptor, 2, 1, 0);
    std::string sql;
    const std::int32_t where = makeSelect(sql, query, std::string());
    enterAsCurrent();
    sql += where ? " AND " : " WHERE ";
    // A condition no row meets: the text has the class's full column list but could not return
    // data, and it needs no key parameters.
    sql += "1=2";
    allocateAndPrepare(sql);
    // When this throws, the handle is still stored and the destructor drops it.
    if (describeColumns(map) != 0) QYX_DB_THROW(NDbException::OdbcFailure);
    if (!succeeded(c->dropStatm(*this))) QYX_DB_THROW(NDbException::OdbcFailure);
    return 1;
}

// --- Next key ------------------------------------------------------------------------

void NDbStatmNextKey::makeSqlText(NBwClassData&, NBwKey&, std::string& text)
{
    NDbClass& c = *getConnection();
    // The root's table holds the keys of every class of the hierarchy.
    const NDbClassTable table(c, getSession(), getClassDesc(), rootClass());
    const NDbSqlCommandInfo& entry = table.entry;
    const std::string& alias = table.alias;
    const std::size_t keys = entry.keyColumns.size();
    std::string conditions;
    // The subsidiary condition comes first in the text, so its parameter markers precede those of
    // the key columns.
    if (getSession() != nullptr && getSession()->hasSubsidiaryIds(*getClassDesc()))
        makeSubsidiaryClause(conditions, *getClassDesc(), std::string(), 1);
    // Writing k + 1 < keys avoids keys - 1, which would wrap to a huge number for an empty list.
    // The last column is left out because its maximum is what the query asks for.
    for (std::size_t k = 0; k + 1 < keys; ++k) {
        if (!conditions.empty()) conditions += " AND ";
        conditions += entry.keyColumns[k] + "=?";
    }
    // With key columns A, B and C, table T and alias X, and no subsidiaries, the text is "SELECT
    // MAX(C) FROM T X WHERE A=? AND B=?".
    text = "SELECT MAX(" + (keys > 0 ? entry.keyColumns.back() : std::string()) + ") FROM " + entry.physicalTable +
           " " + alias;
    if (!conditions.empty()) text += " WHERE " + conditions;
}

std::int32_t NDbStatmNextKey::execute(SPtr<NBwClassData>& data, NBwKey& key)
{
    enterAsCurrent();
    NDbClass* c = getConnection();
    // Unlike the read by key, this needs an existing record in the slot, because the new key value
    // is written into it.
    if (c == nullptr || !data) QYX_DB_THROW(NDbException::DatabaseFailure);
    const NBwClDesc& cls = *getClassDesc();
    const std::int32_t keyCount = cls.getKeyCount();
    if (keyCount < 1) QYX_DB_THROW(NDbException::DatabaseFailure);
    if (getHstmt() == SQL_NULL_HSTMT) {
        std::string sql;
        makeSqlText(*data, key, sql);
        allocateAndPrepare(sql);
        releaseBinders();
        // The query yields a single row, so one status element is enough.
        getRowStatus().assign(1, 0);
        NDbODBCData* binder = nullptr;
        // The maximum has the type of the last key attribute, so result column 1 is bound as that
        // attribute.
        if (!succeeded(doBind(cls.getAttrInfo(keyCount - 1), 1, binder))) QYX_DB_THROW(NDbException::OdbcFailure);
    }
    if (keyCount > 1) {
        // Leaves out the last key attribute, which has no marker in the text: a key of three
        // attributes passes 2.
        bindParameters(parameterBinders, key, 1, getHstmt(), keyCount - 1);
    } else if (getSession() != nullptr && getSession()->hasSubsidiaryIds(*getClassDesc())) {
        // A one-column key has no key conditions, so only the subsidiary clause can hold markers.
        // An id the key's class does not have, or a null one, is sent as empty text.
        auto textOf = [&](const std::string& name) {
            const std::int32_t index = key.getDesc()->getAttrIndex(name, 0);
            SPtr<NBwData> value = index >= 0 ? key.getValue(index) : SPtr<NBwData>();
            return value && !value->isNull() ? value->textValue() : std::string();
        };
        std::int32_t parameter = 1;
        bindSubsidiaryIdParameters(getHstmt(), parameter, textOf(keySubsidiaryIdName), textOf(keySubsidiaryGroupIdName),
                                   true);
    }
    const std::int32_t rc = sqlExecute(*data, key);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA_FOUND)
        QYX_DB_THROW(NDbException::OdbcFailure);
    return rc == SQL_NO_DATA_FOUND ? 2 : 1;
}

// Works from the right like adding by hand, carrying past each "9": "0199" becomes "0200" and " 9"
// becomes "10". An empty text skips the loop and stays empty.
void NDbStatmNextKey::incrementText(std::string& text)
{
    std::size_t i = text.size();
    while (i > 0) {
        char& ch = text[--i];
        if (ch == ' ' || ch == '0') {
            ch = '1';
            return;
        }
        if (ch >= '1' && ch <= '8') {
            ++ch;
            return;
        }
        // Only characters the carry reaches are checked, so "A1" becomes "A2" while "A9" raises
        // the error.
        if (ch != '9') raiseError(VxMsgBadNumericString);
        ch = '0';
    }
    // Every character was "9": one more digit would be needed.
    if (!text.empty()) raiseError(VxMsgOverflow);
}

std::int32_t NDbStatmNextKey::sqlExecute(NBwClassData& data, NBwKey&)
{
    NDbClass& c = *getConnection();
    const NBwClDesc& cls = *getClassDesc();
    // The key attributes come first in the class, so this index is the last of them.
    const std::int32_t last = cls.getKeyCount() - 1;
    const SPtr<NBwAttrInfo> attribute = data.getDesc()->getAttrInfo(last);
    const std::int32_t type = attribute->getDomainType();
    if (c.doSQLExecute(getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    const SQLRETURN fetched = c.doSQLFetch(getHstmt());
    if (fetched != SQL_SUCCESS && fetched != SQL_NO_DATA_FOUND) QYX_DB_THROW(NDbException::OdbcFailure);
    if (fetched == SQL_SUCCESS) {
        setValueFromColumn(data, last, 1, 0);
    } else {
        // With no row the count starts from zero. A text key gets zeros over its full length, so
        // length 4 gives "0000" and then "0001"; a negative length is treated as 0.
        data.setValidated(last, type == domTypeText ? std::string(static_cast<std::size_t>(std::max(
                                                                      attribute->getLength(), 0)),
                                                                  '0')
                                                    : std::string("0"));
    }
    // Closed before the increment, which may raise an error; the statement can then be executed
    // again afterwards.
    closeCursor();
    freeKeyParameters();
    switch (type) {
    case domTypeText: {
        // Increments a copy, so an error leaves the record's text as it was fetched.
        std::string text = data.getText(last);
        incrementText(text);
        data.setValidated(last, text);
        break;
    }
    case domTypeInteger: {
        const std::int32_t value = data.getInt32(last);
        // Tested before adding, because overflow of a signed integer is undefined in C++.
        if (value == std::numeric_limits<std::int32_t>::max()) raiseError(VxMsgOverflow);
        data.setInt32(last, value + 1);
        break;
    }
    case domTypeDecimal:
    case domTypeCurrency: data.setBCD(last, data.getBCD(last) + G_Bcd(1)); break;
    default: break;
    }
    return SQL_SUCCESS;
}

// --- Optimistic count -------------------------------------------------------------------

std::int32_t NDbStatmTransCount::execute(NBwKey& key, const SPtr<NBwAttrInfo>& countAttribute, std::int32_t& count)
{
    enterAsCurrent();
    NDbClass* c = getConnection();
    if (c == nullptr || !countAttribute) QYX_DB_THROW(NDbException::DatabaseFailure);
    std::int32_t result = 1;
    // The SELECT and its binder are made for the attribute of the first call and reused later, so
    // one statement object must be given the same count attribute each time.
    if (getHstmt() == SQL_NULL_HSTMT) {
        // The table of the class that defines the count column holds it.
        const NDbClassTable table(*c, getSession(), getClassDesc(), definingClass(*countAttribute));
        std::string sql;
        sql.reserve(200);
        sql = "SELECT " + quoted(countAttribute->getColumn()) + " FROM " + table.entry.physicalTable + " " +
              table.alias;
        appendKeyWhere(sql, *key.getDesc(), table.entry, true);
        allocateAndPrepare(sql);
        releaseBinders();
        getRowStatus().assign(1, 0);
        countBinder = nullptr;
        // The binder pointer is kept in the object because later calls skip this block and still
        // read the count through it.
        if (!succeeded(doBind(countAttribute, 1, countBinder))) QYX_DB_THROW(NDbException::OdbcFailure);
    }
    bindParameters(parameterBinders, key, 1, getHstmt(), 0);
    if (c->doSQLExecute(getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    const SQLRETURN fetched = c->doSQLFetch(getHstmt());
    if (fetched != SQL_SUCCESS && fetched != SQL_NO_DATA_FOUND) QYX_DB_THROW(NDbException::OdbcFailure);
    if (fetched == SQL_NO_DATA_FOUND) {
        // No row is a normal outcome, not an error; the caller's count is left alone.
        result = 2;
    } else if (countBinder != nullptr) {
        // A NULL count is the attribute's default, 0.
        SPtr<NBwData> value = NBwData::make(countAttribute);
        // Converts row 0 of the bound buffer into a value of the attribute's type, which also
        // carries whether the column was NULL.
        countBinder->toValue(*value, 0);
        count = value->isNull() ? 0 : value->int32Value();
    }
    // Reached with or without a row, so the next call can execute the same handle.
    closeCursor();
    // When no row was found this traces the value the caller passed in.
    QYX_TRACE(2, "NDbStatmTransCount::execute(): retrieved: " << count);
    freeKeyParameters();
    return result;
}
