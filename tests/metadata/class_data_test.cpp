/*
 * Checks the container that holds the attribute values and reference slots of one object, mostly
 * through positions that indexOf looks up by attribute name. A test first parses one of the two
 * dictionary texts below, because dataOf needs the class it names, and then changes the data and
 * reads it back. Results are judged by return values, by the identity of the value objects, and by
 * the errors that raised catches. The fixture's core object is shared state within a test: its
 * statistics add up, its call-back settings persist, and failed validations leave a status that
 * newestStatusId reads.
 */
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "class_data_support.h"
#include "support/trace_capture.h"

using mdtest::CachedObject;
using mdtest::ClassDataTest;
using mdtest::DataOwner;
using qyx::platform::DateTime;

namespace {

// The order of the REF entries fixes the slot numbers used below: lines is slot 0 and item is slot
// 1. Order takes leaf subsidiaries, Line takes group subsidiaries, and Article states neither,
// which is what decides whether an object may be cached in a slot. The attributes subsidiaryid and
// subsidiarygroupid are not declared here, yet the tests find them in Order.
const char* const orderDictionary = R"(
DOMAIN Count { PARENT PDomInt32; validation = "N_INT_RANGE#1;9"; }
QYX Order {
    TABLE orders;
    NOCLASSID;
    LEAFONLYSUBSIDIARIES;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR name { DOMAIN PDomChar; len = 10; }
    ATTR picture { DOMAIN PDomBlob; }
    ATTR amount { DOMAIN PDomBCD; }
    ATTR quantity { DOMAIN Count; }
    ATTR scratch { NONPERSISTENT; DOMAIN PDomChar; len = 10; }
    REF lines { QYX Line; CONTAINER; FROM id TO orderId; }
    REF item { QYX Article; SIMPLE; FROM id TO id; }
}
QYX Line {
    TABLE line;
    NOCLASSID;
    GROUPONLYSUBSIDIARIES;
    ATTR orderId { KEY; DOMAIN PDomInt32; }
}
QYX Article {
    TABLE article;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
}
)";

// The nil texts mostly differ from the zero of their type, such as 7 or 12.5, so a test can tell a
// nil text from a plain zero. Count accepts 1 to 9, so the default 3 of counted passes and the
// default 42 of ranged fails. nilSettable and nilGettable differ in nothing but the nil rule,
// which isolates its effect on an equal default.
const char* const nilDictionary = R"(
DOMAIN Count { PARENT PDomInt32; validation = "N_INT_RANGE#1;9"; }
QYX Values {
    TABLE vals;
    NOCLASSID;
    ATTR id { KEY; DOMAIN PDomInt32; }
    ATTR seven { DOMAIN PDomInt32; nil = "N_GET_ALLOWED#7"; }
    ATTR strict { DOMAIN PDomInt32; nil = "N_SET_NOT_ALLOWED"; }
    ATTR text { DOMAIN PDomChar; len = 10; }
    ATTR amount { DOMAIN PDomBCD; nil = "N_GET_ALLOWED#12.5"; }
    ATTR day { DOMAIN PDomDate; nil = "N_GET_ALLOWED#2024-01-05"; }
    ATTR flag { DOMAIN PDomBoolean; nil = "N_GET_ALLOWED#1"; }
    ATTR fromClient { DOMAIN PDomInt32; default = "N_VB#askMe"; }
    ATTR nilSettable { DOMAIN PDomInt32; nil = "N_SET_ALLOWED#0"; default = "N_CONST_DEFAULT#0"; }
    ATTR nilGettable { DOMAIN PDomInt32; nil = "N_GET_ALLOWED#0"; default = "N_CONST_DEFAULT#0"; }
    ATTR ranged { DOMAIN Count; default = "N_CONST_DEFAULT#42"; }
    ATTR counted { DOMAIN Count; default = "N_CONST_DEFAULT#3"; }
    ATTR always { DOMAIN PDomBoolean; }
}
)";

}  // namespace

class ObjectDataTest : public ClassDataTest {};

