// The file-open dialog of the tools: a modal window on the page that lists
// the folders and files of a directory, lets the user move through the
// folders, filters the files by the chosen pattern and answers the chosen
// path (empty when cancelled).
//
// The window "frmFileOpen" holds lblFolder (the directory), lstFiles (".."
// above the directory's folders, each shown with a trailing "/", then its
// files that match the filter, all sorted by name; names that start with "."
// are left out), txtFileName, cboFilter, chkReadOnly ("Open as read-only",
// hidden with HideReadOnly), cmdOpen and cmdCancel. A click on a folder
// opens it, on a file puts its name into txtFileName. Open takes the name
// (relative to the directory, or absolute): a folder is opened; with
// FileMustExist a name that is no existing file shows a message box and the
// dialog stays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/form.h"

namespace qyx::forms {

class FileDialog;

class FileDialogWindow final : public Form {
public:
    explicit FileDialogWindow(FileDialog& dialog);

    // The directory shown.
    const std::string& directory() const noexcept { return directory_; }
    // Lists another directory; false (and nothing changes) when it cannot
    // be read.
    bool openDirectory(const std::string& path);
    // The entry of list item i: its real name (the list shows it escaped)
    // and whether it is a folder.
    const std::string& entryName(int i) const;
    bool entryIsFolder(int i) const;

private:
    friend class FileDialog;
    void build();
    void list();
    void itemClicked();
    void openClicked();
    void finish(std::string path);

    FileDialog& dialog_;
    std::string directory_;
    struct Entry {
        std::string name;
        bool folder;
    };
    std::vector<Entry> entries_;
};

class FileDialog {
public:
    enum Flags : unsigned {
        ReadOnly = 0x1,
        HideReadOnly = 0x4,
        FileMustExist = 0x1000,
    };

    const std::string& dialogTitle() const noexcept { return title_; }
    void setDialogTitle(std::string title) { title_ = std::move(title); }
    // "description|pattern|description|pattern...", several patterns of a
    // description separated by ";".
    const std::string& filter() const noexcept { return filter_; }
    void setFilter(std::string filter) { filter_ = std::move(filter); }
    // 1-based; the filter the dialog starts with.
    int filterIndex() const noexcept { return filterIndex_; }
    void setFilterIndex(int index) { filterIndex_ = index; }
    // The initial file name before showOpen, the chosen path after it.
    const std::string& fileName() const noexcept { return fileName_; }
    void setFileName(std::string name) { fileName_ = std::move(name); }
    const std::string& initDir() const noexcept { return initDir_; }
    void setInitDir(std::string dir) { initDir_ = std::move(dir); }
    unsigned flags() const noexcept { return flags_; }
    void setFlags(unsigned flags) { flags_ = flags; }

    // Shows the dialog modal and waits for the user; the chosen absolute
    // path, or empty when cancelled (fileName is then empty too).
    std::string showOpen();
    // The dialog's window while it is shown, else null.
    FileDialogWindow* window() const noexcept { return window_.get(); }

    // The (description, patterns) pairs of the filter.
    std::vector<std::pair<std::string, std::vector<std::string>>> filters() const;

private:
    friend class FileDialogWindow;
    std::string title_ = "Open", filter_, fileName_, initDir_;
    int filterIndex_ = 1;
    unsigned flags_ = 0;
    std::shared_ptr<FileDialogWindow> window_;
    std::string answer_;
};

}  // namespace qyx::forms
