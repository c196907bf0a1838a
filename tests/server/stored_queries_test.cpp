// Stored queries as clients use them, late-bound and early-bound on SQLite
// and PostgreSQL: a container's query (or the objects it delivered) stored
// under an id with the master's confirm, rebuilt by another session, and
// deleted again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "server/order_entry_client.h"
#include "server/query_object_client.h"

namespace clienttest {
namespace {

using querytest::boolean;
using querytest::createByProgId;

// The numbers are framework message numbers, which answerOf turns into the HRESULT a client sees.
// The same numbers come back in a session's error statuses as text such as FW:10032, so a test can
// check a failure from both sides.
constexpr HRESULT getObjectFailed = answerOf(10032);
constexpr HRESULT noSession = answerOf(10091);
constexpr HRESULT badSessionValues = answerOf(10093);

// The session in first stores queries and confirms them, and further sessions opened by the tests
// retrieve them. A result read by another session has to come from the database rather than from
// objects first still holds. Each test runs four times, once for every pairing of binding and
// database.
class StoredQueriesTest : public OrderEntryClientTest {
protected:
    void SetUp() override
    {
        OrderEntryClientTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be tested here before a session is opened on a database that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        first = session();
        ASSERT_TRUE(first);
    }

    std::int32_t number(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments = {})
    {
        return client.value(target, member, arguments).number();
    }
    // A container of the class filled with the customers of a city, by
    // name descending.
    Ref<IDispatch> ofCity(IDispatch* on, const char* city, const char* className = "Customer")
    {
        // The container comes from the session given, while the selection and the order are
        // created by ProgId without a session and meet it only in fill. The helper returns a
        // value, so its checks must be EXPECT: an ASSERT needs a void function.
        Ref<IDispatch> made = objectOf(client.value(on, "getContainer", {className}));
        Ref<IDispatch> sel = createByProgId("VxSelection");
        EXPECT_EQ(client.call(sel.get(), "addRestriction", {"city", "=", city}), S_OK);
        Ref<IDispatch> order = createByProgId("VxOrderBy");
        EXPECT_EQ(client.put(order.get(), "OrderByType", Value(3)), S_OK);
        // VARIANT_FALSE asks for the descending order. The pool key checked further down shows it
        // as "name" DESC, and Ghent's customers come as C3, C1.
        EXPECT_EQ(client.call(order.get(), "addOrderingAttribute",
                              {"name", boolean(VARIANT_FALSE), Value::missing()}),
                  S_OK);
        EXPECT_EQ(client.call(made.get(), "fill", {Value(sel.get()), Value(order.get())}), S_OK) << server.trace();
        return made;
    }
    // For Each over a container: the customer numbers.
    std::vector<std::string> numbers(IDispatch* target)
    {
        std::vector<std::string> out;
        Value made;
        EXPECT_EQ(client.call(target, "_NewEnum", {}, &made), S_OK);
        // Anything but a VT_UNKNOWN result becomes a null pointer. The loop is then not entered,
        // and the caller compares against an empty list instead of reading the wrong VARIANT
        // member.
        Ref<IEnumVARIANT> walk =
            interfaceOf<IEnumVARIANT>(made.type() == VT_UNKNOWN ? made.get().punkVal : nullptr);
        // The guard ends the walk after 100 elements, so an enumerator that does not finish gives
        // a failed comparison and not a hanging test. At the normal end Next fetches fewer than
        // the one element asked for and answers something other than S_OK, which breaks out before
        // anything is added.
        for (int guard = 0; walk && guard < 100; ++guard) {
            Value element;
            ULONG fetched = 0;
            if (walk->Next(1, &element.get(), &fetched) != S_OK) break;
            out.push_back(text(element.object(), "custno"));
        }
        return out;
    }
    // Stores the container's query (or its objects) and confirms master 7.
    void store(IDispatch* container, const char* member, const char* id)
    {
        // The store call only puts the records under the session's master, and the confirm writes
        // them. The confirm goes to first, so the container must belong to first as well. A failed
        // ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(client.call(container, member, {id}), S_OK) << server.trace();
        Value changed;
        ASSERT_EQ(client.call(first.get(), "confirm", {7}, &changed), S_OK) << server.trace();
    }
    Ref<IDispatch> retrieved(IDispatch* on, const char* member, const char* id)
    {
        Value made;
        EXPECT_EQ(client.call(on, member, {id}, &made), S_OK) << member << " " << id << server.trace();
        return objectOf(made);
    }
    std::string rows(const std::string& table, const std::string& id)
    {
        // The count comes back as text, which is why callers compare it with "1" or "0".
        return database->queryColumn("SELECT COUNT(*) FROM " + table + " WHERE queryid = '" + id + "'").at(0);
    }

