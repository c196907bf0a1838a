// Stored variants: the rows values make in the table of variants and what
// comes back, the counter and its id blocks, select ids, deletion in the
// storage object's transaction, and the counter under contention, from a
// storage object that fails its confirm, from another writer's update
// during the confirm and from two processes at once.
// Every case runs early-bound and late-bound.
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include "automation/safearray.h"
#include "base_support.h"
#include "bizlayer/collection.h"
#include "bizlayer/utilities.h"

namespace {

using namespace qyx::test;

enum class Binding { early, late };

const char* nameOf(Binding binding) { return binding == Binding::early ? "early-bound" : "late-bound"; }

// A StoreVariants called early-bound or by member name.
struct Variants {
    // Every call below branches on this, so one test body drives both the typed interface and
    // IDispatch and expects the same answers from them.
    Binding binding;
    ObjectRef<StoreVariants> object;

    IDispatch* dispatch() const { return object.get(); }
    HRESULT store(const VariantValue& value, std::int32_t& id) const
    {
        // An id left from an earlier call can't pass for the answer of this one. Late-bound, a
        // failed call leaves the -1, because the id is copied from the result only on success.
        id = -1;
        if (binding == Binding::early) return object->store(value.get(), &id);
        VariantValue result;
        const HRESULT hr = lateBound(dispatch(), "store", DISPATCH_METHOD, {value.get()}, result.out());
        if (SUCCEEDED(hr)) id = longOf(result.get());
        return hr;
    }
    // The id travels by pointer early-bound and as a plain Long late-bound. The value has to come
    // back through an argument, so the late-bound call passes a by-reference Variant that points
    // at the caller's own storage.
    HRESULT restore(std::int32_t id, VariantValue& value) const
    {
        if (binding == Binding::early) return object->restore(&id, value.out());
        VARIANT byReference{};
        byReference.vt = VT_BYREF | VT_VARIANT;
        byReference.pvarVal = value.out();
        return lateBound(dispatch(), "restore", DISPATCH_METHOD, {VariantValue::number(id).get(), byReference});
    }
    HRESULT remove(std::int32_t id) const
    {
        // The method is spelled Delete here because delete is a reserved word in C++; by name it
        // is asked for in lower case.
        if (binding == Binding::early) return object->Delete(&id);
        return lateBound(dispatch(), "delete", DISPATCH_METHOD, {VariantValue::number(id).get()});
    }
    // Unlike store(), this leaves the id as the caller set it when a late-bound call fails. The
    // text goes by address early-bound, so it needs a named Bstr that lives through the call.
    HRESULT storeSelectId(const std::string& text, std::int32_t& id) const
    {
        if (binding == Binding::early) {
            Bstr selectId(text);
            return object->storeSelectId(selectId.address(), &id);
        }
        VariantValue result;
        const HRESULT hr = lateBound(dispatch(), "storeSelectId", DISPATCH_METHOD, {textArg(text).get()}, result.out());
        if (SUCCEEDED(hr)) id = longOf(result.get());
        return hr;
    }
    // The id is an in-out argument and the count is the return value. Late-bound, the reference
    // points straight at the caller's variable, so a call that finds nothing and writes nothing
    // leaves the caller's number standing. FindSelectIdCountsTheExactMatchesAndAnswersTheLastOne
    // relies on that.
    HRESULT findSelectId(const std::string& text, std::int32_t& id, std::int16_t& count) const
    {
        if (binding == Binding::early) {
            Bstr wanted(text);
            return object->findSelectId(wanted.address(), &id, &count);
        }
        VARIANT idReference{};
        idReference.vt = VT_BYREF | VT_I4;
        idReference.plVal = &id;
        VariantValue result;
        const HRESULT hr =
            lateBound(dispatch(), "findSelectId", DISPATCH_METHOD, {textArg(text).get(), idReference}, result.out());
        if (SUCCEEDED(hr)) count = shortOf(result.get());
        return hr;
    }
    // The storage object is set by reference on both paths: the late-bound flag is PROPERTYPUTREF,
    // to match putref_myBmObject.
    HRESULT putStorage(IDispatch* storage) const
    {
        if (binding == Binding::early) return object->putref_myBmObject(storage);
        return lateBound(dispatch(), "myBmObject", DISPATCH_PROPERTYPUTREF, {VariantValue::object(storage).get()});
    }
};

// A value as its type code and text; an array as its code, bounds and
// elements (a Variant element with its own code).
std::string describe(const VARIANT& value)
{
    // A plain value gives for example "3:70000" for a Long and "8:x" for a text. The code is part
    // of the string, so a value that comes back with the right text but another type fails the
    // comparison.
    if ((value.vt & VT_ARRAY) == 0) return std::to_string(value.vt) + ":" + textOf(value);
    // An upper bound of -1 under a lower bound of 0 means no elements, so the loop below does not
    // run if the bounds can't be read.
    std::int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    std::string text = std::to_string(value.vt) + "[" + std::to_string(lower) + ".." + std::to_string(upper) + "]:";
    // Masking drops the array flag 8192 and leaves the element type: 8194 gives 2 (Integer), 8200
    // gives 8 (text) and 8204 gives 12 (Variant).
    const VARTYPE element = value.vt & VT_TYPEMASK;
    for (std::int32_t i = lower; i <= upper; ++i) {
        if (i != lower) text += ",";
        VariantValue v;
        // A Variant element is copied out whole and brings its own type, hence the form "8/5" for
        // a text that reads 5. Elements of the other types come out as bare data and take their
        // type from the array.
        if (element == VT_VARIANT) {
            SafeArrayGetElement(value.parray, &i, v.out());
            text += std::to_string(v.type()) + "/" + textOf(v.get());
            continue;
        }
        VARIANT typed;
        VariantInit(&typed);
        // The members of the union share one address, so llVal serves as the target for an element
        // of up to eight bytes. The type is set after the copy, and take() then owns it, including
        // the new string that SafeArrayGetElement makes for a text.
        SafeArrayGetElement(value.parray, &i, &typed.llVal);
        typed.vt = element;
        v = VariantValue::take(typed);
        text += textOf(v.get());
    }
    return text;
}

// Builds a one-dimensional array with the given lower bound. The elements must already have the
// array's type, unless that is Variant: their data is copied as it lies in the union, without
// conversion or a check.
VariantValue vector(VARTYPE type, std::int32_t lower, const std::vector<VariantValue>& elements)
{
    SAFEARRAY* array = SafeArrayCreateVector(type, lower, static_cast<std::uint32_t>(elements.size()));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::int32_t at = lower + static_cast<std::int32_t>(i);
        if (type == VT_VARIANT) {
            SafeArrayPutElement(array, &at, &elements[i].get());
        } else {
            const VARIANT& v = elements[i].get();
            // SafeArrayPutElement wants the string pointer itself for a text, but the address of
            // the data for a number. Passing the address of bstrVal would make it read the
            // pointer's bytes as characters.
            SafeArrayPutElement(array, &at, type == VT_BSTR ? static_cast<const void*>(v.bstrVal) : &v.llVal);
        }
    }
    VARIANT holder;
    VariantInit(&holder);
    holder.vt = static_cast<VARTYPE>(VT_ARRAY | type);
    // The array is not destroyed here, because the holder and then the returned VariantValue take
    // it over. The elements were copied in, so the caller's list keeps its own.
    holder.parray = array;
    return VariantValue::take(holder);
}

