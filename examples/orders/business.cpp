/*
 * Runs an orders example against one database in two passes and prints what each step sees.
 * runBusinessObjects works on session cores directly, and runObjectServer then loads the server
 * library and repeats such work through its interfaces, as a client program would. In both passes
 * changes gather under a numbered master and reach the database when that master is confirmed; a
 * cancel drops them. Many steps read the same rows again with plain SQL on a connection of their
 * own, so the printed result does not rest on the objects that wrote it. The core pass shares the
 * global currentSession, which has to name the core in use. The steps build on rows left by
 * earlier ones, so their order matters.
 */
#include "business.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include <sql.h>
#include <sqlext.h>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/object.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "foundation/session_link.h"
#include "foundation/exception.h"
#include "foundation/status_queue.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "objects/bw_class.h"
#include "objects/confirm.h"
#include "objects/container.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/masters.h"
#include "objects/session.h"
#include "objects/view.h"
#include "server/interfaces.h"

std::string rowText(NBwClassData& data, const std::vector<std::string>& attributes)
{
    const SPtr<NBwClDesc>& desc = data.getDesc();
    std::string text = desc->getName() + " ";
    for (std::int32_t i = 0; i < desc->getKeyCount(); ++i) {
        if (i > 0) text += "/";
        text += data.getValue(i)->textValue();
    }
    for (const std::string& name : attributes) {
        // The null test comes before textValue, so a null attribute is shown as the word NULL. Key
        // parts above get no such test; they are taken to be filled.
        const SPtr<NBwData> value = data.getValue(desc->getAttrIndex(name));
        text += "  " + name + "=" + (value->isNull() ? std::string("NULL") : value->textValue());
    }
    return text;
}

// Makes the core current and connects it under company 000, with the connect string as the last
// argument. currentSession is a plain pointer that owns nothing: a caller that later works with
// another core, or destroys this one, has to move it on, as confirmCustomers and
// runBusinessObjects do.
void connectCore(NBaSession& core, const std::string& connectString)
{
    currentSession = &core;
    core.setLanguages({frameworkSeedLanguage});
    core.connect("000", "", "", "", "", "", connectString);
}

namespace {

// The master every change of the example is filed under.
constexpr std::int32_t exampleMaster = 1;

// The attributes the steps print of each class.
const std::vector<std::string>& shownAttributes(const std::string& className)
{
    // The lists are static because a reference to one of them is returned and must outlive the
    // call. A class other than Customer and Order gets the list of the order lines, so this serves
    // just the three classes that have those attributes; steps that print articles or views pass
    // their own names to rowText.
    static const std::vector<std::string> customer{"number", "name", "blocked"};
    static const std::vector<std::string> order{"customer", "date", "state"};
    static const std::vector<std::string> line{"article", "quantity", "price"};
    if (className == "Customer") return customer;
    return className == "Order" ? order : line;
}

// Reads the object's class data as it stands in memory, without asking the database. After a
// cancel or a change of language the caller therefore calls ensureLoaded first for the attribute
// it wants to show.
std::string objectText(NBwClass& object)
{
    return rowText(*object.getClassData(), shownAttributes(object.getClassDesc()->getName()));
}

void printObject(const char* what, NBwClass& object) { std::printf("  %s %s\n", what, objectText(object).c_str()); }

// The rows of the statement, each column as text ("NULL" for null), read
// with the ODBC calls alone on a connection of its own.
std::vector<std::vector<std::string>> plainRows(const std::string& connectString, const std::string& sql)
{
    // The handles start as null so that the cleanup below can tell whether a statement was ever
    // allocated: when the connect fails, stmt is still SQL_NULL_HSTMT and is skipped.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC wants the version declared on the environment before a connection handle is allocated
    // from it; without this line the next SQLAllocHandle would be refused.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // Copies, because the ODBC calls take pointers to characters that are not const, while the
    // parameters are const references. SQL_NTS tells the driver to find the end by the terminating
    // zero, which data() of a std::string provides.
    std::string connect = connectString;
    std::string statement = sql;
    std::vector<std::vector<std::string>> rows;
    bool ok = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS,
                                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    if (ok) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        ok = SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(statement.data()), SQL_NTS));
    }
    SQLSMALLINT columns = 0;
    // For a statement without a result set, such as the UPDATE and INSERT texts later steps pass
    // in, the column count is 0 and the first fetch does not succeed, so the caller gets an empty
    // list. ODBC connections commit each statement by default, so such a change is stored when the
    // call returns.
    if (ok) SQLNumResultCols(stmt, &columns);
    while (ok && SQL_SUCCEEDED(SQLFetch(stmt))) {
        // The reference stays valid through the column loop because rows grows just once per
        // fetched row. ODBC counts columns from 1, so a row of three columns is read as 1, 2 and 3
        // and stored at 0, 1 and 2.
        std::vector<std::string>& row = rows.emplace_back();
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            // One buffer of 256 bytes takes the column as text with its terminating zero, so up to
            // 255 characters fit. It is cleared for each column. The length decides about null,
            // since a null column leaves no text to recognise it by.
            char value[256] = {};
            SQLLEN length = 0;
            SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &length);
            row.emplace_back(length == SQL_NULL_DATA ? "NULL" : value);
        }
    }
    // The handles are given back from the innermost outwards: statement, connection, environment.
    // ODBC refuses to free an environment that still has connections, or a connection that is
    // still connected.
    if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    // Raised after the handles are freed, so that a failed connect or statement leaves nothing
    // open. The message carries the statement text, which is the same for both failures.
    if (!ok) throw std::runtime_error("plain SQL failed: " + sql);
    return rows;
}

// Sets the attribute as a client does, validated; a refused value raises
// its status.
void set(NBaSession& core, NBwClass& object, const std::string& name, const std::string& value)
{
    // setAttribute answers 0 when the value was taken. The attribute's index is looked up in the
    // object's own class, so the same call serves customers, orders and lines.
    if (object.setAttribute(object.getClassDesc()->getAttrIndex(name), value) != 0) core.raiseLastStatus();
}

// Sets the last key attribute of the new object to the next free value in
// the database and prints it.
void nextKey(NBaSession& core, NBwClass& object, const std::string& what)
{
    // Here 1 means success, unlike the calls that answer 0. A key of several parts must have its
    // leading parts set before this: for an OrderLine the order id is given and the position, the
    // last part, is what the database is asked for.
    if (object.fillWithNextFreeKey() != 1) core.raiseLastStatus();
    // The last key part stands at getKeyCount() - 1: index 0 for an Order, whose key is its id,
    // and index 1 for an OrderLine with its order id and position.
    const std::int32_t last = object.getClassDesc()->getKeyCount() - 1;
    std::printf("  %s: %s\n", what.c_str(), object.getClassData()->getValue(last)->textValue().c_str());
}

// A new object of the class with the values, entered into the pool for
// insertion under the current master and printed. With a title the last
// key attribute takes the next free value first (printed with the title).
SPtr<NBwClass> insert(NBaSession& core, const std::string& className,
                      const std::vector<std::pair<std::string, std::string>>& values,
                      const std::string& nextKeyTitle = std::string())
{
    SPtr<NBwClass> object;
    NBwClass::create(core, className, object, 0);
    object->setData(object->getClassData());
    // The values go in before the next key is asked for, because the free position of a line
    // depends on the order id that is among them. Each value passes through the validating set, so
    // a refused one raises here and the object does not enter the pool.
    for (const auto& [name, value] : values) set(core, *object, name, value);
    if (!nextKeyTitle.empty()) nextKey(core, *object, nextKeyTitle);
    // From here on the object counts as a change of the current master, which has to be started
    // already (newCore does that). Nothing is in the database until confirmMaster; a cancel of the
    // master drops the object instead.
    NBwClass::insertInPool(core, object, nullptr);
    printObject("inserted", *object);
    return object;
}

// Confirms the master in one transaction of the core's connection; a
// failed confirm raises its status.
void confirmMaster(NBaSession& core)
{
    // Read before the confirm, so the printed number is the one the connection had when the
    // confirm began. Reading it afterwards could show the number of a later transaction.
    const std::int32_t transaction = core.getDbConnection()->getTransNumber();
    const std::uint32_t result = confirm(core, exampleMaster);
    // Steps that expect a refusal call confirm themselves and look at the result; this function is
    // for the cases where a refusal ends the example.
    if (result != 0) core.raiseLastStatus();
    std::printf("  confirm of master %d: 0, in transaction #%d\n", exampleMaster, transaction);
}

// Builds a key of the class from whole numbers given in the order of the key attributes: {3, 1}
// for OrderLine is order 3, position 1. The descriptor makes an empty key of the right shape, so
// there must not be more values than the class has key parts.
SPtr<NBwKey> keyOf(NBaSession& core, const std::string& className, const std::vector<std::int32_t>& values)
{
    SPtr<NBwKey> key;
    core.getPool().getClassDescriptor(className)->newKey(key);
    for (std::size_t i = 0; i < values.size(); ++i) key->getValue(static_cast<std::int32_t>(i))->setInt32(values[i]);
    return key;
}

// The pooled or stored object of the key; raises when there is none.
SPtr<NBwClass> byKey(NBaSession& core, const SPtr<NBwKey>& key)
{
    SPtr<NBwClass> object;
    // getByKey answers 1 when it has an object. The one handed back may come from the object pool
    // and then carries what is in memory, possibly older than the row; printStoredRow is the way
    // to see the row itself.
    if (NBwClass::getByKey(core, key, 0, object) != 1) core.raiseLastStatus();
    return object;
}

// The keys of the statuses queued after the status `before` (none: every
// status of the queue), oldest first, each after a blank.
std::string newStatusKeys(NBaSession& core, const SPtr<NBaStatus>& before)
{
    const NBaStatusPtrList& statuses = core.statusQueue().getStatuses();
    // The walk runs from the newest status to the older ones and stops at the mark, so only the
    // new part of the queue is visited. With C, B and A in the queue, newest first, and A as the
    // mark, the list becomes C, B and the text " B C".
    std::vector<std::string> newestFirst;
    // The newest status stands at the front.
    for (NBaStatusPtrList::Position at = statuses.getHeadPosition(); at != nullptr;) {
        const SPtr<NBaStatus>& status = statuses.getNext(at);
        // Compared by address: the mark has to be the very status object taken from the head of
        // the queue earlier, not one with an equal key. A null mark matches nothing, so the walk
        // then covers the whole queue.
        if (status.get() == before.get()) break;
        newestFirst.push_back(status->getKey());
    }
    std::string keys;
    for (auto key = newestFirst.rbegin(); key != newestFirst.rend(); ++key) keys += " " + *key;
    return keys;
}

// The aggregates of the prices of the order's lines, over the container of
// its reference "lines".
void printAggregates(NBwClass& order)
{
    std::printf("\nAggregates over the lines of order %s, through the container of its reference lines:\n",
                order.getClassData()->getValue(0)->textValue().c_str());
    // The container is reached through the reference and not by a query of its own. The price
    // index is taken from the container's class, the lines' class, because an index of Order would
    // mean another attribute there.
    SPtr<NBwCont> lines;
    order.getRefContainer(order.getClassDesc()->getRefIndex("lines"), lines, nullptr);
    const std::int32_t price = lines->getClassDesc()->getAttrIndex("price");
    double total = 0.0;
    std::int32_t count = 0;
    std::int32_t isNull = 0;
    // Only the price column is added up; quantities play no part. For the two lines writeOrder
    // creates, 249.00 and 39.90, the sum is 288.90 over 2 values and the average 144.45.
    lines->sum(price, total, count, isNull);
    std::printf("  sum of price %.2f over %d values\n", total, count);
    double mean = 0.0;
    lines->average(price, mean, isNull);
    std::printf("  average of price %.2f\n", mean);
    lines->countNonNull(price, count);
    std::printf("  prices not null %d\n", count);
    SPtr<NBwClass> found;
    // minimum and maximum hand back the object that holds the value, not the value, so the whole
    // line can be printed. The pointer is tested because a container without a price has no such
    // object.
    lines->minimum(price, found);
    if (found) printObject("lowest price:", *found);
    lines->maximum(price, found);
    if (found) printObject("highest price:", *found);
}

// Reads the row of the object's key from the database, past the pool, and
// prints it with its optimistic count, or "no row".
void printStoredRow(NBaSession& core, const SPtr<NBwKey>& key)
{
    SPtr<NBwClassData> data;
    // Three outcomes are told apart: 1 means a row was read, 2 means there is no row for the key,
    // and anything else is a failure and raises. A missing row is an expected answer here, since
    // the step after a delete or a cancel prints it as proof.
    const std::int32_t answer = NBwClass::readRowByKey(core, key, 1, data);
    if (answer == 2) {
        // Without a row there is no class data to print, so the text is built from the key and its
        // descriptor, in the same "Class part/part" form rowText gives.
        std::string text = key->getDesc()->getName() + " ";
        for (std::int32_t i = 0; i < key->getDesc()->getKeyCount(); ++i)
            text += (i > 0 ? "/" : "") + key->getValue(i)->textValue();
        std::printf("  read by key: %s: no row (2)\n", text.c_str());
        return;
    }
    if (answer != 1) core.raiseLastStatus();
    const SPtr<NBwClDesc>& desc = data->getDesc();
    std::printf("  read by key: %s\n", rowText(*data, shownAttributes(desc->getName())).c_str());
    // A negative index means the class keeps no optimistic count, and the line is left out. The
    // count is what a confirm compares to notice that somebody else changed the row in the
    // meantime.
    if (desc->getOptimisticCountIndex() >= 0)
        std::printf("    optimistic count %d\n", data->getInt32(desc->getOptimisticCountIndex()));
}

// A connected core, current from now on, with the example's master current.
std::unique_ptr<NBaSession> newCore(const std::string& connectString)
{
    // The order counts: the core has to be connected before a master can be started in it. As a
    // side effect currentSession now names the new core, so a caller that already had one must set
    // it back.
    auto core = std::make_unique<NBaSession>();
    connectCore(*core, connectString);
    core->startBwSession(exampleMaster, 1);
    return core;
}

// Two customers with an order each, confirmed under one master in one
// transaction; a second core reads a customer back by key, the second
// time from its object pool. Returns the second core.
std::unique_ptr<NBaSession> confirmCustomers(NBaSession& core, const std::string& connectString)
{
    std::printf("\nCustomers with their orders, confirmed under one master by a session core:\n");
    std::printf("  first core connected: session id %d\n", core.getSessionId());
    const struct {
        const char* id;
        const char* number;
        const char* name;
        const char* date;
    } customers[] = {{"4", "C1004", "Becker", "2026-12-20"}, {"5", "C1005", "Weber", "2026-12-21"}};
    // The customer's id serves as the order's id and as the order's customer as well, so customer
    // 4 gets order 4. The keys are given here, so no next free key is asked for.
    for (const auto& c : customers) {
        insert(core, "Customer", {{"id", c.id}, {"number", c.number}, {"name", c.name}, {"blocked", "0"}});
        insert(core, "Order", {{"id", c.id}, {"customer", c.id}, {"date", c.date}, {"state", "O"}});
    }
    // Two rounds with a customer and an order each put four objects under the master of a fresh
    // core. The count is printed again after the confirm to show what the confirm left there.
    std::printf("  objects under master %d: %d\n", exampleMaster, countMasterObjects(core, exampleMaster));
    confirmMaster(core);
    std::printf("  objects under master %d: %d\n", exampleMaster, countMasterObjects(core, exampleMaster));

    // The second core has a connection and an object pool of its own, so the customer it finds
    // must have come through the database and not out of the first core's memory.
    std::unique_ptr<NBaSession> second = newCore(connectString);
    std::printf("  second core connected: session id %d\n", second->getSessionId());
    const SPtr<NBwKey> key = keyOf(*second, "Customer", {4});
    const SPtr<NBwClass> read = byKey(*second, key);
    printObject("second core read by key:", *read);
    // The counter is taken between the two reads, so the difference printed next belongs to the
    // second getByKey alone. That both reads gave the same object is shown by comparing addresses
    // while `read` still holds the first one.
    const std::uint32_t hits = second->getStatistic(VxTotalObjectPoolHits);
    const SPtr<NBwClass> again = byKey(*second, key);
    std::printf("  object pool hits %u, after a second getByKey %u (%s)\n", hits,
                second->getStatistic(VxTotalObjectPoolHits),
                again.get() == read.get() ? "the same object" : "another object");
    // newCore made the second core current. The steps that follow work on the first one, so it has
    // to be put back before returning; the second core stays connected and belongs to the caller.
    currentSession = &core;
    return second;
}

// A new order of customer 2 with two lines (the second one's quantity
// raised by an operator before its confirm), stored, read back, its lines'
// prices aggregated, updated and deleted alone through business objects
// under the master, its lines going with it; a line of a missing order
// refused at the confirm; then a change and a delete of the seeded order 3
// cancelled.
void writeOrder(NBaSession& core)
{
    std::printf("\nA new order with two lines, confirmed under one master:\n");
    // No id is given, so insert lets the database name the next free one and prints it. The order
    // is not confirmed yet; it goes to the database together with its first line in the loop
    // below.
    const SPtr<NBwClass> order =
        insert(core, "Order", {{"customer", "2"}, {"date", "2026-12-24"}, {"state", "O"}}, "next free key of Order");
    // Kept as text because it goes into the values of the lines, which are set as text. It is the
    // key filled in memory, readable before the order is stored.
    const std::string id = order->getClassData()->getValue(0)->textValue();
    // A line's next free position is the database's: each line is stored
    // before the next one asks.
    const struct {
        const char* article;
        const char* quantity;
        const char* price;
    } items[] = {{"2", "1", "249.00"}, {"1", "4", "39.90"}};
    std::vector<SPtr<NBwClass>> lines;
    for (const auto& item : items) {
        lines.push_back(insert(core, "OrderLine",
                               {{"orderId", id}, {"article", item.article}, {"quantity", item.quantity},
                                {"price", item.price}},
                               "next free position of a line of order " + id));
        // Only the second line is raised, and before its confirm, so the row is written once with
        // the new quantity: 4 += 2 gives 6. The first line keeps its quantity of 1.
        if (lines.size() == 2) {
            // Two more of the second article, added to the value as it stands.
            NBwClass& line = *lines.back();
            if (line.updateAttributeByOperator(line.getClassDesc()->getAttrIndex("quantity"), "+=", "2") != 0)
                core.raiseLastStatus();
            printObject("quantity += 2:", line);
        }
        // The first round stores the order and its first line in one transaction, the second round
        // stores the second line. Moving this behind the loop would make both lines ask for their
        // position while neither is in the database.
        confirmMaster(core);
    }
    printStoredRow(core, order->getKey());
    for (const SPtr<NBwClass>& line : lines) printStoredRow(core, line->getKey());
    printAggregates(*order);

    std::printf("\nThe order shipped, its optimistic count counted up:\n");
    // The earlier confirm closed the order's part in the master, so it is put under the current
    // master again before the change. The same step stands before each later change or delete of
    // an object that is already stored.
    order->setMaster();
    set(core, *order, "state", "S");
    printObject("updated", *order);
    confirmMaster(core);
    printStoredRow(core, order->getKey());

    std::printf("\nThe order deleted alone; its lines go with it (REFCASCADE of Order.lines):\n");
    order->setMaster();
    // Only the order is deleted by name. The objects in `lines` are kept because their keys are
    // still needed below, where each is expected to read as having no row.
    order->deleteObject();
    printObject("deleted", *order);
    confirmMaster(core);
    printStoredRow(core, order->getKey());
    for (const SPtr<NBwClass>& line : lines) printStoredRow(core, line->getKey());

    std::printf("\nA line of the missing order 99, refused at the confirm (REFMUST of OrderLine.order):\n");
    const SPtr<NBwClass> orphan = insert(
        core, "OrderLine",
        {{"orderId", "99"}, {"position", "1"}, {"article", "1"}, {"quantity", "1"}, {"price", "39.90"}});
    // The newest status before the confirm serves as the mark for newStatusKeys, so that the
    // printed keys belong to this confirm and not to earlier steps.
    const SPtr<NBaStatus> queued = core.statusQueue().getStatuses().getHead();
    // confirm is called directly because the refusal is the result to show; confirmMaster would
    // raise it and end the example.
    const std::uint32_t refused = confirm(core, exampleMaster);
    std::printf("  confirm of master %d: %s, statuses%s\n", exampleMaster, refused != 0 ? "refused" : "0",
                newStatusKeys(core, queued).c_str());
    // The master is used again by later steps. Cancelling it takes the refused line out, so that
    // it has no part in their confirms.
    if (cancel(core, exampleMaster) != 0) core.raiseLastStatus();
    std::printf("  cancel of master %d: 0, objects under it: %d\n", exampleMaster,
                countMasterObjects(core, exampleMaster));
    printStoredRow(core, orphan->getKey());

    std::printf("\nOrder 3 closed and its line deleted, then the master cancelled:\n");
    // Both objects are read before either is touched, so that the change and the delete are
    // pending under the same master when it is cancelled and one cancel has to undo both.
    const SPtr<NBwClass> seeded = byKey(core, keyOf(core, "Order", {3}));
    const SPtr<NBwClass> seededLine = byKey(core, keyOf(core, "OrderLine", {3, 1}));
    seeded->setMaster();
    set(core, *seeded, "state", "C");
    printObject("changed", *seeded);
    seededLine->setMaster();
    seededLine->deleteObject();
    printObject("deleted", *seededLine);
    if (cancel(core, exampleMaster) != 0) core.raiseLastStatus();
    std::printf("  cancel of master %d: 0, objects under it: %d\n", exampleMaster,
                countMasterObjects(core, exampleMaster));
    // objectText looks at memory alone, so the state is made sure of first after the cancel. The
    // next lines then show both sides: the objects in memory and the rows, which the cancelled
    // master did not change.
    seeded->ensureLoaded(seeded->getClassDesc()->getAttrIndex("state"));
    std::printf("  in memory: %s, line deleted %d\n", objectText(*seeded).c_str(), seededLine->isDeleted());
    printStoredRow(core, seeded->getKey());
    printStoredRow(core, seededLine->getKey());
}

