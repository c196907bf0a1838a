// Dependents, run-time properties and the change test of data objects on
// SQLite and PostgreSQL, early- and late-bound, against a server copy made
// by ProgID: a stored object that the master's confirm checks though it is
// unchanged, values of a domain that a business object keeps in memory, and
// whether an attribute changed since the object was read or confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/data_object.h"
#include "server/members_support.h"

namespace clienttest {
namespace {

// Follows the customers C1 and C2 through the members of their data objects and compares what a
// client sees with the state of the business object behind them. The fixture inserts both rows and
// opens a session. Fetching a key twice gives two wrappers of one pooled business object, which
// holds the dependent flag and the run-time properties. setMaster files an object under the
// session's current master, startBwSession changes which master is current, and confirm on the
// session takes the master's number. Flags read through members are -1 for true and 0 for false.
constexpr HRESULT noMaster = answerOf(10113);
constexpr HRESULT dependsOnOther = answerOf(10042);
constexpr HRESULT dependencyFailed = answerOf(10144);
constexpr HRESULT propertyDefined = answerOf(10024);
constexpr HRESULT improperDomain = answerOf(10130);
constexpr HRESULT badProperty = answerOf(10131);
constexpr HRESULT badVariantType = answerOf(10096);
constexpr HRESULT bcdRange = answerOf(10002);
constexpr HRESULT noTranslation = answerOf(10039);

// The text of a VxBcd, read by name.
std::string decimalText(const Value& value)
{
    // A value that is no object comes back as a note with its type, so a failed comparison prints
    // what was there instead of ending the test.
    if (value.type() != VT_DISPATCH || value.object() == nullptr) return "(type " + std::to_string(value.type()) + ")";
    Value text;
    // The call goes by name through automation, so it does not depend on the binding the test runs
    // with.
    if (FAILED(qyx::automation::callByName(value.object(), "toString", DISPATCH_METHOD, {}, &text.get())))
        return "(no text)";
    return text.text();
}

// The helpers keep the tests down to one line a step. They use the fixture's session unless an
// owner is passed in, as the test with two sessions needs.
class DataObjectDependents : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        // The base may have skipped or failed, and then there may be no database to insert into.
        if (IsSkipped() || HasFatalFailure()) return;
        // The rows are written by SQL and not through the session, so the customers start out
        // stored, unmodified and without a master.
        database->exec("INSERT INTO customer (custno, name, city) VALUES ('C1', 'Baker', 'Ghent')");
        database->exec("INSERT INTO customer (custno, name, city) VALUES ('C2', 'Carter', 'Bruges')");
        session = openSession();
        ASSERT_TRUE(session);
    }
    void TearDown() override
    {
        // The session is given up before the base's tear-down.
        session.reset();
        MemberTest::TearDown();
    }
    Ref<IDispatch> customer(IDispatch* owner, const char* number)
    {
        Ref<IDispatch> found = byKey(owner, "Customer", number, "custno");
        // An ASSERT cannot be used in a function that returns a value, so a missing customer marks
        // the test as failed and the empty reference is still returned.
        EXPECT_TRUE(found) << number;
        return found;
    }
    // Gives an object that has no stored row, unlike one that was fetched by its key.
    Ref<IDispatch> newObject(const char* className)
    {
        return objectOf(client.value(session.get(), "getObject", {className}));
    }
    // Turns the answer into a number, so a test compares with -1 or 0.
    std::int32_t flag(IDispatch* object, const char* member, std::initializer_list<Value> arguments = {})
    {
        return client.value(object, member, arguments).number();
    }
    HRESULT confirm(IDispatch* owner, std::int32_t master)
    {
        Value changed;
        // The member's result is taken and dropped, because the tests judge a confirm by its
        // answer alone.
        return client.call(owner, "confirm", {master}, &changed);
    }
    // Reaches past the binding to the object that the wrappers share. The cast needs a wrapper
    // implemented by VxDataObject in this process. The interface taken here is given up on return,
    // so the caller has to keep its own reference while it uses the result.
    NBwClass& business(IDispatch* object)
    {
        const Ref<IVxDataObject> typed = interfaceOf<IVxDataObject>(object);
        return *static_cast<VxDataObject*>(typed.get())->businessObject();
    }

