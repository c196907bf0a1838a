// The order-entry example's business-layer front. Here it is the
// application's set-up step: in a fresh folder with a registry and a Windows
// directory of its own it writes, through the layer's RegistrySettings, the
// settings the layer's later steps read (the layer key's debug, idle and
// connect settings, the general key's root directory and languages, and the
// product "Orders" with its database connection to an SQLite file of the
// folder, its shared directory and its repository), reads each back and
// prints it, the password as stars. A registry default is returned and not
// written back; an INI default of the start-up file "orders.ini" is, and
// the file's new line is printed. The folder goes at the end, and every
// run prints the same.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "automation/safearray.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"
#include "temp_folder.h"

namespace {

using namespace qyx::bizlayer;

// A text with the folder's path in it, as printed: the same on every run.
std::string shown(const TempFolder& folder, std::string text)
{
    const std::string prefix = folder.path().string();
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix))
        text.replace(at, prefix.size(), "<folder>");
    return text;
}

const std::string productKey = std::string(productsKey) + "\\Orders";

struct Setting {
    const RegistrySetting& setting;
    VariantValue value;
};

// The key a setting lies below, relative to the layer's base key.
std::string keyOf(const RegistrySetting& setting)
{
    switch (setting.where) {
    case SettingsKey::layer: return std::string(layerKey) + "\\" + std::string(setting.key);
    case SettingsKey::general: return std::string(generalKey) + "\\" + std::string(setting.key);
    default: return productKey + "\\" + std::string(setting.key);
    }
}

void writeAndReadBack(RegistrySettings& registry, const TempFolder& folder, const std::vector<Setting>& settings)
{
    for (const Setting& s : settings) writeSetting(registry, s.setting, s.value.get(), productKey);
    for (const Setting& s : settings) {
        const VariantValue read = readSetting(registry, s.setting, productKey);
        std::string text = shown(folder, withSecretsMasked(s.setting.value, textOf(read.get())));
        if (read.type() == VT_BSTR) text = '"' + text + '"';
        std::printf("  %s: %s = %s\n", keyOf(s.setting).c_str(), std::string(s.setting.value).c_str(),
                    text.c_str());
    }
}

void setUp(const TempFolder& folder)
{
    auto registry = newRegistrySettings();
    const std::string root = folder.path().string();
    std::printf("The business layer's settings, written and read back through RegistrySettings\n"
                "(below HKEY_LOCAL_MACHINE \"%s\", in a registry folder of the example's own):\n",
                std::string(layerBaseKey).c_str());
    writeAndReadBack(*registry, folder,
                     {
                         {settings::asserting, VariantValue::boolean(false)},
                         {settings::qyxTrace, VariantValue::boolean(false)},
                         {settings::qyxTraceType, VariantValue::number(-17)},
                         {settings::initialIdleCount, VariantValue::number(32)},
                         {settings::idleCount, VariantValue::number(128)},
                         {settings::useExplorer, VariantValue::boolean(false)},
                         {settings::kmxRoot, VariantValue::text(root + "/kmx")},
                         {settings::languageArray, VariantValue::text("en;de")},
                         {settings::company, VariantValue::text("000")},
                         {settings::client, VariantValue::text("1")},
                         {settings::subsidiary, VariantValue::text("")},
                         {settings::dataSource, VariantValue::text("")},
                         {settings::databaseLogin, VariantValue::text("orders")},
                         {settings::databasePassword, VariantValue::text("Quill-7-Harbour")},
                         {settings::databaseTableOwner, VariantValue::text("")},
                         {settings::databaseConnectionString,
                          VariantValue::text("DRIVER=SQLite3;Database=" + root + "/orders.db")},
                         {settings::sharedDirectory, VariantValue::text(root + "/shared")},
                         {settings::lazyLoading, VariantValue::boolean(false)},
                         {settings::repositoryName, VariantValue::text("orders")},
                     });

    std::printf("\nA registry default is returned and not written back:\n");
    const VariantValue role = readSetting(*registry, settings::role, productKey, VariantValue::text("clerk"));
    std::printf("  %s: %s read with the default \"clerk\" = \"%s\"\n", keyOf(settings::role).c_str(),
                std::string(settings::role.value).c_str(), textOf(role.get()).c_str());
    openSettingsKey(*registry, settings::role, productKey);
    VariantValue values;
    BSTR key = newText(settings::role.key);
    const HRESULT hr = registry->getSection(key, values.out());
    SysFreeString(key);
    raiseOnFailure(hr);
    std::string names;
    std::int32_t last = -1;
    SafeArrayGetUBound(values.get().parray, 2, &last);
    for (std::int32_t k = 0; k <= last; ++k) {
        VariantValue name;
        const std::int32_t at[2] = {0, k};
        raiseOnFailure(SafeArrayGetElement(values.get().parray, at, name.out()));
        names += (k == 0 ? "" : ", ") + textOf(name.get());
    }
    std::printf("  the values of %s: %s\n", keyOf(settings::role).c_str(), names.c_str());

    std::printf("\nThe start-up file orders.ini in the Windows directory, through IniFile:\n");
    IniFileClass startUpFile;
    startUpFile.rename(VariantValue::text("orders.ini").get());
    const std::string controller =
        startUpFile.readString("Explorer", "ApplicationController", VariantValue::text("Default").get());
    std::printf("  [Explorer] ApplicationController read with the default \"Default\" = \"%s\"\n",
                controller.c_str());
    std::ifstream written(folder.path() / "windows" / "orders.ini");
    for (std::string line; std::getline(written, line);)
        if (line.find('=') != std::string::npos) std::printf("  the file's new line: %s\n", line.c_str());
}

}  // namespace

int main()
{
    try {
        const TempFolder folder;
        std::filesystem::create_directories(folder.path() / "registry");
        std::filesystem::create_directories(folder.path() / "windows");
        ::setenv("QYX_REGISTRY_DIR", (folder.path() / "registry").c_str(), 1);
        ::setenv("QYX_WINDOWS_DIR", (folder.path() / "windows").c_str(), 1);
        setUp(folder);
        std::printf("\nSet up; the folder is removed.\n");
    } catch (const RuntimeError& e) {
        std::fprintf(stderr, "orders_front: error %d: %s\n", e.number(), e.description().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orders_front: %s\n", e.what());
        return 1;
    }
    return 0;
}
