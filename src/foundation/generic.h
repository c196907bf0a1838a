// The generic library's own debugging aids, independent of the object
// server's trace and exceptions: a debug level that switches the checks on,
// a trace level with a trace file of its own, the fatal-error routine, a
// light exception mechanism with class descriptors, and the allocation log
// G_MemLog. All state is process-wide and unlocked (one thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/exceptions.h"

// ---- Levels ----

// Debug level 1 and trace level 0 from the moment the library loads; with
// trace level 0 no trace file is ever opened.
extern std::uint32_t genericDebugLevel;
extern std::uint32_t genericTraceLevel;

// Sets the debug level from "GDEBUG" and the trace level from "GTRACE"
// (decimal), each only when the variable exists. The object server does not
// call it.
void initLevelsFromEnvironment();

// ---- Trace file ----

// Writes to the trace file, named by "GTRACEFILE" or "generic.trc": opened
// for writing the first time and for appending once it has been closed (and
// then closed again after each write). A null format flushes; a second null
// format closes the file. Callers test the trace level first.
void genericTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Fatal errors and checks ----

// Called by fatalError with the kind and the text before the message box.
using G_FatalCallback = void (*)(int kind, const char* text);

// Installs the callback and returns the previous one (null: none).
G_FatalCallback setFatalCallback(G_FatalCallback callback);

// Ends the process: builds the text of the kind (0, 1, 2: format with the
// arguments; 3: "'name' should not be called"; 4: "bad cursor-collection
// attachment"; 5 and above: the text itself, or "user error <kind>"),
// traces it, closes the trace file, calls the fatal-error callback, shows
// the message box "Fatal Error" and aborts. A callback may throw instead.
// (Not declared as a printf format: for kinds 3 and above it is plain text.)
[[noreturn]] void fatalError(int kind, const char* format, ...);

// The failure paths of the checks below (fatal error of kind 0, 1 and 2).
[[noreturn]] void genericPreconditionFailed(const char* file, int line, const char* context, const char* condition);
[[noreturn]] void genericPostconditionFailed(const char* file, int line, const char* condition);
[[noreturn]] void genericAssertionFailed(const char* file, int line, const char* condition);

