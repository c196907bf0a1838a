/*
 * Runs five order-entry scenes against business objects and prints what each one answers, often
 * beside a plain SQL reading of the same rows. In every scene but the lookup by number, an object
 * opens a transaction as master before it is filled, attached, copied into or locked, and confirm
 * or cancel ends the work. The small helpers turn failed HRESULTs into raised errors and VARIANT
 * values into text, so a scene reads as a list of steps. A raised error leaves the scene at once,
 * before its cleanUp and before the scenes after it. Printed lines therefore show outcomes that
 * came back as values, except for one confirm whose failure is caught on purpose.
 */
#include "front_confirm.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bizlayer/application_call.h"
#include "bizlayer/layer.h"
#include "bizlayer/login_log_interfaces.h"
#include "bizlayer/runtime_error.h"
#include "bizlayer/utilities.h"
#include "bizlayer/values.h"
#include "business_objects.h"
#include "front_support.h"
#include "sql_script.h"

namespace {

using namespace qyx::bizlayer;

// Suits calls whose failure should end the scene. A refusal reported through an out parameter
// passes through here unnoticed, so callers look at that value themselves.
void must(HRESULT hr) { raiseOnFailure(hr); }

// Compares with VARIANT_FALSE, which is 0, so any other value counts as true and not just
// VARIANT_TRUE, which is -1.
const char* truth(VARIANT_BOOL value) { return value != VARIANT_FALSE ? "True" : "False"; }

using orders::front::cleanUp;
using orders::front::follower;
using orders::front::missing;
using orders::front::topNode;

// The base becomes a master and takes the members' business objects into
// its transaction.
template <class... Members>
void openTransaction(BmBase& master, Members&... members)
{
    // The transaction has to exist before members can join it. The fold over the comma operator
    // then adds them strictly from left to right, and the first failure stops the rest.
    must(master.beginTransaction());
    (
        [&] {
            // The cast through OrdersBusiness settles which base the IDispatch pointer is taken
            // from. It needs a named variable because addToTransaction receives the pointer's
            // address.
            IDispatch* joining = static_cast<orders::OrdersBusiness*>(members.get());
            must(master.addToTransaction(&joining));
        }(),
        ...);
}

// The name is kept in a local because the call takes its address, which must stay valid until
// setAttribute returns. missing() fills the argument that is left out.
void set(BmBase& base, const char* name, const VariantValue& value)
{
    TextArgument attribute(name);
    must(base.setAttribute(attribute.address(), value.get(), missing()));
}

// Reads a value of whatever type as text. The result is a temporary, so callers use its c_str()
// only inside the same printf statement, at whose end it is destroyed.
std::string attribute(BmBase& base, const char* name)
{
    TextArgument text(name);
    VariantValue value;
    must(base.getAttribute(text.address(), value.out()));
    return variantToString(value.get());
}

std::int32_t mode(BmBase& base)
{
    std::int32_t answer = 0;
    must(base.getmode(&answer));
    return answer;
}

// A failing call raises, while an object that was not made comes back as false.
bool newObject(BmBase& base)
{
    VARIANT_BOOL made = VARIANT_FALSE;
    must(base.newObject(missing(), &made));
    return made != VARIANT_FALSE;
}

// The rows of the query, joined by "; ", or "none".
std::string rows(const std::string& connectString, const std::string& query)
{
    std::string shown;
    // The separator goes in front of a row only once something has been collected, so two rows a
    // and b give "a; b" with nothing trailing.
    for (const std::string& row : queryRows(connectString, query)) shown += (shown.empty() ? "" : "; ") + row;
    return shown.empty() ? "none" : shown;
}

// The error stack's entries as "<ErrorId> <Text>" joined by ", ", then
// empties it.
std::string takeStack(BmApp& app)
{
    // Clearing comes after the loop, so an error raised while reading an entry leaves the stack as
    // it was.
    ObjectRef<ErrorStack> stack;
    must(app.get_theErrorStack(stack.out()));
    std::int16_t count = 0;
    must(stack->get_count(&count));
    std::string ids;
    for (std::int16_t i = 0; i < count; ++i) {
        ObjectRef<ErrorInfo> entry;
        must(stack->getError(i, entry.out()));
        // Both properties are fetched late-bound, by name. The text is put in quotes, so an entry
        // reads like 12 "some text".
        ids += (ids.empty() ? "" : ", ") + textOf(callApplication(entry.get(), "ErrorId", {}, DISPATCH_PROPERTYGET).get()) +
               " \"" + textOf(callApplication(entry.get(), "Text", {}, DISPATCH_PROPERTYGET).get()) + "\"";
    }
    must(stack->clearAllErrors());
    return ids.empty() ? "none" : ids;
}

// An order with two lines, entered through business objects: the master's
// confirm refuses while the order has no lines and stores the order with
// both once they are inserted.
void enterAnOrder(BmApp& app, IDispatch* session, const std::string& connectString)
{
    ObjectRef<orders::Order> order = topNode<orders::Order>(app);
    ObjectRef<orders::OrderLine> lines = follower<orders::OrderLine>(app, session, *order, "Order", "lines");
    BmBase& o = *order->base();
    BmBase& l = *lines->base();
    // The order is master and the lines object a member, so the one confirm on the order covers
    // both.
    openTransaction(o, lines);
    newObject(o);
    std::printf("  a new order: %s, state %s\n", orders::modeName(mode(o)).c_str(), attribute(o, "state").c_str());
    set(o, "customer", VariantValue::number(2));
    // The order's id comes first: its lines take it as their key.
    must(o.fillWithNextFreeKey());
    // This insert only enters the order in the open transaction; the confirm below decides about
    // storing it.
    must(o.insert());
    // Starts as true, so the False printed for the refusal can only have come from confirm. The
    // refusal arrives in this value with a successful HRESULT, which is why must() lets it pass
    // and the scene goes on in the same transaction.
    VARIANT_BOOL confirmed = VARIANT_TRUE;
    must(o.confirm(&confirmed));
    std::printf("  confirm without lines: %s; the order is still %s\n", truth(confirmed),
                orders::modeName(mode(o)).c_str());

    // Prices are given as text, so no binary floating-point value of 39.90 is formed here.
    const struct {
        std::int32_t article, quantity;
        const char* price;
    } entered[] = {{1, 2, "39.90"}, {2, 1, "249.00"}};
    // One lines object enters both rows: newObject starts the next line after the previous one was
    // inserted.
    for (std::size_t i = 0; i < 2; ++i) {
        newObject(l);
        // The next free position is read from the table, which holds no
        // line of the new order yet: the second line's is given.
        if (i == 0) must(l.fillWithNextFreeKey());
        else set(l, "position", VariantValue::number(2));
        set(l, "article", VariantValue::number(entered[i].article));
        set(l, "quantity", VariantValue::number(entered[i].quantity));
        set(l, "price", VariantValue::text(entered[i].price));
        must(l.insert());
        std::printf("  line %s of order %s: article %s, quantity %s, price %s\n", attribute(l, "position").c_str(),
                    attribute(l, "orderId").c_str(), attribute(l, "article").c_str(),
                    attribute(l, "quantity").c_str(), attribute(l, "price").c_str());
    }
    // Kept as text because it is pasted into both queries below.
    const std::string id = attribute(o, "id");
    must(o.confirm(&confirmed));
    // Preset to true, so a printed False shows that the successful confirm also released the
    // member from the transaction.
    VARIANT_BOOL in = VARIANT_TRUE;
    must(l.inTransaction(&in));
    std::printf("  confirm with two lines: %s; the lines are in a transaction: %s\n", truth(confirmed), truth(in));
    std::printf("  plain SQL: order %s\n",
                rows(connectString, "SELECT id, customer, state FROM orders WHERE id = " + id).c_str());
    std::printf("  plain SQL: its lines %s\n",
                rows(connectString, "SELECT position, article, quantity, price FROM orderline WHERE order_id = " + id +
                                        " ORDER BY position")
                    .c_str());
    // The follower is handed over before the master it was made from. The references o and l are
    // not used after this.
    cleanUp(lines, order);
}

// A new customer whose number another has: the session's confirm fails and
// the values stay; with a number of its own the next confirm stores the
// customer and its address.
void enterACustomer(BmApp& app, IDispatch* session, const std::string& connectString)
{
    ObjectRef<orders::Customer> customer = topNode<orders::Customer>(app);
    ObjectRef<orders::Address> addresses = follower<orders::Address>(app, session, *customer, "Customer", "addresses");
    BmBase& c = *customer->base();
    BmBase& a = *addresses->base();
    openTransaction(c, addresses);
    newObject(c);
    set(c, "number", VariantValue::text("C1001"));
    set(c, "name", VariantValue::text("Novak"));
    must(c.fillWithNextFreeKey());
    must(c.insert());
    newObject(a);
    must(a.fillWithNextFreeKey());
    set(a, "street", VariantValue::text("Seestrasse 3"));
    set(a, "zip", VariantValue::text("20095"));
    set(a, "city", VariantValue::text("Hamburg"));
    must(a.insert());
    // The returned text is dropped on purpose: emptying the stack here keeps earlier entries out
    // of the list printed after the failed confirm.
    takeStack(app);
    VARIANT_BOOL confirmed = VARIANT_FALSE;
    // Not wrapped in must(), because this failure is the expected result and its code is printed
    // next.
    const HRESULT failed = c.confirm(&confirmed);
    // The mask clears the top bit, so %d prints a number that is not negative.
    std::printf("  a new customer Novak with the number C1001, which Mayer has: confirm fails with %d\n",
                errorNumberOf(failed) & 0x7FFFFFFF);
    std::printf("    the error stack: %s\n", takeStack(app).c_str());
    // Preset to false, so a printed True proves that the address stayed in the transaction after
    // the failure. That is what lets the second confirm store both objects without inserting them
    // again.
    VARIANT_BOOL in = VARIANT_FALSE;
    must(a.inTransaction(&in));
    std::printf("    the values stay (number %s, city %s), the address is in a transaction: %s\n",
                attribute(c, "number").c_str(), attribute(a, "city").c_str(), truth(in));
    std::printf("    plain SQL: customers named Novak %s\n",
                rows(connectString, "SELECT count(*) FROM customer WHERE name = 'Novak'").c_str());
    TextArgument number("number");
    // Within the transaction this call changes the new customer's number. The temporary
    // VariantValue lives until the end of the statement, long enough for the call.
    must(c.setBmAttribute(number.address(), VariantValue::text("C1009").get(), missing()));
    must(c.confirm(&confirmed));
    std::printf("  setBmAttribute(\"number\", \"C1009\"), then confirm: %s\n", truth(confirmed));
    std::printf("    plain SQL: %s\n",
                rows(connectString, "SELECT c.customer_no, c.name, a.street, a.zip_code, a.city FROM customer c "
                                    "JOIN address a ON a.customer = c.id WHERE c.name = 'Novak'")
                    .c_str());
    cleanUp(addresses, customer);
}

// A stored order's change, cancelled: the row and the value read are the
// stored ones.
void cancelAChange(BmApp& app, IDispatch* session, const std::string& connectString)
{
    ObjectRef<orders::Order> order = topNode<orders::Order>(app);
    BmBase& o = *order->base();
    must(o.beginTransaction());
    // The stored order is attached after beginTransaction, so the change that follows belongs to a
    // transaction cancel can undo.
    must(orders::front::attach(o, orders::front::stored(session, "Order", {{"id", 2}}).get()));
    set(o, "state", VariantValue::text("C"));
    // Copied before cancel, since reading the attribute afterwards gives the restored value.
    const std::string changed = attribute(o, "state");
    VARIANT_BOOL answer = VARIANT_TRUE;
    must(o.cancel(&answer));
    std::printf("  order 2's state changed from O to %s, then cancel: %s; its state reads %s, plain SQL %s\n",
                changed.c_str(), truth(answer), attribute(o, "state").c_str(),
                rows(connectString, "SELECT state FROM orders WHERE id = 2").c_str());
    cleanUp(order);
}

// A customer found by number in locate mode, and a new order line copied
// from a stored one.
void locateAndCopy(BmApp& app, IDispatch* session)
{
    ObjectRef<orders::Customer> found = topNode<orders::Customer>(app);
    BmBase& f = *found->base();
    TextArgument number("number");
    // No transaction was begun on this object, so setting the number looks up a customer instead
    // of changing one, unlike the same call on the new customer above.
    must(f.setBmAttribute(number.address(), VariantValue::text("C1002").get(), missing()));
    VARIANT_BOOL in = VARIANT_TRUE;
    must(f.inTransaction(&in));
    std::printf("  setBmAttribute(\"number\", \"C1002\") without a master: %s is current, %s, in a transaction: %s\n",
                attribute(f, "name").c_str(), orders::modeName(mode(f)).c_str(), truth(in));
    ObjectRef<orders::OrderLine> line = topNode<orders::OrderLine>(app);
    must(orders::front::attach(*line->base(),
                               orders::front::stored(session, "OrderLine", {{"orderId", 3}, {"position", 1}}).get()));
    ObjectRef<orders::OrderLine> copy = topNode<orders::OrderLine>(app);
    BmBase& c = *copy->base();
    // The copy is a master of its own; the source line is only attached and takes no part in this
    // transaction.
    must(c.beginTransaction());
    IDispatch* source = static_cast<orders::OrdersBusiness*>(line.get());
    must(c.copyObject(&source));
    std::printf("  copyObject of order 3's line 1: %s, article %s, quantity %s, price %s\n",
                orders::modeName(mode(c)).c_str(), attribute(c, "article").c_str(), attribute(c, "quantity").c_str(),
                attribute(c, "price").c_str());
    // The copy is never inserted or confirmed, so cancel ends its transaction with nothing to
    // store. The answer is required by the call but not printed.
    VARIANT_BOOL answer = VARIANT_TRUE;
    must(c.cancel(&answer));
    cleanUp(copy, line, found);
}

// An order locked under its master and unlocked.
void lockAnOrder(BmApp& app, IDispatch* session, const std::string& connectString)
{
    ObjectRef<orders::Order> order = topNode<orders::Order>(app);
    BmBase& o = *order->base();
    // The object server locks objects under a master only.
    must(o.beginTransaction());
    must(orders::front::attach(o, orders::front::stored(session, "Order", {{"id", 3}}).get()));
    TextArgument empty("");
    std::int32_t answer = -1;
    must(o.lockObject(empty.address(), &answer));
    VARIANT_BOOL locked = VARIANT_FALSE;
    must(o.isLocked(&locked));
    // Stays 0 when the layer has no explorer, and the comparison below is then made with "0".
    std::int32_t explorerId = 0;
    if (const ObjectRef<BmExplorer> explorer = queryObject<BmExplorer>(layerState().theExplorer.get()))
        must(explorer->Id(&explorerId));
    // The query has no condition, so the comparison holds only if this is the sole lock. With none
    // the text is "none", and with two it contains "; ", and either way False is printed.
    const std::string details = rows(connectString, "SELECT lockdetails FROM fwlock");
    std::printf("  lockObject(\"\") of order 3 answers %d, isLocked %s; the lock's details are the explorer's id: %s\n",
                answer, truth(locked), details == std::to_string(explorerId) ? "True" : "False");
    // Reuses answer, whose value from lockObject has already been printed.
    must(o.unlockObject(&answer));
    must(o.isLocked(&locked));
    std::printf("  unlockObject answers %d, isLocked %s, locks left: %s\n", answer, truth(locked),
                rows(connectString, "SELECT count(*) FROM fwlock").c_str());
    // Unlocking does not end the transaction begun for the lock, so it is cancelled here; nothing
    // was changed in it.
    VARIANT_BOOL cancelled = VARIANT_TRUE;
    must(o.cancel(&cancelled));
    cleanUp(order);
}

}  // namespace

// The scenes share the session and the database. The first two leave a new order and a new
// customer behind, while the later ones work on fixed stored keys, such as orders 2 and 3, which
// must already exist.
void showConfirms(BmApp& app, IDispatch* session, const std::string& connectString)
{
    std::printf("\nThe example's confirms:\n");
    enterAnOrder(app, session, connectString);
    enterACustomer(app, session, connectString);
    cancelAChange(app, session, connectString);
    locateAndCopy(app, session);
    lockAnOrder(app, session, connectString);
}
