// The settings of a session: the core's tuning values and their limits, the
// user name of the change logs, the serialization retries, the subsidiary,
// the explorer with its context, the product name and the lookup of a live
// session by its number, on SQLite and PostgreSQL, early- and late-bound.
#include <gtest/gtest.h>

#include "automation/safearray.h"
#include "foundation/trace.h"
#include "foundation/layer_setting.h"
#include "objects/access.h"
#include "objects/container_pool.h"
#include "objects/object_pool.h"
#include "objects/session.h"
#include "odbc/faulty_calls.h"
#include "platform/registry.h"
#include "server/connected_client.h"
#include "server/data_object.h"
#include "server/module.h"
#include "server/server_support.h"

namespace clienttest {
namespace {

constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT badObject = answerOf(10088);

// An explorer that refuses every attribute it is asked about: it answers
// false and sets every offset of the array to 0.
class RefusingExplorer final : public qyx::automation::Object<RefusingExplorer, IDispatch> {
public:
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t, LCID, DISPID* ids) override
    {
        if (utf8FromBstr(names[0]) != "hasAccess") return DISP_E_UNKNOWNNAME;
        *ids = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        ++calls;
        VARIANT& offsets = params->rgvarg[0];
        if (offsets.vt == (VT_BYREF | VT_ARRAY | VT_I4) && *offsets.pparray != nullptr) {
            SAFEARRAY* array = *offsets.pparray;
            std::int32_t lower = 0;
            std::int32_t upper = -1;
            SafeArrayGetLBound(array, 1, &lower);
            SafeArrayGetUBound(array, 1, &upper);
            std::int32_t refused = 0;
            for (std::int32_t at = lower; at <= upper; ++at) SafeArrayPutElement(array, &at, &refused);
        }
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_FALSE;
        return S_OK;
    }
    int calls = 0;

private:
    ~RefusingExplorer() override = default;
};

// An object whose IDispatch cannot be asked for.
class WithoutDispatch final : public qyx::automation::Object<WithoutDispatch, IDispatch> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IDispatch) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return Object::QueryInterface(iid, object);
    }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID* ids) override
    {
        *ids = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override
    {
        return S_OK;
    }

private:
    ~WithoutDispatch() override = default;
};

ULONG referencesOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Whether the two stand for one object: the same IUnknown.
bool sameObject(IUnknown* a, IUnknown* b)
{
    if (a == nullptr || b == nullptr) return false;
    void* first = nullptr;
    void* second = nullptr;
    a->QueryInterface(IID_IUnknown, &first);
    b->QueryInterface(IID_IUnknown, &second);
    const bool same = first != nullptr && first == second;
    if (first != nullptr) static_cast<IUnknown*>(first)->Release();
    if (second != nullptr) static_cast<IUnknown*>(second)->Release();
    return same;
}

class SessionSettingsTest : public ConnectedClientTest {
protected:
    SessionSettingsTest() : ConnectedClientTest("order_entry") {}

