// Binding result columns and parameters of a statement, rows into class
// data, and the described columns against the dictionary.
#include <algorithm>

#include "foundation/date_text.h"
#include "foundation/property.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "odbc/binders.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/session_link.h"
#include "odbc/statement.h"
#include "odbc/statement_set.h"

namespace {

// Both widths count the terminating null that ODBC writes after character data: 20 + 1 and 3 + 1.
constexpr std::int32_t classIdWidth = 21;    // a class name of at most 20 characters
constexpr std::int32_t subsidiaryWidth = 4;  // ids of at most 3 characters
// checkColumns reports a longer name: 18 characters pass, 19 queue a status.
constexpr std::size_t maxColumnName = 18;

// A property that is missing, fails to load or holds 0 gives the same answer, 0. checkColumns
// reads 0 as "nothing to compare", so such an attribute passes its precision or scale test.
std::int32_t intProperty(NBwAttrInfo& attribute, std::int32_t id)
{
    SPtr<NBaPropRes> result;
    if (attribute.getProperty(id, result, std::string()) != 0 || !result) return 0;
    return result->getInt32();
}

// A missing property gives an empty text, not an error; checkColumns measures the database format
// of dates and times through it.
std::string textProperty(NBwAttrInfo& attribute, std::int32_t id)
{
    std::string text;
    SPtr<NBaPropRes> result;
    if (attribute.getProperty(id, result, std::string()) == 0 && result) result->getString(text);
    return text;
}

}  // namespace

// For modes 0 to 4 the sum must equal what bindColumns binds before the keys, because row reading
// and describing find their columns from it. A class with a class id in mode 3 gives 1 + 2 = 3, so
// its first key is column 4; without a class id in mode 2 the base is 1.
std::int32_t NDbStatm::columnBase()
{
    std::int32_t base = classDesc->getHasClassId() ? 1 : 0;
    const std::int32_t mode = subsidiaryModeOf(*classDesc);
    if (mode == 1 || mode == 3 || mode == 4) base += 2;
    if (mode == 2) base += 1;
    return base;
}

void NDbStatm::releaseBinders()
{
    // The driver must not write into buffers that are going.
    // A handle of a lost link died with it.
    if (!binders.empty() && hstmt != SQL_NULL_HSTMT && getConnection() != nullptr &&
        getConnection()->getLinkNumber() == linkNumber)
        getConnection()->odbc().freeStmt(hstmt, SQL_UNBIND);
    binders.clear();
    // Without row statuses setDerivedValues throws for every row number, so no row can be read
    // from released binders.
    rowStatus.clear();
}

// Columns count from 1; a column of 0 would wrap to a huge index. Places skipped by the growth
// stay null, and the readers test for that. A binder already at the place is destroyed here, so
// the driver has to be given the new buffer before this call, as the callers do.
void NDbStatm::storeBinder(std::int32_t column, std::unique_ptr<NDbODBCData> binder)
{
    const auto at = static_cast<std::size_t>(column - 1);
    if (binders.size() <= at) binders.resize(at + 1);
    binders[at] = std::move(binder);
}

// Binding goes by position, so the order here must be that of the SELECT list: class id, group id,
// subsidiary id, keys, then the own columns entry by entry. setDerivedValues and forEachAttrColumn
// count columns in the same way; a change of order has to be made in all of them. The table
// entries must be filled before the call.
std::int32_t NDbStatm::bindColumns()
{
    enterAsCurrent();
    releaseBinders();
    // One status per row of the rowset, and at least one when the size is 0 or less. The start
    // value 0 is SQL_ROW_SUCCESS, the status setDerivedValues asks for.
    rowStatus.assign(static_cast<std::size_t>(std::max(rowsetSize, 1)), 0);
    // The three extra places are for the class id and the two subsidiary columns.
    binders.reserve(static_cast<std::size_t>(classDesc->getAttrCount() + 3));
    std::int32_t column = 0;
    if (classDesc->getHasClassId()) bindClassId(++column);
    const std::int32_t mode = subsidiaryModeOf(*classDesc);
    // The first of these columns is the group id and the second the subsidiary id, which is how
    // makeClassData reads them. Mode 2 has the group id alone.
    if (mode != 0) {
        bindSubsidiaryId(++column);
        if (mode != 2) bindSubsidiaryId(++column);
    }
    NDbODBCData* binder = nullptr;
    for (std::int32_t k = 0; k < classDesc->getKeyCount(); ++k) doBind(classDesc->getAttrInfo(k), ++column, binder);
    for (auto& entry : tableEntries) {
        const NBwClDesc& cls = *entry->classDesc;
        // An entry binds the attributes of its own class's range; inherited ones come from the
        // ancestors' entries, and keys were bound above.
        for (std::int32_t i = NDbSqlCommandInfo::rangeBegin(cls); i < NDbSqlCommandInfo::rangeEnd(cls); ++i) {
            if (NDbSqlCommandInfo::isStoredOwnAttr(cls, i)) doBind(cls.getAttrInfo(i), ++column, binder);
        }
    }
    binders.resize(static_cast<std::size_t>(column));
    return 0;
}

