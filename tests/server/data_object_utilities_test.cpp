// Dispatch, the evaluation property, image numbers, clones, the optimistic
// counter and the status words and values of many attributes, on SQLite and
// PostgreSQL, early- and late-bound, against a server copy made by ProgID;
// the cases that read the session core or the current session use the
// static library and say so.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "automation/object.h"
#include "foundation/message_ids.h"
#include "objects/session.h"
#include "platform/exceptions.h"
#include "server/connected_client.h"
#include "server/data_object.h"
#include "server/frame.h"
#include "server/members_support.h"

namespace clienttest {
namespace {

// Calls data objects the way a client does, by member name through the binding under test, and
// compares the answers with the session's error, the trace and the database rows. The fixture
// stores two customers and an invoice, opens a session and makes a DocumentCode, which records
// what the dispatch member hands it before it runs the method. The dispatch tests read that
// record; the later ones follow image numbers, the scratch list, the optimistic counter and the
// arrays filled by getInfoAttributeArray. A second fixture calls the interface of the static
// library directly, because its tests look at the current session and at a counter of the session
// core.
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT noTranslation = answerOf(10039);
constexpr HRESULT getObjectFailed = answerOf(10032);

// {0D6C2B57-93E1-4F0A-B8D4-6A2F51C0E947}
constexpr IID IID_IDocumentCode{0x0D6C2B57, 0x93E1, 0x4F0A, {0xB8, 0xD4, 0x6A, 0x2F, 0x51, 0xC0, 0xE9, 0x47}};

// Kept as a macro because the list is expanded in the class and handed to the interface definition
// below. A method name is a class name, an underscore and the function: for an Invoice and
// "check", dispatch tries Invoice_check and then Document_check. Just the first argument of
// Document_check is required, so a call may give one to five.
#define IDocumentCode_MEMBERS(M)                                                                              \
    M(method, Document_check, id(1), "", 0, In<Variant, "first">, Optional<Variant, "second">,                \
      Optional<Variant, "third">, Optional<Variant, "fourth">, Optional<Variant, "fifth">, Retval<Variant, "result">) \
    M(method, Document_refuse, id(2), "", 0, In<Variant, "first">)

// The client's code for documents: it has methods for the class Document
// only. Each call is recorded as it arrives (the arguments in the order of
// the argument array, last first), then the method changes every argument
// it was given, through a reference too, as a method may.
class DocumentCode final : public qyx::automation::DispatchOnlyObject<DocumentCode> {
public:
    QYX_DISPATCH_MEMBERS(IDocumentCode_MEMBERS)

    struct Call {
        DISPID member = DISPID_UNKNOWN;
        std::uint16_t flags = 0;
        LCID locale = 0;
        std::uint32_t namedCount = 0;
        // Whether the caller passed a place for the result.
        bool withResult = false;
        std::vector<Value> arguments;
    };

    // Records first and forwards afterwards, so that a call whose method fails is in the record as
    // well; the test of Document_refuse counts on that.
    HRESULT Invoke(DISPID member, REFIID iid, LCID locale, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        Call call{member, flags, locale, params->cNamedArgs, result != nullptr, {}};
        for (std::uint32_t k = 0; k < params->cArgs; ++k) {
            Value copy;
            // Copied before the method runs, so the -1 written below does not reach the record of
            // a plain value. VariantCopy keeps VT_BYREF as it is, so a reference handed on by
            // dispatch would show in the recorded type.
            VariantCopy(&copy.get(), &params->rgvarg[k]);
            call.arguments.push_back(copy);
        }
        calls.push_back(call);
        const HRESULT hr = DispatchOnlyObject<DocumentCode>::Invoke(member, iid, locale, flags, params, result,
                                                                    exception, argumentError);
        // Writes -1 into each VT_I4 argument, by value or by reference, once the method is done.
        // Had dispatch passed the caller's own variable, the caller would find -1 in it.
        for (std::uint32_t k = 0; k < params->cArgs; ++k) {
            VARIANT& argument = params->rgvarg[k];
            if (argument.vt == (VT_BYREF | VT_I4)) *argument.plVal = -1;
            else if (argument.vt == VT_I4) argument.lVal = -1;
        }
        return hr;
    }

