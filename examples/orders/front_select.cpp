/*
 * Builds a sort-and-select set over customers and their orders, stores it under a name, restores
 * it into a second object and runs it there. Conditions and orderings refer to bases by pointer,
 * so the customers and their following orders must exist before a set is built or restored and are
 * cleaned up only at the end. The restored set is listed first and then executed, which puts its
 * result into the customers' own container. The stored set is deleted once it has been used.
 */
#include "front_select.h"

#include <cstdio>
#include <string>

#include "automation/safearray.h"
#include "bizlayer/utilities.h"
#include "bizlayer/values.h"
#include "business_objects.h"
#include "front_support.h"

namespace {

using namespace qyx::bizlayer;
using orders::front::missing;

void must(HRESULT hr) { raiseOnFailure(hr); }

// Makes an empty set and ties it to the root base. init has to come before conditions are added or
// a stored set is restored.
ObjectRef<SortAndSelect> newSet(BmApp& app, IDispatch* root)
{
    ObjectRef<IDispatch> made;
    must(app.newSortAndSelect(made.out()));
    ObjectRef<SortAndSelect> set = queryObject<SortAndSelect>(made.get());
    must(set->init(&root));
    return set;
}

// Two dates as an array, for "between".
VariantValue dateRange(double from, double to)
{
    // The element type is VT_DATE, whose values are doubles counting days, so the two bounds go in
    // unchanged. The lower one comes first.
    SAFEARRAY* array = SafeArrayCreateVector(VT_DATE, 0, 2);
    std::int32_t at = 0;
    must(SafeArrayPutElement(array, &at, &from));
    at = 1;
    must(SafeArrayPutElement(array, &at, &to));
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_DATE;
    value.parray = array;
    return VariantValue::take(value);
}

// The pointer has to be a BmBase, because static_cast checks nothing at run time. The bases handed
// out by the set fit this.
std::string classOf(IDispatch* base)
{
    BSTR name = nullptr;
    must(static_cast<BmBase*>(base)->className(&name));
    std::string text = utf8FromBstr(name);
    SysFreeString(name);
    return text;
}

// Prints a single value in quotes and an array as its elements joined by " and ", so a range reads
// as its two dates.
std::string shown(const VARIANT& value)
{
    SAFEARRAY* array = arrayOf(value);
    if (array == nullptr) return "\"" + variantToString(value) + "\"";
    std::int32_t lo = 0;
    // With these starting values the loop does not run unless the bounds say otherwise.
    std::int32_t hi = -1;
    SafeArrayGetLBound(array, 1, &lo);
    SafeArrayGetUBound(array, 1, &hi);
    std::string text;
    for (std::int32_t i = lo; i <= hi; ++i)
        text += (i == lo ? "" : " and ") + variantToString(arrayElement(array, i).get());
    return text;
}

// The names of the customers in the base's container, in its order.
std::string customerNames(BmBase& base)
{
    std::string names;
    VARIANT_BOOL more = VARIANT_FALSE;
    // Moves the base's position through the container, so each getAttribute reads the customer
    // just stepped to.
    for (must(base.firstObject(&more)); more != VARIANT_FALSE; must(base.nextObject(&more))) {
        TextArgument attribute("name");
        VariantValue name;
        must(base.getAttribute(attribute.address(), name.out()));
        names += (names.empty() ? "" : ", ") + textOf(name.get());
    }
    return names;
}

}  // namespace

void showSortAndSelect(BmApp& app, IDispatch* session)
{
    std::printf("\nSort and select over the customers and their orders:\n");
    ObjectRef<orders::Customer> customers = orders::front::topNode<orders::Customer>(app);
    ObjectRef<orders::Order> ordersOf =
        orders::front::follower<orders::Order>(app, session, *customers, "Customer", "orders");
    // Both pointers are borrowed from the business objects, which must stay alive as long as a set
    // uses them.
    IDispatch* root = customers->base();
    IDispatch* order = ordersOf->base();
    {
        // Lives only in this block. It is released before the second object is made, so what is
        // listed later has come back from storage.
        const ObjectRef<SortAndSelect> set = newSet(app, root);
        TextArgument name("name");
        TextArgument date("date");
        // The operators are plain numbers, passed by address; the listing below translates the
        // same two, 3 and 1, into words.
        std::int16_t matches = 3;
        std::int16_t between = 1;
        must(set->addCondition(&root, name.address(), &matches, VariantValue::text("%er").get()));
        // 2026-11-25 to 2026-12-31.
        must(set->addCondition(&order, date.address(), &between, dateRange(46351.0, 46387.0).get()));
        must(set->addOrderByAttribute(&root, name.address(), VariantValue::boolean(true).get()));
        TextArgument id("customers of the season");
        must(set->store(id.address()));
        std::printf("  the set \"customers of the season\" stored\n");
    }
    const ObjectRef<SortAndSelect> restored = newSet(app, root);
    TextArgument id("customers of the season");
    must(restored->restore(id.address()));
    std::int16_t count = 0;
    must(restored->getTreeConditionCount(&count));
    std::printf("  restored into a new object, %d conditions:\n", count);
    for (std::int16_t i = 0; i < count; ++i) {
        IDispatch* base = nullptr;
        BSTR attr = nullptr;
        std::int16_t oper = 0;
        VariantValue value;
        must(restored->getTreeCondition(&i, &base, &attr, &oper, value.out()));
        // The base comes with a reference that adopt takes over, so it is released at the end of
        // each round. The attribute name is a string to be freed by hand, after the printf that
        // reads it.
        const ObjectRef<IDispatch> held = ObjectRef<IDispatch>::adopt(base);
        // An operator other than the two used here is printed as its number.
        std::printf("    %s.%s %s %s\n", classOf(held.get()).c_str(), utf8FromBstr(attr).c_str(),
                    oper == 3 ? "matches" : oper == 1 ? "between" : std::to_string(oper).c_str(),
                    shown(value.get()).c_str());
        SysFreeString(attr);
    }
    // Reuses `count`, which from here on holds the number of orderings and no longer that of the
    // conditions.
    must(restored->getOrderByCount(&count));
    for (std::int16_t i = 0; i < count; ++i) {
        IDispatch* base = nullptr;
        BSTR attr = nullptr;
        VARIANT_BOOL ascend = VARIANT_FALSE;
        must(restored->getOrderByAttribute(&i, &base, &attr, &ascend));
        const ObjectRef<IDispatch> held = ObjectRef<IDispatch>::adopt(base);
        std::printf("    sorted by %s.%s %s\n", classOf(held.get()).c_str(), utf8FromBstr(attr).c_str(),
                    ascend != VARIANT_FALSE ? "ascending" : "descending");
        SysFreeString(attr);
    }
    // The result lands in the container of the root base given to newSet, which is why the names
    // are then read from `customers` and not from the set.
    must(restored->doSortAndSelect());
    std::printf("  the customers selected: %s\n", customerNames(*customers->base()).c_str());
    // Goes by the same name that store and restore used.
    must(restored->Delete(id.address()));
    std::printf("  the set deleted\n");
    orders::front::cleanUp(ordersOf, customers);
}
