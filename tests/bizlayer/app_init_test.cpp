// The application object's init on the registry route, with the login
// information handed over and through the test module's access server;
// the start-up file and the controller; the failure box of each stage; and
// readDataDictionary with addDictionary on a connected session.
#include <filesystem>

#include <gtest/gtest.h>

#include "application_support.h"
#include "automation/safearray.h"
#include "bizlayer/application_call.h"
#include "bizlayer/login_info.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"
#include "platform/system_info.h"
#include "server/interfaces.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;
namespace fs = std::filesystem;

const std::string productKey = std::string(productsKey) + "\\Orders";
// 11000 is 0x2AF8, so the result code is 0x800A2AF8. Every failing stage of init is expected to
// return this one code.
constexpr HRESULT failedInit = static_cast<HRESULT>(0x800A0000u | 11000u);

// Packs the texts into a zero-based array of VARIANTs, the form in which login information is
// passed. SafeArrayPutElement stores a copy, so the element may go at the end of each turn; the
// returned value takes over the array itself.
VariantValue loginArray(std::vector<std::string> texts)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(texts.size()));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(texts.size()); ++i) {
        const VariantValue e = VariantValue::text(texts[static_cast<std::size_t>(i)]);
        SafeArrayPutElement(array, &i, &e.get());
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return VariantValue::take(v);
}

// Numbered texts show which index a property was read from: a DatabaseLogin of "entry6" came from
// index 6. Tests overwrite index 4 for the start-up file and index 10 for the dictionaries.
std::vector<std::string> fifteen()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 15; ++i) texts.push_back("entry" + std::to_string(i));
    return texts;
}

// Fixture that prepares the registry and the scripted test module around a session layer. The
// script object sets how the module's access server answers and records the calls made to it and
// to the controller. Each test then writes its settings, calls init and compares the call log, the
// explorer's properties, the boxes and the trace.
class AppInit : public SessionLayer {
protected:
    void SetUp() override
    {
        SessionLayer::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be checked here before the layer's objects are used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Registers the test module first, since its classes are created by name below and in
        // controllerObject.
        ASSERT_EQ(runProgram({QYX_QYXREG, QYX_TEST_EXPLORER_MODULE}), 0);
        ASSERT_EQ(CoCreateInstance("BmTest.Script", nullptr, IID_IDispatch, script.outVoid()), S_OK);
        // The tests compare the whole call log, so it has to start out empty.
        ASSERT_EQ(lateBound(script.get(), "reset", DISPATCH_METHOD, {}), S_OK);
        ObjectRef<IDispatch> info;
        ASSERT_EQ(app->get_appInfo(info.out()), S_OK);
        // The second, third and fourth names return as parts of the registry keys: Orders in
        // productKey, Sales and Entry in the key written last in this method. Change them
        // together.
        callApplication(info.get(), "setApplicationName",
                        {CallArgument::byValue(textArg("orders").get()), CallArgument::byValue(textArg("Orders").get()),
                         CallArgument::byValue(textArg("Sales").get()), CallArgument::byValue(textArg("Entry").get())});
        write(settings::qyxTrace, VariantValue::boolean(true));
        write(settings::qyxTraceType, VariantValue::number(4));
        // What ApplicationInfo's init reads, so that it asserts nothing.
        auto registry = newRegistrySettings();
        writeSetting(*registry, settings::kmxRoot, textArg(folders->root().string()).get());
        writeSetting(*registry, settings::languageCode, textArg("en").get(), productKey);
        writeSetting(*registry, settings::root, textArg(folders->root().string()).get(),
                     productKey + "\\Application Area\\Sales\\Application\\Entry");
    }
    // The explorer goes first, while the script and the layer are still there, because its end can
    // call deregister on the access server.
    void TearDown() override
    {
        layerState().theExplorer.reset();
        script.reset();
        SessionLayer::TearDown();
    }

