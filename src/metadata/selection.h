// NBaSelection: which objects of a class a query wants: a selection type, a
// non-standard where text in the logical form of the query description, a
// LIKE escape text and a list of restrictions (attribute, operator, value,
// joined by AND or OR, with brackets). The query description turns the list
// into a where tree; the automation selection class edits it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/base_object.h"
#include "foundation/typed_collections.h"

// The type library's VxSelectionType.
enum VxSelectionType : std::int32_t {
    VxSelectNone = 0,
    VxSelectAll = 1,
    VxNonStandardSelect = 2,
};

// Operator codes of a restriction; 0 for a text that names none.
enum NBaSelectOperator : std::int32_t {
    selOpNone = 0,
    selOpLike = 1,
    selOpNotLike = 2,
    selOpEqual = 3,
    selOpNotEqual = 4,
    selOpGreater = 5,
    selOpGreaterEqual = 6,
    selOpLess = 7,
    selOpLessEqual = 8,
    selOpIsNull = 9,
    selOpIsNotNull = 10,
};

// The code of an operator text ("~", "LIKE", "!~", "NOT LIKE", "==", "=",
// "!=", "<>", ">", ">=", "<", "<=", "IS NULL", "IS NOT NULL"; compared
// exactly), 0 for any other text.
std::int32_t selectOperatorCode(const std::string& text);
// The canonical text of a code; every code outside 2 to 10 gives "LIKE".
std::string selectOperatorName(std::int32_t code);

// Turns a value with the wildcards "*" and "?" into a LIKE pattern in place
// ("*" becomes "%", "?" becomes "_", a backslash escapes a wildcard, "%" and
// "_" of the value are escaped). Returns 1 when the value held a wildcard and
// became a pattern, else 0. The flag comes back set when the pattern uses the
// backslash as its escape character, so that the query needs the escape text
// of a single backslash. escapeText is the escape text the query will carry
// (empty: the backslash).
std::int32_t wildcardToLikePattern(std::string& value, std::int32_t& escapeUsed, const std::string& escapeText);

// A LIKE escape text reaches SQL between quotes, so it must be empty or one
// character that is no quote (', " or `); any other text raises 10136 naming
// the escape clause.
void checkLikeEscape(const std::string& escapeText);

class NBaSelectRestrict : public NBaObject {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelectRestrict)
public:
    NBaSelectRestrict(std::int32_t index, const std::string& name, std::int32_t code, const std::string& text,
                      std::int32_t orWithPrevious, std::int32_t open, std::int32_t close)
        : attrIndex(index), attrName(name), op(code), value(text), orFlag(orWithPrevious), opening(open),
          closing(close)
    {
    }

    std::int32_t attrIndex;  // -1 when the attribute is given by name
    std::string attrName;    // empty when given by index
    std::int32_t op;         // operator code
    std::string value;       // a LIKE pattern for operators 1 and 2
    std::int32_t orFlag;     // non-zero: joined to the previous one by OR
    std::int32_t opening;    // opening brackets before this restriction
    std::int32_t closing;    // closing brackets after it
};

class NBaSelection : public NBaRefCount {
    QYX_DECLARE_RUNTIME_CLASS(NBaSelection)
public:
    // An empty list; type 1 has an empty, valid where text, any other type a
    // where text that is not valid.
    explicit NBaSelection(std::int32_t type);
    // Type 2 with the given where text, valid.
    explicit NBaSelection(const std::string& whereText);
    // Type, valid flag, where text (when valid), LIKE escape and every
    // restriction re-added with its canonical operator text.
    NBaSelection(const NBaSelection& other);
    // A copy for the escape text (the source's when empty) in which = and <>
    // restrictions whose values hold wildcards become LIKE and NOT LIKE.
    NBaSelection(const NBaSelection& other, const std::string& likeEscape);
    NBaSelection& operator=(const NBaSelection&) = delete;
    ~NBaSelection() override;

    // Deletes every restriction and sets the type (where text as in the
    // constructor).
    void setSelectionType(std::int32_t type);

    // Append or insert a restriction. A bad operator text, or "IS NULL" /
    // "IS NOT NULL" with a value, raises 10087 with the operator text; a bad
    // insert index (outside 0 .. count) raises 10067 ("insertRestriction",
    // the index, "VxSelection"). The list is unchanged when they raise.
    void addRestrictionByIndex(std::int32_t attrIndex, const std::string& opText, const std::string& value,
                               std::int32_t orFlag, std::int32_t opening, std::int32_t closing);
    void addRestriction(const std::string& attrName, const std::string& opText, const std::string& value,
                        std::int32_t orFlag, std::int32_t opening, std::int32_t closing);
    void insertRestriction(std::int32_t index, const std::string& attrName, const std::string& opText,
                           const std::string& value, std::int32_t orFlag, std::int32_t opening, std::int32_t closing);
    // The fields of the restriction at 0 .. count - 1, the operator as its
    // canonical text; another index raises 10067 ("getRestriction", the
    // index, "VxSelection").
    void getRestriction(std::int32_t index, std::int32_t& attrIndex, std::string& attrName, std::string& opText,
                        std::string& value, std::int32_t& orFlag, std::int32_t& opening, std::int32_t& closing) const;
    // Deletes the restriction at 0 .. count - 1 and removes its slot (the
    // caller checks the index; another index changes nothing).
    void removeRestriction(std::int32_t index);

    // ---- Read and written directly by the owner classes ----
    std::int32_t getSelectionType() const noexcept { return selectionType; }
    void setType(std::int32_t type) noexcept { selectionType = type; }
    bool isWhereTextValid() const noexcept { return whereTextValid != 0; }
    const std::string& getWhereText() const noexcept { return whereText; }
    void setWhereText(const std::string& text, bool valid)
    {
        whereText = text;
        whereTextValid = valid ? 1 : 0;
    }
    const std::string& getLikeEscape() const noexcept { return likeEscape; }
    // Any text, kept as given: the LIKE nodes and the wildcard copy check it
    // (checkLikeEscape) where it would reach SQL.
    void setLikeEscape(const std::string& text) { likeEscape = text; }
    std::int32_t getRestrictionCount() const noexcept { return restrictions.GetSize(); }
    const NBaSelectRestrict* getRestrictionAt(std::int32_t index) const { return restrictions.GetAt(index); }

private:
    // The code of the operator text after the checks of the add operations.
    static std::int32_t checkedOperator(const std::string& opText, const std::string& value);
    // Puts the restriction at the index (0 .. count), or leaves the list and
    // frees it when the slot cannot be made.
    void putAt(std::int32_t index, std::unique_ptr<NBaSelectRestrict> restriction);
    void deleteRestrictions();
    void copyRestrictionsFrom(const NBaSelection& other);

    std::int32_t selectionType = VxSelectNone;
    std::int32_t whereTextValid = 0;
    std::string whereText;
    std::string likeEscape;
    NCoPtrArrayNBaSelectRestrict restrictions;
};
