/*
 * Reads, writes, lists and deletes registry values and subkeys for callers that pass BSTRs and
 * VARIANTs. The public members with a result pointer check it first, then do their work inside
 * runMember, where arguments become UTF-8 text for the private helpers. Single values are
 * addressed below the base and application keys, whole keys below the base key alone; a section
 * puts the application key in front of its name and then takes the whole-key route. The root and
 * both path prefixes are the shared state, so init comes before other calls. Whole keys travel as
 * two-row arrays, names in row 0 and values in row 1.
 */
#include "bizlayer/registry_settings.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "automation/safearray.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/member_frame.h"
#include "bizlayer/registry_module.h"
#include "bizlayer/trace_module.h"
#include "platform/connection_string.h"
#include "platform/utf8.h"

namespace qyx::bizlayer {

namespace reg = qyx::platform;

std::string joinKeyPath(std::string_view a, std::string_view b)
{
    // An empty side adds no backslash, so a blank base or application key simply drops out of the
    // path; the other side is returned unchanged, even with a backslash at its edge.
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string joined(a);
    // Both edges are looked at, so "A\" and "\B" give "A\B" just as "A" and "B" do. One backslash
    // at most is taken off b, and none is taken off a.
    if (joined.back() != '\\') joined += '\\';
    if (b.front() == '\\') b.remove_prefix(1);
    joined += b;
    return joined;
}

std::string withSecretsMasked(std::string_view valueName, const std::string& value)
{
    if (sameKey(valueName, "DatabasePassword")) return maskSecret(value);
    if (sameKey(valueName, "DatabaseConnectionString")) return maskConnectionString(value);
    return value;
}

namespace {

// The characters a value name, value data and a subkey name may have.
constexpr std::size_t maxValueNameChars = 255;
// The limit applies to the stored data, terminator included: a text of 254 characters and its zero
// just fits.
constexpr std::size_t maxValueDataChars = 255;
constexpr std::size_t maxSubKeyChars = 299;  // a 300-character buffer with its terminator

// A key opened (or created) for one call, closed when the call ends.
class OpenKey {
public:
    OpenKey() = default;
    // A copy would hold the same handle and close it a second time, so copying is ruled out.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    ~OpenKey()
    {
        // After a failed open or create there is nothing to close, hence the test.
        if (key.isOpen()) reg::RegCloseKey(key);
    }
    bool open(reg::Hive root, const std::string& path) { return reg::RegOpenKeyEx(root, path, key) == 0; }
    bool create(reg::Hive root, const std::string& path) { return reg::RegCreateKeyEx(root, path, key) == 0; }

    reg::RegKey key;
};

// A key that cannot be opened and a value that cannot be read both give nothing, so callers treat
// the two alike and fall back to their default.
std::optional<StoredValue> readStored(reg::Hive root, const std::string& path, const std::string& valueName)
{
    OpenKey key;
    if (!key.open(root, path)) return std::nullopt;
    return queryStoredValue(key.key, valueName);
}

// Copies 4 bytes without looking at the size, so isDword must have held for the value before. The
// number is signed: stored FF FF FF FF reads as -1.
std::int32_t dwordOf(const StoredValue& value)
{
    std::int32_t number = 0;
    std::memcpy(&number, value.data.data(), 4);
    return number;
}

bool isDword(const StoredValue& value) { return value.type == reg::REG_DWORD && value.data.size() == 4; }

// The numeric value at the start of a text: blanks, a sign, digits with a
// decimal point and an exponent; 0 when the text does not start with one.
double leadingNumber(std::string_view text)
{
    std::size_t at = text.find_first_not_of(" \t");
    // A text of blanks alone has no character to look at, and the next step indexes the text at
    // this position.
    if (at == std::string_view::npos) return 0;
    std::string number;
    if (text[at] == '+' || text[at] == '-') number += text[at++];
    // Appends the run of digits at the current position and tells how many there were, so the
    // caller can add up the digits on both sides of the point.
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') number += text[at++];
        return at - start;
    };
    std::size_t mantissa = digits();
    if (at < text.size() && text[at] == '.') {
        number += text[at++];
        mantissa += digits();
    }
    // A sign or a point alone is not a number; ".5" and "5." are, since one digit on either side
    // is enough.
    if (mantissa == 0) return 0;
    // The exponent is collected apart and joined only when it has digits: "12e" stays 12, while "
    // -1.5d3x" becomes "-1.5e3" and gives -1500. A "d" has to turn into "e" because from_chars
    // knows only the latter.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E' || text[at] == 'd' || text[at] == 'D')) {
        std::string exponent = "e";
        std::size_t next = at + 1;
        if (next < text.size() && (text[next] == '+' || text[next] == '-')) exponent += text[next++];
        const std::size_t start = next;
        while (next < text.size() && text[next] >= '0' && text[next] <= '9') exponent += text[next++];
        if (next > start) number += exponent;
    }
    double value = 0;
    const char* first = number.data();
    // from_chars accepts a leading minus but no leading plus.
    if (*first == '+') ++first;
    std::from_chars(first, number.data() + number.size(), value);
    return value;
}

