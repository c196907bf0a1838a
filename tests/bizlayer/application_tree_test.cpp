// The application object's registries and the members it serves around the
// tree: live bases by id, the walks' refusals, the transaction masters it
// cancels, subsidiary and login changes passed on, the default language,
// the saved login values, the access server's calls, and its end.
#include <filesystem>

#include "platform/registry.h"
#include "tree_support.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// A type of its own gives these tests their own suite name, which the instantiation at the end of
// the file refers to; the setup is inherited unchanged.
class ApplicationTree : public ObjectTree {};

// Covers lookup by id, a miss, removal of a base that is no top node, and the session handed out
// by bdDataApp. The returned pointer is compared with the base's self(), the object under which
// the base is known to the outside.
TEST_P(ApplicationTree, GetBmObjectAnswersLiveBasesAndNothingForOthers)
{
    const ObjectRef<RecordingBusiness> customer = top("Customer");
    Bstr id(customer->objectId());
    ObjectRef<IDispatch> found;
    ASSERT_EQ(app->getBmObject(id.address(), found.out()), S_OK);
    EXPECT_EQ(found.get(), customer->base()->self());

    // The count is taken around the failed lookup because a lookup that added an empty entry for
    // the unknown id would still return nothing.
    std::int32_t before = 0;
    layerState().allBmObjects->get_count(&before);
    // The id has the form of a real one, so the miss comes from the number and not from a
    // malformed text.
    Bstr unknown("Customer(999)");
    ASSERT_EQ(app->getBmObject(unknown.address(), found.out()), S_OK);
    EXPECT_FALSE(found);
    std::int32_t after = 0;
    layerState().allBmObjects->get_count(&after);
    EXPECT_EQ(after, before);

    // A base that is not a top node leaves the top-level list alone.
    const ObjectRef<RecordingBusiness> loose = business("Order");
    ASSERT_EQ(app->subChild(loose->base()->self()), S_OK);
    // The one remaining entry is the customer made by top at the start; the loose order was never
    // in the list.
    EXPECT_EQ([&] {
        std::int32_t n = 0;
        topLevel()->get_Count(&n);
        return n;
    }(), 1);

    ObjectRef<IDispatch> session2;
    ASSERT_EQ(app->bdDataApp(session2.out()), S_OK);
    EXPECT_EQ(session2.get(), session.get());
}

// An entry in the transaction list is enough to make refresh refuse. The database is changed
// directly, so the attribute read at the end tells whether the object was reloaded.
TEST_P(ApplicationTree, RefreshWithAnOpenTransactionRaises11011AndRefreshesNothing)
{
    const ObjectRef<RecordingBusiness> customer = top("Customer");
    ASSERT_EQ(attach(*customer->base(), stored("Customer", "number", textArg("C1001").get()).get()), S_OK);
    const ObjectRef<RecordingPeer> master = newPeer();
    ASSERT_EQ(layerState().theTransactionList->Add(VariantValue::object(master.get()).get(), textArg("m").get()),
              S_OK);
    // The customer's name changes in the database behind the object's back.
    database->exec("UPDATE customer SET name = 'Changed' WHERE customer_no = 'C1001'");
    // The error must arrive twice over: as the number in the returned HRESULT and as a single
    // entry on the error stack.
    EXPECT_EQ(numberOf(app->refresh()), 11011);
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{11011});
    Bstr name("name");
    VariantValue value;
    ASSERT_EQ(customer->base()->getAttribute(name.address(), value.out()), S_OK);
    // The old name proves that the refusal came before any reload; a refreshed object would answer
    // Changed.
    EXPECT_EQ(textOf(value.get()), "Mayer");
}

