/*
 * Checks the value objects that NBwData::make builds from an attribute. The attribute's domain
 * picks the value class, and each value then carries a current slot, a before slot and a state
 * word that the setters, the null and valid flags and the status word share. Most tests start from
 * a fresh value or from one that the fixture's loaded() prepares, change it, and read both slots
 * and the change state back. The change state goes from 0 to 0x10 on the first change and to 0x20
 * on later ones. A set that raises leaves slots and state untouched.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata_support.h"
#include "support/trace_capture.h"

using mdtest::MetadataTest;
using qyx::platform::DateTime;

namespace {

// A domain of any type code, for the factory's edge cases.
class CodeDomain : public NBwDomain {
public:
    CodeDomain(const std::string& n, std::int32_t t, std::int32_t s) : NBwDomain(n, t, s) {}
    // Gives an empty pointer, so a CodeDomain carries its type and subtype codes but cannot act as
    // the parent of another domain.
    SPtr<NBwDomain> derive(const std::string&, const NBaPropCont&) const override { return {}; }
};

// An empty pointer gets a text of its own, so the factory table can expect "no value" with the
// same string comparison as the real classes.
const char* className(const SPtr<NBwData>& value) { return value ? value->GetRuntimeClass()->className : "(null)"; }

}  // namespace

// Adds a 20 character text attribute to the metadata fixture, together with a helper that makes
// values which look loaded rather than edited.
class DataTest : public MetadataTest {
protected:
    // A value of the attribute as loaded from the database with the text.
    SPtr<NBwData> loaded(const SPtr<NBwAttrInfo>& attr, const std::string& text)
    {
        // Setting the text directly on the returned value would count as its first change. The
        // text therefore goes into a helper value, and initFrom carries it over, which leaves the
        // result not null and with change state 0.
        SPtr<NBwData> source = NBwData::make(attr);
        source->setText(text);
        SPtr<NBwData> value = NBwData::make(attr);
        value->initFrom(*source, 1);
        return value;
    }

    void SetUp() override
    {
        // The base fixture comes first because makeAttr relies on what it prepares.
        MetadataTest::SetUp();
        text = makeAttr("PDomChar", {{propIdLen, "20"}});
    }
    void TearDown() override
    {
        // The attribute is released before the base fixture is torn down; as a member it would
        // otherwise live until the fixture object is destroyed.
        text.reset();
        MetadataTest::TearDown();
    }

    SPtr<NBwAttrInfo> text;
};

TEST_F(DataTest, NewValuesAreNullValidEnabledAndUnchanged)
{
    mdtest::TestAccess granting;
    for (const char* domain : {"PDomChar", "PDomInt16", "PDomBCD", "PDomDouble", "PDomCurrency", "PDomDate",
                               "PDomTime", "PDomTimestamp", "PDomBoolean", "PDomAction", "PDomBlob"}) {
        SCOPED_TRACE(domain);
        SPtr<NBwData> value = NBwData::make(makeAttr(domain, {{propIdLen, "5"}, {propIdPrecision, "5"}}));
        ASSERT_TRUE(value);
        // The whole word is compared, so a stray extra bit fails the test just as a missing one
        // does. Both null bits are set: neither slot holds anything yet.
        EXPECT_EQ(value->state, NBwData::validBit | NBwData::enabledBit | NBwData::nullBit | NBwData::beforeNullBit);
        EXPECT_EQ(value->getChangeState(), 0u);
        EXPECT_EQ(value->counter, 0);
        EXPECT_EQ(value->languageMark, -1);
        EXPECT_EQ(value->userStatus, 0u);
        // 0x30000 is the valid bit 0x10000 plus the enabled bit 0x20000. Granted access and a zero
        // counter add nothing.
        EXPECT_EQ(value->getStatus(&granting), 0x30000u);
        // The local pointer is the sole owner, so the factory keeps no reference of its own.
        EXPECT_EQ(value->refCount(), 1);
    }
}

TEST_F(DataTest, FactoryPicksTheValueClassByTheDomainsTypeAndSubtype)
{
    struct Case {
        SPtr<NBwDomain> domain;
        const char* valueClass;
    };
    // Types 0 and 3 give NBwInt32, and 1 and 8 give NBwNodata. For type 4 the subtype decides: 4/4
    // is a double, while the unusual 4/7 falls to NBwBCD like the regular 4/2. Type 11 has no
    // value class, so the factory returns an empty pointer.
    const std::vector<Case> cases{
        {NBwDomain::getDomain("PDomAction"), "NBwInt32"},
        {NBwDomain::getDomain("PDomInt16"), "NBwInt32"},
        {NBwDomain::getDomain("PDomUInt16"), "NBwInt32"},
        {NBwDomain::getDomain("PDomInt32"), "NBwInt32"},
        {NBwDomain::getDomain("PDomBlob"), "NBwNodata"},
        {SPtr<NBwDomain>(new CodeDomain("TypeOne", 1, 0)), "NBwNodata"},
        {NBwDomain::getDomain("PDomChar"), "NBwString"},
        {NBwDomain::getDomain("PDomBCD"), "NBwBCD"},
        {NBwDomain::getDomain("PDomDouble"), "NBwDouble"},
        {SPtr<NBwDomain>(new CodeDomain("FourFour", 4, 4)), "NBwDouble"},
        {SPtr<NBwDomain>(new CodeDomain("FourSeven", 4, 7)), "NBwBCD"},
        {NBwDomain::getDomain("PDomDate"), "NBwDate"},
        {NBwDomain::getDomain("PDomTime"), "NBwTime"},
        {NBwDomain::getDomain("PDomTimestamp"), "NBwTimestamp"},
        {NBwDomain::getDomain("PDomBoolean"), "NBwBoolean"},
        {NBwDomain::getDomain("PDomCurrency"), "NBwCurrency"},
        {SPtr<NBwDomain>(new CodeDomain("Eleven", 11, 0)), "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain->name);
        // Built by hand because makeAttr takes a domain name, while these cases hold domain
        // objects, some of them made just for this table.
        SPtr<NBwAttrInfo> attr(new NBwAttrInfo(&owner, {}, attrKindPlain, "a", "a", "", "", c.domain, true, false,
                                               false, true, false, nullptr, logNever));
        SPtr<NBwData> value = NBwData::make(attr);
        EXPECT_STREQ(className(value), c.valueClass);
        if (value) {
            EXPECT_STREQ(value->GetRuntimeClass()->base->className, "NBwData");
        }
    }
    EXPECT_FALSE(NBwData::make(SPtr<NBwAttrInfo>()));
}

TEST_F(DataTest, FirstChangeKeepsTheLoadedBeforeValueLaterChangesMoveTheCurrentOne)
{
    SPtr<NBwData> value = loaded(text, "X");
    EXPECT_FALSE(value->isNull());
    EXPECT_EQ(value->getChangeState(), 0u);

    // The before slot already holds the loaded X, and the first change leaves it there. Only the
    // current slot and the state move.
    value->setText("A");
    EXPECT_EQ(value->getText(0), "A");
    EXPECT_EQ(value->beforeTextValue(), "X");
    EXPECT_EQ(value->getChangeState(), 0x10u);
    EXPECT_FALSE(value->isNull());

    // From the second change on, the current text moves to the before slot first: A goes down, B
    // comes in, and the loaded X is gone.
    value->setText("B");
    EXPECT_EQ(value->getText(0), "B");
    EXPECT_EQ(value->beforeTextValue(), "A");
    EXPECT_EQ(value->getChangeState(), 0x20u);

    // The same value again is a change as well.
    value->setText("B");
    EXPECT_EQ(value->beforeTextValue(), "B");
    EXPECT_EQ(value->getChangeState(), 0x20u);
}

TEST_F(DataTest, SetNullTwiceMarksNullThenCopiesTheNullStateIntoTheBeforeState)
{
    SPtr<NBwData> value = NBwData::make(makeAttr("PDomInt32"));
    value->setInt32(4);
    EXPECT_FALSE(value->isNull());
    // The set clears the null flag of the current slot only. The before slot still says that the
    // value started out as null.
    EXPECT_TRUE(value->isBeforeNull());

    SPtr<NBwData> fresh = NBwData::make(makeAttr("PDomInt32"));
    fresh->setNull();
    EXPECT_TRUE(fresh->isNull());
    EXPECT_EQ(fresh->getChangeState(), 0x10u);
    // A fresh value is already null in its before slot. Clearing that flag by hand is what lets
    // the second setNull show that it copies the null state; without this line the later
    // isBeforeNull check would hold anyway.
    fresh->setBeforeNullFlag(false);
    fresh->setNull();
    EXPECT_TRUE(fresh->isNull());
    EXPECT_TRUE(fresh->isBeforeNull());
    EXPECT_EQ(fresh->getChangeState(), 0x20u);
}

TEST_F(DataTest, SettersOnAnInvalidValueRaiseInvalidGetSetAndChangeNothing)
{
    const DateTime day(2024, 1, 5, 0, 0, 0);
    // Each setter is wrapped so that one loop can run them all, including those that do not fit a
    // text value. The validity check must come before any conversion, since every one of them
    // raises the same message. The date lambdas capture day by reference, which outlives the loop.
    const std::vector<std::pair<const char*, std::function<void(NBwData&)>>> setters{
        {"setText", [](NBwData& v) { v.setText("Y"); }},
        {"setInt32", [](NBwData& v) { v.setInt32(1); }},
        {"setBCD", [](NBwData& v) { v.setBCD(G_Bcd(1)); }},
        {"setDate", [&](NBwData& v) { v.setDate(day); }},
        {"setTime", [&](NBwData& v) { v.setTime(day); }},
        {"setTimestamp", [&](NBwData& v) { v.setTimestamp(day); }},
        {"setBoolean", [](NBwData& v) { v.setBoolean(1); }},
        {"setNull", [](NBwData& v) { v.setNull(); }},
    };
    for (const auto& [name, set] : setters) {
        SCOPED_TRACE(name);
        SPtr<NBwData> value = loaded(text, "X");
        value->setValid(false);
        // Read after setValid(false), because that call itself changes the state word.
        const std::uint32_t state = value->state;
        const mdtest::Raised r = raised([&] { set(*value); });
        EXPECT_EQ(r.id, VxMsgInvalidGetSetNotAllowed);
        // The status code is the message number 10070 with the top bit set.
        EXPECT_EQ(r.statusCode, 0x80000000u | 10070u);
        EXPECT_EQ(r.parameters, (std::vector<std::string>{"Order", "amount"}));
        EXPECT_EQ(value->state, state);
        // Reads with 1, which skips the check. With 0 the getter itself would raise on the invalid
        // value.
        EXPECT_EQ(value->getText(1), "X");
    }
}

TEST_F(DataTest, CheckedGettersRaiseOnAnInvalidValueUnlessNoCheckIsGiven)
{
    SPtr<NBwData> value = loaded(text, "X");
    value->setValid(false);
    EXPECT_EQ(value->getText(1), "X");
    EXPECT_EQ(raised([&] { value->getText(0); }).id, VxMsgInvalidGetSetNotAllowed);
    EXPECT_EQ(raised([&] { value->getInt32(0); }).id, VxMsgInvalidGetSetNotAllowed);
    EXPECT_EQ(raised([&] { value->getDate(0); }).id, VxMsgInvalidGetSetNotAllowed);
    // Slots the class does not have read their defaults.
    EXPECT_EQ(value->getInt32(1), 0);
    EXPECT_EQ(value->getDate(1), DateTime());
    EXPECT_TRUE(value->getBCD(1).isZero());
}

TEST_F(DataTest, SetOnADisabledValueTracesAtLevelTwoAndStillSets)
{
    SPtr<NBwData> value = loaded(text, "X");
    value->setEnabled(false);
    {
        // Other code may trace at level 2 as well, so the loop skips unrelated lines and counts
        // the matching ones: one set has to write exactly one message.
        qyx::test::TraceCapture trace(2);
        value->setText("A");
        int written = 0;
        for (const std::string& line : trace.lines()) {
            if (line.find("disabledError") == std::string::npos) continue;
            ++written;
            // The message joins class and attribute name without a separator, hence "Orderamount".
            EXPECT_NE(line.find("NBwData::disabledError: field disabled: Orderamount"), std::string::npos) << line;
        }
        EXPECT_EQ(written, 1) << trace.text();
    }
    EXPECT_EQ(value->getText(0), "A");
    {
        // At level 0 the message is not written, yet the value is set just the same, so disabling
        // never blocks a setter here.
        qyx::test::TraceCapture trace(0);
        value->setText("B");
        EXPECT_FALSE(trace.contains("disabledError")) << trace.text();
    }
    EXPECT_EQ(value->getText(0), "B");
}

TEST_F(DataTest, StatusWordCombinesUserBitsStateDisableCounterAndAccess)
{
    SPtr<NBwData> value = NBwData::make(text);
    value->counter = 2;
    value->setValid(false);
    value->userStatus = 5;
    mdtest::TestAccess access;
    access.denied = {"amount"};
    // The valid bit 0x10000 is missing because the value is invalid. The rest is 0x20000 for
    // enabled, 0x40000 for the counter that is not zero, 0x80000 for the denied access, and the
    // user status 5 in the low bits.
    EXPECT_EQ(value->getStatus(&access), 0x20000u | 0x40000u | 0x80000u | 5u);
    // The access object is asked once, by attribute name.
    EXPECT_EQ(access.asked, std::vector<std::string>{"amount"});
    // Without a session the access is granted; user bits above 19 pass through.
    value->userStatus = 0x100000u;
    value->setValid(true);
    value->counter = 0;
    // 0x100000 from the user status, plus 0x20000 for enabled and 0x10000 for valid.
    EXPECT_EQ(value->getStatus(nullptr), 0x130000u);
}

TEST_F(DataTest, StatusAndLenAreTheValuesOwnProperties)
{
    SPtr<NBwData> date = NBwData::make(makeAttr("PDomDate"));
    SPtr<NBwData> integer = NBwData::make(makeAttr("PDomInt32"));
    SPtr<NBwData> name = NBwData::make(text);
    EXPECT_TRUE(integer->hasPropertyName("status"));
    // Only that spelling: another is the attribute's to have.
    EXPECT_FALSE(integer->hasPropertyName("Status"));
    EXPECT_TRUE(integer->hasPropertyId(NBwData::propIdStatus));
    // Whether len exists depends on the value's class: date and text values have it, the integer
    // does not.
    EXPECT_TRUE(date->hasPropertyId(propIdLen));
    EXPECT_FALSE(integer->hasPropertyId(propIdLen));
    EXPECT_TRUE(name->hasPropertyName("len"));
    EXPECT_FALSE(integer->hasPropertyName("len"));
    EXPECT_FALSE(integer->hasPropertyName("trim"));

    mdtest::TestAccess access;
    access.denied = {"amount"};
    mdtest::TestObject object({"amount"});
    object.access = &access;
    SPtr<NBaPropRes> result;
    ASSERT_EQ(integer->getPropertyByName("status", &object, 0, result, ""), 0);
    // The denied access reaches the status through the object passed in: 0x80000 on top of valid
    // and enabled.
    EXPECT_EQ(result->getInt32(), 0x80000 | 0x30000);
    ASSERT_EQ(date->getPropertyById(propIdLen, &object, 0, result, ""), 0);
    EXPECT_EQ(result->getInt32(), 30);
    ASSERT_EQ(name->getPropertyByName("len", &object, 0, result, ""), 0);
    // The 20 is the len that SetUp gave the attribute.
    EXPECT_EQ(result->getInt32(), 20);
    // Not one of the value's own properties, so the attribute answers instead.
    ASSERT_EQ(integer->getPropertyByName("mandatory", &object, 0, result, ""), 0);
    EXPECT_EQ(result->getBool(), 0);
    // This property needs no object, so a null one is accepted.
    ASSERT_EQ(integer->getPropertyById(NBwAttrInfo::propIdCppType, nullptr, 0, result, ""), 0);
    EXPECT_EQ(result->getInt32(), 3);
}

TEST_F(DataTest, ConversionThatFailsLeavesTheValueAndItsStateAsTheyWere)
{
    // The conversion has to finish before slots or state are touched. Otherwise the text "abc"
    // would leave a value that is no longer null or is marked as changed.
    SPtr<NBwData> number = NBwData::make(makeAttr("PDomDouble", {{propIdPrecision, "10"}}));
    const mdtest::Raised bad = raised([&] { number->setText("abc"); });
    EXPECT_EQ(bad.id, VxMsgBadNumericString);
    EXPECT_TRUE(number->isNull());
    EXPECT_EQ(number->getChangeState(), 0u);

    SPtr<NBwData> date = loaded(makeAttr("PDomDate"), "2024-01-05");
    // A good change first, so that the failed one has something to damage: had it counted, the
    // state would be 0x20 and the before text 2024-02-01.
    date->setText("2024-02-01");
    EXPECT_EQ(raised([&] { date->setText("2024-02-31"); }).id, VxMsgValDate);
    EXPECT_EQ(date->getChangeState(), 0x10u);
    EXPECT_EQ(date->beforeTextValue(), "2024-01-05");
    EXPECT_EQ(date->getText(0), "2024-02-01");

    SPtr<NBwData> integer = loaded(makeAttr("PDomInt32"), "7");
    // 99999999999 is above 2147483647, the largest 32-bit signed integer.
    EXPECT_EQ(raised([&] { integer->setBCD(G_Bcd("99999999999")); }).id, VxMsgOverflow);
    EXPECT_EQ(integer->getChangeState(), 0u);
    EXPECT_EQ(integer->getInt32(0), 7);
}
