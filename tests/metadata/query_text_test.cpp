/*
 * Feeds texts to NBaSelInfo::addWhereText and checks what the query holds afterwards: a token list
 * as where tree, FROM elements, order elements and columns. A query takes in a text and is then
 * written twice, in SQL mode with table aliases and in logical mode with class names. A refused
 * text must leave the query as it was; addWhereText reports it by its return code, whereas
 * addSelection and the constructor of a query over a derived class raise. Logical texts are
 * finally read back in. Aliases are handed out as elements first need them, so expected letters
 * such as B and C depend on starting from a new query.
 */
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "metadata/query_text.h"
#include "query_support.h"
#include "query_text_cases.h"

using mdtest::QueryTest;

namespace {

// Lets texts be compared that differ only in the blanks tokens write around themselves. Blanks
// inside literals go as well, so 'a b' and 'ab' come out equal, and tabs stay.
std::string withoutBlanks(std::string text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

// The members of a token list: attribute tokens as "@" and the attribute's
// name, literal tokens as their text.
std::vector<std::string> members(const NBaSelNode* node)
{
    std::vector<std::string> out;
    const auto* list = dynamic_cast<const NBaSelTokenList*>(node);
    // A null where tree and a tree of another node type both give an empty list, since
    // dynamic_cast yields null for either. An expected list with entries therefore also proves
    // that the tree is a token list.
    if (list == nullptr) return out;
    for (const auto& member : list->members) {
        if (const auto* attr = dynamic_cast<const NBaSelAttrToken*>(member.get())) {
            out.push_back("@" + attr->getAttrNode()->attribute->getName());
        } else if (const auto* text = dynamic_cast<const NBaSelTextToken*>(member.get())) {
            out.push_back(text->text);
        } else if (const auto* cls = dynamic_cast<const NBaSelClassToken*>(member.get())) {
            // Class tokens come from the FROM list of a sub-select and are shown as "#" and the
            // class name, as in "#Address". A member of any other token type adds no entry.
            out.push_back("#" + cls->fromElt->getClassDesc()->getName());
        }
    }
    return out;
}

TEST_F(QueryTest, AConditionTextBecomesTokensThatWriteTheirSqlWithTheirOwnBlanks)
{
    SPtr<NBaSelInfo> q = query("Customer");
    EXPECT_EQ(q->addWhereText(*desc("Customer"), "WHERE name LIKE 'A%' AND age > 30"), 0);
    // The leading WHERE gets no token; the tree starts with the first attribute.
    EXPECT_EQ(members(q->getWhere()),
              (std::vector<std::string>{"@name", "LIKE", "'A%'", "AND", "@age", ">", "30"}));
    // Literal tokens write one blank on each side and attribute tokens none. LIKE followed by 'A%'
    // thus has two blanks in between, while B.name followed by LIKE has one.
    EXPECT_EQ(sql(*q), "(B.name LIKE  'A%'  AND B.age >  30 )");
    // Logical mode names the class that defines the attribute, not the class of the query: name
    // comes from Party, age from Customer itself.
    EXPECT_EQ(logical(*q), "(Party.name LIKE  'A%'  AND Customer.age >  30 )");

    // A second text is ANDed.
    EXPECT_EQ(q->addWhereText(*desc("Customer"), "city = 'Berlin'"), 0);
    // Both lists keep their own brackets below the new AND, so an OR inside one text could not
    // bind to conditions of the other.
    EXPECT_EQ(sql(*q), "((B.name LIKE  'A%'  AND B.age >  30 ) AND (B.city =  'Berlin' ))");
}

TEST_F(QueryTest, TheQueryTextsItemsAreSplitAsTheParserReadsThem)
{
    // Blanks and tabs only separate items, but a line feed is an item of its own, which lets the
    // parser accept it between conditions and refuse it in a column list. A number with decimals
    // arrives as three items, 12 and . and 50, and a doubled quote stays inside its literal.
    EXPECT_EQ(splitQueryText("a.b<>'x y''z' ,12.50\t>=(c)\nd"),
              (std::vector<std::string>{"a", ".", "b", "<>", "'x y''z'", ",", "12", ".", "50", ">=", "(", "c", ")",
                                        "\n", "d"}));
    // Inside a literal the semicolon, the comment openers and the identifier quotes are plain
    // characters, so the screening has to track where literals begin and end.
    EXPECT_TRUE(isQueryTextScreened("name = 'a;b--c/*d\"e`f'"));
    // The last items test the end of a literal: in 'a'' the two closing quotes count as one quote
    // character within the literal, which is then still open when the text ends.
    for (const std::string bad : {"a;", "a -- b", "a /* b", "\"a\"", "`a`", "'open", "'a''", "a = 'b''"}) {
        EXPECT_FALSE(isQueryTextScreened(bad)) << bad;
    }
}

TEST_F(QueryTest, ConditionTextsOfTheAcceptedFormsAreUnderstood)
{
    for (const mdtest::AcceptedQueryText& c : mdtest::acceptedQueryTexts) {
        // A new query per case keeps the aliases independent of the cases before it.
        SPtr<NBaSelInfo> q = query(c.className);
        EXPECT_EQ(q->addWhereText(*desc(c.className), c.text), 0) << c.text;
        EXPECT_EQ(sql(*q), c.sql) << c.text;
    }
    // An empty text and a lone WHERE are understood as "no condition": the code is 0 and the where
    // tree stays null instead of becoming an empty token list.
    SPtr<NBaSelInfo> empty = query("Customer");
    EXPECT_EQ(empty->addWhereText(*desc("Customer"), ""), 0);
    EXPECT_EQ(empty->addWhereText(*desc("Customer"), "  WHERE  "), 0);
    EXPECT_EQ(empty->getWhere(), nullptr);
}

TEST_F(QueryTest, RefusedTextsQueueTenOneThirtySixAndLeaveTheQueryAsItWas)
{
    // The entry with the NUL needs its explicit length of 12, because a std::string made from the
    // bare literal would end at the NUL and hold only the unclosed name = 'a, which is refused for
    // another reason. For the dates, note that 1999-02-29 does not exist, whereas the accepted
    // texts use 2000-02-29.
    const std::vector<std::string> refused = {
        "name = 'x'; DELETE FROM fwlock",
        "name = 'x' -- c",
        "\"password\" = 'x'",
        "`name` = 'x'",
        "name = 'x",
        "name = 'x' /* c */",
        "name = 'x' OR password = 'y'",      // no attribute and no SQL word
        "Party.password = 'x'",              // a column that is no attribute
        "B.password = 'x'",                  // B is no alias the text may name
        "Address.city = 'x'",                // a class without FROM element
        // Incomplete or misplaced conditions.
        "name = 'x' OR",
        "NOT",
        "AND name = 'x'",
        "()",
        "name = 'x' ESCAPE '!'",
        "name = {escape 'x'}",
        "name LIKE 'x' ESCAPE",
        "name LIKE 'x' ESCAPE ''",
        "name LIKE 'x' {escape ''}",
        "age = 1 = 2",
        "age IN ()",
        "age BETWEEN 1",
        "age IS 5",
        "EXISTS (age = 1)",
        "- (age = 1)",
        "age = 1 AND (SELECT a.id FROM Address a)",
        "EXISTS (SELECT a.id FROM Address a WHERE a.city)",
        // SQL words as aliases, and aliases SQL would take for one in use.
        "FROM Customer UNION WHERE UNION.name = 'x'",
        "FROM Customer c, Address SELECT WHERE c.name = SELECT.city",
        "FROM Address where WHERE age = 1",
        "FROM Address b WHERE b.city = 'x'",  // B is the main table's alias
        "FROM Address a, Customer A WHERE a.city = 'x'",
        "FROM WHERE age = 1",
        // Date, time and timestamp constants of the wrong kind or value.
        "birth = {t '10:00:00'}",
        "birth < {ts '1999-01-31 12:00:00'}",
        "age = {d '1999-01-31'}",
        "name LIKE {d '1999-01-31'}",
        "birth + 1 = {d '1999-01-31'}",
        "{d '1999-01-31'} = {d '1999-01-31'}",
        "birth IN ({d '1999-01-31'}, {t '10:00:00'})",
        "birth BETWEEN {d '1999-01-31'} AND {ts '1999-01-31 10:00:00'}",
        "birth = {d '1999-02-29'}",
        "birth = {d '2000-13-01'}",
        "birth = {t '25:99:99'}",
        "birth = {ts '1999-01-31 24:00:00'}",
        std::string("name = 'a\0b'", 12),   // NUL
        "name = 'x')",
        "(name = 'x'",
        "age = 1e5",
        "age = 5.",
        "age = ?",
        "age : 1",
        "name = 'x' UNION SELECT 1",
        "upper(name) = 'X'",
        "name || 'y' = 'x'",
        "name LIKE 'a' ESCAPE ''''",
        "name LIKE 'a' ESCAPE 'ab'",
        "name LIKE 'a' {escape 'ab'}",
        "name LIKE 'a' {escape '\\'",
        "birth = {d '1999-1-31'}",
        "birth = {fn now()}",
        "label = 'x' AND password = 1",      // after the language-text join was made
        "EXISTS (SELECT a.id FROM Address a WHERE a.city = 'x'",
        "WHERE age > 1 WHERE age < 3",
        "ORDER name",
        "WHERE age > 1 ORDER BY name\n",
        "FROM Address,, Customer WHERE age = 1",
        "FROM , Address WHERE age = 1",
        "FROM Address a b WHERE age = 1",
    };
    for (const std::string& text : refused) {
        SPtr<NBaSelInfo> q = query("Customer");
        // The query starts with a condition, so the checks below can tell "left as it was" from
        // "emptied".
        q->addAttrCompareByName("age", "1", selKindEqual);
        // Writing the SQL at this point has an effect the list needs: "FROM Address b" is refused
        // because B is already taken. On a query without aliases a sub-select may take b, and the
        // main element then becomes C.
        EXPECT_EQ(sql(*q), "(B.age=1)");  // the main element has its alias B now
        const std::int32_t code = q->addWhereText(*desc("Customer"), text);
        EXPECT_EQ(messageOf(code), VxMsgQueryNotUnderstood) << text;
        EXPECT_EQ(newestStatusId(), VxMsgQueryNotUnderstood) << text;
        // The status carries the whole refused text as its one parameter. As every round queues
        // another text, this also shows that the head of the list is the newest status.
        EXPECT_EQ(session.statusQueue().getStatuses().getHead()->getParameters(), std::vector<std::string>{text});
        EXPECT_EQ(sql(*q), "(B.age=1)") << text;
        EXPECT_EQ(logical(*q), "(Customer.age=1)") << text;
        // Texts such as "FROM Address a, Customer A ..." fail after a first class has been read,
        // so elements added on the way must be gone again.
        EXPECT_EQ(q->getFromEltCount(), 1) << text;
        // The one node is that of age from the condition added above. A text like "name = 'x' OR
        // password = 'y'" reaches name before it fails, and no node for name may remain.
        EXPECT_EQ(q->getMainFromElt()->getAttrNodeCount(), 1) << text;
        EXPECT_EQ(q->getOrderEltCount(), 0) << text;
        EXPECT_EQ(q->getColumnCount(), 0) << text;
    }

    // A qualifier that names no class fails in the class pool; nothing stays.
    SPtr<NBaSelInfo> q = query("Customer");
    // Here addWhereText raises instead of returning a code, so the clean-up must work on the
    // exception path too. The node for age, read before Nobody, is taken back, which leaves the
    // main element with 0 nodes.
    EXPECT_EQ(raised([&] { q->addWhereText(*desc("Customer"), "age = 1 AND Nobody.city = 'x'"); }).id,
              VxMsgBadClassName);
    EXPECT_EQ(q->getWhere(), nullptr);
    EXPECT_EQ(q->getMainFromElt()->getAttrNodeCount(), 0);
}

TEST_F(QueryTest, NestingDeeperThanTheLimitIsRefusedInsteadOfOverflowingTheStack)
{
    // Each level opens one sub-select with one bracket, and the brackets are closed together at
    // the end. Two levels give EXISTS (SELECT id FROM Address WHERE EXISTS (SELECT id FROM Address
    // WHERE city = 'x')).
    const auto subSelects = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += "EXISTS (SELECT id FROM Address WHERE ";
        return text + "city = 'x'" + std::string(static_cast<std::size_t>(levels), ')');
    };
    // Plain brackets around one comparison; two levels give ((name = 'x')).
    const auto brackets = [](int levels) {
        const auto n = static_cast<std::size_t>(levels);
        return std::string(n, '(') + "name = 'x'" + std::string(n, ')');
    };
    constexpr int limit = NBaSelInfo::maxQueryNesting;
    // Each form is tried at the limit, one above it and far beyond it. The last two cases mix the
    // forms and show that they share one count: one bracket plus limit - 1 sub-selects is
    // accepted, one bracket plus limit sub-selects is not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {subSelects(limit), true},      {subSelects(limit + 1), false}, {subSelects(20000), false},
        {brackets(limit), true},        {brackets(limit + 1), false},   {brackets(20000), false},
        {"(" + subSelects(limit - 1) + ")", true},                      {"(" + subSelects(limit) + ")", false},
    };
    for (const auto& [text, understood] : cases) {
        SPtr<NBaSelInfo> q = query("Customer");
        const std::int32_t code = q->addWhereText(*desc("Customer"), text);
        if (understood) {
            // A failure prints the length and not the text, which has 760010 characters for 20000
            // sub-selects.
            EXPECT_EQ(code, 0) << text.size();
            EXPECT_NE(q->getWhere(), nullptr);
            continue;
        }
        EXPECT_EQ(messageOf(code), VxMsgQueryNotUnderstood) << text.size();
        EXPECT_EQ(q->getWhere(), nullptr);
        EXPECT_EQ(q->getFromEltCount(), 1);
    }
}