    Ref<IDispatch> first;
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, StoredQueriesTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

TEST_P(StoredQueriesTest, AStoredQueryRebuildsTheContainerOfItsQueryInAnotherSession)
{
    Ref<IDispatch> ghent = ofCity(first.get(), "Ghent");
    ASSERT_EQ(numbers(ghent.get()), (std::vector<std::string>{"C3", "C1"}));
    store(ghent.get(), "storeQuery", "Q1");
    // storeQuery leaves one query record and no content ids. storeContentIds, in the next test,
    // writes both kinds.
    EXPECT_EQ(rows("fwquery", "Q1"), "1");
    EXPECT_EQ(rows("fwcontentid", "Q1"), "0");

    Ref<IDispatch> second = session();
    ASSERT_TRUE(second);
    Ref<IDispatch> back = retrieved(second.get(), "retrieveContainerByQuery", "Q1");
    ASSERT_TRUE(back);
    // The pool key names the class, the selection and the order.
    const std::string key = client.value(back.get(), "Id").text();
    // rfind with start position 0 can match only at the front, so this checks that the key starts
    // with the class name and its \x01 separator.
    EXPECT_EQ(key.rfind("Customer\x01", 0), 0u) << key;
    EXPECT_NE(key.find("'Ghent'"), std::string::npos) << key;
    EXPECT_NE(key.find("\"name\" DESC"), std::string::npos) << key;
    EXPECT_EQ(numbers(back.get()), (std::vector<std::string>{"C3", "C1"}));

    // The same call again: a second wrapper on the one pooled container.
    Ref<IDispatch> again = retrieved(second.get(), "retrieveContainerByQuery", "Q1");
    ASSERT_TRUE(again);
    EXPECT_EQ(client.value(again.get(), "Id").text(), client.value(back.get(), "Id").text());
    // The count is 2 because back and again are both still alive. Releasing either of them before
    // this line would change it.
    EXPECT_EQ(number(back.get(), "extRefCount"), 2);

    // The query, not its objects: a row added since is in it.
    database->exec("INSERT INTO customer (custno, name, city) VALUES ('C7', 'Cole', 'Ghent')");
    // The second session still holds the container in its pool under the same key, so a new
    // session is needed to run the query again. Cole sorts ahead of Brown in descending order,
    // which puts C7 in front of C3 and C1.
    Ref<IDispatch> third = session();
    ASSERT_TRUE(third);
    EXPECT_EQ(numbers(retrieved(third.get(), "retrieveContainerByQuery", "Q1").get()),
              (std::vector<std::string>{"C7", "C3", "C1"}));
    // By its content ids the query has none.
    Ref<IDispatch> empty = retrieved(third.get(), "retrieveContainerByContentIds", "Q1");
    ASSERT_TRUE(empty);
    // This is a success with no objects, since the query record exists. An unknown id, or stored
    // objects that have since been deleted, fail with 10032 instead.
    EXPECT_EQ(number(empty.get(), "Count"), 0);
}

TEST_P(StoredQueriesTest, StoredContentIdsGiveExactlyTheStoredObjectsWhileTheyExist)
{
    Ref<IDispatch> ghent = ofCity(first.get(), "Ghent");
    store(ghent.get(), "storeContentIds", "Q2");
    EXPECT_EQ(rows("fwcontentid", "Q2"), "2");
    // C7 matches the stored selection but was added after the ids were stored. Its absence below
    // shows that the retrieval goes by the ids and does not run the query again.
    database->exec("INSERT INTO customer (custno, name, city) VALUES ('C7', 'Cole', 'Ghent')");

    Ref<IDispatch> second = session();
    ASSERT_TRUE(second);
    Ref<IDispatch> back = retrieved(second.get(), "retrieveContainerByContentIds", "Q2");
    ASSERT_TRUE(back);
    EXPECT_EQ(numbers(back.get()), (std::vector<std::string>{"C3", "C1"}));
    back.reset();

    // Both stored objects gone: one 10032 for each and the one the
    // retrieval fails with, and no container.
    database->exec("DELETE FROM customer WHERE custno IN ('C1', 'C3')");
    Ref<IDispatch> third = session();
    ASSERT_TRUE(third);
    Value none;
    EXPECT_EQ(client.call(third.get(), "retrieveContainerByContentIds", {"Q2"}, &none), getObjectFailed);
    EXPECT_EQ(none.object(), nullptr);
    const std::vector<ErrorStatus> seen = statuses(third.get());
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), ErrorStatus{"FW:10032", {}}), 3) << testing::PrintToString(seen);

