// What the module's forms share: the loaded forms, the change serial the
// page polls, the modal forms and message boxes that block the others, the
// screen's mouse pointer and the window-update lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/event_loop.h"

namespace qyx::forms {

class Form;

// A message box waiting on the page for its answer.
struct PageBox {
    std::uint64_t id = 0;
    std::string text, title;
    int buttons = 0, icon = 0;
    int answer = 0;
};

class Desktop {
public:
    static Desktop& instance();

    // The loaded forms from the bottom up: in the order they were loaded,
    // an activated one moved to the top.
    const std::vector<std::shared_ptr<Form>>& forms() const noexcept { return forms_; }
    Form* byHandle(long handle) const noexcept;
    // True while a message box is open, or a modal form other than this one
    // is shown.
    bool blocked(const Form& form) const noexcept;
    const std::vector<Form*>& modalForms() const noexcept { return modal_; }

    std::uint64_t serial() const noexcept { return serial_; }
    // A new serial for a change; tells the web view that something changed.
    std::uint64_t nextSerial();

    // Screen.MousePointer: 0 default, 11 the hourglass.
    int mousePointer() const noexcept { return mousePointer_; }
    void setMousePointer(int pointer);

    // Locks updates of one window: fails (false) while any window is locked.
    // With null, unlocks whichever is locked. While a window is locked the
    // page receives no changes.
    bool lockWindowUpdate(const Form* form);
    const Form* lockedWindow() const noexcept { return locked_; }

    // Message boxes on the page, oldest first.
    const std::vector<PageBox>& boxes() const noexcept { return boxes_; }
    std::uint64_t openBox(std::string text, std::string title, int buttons, int icon);
    // Sets the answer of an open box; false when there is no such box or
    // the answer is not one of its buttons.
    bool answerBox(std::uint64_t id, int answer);
    // The answer (0: none yet) and closes the box once it is answered.
    int takeAnswer(std::uint64_t id);
    void dropBox(std::uint64_t id);

    // Lets the forms unloaded since the last call go. They are kept until
    // then, so that no form ends inside one of its own handlers; the loop
    // calls it at its next pass after an unload.
    void collect();

private:
    friend class Form;
    Desktop() = default;
    void loaded(std::shared_ptr<Form> form);
    void raise(Form& form);
    void shown(Form& form, bool modal);
    void hidden(Form& form);
    void unloaded(Form& form);

    std::vector<std::shared_ptr<Form>> forms_, released_;
    std::vector<Form*> modal_;
    std::vector<PageBox> boxes_;
    std::uint64_t serial_ = 0, nextBox_ = 1;
    int mousePointer_ = 0;
    const Form* locked_ = nullptr;
    LoopTimer collector_;
};

}  // namespace qyx::forms