// A value of the type made from its number.
VariantValue typed(VARTYPE vt, double number)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt) {
    case VT_R4: v.fltVal = static_cast<float>(number); break;
    case VT_R8: v.dblVal = number; break;
    // A Currency is a 64-bit integer that counts ten-thousandths, so 2.5 is held as 25000.
    case VT_CY: v.cyVal.int64 = static_cast<std::int64_t>(number * 10000); break;
    // A Date is a Double that counts days, with the time of day as the fraction; the .5 in the
    // test's value is noon.
    case VT_DATE: v.date = number; break;
    case VT_UI1: v.bVal = static_cast<std::uint8_t>(number); break;
    default: ADD_FAILURE() << vt;
    }
    return VariantValue::take(v);
}

VariantValue special(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // This code in an Error value is how Automation marks an argument that was left out. A value
    // of another type made here has its type set and no data, so it suits only types that need
    // none.
    if (vt == VT_ERROR) v.scode = DISP_E_PARAMNOTFOUND;
    return VariantValue::take(v);
}

class StoredVariants : public SessionLayer {
protected:
    void SetUp() override
    {
        SessionLayer::SetUp();
        // A skip or a failed ASSERT in the base SetUp returns from that function only. Without
        // this check the lines below would go on with a session that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        loadExample();
        // The framework's classes get default business objects.
        ObjectRef<Collection> clusters;
        ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
        // The factory filed as clDefault is added once more under the cluster key of NFwVariants,
        // so that a lookup by that key finds it.
        const VariantValue factory = getItem(*clusters, "clDefault");
        ASSERT_EQ(clusters->Add(factory.get(), textArg(clusterOf("NFwVariants")).get()), S_OK);
    }
    void TearDown() override
    {
        // This has to come before the base TearDown, while the application object is still there
        // to be asked. The pointer is null if SetUp stopped early.
        if (app) releaseLiveBases(app.get());
        SessionLayer::TearDown();
    }

