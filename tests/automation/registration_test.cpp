/*
 * Follows a test server library from the symbols it exports through its registration by a
 * command-line program to the creation of its objects and the question whether it may be unloaded.
 * Two helpers read results from outside, one from the library's ELF tables and one from the
 * registry. Tests that use the registry prepare it first, with freshRegistryDir or
 * registerTestServer, because the lookups after that depend on what it holds.
 */
#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>

#include "automation/server.h"
#include "automation/server_fixture.h"
#include "platform/registry.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// The names of the symbols a shared library's dynamic symbol table defines.
std::set<std::string> definedDynamicSymbols(const std::string& path)
{
    // A file that cannot be opened reads as empty, so it gives an empty set, as does one too short
    // for an ELF header.
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // For a symbol table, sh_link is the index of the section that holds its names.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t k = 0; k < count; ++k) {
            // SHN_UNDEF marks a symbol the library imports; st_name 0 means it has no name.
            if (symbols[k].st_shndx == SHN_UNDEF || symbols[k].st_name == 0) continue;
            names.insert(file.data() + strings.sh_offset + symbols[k].st_name);
        }
    }
    return names;
}

// The default text of a key of HKEY_CLASSES_ROOT; nothing when it is missing.
std::optional<std::string> classesRootText(const std::string& keyPath)
{
    reg::RegKey key;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, keyPath, key) != reg::ERROR_SUCCESS) return std::nullopt;
    char data[1024];
    std::uint32_t size = sizeof data;
    // The empty name asks for the key's default value. The key is closed before the result is
    // looked at, so both outcomes close it.
    const std::int32_t rc = reg::RegQueryValueEx(key, "", nullptr, data, &size);
    reg::RegCloseKey(key);
    if (rc != reg::ERROR_SUCCESS) return std::nullopt;
    // The stored size may count an ending NUL, which has to go before the text is compared.
    std::string text(data, size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

TEST(ServerModule, TestServerExportsExactlyTheFourEntryPoints)
{
    // The sets must be equal, so an extra exported symbol fails the test just as a missing one
    // does.
    EXPECT_EQ(definedDynamicSymbols(QYX_TEST_SERVER),
              (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                     "DllUnregisterServer"}));
}

TEST(ServerModule, QyxregRegistersAndUnregistersTheClass)
{
    ASSERT_FALSE(freshRegistryDir().empty());
    const std::string clsid = guidToText(CLSID_QyxTest);
    const std::string library = "TypeLib\\" + guidToText(LIBID_QyxTest) + "\\1.0";
    const std::string path = testServerPath();
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_TEST_SERVER}), 0);

    const std::pair<std::string, std::string> expected[] = {
        {"CLSID\\" + clsid, "QyxTest"},
        {"CLSID\\" + clsid + "\\InprocServer32", path},
        {"CLSID\\" + clsid + "\\ProgID", "QyxTest.Object"},
        {"QyxTest.Object", "QyxTest"},
        {"QyxTest.Object\\CLSID", clsid},
        {library, "QYXTEST"},
        {library + "\\0\\native", path},
        {library + "\\FLAGS", "0"},
    };
    for (const auto& [key, text] : expected) EXPECT_EQ(classesRootText(key), text) << key;
    // The registered path was equal to this one, so the leading slash shows that an absolute path
    // was stored.
    EXPECT_EQ(path.front(), '/');

    ASSERT_EQ(runProgram({QYX_QYXREG, "-u", QYX_TEST_SERVER}), 0);
    EXPECT_FALSE(classesRootText("CLSID\\" + clsid));
    EXPECT_FALSE(classesRootText("CLSID\\" + clsid + "\\InprocServer32"));
    EXPECT_FALSE(classesRootText("QyxTest.Object"));
    EXPECT_FALSE(classesRootText("QyxTest.Object\\CLSID"));
    // Unregistering removes the class and its ProgID but leaves the type library's key in place.
    EXPECT_EQ(classesRootText(library), "QYXTEST");
}

TEST(ServerModule, QyxregFailsForAMissingLibrary)
{
    ASSERT_FALSE(freshRegistryDir().empty());
    EXPECT_EQ(runProgram({QYX_QYXREG, "/nonexistent/libnothing.so"}), 1);
    EXPECT_EQ(runProgram({QYX_QYXREG, QYX_NOT_A_SERVER}), 1);
    EXPECT_EQ(runProgram({QYX_QYXREG}), 1);
}

