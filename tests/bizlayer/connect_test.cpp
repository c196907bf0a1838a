// The application object's connect after init on the registry route: the
// session, the dictionaries of the first session, the login object as the
// active master, the secrets in the trace, the start-up at idle time; the
// failures of its stages; the switch of the active master and the language
// preferences.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "base_support.h"
#include "bizlayer/login_info.h"
#include "bizlayer/application_call.h"
#include "bizlayer/bm_base.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"
#include "platform/system_info.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;
namespace fs = std::filesystem;

// The default key of write, so a setting written without naming a key goes to the same place as
// one that names this key. The deeper key SetUp uses for the root setting is built on it as well.
const std::string productKey = std::string(productsKey) + "\\Orders";
// One text for every place the secret can turn up: SetUp stores it scrambled as the database
// password and in clear within the connection string, and the tests then search traces, error
// stack and message boxes for the clear form.
const std::string password = "Quill-7-Harbour";
// The code is put together unsigned because the result does not fit a positive 32-bit number:
// 11000 is 0x2AF8, which gives 0x800A2AF8, a failure as an HRESULT.
constexpr HRESULT failed11000 = static_cast<HRESULT>(0x800A0000u | 11000u);

// A trace sink of the session: keeps every line it gets.
// clang-format off
// {4E2B7A19-6C3D-4F80-B5A1-9D7E2C4F6A38}
inline constexpr IID IID_ITraceLines{0x4E2B7A19, 0x6C3D, 0x4F80, {0xB5, 0xA1, 0x9D, 0x7E, 0x2C, 0x4F, 0x6A, 0x38}};
// The name and the single Variant parameter listed here have to agree with the trace override in
// TraceLines.
#define ITraceLines_MEMBERS(M) M(method, trace, autoId, "Keeps a line", 0, In<Variant, "line">)
// clang-format on
QYX_DUAL_INTERFACE(ITraceLines, ITraceLines_MEMBERS, IID_ITraceLines, "A trace sink of the tests", int)