    // Each call makes a new object, and a new object has no ids reserved yet, so its first
    // successful write goes to the counter. Tests that need a reservation to happen depend on
    // this. A failure is only recorded, as a function that returns a value can't use ASSERT.
    Variants variants(Binding binding)
    {
        ObjectRef<IDispatch> made;
        EXPECT_EQ(app->newStoreVariants(made.out()), S_OK);
        return {binding, queryObject<StoreVariants>(made.get())};
    }
    // The rows of an id as "ind|strlen|vtype|value", the blanks at the end
    // of the value left out.
    std::vector<std::string> rows(std::int32_t id)
    {
        // strlen holds the characters left from this piece on, so the descending order gives the
        // pieces of an element from first to last: 50, 28, 6 for a text of 50. COALESCE is needed
        // since joining a NULL value would turn the whole row's text into NULL.
        return database->queryColumn(
            "SELECT CAST(ind AS VARCHAR(6)) || '|' || CAST(strlen AS VARCHAR(6)) || '|' || CAST(vtype AS VARCHAR(6)) || "
            "'|' || RTRIM(COALESCE(value, '')) FROM fwvariants WHERE id = " +
            std::to_string(id) + " ORDER BY ind, strlen DESC");
    }
    // Counts the counter row too, so a test can tell that not even a reservation took place.
    std::string rowCount() { return database->queryText("SELECT COUNT(*) FROM fwvariants"); }
    std::string valueRows() { return database->queryText("SELECT COUNT(*) FROM fwvariants WHERE id <> 0"); }
    // The number held here is the first id of the next block to be reserved, not the last id
    // handed out. The tests read an empty string as a counter row that does not exist yet.
    std::string counter() { return database->queryText("SELECT value FROM fwvariants WHERE id = 0"); }
    // The tests take the last number as the newest entry.
    std::vector<std::int32_t> stackNumbers()
    {
        ObjectRef<ErrorStack> stack;
        EXPECT_EQ(app->get_theErrorStack(stack.out()), S_OK);
        std::vector<std::int32_t> numbers;
        for (const StackEntry& e : stackEntries(*stack)) numbers.push_back(e.number);
        return numbers;
    }
    // This is the same object that a new StoreVariants holds as its storage, so a transaction
    // begun on it is the one in which remove() works.
    ObjectRef<IDispatch> node()
    {
        Bstr className("NFwVariants");
        ObjectRef<IDispatch> found;
        EXPECT_EQ(app->getNodeByName(className.address(), VariantValue::missing().get(), found.out()), S_OK);
        return found;
    }
};