// A whole number, halves to even, as a 16-bit number; 6 outside its range.
std::int16_t shortNumberOf(double value)
{
    const double rounded = std::nearbyint(value);
    // The test follows the rounding, so 32767.4 passes as 32767 and 32767.5 fails as 32768; 2.5
    // gives 2 and 3.5 gives 4. Written as a negation, it also rejects a NaN, for which both
    // comparisons are false.
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) raiseError(errOverflow);
    return static_cast<std::int16_t>(rounded);
}

// Builds the message for the assertions of the read helpers: the method, then path and value name,
// then the error text, on three lines.
std::string assertionText(std::string_view method, std::string_view where, std::string_view valueName,
                          std::string_view description)
{
    return "RegistrySettings::" + std::string(method) + ":\n" + std::string(where) + ":" + std::string(valueName) +
           "\n" + std::string(description);
}

VARIANT_BOOL variantBool(bool truth) noexcept { return truth ? VARIANT_TRUE : VARIANT_FALSE; }

// Registry texts are stored with their terminating zero, so it becomes part of the data and is
// counted in the size passed on.
std::string textData(std::string_view text)
{
    std::string data(text);
    data.push_back('\0');
    return data;
}

// The counterpart of dwordOf. A 16-bit argument is widened with its sign, so -1 is stored as FF FF
// FF FF and reads back as -1.
std::string dwordData(std::int32_t number)
{
    std::string data(4, '\0');
    std::memcpy(data.data(), &number, 4);
    return data;
}

// The element (row, column) of a section array, as a VARIANT; 9 outside
// the array.
VariantValue sectionElement(SAFEARRAY* values, std::int32_t row, std::int32_t column)
{
    const std::int32_t indexes[2] = {row, column};
    VariantValue element;
    // An array of VARIANTs hands out its element directly. In an array of another type, such as
    // texts, the elements carry no type of their own, so a by-reference VARIANT is built from the
    // array's type and the element's address.
    if (values->vt == VT_VARIANT) {
        raiseOnFailure(SafeArrayGetElement(values, indexes, element.out()));
        return element;
    }
    void* at = nullptr;
    raiseOnFailure(SafeArrayPtrOfIndex(values, indexes, &at));
    VARIANT view;
    VariantInit(&view);
    view.vt = static_cast<VARTYPE>(VT_BYREF | values->vt);
    view.byref = at;
    return VariantValue(view);
}

// A VARIANT array of the values listed, one column each: name in row 0,
// value in row 1.
VariantValue sectionArray(const std::vector<std::pair<std::string, VariantValue>>& listed)
{
    // The bounds run from the first dimension to the second: 2 rows, then one column for each
    // value, both counted from 0. Three values make a 2 by 3 array.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<std::uint32_t>(listed.size()), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (array == nullptr) raiseError(errOutOfMemory);
    VariantValue made;
    // From here on the VARIANT owns the array, so an error while the elements are put in destroys
    // it along with them.
    made.out()->vt = VT_ARRAY | VT_VARIANT;
    made.get().parray = array;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const std::int32_t column = static_cast<std::int32_t>(k);
        const std::int32_t nameAt[2] = {0, column};
        const std::int32_t valueAt[2] = {1, column};
        VariantValue name = VariantValue::text(listed[k].first);
        // SafeArrayPutElement stores a copy, so the temporary name and the listed value remain
        // their owners' to free.
        raiseOnFailure(SafeArrayPutElement(array, nameAt, &name.get()));
        raiseOnFailure(SafeArrayPutElement(array, valueAt, &listed[k].second.get()));
    }
    return made;
}

