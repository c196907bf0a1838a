// The forms model: forms and their controls, with the properties, events
// and geometry that the browser's and the tools' windows use. A form shows
// only through the web view (forms/web_view.h); the model itself knows no
// page and is driven the same way by the page's events and by tests.
//
// Geometry is in twips, 15 twips a pixel on the page. Text is measured with
// a fixed metric: every character of every font is 6 pixels wide.
//
// Setting a value from code runs the control's event as a user's change
// would (a check box's, an option's, a list's or a tab control's Click), but
// only when the value changes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "forms/event_loop.h"

namespace qyx::forms {

constexpr int twipsPerPixel = 15;
constexpr int averageCharWidthPixels = 6;
// A window on the page: a border of 2 pixels and a title bar of 18.
constexpr int borderPixels = 2;
constexpr int titleBarPixels = 18;

// A control or form error with its run-time error number: 380 invalid
// property value, 381 invalid list index, 35601 element not found, 35602 key
// not unique.
class FormsError : public std::runtime_error {
public:
    FormsError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    int number() const noexcept { return number_; }

private:
    int number_;
};

struct Font {
    std::string name = "Sans";
    double size = 8;
    bool bold = false, italic = false, strikethrough = false, underline = false;
    bool operator==(const Font&) const = default;
};

enum class ControlKind {
    Frame, Label, Button, CheckBox, OptionButton, TextBox, ComboBox, ListBox, TreeView, TabControl, ImageList, Timer,
    ListView, Toolbar, StatusBar, ProgressBar  // forms/common_controls.h
};

class Form;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind kind() const noexcept { return kind_; }
    const std::string& name() const noexcept { return name_; }
    // The index in a control array, or -1 for a control of its own.
    int index() const noexcept { return index_; }
    Form& form() const noexcept { return *form_; }
    // The frame or tab control the control sits in (null: the form), and for
    // a tab control the page it sits on.
    Control* container() const noexcept { return container_; }
    int page() const noexcept { return page_; }
    const std::vector<Control*>& children() const noexcept { return children_; }

    int left() const noexcept { return left_; }
    int top() const noexcept { return top_; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    void setLeft(int twips);
    void setTop(int twips);
    void setWidth(int twips);
    void setHeight(int twips);
    void move(int left, int top, int width, int height);

    bool visible() const noexcept { return visible_; }
    void setVisible(bool on);
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool on);
    // Visible and enabled, and so is every container up to the form, on the
    // shown page of a tab control: what a user can reach.
    bool reachable() const noexcept;

    const std::string& caption() const noexcept { return caption_; }
    void setCaption(std::string text);
    const Font& font() const noexcept { return font_; }
    void setFont(Font font);

    // What a user's click does: a button runs onClick, a check box toggles,
    // an option turns on. Nothing when the control is not reachable.
    virtual void click();
    std::function<void()> onClick;

protected:
    Control(Form& form, ControlKind kind, std::string name, int index, Control* container, int page);
    void touch();
    void runClick();
    virtual void enabledChanged() {}

private:
    friend class Form;
    Form* form_;
    ControlKind kind_;
    std::string name_;
    int index_;
    Control* container_;
    int page_;
    std::vector<Control*> children_;
    int left_ = 0, top_ = 0, width_ = 1215, height_ = 375;
    bool visible_ = true, enabled_ = true;
    std::string caption_;
    Font font_;
};

class Frame final : public Control {
public:
    Frame(Form& form, std::string name, int index, Control* container, int page);
};

class Label final : public Control {
public:
    Label(Form& form, std::string name, int index, Control* container, int page);
};

class Button final : public Control {
public:
    Button(Form& form, std::string name, int index, Control* container, int page);
    // The default button of its form: Enter in the form clicks it. Making
    // one button the default ends it for the form's other buttons.
    bool isDefault() const noexcept { return default_; }
    void setDefault(bool on);

private:
    bool default_ = false;
};

