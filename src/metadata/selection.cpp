/*
 * Keeps the restrictions of a query selection as an owned list and translates between operator
 * texts, operator codes and LIKE patterns. Adding or inserting a restriction first turns its
 * operator text into a code, and a refused text raises before the list changes. Reading a
 * restriction turns the code back into one standard spelling, which the adding methods accept
 * again; both copying constructors rely on that round trip. The constructor with an escape text
 * also rewrites equality tests whose values hold wildcards into LIKE tests. The where text counts
 * only while its valid flag is set.
 */
#include "metadata/selection.h"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/text_helpers.h"
#include "foundation/utf8_chars.h"

QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelectRestrict, NBaObject, 0xFFFF)
QYX_IMPLEMENT_RUNTIME_CLASS(NBaSelection, NBaRefCount, 0xFFFF)

namespace {

const std::string automationClassName = "VxSelection";

constexpr char backslash = '\\';

struct OperatorText {
    std::string_view text;
    std::int32_t code;
};

// Several spellings share a code, such as "==" and "=". The whole text must match exactly, so
// "like" in lower case finds no entry.
constexpr std::array<OperatorText, 14> operatorTexts{{
    {"~", selOpLike},
    {"LIKE", selOpLike},
    {"!~", selOpNotLike},
    {"NOT LIKE", selOpNotLike},
    {"==", selOpEqual},
    {"=", selOpEqual},
    {"!=", selOpNotEqual},
    {"<>", selOpNotEqual},
    {">", selOpGreater},
    {">=", selOpGreaterEqual},
    {"<", selOpLess},
    {"<=", selOpLessEqual},
    {"IS NULL", selOpIsNull},
    {"IS NOT NULL", selOpIsNotNull},
}};

bool isQuoteChar(std::string_view c) { return c == "'" || c == "\"" || c == "`"; }

}  // namespace

std::int32_t selectOperatorCode(const std::string& text)
{
    for (const OperatorText& entry : operatorTexts) {
        if (entry.text == text) return entry.code;
    }
    return selOpNone;
}

// Gives one spelling per code, so a restriction entered with "!=" reads back as "<>". Each text
// returned here is also in operatorTexts. The default covers selOpLike and any code without a case
// of its own.
std::string selectOperatorName(std::int32_t code)
{
    switch (code) {
    case selOpNotLike: return "NOT LIKE";
    case selOpEqual: return "=";
    case selOpNotEqual: return "<>";
    case selOpGreater: return ">";
    case selOpGreaterEqual: return ">=";
    case selOpLess: return "<";
    case selOpLessEqual: return "<=";
    case selOpIsNull: return "IS NULL";
    case selOpIsNotNull: return "IS NOT NULL";
    default: return "LIKE";
    }
}

// Returns 1 when value became a LIKE pattern, else 0; value may change with 0 too, when only its
// escapes were undone. With an empty escapeText, a*b_c becomes a%b\_c and escapeUsed is 1. An
// empty value returns before escapeUsed is set, so the caller must initialise it.
std::int32_t wildcardToLikePattern(std::string& value, std::int32_t& escapeUsed, const std::string& escapeText)
{
    if (value.empty()) return 0;

    // Look for an unescaped wildcard; note escapes of wildcards and of the
    // backslash on the way.
    escapeUsed = 0;
    bool wildcard = false;
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '*' || c == '?') {
            wildcard = true;
            break;
        }
        if (c == backslash) {
            if (i + 1 >= value.size()) return 0;
            const char next = value[i + 1];
            if (next == '*' || next == '?' || next == backslash) escapeUsed = 1;
            // Steps over the escaped character as a whole, so \* does not count as a wildcard and
            // a multi-byte character is not examined byte by byte.
            i += 1 + qyx::utf8::charLength(value, i + 1);
            continue;
        }
        i += qyx::utf8::charLength(value, i);
    }

    if (!wildcard) {
        // Backslashes that protect neither a wildcard nor a backslash are ordinary text here:
        // C:\temp stays as it is.
        if (escapeUsed == 0) return 0;
        // No pattern: the escapes only protected literal characters.
        std::string plain;
        // Turns 10\* into 10*. A backslash always has a character after it here, because the scan
        // above returned on a trailing one.
        for (std::size_t i = 0; i < value.size();) {
            if (value[i] == backslash) ++i;
            const std::size_t n = qyx::utf8::charLength(value, i);
            plain.append(value, i, n);
            i += n;
        }
        value = std::move(plain);
        escapeUsed = 0;
        return 0;
    }

    const std::string escape =
        escapeText.empty() ? std::string(1, backslash) : std::string(qyx::utf8::charAt(escapeText, 0));
    const bool escapeIsBackslash = escape.size() == 1 && escape[0] == backslash;
    // From here the flag no longer tells about escapes in the input but whether the pattern itself
    // holds an escape.
    escapeUsed = 0;
    std::string pattern;
    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '*') {
            pattern += '%';
            ++i;
        } else if (c == '?') {
            pattern += '_';
            ++i;
        } else if (c == '%' || c == '_') {
            // Percent and underscore are literal in the value but wildcards in LIKE, so they need
            // the escape.
            pattern += escape;
            pattern += c;
            escapeUsed = 1;
            ++i;
        } else if (c == backslash) {
            if (i + 1 >= value.size()) {
                ++i;  // a trailing backslash escapes nothing
                continue;
            }
            const char next = value[i + 1];
            if (next == '*' || next == '?') {
                // LIKE gives the star and the question mark no meaning, so they go in without an
                // escape.
                pattern += next;
                i += 2;
            } else if (next == backslash) {
                // A literal backslash is doubled only when it is the escape character itself: a\\*
                // gives a\\% with backslash, but a\% with "!" as escape.
                if (escapeIsBackslash) {
                    pattern += escape;
                    pattern += backslash;
                    escapeUsed = 1;
                } else {
                    pattern += backslash;
                }
                i += 2;
            } else if (next == '%' || next == '_') {
                // The backslash of the input is used up here; copying it as well would put two
                // escapes before the character.
                pattern += escape;
                pattern += next;
                escapeUsed = 1;
                i += 2;
            } else {
                ++i;  // the backslash goes, the next character is handled normally
            }
        } else {
            const std::string_view ch = qyx::utf8::charAt(value, i);
            pattern += ch;
            // A literal occurrence of the caller's own escape character is doubled so that LIKE
            // reads it as text: with "!" the value hi!* becomes hi!!%.
            if (!escapeText.empty() && ch == escapeText) pattern += ch;
            i += ch.size();
        }
    }
    // Only a backslash escape is reported; another escape character came from the caller, who
    // knows it already.
    if (!escapeIsBackslash) escapeUsed = 0;
    value = std::move(pattern);
    return 1;
}