class TraceLines final : public DualObject<TraceLines, ITraceLines> {
public:
    // The text is taken out of the VARIANT at once and stored as a string of its own, so the
    // caller may clear its argument after the call.
    HRESULT trace(VARIANT line) override
    {
        lines.push_back(textOf(line));
        return S_OK;
    }
    // A plain, case-sensitive substring search that gives copies in the order of arrival. An empty
    // result is what the secrecy checks want, and the lines found serve as the failure message.
    std::vector<std::string> with(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    std::vector<std::string> lines;
};

// A fresh layer, the object server's module of its own (so that the first
// session init makes has Id 1), the database with the framework tables and
// the layer's messages, the settings of the registry route and an
// application dictionary in the repository.
class Connecting : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    // Runs before each test, and is also called by hand from a test that needs several fresh
    // rounds, so it has to build everything anew. It stops short of init: a test can still change
    // settings before it calls initOn.
    void SetUp() override
    {
        folders.emplace();
        layer.emplace();
        database.emplace(GetParam());
        // Skipping returns from here and the test body does not run, but TearDown still does. It
        // then finds no server, no script and no application object, and has to cope with that.
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript(GetParam() == TestDatabase::SQLite ? "sql/framework_sqlite.sql"
                                                               : "sql/framework_postgresql.sql");
        database->runScript(QYX_BIZLAYER_MESSAGES);
        server.emplace();
        ASSERT_TRUE(server->registered());
        server->setTrace(2);
        // Both registrations have to succeed before the first CoCreateInstance below, which looks
        // its class up by name.
        ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
        ASSERT_EQ(runProgram({QYX_QYXREG, QYX_TEST_EXPLORER_MODULE}), 0);
        ASSERT_EQ(CoCreateInstance("BmTest.Script", nullptr, IID_IDispatch, script.outVoid()), S_OK);
        // The script's record has to start empty, because the tests compare the whole text that
        // calls returns and not just its end.
        ASSERT_EQ(lateBound(script.get(), "reset", DISPATCH_METHOD, {}), S_OK);
        ASSERT_EQ(CoCreateInstance("BmTest.Controller", nullptr, IID_IDispatch, controller.outVoid()), S_OK);

        // The shared directory setting points at repo and the repository name picks the file under
        // rep: "app" leads to app.dic, and a test that wants a syntax error writes "broken" to get
        // broken.dic.
        const fs::path repository = folders->root() / "repo";
        fs::create_directories(repository / "rep");
        fs::copy_file(fs::path(QYX_FIXTURES_DIR) / "dictionary" / "bm_tree.dd", repository / "rep" / "app.dic");
        fs::copy_file(fs::path(QYX_FIXTURES_DIR) / "dictionary" / "session_syntax_error.dd",
                      repository / "rep" / "broken.dic");
        write(settings::qyxTrace, VariantValue::boolean(true));
        write(settings::qyxTraceType, VariantValue::number(-1));
        write(settings::asserting, VariantValue::boolean(false));
        write(settings::kmxRoot, textArg(folders->root().string()));
        write(settings::languageArray, textArg("en;de"));
        write(settings::languageCode, textArg("en"), productKey);
        // The path below the product key has to repeat the names initOn passes to
        // setApplicationName: Orders, Sales and Entry. If one side is changed, the other must
        // follow.
        write(settings::root, textArg(folders->root().string()),
              productKey + "\\Application Area\\Sales\\Application\\Entry");
        write(settings::useExplorer, VariantValue::boolean(false), productKey);
        write(settings::company, textArg("000"), productKey);
        write(settings::client, textArg("7"), productKey);
        write(settings::subsidiary, textArg(""), productKey);
        write(settings::dataSource, textArg(""), productKey);
        write(settings::databaseLogin, textArg("orders"), productKey);
        // Only this setting holds the scrambled form. The connection string below carries the same
        // password readable, which gives the trace checks something to find if it is not masked.
        write(settings::databasePassword, textArg(scramblePassword(password, -1, installedScrambleKey)), productKey);
        write(settings::databaseTableOwner, textArg(""), productKey);
        // Both drivers ignore the password here (PostgreSQL trusts the
        // test server's login).
        // (The PostgreSQL driver loses a duplicate attribute's text.)
        write(settings::databaseConnectionString,
              textArg(database->getConnectString() + ";PWD=" + password +
                      (GetParam() == TestDatabase::SQLite ? ";pwd={" + password + ";x}" : std::string())),
              productKey);
        write(settings::sharedDirectory, textArg(repository.string()), productKey);
        write(settings::repositoryName, textArg("app"), productKey);
        write(settings::role, textArg("clerk"), productKey);
        // Created last, when the registry, the database and the server are in place, but neither
        // initialised nor connected.
        app = newApplication();
        ASSERT_TRUE(app);
    }
    // Takes the objects apart by hand before the fixture lets go of them, because the application
    // object and the objects it holds can refer to each other. It must leave the fixture ready for
    // another SetUp, since one test calls the two in turn.
    void TearDown() override
    {
        LayerState& state = layerState();
        // The active master and the transaction group are held by the layer's state and not by an
        // application object, so the loop below would not release them.
        state.theActiveMaster.reset();
        state.theTransactionGroup.reset();
        // The list holds counted copies, so neither object can disappear while its links are being
        // cut. The second one is empty except in the test that creates it.
        for (const ObjectRef<BmAppClass>& each : {app, second}) {
            if (!each) continue;
            ObjectRef<IDispatch> login;
            each->get_login(login.out());
            // The login's base points back to the application object through myBmObject. That link
            // is cleared while the login can still be reached, so this has to come before
            // putref_login(nullptr).
            if (login) {
                VariantValue base;
                lateBound(login.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out());
                if (isObject(base.get()))
                    lateBound(base.get().pdispVal, "myBmObject", DISPATCH_PROPERTYPUTREF,
                              {VariantValue::object(nullptr).get()});
            }
            // Drops what the application object itself holds: login, children, log, session and
            // controller.
            each->putref_login(nullptr);
            each->putref_myChildren(nullptr);
            each->putref_theLogObject(nullptr);
            each->putref_theBdSession(nullptr);
            each->putref_theApplicationController(nullptr);
        }
        state.theExplorer.reset();
        // The objects go before the layer, the server, the database and the folders they work on.
        // Releasing the database or the folders earlier would pull them away from objects still in
        // use.
        second.reset();
        app.reset();
        controller.reset();
        script.reset();
        layer.reset();
        server.reset();
        database.reset();
        folders.reset();
    }

