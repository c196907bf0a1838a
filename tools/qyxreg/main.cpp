// qyxreg [-u] LIBRARY: registers an automation server library in the
// registry hive (DllRegisterServer), or unregisters it with -u
// (DllUnregisterServer). Exits 0 when the library answers S_OK, else 1.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "automation/hresult.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: qyxreg [-u] LIBRARY\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "-u") == 0) {
        unregister = true;
        ++next;
    }
    if (next + 1 != argc) return usage();
    const char* library = argv[next];
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "qyxreg: cannot load %s: %s\n", library, dlerror());
        return 1;
    }
    auto* call = reinterpret_cast<HRESULT (*)()>(dlsym(handle, entry));
    if (call == nullptr) {
        std::fprintf(stderr, "qyxreg: %s has no %s\n", library, entry);
        dlclose(handle);
        return 1;
    }
    const HRESULT hr = call();
    dlclose(handle);
    if (hr != S_OK) {
        std::fprintf(stderr, "qyxreg: %s of %s failed: 0x%08X\n", entry, library, static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}
