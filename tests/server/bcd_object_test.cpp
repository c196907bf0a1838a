// The decimal number object: created by ProgID from the registered server
// library and driven both early-bound (IVxBcd) and late-bound (by name), with
// the same table; the message ids of its failures with a session core, on
// the server's own objects.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "objects/session.h"
#include "server/bcd_object.h"
#include "server/frame.h"
#include "server/server_support.h"
#include "value_support.h"

namespace {

using qyx::server::IVxBcd;
using qyx::server::IID_IVxBcd;
using qyx::server::VxBcd;
using servertest::Value;

// What a failing member answers while no session core is current. The tests that create the object
// by ProgID attach no core, so their failing rows expect this code whatever the cause.
constexpr HRESULT noSession = static_cast<HRESULT>(0x8000276Bu);

// Sets the severity bit on a message id and leaves the id in the low bits, so an id of 0x2768
// becomes 0x80002768.
HRESULT failureOf(int messageId) { return static_cast<HRESULT>(0x80000000u | static_cast<std::uint32_t>(messageId)); }

// The argument makers of the table: each fills a VARIANT.
using Maker = std::function<void(VARIANT&)>;

Maker i2(std::int16_t n)
{
    return [n](VARIANT& v) { v.vt = VT_I2, v.iVal = n; };
}
Maker i4(std::int32_t n)
{
    return [n](VARIANT& v) { v.vt = VT_I4, v.lVal = n; };
}
// Keeps only the pointer, so the characters must outlive the maker; the tables pass string
// literals. Each run allocates a new BSTR for the VARIANT it fills.
Maker text(const char* t)
{
    return [t](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = bstrFromUtf8(t); };
}
// Takes the raw scaled integer of a CY, which counts ten-thousandths: 123456 stands for 12.3456.
Maker currency(std::int64_t n)
{
    return [n](VARIANT& v) { v.vt = VT_CY, v.cyVal.int64 = n; };
}
Maker date(double d)
{
    return [d](VARIANT& v) { v.vt = VT_DATE, v.date = d; };
}
Maker boolean(VARIANT_BOOL b)
{
    return [b](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = b; };
}
// A null object pointer, which is not the same as a missing argument: the operations table expects
// setting it to give zero.
Maker nothing()
{
    return [](VARIANT& v) { v.vt = VT_DISPATCH, v.pdispVal = nullptr; };
}
// A by-reference integer without a target; the server has to refuse it without reading through the
// pointer.
Maker nullLong()
{
    return [](VARIANT& v) { v.vt = VT_BYREF | VT_I4, v.plVal = nullptr; };
}
// A BSTR passed by reference; the text lives as long as the process.
Maker textByReference()
{
    // The VARIANT receives the address of this variable, not the string, so the variable must
    // outlive the maker's call.
    static BSTR held = bstrFromUtf8("5");
    return [](VARIANT& v) { v.vt = VT_BYREF | VT_BSTR, v.pbstrVal = &held; };
}
// Adds a reference for the VARIANT, so that clearing it does not use up the one the test holds and
// releases at its end.
Maker object(IDispatch* o)
{
    return [o](VARIANT& v) {
        o->AddRef();
        v.vt = VT_DISPATCH, v.pdispVal = o;
    };
}

// One way of calling a member: early-bound through IVxBcd, or late-bound
// by name through IDispatch. `argument` is null for members without one;
// `n` is the integer argument of round and trunc.
class Binding {
public:
    virtual ~Binding() = default;
    virtual const char* name() const = 0;
    // Pass an empty result, because the early-bound version overwrites it without clearing. On
    // success it may own a string or an object reference, which the caller has to give back.
    virtual HRESULT call(IVxBcd* bcd, const std::string& member, const VARIANT* argument, std::int32_t n,
                         VARIANT& result) = 0;
};

// Turns the member name into a direct interface call by comparing it with each known name. The
// names are distinct, so at most one call is made, and an unknown name leaves E_NOTIMPL as the
// answer.
class EarlyBinding : public Binding {
public:
    const char* name() const override { return "early-bound"; }
    HRESULT call(IVxBcd* bcd, const std::string& m, const VARIANT* a, std::int32_t n, VARIANT& result) override
    {
        const VARIANT arg = a != nullptr ? *a : VARIANT{};
        IVxBcd* self = nullptr;
        VARIANT_BOOL truth = 0;
        BSTR textResult = nullptr;
        HRESULT hr = E_NOTIMPL;
        // Both forms of Id return early: the getter fills the result VARIANT itself and the setter
        // has nothing to return, so neither fits the repacking below.
        if (m == "Id") return bcd->get_Id(&result);
        if (m == "putId") return bcd->put_Id(arg);
        if (m == "add") hr = bcd->add(arg, &self);
        if (m == "min") hr = bcd->min(arg, &self);
        if (m == "mul") hr = bcd->mul(arg, &self);
        if (m == "div") hr = bcd->div(arg, &self);
        if (m == "mod") hr = bcd->mod(arg, &self);
        if (m == "set") hr = bcd->set(arg, &self);
        if (m == "neg") hr = bcd->neg(&self);
        if (m == "abs") hr = bcd->abs(&self);
        if (m == "round") hr = bcd->round(n, &self);
        if (m == "trunc") hr = bcd->trunc(n, &self);
        if (m == "getIntPart") hr = bcd->getIntPart(&self);
        if (m == "getFractPart") hr = bcd->getFractPart(&self);
        if (m == "eq") hr = bcd->eq(arg, &truth);
        if (m == "ne") hr = bcd->ne(arg, &truth);
        if (m == "lt") hr = bcd->lt(arg, &truth);
        if (m == "le") hr = bcd->le(arg, &truth);
        if (m == "gt") hr = bcd->gt(arg, &truth);
        if (m == "ge") hr = bcd->ge(arg, &truth);
        if (m == "isNatural") hr = bcd->isNatural(&truth);
        if (m == "isInteger") hr = bcd->isInteger(&truth);
        if (m == "isOdd") hr = bcd->isOdd(&truth);
        if (m == "isEven") hr = bcd->isEven(&truth);
        if (m == "toString") hr = bcd->toString(&textResult);
        // Leaves before the repacking, so a failed call does not put a boolean into the result.
        if (FAILED(hr)) return hr;
        // The kind of result follows from which output was filled. An object or a text is
        // recognised by its non-null pointer; what remains is a truth value, including 0 for
        // false. The reference or string moves into the result without another AddRef or copy.
        if (self != nullptr) {
            result.vt = VT_DISPATCH;
            result.pdispVal = self;
        } else if (textResult != nullptr) {
            result.vt = VT_BSTR;
            result.bstrVal = textResult;
        } else {
            result.vt = VT_BOOL;
            result.boolVal = truth;
        }
        return hr;
    }
};

// Makes the same calls through IDispatch by name and packs the result of each into the same
// VARIANT form, so one table can serve both bindings.
class LateBinding : public Binding {
public:
    const char* name() const override { return "late-bound"; }
    HRESULT call(IVxBcd* bcd, const std::string& m, const VARIANT* a, std::int32_t n, VARIANT& result) override
    {
        std::vector<VARIANT> arguments;
        if (a != nullptr) arguments.push_back(*a);
        // Only these two members take the integer. It travels as a VT_I4 argument, since a
        // late-bound call has no typed parameters.
        if (m == "round" || m == "trunc") {
            VARIANT v;
            v.vt = VT_I4;
            v.lVal = n;
            arguments.push_back(v);
        }
        std::uint16_t flags = DISPATCH_METHOD;
        std::string member = m;
        // Id is a property, so reading and writing differ in the flag and not in the name. The
        // name putId exists only in these tests and is mapped back to Id before the call.
        if (m == "Id") flags = DISPATCH_PROPERTYGET;
        if (m == "putId") flags = DISPATCH_PROPERTYPUT, member = "Id";
        EXCEPINFO exception{};
        // A property put yields no value, so it gets no place for a result.
        const HRESULT hr = qyx::automation::callByName(bcd, member, flags, arguments,
                                                       flags == DISPATCH_PROPERTYPUT ? nullptr : &result, &exception);
        // The strings in an EXCEPINFO belong to the caller. They are freed on success too, where
        // they are still null from the initialisation and SysFreeString does nothing.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        // A failing member reaches a late-bound caller as the exception's code.
        return hr == DISP_E_EXCEPTION ? exception.scode : hr;
    }
};

// Runs each test body once per binding; the parameter is true for late-bound calls. The bindings
// are members of the fixture, so the pointer stays valid for the whole test.
class BcdByProgId : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Creation by ProgID looks the class up in the registration, so this has to come before
        // the first create().
        qyx::test::registerServer();
        if (GetParam()) binding = &late;
        else binding = &early;
    }

    // Hands the caller one reference, which the test releases at its end.
    IVxBcd* create()
    {
        void* made = nullptr;
        EXPECT_EQ(CoCreateInstance("VxBcd", nullptr, IID_IVxBcd, &made), S_OK);
        return static_cast<IVxBcd*>(made);
    }
    // For rows that need only the status. An empty maker means the member takes no argument, and
    // the binding is then given a null pointer instead of an empty VARIANT.
    HRESULT call(IVxBcd* bcd, const std::string& member, const Maker& argument, std::int32_t n = 0)
    {
        Value arg;
        if (argument) argument(arg.v);
        Value result;
        return binding->call(bcd, member, argument ? &arg.v : nullptr, n, result.v);
    }
    std::string textOf(IVxBcd* bcd)
    {
        Value result;
        EXPECT_EQ(binding->call(bcd, "toString", nullptr, 0, result.v), S_OK);
        // A result of another type becomes a marker text, so the comparison in the test fails
        // readably instead of reading the wrong union member.
        return result.v.vt == VT_BSTR ? utf8FromBstr(result.v.bstrVal) : "(no text)";
    }
    // A failed assertion here leaves only this helper; the calling test carries on.
    void setText(IVxBcd* bcd, const char* t) { ASSERT_EQ(call(bcd, "set", text(t)), S_OK) << t; }

    EarlyBinding early;
    LateBinding late;
    Binding* binding = nullptr;
};

