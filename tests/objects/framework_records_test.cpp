// The framework classes' rows as the session core uses them: the company's
// physical table names, the message texts, the lock records and the
// session's lock question, the subsidiary ids of a class and the access
// explorer's answers, on SQLite and PostgreSQL.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dictionary/manager.h"
#include "explorer_double.h"
#include "foundation/current_session.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/domain.h"
#include "metadata/sel_info.h"
#include "objects/access.h"
#include "objects/confirm.h"
#include "objects/container_pool.h"
#include "objects/framework_classes.h"
#include "objects/object_locks.h"
#include "objects/object_pool.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "objects_support.h"
#include "odbc/odbc_support.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

// The application classes of the tests.
const char* const applicationClasses = R"(
QYX Sub { TABLE sub; NOCLASSID; SINGLELEVELSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX SubOther { TABLE subother; NOCLASSID; SINGLELEVELSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Acc { TABLE acc; NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; } ATTR a { DOMAIN PDomInt32; } ATTR b { DOMAIN PDomInt32; }
    ATTR c { DOMAIN PDomInt32; } }
QYX AccChild { PARENT Acc; TABLE accchild; NOCLASSID; TABLEOWNER; ATTR d { DOMAIN PDomInt32; } }
QYX Denied { TABLE denied; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } ATTR a { DOMAIN PDomInt32; } }
QYX DeniedChild { PARENT Denied; TABLE deniedchild; NOCLASSID; TABLEOWNER; ATTR d { DOMAIN PDomInt32; } }
QYX Ord { TABLE ord; NOCLASSID; LOCKBYSELF; ATTR id { KEY; DOMAIN PDomInt32; } ATTR v { DOMAIN PDomInt32; }
    REF lines { QYX Line; CONTAINER; EMBEDDED; FROM id TO ordid; } }
