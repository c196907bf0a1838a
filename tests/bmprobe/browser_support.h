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

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#endif

#include "automation/bstr.h"
#include "automation/error_info.h"
#include "automation/safearray.h"
#include "automation/variant_enum.h"
#include "bmprobe/browser.h"
#include "forms/desktop.h"
#include "support/scoped_env.h"

namespace qyx::test {

using namespace qyx::automation;
using namespace qyx::bmprobe;

// Keeps what is allocated while it lives out of the leak report. The web
// view of a browser module loaded by ProgID lives until the process ends;
// a later test that unloads the module (CoFreeUnusedLibraries) leaves it
// behind.
class ModuleStaticsIgnored {
public:
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
    // The leak checker counts these calls per thread, so guards may be nested, and each disable
    // needs its enable on the same thread.
    ModuleStaticsIgnored() { __lsan_disable(); }
    ~ModuleStaticsIgnored() { __lsan_enable(); }
#else
    // Without the leak checker the guard does nothing, but tests can declare it the same way in
    // either build.
    ModuleStaticsIgnored() {}
#endif
    // A copy would enable the checker a second time for a single disable.
    ModuleStaticsIgnored(const ModuleStaticsIgnored&) = delete;
    ModuleStaticsIgnored& operator=(const ModuleStaticsIgnored&) = delete;
};

// Creates a temporary root with registry, windows and work folders, points the two environment
// variables at the first two and makes the third the current directory. It has to exist before
// browser code looks up either folder, and to outlive that code.
class BrowserFolders {
public:
    BrowserFolders()
    {
        // mkdtemp replaces the six X in place, so it needs a writable buffer, and the string then
        // holds the real name.
        std::string pattern = (std::filesystem::temp_directory_path() / "qyx-bmprobe-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        std::filesystem::create_directories(root_ / "registry");
        std::filesystem::create_directories(root_ / "windows");
        std::filesystem::create_directories(root_ / "work");
        registry_.emplace("QYX_REGISTRY_DIR", (root_ / "registry").string());
        windows_.emplace("QYX_WINDOWS_DIR", (root_ / "windows").string());
        // Kept so that the destructor can go back; relative paths used by a test land in the work
        // folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "work");
    }
    BrowserFolders(const BrowserFolders&) = delete;
    BrowserFolders& operator=(const BrowserFolders&) = delete;
    ~BrowserFolders()
    {
        // Leaves the work folder before it is deleted, so that the process isn't left in a
        // directory that no longer exists.
        std::filesystem::current_path(previous_);
        registry_.reset();
        windows_.reset();
        // The overload with an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::filesystem::path windows() const { return root_ / "windows"; }
    std::filesystem::path work() const { return root_ / "work"; }

private:
    std::filesystem::path root_, previous_;
    // Optional because the values depend on root_, which is known only in the constructor's body,
    // and because reset() restores the environment at a chosen moment.
    std::optional<ScopedEnv> registry_, windows_;
};

// Reads in binary mode, so line ends arrive unchanged. A file that can't be opened gives an empty
// text, the same as an empty file.
inline std::string wholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line ends are dropped, and a final one adds no extra line: "a\nb\n" gives a and b. A missing
// file gives no lines.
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
    // Text buffered before the switch still belongs to the real standard error, so it is written
    // out first.
    std::fflush(stderr);
    std::FILE* err = std::tmpfile();
    // Keeps a second descriptor of the real standard error, from which it is put back after the
    // body.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    body();
    // Has to come before the descriptor is switched back, or the last buffered text would miss the
    // file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file position with err, so after the body's writes the
    // position is at the end of the text.
    std::rewind(err);
    std::string text;
    // The character is kept in an int so that EOF stays distinct from a byte of 0xFF.
    for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
    std::fclose(err);
    return text;
}

// Lets the loop run the browser's deferred work (its end, released forms).
inline void settle()
{
    // Several passes, so that work queued during one pass can run in a later one. Released forms
    // are collected only after that.
    for (int i = 0; i < 5; ++i) qyx::platform::waitAndDoEvents(2);
    forms::Desktop::instance().collect();
}

// The keys of a node's children, in order (none for no node).
inline std::vector<std::string> childKeys(const forms::TreeNode* node)
{
    std::vector<std::string> keys;
    if (node == nullptr) return keys;
    for (const forms::TreeNode* child : node->children) keys.push_back(child->key);
    return keys;
}

// The lines of a list box, in order.
inline std::vector<std::string> items(const forms::ListBox& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.listCount(); ++i) out.push_back(list.list(i));
    return out;
}

// A tree's nodes, parents first, each as its text and picture number,
// indented by two spaces a level.
inline std::vector<std::string> treeLines(const forms::TreeView& tree)
{
    std::vector<std::string> all;
    // A std::function, because the lambda has to name itself to recurse. A node is written before
    // its children, so one at depth 2 starts with four blanks and ends with its picture number, as
    // in " [3]".
    std::function<void(const forms::TreeNode&, int)> walk = [&](const forms::TreeNode& n, int depth) {
        all.push_back(std::string(depth * 2, ' ') + n.text + " [" + std::to_string(n.image) + "]");
        for (const forms::TreeNode* c : n.children) walk(*c, depth + 1);
    };
    for (const forms::TreeNode* r : tree.roots()) walk(*r, 0);
    return all;
}

// A two-dimensional VARIANT array, rows first.
inline VARIANT table(const std::vector<std::vector<VARIANT>>& rows, std::uint32_t columns)
{
    // Both dimensions count from 0. The column count is passed separately so that a table without
    // rows still has a second dimension, and a row shorter than it leaves its remaining cells
    // Empty. No row may be longer.
    SAFEARRAYBOUND bounds[2] = {{static_cast<std::uint32_t>(rows.size()), 0}, {columns, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(rows.size()); ++r) {
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(rows[r].size()); ++c) {
            const std::int32_t at[2] = {r, c};
            // The array stores a copy of the cell. The caller still owns the cells in rows and
            // releases them with clearCells.
            SafeArrayPutElement(array, at, &rows[r][c]);
        }
    }
    // The returned VARIANT owns the array, so one VariantClear on it frees the array and the
    // copied cells.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return v;
}

// The cell owns its string, which is freed when the cell is cleared.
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

// For the cells a test built its rows from, once table has copied them. VariantClear leaves each
// cell Empty, so a second call does no harm.
inline void clearCells(std::vector<std::vector<VARIANT>>& rows)
{
    for (auto& row : rows)
        for (VARIANT& v : row) VariantClear(&v);
}

// {3B7C0B53-6E5E-4C1A-9F0B-8E2D1A4C6B10}
inline constexpr IID IID_TestBmBase{0x3B7C0B53, 0x6E5E, 0x4C1A, {0x9F, 0x0B, 0x8E, 0x2D, 0x1A, 0x4C, 0x6B, 0x10}};
// {5D1E2F30-4A5B-4C6D-8E7F-90A1B2C3D4E5}
inline constexpr IID IID_TestBmApp{0x5D1E2F30, 0x4A5B, 0x4C6D, {0x8E, 0x7F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5}};

// The member list is expanded twice, inside the class and in QYX_DISPATCH_INTERFACE below it, so
// ids, names and argument types are written in one place. A change here also needs a matching
// change in the method's definition.
#define TestBmBase_MEMBERS(M) \
    M(method, getDebugValues, id(1), "", 0, InOut<Short, "infoType">, Retval<Variant, "result">)

// A business-object base as the browser sees it: its type name is
// "BmBase", and it answers the value table the test gives it.
class TestBmBase final : public DispatchOnlyObject<TestBmBase> {
public:
    QYX_DISPATCH_MEMBERS(TestBmBase_MEMBERS)
    ~TestBmBase() override { VariantClear(&values); }
    // Owned by this object: a test assigns a finished table and must not clear it afterwards,
    // since the destructor does.
    VARIANT values{};
    // The infoType of each call in order, so a test can tell which tables were asked for and how
    // often.
    std::vector<std::int16_t> asked;
};
QYX_DISPATCH_INTERFACE(TestBmBase, BmBase, TestBmBase_MEMBERS, IID_TestBmBase, "")
inline HRESULT TestBmBase::getDebugValues(std::int16_t* infoType, VARIANT* result)
{
    asked.push_back(*infoType);
    // VariantCopy clears its target first, so the result must hold a valid VARIANT before the
    // copy. The caller gets a copy of its own, and values can answer again.
    VariantInit(result);
    return VariantCopy(result, &values);
}

// {7B1D3F52-2C8E-4A4B-B2DA-3E9F60718C4D}
inline constexpr IID IID_TestList{0x7B1D3F52, 0x2C8E, 0x4A4B, {0xB2, 0xDA, 0x3E, 0x9F, 0x60, 0x71, 0x8C, 0x4D}};

// The id -4 is the standard DISPID_NEWENUM, by which For Each finds the enumerator whatever the
// member is called.
#define TestList_MEMBERS(M)                                        \
    M(get, Count, id(1), "", 0, Retval<Long, "value">)             \
    M(method, _NewEnum, id(-4), "", 0, Retval<Unknown, "result">)

// A collection as For Each walks it: its count and its enumerator.
class TestList final : public DispatchOnlyObject<TestList> {
public:
    QYX_DISPATCH_MEMBERS(TestList_MEMBERS)
    ~TestList() override
    {
        for (IDispatch* item : items) item->Release();
    }
    // The list takes a reference of its own, released in the destructor, so the caller keeps and
    // releases its own. The item must not be null.
    void add(IDispatch* item)
    {
        item->AddRef();
        items.push_back(item);
    }
    std::vector<IDispatch*> items;
};
QYX_DISPATCH_INTERFACE(TestList, Collection, TestList_MEMBERS, IID_TestList, "")
inline HRESULT TestList::get_Count(std::int32_t* value)
{
    *value = static_cast<std::int32_t>(items.size());
    return S_OK;
}
inline HRESULT TestList::_NewEnum(IUnknown** result)
{
    // These VARIANTs borrow the list's pointers without AddRef. They must not be cleared here, as
    // that would release references the list still owns.
    std::vector<VARIANT> values;
    for (IDispatch* item : items) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_DISPATCH;
        v.pdispVal = item;
        values.push_back(v);
    }
    // Starts as null, so the caller has a defined pointer if the creation fails without setting
    // it.
    IEnumVARIANT* made = nullptr;
    const HRESULT hr = createVariantEnumerator(values.data(), static_cast<std::uint32_t>(values.size()), &made);
    *result = made;
    return hr;
}

