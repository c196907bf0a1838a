// A client's way through its sessions: new, default and stored objects, the
// business layer's session numbers, the failing confirm object and the
// check of a class's table, on SQLite and PostgreSQL, early- and
// late-bound.
#include <gtest/gtest.h>

#include "objects/container.h"
#include "server/connected_client.h"
#include "server/data_container.h"

namespace clienttest {
namespace {

// The statuses are built from message numbers by answerOf, the same way for each, so a test can
// compare an HRESULT with the message that caused it. The matching entry in a session's error
// queue shows the number as text, as in "FW:10088".
constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT badSessionValues = answerOf(10093);
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT getObjectFailed = answerOf(10032);
constexpr HRESULT mandatoryCheckFailed = answerOf(10077);
constexpr HRESULT describeError = answerOf(10127);

// The shared ground of the client-side tests: a database and a client from the base class, and
// short forms for the calls that nearly all tests make. Those that only read go through
// client.value, while the ones whose status matters check it themselves.
class SessionAccessTest : public ConnectedClientTest {
protected:
    SessionAccessTest() : ConnectedClientTest("order_entry") {}

    Ref<IDispatch> newObject(IDispatch* session, const char* className)
    {
        return objectOf(client.value(session, "getObject", {className}));
    }
    void set(IDispatch* object, const char* attribute, const Value& value)
    {
        // Uses EXPECT and not ASSERT, so a failed put is reported with its attribute and the
        // server's trace, and the test goes on to show what follows from it.
        EXPECT_EQ(client.call(object, "setAttribute", {attribute, value}), S_OK) << attribute << server.trace();
    }
    std::string text(IDispatch* object, const char* attribute)
    {
        return client.value(object, "getAttribute", {attribute}).text();
    }
    // Takes flags as well as counts. A flag that is set arrives as -1, so tests compare with -1
    // and 0 and not with 1.
    std::int32_t number(IDispatch* object, const char* member) { return client.value(object, member).number(); }
    // The stored customer C1 by key, in a session of its own.
    Ref<IDispatch> byKey(IDispatch* session, const char* key)
    {
        // A key that is not stored is no failure: the call answers S_OK and the value holds no
        // object. The caller therefore has to test the returned reference, as the end of the first
        // test does with EXPECT_FALSE.
        Value found;
        EXPECT_EQ(client.call(session, "getObjectByDataArray",
                              {"Customer", Value::array({key}), Value::array({"custno"})}, &found),
                  S_OK)
            << server.trace();
        return objectOf(found);
    }
};

// Two bindings times two databases, so each test runs four times.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, SessionAccessTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(SessionAccessTest, CustomerIsInsertedConfirmedFoundChangedCancelledAndDeleted)
{
    Ref<IDispatch> first = connectedSession();
    ASSERT_TRUE(first);
    // The first number is the master, the second the session number. Objects inserted from now on
    // belong to master 7, and confirm names that same number to write them.
    ASSERT_EQ(client.call(first.get(), "startBwSession", {7, 1}), S_OK);
    Ref<IDispatch> customer = newObject(first.get(), "Customer");
    ASSERT_TRUE(customer);
    set(customer.get(), "custno", "C1");
    set(customer.get(), "name", "Smith");
    set(customer.get(), "city", "Ghent");
    ASSERT_EQ(client.call(customer.get(), "insert"), S_OK) << server.trace();
    // The insert is only noted at this point. The object remains new, under master 7, until the
    // confirm writes its row.
    EXPECT_EQ(number(customer.get(), "isNew"), -1);
    EXPECT_EQ(number(customer.get(), "getMaster"), 7);
    Value change;
    ASSERT_EQ(client.call(first.get(), "confirm", {7}, &change), S_OK) << server.trace();
    // The insert wrote a row, though no container the client holds took it.
    EXPECT_EQ(change.number(), -1);
    // After the confirm the object counts as stored and belongs to no master, which is shown as
    // -1.
    EXPECT_EQ(number(customer.get(), "isNew"), 0);
    EXPECT_EQ(number(customer.get(), "getMaster"), -1);
    // Asks the database directly, because the session could answer from the object it holds
    // without any row having been written.
    EXPECT_EQ(database->queryText("SELECT name FROM customer WHERE custno = 'C1'"), "Smith");

    // Another session finds it by key, by key without names and by query;
    // an unstored key finds nothing.
    Ref<IDispatch> second = connectedSession();
    ASSERT_TRUE(second);
    // The first session is still held, so two sessions exist side by side, and the second reports
    // the number 2.
    EXPECT_EQ(number(second.get(), "Id"), 2);
    struct Lookup {
        const char* what;
        Value values;
        Value names;
        // The name expected in the found customer; a null pointer means that nothing may be found.
        const char* name;
    };
    const Lookup lookups[] = {
        {"by key", Value::array({"C1"}), Value::array({"custno"}), "Smith"},
        {"by key, no names", Value::array({"C1"}), Value::missing(), "Smith"},
        {"by query", Value::array({"Smith"}), Value::array({"name"}), "Smith"},
        {"unstored key", Value::array({"C9"}), Value::array({"custno"}), nullptr},
    };
    for (const Lookup& l : lookups) {
        // Declared inside the loop so that an object found by one lookup cannot pass for the
        // result of the next.
        Value found;
        ASSERT_EQ(client.call(second.get(), "getObjectByDataArray", {"Customer", l.values, l.names}, &found), S_OK)
            << l.what << server.trace();
        // The status was already checked as S_OK, so "nothing found" shows in the missing object
        // alone.
        if (l.name == nullptr) {
            EXPECT_EQ(found.object(), nullptr) << l.what;
            continue;
        }
        ASSERT_NE(found.object(), nullptr) << l.what;
        EXPECT_EQ(text(found.object(), "name"), l.name) << l.what;
        EXPECT_EQ(text(found.object(), "custno"), "C1") << l.what;
    }

    // Changed under a master and cancelled, then deleted and confirmed.
    ASSERT_EQ(client.call(second.get(), "startBwSession", {9, 2}), S_OK);
    Ref<IDispatch> stored = byKey(second.get(), "C1");
    ASSERT_TRUE(stored);
    // The member takes no number: the object goes under the master of the session's running
    // business session, 9, which is why startBwSession has to come first.
    ASSERT_EQ(client.call(stored.get(), "setMaster"), S_OK) << server.trace();
    set(stored.get(), "name", "Jones");
    // The old value stays readable beside the new one until the change is confirmed or cancelled.
    EXPECT_EQ(client.value(stored.get(), "getAttributeBeforeImage", {"name"}).text(), "Smith");
    // Cancelling the object puts "Smith" back and also takes it away from its master, without
    // touching the row.
    ASSERT_EQ(client.call(stored.get(), "cancel"), S_OK) << server.trace();
    EXPECT_EQ(number(stored.get(), "isModified"), 0);
    EXPECT_EQ(number(stored.get(), "getMaster"), -1);
    EXPECT_EQ(text(stored.get(), "name"), "Smith");

    // The cancel left the object without a master, so it is put under 9 again; the confirm of
    // master 9 below has to include it.
    ASSERT_EQ(client.call(stored.get(), "setMaster"), S_OK);
    ASSERT_EQ(client.call(stored.get(), "Delete"), S_OK) << server.trace();
    EXPECT_EQ(number(stored.get(), "isDeleted"), -1);
    // Taking the deletion back and repeating it shows that Delete sets a mark which can be removed
    // while nothing is confirmed.
    ASSERT_EQ(client.call(stored.get(), "undelete"), S_OK);
    EXPECT_EQ(number(stored.get(), "isDeleted"), 0);
    ASSERT_EQ(client.call(stored.get(), "Delete"), S_OK);
    ASSERT_EQ(client.call(second.get(), "confirm", {9}, &change), S_OK) << server.trace();
    EXPECT_EQ(change.number(), -1);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM customer"), "0");
    // A new session has no object for C1 of its own, so what it finds has to come from the
    // database.
    Ref<IDispatch> third = connectedSession();
    ASSERT_TRUE(third);
    EXPECT_FALSE(byKey(third.get(), "C1"));
}

TEST_P(SessionAccessTest, MembersNeedACoreAndTheBusinessLayerSessionValidNumbers)
{
    // A session that was created but never connected has no core, and each member in the table has
    // to say so instead of answering with a default.
    Ref<IDispatch> unconnected = newSession();
    ASSERT_TRUE(unconnected);
    struct Case {
        const char* member;
        std::vector<Value> arguments;
    };
    const Case cases[] = {
        {"getObject", {"Customer"}},  {"getFilter", {"Customer"}},      {"getContainer", {"Customer"}},
        {"getDescriptor", {"Customer"}}, {"describeCheck", {"Customer"}}, {"startBwSession", {7, 1}},
        {"stopBwSession", {}},        {"getBwMaster", {}},              {"getBwSessionId", {}},
        {"getFailingConfirmObject", {}},
    };
    for (const Case& c : cases) {
        Value result;
        HRESULT hr = S_OK;
        // The argument list is written out by its length. Of the entries, startBwSession with {7,
        // 1} is the one that reaches the default branch, which passes exactly two arguments; an
        // entry with three would need a branch of its own.
        switch (c.arguments.size()) {
        case 0: hr = client.call(unconnected.get(), c.member, {}, &result); break;
        case 1: hr = client.call(unconnected.get(), c.member, {c.arguments[0]}, &result); break;
        default: hr = client.call(unconnected.get(), c.member, {c.arguments[0], c.arguments[1]}, &result); break;
        }
        EXPECT_EQ(hr, noSession) << c.member;
        EXPECT_EQ(result.object(), nullptr) << c.member;
    }

    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    // Connected, but without a business session: stopping answers with the same status as a
    // session that has no core.
    EXPECT_EQ(client.call(session.get(), "stopBwSession"), noSession);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {3, 4}), S_OK);
    // Negative numbers are refused in either place, and the refused calls leave the running
    // session as it was: the reads below still give 3 and 4.
    EXPECT_EQ(client.call(session.get(), "startBwSession", {-1, 1}), badSessionValues);
    EXPECT_EQ(client.call(session.get(), "startBwSession", {1, -1}), badSessionValues);
    EXPECT_EQ(number(session.get(), "getBwMaster"), 3);
    EXPECT_EQ(number(session.get(), "getBwSessionId"), 4);
    EXPECT_EQ(client.call(session.get(), "stopBwSession"), S_OK);
    // With no business session running, the two reads succeed and give -1, whereas a second stop
    // is a failure.
    EXPECT_EQ(number(session.get(), "getBwMaster"), -1);
    EXPECT_EQ(number(session.get(), "getBwSessionId"), -1);
    EXPECT_EQ(client.call(session.get(), "stopBwSession"), noSession);
}

