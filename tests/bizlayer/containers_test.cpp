// The container of a base: filled from a selection, an order-by and a query
// text, its sizes, chunk size and aggregates, removing at a position, and
// the replacing members refused on a container reference.
#include "container_support.h"

namespace {

using namespace qyx::test;

// Adds nothing to OrdersBases; it gives the tests a suite name of their own, to which the
// instantiation at the end binds the databases.
class Containers : public OrdersBases {};

// Wraps the pointer without AddRef, so the VARIANT owns nothing. The caller's ObjectRef must stay
// alive during the call, and the result must not be cleared.
VARIANT objectArg(IDispatch* object)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

TEST_P(Containers, FillTakesTheBasesOrderingAndTheGivenSelection)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    Bstr name("name");
    VARIANT_BOOL ascend = VARIANT_TRUE;
    ASSERT_EQ(base.addOrderingAttribute(name.address(), &ascend), S_OK);
    const ObjectRef<IDispatch> notBlocked = selection("Customer", "blocked", "=", "0");
    ASSERT_EQ(base.fill(objectArg(notBlocked.get()), VariantValue::missing().get(), VariantValue::missing().get()), S_OK)
        << server->trace();
    // The result proves both inputs: O'Brien is blocked and drops out through the selection, and
    // Adler comes before Mayer through the ordering attribute, the reverse of their seed order.
    EXPECT_EQ(column(base, "name"), (std::vector<std::string>{"Adler", "Mayer"}));

    // Without a selection the object server refuses the fill.
    const auto other = top<orders::Customer>();
    const std::size_t before = stackedNumbers().size();
    // The mask clears the top bit, which marks an HRESULT as failed, and leaves the message
    // number: 0x80002768 becomes 0x2768, which is 10088.
    EXPECT_EQ(numberOf(baseOf(*other).fill(VariantValue::missing().get(), VariantValue::missing().get(),
                                           VariantValue::missing().get())) &
                  0x7FFFFFFF,
              10088);
    EXPECT_GT(stackedNumbers().size(), before);
    // The refused fill leaves no container behind, not even an empty one, which would count 0.
    EXPECT_EQ(containerCount(baseOf(*other)), -1);
}

TEST_P(Containers, DoSelectSelectsIntoTheContainerTheBaseHas)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    Bstr all("id > 0");
    ASSERT_EQ(base.doSelect(all.address()), S_OK) << server->trace();
    EXPECT_EQ(column(base, "name"), (std::vector<std::string>{"Mayer", "Adler", "O'Brien"}));
    ObjectRef<IDispatch> first;
    base.get_myBdDataContainer(first.out());

    Bstr query("blocked = '0' ORDER BY name DESC");
    ASSERT_EQ(base.doSelect(query.address()), S_OK) << server->trace();
    ObjectRef<IDispatch> second;
    base.get_myBdDataContainer(second.out());
    // Holding first keeps the old container alive, so equal pointers mean the same object and not
    // a new one at a reused address. Code that keeps a container across doSelect therefore sees
    // its contents change.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(column(base, "name"), (std::vector<std::string>{"Mayer", "Adler"}));

    // An attribute the class lacks: the object server's message, moved onto
    // the error stack.
    Bstr wrong("nosuchattribute = 1");
    const HRESULT hr = base.doSelect(wrong.address());
    EXPECT_TRUE(FAILED(hr));
    const std::vector<std::int32_t> numbers = stackedNumbers();
    ASSERT_FALSE(numbers.empty());
    // The newest stack entry has to carry the number that the call returned, once the failure bit
    // is cleared. The checks after it fix only the range, 10000 to 10999, and not the exact
    // message.
    EXPECT_EQ(numbers.back(), numberOf(hr) & 0x7FFFFFFF);
    EXPECT_GE(numbers.back(), 10000);
    EXPECT_LT(numbers.back(), 11000);
}

