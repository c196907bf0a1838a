/*
 * Checks the dictionary language from source text to finished dictionary. A test parses a text or
 * a file, then compares the result code, the collected messages and the elements found from
 * root(). Elements that are named before they are defined start as placeholders, and many tests
 * compare raw handles to prove that the later definition fills the same object. The dictionary
 * outlives a single parse() call: tests either build on that with a second parse or call restart()
 * to begin with an empty one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler_test_support.h"
#include "dictionary/parser.h"

namespace {

using ddtest::CompilerTest;
using ddtest::countOf;

// Short lookups for the tests. attr() and ref() go through the class handle without a check, so
// the class must already be in the dictionary when they are called.
class ParserTest : public CompilerTest {
protected:
    NDdQyxRef cls(const std::string& name) { return root()->findClass(name); }
    NDdDomRef dom(const std::string& name) { return root()->findDomain(name); }
    NDdAttrRef attr(const std::string& c, const std::string& a) { return cls(c)->findAttr(a); }
    NDdRefRef ref(const std::string& c, const std::string& r) { return cls(c)->findRef(r); }
    // An element without a domain gives an empty string, so a missing domain shows as a failed
    // comparison and not as a call through an empty handle.
    std::string domainName(const NDdDictRef& element) { return element->getDomain() ? element->getDomain()->getName() : ""; }

    // The (name, text, flags) triples of a reference's FROM or TO list, in
    // clause order.
    static std::string pairs(const NDdStringIter& list)
    {
        // Each entry ends in a blank, also the last one, and so the expected strings do too:
        // "a>b:1 c>d:0 ".
        std::string out;
        for (int i = 0; i < list.getCount(); ++i) {
            const NDdStringRef s = list.getAt(i);
            out += s->getName() + ">" + s->getText() + ":" + std::to_string(s->getFlags()) + " ";
        }
        return out;
    }
};

TEST_F(ParserTest, DomainWithPropertyParsesAndAnEmptyValueIsIllegal)
{
    EXPECT_EQ(parse("DOMAIN D { len = 5; }"), 1);
    EXPECT_EQ(messages(), "");
    ASSERT_TRUE(dom("D"));
    EXPECT_EQ(dom("D")->getPropertyValue("len"), "5");
    EXPECT_EQ(dom("D")->getState(), DD_STATE_DEFINED);

    // Without a fresh dictionary the second text would define D again, and the double definition
    // would add a message of its own.
    restart();
    EXPECT_EQ(parse("DOMAIN D { len = ; }"), 0);
    // A memory parse lists its pieces with an empty head line; the ";"
    // stands at offset 17 of the piece.
    const std::string under(17, ' ');
    EXPECT_EQ(messages(), "1:\t\r\n  \t" + under + "^\r\n  \t" + under + "illegal prop_value\r\n") << messages();
}

TEST_F(ParserTest, FileParseListsTheLineWithTheMarkerUnderTheToken)
{
    // The two good lines before the bad one prove that the number in the listing is the line of
    // the file. Their "\r\n" ends must not shift the number or the column.
    const std::string path = writeFile("bad.dd", "DOMAIN A { len = 1; }\r\nDOMAIN B { }\r\nDOMAIN X { len = ; }\r\n");
    EXPECT_EQ(manager().parseFile(path, 0), 0);
    const std::string under(17, ' ');
    EXPECT_EQ(messages(), "3:\tDOMAIN X { len = ; }\r\n  \t" + under + "^\r\n  \t" + under + "illegal prop_value\r\n")
        << messages();
    EXPECT_EQ(dom("A")->getPropertyValue("len"), "1");  // the rest of the file is parsed
    EXPECT_TRUE(dom("B"));
}

TEST_F(ParserTest, AttributeWithFlagDomainAndProperty)
{
    EXPECT_EQ(parse("QYX C { ATTR a { KEY; DOMAIN PDomChar; len=3; } }"), 1) << messages();
    ASSERT_TRUE(cls("C"));
    const NDdAttrRef a = attr("C", "a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isKey());
    // The whole flag word is compared, so a flag set by mistake next to the key flag would fail
    // here although isKey() would not notice.
    EXPECT_EQ(a->getAttrFlags(), NDdAttrI::keyFlag);
    EXPECT_EQ(a->getDomain()->getName(), "PDomChar");
    EXPECT_EQ(a->getDomain().get(), dom("PDomChar").get());  // the root's placeholder
    // PDomChar is named but never defined. It stays a placeholder, and the parse still succeeds.
    EXPECT_EQ(dom("PDomChar")->getState(), DD_STATE_PLACEHOLDER);
    const NDdPropRef len = a->getProperty("len");
    ASSERT_TRUE(len);
    // A property name known to the parser gets a nonzero id; an unknown one gets 0, as the
    // property "foo" in a later test shows.
    EXPECT_EQ(len->getId(), 6);
    EXPECT_EQ(len->getValue(), "3");
    EXPECT_EQ(a->getOwner().get(), cls("C").get());
    EXPECT_EQ(cls("C")->getOwner().get(), root().get());
}

// Calls dd_elem() directly for a single element. The result tells two things at once: whether the
// element had errors, and whether the input ended after it. A text without any element, be it
// empty or just a comment, counts as an error at the end.
TEST_F(ParserTest, ElementResultsOfOneStep)
{
    struct Case {
        const char* text;
        int result;
    };
    const Case cases[] = {
        {"DOMAIN D { }", DD_ELEM_OK_END},
        {"DOMAIN D { } DOMAIN E { }", DD_ELEM_OK},
        {"DOMAIN D { len = ; } DOMAIN E { }", DD_ELEM_ERROR},
        {"DOMAIN D { len = ; }", DD_ELEM_ERROR_END},
        {"", DD_ELEM_ERROR_END},
        {"// only a comment\n", DD_ELEM_ERROR_END},
    };
    for (const Case& c : cases) {
        restart();
        // dd_elem() is called without the manager here, so the test itself must clear scanner and
        // input state before setting the memory source, and again after clearing it. Otherwise
        // characters or a lookahead from one case could reach the next.
        NDdScanner::reset();
        NDdParseInput::reset();
        const std::string text = c.text;
        NDdParseInput::setMemory(text.data(), text.size());
        EXPECT_EQ(dd_elem(root()), c.result) << c.text;
        NDdParseInput::clearMemory();
        NDdScanner::reset();
    }
}

// Every clause of the language, and what it leaves in the elements.
TEST_F(ParserTest, EveryClauseOfTheFixtureReachesItsElement)
{
    // The test stops here if the parse fails, because the lines below call through handles that
    // would then be empty.
    ASSERT_EQ(manager().parseFile(ddtest::fixturePath("all_clauses.dd"), 0), 1) << messages();
    EXPECT_EQ(messages(), "");

    // Domains.
    const NDdDomRef chr = dom("PDomChar");
    EXPECT_TRUE(chr->isPrimitive());
    EXPECT_EQ(chr->getCluster()->getName(), "KMX");
    EXPECT_EQ(chr->getCluster().get(), root()->findCluster("KMX").get());
    EXPECT_EQ(chr->getCluster()->getState(), DD_STATE_PLACEHOLDER);  // clusters are only named
    EXPECT_EQ(dom("PDomInt32")->getCluster().get(), chr->getCluster().get());
    const NDdDomIter subs = chr->getSubDomains();
    // The count is asserted before getAt() is used, so a missing entry ends the test instead of
    // being dereferenced.
    ASSERT_EQ(subs.getCount(), 3);
    EXPECT_EQ(subs.getAt(0)->getName(), "Name");
    EXPECT_EQ(subs.getAt(1)->getName(), "Code");
    EXPECT_EQ(subs.getAt(2)->getName(), "Remark");
    EXPECT_EQ(subs.getAt(0).get(), dom("Name").get());  // the SUB handle received the definition
    for (const char* name : {"Name", "Code", "Remark"}) {
        EXPECT_EQ(dom(name)->getParent().get(), chr.get()) << name;
        EXPECT_EQ(dom(name)->getState(), DD_STATE_DEFINED) << name;
    }
    EXPECT_EQ(dom("Name")->getPropertyValue("printDataType"), "N_CHAR");
    EXPECT_EQ(NDdPropRef(dom("Name")->getProperty("printDataType"))->getId(), 9);
    EXPECT_EQ(dom("Remark")->getPropertyValue("format"), "\t\"quoted\"\\\n");
    EXPECT_EQ(dom("Amount")->getPropertyValue("default"), "-1");
    EXPECT_EQ(dom("Amount")->getPropertyValue("scale"), "2");
    EXPECT_EQ(dom("Amount")->getParent()->getName(), "PDomBCD");
    EXPECT_EQ(dom("Quantity")->getPropertyValue("default"), "+0");
    // "+=" merges with the inherited validation on lookup.
    const NDdPropRef qv = dom("Quantity")->getProperty("validation");
    EXPECT_TRUE(qv->isConcatenating());
    // The own value comes first and the inherited one after it, joined by the character 1. Only
    // "+=" merges like this; with a plain "=" the own value stands alone.
    EXPECT_EQ(qv->getValue(), std::string("N_INT_RANGE#0;9999\x01N_INT32"));
    EXPECT_EQ(dom("Code")->getPropertyValue("validation"), std::string("N_MATCH_ONE#C*\x01N_LENGTH"));
    EXPECT_EQ(dom("Later")->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(dom("Later")->getParent()->getName(), "PDomInt32");
    // Plain and Widget remain placeholders at the end, yet the parse above returned 1 without a
    // message.
    EXPECT_EQ(dom("Plain")->getState(), DD_STATE_PLACEHOLDER);
    EXPECT_EQ(cls("Widget")->getState(), DD_STATE_PLACEHOLDER);

    // Party: the class clauses.
    const NDdQyxRef party = cls("Party");
    EXPECT_EQ(party->getTable(), "party");
    EXPECT_TRUE(party->isTableOwner());
    EXPECT_TRUE(party->hasOptimisticCount());
    EXPECT_EQ(party->getLockPolicy(), 0);
    // The fixture spreads the values 0 to 4 over five classes: Party has 4, Customer 1, Supplier
    // 2, Order 3 and OrderLine 0. Changing one of these classes can therefore remove the only
    // check of a value.
    EXPECT_EQ(party->getSubsidiarySupport(), 4);
    EXPECT_EQ(party->getDefaultTo(), 1);
    EXPECT_EQ(party->getCluster()->getName(), "KMX");
    EXPECT_EQ(party->getChunkSize(), 64);
    EXPECT_EQ(party->getLogClass(), "PartyLog");
    EXPECT_EQ(party->getLogTable(), "partylog");
    EXPECT_EQ(party->getLogMode(), 0);
    EXPECT_FALSE(party->isExtendedLogging());
    EXPECT_TRUE(party->isPersistent());
    EXPECT_TRUE(party->hasClassId());
    EXPECT_EQ(party->getPropertyValue("desc"), "a party");
    const NDdQyxIter partySubs = party->getSubClasses();
    ASSERT_EQ(partySubs.getCount(), 2);
    EXPECT_EQ(partySubs.getAt(0).get(), cls("Customer").get());
    EXPECT_EQ(partySubs.getAt(1).get(), cls("Supplier").get());

    // Party's attributes, in definition order, and their clauses.
    const NDdAttrIter attrs = party->getAttrs();
    ASSERT_EQ(attrs.getCount(), 3);
    EXPECT_EQ(attrs.getAt(0)->getName(), "id");
    EXPECT_EQ(attrs.getAt(1)->getName(), "name");
    EXPECT_EQ(attrs.getAt(2)->getName(), "note");
    const NDdAttrRef id = attr("Party", "id");
    EXPECT_EQ(id->getAttrFlags(), NDdAttrI::keyFlag | NDdAttrI::surrogateFlag);
    EXPECT_EQ(id->getColumn(), "party_id");
    EXPECT_EQ(id->getLogMode(), 1);
    EXPECT_EQ(domainName(id), "PDomInt32");
    const NDdAttrRef name = attr("Party", "name");
    EXPECT_TRUE(name->isUnique());
    EXPECT_EQ(name->getColumn(), "name");
    EXPECT_EQ(name->getAlias(), "pname");
    EXPECT_EQ(name->getMltf(), "partymltf");
    EXPECT_EQ(name->getLogMode(), 2);
    // Comparing the handles shows that the attribute shares the class's property object; equal
    // values alone would not tell it from a copy.
    EXPECT_EQ(domainName(name), "Name");
    // The declared "format" merged into the class's "format".
    EXPECT_EQ(name->getProperties().find("format").get(), party->getProperties().find("format").get());
    EXPECT_EQ(name->getPropertyValue("format"), "%s");
    const NDdAttrRef note = attr("Party", "note");
    EXPECT_EQ(note->getAttrFlags(), NDdAttrI::nonPersistentFlag | NDdAttrI::readOnlyFlag | NDdAttrI::noCopyFlag);
    EXPECT_FALSE(note->isPersistent());
    EXPECT_EQ(note->getRefPath(), "owner.note");
    EXPECT_EQ(note->getLogMode(), 3);
    EXPECT_EQ(note->getPropertyValue("label"), "Note");
    // The declared "printformat" is defined nowhere: it moved out to the root.
    const NDdPropRef printformat = root()->getProperties().find("printformat");
    ASSERT_TRUE(printformat);
    EXPECT_EQ(printformat->getState(), DD_STATE_PLACEHOLDER);
    EXPECT_EQ(note->getProperties().find("printformat").get(), printformat.get());
    // Once moved out, the property has to be gone from the class it passed through, while the
    // attribute keeps its handle to the root's object.
    EXPECT_TRUE(party->getProperties().find("printformat").isEmpty());

    const NDdRefRef owner = ref("Party", "owner");
    EXPECT_EQ(owner->getRefClass().get(), cls("Customer").get());
    EXPECT_EQ(owner->getRefFlags(), NDdRefI::simpleFlag);
    EXPECT_EQ(owner->getRefCheck(), 1);
    EXPECT_EQ(owner->getDeleteRule(), 1);
    // The two lists mirror each other: "id>party" in FROM becomes "party>id" in TO, and the flag
    // of a pair, here 1 for the first, is the same on both sides.
    EXPECT_EQ(pairs(owner->getFromAttrs()), "id>party:1 name>pname:0 ");
    EXPECT_EQ(pairs(owner->getToAttrs()), "party>id:1 pname>name:0 ");

    const NDdQyxRef customer = cls("Customer");
    // The link is checked from both ends: Party lists Customer among its sub classes above, and
    // Customer names Party as its parent here.
    EXPECT_EQ(customer->getParent().get(), party.get());
    EXPECT_EQ(customer->getLockPolicy(), 1);
    EXPECT_EQ(customer->getSubsidiarySupport(), 1);
    EXPECT_EQ(customer->getDefaultTo(), 0);
    EXPECT_TRUE(customer->isExtendedLogging());
    EXPECT_EQ(customer->getLogClass(), "CustomerLog");
    EXPECT_EQ(customer->getLogTable(), "customerlog");
    EXPECT_EQ(customer->getLogMode(), 2);
    EXPECT_EQ(customer->getState(), DD_STATE_DEFINED);
    const NDdRefRef orders = ref("Customer", "orders");
    EXPECT_EQ(orders->getRefClass().get(), cls("Order").get());
    EXPECT_TRUE(orders->isContainer());
    EXPECT_EQ(orders->getDeleteRule(), 2);
    EXPECT_EQ(orders->getRefCheck(), 0);
    ASSERT_EQ(customer->getSubClasses().getCount(), 1);
    EXPECT_EQ(customer->getSubClasses().getAt(0).get(), cls("Order").get());

    const NDdQyxRef supplier = cls("Supplier");
    EXPECT_EQ(supplier->getParent().get(), party.get());
    EXPECT_EQ(supplier->getLockPolicy(), 2);
    EXPECT_EQ(supplier->getSubsidiarySupport(), 2);
    EXPECT_EQ(supplier->getDefaultTo(), 2);

    const NDdQyxRef order = cls("Order");
    EXPECT_EQ(order->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(order->getParent().get(), customer.get());
    EXPECT_EQ(order->getSubsidiarySupport(), 3);
    const NDdRefRef lines = ref("Order", "lines");
    EXPECT_EQ(lines->getRefFlags(), NDdRefI::containerFlag | NDdRefI::embeddedFlag);
    EXPECT_EQ(lines->getRefCheck(), 2);
    EXPECT_EQ(lines->getDeleteRule(), 3);
    EXPECT_EQ(lines->getRefClass().get(), cls("OrderLine").get());

    const NDdQyxRef line = cls("OrderLine");
    // The exact flag word is checked first, then the queries that read it; both negative flags
    // must turn their query to false.
    EXPECT_EQ(line->getClassFlags(),
              NDdQyxI::nonPersistentFlag | NDdQyxI::pureEmbeddedFlag | NDdQyxI::noClassIdFlag);
    EXPECT_FALSE(line->isPersistent());
    EXPECT_FALSE(line->hasClassId());
    EXPECT_EQ(line->getSubsidiarySupport(), 0);
    EXPECT_EQ(domainName(line), "PDomInt32");
    const NDdRefRef article = ref("OrderLine", "article");
    EXPECT_EQ(article->getRefFlags(),
              NDdRefI::embeddedFlag | NDdRefI::localFlag | NDdRefI::externalFlag | NDdRefI::noCopyFlag);
    EXPECT_EQ(article->getDeleteRule(), 0);
    EXPECT_EQ(domainName(article), "PDomInt32");
    EXPECT_EQ(domainName(attr("OrderLine", "qty")), "Quantity");

    const NDdQyxRef art = cls("Article");
    EXPECT_EQ(attr("Article", "label")->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(domainName(attr("Article", "label")), "Name");
    EXPECT_EQ(ref("Article", "supplier")->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(ref("Article", "supplier")->getRefClass().get(), supplier.get());
    EXPECT_EQ(art->getPropertyValue("valueset"), "N_CONST_SET");
    EXPECT_EQ(art->getPropertyValue("seq"), "10");
    EXPECT_TRUE(NDdPropRef(art->getProperty("validation"))->isConcatenating());

    const NDdQyxRef view = cls("OrderView");
    EXPECT_TRUE(view->isView());
    EXPECT_FALSE(view->hasClassId());
    EXPECT_EQ(view->getLogMode(), 0);
    EXPECT_EQ(view->getParent().get(), order.get());

    // Classes in the order they were entered.
    std::vector<std::string> names;
    const NDdQyxIter classes = root()->getClasses();
    // Widget comes first although it is still a placeholder, so a class takes its position when
    // its name is entered and not when it is defined.
    for (int i = 0; i < classes.getCount(); ++i) names.push_back(classes.getAt(i)->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Widget", "Party", "Customer", "Supplier", "Order", "OrderLine",
                                               "Article", "OrderView"}));
}

// Each message of the parser and of the symbol table, from a text that
// provokes it; every one fails the parse.
TEST_F(ParserTest, EachMessageFailsTheParse)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Cases whose message starts with "Warning:" expect a failed parse just like the errors. Some
    // expected texts end in "\r\n" to pin that nothing follows the name. Where the only message
    // comes at the end of the input, as for "QYX C {", the listing shows just the closing line
    // with the count, so that line is what is searched for.
    const Case cases[] = {
        {"DOMAIN D { } DOMAIN D { }", "Error: DOMAIN 'D' is doubly defined in ROOT ''"},
        {"QYX C { ATTR a { } ATTR a { } }", "Error: ATTR 'a' is doubly defined in QYX 'C'"},
        {"QYX C { ATTR a { len = 1; len = 2; } }", "Error: PROP 'len' is doubly defined in ATTR 'a'"},
        {"QYX C { ATTR a FORWARD; }", "Error: ATTR 'a' is forward defined but not defined"},
        {"QYX C { REF r; }", "Error: REF 'r' has not be defined in any scope"},
        {"QYX C { REF r { SIMPLE; CONTAINER; } }", "Error: CONTAINER and SIMPLE flags mutually exclusive"},
        {"QYX C { REF r { CONT; SIMPLE; } }", "Error: SIMPLE and CONTAINER flags mutually exclusive"},
        {"QYX C { format += \"x\"; }", "Warning: property 'format' should not be concatenating"},
        {"QYX C { foo; }", "Warning: unknown property 'foo'"},
        {"QYX C { TABLE t1; TABLE t2; }", "Error: redefinition of table 't2'"},
        {"QYX C { CHUNKSIZE -1; }", "Warning: chunksize must be zero or positive"},
        {"QYX C { SUB CLASS X; }", "expected NAME"},
        {"QYX C { PARENT A; MAINOBJECT B; }", "Error: redefinition of parent 'A' now 'B'"},
        {"QYX C { CLUSTER K; CLUSTER L; }", "Error: redefinition of cluster 'K' now 'L'"},
        {"DOMAIN D { CLUSTER K; CLUSTER L; }", "Error: redefinition of cluster 'K' now 'L'"},
        {"QYX C { LOGGING a, b; EXTENDED LOGGING c, d NEVER; }", "Error: redefinition of logging definition 'c'"},
        {"QYX C { DOMAIN D; TYPE E; }", "Error: redefinition of DOMAIN or TYPE 'D' now 'E'"},
        {"QYX C { ATTR a { COLUMN x; COLUMN y; } }", "Error: redefinition of columnname x\r\n"},
        {"QYX C { ATTR a { ALIAS x; ALIAS y; } }", "Error: redefinition of aliasname x\r\n"},
        {"QYX C { ATTR a { MLTF x; MLTF y; } }", "Error: redefinition of MLTF x\r\n"},
        {"QYX C { ATTR a { REFPATH \"x\"; REFPATH \"y\"; } }", "Error: redefinition of REFPATH x\r\n"},
        {"QYX C { REF r { QYX A; CLASS B; } }", "Error: redefinition of referenced class 'A' now 'B'"},
        {"DOMAIN D { PARENT A; TYPE B; }", "Error: redefinition of parent DOMAIN 'B'"},
        {"QYX A { } QYX C { PARENT A; } QYX B { SUB C; }", "Error: Son QYX has not me 'B' as parent but 'A'"},
        {"DOMAIN A { } DOMAIN C { PARENT A; } DOMAIN B { SUB C; }",
         "Error: Son Domain has not me 'B' as parent but 'A'"},
        {"DOMAIN A { } foo DOMAIN B { }", "expected end of dd_elem"},
        {"", "Error: parse failed at line 1 (1 message(s) at the end of the input)"},
        {"QYX C x DOMAIN E { }", "illegal qyx_body"},
        {"QYX C { ATTR a x }", "illegal attr_body"},
        {"QYX C { REF r x }", "illegal ref_body"},
        {"DOMAIN D x DOMAIN E { }", "illegal domain_body"},
        {"QYX C { len }", "illegal prop_body"},
        {"QYX C { ATTR a { LOG; } }", "illegal attr_logmod"},
        {"QYX C : ;", "expected SIGNED_DECIMAL"},
        {"QYX C { ATTR a { KEY } }", "expected ;"},
        {"QYX C { LOGGING a b; }", "expected `,'"},
        {"QYX C {", "Error: parse failed at line 1 (1 message(s) at the end of the input)"},
    };
    for (const Case& c : cases) {
        // Most cases reuse the names C, D, a and r, so each needs an empty dictionary; otherwise
        // double definitions would hide the message under test.
        restart();
        EXPECT_EQ(parse(c.text), 0) << c.text;
        // Searching for a part of the listing leaves out marker lines and columns, and it
        // tolerates further messages that a case may cause.
        EXPECT_NE(messages().find(c.message), std::string::npos) << c.text << "\n" << messages();
    }
}

TEST_F(ParserTest, ConcatenatingValidationAndDeclaredKnownPropertyAreSilent)
{
    // These are the silent neighbours of the warnings above: "+=" is accepted for validation
    // though not for format, "format;" declares a known name, and "foo = 1" has a value, whereas a
    // bare "foo;" would warn.
    EXPECT_EQ(parse("DOMAIN P { validation = \"A\"; } DOMAIN D { PARENT P; validation += \"B\"; format; }"
                    " QYX C { foo = 1; }"),
              1)
        << messages();
    EXPECT_EQ(messages(), "");
    // The literal is split because a hex escape takes every hex digit that follows it: "\x01A"
    // would be the single character 0x1A.
    EXPECT_EQ(dom("D")->getPropertyValue("validation"), std::string("B\x01" "A"));
    EXPECT_EQ(NDdPropRef(cls("C")->getProperty("foo"))->getId(), 0);  // an unknown name keeps its value
    EXPECT_EQ(cls("C")->getPropertyValue("foo"), "1");
}

TEST_F(ParserTest, UnknownConcatenatingPropertyWarnsTwice)
{
    // The two checks are independent: one looks at the name, the other at the "+=". Neither stops
    // the other, and the property is still stored as concatenating.
    EXPECT_EQ(parse("QYX C { foo += \"x\"; }"), 0);
    EXPECT_EQ(countOf(messages(), "Warning: unknown property 'foo'"), 1) << messages();
    EXPECT_EQ(countOf(messages(), "Warning: property 'foo' should not be concatenating"), 1) << messages();
    EXPECT_TRUE(NDdPropRef(cls("C")->getProperty("foo"))->isConcatenating());
}

TEST_F(ParserTest, ClauseMessagesKeepTheLaterValue)
{
    // Reporting a message does not undo the clause. The second table name, the negative chunk size
    // and both exclusive flags stay in the elements, so a dictionary from a failed parse can hold
    // such values.
    EXPECT_EQ(parse("QYX C { TABLE t1; TABLE t2; CHUNKSIZE -1; } "
                    "QYX D { REF r { SIMPLE; CONTAINER; } }"),
              0);
    EXPECT_EQ(cls("C")->getTable(), "t2");
    EXPECT_EQ(cls("C")->getChunkSize(), -1);
    EXPECT_EQ(ref("D", "r")->getRefFlags(), NDdRefI::simpleFlag | NDdRefI::containerFlag);
}

TEST_F(ParserTest, DoublyDefinedElementKeepsTheFirstDefinition)
{
    // The second definitions carry children the first ones lack (scale, y, r), so that a merge of
    // the two would be noticed and not just an overwritten value.
    EXPECT_EQ(parse("DOMAIN D { len = 1; }\nDOMAIN D { len = 2; scale = 3; }\n"
                    "QYX C { TABLE a; ATTR x { } }\nQYX C { TABLE b; ATTR y { DOMAIN D; format; } REF r { } }"),
              0);
    EXPECT_EQ(countOf(messages(), "Error: DOMAIN 'D' is doubly defined in ROOT ''"), 1) << messages();
    EXPECT_EQ(countOf(messages(), "Error: QYX 'C' is doubly defined in ROOT ''"), 1) << messages();
    EXPECT_EQ(dom("D")->getPropertyValue("len"), "1");
    EXPECT_FALSE(dom("D")->hasProperty("scale"));
    EXPECT_EQ(cls("C")->getTable(), "a");
    EXPECT_EQ(cls("C")->getAttrs().getCount(), 1);
    EXPECT_TRUE(cls("C")->findRef("r").isEmpty());
    EXPECT_EQ(root()->getClasses().getCount(), 1);
    // The detached second C and its children are freed at once (the leak
    // checker of the test build sees any cycle left behind).
}

TEST_F(ParserTest, NameUsedBeforeItsDefinitionIsTheSameHandle)
{
    EXPECT_EQ(parse("QYX C { ATTR a { DOMAIN D; } }"), 1);
    // The handle is kept across two parses without a restart between them, so the definition has
    // to be entered into this very object. A replacement would leave the attribute pointing to the
    // old placeholder.
    const NDdDomRef placeholder = dom("D");
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->getState(), DD_STATE_PLACEHOLDER);
    EXPECT_EQ(parse("DOMAIN D { len = 4; }"), 1) << messages();
    EXPECT_EQ(dom("D").get(), placeholder.get());
    EXPECT_EQ(placeholder->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(attr("C", "a")->getDomain().get(), placeholder.get());
    // The attribute has no len of its own; the 4 comes through its domain, which was empty when
    // the attribute was parsed.
    EXPECT_EQ(attr("C", "a")->getPropertyValue("len"), "4");
    EXPECT_EQ(placeholder->getFixupList(), nullptr);
}

TEST_F(ParserTest, ForwardDeclaredClassEndsDefined)
{
    EXPECT_EQ(parse("QYX C FORWARD; QYX D { PARENT C; } QYX C { TABLE c; }"), 1) << messages();
    EXPECT_EQ(cls("C")->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(cls("D")->getParent().get(), cls("C").get());
    // D named C as its parent while C was only forward declared; the link survives the definition
    // and is entered once.
    EXPECT_EQ(cls("C")->getSubClasses().getCount(), 1);

    restart();
    const std::string path = writeFile("fwd.dd", "QYX C FORWARD;\nQYX C { TABLE c; ATTR a { } }\n");
    // With 1 as the second argument, class and attribute end as indexed, whereas the parse above
    // without it ends at defined.
    EXPECT_EQ(manager().parseFile(path, 1), 1) << messages();
    EXPECT_EQ(cls("C")->getState(), DD_STATE_INDEXED);
    EXPECT_EQ(attr("C", "a")->getState(), DD_STATE_INDEXED);
    // The mode is a global, so it must be off again after the parse or it would carry over into
    // the next one.
    EXPECT_FALSE(ddDeclarationMode);
}

TEST_F(ParserTest, ViewGetsViewAndNoClassIdFlags)
{
    EXPECT_EQ(parse("VIEW V { } VIEW W FORWARD; QYX W { }"), 1) << messages();
    EXPECT_TRUE(cls("V")->isView());
    EXPECT_FALSE(cls("V")->hasClassId());
    EXPECT_EQ(cls("V")->getClassFlags(), NDdQyxI::viewFlag | NDdQyxI::noClassIdFlag);
    EXPECT_TRUE(cls("W")->isView());  // set on the forward declaration's body
}

TEST_F(ParserTest, ReferencePairsFromFromToClauses)
{
    // Three pairs with b named twice as target: the FROM list keeps all three, while the TO list
    // can hold b just once. This is no error, so the parse returns 1.
    EXPECT_EQ(parse("QYX C { REF r { FROM a TO b NONULLIFY; FROM c TO d; FROM e TO b; } }"), 1) << messages();
    const NDdRefRef r = ref("C", "r");
    EXPECT_EQ(pairs(r->getFromAttrs()), "a>b:1 c>d:0 e>b:0 ");
    EXPECT_EQ(pairs(r->getToAttrs()), "b>a:1 d>c:0 ");  // a second pair naming b is refused there
    EXPECT_EQ(r->findTo("d")->getText(), "c");
}

TEST_F(ParserTest, DeclaredPropertyMergesIntoTheClassOrMovesOut)
{
    // Both outcomes in one text: format is defined by the class, so the declaration in the
    // attribute joins it; label has no definition in any scope, so it climbs to the root.
    EXPECT_EQ(parse("QYX C { format = \"f\"; ATTR a { format; label; } ATTR b { label; } }"), 1) << messages();
    const NDdAttrRef a = attr("C", "a");
    const NDdPropRef classFormat = cls("C")->getProperties().find("format");
    EXPECT_EQ(a->getProperties().find("format").get(), classFormat.get());
    EXPECT_EQ(a->getPropertyValue("format"), "f");
    // No fixup may remain once the declaration has been merged, since everything that referred to
    // the placeholder now refers to the class's property.
    EXPECT_EQ(classFormat->getFixupList(), nullptr);
    // "label" is defined nowhere: one placeholder, moved out of both
    // attributes into the class and from there into the root.
    const NDdPropRef label = root()->getProperties().find("label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getState(), DD_STATE_PLACEHOLDER);
    EXPECT_EQ(label->getOwner().get(), root().get());
    EXPECT_TRUE(cls("C")->getProperties().find("label").isEmpty());
    EXPECT_EQ(a->getProperties().find("label").get(), label.get());
    EXPECT_EQ(attr("C", "b")->getProperties().find("label").get(), label.get());
    // The entries left in the attributes no longer count as defined there.
    EXPECT_TRUE(a->findChild("label", DD_KIND_PROP, 0).isEmpty());
    // The last argument makes the difference: with 0 the moved property is not found in the
    // attribute, with 1 it still is.
    EXPECT_FALSE(a->findChild("label", DD_KIND_PROP, 1).isEmpty());
}

TEST_F(ParserTest, SubOfADefinedElementKeepsItDefined)
{
    EXPECT_EQ(parse("DOMAIN A { validation = \"a\"; } DOMAIN B { PARENT A; } DOMAIN A2 { SUB B; }"
                    " DOMAIN C { PARENT B; validation += \"c\"; }"),
              0);  // B names A as parent, not A2
    EXPECT_EQ(dom("B")->getState(), DD_STATE_DEFINED);
    // The lookup passes through B, which has no validation, up to A, so the own "c" is followed by
    // "a". The literal is split because "a" is a hex digit too.
    EXPECT_EQ(dom("C")->getPropertyValue("validation"), std::string("c\x01" "a"));
    // A second definition proves the state in another way: had the SUB clause turned B back into a
    // placeholder, this text would be accepted as its first definition.
    EXPECT_EQ(parse("DOMAIN B { }"), 0);
    EXPECT_NE(messages().find("Error: DOMAIN 'B' is doubly defined in ROOT ''"), std::string::npos) << messages();
}

TEST_F(ParserTest, SubNamesAnElementThatIsDefinedLater)
{
    // The link is stated twice, by SUB in P and by PARENT in S. It must be entered once, and S
    // must be the same object that SUB created before the definition.
    EXPECT_EQ(parse("QYX P { SUB QYX S; } QYX S { PARENT P; TABLE s; }"), 1) << messages();
    const NDdQyxRef s = cls("S");
    EXPECT_EQ(cls("P")->getSubClasses().getCount(), 1);
    EXPECT_EQ(cls("P")->getSubClasses().getAt(0).get(), s.get());
    EXPECT_EQ(s->getState(), DD_STATE_DEFINED);
    EXPECT_EQ(s->getTable(), "s");
}

TEST_F(ParserTest, ParsingGoesOnAfterAnError)
{
    // The missing ";" after KEY is the single fault. The flag is already set when it is noticed,
    // and the parser finds its way back, so that D and E are complete although the result is 0.
    EXPECT_EQ(parse("QYX C { ATTR a { KEY } ATTR b { UNIQUE; } }\nDOMAIN D { len = 2; }\n"
                    "QYX E { TABLE e; ATTR x { DOMAIN D; } }"),
              0);
    EXPECT_NE(messages().find("expected ;"), std::string::npos) << messages();
    EXPECT_TRUE(attr("C", "a")->isKey());
    EXPECT_EQ(dom("D")->getPropertyValue("len"), "2");
    EXPECT_EQ(cls("E")->getTable(), "e");
    EXPECT_EQ(attr("E", "x")->getDomain().get(), dom("D").get());
}

TEST_F(ParserTest, StrayTokenBetweenElementsIsReportedAtItsColumn)
{
    EXPECT_EQ(parse("DOMAIN A { } foo DOMAIN B { }"), 0);
    // Both messages stand under "foo" (offset 13 of the piece).
    const std::string under(13, ' ');
    // Two messages at the same token share one "^" and appear in the order they were reported.
    EXPECT_EQ(messages(), "1:\t\r\n  \t" + under + "^\r\n  \t" + under + "illegal dd_elem\r\n  \t" + under +
                              "expected end of dd_elem\r\n")
        << messages();
    EXPECT_TRUE(dom("A"));
    // The stray word costs the parse its result but not the element after it.
    EXPECT_TRUE(dom("B"));
}

TEST_F(ParserTest, NamesUndefinedInTheRootAreNotReported)
{
    // Names that belong to the root may stay open, since a later parse can still define them. This
    // differs from an attribute declared FORWARD or a bare "REF r;" inside a class, which fail if
    // they are not defined.
    EXPECT_EQ(parse("QYX C { PARENT Base; CLUSTER K; ATTR a { DOMAIN Nowhere; } REF r { QYX Other; } }"), 1);
    EXPECT_EQ(messages(), "");
    for (const char* name : {"Base", "Other"}) EXPECT_EQ(cls(name)->getState(), DD_STATE_PLACEHOLDER) << name;
    EXPECT_EQ(dom("Nowhere")->getState(), DD_STATE_PLACEHOLDER);
    EXPECT_EQ(root()->findCluster("K")->getState(), DD_STATE_PLACEHOLDER);
}

}  // namespace
