// The session as a whole, on SQLite and PostgreSQL, early- and late-bound,
// against a server copy made by ProgID: its renewal (reset) with one and
// with two live sessions, the call of a client object's member through it,
// the debugging switches, and its statistics as an array and as trace
// lines. Checks of process-wide switches read them through the static
// library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/object_pool.h"
#include "server/order_entry_client.h"

namespace clienttest {
namespace {

// Drives sessions through client calls and compares their answers with the fwsession table, the
// server's trace text and the statistics array. The first suite takes sessions at three stages:
// newSession() has no connection yet, connectedSession() has one, and session() also knows the
// fixture's classes. State is read before and after a reset or a switch, so ids and counters are
// compared with their own earlier values. The second suite calls a session inside the test
// process, since the pools' purge flags are static and can be read just in the process that holds
// them.
constexpr HRESULT badObject = answerOf(10088);
constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT badClassName = answerOf(10064);

class SessionControlTest : public OrderEntryClientTest {
protected:
    // Copies the array into a vector whose positions are the Vx constants, so entry VxTotalCalls
    // is the number of calls. The request counts itself: two in a row on a new connection give 1
    // and 2. An answer of another type gives an empty vector, on which at() throws.
    std::vector<std::int32_t> statistics(IDispatch* s)
    {
        std::vector<std::int32_t> entries;
        Value array;
        EXPECT_EQ(client.call(s, "retrieveStatistics", {}, &array), S_OK);
        if (array.type() != (VT_ARRAY | VT_I4)) return entries;
        SAFEARRAY* values = array.get().parray;
        // Starts at -1 so that a lower bound that was never written fails the check instead of
        // passing as 0.
        std::int32_t lower = -1;
        SafeArrayGetLBound(values, 1, &lower);
        EXPECT_EQ(lower, 0);
        for (std::int32_t at = 0; at < static_cast<std::int32_t>(values->rgsabound[0].cElements); ++at) {
            std::int32_t entry = 0;
            SafeArrayGetElement(values, &at, &entry);
            entries.push_back(entry);
        }
        return entries;
    }
    std::int32_t sessionId(IDispatch* s) { return client.value(s, "fwSessionId").number(); }
    std::int32_t count(IDispatch* list) { return client.value(list, "Count").number(); }
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, SessionControlTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(SessionControlTest, ResetBesideAnotherSessionRenewsTheRecordAndKeepsTheLayers)
{
    Ref<IDispatch> s = session();
    // This second session has to stay alive to the end of the test. Without it s would be the only
    // session, and its reset would take down the shared layers and the fixture's classes with
    // them.
    Ref<IDispatch> other = session();
    ASSERT_TRUE(s && other);
    const std::int32_t before = sessionId(s.get());
    Value made;
    ASSERT_EQ(client.call(s.get(), "getObject", {"Customer"}, &made), S_OK);
    ASSERT_EQ(count(objectOf(client.value(s.get(), "getScratchList")).get()), 1);

    ASSERT_EQ(client.call(s.get(), "reset"), S_OK) << server.trace();
    // The reset moves the session's record: the row under the new id exists and the one under the
    // old id is gone, so an id read earlier must not be used afterwards.
    const std::int32_t after = sessionId(s.get());
    EXPECT_NE(after, before);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession WHERE sessionid = " + std::to_string(after)), "1");
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession WHERE sessionid = " + std::to_string(before)), "0");
    EXPECT_EQ(count(objectOf(client.value(s.get(), "getScratchList")).get()), 0);
    EXPECT_EQ(server.trace().find("Cleanup domains"), std::string::npos);
    // The fixture's classes are still known: no dictionary is added again.
    Ref<IDispatch> customer = stored(s.get(), "Customer", "custno", "C1");
    ASSERT_TRUE(customer);
    EXPECT_EQ(text(customer.get(), "name"), "Baker");
}

TEST_P(SessionControlTest, ResetOfTheOnlySessionRestartsTheLayersAndKeepsTheCounters)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> kept = stored(s.get(), "Customer", "custno", "C1");
    ASSERT_TRUE(kept);
    // A counter that began anew at the reset would give 1 at the next reading, which is below what
    // the calls made up to here have added up to.
    const std::int32_t callsBefore = statistics(s.get()).at(VxTotalCalls);

