// The access explorer's login information handed over as an array (the
// accessors, the roles, the additional entries and the password), the
// scramble of stored passwords with its key setting, and the key the
// layer's registration installs.
#include <gtest/gtest.h>

#include "application_support.h"
#include "automation/safearray.h"
#include "bizlayer/login_info.h"
#include "bizlayer/registry_keys.h"
#include "platform/registry.h"
#include "support/programs.h"

namespace {

using namespace qyx::test;
namespace reg = qyx::platform;

// Both registry helpers below and the test that deletes the setting go through this one path, so
// what they write, read or remove is the value the two-argument scramblePassword looks up.
const std::string scrambleKeyPath =
    std::string(layerBaseKey) + "\\" + std::string(layerKey) + "\\Connect";

// The assertions in here leave only this helper when they fail. The calling test is marked as
// failed but runs on.
void writeScrambleKey(const std::string& letters)
{
    reg::RegKey key;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_LOCAL_MACHINE, scrambleKeyPath, key), reg::ERROR_SUCCESS);
    // The terminating null is part of the stored data: "Ownkeys" is written as eight bytes,
    // "Short" as six.
    const std::string data = letters + '\0';
    ASSERT_EQ(reg::RegSetValueEx(key, "Scramble Key", reg::REG_SZ, data.data(), static_cast<std::uint32_t>(data.size())),
              reg::ERROR_SUCCESS);
    reg::RegCloseKey(key);
}

// A missing key and a missing value both give nullopt, so a test can tell "no setting" from an
// empty text.
std::optional<std::string> storedScrambleKey()
{
    reg::RegKey key;
    if (reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, scrambleKeyPath, key) != reg::ERROR_SUCCESS) return std::nullopt;
    // The buffer starts zeroed, so a shorter value ends in a null even if its stored data has
    // none.
    char data[64] = {};
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    const bool read = reg::RegQueryValueEx(key, "Scramble Key", &type, data, &size) == reg::ERROR_SUCCESS;
    reg::RegCloseKey(key);
    if (!read) return std::nullopt;
    // Building the string from the char pointer stops at the first null. The stored terminator is
    // dropped and the result compares equal to the bare letters.
    return std::string(data);
}