    Ref<IDispatch> session;
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, DataObjectDependents,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// ---- Dependents ----

TEST_P(DataObjectDependents, OnlyAStoredObjectUnderTheCurrentMasterBecomesDependent)
{
    // A new object is left alone (the flag is read through the static
    // library).
    Ref<IDispatch> fresh = newObject("Customer");
    // The call succeeds without doing anything, so only the two flags below tell that the new
    // object did not become dependent.
    ASSERT_EQ(client.call(fresh.get(), "addDependent"), S_OK) << server.trace();
    EXPECT_EQ(flag(fresh.get(), "isDependent"), 0);
    // The member also looks at the masters and could answer 0 for that reason. The business
    // object's own flag shows that nothing was set.
    EXPECT_EQ(business(fresh.get()).isDependent(), 0);
    EXPECT_EQ(client.call(fresh.get(), "removeDependent"), S_OK);

    // C2 is stored but was never filed under a master, so here the call is refused and not just
    // ignored.
    Ref<IDispatch> unfiled = customer(session.get(), "C2");
    EXPECT_EQ(client.call(unfiled.get(), "addDependent"), noMaster);
    EXPECT_EQ(errorOf(session.get()).id, "FW:10113");
    EXPECT_EQ(business(unfiled.get()).isDependent(), 0);

    Ref<IDispatch> filed = customer(session.get(), "C1");
    ASSERT_EQ(client.call(filed.get(), "setMaster"), S_OK);
    // The object stays filed under 7 while 9 becomes current. Adding and removing are both
    // refused, and the error names the object's own master, 7.
    ASSERT_EQ(client.call(session.get(), "startBwSession", {9, 1}), S_OK);
    for (const char* member : {"addDependent", "removeDependent"}) {
        EXPECT_EQ(client.call(filed.get(), member), dependsOnOther) << member;
        EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10042", {"7"}})) << member;
    }
    EXPECT_EQ(business(filed.get()).isDependent(), 0);
}

TEST_P(DataObjectDependents, ADependentObjectCountsUnderTheCurrentMasterOnly)
{
    Ref<IDispatch> baker = customer(session.get(), "C1");
    ASSERT_EQ(client.call(baker.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(baker.get(), "addDependent"), S_OK) << server.trace();
    EXPECT_EQ(flag(baker.get(), "isDependent"), -1);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {9, 1}), S_OK);
    // The object is filed under 7 and the current master is 9, so the flag does not count for now.
    EXPECT_EQ(flag(baker.get(), "isDependent"), 0);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    // Coming back to 7 makes the flag count again without a new call, so the switch of masters hid
    // it and did not clear it.
    EXPECT_EQ(flag(baker.get(), "isDependent"), -1);
    ASSERT_EQ(client.call(baker.get(), "removeDependent"), S_OK);
    EXPECT_EQ(flag(baker.get(), "isDependent"), 0);

    // Without a master on either side the flag counts: the object's flag
    // is set through the static library, as no member sets it there.
    Ref<IDispatch> carter = customer(session.get(), "C2");
    business(carter.get()).setDependent();
    // The session has master 7 and the object has none. The two differ, so the flag that was just
    // set reads as 0.
    EXPECT_EQ(flag(carter.get(), "isDependent"), 0);
    ASSERT_EQ(client.call(session.get(), "stopBwSession"), S_OK);
    // With the session stopped neither side has a master. That counts as the same, and the flag
    // shows.
    EXPECT_EQ(flag(carter.get(), "isDependent"), -1);
}

