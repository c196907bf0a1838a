// Running programs and a registry directory of the test's own.
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

}  // namespace qyx::test