    // Opens the registry settings afresh for each value. Writing a setting a second time is how
    // the tests override what SetUp wrote, and it has to happen before initOn.
    void write(const RegistrySetting& setting, const VariantValue& value, const std::string& key = productKey)
    {
        auto registry = newRegistrySettings();
        writeSetting(*registry, setting, value.get(), key);
    }
    // Names the application through its appInfo first and then calls init with an empty command
    // line, the scripted controller and two arguments left out. The result is handed back
    // unchecked, so each caller decides whether a failure ends the test.
    HRESULT initOn(BmAppClass& application)
    {
        ObjectRef<IDispatch> info;
        EXPECT_EQ(application.get_appInfo(info.out()), S_OK);
        callApplication(info.get(), "setApplicationName",
                        {CallArgument::byValue(textArg("orders").get()), CallArgument::byValue(textArg("Orders").get()),
                         CallArgument::byValue(textArg("Sales").get()), CallArgument::byValue(textArg("Entry").get())});
        TextArgument line("");
        return application.init(line.address(), VariantValue::object(controller.get()).get(),
                                VariantValue::missing().get(), VariantValue::missing().get());
    }
    // Searches the object server's trace, which is a record apart from the lines a TraceLines sink
    // collects. The text is read again on each call, so lines written since the last one are
    // included.
    std::vector<std::string> traceLinesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        std::istringstream in(server->trace());
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }
    // Gives the whole record as one text with a line for each call, for example "controller init"
    // followed by a line feed.
    std::string calls()
    {
        VariantValue all;
        EXPECT_EQ(lateBound(script.get(), "calls", DISPATCH_PROPERTYGET, {}, all.out()), S_OK);
        return textOf(all.get());
    }
    // Calls the session late bound. The default flag suits methods, so a property such as Id needs
    // DISPATCH_PROPERTYGET. The VARIANTs in arguments are shallow copies: the values they come
    // from must live until the call returns, as temporaries in the same expression do.
    VariantValue sessionValue(BmAppClass& application, const char* name, std::vector<VARIANT> arguments = {},
                              std::uint16_t flags = DISPATCH_METHOD)
    {
        VariantValue value;
        EXPECT_EQ(lateBound(application.session(), name, flags, arguments, value.out()), S_OK) << name;
        return value;
    }
    // Goes from the application object to its login object and from there to the base behind it.
    // It is the base, not the login object, that is the child and can be the active master.
    ObjectRef<IDispatch> loginBase()
    {
        ObjectRef<IDispatch> login;
        EXPECT_EQ(app->get_login(login.out()), S_OK);
        VariantValue base;
        EXPECT_EQ(lateBound(login.get(), "myBmBase", DISPATCH_PROPERTYGET, {}, base.out()), S_OK);
        return objectOf(base.get());
    }

    // These are optionals so that SetUp decides when each one is built and TearDown when it ends,
    // which also lets one test go through several rounds.
    std::optional<FreshFolders> folders;
    std::optional<FreshLayer> layer;
    std::optional<TestDatabase> database;
    std::optional<sessiontest::FreshServer> server;
    // Unlike the optionals above it lives for the whole test and is not rebuilt by SetUp, so texts
    // from earlier steps stay in it until a test clears shown.
    ScriptedBoxes boxes;
    ObjectRef<IDispatch> script;
    ObjectRef<IDispatch> controller;
    ObjectRef<BmAppClass> app;
    ObjectRef<BmAppClass> second;
};