TEST_P(StoredVariants, ValuesMakeTheirRowsAndComeBack)
{
    const std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
    const std::string thirty = "abcdefghijklmnopqrstu vwxyz123";
    // Exactly 22 characters, the size of one piece, so both blanks fall at the end of the stored
    // column, where a database may drop them.
    const std::string blanksAtTheEnd = std::string(20, 'x') + "  ";
    const VariantValue date = typed(VT_DATE, 46384.5);
    struct Case {
        const char* name;
        VariantValue value;
        std::vector<std::string> rows;
        // What restore gives; a second form where the database may cut blanks.
        std::vector<std::string> restored;
    };
    // Each row reads index, characters left, type, piece. An array has 8192 added to its element
    // type, and its lower bound is not kept: 3 to 5 comes back as 0 to 2. A Variant array that
    // starts with a text is stored as a text array (8200), where each element has its text length,
    // such as 3 for -25. Otherwise it stays 8204, numbers have length 0, and the elements come
    // back as texts.
    const std::vector<Case> cases{
        {"a text of 50 characters in pieces of 22",
         VariantValue::text(fifty),
         {"0|50|8|" + fifty.substr(0, 22), "0|28|8|" + fifty.substr(22, 22), "0|6|8|" + fifty.substr(44)},
         {"8:" + fifty}},
        {"a text whose first piece ends in a blank",
         VariantValue::text(thirty),
         {"0|30|8|abcdefghijklmnopqrstu", "0|8|8|vwxyz123"},
         {"8:" + thirty}},
        {"a text of 22 characters ending in blanks",
         VariantValue::text(blanksAtTheEnd),
         {"0|22|8|" + std::string(20, 'x')},
         {"8:" + blanksAtTheEnd, "8:" + std::string(20, 'x')}},
        {"an Integer array with bounds 3 to 5",
         vector(VT_I2, 3, {VariantValue::shortNumber(7), VariantValue::shortNumber(-8), VariantValue::shortNumber(9)}),
         {"0|0|8194|7", "1|0|8194|-8", "2|0|8194|9"},
         {"8194[0..2]:7,-8,9"}},
        {"a Variant array whose first element is a text",
         vector(VT_VARIANT, 1, {VariantValue::text("x"), VariantValue::text("yz")}),
         {"0|1|8200|x", "1|2|8200|yz"},
         {"8200[0..1]:x,yz"}},
        {"a Variant array of a text and other values",
         vector(VT_VARIANT, 0, {VariantValue::text("x"), VariantValue::number(-25), VariantValue::boolean(false)}),
         {"0|1|8200|x", "1|3|8200|-25", "2|5|8200|False"},
         {"8200[0..2]:x,-25,False"}},
        {"a Variant array whose first element is a number",
         vector(VT_VARIANT, 0, {VariantValue::number(5), VariantValue::text("xy"), VariantValue::boolean(true)}),
         {"0|0|8204|5", "1|2|8204|xy", "2|0|8204|True"},
         {"8204[0..2]:8/5,8/xy,8/True"}},
        {"an array of texts, one of them long",
         vector(VT_BSTR, 0, {VariantValue::text(fifty.substr(0, 30)), VariantValue::text("b")}),
         {"0|30|8200|" + fifty.substr(0, 22), "0|8|8200|" + fifty.substr(22, 8), "1|1|8200|b"},
         {"8200[0..1]:" + fifty.substr(0, 30) + ",b"}},
        {"Null", VariantValue::null(), {"0|0|1|"}, {"8:"}},
        {"Empty", VariantValue(), {"0|0|0|"}, {"8:"}},
        {"a Long", VariantValue::number(70000), {"0|0|3|70000"}, {"3:70000"}},
        {"an Integer", VariantValue::shortNumber(-12), {"0|0|2|-12"}, {"2:-12"}},
        {"a Boolean", VariantValue::boolean(true), {"0|0|11|True"}, {"11:True"}},
        {"a Double", typed(VT_R8, 2.5), {"0|0|5|" + textOf(typed(VT_R8, 2.5).get())}, {"5:" + textOf(typed(VT_R8, 2.5).get())}},
        {"a Single", typed(VT_R4, 1.25), {"0|0|4|" + textOf(typed(VT_R4, 1.25).get())}, {"4:" + textOf(typed(VT_R4, 1.25).get())}},
        {"a Currency", typed(VT_CY, 12.3456), {"0|0|6|" + textOf(typed(VT_CY, 12.3456).get())},
         {"6:" + textOf(typed(VT_CY, 12.3456).get())}},
        {"a Byte", typed(VT_UI1, 200), {"0|0|17|200"}, {"17:200"}},
        {"a Date", date, {"0|0|7|" + textOf(date.get())}, {"7:" + textOf(date.get())}},
    };
    // The early-bound pass must start without a counter row, to show that the first write makes
    // it. The late-bound pass then goes on from the counter this pass leaves.
    ASSERT_EQ(counter(), "");
    for (const Binding binding : {Binding::early, Binding::late}) {
        SCOPED_TRACE(nameOf(binding));
        const Variants v = variants(binding);
        ASSERT_TRUE(v.object);
        // The first write of an object reserves a block of 10 ids from the
        // counter, made with "1" when missing; the next block follows it.
        const std::int32_t start = counter().empty() ? 1 : std::stoi(counter());
        // Ids run on without a gap, also from the tenth to the eleventh value, where the object
        // moves to its second block.
        std::int32_t expected = start;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::int32_t id = 0;
            ASSERT_EQ(v.store(c.value, id), S_OK) << server->trace();
            EXPECT_EQ(id, expected++);
            // Looked at after the first value only: the whole block is taken in one step by the
            // first write, before the other nine ids are used.
            if (id == start) {
                EXPECT_EQ(counter(), std::to_string(start + 10));
            }
            EXPECT_EQ(rows(id), c.rows);
            VariantValue back;
            ASSERT_EQ(v.restore(id, back), S_OK);
            const std::string got = describe(back.get());
            EXPECT_NE(std::find(c.restored.begin(), c.restored.end(), got), c.restored.end()) << got;
        }
        // The 18 values need two blocks of 10. The early-bound pass uses ids 1 to 18 and leaves
        // 21; the late-bound pass starts at 21, uses up to 38 and leaves 41. The ids left in a
        // block are not given back.
        EXPECT_EQ(counter(), std::to_string(start + 20));
    }
}

TEST_P(StoredVariants, NothingIsWrittenForAnEmptyTextOrAValueWithoutATextForm)
{
    for (const Binding binding : {Binding::early, Binding::late}) {
        SCOPED_TRACE(nameOf(binding));
        const Variants v = variants(binding);
        const std::string before = rowCount();
        std::int32_t id = -1;
        // An empty text is a success with id 0 and not an error. As 0 is the counter's own id, it
        // can't be the id of a stored value.
        ASSERT_EQ(v.store(VariantValue::text(""), id), S_OK);
        EXPECT_EQ(id, 0);
        ASSERT_EQ(v.storeSelectId("", id), S_OK);
        EXPECT_EQ(id, 0);
        const auto tool = newTestTool();
        // The array has a good text in front of the object, so the test also shows that the
        // elements are looked at before the first row is written; otherwise the text would stay
        // behind.
        for (const VariantValue& refused :
             {VariantValue::object(tool.get()), special(VT_ERROR),
              vector(VT_VARIANT, 0, {VariantValue::text("first"), VariantValue::object(tool.get())})}) {
            EXPECT_EQ(v.store(refused, id), hresultOfError(errTypeMismatch)) << describe(refused.get());
        }
        // The object has stored nothing before, so a reservation made ahead of the check would
        // show up here as a counter row.
        EXPECT_EQ(rowCount(), before) << "not even the counter";
    }
}

