// The texts of the where-tree nodes and order elements, in SQL mode and in
// logical mode. Parentheses, blanks and keywords are written exactly as they
// stand here; nothing else goes between the parts. Every value reaches the
// text through the literal writer of the constants or the pattern writer of
// LIKE, which double the quote character; a value that cannot be written
// safely is refused with 10136 naming it.
#include <cctype>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/data_kinds.h"
#include "metadata/domain.h"
#include "metadata/query_text.h"
#include "metadata/sel_info.h"
#include "metadata/where_tree.h"

namespace {

// A plain range test does not depend on the locale and takes negative char values, which
// std::isdigit does not.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number in the form the query texts read back: an optional sign, digits,
// and for a non-integer kind an optional decimal point with digits.
bool isNumberText(std::string_view value, bool integer)
{
    // "-12.5" passes: the sign moves i to 1, the digits to 3, the point puts fraction at 4, and i
    // ends at 5, the size.
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < value.size() && isDigit(value[i])) ++i;
    // At least one digit must follow the sign, so an empty text, "-" and ".5" are refused.
    if (i == start) return false;
    if (i == value.size()) return true;
    if (integer || value[i] != '.') return false;
    const std::size_t fraction = ++i;
    while (i < value.size() && isDigit(value[i])) ++i;
    // A point needs a digit after it and nothing may follow the digits: "12." fails the first
    // test, "1.5e3" the second.
    return i > fraction && i == value.size();
}

// quote, the value with every quote doubled, quote. A NUL character would
// end the statement at the driver: refused with 10136 naming the value.
void appendQuoted(std::string& text, const std::string& value, const std::string& givenQuote)
{
    if (value.find('\0') != std::string::npos) raiseError(VxMsgQueryNotUnderstood, value);
    // A connection reports its quote only once connected; until then the
    // standard one stands.
    static const std::string standardQuote = "'";
    // The fallback also keeps the loop below finite: an empty quote would be found at every
    // position and from would not move on.
    const std::string& quote = givenQuote.empty() ? standardQuote : givenQuote;
    text += quote;
    std::size_t from = 0;
    for (;;) {
        const std::size_t found = value.find(quote, from);
        if (found == std::string::npos) break;
        // Copies up to and including the quote, then adds the quote once more. With ' as the
        // quote, O'Brien gives "O'", then "'", then "Brien", so 'O''Brien' in all. The search
        // resumes behind the whole quote, which may be longer than one character.
        text.append(value, from, found + quote.size() - from);
        text += quote;
        from = found + quote.size();
    }
    text.append(value, from, std::string::npos);
    text += quote;
}

std::string quoteOf(const NBaSelInfo& query, std::int32_t mode)
{
    // Logical texts use the apostrophe whatever the connection reports, so the same tree gives the
    // same literals on every database.
    if (isLogicalMode(mode)) return "'";
    std::string quote = query.literalQuote();
    return quote.empty() ? std::string("'") : quote;
}

bool isJoinCondition(const NBaSelNode* node)
{
    // The cast also yields null for a null node, so null and every node that is no condition
    // answer false.
    const auto* condition = dynamic_cast<const NBaSelCond*>(node);
    return condition != nullptr && condition->isJoin() != 0;
}

// The nodes of the tree that are join conditions or AND/OR nodes made of
// nothing else.
std::unordered_set<const NBaSelNode*> joinOnlyNodes(const NBaSelNode* root)
{
    // An AND/OR node is visited twice: first to push itself again below its children, then, once
    // both children are judged, to be judged from them. The explicit stack keeps a long chain of
    // conditions from using up the call stack.
    std::unordered_set<const NBaSelNode*> joinOnly;
    std::vector<std::pair<const NBaSelNode*, bool>> pending{{root, false}};
    while (!pending.empty()) {
        // The pair is copied because pop_back destroys the element and the pushes below may move
        // the vector's storage.
        const auto [node, expanded] = pending.back();
        pending.pop_back();
        // A NOT node counts as a leaf here: its subtree is not entered and it does not join the
        // set.
        if (dynamic_cast<const NBaSelAndOr*>(node) == nullptr) {
            if (isJoinCondition(node)) joinOnly.insert(node);
        } else if (!expanded) {
            pending.emplace_back(node, true);
            pending.emplace_back(node->left, false);
            pending.emplace_back(node->right, false);
        } else if (joinOnly.count(node->left) != 0 && joinOnly.count(node->right) != 0) {
            joinOnly.insert(node);
        }
    }
    return joinOnly;
}