// Creates a binder with room for the whole rowset and gives its addresses to the driver. The
// statement owns the binder; the pointer handed back is borrowed and ends with releaseBinders or a
// new binding of the column. On failure this throws, nothing is stored and the caller's pointer
// keeps its old value.
SQLRETURN NDbStatm::doBind(const SPtr<NBwAttrInfo>& attribute, std::int32_t column, NDbODBCData*& binder)
{
    NDbClass& c = connection();
    SQLSMALLINT sqlType = 0;
    SQLSMALLINT cType = 0;
    SQLULEN precision = 0;
    SQLSMALLINT scale = 0;
    SQLLEN bufferLength = 0;
    std::unique_ptr<NDbODBCData> made =
        NDbODBCData::create(c, *attribute, sqlType, cType, precision, scale, bufferLength, rowsetSize);
    if (!made) QYX_DB_THROW(NDbException::DatabaseFailure);
    QYX_TRACE(4, "NDbStatm::doBind(): Cursor(" << handleText(hstmt) << ") Binding column (" << column
                                               << "): " << attribute->getName() << ", " << attribute->getColumn()
                                               << "\n cType:" << NDbODBCData::cTypeName(cType)
                                               << "\n ODBCcType/fCType:" << cType << "\n dataAddress/rgbValue:"
                                               << made->address(0) << "\n precision/cbValueMax:" << bufferLength
                                               << "\n pcbValue:" << static_cast<void*>(made->indicators()));
    // The driver keeps these raw addresses and writes to them at each fetch. Storing the binder
    // afterwards moves the unique_ptr, not the object, so they stay valid.
    const SQLRETURN rc = c.doSQLBindCol(hstmt, static_cast<SQLUSMALLINT>(column), cType, made->address(0),
                                        bufferLength, made->indicators());
    if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
    binder = made.get();
    storeBinder(column, std::move(made));
    return rc;
}

// The stride is passed as the buffer length, so that the driver steps from one row's text to the
// next. The caller must store the binder returned, since the driver already holds its address.
std::unique_ptr<NDbODBCData> NDbStatm::bindTextColumn(std::int32_t column, std::int32_t width)
{
    auto binder = std::make_unique<NDbODBCChar>(rowsetSize, width, false);
    const SQLRETURN rc = connection().doSQLBindCol(hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR,
                                                   binder->address(0), binder->getStride(), binder->indicators());
    if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
    return binder;
}

// bindColumns calls this for column 1, and setClassTypeValue relies on that by reading binder 0.
std::int32_t NDbStatm::bindClassId(std::int32_t column)
{
    storeBinder(column, bindTextColumn(column, classIdWidth));
    QYX_TRACE(4, "NDbStatm::bindClassId(): Cursor(" << handleText(hstmt) << ") Bound column (" << column
                                                    << "): " << "classid");
    return 0;
}

// Serves the group id as well as the subsidiary id; which of them a binder holds follows from its
// column alone.
std::int32_t NDbStatm::bindSubsidiaryId(std::int32_t column)
{
    storeBinder(column, bindTextColumn(column, subsidiaryWidth));
    QYX_TRACE(4, "NDbStatm::bindSubsidiaryId(): Cursor(" << handleText(hstmt) << ") Bound column (" << column
                                                         << "): " << "subsidiary[group]id");
    return 0;
}

// --- Rows ----------------------------------------------------------------------------

namespace {

// The text of a class id or subsidiary binder's row; NULL throws.
std::string idText(const NDbODBCDataArray& binders, std::int32_t index, std::int32_t row)
{
    if (index < 0 || static_cast<std::size_t>(index) >= binders.size() || !binders[static_cast<std::size_t>(index)])
        QYX_DB_THROW(NDbException::DatabaseFailure);
    // A binder of another kind gives null here and throws below, so a wrong index that hits a key
    // or value column of another type is noticed instead of read as an id.
    auto* binder = dynamic_cast<NDbODBCChar*>(binders[static_cast<std::size_t>(index)].get());
    if (binder == nullptr || row < 0 || row >= binder->getRowCount() || binder->indicatorOf(row) == SQL_NULL_DATA)
        QYX_DB_THROW(NDbException::DatabaseFailure);
    std::string text = binder->text(row);
    // CHAR columns come back padded with blanks, and makeClassData looks the class up by this
    // text, so the padding has to go.
    trimTrailing(text, ' ');
    return text;
}

}  // namespace