// Accepts an empty text or exactly one character, counted in UTF-8 and not in bytes, that is no
// quote; anything else raises.
void checkLikeEscape(const std::string& escapeText)
{
    if (escapeText.empty()) return;
    const std::string_view first = qyx::utf8::charAt(escapeText, 0);
    if (first.size() == escapeText.size() && !isQuoteChar(first)) return;
    raiseError(VxMsgQueryNotUnderstood, "'... ESCAPE " + escapeText + " ...'");
}

// ---------------------------------------------------------------------------

NBaSelection::NBaSelection(std::int32_t type) { setSelectionType(type); }

// Sets the fields directly, since setSelectionType would mark the where text as not valid for this
// type.
NBaSelection::NBaSelection(const std::string& text)
    : selectionType(VxNonStandardSelect), whereTextValid(1), whereText(text)
{
}

NBaSelection::NBaSelection(const NBaSelection& other)
    : NBaRefCount(other), selectionType(other.selectionType), whereTextValid(other.whereTextValid),
      likeEscape(other.likeEscape)
{
    if (whereTextValid != 0) whereText = other.whereText;
    try {
        copyRestrictionsFrom(other);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the restrictions added so far
        // must be freed here.
        deleteRestrictions();
        throw;
    }
}

// Copies like the plain copy constructor, but an equality test on Ab* becomes "~" with Ab%. An
// empty escapeText keeps the other selection's escape.
NBaSelection::NBaSelection(const NBaSelection& other, const std::string& escapeText)
    : NBaRefCount(other), selectionType(other.selectionType), whereTextValid(other.whereTextValid)
{
    if (whereTextValid != 0) whereText = other.whereText;
    likeEscape = escapeText.empty() ? other.likeEscape : escapeText;
    checkLikeEscape(likeEscape);
    try {
        for (std::int32_t i = 0; i < other.getRestrictionCount(); ++i) {
            std::int32_t attrIndex = -1, orFlag = 0, opening = 0, closing = 0;
            std::string attrName, opText, value;
            other.getRestriction(i, attrIndex, attrName, opText, value, orFlag, opening, closing);
            const std::int32_t code = selectOperatorCode(opText);
            // Only equality and inequality values are converted; the value of a LIKE restriction
            // is taken over unchanged.
            if (code == selOpEqual || code == selOpNotEqual) {
                std::int32_t escapeUsed = 0;
                // The value changes in both cases: a pattern, or without a
                // wildcard the value with its escapes undone.
                const bool like = wildcardToLikePattern(value, escapeUsed, likeEscape) == 1;
                if (like) {
                    opText = code == selOpEqual ? "~" : "!~";
                    // Later rounds then pass a backslash instead of an empty escape text, which
                    // yields the same patterns.
                    if (escapeUsed != 0) likeEscape = std::string(1, backslash);
                }
            }
            // Index -1 marks a restriction that names its attribute; the others are identified by
            // index and have an empty name.
            if (attrIndex == -1) {
                addRestriction(attrName, opText, value, orFlag, opening, closing);
            } else {
                addRestrictionByIndex(attrIndex, opText, value, orFlag, opening, closing);
            }
        }
    } catch (...) {
        deleteRestrictions();
        throw;
    }
}

