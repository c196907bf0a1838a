/*
 * Drives the migration from a window. Loading it starts the Perl host, reads the base class while
 * InfoForm is shown and asks for a project; the buttons then repeat the project choice or migrate
 * the selected classes. The script's printed lines land in list boxes: selectProject fills the
 * class list from standard output and the hidden path list from standard error, so the same index
 * in both means one class. Unloading the window leads to end, which reports through onEnd.
 */
#include "classmover/main_form.h"

#include "classmover/script.h"
#include "platform/message_box.h"

namespace qyx::classmover {

using namespace qyx::forms;

namespace {

constexpr const char* projectTitle = "VB Project File Selection";
constexpr const char* projectFilter = "VB Project Files  (*.vbp)|*.vbp|All Files  (*.*)|*.*";
constexpr const char* ready = "Ready, see Perl Output !";
constexpr const char* baseUnread = "classmover.dat could not be read: nothing was migrated";

}  // namespace

InfoForm::InfoForm() : Form("InfoForm", "Loading classmover.dat ...")
{
    setSize(4500, 900);
    setBorderStyle(3);
    setMinButton(false);
    setMaxButton(false);
}

MainForm::MainForm(std::string dataFile) : Form("MainForm", "Migration of BM Classes"), dataFile_(std::move(dataFile))
{
    // The controls must exist before the load handler runs, because selectProject and migrate look
    // them up by name.
    build();
    onLoad = [this] { startUp(); };
    onUnload = [this] { end(); };
}

MainForm::~MainForm() = default;

void MainForm::build()
{
    setSize(8700, 6900);
    auto& path = add<Label>("lbl__class");
    path.move(120, 120, 6120, 255);
    auto& classes = add<ListBox>("lst__Class");
    classes.move(120, 420, 6120, 2880);
    classes.setMultiSelect(2);
    auto& paths = add<ListBox>("lst__Path");
    paths.move(120, 420, 6120, 2880);
    paths.setVisible(false);
    auto& migration = add<Button>("cmd__migration");
    migration.setCaption("Migration");
    migration.move(6420, 420, 1935, 375);
    migration.onClick = [this] { migrate(); };
    auto& project = add<Button>("cmd__vbpfile");
    project.setCaption("VB Project File");
    project.move(6420, 900, 1935, 375);
    project.onClick = [this] { selectProject(); };
    auto& heading = add<Label>("lbl__perloutput");
    heading.setCaption("Perl Output");
    heading.move(120, 3420, 3000, 255);
    auto& output = add<ListBox>("lst__perloutput");
    output.move(120, 3720, 8235, 2760);
    output.setHorizontalExtent(2000);
}

void MainForm::startUp()
{
    try {
        perl_ = std::make_unique<PerlHost>();
        perl_->setScriptName(scriptName);
        defineMigrationSubs(*perl_);
        defineParserSubs(*perl_);
        info_ = std::make_shared<InfoForm>();
        info_->show();
        perl_->callSub("readBmBase", {dataFile_});
        // Reached only when readBmBase did not throw; after a failure the window stays open and
        // migrate refuses to run.
        baseRead_ = true;
        info_->hide();
        // Emptied so that a cancelled dialog can be told by an empty name afterwards. A project
        // the script fails on still counts as chosen, since selectProject stores the name before
        // calling the script and catches its error.
        projectFile_.clear();
        selectProject();
        if (projectFile_.empty()) unload();
    } catch (const ScriptError& e) {
        if (info_) info_->hide();
        platform::messageBox(e.description(), e.source(), platform::MbOk, platform::MbIconError, platform::IdOk);
    } catch (const std::exception& e) {
        if (info_) info_->hide();
        platform::messageBox(e.what(), "classmover", platform::MbOk, platform::MbIconError, platform::IdOk);
    }
}

void MainForm::selectProject()
{
    dialog_.setDialogTitle(projectTitle);
    dialog_.setFilter(projectFilter);
    dialog_.setFlags(FileDialog::FileMustExist | FileDialog::HideReadOnly);
    const std::string chosen = dialog_.showOpen();
    // A cancelled dialog leaves the present project and both lists as they were.
    if (chosen.empty()) return;
    projectFile_ = chosen;
    get<Label>("lbl__class").setCaption(projectFile_);
    auto& classes = get<ListBox>("lst__Class");
    auto& paths = get<ListBox>("lst__Path");
    auto& output = get<ListBox>("lst__perloutput");
    classes.clear();
    paths.clear();
    try {
        if (!perl_) throw ScriptError("PerlHost", "script host ended");
        perl_->setStdout(&classes);
        perl_->setStderr(&paths);
        perl_->callSub("evalVbpFile", {projectFile_});
    } catch (const ScriptError& e) {
        output.addItem(e.description());
    }
    // Done after a failure too: otherwise the next migration's output would be added to the class
    // and path lists.
    if (perl_) {
        perl_->setStdout(&output);
        perl_->setStderr(&output);
    }
}

void MainForm::migrate()
{
    auto& classes = get<ListBox>("lst__Class");
    auto& paths = get<ListBox>("lst__Path");
    auto& output = get<ListBox>("lst__perloutput");
    if (!baseRead_) {
        // Without the base's members every class would lose its generated
        // block.
        platform::messageBox(baseUnread, caption(), platform::MbOk, platform::MbIconWarning, platform::IdOk);
        return;
    }
    for (int i = 0; i < classes.listCount(); ++i) {
        if (!classes.selected(i)) continue;
        try {
            if (!perl_) throw ScriptError("PerlHost", "script host ended");
            perl_->callSub("doUpdateFile", {i < paths.listCount() ? paths.list(i) : std::string()});
        } catch (const ScriptError& e) {
            output.addItem(e.description());
            continue;
        }
        // Parentheses mark a migrated class: Order becomes (Order), while a failed one keeps its
        // name. The script is given the path, so the changed text does not affect it.
        classes.setList(i, "(" + classes.list(i) + ")");
    }
    platform::messageBox(ready, caption(), platform::MbOk, platform::MbIconNone, platform::IdOk);
}

void MainForm::end()
{
    if (info_ && info_->loaded()) info_->unload();
    // Set before onEnd runs. When the window unloads during show, main has no event loop to quit
    // yet and checks ended instead.
    ended_ = true;
    if (onEnd) onEnd();
}

}  // namespace qyx::classmover
