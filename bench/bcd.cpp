// The cost of exact decimal numbers: G_Bcd beside the IEEE decimal type of
// libgcc (std::decimal::decimal128) and beside double, on the same operand
// texts. decimal128 is built exactly from the digits and the exponent of
// each text (never through a double), double by std::from_chars. Every
// result is consumed. After the runs a table prints G_Bcd / decimal128 and
// G_Bcd / double for each operation, from the times of this one run, so the
// figures can be read as ratios even on a busy machine (with
// --benchmark_repetitions the fastest repetition of each counts).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <decimal/decimal>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/bcd.h"

namespace {

using std::decimal::decimal128;

// Amounts as an order-entry application computes with them, and two with
// all 18 significant digits.
const char* const amountTexts[] = {"1234.5678",  "0.1",         "-42.75",     "99999.99",
                                   "3.14159265358979324", "0.0045", "-1000000.5", "17",
                                   "250.125",    "8.8",         "123456789012.345678", "-0.333",
                                   "7200",       "19.99",       "0.000123456", "-5.5"};
constexpr std::size_t count = std::size(amountTexts);
static_assert((count & (count - 1)) == 0, "the loops pick operands with a mask");

std::size_t length(const char* t) { return std::char_traits<char>::length(t); }

std::vector<G_Bcd> bcdOperands()
{
    std::vector<G_Bcd> v;
    for (const char* t : amountTexts) v.emplace_back(t);
    return v;
}

std::vector<double> doubleOperands()
{
    std::vector<double> v;
    for (const char* t : amountTexts) {
        double d = 0;
        std::from_chars(t, t + length(t), d);
        v.push_back(d);
    }
    return v;
}

// The text's digits as an integer coefficient and its power of ten; the
// decimal128 product of the two is exact.
decimal128 exactDecimal(const char* t)
{
    long long coefficient = 0;
    int exponent = 0;
    bool negative = false, fraction = false;
    for (; *t; ++t) {
        if (*t == '-') {
            negative = true;
        } else if (*t == '.') {
            fraction = true;
        } else {
            coefficient = coefficient * 10 + (*t - '0');
            if (fraction) --exponent;
        }
    }
    return std::decimal::make_decimal128(negative ? -coefficient : coefficient, exponent);
}

std::vector<decimal128> decimalOperands()
{
    std::vector<decimal128> v;
    for (const char* t : amountTexts) v.push_back(exactDecimal(t));
    return v;
}

template <class T, class Op>
void binaryLoop(benchmark::State& state, const std::vector<T>& operands, Op op)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const T& a = operands[i & (count - 1)];
        const T& b = operands[(i + 5) & (count - 1)];
        auto r = op(a, b);
        benchmark::DoNotOptimize(r);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

template <class T, class Op>
void unaryLoop(benchmark::State& state, const std::vector<T>& operands, Op op)
{
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = op(operands[i++ & (count - 1)]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

// One operation on the three types; a null function has no counterpart.
template <class B, class D, class F>
void registerOperation(const std::string& name, B bcd, D dec, F dbl)
{
    benchmark::RegisterBenchmark((name + "/G_Bcd").c_str(), bcd);
    if constexpr (!std::is_null_pointer_v<D>) benchmark::RegisterBenchmark((name + "/decimal128").c_str(), dec);
    benchmark::RegisterBenchmark((name + "/double").c_str(), dbl);
}

template <class Op>
void registerBinary(const std::string& name, Op op)
{
    registerOperation(
        name, [op](benchmark::State& s) { binaryLoop(s, bcdOperands(), op); },
        [op](benchmark::State& s) { binaryLoop(s, decimalOperands(), op); },
        [op](benchmark::State& s) { binaryLoop(s, doubleOperands(), op); });
}

void registerAll()
{
    registerBinary("add", [](const auto& a, const auto& b) { return a + b; });
    registerBinary("subtract", [](const auto& a, const auto& b) { return a - b; });
    registerBinary("multiply", [](const auto& a, const auto& b) { return a * b; });
    registerBinary("divide", [](const auto& a, const auto& b) { return a / b; });
    registerBinary("compare", [](const auto& a, const auto& b) { return a < b; });

    // Two decimals, half away from zero; decimal128 offers no rounding.
    registerOperation(
        "round",
        [](benchmark::State& s) { unaryLoop(s, bcdOperands(), [](const G_Bcd& x) { return x.round(-2); }); },
        nullptr,
        [](benchmark::State& s) {
            unaryLoop(s, doubleOperands(), [](double x) { return std::round(x * 100) / 100; });
        });

    const auto textIn = [](benchmark::State& s, auto read) {
        std::size_t i = 0;
        for (auto _ : s) {
            const char* t = amountTexts[i++ & (count - 1)];
            auto x = read(t);
            benchmark::DoNotOptimize(x);
        }
        s.SetItemsProcessed(s.iterations());
    };
    const auto fromChars = [textIn](benchmark::State& s) {
        textIn(s, [](const char* t) {
            double d = 0;
            std::from_chars(t, t + length(t), d);
            return d;
        });
    };
    registerOperation(
        "text in (G_Bcd constructor)", [textIn](benchmark::State& s) { textIn(s, [](const char* t) { return G_Bcd(t); }); },
        nullptr, fromChars);
    registerOperation(
        "text in (core reader)",
        [textIn](benchmark::State& s) {
            textIn(s, [](const char* t) {
                BcdRecord r;
                bcdFromText(r, std::string_view(t, length(t)));
                return r;
            });
        },
        nullptr, fromChars);

    const auto toChars = [](benchmark::State& s) {
        const std::vector<double> v = doubleOperands();
        char buffer[64];
        std::size_t i = 0;
        for (auto _ : s) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, v[i++ & (count - 1)]);
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(buffer);
        }
        s.SetItemsProcessed(s.iterations());
    };
    registerOperation(
        "text out (G_Bcd::toString)",
        [](benchmark::State& s) { unaryLoop(s, bcdOperands(), [](const G_Bcd& x) { return x.toString(); }); },
        nullptr, toChars);
    registerOperation(
        "text out (core writer)",
        [](benchmark::State& s) {
            const std::vector<G_Bcd> v = bcdOperands();
            char buffer[bcdMaxTextLength + 1];
            std::size_t i = 0;
            for (auto _ : s) {
                std::size_t n = bcdToText(buffer, v[i++ & (count - 1)].record());
                benchmark::DoNotOptimize(n);
                benchmark::DoNotOptimize(buffer);
            }
            s.SetItemsProcessed(s.iterations());
        },
        nullptr, toChars);
}

// The console output, and the CPU time per iteration of every run kept for
// the table of ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const std::string operation = name.substr(0, slash);
            if (times.find(operation) == times.end()) order.push_back(operation);
            // With repetitions the fastest counts: the others were slowed
            // down by whatever else ran.
            double& time = times[operation][name.substr(slash + 1)];
            if (time == 0 || run.GetAdjustedCPUTime() < time) time = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\n%-30s %10s %12s %10s %18s %14s\n", "operation (ns)", "G_Bcd", "decimal128", "double",
                    "G_Bcd/decimal128", "G_Bcd/double");
        for (const std::string& operation : order) {
            const auto& t = times.at(operation);
            const auto time = [&](const char* kind) {
                const auto it = t.find(kind);
                return it == t.end() ? -1.0 : it->second;
            };
            const double bcd = time("G_Bcd"), dec = time("decimal128"), dbl = time("double");
            char decText[16] = "-", ratioDec[16] = "-", dblText[16] = "-", ratioDbl[16] = "-";
            if (dec > 0) std::snprintf(decText, sizeof decText, "%.2f", dec);
            if (dec > 0 && bcd > 0) std::snprintf(ratioDec, sizeof ratioDec, "%.2f", bcd / dec);
            if (dbl > 0) std::snprintf(dblText, sizeof dblText, "%.2f", dbl);
            if (dbl > 0 && bcd > 0) std::snprintf(ratioDbl, sizeof ratioDbl, "%.2f", bcd / dbl);
            std::printf("%-30s %10.2f %12s %10s %18s %14s\n", operation.c_str(), bcd, decText, dblText, ratioDec,
                        ratioDbl);
        }
    }

private:
    std::vector<std::string> order;
    std::map<std::string, std::map<std::string, double>> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
