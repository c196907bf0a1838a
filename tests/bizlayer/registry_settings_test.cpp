// RegistrySettings over the platform's registry store, each case on a
// registry folder of its own.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "automation/date.h"
#include "automation/safearray.h"
#include "bizlayer/registry_keys.h"
#include "bizlayer/registry_module.h"
#include "bizlayer/registry_settings.h"
#include "layer_support.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// A fresh registry with RegistrySettings on it, boxes answered Ignore and
// the layer's trace recorded.
class Registry {
public:
    Registry() : settings_(newRegistrySettings()) {}

    // Can run again on the same object, as the root cases do, to move the settings to another
    // place. The assertion returns from this function, not from the case that called it. Without a
    // root argument the reads go to HKEY_LOCAL_MACHINE.
    void init(std::string_view base, std::string_view appl, const VariantValue& root = VariantValue::missing())
    {
        ASSERT_EQ(settings_->init(Bstr(base), Bstr(appl), root.get()), S_OK);
    }

    // Answers and HRESULTs of the readers.
    std::pair<std::string, HRESULT> getString(std::string_view key, std::string_view value,
                                              const VariantValue& fallback = VariantValue::missing())
    {
        // The call stands as a statement of its own because the returned pair reads result, which
        // has to be filled by then.
        BSTR result = nullptr;
        const HRESULT hr = settings_->getString(Bstr(key), Bstr(value), fallback.get(), &result);
        return {taken(result), hr};
    }
    std::pair<std::int16_t, HRESULT> getNumber(std::string_view key, std::string_view value,
                                               const VariantValue& fallback = VariantValue::missing())
    {
        // Starts at -1 so that a reader which leaves it untouched cannot pass for one that
        // answered 0, the number expected for a missing value without a default.
        std::int16_t result = -1;
        const HRESULT hr = settings_->getNumber(Bstr(key), Bstr(value), fallback.get(), &result);
        return {result, hr};
    }
    std::pair<bool, HRESULT> getBoolean(std::string_view key, std::string_view value,
                                        const VariantValue& fallback = VariantValue::missing())
    {
        // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a reader that succeeds without
        // storing a proper boolean fails the check below. After a failing HRESULT the 1 may
        // remain, and the pair then carries false.
        VARIANT_BOOL result = 1;
        const HRESULT hr = settings_->getBoolean(Bstr(key), Bstr(value), fallback.get(), &result);
        EXPECT_TRUE(result == VARIANT_TRUE || result == VARIANT_FALSE || FAILED(hr));
        return {result == VARIANT_TRUE, hr};
    }
    // Taken by the members that answer with a VARIANT, such as getSection, getValues and
    // getSubKeys. S_OK is expected here, so a member meant to fail has to be called through
    // settings() instead.
    VariantValue call(HRESULT (RegistrySettings::*member)(BSTR, VARIANT*), std::string_view key)
    {
        VariantValue result;
        EXPECT_EQ((settings_.get()->*member)(Bstr(key), result.out()), S_OK);
        return result;
    }
    // The type of the member pointer picks this overload for delValue, addKey and delKey. Their
    // "could not do it" is a False beside S_OK, not a failing HRESULT.
    bool call(HRESULT (RegistrySettings::*member)(BSTR, BSTR, VARIANT_BOOL*), std::string_view key,
              std::string_view second)
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        EXPECT_EQ((settings_.get()->*member)(Bstr(key), Bstr(second), &result), S_OK);
        return result == VARIANT_TRUE;
    }

    RegistrySettings& settings() { return *settings_; }

    FreshFolders folders;
    ScriptedBoxes boxes;
    RecordingApplication app;

private:
    // Declared last, so folders, boxes and app exist before the settings object is made and are
    // still there when its reference is dropped. Moving it up would reverse that.
    ObjectRef<RegistrySettings> settings_;
};