TEST_F(ObjectDataTest, NewDataHasOneValuePerAttributeAndOneSlotPerReference)
{
    parseDictionary(orderDictionary);
    // The second and third arguments end up in subsidiaryid and subsidiarygroupid, as the checks
    // further down show.
    SPtr<NBwClassData> data = dataOf("Order", "001", "");
    SPtr<NBwClDesc> order = data->getDesc();

    ASSERT_EQ(data->getValueCount(), order->getAttrCount());
    for (std::int32_t i = 0; i < data->getValueCount(); ++i) {
        // Compares pointers, not contents: a value refers to the very attribute object of the
        // descriptor, and its position equals the attribute's position there. Code that uses one
        // index for both relies on this.
        EXPECT_EQ(data->getValue(i)->attribute.get(), order->getAttrInfo(i).get()) << i;
    }
    // A blob attribute is represented by a value without data, so the picture content is not found
    // here.
    EXPECT_TRUE(data->getValue(indexOf(*data, "picture"))->IsKindOf(&NBwNodata::classRecord));
    EXPECT_TRUE(data->getValue(indexOf(*data, "amount"))->IsKindOf(&NBwBCD::classRecord));

    // The subsidiary id is set as a change; the empty group id is not set.
    const SPtr<NBwData> subsidiary = data->getValue(indexOf(*data, "subsidiaryid"));
    EXPECT_EQ(subsidiary->getText(0), "001");
    EXPECT_FALSE(subsidiary->isNull());
    EXPECT_EQ(subsidiary->getChangeState(), NBwData::changedOnce);
    EXPECT_TRUE(data->getValue(indexOf(*data, "subsidiarygroupid"))->isNull());

    ASSERT_EQ(data->getRefCount(), 2);
    EXPECT_EQ(data->getRef(0)->kind, NBwRefDesc::kindContainer);
    EXPECT_EQ(data->getRef(1)->kind, NBwRefDesc::kindSimple);
    EXPECT_FALSE(data->getRef(0)->cached);

    // Data built without a class has no descriptor, so both counts must come out as 0 without
    // asking one.
    SPtr<NBwClassData> empty(new NBwClassData);
    EXPECT_EQ(empty->getValueCount(), 0);
    EXPECT_EQ(empty->getRefCount(), 0);
    EXPECT_FALSE(empty->getDesc());
}

TEST_F(ObjectDataTest, CloneLeavesBlobEmptyAndSharedCopyHasNoReferenceSlots)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClassData> data = dataOf("Order");
    fill(*data, {{"id", "4711"}, {"name", "first"}});
    SPtr<NBaRefCount> cached(new CachedObject(0x1));
    data->getRef(1)->cached = cached;
    // The statistic is a running total, so its level is noted after filling and just before the
    // clone; otherwise earlier accesses would be counted too.
    const std::uint32_t counted = core.statistic(VxTotalGetAttributes);

    SPtr<NBwClassData> copy;
    data->clone(copy);
    // The clone counts one access per attribute, including the blob, although it leaves that
    // position empty.
    EXPECT_EQ(core.statistic(VxTotalGetAttributes) - counted, static_cast<std::uint32_t>(data->getValueCount()));
    ASSERT_EQ(copy->getValueCount(), data->getValueCount());
    // The blob position holds a null pointer in the clone, unlike the original, which has a value
    // object there. Code that walks the values of a clone has to test the pointer first.
    EXPECT_FALSE(copy->getValue(indexOf(*data, "picture")));
    const std::int32_t name = indexOf(*data, "name");
    EXPECT_NE(copy->getValue(name).get(), data->getValue(name).get());
    EXPECT_EQ(copy->getText(name), "first");
    ASSERT_EQ(copy->getRefCount(), 2);
    // The slot is a new one, but it points to the same cached object. Replacing the object in one
    // slot therefore leaves the other slot alone, while a change to the object itself is seen
    // through both.
    EXPECT_NE(copy->getRef(1), data->getRef(1));
    EXPECT_EQ(copy->getRef(1)->cached.get(), cached.get());
    // The clone's values are its own.
    copy->setText(name, "changed");
    EXPECT_EQ(data->getText(name), "first");

    SPtr<NBwClassData> shared;
    // In contrast to clone, shareValues hands over the value objects themselves, so a later set
    // through either container shows in both. The reference slots are not carried along.
    data->shareValues(shared);
    EXPECT_EQ(shared->getRefCount(), 0);
    EXPECT_EQ(shared->getDesc().get(), data->getDesc().get());
    for (std::int32_t i = 0; i < data->getValueCount(); ++i) {
        EXPECT_EQ(shared->getValue(i).get(), data->getValue(i).get()) << i;
    }
}

