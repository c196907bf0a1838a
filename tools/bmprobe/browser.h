// The run-time browser inside the application's process: the debugger
// object behind each Connect, the one browser window frmVxDbg with its
// object tree, the Follow windows, and what they share (the application
// object, the window, the freeze count).
//
// The browser reads the application object, its session and its business
// objects late-bound by member name, and every such read is guarded: a
// failure ends the routine or skips the step and is reported to no one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "automation/object.h"
#include "bmprobe/interfaces.h"
#include "bmprobe/late_call.h"
#include "forms/event_loop.h"
#include "forms/form.h"

namespace qyx::bmprobe {

class VxDbgWindow;
class Debugger;

// What the parts of the browser share, one per process (module).
struct BrowserState {
    // The application object (a BmApp, held as a plain automation object).
    Ref<IDispatch> app;
    // The one browser window, while it is loaded.
    std::shared_ptr<VxDbgWindow> window;
    // Nesting count of the window-update locks of freeze and unfreeze.
    int freezeCount = 0;
    // The end of the browser, run at the loop's next pass.
    forms::LoopTimer ending;

    static BrowserState& instance();
};

// Ends the browser after the current event is answered: its forms unload,
// the web view stops with the last of them, the application object and the
// session go, and the debugger objects the window held go (each writes its
// last trace line). The application goes on.
void endBrowser();
// Runs a pending end now (the loop calls it at its next pass).
void runBrowserEnd();
// Whether anything of the browser still runs or waits to end.
bool browserRunning() noexcept;

// The screen's hourglass while one lives: remembers the screen's pointer
// and sets 11; its end restores the pointer.
class MousePointer {
public:
    MousePointer();
    ~MousePointer();
    MousePointer(const MousePointer&) = delete;
    MousePointer& operator=(const MousePointer&) = delete;
    // Sets the screen's pointer when the value is below 99.
    void setMousePointer(std::int16_t& theMousePointer);
    // Both set the screen's pointer to the value as a 16-bit integer.
    void setIndividualMousePointer(const VARIANT& theMouseIcon);
    void loadIndividualMousePointer(const std::string& theMouseIcon);

private:
    int saved_;
};

// The debugger object: settings, trace file, trace list, and the window's
// life. One per Connect.
class Debugger final : public DispatchOnlyObject<Debugger> {
public:
    QYX_DISPATCH_MEMBERS(VxDebug_MEMBERS)

    Debugger() = default;
    ~Debugger() override;

    bool started() const noexcept { return started_; }
    // vxtrace for the browser's own lines (web view refusals).
    void trace(const std::string& text);

private:
    enum class FileState { notOpened, open, unusable };
    std::string stampAndWrite(const std::string& text);
    void runInit(const VARIANT* iniFile, const VARIANT* traceFile);
    void showWindow();

    bool traceMode_ = false, debugMode_ = false, started_ = false;
    std::string tracefile_, debugIniFile_ = "vx_base.ini";
    FileState fileState_ = FileState::notOpened;
    int fd_ = -1;
};

// The creatable class Connect: each member goes to its debugger object.
// Its end ends the browser.
class ConnectClass final : public DualObject<ConnectClass, ConnectFace> {
public:
    ConnectClass();
    ~ConnectClass() override;

    HRESULT stopForm() override;
    HRESULT refreshTree() override;
    HRESULT inAssert() override;
    HRESULT startForm() override;
    HRESULT putref_theApp(IDispatch* value) override;
    HRESULT get_theApp(IDispatch** value) override;
    HRESULT getTheApp(IDispatch** result) override;
    HRESULT vxtrace(BSTR* Text) override;
    HRESULT init(VARIANT* IniFile, VARIANT* tracefile) override;
    HRESULT put_DebugMode(VARIANT_BOOL* value) override;
    HRESULT get_DebugMode(VARIANT_BOOL* value) override;
    HRESULT put_TraceMode(VARIANT_BOOL* value) override;
    HRESULT get_TraceMode(VARIANT_BOOL* value) override;
    HRESULT TRACE(BSTR* Text) override;

