// What the business layer costs beside the object server alone, on the same
// values, on SQLite and, when QYX_TEST_PG names a server, on PostgreSQL; the
// example's tables (empty at the start of each side) and dictionary, with
// tracing and assertions off and no form registered:
// - lines: N new order lines, N 1,000 and 10,000, in new orders of 500
//   lines each (a line's position is at most 999). The layer's side takes
//   an order master and its lines base as a member: per order newObject,
//   setAttribute and insert on the master, then per line newObject,
//   setAttribute of position, article, quantity and price, and insert, and
//   at the end the master's confirm. The object server's side makes the same objects
//   through IVxSession.getObject, IVxDataObject.setAttribute and insert and
//   confirms them with IVxSession.confirm, early-bound. Keys are set as
//   values on both sides, so no next-key query is timed.
// - customers: N new customers, N 1,000, each the current object of a
//   member base of its own, confirmed through one master, beside the same
//   objects confirmed through the session.
// Only the work from the first new object to the end of the confirm is
// timed; the rows are counted after each iteration. At the end each ratio,
// layer over object server, is printed for each database.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/variant.h"
#include "bizlayer/application.h"
#include "bizlayer/application_call.h"
#include "bizlayer/interfaces.h"
#include "bizlayer/layer.h"
#include "bizlayer/runtime_error.h"
#include "bizlayer/utilities.h"
#include "business_objects.h"
#include "database_bench.h"
#include "module_registration.h"
#include "server/interfaces.h"

namespace {

using namespace qyx::bench;
using namespace qyx::bizlayer;
using qyx::server::IVxDataObject;
using qyx::server::IVxSession;
using qyx::server::IID_IVxSession;

constexpr int lineCounts[] = {1000, 10000};
constexpr int customerCount = 1000;
constexpr int linesPerOrder = 500;

std::string fileText(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The statements of a script, without its comment lines; the seed rows'
// INSERTs are left out when asked.
std::vector<std::string> statementsOf(const char* path, bool withInserts)
{
    std::vector<std::string> statements;
    std::stringstream lines(fileText(path));
    std::string statement;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("--", 0) == 0) continue;
        statement += line + "\n";
        const std::size_t end = line.find_last_not_of(" \t\r");
        if (end == std::string::npos || line[end] != ';') continue;
        statement.erase(statement.rfind(';'));
        const std::size_t first = statement.find_first_not_of(" \t\r\n");
        if (withInserts || first == std::string::npos || statement.compare(first, 6, "INSERT") != 0)
            statements.push_back(statement);
        statement.clear();
    }
    return statements;
}

std::vector<std::string> tablesOf(NFwScriptDialect dialect)
{
    std::vector<std::string> statements =
        statementsOf(dialect == NFwScriptDialect::SQLite ? QYX_ORDERS_SQLITE : QYX_ORDERS_POSTGRESQL, false);
    for (std::string& s : statementsOf(QYX_BIZLAYER_MESSAGES, true)) statements.push_back(std::move(s));
    return statements;
}

// The first column of the query's first row as a number; -1 on failure.
long countOf(RawLink& link, const std::string& query)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, link.dbc, &stmt);
    long value = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(query.c_str())), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLINTEGER number = 0;
        SQLLEN length = 0;
        if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &number, 0, &length))) value = number;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLEndTran(SQL_HANDLE_DBC, link.dbc, SQL_COMMIT);
    return value;
}

// Empties the tables but for what the new orders refer to: their customer
// and the three articles of their lines.
bool emptyTables(RawLink& link)
{
    for (const char* table : {"orderline", "orders", "address", "customer", "article"})
        if (!link.exec(std::string("DELETE FROM ") + table)) return false;
    if (!link.exec("INSERT INTO customer (id, classid, customer_no, name, blocked, optimisticcount) "
                   "VALUES (1, 'Customer', 'C0000001', 'Buyer', '0', 1)"))
        return false;
    for (int article = 1; article <= 3; ++article)
        if (!link.exec("INSERT INTO article (id, classid, name, price, active) VALUES (" + std::to_string(article) +
                       ", 'Article', 'Article " + std::to_string(article) + "', '10.00', '1')"))
            return false;
    return true;
}

