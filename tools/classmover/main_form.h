// The tool's windows: MainForm "Migration of BM Classes" with the class list,
// the two buttons and the script's output, and InfoForm, shown while the
// base class is read at start.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "classmover/perl_host.h"
#include "forms/file_dialog.h"
#include "forms/form.h"

namespace qyx::classmover {

class InfoForm final : public forms::Form {
public:
    InfoForm();
};

class MainForm final : public forms::Form {
public:
    // The base class comes from dataFile.
    explicit MainForm(std::string dataFile);
    ~MainForm() override;

    // The project selection: the open dialog, then the project's classes.
    void selectProject();
    // The Click of cmd__migration.
    void migrate();

    const std::string& projectFile() const noexcept { return projectFile_; }
    forms::FileDialog& dlgVbpFile() noexcept { return dialog_; }
    PerlHost* perl() const noexcept { return perl_.get(); }
    const std::shared_ptr<InfoForm>& infoForm() const noexcept { return info_; }
    // Whether the base class was read at start.
    bool baseRead() const noexcept { return baseRead_; }
    // Set once the program is to end: the start-up found no project, or the
    // window was closed.
    bool ended() const noexcept { return ended_; }
    // Runs when the program is to end.
    std::function<void()> onEnd;

private:
    void build();
    void startUp();
    void end();

    std::string dataFile_;
    std::unique_ptr<PerlHost> perl_;
    std::string projectFile_;
    forms::FileDialog dialog_;
    std::shared_ptr<InfoForm> info_;
    bool baseRead_ = false, ended_ = false;
};

}  // namespace qyx::classmover
