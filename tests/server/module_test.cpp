// The server module libqyxserver.so: its exports, registration, class
// objects, the unload answer and finding the type library.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>

#include "automation/bstr.h"
#include "automation/typeinfo.h"
#include "platform/registry.h"
#include "server/server_support.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// Reads one value under HKEY_CLASSES_ROOT as text. A missing key and a missing or empty value come
// back as the distinct markers "<no key>" and "<no value>", so a test can tell the two apart with
// a plain string comparison.
std::string registryText(const std::string& key, const std::string& value = "")
{
    reg::RegKey handle;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, key, handle) != reg::ERROR_SUCCESS) return "<no key>";
    char buffer[4096];
    std::uint32_t type = 0;
    std::uint32_t size = sizeof buffer;
    const std::int32_t rc = reg::RegQueryValueEx(handle, value, &type, buffer, &size);
    reg::RegCloseKey(handle);
    if (rc != reg::ERROR_SUCCESS || size == 0) return "<no value>";
    // The stored size counts the terminating NUL: "QYX" is reported as 4 bytes and gives 3
    // characters. The check for size 0 above keeps this subtraction from wrapping.
    return std::string(buffer, size - 1);
}

struct CreatableCase {
    const char* progId;
    const CLSID* clsid;
};

// The registration, factory and unload tests loop over this table, so a class added here is at
// once expected to be registered, creatable and lockable.
const std::array<CreatableCase, 4> creatables{{
    {"VxSession", &CLSID_VxSession},
    {"VxSelection", &CLSID_VxSelection},
    {"VxOrderBy", &CLSID_VxOrderBy},
    {"VxBcd", &CLSID_VxBcd},
}};

// Compares the dynamic symbol table as a whole set, so a helper that becomes visible by accident
// fails the test just as a missing entry point does.
TEST(ServerModule, ExportsExactlyTheFourEntryPoints)
{
    const std::string command = "nm -D --defined-only '" + serverPath() + "'";
    std::FILE* listing = popen(command.c_str(), "r");
    ASSERT_NE(listing, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // A line of nm ends in the symbol name after the last space. Without a space, rfind gives
        // npos, npos + 1 is 0, and the whole line is taken.
        names.insert(text.substr(text.rfind(' ') + 1));
    }
    // The exit status is checked before the names, so a failed nm run is reported as such and not
    // as a library without exports.
    ASSERT_EQ(pclose(listing), 0);
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"}));
}

// Checks both directions of the lookup, ProgID to CLSID and CLSID to the library's path, and then
// lets CoCreateInstance follow the same entries to a real object.
TEST(ServerModule, RegistersItsClassesAndTypeLibraryAndCreatesEachByProgId)
{
    registerServer();
    for (const CreatableCase& c : creatables) {
        SCOPED_TRACE(c.progId);
        const std::string clsid = guidToText(*c.clsid);
        EXPECT_EQ(registryText(std::string(c.progId) + "\\CLSID"), clsid);
        EXPECT_EQ(registryText("CLSID\\" + clsid + "\\InprocServer32"), serverPath());
        void* made = nullptr;
        ASSERT_EQ(CoCreateInstance(c.progId, nullptr, IID_IDispatch, &made), S_OK);
        ASSERT_NE(made, nullptr);
        static_cast<IDispatch*>(made)->Release();
    }
    EXPECT_EQ(registryText("TypeLib\\" + guidToText(LIBID_QYX) + "\\1.0"), "QYX");
    EXPECT_EQ(registryText("TypeLib\\" + guidToText(LIBID_QYX) + "\\1.0\\0\\native"), serverPath());
}

// Registers and unregisters through the separate registration program, starting from an empty
// registry directory so that entries of another test cannot hide a failure.
TEST(ServerModule, UnregisteringRemovesTheClassesAndKeepsTheTypeLibrary)
{
    freshRegistryDir();
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_SERVER_LIBRARY}), 0);
    ASSERT_EQ(runProgram({QYX_QYXREG, "-u", QYX_SERVER_LIBRARY}), 0);
    for (const CreatableCase& c : creatables) {
        SCOPED_TRACE(c.progId);
        EXPECT_EQ(registryText(std::string(c.progId) + "\\CLSID"), "<no key>");
        EXPECT_EQ(registryText("CLSID\\" + guidToText(*c.clsid)), "<no key>");
    }
    // Unregistering leaves the type library's key in place; the check on this key must therefore
    // differ from the "<no key>" checks on the classes.
    EXPECT_EQ(registryText("TypeLib\\" + guidToText(LIBID_QYX) + "\\1.0"), "QYX");
}

