// The ordering and restriction a base keeps, shared with its filter and its
// reference; filter mode, the filter's results with and without a filter
// of the base's own, and the tree select over the filters of a subtree.
#include "automation/safearray.h"
#include "container_support.h"

namespace {

using namespace qyx::test;

// A failed ASSERT_EQ inside one of the helpers returns from that helper only, so the test that
// called it goes on and the failure is reported with the server's trace.
class Filters : public OrdersBases {
protected:
    // The getter's own result is left aside; the out pointer alone decides, and a null one means
    // that the base has no filter at this moment.
    bool hasFilter(BmBaseClass& base)
    {
        ObjectRef<IDispatch> filter;
        base.get_myBdDataFilter(filter.out());
        return static_cast<bool>(filter);
    }
    // The call takes its arguments by address, so the name and the direction need locals that live
    // until it returns.
    void order(BmBaseClass& base, const char* attribute, bool ascending)
    {
        Bstr name(attribute);
        VARIANT_BOOL up = ascending ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(base.addOrderingAttribute(name.address(), &up), S_OK) << server->trace();
    }
    // With clear left out, switching off keeps the filter and its conditions; passing true drops
    // it. The last argument could name another class and is left missing here, so the base's own
    // class applies.
    void filterMode(BmBaseClass& base, bool on, const VariantValue& clear = VariantValue::missing())
    {
        VARIANT_BOOL switchOn = on ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(base.setFilterMode(&switchOn, clear.get(), VariantValue::missing().get()), S_OK) << server->trace();
    }
    // Adds an equality condition. A base without a filter gets one through this call, also outside
    // filter mode, so hasFilter is true afterwards.
    void restrict(BmBaseClass& base, const char* attribute, const char* value)
    {
        Bstr name(attribute);
        VARIANT_BOOL added = VARIANT_FALSE;
        ASSERT_EQ(base.addToFilter(name.address(), textArg(value).get(), textArg("=").get(),
                                   VariantValue::missing().get(), &added),
                  S_OK)
            << server->trace();
        EXPECT_TRUE(truth(added));
    }
};

TEST_P(Filters, OrderingAttributesReplaceTheirEntryAndReachTheFilter)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    order(base, "name", true);
    // The second call must replace the ascending entry. Were both kept, ascending would come first
    // and the fill below would give Adler before Mayer.
    order(base, "name", false);
    ASSERT_EQ(base.fill(VariantValue::object(selection("Customer", "blocked", "=", "0").get()).get(),
                        VariantValue::missing().get(), VariantValue::missing().get()),
              S_OK);
    EXPECT_EQ(column(base, "name"), (std::vector<std::string>{"Mayer", "Adler"}));

    // A filter made first is ordered by the first ordering attribute and
    // follows later ones through the shared order-by.
    const auto filtered = top<orders::Customer>();
    BmBaseClass& other = baseOf(*filtered);
    // The filter exists before the base has any ordering attribute, so the orderings that follow
    // can reach it only through what the two share.
    ASSERT_EQ(other.createFilter(VariantValue::missing().get()), S_OK);
    order(other, "name", true);
    ASSERT_EQ(other.getFilterResult(), S_OK) << server->trace();
    EXPECT_EQ(column(other, "name"), (std::vector<std::string>{"Adler", "Mayer", "O'Brien"}));
    // Number becomes the second entry. The change of direction for name then alters the existing
    // first entry, so the expected list is still one of names, now descending.
    order(other, "number", false);
    order(other, "name", false);
    ASSERT_EQ(other.getFilterResult(), S_OK);
    EXPECT_EQ(column(other, "name"), (std::vector<std::string>{"O'Brien", "Mayer", "Adler"}));
    // Cleared: the filter's default order.
    ASSERT_EQ(other.clearOrdering(), S_OK);
    ASSERT_EQ(other.getFilterResult(), S_OK);
    // Mayer, Adler, O'Brien is neither ascending nor descending by name, so an ordering left over
    // after clearOrdering would show here.
    EXPECT_EQ(column(other, "name"), (std::vector<std::string>{"Mayer", "Adler", "O'Brien"}));
}