    // Release answers the count that is left, so the pair reads the count without changing it.
    // Tests compare it before and after a call to see that dispatch keeps no reference.
    ULONG references()
    {
        AddRef();
        return Release();
    }

    std::vector<Call> calls;

private:
    // Private, so that the object can end only through Release, and not by a delete or on the
    // stack of a test.
    ~DocumentCode() override = default;
};

QYX_DISPATCH_INTERFACE(DocumentCode, IDocumentCode, IDocumentCode_MEMBERS, IID_IDocumentCode, "")

// The text "checked" and the number of the given arguments.
HRESULT DocumentCode::Document_check(VARIANT first, VARIANT second, VARIANT third, VARIANT fourth, VARIANT fifth,
                                     VARIANT* result)
{
    // An optional argument that was left out arrives as VT_ERROR and is not counted: "one" and
    // "two" with three missing give "checked 2".
    int given = 0;
    for (const VARIANT* argument : {&first, &second, &third, &fourth, &fifth})
        if (argument->vt != VT_ERROR) ++given;
    result->vt = VT_BSTR;
    result->bstrVal = bstrFromUtf8("checked " + std::to_string(given));
    return S_OK;
}

HRESULT DocumentCode::Document_refuse(VARIANT)
{
    // Leaves the method as an exception, to be turned into a failed call. The test expects this
    // text in the trace and a plain 10088 at the client.
    throw qyx::platform::DispatchException("no check today", 0, 0);
}

// An in/out VARIANT argument: a VT_BYREF|VT_VARIANT to the caller's value.
Value place(Value& value)
{
    // The result holds just a pointer, so the Value it was made from must stay alive and in place
    // during the call. What the member writes goes straight into that Value.
    Value reference;
    reference.get().vt = VT_BYREF | VT_VARIANT;
    reference.get().pvarVal = &value.get();
    return reference;
}

class DataObjectUtilities : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        // A skip or a fatal failure in the base set-up returns here as usual; without this check
        // the inserts would run on a set-up that is not complete.
        if (IsSkipped() || HasFatalFailure()) return;
        // The walk over the classes is traced from level 3 on.
        server.setTrace(3);
        database->exec("INSERT INTO customer (custno, name, city) VALUES ('C1', 'Baker', 'Ghent')");
        database->exec("INSERT INTO customer (custno, name, city) VALUES ('C2', 'Carter', 'Bruges')");
        // The row of an Invoice lies in the table document. Its count of 4 is the starting point
        // of the optimistic count test.
        database->exec("INSERT INTO document (classid, docno, title, optimisticcount, amount) "
                       "VALUES ('Invoice', 1, 'first bill', 4, 120)");
        session = openSession();
        ASSERT_TRUE(session);
        // Comes with one reference, which TearDown gives back.
        code = new DocumentCode();
    }
    void TearDown() override
    {
        // gtest runs TearDown after a failed or skipped SetUp too, and then code is still null.
        if (code != nullptr) code->Release();
        code = nullptr;
        session.reset();
        MemberTest::TearDown();
    }
    Ref<IDispatch> customer(const char* number) { return byKey(session.get(), "Customer", number, "custno"); }
    Ref<IDispatch> invoice() { return byKey(session.get(), "Invoice", 1, "docno"); }
    Ref<IDispatch> newObject(const char* className)
    {
        return objectOf(client.value(session.get(), "getObject", {className}));
    }
    std::int32_t number(IDispatch* object, const char* member, std::initializer_list<Value> arguments = {})
    {
        return client.value(object, member, arguments).number();
    }
    std::int32_t scratchCount()
    {
        // The list is fetched through the binding under test, its Count always late-bound. Tests
        // compare the number with one taken earlier in the same test, so objects already listed do
        // not matter.
        Value list;
        EXPECT_EQ(client.call(session.get(), "getScratchList", {}, &list), S_OK);
        Value count;
        EXPECT_EQ(sessiontest::lateCall(list.object(), "Count", DISPATCH_PROPERTYGET, {}, &count.get()), S_OK);
        return count.number();
    }
    HRESULT confirm(std::int32_t master = 7)
    {
        Value changed;
        return client.call(session.get(), "confirm", {master}, &changed);
    }
    HRESULT infoArray(IDispatch* object, const Value& names, Value& infos, Value& values)
    {
        // The two outputs go in as references, and what they hold on entry steers the member: an
        // empty Value receives a new array, an existing array is reused, and Null means that this
        // output is not wanted and stays Null.
        return client.call(object, "getInfoAttributeArray", {names, place(infos), place(values)});
    }