// The open orders in a pooled container, walked from the first object on;
// a second select of the same query finds the container in the pool. The
// container's query is stored under an id, retrieved and deleted again.
void walkContainer(NBaSession& core)
{
    std::printf("\nOpen orders in a container, walked with firstObject and nextObject:\n");
    const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("Order");
    // Makes a new query object at each call. The second select below is therefore given another
    // object with the same content, and finding the pooled container shows that queries are
    // matched by what they say and not by their address.
    const auto openOrders = [&] {
        SPtr<NBaSelInfo> query(new NBaSelInfo(desc, VxSelectAll, 1, 0));
        query->addAttrCompareByName("state", "O", NBaSelNodeKind::selKindEqual);
        query->addOrderElt(query->getMainFromElt(), *desc, desc->getAttrInfo(desc->getAttrIndex("id", 1)), 1);
        return query;
    };
    SPtr<NBwCont> container;
    NBwCont::select(openOrders(), container, 0, "", "", 0, 6);
    SPtr<NBwClass> object;
    // firstObject and nextObject answer 0 as long as they deliver an object; any other answer ends
    // the walk. The order is that of the query, by id ascending.
    for (std::int32_t result = container->firstObject(object); result == 0; result = container->nextObject(object))
        std::printf("  %s\n", objectText(*object).c_str());
    std::printf("  container size %d\n", container->getSize(0));
    // Taken after the first select, so the difference printed next is due to the second one.
    // `container` is still held at that point, which makes the comparison of the two addresses
    // meaningful.
    const std::uint32_t hits = core.getStatistic(VxTotalContainerPoolHits);
    SPtr<NBwCont> again;
    NBwCont::select(openOrders(), again, 0, "", "", 0, 6);
    std::printf("  container pool hits %u, after a second select of the query %u (%s)\n", hits,
                core.getStatistic(VxTotalContainerPoolHits),
                again.get() == container.get() ? "the same container" : "another container");

    std::printf("\nThe open orders' query stored under an id, retrieved and deleted:\n");
    // Storing the query is a change like any other: the confirm after it writes it and the confirm
    // after deleteQuery removes it. The retrieval by id stands between the two.
    if (container->storeQuery("open", 0) != 0) core.raiseLastStatus();
    std::printf("  query stored as \"open\"\n");
    confirmMaster(core);
    SPtr<NBwCont> retrieved;
    // Builds a container from the stored query alone. The class is compared by the address of its
    // descriptor, which shows that the query came back for the class it was made for and uses the
    // same descriptor.
    NBwCont::retrieveByQuery(core, "open", retrieved, 0);
    std::printf("  retrieved by query: size %d, class %s (%s)\n", retrieved->getSize(0),
                retrieved->getClassDesc()->getName().c_str(),
                retrieved->getClassDesc().get() == container->getClassDesc().get() ? "the same class"
                                                                                    : "another class");
    NBwCont::deleteQuery(core, "open");
    std::printf("  query \"open\" deleted\n");
    confirmMaster(core);
}

// The customers not blocked, by name descending (an order that is not the
// key), in a container; then the same rows read with plain SQL on a
// connection of its own.
void printCustomersByName(NBaSession& core, const std::string& connectString)
{
    std::printf("\nCustomers not blocked, by name descending, in a container:\n");
    const SPtr<NBwClDesc> desc = core.getPool().getClassDescriptor("Customer");
    SPtr<NBaSelInfo> query(new NBaSelInfo(desc, VxSelectAll, 1, 0));
    query->addAttrCompareByName("blocked", "0", NBaSelNodeKind::selKindEqual);
    // The final 0 asks for descending order, where walkContainer passes 1 for ascending. Name is
    // not the key, so the order shown cannot simply be the order of the rows' ids.
    query->addOrderElt(query->getMainFromElt(), *desc, desc->getAttrInfo(desc->getAttrIndex("name", 1)), 0);
    SPtr<NBwCont> container;
    NBwCont::select(query, container, 0, "", "", 0, 6);
    SPtr<NBwClass> object;
    for (std::int32_t result = container->firstObject(object); result == 0; result = container->nextObject(object))
        std::printf("  %s\n", objectText(*object).c_str());

    std::printf("\nThe same customers read with plain SQL from the database file:\n");
    // The statement names the columns of the table, customer_no among them, while the query above
    // used the attribute name "number". Selection and order are the same, so the two printed lists
    // can be compared line by line.
    for (const std::vector<std::string>& row :
         plainRows(connectString, "SELECT id, customer_no, name, blocked FROM customer WHERE blocked = '0' "
                                  "ORDER BY name DESC"))
        std::printf("  Customer %s  number=%s  name=%s  blocked=%s\n", row[0].c_str(), row[1].c_str(),
                    row[2].c_str(), row[3].c_str());
}

// The view OrderSummary of an order: its own attributes and the buyer's
// name, reached along the reference path "buyer.name".
void printOrderSummary(NBaSession& core)
{
    std::printf("\nThe view OrderSummary of order 2, its buyer's name through the reference path:\n");
    // The view is asked for under its class and its own name joined by "|", with the key of the
    // underlying order. The result is printed through rowText with names given here, since
    // shownAttributes has no list for a view.
    const SPtr<NBwClass> view = byKey(core, keyOf(core, "Order|OrderSummary", {2}));
    std::printf("  %s\n", rowText(*view->getClassData(), {"date", "buyerName", "state"}).c_str());
}

// A logical table name made physical by the company's "%" rule, and a
// status text read from fwstatusinfo.
void printCompanyTexts(NBaSession& core)
{
    std::printf("\nThe company's tables and status texts, through the session:\n");
    // The doubled percent sign belongs to printf and prints as one. The second argument chooses
    // between the plain table name (0) and the quoted one (1).
    std::printf("  physical table of \"ord%%\" in company 000: %s, quoted %s\n", core.getTableName("ord%", 0).c_str(),
                core.getTableName("ord%", 1).c_str());
    std::int32_t severity = 0;
    std::string title;
    std::string text;
    std::string helpId;
    // Answers 1 when the text was found and fills the four variables. It depends on the session's
    // language list, which connectCore set, for the language of the texts.
    if (core.getStatusInfo("FW:10040", severity, title, text, helpId) != 1) core.raiseLastStatus();
    std::printf("  FW:10040, severity %d, help %s: %s: %s\n", severity, helpId.c_str(), title.c_str(), text.c_str());
}

// The data sheet of article 1, a blob of 2500 bytes, written in pieces of
// its chunk size (the write a transaction of its own), read back in pieces,
// then made NULL; its stored length read with plain SQL after each write.
void writeDataSheet(NBaSession& core, const std::string& connectString)
{
    std::printf("\nThe data sheet of article 1, a blob written and read in pieces:\n");
    const SPtr<NBwClass> article = byKey(core, keyOf(core, "Article", {1}));
    // The index and the chunk size come from the class and not from constants, so a change in the
    // dictionary carries through to the sizes written below.
    const std::int32_t sheet = article->getClassDesc()->getAttrIndex("datasheet");
    const std::int32_t chunk = article->getClassDesc()->getAttrInfo(sheet)->getChunkSize();
    // A blob moves only for an object under the current master.
    article->setMaster();
    // Runs on a separate connection, so it sees what has been committed and nothing that is still
    // pending in the core. For a null data sheet SQL's length is null too, and plainRows then
    // gives the text "NULL".
    const auto storedLength = [&] {
        return plainRows(connectString, "SELECT length(datasheet) FROM article WHERE id = 1").at(0).at(0);
    };
    std::string bytes(2500, '\0');
    // The values count from 0 to 250 and start over, so byte 251 is 0 again. Because 251 does not
    // divide the usual block sizes, a piece stored twice, left out or put in the wrong place would
    // make the comparison below fail.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);

    // The order of the calls is fixed: first the full size, then the pieces from front to back,
    // then confirmBlobAttr. The pieces carry no offset, so their sequence alone says where they
    // belong.
    if (article->setBlobAttributeSize(sheet, static_cast<std::int32_t>(bytes.size())) != 0) core.raiseLastStatus();
    std::string pieces;
    for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(chunk)) {
        // The last piece takes what is left. With a chunk size of 1000, for example, the 2500
        // bytes would go as 1000, 1000 and 500. The loop moves on by the chunk size, which must
        // therefore be above zero.
        const std::size_t length = std::min(static_cast<std::size_t>(chunk), bytes.size() - at);
        if (article->setBlobAttribute(sheet, bytes.data() + at, static_cast<std::int32_t>(length)) != 0)
            core.raiseLastStatus();
        pieces += " " + std::to_string(length);
    }
    // Closes the write. This is a transaction of the blob's own and not a confirm of the master,
    // which is why the stored length can be read with plain SQL directly afterwards.
    if (article->confirmBlobAttr(sheet) != 0) core.raiseLastStatus();
    std::printf("  chunk size %d, %zu bytes written in pieces of%s, confirmed\n", chunk, bytes.size(),
                pieces.c_str());
    std::printf("  stored length read with plain SQL: %s\n", storedLength().c_str());

    // getBlobAttribute is told no buffer size, so the buffer must have room for a full chunk, the
    // most one call delivers.
    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    std::string read;
    pieces.clear();
    std::int32_t null = 0;
    // `done` is set by the call with the last piece and ends the loop, so at least one read takes
    // place. `length` says how much of the buffer is filled; the rest still holds bytes of the
    // piece before and must not be appended.
    for (std::int32_t done = 0; done == 0;) {
        std::int32_t length = 0;
        if (article->getBlobAttribute(sheet, buffer.data(), done, length, null) != 0) core.raiseLastStatus();
        read.append(buffer.data(), static_cast<std::size_t>(length));
        pieces += " " + std::to_string(length);
    }
    std::printf("  read back in pieces of%s, null %d: %s\n", pieces.c_str(), null,
                read == bytes ? "the same bytes" : "other bytes");

    // Setting the null is one call without pieces. The next line checks it from both sides,
    // through the object and through the table.
    if (article->setBlobAttributeNull(sheet) != 0) core.raiseLastStatus();
    std::printf("  set NULL: isBlobAttributeNull %d, stored length read with plain SQL: %s\n",
                article->isBlobAttributeNull(sheet) != 0 ? 1 : 0, storedLength().c_str());
}

// The descriptions of articles 1 (in English and German) and 2 (in English
// only) in the session's language list, the first language with a text
// winning; then in English alone. The core's language comes back after.
void printDescriptions(NBaSession& core)
{
    std::printf("\nThe articles' descriptions, one text per language in articlemltf:\n");
    // With "de" first, article 1 shows its German text and article 2 falls back to English, the
    // only one it has. With "en" alone both show English. Without the second article the fallback
    // would not be seen.
    const std::vector<std::vector<std::string>> lists = {{"de", "en"}, {"en"}};
    for (const std::vector<std::string>& languages : lists) {
        core.setLanguages(languages);
        std::string shown;
        // Builds the list as it is printed, with each language in quotes: the first gets an
        // opening quote only, the later ones a comma before it, giving "de", "en".
        for (const std::string& language : languages) shown += (shown.empty() ? "\"" : ", \"") + language + "\"";
        for (const std::int32_t id : {1, 2}) {
            const SPtr<NBwClass> article = byKey(core, keyOf(core, "Article", {id}));
            const std::int32_t descr = article->getClassDesc()->getAttrIndex("descr");
            // The article may come from the object pool with no text loaded for the current
            // languages. Asking for the attribute first makes sure the value read next belongs to
            // the list just set.
            article->ensureLoaded(descr);
            const SPtr<NBwData> value = article->getClassData()->getValue(descr);
            std::printf("  languages %s: Article %d  descr=%s\n", shown.c_str(), id,
                        value->isNull() ? "NULL" : value->textValue().c_str());
        }
    }
    // Sets the same list that connectCore gave the core, so that later work does not depend on
    // this step having run.
    core.setLanguages({frameworkSeedLanguage});
}

}  // namespace

// Runs the first pass: connects the cores, goes through the steps in order and takes everything
// down again, on success as well as on failure. confirmCustomers comes first among the steps
// because its customers appear in the later lists. A failure of any step is passed on to the
// caller after the teardown, and on return currentSession is null.
void runBusinessObjects(const std::string& connectString)
{
    std::unique_ptr<NBaSession> first;
    std::unique_ptr<NBaSession> second;
    // Each core goes as the current one.
    const auto destroy = [](std::unique_ptr<NBaSession>& core) {
        // A core may be missing: when newCore raises, neither pointer has been set, and when
        // confirmCustomers raises, only the first one has.
        if (!core) return;
        currentSession = core.get();
        core.reset();
    };
    try {
        first = newCore(connectString);
        second = confirmCustomers(*first, connectString);
        writeOrder(*first);
        walkContainer(*first);
        printCustomersByName(*first, connectString);
        printOrderSummary(*first);
        printCompanyTexts(*first);
        writeDataSheet(*first, connectString);
        printDescriptions(*first);
    } catch (...) {
        // The second core goes before the first, the reverse of their making. This has to happen
        // here and not in the destructors of the two pointers, because those would not switch
        // currentSession to the core being destroyed.
        destroy(second);
        destroy(first);
        currentSession = nullptr;
        throw;
    }
    destroy(second);
    destroy(first);
    // The core it pointed to is gone, so the pointer is cleared; the same is done on the failing
    // path before the exception is passed on.
    currentSession = nullptr;
}

namespace {

using namespace qyx::server;

// An HRESULT other than S_OK ends the step.
void check(HRESULT hr, const char* what)
{
    // S_OK alone passes. S_FALSE, a success code in COM, is raised too, so a caller for which it
    // is a normal end has to test for it first, as forEachCustomer does. A failure reads like
    // "confirm answered 0x80004005".
    if (hr == S_OK) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s answered 0x%08X", what, static_cast<unsigned>(hr));
    throw std::runtime_error(text);
}

// A text property put through the early-bound interface.
template <class Put>
void putText(IVxSession& session, Put put, const std::string& value, const char* what)
{
    // The string is freed before check, since check may throw and would skip the call. The helpers
    // below follow the same pattern: keep the HRESULT, free what was made for the call, then
    // check.
    BSTR text = bstrFromUtf8(value);
    const HRESULT hr = (session.*put)(text);
    SysFreeString(text);
    check(hr, what);
}

// For strings a call hands out: the caller owns them, so they are copied and freed here. The BSTR
// must not be used after this, and a string somebody else still owns goes through utf8FromBstr
// instead.
std::string takeText(BSTR text)
{
    std::string out = utf8FromBstr(text);
    SysFreeString(text);
    return out;
}

// The library's reference on an interface, given back on every way out.
template <class I>
class Held {
public:
    // Starts empty and gets its pointer by a call that writes through out() or typed(). It cannot
    // be copied, because two holders of one reference would both release it.
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }
    void reset()
    {
        // Gives the reference back and clears the pointer, so a second reset or the destructor
        // finds nothing to release.
        if (pointer != nullptr) pointer->Release();
        pointer = nullptr;
    }
    // out() fits calls that take a void** with an interface id, such as CoCreateInstance and
    // QueryInterface; typed() fits the getters that take the interface's own type. Neither
    // releases what is held. A holder that is filled again with a fresh reference is reset first,
    // or the old reference would be overwritten and lost.
    void** out() { return reinterpret_cast<void**>(&pointer); }
    I** typed() { return &pointer; }
    // There is no test for null here or in operator*. Where a call may succeed without giving an
    // object, the caller looks at *typed() first.
    I* operator->() const { return pointer; }
    I& operator*() const { return *pointer; }

private:
    I* pointer = nullptr;
};

// The registry folder of the example while it lives; the previous one
// comes back after.
class RegistryFolder {
public:
    explicit RegistryFolder(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        // The value is copied into a string because getenv returns a pointer into the environment,
        // which the setenv on the next line may replace.
        if (const char* old = std::getenv("QYX_REGISTRY_DIR")) previous = old;
        setenv("QYX_REGISTRY_DIR", folder.c_str(), 1);
    }
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;
    ~RegistryFolder()
    {
        // Whether the variable existed is kept apart from its content: if it was set to an empty
        // text it becomes empty again, and if it was not set at all it is removed. The environment
        // belongs to the whole process, so everything that looks up the registry sees the change
        // while this object lives.
        if (previous) setenv("QYX_REGISTRY_DIR", previous->c_str(), 1);
        else unsetenv("QYX_REGISTRY_DIR");
    }

private:
    std::optional<std::string> previous;
};

// Registers the library through its registration entry.
void registerServer(const char* library)
{
    // RTLD_NOW resolves the symbols right away, so a library that cannot be used fails here with a
    // message from dlerror and not at its first call.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load the server: ") + dlerror());
    auto* entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    // A library without the entry point is treated like a failed registration. The handle is
    // closed before check, which may throw; the answer is a plain number and stays valid after the
    // library is closed.
    const HRESULT hr = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    check(hr, "DllRegisterServer");
}

// The session's pools and lists, new keys and stored queries (below).
void lookIntoSessions(IVxSession& session, const std::string& connectString);

// A variant holding the text.
VARIANT textVariant(const std::string& value)
{
    // The variant owns its string. Each caller clears it with VariantClear once the call it was
    // made for has returned, or hands it to a helper that does so.
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_BSTR;
    made.bstrVal = bstrFromUtf8(value);
    return made;
}

// A one-dimensional array of the texts, as a variant.
VARIANT textArray(const std::vector<std::string>& values)
{
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_ARRAY | VT_VARIANT;
    // The array is indexed from 0 and has as many elements as there are texts. The result owns the
    // array with its contents, and one VariantClear by the caller frees both.
    made.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(values.size()));
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(values.size()); ++at) {
        VARIANT element = textVariant(values[static_cast<std::size_t>(at)]);
        SafeArrayPutElement(made.parray, &at, &element);
        // SafeArrayPutElement stores a copy, so the element made for this round still owns its own
        // string and has to be cleared.
        VariantClear(&element);
    }
    return made;
}

