// A container of 100,000 rows walked through the object server, as its
// clients walk it, beside plain ODBC, on SQLite and, when QYX_TEST_PG names a
// server, on PostgreSQL. The server is registered into the run's registry
// folder and its session made by ProgID; each walk reads two attributes of
// every object with getAttribute:
// - early: firstObject and nextObject through IVxDataContainer;
// - enum: the enumerator's Next in blocks of 32;
// - late: firstObject, nextObject and getAttribute through IDispatch by
//   DISPID;
// - raw: one plain SELECT of the same columns bound over rowsets of 32,
//   reading the same two columns.
// Each walk starts from a new container on purged pools. At the end the
// ratio of each walk to the plain SELECT is printed for each database.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/loader.h"
#include "automation/variant.h"
#include "database_bench.h"
#include "module_registration.h"
#include "server/interfaces.h"

namespace {

using namespace qyx::bench;
using namespace qyx::server;

constexpr int rowsetSize = 32;

// The client's reference on an interface.
template <class I>
class Held {
public:
    Held() = default;
    explicit Held(I* taken) : pointer(taken) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }
    void reset(I* taken = nullptr)
    {
        if (pointer != nullptr) pointer->Release();
        pointer = taken;
    }
    I** out()
    {
        reset();
        return &pointer;
    }
    I* get() const { return pointer; }
    I* operator->() const { return pointer; }

private:
    I* pointer = nullptr;
};

class Text {
public:
    explicit Text(const std::string& value) : bstr(bstrFromUtf8(value)) {}
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() { SysFreeString(bstr); }
    BSTR bstr;
};

// A session made by ProgID, connected to the database, with the seed
// language; the first one adds the benchmark's dictionary to the server.
class ServerSession {
public:
    ServerSession(const Database& database, const std::string& dictionaryFile)
    {
        if (CoCreateInstance("VxSession", nullptr, IID_IVxSession, reinterpret_cast<void**>(session.out())) != S_OK)
            return;
        const Text none(""), connectString(database.connectString), company("000"), file(dictionaryFile);
        if (session->put_DataSource(none.bstr) != S_OK ||
            session->put_DatabaseConnectionString(connectString.bstr) != S_OK ||
            session->put_CompanyId(company.bstr) != S_OK || session->connectToDatabase() != S_OK)
            return;
        // The dictionary is the server's, for the process.
        static bool dictionaryAdded = false;
        if (!dictionaryAdded && session->addDictionary(file.bstr) != S_OK) return;
        dictionaryAdded = true;
        VARIANT language;
        VariantInit(&language);
        language.vt = VT_BSTR;
        language.bstrVal = bstrFromUtf8("en");
        const HRESULT hr = session->put_languageArray(language);
        VariantClear(&language);
        ok = hr == S_OK;
    }

    // A new container of every row, the pools purged first.
    IVxDataContainer* freshContainer()
    {
        if (session->purge() != S_OK) return nullptr;
        const Text className("BenchItem"), query("");
        IVxDataContainer* made = nullptr;
        if (session->getContainer(className.bstr, &made) != S_OK) return nullptr;
        VARIANT missing;
        VariantInit(&missing);
        setMissingArgument(&missing);
        if (made->select(query.bstr, missing, missing) != S_OK) {
            made->Release();
            return nullptr;
        }
        return made;
    }

    Held<IVxSession> session;
    bool ok = false;
};

// The two attributes of a data object, early-bound.
bool readEarly(IVxDataObject& object, BSTR name, BSTR amount, long long& sum)
{
    VARIANT value;
    VariantInit(&value);
    if (object.getAttribute(name, &value) != S_OK || value.vt != VT_BSTR) return false;
    sum += SysStringLen(value.bstrVal);
    VariantClear(&value);
    if (object.getAttribute(amount, &value) != S_OK || value.vt != VT_I4) return false;
    sum += value.lVal;
    return true;
}

// One walk of a fresh container; the walk answers the rows it read, or -1.
template <class Walk>
void measure(benchmark::State& state, const Database& database, const std::string& dictionaryFile,
             const std::string& name, Walk&& walk)
{
    ServerSession client(database, dictionaryFile);
    if (!client.ok) {
        state.SkipWithError("the session did not connect");
        return;
    }
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        Held<IVxDataContainer> container(client.freshContainer());
        state.ResumeTiming();
        if (container.get() == nullptr) {
            state.SkipWithError("no container");
            break;
        }
        watch.start();
        const int rows = walk(*container.get());
        watch.stop();
        if (rows != benchItemCount) {
            state.SkipWithError("the walk did not deliver every row");
            break;
        }
    }
    record(state, name + "/" + database.name, watch);
}

