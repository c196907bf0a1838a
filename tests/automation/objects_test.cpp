/*
 * Exercises automation objects the two ways a client can reach them, early-bound through the typed
 * interface and late-bound through names, DISPIDs and Invoke. Most tests use the fixture's object,
 * which comes from a separately loaded test server; the later ones define Counter and Bag in this
 * program to cover typed out parameters and nested interfaces. Arguments for the invoke helper are
 * written last first, while callByName and callMember take them in natural order. Reference counts
 * are checked throughout, so a test that releases the fixture's object must also clear or replace
 * the pointer.
 */
#include <functional>
#include <string>
#include <vector>

#include "automation/error_info.h"
#include "automation/object.h"
#include "automation/server_fixture.h"
#include "automation/test_objects.h"
#include "automation/typelib_text.h"

namespace {

using namespace qyx::test;
using namespace qyx::automation;

// Invoke with rgvarg as given (the last argument first).
HRESULT invoke(IDispatch* object, DISPID member, std::uint16_t flags, std::vector<VARIANT> rgvarg,
               std::vector<DISPID> named, VARIANT* result, EXCEPINFO* exception = nullptr,
               std::uint32_t* argumentError = nullptr)
{
    // DISPPARAMS only points into the two vectors, which live until this function returns. They
    // hold plain copies of the caller's VARIANTs, so the caller still clears its own, and a
    // by-reference argument still writes to the caller's variable.
    DISPPARAMS params{rgvarg.data(), named.data(), static_cast<std::uint32_t>(rgvarg.size()),
                      static_cast<std::uint32_t>(named.size())};
    return object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, exception, argumentError);
}

// Takes over the string: it is freed here and the caller must not use it again.
std::string textOf(BSTR text)
{
    std::string t = utf8FromBstr(text);
    SysFreeString(text);
    return t;
}

// The result VARIANT as text (cleared).
std::string textOf(VARIANT& v)
{
    // Another type becomes text such as "vt 3", so a wrong result type shows in the failure
    // message instead of being read as a string.
    std::string t = v.vt == VT_BSTR ? utf8FromBstr(v.bstrVal) : "vt " + std::to_string(v.vt);
    VariantClear(&v);
    return t;
}

// Builds the marker for an omitted optional argument, which an early-bound caller has to pass
// explicitly.
VARIANT missing()
{
    VARIANT v;
    setMissingArgument(&v);
    return v;
}