QYX Line { TABLE line; NOCLASSID; LOCKBYPARENT; ATTR ordid { KEY; DOMAIN PDomInt32; } ATTR nr { KEY; DOMAIN PDomInt32; } }
QYX OrdCopy { TABLE ord; NOCLASSID; LOCKBYSELF; ATTR id { KEY; DOMAIN PDomInt32; } ATTR v { DOMAIN PDomInt32; } }
QYX Loose { TABLE ord; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Evil { TABLE @evil; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
)";

// ODBC calls that, once armed, read a message while the connection
// executes a statement: a read during a read.
class ReadingCalls : public odbctest::FaultyCalls {
public:
    // The session is taken out of the field before the nested read, so one arming gives one nested
    // read, and a statement caused by that read could not start another. The outer statement then
    // runs as usual.
    SQLRETURN execute(SQLHSTMT stmt) override
    {
        if (session != nullptr) {
            NBaSession* reader = session;
            session = nullptr;
            nestedResult = NFwStatusInfo::getStatusInfo(reader, "FW:10064", nestedSeverity, nestedTitle, nestedText,
                                                        nestedHelpId);
        }
        return FaultyCalls::execute(stmt);
    }

    NBaSession* session = nullptr;
    // These start values differ from what a completed read leaves, so a test can tell an output
    // that the nested read wrote from one it left alone.
    std::int32_t nestedResult = -1;
    std::int32_t nestedSeverity = 7;
    std::string nestedTitle = "untouched";
    std::string nestedText = "untouched";
    std::string nestedHelpId = "untouched";
};

// Runs each test on both databases. SetUp loads the dictionaries, creates the framework tables and
// stores company 001; a test then opens sessions with connected(), which share one calls object
// and one trace. The fixture owns the sessions, so the references its helpers return are good
// until destroy() or TearDown().
class FrameworkRecordsTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        std::string messages;
        ASSERT_TRUE(loadSessionDictionaries(messages, applicationClasses)) << messages;
        database.emplace(GetParam());
        // A skip returns from SetUp with the dictionaries already loaded. GoogleTest still calls
        // TearDown then, which releases them, so TearDown has to cope with a fixture that has no
        // tables and no sessions.
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript(isSqlite() ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->exec("INSERT INTO \"fwcompany\" (\"companyid\", \"description\") VALUES ('001', 'First')");
        settings.traceToFile();
    }
    void TearDown() override
    {
        // The sessions go first, while the access cache they ask, the dictionaries and the
        // database they are connected to still exist.
        cores.clear();
        access.reset();
        if (explorer != nullptr) releaseExplorer(explorer);
        // An invalid moment: lock times from the local time again.
        qyx::platform::DateTime localTime;
        localTime.SetStatus(qyx::platform::DateTime::invalid);
        // The clock is static, so a time fixed by one test would otherwise reach the lock records
        // of the tests that run after it.
        NFwLock::setClock(localTime);
        releaseSessionDictionaries();
    }

    bool isSqlite() const { return GetParam() == TestDatabase::SQLite; }
    // A new core, current, reading messages in the seed language.
    NBaSession& newCore(NBaAccess** holder = nullptr)
    {
        // The vector holds pointers, so a reference returned for an earlier session stays good
        // when a later one makes the vector grow.
        cores.push_back(std::make_unique<NBaSession>(holder));
        // The newest session becomes the current one. A test with several sessions has to set
        // current back before it acts for an older one.
        currentSession = cores.back().get();
        cores.back()->setLanguages({frameworkSeedLanguage});
        return *cores.back();
    }
    NBaSession& connected(const std::string& company = "001", const std::string& subsidiary = "",
                          NBaAccess** holder = nullptr)
    {
        NBaSession& core = newCore(holder);
        // Set ahead of connect, so that the statements of connecting pass through the same calls.
        // All connected sessions of a test share this object, and its list of executed statements
        // covers them together.
        core.setOdbcCalls(calls);
        core.connect(company, subsidiary, "", "", "", "", database->getConnectString());
        return core;
    }
    void destroy(NBaSession& core)
    {
        // Ends one session in the middle of a test by dropping its owner. The caller's reference
        // dangles afterwards, so ids needed later must be copied before the call.
        for (auto it = cores.begin(); it != cores.end(); ++it) {
            if (it->get() == &core) {
                cores.erase(it);
                return;
            }
        }
    }
    std::string query(const std::string& sql) { return database->queryText(sql); }
    // Whether a status of the id carries exactly these parameters.
    static bool queuedWith(NBaSession& core, std::int32_t id, const std::vector<std::string>& parameters)
    {
        const NBaStatusPtrList& list = core.statusQueue().getStatuses();
        NBaStatusPtrList::Position pos = list.getHeadPosition();
        while (pos != nullptr) {
            const SPtr<NBaStatus>& status = list.getNext(pos);
            // The top bit of a code is left out of the comparison: 0x80002740 counts as message
            // 10048, which is 0x2740. The whole queue is searched, so a status left by an earlier
            // call matches too; tests that need the latest call compare call numbers as well.
            if ((status->getCode() & 0x7FFFFFFFu) == static_cast<std::uint32_t>(id) &&
                status->getParameters() == parameters)
                return true;
        }
        return false;
    }
    // How many statements sent to the driver hold the text.
    int executedHolding(const std::string& text) const
    {
        int n = 0;
        // Counts statements, not occurrences: a statement that holds the text twice adds one. The
        // list is not emptied between the cases of a test, so a count covers the test from its
        // start.
        for (const std::string& statement : calls.executed) n += statement.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool traced(const std::string& text) const { return settings.trace().find(text) != std::string::npos; }

    odbctest::TestSettings settings;
    std::optional<TestDatabase> database;
    ReadingCalls calls;
    std::vector<std::unique_ptr<NBaSession>> cores;
    ScopedCurrentSession current{nullptr};
    std::unique_ptr<NBaAccess> access;
    // A session is given the address of this slot, not the cache. A cache put here after the
    // session was made is therefore the one it asks, and a null slot means access is not checked.
    NBaAccess* accessSlot = nullptr;
    IDispatch* explorer = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Databases, FrameworkRecordsTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

// ---- Company and physical table names ----

TEST_P(FrameworkRecordsTest, PercentNamesTakeTheCompanyId)
{
    NBaSession& core = connected();
    // The first "%" alone gives way to the company id, so "a%b%" becomes "a001b%" and its second
    // sign stays. A second argument of 1 asks for the same name between identifier quotes.
    const struct {
        const char* logical;
        const char* physical;
    } cases[] = {
        {"orders%", "orders001"},
        {"a%b%", "a001b%"},
        {"plain", "plain"},
        {"%", "001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logical);
        EXPECT_EQ(core.getTableName(c.logical, 0), c.physical);
        EXPECT_EQ(core.getTableName(c.logical, 1), std::string("\"") + c.physical + "\"");
    }

    // The unread company of an empty id: no id, names without "%" as they are.
    const std::int32_t describedBind = core.getDbConnection()->getDescribedBind();
    SPtr<NBwClass> unread;
    NFwCompany::find(core, "", unread);
    auto* company = dynamic_cast<NFwCompany*>(unread.get());
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->getCompanyId(), "");
    EXPECT_EQ(company->getPhysTableName("plain"), "plain");
    EXPECT_EQ(company->getPhysTableName("orders%"), "orders");
    // The value was taken before the find of the empty id; the find has to leave this setting of
    // the connection as it met it.
    EXPECT_EQ(core.getDbConnection()->getDescribedBind(), describedBind);

    SPtr<NBwClass> missing;
    // Unlike the empty id, which yields a usable object, an id without a row leaves the pointer
    // null and tells of it in the trace.
    NFwCompany::find(core, "777", missing);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(traced("Cannot find company 777"));
}

TEST_P(FrameworkRecordsTest, AtNamesComeFromTheTableMapReadOncePerCompany)
{
    database->exec("INSERT INTO \"fwcompanytablemap\" (\"companyid\", \"logtablename\", \"phystablename\") VALUES "
                   "('001', 'orders', 'ord_001')");
    database->exec("INSERT INTO \"fwcompanytablemap\" (\"companyid\", \"logtablename\", \"phystablename\") VALUES "
                   "('001', 'items', 'it%_001')");
    // The same logical name for another company. If the map were read without regard to the
    // company, "@orders" could come out as ord_000.
    database->exec("INSERT INTO \"fwcompanytablemap\" (\"companyid\", \"logtablename\", \"phystablename\") VALUES "
                   "('000', 'orders', 'ord_000')");
    NBaSession& core = connected();
    auto* company = dynamic_cast<NFwCompany*>(core.getCompany().get());
    ASSERT_NE(company, nullptr);
    // Connecting does not read the table map. The first "@" name does, which is why this flag is
    // checked before and after the lookups.
    EXPECT_FALSE(company->hasTableMapRows());

    EXPECT_EQ(core.getTableName("@orders", 0), "ord_001");
    EXPECT_EQ(core.getTableName("@orders", 1), "\"ord_001\"");
    // Stored as it is: no "%" rule on a mapped name.
    EXPECT_EQ(core.getTableName("@items", 0), "it%_001");
    EXPECT_TRUE(company->hasTableMapRows());
    // One query of the company's rows, its id written as a literal; its
    // container is the session's.
    EXPECT_EQ(executedHolding("'001'"), 1);
    EXPECT_EQ(core.getContainerPool().getContainerCount(), 1);

    // A row stored since is read by its key; without a row 10032.
    database->exec("INSERT INTO \"fwcompanytablemap\" (\"companyid\", \"logtablename\", \"phystablename\") VALUES "
                   "('001', 'later', 'later_001')");
    // The row was stored outside the session after its reads had begun, so the session needs a
    // fresh view to find it. The rows already held are not queried again: the count of literals
    // below is still 1.
    core.refresh();
    EXPECT_EQ(core.getTableName("@later", 0), "later_001");
    EXPECT_EQ(raisedBy([&] { core.getTableName("@nothing", 0); }), VxMsgGetObjectFailed);
    EXPECT_EQ(executedHolding("'001'"), 1);

    // Another company object reads its own rows.
    SPtr<NBwClass> again;
    NFwCompany::find(core, "001", again);
    ASSERT_TRUE(again);
    // Reading the map once is a rule of the company object, not of the session. This second object
    // for 001 sends a query of its own, and the count goes to 2.
    EXPECT_EQ(dynamic_cast<NFwCompany&>(*again).getPhysTableName("@orders"), "ord_001");
    EXPECT_EQ(executedHolding("'001'"), 2);
}

TEST_P(FrameworkRecordsTest, AStoredPhysicalNameThatIsNoNameIsRefused)
{
    // Placed between identifier quotes as it stands, this name would end the quoted part at its
    // own quote and start a second statement. The refusal carries the whole name as its parameter.
    const std::string evil = "x\"; DROP TABLE t--";
    database->exec("INSERT INTO \"fwcompanytablemap\" (\"companyid\", \"logtablename\", \"phystablename\") VALUES "
                   "('001', 'evil', 'x\"; DROP TABLE t--')");
    NBaSession& core = connected();
    EXPECT_EQ(raisedBy([&] { core.getTableName("@evil", 1); }), VxMsgImproperName);
    EXPECT_TRUE(queuedWith(core, VxMsgImproperName, {evil}));
    // A read of a class stored under that name sends nothing.
    const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("Evil");
    // The descriptor keeps the logical name; the mapping happens when a statement is built. That
    // is why fetching the descriptor succeeds and the read further down is what raises.
    ASSERT_EQ(desc->getTable(), "@evil");
    SPtr<NBwKey> key;
    desc->newKey(key);
    key->getValue(0)->setText("1");
    SPtr<NBwClassData> row;
    EXPECT_EQ(raisedBy([&] { core.getDbConnection()->getObjById(key, 0, row); }), VxMsgImproperName);
    EXPECT_EQ(executedHolding("DROP TABLE"), 0);

    // What may stand between identifier quotes, and what may not.
    const struct {
        // The length limit is 128 characters, not bytes: 127 letters and one two-byte letter are
        // 129 bytes and pass, while 129 letters fail. The names are std::string with a given
        // length where needed, because one of them holds a zero byte that would end a C string
        // after "nul".
        std::string name;
        bool proper;
    } cases[] = {
        {"a001b%", true},
        {"with space-and.dot", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {std::string(128, 'n'), true},
        {std::string(127, 'n') + "\xC3\xA9", true},
        {std::string(129, 'n'), false},
        {"a\"b", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"del\x7F", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // raisedBy gives 0 when the call raises nothing, so a proper name is expected to give 0.
        EXPECT_EQ(raisedBy([&] { NFwCompany::checkPhysTableName(c.name, '"'); }), c.proper ? 0 : VxMsgImproperName);
    }
}

// ---- Status texts ----

TEST_P(FrameworkRecordsTest, MessagesAndSubsidiaryIdsAreReadByKeyIntoThePool)
{
    database->exec("INSERT INTO \"fwclasssubsroot\" (\"classname\", \"rootid\") VALUES ('Sub', 'R1')");
    database->exec("INSERT INTO \"fwsubsrootgroup\" (\"rootid\", \"subsidiaryid\", \"groupid\") "
                   "VALUES ('R1', '001', 'G01')");
    NBaSession& core = connected("001", "001");
    std::int32_t severity = 0;
    std::string title;
    std::string text;
    std::string helpId;
    ASSERT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10064", severity, title, text, helpId), 1);
    ASSERT_TRUE(core.getStatusInfoObject());
    EXPECT_EQ(core.getStatusInfoObject()->isPooled(), 1);
    // This lookup is what brings the root and the group object into the pool, so it has to come
    // before the search through the pool below.
    EXPECT_EQ(core.getSubsidiaryGroupId(*core.getPool().getClassDescriptor("Sub")), "G01");
    const std::int32_t pooled = core.getObjectPool().getObjectCount();
    for (const char* className : {"NFwClassSubsRoot", "NFwSubsRootGroup"}) {
        NBwOPoolIterator objects(core.getObjectPool());
        objects.first();
        bool found = false;
        // next() gives a null pointer at the end of the pool. Each class name gets a new iterator,
        // since one pass uses it up.
        for (SPtr<NBwClass> object = objects.next(); object; object = objects.next())
            found = found || object->getClassDesc()->getName() == className;
        EXPECT_TRUE(found) << className << " among " << pooled;
    }
}

// The languages in their order: an entry without a text gives way to the
// next language's, as every multilingual value chooses its entry.
TEST_P(FrameworkRecordsTest, AMessageTextComesFromTheFirstLanguageThatHasOne)
{
    struct Case {
        const char* name;
        const char* xxTitle;  // nullptr: NULL
        const char* xxText;
        const char* title;
        const char* text;
    };
    // Title and text are chosen separately. In the third case the title "Titel" comes from xx,
    // while the text, NULL there, comes from the seed language.
    const std::vector<Case> cases{
        {"empty texts", "", "", "Bad class name", "Cannot find class $0."},
        {"null texts", nullptr, nullptr, "Bad class name", "Cannot find class $0."},
        {"a title only", "Titel", nullptr, "Titel", "Cannot find class $0."},
        {"both", "Titel", "Klasse $0 fehlt.", "Titel", "Klasse $0 fehlt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the first two cases apart in the table: a null pointer is stored as NULL, an empty
        // string as ''. Both must count as having no text.
        const auto literal = [](const char* value) { return value ? "'" + std::string(value) + "'" : std::string("NULL"); };
        // Takes away the xx row of the case before, so that each case has one row for this message
        // and language.
        database->exec("DELETE FROM \"fwstatusinfomltf\" WHERE \"lang_id\" = 'xx'");
        database->exec("INSERT INTO \"fwstatusinfomltf\" (\"msgid\", \"lang_id\", \"title\", \"text\") VALUES "
                       "('FW:10064', 'xx', " + literal(c.xxTitle) + ", " + literal(c.xxText) + ")");
        // Each case gets its own session, so that a message object kept from the case before
        // cannot answer for the changed row.
        NBaSession& core = connected();
        core.setLanguages({"xx", frameworkSeedLanguage});
        std::int32_t severity = 0;
        std::string title;
        std::string text;
        std::string helpId;
        EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10064", severity, title, text, helpId), 1);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(text, c.text);
        destroy(core);
    }
}

TEST_P(FrameworkRecordsTest, MessageTextsAndTheirFallbacks)
{
    NBaSession& core = connected();
    // Severity, title and help id start filled, so the checks show that a missing message
    // overwrites them. The text becomes a notice with the key in it, and the result is 0.
    std::int32_t severity = 7;
    std::string title = "t";
    std::string text;
    std::string helpId = "h";
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10999", severity, title, text, helpId), 0);
    EXPECT_EQ(text, "Message 'FW:10999': not available");
    EXPECT_EQ(title, "");
    EXPECT_EQ(helpId, "");
    EXPECT_EQ(severity, 1);

    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10064", severity, title, text, helpId), 1);
    EXPECT_EQ(title, "Bad class name");
    EXPECT_EQ(text, "Cannot find class $0.");
    EXPECT_EQ(helpId, "HLP_10064");
    EXPECT_EQ(severity, 1);
    EXPECT_TRUE(core.getStatusInfoObject());
    database->exec("UPDATE \"fwstatusinfo\" SET \"severity\" = 0 WHERE \"msgid\" = 'FW:10064'");
    core.refresh();
    // The severity goes from 1 to 0 although the session has already read this message, so after a
    // refresh the row itself has to answer again.
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10064", severity, title, text, helpId), 1);
    EXPECT_EQ(severity, 0);

    // The statuses of the session read their texts so.
    createStatus(1, VxMsgBadClassName, "Nowhere");
    // createStatus names no session and so reaches the current one, which is core here. takeStatus
    // then puts the first parameter in place of $0, which turns "Cannot find class $0." into
    // "Cannot find class Nowhere."
    std::string key;
    std::uint32_t code = 0;
    std::vector<std::string> parameters;
    core.takeStatus(0, key, severity, title, text, helpId, code, parameters);
    EXPECT_EQ(text, "Cannot find class Nowhere.");

    // 45 characters are a key; 46 raise, and the next read works.
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, std::string(45, 'k'), severity, title, text, helpId), 0);
    EXPECT_EQ(raisedBy([&] { NFwStatusInfo::getStatusInfo(&core, std::string(46, 'k'), severity, title, text, helpId); }),
              VxMsgGetObjectFailed);
    // The flag is static and is what turns away a read within a read. If a raise left it set, the
    // next message read would be taken for a nested one and refused.
    EXPECT_FALSE(NFwStatusInfo::isReading());
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10999", severity, title, text, helpId), 0);
    EXPECT_EQ(text, "Message 'FW:10999': not available");

    // Without connection the severity stays as the caller had it.
    NBaSession& unconnected = newCore();
    severity = 7;
    // Here the severity is left alone, unlike for a missing message, where it is set to 1. A null
    // session is treated the same way below.
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&unconnected, "FW:10064", severity, title, text, helpId), 0);
    EXPECT_EQ(text, "Message 'FW:10064': not available. No database connection.");
    EXPECT_EQ(severity, 7);
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(nullptr, "FW:10064", severity, title, text, helpId), 0);
    EXPECT_EQ(severity, 7);
}