    // The session's core, read through the static library (the server copy
    // shares its layout).
    static NBaSession& coreOf(IDispatch* session)
    {
        return *static_cast<VxSession*>(interfaceOf<IVxSession>(session).get())->core();
    }
    // The connection texts of the test's database, without the connect.
    void describeConnection(IDispatch* session)
    {
        EXPECT_EQ(client.put(session, "DataSource", ""), S_OK);
        EXPECT_EQ(client.put(session, "DatabaseConnectionString", database->getConnectString()), S_OK);
        EXPECT_EQ(client.put(session, "CompanyId", "000"), S_OK);
    }
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, SessionSettingsTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// ---- The core's settings ------------------------------------------------------------

TEST_P(SessionSettingsTest, CoreSettingsNeedACoreAndStartFromTheirDefaults)
{
    struct Case {
        const char* property;
        Value initial;
        Value changed;
    };
    const std::vector<Case> cases = {
        {"objectPoolLimit", 200, 300},     {"containerPoolLimit", 20, 5},   {"totalScrollWindowSize", 400, 7},
        {"refScrollWindowSize", 20, 3},    {"nrOfCursorsOnContainer", 2, 1}, {"lockPolicy", 0, 2},
        {"serializationRetryCount", 0, 3}, {"userName", "", "clerk"},
    };
    Ref<IDispatch> session = newSession();
    ASSERT_TRUE(session);
    for (const Case& c : cases) {
        Value result;
        EXPECT_EQ(client.call(session.get(), c.property, {}, &result), noSession) << c.property;
        EXPECT_EQ(client.put(session.get(), c.property, c.changed), noSession) << c.property;
        EXPECT_EQ(newestError(session.get()), Error{}) << c.property;
    }
    Value result;
    EXPECT_EQ(client.call(session.get(), "fwSessionId", {}, &result), noSession);

    describeConnection(session.get());
    ASSERT_EQ(client.call(session.get(), "connectToDatabase"), S_OK) << server.trace();
    for (const Case& c : cases) {
        const Value initial = client.value(session.get(), c.property);
        EXPECT_EQ(initial.number(), c.initial.number()) << c.property;
        EXPECT_EQ(initial.text(), c.initial.text()) << c.property;
    }
    EXPECT_EQ(std::to_string(client.value(session.get(), "fwSessionId").number()),
              database->queryText("SELECT sessionid FROM fwsession"));
    for (const Case& c : cases) {
        ASSERT_EQ(client.put(session.get(), c.property, c.changed), S_OK) << c.property;
        const Value changed = client.value(session.get(), c.property);
        EXPECT_EQ(changed.number(), c.changed.number()) << c.property;
        EXPECT_EQ(changed.text(), c.changed.text()) << c.property;
    }
}

// The low-water mark is half the object pool's limit, toward zero; the
// container pool keeps a mark of its own (static library: the marks of the
// core).
TEST_P(SessionSettingsTest, PoolLimitsSetTheMarksOfTheirOwnPool)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    NBaSession& core = coreOf(session.get());
    ASSERT_EQ(client.put(session.get(), "objectPoolLimit", 300), S_OK);
    EXPECT_EQ(core.getObjectPool().getHighWaterMark(), 300);
    EXPECT_EQ(core.getObjectPool().getLowWaterMark(), 150);
    ASSERT_EQ(client.put(session.get(), "objectPoolLimit", 201), S_OK);
    EXPECT_EQ(client.value(session.get(), "objectPoolLimit").number(), 201);
    EXPECT_EQ(core.getObjectPool().getLowWaterMark(), 100);

    ASSERT_EQ(client.put(session.get(), "containerPoolLimit", 5), S_OK);
    EXPECT_EQ(core.getContainerPool().getHighWaterMark(), 5);
    EXPECT_EQ(core.getObjectPool().getHighWaterMark(), 201);
    EXPECT_EQ(core.getObjectPool().getLowWaterMark(), 100);
}

// Below the least value a pool or a confirm can work with, a limit is
// refused and the value stays; the least value itself is taken.
TEST_P(SessionSettingsTest, LimitsBelowWhatThePoolsAndTheConfirmNeedAreRefused)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    struct Case {
        const char* property;
        std::int32_t refused;
        std::int32_t least;
        std::int32_t before;
    };
    const Case cases[] = {
        {"objectPoolLimit", 1, 2, 200},
        {"objectPoolLimit", -5, 2, 200},
        {"containerPoolLimit", 0, 1, 20},
        {"serializationRetryCount", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.refused));
        EXPECT_EQ(client.put(session.get(), c.property, c.refused), badObject);
        EXPECT_EQ(newestError(session.get()), (Error{"FW:10088", {"1"}}));
        EXPECT_EQ(client.value(session.get(), c.property).number(), c.before);
        ASSERT_EQ(client.put(session.get(), c.property, c.least), S_OK);
        EXPECT_EQ(client.value(session.get(), c.property).number(), c.least);
        ASSERT_EQ(client.put(session.get(), c.property, c.before), S_OK);
    }
    EXPECT_EQ(coreOf(session.get()).getObjectPool().getLowWaterMark(), 100);
}