// A session of the object server made by ProgID and connected; the first
// one adds the example's dictionary to the server.
class ServerSession {
public:
    explicit ServerSession(const Database& database)
    {
        if (CoCreateInstance("VxSession", nullptr, IID_IVxSession, reinterpret_cast<void**>(session.out())) != S_OK)
            return;
        BSTR none = bstrFromUtf8("");
        BSTR connectString = bstrFromUtf8(database.connectString);
        BSTR company = bstrFromUtf8("000");
        BSTR file = bstrFromUtf8(QYX_ORDERS_DICTIONARY);
        static bool dictionaryAdded = false;
        bool connected = session->put_DataSource(none) == S_OK &&
                         session->put_DatabaseConnectionString(connectString) == S_OK &&
                         session->put_CompanyId(company) == S_OK && session->connectToDatabase() == S_OK &&
                         (dictionaryAdded || session->addDictionary(file) == S_OK);
        SysFreeString(none);
        SysFreeString(connectString);
        SysFreeString(company);
        SysFreeString(file);
        if (!connected) return;
        dictionaryAdded = true;
        VARIANT language;
        VariantInit(&language);
        language.vt = VT_BSTR;
        language.bstrVal = bstrFromUtf8("en");
        ok = session->put_languageArray(language) == S_OK;
        VariantClear(&language);
    }

    ObjectRef<IVxSession> session;
    bool ok = false;
};

// The application object of the layer on a session of its own.
class LayerSession {
public:
    explicit LayerSession(const Database& database) : server(database)
    {
        if (!server.ok) return;
        BmAppServerClass appServer;
        appServer.AddRef();
        if (appServer.getBmApp(app.out()) != S_OK || !app) return;
        ok = app->putref_theBdSession(server.session.get()) == S_OK;
    }
    ~LayerSession()
    {
        if (app) app->putref_theBdSession(nullptr);
    }

    ServerSession server;
    ObjectRef<BmApp> app;
    bool ok = false;
};

// Keys never used before in the run: the pools keep the confirmed objects.
std::int32_t nextOrderId = 1;
std::int32_t nextCustomerId = 2;

struct Line {
    std::int32_t position, article, quantity;
    const char* price;
};
Line lineAt(int i) { return {i % linesPerOrder + 1, i % 3 + 1, i % 7 + 1, i % 2 == 0 ? "39.90" : "7.50"}; }
// The values of an order and a customer besides their keys.
const char* const orderDate = "2026-12-01";

// A failing step ends the side with the step's text and number.
void mustAt(HRESULT hr, const char* step)
{
    if (FAILED(hr)) throw std::runtime_error(std::string(step) + ": " + std::to_string(errorNumberOf(hr) & 0xFFFF));
}
#define must(call) mustAt((call), #call)

void set(BmBase& base, const char* name, const VARIANT& value)
{
    TextArgument attribute(name);
    must(base.setAttribute(attribute.address(), value, VariantValue::missing().get()));
}

// The bases of one iteration: they go after it, untimed.
template <class... Business>
void release(ObjectRef<Business>&... business)
{
    std::vector<ObjectRef<BmBase>> bases{ObjectRef<BmBase>::share(business->base())...};
    (business.reset(), ...);
    for (auto& base : bases) {
        VARIANT_BOOL removed = VARIANT_FALSE;
        base->cleanup(&removed);
    }
}

template <class Business>
ObjectRef<Business> topNode(BmApp& app)
{
    ObjectRef<Business> made = Business::make(app);
    IDispatch* application = &app;
    VARIANT_BOOL done = VARIANT_FALSE;
    must(made->init(&application, VariantValue::missing().get(), VariantValue::missing().get(), &done));
    return made;
}

ObjectRef<orders::OrderLine> linesOf(BmApp& app, IVxSession& session, orders::Order& order)
{
    BSTR className = bstrFromUtf8("Order");
    ObjectRef<IDispatch> descriptor;
    const HRESULT got = session.getDescriptor(className, reinterpret_cast<qyx::server::IVxDataDescriptor**>(descriptor.out()));
    SysFreeString(className);
    must(got);
    VariantValue name = VariantValue::text("lines");
    VariantValue referenced = VariantValue::text("");
    const VariantValue reference = callApplication(
        descriptor.get(), "getRefDescrRefClass", {CallArgument::byValue(name.get()), CallArgument::byReference(referenced.get())});
    ObjectRef<orders::OrderLine> lines = orders::OrderLine::make(app);
    IDispatch* parent = static_cast<orders::OrdersBusiness*>(&order);
    VARIANT_BOOL done = VARIANT_FALSE;
    must(lines->init(&parent, reference.get(), VariantValue::missing().get(), &done));
    IDispatch* child = lines->base();
    TextArgument childName("lines");
    must(order.base()->addChild(&child, childName.address(), &done));
    return lines;
}