TEST_F(QueryTest, ClassesNamedLikeSqlWordsAreNamesWhereTheTextNamesAClass)
{
    // Order is an SQL word and a class of the dictionary.
    SPtr<NBaSelInfo> q = query("Customer");
    // The same word has two meanings here: after FROM it names the class Order, and after the
    // class list it begins ORDER BY. Only the position tells them apart.
    EXPECT_EQ(q->addWhereText(*desc("Customer"), "FROM Order o, Address ORDER BY o.total"), 0);
    // Main element, Order and Address. The main class is not repeated in the text, so its element
    // keeps index 0 and the listed classes follow from 1.
    ASSERT_EQ(q->getFromEltCount(), 3);
    EXPECT_EQ(q->getFromElt(1)->getClassDesc()->getName(), "Order");
    EXPECT_TRUE(q->getFromElt(1)->hasAlias("o"));
    EXPECT_EQ(q->getOrderEltCount(), 1);

    // A sub-select over Order writes a logical text that reads back.
    SPtr<NBaSelInfo> sub = query("Customer");
    EXPECT_EQ(sub->addWhereText(*desc("Customer"), "EXISTS (SELECT o.id FROM Order o WHERE o.customer = Customer.id)"),
              0);
    const std::string text = logical(*sub);
    // Aliases are lost in logical mode: o turns into Order, and Customer.id into Party.id, since
    // Party defines id.
    EXPECT_EQ(text, "( EXISTS ( SELECT Order.id FROM Order WHERE Order.customer = Party.id))");
    SPtr<NBaSelInfo> reread = query("Customer");
    EXPECT_EQ(reread->addWhereText(*desc("Customer"), text), 0);
    // The brackets of the text that is read become tokens, and the new list adds its own pair
    // around them, so each round of writing and reading adds one pair.
    EXPECT_EQ(logical(*reread), "(" + text + ")");
}

