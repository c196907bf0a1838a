// The generic library's debugging aids: levels, trace file, fatal errors,
// checks, generic exceptions and the allocation log.
//
// Handler frames are built on C++ exceptions: a generic throw frees the
// target frame's cleanup blocks, sets the memory-log chain back and then
// throws a FrameJump that only the target frame's genericTry catches, so the
// C++ frames in between are unwound with their destructors.
#include "foundation/generic.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/exception.h"
#include "platform/message_box.h"

std::uint32_t genericDebugLevel = 1;
std::uint32_t genericTraceLevel = 0;

namespace {

// ---- Trace file state ----

std::FILE* traceFile = nullptr;
// Stays true from the first close on, so that a reopened file is appended to and not truncated.
bool closedOnce = false;
// Tells the first null format (flush) from the second (close); every completed write clears it.
bool flushed = false;

// Closes an open trace file when the process exits.
struct TraceFileCloser {
    TraceFileCloser() = default;
    TraceFileCloser(const TraceFileCloser&) = delete;
    TraceFileCloser& operator=(const TraceFileCloser&) = delete;
    ~TraceFileCloser()
    {
        if (traceFile != nullptr) {
            std::fclose(traceFile);
            traceFile = nullptr;
            // A trace from a static destructor that runs later then appends to the file and closes
            // it again itself.
            closedOnce = true;
        }
    }
};
TraceFileCloser traceFileCloser;

G_FatalCallback fatalCallback = nullptr;

unsigned long asAddress(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

// ---- Exception state ----

// The five descriptors, made at load in this order.
const G_ExceptionClass exceptionClassRecord("G_Exception", nullptr);
// A descriptor is identified by its address, so each class has exactly one record.
const G_ExceptionClass outOfMemoryClassRecord("G_OutOfMemory", &exceptionClassRecord);
const G_ExceptionClass overflowClassRecord("G_Overflow", &exceptionClassRecord);
const G_ExceptionClass underflowClassRecord("G_Underflow", &exceptionClassRecord);
const G_ExceptionClass fatalClassRecord("G_Fatal", &exceptionClassRecord);

// The exception arena holds the messages of live exceptions.
constexpr std::size_t arenaSize = 256;
alignas(8) char arena[arenaSize];
// Offset of the first free byte. It goes back to 0 when the last message is released, not message
// by message.
std::size_t arenaFill = 0;
int arenaUsers = 0;  // live exceptions whose message is in the arena

// Hands out the arena from front to back; single pieces cannot be given back.
char* arenaAllocate(std::size_t size)
{
    // Rounds up to a multiple of 4: 10 bytes take 12, 12 bytes stay 12.
    const std::size_t rounded = (size + 3) & ~std::size_t{3};
    // Compares with the room left: at fill 248 a request of 9 bytes becomes 12 and does not fit
    // into the remaining 8.
    if (rounded > arenaSize - arenaFill) {
        qyx::platform::messageBox("Out of Exception Handling memory", "Unrecoverable Error", qyx::platform::MbOk,
                                  qyx::platform::MbIconError, qyx::platform::IdOk);
        std::abort();
    }
    char* p = arena + arenaFill;
    arenaFill += rounded;
    return p;
}

// One entry of a cleanup list, newest first. Popping an entry deletes the entry and leaves the
// block to the caller.
struct CleanupBlock {
    CleanupBlock* next;
    void* block;
    void (*freeFunction)(void*);
};

// Lives on the stack of its genericTry call, so a pointer to it is valid only while that call
// runs.
struct HandlerFrame {
    CleanupBlock* blocks = nullptr;
    G_MemLog* savedChain = nullptr;
    HandlerFrame* previous = nullptr;
    G_Exception* exception = nullptr;  // the exception its handler works on
};

// What stands for the jump to a handler frame.
struct FrameJump {
    // Used only for its address. The struct is no platform exception, so catch clauses for that
    // class between throw and target let it pass.
    const HandlerFrame* target;
};

HandlerFrame* currentFrame = nullptr;
CleanupBlock* globalBlocks = nullptr;
// Owned here: it is deleted by genericHandled, or by genericThrow when a handler throws a new one.
G_Exception* currentException = nullptr;
G_MemLog* memLogChain = nullptr;

// Returns the list head itself, so callers can push, unlink and splice in place. The result
// depends on the frame that is current at the moment of the call.
CleanupBlock*& currentBlockList() { return currentFrame != nullptr ? currentFrame->blocks : globalBlocks; }

void freeBlocks(CleanupBlock*& list, bool traceEach)
{
    while (list != nullptr) {
        CleanupBlock* entry = list;
        // Unlinked before its function runs, so that an exception thrown from there cannot lead to
        // the same block being freed twice.
        list = entry->next;
        if (genericDebugLevel != 0 && entry->block == nullptr) genericAssertionFailed(__FILE__, __LINE__, "block != 0");
        if (traceEach && genericTraceLevel > 0) genericTrace("cleaning up memory block %08lx\n", asAddress(entry->block));
        if (entry->block != nullptr) entry->freeFunction(entry->block);
        delete entry;
    }
}

// Leaves the current frame. Blocks still registered in it stay registered,
// now in the enclosing frame (or the global list).
void leaveFrame()
{
    HandlerFrame* frame = currentFrame;
    if (frame == nullptr) return;
    currentFrame = frame->previous;
    // From here on the frame no longer counts as handling, so genericTry will not destroy an
    // exception that is travelling on.
    frame->exception = nullptr;
    if (frame->blocks != nullptr) {
        CleanupBlock* last = frame->blocks;
        while (last->next != nullptr) last = last->next;
        // Fetched after currentFrame has moved, so this is the enclosing list. The frame's blocks
        // go in front of it, which keeps the newest first.
        CleanupBlock*& target = currentBlockList();
        last->next = target;
        target = frame->blocks;
        frame->blocks = nullptr;
    }
}

const char* className(const G_Exception* e) { return e->exceptionClass().name(); }

// Sends currentException, which must be set, to the current frame, or out of the generic library
// when there is no frame.
[[noreturn]] void unwind()
{
    G_Exception* e = currentException;
    if (HandlerFrame* frame = currentFrame) {
        // Runs before C++ unwinding starts: destructors of the frames in between find these blocks
        // already freed.
        freeBlocks(frame->blocks, true);
        // Logs added since the frame was entered drop off the chain here; their destructors later
        // find nothing to unlink.
        memLogChain = frame->savedChain;
        frame->exception = e;
        throw FrameJump{frame};
    }
    if (genericTraceLevel > 0) {
        genericTrace("now freeing globalLostBlocks\n");
        genericTrace(nullptr);
    }
    freeBlocks(globalBlocks, false);
    // Copied into a string because genericHandled deletes the exception, and the message goes with
    // it.
    std::string text =
        e->message() != nullptr ? std::string(e->message()) : "unhandled exception of type '" + std::string(className(e)) + "'";
    genericHandled();
    throwForUnhandledGeneric(text);
}

unsigned long breakIdFromEnvironment()
{
    // The variable is read once per process; later changes to it have no effect. A missing or
    // non-numeric value gives 0, which means no break.
    static bool read = false;
    static unsigned long value = 0;
    if (!read) {
        read = true;
        if (const char* text = std::getenv("BREAKID")) value = std::strtoul(text, nullptr, 10);
    }
    return value;
}

}  // namespace

// ---- Levels and trace file ----

void initLevelsFromEnvironment()
{
    if (const char* text = std::getenv("GDEBUG")) genericDebugLevel = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    if (const char* text = std::getenv("GTRACE")) genericTraceLevel = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

void genericTrace(const char* format, ...)
{
    // After a write the first null call flushes and the second closes. A write in between starts
    // the sequence again.
    if (format == nullptr) {
        if (traceFile == nullptr) return;
        if (!flushed) {
            std::fflush(traceFile);
            flushed = true;
        } else {
            std::fclose(traceFile);
            traceFile = nullptr;
            closedOnce = true;
        }
        return;
    }
    if (traceFile == nullptr) {
        const char* name = std::getenv("GTRACEFILE");
        if (name == nullptr) name = "generic.trc";
        traceFile = std::fopen(name, closedOnce ? "a" : "w");
        if (traceFile == nullptr) {
            // Must precede the assertion: fatalError traces while the level is above 0 and would
            // come back here to fail on the same file again.
            genericTraceLevel = 0;
            if (genericDebugLevel != 0) genericAssertionFailed(__FILE__, __LINE__, "htrace != 0");
            return;
        }
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(traceFile, format, args);
    va_end(args);
    flushed = false;
    // The two-step close has already happened once, so nobody may close the file again; each
    // further write does it itself.
    if (closedOnce) {
        std::fclose(traceFile);
        traceFile = nullptr;
    }
}

// ---- Fatal errors and checks ----

G_FatalCallback setFatalCallback(G_FatalCallback callback)
{
    G_FatalCallback previous = fatalCallback;
    fatalCallback = callback;
    return previous;
}

void fatalError(int kind, const char* format, ...)
{
    std::string text;
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        // Longer texts are cut to 255 characters.
        char buffer[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
        va_end(args);
        text = buffer;
        break;
    }
    case 3: {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "'%s' should not be called", format != nullptr ? format : "");
        text = buffer;
        break;
    }
    case 4: text = "bad cursor-collection attachment"; break;
    case 5: text = format != nullptr ? format : ""; break;
    // Kind 7 with a null format gives "user error 7".
    default: text = format != nullptr ? std::string(format) : "user error " + std::to_string(kind); break;
    }
    if (genericTraceLevel > 0) genericTrace("fatal error: %s\n", text.c_str());
    // Two calls, because the first may only flush. If the file was flushed already, the first
    // closes it and the second finds none open.
    genericTrace(nullptr);
    genericTrace(nullptr);
    // The callback can avoid the abort only by throwing; when it returns, the message box and the
    // abort follow.
    if (fatalCallback != nullptr) fatalCallback(kind, text.c_str());
    qyx::platform::messageBox(text, "Fatal Error", qyx::platform::MbOk, qyx::platform::MbIconError, qyx::platform::IdOk);
    std::abort();
}

void genericPreconditionFailed(const char* file, int line, const char* context, const char* condition)
{
    fatalError(0, "%s, %d: %s :\n precondition '%s' failed", file, line, context, condition);
}

void genericPostconditionFailed(const char* file, int line, const char* condition)
{
    fatalError(1, "%s, %d: postcondition '%s' failed", file, line, condition);
}

void genericAssertionFailed(const char* file, int line, const char* condition)
{
    fatalError(2, "%s, %d: assertion '%s' failed", file, line, condition);
}

// ---- Exception classes ----

G_ExceptionClass::G_ExceptionClass(const char* fullName, const G_ExceptionClass* parent)
    : className(std::strncmp(fullName, "G_", 2) == 0 ? fullName + 2 : fullName), parentClass(parent)
{
    if (genericTraceLevel >= 2) genericTrace("initializing exception class '%s'\n", fullName);
}

// A class counts as its own kind: for G_Overflow the walk tests G_Overflow, then G_Exception, then
// ends at null.
bool G_ExceptionClass::isKindOf(const G_ExceptionClass& other) const noexcept
{
    for (const G_ExceptionClass* c = this; c != nullptr; c = c->parentClass) {
        if (c == &other) return true;
    }
    return false;
}

G_Exception::G_Exception(const char* message)
{
    if (message != nullptr) {
        // Includes the terminating null: "disk full" needs 10 bytes and occupies 12.
        const std::size_t size = std::strlen(message) + 1;
        char* copy = arenaAllocate(size);
        std::memcpy(copy, message, size);
        text = copy;
        ++arenaUsers;
    }
}

G_Exception::~G_Exception()
{
    // Exceptions without a message are not counted. While one message lives, the room of those
    // already destroyed stays taken.
    if (text != nullptr && --arenaUsers == 0) arenaFill = 0;
}

// In each pair the virtual function gives the class of the actual object, the static one the class
// it is named on.
const G_ExceptionClass& G_Exception::exceptionClass() const noexcept { return exceptionClassRecord; }
const G_ExceptionClass& G_Exception::descriptor() noexcept { return exceptionClassRecord; }
const G_ExceptionClass& G_OutOfMemory::exceptionClass() const noexcept { return outOfMemoryClassRecord; }
const G_ExceptionClass& G_OutOfMemory::descriptor() noexcept { return outOfMemoryClassRecord; }
const G_ExceptionClass& G_Overflow::exceptionClass() const noexcept { return overflowClassRecord; }
const G_ExceptionClass& G_Overflow::descriptor() noexcept { return overflowClassRecord; }
const G_ExceptionClass& G_Underflow::exceptionClass() const noexcept { return underflowClassRecord; }
const G_ExceptionClass& G_Underflow::descriptor() noexcept { return underflowClassRecord; }
const G_ExceptionClass& G_Fatal::exceptionClass() const noexcept { return fatalClassRecord; }
const G_ExceptionClass& G_Fatal::descriptor() noexcept { return fatalClassRecord; }

// ---- Throwing and handling ----

void genericTry(const std::function<void()>& body, const std::function<void(G_Exception&)>& handler)
{
    HandlerFrame frame;
    frame.previous = currentFrame;
    frame.savedChain = memLogChain;
    currentFrame = &frame;
    // Leaves the frame however the block ends; an exception whose handler
    // ended with a foreign C++ exception counts as handled.
    struct Exit {
        HandlerFrame& frame;
        explicit Exit(HandlerFrame& f) : frame(f) {}
        Exit(const Exit&) = delete;
        Exit& operator=(const Exit&) = delete;
        ~Exit()
        {
            // True only if the handler was left by a foreign exception. A rethrow or a new generic
            // throw has already cleared frame.exception through leaveFrame.
            if (frame.exception != nullptr && frame.exception == currentException) genericHandled();
            if (currentFrame == &frame) leaveFrame();
        }
    } exit{frame};
    try {
        body();
    } catch (const FrameJump& jump) {
        // A jump to an enclosing frame passes through unchanged.
        if (jump.target != &frame) throw;
        // The frame is still current here, so blocks the handler registers belong to it, and
        // genericThrow can recognise a throw from the handler.
        handler(*frame.exception);
        // Null when the handler has called genericHandled itself; a second call could destroy an
        // outer handler's exception.
        if (frame.exception != nullptr) genericHandled();
    }
}

void genericThrow(G_Exception* e)
{
    if (genericDebugLevel != 0 && e == nullptr) genericAssertionFailed(__FILE__, __LINE__, "e != 0");
    // Reached with null only at debug level 0; a plain exception then takes its place.
    if (e == nullptr) e = new G_Exception();
    if (currentException != nullptr && currentFrame != nullptr && currentFrame->exception == currentException) {
        // Thrown inside the handler of the current frame: leave the frame
        // and drop the exception it was handling. (An exception of an outer
        // handler, around a nested protected block, stays with its frame.)
        G_Exception* old = currentException;
        // Leaving first makes the enclosing frame the target; otherwise the new exception would
        // return to the handler that threw it. The frame's blocks move along and are freed by
        // unwind.
        leaveFrame();
        currentException = nullptr;
        // To pass on the exception being handled, use genericRethrow, since this deletes it.
        delete old;
    }
    currentException = e;
    if (genericTraceLevel > 0) genericTrace("throwing exception '%s'\n", className(e));
    unwind();
}

void genericRethrow()
{
    if (genericDebugLevel != 0 && currentException == nullptr) genericAssertionFailed(__FILE__, __LINE__, "current != 0");
    if (currentException == nullptr) genericThrow(new G_Exception());
    // Unwinding then starts at the enclosing frame, and the exception stays alive because this
    // frame has let go of it.
    leaveFrame();
    if (genericTraceLevel > 0) genericTrace("rethrowing exception '%s'\n", className(currentException));
    unwind();
}

void genericHandled()
{
    G_Exception* e = currentException;
    if (e == nullptr) return;
    if (genericTraceLevel > 0) genericTrace("handled exception '%s'\n", className(e));
    currentException = nullptr;
    // Clears every frame's pointer to the exception before it is deleted, so that none is left
    // dangling.
    for (HandlerFrame* f = currentFrame; f != nullptr; f = f->previous) {
        if (f->exception == e) f->exception = nullptr;
    }
    delete e;
    // An outer handler still at work keeps its exception current.
    for (HandlerFrame* f = currentFrame; f != nullptr; f = f->previous) {
        if (f->exception != nullptr) {
            currentException = f->exception;
            break;
        }
    }
}

G_Exception* genericCurrentException() noexcept { return currentException; }

void genericRegisterBlock(void* block, void (*freeFunction)(void*))
{
    // The throw also frees the blocks registered earlier in the current frame.
    if (block == nullptr) genericThrow(new G_OutOfMemory());
    CleanupBlock*& list = currentBlockList();
    list = new CleanupBlock{list, block, freeFunction};
}

void genericPopBlock(void* block)
{
    // Walks the links rather than the entries, so removing the head needs no special case. Just
    // the current frame's list is searched; a block registered in an enclosing frame is not found.
    for (CleanupBlock** link = &currentBlockList(); *link != nullptr; link = &(*link)->next) {
        CleanupBlock* entry = *link;
        if (entry->block == block) {
            if (genericTraceLevel >= 4) genericTrace("popping mem block %08lx\n", asAddress(block));
            *link = entry->next;
            delete entry;
            return;
        }
    }
    if (genericDebugLevel != 0) genericAssertionFailed(__FILE__, __LINE__, "prev");
}

void* genericAllocateBlock(std::size_t size)
{
    void* block = std::malloc(size);
    // A failed malloc is thrown from here, so the caller does not get null. Before freeing the
    // block itself, the caller must take it off with genericPopBlock.
    genericRegisterBlock(block, std::free);
    return block;
}

void genericFatalThrowCallback(int kind, const char* text)
{
    if (kind == 5) return;
    // The text belongs to fatalError and dies as the throw unwinds it; the exception keeps a copy
    // in the arena.
    genericThrow(new G_Fatal(kind, text));
}

// ---- Allocation log ----

G_MemLog::G_MemLog(unsigned long breakNumber) : n_break(breakNumber), nextLog(memLogChain) { memLogChain = this; }

G_MemLog::~G_MemLog() { takeOffChain(); }

void G_MemLog::takeOffChain() noexcept
{
    // Finding nothing is normal: finalCheck or an unwind may have taken the log off before its
    // destructor runs.
    for (G_MemLog** link = &memLogChain; *link != nullptr; link = &(*link)->nextLog) {
        if (*link == this) {
            *link = nextLog;
            return;
        }
    }
}

G_MemLog* G_MemLog::chainHead() noexcept { return memLogChain; }

void G_MemLog::reset(int flag)
{
    if (genericTraceLevel > 0) genericTrace("called G_MemLog::reset (n_break=%lu)\n", n_break);
    if (activeFlag != 0) std::abort();
    n_alloc = 0;
    n_free = 0;
    activeFlag = flag;
    // Both levels are process-wide and are not set back when the log ends.
    genericTraceLevel = 3;
    genericDebugLevel = 3;
    if (const unsigned long id = breakIdFromEnvironment(); id != 0) n_break = id;
    genericTrace("break id is %lu\n", n_break);
}

void G_MemLog::noteAllocation(const void* address, std::size_t size)
{
    // Counted before the test, so the first allocation is number 1.
    ++n_alloc;
    if (n_break != 0 && static_cast<unsigned long>(n_alloc) == n_break) {
        if (activeFlag != 0 && breakIdFromEnvironment() == n_break) std::abort();
        // The refused allocation does not count, which keeps the balance for finalCheck. With
        // break number 3 the third call sets the count back to 2, so the next call is number 3 and
        // fails as well.
        --n_alloc;
        genericThrow(new G_OutOfMemory());
    }
    if (activeFlag != 0 && genericTraceLevel > 0) {
        genericTrace("MEM: %08lX %6u A %ld\n", asAddress(address), static_cast<unsigned>(size), n_alloc);
    }
}

void G_MemLog::noteFree(const void* address, std::size_t size)
{
    if (activeFlag != 0 && genericTraceLevel > 0) {
        genericTrace("MEM: %08lX %6u F\n", asAddress(address), static_cast<unsigned>(size));
    }
    // Counted for inactive logs too, as allocations are; only the trace line depends on the flag.
    ++n_free;
}

void G_MemLog::finalCheck()
{
    // Done first because a failing check does not return. At debug level 0 the comparison is
    // skipped and just this step remains.
    takeOffChain();
    G_ASSERT(n_alloc == n_free);
}