TEST_P(Containers, AggregatesOverAnOrdersLines)
{
    const auto order = top<orders::Order>();
    const auto lines = follower<orders::OrderLine>(*order, "Order", "lines");
    // The lines base was made before the order had an object; attaching order 1 gives it the two
    // lines that the aggregates below work on.
    attach(*order->base(), stored("Order", "id", VariantValue::number(1)).get());
    BmBaseClass& base = baseOf(*lines);
    Bstr price("price");
    VariantValue sum, avg, max, min;
    ASSERT_EQ(base.getSum(price.address(), sum.out()), S_OK) << server->trace();
    ASSERT_EQ(sum.type(), VT_R8);
    // The two prices are 39.9 and 7.5, so the sum is 47.4 and the average 47.4 / 2 = 23.7. Both
    // come back as doubles, hence the tolerance.
    EXPECT_NEAR(sum.get().dblVal, 47.4, 1e-9);
    ASSERT_EQ(base.getAvg(price.address(), avg.out()), S_OK);
    ASSERT_EQ(avg.type(), VT_R8);
    EXPECT_NEAR(avg.get().dblVal, 23.7, 1e-9);
    ASSERT_EQ(base.getMax(price.address(), max.out()), S_OK);
    ASSERT_EQ(base.getMin(price.address(), min.out()), S_OK);
    // Decimals keep their own form.
    ASSERT_EQ(max.type(), VT_DISPATCH);
    ASSERT_EQ(min.type(), VT_DISPATCH);
    EXPECT_EQ(textOf(max.get()), "39.9");
    EXPECT_EQ(textOf(min.get()), "7.5");
    std::int32_t count = 0;
    ASSERT_EQ(base.getCount(price.address(), &count), S_OK);
    EXPECT_EQ(count, 2);

    // An attribute that is Null everywhere has no sum.
    database->exec("UPDATE orderline SET price = NULL WHERE order_id = 2");
    attach(*order->base(), stored("Order", "id", VariantValue::number(2)).get());
    VariantValue none;
    ASSERT_EQ(base.getSum(price.address(), none.out()), S_OK);
    // The call succeeds with VT_NULL and not with 0, so a caller has to look at the type before
    // reading a number.
    EXPECT_EQ(none.type(), VT_NULL);
}

TEST_P(Containers, SizesAndChunkSizeWithAndWithoutAContainer)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& bare = baseOf(*customer);
    std::int32_t index = 1;
    std::int32_t all = 0;
    std::int32_t size = -1;
    // Without a container the sizes are answered and not refused. The start values differ from the
    // expected ones, so an argument left unwritten would show: size goes from -1 to 0, and all
    // from 0 to -1.
    ASSERT_EQ(bare.getSize(&index, &all, &size), S_OK);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(all, -1);
    ASSERT_EQ(bare.getCalculatedSize(&size), S_OK);
    EXPECT_EQ(size, 0);
    VARIANT_BOOL empty = VARIANT_FALSE;
    ASSERT_EQ(bare.isContainerEmpty(&empty), S_OK);
    EXPECT_TRUE(truth(empty));
    std::int32_t chunk = 100;
    // Unlike the sizes, the chunk size needs a container. Each refused call returns 11010 and also
    // puts it on the error stack, which gives the two entries checked below.
    EXPECT_EQ(numberOf(bare.setChunkSize(&chunk)), 11010);
    EXPECT_EQ(numberOf(bare.getChunkSize(&chunk)), 11010);
    EXPECT_EQ(stackedNumbers(), (std::vector<std::int32_t>{11010, 11010}));

    const auto addresses = follower<orders::Address>(*customer, "Customer", "addresses");
    attachMayer(*customer, *addresses);
    BmBaseClass& base = baseOf(*addresses);
    VARIANT_BOOL first = VARIANT_FALSE;
    ASSERT_EQ(base.firstObject(&first), S_OK) << server->trace();
    ASSERT_EQ(base.getCalculatedSize(&size), S_OK);
    EXPECT_EQ(size, 2);
    // The earlier getSize wrote -1 into all, so it is set back to 0 to give this call the same
    // input. With index 1 it answers 1, while getCalculatedSize counts both addresses.
    all = 0;
    ASSERT_EQ(base.getSize(&index, &all, &size), S_OK);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(all, -1);
    ASSERT_EQ(base.isContainerEmpty(&empty), S_OK);
    EXPECT_FALSE(truth(empty));
    // The chunk size only grows.
    chunk = 100;
    ASSERT_EQ(base.setChunkSize(&chunk), S_OK);
    chunk = 50;
    // The smaller value is dropped without an error: 50 after 100 returns S_OK and leaves 100.
    // Only getChunkSize tells a caller which size is in effect.
    ASSERT_EQ(base.setChunkSize(&chunk), S_OK);
    ASSERT_EQ(base.getChunkSize(&chunk), S_OK);
    EXPECT_EQ(chunk, 100);
}