TEST_P(Connecting, ConnectLogsInReadsTheDictionariesAndQueuesTheStartUpForTheIdleTimer)
{
    ASSERT_EQ(initOn(*app), S_OK) << ::testing::PrintToString(boxes.texts());
    // The sink can start only after init, which provides the session, and has to start before
    // connect, so that the lines written while connecting reach it.
    const auto sink = ObjectRef<TraceLines>::adopt(new TraceLines());
    ASSERT_EQ(lateBound(app->session(), "startVxTrace", DISPATCH_METHOD, {VariantValue::object(sink.get()).get()}),
              S_OK);
    // Goes through IDispatch, while the other tests call connect directly, so here the late-bound
    // route is covered too.
    ASSERT_EQ(lateBound(static_cast<BmApp*>(app.get()), "connect", DISPATCH_METHOD, {}), S_OK)
        << ::testing::PrintToString(boxes.texts()) << server->trace();
    EXPECT_TRUE(boxes.texts().empty()) << ::testing::PrintToString(boxes.texts());
    EXPECT_TRUE(layerState().isConnected);
    EXPECT_EQ(longOf(sessionValue(*app, "Id", {}, DISPATCH_PROPERTYGET).get()), 1);
    // The repository's dictionary is read: its classes are known.
    EXPECT_TRUE(isObject(sessionValue(*app, "getDescriptor", {textArg("Folder").get()}).get()));

    // The login object: a top-level child, the active master with its
    // values from the explorer.
    ObjectRef<Collection> children;
    ASSERT_EQ(app->get_myChildren(children.out()), S_OK);
    VariantValue child;
    ASSERT_EQ(children->Item(VariantValue::text("BmLogin").get(), child.out()), S_OK);
    const ObjectRef<IDispatch> base = loginBase();
    // Compares the pointers: the child has to be the very same object as the login's base, not an
    // equal one.
    EXPECT_EQ(objectOf(child.get()).get(), base.get());
    ObjectRef<IDispatch> login;
    ASSERT_EQ(app->get_login(login.out()), S_OK);
    // A borrowed pointer. The layer's state owns the explorer and keeps it for the rest of the
    // test.
    IDispatch* explorer = layerState().theExplorer.get();
    // The expected values are asked from the explorer and not written out, so the check is that
    // the login object agrees with it, whatever the settings hold.
    for (const char* name : {"company", "client", "user", "subsidiary", "role"}) {
        VariantValue value;
        ASSERT_EQ(lateBound(login.get(), name, DISPATCH_PROPERTYGET, {}, value.out()), S_OK) << name;
        VariantValue expected;
        ASSERT_EQ(lateBound(explorer, name, DISPATCH_METHOD, {}, expected.out()), S_OK) << name;
        EXPECT_EQ(textOf(value.get()), textOf(expected.get())) << name;
    }
    // The login base was activated as session 11; then the log's table
    // wrote "Application started" under its own base, which stays the
    // active master as session 12.
    VariantValue number;
    ASSERT_EQ(lateBound(base.get(), "myObjectNr", DISPATCH_PROPERTYGET, {}, number.out()), S_OK);
    // The session's master has to be another object than the login base by now, because the log's
    // base took over.
    EXPECT_NE(longOf(sessionValue(*app, "getBwMaster").get()), longOf(number.get()));
    EXPECT_EQ(longOf(sessionValue(*app, "getBwSessionId").get()), 12);
    ASSERT_TRUE(layerState().theActiveMaster);
    VariantValue activeClass;
    ASSERT_EQ(lateBound(layerState().theActiveMaster.get(), "myClassName", DISPATCH_PROPERTYGET, {}, activeClass.out()),
              S_OK);
    EXPECT_EQ(textOf(activeClass.get()), "NFwSystemLog");
    // The login base is in no transaction: the group is open, no master
    // activated in it.
    EXPECT_EQ(layerState().groupState, 1);
    EXPECT_TRUE(layerState().theTransactionGroup);

    // The secrets are in the trace only as stars.
    EXPECT_TRUE(traceLinesWith(password).empty()) << ::testing::PrintToString(traceLinesWith(password));
    // The server's trace and the sink are separate records, so a secret masked in one could still
    // show in the other. Both are searched, and the error stack after them.
    EXPECT_TRUE(sink->with(password).empty()) << ::testing::PrintToString(sink->with(password));
    ASSERT_EQ(lateBound(app->session(), "stopVxTrace", DISPATCH_METHOD, {}), S_OK);
    ObjectRef<ErrorStack> stack;
    ASSERT_EQ(app->get_theErrorStack(stack.out()), S_OK);
    for (const StackEntry& entry : stackEntries(*stack)) EXPECT_EQ(entry.text.find(password), std::string::npos);

    // The start-up waits for the idle timer, and runs once.
    EXPECT_EQ(calls(), "controller init\n");
    ObjectRef<BmOnIdle> tasks;
    ASSERT_EQ(app->get_theTasks(tasks.out()), S_OK);
    std::int16_t next = 0;
    // Handling events alone must not run the start-up as long as the timer is off.
    for (int tick = 0; tick < 3; ++tick) qyx::platform::waitAndDoEvents(5);
    EXPECT_EQ(calls(), "controller init\n");
    VARIANT_BOOL on = VARIANT_TRUE;
    ASSERT_EQ(tasks->put_timerOn(&on), S_OK);
    // Six idle calls against one expected start-up line: the first may run it, and the others must
    // not repeat it. The variable next is passed by address and carries its value from one call to
    // the next.
    for (int tick = 0; tick < 6; ++tick) ASSERT_EQ(tasks->onIdle(&next), S_OK);
    EXPECT_EQ(calls(), "controller init\ncontroller onIdle startUp\n");

    // The layer's group, handed to a base that asks; stopping it closes
    // nothing.
    ObjectRef<IDispatch> token;
    ASSERT_EQ(baseOf(base.get())->startTransactionGroup(token.out()), S_OK);
    EXPECT_EQ(token.get(), layerState().theTransactionGroup.get());
    // Detaching passes the counted reference on to held, so token does not release it a second
    // time after stopTransactionGroup has been given the pointer.
    IDispatch* held = token.detach();
    ASSERT_EQ(baseOf(base.get())->stopTransactionGroup(&held), S_OK);
    EXPECT_EQ(layerState().groupState, 1);
    EXPECT_TRUE(layerState().theTransactionGroup);

    // The log: ready for its table.
    ObjectRef<IDispatch> log;
    ASSERT_EQ(app->get_theLogObject(log.out()), S_OK);
    VariantValue hasDb;
    ASSERT_EQ(lateBound(log.get(), "hasDbConnection", DISPATCH_PROPERTYGET, {}, hasDb.out()), S_OK);
    EXPECT_TRUE(booleanOf(hasDb.get()));
}