TEST_P(FrameworkRecordsTest, AReadDuringAReadAndDuringABlobTransfer)
{
    NBaSession& core = connected();
    std::int32_t severity = 7;
    std::string title;
    std::string text;
    std::string helpId;
    // Arms the calls: while the statement that reads 10032 executes, they ask for 10064 on the
    // same session. The nested read is refused with 0 and leaves its outputs untouched, and the
    // outer one still ends with 1.
    calls.session = &core;
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10032", severity, title, text, helpId), 1);
    EXPECT_EQ(text, "The database method getObjById failed. Additional info is in the statusQ");
    EXPECT_EQ(calls.nestedResult, 0);
    EXPECT_EQ(calls.nestedText, "untouched");
    EXPECT_EQ(calls.nestedSeverity, 7);
    EXPECT_TRUE(traced("NFwStatusInfo::getStatusInfo(): Recursion while getting message: FW:10064"));
    EXPECT_FALSE(NFwStatusInfo::isReading());

    core.getDbConnection()->setBlobReadAttrName("doc");
    // Taken after the blob name is set. Equal counts afterwards prove that the message read sent
    // nothing to the driver while a transfer was under way.
    const std::size_t statements = calls.executed.size();
    const int executions = calls.count("execute");
    severity = 0;
    // The result is 1 although the text is a notice and not the stored message, so a caller cannot
    // tell this case by the result alone; a missing message gives 0.
    EXPECT_EQ(NFwStatusInfo::getStatusInfo(&core, "FW:10032", severity, title, text, helpId), 1);
    EXPECT_EQ(title, "Blob error");
    EXPECT_EQ(text, "Message 'FW:10032': not read, BLOB get/set in progress");
    EXPECT_EQ(helpId, "");
    EXPECT_EQ(severity, 1);
    EXPECT_EQ(calls.executed.size(), statements);
    EXPECT_EQ(calls.count("execute"), executions);
    EXPECT_TRUE(traced("\tblobGetInProgress: doc"));
    core.getDbConnection()->setBlobReadAttrName("");
}

// ---- Session and lock records ----

TEST_P(FrameworkRecordsTest, ALockRecordNamesKeySessionTimeAndType)
{
    NBaSession& core = connected();
    // A fixed clock lets the stored lock time be compared as text. SQLite gives it in that form
    // already, while PostgreSQL has to format it with to_char.
    NFwLock::setClock(qyx::platform::DateTime(1997, 3, 3, 14, 5, 9));
    const SPtr<NFwLock> lock = NFwLock::create(core, 1, "Orders/7", std::string(50, 'd'));
    EXPECT_EQ(lock->getSessionId(), core.getSessionId());
    // create() only builds the record. Inserting it is left to the caller, who also has to commit
    // before a query from outside the session can find the row.
    ASSERT_EQ(core.getDbConnection()->startTrans(), 1);
    ASSERT_EQ(core.getDbConnection()->insertObject(*lock), 1);
    ASSERT_EQ(core.getDbConnection()->commitTrans(), 1);
    const std::string row = "SELECT %s FROM \"fwlock\" WHERE \"objectkey\" = 'Orders/7'";
    auto column = [&](const std::string& name) {
        return query("SELECT " + name + " FROM \"fwlock\" WHERE \"objectkey\" = 'Orders/7'");
    };
    EXPECT_EQ(column("\"sessionid\""), std::to_string(core.getSessionId()));
    EXPECT_EQ(column("\"locktype\""), "1");
    EXPECT_EQ(column("\"lockdetails\""), std::string(50, 'd'));
    EXPECT_EQ(column(isSqlite() ? "\"locktime\"" : "to_char(\"locktime\", 'YYYY-MM-DD HH24:MI:SS')"),
              "1997-03-03 14:05:09");

    // Too long for their columns: refused before any object is made.
    const std::uint32_t objectsBefore = core.getStatistic(VxTotalObjects);
    const std::string longKey(121, 'k');
    const struct {
        // Each case is one character over its column: 51 for the 50 of lockdetails, 121 for the
        // 120 of objectkey. The parameters of the status are the refused value, the class and the
        // attribute, in this order.
        std::string key;
        std::string details;
        std::vector<std::string> parameters;
    } refused[] = {
        {"Orders/8", std::string(51, 'd'), {std::string(51, 'd'), "NFwLock", "lockdetails"}},
        {longKey, "", {longKey, "NFwLock", "objectkey"}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.parameters.back());
        EXPECT_EQ(raisedBy([&] { NFwLock::create(core, 1, c.key, c.details); }), VxMsgAttrValidationFailed);
        EXPECT_TRUE(queuedWith(core, VxMsgAttrValidationFailed, c.parameters));
    }
    // An unchanged total means that both lengths are checked before an instance exists, so a
    // refusal leaves nothing to clean up.
    EXPECT_EQ(core.getStatistic(VxTotalObjects), objectsBefore);
    // The longest key that fits, 120 characters, is kept whole and not cut.
    EXPECT_EQ(NFwLock::create(core, 1, std::string(120, 'k'), "")->getClassData()->getText(
                  NFwLock::attrIndex(NFwLock::objectkey)),
              std::string(120, 'k'));
}

TEST_P(FrameworkRecordsTest, ASessionWithLockRowsKeepsItsSessionRow)
{
    NBaSession& holder = connected();
    NBaSession& plain = connected();
    // Both ids are copied now, because the sessions they belong to are destroyed before the last
    // queries use them.
    const std::string holderId = std::to_string(holder.getSessionId());
    const std::string plainId = std::to_string(plain.getSessionId());
    // The rows are stored directly, without the session's own lock calls, so the session can learn
    // of them only by asking the table.
    for (const char* key : {"Orders/1", "Orders/2"}) {
        database->exec(std::string("INSERT INTO \"fwlock\" (\"objectkey\", \"sessionid\", \"locktype\") VALUES ('") +
                       key + "', " + holderId + ", 1)");
    }
    // What the session's reads see from now on.
    holder.refresh();
    EXPECT_TRUE(holder.hasLocks());
    EXPECT_FALSE(plain.hasLocks());

    destroy(plain);
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = " + plainId), "0");
    // The same call removed the row of the session without locks. Here the lock question is
    // answered with yes, so the session row stays and the trace names each locked key on a line of
    // its own.
    destroy(holder);
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = " + holderId), "1");
    EXPECT_TRUE(traced("NBaSession::hasLocks(): locks exist for session: " + holderId));
    EXPECT_TRUE(traced("Locks exist for following object(s): "));
    EXPECT_TRUE(traced("\n\tOrders/1\n"));
    EXPECT_TRUE(traced("\n\tOrders/2\n"));
    EXPECT_TRUE(traced("NBaSession::destroy(): session has remaining locks, session record kept!"));

    // Lock records that cannot be read keep the row as well.
    NBaSession& blind = connected();
    const std::string blindId = std::to_string(blind.getSessionId());
    database->exec("DROP TABLE \"fwlock\"");
    blind.refresh();
    // With the table gone and the caches cleared the question has to go to the database, where it
    // fails. A failure is answered with "has locks", the cautious side, so the session row
    // outlives the session.
    blind.getDbConnection()->clearCaches();
    EXPECT_TRUE(blind.hasLocks());
    destroy(blind);
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwsession\" WHERE \"sessionid\" = " + blindId), "1");
}

