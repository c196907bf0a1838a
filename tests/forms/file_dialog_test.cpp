// The file-open dialog, driven through the model while it waits.
#include "forms/file_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include <stdlib.h>

#include "forms/render.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"

using namespace qyx::forms;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;

// showOpen does not return until the dialog ends, so a test queues its steps first and a timer
// plays them while the call waits. A step list must therefore end by closing the dialog, or
// showOpen would go on waiting.
class FileDialogTest : public ::testing::Test {
protected:
    using Step = std::function<void(FileDialogWindow&)>;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qyx-filedialog-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so it needs the writable
        // buffer and dir is taken from it afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir + "/b<sub>");
        fs::create_directories(dir + "/.hiddenfolder");
        // The names cover an extension in capitals, a type the filter drops, a hidden file, markup
        // characters and a byte that is no valid UTF-8. The last one lies in the subfolder, which
        // must exist by now.
        for (const char* name : {"a.vbp", "B.VBP", "c.txt", ".hidden.vbp", "x&<y>.vbp", "\xff.vbp", "b<sub>/inner.vbp"})
            std::ofstream(dir + "/" + name) << "x";
        // Message boxes are recorded and answered with OK at once, so no test stops at one. The
        // earlier answerer is kept for TearDown to put back.
        previous = qyx::platform::setMessageBoxAnswerer([this](const qyx::platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            return static_cast<int>(qyx::platform::IdOk);
        });
        // Each pass of the loop while the dialog waits runs the next step.
        timer = qyx::platform::addTimer(2, [this] {
            FileDialogWindow* w = dialog.window();
            // The timer also ticks before the dialog is up and after it has gone; such passes must
            // not use up a step.
            if (w == nullptr || !w->visible() || steps.empty()) return;
            // The step is copied and taken off the queue before it runs, so it stays alive while
            // it works and cannot be run a second time if it lets the loop turn.
            const Step step = steps.front();
            steps.pop_front();
            step(*w);
        });
    }
    void TearDown() override
    {
        // The timer and the answerer both capture this, so they are taken out before the fixture's
        // members go.
        qyx::platform::removeTimer(timer);
        qyx::platform::setMessageBoxAnswerer(previous);
        fs::remove_all(dir);
    }

    static std::vector<std::string> listed(FileDialogWindow& w)
    {
        std::vector<std::string> out;
        const ListBox& list = w.get<ListBox>("lstFiles");
        for (int i = 0; i < list.listCount(); ++i) out.push_back(list.list(i));
        return out;
    }
    // Gives -1 when the text is not listed, so a missing name reaches clickItem as an invalid
    // index.
    static int indexOf(FileDialogWindow& w, const std::string& text)
    {
        const auto all = listed(w);
        const auto found = std::find(all.begin(), all.end(), text);
        return found == all.end() ? -1 : static_cast<int>(found - all.begin());
    }
    // The index is looked up when the step runs, not when it is queued, because earlier steps may
    // have changed the folder or the filter and with it the list.
    static Step clickItem(const std::string& text)
    {
        return [text](FileDialogWindow& w) { w.get<ListBox>("lstFiles").clickItem(indexOf(w, text)); };
    }
    static Step click(const char* button)
    {
        return [button](FileDialogWindow& w) { w.get<Button>(button).click(); };
    }
    static Step type(const std::string& name)
    {
        return [name](FileDialogWindow& w) { w.get<TextBox>("txtFileName").setText(name); };
    }

    std::string dir;
    FileDialog dialog;
    std::deque<Step> steps;
    std::vector<qyx::platform::MessageBoxRequest> boxes;
    qyx::platform::MessageBoxAnswerer previous;
    qyx::platform::TimerId timer = 0;
};

