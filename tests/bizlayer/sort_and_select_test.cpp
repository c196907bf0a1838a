// Sort-and-select sets over a tree of the example's bases (customers, their
// orders and the orders' lines): the condition and order records, the
// relations each operator puts into the filter of its base, the tree select
// that gives the root its container, and the sets stored, restored and
// deleted in the framework's tables.
#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "automation/safearray.h"
#include "bizlayer/utilities.h"
#include "container_support.h"

namespace {

using namespace qyx::test;

// A relation of a filter's selection as the object server reports it.
struct Relation {
    // The value is held as text whatever its type, so a condition on the number 1 is expected as
    // "1".
    std::string attr, oper, value;
    bool orRelation;
    // Parentheses opened before the relation and closed after it. Over one expected list the two
    // sums agree: a range gives 2, 0 and then 0, 2, a single relation 1, 1.
    std::int32_t begin, end;
    // Compares all six members, so a relation with the right text but a wrong joining or wrong
    // parentheses still fails a test.
    friend bool operator==(const Relation&, const Relation&) = default;
};
// GoogleTest picks this operator up when an expectation fails and prints the relations in readable
// form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Relation& r)
{
    return out << "{" << r.attr << " " << r.oper << " " << r.value << (r.orRelation ? " OR" : " AND") << " ("
               << r.begin << ", " << r.end << ")}";
}

// Builds a one-dimensional array whose elements are variants holding numbers. The lower bound can
// be chosen because code that reads such an array has to ask for its bounds and may not count from
// 0.
VariantValue arrayOfNumbers(std::vector<std::int32_t> numbers, std::int32_t lowerBound = 0)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, lowerBound, static_cast<std::uint32_t>(numbers.size()));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // SafeArray indexes include the lower bound: with bound 3 and two numbers the elements go
        // to 3 and 4.
        const std::int32_t at = lowerBound + static_cast<std::int32_t>(i);
        const VariantValue value = VariantValue::number(numbers[i]);
        // SafeArrayPutElement copies the variant, so the local value may end with this pass of the
        // loop.
        SafeArrayPutElement(array, &at, &value.get());
    }
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_ARRAY | VT_VARIANT;
    made.parray = array;
    // The array is handed on inside the variant and must not be destroyed here.
    return VariantValue::take(made);
}

// Unlike arrayOfNumbers, the elements are plain strings and not variants, which gives the tests a
// second element type to pass as a condition's value.
VariantValue arrayOfTexts(std::vector<std::string> texts)
{
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(texts.size()));
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(texts.size()); ++i) {
        Bstr text(texts[static_cast<std::size_t>(i)]);
        // For a BSTR array the string itself is passed, not the address of the variable holding
        // it; the array stores its own copy.
        SafeArrayPutElement(array, &i, static_cast<BSTR>(text));
    }
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_ARRAY | VT_BSTR;
    made.parray = array;
    return VariantValue::take(made);
}

class SortAndSelects : public OrdersBases {
protected:
    void SetUp() override
    {
        OrdersBases::SetUp();
        // A fatal failure inside the base class's SetUp returns from that function alone. Without
        // this check the lines below would go on with a fixture that was skipped or half built.
        if (IsSkipped() || HasFatalFailure()) return;
        // The framework's classes get business objects of their own, as
        // an application's set-up gives them: the default class factory
        // serves their cluster too.
        ObjectRef<Collection> clusters;
        ASSERT_EQ(app->get_theClusters(clusters.out()), S_OK);
        VariantValue factory;
        ASSERT_EQ(clusters->Item(textArg("clDefault").get(), factory.out()), S_OK);
        ASSERT_EQ(clusters->Add(factory.get(), textArg("KMX").get()), S_OK);
        // The tree is built from the root down, since each follower is given its parent. The set
        // comes last because its init takes the root.
        customer = top<orders::Customer>();
        orders = follower<orders::Order>(*customer, "Customer", "orders");
        lines = follower<orders::OrderLine>(*orders, "Order", "lines");
        set = newSet(*customer);
    }
    // Releases in the reverse order of SetUp, children before parents, and before the base class
    // takes down what they were made from.
    void TearDown() override
    {
        set.reset();
        lines.reset();
        orders.reset();
        customer.reset();
        OrdersBases::TearDown();
    }

