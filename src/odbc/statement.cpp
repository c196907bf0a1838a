// The statement base: table entries of a class hierarchy and the SELECT
// over it, in the outer-join syntax of the connection.
#include "odbc/statement.h"

#include "dictionary/class_elements.h"
#include "dictionary/manager.h"
#include "dictionary/root_elements.h"
#include "foundation/status.h"
#include "foundation/text_helpers.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/domain.h"
#include "metadata/sel_info.h"
#include "odbc/binders.h"
#include "odbc/connection.h"
#include "odbc/connection_internal.h"
#include "odbc/session_link.h"
#include "odbc/statement_set.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NDbStatm, NBaObject, 0xFFFF)

namespace {

// Outer-join types of a connection.
constexpr std::int32_t ojEscape = 0;
constexpr std::int32_t ojInformix = 1;
constexpr std::int32_t ojSqlServer = 2;
constexpr std::int32_t ojOracle = 3;
constexpr std::int32_t ojInnerJoin = 4;

const std::string classIdColumn = "classid";
const std::string groupIdColumn = "subsidiarygroupid";
const std::string subsidiaryIdColumn = "subsidiaryid";

// With a quote of 0 the name is written bare.
std::string quoteName(char quote, const std::string& name)
{
    return quote != 0 ? std::string(1, quote) + name + quote : name;
}

// The class a statement works on: the base of a view (the class a
// dictionary view names as its main object, or the main object's class of a
// view combination), else the class itself.
SPtr<NBwClDesc> baseOf(const SPtr<NBwClDesc>& descriptor)
{
    // A view without a parent falls through and is returned itself, as is a null descriptor, so
    // callers must allow for both.
    if (descriptor && descriptor->getViewMainDesc() != nullptr && descriptor->getParent())
        return descriptor->getParent();
    return descriptor;
}

bool isView(const NBwClDesc& descriptor) { return descriptor.getViewMainDesc() != nullptr; }

}  // namespace

// --- Table entries -------------------------------------------------------------

NDbSqlCommandInfo::NDbSqlCommandInfo(NDbClass& connection, NDbSessionLink* session, const SPtr<NBwClDesc>& descriptor,
                                     const std::string& alias_)
    : alias(alias_), classDesc(descriptor), parent(descriptor->getParent())
{
    const char quote = connection.getIdentifierQuote();
    physicalTable = session != nullptr ? session->getTableName(descriptor->getTable(), 1) : descriptor->getTable();
    // ownColumnCount stays equal to ownColumns.size(), on which the column positions of
    // makeSelectList rest. Attributes the class owns but does not store as plain columns enter
    // neither count.
    for (std::int32_t i = rangeBegin(*descriptor); i < rangeEnd(*descriptor); ++i) {
        if (isStoredOwnAttr(*descriptor, i)) {
            ownColumns.push_back(quoteName(quote, descriptor->getAttrInfo(i)->getColumn()));
            ++ownColumnCount;
        } else if (descriptor->getAttrInfo(i)->getOwnerDesc() != descriptor.get()) {
            ++otherAttrCount;
        }
    }
    // Keys lead the attribute array, so they are read from index 0 even for a subclass, whose own
    // range begins later. The dot is written even after an empty alias: the entry then holds
    // ".id", and the writers of bare names cut through the first dot.
    for (std::int32_t k = 0; k < descriptor->getKeyCount(); ++k)
        keyColumns.push_back(alias + "." + quoteName(quote, descriptor->getAttrInfo(k)->getColumn()));
}

// Ownership is decided by descriptor address. An attribute inherited from an ancestor is refused
// here and selected through the ancestor's own entry instead.
bool NDbSqlCommandInfo::isStoredOwnAttr(const NBwClDesc& descriptor, std::int32_t index)
{
    const SPtr<NBwAttrInfo> attribute = descriptor.getAttrInfo(index);
    return attribute->getOwnerDesc() == &descriptor && attribute->isPersistent() &&
           attribute->getDomainType() != domTypeBlob && attribute->getRefPath().empty() &&
           attribute->getMltfRefIndex() < 0;
}

// A class that inherits nothing starts behind its keys, which keyColumns already covers; a
// subclass starts behind all it inherits. A root with 1 key and 4 attributes covers indexes 1 to
// 3, and a subclass of it with 6 attributes covers 4 and 5.
std::int32_t NDbSqlCommandInfo::rangeBegin(const NBwClDesc& descriptor)
{
    return descriptor.getInheritedAttrCount() == 0 ? descriptor.getKeyCount() : descriptor.getInheritedAttrCount();
}

std::int32_t NDbSqlCommandInfo::rangeEnd(const NBwClDesc& descriptor) { return descriptor.getAttrCount(); }

// A non-zero first means that nothing has been written yet. It is cleared by a written column, not
// by the call, so an entry without columns leaves it alone and calls can be chained over several
// entries without a stray comma.
void NDbSqlCommandInfo::appendKeyColumns(std::string& text, std::int32_t& first) const
{
    for (const std::string& column : keyColumns) {
        if (!first) text += ",";
        text += column;
        first = 0;
    }
}

// Own columns are stored without an alias, unlike the key columns, so the prefix is added here on
// request.
void NDbSqlCommandInfo::appendColumns(std::string& text, std::int32_t& first, bool qualify) const
{
    for (const std::string& column : ownColumns) {
        if (!first) text += ",";
        if (qualify) text += alias + ".";
        text += column;
        first = 0;
    }
}