// ---- Subsidiaries ----

TEST_P(FrameworkRecordsTest, AClassFindsItsSubsidiaryRootAndGroup)
{
    database->exec("INSERT INTO \"fwclasssubsroot\" (\"classname\", \"rootid\") VALUES ('Sub', 'R1')");
    for (const char* row : {"'R1', '001', 'G01'", "'R1', '002', 'G02'"})
        database->exec(std::string("INSERT INTO \"fwsubsrootgroup\" (\"rootid\", \"subsidiaryid\", \"groupid\") "
                                   "VALUES (") + row + ")");
    NBaSession& core = connected("001", "001");
    NBwClDesc& sub = *core.getPool().getClassDescriptor("Sub");
    // The descriptor's mode comes from the class definition. The session's own answer for the
    // class equals it while root and group are found, and drops to 0 when either is missing.
    ASSERT_NE(sub.getSubsidiaryMode(), 0);
    EXPECT_EQ(core.hasSubsidiaryIds(sub), 1);
    EXPECT_EQ(core.getSubsidiaryMode(sub), sub.getSubsidiaryMode());
    EXPECT_EQ(core.getSubsidiaryRootId(sub), "R1");
    EXPECT_EQ(core.getSubsidiaryGroupId(sub), "G01");
    // A new object carries the ids.
    SPtr<NBwClass> made;
    // The ids are set when the instance is made, before any row is written, and a caller may still
    // replace them.
    sub.createInstance(made);
    EXPECT_EQ(made->getClassData()->getText(sub.getAttrIndex("subsidiaryid")), "001");
    EXPECT_EQ(made->getClassData()->getText(sub.getAttrIndex("subsidiarygroupid")), "G01");
    made = nullptr;

    // A changed subsidiary id: the group id again, with the root id kept.
    database->exec("UPDATE \"fwclasssubsroot\" SET \"rootid\" = 'R9'");
    core.setSubsidiaryId("002");
    // G02 belongs to R1 and 002. The changed root row says R9, which has no group at all, so this
    // answer proves that the root id was not read again.
    EXPECT_EQ(core.getSubsidiaryGroupId(sub), "G02");
    EXPECT_EQ(core.getSubsidiaryRootId(sub), "R1");
    core.setSubsidiaryId("003");
    // No group row exists for R1 and 003. The lookup then switches subsidiary support off for the
    // class: mode 0 and an empty group id, although the class definition has not changed.
    EXPECT_EQ(core.getSubsidiaryMode(sub), 0);
    EXPECT_EQ(core.getSubsidiaryGroupId(sub), "");
    EXPECT_TRUE(traced("NBaSession::setSubsidiaryRootId: Subsidiary group id not found or empty for class/rootid: "
                       "Sub/R1. Subsidiary support DISABLED!"));

    // Without a root row: mode 0 and empty ids.
    NBwClDesc& other = *core.getPool().getClassDescriptor("SubOther");
    // SubOther is defined with the same subsidiary option as Sub, but the lookup ends one step
    // earlier than for 003: there is no root id to look up a group with.
    EXPECT_EQ(core.getSubsidiaryMode(other), 0);
    EXPECT_EQ(core.hasSubsidiaryIds(other), 0);
    EXPECT_EQ(core.getSubsidiaryRootId(other), "");
    EXPECT_EQ(core.getSubsidiaryGroupId(other), "");
    EXPECT_TRUE(traced("NBaSession::setSubsidiaryRootId: Subsidiary root id not found or empty for class: "
                       "SubOther. Subsidiary support DISABLED!"));
}

TEST_P(FrameworkRecordsTest, ANewObjectClashesWithTheRowsItsSubsidiarySees)
{
    database->exec("CREATE TABLE \"sub\" (\"subsidiarygroupid\" VARCHAR(3), \"subsidiaryid\" VARCHAR(3), "
                   "\"id\" INTEGER NOT NULL)");
    database->exec("INSERT INTO \"fwclasssubsroot\" (\"classname\", \"rootid\") VALUES ('Sub', 'R1')");
    database->exec("INSERT INTO \"fwsubsrootgroup\" (\"rootid\", \"subsidiaryid\", \"groupid\") "
                   "VALUES ('R1', '001', 'G01')");
    // Row 5 has "~" in both id columns and is seen by each subsidiary. Row 6 is the own row of
    // subsidiary 002, in the group G01 that it shares with this session's subsidiary 001.
    database->exec("INSERT INTO \"sub\" VALUES ('~', '~', 5), ('G01', '002', 6)");
    NBaSession& core = connected("001", "001");
    core.startBwSession(5, 1);
    NBwClDesc& sub = *core.getPool().getClassDescriptor("Sub");
    // Makes, inserts and confirms one object and gives the message id, or 0 for success. An empty
    // subsidiary id leaves the one that createInstance filled in from the session, 001.
    const auto insert = [&](std::int32_t id, const std::string& subsidiaryId) {
        SPtr<NBwClass> made;
        sub.createInstance(made);
        made->setAttribute(sub.getAttrIndex("id"), std::to_string(id));
        if (!subsidiaryId.empty()) made->setAttribute(sub.getAttrIndex("subsidiaryid"), subsidiaryId);
        NBwClass::insertInPool(core, made, nullptr);
        const std::uint32_t code = confirm(core, core.getMasterId());
        // A refused object is still waiting under the master. Without the cancel, the next call of
        // this helper would confirm it again and fail because of the wrong key.
        if (code != 0) cancel(core, core.getMasterId());
        return static_cast<std::int32_t>(code & 0x7FFFFFFFu);
    };
    // A row that the subsidiary sees holds the key.
    EXPECT_EQ(insert(5, ""), VxMsgInsertObjectFailed);
    EXPECT_EQ(insert(7, ""), 0);
    // An instance for every subsidiary of the group meets the group's rows.
    EXPECT_FALSE(traced("instance already exists for other subsidiary/group"));
    // Key 6 is held by subsidiary 002, not by a row that subsidiary 001 sees. An instance with "~"
    // would be seen by 002 as well, so it has to be compared with the rows of the whole group. The
    // trace was checked just before, since the refusal of key 5 must not have written this line.
    EXPECT_EQ(insert(6, "~"), VxMsgInsertObjectFailed);
    EXPECT_TRUE(traced("NBwClass::insertObj(): instance already exists for other subsidiary/group: "));
    EXPECT_EQ(insert(8, "~"), 0);
    // Two rows from the start plus 7 and 8; the refused 5 and 6 added none.
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"sub\""), "4");
    // The containers that the clash checks may have opened do not stay in the session's pool.
    EXPECT_EQ(core.getContainerPool().getContainerCount(), 0);
}

// An object read as its subsidiary's own instance of its key whose latest
// version is the company's instance (its own row went) fails the optimistic
// check with the two pairs of ids; the same instance passes.
TEST_P(FrameworkRecordsTest, TheOptimisticCheckComparesTheSubsidiaryInstance)
{
    database->exec("CREATE TABLE \"sub\" (\"subsidiarygroupid\" VARCHAR(3), \"subsidiaryid\" VARCHAR(3), "
                   "\"id\" INTEGER NOT NULL)");
    database->exec("INSERT INTO \"fwclasssubsroot\" (\"classname\", \"rootid\") VALUES ('Sub', 'R1')");
    database->exec("INSERT INTO \"fwsubsrootgroup\" (\"rootid\", \"subsidiaryid\", \"groupid\") "
                   "VALUES ('R1', '001', 'G01')");
    // The same key twice: the company's instance with "~" and the own instance of subsidiary 001.
    // The read below has to prefer the own one, or the first check could not be compared with
    // 001/G01.
    database->exec("INSERT INTO \"sub\" VALUES ('~', '~', 9), ('G01', '001', 9)");
    NBaSession& core = connected("001", "001");
    const SPtr<NBwClDesc> sub = core.getPool().getClassDescriptor("Sub");
    SPtr<NBwKey> key;
    sub->newKey(key);
    key->getValue(sub->getAttrIndex("id", 0))->setInt32(9);
    SPtr<NBwClass> object;
    ASSERT_EQ(NBwClass::getByKey(core, key, 0, object), 1);
    // Fetches the version of the row that the database has now; the optimistic check then compares
    // the object with it. Without this step there would be no newer version to compare with.
    ASSERT_EQ(object->adoptLatestDbVersion(), 1);
    EXPECT_EQ(object->optimisticCheck(), 1);

    database->exec("DELETE FROM \"sub\" WHERE \"subsidiaryid\" = '001'");
    core.refresh();
    // Still finds a row for key 9, the company's instance, so the result is 1 as before. The
    // difference lies in the subsidiary ids alone, and the check has to notice it.
    ASSERT_EQ(object->adoptLatestDbVersion(), 1);
    EXPECT_EQ(object->optimisticCheck(), 0);
    std::string statusKey;
    std::int32_t severity = 0;
    std::string title;
    std::string text;
    std::string helpId;
    std::uint32_t code = 0;
    std::vector<std::string> parameters;
    core.takeStatus(0, statusKey, severity, title, text, helpId, code, parameters);
    EXPECT_EQ(statusKey, "FW:10108");
    // The parameters are the class, the two attribute names joined by a slash, the pair the object
    // was read with and the pair of its latest version.
    EXPECT_EQ(parameters, (std::vector<std::string>{"Sub", "subsidiaryid/subsidiarygroupid", "001/G01", "~/~"}));
}