    // Makes a further set over a root of the caller's choice, already initialised. It returns a
    // value, which rules out the ASSERT macros, so failures are recorded with EXPECT and a set
    // that could not be obtained comes back empty.
    ObjectRef<SortAndSelect> newSet(orders::Customer& root)
    {
        ObjectRef<IDispatch> made;
        EXPECT_EQ(app->newSortAndSelect(made.out()), S_OK) << server->trace();
        ObjectRef<SortAndSelect> result = queryObject<SortAndSelect>(made.get());
        EXPECT_TRUE(result);
        if (!result) return result;
        IDispatch* rootBase = root.base();
        EXPECT_EQ(result->init(&rootBase), S_OK);
        return result;
    }
    // Hands the result code back without judging it, and takes the set as a parameter. Base, name
    // and operator go by address, the value as a variant.
    HRESULT add(SortAndSelect& on, IDispatch* base, const std::string& attr, std::int16_t oper, const VARIANT& value)
    {
        Bstr name(attr);
        return on.addCondition(&base, name.address(), &oper, value);
    }
    // Works on the fixture's own set. A failing ASSERT leaves this helper but not the test that
    // called it.
    void addCondition(IDispatch* base, const std::string& attr, std::int16_t oper, const VariantValue& value)
    {
        ASSERT_EQ(add(*set, base, attr, oper, value.get()), S_OK);
    }
    // With desc left out the attribute is passed as missing, which sorts ascending.
    void addOrder(IDispatch* base, const std::string& attr, const VariantValue& desc = VariantValue::missing())
    {
        Bstr name(attr);
        ASSERT_EQ(set->addOrderByAttribute(&base, name.address(), desc.get()), S_OK);
    }
    std::int16_t count(SortAndSelect& on, IDispatch* base, const std::string& attr)
    {
        Bstr name(attr);
        // Starts at -1 so that a call which never writes its result cannot pass for a count of
        // zero.
        std::int16_t n = -1;
        EXPECT_EQ(on.getConditionCount(&base, name.address(), &n), S_OK);
        return n;
    }
    std::int16_t treeCount(SortAndSelect& on)
    {
        std::int16_t n = -1;
        EXPECT_EQ(on.getTreeConditionCount(&n), S_OK);
        return n;
    }
    // The tree's conditions as "attr oper value" of base's class, in
    // index order.
    std::vector<std::string> treeConditions(SortAndSelect& on)
    {
        std::vector<std::string> found;
        // The count is read once and the tree index runs from 0 below it. Had the count failed, n
        // would still be -1 and the loop would not start.
        for (std::int16_t i = 0, n = treeCount(on); i < n; ++i) {
            IDispatch* base = nullptr;
            BSTR attr = nullptr;
            std::int16_t oper = 0;
            VariantValue value;
            EXPECT_EQ(on.getTreeCondition(&i, &base, &attr, &oper, value.out()), S_OK);
            // The base comes back with a reference for the caller; adopting it gives that
            // reference up at the end of the pass.
            const ObjectRef<IDispatch> held = ObjectRef<IDispatch>::adopt(base);
            BSTR className = nullptr;
            static_cast<BmBase*>(held.get())->className(&className);
            std::string shown;
            if (SAFEARRAY* array = arrayOf(value.get())) {
                // These starting bounds describe an empty range, so nothing is read if the calls
                // below leave them untouched. Dimensions of a SafeArray are numbered from 1.
                std::int32_t lo = 0, hi = -1;
                SafeArrayGetLBound(array, 1, &lo);
                SafeArrayGetUBound(array, 1, &hi);
                // An array's elements are joined by commas without blanks, so a range of two dates
                // shows as "2026-11-25,2026-12-31".
                for (std::int32_t k = lo; k <= hi; ++k)
                    shown += (k == lo ? "" : ",") + variantToString(arrayElement(array, k).get());
            } else {
                shown = variantToString(value.get());
            }
            // Gives texts such as "Customer.name 4 Adler", which let a test compare base,
            // attribute, operator, value and order in one expectation.
            found.push_back(taken(className) + "." + taken(attr) + " " + std::to_string(oper) + " " + shown);
        }
        return found;
    }
    // Lists the sort attributes by position, in the form "Customer.name desc".
    std::vector<std::string> orderAttributes(SortAndSelect& on)
    {
        std::vector<std::string> found;
        std::int16_t n = -1;
        EXPECT_EQ(on.getOrderByCount(&n), S_OK);
        for (std::int16_t i = 0; i < n; ++i) {
            IDispatch* base = nullptr;
            BSTR attr = nullptr;
            VARIANT_BOOL ascend = VARIANT_FALSE;
            EXPECT_EQ(on.getOrderByAttribute(&i, &base, &attr, &ascend), S_OK);
            const ObjectRef<IDispatch> held = ObjectRef<IDispatch>::adopt(base);
            BSTR className = nullptr;
            static_cast<BmBase*>(held.get())->className(&className);
            // The flag read here is true for ascending, the opposite sense of the desc argument
            // that addOrder passes in.
            found.push_back(taken(className) + "." + taken(attr) + (truth(ascend) ? " asc" : " desc"));
        }
        return found;
    }
    // Returns the result code, because some tests expect storing to fail part of the way.
    HRESULT storeAs(SortAndSelect& on, const std::string& id)
    {
        Bstr text(id);
        return on.store(text.address());
    }
    HRESULT restoreAs(SortAndSelect& on, const std::string& id)
    {
        Bstr text(id);
        return on.restore(text.address());
    }
    // The relations of the base's filter's selection.
    std::vector<Relation> relations(BmBaseClass& base)
    {
        std::vector<Relation> found;
        ObjectRef<IDispatch> filter;
        base.get_myBdDataFilter(filter.out());
        // A base without a filter and a filter without a selection both give an empty list. This
        // is why a case that adds no relation can simply expect {}.
        if (!filter) return found;
        VariantValue selection;
        // The filter is known here as an IDispatch alone, so its selection and the relations in it
        // are reached by member name.
        EXPECT_EQ(lateBound(filter.get(), "selection", DISPATCH_PROPERTYGET, {}, selection.out()), S_OK);
        if (!isObject(selection.get()) || !objectOf(selection.get())) return found;
        VariantValue n;
        EXPECT_EQ(lateBound(selection.get().pdispVal, "getRestrictionCount", DISPATCH_METHOD, {}, n.out()), S_OK);
        for (std::int16_t i = 0; i < shortOf(n.get()); ++i) {
            BSTR attr = nullptr, oper = nullptr, value = nullptr;
            std::int32_t orRelation = 0, begin = 0, end = 0;
            // The six results of getRelation are passed as references to the local variables
            // above: three strings, then three 32-bit integers, in the order attribute, operator,
            // value, joining, opening and closing parentheses.
            VARIANT refs[6];
            // VariantInit sets just the type and does not release anything, so it has to come
            // before the types are filled in.
            for (VARIANT& each : refs) VariantInit(&each);
            refs[0].vt = refs[1].vt = refs[2].vt = VT_BYREF | VT_BSTR;
            refs[0].pbstrVal = &attr;
            refs[1].pbstrVal = &oper;
            refs[2].pbstrVal = &value;
            refs[3].vt = refs[4].vt = refs[5].vt = VT_BYREF | VT_I4;
            refs[3].plVal = &orRelation;
            refs[4].plVal = &begin;
            refs[5].plVal = &end;
            // The position goes first as a 16-bit number, followed by the six references the call
            // writes through.
            EXPECT_EQ(lateBound(selection.get().pdispVal, "getRelation", DISPATCH_METHOD,
                                {VariantValue::shortNumber(i).get(), refs[0], refs[1], refs[2], refs[3], refs[4], refs[5]}),
                      S_OK);
            // The joining arrives as an integer; any value but 0 counts as OR.
            found.push_back({taken(attr), taken(oper), taken(value), orRelation != 0, begin, end});
        }
        return found;
    }
    // Reads the customers the root holds after a select, in the order of its rows. Tests without a
    // sort attribute must not rely on that order.
    std::vector<std::string> names() { return column(baseOf(*customer), "name"); }
    // The count comes back as text, so it is compared with "5" and not with 5. The table's name is
    // put into the SQL as it is.
    std::string rowsOf(const std::string& table) { return database->queryText("SELECT count(*) FROM " + table); }