// The layer's side of the lines: the rows stored, or -1.
long layerLines(benchmark::State& state, const Database& database, int count, Stopwatch& watch)
{
    LayerSession layer(database);
    RawLink link(database.connectString);
    if (!layer.ok || !link.ok || !emptyTables(link)) return -1;
    long stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ObjectRef<orders::Order> order = topNode<orders::Order>(*layer.app);
        ObjectRef<orders::OrderLine> lines = linesOf(*layer.app, *layer.server.session, *order);
        BmBase& o = *order->base();
        BmBase& l = *lines->base();
        must(o.beginTransaction());
        IDispatch* joining = static_cast<orders::OrdersBusiness*>(lines.get());
        must(o.addToTransaction(&joining));
        const std::int32_t firstOrder = nextOrderId;
        nextOrderId += (count + linesPerOrder - 1) / linesPerOrder;
        state.ResumeTiming();
        watch.start();
        VARIANT_BOOL made = VARIANT_FALSE;
        for (int i = 0; i < count; ++i) {
            if (i % linesPerOrder == 0) {
                must(o.newObject(VariantValue::missing().get(), &made));
                set(o, "id", VariantValue::number(firstOrder + i / linesPerOrder).get());
                set(o, "customer", VariantValue::number(1).get());
                set(o, "date", VariantValue::text(orderDate).get());
                set(o, "state", VariantValue::text("O").get());
                must(o.insert());
            }
            const Line line = lineAt(i);
            must(l.newObject(VariantValue::missing().get(), &made));
            set(l, "position", VariantValue::number(line.position).get());
            set(l, "article", VariantValue::number(line.article).get());
            set(l, "quantity", VariantValue::number(line.quantity).get());
            set(l, "price", VariantValue::text(line.price).get());
            must(l.insert());
        }
        VARIANT_BOOL confirmed = VARIANT_FALSE;
        must(o.confirm(&confirmed));
        watch.stop();
        state.PauseTiming();
        const long rows =
            countOf(link, "SELECT count(*) FROM orderline WHERE order_id >= " + std::to_string(firstOrder));
        release(lines, order);
        state.ResumeTiming();
        if (!confirmed || rows != count) {
            std::fprintf(stderr, "the layer's confirm answered %s, %ld lines stored\n", confirmed ? "True" : "False",
                         rows);
            return -1;
        }
        stored += rows;
    }
    return stored;
}

// A data object of the class through the session, its attributes set
// early-bound.
ObjectRef<IVxDataObject> newDataObject(IVxSession& session, BSTR className)
{
    ObjectRef<IVxDataObject> object;
    must(session.getObject(className, object.out()));
    return object;
}

void setEarly(IVxDataObject& object, BSTR name, const VARIANT& value)
{
    VARIANT_BOOL changed = VARIANT_FALSE;
    must(object.setAttribute(name, value, &changed));
}

// The names of the attributes the object server's side sets, made once.
struct Names {
    Names()
    {
        for (const char* name : {"Order", "OrderLine", "Customer", "id", "customer", "orderId", "position", "article",
                                 "quantity", "price", "number", "name", "date", "state", "blocked"})
            texts.push_back(bstrFromUtf8(name));
    }
    ~Names()
    {
        for (BSTR text : texts) SysFreeString(text);
    }
    BSTR operator[](std::size_t i) const { return texts[i]; }
    std::vector<BSTR> texts;
};
enum Name { theOrder, theOrderLine, theCustomer, theId, theCustomerAttr, theOrderId, thePosition, theArticle, theQuantity, thePrice, theNumber, theName, theDate, theState, theBlocked };

constexpr std::int32_t peerMaster = 7;