TEST_P(FrameworkRecordsTest, ASubsidiaryReadThatFailsCachesNothing)
{
    NBaSession& core = connected("001", "001");
    NBwClDesc& sub = *core.getPool().getClassDescriptor("Sub");
    // The table is renamed, not dropped, so that the read fails now and can succeed later on the
    // same table. The refresh and the cleared caches make the session ask the database in both
    // halves of the test.
    database->exec("ALTER TABLE \"fwclasssubsroot\" RENAME TO \"fwclasssubsroot_gone\"");
    core.refresh();
    core.getDbConnection()->clearCaches();
    EXPECT_EQ(raisedBy([&] { core.getSubsidiaryMode(sub); }), VxMsgGetObjectFailed);
    database->exec("ALTER TABLE \"fwclasssubsroot_gone\" RENAME TO \"fwclasssubsroot\"");
    database->exec("INSERT INTO \"fwclasssubsroot\" (\"classname\", \"rootid\") VALUES ('Sub', 'R1')");
    database->exec("INSERT INTO \"fwsubsrootgroup\" (\"rootid\", \"subsidiaryid\", \"groupid\") VALUES ('R1', '001', "
                   "'G01')");
    core.refresh();
    core.getDbConnection()->clearCaches();
    // Had the failed read been remembered as "no root id", the session would answer with an empty
    // group here.
    EXPECT_EQ(core.getSubsidiaryGroupId(sub), "G01");
}

// ---- Access rights ----