    ObjectRef<orders::Customer> customer;
    ObjectRef<orders::Order> orders;
    ObjectRef<orders::OrderLine> lines;
    // The set that addCondition and addOrder work on; the other set helpers take theirs as a
    // parameter.
    ObjectRef<SortAndSelect> set;
};

TEST_P(SortAndSelects, RecordsKeepTheirPositionsAndCountTheLiveOnesInOrder)
{
    IDispatch* root = customer->base();
    IDispatch* order = orders->base();
    addCondition(root, "name", 3, textArg("M%"));
    addCondition(root, "name", 4, textArg("Adler"));
    addCondition(order, "state", 4, textArg("O"));
    EXPECT_EQ(count(*set, root, "name"), 2);
    // The base by identity, the name by its exact text.
    EXPECT_EQ(count(*set, root, "Name"), 0);
    // Base and name must match together: "name" has two conditions, but under the customer and not
    // under the orders.
    EXPECT_EQ(count(*set, order, "name"), 0);
    EXPECT_EQ(treeCount(*set), 3);

    Bstr name("name");
    // This index counts the live conditions of one base and name, not those of the tree. Here 0
    // stands for "M%" and leaves "Adler" as the new 0.
    std::int16_t first = 0;
    ASSERT_EQ(set->removeCondition(&root, name.address(), &first), S_OK);
    EXPECT_EQ(count(*set, root, "name"), 1);
    EXPECT_EQ(treeCount(*set), 2);
    // A missing index removes nothing.
    std::int16_t past = 5;
    ASSERT_EQ(set->removeCondition(&root, name.address(), &past), S_OK);
    EXPECT_EQ(treeCount(*set), 2);
    // The next condition takes a new position: last in index order.
    addCondition(root, "name", 3, textArg("O%"));
    EXPECT_EQ(treeConditions(*set), (std::vector<std::string>{"Customer.name 4 Adler", "Order.state 4 O",
                                                               "Customer.name 3 O%"}));
    std::int16_t oper = 0;
    VariantValue value;
    // Within the pair, "Adler" is now 0 and "O%" is 1, although "O%" stands at 2 in the tree with
    // the order's condition between them.
    std::int16_t second = 1;
    ASSERT_EQ(set->getCondition(&root, name.address(), &second, &oper, value.out()), S_OK);
    EXPECT_EQ(oper, 3);
    EXPECT_EQ(textOf(value.get()), "O%");
}

TEST_P(SortAndSelects, AConditionKeepsACopyOfItsValue)
{
    IDispatch* root = customer->base();
    VariantValue variable = textArg("Mayer");
    // The condition's value is passed as a reference to a variable, the way a script hands over
    // its variables.
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_BYREF | VT_VARIANT;
    byReference.pvarVal = &variable.get();
    ASSERT_EQ(add(*set, root, "name", 4, byReference), S_OK);
    // Changes the variable behind the reference. A condition that had kept the reference would now
    // read "Adler".
    variable = textArg("Adler");
    EXPECT_EQ(treeConditions(*set), std::vector<std::string>{"Customer.name 4 Mayer"});
}

TEST_P(SortAndSelects, SortAttributesAreDescendingForTrueAndAnyValueButFalse)
{
    IDispatch* root = customer->base();
    // The type decides together with the value: a missing argument and a boolean False sort
    // ascending, while the number 0 and the text "False" sort descending although both look false.
    const std::vector<std::pair<VariantValue, std::string>> cases = {
        {VariantValue::missing(), "asc"},       {VariantValue::boolean(false), "asc"},
        {VariantValue::boolean(true), "desc"}, {VariantValue::number(0), "desc"},
        {textArg("False"), "desc"}};
    std::vector<std::string> expected;
    for (const auto& [desc, direction] : cases) {
        // The same attribute is added five times and five records are expected, so repeated sort
        // attributes are neither merged nor refused.
        addOrder(root, "name", desc);
        expected.push_back("Customer.name " + direction);
    }
    EXPECT_EQ(orderAttributes(*set), expected);
    std::int16_t first = 0;
    // The records after the removed one move up by one, which the erased first expectation
    // mirrors.
    ASSERT_EQ(set->removeOrderByAttribute(&first), S_OK);
    expected.erase(expected.begin());
    EXPECT_EQ(orderAttributes(*set), expected);
}

