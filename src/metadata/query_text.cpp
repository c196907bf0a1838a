// The external query-text parser of the query description and its lexical
// rules. A text is read item by item into a token list; names of the
// dictionary become attribute and class tokens, everything else passes as a
// literal token only when it is one of the accepted forms. A text that is not
// understood changes nothing in the query.
#include "metadata/query_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/sql_words.h"
#include "foundation/status.h"
#include "foundation/string_list.h"
#include "foundation/utf8_chars.h"
#include "dictionary/manager.h"
#include "dictionary/root_elements.h"
#include "metadata/domain.h"
#include "metadata/sel_info.h"

namespace {

// Parser states.
constexpr std::int32_t stateStart = 0;
// Entered after the opening words when columnsMode is 0: the text then begins with a column list.
// In the other mode parsing stays in the start state until a condition begins.
constexpr std::int32_t stateColumns = 1;
constexpr std::int32_t stateFrom = 2;
constexpr std::int32_t stateCondition = 3;
constexpr std::int32_t stateOrder = 4;

// The dot is a separator here, so a qualified name arrives as three items, and a number such as
// 12.5 does too. parseQuery puts both back together.
const std::string querySeparators = ",.()<>=:*+-?/ \t\n";

// The SQL words a condition may hold.
constexpr std::array<std::string_view, 10> conditionWords{"AND", "OR",     "NOT",     "LIKE",   "IS",
                                                          "NULL", "IN",    "EXISTS",  "BETWEEN", "ESCAPE"};
// Further words that a sub-select passes on.
constexpr std::array<std::string_view, 4> subSelectWords{"WHERE", "ASC", "DESC", "DISTINCT"};
// The single items a condition may hold besides names, numbers and literals.
constexpr std::array<std::string_view, 14> operatorItems{"=", "<", ">", "<=", ">=", "<>", "+",
                                                         "-", "*", "/", "(", ")", ",", "\n"};

// ASCII only and independent of the locale, so bytes of multi-byte characters are no letters and
// cannot take part in names.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool isAllDigits(std::string_view item)
{
    return !item.empty() && std::all_of(item.begin(), item.end(), isDigit);
}

template <std::size_t N>
bool isOneOf(std::string_view item, const std::array<std::string_view, N>& list)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The text matches the shape: '9' a digit, any other character itself.
bool matchesShape(std::string_view text, std::string_view shape)
{
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The size check above is what makes indexing text by the shape's positions valid.
        if (shape[i] == '9' ? !isDigit(text[i]) : text[i] != shape[i]) return false;
    }
    return true;
}