// Bool() supplies false and true, and the lambda turns them into readable test names.
INSTANTIATE_TEST_SUITE_P(Bindings, BcdByProgId, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "LateBound" : "EarlyBound"; });

TEST_P(BcdByProgId, ANewNumberIsZeroAsTextAndAsCurrency)
{
    IVxBcd* bcd = create();
    ASSERT_NE(bcd, nullptr);
    EXPECT_EQ(textOf(bcd), "0");
    Value id;
    EXPECT_EQ(binding->call(bcd, "Id", nullptr, 0, id.v), S_OK);
    EXPECT_EQ(id.v.vt, VT_CY);
    // Reading Id gives the number as currency, whatever form it was set from.
    EXPECT_EQ(id.v.cyVal.int64, 0);
    bcd->Release();
}

TEST_P(BcdByProgId, InPlaceMembersReturnTheObjectItselfWithOneMoreReference)
{
    IVxBcd* bcd = create();
    setText(bcd, "7");
    bcd->AddRef();
    // Release returns the count that remains, so an AddRef and Release pair reads the count
    // without changing it.
    const ULONG before = bcd->Release();
    Value arg;
    i2(-5)(arg.v);
    Value result;
    ASSERT_EQ(binding->call(bcd, "add", &arg.v, 0, result.v), S_OK);
    ASSERT_EQ(result.v.vt, VT_DISPATCH);
    void* identity = nullptr;
    // COM promises a stable pointer for one object only for IUnknown. Pointers to other interfaces
    // may differ, so both sides are asked for IUnknown before they are compared.
    ASSERT_EQ(result.v.pdispVal->QueryInterface(IID_IUnknown, &identity), S_OK);
    void* own = nullptr;
    ASSERT_EQ(bcd->QueryInterface(IID_IUnknown, &own), S_OK);
    EXPECT_EQ(identity, own);
    // Both references from QueryInterface go back before the count is read; otherwise it would be
    // higher than the one extra reference that the result holds.
    static_cast<IUnknown*>(identity)->Release();
    static_cast<IUnknown*>(own)->Release();
    bcd->AddRef();
    EXPECT_EQ(bcd->Release(), before + 1);
    EXPECT_EQ(textOf(bcd), "2");
    // Gives back the reference returned by add, after which the final Release drops the one from
    // create().
    VariantClear(&result.v);
    bcd->Release();
}