TEST_P(Connecting, TheLogsEntriesBecomeRowsOfItsTableOnceConnected)
{
    ASSERT_EQ(initOn(*app), S_OK) << ::testing::PrintToString(boxes.texts());
    ObjectRef<IDispatch> log;
    ASSERT_EQ(app->get_theLogObject(log.out()), S_OK);
    const ObjectRef<BmLogObject> logObject = queryObject<BmLogObject>(log.get());
    ASSERT_TRUE(logObject);
    // Writes one information entry with the optional arguments left out. The written flag is not
    // looked at, as the test judges by the rows in the table.
    const auto report = [&](const std::string& text) {
        TextArgument msg(text);
        const VariantValue missing = VariantValue::missing();
        VARIANT_BOOL written = VARIANT_FALSE;
        EXPECT_EQ(logObject->reportInformation(msg.address(), missing.get(), missing.get(), missing.get(),
                                               missing.get(), missing.get(), &written),
                  S_OK);
    };
    // Counts over the database fixture's own query and not through the log object, so the result
    // does not rest on the code under test. The condition "1 = 1" counts the whole table.
    const auto rows = [&](const std::string& where) {
        return std::stoi(database->queryText("SELECT count(*) FROM fwsyslog WHERE " + where));
    };
    // Before the connection the entry waits in the buffer.
    report("before connect");
    EXPECT_EQ(rows("1 = 1"), 0);
    ASSERT_EQ(app->connect(), S_OK) << ::testing::PrintToString(boxes.texts());
    // (Its time is not looked at: replayed in the second it was made, it
    // equals the time's nil text, which is its default, the current time.)
    EXPECT_EQ(rows("logmessage = 'before connect' AND eventtype = 4 AND logevent = 3"), 1)
        << ::testing::PrintToString(database->queryColumn("SELECT logmessage FROM fwsyslog"));

    // Taken after connect because connecting writes rows of its own, such as "Application
    // started". Only the difference of one is checked.
    const std::int32_t before = rows("1 = 1");
    report("after connect");
    EXPECT_EQ(rows("1 = 1"), before + 1);
    EXPECT_EQ(rows("logmessage = 'after connect' AND eventtype = 4 AND logevent = 3 AND modtime IS NOT NULL"), 1);
    EXPECT_EQ(rows("logmessage = 'before connect'"), 1) << "the buffer is replayed once";

    // An error-stack dump: one row per block, numbered from 0; an entry
    // of severity 3 starts a block, the older one of severity 0 joins it.
    ErrorStack* stack = app->errorStack();
    // Leaves just the two entries added below for the dump, which is why exactly two rows can be
    // expected: the heading and one block.
    stack->clearAllErrors();
    // The order matters: 11011 with severity 0 goes in first and 11013 with severity 3 last. Read
    // from the newest, 11013 opens the block and 11011 joins it.
    for (const auto& [number, severity] : std::vector<std::pair<std::int32_t, std::int32_t>>{{11011, 0}, {11013, 3}}) {
        TextArgument bm("BM:");
        std::int32_t n = number;
        std::int32_t raised = 0;
        const VariantValue missing = VariantValue::missing();
        ASSERT_EQ(stack->addError(bm.address(), &n, missing.get(), missing.get(), missing.get(), missing.get(),
                                  missing.get(), &raised),
                  S_OK);
        VARIANT_BOOL cause = VARIANT_FALSE;
        std::int32_t level = severity;
        TextArgument source("orders");
        TextArgument context("entry");
        std::int32_t changed = 0;
        // addError is given no severity, so it is set here. The call changes the last entry, and
        // therefore has to follow each addError before the next one is made.
        ASSERT_EQ(stack->changeLastError(&cause, &level, source.address(), context.address(), &changed), S_OK);
    }
    VARIANT_BOOL written = VARIANT_FALSE;
    ASSERT_EQ(logObject->reportErrorStack(&written), S_OK);
    EXPECT_TRUE(truth(written));
    // The rows are sorted as text, which puts "0:" before "1:".
    const std::vector<std::string> dump =
        database->queryColumn("SELECT logmessage FROM fwsyslog WHERE logevent = 6 ORDER BY logmessage");
    ASSERT_EQ(dump.size(), 2u) << ::testing::PrintToString(dump);
    EXPECT_EQ(dump[0], "0: Error stack:");
    EXPECT_EQ(dump[1].rfind("1: SEVERITY ERROR", 0), 0u) << dump[1];
    EXPECT_LT(dump[1].find("11013"), dump[1].find("11011")) << "newest first: " << dump[1];
}