// Values written and read below the registry store directly.
void putRaw(reg::Hive hive, const std::string& path, const std::string& name, std::uint32_t type, std::string data)
{
    // Creates the key path where it is missing and stores exactly data.size() bytes. No terminator
    // is added, so a caller that wants one has to include it in data.
    reg::RegKey key;
    ASSERT_EQ(reg::RegCreateKeyEx(hive, path, key), reg::ERROR_SUCCESS);
    ASSERT_EQ(reg::RegSetValueEx(key, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
              reg::ERROR_SUCCESS);
    reg::RegCloseKey(key);
}

void putText(reg::Hive hive, const std::string& path, const std::string& name, const std::string& text)
{
    // The terminating zero belongs to the stored data: "0407" takes five bytes, and the checks
    // with storedValue count it too.
    putRaw(hive, path, name, reg::REG_SZ, text + '\0');
}

void putDword(reg::Hive hive, const std::string& path, const std::string& name, std::int32_t number)
{
    std::string data(4, '\0');
    // Copies the number in the machine's byte order; on a little-endian one -2 is stored as FE FF
    // FF FF.
    std::memcpy(data.data(), &number, 4);
    putRaw(hive, path, name, reg::REG_DWORD, data);
}

bool keyExists(reg::Hive hive, const std::string& path)
{
    reg::RegKey key;
    // Opens rather than creates, so that looking for a key cannot bring it into being.
    if (reg::RegOpenKeyEx(hive, path, key) != reg::ERROR_SUCCESS) return false;
    reg::RegCloseKey(key);
    return true;
}

// Gives the type and the raw bytes as they lie in the store, without the conversions of
// RegistrySettings. A key that cannot be opened gives nullopt.
std::optional<StoredValue> storedValue(reg::Hive hive, const std::string& path, const std::string& name)
{
    reg::RegKey key;
    if (reg::RegOpenKeyEx(hive, path, key) != reg::ERROR_SUCCESS) return std::nullopt;
    auto value = queryStoredValue(key, name);
    reg::RegCloseKey(key);
    return value;
}

// The columns of a section array as "name=value" texts (null: "Null").
std::vector<std::string> sectionTexts(const VariantValue& section)
{
    // Null is what the section readers answer when there is nothing to list, and it carries no
    // array to walk through.
    if (section.type() == VT_NULL) return {"Null"};
    std::vector<std::string> texts;
    SAFEARRAY* array = section.get().parray;
    // Stays -1 if the bound cannot be read, and the loop then makes no pass.
    std::int32_t last = -1;
    SafeArrayGetUBound(array, 2, &last);
    for (std::int32_t k = 0; k <= last; ++k) {
        VariantValue name, value;
        // The first index picks name (0) or value (1), the second the column, so column k is read
        // from {0, k} and {1, k}.
        const std::int32_t nameAt[2] = {0, k}, valueAt[2] = {1, k};
        SafeArrayGetElement(array, nameAt, name.out());
        SafeArrayGetElement(array, valueAt, value.out());
        // A VT_I4 value gets a "#" in front, which keeps a stored number apart from a text with
        // the same digits: the DWORD -17 reads "number=#-17", the text "-17" would read
        // "number=-17".
        texts.push_back(textOf(name.get()) + "=" + (value.type() == VT_I4 ? "#" : "") + textOf(value.get()));
    }
    return texts;
}

// A section array of (name, value) columns.
VariantValue sectionOf(std::vector<std::pair<std::string, VariantValue>> columns)
{
    // Two rows by as many columns as there are pairs, both counted from 0. This is the layout
    // sectionTexts reads.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {static_cast<std::uint32_t>(columns.size()), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const std::int32_t nameAt[2] = {0, static_cast<std::int32_t>(k)};
        const std::int32_t valueAt[2] = {1, static_cast<std::int32_t>(k)};
        VariantValue name = VariantValue::text(columns[k].first);
        // SafeArrayPutElement stores a copy, which is needed here because name is destroyed at the
        // end of each pass.
        SafeArrayPutElement(array, nameAt, &name.get());
        SafeArrayPutElement(array, valueAt, &columns[k].second.get());
    }
    VariantValue made;
    // The type is set by hand to match the array put in on the next line. The array is not
    // destroyed in this function, since the returned variant carries it.
    made.out()->vt = VT_ARRAY | VT_VARIANT;
    made.get().parray = array;
    return made;
}