TEST_P(SessionSettingsTest, TheUserNameIsTheUserOfTheChangeLogRows)
{
    database->exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> customer = byKey(session.get(), "Customer", "C1", "custno");
    ASSERT_TRUE(customer);
    ASSERT_EQ(client.call(session.get(), "startLogging"), S_OK);
    ASSERT_EQ(client.put(session.get(), "userName", "clerk"), S_OK);
    change(session.get(), customer.get(), "name", "Jones");
    ASSERT_EQ(client.put(session.get(), "userName", ""), S_OK);
    change(session.get(), customer.get(), "name", "Brown");
    EXPECT_EQ(database->queryText("SELECT name FROM customer"), "Brown");
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM customerlog"), "2");
    EXPECT_EQ(database->queryText("SELECT log__user FROM customerlog WHERE log__id = (SELECT MIN(log__id) FROM "
                                  "customerlog)"),
              "clerk");
    EXPECT_EQ(database->queryText("SELECT log__user FROM customerlog WHERE log__id = (SELECT MAX(log__id) FROM "
                                  "customerlog)"),
              "?");
}

// ---- Explorer and context --------------------------------------------------------------

TEST_P(SessionSettingsTest, TheContextIsFixedWhileAnExplorerIsHeld)
{
    Ref<IDispatch> session = newSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(client.value(session.get(), "context").text(), "");
    EXPECT_EQ(client.value(session.get(), "explorer").object(), nullptr);
    ASSERT_EQ(client.put(session.get(), "context", "ctx"), S_OK);
    Ref<Callee> explorer(new Callee({"hasAccess"}));
    ASSERT_EQ(client.put(session.get(), "explorer", Value(explorer.get())), S_OK);
    {
        const Value held = client.value(session.get(), "explorer");
        EXPECT_TRUE(sameObject(held.object(), explorer.get()));
    }

    Ref<Callee> second(new Callee({"hasAccess"}));
    const ULONG secondReferences = referencesOf(second.get());
    EXPECT_EQ(client.put(session.get(), "context", "other"), badObject);
    EXPECT_EQ(client.put(session.get(), "explorer", Value(second.get())), badObject);
    EXPECT_EQ(client.value(session.get(), "context").text(), "ctx");
    EXPECT_TRUE(sameObject(client.value(session.get(), "explorer").object(), explorer.get()));
    EXPECT_EQ(referencesOf(second.get()), secondReferences);

    ASSERT_EQ(client.call(session.get(), "resetExplorer"), S_OK);
    EXPECT_EQ(client.value(session.get(), "explorer").object(), nullptr);
    EXPECT_EQ(client.put(session.get(), "context", "other"), S_OK);
    EXPECT_EQ(client.value(session.get(), "context").text(), "other");
    EXPECT_EQ(client.put(session.get(), "explorer", Value(second.get())), S_OK);
}

// Nothing, an object without IDispatch and one without "hasAccess" are
// refused, and the server keeps no reference to them. (An object without
// IDispatch reaches the member early-bound only: the dispatch layer asks
// for it itself.)
TEST_P(SessionSettingsTest, AnExplorerMustAnswerHasAccess)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Ref<IDispatch> withoutDispatch(new WithoutDispatch);
    Ref<IDispatch> withoutMember(new Callee({"evalProperty", "trace"}));
    struct Case {
        const char* name;
        IDispatch* object;
        bool earlyOnly;
    };
    for (const Case& c : {Case{"Nothing", nullptr, false}, Case{"no IDispatch", withoutDispatch.get(), true},
                          Case{"no hasAccess", withoutMember.get(), false}}) {
        SCOPED_TRACE(c.name);
        if (c.earlyOnly && client.binding() != Binding::early) continue;
        const ULONG references = c.object != nullptr ? referencesOf(c.object) : 0;
        EXPECT_EQ(client.put(session.get(), "explorer", Value(c.object)), badObject);
        EXPECT_EQ(newestError(session.get()), (Error{"FW:10088", {"1"}}));
        if (c.object != nullptr) {
            EXPECT_EQ(referencesOf(c.object), references);
        }
        EXPECT_EQ(client.value(session.get(), "explorer").object(), nullptr);
    }
    // Still no explorer: the context can be set.
    EXPECT_EQ(client.put(session.get(), "context", "ctx"), S_OK);
}

