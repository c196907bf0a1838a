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
        const SPtr<NBwData> value = data.getValue(desc->getAttrIndex(name));
        text += "  " + name + "=" + (value->isNull() ? std::string("NULL") : value->textValue());
    }
    return text;
}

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
    static const std::vector<std::string> customer{"number", "name", "blocked"};
    static const std::vector<std::string> order{"customer", "date", "state"};
    static const std::vector<std::string> line{"article", "quantity", "price"};
    if (className == "Customer") return customer;
    return className == "Order" ? order : line;
}

std::string objectText(NBwClass& object)
{
    return rowText(*object.getClassData(), shownAttributes(object.getClassDesc()->getName()));
}

void printObject(const char* what, NBwClass& object) { std::printf("  %s %s\n", what, objectText(object).c_str()); }

// The rows of the statement, each column as text ("NULL" for null), read
// with the ODBC calls alone on a connection of its own.
std::vector<std::vector<std::string>> plainRows(const std::string& connectString, const std::string& sql)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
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
    if (ok) SQLNumResultCols(stmt, &columns);
    while (ok && SQL_SUCCEEDED(SQLFetch(stmt))) {
        std::vector<std::string>& row = rows.emplace_back();
        for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
            char value[256] = {};
            SQLLEN length = 0;
            SQLGetData(stmt, c, SQL_C_CHAR, value, sizeof value, &length);
            row.emplace_back(length == SQL_NULL_DATA ? "NULL" : value);
        }
    }
    if (stmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (!ok) throw std::runtime_error("plain SQL failed: " + sql);
    return rows;
}

// Sets the attribute as a client does, validated; a refused value raises
// its status.
void set(NBaSession& core, NBwClass& object, const std::string& name, const std::string& value)
{
    if (object.setAttribute(object.getClassDesc()->getAttrIndex(name), value) != 0) core.raiseLastStatus();
}

// Sets the last key attribute of the new object to the next free value in
// the database and prints it.
void nextKey(NBaSession& core, NBwClass& object, const std::string& what)
{
    if (object.fillWithNextFreeKey() != 1) core.raiseLastStatus();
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
    for (const auto& [name, value] : values) set(core, *object, name, value);
    if (!nextKeyTitle.empty()) nextKey(core, *object, nextKeyTitle);
    NBwClass::insertInPool(core, object, nullptr);
    printObject("inserted", *object);
    return object;
}

// Confirms the master in one transaction of the core's connection; a
// failed confirm raises its status.
void confirmMaster(NBaSession& core)
{
    const std::int32_t transaction = core.getDbConnection()->getTransNumber();
    const std::uint32_t result = confirm(core, exampleMaster);
    if (result != 0) core.raiseLastStatus();
    std::printf("  confirm of master %d: 0, in transaction #%d\n", exampleMaster, transaction);
}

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
    if (NBwClass::getByKey(core, key, 0, object) != 1) core.raiseLastStatus();
    return object;
}

