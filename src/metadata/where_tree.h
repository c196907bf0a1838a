// The where clause of a query description is a tree of nodes, its sort order
// a list of order elements. Attribute nodes belong to the FROM element they
// are used through and are shared by every use; the tree owns everything
// else it holds (AND/OR, NOT, comparisons with their value nodes, constants,
// LIKE and IS NULL nodes, tokens and token lists).
//
// Every node writes itself as SQL text (mode 0: table aliases and columns,
// literals quoted for the connection) or as logical text (any other mode:
// class and attribute names of the dictionary), and clones itself into
// another query description.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sptr.h"
#include "metadata/attr_info.h"
#include "platform/runtime_class.h"

class NBaSelInfo;
class NBaSelFromElt;
class NBaSelNode;

// Node kinds.
enum NBaSelNodeKind : std::int32_t {
    selKindAttr = 0,      // attribute, and the value of an attribute
    selKindConst = 1,     // constant
    selKindIsNull = 2,    // IS NULL
    selKindPlus = 3,      // 3 to 6: arithmetic, reserved
    selKindMinus = 4,
    selKindTimes = 5,
    selKindDivide = 6,
    selKindOr = 7,
    selKindAnd = 8,
    selKindNot = 9,
    selKindLess = 10,     // 10 to 15: comparisons
    selKindLessEqual = 11,
    selKindEqual = 12,
    selKindNotEqual = 13,
    selKindGreater = 14,
    selKindGreaterEqual = 15,
    selKindLike = 16,
    selKindOther = 17,    // unresolved attribute, tokens, token lists
};

// True for the text modes: 0 is SQL, any other value logical.
inline bool isLogicalMode(std::int32_t mode) noexcept { return mode != 0; }

// Where trees may be as deep as the conditions entered into them (a long
// restriction list is a chain of AND and OR nodes). Every walk over the AND,
// OR and NOT nodes of a tree (writing, cloning, deleting, evaluating) keeps
// its own list of pending nodes instead of recursing.

// True when the node is a join condition, or an AND/OR made of nothing but
// join conditions at any depth.
bool isJoinOnlyTree(const NBaSelNode* node);

class NBaSelNode : public qyx::platform::RtObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelNode)
public:
    NBaSelNode(const NBaSelNode&) = delete;
    NBaSelNode& operator=(const NBaSelNode&) = delete;
    ~NBaSelNode() override = default;

    // Appends the node's text in the mode to text.
    virtual void write(NBaSelInfo& query, std::string& text, std::int32_t mode) = 0;
    // The node for the target query: a new node that the caller owns, except
    // for an attribute node, whose clone is the target's own shared node.
    virtual NBaSelNode* clone(NBaSelInfo& target) const = 0;

    std::int32_t kind = selKindOther;
    NBaSelNode* parent = nullptr;  // set on the two sides of an AND/OR node only
    NBaSelNode* left = nullptr;    // the one-child nodes use left
    NBaSelNode* right = nullptr;

protected:
    NBaSelNode() noexcept = default;
};

// Value nodes: attribute values and constants.
class NBaSelExpr : public NBaSelNode {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelExpr)
public:
    // A constant's literal kind; in an attribute value node the in-memory
    // convertibility state (-1 not known yet, 1 converts, 0 does not).
    std::int32_t literalKind = 0;

protected:
    NBaSelExpr() noexcept = default;
};

// Conditions.
class NBaSelCond : public NBaSelNode {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelCond)
public:
    // Non-zero for a condition the query made to join two tables.
    virtual std::int32_t isJoin() const { return 0; }

protected:
    NBaSelCond() noexcept = default;
};

// Tokens of an external query text.
class NBaSelToken : public NBaSelCond {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelToken)
protected:
    NBaSelToken() noexcept = default;
};