// The scratch list is the live list of the new objects: its entries are
// read as further wrappers of the same objects.
TEST_P(SessionAccessTest, ScratchListShowsNewObjectsUntilTheirLastWrapperGoesOrTheyAreInserted)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    ASSERT_EQ(client.call(session.get(), "startBwSession", {7, 1}), S_OK);
    // The list is fetched while it is still empty. That it later counts 2 shows that it follows
    // the session and is no copy.
    Ref<IDispatch> list = objectOf(client.value(session.get(), "getScratchList"));
    ASSERT_TRUE(list);
    Ref<IDispatch> kept = newObject(session.get(), "Customer");
    Ref<IDispatch> inserted = newObject(session.get(), "Customer");
    EXPECT_EQ(number(list.get(), "Count"), 2);

    // Indexes start at 0 and follow the order of creation, so this is the object behind "kept".
    Ref<IDispatch> item = objectOf(client.value(list.get(), "Item", {0}));
    ASSERT_TRUE(item);
    EXPECT_NE(item.get(), kept.get());
    // The count belongs to the object and not to the wrapper, so both wrappers report 2.
    EXPECT_EQ(number(item.get(), "extRefCount"), 2);
    EXPECT_EQ(number(kept.get(), "extRefCount"), 2);
    // One of two wrappers goes, and the entry stays because "kept" still holds the object.
    item.reset();
    EXPECT_EQ(number(list.get(), "Count"), 2);

    set(inserted.get(), "custno", "C5");
    ASSERT_EQ(client.call(inserted.get(), "insert"), S_OK) << server.trace();
    // Inserting takes the object off the list although its wrapper is still held: 2 becomes 1.
    EXPECT_EQ(number(list.get(), "Count"), 1);
    // The last wrapper of an object that was never inserted goes, and the object leaves the list
    // with it.
    kept.reset();
    EXPECT_EQ(number(list.get(), "Count"), 0);
}

