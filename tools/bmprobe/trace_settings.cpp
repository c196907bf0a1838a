// The browser window's trace tabs: the trace output's switches of the
// debugger object's list and file, and the application's six trace
// settings, edited per target, group and level and written back on Apply;
// and the object server's trace to the browser, on and off.
#include "automation/safearray.h"
#include "bmprobe/browser.h"
#include "platform/message_box.h"

namespace qyx::bmprobe {

using namespace qyx::forms;

namespace {

// The application's settings in the order they are read and written: the
// switch and the mask array of each target, with the target's number.
struct SettingNames {
    // The same table serves reading and writing: loadTraceSettings and applyClick both walk it
    // from the top and stop at the first failure, so its order decides which settings have been
    // handled by then.
    const char* name;
    // Index into traceSwitch_ and traceMasks_, and equally the index of the Option2 and Check1
    // controls, so the three numberings must stay in step.
    int target;
    bool mask;
};
constexpr SettingNames settingOrder[] = {
    {"fileTrace", 1, false},  {"fileTraceType", 1, true}, {"debugTrace", 0, false},
    {"debugTraceType", 0, true}, {"qyxTrace", 2, false},  {"qyxTraceType", 2, true},
};

// Must equal the number of names from traceGroupNames, because a position in Combo1 is used
// directly as the group number, 0 to 14.
constexpr int groupCount = 15;
constexpr int levelCount = 16;
// The levels a click reads back: "Level 1" to "Level 15".
constexpr int levelsReadBack = 15;

void showError(const std::string& text)
{
    platform::messageBox(text, "Debug", platform::MbOk, platform::MbIconWarning, platform::IdOk);
}

// The result is borrowed from the value and must not be destroyed or used after it. Null stands
// for a value that holds no array; a by-reference array is reached through one more pointer.
SAFEARRAY* arrayOf(Value& value)
{
    const VARIANT* v = followVariantReferences(&value.get());
    if (v == nullptr || (v->vt & VT_ARRAY) == 0) return nullptr;
    return (v->vt & VT_BYREF) != 0 ? (v->pparray != nullptr ? *v->pparray : nullptr) : v->parray;
}

// The element of group g, as a 16-bit integer; 0 when there is none.
std::int16_t maskAt(Value& masks, int group)
{
    SAFEARRAY* array = arrayOf(masks);
    if (array == nullptr) return 0;
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type))) return 0;
    // The group number is used as the array index without adding the lower bound, so an index
    // outside the array fails below and reads as 0.
    const std::int32_t at = group;
    Value element;
    if (type == VT_VARIANT) {
        if (FAILED(SafeArrayGetElement(array, &at, element.out()))) return 0;
    } else {
        void* data = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(array, &at, &data))) return 0;
        // A typed array gives only the address of its element. Wrapping that address as a
        // by-reference variant lets VariantCopyInd make an independent copy, whatever the element
        // type.
        VARIANT typed;
        VariantInit(&typed);
        typed.vt = static_cast<VARTYPE>(VT_BYREF | type);
        typed.byref = data;
        if (FAILED(VariantCopyInd(element.out(), &typed))) return 0;
    }
    Value converted;
    if (FAILED(VariantChangeType(converted.out(), &element.get(), 0, VT_I2))) {
        // A number beyond 16 bits keeps its low 16 bits, as a mask does.
        const auto wide = longOf(element.get());
        // For example, 40000 does not fit VT_I2 and comes back as -25536, which is the same 16
        // bits; showSettings turns it into 40000 again before testing them.
        return wide ? static_cast<std::int16_t>(static_cast<std::uint16_t>(*wide & 0xFFFF)) : std::int16_t{0};
    }
    return converted.get().iVal;
}

// Stores the mask at group g in the array's own element type.
void setMaskAt(Value& masks, int group, std::int16_t mask)
{
    // When there is no array, or no such index in it, the mask is dropped without a message and
    // the array stays as it was.
    SAFEARRAY* array = arrayOf(masks);
    if (array == nullptr) return;
    VARTYPE type = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(array, &type))) return;
    const std::int32_t at = group;
    Value given = Value::shortNumber(mask);
    if (type == VT_VARIANT) {
        SafeArrayPutElement(array, &at, &given.get());
        return;
    }
    Value converted;
    // A mask that the element type cannot hold, such as 300 in an array of bytes, fails here and
    // leaves the old element in place.
    if (FAILED(VariantChangeType(converted.out(), &given.get(), 0, type))) return;
    // Every scalar member of the union starts at the same address.
    SafeArrayPutElement(array, &at, &converted.get().bVal);
}

}  // namespace

