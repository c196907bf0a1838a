// The debugger object, Connect, the browser's shared state and its end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>

#include "automation/bstr.h"
#include "bmprobe/browser.h"
#include "forms/desktop.h"
#include "forms/web_view.h"
#include "platform/message_box.h"
#include "platform/profile.h"

namespace qyx::bmprobe {

QYX_DISPATCH_INTERFACE(Debugger, VxDebug, VxDebug_MEMBERS, IID_VxDebug, "The browser's debugger object")

namespace {

constexpr std::size_t traceListLines = 1000;

// Formats the local time. localtime_r fills a tm of the caller's own, where localtime would share
// one buffer. A result that does not fit into the 64 characters gives n = 0 and so an empty
// string.
std::string now(const char* format)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

std::string dateAndTime() { return now("%Y-%m-%d %H:%M:%S"); }

// Writes the line whole: a short write goes on from where it stopped, and an interrupted one is
// repeated. The callers ignore a false result, so a full disk, for example, loses trace lines
// without disturbing the application.
bool writeLine(int fd, const std::string& line)
{
    std::string out = line + "\n";
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the trace file without following a symbolic link, for the owner
// only; -1 on failure.
int openTraceFile(const std::string& path, bool append)
{
    // With append the earlier lines stay, as showTraceFile needs; without it an older file is
    // emptied. O_CLOEXEC keeps the descriptor out of programs the process starts.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0600);
    // An older file takes the same mode: the trace holds the application's data.
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

// A Boolean setting: read as an integer, any nonzero value is true.
bool iniBoolean(const std::string& key, bool defaultValue, const std::string& file)
{
    return platform::getPrivateProfileInt("debug", key, defaultValue ? 1 : 0, file) != 0;
}

std::string iniText(const std::string& key, const std::string& defaultValue, const std::string& file)
{
    return platform::getPrivateProfileString("debug", key, defaultValue, file, 255);
}

bool isDirectory(const std::string& path)
{
    // stat follows links, so a link to a directory counts. A directory that may not be entered
    // counts as absent, since no file could be opened in it.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Gives null for an argument that was left out, which runInit takes as the sign to use its
// default. The test is made twice because the marker for a missing argument can also stand behind
// a reference.
const VARIANT* given(const VARIANT* argument)
{
    if (argument == nullptr || isMissingArgument(*argument)) return nullptr;
    const VARIANT* v = followVariantReferences(argument);
    if (v == nullptr || isMissingArgument(*v)) return nullptr;
    return v;
}

// The string is newly allocated, and by the rules of COM the caller frees it.
HRESULT copyText(const std::string& text, BSTR* out)
{
    if (out == nullptr) return E_POINTER;
    *out = bstrFromUtf8(text);
    return S_OK;
}

}  // namespace

// ---- Shared state and the browser's end ----

BrowserState& BrowserState::instance()
{
    static BrowserState state;
    return state;
}

void endBrowser()
{
    BrowserState& state = BrowserState::instance();
    // A call while an end is already pending changes nothing, so several Connects released
    // together end the browser once.
    if (!state.ending.active()) state.ending.start(1, [] { runBrowserEnd(); });
}

void runBrowserEnd()
{
    BrowserState& state = BrowserState::instance();
    state.ending.stop();
    // The local list holds a reference to each form, so none is destroyed in the middle of the
    // loop when unloading takes it off the desktop.
    std::vector<std::shared_ptr<forms::Form>> forms = forms::Desktop::instance().forms();
    for (const auto& form : forms) form->unload();
    if (state.window) {
        // The local list may still hold the window, so its reference to the debugger is dropped by
        // hand here and not left to the window's destructor.
        state.window->setMyDebugObject(nullptr);
        state.window.reset();
    }
    // Released after the forms, because their unloading may still read it.
    state.app.reset();
    forms::Desktop::instance().collect();
}

bool browserRunning() noexcept
{
    const BrowserState& state = BrowserState::instance();
    // Any open form counts, file viewers included, and so does a debugger object that someone
    // still holds.
    return state.window != nullptr || state.ending.active() || !forms::Desktop::instance().forms().empty() ||
           Debugger::liveObjects() != 0;
}

// ---- MousePointer ----

MousePointer::MousePointer() : saved_(forms::Desktop::instance().mousePointer())
{
    // The initializer list has saved the former pointer by now, so nested objects restore theirs
    // in reverse order.
    forms::Desktop::instance().setMousePointer(11);
}

MousePointer::~MousePointer() { forms::Desktop::instance().setMousePointer(saved_); }

void MousePointer::setMousePointer(std::int16_t& theMousePointer)
{
    if (theMousePointer < 99) forms::Desktop::instance().setMousePointer(theMousePointer);
}

void MousePointer::setIndividualMousePointer(const VARIANT& theMouseIcon)
{
    // Without a number the pointer stays as it is. The cast keeps the low 16 bits, so 65547 sets
    // 11, and the limit of 99 does not apply here.
    if (const auto n = longOf(theMouseIcon)) forms::Desktop::instance().setMousePointer(static_cast<std::int16_t>(*n));
}

void MousePointer::loadIndividualMousePointer(const std::string& theMouseIcon)
{
    Value v = Value::text(theMouseIcon);
    setIndividualMousePointer(v.get());
}

// ---- The debugger ----

Debugger::~Debugger()
{
    // Only in the open state does fd_ hold a descriptor; in the other two there is nothing to
    // close.
    if (fileState_ == FileState::open) {
        writeLine(fd_, "Stop tracing at : " + dateAndTime());
        ::close(fd_);
    }
}

// Stamps the text, for example "09:05:00 : text", and sends it to two independent places: the file
// under traceMode_ and the window's list under debugMode_. The line is returned even when both are
// off, because vxtrace hands it back to its caller.
std::string Debugger::stampAndWrite(const std::string& text)
{
    const std::string line = now("%H:%M:%S") + " : " + text;
    if (!tracefile_.empty() && traceMode_) {
        // The file is opened by the first line that needs it, so a debugger that never traces
        // creates none. This first opening empties an older file.
        if (fileState_ == FileState::notOpened) {
            fd_ = openTraceFile(tracefile_, false);
            if (fd_ < 0) {
                // Keeps each later line from trying the open again; showTraceFile is what leaves
                // this state.
                fileState_ = FileState::unusable;
            } else {
                fileState_ = FileState::open;
                writeLine(fd_, "Begin tracing at : " + dateAndTime());
            }
        }
        if (fileState_ == FileState::open) writeLine(fd_, line);
    }
    BrowserState& state = BrowserState::instance();
    // The window object can exist without being loaded, and lines are then not listed.
    if (debugMode_ && state.window && state.window->loaded()) {
        auto& list = state.window->get<forms::ListBox>("lstDebug");
        // New lines go in at the top, so the oldest are at the bottom: with 1000 lines in the
        // list, this one makes 1001 and the last is removed.
        list.addItem(line, 0);
        while (list.listCount() > static_cast<int>(traceListLines)) list.removeItem(list.listCount() - 1);
        list.setListIndex(0);
    }
    return line;
}

void Debugger::trace(const std::string& text)
{
    if (started_) stampAndWrite(text);
}

void Debugger::runInit(const VARIANT* iniFile, const VARIANT* traceFile)
{
    const VARIANT* ini = given(iniFile);
    const VARIANT* file = given(traceFile);
    // An argument left out means the default name, while one that is given but has no text form
    // means an empty name.
    const std::string iniName = ini != nullptr ? textOf(*ini).value_or("") : "vx_base.ini";
    debugIniFile_ = iniName;
    const std::string argument = file != nullptr ? textOf(*file).value_or("") : "";
    tracefile_ = argument;
    // Without a setting the file trace is on and the window's list is off.
    traceMode_ = iniBoolean("fileTrace", true, iniName);
    debugMode_ = iniBoolean("debugTrace", false, iniName);
    // The ini file names the trace file only when the caller gave none.
    if (file == nullptr) tracefile_ = iniText("tracefile", "", iniName);
    // "c:\tmp\" is the folder tmp in the Windows directory; without it the
    // argument names a file in the current directory.
    const std::string tmp = platform::windowsDirectory() + "/tmp";
    // This folder wins over both the argument and the ini file. Without it an argument "a.txt"
    // becomes "./a.txt", and a name from the ini file is used as it stands.
    if (isDirectory(tmp)) {
        tracefile_ = tmp + "/Vx_Trace.TXT";
    } else if (file != nullptr) {
        tracefile_ = "./" + argument;
    }
    // Nothing of the window and the trace lines reaches the caller; the
    // lines are dropped until the first startForm has finished.
    try {
        showWindow();
        trace("Vx-Debug::init ");
        trace("Vx-Debug::init " + debugIniFile_);
        trace("Vx-Debug::init " + tracefile_);
    } catch (...) {
    }
}

void Debugger::showWindow()
{
    BrowserState& state = BrowserState::instance();
    if (!state.window) state.window = std::make_shared<VxDbgWindow>();
    // A reference of its own keeps the window alive if something run by show() clears the shared
    // one.
    const std::shared_ptr<VxDbgWindow> window = state.window;
    // The window belongs to the debugger that showed it last, and its reference keeps that
    // debugger alive after its Connect has gone.
    window->setMyDebugObject(this);
    window->show();
}

HRESULT Debugger::stopForm()
{
    return memberCall([&] {
        BrowserState& state = BrowserState::instance();
        if (const std::shared_ptr<VxDbgWindow> window = state.window) {
            // Cleared before the unload, so that whatever the unloading calls finds no window to
            // write to or refresh.
            state.window.reset();
            window->unload();
        }
        return S_OK;
    });
}

HRESULT Debugger::refreshTree()
{
    return memberCall([&] {
        if (const std::shared_ptr<VxDbgWindow> window = BrowserState::instance().window) window->refreshTree();
        return S_OK;
    });
}

HRESULT Debugger::inAssert()
{
    return memberCall([&] {
        if (const std::shared_ptr<VxDbgWindow> window = BrowserState::instance().window) {
            auto& stop = window->get<forms::Button>("cmd__stop");
            // Both are needed for a button that can be clicked; without a window the call does
            // nothing and still succeeds.
            stop.setVisible(true);
            stop.setEnabled(true);
        }
        return S_OK;
    });
}

HRESULT Debugger::startForm()
{
    return memberCall([&] {
        // Reads the default ini file again, so what an earlier init or put_TraceMode had set is
        // replaced.
        runInit(nullptr, nullptr);
        // runInit swallows a failure to show the window. This second call lets it out, and
        // started_ then stays false.
        showWindow();
        started_ = true;
        return S_OK;
    });
}

HRESULT Debugger::putref_theApp(IDispatch* value)
{
    // A null object closes the window but leaves the stored application object in place until the
    // browser ends.
    if (value == nullptr) return stopForm();
    // Stored before the start, because loading the window may already read it.
    BrowserState::instance().app = Ref<IDispatch>::share(value);
    return startForm();
}

HRESULT Debugger::get_theApp(IDispatch** value)
{
    if (value == nullptr) return E_POINTER;
    *value = BrowserState::instance().app.get();
    // The caller receives a reference of its own to release. With no application set, the result
    // is null and still S_OK.
    if (*value != nullptr) (*value)->AddRef();
    return S_OK;
}

HRESULT Debugger::getTheApp(IDispatch** result) { return get_theApp(result); }

HRESULT Debugger::vxtrace(BSTR* Text)
{
    return memberCall([&] {
        if (Text == nullptr) return E_POINTER;
        // Before the start the caller's text comes back unchanged.
        if (!started_) return S_OK;
        // The argument goes both ways: the stamped line is built while the old string still
        // exists, then that string is freed and replaced, and the caller owns the new one.
        const std::string line = stampAndWrite(utf8FromBstr(*Text));
        SysFreeString(*Text);
        *Text = bstrFromUtf8(line);
        return S_OK;
    });
}

HRESULT Debugger::TRACE(BSTR* Text) { return vxtrace(Text); }

HRESULT Debugger::init(VARIANT* IniFile, VARIANT* tracefile)
{
    return memberCall([&] {
        runInit(IniFile, tracefile);
        return S_OK;
    });
}

HRESULT Debugger::put_DebugMode(VARIANT_BOOL* value)
{
    if (value == nullptr) return E_POINTER;
    // Any nonzero value counts as true, not just VARIANT_TRUE, which is -1.
    debugMode_ = *value != VARIANT_FALSE;
    return S_OK;
}

HRESULT Debugger::get_DebugMode(VARIANT_BOOL* value)
{
    if (value == nullptr) return E_POINTER;
    *value = debugMode_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Debugger::put_TraceMode(VARIANT_BOOL* value)
{
    if (value == nullptr) return E_POINTER;
    traceMode_ = *value != VARIANT_FALSE;
    return S_OK;
}

HRESULT Debugger::get_TraceMode(VARIANT_BOOL* value)
{
    if (value == nullptr) return E_POINTER;
    *value = traceMode_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Debugger::get_DebugIniFile(BSTR* value) { return copyText(debugIniFile_, value); }

HRESULT Debugger::get_tracefile(BSTR* value) { return copyText(tracefile_, value); }

HRESULT Debugger::showTraceFile()
{
    return memberCall([&] {
        if (fileState_ == FileState::open) ::close(fd_);
        // Opens for appending, so the lines written so far stay and tracing can go on behind the
        // viewer. A file that does not exist yet is created, and the viewer then shows it empty.
        fd_ = tracefile_.empty() ? -1 : openTraceFile(tracefile_, true);
        // A file that cannot be opened again is tried afresh by the next line.
        fileState_ = fd_ < 0 ? FileState::notOpened : FileState::open;
        // The same message serves for an empty file name, a file that cannot be opened and one
        // that the viewer cannot read.
        if (fd_ < 0 || !openFileViewer(tracefile_))
            platform::messageBox("Could not start 'notepad.exe'", "debug", platform::MbOk, platform::MbIconWarning,
                                 platform::IdOk);
        return S_OK;
    });
}

// ---- Connect ----

ConnectClass::ConnectClass() : debugger_(Ref<Debugger>::adopt(new Debugger())) {}

ConnectClass::~ConnectClass()
{
    // Drops only this object's reference; while the window holds another, the debugger lives until
    // runBrowserEnd.
    debugger_.reset();
    endBrowser();
}

template <class Body>
HRESULT ConnectClass::forward(Body&& body)
{
    const Ref<ConnectClass> self = Ref<ConnectClass>::share(this);
    return body(*debugger_.get());
}

HRESULT ConnectClass::stopForm() { return forward([](Debugger& d) { return d.stopForm(); }); }
HRESULT ConnectClass::refreshTree() { return forward([](Debugger& d) { return d.refreshTree(); }); }
HRESULT ConnectClass::inAssert() { return forward([](Debugger& d) { return d.inAssert(); }); }
HRESULT ConnectClass::startForm() { return forward([](Debugger& d) { return d.startForm(); }); }
HRESULT ConnectClass::putref_theApp(IDispatch* value)
{
    return forward([&](Debugger& d) { return d.putref_theApp(value); });
}
HRESULT ConnectClass::get_theApp(IDispatch** value) { return debugger_->get_theApp(value); }
HRESULT ConnectClass::getTheApp(IDispatch** result) { return debugger_->getTheApp(result); }
HRESULT ConnectClass::vxtrace(BSTR* Text) { return forward([&](Debugger& d) { return d.vxtrace(Text); }); }
HRESULT ConnectClass::init(VARIANT* IniFile, VARIANT* tracefile)
{
    return forward([&](Debugger& d) { return d.init(IniFile, tracefile); });
}
// The four mode members only copy a flag, so nothing can release this object during the call and
// forward is not needed.
HRESULT ConnectClass::put_DebugMode(VARIANT_BOOL* value) { return debugger_->put_DebugMode(value); }
HRESULT ConnectClass::get_DebugMode(VARIANT_BOOL* value) { return debugger_->get_DebugMode(value); }
HRESULT ConnectClass::put_TraceMode(VARIANT_BOOL* value) { return debugger_->put_TraceMode(value); }
HRESULT ConnectClass::get_TraceMode(VARIANT_BOOL* value) { return debugger_->get_TraceMode(value); }
HRESULT ConnectClass::TRACE(BSTR* Text) { return forward([&](Debugger& d) { return d.TRACE(Text); }); }

// ---- The file viewer ----

bool openFileViewer(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    char buffer[8192];
    // A read error ends the loop just as the end of the file does, and the viewer shows what was
    // read up to there.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    auto viewer = std::make_shared<forms::Form>("notepad", path);
    viewer->setSize(9000, 6000);
    auto& box = viewer->add<forms::TextBox>("Text1");
    box.setMultiLine(true);
    box.setLocked(true);
    box.setText(std::move(text));
    // Captures the plain pointer, because a shared one inside the form's own handler would keep
    // the form alive for good. The box belongs to the form, so the reference lasts as long as the
    // handler.
    viewer->onResize = [form = viewer.get(), &box] {
        box.move(0, 0, form->scaleWidth(), form->scaleHeight());
    };
    viewer->show();
    // Fits the box to the size the window opens with; later changes come through onResize.
    box.move(0, 0, viewer->scaleWidth(), viewer->scaleHeight());
    return true;
}

}  // namespace qyx::bmprobe