// Value 0 unchecked, 1 checked, 2 grayed.
class CheckBox final : public Control {
public:
    CheckBox(Form& form, std::string name, int index, Control* container, int page);
    int value() const noexcept { return value_; }
    void setValue(int value);
    void click() override;

private:
    int value_ = 0;
};

// Options in one container (and page) exclude each other.
class OptionButton final : public Control {
public:
    OptionButton(Form& form, std::string name, int index, Control* container, int page);
    bool value() const noexcept { return value_; }
    void setValue(bool on);
    void click() override;

private:
    bool value_ = false;
};

class TextBox final : public Control {
public:
    TextBox(Form& form, std::string name, int index, Control* container, int page);
    const std::string& text() const noexcept { return text_; }
    void setText(std::string text);
    bool locked() const noexcept { return locked_; }
    void setLocked(bool on);
    bool multiLine() const noexcept { return multiLine_; }
    void setMultiLine(bool on);
    std::function<void()> onChange;

private:
    std::string text_;
    bool locked_ = false, multiLine_ = false;
};

// The items of a combo box or list box, with the selected index (-1 none).
class ItemList {
public:
    int listCount() const noexcept { return static_cast<int>(items_.size()); }
    const std::string& list(int i) const;
    int listIndex() const noexcept { return listIndex_; }

protected:
    void insertItem(std::string text, int at);
    void eraseItem(int at);
    void eraseAll() noexcept;
    // The new index after a selection change, checked; -1 is none.
    void checkIndex(int i) const;
    std::deque<std::string> items_;
    int listIndex_ = -1;
};

// Style 0 a drop-down combo (text of its own), 2 a drop-down list.
class ComboBox final : public Control, public ItemList {
public:
    ComboBox(Form& form, std::string name, int index, Control* container, int page);
    int style() const noexcept { return style_; }
    void setStyle(int style);
    void addItem(std::string text, int at = -1);
    void removeItem(int at);
    void clear();
    // Selects an item (its text becomes the box's text) and runs onClick.
    void setListIndex(int i);
    const std::string& text() const noexcept { return text_; }
    // A drop-down combo takes any text; a drop-down list only an item's.
    void setText(std::string text);
    std::function<void()> onChange;

private:
    int style_ = 0;
    std::string text_;
};

// Items with tab characters show their columns at the tab stops, given in
// dialog units (4 to a character); the horizontal extent in pixels is how
// far the list scrolls sideways.
//
// MultiSelect 0 selects one item (the list index), 1 toggles an item a
// click, 2 (extended) selects the clicked item alone, with Ctrl toggles it
// and with Shift selects the range from the list index to it.
class ListBox final : public Control, public ItemList {
public:
    ListBox(Form& form, std::string name, int index, Control* container, int page);
    void addItem(std::string text, int at = -1);
    void removeItem(int at);
    void clear();
    void setListIndex(int i);
    // A new text for item i; its selection stays.
    void setList(int i, std::string text);
    int multiSelect() const noexcept { return multiSelect_; }
    void setMultiSelect(int mode);
    // Whether item i is selected: in a single-selection list, the list index.
    bool selected(int i) const;
    void setSelected(int i, bool on);
    int selCount() const noexcept;
    // A user's click on item i, with Ctrl (toggle) or Shift (range) held;
    // runs onClick.
    void clickItem(int i, bool toggle = false, bool range = false);
    const std::vector<int>& tabStops() const noexcept { return tabStops_; }
    void setTabStops(std::vector<int> dialogUnits);
    int horizontalExtent() const noexcept { return horizontalExtent_; }
    void setHorizontalExtent(int pixels);
    void refresh();

private:
    std::vector<int> tabStops_;
    int horizontalExtent_ = 0;
    int multiSelect_ = 0;
    std::deque<bool> selected_;
};

struct TreeNode {
    std::string key, text;
    int image = 0;
    TreeNode* parent = nullptr;
    std::vector<TreeNode*> children;
    bool expanded = false;
};