// The notify object is on the call-back stack while the defaults are made:
// its answer is the default of a client token.
TEST_P(SessionAccessTest, DefaultObjectAsksTheNotifyObjectAndFailsWithoutOne)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    // This notify object does not know the member "evalProperty", so it cannot serve as one.
    Ref<Callee> mute(new Callee({"trace"}));
    Value made;
    EXPECT_EQ(client.call(session.get(), "getDefaultObject", {"Account", Value(mute.get())}, &made), badObject);
    EXPECT_EQ(made.object(), nullptr);
    // It is refused without a single call reaching it.
    EXPECT_TRUE(mute->calls.empty());

    struct Case {
        const char* what;
        Value answer;
        bool isNull;
        std::int32_t balance;
    };
    // An answer without a value is not turned into 0: the balance becomes null, and the 0 in that
    // row is not compared.
    const Case cases[] = {
        {"an integer", Value(5), false, 5},
        {"VT_EMPTY", Value(), true, 0},
    };
    for (const Case& c : cases) {
        Ref<Callee> notify(new Callee({"evalProperty"}));
        notify->answer = c.answer;
        ASSERT_EQ(client.call(session.get(), "getDefaultObject", {"Account", Value(notify.get())}, &made), S_OK)
            << c.what << server.trace();
        ASSERT_NE(made.object(), nullptr) << c.what;
        EXPECT_FALSE(notify->calls.empty()) << c.what;
        const Value balance = client.value(made.object(), "getAttribute", {"balance"});
        if (c.isNull) EXPECT_EQ(balance.type(), VT_NULL) << c.what;
        else EXPECT_EQ(balance.number(), c.balance) << c.what;
    }
    // The stack is empty again: a token asks nobody now.
    Ref<Callee> later(new Callee({"evalProperty"}));
    Value plain;
    ASSERT_EQ(client.call(session.get(), "getObject", {"Account"}, &plain), S_OK);
    EXPECT_TRUE(later->calls.empty());
}

