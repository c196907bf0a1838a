// The module libbmprobe.so: its exports, its registration through qyxreg,
// creation by ProgID, when it may be unloaded, and its type library's text.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "automation/loader.h"
#include "automation/typelib_text.h"
#include "browser_support.h"
#include "platform/registry.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// The path is canonical, with symbolic links resolved, because the registration test compares it
// character for character with the InprocServer32 value.
std::string modulePath() { return std::filesystem::canonical(QYX_BMPROBE_LIBRARY).string(); }

// A missing key gives the marker "<no key>", while a key whose default value cannot be read gives
// an empty text, so a failed comparison tells the two apart.
std::string registryDefault(const std::string& path)
{
    reg::RegKey key;
    std::string text;
    if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, path, key) != reg::ERROR_SUCCESS) return "<no key>";
    std::uint32_t size = 1024;
    char data[1024] = {};
    if (reg::RegQueryValueEx(key, "", nullptr, data, &size) == reg::ERROR_SUCCESS) text.assign(data, size);
    reg::RegCloseKey(key);
    // The stored data may include its terminating zero, so the text is cut at the first one:
    // "bmprobe" with a zero behind it is eight bytes and becomes seven. Without a zero, find
    // returns npos and the whole text stays.
    return text.substr(0, text.find('\0'));
}

TEST(BmprobeModule, QyxregRegistersTheClassAndTheTypeLibraryAndCreationByProgIdGivesConnect)
{
    BrowserFolders folders;
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BMPROBE_LIBRARY}), 0);
    const std::string clsid = guidToText(CLSID_Connect);
    EXPECT_EQ(registryDefault("bmprobe.connect\\CLSID"), clsid);
    EXPECT_EQ(registryDefault("CLSID\\" + clsid + "\\InprocServer32"), modulePath());
    EXPECT_EQ(registryDefault("TypeLib\\" + guidToText(LIBID_bmprobe) + "\\1.0"), "bmprobe");

    IUnknown* made = nullptr;
    ASSERT_EQ(CoCreateInstance("bmprobe.connect", nullptr, IID_IUnknown, reinterpret_cast<void**>(&made)), S_OK);
    ConnectFace* connect = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_ConnectFace, reinterpret_cast<void**>(&connect)), S_OK);
    // From here the ConnectFace pointer is the only reference this test holds, which the unload
    // checks below depend on.
    made->Release();

    // RTLD_NOLOAD returns a handle only for a library already in the process, so a non-null handle
    // shows that CoCreateInstance loaded this very module. The handle also keeps the module mapped
    // until dlclose.
    void* handle = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE) << "a Connect lives";
    // Late-bound, by name without regard to case, as the layer calls it.
    VARIANT line = textCell("x");
    VARIANT ref;
    VariantInit(&ref);
    // The argument points at line instead of holding the text itself, so a change made by the
    // callee would show in line afterwards.
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &line;
    EXPECT_EQ(callByName(connect, "VXTRACE", DISPATCH_METHOD, std::span<const VARIANT>(&ref, 1), nullptr), S_OK);
    EXPECT_EQ(utf8FromBstr(line.bstrVal), "x") << "dropped before startForm";
    VariantClear(&line);
    connect->Release();
    settle();
    // With the last reference released the answer turns from S_FALSE to S_OK. It is asked before
    // dlclose, since canUnload points into the module's code.
    EXPECT_EQ(canUnload(), S_OK);
    dlclose(handle);
}

TEST(BmprobeModule, ExportsExactlyTheFourEntryPoints)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(("nm -D --defined-only '" + modulePath() + "'").c_str(), "r"),
                                               ::pclose);
    ASSERT_TRUE(pipe);
    std::vector<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // nm ends each line with the symbol's name, so "0000000000001139 T DllCanUnloadNow" gives
        // the part after its last space. Trailing blanks had to go first, or that last space would
        // be the wrong one.
        exported.push_back(text.substr(text.find_last_of(' ') + 1));
    }
    // Sorting makes the comparison independent of nm's order, and comparing whole lists catches an
    // extra export as well as a missing one.
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                                  "DllUnregisterServer"}));
}

TEST(BmprobeTypeLibrary, CheckedInTextAndResourceAreTheWritersOutputWithConnectsMembersInOrder)
{
    const std::string written = writeTypeLibraryText(describeTypeLibrary(bmprobeTypeLibrary()));
    const std::string checkedIn = wholeFile(QYX_BMPROBE_TLB);
    if (checkedIn != written)
        std::ofstream(std::string(QYX_TEST_BINARY_DIR) + "/bmprobe.tlb.actual", std::ios::binary) << written;
    EXPECT_EQ(checkedIn, written) << "the writer's output is in " << QYX_TEST_BINARY_DIR << "/bmprobe.tlb.actual";
    // The module's resource is this text: its registration refuses any other.
    EXPECT_TRUE(matchesCompiledTables(checkedIn, bmprobeTypeLibrary()));

    std::vector<std::string> members;
    for (const MemberInfo& m : ConnectFace::interfaceInfo().members) {
        // A property's accessors are separate members, so DebugMode appears twice, as "put
        // DebugMode" and "get DebugMode". The list is left unsorted because the order is part of
        // the check.
        const char* kind = m.kind == MemberKind::method ? "" : m.kind == MemberKind::get ? "get " : m.kind == MemberKind::put ? "put " : "putref ";
        members.push_back(kind + std::string(m.name));
    }
    EXPECT_EQ(members, (std::vector<std::string>{"stopForm", "refreshTree", "inAssert", "startForm", "putref theApp",
                                                 "get theApp", "getTheApp", "vxtrace", "init", "put DebugMode",
                                                 "get DebugMode", "put TraceMode", "get TraceMode", "TRACE"}));
}

}  // namespace