// One step of the value enumeration: the value at `index`, or nothing when
// the enumeration ends there (no such value, or one that does not fit).
std::optional<std::pair<std::string, VariantValue>> enumeratedValue(const reg::RegKey& key, std::uint32_t index)
{
    // A UTF-8 character takes up to 4 bytes, so 255 characters need 1020 bytes and the terminator
    // one more.
    char name[4 * maxValueNameChars + 1];
    std::uint32_t nameSize = sizeof name;
    std::uint32_t type = 0;
    std::uint32_t dataSize = 0;
    // The first call passes no data buffer and only learns the size of the data; the second one
    // fetches it.
    if (reg::RegEnumValue(key, index, name, &nameSize, &type, nullptr, &dataSize) != reg::ERROR_SUCCESS)
        return std::nullopt;
    std::string valueName(name, nameSize);
    valueName = valueName.substr(0, valueName.find('\0'));
    // The buffer also has room for more than 255 characters when they are short ones, so the limit
    // is checked on the characters themselves.
    if (reg::utf8CharCount(valueName) > maxValueNameChars) return std::nullopt;
    std::string data(dataSize, '\0');
    // The first call replaced the buffer size with the length of the name, so it must be set again
    // or the same name would no longer fit.
    nameSize = sizeof name;
    if (reg::RegEnumValue(key, index, name, &nameSize, &type, data.data(), &dataSize) != reg::ERROR_SUCCESS)
        return std::nullopt;
    data.resize(dataSize);
    const bool text = type == reg::REG_SZ || type == reg::REG_EXPAND_SZ || type == reg::REG_MULTI_SZ;
    // Texts are measured in characters and other data in bytes. A value over the limit ends the
    // whole listing, so the values after it are not listed either.
    if ((text ? reg::utf8CharCount(data) : data.size()) > maxValueDataChars) return std::nullopt;
    if (type == reg::REG_SZ || type == reg::REG_EXPAND_SZ)
        return std::pair{valueName, VariantValue::text(data.substr(0, data.find('\0')))};
    if (type == reg::REG_MULTI_SZ) {
        // Only trailing blanks are cut from a multi-string; the zeros between and after its parts
        // stay in the text.
        const std::size_t end = data.find_last_not_of(' ');
        return std::pair{valueName, VariantValue::text(end == std::string::npos ? std::string() : data.substr(0, end + 1))};
    }
    // Any other type, read again as a 4-byte number.
    std::int32_t number = 0;
    // Data longer than 4 bytes does not fit, so the query fails and the listing ends at this
    // value. Shorter data leaves the remaining bytes at the 0 set above.
    std::uint32_t size = sizeof number;
    if (reg::RegQueryValueEx(key, valueName, nullptr, &number, &size) != reg::ERROR_SUCCESS) return std::nullopt;
    return std::pair{valueName, VariantValue::number(number)};
}

}  // namespace

// With base "Software\A", application key "B" and key name "C" this gives "Software\A\B\C".
std::string RegistrySettingsClass::valuePath(std::string_view keyName) const
{
    return joinKeyPath(joinKeyPath(baseKey_, applKey_), keyName);
}

std::string RegistrySettingsClass::keyPath(std::string_view keyName) const { return joinKeyPath(baseKey_, keyName); }

// Leaves the base key out, because readValues, writeValues and deleteValues add it through
// keyPath; adding it here would put it in the path twice.
std::string RegistrySettingsClass::sectionKey(std::string_view keyName) const { return joinKeyPath(applKey_, keyName); }

