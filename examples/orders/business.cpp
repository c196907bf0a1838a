#include "business.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/variant.h"
#include "foundation/session_link.h"
#include "foundation/exception.h"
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

// A new order of customer 2 with two lines, stored, read back, updated and
// deleted through business objects under the master; then a change and a
// delete of the seeded order 3 cancelled.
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
        confirmMaster(core);
    }
    printStoredRow(core, order->getKey());
    for (const SPtr<NBwClass>& line : lines) printStoredRow(core, line->getKey());

    std::printf("\nThe order shipped, its optimistic count counted up:\n");
    order->setMaster();
    set(core, *order, "state", "S");
    printObject("updated", *order);
    confirmMaster(core);
    printStoredRow(core, order->getKey());

    std::printf("\nThe order deleted with its lines:\n");
    for (const SPtr<NBwClass>& line : lines) {
        line->setMaster();
        line->deleteObject();
        printObject("deleted", *line);
    }
    order->setMaster();
    order->deleteObject();
    printObject("deleted", *order);
    confirmMaster(core);
    printStoredRow(core, order->getKey());
    for (const SPtr<NBwClass>& line : lines) printStoredRow(core, line->getKey());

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
// a second select of the same query finds the container in the pool.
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
        printCompanyTexts(*first);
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

// A session as a client makes one: by ProgID, its connection texts set,
// connected, asked for its id, released.
void connectSession(const std::string& connectString)
{
    Held<IVxSession> session;
    check(CoCreateInstance("VxSession", nullptr, IID_IVxSession, session.out()), "creating VxSession");
    BSTR type = nullptr;
    check(session->get_ObjectType(&type), "ObjectType");
    std::printf("  %s created by ProgID\n", takeText(type).c_str());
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
