// VxSession through the automation interface, early-bound and late-bound,
// against a server that qyxreg registered: creation and the built-in
// dictionaries, the connection texts, connecting to SQLite and PostgreSQL,
// the connect trace, application dictionaries and release.
#include <array>
#include <sstream>
#include <span>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "automation/typeinfo.h"
#include "odbc/odbc_support.h"
#include "server/session_support.h"

namespace sessiontest {
namespace {

using odbctest::TestDatabase;

// The failure code a member answers for a message number: the severity bit over the number, with
// facility zero. Message 10091 is 0x276B, so its answer is 0x8000276B, which FAILED accepts. The
// number must stay below 0x10000 to keep out of the facility bits.
constexpr HRESULT answerOf(std::uint32_t messageId) { return static_cast<HRESULT>(0x80000000u | messageId); }
// Answered by a member that needs a connected session. Without a connection, addDictionary gives
// it even for a file whose parse failed.
constexpr HRESULT noSession = answerOf(10091);
// Answered once a connect has succeeded, both by the puts of the fixed connection texts and by a
// second connect.
constexpr HRESULT gotSession = answerOf(10092);
constexpr HRESULT cannotConnect = answerOf(10031);
// Stands for a missing data file and a redefinition as well as for built-in definitions that do
// not parse.
constexpr HRESULT parseError = answerOf(10098);

std::string fixture(const std::string& name) { return std::string(QYX_FIXTURES_DIR) + "/dictionary/" + name; }

// Reads from the source tree, found two levels above the fixtures folder, so the server's answers
// are compared with the checked-in files and not with a copy kept for the test.
std::string sourceFile(const std::string& path)
{
    return readFile(std::string(QYX_FIXTURES_DIR) + "/../../src/" + path);
}

// Returns the matching lines instead of a yes or no, so that comparing with "" both checks their
// absence and prints the offending lines on a failure. Each found line ends in a newline, even if
// the trace's last one had none.
std::string linesWith(const std::string& trace, const std::string& part)
{
    std::string found;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) found += line + "\n";
    return found;
}

// The working folder while this lives.
class WorkingFolder {
public:
    // The former folder is saved in the initializer, before the body changes it. The setting
    // belongs to the whole process: relative paths resolve against the new folder everywhere until
    // the destructor runs.
    explicit WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // An instance declared after its FreshServer is destroyed first, so the process has left the
    // server's folder by the time that folder is removed.
    ~WorkingFolder() { std::filesystem::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// The six connection texts a connect takes (the subsidiary id is the
// seventh, which stays changeable).
struct TextCase {
    const char* property;
    const char* value;
};
// The values differ from each other, so a text stored under the wrong property shows up. The
// umlauts and the euro sign take the conversion between UTF-8 and BSTR through characters outside
// ASCII.
const std::array<TextCase, 7> textCases{{
    {"CompanyId", "000"},
    {"SubsidiaryId", "Zweigstelle Köln €"},
    {"DataSource", "orders"},
    {"DatabaseTableOwner", "app"},
    {"DatabaseLogin", "clerk"},
    {"DatabasePassword", "pässwort"},
    {"DatabaseConnectionString", "DRIVER=SQLite3;Database=/tmp/x.db"},
}};

class SessionTest : public testing::TestWithParam<Binding> {
protected:
    Binding binding() const { return GetParam(); }
    // The Session takes over the one reference that create returned and releases it when it goes.
    // A failed creation is reported here but still returns null, so callers assert the pointer
    // before they use it.
    std::unique_ptr<Session> make(const FreshServer& server)
    {
        HRESULT hr = S_OK;
        IVxSession* made = server.create(&hr);
        EXPECT_EQ(hr, S_OK);
        return made != nullptr ? std::make_unique<Session>(made, binding()) : nullptr;
    }
};

// Each TEST_P of the suite runs twice, and the binding's name ends the test's name, which lets one
// binding be chosen with a test filter.
INSTANTIATE_TEST_SUITE_P(Bindings, SessionTest, testing::Values(Binding::early, Binding::late),
                         [](const auto& info) { return std::string(bindingName(info.param)); });

// The session's type information marks the results a caller may decline
// as optional; the arguments a caller may leave out are counted apart.
TEST(SessionTypeInformation, ResultsACallerMayDeclineAreOptional)
{
    FreshServer server;
    ASSERT_TRUE(server.registered());
    IVxSession* session = server.create();
    ASSERT_NE(session, nullptr);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(session->GetTypeInfo(0, 0, &info), S_OK);
    TYPEATTR attributes{};
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    struct Case {
        const char* member;
        bool optionalResult;
        std::uint16_t optionalArguments;
    };
    // getObject is the counterexample with a result that must be taken, and setDebugValue the one
    // whose last parameter is no result at all. getMessage has both an optional result and four
    // optional arguments.
    const Case cases[] = {
        {"getMessage", true, 4},           {"getObjectByDataArray", true, 0}, {"getContainerByDataArray", true, 0},
        {"getInfoArray", true, 0},         {"getObject", false, 0},           {"setDebugValue", false, 1},
    };
    for (const Case& c : cases) {
        BSTR name = bstrFromUtf8(c.member);
        // Function descriptions are fetched by index, not by name, so the name is first turned
        // into a member id and the descriptions are then searched for that id.
        MEMBERID id = DISPID_UNKNOWN;
        EXPECT_EQ(info->GetIDsOfNames(&name, 1, &id), S_OK) << c.member;
        SysFreeString(name);
        FUNCDESC found{};
        bool seen = false;
        for (std::uint32_t i = 0; i < attributes.cFuncs && !seen; ++i) {
            FUNCDESC d{};
            ASSERT_EQ(info->GetFuncDesc(i, &d), S_OK);
            if (d.memid == id) found = d, seen = true;
        }
        ASSERT_TRUE(seen) << c.member;
        // The next line indexes the last parameter, so there must be at least one.
        ASSERT_GT(found.cParams, 0) << c.member;
        // A result, where a member has one, is its last parameter, marked by the retval flag. The
        // optional flag is counted as an optional result only together with that flag, so
        // setDebugValue's optional argument does not pass for one.
        const std::uint8_t last = found.params[found.cParams - 1].flags;
        const bool isResult = (last & qyx::automation::paramRetval) != 0;
        EXPECT_EQ(isResult && (last & qyx::automation::paramOptional) != 0, c.optionalResult) << c.member;
        // The std::string makes this a comparison of texts; two char pointers would be compared by
        // address.
        EXPECT_EQ(isResult, c.member != std::string("setDebugValue")) << c.member;
        // The count leaves the result out: getInfoArray has an optional result and still expects 0
        // here.
        EXPECT_EQ(found.cParamsOpt, c.optionalArguments) << c.member;
    }
    info->Release();
    session->Release();
}

TEST_P(SessionTest, FirstTwoSessionsAreNumberedOneAndTwoAndShareTheBuiltInDictionaries)
{
    FreshServer server;
    ASSERT_TRUE(server.registered());
    auto first = make(server);
    // A second parse of the built-in dictionaries would report
    // redefinitions, and the second creation would fail.
    auto second = make(server);
    // Both sessions stay alive together from here on, so the numbers below belong to two sessions
    // that exist at the same time.
    ASSERT_TRUE(first && second);
    std::int32_t id = 0;
    ASSERT_EQ(first->id(id), S_OK);
    // The number is exact because this server copy is loaded apart from the others and has made no
    // session before. Another creation ahead of first would shift both numbers.
    EXPECT_EQ(id, 1);
    ASSERT_EQ(second->id(id), S_OK);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(first->get("ObjectType"), "VxSession");
    EXPECT_EQ(second->get("ObjectType"), "VxSession");
}

TEST_P(SessionTest, CreationFailsWhileTheDefinitionsDoNotParseAndSucceedsOnceTheyDo)
{
    FreshServer server(QYX_BROKEN_DEFINITIONS_SERVER);
    ASSERT_TRUE(server.registered());
    // Set after the server was registered and cleared right after the one creation that is to
    // fail, so that neither the registration nor the second creation runs with it.
    setenv("QYX_TEST_BROKEN_DEFINITIONS", "1", 1);
    HRESULT hr = S_OK;
    IVxSession* broken = server.create(&hr);
    unsetenv("QYX_TEST_BROKEN_DEFINITIONS");
    EXPECT_EQ(hr, parseError);
    EXPECT_EQ(broken, nullptr);
    // S_OK says two things: the copy is still loaded, since the helper answers E_FAIL otherwise,
    // and the failed creation left nothing behind that holds it.
    EXPECT_EQ(server.canUnloadNow(), S_OK);

    auto session = make(server);
    ASSERT_TRUE(session);
    // The failure is not remembered: the same loaded copy parses its definitions at the next
    // creation and hands out their full text.
    EXPECT_EQ(session->get("getStandardDefinitions"), sourceFile("metadata/dictionaries/definitions.dd"));
    // A living session would keep the library from unloading, so it has to go before the next
    // check.
    session->release();
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

TEST_P(SessionTest, StandardDictionariesAreTheCheckedInFilesWithoutConnection)
{
    FreshServer server;
    auto session = make(server);
    ASSERT_TRUE(session);
    const std::string domains = sourceFile("metadata/dictionaries/domains.dd");
    const std::string definitions = sourceFile("metadata/dictionaries/definitions.dd");
    // Two empty texts would compare equal below and prove nothing, so the files must have been
    // read with some content.
    ASSERT_FALSE(domains.empty() || definitions.empty());
    EXPECT_EQ(session->get("getStandardDomains"), domains);
    EXPECT_EQ(session->get("getStandardDefinitions"), definitions);
}

TEST_P(SessionTest, ConnectionTextsComeBackAsTheyWereSetBeforeTheConnect)
{
    FreshServer server;
    auto session = make(server);
    ASSERT_TRUE(session);
    // Before its first put a text is empty, not an error.
    for (const TextCase& c : textCases) EXPECT_EQ(session->get(c.property), "") << c.property;
    for (const TextCase& c : textCases) EXPECT_EQ(session->put(c.property, c.value), S_OK) << c.property;
    // The reading has a loop of its own after the last put. Reading each text straight after its
    // put would miss a later put that overwrites an earlier property.
    for (const TextCase& c : textCases) EXPECT_EQ(session->get(c.property), c.value) << c.property;
}

TEST_P(SessionTest, EmptyDictionaryNamesDoNothing)
{
    FreshServer server;
    auto session = make(server);
    ASSERT_TRUE(session);
    // An empty name succeeds even without a connection, unlike a name that finds no file, which
    // openDataFile answers with a parse error.
    EXPECT_EQ(session->put("addDictionary", ""), S_OK);
    EXPECT_EQ(session->put("openDataFile", ""), S_OK);
}

TEST_P(SessionTest, SyntaxErrorWithoutConnectionAnswersNoSessionAndTracesTheListing)
{
    FreshServer server;
    // Has to come before the first creation, which loads the library: the trace settings of its
    // product key are read at that moment.
    server.setTrace(2);
    auto session = make(server);
    ASSERT_TRUE(session);
    // The missing connection decides the answer, yet the file was parsed first: the trace checked
    // below holds the listing of its error.
    EXPECT_EQ(session->put("addDictionary", fixture("session_syntax_error.dd")), noSession);
    const std::string trace = server.trace();
    const std::size_t at = trace.find("Parse error: \n");
    ASSERT_NE(at, std::string::npos) << trace;
    // The search starts at the heading, so the name must come from the listing after it and not
    // from an earlier trace line.
    EXPECT_NE(trace.find("AppBroken", at), std::string::npos) << trace;
}

TEST_P(SessionTest, OpeningAMissingDataFileFailsWithoutConnection)
{
    FreshServer server;
    auto session = make(server);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->put("openDataFile", fixture("no_such.dd")), parseError);
    // The existing file opens on the same unconnected session, so the failure above came from the
    // missing file and not from the missing connection.
    EXPECT_EQ(session->put("openDataFile", fixture("index.dd")), S_OK);
}

TEST_P(SessionTest, TraceLevelSetAfterCreationTakesEffectAtConnect)
{
    FreshServer server;
    auto session = make(server);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->put("DataSource", "nosuchdsn"), S_OK);
    // The library is loaded by now, so just the environment key is written, which a connect
    // without a product name reads.
    server.setTrace(2, false);
    EXPECT_EQ(session->get("DataSource"), "nosuchdsn");
    // The property read above ran with the new settings already in the registry and still traced
    // nothing: an ordinary member call does not pick them up.
    EXPECT_EQ(server.trace(), "");
    odbctest::DriverLeaksIgnored driverLeaks;
    EXPECT_EQ(session->connect(), cannotConnect);
    EXPECT_NE(server.trace().find("Connecting database:"), std::string::npos);
}

// The connect trace, written before connecting: these connects fail.
TEST_P(SessionTest, ConnectTraceShowsTheConnectionDataWithoutItsSecrets)
{
    struct Case {
        const char* connectString;
        const char* traced;
    };
    // The masked value has one star for each character, and the keyword keeps its spelling. In the
    // third case the semicolon inside the braces does not end the value: {a;b} is five characters
    // long with its braces and becomes five stars.
    const Case cases[] = {
        {"DRIVER=SQLite3;PWD=abc;Database=x", "DRIVER=SQLite3;PWD=***;Database=x"},
        {"DRIVER=SQLite3;pwd=abc;Database=x", "DRIVER=SQLite3;pwd=***;Database=x"},
        {"DRIVER=SQLite3;Password={a;b};Database=x", "DRIVER=SQLite3;Password=*****;Database=x"},
    };
    FreshServer server;
    server.setTrace(2);
    // The SQLite driver makes the file "x" in the working folder.
    const WorkingFolder folder(server.folder());
    odbctest::DriverLeaksIgnored driverLeaks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectString);
        // A new session for each case; the one before is released at the end of its round.
        auto session = make(server);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->put("DataSource", "nosuchdsn"), S_OK);
        EXPECT_EQ(session->put("DatabaseTableOwner", "app"), S_OK);
        EXPECT_EQ(session->put("DatabaseLogin", "clerk"), S_OK);
        EXPECT_EQ(session->put("DatabasePassword", "abc"), S_OK);
        EXPECT_EQ(session->put("DatabaseConnectionString", c.connectString), S_OK);
        EXPECT_EQ(session->put("CompanyId", "999"), S_OK);
        // The connect starts the trace file afresh.
        EXPECT_EQ(session->connect(), cannotConnect);
        const std::string trace = server.trace();
        const std::size_t at = trace.find("Connecting database:\n");
        ASSERT_NE(at, std::string::npos) << trace;
        // The block is matched as a whole, which fixes the order of its lines. Data source and
        // table owner appear in the clear, while the login clerk becomes five stars and the
        // password abc three.
        EXPECT_NE(trace.find(std::string("Connecting database:\n") + "DataSource:\tnosuchdsn\n" +
                                 "TableOwner:\tapp\nLogin:\t*****\nPassword:\t***\nConnectString:\t" +
                                 c.traced + "\n"),
                  std::string::npos)
            << trace;
        // These checks cover the whole trace and not just the block above, so a secret written by
        // another trace line fails them too. The equals sign catches a password inside a connect
        // string, the tab one in a labelled line.
        EXPECT_EQ(linesWith(trace, "=abc"), "");
        EXPECT_EQ(linesWith(trace, "\tabc"), "");
        EXPECT_EQ(linesWith(trace, "a;b"), "");
        EXPECT_EQ(linesWith(trace, "clerk"), "");
    }
}