TEST_P(DataObjectDependents, TheMastersConfirmChecksTheStoredRowOfADependentObject)
{
    // This object holds the row as it was first read, with the name "Baker", and is never modified
    // itself.
    Ref<IDispatch> mine = customer(session.get(), "C1");
    ASSERT_EQ(client.call(mine.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(mine.get(), "addDependent"), S_OK);
    {
        // A second session under master 8 stores another name in the same row. The inner block
        // gives up its objects before the first session confirms.
        Ref<IDispatch> other = openSession(8);
        Ref<IDispatch> theirs = customer(other.get(), "C1");
        ASSERT_EQ(client.call(theirs.get(), "setMaster"), S_OK);
        ASSERT_EQ(client.call(theirs.get(), "setAttribute", {"name", "Becker"}), S_OK);
        ASSERT_EQ(confirm(other.get(), 8), S_OK) << server.trace();
    }
    // Empties the queue, so the errors found next can only come from the confirm.
    drainErrors(session.get());
    // Nothing of the object waits to be stored, yet the confirm fails because the stored row no
    // longer matches what was read.
    EXPECT_EQ(confirm(session.get(), 7), dependencyFailed) << server.trace();
    const std::vector<std::string> errors = drainErrors(session.get());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "FW:10144"), errors.end()) << testing::PrintToString(errors);
    // A failed confirm keeps the flag, so the object would be checked again by the next one.
    EXPECT_EQ(flag(mine.get(), "isDependent"), -1);

    ASSERT_EQ(client.call(mine.get(), "removeDependent"), S_OK);
    // The object still holds the old name. Once it is no longer dependent its row does not stop
    // the confirm.
    EXPECT_EQ(confirm(session.get(), 7), S_OK) << server.trace();

    // A dependent object nobody changed passes, and the confirm clears its
    // flag.
    Ref<IDispatch> carter = customer(session.get(), "C2");
    ASSERT_EQ(client.call(carter.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(carter.get(), "addDependent"), S_OK);
    EXPECT_EQ(confirm(session.get(), 7), S_OK) << server.trace();
    // Master 7 is still current, so this 0 cannot come from a change of master. The business
    // object's flag confirms that it was cleared.
    EXPECT_EQ(flag(carter.get(), "isDependent"), 0);
    EXPECT_EQ(business(carter.get()).isDependent(), 0);
}

// ---- Run-time properties ----

TEST_P(DataObjectDependents, APropertyIsNamedOnceAndTakesADomainThatHoldsValues)
{
    Ref<IDispatch> baker = customer(session.get(), "C1");
    ASSERT_EQ(client.call(baker.get(), "addProperty", {"discount", "Discount"}), S_OK) << server.trace();
    // The name alone decides: another domain does not make the second property a different one.
    EXPECT_EQ(client.call(baker.get(), "addProperty", {"discount", "Remark"}), propertyDefined);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10024", {"discount"}}));
    ASSERT_EQ(client.call(baker.get(), "dropProperty", {"discount"}), S_OK);
    // Dropping frees the name, which may then come back with another domain.
    EXPECT_EQ(client.call(baker.get(), "addProperty", {"discount", "Remark"}), S_OK);

    // Unknown, a BLOB domain, an abstract one (a text without length).
    for (const char* domain : {"NoSuchDomain", "PDomBlob", "PDomChar"}) {
        // The property name is new each time, so the refusal can only be about the domain, and the
        // error gives the domain's name.
        EXPECT_EQ(client.call(baker.get(), "addProperty", {"other", domain}), improperDomain) << domain;
        EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10130", {domain}})) << domain;
    }
    Value value;
    // No property was ever added under this name, since the three refused domains above left none
    // behind. Reading, setting and dropping must all say so.
    const struct {
        const char* member;
        std::vector<Value> arguments;
    } unknown[] = {
        {"getProperty", {"other"}},
        {"setProperty", {"other", "x"}},
        {"dropProperty", {"other"}},
    };
    for (const auto& c : unknown) {
        // As the arguments are passed as a braced list, the count picks the call. The two members
        // with one argument also get a place for a result.
        const HRESULT hr = c.arguments.size() == 1 ? client.call(baker.get(), c.member, {c.arguments[0]}, &value)
                                                   : client.call(baker.get(), c.member, {c.arguments[0], c.arguments[1]});
        EXPECT_EQ(hr, badProperty) << c.member;
        EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10131", {"other"}})) << c.member;
    }
}