const reg::Hive HKLM = reg::HKEY_LOCAL_MACHINE;
const reg::Hive HKCU = reg::HKEY_CURRENT_USER;
// 0x800A0000 plus the run-time error number, here 6.
const HRESULT overflow = static_cast<HRESULT>(0x800A0006u);

struct RegistryCase {
    const char* name;
    std::function<void(Registry&)> run;
};

TEST(RegistrySettings, EdgeCasesEachOnAFreshRegistry)
{
    const RegistryCase cases[] = {
        {"the locale below HKEY_CURRENT_USER",
         [](Registry& r) {
             // Three different texts for user, machine and default show by the answer which source
             // was read. With an empty application name the path has no level for it: Control
             // Panel\International.
             putText(HKCU, "Control Panel\\International", "Locale", "0407");
             putText(HKLM, "Control Panel\\International", "Locale", "0409");
             r.init("Control Panel", "", VariantValue::text("HKEY_CURRENT_USER"));
             EXPECT_EQ(r.getString("International", "Locale", VariantValue::text("0809")),
                       std::pair(std::string("0407"), S_OK));
         }},
        {"HKEY_LOCAL_MACHINE for any other root text",
         [](Registry& r) {
             putText(HKCU, "B\\X", "v", "user");
             putText(HKLM, "B\\X", "v", "machine");
             // The lower-case spelling reads the machine's value as well, so the root text is
             // compared with regard to case, and an unknown root falls back without an error.
             for (const char* root : {"HKEY_LOCAL_MACHINE", "hkey_current_user", "HKEY_SOMEWHERE"}) {
                 r.init("B", "", VariantValue::text(root));
                 EXPECT_EQ(r.getString("X", "v").first, "machine") << root;
             }
             // The second init gives no root and must not inherit HKEY_CURRENT_USER from the
             // first.
             r.init("B", "", VariantValue::text("HKEY_CURRENT_USER"));
             r.init("B", "");
             EXPECT_EQ(r.getString("X", "v").first, "machine");
         }},
        {"a DWORD read as text, texts read as numbers and booleans",
         [](Registry& r) {
             // The readers put base, application and key together, so "X" after init("B", "A") is
             // B\A\X.
             putDword(HKLM, "B\\A\\X", "seven", 7);
             putDword(HKLM, "B\\A\\X", "negative", -2);
             putText(HKLM, "B\\A\\X", "twelve", "12");
             putText(HKLM, "B\\A\\X", "abc", "abc");
             putText(HKLM, "B\\A\\X", "true", "True");
             putText(HKLM, "B\\A\\X", "halves", "12.5");
             putText(HKLM, "B\\A\\X", "signed", " -3 apples");
             r.init("B", "A");
             EXPECT_EQ(r.getString("X", "seven"), std::pair(std::string("7"), S_OK));
             EXPECT_EQ(r.getString("X", "negative").first, "-2");
             EXPECT_EQ(r.getNumber("X", "twelve"), std::pair(std::int16_t{12}, S_OK));
             // Found, so the default is not used.
             EXPECT_EQ(r.getNumber("X", "abc", VariantValue::shortNumber(5)), std::pair(std::int16_t{0}, S_OK));
             // The text "True" does not begin with a number and counts as 0, hence false with
             // S_OK. The DWORD 7 further down is true because it is not zero.
             EXPECT_EQ(r.getBoolean("X", "true"), std::pair(false, S_OK));
             EXPECT_EQ(r.getNumber("X", "halves").first, 12);
             // Leading blanks are skipped and reading stops at the first character that does not
             // belong to the number, which leaves -3.
             EXPECT_EQ(r.getNumber("X", "signed").first, -3);
             EXPECT_EQ(r.getBoolean("X", "seven").first, true);
             EXPECT_TRUE(r.boxes.shown.empty());
         }},
        {"a DWORD beyond 16 bits: the default after the assertion, else overflow",
         [](Registry& r) {
             // 40000 is above 32767, the largest value of the 16-bit result.
             putDword(HKLM, "B\\A\\X", "big", 40000);
             r.init("B", "A");
             EXPECT_EQ(r.getNumber("X", "big", VariantValue::shortNumber(3)), std::pair(std::int16_t{3}, S_OK));
             EXPECT_EQ(r.getNumber("X", "big").second, overflow);
             const std::string text = "Assertion failed: RegistrySettings::getNumber:\nB\\A\\X:big\nOverflow";
             // One box for each of the two getNumber calls, with the same text whether or not a
             // default rescued the answer. This is compared before getBoolean runs, so a box from
             // that call would not be counted.
             EXPECT_EQ(r.boxes.texts(), (std::vector<std::string>{text, text}));
             // getBoolean reads through getNumber with a default.
             EXPECT_EQ(r.getBoolean("X", "big", VariantValue::boolean(true)), std::pair(true, S_OK));
         }},
        {"a default is returned and nothing is written",
         [](Registry& r) {
             r.init("B", "A");
             EXPECT_EQ(r.getString("X", "none", VariantValue::text("fallback")),
                       std::pair(std::string("fallback"), S_OK));
             // The default is converted to the reader's type: the text "-17" comes back as the
             // number -17.
             EXPECT_EQ(r.getNumber("X", "none", VariantValue::text("-17")), std::pair(std::int16_t{-17}, S_OK));
             EXPECT_EQ(r.getBoolean("X", "none", VariantValue::boolean(true)), std::pair(true, S_OK));
             // These readers leave a missing key missing, whereas getValues creates it, as a later
             // case shows.
             EXPECT_FALSE(keyExists(HKLM, "B"));
             EXPECT_TRUE(r.boxes.shown.empty());
         }},
        {"a missing value without a default",
         [](Registry& r) {
             r.init("B", "A");
             // getBoolean goes first because it answers false without a box. The other two raise
             // one box each, and the check for an empty list has to come before them.
             EXPECT_EQ(r.getBoolean("X", "none"), std::pair(false, S_OK));
             EXPECT_TRUE(r.boxes.shown.empty());
             EXPECT_EQ(r.getString("X", "none"), std::pair(std::string(), S_OK));
             EXPECT_EQ(r.getNumber("X", "none"), std::pair(std::int16_t{0}, S_OK));
             // The texts end right after the line break because no run-time error is in force
             // whose description could follow.
             EXPECT_EQ(r.boxes.texts(),
                       (std::vector<std::string>{"Assertion failed: RegistrySettings::getString:\nB\\A\\X:none\n",
                                                 "Assertion failed: RegistrySettings::getNumber:\nB\\A\\X:none\n"}));
         }},
        {"a run-time error raises the assertion with its description",
         [](Registry& r) {
             r.init("B", "A");
             // 0x5E is 94, Invalid use of Null: a Null default cannot become a text. The next call
             // ends in 0x0D, 13, because "maybe" is no boolean.
             EXPECT_EQ(r.getString("X", "none", VariantValue::null()).second, static_cast<HRESULT>(0x800A005Eu));
             EXPECT_EQ(r.getBoolean("X", "none", VariantValue::text("maybe")).second,
                       static_cast<HRESULT>(0x800A000Du));
             // getString names the full path, while the assertion of getBoolean names just key and
             // value, "X:none".
             EXPECT_EQ(r.boxes.texts(),
                       (std::vector<std::string>{
                           "Assertion failed: RegistrySettings::getString:\nB\\A\\X:none\nInvalid use of Null",
                           "Assertion failed: RegistrySettings::getBoolean:\nX:none\nType mismatch"}));
         }},
        {"getValues of a missing key gives Null and leaves the key created",
         [](Registry& r) {
             r.init("B", "A");
             // The first call finds no key and creates it; the second finds the key without
             // values. Both answer Null, so a caller cannot tell the two apart.
             EXPECT_EQ(r.call(&RegistrySettings::getValues, "New\\Key").type(), VT_NULL);
             EXPECT_TRUE(keyExists(HKLM, "B\\New\\Key"));
             EXPECT_EQ(r.call(&RegistrySettings::getValues, "New\\Key").type(), VT_NULL);
         }},
        {"setValues writes True as DWORD 1 and a date as its text",
         [](Registry& r) {
             r.init("B", "A");
             VariantValue date;
             date.out()->vt = VT_DATE;
             date.get().date = *dateFromDateTime(qyx::platform::DateTime(2026, 12, 24, 0, 0, 0));
             VariantValue dateText;
             // The expected text comes from the same automation conversion instead of being
             // spelled out, so the check does not depend on how a date is formatted.
             ASSERT_EQ(VariantChangeType(dateText.out(), &date.get(), 0, VT_BSTR), S_OK);
             VARIANT_BOOL ok = VARIANT_FALSE;
             VariantValue values = sectionOf({{"flag", VariantValue::boolean(true)},
                                              {"when", date},
                                              {"small", VariantValue::shortNumber(-1)},
                                              {"name", VariantValue::text("x")}});
             ASSERT_EQ(r.settings().setValues(Bstr("K"), values.get(), &ok), S_OK);
             EXPECT_EQ(ok, VARIANT_TRUE);
             const auto flag = storedValue(HKLM, "B\\K", "flag");
             ASSERT_TRUE(flag);
             EXPECT_EQ(flag->type, reg::REG_DWORD);
             // The length 4 is given because a plain literal would end at its first zero byte.
             EXPECT_EQ(flag->data, std::string("\x01\0\0\0", 4));
             const auto when = storedValue(HKLM, "B\\K", "when");
             ASSERT_TRUE(when);
             EXPECT_EQ(when->type, reg::REG_SZ);
             EXPECT_EQ(when->data, textOf(dateText.get()) + '\0');
             // The 16-bit -1 is widened with its sign to four FF bytes. True is -1 as a
             // VARIANT_BOOL too, yet it is stored as 1, so setValues has to look at the type and
             // not just the number.
             EXPECT_EQ(storedValue(HKLM, "B\\K", "small")->data, std::string("\xFF\xFF\xFF\xFF", 4));
             // Null is accepted as "no values" and answers True, so what getValues returns for an
             // empty key can be passed back in.
             ASSERT_EQ(r.settings().setValues(Bstr("K"), VariantValue::null().get(), &ok), S_OK);
             EXPECT_EQ(ok, VARIANT_TRUE);
         }},
        {"getSection reads B\\A\\X where getValues reads B\\X",
         [](Registry& r) {
             // The same value name lies under both paths with different texts, so the answer shows
             // whether the application name was part of the path.
             putText(HKLM, "B\\A\\X", "where", "section");
             putText(HKLM, "B\\X", "where", "key");
             r.init("B", "A");
             EXPECT_EQ(sectionTexts(r.call(&RegistrySettings::getSection, "X")),
                       (std::vector<std::string>{"where=section"}));
             EXPECT_EQ(sectionTexts(r.call(&RegistrySettings::getValues, "X")),
                       (std::vector<std::string>{"where=key"}));
         }},
    };
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each pass, so that keys written and boxes shown by one case do not reach
        // the next. A failed ASSERT inside a case leaves that function, and the loop goes on with
        // the next case.
        Registry r;
        c.run(r);
    }
}