// Cuts each key through its first dot: "t1.id" gives "id", and so does the ".id" of an entry with
// an empty alias.
void NDbSqlCommandInfo::makeKeyColumnList(std::string& text) const
{
    text.reserve(text.size() + 8 * keyColumns.size());
    bool first = true;
    for (const std::string& column : keyColumns) {
        if (!first) text += ",";
        text += column.substr(column.find('.') + 1);
        first = false;
    }
}

// --- The statement ---------------------------------------------------------------

NDbStatm::NDbStatm(NDbSessionLink* session_, SQLHDBC, const SPtr<NBwClDesc>& descriptor, NDbStatmSet* statmSet_)
    : session(session_), classDesc(baseOf(descriptor)), statmSet(statmSet_)
{
    // classDesc already holds the base here. Keeping the view's main class apart is what later
    // narrows the FROM clause to that class's entry.
    if (descriptor && isView(*descriptor)) viewMain = descriptor->getViewMainDesc();
    if (NDbClass* c = getConnection()) linkNumber = c->getLinkNumber();
    enterAsCurrent();
}

NDbStatm::NDbStatm(NDbSessionLink* session_, SQLHDBC hdbc_, NDbStatmSet* statmSet_)
    : NDbStatm(session_, hdbc_, SPtr<NBwClDesc>(), statmSet_)
{
}

NDbStatm::~NDbStatm()
{
    releaseBinders();
    tableEntries.clear();
    // A statement entered later has replaced this one in the set and must stay current, hence the
    // comparison.
    if (statmSet != nullptr && statmSet->getCurrentStatm() == this) statmSet->setCurrentStatm(nullptr);
}

// Construction enters the statement once; makeSelect and readClassId do it again, since another
// statement may have taken the place meanwhile.
void NDbStatm::enterAsCurrent()
{
    if (statmSet != nullptr) statmSet->setCurrentStatm(this);
}

// The handle is looked up in the set on each call; the SQLHDBC given to the constructors is not
// kept.
SQLHDBC NDbStatm::getHdbc() const noexcept { return statmSet != nullptr ? statmSet->getHdbc() : SQL_NULL_HDBC; }

NDbClass* NDbStatm::getConnection() const noexcept
{
    return statmSet != nullptr ? statmSet->getConnection() : nullptr;
}

// Throws where getConnection() would return null. Quoting, literals and the join builders go
// through here, so SQL text cannot be made without a connected statement set.
NDbClass& NDbStatm::connection() const
{
    NDbClass* c = getConnection();
    if (c == nullptr) QYX_DB_THROW(NDbException::DatabaseFailure);
    return *c;
}

char NDbStatm::quote() const { return connection().getIdentifierQuote(); }

std::string NDbStatm::quoted(const std::string& name) const { return quoteName(quote(), name); }

std::string NDbStatm::literal(const std::string& value) const
{
    std::string text;
    NBaSelInfo::writeLiteral(text, value, NBwConnectionLink::TypeText, connection().getLiteralQuote());
    return text;
}

// Without a session the mode is 0, for which the builders write no subsidiary column, join
// condition or clause.
std::int32_t NDbStatm::subsidiaryModeOf(NBwClDesc& descriptor)
{
    return session != nullptr ? session->getSubsidiaryMode(descriptor) : 0;
}

void NDbStatm::subsidiarySettingsOf(NBwClDesc& descriptor, std::int32_t& mode, std::string& subsidiaryId,
                                    std::string& groupId)
{
    mode = subsidiaryModeOf(descriptor);
    subsidiaryId = session != nullptr ? session->getSubsidiaryRootId(descriptor) : std::string();
    groupId = session != nullptr ? session->getSubsidiaryGroupId(descriptor) : std::string();
}

// --- Entries of a hierarchy ------------------------------------------------------