TEST_P(StoredVariants, IdZeroIsTheCounterAndAnUnknownIdRaises11100)
{
    for (const Binding binding : {Binding::early, Binding::late}) {
        SCOPED_TRACE(nameOf(binding));
        const Variants v = variants(binding);
        std::int32_t id = 0;
        ASSERT_EQ(v.store(VariantValue::text("a"), id), S_OK);
        VariantValue back;
        // The counter row is read like a stored text. After the early-bound store it holds 11, so
        // this gives "8:11"; the late-bound object reserves the next block and gets "8:21".
        ASSERT_EQ(v.restore(0, back), S_OK);
        EXPECT_EQ(describe(back.get()), "8:" + counter());
        // The id after the stored one is already reserved by this object but has no rows, so being
        // reserved does not make an id known.
        EXPECT_EQ(v.restore(id + 1, back), hresultOfError(11100));
        ASSERT_FALSE(stackNumbers().empty());
        EXPECT_EQ(stackNumbers().back(), 11100);
    }
}

TEST_P(StoredVariants, FindSelectIdCountsTheExactMatchesAndAnswersTheLastOne)
{
    for (const Binding binding : {Binding::early, Binding::late}) {
        SCOPED_TRACE(nameOf(binding));
        const Variants v = variants(binding);
        // Texts of this pass only: the table keeps the earlier pass's.
        const std::string longId = std::string(nameOf(binding)) + " select id of 32 chars";
        // Without separate texts the late-bound pass would also count the two matches left by the
        // early-bound one and find 4 instead of 2.
        const std::string abc = binding == Binding::early ? "abc" : "xyz";
        const std::string abd = binding == Binding::early ? "abd" : "xyw";
        std::int32_t first = 0, second = 0, other = 0, asValue = 0, longFirst = 0, longSecond = 0;
        ASSERT_EQ(v.storeSelectId(abc, first), S_OK);
        ASSERT_EQ(v.storeSelectId(abd, other), S_OK);
        // The same text stored as an ordinary value must not be counted: the search for it below
        // still expects 2 matches, not 3.
        ASSERT_EQ(v.store(VariantValue::text(abc), asValue), S_OK);
        ASSERT_EQ(v.storeSelectId(abc, second), S_OK);
        ASSERT_EQ(v.storeSelectId(longId, longFirst), S_OK);
        ASSERT_EQ(v.storeSelectId(longId, longSecond), S_OK);
        // A select id is told apart from a text value by the type -1 in its row, where a stored
        // text has 8. The length and the piece are written as for a text.
        EXPECT_EQ(rows(first), (std::vector<std::string>{"0|3|-1|" + abc}));

        struct Case {
            std::string text;
            std::int16_t count;
            std::int32_t id;
        };
        // The long text spans two rows, so a match has to cover the pieces together. The last two
        // cases must find nothing: one has a blank added, which some SQL comparisons ignore, and
        // the other is only the beginning of a stored text.
        for (const Case& c : {Case{abc, 2, second}, Case{abd, 1, other}, Case{longId, 2, longSecond},
                              Case{abc + " ", 0, -7}, Case{abc.substr(0, 2), 0, -7}}) {
            SCOPED_TRACE(c.text);
            // Neither start value is a possible answer. A count of 0 therefore shows that the
            // count was written, and an id still at -7 shows that the id was not.
            std::int32_t found = -7;
            std::int16_t count = -1;
            ASSERT_EQ(v.findSelectId(c.text, found, count), S_OK);
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(found, c.id) << "unchanged without a match";
        }
        // The select id restores as a text.
        VariantValue back;
        ASSERT_EQ(v.restore(longFirst, back), S_OK);
        EXPECT_EQ(describe(back.get()), "8:" + longId);
        (void)asValue;
    }
}

TEST_P(StoredVariants, DeleteNeedsTheStorageObjectsMasterAndTheRowsGoAtItsConfirm)
{
    const ObjectRef<IDispatch> storage = node();
    ASSERT_TRUE(storage);
    for (const Binding binding : {Binding::early, Binding::late}) {
        SCOPED_TRACE(nameOf(binding));
        const Variants v = variants(binding);
        ObjectRef<IDispatch> held;
        // Both must be the same object, or the transaction begun on the node below would not be
        // the one that remove() looks for.
        ASSERT_EQ(v.object->get_myBmObject(held.out()), S_OK);
        EXPECT_EQ(held.get(), storage.get()) << "the application's node of NFwVariants";
        std::int32_t id = 0;
        // 30 characters make two rows, of 22 and 8, so the checks below also show that the rows of
        // an id stay or go together.
        ASSERT_EQ(v.store(VariantValue::text(std::string(30, 'd')), id), S_OK);
        // No transaction is open on the storage object yet, so the call is refused and both rows
        // stay.
        EXPECT_EQ(v.remove(id), hresultOfError(11002));
        EXPECT_EQ(rows(id).size(), 2u);

        ASSERT_EQ(lateBound(storage.get(), "beginTransaction", DISPATCH_METHOD, {}), S_OK);
        ASSERT_EQ(v.remove(id), S_OK) << server->trace();
        EXPECT_EQ(rows(id).size(), 2u) << "until the master confirms";
        VariantValue confirmed;
        // The delete is written only here. A caller that stops after a successful remove() still
        // has the rows in the table.
        ASSERT_EQ(lateBound(storage.get(), "confirm", DISPATCH_METHOD, {}, confirmed.out()), S_OK);
        EXPECT_TRUE(rows(id).empty());
        VariantValue back;
        EXPECT_EQ(v.restore(id, back), hresultOfError(11100));
    }
}