TEST_F(ObjectDataTest, NullValuesReadAsTheirNilText)
{
    parseDictionary(nilDictionary);
    SPtr<NBwClassData> data = dataOf("Values");
    // id and text declare no nil property and still read as "0" and as empty text. The errors for
    // strict below therefore come from its N_SET_NOT_ALLOWED rule, not from a missing declaration.
    EXPECT_EQ(data->getText(indexOf(*data, "id")), "0");
    EXPECT_EQ(data->getText(indexOf(*data, "text")), "");
    EXPECT_EQ(data->getInt32(indexOf(*data, "seven")), 7);
    EXPECT_EQ(data->getBCD(indexOf(*data, "amount")).toString(), "12.5");
    EXPECT_EQ(data->getDate(indexOf(*data, "day")).Format("%Y-%m-%d"), "2024-01-05");
    EXPECT_EQ(data->getBoolean(indexOf(*data, "flag")), 1);

    // An attribute without a nil value has nothing to show or convert.
    const std::int32_t strict = indexOf(*data, "strict");
    // The three getters must fail alike, whatever type is asked for. The error names the attribute
    // first and the class second.
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { data->getText(strict); }, [&] { data->getInt32(strict); }, [&] { data->getBCD(strict); }}) {
        const mdtest::Raised error = raised(read);
        EXPECT_EQ(error.id, VxMsgNoNullRepresentation);
        EXPECT_EQ(error.parameters, (std::vector<std::string>{"strict", "Values"}));
    }

    // Values that are set read as themselves.
    fill(*data, {{"strict", "5"}, {"seven", "8"}, {"amount", "1.25"}, {"day", "2023-12-31"}, {"flag", "0"}});
    EXPECT_EQ(data->getText(strict), "5");
    EXPECT_EQ(data->getInt32(indexOf(*data, "seven")), 8);
    EXPECT_EQ(data->getBCD(indexOf(*data, "amount")).toString(), "1.25");
    EXPECT_EQ(data->getDate(indexOf(*data, "day")).Format("%Y-%m-%d"), "2023-12-31");
    EXPECT_EQ(data->getBoolean(indexOf(*data, "flag")), 0);

    // The value 5 is still stored, but an invalid attribute refuses to be read. The message
    // differs from the one for a null value, so callers can tell the two states apart.
    data->setInvalid(strict);
    EXPECT_EQ(raised([&] { data->getText(strict); }).id, VxMsgInvalidGetSetNotAllowed);
}

TEST_F(ObjectDataTest, BeforeTextIsThePreviousValueOrTheNilText)
{
    parseDictionary(nilDictionary);
    SPtr<NBwClassData> data = dataOf("Values");
    DataOwner owner(*data);
    const std::int32_t seven = indexOf(*data, "seven");
    std::string before;
    // Nothing has been set yet, so the previous value is null and appears as the nil text "7".
    // wasNull is what separates this from a real 7.
    data->getBeforeText(before, seven);
    EXPECT_EQ(before, "7");
    EXPECT_TRUE(data->wasNull(seven));

    // Two sets are needed. The first moves the value from null to "1", with null as its
    // predecessor; the second makes "1" the previous value, which ends wasNull.
    data->setText(seven, "1");
    data->setText(seven, "2");
    data->getBeforeText(before, seven);
    EXPECT_EQ(before, "1");
    EXPECT_FALSE(data->wasNull(seven));
}

