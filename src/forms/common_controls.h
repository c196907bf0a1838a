// The common controls of the tools' windows: a list view in report view, a
// toolbar, a status bar and a progress bar.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/form.h"

namespace qyx::forms {

// A bar from min to max showing value.
class ProgressBar final : public Control {
public:
    ProgressBar(Form& form, std::string name, int index, Control* container, int page);
    int min() const noexcept { return min_; }
    int max() const noexcept { return max_; }
    int value() const noexcept { return value_; }
    // 380 for a range whose max is below its min.
    void setRange(int min, int max);
    // 380 for a value outside the range.
    void setValue(int value);

private:
    int min_ = 0, max_ = 100, value_ = 0;
};

struct ToolButton {
    std::string key, toolTip;
    int image = 0;
};

// Buttons numbered from 1; a click on one runs onButtonClick with its number.
class Toolbar final : public Control {
public:
    Toolbar(Form& form, std::string name, int index, Control* container, int page);
    int add(ToolButton button);
    int count() const noexcept { return static_cast<int>(buttons_.size()); }
    // 35600 for a number that is no button's.
    const ToolButton& button(int number) const;
    const std::string& imageList() const noexcept { return imageList_; }
    void setImageList(std::string name);
    // A user's click on a button: nothing when the bar is not reachable.
    void clickButton(int number);
    std::function<void(int number)> onButtonClick;

private:
    std::vector<ToolButton> buttons_;
    std::string imageList_;
};

// Panels numbered from 1, each with its text.
class StatusBar final : public Control {
public:
    StatusBar(Form& form, std::string name, int index, Control* container, int page);
    int panels() const noexcept { return static_cast<int>(texts_.size()); }
    void setPanels(int count);
    // 35600 for a number that is no panel's.
    const std::string& panelText(int number) const;
    void setPanelText(int number, std::string text);

private:
    std::vector<std::string> texts_ = std::vector<std::string>(1);
};

struct ListItem {
    std::string text;
    std::vector<std::string> subItems;  // sub-item 1 is subItems[0]
    int smallIcon = 0;
};

// A list view in report view: column headers, then rows of a fixed height
// under a header row of the same height. Items are numbered from 1.
class ListView final : public Control {
public:
    ListView(Form& form, std::string name, int index, Control* container, int page);
    static constexpr int rowHeight = 255;  // twips: 17 pixels

    void addColumn(std::string header);
    const std::vector<std::string>& columns() const noexcept { return columns_; }
    const std::string& smallIcons() const noexcept { return smallIcons_; }
    void setSmallIcons(std::string imageList);

    ListItem& add(std::string text, int smallIcon = 0);
    void clear();
    int count() const noexcept { return static_cast<int>(items_.size()); }
    // 35600 for a number that is no item's.
    ListItem& item(int number);
    const ListItem& item(int number) const;
    // Sub-item n (1 up) of item `number`; empty when unset.
    const std::string& subItem(int number, int n) const;
    void setSubItem(int number, int n, std::string text);
    void setIcon(int number, int smallIcon);

    // The first item shown at the top.
    int topIndex() const noexcept { return top_; }
    // Scrolls so that the item shows.
    void ensureVisible(int number);
    void refresh();
    // The number of the item at a position in the control (twips from its
    // top left corner), 0 when there is none.
    int hitTest(int x, int y) const noexcept;

    // A user's mouse press and double click; nothing when not reachable.
    void mouseDown(int button, int x, int y);
    void dblClick();
    std::function<void(int button, int x, int y)> onMouseDown;
    std::function<void()> onDblClick;

private:
    int visibleRows() const noexcept;
    std::vector<std::string> columns_;
    std::vector<ListItem> items_;
    std::string smallIcons_;
    int top_ = 1;
};

// The page's markup of one of these controls.
std::string renderCommonControl(const Control& control);

}  // namespace qyx::forms
