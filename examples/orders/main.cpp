// The order-entry example: loads the built-in dictionaries as a session
// does, compiles the dictionary files named on the command line, in their
// order, and prints the application's classes with their attributes and
// references, or the error listing of the dictionary; then the class
// descriptor built from each class: its attributes in index order with
// their ids, domains and keys, and its references with their rules; then,
// for a few queries, their SQL pieces and logical texts. Last it makes a
// fresh SQLite database in a temporary folder, runs the framework's and the
// example's table scripts on it, connects and reads a few classes through
// the statements of the persistence library: the SELECT text and the rows
// fetched, made into class data. Then session cores on the same database
// work with business objects (business.cpp): one confirms customers with
// their orders under one master, a second reads one back by key, the
// second time from its object pool; a new order with its lines is written
// through business objects (next keys, insert, a quantity raised by an
// operator, read by key, sums, average, count, minimum and maximum over its
// lines, update with the optimistic count, the order deleted alone and its
// lines by the delete rule), each change confirmed in a transaction; a line
// of a missing order is refused at the confirm, and a change and a delete
// cancelled leave the database as it was; a container of the open orders
// is walked and shared by a second select of its query, and its query is
// stored, retrieved and deleted; the customers not blocked, by name
// descending, are printed from a container and read with plain SQL; a view
// shows an order with its buyer's name; the company's physical table name
// of a logical one and a status text are read through the session; an
// article's data sheet, a blob, is written and read back in pieces of its
// chunk size and made NULL, and articles' descriptions are shown in the
// first language of the session's list that has a text. Two
// more session cores connect, one is reset. Last the object server is
// registered into a registry folder of the example's own; a session made by
// ProgID connects to the database, adds the dictionary, shows a refused
// member's error object, makes, confirms, finds and deletes a customer
// through data objects (the one found read through its C++ interface and
// late-bound, by member name through IDispatch), makes the master's confirm
// depend on a customer another session changes, gives a customer a
// run-time property, tests it for changes, clones it, reads its optimistic
// count, image number, status words and values, calls the example's code
// for customers through dispatch; it lists the dictionary's classes, asks
// the driver for information values, reads a grid of query values and the
// descriptor of a query's result, its statistics, calls the example's code
// through the session, switches its session id and back, and is renewed as
// the only session (the dictionary added again); it is released, and a
// decimal number made by
// ProgID computes the value of two lines. The rows of fwsession go with
// the sessions.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/manager.h"
#include "foundation/exception.h"
#include "foundation/property.h"
#include "foundation/session_link.h"
#include "foundation/status_queue.h"
#include "foundation/trace.h"
#include "metadata/cl_desc.h"
#include "metadata/class_data.h"
#include "metadata/data.h"
#include "metadata/domain.h"
#include "metadata/key.h"
#include "metadata/sel_info.h"
#include "odbc/connection.h"
#include "odbc/session_link.h"
#include "odbc/statement.h"
#include "odbc/statement_set.h"
#include "objects/framework_classes.h"
#include "objects/framework_script.h"
#include "objects/session.h"
#include "platform/resources.h"

#include "business.h"
#include "sql_script.h"
#include "temp_folder.h"