TEST_P(Filters, ARestrictionToTheReferenceRereadsTheAddresses)
{
    const auto customer = top<orders::Customer>();
    const auto addresses = follower<orders::Address>(*customer, "Customer", "addresses");
    attachMayer(*customer, *addresses);
    BmBaseClass& base = baseOf(*addresses);
    Bstr city("city");
    Bstr equals("=");
    Bstr munich("Munich");
    ASSERT_EQ(base.addRestrictionToReference(city.address(), equals.address(), munich.address()), S_OK)
        << server->trace();
    VARIANT_BOOL has = VARIANT_FALSE;
    // The answer in has is not checked here or below; what counts is the list that column reads
    // afterwards, first with the restriction and then without it.
    ASSERT_EQ(base.hasContainer(&has), S_OK);
    EXPECT_EQ(column(base, "city"), (std::vector<std::string>{"Munich"}));
    ASSERT_EQ(base.clearRestrictionToReference(), S_OK);
    ASSERT_EQ(base.hasContainer(&has), S_OK);
    EXPECT_EQ(column(base, "city"), (std::vector<std::string>{"Berlin", "Munich"}));
}

TEST_P(Filters, FilterModeSwitchesOnceAndKeepsOrDropsTheFilter)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    filterMode(base, true);
    std::int32_t mode = 0;
    ASSERT_EQ(base.getmode(&mode), S_OK);
    EXPECT_EQ(mode, qyx::bizlayer::filterMode);
    EXPECT_TRUE(hasFilter(base));
    ObjectRef<IDispatch> first;
    base.get_myBdDataFilter(first.out());
    // Switching on when the mode is already on must leave the filter object alone. The reference
    // held in first keeps the old filter alive, so a new one could not turn up at the same address
    // and pass the comparison.
    filterMode(base, true);
    ObjectRef<IDispatch> second;
    base.get_myBdDataFilter(second.out());
    EXPECT_EQ(first.get(), second.get());
    filterMode(base, false);
    EXPECT_TRUE(hasFilter(base));
    filterMode(base, true);
    // The same switch off as before, but with clear set to true: now the filter goes along with
    // the mode.
    filterMode(base, false, VariantValue::boolean(true));
    EXPECT_FALSE(hasFilter(base));
    // Another class: the filter of the own class goes.
    VARIANT_BOOL on = VARIANT_TRUE;
    // Makes a filter for the base's own class while filter mode is off, so that the switch below
    // finds one it has to replace.
    ASSERT_EQ(base.createFilter(VariantValue::missing().get()), S_OK);
    ASSERT_EQ(base.setFilterMode(&on, VariantValue::missing().get(), textArg("Address").get()), S_OK);
    ObjectRef<IDispatch> filter;
    base.get_myBdDataFilter(filter.out());
    VariantValue id;
    // The filter is known here only as an IDispatch, so its Id is read by name. The class name
    // within the Id tells that the filter now belongs to Address.
    ASSERT_EQ(lateBound(filter.get(), "Id", DISPATCH_PROPERTYGET, {}, id.out()), S_OK);
    EXPECT_NE(textOf(id.get()).find("Address"), std::string::npos) << textOf(id.get());
}

