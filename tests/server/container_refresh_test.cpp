// How the container object follows its session (refresh and its state,
// reflected inserts and pool changes, the insert check), its move to
// another subsidiary, and its run-time properties, late-bound and
// early-bound, on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/container_client.h"

namespace clienttest {
namespace {

// Drives a container object through a live session and checks how it keeps up with changes made
// around it. A test usually fills a container from a selection and an order-by, changes something
// through the database connection, the session or the container itself, and then reads positions
// or enumerates to see what arrived. Reading matters to the outcome: a filled or refreshed
// container only reports that it is to be refreshed, and the next read brings the rows in. Tests
// that leave uncommitted objects in the session's pool end with a cancel of business-layer session
// 7, the one the fixture started.
constexpr HRESULT insertRefused = answerOf(10034);
// The numbers reappear in the texts of failure(): a call answering answerOf(10024) leaves a status
// whose id is FW:10024.
constexpr HRESULT propertyDefined = answerOf(10024);
constexpr HRESULT badVariantType = answerOf(10096);
constexpr HRESULT improperDomain = answerOf(10130);
constexpr HRESULT badProperty = answerOf(10131);

using Texts = std::vector<std::string>;

// The inherited SetUp stores customers C1 to C5 and opens the session, so a test can rely on C1 at
// position 0 once it orders by custno. The helpers go through client, which lets one test body
// serve both bindings.
class ContainerRefreshTest : public ContainerClientTest {
protected:
    // The value comes back as the result while the position actually read is written through the
    // reference, which has to be passed but is dropped here. The call also makes a container
    // waiting for a refresh read its rows, so it changes what toBeRefreshed answers next.
    std::string nameAt(IDispatch* target, std::int32_t position)
    {
        std::int32_t real = -1;
        Value value;
        EXPECT_EQ(client.call(target, "getAttributeAt", {"name", Value(position), byRefLong(&real)}, &value), S_OK)
            << server.trace();
        return value.text();
    }
    // A COM boolean read as a number: -1 is true and 0 is false.
    std::int32_t toBeRefreshed(IDispatch* target) { return number(target, "toBeRefreshed"); }
    // The customers a container delivers, sorted.
    Texts sorted(IDispatch* target)
    {
        // Delivery comes from the enumerator; sorting afterwards keeps the checks independent of
        // where a container places objects it took in later.
        Texts numbers = forEach(target);
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    // A new customer entered into the session's pool as an insert.
    Ref<IDispatch> inserted(const char* number, const char* city = "Bonn")
    {
        // The insert enters the customer in the session but does not commit it, so a plain SELECT
        // would not find it before a confirm. The city is set first because a selection by city
        // has to be able to judge the object.
        Ref<IDispatch> customer = newCustomer(number, "New");
        EXPECT_EQ(client.call(customer.get(), "setAttribute", {"city", city}), S_OK);
        EXPECT_EQ(client.call(customer.get(), "insert"), S_OK) << server.trace();
        return customer;
    }
    Ref<IDispatch> inCity(const char* city)
    {
        Ref<IDispatch> sel = selection({{"city", "=", Value(city)}});
        Ref<IDispatch> order = orderBy("custno");
        return filled(sel.get(), order.get());
    }
    // Pass the expected answer to check a refusal; the value handed back then has no meaning.
    Value property(IDispatch* target, const char* name, HRESULT expected = S_OK)
    {
        Value value;
        EXPECT_EQ(client.call(target, "getProperty", {name}, &value), expected) << name;
        return value;
    }
};

// Two bindings times two databases make four runs of each test.
INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ContainerRefreshTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// ---- Refresh ----

TEST_P(ContainerRefreshTest, RefreshReadsAnotherConnectionsCommittedChange)
{
    Ref<IDispatch> target = byNumber();
    // Filling has not read the rows yet; the first nameAt does, and the state drops to 0.
    EXPECT_EQ(toBeRefreshed(target.get()), -1);
    EXPECT_EQ(nameAt(target.get(), 1), "Stone");
    EXPECT_EQ(toBeRefreshed(target.get()), 0);

    // This goes through the test's own connection, past the session, so the container hears
    // nothing of it and goes on answering Stone from what it has read.
    database->exec("UPDATE customer SET name = 'Stern' WHERE custno = 'C2'");
    EXPECT_EQ(nameAt(target.get(), 1), "Stone");
    EXPECT_EQ(toBeRefreshed(target.get()), 0);
    ASSERT_EQ(client.call(target.get(), "refresh"), S_OK) << server.trace();
    // refresh itself only sets the state back; the new name is fetched by the read that follows.
    EXPECT_EQ(toBeRefreshed(target.get()), -1);
    EXPECT_EQ(nameAt(target.get(), 1), "Stern");
    EXPECT_EQ(toBeRefreshed(target.get()), 0);
}

// A container whose transaction behaviour is volatile follows the session's
// confirm: it reads again after it.
TEST_P(ContainerRefreshTest, UndeleteRefillAndAFollowedConfirmMakeTheContainerReadAgain)
{
    Ref<IDispatch> target = byNumber();
    ASSERT_EQ(client.put(target.get(), "transactionBehavior", Value(2)), S_OK);
    // Each round starts with a read, which clears the state the previous member set; without it
    // the -1 at the end of a round would prove nothing. The confirm round comes last because it
    // alone changes a row, and it changes the city, so position 0 stays Smith throughout.
    for (const char* member : {"undelete", "refill", "confirm"}) {
        EXPECT_EQ(nameAt(target.get(), 0), "Smith") << member;
        EXPECT_EQ(toBeRefreshed(target.get()), 0) << member;
        if (std::string(member) == "confirm") {
            Value first;
            ASSERT_EQ(item(target.get(), Value(0), first), S_OK);
            // The object is made a master before its attribute is changed, giving the confirm a
            // real change to write.
            ASSERT_EQ(client.call(first.object(), "setMaster"), S_OK);
            ASSERT_EQ(client.call(first.object(), "setAttribute", {"city", "Kiel"}), S_OK);
            ASSERT_EQ(client.call(session.get(), "confirm", {Value(7)}), S_OK) << server.trace();
        } else {
            ASSERT_EQ(client.call(target.get(), member), S_OK) << member;
        }
        EXPECT_EQ(toBeRefreshed(target.get()), -1) << member;
    }
    // Read with a plain SELECT, so the confirm is seen to have reached the table and not just the
    // pool.
    EXPECT_EQ(plain(" WHERE custno = 'C1'", "city"), Texts{"Kiel"});
}

// ---- Inserts and pool changes ----

TEST_P(ContainerRefreshTest, ReflectingInsertsTakesInTheSessionsInsertsBeforeAndAfter)
{
    // C0 is in the session before the container exists, C6 comes after; together they cover both
    // directions of following inserts.
    Ref<IDispatch> earlier = inserted("C0");
    Ref<IDispatch> target = byNumber();
    EXPECT_EQ(number(target.get(), "reflectInserts"), 0);
    EXPECT_EQ(sorted(target.get()), (Texts{"C1", "C2", "C3", "C4", "C5"}));
    // Switching it on is enough to bring in C0, with no refill between the two checks.
    ASSERT_EQ(client.put(target.get(), "reflectInserts", boolean(1)), S_OK);
    EXPECT_EQ(number(target.get(), "reflectInserts"), -1);
    EXPECT_EQ(sorted(target.get()), (Texts{"C0", "C1", "C2", "C3", "C4", "C5"}));
    Ref<IDispatch> later = inserted("C6");
    EXPECT_EQ(sorted(target.get()), (Texts{"C0", "C1", "C2", "C3", "C4", "C5", "C6"}));
    // Switching it off takes nothing out.
    ASSERT_EQ(client.put(target.get(), "reflectInserts", boolean(0)), S_OK);
    EXPECT_EQ(number(target.get(), "reflectInserts"), 0);
    // Five stored customers plus C0 and C6.
    EXPECT_EQ(number(target.get(), "Count"), 7);
    ASSERT_EQ(client.call(session.get(), "cancel", {Value(7)}), S_OK);
}

TEST_P(ContainerRefreshTest, ReflectPoolChangesFollowsChangedObjectsInAndOut)
{
    // This second container only supplies the objects: ordered by custno, positions 0 and 1 are C1
    // and C2. Changing them there changes what the Bonn container is later compared against.
    Ref<IDispatch> everyone = byNumber();
    Ref<IDispatch> bonn = inCity("Bonn");
    // Enumerating here makes the Bonn container read its rows before the changes, so the later
    // result cannot come from a first read.
    EXPECT_EQ(sorted(bonn.get()), (Texts{"C1", "C3"}));
    Value smith;
    Value stone;
    ASSERT_EQ(item(everyone.get(), Value(0), smith), S_OK);
    ASSERT_EQ(item(everyone.get(), Value(1), stone), S_OK);
    // Pointers spare copying the values into the list. Smith moves out of Bonn and Stone moves in,
    // one change for each direction.
    for (const auto& [object, city] : {std::pair{&smith, "Kiel"}, std::pair{&stone, "Bonn"}}) {
        ASSERT_EQ(client.call(object->object(), "setMaster"), S_OK);
        ASSERT_EQ(client.call(object->object(), "setAttribute", {"city", city}), S_OK) << server.trace();
    }
    // Nothing has been confirmed, so the table still has C1 in Bonn and C2 in Ulm. The result C2,
    // C3 can therefore come only from the changed objects in the pool.
    ASSERT_EQ(client.call(bonn.get(), "reflectPoolChanges"), S_OK) << server.trace();
    EXPECT_EQ(sorted(bonn.get()), (Texts{"C2", "C3"}));
    ASSERT_EQ(client.call(session.get(), "cancel", {Value(7)}), S_OK);
}

TEST_P(ContainerRefreshTest, InsertCheckRefusesAnObjectOutsideTheQuery)
{
    Ref<IDispatch> bonn = inCity("Bonn");
    EXPECT_EQ(number(bonn.get(), "insertCheck"), 0);
    ASSERT_EQ(client.put(bonn.get(), "insertCheck", boolean(1)), S_OK);
    EXPECT_EQ(number(bonn.get(), "insertCheck"), -1);
    Ref<IDispatch> stranger = newCustomer("C8", "Far");
    ASSERT_EQ(client.call(stranger.get(), "setAttribute", {"city", "Ulm"}), S_OK);
    // Position 0 is a good one, so the refusal is about the object: its city is Ulm and the
    // container's selection asks for Bonn.
    EXPECT_EQ(client.call(bonn.get(), "insertAt", {Value(0), Value(stranger.get())}), insertRefused);
    // The parameters are the container's class and the refused object as class and key.
    EXPECT_EQ(failure(), (Texts{"FW:10034", "Customer", "Customer/C8"}));
    // A refused insert leaves the two customers C1 and C3 as they were.
    EXPECT_EQ(number(bonn.get(), "Count"), 2);
    Ref<IDispatch> local = newCustomer("C9", "Near");
    ASSERT_EQ(client.call(local.get(), "setAttribute", {"city", "Bonn"}), S_OK);
    EXPECT_EQ(client.call(bonn.get(), "insertAt", {Value(0), Value(local.get())}), S_OK) << server.trace();

    ASSERT_EQ(client.put(bonn.get(), "insertCheck", boolean(0)), S_OK);
    // The same object at the same position now goes in, which ties the earlier refusal to the
    // check alone. The container ends with C1 and C3 from the table and C8 and C9 from the
    // inserts.
    EXPECT_EQ(client.call(bonn.get(), "insertAt", {Value(0), Value(stranger.get())}), S_OK) << server.trace();
    EXPECT_EQ(sorted(bonn.get()), (Texts{"C1", "C3", "C8", "C9"}));
    ASSERT_EQ(client.call(session.get(), "cancel", {Value(7)}), S_OK);
}

// ---- Subsidiary ----

TEST_P(ContainerRefreshTest, TheSameSubsidiaryKeepsTheContainer)
{
    Ref<IDispatch> target = byNumber();
    // Equal selections and order-bys lead to one pooled container, so this second holder accounts
    // for the extRefCount of 2. A move would have given the first one a new Id and left the count
    // at 1.
    Ref<IDispatch> second = byNumber();
    const std::string id = client.value(target.get(), "Id").text();
    const std::string subsidiary = client.value(target.get(), "SubsidiaryId").text();
    ASSERT_EQ(client.put(target.get(), "SubsidiaryId", Value(subsidiary)), S_OK);
    EXPECT_EQ(client.value(target.get(), "Id").text(), id);
    EXPECT_EQ(number(target.get(), "extRefCount"), 2);
}

TEST_P(ContainerRefreshTest, AnotherSubsidiaryGivesItsRowsAndGroup)
{
    // One office for 001 and two for 002, in different groups, so both the number of rows and the
    // group tell which subsidiary was read.
    database->exec(
        "INSERT INTO office (officeno, subsidiarygroupid, subsidiaryid, city) VALUES (1, 'G02', '001', 'Bonn'), "
        "(2, 'G03', '002', 'Ulm'), (3, 'G03', '002', 'Kiel')");
    // Set before the container is made. The selection has no restriction of its own, so it is the
    // subsidiary that narrows the result to office 1.
    ASSERT_EQ(client.put(session.get(), "SubsidiaryId", Value("001")), S_OK);
    Ref<IDispatch> sel = selection();
    Ref<IDispatch> order = orderBy("officeno");
    Ref<IDispatch> offices = filled(sel.get(), order.get(), "Office");
    // Both settings are switched on before the move so that the checks after it can find them
    // again.
    ASSERT_EQ(client.put(offices.get(), "purgeOnExit", boolean(1)), S_OK);
    ASSERT_EQ(client.put(offices.get(), "insertCheck", boolean(1)), S_OK);
    EXPECT_EQ(client.value(offices.get(), "SubsidiaryId").text(), "001");
    EXPECT_EQ(forEach(offices.get(), "officeno"), (Texts{"1"}));
    const std::string before = client.value(offices.get(), "Id").text();

    // The client keeps the same object, yet its Id differs afterwards: it now stands for another
    // container.
    ASSERT_EQ(client.put(offices.get(), "SubsidiaryId", Value("002")), S_OK) << server.trace();
    EXPECT_EQ(client.value(offices.get(), "SubsidiaryId").text(), "002");
    EXPECT_NE(client.value(offices.get(), "Id").text(), before);
    EXPECT_EQ(forEach(offices.get(), "officeno"), (Texts{"2", "3"}));
    // Only the subsidiary was given; the group G03 follows from it.
    EXPECT_EQ(forEach(offices.get(), "subsidiarygroupid"), (Texts{"G03", "G03"}));
    // The settings and the cached query go along.
    EXPECT_EQ(number(offices.get(), "purgeOnExit"), -1);
    EXPECT_EQ(number(offices.get(), "insertCheck"), -1);
    // The client's object is the one outside holder of the container it moved to.
    EXPECT_EQ(number(offices.get(), "extRefCount"), 1);
    Value shared;
    ASSERT_EQ(client.call(offices.get(), "getOrderBy", {}, &shared), S_OK);
    // The one attribute is officeno, from the order-by given to fill.
    EXPECT_EQ(number(shared.object(), "getAttributeCount"), 1);

    // An empty text is the session's own subsidiary.
    ASSERT_EQ(client.put(offices.get(), "SubsidiaryId", Value("")), S_OK) << server.trace();
    EXPECT_EQ(client.value(offices.get(), "SubsidiaryId").text(), "");
}

TEST_P(ContainerRefreshTest, AnEmptyContainerMovesToANewPrivateOneWithTheSessionsInserts)
{
    Ref<IDispatch> added = inserted("C0");
    Ref<IDispatch> empty = container();
    // A second unfilled container, there to show that the move does not end up sharing this one.
    Ref<IDispatch> other = container();
    const std::string id = client.value(empty.get(), "Id").text();
    ASSERT_EQ(client.put(empty.get(), "reflectInserts", boolean(1)), S_OK);
    // Without a fill there are no rows from the table; the one object is the session's insert C0.
    EXPECT_EQ(number(empty.get(), "Count"), 1);
    ASSERT_EQ(client.put(empty.get(), "SubsidiaryId", Value("001")), S_OK) << server.trace();
    const std::string moved = client.value(empty.get(), "Id").text();
    EXPECT_NE(moved, id);
    EXPECT_NE(moved, client.value(other.get(), "Id").text());
    EXPECT_EQ(number(empty.get(), "reflectInserts"), -1);
    // C0 is delivered again after the move, so the new container took in the session's inserts
    // along with the setting.
    EXPECT_EQ(forEach(empty.get()), (Texts{"C0"}));
    EXPECT_EQ(number(empty.get(), "extRefCount"), 1);
    ASSERT_EQ(client.call(session.get(), "cancel", {Value(7)}), S_OK);
}

// ---- Run-time properties ----

TEST_P(ContainerRefreshTest, PropertiesAreTypedByTheirDomain)
{
    Ref<IDispatch> target = byNumber();
    // One row per refused call: the member, its one or two arguments, the answer, and the status
    // id with its parameters.
    struct Refusal {
        const char* member;
        std::vector<const char*> arguments;
        HRESULT answer;
        Texts failure;
    };
    // These three come before the table of refusals, whose first row needs note to be defined
    // already.
    ASSERT_EQ(client.call(target.get(), "addProperty", {"note", "PDomUser"}), S_OK) << server.trace();
    ASSERT_EQ(client.call(target.get(), "addProperty", {"count", "PDomInt32"}), S_OK) << server.trace();
    ASSERT_EQ(client.call(target.get(), "addProperty", {"amount", "Price"}), S_OK) << server.trace();
    const Refusal refusals[] = {
        {"addProperty", {"note", "PDomUser"}, propertyDefined, {"FW:10024", "note"}},
        {"addProperty", {"scan", "PDomBlob"}, improperDomain, {"FW:10130", "PDomBlob"}},
        {"addProperty", {"abstract", "PDomChar"}, improperDomain, {"FW:10130", "PDomChar"}},
        {"addProperty", {"odd", "NoSuchDomain"}, improperDomain, {"FW:10130", "NoSuchDomain"}},
        {"getProperty", {"nosuch"}, badProperty, {"FW:10131", "nosuch"}},
        {"dropProperty", {"nosuch"}, badProperty, {"FW:10131", "nosuch"}},
    };
    for (const Refusal& r : refusals) {
        Value ignored;
        // The arguments go in as a braced list, whose length is fixed when compiling, so the two
        // lengths are written out separately.
        const HRESULT hr = r.arguments.size() == 2
                               ? client.call(target.get(), r.member, {r.arguments[0], r.arguments[1]}, &ignored)
                               : client.call(target.get(), r.member, {r.arguments[0]}, &ignored);
        EXPECT_EQ(hr, r.answer) << r.member << " " << r.arguments[0];
        // Asked for straight after the call, while the status it left is the current one.
        EXPECT_EQ(failure(), r.failure) << r.member << " " << r.arguments[0];
    }
    // A property that was added but not yet set is Null, not Empty.
    EXPECT_EQ(shown(property(target.get(), "note")), "Null");

    ASSERT_EQ(client.call(target.get(), "setProperty", {"note", "kept "}), S_OK);
    // The trailing blank of "kept " is gone when the text is read back.
    EXPECT_EQ(shown(property(target.get(), "note")), "Text kept");
    // Built by hand to get the type VT_DATE; what counts is the type, which a text property
    // refuses.
    Value date;
    date.get().vt = VT_DATE;
    date.get().date = 45000;
    EXPECT_EQ(client.call(target.get(), "setProperty", {"note", date}), badVariantType);
    EXPECT_EQ(failure(), (Texts{"FW:10096", "note", "Customer"}));
    EXPECT_EQ(shown(property(target.get(), "note")), "Text kept");
    // Null is accepted whatever the domain's type would ask of a value, and clears the text.
    ASSERT_EQ(client.call(target.get(), "setProperty", {"note", Value::null()}), S_OK);
    EXPECT_EQ(shown(property(target.get(), "note")), "Null");

    ASSERT_EQ(client.call(target.get(), "setProperty", {"count", Value(5)}), S_OK);
    EXPECT_EQ(shown(property(target.get(), "count")), "I4 5");
    // Any failure will do here; what the test fixes is that the 5 survives it.
    EXPECT_NE(client.call(target.get(), "setProperty", {"count", "five"}), S_OK);
    EXPECT_EQ(shown(property(target.get(), "count")), "I4 5");

    ASSERT_EQ(client.call(target.get(), "setProperty", {"amount", "1.25"}), S_OK);
    // The text became a decimal object, and shown reads it back through its toString.
    EXPECT_EQ(shown(property(target.get(), "amount")), "Decimal 1.25");

    ASSERT_EQ(client.call(target.get(), "dropProperty", {"count"}), S_OK);
    property(target.get(), "count", badProperty);
}

TEST_P(ContainerRefreshTest, PropertiesBelongToThePooledContainer)
{
    Ref<IDispatch> first = byNumber();
    Ref<IDispatch> second = byNumber();
    // The premise of the test: equal queries give both clients the same container. If this fails,
    // the check at the end says nothing.
    ASSERT_EQ(client.value(first.get(), "Id").text(), client.value(second.get(), "Id").text());
    ASSERT_EQ(client.call(first.get(), "addProperty", {"note", "PDomUser"}), S_OK);
    ASSERT_EQ(client.call(first.get(), "setProperty", {"note", "shared"}), S_OK);
    EXPECT_EQ(shown(property(second.get(), "note")), "Text shared");
}

}  // namespace
}  // namespace clienttest
