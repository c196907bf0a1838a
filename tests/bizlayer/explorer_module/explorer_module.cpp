// The test module of the business-layer tests: a scriptable access server
// "VxExplorer.Explorer" with its access-rights object, an application
// controller "BmTest.Controller", and "BmTest.Script", through which a test
// scripts the access server's answers and reads every call the module
// received, one line each.
#include <string>
#include <string_view>
#include <vector>

#include "automation/members.h"
#include "automation/object.h"
#include "automation/safearray.h"
#include "automation/server.h"
#include "automation/variant.h"

namespace qyx::test::explorer {

using namespace qyx::automation;

// clang-format off
// {04784787-2BA5-4E49-B20D-113B28F2EA95}
inline constexpr IID IID_ITestExplorer{0x04784787, 0x2BA5, 0x4E49, {0xB2, 0x0D, 0x11, 0x3B, 0x28, 0xF2, 0xEA, 0x95}};
// {0193982E-9B07-4338-952F-E7551DAE5384}
inline constexpr CLSID CLSID_TestExplorer{0x0193982E, 0x9B07, 0x4338, {0x95, 0x2F, 0xE7, 0x55, 0x1D, 0xAE, 0x53, 0x84}};
// {D11F5A16-8C79-4602-9C6D-5C72EC8BBA1C}
inline constexpr IID IID_ITestAccessRights{0xD11F5A16, 0x8C79, 0x4602, {0x9C, 0x6D, 0x5C, 0x72, 0xEC, 0x8B, 0xBA, 0x1C}};
// {CEC1BCB5-B3FA-456A-A597-77E658A03AE4}
inline constexpr IID IID_ITestController{0xCEC1BCB5, 0xB3FA, 0x456A, {0xA5, 0x97, 0x77, 0xE6, 0x58, 0xA0, 0x3A, 0xE4}};
// {53EC116A-079F-43FC-8CEA-5245A2C2C707}
inline constexpr CLSID CLSID_TestController{0x53EC116A, 0x079F, 0x43FC, {0x8C, 0xEA, 0x52, 0x45, 0xA2, 0xC2, 0xC7, 0x07}};
// {407517D1-41C7-459D-9BA0-5B6D4459DEA4}
inline constexpr IID IID_ITestScript{0x407517D1, 0x41C7, 0x459D, {0x9B, 0xA0, 0x5B, 0x6D, 0x44, 0x59, 0xDE, 0xA4}};
// {E18F4C0A-F5C1-42D0-8506-23A391D9710C}
inline constexpr CLSID CLSID_TestScript{0xE18F4C0A, 0xF5C1, 0x42D0, {0x85, 0x06, 0x23, 0xA3, 0x91, 0xD9, 0x71, 0x0C}};

// The entries have to agree with the overrides in TestExplorer: InOut arrives as a pointer, In by
// value, and Retval as a last pointer parameter. A change here needs the same change there.
#define ITestExplorer_MEMBERS(M) \
    M(method, registerApplication, autoId, "Registers the application (called as register)", 0, InOut<Long, "Id">, InOut<Variant, "app">, \
      In<Text, "exeName">, Retval<Long, "result">) \
    M(method, getLoginInfo, autoId, "Hands out the login information", 0, InOut<Long, "Id">, \
      InOut<Variant, "loginInfo">, InOut<Variant, "accessServer">, Retval<Bool, "result">) \
    M(method, version, autoId, "The version", 0, Retval<Text, "result">) \
    M(method, deregister, autoId, "Ends the registration", 0, InOut<Long, "Id">)
// The four optional parameters let a caller pass from none to four arguments. They arrive as plain
// VARIANTs, and the answer does not depend on them.
#define ITestAccessRights_MEMBERS(M) \
    M(method, hasAccess, autoId, "Grants every access", 0, Optional<Variant, "a">, Optional<Variant, "b">, \
      Optional<Variant, "c">, Optional<Variant, "d">, Retval<Bool, "result">)
#define ITestController_MEMBERS(M) \
    M(method, init, autoId, "Initialises the controller", 0) \
    M(method, onIdle, autoId, "Runs a task", 0, In<Variant, "command">, Optional<Variant, "parameter">, \
      Retval<Bool, "result">) \
    M(method, logoff, autoId, "Logs off", 0, Retval<Long, "result">) \
    M(method, resize, autoId, "Resizes", 0, InOut<Short, "mode">)
// The puts prepare the answers of the access server, and the two last members read and reset the
// record. Each put writes one field of the shared Script, so it takes effect with the next call to
// the server.
#define ITestScript_MEMBERS(M) \
    M(put, registerAnswer, autoId, "The answer of register", 0, In<Long, "value">) \
    M(put, falseAnswers, autoId, "How many getLoginInfo calls answer False", 0, In<Long, "value">) \
    M(put, loginInfo, autoId, "The array getLoginInfo hands out", 0, In<Variant, "value">) \
    M(put, version, autoId, "The version text", 0, In<Text, "value">) \
    M(put, replaceApp, autoId, "register puts another object into app", 0, In<Bool, "value">) \
    M(put, loginId, autoId, "The Id getLoginInfo puts back, 0: none", 0, In<Long, "value">) \
    M(get, calls, autoId, "The calls received, one line each", 0, Retval<Text, "value">) \
    M(method, reset, autoId, "Forgets the calls and the script", 0)
// clang-format on

QYX_DUAL_INTERFACE(ITestExplorer, ITestExplorer_MEMBERS, IID_ITestExplorer, "The test access server", int)
QYX_DUAL_INTERFACE(ITestAccessRights, ITestAccessRights_MEMBERS, IID_ITestAccessRights, "The test access rights", int)
QYX_DUAL_INTERFACE(ITestController, ITestController_MEMBERS, IID_ITestController, "The test controller", int)
QYX_DUAL_INTERFACE(ITestScript, ITestScript_MEMBERS, IID_ITestScript, "The test script", int)

struct Script {
    // loginInfo is a plain VARIANT without a constructor. It must be initialised before the first
    // VariantClear, which would otherwise act on a random type, and cleared at the end to free the
    // array it owns.
    Script() { VariantInit(&loginInfo); }
    ~Script() { VariantClear(&loginInfo); }
    // The values repeat the initialisers of the fields below, so a changed default has to be
    // changed in both places. VariantClear leaves an Empty value that can be filled again.
    void reset()
    {
        registerAnswer = 1;
        falseAnswers = 0;
        VariantClear(&loginInfo);
        version = "1.0.7 beta";
        replaceApp = false;
        loginId = 0;
        calls.clear();
        loginCalls = 0;
    }
    std::int32_t registerAnswer = 1;
    // The number of calls that answer False, counted from the last reset: with 2, the calls 1 and
    // 2 answer False and the third one True.
    std::int32_t falseAnswers = 0;
    VARIANT loginInfo;
    std::string version = "1.0.7 beta";
    bool replaceApp = false;
    // With 0 the Id of the caller stays untouched, so 0 itself cannot be scripted as an Id to hand
    // back.
    std::int32_t loginId = 0;
    std::vector<std::string> calls;
    // Counts each getLoginInfo call, whatever it answers. Setting falseAnswers does not start it
    // again, only reset does.
    std::int32_t loginCalls = 0;
};

// The objects of the module have no state of their own and share this one instance. That is how a
// setting made through TestScript reaches a TestExplorer created elsewhere.
Script& script()
{
    // Goes with the module when it is unloaded.
    static Script kept;
    return kept;
}

// Gives a short text for one argument of a recorded call. Objects are reduced to "Nothing" or
// "object", since an address would differ from run to run and could not be compared.
std::string text(const VARIANT& value)
{
    // A late-bound caller may pass a reference to a VARIANT. One level is followed, so both ways
    // of passing give the same line.
    const VARIANT* v = value.vt == (VT_BYREF | VT_VARIANT) ? value.pvarVal : &value;
    switch (v->vt) {
    case VT_BSTR: return utf8FromBstr(v->bstrVal);
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "Null";
    case VT_I4: return std::to_string(v->lVal);
    case VT_I2: return std::to_string(v->iVal);
    case VT_DISPATCH: return v->pdispVal == nullptr ? "Nothing" : "object";
    default:
        // An omitted optional argument arrives as VT_ERROR, which is why this type reads
        // "missing".
        if (v->vt == VT_ERROR) return "missing";
        return "vt " + std::to_string(v->vt);
    }
}

// The elements of a one-dimensional array, joined by "|".
std::string elements(const VARIANT& value)
{
    const VARIANT* v = value.vt == (VT_BYREF | VT_VARIANT) ? value.pvarVal : &value;
    // Anything that is not an array is written as a single value, so an Empty login information
    // gives "Empty".
    if ((v->vt & VT_ARRAY) == 0 || v->parray == nullptr) return text(*v);
    // With these start values the loop does not run if the bounds cannot be read, and the result
    // is an empty text.
    std::int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(v->parray, 1, &lower);
    SafeArrayGetUBound(v->parray, 1, &upper);
    std::string out;
    for (std::int32_t i = lower; i <= upper; ++i) {
        VARIANT e;
        VariantInit(&e);
        // The element is copied into `e`, so it has to be cleared in each round. The array must
        // hold VARIANTs, because the call writes a whole element to this address. The elements "a"
        // and 3 give "a|3".
        SafeArrayGetElement(v->parray, &i, &e);
        out += (i == lower ? "" : "|") + text(e);
        VariantClear(&e);
    }
    return out;
}

// Serves two purposes: it is the access server that getLoginInfo hands out, and the foreign object
// that register puts in place of the application.
class TestAccessRights final : public DualObject<TestAccessRights, ITestAccessRights> {
public:
    HRESULT hasAccess(VARIANT, VARIANT, VARIANT, VARIANT, VARIANT_BOOL* result) override
    {
        script().calls.push_back("hasAccess");
        *result = VARIANT_TRUE;
        return S_OK;
    }
};

// Each method writes its line into the record before it changes an argument, so the record shows
// what the caller passed and not what it got back.
class TestExplorer final : public DualObject<TestExplorer, ITestExplorer> {
public:
    // "register" is a word of C++: the member answers that name.
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, std::uint32_t count, LCID locale, DISPID* ids) override
    {
        // The comparison is exact, so "Register" would not be translated. Other names go to the
        // base class unchanged.
        if (count >= 1 && names != nullptr && names[0] != nullptr && std::u16string_view(names[0]) == u"register") {
            // The lookup takes pointers to writable characters, so the name is kept in a string
            // and not passed as a literal.
            static std::u16string own = u"registerApplication";
            OLECHAR* renamed[1] = {own.data()};
            // The count is 1 because `renamed` has a single element, and passing the caller's
            // count could read past it.
            return DualObject<TestExplorer, ITestExplorer>::GetIDsOfNames(iid, renamed, 1, locale, ids);
        }
        return DualObject<TestExplorer, ITestExplorer>::GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT registerApplication(std::int32_t* Id, VARIANT* app, BSTR exeName, std::int32_t* result) override
    {
        Script& s = script();
        s.calls.push_back("register " + std::to_string(*Id) + " " + text(*app) + " " + utf8FromBstr(exeName));
        if (s.replaceApp) {
            // The old value is released before the fields are overwritten, otherwise the reference
            // held in the caller's VARIANT would be lost. The new object then belongs to the
            // caller.
            VariantClear(app);
            app->vt = VT_DISPATCH;
            app->pdispVal = new TestAccessRights();
        }
        *result = s.registerAnswer;
        return S_OK;
    }
    HRESULT getLoginInfo(std::int32_t* Id, VARIANT* loginInfo, VARIANT* accessServer, VARIANT_BOOL* result) override
    {
        Script& s = script();
        s.calls.push_back("getLoginInfo " + std::to_string(*Id) + " " + elements(*loginInfo) + " " +
                          text(*accessServer));
        ++s.loginCalls;
        // The Id is put back before the decision between True and False, so a scripted Id also
        // reaches the caller with a False answer.
        if (s.loginId != 0) *Id = s.loginId;
        // The counter has already gone up: with falseAnswers = 1 the first call compares 1 <= 1
        // and answers False, the second 2 <= 1 and goes on. On False, loginInfo and accessServer
        // stay as the caller passed them.
        if (s.loginCalls <= s.falseAnswers) {
            *result = VARIANT_FALSE;
            return S_OK;
        }
        VariantClear(loginInfo);
        // The caller gets a copy of its own, so it may change or clear the array without touching
        // the script, and the next call hands out the same values again.
        VariantCopy(loginInfo, &s.loginInfo);
        // The type and the pointer are assigned directly below, which releases nothing, so the
        // caller's old value has to go first.
        VariantClear(accessServer);
        accessServer->vt = VT_DISPATCH;
        accessServer->pdispVal = new TestAccessRights();
        *result = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT version(BSTR* result) override
    {
        script().calls.push_back("version");
        *result = bstrFromUtf8(script().version);
        return S_OK;
    }
    HRESULT deregister(std::int32_t* Id) override
    {
        script().calls.push_back("deregister " + std::to_string(*Id));
        return S_OK;
    }
};

// The controller records its calls and otherwise does nothing: onIdle answers False, logoff
// answers 0, and resize leaves the mode as it came.
class TestController final : public DualObject<TestController, ITestController> {
public:
    HRESULT init() override
    {
        script().calls.push_back("controller init");
        return S_OK;
    }
    HRESULT onIdle(VARIANT command, VARIANT, VARIANT_BOOL* result) override
    {
        script().calls.push_back("controller onIdle " + text(command));
        *result = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT logoff(std::int32_t* result) override
    {
        script().calls.push_back("controller logoff");
        *result = 0;
        return S_OK;
    }
    HRESULT resize(std::int16_t* mode) override
    {
        script().calls.push_back("controller resize " + std::to_string(*mode));
        return S_OK;
    }
};

// Any instance reads and writes the same Script, so a test may create a new one at any time and
// still finds the calls recorded before.
class TestScript final : public DualObject<TestScript, ITestScript> {
public:
    HRESULT put_registerAnswer(std::int32_t value) override
    {
        script().registerAnswer = value;
        return S_OK;
    }
    HRESULT put_falseAnswers(std::int32_t value) override
    {
        script().falseAnswers = value;
        return S_OK;
    }
    HRESULT put_loginInfo(VARIANT value) override
    {
        VariantClear(&script().loginInfo);
        // VariantCopyInd follows a by-reference argument and copies the value behind it. The
        // script therefore keeps no pointer into the caller's variables, which may be gone when
        // getLoginInfo is called.
        return VariantCopyInd(&script().loginInfo, &value);
    }
    HRESULT put_version(BSTR value) override
    {
        script().version = utf8FromBstr(value);
        return S_OK;
    }
    HRESULT put_replaceApp(VARIANT_BOOL value) override
    {
        // VARIANT_TRUE is -1, but any value other than zero counts as True here.
        script().replaceApp = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_loginId(std::int32_t value) override
    {
        script().loginId = value;
        return S_OK;
    }
    // Reading does not empty the record, so a test can look at it repeatedly and calls reset to
    // start afresh. Each line ends with a line break, the last one too, and no calls give an empty
    // text.
    HRESULT get_calls(BSTR* value) override
    {
        std::string all;
        for (const std::string& call : script().calls) all += call + "\n";
        *value = bstrFromUtf8(all);
        return S_OK;
    }
    HRESULT reset() override
    {
        script().reset();
        return S_OK;
    }
};

const ServerModule& module()
{
    static const std::array<CreatableClass, 3> classes{
        creatableClass<TestExplorer>(CLSID_TestExplorer, "TestExplorer", "VxExplorer.Explorer"),
        creatableClass<TestController>(CLSID_TestController, "TestController", "BmTest.Controller"),
        creatableClass<TestScript>(CLSID_TestScript, "TestScript", "BmTest.Script"),
    };
    // The access-rights objects are made with `new` inside the methods and not through one of the
    // three creatable classes. The function answers true as long as one of them is alive.
    static const ServerModule described{classes, nullptr, [] {
                                            return TestAccessRights::liveObjects() != 0;
                                        }};
    return described;
}

}  // namespace qyx::test::explorer

QYX_SERVER_MODULE(qyx::test::explorer::module)
