// The fault guard: an access fault (SIGSEGV, SIGBUS) inside a guarded scope
// ends the process. The handler runs on an alternate stack (made for the
// thread when it has none), writes "Uncaught exception ... c0000005
// 0x<faulting address>" with write(2) to standard error and to the
// descriptor named by setFaultGuardDescriptor, then calls _exit(255).
//
// A guarded scope installs the handlers and, when it ends, restores exactly
// what it replaced; the outermost scope also frees the alternate stack it
// made, so nothing stays installed outside guarded scopes (a library may be
// unloaded then). A call into a client object suspends the guard: during it
// the handling in force before the guard applies again.
#pragma once

#include <signal.h>

namespace qyx::automation {

class FaultGuard {
public:
    FaultGuard() noexcept;
    ~FaultGuard();
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;

private:
    friend class FaultGuardSuspension;
    struct sigaction savedSegv_;
    struct sigaction savedBus_;
    FaultGuard* outer_;
    void* stack_ = nullptr;
};

// Within a guarded scope: puts back the handling the guard replaced until
// it ends. Outside one it does nothing.
class FaultGuardSuspension {
public:
    FaultGuardSuspension() noexcept;
    ~FaultGuardSuspension();
    FaultGuardSuspension(const FaultGuardSuspension&) = delete;
    FaultGuardSuspension& operator=(const FaultGuardSuspension&) = delete;

private:
    bool active_ = false;
    struct sigaction savedSegv_;
    struct sigaction savedBus_;
    FaultGuard* scope_;
};

// A further descriptor the fault line goes to (-1 for none).
void setFaultGuardDescriptor(int fd) noexcept;

}  // namespace qyx::automation
