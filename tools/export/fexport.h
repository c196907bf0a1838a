// The SQL script generator's window: the source and destination, the target
// preset and the settings that shape the scripts, and the export itself,
// which writes "cretbls.sql", "drptbls.sql" and "vxexport.err".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/common_controls.h"
#include "forms/form.h"

namespace qyx::tools {

class FExport final : public forms::Form {
public:
    FExport();
    ~FExport() override;
    static std::shared_ptr<FExport> create();

    // The chosen entry of CPreset: its number into the settings.
    void applyPreset();
    // The Click of BExport.
    void doExport();

    enum class Outcome { NotRun, Completed, Aborted, NotStarted };
    // How the last export ended: ran to its end, aborted on the error path,
    // or could not start (source or destination).
    Outcome lastOutcome() const noexcept { return outcome_; }

    // The preset number of each entry of CPreset (its item data).
    std::vector<int>& presetNumbers() noexcept { return presetNumbers_; }
    // The 29 setting controls, in the order of the settings table.
    const std::vector<forms::Control*>& settingControls() const noexcept { return settings_; }

    forms::TextBox& TSrcDb;
    forms::CheckBox& CUseODBC;
    forms::TextBox& TDstPath;
    forms::ComboBox& CPreset;
    forms::Button& BExport;
    forms::Button& BExit;
    forms::TextBox& TActTable;
    forms::ProgressBar& PBTableProgress;

    forms::Frame& FDestination;
    forms::Frame& FDataTypes;
    forms::Frame& FFormats;
    forms::Frame& FMiscellaneous;
    forms::Frame& FGrants;

    forms::TextBox& TDateDataType;
    forms::TextBox& TTimeDataType;
    forms::TextBox& TTimestampDataType;
    forms::TextBox& TBooleanDataType;
    forms::TextBox& TFloatDataType;
    forms::TextBox& TBlobDataType;
    forms::TextBox& TCharDataType;
    forms::TextBox& TVarCharDataType;
    forms::TextBox& TDateFormat;
    forms::TextBox& TTimeFormat;
    forms::TextBox& TTimestampFormat;
    forms::TextBox& TTrueMap;
    forms::TextBox& TFalseMap;
    forms::TextBox& TPrecision;
    forms::TextBox& TScale;
    forms::CheckBox& CIgnoreDecimalPlaces;
    forms::TextBox& TMinVarCharLength;
    forms::TextBox& TStringQuoteCharacter;
    forms::TextBox& TTableOwner;
    forms::TextBox& TStatementSeparator;
    forms::TextBox& TIdentifierQuoteCharacter;
    forms::TextBox& TCommitAfter;
    forms::TextBox& TCommitStmt;
    forms::CheckBox& CIndexNameUnique;
    forms::TextBox& TIdentifierLength;
    forms::TextBox& TCommentStart;
    forms::TextBox& TCommentEnd;
    forms::TextBox& TPermissions;
    forms::TextBox& TToUsers;

private:
    void loadWindow();
    void layout();
    std::vector<int> presetNumbers_{0, 1, 2, 9, 3};
    std::vector<forms::Control*> settings_;
    Outcome outcome_ = Outcome::NotRun;
};

}  // namespace qyx::tools