TEST_P(SortAndSelects, AMissingRecordRaises11101ThroughTheErrorStack)
{
    IDispatch* root = customer->base();
    addCondition(root, "name", 4, textArg("Mayer"));
    addOrder(root, "name");
    Bstr name("name");
    const std::vector<std::pair<std::string, std::function<HRESULT()>>> cases = {
        {"getCondition", [&] {
             // One condition is held, at index 0, so 1 is the first index past the end.
             std::int16_t index = 1, oper = 0;
             VariantValue value;
             return set->getCondition(&root, name.address(), &index, &oper, value.out());
         }},
        {"getTreeCondition", [&] {
             // The same error is expected below the range, here with -1.
             std::int16_t index = -1, oper = 0;
             IDispatch* base = nullptr;
             BSTR attr = nullptr;
             VariantValue value;
             return set->getTreeCondition(&index, &base, &attr, &oper, value.out());
         }},
        {"getOrderByAttribute", [&] {
             std::int16_t index = 1;
             IDispatch* base = nullptr;
             BSTR attr = nullptr;
             VARIANT_BOOL ascend = VARIANT_FALSE;
             return set->getOrderByAttribute(&index, &base, &attr, &ascend);
         }}};
    for (const auto& [member, run] : cases) {
        EXPECT_EQ(numberOf(run()), 11101) << member;
        // The three calls file into the same stack, so the newest entry, at the back, is the one
        // that belongs to this call.
        const std::vector<StackEntry> entries = stackEntries(*app->errorStack());
        ASSERT_FALSE(entries.empty()) << member;
        EXPECT_EQ(entries.back().number, 11101) << member;
        EXPECT_EQ(entries.back().errorId, "BM:11101") << member;
    }
}

// One condition on the customers' id and the relations it gives.
struct OperatorCase {
    std::int16_t oper;
    std::vector<std::int32_t> values;  // one element and not an array when `scalar`
    bool scalar;
    // Compared exactly and in order, while the selected names are compared without regard to
    // order.
    std::vector<Relation> relations;
    std::vector<std::string> selected;
};

TEST_P(SortAndSelects, EachOperatorPutsItsRelationsIntoTheFilter)
{
    // The three customers have the ids 1, 2 and 3 in this order, from which the names selected by
    // each case follow.
    const std::vector<std::string> all = {"Mayer", "Adler", "O'Brien"};
    // A known code plus 256 gives the opposite relation. Code 1 with 1 and 2 asks for id >= 1 AND
    // id <= 2 and finds two customers; 257 asks for id < 1 OR id > 2 and finds the third. An
    // array's relations share a double pair of parentheses, a single value has one pair.
    const std::vector<OperatorCase> cases = {
        {1, {1, 2}, false, {{"id", ">=", "1", false, 2, 0}, {"id", "<=", "2", false, 0, 2}}, {"Mayer", "Adler"}},
        {257, {1, 2}, false, {{"id", "<", "1", false, 2, 0}, {"id", ">", "2", true, 0, 2}}, {"O'Brien"}},
        {2, {1, 2, 3}, false,
         {{"id", "=", "1", false, 2, 0}, {"id", "=", "2", true, 0, 0}, {"id", "=", "3", true, 0, 2}}, all},
        // One element gives the relation twice.
        {2, {2}, false, {{"id", "=", "2", false, 2, 0}, {"id", "=", "2", true, 0, 2}}, {"Adler"}},
        {258, {1, 3}, false, {{"id", "<>", "1", false, 2, 0}, {"id", "<>", "3", false, 0, 2}}, {"Adler"}},
        {4, {2}, true, {{"id", "=", "2", false, 1, 1}}, {"Adler"}},
        {5, {2}, true, {{"id", "<", "2", false, 1, 1}}, {"Mayer"}},
        {6, {2}, true, {{"id", ">", "2", false, 1, 1}}, {"O'Brien"}},
        {7, {2}, true, {{"id", "<=", "2", false, 1, 1}}, {"Mayer", "Adler"}},
        {8, {2}, true, {{"id", ">=", "2", false, 1, 1}}, {"Adler", "O'Brien"}},
        {260, {2}, true, {{"id", "<>", "2", false, 1, 1}}, {"Mayer", "O'Brien"}},
        {261, {2}, true, {{"id", ">=", "2", false, 1, 1}}, {"Adler", "O'Brien"}},
        {262, {2}, true, {{"id", "<=", "2", false, 1, 1}}, {"Mayer", "Adler"}},
        {263, {2}, true, {{"id", ">", "2", false, 1, 1}}, {"O'Brien"}},
        {264, {2}, true, {{"id", "<", "2", false, 1, 1}}, {"Mayer"}},
        // Unknown codes add nothing.
        {9, {2}, true, {}, all},
        {256, {2}, true, {}, all},
    };
    IDispatch* root = customer->base();
    for (const OperatorCase& c : cases) {
        // A new set for each case, since conditions add up within a set. The customers' base is
        // shared, so the exact comparison below also shows that a run leaves no relations of the
        // case before.
        const ObjectRef<SortAndSelect> one = newSet(*customer);
        // The arrays start at index 3: reading them from 0 would miss the elements.
        const VariantValue value = c.scalar ? VariantValue::number(c.values[0]) : arrayOfNumbers(c.values, 3);
        ASSERT_EQ(add(*one, root, "id", c.oper, value.get()), S_OK);
        ASSERT_EQ(one->doSortAndSelect(), S_OK) << c.oper << server->trace();
        EXPECT_EQ(relations(baseOf(*customer)), c.relations) << c.oper;
        const std::vector<std::string> got = names();
        // No sort attribute is given, so the database may return the rows in any order. A multiset
        // ignores the order but still notices a customer that appears twice.
        EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
                  std::multiset<std::string>(c.selected.begin(), c.selected.end()))
            << c.oper;
    }
    // The text operators; the object server reports "!=" as "<>", "~" as
    // "LIKE" and "!~" as "NOT LIKE".
    const ObjectRef<SortAndSelect> matching = newSet(*customer);
    // "Mayer" and "Adler" end in "er", so the negated pattern leaves a single customer.
    ASSERT_EQ(add(*matching, root, "name", 259, textArg("%er").get()), S_OK);
    ASSERT_EQ(matching->doSortAndSelect(), S_OK) << server->trace();
    EXPECT_EQ(relations(baseOf(*customer)), (std::vector<Relation>{{"name", "NOT LIKE", "%er", false, 1, 1}}));
    EXPECT_EQ(names(), std::vector<std::string>{"O'Brien"});
}

