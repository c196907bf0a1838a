// Whether an object in memory belongs to a query's result: from its values
// while the where tree allows it, otherwise by asking the database whether
// the where clause, with the object's values put in for the main table's
// columns, finds a row.
#include <string>
#include <utility>
#include <vector>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/string_list.h"
#include "foundation/trace.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/domain.h"
#include "metadata/sel_info.h"

namespace {

// The value of the attribute in the data, counted as a read; an invalid
// value raises 10070.
NBwData& readValue(NBwSessionLink* session, NBwClassData& data, std::int32_t index)
{
    // The local pointer gives up its hold on return, so the reference is good only while the data
    // object itself keeps the value. The read is counted before the validity check, so a read that
    // raises is counted too.
    const SPtr<NBwData> value = data.getValue(index);
    if (session != nullptr) session->countStatistic(VxTotalGetAttributes);
    if (!value->isValid()) {
        raiseError(VxMsgInvalidGetSetNotAllowed, data.getDesc()->getName(), data.getDesc()->getAttrInfo(index)->getName());
    }
    return *value;
}

// The attribute's index in the data's class, -1 when it is none of it.
std::int32_t indexIn(NBwClassData& data, const NBwAttrInfo* attribute)
{
    // The bound on the value count matters as well as the lookup: a descriptor may know an
    // attribute for which this data object carries no value.
    if (attribute == nullptr || !data.getDesc()) return -1;
    const std::int32_t index = data.getDesc()->getAttrIndexOf(attribute);
    return index >= 0 && index < data.getValueCount() ? index : -1;
}

// Gives the comparison that holds after its two sides are swapped: 5 < a becomes a > 5. Equal and
// not-equal read the same both ways and pass through.
std::int32_t mirrored(std::int32_t kind)
{
    switch (kind) {
    case selKindLess: return selKindGreater;
    case selKindGreater: return selKindLess;
    case selKindLessEqual: return selKindGreaterEqual;
    case selKindGreaterEqual: return selKindLessEqual;
    default: return kind;
    }
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the tree uses an attribute or class through a FROM element of
// the query other than the main one (a join, a language text, an attribute
// not resolved yet). The elements of a sub-select are part of its text.
bool namesOtherElements(const NBaSelNode* root, const NBaSelFromElt* main)
{
    // A missing element counts as another one, because an unresolved attribute cannot be tied to
    // the main table. Elements of sub-selects have a different kind and do not count.
    const auto other = [main](const NBaSelFromElt* element) {
        return element == nullptr || (element != main && element->getKind() == NBaSelFromElt::kindQuery);
    };
    // Walks the tree with an explicit stack, so deep condition trees do not use up the call stack.
    // Visiting order is irrelevant, as one hit decides.
    std::vector<const NBaSelNode*> pending{root};
    while (!pending.empty()) {
        const NBaSelNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        if (const auto* attribute = dynamic_cast<const NBaSelAttr*>(node)) {
            if (other(attribute->fromElt)) return true;
        } else if (const auto* token = dynamic_cast<const NBaSelAttrToken*>(node)) {
            pending.push_back(token->node);
        } else if (const auto* classToken = dynamic_cast<const NBaSelClassToken*>(node)) {
            if (other(classToken->fromElt)) return true;
        } else if (const auto* list = dynamic_cast<const NBaSelTokenList*>(node)) {
            for (const auto& member : list->members) pending.push_back(member.get());
        } else {
            pending.push_back(node->left);
            pending.push_back(node->right);
        }
    }
    return false;
}

}  // namespace

// Returns 1 for a fit and 0 for none; a query without conditions fits everything. The in-memory
// attempt is made while inMemory is 1, and the first tree that cannot be evaluated sets it to 0,
// so later calls go straight to the database.
std::int32_t NBaSelInfo::doesFitOptim(NBwClassData& data)
{
    if (!where) return 1;
    if (inMemory == 1) {
        std::int32_t result = 0;
        if (evalInMemory(where.get(), data, result) != 0) {
            QYX_TRACE(5, "doesFitOptim found: " << (result != 0 ? "a fit." : "no fit."));
            return result != 0 ? 1 : 0;
        }
    }
    inMemory = 0;
    QYX_TRACE(5, "doesFitOptim too complex.");
    return fitByDatabase(data);
}

// Returns 1 when the object enters the result, -1 when it leaves and 0 when its membership is
// unchanged. Without a before image both tests look at the same object, giving 0.
std::int32_t NBaSelInfo::fitChange(NBwClassData& current, NBwClassData* beforeImage)
{
    const std::int32_t now = doesFitOptim(current);
    const std::int32_t before = doesFitOptim(beforeImage != nullptr ? *beforeImage : current);
    if (now != 0 && before == 0) return 1;
    if (before != 0 && now == 0) return -1;
    return 0;
}

// The return value says whether the tree could be evaluated, and result holds the answer just in
// that case. Both sides of AND and OR are always evaluated: for a = 1 OR x, where x is not
// evaluable, the tree fails even if a is 1.
std::int32_t NBaSelInfo::evalInMemory(NBaSelNode* root, NBwClassData& data, std::int32_t& result)
{
    // Left before right; the first node that cannot be evaluated makes the
    // whole tree not evaluable, and nothing after it is tried.
    std::vector<std::pair<NBaSelNode*, bool>> pending{{root, false}};
    // Works as an operand stack: a finished node leaves one value, and an operator takes its
    // operands' values off before pushing its own.
    std::vector<std::int32_t> values;
    while (!pending.empty()) {
        const auto [node, expanded] = pending.back();
        pending.pop_back();
        if (node == nullptr) return 0;
        std::int32_t value = 0;
        switch (node->kind) {
        case selKindIsNull: {
            const auto* attrNode = dynamic_cast<const NBaSelAttr*>(node->left);
            if (attrNode == nullptr || !attrNode->attribute) return 0;
            const std::int32_t index = indexIn(data, attrNode->attribute.get());
            if (index < 0) return 0;
            value = readValue(session, data, index).isNull() ? 1 : 0;
            break;
        }
        case selKindOr:
        case selKindAnd: {
            if (!expanded) {
                // The node goes back below its children, marked as expanded, with the left child
                // on top. For A AND B the order is A, B, then AND, which finds B's value at the
                // back and A's beneath it.
                pending.emplace_back(node, true);
                pending.emplace_back(node->right, false);
                pending.emplace_back(node->left, false);
                continue;
            }
            const std::int32_t right = values.back();
            values.pop_back();
            const std::int32_t left = values.back();
            values.pop_back();
            value = node->kind == selKindOr ? (left != 0 || right != 0) : (left != 0 && right != 0);
            break;
        }
        case selKindNot: {
            if (!expanded) {
                pending.emplace_back(node, true);
                pending.emplace_back(node->left, false);
                continue;
            }
            value = values.back() != 0 ? 0 : 1;
            values.pop_back();
            break;
        }
        case selKindLess:
        case selKindLessEqual:
        case selKindEqual:
        case selKindNotEqual:
        case selKindGreater:
        case selKindGreaterEqual: {
            auto* compare = dynamic_cast<NBaSelCompare*>(node);
            if (compare == nullptr || evalCompareInMemory(compare, value, data) == 0) return 0;
            break;
        }
        default: return 0;
        }
        values.push_back(value);
    }
    result = values.back();
    return 1;
}

std::int32_t NBaSelInfo::evalCompareInMemory(NBaSelCompare* compare, std::int32_t& result, NBwClassData& data)
{
    // Joins need rows of another table, which one object in memory cannot supply.
    if (compare->isJoin() != 0) return 0;
    auto* leftAttr = dynamic_cast<NBaSelAttrExpr*>(compare->leftExpr());
    auto* rightAttr = dynamic_cast<NBaSelAttrExpr*>(compare->rightExpr());
    auto* leftConst = dynamic_cast<NBaSelConst*>(compare->leftExpr());
    auto* rightConst = dynamic_cast<NBaSelConst*>(compare->rightExpr());

    NBaSelAttrExpr* valueNode = nullptr;
    std::string constant;
    std::int32_t kind = compare->kind;
    if (leftAttr != nullptr && rightConst != nullptr) {
        valueNode = leftAttr;
        constant = rightConst->valueText();
    } else if (leftConst != nullptr && rightAttr != nullptr) {
        valueNode = rightAttr;
        constant = leftConst->valueText();
        // The attribute is always taken as the left side from here on. For 10 > a with a = 7, the
        // kind turns into less, 7 is compared with "10", and the negative comparison gives a
        // result of 1.
        kind = mirrored(kind);
    } else if (leftAttr != nullptr && rightAttr != nullptr) {
        valueNode = leftAttr;
        // With attributes on both sides, the right one's text takes the place of the constant, so
        // both must belong to this object's class.
        const std::int32_t rightIndex = indexIn(data, rightAttr->getAttrNode()->attribute.get());
        if (rightIndex < 0) return 0;
        if (session != nullptr) session->countStatistic(VxTotalGetAttributes);
        constant = data.getText(rightIndex);
    } else {
        return 0;
    }

    const NBwAttrInfo* attribute = valueNode->getAttrNode()->attribute.get();
    if (attribute == nullptr) return 0;
    // Text is tested here for equality and inequality alone; its ordering is left to the database.
    if (attribute->getDomainType() == domTypeText && kind != selKindEqual && kind != selKindNotEqual) return 0;
    // literalKind remembers how an earlier comparison went: -1 not tried yet, 1 worked, 0 failed.
    // After a failure the conversion is not attempted again.
    if (valueNode->literalKind == 0) return 0;
    const std::int32_t index = indexIn(data, attribute);
    if (index < 0) return 0;

    NBwData& value = readValue(session, data, index);
    std::int32_t comparison = 0;
    if (value.compareText(constant, comparison, valueNode->literalKind == -1 ? 1 : 0) == 0) {
        valueNode->literalKind = 0;
        return 0;
    }
    valueNode->literalKind = 1;
    switch (kind) {
    case selKindLess: result = comparison < 0; break;
    case selKindLessEqual: result = comparison <= 0; break;
    case selKindEqual: result = comparison == 0; break;
    case selKindNotEqual: result = comparison != 0; break;
    case selKindGreater: result = comparison > 0; break;
    // The default stands for greater-or-equal. evalInMemory admits just the six comparison kinds,
    // so a new kind needs its own case here.
    default: result = comparison >= 0; break;
    }
    return 1;
}

// Rewrites the where text by replacing main-table columns with this object's values, then lets the
// database test the outcome. Every way out that cannot decide the question returns 0, the same
// answer as no fit.
std::int32_t NBaSelInfo::fitByDatabase(NBwClassData& data)
{
    NBwConnectionLink* link = connection();
    if (link == nullptr) return 0;
    // The one-row statement holds no other table: a condition on another
    // class cannot be decided for one object.
    if (namesOtherElements(where.get(), getMainFromElt())) return 0;
    std::string whereText;
    where->write(*this, whereText, 0);
    // Separators come back as items of their own, so appending untouched items in order rebuilds
    // the clause. The dot is not a separator, which keeps alias and column together as one item,
    // while a quoted column name becomes the item after the prefix.
    const NBaStringList list(whereText, ",()<>=:*+-?/ \t\n\"'`", NBaStringList::quotes | NBaStringList::oneBlank);
    const std::string prefix = getMainFromElt()->getAlias(*this, *mainClass) + ".";
    const char quote = identifierQuote();
    const std::string quoteText = literalQuote();

    std::string text;
    const std::int32_t count = list.getCount();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string& item = list.getAt(i);
        // Items starting with a quote fail the letter test, so text inside a literal that happens
        // to look like the alias prefix is not replaced.
        if (item.empty() || !isLetter(item.front()) || item.compare(0, prefix.size(), prefix) != 0) {
            text += item;
            continue;
        }
        std::string column;
        if (item == prefix) {
            // The column follows between the identifier quotes.
            const std::string next = i + 1 < count ? list.getAt(i + 1) : std::string();
            if (quote == '\0' || next.size() < 2 || next.front() != quote || next.back() != quote) {
                text += item;
                continue;
            }
            column = next.substr(1, next.size() - 2);
            ++i;
        } else {
            // An unquoted column follows the prefix within the same item, so the part after the
            // last dot is its name.
            column = item.substr(item.rfind('.') + 1);
        }
        // Columns are named by their column names; an attribute name or
        // alias is accepted as well.
        if (column.empty()) return 0;
        std::int32_t index = mainClass->getAttrIndexByColumn(column, 0);
        if (index < 0) index = mainClass->getAttrIndex(column, 0);
        if (index < 0 || index >= data.getValueCount()) return 0;
        NBwData& value = readValue(session, data, index);
        const SPtr<NBwAttrInfo> attribute = mainClass->getAttrInfo(index);
        if (value.isNull()) {
            // A null has no literal to compare with. The items blank, IS, blank, NULL after the
            // column turn the whole test into "1 = 1", and i skips those four. Elsewhere, IS NOT
            // NULL included, a null value ends the check with no fit.
            if (i + 4 < count && list.getAt(i + 1) == " " && list.getAt(i + 2) == "IS" &&
                list.getAt(i + 3) == " " && list.getAt(i + 4) == "NULL") {
                text += "1 = 1";
                i += 4;
                continue;
            }
            return 0;
        }
        const std::string sqlValue = link->makeSqlValue(*attribute, value);
        writeLiteral(text, sqlValue, literalKindOf(*attribute, sqlValue), quoteText);
    }
    return link->doesMatch(text) != 0 ? 1 : 0;
}