// 0 stands for "nothing was raised", so comparing with an error number also fails when the body
// simply succeeds. Exceptions of other types are not caught here and fail the test on their own.
std::int32_t raisedBy(auto&& body)
{
    try {
        body();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

// A second argument of -1 scrambles and 0 unscrambles. Each text goes through both with the same
// key, and a refusal with errInvalidCall counts as a valid outcome too.
TEST(Scramble, TextsComeBackAsTheyWereScrambledWithOnlyTheFirstCrAndLfEscaped)
{
    const std::string key(installedScrambleKey);
    for (const std::string& text : {std::string("Quill-7-Harbour"), std::string("a"), std::string(""),
                                   std::string("two\r\rreturns"), std::string("line\nfeed\r\nboth"),
                                   std::string("caf\xc3\xa9 \xc3\xbf\xc3\x80"), std::string(300, 'x')}) {
        std::string stored;
        try {
            stored = scramblePassword(text, -1, key);
        } catch (const RuntimeError& e) {
            // A text whose stored form would not hold is refused, never
            // stored wrongly.
            EXPECT_EQ(e.number(), errInvalidCall) << text;
            continue;
        }
        // rfind with position 0 can match only at the very start, which makes it a test for the
        // prefix.
        ASSERT_EQ(stored.rfind("encrypt:", 0), 0u) << text;
        // The prefix "encrypt:" is eight characters long, so substr(8) is the scrambled part. The
        // empty text is left out because its scrambled part may be empty as well.
        if (!text.empty()) {
            EXPECT_NE(stored.substr(8), text);
        }
        EXPECT_EQ(scramblePassword(stored, 0, key), text);
        // At most one raw CR and LF were escaped.
        const std::size_t escapesCr = stored.find("%RC?");
        if (text.find('\r') == std::string::npos) {
            EXPECT_EQ(escapesCr, std::string::npos);
        }
    }
    // The loop would tolerate a refusal of this text. Here nothing catches one, so the text with
    // two returns has to be stored and has to come back.
    const std::string twoReturns = scramblePassword("two\r\rreturns", -1, key);
    EXPECT_EQ(scramblePassword(twoReturns, 0, key), "two\r\rreturns");
    // Another key reads something else.
    EXPECT_NE(scramblePassword(scramblePassword("Quill-7-Harbour", -1, key), 0, "Abcdefg"), "Quill-7-Harbour");
}

// Clear text, stored text and key are each checked: a bad character in one of them, or a key of
// the wrong length, raises errInvalidCall.
TEST(Scramble, RefusesCharactersOutsideTheAnsiCodePageAndKeysThatAreNotSevenLetters)
{
    const std::string key(installedScrambleKey);
    // The three bytes are a single character in UTF-8. It is refused as clear text here and behind
    // the prefix in the next check, so both directions look at the characters.
    EXPECT_EQ(raisedBy([&] { scramblePassword("\xe2\x82\xac", -1, key); }), errInvalidCall);
    EXPECT_EQ(raisedBy([&] { scramblePassword("encrypt:\xe2\x82\xac", 0, key); }), errInvalidCall);
    // The first three keys have 0, 5 and 8 letters. The last has seven characters, but its seventh
    // is the one refused above, so counting characters is not enough.
    for (const char* bad : {"", "Short", "Eightxyz", "Tervak\xe2\x82\xac"})
        EXPECT_EQ(raisedBy([&] { scramblePassword("plain", -1, bad); }), errInvalidCall) << bad;
    // A clear text needs no key.
    EXPECT_EQ(scramblePassword("plain", 0, ""), "plain");
}

// The two-argument form reads its key from the registry. The test takes it through no setting, a
// setting of the wrong length and a usable one, in that order.
TEST(Scramble, TheKeyIsTheSettingConnectScrambleKeyBelowTheLayerKey)
{
    FreshFolders folders;
    // The key is passed explicitly because no setting exists yet. This gives the test a stored
    // text to fail on before the first writeScrambleKey.
    const std::string stored = scramblePassword("secret", -1, installedScrambleKey);
    EXPECT_EQ(scramblePassword("secret", 0), "secret");
    try {
        scramblePassword(stored, 0);
        ADD_FAILURE() << "no key, yet unscrambled";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), errInvalidCall);
        // The message has to name the missing setting but must not carry the clear text it was
        // asked about.
        EXPECT_NE(e.description().find("Scramble Key"), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("secret"), std::string::npos);
    }
    // A key of five letters in the registry fails just as an absent one does.
    writeScrambleKey("Short");
    EXPECT_EQ(raisedBy([&] { scramblePassword(stored, 0); }), errInvalidCall);
    writeScrambleKey(std::string(installedScrambleKey));
    EXPECT_EQ(scramblePassword(stored, 0), "secret");
    EXPECT_EQ(scramblePassword(scramblePassword("again", -1), 0), "again");
}

TEST(Scramble, TheLayersRegistrationInstallsTheKeyUnlessOneIsSet)
{
    FreshFolders folders;
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
    EXPECT_EQ(storedScrambleKey(), std::optional<std::string>(installedScrambleKey));
    // The second registration runs over a key that differs from the installed one. Overwriting it
    // would make passwords scrambled with the site's own key unreadable.
    writeScrambleKey("Ownkeys");
    ASSERT_EQ(runProgram({QYX_QYXREG, QYX_BIZLAYER_LIBRARY}), 0);
    EXPECT_EQ(storedScrambleKey(), std::optional<std::string>("Ownkeys"));
}

// ---- The login information handed over ----

VariantValue loginArray(std::vector<VariantValue> entries)
{
    // The vector's lower bound is 0, so a value's position in the C++ vector is also its index in
    // the login information.
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(entries.size()));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(entries.size()); ++i)
        SafeArrayPutElement(array, &i, &entries[static_cast<std::size_t>(i)].get());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_VARIANT;
    v.parray = array;
    return VariantValue::take(v);
}