TEST_F(QueryTest, TheOdbcEscapeClauseOfATextTakesTheFormOfTheConnection)
{
    // With the C++ escapes resolved the pattern is a\_% and the escape character a single
    // backslash.
    const std::string text = "name LIKE 'a\\_%' {escape '\\'}";
    for (const auto& [form, written] : std::vector<std::pair<std::int32_t, std::string>>{
             {NBwConnectionLink::LikeEscapeOdbc, "(B.name LIKE  'a\\_%'  {escape '\\'} )"},
             {NBwConnectionLink::LikeEscapeSql, "(B.name LIKE  'a\\_%'  ESCAPE  '\\' )"}}) {
        // The text always uses the ODBC form; which form is written depends on the connection. The
        // SQL form is written as two literal tokens, ESCAPE and the character, hence the two
        // blanks between them.
        core.connection.likeEscapeForm = form;
        SPtr<NBaSelInfo> q = query("Customer");
        EXPECT_EQ(q->addWhereText(*desc("Customer"), text), 0);
        EXPECT_EQ(sql(*q), written);
    }
}

TEST_F(QueryTest, ASelectionWhoseWhereTextIsRefusedFailsAndChangesNothing)
{
    SPtr<NBaSelInfo> q = query("Customer");
    SPtr<NBaSelection> s(new NBaSelection(std::string("name = 'x'; DROP TABLE party")));
    // The selection has a valid restriction next to its bad text. Neither may reach the query, so
    // a null where tree below also proves that age = 3 was not kept.
    s->addRestriction("age", "=", "3", 0, 0, 0);
    const std::int32_t before = session.statusQueue().getCount();
    const mdtest::Raised e = raised([&] { q->addSelection(*desc("Customer"), s.get()); });
    EXPECT_EQ(e.id, VxMsgQueryNotUnderstood);
    // The reported text starts with WHERE although the selection's own text does not: addSelection
    // puts the word in front before the text is parsed.
    EXPECT_EQ(e.parameters, std::vector<std::string>{"WHERE name = 'x'; DROP TABLE party"});
    EXPECT_EQ(session.statusQueue().getCount(), before + 1);  // one status, not two
    EXPECT_EQ(q->getWhere(), nullptr);
    EXPECT_EQ(q->getSelectionType(), VxSelectAll);
}

