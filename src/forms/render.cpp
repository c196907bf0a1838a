/*
 * Builds HTML strings from live forms, controls and message boxes, reading them through const
 * references and changing none of them. renderForm writes a form's frame and hands its client area
 * to a Renderer, which appends to the same string and goes down through frames, tab controls and
 * trees by recursion. The names, indexes, handles and keys written into data attributes are the
 * values by which prepareEvent in the web view finds the same objects again, so the two sides must
 * agree on them.
 */
#include "forms/render.h"

#include "forms/common_controls.h"
#include "forms/desktop.h"
#include "forms/escape.h"
#include "forms/form.h"
#include "platform/message_box.h"

namespace qyx::forms {

namespace {

// Integer division drops the fraction: with 15 twips to a pixel, 100 twips become 6. The web view
// multiplies by the same constant on the way back, so a size in whole pixels survives the round
// trip.
int pixels(int twips) { return twips / twipsPerPixel; }

// The leading blank lets this follow a tag name or another attribute; the caller must still be
// inside an open tag.
void geometry(std::string& out, int left, int top, int width, int height)
{
    out += " data-x=\"" + std::to_string(pixels(left)) + "\" data-y=\"" + std::to_string(pixels(top)) + "\" data-w=\"" +
           std::to_string(pixels(width)) + "\" data-h=\"" + std::to_string(pixels(height)) + "\"";
}

// The kinds listed before the break have no class here: renderCommonControl writes four of them,
// and image lists and timers produce no HTML.
const char* kindClass(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Frame: return "frame";
    case ControlKind::Label: return "label";
    case ControlKind::Button: return "button";
    case ControlKind::CheckBox: return "check";
    case ControlKind::OptionButton: return "option";
    case ControlKind::TextBox: return "text";
    case ControlKind::ComboBox: return "combo";
    case ControlKind::ListBox: return "list";
    case ControlKind::TreeView: return "tree";
    case ControlKind::TabControl: return "tabs";
    case ControlKind::ImageList:
    case ControlKind::Timer:
    case ControlKind::ListView:
    case ControlKind::Toolbar:
    case ControlKind::StatusBar:
    case ControlKind::ProgressBar: break;
    }
    return "";
}

// Appends to a string owned by the caller, which must outlive the renderer. Each step writes at
// the end of that string, so the order of calls is the order of the markup.
class Renderer {
public:
    explicit Renderer(std::string& out) : out_(out) {}

    // Forms and frames pass -1 as the page, a tab control passes its current one. A control whose
    // page differs is left out of the HTML altogether.
    void children(const std::vector<Control*>& list, int page)
    {
        for (const Control* c : list) {
            if (c->page() == page) control(*c);
        }
    }

private:
    // Leaves the start tag unfinished so that the caller can add its own attributes; each caller
    // must write the closing bracket. The name and the index together identify the control, since
    // controls may share a name.
    void open(const Control& c, const char* tag, const std::string& extraClass = {})
    {
        out_ += '<';
        out_ += tag;
        out_ += " class=\"ctl ";
        out_ += kindClass(c.kind());
        if (!extraClass.empty()) out_ += ' ' + extraClass;
        out_ += "\" data-ctl=\"" + htmlEscape(c.name()) + "\" data-index=\"" + std::to_string(c.index()) + "\"";
        geometry(out_, c.left(), c.top(), c.width(), c.height());
        // Written besides the disabled attribute of the inner input, because a div or a label has
        // no such attribute of its own.
        if (!c.enabled()) out_ += " data-disabled=\"1\"";
    }

