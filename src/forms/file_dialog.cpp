/*
 * Runs the file-open dialog as a modal form and carries its result back through the FileDialog
 * that opened it. showOpen creates the window, whose constructor builds the controls and lists the
 * starting directory, then waits in show(true) until the window is hidden or unloaded. Clicks
 * either move to another directory, which refills the list, or end in finish, which stores the
 * answer before hiding the window. The entries and the list box items share their indexes, so both
 * are rebuilt together.
 */
#include "forms/file_dialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fnmatch.h>

#include "platform/message_box.h"

namespace qyx::forms {

namespace {

namespace fs = std::filesystem;

// Keeps empty parts, so "a||b" gives "a", "" and "b". The filter depends on this, as its
// descriptions and patterns are told apart by position alone.
std::vector<std::string> split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find(at, from);
        parts.push_back(text.substr(from, end - from));
        if (end == std::string::npos) return parts;
        from = end + 1;
    }
}

std::string trimmed(std::string text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Project files come from Windows, where names ignore letter case.
bool matches(const std::vector<std::string>& patterns, const std::string& name)
{
    if (patterns.empty()) return true;
    for (const std::string& p : patterns) {
        // fnmatch alone would want a dot in the name for "*.*", so README would be left out; here
        // that pattern takes every name.
        if (p == "*.*" || ::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

// Works on the text of the path without resolving symbolic links: "/a/b/.." becomes "/a/" and
// then, without its slash, "/a". The root "/" keeps its slash. If no absolute path can be made,
// the given path is normalised instead.
std::string absolute(const std::string& path)
{
    std::error_code error;
    const fs::path made = fs::absolute(fs::path(path), error);
    std::string out = (error ? fs::path(path) : made).lexically_normal().string();
    // "dir/." normalises to "dir/".
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> FileDialog::filters() const
{
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    if (filter_.empty()) return out;
    const std::vector<std::string> parts = split(filter_, '|');
    // "Text|*.txt; *.log|All" gives Text with the two patterns *.txt and *.log, then All with
    // none. A description without patterns matches every file.
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        std::vector<std::string> patterns;
        if (i + 1 < parts.size()) {
            for (std::string& p : split(parts[i + 1], ';')) {
                p = trimmed(std::move(p));
                if (!p.empty()) patterns.push_back(std::move(p));
            }
        }
        out.emplace_back(parts[i], std::move(patterns));
    }
    return out;
}

std::string FileDialog::showOpen()
{
    // An answer left from an earlier call must not pass for the result of this one.
    answer_.clear();
    window_ = std::make_shared<FileDialogWindow>(*this);
    const std::shared_ptr<FileDialogWindow> shown = window_;
    shown->show(true);
    // finish only hides the window, so it is still loaded here after Open or Cancel; after the
    // user closed it, it is already unloaded.
    if (shown->loaded()) shown->unload();
    // From here window() answers null again, while the local pointer keeps the form alive until
    // the return.
    window_.reset();
    fileName_ = answer_;
    return answer_;
}

// The window keeps a reference to the dialog and works on its fields, so the dialog must outlive
// it.
FileDialogWindow::FileDialogWindow(FileDialog& dialog)
    : Form("frmFileOpen", dialog.title_.empty() ? "Open" : dialog.title_), dialog_(dialog)
{
    build();
    // Closing the window cancels.
    onUnload = [this] {
        if (visible()) dialog_.answer_.clear();
    };
}

void FileDialogWindow::build()
{
    setSize(7200, 5400);
    setBorderStyle(3);
    setMinButton(false);
    setMaxButton(false);
    auto& folder = add<Label>("lblFolder");
    folder.move(120, 120, 6840, 255);
    auto& files = add<ListBox>("lstFiles");
    files.move(120, 420, 6840, 3000);
    files.onClick = [this] { itemClicked(); };
    auto& nameLabel = add<Label>("lblFileName");
    nameLabel.setCaption("File &name:");
    nameLabel.move(120, 3540, 1200, 255);
    auto& name = add<TextBox>("txtFileName");
    name.move(1380, 3500, 4000, 315);
    auto& typeLabel = add<Label>("lblFilter");
    typeLabel.setCaption("Files of &type:");
    typeLabel.move(120, 3960, 1200, 255);
    auto& filter = add<ComboBox>("cboFilter");
    filter.setStyle(2);
    filter.move(1380, 3920, 4000, 315);
    const auto filters = dialog_.filters();
    for (const auto& f : filters) filter.addItem(f.first);
    auto& readOnly = add<CheckBox>("chkReadOnly");
    readOnly.setCaption("Open as &read-only");
    readOnly.move(1380, 4340, 2400, 255);
    // A hidden box still carries the flag: it is set from ReadOnly below and read back by
    // openClicked, so the caller's setting comes through.
    readOnly.setVisible((dialog_.flags_ & FileDialog::HideReadOnly) == 0);
    readOnly.setValue((dialog_.flags_ & FileDialog::ReadOnly) != 0 ? 1 : 0);
    auto& open = add<Button>("cmdOpen");
    open.setCaption("&Open");
    open.move(5560, 3500, 1400, 375);
    open.onClick = [this] { openClicked(); };
    auto& cancel = add<Button>("cmdCancel");
    cancel.setCaption("Cancel");
    cancel.move(5560, 3920, 1400, 375);
    cancel.onClick = [this] { finish({}); };

    // The start: the initial file's directory, else the initial directory,
    // else the current one.
    std::string start = dialog_.initDir_;
    std::string initial = dialog_.fileName_;
    if (!initial.empty()) {
        const fs::path p(initial);
        // A directory in the initial file name wins over initDir: "/data/x.txt" starts in "/data"
        // with "x.txt" in the text box. A bare name leaves initDir in force.
        if (p.has_parent_path()) {
            start = p.parent_path().string();
            initial = p.filename().string();
        }
        name.setText(initial);
    }
    // The 1-based index is brought into range and made 0-based. With three filters, 0 selects item
    // 0 and 7 selects item 2.
    const int index = filters.empty() ? -1 : std::clamp(dialog_.filterIndex_, 1, static_cast<int>(filters.size())) - 1;
    if (index >= 0) filter.setListIndex(index);
    // Attached after the starting filter is set, so that setting it cannot run list() while
    // directory_ is still empty.
    filter.onClick = [this] { list(); };
    if (start.empty() || !openDirectory(start)) openDirectory(".");
}

bool FileDialogWindow::openDirectory(const std::string& path)
{
    const std::string dir = absolute(path);
    std::error_code error;
    // Opening the iterator is the test for a readable directory. It comes before directory_
    // changes, so a failure leaves the label, the list and the entries as they were.
    fs::directory_iterator it(dir, error);
    if (error) return false;
    directory_ = dir;
    get<Label>("lblFolder").setCaption(directory_);
    list();
    return true;
}

// Reads the directory anew on each call, as after a change of filter. With no filter selected the
// patterns stay empty and every file is taken.
void FileDialogWindow::list()
{
    std::vector<std::string> patterns;
    const auto filters = dialog_.filters();
    const int index = get<ComboBox>("cboFilter").listIndex();
    if (index >= 0 && index < static_cast<int>(filters.size())) patterns = filters[static_cast<std::size_t>(index)].second;

    std::vector<Entry> folders, files;
    std::error_code error;
    // An error while reading ends the loop but keeps what was found up to then.
    for (fs::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // An error code of its own, so that one entry whose kind cannot be read does not end the
        // loop; such an entry is treated as a file.
        std::error_code kind;
        if (it->is_directory(kind)) folders.push_back({name, true});
        else if (matches(patterns, name)) files.push_back({name, false});
    }
    // Compares the plain characters, so "Zoo" comes before "apple".
    auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    entries_.clear();
    // The root has no relative part and so no way up; "/home" has one and gets the "..".
    if (fs::path(directory_).has_relative_path()) entries_.push_back({"..", true});
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());

    auto& box = get<ListBox>("lstFiles");
    box.clear();
    for (const Entry& e : entries_) box.addItem(e.folder ? e.name + "/" : e.name);
}

const std::string& FileDialogWindow::entryName(int i) const
{
    if (i < 0 || i >= static_cast<int>(entries_.size())) throw FormsError(381, "Invalid property array index");
    return entries_[static_cast<std::size_t>(i)].name;
}

bool FileDialogWindow::entryIsFolder(int i) const
{
    if (i < 0 || i >= static_cast<int>(entries_.size())) throw FormsError(381, "Invalid property array index");
    return entries_[static_cast<std::size_t>(i)].folder;
}

void FileDialogWindow::itemClicked()
{
    const int i = get<ListBox>("lstFiles").listIndex();
    if (i < 0 || i >= static_cast<int>(entries_.size())) return;
    const Entry chosen = entries_[static_cast<std::size_t>(i)];
    if (chosen.folder) {
        // For ".." the path "/a/b/.." is passed on, which absolute turns into "/a".
        openDirectory((fs::path(directory_) / chosen.name).string());
        return;
    }
    get<TextBox>("txtFileName").setText(chosen.name);
}

void FileDialogWindow::openClicked()
{
    const std::string name = trimmed(get<TextBox>("txtFileName").text());
    if (name.empty()) return;
    const fs::path typed(name);
    // A relative name is taken from the directory shown, not from the process's current directory.
    const std::string path = absolute(typed.is_absolute() ? typed.string() : (fs::path(directory_) / typed).string());
    std::error_code error;
    // A typed folder is opened rather than answered, whatever the flags say, and the text box is
    // emptied for the next name.
    if (fs::is_directory(path, error)) {
        get<TextBox>("txtFileName").setText({});
        openDirectory(path);
        return;
    }
    const bool mustExist = (dialog_.flags_ & FileDialog::FileMustExist) != 0;
    if (mustExist && !fs::is_regular_file(path, error)) {
        platform::messageBox(name + "\r\nFile not found.\r\nPlease verify the correct file name was given.",
                             caption(), platform::MbOk, platform::MbIconWarning, platform::IdOk);
        return;
    }
    // Replaces only the ReadOnly bit and leaves the caller's other flags. This happens only when a
    // path is accepted, so cancelling keeps the flags unchanged.
    dialog_.flags_ = (dialog_.flags_ & ~static_cast<unsigned>(FileDialog::ReadOnly)) |
                     (get<CheckBox>("chkReadOnly").value() == 1 ? FileDialog::ReadOnly : 0u);
    finish(path);
}

// The answer is stored before hide, which ends the wait in showOpen. When showOpen then unloads
// the window it is no longer visible, so onUnload does not clear the answer. Cancel comes here
// with an empty path.
void FileDialogWindow::finish(std::string path)
{
    dialog_.answer_ = std::move(path);
    hide();
}

}  // namespace qyx::forms