TEST_P(Connecting, TheActiveMasterSwitchesCountWrapAndNothingMeansTheLoginBase)
{
    IDispatch* nothing = nullptr;
    // Before connect the session refuses.
    ASSERT_EQ(initOn(*app), S_OK);
    ObjectRef<IDispatch> someBase;
    ASSERT_EQ(app->newBmBase(someBase.out()), S_OK);
    // The call takes the address of an interface pointer, so it needs a raw pointer variable. The
    // reference itself stays with someBase.
    IDispatch* early = someBase.get();
    // (A session that is not connected keeps no errors to move onto the
    // stack.)
    EXPECT_EQ(numberOf(app->SetTheActiveMasterId(&early)), 10091);
    ObjectRef<ErrorStack> stack;
    ASSERT_EQ(app->get_theErrorStack(stack.out()), S_OK);
    // Clears whatever the refused call may have left as active master, so that connect starts
    // without one.
    layerState().theActiveMaster.reset();

    ASSERT_EQ(app->connect(), S_OK) << ::testing::PrintToString(boxes.texts());
    const ObjectRef<IDispatch> login = loginBase();
    LayerState& state = layerState();
    // The log's table wrote its row last (session 12); the login base
    // switches to 13, and the active one again moves neither the session
    // nor the counter.
    IDispatch* same = login.get();
    ASSERT_EQ(app->SetTheActiveMasterId(&same), S_OK);
    EXPECT_EQ(state.masterSessionCounter, 13);
    ASSERT_EQ(app->SetTheActiveMasterId(&same), S_OK);
    EXPECT_EQ(state.masterSessionCounter, 13);
    EXPECT_EQ(longOf(sessionValue(*app, "getBwSessionId").get()), 13);

    IDispatch* other = someBase.get();
    // The largest 32-bit number, from which the counter cannot go up. The next switch has to
    // restart it at 10 instead of overflowing into a negative id, and the switch after that gives
    // 11.
    state.masterSessionCounter = 2147483647;
    ASSERT_EQ(app->SetTheActiveMasterId(&other), S_OK);
    EXPECT_EQ(state.masterSessionCounter, 10);
    EXPECT_EQ(longOf(sessionValue(*app, "getBwSessionId").get()), 10);
    // Nothing activates the login base and hands it to the caller.
    ASSERT_EQ(app->SetTheActiveMasterId(&nothing), S_OK);
    EXPECT_EQ(nothing, login.get());
    if (nothing != nullptr) nothing->Release();
    EXPECT_EQ(state.theActiveMaster.get(), login.get());
    EXPECT_EQ(state.masterSessionCounter, 11);

    // A language id longer than the column is refused by the session.
    VariantValue languages = textArg(std::string(40, 'x'));
    // One plain text of 40 characters, not an array. As the session is connected now, its error
    // also reaches the stack, unlike the refusal before connect.
    EXPECT_EQ(numberOf(app->setLanguageArray(&languages.get())), 10088);
    ASSERT_FALSE(stackEntries(*stack).empty());
    EXPECT_EQ(stackEntries(*stack).back().number, 10088);
}