TEST_F(ObjectDataTest, SetStatusChangesOnlyWhatItsBitsSay)
{
    parseDictionary(nilDictionary);
    // As the cases show, 0x10000 makes the value valid, 0x20000 enables it and 0x40000 keeps the
    // counter, which otherwise drops to 0. The low bits replace the user status as a whole: 0x77
    // becomes 0x100 in the fourth case, not a mix of both. The zero word still clears the counter
    // and the user status but writes no trace line, while 0x80000 leaves valid and enabled as they
    // were and does write one.
    struct Case {
        std::uint32_t word;
        bool valid;
        bool enabled;
        std::int16_t counter;
        std::uint32_t userStatus;
        bool traced;
    };
    // Starting from invalid, disabled, counter 3, user status 0x77.
    const std::vector<Case> cases = {
        {0x40000, false, false, 3, 0, true},
        {0, false, false, 0, 0, false},
        {0x10000 | 0x20000 | 0x5, true, true, 0, 0x5, true},
        {0x20000 | 0x40000 | 0x100, false, true, 3, 0x100, true},
        {0x80000 | 0x8, false, false, 0, 0x8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // A new capture for each case keeps the trace line of an earlier case from satisfying this
        // one.
        qyx::test::TraceCapture trace(1);
        SPtr<NBwClassData> data = dataOf("Values");
        const std::int32_t index = indexOf(*data, "text");
        data->setInvalid(index);
        data->disable(index);
        for (int i = 0; i < 3; ++i) data->incCounter(index);
        data->getValue(index)->userStatus = 0x77;

        data->setStatus(index, c.word);
        EXPECT_EQ(data->isValid(index), c.valid);
        EXPECT_EQ(data->isEnabled(index), c.enabled);
        EXPECT_EQ(data->getValue(index)->counter, c.counter);
        // hasCounter means a counter above 0, so a kept counter of 3 reports true and a reset one
        // false.
        EXPECT_EQ(data->hasCounter(index), c.counter > 0);
        EXPECT_EQ(data->getUserStatus(index), c.userStatus);
        EXPECT_EQ(trace.contains("QYX internal status changed..."), c.traced);
    }
}

TEST_F(ObjectDataTest, StatusAndValuesAreTakenFromOtherData)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClassData> data = dataOf("Order");
    SPtr<NBwClassData> other = dataOf("Order");
    const std::int32_t name = indexOf(*data, "name");
    const std::int32_t scratch = indexOf(*data, "scratch");
    fill(*other, {{"name", "other"}, {"scratch", "temp"}});
    other->setInvalid(name);
    other->disable(name);
    other->incCounter(name);
    other->getValue(name)->userStatus = 0x9;

    // Flags, counter and user status are written into the value objects that data already has. The
    // objects stay separate, so later changes to other do not reach data.
    data->copyStatusFrom(*other);
    EXPECT_FALSE(data->isValid(name));
    EXPECT_FALSE(data->isEnabled(name));
    EXPECT_TRUE(data->hasCounter(name));
    EXPECT_EQ(data->getUserStatus(name), 0x9u);
    EXPECT_NE(data->getValue(name).get(), other->getValue(name).get());

    SPtr<NBwClassData> fresh = dataOf("Order");
    const std::uint32_t counted = core.statistic(VxTotalGetAttributes);
    // One access is counted per attribute, whether the value object is taken over or just its
    // status.
    fresh->takeValuesFrom(*other);
    EXPECT_EQ(core.statistic(VxTotalGetAttributes) - counted, static_cast<std::uint32_t>(fresh->getValueCount()));
    // A persistent attribute keeps its own value and takes the status...
    EXPECT_NE(fresh->getValue(name).get(), other->getValue(name).get());
    EXPECT_FALSE(fresh->isValid(name));
    // The text "other" did not come along: for a persistent attribute the status moves and the
    // content stays null.
    EXPECT_TRUE(fresh->getValue(name)->isNull());
    // ...a non-persistent one takes the other value object itself.
    EXPECT_EQ(fresh->getValue(scratch).get(), other->getValue(scratch).get());
}

