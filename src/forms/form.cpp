/*
 * Carries forms from load through show and hide to unload, and keeps the desktop's lists in step
 * with them. A change to a form goes through touch, which draws a new serial from the desktop and
 * so notifies the web view. Loading puts a shared pointer to the form into the desktop's list;
 * unloading moves it to a second list that a timer empties later, so a form can unload itself from
 * its own handler. Forms must therefore be owned by a shared_ptr before they are loaded.
 */
#include "forms/form.h"

#include <algorithm>
#include <cmath>

#include "forms/desktop.h"
#include "forms/web_view.h"
#include "platform/message_box.h"
#include "platform/utf8.h"

namespace qyx::forms {

namespace {

// Handles count up from 1 and are not given out again, so an old handle does not come to mean a
// newer form.
long nextHandle()
{
    static long handle = 0;
    return ++handle;
}

// Control 2 of the array "txtName" has the key "txtName#2", so members of one array can share a
// name.
std::string indexedName(std::string_view name, int index)
{
    std::string key(name);
    key += '#';
    key += std::to_string(index);
    return key;
}

bool buttonOf(int buttons, int answer)
{
    for (const platform::MessageBoxButton& b : platform::messageBoxButtons(static_cast<platform::MbButtons>(buttons))) {
        if (b.id == answer) return true;
    }
    return false;
}

}  // namespace

Form::Form(std::string name, std::string caption)
    : name_(std::move(name)), caption_(std::move(caption)), handle_(nextHandle())
{
}

Form::~Form() = default;

void Form::touch() { serial_ = Desktop::instance().nextSerial(); }

// An unchanged value draws no serial, here as in the other setters, so that the web view is not
// notified for nothing.
void Form::setCaption(std::string text)
{
    if (text == caption_) return;
    caption_ = std::move(text);
    touch();
}

int Form::scaleWidth() const noexcept { return std::max(0, width_ - 2 * borderPixels * twipsPerPixel); }

// Takes off the border above and below and the title bar; a form smaller than its frame has height
// 0 rather than a negative one.
int Form::scaleHeight() const noexcept
{
    return std::max(0, height_ - (2 * borderPixels + titleBarPixels) * twipsPerPixel);
}

void Form::setPosition(int left, int top)
{
    if (left == left_ && top == top_) return;
    left_ = left;
    top_ = top;
    touch();
}

void Form::setSize(int width, int height)
{
    if (width < 0 || height < 0) throw FormsError(380, "Invalid property value");
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    touch();
    // The handler runs only on a loaded form, after the new size is in place; sizes set while a
    // form is being built do not call it.
    if (loaded_ && onResize) onResize();
}

void Form::setFont(Font font)
{
    if (font == font_) return;
    font_ = std::move(font);
    touch();
}

int Form::textWidth(std::string_view text) const noexcept
{
    // Counts characters, not bytes: "é" takes two bytes in UTF-8 but one average width.
    return static_cast<int>(platform::utf8CharCount(text)) * averageCharWidthPixels * twipsPerPixel;
}

void Form::setAlwaysOnTop(bool on)
{
    if (on == alwaysOnTop_) return;
    alwaysOnTop_ = on;
    touch();
}

void Form::setBorderStyle(int style)
{
    if (style < 0 || style > 5) throw FormsError(380, "Invalid property value");
    if (style == borderStyle_) return;
    borderStyle_ = style;
    touch();
}

void Form::setMinButton(bool on)
{
    if (on == minButton_) return;
    minButton_ = on;
    touch();
}

void Form::setMaxButton(bool on)
{
    if (on == maxButton_) return;
    maxButton_ = on;
    touch();
}

void Form::load()
{
    if (loaded_) return;
    // The form is listed and marked as loaded before onLoad runs, so that the handler can call
    // show without loading it twice, or unload it again.
    Desktop::instance().loaded(shared_from_this());
    loaded_ = true;
    touch();
    syncTimers();
    if (onLoad) onLoad();
}

void Form::show(bool modal)
{
    load();
    if (!loaded_) return;  // onLoad unloaded it
    Desktop& desktop = Desktop::instance();
    const bool wasShown = visible_;
    visible_ = true;
    // A form already shown modeless can become modal here, but one that is already modal is not
    // entered in the desktop's modal list a second time.
    if (modal && !modal_) {
        modal_ = true;
        desktop.shown(*this, true);
    } else if (!wasShown) {
        desktop.shown(*this, false);
    }
    touch();
    desktop.raise(*this);
    // This handler may hide or unload the form; the modal wait below then ends at once.
    if (onActivate) onActivate();
    if (!modal) return;
    // The caller waits, as for any modal window, while the loop serves the
    // page and the timers.
    const std::shared_ptr<Form> keep = shared_from_this();
    while (loaded_ && visible_) platform::waitAndDoEvents(100);
}

void Form::hide()
{
    if (!visible_) return;
    // This also ends the wait of a modal show, whose loop runs only while the form is visible.
    visible_ = false;
    touch();
    Desktop::instance().hidden(*this);
    modal_ = false;
}

void Form::unload()
{
    if (!loaded_) return;
    // Runs while the form is still loaded and visible, so a handler can tell a window being closed
    // from one that was hidden first; the file dialog relies on this.
    if (onUnload) onUnload();
    if (!loaded_) return;  // unloaded again from its own handler
    hide();
    loaded_ = false;
    syncTimers();
    touch();
    // Comes last, when the form's own state is settled. The desktop keeps the form alive beyond
    // this call.
    Desktop::instance().unloaded(*this);
}

void Form::activate()
{
    if (!visible_) return;
    Desktop::instance().raise(*this);
    if (onActivate) onActivate();
}

void Form::adopt(std::unique_ptr<Control> control)
{
    Control* c = control.get();
    // A name and index already in use throws before the control enters any list, so the form stays
    // as it was. Past this point controls_ owns the control, and the map and child lists hold
    // plain pointers to it.
    if (!byName_.emplace(indexedName(c->name(), c->index()), c).second)
        throw FormsError(360, "Object already loaded: " + c->name());
    (c->container() != nullptr ? c->container()->children_ : children_).push_back(c);
    controls_.push_back(std::move(control));
    touch();
}

Control* Form::find(std::string_view name, int index) const
{
    const auto found = byName_.find(indexedName(name, index));
    return found == byName_.end() ? nullptr : found->second;
}

Button* Form::defaultButton() const noexcept
{
    // If several buttons are marked as default, the one added first counts.
    for (const auto& c : controls_) {
        if (c->kind() == ControlKind::Button && static_cast<Button*>(c.get())->isDefault())
            return static_cast<Button*>(c.get());
    }
    return nullptr;
}

void Form::pressEnter()
{
    Button* button = defaultButton();
    if (button != nullptr && button->reachable()) button->click();
}

void Form::syncTimers()
{
    for (const auto& c : controls_) {
        if (c->kind() == ControlKind::Timer) static_cast<Timer*>(c.get())->sync();
    }
}

void setListTabStops(Form& form, ListBox& list, const std::vector<int>& stopsInChars)
{
    // Measuring is done by the form, so it takes the list's font for the moment and gets its own
    // back at the end.
    const Font saved = form.font();
    form.setFont(list.font());
    const double average =
        form.textWidth("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") / double(twipsPerPixel) / 52.0;
    // Both operands of the integer division are rounded, halves to even.
    const long divisor = std::lrint(average);
    std::vector<int> units;
    units.reserve(stopsInChars.size());
    // Four units make one average character. With an average of 6 pixels, a stop at 10 characters
    // is 60 / 6 = 10, times 4 = 40 units; the extent below turns the last stop back into 40 / 4 *
    // 6 = 60 pixels. A divisor of 0 gives stops of 0 instead of a division by zero.
    for (int n : stopsInChars) units.push_back(divisor == 0 ? 0 : static_cast<int>(4 * (std::lrint(average * n) / divisor)));
    list.setTabStops(units);
    list.setHorizontalExtent(units.empty() ? 0 : static_cast<int>(std::lrint(units.back() / 4.0 * average)));
    list.refresh();
    form.setFont(saved);
}

Desktop& Desktop::instance()
{
    static Desktop desktop;
    return desktop;
}

Form* Desktop::byHandle(long handle) const noexcept
{
    for (const auto& f : forms_) {
        if (f->hWnd() == handle) return f.get();
    }
    return nullptr;
}

bool Desktop::blocked(const Form& form) const noexcept
{
    if (!boxes_.empty()) return true;
    // Only the modal form shown last is free. One that opened another is blocked until the upper
    // one is hidden.
    return !modal_.empty() && modal_.back() != &form;
}

std::uint64_t Desktop::nextSerial()
{
    ++serial_;
    WebView::instance().changed();
    return serial_;
}

void Desktop::setMousePointer(int pointer)
{
    if (pointer == mousePointer_) return;
    mousePointer_ = pointer;
    nextSerial();
}

bool Desktop::lockWindowUpdate(const Form* form)
{
    if (form == nullptr) {
        const bool wasLocked = locked_ != nullptr;
        locked_ = nullptr;
        // Changes made under the lock were held back from the page, so a new serial announces them
        // now.
        if (wasLocked) nextSerial();
        return true;
    }
    // Refuses a second lock even for the window that already holds it.
    if (locked_ != nullptr) return false;
    locked_ = form;
    return true;
}

std::uint64_t Desktop::openBox(std::string text, std::string title, int buttons, int icon)
{
    PageBox box;
    box.id = nextBox_++;
    box.text = std::move(text);
    box.title = std::move(title);
    box.buttons = buttons;
    box.icon = icon;
    boxes_.push_back(std::move(box));
    nextSerial();
    return boxes_.back().id;
}

bool Desktop::answerBox(std::uint64_t id, int answer)
{
    for (PageBox& box : boxes_) {
        if (box.id != id) continue;
        // The first answer stands, and one that belongs to no button of this box is refused, so a
        // waiting caller gets only answers it offered.
        if (box.answer != 0 || !buttonOf(box.buttons, answer)) return false;
        box.answer = answer;
        nextSerial();
        return true;
    }
    return false;
}

int Desktop::takeAnswer(std::uint64_t id)
{
    for (const PageBox& box : boxes_) {
        if (box.id != id) continue;
        // Copied first, because dropBox erases the box this reference points to.
        const int answer = box.answer;
        if (answer != 0) dropBox(id);
        return answer;
    }
    return 0;
}

void Desktop::dropBox(std::uint64_t id)
{
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it) {
        if (it->id != id) continue;
        boxes_.erase(it);
        nextSerial();
        return;
    }
}