class AccessTest : public FrameworkRecordsTest {
protected:
    // A connected core whose access cache asks an explorer acting on the
    // script, in the context.
    NBaSession& withExplorer(ExplorerScript& script, const std::string& context)
    {
        // The slot is still null while the session connects, so connecting asks no explorer. The
        // cache is put into the slot at the end, and the checks begin with the first class
        // descriptor fetched after that.
        NBaSession& core = connected("001", "", &accessSlot);
        IDispatch* made = newExplorer(script);
        // The cache keeps a reference of its own: the one from newExplorer is given back on the
        // next line, and the explorer is still called afterwards.
        access = std::make_unique<NBaAccess>(made, hasAccessIdOf(made), context);
        releaseExplorer(made);
        accessSlot = access.get();
        return core;
    }
    void dropExplorer()
    {
        // The sessions end before the cache they ask is destroyed. A loop has to call this while
        // its script is still in scope, because the explorer works on that script by reference.
        cores.clear();
        accessSlot = nullptr;
        access.reset();
    }
    void accessRow(const std::string& context, const std::string& className, const std::string& attribute,
                   std::int32_t offset)
    {
        std::string quotedContext;
        // A context may hold a quote, as "it's" does in a test below, so it is written as an
        // escaped literal. Class and attribute names are plain names from the tests and go in as
        // they are.
        NBaSelInfo::writeLiteral(quotedContext, context, NBwConnectionLink::TypeText, "'");
        database->exec("INSERT INTO \"fwaccess\" (\"companyid\", \"context\", \"class\", \"attrname\", \"descr\", "
                       "\"offset\") VALUES ('001', " + quotedContext + ", '" + className + "', '" + attribute +
                       "', 'row', " + std::to_string(offset) + ")");
    }
    // The attributes of the class the session reports as denied, in
    // attribute order.
    std::vector<std::string> deniedOf(NBaSession& core, const SPtr<NBwClDesc>& desc)
    {
        std::vector<std::string> denied;
        for (std::int32_t i = 0; i < desc->getAttrCount(); ++i) {
            if (core.hasAttributeAccess(desc->getAttrInfo(i)) == 0) denied.push_back(desc->getAttrName(i));
        }
        return denied;
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, AccessTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(AccessTest, TheExplorersAnswersAreRecordedPerClass)
{
    // The quote in the context checks that the session's own query of the access rows copes with
    // it too; if it did not, no row would be found and the class would be denied.
    const std::string context = "it's";
    struct Case {
        const char* name;
        std::vector<std::string> attributes;  // rows besides the class row
        bool answer;
        // Positions in the array, not offsets: position 2 is the third attribute row, c, although
        // the element there holds the offset 12.
        std::vector<std::int32_t> zeroElements;
        // With 1 the explorer hands back a single element, the one for a. The rows of b and c have
        // no element left, which counts as denied.
        std::int32_t shortenTo;
        int calls;
        std::vector<std::string> denied;
    } cases[] = {
        {"element 2 set to 0", {"a", "b", "c"}, false, {2}, -1, 1, {"c"}},
        {"true: access for all", {"a", "b", "c"}, true, {0, 1, 2}, -1, 1, {}},
        {"a shorter array denies the rows left", {"a", "b", "c"}, false, {}, 1, 1, {"b", "c"}},
        {"class rows only: no call", {}, false, {}, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database->exec("DELETE FROM \"fwaccess\"");
        // A row with an empty attribute name stands for the class itself. It opens the class but
        // is not part of the array, which is why a class with this row alone causes no call.
        accessRow(context, "Acc", "", 0);
        std::int32_t offset = 10;
        for (const std::string& attribute : c.attributes) accessRow(context, "Acc", attribute, offset++);

        ExplorerScript script;
        script.answer = c.answer;
        script.zeroElements = c.zeroElements;
        script.shortenTo = c.shortenTo;
        NBaSession& core = withExplorer(script, context);
        const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("Acc");
        // Fetching the descriptor above is what triggers the check, so the number of calls is
        // settled before the first access question is put.
        EXPECT_EQ(script.calls, c.calls);
        if (c.calls > 0) {
            EXPECT_TRUE(script.receivedByReference);
            EXPECT_EQ(script.receivedLowerBound, 0);
            EXPECT_EQ(script.received, (std::vector<std::int32_t>{10, 11, 12}));
        }
        EXPECT_TRUE(core.hasClassAccess(*desc));
        EXPECT_EQ(deniedOf(core, desc), c.denied);
        // A record is kept just for a class with something denied. No record means full access
        // here, so a missing one must not be read as "not checked yet".
        EXPECT_EQ(access->findRecord(*desc) != nullptr, !c.denied.empty());

        // A denied attribute shows in the status word of its values.
        SPtr<NBwClass> object;
        desc->createInstance(object);
        for (const char* name : {"a", "c"}) {
            // Attribute a is allowed in all four cases and c is denied in two of them, so between
            // them they show the status bit both set and clear.
            const bool denied = std::find(c.denied.begin(), c.denied.end(), name) != c.denied.end();
            const std::uint32_t status = object->getClassData()->getValue(desc->getAttrIndex(name))->getStatus(&core);
            EXPECT_EQ((status & NBwData::statusDisallowed) != 0, denied) << name;
        }
        // The object belongs to the session that dropExplorer ends, so it is let go first.
        object = nullptr;
        dropExplorer();
    }
    EXPECT_TRUE(traced("Doing the explorer call back for: Acc"));
    EXPECT_TRUE(traced("Access 4 All"));
}

TEST_P(AccessTest, AClassWithoutRowsIsDeniedUnlessItsParentIsAllowed)
{
    accessRow("ctx", "Acc", "", 0);
    accessRow("ctx", "Acc", "a", 10);
    accessRow("ctx", "Acc", "c", 12);
    ExplorerScript script;
    // The array holds the offsets 10 and 12, as the class row is left out. Position 1 is therefore
    // c.
    script.zeroElements = {1};
    NBaSession& core = withExplorer(script, "ctx");
    // The child's descriptor is fetched before the parent's, so the result cannot rest on the test
    // having asked for the parent earlier.
    const SPtr<NBwClDesc> child = core.getPool().getClassDescriptor("AccChild");
    const SPtr<NBwClDesc> parent = core.getPool().getClassDescriptor("Acc");
    EXPECT_TRUE(core.hasClassAccess(*parent));
    EXPECT_EQ(deniedOf(core, parent), std::vector<std::string>{"c"});
    // Allowed with the parent's denials.
    EXPECT_TRUE(core.hasClassAccess(*child));
    // AccChild has no access rows of its own. It gets its own record, allowed as a class, with the
    // parent's denied attribute c copied into the list.
    ASSERT_NE(access->findRecord(*child), nullptr);
    EXPECT_EQ(access->findRecord(*child)->classAllowed, 1);
    ASSERT_EQ(access->findRecord(*child)->deniedAttributes.size(), 1u);
    EXPECT_EQ(access->findRecord(*child)->deniedAttributes[0]->getName(), "c");

    // A class without rows below a denied parent stays denied.
    const SPtr<NBwClDesc> deniedChild = core.getPool().getClassDescriptor("DeniedChild");
    // Denied has neither rows nor a parent to take an answer from, so it is denied, and
    // DeniedChild inherits no permission from it.
    EXPECT_FALSE(core.hasClassAccess(*core.getPool().getClassDescriptor("Denied")));
    EXPECT_FALSE(core.hasClassAccess(*deniedChild));
    EXPECT_TRUE(traced("Access denied for class: DeniedChild"));
}

TEST_P(AccessTest, AnEmptyContextAsksForRowsWithoutContext)
{
    accessRow("", "Acc", "", 0);
    ExplorerScript script;
    NBaSession& core = withExplorer(script, "");
    const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("Acc");
    // In SQL a comparison with NULL by "=" matches no row, so a missing context has to be asked
    // for with IS NULL. The row stored above has an empty text as its context and is passed over
    // by that condition.
    EXPECT_GT(executedHolding("\"context\" IS NULL"), 0);
    EXPECT_EQ(executedHolding("\"context\"=''"), 0);
    // The row of an empty text is no row without context.
    EXPECT_FALSE(core.hasClassAccess(*desc));
    // A class without a matching row is denied without asking the explorer.
    EXPECT_EQ(script.calls, 0);
}

TEST_P(AccessTest, AFailingCheckLeavesTheClassToBeCheckedAgain)
{
    accessRow("ctx", "Acc", "", 0);
    accessRow("ctx", "Acc", "a", 10);
    const struct {
        const char* name;
        bool notBoolean;
        bool failCall;
    } failures[] = {{"not a boolean", true, false}, {"a failing call", false, true}};
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        ExplorerScript script;
        script.notBoolean = f.notBoolean;
        script.failCall = f.failCall;
        NBaSession& core = withExplorer(script, "ctx");
        EXPECT_EQ(raisedBy([&] { core.getPool().getClassDescriptor("Acc"); }), VxMsgBadObject);
        EXPECT_TRUE(queuedWith(core, VxMsgBadObject, {"explorerObject"}));
        // The second try raises again and brings the calls to 2. The failed check has left neither
        // a usable descriptor nor a denial behind that could have answered instead.
        EXPECT_EQ(raisedBy([&] { core.getPool().getClassDescriptor("Acc"); }), VxMsgBadObject);
        EXPECT_EQ(script.calls, 2);

        // The explorer reads the script on each call, so these changes take effect at the next
        // check, with the same explorer and the same session.
        script.notBoolean = false;
        script.failCall = false;
        script.answer = false;
        script.zeroElements = {0};
        const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("Acc");
        EXPECT_EQ(script.calls, 3);
        EXPECT_EQ(deniedOf(core, desc), std::vector<std::string>{"a"});
        dropExplorer();
    }
}

TEST_P(AccessTest, WithoutExplorerNothingIsReadAndEverythingIsAccessible)
{
    // This row would matter if the table were read. The slot stays null in this test, so not one
    // statement names the table, and a class without rows can be loaded as well.
    accessRow("ctx", "Acc", "", 0);
    NBaSession& core = connected("001", "", &accessSlot);
    const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("Acc");
    core.getPool().getClassDescriptor("Denied");
    EXPECT_EQ(executedHolding("fwaccess"), 0);
    EXPECT_TRUE(core.hasClassAccess(*desc));
    EXPECT_TRUE(deniedOf(core, desc).empty());
}

// ---- Object locks ----

// The views service of the lock tests: OrdCopy presents objects of Ord.
class CopyViews : public NBwViewLink {
public:
    NBwClDesc* getMainClass(NBwClDesc& descriptor) override
    {
        // A class that is not a view is its own main class, so its lock keys keep their own class
        // name.
        if (descriptor.getName() != "OrdCopy") return &descriptor;
        return descriptor.getSession()->getClassPool().getClassDescriptor("Ord").get();
    }
};

class LockTest : public FrameworkRecordsTest {
protected:
    void SetUp() override
    {
        FrameworkRecordsTest::SetUp();
        // The skip in the base class returns from that function alone. Without this check the
        // statements below would go to a database that is not available.
        if (IsSkipped()) return;
        database->exec("CREATE TABLE \"ord\" (\"id\" INTEGER NOT NULL PRIMARY KEY, \"v\" INTEGER)");
        database->exec("CREATE TABLE \"line\" (\"ordid\" INTEGER NOT NULL, \"nr\" INTEGER NOT NULL, "
                       "PRIMARY KEY (\"ordid\", \"nr\"))");
        for (const char* id : {"7", "8"}) database->exec(std::string("INSERT INTO \"ord\" VALUES (") + id + ", 1)");
        database->exec("INSERT INTO \"line\" VALUES (7, 1)");
        NFwLock::setClock(qyx::platform::DateTime(1997, 3, 3, 14, 5, 9));
    }
    void TearDown() override
    {
        // The hook is static and may refer to locals of the test that set it. Taking it off here
        // covers a test that a failed assertion ended early.
        NBwObjectLocks::setBeforeInsertHook(nullptr);
        FrameworkRecordsTest::TearDown();
    }
    // A connected core with a business-layer session (master 5).
    NBaSession& lockingCore()
    {
        NBaSession& core = connected();
        core.startBwSession(5, 1);
        return core;
    }
    // The object of the class and key in the core, under its master.
    SPtr<NBwClass> object(NBaSession& core, const std::string& className, const std::vector<std::string>& key)
    {
        // Makes the given session the current one as a side effect. A test that goes on with
        // another session has to switch back after this call.
        currentSession = &core;
        const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor(className);
        SPtr<NBwKey> lookup;
        desc->newKey(lookup);
        // The texts fill the key parts in their defined order: {"7", "1"} for Line sets ordid to 7
        // and nr to 1.
        for (std::size_t i = 0; i < key.size(); ++i) lookup->getValue(static_cast<std::int32_t>(i))->setText(key[i]);
        SPtr<NBwClass> found;
        EXPECT_EQ(NBwClass::getByKey(core, lookup, 0, found), 1) << className;
        if (found) found->setMaster();
        return found;
    }
    SPtr<NBwKey> keyOf(NBaSession& core, const std::string& className, const std::string& id)
    {
        SPtr<NBwKey> key;
        core.getPool().getClassDescriptor(className)->newKey(key);
        // Fills the first key part alone, which is enough for classes with a single key attribute
        // such as Ord.
        key->getValue(0)->setText(id);
        return key;
    }
    static std::int32_t idOf(std::uint32_t code) { return static_cast<std::int32_t>(code & 0x7FFFFFFFu); }
    std::string lockRows() { return query("SELECT COUNT(*) FROM \"fwlock\""); }
};

INSTANTIATE_TEST_SUITE_P(Databases, LockTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(LockTest, OneKeyOneLockRecordBetweenTwoSessions)
{
    NBaSession& first = lockingCore();
    NBaSession& second = lockingCore();
    const SPtr<NBwClass> mine = object(first, "Ord", {"7"});
    currentSession = &first;
    EXPECT_EQ(mine->lock(1, "order entry"), 0u);
    // lock() writes the record but does not mark the object as holding it. That mark is set by
    // reading with a lock, as a later test shows.
    EXPECT_EQ(mine->holdsLock(), 0);
    EXPECT_EQ(lockRows(), "1");
    EXPECT_EQ(query("SELECT \"sessionid\" FROM \"fwlock\" WHERE \"objectkey\" = 'Ord/7'"),
              std::to_string(first.getSessionId()));
    EXPECT_EQ(query("SELECT \"locktype\" FROM \"fwlock\""), "1");
    EXPECT_EQ(query("SELECT \"lockdetails\" FROM \"fwlock\""), "order entry");
    EXPECT_EQ(query(isSqlite() ? "SELECT \"locktime\" FROM \"fwlock\""
                               : "SELECT to_char(\"locktime\", 'YYYY-MM-DD HH24:MI:SS') FROM \"fwlock\""),
              "1997-03-03 14:05:09");
    // The lock is taken in a short transaction of its own that has ended by now, so other sessions
    // see the record at once.
    EXPECT_FALSE(first.getDbConnection()->isInTransaction());
    EXPECT_EQ(idOf(mine->lock(1, "")), VxMsgGotLockMyself);
    EXPECT_EQ(lockRows(), "1");

    const SPtr<NBwClass> theirs = object(second, "Ord", {"7"});
    currentSession = &second;
    EXPECT_EQ(idOf(theirs->lock(1, "")), VxMsgAlreadyLocked);
    // The record names the first session, so the second cannot remove it; the refusal is the same
    // as for locking.
    EXPECT_EQ(idOf(theirs->unlock()), VxMsgAlreadyLocked);
    EXPECT_EQ(lockRows(), "1");
    EXPECT_EQ(theirs->isLockedByOther(), 1);
    EXPECT_EQ(theirs->isLocked(), 1);
    // A read with a lock of the pooled object fails to lock it (raised); a
    // session without it meets the record as a duplicate key.
    SPtr<NBwClass> locked;
    EXPECT_EQ(raisedBy([&] { NBwClass::getByKeyWithLock(second, keyOf(second, "Ord", "7"), 0, locked, "", 1); }),
              VxMsgGetObjectFailed);
    NBaSession& third = lockingCore();
    currentSession = &third;
    // The last argument decides how a refusal comes back: with 1, as above, it is raised, and with
    // 0 the call gives 0 and leaves the reasons in the queue. Here the insert of the record met
    // the existing key, so that status comes first and the lock's own message is the newest.
    EXPECT_EQ(NBwClass::getByKeyWithLock(third, keyOf(third, "Ord", "7"), 0, locked, "", 0), 0);
    EXPECT_TRUE(queuedWith(third, VxMsgObjAlreadyAvailable, {"Ord/7", "NFwLock"}));
    EXPECT_EQ(idOf(third.statusQueue().newestCode()), VxMsgAlreadyLocked);
    EXPECT_TRUE(queuedWith(third, VxMsgAlreadyLocked, {"Ord", "Ord/7"}));
    EXPECT_FALSE(third.getDbConnection()->isInTransaction());
    EXPECT_FALSE(second.getDbConnection()->isInTransaction());
    EXPECT_EQ(lockRows(), "1");
    currentSession = &second;
    currentSession = &first;
    EXPECT_EQ(mine->isLockedByOther(), 0);
    EXPECT_EQ(mine->isLocked(), 1);

    // A class locked by its parent answers through the parent's key.
    const SPtr<NBwClass> line = object(second, "Line", {"7", "1"});
    currentSession = &second;
    EXPECT_EQ(line->isLocked(), 1);
    EXPECT_EQ(line->isLockedByOther(), 1);
    EXPECT_EQ(line->isEmbeddedLockedByOther(0), 1);
    EXPECT_EQ(line->isEmbeddedLockedByOther(1), 0);
    EXPECT_EQ(idOf(line->lock(1, "")), VxMsgNotLockable);
    EXPECT_EQ(theirs->isEmbeddedLockedByOther(1), 0);

    // Details longer than their column: refused, nothing written.
    const SPtr<NBwClass> other = object(first, "Ord", {"8"});
    currentSession = &first;
    // 51 characters are one too many. The refusal comes before anything is written and leaves no
    // transaction open, so the same object can be locked right afterwards with 50.
    EXPECT_EQ(idOf(other->lock(1, std::string(51, 'd'))), VxMsgAttrValidationFailed);
    EXPECT_EQ(lockRows(), "1");
    EXPECT_FALSE(first.getDbConnection()->isInTransaction());
    EXPECT_EQ(other->lock(1, std::string(50, 'd')), 0u);
    EXPECT_EQ(lockRows(), "2");

    EXPECT_EQ(mine->unlock(), 0u);
    EXPECT_EQ(other->unlock(), 0u);
    EXPECT_EQ(lockRows(), "0");
    currentSession = &second;
    // The second session calls no refresh. The lock question has to see the removal through its
    // own reading, or a session would go on taking an object for locked.
    EXPECT_EQ(theirs->isLockedByOther(), 0);
    EXPECT_EQ(line->isLocked(), 0);
}

// A read with a lock of a key whose record another session holds is
// refused as the lock refuses it: 10048 with the class and the key is the
// newest status, after the duplicate key of the record; the driver's own
// records of the failed insert are not queued. The key's record of this
// session itself gives 10047.
TEST_P(LockTest, AReadWithLockOfALockedKeyIsRefusedWithTheLocksOwnMessage)
{
    NBaSession& holder = lockingCore();
    const SPtr<NBwClass> held = object(holder, "Ord", {"7"});
    ASSERT_EQ(held->lock(1, "holder"), 0u);

    struct Case {
        const char* name;
        bool ownRecord;
        std::int32_t refusal;
    };
    const std::vector<Case> cases{{"another session's record", false, VxMsgAlreadyLocked},
                                  {"this session's record", true, VxMsgGotLockMyself}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the second case the holder itself reads. Its pools are purged, since a pooled object
        // would be locked by another path than a key that still has to be read.
        NBaSession& reader = c.ownRecord ? holder : lockingCore();
        currentSession = &reader;
        // Not pooled: the lock record is written before the row is read.
        if (c.ownRecord) reader.purgePools();
        // Starts a new call number, so that the statuses of the read below can be told from those
        // queued earlier in the same session, such as the ones from the first case.
        reader.statusQueue().incrementCallNumber();
        SPtr<NBwClass> found;
        EXPECT_EQ(NBwClass::getByKeyWithLock(reader, keyOf(reader, "Ord", "7"), 0, found, "", 0), 0);
        EXPECT_FALSE(found);
        EXPECT_EQ(idOf(reader.statusQueue().newestCode()), c.refusal);
        EXPECT_TRUE(queuedWith(reader, c.refusal, {"Ord", "Ord/7"}));
        std::vector<std::string> keys;
        const NBaStatusPtrList& list = reader.statusQueue().getStatuses();
        for (NBaStatusPtrList::Position pos = list.getHeadPosition(); pos != nullptr;) {
            const SPtr<NBaStatus>& status = list.getNext(pos);
            if (status->getCallNumber() == reader.statusQueue().getCallNumber()) keys.push_back(status->getKey());
        }
        // SQLSTATE values with which the drivers report a general error or a violated key. The
        // caller should get the message of the lock in their place, so none of them may be among
        // the statuses of this call.
        for (const char* state : {"S1000", "23000", "23505"})
            EXPECT_EQ(std::count(keys.begin(), keys.end(), state), 0) << ::testing::PrintToString(keys);
        EXPECT_FALSE(reader.getDbConnection()->isInTransaction());
        EXPECT_EQ(query("SELECT \"sessionid\" FROM \"fwlock\""), std::to_string(holder.getSessionId()));
    }
}

// A lock question that cannot be answered (the end of SQLite's read
// transaction, or the read of the record, fails) is reported and answered
// "locked"; a lock or an unlock that cannot see the record is refused with
// 10052 and leaves the record of another session where it is.
TEST_P(LockTest, AnUnansweredLockQuestionIsReportedAndCountsAsLocked)
{
    NBaSession& core = lockingCore();
    const SPtr<NBwClass> free = object(core, "Ord", {"7"});
    const SPtr<NBwClass> others = object(core, "Ord", {"8"});
    // No session of this test stored this record; 999 takes the part of another session, so
    // unlocking Ord/8 has something it must not remove.
    database->exec("INSERT INTO \"fwlock\" (\"objectkey\", \"sessionid\", \"locktype\") VALUES ('Ord/8', 999, 1)");
    struct Case {
        const char* call;
        const char* text;  // of the failing call
        bool sqliteOnly;   // PostgreSQL keeps no read transaction to end
    };
    const std::vector<Case> cases{{"transact", "ROLLBACK", true}, {"execute", "fwlock", false}};
    for (const Case& c : cases) {
        if (c.sqliteOnly && !isSqlite()) continue;
        SCOPED_TRACE(c.call);
        currentSession = &core;
        // With the database answering, the object is free. The 1 answered further down can then
        // come from the failure alone.
        EXPECT_EQ(free->isLockedByOther(), 0);
        EXPECT_EQ(free->isLocked(), 0);
        // The question is asked while the call fails once; the failure is
        // among the statuses of the call.
        const auto failing = [&](const std::function<void()>& question) {
            NBaStatusQ& queue = core.statusQueue();
            queue.incrementCallNumber();
            // The text narrows the failure to one call: the ROLLBACK that ends the read
            // transaction, or the statement on the lock table. Other calls of the same question
            // pass.
            calls.fail(c.call, 1, 1, {{"S1000", 0, "injected lock read failure"}}, SQL_ERROR, c.text);
            question();
            bool reported = false;
            const NBaStatusPtrList& list = queue.getStatuses();
            for (NBaStatusPtrList::Position pos = list.getHeadPosition(); pos != nullptr;) {
                const SPtr<NBaStatus>& status = list.getNext(pos);
                // A status counts when it belongs to the call number started above, so the failure
                // of an earlier question cannot pass for this one.
                reported = reported || (status->getCallNumber() == queue.getCallNumber() &&
                                        status->getKey() == "Sql Error");
            }
            EXPECT_TRUE(reported);
        };
        failing([&] { EXPECT_EQ(free->isLockedByOther(), 1); });
        failing([&] { EXPECT_EQ(free->isLocked(), 1); });
        // Whether the key is free is unknown, so no record is written on a guess. The message is
        // the database error, not "already locked", which would name a holder nobody has seen.
        failing([&] { EXPECT_EQ(idOf(free->lock(1, "")), VxMsgDatabaseError); });
        failing([&] { EXPECT_EQ(idOf(others->unlock()), VxMsgDatabaseError); });
        // One row before and after: the failed lock of order 7 added none, and the failed unlock
        // did not take the one of session 999.
        EXPECT_EQ(query("SELECT \"objectkey\" FROM \"fwlock\""), "Ord/8");
        EXPECT_FALSE(core.getDbConnection()->isInTransaction());
        // Answered again once the database answers.
        EXPECT_EQ(free->isLockedByOther(), 0);
        EXPECT_EQ(others->isLockedByOther(), 1);
    }
}

TEST_P(LockTest, AConfirmedDeleteTakesTheLockRecord)
{
    NBaSession& core = lockingCore();
    const SPtr<NBwClass> mine = object(core, "Ord", {"7"});
    ASSERT_EQ(mine->lock(1, ""), 0u);
    EXPECT_EQ(lockRows(), "1");
    // Marks the object; the row goes with the confirm. No unlock is called in this test, so the
    // lock record has to be removed by the confirmed delete itself.
    mine->deleteObject();
    EXPECT_EQ(confirm(core, core.getMasterId()), 0u);
    EXPECT_EQ(lockRows(), "0");
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"ord\" WHERE \"id\" = 7"), "0");
}

TEST_P(LockTest, AViewsLockRecordCarriesItsMainClassesKey)
{
    CopyViews views;
    NBaSession& core = lockingCore();
    core.setViews(&views);
    const SPtr<NBwClass> copy = object(core, "OrdCopy", {"7"});
    EXPECT_EQ(copy->lock(1, ""), 0u);
    // The record is stored under the main class, not under OrdCopy. The view and the original
    // therefore share one key, and locking the original next finds the session's own record.
    EXPECT_EQ(query("SELECT \"objectkey\" FROM \"fwlock\""), "Ord/7");
    const SPtr<NBwClass> original = object(core, "Ord", {"7"});
    EXPECT_EQ(idOf(original->lock(1, "")), VxMsgGotLockMyself);
    EXPECT_EQ(copy->unlock(), 0u);
    EXPECT_EQ(lockRows(), "0");
    // The session lives until TearDown, while the views service is a local of this test, so the
    // link is cut before the service goes out of scope.
    core.setViews(nullptr);
}

TEST_P(LockTest, ALostRaceIsLockedByOtherAndAFailedCommitLeavesNoLock)
{
    NBaSession& core = lockingCore();
    const SPtr<NBwClass> mine = object(core, "Ord", {"7"});
    // Another session stores the record between this one's check and its
    // insert: on SQLite before this one's transaction takes the write lock
    // (nobody writes while it holds it), on PostgreSQL inside it.
    bool raced = false;
    const auto race = [&] {
        // The flag keeps the row from being stored a second time, should the write lock statement
        // come again, and it proves afterwards that the race took place.
        raced = true;
        database->exec("INSERT INTO \"fwlock\" (\"objectkey\", \"sessionid\", \"locktype\") VALUES ('Ord/7', 999, 1)");
    };
    if (isSqlite()) {
        calls.beforeCall = [&](const std::string& call, const std::string& text) {
            if (!raced && call == "execDirect" && text == NDbClass::sqliteWriteLockStatement) race();
        };
    } else {
        NBwObjectLocks::setBeforeInsertHook(race);
    }
    // The check before the insert found no record, so this refusal comes from the insert meeting
    // the key. It must read like that of a lock found at once, with the other record kept and no
    // transaction left open.
    EXPECT_EQ(idOf(mine->lock(1, "")), VxMsgAlreadyLocked);
    EXPECT_TRUE(raced);
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());
    EXPECT_EQ(query("SELECT \"sessionid\" FROM \"fwlock\""), "999");
    calls.beforeCall = nullptr;
    NBwObjectLocks::setBeforeInsertHook(nullptr);
    database->exec("DELETE FROM \"fwlock\"");

