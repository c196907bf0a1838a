/*
 * Builds a small object tree from named node definitions, prints it in several ways, takes it down
 * again, and separately ends the application. The nodes are defined at a base outside the tree,
 * and asking for a node by name gives its business object, from which baseOf reaches the base that
 * the debug tables and iterators work on. Most helpers turn COM values into text, and must raises
 * on a failed call. Many base pointers here are bare, so the business objects have to stay
 * referenced until releaseNodes has run. The closing block saves the login values before it calls
 * terminate.
 */
#include "front_tree.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/safearray.h"
#include "bizlayer/application_call.h"
#include "bizlayer/collection.h"
#include "bizlayer/layer.h"
#include "bizlayer/runtime_error.h"
#include "bizlayer/utilities.h"
#include "bizlayer/values.h"
#include "business_objects.h"
#include "front_support.h"
#include "platform/event_loop.h"
#include "platform/system_info.h"

namespace {

using namespace qyx::bizlayer;

// Stops the block at the first failed call; the few places that tolerate a failure test FAILED or
// ignore the result instead.
void must(HRESULT hr) { raiseOnFailure(hr); }

using orders::front::missing;

// Takes the getter as a member pointer, so one helper reads any BSTR property of a base, as in
// text(&BmBase::get_objectId, base). It frees the BSTR the getter hands over.
std::string text(HRESULT (BmBase::*member)(BSTR*), BmBase& base)
{
    BSTR value = nullptr;
    must((base.*member)(&value));
    std::string shown = utf8FromBstr(value);
    SysFreeString(value);
    return shown;
}

// A cell of a two-dimensional table as text: "Empty" for an empty one.
std::string cell(const VARIANT& table, std::int32_t row, std::int32_t column)
{
    // The row is the index of dimension 1 and the column that of dimension 2, matching the bounds
    // that upper reads.
    const std::int32_t at[2] = {row, column};
    VariantValue value;
    if (FAILED(SafeArrayGetElement(table.parray, at, value.out()))) return "?";
    if (value.type() == VT_EMPTY) return "Empty";
    if (value.type() == VT_NULL) return "Null";
    if (value.type() == VT_DISPATCH) return value.get().pdispVal == nullptr ? "Nothing" : "(an object)";
    // The key separator (code 1) of a data object's id shown as "/".
    std::string shown = variantToString(value.get());
    // Applies to every cell turned into text, so an id of the parts 1 and 2 reads "1/2".
    for (char& c : shown)
        if (c == '\x01') c = '/';
    return shown;
}

// Dimensions count from 1. Anything but an array gives -1, so a loop from 0 up to the bound does
// not run at all.
std::int32_t upper(const VARIANT& table, std::uint32_t dimension)
{
    std::int32_t bound = -1;
    if ((table.vt & VT_ARRAY) != 0) SafeArrayGetUBound(table.parray, dimension, &bound);
    return bound;
}

// The rows of a table whose first column is not Empty, columns joined by
// " | ".
void printTable(const VARIANT& table, const char* indent)
{
    const std::int32_t columns = upper(table, 2);
    for (std::int32_t row = 0; row <= upper(table, 1); ++row) {
        // A row is left out only when both its first and its last cell read "Empty"; one with an
        // empty first cell and a filled last cell is printed.
        if (cell(table, row, 0) == "Empty" && cell(table, row, columns) == "Empty") continue;
        std::string line;
        for (std::int32_t column = 0; column <= columns; ++column)
            line += (column == 0 ? "" : " | ") + cell(table, row, column);
        std::printf("%s%s\n", indent, line.c_str());
    }
}

// Expects a one-dimensional array that starts at index 0. A value that is no array reads "Empty",
// while an array without elements gives an empty text.
std::string joined(const VARIANT& values)
{
    if ((values.vt & VT_ARRAY) == 0) return "Empty";
    std::string shown;
    for (std::int32_t i = 0; i <= upper(values, 1); ++i) {
        VariantValue element;
        SafeArrayGetElement(values.parray, &i, element.out());
        shown += (i == 0 ? "" : ", ") + variantToString(element.get());
    }
    return shown;
}

// Reads myBmBase late-bound and answers a bare pointer. The references made on the way end with
// the statement, so the pointer is good only while something else, such as the business object,
// holds the base. A null business object gives null.
BmBase* baseOf(IDispatch* business)
{
    return business == nullptr
               ? nullptr
               : queryObject<BmBase>(objectOf(callApplication(business, "myBmBase", {}, DISPATCH_PROPERTYGET).get()).get())
                     .get();
}

// The node's business object; raises what getNode raised.
ObjectRef<IDispatch> node(BmBase& definer, const char* name)
{
    TextArgument nodeName(name);
    ObjectRef<IDispatch> found;
    must(definer.getNode(nodeName.address(), found.out()));
    return found;
}

// The definitions hold their bases, and the bases the node servers: the
// servers go, and with them the holders of the bases.
void releaseNodes(BmBase& definer, const std::vector<BmBase*>& bases)
{
    // A base whose holder cannot be had is skipped, so one failure does not keep the others from
    // being released. The definer is used again after the loop, so the caller must still hold its
    // business object.
    for (BmBase* base : bases) {
        ObjectRef<IDispatch> holder;
        if (FAILED(base->theBaseReference(holder.out()))) continue;
        if (const ObjectRef<BmBaseReference> reference = queryObject<BmBaseReference>(holder.get()))
            reference->putref_aBmBase(nullptr);
    }
    must(definer.put_myNodeServers(VariantValue().get()));
}

}  // namespace

