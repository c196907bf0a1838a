// IniFile: texts, 16-bit numbers and booleans in one INI file, through the
// platform's private-profile calls. A missing entry read with a default is
// written into the file with that default ("%@#" and -3756 stand for a
// missing entry, even when the file holds them), so that every file the
// layer reads ends up listing its settings. A name without a directory
// refers to a file in the Windows directory.
#pragma once

#include <string>

#include "automation/object.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/values.h"

namespace qyx::bizlayer {

class IniFileClass final : public DualObject<IniFileClass, IniFile> {
public:
    HRESULT init(VARIANT* newIniFileName) override;
    HRESULT getString(BSTR* section, BSTR* entry, VARIANT* defaultValue, BSTR* result) override;
    HRESULT setString(BSTR* section, BSTR* entry, BSTR* value) override;
    HRESULT getNumber(BSTR* section, BSTR* entry, VARIANT* defaultValue, std::int16_t* result) override;
    HRESULT setNumber(BSTR* section, BSTR* entry, std::int16_t* value) override;
    HRESULT getBoolean(BSTR* section, BSTR* entry, VARIANT* defaultValue, VARIANT_BOOL* result) override;
    HRESULT setBoolean(BSTR* section, BSTR* entry, VARIANT_BOOL* value) override;

    // The members as the layer's own code calls them.
    void rename(const VARIANT& newIniFileName);
    std::string readString(const std::string& section, const std::string& entry, const VARIANT& defaultValue);
    void writeString(const std::string& section, const std::string& entry, const std::string& value);
    std::int16_t readNumber(const std::string& section, const std::string& entry, const VARIANT& defaultValue);
    void writeNumber(const std::string& section, const std::string& entry, std::int16_t value);
    bool readBoolean(const std::string& section, const std::string& entry, const VARIANT& defaultValue);
    void writeBoolean(const std::string& section, const std::string& entry, bool value);

    const std::string& fileName() const noexcept { return iniFileName_; }

private:
    // "IniFile::<method>: <file>[<section>] <entry>" and the value shown.
    void traceLine(const char* method, const std::string& section, const std::string& entry, const char* arrow,
                   const std::string& value) const;

    std::string iniFileName_ = "vx_base.ini";
};

// A new instance on "vx_base.ini".
ObjectRef<IniFile> newIniFile();

}  // namespace qyx::bizlayer
