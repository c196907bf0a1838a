/*
 * Checks the export window through its controls without showing it: the values it starts with,
 * what it stores between runs, and how a preset fills and locks the settings. Loading reads stored
 * settings and the environment, so each test sets up its sandbox, and any variables it depends on,
 * before it creates the window. Presets are chosen by their text in the list, and the results are
 * then read back from the controls.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "dataaccess/settings.h"
#include "export/export_support.h"

namespace qyx::test {
namespace {

using tools::FExport;

// TMP and TEMP are both set to different paths, so the result also shows that TMP is asked first.
TEST(ExportWindow, FirstRunShowsTheDefaultSourceAndStoresTmpAsDestination)
{
    ToolSandbox box;
    ScopedEnv tmp("TMP", "/tmp/from-tmp");
    ScopedEnv temp("TEMP", "/tmp/from-temp");
    auto w = exportWindow();
    EXPECT_EQ(w->caption(), "KMX Universal Active SQL/X Script Generator");
    EXPECT_EQ(w->borderStyle(), 1) << "a fixed border";
    EXPECT_FALSE(w->maxButton());
    EXPECT_EQ(w->TSrcDb.text(), "x:\\database\\demo.mdb");
    EXPECT_EQ(w->TDstPath.text(), "/tmp/from-tmp");
    EXPECT_EQ(dataaccess::getSetting("VKD", "VxExport", "destinationPath", "NotFound"), "/tmp/from-tmp");
    // "NotFound" is the default handed in and comes back when nothing is stored. The destination
    // taken from the environment is stored at once, while the default source is only shown.
    EXPECT_EQ(dataaccess::getSetting("VKD", "VxExport", "source", "NotFound"), "NotFound");
    EXPECT_EQ(w->CPreset.listIndex(), -1);
    ASSERT_EQ(w->CPreset.listCount(), 5);
    const std::vector<std::string> entries{"Generic", "Informix", "SQL Server", "Custom", "Oracle"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w->CPreset.list(i), entries[static_cast<std::size_t>(i)]);
    // The numbers run parallel to the list entries and are not their positions: Custom, at index
    // 3, has number 9, and Oracle, at index 4, has number 3. Code that handles a choice has to go
    // through this table.
    EXPECT_EQ(w->presetNumbers(), (std::vector<int>{0, 1, 2, 9, 3}));
}

TEST(ExportWindow, ControlsCarryTheirCaptionsAndLabels)
{
    ToolSandbox box;
    auto w = exportWindow();
    // A control, then its caption (buttons, check boxes, frames) or the
    // caption of its label "L" + name.
    const std::vector<std::pair<std::string, std::string>> captions{
        {"CUseODBC", "Use ODBC"},
        {"BExport", "Do Export"},
        {"BExit", "Exit"},
        {"FDestination", "Destination Specific"},
        {"FDataTypes", "Data Types"},
        {"FFormats", "Formats"},
        {"FMiscellaneous", "Miscellaneous"},
        {"FGrants", "Grants"},
        {"CIgnoreDecimalPlaces", "Ignore decimalPlaces"},
        {"CIndexNameUnique", "Make Index Names Unique"},
        {"LTSrcDb", "Source Database / DSN (ODBC):"},
        {"LTDstPath", "Destination Path:"},
        {"LCPreset", "Dest. Specific Preset"},
        {"LPBTableProgress", "Progress"},
        {"LTDateDataType", "Date"},
        {"LTTimeDataType", "Time"},
        {"LTTimestampDataType", "Timestamp"},
        {"LTBooleanDataType", "Boolean Data Type"},
        {"LTFloatDataType", "Float"},
        {"LTBlobDataType", "BLOB"},
        {"LTCharDataType", "Character (fixed)"},
        {"LTVarCharDataType", "Variable length"},
        {"LTDateFormat", "Date"},
        {"LTTimeFormat", "Time"},
        {"LTTimestampFormat", "Timestamp"},
        {"LTTrueMap", "True maps to"},
        {"LTFalseMap", "False maps to"},
        {"LTPrecision", "Precision"},
        {"LTScale", "Scale"},
        {"LTMinVarCharLength", "Use variable length if length >"},
        {"LTStringQuoteCharacter", "String Quote Character"},
        {"LTTableOwner", "Table Owner"},
        {"LTStatementSeparator", "Statement Separator"},
        {"LTIdentifierQuoteCharacter", "Identifier Quote Character"},
        {"LTCommitAfter", "Commit after (stmt)"},
        {"LTCommitStmt", "Commit statement"},
        {"LTIdentifierLength", "Max. Identifier Length"},
        {"LTCommentStart", "Comment Start"},
        {"LTCommentEnd", "End"},
        {"LTPermissions", "Permissions"},
        {"LTToUsers", "To Users"},
    };
    for (const auto& [name, caption] : captions) {
        forms::Control* c = w->find(name);
        // Stops the test on an unknown name, since the next line reads through the pointer.
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->caption(), caption) << name;
    }
    EXPECT_TRUE(w->TActTable.locked());
    EXPECT_EQ(w->CPreset.style(), 2);
}

// An empty variable counts as not set. In the first case TMPDIR has a value too, but TEMP comes
// before it; in the last case all three are empty and the built-in path remains.
TEST(ExportWindow, DestinationFallsBackFromTmpToTempToTmpdirToTheInitialValue)
{
    struct Case {
        const char *tmp, *temp, *tmpdir, *expected;
    };
    for (const Case& c : {Case{"", "/t/temp", "/t/dir", "/t/temp"}, Case{"", "", "/t/dir", "/t/dir"},
                          Case{"", "", "", "c:\\temp"}}) {
        // Each case needs a sandbox of its own. Loading stores the destination it found, and the
        // next window would read that back instead of looking at the variables.
        ToolSandbox box;
        ScopedEnv a("TMP", c.tmp), b("TEMP", c.temp), d("TMPDIR", c.tmpdir);
        auto w = exportWindow();
        EXPECT_EQ(w->TDstPath.text(), c.expected);
    }
}

TEST(ExportWindow, StoredSettingsComeBackAndEveryChangeIsStored)
{
    ToolSandbox box;
    ScopedEnv tmp("TMP", "/tmp/x");
    {
        // The first window is gone before the second is created, and nothing in between asks for a
        // save, so the texts must have been stored when they were set.
        auto w = exportWindow();
        w->TSrcDb.setText("/data/a.mdb");
        w->TDstPath.setText("/out");
    }
    auto w = exportWindow();
    EXPECT_EQ(w->TSrcDb.text(), "/data/a.mdb");
    // TMP still holds another path, so this also shows that a stored destination comes before the
    // environment.
    EXPECT_EQ(w->TDstPath.text(), "/out");
}

TEST(ExportWindow, OnlyTheSevenSettingsAreEditableBeforeAPreset)
{
    ToolSandbox box;
    auto w = exportWindow();
    // The index name setting is the one check box among the seven; the others are text boxes.
    const std::set<std::string> editable{"TStringQuoteCharacter", "TTableOwner",   "TCommitAfter", "CIndexNameUnique",
                                         "TIdentifierLength",     "TCommentStart", "TCommentEnd"};
    ASSERT_EQ(w->settingControls().size(), 29u);
    for (forms::Control* c : w->settingControls()) {
        // A text box is closed by locking it, the other controls by disabling them, so "open" has
        // to be read differently for each kind.
        const bool open = c->kind() == forms::ControlKind::TextBox ? !static_cast<forms::TextBox*>(c)->locked() : c->enabled();
        // Compares in both directions: the seven must be open and the remaining 22 of the 29
        // closed.
        EXPECT_EQ(open, editable.count(c->name()) == 1) << c->name();
    }
    EXPECT_EQ(w->TMinVarCharLength.text(), "");
    EXPECT_EQ(w->CIgnoreDecimalPlaces.value(), 1);
    EXPECT_EQ(w->TTimestampFormat.text(), "yyyymmdd hh:nn:ss");
}

TEST(ExportWindow, LimitedSettingsKeepTheirFirstCharacters)
{
    ToolSandbox box;
    auto w = exportWindow();
    // This box is locked before a preset is chosen, yet a text set from code is taken. The limit
    // cuts it to its first character instead of refusing it.
    w->TIdentifierQuoteCharacter.setText("\"\"");
    w->TCommitAfter.setText("1234567");
    w->TCommentStart.setText("/*****");
    EXPECT_EQ(w->TIdentifierQuoteCharacter.text(), "\"");
    // Five characters fit, so "1234567" loses its last two; the comment start below has six and
    // loses one.
    EXPECT_EQ(w->TCommitAfter.text(), "12345");
    EXPECT_EQ(w->TCommentStart.text(), "/****");
}

// Gives a check box as its number in text form, so that both kinds can be compared with the
// strings of one table. Any other control is treated as a text box, so the name must be that of an
// existing check box or text box.
std::string settingText(FExport& w, const std::string& name)
{
    forms::Control* c = w.find(name);
    if (c->kind() == forms::ControlKind::CheckBox) return std::to_string(static_cast<forms::CheckBox*>(c)->value());
    return static_cast<forms::TextBox*>(c)->text();
}

// Goes through the four presets that write values; Custom has a test of its own. Each row of the
// table gives a control and its text under each preset, with empty strings for settings the preset
// clears.
TEST(ExportWindow, EachPresetWritesItsValuesAndLocksAllSettings)
{
    // setting, Generic, Informix, SQL Server, Oracle
    const std::vector<std::array<std::string, 5>> table{
        {"TDateDataType", "CHAR(10)", "CHAR(10)", "CHAR(10)", "VARCHAR2(10)"},
        {"TTimeDataType", "CHAR(8)", "CHAR(8)", "CHAR(8)", "VARCHAR2(8)"},
        {"TTimestampDataType", "CHAR(20)", "DATETIME YEAR TO SECOND", "DATETIME", "DATE"},
        {"TBlobDataType", "BYTE", "BYTE", "IMAGE", "LONG RAW"},
        {"TBooleanDataType", "CHAR(1)", "CHAR(1)", "CHAR(1)", "CHAR(1)"},
        {"TIdentifierQuoteCharacter", "", "", "", "\""},
        {"TDateFormat", "yyyy-mm-dd", "yyyy-mm-dd", "yyyy-mm-dd", "yyyy-mm-dd"},
        {"TTimeFormat", "hh:nn:ss", "hh:nn:ss", "hh:nn:ss", "hh:nn:ss"},
        {"TTimestampFormat", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn:ss"},
        {"CIndexNameUnique", "0", "1", "0", "1"},
        {"TStatementSeparator", ";", ";", "", ";"},
        {"TTableOwner", "", "", "", ""},
        {"TPermissions", "ALL", "ALL", "ALL", "ALL"},
        {"TToUsers", "PUBLIC", "PUBLIC", "PUBLIC", "PUBLIC"},
        {"TCommitAfter", "100", "100", "100", "100"},
        {"TCommitStmt", "COMMIT WORK", "COMMIT WORK", "GO", "COMMIT WORK"},
        {"TFloatDataType", "FLOAT", "DECIMAL", "FLOAT", "NUMBER"},
        {"CIgnoreDecimalPlaces", "1", "0", "1", "0"},
        {"TPrecision", "", "18", "", "38"},
        {"TScale", "", "6", "", "6"},
        {"TCommentStart", "", "{", "/*", "/*"},
        {"TCommentEnd", "", "}", "*/", "*/"},
        {"TCharDataType", "CHAR", "CHAR", "CHAR", "CHAR"},
        {"TVarCharDataType", "", "VARCHAR", "VARCHAR", "VARCHAR2"},
        {"TMinVarCharLength", "4096", "20", "100", "20"},
        {"TStringQuoteCharacter", "'", "'", "'", "\""},
        {"TIdentifierLength", "18", "18", "30", "30"},
    };
    // Two fewer than the 29 setting controls: TTrueMap, for one, has no row, so its value after a
    // preset is not compared.
    ASSERT_EQ(table.size(), 27u);
    ToolSandbox box;
    const std::vector<std::string> presets{"Generic", "Informix", "SQL Server", "Oracle"};
    for (std::size_t p = 0; p < presets.size(); ++p) {
        // A new window for each preset, so that values written by the one before can not pass for
        // its own.
        auto w = exportWindow();
        // Start from values no preset has, so every one is seen written.
        for (forms::Control* c : w->settingControls()) {
            // One character fits even the box that is limited to one. Check boxes keep their
            // initial state here.
            if (c->kind() == forms::ControlKind::TextBox) static_cast<forms::TextBox*>(c)->setText("x");
        }
        w->TTrueMap.setText("'t'");
        choosePreset(*w, presets[p]);
        // Column 0 is the name of the control, so preset p stands in column p + 1: for Informix, p
        // is 1 and its values are in column 2.
        for (const auto& row : table) EXPECT_EQ(settingText(*w, row[0]), row[p + 1]) << presets[p] << " " << row[0];
        for (forms::Control* c : w->settingControls()) {
            const bool open =
                c->kind() == forms::ControlKind::TextBox ? !static_cast<forms::TextBox*>(c)->locked() : c->enabled();
            // Applies to all 29 settings, also to the seven that were open before a preset was
            // chosen.
            EXPECT_FALSE(open) << presets[p] << " " << c->name();
        }
    }
}