TEST_P(SortAndSelects, ConditionsOfOnePairFormOneGroupAndPairsJoinByAnd)
{
    IDispatch* root = customer->base();
    // The name is added before the two id conditions, so that the order of adding differs from the
    // order the relations are expected in.
    addCondition(root, "name", 3, textArg("%er"));
    addCondition(root, "id", 8, VariantValue::number(1));
    addCondition(root, "id", 5, VariantValue::number(3));
    ASSERT_EQ(set->doSortAndSelect(), S_OK) << server->trace();
    // In the order of the class's attributes: id before name.
    EXPECT_EQ(relations(baseOf(*customer)),
              (std::vector<Relation>{{"id", ">=", "1", false, 1, 0},
                                     {"id", "<", "3", true, 0, 1},
                                     {"name", "LIKE", "%er", false, 1, 1}}));
    // id >= 1 OR id < 3 holds for every customer: the names decide.
    const std::vector<std::string> got = names();
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), (std::set<std::string>{"Mayer", "Adler"}));
}

TEST_P(SortAndSelects, AnArrayOperatorWithoutAnArrayFailsWith13)
{
    // Adding accepts the single number for an operator that needs two bounds; the error appears
    // when the select reads the value as an array.
    addCondition(customer->base(), "id", 1, VariantValue::number(2));
    EXPECT_EQ(numberOf(set->doSortAndSelect()), 13);
}

TEST_P(SortAndSelects, TheTreeSelectMatchesThePlainQueryInItsOrder)
{
    IDispatch* root = customer->base();
    addCondition(root, "name", 3, textArg("%er"));
    SAFEARRAY* dates = SafeArrayCreateVector(VT_DATE, 0, 2);
    // An automation date is a floating-point count of days, so whole numbers mean midnight. The
    // two bounds lie 36 days apart.
    const double from = 46351.0;  // 2026-11-25
    const double to = 46387.0;    // 2026-12-31
    std::int32_t at = 0;
    // The array's element type is VT_DATE, so the address of a plain double is passed and no
    // variant is needed.
    SafeArrayPutElement(dates, &at, &from);
    at = 1;
    SafeArrayPutElement(dates, &at, &to);
    VARIANT between;
    VariantInit(&between);
    between.vt = VT_ARRAY | VT_DATE;
    between.parray = dates;
    const VariantValue range = VariantValue::take(between);
    addCondition(orders->base(), "date", 1, range);
    addCondition(lines->base(), "quantity", 8, VariantValue::number(1));
    // Descending, so that "Mayer" before "Adler" cannot be mistaken for the ascending default.
    addOrder(root, "name", VariantValue::boolean(true));
    ASSERT_EQ(set->doSortAndSelect(), S_OK) << server->trace();
    // The same question asked directly in SQL. The joins repeat a customer for each matching line,
    // hence DISTINCT; the tree select has to give each customer once as well.
    const std::vector<std::string> plain = database->queryColumn(
        "SELECT DISTINCT c.name FROM customer c JOIN orders o ON o.customer = c.id JOIN orderline l ON l.order_id = "
        "o.id WHERE c.name LIKE '%er' AND o.order_date >= '2026-11-25' AND o.order_date <= '2026-12-31' AND "
        "l.quantity >= 1 ORDER BY c.name DESC");
    // Pins the reference query to known names first. Otherwise two empty results would count as
    // agreement.
    EXPECT_EQ(plain, (std::vector<std::string>{"Mayer", "Adler"}));
    EXPECT_EQ(names(), plain);
    // The root's ordering is the sort attribute by its class's name.
    ObjectRef<IDispatch> filter;
    baseOf(*customer).get_myBdDataFilter(filter.out());
    EXPECT_TRUE(filter);
}

TEST_P(SortAndSelects, ABaseWithAReferenceRestrictionKeepsTheNewRelations)
{
    BmBaseClass& order = baseOf(*orders);
    Bstr state("state");
    Bstr equals("=");
    Bstr open("O");
    // This restriction is put on the base itself and not through the set, so the run meets a base
    // that already restricts its rows.
    ASSERT_EQ(order.addRestrictionToReference(state.address(), equals.address(), open.address()), S_OK);
    // Of the customers, the order with id 3 leads to "Mayer" alone.
    addCondition(orders->base(), "id", 4, VariantValue::number(3));
    ASSERT_EQ(set->doSortAndSelect(), S_OK) << server->trace();
    EXPECT_EQ(names(), std::vector<std::string>{"Mayer"});
    // A filter made afterwards shares the base's selection, which holds
    // the relation of the run.
    ASSERT_EQ(order.clearFilter(), S_OK);
    // The first filter is gone by now, so a relation found in the new one must have come from what
    // the base itself kept.
    ASSERT_EQ(order.createFilter(VariantValue::missing().get()), S_OK);
    const std::vector<Relation> kept = relations(order);
    // Searched for rather than compared as a whole list, because the selection may hold other
    // relations beside it.
    EXPECT_NE(std::find(kept.begin(), kept.end(), Relation{"id", "=", "3", false, 1, 1}), kept.end())
        << ::testing::PrintToString(kept);
}