TEST_P(Filters, AWatchingFormSeesEachSwitchEachFilterValueAndTheClearing)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    // The form writes into this log, so the log is declared first and outlives it. An entry joins
    // the form's name, the event type and the attribute name, as in form:4:name; the last part
    // stays empty when no attribute is concerned.
    std::vector<std::string> log;
    auto form = ObjectRef<TestForm>::adopt(new TestForm("form", log));
    IDispatch* registered = form.get();
    ASSERT_EQ(base.registerNotify(&registered), S_OK);
    // What the next idle tick delivers.
    const auto tick = [&] {
        // Emptied before each tick, so that a comparison sees the entries of one tick only. The
        // list is returned as a copy, which later ticks do not change.
        log.clear();
        std::int16_t next = 0;
        EXPECT_EQ(app->tasks()->onIdle(&next), S_OK);
        return log;
    };
    using Log = std::vector<std::string>;
    filterMode(base, true);
    EXPECT_EQ(tick(), Log{"form:65:"});
    filterMode(base, true);
    EXPECT_EQ(tick(), Log{}) << "no switch, no notification";
    restrict(base, "name", "Mayer");
    EXPECT_EQ(tick(), Log{"form:4:name"});
    // Unlike the log, statuses is not emptied between ticks: one entry comes from the switch and
    // one from the value, while the repeated switch on added none.
    ASSERT_EQ(form->statuses.size(), 2u);
    EXPECT_EQ(form->statuses.back(), 0x30000) << "valid and enabled";
    ASSERT_EQ(base.clearFilter(), S_OK);
    EXPECT_EQ(tick(), Log{"form:1:"});
    filterMode(base, false);
    EXPECT_EQ(tick(), Log{"form:65:"});
    // Outside filter mode neither the values nor the clearing notify.
    restrict(base, "name", "Mayer");
    ASSERT_EQ(base.clearFilter(), S_OK);
    EXPECT_EQ(tick(), Log{});
    ASSERT_EQ(base.deRegisterNotify(&registered), S_OK);
}

TEST_P(Filters, TheFiltersResultsWithAndWithoutAFilterOfTheBase)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    // Without a filter a temporary one is used and dropped again.
    std::int32_t count = 0;
    // With no condition set, the count covers all three customers. The checks of hasFilter after
    // each call show that the temporary filter does not stay with the base.
    ASSERT_EQ(base.countFilterResult(&count), S_OK) << server->trace();
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(hasFilter(base));
    VARIANT_BOOL exists = VARIANT_FALSE;
    ASSERT_EQ(base.doesFilterResultExist(&exists), S_OK);
    EXPECT_TRUE(truth(exists));
    EXPECT_FALSE(hasFilter(base));
    ASSERT_EQ(base.getFilterResult(), S_OK);
    EXPECT_EQ(containerCount(base), 3);
    EXPECT_FALSE(hasFilter(base));

    restrict(base, "name", "Mayer");
    ASSERT_EQ(base.countFilterResult(&count), S_OK);
    EXPECT_EQ(count, 1);
    // Reads the match into the base itself, so the attribute can be asked of the current object
    // without going through a list first.
    ASSERT_EQ(base.getFilterObject(), S_OK) << server->trace();
    EXPECT_EQ(current(base, "name"), "Mayer");
    ASSERT_EQ(base.getFilterResult(), S_OK);
    EXPECT_EQ(column(base, "name"), (std::vector<std::string>{"Mayer"}));
    EXPECT_TRUE(hasFilter(base));
    // The operator stays when none is given.
    Bstr name("name");
    VARIANT_BOOL added = VARIANT_FALSE;
    // The new value takes the place of Mayer under the same attribute and the old operator. Joined
    // by "and" the two names would match nobody, joined by "or" they would give 2; the count of 1
    // shows the replacement.
    ASSERT_EQ(base.addToFilter(name.address(), textArg("O'Brien").get(), VariantValue::missing().get(),
                               VariantValue::missing().get(), &added),
              S_OK);
    ASSERT_EQ(base.countFilterResult(&count), S_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(base.clearFilter(), S_OK);
    EXPECT_FALSE(hasFilter(base));
    // clearFilter drops the filter but leaves what the last getFilterResult read, so Mayer is
    // still the current object although the condition is gone.
    EXPECT_EQ(current(base, "name"), "Mayer");
}

TEST_P(Filters, FilterRelationsJoinTheSelectionSharedWithTheBase)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    Bstr blocked("blocked");
    Bstr equals("=");
    Bstr no("0");
    // On its own this restriction leaves Mayer and Adler, the two customers that the first test
    // reads with blocked = 0.
    ASSERT_EQ(base.addRestrictionToReference(blocked.address(), equals.address(), no.address()), S_OK);
    Bstr name("name");
    VARIANT_BOOL orRelation = VARIANT_FALSE;
    std::int32_t none = 0;
    // orRelation is false, so the name must match in addition to the restriction. An "or" would
    // let Mayer through as well and make the count 2.
    ASSERT_EQ(base.addFilterRelation(name.address(), equals.address(), textArg("Adler").get(), &orRelation, &none, &none),
              S_OK)
        << server->trace();
    std::int32_t count = 0;
    ASSERT_EQ(base.countFilterResult(&count), S_OK);
    EXPECT_EQ(count, 1);
    // The base's own selection holds the relation too.
    ASSERT_EQ(base.fill(VariantValue::missing().get(), VariantValue::missing().get(), VariantValue::missing().get()),
              S_OK);
    EXPECT_EQ(column(base, "name"), (std::vector<std::string>{"Adler"}));
}