    ASSERT_EQ(client.call(s.get(), "reset"), S_OK) << server.trace();
    const std::string trace = server.trace();
    for (const char* line : {"Cleanup transaction pools", "Cleanup domains", "Cleanup NDd stuff"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    // The counters outlive the renewal: the calls in between are counted on.
    EXPECT_GT(statistics(s.get()).at(VxTotalCalls), callsBefore);

    // Only the built-in dictionaries are back.
    Value refused;
    // Customer came from the added dictionary, which went with the layers, so the name is refused
    // until addDictionary brings the class back further down.
    EXPECT_EQ(client.call(s.get(), "getDescriptor", {"Customer"}, &refused), badClassName);
    // The object kept across the renewal answers, with its value or a status.
    Value name;
    const HRESULT read = client.call(kept.get(), "getAttribute", {"name"}, &name);
    EXPECT_TRUE(read == S_OK || FAILED(read));
    if (read == S_OK) {
        EXPECT_EQ(name.text(), "Baker");
    }

    ASSERT_EQ(client.call(s.get(), "addDictionary", {fixtureDictionary("order_entry.dd")}), S_OK) << server.trace();
    Ref<IDispatch> again = stored(s.get(), "Customer", "custno", "C2");
    ASSERT_TRUE(again);
    EXPECT_EQ(text(again.get(), "name"), "Carter");
}

TEST_P(SessionControlTest, ResetAndTheSessionIdSwitchNeedAConnection)
{
    // A session that never connected has no record to renew and no id to switch. Of the four
    // calls, dumpStatistics alone answers S_OK without a connection.
    Ref<IDispatch> s = newSession();
    ASSERT_TRUE(s);
    EXPECT_EQ(client.call(s.get(), "reset"), noSession);
    EXPECT_EQ(client.call(s.get(), "setDebugValue", {-1005, 0}), noSession);
    EXPECT_EQ(client.call(s.get(), "retrieveStatistics"), noSession);
    EXPECT_EQ(client.call(s.get(), "dumpStatistics", {0}), S_OK);
}

TEST_P(SessionControlTest, CallBackCallsTheMemberWithTheValueOfItsArgument)
{
    // No connection is needed.
    Ref<IDispatch> s = newSession();
    ASSERT_TRUE(s);
    Callee* callee = new Callee({"greet"});
    const Ref<IDispatch> held(callee);
    callee->answer = Value("hello");

    Value byReference;
    // Builds an argument that points to another VARIANT. The member has to get the text Ann and
    // not the reference. inner must stay valid until the call has returned, and its string is
    // freed by VariantClear below, since a by-reference VARIANT does not own what it points to.
    byReference.get().vt = VT_BYREF | VT_VARIANT;
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_BSTR;
    inner.bstrVal = bstrFromUtf8("Ann");
    byReference.get().pvarVal = &inner;
    Value answer;
    ASSERT_EQ(client.call(s.get(), "callBack", {Value(callee), "greet", byReference}, &answer), S_OK);
    VariantClear(&inner);
    EXPECT_EQ(answer.text(), "hello");
    EXPECT_EQ(callee->calls, std::vector<std::string>{"Ann|"});

    // A member the object lacks is not called and is no failure.
    Value none;
    EXPECT_EQ(client.call(s.get(), "callBack", {Value(callee), "missing", "x"}, &none), S_OK);
    EXPECT_EQ(none.type(), VT_EMPTY);
    EXPECT_EQ(callee->calls.size(), 1u);

    // The member's own E_FAIL does not reach the client; it turns into the same status as a null
    // object.
    callee->failure = E_FAIL;
    EXPECT_EQ(client.call(s.get(), "callBack", {Value(callee), "greet", "x"}), badObject);
    EXPECT_EQ(client.call(s.get(), "callBack", {Value(static_cast<IDispatch*>(nullptr)), "greet", "x"}), badObject);
}

TEST_P(SessionControlTest, TheSessionIdSwitchCountsUpGoesBackAndLeavesTheRowAlone)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    // The value decides what becomes of the id: 0 gives the next one, -1 the session's own again,
    // and 7 is taken as it is. With an own id of 41 the readings are 42, 41 and, later, 7. The
    // record stays under the own id throughout.
    const std::int32_t own = sessionId(s.get());
    for (const std::int32_t id : {-1005, 1005}) {
        ASSERT_EQ(client.call(s.get(), "setDebugValue", {id, 0}), S_OK) << id;
        EXPECT_EQ(sessionId(s.get()), own + 1) << id;
        ASSERT_EQ(client.call(s.get(), "setDebugValue", {id, -1}), S_OK) << id;
        EXPECT_EQ(sessionId(s.get()), own) << id;
    }
    ASSERT_EQ(client.call(s.get(), "setDebugValue", {-1005, 7}), S_OK);
    EXPECT_EQ(sessionId(s.get()), 7);
    EXPECT_EQ(database->queryText("SELECT COUNT(*) FROM fwsession WHERE sessionid = " + std::to_string(own)), "1");
    EXPECT_EQ(client.call(s.get(), "setDebugValue", {-1005, "many"}), badObject);
    EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {"2"}}));
    EXPECT_EQ(sessionId(s.get()), 7);
    ASSERT_EQ(client.call(s.get(), "setDebugValue", {-1005, -1}), S_OK);
}