// clang-format off
#define TestBmApp_MEMBERS(M)                                                                   \
    M(method, bdDataApp, id(1), "", 0, Retval<Dispatch, "result">)                            \
    M(method, getDebugInfo, id(2), "", 0, Retval<Variant, "result">)                          \
    M(method, getBmObject, id(3), "", 0, InOut<Text, "objectId">, Retval<Dispatch, "result">) \
    M(putref, debugTool, id(4), "", 0, In<Dispatch, "value">)                                 \
    M(get, debugTool, id(4), "", 0, Retval<Dispatch, "value">)                                \
    M(method, stopAssert, id(5), "", 0)                                                       \
    M(get, fileTrace, id(6), "", 0, Retval<Bool, "value">)                                    \
    M(put, fileTrace, id(6), "", 0, In<Bool, "value">)                                        \
    M(get, fileTraceType, id(7), "", 0, Retval<Variant, "value">)                             \
    M(put, fileTraceType, id(7), "", 0, In<Variant, "value">)                                 \
    M(get, debugTrace, id(8), "", 0, Retval<Bool, "value">)                                   \
    M(put, debugTrace, id(8), "", 0, In<Bool, "value">)                                       \
    M(get, debugTraceType, id(9), "", 0, Retval<Variant, "value">)                            \
    M(put, debugTraceType, id(9), "", 0, In<Variant, "value">)                                \
    M(get, qyxTrace, id(10), "", 0, Retval<Bool, "value">)                                    \
    M(put, qyxTrace, id(10), "", 0, In<Bool, "value">)                                        \
    M(get, qyxTraceType, id(11), "", 0, Retval<Variant, "value">)                             \
    M(put, qyxTraceType, id(11), "", 0, In<Variant, "value">)                                 \
    M(get, myTransactionList, id(12), "", 0, Retval<Dispatch, "value">)
