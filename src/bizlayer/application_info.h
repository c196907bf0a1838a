// ApplicationInfo: the running application's names and version, the
// registry keys of its product, application area and application, its root
// directories, language, help files, window settings and error colour, read
// from the registry by init and written back by writeSettings, and the
// expansion of "$" codes in file names.
#pragma once

#include <cstdint>
#include <string>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// Declares a getter and setter for a text property. The bodies come from QYX_APPINFO_TEXT_BODY in
// the source file, so a property has to be listed in both places or the build fails.
#define QYX_APPINFO_TEXT(name)                        \
    HRESULT get_##name(BSTR* value) override;         \
    HRESULT put_##name(BSTR value) override;
#define QYX_APPINFO_BOOL(name)                        \
    HRESULT get_##name(VARIANT_BOOL* value) override; \
    HRESULT put_##name(VARIANT_BOOL value) override;
// For a property that can only be read; Type is the plain type, and the macro adds the pointer.
#define QYX_APPINFO_GET(name, Type) HRESULT get_##name(Type* value) override;

// Expected order of use: setApplicationName, which composes the registry keys, then init, which
// reads below them, then the properties and mkFilename, and writeSettings at the end. Texts are
// held as UTF-8 and become BSTR only at the COM members. There is no locking, so callers on
// several threads must take turns themselves.
class ApplicationInfoClass final : public DualObject<ApplicationInfoClass, ApplicationInfo> {
public:
    HRESULT init() override;
    HRESULT writeSettings() override;
    HRESULT setApplicationName(BSTR exename, BSTR prodName, BSTR areaName, BSTR Appname) override;
    QYX_APPINFO_GET(ChildArrange, std::int16_t)
    QYX_APPINFO_GET(WindowsDirectory, BSTR)
    QYX_APPINFO_GET(WindowsSystemDirectory, BSTR)
    QYX_APPINFO_GET(TempDirectory, BSTR)
    HRESULT mkFilename(BSTR* filename, BSTR* result) override;
    QYX_APPINFO_TEXT(productName)
    QYX_APPINFO_TEXT(applicationName)
    QYX_APPINFO_TEXT(version)
    QYX_APPINFO_GET(applicationRegistryEntry, BSTR)
    QYX_APPINFO_GET(applicationAreaRegistryEntry, BSTR)
    QYX_APPINFO_GET(productRegistryEntry, BSTR)
    QYX_APPINFO_TEXT(copyright1)
    QYX_APPINFO_TEXT(copyright2)
    QYX_APPINFO_TEXT(windowSize)
    QYX_APPINFO_TEXT(windowState)
    QYX_APPINFO_BOOL(showToolBar)
    QYX_APPINFO_BOOL(showStatusBar)
    QYX_APPINFO_BOOL(saveSettings)
    QYX_APPINFO_GET(companyName, BSTR)
    QYX_APPINFO_GET(companyNo, BSTR)
    QYX_APPINFO_GET(programRootDirectory, BSTR)
    QYX_APPINFO_GET(kMXRootDirectory, BSTR)
    QYX_APPINFO_TEXT(language)
    QYX_APPINFO_TEXT(make)
    QYX_APPINFO_GET(helpFile, BSTR)
    QYX_APPINFO_GET(formHelpFile, BSTR)
    QYX_APPINFO_GET(mSInfoAvailable, VARIANT_BOOL)
    QYX_APPINFO_GET(mSInfoPath, BSTR)
    QYX_APPINFO_GET(errorColor, double)
    QYX_APPINFO_GET(realExeName, BSTR)
    QYX_APPINFO_TEXT(applicationArea)
    HRESULT get_enter2Tab(std::int16_t* value) override;
    HRESULT put_enter2Tab(std::int16_t value) override;

    // The C++ forms of the COM members. They report failure by raising and not by an HRESULT, so
    // call them only where an exception may pass.
    void name(const std::string& exename, const std::string& prodName, const std::string& areaName,
              const std::string& appName);
    void readSettings();
    void saveWindowSettings();
    // Depends on the fields as they are at the moment of the call and changes none of them; a
    // result made before readSettings is not brought up to date later.
    std::string expand(const std::string& filename) const;

private:
    std::string productName_;
    std::string applicationName_;
    // Holds until put_version replaces it; neither name() nor readSettings() touches it.
    std::string version_ = "Version 1.0";
    // The three keys are empty until name() composes them. They have no setter, and changing a
    // name through its property leaves them as they are.
    std::string applicationRegistryEntry_;
    std::string applicationAreaRegistryEntry_;
    std::string productRegistryEntry_;
    std::string copyright1_ = "Copyright (C) 2026 the authors of the application";
    std::string copyright2_ = "Built with the qyx application framework";
    std::string windowSize_;
    // Kept as text. After readSettings it is "0", "1" or "2"; before that it is empty, and the
    // setter takes any text.
    std::string windowState_;
    bool showToolBar_ = false;
    bool showStatusBar_ = false;
    // Decides whether saveWindowSettings writes the other window settings or just this flag.
    bool saveSettings_ = false;
    std::string companyName_;
    std::string companyNo_;
    std::string programRootDirectory_;
    std::string kMXRootDirectory_;
    // After readSettings this may come from the product's key if the application's own had none.
    std::string language_;
    std::string make_;
    std::string helpFile_;
    std::string formHelpFile_;
    bool mSInfoAvailable_ = false;
    std::string mSInfoPath_;
    double errorColor_ = 0;
    std::string realExeName_;
    // The starting value lasts until name() or the setter replaces it. The registry keys are not
    // built from it, since they take the area passed to name().
    std::string applicationArea_ = "Cm";
    std::int16_t enter2Tab_ = 0;
    // Never above 3 once readSettings has finished.
    std::int16_t ChildArrange_ = 0;
};

// Answers a new object at each call, with the names still unset, so it is not ready for init until
// setApplicationName has been called.
ObjectRef<IDispatch> newApplicationInfo();

// The platform's directories, without a trailing "/": the Windows
// directory, its subfolder "system", and $TMPDIR (else the C library's
// temporary directory).
std::string windowsDirectoryPath();
std::string windowsSystemDirectoryPath();
std::string tempDirectoryPath();

}  // namespace qyx::bizlayer
