// The cost of exact decimal numbers: G_Bcd beside the IEEE decimal type of
// libgcc (std::decimal::decimal128) and beside double, for add, multiply and
// divide, and text in and out beside std::from_chars / std::to_chars of
// double. All in one run, so the ratios can be read off directly.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstddef>
#include <decimal/decimal>
#include <string>
#include <vector>

#include "foundation/bcd.h"

namespace {

// Amounts as an order-entry application computes with them.
const char* const amountTexts[] = {"1234.5678", "0.1",        "-42.75",   "99999.99",    "3.14159265358979",
                                   "0.0045",    "-1000000.5", "17",       "250.125",     "8.8",
                                   "123456.789", "-0.333",    "7200",     "19.99",       "0.000123456",
                                   "-5.5"};
constexpr std::size_t count = std::size(amountTexts);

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
        std::from_chars(t, t + std::char_traits<char>::length(t), d);
        v.push_back(d);
    }
    return v;
}

std::vector<std::decimal::decimal128> decimalOperands()
{
    // decimal128 has no text conversion: build it from the double of the
    // same text (the value differs in the last places, the cost does not).
    std::vector<std::decimal::decimal128> v;
    for (double d : doubleOperands()) v.emplace_back(d);
    return v;
}

template <class T, class Op>
void binaryLoop(benchmark::State& state, const std::vector<T>& operands, Op op)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const T& a = operands[i % count];
        const T& b = operands[(i + 5) % count];
        T r = op(a, b);
        benchmark::DoNotOptimize(r);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Add_GBcd(benchmark::State& s) { binaryLoop(s, bcdOperands(), [](const G_Bcd& a, const G_Bcd& b) { return a + b; }); }
void BM_Add_Decimal128(benchmark::State& s)
{
    binaryLoop(s, decimalOperands(), [](std::decimal::decimal128 a, std::decimal::decimal128 b) { return a + b; });
}
void BM_Add_Double(benchmark::State& s) { binaryLoop(s, doubleOperands(), [](double a, double b) { return a + b; }); }

void BM_Mul_GBcd(benchmark::State& s) { binaryLoop(s, bcdOperands(), [](const G_Bcd& a, const G_Bcd& b) { return a * b; }); }
void BM_Mul_Decimal128(benchmark::State& s)
{
    binaryLoop(s, decimalOperands(), [](std::decimal::decimal128 a, std::decimal::decimal128 b) { return a * b; });
}
void BM_Mul_Double(benchmark::State& s) { binaryLoop(s, doubleOperands(), [](double a, double b) { return a * b; }); }

void BM_Div_GBcd(benchmark::State& s) { binaryLoop(s, bcdOperands(), [](const G_Bcd& a, const G_Bcd& b) { return a / b; }); }
void BM_Div_Decimal128(benchmark::State& s)
{
    binaryLoop(s, decimalOperands(), [](std::decimal::decimal128 a, std::decimal::decimal128 b) { return a / b; });
}
void BM_Div_Double(benchmark::State& s) { binaryLoop(s, doubleOperands(), [](double a, double b) { return a / b; }); }

void BM_TextIn_GBcd(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        G_Bcd x(amountTexts[i++ % count]);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TextIn_DoubleFromChars(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const char* t = amountTexts[i++ % count];
        double d = 0;
        std::from_chars(t, t + std::char_traits<char>::length(t), d);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TextOut_GBcd(benchmark::State& state)
{
    const std::vector<G_Bcd> v = bcdOperands();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string s = v[i++ % count].toString();
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TextOut_GBcdCore(benchmark::State& state)
{
    const std::vector<G_Bcd> v = bcdOperands();
    char buffer[bcdMaxTextLength + 1];
    std::size_t i = 0;
    for (auto _ : state) {
        std::size_t n = bcdToText(buffer, v[i++ % count].record());
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TextOut_DoubleToChars(benchmark::State& state)
{
    const std::vector<double> v = doubleOperands();
    char buffer[64];
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v[i++ % count]);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Add_GBcd);
BENCHMARK(BM_Add_Decimal128);
BENCHMARK(BM_Add_Double);
BENCHMARK(BM_Mul_GBcd);
BENCHMARK(BM_Mul_Decimal128);
BENCHMARK(BM_Mul_Double);
BENCHMARK(BM_Div_GBcd);
BENCHMARK(BM_Div_Decimal128);
BENCHMARK(BM_Div_Double);
BENCHMARK(BM_TextIn_GBcd);
BENCHMARK(BM_TextIn_DoubleFromChars);
BENCHMARK(BM_TextOut_GBcd);
BENCHMARK(BM_TextOut_GBcdCore);
BENCHMARK(BM_TextOut_DoubleToChars);

BENCHMARK_MAIN();