// Writes a tree of AND, OR and NOT nodes; every other node writes itself.
void writeTree(NBaSelNode* root, NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    // Internal join conditions stay out of logical texts, also when several
    // of them were ANDed together.
    std::unordered_set<const NBaSelNode*> joinOnly;
    // Computed once for the whole tree, so each AND/OR node below needs only two lookups. In SQL
    // mode the set stays empty and join conditions are written like others.
    if (isLogicalMode(mode)) joinOnly = joinOnlyNodes(root);
    // One entry of the work stack: either a node still to be written or a fixed piece of text. The
    // piece is tested first, so node may be null beside it.
    struct Step {
        NBaSelNode* node;
        const char* piece;  // written as it stands when not null
    };
    // The last entry pushed is written first, so the parts of a node are pushed in reverse:
    // closing bracket, right side, keyword, left side, opening bracket.
    std::vector<Step> pending{{root, nullptr}};
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.piece != nullptr) {
            text += step.piece;
            continue;
        }
        NBaSelNode* node = step.node;
        if (dynamic_cast<NBaSelAndOr*>(node) != nullptr) {
            if (isLogicalMode(mode)) {
                const bool leftJoins = joinOnly.count(node->left) != 0;
                const bool rightJoins = joinOnly.count(node->right) != 0;
                // Neither side has anything to show, so the node goes without keyword or brackets.
                if (leftJoins && rightJoins) continue;
                if (leftJoins || rightJoins) {
                    // The remaining side takes the node's place and the keyword goes with the
                    // join: for a join ANDed with (A.X > 1), only (A.X > 1) is written.
                    pending.push_back({leftJoins ? node->right : node->left, nullptr});
                    continue;
                }
            }
            // A node below a parent of its own kind needs no brackets of its own. With a, b and c
            // as conditions, nested ANDs give "(a AND b AND c)", while an OR below an AND gives
            // "(a AND (b OR c))". This relies on the parent pointers matching the tree.
            const bool brackets = node->parent == nullptr || node->parent->kind != node->kind;
            if (brackets) pending.push_back({nullptr, ")"});
            pending.push_back({node->right, nullptr});
            pending.push_back({nullptr, node->kind == selKindOr ? " OR " : " AND "});
            pending.push_back({node->left, nullptr});
            if (brackets) pending.push_back({nullptr, "("});
        } else if (dynamic_cast<NBaSelNot*>(node) != nullptr) {
            // NOT has its operand in left; right is not read.
            pending.push_back({nullptr, ")"});
            pending.push_back({node->left, nullptr});
            pending.push_back({nullptr, "(NOT "});
        } else {
            node->write(query, text, mode);
        }
    }
}

}  // namespace

// A single join condition counts as such a tree. Null is answered here, before the walk.
bool isJoinOnlyTree(const NBaSelNode* node) { return node != nullptr && joinOnlyNodes(node).count(node) != 0; }

void NBaSelAttr::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    // Resolving has to come first, because attribute and fromElt are used below without a null
    // test. The error names the attribute as alias.name.
    if (!isResolved() && resolve(query) == 0) raiseError(VxMsgQueryNotUnderstood, aliasText + "." + attrName);
    NBwClDesc* owner = attribute->getOwnerDesc();
    if (isLogicalMode(mode)) {
        std::string className = owner != nullptr ? owner->getName() : attribute->getClassName();
        // Such a class name is cut at its first plus sign, "A+B" giving "A"; without a plus sign
        // find returns npos and substr keeps the whole name.
        if (owner != nullptr && owner->getIsMltfDesc()) className = className.substr(0, className.find('+'));
        text += className;
        text += '.';
        text += attribute->getName();
        return;
    }
    NBwClDesc* elementClass = fromElt->getClassDesc().get();
    // The alias follows the element's own class when that class is its own view main descriptor or
    // the attribute has no owner. Otherwise the owner selects it, so the column is looked for
    // under the table of the class that declares it.
    const NBwClDesc* aliasClass = elementClass->getViewMainDesc() == elementClass || owner == nullptr ? elementClass
                                                                                                     : owner;
    text += fromElt->getAlias(query, *aliasClass);
    text += '.';
    // A NUL character means the database has no identifier quote; the column name is then written
    // bare.
    const char quote = query.identifierQuote();
    if (quote != '\0') text += quote;
    text += attribute->getColumn();
    if (quote != '\0') text += quote;
}