    // An empty container stores no content id.
    Ref<IDispatch> nowhere = ofCity(first.get(), "Nowhere");
    store(nowhere.get(), "storeContentIds", "Q3");
    // The query record is written even without content ids, so an empty result can still be told
    // from an id that was not stored.
    EXPECT_EQ(rows("fwquery", "Q3"), "1");
    EXPECT_EQ(rows("fwcontentid", "Q3"), "0");
}

TEST_P(StoredQueriesTest, AStoredQueryOfViewsIsRetrievedByItsContentIds)
{
    Ref<IDispatch> views = ofCity(first.get(), "Ghent", "CustomerView");
    ASSERT_EQ(numbers(views.get()), (std::vector<std::string>{"C3", "C1"}));
    store(views.get(), "storeContentIds", "V1");
    // A view's content id names the view and the root class of its objects.
    EXPECT_EQ(database->queryColumn("SELECT contentid FROM fwcontentid WHERE queryid = 'V1' ORDER BY "
                                    "indexincontainer"),
              (std::vector<std::string>{"CustomerView\x01" "Customer\x01" "C3", "CustomerView\x01" "Customer\x01" "C1"}));

    Ref<IDispatch> second = session();
    ASSERT_TRUE(second);
    Ref<IDispatch> back = retrieved(second.get(), "retrieveContainerByContentIds", "V1");
    ASSERT_TRUE(back);
    EXPECT_EQ(numbers(back.get()), (std::vector<std::string>{"C3", "C1"}));
    Ref<IDispatch> firstView = objectOf(client.value(back.get(), "firstObject"));
    ASSERT_TRUE(firstView);
    // The object type must match that of the stored container's first view, so a retrieval that
    // delivered plain Customer objects with the right numbers would not pass.
    EXPECT_EQ(client.value(firstView.get(), "ObjectType").text(),
              client.value(objectOf(client.value(views.get(), "firstObject")).get(), "ObjectType").text());
}

TEST_P(StoredQueriesTest, IdsTheStoreCannotHoldAndSessionsWithoutCoreAreRefused)
{
    Ref<IDispatch> ghent = ofCity(first.get(), "Ghent");
    // No query has been stored at this point. SIXSIX is an id the record refuses and NONE is
    // simply unknown, yet reading or deleting by either gives the same answer and no object.
    for (const char* member : {"retrieveContainerByQuery", "retrieveContainerByContentIds", "deleteQuery"}) {
        Value none;
        EXPECT_EQ(client.call(first.get(), member, {"SIXSIX"}, &none), getObjectFailed) << member;
        EXPECT_EQ(client.call(first.get(), member, {"NONE"}, &none), getObjectFailed) << member;
        EXPECT_EQ(none.object(), nullptr);
    }
    // An id its record refuses fails the store with the newest status, and
    // nothing waits for the confirm.
    const HRESULT refused = client.call(ghent.get(), "storeContentIds", {"SIXSIX"});
    EXPECT_TRUE(FAILED(refused));
    const Error why = newestError(first.get());
    ASSERT_EQ(why.id.substr(0, 3), "FW:");
    // The status id is FW: followed by the message number, so dropping three characters and
    // converting the rest gives the HRESULT to expect: FW:10032 would become answerOf(10032). The
    // test ties the two together without fixing which message it is.
    EXPECT_EQ(refused, answerOf(static_cast<std::uint32_t>(std::stoul(why.id.substr(3)))));
    Value changed;
    // The confirm itself must succeed and leave both tables empty. A query record left waiting by
    // the refused store would be written here and show up in the counts.
    ASSERT_EQ(client.call(first.get(), "confirm", {7}, &changed), S_OK) << server.trace();
    EXPECT_EQ(database->queryColumn("SELECT COUNT(*) FROM fwquery").at(0), "0");
    EXPECT_EQ(database->queryColumn("SELECT COUNT(*) FROM fwcontentid").at(0), "0");
    // newSession gives a session that is not connected, so the three methods answer 10091 before
    // the id matters.
    Ref<IDispatch> unconnected = newSession();
    for (const char* member : {"retrieveContainerByQuery", "retrieveContainerByContentIds", "deleteQuery"})
        EXPECT_EQ(client.call(unconnected.get(), member, {"Q1"}), noSession) << member;
}