TEST_P(Containers, RemoveAtShiftsThePositionOfTheCurrentObject)
{
    // The position made current, the position removed, and the index the current object should
    // have afterwards.
    struct Case {
        std::int32_t position, removed, expected;
    };
    int other = 100;
    // Removing a row before the current one moves it down by one (1 becomes 0, 2 becomes 1), and
    // removing a row after it leaves it at 0. In the last case the current object itself goes; -1
    // only marks that its index is not checked.
    for (const Case c : {Case{1, 0, 0}, Case{0, 1, 0}, Case{2, 1, 1}, Case{0, 0, -1}}) {
        // A container of its own each time (a query of its own): Mayer's
        // addresses and Adler's.
        const auto addresses = top<orders::Address>();
        BmBaseClass& base = baseOf(*addresses);
        // The last condition runs from id <> 101 to id <> 104. No row with an id below 4 is
        // affected, so it only makes each query text different.
        Bstr query("id > 0 AND id < 4 AND id <> " + std::to_string(++other) + " ORDER BY id");
        ASSERT_EQ(base.doSelect(query.address()), S_OK) << server->trace();
        std::int32_t at = c.position;
        VariantValue real = VariantValue::missing();
        VARIANT_BOOL moved = VARIANT_FALSE;
        ASSERT_EQ(base.setPosition(&at, &real.get(), VariantValue::missing().get(), &moved), S_OK);
        // setPosition reports the move apart from its HRESULT, so S_OK alone would not prove that
        // the row is current.
        ASSERT_TRUE(truth(moved));
        std::int32_t removed = c.removed;
        ASSERT_EQ(base.removeAt(&removed), S_OK) << server->trace();
        // Three addresses less the removed one.
        EXPECT_EQ(containerCount(base), 2);
        if (c.expected < 0) continue;
        std::int32_t index = -2;
        ASSERT_EQ(base.getIndex(VariantValue::missing().get(), &index), S_OK);
        EXPECT_EQ(index, c.expected) << c.position << " " << c.removed;
    }
}

TEST_P(Containers, ReplacingAReferenceContainerIsRefusedAndKeepsIt)
{
    const auto customer = top<orders::Customer>();
    const auto addresses = follower<orders::Address>(*customer, "Customer", "addresses");
    attachMayer(*customer, *addresses);
    BmBaseClass& base = baseOf(*addresses);
    ObjectRef<IDispatch> before;
    base.get_myBdDataContainer(before.out());
    // A usable selection, so that the refusal of fill comes from the reference container and not
    // from a bad argument.
    const ObjectRef<IDispatch> munich = selection("Address", "city", "=", "Munich");
    Bstr id("anything");
    // The lambdas capture by reference and run in the loop below, while base, munich and id are
    // still in scope. Nothing was stored under "anything" here, yet the expected error is the
    // refusal 11006.
    const std::vector<std::function<HRESULT()>> replacing = {
        [&] { return base.fill(objectArg(munich.get()), VariantValue::missing().get(), VariantValue::missing().get()); },
        [&] { return base.retrieveContainerByQuery(id.address()); },
        [&] { return base.retrieveContainerByContentIds(id.address()); },
        [&] { return base.getFilterResult(); },
        [&] { return base.getFilterTreeResult(); },
    };
    for (std::size_t i = 0; i < replacing.size(); ++i) {
        EXPECT_EQ(numberOf(replacing[i]()), 11006) << i;
        ObjectRef<IDispatch> after;
        base.get_myBdDataContainer(after.out());
        // The reference in before keeps the old container alive, so equal pointers prove that it
        // was not replaced by a similar one. The count then shows that it was not emptied either.
        EXPECT_EQ(after.get(), before.get()) << i;
        EXPECT_EQ(containerCount(base), 2) << i;
    }
    // One entry for each refused call, five in all, and no follow-up errors among them.
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>(replacing.size(), 11006));
}

