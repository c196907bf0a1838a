// The cost of compiling large dictionaries, by number of elements: many
// domains under one parent (defined before them, or used before its
// definition, so that every child waits on one placeholder), one class with
// many attributes, one domain with many properties, and an index that
// declares many classes or views; the release of a large dictionary and the
// removal of every entry of a long element list. A cost that grows linearly
// shows a constant time per element across the sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/attr_ref_elements.h"
#include "dictionary/manager.h"

namespace {

std::string domains(std::int64_t n, bool parentFirst)
{
    std::string text;
    const std::string parent = "DOMAIN PDomChar { PRIMITIVE; len = 1; }\n";
    if (parentFirst) text += parent;
    for (std::int64_t i = 0; i < n; ++i) {
        text += "DOMAIN D" + std::to_string(i) + " { PARENT PDomChar; len = " + std::to_string(i % 200 + 1) + "; }\n";
    }
    if (!parentFirst) text += parent;
    return text;
}

std::string classWithAttributes(std::int64_t n)
{
    std::string text = "DOMAIN PDomChar { PRIMITIVE; len = 1; }\nQYX Wide {\n  TABLE wide;\n";
    for (std::int64_t i = 0; i < n; ++i) text += "  ATTR a" + std::to_string(i) + " { DOMAIN PDomChar; }\n";
    text += "}\n";
    return text;
}

std::string domainWithProperties(std::int64_t n)
{
    std::string text = "DOMAIN Rich {\n";
    for (std::int64_t i = 0; i < n; ++i) text += "  p" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    text += "}\n";
    return text;
}

// Declarations with source offsets, as an index file holds them.
std::string index(std::int64_t n, const char* keyword)
{
    std::string text;
    for (std::int64_t i = 0; i < n; ++i) {
        text += keyword;
        text += " C" + std::to_string(i) + " : " + std::to_string(i * 40) + ";\n";
    }
    return text;
}

// Parses the text into a fresh dictionary per iteration; only the parse
// is timed.
void parseLoop(benchmark::State& state, const std::string& text)
{
    NDdManager& manager = NDdManager::instance();
    for (auto _ : state) {
        state.PauseTiming();
        ddLibMain(0);
        ddLibMain(1);
        state.ResumeTiming();
        const int result = manager.parseBuffer(text);
        benchmark::DoNotOptimize(result);
        if (result != 1) {
            state.SkipWithError(("the dictionary did not parse:\n" + manager.getMessages()).c_str());
            break;
        }
    }
    ddLibMain(0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void BM_ParseDomains(benchmark::State& state) { parseLoop(state, domains(state.range(0), true)); }

void BM_ParseDomainsBeforeTheirParent(benchmark::State& state) { parseLoop(state, domains(state.range(0), false)); }

void BM_ParseClassAttributes(benchmark::State& state) { parseLoop(state, classWithAttributes(state.range(0))); }

void BM_ParseDomainProperties(benchmark::State& state) { parseLoop(state, domainWithProperties(state.range(0))); }

void BM_ParseIndex(benchmark::State& state) { parseLoop(state, index(state.range(0), "QYX")); }

void BM_ParseIndexOfViews(benchmark::State& state) { parseLoop(state, index(state.range(0), "VIEW")); }

// Releasing a dictionary of many domains (the clean-up of the library hook).
void BM_ClearDomains(benchmark::State& state)
{
    const std::string text = domains(state.range(0), false);
    NDdManager& manager = NDdManager::instance();
    for (auto _ : state) {
        state.PauseTiming();
        ddLibMain(1);
        if (manager.parseBuffer(text) != 1) {
            state.SkipWithError("the dictionary did not parse");
            break;
        }
        state.ResumeTiming();
        ddLibMain(0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

// An element list filled and then emptied by name in insertion order (as a
// scope check takes the placeholders out of a list), then read by index.
void BM_ElemListRemoveInOrder(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    std::vector<NDdDictRef> elements;
    for (std::int64_t i = 0; i < n; ++i) {
        std::string name = "a";
        name += std::to_string(i);
        elements.push_back(NDdAttr::make(name, -1));
    }
    for (auto _ : state) {
        state.PauseTiming();
        NDdElemIter list;
        for (const NDdDictRef& e : elements) list.add(e, 0);
        NDdElemIter kept = list;  // the list stays when it becomes empty
        kept.add(NDdAttr::make("last", -1), 0);
        state.ResumeTiming();
        for (const NDdDictRef& e : elements) list.remove(e->getName());
        benchmark::DoNotOptimize(kept.getAt(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

}  // namespace

// Sizes a quarter, one and four times the dictionary of 10,000 domains.
void sizes(benchmark::internal::Benchmark* b)
{
    for (const std::int64_t n : {2500, 10000, 40000, 160000}) b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK(BM_ParseDomains)->Apply(sizes);
BENCHMARK(BM_ParseDomainsBeforeTheirParent)->Apply(sizes);
BENCHMARK(BM_ParseClassAttributes)->Apply(sizes);
BENCHMARK(BM_ParseDomainProperties)->Apply(sizes);
BENCHMARK(BM_ParseIndex)->Apply(sizes);
BENCHMARK(BM_ParseIndexOfViews)->Apply(sizes);
BENCHMARK(BM_ClearDomains)->Apply(sizes);
BENCHMARK(BM_ElemListRemoveInOrder)->Apply(sizes);

BENCHMARK_MAIN();