    // Stores a setting under the product's key. Tests write what init should find before they call
    // it.
    void write(const RegistrySetting& setting, const VariantValue& value)
    {
        auto registry = newRegistrySettings();
        writeSetting(*registry, setting, value.get(), productKey);
    }
    // A failed ASSERT here leaves just this helper: the test is marked as failed but carries on
    // with the next statement.
    void scriptPut(const char* name, const VariantValue& value)
    {
        ASSERT_EQ(lateBound(script.get(), name, DISPATCH_PROPERTYPUT, {value.get()}), S_OK);
    }
    // The log holds one line per call in the order made, and grows until the script's reset is
    // called.
    std::string calls()
    {
        VariantValue all;
        EXPECT_EQ(lateBound(script.get(), "calls", DISPATCH_PROPERTYGET, {}, all.out()), S_OK);
        return textOf(all.get());
    }
    // Leaves loginInfo and useExplorer missing unless a test gives them. With both missing, the
    // useExplorer setting in the registry chooses between the registry's login values and the
    // access server.
    HRESULT init(const std::string& commandline, const VariantValue& controller,
                 const VariantValue& loginInfo = VariantValue::missing(),
                 const VariantValue& useExplorer = VariantValue::missing())
    {
        TextArgument line(commandline);
        return app->init(line.address(), controller.get(), loginInfo.get(), useExplorer.get());
    }
    // The pointer is borrowed and ends with the reference in layerState; fetch it again after each
    // init and do not release it.
    BmExplorerClass* explorer() { return ownObjectOf<BmExplorerClass>(layerState().theExplorer.get()); }
    // ownObject hands out a counted reference, which is given back at once. The result is
    // therefore valid only while the caller's object stays alive, and null if the object is not of
    // class C.
    template <class C>
    static C* ownObjectOf(IDispatch* object)
    {
        C* own = ownObject<C>(object);
        if (own != nullptr) own->Release();
        return own;
    }
    // Takes the getter as a member pointer, so that one helper serves the text properties.
    // explorer() must not be null here, which holds only after an init that made one.
    std::string explorerText(HRESULT (BmExplorerClass::*member)(BSTR*))
    {
        BSTR value = nullptr;
        EXPECT_EQ((explorer()->*member)(&value), S_OK);
        return taken(value);
    }
    ObjectRef<IDispatch> controllerObject()
    {
        ObjectRef<IDispatch> made;
        EXPECT_EQ(CoCreateInstance("BmTest.Controller", nullptr, IID_IDispatch, made.outVoid()), S_OK);
        return made;
    }
    // The registry route's values, the password scrambled.
    void writeRegistryLogin()
    {
        write(settings::useExplorer, VariantValue::boolean(false));
        write(settings::company, VariantValue::text("0001"));
        write(settings::client, VariantValue::text("7"));
        write(settings::subsidiary, VariantValue::text("north"));
        write(settings::dataSource, VariantValue::text(""));
        write(settings::databaseLogin, VariantValue::text("orders"));
        // Stored scrambled with the installed key. The explorer is expected to give back the clear
        // text, so both directions must use the same key.
        write(settings::databasePassword,
              VariantValue::text(scramblePassword("Quill-7-Harbour", -1, installedScrambleKey)));
        write(settings::databaseTableOwner, VariantValue::text("owner"));
        write(settings::databaseConnectionString, VariantValue::text(database->getConnectString()));
        write(settings::repositoryName, VariantValue::text("base"));
    }
    std::vector<std::string> boxTexts() const { return boxes.texts(); }

    ScriptedBoxes boxes;
    ObjectRef<IDispatch> script;
};

