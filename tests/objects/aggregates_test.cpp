#include <cstdint>
#include <string>
#include <vector>

#include "foundation/message_ids.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "objects/object_services.h"
#include "readings_support.h"

namespace objtest {
namespace {

INSTANTIATE_TEST_SUITE_P(Databases, ReadingsTest,
                         ::testing::Values(odbctest::TestDatabase::SQLite, odbctest::TestDatabase::PostgreSQL),
                         [](const auto& info) { return std::string(odbctest::kindName(info.param)); });

// The message id the call raised and the first parameter of the newest
// status.
std::pair<std::int32_t, std::string> raisedWith(NBaSession& session, const std::function<void()>& call)
{
    const std::int32_t id = raisedBy(call);
    const NBaStatusPtrList& list = session.statusQueue().getStatuses();
    auto pos = list.getHeadPosition();
    if (pos == nullptr) return {id, std::string()};
    const std::vector<std::string>& parameters = list.getNext(pos)->getParameters();
    return {id, parameters.empty() ? std::string() : parameters.front()};
}

TEST_P(ReadingsTest, MinimumAndMaximumCompareByDomainTypeAndKeepTheEarlierOfEqualValues)
{
    SPtr<NBwCont> readings = select(query("Reading", "", "Reading.id ASC"));
    struct Case {
        const char* attribute;
        std::int32_t minimum;
        std::int32_t maximum;
    };
    // Dates 2 and 3 are equal and smallest; tallies 3 and 5 equal and
    // largest; "\xC3\xA9" lies beyond "z" in code-point order; unset is
    // null everywhere.
    for (const Case& c : {Case{"taken", 2, 5}, Case{"tally", 2, 3}, Case{"amount", 4, 1}, Case{"label", 3, 2},
                          Case{"unset", 0, 0}}) {
        SPtr<NBwClass> object;
        EXPECT_EQ(readings->minimum(index("Reading", c.attribute), object), 0);
        EXPECT_EQ(idOf(object), c.minimum) << c.attribute;
        EXPECT_EQ(readings->maximum(index("Reading", c.attribute), object), 0);
        EXPECT_EQ(idOf(object), c.maximum) << c.attribute;
    }
}

TEST_P(ReadingsTest, SumAverageAndCountOfValuesPassOverNulls)
{
    SPtr<NBwCont> readings = select(query("Reading", "", "Reading.id ASC"));
    struct Case {
        const char* attribute;
        double sum;
        std::int32_t values;
        double average;
    };
    for (const Case& c : {Case{"amount", 16.0, 3, 16.0 / 3}, Case{"tally", 16.0, 4, 4.0}, Case{"unset", 0.0, 0, 0.0}}) {
        const std::int32_t attribute = index("Reading", c.attribute);
        double value = -1;
        std::int32_t count = -1;
        std::int32_t isNull = -1;
        EXPECT_EQ(readings->sum(attribute, value, count, isNull), 0);
        EXPECT_DOUBLE_EQ(value, c.sum) << c.attribute;
        EXPECT_EQ(count, c.values) << c.attribute;
        EXPECT_EQ(isNull, c.values == 0 ? 1 : 0) << c.attribute;
        value = -1;
        isNull = -1;
        EXPECT_EQ(readings->average(attribute, value, isNull), 0);
        EXPECT_DOUBLE_EQ(value, c.average) << c.attribute;
        EXPECT_EQ(isNull, c.values == 0 ? 1 : 0) << c.attribute;
        EXPECT_EQ(readings->countNonNull(attribute, count), 0);
        EXPECT_EQ(count, c.values) << c.attribute;
    }
}

TEST_P(ReadingsTest, AggregatesLeaveTheContainerWhereItStoodAlsoWhenTheyRaise)
{
    SPtr<NBwCont> readings = select(query("Reading", "", "Reading.id ASC"));
    SPtr<NBwClass> object;
    ASSERT_EQ(readings->getValidAt(2, object), 0);
    const std::int32_t taken = index("Reading", "taken");
    const std::uint32_t reads = statistic(VxTotalGetAttributes);
    EXPECT_EQ(readings->minimum(taken, object), 0);
    EXPECT_EQ(idOf(object), 2);
    EXPECT_EQ(readings->getCurrentIndex(), 2);
    EXPECT_GE(statistic(VxTotalGetAttributes) - reads, 5u);

    // A text is no number: 10130 with the name of the attribute's domain,
    // at the first value.
    double value = 0;
    std::int32_t count = 0;
    std::int32_t isNull = 0;
    const auto improper = raisedWith(*core, [&] { readings->sum(index("Reading", "label"), value, count, isNull); });
    EXPECT_EQ(improper.first, VxMsgImproperDomain);
    EXPECT_EQ(improper.second, "PDomChar");
    EXPECT_EQ(readings->getCurrentIndex(), 2);

    // A value not marked valid raises its error.
    load("Reading", 4)->getClassData()->getValue(taken)->setValid(false);
    EXPECT_EQ(raisedWith(*core, [&] { readings->countNonNull(taken, count); }).first, VxMsgInvalidGetSetNotAllowed);
    EXPECT_EQ(readings->getCurrentIndex(), 2);
}

TEST_P(ReadingsTest, AFailedWalkRaisesTheDatabaseError)
{
    SPtr<NBwCont> readings = select(query("Reading", "", "Reading.id ASC"));
    calls.fail("extendedFetch", 1, 1, {{"S1000", 0, "injected failure"}});
    std::int32_t count = 0;
    EXPECT_EQ(raisedWith(*core, [&] { readings->countNonNull(index("Reading", "tally"), count); }).first,
              VxMsgDatabaseError);
}

// ---- Counts and existence with the master's pending changes ----

TEST_P(ReadingsTest, CountsAndExistenceTakeTheMastersPendingChangesUnlessToldNot)
{
    // Two rows have tally 7; two new objects with tally 7 and one with 8
    // wait for the confirm, and the row of 3 is deleted.
    insertReading(11, 7);
    insertReading(12, 7);
    insertReading(13, 8);
    SPtr<NBaSelInfo> sevens = query("Reading", "tally = 7", "");
    std::int32_t count = -1;
    EXPECT_EQ(countForSelection(*core, *sevens, count, 0, "", "", 0), 1);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(countForSelection(*core, *sevens, count, 0, "", "", 1), 1);
    EXPECT_EQ(count, 2);

    struct Case {
        const char* where;
        std::int32_t databaseOnly;
        std::int32_t exists;
    };
    load("Reading", 3)->setMaster();
    load("Reading", 3)->deleteObject();
    // 8 only waits for insertion; 3 is the only row with tally 7 left after
    // 5 is taken out, and it is deleted; -1 is untouched.
    load("Reading", 5)->setMaster();
    ASSERT_EQ(load("Reading", 5)->setAttribute(index("Reading", "tally"), "6"), 0);
    for (const Case& c : {Case{"tally = 8", 0, 1}, Case{"tally = 8", 1, 0}, Case{"id = 3", 0, 0},
                          Case{"id = 3", 1, 1}, Case{"tally = -1", 0, 1}, Case{"tally = 99", 0, 0}}) {
        std::int32_t exists = -1;
        EXPECT_EQ(existsForSelection(*core, *query("Reading", c.where, ""), exists, 0, "", "", c.databaseOnly), 1)
            << c.where;
        EXPECT_EQ(exists, c.exists) << c.where << " " << c.databaseOnly;
    }
    // A failed count or existence test is the result, the driver's message
    // queued: with pending changes the count decides, with the
    // database-only flag the existence test.
    for (const std::int32_t databaseOnly : {0, 1}) {
        calls.failAny(1, {{"S1000", 0, "injected failure"}});
        std::int32_t exists = -1;
        EXPECT_NE(existsForSelection(*core, *sevens, exists, 0, "", "", databaseOnly), 1) << databaseOnly;
        EXPECT_EQ(exists, -1) << databaseOnly;
        EXPECT_NE(core->statusQueue().getStatuses().getHead()->getText().find("injected failure"), std::string::npos)
            << databaseOnly;
    }
    // The deleted row and the changed one leave the database count; the
    // two inserts join it.
    EXPECT_EQ(countForSelection(*core, *sevens, count, 0, "", "", 0), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(countForSelection(*core, *query("Reading", "id = 3", ""), count, 0, "", "", 0), 1);
    EXPECT_EQ(count, 0);
}

// ---- The class test of the fit ----

// The views of the fit test: ReadingCopy presents objects of Reading.
class CopyViews : public NBwViewLink {
public:
    NBwClDesc* getMainClass(NBwClDesc& descriptor) override
    {
        if (descriptor.getName() != "ReadingCopy") return &descriptor;
        return descriptor.getSession()->getClassPool().getClassDescriptor("Reading").get();
    }
};

TEST_P(ReadingsTest, TheFitComparesClassesThroughTheSessionsViewsAndLoadsNoObjectOfAnotherClass)
{
    CopyViews views;
    struct Case {
        const char* container;
        const char* object;
        bool withViews;
        std::int32_t fits;
    };
    for (const Case& c : {Case{"Reading", "Reading", false, 1}, Case{"Reading", "ReadingCopy", false, 0},
                          Case{"Reading", "ReadingCopy", true, 1}, Case{"ReadingCopy", "Reading", true, 1},
                          Case{"Reading", "Unrelated", true, 0}, Case{"ReadingCopy", "Unrelated", true, 0}}) {
        core->setViews(c.withViews ? &views : nullptr);
        SPtr<NBwClass> object = load(c.object, 1);
        object->markNotLoaded();
        const int executed = calls.count("execute") + calls.count("execDirect");
        SPtr<NBaSelInfo> selection = query(c.container, "id = 1", "");
        EXPECT_EQ(doesFitInContainer(*selection, *desc(c.container), *object), c.fits)
            << c.container << " " << c.object << " " << c.withViews;
        if (c.fits == 0 && std::string(c.object) == "Unrelated") {
            EXPECT_FALSE(object->isDataLoaded()) << c.container;
            EXPECT_EQ(calls.count("execute") + calls.count("execDirect"), executed) << c.container;
        }
    }
    core->setViews(nullptr);
}

}  // namespace
}  // namespace objtest
