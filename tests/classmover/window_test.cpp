// classmover's windows, driven through the forms model: the open dialog is
// answered by a timer of the event loop while it waits, message boxes by
// the platform's answerer.
#include <csignal>
#include <deque>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "classmover/main_form.h"
#include "classmover_support.h"
#include "forms/render.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"

namespace qyx::classmover::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using forms::Button;
using forms::FileDialogWindow;
using forms::ListBox;

// Copies the entries out, so that a whole list can be compared in one expectation.
std::vector<std::string> items(const forms::ItemList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.listCount(); ++i) out.push_back(list.list(i));
    return out;
}

// Showing the form may open a dialog and wait in it, so a test has to queue its answers before the
// call that opens one. The timer takes them from the queue while that call is still running, and
// message boxes are recorded in boxes.
class Window : public ::testing::Test {
protected:
    using Answer = std::function<void(FileDialogWindow&)>;

    void SetUp() override
    {
        dir.copyProject();
        // Keeps the request for the test and answers OK at once, so no box waits for a user. The
        // answerer that was set before is kept for TearDown.
        previous = platform::setMessageBoxAnswerer([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return static_cast<int>(platform::IdOk);
        });
        // Answers the open dialog whenever it waits, with the next answer.
        driver = platform::addTimer(5, [this] {
            // The timer runs from SetUp on, before a test has created the form.
            if (!form) return;
            FileDialogWindow* shown = form->dlgVbpFile().window();
            // No dialog is waiting at the moment, so the next tick looks again.
            if (shown == nullptr || !shown->visible()) return;
            ++dialogs;
            // A dialog no test expected is cancelled, since the call that opened it would wait
            // without end otherwise. It has been counted already, so a test can still notice it.
            if (answers.empty()) {
                shown->get<Button>("cmdCancel").click();
                return;
            }
            // Copied and removed before it runs, so the queue has moved on if the answer leads to
            // another dialog.
            const Answer next = answers.front();
            answers.pop_front();
            next(*shown);
        });
    }
    // The timer goes first because its callback uses the form. The form is unloaded while boxes
    // are still answered, and the answerer goes last; both callbacks hold a pointer to this
    // fixture.
    void TearDown() override
    {
        platform::removeTimer(driver);
        if (form && form->loaded()) form->unload();
        form.reset();
        platform::setMessageBoxAnswerer(previous);
    }

    static Answer choose(const std::string& path)
    {
        return [path](FileDialogWindow& w) {
            w.get<forms::TextBox>("txtFileName").setText(path);
            w.get<Button>("cmdOpen").click();
        };
    }
    static Answer cancel()
    {
        return [](FileDialogWindow& w) { w.get<Button>("cmdCancel").click(); };
    }

    // onEnd is set before show, because cancelling the first dialog ends the program while show is
    // still running. When start returns, that dialog has been answered.
    void start(const std::string& dataFile)
    {
        form = std::make_shared<MainForm>(dataFile);
        form->onEnd = [this] { ++ends; };
        form->show();
    }
    ListBox& list(const char* name) { return form->get<ListBox>(name); }
    void click(const char* button) { form->get<Button>(button).click(); }

    TempDir dir;
    std::shared_ptr<MainForm> form;
    std::deque<Answer> answers;
    std::vector<platform::MessageBoxRequest> boxes;
    platform::MessageBoxAnswerer previous;
    platform::TimerId driver = 0;
    int dialogs = 0, ends = 0;
};