// Searches for the part anywhere in a text, since box texts carry more than the message looked
// for. An empty list gives false.
bool anyHolds(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

TEST_P(AppInit, OnTheRegistryRouteTheSessionIsMadeAndTheLoginValuesAreAsWritten)
{
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
    writeRegistryLogin();
    write(settings::role, VariantValue::text("clerk"));
    const ObjectRef<IDispatch> controller = controllerObject();
    ASSERT_EQ(init("", VariantValue::object(controller.get())), S_OK) << ::testing::PrintToString(boxTexts());

    // The session made by class identity, not yet connected.
    ObjectRef<IDispatch> made;
    ASSERT_EQ(app->get_theBdSession(made.out()), S_OK);
    ASSERT_TRUE(made);
    // init makes a session of its own and does not reuse the one the fixture connected.
    EXPECT_NE(made.get(), session.get());
    ObjectRef<IDispatch> early;
    EXPECT_EQ(made->QueryInterface(qyx::server::IID_IVxSession, early.outVoid()), S_OK);
    VariantValue descriptor;
    // A descriptor needs a connected session, so the failure shows that init left the connecting
    // to a later step.
    EXPECT_NE(lateBound(made.get(), "getDescriptor", DISPATCH_METHOD, {textArg("NFwLogin").get()}, descriptor.out()),
              S_OK);

    ASSERT_NE(explorer(), nullptr);
    // Company and role are cut to three characters: "0001" becomes "000" and "clerk" becomes
    // "cle". The full role is still found as the first additional login entry, checked further
    // down.
    EXPECT_EQ(explorerText(&BmExplorerClass::company), "000");
    EXPECT_EQ(explorerText(&BmExplorerClass::client), "7");
    // The registry route takes the user from the operating system, not from a setting, and falls
    // back to "Unknown" where there is no login name.
    EXPECT_EQ(explorerText(&BmExplorerClass::user), qyx::platform::loginName().value_or("Unknown"));
    EXPECT_EQ(explorerText(&BmExplorerClass::subsidiary), "north");
    EXPECT_EQ(explorerText(&BmExplorerClass::startUpFile), "");
    EXPECT_EQ(explorerText(&BmExplorerClass::DataSource), "");
    EXPECT_EQ(explorerText(&BmExplorerClass::DatabaseLogin), "orders");
    EXPECT_EQ(explorerText(&BmExplorerClass::DatabasePassword), "Quill-7-Harbour");
    EXPECT_EQ(explorerText(&BmExplorerClass::DatabaseTableOwner), "owner");
    EXPECT_EQ(explorerText(&BmExplorerClass::DatabaseConnectionString), database->getConnectString());
    EXPECT_EQ(explorerText(&BmExplorerClass::role), "cle");
    // This fixed text stands in for a version when no access server took part.
    EXPECT_EQ(explorerText(&BmExplorerClass::version), "No explorer");
    // Additional entries are counted from 1. The second has no value here and is expected as empty
    // text with S_OK, not as an error.
    std::int16_t one = 1, two = 2;
    VariantValue first, second;
    ASSERT_EQ(explorer()->getAdditionalLoginInfo(&one, first.out()), S_OK);
    ASSERT_EQ(explorer()->getAdditionalLoginInfo(&two, second.out()), S_OK);
    EXPECT_EQ(textOf(first.get()), "clerk");
    EXPECT_EQ(textOf(second.get()), "");
    VariantValue roles;
    ASSERT_EQ(explorer()->getRoles(roles.out()), S_OK);
    VariantValue role;
    // Without roles the explorer still returns an array; its first element is an empty VARIANT.
    const std::int32_t zero = 0;
    ASSERT_EQ(SafeArrayGetElement(roles.get().parray, &zero, role.out()), S_OK);
    EXPECT_EQ(role.type(), VT_EMPTY);

    // The trace of the session in place before init, with the mask 4.
    EXPECT_FALSE(traceLinesWith("bizlayer Version: 0.1.0").empty()) << server->trace();
    EXPECT_FALSE(traceLinesWith("BmApp::init: Init theBmApp").empty());
    ObjectRef<IDispatch> log;
    ASSERT_EQ(app->get_theLogObject(log.out()), S_OK);
    EXPECT_TRUE(log);
    EXPECT_EQ(calls(), "controller init\n");
    EXPECT_TRUE(boxTexts().empty()) << ::testing::PrintToString(boxTexts());
    // No trace line holds the password.
    EXPECT_EQ(server->trace().find("Quill"), std::string::npos);
}

TEST_P(AppInit, WithALoginInformationArrayNoAccessServerIsCalled)
{
    // The setting asks for the access server, but the array handed to init takes precedence, so
    // neither register nor getLoginInfo shows up in the log.
    write(settings::useExplorer, VariantValue::boolean(true));
    const ObjectRef<IDispatch> controller = controllerObject();
    ASSERT_EQ(init("12", VariantValue::object(controller.get()), loginArray(fifteen())), S_OK);
    EXPECT_EQ(calls(), "controller init\n");
    EXPECT_EQ(explorerText(&BmExplorerClass::version), "No explorer");
    // Starts at -1 to show that the getter writes the 0 of an explorer that never registered.
    std::int32_t id = -1;
    EXPECT_EQ(explorer()->Id(&id), S_OK);
    EXPECT_EQ(id, 0);
    // Counted from 0, the entries begin with company, client, user, subsidiary, start-up file and
    // data source, so index 6 is the database login.
    EXPECT_EQ(explorerText(&BmExplorerClass::DatabaseLogin), "entry6");
}

TEST_P(AppInit, TheStartUpFileNamesTheControllerOrGetsItsDefaultWritten)
{
    // Opening an output stream does not create directories, so the folder has to exist first. The
    // inner block then closes own.ini before init reads it.
    fs::create_directories(folders->windows());
    {
        std::ofstream own(folders->windows() / "own.ini");
        own << "[Explorer]\nApplicationController=BmTest.Controller\n";
    }
    // fileKept tells whether the application holds a start-up file after init. controllerCalls is
    // filled only where the file names the controller itself; when empty, the controller passed to
    // init is expected to be used.
    struct Case {
        std::string commandline;
        bool fileKept;
        std::string controllerCalls;
    };
    const ObjectRef<TestTarget> given = newTestTarget();
    // An empty name and the absolute path leave no start-up file, while the two bare names do.
    // plain.ini is not created by the test: init is expected to write it with the entry
    // ApplicationController=Default, and the passed controller is then used.
    for (const Case& c : {Case{"", false, ""}, Case{"/etc/x.ini", false, ""}, Case{"plain.ini", true, ""},
                          Case{"own.ini", true, "controller init\n"}}) {
        ASSERT_EQ(lateBound(script.get(), "reset", DISPATCH_METHOD, {}), S_OK);
        const ObjectRef<IDispatch> passed = controllerObject();
        const HRESULT hr =
            init(c.commandline, VariantValue::object(c.controllerCalls.empty() ? passed.get() : static_cast<IDispatch*>(given.get())),
                 loginArray([&] {
                     std::vector<std::string> t = fifteen();
                     // The start-up file is entry 4 of the login information. It gets the same
                     // name as the command line, because "entry4" would otherwise be left there as
                     // a file name.
                     t[4] = c.commandline;
                     return t;
                 }()));
        ASSERT_EQ(hr, S_OK) << c.commandline << ::testing::PrintToString(boxTexts());
        ObjectRef<IniFile> file;
        ASSERT_EQ(app->get_startUpFile(file.out()), S_OK);
        EXPECT_EQ(static_cast<bool>(file), c.fileKept) << c.commandline;
        ObjectRef<IDispatch> controller;
        ASSERT_EQ(app->get_theApplicationController(controller.out()), S_OK);
        if (c.controllerCalls.empty()) {
            EXPECT_EQ(controller.get(), passed.get()) << c.commandline;
            EXPECT_EQ(calls(), "controller init\n");
        } else {
            // The file's controller in place of the one passed, whose init
            // would have failed (it has none).
            EXPECT_NE(controller.get(), static_cast<IDispatch*>(given.get()));
            EXPECT_EQ(calls(), c.controllerCalls);
        }
        // Drops the file so that the next turn's get_startUpFile shows what that init did, not
        // what this one left behind.
        app->putref_startUpFile(nullptr);
    }
    EXPECT_NE(fileText(folders->windows() / "plain.ini").find("ApplicationController=Default"), std::string::npos);
}

TEST_P(AppInit, AFailingStageShowsItsBoxAndRaises11000)
{
    // One failure of init. prepare sets the conditions, stage is the name the box must give, and
    // detail is the expected end of the box text, left unchecked when empty. Each line in traced
    // must appear exactly once.
    struct Case {
        const char* stage;
        std::function<void()> prepare;
        VariantValue controller;
        std::string detail;
        std::string commandline = "";
        // Trace lines of the error path, all trace types on.
        std::vector<std::string> traced = {};
    };
    const ObjectRef<IDispatch> passed = controllerObject();
    std::vector<Case> cases;
    // The access server is switched off so that init gets past the login stage and fails on a
    // controller class name that is not registered.
    cases.push_back({"Initialising the applicationController", [&] { write(settings::useExplorer, VariantValue::boolean(false)); },
                     VariantValue::text("No.Such.Controller"), ""});
    // An answer of -1 from register counts as a refusal and raises 11000 in the explorer. The
    // trace mask -1 has all bits set, which lets the error lines of both register and init
    // through.
    cases.push_back({"Connecting the Vx-explorer",
                     [&] {
                         write(settings::useExplorer, VariantValue::boolean(true));
                         write(settings::qyxTraceType, VariantValue::number(-1));
                         scriptPut("registerAnswer", VariantValue::number(-1));
                     },
                     VariantValue::object(passed.get()), "\r\n11000", "",
                     {"BmExplorer::register: Error 11000", "BmApp::init: Error 11000"}});
    // Same stage with another cause: the box ends in 13 here, yet init still returns 11000.
    cases.push_back({"Connecting the Vx-explorer",
                     [&] {
                         write(settings::useExplorer, VariantValue::boolean(true));
                         scriptPut("replaceApp", VariantValue::boolean(true));
                     },
                     VariantValue::object(passed.get()), "\r\n13"});
    // A command line that is no registration id.
    cases.push_back({"Connecting the Vx-explorer", [&] { write(settings::useExplorer, VariantValue::boolean(true)); },
                     VariantValue::object(passed.get()), "\r\n13", "abc"});
    for (Case& c : cases) {
        // The reset comes before prepare, so that the answers prepare puts into the script stand
        // when init runs.
        ASSERT_EQ(lateBound(script.get(), "reset", DISPATCH_METHOD, {}), S_OK);
        c.prepare();
        boxes.shown.clear();
        EXPECT_EQ(init(c.commandline, c.controller), failedInit) << c.stage;
        bool named = false;
        for (const auto& box : boxes.shown) {
            // rfind from position 0 tests for a prefix. Other boxes may be shown as well and are
            // passed over; the flag makes sure that at least one box named the stage.
            if (box.text.rfind("Error during initialisation: " + std::string(c.stage) + "\r\n", 0) != 0) continue;
            named = true;
            EXPECT_EQ(box.title, "bizlayer");
            EXPECT_EQ(box.buttons, qyx::platform::MbOk);
            if (!c.detail.empty()) {
                // The subtraction cannot go below zero: the prefix matched above is already longer
                // than any detail, the longest being the seven characters of "\r\n11000".
                EXPECT_EQ(box.text.substr(box.text.size() - c.detail.size()), c.detail);
            }
        }
        EXPECT_TRUE(named) << c.stage << ::testing::PrintToString(boxTexts());
        // Login information must not be requested once registering has failed, nor on the registry
        // route.
        EXPECT_EQ(calls().find("getLoginInfo"), std::string::npos) << calls();
        // A count of one shows that each member's error path ran once and did not report the same
        // error twice.
        for (const std::string& line : c.traced) EXPECT_EQ(traceLinesWith(line).size(), 1u) << line << server->trace();
        // Puts back the fixture's mask, since a case may have switched all trace types on.
        write(settings::qyxTraceType, VariantValue::number(4));
    }
    // Nothing done before the failure is undone.
    ObjectRef<IDispatch> log;
    ASSERT_EQ(app->get_theLogObject(log.out()), S_OK);
    EXPECT_TRUE(log);
}

TEST_P(AppInit, TheAccessServerIsAskedUntilItAnswersAndDeregisteredAtTheExplorersEnd)
{
    write(settings::useExplorer, VariantValue::boolean(true));
    std::vector<std::string> info = fifteen();
    // Entry 10 holds the dictionary names, the eleventh in the list of names that getLoginInfo is
    // asked for.
    info[10] = "base";
    scriptPut("loginInfo", loginArray(info));
    // Three refusals before the real answer make four getLoginInfo calls in all, each logged with
    // the same id and the same names.
    scriptPut("falseAnswers", VariantValue::number(3));
    // register's answer becomes the registration id. 42 has to return in the getLoginInfo calls,
    // in registrationId and in the deregistration.
    scriptPut("registerAnswer", VariantValue::number(42));
    const ObjectRef<IDispatch> controller = controllerObject();
    ASSERT_EQ(init("5", VariantValue::object(controller.get())), S_OK) << ::testing::PrintToString(boxTexts());
    const std::string askTemplate =
        "getLoginInfo 42 company|client|user|subsidiary|startupFile|DataSource|DatabaseLogin|DatabasePassword|"
        "DatabaseTableOwner|DatabaseConnectionString|Dictionaries|Roles ";
    // The order matters: register with the command line's 5, then the requests, then the version,
    // and the controller's init last.
    EXPECT_EQ(calls(), "register 5 object orders\n" + askTemplate + "Nothing\n" + askTemplate + "Nothing\n" +
                           askTemplate + "Nothing\n" + askTemplate + "Nothing\nversion\ncontroller init\n");
    EXPECT_EQ(explorer()->registrationId(), 42);
    // One dictionary name became its index and data file.
    std::vector<std::string> dictionaries;
    // No dictionary files were set up for this test, so reading fails, and the box shows which
    // file was tried. Only base.idx is named: reading stops there and does not go on to the data
    // file.
    explorer()->readDataDictionary();
    for (const std::string& t : boxTexts())
        if (t.find("Cannot read: ") != std::string::npos) dictionaries.push_back(t.substr(t.rfind('/') + 1));
    EXPECT_EQ(dictionaries, (std::vector<std::string>{"base.idx"}));
    // Removes the expected reading failures so that the check below sees just the boxes of
    // get_theAccessServer.
    boxes.shown.clear();
    ObjectRef<IDispatch> rights;
    ASSERT_EQ(explorer()->get_theAccessServer(rights.out()), S_OK);
    EXPECT_TRUE(rights);
    EXPECT_TRUE(boxTexts().empty()) << ::testing::PrintToString(boxTexts());

    // The access rights become the session's explorer call-back, once.
    ObjectRef<IDispatch> made;
    ASSERT_EQ(app->get_theBdSession(made.out()), S_OK);
    ASSERT_EQ(explorer()->setAccessServer(), S_OK);
    VariantValue callBack;
    ASSERT_EQ(lateBound(made.get(), "explorer", DISPATCH_PROPERTYGET, {}, callBack.out()), S_OK);
    EXPECT_EQ(callBack.type(), VT_DISPATCH);
    EXPECT_NE(callBack.get().pdispVal, nullptr);
    // A second call must succeed too, although the call-back is already in place.
    EXPECT_EQ(explorer()->setAccessServer(), S_OK);

    // Empties the log, so that the deregistration must be its one line. The test's own references
    // to the access rights are dropped before the explorer ends.
    ASSERT_EQ(lateBound(script.get(), "reset", DISPATCH_METHOD, {}), S_OK);
    rights.reset();
    callBack = VariantValue();
    layerState().theExplorer.reset();
    EXPECT_EQ(calls(), "deregister 42\n");
}

TEST_P(AppInit, TheIdHandedToGetLoginInfoIsTheExplorersOwnAndKeepsWhatTheAccessServerPutsIntoIt)
{
    write(settings::useExplorer, VariantValue::boolean(true));
    scriptPut("loginInfo", loginArray(fifteen()));
    // One refusal makes init ask twice, which is needed to see the id change between the calls.
    scriptPut("falseAnswers", VariantValue::number(1));
    scriptPut("registerAnswer", VariantValue::number(42));
    // The access server writes 43 into the id it is handed. The first request still carries 42,
    // the second already 43, so the argument must refer to the explorer's own variable and not to
    // a copy.
    scriptPut("loginId", VariantValue::number(43));
    const ObjectRef<IDispatch> controller = controllerObject();
    ASSERT_EQ(init("", VariantValue::object(controller.get())), S_OK) << ::testing::PrintToString(boxTexts());
    const std::string calledWith = calls();
    EXPECT_NE(calledWith.find("getLoginInfo 42 "), std::string::npos) << calledWith;
    EXPECT_NE(calledWith.find("getLoginInfo 43 "), std::string::npos) << calledWith;
    EXPECT_EQ(explorer()->registrationId(), 43);
    ASSERT_EQ(lateBound(script.get(), "reset", DISPATCH_METHOD, {}), S_OK);
    layerState().theExplorer.reset();
    // Deregistering uses the changed id; with 42 the access server would be told of an id it has
    // replaced.
    EXPECT_EQ(calls(), "deregister 43\n");
}

TEST_P(AppInit, TheAccessServersVersionIsCheckedWhateverAssertingSays)
{
    write(settings::useExplorer, VariantValue::boolean(true));
    scriptPut("loginInfo", loginArray(fifteen()));
    // "1.0.7 beta" passes in spite of the text after its number. "1.1.0" differs in the second
    // part, and "1.0.x" has no number in the third. The setting for asserting is not written in
    // this test.
    for (const auto& [version, asserts] : std::vector<std::pair<std::string, bool>>{
             {"1.0.7 beta", false}, {"1.1.0", true}, {"1.0.x", true}}) {
        scriptPut("version", VariantValue::text(version));
        boxes.shown.clear();
        const ObjectRef<IDispatch> controller = controllerObject();
        // A wrong version shows a box but does not stop init, and the explorer keeps the version
        // text as it was given.
        ASSERT_EQ(init("", VariantValue::object(controller.get())), S_OK);
        EXPECT_EQ(anyHolds(boxTexts(), "Assertion failed: Wrong version number(" + version + ")"), asserts) << version;
        EXPECT_EQ(explorerText(&BmExplorerClass::version), version);
    }
}

TEST_P(AppInit, BmStartApplicationInitsTheApplicationObjectWithoutLoginInformation)
{
    // The registry says the access server; the argument decides otherwise.
    writeRegistryLogin();
    // Has to follow writeRegistryLogin, which writes false to the same setting.
    write(settings::useExplorer, VariantValue::boolean(true));
    BmStartApplicationClass start;
    // The object lives on the stack. The test's own count keeps paired AddRef and Release calls
    // during init from reaching zero, where a counted object would delete itself.
    start.AddRef();
    TextArgument line("");
    const ObjectRef<IDispatch> controller = controllerObject();
    ASSERT_EQ(start.init(line.address(), VariantValue::object(controller.get()).get(),
                         VariantValue::boolean(false).get()),
              S_OK)
        << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(calls(), "controller init\n");
    EXPECT_EQ(explorerText(&BmExplorerClass::DatabaseLogin), "orders");
}

TEST_P(AppInit, WhileAssertingLoginInformationOfFewerThanFifteenEntriesAsserts)
{
    write(settings::asserting, VariantValue::boolean(true));
    write(settings::useExplorer, VariantValue::boolean(true));
    std::vector<std::string> twelve = fifteen();
    // Twelve entries have the upper bound 11 where fifteen have 14, which gives the "11 < 14" in
    // the message.
    twelve.resize(12);
    scriptPut("loginInfo", loginArray(twelve));
    const ObjectRef<IDispatch> controller = controllerObject();
    // The result is left unchecked, because the test is about the box and not about whether init
    // goes on.
    init("", VariantValue::object(controller.get()));
    EXPECT_TRUE(anyHolds(boxTexts(), "Assertion failed: BmExplorer::register: Size of login information is not as "
                                     "expected (11 < 14"))
        << ::testing::PrintToString(boxTexts());
}

// ---- readDataDictionary and addDictionary ----

class Dictionaries : public AppInit {
protected:
    // Adds a repository on disk to the application's set-up: the pair base.idx and base.dat and
    // the source extra.dic, all in the "rep" directory below the shared directory.
    void SetUp() override
    {
        AppInit::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        repository = folders->root() / "repo";
        fs::create_directories(repository / "rep");
        const fs::path fixtures = fs::path(QYX_FIXTURES_DIR) / "dictionary";
        fs::copy_file(fixtures / "repository_index.dd", repository / "rep" / "base.idx");
        fs::copy_file(fixtures / "repository_data.dd", repository / "rep" / "base.dat");
        fs::copy_file(fixtures / "session_app.dd", repository / "rep" / "extra.dic");
        write(settings::sharedDirectory, VariantValue::text(repository.string()));
        // These tests read dictionaries without running init, so tracing is switched on at the
        // application object itself. The mask -1 lets all types through, which readLines and the
        // counts of trace lines depend on.
        VARIANT_BOOL on = VARIANT_TRUE;
        ASSERT_EQ(app->put_qyxTrace(&on), S_OK);
        ASSERT_EQ(app->put_qyxTraceType(maskOf(-1).get()), S_OK);
    }
    // The trace type is passed as an array of 16-bit masks; this builds one with a single element.
    // The returned value owns the array.
    static VariantValue maskOf(std::int16_t mask)
    {
        SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, 1);
        const std::int32_t zero = 0;
        SafeArrayPutElement(array, &zero, &mask);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_ARRAY | VT_I2;
        v.parray = array;
        return VariantValue::take(v);
    }
    // Reads dictionaries without init: a new explorer gets login information whose entry 10 holds
    // the names, takes its place in the layer state and is told to read. The result is that of
    // readDataDictionary, so callers can expect success or a certain error.
    HRESULT readWith(const std::string& dictionaries)
    {
        auto made = newExplorer();
        std::vector<std::string> info = fifteen();
        info[10] = dictionaries;
        VariantValue array = loginArray(info);
        EXPECT_EQ(made->setLoginInfo(&array.get()), S_OK);
        // The layer state shares the explorer, which therefore outlives this function; the next
        // readWith replaces it and TearDown releases it.
        layerState().theExplorer = ObjectRef<IDispatch>::share(static_cast<BmExplorer*>(made.get()));
        return made->readDataDictionary();
    }
    // The dictionaries read, in order, from the trace.
    std::vector<std::string> readLines() const
    {
        std::vector<std::string> read;
        for (const std::string& line : traceLinesWith("reading ")) {
            // Cuts the line at the mark, so that whatever the trace puts before it does not
            // matter. Neither mark is part of the other, so their order is free, and the break
            // adds a line once at most.
            for (const char* mark : {"reading compiled dictionary: ", "reading dictionary: "}) {
                const std::size_t at = line.find(mark);
                if (at != std::string::npos) {
                    read.push_back(line.substr(at));
                    break;
                }
            }
        }
        return read;
    }

    fs::path repository;
};

