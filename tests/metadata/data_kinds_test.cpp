/*
 * Checks the value classes that NBwData::make picks by the domain of an attribute: integers,
 * decimals, dates, times, timestamps, booleans, texts and blobs. The usual path is to set a value
 * as text or as a typed value and read it back in another form, so that conversion and display are
 * tested together. The classes differ in how they treat unsuitable text: some convert what they
 * can, some keep the old value quietly and some raise an error. Null flag, change state and
 * previous value are followed through cloning, comparing and initialising.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata_support.h"
#include "support/trace_capture.h"

using mdtest::MetadataTest;
using qyx::platform::DateTime;

class DataKindsTest : public MetadataTest {
protected:
    // Each call makes its own attribute, so two values built for the same domain do not share one.
    // A test that needs the attribute itself, for instance to format with it, calls makeAttr
    // directly.
    SPtr<NBwData> valueOf(const std::string& domain,
                          const std::vector<std::pair<std::int32_t, std::string>>& props = {})
    {
        return NBwData::make(makeAttr(domain, props));
    }
};

TEST_F(DataKindsTest, IntegerTextTakesTheLeadingIntegerAndShowsItsDecimalText)
{
    struct Case {
        const char* text;
        std::int32_t value;
        const char* shown;
    };
    SPtr<NBwData> value = valueOf("PDomInt32");
    // Leading blanks and a sign are accepted and reading stops at the first other character: "
    // -7x" gives -7. Text without a leading number gives 0, with no error, and a number that is
    // too large stops at 2147483647. The shown text is built from the number, so the rest of the
    // input is lost.
    for (const Case& c : {Case{"12abc", 12, "12"}, Case{"abc", 0, "0"}, Case{"  -7x", -7, "-7"},
                          Case{"99999999999", 2147483647, "2147483647"}}) {
        SCOPED_TRACE(c.text);
        value->setText(c.text);
        EXPECT_EQ(value->getInt32(0), c.value);
        EXPECT_EQ(value->getText(0), c.shown);
    }
    // The fraction is cut off towards zero: -12.75 becomes -12, not -13. The decimal getter then
    // returns -12 as well, so the fraction cannot be recovered.
    value->setBCD(G_Bcd("-12.75"));
    EXPECT_EQ(value->getInt32(0), -12);
    EXPECT_EQ(value->getText(0), "-12");
    EXPECT_EQ(value->getBCD(0), G_Bcd(-12));
    EXPECT_TRUE(value->isNumeric());
}

TEST_F(DataKindsTest, IntegerComparesWithTextStrictlyOnlyWhenItIsAWhole32BitNumber)
{
    // converted is the expected return value of compareText. sign is the expected direction,
    // negative when the current value is below the text.
    struct Case {
        std::int32_t current;
        const char* text;
        int strict;
        std::int32_t converted;
        std::int32_t sign;
    };
    // With strict 1, "12.5" is refused against 12; with strict 0 its leading 12 is used and the
    // two are equal. The pair 2147483600 and -2147483600 guards against comparing by subtraction:
    // the difference 4294967200 does not fit into 32 bits and would wrap to -96, giving the wrong
    // sign.
    const std::vector<Case> cases{
        {12, "12.5", 1, 0, 0},
        {12, "12.5", 0, 1, 0},
        {12, "99999999999", 1, 0, 0},
        {12, "13", 1, 1, -1},
        {12, "12", 1, 1, 0},
        {2147483600, "-2147483600", 1, 1, 1},
        {2147483600, "-2147483600", 0, 1, 1},
        {3, "abc", 1, 0, 0},
        {3, "abc", 0, 1, 1},
    };
    SPtr<NBwData> value = valueOf("PDomInt32");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " strict " + std::to_string(c.strict));
        value->setInt32(c.current);
        std::int32_t comparison = 99;
        EXPECT_EQ(value->compareText(c.text, comparison, c.strict), c.converted);
        if (c.converted) {
            // Reduces the result to -1, 0 or 1, because its size is not part of what is tested
            // here.
            EXPECT_EQ((comparison > 0) - (comparison < 0), c.sign);
        }
    }
    // The failed conversion's status stays queued.
    EXPECT_EQ(newestStatusId(), VxMsgBadNumericString);
}

TEST_F(DataKindsTest, DecimalTextThatIsNoNumberIsKeptByBCDButRaisedByDoubleAndCurrency)
{
    SPtr<NBwData> bcd = valueOf("PDomBCD", {{propIdPrecision, "10"}});
    bcd->setText("12.25");
    {
        qyx::test::TraceCapture trace(2);
        // A decimal of this class does not raise for bad text: the id stays 0 and the old 12.25
        // survives. The failure shows just in the trace and in the status queue, so a caller that
        // relies on exceptions will not notice it.
        const mdtest::Raised r = raised([&] { bcd->setText("abc"); });
        EXPECT_EQ(r.id, 0);
        EXPECT_TRUE(trace.contains("Got a bad value for a BCD: 'abc'")) << trace.text();
    }
    EXPECT_EQ(newestStatusId(), VxMsgBadNumericString);
    EXPECT_EQ(bcd->getText(0), "12.25");
    EXPECT_EQ(bcd->getBCD(0), G_Bcd("12.25"));

    // These two domains raise for the same text, but they also keep the previous value, so 7.5 is
    // still there after the error.
    for (const char* domain : {"PDomDouble", "PDomCurrency"}) {
        SCOPED_TRACE(domain);
        SPtr<NBwData> value = valueOf(domain, {{propIdPrecision, "10"}});
        value->setText("7.5");
        const mdtest::Raised r = raised([&] { value->setText("abc"); });
        EXPECT_EQ(r.id, VxMsgBadNumericString);
        EXPECT_EQ(r.statusCode, 0x80000000u | 10118u);
        EXPECT_EQ(value->getText(0), "7.5");
    }
}

TEST_F(DataKindsTest, DecimalComparesWithDecimalTexts)
{
    SPtr<NBwData> value = valueOf("PDomCurrency");
    value->setBCD(G_Bcd("10.5"));
    std::int32_t comparison = 99;
    // The comparison is by number, not by characters: "10.50" equals 10.5. The result describes
    // the value relative to the text, so 10.5 against "11" gives -1.
    EXPECT_EQ(value->compareText("10.50", comparison, 1), 1);
    EXPECT_EQ(comparison, 0);
    EXPECT_EQ(value->compareText("11", comparison, 0), 1);
    EXPECT_EQ(comparison, -1);
    EXPECT_EQ(value->compareText("-3", comparison, 1), 1);
    EXPECT_EQ(comparison, 1);
    // Set back to 99 so that an unchanged variable proves that a refused text leaves the output
    // alone. The caller must look at the return value before using the comparison.
    comparison = 99;
    EXPECT_EQ(value->compareText("ten", comparison, 1), 0);
    EXPECT_EQ(comparison, 99);
}

TEST_F(DataKindsTest, DateTextStaysAsGivenUntilATypedAssignmentAndWritesTheOdbcEscape)
{
    SPtr<NBwAttrInfo> attr = makeAttr("PDomDate");
    SPtr<NBwData> date = NBwData::make(attr);
    // The text is parsed to a date but also kept as it was typed, so getText still returns
    // "2024-1-5" without leading zeros.
    date->setText("2024-1-5");
    EXPECT_EQ(date->getDate(0), DateTime(2024, 1, 5, 0, 0, 0));
    EXPECT_EQ(date->getText(0), "2024-1-5");
    // This looks like assigning a value to itself, but the typed setter rebuilds the text from the
    // date in the attribute's format, which adds the zeros.
    date->setDate(date->getDate(0));
    EXPECT_EQ(date->getText(0), "2024-01-05");
    EXPECT_EQ(NBwDate::dateToText(date->getDate(0), attr.get(), 1), "{d '2024-01-05'}");
    EXPECT_TRUE(date->isDate());

    // Fields without their leading zero, in any dbformat; a day that does
    // not exist still fails.
    SPtr<NBwAttrInfo> dotted = makeAttr("PDomDate", {{propIdDbFormat, "%d.%m.%Y"}});
    EXPECT_EQ(NBwDate::textToDate("5.1.2024", dotted.get()), DateTime(2024, 1, 5, 0, 0, 0));
    // February 2024 has 29 days, so the text fits the pattern but is no date. The error carries
    // the text and the expected format, and the previous date stays.
    const mdtest::Raised r = raised([&] { date->setText("2024-2-30"); });
    EXPECT_EQ(r.id, VxMsgValDate);
    EXPECT_EQ(r.parameters, (std::vector<std::string>{"2024-2-30", "%Y-%m-%d", ""}));
    EXPECT_EQ(date->getText(0), "2024-01-05");
}

TEST_F(DataKindsTest, TimestampAssignmentKeepsTheDatePartOrTheTimeOfDay)
{
    const DateTime moment(2024, 1, 5, 13, 45, 10);
    SPtr<NBwData> date = valueOf("PDomDate");
    date->setTimestamp(moment);
    // A date value drops the time of day, so 13:45:10 becomes midnight.
    EXPECT_EQ(date->getTimestamp(0), DateTime(2024, 1, 5, 0, 0, 0));
    SPtr<NBwData> time = valueOf("PDomTime");
    time->setTimestamp(moment);
    // A time value replaces the day with the fixed day 1899-12-30, so times taken from different
    // days can be compared with each other.
    EXPECT_EQ(time->getTime(0), DateTime(1899, 12, 30, 13, 45, 10));
    EXPECT_EQ(time->getText(0), "13:45:10");
    SPtr<NBwData> stamp = valueOf("PDomTimestamp");
    stamp->setTimestamp(moment);
    EXPECT_EQ(stamp->getTimestamp(0), moment);
    // Slots of other kinds do nothing.
    stamp->setDate(DateTime(2000, 1, 1, 0, 0, 0));
    EXPECT_EQ(stamp->getTimestamp(0), moment);
}

TEST_F(DataKindsTest, DateTimeTextsFollowTheDbFormatAndTheOdbcEscapes)
{
    const DateTime moment(2024, 1, 5, 13, 45, 0);
    SPtr<NBwAttrInfo> dotted = makeAttr("PDomDate", {{propIdDbFormat, "%d.%m.%Y"}});
    SPtr<NBwAttrInfo> date = makeAttr("PDomDate");
    SPtr<NBwAttrInfo> time = makeAttr("PDomTime");
    SPtr<NBwAttrInfo> stamp = makeAttr("PDomTimestamp");
    SPtr<NBwAttrInfo> text = makeAttr("PDomChar", {{propIdLen, "9"}});
    struct Case {
        const char* what;
        std::string produced;
        const char* expected;
    };
    // The last argument 1 asks for the SQL form. The ODBC escape is written for the standard
    // format, which also applies when there is no attribute or when the attribute has no dbformat.
    // With the dotted format the SQL form is the bare text 05.01.2024, without escape or quotes.
    const std::vector<Case> cases{
        {"date, no attribute", NBwDate::dateToText(moment, nullptr, 0), "2024-01-05"},
        {"date, no attribute, SQL", NBwDate::dateToText(moment, nullptr, 1), "{d '2024-01-05'}"},
        {"date, attribute without dbformat, SQL", NBwDate::dateToText(moment, text.get(), 1), "{d '2024-01-05'}"},
        {"date, standard dbformat", NBwDate::dateToText(moment, date.get(), 0), "2024-01-05"},
        {"date, dotted dbformat, SQL", NBwDate::dateToText(moment, dotted.get(), 1), "05.01.2024"},
        {"time", NBwTime::timeToText(moment, time.get(), 0), "13:45:00"},
        {"time, SQL", NBwTime::timeToText(moment, time.get(), 1), "{t '13:45:00'}"},
        {"time, no attribute, SQL", NBwTime::timeToText(moment, nullptr, 1), "{t '13:45:00'}"},
        {"timestamp", NBwTimestamp::timestampToText(moment, stamp.get(), 0), "2024-01-05 13:45:00"},
        {"timestamp, SQL", NBwTimestamp::timestampToText(moment, stamp.get(), 1), "{ts '2024-01-05 13:45:00'}"},
        {"timestamp, no attribute", NBwTimestamp::timestampToText(moment, nullptr, 0), "2024-01-05 13:45:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.produced, c.expected) << c.what;
}

TEST_F(DataKindsTest, TextsWithoutADbFormatAreReadInTheStandardFormats)
{
    EXPECT_EQ(NBwDate::textToDate("2024-01-05", nullptr), DateTime(2024, 1, 5, 0, 0, 0));
    // The text has no day, so the result carries the same fixed day as a time value that was set
    // from a timestamp.
    EXPECT_EQ(NBwTime::textToTime("13:45:10", nullptr), DateTime(1899, 12, 30, 13, 45, 10));
    EXPECT_EQ(NBwTimestamp::textToTimestamp("2024-01-05 13:45:10", nullptr), DateTime(2024, 1, 5, 13, 45, 10));
    // Not midnight for a text that is no time.
    EXPECT_EQ(raised([] { NBwTime::textToTime("soon", nullptr); }).id, VxMsgValTime);
}

TEST_F(DataKindsTest, DateTimeTextThatDoesNotFitRaisesAndKeepsTheValue)
{
    struct Case {
        const char* domain;
        const char* good;
        const char* bad;
        int id;
        const char* format;
    };
    // The format in each case is the one the domain uses without an explicit dbformat, and it is
    // reported in the error. The last text is a correct date but lacks the time: a timestamp
    // refuses it and does not assume midnight.
    for (const Case& c : {Case{"PDomDate", "2024-01-05", "5 Jan", VxMsgValDate, "%Y-%m-%d"},
                          Case{"PDomTime", "13:45:10", "1 pm", VxMsgValTime, "%H:%M:%S"},
                          Case{"PDomTimestamp", "2024-01-05 13:45:10", "2024-01-05", VxMsgValTimestamp,
                               "%Y-%m-%d %H:%M:%S"}}) {
        SCOPED_TRACE(c.domain);
        SPtr<NBwData> value = valueOf(c.domain);
        value->setText(c.good);
        const mdtest::Raised r = raised([&] { value->setText(c.bad); });
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.parameters, (std::vector<std::string>{c.bad, c.format, ""}));
        // The parse has to succeed before the value is touched, so the good text is still there
        // after the error.
        EXPECT_EQ(value->getText(0), c.good);
    }
}

TEST_F(DataKindsTest, DateComparesStrictlyOnlyWithValidTextsOfItsFormat)
{
    SPtr<NBwData> date = valueOf("PDomDate", {{propIdDbFormat, "%d.%m.%Y"}});
    date->setText("05.01.2024");
    std::int32_t comparison = 99;
    // The text is a real date but not in this attribute's format. With strict 1 that gives 0 and
    // leaves the comparison at 99.
    EXPECT_EQ(date->compareText("2024-01-05", comparison, 1), 0);
    EXPECT_EQ(comparison, 99);
    EXPECT_EQ(date->compareText("06.01.2024", comparison, 1), 1);
    EXPECT_EQ(comparison, -1);
    EXPECT_EQ(date->compareText("05.01.2024", comparison, 0), 1);
    EXPECT_EQ(comparison, 0);
    // With strict 0 the same text raises an error. This differs from integers, where strict 0
    // means that the leading number is used.
    EXPECT_EQ(raised([&] { date->compareText("2024-01-05", comparison, 0); }).id, VxMsgValDate);

    SPtr<NBwData> time = valueOf("PDomTime");
    time->setText("12:00:00");
    EXPECT_EQ(time->compareText("11:59:59", comparison, 1), 1);
    EXPECT_EQ(comparison, 1);
    EXPECT_EQ(time->compareText("noon", comparison, 1), 0);
}

TEST_F(DataKindsTest, BooleanTextsFollowTheMapsOfABooleanDomainOnly)
{
    SPtr<NBwAttrInfo> yesNo = makeAttr("PDomBoolean", {{propIdTrueMap, "J"}, {propIdFalseMap, "N"}});
    SPtr<NBwAttrInfo> integer = makeAttr("PDomInt16");
    struct Case {
        const char* text;
        std::int32_t boolean;
        std::int32_t integer;
    };
    // The maps add texts and do not replace the digits: "1" is still true for the mapped
    // attribute. Case matters, so "j" is false. Unknown text such as "x" gives 0 without an error,
    // and the integer attribute, which has no maps, reads "J" as 0.
    for (const Case& c : {Case{"J", 1, 0}, Case{"N", 0, 0}, Case{"1", 1, 1}, Case{"0", 0, 0}, Case{"x", 0, 0},
                          Case{"j", 0, 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textToBoolean(c.text, yesNo.get()), c.boolean);
        EXPECT_EQ(textToBoolean(c.text, integer.get()), c.integer);
    }
    EXPECT_EQ(booleanToText(1, yesNo.get()), "J");
    EXPECT_EQ(booleanToText(0, yesNo.get()), "N");
    // A number other than 1 also counts as true, and without a map it is shown as "1".
    EXPECT_EQ(booleanToText(7, integer.get()), "1");

    SPtr<NBwData> value = NBwData::make(yesNo);
    value->setText("J");
    EXPECT_EQ(value->getBoolean(0), 1);
    EXPECT_EQ(value->getText(0), "J");
    value->setBoolean(0);
    EXPECT_EQ(value->getText(0), "N");
    std::int32_t comparison = 99;
    // A boolean does not take part in text comparison: even its own current text "N" is refused
    // with strict 0, and the output keeps its 99.
    EXPECT_EQ(value->compareText("N", comparison, 0), 0);
    EXPECT_EQ(comparison, 99);
}

TEST_F(DataKindsTest, CloneCopiesStateAndValuesOfItsOwnClass)
{
    SPtr<NBwData> time = valueOf("PDomTime");
    SPtr<NBwData> copy = time->clone();
    EXPECT_STREQ(copy->GetRuntimeClass()->className, "NBwTime");
    EXPECT_TRUE(copy->isNull());
    // The value was never set, so this read returns 1900-01-01, not the 1899-12-30 that set times
    // carry.
    EXPECT_EQ(copy->getTime(1), DateTime(1900, 1, 1, 0, 0, 0));
    // The caller holds the one reference to the clone, so the clone goes away with this pointer.
    EXPECT_EQ(copy->refCount(), 1);

    SPtr<NBwData> blob = valueOf("PDomBlob");
    blob->setNull();
    // The source is made invalid and given a counter to show that a blob clone does not copy them.
    // It starts valid, with counter 0 and no change recorded, and stays null.
    blob->setValid(false);
    blob->counter = 3;
    SPtr<NBwData> blobCopy = blob->clone();
    EXPECT_TRUE(blobCopy->isValid());
    EXPECT_TRUE(blobCopy->isNull());
    EXPECT_EQ(blobCopy->counter, 0);
    EXPECT_EQ(blobCopy->getChangeState(), 0u);

    SPtr<NBwData> name = valueOf("PDomChar", {{propIdLen, "9"}});
    // Two sets are needed so that both the current text "B" and the previous text "A" exist and
    // can be checked in the clone.
    name->setText("A");
    name->setText("B");
    name->counter = 1;
    name->languageMark = 4;
    name->userStatus = 0x8;
    name->setEnabled(false);
    SPtr<NBwData> nameCopy = name->clone();
    // Compares the whole state word at once, which covers the disabled flag set above. The
    // attribute is shared between original and clone, not copied.
    EXPECT_EQ(nameCopy->state, name->state);
    EXPECT_EQ(nameCopy->getText(0), "B");
    EXPECT_EQ(nameCopy->beforeTextValue(), "A");
    EXPECT_EQ(nameCopy->counter, 1);
    EXPECT_EQ(nameCopy->languageMark, 4);
    EXPECT_EQ(nameCopy->userStatus, 0x8u);
    EXPECT_EQ(nameCopy->attribute.get(), name->attribute.get());
}

TEST_F(DataKindsTest, EqualityTreatsNullAsEqualOnlyToNull)
{
    for (const char* domain : {"PDomChar", "PDomInt32", "PDomBCD", "PDomDate", "PDomTime", "PDomTimestamp",
                               "PDomBoolean"}) {
        SCOPED_TRACE(domain);
        SPtr<NBwData> a = valueOf(domain, {{propIdLen, "9"}});
        SPtr<NBwData> b = valueOf(domain, {{propIdLen, "9"}});
        EXPECT_TRUE(a->isEqual(*b));
        b->setNull();
        // Clearing the flag without setting a value leaves the default content in place, so a and
        // b now differ by the null flag alone. Both directions are checked because either side may
        // be the null one.
        b->setNullFlag(false);  // a value that holds the default of its class
        EXPECT_FALSE(a->isEqual(*b));
        EXPECT_FALSE(b->isEqual(*a));
        a->setNullFlag(false);
        EXPECT_TRUE(a->isEqual(*b));
    }
    SPtr<NBwData> blob = valueOf("PDomBlob");
    SPtr<NBwData> text = valueOf("PDomChar", {{propIdLen, "9"}});
    text->setText("x");
    // A blob reports equality even with a text value that holds "x", so its isEqual must not be
    // used to detect changes.
    EXPECT_TRUE(blob->isEqual(*text));

    SPtr<NBwData> one = valueOf("PDomBCD");
    SPtr<NBwData> oneZero = valueOf("PDomCurrency");
    one->setText("1");
    oneZero->setText("1.0");
    // The two decimal classes compare by number, so 1 and 1.0 are equal across domains.
    EXPECT_TRUE(one->isEqual(*oneZero));
}

TEST_F(DataKindsTest, InitFromTakesNullAndValueIntoCurrentAndBefore)
{
    SPtr<NBwData> source = valueOf("PDomDate");
    source->setTimestamp(DateTime(2024, 1, 5, 9, 30, 0));
    SPtr<NBwData> target = valueOf("PDomDate");
    // The source value becomes both the current and the previous value, and the change state stays
    // 0. The target therefore looks freshly loaded and not edited.
    target->initFrom(*source, 1);
    EXPECT_FALSE(target->isNull());
    EXPECT_FALSE(target->isBeforeNull());
    EXPECT_EQ(target->getText(0), "2024-01-05");
    EXPECT_EQ(target->beforeTextValue(), "2024-01-05");
    EXPECT_EQ(target->getChangeState(), 0u);

    // Another kind is read through this kind's getter.
    SPtr<NBwData> text = valueOf("PDomChar", {{propIdLen, "9"}});
    text->setText("42");
    SPtr<NBwData> integer = valueOf("PDomInt32");
    integer->initFrom(*text, 1);
    // The text "42" is not parsed on this path: the integer getter of a text value yields 0, and
    // that is what is stored.
    EXPECT_EQ(integer->getInt32(0), 0);

    integer->setValid(false);
    // With 1 as the second argument an invalid target refuses to be initialised, and with 0 the
    // same call goes through.
    const mdtest::Raised r = raised([&] { integer->initFrom(*text, 1); });
    EXPECT_EQ(r.id, VxMsgInvalidGetSetNotAllowed);
    integer->initFrom(*text, 0);

    SPtr<NBwData> nullSource = valueOf("PDomInt32");
    SPtr<NBwData> blob = valueOf("PDomBlob");
    blob->setNull();
    // The null flag is cleared first so that the nulls checked below can come only from initFrom.
    blob->setNullFlag(false);
    blob->initFrom(*nullSource, 1);
    EXPECT_TRUE(blob->isNull());
    EXPECT_TRUE(blob->isBeforeNull());
}

TEST_F(DataKindsTest, BeforeTextsUseTheKindsTextForms)
{
    // Just the text for true is mapped, and the previous value is the true one, so "yes" shows
    // that the previous text also passes through the map.
    SPtr<NBwData> boolean = NBwData::make(makeAttr("PDomBoolean", {{propIdTrueMap, "yes"}}));
    boolean->setBoolean(1);
    boolean->setBoolean(0);
    EXPECT_EQ(boolean->beforeTextValue(), "yes");
    SPtr<NBwData> decimal = valueOf("PDomBCD");
    decimal->setText("2.5");
    decimal->setText("3");
    EXPECT_EQ(decimal->beforeTextValue(), "2.5");
    SPtr<NBwData> stamp = valueOf("PDomTimestamp");
    stamp->setText("2024-01-05 13:45:10");
    stamp->setText("2024-01-06 13:45:10");
    EXPECT_EQ(stamp->beforeTextValue(), "2024-01-05 13:45:10");
}
