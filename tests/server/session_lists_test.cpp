// The session's looks into its pools and transaction lists, its fresh keys
// and a client object's reference count, as clients call them late-bound
// and early-bound on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "server/order_entry_client.h"

namespace clienttest {
namespace {

// Calls the members with which a client looks into a session's object pool, container pool and
// transaction lists, and checks the answers by identity, count and content. A lookup hands out a
// new client wrapper over the pooled object, so the tests go by Id texts and extRefCount and not
// by equal pointers. entries() walks a list as For Each would, and numbers() and ids() reduce that
// walk to texts. Lifetimes matter here: a wrapper still held can keep its container in the pool,
// and a list still held keeps its entries.
constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT invalidAddress = answerOf(10097);

class SessionListsTest : public OrderEntryClientTest {
protected:
    std::int32_t number(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        return client.value(target, member, arguments).number();
    }
    // The list a session member answers.
    Ref<IDispatch> list(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        Value made;
        EXPECT_EQ(client.call(target, member, arguments, &made), S_OK) << member << server.trace();
        return objectOf(made);
    }
    // For Each over a list: every entry the enumerator yields.
    std::vector<Ref<IDispatch>> entries(IDispatch* target)
    {
        // The enumerator is asked for late-bound under either binding. Its answer is an IUnknown
        // that is queried for IEnumVARIANT; without one the vector stays empty, so callers see the
        // failure as a wrong count or content too.
        std::vector<Ref<IDispatch>> out;
        Value made;
        EXPECT_EQ(sessiontest::lateCall(target, "_NewEnum", DISPATCH_PROPERTYGET, {}, &made.get()), S_OK);
        Ref<IEnumVARIANT> walk =
            interfaceOf<IEnumVARIANT>(made.type() == VT_UNKNOWN ? made.get().punkVal : nullptr);
        if (!walk) return out;
        // Next answers S_FALSE at the end, which stops the walk. The limit of 1000 stops an
        // enumerator that never finishes; a longer list would be cut there.
        for (int guard = 0; guard < 1000; ++guard) {
            Value element;
            ULONG fetched = 0;
            if (walk->Next(1, &element.get(), &fetched) != S_OK) break;
            out.push_back(objectOf(element));
        }
        return out;
    }
    // The customer numbers of the list's entries, in order.
    std::vector<std::string> numbers(IDispatch* target)
    {
        std::vector<std::string> out;
        for (const Ref<IDispatch>& entry : entries(target)) out.push_back(text(entry.get(), "custno"));
        return out;
    }
    std::vector<std::string> ids(IDispatch* target)
    {
        std::vector<std::string> out;
        for (const Ref<IDispatch>& entry : entries(target)) out.push_back(client.value(entry.get(), "Id").text());
        return out;
    }
    // A new customer of the number, inserted under the session's master.
    void insertCustomer(IDispatch* target, const char* custno)
    {
        // The customer goes to the master that is current at the insert, so a test calls
        // startBwSession first to choose another. An ASSERT that fails here leaves this helper and
        // not the calling test, which goes on.
        Ref<IDispatch> customer = objectOf(client.value(target, "getObject", {"Customer"}));
        ASSERT_TRUE(customer);
        ASSERT_EQ(client.call(customer.get(), "setAttribute", {"custno", custno}), S_OK);
        ASSERT_EQ(client.call(customer.get(), "setAttribute", {"name", std::string("New ") + custno}), S_OK);
        ASSERT_EQ(client.call(customer.get(), "insert"), S_OK) << server.trace();
    }
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, SessionListsTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(SessionListsTest, LookupsByIdAnswerTheSamePooledObjectOrNothing)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    // Not pooled: a stored row that was never read (the lookup reads no
    // database), an unknown key, a text that names no class.
    for (const char* id : {"Agent\x01" "1", "Customer\x01" "C9", "Customer/C9", ""}) {
        // Two of the ids above are written in two pieces because a hex escape takes in all hex
        // digits that follow: \x01C9 in one piece would be a single character out of range. A miss
        // is no failure: the answer is S_OK with a null object, typed VT_DISPATCH and not
        // VT_EMPTY.
        Value none;
        ASSERT_EQ(client.call(s.get(), "getObjectById", {id}, &none), S_OK) << id;
        EXPECT_EQ(none.type(), VT_DISPATCH);
        EXPECT_EQ(none.object(), nullptr);
        ASSERT_EQ(client.call(s.get(), "getContainerById", {id}, &none), S_OK) << id;
        EXPECT_EQ(none.object(), nullptr);
    }

