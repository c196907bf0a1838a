// Fault injection for memory: while a FailingAllocation lives, the next
// operator new (single or array) of this thread throws std::bad_alloc once,
// or the one after as many others as asked for.
// Every other allocation goes to the operator new the program would use
// without this test binary's replacement.
#pragma once

namespace objtest {

class FailingAllocation {
public:
    explicit FailingAllocation(int passedFirst = 0);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // True once the failure was handed out.
    bool happened() const;
};

}  // namespace objtest