// Expects digits at these positions; callers run matchesShape first. With at most four digits the
// value cannot overflow.
std::int32_t digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    std::int32_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// YYYY-MM-DD of a day that exists.
bool isDateValue(std::string_view text)
{
    if (!matchesShape(text, "9999-99-99")) return false;
    const std::int32_t year = digitsAt(text, 0, 4);
    const std::int32_t month = digitsAt(text, 5, 2);
    const std::int32_t day = digitsAt(text, 8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    constexpr std::array<std::int32_t, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February gains a day in leap years: 2024-02-29 passes because 2024 divides by 4 and not by
    // 100, 1900-02-29 fails, and 2000-02-29 passes through the rule for 400.
    return day <= days[static_cast<std::size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
}

// HH:MM:SS of a time of day.
bool isTimeValue(std::string_view text)
{
    return matchesShape(text, "99:99:99") && digitsAt(text, 0, 2) <= 23 && digitsAt(text, 3, 2) <= 59 &&
           digitsAt(text, 6, 2) <= 59;
}

// The words of SQL, upper case and sorted: the reserved words of the
// standard and the keywords of the databases the connection serves, and the
// parser's own keywords.
constexpr std::array<std::string_view, 297> sqlWords{
    "ABORT", "ABSOLUTE", "ACTION", "ADD", "AFTER", "ALL", "ALLOCATE", "ALTER", "ANALYSE", "ANALYZE", "AND", "ANY",
    "ARE", "ARRAY", "AS", "ASC", "ASSERTION", "ASYMMETRIC", "AT", "ATTACH", "AUTHORIZATION", "AUTOINCREMENT", "AVG",
    "BEFORE", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH", "BOTH", "BY", "CASCADE", "CASCADED", "CASE", "CAST",
    "CATALOG", "CHAR", "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH", "CHECK", "CLOSE", "COALESCE", "COLLATE",
    "COLLATION", "COLUMN", "COMMIT", "CONCURRENTLY", "CONFLICT", "CONNECT", "CONNECTION", "CONSTRAINT",
    "CONSTRAINTS", "CONTINUE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT",
    "CURRENT_CATALOG", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_SCHEMA", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURRENT_USER", "CURSOR", "DATABASE", "DATE", "DAY", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DEFERRABLE", "DEFERRED", "DELETE", "DERIVED", "DESC", "DESCRIBE", "DESCRIPTOR", "DETACH", "DIAGNOSTICS",
    "DISCONNECT", "DISTINCT", "DO", "DOMAIN", "DOUBLE", "DROP", "EACH", "ELSE", "END", "ESCAPE", "EXCEPT",
    "EXCEPTION", "EXCLUSIVE", "EXEC", "EXECUTE", "EXISTS", "EXPLAIN", "EXTERNAL", "EXTRACT", "FAIL", "FALSE",
    "FETCH", "FILTER", "FIRST", "FLOAT", "FOLLOWING", "FOR", "FOREIGN", "FOUND", "FREEZE", "FROM", "FULL", "GET",
    "GLOB", "GLOBAL", "GO", "GOTO", "GRANT", "GROUP", "HAVING", "HOUR", "IDENTITY", "IF", "IGNORE", "ILIKE",
    "IMMEDIATE", "IN", "INDEX", "INDEXED", "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT",
    "INSTEAD", "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ISNULL", "ISOLATION", "JOIN", "KEY",
    "LANGUAGE", "LAST", "LATERAL", "LEADING", "LEFT", "LEVEL", "LIKE", "LIMIT", "LOCAL", "LOCALTIME",
    "LOCALTIMESTAMP", "LOWER", "MATCH", "MAX", "MIN", "MINUTE", "MODULE", "MONTH", "NAMES", "NATIONAL", "NATURAL",
    "NCHAR", "NEXT", "NO", "NOT", "NOTHING", "NOTNULL", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH", "OF",
    "OFFSET", "ON", "ONLY", "OPEN", "OPTION", "OR", "ORDER", "OUTER", "OUTPUT", "OVER", "OVERLAPS", "PAD",
    "PARTIAL", "PARTITION", "PLACING", "PLAN", "POSITION", "PRAGMA", "PRECEDING", "PRECISION", "PREPARE",
    "PRESERVE", "PRIMARY", "PRIOR", "PRIVILEGES", "PROCEDURE", "PUBLIC", "QUERY", "RAISE", "RANGE", "READ", "REAL",
    "RECURSIVE", "REFERENCES", "REGEXP", "REINDEX", "RELATIVE", "RELEASE", "RENAME", "REPLACE", "RESTRICT",
    "RETURNING", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROWS", "SAVEPOINT", "SCHEMA", "SCROLL", "SECOND",
    "SECTION", "SELECT", "SESSION", "SESSION_USER", "SET", "SIMILAR", "SIZE", "SLICED", "SMALLINT", "SOME", "SPACE",
    "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM", "SYMMETRIC", "SYSTEM_USER", "TABLE",
    "TABLESAMPLE", "TEMP", "TEMPORARY", "THEN", "TIME", "TIMESTAMP", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO",
    "TRAILING", "TRANSACTION", "TRANSLATE", "TRANSLATION", "TRIGGER", "TRIM", "TRUE", "UNBOUNDED", "UNION",
    "UNIQUE", "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING", "VACUUM", "VALUE", "VALUES", "VARCHAR",
    "VARIADIC", "VARYING", "VERBOSE", "VIEW", "VIRTUAL", "WHEN", "WHENEVER", "WHERE", "WINDOW", "WITH", "WITHOUT",
    "WORK", "WRITE", "YEAR", "ZONE"};

// True when the dictionary defines a class of the name.
bool isDictionaryClass(const std::string& name)
{
    // Without a loaded dictionary root the answer is no, so an SQL word is then not accepted as a
    // class name.
    const NDdRootRef& root = NDdManager::instance().getRoot();
    return root && root->findClass(name);
}

// Checks that the tokens of a text's condition make a condition of SQL:
// conditions joined by AND and OR, NOT, comparisons, LIKE with its escape
// clause, IS [NOT] NULL, BETWEEN, IN with a list or a sub-select, EXISTS,
// arithmetic on values, brackets and sub-selects (SELECT [DISTINCT] list
// FROM classes [WHERE condition] [ORDER BY values]). A date, time or
// timestamp constant is compared only with an attribute of its own kind.
// Brackets nest no deeper than the parser allows.
class ConditionGrammar {
public:
    explicit ConditionGrammar(const NBaSelTokenList& list)
    {
        for (const auto& member : list.members) {
            const auto* text = dynamic_cast<const NBaSelTextToken*>(member.get());
            if (text != nullptr && text->text == "\n") continue;  // a line break only separates
            tokens.push_back(member.get());
        }
    }

    bool check()
    {
        // A text may consist of columns or an order alone, so an empty condition is valid.
        // Otherwise the grammar must consume all tokens and end with a condition; a bare value
        // such as a + 1 is refused.
        if (tokens.empty()) return true;
        Operand whole;
        return condition(whole) && whole.isCondition && at == tokens.size();
    }

private:
    // What the parsing methods pass upwards about the piece just read. With neither a condition,
    // an attribute nor a clock set, it stands for an ordinary value such as a number, a sum or a
    // sub-select.
    struct Operand {
        bool isCondition = false;
        const NBwAttrInfo* attribute = nullptr;  // a plain attribute
        std::int32_t clock = 0;                  // a plain date, time or timestamp constant
    };

    // The upper-case text of a literal token, empty for other tokens.
    std::string word(std::size_t i) const
    {
        if (i >= tokens.size()) return std::string();
        const auto* text = dynamic_cast<const NBaSelTextToken*>(tokens[i]);
        return text != nullptr ? upper(text->text) : std::string();
    }
    bool accept(std::string_view expected)
    {
        // The bounds check is needed besides the word test, since word also returns empty text for
        // attribute and class tokens.
        if (at >= tokens.size() || word(at) != expected) return false;
        ++at;
        return true;
    }
    bool open()
    {
        // The recursive paths of this grammar pass through here, so the limit also bounds the call
        // depth. A failed open leaves depth raised, which does no harm because a failure ends the
        // whole check.
        if (!accept("(")) return false;
        return ++depth <= NBaSelInfo::maxQueryNesting;
    }
    bool close()
    {
        if (!accept(")")) return false;
        --depth;
        return true;
    }
    static bool isValue(const Operand& o) { return !o.isCondition; }
    static bool isPlainValue(const Operand& o) { return !o.isCondition && o.clock == 0; }
    // A clock constant meets only an attribute of its kind.
    static bool kindsFit(const Operand& a, const Operand& b)
    {
        // Two clock constants never fit each other. For a date constant the other side must be an
        // attribute whose domain type is the date type; a timestamp attribute or a computed value
        // does not fit.
        if (a.clock == 0 && b.clock == 0) return true;
        if (a.clock != 0 && b.clock != 0) return false;
        const Operand& constant = a.clock != 0 ? a : b;
        const Operand& other = a.clock != 0 ? b : a;
        return other.attribute != nullptr && other.attribute->getDomainType() == constant.clock;
    }

    using Level = bool (ConditionGrammar::*)(Operand&);
    // next { op next } with op one of the two words: conditions joined by
    // AND or OR, or plain values joined by arithmetic into a plain value.
    bool chain(Operand& out, Level next, std::string_view op, std::string_view otherOp, bool conditions)
    {
        // With no operator following, the operand passes through unchanged. That is how an
        // attribute keeps its identity up to predicate, and how a bracketed condition travels up
        // through the arithmetic levels.
        if (!(this->*next)(out)) return false;
        while (word(at) == op || word(at) == otherOp) {
            ++at;
            Operand right;
            if (conditions) {
                if (!out.isCondition || !(this->*next)(right) || !right.isCondition) return false;
            } else {
                if (!isPlainValue(out) || !(this->*next)(right) || !isPlainValue(right)) return false;
                // Clearing the operand drops the attribute, so a date attribute plus 1 no longer
                // counts as a plain attribute and cannot meet a date constant.
                out = Operand{};
            }
        }
        return true;
    }
    // OR binds weakest, then AND, then NOT, as each level calls the next one for its operands.
    // Having one operator, these levels pass it twice.
    bool condition(Operand& out) { return chain(out, &ConditionGrammar::conjunction, "OR", "OR", true); }
    bool conjunction(Operand& out) { return chain(out, &ConditionGrammar::negation, "AND", "AND", true); }
    bool negation(Operand& out)
    {
        // Repeated NOT is consumed by a loop, so a long run of them adds no call depth. Whether
        // their number is odd or even does not matter, because the grammar checks form and not
        // truth.
        bool negated = false;
        while (accept("NOT")) negated = true;
        if (!predicate(out)) return false;
        return !negated || out.isCondition;
    }
    bool predicate(Operand& out)
    {
        out = Operand{};
        if (accept("EXISTS")) {
            if (!open() || !subSelect() || !close()) return false;
            out.isCondition = true;
            return true;
        }
        Operand left;
        if (!sum(left)) return false;
        // A bracketed condition comes back from sum already complete, so no comparison may follow
        // it.
        if (left.isCondition) {
            out = left;
            return true;
        }
        out.isCondition = true;
        // A NOT at this place belongs to LIKE, BETWEEN or IN. The comparison and IS branches
        // exclude it, and if none of the three follows, the test for negated near the end refuses
        // the text.
        const bool negated = accept("NOT");
        const std::string op = word(at);
        if (!negated && (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=")) {
            ++at;
            Operand right;
            return sum(right) && isValue(right) && kindsFit(left, right);
        }
        if (accept("LIKE")) {
            Operand pattern;
            if (left.clock != 0 || !sum(pattern) || !isPlainValue(pattern)) return false;
            // The escape clause has two token forms, because parseQuery passes either the SQL word
            // with its literal or a single brace token, depending on the connection.
            if (accept("ESCAPE")) return escapeLiteral();
            if (word(at).starts_with("{ESCAPE ")) {
                // In its form already; an empty escape is no character.
                return word(at++) != "{ESCAPE ''}";
            }
            return true;
        }
        if (accept("BETWEEN")) {
            Operand low;
            Operand high;
            // This AND must be taken here, between the two bounds; conjunction would otherwise
            // read it as joining two conditions.
            return sum(low) && isValue(low) && kindsFit(left, low) && accept("AND") && sum(high) && isValue(high) &&
                   kindsFit(left, high);
        }
        if (accept("IN")) {
            if (!open()) return false;
            // A sub-select gives no attribute kind to check a clock constant against, so such a
            // constant on the left is refused.
            if (word(at) == "SELECT") return left.clock == 0 && subSelect() && close();
            do {
                Operand member;
                if (!sum(member) || !isValue(member) || !kindsFit(left, member)) return false;
            } while (accept(","));
            return close();
        }
        if (!negated && accept("IS")) {
            accept("NOT");
            return left.clock == 0 && accept("NULL");
        }
        if (negated) return false;
        // No operator followed, so the value itself is handed up. This lets brackets hold plain
        // arithmetic, since primary parses their content as a condition.
        out = left;
        return true;
    }
    // Values joined by + and -, terms joined by * and /.
    bool sum(Operand& out) { return chain(out, &ConditionGrammar::product, "+", "-", false); }
    bool product(Operand& out) { return chain(out, &ConditionGrammar::signedValue, "*", "/", false); }
    bool signedValue(Operand& out)
    {
        // Signs are read in a loop rather than by recursion. A signed operand loses its attribute,
        // just as a computed one does.
        bool signedOne = false;
        while (word(at) == "+" || word(at) == "-") {
            ++at;
            signedOne = true;
        }
        if (!primary(out)) return false;
        if (!signedOne) return true;
        if (!isPlainValue(out)) return false;
        out = Operand{};
        return true;
    }
    bool primary(Operand& out)
    {
        out = Operand{};
        if (at >= tokens.size()) return false;
        // Attributes are separate token types, so a name that resolved to an attribute cannot be
        // mistaken for a keyword spelled the same way.
        if (const auto* attribute = dynamic_cast<const NBaSelAttrToken*>(tokens[at])) {
            ++at;
            out.attribute = attribute->getAttrNode()->attribute.get();
            return true;
        }
        const auto* token = dynamic_cast<const NBaSelTextToken*>(tokens[at]);
        if (token == nullptr) return false;  // a class outside a FROM list
        const std::string up = upper(token->text);
        if (up == "(") {
            if (!open()) return false;
            if (word(at) == "SELECT") {
                // The result of a bracketed sub-select remains an ordinary value, so it can be
                // compared but is no condition by itself.
                if (!subSelect()) return false;
            } else if (!condition(out)) {
                return false;
            }
            return close();
        }
        ++at;
        if (up.starts_with("{")) {
            // Takes the original text, not the upper-case copy: clockEscapeKind knows the
            // lower-case openers, which is the form parseQuery writes.
            out.clock = clockEscapeKind(token->text);
            return out.clock != 0;
        }
        return isAllDigits(up) || isNumberItem(up) || isQueryLiteral(token->text) || up == "NULL";
    }
    bool escapeLiteral()
    {
        if (at >= tokens.size()) return false;
        // One character: not every database takes an empty escape.
        const auto* token = dynamic_cast<const NBaSelTextToken*>(tokens[at]);
        if (token == nullptr || !isQueryEscapeLiteral(token->text) || token->text == "''") return false;
        ++at;
        return true;
    }
    // SELECT [DISTINCT] * | values FROM classes [WHERE condition]
    // [ORDER BY value [ASC|DESC], ...], up to the closing bracket.
    bool subSelect()
    {
        // The caller has taken the opening bracket and takes the closing one, so this stops in
        // front of it.
        if (!accept("SELECT")) return false;
        accept("DISTINCT");
        if (!accept("*")) {
            do {
                Operand column;
                if (!sum(column) || !isPlainValue(column)) return false;
            } while (accept(","));
        }
        if (!accept("FROM")) return false;
        do {
            // FROM entries must be class tokens, which parseFromList writes for a sub-select. One
            // token covers a class together with its alias.
            if (at >= tokens.size() || dynamic_cast<const NBaSelClassToken*>(tokens[at]) == nullptr) return false;
            ++at;
        } while (accept(","));
        if (accept("WHERE")) {
            Operand restriction;
            if (!condition(restriction) || !restriction.isCondition) return false;
        }
        // Matched as one token because parseQuery joins the two words when it passes on the order
        // of a sub-select.
        if (accept("ORDER BY")) {
            do {
                Operand key;
                if (!sum(key) || !isPlainValue(key)) return false;
                // Both directions are optional; the outcome of the second accept is ignored on
                // purpose.
                if (!accept("ASC")) accept("DESC");
            } while (accept(","));
        }
        return true;
    }
    // A number joined by the parser from digits, "." and digits.
    static bool isNumberItem(std::string_view item)
    {
        const std::size_t dot = item.find('.');
        return dot != std::string_view::npos && isAllDigits(item.substr(0, dot)) && isAllDigits(item.substr(dot + 1));
    }

    // Borrowed pointers: the token list given to the constructor must outlive this object.
    std::vector<const NBaSelNode*> tokens;
    std::size_t at = 0;
    std::int32_t depth = 0;
};

// Marks an attribute of a derived class persistent, where the attribute
// descriptor offers it.
template <class A>
void makePersistent(A& attribute)
{
    // The requirement is tested on the template parameter, so for a descriptor type without the
    // setter the call is discarded instead of failing to compile.
    if constexpr (requires { attribute.setPersistent(true); }) attribute.setPersistent(true);
}

std::string mltfNameOf(const NBwAttrInfo& attribute)
{
    // An attribute without a dictionary element yields an empty name.
    NDdAttr* element = attribute.getElement().get();
    return element != nullptr ? element->getMltf() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Lexical rules

std::vector<std::string> splitQueryText(const std::string& text)
{
    const NBaStringList list(text, querySeparators,
                             NBaStringList::trim | NBaStringList::quotes | NBaStringList::operators);
    return list.getArray();
}

// Looks at the raw text before it is split. A null character is refused anywhere, while
// semicolons, double quotes, backquotes and comment openers are refused outside literals. Name =
// 'a--b' passes because the dashes lie between quotes; a text ending inside a literal does not.
bool isQueryTextScreened(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) return false;
    bool inLiteral = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            inLiteral = !inLiteral;  // a doubled quote closes and reopens
            continue;
        }
        if (inLiteral) continue;
        if (c == ';' || c == '"' || c == '`') return false;
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') return false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') return false;
    }
    return !inLiteral;
}

