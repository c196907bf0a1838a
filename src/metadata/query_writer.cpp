// The pieces of a query's SQL statement and its logical (stored) texts: the
// extra column list, the FROM class list, WHERE and ORDER BY, the subsidiary
// columns; the selection and order-by objects made from them; the readers of
// the stored FROM and column texts; the paging conditions.
#include <memory>
#include <string>
#include <vector>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/sql_words.h"
#include "foundation/string_list.h"
#include "metadata/class_data.h"
#include "metadata/query_text.h"
#include "metadata/sel_info.h"

namespace {

// Both readers of stored texts split with these flags. dropSeparators is not among them, so commas
// and dots come back as items of their own and the readers can check their positions.
constexpr std::int32_t readerFlags = NBaStringList::trim | NBaStringList::quotes | NBaStringList::operators;

}  // namespace

// written tells whether a column already stands in the text: with 0 two columns give "A,B", with 1
// they give ",A,B". It comes back as 1 once a column was written and keeps its value when none
// was.
void NBaSelInfo::writeColumnList(std::string& text, std::int32_t& written, std::int32_t mode)
{
    // Written apart first, so that a refused value leaves the text as it was.
    std::string piece;
    std::int32_t flag = written;
    for (NBaSelAttr* node : extraColumns) {
        // extraColumns may also hold nodes of the main element, since addColumn skips those only
        // under columnsMode 1. They are left out here.
        if (node->fromElt == getMainFromElt()) continue;
        if (flag != 0) piece += ',';
        flag = 1;
        node->write(*this, piece, mode);
    }
    text += piece;
    written = flag;
}

// The separator goes before every name, the first included, so two classes give ",A,B". With
// furtherOnly the main element is skipped.
void NBaSelInfo::writeClassNames(std::string& text, const std::string& separator, bool furtherOnly)
{
    for (const auto& element : fromElements) {
        if (furtherOnly && element.get() == getMainFromElt()) continue;
        if (element->getKind() != NBaSelFromElt::kindQuery || element->getClassDesc()->getIsMltfDesc()) continue;
        text += separator;
        text += element->getClassDesc()->getName();
    }
}

void NBaSelInfo::writeFromJoins(std::string& text)
{
    // Without a connection outerJoinType() is 0 and the comma is used. The main class is written
    // too, unlike in writeFromClassList.
    writeClassNames(text, outerJoinType() == 4 ? " INNER JOIN " : ",", false);
}

// Gives the form that addFromClassList reads back, a comma before each class. The text stays
// unchanged when no class besides the main one qualifies.
void NBaSelInfo::writeFromClassList(std::string& text) { writeClassNames(text, ",", true); }

void NBaSelInfo::writeWhere(std::string& text, std::int32_t append, std::int32_t mode)
{
    // Returning here also drops the keyword, so a query without conditions of its own gets no
    // dangling WHERE or AND.
    if (!where || isJoinOnlyTree(where.get())) return;
    std::string piece;
    if (!isLogicalMode(mode)) piece += append != 0 ? SQL_AND_SPACED : SQL_WHERE_SPACED;
    where->write(*this, piece, mode);
    text += piece;
}

// The list order is the sort precedence. With keyword 0 the bare list is written, which is what
// getOrderBy hands to the order-by object.
void NBaSelInfo::writeOrderBy(std::string& text, std::int32_t keyword, std::int32_t mode)
{
    if (orderElements.empty()) return;
    std::string piece;
    if (keyword != 0) piece += " ORDER BY ";
    for (std::size_t i = 0; i < orderElements.size(); ++i) {
        if (i != 0) piece += ',';
        orderElements[i]->write(*this, piece, mode);
    }
    text += piece;
}

// Writes the group id column and, unless subsidiaryMode is 2, the id column after it. With prefix
// B, no identifier quote and written 1 the text grows by ",B.group,B.id", where group and id are
// the two column names. At least one column is always written, so written ends as 1.
void NBaSelInfo::appendSubsidiaryColumns(std::int32_t subsidiaryMode, std::string& text, std::int32_t& written,
                                         const std::string& alias)
{
    // getAlias assigns an alias when the table has none yet, so this call can change the main
    // element.
    const std::string prefix = alias.empty() ? getMainFromElt()->getAlias(*this, *mainClass) : alias;
    const char quote = identifierQuote();
    auto column = [&](const std::string& name) {
        text += prefix;
        text += '.';
        if (quote != '\0') text += quote;
        text += name;
        if (quote != '\0') text += quote;
    };
    if (written != 0) text += ',';
    column(COL_SUBSIDIARYGROUPID);
    if (subsidiaryMode != 2) {
        text += ',';
        column(COL_SUBSIDIARYID);
    }
    written = 1;
}

SPtr<NBaSelection> NBaSelInfo::getSelection()
{
    // This test comes first, so a query that selects nothing gives that selection even when it
    // holds conditions. VxSelectAll survives only without a tree; otherwise the conditions travel
    // as text.
    if (selectionType == VxSelectNone) return SPtr<NBaSelection>(new NBaSelection(VxSelectNone));
    if (selectionType == VxSelectAll && !where) return SPtr<NBaSelection>(new NBaSelection(VxSelectAll));
    std::string text;
    writeWhere(text, 0, 1);
    return SPtr<NBaSelection>(new NBaSelection(text));
}

SPtr<NBaOrderBy> NBaSelInfo::getOrderBy()
{
    if (orderElements.empty()) return SPtr<NBaOrderBy>(new NBaOrderBy(VxUnOrdered));
    std::string text;
    writeOrderBy(text, 0, 1);
    return SPtr<NBaOrderBy>(new NBaOrderBy(text));
}