// The storage object in front of the real node: its confirms of the
// counter row (id 0) and of the value rows fail with the numbers queued
// (0 lets one through), filed through the application's addError; every
// other call is the node's.
class FailingStorage final : public IDispatch {
public:
    // The application is kept as a plain reference, so it must outlive this object.
    FailingStorage(IDispatch* node, BmAppClass& app) : node_(ObjectRef<IDispatch>::share(node)), app_(app) {}

    // Answers for IUnknown and IDispatch only, so a caller can reach the node behind it through
    // IDispatch and by no typed interface. That way a confirm can't pass around Invoke.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            // A pointer handed out by QueryInterface carries a reference that the caller has to
            // release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        // The count is copied first because no member may be read once the object has deleted
        // itself. It is a plain number, so the object must stay on one thread.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return node_->GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(std::uint32_t index, LCID locale, ITypeInfo** info) override
    {
        return node_->GetTypeInfo(index, locale, info);
    }
    // The node gives out the ids of the members, and this notes the one for confirm as it passes
    // through. Invoke can therefore recognise a confirm only after it has been looked up by name
    // here. The name is compared in lower case because the caller may spell it in another way.
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, std::uint32_t count, LCID locale, DISPID* ids) override
    {
        const HRESULT hr = node_->GetIDsOfNames(iid, names, count, locale, ids);
        std::string name = utf8FromBstr(names[0]);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (SUCCEEDED(hr) && name == "confirm") confirm_ = ids[0];
        return hr;
    }
    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        if (member == confirm_) {
            VariantValue id;
            // The node is asked directly which row it holds at this moment. Its id attribute
            // decides between the two queues: 0 is the counter, anything else is a row of a value.
            lateBound(node_.get(), "getAttribute", DISPATCH_METHOD, {textArg("id").get()}, id.out());
            const bool counter = longOf(id.get()) == 0;
            std::vector<std::int32_t>& queue = counter ? counterFailures : rowFailures;
            ++(counter ? counterConfirms : rowConfirms);
            std::int32_t number = 0;
            // Each confirm uses up one entry from the front, and an empty queue means success.
            // With {0, 10033} the first row is written and the second one fails.
            if (!queue.empty()) {
                number = queue.front();
                queue.erase(queue.begin());
            }
            if (number != 0) {
                Bstr prefix("FW:");
                VariantValue noObject = VariantValue::missing();
                const VariantValue missing = VariantValue::missing();
                std::int32_t raised = number;
                // The failure is filed on the application's error stack as well as returned,
                // because the test checks both what the caller sees and what stays on the stack.
                // The confirm never reaches the node, so nothing is written.
                app_.addError(prefix.address(), &number, &noObject.get(), missing.get(), missing.get(), missing.get(),
                              missing.get(), missing.get(), &raised);
                // A caller of Invoke may pass no exception record. When there is one, its scode
                // carries the number, since DISP_E_EXCEPTION by itself says only that something
                // was raised.
                if (exception != nullptr) {
                    *exception = EXCEPINFO{};
                    exception->scode = hresultOfError(raised);
                }
                return DISP_E_EXCEPTION;
            }
        }
        return node_->Invoke(member, iid, locale, flags, params, result, exception, argumentError);
    }

    std::vector<std::int32_t> counterFailures, rowFailures;
    // Counts all confirms that were asked for, the failed ones included, so two failures and a
    // success give 3.
    int counterConfirms = 0, rowConfirms = 0;

private:
    ObjectRef<IDispatch> node_;
    BmAppClass& app_;
    // No member has this id, so every call goes to the node until the lookup of confirm has set
    // it.
    DISPID confirm_ = DISPID_UNKNOWN;
    // The creator's own reference, which ObjectRef::adopt takes over without adding another.
    ULONG references_ = 1;
};