TEST_P(Containers, ContainerDeleteNeedsATransaction)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    Bstr all("id > 0");
    ASSERT_EQ(base.doSelect(all.address()), S_OK);
    const HRESULT hr = base.containerDelete();
    // Nothing here starts a transaction, so the delete is refused with 11002. The isModified check
    // below shows that the refusal left no pending change in the container.
    EXPECT_EQ(numberOf(hr), 11002);
    ObjectRef<IDispatch> container;
    base.get_myBdDataContainer(container.out());
    VariantValue modified;
    ASSERT_EQ(lateBound(container.get(), "isModified", DISPATCH_METHOD, {}, modified.out()), S_OK);
    EXPECT_FALSE(booleanOf(modified.get()));
}

TEST_P(Containers, StoredQueriesAreWrittenRetrievedAndDeleted)
{
    const auto order = top<orders::Order>();
    BmBaseClass& base = baseOf(*order);
    Bstr open("state = 'O' ORDER BY id");
    ASSERT_EQ(base.doSelect(open.address()), S_OK);
    // Another base is the active master when the query is stored.
    const auto active = top<orders::Order>();
    IDispatch* activeBase = baseOf(*active).self();
    // The session's master is read before and after storeQuery. Equal numbers show that storing on
    // behalf of one base leaves the active master as it was.
    ASSERT_EQ(app->SetTheActiveMasterId(&activeBase), S_OK);
    VariantValue masterBefore;
    ASSERT_EQ(sessionCall("getBwMaster", {}, masterBefore.out()), S_OK);
    Bstr id("open");
    const HRESULT stored = base.storeQuery(id.address());
    ASSERT_EQ(stored, S_OK) << server->trace();
    VariantValue masterAfter;
    ASSERT_EQ(sessionCall("getBwMaster", {}, masterAfter.out()), S_OK);
    EXPECT_EQ(longOf(masterAfter.get()), longOf(masterBefore.get()));
    // Query ids are at most five characters.
    Bstr ids("ids");
    ASSERT_EQ(base.storeContentIds(ids.address()), S_OK) << server->trace();

    const auto retrieved = top<orders::Order>();
    BmBaseClass& other = baseOf(*retrieved);
    // Read through a second base that has selected nothing itself, so orders 2 and 3 can only come
    // from what was stored.
    ASSERT_EQ(other.retrieveContainerByQuery(id.address()), S_OK);
    EXPECT_EQ(column(other, "id"), (std::vector<std::string>{"2", "3"}));
    ASSERT_EQ(other.retrieveContainerByContentIds(ids.address()), S_OK);
    EXPECT_EQ(column(other, "id"), (std::vector<std::string>{"2", "3"}));

    // No container is needed to delete; a second delete finds nothing.
    const auto bare = top<orders::Order>();
    ASSERT_EQ(baseOf(*bare).deleteQuery(id.address()), S_OK);
    // The first delete removed the entry, so the same id now fails with 10032, both as the result
    // and as the newest stack entry.
    EXPECT_EQ(numberOf(baseOf(*bare).deleteQuery(id.address())) & 0x7FFFFFFF, 10032);
    ASSERT_FALSE(stackedNumbers().empty());
    EXPECT_EQ(stackedNumbers().back(), 10032);
}

