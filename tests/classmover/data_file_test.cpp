// classmover.dat: made from the BmBase interface of a type library, read back
// by the script through the real /usr/bin/perl.
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "classmover/data_file.h"
#include "classmover_support.h"
#include "support/programs.h"

namespace qyx::classmover::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Follows the data file through its stages: a type library becomes Visual Basic declarations,
// these are encoded by substituting letters and digits, and the script decodes them to generate
// the members a class lacks. Fixtures pin the exact text, while the build's own file is checked
// against a count taken separately from the parsed library. The helper here splits at CR LF, so a
// bare LF stays inside a line; a last piece without a line end is kept, and a final line end adds
// no empty entry.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            out.push_back(text.substr(from));
            break;
        }
        out.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return out;
}

// Returns a copy, since the parsed library ends with this call. Throwing makes a library without
// the interface fail the calling test at once.
automation::TypeDescription bmBaseOf(const std::string& tlbText)
{
    const auto library = automation::readTypeLibraryText(tlbText);
    if (!library) throw std::runtime_error("no type library");
    for (const auto& t : library->types) {
        if (t.name == "BmBase") return t;
    }
    throw std::runtime_error("no BmBase");
}

TEST(DataFile, WritesTheBaseInterfaceAsVisualBasicSource)
{
    const auto data = makeDataFile(readFile(fixture("bmbase.tlb")));
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->baseMissing);
    // A quote inside a description is doubled, as Visual Basic strings need. A property such as
    // myParent becomes one public variable, whereas isValid gets a separate Get and Let.
    EXPECT_THAT(lines(decodeDataText(data->text)),
                ElementsAre("Public Function getAttribute(ByVal name As String) As Variant",
                            "Attribute getAttribute.VB_Description = \"Reads an attribute\"",
                            "Public Function getName(ByVal aKey As String, bFlag As Boolean) As String",
                            "Attribute getName.VB_Description = \"The \"\"name\"\" of a key\"",
                            "Public Sub refresh()",
                            "Public Sub setFilter(Optional ByVal filter As Variant, ByVal count As Integer)",
                            "Attribute setFilter.VB_Description = \"Sets the filter\"",
                            "Public Function internalId() As Long ' Non-Virtual",
                            "Public Function getChildren() As Collection",
                            "Attribute getChildren.VB_Description = \"The children\"",
                            "Public Function getKeys(ByVal since As Date, ByVal weight As Double) As String()",
                            "Attribute getKeys.VB_Description = \"The keys\"",
                            "Public myParent As BmBase ' The parent", "Public myCount As Long",
                            "Public Property Get isValid() As Boolean",
                            "Attribute isValid.VB_Description = \"Whether the object is valid\"",
                            "Public Property Let isValid(ByVal value As Boolean)",
                            "Public theApp As Object ' The application", "Public Function getOwner() As IUnknown",
                            "Attribute getOwner.VB_Description = \"The owner\""));
    // Only letters and digits are substituted, each of them.
    const std::string encoded = encodeDataText("Public Sub refresh() ' x_9");
    EXPECT_EQ(encoded.size(), 26u);
    EXPECT_EQ(encoded.substr(6, 1), " ");
    EXPECT_EQ(encoded.substr(18, 4), "() '");
    // The positions hold P, u, S, x and 9, so capitals, small letters and a digit are each seen to
    // change. Position 24, the underscore, is left out because it is not substituted.
    for (std::size_t i : {0u, 1u, 7u, 23u, 25u}) EXPECT_NE(encoded[i], "Public Sub refresh() ' x_9"[i]);
    const std::string every = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string mapped = encodeDataText(every);
    // Equal sets mean that the 62 characters map onto themselves without two sharing a target;
    // otherwise decoding could not be unique.
    EXPECT_EQ(std::set<char>(mapped.begin(), mapped.end()), std::set<char>(every.begin(), every.end()));
    EXPECT_EQ(decodeDataText(mapped), every);
}

TEST(DataFile, TheFixtureDataFileIsItsSourceWrittenWithTheTable)
{
    EXPECT_EQ(decodeDataText(readFile(fixture("classmover.dat"))), readFile(fixture("base.bas")));
}

TEST(DataFile, ALibraryWithoutBmBaseGivesAnEmptyFileAndNoLibraryNothing)
{
    // Cutting before the interface leaves text that still parses as a library, which separates an
    // absent BmBase from input that is no library at all.
    const auto data = makeDataFile(readFile(fixture("bmbase.tlb")).substr(0, readFile(fixture("bmbase.tlb")).find("interface BmBase")));
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->baseMissing);
    EXPECT_EQ(data->text, "");
    EXPECT_FALSE(makeDataFile("not a type library"));
}