TEST_P(StoredQueriesTest, DeletingAQueryMarksItsRecordsUnderTheCurrentMaster)
{
    Ref<IDispatch> ghent = ofCity(first.get(), "Ghent");
    store(ghent.get(), "storeQuery", "Q1");
    // An order-by part 2 without a part 1 stays.
    database->exec("INSERT INTO fworderby (queryid, partno, orderbypart) VALUES ('Q1', 2, 'stray')");

    // Without a current master there is nothing to put the deletion under, and deleteQuery answers
    // 10093. The confirm after startBwSession then proves that the refused call marked nothing:
    // the query row is still there.
    ASSERT_EQ(client.call(first.get(), "stopBwSession"), S_OK);
    EXPECT_EQ(client.call(first.get(), "deleteQuery", {"Q1"}), badSessionValues);
    ASSERT_EQ(client.call(first.get(), "startBwSession", {7, 1}), S_OK);
    Value changed;
    ASSERT_EQ(client.call(first.get(), "confirm", {7}, &changed), S_OK) << server.trace();
    EXPECT_EQ(rows("fwquery", "Q1"), "1");

    ASSERT_EQ(client.call(first.get(), "deleteQuery", {"Q1"}), S_OK) << server.trace();
    // deleteQuery only marks the records. The row stays in the table until the master is confirmed
    // further down.
    EXPECT_EQ(rows("fwquery", "Q1"), "1");
    // Under the master: the query record, order-by part 0 and selection
    // part 0, not part 2.
    Value marked;
    ASSERT_EQ(client.call(first.get(), "getConfirmList", {7}, &marked), S_OK);
    std::vector<std::string> classes;
    // Item counts from 0, so the last index is Count - 1.
    for (std::int32_t at = 0; at < number(marked.object(), "Count"); ++at) {
        Ref<IDispatch> record = objectOf(client.value(marked.object(), "Item", {at}));
        const std::string id = client.value(record.get(), "Id").text();
        classes.push_back(id);
    }
    // Sorting makes the comparison independent of the order in which the list delivers its
    // records.
    std::sort(classes.begin(), classes.end());
    EXPECT_EQ(classes, (std::vector<std::string>{"NFwContainerResult\x01Q1", "NFwOrderBy\x01Q1\x01" "0",
                                                 "NFwSelection\x01Q1\x01" "0"}));
    ASSERT_EQ(client.call(first.get(), "confirm", {7}, &changed), S_OK) << server.trace();
    EXPECT_EQ(rows("fwquery", "Q1"), "0");
    EXPECT_EQ(rows("fwselection", "Q1"), "0");
    // The order-by parts are embedded in the query record: its delete takes
    // the stray part with it.
    EXPECT_EQ(rows("fworderby", "Q1"), "0");

    // A session that has not seen the query has to go to the database for it, and there it is
    // gone.
    Ref<IDispatch> second = session();
    ASSERT_TRUE(second);
    Value none;
    EXPECT_EQ(client.call(second.get(), "retrieveContainerByQuery", {"Q1"}, &none), getObjectFailed);
    EXPECT_EQ(none.object(), nullptr);
}

}  // namespace
}  // namespace clienttest