TEST_F(ObjectDataTest, MarkAllChangedMakesEveryValueChangedOnce)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClassData> data = dataOf("Order");
    const std::int32_t name = indexOf(*data, "name");
    data->setText(name, "a");
    data->setText(name, "b");
    // Two sets bring name to changedAgain, so the loop below proves both directions: untouched
    // values are raised to changedOnce and this one is brought back to it.
    ASSERT_EQ(data->getValue(name)->getChangeState(), NBwData::changedAgain);
    data->markAllChanged();
    for (std::int32_t i = 0; i < data->getValueCount(); ++i) {
        EXPECT_EQ(data->getValue(i)->getChangeState(), NBwData::changedOnce) << i;
    }
}

TEST_F(ObjectDataTest, DefaultsAreValidatedAndClientDefaultsNeedACallBack)
{
    parseDictionary(nilDictionary);
    // The three fields after the attribute name prepare the call-back, and the remaining ones
    // state the outcome. text is compared just when setAfter is true.
    struct Case {
        const char* attribute;
        bool hasCallBack;
        const char* answer;
        bool answerFails;
        bool setAfter;
        const char* text;  // when set
        bool failsValidation;
    };
    const std::vector<Case> cases = {
        // "N_VB#": without a call-back object the attribute stays null.
        {"fromClient", false, "", false, false, "", false},
        {"fromClient", true, "42", false, true, "42", false},
        {"fromClient", true, "x", true, false, "", false},
        // The nil text of a nil constant that allows setting is no default.
        {"nilSettable", false, "", false, false, "", false},
        {"nilGettable", false, "", false, true, "0", false},
        {"counted", false, "", false, true, "3", false},
        {"ranged", false, "", false, false, "", true},
        // No default ("N_NIL_DEFAULT") leaves the value alone.
        {"seven", false, "", false, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute + std::string(c.hasCallBack ? " with call-back" : ""));
        core.hasCallBack = c.hasCallBack;
        core.vbAnswer = c.answer;
        core.vbFails = c.answerFails;
        // core lives through the whole loop, so without clearing, the calls of earlier cases would
        // break the count of one below.
        core.vbCalls.clear();
        SPtr<NBwClassData> data = dataOf("Values");
        const std::int32_t index = indexOf(*data, c.attribute);

        const std::int32_t result = data->applyDefault(&core, index);
        EXPECT_EQ(data->getValue(index)->isNull(), !c.setAfter);
        if (c.setAfter) {
            EXPECT_EQ(data->getText(index), c.text);
        }
        // The default 42 lies above the upper bound 9, so the result is negative, the range
        // message is queued and the value stays null. A rejected default is not stored.
        if (c.failsValidation) {
            EXPECT_LT(result, 0);
            EXPECT_EQ(newestStatusId(), VxMsgValIntRange);
        } else {
            EXPECT_EQ(result, 0);
        }
        // Converting to std::string makes this a comparison of characters instead of pointers. One
        // request is expected even in the case without a call-back object, and its text is the
        // part after "N_VB#".
        if (std::string(c.attribute) == "fromClient") {
            ASSERT_EQ(core.vbCalls.size(), 1u);
            EXPECT_EQ(core.vbCalls[0].className, "Values");
            EXPECT_EQ(core.vbCalls[0].attribute, "fromClient");
            EXPECT_EQ(core.vbCalls[0].text, "askMe");
            EXPECT_EQ(core.vbCalls[0].domainType, domTypeInteger);
        } else {
            EXPECT_TRUE(core.vbCalls.empty());
        }
    }

    // Without a session the client default is not asked at all.
    SPtr<NBwClassData> data = dataOf("Values");
    EXPECT_EQ(data->applyDefault(nullptr, indexOf(*data, "fromClient")), 0);
    EXPECT_TRUE(data->getValue(indexOf(*data, "fromClient"))->isNull());

    // A value that is set keeps it.
    fill(*data, {{"counted", "5"}});
    // The default of counted is 3, but defaults fill null values and do not replace 5.
    EXPECT_EQ(data->applyDefault(&core, indexOf(*data, "counted")), 0);
    EXPECT_EQ(data->getText(indexOf(*data, "counted")), "5");
}