// In the first round both masters leave the list when cancelled, so it ends empty. In the second
// the first master stays, and cancel must stop there and still return S_OK.
TEST_P(ApplicationTree, CancelClosesEveryMasterOrAssertsWhenOneStaysOpen)
{
    const ObjectRef<RecordingPeer> first = newPeer();
    const ObjectRef<RecordingPeer> second = newPeer();
    Collection& list = *layerState().theTransactionList;
    ASSERT_EQ(list.Add(VariantValue::object(first.get()).get(), textArg("1").get()), S_OK);
    ASSERT_EQ(list.Add(VariantValue::object(second.get()).get(), textArg("2").get()), S_OK);
    ASSERT_EQ(app->cancel(), S_OK);
    EXPECT_EQ(first->cancels, 1);
    EXPECT_EQ(second->cancels, 1);
    std::int32_t count = -1;
    list.get_Count(&count);
    EXPECT_EQ(count, 0);

    // A master that stays open: the assertion shows whatever `asserting`
    // says, and the masters after it stay open.
    layerState().asserting = false;
    // This makes the peer remain listed after its cancel, the condition the assertion reports.
    first->leavesOnCancel = false;
    ASSERT_EQ(list.Add(VariantValue::object(first.get()).get(), textArg("1").get()), S_OK);
    ASSERT_EQ(list.Add(VariantValue::object(second.get()).get(), textArg("2").get()), S_OK);
    ASSERT_EQ(app->cancel(), S_OK);
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: BmApp::cancel: Cancel failed"});
    // Still 1 from the first round: the second master was not reached this time, and the count of
    // 2 below confirms that both entries are still listed.
    EXPECT_EQ(second->cancels, 1);
    list.get_Count(&count);
    EXPECT_EQ(count, 2);
}

// Asks before and after writing a locale to the user's registry key. The written value 00000407
// has eight characters, and its last four give 0407. The changed second answer also shows that the
// value is read on each call and not kept from the first.
TEST_P(ApplicationTree, TheDefaultLanguageIsTheLocalesLastFourCharacters)
{
    BSTR answer = nullptr;
    ASSERT_EQ(app->getDefaultLanguage(&answer), S_OK);
    EXPECT_EQ(taken(answer), "0809");
    reg::RegKey key;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, "Control Panel\\International", key), reg::ERROR_SUCCESS);
    // The length 9 takes in the literal's terminating null, since the size stored with a REG_SZ
    // value counts it. Without the explicit length the string would stop at eight characters.
    const std::string locale("00000407", 9);
    ASSERT_EQ(reg::RegSetValueEx(key, "Locale", reg::REG_SZ, locale.data(), static_cast<std::uint32_t>(locale.size())),
              reg::ERROR_SUCCESS);
    reg::RegCloseKey(key);
    ASSERT_EQ(app->getDefaultLanguage(&answer), S_OK);
    EXPECT_EQ(taken(answer), "0407");
}

// One call has to reach three places: the session's SubsidiaryId, the login object and the objects
// in the top-level list. The login must be set beforehand, as the last part shows by removing it.
TEST_P(ApplicationTree, SetSubsidiaryReachesTheSessionTheLoginAndEveryTopObject)
{
    const ObjectRef<RecordingPeer> login = newPeer();
    ASSERT_EQ(app->putref_login(login.get()), S_OK);
    const ObjectRef<RecordingBusiness> customer = top("Customer");
    const ObjectRef<RecordingBusiness> article = top("Article");
    // Drops whatever was recorded while the two top objects were being made, so the comparison
    // below sees calls from setSubsidiary alone.
    record.calls.clear();
    Bstr subsidiary("S7");
    ASSERT_EQ(app->setSubsidiary(subsidiary.address()), S_OK);
    VariantValue stored;
    ASSERT_EQ(lateBound(session.get(), "SubsidiaryId", DISPATCH_PROPERTYGET, {}, stored.out()), S_OK);
    EXPECT_EQ(textOf(stored.get()), "S7");
    EXPECT_EQ(login->subsidiary, "S7");
    // The expected order is part of the test: Article was made after Customer and is told first,
    // so the list is walked from its end.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"subsidiary:Article:S7", "subsidiary:Customer:S7"}));

    // Without a login object the change fails through the error path.
    ASSERT_EQ(app->putref_login(nullptr), S_OK);
    EXPECT_EQ(numberOf(app->setSubsidiary(subsidiary.address())), 91);
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{91});
}