// Custom writes no values of its own; it opens the settings as they stand. Oracle goes first
// because several of its values, such as VARCHAR2(10), appear in no other preset and so can be
// recognised afterwards.
TEST(ExportWindow, CustomAfterOracleKeepsItsValuesAndOpensAllSettings)
{
    ToolSandbox box;
    auto w = exportWindow();
    choosePreset(*w, "Oracle");
    choosePreset(*w, "Custom");
    EXPECT_EQ(w->TDateDataType.text(), "VARCHAR2(10)");
    EXPECT_EQ(w->TIdentifierQuoteCharacter.text(), "\"");
    EXPECT_EQ(w->CIndexNameUnique.value(), 1);
    for (forms::Control* c : w->settingControls()) {
        const bool open = c->kind() == forms::ControlKind::TextBox ? !static_cast<forms::TextBox*>(c)->locked() : c->enabled();
        EXPECT_TRUE(open) << c->name();
    }
    // Leaving Custom has to close the settings again, both the locked text boxes and the disabled
    // check boxes.
    choosePreset(*w, "Generic");
    EXPECT_TRUE(w->TTrueMap.locked());
    EXPECT_FALSE(w->CIndexNameUnique.enabled());
}

TEST(ExportWindow, AnUnknownPresetNumberStopsWithAnAbortBox)
{
    ToolSandbox box;
    ScriptedBoxes boxes;
    auto w = exportWindow();
    // presetNumbers gives access to the window's own table. Index 1 belongs to Informix, and 7 is
    // the number of no preset, so choosing Informix now leads to a number the window does not
    // know.
    w->presetNumbers()[1] = 7;
    choosePreset(*w, "Informix");
    // Exactly one box is shown. No answer is queued, so it is answered with OK.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "Unexpected value in Combo");
    EXPECT_EQ(boxes.seen[0].title, "ABORT");
    EXPECT_EQ(boxes.seen[0].icon, platform::MbIconError);
    // Informix would have written DECIMAL, so no preset value has arrived.
    EXPECT_EQ(w->TFloatDataType.text(), "FLOAT");
    EXPECT_TRUE(w->TTrueMap.locked());
    // The locks are as they were before any choice: a preset would have locked this box, and
    // Custom would have opened the one above.
    EXPECT_FALSE(w->TCommitAfter.locked());
}

}  // namespace
}  // namespace qyx::test