TEST_P(Filters, TheFilterChunkSizeIsNoPropertyOfTheServersFilter)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    std::int32_t chunk = 20;
    // Without a filter nothing is put.
    ASSERT_EQ(base.setFilterChunkSize(&chunk), S_OK);
    // createFilter makes the filter, then passes the refused put on.
    EXPECT_EQ(numberOf(base.createFilter(VariantValue::missing().get())), 438);
    EXPECT_TRUE(hasFilter(base));
    EXPECT_EQ(numberOf(base.setFilterChunkSize(&chunk)), 438);
    const std::vector<StackEntry> entries = stackEntries(*app->errorStack());
    // The refusal came back from two calls, createFilter and setFilterChunkSize, yet the stack
    // holds one entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 438);
    EXPECT_EQ(entries[0].text, "Error: 438 : Object doesn't support this property or method");
    // Filed as a run-time error of the layer.
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: ErrorStack::addError: Got a VB error: 438"});
}

class FilterTrees : public Filters {
protected:
    // The customers whose addresses match the city, by the tree select.
    std::vector<std::string> customersIn(const char* city)
    {
        const auto customer = top<orders::Customer>();
        const auto addresses = follower<orders::Address>(*customer, "Customer", "addresses");
        BmBaseClass& base = baseOf(*customer);
        filterMode(base, true);
        // Restricted outside filter mode, where no form is told of it.
        filterMode(baseOf(*addresses), true);
        // Clear is left out, so the filter made by the first switch on survives. restrict adds the
        // city to that filter, and the second switch on brings it back into the mode with its
        // condition.
        filterMode(baseOf(*addresses), false);
        restrict(baseOf(*addresses), "city", city);
        filterMode(baseOf(*addresses), true);
        EXPECT_EQ(base.getFilterTreeResult(), S_OK) << server->trace();
        return column(base, "name");
    }
};

TEST_P(FilterTrees, SelectCustomersByTheCityOfTheirAddresses)
{
    // One matching address is enough: Mayer is found by Berlin although he also has an address in
    // Munich.
    EXPECT_EQ(customersIn("Berlin"), (std::vector<std::string>{"Mayer", "Adler"}));
    EXPECT_EQ(customersIn("Dublin"), (std::vector<std::string>{"O'Brien"}));
}