TEST_P(StoredVariants, TheCounterIsReservedAgainWhileItsUpdateFailsWith10033Or10121)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> counterFailures, rowFailures;
        HRESULT answer;
        int counterConfirms;
        // The rows of the 30-character text that stay.
        std::size_t rowsLeft;
        bool failureOnStack;
    };
    // 10033 and 10121 on the counter are retried: two failures give three confirms, and the text's
    // two rows are written. 10108 ends the store at the first confirm with no row. In the last
    // case the reservation succeeds, the piece of 22 characters is written and the second piece
    // fails; there 10033 is not retried and the first row stays.
    const std::vector<Case> cases{
        {"a counter taken meanwhile, twice", {10033, 10033}, {}, S_OK, 3, 2, false},
        {"a counter taken meanwhile, found as a serialization failure", {10121}, {}, S_OK, 2, 2, false},
        {"the optimistic check's own failure", {10108}, {}, hresultOfError(10108), 1, 0, true},
        {"a failing row after the first piece", {}, {0, 10033}, hresultOfError(10033), 1, 1, true},
    };
    for (const Binding binding : {Binding::early, Binding::late}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(binding)) + ": " + c.name);
            const Variants v = variants(binding);
            // The node is the same object in each case and only the wrapper is new, so the counts
            // start at 0 and the queues hold just this case's numbers.
            auto failing = ObjectRef<FailingStorage>::adopt(new FailingStorage(node().get(), *app));
            failing->counterFailures = c.counterFailures;
            failing->rowFailures = c.rowFailures;
            ASSERT_EQ(v.putStorage(failing.get()), S_OK);
            ObjectRef<IDispatch> held;
            ASSERT_EQ(v.object->get_myBmObject(held.out()), S_OK);
            EXPECT_EQ(held.get(), static_cast<IDispatch*>(failing.get()));
            // A filing equal to the newest entry adds none.
            ObjectRef<ErrorStack> errors;
            ASSERT_EQ(app->get_theErrorStack(errors.out()), S_OK);
            ASSERT_EQ(errors->clearAllErrors(), S_OK);
            const std::string counterBefore = counter();
            const std::string valueRowsBefore = valueRows();
            std::int32_t id = 0;
            EXPECT_EQ(v.store(VariantValue::text(std::string(30, 'c')), id), c.answer);
            EXPECT_EQ(failing->counterConfirms, c.counterConfirms);
            const std::vector<std::int32_t> added = stackNumbers();
            // At most one of the three numbers may be left in total. For a retried case the sum is
            // 0, so the entries that the failed attempts filed must be gone once the reservation
            // succeeds.
            EXPECT_EQ(std::count(added.begin(), added.end(), 10033) + std::count(added.begin(), added.end(), 10108) +
                          std::count(added.begin(), added.end(), 10121),
                      c.failureOnStack ? 1 : 0)
                << ::testing::PrintToString(added);
            if (c.answer == S_OK) {
                // A failed attempt does not use up a block. The first case finds no counter and
                // gets id 1 after two failures; the second then finds 11 and gets 11.
                EXPECT_EQ(id, counterBefore.empty() ? 1 : std::stoi(counterBefore));
                VariantValue back;
                ASSERT_EQ(v.restore(id, back), S_OK);
                EXPECT_EQ(describe(back.get()), "8:" + std::string(30, 'c'));
            }
            EXPECT_EQ(std::stoul(valueRows()) - std::stoul(valueRowsBefore), c.rowsLeft) << "rows written before stay";
            // The node's transaction is left as the failure left it.
            lateBound(node().get(), "cancel", DISPATCH_METHOD, {});
        }
    }
}

// An update of the counter row on a connection of its own, held open until
// commit().
class PendingCounterUpdate {
public:
    PendingCounterUpdate(const std::string& connectString, const std::string& value)
    {
        SQLAllocEnv(&env_);
        SQLAllocConnect(env_, &dbc_);
        connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr,
                                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectString.c_str())),
                                                    SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
        // updated_ stays false, so the test stops at its check of updated() and does not wait for
        // a lock that nobody holds.
        if (!connected_) return;
        // This must come before the update. With autocommit on, the update would be committed at
        // once and no lock would be left for the other writer to wait on.
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocStmt(dbc_, &stmt);
        const std::string sql = "UPDATE fwvariants SET value = '" + value + "' WHERE id = 0 AND ind = 0 AND strlen = 0";
        SQLLEN count = 0;
        // An update that matches no row also succeeds but locks nothing, so the row count is
        // checked as well.
        updated_ = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
                   SQL_SUCCEEDED(SQLRowCount(stmt, &count)) && count == 1;
        // Dropping the statement does not end the transaction; the row stays locked until commit()
        // or the destructor.
        SQLFreeStmt(stmt, SQL_DROP);
    }
    // The destructor frees the handles, so a copy would free them twice.
    PendingCounterUpdate(const PendingCounterUpdate&) = delete;
    PendingCounterUpdate& operator=(const PendingCounterUpdate&) = delete;
    ~PendingCounterUpdate()
    {
        if (connected_) {
            // ODBC refuses to disconnect while a transaction is open. After commit() there is
            // nothing left to undo and this has no effect.
            SQLTransact(env_, dbc_, SQL_ROLLBACK);
            SQLDisconnect(dbc_);
        }
        SQLFreeConnect(dbc_);
        SQLFreeEnv(env_);
    }
    bool updated() const { return updated_; }
    bool commit() { return SQL_SUCCEEDED(SQLTransact(env_, dbc_, SQL_COMMIT)); }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool updated_ = false;
};

