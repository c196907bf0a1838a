// The one table of the registry keys and values the business layer reads or
// writes, with their kinds and defaults. The layer's keys lie below
// HKEY_LOCAL_MACHINE "SOFTWARE\Torvenik Quellmar\Brevanta 1.0": the layer
// key, the general key, the product key and the application key (the last
// two come from ApplicationInfo).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

inline constexpr std::string_view layerBaseKey = "SOFTWARE\\Torvenik Quellmar\\Brevanta 1.0";
inline constexpr std::string_view layerKey = "KMX Environment\\BM Layer";
inline constexpr std::string_view generalKey = "KMX Environment\\General";
// The product key is this, a backslash and the product name.
inline constexpr std::string_view productsKey = "KMX Products";

// The keys of the application log's registry routines.
inline constexpr std::string_view eventLogKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
inline constexpr std::string_view computerNameKey = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName";
// Below HKEY_CURRENT_USER: the locale of the default-language lookup.
inline constexpr std::string_view controlPanelKey = "Control Panel";

// Which key a setting lies below: one of the layer's, or HKEY_CURRENT_USER
// "Control Panel".
enum class SettingsKey { layer, general, product, application, controlPanel };
enum class SettingKind { text, number, boolean };
enum class DefaultKind {
    none,    // a missing value reads empty (or 0) and asserts
    fixed,   // the table's default
    caller,  // a default the reader works out (the user name for "Role")
};

struct RegistrySetting {
    SettingsKey where;
    std::string_view key;
    std::string_view value;
    SettingKind kind;
    DefaultKind defaultKind;
    // The default as text: a number's digits, a boolean's "True" or "False".
    std::string_view defaultText = {};
};

namespace settings {

using enum SettingsKey;
using enum SettingKind;
using enum DefaultKind;

inline constexpr RegistrySetting asserting{layer, "Debug", "Asserting", boolean, fixed, "False"};
inline constexpr RegistrySetting qyxTrace{layer, "Debug", "Qyx Trace", boolean, fixed, "False"};
inline constexpr RegistrySetting qyxTraceType{layer, "Debug", "Qyx Tracetype", number, fixed, "-17"};
inline constexpr RegistrySetting initialIdleCount{layer, "Settings", "initialIdleCount", number, fixed, "32"};
inline constexpr RegistrySetting idleCount{layer, "Settings", "IdleCount", number, fixed, "128"};
inline constexpr RegistrySetting useExplorer{layer, "Connect", "Explorer", boolean, fixed, "True"};

inline constexpr RegistrySetting kmxRoot{general, "Settings", "KMX Root", text, none};
inline constexpr RegistrySetting languageArray{general, "Settings", "Language Array", text, none};

inline constexpr RegistrySetting languageCode{product, "Development Language", "Language Code", text, none};
inline constexpr RegistrySetting sharedDirectory{product, "KMX Shared Directory", "Path", text, none};
inline constexpr RegistrySetting lazyLoading{product, "Runtime Repository", "Repository LazyLoading", boolean, fixed,
                                             "False"};
inline constexpr RegistrySetting repositoryName{product, "Runtime Repository", "Repository Name", text, fixed, ""};
inline constexpr RegistrySetting company{product, "Connect Database", "Company", text, fixed, ""};
inline constexpr RegistrySetting client{product, "Connect Database", "Client", text, fixed, ""};
inline constexpr RegistrySetting subsidiary{product, "Connect Database", "Subsidiary", text, fixed, ""};
inline constexpr RegistrySetting role{product, "Connect Database", "Role", text, caller};
inline constexpr RegistrySetting dataSource{product, "Connect Database", "DataSource", text, none};
inline constexpr RegistrySetting databaseLogin{product, "Connect Database", "DatabaseLogin", text, none};
inline constexpr RegistrySetting databasePassword{product, "Connect Database", "DatabasePassword", text, fixed, ""};
inline constexpr RegistrySetting databaseTableOwner{product, "Connect Database", "DatabaseTableOwner", text, fixed,
                                                    ""};
inline constexpr RegistrySetting databaseConnectionString{product, "Connect Database", "DatabaseConnectionString",
                                                          text, fixed, ""};

inline constexpr RegistrySetting root{application, "Settings", "Root", text, none};
inline constexpr RegistrySetting language{application, "Settings", "Language", text, fixed, ""};
inline constexpr RegistrySetting make{application, "Settings", "Make", text, fixed, "test"};
inline constexpr RegistrySetting helpFile{application, "Settings", "Helpfile", text, fixed, "KMX.HLP"};
inline constexpr RegistrySetting formHelpFile{application, "Settings", "Formhelpfile", text, fixed, ""};
inline constexpr RegistrySetting mainWindow{application, "Settings", "MainWindow", text, fixed,
                                            "1000 1000 10000 7500"};
inline constexpr RegistrySetting windowState{application, "Settings", "WindowState", text, fixed, "0"};
inline constexpr RegistrySetting windowArrange{application, "Settings", "WindowArrange", number, fixed, "0"};
inline constexpr RegistrySetting errorColor{application, "Settings", "ErrorColor", text, fixed, "255"};
inline constexpr RegistrySetting enterAsTab{application, "Settings", "EnterAsTab", number, fixed, "0"};
inline constexpr RegistrySetting toolbar{application, "Settings", "toolbar", boolean, fixed, "True"};
inline constexpr RegistrySetting statusbar{application, "Settings", "statusbar", boolean, fixed, "True"};
inline constexpr RegistrySetting save{application, "Settings", "Save", boolean, fixed, "True"};

inline constexpr RegistrySetting locale{controlPanel, "International", "Locale", text, fixed, "0809"};

}  // namespace settings

// The whole table, in its order.
inline constexpr std::array<const RegistrySetting*, 35> registrySettingsTable{
    &settings::asserting,      &settings::qyxTrace,           &settings::qyxTraceType,
    &settings::initialIdleCount, &settings::idleCount,        &settings::useExplorer,
    &settings::kmxRoot,        &settings::languageArray,      &settings::languageCode,
    &settings::sharedDirectory, &settings::lazyLoading,       &settings::repositoryName,
    &settings::company,        &settings::client,             &settings::subsidiary,
    &settings::role,           &settings::dataSource,         &settings::databaseLogin,
    &settings::databasePassword, &settings::databaseTableOwner, &settings::databaseConnectionString,
    &settings::root,           &settings::language,           &settings::make,
    &settings::helpFile,       &settings::formHelpFile,       &settings::mainWindow,
    &settings::windowState,    &settings::windowArrange,      &settings::errorColor,
    &settings::enterAsTab,     &settings::toolbar,            &settings::statusbar,
    &settings::save,           &settings::locale,
};

// The setting's default as its reader passes it: a text, a 16-bit number or
// a boolean; a missing argument when the table has none (or the caller
// works it out).
VariantValue settingDefault(const RegistrySetting& setting);

// Opens the registry object on the key the setting lies below; `key` names
// the product or application key (ApplicationInfo's entries) for those.
void openSettingsKey(RegistrySettings& registry, const RegistrySetting& setting, std::string_view key = {});

// Reads the setting with its default (a caller default where the table
// says so) through the registry object: a text, a 16-bit number or a
// boolean as the setting's kind.
VariantValue readSetting(RegistrySettings& registry, const RegistrySetting& setting, std::string_view key = {},
                         const VariantValue& callerDefault = VariantValue::missing());

// Writes the value (converted to the setting's kind) through the registry
// object.
void writeSetting(RegistrySettings& registry, const RegistrySetting& setting, const VARIANT& value,
                  std::string_view key = {});

}  // namespace qyx::bizlayer