// --- Connected sessions, on SQLite and PostgreSQL ------------------------------

class ConnectTest : public testing::TestWithParam<std::tuple<Binding, TestDatabase::Kind>> {
protected:
    // The server is already registered when this runs, as it is a member of the fixture. The
    // framework tables must exist before a connect, and the trace settings must be written before
    // the first make loads the library.
    void SetUp() override
    {
        database.emplace(std::get<1>(GetParam()));
        // The skip leaves SetUp at once and keeps the test body from running, so the PostgreSQL
        // runs are reported as skipped where no database is given.
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set";
        database->runScript(std::get<1>(GetParam()) == TestDatabase::SQLite ? "sql/framework_sqlite.sql"
                                                                            : "sql/framework_postgresql.sql");
        ASSERT_TRUE(server.registered());
        server.setTrace(2);
    }

    std::unique_ptr<Session> make()
    {
        HRESULT hr = S_OK;
        IVxSession* made = server.create(&hr);
        EXPECT_EQ(hr, S_OK);
        return made != nullptr ? std::make_unique<Session>(made, std::get<0>(GetParam())) : nullptr;
    }
    // The texts that connect to the test's database.
    void setRightTexts(Session& session)
    {
        // The data source is emptied on purpose: the connection string alone then names the
        // database, also on a session that was given a wrong source before.
        EXPECT_EQ(session.put("DataSource", ""), S_OK);
        EXPECT_EQ(session.put("DatabaseConnectionString", database->getConnectString()), S_OK);
        EXPECT_EQ(session.put("CompanyId", "000"), S_OK);
    }
    // Counts over the test's own connection, so it sees what the session has committed and not
    // what the session believes.
    std::string sessionRows() { return database->queryText("SELECT COUNT(*) FROM fwsession"); }