void NDbStatm::addHierarchyEntries(NDbSqlCommandInfoArray& entries, NBaSelInfo& query, NBaSelFromElt& element)
{
    // Makes one entry for each class from the root down to the element's class. For a view the
    // chain ends at its base, while the alias is asked for under the view's main class at each
    // level.
    SPtr<NBwClDesc> current = element.getClassDesc();
    NBwClDesc* main = nullptr;
    if (current && isView(*current)) {
        main = current->getViewMainDesc();
        current = baseOf(current);
    }
    // Aliases are asked for root first, so that a query assigns them in the
    // order of the tables.
    std::vector<SPtr<NBwClDesc>> chain;
    for (; current; current = current->getParent()) chain.insert(chain.begin(), current);
    NDbSqlCommandInfoArray made;
    for (const SPtr<NBwClDesc>& cls : chain) {
        const std::string& alias = element.getAlias(query, main != nullptr ? *main : *cls);
        made.push_back(std::make_unique<NDbSqlCommandInfo>(connection(), session, cls, alias));
    }
    // Goes in at the front whatever the array holds, so that entries.front() is the root. The key
    // conditions, the selected keys and the class id restriction depend on that.
    entries.insert(entries.begin(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

// Works depth first and puts a class before its own subclasses: for A with subclasses B and C, and
// D under B, it appends B, D, C. The class passed in gets no entry here, so addHierarchyEntries
// has to supply it for linkParentEntries to find the parents.
void NDbStatm::addSubsToCmdInfoArray(NDbSqlCommandInfoArray& entries, NBwClDesc& descriptor, NBaSelInfo& query,
                                     NBaSelFromElt& element)
{
    if (isView(descriptor) || descriptor.getSubClassKind() == NBwClDesc::noSubClasses) return;
    NDdQyxRef dictClass = NDdManager::instance().getRoot()->findClass(descriptor.getName());
    if (!dictClass) {
        // A class unknown to the dictionary ends the descent without an error; the entries made so
        // far stay.
        QYX_TRACE(2, "NDbStatm::addSubsToCmdInfoArray(): Assuming " << descriptor.getName() << " is a logging class");
        return;
    }
    const NBwClDesc* elementClass = element.getClassDesc().get();
    const bool elementIsView = elementClass != nullptr && isView(*elementClass);
    NDdQyxIter subs = dictClass->getSubClasses();
    for (std::int32_t i = 0; i < subs.getCount(); ++i) {
        NDdQyxRef sub = subs.getAt(i);
        if (!sub) continue;
        SPtr<NBwClDesc> subDesc = descriptor.getSession()->getClassPool().getClassDescriptor(sub->getName());
        // Views among the subclasses are passed over, together with what lies below them. The
        // exception is the main class of the element's own view, whose entry is needed for the
        // FROM clause.
        if (isView(*subDesc) && !(elementIsView && elementClass->getViewMainDesc() == subDesc.get())) continue;
        const std::string& alias =
            element.getAlias(query, elementIsView ? *elementClass->getViewMainDesc() : *subDesc);
        entries.push_back(std::make_unique<NDbSqlCommandInfo>(connection(), session, subDesc, alias));
        addSubsToCmdInfoArray(entries, *subDesc, query, element);
    }
}

// Call this once the entries of an element are complete: parentEntry is an array index, which a
// later insertion at the front would shift. A root gets -1.
void NDbStatm::linkParentEntries(NDbSqlCommandInfoArray& entries)
{
    for (auto& entry : entries) entry->parentEntry = entry->parent ? findEntry(entries, *entry->parent) : -1;
}

// Matches by descriptor address. A class that is absent but of the kind of the statement's class
// is mapped to entry 0; for others a status with the class name is queued before the throw.
std::int32_t NDbStatm::findEntry(const NDbSqlCommandInfoArray& entries, const NBwClDesc& descriptor)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->classDesc.get() == &descriptor) return static_cast<std::int32_t>(i);
    }
    if (classDesc && descriptor.isKindOf(classDesc->getClassId())) return 0;
    createStatus(1, VxMsgBadClassId, descriptor.getName());
    QYX_DB_THROW(NDbException::StatusQueued);
}

// Climbs from the class to the root and inserts each at the front, which gives the same root-first
// order as for a SELECT. The alias is empty.
void NDbStatm::addWriteEntries(NDbSqlCommandInfoArray& entries, const SPtr<NBwClDesc>& descriptor)
{
    for (SPtr<NBwClDesc> current = descriptor; current; current = current->getParent()) {
        entries.insert(entries.begin(),
                       std::make_unique<NDbSqlCommandInfo>(connection(), session, current, std::string()));
    }
}

// --- SQL fragments -----------------------------------------------------------------

void NDbStatm::makeSubsidiaryClause(std::string& text, NBwClDesc& descriptor, const std::string& alias,
                                    std::int32_t orFlag)
{
    std::int32_t mode = 0;
    std::string subsidiaryId;
    std::string groupId;
    subsidiarySettingsOf(descriptor, mode, subsidiaryId, groupId);
    // Where isList() is non-zero the values stand in the text as literals. Otherwise each becomes
    // one "?", to be bound in the order written, the group id before the subsidiary id.
    const bool inlineValues = isList() != 0;
    auto value = [&](const std::string& v) { return inlineValues ? literal(v) : std::string("?"); };
    auto column = [&](const std::string& name) { return (alias.empty() ? std::string() : alias + ".") + quoted(name); };
    // One part of modes 3 and 4: "!" negates, "=" stops the "~" rows.
    auto part = [&](const std::string& name, const std::string& t) {
        // With orFlag set, "!G1" gives (subsidiarygroupid<>? OR subsidiarygroupid='~') and "=G1"
        // gives (subsidiarygroupid=?), apart from alias and quotes. The prefix is cut from the
        // value, and "~" is a literal, so a part takes at most one marker.
        const bool negated = !t.empty() && t[0] == '!';
        const bool exact = !t.empty() && t[0] == '=';
        std::string out = "(" + column(name) + (negated ? "<>" : "=") + value(negated || exact ? t.substr(1) : t);
        if (!exact && orFlag) out += " OR " + column(name) + "=" + literal("~");
        return out + ")";
    };
    switch (mode) {
    // Modes 1 and 2 compare the id as it stands: no prefix is interpreted and orFlag has no
    // effect. An empty id writes nothing, so callers test the clause before adding an AND.
    case 1:
        if (!subsidiaryId.empty()) text += "(" + column(subsidiaryIdColumn) + "=" + value(subsidiaryId) + ")";
        break;
    case 2:
        if (!groupId.empty()) text += column(groupIdColumn) + "=" + value(groupId);
        break;
    case 3:
    case 4:
        // Leaving early keeps an empty pair of parentheses out of the SQL when neither id is set.
        if (subsidiaryId.empty() && groupId.empty()) break;
        text += "(";
        if (!groupId.empty()) text += part(groupIdColumn, groupId);
        if (!groupId.empty() && !subsidiaryId.empty()) text += " AND ";
        if (!subsidiaryId.empty()) text += part(subsidiaryIdColumn, subsidiaryId);
        text += ")";
        break;
    default: break;
    }
}

