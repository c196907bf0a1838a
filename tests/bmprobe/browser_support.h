// What the browser's tests share: folders of their own for the registry and
// the Windows directory, a Connect of the static library, standard error
// kept away while the window shows, and stand-ins for the application
// object and for a business-object base that answer the late-bound reads
// the browser makes (tree table, value tables) as the tests set them.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "bmprobe/browser.h"
#include "forms/desktop.h"
#include "support/scoped_env.h"

namespace qyx::test {

using namespace qyx::automation;
using namespace qyx::bmprobe;

class BrowserFolders {
public:
    BrowserFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qyx-bmprobe-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directories(root_ / "registry");
        std::filesystem::create_directories(root_ / "windows");
        std::filesystem::create_directories(root_ / "work");
        registry_.emplace("QYX_REGISTRY_DIR", (root_ / "registry").string());
        windows_.emplace("QYX_WINDOWS_DIR", (root_ / "windows").string());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "work");
    }
    BrowserFolders(const BrowserFolders&) = delete;
    BrowserFolders& operator=(const BrowserFolders&) = delete;
    ~BrowserFolders()
    {
        std::filesystem::current_path(previous_);
        registry_.reset();
        windows_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path windows() const { return root_ / "windows"; }
    std::filesystem::path work() const { return root_ / "work"; }

private:
    std::filesystem::path root_, previous_;
    std::optional<ScopedEnv> registry_, windows_;
};

inline std::string wholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> fileLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs `body` with standard error sent to a file; answers what was written.
inline std::string quietStderr(const std::function<void()>& body)
{
    std::fflush(stderr);
    std::FILE* err = std::tmpfile();
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::rewind(err);
    std::string text;
    for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
    std::fclose(err);
    return text;
}

// Lets the loop run the browser's deferred work (its end, released forms).
inline void settle()
{
    for (int i = 0; i < 5; ++i) qyx::platform::waitAndDoEvents(2);
    forms::Desktop::instance().collect();
}

// A two-dimensional VARIANT array, rows first.
inline VARIANT table(const std::vector<std::vector<VARIANT>>& rows, std::uint32_t columns)
{
    SAFEARRAYBOUND bounds[2] = {{static_cast<std::uint32_t>(rows.size()), 0}, {columns, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(rows.size()); ++r) {
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(rows[r].size()); ++c) {
            const std::int32_t at[2] = {r, c};
            SafeArrayPutElement(array, at, &rows[r][c]);
        }
    }
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
}

inline VARIANT textCell(const std::string& text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstrFromUtf8(text);
    return v;
}

inline VARIANT longCell(std::int32_t n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}

inline VARIANT emptyCell()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}

inline void clearCells(std::vector<std::vector<VARIANT>>& rows)
{
    for (auto& row : rows)
        for (VARIANT& v : row) VariantClear(&v);
}

// {3B7C0B53-6E5E-4C1A-9F0B-8E2D1A4C6B10}
inline constexpr IID IID_TestBmBase{0x3B7C0B53, 0x6E5E, 0x4C1A, {0x9F, 0x0B, 0x8E, 0x2D, 0x1A, 0x4C, 0x6B, 0x10}};
// {5D1E2F30-4A5B-4C6D-8E7F-90A1B2C3D4E5}
inline constexpr IID IID_TestBmApp{0x5D1E2F30, 0x4A5B, 0x4C6D, {0x8E, 0x7F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5}};

#define TestBmBase_MEMBERS(M) \
    M(method, getDebugValues, id(1), "", 0, InOut<Short, "infoType">, Retval<Variant, "result">)

// A business-object base as the browser sees it: its type name is
// "BmBase", and it answers the value table the test gives it.
class TestBmBase final : public DispatchOnlyObject<TestBmBase> {
public:
    QYX_DISPATCH_MEMBERS(TestBmBase_MEMBERS)
    ~TestBmBase() override { VariantClear(&values); }
    VARIANT values{};
    std::vector<std::int16_t> asked;
};
QYX_DISPATCH_INTERFACE(TestBmBase, BmBase, TestBmBase_MEMBERS, IID_TestBmBase, "")
inline HRESULT TestBmBase::getDebugValues(std::int16_t* infoType, VARIANT* result)
{
    asked.push_back(*infoType);
    VariantInit(result);
    return VariantCopy(result, &values);
}