void Desktop::collect()
{
    // Stopping the timer makes it inactive, so that the next unload starts it again.
    collector_.stop();
    // Drops only the desktop's hold: a form whose modal show has not yet returned is kept by the
    // pointer held there.
    released_.clear();
}

void Desktop::loaded(std::shared_ptr<Form> form) { forms_.push_back(std::move(form)); }

void Desktop::raise(Form& form)
{
    for (auto it = forms_.begin(); it != forms_.end(); ++it) {
        if (it->get() != &form) continue;
        // A form already on top stays where it is and draws no serial.
        if (it + 1 == forms_.end()) return;
        std::shared_ptr<Form> moved = std::move(*it);
        forms_.erase(it);
        forms_.push_back(std::move(moved));
        nextSerial();
        return;
    }
}

void Desktop::shown(Form& form, bool modal)
{
    if (modal) modal_.push_back(&form);
    WebView::instance().formShown(form);
}

void Desktop::hidden(Form& form)
{
    // Searches the whole list, since a modal form can be hidden while another lies above it.
    for (auto it = modal_.begin(); it != modal_.end(); ++it) {
        if (*it == &form) {
            modal_.erase(it);
            break;
        }
    }
}

void Desktop::unloaded(Form& form)
{
    // A lock left on a form that is gone would refuse every later lock until someone unlocked it
    // with null.
    if (locked_ == &form) locked_ = nullptr;
    for (auto it = forms_.begin(); it != forms_.end(); ++it) {
        if (it->get() != &form) continue;
        // Moved rather than dropped, because the form's own unload is still running and this may
        // be the last pointer to it.
        released_.push_back(std::move(*it));
        forms_.erase(it);
        // At the next pass of the loop, after the event that unloaded it.
        if (!collector_.active()) collector_.start(1, [this] { collect(); });
        break;
    }
    // Checked after the form has left the list, so the web view hears of it once no loaded form
    // remains.
    if (forms_.empty()) WebView::instance().lastFormUnloaded();
}

}  // namespace qyx::forms