bool isQueryName(std::string_view item)
{
    if (item.empty() || !isLetter(item.front())) return false;
    return std::all_of(item.begin(), item.end(),
                       [](char c) { return isLetter(c) || isDigit(c) || c == '_' || c == '%'; });
}

bool isQueryAlias(std::string_view item)
{
    if (item.empty() || !isLetter(item.front())) return false;
    return std::all_of(item.begin(), item.end(), [](char c) { return isLetter(c) || isDigit(c) || c == '_'; });
}

bool isQueryLiteral(std::string_view item)
{
    if (item.size() < 2 || item.front() != '\'' || item.back() != '\'') return false;
    const std::string_view inner = item.substr(1, item.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\'') continue;
        // A quote inside must be followed by a second one. 'it''s' passes, while ''' fails because
        // its single inner quote has no partner.
        if (i + 1 >= inner.size() || inner[i + 1] != '\'') return false;
        ++i;
    }
    return true;
}

std::string queryLiteralValue(std::string_view item)
{
    std::string value;
    // Expects an item that isQueryLiteral has accepted; a shorter one would break the size
    // arithmetic. The second quote of a pair is skipped, so 'it''s' gives it's.
    const std::string_view inner = item.substr(1, item.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        value += inner[i];
        if (inner[i] == '\'') ++i;
    }
    return value;
}