TEST_F(FileDialogTest, ListsFoldersThenMatchingFilesAndAnswersTheChosenPath)
{
    dialog.setDialogTitle("Pick one");
    dialog.setFilter("Projects  (*.vbp)|*.vbp|All Files  (*.*)|*.*");
    dialog.setInitDir(dir);
    dialog.setFlags(FileDialog::FileMustExist | FileDialog::HideReadOnly);
    std::vector<std::string> first, all, inner;
    std::string page, caption;
    bool readOnlyBox = true;
    // The first step reads the list under the *.vbp filter, then picks the second filter and reads
    // it again in the same pass, so the list has to be refilled by setListIndex itself. Clicking a
    // folder enters it and ../ leads back before the file is chosen.
    steps = {
        [&](FileDialogWindow& w) {
            first = listed(w);
            page = renderForm(w);
            caption = w.caption();
            readOnlyBox = w.get<CheckBox>("chkReadOnly").visible();
            w.get<ComboBox>("cboFilter").setListIndex(1);
            all = listed(w);
        },
        clickItem("b<sub>/"),
        [&](FileDialogWindow& w) { inner = listed(w); },
        clickItem("../"),
        clickItem("x&<y>.vbp"),
        click("cmdOpen"),
    };
    EXPECT_EQ(dialog.showOpen(), dir + "/x&<y>.vbp");
    EXPECT_EQ(dialog.fileName(), dir + "/x&<y>.vbp");
    // The window exists only while showOpen waits.
    EXPECT_EQ(dialog.window(), nullptr);
    EXPECT_EQ(caption, "Pick one");
    EXPECT_FALSE(readOnlyBox);
    // The parent entry and folders come before the files, which are in byte order: capital B sorts
    // before small a, and \xff comes last. The pattern matches without regard to case, and names
    // starting with a dot are left out.
    EXPECT_THAT(first, ElementsAre("../", "b<sub>/", "B.VBP", "a.vbp", "x&<y>.vbp", "\xff.vbp"));
    EXPECT_THAT(all, ElementsAre("../", "b<sub>/", "B.VBP", "a.vbp", "c.txt", "x&<y>.vbp", "\xff.vbp"));
    EXPECT_THAT(inner, ElementsAre("../", "inner.vbp"));
    // Names reach the page escaped, bytes that are no UTF-8 replaced.
    EXPECT_THAT(page, HasSubstr("x&amp;&lt;y&gt;.vbp"));
    EXPECT_THAT(page, HasSubstr("b&lt;sub&gt;/"));
    EXPECT_THAT(page, HasSubstr("\xEF\xBF\xBD.vbp"));
    EXPECT_THAT(page, ::testing::Not(HasSubstr("<sub>")));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileDialogTest, TheRealNameOfAnEntryIsAnsweredNotItsShownText)
{
    dialog.setFilter("All  (*.*)|*.*");
    dialog.setInitDir(dir);
    steps = {clickItem("\xff.vbp"), click("cmdOpen")};
    // The page shows a replacement character for the bad byte, but the path must carry the byte
    // itself or it would name no file on disk.
    EXPECT_EQ(dialog.showOpen(), dir + "/\xff.vbp");
}

TEST_F(FileDialogTest, CancellingOrClosingAnswersEmpty)
{
    dialog.setFileName("a.vbp");
    std::string shownDir;
    steps = {[&](FileDialogWindow& w) { shownDir = w.directory(); }, click("cmdCancel")};
    // Cancelling also clears the name set beforehand, so fileName does not hand back the old a.vbp
    // as if it had been chosen.
    EXPECT_EQ(dialog.showOpen(), "");
    EXPECT_EQ(shownDir, fs::current_path().string()) << "no folder given: the current one";
    EXPECT_EQ(dialog.fileName(), "");
    // Unloading the window ends the wait just as Cancel does, and the typed name is dropped.
    steps = {type("a.vbp"), [](FileDialogWindow& w) { w.unload(); }};
    EXPECT_EQ(dialog.showOpen(), "");
}

TEST_F(FileDialogTest, AFileThatMustExistKeepsTheDialogOpen)
{
    dialog.setInitDir(dir);
    dialog.setFlags(FileDialog::FileMustExist);
    bool stillShown = false;
    // The first Open is refused with a warning and leaves the dialog up. The third step can only
    // run because of that, and it types a full path, which is taken as it stands and not joined to
    // the shown folder.
    steps = {type("nothere.vbp"), click("cmdOpen"),
             [&](FileDialogWindow& w) {
                 stillShown = w.visible();
                 w.get<TextBox>("txtFileName").setText(dir + "/a.vbp");
             },
             click("cmdOpen")};
    EXPECT_EQ(dialog.showOpen(), dir + "/a.vbp");
    EXPECT_TRUE(stillShown);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text, HasSubstr("nothere.vbp"));
    EXPECT_EQ(boxes[0].icon, qyx::platform::MbIconWarning);

    // Without the flag a new name is answered; a folder's name opens it.
    dialog.setFlags(0);
    std::string shownDir;
    // Open on a folder's name moves into that folder instead of answering, so the next typed name
    // is joined to dir/b<sub>. The file new.vbp does not exist, which is allowed with the flags at
    // 0.
    steps = {type("b<sub>"), click("cmdOpen"), [&](FileDialogWindow& w) { shownDir = w.directory(); },
             type("new.vbp"), click("cmdOpen")};
    EXPECT_EQ(dialog.showOpen(), dir + "/b<sub>/new.vbp");
    EXPECT_EQ(shownDir, dir + "/b<sub>");
}

TEST_F(FileDialogTest, StartsInTheInitialFilesFolderWithItsName)
{
    // No initial folder is set here: the path is split, its folder part deciding where the dialog
    // starts and its last part filling the name box.
    dialog.setFileName(dir + "/b<sub>/inner.vbp");
    dialog.setFlags(FileDialog::FileMustExist);
    std::string shownDir, name;
    bool readOnlyBox = false;
    steps = {[&](FileDialogWindow& w) {
                 shownDir = w.directory();
                 name = w.get<TextBox>("txtFileName").text();
                 readOnlyBox = w.get<CheckBox>("chkReadOnly").visible();
                 w.get<CheckBox>("chkReadOnly").click();
             },
             click("cmdOpen")};
    EXPECT_EQ(dialog.showOpen(), dir + "/b<sub>/inner.vbp");
    EXPECT_EQ(shownDir, dir + "/b<sub>");
    EXPECT_EQ(name, "inner.vbp");
    EXPECT_TRUE(readOnlyBox);
    // The box is shown because HideReadOnly is not set, and its tick comes back as a bit added to
    // the flags.
    EXPECT_TRUE(dialog.flags() & FileDialog::ReadOnly);
}

}  // namespace
