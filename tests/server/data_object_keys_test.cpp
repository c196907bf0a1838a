// A data object's next free key, the state of its attributes (valid,
// enabled, the disable counter, the status word), its id text, descriptor
// and properties, and the object read again from the database, on SQLite
// and PostgreSQL, early- and late-bound.
#include <gtest/gtest.h>

#include "server/connected_client.h"
#include "server/data_descriptor.h"
#include "server/data_object.h"

namespace clienttest {
namespace {

constexpr HRESULT noTranslation = answerOf(10039);
constexpr HRESULT dependsOnOther = answerOf(10042);
constexpr HRESULT invalidGetSet = answerOf(10070);
constexpr HRESULT nextFreeKeyFailed = answerOf(10085);
constexpr HRESULT objectRemoved = answerOf(10110);

constexpr std::int32_t validBit = 65536;
constexpr std::int32_t enabledBit = 131072;
constexpr std::int32_t hifDisabledBit = 262144;

const char separator[] = "\x01";

class DataObjectKeysTest : public ConnectedClientTest {
protected:
    DataObjectKeysTest() : ConnectedClientTest("order_entry") {}

    void SetUp() override
    {
        ConnectedClientTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The rows are there before the connect (an SQLite connection reads
        // from the snapshot of its first read until it refreshes).
        database->exec("INSERT INTO customer (custno, name, city) VALUES ('C1', 'Smith', 'Leeds')");
        database->exec("INSERT INTO article (artno, label) VALUES (5, 'Bolt')");
        database->exec("INSERT INTO orders (orderno, custno) VALUES (1, 'C1')");
        database->exec("INSERT INTO orders (orderno, custno) VALUES (2, 'C1')");
        for (const char* line : {"1, 1", "1, 4", "2, 9"})
            database->exec(std::string("INSERT INTO orderline (orderno, lineno, artno, qty) VALUES (") + line +
                           ", 5, 1)");
        session = connectedSession();
        ASSERT_TRUE(session);
    }

    Ref<IDispatch> customer() { return byKey(session.get(), "Customer", "C1", "custno"); }
    Ref<IDispatch> newObject(const char* className)
    {
        Value made;
        EXPECT_EQ(client.call(session.get(), "getObject", {className}, &made), S_OK) << server.trace();
        return objectOf(made);
    }
    std::int32_t number(IDispatch* object, const char* member, std::initializer_list<Value> arguments = {})
    {
        return client.value(object, member, arguments).number();
    }
    std::string text(IDispatch* object, const char* attribute)
    {
        return client.value(object, "getAttribute", {attribute}).text();
    }

    Ref<IDispatch> session;
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectKeysTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// ---- Enabled and the disable counter ---------------------------------------------------

// Each step on the stored customer, in order, with what it answers; an
// empty name (or none at all) stands for every attribute.
TEST_P(DataObjectKeysTest, EnableAndDisableAnswerWhetherTheyChangedSomething)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    struct Step {
        const char* member;
        Value name;
        std::int32_t answer;
    };
    // A null text, which automation passes for a missing one.
    Value none;
    none.get().vt = VT_BSTR;
    none.get().bstrVal = nullptr;
    const Step steps[] = {
        {"enable", "", 0},          {"isEnabled", "name", -1}, {"disable", "name", -1}, {"isEnabled", "name", 0},
        {"disable", "name", 0},     {"isEnabled", "city", -1}, {"enable", "", -1},      {"isEnabled", "name", -1},
        {"enable", "name", 0},      {"enable", "", 0},         {"disable", none, -1}, {"isEnabled", "custno", 0},
        {"isEnabled", "region", 0}, {"disable", "", 0},        {"enable", "city", -1},  {"disable", "", -1},
        {"enable", none, -1},    {"isEnabled", "city", -1},
    };
    int at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(at++) + " " + step.member + " " + step.name.text());
        Value answer;
        ASSERT_EQ(client.call(object.get(), step.member, {step.name}, &answer), S_OK) << server.trace();
        EXPECT_EQ(answer.number(), step.answer);
    }
}

// The counter has no floor; the word 0 sets it back to 0 and leaves the
// value valid and enabled.
TEST_P(DataObjectKeysTest, TheDisableCounterCountsBothWaysAndTheStatusWordShowsIt)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(client.call(object.get(), "subHifDisable", {"name"}), S_OK);
    EXPECT_EQ(number(object.get(), "isHifEnabled", {"name"}), -1);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"name"}), validBit | enabledBit);
    ASSERT_EQ(client.call(object.get(), "addHifDisable", {"name"}), S_OK);
    EXPECT_EQ(number(object.get(), "isHifEnabled", {"name"}), -1);

    for (int i = 0; i < 3; ++i) ASSERT_EQ(client.call(object.get(), "addHifDisable", {"city"}), S_OK);
    EXPECT_EQ(number(object.get(), "isHifEnabled", {"city"}), 0);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"city"}), validBit | enabledBit | hifDisabledBit);
    // The counter belongs to its attribute.
    EXPECT_EQ(number(object.get(), "isHifEnabled", {"referrer"}), -1);
    ASSERT_EQ(client.call(object.get(), "setBwStatus", {"city", 0}), S_OK);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"city"}), 196608);
    EXPECT_EQ(number(object.get(), "isHifEnabled", {"city"}), -1);
}