// The explorer set before the connect answers for the core made by it: in
// the context "ctx" it refuses the customer's city (the fixture's fwaccess
// row), which its status word shows; without an explorer no status word
// has the bit.
TEST_P(SessionSettingsTest, AnAttributeTheExplorerRefusesIsMarkedInItsStatusWord)
{
    database->exec("INSERT INTO customer (custno, name, city) VALUES ('C1', 'Smith', 'Leeds')");
    constexpr std::int32_t disallowed = 524288;
    const char* attributes[] = {"custno", "name", "city", "referrer", "agentcode", "region"};

    Ref<IDispatch> plain = connectedSession();
    ASSERT_TRUE(plain);
    Ref<IDispatch> seen = byKey(plain.get(), "Customer", "C1", "custno");
    ASSERT_TRUE(seen);
    for (const char* attribute : attributes)
        EXPECT_EQ(client.value(seen.get(), "getBwStatus", {attribute}).number() & disallowed, 0) << attribute;
    seen.reset();

    Ref<IDispatch> session = newSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(client.put(session.get(), "context", "ctx"), S_OK);
    Ref<RefusingExplorer> explorer(new RefusingExplorer);
    ASSERT_EQ(client.put(session.get(), "explorer", Value(explorer.get())), S_OK);
    describeConnection(session.get());
    ASSERT_EQ(client.call(session.get(), "connectToDatabase"), S_OK) << server.trace();
    Ref<IDispatch> customer = byKey(session.get(), "Customer", "C1", "custno");
    ASSERT_TRUE(customer);
    EXPECT_EQ(explorer->calls, 1);
    for (const char* attribute : attributes) {
        const std::int32_t word = client.value(customer.get(), "getBwStatus", {attribute}).number();
        EXPECT_EQ(word & disallowed, std::string(attribute) == "city" ? disallowed : 0) << attribute;
    }
    // The word set back is stored without the bit, which the check alone gives.
    ASSERT_EQ(client.call(customer.get(), "setBwStatus", {"name", disallowed}), S_OK);
    EXPECT_EQ(client.value(customer.get(), "getBwStatus", {"name"}).number() & disallowed, 0);
    customer.reset();
    ASSERT_EQ(client.call(session.get(), "resetExplorer"), S_OK);
}

// ---- The subsidiary -----------------------------------------------------------------

// After the connect the core takes a new subsidiary id, and only one that
// differs from the session's; the subsidiary class then has the group of
// the new subsidiary (static library: the core's ids).
TEST_P(SessionSettingsTest, ASubsidiaryIdPutAfterTheConnectReachesTheCoreWhenItChanges)
{
    Ref<IDispatch> session = newSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(client.put(session.get(), "SubsidiaryId", "001"), S_OK);
    describeConnection(session.get());
    ASSERT_EQ(client.call(session.get(), "connectToDatabase"), S_OK) << server.trace();
    ASSERT_EQ(client.call(session.get(), "addDictionary", {fixtureDictionary("order_entry.dd")}), S_OK);
    NBaSession& core = coreOf(session.get());
    NBwClDesc& depot = *core.getPool().getClassDescriptor("Depot");
    EXPECT_EQ(core.getSubsidiaryId(), "001");
    EXPECT_EQ(core.getSubsidiaryGroupId(depot), "G01");

    // The same text as the session's: the core is not touched.
    core.setSubsidiaryId("elsewhere");
    ASSERT_EQ(client.put(session.get(), "SubsidiaryId", "001"), S_OK);
    EXPECT_EQ(core.getSubsidiaryId(), "elsewhere");
    core.setSubsidiaryId("001");

    ASSERT_EQ(client.put(session.get(), "SubsidiaryId", "002"), S_OK);
    EXPECT_EQ(client.value(session.get(), "SubsidiaryId").text(), "002");
    EXPECT_EQ(core.getSubsidiaryId(), "002");
    EXPECT_EQ(core.getSubsidiaryGroupId(depot), "G02");
}

// The subsidiary class's descriptor answers the group of the subsidiary
// the session took last.
TEST_P(SessionSettingsTest, TheSubsidiaryClassesDescriptorFollowsTheNewSubsidiary)
{
    Ref<IDispatch> session = newSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(client.put(session.get(), "SubsidiaryId", "001"), S_OK);
    describeConnection(session.get());
    ASSERT_EQ(client.call(session.get(), "connectToDatabase"), S_OK) << server.trace();
    ASSERT_EQ(client.call(session.get(), "addDictionary", {fixtureDictionary("order_entry.dd")}), S_OK);
    ASSERT_EQ(client.put(session.get(), "SubsidiaryId", "002"), S_OK);
    Value descriptor;
    ASSERT_EQ(client.call(session.get(), "getDescriptor", {"Depot"}, &descriptor), S_OK) << server.trace();
    Value group;
    const HRESULT hr =
        sessiontest::lateCall(descriptor.object(), "SubsidiaryGroupId", DISPATCH_PROPERTYGET, {}, &group.get());
    if (hr == E_NOTIMPL) GTEST_SKIP() << "VxDataDescriptor's SubsidiaryGroupId is not built yet";
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(group.text(), "G02");
}