TEST_P(Dictionaries, LazyLoadingReadsTheIndexAndDataPairThenTheSourceInOrder)
{
    write(settings::lazyLoading, VariantValue::boolean(true));
    // The semicolon separates the names. Here "base" stands for the index and data pair, and
    // "extra.dic" for a single source file.
    ASSERT_EQ(readWith("base;extra.dic"), S_OK) << ::testing::PrintToString(boxTexts()) << server->trace();
    const std::string rep = repository.string() + "/rep/";
    // Three files give six lines, two for each. The first line of a file always says "reading
    // dictionary", the second tells how it is read, and only base.dat is read as compiled.
    EXPECT_EQ(readLines(), (std::vector<std::string>{
                               "reading dictionary: " + rep + "base.idx", "reading dictionary: " + rep + "base.idx",
                               "reading dictionary: " + rep + "base.dat",
                               "reading compiled dictionary: " + rep + "base.dat",
                               "reading dictionary: " + rep + "extra.dic", "reading dictionary: " + rep + "extra.dic"}));
    // The pair is in the dictionary: its class has a descriptor.
    VariantValue descriptor;
    EXPECT_EQ(sessionCall("getDescriptor", {textArg("RepoItem").release()}, descriptor.out()), S_OK);
    EXPECT_TRUE(boxTexts().empty()) << ::testing::PrintToString(boxTexts());
}