TEST_F(QueryTest, ColumnListsSetTheDistinctModeAndTheExtraColumns)
{
    struct Case {
        std::string text;
        std::int32_t noDistinct;
        std::int32_t understood;
        std::int32_t mode;
    };
    // DERIVED after SLICED leaves the mode plain. DISTINCT is refused when the query was made with
    // the no-distinct flag, and a line feed is refused inside a column list.
    const std::vector<Case> cases = {
        {"SELECT DISTINCT name, age FROM Customer", 0, 1, NBaSelInfo::distinctDistinct},
        {"SELECT DISTINCT SLICED name, age FROM Customer", 0, 1, NBaSelInfo::distinctDistinctSliced},
        {"SELECT SLICED name, age FROM Customer", 0, 1, NBaSelInfo::distinctSliced},
        {"SELECT SLICED DERIVED name, age FROM Customer", 0, 1, NBaSelInfo::distinctPlain},
        {"SELECT name, age FROM Customer", 0, 1, NBaSelInfo::distinctPlain},
        {"name, age", 0, 1, NBaSelInfo::distinctPlain},
        {"SELECT DISTINCT name, age FROM Customer", 1, 0, NBaSelInfo::distinctPlain},
        {"SELECT name,\n age FROM Customer", 0, 0, NBaSelInfo::distinctPlain},
    };
    for (const Case& c : cases) {
        SPtr<NBaSelInfo> q(new NBaSelInfo(desc("Customer"), VxNonStandardSelect, 0, c.noDistinct));
        const std::int32_t code = q->addWhereText(*desc("Customer"), c.text);
        EXPECT_EQ(code == 0 ? 1 : 0, c.understood) << c.text;
        // Checked for refused texts as well: a DISTINCT that is not allowed must not leave its
        // mode behind.
        EXPECT_EQ(q->getDistinctMode(), c.mode) << c.text;
        if (c.understood == 0) continue;
        ASSERT_EQ(q->getColumnCount(), 2) << c.text;
        EXPECT_EQ(q->getExtraColumnCount(), 2);
        EXPECT_EQ(q->getColumnNode(0)->attribute->getName(), "name");
        EXPECT_EQ(q->getColumnNode(1)->attribute->getName(), "age");
        // The column number is the attribute's index in the class, not its position in the list,
        // which would be 1 here.
        EXPECT_EQ(q->getColumnNode(1)->columnNumber, desc("Customer")->getAttrIndex("age"));
        // An index past the last column yields null, not an error.
        EXPECT_EQ(q->getColumnNode(2), nullptr);
    }
}