// Nodes with unique keys; the selection and the opened branches are the
// model's, so a refresh can restore them.
class TreeView final : public Control {
public:
    TreeView(Form& form, std::string name, int index, Control* container, int page);
    // Adds a node under the node with parentKey (empty: at the root);
    // 35602 for a key already in the tree, 35601 for an unknown parent.
    TreeNode& add(std::string_view parentKey, std::string key, std::string text, int image = 0);
    void clear();
    TreeNode* find(std::string_view key) const;
    int count() const noexcept { return static_cast<int>(byKey_.size()); }
    const std::vector<TreeNode*>& roots() const noexcept { return roots_; }
    TreeNode* selectedItem() const noexcept { return selected_; }
    void select(TreeNode* node);
    // Opens every parent of the node.
    void ensureVisible(TreeNode& node);
    void setExpanded(TreeNode& node, bool open);
    // A user's click on a node: selects it and runs onNodeClick.
    void clickNode(TreeNode& node);
    std::function<void(TreeNode&)> onNodeClick;

    const std::string& imageList() const noexcept { return imageList_; }
    void setImageList(std::string name);
    // 0 lines between nodes, 1 lines at the root too.
    int lineStyle() const noexcept { return lineStyle_; }
    void setLineStyle(int style);
    // 0 to 7; 7: lines, plus and minus buttons, pictures and text.
    int style() const noexcept { return style_; }
    void setStyle(int style);
    bool hideSelection() const noexcept { return hideSelection_; }
    void setHideSelection(bool on);
    int borderStyle() const noexcept { return borderStyle_; }
    void setBorderStyle(int style);

private:
    std::vector<std::unique_ptr<TreeNode>> nodes_;
    std::unordered_map<std::string, TreeNode*> byKey_;
    std::vector<TreeNode*> roots_;
    TreeNode* selected_ = nullptr;
    std::string imageList_;
    int lineStyle_ = 0, style_ = 7, borderStyle_ = 0;
    bool hideSelection_ = true;
};

// Pages with captions; the controls of a page show while it is the current
// one. onTabClick gets the page that was current before.
class TabControl final : public Control {
public:
    TabControl(Form& form, std::string name, int index, Control* container, int page);
    int tabs() const noexcept { return static_cast<int>(captions_.size()); }
    void setTabs(int count);
    const std::string& tabCaption(int page) const;
    void setTabCaption(int page, std::string text);
    int tab() const noexcept { return tab_; }
    void setTab(int page);
    std::function<void(int previous)> onTabClick;

private:
    std::vector<std::string> captions_;
    int tab_ = 0;
};

// Pictures by number (1 up) and key; the page draws each number in its
// own style.
class ImageList final : public Control {
public:
    ImageList(Form& form, std::string name, int index, Control* container, int page);
    int add(std::string key);
    int count() const noexcept { return static_cast<int>(keys_.size()); }
    const std::string& key(int number) const;

private:
    std::vector<std::string> keys_;
};

// Ticks every interval milliseconds on the process's event loop while its
// form is loaded and it is enabled; an interval of 0 is off.
class Timer final : public Control {
public:
    Timer(Form& form, std::string name, int index, Control* container, int page);
    ~Timer() override;
    std::uint32_t interval() const noexcept { return interval_; }
    void setInterval(std::uint32_t ms);
    // Would the loop tick it now?
    bool running() const noexcept;
    // Runs onTimer as a tick does.
    void fire();
    std::function<void()> onTimer;

private:
    friend class Form;
    void enabledChanged() override { sync(); }
    void sync();
    std::uint32_t interval_ = 0;
    LoopTimer timer_;
};

class Form : public std::enable_shared_from_this<Form> {
public:
    explicit Form(std::string name, std::string caption = {});
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const noexcept { return name_; }
    // A number of its own in the module, the form's window handle.
    long hWnd() const noexcept { return handle_; }
    const std::string& caption() const noexcept { return caption_; }
    void setCaption(std::string text);