// A text property of a dispatch-only object, read by name.
std::string dispatchText(IDispatch* object, const char* name)
{
    VARIANT value;
    VariantInit(&value);
    // Works for objects that offer no interface of their own beyond IDispatch, such as the error
    // objects and lists of the session. The name doubles as the label in the message when the read
    // fails.
    check(callByName(object, name, DISPATCH_PROPERTYGET, {}, &value), name);
    std::string out = value.vt == VT_BSTR ? utf8FromBstr(value.bstrVal) : std::string();
    VariantClear(&value);
    return out;
}

// The ErrorId and the first parameter of the error object of the
// session's last call, printed.
void printErrorParameter(IVxSession& session)
{
    // Has to follow directly on the refused call, because the error objects describe the session's
    // last call and another call through the session would replace them.
    Held<IDispatch> error;
    std::int32_t next = 0;
    check(session.getErrorObject(1, error.typed(), &next), "getErrorObject");
    // The getter can answer S_OK and give no object when there is no such error, so the pointer is
    // tested apart from the HRESULT.
    if (*error.typed() == nullptr) throw std::runtime_error("getErrorObject gave no error object");
    const std::string errorId = dispatchText(*error.typed(), "ErrorId");
    VARIANT first;
    VariantInit(&first);
    // Parameters are counted from 0, so this asks for the first. The argument is a number and owns
    // nothing, which is why it is not cleared.
    first.vt = VT_I4;
    first.lVal = 0;
    VARIANT parameter;
    VariantInit(&parameter);
    check(callByName(*error.typed(), "getErrorParameter", DISPATCH_METHOD, {&first, 1}, &parameter),
          "getErrorParameter");
    const std::string parameterText = parameter.vt == VT_BSTR ? utf8FromBstr(parameter.bstrVal) : std::string();
    VariantClear(&parameter);
    std::printf("  its error object: ErrorId %s, parameter \"%s\"\n", errorId.c_str(), parameterText.c_str());
}

// The attribute set to the text through the early-bound interface.
void setAttribute(IVxDataObject& object, const char* name, const std::string& value)
{
    // The value goes as text whatever the attribute's type is; the server converts and validates
    // it, so "0" serves for a flag and "6" for a number. `changed` is required by the call but not
    // used.
    BSTR attribute = bstrFromUtf8(name);
    VARIANT text = textVariant(value);
    VARIANT_BOOL changed = VARIANT_FALSE;
    const HRESULT hr = object.setAttribute(attribute, text, &changed);
    VariantClear(&text);
    SysFreeString(attribute);
    check(hr, "setAttribute");
}

// A value as text: numbers in digits, booleans as True or False.
std::string textOf(const VARIANT& value)
{
    // Types not listed are shown by their number, so an unexpected answer can be seen in the
    // output without ending the run. A double, for example, reads "(type 5)"; cellText handles
    // that type before it falls back to this function.
    switch (value.vt) {
    case VT_BSTR: return utf8FromBstr(value.bstrVal);
    case VT_I4: return std::to_string(value.lVal);
    case VT_I2: return std::to_string(value.iVal);
    case VT_BOOL: return value.boolVal != VARIANT_FALSE ? "True" : "False";
    case VT_NULL: return "NULL";
    case VT_EMPTY: return "Empty";
    default: return "(type " + std::to_string(value.vt) + ")";
    }
}

// A value of the object by name (an attribute, a run-time property) as
// text, read through the early-bound interface.
template <class Get, class Text>
std::string namedText(IVxDataObject& object, Get get, const char* name, const char* what, Text text)
{
    // The way both attributes and properties are read: `get` is the member of the interface to
    // call and `text` turns the answer into a string. getAttribute passes textOf, while
    // propertyText passes decimalText, because a property of a decimal domain arrives as an
    // object.
    BSTR wide = bstrFromUtf8(name);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = (object.*get)(wide, &value);
    SysFreeString(wide);
    check(hr, what);
    std::string out = text(value);
    VariantClear(&value);
    return out;
}

// Text of one attribute. A failure raises, so this can be used directly inside the arguments of a
// printf, but only where the order of the reads does not matter.
std::string getAttribute(IVxDataObject& object, const char* name)
{
    return namedText(object, &IVxDataObject::getAttribute, name, "getAttribute", textOf);
}

// The attribute's value as text, read late-bound: the member "getAttribute"
// called by its name through IDispatch, as a client without the type
// library's interfaces calls it.
std::string lateAttribute(IDispatch* object, const char* name)
{
    // The attribute's name is now the argument and "getAttribute" the name looked up. The output
    // can be compared with the early-bound getAttribute, which takes the same attribute names.
    VARIANT attribute = textVariant(name);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = callByName(object, "getAttribute", DISPATCH_METHOD, {&attribute, 1}, &value);
    VariantClear(&attribute);
    check(hr, "getAttribute by name");
    std::string out = textOf(value);
    VariantClear(&value);
    return out;
}

// The stored object of the class whose attribute holds the value, found
// through the session.
void findObject(IVxSession& session, const char* className, const char* attribute, VARIANT value,
                Held<IVxDataObject>& found)
{
    // Takes over `value` and clears it, so callers pass textVariant(...) or numberVariant(...)
    // directly and free nothing. The array is built by hand because textArray makes texts only,
    // while an article is looked up by a whole number.
    BSTR name = bstrFromUtf8(className);
    VARIANT data;
    VariantInit(&data);
    data.vt = VT_ARRAY | VT_VARIANT;
    data.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    std::int32_t at = 0;
    SafeArrayPutElement(data.parray, &at, &value);
    VariantClear(&value);
    VARIANT names = textArray({attribute});
    const HRESULT hr = session.getObjectByDataArray(name, data, names, found.typed());
    VariantClear(&names);
    VariantClear(&data);
    SysFreeString(name);
    check(hr, "getObjectByDataArray");
    // Finding nothing is answered with S_OK and no object, so it has to be tested separately.
    // After a normal return `found` can be used without a test.
    if (*found.typed() == nullptr) throw std::runtime_error(std::string("no ") + className + " found");
}

// The filter's member answering a count, through the early-bound
// interface.
std::int32_t countOf(IVxDataFilter& filter)
{
    std::int32_t count = 0;
    check(filter.getCount(&count), "getCount");
    return count;
}

// A query by example through a filter of Customer: the names that begin
// with F, their count, whether one exists and the first one's number; the
// other names with the operator "!=", then only the blocked ones among them
// by an additional selection; and the filter's values of two attributes.
void queryByFilter(IVxSession& session)
{
    // The steps of this function hand hr along: each runs only if the one before succeeded, so the
    // string in `name` is used and freed in one place and the final check reports the first
    // failure.
    Held<IVxDataFilter> filter;
    BSTR className = bstrFromUtf8("Customer");
    HRESULT hr = session.getFilter(className, filter.typed());
    SysFreeString(className);
    check(hr, "getFilter");
    BSTR name = bstrFromUtf8("name");
    // The pattern matches customer C1006, Fischer, whom workWithDataObjects has stored just before
    // calling this; he is deleted again after it.
    VARIANT pattern = textVariant("F*");
    hr = filter->setAttribute(name, pattern);
    VariantClear(&pattern);
    if (hr == S_OK) {
        VARIANT_BOOL found = VARIANT_FALSE;
        hr = filter->exists(&found);
        const std::int32_t count = hr == S_OK ? countOf(*filter) : 0;
        Held<IVxDataObject> first;
        if (hr == S_OK) hr = filter->getObject(first.typed());
        if (hr == S_OK) {
            // getObject may give no object for a filter without a match, so the pointer is looked
            // at before it is used and "Nothing" is printed in its place.
            const std::string number = *first.typed() != nullptr ? getAttribute(*first, "number") : "Nothing";
            std::printf("  getFilter(\"Customer\"), name \"F*\": getCount %d, exists %d, getObject gives %s\n", count,
                        found, number.c_str());
        }
        Held<IVxDataContainer> matching;
        if (hr == S_OK) hr = filter->getContainer(matching.typed());
        if (hr == S_OK) {
            std::string numbers;
            Held<IVxDataObject> each;
            // The walk ends when nextObject succeeds without an object. hr then still is S_OK,
            // which the operator step below relies on; a failure ends the loop as well and is
            // carried to the check.
            for (hr = matching->firstObject(each.typed()); hr == S_OK && *each.typed() != nullptr;) {
                numbers += " " + getAttribute(*each, "number");
                // The holder is filled again on the next line, so the object just printed is
                // released first.
                each.reset();
                hr = matching->nextObject(each.typed());
            }
            std::printf("  the numbers of its container:%s\n", numbers.c_str());
        }
    }
    BSTR notEqual = bstrFromUtf8("!=");
    // Only the operator is replaced; the value "F*" set above stays on the filter. The count that
    // follows is therefore of the names that do not match the pattern.
    if (hr == S_OK) hr = filter->setOperator(name, notEqual);
    SysFreeString(notEqual);
    SysFreeString(name);
    check(hr, "the filter of Customer");
    std::printf("  the operator \"!=\" on the same value: getCount %d\n", countOf(*filter));

    Held<IVxSelection> blocked;
    check(CoCreateInstance("VxSelection", nullptr, IID_IVxSelection, blocked.out()), "creating VxSelection");
    BSTR attribute = bstrFromUtf8("blocked");
    BSTR equal = bstrFromUtf8("=");
    VARIANT yes;
    VariantInit(&yes);
    yes.vt = VT_I4;
    yes.lVal = 1;
    hr = blocked->addRestriction(attribute, equal, yes);
    SysFreeString(equal);
    SysFreeString(attribute);
    check(hr, "addRestriction");
    // The selection adds to what the filter already says and does not replace it, so the count is
    // of customers that are blocked and whose name does not begin with F.
    check(filter->put_selection(&*blocked), "selection");
    std::printf("  with an additional VxSelection of the blocked customers: getCount %d\n", countOf(*filter));

    VARIANT names = textArray({"name", "blocked"});
    VARIANT values;
    VariantInit(&values);
    hr = filter->getAttributeArray(names, &values);
    VariantClear(&names);
    check(hr, "getAttributeArray");
    std::printf("  getAttributeArray of name and blocked:");
    for (std::int32_t at = 0; at < 2; ++at) {
        VARIANT value;
        VariantInit(&value);
        SafeArrayGetElement(values.parray, &at, &value);
        // A string variant with a null pointer marks an attribute the filter has no value for. It
        // is told apart here because textOf would show it like an empty text.
        std::printf("  %s", value.vt == VT_BSTR && value.bstrVal == nullptr ? "(not set)"
                                                                             : ("\"" + textOf(value) + "\"").c_str());
        VariantClear(&value);
    }
    VariantClear(&values);
    std::printf("\n");
}

// The stored customer of the number, found by the session by its data.
void findCustomer(IVxSession& session, const char* number, Held<IVxDataObject>& found)
{
    BSTR className = bstrFromUtf8("Customer");
    VARIANT data = textArray({number});
    VARIANT names = textArray({"number"});
    const HRESULT looked = session.getObjectByDataArray(className, data, names, found.typed());
    VariantClear(&names);
    VariantClear(&data);
    SysFreeString(className);
    check(looked, "getObjectByDataArray");
}

// The master's changes confirmed through the session, and printed.
void confirmThrough(IVxSession& session, std::int32_t master)
{
    // Raises if the confirm is refused. Steps that expect a refusal use printRefusedConfirm, which
    // prints the answer and its errors.
    VARIANT_BOOL changed = VARIANT_FALSE;
    check(session.confirm(master, &changed), "confirm");
    std::printf("  session confirm of master %d: S_OK\n", master);
}

// The application's dictionary added and the languages of the status texts
// set; a refused member and its error object; then a customer made by the
// session, inserted, confirmed, found by its number, deleted under the
// master and confirmed: its row is gone.
void workWithDataObjects(IVxSession& session, const std::string& connectString)
{
    BSTR dictionary = bstrFromUtf8(QYX_ORDERS_DICTIONARY);
    // Has to come before any call that names a class of the example, such as
    // getObject("Customer"). The classes then serve the further sessions too, which connect
    // without adding the dictionary.
    HRESULT hr = session.addDictionary(dictionary);
    SysFreeString(dictionary);
    check(hr, "addDictionary");
    std::printf("  orders.dd added to the server's dictionary\n");
    VARIANT languages = textVariant(frameworkSeedLanguage);
    hr = session.put_languageArray(languages);
    VariantClear(&languages);
    check(hr, "languageArray");
    std::printf("  languageArray set to \"%s\"\n", frameworkSeedLanguage.c_str());

    BSTR source = bstrFromUtf8("other");
    // Expected to be refused, since the connection exists already, so the answer is printed and
    // not checked. connectOther and connectSession set this text before they connect.
    const HRESULT refused = session.put_DataSource(source);
    SysFreeString(source);
    std::printf("  DataSource put after the connect answers 0x%08X\n", static_cast<unsigned>(refused));
    Held<IDispatch> error;
    std::int32_t next = 0;
    // Follows the refused call at once, because the error objects are those of the session's last
    // call. Both texts are taken from the object before it is released.
    check(session.getErrorObject(1, error.typed(), &next), "getErrorObject");
    if (*error.typed() == nullptr) throw std::runtime_error("getErrorObject gave no error object");
    const std::string errorId = dispatchText(*error.typed(), "ErrorId");
    const std::string errorText = dispatchText(*error.typed(), "errorText");
    error.reset();
    std::printf("  its error object: ErrorId %s, errorText \"%s\"\n", errorId.c_str(), errorText.c_str());
    // The master has to be started before the first insert, which files the new object under it.
    check(session.startBwSession(exampleMaster, 1), "startBwSession");
    std::printf("  startBwSession: master %d, session 1\n", exampleMaster);

    {
        // The client's reference ends with this block, before the confirm. The object is still
        // stored by it, so the session keeps an inserted object on its own until the master is
        // finished.
        Held<IVxDataObject> customer;
        BSTR className = bstrFromUtf8("Customer");
        const HRESULT made = session.getObject(className, customer.typed());
        SysFreeString(className);
        check(made, "getObject");
        const std::pair<const char*, const char*> values[] = {
            {"id", "6"}, {"number", "C1006"}, {"name", "Fischer"}, {"blocked", "0"}};
        std::printf("  getObject(\"Customer\"), set");
        for (const auto& [name, value] : values) {
            setAttribute(*customer, name, value);
            std::printf("  %s=%s", name, value);
        }
        check(customer->insert(), "insert");
        std::printf(", inserted\n");
    }
    confirmThrough(session, exampleMaster);
    const auto stored = plainRows(connectString, "SELECT COUNT(*) FROM customer WHERE customer_no = 'C1006'");
    std::printf("  rows of customer C1006 read with plain SQL: %s\n", stored.at(0).at(0).c_str());
    // Stands between the confirm of Fischer and his deletion, while a stored name beginning with F
    // is certain to exist.
    queryByFilter(session);

    Held<IVxDataObject> found;
    findObject(session, "Customer", "number", textVariant("C1006"), found);
    std::printf("  getObjectByDataArray by number C1006:");
    for (const char* name : {"id", "number", "name", "blocked"})
        std::printf("  %s=%s", name, getAttribute(*found, name).c_str());
    std::printf("\n");
    // The same object through its dispatch interface: each call finds the
    // member by its name (GetIDsOfNames), then invokes it by that DISPID.
    Held<IDispatch> late;
    // Asks for a second reference on the same object under another interface. It is released by
    // its own reset and does not affect `found`, which goes on being used.
    check(found->QueryInterface(IID_IDispatch, late.out()), "QueryInterface(IDispatch)");
    std::printf("  the same late-bound, getAttribute by member name:");
    for (const char* name : {"id", "number", "name", "blocked"})
        std::printf("  %s=%s", name, lateAttribute(*late.typed(), name).c_str());
    std::printf("\n");
    late.reset();
    // The order is needed: a stored object is first put under the current master, then deleted,
    // and the row goes with the confirm. The count read with plain SQL was 1 before and is
    // expected to be 0 now.
    check(found->setMaster(), "setMaster");
    check(found->Delete(), "Delete");
    std::printf("  setMaster and Delete on the data object\n");
    confirmThrough(session, exampleMaster);
    const auto rows = plainRows(connectString, "SELECT COUNT(*) FROM customer WHERE customer_no = 'C1006'");
    std::printf("  rows of customer C1006 read with plain SQL: %s\n", rows.at(0).at(0).c_str());
}

// A whole number as a variant. It owns no memory, so clearing it is harmless but not needed, and
// it can be passed by value into a call.
VARIANT numberVariant(std::int32_t value)
{
    VARIANT made;
    VariantInit(&made);
    made.vt = VT_I4;
    made.lVal = value;
    return made;
}

// A member of one text argument (an attribute name) and one more text.
template <class Member>
HRESULT callWithTexts(IVxDataObject& object, Member member, const std::string& first, const std::string& second)
{
    // Gives back the HRESULT unchecked, because moveDataSheet uses it both for calls that must
    // succeed and for one that must be refused.
    BSTR one = bstrFromUtf8(first);
    BSTR two = bstrFromUtf8(second);
    const HRESULT hr = (object.*member)(one, two);
    SysFreeString(two);
    SysFreeString(one);
    return hr;
}

// The texts of an array of names, joined by ", "; "Empty" for VT_EMPTY.
std::string namesText(const VARIANT& names)
{
    // Anything that is not an array of variants goes to textOf, so a single value or an empty
    // answer is printed as well. The elements are read in place and still belong to the array; the
    // caller clears it afterwards.
    if (names.vt != (VT_ARRAY | VT_VARIANT)) return textOf(names);
    std::string out;
    for (std::uint32_t k = 0; k < names.parray->rgsabound[0].cElements; ++k) {
        if (k > 0) out += ", ";
        out += textOf(static_cast<const VARIANT*>(names.parray->pvData)[k]);
    }
    return out;
}

// Article 1's data sheet set from a file of the temporary folder, read back
// in chunks and written to a second file; a file in a missing folder
// refused with its error object.
void moveDataSheet(IVxSession& session, const std::filesystem::path& folder)
{
    std::string bytes(2500, '\0');
    // Since 7 and 256 have no common divisor, all 256 byte values occur before the pattern
    // repeats, zeros and line ends included; byte 37, for example, is 259 % 256 = 3. This differs
    // from the pattern of writeDataSheet, so bytes left from there would be noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) % 256);
    const std::filesystem::path source = folder / "datasheet.bin";
    std::FILE* out = std::fopen(source.c_str(), "wb");
    // The result of fclose counts too, because buffered bytes may be written only then. The server
    // reads the file by its path next, so it has to be complete and closed.
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0)
        throw std::runtime_error("cannot write the data sheet file");
    Held<IVxDataObject> article;
    findObject(session, "Article", "id", numberVariant(1), article);
    check(article->setMaster(), "setMaster");
    check(callWithTexts(*article, &IVxDataObject::setBlobAttributeFromFile, "datasheet", source.string()),
          "setBlobAttributeFromFile");
    std::printf("  article 1's data sheet set from a file of %zu bytes in the temporary folder\n", bytes.size());

    std::string read;
    std::string sizes;
    BSTR attribute = bstrFromUtf8("datasheet");
    // getBlobAttribute sets `all` with the last chunk. The server remembers how far the reading
    // has come, so the loop passes no offset.
    for (std::int32_t all = 0; all == 0;) {
        VARIANT chunk;
        VariantInit(&chunk);
        const HRESULT hr = article->getBlobAttribute(attribute, &all, &chunk);
        if (hr != S_OK || chunk.vt != (VT_ARRAY | VT_UI1)) {
            VariantClear(&chunk);
            SysFreeString(attribute);
            // This branch is meant to end in an exception. An answer of S_OK with something other
            // than a byte array is turned into E_FAIL, because check would let S_OK pass and the
            // code below would read an array that is not there.
            check(hr == S_OK ? E_FAIL : hr, "getBlobAttribute");
        }
        const std::uint32_t length = chunk.parray->rgsabound[0].cElements;
        read.append(static_cast<const char*>(chunk.parray->pvData), length);
        sizes += " " + std::to_string(length);
        VariantClear(&chunk);
    }
    SysFreeString(attribute);
    std::printf("  read back with getBlobAttribute in chunks of%s: %s\n", sizes.c_str(),
                read == bytes ? "the file's bytes" : "other bytes");

    const std::filesystem::path copy = folder / "datasheet-copy.bin";
    check(callWithTexts(*article, &IVxDataObject::getBlobAttributeToFile, "datasheet", copy.string()),
          "getBlobAttributeToFile");
    std::string written;
    // If the copy cannot be opened, `written` stays empty and the comparison reports a difference,
    // so a missing file needs no message of its own.
    if (std::FILE* in = std::fopen(copy.c_str(), "rb")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) written.append(buffer, n);
        std::fclose(in);
    }
    std::printf("  getBlobAttributeToFile into a second file: %s\n",
                written == bytes ? "it compares equal to the first" : "it differs from the first");

    const std::filesystem::path missing = folder / "missing" / "datasheet.bin";
    // The folder "missing" is not created, so the file cannot be opened there. The refusal is
    // printed, and the error object is read next while this is still the session's last call.
    const HRESULT refused = callWithTexts(*article, &IVxDataObject::getBlobAttributeToFile, "datasheet", missing.string());
    std::printf("  getBlobAttributeToFile into a missing folder answers 0x%08X\n", static_cast<unsigned>(refused));
    printErrorParameter(session);
}

