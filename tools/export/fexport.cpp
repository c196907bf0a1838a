/*
 * Builds the export window, remembers its two paths between runs and fills the target settings
 * from a preset table. The constructor creates the controls, gives them starting values, places
 * them and only then connects the handlers. Loading the window restores the paths and fills the
 * preset list, so a preset can be chosen only after that. A choice goes from list index through
 * presetNumbers_ to a table column, whose texts are written into the controls found by name. The
 * list settings_ then decides which controls are locked or opened together.
 */
#include "export/fexport.h"

#include <array>
#include <cstdlib>

#include "dataaccess/settings.h"
#include "platform/message_box.h"
#include "platform/utf8.h"

namespace qyx::tools {

using namespace forms;

namespace {

constexpr const char* application = "VKD";
constexpr const char* section = "VxExport";
// Passed as the fallback so that loadWindow can tell a value that was never stored from one stored
// as empty text.
constexpr const char* notFound = "NotFound";

// The 27 preset values of Generic (0), Informix (1), SQL Server (2) and
// Oracle (3), in the order of the controls below; check boxes are "0"/"1".
struct PresetRow {
    // Must equal the name given to add() in the constructor, because applyPreset looks the control
    // up by this text and uses the result at once.
    const char* control;
    // Indexed by preset number, not by position in the list: Oracle is entry 4 of the list but
    // column 3 here.
    std::array<const char*, 4> values;
};

// TTrueMap and TFalseMap have no row, so choosing a preset leaves both as they are; this is why 27
// rows face 29 setting controls.
const std::array<PresetRow, 27> presets{{
    {"TDateDataType", {"CHAR(10)", "CHAR(10)", "CHAR(10)", "VARCHAR2(10)"}},
    {"TTimeDataType", {"CHAR(8)", "CHAR(8)", "CHAR(8)", "VARCHAR2(8)"}},
    {"TTimestampDataType", {"CHAR(20)", "DATETIME YEAR TO SECOND", "DATETIME", "DATE"}},
    {"TBlobDataType", {"BYTE", "BYTE", "IMAGE", "LONG RAW"}},
    {"TBooleanDataType", {"CHAR(1)", "CHAR(1)", "CHAR(1)", "CHAR(1)"}},
    {"TIdentifierQuoteCharacter", {"", "", "", "\""}},
    {"TDateFormat", {"yyyy-mm-dd", "yyyy-mm-dd", "yyyy-mm-dd", "yyyy-mm-dd"}},
    {"TTimeFormat", {"hh:nn:ss", "hh:nn:ss", "hh:nn:ss", "hh:nn:ss"}},
    {"TTimestampFormat", {"yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:nn:ss"}},
    {"CIndexNameUnique", {"0", "1", "0", "1"}},
    {"TStatementSeparator", {";", ";", "", ";"}},
    {"TTableOwner", {"", "", "", ""}},
    {"TPermissions", {"ALL", "ALL", "ALL", "ALL"}},
    {"TToUsers", {"PUBLIC", "PUBLIC", "PUBLIC", "PUBLIC"}},
    {"TCommitAfter", {"100", "100", "100", "100"}},
    {"TCommitStmt", {"COMMIT WORK", "COMMIT WORK", "GO", "COMMIT WORK"}},
    {"TFloatDataType", {"FLOAT", "DECIMAL", "FLOAT", "NUMBER"}},
    {"CIgnoreDecimalPlaces", {"1", "0", "1", "0"}},
    {"TPrecision", {"", "18", "", "38"}},
    {"TScale", {"", "6", "", "6"}},
    {"TCommentStart", {"", "{", "/*", "/*"}},
    {"TCommentEnd", {"", "}", "*/", "*/"}},
    {"TCharDataType", {"CHAR", "CHAR", "CHAR", "CHAR"}},
    {"TVarCharDataType", {"", "VARCHAR", "VARCHAR", "VARCHAR2"}},
    {"TMinVarCharLength", {"4096", "20", "100", "20"}},
    {"TStringQuoteCharacter", {"'", "'", "'", "\""}},
    {"TIdentifierLength", {"18", "18", "30", "30"}},
}};

// Cuts a text box's text to `limit` characters whenever it changes.
void limit(TextBox& box, std::size_t most)
{
    // This takes the box's only onChange slot, so a limited box must not be given another handler
    // later, or the limit is lost. The reference captured is to the control itself and outlives
    // this call.
    box.onChange = [&box, most] {
        const std::string& text = box.text();
        // Counts characters rather than bytes, so with a limit of 1 a two-byte letter stays whole
        // while "ab" becomes "a". A text already cut passes the test, so a change raised by
        // setText here ends without another cut.
        if (platform::utf8CharCount(text) > most) box.setText(text.substr(0, platform::utf8PrefixChars(text, most)));
    };
}

}  // namespace

// Members are initialised in the order the header declares them, whatever the order written here.
// A frame must therefore be declared before the controls that name it as their container, as
// FDestination is before FDataTypes and FDataTypes before TDateDataType.
FExport::FExport()
    : Form("FExport", "KMX Universal Active SQL/X Script Generator"),
      TSrcDb(add<TextBox>("TSrcDb")),
      CUseODBC(add<CheckBox>("CUseODBC")),
      TDstPath(add<TextBox>("TDstPath")),
      CPreset(add<ComboBox>("CPreset")),
      BExport(add<Button>("BExport")),
      BExit(add<Button>("BExit")),
      TActTable(add<TextBox>("TActTable")),
      PBTableProgress(add<ProgressBar>("PBTableProgress")),
      FDestination(add<Frame>("FDestination")),
      FDataTypes(add<Frame>("FDataTypes", &FDestination)),
      FFormats(add<Frame>("FFormats", &FDestination)),
      FMiscellaneous(add<Frame>("FMiscellaneous", &FDestination)),
      FGrants(add<Frame>("FGrants", &FDestination)),
      TDateDataType(add<TextBox>("TDateDataType", &FDataTypes)),
      TTimeDataType(add<TextBox>("TTimeDataType", &FDataTypes)),
      TTimestampDataType(add<TextBox>("TTimestampDataType", &FDataTypes)),
      TBooleanDataType(add<TextBox>("TBooleanDataType", &FDataTypes)),
      TFloatDataType(add<TextBox>("TFloatDataType", &FDataTypes)),
      TBlobDataType(add<TextBox>("TBlobDataType", &FDataTypes)),
      TCharDataType(add<TextBox>("TCharDataType", &FDataTypes)),
      TVarCharDataType(add<TextBox>("TVarCharDataType", &FDataTypes)),
      TDateFormat(add<TextBox>("TDateFormat", &FFormats)),
      TTimeFormat(add<TextBox>("TTimeFormat", &FFormats)),
      TTimestampFormat(add<TextBox>("TTimestampFormat", &FFormats)),
      TTrueMap(add<TextBox>("TTrueMap", &FFormats)),
      TFalseMap(add<TextBox>("TFalseMap", &FFormats)),
      TPrecision(add<TextBox>("TPrecision", &FDataTypes)),
      TScale(add<TextBox>("TScale", &FDataTypes)),
      CIgnoreDecimalPlaces(add<CheckBox>("CIgnoreDecimalPlaces", &FDataTypes)),
      TMinVarCharLength(add<TextBox>("TMinVarCharLength", &FDataTypes)),
      TStringQuoteCharacter(add<TextBox>("TStringQuoteCharacter", &FMiscellaneous)),
      TTableOwner(add<TextBox>("TTableOwner", &FMiscellaneous)),
      TStatementSeparator(add<TextBox>("TStatementSeparator", &FMiscellaneous)),
      TIdentifierQuoteCharacter(add<TextBox>("TIdentifierQuoteCharacter", &FMiscellaneous)),
      TCommitAfter(add<TextBox>("TCommitAfter", &FMiscellaneous)),
      TCommitStmt(add<TextBox>("TCommitStmt", &FMiscellaneous)),
      CIndexNameUnique(add<CheckBox>("CIndexNameUnique", &FMiscellaneous)),
      TIdentifierLength(add<TextBox>("TIdentifierLength", &FMiscellaneous)),
      TCommentStart(add<TextBox>("TCommentStart", &FMiscellaneous)),
      TCommentEnd(add<TextBox>("TCommentEnd", &FMiscellaneous)),
      TPermissions(add<TextBox>("TPermissions", &FGrants)),
      TToUsers(add<TextBox>("TToUsers", &FGrants))
{
    // A fixed border and no maximise box.
    setBorderStyle(1);
    setMaxButton(false);
    // Locking, applyPreset and the command line's --set all work through this list. It may hold
    // only text boxes and check boxes, since its users tell just these two kinds apart before
    // casting.
    settings_ = {&TDateDataType,  &TTimeDataType,       &TTimestampDataType, &TBooleanDataType,
                 &TFloatDataType, &TBlobDataType,       &TCharDataType,      &TVarCharDataType,
                 &TDateFormat,    &TTimeFormat,         &TTimestampFormat,   &TTrueMap,
                 &TFalseMap,      &TPrecision,          &TScale,             &CIgnoreDecimalPlaces,
                 &TMinVarCharLength, &TStringQuoteCharacter, &TTableOwner,   &TStatementSeparator,
                 &TIdentifierQuoteCharacter, &TCommitAfter, &TCommitStmt,     &CIndexNameUnique,
                 &TIdentifierLength, &TCommentStart,     &TCommentEnd,        &TPermissions,
                 &TToUsers};

    CUseODBC.setCaption("Use ODBC");
    BExport.setCaption("Do Export");
    BExit.setCaption("Exit");
    TActTable.setLocked(true);
    CPreset.setStyle(2);
    FDestination.setCaption("Destination Specific");
    FDataTypes.setCaption("Data Types");
    FFormats.setCaption("Formats");
    FMiscellaneous.setCaption("Miscellaneous");
    FGrants.setCaption("Grants");
    CIgnoreDecimalPlaces.setCaption("Ignore decimalPlaces");
    CIndexNameUnique.setCaption("Make Index Names Unique");

    // The starting texts go in before the change handlers are connected further down, so they are
    // not saved over the paths stored by an earlier run.
    TSrcDb.setText("x:\\database\\demo.mdb");
    TDstPath.setText("c:\\temp");
    TDateDataType.setText("CHAR(10)");
    TTimeDataType.setText("CHAR(8)");
    TTimestampDataType.setText("CHAR(20)");
    TBooleanDataType.setText("CHAR(1)");
    TFloatDataType.setText("FLOAT");
    TBlobDataType.setText("BYTE");
    TCharDataType.setText("CHAR");
    // Written without dashes, unlike the table's columns; picking any of the four presets turns
    // this into yyyy-mm-dd, while Custom keeps it.
    TDateFormat.setText("yyyymmdd");
    TTimeFormat.setText("hh:nn:ss");
    TTimestampFormat.setText("yyyymmdd hh:nn:ss");
    // The single quotes belong to the value. As no preset touches the pair, they stay until edited
    // or set by name.
    TTrueMap.setText("'t'");
    TFalseMap.setText("'f'");
    CIgnoreDecimalPlaces.setValue(1);
    TStringQuoteCharacter.setText("'");
    TStatementSeparator.setText(";");
    TCommitAfter.setText("100");
    TCommitStmt.setText("COMMIT WORK");
    TIdentifierLength.setText("18");
    TPermissions.setText("ALL");
    TToUsers.setText("PUBLIC");

    // Editable before a preset is chosen: the quote, owner, commit interval,
    // unique index names, identifier length and comment settings.
    for (Control* c : settings_) {
        // Holds only until the first choice in CPreset; from then on applyPreset opens or closes
        // all the settings together, these seven included.
        const bool editable = c == &TStringQuoteCharacter || c == &TTableOwner || c == &TCommitAfter ||
                              c == &CIndexNameUnique || c == &TIdentifierLength || c == &TCommentStart ||
                              c == &TCommentEnd;
        // Text boxes are locked, while the check boxes are disabled instead.
        if (c->kind() == ControlKind::TextBox) static_cast<TextBox*>(c)->setLocked(!editable);
        else c->setEnabled(editable);
    }
    // Longer input is cut at the end: "123456" typed into TCommitAfter becomes "12345".
    limit(TIdentifierQuoteCharacter, 1);
    limit(TCommitAfter, 5);
    limit(TIdentifierLength, 5);
    limit(TCommentStart, 5);
    limit(TCommentEnd, 5);

    layout();

    // Both paths are stored at each change rather than on export, so they are kept even when no
    // export is run.
    TSrcDb.onChange = [this] { dataaccess::saveSetting(application, section, "source", TSrcDb.text()); };
    TDstPath.onChange = [this] { dataaccess::saveSetting(application, section, "destinationPath", TDstPath.text()); };
    CPreset.onClick = [this] { applyPreset(); };
    BExport.onClick = [this] { doExport(); };
    BExit.onClick = [this] { unload(); };
    // CPreset stays empty until this has run, so code that drives the window must load it before
    // looking for an entry.
    onLoad = [this] { loadWindow(); };
}

FExport::~FExport() = default;

std::shared_ptr<FExport> FExport::create() { return std::make_shared<FExport>(); }

void FExport::layout()
{
    // Positions below are relative to each control's container, which is why the frames inside
    // FDestination start again near its corner.
    setSize(10200, 7800);
    auto labelFor = [this](Control& c, const char* text, int left, int top, int width) {
        // The label goes into the same container as its control, so one set of coordinates serves
        // both.
        Label& l = add<Label>("L" + c.name(), c.container());
        l.setCaption(text);
        l.move(left, top, width, 255);
    };
    labelFor(TSrcDb, "Source Database / DSN (ODBC):", 120, 120, 2600);
    TSrcDb.move(2760, 120, 4800, 315);
    CUseODBC.move(7680, 120, 1800, 315);
    labelFor(TDstPath, "Destination Path:", 120, 510, 2600);
    TDstPath.move(2760, 510, 4800, 315);
    labelFor(CPreset, "Dest. Specific Preset", 120, 900, 2600);
    CPreset.move(2760, 900, 2400, 315);
    FDestination.move(120, 1320, 9840, 4800);
    FDataTypes.move(120, 240, 4800, 2520);
    FFormats.move(5040, 240, 4680, 2520);
    FMiscellaneous.move(120, 2820, 7200, 1860);
    FGrants.move(7440, 2820, 2280, 1860);

    const std::array<std::pair<TextBox*, const char*>, 8> types{{{&TDateDataType, "Date"},
                                                                  {&TTimeDataType, "Time"},
                                                                  {&TTimestampDataType, "Timestamp"},
                                                                  {&TBooleanDataType, "Boolean Data Type"},
                                                                  {&TFloatDataType, "Float"},
                                                                  {&TBlobDataType, "BLOB"},
                                                                  {&TCharDataType, "Character (fixed)"},
                                                                  {&TVarCharDataType, "Variable length"}}};
    int top = 240;
    // Eight rows, 270 apart, run from 240 to 2130; the last box ends at 2385, inside the frame's
    // height of 2520.
    for (auto [box, text] : types) {
        labelFor(*box, text, 120, top, 1500);
        box->move(1680, top, 1320, 255);
        top += 270;
    }
    // The second column starts at 3060, just past the boxes on the left, which end at 1680 + 1320
    // = 3000.
    labelFor(TPrecision, "Precision", 3060, 240, 900);
    TPrecision.move(3960, 240, 720, 255);
    labelFor(TScale, "Scale", 3060, 510, 900);
    TScale.move(3960, 510, 720, 255);
    CIgnoreDecimalPlaces.move(3060, 780, 1680, 255);
    labelFor(TMinVarCharLength, "Use variable length if length >", 3060, 1080, 1680);
    TMinVarCharLength.move(3060, 1350, 720, 255);

    const std::array<std::pair<TextBox*, const char*>, 5> formats{{{&TDateFormat, "Date"},
                                                                    {&TTimeFormat, "Time"},
                                                                    {&TTimestampFormat, "Timestamp"},
                                                                    {&TTrueMap, "True maps to"},
                                                                    {&TFalseMap, "False maps to"}}};
    top = 240;
    for (auto [box, text] : formats) {
        labelFor(*box, text, 120, top, 1500);
        box->move(1680, top, 2400, 255);
        top += 300;
    }

    const std::array<std::pair<TextBox*, const char*>, 9> misc{
        {{&TStringQuoteCharacter, "String Quote Character"},
         {&TTableOwner, "Table Owner"},
         {&TStatementSeparator, "Statement Separator"},
         {&TIdentifierQuoteCharacter, "Identifier Quote Character"},
         {&TCommitAfter, "Commit after (stmt)"},
         {&TCommitStmt, "Commit statement"},
         {&TIdentifierLength, "Max. Identifier Length"},
         {&TCommentStart, "Comment Start"},
         {&TCommentEnd, "End"}}};
    top = 240;
    int left = 120;
    for (auto [box, text] : misc) {
        labelFor(*box, text, left, top, 2160);
        box->move(left + 2220, top, 1080, 255);
        top += 270;
        // Five rows fit the first column, at 240, 510, 780, 1050 and 1320; the next top would be
        // 1590, so the remaining four start over at 240 in the second column.
        if (top > 1440) {
            top = 240;
            left = 3600;
        }
    }
    // Sits under the second column, whose fourth box ends at 1305. A tenth entry in the list above
    // would reach from 1320 to 1575 and overlap it.
    CIndexNameUnique.move(3600, 1500, 2400, 255);

    labelFor(TPermissions, "Permissions", 120, 240, 1000);
    TPermissions.move(1140, 240, 1020, 255);
    labelFor(TToUsers, "To Users", 120, 540, 1000);
    TToUsers.move(1140, 540, 1020, 255);

    BExport.move(120, 6300, 1500, 375);
    BExit.move(1740, 6300, 1500, 375);
    TActTable.move(3360, 6300, 4200, 315);
    Label& progress = add<Label>("LPBTableProgress");
    progress.setCaption("Progress");
    progress.move(3360, 6720, 900, 255);
    PBTableProgress.move(4320, 6720, 5640, 255);
}

void FExport::loadWindow()
{
    const std::string source = dataaccess::getSetting(application, section, "source", notFound);
    // A source stored as empty text counts as found and empties the box; only a missing one leaves
    // the starting text.
    if (source != notFound) TSrcDb.setText(source);
    std::string destination = dataaccess::getSetting(application, section, "destinationPath", notFound);
    // Unlike the source, an empty destination is treated as missing and replaced by a temporary
    // folder.
    if (destination == notFound || destination.empty()) {
        // TMPDIR is this system's name for the temporary folder.
        destination.clear();
        // The first variable that is set and not empty wins, so TMP goes before TEMP. If none
        // qualifies, the box keeps its starting path.
        for (const char* name : {"TMP", "TEMP", "TMPDIR"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && *value != '\0') {
                destination = value;
                break;
            }
        }
    }
    if (!destination.empty()) {
        // When the box already holds this very text, setting it again changes nothing and onChange
        // can't be counted on to store it, so it is saved here directly.
        if (destination == TDstPath.text()) dataaccess::saveSetting(application, section, "destinationPath", destination);
        TDstPath.setText(destination);
    }
    // Emptied first so that loading twice doesn't double the entries.
    CPreset.clear();
    // The order must match presetNumbers_ {0, 1, 2, 9, 3}: Custom, at index 3, has number 9 and
    // Oracle, at index 4, has number 3.
    for (const char* entry : {"Generic", "Informix", "SQL Server", "Custom", "Oracle"}) CPreset.addItem(entry);
}

void FExport::applyPreset()
{
    const int index = CPreset.listIndex();
    // Without a selection, or with more entries than numbers, the settings and their locks stay
    // untouched.
    if (index < 0 || index >= static_cast<int>(presetNumbers_.size())) return;
    // Choosing Oracle gives index 4, number 3 and so the last column: TDateDataType becomes
    // VARCHAR2(10) and TPrecision 38.
    const int number = presetNumbers_[static_cast<std::size_t>(index)];
    // Number 9 skips the table, so Custom starts from whatever the controls hold: Informix
    // followed by Custom gives Informix values open to editing.
    if (number >= 0 && number <= 3) {
        for (const PresetRow& row : presets) {
            Control* c = find(row.control);
            const std::string value = row.values[static_cast<std::size_t>(number)];
            if (c->kind() == ControlKind::CheckBox) static_cast<CheckBox*>(c)->setValue(value == "1" ? 1 : 0);
            else static_cast<TextBox*>(c)->setText(value);
        }
    } else if (number != 9) {
        // Reached only if a caller has put another number into the vector through presetNumbers();
        // the locks are then left as they were.
        platform::messageBox("Unexpected value in Combo", "ABORT", platform::MbOk, platform::MbIconError, platform::IdOk);
        return;
    }
    // Decided by the entry's text, not its number, so renaming "Custom" in loadWindow requires the
    // same change here.
    const bool editable = CPreset.text() == "Custom";
    for (Control* c : settings_) {
        if (c->kind() == ControlKind::TextBox) static_cast<TextBox*>(c)->setLocked(!editable);
        else c->setEnabled(editable);
    }
}

}  // namespace qyx::tools
