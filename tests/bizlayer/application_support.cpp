/*
 * Builds the database-backed fixture for tests of the application object and supplies helpers that
 * turn its COM results into plain C++ values. SetUp stacks folders, layer state, database, object
 * server, session and application on one another, and TearDown lets go of them from the
 * application down. Tests reach the session by member name through sessionCall and sessionPut, and
 * loadExample must run before a test asks for the example's classes. Error stacks, parameter
 * arrays and the server's trace come back as strings, so tests can compare them directly.
 */
#include "application_support.h"

#include <sstream>

#include "objects/framework_script.h"

namespace qyx::test {

// Copies each entry through its getters in index order. A failed lookup is reported as a test
// failure but doesn't end the call, and an index that yields no object is skipped, so the result
// can be shorter than the stack's count.
std::vector<StackEntry> stackEntries(ErrorStack& stack)
{
    std::int16_t count = 0;
    EXPECT_EQ(stack.get_count(&count), S_OK);
    std::vector<StackEntry> entries;
    for (std::int16_t i = 0; i < count; ++i) {
        ObjectRef<ErrorInfo> entry;
        EXPECT_EQ(stack.getError(i, entry.out()), S_OK);
        if (!entry) continue;
        StackEntry e{};
        // One BSTR variable serves the four text getters in turn; each text goes through taken
        // before the next getter overwrites the pointer.
        BSTR text = nullptr;
        entry->get_Number(&e.number);
        entry->get_ErrorId(&text);
        e.errorId = taken(text);
        entry->get_Text(&text);
        e.text = taken(text);
        entry->get_Source(&text);
        e.source = taken(text);
        entry->get_Usercontext(&text);
        e.userContext = taken(text);
        entries.push_back(e);
    }
    return entries;
}

// Gives an empty list when the entry is missing or its parameters are not an array, so a caller
// comparing against expected texts sees a plain mismatch and no crash.
std::vector<std::string> entryParameters(ErrorStack& stack, std::int16_t index)
{
    std::vector<std::string> texts;
    ObjectRef<ErrorInfo> entry;
    EXPECT_EQ(stack.getError(index, entry.out()), S_OK);
    if (!entry) return texts;
    VariantValue parameters;
    EXPECT_EQ(entry->get_parameter(parameters.out()), S_OK);
    if ((parameters.type() & VT_ARRAY) == 0) return texts;
    SAFEARRAY* array = parameters.get().parray;
    std::int32_t low = 0;
    // With low 0 and high -1 the loop below runs zero times if the bound calls leave the variables
    // untouched.
    std::int32_t high = -1;
    SafeArrayGetLBound(array, 1, &low);
    SafeArrayGetUBound(array, 1, &high);
    for (std::int32_t i = low; i <= high; ++i) {
        VariantValue element;
        // The element type decides what SafeArrayGetElement writes: a string array yields a newly
        // allocated BSTR, the other case handled here a whole VARIANT. Passing the wrong kind of
        // target would corrupt memory.
        if ((parameters.type() & VT_TYPEMASK) == VT_BSTR) {
            BSTR text = nullptr;
            SafeArrayGetElement(array, &i, &text);
            texts.push_back(taken(text));
        } else {
            SafeArrayGetElement(array, &i, element.out());
            texts.push_back(textOf(element.get()));
        }
    }
    return texts;
}

std::string databaseName(const ::testing::TestParamInfo<TestDatabase::Kind>& info)
{
    return info.param == TestDatabase::SQLite ? "SQLite" : "PostgreSQL";
}

void SessionLayer::SetUp()
{
    folders.emplace();
    layer.emplace();
    database.emplace(GetParam());
    // The skip returns from SetUp with server, session and app still empty. GoogleTest calls
    // TearDown even so, which is why TearDown tests app before using it.
    if (!database->available()) GTEST_SKIP() << "QYX_TEST_PG is not set: run through scripts/test to test PostgreSQL";
    database->runScript(GetParam() == TestDatabase::SQLite ? "sql/framework_sqlite.sql"
                                                           : "sql/framework_postgresql.sql");
    database->runScript(QYX_BIZLAYER_MESSAGES);
    server.emplace();
    // The session below is created by its ProgID, so the server has to be registered first.
    ASSERT_TRUE(server->registered());
    server->setTrace(2);
    ASSERT_EQ(CoCreateInstance("VxSession", nullptr, IID_IDispatch, session.outVoid()), S_OK);
    ASSERT_EQ(sessionPut("DatabaseConnectionString", textArg(database->getConnectString())), S_OK);
    ASSERT_EQ(sessionPut("CompanyId", textArg("000")), S_OK);
    ASSERT_EQ(sessionCall("connectToDatabase", {}), S_OK) << server->trace();
    ASSERT_EQ(sessionPut("languageArray", textArg(frameworkSeedLanguage)), S_OK);
    app = newApplication();
    ASSERT_TRUE(app);
    ASSERT_EQ(app->putref_theBdSession(session.get()), S_OK);
}

// The application drops its trace, debug tool and session while the server and database still
// exist. The saved layer state returns next, then the session goes before the server, and the
// folders go last.
void SessionLayer::TearDown()
{
    if (app) {
        app->stopVxTrace();
        app->putref_debugTool(nullptr);
        app->putref_theBdSession(nullptr);
    }
    app.reset();
    layer.reset();
    session.reset();
    server.reset();
    database.reset();
    folders.reset();
}

// Takes ownership of the arguments: they are cleared after the call whatever its result. Callers
// therefore pass released variants; passing one still owned by a VariantValue would free it twice.
HRESULT SessionLayer::sessionCall(const char* name, std::vector<VARIANT> arguments, VARIANT* result)
{
    const HRESULT hr = lateBound(session.get(), name, DISPATCH_METHOD, arguments, result);
    for (VARIANT& v : arguments) VariantClear(&v);
    return hr;
}

void SessionLayer::loadExample()
{
    database->runScript(std::string(QYX_ORDERS_DIR) +
                        (GetParam() == TestDatabase::SQLite ? "/orders_sqlite.sql" : "/orders_postgresql.sql"));
    ASSERT_EQ(sessionCall("addDictionary", {textArg(std::string(QYX_ORDERS_DIR) + "/orders.dd").release()}), S_OK)
        << server->trace();
}

std::string SessionLayer::clusterOf(const std::string& className)
{
    VariantValue descriptor;
    EXPECT_EQ(sessionCall("getDescriptor", {textArg(className).release()}, descriptor.out()), S_OK);
    VariantValue name;
    EXPECT_EQ(lateBound(descriptor.get().pdispVal, "ClusterName", DISPATCH_PROPERTYGET, {}, name.out()), S_OK);
    return textOf(name.get());
}

ObjectRef<IDispatch> SessionLayer::storedObject(const std::string& className,
                                               const std::vector<std::pair<std::string, VariantValue>>& values)
{
    VariantValue probe;
    EXPECT_EQ(sessionCall("getObject", {textArg(className).release()}, probe.out()), S_OK);
    // This calls lateBound directly, which leaves the arguments alone, so get() is right here
    // where sessionCall needs release(). The attribute's temporary lives until the full expression
    // ends.
    for (const auto& [attribute, value] : values)
        EXPECT_EQ(lateBound(probe.get().pdispVal, "setAttribute", DISPATCH_METHOD, {textArg(attribute).get(), value.get()}),
                  S_OK)
            << attribute;
    VariantValue found;
    EXPECT_EQ(lateBound(probe.get().pdispVal, "getObject", DISPATCH_METHOD, {}, found.out()), S_OK);
    return objectOf(found.get());
}

// The base receives the pointer by address and may replace it. The extra reference gives that
// variable a count of its own, so releasing whatever it holds afterwards leaves the caller's
// reference untouched; null passes through.
HRESULT attachObject(BmBase& base, IDispatch* object)
{
    IDispatch* passed = object;
    if (passed != nullptr) passed->AddRef();
    VARIANT_BOOL updateParent = VARIANT_FALSE;
    const HRESULT hr = base.attachDataObject(&passed, &updateParent);
    if (passed != nullptr) passed->Release();
    return hr;
}

// Unlike sessionCall, this clears nothing; the value stays the caller's.
HRESULT SessionLayer::sessionPut(const char* name, const VariantValue& value)
{
    return lateBound(session.get(), name, DISPATCH_PROPERTYPUT, {value.get()});
}

// Reads the whole trace anew on each call, so lines from earlier steps are included. Tests wanting
// new lines compare counts before and after.
std::vector<std::string> SessionLayer::traceLinesWith(const std::string& text) const
{
    std::vector<std::string> found;
    std::istringstream in(server->trace());
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
}

}  // namespace qyx::test