TEST_P(Containers, LateBoundCallsReachTheSameMembers)
{
    const auto customer = top<orders::Customer>();
    IDispatch* base = customer->base();
    // The VARIANTs in arguments are plain copies, and their text still belongs to the temporaries
    // at the place of the call. Those live until the full expression ends, which covers the
    // invocation but nothing later.
    const auto call = [&](const char* name, std::vector<VARIANT> arguments) {
        VariantValue result;
        EXPECT_EQ(lateBound(base, name, DISPATCH_METHOD, std::move(arguments), result.out()), S_OK)
            << name << server->trace();
        return result;
    };
    call("addOrderingAttribute", {textArg("name").get(), VariantValue::boolean(true).get()});
    const ObjectRef<IDispatch> notBlocked = selection("Customer", "blocked", "=", "0");
    // A late-bound caller may leave out the trailing arguments, which the direct calls have to
    // pass as missing.
    call("fill", {objectArg(notBlocked.get())});
    EXPECT_EQ(column(baseOf(*customer), "name"), (std::vector<std::string>{"Adler", "Mayer"}));
    EXPECT_EQ(longOf(call("getCount", {textArg("name").get()}).get()), 2);
    EXPECT_EQ(longOf(call("getCalculatedSize", {}).get()), 2);
    EXPECT_TRUE(booleanOf(call("setPositionByAttribute", {textArg("name").get(), textArg("Mayer").get()}).get()));
    // Ordered by name, Adler is at 0 and Mayer at 1, so one step back has to reach Adler.
    EXPECT_EQ(longOf(call("getIndex", {VariantValue::missing().get()}).get()), 1);
    EXPECT_TRUE(booleanOf(call("previousObject", {}).get()));
    EXPECT_EQ(current(baseOf(*customer), "name"), "Adler");
    // This counts all three customers although the container holds only the two that are not
    // blocked, so it is not the container's size.
    EXPECT_EQ(longOf(call("countFilterResult", {}).get()), 3);
    call("doSelect", {textArg("blocked = '1'").get()});
    EXPECT_EQ(column(baseOf(*customer), "name"), (std::vector<std::string>{"O'Brien"}));
    // Every late-bound call above must have gone through without stacking an error, even one that
    // was handled.
    EXPECT_TRUE(stackedNumbers().empty());
}

TEST_P(Containers, StoringAQueryOnAMasterWritesOnlyTheQuery)
{
    const auto order = top<orders::Order>();
    BmBaseClass& base = baseOf(*order);
    Bstr open("state = 'O' ORDER BY id");
    ASSERT_EQ(base.doSelect(open.address()), S_OK);
    VARIANT_BOOL moved = VARIANT_FALSE;
    // The open orders are 2 and 3, so the first object, the one changed below, is order 2.
    ASSERT_EQ(base.firstObject(&moved), S_OK);
    IDispatch* self = base.self();
    VARIANT_BOOL done = VARIANT_FALSE;
    // The base becomes its own master before the attribute is set.
    ASSERT_EQ(base.setMaster(&self, &done), S_OK);
    Bstr state("state");
    ASSERT_EQ(base.setAttribute(state.address(), textArg("S").get(), VariantValue::missing().get()), S_OK);
    Bstr id("open");
    const HRESULT stored = base.storeQuery(id.address());
    ASSERT_EQ(stored, S_OK) << server->trace();
    // The change waits in the open transaction; only the query was written.
    EXPECT_EQ(database->queryText("SELECT state FROM orders WHERE id = 2"), "O");
    VARIANT_BOOL inTransaction = VARIANT_FALSE;
    ASSERT_EQ(base.inTransaction(&inTransaction), S_OK);
    EXPECT_TRUE(truth(inTransaction));
    EXPECT_EQ(current(base, "state"), "S");
    const auto retrieved = top<orders::Order>();
    ASSERT_EQ(baseOf(*retrieved).retrieveContainerByQuery(id.address()), S_OK);
    // The stored query selects what the selection selects in this session,
    // where order 2 waits changed.
    const auto selected = top<orders::Order>();
    ASSERT_EQ(baseOf(*selected).doSelect(open.address()), S_OK);
    // The two columns are compared with each other and not with fixed ids, so the test does not
    // depend on whether the changed order 2 still counts as open.
    EXPECT_EQ(column(baseOf(*retrieved), "id"), column(baseOf(*selected), "id"));
    // Exactly one row, so the query was stored once.
    EXPECT_EQ(database->queryText("SELECT count(*) FROM fwquery WHERE queryid = 'open'"), "1");
}