TEST_P(Dictionaries, TheRepositoryDirectoryAndTheFailuresOfReading)
{
    struct Case {
        std::string path, dictionaries, cannotRead;
    };
    // A bare name is looked up in "rep" below the shared directory, with no doubled slash when the
    // path already ends in one, and "own" gets the ending .dic. A name with a directory in it,
    // written with either slash, is used as it stands.
    for (const Case& c : {Case{"/srv/repo", "own.dic", "/srv/repo/rep/own.dic"},
                          Case{"/srv/repo/", "own", "/srv/repo/rep/own.dic"},
                          Case{"/srv/repo", "../dict/own.dic", "../dict/own.dic"},
                          Case{"/srv/repo", "..\\dict\\own.dic", "..\\dict\\own.dic"}}) {
        write(settings::sharedDirectory, VariantValue::text(c.path));
        boxes.shown.clear();
        ObjectRef<ErrorStack> stack;
        ASSERT_EQ(app->get_theErrorStack(stack.out()), S_OK);
        // Emptied for each case, so that a 10098 found on the stack afterwards comes from this
        // reading and not from an earlier one.
        stack->clearAllErrors();
        // The trace keeps growing over the cases, so the count before the call is taken and
        // exactly one more line is expected.
        const std::size_t tracedBefore = traceLinesWith("BmExplorer::readDataDictionary: Error 10098").size();
        EXPECT_EQ(readWith(c.dictionaries), static_cast<HRESULT>(0x800A0000u | 10098u)) << c.dictionaries;
        // One member, one pass of the error path.
        EXPECT_EQ(traceLinesWith("BmExplorer::readDataDictionary: Error 10098").size(), tracedBefore + 1)
            << server->trace();
        EXPECT_TRUE(anyHolds(boxTexts(), "Assertion failed: Cannot read: " + c.cannotRead))
            << ::testing::PrintToString(boxTexts());
        bool parseError = false;
        for (const StackEntry& e : stackEntries(*stack)) parseError = parseError || e.number == 10098;
        EXPECT_TRUE(parseError);
    }
    boxes.shown.clear();
    readWith("");
    // An empty list has a message of its own and must not turn into an attempt to read a file
    // without a name.
    EXPECT_TRUE(anyHolds(boxTexts(), "Assertion failed: No dictionaries found"));
}

