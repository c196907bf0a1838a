/*
 * Builds registry keys from the names an application gives, loads the settings stored below them,
 * writes the window settings back and expands "$" codes in file names. The names have to come
 * first: name() composes the keys, and readSettings() and saveWindowSettings() then work below
 * them. Expansion draws on the loaded root directories, language and make, so it gives full
 * results only after those have been read. The COM members are thin shells that convert between
 * BSTR and UTF-8 text and leave the work to the plain C++ methods. Reading and writing go through
 * the application object's registry object where there is one.
 */
#include "bizlayer/application_info.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bizlayer/application.h"
#include "bizlayer/ini_file.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_settings.h"
#include "bizlayer/trace_module.h"
#include "bizlayer/utilities.h"
#include "platform/profile.h"

namespace qyx::bizlayer {

namespace {

// Takes off one slash at most: "/tmp/" becomes "/tmp" and "/" becomes the empty text. Callers can
// then append "/name" without doubling the slash.
std::string withoutTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// The shared registry object (the application object's), or one of its own
// without an application object.
ObjectRef<RegistrySettings> sharedRegistry()
{
    // share adds a reference of its own, so the result can be released like the new object made
    // below. Without an application object each call makes a fresh one.
    if (BmAppClass* app = currentBmApp())
        if (app->registry() != nullptr) return ObjectRef<RegistrySettings>::share(app->registry());
    return newRegistrySettings();
}

// A text converted to a double, the way the run time converts it: 13 for a
// text that is no number.
double doubleOfText(const std::string& text)
{
    // strtod skips leading blanks and expects the decimal separator of the current C locale.
    // Blanks and tabs after the number are allowed as well, so " 12 " gives 12, while "12x" raises
    // 13.
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Nothing was converted. The empty text ends here too, so it raises 13 and does not count as
    // 0.
    if (end == begin) raiseError(errTypeMismatch);
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') raiseError(errTypeMismatch);
    return value;
}

}  // namespace

std::string windowsDirectoryPath() { return withoutTrailingSlash(qyx::platform::windowsDirectory()); }

std::string windowsSystemDirectoryPath() { return windowsDirectoryPath() + "/system"; }

std::string tempDirectoryPath()
{
    // A variable that is set but empty is treated like one that is not set, and P_tmpdir of the C
    // library is used.
    const char* tmp = std::getenv("TMPDIR");
    return withoutTrailingSlash(tmp != nullptr && *tmp != '\0' ? tmp : P_tmpdir);
}

// Stores the names and composes the three registry keys, each one extending the key before it.
// With product "P", area "A" and application "X" the last key is productsKey followed by
// \P\Application Area\A\Application\X. An empty name is asserted but still used, which leaves an
// empty segment in the key.
void ApplicationInfoClass::name(const std::string& exename, const std::string& prodName,
                                const std::string& areaName, const std::string& appName)
{
    // Made whatever `asserting` says; the method goes on.
    if (prodName.empty()) bmAssert(false, "ApplicationInfo::setApplicationName:\nProductName is empty");
    if (areaName.empty()) bmAssert(false, "ApplicationInfo::setApplicationName:\nApplicationAreaName is empty");
    if (appName.empty()) bmAssert(false, "ApplicationInfo::setApplicationName:\nApplicationName is empty");
    realExeName_ = exename;
    productName_ = prodName;
    applicationName_ = appName;
    applicationArea_ = areaName;
    // The order of these three assignments matters, as the second and third are built from the
    // line before.
    productRegistryEntry_ = std::string(productsKey) + "\\" + prodName;
    applicationAreaRegistryEntry_ = productRegistryEntry_ + "\\Application Area\\" + areaName;
    applicationRegistryEntry_ = applicationAreaRegistryEntry_ + "\\Application\\" + appName;
}

// Loads all settings in one pass, then repairs or completes what was read. Most come from the
// application's key, so name() must have run before. An exception on the way leaves the fields
// already read with their new values and the rest with their old ones.
void ApplicationInfoClass::readSettings()
{
    layerTrace(1, 2, "AppInfo: Registry product key = " + productRegistryEntry_);
    layerTrace(1, 2, "AppInfo: Registry area key = " + applicationAreaRegistryEntry_);
    layerTrace(1, 2, "AppInfo: Registry application key = " + applicationRegistryEntry_);
    const ObjectRef<RegistrySettings> registry = sharedRegistry();
    // Read without a key of its own, unlike the settings below, which are looked up under the
    // application's key.
    kMXRootDirectory_ = textOf(readSetting(*registry, settings::kmxRoot).get());

    const std::string& app = applicationRegistryEntry_;
    programRootDirectory_ = textOf(readSetting(*registry, settings::root, app).get());
    language_ = textOf(readSetting(*registry, settings::language, app).get());
    make_ = textOf(readSetting(*registry, settings::make, app).get());
    helpFile_ = textOf(readSetting(*registry, settings::helpFile, app).get());
    formHelpFile_ = textOf(readSetting(*registry, settings::formHelpFile, app).get());
    windowSize_ = textOf(readSetting(*registry, settings::mainWindow, app).get());
    windowState_ = textOf(readSetting(*registry, settings::windowState, app).get());
    ChildArrange_ = shortOf(readSetting(*registry, settings::windowArrange, app).get());
    // The colour is converted from text, so a setting that is no number raises 13 here, and the
    // settings after it are not read.
    errorColor_ = doubleOfText(textOf(readSetting(*registry, settings::errorColor, app).get()));
    enter2Tab_ = shortOf(readSetting(*registry, settings::enterAsTab, app).get());
    showToolBar_ = booleanOf(readSetting(*registry, settings::toolbar, app).get());
    showStatusBar_ = booleanOf(readSetting(*registry, settings::statusbar, app).get());
    saveSettings_ = booleanOf(readSetting(*registry, settings::save, app).get());

    // The application's own language wins; without one the product's language code is used. This
    // must be settled before the help files are expanded, since "$L" stands for language_.
    if (language_.empty()) {
        language_ = textOf(readSetting(*registry, settings::languageCode, productRegistryEntry_).get());
        if (language_.empty()) bmAssert(false, "ApplicationInfo::init:\nLanguageCode is empty");
    }
    // The help file names may contain "$" codes. Expanding them needs the root directories, make
    // and language, so these lines must stay below the reads above.
    helpFile_ = expand(helpFile_);
    formHelpFile_ = expand(formHelpFile_);
    // Only the texts "0", "1" and "2" are accepted; anything else, the empty text included,
    // becomes "0".
    if (windowState_ != "0" && windowState_ != "1" && windowState_ != "2") windowState_ = "0";
    // A stored 3 is kept, while 4 or more falls back to 0.
    if (ChildArrange_ > 3) ChildArrange_ = 0;
    // A name given through setApplicationName is kept; the module name only fills the gap.
    if (realExeName_.empty()) realExeName_ = layerModuleName();

    IniFileClass winIni;
    winIni.rename(VariantValue::text("win.ini").get());
    const std::string msInfo = winIni.readString("MSAPPS", "MSINFO", VariantValue::missing().get());
    // The path and the flag are set together. An empty entry leaves both as they were, so for a
    // new object the flag stays false and the path empty.
    if (!msInfo.empty()) {
        mSInfoPath_ = msInfo + "/MSINFO32.EXE";
        mSInfoAvailable_ = true;
    }
}

// Writes the settings a user can change while the application runs. The root directories, make,
// help files and error colour are read by readSettings but not written here.
void ApplicationInfoClass::saveWindowSettings()
{
    const ObjectRef<RegistrySettings> registry = sharedRegistry();
    const std::string& app = applicationRegistryEntry_;
    // Written in either case, so that switching saving off is itself remembered. With it off, the
    // other stored settings keep their earlier values.
    writeSetting(*registry, settings::save, VariantValue::boolean(saveSettings_).get(), app);
    if (!saveSettings_) return;
    writeSetting(*registry, settings::mainWindow, VariantValue::text(windowSize_).get(), app);
    writeSetting(*registry, settings::windowState, VariantValue::text(windowState_).get(), app);
    writeSetting(*registry, settings::windowArrange, VariantValue::shortNumber(ChildArrange_).get(), app);
    writeSetting(*registry, settings::toolbar, VariantValue::boolean(showToolBar_).get(), app);
    writeSetting(*registry, settings::statusbar, VariantValue::boolean(showStatusBar_).get(), app);
    writeSetting(*registry, settings::enterAsTab, VariantValue::shortNumber(enter2Tab_).get(), app);
    // An empty language does not overwrite the stored one. A language that readSettings took from
    // the product's code is written under the application's key here, and is found there directly
    // at the next start.
    if (!language_.empty()) writeSetting(*registry, settings::language, VariantValue::text(language_).get(), app);
}

// Replaces each "$" and the letter after it by a value. With "/opt/q" as kMXRootDirectory_ and
// "en" as language, "$R/help/$L.hlp" is split into "", "R/help/" and "L.hlp" and becomes
// "/opt/q/help/en.hlp". The letters are case-sensitive, and inserted values are not searched for
// further codes.
std::string ApplicationInfoClass::expand(const std::string& filename) const
{
    // A name without "$" is answered unchanged and leaves no trace lines.
    if (filename.find('$') == std::string::npos) return filename;
    std::vector<std::string> parts;
    splitString(parts, 20, filename, VariantValue::text("$").get());
    // The part before the first "$" has no code letter, so it is copied whole and the loop starts
    // at 1.
    std::string result = parts.empty() ? std::string() : parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& piece = parts[i];
        // Two "$" in a row, or one at the end, can give an empty piece, which has no letter. It
        // takes the default branch; a literal dollar is written "$D", so "a$Db" gives "a$b".
        const char code = piece.empty() ? '\0' : piece[0];
        switch (code) {
        case 'A': result += applicationArea_; break;
        case 'D': result += "$"; break;
        case 'R': result += kMXRootDirectory_; break;
        case 'P': result += programRootDirectory_; break;
        case 'L': result += language_; break;
        case 'M': result += make_; break;
        case 'W': result += windowsDirectoryPath(); break;
        case 'S': result += windowsSystemDirectoryPath(); break;
        case 'T': result += tempDirectoryPath(); break;
        // An unknown letter is asserted and contributes nothing, but the text behind it is kept:
        // "x$Qy" becomes "xy".
        default: bmAssert(false, "ApplicationInfo::mkFilename: unknown parameter " + piece); break;
        }
        // Drops the code letter, known or not. The test guards substr(1), which throws
        // std::out_of_range on an empty text.
        if (!piece.empty()) result += piece.substr(1);
    }
    layerTrace(1, 2, "ApplicationInfo::mkFilename: < " + filename);
    layerTrace(1, 2, "ApplicationInfo::mkFilename: > " + result);
    return result;
}