void NDbStatm::appendKeyWhere(std::string& text, NBwClDesc& descriptor, const NDbSqlCommandInfo& entry,
                              bool qualified)
{
    // Writes the WHERE keyword itself, unlike makeKeyCondition. Parameters follow the text: first
    // those of the subsidiary clause, then the keys.
    text += " WHERE ";
    if (session != nullptr && session->hasSubsidiaryIds(descriptor)) {
        // Empty subsidiary texts make no clause.
        std::string clause;
        // orFlag 0 leaves out the alternative for "~" rows that the SELECT allows.
        makeSubsidiaryClause(clause, descriptor, std::string(), 0);
        if (!clause.empty()) text += clause + " AND ";
    }
    for (std::size_t k = 0; k < entry.keyColumns.size(); ++k) {
        if (k > 0) text += " AND ";
        const std::string& column = entry.keyColumns[k];
        text += (qualified ? column : column.substr(column.find('.') + 1)) + "=?";
    }
}

// Takes the keys from the first entry, so the array must be root first. Keys a and b under alias
// t1 give t1.a=? AND t1.b=?, and an empty array writes nothing.
void NDbStatm::makeKeyCondition(std::string& text, const NDbSqlCommandInfoArray& entries)
{
    text.reserve(text.size() + 100);
    if (entries.empty()) return;
    const NDbSqlCommandInfo& first = *entries.front();
    const NBwClDesc& root = *first.classDesc;
    for (std::int32_t k = 0; k < root.getKeyCount(); ++k) {
        if (k > 0) text += " AND ";
        if (!first.alias.empty()) text += first.alias + ".";
        text += quoted(root.getAttrInfo(k)->getColumn()) + "=?";
    }
}

// --- SELECT of a query ------------------------------------------------------------------

std::int32_t NDbStatm::makeSelect(std::string& sql, NBaSelInfo& query, const std::string& columnText)
{
    // Two texts grow side by side: tables go into sql, while restrictions and the joins of the
    // comma syntaxes collect in where, which is appended at the end.
    enterAsCurrent();
    sql.reserve(4000);
    std::string where;
    where.reserve(2000);
    NBaSelFromElt* main = query.findFromElt(classDesc.get(), 0);
    if (main == nullptr) main = query.getMainFromElt();
    // selectedEntries holds plain pointers into this array. Clearing it leaves them dangling until
    // makeSelectList chooses again, so nothing may use them in between.
    tableEntries.clear();
    addHierarchyEntries(tableEntries, query, *main);
    addSubsToCmdInfoArray(tableEntries, *classDesc, query, *main);
    linkParentEntries(tableEntries);
    where = " WHERE ";
    makeSelectList(query, tableEntries, sql, where, columnText);
    // " WHERE " is 7 characters long, so a longer text holds at least one condition. The result
    // tells the caller whether sql already has a WHERE; with 0 none was written.
    if (where.size() > 7) {
        sql += where;
        return 1;
    }
    return 0;
}