// Each row sets a start value, calls one member and reads the text back. A failing row expects its
// start value again, which shows that a refused argument or a failed division leaves the number
// untouched.
TEST_P(BcdByProgId, OperationsChangeTheValueOrFailAndKeepIt)
{
    IVxBcd* other = create();
    setText(other, "4.25");
    // An object of the same server that is not a number, so being a valid IDispatch is not enough
    // to be accepted.
    void* orderBy = nullptr;
    ASSERT_EQ(CoCreateInstance("VxOrderBy", nullptr, IID_IDispatch, &orderBy), S_OK);
    // An IVxBcd of another module is no number of this server.
    IVxBcd* foreign = new VxBcd(G_Bcd(3));

    // The integer n matters only to round and trunc; the bindings ignore it for other members.
    struct Case {
        const char* start;
        const char* member;
        Maker argument;
        std::int32_t n;
        bool fails;
        const char* after;
    };
    // The argument of round and trunc is a power of ten: -2 keeps two decimals, 1 goes to tens and
    // 2 to hundreds. Halves go away from zero, so 2.345 gives 2.35, -2.345 gives -2.35 and 5
    // rounded to tens gives 10. The remainder works on whole parts and takes the sign of the left
    // side: 7.9 mod 2 is 7 mod 2, which is 1, where a fractional remainder would be 1.9. By the
    // same cut a divisor of 0.5 becomes 0 and fails.
    const std::vector<Case> cases = {
        {"7", "add", i2(-5), 0, false, "2"},
        {"7", "min", i4(2), 0, false, "5"},
        {"1.5", "mul", i4(2), 0, false, "3"},
        {"7", "div", i4(2), 0, false, "3.5"},
        {"0", "set", text("1.5E3"), 0, false, "1500"},
        {"1500", "set", text("12x"), 0, true, "1500"},
        {"1", "set", date(45000), 0, true, "1"},
        {"1", "set", boolean(VARIANT_TRUE), 0, true, "1"},
        {"1", "set", textByReference(), 0, true, "1"},
        {"1", "set", nullLong(), 0, true, "1"},
        {"1", "set", object(static_cast<IDispatch*>(foreign)), 0, true, "1"},
        {"1", "set", object(static_cast<IDispatch*>(orderBy)), 0, true, "1"},
        {"1", "set", object(static_cast<IDispatch*>(other)), 0, false, "4.25"},
        {"1", "set", nothing(), 0, false, "0"},
        {"1", "set", currency(123456), 0, false, "12.3456"},
        {"1", "putId", text("2.5"), 0, false, "2.5"},
        {"1", "putId", text("12x"), 0, true, "1"},
        {"7", "mod", i4(2), 0, false, "1"},
        {"-7", "mod", i4(2), 0, false, "-1"},
        {"7.9", "mod", i4(2), 0, false, "1"},
        {"7", "mod", text("0.5"), 0, true, "7"},
        {"7", "div", i4(0), 0, true, "7"},
        {"2.345", "round", nullptr, -2, false, "2.35"},
        {"-2.345", "round", nullptr, -2, false, "-2.35"},
        {"-2.349", "trunc", nullptr, -2, false, "-2.34"},
        {"5", "round", nullptr, 1, false, "10"},
        {"5", "round", nullptr, 2, false, "0"},
        {"5", "round", nullptr, INT_MIN, false, "5"},
        {"5", "round", nullptr, INT_MAX, false, "0"},
        {"-3.75", "getIntPart", nullptr, 0, false, "-3"},
        {"-3.75", "getFractPart", nullptr, 0, false, "-0.75"},
        {"2", "neg", nullptr, 0, false, "-2"},
        {"-2", "abs", nullptr, 0, false, "2"},
    };
    IVxBcd* bcd = create();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.member + " " + std::to_string(c.n));
        // Resets the number for each row, so no row depends on the one before it.
        setText(bcd, c.start);
        EXPECT_EQ(call(bcd, c.member, c.argument, c.n), c.fails ? noSession : S_OK);
        EXPECT_EQ(textOf(bcd), c.after);
    }
    bcd->Release();
    other->Release();
    foreign->Release();
    static_cast<IDispatch*>(orderBy)->Release();
}

