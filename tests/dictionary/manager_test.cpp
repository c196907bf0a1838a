/*
 * Exercises the dictionary manager from parse to resolution: dictionaries come from memory or from
 * a file, and what goes wrong is compared with the text collected in messages(). An index declares
 * elements with offsets into a data file; with that file open, the first use of a declared element
 * parses its definition there and fills the same handle. Root, messages, open file and scanner
 * carry over from one call to the next, and restart() gives a case a clean start. ddLibMain(1)
 * must have made a root before a parse is accepted.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler_test_support.h"
#include "foundation/current_session.h"
#include "foundation/status_queue.h"

namespace {

using ddtest::CompilerTest;
using ddtest::countOf;
using ddtest::fixturePath;
using ddtest::readFile;

// The two lookups ask root() anew at each call, so they follow a root that is replaced during a
// test.
class ManagerTest : public CompilerTest {
protected:
    NDdQyxRef cls(const std::string& name) { return root()->findClass(name); }
    NDdDomRef dom(const std::string& name) { return root()->findDomain(name); }

    // The index and its data file, the data file open for resolution.
    void loadIndex()
    {
        // The order matters: parsing a file ends the life of an open data file, so the data file
        // is opened after the index has been read.
        ASSERT_EQ(manager().parseFile(fixturePath("index.dd"), 0), 1) << messages();
        ASSERT_EQ(manager().openFile(fixturePath("index_data.dd")), 1);
    }

    // Gives the position of the first match in bytes. Text that does not occur yields npos, which
    // the cast turns into -1.
    static std::int32_t offsetOf(const std::string& text, const std::string& part)
    {
        return static_cast<std::int32_t>(text.find(part));
    }
};

TEST_F(ManagerTest, ParseFileOnAMissingPathSaysSo)
{
    const std::string path = "/nonexistent/qyx/missing.dd";
    EXPECT_EQ(manager().parseFile(path, 0), 0);
    EXPECT_EQ(messages(), "Can't open datadictionary file '" + path + "'\r\n");
    EXPECT_FALSE(NDdParseInput::isFileOpen());
    EXPECT_EQ(manager().openFile(path), 0);
    EXPECT_EQ(countOf(messages(), "Can't open datadictionary file"), 2);
}

// Input that the scanner has to drop fails the parse wherever it stands,
// also right after a complete element, from memory and from a file.
TEST_F(ManagerTest, TokensLongerThanTheScanBufferFailTheParse)
{
    const std::string longName(20000, 'x');
    // With its two slashes this line is 102 characters longer than the buffer: comments must fit
    // into it as names do.
    const std::string longComment = "//" + std::string(NDdScanner::bufferSize + 100, 'c');
    struct Case {
        const char* label;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"long name after a complete element", "DOMAIN A { } " + longName + " DOMAIN B { }"},
        {"long name after a declaration", "QYX A; " + longName + "\nQYX B;\n"},
        {"long comment line after an element", "QYX A;\n" + longComment + "\nQYX B;\n"},
        {"long comment line after a body", "DOMAIN A { len = 1; }\n" + longComment + "\nDOMAIN B { }\n"},
        {"long name inside an element", "DOMAIN " + longName + " { len = 1; }"},
    };
    for (const Case& c : cases) {
        for (const bool fromFile : {false, true}) {
            // Each of the ten runs needs a fresh root. A name defined by the run before would fail
            // the parse on its own and hide what is tested.
            restart();
            const int result = fromFile ? manager().parseFile(writeFile("long.dd", c.text), 0) : parse(c.text);
            EXPECT_EQ(result, 0) << c.label << (fromFile ? " (file)" : " (memory)");
            // The oversized token is reported once, not once for each piece of it. Only the first
            // 300 characters of the listing are printed, as it can be very long.
            EXPECT_EQ(countOf(messages(), "Error: token longer than the scan buffer of 16384 characters"), 1)
                << c.label << messages().substr(0, 300);
        }
    }
}

TEST_F(ManagerTest, LibraryHookClearsAndMakesTheRoot)
{
    EXPECT_EQ(parse("DOMAIN D { }"), 1);
    EXPECT_EQ(parse("DOMAIN D { }"), 0);  // the same text twice defines D twice
    EXPECT_NE(messages(), "");
    EXPECT_EQ(ddLibMain(0), 1);
    EXPECT_TRUE(root().isEmpty());
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(ddLibMain(7), 1);  // other modes do nothing
    EXPECT_TRUE(root().isEmpty());
    // The flag is set while no root exists, to show that mode 1 resets it along with making the
    // root.
    manager().setFlag(5);
    EXPECT_EQ(ddLibMain(1), 1);
    ASSERT_TRUE(root());
    EXPECT_EQ(root()->getName(), "");
    EXPECT_EQ(root()->getKind(), DD_KIND_ROOT);
    EXPECT_EQ(root()->getClasses().getCount(), 0);
    EXPECT_EQ(root()->getDomains().getCount(), 0);
    EXPECT_EQ(manager().getFlag(), 0);
    EXPECT_EQ(parse("DOMAIN D { }"), 1);
}

TEST_F(ManagerTest, AParseBeforeTheLibraryHookIsRefusedNamingIt)
{
    NBaSessionLink session;
    const ScopedCurrentSession current(&session);
    EXPECT_EQ(ddLibMain(0), 1);
    const std::string expected = "Parsing a dictionary refused: " + std::string(ddNotStartedText) + ".";
    for (const bool fromFile : {false, true}) {
        // Clears the listing but not the status queue, which therefore holds 2 statuses after the
        // two refusals.
        manager().clearMessages();
        const std::string text = "DOMAIN D { len = 1; }";
        EXPECT_EQ(fromFile ? manager().parseFile(writeFile("early.dd", text), 0) : parse(text), 0);
        // The listing adds 'Error: ' and a line end; the status carries the bare text.
        EXPECT_EQ(messages(), "Error: " + expected + "\r\n");
        ASSERT_TRUE(session.statusQueue().getStatuses().getHead());
        EXPECT_EQ(session.statusQueue().getStatuses().getHead()->getKey(), "FW:10000");
        EXPECT_EQ(session.statusQueue().getStatuses().getHead()->getText(), expected);
    }
    EXPECT_EQ(session.statusQueue().getCount(), 2);
    EXPECT_EQ(ddLibMain(1), 1);
    EXPECT_EQ(parse("DOMAIN D { len = 1; }"), 1) << messages();
}

TEST_F(ManagerTest, ErrorListingOfAFileWithMistakes)
{
    EXPECT_EQ(manager().parseFile(fixturePath("errors.dd"), 0), 0);
    const std::string expected =
        "4:\tDOMAIN Code { len = 9; }\n"
        "  \t            ^\r\n"
        "  \t            Error: DOMAIN 'Code' is doubly defined in ROOT ''\r\n"
        "6:\t\tTABLE orders; TABLE order2;\n"
        "  \t\t                    ^\r\n"
        "  \t\t                    Error: redefinition of table 'order2'\r\n"
        "7:\t\tATTR id { KEY DOMAIN Code; }\n"
        "  \t\t              ^\r\n"
        "  \t\t              expected ;\r\n"
        "8:\t\tATTR id { }\n"
        "  \t\t        ^\r\n"
        "  \t\t        Error: ATTR 'id' is doubly defined in QYX 'Order'\r\n"
        "9:\t\tREF customer { SIMPLE; CONTAINER; QYX Customer; }\n"
        "  \t\t                       ^\r\n"
        "  \t\t                       Error: CONTAINER and SIMPLE flags mutually exclusive\r\n"
        "11:\t\tformat += \"%s\";\n"
        "   \t\t          ^\r\n"
        "   \t\t          Warning: property 'format' should not be concatenating\r\n"
        "13:\t}\n"
        "   \t^\r\n"
        "   \tError: ATTR 'total' is forward defined but not defined\r\n"
        "14:\tstray\n"
        "   \t^\r\n"
        "   \tillegal dd_elem\r\n"
        "   \texpected end of dd_elem\r\n"
        "15:\tVIEW Summary { CHUNKSIZE -2; LOG ALWAYS; }\n"
        "   \t                         ^   ^         ^\r\n"
        "   \t                         Warning: chunksize must be zero or positive\r\n"
        "   \t                             expected }\r\n"
        "   \t                                       expected end of dd_elem\r\n"
        "16:\tDOMAIN Last { len = ; }\n"
        "   \t                    ^\r\n"
        "   \t                    illegal prop_value\r\n";
    EXPECT_EQ(messages(), expected);
    // What parsed well stays: the first Code, the class with its table.
    EXPECT_EQ(dom("Code")->getPropertyValue("len"), "8");
    // The second TABLE clause is reported and still takes effect: order2 replaces orders. A second
    // Code, by contrast, leaves the first untouched.
    EXPECT_EQ(cls("Order")->getTable(), "order2");
    EXPECT_TRUE(cls("Summary")->isView());
    EXPECT_TRUE(dom("Last"));
}

TEST_F(ManagerTest, IndexElementsResolveOnFirstUseSilently)
{
    loadIndex();
    const NDdQyxRef invoice = cls("Invoice");
    ASSERT_TRUE(invoice);
    // Name, kind and state answer without resolving.
    EXPECT_EQ(invoice->getName(), "Invoice");
    EXPECT_EQ(invoice->getKind(), DD_KIND_QYX);
    EXPECT_EQ(invoice->getState(), DD_STATE_NO_BODY);
    EXPECT_FALSE(invoice->hasBody());
    // The number in the index must equal the position of the definition in the data file. Any edit
    // that moves the text there calls for new offsets in the index.
    EXPECT_EQ(invoice->getOffset(), offsetOf(readFile(fixturePath("index_data.dd")), "QYX Invoice {"));

    EXPECT_EQ(invoice->getTable(), "invoice");
    EXPECT_TRUE(invoice->hasBody());
    EXPECT_EQ(invoice->getState(), DD_STATE_DEFINED);
    // Its warnings (an unknown property, a negative chunk size, a
    // concatenating format) are not reported in a resolution.
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(invoice->getChunkSize(), -5);
    EXPECT_EQ(invoice->getAttrs().getCount(), 2);
    EXPECT_EQ(cls("Invoice").get(), invoice.get());  // the declared handle got the body

    // The elements it names are the declared ones, resolved in their turn.
    const NDdAttrRef customer = invoice->findAttr("customer");
    // getDomain hands out the declared handle without resolving it. The body appears with the next
    // property lookup, which goes from the attribute to its domain.
    const NDdDictRef money = customer->getDomain();
    EXPECT_EQ(money.get(), dom("Money").get());
    EXPECT_FALSE(money->hasBody());
    EXPECT_EQ(customer->getPropertyValue("precision"), "12");
    EXPECT_TRUE(money->hasBody());
    const NDdQyxRef line = invoice->findRef("lines")->getRefClass();
    EXPECT_EQ(line.get(), cls("InvoiceLine").get());
    EXPECT_EQ(line->getTable(), "invoiceline");

    // Declared as a VIEW, defined as a class: the flags of the declaration.
    const NDdQyxRef view = cls("InvoiceView");
    EXPECT_FALSE(view->hasBody());
    EXPECT_TRUE(view->isView());
    EXPECT_FALSE(view->hasClassId());
    EXPECT_EQ(view->getParent().get(), invoice.get());
    // In a resolution the parent does not collect its sub class.
    EXPECT_EQ(invoice->getSubClasses().getCount(), 0);
    EXPECT_EQ(messages(), "");
}

TEST_F(ManagerTest, ViewDeclarationIsNotResolvedInTheMiddleOfAParse)
{
    // The data file is open during this parse, so a resolution would be possible. It would move
    // the scanner away from the index text, and After, placed last, would then be lost or misread.
    ASSERT_EQ(manager().openFile(fixturePath("index_data.dd")), 1);
    const std::string index = readFile(fixturePath("index.dd")) + "\nDOMAIN After { len = 1; }\n";
    EXPECT_EQ(parse(index), 1) << messages();
    EXPECT_FALSE(cls("InvoiceView")->hasBody());
    EXPECT_EQ(dom("After")->getPropertyValue("len"), "1");  // the parse went on undisturbed
    EXPECT_EQ(messages(), "");
    EXPECT_TRUE(cls("InvoiceView")->isView());
    EXPECT_EQ(cls("InvoiceView")->findAttr("number")->getDomain()->getName(), "PDomInt32");
    EXPECT_EQ(messages(), "");
}

TEST_F(ManagerTest, ResolutionThatCannotTakePlaceLeavesTheElementWithoutBody)
{
    // No file open.
    EXPECT_EQ(parse("QYX C : 10;"), 1);
    EXPECT_EQ(cls("C")->getTable(), "");
    EXPECT_FALSE(cls("C")->hasBody());
    EXPECT_EQ(messages(),
              "Error: QYX 'C' could not be resolved: no datadictionary file open to resolve the element at offset "
              "10\r\n");
    manager().clearMessages();
    // Asked directly, the manager is given no element name, so the message has the bare reason
    // without the QYX 'C' part.
    manager().resolveAt(10);
    EXPECT_EQ(messages(), "Error: no datadictionary file open to resolve the element at offset 10\r\n");
    EXPECT_FALSE(cls("C")->hasBody());

    // Offsets where no element of that name and kind begins: another
    // element, the middle of one, the end of the file.
    const std::string data = readFile(fixturePath("index_data.dd"));
    // The second value skips the four characters of 'QYX ' and points at the name, where no
    // element starts.
    const std::int32_t offsets[] = {offsetOf(data, "QYX InvoiceLine {"), offsetOf(data, "QYX Invoice {") + 4,
                                    static_cast<std::int32_t>(data.size()), 100000};
    for (const std::int32_t offset : offsets) {
        restart();
        // InvoiceLine gets its correct offset in each round. In the first round Invoice points
        // there too, so only a check of the name keeps it from taking the wrong definition.
        const std::string index = "QYX Invoice : " + std::to_string(offset) + ";\nQYX InvoiceLine : " +
                                  std::to_string(offsetOf(data, "QYX InvoiceLine {")) + ";";
        ASSERT_EQ(parse(index), 1) << messages();
        ASSERT_EQ(manager().openFile(fixturePath("index_data.dd")), 1);
        EXPECT_EQ(cls("Invoice")->getTable(), "") << offset;
        EXPECT_FALSE(cls("Invoice")->hasBody()) << offset;
        EXPECT_EQ(messages(), "Error: QYX 'Invoice' could not be resolved: no declared element begins at offset " +
                                  std::to_string(offset) + " of datadictionary file '" +
                                  fixturePath("index_data.dd") + "'\r\n");
        EXPECT_FALSE(cls("InvoiceLine")->hasBody()) << offset;  // nothing else was parsed either
        EXPECT_EQ(cls("InvoiceLine")->getTable(), "invoiceline") << offset;
    }
}

// An element that cannot be resolved is tried once: it answers as an empty
// element from then on, and its failure is one message line, whether the
// index came from memory or from a file.
TEST_F(ManagerTest, FailedResolutionIsTriedAndReportedOnce)
{
    const std::string data = readFile(fixturePath("index_data.dd"));
    // Both elements point at InvoiceLine, which this index does not declare, so neither offset
    // fits.
    const std::string wrong = std::to_string(offsetOf(data, "QYX InvoiceLine {"));
    const std::string index = "QYX Invoice : " + wrong + ";\nDOMAIN Money : " + wrong + ";\n";
    for (const bool fromFile : {false, true}) {
        for (const bool dataOpen : {true, false}) {
            restart();
            const int loaded = fromFile ? manager().parseFile(writeFile("index.dd", index), 0) : parse(index);
            ASSERT_EQ(loaded, 1) << messages();
            if (dataOpen) {
                ASSERT_EQ(manager().openFile(fixturePath("index_data.dd")), 1);
            }
            const std::string label = std::string(fromFile ? "file" : "memory") + (dataOpen ? ", data open" : "");
            const NDdQyxRef invoice = cls("Invoice");
            // Repeated rounds show that the failure is remembered: 4 rounds of 4 reads and a write
            // yield one message line, and the dropped table name does not turn up in the next
            // getTable.
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(invoice->getTable(), "") << label;
                EXPECT_EQ(invoice->getAttrs().getCount(), 0) << label;
                EXPECT_TRUE(invoice->findAttr("number").isEmpty()) << label;
                EXPECT_EQ(invoice->getPropertyValue("len"), "") << label;
                invoice->setTable("t");  // dropped
            }
            EXPECT_FALSE(invoice->hasBody()) << label;
            // Each message ends in one line break, so counting breaks counts messages.
            EXPECT_EQ(countOf(messages(), "\r\n"), 1) << label << "\n" << messages();
            EXPECT_NE(messages().find("Error: QYX 'Invoice' could not be resolved: "), std::string::npos)
                << label << "\n" << messages();
            // Another element fails on its own, with its own line.
            EXPECT_FALSE(dom("Money")->isPrimitive());
            // isPrimitive has already used up the one attempt, so this lookup adds no line and the
            // total stays at 2.
            EXPECT_EQ(dom("Money")->getPropertyValue("len"), "");
            EXPECT_EQ(countOf(messages(), "\r\n"), 2) << label << "\n" << messages();
            EXPECT_EQ(countOf(messages(), "Error: DOMAIN 'Money' could not be resolved: "), 1) << messages();
        }
    }
}

TEST_F(ManagerTest, BufferParseAfterAResolutionStartsAfresh)
{
    loadIndex();
    EXPECT_EQ(cls("Invoice")->getTable(), "invoice");  // the scanner now holds the file's next lines
    // Text left in the scanner has to be dropped before the memory buffer is read; otherwise the
    // file's following definitions would be parsed as well.
    EXPECT_EQ(parse("DOMAIN Fresh { len = 3; }"), 1) << messages();
    EXPECT_EQ(dom("Fresh")->getPropertyValue("len"), "3");
    EXPECT_EQ(cls("InvoiceLine")->getState(), DD_STATE_NO_BODY);  // not parsed from the file's rest
    EXPECT_EQ(messages(), "");
    // The memory parse left the data file open, so a later element still resolves from it.
    EXPECT_EQ(cls("InvoiceLine")->getTable(), "invoiceline");
}

TEST_F(ManagerTest, SecondOpenFileIsTheOneResolvedFrom)
{
    // Both files define C at offset 0, so just the table name tells which one was read.
    const std::string first = writeFile("first.dd", "QYX C { TABLE first; }\n");
    const std::string second = writeFile("second.dd", "QYX C { TABLE second; }\n");
    ASSERT_EQ(parse("QYX C : 0;"), 1);
    ASSERT_EQ(manager().openFile(first), 1);
    ASSERT_EQ(manager().openFile(second), 1);
    EXPECT_EQ(NDdParseInput::getPath(), second);
    EXPECT_EQ(cls("C")->getTable(), "second");
}

TEST_F(ManagerTest, WarningsFailAFileParse)
{
    // The same data that resolves silently elsewhere fails here, because a full parse reports its
    // warnings and the result becomes 0. The elements are kept all the same.
    EXPECT_EQ(manager().parseFile(fixturePath("index_data.dd"), 0), 0);
    EXPECT_NE(messages().find("Warning: chunksize must be zero or positive"), std::string::npos) << messages();
    EXPECT_NE(messages().find("Warning: unknown property 'foo'"), std::string::npos);
    EXPECT_NE(messages().find("Warning: property 'format' should not be concatenating"), std::string::npos);
    EXPECT_EQ(cls("Invoice")->getTable(), "invoice");
}

// A default or validation that reads as a token but is none checks
// nothing; the dictionary still compiles, and the listing says so at the
// value. Known tokens and the texts read by the attributes and the client
// are silent.
TEST_F(ManagerTest, ATokenThatIsNoneCompilesWithAWarningAtItsValue)
{
    const std::string path = writeFile("fees.dd",
                                       "// Fees\n"
                                       "DOMAIN Fee {\n"
                                       "\tPARENT PDomBCD; precision = 8; scale = 2;\n"
                                       "\tvalidation = \"N_BCD_RANG#0;999999\";\n"
                                       "}\n"
                                       "DOMAIN Count { PARENT PDomInt32; validation += \"N_INT_RANGE#1\"; default = \"N_NIL\"; }\n"
                                       "DOMAIN Good { PARENT PDomInt32; validation += \"N_INT_RANGE#1;9\"; default = 1; }\n"
                                       "QYX Invoice { TABLE invoice; ATTR fee { DOMAIN Fee; default = \"N_VB#fee\"; } }\n");
    // This kind of warning leaves the result at 1, unlike the warnings that index_data.dd
    // produces.
    ASSERT_EQ(manager().parseFile(path, 0), 1) << messages();
    const std::string expected =
        "4:\t\tvalidation = \"N_BCD_RANG#0;999999\";\n"
        "  \t\t             ^\r\n"
        "  \t\t             Warning: validation 'N_BCD_RANG#0;999999' names no known token; every value passes "
        "unchecked\r\n"
        "6:\tDOMAIN Count { PARENT PDomInt32; validation += \"N_INT_RANGE#1\"; default = \"N_NIL\"; }\n"
        "  \t" + std::string(47, ' ') + "^" + std::string(26, ' ') + "^\r\n"
        "  \t" + std::string(47, ' ') + "Warning: validation 'N_INT_RANGE#1' names no known token; "
        "every value passes unchecked\r\n"
        "  \t" + std::string(74, ' ') + "Warning: default 'N_NIL' names no "
        "known token; the default value is that text\r\n";
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(dom("Fee")->getPropertyValue("validation"), "N_BCD_RANG#0;999999");
    EXPECT_EQ(cls("Invoice")->getTable(), "invoice");
}

TEST_F(ManagerTest, OpenFileParseStartsAtTheTopAfterAResolution)
{
    const std::string text = readFile(fixturePath("all_clauses.dd"));
    ASSERT_EQ(manager().openFile(fixturePath("all_clauses.dd")), 1);
    // The failed resolution has already moved the reading position into the file. parseOpenFile
    // must go back to the start, or the first element, PDomChar, would be missing.
    manager().resolveAt(offsetOf(text, "QYX Party {"));  // nothing declared there
    EXPECT_NE(messages().find("Error: no declared element begins at offset"), std::string::npos);
    manager().clearMessages();
    EXPECT_EQ(manager().parseOpenFile(1), 1) << messages();
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(dom("PDomChar")->getState(), DD_STATE_INDEXED);  // the first element of the file
    EXPECT_EQ(cls("Party")->getState(), DD_STATE_INDEXED);
    // The mode is a global, so it has to be off again once the index run is over, or it would
    // affect the next parse.
    EXPECT_FALSE(ddDeclarationMode);
    EXPECT_TRUE(NDdParseInput::isFileOpen());  // open until the next open or a file parse
}

// A damaged dictionary gives a listing, never a fault: every prefix of the
// fixture, and the fixture with one character dropped at many places.
TEST_F(ManagerTest, TruncatedDictionariesGiveListings)
{
    const std::string text = readFile(fixturePath("all_clauses.dd"));
    // Guards against an empty or tiny text, with which the loop below would prove little.
    ASSERT_GT(text.size(), 1000u);
    int failed = 0;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        restart();
        const std::string prefix = text.substr(0, cut);
        const int result = parse(prefix);
        if (result == 0) {
            ++failed;
            EXPECT_NE(messages(), "") << "cut at " << cut;
        } else {
            EXPECT_EQ(messages(), "") << "cut at " << cut;
        }
        // This mode is global too, so a parse that broke off must not leave it on.
        EXPECT_FALSE(ddOnDemandMode);
    }
    // A parser that accepted nearly everything without a message would pass the checks above; more
    // than half of the cuts have to fail.
    EXPECT_GT(failed, static_cast<int>(text.size()) / 2);
    restart();
    // The whole text parses after all those failures, so none of them left a state that restart
    // does not clear.
    EXPECT_EQ(parse(text), 1) << messages();
}

TEST_F(ManagerTest, DamagedDictionariesGiveListings)
{
    const std::string text = readFile(fixturePath("all_clauses.dd"));
    for (std::size_t at = 0; at < text.size(); at += 7) {
        restart();
        std::string damaged = text;
        damaged.erase(at, 1);
        const int result = parse(damaged);
        // A dropped blank or a letter of a name can leave a valid dictionary, so success is
        // allowed; a failure without a message is not.
        EXPECT_TRUE(result == 1 || messages() != "") << "dropped " << at;
    }

    // From files, where the listing shows the lines.
    for (std::size_t cut = 7; cut < text.size(); cut += 97) {
        restart();
        const std::string path = writeFile("cut.dd", text.substr(0, cut));
        if (manager().parseFile(path, 0) == 0) {
            EXPECT_NE(messages(), "") << "cut at " << cut;
        }
    }
}

TEST_F(ManagerTest, ExampleDictionaryCompiles)
{
    ASSERT_EQ(manager().parseFile(ddtest::examplePath("prelude.dd"), 0), 1) << messages();
    // Parsed with no restart between, so both files add to one root.
    ASSERT_EQ(manager().parseFile(ddtest::examplePath("orders.dd"), 0), 1) << messages();
    EXPECT_EQ(messages(), "");
    for (const char* name : {"Customer", "Address", "Article", "Order", "OrderLine"}) {
        ASSERT_TRUE(cls(name)) << name;
        EXPECT_TRUE(cls(name)->isPersistent()) << name;
        EXPECT_GT(cls(name)->getAttrs().getCount(), 0) << name;
        bool hasKey = false;
        const NDdAttrIter attrs = cls(name)->getAttrs();
        for (int i = 0; i < attrs.getCount(); ++i) {
            // Keeps the result once a key is found, so one key attribute is enough; the loop still
            // runs on to check the state of each domain.
            hasKey = hasKey || attrs.getAt(i)->isKey();
            EXPECT_EQ(attrs.getAt(i)->getDomain()->getState(), DD_STATE_DEFINED) << name;
        }
        EXPECT_TRUE(hasKey) << name;
    }
    const NDdQyxIter classes = root()->getClasses();
    int views = 0;
    for (int i = 0; i < classes.getCount(); ++i) {
        EXPECT_EQ(classes.getAt(i)->getState(), DD_STATE_DEFINED) << classes.getAt(i)->getName();
        if (classes.getAt(i)->isView()) ++views;
    }
    EXPECT_EQ(views, 1);
    const NDdRefRef lines = cls("Order")->findRef("lines");
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->getRefClass().get(), cls("OrderLine").get());
    EXPECT_EQ(lines->getDeleteRule(), 1);
    EXPECT_TRUE(lines->isContainer());
    // The two references have different rules, 1 and 2, so a fixed default could not pass both
    // checks.
    EXPECT_EQ(cls("Customer")->findRef("orders")->getDeleteRule(), 2);
}

}  // namespace