// Compares the whole file text, so an extra key, a missing key or a changed order fails. The
// application name comes from the test itself; the user, company, client and subsidiary lines come
// from the login and session set up before.
TEST_P(ApplicationTree, SaveWritesTheLoginValuesUnderExplorer)
{
    const ObjectRef<RecordingPeer> login = newPeer();
    ASSERT_EQ(app->putref_login(login.get()), S_OK);
    ObjectRef<IDispatch> info;
    app->get_appInfo(info.out());
    ASSERT_EQ(lateBound(info.get(), "applicationName", DISPATCH_PROPERTYPUT, {textArg("Orders").get()}), S_OK);
    struct Case {
        const char* name;
        bool window;
        std::string section;
    };
    const std::string five = "[Explorer]\nApplication=Orders\nUser=u1\nCompany=000\nClient=c1\nSubsidiary=s0\n";
    // The two cases differ by one line: a main window adds WindowStyle=2 after the five login
    // values.
    for (const Case& each : {Case{"without a main window", false, five},
                             Case{"with a main window", true, five + "WindowStyle=2\n"}}) {
        // Each case writes to its own file, n.ini or w.ini, so the second cannot pass or fail on
        // keys left by the first.
        const std::filesystem::path file = folders->root() / (std::string(each.window ? "w" : "n") + ".ini");
        const ObjectRef<RecordingPeer> window = newPeer();
        ASSERT_EQ(app->putref_theMDIForm(each.window ? window.get() : nullptr), S_OK);
        Bstr name(file.string());
        ObjectRef<IniFile> saved;
        ASSERT_EQ(app->save(name.address(), saved.out()), S_OK) << each.name;
        EXPECT_TRUE(saved) << each.name;
        std::string text = fileText(file);
        // Carriage returns are removed so that the expected text can be written with plain
        // newlines.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        EXPECT_EQ(text, each.section) << each.name;
    }
}

// The address table is replaced by one with other columns than its class expects, while the
// customer table stays as it was. describeCheck answers S_OK for both classes, so a caller has to
// look at the error stack to learn the outcome.
TEST_P(ApplicationTree, DescribeCheckMovesTheFindingsOntoTheStackAndRaisesNothing)
{
    database->exec("DROP TABLE address");
    database->exec("CREATE TABLE address (id INTEGER NOT NULL PRIMARY KEY, classid VARCHAR(20), customer INTEGER, "
                   "street VARCHAR(60), city VARCHAR(60))");
    Bstr name("Address");
    ASSERT_EQ(app->describeCheck(name.address()), S_OK);
    const std::vector<StackEntry> stacked = stackEntries(*app->errorStack());
    ASSERT_FALSE(stacked.empty());
    // Searches for the one text instead of comparing the full list, because the check may stack
    // further findings whose wording can depend on the database.
    EXPECT_NE(std::find_if(stacked.begin(), stacked.end(),
                           [](const StackEntry& e) {
                               return e.text == "The columns of class Address could not be described.";
                           }),
              stacked.end());
    // A class that matches its table adds nothing.
    app->errorStack()->clearAllErrors();
    Bstr customer("Customer");
    ASSERT_EQ(app->describeCheck(customer.address()), S_OK);
    EXPECT_TRUE(stackEntries(*app->errorStack()).empty());
}

// Calls logoff first without a controller, then with one that records what it gets. The answer 7
// can come only from that peer, as the variable starts at 0, and the resize mode 3 must arrive
// unchanged.
TEST_P(ApplicationTree, TheAccessServersCallsReachTheController)
{
    const ObjectRef<RecordingPeer> controller = newPeer();
    std::int32_t answer = 0;
    EXPECT_EQ(numberOf(app->logoff(&answer)), 91) << "no controller yet";
    ASSERT_EQ(app->putref_theApplicationController(controller.get()), S_OK);
    ASSERT_EQ(app->logoff(&answer), S_OK);
    EXPECT_EQ(answer, 7);
    std::int16_t mode = 3;
    ASSERT_EQ(app->resize(&mode), S_OK);
    EXPECT_EQ(controller->resized, std::vector<std::int16_t>{3});
    VARIANT_BOOL no = VARIANT_FALSE;
    ASSERT_EQ(app->allowLaziness(&no), S_OK);
    // Starts at true so that the false read back has to come from the getter, after allowLaziness
    // switched the flag off.
    VARIANT_BOOL lazy = VARIANT_TRUE;
    app->get_lazy(&lazy);
    EXPECT_FALSE(truth(lazy));
}