// Holds one reference to a server object during each test. A test that gives the reference up sets
// object to null, or TearDown would release it a second time.
class ServerObject : public ::testing::Test {
public:
    // Public because the table functions below call it through a ServerObject&, which a test class
    // derived from the fixture may not do with a protected member.
    DISPID id(const char* name) { return dispidOf(object, name); }

protected:
    void SetUp() override
    {
        // The server has to be registered before an object can be created from it.
        registerTestServer();
        object = createTestObject();
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override
    {
        if (object != nullptr) object->Release();
    }
    IQyxTest* object = nullptr;
};

// Runs each case on the same object first through the typed interface, then through Invoke, and
// expects one text from both. A case must therefore leave the object usable for the run after it.
TEST_F(ServerObject, EveryCallGivesTheSameResultLateAndEarlyBound)
{
    struct Case {
        const char* what;
        std::function<std::string(IQyxTest*)> early;
        std::function<std::string(IDispatch*, ServerObject&)> late;
        std::string expected;
    };
    const Case cases[] = {
        {"the first parameter stands at the highest rgvarg index",
         [](IQyxTest* o) {
             BSTR out = nullptr;
             BSTR a = bstrFromUtf8("a");
             VARIANT z = textVariant("z");
             o->concat(a, 7, z, &out);
             // In arguments stay with the caller, so both are released after the call; only out
             // belongs to the reader of the result.
             SysFreeString(a);
             VariantClear(&z);
             return textOf(out);
         },
         [](IDispatch* o, ServerObject& t) {
             VARIANT r;
             // Last argument first: "z" at index 0, 7 at index 1 and "a" at index 2 give "a|7|z".
             std::vector<VARIANT> args{textVariant("z"), i4(7), textVariant("a")};
             EXPECT_EQ(invoke(o, t.id("concat"), DISPATCH_METHOD, args, {}, &r), S_OK);
             for (VARIANT& v : args) VariantClear(&v);
             return textOf(r);
         },
         "a|7|z"},
        {"the text 12 for a long parameter",
         [](IQyxTest* o) {
             BSTR out = nullptr;
             BSTR a = bstrFromUtf8("a");
             // The typed parameter takes a number only, so 12 is passed as such; the conversion
             // from text is a matter of the late-bound path.
             o->concat(a, 12, i4(1), &out);
             SysFreeString(a);
             return textOf(out);
         },
         [](IDispatch* o, ServerObject& t) {
             VARIANT r;
             std::vector<VARIANT> args{i4(1), textVariant("12"), textVariant("a")};
             // A caller that cannot tell a method from a property get sends both flags, and the
             // method must still be found.
             EXPECT_EQ(invoke(o, t.id("concat"), DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {}, &r), S_OK);
             for (VARIANT& v : args) VariantClear(&v);
             return textOf(r);
         },
         "a|12|1"},
        {"an omitted optional argument is VT_ERROR with DISP_E_PARAMNOTFOUND",
         [](IQyxTest* o) {
             BSTR out = nullptr;
             BSTR a = bstrFromUtf8("a");
             o->concat(a, 3, missing(), &out);
             SysFreeString(a);
             return textOf(out);
         },
         [](IDispatch* o, ServerObject& t) {
             VARIANT r;
             // The third argument is simply left out, so index 0 is now the second parameter. The
             // member must see the same marker as in the early-bound call.
             std::vector<VARIANT> args{i4(3), textVariant("a")};
             EXPECT_EQ(invoke(o, t.id("concat"), DISPATCH_METHOD, args, {}, &r), S_OK);
             // Only the text owns memory; the number at index 0 needs no clearing.
             VariantClear(&args[1]);
             return textOf(r);
         },
         "a|3|error 80020004"},
        {"a property put with DISPID_PROPERTYPUT",
         [](IQyxTest* o) {
             BSTR bob = bstrFromUtf8("Bob");
             o->put_name(bob);
             SysFreeString(bob);
             BSTR out = nullptr;
             o->get_name(&out);
             return textOf(out);
         },
         [](IDispatch* o, ServerObject& t) {
             std::vector<VARIANT> args{textVariant("Bob")};
             // The new value travels as a named argument with DISPID_PROPERTYPUT, which is how
             // Invoke tells it from index arguments.
             EXPECT_EQ(invoke(o, t.id("name"), DISPATCH_PROPERTYPUT, args, {DISPID_PROPERTYPUT}, nullptr), S_OK);
             VariantClear(&args[0]);
             VARIANT r;
             // The capital letter is deliberate: both spellings lead to the same member.
             EXPECT_EQ(invoke(o, t.id("Name"), DISPATCH_PROPERTYGET, {}, {}, &r), S_OK);
             return textOf(r);
         },
         "Bob"},
        {"a VT_BYREF|VT_I4 set through a VARIANT* parameter",
         [](IQyxTest* o) {
             std::int32_t realIndex = 0;
             // VT_BYREF is 0x4000 and VT_I4 is 3, so the type reads 16387. The member writes 2 *
             // 21 = 42 through the pointer and must leave the type alone.
             VARIANT ref = reference(VT_I4, &realIndex);
             o->setIndex(21, &ref);
             return std::to_string(realIndex) + " " + std::to_string(ref.vt);
         },
         [](IDispatch* o, ServerObject& t) {
             std::int32_t realIndex = 0;
             // The reference is the second parameter and so stands at index 0.
             std::vector<VARIANT> args{reference(VT_I4, &realIndex), i4(21)};
             EXPECT_EQ(invoke(o, t.id("setIndex"), DISPATCH_METHOD, args, {}, nullptr), S_OK);
             return std::to_string(realIndex) + " " + std::to_string(args[0].vt);
         },
         "42 16387"},
        {"a putref stores the object, a get hands it back",
         [](IQyxTest* o) {
             // The object is given to itself, which makes the identity check simple.
             o->putref_item(o);
             VARIANT r;
             o->get_item(&r);
             const bool same = r.vt == VT_DISPATCH && r.pdispVal == static_cast<IDispatch*>(o);
             VariantClear(&r);
             VARIANT empty;
             VariantInit(&empty);
             // Putting an empty value afterwards drops the stored object; a reference to itself
             // would otherwise keep it alive past TearDown.
             o->put_item(empty);
             return std::string(same ? "same" : "other");
         },
         [](IDispatch* o, ServerObject& t) {
             VARIANT self;
             VariantInit(&self);
             self.vt = VT_DISPATCH;
             // Borrowed without AddRef, so self must not be cleared: VariantClear would release a
             // reference that was never taken.
             self.pdispVal = o;
             EXPECT_EQ(invoke(o, t.id("item"), DISPATCH_PROPERTYPUTREF, {self}, {DISPID_PROPERTYPUT}, nullptr),
                       S_OK);
             VARIANT r;
             EXPECT_EQ(invoke(o, t.id("item"), DISPATCH_PROPERTYGET, {}, {}, &r), S_OK);
             const bool same = r.vt == VT_DISPATCH && r.pdispVal == o;
             // The value handed back carries its own reference, unlike self, and has to be
             // cleared.
             VariantClear(&r);
             VARIANT empty;
             VariantInit(&empty);
             EXPECT_EQ(invoke(o, t.id("item"), DISPATCH_PROPERTYPUT, {empty}, {DISPID_PROPERTYPUT}, nullptr), S_OK);
             return std::string(same ? "same" : "other");
         },
         "same"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.early(object), c.expected) << "early-bound: " << c.what;
        EXPECT_EQ(c.late(object, *this), c.expected) << "late-bound: " << c.what;
    }
}

TEST_F(ServerObject, NamesResolveWithoutRegardToCase)
{
    EXPECT_EQ(id("CONCAT"), id("concat"));
    // The first member without a fixed DISPID gets the base value, and Id is the default member
    // with DISPID_VALUE.
    EXPECT_EQ(id("concat"), qyx::automation::firstAutoDispid);
    EXPECT_EQ(id("Id"), DISPID_VALUE);

    OLECHAR* names[] = {nullptr, nullptr};
    BSTR unknown = bstrFromUtf8("noSuchMember");
    names[0] = unknown;
    // Preset to a value that is no expected answer, so the checks show that the failing lookup
    // really writes DISPID_UNKNOWN.
    DISPID ids[2] = {7, 7};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
    SysFreeString(unknown);

    // A parameter name is not resolved.
    BSTR member = bstrFromUtf8("concat");
    BSTR parameter = bstrFromUtf8("first");
    names[0] = member;
    names[1] = parameter;
    // One unknown name fails the call as a whole, yet the entry of the name that was found is
    // still filled in.
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 2, LOCALE_USER_DEFAULT, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], id("concat"));
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    SysFreeString(member);
    SysFreeString(parameter);
}