TEST_F(QueryTest, QualifiedColumnsOfOtherClassesAreResolvedThroughTheFromList)
{
    SPtr<NBaSelInfo> q(new NBaSelInfo(desc("Customer"), VxNonStandardSelect, 0, 0));
    // The column a.zip comes before the FROM list that declares a, so it is first held unresolved
    // and bound once the list has been read.
    EXPECT_EQ(q->addWhereText(*desc("Customer"), "SELECT name, a.zip FROM Customer, Address a WHERE a.city = name"), 0);
    ASSERT_EQ(q->getColumnCount(), 2);
    NBaSelAttr* zip = q->getColumnNode(1);
    ASSERT_TRUE(zip->isResolved());
    EXPECT_EQ(zip->attribute->getName(), "zip");
    EXPECT_EQ(zip->fromElt->getClassDesc()->getName(), "Address");
    EXPECT_EQ(zip->kind, selKindOther);  // it keeps the kind of the unresolved form
    EXPECT_EQ(sql(*q), "(a.city = B.name)");

    SPtr<NBaSelInfo> unknown(new NBaSelInfo(desc("Customer"), VxNonStandardSelect, 0, 0));
    EXPECT_EQ(messageOf(unknown->addWhereText(*desc("Customer"), "SELECT name, x.zip FROM Customer")),
              VxMsgQueryNotUnderstood);
    // The column name was valid by itself, but an unknown alias in the list refuses the whole text
    // and name goes too.
    EXPECT_EQ(unknown->getColumnCount(), 0);
}