TEST_P(SessionControlTest, UnknownIdsAndUnsuitableArgumentsChangeNothing)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    struct Case {
        std::int32_t id;
        Value value;
        Value obj;
        const char* parameter;
    };
    // The first three ids are unknown, so the id is refused though the value would do. -1002 and
    // -1003 want a truth value and -1004 a number. With a fitting value -1004 still needs a class
    // descriptor as its object, so neither a missing one nor the session will do.
    const Case cases[] = {
        {1000, 1, Value::missing(), "1"},      {1001, 1, Value::missing(), "1"},
        {42, 1, Value::missing(), "1"},        {-1002, "maybe", Value::missing(), "2"},
        {-1003, "maybe", Value::missing(), "2"}, {-1004, "x", Value::missing(), "2"},
        {-1004, 1, Value::missing(), "3"},     {-1004, 1, Value(s.get()), "3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client.call(s.get(), "setDebugValue", {c.id, c.value, c.obj}), badObject) << c.id;
        EXPECT_EQ(firstStatus(s.get()), (ErrorStatus{"FW:10088", {c.parameter}})) << c.id;
    }
}

TEST_P(SessionControlTest, TheLockKindSwitchMakesAClassLockable)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> descriptor = objectOf(client.value(s.get(), "getDescriptor", {"Agent"}));
    ASSERT_TRUE(descriptor);
    Ref<IDispatch> agent = stored(s.get(), "Agent", "agentno", 1);
    ASSERT_TRUE(agent);
    ASSERT_EQ(client.call(agent.get(), "setMaster"), S_OK) << server.trace();
    // As a signed number this is -2147483648, which cannot be mistaken for the 0 of a lock that
    // was taken. The lock is tried before the switch too, to show that the class was not lockable
    // to begin with.
    constexpr std::int32_t notPerformed = static_cast<std::int32_t>(0x80000000u);
    EXPECT_EQ(client.value(agent.get(), "lockObject", {"lock test"}).number(), notPerformed);
    // The descriptor selects the class. The agent was read before the switch and becomes lockable
    // all the same, so the setting reaches objects already in use.
    ASSERT_EQ(client.call(s.get(), "setDebugValue", {-1004, 1, Value(descriptor.get())}), S_OK);
    Value locked;
    ASSERT_EQ(client.call(agent.get(), "lockObject", {"lock test"}, &locked), S_OK) << server.trace();
    EXPECT_EQ(locked.number(), 0);
}

