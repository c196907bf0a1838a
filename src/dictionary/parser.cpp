/*
 * Parses the text of a dictionary by recursive descent, one top-level element per call of dd_elem,
 * and enters what it reads through NDdSymTab. One token of lookahead, kept in ddParserLookahead,
 * is shared by all the rules and carried from one call to the next; a negative value means that
 * none has been fetched. A rule chains a Link to its caller's on the stack, and expect walks that
 * chain to find where parsing can resume after a wrong token. Errors are reported through
 * NDdParseInput and parsing goes on, so dd_elem judges a step by the messages counted during it.
 * VIEW declarations without a body are remembered across calls until the body arrives or
 * ddClearPendingViews drops them.
 */
#include "dictionary/parser.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <limits>
#include <string>
#include <unordered_map>

#include "dictionary/element_factory.h"
#include "dictionary/manager.h"
#include "dictionary/parse_input.h"
#include "dictionary/scanner.h"
#include "dictionary/symtab.h"
#include "dictionary/tokens.h"
#include "foundation/property.h"

namespace {

// A set of token codes.
struct TokSet {
    // Enough 64-bit words for the codes 0 to lastToken inclusive: a lastToken of 63 gives 127 / 64
    // = 1 word, and 64 gives 128 / 64 = 2.
    static constexpr int words = (lastToken + 64) / 64;
    std::uint64_t w[words]{};