// A notify object whose "evalProperty" calls a member of another session:
// the call-back's frame puts the first session back, so the default's
// failure is the first session's, and the notify object leaves the stack
// it was pushed on, not the other session's. So it does when the client
// makes and releases a session meanwhile, which leaves none current.
TEST_P(SessionAccessTest, NotifyObjectCallingAnotherSessionLeavesBothStacksAsTheyWere)
{
    // The test searches the trace for a line about the call-back stack, so tracing has to be
    // switched on before the sessions work.
    server.setTrace(5, false);
    Ref<IDispatch> first = connectedSession();
    Ref<IDispatch> second = connectedSession();
    ASSERT_TRUE(first && second);
    struct Case {
        const char* what;
        // What the notify object returns from its call; the next field is what the client must get
        // from getDefaultObject. E_FAIL does not pass through but arrives as badObject.
        HRESULT failure;
        HRESULT answer;
        bool newSession;
    };
    const Case cases[] = {
        {"answering 5", S_OK, S_OK, false},
        {"failing", E_FAIL, badObject, false},
        {"answering 5 after a new session", S_OK, S_OK, true},
    };
    for (const Case& c : cases) {
        Ref<Callee> notify(new Callee({"evalProperty"}));
        notify->answer = Value(5);
        notify->failure = c.failure;
        // Starts as a failure, so a call-back that never ran cannot pass the check of the nested
        // call.
        HRESULT nested = E_FAIL;
        // Runs inside the getDefaultObject call below, while the notify object is on the first
        // session's stack. It captures by reference, so the result is in "nested" when that call
        // returns.
        notify->onCall = [&] {
            if (!c.newSession) {
                nested = client.call(second.get(), "getBwMaster");
                return;
            }
            // The session is released again at the end of this function, before the call-back
            // returns to the server.
            Ref<IDispatch> made = newSession();
            nested = made ? S_OK : E_FAIL;
        };
        // Remembers where the trace ends now, so the search below covers what this round writes
        // and nothing from earlier rounds.
        const std::size_t traced = server.trace().size();
        Value made;
        EXPECT_EQ(client.call(first.get(), "getDefaultObject", {"Account", Value(notify.get())}, &made), c.answer)
            << c.what << server.trace();
        EXPECT_EQ(nested, S_OK) << c.what;
        EXPECT_EQ(notify->calls.size(), 1u) << c.what;
        // Only the test holds the notify object: it left the first stack.
        EXPECT_EQ(notify->references(), 1u) << c.what;
        EXPECT_EQ(server.trace().find("popCallBackObject(): Popping: 0\n", traced), std::string::npos)
            << c.what << server.trace();
        if (c.answer == S_OK) {
            ASSERT_NE(made.object(), nullptr) << c.what;
            EXPECT_EQ(client.value(made.object(), "getAttribute", {"balance"}).number(), 5) << c.what;
            continue;
        }
        // The status of the failed call-back is on the first session's queue.
        EXPECT_EQ(made.object(), nullptr) << c.what;
        IDispatch* error = nullptr;
        std::int32_t set = 0;
        // Asked of the first session through its interface: had the nested call left the second
        // session current, the error would be missing here.
        ASSERT_EQ(interfaceOf<IVxSession>(first.get())->getErrorObject(1, &error, &set), S_OK);
        ASSERT_NE(error, nullptr) << c.what;
        const Ref<IDispatch> held(error);
        EXPECT_EQ(client.value(error, "ErrorId").text(), "FW:10088") << c.what;
    }
}