void showObjectTree(BmApp& app, IDispatch* session)
{
    std::printf("\nThe object tree:\n");
    // The nodes' business objects come from the example's class factory,
    // which connect's block put into theClusters under the classes' cluster.

    // The nodes, defined once by name in a node server of a base that is
    // not part of the tree.
    ObjectRef<orders::Customer> definerObject = orders::Customer::make(app);
    BmBase& definer = *definerObject->base();
    TextArgument server("orders");
    must(definer.initNodeServer(server.address()));
    // Each row sets either byName or byReference and leaves the other null, and a parent's row
    // stands before those of its children. Only the top node names a class; the others name a
    // reference of their parent.
    const struct {
        const char *node, *parent, *byName, *byReference;
    } definitions[] = {{"customers", "", "Customer", nullptr},
                       {"addresses", "customers", nullptr, "addresses"},
                       {"orders", "customers", nullptr, "orders"},
                       {"lines", "orders", nullptr, "lines"}};
    for (const auto& d : definitions) {
        TextArgument nodeName(d.node);
        TextArgument parent(d.parent);
        if (d.byName != nullptr) {
            TextArgument className(d.byName);
            must(definer.defineNodeByName(nodeName.address(), parent.address(), className.address(), missing()));
        } else {
            TextArgument reference(d.byReference);
            must(definer.defineNodeByRef(nodeName.address(), parent.address(), reference.address(), missing(),
                                         missing()));
        }
        std::printf("  defined \"%s\"%s%s %s \"%s\"\n", d.node, *d.parent != '\0' ? " under " : " at the top",
                    *d.parent != '\0' ? ("\"" + std::string(d.parent) + "\"").c_str() : "",
                    d.byName != nullptr ? "of the class" : "by the reference", d.byName != nullptr ? d.byName : d.byReference);
    }
    ObjectRef<IDispatch> lines = node(definer, "lines");
    BmBase* lineBase = baseOf(lines.get());
    // Checked here because the walk and the teardown below both use lineBase without a further
    // test.
    if (lineBase == nullptr) throw std::runtime_error("getNode(\"lines\") answered no business object");
    std::string chain;
    // Climbs from the lines' base until a base has no parent, putting each one in front of the
    // text so far. A base B whose parent is A therefore reads "A > B", with the top node first.
    for (ObjectRef<BmBase> at = ObjectRef<BmBase>::share(lineBase); at;) {
        chain = text(&BmBase::get_myName, *at) + " (" + text(&BmBase::get_objectId, *at) + ")" +
                (chain.empty() ? "" : " > " + chain);
        ObjectRef<IDispatch> parent;
        must(at->get_theParent(parent.out()));
        at = queryObject<BmBase>(parent.get());
    }
    std::printf("  getNode(\"lines\") built the chain %s\n", chain.c_str());
    std::printf("  a second getNode(\"lines\") answers the same business object: %s\n",
                node(definer, "lines").get() == lines.get() ? "True" : "False");
    ObjectRef<IDispatch> customers = node(definer, "customers");
    ObjectRef<IDispatch> addresses = node(definer, "addresses");
    BmBase& customerBase = *baseOf(customers.get());
    // Attached before the tables and the address iterator run, so that they have a customer's data
    // to show.
    must(orders::front::attach(customerBase, orders::front::stored(session, "Customer", {{"id", 1}}).get()));

    std::printf("  the debug information (parent | objectId | reference | cardinality | class | name | type):\n");
    VariantValue table;
    must(app.getDebugInfo(table.out()));
    // Column 2 is the browser's own.
    const std::int32_t columns[] = {0, 1, 3, 4, 5, 6, 7};
    for (std::int32_t row = 0; row <= upper(table.get(), 1); ++row) {
        // Rows without an objectId are left out.
        if (cell(table.get(), row, 1) == "Empty") continue;
        std::string line;
        for (std::int32_t column : columns) line += (column == 0 ? "" : " | ") + cell(table.get(), row, column);
        std::printf("    %s\n", line.c_str());
    }
    for (std::int16_t type : {std::int16_t{0}, std::int16_t{1}}) {
        VariantValue values;
        must(customerBase.getDebugValues(&type, values.out()));
        std::printf("  getDebugValues(%d) of the customers' base, holding Mayer:\n", type);
        printTable(values.get(), "    ");
    }

    std::printf("  BmTreeIterator over the whole tree, parents first (depth, objectId):\n");
    {
        ObjectRef<IDispatch> made;
        must(app.newBmTreeIterator(made.out()));
        const ObjectRef<BmTreeIterator> walk = queryObject<BmTreeIterator>(made.get());
        // A null start object stands for the whole tree; the BmIterator further down is given one
        // node's object instead.
        IDispatch* root = nullptr;
        must(walk->init(&root));
        VARIANT_BOOL more = VARIANT_FALSE;
        // must wraps both the first and the next step, so a failed move raises instead of passing
        // for the end of the walk.
        for (must(walk->firstObject(&more)); more != VARIANT_FALSE; must(walk->nextObject(&more))) {
            std::int16_t depth = 0;
            must(walk->get_depth(&depth));
            ObjectRef<IDispatch> at;
            must(walk->get_theBmBase(at.out()));
            std::printf("    %d %s\n", depth, text(&BmBase::get_objectId, *queryObject<BmBase>(at.get())).c_str());
        }
    }
    {
        ObjectRef<IDispatch> made;
        must(app.newBmIterator(made.out()));
        const ObjectRef<BmIterator> walk = queryObject<BmIterator>(made.get());
        IDispatch* object = addresses.get();
        must(walk->init(&object));
        // The names set here decide which values getAttributeValues puts in a row; joined sets
        // them apart with commas, and the rows are set apart with semicolons.
        must(walk->setAttributeNames(orders::front::nameArray({"street", "city"}).get()));
        std::string shown;
        VARIANT_BOOL more = VARIANT_FALSE;
        for (must(walk->firstObject(&more)); more != VARIANT_FALSE; must(walk->nextObject(&more))) {
            VariantValue row;
            must(walk->getAttributeValues(row.out()));
            shown += (shown.empty() ? "" : "; ") + joined(row.get());
        }
        std::printf("  BmIterator over Mayer's addresses (street, city): %s\n", shown.c_str());
    }
    {
        // The collection travels as the method's parameter, and the number of bases is read from
        // it after the walk. The walk's own answer is a separate value, which starts at -1.
        const ObjectRef<Collection> visited = newCollection();
        TextArgument method("countNode");
        VariantValue parameter = VariantValue::object(visited.get());
        std::int16_t answer = -1;
        must(app.preRecurse(method.address(), &parameter.get(), &answer));
        std::int32_t count = 0;
        must(visited->get_Count(&count));
        std::printf("  preRecurse(\"countNode\") answers %d and counted %d bases\n", answer, count);
    }

    // The run-time browser, in this process, on the tree as it stands: its
    // address goes to standard error; it serves for QYX_DEMO_BROWSER_SECONDS
    // (default 0), then the application lets it go and it ends at the
    // loop's next pass.
    must(app.startDebugger());
    std::printf("  browser started\n");
    const char* seconds = std::getenv("QYX_DEMO_BROWSER_SECONDS");
    const long serve = seconds != nullptr ? std::strtol(seconds, nullptr, 10) : 0;
    // An unset variable, a text that is no number and a negative number all give a deadline of
    // now, so the wait loop ends at once; "5" serves for five seconds. The steady clock keeps
    // changes of the system time out of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(serve > 0 ? serve : 0);
    while (std::chrono::steady_clock::now() < until) qyx::platform::waitAndDoEvents(100);
    must(app.putref_debugTool(nullptr));
    // A few short passes give the event loop the chance to end the browser before the line below
    // reports it.
    for (int pass = 0; pass < 3; ++pass) qyx::platform::waitAndDoEvents(5);
    std::printf("  browser stopped\n");

    // The bare pointers are collected while lines, addresses and customers still hold the objects.
    // No reference to the orders node was kept, so its base is found as the parent of the lines'
    // base.
    BmBase* customersHeld = &customerBase;
    BmBase* addressesHeld = baseOf(addresses.get());
    BmBase* ordersHeld = nullptr;
    {
        ObjectRef<IDispatch> parent;
        must(lineBase->get_theParent(parent.out()));
        ordersHeld = queryObject<BmBase>(parent.get()).get();
    }
    // Children come before their parents and the definer last. The local references are dropped
    // only afterwards, because the call works on bare pointers.
    releaseNodes(definer, {lineBase, ordersHeld, addressesHeld, customersHeld, &definer});
    lines.reset();
    addresses.reset();
    customers.reset();
    definerObject.reset();
}

