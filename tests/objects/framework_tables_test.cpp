/*
 * Tests the framework tables at three levels: the class descriptors built from the dictionary, the
 * SQL scripts generated from it, and the tables and seed rows those scripts create on SQLite and
 * PostgreSQL. The dictionary tests read descriptors from a class pool, or reload the dictionary
 * with small classes of their own to pin single generator rules. One test requires the checked-in
 * scripts to equal the generator's output, and the database tests then run scripts of the same
 * relative names, so the two halves depend on each other. The seed texts are checked by including
 * one list of messages under differing macro definitions.
 */
#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dictionary/class_elements.h"
#include "dictionary/root_elements.h"
#include "foundation/message_ids.h"
#include "foundation/property.h"
#include "foundation/property_result.h"
#include "foundation/status.h"
#include "foundation/status_queue.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects_support.h"
#include "odbc/odbc_support.h"

namespace objtest {
namespace {

// Reads in binary mode so that line endings take part in the later comparison. A file that cannot
// be opened gives an empty string, which then shows up as a mismatch with the generated script.
std::string readFixture(const std::string& name)
{
    std::ifstream in(std::filesystem::path(QYX_FIXTURES_DIR) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* scriptOf(NFwScriptDialect dialect)
{
    return dialect == NFwScriptDialect::SQLite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql";
}

// The classes of the built-in dictionary "Defintions" that have a table.
const std::vector<std::string> persistentClasses = {
    "NFwCompany",       "NFwCompTableMap",  "NFwLock",           "NFwSession",   "NFwStatusInfo",
    "NFwContainerResult", "NFwSelection",   "NFwOrderBy",        "NFwContentId", "NFwClassSubsRoot",
    "NFwSubsRootGroup", "NFwAccess",        "NFwDummy",          "NFwSystemLog", "NFwSubsidiary",
    "NFwSubsidiaryGroup", "NFwVariants",    "NFwConditions",     "NFwLanguage",  "NFwTailor",
};

// These are the 20 tables of the classes above plus four language-text tables ending in "mltf", 24
// in all. A new persistent class needs an entry in both lists, and a second one here if it has
// multilingual texts.
const std::vector<std::string> frameworkTables = {
    "fwcompany",  "fwcompanytablemap", "fwlock",       "fwsession",         "fwstatusinfo",    "fwstatusinfomltf",
    "fwquery",    "fwselection",       "fworderby",    "fwcontentid",       "fwclasssubsroot", "fwsubsrootgroup",
    "fwaccess",   "fwdummy",           "fwsyslog",     "fwsubsidiary",      "fwsubsidiarymltf", "fwsubsidiarygroup",
    "fwsubsgroupmltf", "fwvariants",   "fwconditions", "fwlanguage",        "fwlanguagemltf",  "fwtailor",
};

class FrameworkDictionaryTest : public ObjectsTest {
protected:
    // Asks for the property through getProperty, which must return 0, and gives an empty string if
    // there is no result. The attribute must exist in the descriptor. definedText below goes to
    // the property list instead, so a symbolic default such as N_SYSTEM_DATE is compared by its
    // name.
    std::string textProperty(NBwClDesc& desc, const std::string& attribute, std::int32_t id)
    {
        SPtr<NBaPropRes> result;
        EXPECT_EQ(desc.getAttrInfoByName(attribute)->getProperty(id, result, std::string()), 0);
        std::string text;
        if (result) result->getString(text);
        return text;
    }
    // The property text as the dictionary gives it.
    static std::string definedText(NBwClDesc& desc, const std::string& attribute, std::int32_t id)
    {
        // A missing property and one with empty text both come back as an empty string.
        const SPtr<NBaProperty> property = desc.getAttrInfoByName(attribute)->getProperties()->find(id);
        return property ? property->getText() : std::string();
    }
};

TEST_F(FrameworkDictionaryTest, EveryPersistentClassBuildsItsDescriptorInClusterKMX)
{
    libfwInitialize(1);
    for (const std::string& name : persistentClasses) {
        SCOPED_TRACE(name);
        SPtr<NBwClDesc> desc;
        // A throw is recorded without ending the test, and desc then stays null. The assertion
        // that follows stops the test before the null pointer is used.
        EXPECT_NO_THROW(desc = pool().getClassDescriptor(name));
        ASSERT_TRUE(desc);
        EXPECT_EQ(desc->getCluster(), "KMX");
        EXPECT_TRUE(desc->isPersistent());
        EXPECT_FALSE(desc->getHasClassId());
        EXPECT_GT(desc->getKeyCount(), 0);
    }
    libfwInitialize(0);
    // NFwLogin is the counterexample: the dictionary knows it, but it is not persistent and so is
    // absent from both lists at the top.
    EXPECT_FALSE(pool().getClassDescriptor("NFwLogin")->isPersistent());
    EXPECT_TRUE(pool().getClassDescriptor("NFwAccess")->isTableOwner());
    EXPECT_FALSE(pool().getClassDescriptor("NFwLock")->isTableOwner());
    EXPECT_EQ(pool().getClassDescriptor("NFwDummy")->getAttrInfoByName("dummy")->getColumn(), "fwdummy");
}

TEST_F(FrameworkDictionaryTest, DefaultsValueSetsAndAttributeFlagsAreTheFrameworks)
{
    SPtr<NBwClDesc> query = pool().getClassDescriptor("NFwContainerResult");
    EXPECT_EQ(textProperty(*query, "derivetype", propIdDefault), "1");
    SPtr<NBaPropRes> values;
    ASSERT_EQ(query->getAttrInfoByName("derivetype")->getProperty(propIdValueSet, values, std::string()), 0);
    // The value set is read as an array of strings, so the array must be there before its elements
    // and their order are compared.
    ASSERT_NE(values->getStringArray(), nullptr);
    EXPECT_EQ(values->getStringArray()->getArray(), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(definedText(*query, "datestored", propIdDefault), "N_SYSTEM_DATE");
    EXPECT_EQ(textProperty(*pool().getClassDescriptor("NFwCompany"), "companyid", propIdDefault), "000");
    EXPECT_EQ(textProperty(*pool().getClassDescriptor("NFwAccess"), "companyid", propIdDefault), "000");
    SPtr<NBwClDesc> log = pool().getClassDescriptor("NFwSystemLog");
    EXPECT_TRUE(log->getAttrInfoByName("Id")->isSurrogate());
    EXPECT_EQ(log->getAttrInfoByName("Time")->getColumn(), "modtime");
    EXPECT_EQ(definedText(*log, "Time", propIdDefault), "N_SYSTEM_TIMESTAMP");
    EXPECT_EQ(definedText(*pool().getClassDescriptor("NFwVariants"), "value", propIdOptimistic), "N_FORCE_IDENTICAL");
    EXPECT_EQ(definedText(*query, "derivetype", propIdValidation), "N_CHECK_VALUESET");
}

TEST_F(FrameworkDictionaryTest, StoredQueriesEmbedTheirPartsWhichReferBack)
{
    SPtr<NBwClDesc> query = pool().getClassDescriptor("NFwContainerResult");
    // Each row gives the reference in the query class, the class it leads to and the reference
    // leading back. Class template deduction turns the literals into const char*, which gives the
    // three tuples one type, as the braced list requires.
    for (const auto& [name, target, back] : {std::tuple{"selectionRef", "NFwSelection", "selection2QueryRef"},
                                             std::tuple{"orderByRef", "NFwOrderBy", "orderBy2QueryRef"},
                                             std::tuple{"contentIdRef", "NFwContentId", "contentId2QueryRef"}}) {
        SCOPED_TRACE(name);
        const SPtr<NBwRefDesc> ref = query->getRefDesc(query->getRefIndex(name));
        EXPECT_TRUE(ref->isContainer());
        EXPECT_TRUE(ref->isEmbedded());
        EXPECT_EQ(ref->getTargetName(), target);
        // The whole list of embedders is compared, so a second class embedding the same part would
        // fail here too.
        EXPECT_EQ(pool().getEmbedderNames(target), (std::vector<std::string>{"NFwContainerResult"}));
        SPtr<NBwClDesc> part = pool().getClassDescriptor(target);
        const SPtr<NBwRefDesc> backRef = part->getRefDesc(part->getRefIndex(back));
        EXPECT_TRUE(backRef->isSimple());
        // The way back is a mandatory simple reference: a part cannot do without the stored query
        // it belongs to.
        EXPECT_EQ(backRef->getRefCheck(), VxMust);
        EXPECT_EQ(backRef->getTargetName(), "NFwContainerResult");
    }
    // This check reads the class definition from the dictionary root, not a descriptor from the
    // pool. Both lookups are asserted first because their results are dereferenced.
    NDdQyx* login = NDdManager::instance().getRoot()->findClass("NFwLogin").get();
    ASSERT_NE(login, nullptr);
    ASSERT_NE(login->findRef("subsidiaryRef").get(), nullptr);
    EXPECT_TRUE(login->findRef("subsidiaryRef")->isLocal());
}

TEST_F(FrameworkDictionaryTest, MultilingualTextsHaveLanguageTextClasses)
{
    SPtr<NBwClDesc> status = pool().getClassDescriptor("NFwStatusInfo");
    EXPECT_TRUE(status->getHasMltf());
    // The lower bound comes first because two attributes without a language-text reference could
    // also have equal indexes. Equal indexes mean that title and text share one reference, which
    // fits the single table fwstatusinfomltf holding both columns.
    EXPECT_GE(status->getAttrInfoByName("title")->getMltfRefIndex(), 0);
    EXPECT_EQ(status->getAttrInfoByName("title")->getMltfRefIndex(),
              status->getAttrInfoByName("text")->getMltfRefIndex());
    for (const char* owner : {"NFwSubsidiary", "NFwSubsidiaryGroup", "NFwLanguage"}) {
        EXPECT_TRUE(pool().getClassDescriptor(owner)->getHasMltf()) << owner;
    }
}

TEST_F(FrameworkDictionaryTest, TheCheckedInScriptsAreTheGeneratorsOutput)
{
    for (const NFwScriptDialect dialect : {NFwScriptDialect::SQLite, NFwScriptDialect::PostgreSQL}) {
        SCOPED_TRACE(scriptOf(dialect));
        // The comparison is exact, down to blanks and line ends. Any change that alters the
        // generated script therefore needs both fixtures written again, one for each dialect, with
        // the command in the message.
        EXPECT_EQ(readFixture(scriptOf(dialect)), makeFrameworkScript(dialect))
            << "regenerate with: build/test/tools/fwtables/fwtables sqlite|postgresql tests/fixtures/"
            << scriptOf(dialect);
    }
}

// A fresh dictionary root with the built-in dictionaries and the classes given.
class FrameworkScriptDictionaryTest : public FrameworkDictionaryTest {
protected:
    // The given classes are parsed last, when the domains they name, such as PDomInt32, exist.
    // Starting afresh on each call lets successive cases define classes One and Two again with
    // different attributes.
    void reload(std::string_view classes)
    {
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
        loadBuiltInDomains();
        loadBuiltInDefinitions();
        NBwDomain::createPrimitiveDomains();
        parseDictionary(classes);
    }
    // The CREATE TABLE statement of the table in the SQLite script.
    static std::string tableOf(const std::string& script, const std::string& table)
    {
        // The closing quote and parenthesis in the search text keep "base" from matching a longer
        // table name. An absent table gives an empty string.
        const std::string::size_type start = script.find("CREATE TABLE \"" + table + "\" (");
        if (start == std::string::npos) return std::string();
        // The first ");" directly followed by a line break is the end of the statement, since a
        // column such as VARCHAR(10) is followed by a comma. The added 3 keeps these three
        // characters in the result.
        return script.substr(start, script.find(");\n", start) + 3 - start);
    }
};

TEST_F(FrameworkScriptDictionaryTest, ASubclassTableHoldsTheKeyAndTheColumnsOfEveryClassStoredInIt)
{
    // InBase names its parent's table, so its column extra is added to "base". Own has a table of
    // its own, which repeats the inherited key id but not the inherited column name.
    reload(R"(
QYX Base { TABLE base; NOCLASSID; CLUSTER KMX; ATTR id { KEY; DOMAIN PDomInt32; } ATTR name { DOMAIN PDomChar; len = 10; } }
QYX InBase { PARENT Base; TABLE base; NOCLASSID; CLUSTER KMX; ATTR extra { DOMAIN PDomChar; len = 5; } }
QYX Own { PARENT Base; TABLE own; NOCLASSID; CLUSTER KMX; ATTR more { DOMAIN PDomInt16; } }
)");
    const std::string script = makeFrameworkScript(NFwScriptDialect::SQLite);
    // The literal pins the type mapping as well: PDomInt32 becomes INTEGER, PDomChar with len = 10
    // becomes VARCHAR(10), and only the key column is NOT NULL.
    EXPECT_EQ(tableOf(script, "base"), "CREATE TABLE \"base\" (\n"
                                       "    \"id\" INTEGER NOT NULL,\n"
                                       "    \"name\" VARCHAR(10),\n"
                                       "    \"extra\" VARCHAR(5),\n"
                                       "    PRIMARY KEY (\"id\")\n);\n");
    // The inherited column stays in the parent's table.
    EXPECT_EQ(tableOf(script, "own"), "CREATE TABLE \"own\" (\n"
                                      "    \"id\" INTEGER NOT NULL,\n"
                                      "    \"more\" SMALLINT,\n"
                                      "    PRIMARY KEY (\"id\")\n);\n");
}

TEST_F(FrameworkScriptDictionaryTest, TablesItCannotWriteAreRefused)
{
    struct Case {
        const char* classes;
        const char* error;
    };
    // Each entry breaks one rule: a table needs a key; a class without NOCLASSID needs a class-id
    // column; classes sharing a table must agree on the key; and a column they share must have one
    // type. In the last entry the keys agree, so that the clash over note is what gets reported.
    const Case cases[] = {
        {"QYX Keyless { TABLE keyless; NOCLASSID; CLUSTER KMX; ATTR note { DOMAIN PDomChar; len = 5; } }",
         "cannot write table keyless: class Keyless has no key attribute"},
        {"QYX Typed { TABLE typed; CLUSTER KMX; ATTR id { KEY; DOMAIN PDomInt32; } }",
         "cannot write table typed: class Typed needs a class-id column"},
        {"QYX One { TABLE shared; NOCLASSID; CLUSTER KMX; ATTR id { KEY; DOMAIN PDomInt32; } }\n"
         "QYX Two { TABLE shared; NOCLASSID; CLUSTER KMX; ATTR code { KEY; DOMAIN PDomChar; len = 3; } }",
         "cannot write table shared: classes One and Two differ in their key"},
        {"QYX One { TABLE shared; NOCLASSID; CLUSTER KMX; ATTR id { KEY; DOMAIN PDomInt32; } "
         "ATTR note { DOMAIN PDomChar; len = 5; } }\n"
         "QYX Two { TABLE shared; NOCLASSID; CLUSTER KMX; ATTR id { KEY; DOMAIN PDomInt32; } "
         "ATTR note { DOMAIN PDomInt32; } }",
         "cannot write table shared: column note has two types"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classes);
        reload(c.classes);
        // Declared inside the loop so that each case starts empty. If the script is written
        // without an exception, the empty text differs from the expected message and the case
        // fails.
        std::string error;
        try {
            makeFrameworkScript(NFwScriptDialect::PostgreSQL);
        } catch (const std::runtime_error& refused) {
            error = refused.what();
        }
        EXPECT_EQ(error, c.error);
    }
}

TEST(FrameworkSeeds, EveryMessageHasATextWithinTheColumnLengths)
{
    std::vector<std::int32_t> ids;
// The included list expands this macro once per message, inside the test body, collecting the id
// and checking the entry. Sizes are counted in bytes, so a non-ASCII character uses up more than
// one of the 25 or 254. The macro is undefined afterwards because seedText gives the same name
// another meaning.
#define QYX_STATUS_TEXT(id, severity, title, text)                                      \
    ids.push_back(id);                                                                 \
    EXPECT_LE(std::string(title).size(), 25u) << id;                                   \
    EXPECT_LE(std::string(text).size(), 254u) << id;                                   \
    EXPECT_FALSE(std::string(text).empty()) << id;                                     \
    EXPECT_TRUE((severity) == 0 || (severity) == 1) << id;
#include "objects/status_texts.inc"
#undef QYX_STATUS_TEXT
    // Comparing with the full run of ids finds a gap, a duplicate and a wrong order alike. The
    // count agrees with the database test below, where the ids run from 10000 to 10145: 10145 -
    // 10000 + 1 = 146.
    std::vector<std::int32_t> expected;
    for (std::int32_t id = firstMessageId; id <= lastMessageId; ++id) expected.push_back(id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(ids.size(), 146u);
    EXPECT_LE(frameworkSeedLanguage.size(), 4u);
}

// The seed text of a message id.
std::string seedText(std::int32_t messageId)
{
// Here the list becomes a chain of if statements, one for each message, and the first matching id
// returns its text. An id that is not in the list falls through to the empty string.
#define QYX_STATUS_TEXT(id, severity, title, text) \
    if ((id) == messageId) return text;
#include "objects/status_texts.inc"
#undef QYX_STATUS_TEXT
    return std::string();
}

TEST(FrameworkSeeds, TextsAreTheHelpStringsOfTheirIds)
{
    // A help string with named placeholders ("<action>") gets parameters in
    // their place; every other help string is the text as it stands.
    for (const VxErrorMsgEntry& entry : messageIdTable()) {
        const std::string help = entry.helpString;
        // Entries without a help string have nothing to compare. For the others, an id lacking a
        // seed text gives an empty string from seedText and fails against the non-empty help.
        if (help.empty() || help.find('<') != std::string::npos) continue;
        EXPECT_EQ(seedText(static_cast<std::int32_t>(entry.id)), help) << entry.name;
    }
}

TEST(FrameworkSeeds, TextsReadWithTheParametersEveryRaiserPasses)
{
    struct Case {
        std::int32_t id;
        std::vector<std::string> parameters;
        std::string expected;
    };
    // A text need not use each parameter: the first row passes "Order|7" as well, but only "Order"
    // appears. An empty parameter still leaves the blank before it, hence the space at the end of
    // the %H:%M:%S row; with "Order" and "shipped" the same message ends in "Order shipped".
    const Case cases[] = {
        // The confirm's report gives class name and key text, the pool insert the key.
        {VxMsgObjAlreadyAvailable, {"Order", "Order|7"}, "An object with the same key already exists (Order)."},
        {VxMsgObjAlreadyAvailable, {"Order|7"}, "An object with the same key already exists (Order|7)."},
        // The parsers give text, format and an empty text, the validation value, class and attribute.
        {VxMsgValTime, {"25:61", "%H:%M:%S", ""}, "The text 25:61 is not a valid time: %H:%M:%S "},
        {VxMsgValTime, {"25:61", "Order", "shipped"}, "The text 25:61 is not a valid time: Order shipped"},
        {VxMsgValDate, {"2024-02-30", "%Y-%m-%d", ""}, "The text 2024-02-30 is not a valid date: %Y-%m-%d "},
        {VxMsgValTimestamp, {"x", "Order", "created"}, "The text x is not a valid timestamp: Order created"},
        {VxMsgBadMultiLangOper, {""}, "Multilingual texts cannot be used: the session has no languages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::vector<std::string>& p = c.parameters;
        // The constructor is chosen by the number of parameters, so a row must have one to three.
        // A fourth would be ignored, and an empty list would read past its end.
        const SPtr<NBaStatus> status = p.size() == 1   ? new NBaStatus("FW:", 1, c.id, p[0])
                                       : p.size() == 2 ? new NBaStatus("FW:", 1, c.id, p[0], p[1])
                                                       : new NBaStatus("FW:", 1, c.id, p[0], p[1], p[2]);
        EXPECT_EQ(substituteParameters(seedText(c.id), *status), c.expected);
    }
}

// ---- The scripts on both databases ----

// The first diagnostic of a failed statement.
struct Diagnostic {
    SQLRETURN rc = SQL_SUCCESS;
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

// Runs one statement on a handle of its own and returns the outcome without judging it, so callers
// can also test for expected failures. After success, state, native and message keep their initial
// values.
Diagnostic execute(SQLHDBC hdbc, const std::string& sql)
{
    Diagnostic out;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &stmt);
    // ODBC takes the statement text as a non-const pointer, hence the cast. SQL_NTS tells it that
    // the text ends at the null character.
    out.rc = SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!SQL_SUCCEEDED(out.rc)) {
        // Five characters of SQLSTATE and the terminating null. The record has to be fetched
        // before the handle is freed, as the diagnostics belong to the statement.
        SQLCHAR state[6] = {};
        SQLCHAR message[512] = {};
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &out.native, message, sizeof message, &length);
        out.state = reinterpret_cast<char*>(state);
        out.message = reinterpret_cast<char*>(message);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return out;
}

// The column names of a table, in order.
std::vector<std::string> columnNames(SQLHDBC hdbc, const std::string& table)
{
    // Stays empty if the statement fails, which the callers see as a list that does not match.
    std::vector<std::string> names;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &stmt);
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) {
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt, &count);
        // ODBC numbers result columns from 1. No row is fetched, since the description of the
        // result set is enough, so this also works on an empty table.
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
            SQLCHAR name[128] = {};
            SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeCol(stmt, i, name, sizeof name, &length, &type, &size, &digits, &nullable);
            names.emplace_back(reinterpret_cast<char*>(name));
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return names;
}

// Gives each test its own database object with the script already run and a connection to it. The
// tests rely on that starting state: one expects fwlock and fwsession to be empty while another
// inserts into them.
class FrameworkScriptTest : public ::testing::TestWithParam<odbctest::TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        database.emplace(GetParam());
        // The skip returns from SetUp at once, before the script is run or a connection is made.
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        database->runScript(GetParam() == odbctest::TestDatabase::SQLite ? "sql/framework_sqlite.sql"
                                                                          : "sql/framework_postgresql.sql");
        // Session and connection refer to each other, and the session's side is set before connect
        // receives the session.
        session.connection = &connection;
        ASSERT_EQ(connection.connect(&session, "", "", "", database->getConnectString()), 1);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no connection to
        // close.
        if (connection.getHenv() != SQL_NULL_HENV) connection.disconnect();
    }
    std::string query(const std::string& sql) { return odbctest::queryOn(connection.getHdbc(), sql); }

    odbctest::TestSettings settings;
    std::optional<odbctest::TestDatabase> database;
    odbctest::TestSession session;
    // Takes the address of session, so it has to be declared after it. Members are destroyed in
    // reverse order, so this one goes before the session it was given.
    ScopedCurrentSession current{&session};
    NDbClass connection;
};

TEST_P(FrameworkScriptTest, CreatesEveryFrameworkTableWithTheSeedRows)
{
    for (const std::string& table : frameworkTables) {
        SCOPED_TRACE(table);
        const std::string count = query("SELECT COUNT(*) FROM \"" + table + "\"");
        // The script seeds one row each in fwdummy and fwcompany. The status table and its text
        // table both hold 146 rows because the messages are seeded in a single language; a second
        // language would raise only the count of the text table.
        if (table == "fwdummy" || table == "fwcompany") {
            EXPECT_EQ(count, "1");
        } else if (table == "fwstatusinfo" || table == "fwstatusinfomltf") {
            EXPECT_EQ(count, "146");
        } else {
            EXPECT_EQ(count, "0");
        }
    }
    EXPECT_EQ(query("SELECT \"companyid\" FROM \"fwcompany\""), "000");
    EXPECT_EQ(connection.checkSingleRowTable("fwdummy"), 1);
    // The multilingual texts are no columns of their owner's table.
    EXPECT_EQ(columnNames(connection.getHdbc(), "fwstatusinfo"),
              (std::vector<std::string>{"msgid", "severity", "helpid"}));
    EXPECT_EQ(columnNames(connection.getHdbc(), "fwstatusinfomltf"),
              (std::vector<std::string>{"msgid", "lang_id", "title", "text"}));
    // No table for the attribute templates.
    EXPECT_FALSE(SQL_SUCCEEDED(execute(connection.getHdbc(), "SELECT COUNT(*) FROM \"_void\"").rc));
}

TEST_P(FrameworkScriptTest, EveryMessageHasItsTextInTheSeedLanguage)
{
    const std::string lang = "'" + frameworkSeedLanguage + "'";
    // The join counts only messages that have a text in the seed language, so 146 here, together
    // with 146 rows in each table above, shows that the two sides match up.
    EXPECT_EQ(query("SELECT COUNT(*) FROM \"fwstatusinfo\" s JOIN \"fwstatusinfomltf\" t ON t.\"msgid\" = s.\"msgid\" "
                    "AND t.\"lang_id\" = " + lang),
              "146");
    // The ids are strings and are compared as text. That gives the numeric order because they all
    // have the same prefix and five digits.
    EXPECT_EQ(query("SELECT MIN(\"msgid\") FROM \"fwstatusinfo\""), "FW:10000");
    EXPECT_EQ(query("SELECT MAX(\"msgid\") FROM \"fwstatusinfo\""), "FW:10145");
    EXPECT_EQ(query("SELECT \"text\" FROM \"fwstatusinfomltf\" WHERE \"msgid\" = 'FW:10064' AND \"lang_id\" = " + lang),
              "Cannot find class $0.");
    // Without a condition on the language, this relies on there being a single text row for the
    // message.
    EXPECT_EQ(query("SELECT \"text\" FROM \"fwstatusinfomltf\" WHERE \"msgid\" = 'FW:10091'"),
              "Can't perform $0, no session defined.");
    EXPECT_EQ(query("SELECT \"severity\" FROM \"fwstatusinfo\" WHERE \"msgid\" = 'FW:10120'"), "0");
    EXPECT_EQ(query("SELECT \"severity\" FROM \"fwstatusinfo\" WHERE \"msgid\" = 'FW:10064'"), "1");
    EXPECT_EQ(query("SELECT \"helpid\" FROM \"fwstatusinfo\" WHERE \"msgid\" = 'FW:10064'"), "HLP_10064");
}

TEST_P(FrameworkScriptTest, ASecondLockOfTheSameObjectKeyIsADuplicateKey)
{
    // The statement is left open after the object key, so each use appends its own session id and
    // lock type. The two inserts differ in session id, which shows that the object key alone makes
    // the second one a duplicate.
    const std::string insert = "INSERT INTO \"fwlock\" (\"objectkey\", \"sessionid\", \"locktype\") VALUES ('Order/1', ";
    ASSERT_TRUE(SQL_SUCCEEDED(execute(connection.getHdbc(), insert + "1, 0)").rc));
    const Diagnostic second = execute(connection.getHdbc(), insert + "2, 0)");
    EXPECT_FALSE(SQL_SUCCEEDED(second.rc));
    // State, native code and message are all passed on, and the same check must recognise the
    // error on both databases. The failed text is printed to show what the driver reported.
    EXPECT_TRUE(connection.isDuplicateKeyError(second.state, second.native, second.message))
        << second.state << " " << second.native << " " << second.message;
    // The session id is the key of the session rows.
    const std::string session = "INSERT INTO \"fwsession\" (\"sessionid\") VALUES (7)";
    // Only the session id is given, so this insert also requires that the other columns of
    // fwsession can be left out.
    ASSERT_TRUE(SQL_SUCCEEDED(execute(connection.getHdbc(), session).rc));
    const Diagnostic again = execute(connection.getHdbc(), session);
    EXPECT_TRUE(connection.isDuplicateKeyError(again.state, again.native, again.message)) << again.message;
}

// Runs each FrameworkScriptTest case once per database. The kind's name becomes the end of the
// test name, so it must be unique and made of characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Databases, FrameworkScriptTest,
                         ::testing::Values(odbctest::TestDatabase::SQLite, odbctest::TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

}  // namespace
}  // namespace objtest