bool isQueryEscapeLiteral(std::string_view item)
{
    if (!isQueryLiteral(item)) return false;
    const std::string value = queryLiteralValue(item);
    // Empty is accepted at this level; ConditionGrammar refuses it later.
    if (value.empty()) return true;
    const std::string_view first = qyx::utf8::charAt(value, 0);
    // The comparison is between the first character's byte length and the whole value, so one
    // multi-byte character counts as a single escape character.
    return first.size() == value.size() && first != "'" && first != "\"" && first != "`";
}

bool isSqlWord(std::string_view item)
{
    const std::string up = upper(item);
    // The search needs the table in byte order, where the underscore follows the capitals:
    // CHARACTER_LENGTH stands before CHAR_LENGTH. The declared array size must match the entries
    // too, since unfilled places would be empty views at the end and break the order.
    return std::binary_search(sqlWords.begin(), sqlWords.end(), std::string_view(up));
}

// Returns the domain type of a valid date, time or timestamp constant and 0 for anything else.
// Callers use the result both as a validity test and as the kind to compare with an attribute's
// domain type.
std::int32_t clockEscapeKind(std::string_view text)
{
    const auto inner = [text](std::string_view prefix, std::string_view& value) {
        // The minimum length keeps the prefix and the closing quote and brace from overlapping. In
        // {d '2024-02-29'}, 16 characters long, the prefix takes 4 and the end 2, leaving the 10
        // characters of the date.
        if (text.size() < prefix.size() + 2 || text.substr(0, prefix.size()) != prefix ||
            text.substr(text.size() - 2) != "'}") {
            return false;
        }
        value = text.substr(prefix.size(), text.size() - prefix.size() - 2);
        return true;
    };
    std::string_view value;
    if (inner("{d '", value)) return isDateValue(value) ? domTypeDate : 0;
    if (inner("{t '", value)) return isTimeValue(value) ? domTypeTime : 0;
    if (!inner("{ts '", value)) return 0;
    // A timestamp has 19 characters up to the seconds. A fraction may follow with any number of
    // digits, but a dot with nothing after it is refused.
    if (value.size() > 19 && value[19] == '.') {
        if (!isAllDigits(value.substr(20))) return 0;
        value = value.substr(0, 19);
    }
    if (value.size() != 19 || value[10] != ' ') return 0;
    return isDateValue(value.substr(0, 10)) && isTimeValue(value.substr(11)) ? domTypeTimestamp : 0;
}