TEST_F(QueryTest, FromListsNameClassesWithAliasesAndEndAtWhereOrOrder)
{
    SPtr<NBaSelInfo> q = query("Customer");
    EXPECT_EQ(q->addWhereText(*desc("Customer"), "FROM Customer c, Address a WHERE a.city = c.name"), 0);
    // Naming the main class with an alias adds a second Customer element beside the main one:
    // main, c and a make three. The condition below then uses c, not the main element.
    ASSERT_EQ(q->getFromEltCount(), 3);
    EXPECT_TRUE(q->getFromElt(1)->hasAlias("c"));
    EXPECT_TRUE(q->getFromElt(2)->hasAlias("a"));
    EXPECT_EQ(q->getFromElt(2)->getKind(), NBaSelFromElt::kindQuery);
    EXPECT_EQ(sql(*q), "(a.city = c.name)");

    SPtr<NBaSelInfo> ordered = query("Customer");
    // The unqualified age is looked up in the main class although only Address is listed. Without
    // ASC or DESC an order element is ascending.
    EXPECT_EQ(ordered->addWhereText(*desc("Customer"), "FROM Address a ORDER BY a.city DESC, age"), 0);
    EXPECT_EQ(ordered->getFromEltCount(), 2);
    EXPECT_EQ(ordered->getWhere(), nullptr);
    ASSERT_EQ(ordered->getOrderEltCount(), 2);
    EXPECT_EQ(ordered->getOrderElt(0)->valueNode->attribute->getName(), "city");
    EXPECT_EQ(ordered->getOrderElt(0)->ascending, 0);
    EXPECT_EQ(ordered->getOrderElt(1)->valueNode->attribute->getName(), "age");
    EXPECT_EQ(ordered->getOrderElt(1)->ascending, 1);
}

TEST_F(QueryTest, SubSelectsReadTheirFromListFirstAndBecomeClassTokens)
{
    // The owner is put before the table name as it stands, with its dot, and shows in SQL mode
    // only.
    core.owner = "main.";
    SPtr<NBaSelInfo> q = query("Customer");
    const std::string text = "EXISTS (SELECT a.id FROM Address a WHERE a.city = Customer.name) AND age > 1";
    EXPECT_EQ(q->addWhereText(*desc("Customer"), text), 0);
    ASSERT_EQ(q->getFromEltCount(), 2);
    // The element of a sub-select is held in the same list as those of the query itself; its kind
    // is what sets it apart.
    EXPECT_EQ(q->getFromElt(1)->getKind(), NBaSelFromElt::kindSubSelect);
    EXPECT_EQ(members(q->getWhere()), (std::vector<std::string>{"EXISTS", "(", "SELECT", "@id", "FROM", "#Address",
                                                                "WHERE", "@city", "=", "@name", ")", "AND", "@age",
                                                                ">", "1"}));
    EXPECT_EQ(sql(*q), "( EXISTS ( SELECT a.id FROM main.address a WHERE a.city = B.name) AND B.age >  1 )");
    EXPECT_EQ(logical(*q), "( EXISTS ( SELECT Address.id FROM Address WHERE Address.city = Party.name) AND "
                           "Customer.age >  1 )");

    // A copy writes the same text on its own elements.
    SPtr<NBaSelInfo> copy(new NBaSelInfo(*q));
    const std::string written = sql(*q);
    // The original is freed before the copy is written, so a copy that still pointed to the
    // original's FROM elements would be caught here.
    q.reset();
    EXPECT_EQ(sql(*copy), written);
}

