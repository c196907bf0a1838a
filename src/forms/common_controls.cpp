/*
 * Keeps the state of four display controls and writes it out as HTML. Program code changes a
 * control through setters that store the value and call touch to tell the form; user events come
 * in through clickButton, mouseDown and dblClick, which run a callback only while the control is
 * reachable. renderCommonControl reads the state back through the public getters and picks the
 * markup by kind. Buttons, panels, items and sub-items count from 1 and sit at number - 1 in their
 * vectors.
 */
#include "forms/common_controls.h"

#include <algorithm>

#include "forms/escape.h"

namespace qyx::forms {

namespace {

[[noreturn]] void outOfBounds() { throw FormsError(35600, "Index out of bounds"); }

}  // namespace

ProgressBar::ProgressBar(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::ProgressBar, std::move(n), i, c, p)
{
}

// The value is pulled into the new range rather than refused: with value 80, a range of 0 to 50
// leaves it at 50. min may equal max.
void ProgressBar::setRange(int min, int max)
{
    if (max < min) throw FormsError(380, "Invalid property value");
    if (min == min_ && max == max_) return;
    min_ = min;
    max_ = max;
    value_ = std::clamp(value_, min_, max_);
    touch();
}

void ProgressBar::setValue(int value)
{
    if (value < min_ || value > max_) throw FormsError(380, "Invalid property value");
    if (value == value_) return;
    value_ = value;
    touch();
}

Toolbar::Toolbar(Form& f, std::string n, int i, Control* c, int p) : Control(f, ControlKind::Toolbar, std::move(n), i, c, p) {}

int Toolbar::add(ToolButton button)
{
    buttons_.push_back(std::move(button));
    touch();
    return count();
}

const ToolButton& Toolbar::button(int number) const
{
    if (number < 1 || number > count()) outOfBounds();
    return buttons_[static_cast<std::size_t>(number - 1)];
}

void Toolbar::setImageList(std::string name)
{
    imageList_ = std::move(name);
    touch();
}

void Toolbar::clickButton(int number)
{
    // Called for its bounds check alone, so a wrong number throws even when the bar is not
    // reachable.
    button(number);
    if (reachable() && onButtonClick) onButtonClick(number);
}

StatusBar::StatusBar(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::StatusBar, std::move(n), i, c, p)
{
}

void StatusBar::setPanels(int count)
{
    if (count < 1) throw FormsError(380, "Invalid property value");
    // Panels that remain keep their texts, and added ones start empty.
    texts_.resize(static_cast<std::size_t>(count));
    touch();
}

const std::string& StatusBar::panelText(int number) const
{
    if (number < 1 || number > panels()) outOfBounds();
    return texts_[static_cast<std::size_t>(number - 1)];
}

void StatusBar::setPanelText(int number, std::string text)
{
    if (number < 1 || number > panels()) outOfBounds();
    std::string& slot = texts_[static_cast<std::size_t>(number - 1)];
    if (slot == text) return;
    slot = std::move(text);
    touch();
}

ListView::ListView(Form& f, std::string n, int i, Control* c, int p) : Control(f, ControlKind::ListView, std::move(n), i, c, p) {}

void ListView::addColumn(std::string header)
{
    columns_.push_back(std::move(header));
    touch();
}

void ListView::setSmallIcons(std::string imageList)
{
    smallIcons_ = std::move(imageList);
    touch();
}

// The reference points into the vector, so a later add or clear can leave it dangling. Changes
// made through it do not touch the form; refresh does that.
ListItem& ListView::add(std::string text, int smallIcon)
{
    items_.push_back(ListItem{std::move(text), {}, smallIcon});
    touch();
    return items_.back();
}

void ListView::clear()
{
    items_.clear();
    top_ = 1;
    touch();
}

ListItem& ListView::item(int number)
{
    if (number < 1 || number > count()) outOfBounds();
    return items_[static_cast<std::size_t>(number - 1)];
}

const ListItem& ListView::item(int number) const
{
    if (number < 1 || number > count()) outOfBounds();
    return items_[static_cast<std::size_t>(number - 1)];
}

// A sub-item past the stored ones reads as a shared empty string, so a row need not be filled up
// to the column count. A number below 1 throws.
const std::string& ListView::subItem(int number, int n) const
{
    static const std::string none;
    const ListItem& it = item(number);
    if (n < 1) outOfBounds();
    if (static_cast<std::size_t>(n) > it.subItems.size()) return none;
    return it.subItems[static_cast<std::size_t>(n - 1)];
}

void ListView::setSubItem(int number, int n, std::string text)
{
    ListItem& it = item(number);
    if (n < 1) outOfBounds();
    // Grows the row up to n: writing sub-item 3 where just one is stored leaves sub-item 2 empty.
    if (it.subItems.size() < static_cast<std::size_t>(n)) it.subItems.resize(static_cast<std::size_t>(n));
    it.subItems[static_cast<std::size_t>(n - 1)] = std::move(text);
    touch();
}

void ListView::setIcon(int number, int smallIcon)
{
    ListItem& it = item(number);
    if (it.smallIcon == smallIcon) return;
    it.smallIcon = smallIcon;
    touch();
}

// One row height goes to the header, and a partly shown row is not counted. The result is at least
// 1, even for a control too low to show a row.
int ListView::visibleRows() const noexcept { return std::max(1, (height() - rowHeight) / rowHeight); }

// Scrolls no further than needed. With 9 visible rows and top 1, item 12 gives top 12 - 9 + 1 = 4,
// so 4 to 12 show; item 2 would then become the top itself.
void ListView::ensureVisible(int number)
{
    item(number);
    const int rows = visibleRows();
    int top = top_;
    if (number < top) top = number;
    else if (number >= top + rows) top = number - rows + 1;
    if (top == top_) return;
    top_ = top;
    touch();
}

void ListView::refresh() { touch(); }

int ListView::hitTest(int x, int y) const noexcept
{
    if (x < 0 || x >= width() || y < rowHeight || y >= height()) return 0;
    // With top 4, y 600 gives 4 + 345 / 255 = 5. Space below the last item gives a number beyond
    // count, hence the test that follows.
    const int number = top_ + (y - rowHeight) / rowHeight;
    return number <= count() ? number : 0;
}

void ListView::mouseDown(int button, int x, int y)
{
    if (reachable() && onMouseDown) onMouseDown(button, x, y);
}

void ListView::dblClick()
{
    if (reachable() && onDblClick) onDblClick();
}

namespace {

// Leaves the tag open so that the caller can add attributes before closing it. Twips are divided
// down to whole pixels. data-disabled reflects the control's own flag, not those of its
// containers.
std::string opening(const Control& c, const char* kind)
{
    const int px = twipsPerPixel;
    std::string out = "<div class=\"ctl ";
    out += kind;
    out += "\" data-ctl=\"" + htmlEscape(c.name()) + "\" data-index=\"" + std::to_string(c.index()) + "\" data-x=\"" +
           std::to_string(c.left() / px) + "\" data-y=\"" + std::to_string(c.top() / px) + "\" data-w=\"" +
           std::to_string(c.width() / px) + "\" data-h=\"" + std::to_string(c.height() / px) + "\"";
    if (!c.enabled()) out += " data-disabled=\"1\"";
    return out;
}

}  // namespace

std::string renderCommonControl(const Control& c)
{
    if (!c.visible()) return {};
    std::string out;
    // The casts rely on each constructor passing the kind of its own class. A kind without a case
    // gives an empty string, as an invisible control does.
    switch (c.kind()) {
    case ControlKind::ProgressBar: {
        const auto& bar = static_cast<const ProgressBar&>(c);
        // An HTML progress element counts from 0, so max and value are sent as distances from min:
        // 35 in the range 10 to 60 becomes 25 of 50.
        out = opening(c, "progress") + "><progress min=\"" + std::to_string(bar.min()) + "\" max=\"" +
              std::to_string(bar.max() - bar.min()) + "\" value=\"" + std::to_string(bar.value() - bar.min()) +
              "\"></progress></div>";
        break;
    }
    case ControlKind::Toolbar: {
        const auto& bar = static_cast<const Toolbar&>(c);
        out = opening(c, "toolbar") + ">";
        for (int b = 1; b <= bar.count(); ++b) {
            const ToolButton& button = bar.button(b);
            out += "<button type=\"button\" class=\"tool\" data-button=\"" + std::to_string(b) + "\" data-image=\"" +
                   std::to_string(button.image) + "\" title=\"" + htmlEscape(button.toolTip) + "\"></button>";
        }
        out += "</div>";
        break;
    }
    case ControlKind::StatusBar: {
        const auto& bar = static_cast<const StatusBar&>(c);
        out = opening(c, "statusbar") + ">";
        for (int p = 1; p <= bar.panels(); ++p)
            out += "<span class=\"panel\" data-panel=\"" + std::to_string(p) + "\">" + htmlEscape(bar.panelText(p)) + "</span>";
        out += "</div>";
        break;
    }
    case ControlKind::ListView: {
        const auto& list = static_cast<const ListView&>(c);
        out = opening(c, "listview") + " data-top=\"" + std::to_string(list.topIndex()) + "\"><div class=\"head\">";
        for (const std::string& header : list.columns()) out += "<span class=\"col\">" + htmlEscape(header) + "</span>";
        out += "</div>";
        // Writes all items, not just the visible rows; data-top carries the scroll position.
        for (int i = 1; i <= list.count(); ++i) {
            const ListItem& it = list.item(i);
            out += "<div class=\"item\" data-i=\"" + std::to_string(i) + "\"><span class=\"pic\" data-image=\"" +
                   std::to_string(it.smallIcon) + "\"></span><span class=\"col\">" + htmlEscape(it.text) + "</span>";
            for (const std::string& sub : it.subItems) out += "<span class=\"col\">" + htmlEscape(sub) + "</span>";
            out += "</div>";
        }
        out += "</div>";
        break;
    }
    default: break;
    }
    return out;
}

}  // namespace qyx::forms
