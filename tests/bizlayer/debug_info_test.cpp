// The debug information the run-time browser reads: the tree table of the
// application object, filled row by row by the bases in pre-order, and the
// value tables of one base.
#include "automation/safearray.h"
#include "tree_support.h"

namespace {

using namespace qyx::test;

// Fixture that turns the VARIANT tables into texts and numbers, so the tests can compare whole
// rows. Dimension 1 counts the rows and dimension 2 the columns.
class DebugInfo : public ObjectTree {
protected:
    // Dimensions count from 1 here, while the cell indices count from 0. The start value -2 makes
    // a failed call visible, because an empty dimension with lower bound 0 would answer -1.
    static std::int32_t upper(const VARIANT& table, std::uint32_t dim)
    {
        std::int32_t bound = -2;
        SafeArrayGetUBound(table.parray, dim, &bound);
        return bound;
    }
    static VariantValue cell(const VARIANT& table, std::int32_t row, std::int32_t column)
    {
        // The row comes first and the column second, in the order of the dimensions that upper()
        // asks for. Swapped, the call would read another cell or run out of the bounds.
        const std::int32_t at[2] = {row, column};
        VariantValue value;
        EXPECT_EQ(SafeArrayGetElement(table.parray, at, value.out()), S_OK);
        return value;
    }
    // Null and Empty get marks of their own, so that an expected "" matches only a cell that
    // really holds an empty text.
    static std::string text(const VARIANT& table, std::int32_t row, std::int32_t column)
    {
        const VariantValue value = cell(table, row, column);
        if (value.type() == VT_NULL) return "<null>";
        return value.type() == VT_EMPTY ? "<empty>" : textOf(value.get());
    }
    // The type is passed by address, so the callee works on this function's copy and the caller's
    // value stays as it was. The returned VariantValue owns the table.
    VariantValue values(BmBaseClass& base, std::int16_t type)
    {
        VariantValue table;
        EXPECT_EQ(base.getDebugValues(&type, table.out()), S_OK);
        return table;
    }
};

TEST_P(DebugInfo, TheTreeTableHasARowPerLiveBaseInPreOrder)
{
    // Before any base exists the table cannot be dimensioned.
    VariantValue table;
    // With no live base the highest row index would be 0 - 1 = -1, so the call fails with run-time
    // error 9, subscript out of range, and that error also lands on the stack.
    EXPECT_EQ(numberOf(app->getDebugInfo(table.out())), 9);
    EXPECT_EQ(stackedNumbers(), std::vector<std::int32_t>{9});

    // B is created before C, yet the rows below expect C first, so the children of one node do not
    // come in the order of their creation. The two top nodes A and E do.
    const ObjectRef<TreeRecordingBusiness> a = top("Customer", "A");
    const ObjectRef<TreeRecordingBusiness> b = child(*a, "Address", "addresses", "B");
    const ObjectRef<TreeRecordingBusiness> c = child(*a, "Order", "orders", "C");
    const ObjectRef<TreeRecordingBusiness> e = top("Article", "E");
    // This base is given no place in the tree. It still counts as a live base, so it makes the
    // table one row longer than the tree walk fills.
    const ObjectRef<TreeRecordingBusiness> loose = business("Order");
    // The row count comes from this counter: five bases give the upper bound 5 - 1 = 4, although
    // four of them are reached from the application object.
    ASSERT_EQ(layerState().bmBaseCount, 5);
    ASSERT_EQ(app->getDebugInfo(table.out()), S_OK);
    ASSERT_EQ(table.type(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(upper(table.get(), 1), 4);
    EXPECT_EQ(upper(table.get(), 2), 7);
    struct Row {
        std::string parent, id, column3, column4, className, name, type;
    };
    // Pre-order means that a parent's row stands above the rows of its children, and E, the next
    // top node, follows after the whole subtree of A. Top nodes name "theBmApp" as their parent.
    const std::vector<Row> expected{
        {"theBmApp", a->objectId(), "", "0", "Customer", "A", "ITreeRecordingBusiness"},
        {a->objectId(), c->objectId(), "Customer.orders", "2", "Order", "C", "ITreeRecordingBusiness"},
        {a->objectId(), b->objectId(), "Customer.addresses", "2", "Address", "B", "ITreeRecordingBusiness"},
        {"theBmApp", e->objectId(), "", "0", "Article", "E", "ITreeRecordingBusiness"},
    };
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const auto row = static_cast<std::int32_t>(r);
        const Row& x = expected[r];
        EXPECT_EQ(text(table.get(), row, 0), x.parent) << r;
        EXPECT_EQ(text(table.get(), row, 1), x.id) << r;
        // The type is checked and not the text, because this column has to stay Empty in the tree
        // rows and not merely hold an empty string.
        EXPECT_EQ(cell(table.get(), row, 2).type(), VT_EMPTY) << r;
        EXPECT_EQ(text(table.get(), row, 4), x.column4) << r;
        EXPECT_EQ(text(table.get(), row, 5), x.className) << r;
        EXPECT_EQ(text(table.get(), row, 6), x.name) << r;
        EXPECT_EQ(text(table.get(), row, 7), x.type) << r;
    }
    // A reference's Id names it; a base without one has the empty text.
    EXPECT_EQ(cell(table.get(), 0, 3).type(), VT_BSTR);
    EXPECT_EQ(text(table.get(), 0, 3), "");
    EXPECT_NE(text(table.get(), 1, 3), "");
    // The base outside the tree leaves its row Empty.
    for (std::int32_t column = 0; column < 8; ++column) EXPECT_EQ(cell(table.get(), 4, column).type(), VT_EMPTY);

    // A row beyond the table writes nothing and raises nothing.
    std::int16_t beyond = 40;
    Bstr parent("theBmApp");
    EXPECT_EQ(a->base()->getDebugInfo(&table.get(), parent.address(), &beyond), S_OK);
    // The counter goes on although nothing is written: A has two children, so it moves from 40 to
    // 40 + 2 = 42. A caller can therefore rely on the row number even past the end of the table.
    EXPECT_EQ(beyond, 42);
}

TEST_P(DebugInfo, ValueTablesHaveTheirBoundsAndTheirRowNames)
{
    const ObjectRef<TreeRecordingBusiness> customer = top("Customer");
    // Rows and columns are upper bounds and not counts: {0, 23, 1} stands for 24 rows and 2
    // columns, and {7, 1, 1} for 2 rows and 2 columns.
    struct Case {
        std::int16_t type;
        std::int32_t rows, columns;
    };
    // Without a current object.
    for (const Case& each : {Case{0, 23, 1}, Case{1, 1, 1}, Case{2, 1, 1}, Case{3, 1, 1}, Case{4, 1, 1},
                             Case{7, 1, 1}, Case{-1, 1, 1}}) {
        const VariantValue table = values(*customer->base(), each.type);
        ASSERT_EQ(table.type(), VT_ARRAY | VT_VARIANT) << each.type;
        EXPECT_EQ(upper(table.get(), 1), each.rows) << each.type;
        EXPECT_EQ(upper(table.get(), 2), each.columns) << each.type;
        // Rows 0 and 1 are the same for each type asked for here, -1 and 7 included. A table with
        // the upper bound 1 consists of just these two rows.
        EXPECT_EQ(text(table.get(), 0, 0), "Mode") << each.type;
        EXPECT_EQ(longOf(cell(table.get(), 0, 1).get()), emptyMode) << each.type;
        EXPECT_EQ(text(table.get(), 1, 0), "Lazy|Transitive|Default") << each.type;
        EXPECT_EQ(text(table.get(), 1, 1), "False|False|False") << each.type;
    }
    const VariantValue state = values(*customer->base(), 0);
    // These 18 pairs follow the two common rows, so pair r is looked up in row r + 2 and the list
    // covers the rows 2 to 19. A new pair in the middle shifts the fixed row numbers 20 to 23
    // below.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"myBdDataObject", "Nothing"},   {"myBdDataContainer", "Nothing"}, {"myBdDataFilter", "Nothing"},
        {"ErrorCount", "0"},            {"hasInheritance", "False"},       {"hasNewObject", "0"},
        {"myNotifications", "0"},       {"myAttributeNotifications", "Nothing"},
        {"myFormBases", "Nothing"},     {"myForms", "Nothing"},            {"myMasterId", "Nothing"},
        {"myObjectNr", std::to_string([&] {
             // The object number is read from the base itself, so the expected text does not
             // depend on how many objects were made before.
             std::int32_t n = 0;
             customer->base()->get_myObjectNr(&n);
             return n;
         }())},
        {"myPosition", "-1"},           {"myOrderBy", "Nothing"},          {"mySelection", "Nothing"},
        {"myTransactionCount", "0"},    {"myTransactionList", "Nothing"},  {"myTransactionSet", "<empty>"},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(text(state.get(), static_cast<std::int32_t>(r) + 2, 0), rows[r].first);
        EXPECT_EQ(text(state.get(), static_cast<std::int32_t>(r) + 2, 1), rows[r].second) << rows[r].first;
    }
    EXPECT_EQ(text(state.get(), 20, 0), "refCount");
    // The exact count depends on who holds references at this moment, so the test asks only that
    // it is above zero.
    EXPECT_GT(longOf(cell(state.get(), 20, 1).get()), 0);
    EXPECT_EQ(text(state.get(), 21, 0), "Base refCount");
    EXPECT_EQ(text(state.get(), 22, 0), "skipReference");
    // Row 23 is dimensioned but never filled: the last row with a name is 22.
    for (std::int32_t column = 0; column < 2; ++column) EXPECT_EQ(cell(state.get(), 23, column).type(), VT_EMPTY);

    // With the current object: a row per attribute, with its status.
    ASSERT_EQ(attach(*customer->base(), stored("Customer", "number", textArg("C1001").get()).get()), S_OK);
    const VariantValue attributes = values(*customer->base(), 1);
    // The upper bound 2 means three columns. The tables read without a current object had two.
    ASSERT_EQ(upper(attributes.get(), 2), 2);
    // Collecting the rows by name keeps the checks independent of the order of the attributes. The
    // loop starts at 2 to pass over the two common rows.
    std::map<std::string, std::string> named;
    for (std::int32_t r = 2; r <= upper(attributes.get(), 1); ++r) named[text(attributes.get(), r, 0)] =
        text(attributes.get(), r, 1);
    EXPECT_EQ(named["name"], "Mayer");
    EXPECT_EQ(named["number"], "C1001");
    // The same base answered emptyMode before an object was attached, so the mode row follows the
    // current object.
    EXPECT_EQ(longOf(cell(values(*customer->base(), 0).get(), 0, 1).get()), normalMode);
    EXPECT_EQ(upper(values(*customer->base(), 2).get(), 1), upper(attributes.get(), 1));
    // Row 2 is the myBdDataObject row, which read "Nothing" in the first part of the test.
    EXPECT_NE(text(values(*customer->base(), 0).get(), 2, 1), "Nothing");
}

TEST_P(DebugInfo, TheModeRowIsComputedWithoutChangingTheBase)
{
    const ObjectRef<TreeRecordingBusiness> customer = top("Customer");
    VARIANT_BOOL on = VARIANT_TRUE;
    // Both optional arguments are passed as missing, so the flag alone switches the filter mode
    // on.
    ASSERT_EQ(customer->base()->setFilterMode(&on, VariantValue::missing().get(),
                                                         VariantValue::missing().get()), S_OK);
    const VariantValue table = values(*customer->base(), 0);
    // No object is attached here either, but the row shows filterMode where the previous test got
    // emptyMode. Filter mode therefore wins over the missing object.
    EXPECT_EQ(longOf(cell(table.get(), 0, 1).get()), filterMode);
}

TEST_P(DebugInfo, AContainerTheBaseDoesNotShowFailsTheReferenceCheckAndIsStillListed)
{
    const ObjectRef<TreeRecordingBusiness> customer = top("Customer");
    const ObjectRef<TreeRecordingBusiness> addresses = child(*customer, "Address", "addresses", "addresses");
    // Attaching an object to the customer is what gives the child its container, through the
    // reference "addresses". The check of hasContainer below makes sure of that before the real
    // test starts.
    ASSERT_EQ(attach(*customer->base(), stored("Customer", "number", textArg("C1001").get()).get()), S_OK);
    VARIANT_BOOL has = VARIANT_FALSE;
    ASSERT_EQ(addresses->base()->hasContainer(&has), S_OK);
    ASSERT_TRUE(truth(has));
    // The comparison of the base's container with its reference is made only while this flag is
    // set.
    layerState().asserting = true;
    VariantValue table;
    ASSERT_EQ(app->getDebugInfo(table.out()), S_OK);
    EXPECT_TRUE(boxes->texts().empty()) << "the base shows what its reference gives";

    // The container is replaced behind the base's back.
    VariantValue other;
    // The session hands out another container for the same class. It is put into the child alone,
    // so the customer's reference still gives the first one and the two no longer agree.
    ASSERT_EQ(sessionCall("getContainer", {textArg("Address").release()}, other.out()), S_OK);
    ASSERT_EQ(addresses->base()->putref_myBdDataContainer(other.get().pdispVal), S_OK);
    ASSERT_EQ(app->getDebugInfo(table.out()), S_OK);
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{"Assertion failed: BmBase::getDebugInfo: Error in container "
                                                       "reference " +
                                                       addresses->objectId()});
    // The failed check is reported and does not stop the walk: the customer has row 0 and the
    // child still gets row 1.
    EXPECT_EQ(text(table.get(), 1, 1), addresses->objectId());

    // Without `asserting` nothing is checked.
    layerState().asserting = false;
    // The earlier message is dropped first, otherwise the empty list expected below would fail on
    // it. The wrong container is still in place, so the silence comes from the flag.
    boxes->shown.clear();
    ASSERT_EQ(app->getDebugInfo(table.out()), S_OK);
    EXPECT_TRUE(boxes->texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, DebugInfo, ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL),
                         databaseName);

}  // namespace