// Customer 2's number, name and index 99 read in one call; then its name,
// blocked flag and key set in one call, refused at the key with the
// earlier values back.
void useAttributeArrays(IVxSession& session)
{
    Held<IVxDataObject> customer;
    findObject(session, "Customer", "number", textVariant("C1002"), customer);
    VARIANT names;
    VariantInit(&names);
    names.vt = VT_ARRAY | VT_VARIANT;
    names.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    // Names and an index are mixed in one array, which textArray cannot make. Index 99 lies beyond
    // the customer's attributes and shows what the call gives for an element it cannot place,
    // while the other two are still answered.
    VARIANT elements[] = {textVariant("number"), textVariant("name"), numberVariant(99)};
    for (std::int32_t at = 0; at < 3; ++at) {
        SafeArrayPutElement(names.parray, &at, &elements[at]);
        VariantClear(&elements[at]);
    }
    VARIANT values;
    VariantInit(&values);
    const HRESULT read = customer->getAttributeArray(names, &values);
    VariantClear(&names);
    // The texts are taken and the array is freed before the check, so that a failure does not
    // leave the array behind.
    const std::string valuesText = namesText(values);
    VariantClear(&values);
    check(read, "getAttributeArray");
    std::printf("  getAttributeArray of customer C1002's number, name and index 99: %s\n", valuesText.c_str());

    check(customer->setMaster(), "setMaster");
    names = textArray({"name", "blocked", "id"});
    // The values belong to the names by position: name, blocked, id. The refused key stands last
    // on purpose of the test: the two before it have been accepted by then and have to be taken
    // back.
    values = textArray({"Zimmermann", "1", "9"});
    const HRESULT refused = customer->setAttributeArray(names, values);
    VariantClear(&values);
    VariantClear(&names);
    std::printf("  setAttributeArray of name, blocked and id answers 0x%08X\n", static_cast<unsigned>(refused));
    // Comes before the two reads below, because those are calls too and the error object belongs
    // to the last one. The reads then show the values name and blocked had before.
    printErrorParameter(session);
    std::printf("  name and blocked read back: %s, %s\n", getAttribute(*customer, "name").c_str(),
                getAttribute(*customer, "blocked").c_str());
}

// A further session of the example's database, connected.
void connectOther(const std::string& connectString, Held<IVxSession>& other)
{
    check(CoCreateInstance("VxSession", nullptr, IID_IVxSession, other.out()), "creating VxSession");
    // The three texts are set before the connect, since a session refuses a change of its data
    // source afterwards, as workWithDataObjects shows. Company and connect string equal those of
    // the first session, so both work on the same rows.
    putText(*other, &IVxSession::put_CompanyId, "000", "CompanyId");
    putText(*other, &IVxSession::put_DataSource, "", "DataSource");
    putText(*other, &IVxSession::put_DatabaseConnectionString, connectString, "DatabaseConnectionString");
    check(other->connectToDatabase(), "connectToDatabase");
}

// A second session, made by ProgID, renames the customer under a master of
// its own and confirms.
void renameElsewhere(const std::string& connectString, const char* number, const char* name)
{
    // Declared before `theirs`, so the customer is released first and the session after it when
    // the function returns. The rename is stored by then, and the other session is gone.
    Held<IVxSession> other;
    connectOther(connectString, other);
    // The master's number is one above that of the first session, 2 in place of 1, which keeps the
    // two apart in the printed lines.
    check(other->startBwSession(exampleMaster + 1, 1), "startBwSession");
    Held<IVxDataObject> theirs;
    findObject(*other, "Customer", "number", textVariant(number), theirs);
    check(theirs->setMaster(), "setMaster");
    setAttribute(*theirs, "name", name);
    confirmThrough(*other, exampleMaster + 1);
    std::printf("  a second session set the name of customer %s to %s and confirmed\n", number, name);
}

// The first session's confirm of its master, which the second session's
// change makes fail, with the statuses of the confirm, oldest first.
void printRefusedConfirm(IVxSession& session)
{
    VARIANT_BOOL changed = VARIANT_FALSE;
    const HRESULT refused = session.confirm(exampleMaster, &changed);
    std::printf("  the first session's confirm of master %d answers 0x%08X\n", exampleMaster,
                static_cast<unsigned>(refused));
    std::string ids;
    std::int32_t set = 1;
    for (;;) {
        Held<IDispatch> error;
        // `set` goes in as the position to read and comes back as the next one, so the loop
        // follows the chain until a call gives no object. The holder is made anew in each round
        // and releases its error object at the end of it.
        check(session.getErrorObject(set, error.typed(), &set), "getErrorObject");
        if (*error.typed() == nullptr) break;
        ids += " " + dispatchText(*error.typed(), "ErrorId");
    }
    std::printf("  its error objects:%s\n", ids.c_str());
}

// A second session changes a customer's name and confirms while the first
// one holds a change of its own to the customer; the first session's
// confirm fails its optimistic check, and the data object shows what the
// second session stored. The first session's master is cancelled after.
void readLastConfirmImage(IVxSession& session, const std::string& connectString)
{
    Held<IVxDataObject> mine;
    findObject(session, "Customer", "number", textVariant("C1001"), mine);
    // The customer is read and changed before the second session writes. Its optimistic count is
    // therefore the old one, and the confirm below finds a newer count in the row. Read after the
    // rename, the customer would pass the check.
    check(mine->setMaster(), "setMaster");
    setAttribute(*mine, "blocked", "0");
    renameElsewhere(connectString, "C1001", "Meier");
    printRefusedConfirm(session);
    VARIANT differing;
    VariantInit(&differing);
    // Asked after the refused confirm, which is when the object has learnt what the other session
    // stored. The answer names the attributes in which the two versions differ.
    check(mine->getImageAttrDiffs(&differing), "getImageAttrDiffs");
    std::printf("  getImageAttrDiffs: %s\n", namesText(differing).c_str());
    VariantClear(&differing);
    BSTR attribute = bstrFromUtf8("name");
    VARIANT stored;
    VariantInit(&stored);
    const HRESULT hr = mine->getAttributeImageOnLastConfirm(attribute, &stored);
    SysFreeString(attribute);
    const std::string storedText = textOf(stored);
    VariantClear(&stored);
    check(hr, "getAttributeImageOnLastConfirm");
    std::printf("  getAttributeImageOnLastConfirm(\"name\"): %s\n", storedText.c_str());
    // The refused change is still pending under the master that the following steps go on using,
    // so it is dropped here.
    check(session.cancel(exampleMaster), "cancel");
    std::printf("  session cancel of master %d: S_OK\n", exampleMaster);
}

// The attributes a new customer must still be given, and the language of
// article 1's description.
void readMandatoryAndLanguage(IVxSession& session)
{
    // The customer is made but not inserted, so it leaves nothing under the master and simply goes
    // away with its holder.
    Held<IVxDataObject> fresh;
    BSTR className = bstrFromUtf8("Customer");
    const HRESULT made = session.getObject(className, fresh.typed());
    SysFreeString(className);
    check(made, "getObject");
    VARIANT failing;
    VariantInit(&failing);
    // Answered as an array of attribute names, or as an empty variant when nothing is missing;
    // namesText prints both.
    check(fresh->getMandatoryFailures(&failing), "getMandatoryFailures");
    std::printf("  getMandatoryFailures of a new customer: %s\n", namesText(failing).c_str());
    VariantClear(&failing);

    Held<IVxDataObject> article;
    findObject(session, "Article", "id", numberVariant(1), article);
    BSTR attribute = bstrFromUtf8("descr");
    BSTR language = nullptr;
    const HRESULT hr = article->getCurrentLangId(attribute, &language);
    SysFreeString(attribute);
    check(hr, "getCurrentLangId");
    std::printf("  getCurrentLangId(\"descr\") of article 1: %s\n", takeText(language).c_str());
}

// The stored object of the key values by the names, through the session.
void findByKey(IVxSession& session, const char* className, const std::vector<std::string>& names,
               const std::vector<std::string>& keys, Held<IVxDataObject>& found)
{
    // `names` and `keys` belong together by position: {"orderId", "position"} with {"1", "1"} is
    // the first line of order 1. The key values are given as texts and converted by the server.
    // After a normal return `found` holds an object.
    BSTR name = bstrFromUtf8(className);
    VARIANT data = textArray(keys);
    VARIANT attributes = textArray(names);
    const HRESULT hr = session.getObjectByDataArray(name, data, attributes, found.typed());
    VariantClear(&attributes);
    VariantClear(&data);
    SysFreeString(name);
    check(hr, "getObjectByDataArray");
    if (*found.typed() == nullptr) throw std::runtime_error(std::string("no stored ") + className);
}

// The reference descriptor of the class's reference, through the class's
// descriptor; its index in the class as well.
void referenceOf(IVxSession& session, const char* className, const char* refName,
                 Held<IVxReferenceDescriptor>& ref, std::int32_t& index)
{
    // The path is class, descriptor, index of the reference by its name, and then the reference's
    // own descriptor. The index is handed back as well because some calls, like
    // getContainerByReference, want the number and not the descriptor.
    Held<IVxDataDescriptor> descriptor;
    BSTR name = bstrFromUtf8(className);
    HRESULT hr = session.getDescriptor(name, descriptor.typed());
    SysFreeString(name);
    check(hr, "getDescriptor");
    name = bstrFromUtf8(refName);
    hr = descriptor->getReferenceIdFromName(name, &index);
    SysFreeString(name);
    check(hr, "getReferenceIdFromName");
    check(descriptor->getReferenceDescriptor(index, ref.typed()), "getReferenceDescriptor");
}

// getRefContainerWithCheck of the reference from the object, keeping the
// container in `kept`: -1 when it is another container than the one kept.
std::int32_t refContainerChanged(IVxDataObject& object, IVxReferenceDescriptor& ref, Held<IVxDataContainer>& kept)
{
    VARIANT_BOOL changed = VARIANT_FALSE;
    // `kept` is read and written by the call: the server compares the container passed in with the
    // one the reference gives now and replaces it if they differ. The holder must therefore not be
    // reset between two calls, or each would count as a change.
    check(object.getRefContainerWithCheck(&ref, nullptr, kept.typed(), &changed), "getRefContainerWithCheck");
    return changed;
}

// The references of the application's classes and the data objects as
// queries: the descriptor of Customer.orders, the container of customer
// 1's orders and that reference's order-by set to date descending, an
// order line's buyer along a path, customers found by example and by key,
// and getRefObjectWithCheck keeping an order's buyer.
void workWithReferences(IVxSession& session)
{
    Held<IVxReferenceDescriptor> orders;
    std::int32_t ordersIndex = -1;
    referenceOf(session, "Customer", "orders", orders, ordersIndex);
    VxReferenceType type{};
    VxReferenceCardinality cardinality{};
    VxUpdateReferentialIntegrity update{};
    VxDeleteReferentialIntegrity remove{};
    check(orders->getReferenceType(&type), "getReferenceType");
    check(orders->getReferenceCardinality(&cardinality), "getReferenceCardinality");
    check(orders->get_UpdateReferentialIntegrity(&update), "UpdateReferentialIntegrity");
    check(orders->get_DeleteReferentialIntegrity(&remove), "DeleteReferentialIntegrity");
    BSTR source = nullptr;
    BSTR destination = nullptr;
    check(orders->getReferenceSrcAttributeName(0, &source), "getReferenceSrcAttributeName");
    // Taken as text at once, which frees the string. The two names at the same position form a
    // pair: the attribute of Customer and the attribute of Order it is matched with.
    const std::string from = takeText(source);
    check(orders->getReferenceDstAttributeName(0, &destination), "getReferenceDstAttributeName");
    const std::string to = takeText(destination);
    std::printf("  reference Customer.orders (index %d): type %d, cardinality %d, update rule %d, delete rule %d, "
                "pair %s/%s\n",
                ordersIndex, static_cast<int>(type), static_cast<int>(cardinality), static_cast<int>(update),
                static_cast<int>(remove), from.c_str(), to.c_str());

    Held<IVxDataObject> mayer;
    findByKey(session, "Customer", {"id"}, {"1"}, mayer);
    Held<IVxDataContainer> byReference;
    check(mayer->getContainerByReference(ordersIndex, byReference.typed()), "getContainerByReference");
    byReference.reset();
    Held<IVxDataContainer> kept;
    // The first call starts with an empty holder and so reports a new container; the second passes
    // that container in again and is expected to find it unchanged.
    const std::int32_t first = refContainerChanged(*mayer, *orders, kept);
    const std::int32_t again = refContainerChanged(*mayer, *orders, kept);
    std::printf("  customer 1's orders by getContainerByReference(%d); getRefContainerWithCheck %d, then %d\n",
                ordersIndex, first, again);

    Held<IVxOrderBy> byDate;
    check(CoCreateInstance("VxOrderBy", nullptr, IID_IVxOrderBy, byDate.out()), "creating VxOrderBy");
    check(byDate->put_OrderByType(VxOrderByAttributes), "OrderByType");
    VARIANT replace;
    VariantInit(&replace);
    // The optional argument that asks for replacing an existing entry is left out here in the way
    // Automation does it, by a variant marked as missing. A list made just now has nothing to
    // replace.
    setMissingArgument(&replace);
    BSTR date = bstrFromUtf8("date");
    const HRESULT added = byDate->addOrderingAttribute(date, VARIANT_FALSE, replace);
    SysFreeString(date);
    check(added, "addOrderingAttribute");
    // Changes the reference's descriptor and not the container already held. The next
    // refContainerChanged therefore meets a container in another order and exchanges the one in
    // `kept`.
    check(orders->put_orderBy(&*byDate), "orderBy");
    std::printf("  orderBy of Customer.orders put to date descending: getRefContainerWithCheck %d "
                "(the orders in their new order)\n",
                refContainerChanged(*mayer, *orders, kept));
    VARIANT_BOOL exists = VARIANT_FALSE;
    check(mayer->doesReferenceExist(&*orders, nullptr, &exists), "doesReferenceExist");
    Held<IVxDataObject> obrien;
    findByKey(session, "Customer", {"id"}, {"3"}, obrien);
    // Starts as True, so that a False in the output can only have been written by the call.
    VARIANT_BOOL none = VARIANT_TRUE;
    check(obrien->doesReferenceExist(&*orders, nullptr, &none), "doesReferenceExist");
    std::printf("  doesReferenceExist(orders): customer 1 %d, customer 3 %d\n", exists, none);

    Held<IVxDataObject> line;
    findByKey(session, "OrderLine", {"orderId", "position"}, {"1", "1"}, line);
    Held<IVxDataObject> buyer;
    // Two references in a row: from the line to its order and from there to the customer who
    // placed it. The program handles just the two ends and does not see the order in between.
    BSTR path = bstrFromUtf8("order.buyer");
    const HRESULT followed = line->getObjectByReferencePath(path, buyer.typed());
    SysFreeString(path);
    check(followed, "getObjectByReferencePath");
    std::printf("  getObjectByReferencePath(\"order.buyer\") of line 1/1: id=%s  name=%s\n",
                getAttribute(*buyer, "id").c_str(), getAttribute(*buyer, "name").c_str());

    Held<IVxDataObject> example;
    BSTR className = bstrFromUtf8("Customer");
    HRESULT hr = session.getObject(className, example.typed());
    check(hr, "getObject");
    // A new object with a few attributes set serves as the query: getObject on it looks for a
    // stored one with the same values. It is not inserted, so the example itself is not stored.
    setAttribute(*example, "name", "Adler");
    Held<IVxDataObject> found;
    check(example->getObject(found.typed()), "getObject of the example");
    std::printf("  getObject by example, name=Adler:  id=%s  number=%s\n", getAttribute(*found, "id").c_str(),
                getAttribute(*found, "number").c_str());
    // Both holders are filled a second time below, so they are emptied first.
    example.reset();
    found.reset();
    hr = session.getObject(className, example.typed());
    SysFreeString(className);
    check(hr, "getObject");
    setAttribute(*example, "id", "3");
    // Here the key of the example decides and other attributes are not needed; the id is enough.
    check(example->getObjectByKey(found.typed()), "getObjectByKey");
    std::printf("  getObjectByKey, id=3:  number=%s  name=%s\n", getAttribute(*found, "number").c_str(),
                getAttribute(*found, "name").c_str());

    Held<IVxReferenceDescriptor> buyerRef;
    std::int32_t buyerIndex = -1;
    referenceOf(session, "Order", "buyer", buyerRef, buyerIndex);
    Held<IVxDataObject> order;
    findByKey(session, "Order", {"id"}, {"1"}, order);
    Held<IVxDataObject> keptBuyer;
    VARIANT_BOOL changedFirst = VARIANT_FALSE;
    // Starts as True where the first flag starts as False, each the opposite of the expected
    // answer, so the printed values show that the calls wrote them. `keptBuyer` is passed in again
    // for the second call, like the container above.
    VARIANT_BOOL changedAgain = VARIANT_TRUE;
    check(order->getRefObjectWithCheck(&*buyerRef, keptBuyer.typed(), &changedFirst),
          "getRefObjectWithCheck");
    check(order->getRefObjectWithCheck(&*buyerRef, keptBuyer.typed(), &changedAgain),
          "getRefObjectWithCheck");
    std::printf("  getRefObjectWithCheck(buyer) of order 1: %d, then %d, keeping id=%s\n", changedFirst,
                changedAgain, getAttribute(*keptBuyer, "id").c_str());
}

// A flag answered through the early-bound interface, as True or False.
const char* flagText(VARIANT_BOOL value) { return value != VARIANT_FALSE ? "True" : "False"; }

// A member of one attribute name answering a flag.
template <class Member>
VARIANT_BOOL askFlag(IVxDataObject& object, Member member, const char* attribute, const char* what)
{
    // `member` is any call of the data object that takes an attribute name and answers a flag:
    // isEnabled, which asks, as well as disable, which acts and answers whether it worked.
    BSTR name = bstrFromUtf8(attribute);
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = (object.*member)(name, &value);
    SysFreeString(name);
    check(hr, what);
    return value;
}

// The status word of one attribute as a number. It is printed before and after a change of the
// attribute's state, so the difference shows which part of the word that change concerns.
std::int32_t statusWord(IVxDataObject& object, const char* attribute)
{
    BSTR name = bstrFromUtf8(attribute);
    std::int32_t word = 0;
    const HRESULT hr = object.getBwStatus(name, &word);
    SysFreeString(name);
    check(hr, "getBwStatus");
    return word;
}

// The id text with "/" shown for the character 1 between its parts.
std::string shownId(IVxDataObject& object)
{
    BSTR id = nullptr;
    check(object.get_Id(&id), "Id");
    std::string text = takeText(id);
    // The character 1 does not show in printed text, so it is replaced in the copy. The id handed
    // to getObjectById elsewhere has to keep it and does not go through this function.
    for (char& c : text)
        if (c == '\x01') c = '/';
    return text;
}