// ---------------------------------------------------------------------------
// Keeping a query as it was

struct NBaSelInfo::Snapshot {
    // Resolving a column overwrites the names and links of its node, so a count cannot bring them
    // back and they are copied here.
    struct Pending {
        NBaSelAttr* node;
        std::string alias;
        std::string name;
    };
    std::size_t fromCount = 0;
    std::vector<std::pair<std::size_t, std::size_t>> nodeCounts;  // owned, listed
    NBaSelNode* whereRoot = nullptr;
    std::size_t extraCount = 0;
    std::int32_t extraColumnCount = 0;
    std::size_t orderCount = 0;
    NBaSelOrderElt* lastOrder = nullptr;
    std::int32_t lastAscending = 0;
    std::int32_t distinctMode = 0;
    std::uint32_t aliasCounter = 0;
    std::size_t unresolvedCount = 0;
    std::vector<Pending> pending;  // extra columns not resolved yet
};

// Records sizes instead of copying the lists, which works as long as parsing appends to them and
// does not insert or remove. Anything parsing changes in place, such as the last order direction,
// has to be stored by value here.
NBaSelInfo::Snapshot NBaSelInfo::takeSnapshot() const
{
    Snapshot s;
    s.fromCount = fromElements.size();
    for (const auto& element : fromElements) {
        s.nodeCounts.emplace_back(element->ownedNodes.size(), element->nodes.size());
    }
    s.whereRoot = where.get();
    s.extraCount = extraColumns.size();
    s.extraColumnCount = extraColumnCount;
    s.orderCount = orderElements.size();
    s.lastOrder = lastOrderElement;
    s.lastAscending = lastOrderElement != nullptr ? lastOrderElement->ascending : 0;
    s.distinctMode = distinctMode;
    s.aliasCounter = aliasCounter;
    s.unresolvedCount = unresolvedNodes.size();
    for (NBaSelAttr* node : extraColumns) {
        if (!node->isResolved()) s.pending.push_back({node, node->aliasText, node->attrName});
    }
    return s;
}

void NBaSelInfo::restore(const Snapshot& s)
{
    // What was put on top of the old tree (the old tree is always the left
    // side of what addCondition made).
    if (s.whereRoot == nullptr) {
        where.reset();
    } else {
        // Peels off what lies above the old root. If the old root W became the left side of a new
        // AND node, that node is released, its left link cleared so that deleting it spares W, and
        // W becomes the root again.
        while (where && where.get() != s.whereRoot) {
            NBaSelNode* top = where.release();
            NBaSelNode* below = top->left;
            top->left = nullptr;
            where.reset(below);
            delete top;
        }
        if (where) where->parent = nullptr;
    }
    orderElements.resize(s.orderCount);
    lastOrderElement = s.lastOrder;
    // A DESC in the refused text may have changed the direction of an element that existed before,
    // so it is put back as well.
    if (lastOrderElement != nullptr) lastOrderElement->ascending = s.lastAscending;
    extraColumns.resize(s.extraCount);
    extraColumnCount = s.extraColumnCount;
    // These nodes are older than the snapshot and survive it, but they may have been resolved to a
    // FROM element that is about to be removed, so their links are cleared first.
    for (const Snapshot::Pending& p : s.pending) {
        p.node->fromElt = nullptr;
        p.node->attribute = nullptr;
        p.node->attrIndex = -1;
        p.node->aliasText = p.alias;
        p.node->attrName = p.name;
    }
    for (std::size_t i = 0; i < s.fromCount && i < fromElements.size(); ++i) {
        NBaSelFromElt& element = *fromElements[i];
        // The listing is shortened before the nodes it refers to are freed.
        element.nodes.resize(s.nodeCounts[i].second);
        element.ownedNodes.resize(s.nodeCounts[i].first);
    }
    fromElements.resize(s.fromCount);
    unresolvedNodes.resize(s.unresolvedCount);
    distinctMode = s.distinctMode;
    aliasCounter = s.aliasCounter;
}

// ---------------------------------------------------------------------------
// External query texts

std::int32_t NBaSelInfo::addWhereText(NBwClDesc& descriptor, const std::string& text)
{
    const Snapshot before = takeSnapshot();
    std::unique_ptr<NBaSelTokenList> tokens;
    std::int32_t understood = 0;
    try {
        understood = parseWhereText(descriptor, text, tokens);
    } catch (...) {
        // The tokens refer to nodes and FROM elements that restore removes, so they have to go
        // first; the same order holds in the refusal branch below.
        tokens.reset();
        restore(before);
        throw;
    }
    if (understood == 0) {
        tokens.reset();
        restore(before);
        // A text that is not understood gives an error status and its code, whereas exceptions
        // from parsing are passed on after the restore. Zero means success.
        return static_cast<std::int32_t>(createStatus(VxError, VxMsgQueryNotUnderstood, text)->getCode());
    }
    // The condition joins the tree after parsing has succeeded as a whole. Texts with just columns
    // or an order leave no tokens and add none.
    if (tokens && !tokens->isEmpty()) addCondition(selKindAnd, std::move(tokens));
    return 0;
}

std::int32_t NBaSelInfo::parseWhereText(NBwClDesc& descriptor, const std::string& text,
                                        std::unique_ptr<NBaSelTokenList>& tokens)
{
    if (!isQueryTextScreened(text)) return 0;
    const std::vector<std::string> items = splitQueryText(text);
    // A blank text counts as understood and leaves tokens null, which the caller checks for.
    if (items.empty()) return 1;
    tokens = std::make_unique<NBaSelTokenList>();
    std::int32_t position = 0;
    parseNesting = 0;
    // Position 0 is what tells parseQuery that it is reading the outer query, so it must not be
    // anything else here.
    if (parseQuery(descriptor, *tokens, items, position) == 0) return 0;
    // parseQuery recognises items and resolves names but hardly looks at their sequence; the
    // grammar then decides whether the sequence forms a condition.
    return ConditionGrammar(*tokens).check() ? 1 : 0;
}

