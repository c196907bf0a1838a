// The registry store with large hives: reading a hive file whose key has
// many subkeys or many values (about linear in their count), and writing a
// key at the deepest levels the store allows (about linear in the size of
// the file, whose key lines repeat the path of every level).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"

namespace {

using namespace qyx::platform;

// A fresh registry folder for the process, removed at its end.
struct Folder {
    std::string dir;
    Folder()
    {
        dir = (std::filesystem::temp_directory_path() / "qyx-bench-registry-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr) std::abort();
        ::setenv("QYX_REGISTRY_DIR", dir.c_str(), 1);
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const std::string& registryFolder()
{
    static const Folder folder;
    return folder.dir;
}

void writeHiveFile(const std::string& text)
{
    std::ofstream out(registryFolder() + "/HKEY_LOCAL_MACHINE.reg", std::ios::binary | std::ios::trunc);
    out << text;
}

// Two texts of one hive that differ only in a trailing blank line, so that
// each read parses the file again.
void readEachTime(benchmark::State& state, const std::string& text, const char* keyPath)
{
    const std::string texts[2] = {text, text + "\n"};
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeHiveFile(texts[turn ^= 1]);
        state.ResumeTiming();
        RegKey key;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, key) != ERROR_SUCCESS) state.SkipWithError("open failed");
    }
    state.SetComplexityN(state.range(0));
}

void BM_ReadSiblingKeys(benchmark::State& state)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    char name[32];
    for (auto i = state.range(0); i-- > 0;) {
        std::snprintf(name, sizeof name, "Key%07lld", static_cast<long long>(i));
        text += std::string("[HKEY_LOCAL_MACHINE\\Wide\\") + name + "]\n\n";
    }
    readEachTime(state, text, "Wide");
}
BENCHMARK(BM_ReadSiblingKeys)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReadValuesOfOneKey(benchmark::State& state)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Many]\n";
    for (long long i = 0; i < state.range(0); ++i) text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
    readEachTime(state, text, "Many");
}
BENCHMARK(BM_ReadValuesOfOneKey)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// Writes a value in a key `levels` deep below a fresh hive.
void BM_WriteDeepKey(benchmark::State& state)
{
    std::string path = "k";
    for (long long i = 1; i < state.range(0); ++i) path += "\\k";
    const std::uint32_t data = 1;
    for (auto _ : state) {
        state.PauseTiming();
        writeHiveFile("");
        state.ResumeTiming();
        RegKey key;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, key) != ERROR_SUCCESS ||
            RegSetValueEx(key, "v", REG_DWORD, &data, sizeof data) != ERROR_SUCCESS)
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_WriteDeepKey)
    ->RangeMultiplier(2)
    ->Range(64, static_cast<long long>(kRegistryMaxDepth))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