TEST_P(SessionControlTest, TheRowLimitCapsResultListsOfThisSessionOnly)
{
    Ref<IDispatch> s = session();
    Ref<IDispatch> other = session();
    ASSERT_TRUE(s && other);
    // Each walk selects anew: a query the container pool holds already is
    // not read again.
    const auto walked = [&](IDispatch* target, const char* query) {
        Ref<IDispatch> container = objectOf(client.value(target, "getContainer", {"Ticket"}));
        EXPECT_EQ(client.call(container.get(), "select", {query, Value::missing(), Value::missing()}), S_OK)
            << server.trace();
        std::int32_t objects = 0;
        Value found;
        for (client.call(container.get(), "firstObject", {}, &found); found.object() != nullptr;
             client.call(container.get(), "nextObject", {}, &found))
            ++objects;
        return objects;
    };
    // Another session as obj changes nothing.
    ASSERT_EQ(client.call(s.get(), "setDebugValue", {-1, 0, Value(other.get())}), S_OK);
    EXPECT_EQ(walked(s.get(), ""), 20);
    ASSERT_EQ(client.call(s.get(), "setDebugValue", {-1, 0, Value(s.get())}), S_OK);
    // The condition holds for the same 20 tickets as the empty query, as the other session's count
    // shows, but it is a new query text for s. So it is read anew under the limit, and the walk
    // ends after 15.
    EXPECT_EQ(walked(s.get(), "WHERE ticketno > 0"), 15);
    EXPECT_EQ(walked(other.get(), "WHERE ticketno > 0"), 20);
}

TEST_P(SessionControlTest, StatisticsCountFromTheConnectAndAgreeWithTheLists)
{
    Ref<IDispatch> s = connectedSession();
    ASSERT_TRUE(s);
    // The dictionary was added after the connect: a session without it.
    Ref<IDispatch> fresh = connectedSession();
    ASSERT_TRUE(fresh);
    const std::vector<std::int32_t> first = statistics(fresh.get());
    ASSERT_EQ(first.size(), 28u);
    EXPECT_EQ(first[VxTotalCalls], 1);
    EXPECT_EQ(first[VxTotalContainerRefills], 0);
    EXPECT_EQ(first[VxTotalFixedScrollObjects], 0);
    EXPECT_EQ(statistics(fresh.get())[VxTotalCalls], 2);

    Value made;
    // An object made by getObject enters the scratch list and one read from the database does not:
    // after one of each the list size is 1.
    ASSERT_EQ(client.call(s.get(), "getObject", {"Customer"}, &made), S_OK);
    Ref<IDispatch> customer = stored(s.get(), "Customer", "custno", "C1");
    ASSERT_TRUE(customer);
    const std::vector<std::int32_t> now = statistics(s.get());
    EXPECT_EQ(now[VxScratchListSize], count(objectOf(client.value(s.get(), "getScratchList")).get()));
    EXPECT_EQ(now[VxScratchListSize], 1);
    EXPECT_GE(now[VxObjectPoolSize], 1);
}