std::int32_t NBaSelInfo::parseQuery(NBwClDesc& descriptor, NBaSelTokenList& tokens,
                                    const std::vector<std::string>& items, std::int32_t& position)
{
    // A sub-select starts after at least a bracket and SELECT, so its position is never 0. Inside
    // one, keywords are written to the tokens, while at the top they steer the state instead.
    const bool top = position == 0;
    const std::int32_t sub = top ? 0 : 1;
    const auto count = static_cast<std::int32_t>(items.size());
    std::int32_t state = top ? stateStart : stateCondition;
    std::int32_t depth = 0;
    bool distinct = false;
    bool sliced = false;
    bool columnsResolved = false;

    auto literal = [&tokens](const std::string& text) { tokens.add(std::make_unique<NBaSelTextToken>(text)); };
    // Reads outside the list yield an empty text, which lets the look-ahead and look-behind below
    // do without bounds checks.
    auto itemAt = [&items, count](std::int32_t i) -> const std::string& {
        static const std::string none;
        return i >= 0 && i < count ? items[static_cast<std::size_t>(i)] : none;
    };

    for (std::int32_t i = position; i < count; ++i) {
        const std::string& item = itemAt(i);
        const std::string up = upper(item);

        if (state == stateStart && top) {
            if (up == SQL_SELECT) continue;
            if (up == SQL_DISTINCT) {
                if (noDistinct != 0) return 0;
                distinct = true;
                continue;
            }
            if (up == SQL_SLICED) {
                sliced = true;
                continue;
            }
            if (up == SQL_DERIVED) {
                sliced = false;
                // DERIVED cancels an earlier SLICED, so the later of the two words wins.
                continue;
            }
            if (columnsMode == 0) state = stateColumns;
        }

        // Numbers, literals, operators, brackets, commas.
        if (!isLetter(item.front())) {
            // In these three lists a comma merely separates. In a condition it falls through and
            // is kept, as IN lists and sub-selects need it.
            if (item == "," && (state == stateColumns || state == stateFrom || state == stateOrder)) continue;
            if (state == stateStart) state = stateCondition;
            if (state != stateCondition) return 0;
            // Digits, dot, digits become one token: the items 12, . and 5 turn into 12.5, and the
            // two extra items are skipped.
            if (itemAt(i + 1) == "." && isAllDigits(item) && isAllDigits(itemAt(i + 2))) {
                literal(item + "." + itemAt(i + 2));
                i += 2;
                continue;
            }
            if (isOneOf(item, operatorItems) || isAllDigits(item) || isQueryLiteral(item)) {
                literal(item);
            } else if (up == "{ESCAPE" || up == "{D" || up == "{T" || up == "{TS") {
                // The escape clause and the date and time constants of the
                // logical writer: opener, literal, "}"; passed on as one
                // token in the exact form.
                const std::string& value = itemAt(i + 1);
                // The opener is lowered because clockEscapeKind expects it that way. {TS with
                // '2024-02-29 10:00:00' becomes {ts '2024-02-29 10:00:00'}, which is then checked
                // as a whole.
                std::string form = item;
                std::transform(form.begin(), form.end(), form.begin(),
                               [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
                form += " " + value + "}";
                const bool valid = up == "{ESCAPE" ? isQueryEscapeLiteral(value)
                                                   : isQueryLiteral(value) && clockEscapeKind(form) != 0;
                if (!valid || itemAt(i + 2) != "}") return 0;
                i += 2;
                if (up == "{ESCAPE" && likeEscapeForm() == NBwConnectionLink::LikeEscapeSql) {
                    // A database that does not take the ODBC clause gets the
                    // SQL one.
                    literal("ESCAPE");
                    literal(value);
                } else {
                    literal(form);
                }
                continue;
            } else {
                return 0;
            }
            if (item == "(") {
                // depth counts the brackets open in this call, and parseNesting those opened by
                // the enclosing ones, so the limit applies to the sum.
                if (parseNesting + ++depth > maxQueryNesting) return 0;
            } else if (item == ")" && --depth < 0) {
                // The closing parenthesis of a sub-select; at the top a
                // bracket that was never opened.
                if (top) return 0;
                // Points at the closing bracket, which has been written already; the caller's loop
                // then moves on to the item behind it.
                position = i;
                return 1;
            }
            continue;
        }

        if (!isQueryName(item)) return 0;

        // A name, qualified or not.
        std::string name = item;
        std::string qualifier;
        const bool qualified = itemAt(i + 1) == "." && i + 2 < count;
        if (qualified) {
            qualifier = item;
            name = itemAt(i + 2);
            i += 2;
        }
        // The classes of the outer FROM list come later in the text, so a column of another class
        // is noted by name and left for resolveColumns.
        if (qualified && state == stateColumns && qualifier != mainClass->getName()) {
            if (!isQueryName(name)) return 0;
            addUnresolvedColumn(qualifier, name);
            continue;
        }

        NBaSelFromElt* element = nullptr;
        SPtr<NBwClDesc> nameClass;
        // Picks the FROM element and class the name is looked up in. Unqualified names belong to
        // the class this call was given. A qualifier is tried first as an alias, then as a class
        // name, and without a matching element the text is refused.
        if (top && columnsMode == 0 && (!qualified || qualifier == mainClass->getName())) {
            element = getMainFromElt();
            nameClass = &descriptor;
        } else if (!qualified) {
            element = findFromElt(&descriptor, sub);
            nameClass = &descriptor;
        } else {
            element = findFromEltByAlias(qualifier, sub);
            if (element != nullptr) {
                nameClass = element->getClassDesc();
            } else {
                nameClass = classPool().getClassDescriptor(qualifier);
                element = findFromElt(nameClass.get(), sub);
            }
        }
        if (element == nullptr) return 0;

        const std::int32_t index = isQueryName(name) ? nameClass->getAttrIndex(name, 0) : -1;
        if (index >= 0) {
            SPtr<NBwAttrInfo> attribute = nameClass->getAttrInfo(index);
            if (state == stateStart && columnsMode == 1) {
                // In this mode the first attribute opens the condition without a WHERE, so the
                // columns have to be resolved at this point.
                if (resolveColumns() == 0) return 0;
                columnsResolved = true;
                state = stateCondition;
            }
            if (!attribute->isPersistent()) {
                // A non-persistent attribute is accepted just for classes with subsidiary ids, and
                // not if it is one of the two id columns themselves.
                if (hasSubsidiaryIds(*nameClass) == 0 || name == COL_SUBSIDIARYID || name == COL_SUBSIDIARYGROUPID) {
                    return 0;
                }
            }
            // Attributes reached through a reference path and blobs cannot be used in a query
            // text.
            if (!attribute->getRefPath().empty() || attribute->getDomainType() == domTypeBlob) return 0;

            if (columnsMode == 0 && element == getMainFromElt()) {
                // The derived class's own copy of the attribute.
                NBwClDesc& main = *mainClass;
                const std::int32_t mainIndex = main.getAttrIndex(name, 0);
                // Attributes the derived class lacks are added as copies, with their language
                // reference registered under the class name, a plus sign and the mltf name. One it
                // has already is made persistent and used in place of the original.
                if (mainIndex < 0) {
                    SPtr<NBwAttrInfo> copy = main.addAttrInfo(*attribute);
                    if (attribute->getMltfRefIndex() != -1) {
                        main.addMltfReference(descriptor.getName() + "+" + mltfNameOf(*attribute), *copy,
                                              descriptor.getKeyCount());
                    }
                    attribute = copy;
                } else {
                    attribute = main.getAttrInfo(mainIndex);
                    makePersistent(*attribute);
                }
                nameClass = mainClass;
            }

            if (state == stateColumns) {
                NBaSelFromElt* columnElement = element;
                if (attribute->getMltfRefIndex() != -1) {
                    // A language-dependent column lives in another table, so the join is set up
                    // first and the attribute is then taken from the joined class by name.
                    columnElement = joinRefPath(*mainClass, *attribute);
                    attribute = columnElement->getClassDesc()->getAttrInfoByName(attribute->getName());
                }
                addColumn(attribute, columnElement, 1, index);
                continue;
            }
            if (state == stateCondition) {
                if (attribute->getMltfRefIndex() != -1) {
                    addRefPathToken(*nameClass, *attribute, tokens);
                } else {
                    tokens.add(std::make_unique<NBaSelAttrToken>(element->getAttrNode(attribute, -1)));
                }
                continue;
            }
            if (state == stateOrder) {
                // Starts out ascending; a DESC that follows switches the element just added, which
                // is why ASC has nothing to do.
                addOrderElt(element, *nameClass, attribute, 1);
                continue;
            }
            // In the FROM list a name is a word.
        } else if (qualified) {
            // A qualified name that is no attribute would name any column.
            return 0;
        }

        // A word.
        if (up == SQL_FROM) {
            if (top) {
                if (state == stateFrom || state == stateCondition || state == stateOrder) return 0;
                state = stateFrom;
            } else {
                literal(item);
            }
            std::int32_t next = i + 1;
            // parseFromList leaves next on the last item of the list, so the loop goes on with the
            // WHERE, ORDER or bracket that ended it.
            if (parseFromList(&tokens, items, next, sub) == nullptr) return 0;
            i = next;
            continue;
        }
        if (up == SQL_SELECT && itemAt(i - 1) == "(") {
            literal(item);
            std::int32_t from = -1;
            // The FROM list is read ahead of the select list, because the columns before it can be
            // resolved only once its elements exist. The recursive call meets the same FROM again
            // and then merely writes its tokens.
            for (std::int32_t j = i + 1; j < count; ++j) {
                if (upper(itemAt(j)) == SQL_FROM) {
                    from = j;
                    break;
                }
            }
            if (from < 0) return 0;
            std::int32_t listPosition = from + 1;
            // Registers the elements without writing tokens. The first class returned becomes the
            // one that unqualified names in the sub-select refer to.
            NBwClDesc* subClass = parseFromList(nullptr, items, listPosition, 1);
            if (subClass == nullptr) return 0;
            std::int32_t inner = i + 1;
            // The sub-select lies inside the brackets open here.
            const std::int32_t outerNesting = parseNesting;
            parseNesting += depth;
            const std::int32_t understood = parseQuery(*subClass, tokens, items, inner);
            parseNesting = outerNesting;
            if (understood == 0) return 0;
            // If the items ran out before the closing bracket, depth stays above zero here, and
            // the check at the end of the outer query refuses the text.
            if (inner < count) --depth;  // the sub-select took its closing parenthesis
            i = inner;
            continue;
        }
        if (up == SQL_ORDER) {
            // Takes ORDER and BY together. A sub-select gets them as one token, matching what
            // ConditionGrammar looks for.
            if (upper(itemAt(i + 1)) != SQL_BY) return 0;
            if (top) {
                if (state == stateOrder) return 0;
                state = stateOrder;
            } else {
                literal(SQL_ORDER_BY);
            }
            ++i;
            continue;
        }
        if (top) {
            if (up == SQL_WHERE) {
                // Columns noted by name are resolved here, when the FROM list is known and before
                // the condition uses the query's elements.
                if (state == stateCondition || state == stateOrder || resolveColumns() == 0) return 0;
                columnsResolved = true;
                state = stateCondition;
                continue;
            }
            if (up == "ASC" || up == "DESC") {
                if (state != stateOrder || lastOrderElement == nullptr) return 0;
                if (up == "DESC") lastOrderElement->ascending = 0;
                continue;
            }
        }
        if (state == stateStart || state == stateCondition) {
            // SELECT, FROM and ORDER have been handled above, so what is left must be a known
            // condition word or, inside a sub-select, one of its extra words. An unknown name
            // therefore refuses the text.
            if (!isOneOf(up, conditionWords) && (top || !isOneOf(up, subSelectWords))) return 0;
            if (up == "ESCAPE" && !isQueryEscapeLiteral(itemAt(i + 1))) return 0;
            state = stateCondition;
            literal(item);
            continue;
        }
        if (state == stateFrom) continue;
        return 0;
    }

    position = count;
    // A sub-select that reaches this point has used up all items without its bracket; the outer
    // call notices that through its own depth.
    if (!top) return 1;
    if (depth != 0) return 0;
    // Still needed for texts without WHERE, and for conditions that began with a bracket or a word
    // such as NOT, which enter the condition state without resolving anything.
    if (!columnsResolved && resolveColumns() == 0) return 0;
    distinctMode = distinct ? (sliced ? distinctDistinctSliced : distinctDistinct)
                            : (sliced ? distinctSliced : distinctPlain);
    return 1;
}

NBwClDesc* NBaSelInfo::parseFromList(NBaSelTokenList* tokens, const std::vector<std::string>& items,
                                     std::int32_t& position, std::int32_t subFlag)
{
    // A sub-select's list is read twice: without tokens the elements are created, with tokens they
    // are looked up and written. For the outer query the elements are always created, even though
    // a token list is passed.
    const bool listTokens = subFlag != 0 && tokens != nullptr;
    const std::int32_t elementKind = subFlag != 0 ? NBaSelFromElt::kindSubSelect : NBaSelFromElt::kindQuery;
    const auto count = static_cast<std::int32_t>(items.size());

    NBwClDesc* first = nullptr;
    SPtr<NBwClDesc> current;
    bool entryOpen = false;
    bool aliased = false;

    // Finishes an entry that had no alias, since an aliased one was recorded when its alias was
    // read. It runs at a comma and at the end of the list, because until then an alias may still
    // follow.
    auto closeEntry = [&]() -> bool {
        if (!entryOpen) return true;
        if (!aliased) {
            if (listTokens) {
                NBaSelFromElt* element = findFromElt(current.get(), 1);
                if (element == nullptr) return false;
                tokens->add(std::make_unique<NBaSelClassToken>(element));
            } else {
                addFromElt(current, elementKind);
            }
        }
        entryOpen = false;
        aliased = false;
        current = nullptr;
        return true;
    };

    std::int32_t i = position;
    for (; i < count; ++i) {
        const std::string& item = items[static_cast<std::size_t>(i)];
        const std::string up = upper(item);
        // WHERE and ORDER end the list where a keyword may stand: after a
        // class entry. Where a class name is expected, a name is one.
        if (item == ")" || (entryOpen && (up == SQL_WHERE || up == SQL_ORDER))) break;
        if (item == ",") {
            // A comma without a class before it refuses the list, which covers a leading comma and
            // two in a row.
            if (!entryOpen || !closeEntry()) return nullptr;
            if (listTokens) tokens->add(std::make_unique<NBaSelTextToken>(item));
            continue;
        }
        if (!entryOpen) {
            // A class name, or in a sub-select the alias of an element.
            if (!isQueryName(item)) return nullptr;
            // The alias is tried before the class name, so an alias hides a class of the same
            // name.
            NBaSelFromElt* aliasElement = listTokens ? findFromEltByAlias(item, 1) : nullptr;
            if (aliasElement != nullptr) {
                tokens->add(std::make_unique<NBaSelClassToken>(aliasElement));
                current = aliasElement->getClassDesc();
                aliased = true;
            } else {
                // An SQL word names a class only when the dictionary has one
                // of that name (written as the class's table in SQL).
                if (isSqlWord(item) && !isDictionaryClass(item)) return nullptr;
                current = classPool().getClassDescriptor(item);
                aliased = false;
            }
            entryOpen = true;
            if (first == nullptr) first = current.get();
            continue;
        }
        // The alias of the class just named: no SQL word, and none that SQL
        // would take for an alias the query already uses.
        if (aliased || !isQueryAlias(item) || isSqlWord(item)) return nullptr;
        if (listTokens) {
            NBaSelFromElt* element = findFromEltByAlias(item, 1);
            if (element == nullptr) return nullptr;
            tokens->add(std::make_unique<NBaSelClassToken>(element));
        } else {
            if (isAliasInUse(item)) return nullptr;
            addFromEltWithAlias(current, item, elementKind);
        }
        aliased = true;
    }
    // Refuses an empty list and one that ends in a comma, as both leave no entry open.
    if (!entryOpen || !closeEntry()) return nullptr;
    position = i - 1;
    return first;
}

void NBaSelInfo::addOrderByText(const std::string& text)
{
    struct Entry {
        SPtr<NBwClDesc> descriptor;
        NBaSelFromElt* element;
        SPtr<NBwAttrInfo> attribute;
        std::int32_t ascending;
    };
    // Quoting and operator options match splitQueryText, but just comma, blank and dot separate
    // here, so the text can hold nothing but qualified names and directions.
    const NBaStringList list(text, ", .", NBaStringList::trim | NBaStringList::quotes | NBaStringList::operators);
    const std::vector<std::string>& items = list.getArray();
    const std::size_t count = items.size();

    // Entries are collected first and added after the whole text has been read, so an error part
    // way leaves the query's order as it was.
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count;) {
        // An entry needs three items: class, dot and attribute. For Order.Date DESC, i moves from
        // 0 to 3, the direction takes it to 4, and the list is done.
        if (i + 2 >= count || items[i + 1] != "." || !isQueryName(items[i]) || !isQueryName(items[i + 2])) {
            raiseError(VxMsgQueryNotUnderstood, text);
        }
        Entry entry;
        entry.descriptor = classPool().getClassDescriptor(items[i]);
        entry.element = findFromElt(entry.descriptor.get(), 0);
        if (entry.element == nullptr) raiseError(VxMsgQueryNotUnderstood, text);
        entry.attribute = entry.descriptor->getAttrInfoByName(items[i + 2]);
        entry.ascending = 1;
        i += 3;
        if (i < count) {
            const std::string direction = upper(items[i]);
            if (direction == "DESC" || direction == "ASC") {
                entry.ascending = direction == "ASC" ? 1 : 0;
                ++i;
            }
        }
        if (i < count) {
            // After an entry there must be a comma with something behind it, so a trailing comma
            // raises the error.
            if (items[i] != "," || i + 1 == count) raiseError(VxMsgQueryNotUnderstood, text);
            ++i;
        }
        entries.push_back(std::move(entry));
    }
    for (Entry& entry : entries) addOrderElt(entry.element, *entry.descriptor, entry.attribute, entry.ascending);
}