std::string RegistrySettingsClass::readString(const std::string& keyName, const std::string& valueName,
                                              const VARIANT& defaultValue)
{
    // Built outside the try block because the handler needs it for its message.
    const std::string path = valuePath(keyName);
    try {
        std::string result;
        const std::optional<StoredValue> stored = readStored(hKeyRoot_, path, valueName);
        std::optional<std::string> found;
        // A DWORD is given as signed decimal text. Types that are neither DWORD nor text leave
        // found empty and count as missing, whereas a stored empty text is found and wins over the
        // default.
        if (stored) found = isDword(*stored) ? std::optional(std::to_string(dwordOf(*stored))) : storedText(*stored);
        if (found) {
            result = std::move(*found);
        } else if (!isMissing(defaultValue)) {
            result = textOf(defaultValue);
        } else {
            // No exception is being handled by this method here, so the error text is empty unless
            // the call was made from within a handler.
            bmAssert(false, assertionText("getString", path, valueName, currentErrorDescription()));
        }
        // Masking affects only the trace line; the caller gets the value as it is stored.
        if (layerState().globalHaveToTrace)
            layerTrace(1, 4, "RegistrySettings::getString: " + path + ":" + valueName + "=" +
                                 withSecretsMasked(valueName, result));
        return result;
    } catch (const RuntimeError& e) {
        // Errors from the block above arrive here, including one raised by the assertion in it.
        // With a default the caller gets that default; without one the same error goes on to the
        // caller.
        bmAssert(false, assertionText("getString", path, valueName, e.description()));
        if (isMissing(defaultValue)) throw;
        return textOf(defaultValue);
    }
}

std::int16_t RegistrySettingsClass::readNumber(const std::string& keyName, const std::string& valueName,
                                               const VARIANT& defaultValue)
{
    const std::string path = valuePath(keyName);
    try {
        std::int16_t result = 0;
        const std::optional<StoredValue> stored = readStored(hKeyRoot_, path, valueName);
        std::optional<double> found;
        if (stored) {
            // A text is read by its leading number, so "12 items" gives 12 and "items" gives 0.
            // That 0 counts as found, so the default is not used for it.
            if (isDword(*stored)) found = dwordOf(*stored);
            else if (const std::optional<std::string> text = storedText(*stored)) found = leadingNumber(*text);
        }
        if (found) {
            // A stored number outside 16 bits, such as 70000, raises an overflow here and reaches
            // the handler below, which answers with the default if there is one.
            result = shortNumberOf(*found);
        } else if (!isMissing(defaultValue)) {
            result = shortOf(defaultValue);
        } else {
            bmAssert(false, assertionText("getNumber", path, valueName, currentErrorDescription()));
        }
        if (layerState().globalHaveToTrace)
            layerTrace(1, 4, "RegistrySettings::getNumber: " + path + ":" + valueName + "=" + std::to_string(result));
        return result;
    } catch (const RuntimeError& e) {
        bmAssert(false, assertionText("getNumber", path, valueName, e.description()));
        if (isMissing(defaultValue)) throw;
        return shortOf(defaultValue);
    }
}

bool RegistrySettingsClass::readBoolean(const std::string& keyName, const std::string& valueName,
                                        const VARIANT& defaultValue)
{
    try {
        // A missing default counts as false. It is passed on as 0 or 1, so readNumber has a
        // default in every case and does not take its path for a missing one.
        const bool one = !isMissing(defaultValue) && booleanOf(defaultValue);
        // Any stored number other than 0 is true, so 1 and -1 both work.
        return readNumber(keyName, valueName, VariantValue::shortNumber(one ? 1 : 0).get()) != 0;
    } catch (const RuntimeError& e) {
        bmAssert(false, assertionText("getBoolean", keyName, valueName, e.description()));
        return !isMissing(defaultValue) && booleanOf(defaultValue);
    }
}

void RegistrySettingsClass::writeValue(const std::string& keyName, const std::string& valueName, std::uint32_t type,
                                       const std::string& data)
{
    const std::string path = valuePath(keyName);
    OpenKey key;
    // The key is created on the first write to it. If it can be neither opened nor created, the
    // call ends without an error, and the result of the write is not passed on either.
    if (!key.open(hKeyRoot_, path) && !key.create(hKeyRoot_, path)) return;
    reg::RegSetValueEx(key.key, valueName, type, data.data(), static_cast<std::uint32_t>(data.size()));
}