// The object server's side of the lines: the rows stored, or -1.
long serverLines(benchmark::State& state, const Database& database, int count, Stopwatch& watch)
{
    ServerSession client(database);
    RawLink link(database.connectString);
    if (!client.ok || !link.ok || !emptyTables(link)) return -1;
    IVxSession& session = *client.session;
    const Names names;
    long stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        must(session.startBwSession(peerMaster, 1));
        const std::int32_t firstOrder = nextOrderId;
        nextOrderId += (count + linesPerOrder - 1) / linesPerOrder;
        state.ResumeTiming();
        watch.start();
        for (int i = 0; i < count; ++i) {
            const std::int32_t key = firstOrder + i / linesPerOrder;
            if (i % linesPerOrder == 0) {
                const ObjectRef<IVxDataObject> o = newDataObject(session, names[theOrder]);
                setEarly(*o, names[theId], VariantValue::number(key).get());
                setEarly(*o, names[theCustomerAttr], VariantValue::number(1).get());
                setEarly(*o, names[theDate], VariantValue::text(orderDate).get());
                setEarly(*o, names[theState], VariantValue::text("O").get());
                must(o->insert());
            }
            const Line line = lineAt(i);
            const ObjectRef<IVxDataObject> l = newDataObject(session, names[theOrderLine]);
            setEarly(*l, names[theOrderId], VariantValue::number(key).get());
            setEarly(*l, names[thePosition], VariantValue::number(line.position).get());
            setEarly(*l, names[theArticle], VariantValue::number(line.article).get());
            setEarly(*l, names[theQuantity], VariantValue::number(line.quantity).get());
            setEarly(*l, names[thePrice], VariantValue::text(line.price).get());
            must(l->insert());
        }
        VARIANT_BOOL changed = VARIANT_FALSE;
        must(session.confirm(peerMaster, &changed));
        watch.stop();
        state.PauseTiming();
        const long rows =
            countOf(link, "SELECT count(*) FROM orderline WHERE order_id >= " + std::to_string(firstOrder));
        state.ResumeTiming();
        if (rows != count) return -1;
        stored += rows;
    }
    return stored;
}

std::string customerNumber(std::int32_t key)
{
    char text[16];
    std::snprintf(text, sizeof text, "C%07d", key);
    return text;
}

// The layer's side of the customers: the rows stored, or -1.
long layerCustomers(benchmark::State& state, const Database& database, int count, Stopwatch& watch)
{
    LayerSession layer(database);
    RawLink link(database.connectString);
    if (!layer.ok || !link.ok || !emptyTables(link)) return -1;
    long stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ObjectRef<orders::Customer> master = topNode<orders::Customer>(*layer.app);
        std::vector<ObjectRef<orders::Customer>> members;
        members.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) members.push_back(topNode<orders::Customer>(*layer.app));
        const std::int32_t first = nextCustomerId;
        nextCustomerId += count;
        state.ResumeTiming();
        watch.start();
        BmBase& m = *master->base();
        must(m.beginTransaction());
        for (int i = 0; i < count; ++i) {
            orders::Customer& member = *members[static_cast<std::size_t>(i)];
            IDispatch* joining = static_cast<orders::OrdersBusiness*>(&member);
            must(m.addToTransaction(&joining));
            BmBase& base = *member.base();
            VARIANT_BOOL made = VARIANT_FALSE;
            must(base.newObject(VariantValue::missing().get(), &made));
            const std::int32_t key = first + i;
            set(base, "id", VariantValue::number(key).get());
            set(base, "number", VariantValue::text(customerNumber(key)).get());
            set(base, "name", VariantValue::text("Customer " + std::to_string(key)).get());
            set(base, "blocked", VariantValue::boolean(false).get());
            must(base.insert());
        }
        VARIANT_BOOL confirmed = VARIANT_FALSE;
        must(m.confirm(&confirmed));
        watch.stop();
        state.PauseTiming();
        const long rows = countOf(link, "SELECT count(*) FROM customer WHERE id >= " + std::to_string(first));
        for (auto& member : members) release(member);
        release(master);
        state.ResumeTiming();
        if (!confirmed || rows != count) return -1;
        stored += rows;
    }
    return stored;
}