// The keys of the statuses queued after the status `before` (none: every
// status of the queue), oldest first, each after a blank.
std::string newStatusKeys(NBaSession& core, const SPtr<NBaStatus>& before)
{
    const NBaStatusPtrList& statuses = core.statusQueue().getStatuses();
    std::vector<std::string> newestFirst;
    // The newest status stands at the front.
    for (NBaStatusPtrList::Position at = statuses.getHeadPosition(); at != nullptr;) {
        const SPtr<NBaStatus>& status = statuses.getNext(at);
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
    SPtr<NBwCont> lines;
    order.getRefContainer(order.getClassDesc()->getRefIndex("lines"), lines, nullptr);
    const std::int32_t price = lines->getClassDesc()->getAttrIndex("price");
    double total = 0.0;
    std::int32_t count = 0;
    std::int32_t isNull = 0;
    lines->sum(price, total, count, isNull);
    std::printf("  sum of price %.2f over %d values\n", total, count);
    double mean = 0.0;
    lines->average(price, mean, isNull);
    std::printf("  average of price %.2f\n", mean);
    lines->countNonNull(price, count);
    std::printf("  prices not null %d\n", count);
    SPtr<NBwClass> found;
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
    const std::int32_t answer = NBwClass::readRowByKey(core, key, 1, data);
    if (answer == 2) {
        std::string text = key->getDesc()->getName() + " ";
        for (std::int32_t i = 0; i < key->getDesc()->getKeyCount(); ++i)
            text += (i > 0 ? "/" : "") + key->getValue(i)->textValue();
        std::printf("  read by key: %s: no row (2)\n", text.c_str());
        return;
    }
    if (answer != 1) core.raiseLastStatus();
    const SPtr<NBwClDesc>& desc = data->getDesc();
    std::printf("  read by key: %s\n", rowText(*data, shownAttributes(desc->getName())).c_str());
    if (desc->getOptimisticCountIndex() >= 0)
        std::printf("    optimistic count %d\n", data->getInt32(desc->getOptimisticCountIndex()));
}

// A connected core, current from now on, with the example's master current.
std::unique_ptr<NBaSession> newCore(const std::string& connectString)
{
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
    for (const auto& c : customers) {
        insert(core, "Customer", {{"id", c.id}, {"number", c.number}, {"name", c.name}, {"blocked", "0"}});
        insert(core, "Order", {{"id", c.id}, {"customer", c.id}, {"date", c.date}, {"state", "O"}});
    }
    std::printf("  objects under master %d: %d\n", exampleMaster, countMasterObjects(core, exampleMaster));
    confirmMaster(core);
    std::printf("  objects under master %d: %d\n", exampleMaster, countMasterObjects(core, exampleMaster));

    std::unique_ptr<NBaSession> second = newCore(connectString);
    std::printf("  second core connected: session id %d\n", second->getSessionId());
    const SPtr<NBwKey> key = keyOf(*second, "Customer", {4});
    const SPtr<NBwClass> read = byKey(*second, key);
    printObject("second core read by key:", *read);
    const std::uint32_t hits = second->getStatistic(VxTotalObjectPoolHits);
    const SPtr<NBwClass> again = byKey(*second, key);
    std::printf("  object pool hits %u, after a second getByKey %u (%s)\n", hits,
                second->getStatistic(VxTotalObjectPoolHits),
                again.get() == read.get() ? "the same object" : "another object");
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
    const SPtr<NBwClass> order =
        insert(core, "Order", {{"customer", "2"}, {"date", "2026-12-24"}, {"state", "O"}}, "next free key of Order");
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
        if (lines.size() == 2) {
            // Two more of the second article, added to the value as it stands.
            NBwClass& line = *lines.back();
            if (line.updateAttributeByOperator(line.getClassDesc()->getAttrIndex("quantity"), "+=", "2") != 0)
                core.raiseLastStatus();
            printObject("quantity += 2:", line);
        }
        confirmMaster(core);
    }
    printStoredRow(core, order->getKey());
    for (const SPtr<NBwClass>& line : lines) printStoredRow(core, line->getKey());
    printAggregates(*order);

    std::printf("\nThe order shipped, its optimistic count counted up:\n");
    order->setMaster();
    set(core, *order, "state", "S");
    printObject("updated", *order);
    confirmMaster(core);
    printStoredRow(core, order->getKey());

    std::printf("\nThe order deleted alone; its lines go with it (REFCASCADE of Order.lines):\n");
    order->setMaster();
    order->deleteObject();
    printObject("deleted", *order);
    confirmMaster(core);
    printStoredRow(core, order->getKey());
    for (const SPtr<NBwClass>& line : lines) printStoredRow(core, line->getKey());

    std::printf("\nA line of the missing order 99, refused at the confirm (REFMUST of OrderLine.order):\n");
    const SPtr<NBwClass> orphan = insert(
        core, "OrderLine",
        {{"orderId", "99"}, {"position", "1"}, {"article", "1"}, {"quantity", "1"}, {"price", "39.90"}});
    const SPtr<NBaStatus> queued = core.statusQueue().getStatuses().getHead();
    const std::uint32_t refused = confirm(core, exampleMaster);
    std::printf("  confirm of master %d: %s, statuses%s\n", exampleMaster, refused != 0 ? "refused" : "0",
                newStatusKeys(core, queued).c_str());
    if (cancel(core, exampleMaster) != 0) core.raiseLastStatus();
    std::printf("  cancel of master %d: 0, objects under it: %d\n", exampleMaster,
                countMasterObjects(core, exampleMaster));
    printStoredRow(core, orphan->getKey());

    std::printf("\nOrder 3 closed and its line deleted, then the master cancelled:\n");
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
    const auto openOrders = [&] {
        SPtr<NBaSelInfo> query(new NBaSelInfo(desc, VxSelectAll, 1, 0));
        query->addAttrCompareByName("state", "O", NBaSelNodeKind::selKindEqual);
        query->addOrderElt(query->getMainFromElt(), *desc, desc->getAttrInfo(desc->getAttrIndex("id", 1)), 1);
        return query;
    };
    SPtr<NBwCont> container;
    NBwCont::select(openOrders(), container, 0, "", "", 0, 6);
    SPtr<NBwClass> object;
    for (std::int32_t result = container->firstObject(object); result == 0; result = container->nextObject(object))
        std::printf("  %s\n", objectText(*object).c_str());
    std::printf("  container size %d\n", container->getSize(0));
    const std::uint32_t hits = core.getStatistic(VxTotalContainerPoolHits);
    SPtr<NBwCont> again;
    NBwCont::select(openOrders(), again, 0, "", "", 0, 6);
    std::printf("  container pool hits %u, after a second select of the query %u (%s)\n", hits,
                core.getStatistic(VxTotalContainerPoolHits),
                again.get() == container.get() ? "the same container" : "another container");

    std::printf("\nThe open orders' query stored under an id, retrieved and deleted:\n");
    if (container->storeQuery("open", 0) != 0) core.raiseLastStatus();
    std::printf("  query stored as \"open\"\n");
    confirmMaster(core);
    SPtr<NBwCont> retrieved;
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
    query->addOrderElt(query->getMainFromElt(), *desc, desc->getAttrInfo(desc->getAttrIndex("name", 1)), 0);
    SPtr<NBwCont> container;
    NBwCont::select(query, container, 0, "", "", 0, 6);
    SPtr<NBwClass> object;
    for (std::int32_t result = container->firstObject(object); result == 0; result = container->nextObject(object))
        std::printf("  %s\n", objectText(*object).c_str());

    std::printf("\nThe same customers read with plain SQL from the database file:\n");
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
    const SPtr<NBwClass> view = byKey(core, keyOf(core, "Order|OrderSummary", {2}));
    std::printf("  %s\n", rowText(*view->getClassData(), {"date", "buyerName", "state"}).c_str());
}