// Runs terminate twice on the same application. The master's cancel, the log's end and the release
// of the session, active master and explorer are expected in both rounds; the trace of the counts
// depends on having been connected.
TEST_P(ApplicationTree, TerminateEndsTheApplicationAndCleansUpOnlyWhenConnectedAndAsserting)
{
    struct Case {
        const char* name;
        bool connected;
        bool cleansUp;
    };
    for (const Case& each : {Case{"never connected", false, false}, Case{"connected and asserting", true, true}}) {
        // The previous round's terminate took the session away, so each round has to put it back
        // first.
        ASSERT_EQ(app->putref_theBdSession(session.get()), S_OK);
        layerState().isConnected = each.connected;
        layerState().asserting = true;
        const ObjectRef<RecordingPeer> log = newPeer();
        const ObjectRef<RecordingPeer> master = newPeer();
        ASSERT_EQ(app->putref_theLogObject(log.get()), S_OK);
        ASSERT_EQ(layerState().theTransactionList->Add(VariantValue::object(master.get()).get(), textArg("m").get()),
                  S_OK);
        layerState().theActiveMaster = ObjectRef<IDispatch>::share(static_cast<IRecordingPeer*>(master.get()));
        // The temporary peer ends with this statement; from then on the layer's shared reference
        // keeps it alive.
        layerState().theExplorer = ObjectRef<IDispatch>::share(static_cast<IRecordingPeer*>(newPeer().get()));
        // The trace keeps growing across rounds, so the test notes the number of matching lines
        // beforehand and looks for an increase.
        const std::size_t traced = traceLinesWith("bmBaseCount").size();
        ASSERT_EQ(app->terminate(), S_OK) << each.name;
        EXPECT_EQ(master->cancels, 1) << each.name;
        EXPECT_EQ(log->ends, 1) << each.name;
        // Tests both directions at once: the count must rise when cleanup is expected and must not
        // rise when it isn't.
        EXPECT_EQ(traceLinesWith("bmBaseCount").size() > traced, each.cleansUp) << each.name;
        ObjectRef<IDispatch> left;
        app->get_theBdSession(left.out());
        EXPECT_FALSE(left) << each.name;
        EXPECT_FALSE(layerState().theActiveMaster) << each.name;
        EXPECT_FALSE(layerState().theExplorer) << each.name;
        // Lets go of this round's log, so the next round starts with its own peer and a fresh
        // count of ends.
        app->putref_theLogObject(nullptr);
    }
}

// Two top objects differ in who holds them: the test gives up the customer and keeps the article.
// After cleanup the customer is gone from both the top-level list and the lookup by id, while the
// article is the one entry left.
TEST_P(ApplicationTree, CleanupCleansTheTopNodesLastFirstAndTracesTheCounts)
{
    ObjectRef<RecordingBusiness> customer = top("Customer");
    const ObjectRef<RecordingBusiness> kept = top("Article");
    // The id is copied out first, since the customer can't be asked for it once its reference is
    // gone.
    Bstr id(customer->objectId());
    // Drops the test's own reference; while it is held, the customer would survive cleanup just as
    // the article does.
    customer.reset();
    ASSERT_EQ(app->cleanup(), S_OK);
    std::int32_t count = 0;
    topLevel()->get_Count(&count);
    EXPECT_EQ(count, 1) << "the base the application still holds stays";
    ObjectRef<IDispatch> found;
    ASSERT_EQ(app->getBmObject(id.address(), found.out()), S_OK);
    EXPECT_FALSE(found);
    EXPECT_FALSE(traceLinesWith("bmBaseCount            : ").empty());
}

// Runs each test above once per database, with databaseName supplying the last part of the test's
// name, such as SQLite. Without a PostgreSQL connection the fixture skips those runs.
INSTANTIATE_TEST_SUITE_P(Databases, ApplicationTree,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL), databaseName);

}  // namespace
