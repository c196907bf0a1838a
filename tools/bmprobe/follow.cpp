// The Follow windows and the value routines both windows share:
// showDebugValues and modeText.
#include <cstdio>

#include "automation/safearray.h"
#include "automation/type_name.h"
#include "bmprobe/browser.h"
#include "forms/desktop.h"

namespace qyx::bmprobe {

using namespace qyx::forms;

namespace {

// An entry's position is the number sent to getDebugValues: "Object Info" asks for 0, "Attribute
// Values" for 1. Reordering the list changes what each choice fetches.
constexpr const char* infoTypes[] = {"Object Info", "Attribute Values", "Before Image", "Previous Image",
                                     "Filter Attributes"};
constexpr std::uint32_t refreshInterval = 7500;

// The indices go to SafeArrayGetElement first dimension first. Null and Empty cells read as "",
// because joinedText accepts both; a bad index or a value without a text form throws, which ends
// the filling in showDebugValues.
std::string cellText(SAFEARRAY* array, std::int32_t row, std::int32_t column)
{
    const std::int32_t at[2] = {row, column};
    Value v;
    if (FAILED(SafeArrayGetElement(array, at, v.out()))) throw FormsError(9, "Subscript out of range");
    const auto text = joinedText(v.get());
    if (!text) throw FormsError(13, "Type mismatch");
    return *text;
}

std::int32_t cellLong(SAFEARRAY* array, std::int32_t row, std::int32_t column)
{
    const std::int32_t at[2] = {row, column};
    Value v;
    if (FAILED(SafeArrayGetElement(array, at, v.out()))) throw FormsError(9, "Subscript out of range");
    const auto n = longOf(v.get());
    if (!n) throw FormsError(13, "Type mismatch");
    return *n;
}

}  // namespace

// The tests run by priority, and the first group with a bit set decides. So 0x05 gives
// "filterMode", its 0x04 bit ignored, and 0x08 gives "newMode". With none of the tested bits set,
// as for 0, the result is "deletedMode". Bit 0x200 is judged apart and only appends: 0x208 gives
// "newMode + errorMode".
std::string modeText(std::int16_t mode)
{
    std::string text;
    if ((mode & 0x0F) != 0 && (mode & 0x03) != 0) text = (mode & 0x01) != 0 ? "filterMode" : "normalMode";
    else if ((mode & 0x0F) != 0) text = (mode & 0x04) != 0 ? "editMode" : "newMode";
    else if ((mode & 0x30) != 0) text = (mode & 0x10) != 0 ? "insertedMode" : "emptyMode";
    else if ((mode & 0x100) != 0) text = "wrongMode";
    else if ((mode & 0x40) != 0) text = "transactionMode";
    else text = "deletedMode";
    if ((mode & 0x200) != 0) text += " + errorMode";
    return text;
}

void showDebugValues(const std::string& objectId, ListBox& list, std::int16_t infoType)
{
    // Clearing comes before the lookups, so each early return below leaves an empty list instead
    // of the previous object's values.
    list.clear();
    Value id = Value::text(objectId);
    Value found;
    if (!lateCall(BrowserState::instance().app.get(), "getBmObject", {byRef(id.get())}, &found)) return;
    const Ref<IDispatch> object = Ref<IDispatch>::adopt(objectOf(found.get()));
    if (!object || automation::typeNameOf(object.get()) != "BmBase") return;
    Value type = Value::shortNumber(infoType);
    Value values;
    if (!lateCall(object.get(), "getDebugValues", {byRef(type.get())}, &values)) return;
    const VARIANT* v = followVariantReferences(&values.get());
    if (v == nullptr || (v->vt & VT_ARRAY) == 0 || v->parray == nullptr || SafeArrayGetDim(v->parray) != 2) return;
    // The table is borrowed from `values`, which must stay alive until the last cell is read.
    SAFEARRAY* table = v->parray;
    // Dimensions count from 1 here, while cell indices are read from 0. The -1 defaults keep the
    // loop from running when a bound cannot be read.
    std::int32_t lastRow = -1, lastColumn = -1;
    SafeArrayGetUBound(table, 1, &lastRow);
    SafeArrayGetUBound(table, 2, &lastColumn);
    // An error stops the filling; the lines so far stay.
    try {
        // Row 0 holds a text and the mode number, row 1 two texts; the rows after them share one
        // layout.
        list.addItem(cellText(table, 0, 0) + "\t" + modeText(static_cast<std::int16_t>(cellLong(table, 0, 1))));
        list.addItem(cellText(table, 1, 0) + "\t" + cellText(table, 1, 1));
        for (std::int32_t i = 2; i <= lastRow; ++i) {
            if (lastColumn >= 2) {
                char hex[16];
                // The third column is shown as unsigned hex between the two texts: 255 gives "FF"
                // and -1 gives "FFFFFFFF", so eight digits and the terminator fit the buffer.
                std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(cellLong(table, i, 2)));
                list.addItem(cellText(table, i, 0) + "\t" + hex + "\t" + cellText(table, i, 1));
            } else {
                list.addItem(cellText(table, i, 0) + "\t" + cellText(table, i, 1));
            }
        }
    } catch (const std::exception&) {
    }
}