    // Writes one control and, for containers, what they hold. An invisible container returns at
    // once, so its children vanish with it whatever their own visibility. The static casts rely on
    // kind() naming the actual class.
    void control(const Control& c)
    {
        if (!c.visible()) return;
        const std::string disabled = c.enabled() ? "" : " disabled";
        switch (c.kind()) {
        case ControlKind::Frame:
            open(c, "div");
            out_ += "><span class=\"legend\">" + htmlEscape(accessText(c.caption())) + "</span>";
            children(c.children(), -1);
            out_ += "</div>";
            break;
        case ControlKind::Label:
            open(c, "div");
            out_ += ">" + htmlEscape(accessText(c.caption())) + "</div>";
            break;
        case ControlKind::Button:
            open(c, "button", static_cast<const Button&>(c).isDefault() ? "default" : "");
            out_ += " type=\"button\"" + disabled + ">" + htmlEscape(accessText(c.caption())) + "</button>";
            break;
        case ControlKind::CheckBox: {
            // Only the value 1 is drawn as checked.
            const auto& box = static_cast<const CheckBox&>(c);
            open(c, "label");
            out_ += "><input type=\"checkbox\"" + std::string(box.value() == 1 ? " checked" : "") + disabled + "><span>" +
                    htmlEscape(accessText(c.caption())) + "</span></label>";
            break;
        }
        case ControlKind::OptionButton: {
            const auto& option = static_cast<const OptionButton&>(c);
            open(c, "label");
            out_ += "><input type=\"radio\"" + std::string(option.value() ? " checked" : "") + disabled + "><span>" +
                    htmlEscape(accessText(c.caption())) + "</span></label>";
            break;
        }
        case ControlKind::TextBox: {
            const auto& text = static_cast<const TextBox&>(c);
            const std::string readOnly = text.locked() ? " readonly" : "";
            open(c, "div");
            out_ += ">";
            // A textarea carries its text as content, a single-line input carries it in a quoted
            // attribute.
            if (text.multiLine())
                out_ += "<textarea" + readOnly + disabled + ">" + htmlEscape(text.text()) + "</textarea>";
            else
                out_ += "<input type=\"text\" value=\"" + htmlEscape(text.text()) + "\"" + readOnly + disabled + ">";
            out_ += "</div>";
            break;
        }
        case ControlKind::ComboBox: combo(static_cast<const ComboBox&>(c), disabled); break;
        case ControlKind::ListBox: list(static_cast<const ListBox&>(c)); break;
        case ControlKind::TreeView: tree(static_cast<const TreeView&>(c)); break;
        case ControlKind::TabControl: tabs(static_cast<const TabControl&>(c)); break;
        case ControlKind::ListView:
        case ControlKind::Toolbar:
        case ControlKind::StatusBar:
        case ControlKind::ProgressBar: out_ += renderCommonControl(c); break;
        case ControlKind::ImageList:
        case ControlKind::Timer: break;
        }
    }

    void combo(const ComboBox& c, const std::string& disabled)
    {
        open(c, "div");
        out_ += "><select" + disabled + ">";
        // With no entry chosen, an extra option numbered -1 carries the combo's own text, so that
        // the select has something to show. The web view refuses -1 as a selection.
        if (c.listIndex() < 0) out_ += "<option value=\"-1\" selected>" + htmlEscape(c.text()) + "</option>";
        for (int i = 0; i < c.listCount(); ++i) {
            out_ += "<option value=\"" + std::to_string(i) + "\"" + (i == c.listIndex() ? " selected" : "") + ">" +
                    htmlEscape(c.list(i)) + "</option>";
        }
        out_ += "</select></div>";
    }