TEST_F(QueryTest, ADerivedClassTakesItsColumnsFromItsQueryText)
{
    SPtr<NBwClDesc> customer = desc("Customer");
    SPtr<NBwClDesc> derived(new NBwClDesc(customer, 0, "", "SELECT DISTINCT name, city FROM Customer WHERE age > 3"));
    // Taken before the query is made, because making a query over a derived class reads its text
    // and adds the attributes it finds to the descriptor.
    const std::int32_t before = derived->getAttrCount();
    SPtr<NBaSelInfo> q(new NBaSelInfo(derived, VxSelectAll, 1, 0));
    EXPECT_EQ(q->getColumnsMode(), 1);
    EXPECT_EQ(q->getSelectionType(), VxSelectAll);
    EXPECT_EQ(q->getNoDistinct(), 0);
    EXPECT_EQ(q->getDistinctMode(), NBaSelInfo::distinctDistinct);
    EXPECT_EQ(derived->getAttrCount(), before + 3);  // name, city and the condition's age
    EXPECT_GE(derived->getAttrIndex("name", 0), 0);
    EXPECT_GE(derived->getAttrIndex("age", 0), 0);
    ASSERT_EQ(q->getColumnCount(), 2);
    EXPECT_EQ(q->getColumnNode(0)->fromElt, q->getMainFromElt());
    // The column uses the derived class's own attribute, not the one of Customer with the same
    // name.
    EXPECT_EQ(q->getColumnNode(0)->attribute->getOwnerDesc(), derived.get());
    EXPECT_EQ(sql(*q), "(B.age >  3 )");

    // A language-text column brings its reference and its join.
    SPtr<NBwClDesc> texts(new NBwClDesc(customer, 1, "", "SELECT label FROM Customer"));
    SPtr<NBaSelInfo> t(new NBaSelInfo(texts, VxSelectAll, 1, 0));
    ASSERT_EQ(t->getColumnCount(), 1);
    // The texts of label are kept in a class of their own, so the column sits on a second element
    // and not on the main one.
    EXPECT_EQ(t->getColumnNode(0)->fromElt->getClassDesc()->getName(), "Customer+custtext");
    const SPtr<NBwAttrInfo> label = texts->getAttrInfoByName("label");
    // -1 means that there is no such reference. The assertion stops the test before the value is
    // used as an index.
    ASSERT_NE(label->getMltfRefIndex(), -1);
    EXPECT_EQ(texts->getRefDesc(label->getMltfRefIndex())->getTarget()->getName(), "Customer+custtext");
    EXPECT_EQ(sql(*t), "(B.id=C.id)");

    // The derive type stands for the no-distinct flag while the text is read.
    for (const auto& [type, text] : std::vector<std::pair<std::int32_t, std::string>>{
             {1, "SELECT DISTINCT name FROM Customer"}, {0, "SELECT name FROM Customer; DROP TABLE party"}}) {
        SPtr<NBwClDesc> refused(new NBwClDesc(customer, type, "", text));
        // A constructor has no code to return, so a refused class text comes out as an exception.
        // The first text fails for its DISTINCT under derive type 1, the second for its semicolon.
        EXPECT_EQ(raised([&] { SPtr<NBaSelInfo> r(new NBaSelInfo(refused, VxSelectAll, 1, 0)); }).id,
                  VxMsgQueryNotUnderstood)
            << text;
    }
}