TEST(ServerModule, AMissingOrDifferingTypeLibraryRegistersNoClass)
{
    ASSERT_FALSE(freshRegistryDir().empty());
    // This program holds no TYPELIB resource for the tables.
    const GUID clsid = newGuid();
    const qyx::automation::CreatableClass classes[] = {{&clsid, "Nothing", "Qyx.Nothing", nullptr, nullptr}};
    const qyx::automation::ServerModule module{classes, &qyxTestLibrary()};
    EXPECT_EQ(qyx::automation::serverRegister(module), SELFREG_E_TYPELIB);
    EXPECT_FALSE(classesRootText("Qyx.Nothing"));
    EXPECT_FALSE(classesRootText("CLSID\\" + guidToText(clsid)));
    EXPECT_FALSE(classesRootText("TypeLib\\" + guidToText(LIBID_QyxTest) + "\\1.0"));

    // The same class registers once the module names no type library, so the refusal above came
    // from the library alone.
    const qyx::automation::ServerModule withoutLibrary{classes};
    EXPECT_EQ(qyx::automation::serverRegister(withoutLibrary), S_OK);
    EXPECT_EQ(classesRootText("Qyx.Nothing\\CLSID"), guidToText(clsid));
}

TEST(Loading, TwoCreationsByProgIdLoadTheLibraryOnce)
{
    registerTestServer();
    IQyxTest* first = createTestObject();
    IQyxTest* second = createTestObject();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::int32_t startUps = 0;
    ASSERT_EQ(first->get_startUps(&startUps), S_OK);
    EXPECT_EQ(startUps, 1);
    ASSERT_EQ(second->get_startUps(&startUps), S_OK);
    EXPECT_EQ(startUps, 1);
    // Two live objects keep the library in use; it may go after the last Release.
    EXPECT_EQ(testServerCanUnloadNow(), S_FALSE);
    first->Release();
    second->Release();
    EXPECT_EQ(testServerCanUnloadNow(), S_OK);

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID("QyxTest.Object", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QyxTest);
    void* byIdentity = nullptr;
    // The first argument may be the text of a class ID as well as a ProgID.
    ASSERT_EQ(CoCreateInstance(guidToText(CLSID_QyxTest), nullptr, IID_IDispatch, &byIdentity), S_OK);
    static_cast<IDispatch*>(byIdentity)->Release();
}

TEST(Loading, FailuresAnswerTheirCodes)
{
    registerTestServer();
    const GUID missingFile = newGuid();
    const GUID noEntry = newGuid();
    const GUID unregistered = newGuid();
    // Both classes are found in the registry, so their failures come from the library step and not
    // from the lookup.
    ASSERT_TRUE(qyx::automation::registerClass(missingFile, "Missing", "Qyx.Missing", "/nonexistent/libgone.so"));
    ASSERT_TRUE(qyx::automation::registerClass(noEntry, "NoEntry", "Qyx.NoEntry", QYX_NOT_A_SERVER));

    // An unknown name already fails when it is turned into a class ID. The text of an unregistered
    // GUID is a class ID as it stands, so it gets as far as the class lookup and fails there with
    // another code.
    const struct {
        std::string name;
        HRESULT expected;
    } cases[] = {
        {"Qyx.Unknown", CO_E_CLASSSTRING},
        {"Qyx.Missing", CO_E_DLLNOTFOUND},
        {"Qyx.NoEntry", CO_E_ERRORINDLL},
        {guidToText(unregistered), REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : cases) {
        // Starts out non-null, so the check below proves that the failed call set it to null.
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(c.name, nullptr, IID_IUnknown, &object), c.expected) << c.name;
        EXPECT_EQ(object, nullptr) << c.name;
    }
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID("Qyx.Unknown", &clsid), CO_E_CLASSSTRING);
}

TEST(Loading, ClassFactoryCountsLocksAndRefusesAggregation)
{
    registerTestServer();
    void* made = nullptr;
    ASSERT_EQ(CoGetClassObject("QyxTest.Object", IID_IClassFactory, &made), S_OK);
    auto* factory = static_cast<IClassFactory*>(made);

    // A lock keeps the library; unlocking more often than locking never
    // leaves a debt that a later lock would pay.
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(testServerCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(0), S_OK);
    // The factory is still held here, so holding one does not by itself keep the library.
    EXPECT_EQ(testServerCanUnloadNow(), S_OK);
    // This is one unlock too many. If the count fell to -1, the next lock would only bring it back
    // to 0 and the library would look unused.
    EXPECT_EQ(factory->LockServer(0), S_OK);
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(testServerCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(0), S_OK);

    IQyxTest* outer = createTestObject();
    void* object = &object;
    // With an outer object, an interface other than IUnknown is refused, and the live count of 1
    // shows that no object was left behind. The same call for IUnknown succeeds below and raises
    // the count to 2.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IDispatch, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    std::int32_t live = 0;
    ASSERT_EQ(outer->get_liveCount(&live), S_OK);
    EXPECT_EQ(live, 1);
    ASSERT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), S_OK);
    ASSERT_EQ(outer->get_liveCount(&live), S_OK);
    EXPECT_EQ(live, 2);
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, nullptr), E_POINTER);
    outer->Release();
    factory->Release();

    // made still holds the released factory's address, so the null below was written by this call.
    EXPECT_EQ(CoGetClassObject("QyxTest.Object", IID_IDispatch, &made), E_NOINTERFACE);
    EXPECT_EQ(made, nullptr);
}

}  // namespace