// The word's own bits make the value valid or enabled, never the reverse;
// a set bit 18 keeps the counter; bit 19 is never stored.
TEST_P(DataObjectKeysTest, TheStatusWordSetsUserBitsAndTurnsValuesOnButNeverOff)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    ASSERT_EQ(client.call(object.get(), "setBwStatus", {"name", 524289}), S_OK);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"name"}), 196609);
    EXPECT_NE(server.trace().find("QYX internal status changed..."), std::string::npos);

    ASSERT_EQ(client.call(object.get(), "disable", {"city"}, nullptr), S_OK);
    ASSERT_EQ(client.call(object.get(), "setInvalid", {"city"}), S_OK);
    ASSERT_EQ(client.call(object.get(), "addHifDisable", {"city"}), S_OK);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"city"}), hifDisabledBit);
    ASSERT_EQ(client.call(object.get(), "setBwStatus", {"city", hifDisabledBit | 4}), S_OK);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"city"}), hifDisabledBit | 4);
    ASSERT_EQ(client.call(object.get(), "setBwStatus", {"city", enabledBit | hifDisabledBit}), S_OK);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"city"}), enabledBit | hifDisabledBit);
    ASSERT_EQ(client.call(object.get(), "setBwStatus", {"city", validBit | 8}), S_OK);
    EXPECT_EQ(number(object.get(), "getBwStatus", {"city"}), validBit | enabledBit | 8);
    EXPECT_EQ(number(object.get(), "isValid", {"city"}), -1);
    EXPECT_EQ(number(object.get(), "isHifEnabled", {"city"}), -1);
}

// ---- Validity ------------------------------------------------------------------------

TEST_P(DataObjectKeysTest, AnInvalidValueCannotBeReadUntilItIsValidAgain)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    EXPECT_EQ(number(object.get(), "isValid", {"name"}), -1);
    ASSERT_EQ(client.call(object.get(), "setInvalid", {"name"}), S_OK);
    EXPECT_EQ(number(object.get(), "isValid", {"name"}), 0);
    Value value;
    EXPECT_EQ(client.call(object.get(), "getAttribute", {"name"}, &value), invalidGetSet);
    EXPECT_EQ(newestError(session.get()), (Error{"FW:10070", {"Customer", "name"}}));
    EXPECT_EQ(number(object.get(), "getBwStatus", {"name"}), enabledBit);
    EXPECT_EQ(text(object.get(), "city"), "Leeds");
    ASSERT_EQ(client.call(object.get(), "setValid", {"name"}), S_OK);
    EXPECT_EQ(number(object.get(), "isValid", {"name"}), -1);
    EXPECT_EQ(text(object.get(), "name"), "Smith");
}

// Every member that takes an attribute name answers an unknown one, or an
// empty one where it does not stand for every attribute, with 10039.
TEST_P(DataObjectKeysTest, AnUnknownAttributeNameIsRefused)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    const char* members[] = {"setValid",      "setInvalid",    "isValid",      "enable",      "disable",
                             "isEnabled",     "addHifDisable", "subHifDisable", "isHifEnabled", "getBwStatus"};
    for (const char* member : members) {
        Value answer;
        EXPECT_EQ(client.call(object.get(), member, {"nosuch"}, &answer), noTranslation) << member;
        EXPECT_EQ(newestError(session.get()), (Error{"FW:10039", {"nosuch"}})) << member;
        const bool everyAttribute = std::string(member) == "enable" || std::string(member) == "disable";
        if (!everyAttribute) {
            EXPECT_EQ(client.call(object.get(), member, {""}, &answer), noTranslation) << member;
        }
    }
    Value answer;
    EXPECT_EQ(client.call(object.get(), "setBwStatus", {"nosuch", 1}, &answer), noTranslation);
    EXPECT_EQ(client.call(object.get(), "hasProperty", {"nosuch", "len"}, &answer), noTranslation);
    EXPECT_EQ(client.call(object.get(), "hasProperty", {"", "status"}, &answer), noTranslation);
}