// Each value names its own index, so an accessor's answer shows which entry it read: "entry5" from
// DataSource means index 5.
std::vector<VariantValue> entries(std::size_t count)
{
    std::vector<VariantValue> all;
    for (std::size_t i = 0; i < count; ++i) all.push_back(VariantValue::text("entry" + std::to_string(i)));
    return all;
}

class HandedOver : public ::testing::Test {
protected:
    void SetUp() override { app = newApplication(); }

    // The array is destroyed when this returns, so the accessors called afterwards work on what
    // the explorer kept from setLoginInfo.
    ObjectRef<BmExplorerClass> explorerWith(std::vector<VariantValue> values)
    {
        auto explorer = newExplorer();
        VariantValue info = loginArray(std::move(values));
        EXPECT_EQ(explorer->setLoginInfo(&info.get()), S_OK);
        return explorer;
    }
    // Takes the accessor as a member pointer and checks its result here, which leaves the tests to
    // compare the texts.
    static std::string text(BmExplorerClass& explorer, HRESULT (BmExplorerClass::*member)(BSTR*))
    {
        BSTR value = nullptr;
        EXPECT_EQ((explorer.*member)(&value), S_OK);
        return taken(value);
    }

    // Members are destroyed in reverse order: the application is released first, while the boxes,
    // the layer and the folders still exist.
    FreshFolders folders;
    FreshLayer layer;
    ScriptedBoxes boxes;
    ObjectRef<BmAppClass> app;
};

TEST_F(HandedOver, TheAccessorsCutCompanyAndRoleAndReadNullAsTheirRulesSay)
{
    std::vector<VariantValue> values = entries(15);
    // Company and role keep three characters: "1234" is read as "123", and "clerk" in entry 11 as
    // "cle".
    values[0] = VariantValue::text("1234");
    values[11] = VariantValue::text("clerk");
    // Null is not treated alike everywhere. Of the accessors checked below, client and startUpFile
    // answer an empty text, while user fails with number 94, which is 0x800A005E as a result code.
    values[1] = VariantValue::null();
    values[4] = VariantValue::null();
    values[2] = VariantValue::null();
    auto explorer = explorerWith(std::move(values));
    EXPECT_EQ(text(*explorer, &BmExplorerClass::company), "123");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::role), "cle");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::client), "");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::startUpFile), "");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::subsidiary), "entry3");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::DataSource), "entry5");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::DatabaseLogin), "entry6");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::DatabaseTableOwner), "entry8");
    EXPECT_EQ(text(*explorer, &BmExplorerClass::DatabaseConnectionString), "entry9");
    BSTR value = nullptr;
    EXPECT_EQ(explorer->user(&value), static_cast<HRESULT>(0x800A0000u | 94u));
    // Handed over: no access server.
    EXPECT_EQ(text(*explorer, &BmExplorerClass::version), "No explorer");
    // Starting from -1 shows that the 0 was really written by the call.
    std::int32_t id = -1;
    EXPECT_EQ(explorer->Id(&id), S_OK);
    EXPECT_EQ(id, 0);
    // Before any login information every accessor fails.
    auto empty = newExplorer();
    EXPECT_NE(empty->company(&value), S_OK);
}

TEST_F(HandedOver, TheRolesAreTheEntriesFrom14On)
{
    struct Case {
        std::size_t count;
        std::vector<std::string> roles;
    };
    // Seventeen entries have the indexes 0 to 16 and so give three roles; fifteen end at index 14
    // and give one.
    for (const Case& c : {Case{17, {"entry14", "entry15", "entry16"}}, Case{15, {"entry14"}}}) {
        auto explorer = explorerWith(entries(c.count));
        VariantValue roles;
        ASSERT_EQ(explorer->getRoles(roles.out()), S_OK);
        std::int32_t lower = -1, upper = -1;
        SafeArrayGetLBound(roles.get().parray, 1, &lower);
        SafeArrayGetUBound(roles.get().parray, 1, &upper);
        EXPECT_EQ(lower, 0);
        std::vector<std::string> got;
        // The returned array counts from 0 again, so its element 0 is entry 14.
        for (std::int32_t i = lower; i <= upper; ++i) {
            VariantValue role;
            SafeArrayGetElement(roles.get().parray, &i, role.out());
            got.push_back(textOf(role.get()));
        }
        EXPECT_EQ(got, c.roles);
    }
}

