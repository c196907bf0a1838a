// Message boxes without a desktop: one process-wide policy decides the answer.
//
// - A scripted answerer, when one is set (tests), answers every box.
// - Otherwise, when standard input is a terminal, the buttons are listed and
//   an answer is read from /dev/tty.
// - Otherwise the box answers with the caller's default answer.
// - A display, when one is set (the forms' web page), comes after the
//   answerer and before the terminal.
// Whatever answers, the box's text goes to standard error and to the trace
// hook first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qyx::platform {

// Button sets and icons with their Win32 numbers.
enum MbButtons : int { MbOk = 0, MbOkCancel = 1, MbAbortRetryIgnore = 2, MbYesNoCancel = 3, MbYesNo = 4, MbRetryCancel = 5 };
enum MbIcon : int { MbIconNone = 0, MbIconError = 0x10, MbIconQuestion = 0x20, MbIconWarning = 0x30, MbIconInformation = 0x40 };
// Answers; 0 means that the box failed (an unknown button set).
enum MbResult : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

struct MessageBoxRequest {
    std::string text, title;
    MbButtons buttons;
    MbIcon icon;
    int defaultAnswer;
};

// Shows the box and returns the answer (an MbResult), or 0 for a button set
// that does not exist. Without an answerer and without a terminal the result
// is defaultAnswer as given; at the terminal an empty line chooses it (or the
// first button, when defaultAnswer is not one of the set).
struct MessageBoxButton {
    int id;
    std::string_view name;
};

// The buttons of a set in order ("OK", "Cancel", ...); empty for a set that
// does not exist.
std::vector<MessageBoxButton> messageBoxButtons(MbButtons buttons);

int messageBox(const std::string& text, const std::string& title, MbButtons buttons, MbIcon icon,
               int defaultAnswer);

using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;

// Sets the scripted answerer and returns the previous one; an empty one
// restores the default policy.
MessageBoxAnswerer setMessageBoxAnswerer(MessageBoxAnswerer answerer);

// A display shows the box to the user and returns the answer, or nothing
// when it cannot show it (the policy then goes on with the terminal).
using MessageBoxDisplay = std::function<std::optional<int>(const MessageBoxRequest&)>;

// Sets the display and returns the previous one; an empty one: none.
MessageBoxDisplay setMessageBoxDisplay(MessageBoxDisplay display);

// The hook through which the trace facility receives each box's text (set by
// the trace layer; this layer does not depend on it). Empty: no hook.
void setMessageBoxTraceHook(std::function<void(const std::string&)> hook);

}  // namespace qyx::platform