VariantValue RegistrySettingsClass::readValues(const std::string& keyName)
{
    const std::string path = keyPath(keyName);
    OpenKey key;
    if (!key.open(hKeyRoot_, path)) {
        // A missing key is created empty, although this is a read; the answer is still Null. The
        // new handle closes with the block.
        OpenKey made;
        made.create(hKeyRoot_, path);
        return VariantValue::null();
    }
    std::vector<std::pair<std::string, VariantValue>> listed;
    // Indexes run from 0 without a gap until enumeratedValue gives nothing, which is the only end
    // of the loop.
    for (std::uint32_t index = 0;; ++index) {
        std::optional<std::pair<std::string, VariantValue>> value = enumeratedValue(key.key, index);
        if (!value) break;
        listed.push_back(std::move(*value));
    }
    // An empty key and a missing key both answer Null, so callers never get an array without
    // columns.
    if (listed.empty()) return VariantValue::null();
    return sectionArray(listed);
}

bool RegistrySettingsClass::writeValues(const std::string& keyName, const VARIANT& values)
{
    // Null stands for no values, the form in which readValues reports an empty key, so there is
    // nothing to write and the key is not created.
    if (isNull(values)) return true;
    const std::string path = keyPath(keyName);
    OpenKey key;
    if (!key.open(hKeyRoot_, path) && !key.create(hKeyRoot_, path)) return false;
    // The array may arrive by reference, so the type is tested on the VARIANT behind it.
    const VARIANT array = valueBehind(values);
    if ((array.vt & VT_ARRAY) == 0 || array.parray == nullptr) raiseError(errTypeMismatch);
    if (SafeArrayGetDim(array.parray) != 2) raiseError(errSubscript);
    // Dimension 2 holds the columns, counted up to and including the upper bound. With no columns
    // the bound is -1, the loop does not run and the result is false.
    std::int32_t last = -1;
    raiseOnFailure(SafeArrayGetUBound(array.parray, 2, &last));
    bool written = false;
    for (std::int32_t k = 0; k <= last; ++k) {
        const std::string name = textOf(sectionElement(array.parray, 0, k).get());
        const VariantValue element = sectionElement(array.parray, 1, k);
        const VARIANT value = valueBehind(element.get());
        std::uint32_t type = reg::REG_SZ;
        std::string data;
        // Whole numbers of 16 and 32 bits and booleans become DWORDs; everything else, a
        // floating-point number for example, is stored as text.
        switch (value.vt) {
        case VT_BSTR: data = textData(utf8FromBstr(value.bstrVal)); break;
        case VT_I2:
            type = reg::REG_DWORD;
            data = dwordData(value.iVal);
            break;
        case VT_I4:
            type = reg::REG_DWORD;
            data = dwordData(value.lVal);
            break;
        case VT_BOOL:
            type = reg::REG_DWORD;
            // True is -1 in a VARIANT_BOOL but is stored as 1, as setBoolean does.
            data = dwordData(value.boolVal != VARIANT_FALSE ? 1 : 0);
            break;
        default: data = textData(textOf(value)); break;
        }
        // Each round overwrites the result, so it tells about the last value written. An error
        // raised midway leaves the earlier values in place.
        written = reg::RegSetValueEx(key.key, name, type, data.data(), static_cast<std::uint32_t>(data.size())) ==
                  reg::ERROR_SUCCESS;
    }
    return written;
}

bool RegistrySettingsClass::deleteValues(const std::string& keyName)
{
    // The names are collected before the first deletion, since deleting during the enumeration
    // would shift the indexes and skip values. Values that the listing does not reach stay in the
    // key, and a missing key is created by the listing.
    const VariantValue values = readValues(keyName);
    if (values.type() == VT_NULL) return false;
    OpenKey key;
    if (!key.open(hKeyRoot_, keyPath(keyName))) return false;
    SAFEARRAY* array = values.get().parray;
    std::int32_t last = -1;
    raiseOnFailure(SafeArrayGetUBound(array, 2, &last));
    // As in writeValues, the result is that of the last deletion.
    bool deleted = false;
    for (std::int32_t k = 0; k <= last; ++k)
        deleted = reg::RegDeleteValue(key.key, textOf(sectionElement(array, 0, k).get())) == reg::ERROR_SUCCESS;
    return deleted;
}

// ---- The members ----