// Sends Invoke calls that must be refused and checks the code, the index of the offending
// argument, that the result stays empty, and that no reference to a refused object is kept.
TEST_F(ServerObject, RefusedLateBoundCallsAnswerTheirCodes)
{
    CountingObject foreign;
    VARIANT foreignArgument;
    VariantInit(&foreignArgument);
    foreignArgument.vt = VT_DISPATCH;
    // The VARIANT borrows the stack object; see the clearing loop below, which passes it over.
    foreignArgument.pdispVal = &foreign;

    struct Case {
        const char* what;
        const char* member;
        DISPID dispid;  // used when member is null
        std::uint16_t flags;
        std::vector<VARIANT> rgvarg;
        std::vector<DISPID> named;
        HRESULT expected;
        // An index into rgvarg, thus counted from the last argument: with {1, "x", "a"} the bad
        // "x" is at 1.
        std::uint32_t argumentError;  // checked when not ~0
    };
    // Serves both as the mark for cases without an argument index and as the value preset before
    // each call.
    const std::uint32_t none = ~0u;
    // concat needs two arguments and allows a third, so one is too few and four are too many.
    // 99999999999 is a number but exceeds the 32-bit limit of 2147483647, hence an overflow
    // instead of a type mismatch.
    std::vector<Case> cases = {
        {"x for a long parameter", "concat", 0, DISPATCH_METHOD, {i4(1), textVariant("x"), textVariant("a")}, {},
         DISP_E_TYPEMISMATCH, 1},
        {"a too large number for a long parameter", "concat", 0, DISPATCH_METHOD,
         {textVariant("99999999999"), textVariant("a")}, {}, DISP_E_OVERFLOW, 0},
        {"too few arguments", "concat", 0, DISPATCH_METHOD, {textVariant("a")}, {}, DISP_E_BADPARAMCOUNT, none},
        {"too many arguments", "concat", 0, DISPATCH_METHOD, {i4(1), i4(1), i4(1), i4(1)}, {}, DISP_E_BADPARAMCOUNT,
         none},
        {"a named argument other than DISPID_PROPERTYPUT", "concat", 0, DISPATCH_METHOD,
         {i4(1), textVariant("a")}, {0}, DISP_E_NONAMEDARGS, none},
        {"a put with another named argument", "name", 0, DISPATCH_PROPERTYPUT, {textVariant("a")}, {1},
         DISP_E_NONAMEDARGS, none},
        {"a put without DISPID_PROPERTYPUT", "name", 0, DISPATCH_PROPERTYPUT, {textVariant("a")}, {},
         DISP_E_PARAMNOTFOUND, none},
        {"an object of another class for the interface parameter", "describe", 0, DISPATCH_METHOD,
         {foreignArgument}, {}, DISP_E_TYPEMISMATCH, 0},
        {"a text for the interface parameter", "describe", 0, DISPATCH_METHOD, {textVariant("a")}, {},
         DISP_E_TYPEMISMATCH, 0},
        {"an unknown DISPID", nullptr, 12345, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, none},
        {"a kind the member does not have", "concat", 0, DISPATCH_PROPERTYPUT, {i4(1)}, {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND, none},
        {"a method called as a put", "startUps", 0, DISPATCH_PROPERTYPUT, {i4(1)}, {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND, none},
    };
    for (Case& c : cases) {
        const DISPID member = c.member != nullptr ? id(c.member) : c.dispid;
        VARIANT result;
        // Starts empty so that the check after the call shows whether a refused call touched it.
        VariantInit(&result);
        std::uint32_t argumentError = none;
        EXPECT_EQ(invoke(object, member, c.flags, c.rgvarg, c.named, &result, nullptr, &argumentError), c.expected)
            << c.what;
        if (c.argumentError != none) {
            EXPECT_EQ(argumentError, c.argumentError) << c.what;
        }
        EXPECT_EQ(result.vt, VT_EMPTY) << c.what;
        // Interface arguments were never given a reference of their own, so only the others are
        // cleared.
        for (VARIANT& v : c.rgvarg)
            if (v.vt != VT_DISPATCH) VariantClear(&v);
    }
    // Still the single reference it started with: the refused describe call released whatever it
    // took.
    EXPECT_EQ(foreign.references, 1u);
}

TEST_F(ServerObject, FailingMemberFillsTheExceptionFromTheErrorRecord)
{
    EXCEPINFO exception{};
    VARIANT result;
    std::vector<VARIANT> args{i4(static_cast<std::int32_t>(0x80041234u))};
    // Invoke itself answers DISP_E_EXCEPTION; the member's own code moves into scode, and the
    // texts come from the record it set.
    EXPECT_EQ(invoke(object, id("fail"), DISPATCH_METHOD, args, {}, &result, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, static_cast<SCODE>(0x80041234u));
    EXPECT_EQ(utf8FromBstr(exception.bstrDescription), "failing on purpose");
    EXPECT_EQ(utf8FromBstr(exception.bstrSource), "QyxTest");
    EXPECT_EQ(utf8FromBstr(exception.bstrHelpFile), "qyxtest.hlp");
    EXPECT_EQ(exception.dwHelpContext, 42u);
    // The strings of a filled EXCEPINFO belong to the caller.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);

    // Early-bound the member answers its own HRESULT. The record it sets is
    // its module's: this program's own record stays empty.
    EXPECT_EQ(object->fail(static_cast<std::int32_t>(0x80041234u)), static_cast<HRESULT>(0x80041234u));
    EXPECT_FALSE(takeErrorRecord().has_value());
}

TEST_F(ServerObject, EveryInterfaceAnswersOneIdentityAndTheCountsFollow)
{
    void* unknown = nullptr;
    void* dispatch = nullptr;
    void* own = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(object->QueryInterface(IID_IDispatch, &dispatch), S_OK);
    ASSERT_EQ(static_cast<IUnknown*>(dispatch)->QueryInterface(IID_IQyxTest, &own), S_OK);
    void* again = nullptr;
    ASSERT_EQ(static_cast<IUnknown*>(own)->QueryInterface(IID_IUnknown, &again), S_OK);
    // Asking for IID_IUnknown must give the same pointer whichever interface is asked; this is how
    // COM compares identity.
    EXPECT_EQ(unknown, again);
    EXPECT_EQ(static_cast<IUnknown*>(dispatch), static_cast<IUnknown*>(static_cast<IDispatch*>(object)));
    EXPECT_EQ(own, static_cast<void*>(object));

    // The first reference plus four successful queries make 5, so AddRef answers 6. The loop below
    // gives the four back.
    EXPECT_EQ(object->AddRef(), 6u);
    EXPECT_EQ(object->Release(), 5u);
    for (void* p : {unknown, dispatch, own, again}) static_cast<IUnknown*>(p)->Release();

    // Preset to a non-null address, so the check below shows that a refused query clears the
    // pointer.
    void* none = &none;
    EXPECT_EQ(object->QueryInterface(IID_IEnumVARIANT, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    IQyxTest* second = createTestObject();
    std::int32_t live = 0;
    ASSERT_EQ(object->get_liveCount(&live), S_OK);
    EXPECT_EQ(live, 2);
    // A count of 0 means the object is gone, which the live count of 1 then confirms from inside
    // the module.
    EXPECT_EQ(second->Release(), 0u);
    ASSERT_EQ(object->get_liveCount(&live), S_OK);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(object->Release(), 0u);
    // The last reference was just released, so TearDown must find nothing to release.
    object = nullptr;
    // The module agrees to unload only when none of its objects is alive, so an object leaked
    // earlier in this process would show here too.
    EXPECT_EQ(testServerCanUnloadNow(), S_OK);
}

TEST_F(ServerObject, OwnObjectsAreRecognisedAndForeignOnesRefused)
{
    IQyxTest* second = createTestObject();
    BSTR name = bstrFromUtf8("second");
    second->put_name(name);
    SysFreeString(name);
    VARIANT_BOOL own = VARIANT_FALSE;
    EXPECT_EQ(object->isOwn(second, &own), S_OK);
    EXPECT_EQ(own, VARIANT_TRUE);
    CountingObject foreign;
    EXPECT_EQ(object->isOwn(&foreign, &own), S_OK);
    EXPECT_EQ(own, VARIANT_FALSE);
    // Being asked about must not cost or leave a reference on the foreign object.
    EXPECT_EQ(foreign.references, 1u);

    // An interface parameter reaches the member as that interface.
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_DISPATCH;
    // Borrowed again: the VARIANT is not cleared, and second keeps its one reference.
    argument.pdispVal = second;
    VARIANT result;
    EXPECT_EQ(invoke(object, id("describe"), DISPATCH_METHOD, {argument}, {}, &result), S_OK);
    EXPECT_EQ(textOf(result), "second");
    // Reaching 0 shows that neither isOwn nor describe kept a reference.
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(ServerObject, RetvalsTravelInTheirVariantTypes)
{
    const struct {
        const char* member;
        // item is empty because nothing was put into this fresh object, and kind, an enumeration,
        // travels as VT_I4.
        VARTYPE vt;
    } cases[] = {{"kind", VT_I4}, {"startUps", VT_I4}, {"isOwn", VT_BOOL}, {"Id", VT_BSTR}, {"item", VT_EMPTY}};
    for (const auto& c : cases) {
        VARIANT result;
        std::vector<VARIANT> args;
        // isOwn is the one member in the table with a parameter; the object itself serves as its
        // argument.
        if (std::string(c.member) == "isOwn") {
            VARIANT self;
            VariantInit(&self);
            self.vt = VT_DISPATCH;
            self.pdispVal = object;
            args.push_back(self);
        }
        // The table mixes property gets with a method, so both flags are sent.
        ASSERT_EQ(invoke(object, id(c.member), DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {}, &result), S_OK)
            << c.member;
        EXPECT_EQ(result.vt, c.vt) << c.member;
        VariantClear(&result);
    }
    VARIANT result;
    ASSERT_EQ(invoke(object, id("kind"), DISPATCH_PROPERTYGET, {}, {}, &result), S_OK);
    EXPECT_EQ(result.lVal, QyxKindSpecial);
    // Without a place for the result it is released.
    EXPECT_EQ(invoke(object, id("Id"), DISPATCH_PROPERTYGET, {}, {}, nullptr), S_OK);
}

TEST_F(ServerObject, TypeInfoListsTheMembersInSlotOrder)
{
    std::uint32_t count = 0;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // Any non-null value would do; it is never followed and only shows that a refused index resets
    // the pointer.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
    EXPECT_EQ(object->GetTypeInfo(1, LOCALE_USER_DEFAULT, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
    ASSERT_EQ(object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK);

    TYPEATTR attributes{};
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes.guid, IID_IQyxTest);
    EXPECT_EQ(attributes.kind, qyx::automation::TypeKind::dual);
    EXPECT_EQ(attributes.flags, qyx::automation::typeFlagHidden | qyx::automation::typeFlagDual |
                                    qyx::automation::typeFlagOleAutomation);

    using qyx::automation::MemberKind;
    // Automatic DISPIDs are the base 0x60020000 plus the position in the list, and a put or putref
    // takes over the DISPID of its get. So item, at position 3, has 0x60020003 for all three
    // kinds, and setIndex goes on with 0x60020006. Moving a member changes the DISPIDs of those
    // after it.
    const struct {
        const char* name;
        MemberKind kind;
        DISPID dispid;
        const char* help;
    } expected[] = {
        {"concat", MemberKind::method, 0x60020000, "Joins a text, a number and a described value"},
        {"name", MemberKind::get, 0x60020001, "The object's name"},
        {"name", MemberKind::put, 0x60020001, "The object's name"},
        {"item", MemberKind::get, 0x60020003, "A value or an object"},
        {"item", MemberKind::put, 0x60020003, "A value or an object"},
        {"item", MemberKind::putref, 0x60020003, "A value or an object"},
        {"setIndex", MemberKind::method, 0x60020006, "Stores twice the index through the VARIANT"},
        {"describe", MemberKind::method, 0x60020007, "The name of another test object"},
        {"fail", MemberKind::method, 0x60020008, "Fails with the code after setting the error record"},
        {"crash", MemberKind::method, 0x60020009, "Touches memory it may not"},
        {"callBack", MemberKind::method, 0x6002000A, "Calls a member of a client object by name"},
        {"isOwn", MemberKind::method, 0x6002000B, "Whether an object is a test object of this module"},
        {"kind", MemberKind::get, 0x6002000C, "The kind of the object"},
        {"startUps", MemberKind::get, 0x6002000D, "How often the module started"},
        {"liveCount", MemberKind::get, 0x6002000E, "The live test objects of the module"},
        {"Id", MemberKind::get, 0, "The default member: the name"},
    };
    // Stops the test on a difference, since the loop uses the reported count to index the table.
    ASSERT_EQ(attributes.cFuncs, std::size(expected));
    for (std::uint32_t i = 0; i < attributes.cFuncs; ++i) {
        FUNCDESC d{};
        ASSERT_EQ(info->GetFuncDesc(i, &d), S_OK);
        EXPECT_EQ(d.memid, expected[i].dispid) << i;
        EXPECT_EQ(d.kind, expected[i].kind) << i;
        // Three IUnknown and four IDispatch slots come first, so concat is in slot 7, at byte 56
        // with 8-byte pointers.
        EXPECT_EQ(d.oVft, static_cast<std::int32_t>((7 + i) * sizeof(void*))) << i;
        BSTR name = nullptr;
        BSTR doc = nullptr;
        ASSERT_EQ(info->GetDocumentation(d.memid, &name, nullptr, nullptr, nullptr), S_OK);
        // A put shares its get's DISPID: the documentation is the get's.
        EXPECT_EQ(textOf(name), expected[i].name) << i;
        ASSERT_EQ(info->GetDocumentation(d.memid, nullptr, &doc, nullptr, nullptr), S_OK);
        EXPECT_EQ(textOf(doc), expected[i].help) << i;
    }
    FUNCDESC concat{};
    ASSERT_EQ(info->GetFuncDesc(0, &concat), S_OK);
    // The result counts as a parameter: text, number, optional value and, at index 3, the retval.
    ASSERT_EQ(concat.cParams, 4);
    EXPECT_EQ(concat.cParamsOpt, 1);
    EXPECT_EQ(concat.params[1].vt, VT_I4);
    EXPECT_EQ(concat.params[3].flags, qyx::automation::paramOut | qyx::automation::paramRetval);

    // Invoke through the type information reaches the same member.
    std::vector<VARIANT> args{i4(5), textVariant("b")};
    // Two arguments and no named ones; the optional third is missing, which gives the "error
    // 80020004" part of the text.
    DISPPARAMS params{args.data(), nullptr, 2, 0};
    VARIANT result;
    EXPECT_EQ(info->Invoke(object, 0x60020000, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(textOf(result), "b|5|error 80020004");
    VariantClear(&args[1]);
    info->Release();
}

TEST_F(ServerObject, LateBoundCallsTakeTheArgumentsInNaturalOrder)
{
    VARIANT args[] = {textVariant("a"), i4(12), textVariant("z")};
    VARIANT result;
    // The helper turns the arguments round for rgvarg, so "a" comes first here and still reaches
    // the first parameter.
    ASSERT_EQ(qyx::automation::callByName(object, "Concat", DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(textOf(result), "a|12|z");
    // Only the value is passed. A put without DISPID_PROPERTYPUT would be refused, so the helper
    // has to add that name itself.
    ASSERT_EQ(qyx::automation::callMember(object, id("name"), DISPATCH_PROPERTYPUT, {&args[2], 1}, nullptr), S_OK);
    ASSERT_EQ(qyx::automation::callByName(object, "name", DISPATCH_PROPERTYGET, {}, &result), S_OK);
    EXPECT_EQ(textOf(result), "z");
    EXPECT_EQ(qyx::automation::callByName(object, "nothing", DISPATCH_METHOD, {}, &result), DISP_E_UNKNOWNNAME);
    for (VARIANT& v : args) VariantClear(&v);
}

TEST_F(ServerObject, UnusedLibrariesAreFreedOnlyWhenTheyMayUnload)
{
    // A type change makes the library's user locale, which its unloading
    // frees (the leak checker sees it otherwise).
    VARIANT args[] = {textVariant("a"), textVariant("12")};
    VARIANT result;
    ASSERT_EQ(callByName(object, "concat", DISPATCH_METHOD, args, &result), S_OK);
    EXPECT_EQ(textOf(result), "a|12|error 80020004");
    for (VARIANT& v : args) VariantClear(&v);

    // With the fixture's object alive the module refuses to unload, so this call must leave it
    // loaded.
    CoFreeUnusedLibraries();
    EXPECT_EQ(testServerCanUnloadNow(), S_FALSE);
    object->Release();
    // Cleared at once, so a failure further down does not make TearDown release a dead pointer.
    object = nullptr;
    CoFreeUnusedLibraries();
    // RTLD_NOLOAD never loads anything: it gives a handle only for a library that is already
    // loaded, so null shows it is gone.
    EXPECT_EQ(dlopen(testServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // It loads again when asked for.
    object = createTestObject();
    ASSERT_NE(object, nullptr);
}

// Typed out parameters, on a class of this program.
// {9F6446A2-695B-4C2C-8965-28387FEDDC37}
constexpr IID IID_ICounter{0x9F6446A2, 0x695B, 0x4C2C, {0x89, 0x65, 0x28, 0x38, 0x7F, 0xED, 0xDC, 0x37}};

// Each row describes one member and its parameters, and the overrides in Counter and Bag must
// match: In<Long> arrives as std::int32_t, Out and InOut as a pointer. The order of rows fixes the
// DISPIDs, so the tests reach twice, addTo and failWithText as firstAutoDispid plus 0, 1 and 2.
#define ICounter_MEMBERS(M)                                                                          \
    M(method, twice, autoId, "Doubles", 0, In<Long, "value">, Out<Long, "doubled">, Out<Text, "text">) \
    M(method, addTo, autoId, "Adds to a number", 0, In<Long, "value">, InOut<Long, "sum">)          \
    M(method, failWithText, autoId, "Fails after setting its result", 0, Retval<Text, "text">)

QYX_DUAL_INTERFACE(ICounter, ICounter_MEMBERS, IID_ICounter, "Counts", int)

class Counter final : public qyx::automation::DualObject<Counter, ICounter> {
public:
    HRESULT twice(std::int32_t value, std::int32_t* doubled, BSTR* text) override
    {
        *doubled = 2 * value;
        // The old text is freed before it is replaced, so *text must be null or a valid BSTR on
        // entry; an uninitialised pointer would be freed.
        SysFreeString(*text);
        *text = bstrFromUtf8(std::to_string(2 * value));
        return S_OK;
    }
    HRESULT addTo(std::int32_t value, std::int32_t* sum) override
    {
        *sum += value;
        return S_OK;
    }
    // Leaves a text behind and then fails, to show what Invoke does with a result it may not hand
    // out.
    HRESULT failWithText(BSTR* text) override
    {
        *text = bstrFromUtf8("left behind");
        return E_FAIL;
    }
};

TEST(OutParameters, TakeAReferenceOfTheirTypeOrToAVariant)
{
    auto* counter = new Counter();
    std::int32_t doubled = 0;
    BSTR text = nullptr;
    VARIANT holder;
    VariantInit(&holder);
    VARIANT textHolder = textVariant("old");
    // In reverse order: the text, the doubled number, then the value 4, which gives 8 in both
    // forms.
    std::vector<VARIANT> direct{reference(VT_BSTR, &text), reference(VT_I4, &doubled), i4(4)};
    // Here each out argument refers to a whole VARIANT, which takes on the type of the parameter:
    // the empty holder becomes VT_I4, and the "old" text is replaced by "10".
    std::vector<VARIANT> throughVariants{reference(VT_VARIANT, &textHolder), reference(VT_VARIANT, &holder), i4(5)};
    EXPECT_EQ(invoke(counter, firstAutoDispid, DISPATCH_METHOD, direct, {}, nullptr), S_OK);
    EXPECT_EQ(doubled, 8);
    EXPECT_EQ(textOf(text), "8");
    EXPECT_EQ(invoke(counter, firstAutoDispid, DISPATCH_METHOD, throughVariants, {}, nullptr), S_OK);
    EXPECT_EQ(holder.vt, VT_I4);
    EXPECT_EQ(holder.lVal, 10);
    EXPECT_EQ(textOf(textHolder), "10");

    std::uint32_t argumentError = 99;
    // A plain number gives an out parameter nowhere to write. It stands at index 1, and that index
    // must replace the preset 99.
    std::vector<VARIANT> byValue{reference(VT_BSTR, &text), i4(0), i4(4)};
    EXPECT_EQ(invoke(counter, firstAutoDispid, DISPATCH_METHOD, byValue, {}, nullptr, nullptr, &argumentError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argumentError, 1u);

    // An in/out parameter through a VARIANT starts from its value there.
    VARIANT sum = textVariant("40");
    std::vector<VARIANT> inOut{reference(VT_VARIANT, &sum), i4(2)};
    EXPECT_EQ(invoke(counter, firstAutoDispid + 1, DISPATCH_METHOD, inOut, {}, nullptr), S_OK);
    // The text "40" was converted on the way in and 2 added; the sum goes back as a number, so the
    // VARIANT changes its type.
    EXPECT_EQ(sum.vt, VT_I4);
    EXPECT_EQ(sum.lVal, 42);
    // Given by value, it is read, and the change stays with the member.
    std::vector<VARIANT> sumByValue{i4(40), i4(2)};
    EXPECT_EQ(invoke(counter, firstAutoDispid + 1, DISPATCH_METHOD, sumByValue, {}, nullptr), S_OK);
    EXPECT_EQ(sumByValue[0].lVal, 40);
    std::vector<VARIANT> notANumber{textVariant("forty"), i4(2)};
    // An in/out value is converted like an in argument, so a text that is no number is refused.
    EXPECT_EQ(invoke(counter, firstAutoDispid + 1, DISPATCH_METHOD, notANumber, {}, nullptr), DISP_E_TYPEMISMATCH);
    VariantClear(&notANumber[0]);

    // What a failing member left in its result is freed, not handed out.
    VARIANT result;
    EXPECT_EQ(invoke(counter, firstAutoDispid + 2, DISPATCH_METHOD, {}, {}, &result), DISP_E_EXCEPTION);
    EXPECT_EQ(result.vt, VT_EMPTY);
    // The object began with one reference, so 0 here shows that none of the calls, failed ones
    // included, left one behind.
    EXPECT_EQ(counter->Release(), 0u);
}

// A collection whose one enumerator lives inside it and shares its count.
class Bag final : public DualObject<Bag, ICounter> {
public:
    // Has no count of its own: AddRef and Release from Nested act on the Bag, so holding the
    // enumerator keeps the whole collection alive. It answers for IEnumVARIANT alone, not even for
    // IUnknown.
    class Enumerator final : public Nested<Bag, IEnumVARIANT> {
    public:
        using Nested::Nested;
        HRESULT QueryInterface(REFIID iid, void** object) override
        {
            if (object == nullptr) return E_POINTER;
            *object = iid == IID_IEnumVARIANT ? this : nullptr;
            if (*object == nullptr) return E_NOINTERFACE;
            // The reference goes with the pointer handed out and is counted on the outer object.
            AddRef();
            return S_OK;
        }
        // S_FALSE says that fewer elements came than were asked for; this enumerator has none.
        HRESULT Next(ULONG, VARIANT*, ULONG*) override { return S_FALSE; }
        HRESULT Skip(ULONG) override { return S_FALSE; }
        HRESULT Reset() override { return S_OK; }
        HRESULT Clone(IEnumVARIANT**) override { return E_NOTIMPL; }
    };

    // These overrides exist because the interface demands them; the test below uses Bag only for
    // its counts.
    HRESULT twice(std::int32_t, std::int32_t*, BSTR*) override { return E_NOTIMPL; }
    HRESULT addTo(std::int32_t, std::int32_t*) override { return E_NOTIMPL; }
    HRESULT failWithText(BSTR*) override { return E_NOTIMPL; }

    // A direct member, so it begins and ends with the Bag it refers to and needs no freeing.
    Enumerator enumerator{*this};
};

TEST(Nested, ANestedInterfaceCountsOnItsOuterObject)
{
    auto* bag = new Bag();
    // A new Bag counts 1, so the first AddRef through the enumerator answers 2, and the successful
    // query below makes it 3.
    EXPECT_EQ(bag->enumerator.AddRef(), 2u);
    void* again = nullptr;
    ASSERT_EQ(bag->enumerator.QueryInterface(IID_IEnumVARIANT, &again), S_OK);
    EXPECT_EQ(again, static_cast<void*>(&bag->enumerator));
    EXPECT_EQ(bag->enumerator.QueryInterface(IID_IUnknown, &again), E_NOINTERFACE);
    // The refused query added nothing, so this answers 4, on the same count that the enumerator
    // has been raising.
    EXPECT_EQ(bag->AddRef(), 4u);
    EXPECT_EQ(bag->Release(), 3u);
    EXPECT_EQ(bag->enumerator.Release(), 2u);
    EXPECT_EQ(bag->enumerator.Release(), 1u);
    EXPECT_EQ(Bag::liveObjects(), 1u);
    // Releasing the last reference through the enumerator destroys the Bag and the enumerator with
    // it. Neither may be touched after this, which is why the live count is asked of the class.
    EXPECT_EQ(bag->enumerator.Release(), 0u);
    EXPECT_EQ(Bag::liveObjects(), 0u);
}

}  // namespace