void NBaSelAttrExpr::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    getAttrNode()->write(query, text, mode);
}

std::int32_t NBaSelInfo::literalKindOf(const NBwAttrInfo& attribute, const std::string& sqlValue)
{
    const std::int32_t subtype = attribute.getDomainSubtype();
    const std::int32_t typeCode = attribute.getDomainType();
    const bool clock = subtype == domTypeDate || subtype == domTypeTime || subtype == domTypeTimestamp ||
                       typeCode == domTypeDate || typeCode == domTypeTime || typeCode == domTypeTimestamp;
    // Tested before the clock case, so a number subtype wins even when the domain type is a date
    // or time.
    if (subtype == 2 || subtype == 3 || subtype == 4 || subtype == 9 || subtype == 10) return subtype;
    // Only a value opening with a brace gets a clock kind, which lets writeLiteral write the
    // escape unquoted. A plain 2024-01-31 falls through to kind 1 and is quoted.
    if (clock && !sqlValue.empty() && sqlValue.front() == '{') return domTypeTimestamp;
    return 1;  // quoted
}

// Numbers and clock escapes go in without quotes, so their form is checked here; everything else
// is quoted. The checks run before anything is appended, so a refused value leaves the text as it
// was.
void NBaSelInfo::writeLiteral(std::string& text, const std::string& value, std::int32_t kind,
                              const std::string& quote)
{
    switch (kind) {
    case 2:
    case 3:
    case 4:
    case 9:
    case 10:
        // Only the integer kind refuses a fraction: 12.5 passes for the other number kinds and
        // raises for this one.
        if (!isNumberText(value, kind == domSubtypeInteger)) raiseError(VxMsgQueryNotUnderstood, value);
        text += value;
        break;
    case 5:
    case 6:
    case 7:
        if (!value.empty() && value.front() == '{') {
            if (clockEscapeKind(value) == 0) raiseError(VxMsgQueryNotUnderstood, value);
            text += value;
        } else {
            appendQuoted(text, value, quote);
        }
        break;
    default: appendQuoted(text, value, quote); break;
    }
}

void NBaSelConst::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    const std::string quote = quoteOf(query, mode);
    // The stored kind counts only for a constant without attribute. Otherwise the subtype replaces
    // it, and the column's binding or the domain type may replace that in turn.
    std::int32_t k = literalKind;
    bool supported = false;
    std::int32_t typeCode = -1;
    if (attribute) {
        k = attribute->getDomainSubtype();
        typeCode = attribute->getDomainType();
        NBwConnectionLink* connection = query.connection();
        std::int32_t sqlType = 0;
        if (connection != nullptr && connection->getDynBindInfo(*attribute, sqlType) != 0) {
            // The column was bound to a type of its own: a date attribute on
            // a timestamp column gets a timestamp literal.
            if (sqlType == 9) k = domTypeDate;
            if (sqlType == 10) k = domTypeTime;
            if (sqlType == 11) k = domTypeTimestamp;
            // Any binding entry sets the flag, also one whose SQL type is none of the three and
            // leaves k at the subtype.
            supported = true;
        } else {
            const bool known = k == 2 || k == 3 || k == 4 || k == 5 || k == 6 || k == 7 || k == 9 || k == 10;
            // A subtype the writer has no case for gives way to a clock domain type. A subtype
            // that is already known stays, and the support flag then remains off.
            if (!known && (typeCode == domTypeDate || typeCode == domTypeTime || typeCode == domTypeTimestamp)) {
                k = typeCode;
                // Asked by column type code, a numbering of its own.
                const std::int32_t column = k == domTypeDate   ? NBwConnectionLink::TypeDate
                                            : k == domTypeTime ? NBwConnectionLink::TypeTime
                                                               : NBwConnectionLink::TypeTimestamp;
                // Without a connection the type counts as unsupported.
                supported = connection != nullptr && connection->isTypeSupported(column) != 0;
            }
        }
    }
    const std::string& literal = valueText();
    const bool clockKind = k == domTypeDate || k == domTypeTime || k == domTypeTimestamp;
    // Conversion is needed only when the column's clock kind differs from the attribute's. An
    // empty value cannot be parsed and a brace marks a finished escape, so both go to the writer
    // unchanged. A date attribute on a column bound with SQL type 11 has its text read by
    // textToDate and written by timestampToText.
    if (attribute && clockKind && k != typeCode && !literal.empty() && literal.front() != '{' &&
        (typeCode == domTypeDate || typeCode == domTypeTime || typeCode == domTypeTimestamp)) {
        // Parsed as the attribute's kind, written as the column's kind.
        qyx::platform::DateTime value;
        // The condition above admits only these three type codes, so value is always filled before
        // it is formatted.
        if (typeCode == domTypeDate) value = NBwDate::textToDate(literal, attribute.get());
        if (typeCode == domTypeTime) value = NBwTime::textToTime(literal, attribute.get());
        if (typeCode == domTypeTimestamp) value = NBwTimestamp::textToTimestamp(literal, attribute.get());
        const int forSql = supported ? 1 : 0;
        std::string converted;
        if (k == domTypeDate) converted = NBwDate::dateToText(value, nullptr, forSql);
        if (k == domTypeTime) converted = NBwTime::timeToText(value, nullptr, forSql);
        if (k == domTypeTimestamp) converted = NBwTimestamp::timestampToText(value, nullptr, forSql);
        NBaSelInfo::writeLiteral(text, converted, k, quote);
        return;
    }
    NBaSelInfo::writeLiteral(text, literal, k, quote);
}