NBaSelection::~NBaSelection() { deleteRestrictions(); }

// The list holds plain pointers, so the objects must be deleted before the list is emptied.
void NBaSelection::deleteRestrictions()
{
    for (int i = 0; i < restrictions.GetSize(); ++i) delete restrictions.GetAt(i);
    restrictions.RemoveAll();
}

void NBaSelection::copyRestrictionsFrom(const NBaSelection& other)
{
    for (std::int32_t i = 0; i < other.getRestrictionCount(); ++i) {
        std::int32_t attrIndex = -1, orFlag = 0, opening = 0, closing = 0;
        std::string attrName, opText, value;
        other.getRestriction(i, attrIndex, attrName, opText, value, orFlag, opening, closing);
        if (attrIndex == -1) {
            addRestriction(attrName, opText, value, orFlag, opening, closing);
        } else {
            addRestrictionByIndex(attrIndex, opText, value, orFlag, opening, closing);
        }
    }
}

// Drops all restrictions, even when the type stays the same. Selecting everything has a valid,
// empty where text; for other types the old text remains stored but is flagged as not valid.
void NBaSelection::setSelectionType(std::int32_t type)
{
    deleteRestrictions();
    selectionType = type;
    if (type == VxSelectAll) {
        whereText.clear();
        whereTextValid = 1;
    } else {
        whereTextValid = 0;
    }
}

// The null tests take no value, so a non-empty one raises the same error as an unknown operator.
// The other operators accept an empty value.
std::int32_t NBaSelection::checkedOperator(const std::string& opText, const std::string& value)
{
    const std::int32_t code = selectOperatorCode(opText);
    if (code == selOpNone) raiseError(VxMsgBadOperator, opText);
    if ((code == selOpIsNull || code == selOpIsNotNull) && !value.empty()) raiseError(VxMsgBadOperator, opText);
    return code;
}

void NBaSelection::addRestrictionByIndex(std::int32_t attrIndex, const std::string& opText, const std::string& value,
                                         std::int32_t orFlag, std::int32_t opening, std::int32_t closing)
{
    const std::int32_t code = checkedOperator(opText, value);
    putAt(restrictions.GetSize(),
          std::make_unique<NBaSelectRestrict>(attrIndex, std::string(), code, value, orFlag, opening, closing));
}

void NBaSelection::addRestriction(const std::string& attrName, const std::string& opText, const std::string& value,
                                  std::int32_t orFlag, std::int32_t opening, std::int32_t closing)
{
    const std::int32_t code = checkedOperator(opText, value);
    putAt(restrictions.GetSize(),
          std::make_unique<NBaSelectRestrict>(-1, attrName, code, value, orFlag, opening, closing));
}

void NBaSelection::insertRestriction(std::int32_t index, const std::string& attrName, const std::string& opText,
                                     const std::string& value, std::int32_t orFlag, std::int32_t opening,
                                     std::int32_t closing)
{
    // An index equal to the count is allowed and appends: with three restrictions 0 to 3 are valid
    // here, but only 0 to 2 in getRestriction.
    if (index < 0 || index > getRestrictionCount()) {
        raiseError(VxMsgBadIndex, "insertRestriction", fromLong(index), automationClassName);
    }
    const std::int32_t code = checkedOperator(opText, value);
    putAt(index, std::make_unique<NBaSelectRestrict>(-1, attrName, code, value, orFlag, opening, closing));
}

// If InsertAt throws, the unique_ptr still owns the restriction and frees it.
void NBaSelection::putAt(std::int32_t index, std::unique_ptr<NBaSelectRestrict> restriction)
{
    // The list takes the restriction only once its slot exists.
    restrictions.InsertAt(index, restriction.get());
    restriction.release();
}

void NBaSelection::getRestriction(std::int32_t index, std::int32_t& attrIndex, std::string& attrName,
                                  std::string& opText, std::string& value, std::int32_t& orFlag,
                                  std::int32_t& opening, std::int32_t& closing) const
{
    // Raises before any output parameter is written.
    if (index < 0 || index >= getRestrictionCount()) {
        raiseError(VxMsgBadIndex, "getRestriction", fromLong(index), automationClassName);
    }
    const NBaSelectRestrict* restriction = restrictions.GetAt(index);
    attrIndex = restriction->attrIndex;
    attrName = restriction->attrName;
    opText = selectOperatorName(restriction->op);
    value = restriction->value;
    orFlag = restriction->orFlag;
    opening = restriction->opening;
    closing = restriction->closing;
}

void NBaSelection::removeRestriction(std::int32_t index)
{
    // An index out of range is ignored here, whereas getRestriction raises for it.
    if (index < 0 || index >= getRestrictionCount()) return;
    delete restrictions.GetAt(index);
    restrictions.RemoveAt(index);
}