// Another writer updates the counter while the confirm of this one waits
// for the row: PostgreSQL refuses the waiting update at the confirm's
// serializable isolation, and the block is reserved again from the other
// writer's value.
TEST_P(StoredVariants, ACounterUpdatedByAnotherWriterDuringTheConfirmIsReservedAgain)
{
    if (GetParam() != TestDatabase::PostgreSQL)
        GTEST_SKIP() << "a waiting update that the database refuses once the other commits";
    std::int32_t id = 0;
    ASSERT_EQ(variants(Binding::early).store(VariantValue::text("first"), id), S_OK);
    // The first object took the ids 1 to 10, so the counter stands at 11 when the other writer
    // sets it to 500.
    ASSERT_EQ(counter(), "11");
    ObjectRef<ErrorStack> errors;
    ASSERT_EQ(app->get_theErrorStack(errors.out()), S_OK);
    ASSERT_EQ(errors->clearAllErrors(), S_OK);

    PendingCounterUpdate other(database->getConnectString(), "500");
    ASSERT_TRUE(other.updated());
    // The other writer commits once a session of the database waits for a
    // lock: the confirm's update of the counter row.
    std::atomic<bool> waited{false};
    std::atomic<bool> committed{false};
    std::thread releaser([&] {
        const std::string waiting = "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                    "wait_event_type = 'Lock'";
        // Waits at most 1000 times 10 milliseconds, about ten seconds, and then commits in any
        // case. Otherwise a store that waits for the row would hold up the test for good.
        for (int i = 0; i < 1000 && !waited; ++i) {
            if (database->queryText(waiting) != "0") waited = true;
            else ::usleep(10000);
        }
        committed = other.commit();
    });
    // A new object is needed here. The first one still has ids left in its block and would store
    // the text without touching the counter.
    const Variants v = variants(Binding::early);
    const HRESULT hr = v.store(VariantValue::text("second"), id);
    // Joined ahead of the ASSERT below: returning from the test with the thread still joinable
    // would end the program.
    releaser.join();
    EXPECT_TRUE(waited) << "the confirm did not wait for the other writer's row";
    EXPECT_TRUE(committed);
    ASSERT_EQ(hr, S_OK) << ::testing::PrintToString(stackNumbers());
    // The block starts at the other writer's 500, not at the 11 read before the conflict, and the
    // counter moves on by 10 from there.
    EXPECT_EQ(id, 500);
    EXPECT_EQ(counter(), "510");
    EXPECT_EQ(stackNumbers(), std::vector<std::int32_t>{}) << "the retried reservation leaves no entry";
    VariantValue back;
    ASSERT_EQ(v.restore(id, back), S_OK);
    EXPECT_EQ(describe(back.get()), "8:second");
}

// Runs the writer program in the background; its output is read later.
struct Writer {
    std::FILE* pipe = nullptr;
    std::string tag;
};

TEST_P(StoredVariants, TwoProcessesStoringAtOnceGetDistinctIdsAndEveryValueReadsBack)
{
    const Variants v = variants(Binding::early);
    // The counter exists before the writers start.
    std::int32_t id = 0;
    // With the row in place both programs compete in updating it, not in creating it. This object
    // keeps the ids 1 to 10, so the writers' blocks start at 11.
    ASSERT_EQ(v.store(VariantValue::text("first"), id), S_OK);
    std::vector<Writer> writers;
    for (const char* tag : {"one", "two"}) {
        const std::string command = std::string("'") + QYX_VARIANTS_WRITER + "' '" + database->getConnectString() +
                                    "' " + tag + " 200";
        // popen returns without waiting for the program, so both are running before the first
        // output is read. While the first pipe is read, the second program's lines wait in its own
        // pipe.
        writers.push_back({::popen(command.c_str(), "r"), tag});
        ASSERT_NE(writers.back().pipe, nullptr);
    }
    std::map<std::int32_t, std::string> stored{{id, "first"}};
    for (Writer& w : writers) {
        char line[256];
        int lines = 0;
        while (std::fgets(line, sizeof line, w.pipe) != nullptr) {
            std::istringstream in(line);
            std::int32_t got = 0;
            std::string text;
            in >> got >> text;
            // emplace does not replace an entry, so it reports false for an id that is already
            // there, whether the other writer, the same one or this process got it first.
            EXPECT_TRUE(stored.emplace(got, text).second) << "id " << got << " handed out twice";
            ++lines;
        }
        // Waits for the program to end and gives its exit status. A writer that failed half way is
        // seen here and in the count of lines.
        const int status = ::pclose(w.pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << w.tag;
        EXPECT_EQ(lines, 200) << w.tag;
    }
    // The first value and two times 200 make 401; an id handed out twice would make the map
    // smaller.
    ASSERT_EQ(stored.size(), 401u);
    for (const auto& [storedId, text] : stored) {
        VariantValue back;
        // This object reads back values that other processes stored, so the check covers what is
        // in the table and not something kept by the object that wrote it.
        ASSERT_EQ(v.restore(storedId, back), S_OK) << storedId;
        EXPECT_EQ(describe(back.get()), "8:" + text) << storedId;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, StoredVariants, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