// The session's settings: its session row, the object pool's limit raised
// and a limit it cannot work with refused, itself found by its number; a
// new customer's next free key and id, its flag disabled, a user bit of its
// name's status word, a property of its number's domain; a stored
// customer renamed with plain SQL and read again.
void tuneAndInspect(IVxSession& session, const std::string& connectString)
{
    std::int32_t sessionRow = 0;
    check(session.get_fwSessionId(&sessionRow), "fwSessionId");
    // Read on a separate connection, so the row has to be stored already for the two numbers to
    // agree.
    const auto rowIds = plainRows(connectString, "SELECT sessionid FROM fwsession");
    std::printf("  fwSessionId %d, the sessionid of its row read with plain SQL: %s\n", sessionRow,
                rowIds.at(0).at(0).c_str());
    std::int32_t limit = 0;
    check(session.get_objectPoolLimit(&limit), "objectPoolLimit");
    check(session.put_objectPoolLimit(300), "objectPoolLimit");
    std::int32_t raised = 0;
    check(session.get_objectPoolLimit(&raised), "objectPoolLimit");
    std::printf("  objectPoolLimit %d, raised to %d\n", limit, raised);
    // Expected to be refused, so the answer is kept for printing and the error object is fetched
    // before any other call of the session.
    const HRESULT refused = session.put_objectPoolLimit(1);
    Held<IDispatch> error;
    std::int32_t next = 0;
    check(session.getErrorObject(1, error.typed(), &next), "getErrorObject");
    if (*error.typed() == nullptr) throw std::runtime_error("getErrorObject gave no error object");
    std::printf("  objectPoolLimit 1 answers 0x%08X, its error object: ErrorId %s\n", static_cast<unsigned>(refused),
                dispatchText(*error.typed(), "ErrorId").c_str());
    error.reset();
    std::int32_t id = 0;
    check(session.get_Id(&id), "Id");
    Held<IVxSession> found;
    check(session.getSession(id, found.typed()), "getSession");
    // Compares interface pointers, which is enough here because both have the type IVxSession. The
    // reference from getSession is released right after.
    std::printf("  getSession(%d): %s\n", id, *found.typed() == &session ? "the session itself" : "another one");
    found.reset();

    {
        // This customer is not inserted; the key it takes, the disabled flag and the status bit go
        // away with the object at the end of the block.
        Held<IVxDataObject> customer;
        BSTR className = bstrFromUtf8("Customer");
        const HRESULT made = session.getObject(className, customer.typed());
        SysFreeString(className);
        check(made, "getObject");
        check(customer->fillWithNextFreeKey(), "fillWithNextFreeKey");
        std::printf("  a new customer's fillWithNextFreeKey: id=%s, Id %s\n", getAttribute(*customer, "id").c_str(),
                    shownId(*customer).c_str());
        // The first three answers are kept in variables because C++ does not fix the order in
        // which the arguments of a call are evaluated. Inside the printf, disable could otherwise
        // run before the state it is meant to change has been read. The two reads left in the
        // printf both want the state afterwards.
        const VARIANT_BOOL enabled = askFlag(*customer, &IVxDataObject::isEnabled, "blocked", "isEnabled");
        const std::int32_t wordBefore = statusWord(*customer, "blocked");
        const VARIANT_BOOL disabled = askFlag(*customer, &IVxDataObject::disable, "blocked", "disable");
        std::printf("  blocked: isEnabled %s, getBwStatus %d; disable %s: isEnabled %s, getBwStatus %d\n",
                    flagText(enabled), wordBefore, flagText(disabled),
                    flagText(askFlag(*customer, &IVxDataObject::isEnabled, "blocked", "isEnabled")),
                    statusWord(*customer, "blocked"));
        BSTR name = bstrFromUtf8("name");
        const HRESULT set = customer->setBwStatus(name, 1);
        SysFreeString(name);
        check(set, "setBwStatus");
        std::printf("  name: setBwStatus 1 (a user bit), getBwStatus %d\n", statusWord(*customer, "name"));
        BSTR attribute = bstrFromUtf8("number");
        BSTR property = bstrFromUtf8("label");
        VARIANT_BOOL has = VARIANT_FALSE;
        const HRESULT asked = customer->hasProperty(attribute, property, &has);
        SysFreeString(property);
        SysFreeString(attribute);
        check(asked, "hasProperty");
        std::printf("  hasProperty(\"number\", \"label\"), from its domain CustomerNo: %s\n", flagText(has));
    }

    Held<IVxDataObject> stored;
    findCustomer(session, "C1002", stored);
    const std::string before = getAttribute(*stored, "name");
    // The statement goes past the session, which is not told of it. The object in memory therefore
    // goes on showing the old name, kept in `unread`, until refill reads the row again.
    plainRows(connectString, "UPDATE customer SET name = 'Adler-Berg' WHERE customer_no = 'C1002'");
    const std::string unread = getAttribute(*stored, "name");
    check(stored->refill(), "refill");
    // Starts as True, so the False expected after a refill has to come from the call: values read
    // from the row are not a change of the client.
    VARIANT_BOOL modified = VARIANT_TRUE;
    check(stored->isModified(&modified), "isModified");
    std::printf("  customer C1002 %s, renamed with plain SQL, still %s; refill: name=%s, isModified %s\n",
                before.c_str(), unread.c_str(), getAttribute(*stored, "name").c_str(), flagText(modified));
}

// The example's code for customers, which data objects call by the class
// name and a function name through dispatch.
#define IGreeter_MEMBERS(M) \
    M(method, Customer_greeting, id(1), "A greeting for the customer", 0, In<Variant, "name">, Retval<Variant, "result">)

// A client object the server calls back. The member is named after the class and the function,
// joined by "_": dispatch on a customer with "greeting" looks for Customer_greeting, while
// callBack is given the full name. The destructor is private, so the object goes away through
// Release and cannot be deleted or placed on the stack by mistake.
class Greeter final : public qyx::automation::DispatchOnlyObject<Greeter> {
public:
    QYX_DISPATCH_MEMBERS(IGreeter_MEMBERS)

private:
    ~Greeter() override = default;
};

// {6E2B1D4C-0A57-4C8E-9F13-2B7D58E6A0C1}
constexpr IID IID_IGreeter{0x6E2B1D4C, 0x0A57, 0x4C8E, {0x9F, 0x13, 0x2B, 0x7D, 0x58, 0xE6, 0xA0, 0xC1}};
QYX_DISPATCH_INTERFACE(Greeter, IGreeter, IGreeter_MEMBERS, IID_IGreeter, "The example's code for customers")

HRESULT Greeter::Customer_greeting(VARIANT name, VARIANT* result)
{
    // The place for the result is filled without looking at what it held. The string belongs to
    // the caller from here on, who frees it by clearing the variant.
    result->vt = VT_BSTR;
    result->bstrVal = bstrFromUtf8("Good day, " + textOf(name) + "!");
    return S_OK;
}

// The text of a decimal number handed out as a VxBcd.
std::string decimalText(const VARIANT& value)
{
    // Plain values go to textOf. A decimal arrives as an object, and QueryInterface gives a
    // reference of its own on it, released at the end of this function; the one inside the variant
    // stays with the caller.
    if (value.vt != VT_DISPATCH || value.pdispVal == nullptr) return textOf(value);
    Held<IVxBcd> number;
    check(value.pdispVal->QueryInterface(IID_IVxBcd, number.out()), "VxBcd");
    BSTR text = nullptr;
    check(number->toString(&text), "toString");
    return takeText(text);
}

// Reads a run-time property as text, through the same path as getAttribute but with decimalText,
// because the Money domain answers with a decimal object.
std::string propertyText(IVxDataObject& object, const char* name)
{
    return namedText(object, &IVxDataObject::getProperty, name, "getProperty", decimalText);
}

// Gives back the HRESULT unchecked, since one of its callers expects the value to be refused by
// the property's domain.
HRESULT setProperty(IVxDataObject& object, const char* name, const std::string& value)
{
    BSTR property = bstrFromUtf8(name);
    VARIANT text = textVariant(value);
    const HRESULT hr = object.setProperty(property, text);
    VariantClear(&text);
    SysFreeString(property);
    return hr;
}

// The ErrorId of the session's newest call's first status.
std::string newestErrorId(IVxSession& session)
{
    Held<IDispatch> error;
    std::int32_t next = 0;
    check(session.getErrorObject(1, error.typed(), &next), "getErrorObject");
    if (*error.typed() == nullptr) throw std::runtime_error("getErrorObject gave no error object");
    return dispatchText(*error.typed(), "ErrorId");
}

// Answers whether the attribute differs from the stored value, as fixed text that needs no
// freeing, so it can stand directly among the arguments of a printf.
const char* changedText(IVxDataObject& object, const char* attribute)
{
    BSTR name = bstrFromUtf8(attribute);
    VARIANT_BOOL changed = VARIANT_FALSE;
    const HRESULT hr = object.isAttributeChanged(name, &changed);
    SysFreeString(name);
    check(hr, "isAttributeChanged");
    return flagText(changed);
}

// The count a confirm compares with the row to notice a change made elsewhere. The object's own
// copy is read here, not the row.
std::int32_t optimisticCount(IVxDataObject& object)
{
    std::int32_t count = 0;
    check(object.getCurrentOptimisticCount(&count), "getCurrentOptimisticCount");
    return count;
}

// A number that goes with the version of the data the object shows. It is read before and after
// refill to make the new version visible.
std::int32_t imageNumberOf(IVxDataObject& object)
{
    std::int32_t image = 0;
    check(object.get_imageNumber(&image), "imageNumber");
    return image;
}

// The client method of the object's class for the function, given one
// argument; the result as passed (empty unless `before` is given) when no
// class has one.
std::string dispatchTo(IVxDataObject& object, IDispatch* code, const char* function, const std::string& argument,
                       const std::string& before)
{
    BSTR name = bstrFromUtf8(function);
    VARIANT first = textVariant(argument);
    VARIANT missing;
    // The method takes up to five arguments and one is given; the others are marked as missing and
    // not passed as empty values, which would count as arguments.
    setMissingArgument(&missing);
    // The method's result is written over what the place holds.
    VARIANT result;
    VariantInit(&result);
    // A text placed here beforehand makes visible that nothing was called: with "farewell" and
    // "unchanged" the text comes back as it was. It is given only for the function no class has,
    // so a method that writes its result finds an empty variant.
    if (!before.empty()) result = textVariant(before);
    const HRESULT hr = object.dispatch(code, name, first, missing, missing, missing, missing, &result);
    VariantClear(&first);
    SysFreeString(name);
    // Copied and cleared before the check, so that a failing dispatch leaves no string behind.
    const std::string text = textOf(result);
    VariantClear(&result);
    check(hr, "dispatch");
    return text;
}

// A stored customer the master's confirm depends on, though this session
// does not change it; a run-time property; the change test; a clone; the
// optimistic count, the image number, the status words and values of three
// attributes; the example's code for customers called through dispatch.
void useDependentsAndUtilities(IVxSession& session, const std::string& connectString)
{
    {
        Held<IVxDataObject> watched;
        findCustomer(session, "C1002", watched);
        check(watched->setMaster(), "setMaster");
        // The customer is not changed, so on its own it would be no part of the confirm. As a
        // dependent its row has to be as it was read, and the rename by the second session then
        // makes the confirm fail.
        check(watched->addDependent(), "addDependent");
        VARIANT_BOOL dependent = VARIANT_FALSE;
        check(watched->isDependent(&dependent), "isDependent");
        std::printf("  customer C1002 read, setMaster and addDependent: isDependent %s\n", flagText(dependent));
        renameElsewhere(connectString, "C1002", "Adler-Roth");
        printRefusedConfirm(session);
        // Takes the dependent out of the master, which the steps below confirm successfully.
        check(session.cancel(exampleMaster), "cancel");
        std::printf("  session cancel of master %d: S_OK\n", exampleMaster);
    }

    Held<IVxDataObject> customer;
    findCustomer(session, "C1001", customer);
    {
        BSTR property = bstrFromUtf8("discount");
        BSTR domain = bstrFromUtf8("Money");
        // The property is added to this one object while the program runs and is not an attribute
        // of the class. Its domain decides how the value is validated and in which form it is
        // answered, here as a decimal.
        const HRESULT added = customer->addProperty(property, domain);
        SysFreeString(domain);
        SysFreeString(property);
        check(added, "addProperty");
    }
    check(setProperty(*customer, "discount", "2.50"), "setProperty");
    std::printf("  run-time property \"discount\" of the domain Money set to 2.50, read back: %s\n",
                propertyText(*customer, "discount").c_str());
    const HRESULT refused = setProperty(*customer, "discount", "-1");
    // Read into a variable before the printf, because propertyText makes another call and the
    // error object belongs to the latest one. Among the arguments of the printf the two could run
    // in either order.
    const std::string refusal = newestErrorId(session);
    std::printf("  setProperty(\"discount\", -1) answers 0x%08X, ErrorId %s; the property stays %s\n",
                static_cast<unsigned>(refused), refusal.c_str(), propertyText(*customer, "discount").c_str());

    // Kept from before the change. The confirm stores the new name and counts up, so reading the
    // old count later would be too late.
    const std::int32_t countBefore = optimisticCount(*customer);
    check(customer->setMaster(), "setMaster");
    setAttribute(*customer, "name", "Meier-Hahn");
    std::printf("  setAttribute(\"name\"): isAttributeChanged(\"name\") %s, of \"blocked\" %s\n",
                changedText(*customer, "name"), changedText(*customer, "blocked"));
    confirmThrough(session, exampleMaster);
    // The stored value is the measure for the test, so after the confirm the new name is no longer
    // a change.
    std::printf("  after the confirm: isAttributeChanged(\"name\") %s\n", changedText(*customer, "name"));
    std::printf("  getCurrentOptimisticCount before the update %d, after it %d\n", countBefore,
                optimisticCount(*customer));

    {
        Held<IVxDataObject> clone;
        // The clone is a new object with the values of the customer. It is not inserted, so the
        // database does not see it, and its holder is the one wrapper counted.
        check(customer->cloneObject(clone.typed()), "cloneObject");
        VARIANT_BOOL fresh = VARIANT_FALSE;
        check(clone->isNew(&fresh), "isNew");
        std::int32_t wrappers = 0;
        check(clone->get_extRefCount(&wrappers), "extRefCount");
        std::printf("  cloneObject of customer C1001: isNew %s, name=%s, extRefCount %d\n", flagText(fresh),
                    getAttribute(*clone, "name").c_str(), wrappers);
    }

    {
        VARIANT names = textArray({"number", "name", "blocked"});
        VARIANT infos;
        VariantInit(&infos);
        VARIANT values;
        VariantInit(&values);
        const HRESULT hr = customer->getInfoAttributeArray(names, &infos, &values);
        VariantClear(&names);
        std::string shown;
        // The two arrays run side by side: element k of `infos` is the status word of the
        // attribute whose value is element k of `values`. They are read in place, and only if the
        // call succeeded, because otherwise there are no arrays to look into.
        for (std::int32_t at = 0; SUCCEEDED(hr) && at < 3; ++at) {
            const VARIANT& word = static_cast<const VARIANT*>(infos.parray->pvData)[at];
            const VARIANT& value = static_cast<const VARIANT*>(values.parray->pvData)[at];
            shown += std::string(at == 0 ? " " : ", ") + textOf(value) + " (" + textOf(word) + ")";
        }
        // Both variants are cleared before the check. `shown` holds copies and stays valid.
        VariantClear(&infos);
        VariantClear(&values);
        check(hr, "getInfoAttributeArray");
        std::printf("  getInfoAttributeArray of number, name and blocked:%s\n", shown.c_str());
    }

    {
        // The holder takes the pointer from `new` without an AddRef, so the reference the object
        // is made with is the one its destructor gives back. The server borrows the object for the
        // length of each call.
        Held<Greeter> greeter;
        *greeter.typed() = new Greeter();
        std::printf("  dispatch(greeter, \"greeting\", name): %s\n",
                    dispatchTo(*customer, &*greeter, "greeting", getAttribute(*customer, "name"), "").c_str());
        std::printf("  dispatch(greeter, \"farewell\"), which no class has: S_OK, the result still %s\n",
                    dispatchTo(*customer, &*greeter, "farewell", "", "unchanged").c_str());
    }

    // Read ahead of refill and kept, since the same getter gives another number afterwards.
    const std::int32_t image = imageNumberOf(*customer);
    check(customer->refill(), "refill");
    std::printf("  imageNumber %d, after refill %d\n", image, imageNumberOf(*customer));
}

// The relation at the index as read back: attribute, operator in its second
// spelling, value, or-flag and brackets.
std::string relationText(IVxSelection& selection, std::int16_t index)
{
    BSTR name = nullptr;
    BSTR oper = nullptr;
    BSTR value = nullptr;
    std::int32_t orFlag = 0;
    std::int32_t opening = 0;
    std::int32_t closing = 0;
    // The three strings are handed out by the call and belong to the caller, so each goes through
    // takeText exactly once below.
    check(selection.getRelation(index, &name, &oper, &value, &orFlag, &opening, &closing), "getRelation");
    return takeText(name) + " " + takeText(oper) + " " + takeText(value) + ", or " + std::to_string(orFlag) +
           ", brackets " + std::to_string(opening) + " " + std::to_string(closing);
}

// A query described through a selection and an order-by made by ProgID:
// "name LIKE F%, or (blocked = True and number >= C1003)" as relations, an
// order by name descending that a replacing call turns ascending, each read
// back; a clone that takes a further restriction; and a refused operator's
// error object, read through the session, which is current. The selection
// and the order-by stay with the caller.
void describeQuery(IVxSession& session, Held<IVxSelection>& selection, Held<IVxOrderBy>& orderBy)
{
    check(CoCreateInstance("VxSelection", nullptr, IID_IVxSelection, selection.out()), "creating VxSelection");
    check(CoCreateInstance("VxOrderBy", nullptr, IID_IVxOrderBy, orderBy.out()), "creating VxOrderBy");
    std::printf("  VxSelection and VxOrderBy created by ProgID\n");

    struct Relation {
        const char* name;
        const char* oper;
        VARIANT value;
        VARIANT_BOOL orFlag;
        std::int32_t opening;
        std::int32_t closing;
    };
    VARIANT blocked;
    VariantInit(&blocked);
    blocked.vt = VT_BOOL;
    blocked.boolVal = VARIANT_TRUE;
    // The flags and brackets join each relation to the one before: the second carries the or-flag
    // and opens a bracket, the third closes it. Read in order this gives name LIKE F% OR (blocked
    // AND number >= C1003). Without the brackets the grouping would be left to the precedence of
    // AND over OR.
    Relation relations[] = {
        {"name", "~", textVariant("F%"), VARIANT_FALSE, 0, 0},
        {"blocked", "==", blocked, VARIANT_TRUE, 1, 0},
        {"number", ">=", textVariant("C1003"), VARIANT_FALSE, 0, 1},
    };
    HRESULT hr = S_OK;
    for (Relation& r : relations) {
        BSTR name = bstrFromUtf8(r.name);
        BSTR oper = bstrFromUtf8(r.oper);
        // After a failure the remaining relations are no longer added, but the loop goes on,
        // because each of their values still has to be cleared.
        if (hr == S_OK) hr = selection->addRelation(name, oper, r.value, r.orFlag, r.opening, r.closing);
        SysFreeString(oper);
        SysFreeString(name);
        VariantClear(&r.value);
    }
    check(hr, "addRelation");
    std::int16_t count = 0;
    check(selection->getRestrictionCount(&count), "getRestrictionCount");
    for (std::int16_t i = 0; i < count; ++i)
        std::printf("  relation %d: %s\n", i, relationText(*selection, i).c_str());

    check(orderBy->put_OrderByType(VxOrderByAttributes), "OrderByType");
    VARIANT replace;
    VariantInit(&replace);
    setMissingArgument(&replace);
    BSTR attribute = bstrFromUtf8("name");
    hr = orderBy->addOrderingAttribute(attribute, VARIANT_FALSE, replace);
    // The same variant that stood for a missing argument now carries True. The second call then
    // replaces the entry for name and does not add another, so the count printed is 1 and the
    // direction has changed.
    replace.vt = VT_BOOL;
    replace.boolVal = VARIANT_TRUE;
    if (hr == S_OK) hr = orderBy->addOrderingAttribute(attribute, VARIANT_TRUE, replace);
    SysFreeString(attribute);
    check(hr, "addOrderingAttribute");
    check(orderBy->getAttributeCount(&count), "getAttributeCount");
    std::printf("  order by name descending, then with replaceExisting ascending: %d attribute\n", count);
    for (std::int16_t i = 0; i < count; ++i) {
        BSTR name = nullptr;
        std::int32_t ascend = 0;
        check(orderBy->getOrderingAttribute(i, &name, &ascend), "getOrderingAttribute");
        std::printf("  ordering attribute %d: %s, ascend %d\n", i, takeText(name).c_str(), ascend);
    }

    Held<IVxSelection> clone;
    check(selection->cloneSelection(clone.typed()), "cloneSelection");
    VARIANT city = textVariant("Berlin");
    BSTR name = bstrFromUtf8("city");
    BSTR oper = bstrFromUtf8("=");
    // Only the clone gets this restriction. If the two shared their relations, the counts printed
    // below would be equal; they have to differ by one.
    hr = clone->addRestriction(name, oper, city);
    SysFreeString(oper);
    SysFreeString(name);
    VariantClear(&city);
    check(hr, "addRestriction");
    std::int16_t cloned = 0;
    check(clone->getRestrictionCount(&cloned), "getRestrictionCount");
    check(selection->getRestrictionCount(&count), "getRestrictionCount");
    std::printf("  a restriction added to the clone: the clone has %d relations, the original %d\n", cloned, count);

    VARIANT smith = textVariant("Smith");
    name = bstrFromUtf8("name");
    oper = bstrFromUtf8("like");
    // The word "like" is no operator here; the relation above used "~" for it. The refused call
    // belongs to a selection and not to the session, yet its error object is found through the
    // session, which is why that is passed in.
    const HRESULT refused = selection->addRestriction(name, oper, smith);
    SysFreeString(oper);
    SysFreeString(name);
    VariantClear(&smith);
    std::printf("  addRestriction with the operator \"like\" answers 0x%08X\n", static_cast<unsigned>(refused));
    printErrorParameter(session);
}

