/*
 * Implements the basic controls of a form: what they hold, which values they accept and when
 * callbacks run. Setters refuse bad values with a FormsError before storing anything, and report
 * changes to the form through touch. Callbacks come after the new state is in place, so a handler
 * reads current values. User clicks enter through click, clickItem and clickNode, which ask
 * reachable first; setters do not, so program code can change a hidden or disabled control.
 */
#include "forms/form.h"

#include <algorithm>

namespace qyx::forms {

Control::Control(Form& form, ControlKind kind, std::string name, int index, Control* container, int page)
    : form_(&form), kind_(kind), name_(std::move(name)), index_(index), container_(container), page_(page)
{
    if (container != nullptr && &container->form() != &form)
        throw FormsError(380, "Invalid property value: container of another form");
}

Control::~Control() = default;

void Control::touch() { form_->touch(); }

void Control::runClick()
{
    if (onClick) onClick();
}

void Control::setLeft(int twips) { move(twips, top_, width_, height_); }
void Control::setTop(int twips) { move(left_, twips, width_, height_); }
void Control::setWidth(int twips) { move(left_, top_, twips, height_); }
void Control::setHeight(int twips) { move(left_, top_, width_, twips); }

// The four single setters come through here, so its checks hold for them too. Left and top may be
// negative, width and height may not. Setting the same rectangle again does not touch the form.
void Control::move(int left, int top, int width, int height)
{
    if (width < 0 || height < 0) throw FormsError(380, "Invalid property value");
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    touch();
}

void Control::setVisible(bool on)
{
    if (visible_ == on) return;
    visible_ = on;
    touch();
}

void Control::setEnabled(bool on)
{
    if (enabled_ == on) return;
    enabled_ = on;
    touch();
    // Runs only on a real change and after enabled_ is stored, so code in it that asks enabled()
    // gets the new state.
    enabledChanged();
}

// Walks outwards: one hidden or disabled level blocks everything inside it, and a level held by a
// TabControl must also be on the current page. For a button in a frame on page 1 while tab 0
// shows, the button itself passes and the frame then fails on its page.
bool Control::reachable() const noexcept
{
    for (const Control* c = this; c != nullptr; c = c->container_) {
        if (!c->visible_ || !c->enabled_) return false;
        const Control* holder = c->container_;
        if (holder != nullptr && holder->kind_ == ControlKind::TabControl &&
            static_cast<const TabControl*>(holder)->tab() != c->page_)
            return false;
    }
    return true;
}

void Control::setCaption(std::string text)
{
    if (caption_ == text) return;
    caption_ = std::move(text);
    touch();
}

void Control::setFont(Font font)
{
    if (font_ == font) return;
    font_ = std::move(font);
    touch();
}

void Control::click()
{
    if (reachable()) runClick();
}

Frame::Frame(Form& f, std::string n, int i, Control* c, int p) : Control(f, ControlKind::Frame, std::move(n), i, c, p) {}
Label::Label(Form& f, std::string n, int i, Control* c, int p) : Control(f, ControlKind::Label, std::move(n), i, c, p) {}
Button::Button(Form& f, std::string n, int i, Control* c, int p) : Control(f, ControlKind::Button, std::move(n), i, c, p) {}

void Button::setDefault(bool on)
{
    if (on == default_) return;
    if (on) {
        // The old default gives way first. The lookup comes before default_ is set, since
        // afterwards it could find this button instead.
        if (Button* other = form().defaultButton()) {
            other->default_ = false;
            other->touch();
        }
    }
    default_ = on;
    touch();
}

CheckBox::CheckBox(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::CheckBox, std::move(n), i, c, p)
{
}

// A change made by program code runs the click handler just as a user's click does; setting the
// same value again does not.
void CheckBox::setValue(int value)
{
    if (value < 0 || value > 2) throw FormsError(380, "Invalid property value");
    if (value == value_) return;
    value_ = value;
    touch();
    runClick();
}

void CheckBox::click()
{
    // 0 and 2 both become 1, and 1 becomes 0, so clicking cannot produce the value 2.
    if (reachable()) setValue(value_ == 1 ? 0 : 1);
}

OptionButton::OptionButton(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::OptionButton, std::move(n), i, c, p)
{
}

// Turning one on turns off the others in the same container and on the same page. Their value_ is
// written directly, so their click handlers stay silent; this button's handler runs last, when the
// group is settled. Turning one off runs no handler and can leave none on.
void OptionButton::setValue(bool on)
{
    if (on == value_) return;
    value_ = on;
    touch();
    if (!on) return;
    const std::vector<Control*>& siblings = container() != nullptr ? container()->children() : form().children();
    for (Control* other : siblings) {
        if (other == this || other->kind() != ControlKind::OptionButton || other->page() != page()) continue;
        auto* option = static_cast<OptionButton*>(other);
        if (option->value_) {
            option->value_ = false;
            option->touch();
        }
    }
    runClick();
}

void OptionButton::click()
{
    if (reachable()) setValue(true);
}

TextBox::TextBox(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::TextBox, std::move(n), i, c, p)
{
}

void TextBox::setText(std::string text)
{
    if (text == text_) return;
    text_ = std::move(text);
    touch();
    if (onChange) onChange();
}

void TextBox::setLocked(bool on)
{
    if (on == locked_) return;
    locked_ = on;
    touch();
}

void TextBox::setMultiLine(bool on)
{
    if (on == multiLine_) return;
    multiLine_ = on;
    touch();
}

const std::string& ItemList::list(int i) const
{
    if (i < 0 || i >= listCount()) throw FormsError(381, "Invalid property array index");
    return items_[static_cast<std::size_t>(i)];
}

void ItemList::insertItem(std::string text, int at)
{
    if (at < -1 || at > listCount()) throw FormsError(5, "Invalid procedure call or argument");
    if (at == -1) {
        items_.push_back(std::move(text));
        return;
    }
    items_.insert(items_.begin() + at, std::move(text));
    // The current item stays current while its number moves: with index 2, inserting at 0 makes it
    // 3.
    if (listIndex_ >= at) ++listIndex_;
}

void ItemList::eraseItem(int at)
{
    if (at < 0 || at >= listCount()) throw FormsError(5, "Invalid procedure call or argument");
    items_.erase(items_.begin() + at);
    // Removing the current item leaves none current, without a click. Removing an earlier one
    // lowers the index so that it still names the same item.
    if (listIndex_ == at) listIndex_ = -1;
    else if (listIndex_ > at) --listIndex_;
}

void ItemList::eraseAll() noexcept
{
    items_.clear();
    listIndex_ = -1;
}

void ItemList::checkIndex(int i) const
{
    if (i < -1 || i >= listCount()) throw FormsError(380, "Invalid property value");
}

ComboBox::ComboBox(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::ComboBox, std::move(n), i, c, p)
{
}

void ComboBox::setStyle(int style)
{
    if (style < 0 || style > 2) throw FormsError(380, "Invalid property value");
    style_ = style;
    touch();
}

void ComboBox::addItem(std::string text, int at)
{
    insertItem(std::move(text), at);
    touch();
}

void ComboBox::removeItem(int at)
{
    eraseItem(at);
    touch();
}

void ComboBox::clear()
{
    eraseAll();
    text_.clear();
    touch();
}

// The text follows the item, and -1 empties it. The change ends in the click handler, not in
// onChange, also when setText leads here.
void ComboBox::setListIndex(int i)
{
    checkIndex(i);
    if (i == listIndex_) return;
    listIndex_ = i;
    text_ = i < 0 ? std::string() : items_[static_cast<std::size_t>(i)];
    touch();
    runClick();
}

void ComboBox::setText(std::string text)
{
    if (style_ == 2) {
        // A drop-down list shows only its items: the text selects one.
        const auto found = std::find(items_.begin(), items_.end(), text);
        if (found == items_.end()) throw FormsError(383, "'Text' property is read-only");
        setListIndex(static_cast<int>(found - items_.begin()));
        return;
    }
    if (text == text_) return;
    text_ = std::move(text);
    touch();
    if (onChange) onChange();
}

ListBox::ListBox(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::ListBox, std::move(n), i, c, p)
{
}

void ListBox::addItem(std::string text, int at)
{
    insertItem(std::move(text), at);
    // selected_ holds one flag per item in the order of items_. insertItem goes first because it
    // throws on a bad position, before the flags change.
    selected_.insert(at == -1 ? selected_.end() : selected_.begin() + at, false);
    touch();
}

void ListBox::removeItem(int at)
{
    eraseItem(at);
    selected_.erase(selected_.begin() + at);
    touch();
}

void ListBox::clear()
{
    eraseAll();
    selected_.clear();
    touch();
}

void ListBox::setListIndex(int i)
{
    checkIndex(i);
    if (i == listIndex_) return;
    listIndex_ = i;
    touch();
    runClick();
}

void ListBox::setList(int i, std::string text)
{
    if (i < 0 || i >= listCount()) throw FormsError(381, "Invalid property array index");
    std::string& item = items_[static_cast<std::size_t>(i)];
    if (item == text) return;
    item = std::move(text);
    touch();
}

// A change of mode drops the flags but keeps listIndex_. In mode 0 the flags are not read and the
// selection is listIndex_ itself, so an item that is current on entering mode 0 counts as
// selected.
void ListBox::setMultiSelect(int mode)
{
    if (mode < 0 || mode > 2) throw FormsError(380, "Invalid property value");
    if (mode == multiSelect_) return;
    multiSelect_ = mode;
    std::fill(selected_.begin(), selected_.end(), false);
    touch();
}

bool ListBox::selected(int i) const
{
    if (i < 0 || i >= listCount()) throw FormsError(381, "Invalid property array index");
    if (multiSelect_ == 0) return i == listIndex_;
    return selected_[static_cast<std::size_t>(i)];
}

void ListBox::setSelected(int i, bool on)
{
    if (i < 0 || i >= listCount()) throw FormsError(381, "Invalid property array index");
    // In mode 0 the selection can only change through setListIndex, which runs the click handler.
    // In modes 1 and 2 just the flag changes, with no click and no move of listIndex_.
    if (multiSelect_ == 0) {
        if (on) setListIndex(i);
        else if (listIndex_ == i) setListIndex(-1);
        return;
    }
    if (selected_[static_cast<std::size_t>(i)] == on) return;
    selected_[static_cast<std::size_t>(i)] = on;
    touch();
}

int ListBox::selCount() const noexcept
{
    if (multiSelect_ == 0) return listIndex_ >= 0 ? 1 : 0;
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

void ListBox::clickItem(int i, bool toggle, bool range)
{
    if (i < 0 || i >= listCount()) throw FormsError(381, "Invalid property array index");
    if (!reachable()) return;
    if (multiSelect_ == 0) {
        // A click on the selected item is a click all the same.
        if (listIndex_ == i) runClick();
        else setListIndex(i);
        return;
    }
    const auto at = static_cast<std::size_t>(i);
    // Mode 1 flips the item whatever the other arguments; in mode 2 toggle does so and takes
    // precedence over range.
    if (multiSelect_ == 1 || toggle) {
        selected_[at] = !selected_[at];
    } else if (range && listIndex_ >= 0) {
        const std::size_t anchor = static_cast<std::size_t>(listIndex_);
        const std::size_t from = std::min(anchor, at), to = std::max(anchor, at);
        // The range replaces the former selection: with the anchor at 4, a click on 2 selects 2 to
        // 4 and clears the rest.
        for (std::size_t k = 0; k < selected_.size(); ++k) selected_[k] = k >= from && k <= to;
    } else {
        std::fill(selected_.begin(), selected_.end(), false);
        selected_[at] = true;
    }
    // Shift keeps the anchor of the range.
    if (!range || listIndex_ < 0) listIndex_ = i;
    touch();
    runClick();
}

void ListBox::setTabStops(std::vector<int> dialogUnits)
{
    // The stops are checked before the old ones are replaced, so a negative one leaves the list
    // box unchanged.
    for (int stop : dialogUnits) {
        if (stop < 0) throw FormsError(380, "Invalid property value");
    }
    tabStops_ = std::move(dialogUnits);
    touch();
}

void ListBox::setHorizontalExtent(int pixels)
{
    if (pixels < 0) throw FormsError(380, "Invalid property value");
    horizontalExtent_ = pixels;
    touch();
}

void ListBox::refresh() { touch(); }

TreeView::TreeView(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::TreeView, std::move(n), i, c, p)
{
}

// nodes_ owns the nodes; byKey_, roots_ and the children lists point at them. An empty parentKey
// makes a root. Both checks come before a node is made, so a refused add changes nothing. The
// returned reference stays good across later adds, because each node has its own heap allocation.
TreeNode& TreeView::add(std::string_view parentKey, std::string key, std::string text, int image)
{
    TreeNode* parent = nullptr;
    if (!parentKey.empty()) {
        parent = find(parentKey);
        if (parent == nullptr) throw FormsError(35601, "Element not found");
    }
    if (byKey_.count(key) != 0) throw FormsError(35602, "Key is not unique in collection");
    auto node = std::make_unique<TreeNode>();
    node->key = std::move(key);
    node->text = std::move(text);
    node->image = image;
    node->parent = parent;
    TreeNode& made = *node;
    byKey_.emplace(made.key, &made);
    nodes_.push_back(std::move(node));
    (parent != nullptr ? parent->children : roots_).push_back(&made);
    touch();
    return made;
}

void TreeView::clear()
{
    // The plain pointers are dropped before the nodes they point to. TreeNode pointers that
    // callers still hold are invalid afterwards.
    byKey_.clear();
    roots_.clear();
    nodes_.clear();
    selected_ = nullptr;
    touch();
}

TreeNode* TreeView::find(std::string_view key) const
{
    const auto found = byKey_.find(std::string(key));
    return found == byKey_.end() ? nullptr : found->second;
}

void TreeView::select(TreeNode* node)
{
    // Compares the address as well as the key, so a node of another tree with an equal key is
    // refused. Null clears the selection. The key is read from the node, so a pointer from before
    // clear must not be passed.
    if (node != nullptr && find(node->key) != node) throw FormsError(35601, "Element not found");
    if (node == selected_) return;
    selected_ = node;
    touch();
}

// Opens the ancestors alone, leaving the node's own flag as it is, and touches the form at most
// once.
void TreeView::ensureVisible(TreeNode& node)
{
    bool opened = false;
    for (TreeNode* p = node.parent; p != nullptr; p = p->parent) {
        if (!p->expanded) {
            p->expanded = true;
            opened = true;
        }
    }
    if (opened) touch();
}

void TreeView::setExpanded(TreeNode& node, bool open)
{
    if (node.expanded == open) return;
    node.expanded = open;
    touch();
}

void TreeView::clickNode(TreeNode& node)
{
    if (!reachable()) return;
    select(&node);
    // Runs even when the node was selected already and select changed nothing.
    if (onNodeClick) onNodeClick(node);
}

void TreeView::setImageList(std::string name)
{
    imageList_ = std::move(name);
    touch();
}

void TreeView::setLineStyle(int style)
{
    if (style < 0 || style > 1) throw FormsError(380, "Invalid property value");
    lineStyle_ = style;
    touch();
}

void TreeView::setStyle(int style)
{
    if (style < 0 || style > 7) throw FormsError(380, "Invalid property value");
    style_ = style;
    touch();
}

void TreeView::setHideSelection(bool on)
{
    hideSelection_ = on;
    touch();
}

void TreeView::setBorderStyle(int style)
{
    if (style < 0 || style > 1) throw FormsError(380, "Invalid property value");
    borderStyle_ = style;
    touch();
}

TabControl::TabControl(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::TabControl, std::move(n), i, c, p), captions_(3)
{
}

// Cutting pages off pulls the current tab back to the last one without onTabClick: from tab 4, a
// count of 2 gives tab 1. Controls on a removed page stay, but cannot be reached while it is gone.
void TabControl::setTabs(int count)
{
    if (count < 1) throw FormsError(380, "Invalid property value");
    captions_.resize(static_cast<std::size_t>(count));
    if (tab_ >= count) tab_ = count - 1;
    touch();
}

const std::string& TabControl::tabCaption(int page) const
{
    if (page < 0 || page >= tabs()) throw FormsError(381, "Invalid property array index");
    return captions_[static_cast<std::size_t>(page)];
}

void TabControl::setTabCaption(int page, std::string text)
{
    if (page < 0 || page >= tabs()) throw FormsError(381, "Invalid property array index");
    captions_[static_cast<std::size_t>(page)] = std::move(text);
    touch();
}

void TabControl::setTab(int page)
{
    if (page < 0 || page >= tabs()) throw FormsError(380, "Invalid property value");
    if (page == tab_) return;
    // The handler is given the page that was left, as tab_ already holds the new one.
    const int previous = tab_;
    tab_ = page;
    touch();
    if (onTabClick) onTabClick(previous);
}

ImageList::ImageList(Form& f, std::string n, int i, Control* c, int p)
    : Control(f, ControlKind::ImageList, std::move(n), i, c, p)
{
    setVisible(false);
}

// The result is the new key's number, counted from 1, which key takes. Equal keys are not refused.
int ImageList::add(std::string key)
{
    keys_.push_back(std::move(key));
    touch();
    return count();
}

const std::string& ImageList::key(int number) const
{
    if (number < 1 || number > count()) throw FormsError(35600, "Index out of bounds");
    return keys_[static_cast<std::size_t>(number - 1)];
}

Timer::Timer(Form& f, std::string n, int i, Control* c, int p) : Control(f, ControlKind::Timer, std::move(n), i, c, p)
{
    setVisible(false);
}

Timer::~Timer() = default;

void Timer::setInterval(std::uint32_t ms)
{
    if (ms == interval_) return;
    interval_ = ms;
    sync();
}

// Rests on three things that change separately: the form being loaded, the enabled flag and the
// interval, where 0 means off. A change to one of them takes effect on the timer only through
// sync.
bool Timer::running() const noexcept { return form().loaded() && enabled() && interval_ != 0; }

void Timer::fire()
{
    // The form stays while its tick runs, even when the tick unloads it.
    const std::shared_ptr<Form> keep = form().weak_from_this().lock();
    if (onTimer) onTimer();
}

// Brings timer_ in line with running(). An active timer gets the new interval in place; one that
// is not active is started with the callback. The callback captures this, so it must not run once
// the object is gone.
void Timer::sync()
{
    if (!running()) {
        timer_.stop();
        return;
    }
    if (timer_.active()) {
        timer_.setInterval(interval_);
        return;
    }
    timer_.start(interval_, [this] { fire(); });
}

}  // namespace qyx::forms