// Truth values are VARIANT_BOOL, where true is -1 with all bits set, so the expected values are
// compared exactly and not just as nonzero.
TEST_P(BcdByProgId, ComparisonsAndPredicatesAnswerMinusOneOrZero)
{
    struct Case {
        const char* value;
        const char* member;
        Maker argument;
        VARIANT_BOOL expected;
    };
    // Comparison is by value, so 0.5 equals the text 0.50. A number with a fraction is neither odd
    // nor even, zero counts as natural and even, and 1E20 must be judged even although it does not
    // fit a 64-bit integer.
    const std::vector<Case> cases = {
        {"0.5", "eq", text("0.50"), -1}, {"0.5", "ne", text("0.50"), 0}, {"0.5", "lt", i4(1), -1},
        {"0.5", "le", text("0.5"), -1},  {"0.5", "gt", i4(1), 0},        {"0.5", "ge", i4(1), 0},
        {"2.5", "isOdd", nullptr, 0},    {"2.5", "isEven", nullptr, 0},  {"0", "isEven", nullptr, -1},
        {"0", "isOdd", nullptr, 0},      {"-3", "isOdd", nullptr, -1},   {"-3", "isNatural", nullptr, 0},
        {"0", "isNatural", nullptr, -1}, {"2.5", "isInteger", nullptr, 0}, {"1E20", "isEven", nullptr, -1},
    };
    IVxBcd* bcd = create();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.member);
        setText(bcd, c.value);
        Value arg;
        if (c.argument) c.argument(arg.v);
        Value result;
        // Calls the binding directly, because the fixture's call() keeps only the status and the
        // result is needed here.
        ASSERT_EQ(binding->call(bcd, c.member, c.argument ? &arg.v : nullptr, 0, result.v), S_OK);
        ASSERT_EQ(result.v.vt, VT_BOOL);
        EXPECT_EQ(result.v.boolVal, c.expected);
    }
    bcd->Release();
}