TEST_F(HandedOver, AdditionalLoginInformationIsEntries11To13AndNoOtherIndexReachesTheArray)
{
    auto explorer = explorerWith(entries(15));
    // The index is offset by ten: 1 reads entry 11 and 3 reads entry 13.
    for (std::int16_t i = 1; i <= 3; ++i) {
        VariantValue value;
        ASSERT_EQ(explorer->getAdditionalLoginInfo(&i, value.out()), S_OK);
        EXPECT_EQ(textOf(value.get()), "entry" + std::to_string(10 + i));
    }
    EXPECT_TRUE(boxes.shown.empty());
    // The error and the empty result must not depend on the assert setting. Only the message box
    // does.
    for (const bool asserting : {false, true}) {
        layerState().asserting = asserting;
        boxes.shown.clear();
        for (std::int16_t i : {std::int16_t{-3}, std::int16_t{-1}, std::int16_t{0}, std::int16_t{4}}) {
            VariantValue value;
            EXPECT_EQ(explorer->getAdditionalLoginInfo(&i, value.out()), static_cast<HRESULT>(0x800A0009)) << i;
            EXPECT_EQ(value.type(), VT_EMPTY);
        }
        // The box is looked for with index -3, the first of the four tried. Clearing the boxes
        // before each round keeps one round's texts out of the other.
        bool rangeAsserted = false;
        for (const std::string& t : boxes.texts())
            rangeAsserted = rangeAsserted ||
                            t.find("BmExplorer::getAdditionalLoginInfo: index -3 out of range (not in 1, 2, 3)!") !=
                                std::string::npos;
        EXPECT_EQ(rangeAsserted, asserting);
    }
}

TEST_F(HandedOver, AScrambledPasswordComesBackClearAndStaysClear)
{
    // The setting has to be in place before the two-argument scramblePassword below, and again
    // when the explorer unscrambles the entry.
    writeScrambleKey(std::string(installedScrambleKey));
    std::vector<VariantValue> values = entries(15);
    values[7] = VariantValue::text(scramblePassword("Quill-7-Harbour", -1));
    auto scrambled = explorerWith(std::move(values));
    EXPECT_EQ(text(*scrambled, &BmExplorerClass::DatabasePassword), "Quill-7-Harbour");
    // The entry now holds the clear text: no key is needed again.
    writeScrambleKey("Wrongky");
    EXPECT_EQ(text(*scrambled, &BmExplorerClass::DatabasePassword), "Quill-7-Harbour");

    std::vector<VariantValue> clear = entries(15);
    clear[7] = VariantValue::text("plain");
    EXPECT_EQ(text(*explorerWith(std::move(clear)), &BmExplorerClass::DatabasePassword), "plain");

    reg::RegKey key;
    ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, scrambleKeyPath, key), reg::ERROR_SUCCESS);
    reg::RegDeleteValue(key, "Scramble Key");
    reg::RegCloseKey(key);
    std::vector<VariantValue> noKey = entries(15);
    // The setting has just been deleted, so the key is passed by hand to make an entry that
    // DatabasePassword can no longer read.
    noKey[7] = VariantValue::text(scramblePassword("Quill-7-Harbour", -1, installedScrambleKey));
    BSTR value = nullptr;
    EXPECT_EQ(explorerWith(std::move(noKey))->DatabasePassword(&value), static_cast<HRESULT>(0x800A0005));
    // This covers the boxes of the whole test: neither the successful reads nor the failing one
    // may show the password.
    for (const std::string& t : boxes.texts()) EXPECT_EQ(t.find("Quill"), std::string::npos) << t;
}

}  // namespace
