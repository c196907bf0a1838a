/*
 * Builds properties from an id and a text, checks which class, sharing and result come out, and
 * then checks the container that holds them. Texts that a standard class takes give one cached
 * object per class and text, while other texts give a new plain NBaProperty whose result kind
 * follows from the id. A property hands out the same result object again and again, so many tests
 * compare addresses and reference counts instead of values. That works only because the fixture
 * empties the caches around each test.
 */
#include "foundation/property.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/property_container.h"
#include "foundation/property_result.h"
#include "foundation/std_property.h"

namespace {

// The helpers are static and keep nothing between calls; the state that tests could share sits in
// the property caches.
class PropertyTest : public ::testing::Test {
protected:
    // Cached properties keep the first result they computed, so one left over from an earlier test
    // could answer with the wrong kind.
    void SetUp() override { cleanupStdProperties(); }
    void TearDown() override { cleanupStdProperties(); }

    // Passes on whatever makeProperty left in the pointer without a null check; the callers
    // dereference it at once.
    static SPtr<NBaProperty> make(std::int32_t id, const std::string& text)
    {
        SPtr<NBaProperty> property;
        makeProperty(id, text, property);
        return property;
    }
    // Uses EXPECT because the ASSERT macros need a function that returns void. A failed call
    // therefore still returns the pointer, possibly empty.
    static SPtr<NBaPropRes> resultOf(const SPtr<NBaProperty>& property)
    {
        SPtr<NBaPropRes> result;
        EXPECT_EQ(property->getResult(result), 0);
        return result;
    }
    // The start text shows whether getString wrote anything: boolean and nil results leave it as
    // it is, and the tests then expect "untouched".
    static std::string textOf(const SPtr<NBaPropRes>& result)
    {
        std::string text = "untouched";
        result->getString(text);
        return text;
    }
    // A null list becomes the single entry "no list", so that it differs from an existing list
    // with no entries, which "N_CONST_SET" without '#' must give.
    static std::vector<std::string> listOf(const SPtr<NBaPropRes>& result)
    {
        const NBaStringList* list = result->getStringArray();
        return list ? list->getArray() : std::vector<std::string>{"no list"};
    }
};

// Each row checks one result through all three readings (type, number and text), including the
// readings that do not belong to its kind, such as getInt32 on a string result, which gives 0.
TEST_F(PropertyTest, PlainPropertiesGiveTheResultKindOfTheirId)
{
    struct Case {
        std::int32_t id;
        const char* text;
        std::int32_t type;
        std::int32_t number;   // getInt32
        const char* asText;    // getString
    };
    // Number texts are read as far as they form a whole number: "  -5" gives -5, "12ab" stops
    // after 12, "+3.5" stops at the dot and "ab" gives 0. The text is then made from the number,
    // so "12ab" reads back as "12". For the key id "2" must become 1 before it is stored, since a
    // boolean result built with 2 answers 0 from getInt32.
    const Case cases[] = {
        {propIdLen, "12", NBaPropRes::typeInt32, 12, "12"},
        {propIdLen, "12ab", NBaPropRes::typeInt32, 12, "12"},
        {propIdLen, "ab", NBaPropRes::typeInt32, 0, "0"},
        {propIdPrecision, "  -5", NBaPropRes::typeInt32, -5, "-5"},
        {propIdScale, "+3.5", NBaPropRes::typeInt32, 3, "3"},
        {propIdChunkSize, "4096", NBaPropRes::typeInt32, 4096, "4096"},
        {propIdKey, "0", NBaPropRes::typeBool, 0, "untouched"},
        {propIdKey, "2", NBaPropRes::typeBool, 1, "untouched"},
        {propIdFormat, "%Y-%m-%d", NBaPropRes::typeString, 0, "%Y-%m-%d"},
        // Texts that no standard class takes fall back to plain properties.
        {propIdNil, "N_GET_ALLOWED", NBaPropRes::typeString, 0, "N_GET_ALLOWED"},
        {propIdNil, "N_NO_SUCH_TOKEN#1", NBaPropRes::typeString, 0, "N_NO_SUCH_TOKEN#1"},
        {propIdDefault, "000", NBaPropRes::typeString, 0, "000"},
        {propIdDefault, "N_CONST_DEFAULT", NBaPropRes::typeString, 0, "N_CONST_DEFAULT"},
        {propIdMandatory, "N_TRUE#1", NBaPropRes::typeString, 0, "N_TRUE#1"},
        {propIdOptimistic, "n_none", NBaPropRes::typeString, 0, "n_none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
        SPtr<NBaProperty> property = make(c.id, c.text);
        // Compares the class itself, not IsKindOf, so an object of a derived standard class would
        // fail here.
        EXPECT_EQ(property->GetRuntimeClass(), QYX_RUNTIME_CLASS(NBaProperty));
        EXPECT_EQ(property->getId(), c.id);
        // The property keeps its text unchanged even where the result drops part of it: "12ab"
        // stays "12ab" although its number is 12.
        EXPECT_EQ(property->getText(), c.text);
        SPtr<NBaPropRes> result = resultOf(property);
        EXPECT_EQ(result->getType(), c.type);
        EXPECT_EQ(result->getInt32(), c.number);
        EXPECT_EQ(textOf(result), c.asText);
    }
}

// Equal texts give separate plain objects, but within one object getResult, evaluate and
// evaluateForObject all hand out the same result.
TEST_F(PropertyTest, PlainPropertiesAreNotSharedButKeepTheirResult)
{
    SPtr<NBaProperty> first = make(propIdLen, "12");
    SPtr<NBaProperty> second = make(propIdLen, "12");
    // Both pointers are still held here; had the first object been freed, the second could have
    // got the same address.
    EXPECT_NE(first.get(), second.get());

    SPtr<NBaPropRes> viaGetResult = resultOf(first);
    SPtr<NBaPropRes> viaEvaluate;
    // A plain property needs neither the object nor the value: null and "ignored" change nothing
    // about the result.
    EXPECT_EQ(first->evaluate(viaEvaluate, nullptr, "ignored"), 0);
    SPtr<NBaPropRes> viaObject;
    EXPECT_EQ(first->evaluateForObject(nullptr, 3, viaObject, "ignored"), 0);
    EXPECT_EQ(viaGetResult.get(), viaEvaluate.get());
    EXPECT_EQ(viaGetResult.get(), viaObject.get());
}

// Sharing means that a result stored in one of these objects is seen by everyone who asked for the
// same text, so the cache must tell apart texts that differ by even one trailing blank.
TEST_F(PropertyTest, StandardTextsShareOneObjectPerClassAndText)
{
    SPtr<NBaProperty> nil1 = make(propIdNil, "N_GET_ALLOWED#0");
    SPtr<NBaProperty> nil2 = make(propIdNil, "N_GET_ALLOWED#0");
    EXPECT_EQ(nil1.get(), nil2.get());
    // The std::string makes this a comparison of characters; two char pointers would be compared
    // by address.
    EXPECT_EQ(nil1->GetRuntimeClass()->className, std::string("NBaStdNilProp"));
    EXPECT_EQ(nil1->getId(), propIdNil);
    EXPECT_EQ(nil1->getText(), "N_GET_ALLOWED#0");
    // The texts are compared exactly.
    EXPECT_NE(make(propIdNil, "N_GET_ALLOWED#0 ").get(), nil1.get());

    // One boolean cache for mandatory, one for trim.
    SPtr<NBaProperty> mandatory = make(propIdMandatory, "N_TRUE");
    SPtr<NBaProperty> trim = make(propIdTrim, "N_TRUE");
    // One object has one id to report, so a cache common to both ids would return a wrong getId
    // for one of them.
    EXPECT_NE(mandatory.get(), trim.get());
    EXPECT_EQ(make(propIdMandatory, "N_TRUE").get(), mandatory.get());
    EXPECT_EQ(make(propIdTrim, "N_TRUE").get(), trim.get());
    EXPECT_EQ(mandatory->getId(), propIdMandatory);
    EXPECT_EQ(trim->getId(), propIdTrim);

    // A misspelt token is parsed once and still gives a new plain property.
    SPtr<NBaProperty> misspelt1 = make(propIdNil, "N_GET_ALOWED#0");
    SPtr<NBaProperty> misspelt2 = make(propIdNil, "N_GET_ALOWED#0");
    // A fallback object must not be shared, even when the failed parse of its text is remembered.
    EXPECT_NE(misspelt1.get(), misspelt2.get());
    EXPECT_EQ(misspelt1->GetRuntimeClass(), QYX_RUNTIME_CLASS(NBaProperty));
}

// The order of calls matters: getResult runs first and stores the text as a plain string result,
// and evaluate then returns that stored object. In the value set test below evaluate comes first
// and gives a list.
TEST_F(PropertyTest, GetResultOnAStandardPropertyKeepsThePlainResult)
{
    SPtr<NBaProperty> property = make(propIdNil, "N_GET_ALLOWED#7");
    SPtr<NBaPropRes> plain = resultOf(property);
    EXPECT_EQ(plain->getType(), NBaPropRes::typeString);
    EXPECT_EQ(textOf(plain), "N_GET_ALLOWED#7");

    SPtr<NBaPropRes> evaluated;
    EXPECT_EQ(property->evaluate(evaluated, nullptr, ""), 0);
    // Comparing addresses proves that evaluate made no second result with the same content.
    EXPECT_EQ(evaluated.get(), plain.get());
}

// The first '#' ends the name, and everything behind it is split at ';'. Blanks and tabs go from
// both ends of an argument but stay inside it, so " a ;\tb c\t; ;d" gives "a", "b c", an empty
// argument and "d".
TEST_F(PropertyTest, TokenArgumentsAreSplitAtSemicolonsAndTrimmed)
{
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
    };
    // Without '#' there are no arguments; with '#' there is at least one, even if it is empty. A
    // second '#' is ordinary text, so "x#y" stays whole.
    const Case cases[] = {
        {"N_CONST_SET", {}},
        {"N_CONST_SET#", {""}},
        {"N_CONST_SET#0;1;2;3", {"0", "1", "2", "3"}},
        {"N_CONST_SET# a ;\tb c\t; ;d", {"a", "b c", "", "d"}},
        {"N_CONST_SET#x#y;z", {"x#y", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SPtr<NBaProperty> property = make(propIdValueSet, c.text);
        // ASSERT, because a plain property here would make the list check below meaningless.
        ASSERT_EQ(property->GetRuntimeClass()->className, std::string("NBaStdValueSetProp"));
        SPtr<NBaPropRes> result;
        EXPECT_EQ(property->evaluate(result, nullptr, ""), 0);
        EXPECT_EQ(listOf(result), c.arguments);
    }
    // Names are compared whole and case-sensitively.
    for (const char* text : {"n_const_set#1", "N_CONST_SET #1", " N_CONST_SET", "N_CONST_SETS"}) {
        SCOPED_TRACE(text);
        // A blank before '#' belongs to the name, so "N_CONST_SET " matches no token, and the text
        // falls back to a plain property.
        EXPECT_EQ(make(propIdValueSet, text)->GetRuntimeClass(), QYX_RUNTIME_CLASS(NBaProperty));
    }
}

// A token matches only if its name and its number of arguments both fit the row. "ONE#" has one
// empty argument and fits a count of 1, while "NONE#" fails for the same reason against a count of
// 0.
TEST_F(PropertyTest, ArgumentCountMustMatchTheTokenRow)
{
    // Each row holds the name, the required argument count and the code handed back on a match;
    // anyArgumentCount switches the count check off.
    const NBaPropToken table[] = {{"ONE", 1, 7}, {"NONE", 0, 8}, {"ANY", anyArgumentCount, 9}};
    struct Case {
        const char* text;
        bool matches;
        std::int32_t code;
    };
    const Case cases[] = {
        {"ONE#a", true, 7}, {"ONE#", true, 7},     {"ONE", false, 0},  {"ONE#a;b", false, 0},
        {"NONE", true, 8},  {"NONE#", false, 0},   {"ANY", true, 9},   {"ANY#1;2;3;4;5", true, 9},
        {"TWO#a", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t code = -1;
        SPtr<NBaPropTextList> arguments;
        EXPECT_EQ(parsePropertyTokens(c.text, table, code, arguments), c.matches);
        // The code is checked only after a match; the 0 in the other rows is a filler.
        if (c.matches) {
            EXPECT_EQ(code, c.code);
        }
    }
}

// Callers may ask a result for a value of another kind. Such a question gets a fixed answer or
// leaves the output argument alone; it is not an error.
TEST_F(PropertyTest, ResultKindsAnswerTheirOwnValueAndBaseFormsOtherwise)
{
    SPtr<NBaPropRes> two(new NBaPropResBool(2));
    EXPECT_EQ(two->getBool(), 2);
    // getBool returns the stored number as it is, but getInt32 gives 1 for a stored 1 and 0 for a
    // stored 2.
    EXPECT_EQ(two->getInt32(), 0);
    SPtr<NBaPropRes> one(new NBaPropResBool(1));
    EXPECT_EQ(one->getInt32(), 1);

    SPtr<NBaPropRes> minusFive(new NBaPropResInt32(-5));
    EXPECT_EQ(textOf(minusFive), "-5");
    EXPECT_EQ(minusFive->getBool(), 1);

    SPtr<NBaPropRes> text(new NBaPropResString("abc"));
    EXPECT_EQ(textOf(text), "abc");
    EXPECT_EQ(text->getInt32(), 0);
    // A text counts as true here although its number is 0, so getBool and getInt32 need not agree.
    EXPECT_EQ(text->getBool(), 1);

    SPtr<NBwNilConst> nil(new NBwNilConst("0", 0, 0));
    SPtr<NBaPropRes> nilResult(new NBaPropResNil(nil));
    SPtr<NBwNilConst> out;
    nilResult->getNil(out);
    // The nil result hands out the very object it was built with, not a copy.
    EXPECT_EQ(out.get(), nil.get());

    // A known object in the output pointer makes visible whether getNil replaced it or left it
    // alone.
    SPtr<NBwNilConst> keep(new NBwNilConst());
    for (const SPtr<NBaPropRes>& result : {two, minusFive, text, nilResult}) {
        EXPECT_EQ(result->getStringArray(), nullptr);
        // The nil result does replace the pointer, so it takes part only in the list check above.
        if (result.get() == nilResult.get()) continue;
        SPtr<NBwNilConst> held = keep;
        result->getNil(held);
        EXPECT_EQ(held.get(), keep.get());
    }
    EXPECT_EQ(textOf(two), "untouched");
    EXPECT_EQ(textOf(nilResult), "untouched");
}

// setOutcome writes into the result only when the holder is its sole owner and it is already
// boolean; otherwise it puts a new result into the holder. Without this rule one caller's outcome
// would change the answer of a property that others share.
TEST_F(PropertyTest, SetOutcomeNeverChangesASharedResult)
{
    // A boolean result that only the caller's holder owns is reused.
    SPtr<NBaPropRes> holder(new NBaPropResBool(1));
    // A raw pointer leaves the reference count at 1. A second SPtr would make the result shared
    // and force a copy.
    NBaPropRes* own = holder.get();
    NBaPropResBool::setOutcome(holder, 0);
    EXPECT_EQ(holder.get(), own);
    EXPECT_EQ(holder->getBool(), 0);

    // The cached result of an "N_TRUE" property stays true for everyone.
    SPtr<NBaProperty> alwaysTrue = make(propIdMandatory, "N_TRUE");
    SPtr<NBaPropRes> shared;
    alwaysTrue->evaluate(shared, nullptr, "");
    NBaPropRes* cached = shared.get();
    NBaPropResBool::setOutcome(shared, 0);
    // The property and this holder both refer to the result, so the holder must move to another
    // object. The raw pointer stays valid because the property still owns the old one.
    EXPECT_NE(shared.get(), cached);
    EXPECT_EQ(shared->getBool(), 0);
    SPtr<NBaPropRes> again;
    alwaysTrue->evaluate(again, nullptr, "");
    // The same object with the same value shows that the property neither lost nor rebuilt its
    // result.
    EXPECT_EQ(again.get(), cached);
    EXPECT_EQ(again->getBool(), 1);

    // Two holders of one result: the change goes to a copy.
    SPtr<NBaPropRes> first(new NBaPropResBool(1));
    SPtr<NBaPropRes> second = first;
    NBaPropResBool::setOutcome(second, 0);
    EXPECT_EQ(first->getBool(), 1);
    EXPECT_EQ(second->getBool(), 0);

    // A holder of another kind, or an empty one, gets a new boolean result.
    SPtr<NBaPropRes> other(new NBaPropResString("x"));
    NBaPropResBool::setOutcome(other, 1);
    EXPECT_EQ(other->getType(), NBaPropRes::typeBool);
    SPtr<NBaPropRes> empty;
    NBaPropResBool::setOutcome(empty, 1);
    // The next line dereferences the pointer, so the test must stop here if it is empty.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getBool(), 1);
}

// The result has to keep its list alive by itself, because getStringArray returns a plain pointer
// that would otherwise dangle once the property is gone.
TEST_F(PropertyTest, ATextListResultOutlivesItsProperty)
{
    SPtr<NBaPropRes> result;
    {
        SPtr<NBaProperty> property = make(propIdValueSet, "N_CONST_SET#a;b");
        property->evaluate(result, nullptr, "");
        // Drops the reference of the cache; the local pointer goes at the end of the block.
        // Without this call the cache would keep the property alive and the test would prove
        // nothing.
        cleanupStdProperties();
    }
    EXPECT_EQ(listOf(result), (std::vector<std::string>{"a", "b"}));
}

// There is one row for each of the six ids whose tokens are cached here, so a cache forgotten by
// cleanupStdProperties shows up under its own text.
TEST_F(PropertyTest, CleanupEmptiesEveryCacheButKeepsHeldProperties)
{
    struct Case {
        std::int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {propIdDefault, "N_CONST_DEFAULT#1"}, {propIdValueSet, "N_CONST_SET#1"}, {propIdOptimistic, "N_NONE"},
        {propIdMandatory, "N_FALSE"},         {propIdTrim, "N_TRUE"},           {propIdNil, "N_GET_ALLOWED#0"},
    };
    // Holding the old objects also keeps their addresses in use, so a new object cannot appear at
    // the same place and look like the old one.
    NBaPropCont held;
    // Raw pointers, so that they do not add to the reference counts checked below.
    std::vector<NBaProperty*> before;
    for (const Case& c : cases) {
        held.setProperty(c.id, c.text);
        before.push_back(held.find(c.id).get());
    }
    cleanupStdProperties();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        // Only the container holds the old object now; the cache makes a new one.
        EXPECT_EQ(before[i]->refCount(), 1);
        SPtr<NBaProperty> fresh = make(cases[i].id, cases[i].text);
        EXPECT_NE(fresh.get(), before[i]);
        // The rebuilt object must be of the same standard class, so emptying a cache does not turn
        // its texts into plain properties.
        EXPECT_EQ(fresh->GetRuntimeClass(), before[i]->GetRuntimeClass());
    }
}

// --- Property containers -----------------------------------------------------

TEST_F(PropertyTest, ContainerLookupsTakeTheFirstEntryOfAnId)
{
    // setProperty appends even if the id is present, so the two validation entries both count
    // towards the size of 3 and only their order decides which one is found.
    NBaPropCont container;
    container.setProperty(propIdValidation, "first");
    container.setProperty(propIdValidation, "second");
    container.setProperty(propIdLen, "8");
    EXPECT_EQ(container.getSize(), 3);
    EXPECT_TRUE(container.has(propIdValidation));
    EXPECT_FALSE(container.has(propIdNil));
    EXPECT_EQ(container.find(propIdValidation)->getText(), "first");
    EXPECT_FALSE(container.find(propIdNil));

    SPtr<NBaPropRes> result;
    EXPECT_EQ(container.evaluate(propIdValidation, nullptr, result, "v"), 0);
    EXPECT_EQ(textOf(result), "first");
    // The holder still has the string result of the call before; evaluating the length replaces it
    // with a number result.
    EXPECT_EQ(container.evaluateForObject(propIdLen, nullptr, 0, result, "v"), 0);
    EXPECT_EQ(result->getInt32(), 8);
    EXPECT_EQ(container.getResult(propIdValidation, result), 0);
    EXPECT_EQ(textOf(result), "first");
}

// An absent id returns 0 like a successful call, so the return code does not tell the two apart. A
// caller sees the difference only in its own result pointer, which stays as it was.
TEST_F(PropertyTest, ContainerLeavesTheResultAloneForAnAbsentId)
{
    NBaPropCont container;
    container.setProperty(propIdLen, "8");
    SPtr<NBaPropRes> keep(new NBaPropResString("before"));
    SPtr<NBaPropRes> result = keep;
    EXPECT_EQ(container.evaluate(propIdNil, nullptr, result, ""), 0);
    EXPECT_EQ(container.evaluateForObject(propIdNil, nullptr, 0, result, ""), 0);
    EXPECT_EQ(container.getResult(propIdNil, result), 0);
    EXPECT_EQ(result.get(), keep.get());
}

TEST_F(PropertyTest, ContainerReplaceAndAdd)
{
    NBaPropCont container;
    container.setProperty(propIdLen, "8");
    container.setProperty(propIdFormat, "a");
    container.setProperty(propIdFormat, "b");

    // An id that is not present changes nothing.
    container.replace(make(propIdNil, "N_GET_ALLOWED#0"));
    EXPECT_EQ(container.getSize(), 3);
    EXPECT_FALSE(container.has(propIdNil));

    // The first entry of the id is replaced, in its place.
    SPtr<NBaProperty> replacement = make(propIdFormat, "c");
    container.replace(replacement);
    EXPECT_EQ(container.getSize(), 3);
    EXPECT_EQ(container.getAt(1).get(), replacement.get());
    // Only index 1 changed; the second entry with the same id keeps its text and its place.
    EXPECT_EQ(container.getAt(2)->getText(), "b");

    // An empty pointer is never stored.
    container.add(SPtr<NBaProperty>());
    // An empty pointer has no id to look up, so replace has to test for it before reading one.
    container.replace(SPtr<NBaProperty>());
    EXPECT_EQ(container.getSize(), 3);
    container.add(make(propIdNil, "N_GET_ALLOWED#0"));
    EXPECT_EQ(container.getSize(), 4);
    EXPECT_TRUE(container.has(propIdNil));
}

// Copying a container copies the pointers in order, not the properties, so all copies see the
// results stored in them.
TEST_F(PropertyTest, CopiedContainersShareThePropertyObjects)
{
    NBaPropCont original;
    original.setProperty(propIdLen, "8");
    original.setProperty(propIdFormat, "%d");
    NBaPropCont copy(original);
    ASSERT_EQ(copy.getSize(), 2);
    EXPECT_EQ(copy.getAt(0).get(), original.getAt(0).get());

    // A result cached through one is seen through the other.
    SPtr<NBaPropRes> viaCopy;
    copy.getResult(propIdLen, viaCopy);
    SPtr<NBaPropRes> viaOriginal;
    original.getResult(propIdLen, viaOriginal);
    // The original never computed this result itself; it finds the one stored in the shared
    // property through the copy.
    EXPECT_EQ(viaCopy.get(), viaOriginal.get());

    NBaPropCont assigned;
    assigned.setProperty(propIdNil, "N_GET_ALLOWED#0");
    assigned.setProperty(propIdKey, "1");
    assigned.setProperty(propIdPrecision, "3");
    // The target starts with three entries and the source has two, so an assignment that appends
    // or leaves a remainder would show in the size.
    assigned = original;
    ASSERT_EQ(assigned.getSize(), 2);
    EXPECT_EQ(assigned.getAt(1).get(), original.getAt(1).get());
    EXPECT_FALSE(assigned.has(propIdNil));
    NBaPropCont& same = assigned;
    // Assigning a container to itself must not empty the list before reading from it.
    assigned = same;
    EXPECT_EQ(assigned.getSize(), 2);
    // Three containers hold the first property.
    NBaProperty* len = original.getAt(0).get();
    // The plain property is in no cache, and the raw pointer does not count, so the three
    // references are those of original, copy and assigned. A self-assignment that leaked a
    // reference would give 4.
    EXPECT_EQ(len->refCount(), 3);
}

}  // namespace