// "status" holds for every attribute; any other spelling is the
// dictionary's (the fixture gives the region a property "Status").
TEST_P(DataObjectKeysTest, StatusIsAPropertyOfEveryAttributeOnlyWhenSpeltExactly)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    for (const char* attribute : {"custno", "name", "city", "referrer", "agentcode", "region"}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(number(object.get(), "hasProperty", {attribute, "status"}), -1);
        EXPECT_EQ(number(object.get(), "hasProperty", {attribute, "Status"}),
                  std::string(attribute) == "region" ? -1 : 0);
        EXPECT_EQ(number(object.get(), "hasProperty", {attribute, "colour"}), 0);
    }
    EXPECT_EQ(number(object.get(), "hasProperty", {"name", "len"}), -1);
}

// ---- Keys and identity -----------------------------------------------------------------

// The object pool's key text; a null key value adds no part.
TEST_P(DataObjectKeysTest, TheIdIsThePoolKeyTextWithoutPartsForNullKeys)
{
    Ref<IDispatch> stored = customer();
    ASSERT_TRUE(stored);
    EXPECT_EQ(client.value(stored.get(), "Id").text(), std::string("Customer") + separator + "C1");
    Ref<IDispatch> line = byKey(session.get(), "OrderLine", {1, 4}, {"orderno", "lineno"});
    ASSERT_TRUE(line);
    EXPECT_EQ(client.value(line.get(), "Id").text(), std::string("OrderLine") + separator + "1" + separator + "4");

    Ref<IDispatch> fresh = newObject("OrderLine");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(client.value(fresh.get(), "Id").text(), "OrderLine");
    ASSERT_EQ(client.call(fresh.get(), "setAttribute", {"orderno", 1}), S_OK);
    EXPECT_EQ(client.value(fresh.get(), "Id").text(), std::string("OrderLine") + separator + "1");
}

// The descriptor of the object's own class (static library: the class
// descriptor it wraps).
TEST_P(DataObjectKeysTest, TheDescriptorIsANewOneOfTheObjectsClass)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    Value first;
    Value second;
    ASSERT_EQ(client.call(object.get(), "getDescriptor", {}, &first), S_OK);
    ASSERT_EQ(client.call(object.get(), "getDescriptor", {}, &second), S_OK);
    const Ref<IVxDataDescriptor> descriptor = interfaceOf<IVxDataDescriptor>(first.object());
    ASSERT_TRUE(descriptor);
    EXPECT_NE(first.object(), second.object());
    const auto& wrapped = static_cast<VxDataDescriptor*>(descriptor.get())->classDescriptor();
    EXPECT_EQ(wrapped->getName(), "Customer");
    const auto* business = static_cast<VxDataObject*>(interfaceOf<IVxDataObject>(object.get()).get());
    EXPECT_EQ(wrapped.get(), business->businessObject()->getClassDesc().get());
}

TEST_P(DataObjectKeysTest, TheDescriptorAnswersItsObjectType)
{
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    Value descriptor;
    ASSERT_EQ(client.call(object.get(), "getDescriptor", {}, &descriptor), S_OK);
    Value type;
    const HRESULT hr = sessiontest::lateCall(descriptor.object(), "ObjectType", DISPATCH_PROPERTYGET, {}, &type.get());
    if (hr == E_NOTIMPL) GTEST_SKIP() << "VxDataDescriptor's ObjectType is not built yet";
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(type.text(), "VxDataDescriptor");
}

// The last key attribute becomes the greatest stored one + 1 among the rows
// of the other key values; a stored object has its key.
TEST_P(DataObjectKeysTest, TheNextFreeKeyFollowsTheGreatestStoredOne)
{
    Ref<IDispatch> fresh = newObject("OrderLine");
    ASSERT_TRUE(fresh);
    ASSERT_EQ(client.call(fresh.get(), "setAttribute", {"orderno", 1}), S_OK);
    ASSERT_EQ(client.call(fresh.get(), "fillWithNextFreeKey"), S_OK) << server.trace();
    EXPECT_EQ(client.value(fresh.get(), "getAttribute", {"lineno"}).number(), 5);
    EXPECT_EQ(client.value(fresh.get(), "Id").text(), std::string("OrderLine") + separator + "1" + separator + "5");

    Ref<IDispatch> order = newObject("Order");
    ASSERT_TRUE(order);
    ASSERT_EQ(client.call(order.get(), "fillWithNextFreeKey"), S_OK) << server.trace();
    EXPECT_EQ(client.value(order.get(), "getAttribute", {"orderno"}).number(), 3);

    Ref<IDispatch> stored = customer();
    ASSERT_TRUE(stored);
    EXPECT_EQ(client.call(stored.get(), "fillWithNextFreeKey"), nextFreeKeyFailed);
    EXPECT_EQ(newestError(session.get()), (Error{"FW:10085", {"Customer", "\"NN\""}}));
}