// ---- Sessions of the process ----------------------------------------------------------

TEST_P(SessionSettingsTest, GetSessionFindsALiveSessionByItsNumber)
{
    Ref<IDispatch> first = newSession();
    Ref<IDispatch> second = newSession();
    Ref<IDispatch> gone = newSession();
    ASSERT_TRUE(first && second && gone);
    const std::int32_t goneId = client.value(gone.get(), "Id").number();
    gone.reset();
    struct Case {
        const char* name;
        std::int32_t id;
        IDispatch* expected;
    };
    const Case cases[] = {
        {"its own", client.value(first.get(), "Id").number(), first.get()},
        {"another live one", client.value(second.get(), "Id").number(), second.get()},
        {"a released one", goneId, nullptr},
        {"a number never given", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value found(7);
        ASSERT_EQ(client.call(first.get(), "getSession", {c.id}, &found), S_OK);
        if (c.expected == nullptr) {
            EXPECT_EQ(found.object(), nullptr);
        } else {
            EXPECT_TRUE(sameObject(found.object(), c.expected));
        }
    }
    // The session answered holds a reference for the caller.
    const ULONG before = referencesOf(second.get());
    {
        Value found;
        ASSERT_EQ(client.call(first.get(), "getSession", {cases[1].id}, &found), S_OK);
        EXPECT_EQ(referencesOf(second.get()), before + 1);
    }
    EXPECT_EQ(referencesOf(second.get()), before);
}

// ---- The product name: each case in a process of its own ---------------------------------

class ProductNameTest : public SessionSettingsTest {
protected:
    // The trace level (and file) of the product's key; empty: the family's.
    void traceSetting(const std::string& product, std::uint32_t level)
    {
        namespace reg = qyx::platform;
        const std::string key =
            product.empty() ? layerEnvironmentKey : layerProductsKey + "\\" + product + "\\" + layerProductSubKey;
        reg::RegKey handle;
        ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, key, handle), reg::ERROR_SUCCESS);
        ASSERT_EQ(reg::RegSetValueEx(handle, "Trace Level", reg::REG_DWORD, &level, sizeof level),
                  reg::ERROR_SUCCESS);
        const std::string file = server.traceFile().string() + '\0';
        ASSERT_EQ(reg::RegSetValueEx(handle, "Trace Output File", reg::REG_SZ, file.data(),
                                     static_cast<std::uint32_t>(file.size())),
                  reg::ERROR_SUCCESS);
        reg::RegCloseKey(handle);
    }
    // Runs the steps in a child process; each step's failure is its exit
    // code (its index + 1).
    int inChild(const std::vector<std::function<bool(IDispatch*)>>& steps)
    {
        return qyx::test::inChild([&] {
            Ref<IDispatch> session = newSession();
            if (!session) return 100;
            for (std::size_t i = 0; i < steps.size(); ++i)
                if (!steps[i](session.get())) return static_cast<int>(i + 1);
            return 0;
        });
    }
    std::function<bool(IDispatch*)> put(const char* name)
    {
        return [this, name](IDispatch* session) { return client.put(session, "productName", name) == S_OK; };
    }
    std::function<bool(IDispatch*)> reads(const char* name)
    {
        return [this, name](IDispatch* session) {
            Value result;
            return client.call(session, "productName", {}, &result) == S_OK && result.text() == name;
        };
    }
    // A text property whose entry line ("VxSession::Get" and its name) the
    // trace shows, or not.
    std::function<bool(IDispatch*)> traced(const char* property, bool shown)
    {
        return [this, property, shown](IDispatch* session) {
            Value result;
            if (client.call(session, property, {}, &result) != S_OK) return false;
            const bool found = server.trace().find(std::string("VxSession::Get") + property) != std::string::npos;
            return found == shown;
        };
    }
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ProductNameTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite)),
                         clientParamName);

TEST_P(ProductNameTest, TheFirstNameWinsForTheProcess)
{
    EXPECT_EQ(inChild({reads(""), put("A"), reads("A"), put("B"), reads("A")}), 0);
    EXPECT_EQ(inChild({put(""), reads(""), put("B"), reads("B")}), 0);
}