TEST_P(BcdByProgId, TextIsPlainOrInExponentForm)
{
    // Pairs of given and expected text. The exponent form writes a plus sign for positive
    // exponents, so 1E20 comes back as 1E+20, while 0.0012345 stays plain.
    const std::pair<const char*, const char*> cases[] = {
        {"1200", "1200"},   {"1.5", "1.5"},       {"0.05", "0.05"}, {"0.0012345", "0.0012345"},
        {"1E20", "1E+20"}, {"1.5E20", "1.5E+20"}, {"1E-19", "1E-19"},
    };
    IVxBcd* bcd = create();
    for (const auto& [given, written] : cases) {
        setText(bcd, given);
        EXPECT_EQ(textOf(bcd), written) << given;
    }
    bcd->Release();
}

TEST_P(BcdByProgId, CurrencyOfANumberBeyondItsRangeFails)
{
    IVxBcd* bcd = create();
    setText(bcd, "12.34567");
    Value id;
    ASSERT_EQ(binding->call(bcd, "Id", nullptr, 0, id.v), S_OK);
    EXPECT_EQ(id.v.vt, VT_CY);
    // Currency has four decimals and the fifth digit is cut: 12.34567 gives 123456, where rounding
    // would give 123457.
    EXPECT_EQ(id.v.cyVal.int64, 123456);
    // Scaled by 10000 this is 1E19, above the largest signed 64-bit value of about 9.22E18.
    setText(bcd, "1E15");
    Value beyond;
    EXPECT_EQ(binding->call(bcd, "Id", nullptr, 0, beyond.v), noSession);
    bcd->Release();
}

// ---- The server's own objects, with and without a current session core ----

class BcdStatuses : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the global current core never points at
    // a core that is gone.
    void TearDown() override { qyx::server::makeCurrent(nullptr, nullptr); }

    // Makes a core current without a session object, which is enough for failures to queue a
    // status.
    void attachCore()
    {
        core.emplace();
        qyx::server::makeCurrent(nullptr, &*core);
    }
    // The newest status: its code and severity bit, or nothing.
    std::optional<std::uint32_t> newestCode() const
    {
        // The queue keeps the newest status at its head. Call this only after attachCore(),
        // because it dereferences the optional core.
        if (core->statusQueue().getCount() == 0) return std::nullopt;
        return core->statusQueue().getStatuses().getHead()->getCode();
    }
    // Gives back the reference that a successful set returns, so callers need to balance only
    // their own.
    HRESULT setFrom(VxBcd& bcd, const Maker& argument)
    {
        Value arg;
        argument(arg.v);
        IVxBcd* self = nullptr;
        const HRESULT hr = bcd.set(arg.v, &self);
        if (self != nullptr) self->Release();
        return hr;
    }

    // Optional, so that a test can run without a core by not calling attachCore().
    std::optional<NBaSession> core;
};

