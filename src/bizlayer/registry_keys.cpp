/*
 * Turns a row of the settings table into calls on a registry object: which key to open, which
 * typed getter or setter to use and which default to hand over. Reading and writing both open the
 * row's key first and then branch on its kind, with text as the case left after the switch. The
 * registry object keeps the opened key between the calls, so one object can serve rows from
 * different keys in turn, but not interleaved.
 */
#include "bizlayer/registry_keys.h"

namespace qyx::bizlayer {

VariantValue settingDefault(const RegistrySetting& setting)
{
    // A missing value stands for "no default in the table", which differs from a fixed default
    // that is an empty text.
    if (setting.defaultKind != DefaultKind::fixed) return VariantValue::missing();
    const VariantValue text = VariantValue::text(setting.defaultText);
    switch (setting.kind) {
    // The table holds defaults as text, so they are converted here: "128" becomes the 16-bit
    // number 128, and "True" in the case below a boolean.
    case SettingKind::number: return VariantValue::shortNumber(shortOf(text.get()));
    case SettingKind::boolean: return VariantValue::boolean(booleanOf(text.get()));
    case SettingKind::text: break;
    }
    return text;
}

void openSettingsKey(RegistrySettings& registry, const RegistrySetting& setting, std::string_view key)
{
    VariantValue root = VariantValue::missing();
    std::string_view base = layerBaseKey;
    // For layer and general settings the caller's `key` is overwritten, so passing one has no
    // effect. Product and application settings use it as given. Control panel settings replace the
    // base, clear the key and are the only ones to name a root.
    switch (setting.where) {
    case SettingsKey::layer: key = layerKey; break;
    case SettingsKey::general: key = generalKey; break;
    case SettingsKey::product:
    case SettingsKey::application: break;
    case SettingsKey::controlPanel:
        base = controlPanelKey;
        key = {};
        root = VariantValue::text("HKEY_CURRENT_USER");
        break;
    }
    raiseOnFailure(registry.init(TextArgument(base), TextArgument(key), root.get()));
}

VariantValue readSetting(RegistrySettings& registry, const RegistrySetting& setting, std::string_view key,
                         const VariantValue& callerDefault)
{
    openSettingsKey(registry, setting, key);
    // The caller's default counts only where the row asks for it; for other rows it is ignored
    // without an error.
    const VariantValue fallback = setting.defaultKind == DefaultKind::caller ? callerDefault : settingDefault(setting);
    const TextArgument keyName(setting.key);
    const TextArgument valueName(setting.value);
    switch (setting.kind) {
    case SettingKind::number: {
        std::int16_t number = 0;
        raiseOnFailure(registry.getNumber(keyName, valueName, fallback.get(), &number));
        return VariantValue::shortNumber(number);
    }
    case SettingKind::boolean: {
        VARIANT_BOOL truth = VARIANT_FALSE;
        raiseOnFailure(registry.getBoolean(keyName, valueName, fallback.get(), &truth));
        return VariantValue::boolean(truth != VARIANT_FALSE);
    }
    case SettingKind::text: break;
    }
    BSTR text = nullptr;
    raiseOnFailure(registry.getString(keyName, valueName, fallback.get(), &text));
    // The BSTR is handed on to `VariantValue::take` and is not freed here.
    VARIANT read;
    read.vt = VT_BSTR;
    read.bstrVal = text;
    return VariantValue::take(read);
}

void writeSetting(RegistrySettings& registry, const RegistrySetting& setting, const VARIANT& value,
                  std::string_view key)
{
    openSettingsKey(registry, setting, key);
    const TextArgument keyName(setting.key);
    const TextArgument valueName(setting.value);
    switch (setting.kind) {
    case SettingKind::number: raiseOnFailure(registry.setNumber(keyName, valueName, shortOf(value))); return;
    case SettingKind::boolean:
        // The value is brought to VARIANT_TRUE or VARIANT_FALSE, so no other nonzero number
        // reaches the setter.
        raiseOnFailure(registry.setBoolean(keyName, valueName, booleanOf(value) ? VARIANT_TRUE : VARIANT_FALSE));
        return;
    case SettingKind::text: break;
    }
    raiseOnFailure(registry.setString(keyName, valueName, TextArgument(textOf(value))));
}

}  // namespace qyx::bizlayer