namespace {

const char* checkName(int mode)
{
    switch (mode) {
    case 1: return "REFMUST";
    case 2: return "REFMUSTORNIL";
    default: return "REFNOCHECK";
    }
}

const char* deleteRuleName(int rule)
{
    switch (rule) {
    case 1: return "REFCASCADE";
    case 2: return "REFRESTRICT";
    case 3: return "REFNULLIFY";
    default: return "REFIGNORE";
    }
}

const char* lockName(int policy)
{
    switch (policy) {
    case 1: return "LOCKBYSELF";
    case 2: return "LOCKBYPARENT";
    default: return "NOTLOCKABLE";
    }
}

std::string attrFlags(NDdAttr& attr)
{
    std::string out;
    const auto add = [&](bool on, const char* word) {
        if (!on) return;
        out += ' ';
        out += word;
    };
    add(attr.isKey(), "KEY");
    add(attr.isSurrogate(), "SURROGATE");
    add(attr.isUnique(), "UNIQUE");
    add(attr.isReadOnly(), "READONLY");
    add(!attr.isPersistent(), "NONPERSISTENT");
    add(attr.isNoCopy(), "NOCOPY");
    if (attr.getColumn() != attr.getName()) out += " COLUMN " + attr.getColumn();
    if (!attr.getRefPath().empty()) out += " REFPATH \"" + attr.getRefPath() + "\"";
    if (!attr.getMltf().empty()) out += " MLTF " + attr.getMltf();
    return out;
}

std::string refKind(NDdRef& ref)
{
    std::string out;
    if (ref.isSimple()) out += " SIMPLE";
    if (ref.isContainer()) out += " CONTAINER";
    if (ref.isEmbedded()) out += " EMBEDDED";
    if (ref.isExternal()) out += " EXTERNAL";
    if (ref.isLocal()) out += " LOCAL";
    return out;
}

void printClass(NDdQyx& cls)
{
    std::printf("%s %s", cls.isView() ? "VIEW" : "CLASS", cls.getName().c_str());
    if (!cls.getTable().empty()) std::printf("  TABLE %s", cls.getTable().c_str());
    if (cls.getParent()) std::printf("  parent %s", cls.getParent()->getName().c_str());
    std::printf("  %s%s\n", lockName(cls.getLockPolicy()), cls.hasOptimisticCount() ? " OPTIMISTICCOUNT" : "");

    const NDdAttrIter attrs = cls.getAttrs();
    for (int i = 0; i < attrs.getCount(); ++i) {
        const NDdAttrRef attr = attrs.getAt(i);
        const NDdDictRef domain = attr->getDomain();
        const std::string flags = attrFlags(*attr.get());
        std::printf("  ATTR %-14s %s", attr->getName().c_str(), domain ? domain->getName().c_str() : "-");
        if (!flags.empty()) {
            const int width = 12 - static_cast<int>(domain ? domain->getName().size() : 1);
            std::printf("%*s%s", width > 0 ? width : 0, "", flags.c_str());
        }
        std::printf("\n");
    }
    const NDdRefIter refs = cls.getRefs();
    for (int i = 0; i < refs.getCount(); ++i) {
        const NDdRefRef ref = refs.getAt(i);
        const NDdQyxRef target = ref->getRefClass();
        std::string pairs;
        const NDdStringIter from = ref->getFromAttrs();
        for (int j = 0; j < from.getCount(); ++j) {
            const NDdStringRef pair = from.getAt(j);
            if (!pairs.empty()) pairs += ", ";
            pairs += pair->getName() + " = " + pair->getText();
        }
        std::printf("  REF  %-14s -> %-10s%s %s %s (%s)\n", ref->getName().c_str(),
                    target ? target->getName().c_str() : "-", refKind(*ref.get()).c_str(), checkName(ref->getRefCheck()),
                    deleteRuleName(ref->getDeleteRule()), pairs.c_str());
    }
}

// The listing with plain line ends.
void printListing(const std::string& messages)
{
    std::string text;
    text.reserve(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i] == '\r' && i + 1 < messages.size() && messages[i + 1] == '\n') continue;
        text += messages[i];
    }
    std::fputs(text.c_str(), stderr);
}

// The class pool of a session, as far as descriptors need it: classes
// numbered in the order their names come up, each descriptor built once
// from the dictionary (its parent first).
class ExamplePool : public NBwClPoolLink {
public:
    explicit ExamplePool(NBwSessionLink& core) : session(core) {}