HRESULT RegistrySettingsClass::init(BSTR InitBaseKey, BSTR InitApplKey, VARIANT InitHKeyRoot)
{
    return runMember(RegistrySettingsMember::init, [&] {
        baseKey_ = textOf(InitBaseKey);
        applKey_ = textOf(InitApplKey);
        // The root is reset first, so calling init again without a root returns to this one. A
        // root that is not a text, or a name that matches none of the three below, keeps it as
        // well.
        hKeyRoot_ = reg::HKEY_LOCAL_MACHINE;
        if (isMissing(InitHKeyRoot)) return;
        const VARIANT root = valueBehind(InitHKeyRoot);
        if (root.vt != VT_BSTR) return;
        const std::string name = utf8FromBstr(root.bstrVal);
        for (reg::Hive hive : {reg::HKEY_CLASSES_ROOT, reg::HKEY_CURRENT_USER, reg::HKEY_USERS})
            if (name == reg::hiveName(hive)) hKeyRoot_ = hive;
    });
}

HRESULT RegistrySettingsClass::getString(BSTR KeyName, BSTR ValueName, VARIANT defaultValue, BSTR* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(RegistrySettingsMember::getString,
                     [&] { *result = newText(readString(textOf(KeyName), textOf(ValueName), defaultValue)); });
}

HRESULT RegistrySettingsClass::setString(BSTR KeyName, BSTR ValueName, BSTR ValueData)
{
    // The whole conversion takes place inside runMember, so an error in it is handled there.
    return runMember(RegistrySettingsMember::setString,
                     [&] { writeValue(textOf(KeyName), textOf(ValueName), reg::REG_SZ, textData(textOf(ValueData))); });
}

HRESULT RegistrySettingsClass::getNumber(BSTR KeyName, BSTR ValueName, VARIANT defaultValue, std::int16_t* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(RegistrySettingsMember::getNumber,
                     [&] { *result = readNumber(textOf(KeyName), textOf(ValueName), defaultValue); });
}

HRESULT RegistrySettingsClass::setNumber(BSTR KeyName, BSTR ValueName, std::int16_t ValueData)
{
    return runMember(RegistrySettingsMember::setNumber,
                     [&] { writeValue(textOf(KeyName), textOf(ValueName), reg::REG_DWORD, dwordData(ValueData)); });
}

HRESULT RegistrySettingsClass::getBoolean(BSTR KeyName, BSTR ValueName, VARIANT defaultValue, VARIANT_BOOL* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(RegistrySettingsMember::getBoolean, [&] {
        *result = variantBool(readBoolean(textOf(KeyName), textOf(ValueName), defaultValue));
    });
}

HRESULT RegistrySettingsClass::setBoolean(BSTR KeyName, BSTR ValueName, VARIANT_BOOL ValueData)
{
    return runMember(RegistrySettingsMember::setBoolean, [&] {
        writeValue(textOf(KeyName), textOf(ValueName), reg::REG_DWORD, dwordData(ValueData != VARIANT_FALSE ? 1 : 0));
    });
}

HRESULT RegistrySettingsClass::getSection(BSTR KeyName, VARIANT* result)
{
    if (result == nullptr) return E_POINTER;
    // release hands the VARIANT over to the caller, who then has to clear it.
    return runMember(RegistrySettingsMember::getSection,
                     [&] { *result = readValues(sectionKey(textOf(KeyName))).release(); });
}

HRESULT RegistrySettingsClass::setSection(BSTR KeyName, VARIANT values)
{
    return runMember(RegistrySettingsMember::setSection, [&] {
        const std::string key = sectionKey(textOf(KeyName));
        // The old values go first, so names absent from the new array do not survive. With Null as
        // the values the section is just emptied. The results of both steps are dropped.
        deleteValues(key);
        writeValues(key, values);
    });
}

