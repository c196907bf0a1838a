// The migration script through the real /usr/bin/perl on the fixtures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "classmover_support.h"

namespace qyx::classmover::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test its own copy of the project and a script whose base is already read, which the
// migration calls rely on. The lines the script prints pile up in run over several calls, so a
// test that checks the output of one call clears it first.
class Script : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.copyProject();
        run.call("readBmBase", fixture("classmover.dat"));
        // Reading the base reports the one declaration it leaves out. The output is cleared
        // afterwards so that the tests start without this line.
        EXPECT_THAT(run.out, ElementsAre("skip: Public Function internalId() As Long"));
        run.clear();
    }
    TempDir dir;
    ScriptRun run;
};

// Each class rewritten as a whole against the expected file: the old block
// dropped (also one without its end line, with everything after it), the
// class's own members kept and not generated (letter case counts, a
// Non-Virtual one does not count), continuations joined, the members sorted
// by their declarations, with descriptions, help ids and the value-type rule.
TEST_F(Script, RewritesEachClassByteForByte)
{
    struct Case {
        const char* module;
        std::vector<std::string> output;
    };
    // Order has a getParent of its own, which is reported as skipped between the opening line and
    // the backup line. Customer has nothing to skip and gives just these two.
    const Case cases[] = {
        {"Order", {"Updating " + dir / "cls/Order.cls", "skip: Public Function getParent() As BmBase",
                   dir / "cls/Order.cls --> " + dir / "cls/Order.bak"}},
        {"Customer", {"Updating " + dir / "cls/Customer.cls", dir / "cls/Customer.cls --> " + dir / "cls/Customer.bak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const std::string path = dir / ("cls/" + std::string(c.module) + ".cls");
        // Read before the call, because the call replaces the file. The backup is compared with
        // this text at the end of the round.
        const std::string before = readFile(path);
        run.clear();
        run.call("doUpdateFile", path);
        EXPECT_EQ(run.out, c.output);
        EXPECT_TRUE(run.err.empty());
        EXPECT_EQ(readFile(path), readFile(fixture("expected/" + std::string(c.module) + ".cls")));
        EXPECT_EQ(readFile(dir / ("cls/" + std::string(c.module) + ".bak")), before);
    }
}

TEST_F(Script, TheGeneratedMembersFollowTheRules)
{
    const std::string path = dir / "cls/Order.cls";
    run.call("doUpdateFile", path);
    const std::string text = readFile(path);
    // One sample for each form of forwarding: a value is assigned plainly, an object with Set, a
    // sub is run through Call. Object variables get a Property Set and value variables a Property
    // Let. In setPair the first argument comes out as an empty place before the comma.
    for (const char* expected : {
             "    getName = myBmBase.getName(aKey, bFlag)\r\n",
             "    Set getParent = myBmBase.getParent\r\n",
             "    Set getRoot = myBmBase.getRoot\r\n",
             "    getList = myBmBase.getList\r\n",
             "    Call myBmBase.refresh\r\n",
             "    Call myBmBase.setPair(, b)\r\n",
             "Public Property Set myParent(aParent As BmBase)\r\n",
             "    Set myBmBase.myParent = aParent\r\n",
             "Public Property Let myCount(aCount As Long)\r\n    myBmBase.myCount = aCount\r\n",
             "' The name\r\n' of a key\r\n",
         }) {
        EXPECT_THAT(text, HasSubstr(expected));
    }
    // internalId is the declaration the fixture saw skipped while the base was read. The two Set
    // texts for myCount would mean that a Long was treated as an object.
    for (const char* absent : {"internalId", "hidden", "isValid", "Set myBmBase.myCount", "Set myCount"})
        EXPECT_THAT(text, Not(HasSubstr(absent)));
    // Functions before subs before the lower-case variables.
    EXPECT_LT(text.find("Public Function getRoot"), text.find("Public Sub refresh"));
    // By the generated text "Property" would come before "Sub". The variables come last because
    // the small m of myCount sorts after the capital S of Sub.
    EXPECT_LT(text.find("Public Sub setTitle"), text.find("Public Property Get myCount"));
    EXPECT_LT(text.find("Public Property Get myParent"), text.find("Public Property Get theName"));
}

TEST_F(Script, ASecondMigrationGivesTheSameTextAndTheSecondBackupHoldsTheFirstResult)
{
    const std::string path = dir / "cls/Order.cls";
    run.call("doUpdateFile", path);
    const std::string first = readFile(path);
    // The second run meets the block the first one generated and has to replace it, not add
    // another. It also writes over Order.bak, so after two runs the text from before the first
    // migration is no longer in the backup.
    run.call("doUpdateFile", path);
    EXPECT_EQ(readFile(path), first);
    EXPECT_EQ(readFile(dir / "cls/Order.bak"), first);
}

TEST_F(Script, FilesThatAreNoBusinessClassOrCannotBeOpenedStayUntouched)
{
    const std::string helper = dir / "cls/Helper.cls";
    const std::string before = readFile(helper);
    // This file would appear if Perl took a path for a command or a redirection.
    const std::string injected = dir / "x";
    struct Case {
        std::string path, line;
    };
    // Perl's two-argument open runs a command for a leading or trailing "|" and creates a file for
    // a leading ">". Here such a path has to count as a plain file name that does not exist, and
    // be reported exactly as given.
    const Case cases[] = {
        {helper, "Not a Bm class: " + helper},
        {dir / "cls/Missing.cls", "Cannot open " + dir / "cls/Missing.cls"},
        {"|touch " + injected, "Cannot open |touch " + injected},
        {"touch " + injected + "|", "Cannot open touch " + injected + "|"},
        {">" + injected, "Cannot open >" + injected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        run.clear();
        run.call("doUpdateFile", c.path);
        // A single line for each case also shows that no "Updating" line came before the refusal.
        EXPECT_THAT(run.out, ElementsAre(c.line));
    }
    EXPECT_EQ(readFile(helper), before);
    EXPECT_FALSE(fs::exists(injected));
    // Helper.cls can be opened and is refused for its content, so the decision falls before a
    // backup is made.
    EXPECT_FALSE(fs::exists(dir / "cls/Helper.bak"));
}

TEST_F(Script, SavingIntoAMissingFolderStopsWithoutABackupLine)
{
    const std::string path = dir / "missing/A.cls";
    try {
        // save takes the path first and the text after it. The failure reaches the caller as a
        // ScriptError, unlike an unreadable class file, which gives just an output line.
        run.perl.callSub("save", {path, "line\n"});
        FAIL() << "saved";
    } catch (const ScriptError& e) {
        EXPECT_THAT(e.description(), HasSubstr("Cannot write \"" + path + "\""));
    }
    EXPECT_TRUE(run.out.empty());
}

TEST_F(Script, SavingKeepsTheBackupAndWritesCrLfAfterEveryLine)
{
    // The path is passed with a "\", while the reported line and the files on disk use "/", so
    // save converts it before it does anything with it.
    const std::string path = dir / "cls\\Note.txt";
    writeFile(dir / "cls/Note.txt", "old\n");
    // Line ends are set by line and not by argument: "two\nthree\n" becomes two lines, and "four"
    // gets an end it did not have. The backup keeps the bare "\n" of the old file.
    run.perl.callSub("save", {path, "one\n", "two\nthree\n", "four"});
    EXPECT_THAT(run.out, ElementsAre(dir / "cls/Note.txt --> " + dir / "cls/Note.bak"));
    EXPECT_EQ(readFile(dir / "cls/Note.txt"), "one\r\ntwo\r\nthree\r\nfour\r\n");
    EXPECT_EQ(readFile(dir / "cls/Note.bak"), "old\n");
}

TEST_F(Script, PathHelpers)
{
    struct Case {
        const char* sub;
        std::vector<std::string> args;
        const char* result;
    };
    // ".*" takes off just the last extension, so Order.tar.gz becomes Order.tar, while a literal
    // suffix has to match: ".bas" leaves Order.cls whole. A bare name has the folder ".", which is
    // why its backup is "./Order.old". Without a second argument the backup ends in ".bak".
    const Case cases[] = {
        {"basename", {"/a/b/Order.cls"}, "Order.cls"},
        {"basename", {"/a/b/Order.cls", ".*"}, "Order"},
        {"basename", {"/a/b/Order.cls", ".cls"}, "Order"},
        {"basename", {"/a/b/Order.cls", ".bas"}, "Order.cls"},
        {"basename", {"Order.tar.gz", ".*"}, "Order.tar"},
        {"dirname", {"/a/b/Order.cls"}, "/a/b"},
        {"dirname", {"Order.cls"}, "."},
        {"makebackupfile", {"/a/b/Order.cls"}, "/a/b/Order.bak"},
        {"makebackupfile", {"Order.cls", ".old"}, "./Order.old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " " + c.args[0]);
        EXPECT_EQ(run.perl.callSub(c.sub, c.args), c.result);
    }
}

TEST_F(Script, TheProjectListsSortedClassesAndPathsPairwise)
{
    // The folder of the project file is put before the relative paths with the separator it was
    // given with, so both are tried.
    for (const char separator : {'/', '\\'}) {
        SCOPED_TRACE(separator);
        run.clear();
        // Class names arrive on standard output and paths on standard error. That keeps them in
        // two lists, while run.all holds both in the order they came.
        run.call("evalVbpFile", dir.path() + separator + "project.vbp");
        const std::string base = dir.path() + separator;
        EXPECT_THAT(run.out, ElementsAre("Absolute", "Customer", "Helper", "Order", "Remote", "Spaced"));
        // Relative entries get the project's folder in front and keep their own separators. The
        // path starting with "/" and the one starting with a drive stay as they are.
        EXPECT_THAT(run.err, ElementsAre("/nonexistent-classmover/Absolute.cls", base + "cls\\Customer.cls",
                                         base + "cls\\Helper.cls", base + "cls/Order.cls", "C:\\vb\\Remote.cls",
                                         base + "cls\\My"));
        // Pairwise: each name right before its path.
        ASSERT_EQ(run.all.size(), 12u);
        // Names stand at even places and their paths right after them, so the third name, Helper,
        // is at 4 and its path at 5.
        EXPECT_EQ(run.all[4], "Helper");
        EXPECT_EQ(run.all[5], base + "cls\\Helper.cls");
    }
    // The "\"-separated path of a class reaches its file.
    run.clear();
    run.call("doUpdateFile", dir / "cls\\Customer.cls");
    // The message repeats the path as it was passed, with its "\", although the file changed is
    // the one under "/".
    EXPECT_THAT(run.out, Contains("Updating " + dir / "cls\\Customer.cls"));
    EXPECT_EQ(readFile(dir / "cls/Customer.cls"), readFile(fixture("expected/Customer.cls")));
    // The drive path stays as it is and cannot be opened.
    run.clear();
    run.call("doUpdateFile", "C:\\vb\\Remote.cls");
    EXPECT_THAT(run.out, ElementsAre("Cannot open C:\\vb\\Remote.cls"));
    // A project file that cannot be opened fails the call, where a missing class file just prints
    // a line.
    EXPECT_THROW(run.call("evalVbpFile", dir / "none.vbp"), ScriptError);
}

TEST_F(Script, TheBaseIsReadOnce)
{
    // The flag is set: another data file is not read.
    run.call("readBmBase", dir / "missing.dat");
    EXPECT_TRUE(run.out.empty());
    // A new run has its own variables, so its flag is not yet set and the same path now fails.
    ScriptRun fresh;
    try {
        fresh.call("readBmBase", dir / "missing.dat");
        FAIL() << "read";
    } catch (const ScriptError& e) {
        EXPECT_THAT(e.description(), HasSubstr("cannot open " + dir / "missing.dat"));
        EXPECT_EQ(e.source(), "Migration Script BM");
    }
}

// The code and comment of a line: apostrophes inside string literals start
// no comment, and a comment needs a line end.
TEST_F(Script, StrippingTheComment)
{
    // vbStrip returns the code and leaves the comment in the variable $vbComment. The brackets
    // make blanks at the edges and empty parts visible in the result.
    run.perl.defineSub("testStrip", "my $code = vbStrip($_[0]);\r\nreturn \"[$code][$vbComment]\";");
    struct Case {
        const char* line;
        const char* result;
    };
    // Blanks around the code and at the end of the comment go, the one after the apostrophe stays.
    // A doubled quote remains inside its literal, an unclosed literal runs to the end of the line
    // and takes the apostrophe with it, and "a ' b" without a line end stays code.
    const Case cases[] = {
        {"  x = \"it's\" & y ' the note  \n", "[x = \"it's\" & y][ the note]"},
        {"x = \"a\"\"b's\" 'c\n", "[x = \"a\"\"b's\"][c]"},
        {"x = \"open's\n", "[x = \"open's][]"},
        {"a ' b", "[a ' b][]"},
        {"'' {{note\n", "[][' {{note]"},
        {"   \n", "[][]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run.perl.callSub("testStrip", {c.line}), c.result);
    }
}

// The kind each line gets and the fields its parser handler gives.
TEST_F(Script, ClassifyingLines)
{
    // The handlers leave their fields in @vbArgList, starting with the kind, the code and the
    // comment. An empty field still gives its bar, so the number of bars checks the length of the
    // list too.
    run.perl.defineSub("testParse", "vbParseLine('', $_[0]);\r\nreturn join('|', @vbArgList);");
    struct Case {
        const char* line;
        const char* fields;
    };
    // Keywords match in either letter case and without a word end: "Format x" counts as For, and
    // "EndTime = 1" as End with the rest "Time ". After the first three fields a function gives
    // name, scope, result type and then one field for each argument. "As New Thing" gives the type
    // Thing, and doubled quotes in a description stay doubled.
    const Case cases[] = {
        {"If a Then\n", "If|If a Then||a ||||||||"},
        {"If a Then b = 1\n", "IfStatement|If a Then b = 1||a ||b||||||"},
        {"Format x\n", "For|Format x||||||||||"},
        {"EndTime = 1\n", "End|EndTime = 1||Time "},
        {"end if\n", "End|end if||if"},
        {"Wend\n", "End|Wend||"},
        {"Public Function f(ByVal a As Long, b) As String ' c\n", "Function|Public Function f(ByVal a As Long, b) As String| c|f|Public|String|ByVal a As Long|b"},
        {"Sub g()\n", "Sub|Sub g()||g||"},
        {"Property Get p(i As Long) As Variant\n", "Property|Property Get p(i As Long) As Variant||p|Get||Variant|i As Long"},
        {"Attribute f . VB_Description = \"say \"\"hi\"\"\"\n", "Attribute|Attribute f . VB_Description = \"say \"\"hi\"\"\"||f|say \"\"hi\"\""},
        {"Attribute f.VB_HelpID = 42\n", "HelpID|Attribute f.VB_HelpID = 42||f|42|||||||"},
        {"Public x As New Thing\n", "Public|Public x As New Thing||x|Thing|||||||"},
        {"Public y As Long\n", "Public|Public y As Long||y|Long|||||||"},
        {"\n", "Empty|||||||||||"},
        {"exit sub\n", "Exit|exit sub||sub||||||||"},
        {"retry:\n", "label|retry:||retry||||||||"},
        {"x = 1\n", "Default|x = 1|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run.perl.callSub("testParse", {c.line}), c.fields);
    }
    // A continuation is held and joined with the next line.
    EXPECT_EQ(run.perl.callSub("testParse", {"Sub h(a, _\n"}), "Default|x = 1|");
    // The held first half ran no handler, so the call before this one still returned the fields of
    // the last case in the table, "x = 1". Changing that case changes the expectation there. In
    // the joined line the "_" and the indent of the second half are gone.
    EXPECT_EQ(run.perl.callSub("testParse", {"    b)\n"}), "Sub|Sub h(a, b)||h|||a|b");
}

TEST_F(Script, ArgumentHelpers)
{
    // The angle brackets show empty arguments, which would vanish between the bars otherwise.
    run.perl.defineSub("testArgs", "return join('|', map { \"<$_>\" } vbArgLists($_[0]));");
    // Two commas in a row and a blank end each count as an empty argument, so this text gives
    // four. An empty text gives none at all, not one empty argument.
    EXPECT_EQ(run.perl.callSub("testArgs", {" a ,b As Long,, "}), "<a>|<b As Long>|<>|<>");
    EXPECT_EQ(run.perl.callSub("testArgs", {""}), "");
    // The name is the word right before "As", whatever stands in front of it. An argument without
    // "As" gives an empty name.
    for (const auto& [arg, name] : std::vector<std::pair<std::string, std::string>>{
             {"ByVal x As Long", "x"}, {"Optional ByVal flags As Long", "flags"}, {"a", ""}, {"x()", ""}}) {
        EXPECT_EQ(run.perl.callSub("vbArgVar", {arg}), name) << arg;
    }
}

TEST_F(Script, AFailingFallbackStopsTheScript)
{
    // Without its Default handler the prefix "none" has no fallback.
    try {
        // Handler names are built from the prefix and the kind of the line. "x = 1" is of the kind
        // Default, so the script looks for noneDefault, which does not exist, and the error names
        // it.
        run.perl.callSub("vbParseLine", {"none", "x = 1\n"});
        FAIL() << "parsed";
    } catch (const ScriptError& e) {
        EXPECT_THAT(e.description(), HasSubstr("eval failed:"));
        EXPECT_THAT(e.description(), HasSubstr("noneDefault"));
    }
}

}  // namespace
}  // namespace qyx::classmover::test