int walkEarly(IVxDataContainer& container)
{
    const Text name("name"), amount("amount");
    long long sum = 0;
    int rows = 0;
    Held<IVxDataObject> object;
    if (container.firstObject(object.out()) != S_OK) return -1;
    while (object.get() != nullptr) {
        if (!readEarly(*object.get(), name.bstr, amount.bstr, sum)) return -1;
        ++rows;
        if (container.nextObject(object.out()) != S_OK) return -1;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

int walkEnumerator(IVxDataContainer& container)
{
    const Text name("name"), amount("amount");
    long long sum = 0;
    int rows = 0;
    Held<IUnknown> unknown;
    if (container._NewEnum(unknown.out()) != S_OK) return -1;
    Held<IEnumVARIANT> walk;
    if (unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(walk.out())) != S_OK) return -1;
    std::array<VARIANT, rowsetSize> values{};
    for (;;) {
        ULONG fetched = 0;
        const HRESULT hr = walk->Next(rowsetSize, values.data(), &fetched);
        if (FAILED(hr)) return -1;
        for (ULONG k = 0; k < fetched; ++k) {
            Held<IVxDataObject> object;
            if (values[k].vt != VT_DISPATCH ||
                values[k].pdispVal->QueryInterface(IID_IVxDataObject, reinterpret_cast<void**>(object.out())) != S_OK ||
                !readEarly(*object.get(), name.bstr, amount.bstr, sum))
                return -1;
            VariantClear(&values[k]);
            ++rows;
        }
        if (hr == S_FALSE) break;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

// A member called through IDispatch by its DISPID.
HRESULT invoke(IDispatch& object, DISPID id, VARIANT* argument, VARIANT* result)
{
    DISPPARAMS params{argument, nullptr, argument != nullptr ? 1u : 0u, 0};
    return object.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

DISPID dispidOf(IDispatch& object, const char* member)
{
    BSTR name = bstrFromUtf8(member);
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = object.GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
    SysFreeString(name);
    return hr == S_OK ? id : DISPID_UNKNOWN;
}

int walkLate(IVxDataContainer& typed)
{
    IDispatch& container = typed;
    const DISPID first = dispidOf(container, "firstObject");
    const DISPID next = dispidOf(container, "nextObject");
    if (first == DISPID_UNKNOWN || next == DISPID_UNKNOWN) return -1;
    DISPID getAttribute = DISPID_UNKNOWN;
    VARIANT name;
    VARIANT amount;
    VariantInit(&name);
    VariantInit(&amount);
    name.vt = VT_BSTR;
    name.bstrVal = bstrFromUtf8("name");
    amount.vt = VT_BSTR;
    amount.bstrVal = bstrFromUtf8("amount");
    long long sum = 0;
    int rows = 0;
    VARIANT object;
    VariantInit(&object);
    HRESULT hr = invoke(container, first, nullptr, &object);
    while (hr == S_OK && object.vt == VT_DISPATCH && object.pdispVal != nullptr) {
        IDispatch& data = *object.pdispVal;
        if (getAttribute == DISPID_UNKNOWN) getAttribute = dispidOf(data, "getAttribute");
        VARIANT value;
        VariantInit(&value);
        hr = invoke(data, getAttribute, &name, &value);
        if (hr != S_OK || value.vt != VT_BSTR) break;
        sum += SysStringLen(value.bstrVal);
        VariantClear(&value);
        hr = invoke(data, getAttribute, &amount, &value);
        if (hr != S_OK || value.vt != VT_I4) break;
        sum += value.lVal;
        ++rows;
        VariantClear(&object);
        hr = invoke(container, next, nullptr, &object);
    }
    const bool ended = hr == S_OK && (object.vt == VT_EMPTY || (object.vt == VT_DISPATCH && object.pdispVal == nullptr));
    VariantClear(&object);
    VariantClear(&name);
    VariantClear(&amount);
    benchmark::DoNotOptimize(sum);
    return ended ? rows : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    DatabaseRun run("server_container", benchItemDictionary);
    run.prepare(benchItemStatements);
    if (!run.isReady()) return 1;
    const std::string dictionaryFile = (run.getFolder() / "bench.dd").string();
    std::ofstream(dictionaryFile) << benchItemDictionary;
    if (!registerServerModule(QYX_SERVER_LIBRARY)) {
        std::fprintf(stderr, "the object server could not be registered\n");
        return 1;
    }
    const std::vector<Database>& databases = run.getDatabases();

    struct Way {
        const char* name;
        int (*walk)(IVxDataContainer&);
        const char* description;
    };
    const Way ways[] = {
        {"early", walkEarly, "early-bound nextObject"},
        {"enum", walkEnumerator, "Next in blocks of 32"},
        {"late", walkLate, "late-bound nextObject by DISPID"},
    };
    std::vector<Measured> measured;
    for (const Way& way : ways)
        measured.push_back({way.name,
                            [&dictionaryFile, &way](benchmark::State& state, const Database& database) {
                                measure(state, database, dictionaryFile, way.name, way.walk);
                            },
                            benchmark::kMillisecond, 3});
    measured.push_back(plainBenchItemSide());
    registerPerDatabase(databases, measured);
    runRegistered();

    for (const Database& database : databases) {
        for (const Way& way : ways) {
            if (const double ratio = ratioOf(way.name, "raw", database); ratio > 0)
                std::printf("%s: %s over %d rows, two getAttribute each, takes %.1f times the plain SELECT\n",
                            database.name.c_str(), way.description, benchItemCount, ratio);
        }
    }
    CoFreeUnusedLibraries();
    return 0;
}