const std::vector<std::string>& traceGroupNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made{"Data Layer", "Bw Layer", "UI Layer"};
        // Runs from "Cluster 1" for group 3 to "Cluster 11" for group 13. With the three names
        // before and the one after, that makes 15, and the order must not change because the
        // position is the group number.
        for (int g = 3; g <= 13; ++g) made.push_back("Cluster " + std::to_string(g - 2));
        made.push_back("Cluster12");
        return made;
    }();
    return names;
}

// Looks up the controls by name, so it can run only after build has created them.
void VxDbgWindow::buildTraceEvents()
{
    for (int i = 0; i < 3; ++i) {
        get<OptionButton>("Option2", i).onClick = [this, i] {
            traceTarget_ = i;
            showSettings();
        };
        get<CheckBox>("Check1", i).onClick = [this, i] { switchClick(i); };
    }
    for (int k = 0; k < levelCount; ++k) get<CheckBox>("Check3", k).onClick = [this] { levelClick(); };
    auto& groups = get<ComboBox>("Combo1");
    groups.onClick = [this] {
        traceGroup_ = get<ComboBox>("Combo1").listIndex();
        showSettings();
    };
    // Copies the handler assigned just above, so this line has to follow it; both events then
    // select the group and redraw the boxes.
    groups.onChange = groups.onClick;
    get<Button>("cmd__clear").onClick = [this] { clearClick(); };
    get<Button>("cmd__apply").onClick = [this] { applyClick(); };
    get<Button>("cmd__Qyxon").onClick = [this] { qyxTraceClick(true); };
    get<Button>("cmd__Qyxoff").onClick = [this] { qyxTraceClick(false); };
    get<Button>("cmdStartStopDebug").onClick = [this] { startStopDebugClick(); };
    get<Button>("cmdStartStopTrace").onClick = [this] { startStopTraceClick(); };
    get<Button>("cmdViewTraceFile").onClick = [this] {
        if (debugObject_) debugObject_->showTraceFile();
    };
}

// Takes a copy of the application's settings for the page to work on. If a read fails, the message
// appears once, the remaining settings keep what they held, and the page is still filled.
void VxDbgWindow::loadTraceSettings()
{
    IDispatch* app = BrowserState::instance().app.get();
    for (const SettingNames& setting : settingOrder) {
        Value read;
        std::string error;
        if (!lateCall(app, setting.name, {}, &read, DISPATCH_PROPERTYGET, &error)) {
            showError(error);
            break;
        }
        if (setting.mask) {
            traceMasks_[setting.target] = std::move(read);
        } else {
            Value on;
            // A switch value that cannot be converted to a boolean counts as off.
            traceSwitch_[setting.target] = SUCCEEDED(VariantChangeType(on.out(), &read.get(), 0, VT_BOOL)) &&
                                           on.get().boolVal != VARIANT_FALSE;
        }
    }
    auto& groups = get<ComboBox>("Combo1");
    groups.clear();
    for (const std::string& name : traceGroupNames()) groups.addItem(name);
    // The page starts on group 1, "Bw Layer", and target 0; loadWindow ticks the matching Option2
    // button afterwards.
    traceGroup_ = 1;
    traceTarget_ = 0;
    groups.setListIndex(1);
    showSettings();
}

void VxDbgWindow::showSettings()
{
    // While this is set, switchClick and levelClick return at once. Otherwise a click event raised
    // by filling a box would make levelClick store a mask made of half old and half new boxes.
    showingSettings_ = true;
    try {
        for (int i = 0; i < 3; ++i) get<CheckBox>("Check1", i).setValue(traceSwitch_[i] ? 1 : 0);
        const std::uint16_t mask =
            traceGroup_ >= 0 ? static_cast<std::uint16_t>(maskAt(traceMasks_[traceTarget_], traceGroup_)) : 0;
        // Box k shows bit k: a stored mask of 5 ticks boxes 0 and 2, that is "Level 1" and "Level
        // 3".
        for (int k = 0; k < levelCount; ++k) get<CheckBox>("Check3", k).setValue((mask >> k) & 1U);
    } catch (...) {
        // The flag must also be cleared on failure, or later clicks by the user would be ignored.
        showingSettings_ = false;
        throw;
    }
    showingSettings_ = false;
}

// Changes only the window's copy; the application sees the new switch when applyClick writes it.
void VxDbgWindow::switchClick(int index)
{
    if (showingSettings_) return;
    traceSwitch_[index] = get<CheckBox>("Check1", index).value() == 1;
}

void VxDbgWindow::levelClick()
{
    if (showingSettings_ || traceGroup_ < 0 || traceGroup_ >= groupCount) return;
    // The mask is rebuilt from the boxes and not toggled bit by bit: "Level 1" and "Level 4" give
    // 1 + 8 = 9. With bits 0 to 14 the largest sum is 32767, which fits the 16-bit element.
    std::uint32_t mask = 0;
    for (int k = 0; k < levelsReadBack; ++k)
        if (get<CheckBox>("Check3", k).value() == 1) mask += 1U << k;
    setMaskAt(traceMasks_[traceTarget_], traceGroup_, static_cast<std::int16_t>(mask));
}