// Asks for a class that is not creatable by two routes. Through the registry the lookup fails
// before the module is asked; calling the module's own entry point shows that the module refuses
// it too.
TEST(ServerModule, ServesOnlyItsFourClasses)
{
    registerServer();
    void* factory = nullptr;
    EXPECT_EQ(CoGetClassObject(CLSID_VxDataObject, IID_IClassFactory, &factory), REGDB_E_CLASSNOTREG);
    void* library = dlopen(serverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto* getClassObject = entryPoint<HRESULT(REFCLSID, REFIID, void**)>(library, "DllGetClassObject");
    EXPECT_EQ(getClassObject(CLSID_VxDataObject, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    // The class is known here, but its class object does not offer IDispatch, so the answer
    // differs from the one for an unknown class.
    EXPECT_EQ(getClassObject(CLSID_VxBcd, IID_IDispatch, &factory), E_NOINTERFACE);
    dlclose(library);
}

TEST(ServerModule, DualObjectsAnswerOneIdentityAndTheirTypeInformation)
{
    registerServer();
    void* made = nullptr;
    ASSERT_EQ(CoCreateInstance("VxBcd", nullptr, IID_IVxBcd, &made), S_OK);
    auto* number = static_cast<IVxBcd*>(made);
    void* asDispatch = nullptr;
    ASSERT_EQ(number->QueryInterface(IID_IDispatch, &asDispatch), S_OK);
    // The dual interface derives from IDispatch, so both queries must give the same pointer. The
    // query added a reference of its own, which is released next.
    EXPECT_EQ(asDispatch, made);
    static_cast<IDispatch*>(asDispatch)->Release();

    // Starts as a non-null pointer that is never followed, so the null check below proves that the
    // failing call cleared it.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&made);
    EXPECT_EQ(number->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    EXPECT_EQ(info, nullptr);
    ASSERT_EQ(number->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR attributes{};
    info->GetTypeAttr(&attributes);
    EXPECT_EQ(attributes.guid, IID_IVxBcd);
    // Adding or removing a function of the interface changes this count, and the DISPID expected
    // below pins one member's number; callers with stored DISPIDs depend on such numbers.
    EXPECT_EQ(attributes.cFuncs, 25);
    info->Release();
    EXPECT_EQ(dispidOf(number, "getFractPart"), 0x60020018);
    number->Release();
}

TEST(ServerModule, FactoryHandsOutOneReferenceAndRefusesAggregation)
{
    registerServer();
    for (const CreatableCase& c : creatables) {
        SCOPED_TRACE(c.progId);
        void* made = nullptr;
        ASSERT_EQ(CoGetClassObject(*c.clsid, IID_IClassFactory, &made), S_OK);
        auto* factory = static_cast<IClassFactory*>(made);
        void* object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, &object), S_OK);
        auto* dispatch = static_cast<IDispatch*>(object);
        // AddRef answering 2 shows that CreateInstance handed over exactly one reference. The two
        // releases then count down to 0, which destroys the object.
        EXPECT_EQ(dispatch->AddRef(), 2u);
        EXPECT_EQ(dispatch->Release(), 1u);
        EXPECT_EQ(dispatch->Release(), 0u);
        // Again a non-null start value, so that the null check after the refusal means something.
        void* aggregated = reinterpret_cast<void*>(&made);
        // The factory serves as the outer object merely because a non-null IUnknown is needed.
        // IID_IUnknown is the one interface COM allows an aggregating caller to ask for, so this
        // refusal is about aggregation itself and not about the interface.
        EXPECT_EQ(factory->CreateInstance(factory, IID_IUnknown, &aggregated), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(aggregated, nullptr);
        EXPECT_EQ(factory->CreateInstance(factory, IID_IDispatch, &aggregated), CLASS_E_NOAGGREGATION);
        factory->Release();
    }
}

TEST(ServerModule, CanUnloadOnlyWhenNothingLivesAndNoFactoryIsLocked)
{
    registerServer();
    // Loading the registered path again gives the module instance that CoCreateInstance uses, so
    // the entry point called here sees the same counts of objects and locks.
    void* library = dlopen(serverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto* canUnloadNow = entryPoint<HRESULT()>(library, "DllCanUnloadNow");
    EXPECT_EQ(canUnloadNow(), S_OK);

    void* session = nullptr;
    ASSERT_EQ(CoCreateInstance("VxSession", nullptr, IID_IDispatch, &session), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    static_cast<IDispatch*>(session)->Release();
    EXPECT_EQ(canUnloadNow(), S_OK);

    for (const CreatableCase& c : creatables) {
        SCOPED_TRACE(c.progId);
        void* made = nullptr;
        ASSERT_EQ(CoGetClassObject(*c.clsid, IID_IClassFactory, &made), S_OK);
        auto* factory = static_cast<IClassFactory*>(made);
        factory->LockServer(1);
        // The factory is released while locked: the lock belongs to the module, not to this
        // reference, and must keep the module loaded by itself. A class object fetched anew can
        // undo it.
        factory->Release();
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        ASSERT_EQ(CoGetClassObject(*c.clsid, IID_IClassFactory, &made), S_OK);
        factory = static_cast<IClassFactory*>(made);
        factory->LockServer(0);
        factory->Release();
        EXPECT_EQ(canUnloadNow(), S_OK);
    }
    dlclose(library);
}

TEST(ServerModule, CorruptClassesHiveRegistersNothing)
{
    const std::string dir = freshRegistryDir();
    // The stream is a temporary, closed at the end of this statement, so the broken file is fully
    // written before the registration program starts.
    std::ofstream(dir + "/HKEY_CLASSES_ROOT.reg", std::ios::binary) << "\x01\x02 not a hive [[[\n";
    EXPECT_EQ(runProgram({QYX_QYXREG, QYX_SERVER_LIBRARY}), 1);
    void* library = dlopen(serverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    // The same failure is checked inside this process, where the entry point's own HRESULT is
    // visible and not just the program's exit code.
    EXPECT_EQ(entryPoint<HRESULT()>(library, "DllRegisterServer")(), SELFREG_E_TYPELIB);
    dlclose(library);
    for (const CreatableCase& c : creatables) EXPECT_EQ(registryText(std::string(c.progId) + "\\CLSID"), "<no key>");
}

// An unregistered copy finds its type library only in a "qyx.tlb" beside
// it that equals the tables; early-bound calls work without one.
TEST(ServerModule, UnregisteredCopyFindsItsTypeLibraryOnlyBesideItAndUnchanged)
{
    const std::string text = readFile(QYX_SERVER_TLB);
    // "add" and "min" change places.
    const auto add = text.find("  member 9 1610743810 method add ");
    const auto min = text.find("  member 10 1610743811 method min ");
    ASSERT_NE(add, std::string::npos);
    ASSERT_NE(min, std::string::npos);
    const auto afterMin = text.find("  member 11 ", min);
    // Joins the text before "add", the "min" part, the "add" part and the rest. With the parts
    // starting at 100, 150 and 200, the order is 0-100, 150-200, 100-150, 200 to the end: same
    // length and same lines, only the order differs.
    const std::string moved =
        text.substr(0, add) + text.substr(min, afterMin - min) + text.substr(add, min - add) + text.substr(afterMin);

    // A null file means that nothing is put beside the copy. The expected result holds for each
    // late-bound call: the name lookup, GetTypeInfo and, when it is a failure, Invoke.
    struct Case {
        const char* name;
        const std::string* file;
        HRESULT lateBound;
    };
    const std::array<Case, 3> cases{{
        {"no file", nullptr, static_cast<HRESULT>(0x80029C4Au)},
        {"the library's text", &text, S_OK},
        {"one member moved", &moved, static_cast<HRESULT>(0x80029C4Au)},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh registry directory for each case, so that no registered type library can stand
        // in for the file beside the copy.
        freshRegistryDir();
        void* library = dlopen(serverCopy(c.file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr);
        IVxBcd* number = createFrom<IVxBcd>(library, CLSID_VxBcd);
        ASSERT_NE(number, nullptr);
        HRESULT found = S_OK;
        const DISPID id = dispidOf(number, "Id", &found);
        EXPECT_EQ(found, c.lateBound);
        ITypeInfo* info = nullptr;
        EXPECT_EQ(number->GetTypeInfo(0, 0, &info), c.lateBound);
        if (info != nullptr) info->Release();
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        const HRESULT invoked = number->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        // After a failed lookup Invoke must report the same failure. When the library is found,
        // the result of the property itself is not the subject here and is left unchecked.
        if (FAILED(c.lateBound)) {
            EXPECT_EQ(invoked, c.lateBound);
        }
        VariantClear(&result);
        // Early bound: the member is reached (it is not built yet).
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(number->get_Id(&value), E_NOTIMPL);
        number->Release();
    }
}

}  // namespace