TEST_P(SessionControlTest, DumpedStatisticsShowTheSkipsOfACursor)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Ref<IDispatch> container = objectOf(client.value(s.get(), "getContainer", {"Ticket"}));
    ASSERT_EQ(client.call(container.get(), "select", {"", Value::missing(), Value::missing()}), S_OK);
    // The select may have counted skips already, so those of the read are taken as a difference:
    // 10 for a jump to 15.
    const std::int32_t before = statistics(s.get())[VxTotalObjectSkips];
    // A read far ahead of the cursor skips the rows in between, up to the
    // window before the one read.
    Value found;
    ASSERT_EQ(client.call(container.get(), "Item", {Value(15)}, &found), S_OK) << server.trace();
    ASSERT_NE(found.object(), nullptr);
    const std::int32_t skips = statistics(s.get())[VxTotalObjectSkips];
    EXPECT_EQ(skips - before, 10);

    // The session takes on a changed trace level with reScanTracing. The length is measured after
    // that call, so lines of its own would not count against dumpStatistics, which has to add
    // nothing at level 0.
    server.setTrace(0, false);
    ASSERT_EQ(client.call(s.get(), "reScanTracing"), S_OK);
    const std::size_t quiet = server.trace().size();
    ASSERT_EQ(client.call(s.get(), "dumpStatistics", {0}), S_OK);
    EXPECT_EQ(server.trace().size(), quiet);

    server.setTrace(1, false);
    ASSERT_EQ(client.call(s.get(), "reScanTracing"), S_OK);
    ASSERT_EQ(client.call(s.get(), "dumpStatistics", {0}), S_OK);
    const std::string trace = server.trace();
    const std::size_t first = trace.find("Container pool size: ");
    ASSERT_NE(first, std::string::npos) << trace;
    // Each search starts where the last one hit, so the headings must appear in this order.
    std::size_t last = first;
    for (const char* line : {"Object pool size: ", "Scratch list size: ", "Total number of calls: ",
                             "Current number of fixed objects: "}) {
        const std::size_t at = trace.find(line, last);
        ASSERT_NE(at, std::string::npos) << line;
        last = at;
    }
    EXPECT_NE(trace.find("Total number of container object skips: " + std::to_string(skips), first),
              std::string::npos)
        << trace.substr(first);
}

}  // namespace
}  // namespace clienttest

namespace clienttest {
namespace {

// The two purge flags belong to the process and outlive a session. TearDown clears them even after
// a test that an ASSERT ended early, or the pools of later tests would start with them set.
class StaticSessionControlTest : public StaticSessionTest {
protected:
    StaticSessionControlTest() : StaticSessionTest("order_entry") {}
    void TearDown() override
    {
        NBwOPool::setPurgeAlways(false);
        NBwOPool::setPurgeAll(false);
        StaticSessionTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Databases, StaticSessionControlTest,
                         testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         [](const testing::TestParamInfo<TestDatabase::Kind>& info) {
                             return std::string(odbctest::kindName(info.param));
                         });

// The purge switches are the object pools' process-wide flags (read
// through the static library).
TEST_P(StaticSessionControlTest, ThePurgeSwitchesSetThePoolsFlagsAndARefusalKeepsThem)
{
    using Flag = bool (*)() noexcept;
    struct Case {
        std::int32_t id;
        Flag flag;
    };
    for (const Case& c : {Case{-1002, &NBwOPool::getPurgeAlways}, Case{-1003, &NBwOPool::getPurgeAll},
                          Case{VxDbgPurgeOPoolAlways, &NBwOPool::getPurgeAlways},
                          Case{VxDbgPurgeOPoolAll, &NBwOPool::getPurgeAll}}) {
        Value missing = Value::missing();
        ASSERT_EQ(session->setDebugValue(c.id, Value("True").get(), missing.get()), S_OK) << c.id;
        EXPECT_TRUE(c.flag()) << c.id;
        // The refusal comes while the flag is on, so a switch that fell back to false on a bad
        // value would show in the next check.
        EXPECT_EQ(session->setDebugValue(c.id, Value("maybe").get(), missing.get()), badObject) << c.id;
        EXPECT_TRUE(c.flag()) << c.id;
        ASSERT_EQ(session->setDebugValue(c.id, Value(0).get(), missing.get()), S_OK) << c.id;
        EXPECT_FALSE(c.flag()) << c.id;
    }
}

}  // namespace
}  // namespace clienttest
