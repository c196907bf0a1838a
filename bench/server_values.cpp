// Attribute values read out of a container of 100,000 rows of three columns
// without a data object per row, beside plain ODBC, on SQLite and, when
// QYX_TEST_PG names a server, on PostgreSQL:
// - grid: getAttributeGrid of id, name and amount in windows of 1,000 rows,
//   early-bound and late-bound (by DISPID);
// - array: getAttributeArray of the name in the same windows, early-bound;
// - sum: getSum of the amount, early-bound;
// - raw: one plain SELECT of the three columns bound over rowsets of 32,
//   reading every row and adding the amounts.
// Each read starts from a new container on purged pools; the container is
// called on a session of the server's static library. At the end the ratio
// of each read to the plain SELECT is printed for each database.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "automation/bstr.h"
#include "automation/safearray.h"
#include "automation/variant.h"
#include "database_bench.h"
#include "server_bench.h"
#include "server/module.h"
#include "server/session_object.h"

namespace {

using namespace qyx::bench;
using namespace qyx::server;

constexpr std::int32_t windowRows = 1000;
// The sum of the amounts id % 1000 over the ids 1 to 100,000.
constexpr double amountTotal = 100.0 * (999.0 * 1000.0 / 2.0);

BSTR newText(const std::string& text) { return bstrFromUtf8(text); }

// A session of the static library connected to the database, released at
// the end.
class SessionOn {
public:
    explicit SessionOn(const Database& database) : session(new VxSession)
    {
        BSTR none = newText("");
        BSTR connect = newText(database.connectString);
        BSTR company = newText("000");
        ok = session->put_DataSource(none) == S_OK && session->put_DatabaseConnectionString(connect) == S_OK &&
             session->put_CompanyId(company) == S_OK && session->connectToDatabase() == S_OK;
        SysFreeString(company);
        SysFreeString(connect);
        SysFreeString(none);
    }
    SessionOn(const SessionOn&) = delete;
    SessionOn& operator=(const SessionOn&) = delete;
    ~SessionOn() { session->Release(); }

    // A new container of every row by key, the pools purged first.
    IVxDataContainer* freshContainer()
    {
        if (session->purge() != S_OK) return nullptr;
        BSTR className = newText("BenchItem");
        BSTR query = newText("ORDER BY id");
        IVxDataContainer* made = nullptr;
        HRESULT hr = session->getContainer(className, &made);
        if (hr == S_OK) {
            VARIANT missing;
            VariantInit(&missing);
            setMissingArgument(&missing);
            hr = made->select(query, missing, missing);
        }
        SysFreeString(query);
        SysFreeString(className);
        if (hr != S_OK && made != nullptr) {
            made->Release();
            made = nullptr;
        }
        return made;
    }

