/*
 * Keeps texts, 16-bit numbers and booleans as text entries of one INI file and fills in missing
 * entries while reading. The automation members turn their by-reference arguments into strings and
 * variants, call the matching plain method inside runMember and convert its result back. The typed
 * methods build on one another: a boolean is read as a number, and numbers and booleans are
 * written through writeString. The file name is the shared state, so rename has to come before the
 * first access meant for a file other than the default.
 */
#include "bizlayer/ini_file.h"

#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/trace_module.h"
#include "platform/profile.h"

namespace qyx::bizlayer {

namespace profile = qyx::platform;

namespace {

// Handed to the text read as its default, so getting it back marks the entry as absent. An entry
// that is present but empty reads as an empty text and is not replaced by the caller's default.
constexpr const char* missingText = "%@#";
// Lies within 16 bits, so it passes the range check in readNumber and can still be recognised
// after the narrowing.
constexpr int missingNumber = -3756;
// The buffer of a read, in characters with its terminator.
constexpr std::size_t readBuffer = 255;

void assertArguments(const std::string& section, const std::string& entry, const char* text)
{
    // Both names are needed to address one entry; the check comes before the file is touched.
    bmAssert(!section.empty() && !entry.empty(), text);
}

}  // namespace

// The arrow brings the opening quote and the line adds the closing one. Reading entry level of
// section Trace with the value 3 from the default file gives IniFile::getString:
// vx_base.ini[Trace] level='3'.
void IniFileClass::traceLine(const char* method, const std::string& section, const std::string& entry,
                             const char* arrow, const std::string& value) const
{
    layerTrace(1, 2,
               std::string("IniFile::") + method + ": " + iniFileName_ + "[" + section + "] " + entry + arrow + value +
                   "'");
}

void IniFileClass::rename(const VARIANT& newIniFileName)
{
    // The default name is the sign that no other name has been set, so the check must run before
    // the assignment below.
    if (layerState().asserting) bmAssert(iniFileName_ == "vx_base.ini", "IniFile::init: Cannot be called twice");
    // Without an argument the object stays on the file it already has.
    if (!isMissing(newIniFileName)) iniFileName_ = textOf(newIniFileName);
}

std::string IniFileClass::readString(const std::string& section, const std::string& entry, const VARIANT& defaultValue)
{
    assertArguments(section, entry, "IniFile::getString invalid arguments");
    std::string result = profile::getPrivateProfileString(section, entry, missingText, iniFileName_, readBuffer);
    // An absent entry is written back at once, empty when the caller gave no default, so the next
    // read finds it. The outcome of the write is not used here: the caller gets the default even
    // when the file cannot be written.
    if (result == missingText) {
        result = isMissing(defaultValue) ? std::string() : textOf(defaultValue);
        profile::writePrivateProfileString(section, entry, result, iniFileName_);
    }
    traceLine("getString", section, entry, "='", result);
    return result;
}

void IniFileClass::writeString(const std::string& section, const std::string& entry, const std::string& value)
{
    assertArguments(section, entry, "IniFile::setString: invalid arguments");
    // A failed write is reported through bmAssert, not raised as an error. The return then skips
    // the trace line, which would show a value the file does not hold.
    if (!profile::writePrivateProfileString(section, entry, value, iniFileName_)) {
        bmAssert(false, "IniFile::setString: WritePrivateProfileString failed");
        return;
    }
    traceLine("setString", section, entry, "<='", value);
}

std::int16_t IniFileClass::readNumber(const std::string& section, const std::string& entry, const VARIANT& defaultValue)
{
    assertArguments(section, entry, "IniFile::getNumber invalid arguments");
    const int read = profile::getPrivateProfileInt(section, entry, missingNumber, iniFileName_);
    // Checked on the wide value, because the cast would wrap: an entry of 40000 raises the
    // overflow error instead of reading as -25536.
    if (read < -32768 || read > 32767) raiseError(errOverflow);
    std::int16_t result = static_cast<std::int16_t>(read);
    if (result == missingNumber) {
        result = isMissing(defaultValue) ? std::int16_t{0} : shortOf(defaultValue);
        // Goes through writeNumber, so the traces of the write appear before the getNumber line.
        writeNumber(section, entry, result);
    }
    traceLine("getNumber", section, entry, "='", std::to_string(result));
    return result;
}

void IniFileClass::writeNumber(const std::string& section, const std::string& entry, std::int16_t value)
{
    assertArguments(section, entry, "IniFile::setNumber invalid arguments");
    const std::string text = std::to_string(value);
    // writeString adds its own trace line, so a stored number leaves two: setString and then
    // setNumber.
    writeString(section, entry, text);
    traceLine("setNumber", section, entry, "<='", text);
}

bool IniFileClass::readBoolean(const std::string& section, const std::string& entry, const VARIANT& defaultValue)
{
    assertArguments(section, entry, "IniFile::getBoolean invalid arguments");
    // A missing default counts as False. It goes on to readNumber as an explicit 1 or 0, which is
    // what an absent entry is then stored as.
    const bool one = !isMissing(defaultValue) && booleanOf(defaultValue);
    // Nonzero numbers other than 1 also read as True, for instance an entry of 5.
    const bool result = readNumber(section, entry, VariantValue::shortNumber(one ? 1 : 0).get()) != 0;
    traceLine("getBoolean", section, entry, "='", result ? "True" : "False");
    return result;
}

void IniFileClass::writeBoolean(const std::string& section, const std::string& entry, bool value)
{
    assertArguments(section, entry, "IniFile::setBoolean invalid arguments");
    const std::string text = value ? "1" : "0";
    writeString(section, entry, text);
    traceLine("setBoolean", section, entry, "<='", text);
}

// ---- The members ----

namespace {

// An argument passed by reference, as text (a null pointer reads empty).
std::string textAt(BSTR* text) { return text == nullptr ? std::string() : utf8FromBstr(*text); }

const VARIANT& variantAt(VARIANT* value)
{
    // Built on the first call and then shared, which lets the function return a reference. A null
    // pointer is thereby handled like an omitted argument, and the read methods fall back to their
    // own defaults.
    static const VARIANT missing = [] {
        VARIANT v;
        setMissingArgument(&v);
        return v;
    }();
    return value == nullptr ? missing : *value;
}

}  // namespace

HRESULT IniFileClass::init(VARIANT* newIniFileName)
{
    return runMember(IniFileMember::init, [&] { rename(variantAt(newIniFileName)); });
}

HRESULT IniFileClass::getString(BSTR* section, BSTR* entry, VARIANT* defaultValue, BSTR* result)
{
    // Tested before runMember, so a null result pointer is refused before any entry is read or
    // written back.
    if (result == nullptr) return E_POINTER;
    return runMember(IniFileMember::getString, [&] {
        *result = newText(readString(textAt(section), textAt(entry), variantAt(defaultValue)));
    });
}

HRESULT IniFileClass::setString(BSTR* section, BSTR* entry, BSTR* value)
{
    return runMember(IniFileMember::setString, [&] { writeString(textAt(section), textAt(entry), textAt(value)); });
}

HRESULT IniFileClass::getNumber(BSTR* section, BSTR* entry, VARIANT* defaultValue, std::int16_t* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(IniFileMember::getNumber,
                     [&] { *result = readNumber(textAt(section), textAt(entry), variantAt(defaultValue)); });
}

HRESULT IniFileClass::setNumber(BSTR* section, BSTR* entry, std::int16_t* value)
{
    if (value == nullptr) return E_POINTER;
    return runMember(IniFileMember::setNumber, [&] { writeNumber(textAt(section), textAt(entry), *value); });
}

HRESULT IniFileClass::getBoolean(BSTR* section, BSTR* entry, VARIANT* defaultValue, VARIANT_BOOL* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(IniFileMember::getBoolean, [&] {
        *result = readBoolean(textAt(section), textAt(entry), variantAt(defaultValue)) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

HRESULT IniFileClass::setBoolean(BSTR* section, BSTR* entry, VARIANT_BOOL* value)
{
    if (value == nullptr) return E_POINTER;
    // Compares with VARIANT_FALSE, not with VARIANT_TRUE (-1), so a caller that passes 1 for true
    // is understood as well.
    return runMember(IniFileMember::setBoolean,
                     [&] { writeBoolean(textAt(section), textAt(entry), *value != VARIANT_FALSE); });
}

ObjectRef<IniFile> newIniFile() { return ObjectRef<IniFile>::adopt(new IniFileClass()); }

}  // namespace qyx::bizlayer