// Checks, evaluated only while the debug level is not 0.
#define G_PRECONDITION(context, condition)                                                      \
    do {                                                                                        \
        if (genericDebugLevel != 0 && !(condition))                                             \
            genericPreconditionFailed(__FILE__, __LINE__, (context), #condition);                \
    } while (0)
#define G_POSTCONDITION(condition)                                                              \
    do {                                                                                        \
        if (genericDebugLevel != 0 && !(condition))                                             \
            genericPostconditionFailed(__FILE__, __LINE__, #condition);                          \
    } while (0)
#define G_ASSERT(condition)                                                                     \
    do {                                                                                        \
        if (genericDebugLevel != 0 && !(condition)) genericAssertionFailed(__FILE__, __LINE__, #condition); \
    } while (0)

// ---- Exceptions ----

// Class descriptor of a generic exception class: the name without a leading
// "G_" and the parent descriptor.
class G_ExceptionClass {
public:
    // At trace level 2 and above, traces "initializing exception class".
    G_ExceptionClass(const char* fullName, const G_ExceptionClass* parent);
    G_ExceptionClass(const G_ExceptionClass&) = delete;
    G_ExceptionClass& operator=(const G_ExceptionClass&) = delete;

    const char* name() const noexcept { return className; }
    const G_ExceptionClass* parent() const noexcept { return parentClass; }
    // True when other is reached by following parent links from this one.
    bool isKindOf(const G_ExceptionClass& other) const noexcept;

private:
    const char* className;
    const G_ExceptionClass* parentClass;
};

// A generic exception: an exception of the class library with a message
// and its class descriptor. The message is copied into the exception arena
// (256 bytes, requests rounded up to a multiple of 4; a message that does not
// fit ends the process with the message box "Out of Exception Handling
// memory"); destroying the last live exception empties the arena. Created
// with new and handed to genericThrow, which owns it from then on.
class G_Exception : public qyx::platform::Exception {
public:
    explicit G_Exception(const char* message = nullptr);
    G_Exception(const G_Exception&) = delete;
    G_Exception& operator=(const G_Exception&) = delete;
    ~G_Exception() override;

    const char* message() const noexcept { return text; }
    virtual const G_ExceptionClass& exceptionClass() const noexcept;
    bool isKindOf(const G_ExceptionClass& other) const noexcept { return exceptionClass().isKindOf(other); }

    static const G_ExceptionClass& descriptor() noexcept;

private:
    const char* text = nullptr;
};

class G_OutOfMemory : public G_Exception {
public:
    using G_Exception::G_Exception;
    const G_ExceptionClass& exceptionClass() const noexcept override;
    static const G_ExceptionClass& descriptor() noexcept;
};

class G_Overflow : public G_Exception {
public:
    using G_Exception::G_Exception;
    const G_ExceptionClass& exceptionClass() const noexcept override;
    static const G_ExceptionClass& descriptor() noexcept;
};

class G_Underflow : public G_Exception {
public:
    using G_Exception::G_Exception;
    const G_ExceptionClass& exceptionClass() const noexcept override;
    static const G_ExceptionClass& descriptor() noexcept;
};

// Carries the kind of the fatal error it stands for.
class G_Fatal : public G_Exception {
public:
    G_Fatal(int kind, const char* message) : G_Exception(message), fatalKind(kind) {}
    int kind() const noexcept { return fatalKind; }
    const G_ExceptionClass& exceptionClass() const noexcept override;
    static const G_ExceptionClass& descriptor() noexcept;

private:
    int fatalKind;
};

// Runs body inside a handler frame. When a generic exception is thrown in
// it, the frame's cleanup blocks are freed, the memory-log chain is set back
// to what it was when the frame was entered, and handler runs with the
// exception (C++ frames in between are unwound normally). When handler
// returns the exception is handled; it may also rethrow or throw anew.
// Blocks still registered when the frame is left stay registered in the
// enclosing frame (or the global list).
void genericTry(const std::function<void()>& body, const std::function<void(G_Exception&)>& handler);

// Throws e (which must not be null): to the nearest handler frame, or,
// without one, frees the global cleanup blocks and hands the message (or
// "unhandled exception of type '<class>'") to throwForUnhandledGeneric.
[[noreturn]] void genericThrow(G_Exception* e);
// Inside a handler: leaves its frame and throws the current exception on.
[[noreturn]] void genericRethrow();
// Destroys the current exception; afterwards none is current, unless an
// outer handler is still at work on its own.
void genericHandled();
// The exception being thrown or handled, or null.
G_Exception* genericCurrentException() noexcept;

// Cleanup blocks: freed with their function when an exception unwinds the
// frame they were registered in (or, registered outside every frame, when an
// exception goes unhandled). A null block throws G_OutOfMemory.
void genericRegisterBlock(void* block, void (*freeFunction)(void*));
// Removes a block without freeing it, when its protected work ended normally.
void genericPopBlock(void* block);
// Memory from the standard allocator, registered with the standard free.
void* genericAllocateBlock(std::size_t size);

// The ready-made fatal-error callback: throws a G_Fatal with the kind and
// text, except for kind 5, for which it does nothing.
void genericFatalThrowCallback(int kind, const char* text);

// ---- Allocation log ----

class G_MemLog {
public:
    // Puts the log at the head of the memory-log chain.
    explicit G_MemLog(unsigned long breakNumber = 0);
    G_MemLog(const G_MemLog&) = delete;
    G_MemLog& operator=(const G_MemLog&) = delete;
    // Takes the log off the chain if it is still on it.
    ~G_MemLog();

    // Starts counting: both counts 0, trace and debug level 3, and the break
    // number from "BREAKID" when that is set and not 0. Resetting an active
    // log ends the process.
    void reset(int flag);
    // Counts an allocation; at the break number either ends the process (an
    // active log whose "BREAKID" is the count) or throws G_OutOfMemory.
    void noteAllocation(const void* address, std::size_t size);
    void noteFree(const void* address, std::size_t size);
    // Takes the log off the chain and checks that every allocation was freed.
    void finalCheck();

    long allocations() const noexcept { return n_alloc; }
    long frees() const noexcept { return n_free; }
    unsigned long breakNumber() const noexcept { return n_break; }
    int active() const noexcept { return activeFlag; }
    G_MemLog* next() const noexcept { return nextLog; }

    // The newest log of the chain, or null.
    static G_MemLog* chainHead() noexcept;

private:
    void takeOffChain() noexcept;

    long n_alloc = 0;
    long n_free = 0;
    unsigned long n_break;
    G_MemLog* nextLog;
    int activeFlag = 0;
};