// The object server's side of the customers: the rows stored, or -1.
long serverCustomers(benchmark::State& state, const Database& database, int count, Stopwatch& watch)
{
    ServerSession client(database);
    RawLink link(database.connectString);
    if (!client.ok || !link.ok || !emptyTables(link)) return -1;
    IVxSession& session = *client.session;
    const Names names;
    long stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        must(session.startBwSession(peerMaster, 1));
        const std::int32_t first = nextCustomerId;
        nextCustomerId += count;
        state.ResumeTiming();
        watch.start();
        for (int i = 0; i < count; ++i) {
            const std::int32_t key = first + i;
            const ObjectRef<IVxDataObject> c = newDataObject(session, names[theCustomer]);
            setEarly(*c, names[theId], VariantValue::number(key).get());
            setEarly(*c, names[theNumber], VariantValue::text(customerNumber(key)).get());
            setEarly(*c, names[theName], VariantValue::text("Customer " + std::to_string(key)).get());
            setEarly(*c, names[theBlocked], VariantValue::boolean(false).get());
            must(c->insert());
        }
        VARIANT_BOOL changed = VARIANT_FALSE;
        must(session.confirm(peerMaster, &changed));
        watch.stop();
        state.PauseTiming();
        const long rows = countOf(link, "SELECT count(*) FROM customer WHERE id >= " + std::to_string(first));
        state.ResumeTiming();
        if (rows != count) return -1;
        stored += rows;
    }
    return stored;
}

using Side = long (*)(benchmark::State&, const Database&, int, Stopwatch&);

Measured measuredSide(const std::string& name, Side side, int count, int iterations)
{
    return {name,
            [name, side, count](benchmark::State& state, const Database& database) {
                Stopwatch watch;
                long stored = -1;
                try {
                    stored = side(state, database, count, watch);
                } catch (const RuntimeError& e) {
                    std::fprintf(stderr, "%s/%s: error %d: %s\n", name.c_str(), database.name.c_str(), e.number(),
                                 e.description().c_str());
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s/%s: %s\n", name.c_str(), database.name.c_str(), e.what());
                }
                if (stored < 0) {
                    state.SkipWithError("a step failed or the rows were not all stored");
                    return;
                }
                state.counters["rows"] = static_cast<double>(stored);
                recordBestLap(name + "/" + database.name, watch);
            },
            benchmark::kMillisecond, iterations};
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string dictionary = fileText(QYX_ORDERS_DICTIONARY);
    DatabaseRun run("business_confirm", dictionary.c_str());
    run.prepare(tablesOf);
    if (!run.isReady() || run.getDatabases().empty()) return 1;
    if (!registerServerModule(QYX_SERVER_LIBRARY)) {
        std::fprintf(stderr, "the object server could not be registered\n");
        return 1;
    }
    // Tracing and assertions off, as a production run has them.
    layerState().asserting = false;
    layerState().globalHaveToTrace = false;

    std::vector<Measured> measured;
    for (int count : lineCounts) {
        const std::string n = std::to_string(count);
        const int iterations = count >= 10000 ? 1 : 3;
        measured.push_back(measuredSide("layer-lines-" + n, layerLines, count, iterations));
        measured.push_back(measuredSide("server-lines-" + n, serverLines, count, iterations));
    }
    const std::string customers = std::to_string(customerCount);
    measured.push_back(measuredSide("layer-customers-" + customers, layerCustomers, customerCount, 3));
    measured.push_back(measuredSide("server-customers-" + customers, serverCustomers, customerCount, 3));
    registerPerDatabase(run.getDatabases(), measured);
    runRegistered();

    for (const Database& database : run.getDatabases()) {
        for (int count : lineCounts) {
            const std::string n = std::to_string(count);
            if (const double ratio = ratioOf("layer-lines-" + n, "server-lines-" + n, database); ratio > 0)
                std::printf("%s: %d new order lines, in orders of %d, through the layer take %.2f times the object server alone\n",
                            database.name.c_str(), count, linesPerOrder, ratio);
        }
        if (const double ratio = ratioOf("layer-customers-" + customers, "server-customers-" + customers, database);
            ratio > 0)
            std::printf("%s: %d new customers, each in a member base of one master, take %.2f times the object "
                        "server alone\n",
                        database.name.c_str(), customerCount, ratio);
    }
    CoFreeUnusedLibraries();
    return 0;
}
