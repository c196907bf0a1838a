// The container object's attribute values read without a data object per
// row (one value, a column or a grid over a window, relative to a base) and
// its aggregates over the whole container, late-bound and early-bound, on
// SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "objects/bw_class.h"
#include "server/container_client.h"
#include "server/data_object.h"

namespace clienttest {
namespace {

// Checks reading attribute values straight from a container and computing aggregates over it.
// Stored rows are chosen so that nulls, duplicates and mixed classes each show up in a known
// place; a test fills a container ordered by key, which makes a position stand for a known row.
// Results are turned into texts by shown, boundsOf and elementsOf, so type and value are compared
// together. Throughout, Empty, Null and a failure are kept apart, because the same odd input ends
// differently depending on the member asked.
constexpr HRESULT noTranslation = answerOf(10039);
constexpr HRESULT invalidValue = answerOf(10070);
constexpr HRESULT improperDomain = answerOf(10130);

using Shown = std::vector<std::string>;

// Adds products and vehicles to the customers of the base fixture. Its helpers check the answer of
// each call themselves, so a test only looks at the values.
class ContainerValuesTest : public ContainerClientTest {
protected:
    void SetUp() override
    {
        ContainerClientTest::SetUp();
        // Returning early from the base's SetUp does not end this one, so the state is asked again
        // before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Texts b, a, a and two nulls; decimals 1.5 and 2.25; integers 1
        // and 2; two dates; doubles; no cost at all.
        database->exec(
            "INSERT INTO product (prodno, descr, qty, price, weight, since) VALUES "
            "(1, 'b', 1, '1.50', 2.5, '2024-03-01'), (2, 'a', 2, '2.25', 1.25, '2024-05-01'), "
            "(3, 'a', NULL, NULL, NULL, NULL), (4, NULL, NULL, NULL, NULL, NULL), (5, NULL, NULL, NULL, NULL, NULL)");
        // Two classes share one table, told apart by classid and alternating by vehno. Only the
        // Truck rows carry a payload.
        database->exec(
            "INSERT INTO vehicle (classid, vehno, plate, payload) VALUES ('Vehicle', 1, 'V-1', NULL), "
            "('Truck', 2, 'T-2', 7), ('Vehicle', 3, 'V-3', NULL), ('Truck', 4, 'T-4', 9)");
    }

    // Every object of the class by its key.
    Ref<IDispatch> all(const char* className, const char* key)
    {
        Ref<IDispatch> sel = selection();
        Ref<IDispatch> order = orderBy(key);
        return filled(sel.get(), order.get(), className);
    }
    // For a call meant to fail, pass the expected answer and ignore the result.
    Value call(IDispatch* target, const std::string& member, std::initializer_list<Value> arguments,
               HRESULT expected = S_OK)
    {
        Value result;
        EXPECT_EQ(client.call(target, member, arguments, &result), expected) << member << " " << server.trace();
        return result;
    }
    // The business object at a position of the container.
    NBwClass& businessAt(IDispatch* target, std::int32_t position)
    {
        Value object;
        EXPECT_EQ(item(target, Value(position), object), S_OK);
        // The reference returned below points into this object, and typed lets go of it when the
        // function ends; the entry in held_ is what keeps it alive for the caller.
        held_.push_back(objectOf(object));
        Ref<IVxDataObject> typed = interfaceOf<IVxDataObject>(held_.back().get());
        // The cast relies on the object being the server's own class in the same process. It gives
        // tests a way past the COM interface to the data the container reads.
        return *static_cast<VxDataObject*>(typed.get())->businessObject();
    }
    // Without a base, start is a position in the container; with one, it is a signed number of
    // steps from it.
    Value grid(IDispatch* target, std::int32_t start, std::int32_t count, const Value& names, std::int32_t* real,
               const Value& base = Value::missing(), HRESULT expected = S_OK)
    {
        return call(target, "getAttributeGrid", {Value(start), Value(count), names, byRefLong(real), base}, expected);
    }