// Read back by the script: migrating a class with three members of its own
// generates all the others, but the Non-Virtual one and the property
// procedures.
TEST(DataFile, TheScriptReadsItBackAndGeneratesEveryOtherMember)
{
    TempDir dir;
    const auto data = makeDataFile(readFile(fixture("bmbase.tlb")));
    ASSERT_TRUE(data);
    writeFile(dir / "classmover.dat", data->text);
    fs::copy_file(fixture("Small.cls"), dir / "Small.cls");
    ScriptRun run;
    // Must run before doUpdateFile, which is given just the class path and relies on the base
    // members already held by the same script host.
    run.call("readBmBase", dir / "classmover.dat");
    EXPECT_THAT(run.out, ElementsAre("skip: Public Function internalId() As Long"));
    run.clear();
    run.call("doUpdateFile", dir / "Small.cls");
    const std::string text = readFile(dir / "Small.cls");
    // Cuts off the class's own code, so that its handwritten members are not counted as generated.
    // Without the marker, substr throws and the test fails.
    const std::string block = text.substr(text.find("''{{GENERATED"));
    std::vector<std::string> generated;
    for (const std::string& line : lines(block)) {
        const std::size_t eq = line.find(" = myBmBase."), call = line.find("Call myBmBase.");
        // 12 and 14 are the lengths of the two search texts, so what remains is the member with
        // its arguments: "    Call myBmBase.setFilter(filter, count)" gives "setFilter(filter,
        // count)".
        if (eq != std::string::npos) generated.push_back(line.substr(eq + 12));
        if (call != std::string::npos) generated.push_back(line.substr(call + 14));
    }
    // Methods come first and variables after them, each group in alphabetical order, unlike the
    // order in the data file.
    EXPECT_THAT(generated, ElementsAre("getChildren", "getKeys(since, weight)", "getName(aKey, bFlag)", "getOwner",
                                       "setFilter(filter, count)", "myParent", "theApp"));
    EXPECT_THAT(block, HasSubstr("    Call myBmBase.setFilter(filter, count)\r\n"));
    EXPECT_THAT(block, HasSubstr("Public Property Set myParent(aParent As BmBase)\r\n"));
    EXPECT_THAT(block, HasSubstr("' The \"\"name\"\" of a key\r\n"));
}

// The build's data file covers the BmBase interface of the layer's type
// library: one declaration for every method and public variable, and for
// every accessor of another property.
TEST(DataFile, TheBuildsDataFileCoversTheLayersBmBase)
{
    const std::string tlb = readFile(QYX_BIZLAYER_TLB);
    const std::string built = readFile(fs::path(QYX_CLASSMOVER).parent_path().string() + "/classmover.dat");
    const auto data = makeDataFile(tlb);
    ASSERT_TRUE(data);
    EXPECT_EQ(built, data->text);
    // An empty data file is right for a library without the interface, and bmBaseOf would throw on
    // it, so the test ends here.
    if (data->baseMissing) {
        EXPECT_EQ(built, "");
        return;
    }
    const automation::TypeDescription base = bmBaseOf(tlb);
    std::vector<std::string> declarations;
    for (const std::string& line : lines(decodeDataText(built))) {
        // Attribute lines carry descriptions and would spoil the count below.
        if (line.rfind("Attribute ", 0) != 0) declarations.push_back(line);
    }
    std::set<std::string> fields;
    std::size_t expected = 0;
    for (const auto& m : base.members) {
        // A non-method counts as a variable when a capital follows the prefix: myParent does,
        // mystery would not. The size checks guard the index, and the cast is needed because
        // isupper is undefined for negative values.
        const bool field = m.kind != automation::MemberKind::method &&
                           ((m.name.rfind("my", 0) == 0 && m.name.size() > 2 && std::isupper(static_cast<unsigned char>(m.name[2]))) ||
                            (m.name.rfind("the", 0) == 0 && m.name.size() > 3 && std::isupper(static_cast<unsigned char>(m.name[3]))));
        // A variable may appear once per accessor but has one declaration, so repeats are skipped.
        // Other properties count per accessor: reading and writing isValid makes two.
        if (field && !fields.insert(m.name).second) continue;
        ++expected;
        // The leading blank and the ending keep a name from matching inside a longer one: "
        // getName(" is not found in " getNames(".
        const std::string needle = " " + m.name + (field ? " As " : "(");
        EXPECT_TRUE(std::any_of(declarations.begin(), declarations.end(),
                                [&](const std::string& d) { return d.find(needle) != std::string::npos; }))
            << m.name;
    }
    // The search above would miss a surplus declaration, or a lost Let whose Get is still there;
    // the count catches both.
    EXPECT_EQ(declarations.size(), expected);
}

TEST(DataFile, TheGeneratorWritesTheFileOrFails)
{
    TempDir dir;
    EXPECT_EQ(qyx::test::runProgram({QYX_CLASSMOVER_DATA_TOOL, fixture("bmbase.tlb"), dir / "out.dat"}), 0);
    EXPECT_EQ(readFile(dir / "out.dat"), makeDataFile(readFile(fixture("bmbase.tlb")))->text);
    // Input that is no type library must give status 1 and leave no output file behind, not even
    // an empty one.
    writeFile(dir / "broken.tlb", "nothing of the kind\n");
    EXPECT_EQ(qyx::test::runProgram({QYX_CLASSMOVER_DATA_TOOL, dir / "broken.tlb", dir / "other.dat"}), 1);
    EXPECT_FALSE(fs::exists(dir / "other.dat"));
}

}  // namespace
}  // namespace qyx::classmover::test