void NDbStatm::makeSelectList(NBaSelInfo& query, NDbSqlCommandInfoArray& entries, std::string& sql,
                              std::string& where, const std::string& columnText)
{
    // The entries whose tables appear in the FROM clause.
    auto selectEntries = [&](NDbSqlCommandInfoArray& all, NDbSqlCommandInfoRefs& chosen, const NBwClDesc& cls,
                             NBwClDesc* main) {
        // A table shared by several classes appears once. Take A, its subclass B and B's subclass
        // C, with A and B in table T1 and C in T2. A query on C chooses A, skips B and chooses C.
        // A query on B skips A, because the class itself stands for its table, and chooses B and
        // C. For a view only its main class is chosen.
        chosen.clear();
        for (auto& entry : all) {
            if (main != nullptr) {
                if (entry->classDesc.get() == main) chosen.push_back(entry.get());
                continue;
            }
            bool taken = false;
            for (NDbSqlCommandInfo* s : chosen) taken = taken || s->classDesc->getTable() == entry->classDesc->getTable();
            if (entry->classDesc.get() == &cls || (entry->classDesc->getTable() != cls.getTable() && !taken))
                chosen.push_back(entry.get());
        }
    };
    // The class itself is preferred. A view's selection holds the main class rather than the base,
    // so an entry with the same table is tried next, and 0 is the last resort.
    auto positionOf = [](const NDbSqlCommandInfoRefs& chosen, const NBwClDesc& cls) {
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (chosen[i]->classDesc.get() == &cls) return static_cast<std::int32_t>(i);
        }
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (chosen[i]->classDesc->getTable() == cls.getTable()) return static_cast<std::int32_t>(i);
        }
        return 0;
    };

    selectEntries(entries, selectedEntries, *classDesc, viewMain);
    sql += (selectMode == 2 || selectMode == 3) ? "SELECT DISTINCT " : "SELECT ";
    // The caller's text replaces the whole list; the entries' firstColumnPosition is not set on
    // this path.
    if (!columnText.empty()) {
        sql += columnText;
    } else {
        std::int32_t first = 1;
        // The list runs: class id, subsidiary columns, root keys, the own columns of each entry,
        // the query's columns. Whoever reads the result by column number depends on this order.
        if (classDesc->getHasClassId() && !selectedEntries.empty()) {
            sql += selectedEntries.front()->alias + "." + quoted(classIdColumn);
            first = 0;
        }
        const std::int32_t mode = subsidiaryModeOf(*classDesc);
        // The query's writers take a flag that something was written.
        std::int32_t written = first ? 0 : 1;
        if (mode != 0) query.appendSubsidiaryColumns(mode, sql, written, std::string());
        // first and written have opposite senses, so the flag is turned round at each change
        // between the entries' writers and the query's.
        first = written ? 0 : 1;
        if (!entries.empty()) entries.front()->appendKeyColumns(sql, first);
        // Positions count own columns alone, from 1, without the class id, subsidiary columns and
        // keys. Entries with 3, 0 and 2 own columns get 1, 4 and 4.
        std::int32_t position = 1;
        for (auto& entry : entries) {
            entry->firstColumnPosition = position;
            position += entry->ownColumnCount;
            entry->appendColumns(sql, first, true);
        }
        written = first ? 0 : 1;
        query.writeColumnList(sql, written, 0);
    }
    sql += " FROM ";

    // Shared by all elements: the first table written clears it, and from then on a separator
    // precedes each table or group.
    std::int32_t firstTable = 1;
    std::int32_t emptyWhere = 1;
    NBaSelFromElt* main = query.findFromElt(classDesc.get(), 0);
    if (main == nullptr) main = query.getMainFromElt();
    addFromElement(query, selectedEntries, entries, sql, where, viewMain != nullptr ? *viewMain : *classDesc, *main,
                   positionOf(selectedEntries, *classDesc), firstTable, emptyWhere);

    for (std::int32_t i = 0; i < query.getFromEltCount(); ++i) {
        NBaSelFromElt* element = query.getFromElt(i);
        // The main element is written already, and elements of other kinds contribute no table
        // here.
        if (element == main || element->getKind() != NBaSelFromElt::kindQuery) continue;
        const SPtr<NBwClDesc>& cls = element->getClassDesc();
        NBwClDesc* elementMain = isView(*cls) ? cls->getViewMainDesc() : nullptr;
        const SPtr<NBwClDesc> base = baseOf(cls);
        // chosen will point into this array, so both live for one pass of the loop.
        NDbSqlCommandInfoArray further;
        addHierarchyEntries(further, query, *element);
        // A view is written through the entry of its main class.
        if (elementMain != nullptr) addSubsToCmdInfoArray(further, *base, query, *element);
        linkParentEntries(further);
        NDbSqlCommandInfoRefs chosen;
        selectEntries(further, chosen, *base, elementMain);
        std::int32_t position = 0;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
            if (chosen[k]->classDesc.get() == base.get()) position = static_cast<std::int32_t>(k);
        }
        furtherElement = true;
        addFromElement(query, chosen, further, sql, where, *cls, *element, position, firstTable, emptyWhere);
        // The separator writer clears the flag itself only in the inner-join syntax; after a comma
        // it would still be set.
        furtherElement = false;
    }
}

void NDbStatm::writeTableSeparator(std::string& sql, std::int32_t& firstTable)
{
    // The first separator of a further element is the CROSS JOIN, which takes no ON text. Clearing
    // the flag there makes the element's remaining tables use INNER JOIN, and each of those needs
    // an ON text from addAncestorConditions.
    if (firstTable) return;
    const std::int32_t type = connection().getOuterJoinType();
    if (type != ojInnerJoin) {
        sql += ",";
    } else if (furtherElement) {
        // The conditions of a further element stand in the WHERE text.
        sql += " CROSS JOIN ";
        furtherElement = false;
    } else {
        sql += " INNER JOIN ";
    }
}

void NDbStatm::addWhereCondition(std::string& where, const std::string& condition)
{
    // Relies on the text having started as " WHERE ", 7 characters, so that the first condition
    // gets no AND.
    if (where.size() > 7) where += " AND ";
    where += condition;
}

