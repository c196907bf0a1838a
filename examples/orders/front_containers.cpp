/*
 * Walks containers of customers, addresses, orders and order lines through their bases and prints
 * what each step finds. A top node is selected or filtered, and a follower made with a reference
 * name shows the objects below the top node's current one, so moving the upper base decides what
 * the lower one steps through. Each part makes its own business objects and hands them to cleanUp
 * before the next part starts. Failures are raised, except for the second deleteQuery, whose error
 * number is printed.
 */
#include "front_containers.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bizlayer/application_call.h"
#include "bizlayer/utilities.h"
#include "business_objects.h"
#include "front_support.h"

namespace {

using namespace qyx::bizlayer;

using orders::front::cleanUp;
using orders::front::missing;

using orders::front::follower;
using orders::front::topNode;

// Reads from the object the container currently stands on, so the base has to be positioned first.
std::string attribute(BmBase& base, const char* name)
{
    // getAttribute takes its name by address; TextArgument holds the text for the length of the
    // call.
    TextArgument text(name);
    VariantValue value;
    raiseOnFailure(base.getAttribute(text.address(), value.out()));
    return variantToString(value.get());
}

// The attribute of every object of the container, stepping from the first.
std::string stepped(BmBase& base, const char* name)
{
    // Stays empty for an empty container, because firstObject then answers false and the loop body
    // never runs.
    std::string shown;
    VARIANT_BOOL more = VARIANT_FALSE;
    // Moves the container's position as a side effect: afterwards it stands wherever the last
    // nextObject, the one that answered false, left it.
    for (raiseOnFailure(base.firstObject(&more)); more != VARIANT_FALSE; raiseOnFailure(base.nextObject(&more)))
        shown += (shown.empty() ? "" : ", ") + attribute(base, name);
    return shown;
}

// Builds a selection from the Customer descriptor with the single restriction blocked = 0. The
// value is given as the text "0", not as a number or Boolean.
ObjectRef<IDispatch> notBlocked(IDispatch* session)
{
    const VariantValue className = VariantValue::text("Customer");
    const ObjectRef<IDispatch> descriptor =
        objectOf(callApplication(session, "getDescriptor", {CallArgument::byValue(className.get())}).get());
    const ObjectRef<IDispatch> selection = objectOf(callApplication(descriptor.get(), "getSelection", {}).get());
    const VariantValue name = VariantValue::text("blocked");
    const VariantValue equals = VariantValue::text("=");
    const VariantValue no = VariantValue::text("0");
    callApplication(selection.get(), "addRestriction",
                    {CallArgument::byValue(name.get()), CallArgument::byValue(equals.get()), CallArgument::byValue(no.get())});
    return selection;
}

void setFilterMode(BmBase& base, bool on)
{
    // setFilterMode takes the switch by address, so the bool is turned into a VARIANT_BOOL
    // variable first.
    VARIANT_BOOL switchOn = on ? VARIANT_TRUE : VARIANT_FALSE;
    raiseOnFailure(base.setFilterMode(&switchOn, missing(), missing()));
}

// Adds one condition of the form name = value to the base's filter. Nothing is read yet; that
// happens when a filter result is asked for.
void addToFilter(BmBase& base, const char* name, const char* value)
{
    TextArgument attributeName(name);
    VARIANT_BOOL added = VARIANT_FALSE;
    raiseOnFailure(base.addToFilter(attributeName.address(), VariantValue::text(value).get(),
                                    VariantValue::text("=").get(), missing(), &added));
}

// Clears the top bit so that the number prints without a sign: 0x80040005 would become 0x00040005,
// or 262149.
std::int32_t errorOf(HRESULT hr) { return errorNumberOf(hr) & 0x7FFFFFFF; }

}  // namespace