TEST_P(DataObjectDependents, SetPropertyConvertsValidatesAndKeepsTheOldValueWhenRefused)
{
    Ref<IDispatch> baker = customer(session.get(), "C1");
    ASSERT_EQ(client.call(baker.get(), "addProperty", {"discount", "Discount"}), S_OK) << server.trace();
    // A new property has no value yet.
    EXPECT_EQ(client.value(baker.get(), "getProperty", {"discount"}).type(), VT_NULL);
    // The text is converted to the property's decimal domain, so the value comes back as an object
    // and is compared through its text.
    ASSERT_EQ(client.call(baker.get(), "setProperty", {"discount", "12.5"}), S_OK) << server.trace();
    EXPECT_EQ(decimalText(client.value(baker.get(), "getProperty", {"discount"})), "12.5");

    // The domain's validation refuses with its own message; the value stays.
    for (const Value& refused : {Value(-1), Value("100.5")}) {
        EXPECT_EQ(client.call(baker.get(), "setProperty", {"discount", refused}), bcdRange);
        EXPECT_EQ(errorOf(session.get()).id, "FW:10002");
        EXPECT_EQ(decimalText(client.value(baker.get(), "getProperty", {"discount"})), "12.5");
    }
    // VT_NULL, and the domain's nil text (0 for a decimal), set null.
    ASSERT_EQ(client.call(baker.get(), "setProperty", {"discount", Value::null()}), S_OK);
    EXPECT_EQ(client.value(baker.get(), "getProperty", {"discount"}).type(), VT_NULL);
    // A real value is set between the two ways to null, or the nil text below would find the
    // property null already.
    ASSERT_EQ(client.call(baker.get(), "setProperty", {"discount", 30}), S_OK);
    EXPECT_EQ(decimalText(client.value(baker.get(), "getProperty", {"discount"})), "30");
    ASSERT_EQ(client.call(baker.get(), "setProperty", {"discount", "0"}), S_OK);
    EXPECT_EQ(client.value(baker.get(), "getProperty", {"discount"}).type(), VT_NULL);

    // A text property takes no date; its nil text is the empty text.
    ASSERT_EQ(client.call(baker.get(), "addProperty", {"note", "Remark"}), S_OK);
    ASSERT_EQ(client.call(baker.get(), "setProperty", {"note", "call back"}), S_OK);
    Value date;
    date.get().vt = VT_DATE;
    date.get().date = 45000.5;
    // A date is refused for its type. The error names the property and the class of the object,
    // and the earlier text has to survive.
    EXPECT_EQ(client.call(baker.get(), "setProperty", {"note", date}), badVariantType);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10096", {"note", "Customer"}}));
    EXPECT_EQ(client.value(baker.get(), "getProperty", {"note"}).text(), "call back");
    ASSERT_EQ(client.call(baker.get(), "setProperty", {"note", ""}), S_OK);
    EXPECT_EQ(client.value(baker.get(), "getProperty", {"note"}).type(), VT_NULL);

    // Nothing of it reaches the object's attributes or its state.
    EXPECT_EQ(flag(baker.get(), "isModified"), 0);
    EXPECT_EQ(client.value(baker.get(), "getAttribute", {"name"}).text(), "Baker");
}