void NDbStatm::addFromElement(NBaSelInfo& /*query*/, NDbSqlCommandInfoRefs& selected,
                              NDbSqlCommandInfoArray& entries, std::string& sql, std::string& where,
                              NBwClDesc& descriptor, NBaSelFromElt& /*element*/, std::int32_t classPosition,
                              std::int32_t& firstTable, std::int32_t& emptyWhere)
{
    // A view is read only through its main class's entry, which a query of
    // another class does not give: no table could be written.
    if (selected.empty()) {
        QYX_TRACE(2, "NDbStatm::addFromElement(): No table for " << descriptor.getName());
        QYX_DB_THROW(NDbException::DatabaseFailure);
    }
    const SPtr<NBwClDesc> base = baseOf(SPtr<NBwClDesc>(&descriptor));
    if (isView(descriptor)) {
        writeTableSeparator(sql, firstTable);
        // A view reads one table: its own table name under the alias of the chosen entry. A
        // position outside the selection falls back to the first entry.
        const std::size_t at = static_cast<std::size_t>(classPosition) < selected.size()
                                   ? static_cast<std::size_t>(classPosition)
                                   : 0;
        sql += session != nullptr ? session->getTableName(descriptor.getTable(), 1) : descriptor.getTable();
        sql += " " + selected[at]->alias;
        firstTable = 0;
        addAncestorConditions(selected, sql, where, *base, classPosition);
    } else {
        // The inner-join syntax fixes this order. Ancestors open the parentheses, the class with
        // its subclasses forms the innermost operand, and the ON texts then close the parentheses
        // from the inside out.
        addAncestorTables(selected, sql, classPosition, firstTable);
        addSubclassJoins(selected, sql, where, classPosition, firstTable);
        addAncestorConditions(selected, sql, where, descriptor, classPosition);
    }
    // Takes all entries, not the selected ones: a class dropped because it shares a table must
    // still have its name in the restriction.
    addClassIdRestriction(entries, where, *base);
    emptyWhere = where.size() > 7 ? 0 : 1;
}

void NDbStatm::addAncestorTables(NDbSqlCommandInfoRefs& selected, std::string& sql, std::int32_t classPosition,
                                 std::int32_t& firstTable)
{
    if (selected.size() < 2) return;
    const std::int32_t type = connection().getOuterJoinType();
    const auto last = static_cast<std::int32_t>(selected.size()) - 1;
    // Inner-join trace for A, B and C read at position 2: this loop writes "A a INNER JOIN (B b",
    // addSubclassJoins adds " INNER JOIN C c", and addAncestorConditions ends with " ON c.id=b.id)
    // ON b.id=a.id". The first table of the whole query gets no parenthesis.
    for (std::int32_t i = 0; i < classPosition; ++i) {
        if (!firstTable) {
            writeTableSeparator(sql, firstTable);
            if (type == ojInnerJoin && i != last) {
                sql += "(";
                // Only a further element opens before its root table.
                if (i == 0) rootOpened = true;
            }
        }
        sql += selected[static_cast<std::size_t>(i)]->tableText();
        firstTable = 0;
    }
}

std::string NDbStatm::subclassCondition(const NDbSqlCommandInfo& left, const NDbSqlCommandInfo& right,
                                        std::int32_t subsidiaryMode, std::int32_t type) const
{
    // The comma syntaxes differ in where the outer join is marked: a.id*=b.id for SQL Server,
    // a.id=b.id(+) for Oracle. The other types keep a plain a.id=b.id, since the FROM text marks
    // the outer table.
    const char* equals = type == ojSqlServer ? "*=" : "=";
    const char* outerMark = type == ojOracle ? "(+)" : "";
    std::string text;
    auto add = [&](const std::string& l, const std::string& r) {
        if (!text.empty()) text += " AND ";
        text += l + equals + r + outerMark;
    };
    for (std::size_t k = 0; k < left.keyColumns.size() && k < right.keyColumns.size(); ++k)
        add(left.keyColumns[k], right.keyColumns[k]);
    // Only a hierarchy that has a class id column can be joined on it.
    if (!right.classDesc->isTableOwner() && classDesc->getHasClassId())
        add(left.alias + "." + quoted(classIdColumn), right.alias + "." + quoted(classIdColumn));
    // Mode 2 joins on the group id alone, other non-zero modes on both columns. Going through add
    // gives these conditions the outer mark too; in Oracle, one unmarked condition on the outer
    // table would drop the rows without a partner.
    if (subsidiaryMode != 0) {
        add(left.alias + "." + quoted(groupIdColumn), right.alias + "." + quoted(groupIdColumn));
        if (subsidiaryMode != 2)
            add(left.alias + "." + quoted(subsidiaryIdColumn), right.alias + "." + quoted(subsidiaryIdColumn));
    }
    return text;
}

void NDbStatm::addSubclassJoins(NDbSqlCommandInfoRefs& selected, std::string& sql, std::string& where,
                                std::int32_t classPosition, std::int32_t& firstTable)
{
    const std::int32_t type = connection().getOuterJoinType();
    // Entries behind this position are subclasses, because the selection keeps the order
    // ancestors, class, subclasses.
    const auto n = static_cast<std::size_t>(classPosition);
    const std::size_t last = selected.size() - 1;
    NDbSqlCommandInfo& own = *selected[n];
    // With no subclass table behind it, the class's table is written alone and no outer-join
    // wrapper is opened.
    if (n == last) {
        writeTableSeparator(sql, firstTable);
        sql += own.tableText();
        firstTable = 0;
        return;
    }
    writeTableSeparator(sql, firstTable);
    // For B with subclass C the escape form is " {oj B b LEFT OUTER JOIN C c ON b.id=c.id}". The
    // inner-join form uses parentheses instead, which make the group a single operand of the INNER
    // JOIN around it.
    if (type == ojEscape) sql += " {oj ";
    if (type == ojInnerJoin) sql += "(";
    sql += own.tableText();
    const std::int32_t mode = subsidiaryModeOf(*own.classDesc);
    if (type == ojEscape || type == ojInnerJoin) {
        // A left-deep chain: every subclass table joined to the class's own
        // table with a condition of its own.
        for (std::size_t i = n + 1; i <= last; ++i) {
            sql += type == ojEscape ? " LEFT OUTER JOIN " : " LEFT JOIN ";
            sql += selected[i]->tableText();
            sql += " ON " + subclassCondition(own, *selected[i], mode, type);
        }
        sql += type == ojEscape ? "}" : ")";
    } else {
        // Here FROM is a plain list, with ", OUTER" before each subclass table for Informix, and
        // the join conditions move to the WHERE text.
        for (std::size_t i = n + 1; i <= last; ++i) {
            sql += ",";
            if (type == ojInformix) sql += " OUTER ";
            sql += selected[i]->tableText();
        }
        for (std::size_t i = last; i > n; --i) addWhereCondition(where, subclassCondition(own, *selected[i], mode, type));
    }
    firstTable = 0;
}