    std::string getClassName(std::int32_t classNumber) override
    {
        return names.at(static_cast<std::size_t>(classNumber));
    }
    void addClass(const std::string& className) override { numberOf(className); }
    SPtr<NBwClDesc> getClassDescriptor(const std::string& className) override
    {
        const std::int32_t number = numberOf(className);
        auto found = descriptors.find(number);
        if (found != descriptors.end()) return found->second;
        NDdQyx* element = NDdManager::instance().getRoot()->findClass(className).get();
        if (element == nullptr) raiseError(VxMsgBadClassName, className);
        SPtr<NBwClDesc> parent;
        if (NDdQyx* up = element->getParent().get()) parent = getClassDescriptor(up->getName());
        SPtr<NBwClDesc> built(new NBwClDesc(&session, number, parent));
        descriptors[number] = built;
        return built;
    }
    SPtr<NBwClDesc> findLoadedDescriptor(const std::string& className) override
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != className) continue;
            auto found = descriptors.find(static_cast<std::int32_t>(i));
            return found != descriptors.end() ? found->second : SPtr<NBwClDesc>();
        }
        return SPtr<NBwClDesc>();
    }
    std::int32_t addDescriptor(const SPtr<NBwClDesc>& descriptor) override
    {
        const std::int32_t number = numberOf(descriptor->getName());
        descriptors[number] = descriptor;
        return number;
    }
    void addEmbedder(const std::string& referencedClass, const std::string& embeddingClass) override
    {
        numberOf(embeddingClass);
        embedders[referencedClass].push_back(embeddingClass);
    }
    std::vector<std::string> getEmbedderNames(const std::string& className) override { return embedders[className]; }
    void newObject(std::int32_t, SPtr<NBwClass>&, const SPtr<NBwClassData>&) override
    {
        throw std::logic_error("the example makes no business objects");
    }

private:
    std::int32_t numberOf(const std::string& className)
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == className) return static_cast<std::int32_t>(i);
        }
        names.push_back(className);
        return static_cast<std::int32_t>(names.size() - 1);
    }

    NBwSessionLink& session;
    std::vector<std::string> names;
    std::map<std::int32_t, SPtr<NBwClDesc>> descriptors;
    std::map<std::string, std::vector<std::string>> embedders;
};

// A connection as the ODBC drivers present one (identifier quote "), but
// without a database behind it: the example only writes query texts.
class ExampleConnection : public NBwConnectionLink {
public:
    char getIdentifierQuote() const override { return '"'; }
    std::int32_t getOuterJoinType() const override { return 0; }
    std::int32_t getDatabaseType() const override { return 0; }
    const NBwIndexInfoList* getIndexInfo(const std::string&) override { return nullptr; }
    std::int32_t uniqueIndexOnKey(NBwClDesc&) override { return 0; }
    std::int32_t uniqueIndexOnUniques(NBwClDesc&) override { return 0; }
    std::int32_t getDynBindInfo(const NBwAttrInfo&, std::int32_t&) override { return 0; }
    std::int32_t isTypeSupported(std::int32_t) override { return 1; }
    std::int32_t getLikeEscapeForm() const override { return LikeEscapeSql; }
    std::string makeSqlValue(const NBwAttrInfo&, NBwData& value) override { return value.textValue(); }
    std::int32_t doesMatch(const std::string&) override
    {
        throw std::logic_error("the example has no database");
    }
};

// A session core, for the descriptors and queries and for the persistence
// library; its connection is there once the descriptors are built: the
// stand-in for the query texts, then the database's.
class ExampleSession : public NBaSessionLink, public NBwSessionLink, public NDbSessionLink {
public:
    NBwClPoolLink& getClassPool() override { return pool; }
    NBwConnectionLink* getConnection() override
    {
        if (database != nullptr) return database;
        return connected ? &connection : nullptr;
    }
    void countStatistic(VxStatistics) override {}
    void newPlainObject(NBwClDesc&, SPtr<NBwClass>&, std::int32_t) override
    {
        throw std::logic_error("the example makes no business objects");
    }
    std::int32_t hasSubsidiaryIds(NBwClDesc&) override { return 0; }
    const std::vector<std::string>& getLanguageIds() override { return languages; }
    std::string getLiteralQuote() override { return "'"; }
    // Mode 1 quotes the name with the connection's identifier quote; the
    // example has no table owners.
    std::string getTableName(const std::string& table, std::int32_t mode) override
    {
        if (mode == 0) return table;
        if (mode != 1) return "";
        const char quote = getConnection() != nullptr ? getConnection()->getIdentifierQuote() : 0;
        return quote == 0 ? table : std::string(1, quote) + table + std::string(1, quote);
    }
    std::int32_t callVbHook(const std::string&, std::string&, std::int32_t, bool&) override { return 0; }
    std::string getOneRowTableName() override { return "fwdummy"; }
    [[noreturn]] void raiseLastStatus() override
    {
        throwException(static_cast<int>(statusQueue().newestCode() & 0x7FFFFFFFu));
    }