// The whole AND/OR/NOT part of the tree is handled in one loop there, which also drops the joins.
// Writing left and right from here would nest one call per level and skip that filter.
void NBaSelAndOr::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    writeTree(this, query, text, mode);
}

void NBaSelNot::write(NBaSelInfo& query, std::string& text, std::int32_t mode) { writeTree(this, query, text, mode); }

void NBaSelCompare::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    const std::string op = operatorText(kind);
    // Raised before the opening bracket is written, so an unknown kind leaves no half condition in
    // the text.
    if (op.empty()) raiseError(VxMsgBadOperator, std::to_string(kind));
    text += '(';
    left->write(query, text, mode);
    // No blanks are added here, so any around the operator must be part of its text.
    text += op;
    right->write(query, text, mode);
    text += ')';
}

void NBaSelLike::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    // A lone "%" matches every text, so a constant true condition replaces it. Unlike LIKE '%', it
    // also holds for rows whose column is null. The attribute is not written and so not resolved
    // here.
    if (pattern == "%") {
        text += "(1 = 1)";
        return;
    }
    text += '(';
    getAttrNode()->write(query, text, mode);
    text += " LIKE ";
    // Only quotes are doubled; wildcards and escape characters of the pattern pass through
    // unchanged.
    appendQuoted(text, pattern, quoteOf(query, mode));
    if (!escape.empty()) {
        // The escape text is a value too: quoted with its quotes doubled.
        if (query.likeEscapeForm() == NBwConnectionLink::LikeEscapeSql) {
            text += " ESCAPE ";
            appendQuoted(text, escape, "'");
            text += ' ';
        } else {
            text += " {escape ";
            appendQuoted(text, escape, "'");
            text += "} ";
        }
    }
    text += ')';
}

void NBaSelIsNull::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    text += '(';
    getAttrNode()->write(query, text, mode);
    text += " IS NULL";
    text += ')';
}

void NBaSelTextToken::write(NBaSelInfo&, std::string& out, std::int32_t)
{
    // Brackets stand close, while every other token gets a blank on both sides so that
    // neighbouring words cannot run together. The token is written as it stands, without quoting.
    if (text == "(" || text == ")") {
        out += text;
    } else {
        out += ' ';
        out += text;
        out += ' ';
    }
}

void NBaSelClassToken::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    const NBwClDesc& descriptor = *fromElt->getClassDesc();
    if (isLogicalMode(mode)) {
        text += descriptor.getName();
        return;
    }
    // SQL mode writes the table followed by its alias. Attribute texts take their alias from
    // getAlias too, and the two must agree for the columns to be found.
    text += query.sqlTableName(descriptor.getTable());
    text += ' ';
    text += fromElt->getAlias(query, descriptor);
}

void NBaSelAttrToken::write(NBaSelInfo& query, std::string& text, std::int32_t mode) { node->write(query, text, mode); }

void NBaSelTokenList::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    text += '(';
    // No separator is added between members: the blanks come from the text tokens. An empty list
    // gives "()".
    for (const auto& member : members) member->write(query, text, mode);
    text += ')';
}

void NBaSelOrderElt::write(NBaSelInfo& query, std::string& text, std::int32_t mode)
{
    valueNode->write(query, text, mode);
    // The direction is always spelled out, and any non-zero flag means ascending.
    text += ascending != 0 ? " ASC" : " DESC";
}
