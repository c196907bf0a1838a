/*
 * Builds, copies and destroys the nodes of a query's where clause. AND, OR and NOT nodes share two
 * helpers here, cloneTree and deleteTree, which walk with an explicit list, so the depth of a
 * condition does not use up the call stack. The remaining nodes copy themselves, and the walk
 * calls on them at its leaves. Copying binds the new tree to another query: attribute nodes are
 * looked up or made in the target through cloneInto, while the rest is newly allocated and owned
 * by whoever receives it. Ownership follows the node type, so a destructor deletes the value nodes
 * of a comparison but leaves attribute nodes alone.
 */
#include "metadata/where_tree.h"

#include <utility>
#include <vector>

#include "metadata/sel_info.h"
#include "metadata/selection.h"

// The second name is the direct base from the header: the three concrete tokens come under
// NBaSelToken, itself a condition, while order elements and brackets derive from RtObject and are
// not tree nodes.
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelNode, RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelExpr, NBaSelNode, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelCond, NBaSelNode, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelToken, NBaSelCond, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelAttr, NBaSelNode, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelAttrExpr, NBaSelExpr, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelConst, NBaSelExpr, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelAndOr, NBaSelCond, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelNot, NBaSelCond, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelCompare, NBaSelCond, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelLike, NBaSelCond, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelIsNull, NBaSelCond, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelTextToken, NBaSelToken, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelClassToken, NBaSelToken, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelAttrToken, NBaSelToken, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelTokenList, NBaSelCond, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelOrderElt, RtObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelBracket, RtObject, 0xFFFF)