    Ref<IDispatch> customer = stored(s.get(), "Customer", "custno", Value("C1"));
    ASSERT_TRUE(customer);
    const std::string id = client.value(customer.get(), "Id").text();
    Ref<IDispatch> again = objectOf(client.value(s.get(), "getObjectById", {id}));
    ASSERT_TRUE(again);
    // Two client wrappers stand for one pooled object. Both report 2 as extRefCount, and a name
    // set through one is read through the other.
    EXPECT_NE(again.get(), customer.get());
    EXPECT_EQ(number(customer.get(), "extRefCount"), 2);
    EXPECT_EQ(number(again.get(), "extRefCount"), 2);
    ASSERT_EQ(client.call(again.get(), "setMaster"), S_OK) << server.trace();
    ASSERT_EQ(client.call(again.get(), "setAttribute", {"name", "Baxter"}), S_OK) << server.trace();
    EXPECT_EQ(text(customer.get(), "name"), "Baxter");

    Ref<IDispatch> container = objectOf(client.value(s.get(), "getContainer", {"Order"}));
    ASSERT_TRUE(container);
    const std::string containerId = client.value(container.get(), "Id").text();
    Ref<IDispatch> sameContainer = objectOf(client.value(s.get(), "getContainerById", {containerId}));
    ASSERT_TRUE(sameContainer);
    EXPECT_TRUE(interfaceOf<IVxDataContainer>(sameContainer.get()));
    EXPECT_EQ(number(container.get(), "extRefCount"), 2);
    EXPECT_EQ(number(sameContainer.get(), "extRefCount"), 2);
}

TEST_P(SessionListsTest, MembersOfTheCoreNeedAConnectionAndNewKeysDoNot)
{
    Ref<IDispatch> s = newSession();
    ASSERT_TRUE(s);
    struct Case {
        const char* member;
        // At most one argument per case: the loop passes either none or arguments[0], so a second
        // one would be dropped silently.
        std::vector<Value> arguments;
    };
    const Case cases[] = {
        {"getObjectById", {Value("Customer/C1")}},
        {"getContainerById", {Value("x")}},
        {"getObjectPoolList", {}},
        {"getContainerPoolList", {}},
        {"getConfirmList", {Value(7)}},
        {"getNewObjectList", {Value(-1)}},
        {"retrieveContainerByQuery", {Value("Q1")}},
        {"retrieveContainerByContentIds", {Value("Q1")}},
        {"deleteQuery", {Value("Q1")}},
    };
    for (const Case& c : cases) {
        Value result;
        const HRESULT hr = c.arguments.empty() ? client.call(s.get(), c.member, {}, &result)
                                               : client.call(s.get(), c.member, {c.arguments[0]}, &result);
        EXPECT_EQ(hr, noSession) << c.member;
        EXPECT_EQ(result.object(), nullptr) << c.member;
    }

    // Two keys of one moment: the time, a counter that grows, a random part.
    const std::string first = client.value(s.get(), "getNewKey").text();
    const std::string second = client.value(s.get(), "getNewKey").text();
    for (const std::string& key : {first, second}) {
        ASSERT_EQ(key.size(), 24u) << key;
        for (char c : key) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) != 0) << key;
    }
    // The middle eight of the 24 hex digits are the counter, compared as base 16 numbers: 0000001F
    // and then 00000020 are 31 and 32. The two requests have to follow directly, as a key drawn in
    // between would make the step larger than 1.
    EXPECT_NE(first.substr(8, 8), second.substr(8, 8));
    EXPECT_EQ(std::stoul(second.substr(8, 8), nullptr, 16), std::stoul(first.substr(8, 8), nullptr, 16) + 1);
}

