// Attribute and method statuses of a business-object base on the example's
// order lines: the words live in the object server and are read back from
// there; names without an attribute, and every name without a current
// object, keep their records in the base. Each behaviour runs early-bound
// and late-bound.
#include <filesystem>
#include <fstream>

#include "base_support.h"
#include "status_support.h"

namespace {

using namespace qyx::test;

// Bits 16 and 17 of a status word. `plain` is both together, 0x10000 | 0x20000 = 0x30000: valid
// and enabled, with no other bit set.
constexpr std::int32_t valid = 0x10000;
constexpr std::int32_t enabled = 0x20000;
constexpr std::int32_t plain = 0x30000;

// The number an error of the layer answers.
std::int32_t layerError(HRESULT hr) { return numberOf(hr) & 0x7FFFFFFF; }

// Exists to give the parameterised tests a suite name; the databases they run on are listed at the
// end.
class Statuses : public OrderLayer {};

// "Print" is no attribute of the order line, so its status is kept in a record of the base, and
// the attribute members and the method members both work on that record.
TEST_P(Statuses, AButtonGetsARecordThatAnswersForItsName)
{
    // The early-bound pass takes position 1 and the late-bound pass position 2, so the second one
    // starts on a line the first has not touched.
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        std::int32_t status = 0;
        // Reading is enough to make the record, which starts out valid and enabled.
        ASSERT_EQ(m.getAttributeStatus("Print", status), S_OK);
        EXPECT_EQ(status, plain);
        ObjectRef<ObjectDictionary> methods;
        line->base().get_myMethods(methods.out());
        ASSERT_TRUE(methods) << "the record is made with myMethods";
        VARIANT_BOOL exists = VARIANT_FALSE;
        Bstr key("print");
        methods->exists(key, &exists);
        EXPECT_TRUE(truth(exists)) << "keys compare without regard to case";
        // The record answers late-bound, as attaching reads it.
        ObjectRef<IDispatch> record;
        methods->item(key, record.out());
        ASSERT_TRUE(record);
        VariantValue answer;
        // Id is called as a method and methodStatus is read as a property, so the record has to
        // answer both kinds of late-bound access.
        ASSERT_EQ(lateBound(record.get(), "Id", DISPATCH_METHOD, {}, answer.out()), S_OK);
        EXPECT_EQ(textOf(answer.get()), "Print");
        ASSERT_EQ(lateBound(record.get(), "methodStatus", DISPATCH_PROPERTYGET, {}, answer.out()), S_OK);
        EXPECT_EQ(longOf(answer.get()), plain);

        // Adding sets bits and leaves the others alone: 0x30000 becomes 0x30100. Adding 0 further
        // down changes nothing.
        ASSERT_EQ(m.addMethodStatus("Print", 0x100), S_OK);
        ASSERT_EQ(m.getAttributeStatus("Print", status), S_OK);
        EXPECT_EQ(status, plain | 0x100);
        ASSERT_EQ(m.addMethodStatus("Print", 0), S_OK);
        ASSERT_EQ(m.getMethodStatus("Print", status), S_OK);
        EXPECT_EQ(status, plain | 0x100);

        bool truthValue = false;
        ASSERT_EQ(m.isValid("Print", truthValue), S_OK);
        EXPECT_TRUE(truthValue);
        // Taking away 0x20000 leaves 0x10100, so the button is disabled but still valid and keeps
        // its added bit.
        ASSERT_EQ(m.subMethodStatus("Print", enabled), S_OK);
        ASSERT_EQ(m.isEnabled("Print", truthValue), S_OK);
        EXPECT_FALSE(truthValue);
        ASSERT_EQ(m.getMethodStatus("Print", status), S_OK);
        EXPECT_EQ(status, valid | 0x100);

        // A button is enabled and disabled through its record too.
        ASSERT_EQ(m.enable("Print"), S_OK);
        ASSERT_EQ(m.isEnabled("Print", truthValue), S_OK);
        EXPECT_TRUE(truthValue);
        ASSERT_EQ(m.setInvalid("Print"), S_OK);
        ASSERT_EQ(m.isValid("Print", truthValue), S_OK);
        EXPECT_FALSE(truthValue);
    }
}