TEST_F(BcdStatuses, FailuresAnswerTheNewestIdOfTheCurrentCore)
{
    attachCore();
    VxBcd* bcd = new VxBcd(G_Bcd(7));
    Value two;
    i4(2)(two.v);
    Value zero;
    i4(0)(zero.v);
    IVxBcd* self = nullptr;

    EXPECT_EQ(setFrom(*bcd, text("12x")), failureOf(VxMsgBadNumericString));
    // The queued code has the same bits as the returned HRESULT, severity bit included.
    EXPECT_EQ(newestCode(), 0x80000000u | VxMsgBadNumericString);
    // These types are refused for what they are, not for their content: the text by reference
    // holds a valid 5. Each refusal carries the parameter 1.
    for (const Maker& refused : {date(1), boolean(0), textByReference(), nullLong()}) {
        EXPECT_EQ(setFrom(*bcd, refused), failureOf(VxMsgBadObject));
        EXPECT_EQ(newestCode(), 0x80000000u | VxMsgBadObject);
        EXPECT_EQ(core->statusQueue().getStatuses().getHead()->getParameters(), std::vector<std::string>{"1"});
    }
    EXPECT_EQ(bcd->div(zero.v, &self), failureOf(VxMsgDivisionByZero));
    EXPECT_EQ(bcd->mod(zero.v, &self), failureOf(VxMsgDivisionByZero));
    EXPECT_EQ(newestCode(), 0x80000000u | VxMsgDivisionByZero);
    // No failing call may hand out an object, since the caller would not know to release it.
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(bcd->value(), G_Bcd(7));

    // The decimal itself can hold 1E15, so set succeeds and only the conversion to currency
    // overflows.
    ASSERT_EQ(setFrom(*bcd, text("1E15")), S_OK);
    Value id;
    EXPECT_EQ(bcd->get_Id(&id.v), failureOf(VxMsgOverflow));
    EXPECT_EQ(newestCode(), 0x80000000u | VxMsgOverflow);
    bcd->Release();
}

TEST_F(BcdStatuses, WithoutACoreFailuresAnswerNoSessionAndQueueNothing)
{
    VxBcd* bcd = new VxBcd();
    EXPECT_EQ(setFrom(*bcd, text("12x")), noSession);
    EXPECT_EQ(setFrom(*bcd, date(1)), noSession);
    // A failure must not create a session just to have somewhere to put its status.
    EXPECT_EQ(currentSession, nullptr);
    bcd->Release();
}

TEST_F(BcdStatuses, DroppedDigitsQueueAPrecisionWarningAndTheCallSucceeds)
{
    attachCore();
    VxBcd* bcd = new VxBcd();
    // 25 significant digits: the decimal keeps 18 of them.
    ASSERT_EQ(setFrom(*bcd, text("1234567890123456789012345")), S_OK);
    // The code comes without the severity bit, which marks it as a warning; the call itself
    // answers S_OK.
    EXPECT_EQ(newestCode(), std::optional<std::uint32_t>(VxMsgPrecisionLoss));
    EXPECT_EQ(core->statusQueue().getStatuses().getHead()->getParameterCount(), 0);
    // The digits after the eighteenth are cut, not rounded: the next digit is 9, and rounding
    // would end the mantissa in 679.
    EXPECT_EQ(bcd->value().toString(), "1.23456789012345678E+24");

    const std::int32_t queued = core->statusQueue().getCount();
    // This also has 25 digits, but the last seven are zeros. Eighteen digits hold it exactly, so
    // no warning is added.
    ASSERT_EQ(setFrom(*bcd, text("1234567890123456780000000")), S_OK);
    EXPECT_EQ(core->statusQueue().getCount(), queued);
    // The state of an earlier call does not carry over into the next one.
    ASSERT_EQ(setFrom(*bcd, i4(3)), S_OK);
    EXPECT_EQ(core->statusQueue().getCount(), queued);
    bcd->Release();
}

}  // namespace
