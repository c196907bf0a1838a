// The module libbizlayer.so: its exports, what it links, its registration,
// and its type library's text.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "automation/typelib_text.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/typelib.h"
#include "layer_support.h"
#include "platform/registry.h"
#include "platform/resources.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// canonical resolves links and relative parts and throws if the library does not exist. The
// registration test compares this exact text with the path in the registry.
std::string modulePath() { return std::filesystem::canonical(QYX_BIZLAYER_LIBRARY).string(); }

// A pipe that cannot be opened gives an empty text, and the command's exit status is not reported.
// A caller that searches for things that must be absent therefore has to check that there was
// output at all.
std::string commandOutput(const std::string& command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

// Blank lines are dropped, so a trailing one does not turn up as an empty symbol name.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) all.push_back(line);
    return all;
}

TEST(BizlayerModule, LoadsAndExportsExactlyTheFourEntryPoints)
{
    // RTLD_NOW resolves every function reference at load time, so a symbol the module needs but
    // cannot find fails here and not at its first call.
    void* handle = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* entry : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(dlsym(handle, entry), nullptr) << entry;
    dlclose(handle);

    std::vector<std::string> exported;
    for (const std::string& line : lines(commandOutput("nm -D --defined-only '" + modulePath() + "'"))) {
        // nm puts the name last on the line, after the address and type. For a line without a
        // space, npos + 1 wraps to 0 and the whole line is taken.
        const std::size_t name = line.find_last_of(' ');
        exported.push_back(line.substr(name + 1));
    }
    // The list is compared as a whole, so one additional export fails the test as surely as a
    // missing one. Sorting makes the order independent of nm.
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                                  "DllUnregisterServer"}));
}

TEST(BizlayerModule, HoldsNothingOfTheObjectServersLibraries)
{
    const std::string needed = commandOutput("readelf -d '" + modulePath() + "'");
    EXPECT_EQ(needed.find("qyxserver"), std::string::npos) << needed;
    // Without -D, nm reads the full symbol table, which also lists internal functions, and -C
    // turns the names back into their C++ form.
    const std::string symbols = commandOutput("nm -C '" + modulePath() + "'");
    // With an empty listing, the search for forbidden names below would pass without having looked
    // at anything.
    ASSERT_NE(symbols.find("qyx::bizlayer::"), std::string::npos) << "the module has no symbol table";
    // The prefixes of the object server's classes, and its namespaces. The
    // connection-string grammar is the platform's, which the layer links.
    for (const char* marker : {"NBa", "NBw", "NCo", "NDb", "NDd", "NFw", "G_Bcd", "qyx::server::", "VxSession"}) {
        // The check goes line by line so that the one permitted class, whose name contains the
        // marker "NBa", can be exempted without exempting the rest.
        for (const std::string& line : lines(symbols))
            if (line.find("NBaConnectionAttribute") == std::string::npos) {
                EXPECT_EQ(line.find(marker), std::string::npos) << line;
            }
    }
}

TEST(BizlayerModule, QyxregRegistersItsTypeLibraryIntoAFreshRegistry)
{
    FreshFolders folders;
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
    const auto& library = bizlayerTypeLibrary();
    const std::string key = "TypeLib\\" + guidToText(*library.libid) + "\\1.0";
    // An absent key or value reads as an empty text, which then fails the comparison.
    const auto readText = [](const std::string& path) {
        reg::RegKey k;
        std::string text;
        if (reg::RegOpenKeyEx(reg::HKEY_CLASSES_ROOT, path, k) != reg::ERROR_SUCCESS) return text;
        std::uint32_t size = 1024;
        char data[1024] = {};
        if (reg::RegQueryValueEx(k, "", nullptr, data, &size) == reg::ERROR_SUCCESS) text.assign(data, size);
        reg::RegCloseKey(k);
        // The size may include the terminating null, so the text is cut there. If there is none,
        // find answers npos and the whole text stays.
        return text.substr(0, text.find('\0'));
    };
    EXPECT_EQ(readText(key), "bizlayer");
    EXPECT_EQ(readText(key + "\\0\\native"), modulePath());
}

// The type library exists in three forms: the compiled tables, the checked-in file and the
// module's resource. The text written from the tables is the yardstick for the other two, so a
// change to an interface requires the file to be renewed.
TEST(BizlayerTypeLibrary, CheckedInTextAndResourceAreTheWritersOutput)
{
    const std::string written = writeTypeLibraryText(describeTypeLibrary(bizlayerTypeLibrary()));
    const std::string checkedIn = fileText(QYX_BIZLAYER_TLB);
    // The file is written only on a difference, so that the two texts can be compared outside the
    // test.
    if (checkedIn != written)
        std::ofstream(std::string(QYX_TEST_BINARY_DIR) + "/bizlayer.tlb.actual", std::ios::binary) << written;
    EXPECT_EQ(checkedIn, written) << "the writer's output is in " << QYX_TEST_BINARY_DIR << "/bizlayer.tlb.actual";
    const auto resource = qyx::platform::findResource("TYPELIB", 1);
    ASSERT_TRUE(resource.has_value());
    EXPECT_EQ(std::string(*resource), written);
    EXPECT_TRUE(matchesCompiledTables(*resource, bizlayerTypeLibrary()));
}

TEST(BizlayerTypeLibrary, IsBizlayerOneZeroWithTheClassesInterfacesInOrder)
{
    const auto& library = bizlayerTypeLibrary();
    EXPECT_EQ(library.name, "bizlayer");
    EXPECT_EQ(library.major, 1);
    EXPECT_EQ(library.minor, 0);
    std::vector<std::string> names;
    for (const TypeEntry& entry : library.types) {
        if (entry.kind == TypeKind::coclass) {
            ASSERT_NE(entry.coclass, nullptr);
            // Masking with the flag leaves other flags free but requires that each class can be
            // created.
            EXPECT_EQ(entry.coclass->flags & typeFlagCanCreate, typeFlagCanCreate);
            names.push_back("class " + std::string(entry.coclass->name) + " of " +
                            std::string(entry.coclass->defaultInterface->name));
            continue;
        }
        ASSERT_NE(entry.interface, nullptr);
        EXPECT_TRUE(entry.interface->isDual()) << entry.interface->name;
        names.emplace_back(entry.interface->name);
    }
    // Order counts as well as content. A class stands where its entry does, as "class X of" its
    // default interface, so an added type needs its place in this list.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "RegistrySettings", "IniFile", "ObjectDictionary", "ObjectQueue", "Collection",
                         "_BmAppServer", "class BmAppServer of _BmAppServer", "_BmStartApplication",
                         "class BmStartApplication of _BmStartApplication", "BmApp", "LxDefault", "ErrorStack",
                         "ErrorInfo", "BmTraceObject", "BmOnIdle", "BmNotify", "ApplicationInfo",
                         "class ApplicationInfo of ApplicationInfo", "BmExplorer", "BmLogObject", "BmBase",
                         "BmBaseReference", "BmMaster", "BmSubMaster", "BmMethod", "BmDefault", "BmBrowse", "BmLogin", "BmNodeDefinition", "BmIterator",
                         "BmTreeIterator", "BmAccess", "SortAndSelect", "StoreVariants", "BmTailor"}));
    EXPECT_EQ(RegistrySettings::interfaceInfo().members.size(), 16u);
}

}  // namespace