// clang-format on

// The application object's reads as the browser makes them: the tree table
// and the live bases by id are the test's.
class TestBmApp final : public DispatchOnlyObject<TestBmApp> {
public:
    QYX_DISPATCH_MEMBERS(TestBmApp_MEMBERS)
    ~TestBmApp() override
    {
        // Gives back what the object owns: the tree table, the masks, one reference for each base
        // and the one on the tool. The session and the transactions are Ref members and release
        // themselves.
        VariantClear(&info);
        for (auto& [name, v] : masks) VariantClear(&v);
        for (auto& [id, base] : bases) base->Release();
        if (tool != nullptr) tool->Release();
    }
    void addBase(const std::string& id, IDispatch* base)
    {
        // The new reference is taken before the old one is released, so adding the same object
        // again under its id can't destroy it in between.
        base->AddRef();
        if (auto found = bases.find(id); found != bases.end()) found->second->Release();
        bases[id] = base;
    }
    // Makes the id unknown, so getBmObject then answers null for it. An id that isn't there is
    // ignored.
    void dropBase(const std::string& id)
    {
        if (auto found = bases.find(id); found != bases.end()) {
            found->second->Release();
            bases.erase(found);
        }
    }
    // The tree table getDebugInfo copies out. It is owned here, so a test that replaces it has to
    // clear the old one first.
    VARIANT info{};
    bool infoFails = false;
    std::map<std::string, IDispatch*> bases;
    IDispatch* tool = nullptr;
    int stopAsserts = 0;
    // Counts each putref_debugTool with null, even when no tool was set.
    int toolsCleared = 0;
    // What bdDataApp answers (null: it fails).
    Ref<IDispatch> session;
    // The open transactions' masters (null: the list fails).
    Ref<TestList> transactions;