TEST_P(Connecting, TheStagesFailWithTheirBoxesAndASecondConnectFailsInPrepareConnect)
{
    struct Case {
        const char* name;
        // Serves twice: it picks the connection string and is the expected isConnected after the
        // failure. The dictionaries are read after the database connection is made, so a failure
        // there leaves the layer connected.
        bool reachable;
        const char* repository;
        const char* boxStart;
    };
    const Case cases[] = {
        {"unreachable", false, "app", "Error during initialisation: connect to database nowhere\r\n"},
        {"dictionary", true, "broken", "Error during initialisation: reading the dictionaries\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, so each round first clears that state or the
        // previous round's. The last round is left for the framework's own TearDown.
        TearDown();
        SetUp();
        // These overrides come after SetUp, which would write its own values over them, and before
        // initOn. The name "nowhere" is the one expected in the first case's box.
        write(settings::dataSource, textArg("nowhere"));
        write(settings::databaseConnectionString,
              textArg(c.reachable ? database->getConnectString() : "DRIVER=NoSuchDriver;PWD=" + password));
        write(settings::repositoryName, textArg(c.repository));
        ASSERT_EQ(initOn(*app), S_OK);
        // Drops the boxes init may have shown, so that the texts read below come from connect.
        boxes.shown.clear();
        EXPECT_EQ(app->connect(), failed11000);
        const auto texts = boxes.texts();
        ASSERT_FALSE(texts.empty());
        // The HRESULT is the same for each stage, so only the box tells which one failed. Its
        // beginning is compared and the rest may vary.
        EXPECT_EQ(texts.back().rfind(c.boxStart, 0), 0u) << texts.back();
        EXPECT_EQ(texts.back().find(password), std::string::npos) << texts.back();
        // Nothing done before the failure is undone.
        EXPECT_EQ(layerState().isConnected, c.reachable);
    }
    // A second connect: the connected session refuses its properties.
    TearDown();
    SetUp();
    ASSERT_EQ(initOn(*app), S_OK);
    ASSERT_EQ(app->connect(), S_OK) << ::testing::PrintToString(boxes.texts());
    boxes.shown.clear();
    // The refusal comes in the stage before the database connection, as the box checked below
    // says.
    EXPECT_EQ(app->connect(), failed11000);
    ASSERT_FALSE(boxes.texts().empty());
    EXPECT_EQ(boxes.texts().back().rfind("Error during initialisation: Prepare connect\r\n", 0), 0u)
        << boxes.texts().back();
}

TEST_P(Connecting, ASecondApplicationObjectsSessionReadsNoDictionaries)
{
    ASSERT_EQ(initOn(*app), S_OK);
    ASSERT_EQ(app->connect(), S_OK) << ::testing::PrintToString(boxes.texts());
    BmStartApplicationClass start;
    // The object lives on the stack. The extra count keeps a release during the calls below from
    // bringing it to zero.
    start.AddRef();
    ObjectRef<BmApp> made;
    ASSERT_EQ(start.getBmApp(made.out()), S_OK);
    // Stored in the fixture and not in a local, so that TearDown cuts its links in the same way as
    // those of app.
    second = ObjectRef<BmAppClass>::adopt(ownObject<BmAppClass>(made.get()));
    ASSERT_TRUE(second);
    ASSERT_EQ(initOn(*second), S_OK);
    ASSERT_EQ(second->connect(), S_OK) << ::testing::PrintToString(boxes.texts());
    EXPECT_EQ(longOf(sessionValue(*second, "Id", {}, DISPATCH_PROPERTYGET).get()), 2);
    // Exactly one line for session 2: the dictionaries are left out, and this is reported once.
    EXPECT_EQ(traceLinesWith("Data dictionary not read. SessionId=2").size(), 1u) << server->trace();

    EXPECT_TRUE(traceLinesWith(password).empty()) << ::testing::PrintToString(traceLinesWith(password));
}

TEST_P(Connecting, WithoutLanguagesTheAssertionShowsAndTheSessionGetsOneEmptyText)
{
    write(settings::languageArray, textArg(""));
    write(settings::languageCode, textArg(""));
    ::setenv("QYX_PLATFORM_FAMILY", "95", 1);
    ::unsetenv("TMP");
    // The platform variable is in force only while init runs and is removed before connect.
    ASSERT_EQ(initOn(*app), S_OK);
    ::unsetenv("QYX_PLATFORM_FAMILY");
    ASSERT_EQ(app->connect(), S_OK) << ::testing::PrintToString(boxes.texts());
    bool asserted = false;
    // Other boxes may appear as well, so the assertion is looked for among them all and its
    // position does not matter.
    for (const std::string& text : boxes.texts())
        asserted = asserted || text.find("BmApp::setPreferences:\nLanguageArray is empty") != std::string::npos;
    EXPECT_TRUE(asserted) << ::testing::PrintToString(boxes.texts());
    const VariantValue languages = sessionValue(*app, "languageArray", {}, DISPATCH_PROPERTYGET);
    ASSERT_TRUE((languages.type() & VT_ARRAY) != 0) << languages.type();
    // The starting values make a failed bounds call show up: 0 and -1 differ by -1, not 0. An
    // array with one element passes whatever its lower bound, as 0 to 0 or 1 to 1.
    std::int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(languages.get().parray, 1, &lower);
    SafeArrayGetUBound(languages.get().parray, 1, &upper);
    ASSERT_EQ(upper - lower, 0);
    // SafeArrayGetElement writes in the array's own element type, so a BSTR array needs a BSTR and
    // a Variant array a whole VARIANT as the target. The BSTR received is a copy that the caller
    // has to free.
    if (languages.type() == (VT_ARRAY | VT_BSTR)) {
        BSTR first = nullptr;
        ASSERT_EQ(SafeArrayGetElement(languages.get().parray, &lower, &first), S_OK);
        EXPECT_EQ(taken(first), "");
    } else {
        VariantValue first;
        ASSERT_EQ(SafeArrayGetElement(languages.get().parray, &lower, first.out()), S_OK);
        EXPECT_EQ(textOf(first.get()), "");
    }

    // Without TMP the log's path is the temporary directory.
    ObjectRef<IDispatch> log;
    ASSERT_EQ(app->get_theLogObject(log.out()), S_OK);
    ObjectRef<IDispatch> info;
    ASSERT_EQ(app->get_appInfo(info.out()), S_OK);
    VariantValue path, temporary;
    // Compared with what appInfo reports and not with a fixed path, because the temporary
    // directory depends on the machine.
    ASSERT_EQ(lateBound(log.get(), "path", DISPATCH_PROPERTYGET, {}, path.out()), S_OK);
    ASSERT_EQ(lateBound(info.get(), "TempDirectory", DISPATCH_PROPERTYGET, {}, temporary.out()), S_OK);
    EXPECT_EQ(textOf(path.get()), textOf(temporary.get()));
}

// Runs each test above once for each kind of database, with databaseName supplying the readable
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, Connecting, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