// The failing confirm object belongs to the session whose confirm failed:
// another session asking first does not take it, nor does its cancel or
// its successful confirm drop it.
TEST_P(SessionAccessTest, FailingConfirmObjectIsHandedOnceToItsOwnSession)
{
    Ref<IDispatch> own = connectedSession();
    Ref<IDispatch> other = connectedSession();
    ASSERT_TRUE(own && other);
    ASSERT_EQ(client.call(own.get(), "startBwSession", {7, 1}), S_OK);
    // The account is given its key and nothing else, and that is not enough for the mandatory
    // check when it is confirmed. The insert itself still succeeds, as the check comes with the
    // confirm.
    Ref<IDispatch> account = newObject(own.get(), "Account");
    set(account.get(), "accno", "A1");
    ASSERT_EQ(client.call(account.get(), "insert"), S_OK) << server.trace();
    Value change;
    EXPECT_EQ(client.call(own.get(), "confirm", {7}, &change), mandatoryCheckFailed);
    // The failed confirm left no row behind.
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM account"), "0");

    // The other session goes through a cancel and a successful confirm of its own while the
    // failing account is waiting to be fetched. Neither may clear it.
    ASSERT_EQ(client.call(other.get(), "startBwSession", {8, 2}), S_OK);
    EXPECT_EQ(client.call(other.get(), "cancel", {8}), S_OK);
    Ref<IDispatch> customer = newObject(other.get(), "Customer");
    set(customer.get(), "custno", "C1");
    ASSERT_EQ(client.call(customer.get(), "insert"), S_OK) << server.trace();
    EXPECT_EQ(client.call(other.get(), "confirm", {8}, &change), S_OK) << server.trace();
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM customer"), "1");

    Value failing;
    // The other session asks first, so a failing object kept in common for all sessions would be
    // given away here.
    EXPECT_EQ(client.call(other.get(), "getFailingConfirmObject", {}, &failing), getObjectFailed);
    EXPECT_EQ(failing.object(), nullptr);
    ASSERT_EQ(client.call(own.get(), "getFailingConfirmObject", {}, &failing), S_OK);
    ASSERT_NE(failing.object(), nullptr);
    EXPECT_EQ(text(failing.object(), "accno"), "A1");
    // The first fetch used it up: asking again fails as if no confirm had failed.
    EXPECT_EQ(client.call(own.get(), "getFailingConfirmObject", {}, &failing), getObjectFailed);
}

