// Values read by key from SQLite and PostgreSQL become the VARIANTs of
// their domains: one row of values, one of NULLs. (A read by key leaves a
// blob's value null, so blobs are left to the in-memory tests.)
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "dictionary/manager.h"
#include "foundation/exception.h"
#include "foundation/message_ids.h"
#include "metadata/key.h"
#include "objects/bw_class.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "odbc/odbc_support.h"
#include "automation/server.h"
#include "server/typelib.h"
#include "server/bcd_object.h"
#include "server/value_conversion.h"
#include "value_support.h"

using namespace odbctest;

namespace {

using qyx::server::IID_IVxBcd;
using qyx::server::IVxBcd;
using servertest::Value;

// Each test gets a dictionary, a fresh kinds table and a connected session, then reads a row by
// key and passes its attributes to VxVariantFromAttribute. Much of this is process-wide state
// (dictionary, domain map, currentSession), so TearDown has to undo what SetUp did before the next
// test can build it again.
class StoredValuesTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
        std::string messages;
        ASSERT_TRUE(loadBuiltInDictionaries(messages)) << messages;
        // Messages from loading the built-in dictionaries are dropped first, so that a failed
        // parse prints only its own.
        NDdManager::instance().clearMessages();
        ASSERT_EQ(NDdManager::instance().parseBuffer(servertest::kindsDictionary), 1) << NDdManager::instance().getMessages();
        libfwInitialize(1);
        database.emplace(GetParam());
        // A skip here leaves core and descriptor empty, and GoogleTest still runs TearDown.
        // TearDown must therefore cope with a setup that stopped at this point.
        if (!database->available())
            GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
        const bool sqlite = GetParam() == TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        // The SQLite table keeps amount and price as text and PostgreSQL keeps them as NUMERIC.
        // The conversions must give the same VARIANTs from both.
        database->exec(std::string("CREATE TABLE kinds (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INTEGER, ") +
                       (sqlite ? "amount VARCHAR(14), " : "amount NUMERIC(12,2), ") +
                       "ratio DOUBLE PRECISION, day DATE, noon TIME, moment TIMESTAMP, flag VARCHAR(1), " +
                       (sqlite ? "price VARCHAR(21), picture BLOB)" : "price NUMERIC(19,4), picture BYTEA)"));
        // The quoted numbers fit both column types, as PostgreSQL converts such literals to
        // NUMERIC. Only the bytes of the picture need a notation for each database.
        database->exec(std::string("INSERT INTO kinds VALUES (1, 'abc', 42, '2.50', 0.25, '2023-03-15', '12:00:00', "
                                   "'2023-03-15 06:00:00', 'J', '12.3456', ") +
                       (sqlite ? "X'0102')" : "'\\x0102')"));
        // Row 2 has nothing but its key, so its other columns are NULL.
        database->exec("INSERT INTO kinds (id) VALUES (2)");
        settings.traceToFile();
        core.emplace();
        // currentSession is a plain pointer into the optional, so it must be set again after each
        // emplace and cleared once core is reset.
        currentSession = &*core;
        core->setLanguages({frameworkSeedLanguage});
        core->connect("000", "", "", "", "", "", database->getConnectString());
        descriptor = core->getPool().getClassDescriptor("Kinds");
        // The type library of the late-bound calls, registered as its text.
        ASSERT_TRUE(qyx::automation::registerTypeLibrary(qyx::server::qyxTypeLibrary(), QYX_SERVER_TLB));
        ASSERT_TRUE(descriptor);
    }
    void TearDown() override
    {
        // The descriptor came from the session's pool and is let go before the session.
        // currentSession stays set while core is being destroyed, and the framework is shut down
        // only after that.
        descriptor = SPtr<NBwClDesc>();
        core.reset();
        currentSession = nullptr;
        libfwInitialize(0);
        NBwClDesc::releaseStatics();
        NBwDomain::clearDomainMap();
        ddLibMain(0);
        ddLibMain(1);
    }

    std::int32_t index(const std::string& name) { return descriptor->getAttrIndex(name); }
    std::int32_t typeOf(const std::string& name) { return descriptor->getAttrInfo(index(name))->getDomainType(); }
    std::uint32_t reads() const { return core->getStatistic(VxTotalGetAttributes); }
    // The stored object of the key, read by key.
    SPtr<NBwClass> read(std::int32_t id)
    {
        // The probe carries just the id, which is enough for makeKey to build the key. getObjById
        // then fills separate data from the database and answers 1 when the row was found.
        SPtr<NBwClassData> probe(new NBwClassData(descriptor, "", ""));
        probe->setInt32(index("id"), id);
        SPtr<NBwKey> key;
        probe->makeKey(key);
        SPtr<NBwClassData> data;
        EXPECT_EQ(core->getDbConnection()->getObjById(key, 0, data), 1);
        return SPtr<NBwClass>(new NBwClass(descriptor, data));
    }
    // The early-bound and the late-bound text of a decimal object.
    static std::pair<std::string, std::string> decimalTexts(const VARIANT& v)
    {
        if (v.vt != VT_DISPATCH) return {};
        void* asked = nullptr;
        if (FAILED(v.pdispVal->QueryInterface(IID_IVxBcd, &asked))) return {};
        auto* bcd = static_cast<IVxBcd*>(asked);
        BSTR early = nullptr;
        bcd->toString(&early);
        bcd->Release();
        Value late;
        qyx::automation::callByName(v.pdispVal, "toString", DISPATCH_METHOD, {}, &late.v);
        // Both texts are copied into std::string here, before the BSTR that the early call handed
        // over is freed.
        std::pair<std::string, std::string> texts{utf8FromBstr(early),
                                                  late.v.vt == VT_BSTR ? utf8FromBstr(late.v.bstrVal) : ""};
        SysFreeString(early);
        return texts;
    }

    // Members are destroyed in reverse order, so a session still alive at that point would go
    // before the database it is connected to.
    TestSettings settings;
    std::optional<TestDatabase> database;
    std::optional<NBaSession> core;
    SPtr<NBwClDesc> descriptor;
};