// The example's notify object: the server asks its "evalProperty" for the
// properties the dictionary leaves to the client ("N_VB#" texts); it has no
// answers of its own and gives an empty value.
class NotifyObject final : public qyx::automation::Object<NotifyObject, IDispatch> {
public:
    // Says that there is no type information, which agrees with GetTypeInfo answering E_NOTIMPL.
    // Callers have to go by name through GetIDsOfNames.
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) override
    {
        // Accepts a single name only, so a request that also asks for argument names is refused.
        // The number given out for evalProperty, 1, is the one Invoke tests for; the two must stay
        // in step.
        if (count != 1 || utf8FromBstr(names[0]) != "evalProperty") return DISP_E_UNKNOWNNAME;
        *ids = 1;
        return S_OK;
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        if (member != 1) return DISP_E_MEMBERNOTFOUND;
        // A caller not interested in the answer may pass null, so the place is tested first.
        // Success with an empty value tells the server that the question was heard but has no
        // answer.
        if (result != nullptr) VariantInit(result);
        return S_OK;
    }

private:
    ~NotifyObject() override = default;
};

// A VARIANT of an evaluation as text: texts as they are, flags as True or
// False.
std::string variantText(const VARIANT& value)
{
    // Much like textOf, but an empty variant is not listed here and appears as "(type 0)", which
    // makes a property evaluated to nothing stand out from an empty text.
    switch (value.vt) {
    case VT_BSTR: return utf8FromBstr(value.bstrVal);
    case VT_BOOL: return value.boolVal != VARIANT_FALSE ? "True" : "False";
    case VT_I4: return std::to_string(value.lVal);
    case VT_NULL: return "NULL";
    default: return "(type " + std::to_string(value.vt) + ")";
    }
}

// The descriptor of the class, as the session gives it.
void describe(IVxSession& session, const char* className, Held<IVxDataDescriptor>& descriptor)
{
    // Lets a holder that is in use be passed in again: its old descriptor is released before the
    // new one is written over it.
    descriptor.reset();
    BSTR name = bstrFromUtf8(className);
    const HRESULT hr = session.getDescriptor(name, descriptor.typed());
    SysFreeString(name);
    check(hr, "getDescriptor");
}

// What the descriptor of OrderLine tells of the class and of each of its
// attributes; the refusal of a parent for a root class; the label of a
// customer's name and the validation of two customer numbers, evaluated by
// the dictionary's properties; and a view's attribute that is not stored.
void printDescriptors(IVxSession& session)
{
    std::printf("  the descriptor of OrderLine:\n");
    Held<IVxDataDescriptor> line;
    describe(session, "OrderLine", line);
    BSTR text = nullptr;
    // `text` is used again for one string after another. Each is taken over by takeText before the
    // next call writes a new pointer into it.
    check(line->getClassName(&text), "getClassName");
    const std::string className = takeText(text);
    check(line->getLogicalTableName(&text), "getLogicalTableName");
    const std::string table = takeText(text);
    check(line->get_ClusterName(&text), "ClusterName");
    const std::string cluster = takeText(text);
    std::int32_t keys = 0;
    std::int32_t references = 0;
    std::int32_t attributes = 0;
    check(line->getNrOfKeyAttributes(&keys), "getNrOfKeyAttributes");
    check(line->getNrOfReferences(&references), "getNrOfReferences");
    check(line->getNrOfAttributes(&attributes), "getNrOfAttributes");
    std::printf("    class %s, table %s, cluster \"%s\", %d keys, %d references\n", className.c_str(), table.c_str(),
                cluster.c_str(), keys, references);
    // Attribute ids run from 0 without gaps up to the number of attributes, so the loop reaches
    // each of them by its id and gets the name the other calls want.
    for (std::int32_t id = 0; id < attributes; ++id) {
        check(line->getNameFromAttributeId(id, &text), "getNameFromAttributeId");
        // Kept as a BSTR for the three calls below that take the name in this form, and freed
        // after the last of them; for printing it has already been copied.
        BSTR attribute = text;
        const std::string name = utf8FromBstr(attribute);
        // An attribute that is not stored has no column: its refusal's code.
        BSTR column = nullptr;
        // A failure is a possible answer here and is printed in place of the column, so it is not
        // passed to check.
        const HRESULT columnAnswer = line->getColumnNameFromAttributeId(id, &column);
        char refused[32];
        std::snprintf(refused, sizeof refused, "none (0x%08X)", static_cast<unsigned>(columnAnswer));
        const std::string columnText = columnAnswer == S_OK ? takeText(column) : std::string(refused);
        VxPrimitiveDomain domain{};
        VARIANT_BOOL key = VARIANT_FALSE;
        VARIANT_BOOL persistent = VARIANT_FALSE;
        check(line->getPrimitiveDomain(attribute, &domain), "getPrimitiveDomain");
        check(line->isKeyAttribute(attribute, &key), "isKeyAttribute");
        check(line->isAttributePersistent(attribute, &persistent), "isAttributePersistent");
        SysFreeString(attribute);
        std::printf("    %d %s  column %s  primitive domain %d  key %d  persistent %d\n", id, name.c_str(),
                    columnText.c_str(), static_cast<int>(domain), key, persistent);
    }
    // A plain pointer, since the call is expected to fail for a class without a parent. Should it
    // give one all the same, the reference is released.
    IVxDataDescriptor* parent = nullptr;
    const HRESULT noParent = line->getParent(&parent);
    if (parent != nullptr) parent->Release();
    std::printf("    getParent of the root class answers 0x%08X\n", static_cast<unsigned>(noParent));

    Held<IVxDataDescriptor> customer;
    describe(session, "Customer", customer);
    Held<NotifyObject> notify;
    *notify.typed() = new NotifyObject();
    // Evaluates a property of one attribute for a value and gives the answer as text. A refusal
    // becomes text as well, so that a customer number that fails its validation is printed like
    // one that passes. The notify object goes along for properties whose value the dictionary
    // leaves to the client.
    const auto evaluate = [&](const char* attribute, const char* property, const char* value) {
        BSTR a = bstrFromUtf8(attribute);
        BSTR p = bstrFromUtf8(property);
        BSTR v = bstrFromUtf8(value);
        VARIANT result;
        VariantInit(&result);
        const HRESULT hr = customer->evalProperty(a, p, v, &*notify, &result);
        SysFreeString(a);
        SysFreeString(p);
        SysFreeString(v);
        char code[32];
        std::snprintf(code, sizeof code, "refused, 0x%08X", static_cast<unsigned>(hr));
        const std::string answer = hr == S_OK ? variantText(result) : std::string(code);
        VariantClear(&result);
        return answer;
    };
    std::printf("  \"label\" of Customer.name, with the example's notify object: %s\n",
                evaluate("name", "label", "").c_str());
    for (const char* number : {"C1001", "X1"})
        std::printf("  \"validation\" of Customer.number \"%s\": %s\n", number,
                    evaluate("number", "validation", number).c_str());

    Held<IVxDataDescriptor> summary;
    describe(session, "OrderSummary", summary);
    BSTR buyerName = bstrFromUtf8("buyerName");
    VARIANT_BOOL stored = VARIANT_FALSE;
    // The buyer's name reaches the view along a reference and has no column of its own in the
    // order, so the flag is expected to be 0.
    const HRESULT hr = summary->isAttributePersistent(buyerName, &stored);
    SysFreeString(buyerName);
    check(hr, "isAttributePersistent");
    std::printf("  isAttributePersistent of the view OrderSummary's buyerName: %d\n", stored);
}

// A customer's id, number and name, as the container steps print them.
std::string customerLine(IVxDataObject& customer)
{
    // Uses the same layout as plainCustomers, so the list read through objects and the one read
    // with plain SQL can be compared line by line. A change to one has to be made in the other.
    return "Customer " + getAttribute(customer, "id") + "  number=" + getAttribute(customer, "number") +
           "  name=" + getAttribute(customer, "name");
}

// The same from the rows plain SQL reads.
std::vector<std::string> plainCustomers(const std::string& connectString, const std::string& rest)
{
    // `rest` is appended directly behind the table name and so has to begin with a blank. It
    // speaks of columns, as in customer_no, where the queries of the server speak of attributes.
    std::vector<std::string> lines;
    for (const std::vector<std::string>& row :
         plainRows(connectString, "SELECT id, customer_no, name FROM customer" + rest))
        lines.push_back("Customer " + row.at(0) + "  number=" + row.at(1) + "  name=" + row.at(2));
    return lines;
}

// Prints one text per line, indented below the heading its caller has printed. An empty list
// prints nothing.
void printLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) std::printf("    %s\n", line.c_str());
}

// For Each over a container: every object its enumerator's Next delivers.
std::vector<std::string> forEachCustomer(IVxDataContainer& container)
{
    Held<IUnknown> unknown;
    // _NewEnum hands out a plain IUnknown, as For Each expects it, so the enumerator's interface
    // is asked for separately.
    check(container._NewEnum(unknown.typed()), "_NewEnum");
    Held<IEnumVARIANT> walk;
    check(unknown->QueryInterface(IID_IEnumVARIANT, walk.out()), "IEnumVARIANT");
    std::vector<std::string> lines;
    for (;;) {
        VARIANT element;
        VariantInit(&element);
        // One element is asked for at a time, and then the pointer for the number delivered may be
        // null. S_FALSE means that none was left; it is tested before check, which would raise it
        // as a failure.
        const HRESULT hr = walk->Next(1, &element, nullptr);
        if (hr == S_FALSE) break;
        check(hr, "Next");
        Held<IVxDataObject> customer;
        const HRESULT asked = element.pdispVal->QueryInterface(IID_IVxDataObject, customer.out());
        // The variant's reference can go at once, because QueryInterface gave `customer` one of
        // its own. This comes before the check, so the element is freed on both paths.
        VariantClear(&element);
        check(asked, "IVxDataObject");
        lines.push_back(customerLine(*customer));
    }
    return lines;
}

// A new container of customers from the session.
void newContainer(IVxSession& session, Held<IVxDataContainer>& container)
{
    // The container knows its class but has no content yet; fill or select gives it a query. fill
    // and insertAt are both tried on containers made here.
    BSTR className = bstrFromUtf8("Customer");
    const HRESULT hr = session.getContainer(className, container.typed());
    SysFreeString(className);
    check(hr, "getContainer");
}

// A new order-by made by ProgID: the attribute ascending.
void ascendingBy(const char* name, Held<IVxOrderBy>& orderBy)
{
    check(CoCreateInstance("VxOrderBy", nullptr, IID_IVxOrderBy, orderBy.out()), "creating VxOrderBy");
    check(orderBy->put_OrderByType(VxOrderByAttributes), "OrderByType");
    VARIANT missing;
    VariantInit(&missing);
    // Leaves out the optional replace argument; the list is new and holds no entry for the
    // attribute yet.
    setMissingArgument(&missing);
    BSTR attribute = bstrFromUtf8(name);
    const HRESULT added = orderBy->addOrderingAttribute(attribute, VARIANT_TRUE, missing);
    SysFreeString(attribute);
    check(added, "addOrderingAttribute");
}

// The query's selection and order-by fill a container, walked with For Each
// beside the rows plain SQL reads; every customer by number, counted,
// indexed by a number and relative to a base; a second fill of that query
// shares its container; a query text selects; a new customer inserted into
// an empty container of the session is confirmed and read back.
void workWithContainers(IVxSession& session, IVxSelection& selection, IVxOrderBy& orderBy,
                        const std::string& connectString)
{
    Held<IVxDataContainer> filled;
    newContainer(session, filled);
    // Selection and order-by were built by describeQuery and are only read here, so they still
    // belong to the caller. The WHERE text of the plain statement below says the same in columns.
    check(filled->fill(&selection, &orderBy), "fill");
    std::printf("  a container filled with that selection and order-by, walked with For Each:\n");
    printLines(forEachCustomer(*filled));
    std::printf("  the same customers read with plain SQL:\n");
    printLines(plainCustomers(connectString,
                              " WHERE name LIKE 'F%' OR (blocked = '1' AND customer_no >= 'C1003') ORDER BY name"));

    Held<IVxSelection> all;
    // A selection without a restriction lets every customer through, so the container differs from
    // the first in its content as well as in its order.
    check(CoCreateInstance("VxSelection", nullptr, IID_IVxSelection, all.out()), "creating VxSelection");
    Held<IVxOrderBy> byNumber;
    ascendingBy("number", byNumber);
    VARIANT missing;
    VariantInit(&missing);
    setMissingArgument(&missing);
    Held<IVxDataContainer> numbered;
    newContainer(session, numbered);
    check(numbered->fill(*all.typed(), *byNumber.typed()), "fill");
    std::int32_t count = 0;
    check(numbered->get_Count(&count), "Count");
    std::printf("  every customer by number: Count %d\n", count);
    // The container is ordered by number, and the text given to Item is a value of that attribute
    // and not a position. C1004 is the number confirmCustomers gives to Becker.
    VARIANT key = textVariant("C1004");
    Held<IVxDataObject> found;
    const HRESULT indexed = numbered->Item(key, found.typed());
    VariantClear(&key);
    check(indexed, "Item");
    std::printf("  Item(\"C1004\"): %s\n", customerLine(*found).c_str());
    std::int32_t real = -1;
    VARIANT realIndex;
    VariantInit(&realIndex);
    // The variant points at the local variable, and the server writes the real index through it.
    // `real` must therefore live until the call is over; its -1 would show that nothing was
    // written.
    realIndex.vt = VT_BYREF | VT_I4;
    realIndex.plVal = &real;
    VARIANT base;
    VariantInit(&base);
    base.vt = VT_I4;
    base.lVal = 3;
    Held<IVxDataObject> relative;
    check(numbered->getAt(1, &realIndex, base, relative.typed()), "getAt");
    std::printf("  getAt(1) after position 3: %s, real index %d\n", customerLine(*relative).c_str(), real);
    Held<IVxDataContainer> second;
    newContainer(session, second);
    // The second container gets the same selection and the same order-by. Both client containers
    // then stand on one container in the server, which the count read from the first one shows.
    check(second->fill(*all.typed(), *byNumber.typed()), "fill");
    std::int32_t holders = 0;
    check(numbered->get_extRefCount(&holders), "extRefCount");
    std::printf("  a second container filled with the same query shares it: extRefCount %d\n", holders);

    Held<IVxDataContainer> selected;
    newContainer(session, selected);
    // The text uses the attribute name "number", unlike the plain SQL steps with customer_no. The
    // two arguments behind it are optional and left out.
    BSTR query = bstrFromUtf8("WHERE number >= 'C1004'");
    const HRESULT chosen = selected->select(query, missing, missing);
    SysFreeString(query);
    check(chosen, "select");
    check(selected->get_Count(&count), "Count");
    std::printf("  select(\"WHERE number >= 'C1004'\"): Count %d\n", count);

    Held<IVxDataContainer> fresh;
    newContainer(session, fresh);
    {
        Held<IVxDataObject> customer;
        BSTR className = bstrFromUtf8("Customer");
        const HRESULT made = session.getObject(className, customer.typed());
        SysFreeString(className);
        check(made, "getObject");
        for (const auto& [name, value] : {std::pair{"id", "7"}, std::pair{"number", "C1007"},
                                          std::pair{"name", "Neumann"}, std::pair{"blocked", "0"}})
            setAttribute(*customer, name, value);
        // Putting the object into the container stands in for a call of insert on it: the customer
        // becomes a change of the current master and is stored by the confirm below. The container
        // was empty, so position 0 makes it the first object.
        check(fresh->insertAt(0, *customer.typed()), "insertAt");
    }
    check(fresh->get_Count(&count), "Count");
    Held<IVxDataObject> first;
    check(fresh->firstObject(first.typed()), "firstObject");
    std::printf("  insertAt(0) into getContainer(\"Customer\"): Count %d, first %s\n", count,
                customerLine(*first).c_str());
    confirmThrough(session, exampleMaster);
    std::printf("  read with plain SQL:\n");
    printLines(plainCustomers(connectString, " WHERE customer_no = 'C1007'"));
}

// The texts of a VT_ARRAY|VT_BSTR answer; "NULL" for VT_NULL.
std::vector<std::string> textsOf(const VARIANT& value)
{
    std::vector<std::string> out;
    // Null is an answer of its own, "there are none", and gets a text. Any other type that is not
    // an array of strings gives an empty list.
    if (value.vt == VT_NULL) return {"NULL"};
    if (value.vt != (VT_ARRAY | VT_BSTR)) return out;
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(value.parray->rgsabound[0].cElements); ++at) {
        BSTR item = nullptr;
        // For an array of strings the element handed out is a copy that belongs to the caller, so
        // takeText frees it and the array keeps its own.
        SafeArrayGetElement(value.parray, &at, &item);
        out.push_back(takeText(item));
    }
    return out;
}

// Joins with single blanks and none at the ends: {"a", "b"} gives "a b", and an empty list gives
// an empty text. A first element that is itself empty would bring no blank before the second.
std::string joined(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& text : texts) out += (out.empty() ? "" : " ") + text;
    return out;
}

// Names only the types the session's information values may be printed with; any other one reads
// "other".
const char* typeName(VARTYPE type)
{
    switch (type) {
    case VT_I2: return "VT_I2";
    case VT_I4: return "VT_I4";
    case VT_BSTR: return "VT_BSTR";
    case VT_EMPTY: return "VT_EMPTY";
    default: return "other";
    }
}