    Ref<IDispatch> session;
    DocumentCode* code = nullptr;
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectUtilities,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// The element at a position of a VT_ARRAY|VT_VARIANT.
const VARIANT& elementAt(const Value& array, std::int32_t position)
{
    SAFEARRAY* held = array.get().parray;
    // Positions count from the array's own lower bound: with a bound of 3, position 4 is slot 1.
    // Neither the range nor the element type is checked here, so a caller must have made sure of
    // an array of VARIANTs that reaches that far.
    return static_cast<const VARIANT*>(held->pvData)[position - held->rgsabound[0].lLbound];
}

// ---- dispatch ----

TEST_P(DataObjectUtilities, DispatchCallsTheMethodOfTheNearestClassThatHasOne)
{
    Ref<IDispatch> bill = invoice();
    ASSERT_TRUE(bill);
    const ULONG references = code->references();
    // The trace also holds the set-up's lines; cutting it at this mark leaves those of the call
    // under test.
    const std::size_t mark = server.trace().size();
    Value answer;
    ASSERT_EQ(client.call(bill.get(), "dispatch", {Value(code), "check", 11}, &answer), S_OK) << server.trace();
    EXPECT_EQ(answer.text(), "checked 1");
    ASSERT_EQ(code->calls.size(), 1u);
    const DocumentCode::Call& call = code->calls[0];
    // The id given to Document_check in the member list; Invoice has no method there.
    EXPECT_EQ(call.member, 1);
    EXPECT_EQ(call.flags, DISPATCH_METHOD);
    EXPECT_EQ(call.locale, 0x400u);
    EXPECT_EQ(call.namedCount, 0u);
    EXPECT_TRUE(call.withResult);
    ASSERT_EQ(call.arguments.size(), 1u);
    EXPECT_EQ(call.arguments[0].number(), 11);

    // The class itself first, then its parent; the call after the walk.
    const std::string trace = server.trace().substr(mark);
    const std::size_t notFound = trace.find("Name: Invoice_check not found.");
    const std::size_t found = trace.find("Name: Document_check found.");
    const std::size_t doing = trace.find("Doing dispatch call.");
    ASSERT_NE(notFound, std::string::npos) << trace;
    ASSERT_NE(found, std::string::npos) << trace;
    ASSERT_NE(doing, std::string::npos) << trace;
    EXPECT_LT(notFound, found);
    EXPECT_LT(found, doing);

    // Two arguments given, the rest missing: arg1 is the first parameter,
    // the highest slot of the argument array.
    ASSERT_EQ(client.call(bill.get(), "dispatch", {Value(code), "check", "one", "two"}, &answer), S_OK);
    EXPECT_EQ(answer.text(), "checked 2");
    ASSERT_EQ(code->calls.size(), 2u);
    // Arguments that were left out are not passed on as missing ones: the array has two slots and
    // not five.
    ASSERT_EQ(code->calls[1].arguments.size(), 2u);
    EXPECT_EQ(code->calls[1].arguments[1].text(), "one");
    EXPECT_EQ(code->calls[1].arguments[0].text(), "two");
    EXPECT_EQ(code->references(), references);
}

TEST_P(DataObjectUtilities, DispatchHandsTheMethodValuesAndKeepsTheCallersVariables)
{
    Ref<IDispatch> bill = invoice();
    // One argument is a reference to a variable, the other a plain value. Since the method writes
    // -1 into each VT_I4 it gets, 42 and 7 survive only if dispatch hands over copies.
    std::int32_t kept = 42;
    Value byReference;
    byReference.get().vt = VT_BYREF | VT_I4;
    byReference.get().plVal = &kept;
    Value plain(7);
    Value answer;
    ASSERT_EQ(client.call(bill.get(), "dispatch", {Value(code), "check", byReference, plain}, &answer), S_OK)
        << server.trace();
    ASSERT_EQ(code->calls.size(), 1u);
    ASSERT_EQ(code->calls[0].arguments.size(), 2u);
    // The type without VT_BYREF shows that the reference was resolved to its value before the
    // call.
    EXPECT_EQ(code->calls[0].arguments[1].type(), VT_I4);
    EXPECT_EQ(code->calls[0].arguments[1].number(), 42);
    // The method changed both arguments it was given.
    EXPECT_EQ(kept, 42);
    EXPECT_EQ(plain.number(), 7);
}

TEST_P(DataObjectUtilities, DispatchReportsAMissingObjectAndAFailingMethod)
{
    Ref<IDispatch> bill = invoice();
    const std::size_t mark = server.trace().size();
    Value answer;
    EXPECT_EQ(client.call(bill.get(), "dispatch", {Value(code), "refuse", 1}, &answer), badObject);
    // The parameter tells the two failures apart: 1 when the method was called and failed, 2 below
    // when the target is null or cannot name its methods.
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10088", {"1"}}));
    // What the method said of itself goes to the trace only.
    EXPECT_NE(server.trace().find("no check today", mark), std::string::npos) << server.trace().substr(mark);
    EXPECT_EQ(code->calls.size(), 1u);

    // Its method name would match, but without type information dispatch cannot look the name up,
    // so the object must not be called at all.
    auto* withoutTypes = new Callee({"Document_check"});
    const struct {
        const char* what;
        IDispatch* target;
    } missing[] = {{"nothing", nullptr}, {"no type information", withoutTypes}};
    for (const auto& c : missing) {
        EXPECT_EQ(client.call(bill.get(), "dispatch", {Value(c.target), "check", 1}, &answer), badObject) << c.what;
        EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10088", {"2"}})) << c.what;
    }
    EXPECT_TRUE(withoutTypes->calls.empty());
    // The test's own reference is the one left, so the failed calls kept none.
    EXPECT_EQ(withoutTypes->references(), 1u);
    withoutTypes->Release();
}

// The result is left as it was passed: through the interface a value,
// late-bound the empty result of the call.
TEST_P(DataObjectUtilities, DispatchToAFunctionNoClassHasCallsNothing)
{
    Ref<IDispatch> bill = invoice();
    const ULONG references = code->references();
    Value answer(5);
    // A function found in no class is not a failure. The client gets S_OK and can tell only from
    // the result that nothing ran.
    EXPECT_EQ(client.call(bill.get(), "dispatch", {Value(code), "print", 1}, &answer), S_OK) << server.trace();
    EXPECT_EQ(answer.type(), VT_EMPTY);
    const Ref<IVxDataObject> typed = interfaceOf<IVxDataObject>(bill.get());
    BSTR function = bstrFromUtf8("print");
    Value missing = Value::missing();
    Value kept(5);
    // Called through the interface, so that the result goes directly to the test's variable, where
    // the 5 must remain.
    EXPECT_EQ(typed->dispatch(code, function, Value(1).get(), missing.get(), missing.get(), missing.get(),
                              missing.get(), &kept.get()),
              S_OK);
    SysFreeString(function);
    EXPECT_EQ(kept.number(), 5);
    EXPECT_TRUE(code->calls.empty());
    // The walk went on to the parent class before it gave up.
    EXPECT_NE(server.trace().find("Name: Document_print not found."), std::string::npos);
    EXPECT_EQ(code->references(), references);
}

// ---- Image numbers, clones, optimistic counts ----

TEST_P(DataObjectUtilities, AnObjectsImageNumberRisesWithNewDataOnly)
{
    Ref<IDispatch> first = customer("C1");
    Ref<IDispatch> second = customer("C2");
    const std::int32_t image = number(first.get(), "imageNumber");
    EXPECT_GT(image, 0);
    // The customer loaded later has the higher number.
    EXPECT_GT(number(second.get(), "imageNumber"), image);
    ASSERT_EQ(client.call(first.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(first.get(), "setAttribute", {"name", "Becker"}), S_OK);
    // A change made through the object itself is no new data from the database, so the number
    // stays.
    EXPECT_EQ(number(first.get(), "imageNumber"), image);
    ASSERT_EQ(client.call(session.get(), "cancel", {7}), S_OK);
    // Read anew after the cancel, so that the comparison below shows the effect of the refill
    // alone.
    const std::int32_t before = number(first.get(), "imageNumber");
    ASSERT_EQ(client.call(first.get(), "refill"), S_OK) << server.trace();
    EXPECT_GT(number(first.get(), "imageNumber"), before);
}

TEST_P(DataObjectUtilities, ACloneIsANewScratchObjectWithTheSameValues)
{
    Ref<IDispatch> baker = customer("C1");
    // Taken after the original was loaded, so that a difference of one is the clone's doing.
    const std::int32_t scratch = scratchCount();
    Value made;
    ASSERT_EQ(client.call(baker.get(), "cloneObject", {}, &made), S_OK) << server.trace();
    Ref<IDispatch> clone = objectOf(made);
    // Drops the reference held in made. With it still there, clone.reset() below might not be the
    // last release and the clone would stay listed.
    made = Value();
    ASSERT_TRUE(clone);
    // True is -1 when read as a number, the value of VARIANT_TRUE.
    EXPECT_EQ(number(clone.get(), "isNew"), -1);
    EXPECT_EQ(number(clone.get(), "extRefCount"), 1);
    for (const char* name : {"custno", "name", "city"})
        EXPECT_EQ(client.value(clone.get(), "getAttribute", {name}).text(),
                  client.value(baker.get(), "getAttribute", {name}).text())
            << name;
    EXPECT_EQ(number(baker.get(), "isNew"), 0);
    EXPECT_EQ(scratchCount(), scratch + 1);
    clone.reset();
    EXPECT_EQ(scratchCount(), scratch);

    // An inserted clone leaves the list and is stored by the next confirm.
    Ref<IDispatch> carter = customer("C2");
    ASSERT_EQ(client.call(carter.get(), "cloneObject", {}, &made), S_OK);
    clone = objectOf(made);
    made = Value();
    // C2 is the key of the original, so the clone needs one of its own before it can be stored.
    ASSERT_EQ(client.call(clone.get(), "setAttribute", {"custno", "C3"}), S_OK);
    ASSERT_EQ(client.call(clone.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(clone.get(), "insert"), S_OK) << server.trace();
    EXPECT_EQ(scratchCount(), scratch);
    // The client lets go before the confirm, which must still find the inserted clone and store
    // it.
    clone.reset();
    ASSERT_EQ(confirm(), S_OK) << server.trace();
    // The name was never set on the clone; it came from customer C2.
    EXPECT_EQ(database->queryText("SELECT name FROM customer WHERE custno = 'C3'"), "Carter");
}

TEST_P(DataObjectUtilities, TheOptimisticCountIsReadFromTheStoredRow)
{
    Ref<IDispatch> bill = invoice();
    ASSERT_TRUE(bill);
    EXPECT_EQ(number(bill.get(), "getCurrentOptimisticCount"), 4);
    // Another writer counts the row up; the object reads the row again.
    database->exec("UPDATE document SET optimisticcount = 9 WHERE docno = 1");
    EXPECT_EQ(number(bill.get(), "getCurrentOptimisticCount"), 9);
    // The object was loaded when the row had 4. The refill brings it to the row's 9 before the
    // change, and the confirm counts on from there: 9 + 1 = 10.
    ASSERT_EQ(client.call(bill.get(), "refill"), S_OK);
    ASSERT_EQ(client.call(bill.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(bill.get(), "setAttribute", {"amount", 130}), S_OK);
    ASSERT_EQ(confirm(), S_OK) << server.trace();
    EXPECT_EQ(number(bill.get(), "getCurrentOptimisticCount"), 10);
    EXPECT_EQ(database->queryText("SELECT optimisticcount FROM document WHERE docno = 1"), "10");

    Value result;
    // Two different refusals follow: a new invoice has no stored row to read the count from, while
    // a customer has no optimistic count at all, so the error names the attribute.
    Ref<IDispatch> fresh = newObject("Invoice");
    EXPECT_EQ(client.call(fresh.get(), "getCurrentOptimisticCount", {}, &result), getObjectFailed);
    EXPECT_EQ(errorOf(session.get()).id, "FW:10032");
    Ref<IDispatch> baker = customer("C1");
    EXPECT_EQ(client.call(baker.get(), "getCurrentOptimisticCount", {}, &result), noTranslation);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10039", {"optimisticCount"}}));
}

// ---- Status words and values of many attributes ----

TEST_P(DataObjectUtilities, InfoArraysGiveStatusWordsAndValuesInTheNamesOrder)
{
    Ref<IDispatch> baker = customer("C1");
    ASSERT_EQ(client.call(baker.get(), "setMaster"), S_OK);
    // Makes city an attribute with a status word but no value to hand out, which the second
    // expected row relies on.
    ASSERT_EQ(client.call(baker.get(), "setInvalid", {"city"}), S_OK) << server.trace();
    // Read one by one beforehand, so that the arrays are compared with what getBwStatus answers
    // and not with fixed numbers.
    const std::int32_t nameWord = number(baker.get(), "getBwStatus", {"name"});
    const std::int32_t cityWord = number(baker.get(), "getBwStatus", {"city"});

    // Indexes, names, and VARIANTs holding either, from lower bound 1.
    Value infos;
    Value values;
    // Index 2 is city and index 1 is name, so name is asked for twice, once in each form. With the
    // lower bound 1 the answers lie at positions 1 to 4. The unknown name leaves both its elements
    // empty and does not fail the call.
    const Value names = Value::array({"name", 2, "nosuch", 1}, 1);
    ASSERT_EQ(infoArray(baker.get(), names, infos, values), S_OK) << server.trace();
    ASSERT_EQ(infos.type(), VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(values.type(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(infos.get().parray->rgsabound[0].lLbound, 1);
    EXPECT_EQ(infos.get().parray->rgsabound[0].cElements, 4u);
    const struct {
        std::int32_t position;
        VARTYPE infoType;
        std::int32_t word;
        VARTYPE valueType;
        const char* text;
    } expected[] = {
        {1, VT_I4, nameWord, VT_BSTR, "Baker"},
        {2, VT_I4, cityWord, VT_EMPTY, ""},
        {3, VT_EMPTY, 0, VT_EMPTY, ""},
        {4, VT_I4, nameWord, VT_BSTR, "Baker"},
    };
    for (const auto& e : expected) {
        const VARIANT& info = elementAt(infos, e.position);
        const VARIANT& value = elementAt(values, e.position);
        EXPECT_EQ(info.vt, e.infoType) << e.position;
        if (info.vt == VT_I4) {
            EXPECT_EQ(info.lVal, e.word) << e.position;
        }
        EXPECT_EQ(value.vt, e.valueType) << e.position;
        if (value.vt == VT_BSTR) {
            EXPECT_EQ(utf8FromBstr(value.bstrVal), e.text) << e.position;
        }
    }

    // Plain arrays of names and of indexes.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    static_cast<BSTR*>(texts->pvData)[0] = bstrFromUtf8("custno");
    static_cast<BSTR*>(texts->pvData)[1] = bstrFromUtf8("name");
    Value textNames;
    textNames.get().vt = VT_ARRAY | VT_BSTR;
    textNames.get().parray = texts;
    // Null in place of the status array asks for the values alone.
    Value none = Value::null();
    Value read;
    ASSERT_EQ(infoArray(baker.get(), textNames, none, read), S_OK) << server.trace();
    EXPECT_EQ(none.type(), VT_NULL);
    EXPECT_EQ(textsOf(read), (std::vector<std::string>{"C1", "Baker"}));
    SAFEARRAY* indexes = SafeArrayCreateVector(VT_I4, 0, 2);
    static_cast<std::int32_t*>(indexes->pvData)[0] = 1;
    // No attribute has index 99; like an unknown name it gives an empty element, and the call
    // still succeeds.
    static_cast<std::int32_t*>(indexes->pvData)[1] = 99;
    Value indexNames;
    indexNames.get().vt = VT_ARRAY | VT_I4;
    indexNames.get().parray = indexes;
    Value words;
    Value fresh;
    ASSERT_EQ(infoArray(baker.get(), indexNames, words, fresh), S_OK);
    EXPECT_EQ(elementAt(words, 0).vt, VT_I4);
    EXPECT_EQ(elementAt(words, 1).vt, VT_EMPTY);
    EXPECT_EQ(elementAt(fresh, 0).vt, VT_BSTR);

    // An action attribute has a status word and no value.
    Ref<IDispatch> gadget = newObject("Gadget");
    Value actionInfo;
    Value actionValue;
    ASSERT_EQ(infoArray(gadget.get(), Value::array({"recount"}), actionInfo, actionValue), S_OK) << server.trace();
    EXPECT_EQ(elementAt(actionInfo, 0).vt, VT_I4);
    EXPECT_EQ(elementAt(actionValue, 0).vt, VT_EMPTY);
}

TEST_P(DataObjectUtilities, InfoArraysReuseTheCallersArrayAndReportBadNames)
{
    Ref<IDispatch> baker = customer("C1");
    // A reused status array of the wrong size takes the names' count and
    // lower bound; its old elements are cleared.
    Value infos = Value::array({"old", "old", "old", "old", "old"}, 0);
    Value values = Value::null();
    // The status array goes from five elements starting at 0 to two starting at 3, so the words
    // are read at positions 3 and 4.
    ASSERT_EQ(infoArray(baker.get(), Value::array({"name", "city"}, 3), infos, values), S_OK) << server.trace();
    ASSERT_EQ(infos.type(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(infos.get().parray->rgsabound[0].lLbound, 3);
    EXPECT_EQ(infos.get().parray->rgsabound[0].cElements, 2u);
    EXPECT_EQ(elementAt(infos, 3).vt, VT_I4);
    EXPECT_EQ(elementAt(infos, 4).vt, VT_I4);
    EXPECT_EQ(values.type(), VT_NULL);

    // A name array of another type.
    SAFEARRAY* shorts = SafeArrayCreateVector(VT_I2, 0, 1);
    Value shortNames;
    shortNames.get().vt = VT_ARRAY | VT_I2;
    shortNames.get().parray = shorts;
    Value out;
    Value more;
    EXPECT_EQ(infoArray(baker.get(), shortNames, out, more), badObject);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10088", {"1"}}));
    EXPECT_EQ(infoArray(baker.get(), Value("name"), out, more), badObject);

    // A bad element at position 4: the elements before it are written.
    Value badElement = Value::array({"name", "city", "custno", Value()}, 1);
    // Changes the last element in place to a type that is neither a name nor an index. The slot
    // was empty, so there is nothing to free first.
    VARIANT& fourth = static_cast<VARIANT*>(badElement.get().parray->pvData)[3];
    fourth.vt = VT_R8;
    fourth.dblVal = 1.5;
    Value partInfos;
    Value partValues;
    EXPECT_EQ(infoArray(baker.get(), badElement, partInfos, partValues), badObject);
    // For a bad element the parameter is its position, here the fourth.
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10088", {"4"}}));
    // A failure halfway is not undone: the caller gets both arrays with the first three elements
    // filled and the last one empty.
    ASSERT_EQ(partValues.type(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(utf8FromBstr(elementAt(partValues, 3).bstrVal), "C1");
    EXPECT_EQ(elementAt(partInfos, 3).vt, VT_I4);
    EXPECT_EQ(elementAt(partValues, 4).vt, VT_EMPTY);
}

// ---- Through the static library: the current session and the counters ----

class StaticDataObjectUtilities : public StaticSessionTest {
protected:
    StaticDataObjectUtilities() : StaticSessionTest("order_entry") {}

    void SetUp() override
    {
        StaticSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        BSTR name = bstrFromUtf8("Customer");
        ASSERT_EQ(session->getObject(name, &object), S_OK);
        SysFreeString(name);
    }
    void TearDown() override
    {
        // The object goes before the base class ends the session it came from.
        if (object != nullptr) object->Release();
        object = nullptr;
        StaticSessionTest::TearDown();
    }

    IVxDataObject* object = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticDataObjectUtilities,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const testing::TestParamInfo<TestDatabase::Kind>& info) {
                             return odbctest::kindName(info.param);
                         });

TEST_P(StaticDataObjectUtilities, AttrEvalLeavesTheCurrentSessionAndItsResultAlone)
{
    VxSession* other = newSession();
    // Makes a session current that is not the object's own, and with no core. Had attrEval
    // switched sessions and not switched back, the two checks at the end would show it.
    makeCurrent(other, nullptr);
    BSTR name = bstrFromUtf8("name");
    VARIANT result;
    VariantInit(&result);
    result.vt = VT_I4;
    // Any value would do: 17 only has to be there afterwards, since the read answers S_OK without
    // writing a result.
    result.lVal = 17;
    EXPECT_EQ(object->get_attrEval(name, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 17);
    EXPECT_EQ(object->put_attrEval(name, result), S_OK);
    SysFreeString(name);
    EXPECT_EQ(currentVxSession(), other);
    EXPECT_EQ(currentCore(), nullptr);
}

TEST_P(StaticDataObjectUtilities, EachStatusElementCountsOneAttributeRead)
{
    NBaSession* core = session->core();
    VARIANT names;
    VariantInit(&names);
    names.vt = VT_ARRAY | VT_BSTR;
    names.parray = SafeArrayCreateVector(VT_BSTR, 0, 3);
    static_cast<BSTR*>(names.parray->pvData)[0] = bstrFromUtf8("custno");
    static_cast<BSTR*>(names.parray->pvData)[1] = bstrFromUtf8("nosuch");
    static_cast<BSTR*>(names.parray->pvData)[2] = bstrFromUtf8("name");
    VARIANT infos;
    VariantInit(&infos);
    VARIANT values;
    VariantInit(&values);
    values.vt = VT_NULL;
    // Compared as a difference, because the set-up may have counted reads already.
    const std::uint32_t before = core->getStatistic(VxTotalGetAttributes);
    ASSERT_EQ(object->getInfoAttributeArray(names, &infos, &values), S_OK);
    // custno and name count one each and the unknown name counts nothing, hence 2 for three
    // elements. Values were declined with Null, so the status words alone account for the count.
    EXPECT_EQ(core->getStatistic(VxTotalGetAttributes), before + 2);
    EXPECT_EQ(values.vt, VT_NULL);
    // The caller owns the array the member made as well as the array of names with its strings;
    // values is Null and holds nothing to free.
    VariantClear(&infos);
    VariantClear(&names);
}

}  // namespace
}  // namespace clienttest