    // The six trace settings as given, each get and put in the order of
    // the calls ("get fileTrace", "put qyxTraceType", ...), and a setting
    // whose get and put fail with a text.
    std::map<std::string, bool> switches{{"fileTrace", false}, {"debugTrace", false}, {"qyxTrace", false}};
    // A name not set yet gets a zeroed entry on its first use, which is an Empty VARIANT, so
    // reading it answers Empty without an error.
    std::map<std::string, VARIANT> masks;
    std::vector<std::string> calls;
    // Holds the bare name, such as "fileTrace", and so affects both the get and the put of that
    // one setting.
    std::string failing;

    void setMasks(const std::string& name, const std::vector<std::int16_t>& values)
    {
        SAFEARRAY* array = SafeArrayCreateVector(VT_I2, 0, static_cast<std::uint32_t>(values.size()));
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(values.size()); ++i) {
            std::int16_t v = values[static_cast<std::size_t>(i)];
            SafeArrayPutElement(array, &i, &v);
        }
        VARIANT made;
        VariantInit(&made);
        made.vt = VT_ARRAY | VT_I2;
        made.parray = array;
        // Frees the earlier array before the entry is overwritten. The map then owns the new one.
        VariantClear(&masks[name]);
        masks[name] = made;
    }
    // Gives the masks as plain numbers for comparison; a setting that holds no array gives an
    // empty vector.
    std::vector<std::int16_t> maskValues(const std::string& name)
    {
        std::vector<std::int16_t> out;
        const VARIANT& v = masks[name];
        if ((v.vt & VT_ARRAY) == 0 || v.parray == nullptr) return out;
        // These starting bounds describe an empty range, so the loop doesn't run if the real
        // bounds can't be read.
        std::int32_t low = 0, high = -1;
        SafeArrayGetLBound(v.parray, 1, &low);
        SafeArrayGetUBound(v.parray, 1, &high);
        for (std::int32_t i = low; i <= high; ++i) {
            VARIANT element;
            VariantInit(&element);
            // A put may deliver an array of VARIANTs, while setMasks makes one of 16-bit integers.
            // SafeArrayGetElement writes a whole VARIANT in the first case and two bytes in the
            // second, so each needs its own target.
            if ((v.vt & ~VT_ARRAY) == VT_VARIANT) {
                SafeArrayGetElement(v.parray, &i, &element);
                VARIANT converted;
                VariantInit(&converted);
                VariantChangeType(&converted, &element, 0, VT_I2);
                out.push_back(converted.iVal);
                // The element is a copy that may own a string or an object. The converted value is
                // a plain integer and needs no clearing.
                VariantClear(&element);
            } else {
                std::int16_t n = 0;
                SafeArrayGetElement(v.parray, &i, &n);
                out.push_back(n);
            }
        }
        return out;
    }
    HRESULT getSwitch(const char* name, VARIANT_BOOL* value)
    {
        // Noted before the refusal, so calls also shows the attempts that failed.
        calls.push_back(std::string("get ") + name);
        if (failing == name) return refuse();
        *value = switches[name] ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT putSwitch(const char* name, VARIANT_BOOL value)
    {
        calls.push_back(std::string("put ") + name);
        if (failing == name) return refuse();
        // Any value other than 0 counts as true, not only VARIANT_TRUE, which is -1.
        switches[name] = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT getMasks(const char* name, VARIANT* value)
    {
        calls.push_back(std::string("get ") + name);
        // Comes before the refusal so that the caller has a valid Empty VARIANT even when the get
        // fails.
        VariantInit(value);
        if (failing == name) return refuse();
        return VariantCopy(value, &masks[name]);
    }
    HRESULT putMasks(const char* name, const VARIANT& value)
    {
        calls.push_back(std::string("put ") + name);
        if (failing == name) return refuse();
        VariantClear(&masks[name]);
        // VariantCopyInd follows a by-reference argument to its value, so the map keeps a copy and
        // no pointer into the caller's storage.
        return VariantCopyInd(&masks[name], &value);
    }
    // Leaves the text in the error record and returns 0x800A0005. The cast is needed because the
    // unsigned number lies above the range of HRESULT; as a signed value it is negative and
    // therefore a failure.
    static HRESULT refuse()
    {
        setErrorRecord({IID_TestBmApp, "TestBmApp", "The trace settings are out of reach", "", 0});
        return static_cast<HRESULT>(0x800A0000 | 5);
    }
};
QYX_DISPATCH_INTERFACE(TestBmApp, BmApp, TestBmApp_MEMBERS, IID_TestBmApp, "")
inline HRESULT TestBmApp::bdDataApp(IDispatch** result)
{
    *result = session.get();
    // The caller gets a null result together with the failure. On success it gets a reference of
    // its own to release.
    if (*result == nullptr) return E_FAIL;
    (*result)->AddRef();
    return S_OK;
}
// The accessors from here to put_qyxTraceType differ only in the name they pass on. It has to
// match the spelling used in switches, masks and failing, or a setting would be stored under a
// second name.
inline HRESULT TestBmApp::get_fileTrace(VARIANT_BOOL* value) { return getSwitch("fileTrace", value); }
inline HRESULT TestBmApp::put_fileTrace(VARIANT_BOOL value) { return putSwitch("fileTrace", value); }
inline HRESULT TestBmApp::get_debugTrace(VARIANT_BOOL* value) { return getSwitch("debugTrace", value); }
inline HRESULT TestBmApp::put_debugTrace(VARIANT_BOOL value) { return putSwitch("debugTrace", value); }
inline HRESULT TestBmApp::get_qyxTrace(VARIANT_BOOL* value) { return getSwitch("qyxTrace", value); }
inline HRESULT TestBmApp::put_qyxTrace(VARIANT_BOOL value) { return putSwitch("qyxTrace", value); }
inline HRESULT TestBmApp::get_fileTraceType(VARIANT* value) { return getMasks("fileTraceType", value); }
inline HRESULT TestBmApp::put_fileTraceType(VARIANT value) { return putMasks("fileTraceType", value); }
inline HRESULT TestBmApp::get_debugTraceType(VARIANT* value) { return getMasks("debugTraceType", value); }
inline HRESULT TestBmApp::put_debugTraceType(VARIANT value) { return putMasks("debugTraceType", value); }
inline HRESULT TestBmApp::get_qyxTraceType(VARIANT* value) { return getMasks("qyxTraceType", value); }
inline HRESULT TestBmApp::put_qyxTraceType(VARIANT value) { return putMasks("qyxTraceType", value); }
inline HRESULT TestBmApp::get_myTransactionList(IDispatch** value)
{
    *value = transactions.get();
    // Null transactions stand for an application whose list can't be read. A list without masters
    // is an empty TestList instead.
    if (*value == nullptr) return E_FAIL;
    (*value)->AddRef();
    return S_OK;
}
inline HRESULT TestBmApp::getDebugInfo(VARIANT* result)
{
    // Set to Empty first, so that the failure below still leaves the caller a valid result.
    VariantInit(result);
    if (infoFails) return E_FAIL;
    return VariantCopy(result, &info);
}
inline HRESULT TestBmApp::getBmObject(BSTR* objectId, IDispatch** result)
{
    *result = nullptr;
    const auto found = bases.find(utf8FromBstr(*objectId));
    // An unknown id is no error: the result is null with S_OK, which lets a test show the browser
    // a base that has ended.
    if (found == bases.end()) return S_OK;
    *result = found->second;
    (*result)->AddRef();
    return S_OK;
}
inline HRESULT TestBmApp::putref_debugTool(IDispatch* value)
{
    if (value == nullptr) ++toolsCleared;
    // The new tool is referenced before the old one is released, so setting the same object again
    // doesn't destroy it.
    if (value != nullptr) value->AddRef();
    if (tool != nullptr) tool->Release();
    tool = value;
    return S_OK;
}
inline HRESULT TestBmApp::get_debugTool(IDispatch** value)
{
    *value = tool;
    // Without a tool the answer is null and still S_OK.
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
    // The tool is set on the application before the Connect is given the application, so debugTool
    // already answers when the browser starts.
    void SetUp() override
    {
        app = Ref<TestBmApp>::adopt(new TestBmApp());
        connect = Ref<ConnectClass>::adopt(new ConnectClass());
        // An ASSERT inside the lambda leaves only the lambda, so standard error is restored even
        // when a step fails.
        announced = quietStderr([&] {
            ASSERT_EQ(app->putref_debugTool(connect.get()), S_OK);
            ASSERT_EQ(connect->putref_theApp(app.get()), S_OK);
        });
    }
    void TearDown() override
    {
        // The application holds the Connect through its tool, so this reference has to go before
        // connect.reset() can drop the last one. The check covers a test that has already released
        // the application.
        if (app) app->putref_debugTool(nullptr);
        connect.reset();
        app.reset();
        // Deferred work of the released objects runs before runBrowserEnd, and the second settle
        // handles what that call leaves behind, so nothing carries over into the next test.
        settle();
        runBrowserEnd();
        settle();
    }
    // Valid only while the browser has a window; a test that closes it must not call this or
    // control afterwards.
    VxDbgWindow& window() { return *BrowserState::instance().window; }
    // The index picks one control among several of the same name, as with "Option1" and a choice.
    // Without one, -1 is passed on.
    template <class C>
    C& control(const char* name, int index = -1)
    {
        return window().get<C>(name, index);
    }

    // Declared first, so it is built before the other members and destroyed after them, and the
    // folders and environment variables last as long as the browser's objects.
    BrowserFolders folders;
    Ref<TestBmApp> app;
    Ref<ConnectClass> connect;
    // What the browser wrote to standard error: its address.
    std::string announced;
};

}  // namespace qyx::test