TEST_P(Dictionaries, AddDictionaryExpandsTheNameAndOpensDatInAnyCaseAsCompiled)
{
    struct Case {
        std::string name;
        bool compiled;
    };
    const std::string windows = folders->windows().string();
    // The last three letters decide, in any case: "none.DaT" counts as compiled, and so does
    // "$W/dat", which has no dot. "none.dta" has the same letters in another order and is read as
    // source.
    for (const Case& c : {Case{"$W/none.dat", true}, Case{"$W/none.DaT", true}, Case{"$W/none.dAT", true},
                          Case{"$W/dat", true}, Case{"$W/none.dic", false}, Case{"$W/none.dta", false},
                          Case{"$W/none.idx", false}}) {
        // Dropping the two characters "$W" and putting the Windows directory in front gives the
        // name the application should arrive at.
        const std::string expanded = windows + c.name.substr(2);
        const char* mark = c.compiled ? "reading compiled dictionary: " : "reading dictionary: ";
        // Counted per mark, because each name leaves two lines. A compiled file has the general
        // mark on the first and its own on the second, so its count grows by one; a source file
        // has the same mark on both and grows by two.
        const std::size_t markedBefore = traceLinesWith(mark + expanded).size();
        const std::size_t failedBefore = traceLinesWith("BmApp::addDictionary: Error ").size();
        boxes.shown.clear();
        TextArgument name(c.name);
        // None of the files exist, so each call fails, but only after the trace has shown how the
        // file would have been read.
        EXPECT_NE(app->addDictionary(name.address()), S_OK) << c.name;
        // The caller's variable holds the expanded name.
        EXPECT_EQ(utf8FromBstr(*name.address()), expanded);
        // The first line at type 1 whatever the name, the second names the way it is read.
        EXPECT_EQ(traceLinesWith(mark + expanded).size(), markedBefore + (c.compiled ? 1 : 2)) << server->trace();
        EXPECT_EQ(traceLinesWith("BmApp::addDictionary: Error ").size(), failedBefore + 1) << c.name;
        EXPECT_TRUE(anyHolds(boxTexts(), "Assertion failed: Cannot read: " + expanded))
            << ::testing::PrintToString(boxTexts());
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, AppInit, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);
// Dictionaries needs its own instantiation: a derived fixture is a separate suite, which runs its
// own tests on both databases and does not repeat those of AppInit.
INSTANTIATE_TEST_SUITE_P(Databases, Dictionaries, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
