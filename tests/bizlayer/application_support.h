// What the tests of the application object share: a fresh layer state with
// the application object made as BmAppServer makes it, the object server's
// module registered into a fresh registry with its trace in a file there,
// a VxSession connected to SQLite or PostgreSQL (with the framework tables
// and the layer's messages) in theBdSession, and a browser stand-in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bizlayer/application.h"
#include "bizlayer/idle.h"
#include "layer_support.h"
#include "odbc/odbc_support.h"
#include "platform/event_loop.h"
#include "server/session_support.h"

namespace qyx::test {

using odbctest::TestDatabase;

// The layer as a fresh process has it (no application object) for the
// lifetime of the object; what was there before comes back after.
class FreshLayer {
public:
    FreshLayer() : saved_(layerState()) { layerState() = LayerState{}; }
    FreshLayer(const FreshLayer&) = delete;
    FreshLayer& operator=(const FreshLayer&) = delete;
    ~FreshLayer() { layerState() = saved_; }

private:
    LayerState saved_;
};

// The application object of a fresh layer, as BmAppServer hands it out.
inline ObjectRef<BmAppClass> newApplication()
{
    ObjectRef<BmApp> made;
    BmAppServerClass server;
    server.AddRef();
    EXPECT_EQ(server.getBmApp(made.out()), S_OK);
    BmAppClass* own = ownObject<BmAppClass>(made.get());
    return ObjectRef<BmAppClass>::adopt(own);
}

// The numbers of an error stack's entries and their texts, oldest first.
struct StackEntry {
    std::int32_t number;
    std::string errorId, text, source, userContext;
    friend bool operator==(const StackEntry&, const StackEntry&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const StackEntry& e)
{
    return out << "{" << e.number << ", \"" << e.errorId << "\", \"" << e.text << "\", \"" << e.source << "\", \""
               << e.userContext << "\"}";
}
std::vector<StackEntry> stackEntries(ErrorStack& stack);
// The parameters of the stack's entry at the index (0 the oldest), as text.
std::vector<std::string> entryParameters(ErrorStack& stack, std::int16_t index);

// clang-format off
// {3F6E1C2B-8A41-4C7D-B2E9-5D0A7F3C1E62}
inline constexpr IID IID_ITestTool{0x3F6E1C2B, 0x8A41, 0x4C7D, {0xB2, 0xE9, 0x5D, 0x0A, 0x7F, 0x3C, 0x1E, 0x62}};
#define ITestTool_MEMBERS(M) \
    M(method, vxtrace, autoId, "Keeps a line of the object server's trace", 0, InOut<Text, "line">) \
    M(method, inAssert, autoId, "An assertion waits", 0) \
    M(method, refreshTree, autoId, "Counts the refreshes", 0) \
    M(method, onIdle, autoId, "Runs a task", 0, In<Variant, "command">, Optional<Variant, "parameter">, Retval<Bool, "result">)
// clang-format on
QYX_DUAL_INTERFACE(ITestTool, ITestTool_MEMBERS, IID_ITestTool, "The browser and an idle-task object of the tests", int)

// The browser as the layer calls it, and an object whose onIdle runs tasks.
class TestTool final : public DualObject<TestTool, ITestTool> {
public:
    HRESULT vxtrace(BSTR* line) override
    {
        lines.push_back(utf8FromBstr(*line));
        return S_OK;
    }
    HRESULT inAssert() override
    {
        ++inAsserts;
        if (onInAssert) onInAssert();
        return S_OK;
    }
    HRESULT refreshTree() override
    {
        ++refreshes;
        return S_OK;
    }
    HRESULT onIdle(VARIANT command, VARIANT, VARIANT_BOOL* result) override
    {
        commands.push_back(textOf(command));
        if (onTask) onTask(textOf(command));
        *result = VARIANT_FALSE;
        return S_OK;
    }

    std::vector<std::string> lines;
    std::vector<std::string> commands;
    int inAsserts = 0;
    int refreshes = 0;
    std::function<void()> onInAssert;
    std::function<void(const std::string&)> onTask;
};

inline ObjectRef<TestTool> newTestTool() { return ObjectRef<TestTool>::adopt(new TestTool()); }

// A fresh layer and windows folder, the object server's module in a
// registry of its own with its trace (level 2) in a file, and the
// application object with a session connected to the database of the
// parameter in theBdSession.
class SessionLayer : public ::testing::TestWithParam<TestDatabase::Kind> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A member of the session by name, which takes over the arguments; its
    // answer.
    HRESULT sessionCall(const char* name, std::vector<VARIANT> arguments, VARIANT* result = nullptr);
    HRESULT sessionPut(const char* name, const VariantValue& value);
    // The lines of the object server's trace that hold the text.
    std::vector<std::string> traceLinesWith(const std::string& text) const;
    // The example's tables with their seed rows, and its dictionary.
    void loadExample();
    // The dictionary cluster of the class.
    std::string clusterOf(const std::string& className);
    // The stored object of the class whose attributes have the values,
    // found through the session.
    ObjectRef<IDispatch> storedObject(const std::string& className,
                                      const std::vector<std::pair<std::string, VariantValue>>& values);

    std::optional<FreshFolders> folders;
    std::optional<FreshLayer> layer;
    std::optional<TestDatabase> database;
    std::optional<sessiontest::FreshServer> server;
    ObjectRef<IDispatch> session;
    ObjectRef<BmAppClass> app;
};

std::string databaseName(const ::testing::TestParamInfo<TestDatabase::Kind>& info);

// attachDataObject of the base with the object (updateParent False).
HRESULT attachObject(BmBase& base, IDispatch* object);

}  // namespace qyx::test