// Binder 0 holds a class id only when the class has one; without it the first binder is a
// subsidiary or key column. makeClassData tests this before the call.
void NDbStatm::setClassTypeValue(std::string& text, std::int32_t row)
{
    text = idText(binders, 0, row);
    QYX_TRACE(6, "NDbStatm::setClassTypeValue(): classid set to: " << text);
}

// The index counts from 0 and is thus one less than the column number.
void NDbStatm::setSubsidiaryId(std::int32_t binderIndex, std::string& text, std::int32_t row)
{
    text = idText(binders, binderIndex, row);
    QYX_TRACE(6, "NDbStatm::setSubsidiaryId(): subsidiary[Group]Id set to: " << text);
}

// Rows of a view come from the columns of its base class, so the class id and the subsidiary mode
// are taken from the parent, while the record is made for the view.
void NDbStatm::makeClassData(std::int32_t mode, const SPtr<NBwClDesc>& descriptor, SPtr<NBwClassData>& data,
                             std::int32_t row)
{
    const bool view = descriptor->getViewMainDesc() != nullptr;
    NBwClDesc& cls = view && descriptor->getParent() ? *descriptor->getParent() : *descriptor;
    std::string groupId;
    std::string subsidiaryId;
    const std::int32_t subsidiaryMode = subsidiaryModeOf(cls);
    if (subsidiaryMode != 0) {
        // With a class id the group id is binder 1 and the subsidiary id binder 2; without one
        // they are binders 0 and 1.
        const std::int32_t first = cls.getHasClassId() ? 1 : 0;
        setSubsidiaryId(first, groupId, row);
        if (subsidiaryMode != 2) setSubsidiaryId(first + 1, subsidiaryId, row);
    }
    // When the row's class is not read, the record gets the class that was asked for, even if the
    // row belongs to a subclass.
    if (!cls.getHasClassId() || (mode != 1 && mode != 3)) {
        data = new NBwClassData(descriptor, subsidiaryId, groupId);
        return;
    }
    std::string className;
    setClassTypeValue(className, row);
    // A view record needs the row's class as seen through the view: class id "B" with the main
    // class "V" asks the pool for "B|V".
    if (view) className += "|" + descriptor->getViewMainDesc()->getName();
    SPtr<NBwClDesc> rowClass = cls.getSession()->getClassPool().getClassDescriptor(className);
    data = new NBwClassData(rowClass, subsidiaryId, groupId);
}

// Fills the record from one fetched row: the keys first, then the own columns of each table from
// the root down to the record's class. Any row status other than SQL_ROW_SUCCESS throws, so rows
// that are missing, deleted or in error never reach a record.
std::int32_t NDbStatm::setDerivedValues(NBwClassData& data, std::int32_t row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= rowStatus.size() ||
        rowStatus[static_cast<std::size_t>(row)] != SQL_ROW_SUCCESS)
        QYX_DB_THROW(NDbException::DatabaseFailure);
    NBwClDesc& cls = *data.getDesc();
    // The entry chain of the record's class, walked root first.
    derivedChain.clear();
    // The table entries know a view by its main class, so the chain starts from there; for other
    // classes it starts from the record's class.
    const NBwClDesc* start = cls.getViewMainDesc() != nullptr ? cls.getViewMainDesc() : &cls;
    // Follows parentEntry up to the root, whose value is -1. The chain is therefore leaf first and
    // is walked backwards below.
    for (std::int32_t e = findEntry(tableEntries, *start); e >= 0;
         e = tableEntries[static_cast<std::size_t>(e)]->parentEntry) {
        derivedChain.push_back(e);
    }
    const std::int32_t b = columnBase();
    const std::int32_t keys = cls.getKeyCount();
    // Keys sit directly after the base: with base 3, key 0 is column 4 and key 1 is column 5.
    for (std::int32_t i = 0; i < keys; ++i) setValueFromColumn(data, i, b + 1 + i, row);
    for (auto link = derivedChain.rbegin(); link != derivedChain.rend(); ++link) {
        const NDbSqlCommandInfo& entry = *tableEntries[static_cast<std::size_t>(*link)];
        const NBwClDesc& owner = *entry.classDesc;
        const bool everyAttr = entry.ownColumnCount + entry.otherAttrCount + keys == cls.getAttrCount();
        // Column positions count from 1 over the own columns of all entries. With base 3 and two
        // keys, bindColumns puts the first own column at 6, which is position 1 + 3 + 2. The
        // position moves on with each attribute read, so the attributes taken here must be those
        // bound for this entry, in the same order.
        std::int32_t j = entry.firstColumnPosition;
        const std::int32_t end = NDbSqlCommandInfo::rangeEnd(owner);
        for (std::int32_t i = NDbSqlCommandInfo::rangeBegin(owner); i < end; ++i) {
            if (everyAttr || NDbSqlCommandInfo::isStoredOwnAttr(owner, i)) {
                setValueFromColumn(data, i, j + b + keys, row);
                ++j;
            }
        }
    }
    return 0;
}