// An attribute used through one FROM element. The resolved form is made by
// the FROM element; the unresolved form (kind 17) names an alias or class and
// an attribute and is resolved against the query later.
class NBaSelAttr : public NBaSelNode {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelAttr)
public:
    // Resolved: kind 0.
    NBaSelAttr(NBaSelFromElt* element, const SPtr<NBwAttrInfo>& attribute, std::int32_t index, std::int32_t column);
    // Unresolved: kind 17, as written in a query text.
    NBaSelAttr(const std::string& alias, const std::string& name);
    ~NBaSelAttr() override = default;

    // 1 when the node has (or now got) its FROM element and attribute; 0 when
    // the alias or class or the attribute is unknown to the query.
    std::int32_t resolve(NBaSelInfo& query);

    // SQL: alias "." column (quoted when the connection quotes identifiers);
    // logical: defining class "." attribute name.
    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    // The target's node for the same attribute in its corresponding FROM
    // element (not owned by the caller); an unresolved node becomes a new
    // unresolved extra column of the target.
    NBaSelNode* clone(NBaSelInfo& target) const override;
    NBaSelAttr* cloneInto(NBaSelInfo& target) const;

    bool isResolved() const noexcept { return fromElt != nullptr; }

    std::int32_t resolved = 1;
    std::int32_t attrIndex = -1;      // in the defining class
    std::int32_t columnNumber = -1;   // -1 for none
    SPtr<NBwAttrInfo> attribute;
    std::string aliasText;            // unresolved form only
    std::string attrName;             // unresolved form only
    NBaSelFromElt* fromElt = nullptr;
};

// The value of an attribute, over its attribute node (not owned).
class NBaSelAttrExpr : public NBaSelExpr {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelAttrExpr)
public:
    explicit NBaSelAttrExpr(NBaSelAttr* node);
    ~NBaSelAttrExpr() override = default;

    NBaSelAttr* getAttrNode() const noexcept { return static_cast<NBaSelAttr*>(left); }

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;
};

// A constant: a value text typed by the attribute it is compared with, or by
// a bare literal kind.
class NBaSelConst : public NBaSelExpr {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelConst)
public:
    NBaSelConst(const std::string& value, const SPtr<NBwAttrInfo>& typedBy);
    NBaSelConst(const std::string& value, std::int32_t kindCode);
    ~NBaSelConst() override = default;

    virtual const std::string& valueText() const { return value; }

    // The literal of the value (quoted by its kind; see the writer).
    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;

    std::string value;
    SPtr<NBwAttrInfo> attribute;  // none for a bare kind
};

class NBaSelAndOr : public NBaSelCond {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelAndOr)
public:
    // kind 7 (OR) or 8 (AND); both sides are owned.
    NBaSelAndOr(std::int32_t connective, std::unique_ptr<NBaSelNode> leftSide, std::unique_ptr<NBaSelNode> rightSide);
    ~NBaSelAndOr() override;

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;
};

class NBaSelNot : public NBaSelCond {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelNot)
public:
    explicit NBaSelNot(std::unique_ptr<NBaSelNode> child);
    ~NBaSelNot() override;

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;
};

class NBaSelCompare : public NBaSelCond {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelCompare)
public:
    // By restriction operator code: 3 =, 4 <>, 5 >, 6 >=, 7 <, 8 <=; any
    // other code leaves kind 17. Both value nodes are owned.
    NBaSelCompare(std::int32_t operatorCode, std::unique_ptr<NBaSelExpr> leftSide,
                  std::unique_ptr<NBaSelExpr> rightSide, std::int32_t joinFlag);
    ~NBaSelCompare() override;

    // The node kind of a restriction operator code (17 for none), and back
    // (0 for a kind that is no comparison).
    static std::int32_t kindOfOperator(std::int32_t operatorCode) noexcept;
    static std::int32_t operatorOfKind(std::int32_t nodeKind) noexcept;
    // "<", "<=", "=", "<>", ">", ">=" for the kinds 10 to 15; empty otherwise.
    static std::string operatorText(std::int32_t nodeKind);

    std::int32_t isJoin() const override { return join; }

    NBaSelExpr* leftExpr() const noexcept { return static_cast<NBaSelExpr*>(left); }
    NBaSelExpr* rightExpr() const noexcept { return static_cast<NBaSelExpr*>(right); }

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;

    std::int32_t join = 0;
};