    ExamplePool pool{*this};
    ExampleConnection connection;
    bool connected = false;
    NDbClass* database = nullptr;
    std::vector<std::string> languages;
};

// The pieces of the query's statement in SQL mode, then its logical texts.
void printQuery(const char* title, NBaSelInfo& query)
{
    std::string from;
    query.writeFromJoins(from);
    std::string columns;
    std::int32_t written = 0;
    query.writeColumnList(columns, written, 0);
    std::string where;
    query.writeWhere(where, 0, 0);
    std::string order;
    query.writeOrderBy(order, 1, 0);
    std::string logicalWhere;
    query.writeWhere(logicalWhere, 0, 1);
    std::string logicalOrder;
    query.writeOrderBy(logicalOrder, 0, 1);
    std::printf("\n%s\n", title);
    std::printf("  classes        %s\n", from.c_str());
    if (!columns.empty()) std::printf("  extra columns  %s\n", columns.c_str());
    std::printf("  SQL            %s%s\n", where.c_str(), order.c_str());
    std::printf("  logical where  %s\n", logicalWhere.c_str());
    if (!logicalOrder.empty()) std::printf("  logical order  %s\n", logicalOrder.c_str());
}

// A few queries of the example: a restriction list, a join along a
// reference, the next page of an ordered list.
void printQueries(ExampleSession& session)
{
    NBwClPoolLink& pool = session.pool;
    {
        const SPtr<NBwClDesc> customer = pool.getClassDescriptor("Customer");
        SPtr<NBaSelection> selection(new NBaSelection(VxNonStandardSelect));
        selection->addRestriction("name", "LIKE", "A%", 0, 0, 0);
        selection->addRestriction("name", "<>", "O'Brien", 0, 0, 0);
        SPtr<NBaSelInfo> query(new NBaSelInfo(customer, VxSelectAll, 1, 0));
        query->addSelection(*customer, selection.get());
        printQuery("Customers named A% but not O'Brien (a restriction list):", *query);
    }
    {
        const SPtr<NBwClDesc> address = pool.getClassDescriptor("Address");
        SPtr<NBaSelInfo> query(new NBaSelInfo(address, VxSelectAll, 1, 0));
        SPtr<NBwAttrInfo> attribute;
        NBaSelFromElt* owner = query->joinPath(attribute, query->getMainFromElt(), "owner.name");
        query->addColumn(attribute, owner, 0, -1);
        query->addCondition(NBaSelNodeKind::selKindAnd,
                            std::make_unique<NBaSelCompare>(
                                selOpEqual, std::make_unique<NBaSelAttrExpr>(owner->getAttrNode(attribute, -1)),
                                std::make_unique<NBaSelConst>("Mayer", attribute), 0));
        query->addAttrCompareByName("city", "Berlin", NBaSelNodeKind::selKindEqual);
        printQuery("Addresses in Berlin of customers named Mayer (a join along owner):", *query);
    }
    {
        const SPtr<NBwClDesc> order = pool.getClassDescriptor("Order");
        SPtr<NBaSelInfo> query(new NBaSelInfo(order, VxSelectAll, 1, 0));
        query->addOrderElt(query->getMainFromElt(), *order, order->getAttrInfo(order->getAttrIndex("date", 1)), 1);
        query->addOrderElt(query->getMainFromElt(), *order, order->getAttrInfo(order->getAttrIndex("id", 1)), 0);
        SPtr<NBwClassData> last(new NBwClassData(order, "", ""));
        last->setText(order->getAttrIndex("date", 1), "2026-12-01");
        last->setText(order->getAttrIndex("id", 1), "17");
        query->addBeyondObjectCondition(*last, 1);
        printQuery("Orders after order 17 of 2026-12-01, by date and id descending (the next page):", *query);
    }
}