namespace {

// The value read, traced apart from the reading itself.
[[gnu::noinline]] void traceValueRead(NBwData& value)
{
    QYX_TRACE(10, "NDbStatm::setValueFromColumn(): " << value.attribute->getName() << ": "
                                                    << (value.isNull() ? std::string("NULL") : value.textValue()));
}

}  // namespace

// The attribute index addresses the record and counts from 0; the column addresses the result set
// and counts from 1. They differ by the columns before the keys and by attributes that have no
// column. A column without a binder or an index without a value throws before anything is
// converted.
void NDbStatm::setValueFromColumn(NBwClassData& data, std::int32_t attrIndex, std::int32_t column, std::int32_t row)
{
    if (column < 1 || static_cast<std::size_t>(column) > binders.size() ||
        !binders[static_cast<std::size_t>(column - 1)])
        QYX_DB_THROW(NDbException::DatabaseFailure);
    NBwData* value = data.getValues().elementAt(attrIndex).get();
    if (value == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    binders[static_cast<std::size_t>(column - 1)]->toValue(*value, row);
    // The statistic is optional: without a session the value is still set and just not counted.
    if (NBwSessionLink* core = data.getDesc()->getSession()) core->countStatistic(VxTotalGetAttributes);
    // The level is tested here so that the call, and the text it builds, is spared for each value
    // of each row at lower levels.
    if (NBaTrace::levelSetting >= 10) traceValueRead(*value);
}


// --- Parameters ------------------------------------------------------------------------

void NDbStatm::bindParameters(NDbODBCDataArray& parameterBinders, NBwClassData& data, std::int32_t firstParameter,
                              SQLHSTMT stmt, std::int32_t count)
{
    bindValueParameters(parameterBinders, *data.getDesc(), data.getValues(), firstParameter, stmt,
                        count > 0 ? count : data.getValueCount());
}

void NDbStatm::bindParameters(NDbODBCDataArray& parameterBinders, NBwKey& key, std::int32_t firstParameter,
                              SQLHSTMT stmt, std::int32_t count)
{
    // The values are dereferenced in the next call, so a key without them is refused first.
    if (key.getValues() == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    bindValueParameters(parameterBinders, *key.getDesc(), *key.getValues(), firstParameter, stmt,
                        count > 0 ? count : key.getKeyCount());
}

void NDbStatm::bindValueParameters(NDbODBCDataArray& parameterBinders, NBwClDesc& cls,
                                   const NBwDataSPtrArray& values, std::int32_t firstParameter, SQLHSTMT stmt,
                                   std::int32_t count)
{
    // Parameters bound to the binders that are replaced are unbound first.
    if (!parameterBinders.empty() && stmt != SQL_NULL_HSTMT) connection().odbc().freeStmt(stmt, SQL_RESET_PARAMS);
    // The markers of the subsidiary clause come before those of the values. The id binding moves
    // this number on for each part it binds: starting at 1 with both ids bound, the first value is
    // parameter 3.
    std::int32_t parameter = firstParameter;
    // An index outside the record, a missing value and a NULL all give an empty text.
    auto textAt = [&](std::int32_t index) {
        if (index < 0 || index >= values.getSize()) return std::string();
        SPtr<NBwData> value = values.getAt(index);
        return value && !value->isNull() ? value->textValue() : std::string();
    };
    // Whether markers exist depends on the statement's class, while the ids come from the record's
    // class. If that class has no subsidiary mode, empty ids are bound so that the markers still
    // get their parameters.
    if (subsidiaryModeOf(*classDesc) != 0) {
        std::string subsidiaryId;
        std::string groupId;
        if (cls.getSubsidiaryMode() != 0) {
            subsidiaryId = textAt(cls.getAttrIndex("subsidiaryid", 0));
            groupId = textAt(cls.getAttrIndex("subsidiarygroupid", 0));
        }
        bindSubsidiaryIdParameters(stmt, parameter, subsidiaryId, groupId, true);
    }
    // A record without the values asked for cannot be bound.
    bool complete = count <= values.getSize();
    // All values are tested before the first is bound. A count beyond the record's size skips the
    // loop, so no element past the end is read.
    for (std::int32_t i = 0; complete && i < count; ++i) {
        const SPtr<NBwData> value = values.getAt(i);
        complete = value != nullptr && value->attribute != nullptr;
    }
    if (!complete) {
        QYX_TRACE(2, "NDbStatm::bindParameters(): Record lacks values to bind: " << count);
        QYX_DB_THROW(NDbException::DatabaseFailure);
    }
    // Has to come after the unbinding above and before the loop below: setOneAttribute can reuse a
    // binder only once it is back in its slot as the spare.
    keepParameterBinders(parameterBinders);
    parameterBinders.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        SPtr<NBwData> value = values.getAt(i);
        // The numbers rise by one per value, which the search in keepParameterBinders takes
        // advantage of.
        parameterBinders[static_cast<std::size_t>(i)] = setOneAttribute(stmt, parameter++, *value, value->attribute);
    }
}

void NDbStatm::freeParameters(NDbODBCDataArray& parameterBinders, SQLHSTMT stmt)
{
    // SQL_RESET_PARAMS unbinds all parameters of the handle, the subsidiary ids included. Without
    // a handle or connection there is nothing to unbind, yet the binders still go back to their
    // slots.
    if (!parameterBinders.empty() && stmt != SQL_NULL_HSTMT && getConnection() != nullptr)
        getConnection()->odbc().freeStmt(stmt, SQL_RESET_PARAMS);
    keepParameterBinders(parameterBinders);
}

// Must run after the parameters are unbound, because a binder that no slot claims is destroyed by
// the clear at the end. Matching is by address, against the binder each slot has lent out.
void NDbStatm::keepParameterBinders(NDbODBCDataArray& parameterBinders) noexcept
{
    // The binders of an array were bound at rising parameter numbers, so the
    // search for each one's slot goes on from the slot of the one before.
    const std::size_t slots = parameterSlots.size();
    std::size_t next = 0;
    for (std::unique_ptr<NDbODBCData>& binder : parameterBinders) {
        // Places are null when setOneAttribute threw before the array was filled.
        if (!binder) continue;
        for (std::size_t tried = 0; tried < slots; ++tried) {
            // Wraps around, so each slot is tried once at most. For binders of parameters 3 to 5
            // the first search tries slots 0, 1 and 2; the next one starts at slot 3 and hits at
            // once. With no slots the loop body, and so the division, is not reached.
            ParameterSlot& slot = parameterSlots[(next + tried) % slots];
            if (slot.lent != binder.get()) continue;
            slot.lent = nullptr;
            slot.spare = std::move(binder);
            next = (next + tried + 1) % slots;
            break;
        }
    }
    parameterBinders.clear();
}

// Takes the slot's spare binder when it fits, otherwise makes a new one, then fills it with the
// value and binds it. The caller must keep the returned binder until the parameter is unbound or
// the statement has run, because the driver reads the buffer at execution, not here.
std::unique_ptr<NDbODBCData> NDbStatm::setOneAttribute(SQLHSTMT stmt, std::int32_t parameter, NBwData& value,
                                                       const SPtr<NBwAttrInfo>& attribute)
{
    NDbClass& c = connection();
    SQLSMALLINT sqlType = 0;
    SQLSMALLINT cType = 0;
    SQLULEN precision = 0;
    SQLSMALLINT scale = 0;
    SQLLEN bufferLength = 0;
    // Bindings by described columns follow the connection's descriptions,
    // which can change; those binders are made every time.
    ParameterSlot* slot = nullptr;
    if (parameter >= 1 && c.getDescribedBind() == 0) {
        if (parameterSlots.size() < static_cast<std::size_t>(parameter))
            parameterSlots.resize(static_cast<std::size_t>(parameter));
        // Taken after the growth, since a resize may move the slots.
        slot = &parameterSlots[static_cast<std::size_t>(parameter - 1)];
    }
    std::unique_ptr<NDbODBCData> binder;
    // A spare fits only for the same attribute on the same link. After a reconnect the link number
    // differs, and the types and sizes are worked out again for the new connection.
    if (slot != nullptr && slot->spare && slot->attribute.get() == attribute.get() && slot->link == c.getLinkNumber()) {
        binder = std::move(slot->spare);
        sqlType = slot->sqlType;
        cType = slot->cType;
        precision = slot->precision;
        scale = slot->scale;
        bufferLength = slot->bufferLength;
    } else {
        // One row is enough, as a parameter carries a single value.
        binder = NDbODBCData::create(c, *attribute, sqlType, cType, precision, scale, bufferLength, 1);
        if (!binder) QYX_DB_THROW(NDbException::DatabaseFailure);
        // Replacing the slot also destroys a spare that did not fit.
        if (slot != nullptr)
            *slot = ParameterSlot{attribute, c.getLinkNumber(), sqlType, cType, precision, scale, bufferLength,
                                  nullptr, nullptr};
    }
    // Notes the loan by address, so that keepParameterBinders finds the slot this binder returns
    // to.
    if (slot != nullptr) slot->lent = binder.get();
    // A reused binder still holds the value of the row before until this overwrites it.
    binder->fromValue(value, 0);
    QYX_TRACE(4, "NDbStatm::setOneAttribute(): Cursor("
                     << handleText(stmt) << ") Binding parameter (" << parameter << "): " << attribute->getName()
                     << ", " << attribute->getColumn() << " ODBCcType/fCType:" << NDbODBCData::cTypeName(cType)
                     << "\n ODBCsqlType/fSqlType:" << NDbODBCData::sqlTypeName(sqlType) << "\n precision/cbColDef:"
                     << precision << "\n scale/ibScale:" << scale << "\n dataAddress/rgbValue:" << binder->address(0)
                     << "\n cbValueMax:" << bufferLength << "\n pcbValue:" << binder->indicatorOf(0)
                     << (value.isNull() ? std::string(" value:\t\t\t\tNULL")
                                        : " value:\t\t\t\t'" + value.textValue()));
    const SQLRETURN rc =
        c.doSQLBindParameter(stmt, static_cast<SQLUSMALLINT>(parameter), SQL_PARAM_INPUT, cType, sqlType, precision,
                             scale, binder->address(0), bufferLength, binder->indicators());
    if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
    return binder;
}

// Decides which parts are bound. Mode 1 leaves out the group id and mode 2 the subsidiary id; with
// clause markers, so does an empty session text. In mode 3 with an empty session group id, only
// the subsidiary id is bound and one parameter number is used.
void NDbStatm::bindSubsidiaryIdParameters(SQLHSTMT stmt, std::int32_t& parameter, const std::string& subsidiaryId,
                                          const std::string& groupId, bool clauseMarkers)
{
    const std::int32_t mode = subsidiaryModeOf(*classDesc);
    // The clause writes a marker only for a part whose session text is set.
    bool groupMarker = true;
    bool subsidiaryMarker = true;
    if (clauseMarkers) {
        std::int32_t sessionMode = 0;
        std::string sessionSubsidiary;
        std::string sessionGroup;
        // The marker depends on the session's texts, not on the ids passed in: an empty id from
        // the record is still bound when the session has one for that part.
        subsidiarySettingsOf(*classDesc, sessionMode, sessionSubsidiary, sessionGroup);
        groupMarker = !sessionGroup.empty();
        subsidiaryMarker = !sessionSubsidiary.empty();
    }
    bindSubsidiaryIdParameters(stmt, parameter, subsidiaryId, groupId, mode != 1 && groupMarker,
                               mode != 2 && subsidiaryMarker);
}

void NDbStatm::bindSubsidiaryIdParameters(SQLHSTMT stmt, std::int32_t& parameter, const std::string& subsidiaryId,
                                          const std::string& groupId, bool bindGroup, bool bindSubsidiary)
{
    // The driver reads the texts at execution, when the caller's strings may be gone, so they are
    // copied into members. There is one pair per statement, so a later call replaces the texts
    // that earlier parameters point to.
    subsidiaryIdText = subsidiaryId;
    subsidiaryGroupIdText = groupId;
    subsidiaryLength = SQL_NTS;
    auto bind = [&](std::string& text, const char* name) {
        QYX_TRACE(4, "NDbStatm::bindSubsidiaryIdParameters: Cursor("
                         << handleText(stmt) << ") Binding parameter (" << parameter << "): " << name
                         << " sqlType: SQL_CHAR" << " ODBCcType: SQL_C_CHAR" << " value: '" << text);
        // The length variable is a member too, as its address must last until execution. SQL_NTS
        // makes the driver take the text up to its terminating null.
        const SQLRETURN rc = connection().doSQLBindParameter(stmt, static_cast<SQLUSMALLINT>(parameter),
                                                             SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 3, 0,
                                                             text.data(), 3, &subsidiaryLength);
        if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
        // The caller's number moves on here, so a part left out takes no number.
        ++parameter;
    };
    // The group id comes before the subsidiary id, as in the result columns.
    if (bindGroup) bind(subsidiaryGroupIdText, "subsidiarygroupid");
    if (bindSubsidiary) bind(subsidiaryIdText, "subsidiaryid");
}

// --- Described columns -------------------------------------------------------------------

namespace {

// Calls fn(attribute, column) for every column from the keys on.
template <class Fn>
void forEachAttrColumn(NDbStatm& statm, Fn&& fn)
{
    // Visits the columns in the order bindColumns binds them, keys and then entries, but starts
    // behind the class id and subsidiary columns. The walk ends as soon as the callback returns
    // false.
    NBwClDesc& cls = *statm.getClassDesc();
    std::int32_t column = statm.columnBase();
    for (std::int32_t k = 0; k < cls.getKeyCount(); ++k) {
        if (!fn(cls.getAttrInfo(k), ++column)) return;
    }
    for (auto& entry : statm.getTableEntries()) {
        const NBwClDesc& owner = *entry->classDesc;
        for (std::int32_t i = NDbSqlCommandInfo::rangeBegin(owner); i < NDbSqlCommandInfo::rangeEnd(owner); ++i) {
            // The column number goes up only for a stored attribute: when the first test fails,
            // the call and its increment are not evaluated.
            if (NDbSqlCommandInfo::isStoredOwnAttr(owner, i) && !fn(owner.getAttrInfo(i), ++column)) return;
        }
    }
}

// What SQLDescribeCol says of one column; the name is read into a buffer of
// nameSize bytes.
struct ColumnDescription {
    // Zeroed, so that the name reads as empty when the driver writes none.
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN precision = 0;
    SQLSMALLINT scale = 0;
    SQLSMALLINT nullable = 0;

    SQLRETURN describe(NDbClass& c, SQLHSTMT stmt, std::int32_t column, SQLSMALLINT nameSize)
    {
        return c.doSQLDescribeCol(stmt, static_cast<SQLUSMALLINT>(column), name, nameSize, &nameLength, &sqlType,
                                  &precision, &scale, &nullable);
    }
    std::string nameText() const { return reinterpret_cast<const char*>(name); }
};

}  // namespace

namespace {

// psqlODBC keeps what it learned to describe a prepared statement that never
// ran until the cursor is closed; a statement dropped without that leaks it.
// Closing keeps the statement prepared.
class CloseAfterDescribe {
public:
    // Holds a reference to the handle, not a copy, so that a handle set to null in the meantime is
    // seen in the destructor.
    CloseAfterDescribe(NDbClass& connection_, SQLHSTMT& stmt_, std::uint32_t link_)
        : connection(connection_), stmt(stmt_), link(link_)
    {
    }
    // A copy would close the same cursor a second time.
    CloseAfterDescribe(const CloseAfterDescribe&) = delete;
    CloseAfterDescribe& operator=(const CloseAfterDescribe&) = delete;
    // Runs on every way out, also when checkColumns throws. With no cursor open SQL_CLOSE has no
    // effect, and it leaves column bindings in place.
    ~CloseAfterDescribe()
    {
        // A handle of a lost link died with it.
        if (stmt != SQL_NULL_HSTMT && link == connection.getLinkNumber()) connection.odbc().freeStmt(stmt, SQL_CLOSE);
    }

private:
    NDbClass& connection;
    SQLHSTMT& stmt;
    std::uint32_t link;
};

}  // namespace

// After a failure the map holds the columns described so far and a null for the failing one; the
// attributes after it are not visited.
std::int32_t NDbStatm::describeColumns(NDbDynBindInfoMap& map)
{
    const CloseAfterDescribe close(connection(), hstmt, linkNumber);
    std::int32_t result = 0;
    forEachAttrColumn(*this, [&](const SPtr<NBwAttrInfo>& attribute, std::int32_t column) {
        if (!succeeded(doSetDynBindInfo(map, attribute, column))) {
            result = -1;
            return false;
        }
        return true;
    });
    return result;
}

SQLRETURN NDbStatm::doSetDynBindInfo(NDbDynBindInfoMap& map, const SPtr<NBwAttrInfo>& attribute, std::int32_t column)
{
    ColumnDescription d;
    // Room for 19 characters and the terminating null; the name serves the trace alone.
    const SQLRETURN rc = d.describe(connection(), hstmt, column, 20);
    if (!succeeded(rc)) {
        // Creates or empties the entry, so a description from an earlier run does not outlive the
        // failure.
        map[attribute.get()].reset();
        QYX_TRACE(7, "NDbStatm::doSetDynBindInfo(): Cursor(" << handleText(hstmt) << ") Dyn bind info (" << column
                                                             << "): " << "\n NOT SET ERROR");
        return rc;
    }
    map[attribute.get()] = std::make_unique<NDbDynBindInfo>(d.sqlType, d.scale, d.precision, *attribute);
    QYX_TRACE(7, "NDbStatm::doSetDynBindInfo(): Cursor("
                     << handleText(hstmt) << ") Dyn bind info (" << column << "): "
                     << "\n colName[0-19]:\t\t" << d.nameText() << "\n ODBCsqlType/fSqlType:\t"
                     << NDbODBCData::sqlTypeName(d.sqlType) << "\n precision/cbColDef:\t" << d.precision
                     << "\n scale/ibScale:\t\t" << d.scale);
    return rc;
}

// Goes on after a mismatch, so one run queues the statuses of all columns. A column that cannot be
// described throws, unlike in describeColumns, which answers -1.
std::int32_t NDbStatm::checkColumns()
{
    NDbClass& c = connection();
    const CloseAfterDescribe close(c, hstmt, linkNumber);
    std::int32_t result = 0;
    forEachAttrColumn(*this, [&](const SPtr<NBwAttrInfo>& attribute, std::int32_t column) {
        // The column name is read in full to measure it.
        ColumnDescription d;
        if (!succeeded(d.describe(c, hstmt, column, sizeof d.name))) QYX_DB_THROW(NDbException::OdbcFailure);
        const SQLSMALLINT sqlType = d.sqlType;
        const SQLULEN precision = d.precision;
        const SQLSMALLINT scale = d.scale;

        const std::int32_t type = attribute->getDomainType();
        const std::int32_t kind = c.getBindType(attribute->getDomainSubtype());
        const std::int32_t bindKind = NDbODBCData::bindKindOf(kind, type);
        const SQLSMALLINT expectedType = NDbODBCData::sqlTypeOfKind(kind, attribute->getDisplayLen());
        // Zero means that nothing is expected, and the comparisons below skip it.
        std::int32_t expectedPrecision = 0;
        std::int32_t expectedScale = 0;
        const bool decimal = type == domTypeDecimal || type == domTypeCurrency;
        if (type == domTypeDate || type == domTypeTime || type == domTypeTimestamp) {
            expectedPrecision = formattedLength(textProperty(*attribute, propIdDbFormat));
        } else if (bindKind == NDbODBCData::BindText && decimal) {
            expectedPrecision = intProperty(*attribute, propIdPrecision);
            expectedScale = intProperty(*attribute, propIdScale);
        } else if (bindKind == NDbODBCData::BindText) {
            expectedPrecision = attribute->getDisplayLen();
        }

        const std::string columnName = d.nameText();
        // The driver reports the full length even when the name was cut to fit the buffer, so both
        // the reported length and the text read are tested. The maximum with 0 keeps a negative
        // length from turning into a huge unsigned number.
        if (static_cast<std::size_t>(std::max<SQLSMALLINT>(d.nameLength, 0)) > maxColumnName ||
            columnName.size() > maxColumnName) {
            createStatus(1, VxMsgColumnLengthFailure, columnName, std::to_string(maxColumnName));
            result = -1;
        }
        // A column type that the database's presettings let stand for the
        // attribute's type is the type expected.
        const bool standIn = c.columnStandsFor(sqlType, *attribute);
        // VARCHAR is accepted where CHAR is expected, but not the other way round: that pair is
        // reported as convertible.
        const bool sameType =
            expectedType == sqlType || (expectedType == SQL_CHAR && sqlType == SQL_VARCHAR) || standIn;
        if (!sameType) {
            // Chooses the message only; either way the result is -1. CHAR expected and INTEGER
            // found is convertible, INTEGER expected and a date found is incompatible.
            const bool convertible =
                expectedType == SQL_CHAR || sqlType == SQL_CHAR || sqlType == SQL_VARCHAR ||
                (NDbODBCData::isNumericSqlType(expectedType) && NDbODBCData::isNumericSqlType(sqlType)) ||
                (NDbODBCData::isDateTimeSqlType(expectedType) && NDbODBCData::isDateTimeSqlType(sqlType));
            createStatus(1, convertible ? VxMsgConvertibleTypes : VxMsgIncompatibleTypes, attribute->getName(),
                         NDbODBCData::sqlTypeName(expectedType), NDbODBCData::sqlTypeName(sqlType));
            result = -1;
        }
        // Type 0 is SQL_UNKNOWN_TYPE, and such a column is treated as text.
        const bool textColumn = sqlType == 0 || sqlType == SQL_CHAR || sqlType == SQL_VARCHAR;
        // A decimal bound as text with precision 10 is expected in a text column of 12.
        if (decimal && textColumn) expectedPrecision += 2;
        if (expectedPrecision != 0 && static_cast<SQLULEN>(expectedPrecision) != precision) {
            createStatus(1, VxMsgPrecisionBias, attribute->getName(), std::to_string(expectedPrecision),
                         std::to_string(precision));
            result = -1;
        }
        // A decimal that the database keeps as text holds its scale in the
        // text; the column has none.
        if (expectedScale != 0 && !(standIn && textColumn) && expectedScale != scale) {
            createStatus(1, VxMsgScaleBias, attribute->getName(), std::to_string(expectedScale), std::to_string(scale));
            result = -1;
        }
        return true;
    });
    return result;
}