FollowWindow::FollowWindow() : Form("Follow", "Follow")
{
    setSize(6000, 4500);
    auto& infoType = add<ComboBox>("cmb__infoType");
    infoType.setStyle(2);
    for (const char* item : infoTypes) infoType.addItem(item);
    infoType.move(0, 0, 5000, 315);
    auto& check = add<CheckBox>("Check1");
    check.move(5000, 0, 300, 315);
    add<ListBox>("List1").move(0, 315, 5800, 3500);
    add<Timer>("Timer1").setInterval(0);

    onLoad = [this] {
        Value handle = Value::number(static_cast<std::int32_t>(hWnd()));
        AlwaysOnTop(handle.get(), true);
        // Two stops serve the longest lines showDebugValues writes, which hold two tabs.
        setListTabStops(*this, get<ListBox>("List1"), {19, 26});
        resizeControls();
    };
    onResize = [this] { resizeControls(); };
    infoType.onClick = [this] {
        // The index is stored first because refreshValues reads infoType_, not the combo box.
        infoType_ = static_cast<std::int16_t>(get<ComboBox>("cmb__infoType").listIndex());
        refreshValues();
    };
    get<ListBox>("List1").onClick = [this] { refreshValues(); };
    get<Timer>("Timer1").onTimer = [this] { refreshValues(); };
    check.onClick = [this] {
        // A ticked box has the value 1 and starts the periodic refresh; other values set the
        // interval back to the 0 it had at construction.
        get<Timer>("Timer1").setInterval(get<CheckBox>("Check1").value() == 1 ? refreshInterval : 0);
    };
}

void FollowWindow::refreshValues() { showDebugValues(objectId_, get<ListBox>("List1"), infoType_); }

void FollowWindow::init(const std::string& anObjectId, const std::string& text)
{
    // The id is stored before the selection changes, so that a refresh set off by the selection
    // asks for the new object.
    objectId_ = anObjectId;
    setCaption(text);
    get<ComboBox>("cmb__infoType").setListIndex(1);
}

// The form is looked up by its handle; a value that is no number, or a handle the desktop does not
// know, changes nothing.
void FollowWindow::AlwaysOnTop(const VARIANT& hwnd, bool seton)
{
    const auto handle = longOf(hwnd);
    if (!handle) return;
    if (Form* form = Desktop::instance().byHandle(*handle)) form->setAlwaysOnTop(seton);
}

void FollowWindow::resizeControls()
{
    auto& infoType = get<ComboBox>("cmb__infoType");
    auto& check = get<CheckBox>("Check1");
    auto& list = get<ListBox>("List1");
    const int width = scaleWidth();
    // The check box moves first because the combo box takes its width from check.left(). With a
    // width of 5800 and a check box of 300, both the box's left edge and the combo's width become
    // 5500. In a window narrower than the check box, the combo's width becomes 0, not negative.
    check.move(std::max(0, width - check.width()), 0, check.width(), infoType.height());
    infoType.move(0, 0, check.left(), infoType.height());
    list.move(0, infoType.height(), width, std::max(0, scaleHeight() - infoType.height()));
}

}  // namespace qyx::bmprobe