TEST_P(SortAndSelects, CheckAttributesAsksForABaseOfTheTreeAndKnownNames)
{
    // Of the same class as the root but not part of its tree, which shows that the base is matched
    // by identity and not by class.
    const auto outside = top<orders::Customer>();
    // One unknown name makes the whole answer false: "name" alone passes, "name" with "city" does
    // not. "Name" fails because upper and lower case count.
    const std::vector<std::tuple<IDispatch*, VariantValue, bool>> cases = {
        {lines->base(), arrayOfTexts({"quantity", "price"}), true},
        {customer->base(), arrayOfTexts({"name"}), true},
        {customer->base(), arrayOfTexts({"name", "city"}), false},
        {customer->base(), arrayOfTexts({"Name"}), false},
        {outside->base(), arrayOfTexts({"name"}), false},
    };
    for (const auto& [base, names, expected] : cases) {
        IDispatch* given = base;
        // Starts as true, so the three cases that expect false also prove that the call writes its
        // result.
        VARIANT_BOOL result = VARIANT_TRUE;
        ASSERT_EQ(set->checkAttributes(&given, names.get(), &result), S_OK);
        EXPECT_EQ(truth(result), expected) << variantToString(names.get());
    }
}

TEST_P(SortAndSelects, AStoredSetComesBackOnceInStoredOrder)
{
    IDispatch* root = customer->base();
    IDispatch* order = orders->base();
    addCondition(root, "name", 3, textArg("%er"));
    // The range is given as texts here, and the restored set is expected to show the same texts
    // again.
    addCondition(order, "date", 1, arrayOfTexts({"2026-11-25", "2026-12-31"}));
    addCondition(lines->base(), "quantity", 8, VariantValue::number(1));
    addOrder(root, "name", VariantValue::boolean(true));
    addOrder(order, "date");
    // Stored twice under one identifier: one set.
    ASSERT_EQ(storeAs(*set, "orders of the season"), S_OK) << server->trace();
    const std::string conditions = rowsOf("fwconditions");
    const std::string variants = rowsOf("fwvariants");
    ASSERT_EQ(storeAs(*set, "orders of the season"), S_OK) << server->trace();
    EXPECT_EQ(rowsOf("fwconditions"), conditions);
    // Three conditions and two sort attributes: both kinds of record are kept in this table, one
    // row each.
    EXPECT_EQ(rowsOf("fwconditions"), "5");
    // The counter row, the identifier, three paths and three values.
    EXPECT_EQ(rowsOf("fwvariants"), variants);
    EXPECT_EQ(database->queryText("SELECT count(*) FROM fwvariants WHERE vtype < 0"), "1");

    // A second set over the same root, so the stored paths find their bases and nothing is held
    // before the restore.
    const ObjectRef<SortAndSelect> restored = newSet(*customer);
    ASSERT_EQ(restoreAs(*restored, "orders of the season"), S_OK) << server->trace();
    // Conditions from the highest position down, sort attributes in order.
    EXPECT_EQ(treeConditions(*restored),
              (std::vector<std::string>{"OrderLine.quantity 8 1", "Order.date 1 2026-11-25,2026-12-31", "Customer.name 3 %er"}));
    EXPECT_EQ(orderAttributes(*restored), (std::vector<std::string>{"Customer.name desc", "Order.date asc"}));
    ASSERT_EQ(restored->doSortAndSelect(), S_OK) << server->trace();
    // The restored descending sort attribute decides this order, so it took part in the select and
    // was not merely listed.
    EXPECT_EQ(names(), (std::vector<std::string>{"Mayer", "Adler"}));

    // Restored again: appended to what is held.
    ASSERT_EQ(restoreAs(*restored, "orders of the season"), S_OK);
    // Three conditions were held and three more came in, duplicates included. Whoever wants just
    // the stored set has to restore into a new one.
    EXPECT_EQ(treeCount(*restored), 6);

    Bstr id("orders of the season");
    // Deleted through the set that stored it, by identifier. The rows go, while the conditions
    // held in memory are not what this call is about.
    ASSERT_EQ(set->Delete(id.address()), S_OK) << server->trace();
    EXPECT_EQ(rowsOf("fwconditions"), "0");
    // The counter row is not part of any one set and outlives the deletion of the last one.
    EXPECT_EQ(rowsOf("fwvariants"), "1");
}

TEST_P(SortAndSelects, AnUnknownIdentifierRaises11103WithIt)
{
    EXPECT_EQ(numberOf(restoreAs(*set, "never stored")), 11103);
    const std::vector<StackEntry> entries = stackEntries(*app->errorStack());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().errorId, "BM:11103");
    // The identifier is carried as the parameter of the newest entry, whose index is the number of
    // entries less one.
    EXPECT_EQ(entryParameters(*app->errorStack(), static_cast<std::int16_t>(entries.size() - 1)),
              std::vector<std::string>{"never stored"});
    // Deleting it does nothing.
    Bstr id("never stored");
    // Unlike restoring, deleting an identifier that was never stored succeeds.
    EXPECT_EQ(set->Delete(id.address()), S_OK);
}

TEST_P(SortAndSelects, APathThatNoLongerMatchesRaises11102AfterTheRowsBefore)
{
    addCondition(customer->base(), "name", 3, textArg("%er"));
    addCondition(lines->base(), "quantity", 8, VariantValue::number(1));
    ASSERT_EQ(storeAs(*set, "lines"), S_OK) << server->trace();
    // A tree whose root's child hangs under another reference.
    const auto other = top<orders::Customer>();
    // This tree has addresses under the customer and no orders, so the stored path from customer
    // to order to line leads nowhere in it.
    const auto addresses = follower<orders::Address>(*other, "Customer", "addresses");
    const ObjectRef<SortAndSelect> restored = newSet(*other);
    // The customer's row comes after the line's (highest position first),
    // so nothing is held when the line's path fails.
    EXPECT_EQ(numberOf(restoreAs(*restored, "lines")), 11102);
    EXPECT_EQ(stackEntries(*app->errorStack()).back().errorId, "BM:11102");
    EXPECT_EQ(treeCount(*restored), 0);

    // Stored the other way round, the customer's row is added first.
    const ObjectRef<SortAndSelect> reversed = newSet(*customer);
    // The line now has position 0 and the customer position 1. Restoring starts at the highest
    // position, so the customer's condition goes in before the line's path fails.
    ASSERT_EQ(add(*reversed, lines->base(), "quantity", 8, VariantValue::number(1).get()), S_OK);
    ASSERT_EQ(add(*reversed, customer->base(), "name", 3, textArg("%er").get()), S_OK);
    // The same identifier as above, so this set takes the place of the first one.
    ASSERT_EQ(storeAs(*reversed, "lines"), S_OK) << server->trace();
    const ObjectRef<SortAndSelect> partly = newSet(*other);
    EXPECT_EQ(numberOf(restoreAs(*partly, "lines")), 11102);
    // A failed restore is not undone: the conditions added before the error stay in the set.
    EXPECT_EQ(treeConditions(*partly), std::vector<std::string>{"Customer.name 3 %er"});
}