// The statuses are set before anything is attached, so even the names of real attributes go to
// records. The attach then shows which source answers for a name that has both.
TEST_P(Statuses, WithoutACurrentObjectEveryNameKeepsARecordThatOutlivesTheAttach)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = top("OrderLine");
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        // Each call clears one bit of a fresh record holding 0x30000: setInvalid leaves 0x20000,
        // disable leaves 0x10000.
        ASSERT_EQ(m.setInvalid("price"), S_OK);
        ASSERT_EQ(m.disable("quantity"), S_OK);
        // Without a name: the record of the empty text.
        ASSERT_EQ(m.disable(), S_OK);
        std::int32_t status = 0;
        struct Case {
            const char* name;
            std::int32_t status;
        };
        for (const Case& c : {Case{"price", enabled}, Case{"quantity", valid}, Case{"", valid}}) {
            ASSERT_EQ(m.getMethodStatus(c.name, status), S_OK);
            EXPECT_EQ(status, c.status) << "\"" << c.name << "\"";
        }
        // Brings back only the record of the empty name, from 0x10000 to 0x30000; "price" is still
        // invalid afterwards.
        ASSERT_EQ(m.enable(), S_OK);
        ASSERT_EQ(m.getMethodStatus("", status), S_OK);
        EXPECT_EQ(status, plain);
        ASSERT_EQ(m.getAttributeStatus("price", status), S_OK);
        EXPECT_EQ(status, enabled);

        // Each pass attaches a different stored line, so the word read below was not changed by
        // the other pass.
        const ObjectRef<IDispatch> object = storedLine(1, position++);
        ASSERT_EQ(attach(line->face(), object.get()), S_OK);
        // The record wins over the attribute, which the object server keeps
        // valid.
        ASSERT_EQ(m.getAttributeStatus("price", status), S_OK);
        EXPECT_EQ(status, enabled);
        // setInvalid reached the record only, so the attribute's own word still has its valid bit,
        // and the two sources really differ here.
        EXPECT_NE(word(line->base(), "price") & valid, 0);
        // An attribute without a record answers its word.
        ASSERT_EQ(m.getAttributeStatus("article", status), S_OK);
        EXPECT_EQ(status, word(line->base(), "article"));
    }
}

TEST_P(Statuses, ValidityAndEnablingOfAnAttributeLiveInTheObjectServer)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        BmBaseClass& base = line->base();
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        // One change and what must hold after it: `bit` of the attribute's word is set or clear,
        // as `set` says.
        struct Step {
            const char* what;
            std::function<HRESULT()> change;
            const char* attribute;
            std::int32_t bit;
            bool set;
        };
        // The order matters, since each step starts from the state the one before it left.
        // Disabling twice shows that the second call does not switch the bit back. The last two
        // steps name no attribute and are checked on "price", as one of those they must reach.
        const std::vector<Step> steps{
            {"setInvalid", [&] { return m.setInvalid("price"); }, "price", valid, false},
            {"setValid", [&] { return m.setValid("price"); }, "price", valid, true},
            {"disable", [&] { return m.disable("quantity"); }, "quantity", enabled, false},
            {"disable again", [&] { return m.disable("quantity"); }, "quantity", enabled, false},
            {"enable", [&] { return m.enable("quantity"); }, "quantity", enabled, true},
            {"disable all", [&] { return m.disable(); }, "price", enabled, false},
            {"enable all", [&] { return m.enable(); }, "price", enabled, true},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            ASSERT_EQ(s.change(), S_OK);
            EXPECT_EQ((word(base, s.attribute) & s.bit) != 0, s.set);
            // Starts as the opposite of what is expected, so a member that succeeds without
            // writing its answer is caught.
            bool answer = !s.set;
            ASSERT_EQ(s.bit == valid ? m.isValid(s.attribute, answer) : m.isEnabled(s.attribute, answer), S_OK);
            EXPECT_EQ(answer, s.set);
            std::int32_t status = 0;
            ASSERT_EQ(m.getAttributeStatus(s.attribute, status), S_OK);
            // The base has to answer the whole word of the object server, not just the bit that
            // was changed.
            EXPECT_EQ(status, word(base, s.attribute));
        }
    }
}