    VxSession* session;
    bool ok = false;
};

// The names of the grid, as a VARIANT array.
VARIANT gridNames()
{
    VARIANT names;
    VariantInit(&names);
    names.vt = VT_ARRAY | VT_VARIANT;
    names.parray = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    std::int32_t at = 0;
    for (const char* name : {"id", "name", "amount"}) {
        VARIANT element;
        VariantInit(&element);
        element.vt = VT_BSTR;
        element.bstrVal = newText(name);
        SafeArrayPutElement(names.parray, &at, &element);
        VariantClear(&element);
        ++at;
    }
    return names;
}

// The rows of a window's array (its last dimension) and a checksum of its
// elements; -1 rows for a result that is no array.
std::int32_t rowsOf(const VARIANT& window, long long& checksum)
{
    if (window.vt != (VT_ARRAY | VT_VARIANT) || window.parray == nullptr) return -1;
    SAFEARRAY* array = window.parray;
    const std::uint32_t dims = SafeArrayGetDim(array);
    std::int32_t upper = -1;
    SafeArrayGetUBound(array, dims, &upper);
    std::size_t elements = 1;
    for (std::uint32_t d = 0; d < array->cDims; ++d) elements *= array->rgsabound[d].cElements;
    const auto* data = static_cast<const VARIANT*>(array->pvData);
    for (std::size_t k = 0; k < elements; ++k) {
        if (data[k].vt == VT_I4) checksum += data[k].lVal;
        else if (data[k].vt == VT_BSTR) checksum += SysStringLen(data[k].bstrVal);
    }
    return upper + 1;
}

// A realIndex argument that receives the position in `real`.
VARIANT realIndexOf(std::int32_t& real)
{
    VARIANT realIndex;
    VariantInit(&realIndex);
    realIndex.vt = VT_BYREF | VT_I4;
    realIndex.plVal = &real;
    return realIndex;
}

// Reads every row in windows; `window` answers the result of the window
// from the start index. The rows read, or -1.
template <class Window>
int inWindows(Window&& window)
{
    long long checksum = 0;
    int rows = 0;
    for (std::int32_t start = 0;; start += windowRows) {
        VARIANT result;
        VariantInit(&result);
        if (window(start, result) != S_OK) return -1;
        if (result.vt == VT_NULL) break;
        const std::int32_t read = rowsOf(result, checksum);
        VariantClear(&result);
        if (read < 0) return -1;
        rows += read;
        if (read < windowRows) break;
    }
    benchmark::DoNotOptimize(checksum);
    return rows;
}

int gridEarly(IVxDataContainer& container)
{
    VARIANT names = gridNames();
    VARIANT noBase;
    VariantInit(&noBase);
    setMissingArgument(&noBase);
    const int rows = inWindows([&](std::int32_t start, VARIANT& result) {
        std::int32_t real = -1;
        VARIANT realIndex = realIndexOf(real);
        return container.getAttributeGrid(start, windowRows, names, &realIndex, noBase, &result);
    });
    VariantClear(&names);
    return rows;
}

int gridLate(IVxDataContainer& typed)
{
    IDispatch& container = typed;
    BSTR member = newText("getAttributeGrid");
    DISPID grid = DISPID_UNKNOWN;
    const HRESULT found = container.GetIDsOfNames(IID_NULL, &member, 1, 0, &grid);
    SysFreeString(member);
    if (found != S_OK) return -1;
    VARIANT names = gridNames();
    const int rows = inWindows([&](std::int32_t start, VARIANT& result) {
        std::int32_t real = -1;
        // The arguments last to first: baseIndex (missing), realIndex,
        // nameArray, Count, startIndex.
        VARIANT arguments[5];
        for (VARIANT& argument : arguments) VariantInit(&argument);
        setMissingArgument(&arguments[0]);
        arguments[1] = realIndexOf(real);
        arguments[2] = names;
        arguments[3].vt = VT_I4;
        arguments[3].lVal = windowRows;
        arguments[4].vt = VT_I4;
        arguments[4].lVal = start;
        DISPPARAMS params{arguments, nullptr, 5, 0};
        return container.Invoke(grid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    });
    VariantClear(&names);
    return rows;
}

int arrayEarly(IVxDataContainer& container)
{
    BSTR name = newText("name");
    const int rows = inWindows([&](std::int32_t start, VARIANT& result) {
        std::int32_t real = -1;
        VARIANT realIndex = realIndexOf(real);
        return container.getAttributeArray(name, start, windowRows, &realIndex, &result);
    });
    SysFreeString(name);
    return rows;
}

int sumEarly(IVxDataContainer& container)
{
    BSTR amount = newText("amount");
    VARIANT total;
    VariantInit(&total);
    const HRESULT hr = container.getSum(amount, &total);
    SysFreeString(amount);
    return hr == S_OK && total.vt == VT_R8 && total.dblVal == amountTotal ? benchItemCount : -1;
}

void measure(benchmark::State& state, const Database& database, const std::string& name,
             int (*read)(IVxDataContainer&))
{
    SessionOn client(database);
    if (!client.ok) {
        state.SkipWithError("the session did not connect");
        return;
    }
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        IVxDataContainer* container = client.freshContainer();
        state.ResumeTiming();
        if (container == nullptr) {
            state.SkipWithError("no container");
            break;
        }
        watch.start();
        const int rows = read(*container);
        watch.stop();
        container->Release();
        if (rows != benchItemCount) {
            state.SkipWithError((name + " did not read every row").c_str());
            break;
        }
    }
    record(state, name + "/" + database.name, watch);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    startServerLayers();
    DatabaseRun run("server_values", benchItemDictionary);
    run.prepare(benchItemStatements);
    if (!run.isReady()) return 1;
    // The type library, which the late-bound calls find their names in.
    if (registerServer() != S_OK) {
        std::fprintf(stderr, "the object server could not be registered\n");
        return 1;
    }
    const std::vector<Database>& databases = run.getDatabases();

    struct Way {
        const char* name;
        int (*read)(IVxDataContainer&);
        const char* description;
    };
    const Way ways[] = {
        {"grid", gridEarly, "getAttributeGrid of three attributes in windows of 1,000 rows, early-bound"},
        {"gridlate", gridLate, "getAttributeGrid of three attributes in windows of 1,000 rows, late-bound"},
        {"array", arrayEarly, "getAttributeArray of one attribute in windows of 1,000 rows, early-bound"},
        {"sum", sumEarly, "getSum of the integer column, early-bound"},
    };
    std::vector<Measured> measured;
    for (const Way& way : ways)
        measured.push_back({way.name,
                            [&way](benchmark::State& state, const Database& database) {
                                measure(state, database, way.name, way.read);
                            },
                            benchmark::kMillisecond, 3});
    measured.push_back(plainBenchItemSide());
    registerPerDatabase(databases, measured);
    runRegistered();

    for (const Database& database : databases) {
        for (const Way& way : ways) {
            if (const double ratio = ratioOf(way.name, "raw", database); ratio > 0)
                std::printf("%s: %s over %d rows takes %.2f times the plain SELECT\n", database.name.c_str(),
                            way.description, benchItemCount, ratio);
        }
    }
    return 0;
}
