// ApplicationInfo: its registry keys, its settings read by init and written
// back by writeSettings, the "$" codes of mkFilename and the WIN.INI entry
// of the system-information tool; early-bound in the static library and
// late-bound in libbizlayer.so made by "bizlayer.ApplicationInfo".
#include <gtest/gtest.h>

#include "application_support.h"
#include "bizlayer/application_info.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;

// The way the object under test is made; each test runs once with either.
enum class Made { early, byProgId };

class AppInfo : public ::testing::TestWithParam<Made> {
protected:
    void SetUp() override
    {
        if (GetParam() == Made::early) {
            // The new object already carries its first reference, which adopt takes over without
            // adding another.
            info = ObjectRef<IDispatch>::adopt(static_cast<ApplicationInfo*>(new ApplicationInfoClass()));
        } else {
            // The class has to be registered before its ProgID can be resolved. This works in the
            // test's own folders, which exist by now as a member of the fixture.
            ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
            ASSERT_EQ(CoCreateInstance("bizlayer.ApplicationInfo", nullptr, IID_IDispatch, info.outVoid()), S_OK);
        }
    }
    // Reads any property and converts it to text, so numbers can be compared as strings too.
    std::string text(const char* property)
    {
        VariantValue value;
        EXPECT_EQ(lateBound(info.get(), property, DISPATCH_PROPERTYGET, {}, value.out()), S_OK) << property;
        return textOf(value.get());
    }
    // Returns the HRESULT unchecked, so that a test can also expect a failure.
    HRESULT call(const char* member, std::vector<VariantValue> arguments, VariantValue* result = nullptr)
    {
        // Plain copies of the variants that own nothing; arguments keeps the values alive until
        // the call is back.
        std::vector<VARIANT> passed;
        for (const VariantValue& a : arguments) passed.push_back(a.get());
        return lateBound(info.get(), member, DISPATCH_METHOD, passed, result == nullptr ? nullptr : result->out());
    }
    // The program name is always "orders"; the other three names form the registry keys.
    void name(const char* product, const char* area, const char* application)
    {
        ASSERT_EQ(call("setApplicationName",
                       {textArg("orders"), textArg(product), textArg(area), textArg(application)}),
                  S_OK);
    }
    std::string expanded(const std::string& name)
    {
        VariantValue result;
        EXPECT_EQ(call("mkFilename", {textArg(name)}, &result), S_OK) << name;
        return textOf(result.get());
    }
    // A setting below the application key of Sales/Orders/Entry.
    void write(const RegistrySetting& setting, const VariantValue& value, const std::string& key = applicationKey)
    {
        auto registry = newRegistrySettings();
        writeSetting(*registry, setting, value.get(), key);
    }

    static inline const std::string applicationKey =
        "KMX Products\\Sales\\Application Area\\Orders\\Application\\Entry";
    FreshFolders folders;
    ScriptedBoxes boxes;
    ObjectRef<IDispatch> info;
};

TEST_P(AppInfo, TheKeysOfProductAreaAndApplication)
{
    name("Sales", "Orders", "Entry");
    // The keys nest: the product's key is the start of the area's key, and that is the start of
    // the application's key.
    EXPECT_EQ(text("productRegistryEntry"), "KMX Products\\Sales");
    EXPECT_EQ(text("applicationAreaRegistryEntry"), "KMX Products\\Sales\\Application Area\\Orders");
    EXPECT_EQ(text("applicationRegistryEntry"), applicationKey);
    EXPECT_EQ(text("applicationArea"), "Orders");
    EXPECT_EQ(text("realExeName"), "orders");
    // A put leaves the keys as they are.
    ASSERT_EQ(lateBound(info.get(), "productName", DISPATCH_PROPERTYPUT, {textArg("Other").get()}), S_OK);
    EXPECT_EQ(text("productRegistryEntry"), "KMX Products\\Sales");
}

TEST_P(AppInfo, InitReadsTheSettingsAndMkFilenameExpandsTheCodes)
{
    name("Sales", "Orders", "Entry");
    // Written before init, which reads the settings; a later change is seen only after another
    // init.
    write(settings::root, textArg("/app/"));
    write(settings::language, textArg("049"));
    // $P becomes the root "/app/" and $L the language "049". The root brings its own slash, so the
    // template has none after $P, and the result is "/app/HELP/049/app.hlp".
    write(settings::helpFile, textArg("$PHELP/$L/app.hlp"));
    // A state of 3 is not accepted and reads back as 0. The same happens to the arrangement 4
    // below, while 3 is kept at the end of this test.
    write(settings::windowState, textArg("3"));
    write(settings::windowArrange, VariantValue::shortNumber(4));
    // The empty key places this setting at the base and not below the application's key.
    write(settings::kmxRoot, textArg("/kmx"), "");
    ASSERT_EQ(call("init", {}), S_OK);
    EXPECT_EQ(text("helpFile"), "/app/HELP/049/app.hlp");
    EXPECT_EQ(text("windowState"), "0");
    VariantValue arrange;
    ASSERT_EQ(lateBound(info.get(), "ChildArrange", DISPATCH_PROPERTYGET, {}, arrange.out()), S_OK);
    EXPECT_EQ(shortOf(arrange.get()), 0);
    // No such setting was written, so this is the default; $M below gives the same text.
    EXPECT_EQ(text("make"), "test");
    EXPECT_EQ(text("kMXRootDirectory"), "/kmx");
    VariantValue color;
    ASSERT_EQ(lateBound(info.get(), "errorColor", DISPATCH_PROPERTYGET, {}, color.out()), S_OK);
    EXPECT_EQ(color.get().dblVal, 255.0);

    // $D stands for the dollar sign itself, and the result is not searched for codes again.
    EXPECT_EQ(expanded("price$D.txt"), "price$.txt");
    EXPECT_EQ(expanded("no codes.txt"), "no codes.txt");
    EXPECT_EQ(expanded("$Tx.tmp"), tempDirectoryPath() + "x.tmp");
    EXPECT_EQ(expanded("$A-$M-$R"), "Orders-test-/kmx");
    EXPECT_EQ(expanded("$W|$S"), windowsDirectoryPath() + "|" + windowsDirectoryPath() + "/system");
    // Checked before the unknown code is tried, to show that the known codes bring up no box.
    EXPECT_TRUE(boxes.texts().empty());
    // Codes are told apart by case: $A is the area, but $a is unknown. The code's two characters
    // are dropped, the rest is kept, and the call still gives S_OK.
    EXPECT_EQ(expanded("$a.txt"), ".txt");
    // The module's boxes are its own and take their defaults.
    if (GetParam() == Made::early) {
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{"Assertion failed: ApplicationInfo::mkFilename: unknown parameter a.txt"});
    }

    write(settings::windowArrange, VariantValue::shortNumber(3));
    ASSERT_EQ(call("init", {}), S_OK);
    ASSERT_EQ(lateBound(info.get(), "ChildArrange", DISPATCH_PROPERTYGET, {}, arrange.out()), S_OK);
    EXPECT_EQ(shortOf(arrange.get()), 3);
}