    int left() const noexcept { return left_; }
    int top() const noexcept { return top_; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // The client area inside the border and below the title bar.
    int scaleWidth() const noexcept;
    int scaleHeight() const noexcept;
    void setPosition(int left, int top);
    // A new size runs onResize when the form is loaded.
    void setSize(int width, int height);

    const Font& font() const noexcept { return font_; }
    void setFont(Font font);
    // The width of the text in twips in the form's font.
    int textWidth(std::string_view text) const noexcept;

    // Above every form that is not topmost.
    bool alwaysOnTop() const noexcept { return alwaysOnTop_; }
    void setAlwaysOnTop(bool on);

    // BorderStyle 2 sizable, 1 fixed single, 3 fixed dialog (a fixed one
    // cannot be resized on the page); the minimise and maximise boxes.
    int borderStyle() const noexcept { return borderStyle_; }
    void setBorderStyle(int style);
    bool minButton() const noexcept { return minButton_; }
    void setMinButton(bool on);
    bool maxButton() const noexcept { return maxButton_; }
    void setMaxButton(bool on);

    bool loaded() const noexcept { return loaded_; }
    bool visible() const noexcept { return visible_; }
    bool modal() const noexcept { return modal_; }
    // Loads the form (onLoad) unless it is loaded. The form must be owned by
    // a shared_ptr: the module keeps it while it is loaded.
    void load();
    // Loads and shows the form, then runs onActivate. A modal form blocks
    // the module's other forms, and show waits in doEvents until the form
    // is hidden or unloaded.
    void show(bool modal = false);
    void hide();
    // Runs onUnload, stops the timers and lets the module's reference go.
    void unload();
    // The page's focus came to the form: it comes above the other forms of
    // its kind (ordinary or topmost), then onActivate.
    void activate();

    std::function<void()> onLoad, onUnload, onActivate, onResize;

    template <class C>
    C& add(std::string name, Control* container = nullptr, int page = -1)
    {
        return addIndexed<C>(std::move(name), -1, container, page);
    }
    template <class C>
    C& addIndexed(std::string name, int index, Control* container = nullptr, int page = -1)
    {
        auto control = std::make_unique<C>(*this, std::move(name), index, container, page);
        C& made = *control;
        adopt(std::move(control));
        return made;
    }
    Control* find(std::string_view name, int index = -1) const;
    // The button that is the form's default, or null.
    Button* defaultButton() const noexcept;
    // What Enter in the form does: clicks the default button, when there is
    // one and a user can reach it.
    void pressEnter();
    template <class C>
    C& get(std::string_view name, int index = -1) const
    {
        auto* c = dynamic_cast<C*>(find(name, index));
        if (c == nullptr) throw FormsError(35601, "Element not found: " + std::string(name));
        return *c;
    }
    // The controls in the order they were added; the top level of the form.
    const std::vector<std::unique_ptr<Control>>& controls() const noexcept { return controls_; }
    const std::vector<Control*>& children() const noexcept { return children_; }

    // The change serial of the form's last change (module-wide counter).
    std::uint64_t serial() const noexcept { return serial_; }
    void touch();

private:
    void adopt(std::unique_ptr<Control> control);
    void syncTimers();
    std::string name_, caption_;
    long handle_;
    int left_ = 0, top_ = 0, width_ = 4800, height_ = 3600;
    Font font_;
    bool alwaysOnTop_ = false, loaded_ = false, visible_ = false, modal_ = false;
    int borderStyle_ = 2;
    bool minButton_ = true, maxButton_ = true;
    std::vector<std::unique_ptr<Control>> controls_;
    std::vector<Control*> children_;
    std::unordered_map<std::string, Control*> byName_;
    std::uint64_t serial_ = 0;
};

// setListTabStops: the tab stops of `list` at the given positions in
// characters, in dialog units measured with the list's font in `form`, and
// the list's horizontal extent to its last stop. The form's font is given
// back afterwards.
void setListTabStops(Form& form, ListBox& list, const std::vector<int>& stopsInChars);

}  // namespace qyx::forms