    Debugger& debugger() const noexcept { return *debugger_.get(); }

private:
    // Runs a member with a reference of its own, so that a release by the
    // layer inside the call ends the object only after it.
    template <class Body>
    HRESULT forward(Body&& body);
    Ref<Debugger> debugger_;
};

// modeText: the name of a mode of a business-object base, " + errorMode"
// appended when 0x200 is set.
std::string modeText(std::int16_t mode);

// showDebugValues: the debug values of the business object with the id, of
// the info type, into the list (cleared first); empty when the object is
// not a live BmBase.
void showDebugValues(const std::string& objectId, forms::ListBox& list, std::int16_t infoType);

// The main window "Kmx Bm Browser".
class VxDbgWindow final : public forms::Form {
public:
    VxDbgWindow();

    // myDebugObject: get, put and putref.
    Debugger* myDebugObject() const noexcept { return debugObject_.get(); }
    void setMyDebugObject(Debugger* debugger) { debugObject_ = Ref<Debugger>::share(debugger); }

    void freeze();
    void unfreeze();
    void refreshTree();
    void handleTreeRefresh();
    void ToggleButtons();

    int activeTree() const noexcept { return activeTree_; }
    int poolChoice() const noexcept { return poolChoice_; }
    IDispatch* session() const noexcept { return session_.get(); }
    // The window's resize rules, for the window's size.
    void resizeControls();

private:
    void build();
    void loadWindow();
    void unloadWindow();
    void tabChanged();
    void nodeClick(forms::TreeNode& node);
    void list1Click();
    void refreshClick();
    void stopClick();
    void followClick();

    // The pools tab.
    void buildPoolEvents();
    void fetchPoolLists();
    void loadPools();
    void refreshPools();
    void addPoolNode(const std::string& parentKey, IDispatch* entry, const std::string& remembered);
    std::string addClassNode(const std::string& parentKey, const std::string& id, const std::string& remembered);
    void poolNodeClick(forms::TreeNode& node);
    void listAttributes(const std::string& id, bool beforeImages);
    void addContainerContents(IDispatch* container, forms::TreeNode& node);

    // The trace output and trace settings tabs.
    void buildTraceEvents();
    void loadTraceSettings();
    void showSettings();
    void levelClick();
    void switchClick(int index);
    void clearClick();
    void applyClick();
    void startStopDebugClick();
    void startStopTraceClick();
    void qyxTraceClick(bool on);

    Ref<Debugger> debugObject_;
    Ref<IDispatch> session_;
    int activeTree_ = 0;

    // The pools: the session's object pool, container pool and new-object
    // lists of the last fetch (null: could not be fetched), the pool choice,
    // the contents switch, and the classes with a node in this refresh.
    Ref<IDispatch> objectPoolList_, containerPoolList_, newObjectList_;
    int poolChoice_ = 0;
    bool includeContents_ = false;
    std::unordered_set<std::string> classNodes_;

    // The window's copy of the application's trace settings. The switches
    // and mask arrays are by target: 0 debugTrace, 1 fileTrace, 2 qyxTrace.
    // Each array is kept as the application gave it.
    bool traceSwitch_[3] = {false, false, false};
    Value traceMasks_[3];
    int traceTarget_ = 0;
    int traceGroup_ = 0;
    bool rememberedDisplay_ = false;
    // While the settings are shown, the boxes' clicks store nothing.
    bool showingSettings_ = false;
};

// The trace groups, as the items of the group list in order.
const std::vector<std::string>& traceGroupNames();

// A Follow window: the debug values of one business object, by its id.
class FollowWindow final : public forms::Form {
public:
    FollowWindow();
    void init(const std::string& anObjectId, const std::string& text);
    // AlwaysOnTop: the window with the handle above the windows that are
    // not topmost, or back among them.
    static void AlwaysOnTop(const VARIANT& hwnd, bool seton);

    const std::string& objectId() const noexcept { return objectId_; }
    std::int16_t infoType() const noexcept { return infoType_; }
    void resizeControls();

private:
    void refreshValues();
    std::string objectId_;
    std::int16_t infoType_ = 1;
};

// The viewer of a text file, read-only, captioned with its path; what
// starting "notepad.exe " with the path opens. False when the file cannot
// be read.
bool openFileViewer(const std::string& path);

}  // namespace qyx::bmprobe