// ---- The members ----

HRESULT ApplicationInfoClass::init()
{
    // Call setApplicationName first; until then the keys are empty and the settings are looked up
    // under an empty key.
    return runMember(ApplicationInfoMember::init, [&] { readSettings(); });
}

HRESULT ApplicationInfoClass::writeSettings()
{
    return runMember(ApplicationInfoMember::writeSettings, [&] { saveWindowSettings(); });
}

HRESULT ApplicationInfoClass::setApplicationName(BSTR exename, BSTR prodName, BSTR areaName, BSTR Appname)
{
    return runMember(ApplicationInfoMember::setApplicationName, [&] {
        name(utf8FromBstr(exename), utf8FromBstr(prodName), utf8FromBstr(areaName), utf8FromBstr(Appname));
    });
}

HRESULT ApplicationInfoClass::mkFilename(BSTR* filename, BSTR* result)
{
    // The result is a new string that the caller must free. The argument is only read, although it
    // comes by reference, and a null pointer counts as an empty name.
    return runMember(ApplicationInfoMember::mkFilename,
                     [&] { *result = newText(expand(filename == nullptr ? std::string() : utf8FromBstr(*filename))); });
}

// Pastes the name into the getter, the setter, both member ids and the field, so a field must be
// called exactly like its property plus an underscore. The getter hands out a new string for the
// caller to free. The setter only stores: setting productName, applicationName or applicationArea
// does not recompose the registry keys, which only name() does.
#define QYX_APPINFO_TEXT_BODY(name)                                                                          \
    HRESULT ApplicationInfoClass::get_##name(BSTR* value)                                                    \
    {                                                                                                        \
        return runMember(ApplicationInfoMember::get_##name, [&] { *value = newText(name##_); });             \
    }                                                                                                        \
    HRESULT ApplicationInfoClass::put_##name(BSTR value)                                                     \
    {                                                                                                        \
        return runMember(ApplicationInfoMember::put_##name, [&] { name##_ = utf8FromBstr(value); });        \
    }
// Any value other than VARIANT_FALSE counts as true on the way in, while the getter answers only
// VARIANT_TRUE or VARIANT_FALSE. Nothing here can raise, so runMember is not needed.
#define QYX_APPINFO_BOOL_BODY(name)                                     \
    HRESULT ApplicationInfoClass::get_##name(VARIANT_BOOL* value)       \
    {                                                                   \
        *value = name##_ ? VARIANT_TRUE : VARIANT_FALSE;                \
        return S_OK;                                                    \
    }                                                                   \
    HRESULT ApplicationInfoClass::put_##name(VARIANT_BOOL value)        \
    {                                                                   \
        name##_ = value != VARIANT_FALSE;                               \
        return S_OK;                                                    \
    }
// For properties without a setter. The expression is evaluated at each call, so TempDirectory
// follows a change of the environment while the other fields answer what is stored.
#define QYX_APPINFO_GET_TEXT_BODY(name, expression)                                                 \
    HRESULT ApplicationInfoClass::get_##name(BSTR* value)                                           \
    {                                                                                               \
        return runMember(ApplicationInfoMember::get_##name, [&] { *value = newText(expression); }); \
    }

// Each line needs its counterpart in the class declaration, of the same kind. The setters do not
// check values: a windowState other than "0" to "2" is kept until readSettings runs again.
QYX_APPINFO_TEXT_BODY(productName)
QYX_APPINFO_TEXT_BODY(applicationName)
QYX_APPINFO_TEXT_BODY(version)
QYX_APPINFO_TEXT_BODY(copyright1)
QYX_APPINFO_TEXT_BODY(copyright2)
QYX_APPINFO_TEXT_BODY(windowSize)
QYX_APPINFO_TEXT_BODY(windowState)
QYX_APPINFO_TEXT_BODY(language)
QYX_APPINFO_TEXT_BODY(make)
QYX_APPINFO_TEXT_BODY(applicationArea)
QYX_APPINFO_BOOL_BODY(showToolBar)
QYX_APPINFO_BOOL_BODY(showStatusBar)
QYX_APPINFO_BOOL_BODY(saveSettings)
QYX_APPINFO_GET_TEXT_BODY(WindowsDirectory, windowsDirectoryPath())
QYX_APPINFO_GET_TEXT_BODY(WindowsSystemDirectory, windowsSystemDirectoryPath())
QYX_APPINFO_GET_TEXT_BODY(TempDirectory, tempDirectoryPath())
QYX_APPINFO_GET_TEXT_BODY(applicationRegistryEntry, applicationRegistryEntry_)
QYX_APPINFO_GET_TEXT_BODY(applicationAreaRegistryEntry, applicationAreaRegistryEntry_)
QYX_APPINFO_GET_TEXT_BODY(productRegistryEntry, productRegistryEntry_)
QYX_APPINFO_GET_TEXT_BODY(companyName, companyName_)
QYX_APPINFO_GET_TEXT_BODY(companyNo, companyNo_)
QYX_APPINFO_GET_TEXT_BODY(programRootDirectory, programRootDirectory_)
QYX_APPINFO_GET_TEXT_BODY(kMXRootDirectory, kMXRootDirectory_)
QYX_APPINFO_GET_TEXT_BODY(helpFile, helpFile_)
QYX_APPINFO_GET_TEXT_BODY(formHelpFile, formHelpFile_)
QYX_APPINFO_GET_TEXT_BODY(mSInfoPath, mSInfoPath_)
QYX_APPINFO_GET_TEXT_BODY(realExeName, realExeName_)

HRESULT ApplicationInfoClass::get_ChildArrange(std::int16_t* value)
{
    *value = ChildArrange_;
    return S_OK;
}

HRESULT ApplicationInfoClass::get_mSInfoAvailable(VARIANT_BOOL* value)
{
    *value = mSInfoAvailable_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ApplicationInfoClass::get_errorColor(double* value)
{
    *value = errorColor_;
    return S_OK;
}

HRESULT ApplicationInfoClass::get_enter2Tab(std::int16_t* value)
{
    *value = enter2Tab_;
    return S_OK;
}

HRESULT ApplicationInfoClass::put_enter2Tab(std::int16_t value)
{
    enter2Tab_ = value;
    return S_OK;
}

// adopt passes the new object's first reference on to the caller without adding another. The cast
// names the interface through which IDispatch is reached.
ObjectRef<IDispatch> newApplicationInfo()
{
    return ObjectRef<IDispatch>::adopt(static_cast<ApplicationInfo*>(new ApplicationInfoClass()));
}

}  // namespace qyx::bizlayer