TEST_P(SessionListsTest, PoolListsYieldThePooledObjectsAndContainers)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    std::vector<std::string> read;
    std::vector<Ref<IDispatch>> held;
    for (const char* custno : {"C1", "C2", "C3"}) {
        held.push_back(stored(s.get(), "Customer", "custno", Value(custno)));
        ASSERT_TRUE(held.back());
        read.push_back(client.value(held.back().get(), "Id").text());
    }
    Ref<IDispatch> objects = list(s.get(), "getObjectPoolList");
    ASSERT_TRUE(objects);
    const std::vector<Ref<IDispatch>> pooled = entries(objects.get());
    EXPECT_EQ(static_cast<std::int32_t>(pooled.size()), number(objects.get(), "Count"));
    std::vector<std::string> pooledIds;
    for (const Ref<IDispatch>& entry : pooled) {
        EXPECT_TRUE(interfaceOf<IVxDataObject>(entry.get()));
        pooledIds.push_back(client.value(entry.get(), "Id").text());
    }
    for (const std::string& id : read)
        EXPECT_NE(std::find(pooledIds.begin(), pooledIds.end(), id), pooledIds.end()) << id;

    // A container with purgeOnExit leaves the pool with its last wrapper.
    Ref<IDispatch> kept = objectOf(client.value(s.get(), "getContainer", {"Order"}));
    Ref<IDispatch> purged = objectOf(client.value(s.get(), "getContainer", {"Customer"}));
    ASSERT_TRUE(kept && purged);
    const std::string keptId = client.value(kept.get(), "Id").text();
    const std::string purgedId = client.value(purged.get(), "Id").text();
    ASSERT_EQ(client.put(purged.get(), "purgeOnExit", Value(1)), S_OK);
    // Takes a new list at each call and gives back plain texts, so the list and its wrappers are
    // released on return. A wrapper left over would keep the container with purgeOnExit in the
    // pool when purged is reset.
    const auto containerIds = [&] {
        Ref<IDispatch> containers = list(s.get(), "getContainerPoolList");
        for (const Ref<IDispatch>& entry : entries(containers.get()))
            EXPECT_TRUE(interfaceOf<IVxDataContainer>(entry.get()));
        return ids(containers.get());
    };
    std::vector<std::string> before = containerIds();
    EXPECT_NE(std::find(before.begin(), before.end(), keptId), before.end());
    EXPECT_NE(std::find(before.begin(), before.end(), purgedId), before.end());
    purged.reset();
    std::vector<std::string> after = containerIds();
    EXPECT_NE(std::find(after.begin(), after.end(), keptId), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), purgedId), after.end());
    EXPECT_EQ(after.size() + 1, before.size());
}