TEST_F(Window, CancellingTheDialogAtStartEndsTheProgram)
{
    std::string title;
    std::vector<std::string> filters;
    // Starts as true, so the later check for false also proves that the answer ran and read the
    // box.
    bool readOnlyBox = true;
    // The title and the filters are read while the dialog is open. The references to local
    // variables are good because the answer runs inside the call of start below.
    answers.push_back([&](FileDialogWindow& w) {
        title = w.caption();
        filters = items(w.get<forms::ComboBox>("cboFilter"));
        readOnlyBox = w.get<forms::CheckBox>("chkReadOnly").visible();
        w.get<Button>("cmdCancel").click();
    });
    start(fixture("classmover.dat"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(title, "VB Project File Selection");
    EXPECT_EQ(form->dlgVbpFile().filter(), "VB Project Files  (*.vbp)|*.vbp|All Files  (*.*)|*.*");
    // The filter text alternates between description and pattern, and the box shows just the
    // descriptions.
    EXPECT_THAT(filters, ElementsAre("VB Project Files  (*.vbp)", "All Files  (*.*)"));
    EXPECT_FALSE(readOnlyBox);
    EXPECT_TRUE(form->ended());
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(form->loaded());
    EXPECT_FALSE(form->infoForm()->loaded());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Window, TheProjectFillsTheListsAndEachMigrationWrapsTheNameInParentheses)
{
    const std::string project = dir / "project.vbp";
    answers.push_back(choose(project));
    start(fixture("classmover.dat"));
    ASSERT_TRUE(form->loaded());
    EXPECT_FALSE(form->ended());
    EXPECT_TRUE(form->baseRead());
    EXPECT_FALSE(form->infoForm()->visible());
    EXPECT_EQ(form->projectFile(), project);
    EXPECT_EQ(form->get<forms::Label>("lbl__class").caption(), project);
    EXPECT_THAT(items(list("lst__Class")), ElementsAre("Absolute", "Customer", "Helper", "Order", "Remote", "Spaced"));
    EXPECT_EQ(list("lst__Path").listCount(), 6);
    EXPECT_EQ(list("lst__Path").list(3), dir / "cls/Order.cls");

    // A plain click selects this entry alone, and a click with true adds to the selection, so
    // Customer and Order are selected.
    list("lst__Class").clickItem(1);
    list("lst__Class").clickItem(3, true);
    click("cmd__migration");
    EXPECT_THAT(items(list("lst__Class")), ElementsAre("Absolute", "(Customer)", "Helper", "(Order)", "Remote", "Spaced"));
    EXPECT_THAT(items(list("lst__perloutput")), Contains("Updating " + dir / "cls/Order.cls"));
    EXPECT_THAT(items(list("lst__perloutput")), Contains(dir / "cls/Customer.cls --> " + dir / "cls/Customer.bak"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ready, see Perl Output !");
    EXPECT_EQ(boxes[0].title, "Migration of BM Classes");
    EXPECT_EQ(boxes[0].buttons, platform::MbOk);
    EXPECT_EQ(readFile(dir / "cls/Order.cls"), readFile(fixture("expected/Order.cls")));

    // A plain click again, so Order alone is migrated a second time: it gets another pair of
    // parentheses while Customer keeps one. The changed name does not keep the file from being
    // found, and its text stays the expected one.
    list("lst__Class").clickItem(3);
    click("cmd__migration");
    EXPECT_EQ(list("lst__Class").list(3), "((Order))");
    EXPECT_EQ(list("lst__Class").list(1), "(Customer)");
    EXPECT_EQ(readFile(dir / "cls/Order.cls"), readFile(fixture("expected/Order.cls")));

    // A new project: both lists again, without parentheses.
    answers.push_back(choose(project));
    click("cmd__vbpfile");
    EXPECT_THAT(items(list("lst__Class")), ElementsAre("Absolute", "Customer", "Helper", "Order", "Remote", "Spaced"));
    EXPECT_EQ(list("lst__Path").listCount(), 6);
    EXPECT_EQ(list("lst__Class").selCount(), 0);

    // Nothing selected: only the final message.
    const std::size_t lines = static_cast<std::size_t>(list("lst__perloutput").listCount());
    boxes.clear();
    click("cmd__migration");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ready, see Perl Output !");
    EXPECT_EQ(static_cast<std::size_t>(list("lst__perloutput").listCount()), lines);

    // A cancelled selection changes nothing.
    answers.push_back(cancel());
    // Filling the lists again clears the selection, as checked above. A selected entry that
    // survives the dialog therefore proves that they were not filled again.
    list("lst__Class").clickItem(0);
    click("cmd__vbpfile");
    EXPECT_EQ(form->projectFile(), project);
    EXPECT_EQ(list("lst__Class").selCount(), 1);

    // Closing the window ends the program.
    form->unload();
    EXPECT_TRUE(form->ended());
    // Counted over the whole test: neither the migrations nor the cancelled dialog ended the
    // program, and unloading reports it once.
    EXPECT_EQ(ends, 1);
}

TEST_F(Window, AMissingDataFileShowsTheStartUpBoxAndMigrationChangesNoFile)
{
    const std::string missing = dir / "missing/classmover.dat";
    start(missing);
    // The failed read stops the start before the project dialog, so the error box is the one thing
    // shown. The form stays loaded and can still be used.
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, HasSubstr("cannot open " + missing));
    EXPECT_EQ(boxes[0].title, "Migration Script BM");
    EXPECT_EQ(boxes[0].icon, platform::MbIconError);
    EXPECT_TRUE(form->loaded());
    EXPECT_FALSE(form->ended());
    EXPECT_FALSE(form->baseRead());
    EXPECT_EQ(list("lst__Class").listCount(), 0);
    EXPECT_FALSE(form->infoForm()->visible());

    // Choosing a project does not need the base, so the lists fill even now. The migration is what
    // gets refused, with a single box in place of the final message.
    answers.push_back(choose(dir / "project.vbp"));
    click("cmd__vbpfile");
    ASSERT_EQ(list("lst__Class").listCount(), 6);
    const std::string order = readFile(dir / "cls/Order.cls");
    list("lst__Class").clickItem(3);
    boxes.clear();
    click("cmd__migration");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "classmover.dat could not be read: nothing was migrated");
    EXPECT_EQ(readFile(dir / "cls/Order.cls"), order);
    EXPECT_FALSE(fs::exists(dir / "cls/Order.bak"));
    // The name keeps its plain form, since parentheses stand for a class that was processed.
    EXPECT_EQ(list("lst__Class").list(3), "Order");
}

TEST_F(Window, AFailingSubIsReportedInTheOutputAndTheItemKeepsItsName)
{
    answers.push_back(choose(dir / "project.vbp"));
    start(fixture("classmover.dat"));
    ASSERT_EQ(list("lst__Class").listCount(), 6);
    // Guards the kill below: a pid of -1 would send the signal to every process the user may
    // signal.
    ASSERT_GT(form->perl()->pid(), 0);
    ::kill(form->perl()->pid(), SIGKILL);
    list("lst__Class").clickItem(1);
    list("lst__Class").clickItem(3, true);
    click("cmd__migration");
    EXPECT_THAT(items(list("lst__Class")), ElementsAre("Absolute", "Customer", "Helper", "Order", "Remote", "Spaced"));
    const std::vector<std::string> output = items(list("lst__perloutput"));
    // Two entries are selected and each reports its own failure, so the first one does not stop
    // the run. The final message still comes.
    EXPECT_EQ(std::count(output.begin(), output.end(), "script host ended"), 2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ready, see Perl Output !");
}

TEST_F(Window, ControlsAndLayout)
{
    answers.push_back(choose(dir / "project.vbp"));
    start(fixture("classmover.dat"));
    EXPECT_EQ(form->caption(), "Migration of BM Classes");
    const ListBox& classes = list("lst__Class");
    const ListBox& output = list("lst__perloutput");
    const Button& migration = form->get<Button>("cmd__migration");
    const Button& project = form->get<Button>("cmd__vbpfile");
    EXPECT_EQ(classes.multiSelect(), 2);
    // The list of paths is hidden but filled, entry by entry in step with the class names.
    EXPECT_FALSE(list("lst__Path").visible());
    EXPECT_EQ(migration.caption(), "Migration");
    EXPECT_EQ(project.caption(), "VB Project File");
    EXPECT_EQ(form->get<forms::Label>("lbl__perloutput").caption(), "Perl Output");
    // Positions are compared with each other and not with fixed numbers: the buttons stand to the
    // right of the classes with Migration on top, and the output lies below the classes and within
    // the form.
    EXPECT_LT(migration.top(), project.top());
    EXPECT_GE(migration.left(), classes.left() + classes.width());
    EXPECT_GE(output.top(), classes.top() + classes.height());
    EXPECT_LE(output.top() + output.height(), form->scaleHeight());
    const InfoForm& info = *form->infoForm();
    EXPECT_EQ(info.caption(), "Loading classmover.dat ...");
    EXPECT_NE(info.borderStyle(), 2);
    EXPECT_FALSE(info.minButton());
    EXPECT_FALSE(info.maxButton());
    EXPECT_TRUE(info.controls().empty());
    // The page shows the classes and never the hidden paths.
    const std::string page = forms::renderForm(*form);
    EXPECT_THAT(page, HasSubstr("Customer"));
    // The project label shows a path too, but that one ends in project.vbp, so this text could
    // come just from the hidden list.
    EXPECT_THAT(page, ::testing::Not(HasSubstr("cls/Order.cls")));
}

}  // namespace
}  // namespace qyx::classmover::test