void NDbStatm::addAncestorConditions(NDbSqlCommandInfoRefs& selected, std::string& sql, std::string& where,
                                     NBwClDesc& descriptor, std::int32_t classPosition)
{
    const std::int32_t type = connection().getOuterJoinType();
    const std::int32_t mode = subsidiaryModeOf(descriptor);
    const auto n = static_cast<std::size_t>(classPosition);
    // Runs from the nearest ancestor to the root, because the first ON text belongs to the
    // innermost join.
    for (std::int32_t e = classPosition - 1; e >= 0; --e) {
        const NDbSqlCommandInfo& ancestor = *selected[static_cast<std::size_t>(e)];
        // An ON text links neighbours, e+1 with e, which are both visible at that nesting level.
        // In the WHERE text all tables are visible, and each ancestor is linked straight to the
        // class's own table.
        const NDbSqlCommandInfo& left = type == ojInnerJoin ? *selected[static_cast<std::size_t>(e) + 1] : *selected[n];
        std::string conditions;
        for (std::size_t k = 0; k < left.keyColumns.size() && k < ancestor.keyColumns.size(); ++k) {
            const std::string condition = left.keyColumns[k] + "=" + ancestor.keyColumns[k];
            if (type == ojInnerJoin) {
                conditions += (conditions.empty() ? "" : " AND ") + condition;
            } else {
                addWhereCondition(where, condition);
            }
        }
        if (mode != 0) {
            std::string subsidiary = left.alias + "." + quoted(groupIdColumn) + "=" + ancestor.alias + "." +
                                     quoted(groupIdColumn) + " ";
            if (mode != 2) {
                subsidiary += " AND " + left.alias + "." + quoted(subsidiaryIdColumn) + "=" + ancestor.alias + "." +
                              quoted(subsidiaryIdColumn) + " ";
            }
            if (type == ojInnerJoin) {
                // The leading AND counts on the key loop above having written a condition.
                conditions += " AND " + subsidiary;
            } else {
                addWhereCondition(where, subsidiary);
            }
        }
        if (type == ojInnerJoin) {
            sql += " ON " + conditions;
            // The main element's root stands outside the parentheses, so nothing is closed at e =
            // 0. A further element opened one before its root, as in " CROSS JOIN (A a INNER JOIN
            // C c ON c.id=a.id)", and closes it here.
            if (e != 0 || rootOpened) sql += ")";
        }
    }
    // This member outlives the call. Left set, it would make the main element of this statement's
    // next SELECT close a parenthesis it never opened.
    rootOpened = false;
    if (mode != 0) {
        std::string clause;
        // One clause on the first table serves the whole element, as the other tables are joined
        // to it on the subsidiary columns. orFlag 1 lets "~" rows through, unless the id starts
        // with "=".
        makeSubsidiaryClause(clause, descriptor, selected.front()->alias, 1);
        if (!clause.empty()) addWhereCondition(where, clause);
    }
}

void NDbStatm::addClassIdRestriction(NDbSqlCommandInfoArray& entries, std::string& where, NBwClDesc& descriptor)
{
    if (!descriptor.getHasClassId() || descriptor.isTableOwner() || entries.empty()) return;
    const std::int32_t at = findEntry(entries, descriptor);
    // The names are tested on the root's class id. Entries from "at" onwards are the class and its
    // subclasses, so ancestors' names stay out: B with subclass C under root alias a gives
    // (a.classid='B' OR a.classid='C').
    const std::string rootColumn = entries.front()->alias + "." + quoted(classIdColumn);
    std::string names;
    for (std::size_t i = static_cast<std::size_t>(at); i < entries.size(); ++i) {
        const NBwClDesc& cls = *entries[i]->classDesc;
        // Views are left out, except for the class itself, which also ensures that the parentheses
        // are not empty.
        if (i != static_cast<std::size_t>(at) && isView(cls)) continue;
        if (!names.empty()) names += " OR ";
        names += rootColumn + "=" + literal(cls.getName());
    }
    if (where.size() > 7) where += " AND ";
    where += " (" + names + ")";
    const NDbSqlCommandInfo& own = *entries[static_cast<std::size_t>(at)];
    // The class's own class id must also equal that of its ancestors. An ancestor that owns its
    // table is passed over, and so is one with the same alias, where the column would be compared
    // with itself.
    for (std::int32_t e = 0; e < at; ++e) {
        const NDbSqlCommandInfo& ancestor = *entries[static_cast<std::size_t>(e)];
        if (ancestor.classDesc->isTableOwner() || ancestor.alias == own.alias) continue;
        where += " AND " + own.alias + "." + quoted(classIdColumn) + "=" + ancestor.alias + "." + quoted(classIdColumn);
    }
}