// A statement of the example; it drops its handle when it goes.
class ExampleStatm : public NDbStatm {
public:
    using NDbStatm::NDbStatm;
    ~ExampleStatm() override
    {
        if (getHstmt() != SQL_NULL_HSTMT && getConnection() != nullptr) getConnection()->dropStmt(getHstmt());
    }
};

// Reads the rows of the query through a statement of its main class: the
// SELECT the statement writes with the query's where and order texts,
// prepared, its columns bound, fetched in rowsets of four rows, each row
// made into class data of the class its class id names. Prints the SELECT
// and each row. Throws NDbException.
void printRows(NDbClass& database, ExampleSession& session, const char* title, NBaSelInfo& query,
               const std::vector<std::string>& attributes)
{
    const SPtr<NBwClDesc> desc = query.getMainClass();
    const SPtr<NDbStatmSet> set = database.getStatmSet(desc);
    ExampleStatm statm(&session, database.getHdbc(), desc, set.get());
    statm.setSelectMode(1);
    statm.setRowsetSize(4);
    std::string sql;
    const std::int32_t where = statm.makeSelect(sql, query, "");
    query.writeWhere(sql, where, 0);
    query.writeOrderBy(sql, 1, 0);
    std::printf("\n%s\n  %s\n", title, sql.c_str());

    if (database.allocStmt(statm.getHstmt()) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    if (database.prepareStmt(statm.getHstmt(), sql) != SQL_SUCCESS) QYX_DB_THROW(NDbException::OdbcFailure);
    statm.bindColumns();
    if (!SQL_SUCCEEDED(database.doSQLSetStmtOption(statm.getHstmt(), SQL_ROWSET_SIZE,
                                                    static_cast<SQLULEN>(statm.getRowsetSize()))) ||
        !SQL_SUCCEEDED(database.doSQLExecute(statm.getHstmt()))) {
        QYX_DB_THROW(NDbException::OdbcFailure);
    }
    std::int32_t count = 0;
    for (;;) {
        SQLULEN rows = 0;
        const SQLRETURN rc =
            database.doSQLExtendedFetch(statm.getHstmt(), SQL_FETCH_NEXT, 0, &rows, statm.getRowStatus().data());
        if (rc == SQL_NO_DATA_FOUND) break;
        if (!SQL_SUCCEEDED(rc)) QYX_DB_THROW(NDbException::OdbcFailure);
        for (SQLULEN r = 0; r < rows; ++r) {
            SPtr<NBwClassData> data;
            statm.makeClassData(statm.getSelectMode(), desc, data, static_cast<std::int32_t>(r));
            statm.setDerivedValues(*data, static_cast<std::int32_t>(r));
            std::printf("  %s\n", rowText(*data, attributes).c_str());
            ++count;
        }
    }
    std::printf("  (%d row%s)\n", count, count == 1 ? "" : "s");
    // The read's implicit transaction ends.
    database.odbc().transact(database.getHenv(), database.getHdbc(), SQL_ROLLBACK);
}

// A few reads of the seeded database: all customers by name, the open
// orders by date, the addresses of a customer found along the reference.
void printDatabaseRows(NDbClass& database, ExampleSession& session)
{
    NBwClPoolLink& pool = session.pool;
    {
        const SPtr<NBwClDesc> customer = pool.getClassDescriptor("Customer");
        SPtr<NBaSelInfo> query(new NBaSelInfo(customer, VxSelectAll, 1, 0));
        query->addOrderElt(query->getMainFromElt(), *customer,
                           customer->getAttrInfo(customer->getAttrIndex("name", 1)), 1);
        printRows(database, session, "Customers by name:", *query, {"number", "name", "blocked"});
    }
    {
        const SPtr<NBwClDesc> order = pool.getClassDescriptor("Order");
        SPtr<NBaSelInfo> query(new NBaSelInfo(order, VxSelectAll, 1, 0));
        query->addAttrCompareByName("state", "O", NBaSelNodeKind::selKindEqual);
        query->addOrderElt(query->getMainFromElt(), *order, order->getAttrInfo(order->getAttrIndex("date", 1)), 1);
        printRows(database, session, "Open orders by date (a restriction):", *query, {"customer", "date", "state"});
    }
    {
        const SPtr<NBwClDesc> address = pool.getClassDescriptor("Address");
        SPtr<NBaSelInfo> query(new NBaSelInfo(address, VxSelectAll, 1, 0));
        SPtr<NBwAttrInfo> attribute;
        NBaSelFromElt* owner = query->joinPath(attribute, query->getMainFromElt(), "owner.name");
        query->addCondition(NBaSelNodeKind::selKindAnd,
                            std::make_unique<NBaSelCompare>(
                                selOpEqual, std::make_unique<NBaSelAttrExpr>(owner->getAttrNode(attribute, -1)),
                                std::make_unique<NBaSelConst>("Mayer", attribute), 0));
        printRows(database, session, "Addresses of customers named Mayer (a join along owner):", *query,
                  {"street", "zip", "city"});
    }
}

// Two session cores on the database: each writes its row of fwsession
// under the next free id, a reset gives the first a row with a new id, and
// each row goes with its core. Leaves no session current.
void runSessionCores(const std::string& connectString)
{
    auto first = std::make_unique<NBaSession>();
    connectCore(*first, connectString);
    const NDbClass* connection = first->getDbConnection();
    std::printf("  first core connected: session id %d, database kind %d%s\n", first->getSessionId(),
                first->getDatabaseType(),
                connection->getDriverPreset() == NDbClass::PresetSQLite ? " (SQLite presettings)" : "");
    auto second = std::make_unique<NBaSession>();
    connectCore(*second, connectString);
    std::printf("  second core connected: session id %d\n", second->getSessionId());
    currentSession = first.get();
    first->reset();
    std::printf("  first core reset: session id %d\n", first->getSessionId());
    currentSession = second.get();
    second.reset();
    currentSession = first.get();
    first.reset();
    std::printf("  both cores destroyed\n");
}

// The session cores beside the example's connection on the same file (the
// WAL journal lets them write while it stays connected): the business
// objects, then two cores that only connect; then a session of the object
// server, and the rows of fwsession left, read through the example's
// statements: none. False, with the failure on stderr, when the object
// server's step fails.
bool printSessionCores(NDbClass& database, ExampleSession& session, const std::filesystem::path& folder,
                       const std::string& connectString)
{
    // The example's read ends: the count below sees the cores' writes.
    database.odbc().transact(database.getHenv(), database.getHdbc(), SQL_ROLLBACK);
    libfwInitialize(1);
    try {
        runBusinessObjects(connectString);
        std::printf("\nTwo session cores on the same database file:\n");
        runSessionCores(connectString);
    } catch (...) {
        currentSession = &session;
        libfwInitialize(0);
        throw;
    }
    currentSession = &session;
    libfwInitialize(0);
    const bool served = runObjectServer(folder, connectString);
    const SPtr<NBwClDesc> desc = session.pool.getClassDescriptor("NFwSession");
    SPtr<NBaSelInfo> query(new NBaSelInfo(desc, VxSelectAll, 1, 0));
    printRows(database, session, "Session rows left:", *query, {});
    return served;
}

// Makes the database in a temporary folder, runs the two table scripts,
// connects the session to it and prints the reads, then the steps of the
// session cores and of the object server; disconnects. False, with the
// failure on stderr, when a step fails.
bool runOnDatabase(ExampleSession& session)
{
    const TempFolder folder;
    const std::string connectString = "DRIVER=SQLite3;Database=" + (folder.path() / "orders.db").string();
    std::printf("\nDatabase: a new SQLite file in a temporary folder, with the framework and order tables.\n");
    if (!runScript(connectString, QYX_FRAMEWORK_SCRIPT) || !runScript(connectString, QYX_ORDERS_SCRIPT)) return false;
    NDbClass database;
    if (database.connect(&session, "", "", "", connectString) != 1) {
        std::fprintf(stderr, "orders: cannot connect to the database\n");
        return false;
    }
    session.database = &database;
    bool ok = true;
    try {
        printDatabaseRows(database, session);
        ok = printSessionCores(database, session, folder.path(), connectString);
    } catch (const NDbException& e) {
        std::string state;
        std::string message;
        if (e.getCode() == NDbException::OdbcFailure) database.getSqlError(state, message, 0);
        std::fprintf(stderr, "orders: the database work failed at %s:%d: (%s) %s\n", e.getFile().c_str(),
                     e.getLine(), state.c_str(), message.c_str());
        ok = false;
    } catch (const NBaException& e) {
        std::fprintf(stderr, "orders: the database work failed: message %d\n", e.errorCode);
        ok = false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orders: the database work failed: %s\n", e.what());
        ok = false;
    }
    if (database.isInTransaction()) database.rollbackTrans();
    database.clearCaches();
    session.database = nullptr;
    try {
        database.disconnect();
    } catch (const NBaException& e) {
        std::fprintf(stderr, "orders: disconnect failed: message %d\n", e.errorCode);
        ok = false;
    }
    if (ok) std::printf("\nDisconnected; the temporary folder is removed.\n");
    return ok;
}

const char* lockModeName(std::int32_t mode)
{
    switch (mode) {
    case VxLockBySelf: return "VxLockBySelf";
    case VxLockByParent: return "VxLockByParent";
    default: return "VxNotLockable";
    }
}

const char* refCheckName(std::int32_t check)
{
    switch (check) {
    case VxMust: return "VxMust";
    case VxMustOrNull: return "VxMustOrNull";
    default: return "VxNoCheck";
    }
}

const char* deleteRuleCodeName(std::int32_t rule)
{
    switch (rule) {
    case VxRestrict: return "VxRestrict";
    case VxCascade: return "VxCascade";
    case VxNullify: return "VxNullify";
    default: return "VxIgnore";
    }
}

void printDescriptor(const NBwClDesc& desc)
{
    std::printf("%s  class id %d", desc.getName().c_str(), desc.getClassId());
    if (!desc.getTable().empty()) std::printf("  table %s", desc.getTable().c_str());
    if (desc.getParent()) std::printf("  parent %s", desc.getParent()->getName().c_str());
    std::printf("\n  key count %d, lock mode %d %s, subsidiary mode %d, optimistic count index %d\n",
                desc.getKeyCount(), desc.getLockMode(), lockModeName(desc.getLockMode()), desc.getSubsidiaryMode(),
                desc.getOptimisticCountIndex());
    for (std::int32_t i = 0; i < desc.getAttrCount(); ++i) {
        const SPtr<NBwAttrInfo> attr = desc.getAttrInfo(i);
        std::string domain = attr->getDomain()->name;
        std::string notes;
        if (attr->isKey()) notes += " key";
        if (i < desc.getInheritedAttrCount()) notes += " (inherited)";
        if (!notes.empty() && domain.size() < 12) domain.resize(12, ' ');
        std::printf("  %2d  id 0x%08x  %-18s %s%s\n", i, static_cast<unsigned>(desc.makeAttrId(i)),
                    attr->getName().c_str(), domain.c_str(), notes.c_str());
    }
    for (std::int32_t i = 0; i < desc.getRefCount(); ++i) {
        const SPtr<NBwRefDesc> ref = desc.getRefDesc(i);
        std::string pairs;
        for (std::int32_t p = 0; p < ref->getPairCount(); ++p) {
            if (!pairs.empty()) pairs += ", ";
            pairs += ref->getRefSrcAttrName(p) + " -> " + ref->getRefDstAttrName(p);
        }
        std::printf("  ref %d  %-10s -> %-10s %s%s, check %d %s, delete %d %s (%s)\n", i, ref->getName().c_str(),
                    ref->getTargetName().c_str(), ref->isContainer() ? "container" : "simple",
                    ref->isEmbedded() ? ", embedded" : "", ref->getRefCheck(), refCheckName(ref->getRefCheck()),
                    ref->getDeleteRule(), deleteRuleCodeName(ref->getDeleteRule()), pairs.c_str());
    }
}

// Parses a built-in dictionary from its resource, as the first session does.
bool loadBuiltIn(int id, const char* title)
{
    NDdManager& manager = NDdManager::instance();
    const auto resource = qyx::platform::findResource("DICTIONARIES", id);
    if (!resource) {
        std::fprintf(stderr, "orders: %s: Resource not found\n", title);
        return false;
    }
    manager.clearMessages();
    if (!manager.parseBuffer(resource->data(), resource->size())) {
        std::fprintf(stderr, "orders: %s does not compile:\n", title);
        printListing(manager.getMessages());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DICTIONARY...\n", argv[0]);
        return 2;
    }
    // The trace reads its settings from the registry when the library is
    // attached, as the object server's module start will do.
    NBaTrace::processAttach(1, 1);
    ddLibMain(1);
    NDdManager& manager = NDdManager::instance();
    if (!loadBuiltIn(133, "Domains") || !loadBuiltIn(134, "Defintions")) return 1;
    NBwDomain::createPrimitiveDomains();
    const std::int32_t builtInClasses = manager.getRoot()->getClasses().getCount();
    const std::int32_t builtInDomains = manager.getRoot()->getDomains().getCount();
    bool compiled = true;
    for (int i = 1; i < argc; ++i) {
        manager.clearMessages();
        if (!manager.parseFile(argv[i], 0)) {
            std::fprintf(stderr, "orders: %s does not compile:\n", argv[i]);
            printListing(manager.getMessages());
            compiled = false;
        }
    }
    if (compiled) {
        const NDdRootRef& root = manager.getRoot();
        const NDdQyxIter classes = root->getClasses();
        std::printf("Compiled %d dictionary file(s): %d classes, %d domains.\n\n", argc - 1,
                    classes.getCount() - builtInClasses, root->getDomains().getCount() - builtInDomains);
        for (int i = builtInClasses; i < classes.getCount(); ++i) {
            const NDdQyxRef cls = classes.getAt(i);
            if (i > builtInClasses) std::printf("\n");
            printClass(*cls.get());
        }

        std::printf("\nClass descriptors:\n");
        ExampleSession session;
        currentSession = &session;
        for (int i = builtInClasses; i < classes.getCount() && compiled; ++i) {
            std::printf("\n");
            try {
                printDescriptor(*session.pool.getClassDescriptor(classes.getAt(i)->getName()));
            } catch (const NBaException& e) {
                std::fprintf(stderr, "orders: no descriptor of %s: message %d\n", classes.getAt(i)->getName().c_str(),
                             e.errorCode);
                compiled = false;
            }
        }
        if (compiled) {
            std::printf("\nQueries:\n");
            session.connected = true;
            try {
                printQueries(session);
            } catch (const NBaException& e) {
                std::fprintf(stderr, "orders: query texts failed: message %d\n", e.errorCode);
                compiled = false;
            }
        }
        if (compiled) compiled = runOnDatabase(session);
        currentSession = nullptr;
    }
    NBwClassData::releaseStatics();
    NBwClDesc::releaseStatics();
    NBwDomain::clearDomainMap();
    cleanupStdProperties();
    ddLibMain(0);
    NBaTrace::processAttach(0, 1);
    return compiled ? 0 : 1;
}