// With saveSettings off, writeSettings stores only the setting that records this choice.
TEST_P(AppInfo, WithoutSaveSettingsOnlySaveIsWritten)
{
    name("Sales", "Orders", "Entry");
    ASSERT_EQ(lateBound(info.get(), "saveSettings", DISPATCH_PROPERTYPUT, {VariantValue::boolean(false).get()}), S_OK);
    ASSERT_EQ(lateBound(info.get(), "windowSize", DISPATCH_PROPERTYPUT, {textArg("1 2 3 4").get()}), S_OK);
    ASSERT_EQ(call("writeSettings", {}), S_OK);
    auto registry = newRegistrySettings();
    openSettingsKey(*registry, settings::save, applicationKey);
    VariantValue values;
    TextArgument section("Settings");
    ASSERT_EQ(registry->getSection(section, values.out()), S_OK);
    // Starts at -1, so a failed query cannot pass for the upper bound 0, which means exactly one
    // entry.
    std::int32_t last = -1;
    SafeArrayGetUBound(values.get().parray, 2, &last);
    ASSERT_EQ(last, 0);
    VariantValue first;
    // The section comes as a two-dimensional array; the element at 0, 0 is the name of its first
    // entry.
    const std::int32_t at[2] = {0, 0};
    ASSERT_EQ(SafeArrayGetElement(values.get().parray, at, first.out()), S_OK);
    EXPECT_EQ(textOf(first.get()), "Save");

    // The window size put earlier is still held by the object, so switching saving on is enough
    // for the next writeSettings to store it.
    ASSERT_EQ(lateBound(info.get(), "saveSettings", DISPATCH_PROPERTYPUT, {VariantValue::boolean(true).get()}), S_OK);
    ASSERT_EQ(call("writeSettings", {}), S_OK);
    EXPECT_EQ(textOf(readSetting(*registry, settings::mainWindow, applicationKey).get()), "1 2 3 4");
}

TEST_P(AppInfo, AMissingWinIniEntryIsWrittenBackEmpty)
{
    name("Sales", "Orders", "Entry");
    // init looks for the entry and, when it finds none, writes it with an empty value. The tool
    // then counts as not available.
    ASSERT_EQ(call("init", {}), S_OK);
    VariantValue available;
    ASSERT_EQ(lateBound(info.get(), "mSInfoAvailable", DISPATCH_PROPERTYGET, {}, available.out()), S_OK);
    EXPECT_EQ(available.get().boolVal, VARIANT_FALSE);
    EXPECT_NE(fileText(folders.windows() / "win.ini").find("[MSAPPS]\nMSINFO=\n"), std::string::npos)
        << fileText(folders.windows() / "win.ini");

    // Opening the stream truncates the file, so this entry replaces the empty one written by the
    // first init.
    std::ofstream(folders.windows() / "win.ini") << "[MSAPPS]\nMSINFO=/opt/msinfo\n";
    ASSERT_EQ(call("init", {}), S_OK);
    // The entry names a folder; init adds the slash and the program's file name.
    EXPECT_EQ(text("mSInfoPath"), "/opt/msinfo/MSINFO32.EXE");
}

// No name is set here, so the application key stays empty and the settings are written and read at
// the base.
TEST_P(AppInfo, WithoutANameTheSettingsAreReadBelowTheBaseKeyAndAColourMustBeANumber)
{
    write(settings::make, textArg("release"), "");
    ASSERT_EQ(call("init", {}), S_OK);
    EXPECT_EQ(text("make"), "release");
    // Without a given name the program's name falls back to that of the library.
    EXPECT_EQ(text("realExeName"), "bizlayer");
    // Written only after the first init has succeeded, so the failure below comes from this text
    // alone.
    write(settings::errorColor, textArg("red"), "");
    EXPECT_EQ(call("init", {}), static_cast<HRESULT>(0x800A000D));
}

// Names the two runs "Early" and "ByProgId" in the test output, in place of plain indices.
INSTANTIATE_TEST_SUITE_P(Bindings, AppInfo, ::testing::Values(Made::early, Made::byProgId),
                         [](const auto& info) { return info.param == Made::early ? "Early" : "ByProgId"; });

}  // namespace
