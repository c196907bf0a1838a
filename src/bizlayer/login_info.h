// BmExplorer: the login information of the running application, from the
// access server "VxExplorer.Explorer", from the registry below the product
// key, or as handed over; the dictionaries it names, loaded through the
// application object; and the layer's reversible scramble of stored
// database passwords, marked "encrypt:".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/object.h"
#include "bizlayer/login_log_interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

// The marker of a scrambled text.
inline constexpr std::string_view scrambledPrefix = "encrypt:";

// The seven key letters of the scramble: the registry value "Connect" /
// "Scramble Key" below the layer key. Raises 5, naming the setting, when it
// is missing or not seven characters of the ANSI code page.
std::string scrambleKey();

// The key letters the layer's registration installs when the setting is
// missing, so that texts scrambled with them read as they did.
inline constexpr std::string_view installedScrambleKey = "Tervakl";
// Writes installedScrambleKey into the setting unless it holds a key;
// false when the registry cannot be written.
bool installScrambleKey();

// Mode 0: a text marked "encrypt:" unscrambled (another text unchanged);
// mode -1: the text scrambled and marked. Texts are read in the ANSI code
// page (Latin-1): a character above U+00FF raises 5, and so does a scramble
// whose stored form could not hold or give back the text. The key is read
// from the registry when a text is to be scrambled or unscrambled.
std::string scramblePassword(std::string_view text, std::int16_t mode);
// The same with the key given.
std::string scramblePassword(std::string_view text, std::int16_t mode, std::string_view key);

class BmExplorerClass final : public DualObject<BmExplorerClass, BmExplorer> {
public:
    BmExplorerClass();
    ~BmExplorerClass() override;

    HRESULT get_theAccessServer(IDispatch** value) override;
    HRESULT put_theAccessServer(IDispatch* value) override;
    HRESULT putref_theAccessServer(IDispatch* value) override;
    HRESULT Id(std::int32_t* result) override;
    HRESULT readDataDictionary() override;
    HRESULT version(BSTR* result) override;
    HRESULT getRoles(VARIANT* result) override;
    HRESULT getAdditionalLoginInfo(std::int16_t* index, VARIANT* result) override;
    HRESULT company(BSTR* result) override;
    HRESULT client(BSTR* result) override;
    HRESULT user(BSTR* result) override;
    HRESULT subsidiary(BSTR* result) override;
    HRESULT startUpFile(BSTR* result) override;
    HRESULT DataSource(BSTR* result) override;
    HRESULT DatabaseLogin(BSTR* result) override;
    HRESULT DatabasePassword(BSTR* result) override;
    HRESULT DatabaseTableOwner(BSTR* result) override;
    HRESULT DatabaseConnectionString(BSTR* result) override;
    HRESULT role(BSTR* result) override;
    HRESULT setLoginInfo(VARIANT* loginInfo) override;
    HRESULT init(BSTR* commandline, VARIANT useVxExplorer) override;
    HRESULT setAccessServer() override;

    // The members as the layer's own code calls them.
    void obtain(const std::string& commandline, const VARIANT& useVxExplorer);
    void takeLoginInfo(const VARIANT& loginInfo);
    std::string checkedVersion();
    std::string startUpFileName() const;
    void loadDictionaries();
    std::int32_t registrationId() const noexcept { return id_; }

private:
    // Entry i of the login information; 13 when there is none, 9 outside it.
    VariantValue entry(std::int32_t index) const;
    void setEntry(std::int32_t index, const VariantValue& value);
    std::int32_t upperBound() const;
    // The entry as text: 94 for Null.
    std::string entryText(std::int32_t index) const;
    // The entry as text: empty for Null, Empty or a missing value.
    std::string entryTextOrEmpty(std::int32_t index) const;
    std::string password();
    void registerWith(const std::string& commandline);
    void registerAtAccessServer(const std::string& commandline);
    void readFromRegistry(const std::string& commandline);
    IDispatch* accessServer();

    VariantValue loginInfo_;
    bool useExplorer_ = false;
    std::int32_t id_ = 0;
    ObjectRef<IDispatch> explorerObject_;
    ObjectRef<IDispatch> theAccessServer_;
};

ObjectRef<BmExplorerClass> newExplorer();

}  // namespace qyx::bizlayer