TEST_P(SessionListsTest, ConfirmAndNewObjectListsFollowTheMasters)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    insertCustomer(s.get(), "N1");
    insertCustomer(s.get(), "N2");
    // The current master up to here is 7, as the lists below show, so N1 and N2 belong to 7 and N3
    // to 9.
    ASSERT_EQ(client.call(s.get(), "startBwSession", {9, 1}), S_OK);
    insertCustomer(s.get(), "N3");

    EXPECT_EQ(numbers(list(s.get(), "getConfirmList", {7}).get()), (std::vector<std::string>{"N1", "N2"}));
    Ref<IDispatch> every = list(s.get(), "getNewObjectList", {-1});
    // -1 asks for the new objects of all masters; 8, under which nothing was inserted, gives an
    // empty list and no failure. This list is kept for the check after the purge.
    EXPECT_EQ(numbers(every.get()), (std::vector<std::string>{"N1", "N2", "N3"}));
    EXPECT_EQ(number(list(s.get(), "getNewObjectList", {8}).get(), "Count"), 0);
    EXPECT_EQ(number(list(s.get(), "getConfirmList", {8}).get(), "Count"), 0);

    // A master is confirmed while it is the current one.
    ASSERT_EQ(client.call(s.get(), "startBwSession", {7, 1}), S_OK);
    Value changed;
    ASSERT_EQ(client.call(s.get(), "confirm", {7}, &changed), S_OK) << server.trace();
    // The confirm takes N1 and N2 out of the lists. N3 stays, as its master 9 is not confirmed
    // yet.
    EXPECT_EQ(numbers(list(s.get(), "getNewObjectList", {-1}).get()), (std::vector<std::string>{"N3"}));
    EXPECT_EQ(number(list(s.get(), "getConfirmList", {7}).get(), "Count"), 0);

    // The list kept from before holds its entries through the confirm and
    // the purge of what it lists.
    ASSERT_EQ(client.call(s.get(), "startBwSession", {9, 1}), S_OK);
    ASSERT_EQ(client.call(s.get(), "confirm", {9}, &changed), S_OK) << server.trace();
    ASSERT_EQ(client.call(s.get(), "purge"), S_OK);
    // The list is a snapshot from before the first confirm. One taken now would lack the confirmed
    // customers, while this one still reads their numbers, and the rows in the table show that
    // both confirms were stored.
    EXPECT_EQ(numbers(every.get()), (std::vector<std::string>{"N1", "N2", "N3"}));
    EXPECT_EQ(database->queryColumn("SELECT custno FROM customer WHERE custno LIKE 'N%' ORDER BY custno"),
              (std::vector<std::string>{"N1", "N2", "N3"}));
}

TEST_P(SessionListsTest, RefCountIsTheObjectsOwnCountMinusOne)
{
    Ref<IDispatch> s = session();
    ASSERT_TRUE(s);
    Value result;
    EXPECT_EQ(client.call(s.get(), "getRefCount", {Value(static_cast<IDispatch*>(nullptr))}, &result),
              invalidAddress);
    EXPECT_EQ(newestError(s.get()), (Error{"FW:10097", {"getRefCount"}}));

    Ref<IDispatch> object(new Callee({}));
    // Only the client holds it (the argument's own reference aside).
    const auto refCount = [&] {
        const Ref<IVxSession> early = interfaceOf<IVxSession>(s.get());
        std::int32_t value = -1;
        if (client.binding() == Binding::early) {
            EXPECT_EQ(early->getRefCount(object.get(), &value), S_OK);
            return value;
        }
        Value answer;
        VARIANT argument;
        // A plain VARIANT borrows the pointer: no AddRef is made and no VariantClear follows, so
        // building the argument adds nothing to the count being measured.
        argument.vt = VT_DISPATCH;
        argument.pdispVal = object.get();
        EXPECT_EQ(sessiontest::lateCall(s.get(), "getRefCount", DISPATCH_METHOD, {&argument, 1}, &answer.get()),
                  S_OK);
        return answer.number();
    };
    const std::int32_t alone = refCount();
    // Early-bound, the one reference held by object gives 1 - 1 = 0. Late-bound, the call may hold
    // references of its own, so there just the change against this first reading is checked.
    if (client.binding() == Binding::early) {
        EXPECT_EQ(alone, 0);
    }
    // A reference taken by hand raises the answer by 1, early-bound from 0 to 1. The Release has
    // to follow, or the callee would never be freed.
    object->AddRef();
    EXPECT_EQ(refCount(), alone + 1);
    object->Release();
    EXPECT_EQ(refCount(), alone);
}

}  // namespace
}  // namespace clienttest