    constexpr TokSet() = default;
    constexpr TokSet(std::initializer_list<int> codes)
    {
        for (int c : codes) add(c);
    }
    constexpr void add(int c)
    {
        // The upper bits of the code pick the word and the low six the bit: code 70 is bit 6 of
        // word 1. Codes out of range are dropped here and has answers false for them, so a
        // negative "no token" value can be passed to either without indexing outside the array.
        if (c >= 0 && c <= lastToken) w[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
    constexpr bool has(int c) const
    {
        return c >= 0 && c <= lastToken && ((w[c >> 6] >> (c & 63)) & 1u) != 0;
    }
    constexpr TokSet operator|(const TokSet& other) const
    {
        TokSet out;
        for (int i = 0; i < words; ++i) out.w[i] = w[i] | other.w[i];
        return out;
    }
};

// Both ends are included, and the result rests on the numeric order of the token codes: a code
// placed between first and last joins the set without any change here. If first is greater than
// last, the set is empty.
constexpr TokSet range(int first, int last)
{
    TokSet out;
    for (int c = first; c <= last; ++c) out.add(c);
    return out;
}

// Start sets of the rules.
constexpr TokSet F_bodyDecl{TOK_FORWARD, TOK_SEMICOLON, TOK_COLON};
constexpr TokSet F_body = F_bodyDecl | TokSet{TOK_LBRACE};
constexpr TokSet F_ddElem{TOK_DOMAIN, TOK_TYPE, TOK_QYX, TOK_CLASS, TOK_VIEW};
// Holds the end of input as well, so that recovery at the outermost level stops either at the
// start of another element or at the end.
constexpr TokSet S_top = F_ddElem | TokSet{TOK_EOI};
// Decides which tokens qyxElem hands to qyxMod. The range takes in whole runs of clause keywords,
// so a token code added between its ends also needs a case in qyxMod; the same holds for the
// ranges below and their own rules.
constexpr TokSet F_qyxMod = TokSet{TOK_DOMAIN, TOK_TYPE, TOK_QYX, TOK_CLASS} | range(TOK_NONPERSISTENT, TOK_CHUNKSIZE);
constexpr TokSet F_qyxElem = F_qyxMod | TokSet{TOK_ATTR, TOK_REF, TOK_FREF, TOK_NAME};
constexpr TokSet F_attrMod = TokSet{TOK_DOMAIN, TOK_TYPE, TOK_NONPERSISTENT} | range(TOK_KEY, TOK_LOG);
constexpr TokSet F_attrElem = F_attrMod | TokSet{TOK_NAME};
constexpr TokSet F_refMod = TokSet{TOK_DOMAIN, TOK_TYPE, TOK_QYX, TOK_CLASS, TOK_NOCOPY} | range(TOK_SIMPLE, TOK_REFNULLIFY);
constexpr TokSet F_refElem = F_refMod | TokSet{TOK_FROM, TOK_NAME};
constexpr TokSet F_domMod{TOK_DOMAIN, TOK_TYPE, TOK_PARENT, TOK_CLUSTER, TOK_PRIMITIVE};
constexpr TokSet F_domElem = F_domMod | TokSet{TOK_SUB, TOK_NAME};
constexpr TokSet F_logmod{TOK_ALWAYS, TOK_NEVER, TOK_CHANGE};
constexpr TokSet F_propBody{TOK_SEMICOLON, TOK_ASSIGN, TOK_CONCAT};
constexpr TokSet F_propValue{TOK_NAME, TOK_SIGNED_DECIMAL, TOK_STRING};
constexpr TokSet S_semi{TOK_SEMICOLON};
constexpr TokSet S_name{TOK_NAME};

// One rule invocation: the set its call carries and the caller's link.
struct Link {
    // Neither pointer owns anything. The set and the caller's Link must outlive the call that uses
    // them, which holds because they are constants, locals of a calling function, or temporaries
    // that last until the calling expression ends.
    const TokSet* set;
    const Link* up;
};

int lookahead()
{
    // Fetches at most one token, so repeated calls see the same one until expect consumes it. A
    // fetch also replaces the scanner's text, which is why rules read tokenText() right after a
    // match and before they look ahead again.
    if (ddParserLookahead < 0) ddParserLookahead = NDdScanner::nextToken();
    return ddParserLookahead;
}

// The text of the last scanned token (the matched one, or the lookahead
// after a failed match).
std::string tokenText() { return std::string(NDdScanner::text()); }

// Matches the token (none when negative), skipping tokens that fit no
// synchronisation set; each skipped token widens the search by one more
// enclosing rule. The token, or -1 with the lookahead left unconsumed.
int expect(int token, const Link* link, const TokSet& set)
{
    lookahead();
    // Reported once, before any skipping, so a call gives one message here however many tokens it
    // drops. A negative token gives none and serves just to skip forward to a synchronisation set.
    if (token >= 0 && ddParserLookahead != token) NDdParseInput::report("expected %s", tokenDisplayName(token));
    // At level 1 only the call's own set can stop the search; each skipped token then adds one
    // Link, beginning with the rule's own. In "TABLE 5 abc ;" the name is expected at 5: the error
    // is reported, 5 is in no set looked at and is skipped, and abc matches and is consumed. In
    // "TABLE ;" the semicolon is in the set, so the result is -1 and the semicolon stays for the
    // match that follows.
    int levels = 1;
    while (ddParserLookahead != token) {
        // Nothing follows the end of the input; the outermost set holds EOI,
        // so widening the search would end here as well, only after reading
        // the exhausted input again.
        if (ddParserLookahead == TOK_EOI) return -1;
        if (set.has(ddParserLookahead)) return -1;
        const Link* l = link;
        for (int i = 1; i < levels && l; ++i, l = l->up) {
            if (l->set->has(ddParserLookahead)) return -1;
        }
        ddParserLookahead = NDdScanner::nextToken();
        if (ddParserLookahead == token) break;
        ++levels;
    }
    // Marks the token as consumed without fetching the next, which leaves the scanner's text on
    // the matched token for tokenText().
    ddParserLookahead = -1;
    return token;
}

// A SIGNED_DECIMAL text as a 32-bit integer: an optional sign and the
// digits up to the first other character, held at the limits of the range.
std::int32_t toInt32(const std::string& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    // One above the largest positive value, because a negative number may reach that magnitude:
    // "-2147483648" comes through exactly, while "2147483648" is cut to 2147483647 below.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Holding the value at each digit keeps the next multiplication by ten far inside 64 bits,
        // whatever the length of the text. Text without digits leaves 0.
        if (value > limit) value = limit;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) value = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// While this is true, the messages on unknown properties, on "+=" and on chunk sizes are left out,
// and so are the check of a son's parent and the entry of an element in the list of the parent it
// names. The tokens consumed are the same in both modes.
bool inMode() { return ddOnDemandMode; }

// VIEW declarations with a source offset that wait for their body, by
// handle.
std::unordered_map<const NDdDict*, SPtr<NDdDict>>& pendingViews()
{
    // Lives across calls of dd_elem, since a declaration and its body can be separate top-level
    // elements. The key is the address of the element, and the SPtr beside it keeps hold of that
    // element while it waits.
    static std::unordered_map<const NDdDict*, SPtr<NDdDict>> views;
    return views;
}

void setViewFlags(NDdQyx* cls)
{
    cls->setView();
    cls->setNoClassId();
}

// After a VIEW: the flags go on the body, or wait for it.
void markView(const NDdDictRef& element)
{
    // Null when the body could not be parsed and the rule returned an empty reference; there is
    // nothing to mark then.
    NDdQyx* cls = NDdQyxRef(element).get();
    if (!cls) return;
    if (cls->hasBody()) {
        setViewFlags(cls);
        return;
    }
    // A second VIEW declaration of the same waiting class leaves the existing entry as it is.
    pendingViews().try_emplace(cls, cls);
}

// A class that has just received its body takes the flags of its VIEW
// declaration.
void applyPendingView(const NDdDictRef& element)
{
    auto& views = pendingViews();
    // Found by address and not by name, so the flags arrive only if the definition is the very
    // object that the VIEW declared. The entry is removed once the flags are set; if the body is
    // not there yet, it goes on waiting.
    const auto it = views.find(element.get());
    if (it == views.end()) return;
    NDdQyx* cls = NDdQyxRef(element).get();
    if (cls && cls->hasBody()) {
        setViewFlags(cls);
        views.erase(it);
    }
}

// Typed access to the element being built; null for another kind.
NDdQyx* asQyx(const NDdDictRef& r) { return NDdQyxRef(r).get(); }
NDdAttr* asAttr(const NDdDictRef& r) { return NDdAttrRef(r).get(); }
NDdRef* asRef(const NDdDictRef& r) { return NDdRefRef(r).get(); }
NDdDom* asDom(const NDdDictRef& r) { return NDdDomRef(r).get(); }

bool definedState(std::int32_t state) { return state == DD_STATE_INDEXED || state == DD_STATE_DEFINED; }

// The keyword of a clause "KEYWORD ;".
void keywordThenSemicolon(const Link* self, int keyword) { expect(keyword, self, TokSet{keyword, TOK_SEMICOLON}); }

// A keyword alternative of its own, such as (DOMAIN | TYPE): the lookahead
// must be one of the keywords; otherwise "illegal" and the rule's name.
int keywordChoice(const Link* caller, const TokSet& callSet, std::initializer_list<int> keywords,
                  const char* illegalName)
{
    // Adds a level of its own to the recovery chain. callSet is often a temporary in the caller's
    // argument list, and it lasts until this call has returned.
    const Link self{&callSet, caller};
    const int t = lookahead();
    for (int k : keywords) {
        // The keyword is already the lookahead, so this match consumes it without skipping. With
        // no keyword found, the token stays where it is for the caller's next match.
        if (t == k) return expect(k, &self, TokSet{k});
    }
    NDdParseInput::report("illegal %s", illegalName);
    return -1;
}

// NAME after a clause keyword, with the sets of the rest of the production.
std::string matchName(const Link* self, const TokSet& set)
{
    // The result is not looked at: after a failed match the text is that of the token in the way,
    // and the message just reported already makes the step fail.
    expect(TOK_NAME, self, set);
    return tokenText();
}

NDdDictRef nameAndBody(const Link* caller, const NDdDictRef& scope, int kind);

// domain_ptr: (DOMAIN | TYPE) NAME ";" in a class, attribute or reference.
void domainPtr(const Link* caller, const NDdDictRef& element)
{
    static constexpr TokSet callSet{TOK_DOMAIN, TOK_TYPE};
    const Link self{&callSet, caller};
    keywordChoice(&self, TokSet{TOK_DOMAIN, TOK_TYPE, TOK_NAME, TOK_SEMICOLON}, {TOK_DOMAIN, TOK_TYPE}, "domain_ptr");
    const std::string name = matchName(&self, TokSet{TOK_NAME, TOK_SEMICOLON});
    // Without an element the clause is still matched to its end, so that the tokens stay in step;
    // only the storing is left out. The other clauses treat a null element the same way.
    if (element) {
        const NDdDictRef old = element->getDomain();
        if (old) {
            NDdParseInput::report("Error: redefinition of DOMAIN or TYPE '%s' now '%s'", old->getName().c_str(),
                                  name.c_str());
        }
        // A redefinition is reported but not refused: the later name replaces the earlier one.
        element->setDomain(NDdSymTab::use(element, name, DD_KIND_DOM));
    }
    expect(TOK_SEMICOLON, &self, S_semi);
}

// The value after "=" or "+=".
std::string propValue(const Link* caller)
{
    static constexpr TokSet callSet = F_propValue | S_semi;
    const Link self{&callSet, caller};
    const int t = lookahead();
    if (t == TOK_NAME || t == TOK_SIGNED_DECIMAL || t == TOK_STRING) {
        // On success the lookahead is left empty, so the value's text can still be read, and a
        // warning given by propBody comes before the semicolon is scanned.
        expect(t, &self, TokSet{t});
        return tokenText();
    }
    NDdParseInput::report("illegal %s", "prop_value");
    return {};
}

// A default or validation text that reads as a token but is none (a name
// misspelt, a wrong number of arguments) makes a plain property: the
// listing says so at the value.
void warnOfUnreadToken(int id, const std::string& value)
{
    if (id != propIdDefault && id != propIdValidation) return;
    for (const std::string& text : unreadTokenTexts(id, value)) {
        NDdParseInput::warn("Warning: %s", unreadTokenWarning(id, text).c_str());
    }
}

// prop_body after a property's NAME.
void propBody(const Link* caller, const NDdDictRef& scope, const std::string& name)
{
    const Link self{&F_propBody, caller};
    const int t = lookahead();
    // An id of 0 stands for a name that is no known property; the messages below rest on that.
    const int id = NDdDict::getPropertyId(name);
    if (t == TOK_SEMICOLON) {
        expect(TOK_SEMICOLON, &self, S_semi);
        // A name with nothing but a semicolon is declared and gets no value, so neither setId nor
        // setValue is reached.
        NDdSymTab::declare(scope, name, DD_KIND_PROP, 0, -1);
        if (!inMode() && id == 0) NDdParseInput::report("Warning: unknown property '%s'", name.c_str());
        return;
    }
    if (t != TOK_ASSIGN && t != TOK_CONCAT) {
        NDdParseInput::report("illegal %s", "prop_body");
        return;
    }
    // The set names what may follow as well, so a faulty operator does not cost the value or the
    // semicolon after it.
    expect(t, &self, TokSet{t} | F_propValue | S_semi);
    const std::string value = propValue(&self);
    if (!inMode()) warnOfUnreadToken(id, value);
    bool entered = false;
    const NDdDictRef defined = NDdSymTab::define(scope, name, DD_KIND_PROP, &entered);
    if (NDdProp* prop = NDdPropRef(defined).get()) {
        prop->setId(id);
        prop->setValue(value);
        if (t == TOK_CONCAT) {
            if (!inMode() && id == 0) NDdParseInput::report("Warning: unknown property '%s'", name.c_str());
            // Id 12 is the one that may be concatenated without comment. An unknown name with "+="
            // has id 0 and so draws both messages, outside on-demand mode; the property is marked
            // concatenating in either case.
            if (!inMode() && id != 12) {
                NDdParseInput::report("Warning: property '%s' should not be concatenating", name.c_str());
            }
            prop->setConcatenating();
        }
    }
    expect(TOK_SEMICOLON, &self, S_semi);
    // A property that its scope did not take is dropped here, with its references released first,
    // as elementBody does for larger elements.
    if (!entered && defined) defined->releaseRefs();
}

// NAME prop_body inside a body.
void nameAndProp(const Link* caller, const NDdDictRef& scope)
{
    const Link self{&S_name, caller};
    // The set includes what can begin the property's body, so if the name is missing, parsing
    // resumes at ";", "=" or "+=".
    const std::string name = matchName(&self, S_name | F_propBody);
    propBody(&self, scope, name);
}

// attr_logmod: ALWAYS 1, NEVER 3, CHANGE 2.
std::int32_t attrLogmod(const Link* caller)
{
    static constexpr TokSet callSet = F_logmod | S_semi;
    const Link self{&callSet, caller};
    switch (lookahead()) {
    case TOK_ALWAYS: expect(TOK_ALWAYS, &self, TokSet{TOK_ALWAYS}); return 1;
    case TOK_NEVER: expect(TOK_NEVER, &self, TokSet{TOK_NEVER}); return 3;
    case TOK_CHANGE: expect(TOK_CHANGE, &self, TokSet{TOK_CHANGE}); return 2;
    // Consumes nothing. In "LOG abc ;" the bad word is reported here as illegal, then the caller's
    // match of the semicolon reports it again, skips it and finds the semicolon.
    default: NDdParseInput::report("illegal %s", "attr_logmod"); return 0;
    }
}

// logging_qyx: LOGGING NAME "," NAME ";" | EXTENDED LOGGING NAME "," NAME attr_logmod ";".
void loggingQyx(const Link* caller, const NDdDictRef& element)
{
    static constexpr TokSet callSet{TOK_LOGGING, TOK_EXTENDED};
    const Link self{&callSet, caller};
    const int t = lookahead();
    if (t != TOK_LOGGING && t != TOK_EXTENDED) {
        NDdParseInput::report("illegal %s", "logging_qyx");
        return;
    }
    const bool extended = t == TOK_EXTENDED;
    // What can still follow the two names. It is added to the set of each match before them, so a
    // fault in the middle can resume at the log mode or the semicolon instead of running into the
    // next clause.
    const TokSet tail = extended ? (F_logmod | S_semi) : S_semi;
    if (extended) expect(TOK_EXTENDED, &self, TokSet{TOK_EXTENDED, TOK_LOGGING, TOK_NAME, TOK_COMMA} | tail);
    expect(TOK_LOGGING, &self, TokSet{TOK_LOGGING, TOK_NAME, TOK_COMMA} | tail);
    const std::string logClass = matchName(&self, TokSet{TOK_NAME, TOK_COMMA} | tail);
    expect(TOK_COMMA, &self, TokSet{TOK_COMMA, TOK_NAME} | tail);
    const std::string logTable = matchName(&self, TokSet{TOK_NAME} | tail);
    // The plain form has no mode word and stores 0. This has to come before the setters, as the
    // mode stands last in the text.
    const std::int32_t mode = extended ? attrLogmod(&self) : 0;
    if (NDdQyx* cls = asQyx(element)) {
        if (!cls->getLogClass().empty()) {
            NDdParseInput::report("Error: redefinition of logging definition '%s'", logClass.c_str());
        }
        cls->setLogClass(logClass);
        cls->setLogTable(logTable);
        if (extended) cls->setExtendedLogging();
        cls->setLogMode(mode);
    }
    expect(TOK_SEMICOLON, &self, S_semi);
}

// CLUSTER NAME ";" of a class or a domain.
void clusterClause(const Link* self, const NDdDictRef& element)
{
    // Works on the caller's link and makes none of its own, so a clause handled here adds no level
    // to the recovery chain; subClause does the same.
    expect(TOK_CLUSTER, self, TokSet{TOK_CLUSTER, TOK_NAME, TOK_SEMICOLON});
    const std::string name = matchName(self, TokSet{TOK_NAME, TOK_SEMICOLON});
    // At most one of the two typed pointers is set, as an element is either a class or a domain;
    // for another kind both are null and the clause is parsed without effect.
    NDdDictRef old;
    NDdQyx* cls = asQyx(element);
    NDdDom* dom = asDom(element);
    if (cls) old = cls->getCluster();
    if (dom) old = dom->getCluster();
    if (cls || dom) {
        if (old) {
            NDdParseInput::report("Error: redefinition of cluster '%s' now '%s'", old->getName().c_str(),
                                  name.c_str());
        }
        const NDdDictRef cluster = NDdSymTab::use(element, name, DD_KIND_CLUSTER);
        if (cls) cls->setCluster(cluster);
        if (dom) dom->setCluster(cluster);
    }
    expect(TOK_SEMICOLON, self, S_semi);
}

// SUB [QYX] NAME ";" of a class, SUB [DOMAIN | TYPE] NAME ";" of a domain.
void subClause(const Link* self, const NDdDictRef& element, int kind)
{
    const bool isClass = kind == DD_KIND_QYX;
    // The word for the kind may be left out: "SUB abc ;" and "SUB QYX abc ;" mean the same in a
    // class. It is in the set of the first match, so that it is not skipped during recovery.
    const TokSet optional = isClass ? TokSet{TOK_QYX} : TokSet{TOK_DOMAIN, TOK_TYPE};
    const TokSet rest{TOK_NAME, TOK_SEMICOLON};
    expect(TOK_SUB, self, TokSet{TOK_SUB} | optional | rest);
    const int t = lookahead();
    if (optional.has(t)) {
        if (isClass) {
            expect(TOK_QYX, self, TokSet{TOK_QYX} | rest);
        } else {
            keywordChoice(self, optional | rest, {TOK_DOMAIN, TOK_TYPE}, "domain_elem");
        }
    }
    const std::string name = matchName(self, rest);
    if (element) {
        const NDdDictRef sub = NDdSymTab::useSub(element, name, kind);
        if (sub) {
            // A defined element keeps its state: only one known through a
            // SUB list is marked so.
            if (!definedState(sub->getState())) sub->setState(DD_STATE_NO_BODY);
            // Possible only for a sub whose body has already been read. Elements are compared by
            // identity and not by name, and a sub without a recorded parent gives no message. A
            // mismatch is reported, but the sub is still added to the list below.
            if (!inMode() && sub->hasBody()) {
                NDdDictRef parent;
                if (!isClass) {
                    parent = sub->getDomain();
                } else if (NDdQyx* subClass = asQyx(sub)) {
                    parent = subClass->getParent();
                }
                if (parent && parent.get() != element.get()) {
                    NDdParseInput::report(isClass ? "Error: Son QYX has not me '%s' as parent but '%s'"
                                                  : "Error: Son Domain has not me '%s' as parent but '%s'",
                                          element->getName().c_str(), parent->getName().c_str());
                }
            }
            if (NDdQyx* cls = asQyx(element)) cls->addSubClass(sub);
            if (NDdDom* dom = asDom(element)) dom->addSubDomain(sub);
        }
    }
    expect(TOK_SEMICOLON, self, S_semi);
}

// qyx_mod: the clauses of a class that name no element of their own.
void qyxMod(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_qyxMod, caller};
    NDdQyx* cls = asQyx(element);
    const int t = lookahead();
    switch (t) {
    case TOK_DOMAIN:
    case TOK_TYPE: domainPtr(&self, element); return;
    case TOK_QYX:
    case TOK_CLASS:
    case TOK_PARENT:
    case TOK_MAINOBJECT: {
        keywordChoice(&self, TokSet{TOK_QYX, TOK_CLASS, TOK_PARENT, TOK_MAINOBJECT, TOK_NAME, TOK_SEMICOLON},
                      {TOK_QYX, TOK_CLASS, TOK_PARENT, TOK_MAINOBJECT}, "parent_qyx");
        const std::string name = matchName(&self, TokSet{TOK_NAME, TOK_SEMICOLON});
        if (cls) {
            const NDdDictRef old = cls->getParent();
            if (old) {
                NDdParseInput::report("Error: redefinition of parent '%s' now '%s'", old->getName().c_str(),
                                      name.c_str());
            }
            const NDdDictRef parent = NDdSymTab::use(element, name, DD_KIND_QYX);
            cls->setParent(parent);
            // The parent learns of its son here only if its own body is already known; otherwise
            // just the son's link to the parent is stored.
            if (!inMode() && parent && parent->hasBody()) {
                if (NDdQyx* p = asQyx(parent)) p->addSubClass(element);
            }
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    }
    case TOK_SUB: subClause(&self, element, DD_KIND_QYX); return;
    case TOK_CLUSTER: clusterClause(&self, element); return;
    case TOK_TABLE: {
        expect(TOK_TABLE, &self, TokSet{TOK_TABLE, TOK_NAME, TOK_SEMICOLON});
        const std::string name = matchName(&self, TokSet{TOK_NAME, TOK_SEMICOLON});
        if (cls) {
            if (!cls->getTable().empty()) NDdParseInput::report("Error: redefinition of table '%s'", name.c_str());
            cls->setTable(name);
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    }
    case TOK_LOGGING:
    case TOK_EXTENDED: loggingQyx(&self, element); return;
    case TOK_CHUNKSIZE: {
        expect(TOK_CHUNKSIZE, &self, TokSet{TOK_CHUNKSIZE, TOK_SIGNED_DECIMAL, TOK_SEMICOLON});
        expect(TOK_SIGNED_DECIMAL, &self, TokSet{TOK_SIGNED_DECIMAL, TOK_SEMICOLON});
        // Read before the semicolon is matched, since the next fetch replaces the text. In
        // "CHUNKSIZE ;" the number is missing, the text is that of the semicolon, and without
        // digits the size becomes 0. A negative size is reported but stored as it stands.
        const std::int32_t size = toInt32(tokenText());
        if (!inMode() && size < 0) NDdParseInput::report("Warning: chunksize must be zero or positive");
        if (cls) cls->setChunkSize(size);
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    }
    default: break;
    }
    // What is left should be a keyword that makes a clause by itself. The test relies on those
    // codes being contiguous in the token numbering, from TOK_NONPERSISTENT to
    // TOK_DEFAULTTOCOMPANY.
    if (t < TOK_NONPERSISTENT || t > TOK_DEFAULTTOCOMPANY) {
        NDdParseInput::report("illegal %s", "qyx_mod");
        return;
    }
    // Matches just the keyword; the semicolon is a place to resume and is matched at the end. The
    // flag is therefore set even when the semicolon is missing.
    keywordThenSemicolon(&self, t);
    if (cls) {
        switch (t) {
        case TOK_NONPERSISTENT: cls->setNonPersistent(); break;
        case TOK_OPTIMISTICCOUNT: cls->setOptimisticCount(); break;
        case TOK_PUREEMBEDDED: cls->setPureEmbedded(); break;
        case TOK_NOCLASSID: cls->setNoClassId(); break;
        case TOK_TABLEOWNER: cls->setTableOwner(); break;
        // The keywords from here on form groups that share a setter and differ in the number
        // passed: LOCKBYPARENT stores lock policy 2, for instance. NOSUBSIDIARIES and
        // COMPANYONLYSUBSIDIARIES both store 0 and cannot be told apart afterwards.
        case TOK_NOTLOCKABLE: cls->setLockPolicy(0); break;
        case TOK_LOCKBYSELF: cls->setLockPolicy(1); break;
        case TOK_LOCKBYPARENT: cls->setLockPolicy(2); break;
        case TOK_LEAFONLYSUBSIDIARIES: cls->setSubsidiarySupport(1); break;
        case TOK_GROUPONLYSUBSIDIARIES: cls->setSubsidiarySupport(2); break;
        case TOK_SINGLELEVELSUBSIDIARIES: cls->setSubsidiarySupport(3); break;
        case TOK_MULTILEVELSUBSIDIARIES: cls->setSubsidiarySupport(4); break;
        case TOK_NOSUBSIDIARIES:
        case TOK_COMPANYONLYSUBSIDIARIES: cls->setSubsidiarySupport(0); break;
        case TOK_DEFAULTTOSUBSIDIARY: cls->setDefaultTo(0); break;
        case TOK_DEFAULTTOGROUP: cls->setDefaultTo(1); break;
        case TOK_DEFAULTTOCOMPANY: cls->setDefaultTo(2); break;
        default: break;
        }
    }
    expect(TOK_SEMICOLON, &self, S_semi);
}

// qyx_elem: qyx_mod | ATTR NAME attr_body | (REF | FREF) NAME ref_body | NAME prop_body.
void qyxElem(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_qyxElem, caller};
    const int t = lookahead();
    if (F_qyxMod.has(t)) {
        qyxMod(&self, element);
    } else if (t == TOK_ATTR) {
        expect(TOK_ATTR, &self, TokSet{TOK_ATTR, TOK_NAME});
        // The class being built becomes the scope of the attribute, so the nested body is parsed
        // by the same elementBody that is parsing this one.
        nameAndBody(&self, element, DD_KIND_ATTR);
    } else if (t == TOK_REF || t == TOK_FREF) {
        keywordChoice(&self, TokSet{TOK_REF, TOK_FREF, TOK_NAME}, {TOK_REF, TOK_FREF}, "qyx_elem");
        nameAndBody(&self, element, DD_KIND_REF);
    } else if (t == TOK_NAME) {
        nameAndProp(&self, element);
    } else {
        NDdParseInput::report("illegal %s", "qyx_elem");
    }
}

// attr_mod: the clauses of an attribute.
void attrMod(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_attrMod, caller};
    NDdAttr* attr = asAttr(element);
    const int t = lookahead();
    switch (t) {
    case TOK_DOMAIN:
    case TOK_TYPE: domainPtr(&self, element); return;
    case TOK_NONPERSISTENT:
    case TOK_KEY:
    case TOK_READONLY:
    case TOK_UNIQUE:
    case TOK_SURROGATE:
    case TOK_NOCOPY:
        keywordThenSemicolon(&self, t);
        if (attr) {
            switch (t) {
            case TOK_NONPERSISTENT: attr->setNonPersistent(); break;
            case TOK_KEY: attr->setKey(); break;
            case TOK_READONLY: attr->setReadOnly(); break;
            case TOK_UNIQUE: attr->setUnique(); break;
            case TOK_SURROGATE: attr->setSurrogate(); break;
            default: attr->setNoCopy(); break;
            }
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    case TOK_COLUMN:
    case TOK_ALIAS:
    case TOK_MLTF:
    case TOK_REFPATH: {
        // REFPATH takes a quoted string where the other three take a name; matching and storing
        // are otherwise alike.
        const int valueToken = t == TOK_REFPATH ? TOK_STRING : TOK_NAME;
        expect(t, &self, TokSet{t, valueToken, TOK_SEMICOLON});
        expect(valueToken, &self, TokSet{valueToken, TOK_SEMICOLON});
        const std::string value = tokenText();
        if (attr) {
            if (t == TOK_COLUMN) {
                const std::string current = attr->getColumn();
                // A column equal to the attribute's own name counts as not yet given, so there is
                // no test for an empty text as in the clauses below. An attribute abc whose column
                // reads abc can take a COLUMN clause without a message.
                if (current != attr->getName()) {
                    NDdParseInput::report("Error: redefinition of columnname %s\r\n", current.c_str());
                }
                attr->setColumn(value);
            } else if (t == TOK_ALIAS) {
                const std::string current = attr->getAlias();
                if (!current.empty()) NDdParseInput::report("Error: redefinition of aliasname %s\r\n", current.c_str());
                attr->setAlias(value);
            } else if (t == TOK_MLTF) {
                const std::string current = attr->getMltf();
                if (!current.empty()) NDdParseInput::report("Error: redefinition of MLTF %s\r\n", current.c_str());
                attr->setMltf(value);
            } else {
                const std::string current = attr->getRefPath();
                if (!current.empty()) NDdParseInput::report("Error: redefinition of REFPATH %s\r\n", current.c_str());
                attr->setRefPath(value);
            }
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    }
    case TOK_LOG: {
        expect(TOK_LOG, &self, TokSet{TOK_LOG} | F_logmod | S_semi);
        const std::int32_t mode = attrLogmod(&self);
        if (attr) attr->setLogMode(mode);
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    }
    default: NDdParseInput::report("illegal %s", "attr_mod"); return;
    }
}

// attr_elem: attr_mod | NAME prop_body.
void attrElem(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_attrElem, caller};
    const int t = lookahead();
    if (F_attrMod.has(t)) {
        attrMod(&self, element);
    } else if (t == TOK_NAME) {
        nameAndProp(&self, element);
    } else {
        NDdParseInput::report("illegal %s", "attr_elem");
    }
}

// ref_mod: the clauses of a reference.
void refMod(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_refMod, caller};
    NDdRef* ref = asRef(element);
    const int t = lookahead();
    switch (t) {
    case TOK_DOMAIN:
    case TOK_TYPE: domainPtr(&self, element); return;
    case TOK_QYX:
    case TOK_CLASS: {
        keywordChoice(&self, TokSet{TOK_QYX, TOK_CLASS, TOK_NAME, TOK_SEMICOLON}, {TOK_QYX, TOK_CLASS}, "class_ref");
        const std::string name = matchName(&self, TokSet{TOK_NAME, TOK_SEMICOLON});
        if (ref) {
            const NDdDictRef old = ref->getRefClass();
            if (old) {
                NDdParseInput::report("Error: redefinition of referenced class '%s' now '%s'",
                                      old->getName().c_str(), name.c_str());
            }
            ref->setRefClass(NDdSymTab::use(element, name, DD_KIND_QYX));
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    }
    case TOK_CONTAINER:
    case TOK_CONT:
        keywordChoice(&self, TokSet{TOK_CONTAINER, TOK_CONT, TOK_SEMICOLON}, {TOK_CONTAINER, TOK_CONT}, "ref_mod");
        if (ref) {
            // Whichever of the two flags comes second reports the conflict, here or under SIMPLE
            // below, and is then set all the same.
            if (ref->isSimple()) NDdParseInput::report("Error: CONTAINER and SIMPLE flags mutually exclusive");
            ref->setContainer();
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    case TOK_EMBEDDED:
    case TOK_EMB:
        keywordChoice(&self, TokSet{TOK_EMBEDDED, TOK_EMB, TOK_SEMICOLON}, {TOK_EMBEDDED, TOK_EMB}, "ref_mod");
        if (ref) ref->setEmbedded();
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    case TOK_EXTERNAL:
    case TOK_EXT:
        keywordChoice(&self, TokSet{TOK_EXTERNAL, TOK_EXT, TOK_SEMICOLON}, {TOK_EXTERNAL, TOK_EXT}, "ref_mod");
        if (ref) ref->setExternal();
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    case TOK_SIMPLE:
    case TOK_NOCOPY:
    case TOK_LOCAL:
    case TOK_REFMUST:
    case TOK_REFMUSTORNIL:
    case TOK_REFNOCHECK:
    case TOK_REFIGNORE:
    case TOK_REFCASCADE:
    case TOK_REFRESTRICT:
    case TOK_REFNULLIFY:
        keywordThenSemicolon(&self, t);
        if (ref) {
            switch (t) {
            case TOK_SIMPLE:
                if (ref->isContainer()) NDdParseInput::report("Error: SIMPLE and CONTAINER flags mutually exclusive");
                ref->setSimple();
                break;
            case TOK_NOCOPY: ref->setNoCopy(); break;
            case TOK_LOCAL: ref->setLocal(); break;
            // Two separate settings follow: the first three keywords choose the check of the
            // reference, 0 to 2, and the other four the rule on deletion, 0 to 3, with REFNULLIFY
            // as the default case.
            case TOK_REFMUST: ref->setRefCheck(1); break;
            case TOK_REFMUSTORNIL: ref->setRefCheck(2); break;
            case TOK_REFNOCHECK: ref->setRefCheck(0); break;
            case TOK_REFIGNORE: ref->setDeleteRule(0); break;
            case TOK_REFCASCADE: ref->setDeleteRule(1); break;
            case TOK_REFRESTRICT: ref->setDeleteRule(2); break;
            default: ref->setDeleteRule(3); break;
            }
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    default: NDdParseInput::report("illegal %s", "ref_mod"); return;
    }
}

// ref_elem: ref_mod | FROM NAME TO NAME [NONULLIFY] ";" | NAME prop_body.
void refElem(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_refElem, caller};
    const int t = lookahead();
    if (F_refMod.has(t)) {
        refMod(&self, element);
    } else if (t == TOK_FROM) {
        const TokSet tail{TOK_NONULLIFY, TOK_SEMICOLON};
        expect(TOK_FROM, &self, TokSet{TOK_FROM, TOK_NAME, TOK_TO} | tail);
        const std::string from = matchName(&self, TokSet{TOK_NAME, TOK_TO} | tail);
        expect(TOK_TO, &self, TokSet{TOK_TO, TOK_NAME} | tail);
        const std::string to = matchName(&self, TokSet{TOK_NAME} | tail);
        std::uint16_t noNullify = 0;
        // The optional word can be tested only after the second name's text has been copied,
        // because this look ahead replaces it.
        if (lookahead() == TOK_NONULLIFY) {
            expect(TOK_NONULLIFY, &self, tail);
            noNullify = 1;
        }
        if (NDdRef* ref = asRef(element)) {
            // Stores the pair from both sides: "FROM a TO b" adds a with the text b to the from
            // list and b with the text a to the to list. Both carry the NONULLIFY flag, and both
            // are added together, so that the two lists stay in step.
            const NDdStringRef first = NDdManager::makeString(from, -1);
            first->setFlags(noNullify);
            first->setText(to);
            const NDdStringRef second = NDdManager::makeString(to, -1);
            second->setFlags(noNullify);
            second->setText(from);
            ref->addFrom(first);
            ref->addTo(second);
        }
        expect(TOK_SEMICOLON, &self, S_semi);
    } else if (t == TOK_NAME) {
        nameAndProp(&self, element);
    } else {
        NDdParseInput::report("illegal %s", "ref_elem");
    }
}

// domain_mod: (DOMAIN | TYPE | PARENT) NAME ";" | CLUSTER NAME ";" | PRIMITIVE ";".
void domainMod(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_domMod, caller};
    NDdDom* dom = asDom(element);
    const int t = lookahead();
    switch (t) {
    case TOK_DOMAIN:
    case TOK_TYPE:
    case TOK_PARENT: {
        // Inside a domain the words DOMAIN, TYPE and PARENT all name the parent, whereas in a
        // class, attribute or reference domainPtr takes the first two as the element's domain.
        keywordChoice(&self, TokSet{TOK_DOMAIN, TOK_TYPE, TOK_PARENT, TOK_NAME, TOK_SEMICOLON},
                      {TOK_DOMAIN, TOK_TYPE, TOK_PARENT}, "domain_mod");
        const std::string name = matchName(&self, TokSet{TOK_NAME, TOK_SEMICOLON});
        if (dom) {
            if (dom->getParent()) NDdParseInput::report("Error: redefinition of parent DOMAIN '%s'", name.c_str());
            const NDdDictRef parent = NDdSymTab::use(element, name, DD_KIND_DOM);
            dom->setParent(parent);
            if (!inMode() && parent && parent->hasBody()) {
                if (NDdDom* p = asDom(parent)) p->addSubDomain(element);
            }
        }
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    }
    case TOK_CLUSTER: clusterClause(&self, element); return;
    case TOK_PRIMITIVE:
        keywordThenSemicolon(&self, TOK_PRIMITIVE);
        if (dom) dom->setPrimitive();
        expect(TOK_SEMICOLON, &self, S_semi);
        return;
    default: NDdParseInput::report("illegal %s", "domain_mod"); return;
    }
}

// domain_elem: domain_mod | SUB [DOMAIN | TYPE] NAME ";" | NAME prop_body.
void domainElem(const Link* caller, const NDdDictRef& element)
{
    const Link self{&F_domElem, caller};
    const int t = lookahead();
    if (F_domMod.has(t)) {
        domainMod(&self, element);
    } else if (t == TOK_SUB) {
        subClause(&self, element, DD_KIND_DOM);
    } else if (t == TOK_NAME) {
        nameAndProp(&self, element);
    } else {
        NDdParseInput::report("illegal %s", "domain_elem");
    }
}

// Must agree with parseElement: the set returned for a kind has to be the start set of the rule
// which that function calls for it. Kinds not listed count as domains in both.
const TokSet& elementStartSet(int kind)
{
    switch (kind) {
    case DD_KIND_QYX: return F_qyxElem;
    case DD_KIND_ATTR: return F_attrElem;
    case DD_KIND_REF: return F_refElem;
    default: return F_domElem;
    }
}

void parseElement(const Link* caller, const NDdDictRef& element, int kind)
{
    switch (kind) {
    case DD_KIND_QYX: qyxElem(caller, element); return;
    case DD_KIND_ATTR: attrElem(caller, element); return;
    case DD_KIND_REF: refElem(caller, element); return;
    default: domainElem(caller, element); return;
    }
}

// The repetition of a body's elements: a rule that parses one element and
// calls itself while the lookahead can begin another. Written as a loop
// with one link per round, so that the chain is the recursion's without its
// stack depth.
void elementList(const Link* caller, const TokSet& callSet, const NDdDictRef& element, int kind)
{
    const TokSet& start = elementStartSet(kind);
    // An empty body ends here, with the closing brace left for elementBody to match.
    if (!start.has(lookahead())) return;
    // Later Links point at earlier ones, so their addresses must not move. A deque keeps its
    // elements in place when one is added at the end; a vector could move them and leave the chain
    // dangling.
    std::deque<Link> rounds;
    rounds.push_back(Link{&callSet, caller});
    for (;;) {
        const Link* self = &rounds.back();
        parseElement(self, element, kind);
        // The loop moves on only because a rule consumes the token it was entered with. A token
        // added to a start set therefore needs a case that matches it; one that is merely reported
        // as illegal would be met again in every round.
        if (!start.has(lookahead())) return;
        // Only the first round carries the set with the closing brace. From the third element a
        // search passes the start set twice, then that set, and then goes on to the rules around
        // the body.
        rounds.push_back(Link{&start, self});
    }
}

const char* bodyRuleName(int kind)
{
    switch (kind) {
    case DD_KIND_QYX: return "qyx_body";
    case DD_KIND_ATTR: return "attr_body";
    case DD_KIND_REF: return "ref_body";
    default: return "domain_body";
    }
}

// body_decl: FORWARD ";" | ";" | ":" SIGNED_DECIMAL ";".
NDdDictRef bodyDecl(const Link* caller, const NDdDictRef& scope, const std::string& name, int kind)
{
    const Link self{&F_bodyDecl, caller};
    const int t = lookahead();
    if (t == TOK_FORWARD) {
        expect(TOK_FORWARD, &self, TokSet{TOK_FORWARD, TOK_SEMICOLON});
        expect(TOK_SEMICOLON, &self, S_semi);
        // The fourth argument is 1 for FORWARD and for a source offset, and 0 for a plain
        // semicolon; the last is the offset, or -1 when the text gives none.
        return NDdSymTab::declare(scope, name, kind, 1, -1);
    }
    if (t == TOK_SEMICOLON) {
        expect(TOK_SEMICOLON, &self, S_semi);
        return NDdSymTab::declare(scope, name, kind, 0, -1);
    }
    if (t == TOK_COLON) {
        expect(TOK_COLON, &self, TokSet{TOK_COLON, TOK_SIGNED_DECIMAL, TOK_SEMICOLON});
        expect(TOK_SIGNED_DECIMAL, &self, TokSet{TOK_SIGNED_DECIMAL, TOK_SEMICOLON});
        // Taken before the semicolon is matched, while the scanner's text is still that of the
        // number.
        const std::int32_t offset = toInt32(tokenText());
        expect(TOK_SEMICOLON, &self, S_semi);
        return NDdSymTab::declare(scope, name, kind, 1, offset);
    }
    NDdParseInput::report("illegal %s", "body_decl");
    return {};
}

// qyx_body, attr_body, ref_body, domain_body: body_decl | "{" { elem } "}".
NDdDictRef elementBody(const Link* caller, const NDdDictRef& scope, const std::string& name, int kind)
{
    const Link self{&F_body, caller};
    const int t = lookahead();
    if (F_bodyDecl.has(t)) return bodyDecl(&self, scope, name, kind);
    if (t != TOK_LBRACE) {
        NDdParseInput::report("illegal %s", bodyRuleName(kind));
        return {};
    }
    bool entered = false;
    // The scope's answer is kept in entered, and the body is parsed whatever it is, so that the
    // tokens up to the closing brace are used up and faults inside are still reported.
    const NDdDictRef element = NDdSymTab::define(scope, name, kind, &entered);
    // Has to follow define, since the flags wait for an element that has its body. They are thus
    // set before the members are parsed, whereas a VIEW that brings its own body gets them from
    // markView afterwards.
    if (kind == DD_KIND_QYX) applyPendingView(element);
    const TokSet& start = elementStartSet(kind);
    const TokSet inside = start | TokSet{TOK_RBRACE};
    expect(TOK_LBRACE, &self, TokSet{TOK_LBRACE} | inside);
    elementList(&self, inside, element, kind);
    // Reached whether or not the members parsed well, so that the scope left behind by this
    // element does not take in what follows it.
    NDdSymTab::closeScope(element);
    expect(TOK_RBRACE, &self, TokSet{TOK_RBRACE});
    // A definition that went nowhere (doubly defined, or a kind the scope
    // cannot hold) is dropped; its references go first, or the cycles
    // between it and its children would outlive it.
    if (!entered && element) element->releaseRefs();
    return element;
}

// NAME domain_body, NAME qyx_body, NAME attr_body, NAME ref_body.
NDdDictRef nameAndBody(const Link* caller, const NDdDictRef& scope, int kind)
{
    const Link self{&S_name, caller};
    // The set includes everything that can begin a body, so a missing name is reported once and
    // parsing can go on at the brace, semicolon, colon or FORWARD.
    const std::string name = matchName(&self, S_name | F_body);
    return elementBody(&self, scope, name, kind);
}

// dd_elem: (DOMAIN | TYPE) NAME domain_body | (QYX | CLASS) NAME qyx_body | VIEW NAME qyx_body.
void ddElemRule(const Link* caller, const NDdDictRef& root)
{
    const Link self{&S_top, caller};
    const int t = lookahead();
    if (t == TOK_DOMAIN || t == TOK_TYPE) {
        keywordChoice(&self, TokSet{TOK_DOMAIN, TOK_TYPE, TOK_NAME}, {TOK_DOMAIN, TOK_TYPE}, "dd_elem");
        nameAndBody(&self, root, DD_KIND_DOM);
    } else if (t == TOK_QYX || t == TOK_CLASS) {
        keywordChoice(&self, TokSet{TOK_QYX, TOK_CLASS, TOK_NAME}, {TOK_QYX, TOK_CLASS}, "dd_elem");
        nameAndBody(&self, root, DD_KIND_QYX);
    } else if (t == TOK_VIEW) {
        expect(TOK_VIEW, &self, TokSet{TOK_VIEW, TOK_NAME});
        // A VIEW is parsed exactly as a class; what sets it apart is applied to the returned
        // element, which is empty if the body was illegal.
        markView(nameAndBody(&self, root, DD_KIND_QYX));
    } else {
        NDdParseInput::report("illegal %s", "dd_elem");
    }
}

}  // namespace

int dd_elem(const NDdDictRef& root)
{
    const int saved = NDdParseInput::getErrorCount();
    // The count starts from zero so that it measures this step alone; the earlier total is added
    // back below.
    NDdParseInput::setErrorCount(0);
    ddElemRule(nullptr, root);
    // A lookahead fetched by the element's last rule must start the next one.
    if (ddParserLookahead >= 0 && !S_top.has(ddParserLookahead)) {
        NDdParseInput::report("expected end of dd_elem");
        // No token is expected, so this reports nothing more and skips up to the next word that
        // can begin an element, or to the end of the input.
        expect(-1, nullptr, S_top);
    }
    // Fetched before the step's messages are counted: the scanner reports
    // input that it has to drop (a token longer than its buffer) while it
    // fetches, and such a step must fail.
    const bool ended = lookahead() == TOK_EOI;
    const int count = NDdParseInput::getErrorCount();
    NDdParseInput::setErrorCount(saved + count);
    if (count == 0) return ended ? DD_ELEM_OK_END : DD_ELEM_OK;
    return ended ? DD_ELEM_ERROR_END : DD_ELEM_ERROR;
}

// Declarations whose body never came would otherwise stay, with the references held on them, and
// carry over into whatever is parsed next.
void ddClearPendingViews() { pendingViews().clear(); }