TEST_P(DataObjectDependents, PropertiesBelongToTheBusinessObjectAndEveryWrapperSeesThem)
{
    Ref<IDispatch> first = customer(session.get(), "C1");
    Ref<IDispatch> second = customer(session.get(), "C1");
    // A count of 2 proves that both fetches lead to the same business object, which the rest of
    // the test builds on.
    ASSERT_EQ(client.value(second.get(), "extRefCount").number(), 2);
    ASSERT_EQ(client.call(first.get(), "addProperty", {"note", "Remark"}), S_OK);
    // The property was added through one wrapper and is set through the other, then read back
    // through the first.
    ASSERT_EQ(client.call(second.get(), "setProperty", {"note", "seen"}), S_OK);
    EXPECT_EQ(client.value(first.get(), "getProperty", {"note"}).text(), "seen");
    EXPECT_EQ(client.call(second.get(), "addProperty", {"note", "Remark"}), propertyDefined);

    // Another object has properties of its own.
    Ref<IDispatch> carter = customer(session.get(), "C2");
    Value value;
    // C2 is of the same class, so the refusal shows that a property belongs to one object and not
    // to its class.
    EXPECT_EQ(client.call(carter.get(), "getProperty", {"note"}, &value), badProperty);

    // The pooled object keeps them after its wrappers went.
    first.reset();
    second.reset();
    Ref<IDispatch> again = customer(session.get(), "C1");
    EXPECT_EQ(client.value(again.get(), "getProperty", {"note"}).text(), "seen");
    // Dropping it works on the kept object too, and cleans up what would otherwise stay with it in
    // the pool.
    ASSERT_EQ(client.call(again.get(), "dropProperty", {"note"}), S_OK);
    EXPECT_EQ(client.call(again.get(), "getProperty", {"note"}, &value), badProperty);
}

// ---- Change test ----

TEST_P(DataObjectDependents, IsAttributeChangedTellsAChangeSinceTheReadOrTheConfirm)
{
    // The list mixes the key, two attributes that the fixture filled and three that its insert
    // left out.
    const std::vector<const char*> names{"custno", "name", "city", "referrer", "agentcode", "region"};
    Ref<IDispatch> baker = customer(session.get(), "C1");
    for (const char* name : names) EXPECT_EQ(flag(baker.get(), "isAttributeChanged", {name}), 0) << name;
    // The name is not looked at while the object is not modified.
    EXPECT_EQ(flag(baker.get(), "isAttributeChanged", {"nosuch"}), 0);

    ASSERT_EQ(client.call(baker.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(baker.get(), "setAttribute", {"name", "Becker"}), S_OK);
    // Only the attribute that was set may answer -1, so a change of the name must not spill over
    // to the others.
    for (const char* name : names)
        EXPECT_EQ(flag(baker.get(), "isAttributeChanged", {name}), std::string(name) == "name" ? -1 : 0) << name;
    Value changed;
    // The object is modified now, so the name is looked up and an unknown one fails, where it
    // answered 0 before.
    EXPECT_EQ(client.call(baker.get(), "isAttributeChanged", {"nosuch"}, &changed), noTranslation);
    EXPECT_EQ(errorOf(session.get()), (ErrorSeen{"FW:10039", {"nosuch"}}));

    ASSERT_EQ(confirm(session.get(), 7), S_OK) << server.trace();
    for (const char* name : names) EXPECT_EQ(flag(baker.get(), "isAttributeChanged", {name}), 0) << name;
    // The confirm has ended the modified state, so the unknown name is not looked up any more and
    // answers 0 again.
    EXPECT_EQ(flag(baker.get(), "isAttributeChanged", {"nosuch"}), 0);
    // Set again after the confirm, the value kept by it is the previous one.
    ASSERT_EQ(client.call(baker.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(baker.get(), "setAttribute", {"name", "Bakker"}), S_OK);
    EXPECT_EQ(flag(baker.get(), "isAttributeChanged", {"name"}), -1);
    // The confirm moved the base of the comparison: the previous value is the confirmed "Becker"
    // and not "Baker" from the first read.
    EXPECT_EQ(client.value(baker.get(), "getAttributePrevious", {"name"}).text(), "Becker");

    // The first value of a new object is no change; the second is.
    Ref<IDispatch> fresh = newObject("Customer");
    // A new object has no earlier value to compare with. "Adams" becomes that value, and "Abbott"
    // is then seen to differ from it.
    ASSERT_EQ(client.call(fresh.get(), "setAttribute", {"name", "Adams"}), S_OK);
    EXPECT_EQ(flag(fresh.get(), "isAttributeChanged", {"name"}), 0);
    ASSERT_EQ(client.call(fresh.get(), "setAttribute", {"name", "Abbott"}), S_OK);
    EXPECT_EQ(flag(fresh.get(), "isAttributeChanged", {"name"}), -1);
}

}  // namespace
}  // namespace clienttest
