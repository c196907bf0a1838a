// The test server registered into a registry directory of the test's own,
// and helpers for calling it.
#pragma once

#include <dlfcn.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/loader.h"
#include "automation/server/test_server.h"

extern char** environ;

namespace qyx::test {

// Runs a program and answers its exit code (-1 when it did not exit).
inline int runProgram(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A fresh registry directory for this process, made the current one.
inline std::string freshRegistryDir()
{
    char pattern[] = "/tmp/qyx-registry.XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (dir == nullptr) return {};
    setenv("QYX_REGISTRY_DIR", dir, 1);
    return dir;
}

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

inline DISPID dispidOf(IDispatch* object, const char* name)
{
    BSTR wide = bstrFromUtf8(name);
    DISPID id = DISPID_UNKNOWN;
    object->GetIDsOfNames(IID_NULL, &wide, 1, LOCALE_USER_DEFAULT, &id);
    SysFreeString(wide);
    return id;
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