HRESULT RegistrySettingsClass::getSubKeys(BSTR KeyName, VARIANT* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(RegistrySettingsMember::getSubKeys, [&] {
        VariantValue answer = VariantValue::null();
        OpenKey key;
        // Unlike readValues, a missing key is not created here; the answer stays Null.
        if (key.open(hKeyRoot_, keyPath(textOf(KeyName)))) {
            std::vector<std::string> names;
            for (std::uint32_t index = 0;; ++index) {
                char name[4 * maxSubKeyChars + 1];
                // Set anew in each round because the call replaces it with the length of the name.
                std::uint32_t size = sizeof name;
                if (reg::RegEnumKeyEx(key.key, index, name, &size) != reg::ERROR_SUCCESS) break;
                std::string subKey(name, size);
                subKey = subKey.substr(0, subKey.find('\0'));
                // A name over the limit ends the list, so the subkeys after it are left out.
                if (reg::utf8CharCount(subKey) > maxSubKeyChars) break;
                names.push_back(std::move(subKey));
            }
            if (!names.empty()) {
                SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(names.size()));
                if (array == nullptr) raiseError(errOutOfMemory);
                // The answer owns the array before it is filled, so a failing element does not
                // leak it.
                answer.out()->vt = VT_ARRAY | VT_VARIANT;
                answer.get().parray = array;
                for (std::size_t i = 0; i < names.size(); ++i) {
                    const std::int32_t at = static_cast<std::int32_t>(i);
                    VariantValue name = VariantValue::text(names[i]);
                    raiseOnFailure(SafeArrayPutElement(array, &at, &name.get()));
                }
            }
        }
        *result = answer.release();
    });
}

HRESULT RegistrySettingsClass::getValues(BSTR KeyName, VARIANT* result)
{
    if (result == nullptr) return E_POINTER;
    // The key name goes in without the application key, so this reads base\KeyName, where
    // getSection reads base\appl\KeyName.
    return runMember(RegistrySettingsMember::getValues, [&] { *result = readValues(textOf(KeyName)).release(); });
}

HRESULT RegistrySettingsClass::setValues(BSTR KeyName, VARIANT values, VARIANT_BOOL* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(RegistrySettingsMember::setValues,
                     [&] { *result = variantBool(writeValues(textOf(KeyName), values)); });
}

HRESULT RegistrySettingsClass::delValues(BSTR KeyName, VARIANT_BOOL* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(RegistrySettingsMember::delValues, [&] { *result = variantBool(deleteValues(textOf(KeyName))); });
}

HRESULT RegistrySettingsClass::delValue(BSTR KeyName, BSTR ValueName, VARIANT_BOOL* result)
{
    if (result == nullptr) return E_POINTER;
    // False covers both a key that cannot be opened and a value that cannot be deleted.
    return runMember(RegistrySettingsMember::delValue, [&] {
        OpenKey key;
        *result = variantBool(key.open(hKeyRoot_, keyPath(textOf(KeyName))) &&
                              reg::RegDeleteValue(key.key, textOf(ValueName)) == reg::ERROR_SUCCESS);
    });
}

HRESULT RegistrySettingsClass::delKey(BSTR KeyName, BSTR subKey, VARIANT_BOOL* result)
{
    if (result == nullptr) return E_POINTER;
    // The subkey is deleted through its opened parent, so its name is relative to base\KeyName.
    return runMember(RegistrySettingsMember::delKey, [&] {
        OpenKey key;
        *result = variantBool(key.open(hKeyRoot_, keyPath(textOf(KeyName))) &&
                              reg::RegDeleteKey(key.key, textOf(subKey)) == reg::ERROR_SUCCESS);
    });
}

HRESULT RegistrySettingsClass::addKey(BSTR KeyName, BSTR subKey, VARIANT_BOOL* result)
{
    if (result == nullptr) return E_POINTER;
    return runMember(RegistrySettingsMember::addKey, [&] {
        OpenKey parent;
        const std::string name = textOf(subKey);
        bool made = false;
        // The parent must exist already, since only the last step is created. An empty name is
        // refused before the store is asked.
        if (parent.open(hKeyRoot_, keyPath(textOf(KeyName))) && !name.empty()) {
            OpenKey child;
            // Creating a key that exists opens it, so the answer is true for an existing subkey
            // too. The child handle closes before the parent's.
            made = reg::RegCreateKeyEx(parent.key, name, child.key) == reg::ERROR_SUCCESS;
        }
        *result = variantBool(made);
    });
}

ObjectRef<RegistrySettings> newRegistrySettings()
{
    // The new object has empty base and application keys and HKEY_LOCAL_MACHINE as its root until
    // init is called.
    return ObjectRef<RegistrySettings>::adopt(new RegistrySettingsClass());
}

}  // namespace qyx::bizlayer
