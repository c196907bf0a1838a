// Registers a server module (the object server's libqyxserver.so) into the
// run's registry folder through its registration entry, so that its classes
// are made by ProgID.
#pragma once

#include <dlfcn.h>

#include "automation/loader.h"

namespace qyx::bench {

inline bool registerServerModule(const char* library)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    auto* entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    const HRESULT hr = entry != nullptr ? entry() : E_FAIL;
    dlclose(handle);
    return hr == S_OK;
}

}  // namespace qyx::bench