    void list(const ListBox& c)
    {
        open(c, "div");
        // Tab stops and the extent in pixels: a dialog unit is a quarter of
        // the average character width.
        std::string stops;
        for (int stop : c.tabStops()) {
            if (!stops.empty()) stops += ',';
            // Multiplying before dividing keeps the quarters: a stop of 10 with characters 7
            // pixels wide gives 70 / 4 = 17, whereas 7 / 4 first would give 10.
            stops += std::to_string(stop * averageCharWidthPixels / 4);
        }
        out_ += " data-tabs=\"" + stops + "\" data-extent=\"" + std::to_string(c.horizontalExtent()) + "\">";
        for (int i = 0; i < c.listCount(); ++i) {
            out_ += "<div class=\"item" + std::string(c.selected(i) ? " selected" : "") + "\" data-i=\"" +
                    std::to_string(i) + "\">";
            const std::string& text = c.list(i);
            std::size_t from = 0;
            // Splits the item at its tabs into one span for each column, empty ones included: "a",
            // two tabs and "b" give three spans. At the last column tab is npos, and substr cuts
            // the oversized length to what is left. An empty item still gets one span.
            for (;;) {
                const std::size_t tab = text.find('\t', from);
                out_ += "<span class=\"col\">" + htmlEscape(std::string_view(text).substr(from, tab - from)) + "</span>";
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
            out_ += "</div>";
        }
        out_ += "</div>";
    }

    // Writes a node and then its children by recursion. Children are written even when the node is
    // collapsed; only the "open" class tells the difference. The selected node is recognised by
    // its address, so n must be the tree's own object and not a copy.
    void node(const TreeView& tree, const TreeNode& n)
    {
        std::string classes = "node";
        if (n.children.empty()) classes += " leaf";
        if (n.expanded) classes += " open";
        if (tree.selectedItem() == &n) classes += " selected";
        // The key goes back as it is in the page's events, so it keeps its
        // control characters; the caption shows them as pictures.
        out_ += "<li class=\"" + classes + "\" data-key=\"" + htmlEscape(n.key, ControlCharacters::kept) +
                "\"><span class=\"twist\"></span>";
        // Image 0 stands for no picture, and no span is written for it.
        if (n.image != 0) out_ += "<span class=\"pic\" data-image=\"" + std::to_string(n.image) + "\"></span>";
        out_ += "<span class=\"caption\">" + htmlEscape(n.text) + "</span>";
        if (!n.children.empty()) {
            out_ += "<ul>";
            for (const TreeNode* child : n.children) node(tree, *child);
            out_ += "</ul>";
        }
        out_ += "</li>";
    }

    void tree(const TreeView& c)
    {
        // The blank between classes is added only after a first one, as open() puts its own blank
        // before the whole list.
        std::string classes;
        if (c.borderStyle() == 1) classes += "border";
        if (c.lineStyle() == 1) classes += classes.empty() ? "rootlines" : " rootlines";
        if (!c.hideSelection()) classes += classes.empty() ? "keepselection" : " keepselection";
        open(c, "div", classes);
        out_ += "><ul>";
        for (const TreeNode* root : c.roots()) node(c, *root);
        out_ += "</ul></div>";
    }

    void tabs(const TabControl& c)
    {
        open(c, "div");
        out_ += "><div class=\"tabbar\">";
        // Every tab gets a button, but only the current page's controls follow below, so changing
        // the tab needs a new rendering. Pages count from 0, as in the "tab" event.
        for (int p = 0; p < c.tabs(); ++p) {
            out_ += "<button type=\"button\" class=\"tab" + std::string(p == c.tab() ? " current" : "") + "\" data-page=\"" +
                    std::to_string(p) + "\"" + (c.enabled() ? "" : " disabled") + ">" +
                    htmlEscape(accessText(c.tabCaption(p))) + "</button>";
        }
        out_ += "</div><div class=\"page\" data-page=\"" + std::to_string(c.tab()) + "\">";
        children(c.children(), c.tab());
        out_ += "</div></div>";
    }

    std::string& out_;
};

}  // namespace

// Reads from left to right, so a pair is taken before a single marker: "&&&Open" gives "&Open". A
// lone marker at the end is dropped.
std::string accessText(const std::string& caption)
{
    std::string out;
    out.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') {
                out += '&';
                // Skips the second of the pair, which would otherwise be taken as a marker of its
                // own.
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

std::string renderForm(const Form& form)
{
    std::string out = "<section class=\"form";
    if (form.alwaysOnTop()) out += " topmost";
    if (form.modal()) out += " modal";
    // Sizable (2) and sizable tool window (5) resize on the page.
    if (form.borderStyle() != 2 && form.borderStyle() != 5) out += " fixed";
    // The window handle is also what the state lists under "shown" and "blocked", and what events
    // send back as "form".
    out += "\" id=\"form-" + std::to_string(form.hWnd()) + "\" data-form=\"" + std::to_string(form.hWnd()) + "\"";
    geometry(out, form.left(), form.top(), form.width(), form.height());
    out += "><header class=\"titlebar\"><span class=\"title\">" + htmlEscape(form.caption()) +
           "</span><button type=\"button\" class=\"close\" title=\"Close\">\xC3\x97</button></header><div class=\"client\">";
    Renderer(out).children(form.children(), -1);
    out += "</div></section>";
    return out;
}

// Writes the boxes in the order given; without boxes the result is empty. The box number and the
// button's id are the two values that an "answer" event must carry.
std::string renderBoxes(const std::vector<PageBox>& boxes)
{
    std::string out;
    for (const PageBox& box : boxes) {
        out += "<div class=\"box\" data-box=\"" + std::to_string(box.id) + "\" data-icon=\"" + std::to_string(box.icon) +
               "\"><header class=\"titlebar\"><span class=\"title\">" + htmlEscape(box.title) +
               "</span></header><p class=\"message\">" + htmlEscape(box.text) + "</p><div class=\"answers\">";
        for (const platform::MessageBoxButton& b :
             platform::messageBoxButtons(static_cast<platform::MbButtons>(box.buttons))) {
            out += "<button type=\"button\" data-answer=\"" + std::to_string(b.id) + "\">" + htmlEscape(b.name) +
                   "</button>";
        }
        out += "</div></div>";
    }
    return out;
}

}  // namespace qyx::forms