TEST(RegistrySettings, JoinKeyPathPutsExactlyOneBackslashBetween)
{
    // Each row holds the two parts and the expected result. Where one side is empty the other is
    // left as it is: "" and "\b" keep the leading backslash, and "a\" and "" keep the trailing
    // one.
    const std::array<std::array<const char*, 3>, 7> cases{{
        {"a\\", "\\b", "a\\b"},
        {"a", "b", "a\\b"},
        {"a\\", "b", "a\\b"},
        {"a", "\\b", "a\\b"},
        {"", "\\b", "\\b"},
        {"a\\", "", "a\\"},
        {"", "", ""},
    }};
    for (const auto& [a, b, joined] : cases) EXPECT_EQ(joinKeyPath(a, b), joined) << a << " + " << b;
}

TEST(RegistrySettings, TheWritersAndTheWholeKeyMembers)
{
    // One registry serves the whole test, and the steps build on each other: the values written to
    // X are deleted later, and X and Z turn up again in the list of subkeys. Reordering the blocks
    // changes what they expect.
    Registry r;
    r.init("B", "A");
    ASSERT_EQ(r.settings().setString(Bstr("X"), Bstr("text"), Bstr("hello")), S_OK);
    ASSERT_EQ(r.settings().setNumber(Bstr("X"), Bstr("number"), -17), S_OK);
    ASSERT_EQ(r.settings().setBoolean(Bstr("X"), Bstr("flag"), VARIANT_TRUE), S_OK);
    EXPECT_EQ(storedValue(HKLM, "B\\A\\X", "text")->data, std::string("hello\0", 6));
    // -17 is FFFFFFEF in 32 bits, stored with the lowest byte first.
    EXPECT_EQ(storedValue(HKLM, "B\\A\\X", "number")->data, std::string("\xEF\xFF\xFF\xFF", 4));
    EXPECT_EQ(r.getNumber("X", "number").first, -17);
    EXPECT_EQ(r.getBoolean("X", "flag").first, true);
    // The columns come in the order in which the values were written. The flag lists as 1, the
    // DWORD that stands for True.
    EXPECT_EQ(sectionTexts(r.call(&RegistrySettings::getSection, "X")),
              (std::vector<std::string>{"text=hello", "number=#-17", "flag=#1"}));

    // Values of other types: a multi-text with its separators, a 4-byte
    // binary as a number; a longer binary ends the enumeration.
    putRaw(HKLM, "B\\Y", "multi", reg::REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    putRaw(HKLM, "B\\Y", "binary", reg::REG_BINARY, std::string("\x02\0\0\0", 4));
    putRaw(HKLM, "B\\Y", "long", reg::REG_BINARY, std::string(8, 'x'));
    putText(HKLM, "B\\Y", "after", "not listed");
    // 11 bytes are the six of "multi=" and the five stored ones, zeros included. The value "after"
    // was written last and is missing from the list, which shows that the long binary stops the
    // reading and is not merely skipped.
    EXPECT_EQ(sectionTexts(r.call(&RegistrySettings::getValues, "Y")),
              (std::vector<std::string>{std::string("multi=a\0b\0\0", 11), "binary=#2"}));

    // setSection replaces the values of B\A\Z.
    putText(HKLM, "B\\A\\Z", "old", "gone");
    ASSERT_EQ(r.settings().setSection(Bstr("Z"), sectionOf({{"new", VariantValue::number(5)}}).get()), S_OK);
    EXPECT_EQ(sectionTexts(r.call(&RegistrySettings::getSection, "Z")), (std::vector<std::string>{"new=#5"}));

    // delValue starts from the base key, so the application has to be named in "A\X", although
    // setString above reached the same key with "X". The second call answers False because the
    // value is gone.
    EXPECT_TRUE(r.call(&RegistrySettings::delValue, "A\\X", "text"));
    EXPECT_FALSE(r.call(&RegistrySettings::delValue, "A\\X", "text"));
    EXPECT_FALSE(r.call(&RegistrySettings::delValue, "Missing", "text"));
    VARIANT_BOOL deleted = VARIANT_FALSE;
    // Removes the two values still there, number and flag. Repeated on the empty key, the call
    // answers False, with S_OK as before.
    ASSERT_EQ(r.settings().delValues(Bstr("A\\X"), &deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_TRUE);
    EXPECT_EQ(r.call(&RegistrySettings::getValues, "A\\X").type(), VT_NULL);
    ASSERT_EQ(r.settings().delValues(Bstr("A\\X"), &deleted), S_OK);
    EXPECT_EQ(deleted, VARIANT_FALSE);

    EXPECT_TRUE(r.call(&RegistrySettings::addKey, "A", "Fresh"));
    // Adding a key that exists counts as success. An empty name or a missing parent gives False,
    // so parents are not created on the way.
    EXPECT_TRUE(r.call(&RegistrySettings::addKey, "A", "Fresh"));
    EXPECT_FALSE(r.call(&RegistrySettings::addKey, "A", ""));
    EXPECT_FALSE(r.call(&RegistrySettings::addKey, "Missing", "Fresh"));
    std::vector<std::string> subKeys;
    const VariantValue listed = r.call(&RegistrySettings::getSubKeys, "A");
    ASSERT_EQ(listed.type(), VT_ARRAY | VT_VARIANT);
    // Subkeys come as a one-dimensional array of names counted from 0, unlike the two rows of a
    // section, so a single index and the first bound are enough.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(listed.get().parray->rgsabound[0].cElements); ++i) {
        VariantValue name;
        SafeArrayGetElement(listed.get().parray, &i, name.out());
        subKeys.push_back(textOf(name.get()));
    }
    // X and Z were created before Fresh, so this is the order of the names, not of creation. Y
    // lies directly below B and does not belong to A.
    EXPECT_EQ(subKeys, (std::vector<std::string>{"Fresh", "X", "Z"}));
    EXPECT_EQ(r.call(&RegistrySettings::getSubKeys, "A\\Fresh").type(), VT_NULL);
    EXPECT_EQ(r.call(&RegistrySettings::getSubKeys, "Missing").type(), VT_NULL);
    // A still holds Fresh, X and Z here, and the call answers False. Fresh, which has no subkeys,
    // can be deleted, but just once.
    EXPECT_FALSE(r.call(&RegistrySettings::delKey, "", "A"));
    EXPECT_TRUE(r.call(&RegistrySettings::delKey, "A", "Fresh"));
    EXPECT_FALSE(r.call(&RegistrySettings::delKey, "A", "Fresh"));
}

TEST(RegistrySettings, TracesWhatGetStringReadWithItsSecretsAsStars)
{
    Registry r;
    putText(HKLM, "B\\A\\Connect Database", "DataSource", "orders");
    putText(HKLM, "B\\A\\Connect Database", "DatabasePassword", "s3cret");
    // The braces let the first password contain a semicolon, and "}}" inside them stands for one
    // brace, so the value ends at the last "}". Cutting at the first semicolon would leave part of
    // it in the trace.
    putText(HKLM, "B\\A\\Connect Database", "DatabaseConnectionString",
            "DRIVER=SQLite3;pwd={a;b}}c};Database=x.db;Password=two");
    r.init("B", "A");
    // The last name is written in lower case: it still finds the value and is still masked, and
    // the trace shows the caller's spelling.
    for (const char* value : {"DataSource", "DatabasePassword", "databaseconnectionstring"})
        r.getString("Connect Database", value);
    r.getNumber("Connect Database", "none", VariantValue::shortNumber(4));
    // There is one star for each character: eight for the braced password including its braces,
    // three for the last one. The getNumber line shows 4, so what is traced is the answer given,
    // even when it is the default.
    EXPECT_EQ(r.app.lines,
              (std::vector<RecordingApplication::Line>{
                  {1, 4, "RegistrySettings::getString: B\\A\\Connect Database:DataSource=orders"},
                  {1, 4, "RegistrySettings::getString: B\\A\\Connect Database:DatabasePassword=******"},
                  {1, 4,
                   "RegistrySettings::getString: B\\A\\Connect Database:databaseconnectionstring="
                   "DRIVER=SQLite3;pwd=********;Database=x.db;Password=***"},
                  {1, 4, "RegistrySettings::getNumber: B\\A\\Connect Database:none=4"},
              }));
}

TEST(RegistryModule, OpensReadsAndClosesForTheApplicationLog)
{
    FreshFolders folders;
    const std::string path = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
    putDword(HKLM, path, "MaxSize", 524288);
    // 26 bytes are 20 of path, a zero, "junk" and the literal's own terminating zero. The text
    // read below has to end at the first zero, and %SystemRoot% stays as it is although the type
    // is REG_EXPAND_SZ.
    putRaw(HKLM, path, "File", reg::REG_EXPAND_SZ, std::string("%SystemRoot%\\app.evt\0junk", 26));
    putText(HKLM, path, "Text", "9");
    reg::RegKey key;
    ASSERT_TRUE(regOpenKey(HKLM, path, key));
    std::int32_t number = 0;
    EXPECT_TRUE(regQueryDword(key, "MaxSize", number));
    EXPECT_EQ(number, 524288);
    // These functions check the stored type and do not convert: the text "9" is no DWORD, and
    // MaxSize is no text further down. RegistrySettings would convert both.
    EXPECT_FALSE(regQueryDword(key, "Text", number));
    std::string text;
    EXPECT_TRUE(regQueryString(key, "File", text));
    EXPECT_EQ(text, "%SystemRoot%\\app.evt");
    EXPECT_FALSE(regQueryString(key, "MaxSize", text));
    EXPECT_FALSE(regQueryString(key, "none", text));
    EXPECT_TRUE(regCloseKey(key));
    EXPECT_FALSE(regOpenKey(HKLM, "SYSTEM\\Missing", key));
}

}  // namespace