namespace {

// The owned clone of an owned node.
template <class T>
std::unique_ptr<T> cloneOwned(const NBaSelNode* node, NBaSelInfo& target)
{
    // The cast is unchecked, so T must be the node's real type or a base of it. The node must not
    // be null, nor a bare NBaSelAttr: its clone belongs to the target query and would be deleted
    // twice.
    return std::unique_ptr<T>(static_cast<T*>(node->clone(target)));
}

// Both tests go by the class of the node, not by its kind field, and answer false for null.
bool isConnective(const NBaSelNode* node) { return dynamic_cast<const NBaSelAndOr*>(node) != nullptr; }
bool isNegation(const NBaSelNode* node) { return dynamic_cast<const NBaSelNot*>(node) != nullptr; }

// The clone of a tree of AND, OR and NOT nodes: the other nodes clone
// themselves, in the order of the tree (left before right), as the FROM
// elements of the target are found or made in that order.
NBaSelNode* cloneTree(const NBaSelNode* root, NBaSelInfo& target)
{
    // Finished copies wait here until their parent is built. They are owned, so an exception
    // halfway through frees the partial copy.
    std::vector<std::unique_ptr<NBaSelNode>> done;
    // The flag tells whether the children of the node were already scheduled. For A AND (B OR C)
    // the copies are made in the order A, B, C, then the OR takes B and C, and the AND takes A and
    // the new OR.
    std::vector<std::pair<const NBaSelNode*, bool>> pending{{root, false}};
    while (!pending.empty()) {
        const auto [node, expanded] = pending.back();
        pending.pop_back();
        const bool both = isConnective(node);
        if (!both && !isNegation(node)) {
            // AND, OR and NOT must not get here: their clone() calls cloneTree again, which would
            // never end.
            done.push_back(cloneOwned<NBaSelNode>(node, target));
            continue;
        }
        if (!expanded) {
            pending.emplace_back(node, true);
            // The list is last in, first out, so the right side goes in first for the left one to
            // be copied first. Neither side may be null here, unlike in deleteTree.
            if (both) pending.emplace_back(node->right, false);
            pending.emplace_back(node->left, false);
            continue;
        }
        // The right copy was finished last and so lies on top. Taking the left one first would
        // swap the two sides.
        std::unique_ptr<NBaSelNode> right;
        if (both) {
            right = std::move(done.back());
            done.pop_back();
        }
        std::unique_ptr<NBaSelNode> left = std::move(done.back());
        done.pop_back();
        if (both) {
            done.push_back(std::make_unique<NBaSelAndOr>(node->kind, std::move(left), std::move(right)));
        } else {
            done.push_back(std::make_unique<NBaSelNot>(std::move(left)));
        }
    }
    // Each node replaces the copies of its children by one entry, so just the root's copy is left.
    // It has no parent until it is put under an AND or OR.
    return done.back().release();
}

// Deletes the owned children of an AND, OR or NOT node and everything below
// them.
void deleteTree(NBaSelNode* first, NBaSelNode* second)
{
    std::vector<NBaSelNode*> pending{first, second};
    while (!pending.empty()) {
        NBaSelNode* node = pending.back();
        pending.pop_back();
        // Null entries come from a missing side, from the second argument for a NOT, and from
        // nodes whose children were already detached.
        if (node == nullptr) continue;
        if (isConnective(node)) {
            pending.push_back(node->left);
            pending.push_back(node->right);
            // The children are detached before the delete below. The node's own destructor calls
            // deleteTree as well, and with null pointers it returns at once instead of recursing
            // or deleting the children twice.
            node->left = nullptr;
            node->right = nullptr;
        } else if (isNegation(node)) {
            pending.push_back(node->left);
            node->left = nullptr;
        }
        delete node;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Attribute nodes

NBaSelAttr::NBaSelAttr(NBaSelFromElt* element, const SPtr<NBwAttrInfo>& attr, std::int32_t index,
                       std::int32_t column)
    : attrIndex(index), columnNumber(column), attribute(attr), fromElt(element)
{
    kind = selKindAttr;
}

NBaSelAttr::NBaSelAttr(const std::string& alias, const std::string& name) : aliasText(alias), attrName(name)
{
    // fromElt stays null, and that is what isResolved() tests.
    kind = selKindOther;
}

NBaSelAttr* NBaSelAttr::cloneInto(NBaSelInfo& target) const
{
    // There is no FROM element to map yet, so the target gets the alias and name as written and
    // its own unresolved column.
    if (!isResolved()) return target.addUnresolvedColumn(aliasText, attrName);
    NBaSelFromElt* element = target.correspondingFromElt(*fromElt);
    // The element hands out its shared node for the attribute, so the result must not be deleted
    // by the caller.
    NBaSelAttr* node = element->getAttrNode(attribute, attrIndex);
    node->columnNumber = attrIndex;
    return node;
}

// Same result as cloneInto, which the wrapping nodes call directly to get the NBaSelAttr type
// without a cast.
NBaSelNode* NBaSelAttr::clone(NBaSelInfo& target) const { return cloneInto(target); }

NBaSelAttrExpr::NBaSelAttrExpr(NBaSelAttr* node)
{
    kind = selKindAttr;
    // Only borrowed: the default destructor does not delete it, since the FROM element owns the
    // node.
    left = node;
    literalKind = -1;
}

NBaSelNode* NBaSelAttrExpr::clone(NBaSelInfo& target) const
{
    // The copy goes through the constructor, so its convertibility state starts at -1 again and is
    // not taken over.
    return new NBaSelAttrExpr(getAttrNode()->cloneInto(target));
}

// ---------------------------------------------------------------------------
// Constants

NBaSelConst::NBaSelConst(const std::string& valueText, const SPtr<NBwAttrInfo>& typedBy)
    : value(valueText), attribute(typedBy)
{
    kind = selKindConst;
    literalKind = 0;
}

NBaSelConst::NBaSelConst(const std::string& valueText, std::int32_t kindCode) : value(valueText)
{
    kind = selKindConst;
    literalKind = kindCode;
}

NBaSelNode* NBaSelConst::clone(NBaSelInfo&) const
{
    // The form of the constant is kept: one typed by an attribute refers to the same attribute
    // information in both queries, and a bare one takes its literal kind along.
    if (attribute) return new NBaSelConst(value, attribute);
    return new NBaSelConst(value, literalKind);
}

// ---------------------------------------------------------------------------
// Conditions

NBaSelAndOr::NBaSelAndOr(std::int32_t connective, std::unique_ptr<NBaSelNode> leftSide,
                         std::unique_ptr<NBaSelNode> rightSide)
{
    // The connective is stored unchecked as the node kind, so it has to be selKindOr or
    // selKindAnd.
    kind = connective;
    left = leftSide.release();
    right = rightSide.release();
    if (left != nullptr) left->parent = this;
    if (right != nullptr) right->parent = this;
}

// The base class does not delete left and right, so each class that owns its children has to do
// it.
NBaSelAndOr::~NBaSelAndOr() { deleteTree(left, right); }

NBaSelNode* NBaSelAndOr::clone(NBaSelInfo& target) const { return cloneTree(this, target); }

NBaSelNot::NBaSelNot(std::unique_ptr<NBaSelNode> child)
{
    kind = selKindNot;
    // Unlike the AND/OR constructor, this one leaves the child's parent unset.
    left = child.release();
}

NBaSelNot::~NBaSelNot() { deleteTree(left, nullptr); }

NBaSelNode* NBaSelNot::clone(NBaSelInfo& target) const { return cloneTree(this, target); }

NBaSelCompare::NBaSelCompare(std::int32_t operatorCode, std::unique_ptr<NBaSelExpr> leftSide,
                             std::unique_ptr<NBaSelExpr> rightSide, std::int32_t joinFlag)
    : join(joinFlag)
{
    // The kind is stored, not the operator code: code 7 (<) becomes kind 10.
    kind = kindOfOperator(operatorCode);
    left = leftSide.release();
    right = rightSide.release();
}

NBaSelCompare::~NBaSelCompare()
{
    // Both are value nodes. Deleting an NBaSelAttrExpr leaves the attribute node under it in
    // place.
    delete left;
    delete right;
}

std::int32_t NBaSelCompare::kindOfOperator(std::int32_t operatorCode) noexcept
{
    switch (operatorCode) {
    case selOpEqual: return selKindEqual;
    case selOpNotEqual: return selKindNotEqual;
    case selOpGreater: return selKindGreater;
    case selOpGreaterEqual: return selKindGreaterEqual;
    case selOpLess: return selKindLess;
    case selOpLessEqual: return selKindLessEqual;
    default: return selKindOther;
    }
}

std::int32_t NBaSelCompare::operatorOfKind(std::int32_t nodeKind) noexcept
{
    switch (nodeKind) {
    case selKindEqual: return selOpEqual;
    case selKindNotEqual: return selOpNotEqual;
    case selKindGreater: return selOpGreater;
    case selKindGreaterEqual: return selOpGreaterEqual;
    case selKindLess: return selOpLess;
    case selKindLessEqual: return selOpLessEqual;
    default: return selOpNone;
    }
}

std::string NBaSelCompare::operatorText(std::int32_t nodeKind)
{
    // Expects a node kind. An operator code such as 3 for = lies outside 10 to 15 and gives an
    // empty text.
    switch (nodeKind) {
    case selKindLess: return "<";
    case selKindLessEqual: return "<=";
    case selKindEqual: return "=";
    case selKindNotEqual: return "<>";
    case selKindGreater: return ">";
    case selKindGreaterEqual: return ">=";
    default: return std::string();
    }
}

NBaSelNode* NBaSelCompare::clone(NBaSelInfo& target) const
{
    // The constructor wants an operator code, so the kind is mapped back first: kind 10 gives 7,
    // which gives 10 again. Kind 17 survives too, through selOpNone. The join flag goes along so
    // that isJoin() answers the same in the copy.
    return new NBaSelCompare(operatorOfKind(kind), cloneOwned<NBaSelExpr>(left, target),
                             cloneOwned<NBaSelExpr>(right, target), join);
}

NBaSelLike::NBaSelLike(NBaSelAttr* node, const std::string& patternText, const std::string& escapeText)
    : pattern(patternText), escape(escapeText)
{
    // Checked before the node is filled in. A clone passes through the same check.
    checkLikeEscape(escapeText);
    kind = selKindLike;
    left = node;
}

NBaSelNode* NBaSelLike::clone(NBaSelInfo& target) const
{
    return new NBaSelLike(getAttrNode()->cloneInto(target), pattern, escape);
}

NBaSelIsNull::NBaSelIsNull(NBaSelAttr* node)
{
    kind = selKindIsNull;
    left = node;
}

NBaSelNode* NBaSelIsNull::clone(NBaSelInfo& target) const
{
    return new NBaSelIsNull(getAttrNode()->cloneInto(target));
}

// ---------------------------------------------------------------------------
// Tokens

NBaSelTextToken::NBaSelTextToken(const std::string& tokenText) : text(tokenText) {}

// The text refers to no FROM element, so the target is not needed. Like the other tokens it keeps
// the default kind 17.
NBaSelNode* NBaSelTextToken::clone(NBaSelInfo&) const { return new NBaSelTextToken(text); }

NBaSelClassToken::NBaSelClassToken(NBaSelFromElt* element) : fromElt(element) {}

NBaSelNode* NBaSelClassToken::clone(NBaSelInfo& target) const
{
    // fromElt must not be null, as it is dereferenced to find its counterpart.
    return new NBaSelClassToken(target.correspondingFromElt(*fromElt));
}

// The attribute node is kept in a field of its own, not in left, so code that follows left does
// not reach it.
NBaSelAttrToken::NBaSelAttrToken(NBaSelAttr* attrNode) : node(attrNode) {}

NBaSelNode* NBaSelAttrToken::clone(NBaSelInfo& target) const { return new NBaSelAttrToken(node->cloneInto(target)); }

NBaSelNode* NBaSelTokenList::clone(NBaSelInfo& target) const
{
    auto copy = std::make_unique<NBaSelTokenList>();
    // Members are copied in text order. An attribute has to be wrapped in an NBaSelAttrToken,
    // since the list deletes its members and a bare attribute node is not its own.
    for (const auto& member : members) copy->add(cloneOwned<NBaSelNode>(member.get(), target));
    return copy.release();
}