TEST_P(Containers, InsertAtPutsTheNewObjectAtItsPositionOnce)
{
    const auto order = top<orders::Order>();
    const auto lines = follower<orders::OrderLine>(*order, "Order", "lines");
    attach(*order->base(), stored("Order", "id", VariantValue::number(2)).get());
    BmBaseClass& master = baseOf(*order);
    BmBaseClass& base = baseOf(*lines);
    IDispatch* self = master.self();
    VARIANT_BOOL done = VARIANT_FALSE;
    // Both bases get the order's base as their master before the new line is made.
    ASSERT_EQ(master.setMaster(&self, &done), S_OK);
    ASSERT_EQ(base.setMaster(&self, &done), S_OK);
    ASSERT_EQ(base.newObject(VariantValue::missing().get(), &done), S_OK);
    // The container takes an object with its whole key.
    Bstr position("position");
    ASSERT_EQ(base.setAttribute(position.address(), VariantValue::number(9).get(), VariantValue::missing().get()), S_OK);
    std::int32_t first = 0;
    ASSERT_EQ(base.insertAt(&first, VariantValue::missing().get()), S_OK) << server->trace();
    std::int32_t index = -2;
    ASSERT_EQ(base.getIndex(VariantValue::missing().get(), &index), S_OK);
    // index started at -2, so 0 is an answer from the call: the inserted object is the current one
    // and stands at the front.
    EXPECT_EQ(index, 0);
    // Assertions are switched on for the second insert only, and off again straight after it. The
    // call's result is not looked at, as the expected outcome is the message in the box.
    layerState().asserting = true;
    base.insertAt(&first, VariantValue::missing().get());
    layerState().asserting = false;
    const std::vector<std::string> shown = boxes->texts();
    ASSERT_FALSE(shown.empty());
    // rfind from position 0 is a test for a prefix: it gives 0 only if the text starts this way.
    // What follows the sentence is left open.
    EXPECT_EQ(shown.front().rfind("Assertion failed: BmBase::insertAt: inserting the same object twice!", 0), 0u)
        << shown.front();
}

TEST_P(Containers, TheSubsidiaryGoesDownToTheChildrensBusinessObjects)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    Bstr subsidiary("1");
    // With no children yet, the call has nobody to pass the value to and succeeds.
    ASSERT_EQ(base.setSubsidiary(subsidiary.address()), S_OK) << server->trace();
    EXPECT_TRUE(stackedNumbers().empty());
    // The example's address objects have no setSubsidiary of their own.
    const auto addresses = follower<orders::Address>(*customer, "Customer", "addresses");
    // The same call on the same base now fails because of the child: the child's error comes back
    // as the result and is stacked once.
    EXPECT_EQ(numberOf(base.setSubsidiary(subsidiary.address())), 438);
    EXPECT_EQ(stackedNumbers(), (std::vector<std::int32_t>{438}));
}

// Each test runs once for each database, so an expectation has to hold on both; a new TEST_P of
// this suite is included without further registration.
INSTANTIATE_TEST_SUITE_P(Databases, Containers, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
