/*
 * Changes the attributes of a Sample object by operator, text, typed setter and status operation,
 * then compares the value in memory, the modified mark, the before image and, after a confirm, the
 * stored row. The tests run on SQLite and on PostgreSQL. A persistent attribute can be set only
 * while its object is filed under a master, so the usual path is read, setMaster, change, confirm.
 * Some refusals come back as a code and others are raised, and the expectations keep the two
 * apart.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/bcd.h"
#include "foundation/message_ids.h"
#include "foundation/status.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/session.h"
#include "platform/datetime.h"
#include "database_session.h"

namespace objtest {
namespace {

using odbctest::TestDatabase;

// A returned code carries the severity bit on top of the message id, while raisedBy yields the
// bare id. Returned codes are therefore compared through codeOf, raised ones with the constant
// itself.
constexpr std::int32_t codeOf(std::int32_t messageId)
{
    return static_cast<std::int32_t>(statusSeverityBit | static_cast<std::uint32_t>(messageId));
}

class AttributesTest : public DatabaseSessionTest {
protected:
    AttributesTest() : DatabaseSessionTest("attributes") {}

    // Sample 1 with a label, a count and a customer number, read and filed
    // under the current master.
    SPtr<NBwClass> storedSample()
    {
        // Tests rest on these values: the before image must still show count 7 after a change, and
        // 7 + 35 gives the 42 that a confirm stores.
        database->exec("INSERT INTO sample (id, count, label, flag, custno) VALUES (1, 7, 'first', '1', 5)");
        SPtr<NBwClass> sample = read("Sample", "1");
        sample->setMaster();
        return sample;
    }
    std::int32_t at(const std::string& attribute) { return index("Sample", attribute); }
    std::string textOf(NBwClass& object, const std::string& attribute)
    {
        // Reads the value object itself, since a typed getter raises for a value not marked valid.
        // Null gets a text of its own, so that it cannot be mistaken for an empty label.
        const SPtr<NBwData> value = object.getClassData()->getValue(at(attribute));
        return value->isNull() ? std::string("<null>") : value->textValue();
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, AttributesTest, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

TEST_P(AttributesTest, UpdateByOperatorComputesInTheAttributesDomain)
{
    struct Case {
        std::string attribute;
        std::optional<std::string> initial;  // none: null
        std::string op;
        std::string operand;
        std::string expected;  // empty: refused with 10111
    };
    // Integer division cuts towards zero: 7 / 2 gives 3 and -7 / 2 gives -3, while the decimal
    // amount keeps 3.5. With +=, null counts as zero or as empty text. Times move by seconds:
    // 90061 is 86400 + 3600 + 60 + 1, a day, an hour, a minute and a second. The 172800 seconds
    // are two days, which take 2000-02-28 over the leap day to 2000-03-01.
    const std::vector<Case> cases = {
        {"count", "7", "/=", "2", "3"},
        {"count", "-7", "/=", "2", "-3"},
        {"count", "7", "*=", "3", "21"},
        {"count", std::nullopt, "+=", "4", "4"},
        {"amount", "7", "/=", "2", "3.5"},
        {"amount", "7.25", "-=", "0.5", "6.75"},
        {"ratio", "1.5", "*=", "3", "4.5"},
        {"stamp", "1999-12-31 23:59:59", "+=", "90061", "2000-01-02 01:01:00"},
        {"stamp", "2000-01-02 01:01:00", "-=", "90061", "1999-12-31 23:59:59"},
        {"stamp", "2000-01-02 01:01:00", "+=", "-90061", "1999-12-31 23:59:59"},
        {"day", "2000-02-28", "+=", "172800", "2000-03-01"},
        {"clock", "10:00:00", "-=", "3661", "08:58:59"},
        {"label", "abc", "+=", "def", "abcdef"},
        {"label", std::nullopt, "+=", "def", "def"},
        {"label", "abc", "-=", "def", ""},
        {"label", "abc", "*=", "2", ""},
        {"flag", "1", "+=", "1", ""},
        {"count", "7", "%=", "2", ""},
        {"amount", "7", "^=", "2", ""},
        {"stamp", "2000-01-02 01:01:00", "*=", "2", ""},
        // An action holds a number, but no operator is defined for it.
        {"go", std::nullopt, "+=", "1", ""},
        {"go", "5", "+=", "1", ""},
        {"go", "5", "*=", "2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute + " " + c.initial.value_or("<null>") + " " + c.op + " " + c.operand);
        SPtr<NBwClass> sample = create("Sample");
        if (c.initial) {
            // An action has no validation to pass: its value is stored as it is.
            if (c.attribute == "go") {
                ASSERT_EQ(sample->setAttributeData(at(c.attribute), *c.initial), 0);
            } else {
                ASSERT_EQ(sample->setAttribute(at(c.attribute), *c.initial), 0);
            }
        }
        // Setting the initial value may leave the modified mark. Once it is cleared, the mark
        // tells whether the operator itself changed the object.
        sample->clearModified();
        const std::string before = textOf(*sample, c.attribute);
        // The counter belongs to the session and runs on over the cases, so only its growth is
        // compared.
        const std::uint32_t setsBefore = core->getStatistic(VxTotalSetAttributes);

        const std::int32_t result = sample->updateAttributeByOperator(at(c.attribute), c.op, c.operand);
        if (c.expected.empty()) {
            EXPECT_EQ(result, codeOf(VxMsgBadOperation));
            EXPECT_EQ(newestParameters(), (std::vector<std::string>{c.op, c.attribute}));
            EXPECT_EQ(textOf(*sample, c.attribute), before);
            EXPECT_EQ(sample->isModified(), 0);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(textOf(*sample, c.attribute), c.expected);
            EXPECT_EQ(sample->isModified(), 1);
            // The result goes through setAttribute.
            EXPECT_EQ(core->getStatistic(VxTotalSetAttributes), setsBefore + 1);
        }
    }
}

TEST_P(AttributesTest, UpdateByOperatorReturnsTheValidationOfTheResultAndStoresIt)
{
    SPtr<NBwClass> sample = storedSample();
    // The division by zero of the decimal library is raised.
    EXPECT_EQ(raisedBy([&] { sample->updateAttributeByOperator(at("count"), "/=", "0"); }), VxMsgDivisionByZero);
    EXPECT_EQ(textOf(*sample, "count"), "7");
    // A result the length check refuses is not set.
    sample->setAttribute(at("label"), "twenty characters ok");
    // The text set before has exactly 20 characters and the added one makes 21. This refusal is
    // returned, unlike the division by zero, which is raised.
    EXPECT_NE(sample->updateAttributeByOperator(at("label"), "+=", "!"), 0);
    EXPECT_EQ(textOf(*sample, "label"), "twenty characters ok");

    ASSERT_EQ(sample->updateAttributeByOperator(at("count"), "+=", "35"), 0);
    ASSERT_EQ(confirm(*core, 1), 0u) << ::testing::PrintToString(newestParameters());
    EXPECT_EQ(database->queryText("SELECT count FROM sample WHERE id = 1"), "42");
}

TEST_P(AttributesTest, SettingAValueChecksTheMasterAndLeavesAFailedValidationWithoutTrace)
{
    // The row is written here and not through storedSample, which would file the object under a
    // master and so prevent the first refusal.
    database->exec("INSERT INTO sample (id, count, label, flag, custno) VALUES (1, 7, 'first', '1', 5)");
    SPtr<NBwClass> sample = read("Sample", "1");

    // Without master: a persistent attribute is refused, a value kept in
    // memory is set without reading the row.
    EXPECT_EQ(raisedBy([&] { sample->setAttribute(at("label"), "second"); }), VxMsgObjectHasNoMaster);
    EXPECT_EQ(textOf(*sample, "label"), "first");
    sample->markNotLoaded();
    const int callsBefore = calls.total();
    EXPECT_EQ(sample->setAttributeNull(at("memo")), 0);
    EXPECT_FALSE(sample->isDataLoaded());
    EXPECT_EQ(calls.total(), callsBefore);
    EXPECT_EQ(sample->isModified(), 1);

    // Under the master: a failed validation returns its code and leaves the
    // value, the modified mark and the cached reference object.
    sample = read("Sample", "1");
    sample->setMaster();
    // Slot 0 belongs to a reference that has custno among its sources, which is why the set of 6
    // below empties it. The client is put there by hand, so that comparing pointers shows whether
    // the slot was kept.
    const std::int32_t reference = 0;
    const SPtr<NBwClass> client = create("Client");
    sample->getClassData()->setRefObject(reference, SPtr<NBaRefCount>(client.get()));
    const std::uint32_t setsBefore = core->getStatistic(VxTotalSetAttributes);
    EXPECT_EQ(sample->setAttribute(at("custno"), "five"), codeOf(VxMsgValInt32));
    // The statistic counts attempts: a refused value raises it too.
    EXPECT_EQ(core->getStatistic(VxTotalSetAttributes), setsBefore + 1);
    EXPECT_EQ(textOf(*sample, "custno"), "5");
    EXPECT_EQ(sample->isModified(), 0);
    SPtr<NBaRefCount> cached;
    sample->getClassData()->getRefObject(reference, cached);
    EXPECT_EQ(cached.get(), client.get());
    // One that passes empties the slots the attribute is a source of.
    ASSERT_EQ(sample->setAttribute(at("custno"), "6"), 0);
    sample->getClassData()->getRefObject(reference, cached);
    EXPECT_FALSE(cached);

    // The before image keeps the old values.
    ASSERT_EQ(sample->setAttribute(at("label"), "second"), 0);
    EXPECT_EQ(sample->isModified(), 1);
    // One before image serves both changes: it holds the old custno and the old label although the
    // two were set one after the other.
    EXPECT_EQ(sample->getBeforeImageData()->getText(at("custno")), "5");
    EXPECT_EQ(sample->getBeforeImageData()->getText(at("label")), "first");
    EXPECT_EQ(textOf(*sample, "label"), "second");
}

TEST_P(AttributesTest, TypedAccessAndPutTextKeepTheirRules)
{
    SPtr<NBwClass> sample = storedSample();
    const qyx::platform::DateTime stamp(2001, 2, 3, 4, 5, 6);
    ASSERT_EQ(sample->setAttributeTimestamp(at("stamp"), stamp), 0);
    ASSERT_EQ(sample->setAttributeBcd(at("amount"), G_Bcd("12.34")), 0);
    ASSERT_EQ(sample->setAttributeInt(at("count"), -9), 0);
    ASSERT_EQ(sample->setAttributeBoolean(at("flag"), 1), 0);
    EXPECT_EQ(sample->getAttributeTimestamp(at("stamp")), stamp);
    EXPECT_EQ(sample->getAttributeBcd(at("amount")).toPlainString(), "12.34");
    EXPECT_EQ(sample->getAttributeInt(at("count")), -9);
    EXPECT_EQ(sample->getAttributeBoolean(at("flag")), 1);
    EXPECT_EQ(sample->getBeforeImageData()->getText(at("count")), "7");
    ASSERT_EQ(confirm(*core, 1), 0u);
    EXPECT_EQ(database->queryText("SELECT count FROM sample WHERE id = 1"), "-9");

    // A null value reads as its nil value; a value not marked valid raises.
    sample->setMaster();
    ASSERT_EQ(sample->setAttributeNull(at("count")), 0);
    // Through this getter a caller cannot tell null from a stored 0.
    EXPECT_EQ(sample->getAttributeInt(at("count")), 0);
    sample->setInvalid(at("count"));
    EXPECT_EQ(raisedBy([&] { sample->getAttributeInt(at("count")); }), VxMsgInvalidGetSetNotAllowed);
    // setInvalid hides the value without dropping it: marked valid again, the null reads as 0 as
    // before.
    sample->setValid(at("count"));
    EXPECT_EQ(sample->getAttributeInt(at("count")), 0);

    // The value alone: no master check, no mark, no before image.
    SPtr<NBwClass> other = read("Sample", "1");
    other->clearMaster(1);
    EXPECT_EQ(other->putAttributeText(at("label"), "put"), 0);
    EXPECT_EQ(textOf(*other, "label"), "put");
    EXPECT_EQ(other->isModified(), 0);
    // Equal pointers mean that no before image was taken, since the accessor then hands back the
    // current data itself.
    EXPECT_EQ(other->getBeforeImageData().get(), other->getClassData().get());
}

TEST_P(AttributesTest, StatusOperationsTakeABeforeImageOnlyWhenTheyChangeTheState)
{
    SPtr<NBwClass> sample = storedSample();
    const std::int32_t label = at("label");
    // Compares addresses, not contents: a before image whose values happen to be equal still
    // counts as one.
    const auto hasBeforeImage = [&] { return sample->getBeforeImageData().get() != sample->getClassData().get(); };

    // Everything is enabled and valid already, so 0 reports no change and no copy is made.
    EXPECT_EQ(sample->enableAll(), 0);
    sample->setValid(label);
    EXPECT_FALSE(hasBeforeImage());

    EXPECT_EQ(sample->disableAll(), 1);
    EXPECT_TRUE(hasBeforeImage());
    for (std::int32_t i = 0; i < sample->getClassData()->getValueCount(); ++i) EXPECT_EQ(sample->isEnabled(i), 0) << i;
    // The before image keeps the status as well as the value: label is still enabled there after
    // disableAll turned it off in the current data.
    EXPECT_TRUE(sample->getBeforeImageData()->isEnabled(label));
    EXPECT_EQ(sample->disableAll(), 0);
    EXPECT_EQ(sample->enableAll(), 1);
    EXPECT_EQ(sample->isEnabled(label), 1);

    // The two calls count up and down, so one of each brings the attribute back to enabled.
    sample->addHifDisable(label);
    EXPECT_EQ(sample->isHifEnabled(label), 0);
    sample->subHifDisable(label);
    EXPECT_EQ(sample->isHifEnabled(label), 1);

    // The status word: valid and enabled as given, the counter kept only
    // with bit 18, the low bits as user status.
    sample->disable(label);
    sample->addHifDisable(label);
    // The enabled bit overrules the disable before it. The counter stands at one and the hif bit
    // keeps it, so isHifEnabled stays 0.
    sample->setBwStatus(label, NBwData::statusValid | NBwData::statusEnabled | NBwData::statusHifDisabled | 0x5u);
    EXPECT_EQ(sample->isEnabled(label), 1);
    EXPECT_EQ(sample->isHifEnabled(label), 0);
    EXPECT_EQ(sample->getUserStatus(label), 0x5u);
    // Without the hif bit the count of one is dropped, so no subHifDisable is needed to enable the
    // attribute again.
    sample->setBwStatus(label, NBwData::statusValid | 0x3u);
    EXPECT_EQ(sample->isHifEnabled(label), 1);
    EXPECT_EQ(sample->getUserStatus(label), 0x3u);
    sample->setInvalid(label);
    EXPECT_EQ(sample->isValid(label), 0);
}

}  // namespace
}  // namespace objtest