    // The COMMIT fails: 10052, and the row is rolled back.
    bool armed = true;
    // The failure is set up from the hook, right before the insert, so that the next transact call
    // is the commit. Set up earlier, it could hit the end of the read transaction and test
    // something else.
    NBwObjectLocks::setBeforeInsertHook([&] {
        if (armed) calls.fail("transact", 1, 1, {{"S1000", 0, "injected commit failure"}});
        armed = false;
    });
    EXPECT_EQ(idOf(mine->lock(1, "")), VxMsgDatabaseError);
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());
    EXPECT_EQ(lockRows(), "0");
    NBwObjectLocks::setBeforeInsertHook(nullptr);
    // The connection goes on working.
    EXPECT_EQ(mine->lock(1, ""), 0u);
    EXPECT_EQ(lockRows(), "1");
    // The delete of a row takes its lock record along, in the delete's
    // transaction, whoever holds it.
    ASSERT_EQ(core.getDbConnection()->startTrans(), 1);
    // The removal joins the caller's transaction: 1 means a record was removed, 2 that there was
    // none left. The row is gone for others once that transaction commits.
    EXPECT_EQ(mine->purgeLockRecord(), 1);
    EXPECT_EQ(mine->purgeLockRecord(), 2);
    ASSERT_EQ(core.getDbConnection()->commitTrans(), 1);
    EXPECT_EQ(lockRows(), "0");
}