TEST_P(FilterTrees, TheArrayHoldsPairsAndBackEntriesInPreOrder)
{
    // Top T (customers) with A (addresses, with A1: their owners) and B
    // (orders): T, A's reference, A, A1's reference, A1, T, B's reference, B.
    const auto t = top<orders::Customer>();
    const auto a = follower<orders::Address>(*t, "Customer", "addresses");
    const auto a1 = follower<orders::Customer>(*a, "Address", "owner");
    const auto b = follower<orders::Order>(*t, "Customer", "orders");
    // The switch gives each of the four bases its filter; the pairs checked below are made of a
    // base's reference and this filter.
    for (BmBaseClass* each : {&baseOf(*t), &baseOf(*a), &baseOf(*a1), &baseOf(*b)}) filterMode(*each, true);
    SAFEARRAY* places = SafeArrayCreateVector(VT_VARIANT, 0, 256);
    VARIANT tree;
    VariantInit(&tree);
    tree.vt = VT_ARRAY | VT_VARIANT;
    tree.parray = places;
    // held takes the array over, so no separate destroy call for places follows.
    VariantValue held = VariantValue::take(tree);
    const VariantValue top = VariantValue::object(nullptr);
    // next is read and written by buildFilterTree: it comes in as the first free place and goes
    // out as the next one. Starting at 1 leaves place 0 for the top.
    std::int16_t next = 1;
    ASSERT_EQ(baseOf(*a).buildFilterTree(&held.get(), &next), S_OK);
    // A's pair takes places 1 and 2 and A1's pair 3 and 4, so 5 is the next free one.
    EXPECT_EQ(next, 5);
    ASSERT_EQ(baseOf(*b).buildFilterTree(&held.get(), &next), S_OK);
    // B's pair takes 5 and 6. The two subtrees are built by separate calls and not through T, so
    // next does not move past a back entry between them.
    EXPECT_EQ(next, 7);
    const auto element = [&](std::int32_t i) {
        VariantValue v;
        // SafeArrayGetElement hands out a copy with its own reference, which v gives up on return.
        // The pointer therefore serves only to compare identity; a place that holds no object
        // reads as null.
        EXPECT_EQ(SafeArrayGetElement(held.get().parray, &i, v.out()), S_OK);
        return v.type() == VT_DISPATCH ? v.get().pdispVal : nullptr;
    };
    // The local reference ends with the lambda, so the returned pointer is good only while the
    // base keeps its filter. The same holds for referenceOf.
    const auto filterOf = [&](BmBaseClass& base) {
        ObjectRef<IDispatch> filter;
        base.get_myBdDataFilter(filter.out());
        return filter.get();
    };
    const auto referenceOf = [&](BmBaseClass& base) {
        ObjectRef<IDispatch> ref;
        base.get_myReference(ref.out());
        return ref.get();
    };
    const std::vector<IDispatch*> expected = {referenceOf(baseOf(*a)), filterOf(baseOf(*a)),  referenceOf(baseOf(*a1)),
                                              filterOf(baseOf(*a1)),   referenceOf(baseOf(*b)), filterOf(baseOf(*b))};
    // Element 5, A's back entry after its subtree, was taken by B's pair.
    const std::vector<std::int32_t> places2 = {1, 2, 3, 4, 5, 6};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(element(places2[i]), expected[i]) << i;
    (void)top;
    // Through the top: the whole tree selects.
    filterMode(baseOf(*a), false);
    restrict(baseOf(*a), "city", "Munich");
    filterMode(baseOf(*a), true);
    // This call gets no array, so the one filled by hand above plays no part. Only A carries a
    // condition; A1 and B are in the tree without narrowing the result.
    ASSERT_EQ(baseOf(*t).getFilterTreeResult(), S_OK) << server->trace();
    EXPECT_EQ(column(baseOf(*t), "name"), (std::vector<std::string>{"Mayer"}));
}

TEST_P(FilterTrees, AWideTreeGrowsTheArrayAndStillSelects)
{
    const auto customer = top<orders::Customer>();
    BmBaseClass& base = baseOf(*customer);
    filterMode(base, true);
    std::vector<ObjectRef<orders::Address>> children;
    // 1 + 100 pairs + 99 back entries: past 256 places.
    for (int i = 0; i < 100; ++i) {
        // Each follower gets a name of its own, addresses0 to addresses99, and the vector keeps
        // all of them alive until the select has run.
        children.push_back(
            follower<orders::Address>(*customer, "Customer", "addresses", "addresses" + std::to_string(i)));
        filterMode(baseOf(*children.back()), true);
    }
    filterMode(baseOf(*children.back()), false);
    // With 1 + 200 + 99 = 300 places and the children in the order they were added, the last pair
    // lies at 298 and 299, beyond the first 256. The only condition thus sits in the part that had
    // to be grown.
    restrict(baseOf(*children.back()), "city", "Dublin");
    filterMode(baseOf(*children.back()), true);
    ASSERT_EQ(base.getFilterTreeResult(), S_OK) << server->trace();
    EXPECT_EQ(column(base, "name"), (std::vector<std::string>{"O'Brien"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, Filters, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);
// The parameters given to Filters do not carry over to a derived fixture, so FilterTrees needs its
// own instantiation to run on both databases.
INSTANTIATE_TEST_SUITE_P(Databases, FilterTrees, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