#define TestBmApp_MEMBERS(M)                                                                   \
    M(method, bdDataApp, id(1), "", 0, Retval<Dispatch, "result">)                            \
    M(method, getDebugInfo, id(2), "", 0, Retval<Variant, "result">)                          \
    M(method, getBmObject, id(3), "", 0, InOut<Text, "objectId">, Retval<Dispatch, "result">) \
    M(putref, debugTool, id(4), "", 0, In<Dispatch, "value">)                                 \
    M(get, debugTool, id(4), "", 0, Retval<Dispatch, "value">)                                \
    M(method, stopAssert, id(5), "", 0)

// The application object's reads as the browser makes them: the tree table
// and the live bases by id are the test's.
class TestBmApp final : public DispatchOnlyObject<TestBmApp> {
public:
    QYX_DISPATCH_MEMBERS(TestBmApp_MEMBERS)
    ~TestBmApp() override
    {
        VariantClear(&info);
        for (auto& [id, base] : bases) base->Release();
        if (tool != nullptr) tool->Release();
    }
    void addBase(const std::string& id, IDispatch* base)
    {
        base->AddRef();
        if (auto found = bases.find(id); found != bases.end()) found->second->Release();
        bases[id] = base;
    }
    void dropBase(const std::string& id)
    {
        if (auto found = bases.find(id); found != bases.end()) {
            found->second->Release();
            bases.erase(found);
        }
    }
    VARIANT info{};
    bool infoFails = false;
    std::map<std::string, IDispatch*> bases;
    IDispatch* tool = nullptr;
    int stopAsserts = 0;
    int toolsCleared = 0;
};
QYX_DISPATCH_INTERFACE(TestBmApp, BmApp, TestBmApp_MEMBERS, IID_TestBmApp, "")
inline HRESULT TestBmApp::bdDataApp(IDispatch** result)
{
    *result = nullptr;
    return E_FAIL;
}
inline HRESULT TestBmApp::getDebugInfo(VARIANT* result)
{
    VariantInit(result);
    if (infoFails) return E_FAIL;
    return VariantCopy(result, &info);
}
inline HRESULT TestBmApp::getBmObject(BSTR* objectId, IDispatch** result)
{
    *result = nullptr;
    const auto found = bases.find(utf8FromBstr(*objectId));
    if (found == bases.end()) return S_OK;
    *result = found->second;
    (*result)->AddRef();
    return S_OK;
}
inline HRESULT TestBmApp::putref_debugTool(IDispatch* value)
{
    if (value == nullptr) ++toolsCleared;
    if (value != nullptr) value->AddRef();
    if (tool != nullptr) tool->Release();
    tool = value;
    return S_OK;
}
inline HRESULT TestBmApp::get_debugTool(IDispatch** value)
{
    *value = tool;
    if (tool != nullptr) tool->AddRef();
    return S_OK;
}
inline HRESULT TestBmApp::stopAssert()
{
    ++stopAsserts;
    return S_OK;
}

// The browser started as the layer starts it: a Connect whose debugTool
// the application holds, and theApp set to the application.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = Ref<TestBmApp>::adopt(new TestBmApp());
        connect = Ref<ConnectClass>::adopt(new ConnectClass());
        announced = quietStderr([&] {
            ASSERT_EQ(app->putref_debugTool(connect.get()), S_OK);
            ASSERT_EQ(connect->putref_theApp(app.get()), S_OK);
        });
    }
    void TearDown() override
    {
        if (app) app->putref_debugTool(nullptr);
        connect.reset();
        app.reset();
        settle();
        runBrowserEnd();
        settle();
    }
    VxDbgWindow& window() { return *BrowserState::instance().window; }
    template <class C>
    C& control(const char* name, int index = -1)
    {
        return window().get<C>(name, index);
    }

    BrowserFolders folders;
    Ref<TestBmApp> app;
    Ref<ConnectClass> connect;
    // What the browser wrote to standard error: its address.
    std::string announced;
};

}  // namespace qyx::test
