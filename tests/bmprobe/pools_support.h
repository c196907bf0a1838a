// The fixture of the browser's pools and trace checks with the object
// server: a fresh database of each kind with the framework and order-entry
// tables and a few rows, the object server's module registered into a
// fresh registry, a session connected to the database (master 7), and the
// browser started with the layer's application object holding a session.
//
// Seeded rows: customers C1 Baker and C2 Carter, order 10 of C1.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bizlayer/application.h"
#include "bizlayer/application_support.h"
#include "browser_support.h"
#include "objects/framework_script.h"
#include "odbc/odbc_support.h"
#include "server/session_support.h"

namespace qyx::test {

using odbctest::TestDatabase;

// A one-dimensional array of VARIANTs of the values.
inline Value variantArray(std::initializer_list<VARIANT> values)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(values.size()));
    std::int32_t i = 0;
    for (const VARIANT& v : values) {
        // SafeArrayPutElement stores a copy of the VARIANT, so the caller keeps its own values and
        // still has to release them. The cast only satisfies the signature; the element is not
        // changed.
        SafeArrayPutElement(array, &i, const_cast<VARIANT*>(&v));
        ++i;
    }
    Value made;
    // The array is handed to the Value by its pointer, not copied, and must not be destroyed
    // separately.
    made.out()->vt = VT_ARRAY | VT_VARIANT;
    made.get().parray = array;
    return made;
}

// Objects a test holds, with their ids.
class Holder {
public:
    // The id is read once, on adding, and kept at the same index as its object, so id(i) belongs
    // to object(i) even if the object changes later. An Id that cannot be read as text is kept as
    // an empty string, which holds the two lists in step.
    void add(Ref<IDispatch> object)
    {
        EXPECT_TRUE(object);
        Value id;
        lateCall(object.get(), "Id", {}, &id);
        ids_.push_back(bmprobe::textOf(id.get()).value_or(""));
        objects_.push_back(std::move(object));
    }
    // The pointer is lent without a new reference and is good only while the holder lives. An
    // index out of range throws, through at().
    IDispatch* object(std::size_t i) const { return objects_.at(i).get(); }
    const std::string& id(std::size_t i) const { return ids_.at(i); }

private:
    std::vector<Ref<IDispatch>> objects_;
    std::vector<std::string> ids_;
};

