/*
 * Checks the text form of object keys, which two writers build: NBwKey::text from a key object,
 * and keyText straight from the object data. A dictionary is parsed first, because the classes are
 * then looked up by name; most tests go on to fill an object's data, let makeKey produce the key
 * and compare the texts. The writers agree on class names, values and separators, but part ways on
 * null key values and on subsidiary ids the session did not find, so several tests set both
 * results side by side.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "class_data_support.h"

using mdtest::ClassDataTest;

namespace {

// Order has no NOCLASSID, so a class id sits among its key's values although the key text does not
// show it. Note has neither a KEY attribute nor a class id, which leaves its key without values.
const char* const orderDictionary = R"(
QYX Order {
    TABLE orders;
    LEAFONLYSUBSIDIARIES;
    ATTR k1 { KEY; DOMAIN PDomInt32; }
    ATTR k2 { KEY; DOMAIN PDomInt32; }
    ATTR note { DOMAIN PDomChar; len = 20; }
}
VIEW OrderSummary {
    MAINOBJECT Order;
    ATTR shown { DOMAIN PDomChar; len = 20; }
}
QYX Note {
    TABLE note;
    NOCLASSID;
    ATTR body { DOMAIN PDomChar; len = 20; }
}
)";

// The classes differ only in name, table and subsidiary mode, so any difference after the class
// name in the expected texts comes from the mode.
const char* const subsidiaryDictionary = R"(
QYX Leaf { TABLE leaf; NOCLASSID; LEAFONLYSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX GroupOnly { TABLE grouponly; NOCLASSID; GROUPONLYSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Single { TABLE single; NOCLASSID; SINGLELEVELSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Multi { TABLE multi; NOCLASSID; MULTILEVELSUBSIDIARIES; ATTR id { KEY; DOMAIN PDomInt32; } }
QYX Plain { TABLE plain; NOCLASSID; ATTR id { KEY; DOMAIN PDomInt32; } }
)";

// Strict differs from Order in the nil setting of k1 alone; that setting turns a null k1 from a
// "0" into an error in keyText.
const char* const nullKeyDictionary = R"(
QYX Order {
    TABLE orders;
    NOCLASSID;
    ATTR k1 { KEY; DOMAIN PDomInt32; }
    ATTR k2 { KEY; DOMAIN PDomInt32; }
}
QYX Strict {
    TABLE strict;
    NOCLASSID;
    ATTR k1 { KEY; DOMAIN PDomInt32; nil = "N_SET_NOT_ALLOWED"; }
    ATTR k2 { KEY; DOMAIN PDomInt32; }
}
)";

}  // namespace

class KeyTest : public ClassDataTest {};

TEST_F(KeyTest, LeafOnlyOrderHasShownAndPoolKeyTextsFromBothWriters)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClassData> data = dataOf("Order");
    fill(*data, {{"k1", "4711"}, {"k2", "2"}});

    SPtr<NBwKey> key;
    data->makeKey(key);
    std::string text;
    key->text(text, keyShownSeparator);
    EXPECT_EQ(text, "Order/4711/2/001");
    key->text(text, keyPoolSeparator);
    // The pool text is compared through shown, where its separator appears as ^.
    EXPECT_EQ(shown(text), "Order^4711^2^001");

    data->keyText(text, keyShownSeparator, false);
    EXPECT_EQ(text, "Order/4711/2/001");
    data->keyText(text, keyPoolSeparator, false);
    EXPECT_EQ(shown(text), "Order^4711^2^001");
}

TEST_F(KeyTest, OwningKeyHoldsTheKindTwoAttributesAndCountsOnlyTheKey)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClDesc> order = desc("Order");
    // Built from the descriptor alone, with no object data behind it, so the key has to own its
    // values and the test sets them itself.
    SPtr<NBwKey> key(new NBwKey(order));

    // k1, k2, classid, subsidiaryid, subsidiarygroupid; note (kind 1) ends the run.
    ASSERT_TRUE(key->getOwnsValues());
    // Fatal on failure, because the lines below read values up to index 3.
    ASSERT_EQ(key->getValues()->getSize(), 5);
    EXPECT_EQ(key->getKeyCount(), 2);
    EXPECT_EQ(key->getValue(3)->attribute->getName(), "subsidiaryid");

    key->getValue(0)->setText("4711");
    key->getValue(1)->setText("2");
    // The class id at index 2 and the group id at index 4 stay unset; a leaf-only text uses
    // neither.
    key->getValue(3)->setText("007");
    std::string text;
    key->text(text, keyShownSeparator);
    EXPECT_EQ(text, "Order/4711/2/007");
}

TEST_F(KeyTest, SubsidiaryPartsFollowTheModeAndTheSessionsIds)
{
    parseDictionary(subsidiaryDictionary);
    struct Case {
        const char* className;
        const char* withIds;     // NBwKey::text and keyText when the session found the ids
        const char* withoutIds;  // NBwKey::text when it did not
    };
    // With both ids the group comes before the subsidiary. A missing id keeps its separator, so
    // Single without ids ends in two slashes, while Plain has no subsidiary part in either case.
    const std::vector<Case> cases = {
        {"Leaf", "Leaf/1/001", "Leaf/1/"},
        {"GroupOnly", "GroupOnly/1/G1", "GroupOnly/1/"},
        {"Single", "Single/1/G1/001", "Single/1//"},
        {"Multi", "Multi/1/G1/001", "Multi/1//"},
        {"Plain", "Plain/1", "Plain/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        SPtr<NBwClassData> data = dataOf(c.className);
        fill(*data, {{"id", "1"}});
        SPtr<NBwKey> key;
        data->makeKey(key);
        std::string text;

        core.subsidiaryIdsFound = true;
        key->text(text, keyShownSeparator);
        EXPECT_EQ(text, c.withIds);
        data->keyText(text, keyShownSeparator, false);
        EXPECT_EQ(text, c.withIds);

        // The same key is written again after the switch, which shows that text asks for the
        // session's answer on each call and not once in makeKey.
        core.subsidiaryIdsFound = false;
        key->text(text, keyShownSeparator);
        EXPECT_EQ(text, c.withoutIds);
        // The object data reads its own subsidiary values whatever the session found.
        data->keyText(text, keyShownSeparator, false);
        EXPECT_EQ(text, c.withIds);
    }
}

TEST_F(KeyTest, NullKeyValueIsEmptyInKeyTextAndNilTextOrErrorInObjectKeyText)
{
    parseDictionary(nullKeyDictionary);
    SPtr<NBwClassData> order = dataOf("Order");
    // k1 is not filled and stays null.
    fill(*order, {{"k2", "2"}});
    SPtr<NBwKey> key;
    order->makeKey(key);
    std::string text;
    key->text(text, keyShownSeparator);
    // The null part keeps its separator, so k2 still stands in second place.
    EXPECT_EQ(text, "Order//2");
    // PDomInt32's nil text is "0".
    order->keyText(text, keyShownSeparator, false);
    EXPECT_EQ(text, "Order/0/2");

    SPtr<NBwClassData> strict = dataOf("Strict");
    fill(*strict, {{"k2", "2"}});
    // Reuses the key pointer, which from here on refers to the Strict object's key.
    strict->makeKey(key);
    key->text(text, keyShownSeparator);
    EXPECT_EQ(text, "Strict//2");
    const mdtest::Raised error = raised([&] { strict->keyText(text, keyShownSeparator, false); });
    EXPECT_EQ(error.id, VxMsgNoNullRepresentation);
    EXPECT_EQ(error.parameters, (std::vector<std::string>{"k1", "Strict"}));
    // What was built before the error stays in the text.
    EXPECT_EQ(text, "Strict/");
}

TEST_F(KeyTest, KeyPartTextRefusesNullAndInvalidValues)
{
    parseDictionary(nullKeyDictionary);
    SPtr<NBwClassData> data = dataOf("Order");
    fill(*data, {{"k2", "2"}});
    SPtr<NBwKey> key;
    data->makeKey(key);

    // Parts count from 0 over the key attributes: 0 is the null k1, 1 is k2.
    EXPECT_EQ(key->keyPartText(1), "2");
    mdtest::Raised error = raised([&] { key->keyPartText(0); });
    EXPECT_EQ(error.id, VxMsgIllegalNullValue);
    EXPECT_EQ(error.parameters, (std::vector<std::string>{"Order", "KEYPART"}));

    // The key was made before this call, yet its reads below fail: it sees the object's current
    // value state, not a snapshot.
    data->setInvalid(1);
    error = raised([&] { key->keyPartText(1); });
    EXPECT_EQ(error.id, VxMsgInvalidGetSetNotAllowed);
    std::string text;
    error = raised([&] { key->text(text, keyShownSeparator); });
    EXPECT_EQ(error.id, VxMsgInvalidGetSetNotAllowed);
    // Class name, separator, empty k1 and separator were written before k2 raised the error.
    EXPECT_EQ(text, "Order//");
}

TEST_F(KeyTest, ViewObjectKeyBeginsWithViewAndRootClass)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClassData> data = dataOf("OrderSummary");
    // The view itself declares only shown; k1 and k2 come from its main object Order.
    fill(*data, {{"k1", "4711"}, {"k2", "2"}});

    std::string text;
    data->keyText(text, keyShownSeparator, false);
    EXPECT_EQ(text, "OrderSummary/Order/4711/2/001");
    SPtr<NBwKey> key;
    data->makeKey(key);
    key->text(text, keyShownSeparator);
    EXPECT_EQ(text, "OrderSummary/Order/4711/2/001");
    // Filed under the underlying object: the parent's layout.
    data->keyText(text, keyShownSeparator, true);
    EXPECT_EQ(text, "Order/4711/2/001");
}

TEST_F(KeyTest, ClassWithoutKeyGivesTheRootClassNameAlone)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClassData> data = dataOf("Note");
    fill(*data, {{"body", "text"}});
    std::string text;
    data->keyText(text, keyShownSeparator, false);
    // Without key parts no separator follows the name.
    EXPECT_EQ(text, "Note");
    SPtr<NBwKey> key(new NBwKey(desc("Note")));
    EXPECT_EQ(key->getValues()->getSize(), 0);
    key->text(text, keyPoolSeparator);
    EXPECT_EQ(text, "Note");
}

TEST_F(KeyTest, ObjectKeyTextCountsEachSubsidiaryRead)
{
    parseDictionary(subsidiaryDictionary);
    SPtr<NBwClassData> data = dataOf("Single");
    fill(*data, {{"id", "1"}});
    // Taken after the set-up, so that only the reads made by keyText count. Single writes a group
    // and a subsidiary id, hence two; reading id adds nothing.
    const std::uint32_t before = core.statistic(VxTotalGetAttributes);
    std::string text;
    data->keyText(text, keyShownSeparator, false);
    EXPECT_EQ(core.statistic(VxTotalGetAttributes) - before, 2u);
}

// The object's id text leaves a null key value out, separator and all, and
// so needs no null representation.
TEST_F(KeyTest, NullKeyValuesCanBeLeftOutOfTheObjectKeyText)
{
    parseDictionary(nullKeyDictionary);
    struct Case {
        const char* className;
        std::vector<std::pair<std::string, std::string>> values;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"Order", {{"k2", "2"}}, "Order/2"},
        {"Order", {{"k1", "4711"}}, "Order/4711"},
        {"Order", {}, "Order"},
        {"Strict", {{"k2", "2"}}, "Strict/2"},
        {"Strict", {{"k1", "1"}, {"k2", "2"}}, "Strict/1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SPtr<NBwClassData> data = dataOf(c.className);
        fill(*data, c.values);
        std::string text;
        // The fourth argument drops null values. Position is lost with them: a lone k2 of 2 gives
        // Order/2, where the default form gives Order/0/2, and Strict raises no error for its null
        // k1.
        data->keyText(text, keyShownSeparator, false, true);
        EXPECT_EQ(text, c.text);
    }
}
