// The test server registered into a registry directory of the test's own,
// and helpers for calling it.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/loader.h"
#include "automation/server/test_server.h"
#include "support/dispatch_names.h"
#include "support/programs.h"

namespace qyx::test {

inline std::string testServerPath() { return std::filesystem::canonical(QYX_TEST_SERVER).string(); }

// Registers the test server once per process into a directory of its own,
// and makes that directory the current one.
inline void registerTestServer()
{
    static const std::string dir = [] {
        std::string made = freshRegistryDir();
        if (made.empty() || runProgram({QYX_QYXREG, QYX_TEST_SERVER}) != 0) return std::string();
        return made;
    }();
    ASSERT_FALSE(dir.empty());
    setenv("QYX_REGISTRY_DIR", dir.c_str(), 1);
}

// A new test object by ProgID, as its early-bound interface.
inline IQyxTest* createTestObject()
{
    void* made = nullptr;
    const HRESULT hr = CoCreateInstance("QyxTest.Object", nullptr, IID_IQyxTest, &made);
    EXPECT_EQ(hr, S_OK);
    return static_cast<IQyxTest*>(made);
}

// The test server's own DllCanUnloadNow, when it is loaded.
inline HRESULT testServerCanUnloadNow()
{
    void* handle = dlopen(testServerPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return E_FAIL;
    auto* call = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllCanUnloadNow"));
    const HRESULT hr = call != nullptr ? call() : E_FAIL;
    dlclose(handle);
    return hr;
}

}  // namespace qyx::test