TEST_P(SortAndSelects, RecordsOutsideTheTreeAreNotStored)
{
    const auto outside = top<orders::Customer>();
    // Adding does not ask whether the base belongs to the tree; storing leaves such records out.
    addCondition(outside->base(), "name", 4, textArg("Mayer"));
    addCondition(orders->base(), "state", 4, textArg("O"));
    addOrder(outside->base(), "name");
    ASSERT_EQ(storeAs(*set, "inside"), S_OK) << server->trace();
    // One row is left. Neither the outside condition nor the outside sort attribute was written.
    EXPECT_EQ(database->queryColumn("SELECT attr FROM fwconditions ORDER BY ind"), std::vector<std::string>{"state"});
}

TEST_P(SortAndSelects, ATooLongAttributeNameFailsAndLeavesTheRowsBefore)
{
    addCondition(customer->base(), "name", 4, textArg("Mayer"));
    // Nothing checks the name's length on adding. It comes up when the row is written to the
    // table.
    addCondition(customer->base(), std::string(19, 'a'), 4, textArg("x"));
    // The object server's length check of the attr column.
    EXPECT_EQ(numberOf(storeAs(*set, "too long")), 10028);
    // Storing is not all or nothing: the row written before the error remains.
    EXPECT_EQ(database->queryColumn("SELECT attr FROM fwconditions"), std::vector<std::string>{"name"});
    // The failed row was cancelled: once the long name is gone the set is
    // stored in the place of the part written.
    IDispatch* root = customer->base();
    Bstr longName(std::string(19, 'a'));
    std::int16_t first = 0;
    // The index counts within this base and name, so the long name's condition is 0 even though it
    // is the second in the tree.
    ASSERT_EQ(set->removeCondition(&root, longName.address(), &first), S_OK);
    ASSERT_EQ(storeAs(*set, "too long"), S_OK) << server->trace();
    // A single row again: storing once more replaced the leftover instead of adding to it.
    EXPECT_EQ(database->queryColumn("SELECT attr FROM fwconditions"), std::vector<std::string>{"name"});
}

TEST_P(SortAndSelects, ReachedByNameTheWholeCycleRuns)
{
    VariantValue result;
    ASSERT_EQ(lateBound(static_cast<BmApp*>(app.get()), "newSortAndSelect", DISPATCH_METHOD, {}, result.out()), S_OK);
    // A borrowed pointer, valid as long as result holds the object.
    IDispatch* byName = result.get().pdispVal;
    // The bases as a caller's variables: objects go by reference.
    VariantValue rootVariable = VariantValue::object(customer->base());
    VariantValue orderVariable = VariantValue::object(orders->base());
    // Wraps a variant in a reference to it. The reference does not keep it alive, which is why the
    // two variables live until the end of the test.
    const auto variable = [](VariantValue& held) {
        VARIANT reference;
        VariantInit(&reference);
        reference.vt = VT_BYREF | VT_VARIANT;
        reference.pvarVal = &held.get();
        return reference;
    };
    const VARIANT root = variable(rootVariable);
    const VARIANT order = variable(orderVariable);
    ASSERT_EQ(lateBound(byName, "init", DISPATCH_METHOD, {root}), S_OK);
    ASSERT_EQ(lateBound(byName, "addCondition", DISPATCH_METHOD,
                        {root, textArg("name").get(), VariantValue::shortNumber(3).get(), textArg("%er").get()}),
              S_OK);
    ASSERT_EQ(lateBound(byName, "addCondition", DISPATCH_METHOD,
                        {order, textArg("state").get(), VariantValue::shortNumber(4).get(), textArg("O").get()}),
              S_OK);
    // The direction is left out altogether, which sorts ascending just like the missing value
    // addOrder passes.
    ASSERT_EQ(lateBound(byName, "addOrderByAttribute", DISPATCH_METHOD, {root, textArg("name").get()}), S_OK);
    VariantValue n;
    ASSERT_EQ(lateBound(byName, "getConditionCount", DISPATCH_METHOD, {root, textArg("name").get()}, n.out()),
              S_OK);
    EXPECT_EQ(shortOf(n.get()), 1);
    ASSERT_EQ(lateBound(byName, "store", DISPATCH_METHOD, {textArg("open orders").get()}), S_OK) << server->trace();
    // Reached by name the member is "delete"; in C++ that is a keyword, so the direct calls are
    // spelled Delete.
    ASSERT_EQ(lateBound(byName, "delete", DISPATCH_METHOD, {textArg("open orders").get()}), S_OK);
    EXPECT_EQ(rowsOf("fwconditions"), "0");
    ASSERT_EQ(lateBound(byName, "store", DISPATCH_METHOD, {textArg("open orders").get()}), S_OK);
    ASSERT_EQ(lateBound(byName, "restore", DISPATCH_METHOD, {textArg("open orders").get()}), S_OK);
    ASSERT_EQ(lateBound(byName, "getTreeConditionCount", DISPATCH_METHOD, {}, n.out()), S_OK);
    // Two conditions were held and two more were restored on top of them.
    EXPECT_EQ(shortOf(n.get()), 4);
    ASSERT_EQ(lateBound(byName, "doSortAndSelect", DISPATCH_METHOD, {}), S_OK) << server->trace();
    // The doubled conditions do not change the result: conditions of one base and attribute are
    // joined by OR, so repeating one selects the same rows.
    EXPECT_EQ(names(), (std::vector<std::string>{"Adler", "Mayer"}));
    VariantValue yes;
    ASSERT_EQ(lateBound(byName, "checkAttributes", DISPATCH_METHOD, {order, arrayOfTexts({"state"}).get()},
                        yes.out()),
              S_OK);
    EXPECT_TRUE(booleanOf(yes.get()));
    VariantValue oper = VariantValue::shortNumber(0);
    VariantValue value;
    // After the restore the customer's name has two conditions, at 0 and 1, so index 2 is the
    // first one missing.
    EXPECT_EQ(numberOf(lateBound(byName, "getCondition", DISPATCH_METHOD,
                                 {root, textArg("name").get(), VariantValue::shortNumber(2).get(), oper.get(),
                                  value.get()})),
              11101);
}