// An answer of the session that takes a class name.
VARIANT classAnswer(IVxSession& session, HRESULT (IVxSession::*member)(BSTR, VARIANT*), const char* className,
                    const char* what)
{
    // The member is passed as a pointer, so getDerivedClasses and getParentClass share the
    // handling of the class name. The variant given back belongs to the caller, who clears it.
    BSTR name = bstrFromUtf8(className);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = (session.*member)(name, &value);
    SysFreeString(name);
    check(hr, what);
    return value;
}

// The id of the session's row in fwsession. It is read several times by inspectAndRenew to see
// whether the session still uses the same row.
std::int32_t sessionRowId(IVxSession& session)
{
    std::int32_t id = 0;
    check(session.get_fwSessionId(&id), "fwSessionId");
    return id;
}

// The classes of the dictionary, the database's information values, the
// read-only values of a query and the descriptor of a query's result; the
// statistics, a call of the example's code through the session, the
// session id switch, and the session renewed as the only one.
void inspectAndRenew(IVxSession& session)
{
    VARIANT classes;
    VariantInit(&classes);
    check(session.getAllClasses(&classes), "getAllClasses");
    const std::vector<std::string> all = textsOf(classes);
    VariantClear(&classes);
    std::vector<std::string> own;
    for (const std::string& name : all)
        if (!name.starts_with("NFw")) own.push_back(name);
    std::printf("  getAllClasses: %zu classes, the example's: %s\n", all.size(), joined(own).c_str());
    VARIANT derived = classAnswer(session, &IVxSession::getDerivedClasses, "Customer", "getDerivedClasses");
    VARIANT parent = classAnswer(session, &IVxSession::getParentClass, "Customer", "getParentClass");
    std::printf("  Customer: getDerivedClasses %s, getParentClass %s\n", joined(textsOf(derived)).c_str(),
                textOf(parent).c_str());
    VariantClear(&derived);
    VariantClear(&parent);

    for (const auto& [type, name] : {std::pair{17, "SQL_DBMS_NAME"}, std::pair{46, "SQL_TXN_CAPABLE"}}) {
        BSTR state = nullptr;
        VARIANT value;
        VariantInit(&value);
        check(session.sqlGetInfo(type, &state, &value), "sqlGetInfo");
        SysFreeString(state);
        std::printf("  sqlGetInfo %s: %s %s\n", name, typeName(value.vt), textOf(value).c_str());
        VariantClear(&value);
    }

    BSTR className = bstrFromUtf8("Customer");
    BSTR query = bstrFromUtf8("SELECT number, name WHERE blocked = '0'");
    VARIANT omitted;
    setMissingArgument(&omitted);
    VARIANT grid;
    VariantInit(&grid);
    HRESULT hr = session.getInfoArray(className, query, omitted, &grid);
    SysFreeString(query);
    SysFreeString(className);
    check(hr, "getInfoArray");
    std::vector<std::string> rows;
    // The first bound counts the columns and the second the rows, matching the index pair {column,
    // row} used for reading below. With two attributes selected there are two columns.
    const std::uint32_t columns = grid.parray->rgsabound[0].cElements;
    for (std::int32_t row = 0; row < static_cast<std::int32_t>(grid.parray->rgsabound[1].cElements); ++row) {
        std::string line;
        for (std::int32_t column = 0; column < static_cast<std::int32_t>(columns); ++column) {
            VARIANT cell;
            VariantInit(&cell);
            const std::int32_t at[2] = {column, row};
            SafeArrayGetElement(grid.parray, at, &cell);
            line += (column == 0 ? "" : "/") + textOf(cell);
            VariantClear(&cell);
        }
        rows.push_back(line);
    }
    VariantClear(&grid);
    // The query states no order, so the rows may come in any. Sorting them makes the printed line
    // the same from run to run.
    std::sort(rows.begin(), rows.end());
    std::printf("  getInfoArray of the customers not blocked: %u columns, %zu rows: %s\n", columns, rows.size(),
                joined(rows).c_str());

    Held<IVxDataDescriptor> orders;
    className = bstrFromUtf8("Order");
    hr = session.getDescriptor(className, orders.typed());
    SysFreeString(className);
    check(hr, "getDescriptor");
    className = bstrFromUtf8("OpenOrders");
    query = bstrFromUtf8("state = 'O'");
    VARIANT refs = textArray({"buyer"});
    Held<IVxDataDescriptor> open;
    // Describes the result of a query on Order as a class of its own named OpenOrders. Of the
    // references only those listed in the array are kept, here buyer alone.
    hr = orders->getInfoDescriptor(className, query, omitted, refs, open.typed());
    VariantClear(&refs);
    SysFreeString(query);
    SysFreeString(className);
    check(hr, "getInfoDescriptor");
    BSTR openName = nullptr;
    check(open->getClassName(&openName), "getClassName");
    std::int32_t attributes = 0;
    check(open->getNrOfAttributes(&attributes), "getNrOfAttributes");
    std::int32_t references = 0;
    check(open->getNrOfReferences(&references), "getNrOfReferences");
    std::printf("  getInfoDescriptor of open orders keeping buyer: class %s, %d attributes, %d reference\n",
                takeText(openName).c_str(), attributes, references);

    VARIANT statistics;
    VariantInit(&statistics);
    check(session.retrieveStatistics(&statistics), "retrieveStatistics");
    std::int32_t entries[3] = {};
    const std::int32_t wanted[3] = {VxObjectPoolSize, VxTotalObjects, VxTotalCalls};
    // The constants serve as positions in the array of statistics, so `entries` takes the three
    // values in the order of `wanted`. They are plain 32-bit numbers, read directly into the
    // variables.
    for (int k = 0; k < 3; ++k) SafeArrayGetElement(statistics.parray, &wanted[k], &entries[k]);
    VariantClear(&statistics);
    std::printf("  retrieveStatistics: object pool %d, objects made %d, calls %d\n", entries[0], entries[1],
                entries[2]);

    Held<Greeter> greeter;
    *greeter.typed() = new Greeter();
    BSTR method = bstrFromUtf8("Customer_greeting");
    VARIANT argument = textVariant("Mayer");
    VARIANT greeting;
    VariantInit(&greeting);
    // callBack looks for the method under its full name, Customer_greeting, where dispatch puts it
    // together from the class and "greeting".
    hr = session.callBack(&*greeter, method, argument, &greeting);
    VariantClear(&argument);
    SysFreeString(method);
    check(hr, "callBack");
    std::printf("  callBack of the example's Customer_greeting: %s\n", textOf(greeting).c_str());
    VariantClear(&greeting);

    // Kept from before the reset, to be compared with the id the session has afterwards.
    const std::int32_t ownRow = sessionRowId(session);
    for (const std::int32_t value : {0, -1}) {
        VARIANT given;
        VariantInit(&given);
        given.vt = VT_I4;
        given.lVal = value;
        check(session.setDebugValue(-1005, given, omitted), "setDebugValue");
        std::printf("  setDebugValue -1005 with %d: fwSessionId %d\n", value, sessionRowId(session));
    }

    // This function comes last among the steps because the reset renews the session. The
    // dictionary has to be added again before a class of the example can be named, and the
    // customer is looked up anew.
    check(session.reset(), "reset");
    const std::int32_t renewed = sessionRowId(session);
    std::printf("  reset of the only session: fwSessionId %d, %s\n", renewed,
                renewed != ownRow ? "a new session row" : "the same session row");
    BSTR dictionary = bstrFromUtf8(QYX_ORDERS_DICTIONARY);
    hr = session.addDictionary(dictionary);
    SysFreeString(dictionary);
    check(hr, "addDictionary");
    Held<IVxDataObject> customer;
    findObject(session, "Customer", "number", textVariant("C1001"), customer);
    std::printf("  orders.dd added again; customer C1001 read again: %s\n", getAttribute(*customer, "name").c_str());
}

// A value of a container's grid or aggregate as text: a decimal (a VxBcd
// object) by its text, a double in digits.
std::string cellText(const VARIANT& value)
{
    if (value.vt == VT_R8) {
        char text[40];
        // Six significant digits at most and no trailing zeros, so 144.45 prints as it is and 40.0
        // as 40.
        std::snprintf(text, sizeof text, "%g", value.dblVal);
        return text;
    }
    // Prices and their aggregates may arrive as decimal objects. The text comes from the object
    // itself and keeps the decimals, which a conversion to double might not.
    if (value.vt == VT_DISPATCH && value.pdispVal != nullptr) {
        Held<IVxBcd> number;
        check(value.pdispVal->QueryInterface(IID_IVxBcd, number.out()), "IVxBcd");
        BSTR text = nullptr;
        check(number->toString(&text), "toString");
        return takeText(text);
    }
    return textOf(value);
}

// The position, quantity and price of every line the container holds, read
// in one getAttributeGrid: element (k, r) is attribute k of line r.
void printLineGrid(IVxDataContainer& lines)
{
    const std::vector<std::string> attributes{"position", "quantity", "price"};
    VARIANT names = textArray(attributes);
    std::int32_t real = -1;
    VARIANT realIndex;
    VariantInit(&realIndex);
    // The same arrangement as for getAt in workWithContainers: the server writes an index through
    // the pointer, so the variable has to outlive the call. The base is left out.
    realIndex.vt = VT_BYREF | VT_I4;
    realIndex.plVal = &real;
    VARIANT noBase;
    VariantInit(&noBase);
    setMissingArgument(&noBase);
    VARIANT grid;
    VariantInit(&grid);
    const HRESULT hr = lines.getAttributeGrid(0, 10, names, &realIndex, noBase, &grid);
    VariantClear(&names);
    check(hr, "getAttributeGrid");
    if (grid.vt != (VT_ARRAY | VT_VARIANT)) throw std::runtime_error("getAttributeGrid gave no array");
    // Starts at -1, so that the loop below prints nothing if the bound cannot be read or the grid
    // has no rows. The second dimension counts the lines.
    std::int32_t lastRow = -1;
    SafeArrayGetUBound(grid.parray, 2, &lastRow);
    const auto* cells = static_cast<const VARIANT*>(grid.parray->pvData);
    for (std::int32_t r = 0; r <= lastRow; ++r) {
        std::printf("    line");
        for (std::size_t k = 0; k < attributes.size(); ++k)
            std::printf("  %s=%s", attributes[k].c_str(),
                        cellText(cells[static_cast<std::size_t>(r) * attributes.size() + k]).c_str());
        std::printf("\n");
    }
    VariantClear(&grid);
}

// An aggregate of the lines' price as text.
template <class Aggregate>
std::string priceAggregate(IVxDataContainer& lines, Aggregate aggregate, const char* what)
{
    BSTR price = bstrFromUtf8("price");
    VARIANT result;
    VariantInit(&result);
    // `aggregate` is one of getSum, getAvg, getMin and getMax, which share a signature. The answer
    // may be a double or a decimal object, and cellText covers both.
    const HRESULT hr = (lines.*aggregate)(price, &result);
    SysFreeString(price);
    check(hr, what);
    std::string text = cellText(result);
    VariantClear(&result);
    return text;
}

// Puts the count and the four aggregates into one text. The count has a call of its own because it
// answers a plain number and not a variant. For prices of 10 and 30 the sum would be 40 and the
// average 20.
std::string priceAggregates(IVxDataContainer& lines)
{
    BSTR price = bstrFromUtf8("price");
    std::int32_t count = 0;
    const HRESULT hr = lines.getCount(price, &count);
    SysFreeString(price);
    check(hr, "getCount");
    return "getCount " + std::to_string(count) + ", getSum " +
           priceAggregate(lines, &IVxDataContainer::getSum, "getSum") + ", getAvg " +
           priceAggregate(lines, &IVxDataContainer::getAvg, "getAvg") + ", getMin " +
           priceAggregate(lines, &IVxDataContainer::getMin, "getMin") + ", getMax " +
           priceAggregate(lines, &IVxDataContainer::getMax, "getMax");
}

// The price of the line at the position in the container, read alone.
std::string priceAt(IVxDataContainer& lines, std::int32_t index)
{
    BSTR price = bstrFromUtf8("price");
    VARIANT noIndex;
    VariantInit(&noIndex);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = lines.getAttributeAt(price, index, &noIndex, &value);
    SysFreeString(price);
    check(hr, "getAttributeAt");
    std::string text = cellText(value);
    VariantClear(&value);
    return text;
}

// The flag in the form a client sees it, -1 for True and 0 for False. It says that the container
// has been told to read again but has not done so yet.
const char* refreshText(IVxDataContainer& lines)
{
    VARIANT_BOOL pending = VARIANT_FALSE;
    check(lines.get_toBeRefreshed(&pending), "toBeRefreshed");
    return pending != VARIANT_FALSE ? "-1" : "0";
}

// The lines of order 1 by position in a container, read without a data
// object per line: their grid and the aggregates of their price; a
// run-time property kept on the container; a new line inserted through a
// data object while the container reflects inserts, confirmed; and a price
// changed with plain SQL, shown after the container's refresh.
void readContainerValues(IVxSession& session, const std::string& connectString)
{
    Held<IVxSelection> ofOrder;
    check(CoCreateInstance("VxSelection", nullptr, IID_IVxSelection, ofOrder.out()), "creating VxSelection");
    {
        BSTR name = bstrFromUtf8("orderId");
        BSTR oper = bstrFromUtf8("=");
        const HRESULT hr = ofOrder->addRestriction(name, oper, numberVariant(1));
        SysFreeString(oper);
        SysFreeString(name);
        check(hr, "addRestriction");
    }
    Held<IVxOrderBy> byPosition;
    ascendingBy("position", byPosition);
    Held<IVxDataContainer> lines;
    {
        BSTR className = bstrFromUtf8("OrderLine");
        const HRESULT hr = session.getContainer(className, lines.typed());
        SysFreeString(className);
        check(hr, "getContainer");
    }
    // The container reads the lines for this selection and order; from here on the grid, the
    // aggregates and the single values are asked of it without a data object for each line.
    check(lines->fill(*ofOrder.typed(), *byPosition.typed()), "fill");
    std::printf("  the lines of order 1 by position, getAttributeGrid of position, quantity and price:\n");
    printLineGrid(*lines);
    std::printf("  their price: %s\n", priceAggregates(*lines).c_str());

    {
        BSTR name = bstrFromUtf8("note");
        BSTR domain = bstrFromUtf8("Description");
        HRESULT hr = lines->addProperty(name, domain);
        SysFreeString(domain);
        VARIANT note = textVariant("checked by the example");
        // The steps with the property share hr, so the strings are freed on one path and the check
        // after them reports the first failure. The property lives on the container and is not
        // stored with the lines.
        if (hr == S_OK) hr = lines->setProperty(name, note);
        VariantClear(&note);
        VARIANT readBack;
        VariantInit(&readBack);
        if (hr == S_OK) hr = lines->getProperty(name, &readBack);
        SysFreeString(name);
        check(hr, "run-time property");
        std::printf("  run-time property \"note\" of the domain Description, read back: %s\n",
                    cellText(readBack).c_str());
        VariantClear(&readBack);
    }

    // Has to be set before the insert. The new line is then added to this container although it is
    // inserted through a data object and is not confirmed yet.
    check(lines->put_reflectInserts(VARIANT_TRUE), "reflectInserts");
    {
        Held<IVxDataObject> line;
        BSTR className = bstrFromUtf8("OrderLine");
        const HRESULT made = session.getObject(className, line.typed());
        SysFreeString(className);
        check(made, "getObject");
        for (const auto& [name, value] : {std::pair{"orderId", "1"}, std::pair{"position", "3"},
                                          std::pair{"article", "2"}, std::pair{"quantity", "1"},
                                          std::pair{"price", "249.00"}})
            setAttribute(*line, name, value);
        check(line->insert(), "insert");
    }
    std::int32_t count = 0;
    check(lines->get_Count(&count), "Count");
    std::printf("  with reflectInserts on, line 1/3 inserted through a data object: Count %d\n", count);
    printLineGrid(*lines);
    confirmThrough(session, exampleMaster);

    // Read after the confirm, so that the container holds the line as it
    // was stored.
    const std::string before = priceAt(*lines, 1);
    plainRows(connectString, "UPDATE orderline SET price = '8.25' WHERE order_id = 1 AND position = 2");
    // Read before the price, so that the answer is the state the container was in before anything
    // else was asked of it.
    const char* unchanged = refreshText(*lines);
    const std::string still = priceAt(*lines, 1);
    // The container has not been told of the statement, so it must still give the price it had.
    // The demonstration of refresh means something only if this holds.
    if (still != before) throw std::runtime_error("the container read the changed price before its refresh");
    std::printf("  line 1/2's price set to 8.25 with plain SQL; the container still shows %s, toBeRefreshed %s\n",
                before.c_str(), unchanged);
    check(lines->refresh(), "refresh");
    // The order of this line and the next matters: refresh only marks the container, and it is the
    // following read that fetches the rows. Asked after priceAt, the flag could no longer show the
    // mark.
    const char* pending = refreshText(*lines);
    const std::string after = priceAt(*lines, 1);
    std::printf("  refresh: toBeRefreshed %s, then the next read shows line 1/2's price %s:\n", pending,
                after.c_str());
    printLineGrid(*lines);
}

// A session as a client makes one: by ProgID, its connection texts set,
// connected, asked for its id, released.
// A filter of the class through the early-bound interface.
void filterOf(IVxSession& session, const char* className, Held<IVxDataFilter>& filter)
{
    BSTR name = bstrFromUtf8(className);
    const HRESULT hr = session.getFilter(name, filter.typed());
    SysFreeString(name);
    check(hr, "getFilter");
}

// The filter's attribute set to the value, with the operator when one is
// given.
void restrictFilter(IVxDataFilter& filter, const char* attribute, VARIANT value, const char* oper = nullptr)
{
    // Takes over `value` and clears it, so callers pass a freshly made variant. The operator is
    // set after the value. For a filter used in a mass update the operator says how the attribute
    // changes: "+=" with "1.00" turns 39.90 into 40.90.
    BSTR name = bstrFromUtf8(attribute);
    HRESULT hr = filter.setAttribute(name, value);
    VariantClear(&value);
    if (hr == S_OK && oper != nullptr) {
        BSTR text = bstrFromUtf8(oper);
        hr = filter.setOperator(name, text);
        SysFreeString(text);
    }
    SysFreeString(name);
    check(hr, "the filter's setAttribute");
}

// An array of the objects, for getTreeSelect.
VARIANT objectArray(std::initializer_list<IDispatch*> objects)
{
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(objects.size()));
    std::int32_t at = 0;
    for (IDispatch* object : objects) {
        VARIANT element;
        VariantInit(&element);
        // The element only borrows the caller's pointer, and the array takes a reference of its
        // own when it is put in. It is therefore not cleared here, unlike the strings in
        // textArray, which that function made itself.
        element.vt = VT_DISPATCH;
        element.pdispVal = object;
        SafeArrayPutElement(array.parray, &at, &element);
        ++at;
    }
    return array;
}

// The customers of a tree select's container, walked from its first.
std::vector<std::string> customersOf(IVxDataContainer& container)
{
    std::vector<std::string> lines;
    Held<IVxDataObject> each;
    HRESULT hr = container.firstObject(each.typed());
    // Two things end the loop: an answer without an object, with which hr is still S_OK, and a
    // failure, which the check behind the loop raises.
    while (hr == S_OK && *each.typed() != nullptr) {
        lines.push_back(customerLine(*each));
        each.reset();
        hr = container.nextObject(each.typed());
    }
    check(hr, "nextObject");
    return lines;
}

// The prices of the lines of article 1, read with plain SQL.
std::string linePrices(const std::string& connectString)
{
    std::string text;
    // Each price stands behind its order and position, as in "  3/1 39.90", in a fixed order, so
    // that the texts before and after a mass update can be compared.
    for (const std::vector<std::string>& row :
         plainRows(connectString, "SELECT order_id, position, price FROM orderline WHERE article = 1 ORDER BY order_id, "
                                  "position"))
        text += "  " + row.at(0) + "/" + row.at(1) + " " + row.at(2);
    return text;
}

