/*
 * Installs and removes the handlers that end the process on an access fault. Guards form a chain
 * through `innermost` and `outer_`, each saving the handlers it replaced, so they must end in
 * reverse order of their making. A suspension puts back what the outermost guard replaced and
 * empties the chain, so that a guard made meanwhile starts a chain of its own.
 */
#include "automation/fault_guard.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qyx::automation {

namespace {

// One thread (the automation layer's rule); the innermost guarded scope.
FaultGuard* innermost = nullptr;
int extraDescriptor = -1;

void writeAll(int fd, const char* text, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

void onFault(int, siginfo_t* info, void*)
{
    // Only async-signal-safe calls from here on.
    char line[64] = "Uncaught exception ... c0000005 0x";
    std::size_t length = std::strlen(line);
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    // Two digits a byte: a 64-bit address needs at most 16, and 34 characters of text, 16 digits
    // and the line end fit in the 64 bytes.
    char digits[2 * sizeof address];
    std::size_t count = 0;
    std::uintptr_t rest = address;
    // Digits come out lowest first and are copied back in reverse; address 0 still yields one
    // digit.
    do {
        digits[count++] = "0123456789abcdef"[rest & 0xF];
        rest >>= 4;
    } while (rest != 0);
    while (count > 0) line[length++] = digits[--count];
    line[length++] = '\n';
    writeAll(STDERR_FILENO, line, length);
    if (extraDescriptor >= 0) writeAll(extraDescriptor, line, length);
    ::_exit(255);
}

void install(struct sigaction& savedSegv, struct sigaction& savedBus) noexcept
{
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &savedSegv);
    sigaction(SIGBUS, &action, &savedBus);
}

void restore(const struct sigaction& segv, const struct sigaction& bus) noexcept
{
    sigaction(SIGSEGV, &segv, nullptr);
    sigaction(SIGBUS, &bus, nullptr);
}

}  // namespace

FaultGuard::FaultGuard() noexcept : outer_(innermost)
{
    if (outer_ == nullptr) {
        stack_t current{};
        // An alternate stack the thread already has is kept. Without one, a fault from stack
        // overflow would leave the handler no room to run.
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
            const std::size_t size = SIGSTKSZ < 65536 ? 65536 : SIGSTKSZ;
            stack_ = std::malloc(size);
            if (stack_ != nullptr) {
                stack_t made{};
                made.ss_sp = stack_;
                made.ss_size = size;
                if (sigaltstack(&made, nullptr) != 0) {
                    std::free(stack_);
                    // Null tells the destructor that there is no stack to take down.
                    stack_ = nullptr;
                }
            }
        }
    }
    install(savedSegv_, savedBus_);
    innermost = this;
}

FaultGuard::~FaultGuard()
{
    // The handlers go first, then the stack is disabled and only then freed, so that onFault
    // cannot start on freed memory.
    restore(savedSegv_, savedBus_);
    innermost = outer_;
    if (stack_ != nullptr) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(stack_);
    }
}

FaultGuardSuspension::FaultGuardSuspension() noexcept : scope_(innermost)
{
    if (scope_ == nullptr) return;
    // The handling in force before the guard: what the outermost scope of
    // this chain replaced.
    const FaultGuard* outermost = scope_;
    while (outermost->outer_ != nullptr) outermost = outermost->outer_;
    // Each call also saves the guard's own handler, which the destructor puts back.
    sigaction(SIGSEGV, &outermost->savedSegv_, &savedSegv_);
    sigaction(SIGBUS, &outermost->savedBus_, &savedBus_);
    innermost = nullptr;
    active_ = true;
}

FaultGuardSuspension::~FaultGuardSuspension()
{
    if (!active_) return;
    restore(savedSegv_, savedBus_);
    innermost = scope_;
}

void setFaultGuardDescriptor(int fd) noexcept { extraDescriptor = fd; }

}  // namespace qyx::automation