// ---- Reading again ---------------------------------------------------------------------

// A stored object shows its row as it is now, unmodified and undeleted.
TEST_P(DataObjectKeysTest, RefillReadsAStoredObjectAgain)
{
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    EXPECT_EQ(text(object.get(), "name"), "Smith");
    ASSERT_EQ(client.call(object.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(object.get(), "setAttribute", {"city", "York"}), S_OK);
    ASSERT_EQ(client.call(object.get(), "Delete"), S_OK);
    database->exec("UPDATE customer SET name = 'Jones'");
    EXPECT_EQ(text(object.get(), "name"), "Smith");

    ASSERT_EQ(client.call(object.get(), "refill"), S_OK) << server.trace();
    EXPECT_EQ(text(object.get(), "name"), "Jones");
    EXPECT_EQ(text(object.get(), "city"), "Leeds");
    EXPECT_EQ(number(object.get(), "isModified"), 0);
    EXPECT_EQ(number(object.get(), "isDeleted"), 0);
}

TEST_P(DataObjectKeysTest, RefillRefusesAnObjectOfAnotherMasterAndAVanishedRow)
{
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    Ref<IDispatch> object = customer();
    ASSERT_TRUE(object);
    ASSERT_EQ(client.call(object.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(session.get(), "stopBwSession"), S_OK);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {8, 1}), S_OK);
    EXPECT_EQ(client.call(object.get(), "refill"), dependsOnOther);
    EXPECT_EQ(newestError(session.get()), (Error{"FW:10042", {"7"}}));
    EXPECT_EQ(text(object.get(), "name"), "Smith");

    ASSERT_EQ(client.call(session.get(), "stopBwSession"), S_OK);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    database->exec("DELETE FROM customer");
    EXPECT_EQ(client.call(object.get(), "refill"), objectRemoved);
    EXPECT_EQ(newestError(session.get()).id, "FW:10110");

    Ref<IDispatch> fresh = newObject("Customer");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(client.call(fresh.get(), "refill"), S_OK);
}

// A view's attributes along reference paths follow the paths again and
// show the objects reached as they are now. Those objects are checked
// against their rows on the way: a referenced customer whose row changed
// behind its pooled object fails the check (its must reference raises
// 10094) until it is read again.
TEST_P(DataObjectKeysTest, RefillOfReferencePathsShowsTheReferencedObjectsAsTheyAreNow)
{
    Ref<IDispatch> view = byKey(session.get(), "LineView", {1, 1}, {"orderno", "lineno"});
    ASSERT_TRUE(view);
    EXPECT_EQ(text(view.get(), "custname"), "Smith");
    EXPECT_EQ(text(view.get(), "label"), "Bolt");
    database->exec("UPDATE customer SET name = 'Jones'");
    database->exec("UPDATE article SET label = 'Nut'");
    EXPECT_EQ(client.call(view.get(), "refillRefPathAttributes"), answerOf(10094));

    Ref<IDispatch> reached[] = {customer(), byKey(session.get(), "Article", {5}, {"artno"})};
    for (const Ref<IDispatch>& object : reached) {
        ASSERT_TRUE(object);
        ASSERT_EQ(client.call(object.get(), "refill"), S_OK) << server.trace();
    }
    EXPECT_EQ(text(view.get(), "custname"), "Smith");
    ASSERT_EQ(client.call(view.get(), "refillRefPathAttributes"), S_OK) << server.trace();
    EXPECT_EQ(text(view.get(), "custname"), "Jones");
    EXPECT_EQ(text(view.get(), "label"), "Nut");

    Ref<IDispatch> plain = customer();
    ASSERT_TRUE(plain);
    EXPECT_EQ(client.call(plain.get(), "refillRefPathAttributes"), S_OK);
}

}  // namespace
}  // namespace clienttest