TEST_P(Statuses, AWrittenWordKeepsItsUserBitsAndIsTestedBitByBit)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        // Writes 0x30004, that is, valid and enabled with one user bit.
        ASSERT_EQ(m.setAttributeStatus("price", plain | 0x4), S_OK);
        EXPECT_EQ(word(line->base(), "price"), plain | 0x4);
        struct Case {
            std::int32_t bits;
            bool has;
        };
        // One shared bit is enough: 0x30004 & 0xC is 4, so 0xC answers true although 0x8 is not
        // set. Asking for no bits answers false.
        for (const Case& c : {Case{0x4, true}, Case{0x8, false}, Case{0xC, true}, Case{valid, true}, Case{0, false}}) {
            bool has = !c.has;
            ASSERT_EQ(m.hasAttributeStatus("price", c.bits, has), S_OK);
            EXPECT_EQ(has, c.has) << std::hex << c.bits;
        }
        // Writing replaces the word rather than adding to it, so the user bit 0x4 is gone
        // afterwards.
        ASSERT_EQ(m.setAttributeStatus("price", plain), S_OK);
        EXPECT_EQ(word(line->base(), "price"), plain);
    }
}

TEST_P(Statuses, AnAttributeMemberWithoutACurrentObjectRaises11004WithTheObjectId)
{
    // With asserting on, each refused call also shows a message box, whose text is compared below.
    layerState().asserting = true;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = top("OrderLine");
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        // Read for each new base, since both the box and the stacked error must name this very
        // object.
        const std::string id = readText([&](BSTR* t) { return line->base().get_objectId(t); });
        bool answer = false;
        struct Case {
            const char* member;
            std::function<HRESULT()> call;
        };
        // getAttributeStatus is not among them: without a current object it answers from a record
        // instead of failing. The lambdas hold references to this pass's variables, so they must
        // be called within it.
        const std::vector<Case> cases{
            {"setAttributeStatus", [&] { return m.setAttributeStatus("price", plain); }},
            {"hasAttributeStatus", [&] { return m.hasAttributeStatus("price", valid, answer); }},
            {"isValid", [&] { return m.isValid("price", answer); }},
            {"isEnabled", [&] { return m.isEnabled("price", answer); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.member);
            // The boxes and the error stack are emptied before each call, so the single entry
            // expected in each can only come from this member.
            boxes->shown.clear();
            app->errorStack()->clearAllErrors();
            EXPECT_EQ(layerError(c.call()), 11004);
            const std::vector<std::string> texts = boxes->texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0],
                      "Assertion failed: BmBase::" + std::string(c.member) + ": Only allowed with VxDataObject " + id);
            const std::vector<StackEntry> stack = stackEntries(*app->errorStack());
            ASSERT_EQ(stack.size(), 1u);
            EXPECT_EQ(stack[0].number, 11004);
            EXPECT_NE(stack[0].text.find(id), std::string::npos) << stack[0].text;
        }
    }
}

// Unlike getAttributeStatus, these two members make no record for an unknown name, so the call
// fails with the object server's error.
TEST_P(Statuses, NamesWithoutAnAttributeRaise10039WhereNoRecordStandsIn)
{
    std::int32_t position = 1;
    for (const bool late : {false, true}) {
        ObjectRef<StatusBusiness> line = this->line(1, position++);
        Members m(line->face(), late);
        SCOPED_TRACE(m.binding());
        bool answer = false;
        for (const auto& call : std::vector<std::function<HRESULT()>>{
                 [&] { return m.hasAttributeStatus("Print", 1, answer); },
                 [&] { return m.setAttributeStatus("Print", plain); }}) {
            // Without this, stack[0] of the second call would still be the entry of the first.
            app->errorStack()->clearAllErrors();
            EXPECT_EQ(layerError(call()), 10039);
            const std::vector<StackEntry> stack = stackEntries(*app->errorStack());
            ASSERT_FALSE(stack.empty());
            EXPECT_EQ(stack[0].errorId, "FW:10039") << "the object server's error object";
        }
        ObjectRef<ObjectDictionary> methods;
        line->base().get_myMethods(methods.out());
        // A null dictionary shows that neither failed call created records on the way.
        EXPECT_FALSE(methods) << "no record was made";
    }
}