void VxDbgWindow::clearClick()
{
    // Clears the chosen group of the chosen target only, and only in the window's copy; the boxes
    // are then redrawn from it.
    if (traceGroup_ >= 0 && traceGroup_ < groupCount) setMaskAt(traceMasks_[traceTarget_], traceGroup_, 0);
    showSettings();
}

void VxDbgWindow::applyClick()
{
    IDispatch* app = BrowserState::instance().app.get();
    for (const SettingNames& setting : settingOrder) {
        std::string error;
        bool written = false;
        if (setting.mask) {
            // The whole array goes back, so groups that were not edited return with the values
            // that were read.
            written = lateCall(app, setting.name, {traceMasks_[setting.target].get()}, nullptr, DISPATCH_PROPERTYPUT,
                               &error);
        } else {
            Value on = Value::boolean(traceSwitch_[setting.target]);
            written = lateCall(app, setting.name, {on.get()}, nullptr, DISPATCH_PROPERTYPUT, &error);
        }
        if (!written) {
            showError(error);
            // Settings written before the failure stay written; nothing is rolled back.
            return;
        }
    }
}

// The captions name what the next click will do. Both states are read from the debugger each time,
// and one that cannot be read counts as off. It also runs whenever the window is activated.
void VxDbgWindow::ToggleButtons()
{
    if (!debugObject_) return;
    VARIANT_BOOL display = VARIANT_FALSE, tracing = VARIANT_FALSE;
    debugObject_->get_DebugMode(&display);
    debugObject_->get_TraceMode(&tracing);
    get<Button>("cmdStartStopDebug").setCaption(display != VARIANT_FALSE ? "&Stop Displaying" : "&Start Displaying");
    get<Button>("cmdStartStopTrace").setCaption(tracing != VARIANT_FALSE ? "&Stop Trace" : "&Start Trace");
}

void VxDbgWindow::startStopDebugClick()
{
    if (!debugObject_) return;
    VARIANT_BOOL display = VARIANT_FALSE;
    debugObject_->get_DebugMode(&display);
    // Any nonzero value counts as on, so the flip yields exactly VARIANT_TRUE or VARIANT_FALSE.
    VARIANT_BOOL flipped = display != VARIANT_FALSE ? VARIANT_FALSE : VARIANT_TRUE;
    debugObject_->put_DebugMode(&flipped);
    ToggleButtons();
}

void VxDbgWindow::startStopTraceClick()
{
    if (!debugObject_) return;
    // The debugger object stays while the question waits, whatever the page
    // does meanwhile.
    const Ref<Debugger> debugger = debugObject_;
    VARIANT_BOOL tracing = VARIANT_FALSE;
    debugger->get_TraceMode(&tracing);
    if (tracing != VARIANT_FALSE) {
        const int answer = platform::messageBox("Do you really want to stop tracing?", "Debug", platform::MbYesNo,
                                                platform::MbIconWarning, platform::IdNo);
        if (answer != platform::IdYes) return;
        VARIANT_BOOL display = VARIANT_FALSE;
        debugger->get_DebugMode(&display);
        // Stopping the trace also turns the display off, so its state is kept for the next start:
        // if it was on, the start branch turns it on again, and if it was off, it stays off.
        rememberedDisplay_ = display != VARIANT_FALSE;
        VARIANT_BOOL off = VARIANT_FALSE;
        debugger->put_TraceMode(&off);
        debugger->put_DebugMode(&off);
    } else {
        VARIANT_BOOL on = VARIANT_TRUE;
        VARIANT_BOOL display = rememberedDisplay_ ? VARIANT_TRUE : VARIANT_FALSE;
        debugger->put_TraceMode(&on);
        debugger->put_DebugMode(&display);
    }
    // The window may have been unloaded while the question was open, and ToggleButtons needs its
    // controls.
    if (loaded()) ToggleButtons();
}

// Starting hands the window's debugger object to the session as the receiver; stopping needs no
// argument. The session is the one loadWindow fetched from the application.
void VxDbgWindow::qyxTraceClick(bool on)
{
    std::string error;
    bool done = false;
    if (on) {
        Value debugger = Value::object(debugObject_.get());
        done = lateCall(session_.get(), "startVxTrace", {debugger.get()}, nullptr, DISPATCH_METHOD, &error);
    } else {
        done = lateCall(session_.get(), "stopVxTrace", {}, nullptr, DISPATCH_METHOD, &error);
    }
    if (!done) showError(error);
}

}  // namespace qyx::bmprobe