void saveAndTerminate(BmApp& app, const std::filesystem::path& windows)
{
    std::printf("\nThe end of the application:\n");
    TextArgument file("login.ini");
    ObjectRef<IniFile> saved;
    must(app.save(file.address(), saved.out()));
    std::printf("  save(\"login.ini\"): its [Explorer] section\n");
    std::ifstream in(windows / "login.ini");
    bool inSection = false;
    // The line with this name is replaced below, so the printed section does not depend on who
    // runs the example.
    const std::string user = qyx::platform::loginName().value_or("Unknown");
    for (std::string line; std::getline(in, line);) {
        // A carriage return left at the end would keep "[Explorer]" and the user line from
        // comparing equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Every header line switches the state, so the next section's header ends the printing;
        // the headers themselves are not printed.
        if (!line.empty() && line.front() == '[') inSection = line == "[Explorer]";
        else if (inSection && !line.empty()) {
            if (line == "User=" + user) line = "User=(the effective user's login name)";
            std::printf("    %s\n", line.c_str());
        }
    }
    std::int32_t open = 0;
    // A missing list counts as no open transactions.
    if (layerState().theTransactionList) must(layerState().theTransactionList->get_Count(&open));
    std::printf("  open transactions before terminate: %d\n", open);
    must(app.terminate());
    ObjectRef<IDispatch> session;
    // Asked after terminate, so a null session here shows that the application has let go of it.
    must(app.get_theBdSession(session.out()));
    std::printf("  terminate: the session %s, the explorer %s, the active master %s\n", session ? "stays" : "is gone",
                layerState().theExplorer ? "stays" : "is gone", layerState().theActiveMaster ? "stays" : "is gone");
}