    // Members are destroyed in reverse order, and the sessions of a test body before them: the
    // database connection closes next, and the server's folder and registry go last.
    FreshServer server;
    std::optional<TestDatabase> database;
    odbctest::DriverLeaksIgnored driverLeaks;
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ConnectTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         [](const auto& info) {
                             // The binding comes first and the database kind second, joined by an
                             // underscore, which is a character allowed in a test name.
                             return std::string(bindingName(std::get<0>(info.param))) + "_" +
                                    odbctest::kindName(std::get<1>(info.param));
                         });

TEST_P(ConnectTest, ConnectWritesOneSessionRowAndFixesTheConnectionTexts)
{
    auto session = make();
    ASSERT_TRUE(session);
    setRightTexts(*session);
    // The starting count makes the 1 below the work of this connect.
    ASSERT_EQ(sessionRows(), "0");
    ASSERT_EQ(session->connect(), S_OK) << server.trace();
    EXPECT_EQ(sessionRows(), "1");

    struct Setter {
        const char* property;
        std::string used;
    };
    // The text each property still has after a refused put. Login, password and table owner were
    // never set, so the connect used them empty.
    const Setter setters[] = {
        {"CompanyId", "000"},
        {"DataSource", ""},
        {"DatabaseLogin", ""},
        {"DatabasePassword", ""},
        {"DatabaseConnectionString", database->getConnectString()},
        {"DatabaseTableOwner", ""},
    };
    for (const Setter& s : setters) {
        // A refused put must also leave the stored text alone, which the next line checks by
        // reading it back.
        EXPECT_EQ(session->put(s.property, "other"), gotSession) << s.property;
        EXPECT_EQ(session->get(s.property), s.used) << s.property;
    }
    EXPECT_EQ(session->put("SubsidiaryId", "branch 2"), S_OK);
    EXPECT_EQ(session->get("SubsidiaryId"), "branch 2");
    // The second connect is refused before it writes anything, so the row count below stays at
    // one.
    EXPECT_EQ(session->connect(), gotSession);
    EXPECT_EQ(sessionRows(), "1");
}