    // Not emptied during a test, so references from businessAt stay good until its end.
    std::vector<Ref<IDispatch>> held_;
};

INSTANTIATE_TEST_SUITE_P(BindingsAndDatabases, ContainerValuesTest,
                         testing::Combine(testing::Values(Binding::early, Binding::late),
                                          testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSQL)),
                         clientParamName);

// ---- One value, a column and a grid ----

TEST_P(ContainerValuesTest, WindowsGiveWhatRemainsAndRealIndexWhereReadingStopped)
{
    Ref<IDispatch> customers = byNumber();
    // In realIndex, -1 is a mark of the table and not an expected result: the check then compares
    // with the container's currentIndex.
    struct Case {
        const char* what;
        std::int32_t start;
        std::int32_t count;
        Shown bounds;
        Shown elements;
        std::int32_t realIndex;
        VARTYPE type;
    };
    // Asking for ten from position 1 of five gives positions 1 to 4, so four elements and a real
    // index of 4. Asking for none still gives an array, with bounds 0..-1 and no elements, while
    // starting past the end gives Null and no array.
    const Case cases[] = {
        {"ten asked, four remain", 1, 10, {"0..3"}, {"Text Stone", "Text Miller", "Text Sands", "Text Young"}, 4,
         VT_ARRAY | VT_VARIANT},
        {"two of five", 0, 2, {"0..1"}, {"Text Smith", "Text Stone"}, 1, VT_ARRAY | VT_VARIANT},
        {"none asked", 2, 0, {"0..-1"}, {}, -1, VT_ARRAY | VT_VARIANT},
        {"beyond the end", 7, 3, {}, {}, -1, VT_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A number that no case expects, so a real index that was never written would show up.
        std::int32_t real = -999;
        Value column = call(customers.get(), "getAttributeArray", {"name", Value(c.start), Value(c.count), byRefLong(&real)});
        EXPECT_EQ(column.type(), c.type);
        EXPECT_EQ(boundsOf(column), c.bounds);
        EXPECT_EQ(elementsOf(column), c.elements);
        // -1: where the container stands.
        EXPECT_EQ(real, c.realIndex >= 0 ? c.realIndex : number(customers.get(), "currentIndex"));
    }
    // The same position has no object for getAttributeAt.
    std::int32_t real = -1;
    call(customers.get(), "getAttributeAt", {"name", Value(7), byRefLong(&real)}, improperIndex);
    EXPECT_EQ(failure(), (Shown{"FW:10051", "Customer", "7"}));
    EXPECT_EQ(shown(call(customers.get(), "getAttributeAt", {"name", Value(2), byRefLong(&real)})), "Text Miller");
    EXPECT_EQ(real, 2);
    // The position is good here, so the failure is about the name. The grid treats the same
    // unknown name as an empty element instead.
    call(customers.get(), "getAttributeAt", {"nosuch", Value(2), byRefLong(&real)}, noTranslation);

    // A negative count makes no array and reads no object.
    call(customers.get(), "getAttributeArray", {"name", Value(0), Value(-1), byRefLong(&real)}, answerOf(10099));
    // Names may be mixed with attribute indexes; the list itself is acceptable, so the refusal
    // below comes from the count of -1.
    const Value names = Value::array({"name", Value(0)});
    grid(customers.get(), 0, -1, names, &real, Value::missing(), answerOf(10099));

    // The grid: names first, element (k, r) name k of object r.
    Value five = grid(customers.get(), 0, 5, Value::array({"name", Value(2)}), &real);
    // Two names by five customers make ten elements. The name dimension runs fastest in storage,
    // so each customer's name and city, the attribute with index 2, stand side by side.
    EXPECT_EQ(boundsOf(five), (Shown{"0..1", "0..4"}));
    EXPECT_EQ(elementsOf(five), (Shown{"Text Smith", "Text Bonn", "Text Stone", "Text Ulm", "Text Miller", "Text Bonn",
                                       "Text Sands", "Text Ulm", "Text Young", "Text Kiel"}));
    EXPECT_EQ(real, 4);
    Value two = grid(customers.get(), 3, 5, Value::array({"name", Value(2)}), &real);
    // Five asked from position 3, but just positions 3 and 4 remain.
    EXPECT_EQ(boundsOf(two), (Shown{"0..1", "0..1"}));
    Value none = grid(customers.get(), 0, 0, Value::array({"name", Value(2)}), &real);
    EXPECT_EQ(none.type(), VT_ARRAY | VT_VARIANT);
    // With no rows asked, the dimension of the two names keeps its size and the dimension of the
    // rows is empty.
    EXPECT_EQ(boundsOf(none), (Shown{"0..1", "0..-1"}));
    // Position 5 is the first one past the last customer, the nearest start that gives Null.
    EXPECT_EQ(grid(customers.get(), 5, 2, Value::array({"name"}), &real).type(), VT_NULL);
    // An unknown name or index is an empty element.
    EXPECT_EQ(elementsOf(grid(customers.get(), 0, 1, Value::array({"nosuch", Value(99), "custno"}), &real)),
              (Shown{"Empty", "Empty", "Text C1"}));
}

TEST_P(ContainerValuesTest, GridRefusesNamesAndBasesItCannotUse)
{
    Ref<IDispatch> customers = byNumber();
    std::int32_t at = -1;
    // A double is taken neither as a name nor as an index. The status gives 2, the place of the
    // offending element counted from 1.
    grid(customers.get(), 0, 2, Value::array({"name", real(1.0), "city"}, 1), &at, Value::missing(), badObject);
    EXPECT_EQ(failure(), (Shown{"FW:10088", "2"}));

    Value texts;
    // An array of plain texts, not of VARIANTs, is refused as a whole, so the status gives 3, the
    // place of the names among the arguments.
    texts.get().vt = VT_ARRAY | VT_BSTR;
    texts.get().parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    grid(customers.get(), 0, 2, texts, &at, Value::missing(), badObject);
    EXPECT_EQ(failure(), (Shown{"FW:10088", "3"}));

    // A text is allowed as a base only if it reads as a number; "x" does not, and the 5 is the
    // place of the base among the arguments.
    grid(customers.get(), 0, 2, Value::array({"name"}), &at, Value("x"), badObject);
    EXPECT_EQ(failure(), (Shown{"FW:10088", "5"}));

    // A base object the client still holds stays its own.
    Ref<IDispatch> other = byNumber();
    // The count is taken before and after the refused call: an equal count shows that the call
    // neither kept a reference nor released one belonging to the client.
    const ULONG before = countOf(other.get());
    grid(customers.get(), 0, 1, Value::array({"name"}), &at, Value(other.get()), badObject);
    EXPECT_EQ(countOf(other.get()), before);
}

TEST_P(ContainerValuesTest, GridCountsFromABaseInValidSteps)
{
    // Twelve customers; C9 at position 8 is removed from view and so is no
    // valid step.
    database->exec(
        "INSERT INTO customer (custno, name) VALUES ('C6', 'n6'), ('C7', 'n7'), ('C8', 'n8'), ('C9', 'n9'), "
        "('D0', 'n10'), ('D1', 'n11'), ('D2', 'n12')");
    Ref<IDispatch> customers = byNumber();
    // The positions behind it do not move up: D0 stays at 9, D1 at 10 and D2 at 11.
    ASSERT_EQ(client.call(customers.get(), "removeAt", {Value(8)}), S_OK);
    std::int32_t real = -1;
    // From D1 at 10, one step back is D0 at 9 and the second passes over 8 to C8 at 7. Three rows
    // from there are C8, D0 and D1, so reading stops at 10.
    Value rows = grid(customers.get(), -2, 3, Value::array({"custno"}), &real, Value(10));
    EXPECT_EQ(elementsOf(rows), (Shown{"Text C8", "Text D0", "Text D1"}));
    EXPECT_EQ(real, 10);
    // The base as a text counts like the number 10. One row fewer ends at D0, hence 9.
    rows = grid(customers.get(), -2, 2, Value::array({"custno"}), &real, Value("10"));
    EXPECT_EQ(elementsOf(rows), (Shown{"Text C8", "Text D0"}));
    EXPECT_EQ(real, 9);
}

// In a mixed container a name of the derived class only is empty for the
// base class's objects; a null is VT_NULL everywhere, a value not marked
// valid empty in the windows and refused by getAttributeAt.
TEST_P(ContainerValuesTest, MixedClassesNullsAndInvalidValues)
{
    Ref<IDispatch> vehicles = all("Vehicle", "vehno");
    std::int32_t real = -1;
    // The payload of rows 1 and 3 is NULL in the table, yet the elements are Empty and not Null:
    // the base class has no such attribute to be null.
    EXPECT_EQ(elementsOf(call(vehicles.get(), "getAttributeArray", {"payload", Value(0), Value(4), byRefLong(&real)})),
              (Shown{"Empty", "I4 7", "Empty", "I4 9"}));
    EXPECT_EQ(elementsOf(grid(vehicles.get(), 0, 4, Value::array({"plate", "payload"}), &real)),
              (Shown{"Text V-1", "Empty", "Text T-2", "I4 7", "Text V-3", "Empty", "Text T-4", "I4 9"}));
    EXPECT_EQ(shown(call(vehicles.get(), "getAttributeAt", {"payload", Value(3), byRefLong(&real)})), "I4 9");
    // The object at position 2 is of the base class, so asking it alone for the payload fails,
    // although the same request works at position 3.
    call(vehicles.get(), "getAttributeAt", {"payload", Value(2), byRefLong(&real)}, noTranslation);

    Ref<IDispatch> products = all("Product", "prodno");
    EXPECT_EQ(shown(call(products.get(), "getAttributeAt", {"price", Value(3), byRefLong(&real)})), "Null");
    // Positions 2 and 3 are products 3 and 4, both stored without a price.
    EXPECT_EQ(elementsOf(call(products.get(), "getAttributeArray", {"price", Value(2), Value(2), byRefLong(&real)})),
              (Shown{"Null", "Null"}));
    EXPECT_EQ(elementsOf(grid(products.get(), 3, 1, Value::array({"descr", "price"}), &real)),
              (Shown{"Null", "Null"}));

    NBwClass& first = businessAt(products.get(), 0);
    // Changed directly in the business object, whose data the container reads, so no refresh is
    // needed for the calls below to notice. The number 1 is still stored; only its mark is gone.
    first.getClassData()->getValue(first.getClassDesc()->getAttrIndex("qty"))->setValid(false);
    EXPECT_EQ(elementsOf(call(products.get(), "getAttributeArray", {"qty", Value(0), Value(2), byRefLong(&real)})),
              (Shown{"Empty", "I4 2"}));
    EXPECT_EQ(elementsOf(grid(products.get(), 0, 1, Value::array({"qty", "descr"}), &real)),
              (Shown{"Empty", "Text b"}));
    call(products.get(), "getAttributeAt", {"qty", Value(0), byRefLong(&real)}, invalidValue);
}

// ---- Aggregates ----

TEST_P(ContainerValuesTest, AggregatesOfAnAttributeOverTheWholeContainer)
{
    Ref<IDispatch> products = all("Product", "prodno");
    struct Case {
        const char* member;
        const char* attribute;
        HRESULT answer;
        const char* result;
    };
    // Nulls are left out, not counted as zero: the average of qty is (1 + 2) / 2 = 1.5, though
    // there are five products. If no value remains, as for cost, the result is Null. Sums and
    // averages come as doubles, even for integers and for the decimals 1.5 + 2.25 = 3.75, while
    // getMin and getMax keep the attribute's own type.
    const Case cases[] = {
        {"getSum", "cost", S_OK, "Null"},
        {"getAvg", "cost", S_OK, "Null"},
        {"getMin", "cost", S_OK, "Null"},
        {"getSum", "price", S_OK, "R8 3.75"},
        {"getAvg", "qty", S_OK, "R8 1.5"},
        {"getSum", "qty", S_OK, "R8 3"},
        {"getMin", "descr", S_OK, "Text a"},
        {"getMax", "descr", S_OK, "Text b"},
        {"getMax", "since", S_OK, "Date 2024-05-01"},
        {"getMin", "since", S_OK, "Date 2024-03-01"},
        {"getMin", "price", S_OK, "Decimal 1.5"},
        {"getMin", "weight", S_OK, "R8 1.25"},
        {"getSum", "descr", improperDomain, "Empty"},
        {"getAvg", "descr", improperDomain, "Empty"},
        {"getMax", "nosuch", noTranslation, "Empty"},
        {"getSum", "nosuch", noTranslation, "Empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.attribute);
        // Put the cursor somewhere: the aggregate leaves it there.
        std::int32_t real = -1;
        // Without this read the cursor might stand where an aggregate would leave it anyway, and
        // the comparison at the end of the round would show nothing.
        call(products.get(), "getAttributeAt", {"prodno", Value(1), byRefLong(&real)});
        const std::int32_t position = number(products.get(), "currentIndex");
        Value result;
        EXPECT_EQ(client.call(products.get(), c.member, {c.attribute}, &result), c.answer);
        EXPECT_EQ(shown(result), c.result);
        if (c.answer == improperDomain) {
            // The parameter is the domain of descr, the text attribute that cannot be added up.
            EXPECT_EQ(failure(), (Shown{"FW:10130", "PDomChar"}));
        }
        EXPECT_EQ(number(products.get(), "currentIndex"), position);
    }
    // The texts b, a and a count as three: duplicates count, the two nulls do not.
    EXPECT_EQ(number(products.get(), "getCount", {"descr"}), 3);
    // Where the other aggregates answer Null for cost, the count is a plain 0.
    EXPECT_EQ(number(products.get(), "getCount", {"cost"}), 0);
    Value ignored;
    EXPECT_EQ(client.call(products.get(), "getCount", {"nosuch"}, &ignored), noTranslation);

    // A value not marked valid is refused.
    NBwClass& first = businessAt(products.get(), 0);
    first.getClassData()->getValue(first.getClassDesc()->getAttrIndex("qty"))->setValid(false);
    // One such value among the five is enough to fail the aggregate, whereas the array and grid
    // reads put Empty in its place and carry on.
    EXPECT_EQ(client.call(products.get(), "getSum", {"qty"}, &ignored), invalidValue);
    EXPECT_EQ(client.call(products.get(), "getMin", {"qty"}, &ignored), invalidValue);
}

}  // namespace
}  // namespace clienttest
