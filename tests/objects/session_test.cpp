/*
 * Runs a session core against a real SQLite or PostgreSQL database and checks what it leaves in
 * memory, in the status queue and in the fwsession table. Each test takes a core from newCore(),
 * connects it through the fixture and then reads the table through the TestDatabase rather than
 * through the core. The cores share one TestObjects, whose public fields a test sets to provoke
 * lost id races, remaining locks or a failing key lookup. The currentSession global follows the
 * newest core, so tests with two cores have to watch which one is current.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "automation/bstr.h"
#include "foundation/current_session.h"
#include "foundation/status.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/metadata_support.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "objects_support.h"
#include "odbc/odbc_support.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

// The session's services with a lock check of the test's choosing, and a
// second writer that takes the session id this core computed, for the
// first `races` attempts. On SQLite the core's transaction holds the write
// lock from its start: the writer gives up at once (busy timeout 1 ms) and
// counts as locked out.
class TestObjects : public NBaSessionObjects {
public:
    // Lets the real lookup choose the id first and then tries to insert a row with that id, so the
    // core's own insert comes second. Returning the real result unchanged keeps the core unaware
    // of the race.
    std::int32_t fillWithNextFreeKey(NBaSession& session, NBwClass& object) override
    {
        // Reports failure without calling the base, so neither a key is filled in nor a race used
        // up.
        if (failNextKey) return 0;
        const std::int32_t result = NBaSessionObjects::fillWithNextFreeKey(session, object);
        if (result == 1 && races > 0) {
            // An attempt counts even if the writer is locked out. With races = 2 on SQLite, the
            // first attempt is locked out, the core's insert succeeds, and one race stays unused.
            --races;
            const std::int32_t id = object.getClassData()->getInt32(object.getClassDesc()->getAttrIndex("sessionid"));
            const std::string insert = "INSERT INTO \"fwsession\" (\"sessionid\") VALUES (" + std::to_string(id) + ")";
            if (database->kind() == TestDatabase::SQLite) {
                if (database->tryExec(insert, ";Timeout=1") != SQL_SUCCESS) ++lockedOut;
            } else {
                // The row is in place before the core inserts the same id, so that insert fails
                // and the core has to ask for another key.
                database->exec(insert);
            }
        }
        return result;
    }
    // Decides whether a core deletes its session row when destroyed: false removes the row, true
    // keeps it.
    bool hasLocks(NBaSession&) override { return locks; }
    // Records the master id before forwarding, so the real behaviour stays and a test can compare
    // the exact sequence of calls.
    void setMaster(NBaSession& session, NBwClass& object, std::int32_t masterId) override
    {
        masters.push_back(masterId);
        NBaSessionObjects::setMaster(session, object, masterId);
    }

    std::vector<std::int32_t> masters;

    TestDatabase* database = nullptr;
    int races = 0;
    int lockedOut = 0;
    bool locks = false;
    bool failNextKey = false;
};

// Answers a default request with a text built from both arguments, so a test can see which class
// and attribute names reached it. The return value 1 is what callVbHook passes on.
class CallBack : public NBaCallBackObject {
public:
    std::int32_t evalDefault(const std::string& className, const std::string& attributeName, std::string& text,
                             std::int32_t, bool&) override
    {
        text = "from " + className + "." + attributeName;
        return 1;
    }
};

// A fresh database of the test's kind after the framework script, the
// built-in dictionaries parsed and the command functions installed.
class SessionTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        std::string messages;
        ASSERT_TRUE(loadSessionDictionaries(messages)) << messages;
        // Built here rather than in the constructor because the kind comes from the test parameter
        // and an unavailable database has to skip the test. The skip leaves SetUp at once, so the
        // script, the trace and the connect string are not touched.
        database.emplace(GetParam());
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript(isSqlite() ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        settings.traceToFile();
        // The pointer refers into the optional, so it can be taken only after emplace and would
        // dangle after another one.
        objects.database = &*database;
        connectString = database->getConnectString();
    }
    void TearDown() override
    {
        // Cores go first: destroying one may still delete its session row and use its classes,
        // which needs the dictionaries. This also runs after a skipped SetUp, when the list is
        // simply empty.
        cores.clear();
        releaseSessionDictionaries();
    }

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }
    // A new core, current while the test runs.
    NBaSession& newCore()
    {
        cores.push_back(std::make_unique<NBaSession>(nullptr, &objects));
        // The newest core becomes current, replacing an earlier one that may still be alive. A
        // test that goes back to an older core has to set currentSession itself.
        currentSession = cores.back().get();
        cores.back()->setLanguages({frameworkSeedLanguage});
        return *cores.back();
    }
    // Passes the fixture's connect string and leaves the data source name empty, so changes to
    // connectString must be made before this call.
    void connect(NBaSession& core, const std::string& company = "000", const std::string& owner = "")
    {
        core.connect(company, "", "", owner, "", "", connectString);
    }
    // Destroys the core (newest first order is not needed).
    void destroy(NBaSession& core)
    {
        for (auto it = cores.begin(); it != cores.end(); ++it) {
            if (it->get() == &core) {
                // Erasing destroys the core, so the caller's reference dangles afterwards. The
                // loop must stop here because the erase invalidates the iterator.
                cores.erase(it);
                break;
            }
        }
    }
    std::string query(const std::string& sql) { return database->queryText(sql); }
    // Gives the number of session rows as text, not the ids themselves.
    std::string sessionIds() { return query("SELECT COUNT(*) FROM \"fwsession\""); }
    // The first parameter of the newest status (the text of a 10000).
    static std::string newestText(NBaSession& core)
    {
        const NBaStatusPtrList& list = core.statusQueue().getStatuses();
        // The newest status sits at the head of the list. An empty queue gives an empty string,
        // which keeps this usable as a failure message.
        NBaStatusPtrList::Position pos = list.getHeadPosition();
        if (pos == nullptr) return std::string();
        const SPtr<NBaStatus>& status = list.getNext(pos);
        return status->getParameterCount() > 0 ? status->getParameter(0) : status->getText();
    }
    // Whether a status of the id names the text as a parameter.
    static bool raisedWith(NBaSession& core, std::int32_t id, const std::string& parameter)
    {
        const NBaStatusPtrList& list = core.statusQueue().getStatuses();
        NBaStatusPtrList::Position pos = list.getHeadPosition();
        while (pos != nullptr) {
            const SPtr<NBaStatus>& status = list.getNext(pos);
            // The top bit of the code is masked off, so a status matches its message id whether or
            // not that bit is set. The continue cannot loop forever, since getNext has already
            // moved pos.
            if ((status->getCode() & 0x7FFFFFFFu) != static_cast<std::uint32_t>(id)) continue;
            for (const std::string& p : status->getParameters())
                if (p == parameter) return true;
        }
        return false;
    }

    // A write of a SQLite connection whose snapshot is older than another
    // connection's commit waits for the driver's busy timeout before it
    // fails; the race tests keep that short.
    void shortBusyTimeout()
    {
        if (isSqlite()) connectString += ";Timeout=200";
    }

    odbctest::TestSettings settings;
    std::optional<TestDatabase> database;
    std::string connectString;
    TestObjects objects;
    // Declared after database and objects, so the cores are destroyed before both even without
    // TearDown. Each core holds a plain pointer to objects.
    std::vector<std::unique_ptr<NBaSession>> cores;
    ScopedCurrentSession current{nullptr};
};

// Runs each test once per database kind and puts the kind's name into the test name in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Databases, SessionTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(SessionTest, ConstructionValues)
{
    NBaSession& core = newCore();
    for (std::int32_t i = VxContainerPoolSize; i < VxStatisticsLastEntry; ++i)
        EXPECT_EQ(core.getStatistic(static_cast<VxStatistics>(i)), 0u) << i;
    EXPECT_EQ(core.statusQueue().getCapacity(), 30);
    EXPECT_EQ(core.totalScrollWindowSize, 400);
    EXPECT_EQ(core.refScrollWindowSize, 20);
    EXPECT_EQ(core.nrOfCursorsOnContainer, 2);
    EXPECT_EQ(core.getMasterId(), -1);
    EXPECT_EQ(core.getBwSessionId(), -1);
    EXPECT_EQ(core.getDbConnection(), nullptr);

    std::string text = "unchanged";
    bool failed = false;
    // With no callback object pushed the hook returns 0 and must leave the text as it was.
    EXPECT_EQ(core.callVbHook("attr", text, 1, failed), 0);
    EXPECT_EQ(text, "unchanged");

    // Stopping without a started session returns 0. After a start it returns 1 and puts both ids
    // back to -1.
    EXPECT_EQ(core.stopBwSession(), 0);
    core.startBwSession(3, 7);
    EXPECT_EQ(core.getMasterId(), 3);
    EXPECT_EQ(core.stopBwSession(), 1);
    EXPECT_EQ(core.getMasterId(), -1);
    EXPECT_EQ(core.getBwSessionId(), -1);

    core.pushCallBackObject(SPtr<NBaCallBackObject>(new CallBack()));
    EXPECT_EQ(core.callVbHook("Cls", "attr", text, 1, failed), 1);
    EXPECT_EQ(text, "from Cls.attr");
    // The form without a class name hands the callback an empty one, hence nothing before the dot.
    EXPECT_EQ(core.callVbHook("attr", text, 1, failed), 1);
    EXPECT_EQ(text, "from .attr");
    core.popCallBackObject();
    EXPECT_EQ(core.getCallBackCount(), 0u);

    core.countStatistic(VxTotalFixedScrollObjects);
    core.countStatistic(VxTotalObjects);
    EXPECT_EQ(core.getStatistic(VxTotalFixedScrollObjects), 1u);
    EXPECT_EQ(core.getStatistic(VxTotalObjects), 1u);
    EXPECT_EQ(core.getStatistic(VxTotalContainerAccesses), 0u);

    core.addUndoRecord(NBaUndoRecord::Undelete, SPtr<NBwClass>());
    core.addUndoRecord(NBaUndoRecord::RestoreValue, SPtr<NBwClass>(), 3, SPtr<NBwData>());
    core.addDelayedAction(NBaUndoRecord::DelayedDelete, SPtr<NBwClass>());
    // Undo records are added at the front, so the RestoreValue added second comes first. The
    // delayed action goes to a list of its own and does not raise this count to 3.
    ASSERT_EQ(core.getUndoList().size(), 2u);
    EXPECT_EQ(core.getUndoList().front()->kind, NBaUndoRecord::RestoreValue);
    EXPECT_EQ(core.getUndoList().front()->attrIndex, 3);
    EXPECT_EQ(core.getDelayedList().size(), 1u);
}

TEST_P(SessionTest, ConnectWritesTheSessionRowWithTheNextId)
{
    // Seeds the highest id, so the expected ids follow from it: 41 is taken, the first core gets
    // 42 and the second 43.
    database->exec("INSERT INTO \"fwsession\" (\"sessionid\") VALUES (41)");
    NBaSession& first = newCore();
    ASSERT_EQ(raisedBy([&] { connect(first); }), 0) << newestText(first);
    EXPECT_EQ(first.getDatabaseType(), 0);
    EXPECT_EQ(first.getSessionId(), 42);
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = 42 AND \"startdate\" IS NOT NULL AND "
                    "\"starttime\" IS NOT NULL"),
              "1");
    EXPECT_EQ(first.getDummyTable(), "fwdummy");
    EXPECT_FALSE(first.getDbConnection()->isInTransaction());

    NBaSession& second = newCore();
    ASSERT_EQ(raisedBy([&] { connect(second); }), 0) << newestText(second);
    EXPECT_EQ(second.getSessionId(), 43);

    // Without locks the row goes with its core.
    destroy(second);
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = 43"), "0");
    // The second core was current until it was destroyed. Making the first current again lets the
    // check below show that a core clears currentSession when it goes.
    currentSession = &first;
    objects.locks = true;
    destroy(first);
    EXPECT_EQ(currentSession, nullptr);
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = 42"), "1");
    EXPECT_NE(settings.trace().find("NBaSession::destroy(): session has remaining locks, session record kept!"),
              std::string::npos);
}

TEST_P(SessionTest, ConnectFailures)
{
    {
        NBaSession& core = newCore();
        EXPECT_EQ(raisedBy([&] { connect(core, "999"); }), VxMsgImproperCompanyId);
        EXPECT_TRUE(raisedWith(core, VxMsgImproperCompanyId, "999"));
    }
    {
        NBaSession& core = newCore();
        // An empty connect string with a data source name makes the connect go by that name, which
        // must then appear in the status.
        EXPECT_EQ(raisedBy([&] { core.connect("000", "", "qyx_no_such_source", "", "", "", ""); }),
                  VxMsgCannotConnect);
        EXPECT_TRUE(raisedWith(core, VxMsgCannotConnect, "qyx_no_such_source"));
        EXPECT_EQ(core.getDbConnection(), nullptr);
        EXPECT_NE(settings.trace().find("Can't connect to database"), std::string::npos);
    }
    // Names that would change the SQL are refused before anything connects.
    struct Case {
        const char* company;
        const char* owner;
        std::int32_t id;
        const char* named;
    } cases[] = {
        {"000", "sa\"les", VxMsgImproperName, "sa\"les"},
        {"000", "a b", VxMsgImproperName, "a b"},
        {"0\"1", "", VxMsgImproperCompanyId, "0\"1"},
        {"0$1", "", VxMsgImproperCompanyId, "0$1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        NBaSession& core = newCore();
        EXPECT_EQ(raisedBy([&] { connect(core, c.company, c.owner); }), c.id);
        EXPECT_TRUE(raisedWith(core, c.id, c.named));
        // A null connection shows that the name was refused before connecting, not by the
        // database.
        EXPECT_EQ(core.getDbConnection(), nullptr);
    }
    // The failed cores are still alive here, so the zero means that no row was written, not that a
    // destructor removed it.
    EXPECT_EQ(sessionIds(), "0");
}

TEST_P(SessionTest, TheOneRowTableMustHoldExactlyOneRow)
{
    for (const char* change : {"DELETE FROM \"fwdummy\"", "INSERT INTO \"fwdummy\" (\"fwdummy\") VALUES ('Y')"}) {
        SCOPED_TRACE(change);
        // Each round starts again from exactly one row. The first change then leaves none and the
        // second leaves two, so both sides of the check are covered.
        database->exec("DELETE FROM \"fwdummy\"");
        database->exec("INSERT INTO \"fwdummy\" (\"fwdummy\") VALUES ('X')");
        database->exec(change);
        NBaSession& core = newCore();
        EXPECT_EQ(raisedBy([&] { connect(core); }), VxMsgAlien);
        EXPECT_EQ(newestText(core), "Check on NFwDummy table failed.");
        // The session row stays committed.
        EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = " +
                        std::to_string(core.getSessionId())),
                  "1");
    }
}

TEST_P(SessionTest, ARacingInsertOfTheSameIdIsMadeGood)
{
    shortBusyTimeout();
    NBaSession& core = newCore();
    // On PostgreSQL ids 1 and 2 are lost to the other writer and the third attempt gets 3, which
    // leaves three rows. On SQLite the first attempt already succeeds with id 1.
    objects.races = 2;
    ASSERT_EQ(raisedBy([&] { connect(core); }), 0) << newestText(core);
    if (isSqlite()) {
        // Nobody else writes while the core's transaction runs.
        EXPECT_EQ(objects.lockedOut, 1);
        EXPECT_EQ(core.getSessionId(), 1);
        EXPECT_EQ(sessionIds(), "1");
    } else {
        EXPECT_EQ(core.getSessionId(), 3);
        EXPECT_EQ(sessionIds(), "3");
    }
    // Lost races are an expected part of connecting, so their SQL errors must not stay in the
    // status queue.
    EXPECT_FALSE(odbctest::anyStatusHolds(core, "Sql Error"));
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());
}

TEST_P(SessionTest, FiveRacesInARowFailTheConnect)
{
    if (isSqlite())
        GTEST_SKIP() << "On SQLite a session's transaction holds the write lock: no racing insert gets in "
                        "(ARacingInsertOfTheSameIdIsMadeGood)";
    shortBusyTimeout();
    NBaSession& core = newCore();
    // Uses up all the attempts the connect makes: ids 1 to 5 go to the other writer and remain as
    // the five rows counted at the end.
    objects.races = 5;
    EXPECT_EQ(raisedBy([&] { connect(core); }), VxMsgAlien);
    EXPECT_EQ(newestText(core), "Couldn't insert session 'record'.");
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());
    // Starting and rolling back a transaction shows that the connection is still usable after the
    // failed inserts.
    EXPECT_EQ(core.getDbConnection()->startTrans(), 1);
    EXPECT_EQ(core.getDbConnection()->rollbackTrans(), 1);
    EXPECT_EQ(sessionIds(), "5");
}

TEST_P(SessionTest, ResetWritesANewRowUnderANewId)
{
    NBaSession& core = newCore();
    ASSERT_EQ(raisedBy([&] { connect(core); }), 0) << newestText(core);
    const std::int32_t oldId = core.getSessionId();
    NBwClPool* oldPool = &core.getPool();
    const std::int32_t poolSize = oldPool->getSize();
    ASSERT_GT(poolSize, 0);
    // Pending work is ended first.
    ASSERT_EQ(core.getDbConnection()->startTrans(), 1);
    ASSERT_EQ(raisedBy([&] { core.reset(); }), 0) << newestText(core);
    // The new id differs although the old row is gone afterwards.
    EXPECT_NE(core.getSessionId(), oldId);
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = " + std::to_string(oldId)), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = " +
                    std::to_string(core.getSessionId())),
              "1");
    EXPECT_EQ(sessionIds(), "1");
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());
    EXPECT_EQ(core.getDbConnection()->startTrans(), 1);
    EXPECT_EQ(core.getDbConnection()->rollbackTrans(), 1);
    EXPECT_EQ(core.getMasterId(), -1);
    // The old record went under a master of its own; the class pool is new.
    EXPECT_EQ(objects.masters, std::vector<std::int32_t>{-2});
    EXPECT_EQ(core.getPool().getSize(), 1);
    EXPECT_EQ(core.getPool().getClassName(0), "NFwSession");

    // A reset that fails leaves no transaction open.
    objects.failNextKey = true;
    EXPECT_EQ(raisedBy([&] { core.reset(); }), VxMsgAlien);
    EXPECT_EQ(newestText(core), "Couldn't get a next free sessionId.");
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());
}

TEST_P(SessionTest, StatusesLiteralsAndDriverInformation)
{
    NBaSession& core = newCore();
    ASSERT_EQ(raisedBy([&] { connect(core); }), 0) << newestText(core);

    createStatus(1, VxMsgBadClassName, "A");
    createTextStatus("Mine", "first");
    createTextStatus("Mine", "second");
    // Removes both statuses under that key, so index 0 below is the class name status created
    // before them.
    core.ignoreStatus("Mine");
    std::string key;
    std::int32_t severity = 0;
    std::string title;
    std::string text;
    std::string helpId;
    std::uint32_t code = 0;
    std::vector<std::string> parameters;
    EXPECT_EQ(core.takeStatus(0, key, severity, title, text, helpId, code, parameters),
              core.statusQueue().getCallNumber());
    EXPECT_EQ(key, "FW:10064");
    EXPECT_EQ(parameters, std::vector<std::string>{"A"});
    // Taking a status removes it. With the queue now empty the call returns 0 instead of a call
    // number.
    EXPECT_EQ(core.takeStatus(0, key, severity, title, text, helpId, code, parameters), 0u);
    EXPECT_THROW(
        {
            createStatus(1, VxMsgBadClassName, "B");
            core.raiseLastStatus();
        },
        NBaException);

    const SPtr<NBwClass> company = core.getCompany();
    const std::int32_t idIndex = company->getClassDesc()->getAttrIndex("companyid");
    // A quote inside the value has to be doubled in the SQL literal: 0'1 becomes '0''1'. The
    // numeric session id below comes out without quotes.
    company->getClassData()->setText(idIndex, "0'1");
    EXPECT_EQ(core.valueAsSqlText(company->getClassData()->getValue(idIndex)), "'0''1'");
    const SPtr<NBwClass> record = core.getSessionRecord();
    EXPECT_EQ(core.valueAsSqlText(record->getClassData()->getValue(record->getClassDesc()->getAttrIndex("sessionid"))),
              std::to_string(core.getSessionId()));

    VARIANT value;
    VariantInit(&value);
    std::string state;
    EXPECT_TRUE(SQL_SUCCEEDED(core.sqlGetInfo(SQL_DBMS_NAME, value, state)));
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(utf8FromBstr(value.bstrVal), isSqlite() ? "SQLite" : "PostgreSQL");
    // Frees the string that sqlGetInfo put into the variant, which the caller owns.
    VariantClear(&value);

    // The driver may accept or refuse the row limit, so the test compares the return code with the
    // connection's last one instead of expecting success. The core's own limit is 1 either way.
    const SQLRETURN rc = core.setDebugMaxRows();
    EXPECT_EQ(core.getDbConnection()->getLastRetCode(), rc);
    EXPECT_EQ(core.getDebugRowLimit(), 1);
}

TEST_P(SessionTest, TableNames)
{
    NBaSession& plain = newCore();
    ASSERT_EQ(raisedBy([&] { connect(plain); }), 0) << newestText(plain);
    // The second argument picks the form: 1 gives the quoted name, 0 the bare one, and 2 an empty
    // string.
    EXPECT_EQ(plain.getTableName("fwlock", 1), "\"fwlock\"");
    EXPECT_EQ(plain.getTableName("fwlock", 0), "fwlock");
    EXPECT_EQ(plain.getTableName("fwlock", 2), "");
    // The first percent sign is replaced by the company id 000, while the second stays as it is.
    EXPECT_EQ(plain.getTableName("orders%x%", 0), "orders000x%");
    EXPECT_EQ(plain.getLiteralQuote(), "'");
    // Must happen before the tables move: this core has no owner and deletes its row from
    // fwsession under the unqualified name.
    destroy(plain);

    // The tables the connect reads and writes, in the schema of the owner.
    if (!isSqlite()) {
        database->exec("CREATE SCHEMA sales");
        for (const char* table : {"fwcompany", "fwsession", "fwdummy"})
            database->exec(std::string("ALTER TABLE \"") + table + "\" SET SCHEMA sales");
    }
    NBaSession& core = newCore();
    ASSERT_EQ(raisedBy([&] { connect(core, "000", "sales"); }), 0) << newestText(core);
    // SQLite has no table owners.
    EXPECT_EQ(core.getTableName("fwlock", 1), isSqlite() ? "\"fwlock\"" : "\"sales\".\"fwlock\"");
    // The bare form leaves the owner out even when the session has one.
    EXPECT_EQ(core.getTableName("fwlock", 0), "fwlock");
}

}  // namespace
}  // namespace objtest
