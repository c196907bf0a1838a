// Error objects of a session created by ProgID and connected on SQLite and
// PostgreSQL, its members called early- and late-bound: which statuses
// getErrorObject hands out and in what order, getMessage, the members of
// VxErrorObject (by name and by DISPID) and the language list.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "automation/safearray.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "odbc/odbc_support.h"
#include "server/session_object.h"
#include "server/session_support.h"
#include "value_support.h"

namespace sessiontest {
namespace {

using odbctest::TestDatabase;
using servertest::textVariant;
using servertest::Value;

// Setting the top bit makes the message number a failing HRESULT: 10092 is 0x276C, so
// answerOf(10092) is 0x8000276C.
constexpr HRESULT answerOf(std::uint32_t messageId) { return static_cast<HRESULT>(0x80000000u | messageId); }

// What an error object answers.
struct Seen {
    std::string name;
    std::int32_t severity = -1;
    std::string title;
    std::string text;
    std::string helpId;
    std::uint32_t result = 0;
    std::int32_t error = 0;
    std::vector<std::string> parameters;
    // Compares all the fields at once, so describe can check its two readings against each other
    // and a test can compare a whole expected object. A field that a test does not want to fix has
    // to be copied from the seen object first.
    bool operator==(const Seen&) const = default;
};

HRESULT lateCall(IDispatch* object, const std::string& name, std::uint16_t flags, std::span<const VARIANT> arguments,
                 VARIANT* result, SCODE* scode = nullptr)
{
    // Zeroed, so after a call that fills in no exception the three strings are null, which
    // SysFreeString accepts, and the scode handed out is 0.
    EXCEPINFO exception{};
    const HRESULT hr = qyx::automation::callByName(object, name, flags, arguments, result, &exception);
    if (scode != nullptr) *scode = exception.scode;
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

// What a late-bound caller is told of a failure.
struct Raised {
    HRESULT hr = S_OK;
    // The server's own code, such as answerOf(10064). hr does not carry it for a raised status:
    // there it is the general DISP_E_EXCEPTION.
    SCODE scode = 0;
    std::string source;
    std::string description;
};

// A member called by name that is expected to fail; the arguments are
// cleared.
Raised lateFailure(IDispatch* object, const std::string& name, std::uint16_t flags, std::vector<VARIANT> arguments)
{
    EXCEPINFO exception{};
    Value result;
    Raised raised;
    // A property put has no result to receive, so it passes null as the result place. Gets and
    // method calls receive theirs in a local value that is not looked at further.
    raised.hr = qyx::automation::callByName(object, name, flags, arguments,
                                            flags == DISPATCH_PROPERTYPUT ? nullptr : &result.v, &exception);
    raised.scode = exception.scode;
    if (exception.bstrSource != nullptr) raised.source = utf8FromBstr(exception.bstrSource);
    if (exception.bstrDescription != nullptr) raised.description = utf8FromBstr(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // The argument vector belongs to this function, so a caller can write textVariant(...)
    // directly in the call and has nothing to release, whether or not the member failed as
    // expected.
    for (VARIANT& argument : arguments) VariantClear(&argument);
    return raised;
}

// A member of an error object by name, or by its DISPID when given.
void member(IDispatch* object, const std::string& name, std::optional<DISPID> dispid, Value& result)
{
    // Both flags are passed, so the same helper reads properties such as ErrorId and methods such
    // as getError, and its callers need not know which kind a member is.
    const std::uint16_t flags = DISPATCH_PROPERTYGET | DISPATCH_METHOD;
    const HRESULT hr = dispid ? qyx::automation::callMember(object, *dispid, flags, {}, &result.v)
                              : lateCall(object, name, flags, {}, &result.v);
    EXPECT_EQ(hr, S_OK) << name;
}

std::string text(IDispatch* object, const std::string& name, std::optional<DISPID> dispid = std::nullopt)
{
    Value v;
    member(object, name, dispid, v);
    EXPECT_EQ(v.v.vt, VT_BSTR) << name;
    // The type check above does not end the test, so a value of another type is turned into an
    // empty text here instead of being read as a string.
    return v.v.vt == VT_BSTR ? utf8FromBstr(v.v.bstrVal) : std::string();
}

std::int32_t number(IDispatch* object, const std::string& name, std::optional<DISPID> dispid = std::nullopt)
{
    Value v;
    member(object, name, dispid, v);
    EXPECT_EQ(v.v.vt, VT_I4) << name;
    return v.v.lVal;
}

std::vector<std::string> textsOf(const VARIANT& array)
{
    std::vector<std::string> out;
    // Anything but an array of strings counts as no texts. describe relies on this, because an
    // error object without parameters answers VT_EMPTY and must give an empty list.
    if (array.vt != (VT_ARRAY | VT_BSTR)) return out;
    // Both bounds start at -1, so if reading them failed, the check that the lower bound is 0
    // would report it.
    std::int32_t lower = -1;
    std::int32_t upper = -1;
    SafeArrayGetLBound(array.parray, 1, &lower);
    SafeArrayGetUBound(array.parray, 1, &upper);
    EXPECT_EQ(lower, 0);
    for (std::int32_t i = lower; i <= upper; ++i) {
        BSTR element = nullptr;
        SafeArrayGetElement(array.parray, &i, &element);
        out.push_back(utf8FromBstr(element));
        // SafeArrayGetElement hands out a copy of the string, which has to be freed here; the
        // array keeps its own.
        SysFreeString(element);
    }
    return out;
}

// Everything an error object answers, read by name or by the type
// library's DISPIDs; the two readings must agree.
Seen describe(IDispatch* object)
{
    Seen byName;
    Seen byId;
    // The first round reads by name and the second by DISPID, each into its own Seen. The same
    // reads run in both rounds, so a DISPID that leads to the wrong member shows up as a
    // difference at the end.
    for (bool ids : {false, true}) {
        Seen& s = ids ? byId : byName;
        // Gives no DISPID in the round by name, which makes member look the name up; in the other
        // round the name serves only for failure messages.
        const auto at = [&](DISPID id) { return ids ? std::optional<DISPID>(id) : std::nullopt; };
        s.name = text(object, "ErrorId", at(1));
        s.title = text(object, "errorTitle", at(2));
        s.text = text(object, "errorText", at(3));
        s.helpId = text(object, "errorHelpId", at(4));
        s.result = static_cast<std::uint32_t>(number(object, "errorResult", at(5)));
        s.severity = number(object, "errorSeverity", at(6));
        s.error = number(object, "getError", at(10));
        const std::int32_t count = number(object, "errorParameterCount", at(9));
        Value all;
        member(object, "getErrorParameters", at(12), all);
        s.parameters = textsOf(all.v);
        EXPECT_EQ(static_cast<std::size_t>(count), s.parameters.size());
        // Having no parameters is expected as VT_EMPTY, not as an array of length 0. With one or
        // more, the array's length must also match errorParameterCount, checked just above.
        EXPECT_EQ(all.v.vt, VARTYPE(count == 0 ? VT_EMPTY : VT_ARRAY | VT_BSTR));
        EXPECT_EQ(text(object, "Id", at(8)), s.name);
        // DISPID 0 is the default member in automation, so an error object used as a plain value
        // gives its status name, the same as ErrorId and Id.
        EXPECT_EQ(text(object, "_Id", at(0)), s.name);
        EXPECT_EQ(text(object, "ObjectType", at(7)), "VxErrorObject");
    }
    EXPECT_EQ(byName, byId);
    return byName;
}

class ErrorObjectTest : public testing::TestWithParam<std::tuple<Binding, TestDatabase::Kind>> {
protected:
    // The framework tables must exist before a session connects, so the script runs first. The
    // session is created here but not connected: tests of the unconnected state use it as it is,
    // the others call connect themselves.
    void SetUp() override
    {
        database.emplace(std::get<1>(GetParam()));
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set";
        database->runScript(std::get<1>(GetParam()) == TestDatabase::SQLite ? "sql/framework_sqlite.sql"
                                                                            : "sql/framework_postgresql.sql");
        ASSERT_TRUE(server.registered());
        // The trace is needed for more than failure output: the test of the error object members
        // searches it for the entries those members write.
        server.setTrace(1);
        session = make();
        ASSERT_TRUE(session);
    }
    void TearDown() override
    {
        // Releases what take and message collected. Entries can be null, since a call without a
        // status also adds one. This runs after a skipped SetUp too, when the list is empty and
        // there is no session.
        for (IDispatch* o : taken)
            if (o != nullptr) o->Release();
        session.reset();
    }

    Binding binding() const { return std::get<0>(GetParam()); }
    std::unique_ptr<Session> make()
    {
        HRESULT hr = S_OK;
        IVxSession* made = server.create(&hr);
        EXPECT_EQ(hr, S_OK);
        // If creation failed, the result is a null pointer, and the ASSERT in SetUp then stops the
        // test before anything uses the session.
        return made != nullptr ? std::make_unique<Session>(made, binding()) : nullptr;
    }
    // Without an argument this connects to the test database and sets the seed language. With a
    // data source name it only sets the properties and leaves the connecting to the caller, so
    // that a test can check the answer of a connect that fails.
    void connect(const std::string& dataSource = "")
    {
        EXPECT_EQ(session->put("DataSource", dataSource), S_OK);
        if (dataSource.empty()) {
            EXPECT_EQ(session->put("DatabaseConnectionString", database->getConnectString()), S_OK);
        }
        EXPECT_EQ(session->put("CompanyId", "000"), S_OK);
        if (dataSource.empty()) {
            ASSERT_EQ(session->connect(), S_OK) << server.trace();
            // The languages can only be set once the session is connected; before that,
            // languageArray answers 10091. Without them, texts come back as a fallback such as
            // \"Message 'FW:10120': in (MLTF) error\".
            Value seed = Value();
            seed.v = textVariant(frameworkSeedLanguage);
            ASSERT_EQ(putLanguages(seed.v), S_OK);
        }
    }

    // getErrorObject through the binding: the set number it answers, and
    // its error object (kept until the test ends), or null.
    std::pair<std::int32_t, IDispatch*> take(std::int32_t set)
    {
        // Starts as a non-null marker, so an early-bound call that finds no status must really
        // write null for the tests' nullptr checks to hold. The -7 below likewise shows whether a
        // set number was written.
        IDispatch* object = reinterpret_cast<IDispatch*>(1);
        std::int32_t setId = -7;
        if (binding() == Binding::early) {
            EXPECT_EQ(session->object()->getErrorObject(set, &object, &setId), S_OK);
        } else {
            object = nullptr;
            VARIANT args[2];
            // The arguments stand in the same order as in the early-bound call. The object comes
            // back through the by-reference variant, while the set number, an out parameter in the
            // early call, is the return value here.
            args[0].vt = VT_I4;
            args[0].lVal = set;
            args[1].vt = VT_BYREF | VT_DISPATCH;
            args[1].ppdispVal = &object;
            Value result;
            EXPECT_EQ(session->callByName("getErrorObject", DISPATCH_METHOD, args, &result.v), S_OK);
            EXPECT_EQ(result.v.vt, VT_I4);
            setId = result.v.lVal;
        }
        // The reference now belongs to this list and TearDown gives it up, so callers must not
        // release the object themselves.
        taken.push_back(object);
        return {setId, object};
    }
    // The statuses of the set and the sets they name, until 0: each one's
    // name and the set number that came with it.
    std::vector<std::pair<std::string, std::int32_t>> drain(std::int32_t set)
    {
        std::vector<std::pair<std::string, std::int32_t>> out;
        // Handing out a status removes it, so the loop should end by itself. The limit of 40 turns
        // a queue that never empties into a test failure instead of a hang.
        for (int guard = 0; guard < 40; ++guard) {
            auto [next, object] = take(set);
            if (next == 0) {
                EXPECT_EQ(object, nullptr);
                return out;
            }
            out.emplace_back(text(object, "ErrorId"), next);
            // Goes on with the set number just answered, not with the one first asked for.
            // Starting at 0, an answer of 5 makes the next request take(5), until an answer of 0
            // ends the walk.
            set = next;
        }
        ADD_FAILURE() << "the sets do not end";
        return out;
    }

    HRESULT putLanguages(const VARIANT& value)
    {
        if (binding() == Binding::early) return session->object()->put_languageArray(value);
        // The variant is passed as a span of length one without being copied, and stays the
        // caller's to release.
        return session->callByName("languageArray", DISPATCH_PROPERTYPUT, {&value, 1}, nullptr);
    }
    HRESULT getLanguages(Value& value)
    {
        if (binding() == Binding::early) return session->object()->get_languageArray(&value.v);
        return session->callByName("languageArray", DISPATCH_PROPERTYGET, {}, &value.v);
    }

    // getMessage with arguments arg1 to arg5 (missing ones omitted).
    HRESULT message(const std::string& prefix, std::int32_t id, std::int32_t perf, std::vector<VARIANT> args,
                    IDispatch*& object)
    {
        // Reset first, so that after a refused call a test can check that no object was made.
        object = nullptr;
        // The early-bound signature takes all five arguments, so the rest are filled with the
        // automation marker for an omitted argument. The late-bound call passes the same five.
        while (args.size() < 5) {
            VARIANT missing;
            setMissingArgument(&missing);
            args.push_back(missing);
        }
        Value name;
        name.v = textVariant(prefix);
        HRESULT hr = S_OK;
        if (binding() == Binding::early) {
            hr = session->object()->getMessage(name.v.bstrVal, id, perf, args[0], args[1], args[2], args[3], args[4],
                                               &object);
        } else {
            std::vector<VARIANT> all(3);
            all[0] = name.v;
            all[1].vt = VT_I4;
            all[1].lVal = id;
            all[2].vt = VT_I4;
            all[2].lVal = perf;
            // The combined list is not cleared at the end. Its strings are released once, through
            // name and args, and clearing them here as well would release them twice.
            all.insert(all.end(), args.begin(), args.end());
            Value result;
            hr = session->callByName("getMessage", DISPATCH_METHOD, all, &result.v);
            if (hr == S_OK && result.v.vt == VT_DISPATCH) {
                object = result.v.pdispVal;
                // The extra reference is for the caller's pointer, which goes into taken below;
                // the result variant holds a reference of its own.
                object->AddRef();
            }
        }
        for (VARIANT& a : args) VariantClear(&a);
        taken.push_back(object);
        return hr;
    }

    // A VxBcd by ProgID holding the text.
    IVxBcd* bcd(const std::string& value)
    {
        // The new object goes to the caller with one reference. It is not added to taken, so each
        // test has to release it.
        void* made = nullptr;
        EXPECT_EQ(CoCreateInstance("VxBcd", nullptr, IID_IVxBcd, &made), S_OK);
        auto* number = static_cast<IVxBcd*>(made);
        Value v;
        v.v = textVariant(value);
        EXPECT_EQ(number->put_Id(v.v), S_OK);
        return number;
    }
    // Calls the operation that the member pointer names, for example mul or set. The object it
    // hands back carries a reference of its own, which is dropped here because only the answer
    // matters.
    HRESULT bcdCall(IVxBcd* number, HRESULT (IVxBcd::*op)(VARIANT, IVxBcd**), const std::string& argument)
    {
        Value v;
        v.v = textVariant(argument);
        IVxBcd* self = nullptr;
        const HRESULT hr = (number->*op)(v.v, &self);
        if (self != nullptr) self->Release();
        return hr;
    }

    // 10120 and 10116 under the number of an ObjectType get: VxBcd has no
    // entry hook, so its statuses join the call before.
    void twoStatusesInOneCall()
    {
        std::string type;
        ASSERT_EQ(session->get("ObjectType", type), S_OK);
        // The long factor causes the precision warning 10120, and then the product, about 1.8E63,
        // overflows with 10116. So one operation leaves two statuses, the warning being the older.
        IVxBcd* decimal = bcd("9E62");
        EXPECT_EQ(bcdCall(decimal, &IVxBcd::mul, "2.0000000000000000000012345"), answerOf(10116));
        decimal->Release();
    }

    // Members are destroyed in reverse order of declaration, so the server, being first, outlives
    // the session and the database. Keep it at the top.
    FreshServer server;
    // Optional because the kind of database comes from the test parameter and is only put in place
    // by SetUp.
    std::optional<TestDatabase> database;
    odbctest::DriverLeaksIgnored driverLeaks;
    std::unique_ptr<Session> session;
    std::vector<IDispatch*> taken;
};

std::string errorParamName(const testing::TestParamInfo<std::tuple<Binding, TestDatabase::Kind>>& info)
{
    return std::string(bindingName(std::get<0>(info.param))) + "_" + odbctest::kindName(std::get<1>(info.param));
}

// Two bindings times two databases give four runs of each test of this fixture.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ErrorObjectTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         errorParamName);

// What only one binding can do: pass null for an out value (early), or
// receive the exception information (late).
class EarlyErrorObjectTest : public ErrorObjectTest {};
// An empty subclass is enough: GoogleTest instantiates parameters per fixture name, so a name of
// its own lets these tests run with the late binding alone.
class LateErrorObjectTest : public ErrorObjectTest {};

INSTANTIATE_TEST_SUITE_P(EarlyAndDatabases, EarlyErrorObjectTest,
                         testing::Combine(testing::Values(Binding::early),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         errorParamName);
INSTANTIATE_TEST_SUITE_P(LateAndDatabases, LateErrorObjectTest,
                         testing::Combine(testing::Values(Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         errorParamName);

TEST_P(ErrorObjectTest, OneStatusIsHandedOutOnceWithItsCallsNumber)
{
    connect();
    EXPECT_EQ(session->put("DataSource", "other"), answerOf(10092));
    // Passing 1 asks for the statuses of the last call, and the answer is that call's real number.
    // Here it must be 2 or more, so it cannot be confused with the special value 1.
    auto [set, object] = take(1);
    ASSERT_NE(object, nullptr);
    EXPECT_GE(set, 2);
    // result is the code with the failure bit, 0x80000000 + 10092 = 0x8000276C, while error is the
    // bare message number.
    Seen expected{"FW:10092", 1, "", "Can't perform SetDataSource, session already defined.", "",
                  0x8000276Cu, 10092, {"SetDataSource"}};
    Seen seen = describe(object);
    // Title and help id are taken over from the object, so this test makes no statement about
    // them; the other fields are really compared.
    expected.title = seen.title;
    expected.helpId = seen.helpId;
    EXPECT_EQ(seen, expected);
    // The status is gone from the queue whether it is asked for by its number or as the last
    // call's; both requests must answer set 0 and a null object.
    for (std::int32_t again : {set, 1}) {
        auto [none, nothing] = take(again);
        EXPECT_EQ(none, 0);
        EXPECT_EQ(nothing, nullptr);
    }
}

TEST_P(ErrorObjectTest, StatusesOfTheLastCallComeOldestFirstWithOrWithoutLanguages)
{
    connect();
    // The order matters: connect has set the languages, so the first round runs with them, and the
    // second removes them with VT_NULL before causing the same two statuses again.
    for (bool languages : {true, false}) {
        SCOPED_TRACE(languages);
        if (!languages) {
            Value none;
            none.v.vt = VT_NULL;
            ASSERT_EQ(putLanguages(none.v), S_OK);
        }
        twoStatusesInOneCall();

        auto [set, first] = take(1);
        ASSERT_NE(first, nullptr);
        const Seen warning = describe(first);
        EXPECT_EQ(warning.name, "FW:10120");
        EXPECT_EQ(warning.severity, 0);
        // A warning's result is the bare number without the failure bit, in contrast to the
        // 0x8000276C of a failed call.
        EXPECT_EQ(warning.result, 10120u);
        auto [sameSet, second] = take(set);
        ASSERT_NE(second, nullptr);
        // Both statuses arose under one call number, so asking with the first answer's number
        // gives the second status with that same number.
        EXPECT_EQ(sameSet, set);
        EXPECT_EQ(text(second, "ErrorId"), "FW:10116");
        EXPECT_EQ(number(second, "getError"), 10116);
        if (languages) {
            EXPECT_EQ(warning.text, "Numeric precision loss.");
            EXPECT_EQ(text(second, "errorText"), "Numeric overflow.");
        } else {
            // Without languages the texts cannot be read: the fallback.
            EXPECT_EQ(warning.text, "Message 'FW:10120': in (MLTF) error");
            EXPECT_EQ(text(second, "errorText"), "Message 'FW:10116': in (MLTF) error");
        }
        EXPECT_EQ(take(set).first, 0);
        // Nothing else is left: the lookups queued nothing that stays.
        EXPECT_EQ(drain(0), (std::vector<std::pair<std::string, std::int32_t>>{}));
    }
}

// With the message table gone every text lookup fails and queues the
// database's statuses, under the number of the call reading the texts.
TEST_P(ErrorObjectTest, FailedTextLookupsLeaveTheStatusesStillToBeRead)
{
    // Renamed before the session connects, so the session never finds the table.
    database->exec("ALTER TABLE fwstatusinfo RENAME TO fwstatusinfo_gone");
    connect();
    twoStatusesInOneCall();

    auto [set, first] = take(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text(first, "ErrorId"), "FW:10120");
    // This fallback text differs from the one for missing languages, which says \"in (MLTF)
    // error\". The status itself is still handed out, and the second one follows under the same
    // number.
    EXPECT_EQ(text(first, "errorText"), "Message 'FW:10120': in error");
    auto [sameSet, second] = take(set);
    EXPECT_EQ(sameSet, set);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(second, "ErrorId"), "FW:10116");
    EXPECT_EQ(take(set).first, 0);

    IDispatch* object = nullptr;
    EXPECT_EQ(message("FW:", 10064, 0, {textVariant("Order")}, object), answerOf(10032));
    // drain reads only each status's ErrorId and not its text, so walking the queue causes no
    // further failing lookups. The status of getMessage itself must be the only one left.
    const auto rest = drain(0);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, "FW:10032");
}

TEST_P(ErrorObjectTest, LeftoverOfAnEarlierCallDoesNotPassForTheLastFailure)
{
    connect();
    IVxBcd* decimal = bcd("1");
    // 25 digits: kept with a warning, the call succeeds.
    EXPECT_EQ(bcdCall(decimal, &IVxBcd::set, "1234567890123456789012345"), S_OK);
    decimal->Release();
    // The warning above belongs to an older call number, so asking for the last call gives only
    // 10092. The warning is not lost: asking with 0 at the end still finds it.
    EXPECT_EQ(session->put("DataSource", "other"), answerOf(10092));
    auto [set, object] = take(1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(text(object, "ErrorId"), "FW:10092");
    EXPECT_EQ(take(set).first, 0);
    const auto rest = drain(0);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, "FW:10120");
}

TEST_P(ErrorObjectTest, WithoutCoreOnlyAFailedConnectIsHandedOutOnce)
{
    EXPECT_EQ(session->put("addDictionary", std::string(QYX_FIXTURES_DIR) + "/dictionary/session_syntax_error.dd"),
              answerOf(10091));
    // The dictionary call failed, but without a core its status is kept nowhere, so even a request
    // with 0 finds nothing.
    auto [none, nothing] = take(0);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(nothing, nullptr);

    connect("nosuchdsn");
    EXPECT_EQ(session->connect(), answerOf(10031));
    auto [set, object] = take(0);
    // This failure comes with set number 1, unlike statuses of a connected session. Its name is
    // symbolic instead of \"FW:10031\", and its result lacks the failure bit although connect
    // itself answered answerOf(10031).
    EXPECT_EQ(set, 1);
    ASSERT_NE(object, nullptr);
    const Seen seen = describe(object);
    EXPECT_EQ(seen.name, "VxMsgCannotConnect");
    EXPECT_EQ(seen.severity, 2);
    EXPECT_EQ(seen.title, "connection error");
    EXPECT_EQ(seen.helpId, "HLP_10031");
    EXPECT_EQ(seen.result, 10031u);
    EXPECT_EQ(seen.error, 10031);
    EXPECT_EQ(seen.parameters, std::vector<std::string>{});
    // Searching backwards from position 0 can only match at the very start, so this compares the
    // beginning of the text and leaves the rest open.
    EXPECT_EQ(seen.text.rfind("Cannot connect: ", 0), 0u) << seen.text;
    auto [again, gone] = take(0);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(gone, nullptr);
}

// A null place for an out value is refused with the argument's position,
// and nothing is taken off the queue; getMessage's object is optional.
TEST_P(EarlyErrorObjectTest, NullOutPointersAreRefusedAndTheMessageObjectIsOptional)
{
    connect();
    EXPECT_EQ(session->put("DataSource", "other"), answerOf(10092));
    IVxSession& early = *session->object();
    IDispatch* object = nullptr;
    std::int32_t set = -7;
    struct Case {
        bool noObject;
        const char* position;
    };
    // Positions count from 1: the set number is argument 1, the object 2 and the answered number
    // 3. Each round passes null for one of the two out places and a real one for the other, which
    // must stay untouched.
    for (const Case c : {Case{true, "2"}, Case{false, "3"}}) {
        EXPECT_EQ(early.getErrorObject(0, c.noObject ? nullptr : &object, c.noObject ? &set : nullptr),
                  answerOf(10088))
            << c.position;
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(set, -7);
        // Asking with 1 fetches the refusal just caused and not the older 10092, which must
        // survive both rounds and is found by drain(0) afterwards.
        auto [refused, status] = take(1);
        ASSERT_NE(status, nullptr) << c.position;
        EXPECT_EQ(describe(status).parameters, std::vector<std::string>{c.position});
    }
    const auto rest = drain(0);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, "FW:10092");

    VARIANT missing;
    setMissingArgument(&missing);
    Value prefix;
    prefix.v = textVariant("FW:");
    Value order;
    order.v = textVariant("Order");
    // The last argument, the place for the object, is null here; the call must still succeed and
    // leave no status behind.
    EXPECT_EQ(early.getMessage(prefix.v.bstrVal, 10064, 0, order.v, missing, missing, missing, missing, nullptr), S_OK);
    EXPECT_EQ(drain(0).size(), 0u);
}

// Every failing member hands a late-bound caller the text of its status
// as the exception's description, with the source "QYX": the text that
// getErrorObject gives for the call.
TEST_P(LateErrorObjectTest, FailingLateBoundMembersDescribeTheirStatus)
{
    IDispatch* const dispatch = session->object();
    // Has to run directly after the failing member, since it asks for the statuses of the last
    // call, and it takes the status off the queue. The text for a missing object matches no real
    // description.
    const auto lastErrorText = [&]() -> std::string {
        auto [set, object] = take(1);
        return object != nullptr ? text(object, "errorText") : std::string("<none>");
    };

    // Without a core the status is kept nowhere: its text says so.
    Raised raised = lateFailure(dispatch, "getObject", DISPATCH_METHOD, {textVariant("Customer")});
    EXPECT_EQ(raised.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(raised.scode, answerOf(10091));
    EXPECT_EQ(raised.source, "QYX");
    EXPECT_NE(raised.description.find("10091"), std::string::npos) << raised.description;
    // A failed connect is described by the text of its error object.
    connect("nosuchdsn");
    raised = lateFailure(dispatch, "connectToDatabase", DISPATCH_METHOD, {});
    EXPECT_EQ(raised.scode, answerOf(10031));
    EXPECT_EQ(raised.source, "QYX");
    EXPECT_EQ(raised.description.rfind("Cannot connect: ", 0), 0u) << raised.description;
    EXPECT_EQ(raised.description, lastErrorText());

    // The same session connects after the failed attempt: this empties DataSource again and sets
    // the test database's connection string instead.
    connect();
    IDispatch* list = nullptr;
    {
        Value made;
        ASSERT_EQ(session->callByName("getScratchList", DISPATCH_METHOD, {}, &made.v), S_OK);
        ASSERT_EQ(made.v.vt, VT_DISPATCH);
        list = made.v.pdispVal;
        list->AddRef();
        taken.push_back(list);
    }
    VARIANT index;
    index.vt = VT_I4;
    // Index 3 is expected to lie outside the scratch list, which answers 10051, the same status as
    // a bad index in an error object.
    index.lVal = 3;
    struct Case {
        const char* what;
        std::uint32_t id;
        // Stored as functions so that each failure happens inside the loop, right before its
        // checks. Causing them while the list is built would leave only the last one as the last
        // call's status.
        std::function<Raised()> fail;
    };
    const std::vector<Case> cases{
        {"reported", 10092, [&] { return lateFailure(dispatch, "DataSource", DISPATCH_PROPERTYPUT, {textVariant("x")}); }},
        {"raised", 10064, [&] { return lateFailure(dispatch, "getObject", DISPATCH_METHOD, {textVariant("Nope")}); }},
        {"raised with a listing", 10098,
         [&] {
             return lateFailure(dispatch, "addDictionary", DISPATCH_METHOD,
                                {textVariant(std::string(QYX_FIXTURES_DIR) + "/dictionary/session_syntax_error.dd")});
         }},
        {"raised in a list", 10051, [&] { return lateFailure(list, "Item", DISPATCH_METHOD, {index}); }},
        {"raised in an error object", 10051,
         [&] {
             // This case first needs an error object, so it causes 10092 and takes it. The bad
             // index -1 then fails as a later call, and its 10051 is what the loop compares.
             EXPECT_EQ(session->put("DataSource", "y"), answerOf(10092));
             auto [set, error] = take(1);
             EXPECT_NE(error, nullptr);
             // An empty Raised makes the loop's comparisons fail and avoids calling a member on a
             // null object.
             if (error == nullptr) return Raised{};
             VARIANT below;
             below.vt = VT_I4;
             below.lVal = -1;
             return lateFailure(error, "getErrorParameter", DISPATCH_METHOD, {below});
         }},
    };
    for (const Case& c : cases) {
        raised = c.fail();
        EXPECT_EQ(raised.hr, DISP_E_EXCEPTION) << c.what;
        EXPECT_EQ(raised.scode, answerOf(c.id)) << c.what;
        EXPECT_EQ(raised.source, "QYX") << c.what;
        EXPECT_FALSE(raised.description.empty()) << c.what;
        EXPECT_EQ(raised.description, lastErrorText()) << c.what;
    }
}

TEST_P(ErrorObjectTest, MessagesOfAnyIdWithTheirParameters)
{
    connect();
    struct Case {
        // These bits are combined into the result: 0x80000000 with 10064 gives 0x80002750, while
        // getError still answers 10064. With 0 the result stays 10064.
        std::int32_t perf;
        std::vector<VARIANT> args;
        std::vector<std::string> parameters;
        std::uint32_t result;
        std::string text;
    };
    VARIANT missing;
    setMissingArgument(&missing);
    // In the third case the first argument is omitted. The text keeps its place and shows nothing
    // there, \"Cannot find class .\", but the parameter list leaves the omitted one out and holds
    // only \"x\".
    const std::vector<Case> cases{
        {0, {textVariant("Order")}, {"Order"}, 10064u, "Cannot find class Order."},
        {static_cast<std::int32_t>(0x80000000u), {textVariant("Order")}, {"Order"}, 0x80002750u,
         "Cannot find class Order."},
        {0, {missing, textVariant("x")}, {"x"}, 10064u, "Cannot find class ."},
    };
    for (const Case& c : cases) {
        IDispatch* object = nullptr;
        ASSERT_EQ(message("FW:", 10064, c.perf, c.args, object), S_OK);
        ASSERT_NE(object, nullptr);
        const Seen seen = describe(object);
        EXPECT_EQ(seen.name, "FW:10064");
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.result, c.result);
        EXPECT_EQ(seen.error, 10064);
        EXPECT_EQ(seen.parameters, c.parameters);
    }

    IDispatch* object = nullptr;
    VARIANT four;
    four.vt = VT_I4;
    four.lVal = 4;
    EXPECT_EQ(message("FW:", 10064, 0, {textVariant("Order"), four}, object), answerOf(10088));
    EXPECT_EQ(object, nullptr);
    auto [set, status] = take(1);
    ASSERT_NE(status, nullptr);
    // The number 4 is arg2. Counting the prefix, the id, perf and arg1 before it, that is position
    // 5 of the call.
    EXPECT_EQ(describe(status).parameters, std::vector<std::string>{"5"});
    EXPECT_EQ(message("FW:", 10999, 0, {textVariant("a")}, object), answerOf(10032));
    // The lookup's own statuses are gone again: only 10032 is left.
    const auto rest = drain(1);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].first, "FW:10032");
}

TEST_P(ErrorObjectTest, MessageWithoutCoreCannotBeLookedUp)
{
    IDispatch* object = nullptr;
    // A session that is not connected answers 10032, the same as for an id that cannot be found.
    EXPECT_EQ(message("FW:", 10064, 0, {textVariant("Order")}, object), answerOf(10032));
    EXPECT_EQ(object, nullptr);
}

TEST_P(ErrorObjectTest, ErrorObjectMembersRefuseBadIndexesAndWritesAndOutliveTheSession)
{
    connect();
    EXPECT_EQ(session->put("DataSource", "other"), answerOf(10092));
    auto [set, object] = take(1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(drain(0).size(), 0u);

    // The object has one parameter, so 0 is the only valid index; these two lie just below and
    // just above it.
    for (std::int32_t index : {-1, 1}) {
        VARIANT argument;
        argument.vt = VT_I4;
        argument.lVal = index;
        Value result;
        SCODE scode = 0;
        EXPECT_EQ(lateCall(object, "getErrorParameter", DISPATCH_METHOD, {&argument, 1}, &result.v, &scode),
                  DISP_E_EXCEPTION);
        EXPECT_EQ(static_cast<std::uint32_t>(scode), 0x80002743u);
        // The queue was emptied before the loop and each round takes its own status, so asking
        // with 0 can only find the refusal just raised. 0x80002743 is 10051 with the failure bit.
        auto [raisedSet, raised] = take(0);
        ASSERT_NE(raised, nullptr);
        const Seen seen = describe(raised);
        EXPECT_EQ(seen.name, "FW:10051");
        EXPECT_EQ(seen.parameters, (std::vector<std::string>{"'error object'", std::to_string(index)}));
    }
    VARIANT first;
    first.vt = VT_I4;
    first.lVal = 0;
    Value parameter;
    EXPECT_EQ(lateCall(object, "getErrorParameter", DISPATCH_METHOD, {&first, 1}, &parameter.v), S_OK);
    EXPECT_EQ(utf8FromBstr(parameter.v.bstrVal), "SetDataSource");

    Value written;
    written.v = textVariant("changed");
    EXPECT_EQ(lateCall(object, "errorText", DISPATCH_PROPERTYPUT, {&written.v, 1}, nullptr), DISP_E_MEMBERNOTFOUND);

    // Remembers how long the trace is before the members are read, so that the search covers only
    // what describe adds.
    const std::string before = server.trace();
    describe(object);
    const std::string trace = server.trace().substr(before.size());
    for (const char* name : {"GetErrorId", "GetErrorTitle", "GetErrorText", "GetErrorHelpId", "GetErrorResult",
                             "GetErrorSeverity", "GetObjectType", "GetId", "getError"})
        EXPECT_NE(trace.find(std::string(">>> VxErrorObject::") + name + " for: 0x"), std::string::npos) << name;
    // These leave no trace entry. The search matches beginnings of names, so it also covers
    // getErrorParameters, which describe does call.
    for (const char* name : {"errorParameterCount", "getErrorParameter"})
        EXPECT_EQ(trace.find(std::string("VxErrorObject::") + name), std::string::npos) << name;

    // Held past its session's release, it still answers.
    session.reset();
    // The session is gone but the error objects in taken are still referenced, so the server must
    // not report that it can be unloaded.
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    EXPECT_EQ(text(object, "errorText"), "Can't perform SetDataSource, session already defined.");
    for (IDispatch*& o : taken) {
        if (o != nullptr) o->Release();
        // Set to null after the release, because TearDown goes through the same list and would
        // otherwise release the objects a second time.
        o = nullptr;
    }
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

TEST_P(ErrorObjectTest, LanguageListTakesTextsAndArraysOfTextsOnly)
{
    Value seed;
    seed.v = textVariant("en");
    // Without a connection both writing and reading the list are refused with 10091, so everything
    // that follows needs the connect below.
    EXPECT_EQ(putLanguages(seed.v), answerOf(10091));
    Value unread;
    EXPECT_EQ(getLanguages(unread), answerOf(10091));
    connect();

    const auto current = [&] {
        Value value;
        EXPECT_EQ(getLanguages(value), S_OK);
        return textsOf(value.v);
    };
    Value four;
    // Four characters is the longest text accepted here; the five of \"abcde\" are refused with
    // 10088.
    four.v = textVariant("abcd");
    EXPECT_EQ(putLanguages(four.v), S_OK);
    EXPECT_EQ(current(), std::vector<std::string>{"abcd"});
    Value five;
    five.v = textVariant("abcde");
    EXPECT_EQ(putLanguages(five.v), answerOf(10088));

    Value texts;
    texts.v.vt = VT_ARRAY | VT_BSTR;
    // The array deliberately starts at index 1. The list is still read back from index 0, which
    // textsOf checks, so the bounds passed in are not kept.
    texts.v.parray = SafeArrayCreateVector(VT_BSTR, 1, 2);
    for (std::int32_t i : {1, 2}) {
        BSTR element = bstrFromUtf8(i == 1 ? "de" : "en");
        SafeArrayPutElement(texts.v.parray, &i, element);
        // SafeArrayPutElement stores a copy of the string, so the local one is freed here.
        SysFreeString(element);
    }
    EXPECT_EQ(putLanguages(texts.v), S_OK);
    EXPECT_EQ(current(), (std::vector<std::string>{"de", "en"}));

    struct Refused {
        VARTYPE second;
        const char* why;
    };
    for (const Refused& r : {Refused{VT_I4, "a number"}, Refused{VT_BSTR, "too long"}}) {
        SCOPED_TRACE(r.why);
        Value variants;
        variants.v.vt = VT_ARRAY | VT_VARIANT;
        variants.v.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
        Value a;
        a.v = textVariant("fr");
        Value b;
        if (r.second == VT_I4) {
            b.v.vt = VT_I4;
            b.v.lVal = 7;
        } else {
            b.v = textVariant("abcde");
        }
        std::int32_t at = 0;
        SafeArrayPutElement(variants.v.parray, &at, &a.v);
        at = 1;
        SafeArrayPutElement(variants.v.parray, &at, &b.v);
        // The first element, \"fr\", is valid and only a later one is not. The whole array must be
        // refused, with \"de\" and \"en\" still in place and nothing taken over in part.
        EXPECT_EQ(putLanguages(variants.v), answerOf(10088));
        EXPECT_EQ(current(), (std::vector<std::string>{"de", "en"}));
    }

    // VT_NULL clears the list. Reading it then succeeds and gives VT_EMPTY, not an empty array and
    // not an error.
    Value null;
    null.v.vt = VT_NULL;
    EXPECT_EQ(putLanguages(null.v), S_OK);
    Value cleared;
    EXPECT_EQ(getLanguages(cleared), S_OK);
    EXPECT_EQ(cleared.v.vt, VT_EMPTY);
}

}  // namespace
}  // namespace sessiontest
