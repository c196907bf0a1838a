/*
 * Checks how a query is built up from selections, order-bys and join paths, and which SQL text,
 * logical text or error comes out. Most tests make a query for one class, add conditions to its
 * tree or elements to its order, and compare the written text. Table aliases are drawn from a
 * counter in the query when they are first asked for, so the order of calls and of the text
 * decides which table gets B, C or D. Settings in the shared core, such as languages, indexes and
 * subsidiary classes, change the outcome and are set just before the steps that need them.
 */
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "../support/trace_capture.h"
#include "query_support.h"

using mdtest::QueryTest;

namespace {

// A session core that serves only the class pool, the connection and the
// counters cannot be made: the services that the query texts, object data
// and keys need belong to the same interface.
class SessionWithoutServices : public NBwSessionLink {
public:
    // A reference has to be returned and there is no pool to return, so the body throws; the class
    // exists for the compile-time check below and is not instantiated.
    NBwClPoolLink& getClassPool() override { throw std::logic_error("no pool"); }
    NBwConnectionLink* getConnection() override { return nullptr; }
    void countStatistic(VxStatistics) override {}
    void newPlainObject(NBwClDesc&, SPtr<NBwClass>&, std::int32_t) override {}
};
// The check runs at compile time. If the remaining functions of the interface got default bodies,
// this class would become concrete and the build would stop here.
static_assert(std::is_abstract_v<SessionWithoutServices>);

// The numbers default to 0, so a short list such as {"name", "=", "a"} means joined by AND, with
// no brackets. The flag joins an entry to what stands before it; opening and closing count
// brackets around it.
struct Restriction {
    std::string name, op, value;
    std::int32_t orFlag = 0, opening = 0, closing = 0;
};

SPtr<NBaSelection> selectionOf(const std::vector<Restriction>& restrictions)
{
    // The type matters: with VxSelectNone the query would ignore the restrictions.
    SPtr<NBaSelection> s(new NBaSelection(VxNonStandardSelect));
    for (const Restriction& r : restrictions) s->addRestriction(r.name, r.op, r.value, r.orFlag, r.opening, r.closing);
    return s;
}

// The shape of a tree: AND(..,..), OR(..,..), NOT(..), a comparison or LIKE
// as its constant or pattern, IS NULL as "null".
std::string shape(const NBaSelNode* node)
{
    switch (node->kind) {
    case selKindAnd: return "AND(" + shape(node->left) + "," + shape(node->right) + ")";
    case selKindOr: return "OR(" + shape(node->left) + "," + shape(node->right) + ")";
    case selKindNot: return "NOT(" + shape(node->left) + ")";
    case selKindLike: return static_cast<const NBaSelLike*>(node)->pattern;
    case selKindIsNull: return "null";
    // Kinds not listed above are taken as comparisons with a constant on the right. The cast is
    // unchecked, so pass trees made from restriction lists and not ones holding joins between two
    // columns.
    default: return static_cast<const NBaSelConst*>(node->right)->value;
    }
}

// Joins the order elements with commas as a query would. Mode 0 writes alias and column, as in
// B.order_id, and mode 1 writes class and attribute, as in OrderLine.orderId. Writing can draw new
// aliases, which is why the query is not const.
std::string orderText(NBaSelInfo& q, std::int32_t mode = 0)
{
    std::string text;
    for (std::int32_t i = 0; i < q.getOrderEltCount(); ++i) {
        if (i > 0) text += ',';
        q.getOrderElt(i)->write(q, text, mode);
    }
    return text;
}

TEST_F(QueryTest, AliasesCountInBaseTwentyOverConsonantsLowestDigitFirst)
{
    SPtr<NBaSelInfo> q = query("Address");
    std::vector<std::string> aliases;
    for (int i = 0; i <= 450; ++i) aliases.push_back(q->newTableAlias());
    // The digits run from B for 0 to Z for 19, leaving out vowels and Y. 39 is 19 + 1*20, so Z is
    // followed by C; 400 is 0 + 0*20 + 1*400 and gives BBC. Writing the lowest digit first means
    // that the first letter changes with each new alias.
    const std::vector<std::pair<int, std::string>> expected = {{0, "B"},   {1, "C"},   {19, "Z"},  {20, "BC"},
                                                               {21, "CC"}, {39, "ZC"}, {40, "BD"}, {399, "ZZ"},
                                                               {400, "BBC"}};
    for (const auto& [n, alias] : expected) EXPECT_EQ(aliases[static_cast<std::size_t>(n)], alias) << n;
    // A set drops duplicates, so equal sizes prove that the 451 aliases differ from one another.
    EXPECT_EQ(std::set<std::string>(aliases.begin(), aliases.end()).size(), aliases.size());
    EXPECT_EQ(q->getAliasCounter(), 451);
}

TEST_F(QueryTest, TheAliasSequenceGoesOnPastTheSignedLimitAndWraps)
{
    SPtr<NBaSelInfo> q = query("Address");
    // The last value that a signed 32-bit counter could hold. Its remainder by 20 is 7, hence the
    // leading K, and the next alias changes that letter to L.
    q->setAliasCounter(2147483647u);
    EXPECT_EQ(q->newTableAlias(), "KDMTCPRC");  // 2147483647 in the alias digits
    EXPECT_EQ(q->newTableAlias(), "LDMTCPRC");
    EXPECT_EQ(q->getAliasCounter(), 2147483649u);
    // The highest unsigned value: drawing one alias takes the counter to 0, from where the
    // sequence repeats, so a query that got this far could meet an alias a second time.
    q->setAliasCounter(4294967295u);
    q->newTableAlias();
    EXPECT_EQ(q->getAliasCounter(), 0u);
    EXPECT_EQ(q->newTableAlias(), "B");
}

TEST_F(QueryTest, ClassesOfOneTableShareTheirElementsAlias)
{
    SPtr<NBaSelInfo> q = query("Customer");
    NBaSelFromElt* main = q->getMainFromElt();
    NBaSelFromElt* address = q->addFromElt(desc("Address"), 0);
    // The three first-time requests, for party, then Address in its own element, then Address in
    // the main element, draw B, C and D. Asking in another order would hand out other letters.
    EXPECT_EQ(main->getAlias(*q, *desc("Customer")), "B");
    EXPECT_EQ(main->getAlias(*q, *desc("Party")), "B");  // same table "party"
    EXPECT_EQ(address->getAlias(*q, *desc("Address")), "C");
    EXPECT_EQ(main->getAlias(*q, *desc("Address")), "D");  // another table of the same element
    EXPECT_TRUE(main->hasAlias("D"));
    // C belongs to the other element; an element answers for its own aliases and not for those of
    // the whole query.
    EXPECT_FALSE(main->hasAlias("C"));
    // The alias is kept by table and not by class, so setting it through Customer changes what
    // Party gets as well.
    main->setAlias(*desc("Customer"), "cu");
    EXPECT_EQ(main->getAlias(*q, *desc("Party")), "cu");
}

TEST_F(QueryTest, FromElementsMatchRelatedClassesAndSubSelectElementsOnlyWhenAsked)
{
    SPtr<NBaSelInfo> q = query("Customer");
    NBaSelFromElt* main = q->getMainFromElt();
    // A query for Customer can stand for its ancestor Party and its descendant VipCustomer, while
    // the unrelated Address finds nothing.
    EXPECT_EQ(q->findFromElt(desc("Party").get(), 0), main);
    EXPECT_EQ(q->findFromElt(desc("VipCustomer").get(), 0), main);
    EXPECT_EQ(q->findFromElt(desc("Address").get(), 0), nullptr);

    // Both elements have the same class and alias and differ in kind alone. The sub-select one is
    // added first, so a search with 0 has to pass over it to reach the other.
    NBaSelFromElt* inner = q->addFromEltWithAlias(desc("Address"), "a", NBaSelFromElt::kindSubSelect);
    NBaSelFromElt* outer = q->addFromEltWithAlias(desc("Address"), "a", NBaSelFromElt::kindQuery);
    EXPECT_EQ(q->findFromElt(desc("Address").get(), 0), outer);
    EXPECT_EQ(q->findFromElt(desc("Address").get(), 1), inner);
    EXPECT_EQ(q->findFromEltByAlias("a", 0), outer);
    EXPECT_EQ(q->findFromEltByAlias("a", 1), inner);
    EXPECT_EQ(q->findFromEltByAlias("A", 0), nullptr);  // aliases compare exactly
    EXPECT_EQ(q->findFromEltByClassName("Party", 0), main);
    // An unknown class name raises an error, unlike the lookups above, where no match gives null.
    EXPECT_EQ(raised([&] { q->findFromEltByClassName("Nobody", 0); }).id, VxMsgBadClassName);
}

TEST_F(QueryTest, RestrictionListsBecomeTreesWithAndBeforeOrAndBracketsAsWritten)
{
    struct Case {
        std::vector<Restriction> restrictions;
        std::string tree;
    };
    // The fourth value joins an entry by OR to what precedes it; the fifth and sixth open and
    // close brackets. In the row with two opening brackets, one closes after b and the other after
    // c, so OR(a,b) is joined with c before d is added. The operator !~ becomes a NOT around the
    // LIKE node.
    const std::vector<Case> cases = {
        {{{"name", "=", "a"}, {"name", "=", "b", 1}, {"name", "=", "c"}}, "OR(a,AND(b,c))"},
        {{{"name", "=", "a", 0, 1, 0}, {"name", "=", "b", 1, 0, 1}, {"name", "=", "c"}}, "AND(OR(a,b),c)"},
        {{{"name", "=", "a"}, {"name", "=", "b"}, {"name", "=", "c", 1}}, "OR(AND(a,b),c)"},
        {{{"name", "=", "a"}, {"name", "=", "b", 0, 1, 0}, {"name", "=", "c", 0, 0, 1}}, "AND(a,AND(b,c))"},
        {{{"name", "=", "a", 1, 1, 0}, {"name", "=", "b", 1}, {"name", "=", "c", 0, 0, 1}}, "OR(a,AND(b,c))"},
        {{{"name", "=", "a", 0, 2, 0}, {"name", "=", "b", 1, 0, 1}, {"name", "=", "c", 0, 0, 1},
          {"name", "=", "d", 1}},
         "OR(AND(OR(a,b),c),d)"},
        {{{"name", "=", "a", 0, 1, 1}}, "a"},
        {{{"age", ">", "3"}, {"age", "<=", "9"}, {"name", "~", "A%"}, {"name", "!~", "B%", 1}},
         "OR(AND(AND(3,9),A%),NOT(B%))"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh query, because addSelection joins its restrictions to the tree
        // already there.
        SPtr<NBaSelInfo> q = query("Customer");
        q->addSelection(*desc("Customer"), selectionOf(c.restrictions).get());
        // shape() dereferences its argument, so a missing tree has to end the test here.
        ASSERT_NE(q->getWhere(), nullptr);
        EXPECT_EQ(shape(q->getWhere()), c.tree);
    }
    SPtr<NBaSelInfo> q = query("Customer");
    q->addSelection(*desc("Customer"), selectionOf(cases[0].restrictions).get());
    EXPECT_EQ(sql(*q), "((B.name='a') OR ((B.name='b') AND (B.name='c')))");
    SPtr<NBaSelInfo> r = query("Customer");
    r->addSelection(*desc("Customer"), selectionOf(cases[2].restrictions).get());
    EXPECT_EQ(sql(*r), "(((B.name='a') AND (B.name='b')) OR (B.name='c'))");
    // The SQL uses alias B for the shared table, while the logical text writes the attribute under
    // Party although the query is for Customer.
    EXPECT_EQ(logical(*r), "(((Party.name='a') AND (Party.name='b')) OR (Party.name='c'))");
}

TEST_F(QueryTest, UnbalancedBracketsAreRefusedAndAddNothing)
{
    // The lists cover a closing bracket with none open, one left open, two closed after one
    // opened, and one closed after two opened. Both kinds of mismatch give the same error.
    for (const std::vector<Restriction>& list : std::vector<std::vector<Restriction>>{
             {{"name", "=", "a", 0, 0, 1}},
             {{"name", "=", "a", 0, 1, 0}},
             {{"name", "=", "a", 0, 1, 0}, {"name", "=", "b", 0, 0, 2}},
             {{"name", "=", "a", 0, 2, 0}, {"name", "=", "b", 0, 0, 1}}}) {
        SPtr<NBaSelInfo> q = query("Customer");
        EXPECT_EQ(raised([&] { q->addSelection(*desc("Customer"), selectionOf(list).get()); }).id,
                  VxMsgUnbalancedBrackets);
        // The list must be checked in full before its conditions join the query, or a refused
        // selection would leave part of itself behind.
        EXPECT_EQ(q->getWhere(), nullptr);
    }
}

TEST_F(QueryTest, TheFirstRestrictionsOrFlagDecidesHowTheListJoinsTheTree)
{
    SPtr<NBaSelInfo> q = query("Customer");
    q->addAttrCompareByName("age", "3", selKindLess);
    // The flag on the first entry has no neighbour within the list, so it decides how the list as
    // a whole joins the age condition. The list keeps its own brackets under the OR.
    q->addSelection(*desc("Customer"), selectionOf({{"name", "=", "a", 1}, {"name", "=", "b"}}).get());
    EXPECT_EQ(sql(*q), "((B.age<3) OR ((B.name='a') AND (B.name='b')))");

    SPtr<NBaSelInfo> r = query("Customer");
    r->addAttrCompareByName("age", "3", selKindLess);
    r->addSelection(*desc("Customer"), selectionOf({{"name", "=", "a"}}).get());
    EXPECT_EQ(sql(*r), "((B.age<3) AND (B.name='a'))");

    // The selection's own where text is read first and ANDed.
    SPtr<NBaSelection> s = selectionOf({{"name", "=", "a", 1}});
    // The text becomes part of the tree before the restriction, whose flag 1 then joins it by OR.
    // Class names in the text are replaced by aliases, and a condition that came from text is
    // spaced differently from one built by calls.
    s->setWhereText("(Customer.age<3)", true);
    SPtr<NBaSelInfo> t = query("Customer");
    t->addSelection(*desc("Customer"), s.get());
    EXPECT_EQ(sql(*t), "(((B.age <  3 )) OR (B.name='a'))");
    // The query also takes over the type of the selection added to it.
    EXPECT_EQ(t->getSelectionType(), VxNonStandardSelect);
}

TEST_F(QueryTest, SelectionTypesOtherThanAllAndNonStandardAddNothing)
{
    SPtr<NBaSelInfo> q = query("Customer");
    SPtr<NBaSelection> s = selectionOf({{"name", "=", "a"}});
    // Set after the restriction was added, so the selection still holds an entry that the query
    // has to ignore.
    s->setType(VxSelectNone);
    q->addSelection(*desc("Customer"), s.get());
    EXPECT_EQ(q->getWhere(), nullptr);
    EXPECT_EQ(q->getSelectionType(), VxSelectNone);
    // A null selection is accepted and changes nothing, not even the type set by the earlier call.
    q->addSelection(*desc("Customer"), nullptr);
    EXPECT_EQ(q->getSelectionType(), VxSelectNone);
}

TEST_F(QueryTest, NullTestsOnAttributesWithASettableNilCompareWithTheNilText)
{
    const SPtr<NBwAttrInfo> city = desc("Customer")->getAttrInfoByName("city");
    // These are preconditions of the table below: without a settable nil and its text "-", the
    // expected comparisons for city would not apply.
    ASSERT_TRUE(city->getNilSetAllowed());
    ASSERT_EQ(city->getNilText(), "-");
    // For city, null is stored as the nil text, so the tests become = and <>. The attribute name
    // has no such text and keeps IS NULL, with NOT around it for the opposite.
    const std::vector<std::pair<Restriction, std::string>> cases = {
        {{"city", "IS NULL", ""}, "(B.city='-')"},
        {{"city", "IS NOT NULL", ""}, "(B.city<>'-')"},
        {{"name", "IS NULL", ""}, "(B.name IS NULL)"},
        {{"name", "IS NOT NULL", ""}, "(NOT (B.name IS NULL))"},
    };
    for (const auto& [restriction, text] : cases) {
        SPtr<NBaSelInfo> q = query("Customer");
        q->addSelection(*desc("Customer"), selectionOf({restriction}).get());
        EXPECT_EQ(sql(*q), text) << restriction.name << " " << restriction.op;
    }
}

// A client's boolean reaches a restriction as the text "True" or "False";
// on a boolean attribute exactly those stand for the domain's own texts.
TEST_F(QueryTest, TrueAndFalseOnABooleanAttributeCompareWithTheDomainsTexts)
{
    // The match is exact: lower-case "true" and "True " with a trailing space go through as
    // ordinary constants, as does "1". On name, which is not boolean, "True" stays as written.
    const std::vector<std::pair<Restriction, std::string>> cases = {
        {{"blocked", "=", "True"}, "(B.blocked='1')"},
        {{"blocked", "<>", "False"}, "(B.blocked<>'0')"},
        {{"blocked", "=", "true"}, "(B.blocked='true')"},
        {{"blocked", "=", "1"}, "(B.blocked='1')"},
        {{"blocked", "=", "True "}, "(B.blocked='True ')"},
        {{"name", "=", "True"}, "(B.name='True')"},
    };
    for (const auto& [restriction, text] : cases) {
        SPtr<NBaSelInfo> q = query("Customer");
        q->addSelection(*desc("Customer"), selectionOf({restriction}).get());
        EXPECT_EQ(sql(*q), text) << restriction.name << " " << restriction.value;
    }
}

TEST_F(QueryTest, ClassIdRestrictionsBecomeClassConditions)
{
    // Rows of the three classes share one table. For Customer, leaving out its ancestor Party
    // keeps the rows of Customer and of VipCustomer, which a comparison with the single name
    // Customer would lose.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Party", "('1'='1')"},                  // the query's own class: always true
        {"Customer", "(B.classid<>'Party')"},     // a class with sub classes: not its ancestors
        {"VipCustomer", "(B.classid='VipCustomer')"},  // no sub classes: classid names it
    };
    for (const auto& [named, text] : cases) {
        SPtr<NBaSelInfo> q = query("Party");
        q->addSelection(*desc("Party"), selectionOf({{"classid", "=", named}}).get());
        EXPECT_EQ(sql(*q), text) << named;
    }
}

TEST_F(QueryTest, ClassConditionsNameTheClassOrExcludeItsAncestors)
{
    SPtr<NBaSelInfo> q = query("Party");
    NBaSelFromElt* main = q->getMainFromElt();
    // Null means that no condition is needed or possible, so a caller must expect it and add
    // nothing to the tree.
    EXPECT_EQ(q->classCondition(main, *desc("Party")), nullptr);   // the element's own class
    EXPECT_EQ(q->classCondition(main, *desc("Address")), nullptr);  // no class id
    SPtr<NBaSelInfo> c = query("Customer");
    EXPECT_EQ(c->classCondition(c->getMainFromElt(), *desc("Party")), nullptr);  // a root class

    // VipCustomer has no sub classes: classid names it.
    q->addClassCondition(main, "VipCustomer");
    EXPECT_EQ(sql(*q), "(B.classid='VipCustomer')");
}

TEST_F(QueryTest, RestrictionsOnAttributesTheDatabaseCannotAnswerAreRefused)
{
    const std::vector<std::pair<Restriction, std::string>> cases = {
        {{"note", "=", "x"}, "'... WHERE note ...'"},          // not persistent
        {{"photo", "=", "x"}, "'... WHERE photo ...'"},        // a blob
        {{"homeCity", "=", "x"}, "'... WHERE homeCity ...'"},  // a REFPATH
        {{"classid", "<>", "Customer"}, "'... WHERE ... classid <> ...'"},
        {{"classid", "~", "C%"}, "'... WHERE ... classid LIKE ...'"},
    };
    for (const auto& [restriction, parameter] : cases) {
        SPtr<NBaSelInfo> q = query("Party");
        SPtr<NBaSelInfo> c = query("Customer");
        // The classid restrictions are tried on Party and the others on Customer, which has the
        // attributes they name; the class passed to addSelection must be the one that the chosen
        // query was made for.
        NBaSelInfo& target = restriction.name == "classid" ? *q : *c;
        NBwClDesc& cls = restriction.name == "classid" ? *desc("Party") : *desc("Customer");
        const mdtest::Raised e = raised([&] { target.addSelection(cls, selectionOf({restriction}).get()); });
        EXPECT_EQ(e.id, VxMsgQueryNotUnderstood) << restriction.name;
        // The parameter quotes the refused piece as it would stand in the query, and the operator
        // ~ appears there as LIKE.
        EXPECT_EQ(e.parameters, std::vector<std::string>{parameter});
        EXPECT_EQ(target.getWhere(), nullptr);
    }
    // A name that the class does not have is a different failure from a known attribute that
    // cannot be queried, and has its own message.
    SPtr<NBaSelection> unknown = selectionOf({{"nobody", "=", "x"}});
    EXPECT_EQ(raised([&] { query("Customer")->addSelection(*desc("Customer"), unknown.get()); }).id,
              VxMsgNoTranslationFound);

    // With subsidiary ids for the class the other non-persistent attributes pass.
    core.subsidiaryClasses.insert("Customer");
    SPtr<NBaSelInfo> q = query("Customer");
    q->addSelection(*desc("Customer"), selectionOf({{"note", "=", "x"}}).get());
    EXPECT_EQ(sql(*q), "(B.note='x')");
}

TEST_F(QueryTest, RestrictionsByIndexMustNameAnAttributeOfTheClassOrAnAncestor)
{
    SPtr<NBwClDesc> customer = desc("Customer");
    const std::int32_t age = customer->getAttrIndex("age");
    const std::int32_t id = customer->getAttrIndex("id");
    // An attribute id carries the class id above the low 16 bits and the attribute's index in
    // them.
    const std::int32_t foreign = desc("Address")->getClassId() << 16;

    SPtr<NBaSelection> s(new NBaSelection(VxNonStandardSelect));
    s->addRestrictionByIndex(customer->makeAttrId(age), ">", "3", 0, 0, 0);
    // An inherited attribute is reached through the same index space as Customer's own, so the
    // caller need not know which class defines it.
    s->addRestrictionByIndex(customer->makeAttrId(id), "=", "7", 0, 0, 0);  // defined by Party
    SPtr<NBaSelInfo> q = query("Customer");
    q->addSelection(*customer, s.get());
    EXPECT_EQ(sql(*q), "((B.age>3) AND (B.id=7))");

    // The first id joins a Customer index with the class id of Address; the second has the right
    // class but an index one past the last attribute. The error names the calling method, the
    // class and the whole id.
    for (const std::int32_t bad : {foreign | age, customer->makeAttrId(0) + customer->getAttrCount()}) {
        SPtr<NBaSelection> b(new NBaSelection(VxNonStandardSelect));
        b->addRestrictionByIndex(bad, "=", "1", 0, 0, 0);
        const mdtest::Raised e = raised([&] { query("Customer")->addSelection(*customer, b.get()); });
        EXPECT_EQ(e.id, VxMsgIllegalAttribute);
        EXPECT_EQ(e.parameters, (std::vector<std::string>{"addSelection", "Customer", std::to_string(bad)}));
    }
}

TEST_F(QueryTest, LikeRestrictionsCarryTheSelectionsEscape)
{
    SPtr<NBaSelection> s = selectionOf({{"name", "~", "a\\_%"}});
    s->setLikeEscape("\\");
    // One selection serves both rounds, so the escape syntax comes from the connection's database
    // number and not from the selection: 2 gives the braces form and 3 the plain ESCAPE clause.
    for (const auto& [database, text] : std::vector<std::pair<std::int32_t, std::string>>{
             {2, "(B.name LIKE 'a\\_%' {escape '\\'} )"}, {3, "(B.name LIKE 'a\\_%' ESCAPE '\\' )"}}) {
        core.connection.database = database;
        SPtr<NBaSelInfo> q = query("Customer");
        q->addSelection(*desc("Customer"), s.get());
        EXPECT_EQ(sql(*q), text);
    }
    // The pattern % alone is replaced by a constant condition that names no column, in the logical
    // text too.
    SPtr<NBaSelInfo> all = query("Customer");
    all->addSelection(*desc("Customer"), selectionOf({{"name", "~", "%"}}).get());
    EXPECT_EQ(sql(*all), "(1 = 1)");
    EXPECT_EQ(logical(*all), "(1 = 1)");
}

// An escape text that cannot stand between quotes in the query is refused
// when a LIKE restriction would carry it; without one it reaches no SQL.
TEST_F(QueryTest, UnusableLikeEscapeIsRefusedWhenALikeRestrictionCarriesIt)
{
    // The values are a text of two characters, a lone quote, and a backslash followed by a quote.
    for (const std::string bad : {"!!", "'", "\\'"}) {
        for (const std::string op : {"~", "!~", "="}) {
            SPtr<NBaSelection> s = selectionOf({{"name", op, "a%"}});
            s->setLikeEscape(bad);
            SPtr<NBaSelInfo> q = query("Customer");
            const mdtest::Raised e = raised([&] { q->addSelection(*desc("Customer"), s.get()); });
            // An equality does not use the escape, so the unusable value has no effect. The id 0
            // is what raised() reports when nothing was thrown.
            if (op == "=") {
                EXPECT_EQ(e.id, 0) << bad;
                EXPECT_EQ(sql(*q), "(B.name='a%')");
                continue;
            }
            EXPECT_EQ(e.id, VxMsgQueryNotUnderstood) << bad << " " << op;
            // The loop also covers !~, since a negated LIKE carries the escape just as the plain
            // one does.
            EXPECT_EQ(e.parameters, std::vector<std::string>{"'... ESCAPE " + bad + " ...'"});
            EXPECT_EQ(q->getWhere(), nullptr);
        }
    }
}

TEST_F(QueryTest, KeyOrderBysGiveOneOrderElementPerKeyAttribute)
{
    // OrderLine has two key attributes, orderId and position, so one direction in the order-by
    // spreads to two elements in key order. VxUnOrdered adds none, which leaves the text empty.
    for (const auto& [type, text] : std::vector<std::pair<std::int32_t, std::string>>{
             {VxOrderByKeyAscending, "B.order_id ASC,B.position ASC"},
             {VxOrderByKeyDescending, "B.order_id DESC,B.position DESC"},
             {VxUnOrdered, ""}}) {
        SPtr<NBaSelInfo> q = query("OrderLine");
        const SPtr<NBaOrderBy> o(new NBaOrderBy(type));
        q->addOrderBy(*desc("OrderLine"), o.get());
        EXPECT_EQ(orderText(*q), text);
    }
}

TEST_F(QueryTest, AttributeOrderBysResolveNamesAliasesAndIndexes)
{
    SPtr<NBwClDesc> line = desc("OrderLine");
    // The three entries reach their attributes by bare name, by class and name, and by id; index 0
    // is orderId. They must come out in the order they were added.
    const SPtr<NBaOrderBy> o(new NBaOrderBy(VxOrderByAttributes));
    o->addOrderingAttr("qty", false, false);
    o->addOrderingAttr("OrderLine.position", true, false);
    o->addOrderingAttrByIndex(line->makeAttrId(0), true);
    SPtr<NBaSelInfo> q = query("OrderLine");
    q->addOrderBy(*line, o.get());
    EXPECT_EQ(orderText(*q), "B.qty DESC,B.position ASC,B.order_id ASC");
    EXPECT_EQ(orderText(*q, 1), "OrderLine.qty DESC,OrderLine.position ASC,OrderLine.orderId ASC");
    EXPECT_EQ(q->getLastOrderElement(), q->getOrderElt(2));

    // An ordering attribute of another class brings its FROM element.
    const SPtr<NBaOrderBy> other(new NBaOrderBy(VxOrderByAttributes));
    other->addOrderingAttr("Address.city", true, false);
    SPtr<NBaSelInfo> c = query("Customer");
    c->addOrderBy(*desc("Customer"), other.get());
    EXPECT_EQ(c->getFromEltCount(), 2);
    // Address gets B although Customer is the main class, because the main element has not been
    // asked for an alias yet.
    EXPECT_EQ(orderText(*c), "B.city ASC");
    EXPECT_EQ(c->getColumnCount(), 1);  // read besides the main class's columns

    const SPtr<NBaOrderBy> bad(new NBaOrderBy(VxOrderByAttributes));
    // The attribute note is not persistent, so the database cannot sort by it.
    bad->addOrderingAttr("note", true, false);
    const mdtest::Raised e = raised([&] { query("Customer")->addOrderBy(*desc("Customer"), bad.get()); });
    EXPECT_EQ(e.id, VxMsgQueryNotUnderstood);
    EXPECT_EQ(e.parameters, std::vector<std::string>{"'... ORDER BY note ...'"});
    // With subsidiary ids the entry is dropped without an error. This differs from a restriction
    // on note, which is then written into the SQL.
    core.subsidiaryClasses.insert("Customer");
    SPtr<NBaSelInfo> skipped = query("Customer");
    skipped->addOrderBy(*desc("Customer"), bad.get());
    EXPECT_EQ(skipped->getOrderEltCount(), 0);

    const SPtr<NBaOrderBy> foreign(new NBaOrderBy(VxOrderByAttributes));
    // Index 1 under the class id of Address, which has no place in an order for OrderLine.
    foreign->addOrderingAttrByIndex((desc("Address")->getClassId() << 16) | 1, true);
    const mdtest::Raised f = raised([&] { query("OrderLine")->addOrderBy(*line, foreign.get()); });
    EXPECT_EQ(f.id, VxMsgIllegalAttribute);
    EXPECT_EQ(f.parameters.at(0), "NBaSelInfo::addOrderBy");
}

TEST_F(QueryTest, NonStandardOrderTextsAreReadStrictly)
{
    SPtr<NBwClDesc> line = desc("OrderLine");
    SPtr<NBaSelInfo> q = query("OrderLine");
    // The second item has no direction and gets ASC.
    const SPtr<NBaOrderBy> o(new NBaOrderBy(std::string("OrderLine.qty DESC,OrderLine.position")));
    q->addOrderBy(*line, o.get());
    EXPECT_EQ(orderText(*q), "B.qty DESC,B.position ASC");

    // In turn: an empty item, a trailing comma, a name without its class, a repeated direction, a
    // class that is not in the query, and text after the last item.
    for (const std::string bad : {"OrderLine.qty DESC,,OrderLine.position", "OrderLine.qty,", "qty DESC",
                                  "OrderLine.qty DESC DESC", "Address.city", "OrderLine.qty; DROP"}) {
        SPtr<NBaSelInfo> r = query("OrderLine");
        const SPtr<NBaOrderBy> b(new NBaOrderBy(bad));
        const mdtest::Raised e = raised([&] { r->addOrderBy(*line, b.get()); });
        EXPECT_EQ(e.id, VxMsgQueryNotUnderstood) << bad;
        EXPECT_EQ(e.parameters, std::vector<std::string>{bad});
        // Several of these texts begin with a valid item, so a count of 0 shows that the text is
        // read to its end before an element is added.
        EXPECT_EQ(r->getOrderEltCount(), 0) << bad;
    }
}

TEST_F(QueryTest, LanguageTextJoinsAreMadeOnceWithTheCurrentLanguage)
{
    SPtr<NBwClDesc> customer = desc("Customer");
    const SPtr<NBwAttrInfo> label = customer->getAttrInfoByName("label");
    // Without a reference to the language-text class, joinRefPath below would have nothing to
    // follow.
    ASSERT_NE(label->getMltfRefIndex(), -1);

    SPtr<NBaSelInfo> q = query("Customer");
    NBaSelFromElt* texts = q->joinRefPath(*customer, *label);
    // The second call finds the join already made and returns its element; a new one would repeat
    // the join condition and raise the count to 3.
    EXPECT_EQ(q->joinRefPath(*customer, *label), texts);
    EXPECT_EQ(q->getFromEltCount(), 2);
    EXPECT_EQ(texts->getClassDesc()->getName(), "Customer+custtext");
    EXPECT_EQ(sql(*q), "(B.id=C.id)");
    ASSERT_NE(q->getWhere(), nullptr);
    // The join mark is what lets the logical text tell this condition from one that the user asked
    // for. The cast fits because the tree holds this single condition.
    EXPECT_EQ(static_cast<NBaSelCond*>(q->getWhere())->isJoin(), 1);

    // The first language in the list is used.
    core.languages = {"de", "en"};
    SPtr<NBaSelInfo> l = query("Customer");
    l->joinRefPath(*customer, *label);
    // The language comparison is written first, so the text table draws B and Customer gets C, the
    // reverse of the query without a language.
    EXPECT_EQ(sql(*l), "((B.lang_id='de') AND (C.id=B.id))");

    // A restriction on the attribute goes to the language-text class.
    SPtr<NBaSelInfo> r = query("Customer");
    r->addSelection(*customer, selectionOf({{"label", "=", "Rot"}}).get());
    EXPECT_EQ(sql(*r), "((B.lang_id='de') AND (C.id=B.id) AND (B.label='Rot'))");
    // Logical texts leave the internal join conditions out.
    EXPECT_EQ(logical(*r), "(Customer.label='Rot')");
    // The language comparison counts as part of the join, so nothing is left to write.
    EXPECT_EQ(logical(*l), "");
}

TEST_F(QueryTest, ReferencePathsAddAFromElementEachTime)
{
    SPtr<NBaSelInfo> q = query("Customer");
    SPtr<NBwAttrInfo> reached;
    // The call returns the element reached and sets reached to the attribute at the end of the
    // path.
    NBaSelFromElt* first = q->joinPath(reached, q->getMainFromElt(), "home.city");
    EXPECT_EQ(reached->getName(), "city");
    EXPECT_EQ(reached->getOwnerDesc()->getName(), "Address");
    // Both paths start with home, yet the second adds its own element and its own join, unlike the
    // language-text joins above.
    NBaSelFromElt* second = q->joinPath(reached, q->getMainFromElt(), "home.zip");
    EXPECT_NE(first, second);
    EXPECT_EQ(q->getFromEltCount(), 3);
    EXPECT_EQ(sql(*q), "((B.home_id=C.id) AND (B.home_id=D.id))");
    // The error tells which part of the path failed: a wrong reference name gives one message and
    // a wrong final attribute another.
    EXPECT_EQ(raised([&] { q->joinPath(reached, q->getMainFromElt(), "nowhere.city"); }).id, VxMsgImproperRefName);
    EXPECT_EQ(raised([&] { q->joinPath(reached, q->getMainFromElt(), "home.nothing"); }).id,
              VxMsgNoTranslationFound);

    SPtr<NBaSelInfo> r = query("Customer");
    SPtr<NBwAttrInfo> homeCity = desc("Customer")->getAttrInfoByName("homeCity");
    // The first argument is changed: homeCity goes in as Customer's path attribute and comes back
    // as the city attribute that it leads to. Keep another pointer if the original is still
    // needed.
    NBaSelFromElt* reachedElement = r->addRefPathColumn(homeCity, r->getMainFromElt());
    EXPECT_EQ(homeCity->getName(), "city");
    EXPECT_EQ(reachedElement->getClassDesc()->getName(), "Address");
    EXPECT_EQ(sql(*r), "(B.home_id=C.id)");
}

TEST_F(QueryTest, ACopyKeepsElementsAliasesTreeAndOrderAndContinuesTheAliases)
{
    SPtr<NBaSelInfo> q = query("Customer");
    SPtr<NBwAttrInfo> reached;
    q->joinPath(reached, q->getMainFromElt(), "home.city");
    q->joinPath(reached, q->getMainFromElt(), "home.zip");
    q->addAttrCompareByName("age", "30", selKindGreater);
    q->addIsNullCondition("name");
    const SPtr<NBaOrderBy> o(new NBaOrderBy(VxOrderByAttributes));
    o->addOrderingAttr("name", false, false);
    q->addOrderBy(*desc("Customer"), o.get());
    // Writing the text draws B, C and D before the copy is made, so the copy has aliases to take
    // over.
    const std::string text = sql(*q);
    EXPECT_EQ(text, "((B.home_id=C.id) AND (B.home_id=D.id) AND (B.age>30) AND (B.name IS NULL))");

    SPtr<NBaSelInfo> copy(new NBaSelInfo(*q));
    EXPECT_EQ(copy->getFromEltCount(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy->getFromElt(i)->getClassDesc(), q->getFromElt(i)->getClassDesc());
        // The class descriptors are shared, but the elements must belong to the copy; an element
        // that still pointed to q would fail after the reset below.
        EXPECT_EQ(copy->getFromElt(i)->getOwner(), copy.get());
    }
    EXPECT_EQ(sql(*copy), text);
    EXPECT_EQ(orderText(*copy), "B.name DESC");
    EXPECT_EQ(copy->getAliasCounter(), q->getAliasCounter());
    // The counter goes on from 3, whose digit is F. Starting again at 0 would give B a second time
    // within the same query.
    EXPECT_EQ(copy->newTableAlias(), "F");  // B, C and D are taken
    q.reset();  // the copy does not depend on the original
    EXPECT_EQ(sql(*copy), text);
}

TEST_F(QueryTest, IndexChecksNeedAnUnbrokenRunOfLeadingColumns)
{
    // Builds an index description whose column positions count from 1 in the order given; the flag
    // states whether a column is ascending.
    auto index = [](const std::string& name, std::vector<std::pair<std::string, bool>> columns) {
        NBwIndexInfo info;
        info.name = name;
        std::uint16_t position = 0;
        for (const auto& [column, ascending] : columns) info.columns.push_back({column, ++position, ascending});
        return info;
    };
    SPtr<NBaSelInfo> none = query("Customer");
    // With nothing to select or sort by there is nothing for an index to cover, so both checks
    // answer 1.
    EXPECT_EQ(none->indexedSelection(), 1);
    EXPECT_EQ(none->indexedOrderBy(), 1);

    SPtr<NBaSelInfo> q = query("Customer");
    q->addAttrCompareByName("name", "a", selKindEqual);
    q->addAttrCompareByName("age", "3", selKindGreater);
    // The query tests name and age, but city stands between them in this index, so the run of used
    // columns breaks off after name.
    core.connection.indexes["party"] = {index("gap", {{"name", true}, {"city", true}, {"age", true}})};
    EXPECT_EQ(q->indexedSelection(), 0);

    // Here age and name lead the index. Their order need not follow the conditions, and the unused
    // city behind them does no harm.
    core.connection.indexes["party"].push_back(index("ok", {{"age", true}, {"name", true}, {"city", true}}));
    {
        // The block ends the capture before the later checks write their own lines.
        qyx::test::TraceCapture trace(6);
        EXPECT_EQ(q->indexedSelection(), 1);
        EXPECT_TRUE(trace.contains("NBaSelInfo::indexedSelection(): ((B.name='a') AND (B.age>3))"));
        EXPECT_TRUE(trace.contains("Customer NOT matched by index: gap, because of column: age"));
        EXPECT_TRUE(trace.contains("Customer matched by index: ok"));
        EXPECT_TRUE(trace.contains("\tCompletely indexed."));
    }

    const SPtr<NBaOrderBy> o(new NBaOrderBy(VxOrderByAttributes));
    o->addOrderingAttr("name", true, false);
    o->addOrderingAttr("age", false, false);
    q->addOrderBy(*desc("Customer"), o.get());
    // The columns fit, but age ascends here and the order wants it descending.
    core.connection.indexes["party"] = {index("asc", {{"name", true}, {"age", true}})};
    EXPECT_EQ(q->indexedOrderBy(), 0);
    // This index ends before age, so it covers just the first part of the order.
    core.connection.indexes["party"].push_back(index("short", {{"name", true}}));
    EXPECT_EQ(q->indexedOrderBy(), 0);
    core.connection.indexes["party"].push_back(index("match", {{"name", true}, {"age", false}, {"city", true}}));
    {
        qyx::test::TraceCapture trace(2);
        EXPECT_EQ(q->indexedOrderBy(), 1);
        EXPECT_TRUE(trace.contains("NBaSelInfo::indexedOrderBy(): <B.name ASC,B.age DESC> matched by index: match"));
    }

    // Order elements of two tables are never covered by one index.
    const SPtr<NBaOrderBy> two(new NBaOrderBy(VxOrderByAttributes));
    two->addOrderingAttr("Address.city", true, false);
    // The order-by is added to the two elements already there, so the query now sorts by columns
    // of the party table and of Address.
    q->addOrderBy(*desc("Customer"), two.get());
    EXPECT_EQ(q->indexedOrderBy(), 0);
}

TEST_F(QueryTest, ProgrammaticConditionsAreAndedIntoTheTree)
{
    SPtr<NBaSelInfo> q = query("Order");
    q->addAttrCompareByName("total", "12.50", selKindGreaterEqual);
    // The same kind of condition by index instead of name. The value is given in the timestamp
    // form that the SQL text carries unchanged.
    q->addAttrCompare(desc("Order")->getAttrIndex("placed"), "{ts '2020-01-31 10:00:00'}", selKindLess);
    q->addIsNullCondition("customer");
    EXPECT_EQ(sql(*q), "((B.total>=12.50) AND (B.placed<{ts '2020-01-31 10:00:00'}) AND (B.customer IS NULL))");
    EXPECT_EQ(logical(*q),
              "((Order.total>=12.50) AND (Order.placed<{ts '2020-01-31 10:00:00'}) AND (Order.customer IS NULL))");
    // LIKE is not accepted as a comparison here; the operator is refused by this call and not left
    // for the text to reveal.
    EXPECT_EQ(raised([&] { q->addAttrCompareByName("total", "1", selKindLike); }).id, VxMsgBadOperator);
    EXPECT_EQ(raised([&] { q->addAttrCompareByName("nothing", "1", selKindEqual); }).id, VxMsgNoTranslationFound);
}

TEST_F(QueryTest, ConstantsAreWrittenByTheirAttributesKind)
{
    struct Case {
        std::string attribute, value, text;
    };
    // Text is quoted with inner quotes doubled, so O'Brien becomes 'O''Brien' and the whole value
    // stays one constant. Numbers are written bare, a date in braces is passed on as it is, and a
    // date without them is quoted.
    const std::vector<Case> cases = {
        {"name", "O'Brien", "(B.name='O''Brien')"},
        {"name", "x' OR '1'='1", "(B.name='x'' OR ''1''=''1')"},
        {"age", "-12", "(B.age=-12)"},
        {"birth", "{d '1999-01-31'}", "(B.birth={d '1999-01-31'})"},
        {"birth", "1999-01-31", "(B.birth='1999-01-31')"},
        {"blocked", "1", "(B.blocked='1')"},
    };
    for (const Case& c : cases) {
        SPtr<NBaSelInfo> q = query("Customer");
        q->addAttrCompareByName(c.attribute, c.value, selKindEqual);
        EXPECT_EQ(sql(*q), c.text);
    }
    // A numeric constant must be a whole number in full, so an empty text, 12.5 and extra words
    // after a number are refused. A date in braces may have nothing behind it, and another brace
    // form does not count as a date.
    for (const auto& [attribute, value] : std::vector<std::pair<std::string, std::string>>{
             {"age", "1; DROP TABLE t"}, {"age", "12.5"}, {"age", ""}, {"birth", "{d '1999-01-31'} OR 1=1"},
             {"birth", "{fn now()}"}}) {
        SPtr<NBaSelInfo> q = query("Customer");
        // The condition is accepted at this point. The value is checked when the SQL text is
        // written, so the error comes from sql() and not from this call.
        q->addAttrCompareByName(attribute, value, selKindEqual);
        const mdtest::Raised e = raised([&] { sql(*q); });
        EXPECT_EQ(e.id, VxMsgQueryNotUnderstood) << value;
        EXPECT_EQ(e.parameters, std::vector<std::string>{value});
    }
}

TEST_F(QueryTest, SqlTextQuotesColumnsAndNamesTablesAsTheConnectionNeeds)
{
    // Set before the query is made. The quote goes around the column name and not the alias, and
    // the logical text, which uses the attribute name homeId, is unaffected.
    core.connection.quote = '"';
    SPtr<NBaSelInfo> q = query("Customer");
    q->addAttrCompareByName("homeId", "3", selKindEqual);
    EXPECT_EQ(sql(*q), "(B.\"home_id\"=3)");
    EXPECT_EQ(logical(*q), "(Customer.homeId=3)");
}

}  // namespace