// Customer's descriptor: its reference "orders" with the class it leads
// to, and the references its id takes part in. A tree select of the
// customers with an open order with a line of article 1, and the same tree
// with the line filter unrestricted, whose node is pruned; each beside
// plain SQL. Then the lines of article 1 raised by "+=" "1.00" in one
// mass update, and a second mass update meeting a line under the client's
// own master, refused with every price as it was.
void selectTreesAndUpdate(IVxSession& session, const std::string& connectString)
{
    Held<IVxDataDescriptor> customer;
    // The reference descriptor `orders` obtained from this descriptor is used again further down
    // as the link between the first two filters of the tree.
    describe(session, "Customer", customer);
    BSTR name = bstrFromUtf8("orders");
    BSTR target = nullptr;
    Held<IVxReferenceDescriptor> orders;
    HRESULT hr = customer->getRefDescrRefClass(name, &target, orders.typed());
    SysFreeString(name);
    check(hr, "getRefDescrRefClass");
    VxReferenceCardinality cardinality{};
    check(orders->getReferenceCardinality(&cardinality), "getReferenceCardinality");
    std::printf("  Customer's getRefDescrRefClass(\"orders\"): class %s, cardinality %d\n", takeText(target).c_str(),
                static_cast<int>(cardinality));
    name = bstrFromUtf8("id");
    VARIANT involved;
    VariantInit(&involved);
    hr = customer->getInvolvedRefDescr(name, &involved);
    SysFreeString(name);
    check(hr, "getInvolvedRefDescr");
    std::string names;
    // The type is tested inside the loop condition, so an answer that is not an array gives an
    // empty list of names and is not read. The elements are objects owned by the array; each
    // holder takes a reference of its own.
    for (std::uint32_t k = 0; involved.vt == (VT_ARRAY | VT_VARIANT) && k < involved.parray->rgsabound[0].cElements;
         ++k) {
        Held<IVxReferenceDescriptor> each;
        check(static_cast<VARIANT*>(involved.parray->pvData)[k].pdispVal->QueryInterface(IID_IVxReferenceDescriptor,
                                                                                      each.out()),
              "IVxReferenceDescriptor");
        BSTR refName = nullptr;
        check(each->getReferenceName(&refName), "getReferenceName");
        names += (k > 0 ? ", " : "") + takeText(refName);
    }
    VariantClear(&involved);
    std::printf("  getInvolvedRefDescr(\"id\"): %s\n", names.c_str());

    Held<IVxDataFilter> customers;
    Held<IVxDataFilter> openOrders;
    Held<IVxDataFilter> lines;
    filterOf(session, "Customer", customers);
    filterOf(session, "Order", openOrders);
    filterOf(session, "OrderLine", lines);
    // The filters are restricted before they go into the tree. The one for Customer has no
    // restriction, so the customers are chosen by their orders and lines alone.
    restrictFilter(*openOrders, "state", textVariant("O"));
    restrictFilter(*lines, "article", numberVariant(1));
    Held<IVxReferenceDescriptor> orderLines;
    std::int32_t index = -1;
    referenceOf(session, "Order", "lines", orderLines, index);
    VARIANT noText;
    VariantInit(&noText);
    noText.vt = VT_ERROR;
    noText.scode = DISP_E_PARAMNOTFOUND;
    // Filters and references alternate: a filter for each class, and between two filters the
    // reference that leads from one to the next. The result is a container of the first class,
    // Customer.
    VARIANT tree = objectArray({&*customers, &*orders, &*openOrders, &*orderLines, &*lines});
    Held<IVxDataContainer> found;
    hr = customers->getTreeSelect(tree, noText, found.typed());
    check(hr, "getTreeSelect");
    std::printf("  getTreeSelect of Customer, orders, Order (state O), lines, OrderLine (article 1):\n");
    printLines(customersOf(*found));
    std::printf("  the same customers read with plain SQL:\n");
    printLines(plainCustomers(connectString, " WHERE id IN (SELECT o.customer FROM orders o, orderline l WHERE "
                                             "l.order_id = o.id AND o.state = 'O' AND l.article = 1) ORDER BY id"));
    found.reset();
    Held<IVxDataFilter> anyLines;
    filterOf(session, "OrderLine", anyLines);
    // The old array is freed before the variable gets the new one. Nothing but the filter of the
    // lines is exchanged.
    VariantClear(&tree);
    tree = objectArray({&*customers, &*orders, &*openOrders, &*orderLines, &*anyLines});
    hr = customers->getTreeSelect(tree, noText, found.typed());
    VariantClear(&tree);
    check(hr, "getTreeSelect");
    std::printf("  the same tree with an unrestricted OrderLine filter, its node pruned:\n");
    printLines(customersOf(*found));
    std::printf("  the same customers read with plain SQL:\n");
    // With the node of the lines gone, an order without any line counts too. The plain statement
    // accordingly asks for open orders alone and does not look at orderline.
    printLines(plainCustomers(connectString,
                              " WHERE id IN (SELECT customer FROM orders WHERE state = 'O') ORDER BY id"));
    found.reset();

    Held<IVxDataFilter> raise;
    filterOf(session, "OrderLine", raise);
    // The filter carries the change and the selection below carries the condition. The filter
    // itself names no article, so without the selection the change would not be limited to the
    // lines of article 1.
    restrictFilter(*raise, "price", textVariant("1.00"), "+=");
    Held<IVxSelection> ofArticle;
    check(CoCreateInstance("VxSelection", nullptr, IID_IVxSelection, ofArticle.out()), "creating VxSelection");
    BSTR attribute = bstrFromUtf8("article");
    BSTR equal = bstrFromUtf8("=");
    VARIANT one = numberVariant(1);
    hr = ofArticle->addRestriction(attribute, equal, one);
    SysFreeString(equal);
    SysFreeString(attribute);
    check(hr, "addRestriction");
    std::printf("  prices of the lines of article 1 read with plain SQL:%s\n", linePrices(connectString).c_str());
    // One call changes the rows in the database, without a master to confirm; the prices are read
    // back with plain SQL right after it.
    check(raise->massUpdate(&*ofArticle), "massUpdate");
    std::printf("  massUpdate, price \"+=\" \"1.00\" on the lines of article 1: S_OK\n");
    std::printf("  their prices read with plain SQL:%s\n", linePrices(connectString).c_str());
    Held<IVxDataObject> edited;
    findByKey(session, "OrderLine", {"orderId", "position"}, {"3", "1"}, edited);
    check(edited->setMaster(), "setMaster");
    const HRESULT refused = raise->massUpdate(&*ofArticle);
    std::printf("  line 3/1 under the client's master %d: massUpdate answers 0x%08X\n", exampleMaster,
                static_cast<unsigned>(refused));
    std::printf("  the prices read with plain SQL:%s\n", linePrices(connectString).c_str());
    // The line is released and the master cancelled, so that nothing of this step is left when the
    // session goes on.
    edited.reset();
    check(session.cancel(exampleMaster), "cancel");
}

// Makes one session and leads it through all the steps of the client. The texts are set before the
// connect, and workWithDataObjects comes first because it adds the dictionary and starts the
// master the others need. The selection and order-by made by describeQuery are passed on to
// workWithContainers. inspectAndRenew stands last, because it resets the session.
void connectSession(const std::filesystem::path& folder, const std::string& connectString)
{
    Held<IVxSession> session;
    check(CoCreateInstance("VxSession", nullptr, IID_IVxSession, session.out()), "creating VxSession");
    BSTR type = nullptr;
    check(session->get_ObjectType(&type), "ObjectType");
    std::printf("  %s created by ProgID\n", takeText(type).c_str());
    // Read back before the connect, which shows that the property is kept by the session object
    // itself and needs no database.
    putText(*session, &IVxSession::put_productName, "Orders", "productName");
    BSTR product = nullptr;
    check(session->get_productName(&product), "productName");
    std::printf("  productName \"Orders\" put before the connect, read back: %s\n", takeText(product).c_str());
    putText(*session, &IVxSession::put_CompanyId, "000", "CompanyId");
    putText(*session, &IVxSession::put_DataSource, "", "DataSource");
    putText(*session, &IVxSession::put_DatabaseConnectionString, connectString, "DatabaseConnectionString");
    check(session->connectToDatabase(), "connectToDatabase");
    BSTR company = nullptr;
    check(session->get_CompanyId(&company), "CompanyId");
    std::printf("  connected to the example's database file, company %s\n", takeText(company).c_str());
    std::int32_t id = 0;
    check(session->get_Id(&id), "Id");
    std::printf("  session Id %d\n", id);
    VxDatabaseType kind{};
    check(session->getDatabaseType(&kind), "getDatabaseType");
    std::printf("  database kind %d\n", static_cast<int>(kind));
    workWithDataObjects(*session, connectString);
    moveDataSheet(*session, folder);
    useAttributeArrays(*session);
    readLastConfirmImage(*session, connectString);
    readMandatoryAndLanguage(*session);
    workWithReferences(*session);
    tuneAndInspect(*session, connectString);
    useDependentsAndUtilities(*session, connectString);
    Held<IVxSelection> selection;
    Held<IVxOrderBy> orderBy;
    describeQuery(*session, selection, orderBy);
    workWithContainers(*session, *selection, *orderBy, connectString);
    readContainerValues(*session, connectString);
    printDescriptors(*session);
    lookIntoSessions(*session, connectString);
    selectTreesAndUpdate(*session, connectString);
    inspectAndRenew(*session);
    // Released by hand and not by the end of the function, so that the line printed next is true
    // when it appears.
    session.reset();
    std::printf("  session released: its core and its session row are gone\n");
}

// The Count of one of the session's lists, read by name.
std::int32_t listCount(IDispatch* list)
{
    VARIANT value;
    VariantInit(&value);
    check(callByName(list, "Count", DISPATCH_PROPERTYGET, {}, &value), "Count");
    // A list answers its size as a 32-bit number. Any other type gives -1, which cannot be
    // mistaken for an empty list.
    const std::int32_t count = value.vt == VT_I4 ? value.lVal : -1;
    VariantClear(&value);
    return count;
}

// The confirm list of the master and the new objects of every master.
void printMasterLists(IVxSession& session, std::int32_t master, const char* when)
{
    Held<IDispatch> confirmList;
    // The two lists overlap but are not the same: the first belongs to one master, the second
    // holds new objects whatever their master, asked for with -1. Printed before and after a
    // confirm, they show the new customer leaving both.
    check(session.getConfirmList(master, confirmList.typed()), "getConfirmList");
    Held<IDispatch> newObjects;
    check(session.getNewObjectList(-1, newObjects.typed()), "getNewObjectList");
    std::printf("  %s: getConfirmList(%d).Count %d, getNewObjectList(-1).Count %d\n", when, master,
                listCount(*confirmList.typed()), listCount(*newObjects.typed()));
}

// The container of a stored query, or the failure of its retrieval.
HRESULT retrieveStored(IVxSession& session, bool byContentIds, const char* id, Held<IVxDataContainer>& container)
{
    BSTR text = bstrFromUtf8(id);
    // Both members take the id and give a container, but the first rebuilds it from the stored
    // object ids and the second by running the stored query again. The answer is left to the
    // caller, because after the deletion a failure is expected.
    const HRESULT hr = byContentIds ? session.retrieveContainerByContentIds(text, container.typed())
                                    : session.retrieveContainerByQuery(text, container.typed());
    SysFreeString(text);
    return hr;
}

// The number of objects a container holds; a function of the same name does this for a filter. It
// starts at -1, so an answer of 0 has been written by the call.
std::int32_t countOf(IVxDataContainer& container)
{
    std::int32_t count = -1;
    check(container.get_Count(&count), "Count");
    return count;
}

// A second session lists its object pool after reading three customers,
// finds one of them by its Id, and shows a new customer in its master's
// lists until the confirm; two new keys. The open orders' container stores
// its query and its objects under ids with the master's confirm; a third
// session rebuilds both, and after a new open order added with plain SQL
// the container of the query has it and the one of the stored objects has
// not; the query is deleted with the confirm.
void lookIntoSessions(IVxSession& session, const std::string& connectString)
{
    {
        Held<IVxSession> other;
        connectOther(connectString, other);
        check(other->startBwSession(exampleMaster, 1), "startBwSession");
        // Declared after the session, so the customers are released before it. They are held while
        // the pool is counted, so that none of the three can have left it.
        Held<IVxDataObject> customers[3];
        const char* numbers[] = {"C1001", "C1002", "C1003"};
        for (int i = 0; i < 3; ++i) findCustomer(*other, numbers[i], customers[i]);
        Held<IDispatch> pool;
        check(other->getObjectPoolList(pool.typed()), "getObjectPoolList");
        std::printf("  a second session read three customers: getObjectPoolList().Count %d\n",
                    listCount(*pool.typed()));
        BSTR id = nullptr;
        check(customers[0]->get_Id(&id), "Id");
        Held<IVxDataObject> same;
        // The id goes back unchanged, with the character 1 between its parts. The object found is
        // the one already held in `customers`, which the count of its holders shows.
        const HRESULT found = other->getObjectById(id, same.typed());
        SysFreeString(id);
        check(found, "getObjectById");
        std::int32_t holders = 0;
        check(same->get_extRefCount(&holders), "extRefCount");
        std::printf("  getObjectById with the Id of C1001: %s, extRefCount %d\n", customerLine(*same).c_str(),
                    holders);

        Held<IVxDataObject> customer;
        BSTR className = bstrFromUtf8("Customer");
        const HRESULT made = other->getObject(className, customer.typed());
        SysFreeString(className);
        check(made, "getObject");
        for (const auto& [name, value] : {std::pair{"id", "8"}, std::pair{"number", "C1008"},
                                          std::pair{"name", "Richter"}, std::pair{"blocked", "0"}})
            setAttribute(*customer, name, value);
        check(customer->insert(), "insert");
        // The lists are printed on both sides of the confirm, first with the customer waiting
        // under the master and then without.
        printMasterLists(*other, exampleMaster, "C1008 inserted");
        confirmThrough(*other, exampleMaster);
        printMasterLists(*other, exampleMaster, "after the confirm");

        BSTR first = nullptr;
        check(other->getNewKey(&first), "getNewKey");
        BSTR second = nullptr;
        check(other->getNewKey(&second), "getNewKey");
        const std::string one = takeText(first);
        const std::string two = takeText(second);
        std::printf("  two getNewKey texts of %zu and %zu characters, different: %s\n", one.size(), two.size(),
                    one != two ? "True" : "False");
    }

    Held<IVxDataContainer> open;
    BSTR orderClass = bstrFromUtf8("Order");
    const HRESULT got = session.getContainer(orderClass, open.typed());
    SysFreeString(orderClass);
    check(got, "getContainer");
    VARIANT missing;
    VariantInit(&missing);
    setMissingArgument(&missing);
    BSTR query = bstrFromUtf8("WHERE state = 'O'");
    const HRESULT chosen = open->select(query, missing, missing);
    SysFreeString(query);
    check(chosen, "select");
    check(open->put_scrollSize(3), "scrollSize");
    std::int32_t size = 0;
    check(open->get_scrollSize(&size), "scrollSize");
    std::printf("  the open orders: Count %d, scrollSize put 3 reads %d\n", countOf(*open), size);
    // The two members share a signature, so one loop stores the container in both ways. The query
    // is kept as a question to be asked again, the content ids as the answer it had at this
    // moment.
    for (const auto& [member, id] : {std::pair{&IVxDataContainer::storeQuery, "OPEN"},
                                     std::pair{&IVxDataContainer::storeContentIds, "OPENC"}}) {
        BSTR text = bstrFromUtf8(id);
        const HRESULT stored = ((*open).*member)(text);
        SysFreeString(text);
        check(stored, id);
    }
    std::printf("  storeQuery(\"OPEN\") and storeContentIds(\"OPENC\")\n");
    // Both are written to the database by this confirm. The third session below could not find
    // them without it.
    confirmThrough(session, exampleMaster);

    {
        Held<IVxSession> other;
        connectOther(connectString, other);
        Held<IVxDataContainer> byQuery;
        check(retrieveStored(*other, false, "OPEN", byQuery), "retrieveContainerByQuery");
        Held<IVxDataContainer> byIds;
        check(retrieveStored(*other, true, "OPENC", byIds), "retrieveContainerByContentIds");
        std::printf("  a third session rebuilds them: by query Count %d, by content ids Count %d\n",
                    countOf(*byQuery), countOf(*byIds));
        // A plain insert has to fill the columns the framework keeps for itself, the class id and
        // the optimistic count, along with those of the order. Without them the row could not be
        // read as an Order with a count to compare.
        plainRows(connectString,
                  "INSERT INTO orders (id, classid, customer, order_date, state, optimisticcount) "
                  "VALUES (9, 'Order', 2, '2026-12-27', 'O', 1)");
        // The containers already built do not notice a row added behind the session's back, so the
        // session is refreshed first. The count by query is then expected to grow by one, while
        // the stored ids still name the same orders.
        check(other->refresh(), "refresh");
        std::printf("  order 9 added with plain SQL and the session refreshed: by query Count %d, by content ids "
                    "Count %d\n",
                    countOf(*byQuery), countOf(*byIds));
    }

    BSTR id = bstrFromUtf8("OPEN");
    const HRESULT deleted = session.deleteQuery(id);
    SysFreeString(id);
    check(deleted, "deleteQuery");
    std::printf("  deleteQuery(\"OPEN\")\n");
    // Like the storing, the deletion is carried out by the confirm; the retrieval tried after it
    // shows that the query is gone.
    confirmThrough(session, exampleMaster);
    Held<IVxDataContainer> none;
    std::printf("  retrieveContainerByQuery(\"OPEN\") now answers 0x%08X\n",
                static_cast<unsigned>(retrieveStored(session, false, "OPEN", none)));
}

// A decimal object by ProgID: the value of two order lines, computed
// exactly and given as text.
void computeDecimal()
{
    Held<IVxBcd> number;
    check(CoCreateInstance("VxBcd", nullptr, IID_IVxBcd, number.out()), "creating VxBcd");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = bstrFromUtf8("39.90");
    Held<IVxBcd> same;
    // The operations work on `number` itself and hand back a second reference for chaining calls.
    // That reference is not needed here, so `same` is reset before each further call writes into
    // it.
    HRESULT hr = number->set(value, same.typed());
    VariantClear(&value);
    check(hr, "set");
    same.reset();
    value.vt = VT_I4;
    value.lVal = 4;
    // 39.90 times 4 is 159.60, and adding 249.00 gives 408.60. Decimal arithmetic is exact here,
    // while 39.90 has no exact form as a double. The factor is a plain number, so the variant
    // needs no clearing before it is used again.
    check(number->mul(value, same.typed()), "mul");
    same.reset();
    value.vt = VT_BSTR;
    value.bstrVal = bstrFromUtf8("249.00");
    hr = number->add(value, same.typed());
    VariantClear(&value);
    check(hr, "add");
    same.reset();
    BSTR text = nullptr;
    check(number->toString(&text), "toString");
    std::printf("  VxBcd by ProgID: 39.90 mul 4 add 249.00 gives %s\n", takeText(text).c_str());
}

}  // namespace

// Runs the second pass and turns a failure into a message on stderr and false, where
// runBusinessObjects passes its exception on. The registry folder is set up before the
// registration and outside the try block, so that it covers the registration, the creation by
// ProgID and the unloading, and the old setting returns when the function ends.
bool runObjectServer(const std::filesystem::path& folder, const std::string& connectString)
{
    std::printf("\nThrough the object server, as its clients do:\n");
    const RegistryFolder registry(folder / "registry");
    bool ok = true;
    try {
        // Has to come first: the objects are created by their ProgIDs, which are found through
        // what the registration wrote into the folder.
        registerServer(QYX_SERVER_LIBRARY);
        std::printf("  libqyxserver.so registered into the example's own registry folder\n");
        connectSession(folder, connectString);
        computeDecimal();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orders: the object server step failed: %s\n", e.what());
        ok = false;
    }
    // Reached on success and on failure. By now the holders inside connectSession and
    // computeDecimal have released their interfaces, so the library may be unloaded if nothing
    // else uses it.
    CoFreeUnusedLibraries();
    return ok;
}