TEST_P(Statuses, WritingTheErrorBitCountsIntoTheMastersErrorCountOnceEachWay)
{
    ObjectRef<StatusBusiness> line = this->line(1, 1);
    ASSERT_EQ(line->face().beginTransaction(), S_OK);
    Members m(line->face(), false);
    // Starts at a value no count can have, so a call that leaves it unwritten does not pass for 0.
    std::int32_t count = -1;
    ASSERT_EQ(line->face().get_errorCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    struct Step {
        std::int32_t word;
        std::int32_t count;
    };
    // The count follows changes of bit 0x100000, not writes. Setting it gives 1, and writing the
    // same word again, or with the extra bit 0x4, keeps it at 1. Clearing it gives 0, and a second
    // clearing does not go below that.
    for (const Step& s : {Step{plain | 0x100000, 1}, Step{plain | 0x100000, 1}, Step{plain | 0x100004, 1},
                          Step{plain, 0}, Step{plain, 0}}) {
        ASSERT_EQ(m.setAttributeStatus("price", s.word), S_OK);
        ASSERT_EQ(line->face().get_errorCount(&count), S_OK);
        EXPECT_EQ(count, s.count) << std::hex << s.word;
    }
}

// Switches a class just over the limit as a whole, first without a form and then with one
// registered, and checks that the refusal leaves the attributes untouched.
TEST_P(Statuses, AClassOfMoreThan256AttributesIsSwitchedAsAWholeOnlyWhileNoFormWatches)
{
    // A class of 257 attributes, known to the dictionary only: a scratch
    // object of it needs no table.
    const std::filesystem::path file = folders->root() / "wide.dd";
    {
        // The block ends the stream's life, which closes the file, so the whole text is written
        // before addDictionary is given its path.
        std::ofstream out(file);
        out << "QYX Wide {\n\tTABLE wide;\n\tATTR id { KEY; DOMAIN PDomInt32; }\n";
        // Writes a1 to a256, which together with id makes 257 attributes, one more than 256.
        for (int i = 1; i < 257; ++i) out << "\tATTR a" << i << " { DOMAIN PDomInt32; }\n";
        out << "}\n";
    }
    ASSERT_EQ(sessionCall("addDictionary", {textArg(file.string()).release()}), S_OK) << server->trace();
    ObjectRef<StatusBusiness> wide = top("Wide");
    VariantValue scratch;
    ASSERT_EQ(sessionCall("getObject", {textArg("Wide").release()}, scratch.out()), S_OK);
    // The pointer is borrowed from `scratch`, which keeps its own reference until the test ends.
    ASSERT_EQ(attach(wide->face(), scratch.get().pdispVal), S_OK);
    Members m(wide->face(), false);
    ASSERT_EQ(m.disable(), S_OK);
    // The last attribute is checked, so a switch that stopped early would show.
    EXPECT_EQ(word(wide->base(), "a256") & enabled, 0);
    ASSERT_EQ(m.enable(), S_OK);
    auto form = newForm<ViewForm>();
    // One watching form is enough for the same call that has just succeeded to be refused.
    ASSERT_EQ(m.registerNotify(form.get()), S_OK);
    EXPECT_EQ(layerError(m.disable()), 10088);
    EXPECT_NE(word(wide->base(), "a1") & enabled, 0) << "refused before anything changed";
    // Taken off again while the form still exists.
    ASSERT_EQ(m.deRegisterNotify(form.get()), S_OK);
}

// Runs each test of the suite once per database; databaseName supplies the ending that tells the
// two runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Databases, Statuses, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
