// RegistrySettings: typed access to the registry below a base key and an
// application key. Texts, 16-bit numbers and booleans are read below
// base\appl\KeyName, whole keys below base\KeyName, sections below
// base\appl\KeyName as whole keys. Every member opens the key it needs and
// closes it before it returns; no handle and no value is kept.
//
// Reads return the default and write nothing; a missing value without a
// default raises the layer's assertion (texts and numbers), whatever the
// `asserting` switch says. Texts are UTF-8; the limits of value names (255),
// value data (255) and subkey names (300) count characters.
#pragma once

#include <string>
#include <string_view>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"
#include "platform/registry.h"

namespace qyx::bizlayer {

// Joins two key paths with exactly one backslash; an empty side gives the
// other side.
std::string joinKeyPath(std::string_view a, std::string_view b);

// A value as the layer shows it in traces: the value "DatabasePassword" as
// one "*" per character, in "DatabaseConnectionString" every password so;
// any other value as it is.
std::string withSecretsMasked(std::string_view valueName, const std::string& value);

class RegistrySettingsClass final : public DualObject<RegistrySettingsClass, RegistrySettings> {
public:
    HRESULT init(BSTR InitBaseKey, BSTR InitApplKey, VARIANT InitHKeyRoot) override;
    HRESULT getString(BSTR KeyName, BSTR ValueName, VARIANT defaultValue, BSTR* result) override;
    HRESULT setString(BSTR KeyName, BSTR ValueName, BSTR ValueData) override;
    HRESULT getNumber(BSTR KeyName, BSTR ValueName, VARIANT defaultValue, std::int16_t* result) override;
    HRESULT setNumber(BSTR KeyName, BSTR ValueName, std::int16_t ValueData) override;
    HRESULT getBoolean(BSTR KeyName, BSTR ValueName, VARIANT defaultValue, VARIANT_BOOL* result) override;
    HRESULT setBoolean(BSTR KeyName, BSTR ValueName, VARIANT_BOOL ValueData) override;
    HRESULT getSection(BSTR KeyName, VARIANT* result) override;
    HRESULT setSection(BSTR KeyName, VARIANT values) override;
    HRESULT getSubKeys(BSTR KeyName, VARIANT* result) override;
    HRESULT getValues(BSTR KeyName, VARIANT* result) override;
    HRESULT setValues(BSTR KeyName, VARIANT values, VARIANT_BOOL* result) override;
    HRESULT delValues(BSTR KeyName, VARIANT_BOOL* result) override;
    HRESULT delValue(BSTR KeyName, BSTR ValueName, VARIANT_BOOL* result) override;
    HRESULT delKey(BSTR KeyName, BSTR subKey, VARIANT_BOOL* result) override;
    HRESULT addKey(BSTR KeyName, BSTR subKey, VARIANT_BOOL* result) override;

private:
    // The three path rules.
    std::string valuePath(std::string_view keyName) const;
    std::string keyPath(std::string_view keyName) const;
    std::string sectionKey(std::string_view keyName) const;

    std::string readString(const std::string& keyName, const std::string& valueName, const VARIANT& defaultValue);
    std::int16_t readNumber(const std::string& keyName, const std::string& valueName, const VARIANT& defaultValue);
    bool readBoolean(const std::string& keyName, const std::string& valueName, const VARIANT& defaultValue);
    void writeValue(const std::string& keyName, const std::string& valueName, std::uint32_t type,
                    const std::string& data);
    // Below base\keyName (the whole-key rule).
    VariantValue readValues(const std::string& keyName);
    bool writeValues(const std::string& keyName, const VARIANT& values);
    bool deleteValues(const std::string& keyName);

    std::string baseKey_;
    std::string applKey_;
    qyx::platform::Hive hKeyRoot_ = qyx::platform::HKEY_LOCAL_MACHINE;
};

// A new instance (the application object makes its theRegistry so).
ObjectRef<RegistrySettings> newRegistrySettings();

}  // namespace qyx::bizlayer