// A logical table name made physical by the company's "%" rule, and a
// status text read from fwstatusinfo.
void printCompanyTexts(NBaSession& core)
{
    std::printf("\nThe company's tables and status texts, through the session:\n");
    std::printf("  physical table of \"ord%%\" in company 000: %s, quoted %s\n", core.getTableName("ord%", 0).c_str(),
                core.getTableName("ord%", 1).c_str());
    std::int32_t severity = 0;
    std::string title;
    std::string text;
    std::string helpId;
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
    const std::int32_t sheet = article->getClassDesc()->getAttrIndex("datasheet");
    const std::int32_t chunk = article->getClassDesc()->getAttrInfo(sheet)->getChunkSize();
    // A blob moves only for an object under the current master.
    article->setMaster();
    const auto storedLength = [&] {
        return plainRows(connectString, "SELECT length(datasheet) FROM article WHERE id = 1").at(0).at(0);
    };
    std::string bytes(2500, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);

    if (article->setBlobAttributeSize(sheet, static_cast<std::int32_t>(bytes.size())) != 0) core.raiseLastStatus();
    std::string pieces;
    for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(chunk)) {
        const std::size_t length = std::min(static_cast<std::size_t>(chunk), bytes.size() - at);
        if (article->setBlobAttribute(sheet, bytes.data() + at, static_cast<std::int32_t>(length)) != 0)
            core.raiseLastStatus();
        pieces += " " + std::to_string(length);
    }
    if (article->confirmBlobAttr(sheet) != 0) core.raiseLastStatus();
    std::printf("  chunk size %d, %zu bytes written in pieces of%s, confirmed\n", chunk, bytes.size(),
                pieces.c_str());
    std::printf("  stored length read with plain SQL: %s\n", storedLength().c_str());

    std::vector<char> buffer(static_cast<std::size_t>(chunk));
    std::string read;
    pieces.clear();
    std::int32_t null = 0;
    for (std::int32_t done = 0; done == 0;) {
        std::int32_t length = 0;
        if (article->getBlobAttribute(sheet, buffer.data(), done, length, null) != 0) core.raiseLastStatus();
        read.append(buffer.data(), static_cast<std::size_t>(length));
        pieces += " " + std::to_string(length);
    }
    std::printf("  read back in pieces of%s, null %d: %s\n", pieces.c_str(), null,
                read == bytes ? "the same bytes" : "other bytes");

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
    const std::vector<std::vector<std::string>> lists = {{"de", "en"}, {"en"}};
    for (const std::vector<std::string>& languages : lists) {
        core.setLanguages(languages);
        std::string shown;
        for (const std::string& language : languages) shown += (shown.empty() ? "\"" : ", \"") + language + "\"";
        for (const std::int32_t id : {1, 2}) {
            const SPtr<NBwClass> article = byKey(core, keyOf(core, "Article", {id}));
            const std::int32_t descr = article->getClassDesc()->getAttrIndex("descr");
            article->ensureLoaded(descr);
            const SPtr<NBwData> value = article->getClassData()->getValue(descr);
            std::printf("  languages %s: Article %d  descr=%s\n", shown.c_str(), id,
                        value->isNull() ? "NULL" : value->textValue().c_str());
        }
    }
    core.setLanguages({frameworkSeedLanguage});
}

}  // namespace