// Neither driver is one of the kinds the type library names, so both are
// VxUnknown; without a core the member answers 10091 and leaves the value.
TEST_P(ConnectTest, DatabaseKindNeedsACoreAndIsTheConnectionsKind)
{
    auto session = make();
    ASSERT_TRUE(session);
    // Gives both bindings the same shape. In the late-bound run kind is left alone on failure by
    // this lambda itself, so it is the early-bound run that shows the member not touching the
    // caller's value.
    const auto kindOf = [&](VxDatabaseType& kind) -> HRESULT {
        if (std::get<0>(GetParam()) == Binding::early) return session->object()->getDatabaseType(&kind);
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = session->callByName("getDatabaseType", DISPATCH_METHOD, {}, &result);
        if (hr == S_OK) {
            EXPECT_EQ(result.vt, VT_I4);
            kind = static_cast<VxDatabaseType>(result.lVal);
        }
        VariantClear(&result);
        return hr;
    };
    // Starts with a kind that is not the expected one, so that both an untouched value and a
    // written one can be told apart.
    VxDatabaseType kind = VxOracle;
    EXPECT_EQ(kindOf(kind), noSession);
    EXPECT_EQ(kind, VxOracle);
    setRightTexts(*session);
    ASSERT_EQ(session->connect(), S_OK) << server.trace();
    EXPECT_EQ(kindOf(kind), S_OK);
    EXPECT_EQ(kind, VxUnknown);
}