TEST_P(SortAndSelects, TheTreeSelectOfABaseChecksItsRootAndItsSize)
{
    BmBaseClass& root = baseOf(*customer);
    // The tree of the set: each base after its parent.
    const auto treeOf = [&](std::vector<IDispatch*> bases) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(bases.size()));
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(bases.size()); ++i) {
            const VariantValue entry = VariantValue::object(bases[static_cast<std::size_t>(i)]);
            // The array stores a copy of the variant with a reference of its own to the base.
            SafeArrayPutElement(array, &i, &entry.get());
        }
        VARIANT made;
        VariantInit(&made);
        made.vt = VT_ARRAY | VT_VARIANT;
        made.parray = array;
        return VariantValue::take(made);
    };
    // The orders under the customer and the lines under the orders, then
    // the addresses under the customer again: a back entry.
    const auto addresses = follower<orders::Address>(*customer, "Customer", "addresses");
    Bstr city("city");
    VARIANT_BOOL added = VARIANT_FALSE;
    // The restriction is put into the addresses' filter directly. No set is involved, as this test
    // calls the base's tree select itself.
    ASSERT_EQ(baseOf(*addresses).addToFilter(city.address(), textArg("Munich").get(), textArg("=").get(),
                                             VariantValue::missing().get(), &added),
              S_OK);
    VariantValue tree = treeOf({customer->base(), orders->base(), lines->base(), addresses->base()});
    ASSERT_EQ(root.getSortAndSelectResult(&tree.get(), VariantValue::missing().get()), S_OK) << server->trace();
    EXPECT_EQ(names(), std::vector<std::string>{"Mayer"});

    // Another base in the first place: the assertion, and the select goes
    // on from this base.
    layerState().asserting = true;
    VariantValue wrongRoot = treeOf({orders->base(), addresses->base()});
    // EXPECT and not ASSERT, so the line that switches asserting off again is reached even when
    // the call fails.
    EXPECT_EQ(root.getSortAndSelectResult(&wrongRoot.get(), VariantValue::missing().get()), S_OK) << server->trace();
    layerState().asserting = false;
    const std::vector<std::string> shown = boxes->texts();
    ASSERT_FALSE(shown.empty());
    BSTR rootId = nullptr;
    root.get_objectId(&rootId);
    // Searching backwards from position 0 can match at the very start only, so this tests for a
    // prefix and leaves open what follows the id.
    EXPECT_EQ(shown.back().rfind("Assertion failed: BmBase::getSortAndSelectResult: wrong root object " + taken(rootId), 0),
              0u)
        << shown.back();
    // The addresses' filter still asks for Munich, and the rows are still customers although the
    // orders stood in the first place.
    EXPECT_EQ(names(), std::vector<std::string>{"Mayer"});

    // A tree that needs more than 256 places fails with 9.
    std::vector<IDispatch*> wide{customer->base()};
    // One root and 128 pairs make 257 entries, one more than fit. The same two bases are repeated,
    // since the number of entries counts and not the number of different bases.
    for (int i = 0; i < 128; ++i) {
        wide.push_back(orders->base());
        wide.push_back(lines->base());
    }
    VariantValue tooWide = treeOf(wide);
    EXPECT_EQ(numberOf(root.getSortAndSelectResult(&tooWide.get(), VariantValue::missing().get())), 9);
}

TEST_P(SortAndSelects, ATreeOfMoreThan256BasesGrowsItsNodeListAndFailsTheSelectWith9)
{
    // 300 addresses' bases below the root: the node list grows past its
    // first 256 places, the tree select's array holds no more than 256.
    std::vector<ObjectRef<orders::Address>> children;
    // Each base gets a name of its own, "addresses0" to "addresses299", so that 300 separate
    // children hang under the one root.
    for (int i = 0; i < 300; ++i)
        children.push_back(
            follower<orders::Address>(*customer, "Customer", "addresses", "addresses" + std::to_string(i)));
    // The condition is on the last child, which lies beyond the first 256 places of the list.
    addCondition(children.back()->base(), "city", 4, textArg("Dublin"));
    EXPECT_EQ(numberOf(set->doSortAndSelect()), 9);
    // Filed by the base's tree select, whose trap the error passed: the
    // node list itself took every base.
    const std::vector<StackEntry> entries = stackEntries(*app->errorStack());
    // Exactly one entry: the error was filed once on its way up and not again by the set.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.back().number, 9);
}

// Runs every test above against both databases, so expectations on rows and counts have to hold
// for SQLite and PostgreSQL alike.
INSTANTIATE_TEST_SUITE_P(Databases, SortAndSelects, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