void runBusinessObjects(const std::string& connectString)
{
    std::unique_ptr<NBaSession> first;
    std::unique_ptr<NBaSession> second;
    // Each core goes as the current one.
    const auto destroy = [](std::unique_ptr<NBaSession>& core) {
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
        destroy(second);
        destroy(first);
        currentSession = nullptr;
        throw;
    }
    destroy(second);
    destroy(first);
    currentSession = nullptr;
}

namespace {

using namespace qyx::server;

// An HRESULT other than S_OK ends the step.
void check(HRESULT hr, const char* what)
{
    if (hr == S_OK) return;
    char text[96];
    std::snprintf(text, sizeof text, "%s answered 0x%08X", what, static_cast<unsigned>(hr));
    throw std::runtime_error(text);
}

// A text property put through the early-bound interface.
template <class Put>
void putText(IVxSession& session, Put put, const std::string& value, const char* what)
{
    BSTR text = bstrFromUtf8(value);
    const HRESULT hr = (session.*put)(text);
    SysFreeString(text);
    check(hr, what);
}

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
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }
    void reset()
    {
        if (pointer != nullptr) pointer->Release();
        pointer = nullptr;
    }
    void** out() { return reinterpret_cast<void**>(&pointer); }
    I** typed() { return &pointer; }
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
        if (const char* old = std::getenv("QYX_REGISTRY_DIR")) previous = old;
        setenv("QYX_REGISTRY_DIR", folder.c_str(), 1);
    }
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;
    ~RegistryFolder()
    {
        if (previous) setenv("QYX_REGISTRY_DIR", previous->c_str(), 1);
        else unsetenv("QYX_REGISTRY_DIR");
    }

private:
    std::optional<std::string> previous;
};

// Registers the library through its registration entry.
void registerServer(const char* library)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(std::string("cannot load the server: ") + dlerror());
    auto* entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    const HRESULT hr = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    check(hr, "DllRegisterServer");
}

// A variant holding the text.
VARIANT textVariant(const std::string& value)
{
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
    made.parray = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(values.size()));
    for (std::int32_t at = 0; at < static_cast<std::int32_t>(values.size()); ++at) {
        VARIANT element = textVariant(values[static_cast<std::size_t>(at)]);
        SafeArrayPutElement(made.parray, &at, &element);
        VariantClear(&element);
    }
    return made;
}

// A text property of a dispatch-only object, read by name.
std::string dispatchText(IDispatch* object, const char* name)
{
    VARIANT value;
    VariantInit(&value);
    check(callByName(object, name, DISPATCH_PROPERTYGET, {}, &value), name);
    std::string out = value.vt == VT_BSTR ? utf8FromBstr(value.bstrVal) : std::string();
    VariantClear(&value);
    return out;
}

// The attribute set to the text through the early-bound interface.
void setAttribute(IVxDataObject& object, const char* name, const std::string& value)
{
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
    switch (value.vt) {
    case VT_BSTR: return utf8FromBstr(value.bstrVal);
    case VT_I4: return std::to_string(value.lVal);
    case VT_I2: return std::to_string(value.iVal);
    case VT_BOOL: return value.boolVal != VARIANT_FALSE ? "True" : "False";
    case VT_NULL: return "NULL";
    default: return "(type " + std::to_string(value.vt) + ")";
    }
}