class NBaSelLike : public NBaSelCond {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelLike)
public:
    // The attribute node is not owned; the escape text is checked
    // (checkLikeEscape, 10136).
    NBaSelLike(NBaSelAttr* node, const std::string& patternText, const std::string& escapeText);
    ~NBaSelLike() override = default;

    NBaSelAttr* getAttrNode() const noexcept { return static_cast<NBaSelAttr*>(left); }

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;

    std::string pattern;
    std::string escape;
};

class NBaSelIsNull : public NBaSelCond {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelIsNull)
public:
    explicit NBaSelIsNull(NBaSelAttr* node);
    ~NBaSelIsNull() override = default;

    NBaSelAttr* getAttrNode() const noexcept { return static_cast<NBaSelAttr*>(left); }

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;
};

// A piece of an external query text passed on as it stands.
class NBaSelTextToken : public NBaSelToken {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelTextToken)
public:
    explicit NBaSelTextToken(const std::string& tokenText);
    ~NBaSelTextToken() override = default;

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;

    std::string text;
};

// A class of a sub-select's FROM list, through its FROM element.
class NBaSelClassToken : public NBaSelToken {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelClassToken)
public:
    explicit NBaSelClassToken(NBaSelFromElt* element);
    ~NBaSelClassToken() override = default;

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    // A token for the target's corresponding FROM element.
    NBaSelNode* clone(NBaSelInfo& target) const override;

    NBaSelFromElt* fromElt;
};

// An attribute of an external query text, through its attribute node.
class NBaSelAttrToken : public NBaSelToken {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelAttrToken)
public:
    explicit NBaSelAttrToken(NBaSelAttr* node);
    ~NBaSelAttrToken() override = default;

    NBaSelAttr* getAttrNode() const noexcept { return node; }

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    // A token for the target's node of the same attribute.
    NBaSelNode* clone(NBaSelInfo& target) const override;

    NBaSelAttr* node;
};

// The tokens and conditions of an external query text, in order; owned.
class NBaSelTokenList : public NBaSelCond {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelTokenList)
public:
    NBaSelTokenList() noexcept = default;
    ~NBaSelTokenList() override = default;

    void add(std::unique_ptr<NBaSelNode> member) { members.push_back(std::move(member)); }
    std::int32_t getCount() const noexcept { return static_cast<std::int32_t>(members.size()); }
    NBaSelNode* getAt(std::int32_t index) const { return members.at(static_cast<std::size_t>(index)).get(); }
    bool isEmpty() const noexcept { return members.empty(); }

    void write(NBaSelInfo& query, std::string& text, std::int32_t mode) override;
    NBaSelNode* clone(NBaSelInfo& target) const override;

    std::vector<std::unique_ptr<NBaSelNode>> members;
};

// One element of the sort order: an attribute node (not owned) and its
// direction.
class NBaSelOrderElt : public qyx::platform::RtObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelOrderElt)
public:
    NBaSelOrderElt(NBaSelAttr* node, std::int32_t ascendingFlag) noexcept : valueNode(node), ascending(ascendingFlag)
    {
    }
    ~NBaSelOrderElt() override = default;

    // The node's text, then " ASC" or " DESC".
    void write(NBaSelInfo& query, std::string& text, std::int32_t mode);

    NBaSelAttr* valueNode;
    std::int32_t ascending;  // 1 ascending
};

// A marker of the bracket stack that turns a restriction list into a tree.
class NBaSelBracket : public qyx::platform::RtObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelBracket)
public:
    static constexpr std::int32_t connectiveMarker = 0;
    static constexpr std::int32_t openMarker = 1;
    static constexpr std::int32_t expressionMarker = 2;

    NBaSelBracket(std::int32_t markerKind, std::int32_t markerValue, std::unique_ptr<NBaSelNode> node = nullptr)
        : marker(markerKind), value(markerValue), expression(std::move(node))
    {
    }
    ~NBaSelBracket() override = default;

    std::int32_t marker;
    std::int32_t value;  // the connective 7 or 8, or the count of open brackets
    std::unique_ptr<NBaSelNode> expression;
};
