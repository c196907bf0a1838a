// Helpers of the object server's tests: the server module registered into a
// registry directory of the test's own, loaded copies of it, child
// processes, and the layers of the static library started once.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/loader.h"
#include "server/interfaces.h"
#include "support/programs.h"

namespace qyx::test {

using namespace qyx::server;

// Runs the work in a child process that ends with exit() (so the library's
// shut-down runs); answers its exit code, -1 when it did not exit.
inline int inChild(const std::function<int()>& work)
{
    const pid_t pid = fork();
    if (pid == 0) std::exit(work());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline std::string freshDirectory(const char* kind)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string("qyx-") + kind + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

inline std::string serverPath() { return std::filesystem::canonical(QYX_SERVER_LIBRARY).string(); }

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The server registered by qyxreg once per process into a directory of its
// own, made the current one.
inline void registerServer()
{
    static const std::string dir = [] {
        std::string made = freshRegistryDir();
        if (made.empty() || runProgram({QYX_QYXREG, QYX_SERVER_LIBRARY}) != 0) return std::string();
        return made;
    }();
    ASSERT_FALSE(dir.empty());
    setenv("QYX_REGISTRY_DIR", dir.c_str(), 1);
}

// Folders removed when the test program ends (a loaded library's file may
// go while it is loaded); a child of inChild leaves them to the program.
inline void removeAtExit(const std::string& dir)
{
    static struct Folders {
        pid_t owner = getpid();
        std::vector<std::string> list;
        ~Folders()
        {
            if (getpid() != owner) return;
            std::error_code ignored;
            for (const std::string& folder : list) std::filesystem::remove_all(folder, ignored);
        }
    } folders;
    folders.list.push_back(dir);
}

// A copy of the server library in a folder of its own (loaded apart from
// every other copy), with the type-library text given (none: no file).
inline std::string serverCopy(const std::string* typeLibraryText)
{
    const std::string dir = freshDirectory("server");
    removeAtExit(dir);
    const std::string path = dir + "/libqyxserver.so";
    std::filesystem::copy_file(QYX_SERVER_LIBRARY, path);
    if (typeLibraryText != nullptr) std::ofstream(dir + "/qyx.tlb", std::ios::binary) << *typeLibraryText;
    return path;
}

// An entry point of a loaded library.
template <class F>
F* entryPoint(void* library, const char* name)
{
    return reinterpret_cast<F*>(dlsym(library, name));
}

// A new object of a class of a loaded library, asked for the interface.
template <class I>
I* createFrom(void* library, const CLSID& clsid, const IID& iid = I::iid)
{
    auto* getClassObject = entryPoint<HRESULT(REFCLSID, REFIID, void**)>(library, "DllGetClassObject");
    if (getClassObject == nullptr) return nullptr;
    void* factory = nullptr;
    if (FAILED(getClassObject(clsid, IID_IClassFactory, &factory))) return nullptr;
    void* made = nullptr;
    static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, iid, &made);
    static_cast<IClassFactory*>(factory)->Release();
    return static_cast<I*>(made);
}

inline DISPID dispidOf(IDispatch* object, const char* name, HRESULT* answer = nullptr)
{
    BSTR wide = bstrFromUtf8(name);
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = object->GetIDsOfNames(IID_NULL, &wide, 1, LOCALE_USER_DEFAULT, &id);
    if (answer != nullptr) *answer = hr;
    SysFreeString(wide);
    return id;
}

}  // namespace qyx::test