TEST_F(ObjectDataTest, SetValidatedSetsOnlyWhatPassesForTheOwningObject)
{
    parseDictionary(nilDictionary);
    SPtr<NBwClassData> data = dataOf("Values");
    DataOwner owner(*data);
    const std::int32_t counted = indexOf(*data, "counted");

    EXPECT_EQ(data->setValidated(counted, "4"), 0);
    EXPECT_EQ(data->getText(counted), "4");
    // 12 is outside 1 to 9: the call returns a negative result, queues the range message and
    // leaves the earlier 4 in place. Callers have to check the result, as no error is raised.
    const std::int32_t failed = data->setValidated(counted, "12");
    EXPECT_LT(failed, 0);
    EXPECT_EQ(newestStatusId(), VxMsgValIntRange);
    EXPECT_EQ(data->getText(counted), "4");

    // Data that no object owns yet is validated for its attribute all the same.
    SPtr<NBwClassData> loose = dataOf("Values");
    // The position was looked up in data, but it holds for loose too because both belong to the
    // same class. 0 is just below the lower bound.
    EXPECT_LT(loose->setValidated(counted, "0"), 0);
    EXPECT_TRUE(loose->getValue(counted)->isNull());
}

TEST_F(ObjectDataTest, ReusedValidationResultNeverChangesASharedResult)
{
    parseDictionary(nilDictionary);
    SPtr<NBwClassData> data = dataOf("Values");
    DataOwner owner(*data);
    const std::int32_t always = indexOf(*data, "always");  // "N_TRUE": a kept, shared result
    const std::int32_t counted = indexOf(*data, "counted");

    // The order matters. The passing check runs first so that the kept result of "N_TRUE" is in
    // play when the next check produces a failure. If that failure were written into the kept
    // object, always would be rejected from then on.
    ASSERT_EQ(data->setValidated(always, "1"), 0);
    ASSERT_LT(data->setValidated(counted, "99"), 0);
    // The kept result of "N_TRUE" still says passed.
    SPtr<NBaPropRes> result;
    ASSERT_EQ(data->getDesc()->getAttrInfo(always)->getProperty(propIdValidation, result, "0"), 0);
    EXPECT_EQ(result->getBool(), 1);
    EXPECT_EQ(data->setValidated(always, "0"), 0);
}

TEST_F(ObjectDataTest, ReferenceCacheKeepsOnlyUsableObjectsOfCompatibleClasses)
{
    parseDictionary(orderDictionary);
    SPtr<NBwClassData> data = dataOf("Order");
    SPtr<NBaRefCount> out;

    struct Case {
        std::uint32_t state;
        bool usable;
    };
    // An object counts as usable when 0x1 or 0x10 is set in its state. 0x2 alone or no bit at all
    // makes it unusable.
    for (const Case& c : std::vector<Case>{{0x1, true}, {0x10, true}, {0x11, true}, {0x2, false}, {0x0, false}}) {
        SCOPED_TRACE(c.state);
        SPtr<NBaRefCount> cached(new CachedObject(c.state));
        data->setRefObject(1, cached);  // item: Article has no subsidiaries
        // The plain getters ignore the state and return what is stored. They have to run before
        // getValidRefObject, which empties the slot when the object is unusable.
        data->getRefObject(1, out);
        EXPECT_EQ(out.get(), cached.get());
        SPtr<CachedObject> typed;
        data->getRefObjectAs(1, typed);
        EXPECT_EQ(typed.get(), cached.get());

        data->getValidRefObject(1, out);
        EXPECT_EQ(static_cast<bool>(out), c.usable);
        // An unusable object is not just withheld, it is also removed from the slot, so a later
        // plain get finds nothing.
        EXPECT_EQ(static_cast<bool>(data->getRef(1)->cached), c.usable);
    }

    // lines: Line is group-only, Order leaf-only; the slot is left as it is.
    SPtr<NBaRefCount> line(new CachedObject(0x1));
    data->setRefObject(0, line);
    data->getRefObject(0, out);
    EXPECT_FALSE(out);
}