INSTANTIATE_TEST_SUITE_P(Databases, StoredValuesTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(kindName(info.param)); });

TEST_P(StoredValuesTest, StoredValuesBecomeTheVariantsOfTheirDomains)
{
    const SPtr<NBwClass> object = read(1);
    struct Case {
        const char* name;
        VARTYPE vt;
        double number;
        const char* text;
    };
    // Automation dates count days from 30 December 1899: 2023-03-15 is 45000, noon alone is 0.5,
    // and 6:00 on that day is 45000.25. A true VARIANT_BOOL is -1, here from the stored J.
    // Currency is an integer scaled by 10000, so 12.3456 becomes 123456. The decimal 2.50 loses
    // its trailing zero as text.
    const Case cases[] = {
        {"name", VT_BSTR, 0, "abc"},         {"qty", VT_I4, 42, ""},
        {"amount", VT_DISPATCH, 0, "2.5"},   {"ratio", VT_R8, 0.25, ""},
        {"day", VT_DATE, 45000, ""},         {"noon", VT_DATE, 0.5, ""},
        {"moment", VT_DATE, 45000.25, ""},   {"flag", VT_BOOL, -1, ""},
        {"price", VT_CY, 123456, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t before = reads();
        Value v;
        qyx::server::VxVariantFromAttribute(v.v, object, typeOf(c.name), index(c.name), false);
        // One conversion must count as exactly one attribute read in the session's statistic.
        EXPECT_EQ(reads(), before + 1);
        // This has to be an ASSERT, because the switch below reads the union member belonging to
        // the expected type.
        ASSERT_EQ(v.v.vt, c.vt);
        switch (c.vt) {
        case VT_BSTR: EXPECT_EQ(utf8FromBstr(v.v.bstrVal), c.text); break;
        case VT_I4: EXPECT_EQ(v.v.lVal, c.number); break;
        case VT_R8: EXPECT_DOUBLE_EQ(v.v.dblVal, c.number); break;
        case VT_DATE: EXPECT_DOUBLE_EQ(v.v.date, c.number); break;
        case VT_BOOL: EXPECT_EQ(v.v.boolVal, c.number); break;
        case VT_CY: EXPECT_EQ(v.v.cyVal.int64, static_cast<std::int64_t>(c.number)); break;
        case VT_DISPATCH: EXPECT_EQ(decimalTexts(v.v), (std::pair<std::string, std::string>{c.text, c.text})); break;
        default: break;
        }
    }
}

TEST_P(StoredValuesTest, NullsAreVtNullAndTheActionIsRefused)
{
    const SPtr<NBwClass> object = read(2);
    for (const char* name : {"name", "qty", "amount", "ratio", "day", "noon", "moment", "flag", "price"}) {
        Value v;
        qyx::server::VxVariantFromAttribute(v.v, object, typeOf(name), index(name), false);
        // A NULL gives VT_NULL whatever the domain, not an empty VARIANT and not the domain's type
        // with a zero value.
        EXPECT_EQ(v.v.vt, VT_NULL) << name;
    }
    Value action;
    try {
        // doIt has an index and a domain type like the others, but it is an action without a
        // value. The conversion must throw, and returning normally is the failure.
        qyx::server::VxVariantFromAttribute(action.v, object, typeOf("doIt"), index("doIt"), false);
        ADD_FAILURE() << "the action was read";
    } catch (const NBaException& e) {
        EXPECT_EQ(e.errorCode, VxMsgInvalidGetSetNotAllowed);
    }
}

}  // namespace