namespace {

using namespace qyx::test;

TEST(RegistryKeys, EverySettingReadsItsDefaultWhereItLiesAndWritesBackThere)
{
    FreshFolders folders;
    ScriptedBoxes boxes;
    RecordingApplication app(false);
    auto registry = newRegistrySettings();
    const std::string product = "KMX Products\\Orders";
    for (const RegistrySetting* setting : registrySettingsTable) {
        SCOPED_TRACE(std::string(setting->key) + "/" + std::string(setting->value));
        // The boxes pile up over the whole loop, so each setting is measured by the difference
        // from this count.
        const std::size_t shownBefore = boxes.shown.size();
        const VariantValue read = readSetting(*registry, *setting, product, VariantValue::text("the caller's"));
        // Indexed by the numeric value of the setting's kind, so the entries have to stay in the
        // order of its enumerators.
        const VARTYPE kinds[] = {VT_BSTR, VT_I2, VT_BOOL};
        EXPECT_EQ(read.type(), kinds[static_cast<int>(setting->kind)]);
        switch (setting->defaultKind) {
        case DefaultKind::fixed: EXPECT_EQ(textOf(read.get()), textOf(settingDefault(*setting).get())); break;
        case DefaultKind::caller: EXPECT_EQ(textOf(read.get()), "the caller's"); break;
        // A setting without any default must raise exactly one assertion when its value is
        // missing; the check after the switch expects none for the others.
        case DefaultKind::none: EXPECT_EQ(boxes.shown.size(), shownBefore + 1); break;
        }
        if (setting->defaultKind != DefaultKind::none) {
            EXPECT_EQ(boxes.shown.size(), shownBefore);
        }
    }

    // Written and read back, each below its own key.
    writeSetting(*registry, settings::qyxTraceType, VariantValue::number(6).get());
    writeSetting(*registry, settings::useExplorer, VariantValue::boolean(false).get());
    // This login is kept per product, and the same product has to be given again to read it back.
    // The other three settings are written without one.
    writeSetting(*registry, settings::databaseLogin, VariantValue::text("orders").get(), product);
    writeSetting(*registry, settings::locale, VariantValue::text("0407").get());
    EXPECT_EQ(textOf(readSetting(*registry, settings::qyxTraceType).get()), "6");
    EXPECT_FALSE(booleanOf(readSetting(*registry, settings::useExplorer).get()));
    EXPECT_EQ(textOf(readSetting(*registry, settings::databaseLogin, product).get()), "orders");
    EXPECT_EQ(storedValue(HKLM, std::string(layerBaseKey) + "\\" + product + "\\Connect Database", "DatabaseLogin")->data,
              std::string("orders\0", 7));
    // The locale lies under HKEY_CURRENT_USER and outside layerBaseKey, so both root and base have
    // to come from the setting itself.
    EXPECT_EQ(storedValue(HKCU, "Control Panel\\International", "Locale")->data, std::string("0407\0", 5));
    EXPECT_EQ(storedValue(HKLM, std::string(layerBaseKey) + "\\KMX Environment\\BM Layer\\Debug", "Qyx Tracetype")->type,
              reg::REG_DWORD);
}

}  // namespace