TEST_P(LockTest, AReadWithLockOfAGoneRowLeavesNoLockRecord)
{
    NBaSession& core = lockingCore();
    currentSession = &core;
    SPtr<NBwClass> found;
    // 2 means that there is no such row, as opposed to 0 for a refused lock. The lock record
    // written ahead of the read must not remain for a key without an object.
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Ord", "99"), 0, found, "", 0), 2);
    EXPECT_FALSE(found);
    EXPECT_EQ(lockRows(), "0");
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());

    // A pooled instance without data whose row has gone.
    const SPtr<NBwClass> pooled = object(core, "Ord", {"8"});
    pooled->clearMaster(1);
    database->exec("DELETE FROM \"ord\" WHERE \"id\" = 8");
    // Together with the cleared master this leaves an instance in the pool without data, so the
    // read with a lock has to fetch the row and finds it gone.
    pooled->markNotLoaded();
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Ord", "8"), 0, found, "", 0), 2);
    EXPECT_EQ(pooled->holdsLock(), 0);
    EXPECT_EQ(lockRows(), "0");

    // A row that is there: read, locked and held.
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Ord", "7"), 0, found, "with lock", 0), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->holdsLock(), 1);
    EXPECT_EQ(found->isLocked(), 1);
    EXPECT_EQ(query("SELECT \"lockdetails\" FROM \"fwlock\" WHERE \"objectkey\" = 'Ord/7'"), "with lock");
    SPtr<NBwClass> again;
    // Reading again with a lock that the object already holds succeeds and adds no record, whereas
    // a second lock() on an object gives "got lock myself".
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Ord", "7"), 0, again, "", 0), 1);
    EXPECT_EQ(again->holdsLock(), 1);
    EXPECT_EQ(lockRows(), "1");
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());

    // A class that is not lockable: no record.
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Loose", "8"), 0, found, "", 0), 0);
    EXPECT_TRUE(queuedWith(core, VxMsgNotLockable, {"Loose", "Loose/8"}));
}

TEST_P(LockTest, APooledObjectIsLockedUnlessItsRowChangedOrWent)
{
    NBaSession& core = lockingCore();
    const SPtr<NBwClass> pooled = object(core, "Ord", {"7"});
    // Changed since it was read: 10073, and the lock taken is given back.
    database->exec("UPDATE \"ord\" SET \"v\" = 5 WHERE \"id\" = 7");
    SPtr<NBwClass> found;
    // The pooled object still has v as 1 while the row has 5. The lock is taken first and the
    // comparison follows, so the record has to be removed again when they differ.
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Ord", "7"), 0, found, "", 0), 0);
    EXPECT_TRUE(queuedWith(core, VxMsgDataChanged, {"Ord", "Ord/7"}));
    EXPECT_EQ(pooled->holdsLock(), 0);
    EXPECT_EQ(lockRows(), "0");

    // As read: locked and held.
    database->exec("UPDATE \"ord\" SET \"v\" = 1 WHERE \"id\" = 7");
    // The row is back at the value the pooled object has, and that is enough: the comparison goes
    // by content, so the two updates in between do not count as a change.
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Ord", "7"), 0, found, "", 0), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->holdsLock(), 1);
    EXPECT_EQ(lockRows(), "1");
    EXPECT_FALSE(core.getDbConnection()->isInTransaction());

    // Its row gone: 10110, and the lock taken is given back.
    const SPtr<NBwClass> other = object(core, "Ord", {"8"});
    database->exec("DELETE FROM \"ord\" WHERE \"id\" = 8");
    EXPECT_EQ(NBwClass::getByKeyWithLock(core, keyOf(core, "Ord", "8"), 0, found, "", 0), 2);
    EXPECT_FALSE(found);
    EXPECT_TRUE(queuedWith(core, VxMsgObjectRemoved, {"Ord", "Ord/8"}));
    // The one record left is that of order 7 from the step before; the one for order 8 was given
    // back.
    EXPECT_EQ(lockRows(), "1");
}

TEST_P(LockTest, AClassLockedByItsParentWithoutParentIsNotLocked)
{
    // A line of order 9, which does not exist, so the line has a parent class but no parent
    // object.
    database->exec("INSERT INTO \"line\" VALUES (9, 1)");
    NBaSession& core = lockingCore();
    // Loads the parent class beforehand, so that what is missing below is the order itself and not
    // its class.
    core.getPool().getClassDescriptor("Ord");
    const SPtr<NBwClass> orphan = object(core, "Line", {"9", "1"});
    // Without a parent there is no key that a lock record could be stored under, so all three
    // questions are answered with 0 and the trace names the line.
    EXPECT_EQ(orphan->isLocked(), 0);
    EXPECT_EQ(orphan->isLockedByOther(), 0);
    EXPECT_EQ(orphan->isEmbeddedLockedByOther(0), 0);
    EXPECT_TRUE(traced("No lockHolder found for Line#Line/9/1"));
}

}  // namespace
}  // namespace objtest