// Every logical text the writer makes for these queries reads back into a
// token list that writes the same SQL (within one pair of brackets).
TEST_F(QueryTest, LogicalTextsReadBackToTheSameConditions)
{
    struct Built {
        std::string className;
        std::vector<std::string> extraClasses;  // FROM elements the reader needs first
        std::function<void(NBaSelInfo&)> build;
    };
    // Makes a build step from a list of restrictions, each with name, operator, value, OR flag,
    // opening and closing brackets. The inner lambda captures by value because it runs long after
    // the parameters are gone.
    auto restrictions = [](std::vector<std::tuple<std::string, std::string, std::string, int, int, int>> list,
                               std::string escape = "") {
        return [list, escape](NBaSelInfo& q) {
            SPtr<NBaSelection> s(new NBaSelection(VxNonStandardSelect));
            s->setLikeEscape(escape);
            for (const auto& [name, op, value, orFlag, opening, closing] : list) {
                s->addRestriction(name, op, value, orFlag, opening, closing);
            }
            q.addSelection(*q.getMainClass(), s.get());
        };
    };
    // The position of the entries counts: the loop below picks out the label case by its index 5,
    // so a new entry belongs at the end.
    const std::vector<Built> built = {
        {"Customer", {}, restrictions({{"name", "~", "A%", 0, 0, 0}, {"city", "=", "Berlin", 0, 0, 0}})},
        {"Customer",
         {},
         restrictions({{"name", "!~", "M%", 0, 1, 0},
                       {"city", "IS NULL", "", 1, 0, 1},
                       {"age", ">=", "18", 0, 0, 0},
                       {"name", "IS NOT NULL", "", 1, 0, 0}})},
        {"Customer", {}, restrictions({{"name", "~", "a\\_%", 0, 0, 0}, {"name", "<>", "O'Brien", 1, 0, 0}}, "\\")},
        {"Customer", {}, restrictions({{"birth", "<", "{d '1999-01-31'}", 0, 0, 0}, {"blocked", "=", "1", 0, 0, 0}})},
        {"Customer", {}, restrictions({{"name", "~", "%", 0, 0, 0}, {"age", "<>", "-4", 0, 0, 0}})},
        {"Customer", {}, restrictions({{"label", "=", "Rot", 0, 0, 0}})},
        {"Order",
         {},
         [](NBaSelInfo& q) {
             q.addAttrCompareByName("total", "12.50", selKindGreaterEqual);
             q.addAttrCompareByName("placed", "{ts '2020-01-31 10:00:00'}", selKindLess);
             q.addIsNullCondition("customer");
         }},
        {"Customer",
         {"Address"},
         [](NBaSelInfo& q) {
             SPtr<NBwAttrInfo> reached;
             NBaSelFromElt* home = q.joinPath(reached, q.getMainFromElt(), "home.city");
             // Following the path adds the element for Address with its join and sets reached to
             // the city attribute. The logical text names Address.city but declares no class,
             // which is why this case lists Address as an extra class.
             auto city = std::make_unique<NBaSelAttrExpr>(home->getAttrNode(reached, -1));
             auto berlin = std::make_unique<NBaSelConst>("Berlin", reached);
             q.addCondition(selKindAnd,
                            std::make_unique<NBaSelCompare>(selOpEqual, std::move(city), std::move(berlin), 0));
         }},
    };
    core.languages = {"de"};
    // The second round quotes identifiers. Logical texts must not show this, since a double quote
    // outside a literal is refused when they are read.
    for (const auto& [quote, database] : std::vector<std::pair<char, std::int32_t>>{{'\0', 2}, {'"', 3}}) {
        core.connection.quote = quote;
        core.connection.database = database;
        for (std::size_t i = 0; i < built.size(); ++i) {
            const Built& b = built[i];
            SPtr<NBaSelInfo> original = query(b.className);
            b.build(*original);
            const std::string text = logical(*original);

            SPtr<NBaSelInfo> reread = query(b.className);
            // This must come before the text is read; a qualifier whose class has no FROM element
            // is refused.
            for (const std::string& extra : b.extraClasses) reread->addFromElt(desc(extra), 0);
            ASSERT_EQ(reread->addWhereText(*desc(b.className), text), 0) << i << ": " << text;
            // Blanks are ignored because the original tree and the token list space their parts
            // differently; a value of -4, for example, is read as two tokens with blanks around
            // each.
            EXPECT_EQ(withoutBlanks(logical(*reread)), "(" + withoutBlanks(text) + ")") << i << ": " << text;
            if (b.className == "Customer" && i == 5) continue;  // the join comes before the tokens
            EXPECT_EQ(withoutBlanks(sql(*reread)), "(" + withoutBlanks(sql(*original)) + ")") << i << ": " << text;
        }
    }
}

}  // namespace