TEST_P(ConnectTest, ReleasingTheConnectedSessionDeletesItsRowAndLetsTheLibraryUnload)
{
    auto session = make();
    ASSERT_TRUE(session);
    setRightTexts(*session);
    ASSERT_EQ(session->connect(), S_OK) << server.trace();
    ASSERT_EQ(sessionRows(), "1");
    // S_FALSE means that the living session still holds the library.
    EXPECT_EQ(server.canUnloadNow(), S_FALSE);
    session->release();
    EXPECT_EQ(sessionRows(), "0");
    EXPECT_EQ(server.canUnloadNow(), S_OK);
}

TEST_P(ConnectTest, FailedConnectLeavesTheTextsChangeableAndALaterConnectSucceeds)
{
    auto session = make();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->put("DataSource", "nosuchdsn"), S_OK);
    EXPECT_EQ(session->put("CompanyId", "000"), S_OK);
    // The wrong data source must not use up the session: the puts in setRightTexts expect S_OK,
    // where a connected session would answer gotSession.
    EXPECT_EQ(session->connect(), cannotConnect);
    EXPECT_NE(server.trace().find("Can't connect to database"), std::string::npos);
    setRightTexts(*session);
    EXPECT_EQ(session->connect(), S_OK) << server.trace();
    EXPECT_EQ(sessionRows(), "1");
}