class PoolSessionTest : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override
    {
        database.emplace(GetParam());
        // Skipping returns from SetUp with the server, session and browser not yet made.
        // GoogleTest still runs TearDown, which therefore tests the application objects before
        // calling them.
        if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set";
        const bool sqlite = GetParam() == TestDatabase::SQLite;
        database->runScript(sqlite ? "sql/framework_sqlite.sql" : "sql/framework_postgresql.sql");
        database->runScript(sqlite ? "sql/order_entry_sqlite.sql" : "sql/order_entry_postgresql.sql");
        // The customers go in before order 10, which names C1.
        for (const char* row : {
                 "INSERT INTO customer (custno, name, city) VALUES ('C1', 'Baker', 'Ghent')",
                 "INSERT INTO customer (custno, name, city) VALUES ('C2', 'Carter', 'Bruges')",
                 "INSERT INTO orders (orderno, custno, note) VALUES (10, 'C1', 'first')",
             })
            database->exec(row);
        server.emplace();
        // The registration has to succeed before newSession, which creates its object by ProgID.
        ASSERT_TRUE(server->registered());
        server->setTrace(2);
        session = newSession();
        ASSERT_TRUE(session);
        // The order matters: the connection string is set before connectToDatabase reads it, the
        // dictionary is added to the connected session, and the master session starts last.
        put(session.get(), "DatabaseConnectionString", Value::text(database->getConnectString()));
        put(session.get(), "CompanyId", Value::text("000"));
        ASSERT_TRUE(call(session.get(), "connectToDatabase", {})) << server->trace();
        Value dictionary = Value::text(std::string(QYX_FIXTURES_DIR) + "/dictionary/order_entry.dd");
        ASSERT_TRUE(call(session.get(), "addDictionary", {dictionary.get()})) << server->trace();
        put(session.get(), "languageArray", Value::text(frameworkSeedLanguage));
        // A failed assertion inside this helper returns only from the helper, so it stands as the
        // last step, with nothing after it that would run on regardless.
        startMaster(7);
    }

    void TearDown() override
    {
        // The application holds the Connect as its debugTool, and the Connect was given the
        // application as theApp. Clearing debugTool first undoes that mutual link, so that
        // dropping the fixture's references can free both.
        if (testApp) testApp->putref_debugTool(nullptr);
        if (layerApp) {
            lateCall(layerApp.get(), "stopVxTrace", {}, nullptr, DISPATCH_METHOD);
            lateSetObject(layerApp.get(), "debugTool", nullptr);
            lateSetObject(layerApp.get(), "theBdSession", nullptr);
        }
        connect.reset();
        layerApp.reset();
        testApp.reset();
        // The browser is ended only after the Connect and the application objects have been let
        // go. The layer, session, server and database follow, each released before what it was
        // built on.
        settle();
        runBrowserEnd();
        settle();
        layer.reset();
        session.reset();
        server.reset();
        database.reset();
    }

    Ref<IDispatch> newSession()
    {
        IDispatch* made = nullptr;
        EXPECT_EQ(CoCreateInstance("VxSession", nullptr, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
        // adopt takes over the reference that CoCreateInstance returned. If creation fails the
        // pointer stays null and the result is empty, which SetUp checks with its own assertion.
        return Ref<IDispatch>::adopt(made);
    }

    // The browser on the layer's application object, which holds the
    // session (the connected one when none is given) in theBdSession.
    void startWithLayer(Ref<IDispatch> given = {})
    {
        if (!given) given = session;
        // The layer is set up before the application object is fetched, and TearDown resets it
        // after releasing that object, so it outlasts it.
        layer.emplace();
        qyx::bizlayer::BmAppServerClass appServer;
        // The server object lives on the stack. The extra reference keeps its count above zero, so
        // that balanced AddRef and Release calls inside getBmApp never amount to the last release.
        appServer.AddRef();
        qyx::bizlayer::ObjectRef<qyx::bizlayer::BmApp> made;
        ASSERT_EQ(appServer.getBmApp(made.out()), S_OK);
        layerApp = Ref<IDispatch>::share(made.get());
        // The session is in place before the browser starts, so the browser finds it from its
        // first look at the application.
        ASSERT_TRUE(lateSetObject(layerApp.get(), "theBdSession", given.get()));
        startBrowser(layerApp.get());
    }

    void startBrowser(IDispatch* app)
    {
        connect = Ref<ConnectClass>::adopt(new ConnectClass());
        // debugTool is set by name, so the layer's object and one of the tests' own both work
        // here. It comes before theApp, the call that makes the browser announce its address and
        // is therefore the one captured.
        ASSERT_TRUE(lateSetObject(app, "debugTool", connect.get()));
        announced = quietStderr([&] { ASSERT_EQ(connect->putref_theApp(app), S_OK); });
        ASSERT_NE(BrowserState::instance().window, nullptr);
    }

    // startBrowser must have run first, since the window pointer is null until then.
    VxDbgWindow& window() { return *BrowserState::instance().window; }
    template <class C>
    C& control(const std::string& name, int index = -1)
    {
        return window().get<C>(name, index);
    }

    // The DataLayer tab with the pool of the choice.
    void showPools(int choice)
    {
        control<forms::TabControl>("SSTab1").setTab(1);
        auto& option = control<forms::OptionButton>("Option1", choice);
        // The option is asked for its visibility only after the tab switch. A visible one is
        // clicked as a user would, and a hidden one is chosen through its value.
        if (option.visible())
            option.click();
        else
            option.setValue(true);
    }

    bool call(IDispatch* target, const char* member, std::initializer_list<VARIANT> arguments, Value* result = nullptr)
    {
        // The result of the call is returned rather than checked here, so that each caller can add
        // the server's trace to its own failure message.
        return lateCall(target, member, arguments, result, DISPATCH_METHOD);
    }
    void put(IDispatch* target, const char* member, Value value)
    {
        EXPECT_TRUE(lateCall(target, member, {value.get()}, nullptr, DISPATCH_PROPERTYPUT)) << member;
    }
    void startMaster(std::int32_t nr)
    {
        Value master = Value::number(nr);
        Value kind = Value::number(1);
        ASSERT_TRUE(call(session.get(), "startBwSession", {master.get(), kind.get()})) << server->trace();
    }

    // The stored object whose key attribute holds the value.
    Ref<IDispatch> stored(const char* className, const char* keyName, const Value& key)
    {
        // The values stay in named variables because the VARIANTs passed on only point at their
        // strings and arrays, which must last through the call. Key values and attribute names
        // travel as two parallel arrays, here of one element each, such as "C1" beside the name in
        // keyName.
        Value cls = Value::text(className);
        Value values = variantArray({key.get()});
        Value name = Value::text(keyName);
        Value names = variantArray({name.get()});
        Value found;
        EXPECT_TRUE(call(session.get(), "getObjectByDataArray", {cls.get(), values.get(), names.get()}, &found))
            << server->trace();
        return Ref<IDispatch>::adopt(bmprobe::objectOf(found.get()));
    }
    Ref<IDispatch> stored(const char* className, const char* keyName, const char* key)
    {
        return stored(className, keyName, Value::text(key));
    }
    Ref<IDispatch> stored(const char* className, const char* keyName, std::int32_t key)
    {
        // The overload decides the key's type: 10 is sent as a number, while "C1" goes through the
        // text overload above.
        return stored(className, keyName, Value::number(key));
    }

    // The class's container filled with every stored object.
    Ref<IDispatch> filledContainer(const char* className)
    {
        Value cls = Value::text(className);
        Value made;
        EXPECT_TRUE(call(session.get(), "getContainer", {cls.get()}, &made)) << server->trace();
        Ref<IDispatch> container = Ref<IDispatch>::adopt(bmprobe::objectOf(made.get()));
        IDispatch* selection = nullptr;
        IDispatch* orderBy = nullptr;
        EXPECT_EQ(CoCreateInstance("VxSelection", nullptr, IID_IDispatch, reinterpret_cast<void**>(&selection)), S_OK);
        EXPECT_EQ(CoCreateInstance("VxOrderBy", nullptr, IID_IDispatch, reinterpret_cast<void**>(&orderBy)), S_OK);
        // Nothing is set on the selection or the ordering, so fill is not narrowed by this helper.
        // The adopted references keep both objects alive until fill has returned, then release
        // them.
        const Ref<IDispatch> heldSelection = Ref<IDispatch>::adopt(selection);
        const Ref<IDispatch> heldOrderBy = Ref<IDispatch>::adopt(orderBy);
        Value s = Value::object(selection);
        Value o = Value::object(orderBy);
        EXPECT_TRUE(call(container.get(), "fill", {s.get(), o.get()})) << server->trace();
        return container;
    }

    Ref<IDispatch> sessionList(const char* member)
    {
        Value made;
        EXPECT_TRUE(call(session.get(), member, {}, &made)) << member;
        return Ref<IDispatch>::adopt(bmprobe::objectOf(made.get()));
    }
    std::int32_t count(IDispatch* list)
    {
        Value n;
        EXPECT_TRUE(lateCall(list, "Count", {}, &n));
        // A count that cannot be read gives -1, which keeps it apart from the 0 of an empty list.
        return bmprobe::longOf(n.get()).value_or(-1);
    }
    std::vector<std::string> attributeNames(const char* className)
    {
        std::vector<std::string> names;
        Value cls = Value::text(className);
        Value made;
        // A failed descriptor call gives an empty list without recording a test failure, so the
        // caller has to check for emptiness.
        if (!call(session.get(), "getDescriptor", {cls.get()}, &made)) return names;
        const Ref<IDispatch> descriptor = Ref<IDispatch>::adopt(bmprobe::objectOf(made.get()));
        Value n;
        lateCall(descriptor.get(), "getNrOfAttributes", {}, &n);
        // Attribute ids run from 0 to one below the count, so the name at index i is that of
        // attribute i. A name that cannot be read becomes an empty string and keeps the later ones
        // in place.
        for (std::int32_t i = 0; i < bmprobe::longOf(n.get()).value_or(0); ++i) {
            Value at = Value::number(i);
            Value name;
            lateCall(descriptor.get(), "getNameFromAttributeId", {at.get()}, &name);
            names.push_back(bmprobe::textOf(name.get()).value_or(""));
        }
        return names;
    }

    // Members are destroyed in reverse order, so the folders, declared first, outlast everything
    // below them.
    BrowserFolders folders;
    // The optionals let SetUp and TearDown decide when each part begins and ends, instead of the
    // order of declaration.
    std::optional<TestDatabase> database;
    odbctest::DriverLeaksIgnored driverLeaks;
    std::optional<sessiontest::FreshServer> server;
    std::optional<FreshLayer> layer;
    Ref<IDispatch> session;
    Ref<IDispatch> layerApp;
    // An application object of the tests, where one takes the layer's place.
    Ref<TestBmApp> testApp;
    // Empty until startBrowser runs, so TearDown can reset it in a test that never started the
    // browser.
    Ref<ConnectClass> connect;
    // What the browser wrote to standard error: its address.
    std::string announced;
};

}  // namespace qyx::test
