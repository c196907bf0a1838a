// The filter as clients use it, on SQLite and PostgreSQL, early- and
// late-bound against a registered server: its settings (values, NULLs and
// emptiness per attribute, operators, the distinct mode, the order-by, the
// additional selection and the escape text) and what its failures report.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/filter_support.h"
#include "server/query_object_client.h"

namespace clienttest {
namespace {

// Drives a filter through tables of small steps and compares what the calls answer. Builder
// functions turn a member name, its arguments and the expected answer into a Step, and a
// SettingsCase lines up the steps for one filter class. The fixture's run method creates a fresh
// filter per case, sends the steps in order, and checks the HRESULT first, then the result or the
// reported status. Steps within a case build on what earlier ones set, so their order matters,
// while the session and the objects made for the test are shared between cases.
constexpr HRESULT noTranslation = answerOf(10039);
// Case counts in an operator text: lower-case like is refused with this answer and the text as its
// parameter, while NOT LIKE and even an empty text are accepted.
constexpr HRESULT badOperator = answerOf(10087);
// The status parameter tells where the wrong object sits: 1 for a refused property value or a
// names argument that is no array, otherwise the index of the offending element, counted from the
// array's own lower bound. A VT_I2 as first name in an array from 5 reports 5.
constexpr HRESULT badObject = answerOf(10088);
// Setting name to a VT_DATE draws this answer with the attribute and the class as parameters, and
// the attribute stays empty.
constexpr HRESULT badVariantType = answerOf(10096);
// Setting photo fails even for the plain text x, which other attributes take. Asking whether photo
// is empty still works.
constexpr HRESULT notOnBlob = answerOf(10102);

// Searched for in the server trace to tell a raised failure from one merely reported. It must
// match the text the trace writes, or steps that expect no raise would pass without proving
// anything.
const char* const exceptionalEnd = "<<< END (exceptional) >>>";

// An IVxOrderBy and an IVxSelection of the client's own: the server
// refuses to share their contents.
class ForeignOrderBy final : public qyx::automation::Object<ForeignOrderBy, IVxOrderBy> {
public:
    // Zero type descriptions, together with the refusals of GetTypeInfo and GetIDsOfNames, leave a
    // late-bound caller nothing to learn about this object.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    // The order-by members from here on answer E_NOTIMPL, so copying the order through the
    // interface gets nowhere. The test needs just an object of the right interface with a foreign
    // implementation.
    HRESULT get_ObjectType(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_OrderByType(VxOrderByType*) override { return E_NOTIMPL; }
    HRESULT put_OrderByType(VxOrderByType) override { return E_NOTIMPL; }
    HRESULT addOrderingAttribute(BSTR, VARIANT_BOOL, VARIANT) override { return E_NOTIMPL; }
    HRESULT getAttributeCount(std::int16_t*) override { return E_NOTIMPL; }
    HRESULT getOrderingAttribute(std::int16_t, BSTR*, std::int32_t*) override { return E_NOTIMPL; }
    HRESULT cloneOrderBy(IVxOrderBy**) override { return E_NOTIMPL; }
    HRESULT dropOrderingAttribute(std::int16_t) override { return E_NOTIMPL; }
    HRESULT insertOrderingAttribute(std::int16_t, BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }

private:
    // With a private destructor the object cannot live on the stack or be deleted directly by
    // other code, so the test creates it with new and hands it to a Ref.
    ~ForeignOrderBy() override = default;
};

// Counterpart of ForeignOrderBy for the selection property. It declares the whole of IVxSelection,
// because the refusal under test concerns whose object it is, not an interface it lacks.
class ForeignSelection final : public qyx::automation::Object<ForeignSelection, IVxSelection> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT get_ObjectType(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_SelectionType(VxSelectionType*) override { return E_NOTIMPL; }
    HRESULT put_SelectionType(VxSelectionType) override { return E_NOTIMPL; }
    HRESULT get_likeEscape(BSTR*) override { return E_NOTIMPL; }
    HRESULT put_likeEscape(BSTR) override { return E_NOTIMPL; }
    HRESULT getRestrictionCount(std::int16_t*) override { return E_NOTIMPL; }
    HRESULT getRestriction(std::int16_t, BSTR*, BSTR*, BSTR*) override { return E_NOTIMPL; }
    HRESULT addRestriction(BSTR, BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT cloneSelection(IVxSelection**) override { return E_NOTIMPL; }
    HRESULT addRelation(BSTR, BSTR, VARIANT, VARIANT_BOOL, std::int32_t, std::int32_t) override { return E_NOTIMPL; }
    HRESULT getRelation(std::int16_t, BSTR*, BSTR*, BSTR*, std::int32_t*, std::int32_t*, std::int32_t*) override
    {
        return E_NOTIMPL;
    }
    HRESULT dropRelation(std::int16_t) override { return E_NOTIMPL; }
    HRESULT insertRelation(std::int16_t, BSTR, BSTR, BSTR, VARIANT_BOOL, std::int32_t, std::int32_t) override
    {
        return E_NOTIMPL;
    }

private:
    ~ForeignSelection() override = default;
};

// One call of a settings case, with what it answers: a result (an object
// result compares only whether there is one), the texts of an array
// result, or a failure with its status's parameters and whether it was
// raised (an exceptional end in the trace) or reported.
struct Step {
    // A property can be assigned by value (put) or by reference (putref), and the object
    // properties are tried both ways. Reading a property is a call without arguments.
    enum Kind { call, put, putref };
    Kind kind = call;
    std::string member;
    // A put or putref takes the first entry and needs it to exist. A call passes none, one or two
    // entries, and callWith has no form for more.
    std::vector<Value> in;
    HRESULT answer = S_OK;
    // Left unset, the result goes unchecked, which is how steps built by does treat setters.
    std::optional<Value> result;
    // Expected texts in the form shownElements produces: first the lower bound as "from 0", then
    // one entry per element.
    std::optional<std::vector<std::string>> elements;
    // Compared whenever the step fails as expected, so a failing step must list them in full. An
    // empty attribute name, for instance, is reported as two single quotes.
    std::vector<std::string> parameters;
    // Unset means unchecked. Members differ here: an unknown name is merely reported by
    // getAttribute and setAttribute, but raised by isAttributeNull and setAttributeEmpty.
    std::optional<bool> raised;
};

// The other builders start from this one and add their expectation. Alone it asks for S_OK and
// nothing more.
Step does(std::string member, std::vector<Value> in = {})
{
    Step s;
    s.member = std::move(member);
    s.in = std::move(in);
    return s;
}
// Reads methods and properties alike: with an empty argument list, distinct or selection is
// fetched and compared through sameResult.
Step gives(std::string member, std::vector<Value> in, Value result)
{
    Step s = does(std::move(member), std::move(in));
    s.result = std::move(result);
    return s;
}
Step givesArray(std::string member, std::vector<Value> in, std::vector<std::string> elements)
{
    Step s = does(std::move(member), std::move(in));
    s.elements = std::move(elements);
    return s;
}
// Both the parameters and the raised flag have to be given, so a table row cannot leave open how
// the failure shows in the trace.
Step fails(std::string member, std::vector<Value> in, HRESULT answer, std::vector<std::string> parameters,
           bool raised)
{
    Step s = does(std::move(member), std::move(in));
    s.answer = answer;
    s.parameters = std::move(parameters);
    s.raised = raised;
    return s;
}
// The new value travels as the single argument, where run picks it up for put and putref.
Step puts(std::string property, Value value, Step::Kind kind = Step::put)
{
    Step s = does(std::move(property), {std::move(value)});
    s.kind = kind;
    return s;
}
Step putFails(std::string property, Value value, Step::Kind kind, HRESULT answer, std::vector<std::string> parameters)
{
    Step s = puts(std::move(property), std::move(value), kind);
    s.answer = answer;
    s.parameters = std::move(parameters);
    // A refused assignment must be reported without an exceptional end in the trace, whichever way
    // it was assigned.
    s.raised = false;
    return s;
}

// The className picks the class the filter is made for, and name appears in the messages of
// failing steps.
struct SettingsCase {
    const char* name;
    const char* className;
    std::vector<Step> steps;
};

Value boolean(bool b) { return querytest::boolean(b ? VARIANT_TRUE : VARIANT_FALSE); }
// A null object pointer, which is Nothing to a client. It serves both as a value to assign and as
// the expected answer of a property that holds no object.
Value nothing() { return Value(static_cast<IDispatch*>(nullptr)); }
Value anObject(IDispatch* object) { return Value(object); }

// What an element of an array result holds: "s:<text>", "null text",
// "empty", or its type.
std::string shown(const Value& value)
{
    // COM treats a null BSTR as an empty string, but the filter's answers tell the two apart, so
    // they are shown differently. The s: prefix keeps a text "empty" from looking like the marker
    // for VT_EMPTY.
    if (value.type() == VT_BSTR) return value.get().bstrVal == nullptr ? "null text" : "s:" + value.text();
    if (value.type() == VT_EMPTY) return "empty";
    return "type " + std::to_string(value.type());
}

std::vector<std::string> shownElements(const Value& result)
{
    std::vector<std::string> out;
    // An answer of another type becomes a one-entry list naming that type, so the mismatch is
    // readable and parray is not touched.
    if (result.type() != (VT_ARRAY | VT_VARIANT)) return {"not an array: type " + std::to_string(result.type())};
    SAFEARRAY* array = result.get().parray;
    std::int32_t lower = 0;
    // Starting below the lower bound leaves the loop without a turn if neither bound can be read.
    std::int32_t upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    // The bound is compared too, because the result takes over the one of the names: names
    // starting at 3 must answer "from 3".
    out.push_back("from " + std::to_string(lower));
    for (std::int32_t at = lower; at <= upper; ++at) {
        Value element;
        SafeArrayGetElement(array, &at, &element.get());
        out.push_back(shown(element));
    }
    return out;
}

bool sameResult(const Value& answer, const Value& expected)
{
    if (expected.type() == VT_DISPATCH) {
        return answer.type() == VT_DISPATCH && (answer.object() == nullptr) == (expected.object() == nullptr);
    }
    // Types must agree before contents count. A distinct mode of 2 answered in another integer
    // type than VT_I2 fails although the number is right.
    if (answer.type() != expected.type()) return false;
    if (expected.type() == VT_BSTR) {
        // A null text and "" are different answers here: an empty name reads back as the null
        // text, a name set to NULL as "".
        return (answer.get().bstrVal == nullptr) == (expected.get().bstrVal == nullptr) &&
               answer.text() == expected.text();
    }
    return answer.number() == expected.number();
}

class DataFilterTest : public FilterTest {
protected:
    void run(IDispatch* session, const std::vector<SettingsCase>& cases)
    {
        for (const SettingsCase& c : cases) {
            // A new filter per case keeps values, operators and modes of one case out of the next.
            const Ref<IDispatch> filter = filterOf(session, c.className);
            // ASSERT_TRUE returns from run, so a filter that cannot be created also ends the cases
            // after it.
            ASSERT_TRUE(filter) << c.name;
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                const Step& step = c.steps[i];
                SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1) + ": " + step.member);
                // Taken before the call, so that an exceptional end written by an earlier step
                // lies in front of the mark and is not counted for this one.
                const std::size_t mark = traceMark();
                Value result;
                HRESULT hr = E_FAIL;
                if (step.kind == Step::put) {
                    hr = filters.put(filter.get(), step.member, step.in.at(0));
                } else if (step.kind == Step::putref) {
                    hr = filters.putref(filter.get(), step.member, step.in.at(0));
                } else {
                    hr = callWith(filter.get(), step, result);
                }
                EXPECT_EQ(hr, step.answer) << std::hex << static_cast<std::uint32_t>(hr);
                // The wrong HRESULT is already recorded, and checking result or status as well
                // would add misleading follow-up failures. The next step still runs.
                if (hr != step.answer) continue;
                if (FAILED(hr)) {
                    const bool raised = server.trace().find(exceptionalEnd, mark) != std::string::npos;
                    // Read before the next step is sent, so that the status belongs to this
                    // failure.
                    EXPECT_EQ(previousStatus(session), (Reported{step.answer, step.parameters}));
                    if (step.raised) {
                        EXPECT_EQ(raised, *step.raised);
                    }
                    continue;
                }
                if (step.result) {
                    EXPECT_TRUE(sameResult(result, *step.result)) << "type " << result.type() << " \"" << result.text()
                                                                  << "\", expected \"" << step.result->text() << "\"";
                }
                if (step.elements) {
                    EXPECT_EQ(shownElements(result), *step.elements);
                }
            }
        }
    }

private:
    // Picks the argument list by the number of entries in the step. The default branch reads two,
    // so it relies on no step having more.
    HRESULT callWith(IDispatch* filter, const Step& step, Value& result)
    {
        switch (step.in.size()) {
        case 0: return filters.call(filter, step.member, {}, &result);
        case 1: return filters.call(filter, step.member, {step.in[0]}, &result);
        default: return filters.call(filter, step.member, {step.in[0], step.in[1]}, &result);
        }
    }
};

// Two bindings times two databases run the test four times, with names made by clientParamName.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataFilterTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// An attribute is empty, NULL or holds a value, and the steps keep these apart. After
// setAttributeNull, mark reads back as "-" and is not empty; after setAttributeEmpty it is empty
// and reads back as the null text.
TEST_P(DataFilterTest, SettingsReadBackAsTheyWereMadeAndRefusalsReportTheirStatus)
{
    Ref<IDispatch> session = readySession();
    ASSERT_TRUE(session);
    // Used in two roles: as a value the filter must accept, and in the first case as the sign that
    // a new filter already has some order-by, since object answers are compared by presence alone.
    const Ref<IDispatch> orderBy = querytest::createByProgId("VxOrderBy");
    const Ref<IDispatch> selection = querytest::createByProgId("VxSelection");
    ASSERT_TRUE(orderBy && selection);
    // These Refs outlive the cases below, so the pointers placed in the steps stay valid until run
    // has finished.
    Ref<IDispatch> foreignOrderBy(new ForeignOrderBy);
    Ref<IDispatch> foreignSelection(new ForeignSelection);
    const Value empty;
    // Its address is passed as a reference, which must empty the attribute just as the direct
    // empty value and the null text do. It is not const because get must hand out a writable
    // VARIANT.
    Value nothingReferenced;
    // The one-character text that note reads back as when it is NULL. For name that text is "" and
    // for mark it is "-", so setting "-" makes mark NULL but stays an ordinary value in note.
    const std::string marker(1, '\x01');

    // The operator case proves its point by counts. With != and O* on name the filter finds 6;
    // emptying name lifts the restriction and gives 8; setting O* again gives 6 without a new
    // setOperator, so != survived. With NULL in place of O* the count is 7. In the name array
    // case, index 1 stands for name, and entries that match no attribute come back empty instead
    // of failing the call.
    const std::vector<SettingsCase> cases{
        {"a new filter of a class without subsidiaries restricts nothing",
         "Person",
         {gives("Id", {}, "Person"), gives("ObjectType", {}, "VxDataFilter"),
          gives("isAttributeEmpty", {"personno"}, boolean(true)), gives("isAttributeEmpty", {"name"}, boolean(true)),
          gives("isAttributeEmpty", {"born"}, boolean(true)), gives("isAttributeEmpty", {"mark"}, boolean(true)),
          gives("isAttributeEmpty", {"note"}, boolean(true)), gives("isAttributeEmpty", {"photo"}, boolean(true)),
          gives("isAttributeEmpty", {"nickname"}, boolean(true)), gives("isAttributeEmpty", {"townno"}, boolean(true)),
          gives("isAttributeNull", {"name"}, boolean(false)), gives("getAttribute", {"name"}, nullText()),
          gives("distinct", {}, variantOf(VT_I2, 0)), gives("likeEscape", {}, ""),
          gives("selection", {}, nothing()), gives("orderBy", {}, anObject(orderBy.get()))}},
        {"a filter of a class kept per subsidiary starts in the session's subsidiary",
         "Post",
         {gives("getAttribute", {"subsidiaryid"}, "001"), gives("isAttributeEmpty", {"subsidiaryid"}, boolean(false)),
          gives("getAttribute", {"subsidiarygroupid"}, "G01"),
          gives("isAttributeEmpty", {"subsidiarygroupid"}, boolean(false)),
          gives("isAttributeEmpty", {"city"}, boolean(true))}},
        {"NULL reads back as the attribute's nil text",
         "Person",
         {does("setAttribute", {"name", Value::null()}), gives("isAttributeNull", {"name"}, boolean(true)),
          gives("isAttributeEmpty", {"name"}, boolean(false)), gives("getAttribute", {"name"}, ""),
          does("setAttribute", {"note", Value::null()}), gives("isAttributeNull", {"note"}, boolean(true)),
          gives("getAttribute", {"note"}, marker), does("setAttributeNull", {"mark"}),
          gives("getAttribute", {"mark"}, "-"), does("setAttributeEmpty", {"mark"}),
          gives("isAttributeEmpty", {"mark"}, boolean(true)), gives("getAttribute", {"mark"}, nullText())}},
        {"the nil text is NULL only where NULL is set through it",
         "Person",
         {does("setAttribute", {"mark", "-"}), gives("isAttributeNull", {"mark"}, boolean(true)),
          does("setAttribute", {"note", "-"}), gives("isAttributeNull", {"note"}, boolean(false)),
          gives("getAttribute", {"note"}, "-"), does("setAttribute", {"name", ""}),
          gives("isAttributeNull", {"name"}, boolean(false)), gives("isAttributeEmpty", {"name"}, boolean(false)),
          gives("getAttribute", {"name"}, "")}},
        {"texts are kept without trailing blanks, and nothing empties the value",
         "Person",
         {does("setAttribute", {"name", "Abc  "}), gives("getAttribute", {"name"}, "Abc"),
          does("setAttribute", {"name", empty}), gives("isAttributeEmpty", {"name"}, boolean(true)),
          does("setAttribute", {"name", "Abc"}), does("setAttribute", {"name", nullText()}),
          gives("isAttributeEmpty", {"name"}, boolean(true)), does("setAttribute", {"name", "Abc"}),
          does("setAttribute", {"name", querytest::byReference(&nothingReferenced.get())}),
          gives("isAttributeEmpty", {"name"}, boolean(true)), does("setAttribute", {"townno", 3}),
          gives("getAttribute", {"townno"}, "3")}},
        {"emptying a value keeps its operator",
         "Person",
         {does("setOperator", {"name", "!="}), does("setAttribute", {"name", "O*"}), gives("getCount", {}, 6),
          does("setAttribute", {"name", empty}), gives("getCount", {}, 8), does("setAttribute", {"name", "O*"}),
          gives("getCount", {}, 6), does("setAttributeNull", {"name"}), gives("getCount", {}, 7)}},
        {"refused values",
         "Person",
         {fails("setAttribute", {"photo", "x"}, notOnBlob, {"photo", "Person"}, false),
          fails("setAttribute", {"nope", "x"}, noTranslation, {"nope"}, false),
          fails("setAttribute", {"name", variantOf(VT_DATE, 45000)}, badVariantType, {"name", "Person"}, false),
          gives("isAttributeEmpty", {"name"}, boolean(true)),
          fails("getAttribute", {"nope"}, noTranslation, {"nope"}, false),
          fails("isAttributeNull", {"nope"}, noTranslation, {"nope"}, true),
          fails("isAttributeEmpty", {""}, noTranslation, {"''"}, true),
          fails("setAttributeNull", {"nope"}, noTranslation, {"nope"}, true),
          fails("setAttributeEmpty", {"nope"}, noTranslation, {"nope"}, true)}},
        {"operators",
         "Person",
         {fails("setOperator", {"name", "like"}, badOperator, {"like"}, true),
          fails("setOperator", {"nope", "LIKE"}, noTranslation, {"nope"}, true), does("setOperator", {"name", ""}),
          does("setOperator", {"name", "NOT LIKE"}), does("setOperator", {"name", "IS NOT NULL"}),
          does("setOperator", {"townno", "+="}), does("setOperator", {"townno", "/="})}},
        {"the distinct mode is 0 to 2, anything else 0",
         "Person",
         {puts("distinct", variantOf(VT_I2, 2)), gives("distinct", {}, variantOf(VT_I2, 2)),
          puts("distinct", variantOf(VT_I2, 3)), gives("distinct", {}, variantOf(VT_I2, 0)),
          puts("distinct", variantOf(VT_I2, 1)), gives("distinct", {}, variantOf(VT_I2, 1)),
          puts("distinct", variantOf(VT_I2, -1)), gives("distinct", {}, variantOf(VT_I2, 0))}},
        {"the values of a name array",
         "Person",
         {does("setAttribute", {"name", "A1"}), does("setAttributeNull", {"note"}),
          givesArray("getAttributeArray", {Value::array({"name", 99999, "nope"})},
                     {"from 0", "s:A1", "empty", "empty"}),
          givesArray("getAttributeArray", {Value::array({1, "note", "townno", -1}, 3)},
                     {"from 3", "s:A1", "s:" + marker, "null text", "empty"}),
          fails("getAttributeArray", {Value::array({"name", 1, variantOf(VT_R8, 1)})}, badObject, {"2"}, true),
          fails("getAttributeArray", {Value::array({variantOf(VT_I2, 1)}, 5)}, badObject, {"5"}, true),
          fails("getAttributeArray", {"name"}, badObject, {"1"}, false)}},
        {"only the server's own order-by is shared",
         "Person",
         {putFails("orderBy", nothing(), Step::put, badObject, {"1"}),
          putFails("orderBy", nothing(), Step::putref, badObject, {"1"}),
          putFails("orderBy", anObject(foreignOrderBy.get()), Step::put, badObject, {"1"}),
          putFails("orderBy", anObject(foreignOrderBy.get()), Step::putref, badObject, {"1"}),
          puts("orderBy", anObject(orderBy.get())), puts("orderBy", anObject(orderBy.get()), Step::putref)}},
        {"the additional selection is shared, removed by Nothing and kept against a foreign one",
         "Person",
         {puts("selection", anObject(selection.get())), gives("selection", {}, anObject(selection.get())),
          puts("selection", nothing()), gives("selection", {}, nothing()),
          puts("selection", anObject(selection.get()), Step::putref),
          putFails("selection", anObject(foreignSelection.get()), Step::put, badObject, {"1"}),
          putFails("selection", anObject(foreignSelection.get()), Step::putref, badObject, {"1"}),
          gives("selection", {}, anObject(selection.get())), puts("selection", nothing(), Step::putref),
          gives("selection", {}, nothing())}},
        {"the escape text is kept as given",
         "Person",
         {puts("likeEscape", "!!"), gives("likeEscape", {}, "!!"), puts("likeEscape", ""),
          gives("likeEscape", {}, "")}},
    };
    run(session.get(), cases);
}

}  // namespace
}  // namespace clienttest