// The attribute's value as text, read through the early-bound interface.
std::string getAttribute(IVxDataObject& object, const char* name)
{
    BSTR attribute = bstrFromUtf8(name);
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = object.getAttribute(attribute, &value);
    SysFreeString(attribute);
    check(hr, "getAttribute");
    std::string out = textOf(value);
    VariantClear(&value);
    return out;
}

// The attribute's value as text, read late-bound: the member "getAttribute"
// called by its name through IDispatch, as a client without the type
// library's interfaces calls it.
std::string lateAttribute(IDispatch* object, const char* name)
{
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
    const HRESULT refused = session.put_DataSource(source);
    SysFreeString(source);
    std::printf("  DataSource put after the connect answers 0x%08X\n", static_cast<unsigned>(refused));
    Held<IDispatch> error;
    std::int32_t next = 0;
    check(session.getErrorObject(1, error.typed(), &next), "getErrorObject");
    if (*error.typed() == nullptr) throw std::runtime_error("getErrorObject gave no error object");
    const std::string errorId = dispatchText(*error.typed(), "ErrorId");
    const std::string errorText = dispatchText(*error.typed(), "errorText");
    error.reset();
    std::printf("  its error object: ErrorId %s, errorText \"%s\"\n", errorId.c_str(), errorText.c_str());
    check(session.startBwSession(exampleMaster, 1), "startBwSession");
    std::printf("  startBwSession: master %d, session 1\n", exampleMaster);

    {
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

    Held<IVxDataObject> found;
    findCustomer(session, "C1006", found);
    std::printf("  getObjectByDataArray by number C1006:");
    for (const char* name : {"id", "number", "name", "blocked"})
        std::printf("  %s=%s", name, getAttribute(*found, name).c_str());
    std::printf("\n");
    // The same object through its dispatch interface: each call finds the
    // member by its name (GetIDsOfNames), then invokes it by that DISPID.
    Held<IDispatch> late;
    check(found->QueryInterface(IID_IDispatch, late.out()), "QueryInterface(IDispatch)");
    std::printf("  the same late-bound, getAttribute by member name:");
    for (const char* name : {"id", "number", "name", "blocked"})
        std::printf("  %s=%s", name, lateAttribute(*late.typed(), name).c_str());
    std::printf("\n");
    late.reset();
    check(found->setMaster(), "setMaster");
    check(found->Delete(), "Delete");
    std::printf("  setMaster and Delete on the data object\n");
    confirmThrough(session, exampleMaster);
    const auto rows = plainRows(connectString, "SELECT COUNT(*) FROM customer WHERE customer_no = 'C1006'");
    std::printf("  rows of customer C1006 read with plain SQL: %s\n", rows.at(0).at(0).c_str());
}

// A flag answered through the early-bound interface, as True or False.
const char* flagText(VARIANT_BOOL value) { return value != VARIANT_FALSE ? "True" : "False"; }

// A member of one attribute name answering a flag.
template <class Member>
VARIANT_BOOL askFlag(IVxDataObject& object, Member member, const char* attribute, const char* what)
{
    BSTR name = bstrFromUtf8(attribute);
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = (object.*member)(name, &value);
    SysFreeString(name);
    check(hr, what);
    return value;
}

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
    const auto rowIds = plainRows(connectString, "SELECT sessionid FROM fwsession");
    std::printf("  fwSessionId %d, the sessionid of its row read with plain SQL: %s\n", sessionRow,
                rowIds.at(0).at(0).c_str());
    std::int32_t limit = 0;
    check(session.get_objectPoolLimit(&limit), "objectPoolLimit");
    check(session.put_objectPoolLimit(300), "objectPoolLimit");
    std::int32_t raised = 0;
    check(session.get_objectPoolLimit(&raised), "objectPoolLimit");
    std::printf("  objectPoolLimit %d, raised to %d\n", limit, raised);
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
    std::printf("  getSession(%d): %s\n", id, *found.typed() == &session ? "the session itself" : "another one");
    found.reset();

    {
        Held<IVxDataObject> customer;
        BSTR className = bstrFromUtf8("Customer");
        const HRESULT made = session.getObject(className, customer.typed());
        SysFreeString(className);
        check(made, "getObject");
        check(customer->fillWithNextFreeKey(), "fillWithNextFreeKey");
        std::printf("  a new customer's fillWithNextFreeKey: id=%s, Id %s\n", getAttribute(*customer, "id").c_str(),
                    shownId(*customer).c_str());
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
    plainRows(connectString, "UPDATE customer SET name = 'Adler-Berg' WHERE customer_no = 'C1002'");
    const std::string unread = getAttribute(*stored, "name");
    check(stored->refill(), "refill");
    VARIANT_BOOL modified = VARIANT_TRUE;
    check(stored->isModified(&modified), "isModified");
    std::printf("  customer C1002 %s, renamed with plain SQL, still %s; refill: name=%s, isModified %s\n",
                before.c_str(), unread.c_str(), getAttribute(*stored, "name").c_str(), flagText(modified));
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
    check(selection.getRelation(index, &name, &oper, &value, &orFlag, &opening, &closing), "getRelation");
    return takeText(name) + " " + takeText(oper) + " " + takeText(value) + ", or " + std::to_string(orFlag) +
           ", brackets " + std::to_string(opening) + " " + std::to_string(closing);
}

// A query described through a selection and an order-by made by ProgID:
// "name LIKE F%, or (blocked = True and number >= C1003)" as relations, an
// order by name descending that a replacing call turns ascending, each read
// back; a clone that takes a further restriction; and a refused operator's
// error object, read through the session, which is current.
void describeQuery(IVxSession& session)
{
    Held<IVxSelection> selection;
    check(CoCreateInstance("VxSelection", nullptr, IID_IVxSelection, selection.out()), "creating VxSelection");
    Held<IVxOrderBy> orderBy;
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
    Relation relations[] = {
        {"name", "~", textVariant("F%"), VARIANT_FALSE, 0, 0},
        {"blocked", "==", blocked, VARIANT_TRUE, 1, 0},
        {"number", ">=", textVariant("C1003"), VARIANT_FALSE, 0, 1},
    };
    HRESULT hr = S_OK;
    for (Relation& r : relations) {
        BSTR name = bstrFromUtf8(r.name);
        BSTR oper = bstrFromUtf8(r.oper);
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
    const HRESULT refused = selection->addRestriction(name, oper, smith);
    SysFreeString(oper);
    SysFreeString(name);
    VariantClear(&smith);
    std::printf("  addRestriction with the operator \"like\" answers 0x%08X\n", static_cast<unsigned>(refused));
    Held<IDispatch> error;
    std::int32_t next = 0;
    check(session.getErrorObject(1, error.typed(), &next), "getErrorObject");
    if (*error.typed() == nullptr) throw std::runtime_error("getErrorObject gave no error object");
    const std::string errorId = dispatchText(*error.typed(), "ErrorId");
    VARIANT first;
    VariantInit(&first);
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

// A session as a client makes one: by ProgID, its connection texts set,
// connected, asked for its id, released.
void connectSession(const std::string& connectString)
{
    Held<IVxSession> session;
    check(CoCreateInstance("VxSession", nullptr, IID_IVxSession, session.out()), "creating VxSession");
    BSTR type = nullptr;
    check(session->get_ObjectType(&type), "ObjectType");
    std::printf("  %s created by ProgID\n", takeText(type).c_str());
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
    tuneAndInspect(*session, connectString);
    describeQuery(*session);
    session.reset();
    std::printf("  session released: its core and its session row are gone\n");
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
    HRESULT hr = number->set(value, same.typed());
    VariantClear(&value);
    check(hr, "set");
    same.reset();
    value.vt = VT_I4;
    value.lVal = 4;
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

bool runObjectServer(const std::filesystem::path& folder, const std::string& connectString)
{
    std::printf("\nThrough the object server, as its clients do:\n");
    const RegistryFolder registry(folder / "registry");
    bool ok = true;
    try {
        registerServer(QYX_SERVER_LIBRARY);
        std::printf("  libqyxserver.so registered into the example's own registry folder\n");
        connectSession(connectString);
        computeDecimal();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orders: the object server step failed: %s\n", e.what());
        ok = false;
    }
    CoFreeUnusedLibraries();
    return ok;
}