// The name's key holds the trace settings from the put on: product A
// traces nothing, and B, set later, is never read.
TEST_P(ProductNameTest, TheTraceIsReadAgainUnderTheNewNamesKey)
{
    traceSetting("A", 0);
    traceSetting("B", 2);
    EXPECT_EQ(inChild({traced("ObjectType", true), put("A"), traced("CompanyId", false), put("B"),
                       traced("DataSource", false), reads("A")}),
              0)
        << server.trace();
}

// An empty name reads the family's settings again and leaves the name to
// set.
TEST_P(ProductNameTest, AnEmptyNameReadsTheFamilysTraceSettingsAgain)
{
    traceSetting("", 0);
    traceSetting("A", 2);
    EXPECT_EQ(inChild({traced("ObjectType", true), put(""), traced("CompanyId", false), put("A"),
                       traced("DataSource", true), reads("A")}),
              0)
        << server.trace();
}

// The name and the product key stay when the layers are reset (static
// library, in a process of its own).
TEST(ProcessProductName, OutlivesAResetOfTheLayers)
{
    const int answer = qyx::test::inChild([] {
        auto* session = new VxSession;
        BSTR name = bstrFromUtf8("A");
        const HRESULT put = session->put_productName(name);
        SysFreeString(name);
        QyxApp::resetLayers();
        BSTR read = nullptr;
        const HRESULT got = session->get_productName(&read);
        const bool kept = put == S_OK && got == S_OK && utf8FromBstr(read) == "A" && NBaTrace::productKey() == "A";
        SysFreeString(read);
        session->Release();
        return kept ? 0 : 1;
    });
    EXPECT_EQ(answer, 0);
}

// ---- Serialization retries (static library: the ODBC call double) -----------------------

class StaticSettingsTest : public StaticSessionTest {
protected:
    StaticSettingsTest() : StaticSessionTest("order_entry") {}
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticSettingsTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

// A confirm whose first commit meets a serialization failure is written by
// its second attempt when one retry is allowed; without it writes nothing.
TEST_P(StaticSettingsTest, TheRetryCountGivesAConfirmItsFurtherAttempts)
{
    database->exec("INSERT INTO customer (custno, name) VALUES ('C1', 'Smith')");
    struct Case {
        std::int16_t retries;
        bool written;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.retries);
        database->exec("UPDATE customer SET name = 'Smith'");
        odbctest::FaultyCalls calls;
        // PostgreSQL ends a transaction whose COMMIT fails, SQLite keeps it.
        calls.failedCommitEndsTransaction = GetParam() != TestDatabase::SQLite;
        auto* target = new VxSession;
        NBaSession& core = target->createCore();
        core.setOdbcCalls(calls);
        core.connect("000", "", "", "", "", "", database->getConnectString());
        ASSERT_EQ(target->put_serializationRetryCount(c.retries), S_OK);
        ASSERT_EQ(target->startBwSession(5, 1), S_OK);
        SPtr<NBwClass> customer;
        const SPtr<NBwKey> key = [&] {
            SPtr<NBwKey> made;
            core.getPool().getClassDescriptor("Customer")->newKey(made);
            made->getValue(0)->setText("C1");
            return made;
        }();
        ASSERT_EQ(NBwClass::getByKey(core, key, 0, customer), 1);
        customer->setMaster();
        ASSERT_EQ(customer->setAttribute(customer->getClassDesc()->getAttrIndex("name"), "Jones"), 0);

        bool armed = false;
        calls.beforeCall = [&](const std::string& call, const std::string& statement) {
            if (armed || call != "transact" || statement != "COMMIT") return;
            armed = true;
            calls.failAny(1, {{"40001", 0, "refused"}});
        };
        VARIANT_BOOL changed = VARIANT_FALSE;
        const HRESULT hr = target->confirm(5, &changed);
        calls.beforeCall = nullptr;
        EXPECT_TRUE(armed);
        if (c.written) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(database->queryText("SELECT name FROM customer"), "Jones");
        } else {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_EQ(database->queryText("SELECT name FROM customer"), "Smith");
        }
        customer = nullptr;
        target->Release();
    }
}

}  // namespace
}  // namespace clienttest