// A read by key that fails is no "not found": the ledger's table lacks a
// column the read selects.
TEST_P(SessionAccessTest, FailedReadByKeyIsAFailureNotNothing)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    Value found;
    // An unstored customer key gives S_OK and no object; here the read itself fails, and the
    // client has to be able to tell the two apart.
    EXPECT_EQ(client.call(session.get(), "getObjectByDataArray", {"Ledger", Value::array({1}), Value::missing()}, &found),
              getObjectFailed);
    EXPECT_EQ(found.object(), nullptr);
}

TEST_P(SessionAccessTest, DescribeCheckNamesTheClassWhoseTableDiffers)
{
    Ref<IDispatch> session = connectedSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(client.call(session.get(), "describeCheck", {"Customer"}), S_OK) << server.trace();
    // Customer passes against the same database, so the failure is tied to the class asked for and
    // not to the connection.
    EXPECT_EQ(client.call(session.get(), "describeCheck", {"Ledger"}), describeError);
}

// --- In the static library -----------------------------------------------------

class StaticAccessTest : public StaticSessionTest {
protected:
    // Uses the same schema name as the client tests, but works on the session class directly, so
    // that it can look inside the container returned.
    StaticAccessTest() : StaticSessionTest("order_entry") {}
};

// No binding takes part here, so there is one run per database, named after its kind.
INSTANTIATE_TEST_SUITE_P(Databases, StaticAccessTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const auto& info) { return odbctest::kindName(info.param); });

TEST_P(StaticAccessTest, ContainerByDataArrayHoldsTheCustomersOfTheCity)
{
    // The rows are written by plain SQL, past any session. Two of the three are in Ghent, so a
    // condition that was ignored would show up as a third key.
    database->exec("INSERT INTO customer (custno, name, city) VALUES ('C1', 'Smith', 'Ghent')");
    database->exec("INSERT INTO customer (custno, name, city) VALUES ('C2', 'Jones', 'Bruges')");
    database->exec("INSERT INTO customer (custno, name, city) VALUES ('C3', 'Brown', 'Ghent')");
    // A session connected after the rows were written.
    VxSession* reader = newSession();
    connect(*reader);
    BSTR className = bstrFromUtf8("Customer");
    const Value city = Value::array({"Ghent"});
    const Value name = Value::array({"city"});
    IVxDataContainer* found = nullptr;
    ASSERT_EQ(reader->getContainerByDataArray(className, city.get(), name.get(), &found), S_OK);
    SysFreeString(className);
    ASSERT_NE(found, nullptr);
    // From the interface to the implementing object, whose container can be read entry by entry.
    // It comes with a reference of its own, which is why both pointers are released at the end.
    VxDataContainer* own = ownObject<VxDataContainer>(found);
    ASSERT_NE(own, nullptr);
    std::vector<std::string> keys;
    SPtr<NBwClass> object;
    // getValidAt answers 0 as long as there is an entry at the index. Here 0 gives C1 and 1 gives
    // C3, and the answer for 2 ends the loop, so no count is needed beforehand.
    for (std::int32_t at = 0; own->container()->getValidAt(at, object) == 0; ++at) keys.push_back(object->getKeyString());
    EXPECT_EQ(keys, (std::vector<std::string>{"Customer/C1", "Customer/C3"}));
    own->Release();
    found->Release();
}

}  // namespace
}  // namespace clienttest