TEST_P(ConnectTest, UnknownCompanyFailsWithoutSessionRow)
{
    auto session = make();
    ASSERT_TRUE(session);
    setRightTexts(*session);
    // The remaining texts reach the test's database, so the unknown company is the one reason for
    // the failure.
    EXPECT_EQ(session->put("CompanyId", "999"), S_OK);
    EXPECT_EQ(session->connect(), cannotConnect);
    EXPECT_EQ(sessionRows(), "0");
    // A put that still succeeds shows that the session does not count as connected after the
    // failure.
    EXPECT_EQ(session->put("CompanyId", "000"), S_OK);
}

TEST_P(ConnectTest, DictionariesGoIntoTheOneDictionaryOfTheProcess)
{
    auto session = make();
    ASSERT_TRUE(session);
    setRightTexts(*session);
    ASSERT_EQ(session->connect(), S_OK) << server.trace();
    // The first adding succeeds, which makes the failure of the second one a matter of the names
    // already defined.
    EXPECT_EQ(session->put("addDictionary", fixture("session_app.dd")), S_OK);
    // The same definitions again are redefinitions.
    EXPECT_EQ(session->put("addDictionary", fixture("session_app.dd")), parseError);
    EXPECT_EQ(session->put("openDataFile", fixture("no_such.dd")), parseError);
    EXPECT_EQ(session->put("openDataFile", fixture("index.dd")), S_OK);
}

// The library's shut-down at process exit runs after the static
// destructors; a connect with the trace on has used what it clears.
TEST_P(ConnectTest, ProcessThatConnectedWithTheTraceOnExitsCleanly)
{
    // The check needs a real process exit, so the work runs in a child whose exit code is
    // compared. 2 means that no session was made and 3 that the connect failed; another value
    // comes from the exit itself.
    const int exitCode = qyx::test::inChild([&] {
        FreshServer own;
        own.setTrace(2);
        IVxSession* made = own.create();
        if (made == nullptr) return 2;
        // Declared after the server, so it releases its reference before the server's folder is
        // removed.
        Session session(made, std::get<0>(GetParam()));
        setRightTexts(session);
        return session.connect() == S_OK ? 0 : 3;
    });
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace sessiontest