void NBaSelInfo::addFromClassList(const std::string& text)
{
    // ",A,B" splits into ",", "A", ",", "B": separators at the even places, names at the odd ones.
    // "A,B" has three items and is refused.
    const NBaStringList list(text, ", ", readerFlags);
    const std::int32_t count = list.getCount();
    if (count % 2 != 0) raiseError(VxMsgQueryNotUnderstood, text);
    // Every separator is checked before the first class is added.
    for (std::int32_t i = 0; i < count; i += 2) {
        if (list.getAt(i) != ",") raiseError(VxMsgQueryNotUnderstood, text);
    }
    for (std::int32_t i = 1; i < count; i += 2) {
        // Each name gets a new element, even when its class is already in the query, so a class
        // named twice stands in FROM twice.
        addFromElt(classPool().getClassDescriptor(list.getAt(i)), NBaSelFromElt::kindQuery);
    }
}

void NBaSelInfo::addColumnText(const std::string& text)
{
    const NBaStringList list(text, ",. ", readerFlags);
    const std::int32_t count = list.getCount();
    // The whole text is ",Class.attribute" entries, checked before the first
    // column is added.
    if (count % 4 != 0) raiseError(VxMsgQueryNotUnderstood, text);
    for (std::int32_t i = 0; i < count; i += 4) {
        if (list.getAt(i) != "," || !isQueryName(list.getAt(i + 1)) || list.getAt(i + 2) != "." ||
            !isQueryName(list.getAt(i + 3)))
            raiseError(VxMsgQueryNotUnderstood, text);
    }
    struct Column {
        NBaSelFromElt* element;
        SPtr<NBwAttrInfo> attribute;
    };
    // Gathered before any is added because the lookups below can still raise on a later entry,
    // which must leave extraColumns as it was.
    std::vector<Column> columns;
    for (std::int32_t i = 0; i < count; i += 4) {
        const SPtr<NBwClDesc> descriptor = classPool().getClassDescriptor(list.getAt(i + 1));
        // The class must already be in the query. findFromElt also accepts a base or derived class
        // of the named one, so the attribute is looked up in the class of the element found.
        NBaSelFromElt* element = findFromElt(descriptor.get(), 0);
        if (element == nullptr) raiseError(VxMsgQueryNotUnderstood, text);
        NBwClDesc& owner = *element->getClassDesc();
        columns.push_back({element, owner.getAttrInfo(owner.getAttrIndex(list.getAt(i + 3), 1))});
    }
    for (const Column& column : columns) addColumn(column.attribute, column.element, 0, -1);
}

// Compares the attribute of one order element with a value. The element's attrIndex is read in the
// main class, so the order must be on attributes of that class; at() throws for an index past the
// end.
std::unique_ptr<NBaSelCompare> NBaSelInfo::orderCompare(std::int32_t orderIndex, std::int32_t operatorCode,
                                                        const std::string& value)
{
    const SPtr<NBwAttrInfo> attribute = mainClass->getAttrInfo(orderElements.at(orderIndex)->valueNode->attrIndex);
    return std::make_unique<NBaSelCompare>(
        operatorCode, std::make_unique<NBaSelAttrExpr>(getMainFromElt()->getAttrNode(attribute, -1)),
        std::make_unique<NBaSelConst>(value, attribute), 0);
}

// Restricts the query to rows after the object in the sort order, or before it with direction 0.
// For a ascending, b descending, values 5 and 7 and direction 1 it adds a > 5 OR (a = 5 AND b <
// 7).
void NBaSelInfo::addBeyondObjectCondition(NBwClassData& data, std::int32_t direction)
{
    if (orderElements.empty()) raiseError(VxMsgOrderByRequired, "getIndexOf");
    // Every value is read before the tree changes (a null value without nil
    // text raises here).
    std::vector<std::string> values;
    for (const auto& element : orderElements) values.push_back(data.getText(element->valueNode->attrIndex));
    std::unique_ptr<NBaSelNode> condition;
    for (std::size_t k = 0; k < orderElements.size(); ++k) {
        std::unique_ptr<NBaSelNode> term;
        // Term k holds for rows that tie with the object on the k attributes before it, hence the
        // equalities; for k = 0 there are none.
        for (std::size_t j = 0; j < k; ++j) {
            std::unique_ptr<NBaSelNode> equal = orderCompare(static_cast<std::int32_t>(j), selOpEqual, values[j]);
            term = term ? std::make_unique<NBaSelAndOr>(selKindAnd, std::move(term), std::move(equal))
                        : std::move(equal);
        }
        // Ascending forward and descending backward both move to greater values; the two mixed
        // cases move to smaller ones.
        const std::int32_t op = (orderElements[k]->ascending != 0) == (direction != 0) ? selOpGreater : selOpLess;
        std::unique_ptr<NBaSelNode> last = orderCompare(static_cast<std::int32_t>(k), op, values[k]);
        term = term ? std::make_unique<NBaSelAndOr>(selKindAnd, std::move(term), std::move(last)) : std::move(last);
        condition = condition ? std::make_unique<NBaSelAndOr>(selKindOr, std::move(condition), std::move(term))
                              : std::move(term);
    }
    addCondition(selKindAnd, std::move(condition));
}

void NBaSelInfo::addUpToValueCondition(const std::string& value)
{
    if (orderElements.empty()) raiseError(VxMsgOrderByRequired, "getIndexOf");
    // Limits the first order attribute alone and includes the value itself; further order elements
    // play no part.
    addCondition(selKindAnd, orderCompare(0, selOpLessEqual, value));
}

void NBaSelInfo::reverseOrderBy()
{
    if (orderElements.empty()) raiseError(VxMsgOrderByRequired, "reverseOrderBy");
}