// --- Stored class id of one object --------------------------------------------------

SQLRETURN NDbStatm::readClassId(std::string& classId, const std::vector<SPtr<NBwData>>& keyValues)
{
    enterAsCurrent();
    NDbClass& c = connection();
    // Reads the class name stored for one object, found by its keys. A missing row is no error:
    // classId stays as it was and SQL_NO_DATA_FOUND is returned, while other failures throw.
    NBaSelInfo query(classDesc, 2, 0, 0);
    NDbSqlCommandInfoArray entries;
    // The root's table alone is read, so the ancestors are enough and no subclasses are added.
    addHierarchyEntries(entries, query, *query.getMainFromElt());
    linkParentEntries(entries);
    const NDbSqlCommandInfo& root = *entries.front();
    std::string sql = "SELECT ";
    if (!root.alias.empty()) sql += root.alias + ".";
    sql += quoted(classIdColumn);
    if (subsidiaryModeOf(*classDesc) == 4) {
        // Starts at 1 because the class id is already in the list. It has to stay column 1, which
        // SQLGetData asks for below.
        std::int32_t written = 1;
        query.appendSubsidiaryColumns(4, sql, written, root.alias);
    }
    sql += " FROM " + root.physicalTable + " " + root.alias + " WHERE ";
    const bool subsidiaryIds = session != nullptr && session->hasSubsidiaryIds(*classDesc);
    if (subsidiaryIds) {
        std::string clause;
        makeSubsidiaryClause(clause, *classDesc, root.alias, 1);
        if (!clause.empty()) sql += clause + " AND ";
    }
    makeKeyCondition(sql, entries);

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = c.allocStmt(stmt);
    if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
    // Once prepared the handle is counted; one of a lost link died with it.
    struct Drop {
        NDbClass& c;
        SQLHSTMT& stmt;
        std::uint32_t link;
        bool counted = false;
        ~Drop()
        {
            if (stmt == SQL_NULL_HSTMT || link != c.getLinkNumber()) return;
            if (counted) {
                c.dropStmt(stmt);
            } else {
                c.doSQLFreeStmt(stmt, SQL_DROP);
            }
        }
    } drop{c, stmt, c.getLinkNumber()};
    rc = c.prepareStmt(stmt, sql);
    // Set before the result is tested, so that the throw below also gives the handle back in the
    // right way.
    drop.counted = drop.link == c.getLinkNumber();
    if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
    // Markers count in text order and the clause stands before the keys. With both ids present in
    // mode 3, the group id is marker 1, the subsidiary id 2 and the first key 3.
    std::int32_t parameter = 1;
    if (subsidiaryIds) {
        std::int32_t mode = 0;
        std::string subsidiaryId;
        std::string groupId;
        subsidiarySettingsOf(*classDesc, mode, subsidiaryId, groupId);
        // One parameter per marker of the clause, holding the text the
        // clause compares with: without the "!" or "=" of modes 3 and 4.
        auto meant = [&](const std::string& t) {
            return (mode == 3 || mode == 4) && !t.empty() && (t[0] == '!' || t[0] == '=') ? t.substr(1) : t;
        };
        // These tests mirror the cases in which makeSubsidiaryClause writes a value. Change both
        // together, or the key values land on the wrong markers.
        const bool group = (mode == 2 || mode == 3 || mode == 4) && !groupId.empty();
        const bool subsidiary = (mode == 1 || mode == 3 || mode == 4) && !subsidiaryId.empty();
        bindSubsidiaryIdParameters(stmt, parameter, meant(subsidiaryId), meant(groupId), group, subsidiary);
    }
    // ODBC reads bound parameter buffers at execution, so what setOneAttribute returns is held
    // here until after the execute.
    NDbODBCDataArray parameters;
    for (std::int32_t k = 0; k < classDesc->getKeyCount() && static_cast<std::size_t>(k) < keyValues.size(); ++k)
        parameters.push_back(setOneAttribute(stmt, parameter++, *keyValues[static_cast<std::size_t>(k)],
                                             classDesc->getAttrInfo(k)));
    rc = c.doSQLExecute(stmt);
    if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
    rc = c.doSQLFetch(stmt);
    if (succeeded(rc)) {
        // Room for 20 characters and the closing NUL. The driver reports the full length in
        // length, so a name of 21 characters is noticed although the buffer holds only 20 of them.
        char buffer[21] = {};
        SQLLEN length = 0;
        rc = c.doSQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
        if (!succeeded(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
        // The class name is at most 20 characters; a longer one was cut.
        if (length != SQL_NULL_DATA && (length >= 21 || rc == SQL_SUCCESS_WITH_INFO))
            QYX_DB_THROW(NDbException::DatabaseFailure);
        std::string text = length == SQL_NULL_DATA ? std::string() : std::string(buffer);
        // A fixed-width column pads the name with blanks, which would spoil a comparison with a
        // class name. A null column has already become an empty text.
        trimTrailing(text, ' ');
        classId = text;
    } else if (rc != SQL_NO_DATA_FOUND) {
        QYX_DB_THROW(NDbException::OdbcFailure);
    }
    // After a row was read this is the code of SQLGetData, not that of the fetch.
    return rc;
}
