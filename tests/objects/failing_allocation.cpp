/*
 * Replaces single and array operator new for the whole program, so that a test can make one chosen
 * allocation of its own thread throw. The guard's constructor sets thread-local state; both
 * operators then go through allocate, which counts down, throws once and disarms itself. The
 * guard's destructor disarms what is left.
 */
#include "failing_allocation.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

thread_local bool armed = false;
thread_local bool failed = false;
thread_local int passing = 0;

using NewFunction = void* (*)(std::size_t);

// The next definition of the operator (the sanitizer's or the library's),
// so that its deallocation stays the one that matches.
NewFunction nextNew(const char* symbol)
{
    void* found = ::dlsym(RTLD_NEXT, symbol);
    if (found == nullptr) std::abort();
    return reinterpret_cast<NewFunction>(found);
}

void* allocate(std::size_t size, NewFunction next)
{
    // With passing at 2, two allocations go through and the third throws.
    if (armed && passing > 0) {
        --passing;
    } else if (armed) {
        armed = false;
        failed = true;
        throw std::bad_alloc();
    }
    return next(size);
}

}  // namespace

void* operator new(std::size_t size)
{
    static const NewFunction next = nextNew("_Znwm");
    return allocate(size, next);
}

void* operator new[](std::size_t size)
{
    static const NewFunction next = nextNew("_Znam");
    return allocate(size, next);
}

namespace objtest {

FailingAllocation::FailingAllocation(int passedFirst)
{
    failed = false;
    passing = passedFirst;
    armed = true;
}

FailingAllocation::~FailingAllocation() { armed = false; }

bool FailingAllocation::happened() const { return failed; }

}  // namespace objtest