void containerSteps(BmApp& app, IDispatch* session)
{
    std::printf("\nContainers of the business-object bases:\n");
    ObjectRef<orders::Customer> customers = topNode<orders::Customer>(app);
    BmBase& customerBase = *customers->base();
    TextArgument name("name");
    VARIANT_BOOL ascending = VARIANT_TRUE;
    // The ordering is set before fill, so that the container is read in that order.
    raiseOnFailure(customerBase.addOrderingAttribute(name.address(), &ascending));
    const VariantValue selection = VariantValue::object(notBlocked(session).get());
    // The follower is made before the customers are read; from then on its container depends on
    // which customer is current.
    ObjectRef<orders::Address> addresses =
        follower<orders::Address>(app, session, *customers, "Customer", "addresses");
    BmBase& addressBase = *addresses->base();
    raiseOnFailure(customerBase.fill(selection.get(), missing(), missing()));
    std::printf("  the customers not blocked, by name: %s\n", stepped(customerBase, "name").c_str());

    VARIANT_BOOL found = VARIANT_FALSE;
    // Making Mayer the current customer is what gives the addresses stepped through next. The
    // stepping above had moved the customers past their last name.
    raiseOnFailure(customerBase.setPositionByAttribute(name.address(), VariantValue::text("Mayer").get(), &found));
    std::printf("  Mayer's addresses, forwards: %s\n", stepped(addressBase, "city").c_str());
    VARIANT_BOOL moved = VARIANT_FALSE;
    // Starts from where the forward pass ended, so it goes back from the end of the container and
    // not from its first address.
    raiseOnFailure(addressBase.previousObject(&moved));
    std::printf("  and one back: %s\n", attribute(addressBase, "city").c_str());
    TextArgument city("city");
    raiseOnFailure(addressBase.setPositionByAttribute(city.address(), VariantValue::text("Munich").get(), &found));
    // Starts at -1, a value no position has, before getIndex fills it in.
    std::int32_t index = -1;
    raiseOnFailure(addressBase.getIndex(missing(), &index));
    std::printf("  found by city Munich: %s, at index %d\n", found != VARIANT_FALSE ? "True" : "False", index);
    // The follower is named before its top node, here and in the other calls that clean up a pair.
    cleanUp(addresses, customers);

    ObjectRef<orders::Order> orders = topNode<orders::Order>(app);
    BmBase& orderBase = *orders->base();
    ObjectRef<orders::OrderLine> lines = follower<orders::OrderLine>(app, session, *orders, "Order", "lines");
    BmBase& lineBase = *lines->base();
    TextArgument first("id = 1");
    raiseOnFailure(orderBase.doSelect(first.address()));
    // The select alone names the order; stepping to the first object makes it current, and the
    // aggregates below are taken over the lines of that current order.
    raiseOnFailure(orderBase.firstObject(&moved));
    TextArgument price("price");
    std::printf("  the prices of order 1's lines:");
    // The four aggregates share one signature, so a table of labels and member pointers covers
    // them. getCount answers a 32-bit integer instead of a variant and is called apart.
    for (const auto& [label, member] : {std::pair{"sum", &BmBase::getSum}, std::pair{"average", &BmBase::getAvg},
                                        std::pair{"minimum", &BmBase::getMin}, std::pair{"maximum", &BmBase::getMax}}) {
        VariantValue value;
        raiseOnFailure((lineBase.*member)(price.address(), value.out()));
        std::printf(" %s %s,", label, variantToString(value.get()).c_str());
    }
    std::int32_t count = 0;
    raiseOnFailure(lineBase.getCount(price.address(), &count));
    std::printf(" count %d\n", count);

    // The text carries both the condition and the ordering, and replaces the earlier selection of
    // order 1.
    TextArgument open("state = 'O' ORDER BY id");
    raiseOnFailure(orderBase.doSelect(open.address()));
    // A query id has at most five characters.
    TextArgument queryId("open");
    raiseOnFailure(orderBase.storeQuery(queryId.address()));
    // A fresh top node without any selection of its own, so the ids printed can come only from the
    // stored query.
    ObjectRef<orders::Order> retrieved = topNode<orders::Order>(app);
    raiseOnFailure(retrieved->base()->retrieveContainerByQuery(queryId.address()));
    std::printf("  the query \"open\" stored and retrieved: orders %s\n", stepped(*retrieved->base(), "id").c_str());
    raiseOnFailure(retrieved->base()->deleteQuery(queryId.address()));
    // The query is gone by now, so this call is expected to fail; its result goes to errorOf and
    // not to raiseOnFailure, which would end the run.
    std::printf("  deleted; a second deleteQuery fails with %d\n",
                errorOf(retrieved->base()->deleteQuery(queryId.address())));
    cleanUp(retrieved);
    cleanUp(lines, orders);

    ObjectRef<orders::Customer> byName = topNode<orders::Customer>(app);
    BmBase& filtered = *byName->base();
    addToFilter(filtered, "name", "Mayer");
    // The count is asked for before the result is fetched, so the printed number and the names
    // come from two separate calls on the same filter.
    raiseOnFailure(filtered.countFilterResult(&count));
    raiseOnFailure(filtered.getFilterResult());
    std::printf("  a filter on customers by name Mayer counts %d; its container: %s\n", count,
                stepped(filtered, "name").c_str());
    cleanUp(byName);

    // Both objects are made anew for each town, so the condition on Berlin cannot carry over into
    // the search for Dublin.
    for (const char* town : {"Berlin", "Dublin"}) {
        ObjectRef<orders::Customer> top = topNode<orders::Customer>(app);
        ObjectRef<orders::Address> below = follower<orders::Address>(app, session, *top, "Customer", "addresses");
        setFilterMode(*top->base(), true);
        // The addresses' filter takes the city while its forms are out of
        // filter mode.
        setFilterMode(*below->base(), true);
        setFilterMode(*below->base(), false);
        addToFilter(*below->base(), "city", town);
        setFilterMode(*below->base(), true);
        // Asked of the top node only: its container is narrowed by the condition that was set on
        // the addresses below it. The names printed are therefore customers, not addresses.
        raiseOnFailure(top->base()->getFilterTreeResult());
        std::printf("  the filter tree of customers with an address in %s: %s\n", town,
                    stepped(*top->base(), "name").c_str());
        cleanUp(below, top);
    }
}
